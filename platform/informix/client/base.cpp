// Process state, status codes and their message templates, tokens and SQLite helpers.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog.h"
#include "client.h"
#include "parser.h"

namespace ifx {

// The static is built on the first call, and the language makes that initialisation happen once
// even if threads race for it.
Shared& Common() {
  static Shared shared;
  return shared;
}

// Constant initialisation and the initial-exec model make reading this pointer a plain load
// relative to the thread pointer, with no wrapper call. It stays null until NewThreadClient has
// run on the thread.
[[gnu::tls_model("initial-exec")]] constinit thread_local Client* threadClient = nullptr;

Client& NewThreadClient() {
  // Constructed when a thread first gets here and destroyed when that thread ends, which runs
  // ~Client.
  thread_local Client client;
  return *(threadClient = &client);
}

Client::~Client() {
  std::lock_guard guard(Common().lock);
  // The connection can outlive the thread, so it must stop naming that thread as its owner. The
  // shared lock is held while the owner changes.
  if (current) current->owner = {};
}

Database::~Database() {
  if (db) {
    // Large objects are closed while the connection is still open. sqlite3_close_v2 then accepts
    // statements not yet finalized and frees the connection once the last of them is.
    CloseLargeObjects(*this);
    sqlite3_close_v2(db);
  }
}

Statement::~Statement() {
  if (stmt) sqlite3_finalize(stmt);
}

// Resets the whole status area to success. The warning flags are blanks, not zeros, and the six
// bytes copied to sqlstate include the terminator.
void ClearStatus(Client& client) {
  ifx_sqlca_t& ca = client.sqlca;
  ca.sqlcode = 0;
  std::memset(ca.sqlerrm, 0, sizeof ca.sqlerrm);
  for (int64_t& d : ca.sqlerrd) d = 0;
  std::memset(ca.sqlwarn, ' ', sizeof ca.sqlwarn);
  std::memcpy(ca.sqlstate, "00000", 6);
}

// Records the error in the calling thread's status area and returns its code, so a caller can
// write "return Fail(...)". A long parameter is cut to fit sqlerrm. Code 100 means no row was
// found and gets the no-data state 02000; other codes get IX000.
int Fail(const SqlError& error) {
  ifx_sqlca_t& ca = State().sqlca;
  ca.sqlcode = error.code;
  std::memset(ca.sqlerrm, 0, sizeof ca.sqlerrm);
  std::snprintf(ca.sqlerrm, sizeof ca.sqlerrm, "%s", error.parameter.c_str());
  ca.sqlerrd[1] = error.isam;
  std::memcpy(ca.sqlstate, error.code == 100 ? "02000" : "IX000", 6);
  return error.code;
}

int Fail(int code, std::string_view parameter) { return Fail(SqlError{code, std::string(parameter)}); }

namespace {

// EsqlErrorMessage scans the table from the top and takes the first match, so the order is free
// but a repeated code would hide the later entry.
struct Template {
  int code;
  const char* text;
};

// Our own texts for every code the client produces; "%s" takes sqlerrm.
constexpr Template kTemplates[] = {
    {100, "No matching records found."},
    {-111, "ISAM error: no record found."},
    {-100, "ISAM error: duplicate value for a record with unique key."},
    {-107, "ISAM error: record is locked."},
    {-201, "A syntax error has occurred."},
    {-208, "Memory allocation failed during query processing."},
    {-202, "An illegal character has been found in the statement."},
    {-206, "The specified table (%s) is not in the database."},
    {-213, "Statement interrupted by user."},
    {-217, "Column (%s) not found in any table in the query (or SLV is undefined)."},
    {-244, "Could not do a physical-order read to fetch next row."},
    {-254, "Too many or too few host variables given."},
    {-255, "Not in transaction."},
    {-256, "Transaction not available."},
    {-259, "Cursor not open."},
    {-266, "There is no current row for UPDATE/DELETE cursor."},
    {-268, "Unique constraint (%s) violated."},
    {-273, "No UPDATE permission for (%s)."},
    {-274, "No DELETE permission for (%s)."},
    {-275, "No INSERT permission for (%s)."},
    {-284, "A subquery has returned not exactly one row."},
    {-302, "No permission to grant or revoke the privilege (%s)."},
    {-310, "Table (%s) already exists in database."},
    {-316, "Index (%s) already exists in database."},
    {-319, "Index (%s) does not exist."},
    {-328, "Column (%s) already exists in table."},
    {-329, "Database not found or no system permission."},
    {-330, "Cannot create or rename the database."},
    {-349, "Database not selected yet."},
    {-389, "No DBA permission."},
    {-391, "Cannot insert a null into column (%s)."},
    {-400, "Fetch attempted on unopen cursor."},
    {-404, "The cursor or statement is not available."},
    {-410, "Prepare statement failed or was not executed."},
    {-451, "The locator buffer is too small for the large object."},
    {-530, "Check constraint (%s) failed."},
    {-535, "Already in transaction."},
    {-623, "Unable to find CONSTRAINT (%s)."},
    {-673, "Procedure (%s) already exists in database."},
    {-674, "Routine (%s) can not be resolved."},
    {-685, "Procedure (%s) returns no values; a cursor cannot be declared for it."},
    {-691, "Missing key in referenced table for referential constraint (%s)."},
    {-692, "Key value for constraint (%s) is still being referenced."},
    {-908, "Attempt to connect to database server (%s) failed."},
    {-951, "Incorrect password or user %s is not known on the database server."},
    {-999, "Not implemented yet: %s"},
    {-1200, "Value too large to fit in a 32-bit integer."},
    {-1204, "Invalid year in date."},
    {-1205, "Invalid month in date."},
    {-1206, "Invalid day in date."},
    {-1213, "A character to numeric conversion process failed."},
    {-1214, "Value too large to fit in a SMALLINT."},
    {-1215, "Value too large to fit in an INTEGER."},
    {-1218, "String to date conversion error."},
    {-1226, "Decimal or money value exceeds maximum precision."},
    {-1260, "It is not possible to convert between the specified types."},
    {-1263, "A field in a datetime or interval value is incorrect."},
    {-1802, "Connection name (%s) is in use."},
    {-1803, "Connection does not exist."},
    {-1807, "A request is in progress on the connection; only a cancel is allowed."},
    {-1811, "Implicit connection not allowed: no database server."},
    {-21005, "Inexact character conversion during translation."},
    {-9810, "Smart large object (%s) cannot be opened."},
};

// The constraint (else the unique index) behind SQLite's "table.column, ..." of a violation.
std::string UniqueConstraintName(sqlite3* db, const std::string& detail) {
  std::string table, columns;
  for (size_t start = 0; start < detail.size();) {
    size_t end = std::min(detail.find(", ", start), detail.size());
    std::string piece = detail.substr(start, end - start);
    size_t dot = piece.find('.');
    if (dot == std::string::npos) return "";
    table = piece.substr(0, dot);
    columns += (columns.empty() ? "" : ",") + piece.substr(dot + 1);
    // Skips the comma and blank. After the last piece this lies beyond the end, which stops the
    // loop.
    start = end + 2;
  }
  Query unique(db, "SELECT i.idxname, i.tabid, " + IndexPartColumns("i.") +
                       " FROM sysindexes i, systables t WHERE t.tabname = ? AND i.tabid = t.tabid AND i.idxtype = 'U'");
  unique.Bind(1, table);
  while (unique.Step()) {
    std::string names;
    // The parts start at result column 2, behind idxname and tabid. They can be negative, hence
    // the absolute value for the column lookup.
    for (int64_t part : IndexParts(unique, 2)) {
      Query column(db, "SELECT colname FROM syscolumns WHERE tabid = ? AND colno = ?");
      column.Bind(1, unique.Int(1)).Bind(2, std::abs(part));
      names += (names.empty() ? "" : ",") + (column.Step() ? column.Text(0) : "");
    }
    if (names != columns) continue;
    Query constraint(db, "SELECT constrname FROM sysconstraints WHERE idxname = ?");
    constraint.Bind(1, unique.Text(0));
    // System-made names begin with a blank, which is trimmed before the name reaches the user.
    return Parser::Trim(constraint.Step() ? constraint.Text(0) : unique.Text(0));
  }
  return "";
}

}  // namespace

// Turns an SQLite failure into a client code, stores it through Fail and returns it. The tests run
// from the specific to the general, ending in -201 for whatever is left. `rc` should be the
// extended code, since the constraint kinds are told apart by it, and a non-empty `context`
// supplies the name where the message has none.
int SqlErrorFromSqlite(sqlite3* db, int rc, std::string_view context) {
  // Copied at once, because the queries made by UniqueConstraintName on the same connection
  // replace SQLite's message.
  std::string message = db ? sqlite3_errmsg(db) : "";
  // The text behind `prefix`, or `context` if the prefix is absent: "NOT NULL constraint failed:
  // orders.id" with "failed: " gives "orders.id".
  auto after = [&](std::string_view prefix) {
    size_t at = message.find(prefix);
    return at == std::string::npos ? std::string(context) : message.substr(at + prefix.size());
  };
  // The low byte is the primary code: the extended unique violation 2067 is 8 * 256 + 19, and 19
  // is SQLITE_CONSTRAINT.
  int primary = rc & 0xff;
  if (primary == SQLITE_INTERRUPT) return Fail(-213);
  // Another connection or statement holds the lock; the ISAM part -107 tells the caller that this
  // is what stopped the read.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Fail(SqlError{-244, "", -107});
  // Referential triggers raise "ifx:<code>:<constraint>".
  if (message.rfind("ifx:", 0) == 0) {
    size_t colon = message.find(':', 4);
    return Fail(std::atoi(message.c_str() + 4), colon == std::string::npos ? "" : message.substr(colon + 1));
  }
  if (primary == SQLITE_CONSTRAINT) {
    if (rc == SQLITE_CONSTRAINT_NOTNULL) return Fail(SqlError{-391, after("failed: "), 0});
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) return Fail(SqlError{-691, std::string(context), 0});
    if (rc == SQLITE_CONSTRAINT_CHECK) return Fail(SqlError{-530, after("failed: "), 0});
    // A name given by the caller wins; the catalog is searched only when there is none.
    return Fail(
        SqlError{-268, context.empty() ? UniqueConstraintName(db, after("failed: ")) : std::string(context), -100});
  }
  if (message.rfind("no such table: ", 0) == 0) return Fail(SqlError{-206, after("no such table: "), -111});
  if (message.rfind("no such column: ", 0) == 0) return Fail(-217, after("no such column: "));
  if (message.find("already exists") != std::string::npos) return Fail(-310, std::string(context));
  if (message.find("syntax error") != std::string::npos || message.find("incomplete input") != std::string::npos)
    return Fail(-201);
  return Fail(SqlError{-201, std::string(), 0});
}

