// Prepared statements, cursors and the static host-variable calls.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "catalog.h"
#include "values.h"

namespace ifx {
namespace {

// Throws -1803 when the thread has no current connection. A caller that already holds the thread's
// state passes it in and saves the lookup.
Connection& Current(Client& client = State()) {
  Connection* c = client.current;
  if (!c) throw SqlError{-1803, "", 0};
  return *c;
}

// ANSI databases are always in a transaction: the first statement after COMMIT opens one.
void ImplicitTransaction(Connection& c) {
  Database* db = c.database.get();
  // A connection without a database passes through untouched, so callers need not test for one
  // first.
  if (db && db->ansi && !db->inTransaction) {
    Exec(db->db, "BEGIN");
    db->inTransaction = true;
  }
}

// sqllen of a described column, as the server describes each type.
int DescribedLength(const ColumnType& t) {
  switch (t.coltype) {
    case SQLVCHAR:
    // The low byte of a VARCHAR length is the maximum size; the high byte is the reserved minimum.
    // A collength of 2580 is 10 * 256 + 20 and describes as 20.
    case SQLNVCHAR: return t.collength & 0xff;
    case SQLINT:
    case SQLSERIAL:
    case SQLSMFLOAT:
    case SQLDATE: return 4;
    case SQLSMINT: return 2;
    case SQLFLOAT: return 8;
    case SQLINT8:
    case SQLSERIAL8: return 10;
    case SQLBYTES:
    case SQLTEXT: return 56;
    case SQLBOOL: return 1;
    default: return t.collength;
  }
}

// Fallback for columns the catalog can't type, such as expressions. SQLite gives no declared type
// for an expression, so the column's name is looked at next, and VARCHAR(255) is the last resort.
ColumnType InferType(sqlite3_stmt* stmt, int column) {
  const char* decl = sqlite3_column_decltype(stmt, column);
  std::string type = decl ? decl : "";
  if (type == "INTEGER") return ColumnType{SQLINT, 4, 0, false};
  if (type == "REAL") return ColumnType{SQLFLOAT, 8, 0, false};
  std::string name = sqlite3_column_name(stmt, column);
  // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
  for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (name.rfind("count(", 0) == 0 || name.rfind("count (", 0) == 0) return ColumnType{SQLINT, 4, 0, false};
  return ColumnType{SQLVCHAR, 255, 0, false};
}

// Hidden columns come last and are left out here, so columnTypes.size() is also the index of the
// first hidden one. HiddenRowid relies on that.
void DescribeColumns(Connection& c, Statement& s) {
  int n = sqlite3_column_count(s.stmt) - s.hiddenColumns;
  for (int i = 0; i < n; ++i) {
    s.columnNames.push_back(sqlite3_column_name(s.stmt, i));
    // SQLite returns null for both names when a column is not taken straight from a table; only
    // InferType can answer then.
    const char* table = sqlite3_column_table_name(s.stmt, i);
    const char* origin = sqlite3_column_origin_name(s.stmt, i);
    ColumnType type;
    if (table && origin && c.database) type = ColumnTypeOf(*c.database, table, origin);
    if (!type.known) type = InferType(s.stmt, i);
    s.columnTypes.push_back(type);
  }
}

// Only queries and DML get a SQLite statement; the other kinds keep `stmt` unset and run from
// their tokens or through ExecuteProcedure. The result is not registered under its name here: that
// is left to the caller.
std::shared_ptr<Statement> Compile(Connection& c, const std::string& name, const char* text) {
  if (!text) throw SqlError{-201, "", 0};
  auto s = std::make_shared<Statement>();
  s->name = name;
  s->connection = &c;
  s->text = ToDatabase(c, text);
  Translate(c, *s);
  if (s->kind == Kind::Query || s->kind == Kind::Dml) {
    if (sqlite3_prepare_v2(c.database->db, s->sql.c_str(), -1, &s->stmt, nullptr) != SQLITE_OK)
      ThrowFromSqlite(c.database->db);
    if (s->kind == Kind::Query) DescribeColumns(c, *s);
  } else if (s->kind == Kind::Procedure) {
    std::vector<ColumnType> types;
    // Return columns have types but empty names. With no return types columnTypes stays empty,
    // which the cursor declarations test for -685.
    if (ProcedureReturns(c, s->procedure, &types)) {
      s->columnTypes = types;
      for (size_t i = 0; i < types.size(); ++i) s->columnNames.push_back("");
    }
  }
  return s;
}

// The wait callback sees phase 1 at the start of a request, 2 each time the request has worked
// for the interval since the callback last returned, 0 at the end; a cancel interrupts the
// statement. What the callback's own refused calls leave in the communication area is not the
// running statement's status.
[[gnu::always_inline]] inline void Notify(Client& client, int phase) {
  // The `notifying` flag also stops the callback from being entered again from within itself.
  if (!client.waitCallback || client.notifying) return;
  ifx_sqlca_t status = client.sqlca;
  client.notifying = true;
  client.waitCallback(phase);
  client.notifying = false;
  client.sqlca = status;
  client.waitReturned = std::chrono::steady_clock::now();
}

// SQLite calls this during a step, every 1000 virtual machine instructions as Begin sets it. A
// negative waitInterval turns off phase 2 but not the cancel test.
int Progress(void*) {
  Client& client = State();
  if (client.waitCallback && client.waitInterval >= 0 &&
      std::chrono::steady_clock::now() - client.waitReturned >= std::chrono::milliseconds(client.waitInterval))
    Notify(client, 2);
  // Read after Notify, so a cancel asked for inside the callback stops the statement at once. A
  // nonzero result makes SQLite fail the step as interrupted.
  return client.cancel ? 1 : 0;
}

// Without a callback nothing can ask for a cancel while SQLite works, so no handler is needed;
// nor can one be set before the request ends, so the end has nothing to notify either.
struct Wait {
  sqlite3* db;
  Client& client;
  // Kept for the whole request, so End runs exactly when Begin did even if the callback is changed
  // in between.
  bool notified;  // the thread had a wait callback when the request began
  bool watched = false;
  explicit Wait(sqlite3* handle, Client& caller = State())
      : db(handle), client(caller), notified(caller.waitCallback != nullptr) {
    // The thread's own wait callback is what asks for a cancel: no fence is needed.
    client.cancel.store(false, std::memory_order_relaxed);
    // The flag is cleared before the handle is published: the other order could wipe out a cancel
    // made just after publishing. A null handle is allowed and leaves EsqlCancelRequest nothing to
    // interrupt.
    client.running.store(db, std::memory_order_release);
    if (notified) [[unlikely]]
      Begin();
  }
  // Runs on exceptions too, so a failed step still gives phase 0. The flag is cleared so that a
  // late cancel does not stop the next request.
  ~Wait() {
    if (notified) [[unlikely]]
      End();
    client.running.store(nullptr, std::memory_order_release);
    client.cancel.store(false, std::memory_order_relaxed);
  }
  [[gnu::noinline]] void Begin() {
    watched = db != nullptr;
    Notify(client, 1);
    if (watched) sqlite3_progress_handler(db, 1000, Progress, nullptr);
  }
  [[gnu::noinline]] void End() {
    // A SQLite handle has a single progress handler that lasts until replaced, so it is removed
    // here lest work outside a request call Progress.
    if (watched) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    Notify(client, 0);  // still refusing other calls: the request ends when the callback returns
  }
};

// Returns only SQLITE_ROW or SQLITE_DONE; other results throw. The error is translated while the
// handle still describes the failed step, then the reset makes the statement ready to be bound and
// run again.
int StepChecked(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
  sqlite3* db = sqlite3_db_handle(stmt);
  int code = SqlErrorFromSqlite(db, sqlite3_extended_errcode(db));
  sqlite3_reset(stmt);
  throw SqlError{code, State().sqlca.sqlerrm, int(State().sqlca.sqlerrd[1])};
}

// Ties an UPDATE or DELETE to a cursor's current row through its rowid. FetchRow sets hasCurrent
// only for queries with a hidden column, so a cursor on another query gives -266 even after a good
// fetch.
void BindPositioned(Connection& c, Statement& s) {
  if (s.positionedCursor.empty()) return;
  auto it = c.cursors.find(s.positionedCursor);
  if (it == c.cursors.end() || !it->second->open) throw SqlError{-259, "", 0};
  if (!it->second->hasCurrent) throw SqlError{-266, "", 0};
  sqlite3_bind_int64(s.stmt, sqlite3_bind_parameter_index(s.stmt, ":ifx_rowid"), it->second->currentRowid);
}

// Past the end it gives "", so callers can compare a word without checking the length.
std::string Word(const std::vector<Token>& t, size_t i) { return i < t.size() ? t[i].lower : ""; }

void RunDatabaseStatement(Connection& c, Statement& s) {
  const std::vector<Token>& t = s.tokens;
  Parser p(t);
  switch (s.kind) {
    case Kind::CreateDatabase: {
      p.Expect("create");
      p.Expect("database");
      std::string name = p.Identifier();
      bool logged = false, ansi = false;
      if (p.Accept("in")) p.Identifier();
      // ANSI mode can only follow LOG, so `ansi` is true only together with `logged`: WITH LOG
      // MODE ANSI sets both.
      if (p.Accept("with")) {
        p.Accept("buffered");
        p.Expect("log");
        logged = true;
        if (p.Accept("mode")) {
          p.Expect("ansi");
          ansi = true;
        }
      }
      // Trailing text is refused before anything is created.
      p.ExpectEnd();
      CreateDatabase(c, name, logged, ansi);
      return;
    }
    case Kind::DropDatabase:
    case Kind::SelectDatabase: {
      // Skips the leading words: two for DROP DATABASE, one for DATABASE.
      p.Seek(s.kind == Kind::DropDatabase ? 2 : 1);
      std::string name = p.Identifier();
      if (s.kind == Kind::SelectDatabase) p.Accept("exclusive");
      p.ExpectEnd();
      if (s.kind == Kind::DropDatabase) DropDatabase(c, name);
      else SelectDatabase(c, name);
      return;
    }
    case Kind::CloseDatabase: CloseDatabase(c); return;
    default: return;
  }
}

void RunTransaction(Statement& s) {
  std::string w = Word(s.tokens, 0);
  int code = w == "begin" ? EsqlBeginWork(1) : w == "commit" ? EsqlCommitWork() : EsqlRollbackWork();
  // The entry points report by return code, so a failure is turned back into an exception for the
  // Guard around this statement.
  if (code) throw SqlError{code, State().sqlca.sqlerrm, 0};
}

// Runs a statement that returns no cursor; a query fills `out` from its only row.
void Run(Connection& c, Statement& s, const ifx_sqlvar_t* inputs, int count, ifx_sqlda_t* out,
         std::vector<ifx_sqlvar_t>* staticOut) {
  ifx_sqlca_t& ca = State().sqlca;
  switch (s.kind) {
    case Kind::Query:
    case Kind::Dml: {
      ImplicitTransaction(c);
      // SQLite refuses to bind to a statement that is in the middle of a run, so the reset comes
      // before the binds.
      sqlite3_reset(s.stmt);
      BindInputs(s, inputs, count);
      BindPositioned(c, s);
      Client& client = State();
      // Cleared first, so that a nonzero note after the run comes from this statement.
      client.serialNote = client.serial8Note = 0;
      // Made after binding, so a bad input fails without a call to the wait callback. It lives to
      // the end of the case and covers each step below.
      Wait wait(c.database->db);
      int rc = StepChecked(s.stmt);
      if (s.kind == Kind::Query) {
        ifx_sqlvar_t* vars = out ? out->sqlvar : staticOut ? staticOut->data() : nullptr;
        int n = out ? out->sqld : staticOut ? int(staticOut->size()) : 0;
        if (rc == SQLITE_DONE) {
          sqlite3_reset(s.stmt);
          throw SqlError{100, "", 0};
        }
        bool truncated = false;
        // Surplus host variables are left untouched and surplus columns are dropped.
        for (int i = 0; i < n && i < int(s.columnTypes.size()); ++i) {
          int code = StoreValue(ReadCell(s.stmt, i), s.columnTypes[i], vars[i], &truncated);
          if (code) {
            sqlite3_reset(s.stmt);
            throw SqlError{code, "", 0};
          }
        }
        // A second row is looked for only after the first has been stored, so on -284 the host
        // variables already hold the first row.
        bool more = StepChecked(s.stmt) == SQLITE_ROW;
        sqlite3_reset(s.stmt);
        if (more) throw SqlError{-284, "", 0};
        if (truncated) ca.sqlwarn[0] = ca.sqlwarn[1] = 'W';
        ca.sqlerrd[2] = 1;
        return;
      }
      while (rc == SQLITE_ROW) rc = StepChecked(s.stmt);
      int changes = sqlite3_changes(c.database->db);
      sqlite3_reset(s.stmt);
      ca.sqlerrd[2] = changes;
      // The cast through uint32_t widens without a sign: a note of -1 becomes 4294967295.
      if (client.serialNote) ca.sqlerrd[1] = int64_t(uint32_t(client.serialNote));
      // Replaced only when this statement made one, so the last value outlives statements that
      // insert nothing.
      if (client.serial8Note) client.lastSerial8 = client.serial8Note;
      std::string first = Word(s.tokens, 0);
      // An update, delete or insert that touched no row ends with 100. The count of 0 is already
      // in sqlerrd[2] by then.
      if (changes == 0 && (first == "update" || first == "delete" || first == "insert")) throw SqlError{100, "", 0};
      return;
    }
    case Kind::Ddl:
      ImplicitTransaction(c);
      ExecuteDdl(c, s.tokens, s.text);
      return;
    case Kind::Transaction: RunTransaction(s); return;
    case Kind::Procedure: {
      ImplicitTransaction(c);
      // Held for the whole body, so a procedure is one request to the wait callback. Without a
      // database the handle is null, and ExecuteProcedure then raises -349.
      Wait wait(c.database ? c.database->db : nullptr);
      std::vector<std::vector<Cell>> rows;
      ExecuteProcedure(c, s, inputs, count, &rows);
      ifx_sqlvar_t* vars = out ? out->sqlvar : staticOut ? staticOut->data() : nullptr;
      int n = out ? out->sqld : staticOut ? int(staticOut->size()) : 0;
      if (!rows.empty() && vars) {
        bool truncated = false;
        for (int i = 0; i < n && i < int(rows[0].size()); ++i)
          StoreValue(rows[0][i], s.columnTypes[i], vars[i], &truncated);
      }
      return;
    }
    case Kind::Set:
    case Kind::Noop:
      // SET needs a database except for SET CONNECTION; nothing more is done for either kind here.
      if (s.kind == Kind::Set && !c.database && Word(s.tokens, 1) != "connection") throw SqlError{-349, "", 0};
      return;
    default: RunDatabaseStatement(c, s); return;
  }
}

// Runs an entry point's body (given the thread's state when it takes it) with the status cleared.
template <typename F>
int Guard(F&& body) {
  Client& client = State();
  // A refused call returns before ClearStatus, leaving the running request's status as it is.
  if (Busy(client)) return -1807;
  ClearStatus(client);
  try {
    // A body that takes the state gets the one already found, which saves each fetch a second
    // lookup.
    if constexpr (std::is_invocable_v<F, Client&>) body(client);
    else body();
    return client.sqlca.sqlcode;
  } catch (const SqlError& e) {
    return Fail(e);
  } catch (const std::bad_alloc&) {
    return Fail(-208);  // no exception may cross the C entry points
  }
}

std::string Key(const char* name) { return name ? name : ""; }

// Copies the descriptors only: their data pointers still lead to the caller's buffers. A missing
// or empty area gives no variables.
std::vector<ifx_sqlvar_t> VarsOf(const ifx_sqlda_t* area) {
  if (!area || area->sqld <= 0 || !area->sqlvar) return {};
  return std::vector<ifx_sqlvar_t>(area->sqlvar, area->sqlvar + area->sqld);
}

// Procedure rows are gathered at once, a sequential query is stepped as it is fetched, and a
// scroll query is read whole. The state is reset first, so opening again starts before the first
// row.
void OpenCursor(Connection& c, Cursor& cursor, const std::vector<ifx_sqlvar_t>& inputs) {
  Statement& s = *cursor.statement;
  cursor.rows.clear();
  cursor.position = -1;
  cursor.hasCurrent = false;
  cursor.stepping = false;
  cursor.finished = false;
  cursor.sameCodeSet = SameCodeSet(&c);
  cursor.plans.columns.clear();
  if (s.kind == Kind::Procedure) {
    Wait wait(c.database ? c.database->db : nullptr);
    ExecuteProcedure(c, s, inputs.data(), int(inputs.size()), &cursor.rows);
    cursor.open = true;
    return;
  }
  ImplicitTransaction(c);
  sqlite3_reset(s.stmt);
  BindInputs(s, inputs.data(), int(inputs.size()));
  cursor.open = true;
  if (!cursor.scroll) {
    cursor.stepping = true;
    Wait wait(c.database->db);
    // The first step happens at open, so errors in running the query show up there. `firstPending`
    // then tells the first fetch that its row is ready: of two rows, fetch 1 does not step, fetch
    // 2 steps to the second, and fetch 3 steps to the end.
    cursor.finished = StepChecked(s.stmt) != SQLITE_ROW;
    cursor.firstPending = !cursor.finished;
    return;
  }
  Wait wait(c.database->db);
  // Counts the hidden columns too: FetchRow takes the rowid from the last cell of a stored row.
  int n = sqlite3_column_count(s.stmt);
  while (StepChecked(s.stmt) == SQLITE_ROW) {
    std::vector<Cell> row;
    for (int i = 0; i < n; ++i) row.push_back(ReadCell(s.stmt, i));
    cursor.rows.push_back(std::move(row));
  }
  sqlite3_reset(s.stmt);
}

// The rowid behind the described columns, always an integer (0 would be a NULL).
int64_t HiddenRowid(const Statement& s) { return sqlite3_column_int64(s.stmt, int(s.columnTypes.size())); }

// The next row in a direction: 1 next, 2 prior, 3 first, 4 last, 5 absolute, 6 relative, 7 current.
bool FetchRow(Client& client, Connection& c, Cursor& cursor, const ifx_fetchspec_t* fetch, std::vector<Cell>* row) {
  int direction = fetch ? fetch->fdir : 1;
  Statement& s = *cursor.statement;
  if (cursor.stepping) {
    // A stepped query can't go back, so any direction other than next is refused.
    if (direction != 1) throw SqlError{-201, "", 0};
    if (cursor.finished) return false;
    Wait wait(c.database->db, client);
    if (!std::exchange(cursor.firstPending, false) && StepChecked(s.stmt) != SQLITE_ROW) {
      cursor.hasCurrent = false;
      cursor.finished = true;  // stepping again would start the query over
      return false;
    }
    // The row stays in the statement: StoreRow writes it from there.
    cursor.hasCurrent = s.hiddenColumns > 0;
    if (cursor.hasCurrent) cursor.currentRowid = HiddenRowid(s);
    return true;
  } else {
    // Procedure rows are all at hand, yet a cursor not declared SCROLL still moves only forward.
    if (!cursor.scroll && direction != 1) throw SqlError{-201, "", 0};
    long count = long(cursor.rows.size()), at = cursor.position;
    switch (direction) {
      case 1: ++at; break;
      case 2: --at; break;
      case 3: at = 0; break;
      case 4: at = count - 1; break;
      // Absolute positions count from 1: row 3 is index 2.
      case 5: at = fetch->fval - 1; break;
      case 6: at += fetch->fval; break;
      default: break;
    }
    if (at < 0 || at >= count) {
      // Parks just before the first row or just after the last, however far the move went. With 3
      // rows, a fetch past the end leaves 3, and PRIOR then gives index 2, the last row.
      cursor.position = at < 0 ? -1 : count;
      cursor.hasCurrent = false;
      return false;
    }
    cursor.position = at;
    *row = cursor.rows[size_t(at)];
  }
  cursor.hasCurrent = s.hiddenColumns > 0;
  if (cursor.hasCurrent) cursor.currentRowid = row->back().i;
  return true;
}

// The fetched row (a sequential cursor's from its statement) into host variables, texts and
// decimals left in place for `values` when it is given.
void StoreRow(Client& client, Cursor& cursor, ifx_sqlvar_t* vars, int n, ifx_value_t* values) {
  Statement& s = *cursor.statement;
  ifx_sqlca_t& ca = client.sqlca;
  bool truncated = false;
  // A sequential cursor's statement has the described columns and the hidden ones.
  int count = cursor.stepping ? int(s.columnTypes.size()) : int(cursor.fetched.size()) - s.hiddenColumns;
  // Clamped at 0 so that a negative count can't reach the store loops.
  int stored = std::max(std::min(n, count), 0);
  if (cursor.stepping) StoreRowFromStatement(cursor, vars, stored, &truncated, values);
  else StoreRowFromCells(cursor.fetched, s.columnTypes, vars, stored, cursor.sameCodeSet, &truncated, values);
  // Entries with no column behind them are still given a form, so the caller never reads a stale
  // one.
  for (int i = stored; values && i < n; ++i) values[i].form = IFX_VALUE_IN_HOST;
  if (truncated) ca.sqlwarn[0] = ca.sqlwarn[1] = 'W';
  ca.sqlerrd[2] = 1;
}

Cursor* AsCursor(void* handle) { return static_cast<Cursor*>(handle); }
Statement* AsStatement(void* handle) { return static_cast<Statement*>(handle); }

// Header, variables and names share one calloc block, in that order, so a single free releases
// them all. Returns null when the allocation fails.
ifx_sqlda_t* MakeSqlda(const Statement& s) {
  size_t n = s.columnTypes.size();
  size_t names = 0;
  for (const std::string& name : s.columnNames) names += name.size() + 1;
  size_t size = sizeof(ifx_sqlda_t) + n * sizeof(ifx_sqlvar_t) + names;
  auto* block = static_cast<char*>(std::calloc(1, size));
  if (!block) return nullptr;
  auto* area = reinterpret_cast<ifx_sqlda_t*>(block);
  area->sqld = int16_t(n);
  area->sqlvar = n ? reinterpret_cast<ifx_sqlvar_t*>(block + sizeof(ifx_sqlda_t)) : nullptr;
  char* text = block + sizeof(ifx_sqlda_t) + n * sizeof(ifx_sqlvar_t);
  for (size_t i = 0; i < n; ++i) {
    const ColumnType& t = s.columnTypes[i];
    ifx_sqlvar_t& var = area->sqlvar[i];
    var.sqltype = int16_t(t.coltype);
    var.sqllen = DescribedLength(t);
    var.sqlxid = t.xid;
    const std::string name = i < s.columnNames.size() ? ToClient(*s.connection, s.columnNames[i]) : std::string();
    std::memcpy(text, name.c_str(), name.size() + 1);
    var.sqlname = text;
    text += name.size() + 1;
  }
  return area;
}

}  // namespace

// The statement is unnamed and lives only for this call. A body run by ExecuteProcedure is already
// inside its caller's Wait, so the steps here take none of their own.
void RunWithValues(Connection& c, const std::string& text, const std::vector<Cell>& values, std::vector<Cell>* row) {
  std::shared_ptr<Statement> s = Compile(c, "", text.c_str());
  if (s->kind != Kind::Query && s->kind != Kind::Dml) {
    // Other kinds run from their tokens, where a "?" can't be given a value, so a variable used in
    // one of them is refused with -254.
    if (!values.empty()) throw SqlError{-254, "", 0};
    Run(c, *s, nullptr, 0, nullptr, nullptr);
    return;
  }
  ImplicitTransaction(c);
  BindValues(*s, values);
  int rc = StepChecked(s->stmt);
  if (s->kind == Kind::Query) {
    // Without a row the vector is left as it came, which is how LET tells that there was none.
    if (rc == SQLITE_ROW && row) {
      row->clear();
      // Hidden columns are left out, so RETURN hands back only the columns asked for.
      int n = sqlite3_column_count(s->stmt) - s->hiddenColumns;
      for (int i = 0; i < n; ++i) row->push_back(ReadCell(s->stmt, i));
    }
    return;
  }
  while (rc == SQLITE_ROW) rc = StepChecked(s->stmt);
  // Each DML statement overwrites the count, so after a procedure the last one's remains.
  State().sqlca.sqlerrd[2] = sqlite3_changes(c.database->db);
}

// Compiles without stepping, so the query is described but not run.
void DescribeQuery(Connection& c, const std::string& text, std::vector<std::string>* names,
                   std::vector<ColumnType>* types) {
  std::shared_ptr<Statement> s = Compile(c, "", text.c_str());
  *names = s->columnNames;
  *types = s->columnTypes;
}

}  // namespace ifx

