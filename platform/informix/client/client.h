// Internal model of the client: connections to databases (SQLite files), prepared statements,
// cursors, the catalog and the translator of the statements callers send.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <mutex>
#include <thread>
#include <vector>

#include "informix/esql.h"

namespace ifx {

// An Informix column type as syscolumns holds it (coltype without the NOT NULL bit).
struct ColumnType {
  int coltype = SQLCHAR;
  int collength = 0;
  int xid = 0;
  bool known = false;  // false: an expression, typed from its value
  int64_t serialStart = 1;
};

// One value as read from or bound to SQLite.
struct Cell {
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double r = 0;
  std::string s;      // text or blob bytes
  int qualifier = 0;  // a datetime (text) or interval (units) host value: its qualifier
  bool interval = false;
};

// A failure carrying an Informix SQL code and the "%s" parameter of its message.
struct SqlError {
  int code;
  std::string parameter;
  int isam = 0;
};

// ---- tokens -----------------------------------------------------------------------------------
enum class Tok { Word, Ident, String, Number, Symbol, Param, End };
struct Token {
  Tok kind;
  std::string text;  // words lower-cased in `lower`, strings without quotes
  std::string lower;
  size_t offset = 0;
};
std::vector<Token> Tokenize(std::string_view text, bool delimident);
std::string QuoteIdent(std::string_view name);
std::string QuoteString(std::string_view text);

// ---- database and connection --------------------------------------------------------------------
struct Database {
  sqlite3* db = nullptr;
  std::string name, path;
  bool logged = false, ansi = false, dynamic = true, compat = false;
  bool inTransaction = false;
  std::string codeset;  // of its texts (the DB_LOCALE it was made with)
  ~Database();
};

struct Connection;

// A bound input as SQLite receives it, with the column it is compared with or stored into.
struct ParamTarget {
  std::string table, column;
  ColumnType type;  // the column's, as the statement was prepared
};

enum class Kind {
  Query,
  Dml,
  Ddl,
  Set,
  Transaction,
  Procedure,
  CreateDatabase,
  DropDatabase,
  SelectDatabase,
  CloseDatabase,
  Noop
};

struct Statement {
  std::string name;
  Connection* connection = nullptr;
  std::string text;
  std::vector<Token> tokens;
  Kind kind = Kind::Noop;
  int sqType = 0;   // the DESCRIBE code
  std::string sql;  // SQLite text (Query, Dml)
  sqlite3_stmt* stmt = nullptr;
  std::vector<ParamTarget> params;  // one per "?" in order
  std::vector<std::string> columnNames;
  std::vector<ColumnType> columnTypes;
  std::string insertTable;        // INSERT target, for the serial value
  std::string positionedCursor;   // "where current of" cursor
  int hiddenColumns = 0;          // trailing rowid column of a single-table query
  bool plainQuery = false;        // a view's query: no hidden column
  std::string procedure;          // execute procedure name
  size_t procedureArguments = 3;  // the token of its "("
  ~Statement();
};

// How a sequential cursor stores a column into a host variable of one type, chosen once per type:
// the width of the number written, or a text or decimal that a fetch may leave in place.
enum class StoreKind : uint8_t {
  Value,
  Int16,
  Int32,
  Int64,
  Float,
  Double,
  Date,
  Decimal,
  DecimalInPlace,
  Text,
  TextInPlace
};
struct StorePlan {
  int16_t sqltype = -1;  // of the host variable it was chosen for
  StoreKind kind = StoreKind::Value;
};
// The plans of a cursor's columns, all for one form of fetch.
struct RowPlan {
  std::vector<StorePlan> columns;
  bool withValues = false;  // for a fetch that leaves texts and decimals in place
};

struct Cursor {
  std::string name;
  std::shared_ptr<Statement> statement;  // kept while the cursor lives, even after FREE of it
  bool scroll = false, open = false, declared = false;
  std::vector<std::vector<Cell>> rows;  // scroll cursors and procedures: every row
  std::vector<Cell> fetched;            // the last row fetched from `rows`
  Cell scratch;                         // a column of the live statement not stored directly
  RowPlan plans;                        // of the live statement's columns
  long position = -1;                   // scroll position
  bool stepping = false;                // sequential cursor over the live statement
  bool finished = false;                // the live statement reached its end
  bool firstPending = false;            // OPEN stepped to the first row, not fetched yet
  int64_t currentRowid = 0;
  bool hasCurrent = false;
  bool sameCodeSet = true;                    // of the connection and its database, when opened
  std::vector<ifx_sqlvar_t> inputs, outputs;  // static cursors
};

struct Connection {
  std::string name;
  std::string server, user;
  std::unique_ptr<Database> database;
  // Found by name on every fetch: the names are looked up without a copy.
  std::map<std::string, std::shared_ptr<Statement>, std::less<>> statements;
  std::map<std::string, std::unique_ptr<Cursor>, std::less<>> cursors;
  // The entry a fetch found last (it asks for the same name per row); cleared with every erase.
  const std::pair<const std::string, std::unique_ptr<Cursor>>* lastCursor = nullptr;
  bool dormant = false;
  std::thread::id owner;        // the thread it is current in; none while dormant
  std::string codeset;          // the client's (CLIENT_LOCALE at connect)
  char decimalSeparator = '.';  // of CLIENT_LOCALE at connect
  bool delimident = false;      // DELIMIDENT of the login block at connect
};

// ---- code sets --------------------------------------------------------------------------------
// The code set of a locale text ("en_us.utf8" -> "utf8"); 8859-1 without one.
std::string LocaleCodeSet(const char* locale);
// The decimal separator of a locale's language ("de_de.8859-1" -> ',').
char LocaleDecimalSeparator(const char* locale);
// That of the thread's current connection, else of CLIENT_LOCALE.
char DecimalSeparator();
// A decimal text with the separator `from` in place of the first `to` (the other way round).
std::string SwapSeparator(std::string text, char from, char to);
// Converts text between two Informix code sets; false when a character has no counterpart.
bool ConvertText(const std::string& text, const std::string& from, const std::string& to, std::string* out);
// Texts from the client into the database's code set and back (throw -202 / -21005).
std::string ToDatabase(const Connection& c, const std::string& text);
std::string ToClient(const Connection& c, const std::string& text);

// ---- process and thread state --------------------------------------------------------------
// An open smart large object.
struct LargeObject {
  Database* db;
  int64_t id;
  int mode;
  int64_t position = 0;
};

// What every thread shares: the connections, the open large objects (declared first, so they
// outlive the databases that close them), the environment and the login block.
struct Shared {
  std::recursive_mutex lock;  // guards the maps and the connections' owners
  std::map<int, LargeObject> largeObjects;
  int nextDescriptor = 1;
  std::map<std::string, std::unique_ptr<Connection>> connections;
  std::map<std::string, std::string> environment;
  ifx_login_t login{};
  bool unicode = false;
};
Shared& Common();

// What each thread has of its own, as a thread-safe ESQL/C library keeps it: the
// communication area, the current connection, static host variables and the wait callback.
struct Client {
  ifx_sqlca_t sqlca{};
  Connection* current = nullptr;
  std::vector<ifx_sqlvar_t> staticOutputs, staticInputs;
  int64_t lastSerial8 = 0;
  int64_t serialNote = 0, serial8Note = 0;
  int waitInterval = -1;
  void (*waitCallback)(int) = nullptr;
  std::chrono::steady_clock::time_point waitReturned;  // the wait callback last returned
  bool notifying = false;                              // the wait callback runs (a wait inside it calls no callback)
  std::atomic<bool> cancel{false};
  std::atomic<sqlite3*> running{nullptr};
  ifx_login_t& login = Common().login;
  std::map<std::string, std::unique_ptr<Connection>>& connections = Common().connections;
  std::map<std::string, std::string>& environment = Common().environment;
  bool& unicode = Common().unicode;
  ~Client();  // a thread that ends leaves its current connection dormant
};
// The thread's state, asked for several times a fetch: a thread-local pointer needs no guard of
// its construction, and in the static TLS block (eight bytes of the loader's reserve for modules
// loaded later) no look-up of the module's block either.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local Client* threadClient;
Client& NewThreadClient();
inline Client& State() {
  Client* client = threadClient;
  return client ? *client : NewThreadClient();
}

// Sets the SQL code (and the message parameter) of the communication area.
int Fail(const SqlError& error);
int Fail(int code, std::string_view parameter = {});
// A wait callback runs while SQLite works; calls into the client other than the cancel are
// refused then (-1807), since they would use the connection in the middle of a statement.
inline bool Busy(Client& client = State()) {
  if (!client.running.load()) return false;
  Fail(-1807);
  return true;
}
void ClearStatus(Client& client = State());
int SqlErrorFromSqlite(sqlite3* db, int rc, std::string_view context = {});
// The SQLite error of `db` as the SqlError it maps to.
[[noreturn]] void ThrowFromSqlite(sqlite3* db);

// A connection is current in at most one thread; the others see it as in use.
bool InOtherThread(const Connection& c);

// ---- servers, files, users --------------------------------------------------------------------
bool IsIdentifier(std::string_view name);
// The folder of a server and the file of a database; throw -908 and -329 for names that are no
// identifiers and files that lie outside the folder.
std::string ServerFolder(const std::string& server);
std::string DefaultServer();
std::string ConnectUser();
bool CheckUser(const std::string& server, const std::string& user, const std::string& password);
std::string DatabasePath(const std::string& server, const std::string& name);

// ---- databases --------------------------------------------------------------------------------
void CreateDatabase(Connection& c, const std::string& name, bool logged, bool ansi);
void DropDatabase(Connection& c, const std::string& name);
void CloseDatabase(Connection& c);
void SelectDatabase(Connection& c, const std::string& name);

// ---- catalog ----------------------------------------------------------------------------------
void CreateCatalog(Database& db, const std::string& owner, const std::string& version);
void RegisterFunctions(Connection& c);
int64_t TableId(Database& db, std::string_view table);  // 0 when unknown
ColumnType ColumnTypeOf(Database& db, std::string_view table, std::string_view column);
std::string TableOwner(Database& db, std::string_view table);
// Runs a data-definition or privilege statement, keeping the catalog true.
void ExecuteDdl(Connection& c, const std::vector<Token>& tokens, const std::string& text);
bool IsDdl(const std::vector<Token>& tokens);

// ---- translator -------------------------------------------------------------------------------
// Classifies and translates a statement (throws SqlError); fills kind, sql, params, sqType.
void Translate(Connection& c, Statement& s);

// ---- SQLite helpers ---------------------------------------------------------------------------
void Exec(sqlite3* db, const std::string& sql);
struct Query {
  sqlite3_stmt* stmt = nullptr;
  Query(sqlite3* db, const std::string& sql);
  ~Query();
  Query& Bind(int index, int64_t value);
  Query& Bind(int index, std::string_view text);
  bool Step();
  int64_t Int(int column) const;
  std::string Text(int column) const;
};

// ---- value exchange with descriptors ----------------------------------------------------------
// Binds host variables to the statement's parameters (after the explicit ones, the rowid of a
// positioned update).
void BindInputs(Statement& s, const ifx_sqlvar_t* vars, int count);
void BindValues(Statement& s, const std::vector<Cell>& values);
Cell ReadCell(sqlite3_stmt* stmt, int column);
void ReadCellInto(sqlite3_stmt* stmt, int column, Cell* cell);
// Writes one column value into a host variable; sets the truncation flag; returns an SQL code.
int StoreValue(const Cell& cell, const ColumnType& type, ifx_sqlvar_t& var, bool* truncated);
// A sequential cursor's current row (in its statement) into host variables as StoreValue would
// write each column (the common pairs straight from the column by the cursor's plans, the others
// through its scratch cell); throws the SQL code. With `values` (one per variable), texts and
// decimals are left in place where EsqlFetchValues leaves them.
void StoreRowFromStatement(Cursor& cursor, ifx_sqlvar_t* vars, int n, bool* truncated, ifx_value_t* values);
// The same for a row of cells.
void StoreRowFromCells(const std::vector<Cell>& row, const std::vector<ColumnType>& types, ifx_sqlvar_t* vars, int n,
                       bool sameCodeSet, bool* truncated, ifx_value_t* values);
// Whether the connection's database keeps its texts in the connection's code set.
bool SameCodeSet(const Connection* c);
ColumnType TypeOfCell(const Cell& cell);
bool IsDecimal(const ColumnType& type);  // DECIMAL or MONEY
// The text form of a stored value of the given column type.
std::string CellText(const Cell& cell, const ColumnType& type);
// Converts a host value or a literal to the stored form of a column type (throws SqlError).
Cell StoredForm(const Cell& value, const ColumnType& type);
bool IsNullValue(int ctype, const void* data);

// Compiles and runs one statement with values bound in order; a query's first row goes to `row`.
void RunWithValues(Connection& c, const std::string& text, const std::vector<Cell>& values, std::vector<Cell>* row);
// The columns of a query text, as DESCRIBE reports them.
void DescribeQuery(Connection& c, const std::string& text, std::vector<std::string>* names,
                   std::vector<ColumnType>* types);

// ---- procedures -------------------------------------------------------------------------------
// Runs "execute procedure p(args)"; rows receives what the procedure returns (none: no RETURNING).
void ExecuteProcedure(Connection& c, Statement& s, const ifx_sqlvar_t* inputs, int count,
                      std::vector<std::vector<Cell>>* rows);
// The RETURNING types of a procedure; false when it returns nothing.
bool ProcedureReturns(Connection& c, const std::string& name, std::vector<ColumnType>* types);

// ---- large objects ----------------------------------------------------------------------------
void CloseLargeObjects(Database& db);

}  // namespace ifx