// ---- tokens -----------------------------------------------------------------------------------
std::vector<Token> Tokenize(std::string_view text, bool delimident) {
  std::vector<Token> out;
  size_t at = 0, n = text.size();
  auto push = [&](Tok kind, std::string value, size_t offset) {
    // Text and lower-case form start out equal, and only plain words are folded. Delimited
    // identifiers and strings therefore keep their case in both.
    Token t{kind, value, value, offset};
    if (kind == Tok::Word)
      for (char& c : t.lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    out.push_back(std::move(t));
  };
  while (at < n) {
    char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (c == '-' && at + 1 < n && text[at + 1] == '-') {
      while (at < n && text[at] != '\n') ++at;
    } else if (c == '{') {
      while (at < n && text[at] != '}') ++at;
      // Steps over the closing brace. If there was none, `at` becomes n + 1, which ends the loop
      // just as well.
      ++at;
    } else if (c == '/' && at + 1 < n && text[at + 1] == '*') {
      size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? n : end + 2;
    } else if (c == '\'' || c == '"') {
      size_t start = at++;
      std::string value;
      bool closed = false;
      while (at < n) {
        if (text[at] == c) {
          // A doubled quote stands for one quote inside the text, so 'it''s' yields it's; a single
          // one closes the literal.
          if (at + 1 < n && text[at + 1] == c) {
            value += c;
            at += 2;
            continue;
          }
          ++at;
          closed = true;
          break;
        }
        value += text[at++];
      }
      if (!closed) throw SqlError{-201, "", 0};
      // Double quotes delimit an identifier only under `delimident`; otherwise both quote kinds
      // make strings.
      push(c == '"' && delimident ? Tok::Ident : Tok::String, value, start);
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 128) {
      size_t start = at;
      while (at < n && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' || text[at] == '$' ||
                        static_cast<unsigned char>(text[at]) >= 128))
        ++at;
      push(Tok::Word, std::string(text.substr(start, at - start)), start);
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && at + 1 < n && std::isdigit(static_cast<unsigned char>(text[at + 1])))) {
      size_t start = at;
      while (at < n && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) ++at;
      if (at < n && (text[at] == 'e' || text[at] == 'E')) {
        // The exponent counts only if a digit follows. "1e5" is one number, but for "12east" the
        // position goes back to the "e", giving 12 and then the word "east".
        size_t mark = at++;
        if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
        if (at < n && std::isdigit(static_cast<unsigned char>(text[at]))) {
          while (at < n && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        } else {
          at = mark;
        }
      }
      push(Tok::Number, std::string(text.substr(start, at - start)), start);
    } else if (c == '?') {
      push(Tok::Param, "?", at++);
    } else {
      static const char* const kPairs[] = {"<>", "!=", "<=", ">=", "||", "=="};
      std::string symbol(1, c);
      // Two-character operators win over their first character, so "<=" is one token and not "<"
      // and "=".
      for (const char* pair : kPairs)
        if (text.substr(at, 2) == pair) symbol = pair;
      push(Tok::Symbol, symbol, at);
      at += symbol.size();
    }
  }
  out.push_back(Token{Tok::End, "", "", n});
  return out;
}