using namespace ifx;

namespace {

// A statement, or a cursor other than the one found last (made when `mode` allows).
[[gnu::noinline]] void* FindByName(Connection* c, const char* name, int mode) {
  // Bit 1 of `mode` asks for a statement; without it the name is a cursor's.
  if (mode & 1) {
    auto it = c->statements.find(std::string_view(name));
    return it == c->statements.end() ? nullptr : it->second.get();
  }
  auto it = c->cursors.find(std::string_view(name));
  if (it != c->cursors.end()) {
    // Points at the map entry itself, so it holds until that entry is erased; EsqlFreeCursor
    // clears it then.
    c->lastCursor = &*it;
    return it->second.get();
  }
  // Bit 0x100 means look up only. Otherwise a blank cursor is made, so a handle can be had before
  // DECLARE; the entry points test `declared` before using one.
  if (mode & 0x100) return nullptr;
  auto cursor = std::make_unique<Cursor>();
  cursor->name = name;
  Cursor* raw = cursor.get();
  c->cursors[name] = std::move(cursor);
  return raw;
}

}  // namespace

// A fetch asks for the same cursor each row: the one found last is compared first.
IFX_API void* EsqlFindCursor(int, const char* name, int mode) {
  // The handle returned is owned by the connection. Null is the only sign of failure, as no status
  // is set here.
  Connection* c = State().current;
  if (!c || !name) return nullptr;
  if (!(mode & 1) && c->lastCursor && std::strcmp(c->lastCursor->first.c_str(), name) == 0)
    return c->lastCursor->second.get();
  return FindByName(c, name, mode);
}

IFX_API int EsqlPrepare(int, const char* name, const char* text, int, int, int, int, int) {
  return Guard([&] {
    Connection& c = Current();
    // The old statement goes before the new text is compiled, so a failed PREPARE leaves nothing
    // under the name. A cursor declared on the old one keeps it alive through its own shared
    // pointer.
    c.statements.erase(Key(name));
    c.statements[Key(name)] = Compile(c, Key(name), text);
  });
}

IFX_API int EsqlDeclareCursor(int, void* cursorHandle, const char* name, void* statementHandle, int kind, int) {
  return Guard([&] {
    Connection& c = Current();
    Cursor* cursor = AsCursor(cursorHandle);
    Statement* s = AsStatement(statementHandle);
    if (!cursor || !s) throw SqlError{-404, "", 0};
    auto it = c.statements.find(s->name);
    // The handle must be the very statement now registered under its name, not just one of the
    // same name.
    if (it == c.statements.end() || it->second.get() != s) throw SqlError{-404, "", 0};
    if (s->kind == Kind::Procedure && s->columnTypes.empty()) throw SqlError{-685, s->procedure, 0};
    if (s->kind != Kind::Query && s->kind != Kind::Procedure) throw SqlError{-410, "", 0};
    cursor->name = Key(name);
    // Ownership is shared, so the cursor still works after the statement's name is freed or
    // prepared again.
    cursor->statement = it->second;
    cursor->scroll = (kind & 32) != 0;
    cursor->declared = true;
    cursor->open = false;
  });
}