namespace {

// `text` between two `quote` characters, each one inside doubled.
std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

}  // namespace

std::string QuoteIdent(std::string_view name) { return Quoted(name, '"'); }

std::string QuoteString(std::string_view text) { return Quoted(text, '\''); }

// ---- SQLite helpers ---------------------------------------------------------------------------
void ThrowFromSqlite(sqlite3* db) {
  SqlErrorFromSqlite(db, sqlite3_extended_errcode(db));
  const ifx_sqlca_t& ca = State().sqlca;
  throw SqlError{ca.sqlcode, ca.sqlerrm, int(ca.sqlerrd[1])};
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message copy can be freed before the check, because ThrowFromSqlite reads the error from
  // the connection itself.
  sqlite3_free(error);
  if (rc != SQLITE_OK) {
    ThrowFromSqlite(db);
  }
}

Query::Query(sqlite3* db, const std::string& sql) {
  // SQLite leaves `stmt` null when preparing fails, so nothing leaks although the destructor does
  // not run for a constructor that throws.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ThrowFromSqlite(db);
  }
}

Query::~Query() { sqlite3_finalize(stmt); }

// Parameters count from 1, while the columns read by Int and Text count from 0. Returning the
// query allows chained calls.
Query& Query::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt, index, value);
  return *this;
}