IFX_API int EsqlOpenCursor(int, void* handle, ifx_sqlda_t* inputs, void*, void*, int, int) {
  return Guard([&] {
    Connection& c = Current();
    Cursor* cursor = AsCursor(handle);
    if (!cursor || !cursor->declared) throw SqlError{-404, "", 0};
    // A cursor from EsqlDeclareStaticCursor falls back on the variables noted at its declaration.
    OpenCursor(c, *cursor, inputs ? VarsOf(inputs) : cursor->inputs);
  });
}

IFX_API int EsqlFetchValues(int, void* handle, ifx_sqlda_t* out, const ifx_fetchspec_t* fetch, ifx_value_t* values) {
  return Guard([&](Client& client) {
    Connection& c = Current(client);
    Cursor* cursor = AsCursor(handle);
    if (!cursor || !cursor->declared) throw SqlError{-404, "", 0};
    if (!cursor->open) throw SqlError{-400, "", 0};
    if (!FetchRow(client, c, *cursor, fetch, &cursor->fetched)) throw SqlError{100, "", 0};
    // With no area given, the row goes to the variables recorded when the cursor was declared.
    ifx_sqlvar_t* vars = out ? out->sqlvar : cursor->outputs.data();
    StoreRow(client, *cursor, vars, out ? out->sqld : int(cursor->outputs.size()), values);
  });
}

IFX_API int EsqlFetch(int kind, void* handle, void*, ifx_sqlda_t* out, int, const ifx_fetchspec_t* fetch) {
  return EsqlFetchValues(kind, handle, out, fetch, nullptr);
}

IFX_API int EsqlCloseCursor(int, void* handle) {
  return Guard([&] {
    Cursor* cursor = AsCursor(handle);
    if (!cursor || !cursor->declared) throw SqlError{-404, "", 0};
    if (!cursor->open) throw SqlError{-259, "", 0};
    cursor->open = false;
    cursor->stepping = false;
    cursor->rows.clear();
    // The reset ends the read SQLite holds open for the query. The statement and `declared` stay,
    // so the cursor can be opened again.
    if (cursor->statement->stmt) sqlite3_reset(cursor->statement->stmt);
  });
}

IFX_API int EsqlFreeCursor(const char* name) {
  return Guard([&] {
    Connection& c = Current();
    // Cursors and statements share this call, and a cursor wins when both have the name. One made
    // by a lookup but never declared is passed over.
    if (auto it = c.cursors.find(Key(name)); it != c.cursors.end() && it->second->declared) {
      c.cursors.erase(it);
      // It may point at the entry just erased, and the next EsqlFindCursor would read through it.
      c.lastCursor = nullptr;
      return;
    }
    if (auto it = c.statements.find(Key(name)); it != c.statements.end()) {
      c.statements.erase(it);
      return;
    }
    throw SqlError{-404, "", 0};
  });
}