Query& Query::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be bound. The explicit length
  // means the view needs no terminator.
  sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
  return *this;
}

// True means a row is ready, false that the statement has finished. Anything else leaves through
// the exception thrown by ThrowFromSqlite, so no value is returned after it.
bool Query::Step() {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3* db = sqlite3_db_handle(stmt);
  ThrowFromSqlite(db);
}

int64_t Query::Int(int column) const { return sqlite3_column_int64(stmt, column); }

std::string Query::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  // A NULL column reads as an empty string; callers that must tell the two apart have to ask for
  // the column type.
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace ifx

using namespace ifx;

// Points into the calling thread's own status area, so each thread sees its own code, and a later
// call on that thread changes the value behind the pointer.
IFX_API int32_t* EsqlSqlCode(void) { return &State().sqlca.sqlcode; }
IFX_API ifx_sqlca_t* EsqlSqlca(void) { return &State().sqlca; }
IFX_API int64_t EsqlLastSerial8(void) { return State().lastSerial8; }

IFX_API int EsqlErrorMessage(int16_t code, char* buffer, int size) {
  if (!buffer || size <= 0) return -1;
  for (const Template& t : kTemplates) {
    if (t.code == code) {
      // The template is passed as an argument and not as the format, so a "%s" in it reaches the
      // caller literally, to be filled with sqlerrm.
      std::snprintf(buffer, size_t(size), "%s", t.text);
      return 0;
    }
  }
  // An unknown code still leaves readable text in the buffer; the -1 tells the caller it is no
  // real message.
  std::snprintf(buffer, size_t(size), "Message number %d not found.", int(code));
  return -1;
}

IFX_API void EsqlFillBytes(void* to, int length, int byte) {
  // A negative length would turn into a huge size_t, so it is filtered out along with null and
  // zero.
  if (to && length > 0) std::memset(to, byte, size_t(length));
}