IFX_API int EsqlExecutePrepared(int, void* handle, ifx_sqlda_t* inputs, ifx_sqlda_t* out, int, int) {
  return Guard([&] {
    Connection& c = Current();
    Statement* s = AsStatement(handle);
    // A null handle takes the end iterator and so fails with -404 like an unknown one.
    auto it = s ? c.statements.find(s->name) : c.statements.end();
    if (it == c.statements.end() || it->second.get() != s) throw SqlError{-404, "", 0};
    std::shared_ptr<Statement> keep = it->second;  // DATABASE and CREATE DATABASE free the statements
    std::vector<ifx_sqlvar_t> vars = VarsOf(inputs);
    Run(c, *keep, vars.data(), int(vars.size()), out, nullptr);
  });
}

// Works without Guard because success returns the statement's type in sqlcode rather than 0. The
// area is handed to the caller, who releases it with EsqlFreeSqlda.
IFX_API int EsqlDescribe(int, void* handle, ifx_sqlda_t** out, int) {
  if (Busy()) return -1807;
  ClearStatus();
  if (out) *out = nullptr;
  Statement* s = AsStatement(handle);
  if (!s) return Fail(-404);
  if (out && !(*out = MakeSqlda(*s))) return Fail(-208);
  State().sqlca.sqlcode = s->sqType;
  return s->sqType;
}

IFX_API void EsqlFreeSqlda(ifx_sqlda_t* area, int) { std::free(area); }

// ---- static host variables --------------------------------------------------------------------
namespace {

// Keeps the pointers and copies no data, so the host variables must outlive the call that uses
// them.
ifx_sqlvar_t MakeVar(int ctype, void* data, int length, int16_t* indicator, const char* typeName) {
  ifx_sqlvar_t var{};
  var.sqltype = int16_t(ctype);
  var.sqllen = length;
  var.sqldata = static_cast<char*>(data);
  var.sqlind = indicator;
  var.sqltypename = const_cast<char*>(typeName);
  return var;
}

// Compiles the text anew on each call and keeps no statement afterwards.
int RunStatic(const char* text, const std::vector<ifx_sqlvar_t>& inputs, std::vector<ifx_sqlvar_t>* outputs) {
  return Guard([&] {
    Connection& c = Current();
    std::shared_ptr<Statement> s = Compile(c, "", text);
    Run(c, *s, inputs.data(), int(inputs.size()), nullptr, outputs);
  });
}

}  // namespace

// Begin empties the list, Add appends in column order, and the call that follows reads it. The
// list is not emptied after use, so the next Begin has to do it.
IFX_API void EsqlBeginOutputVars(void) { State().staticOutputs.clear(); }
IFX_API void EsqlAddOutputVar(int ctype, void* data, int length, int16_t* indicator) {
  State().staticOutputs.push_back(MakeVar(ctype, data, length, indicator, nullptr));
}
IFX_API void EsqlBeginInputVars(void) { State().staticInputs.clear(); }
IFX_API void EsqlAddInputVar(int ctype, void* data, int length, int16_t* indicator, const char* typeName) {
  State().staticInputs.push_back(MakeVar(ctype, data, length, indicator, typeName));
}

IFX_API int EsqlSelectInto(const char* text) {
  std::vector<ifx_sqlvar_t> outputs = State().staticOutputs;
  return RunStatic(text, State().staticInputs, &outputs);
}

IFX_API int EsqlExecuteStatic(const char* text, const ifx_sqlda_t* inputs) {
  // A given area takes the place of the thread's input list, even when it is empty.
  return RunStatic(text, inputs ? VarsOf(inputs) : State().staticInputs, nullptr);
}

IFX_API int EsqlExecuteImmediate(const char* text) { return RunStatic(text, {}, nullptr); }

IFX_API int EsqlDeclareStaticCursor(const char* name, const char* text) {
  return Guard([&] {
    Connection& c = Current();
    std::shared_ptr<Statement> s = Compile(c, "", text);
    if (s->kind == Kind::Procedure && s->columnTypes.empty()) throw SqlError{-685, s->procedure, 0};
    if (s->kind != Kind::Query && s->kind != Kind::Procedure) throw SqlError{-410, "", 0};
    auto cursor = std::make_unique<Cursor>();
    cursor->name = Key(name);
    cursor->statement = s;
    cursor->declared = true;
    // The lists are copied, so later Begin calls don't disturb them, but the pointers stay: input
    // values are read at OPEN, not at DECLARE.
    cursor->inputs = State().staticInputs;
    cursor->outputs = State().staticOutputs;
    // Redeclaring replaces the cursor inside the same map entry, so lastCursor stays valid while
    // handles to the old cursor do not.
    c.cursors[Key(name)] = std::move(cursor);
  });
}

// ---- asynchronous requests --------------------------------------------------------------------
IFX_API int EsqlSetWaitCallback(int interval, void (*callback)(int)) {
  Client& client = State();
  // The interval is in milliseconds. A callback with a negative interval is still told of the
  // start and the end.
  client.waitInterval = callback ? interval : -1;
  client.waitCallback = callback;
  return 0;
}

IFX_API int EsqlCancelRequest(void) {
  Client& client = State();
  // The flag is set before the interrupt and also stops the statement through Progress. With no
  // request running there is nothing to interrupt, and the next Wait clears the flag.
  client.cancel = true;
  if (sqlite3* db = client.running.load()) sqlite3_interrupt(db);
  return 0;
}
