// The emulated system catalog: its tables, the Informix type codes of columns, and the
// data-definition statements that keep it true while SQLite stores the rows.
#include <cstring>
#include <ctime>
#include <functional>

#include "catalog.h"
#include "parser.h"
#include "values.h"

namespace ifx {
namespace {

// The catalog as Informix lays it out (the columns callers read, and those beside them).
struct CatalogTable {
  const char* name;
  // A column list in the dialect's own type syntax. CreateCatalog runs it through the same parser
  // as user tables, so each type here must be one that ParseColumnType accepts.
  std::string columns;
};
// The order fixes the catalog's own tabids: CreateCatalog numbers the entries from 1, so systables
// is 1, syscolumns 2 and sysindexes 3. The order of columns matters too, because the INSERT
// statements below give their values by position.
const CatalogTable kCatalog[] = {
    {"systables",
     "tabname varchar(128), owner char(32), partnum integer, tabid serial, rowsize smallint, "
     "ncols smallint, nindexes smallint, nrows float, created date, version integer, tabtype char(1), "
     "locklevel char(1), npused float, fextsize integer, nextsize integer, flags smallint, "
     "site varchar(128), dbname varchar(128)"},
    {"syscolumns",
     "colname varchar(128), tabid integer, colno smallint, coltype smallint, collength smallint, "
     "colmin integer, colmax integer, extended_id integer, seclabelid integer, colattr smallint"},
    {"sysindexes", "idxname varchar(128), owner char(32), tabid integer, idxtype char(1), clustered char(1), " +
                       IndexPartColumns("", " smallint") +
                       ", levels smallint, leaves integer, nunique integer, clust integer"},
    {"systabauth", "grantor char(32), grantee char(32), tabid integer, tabauth char(9)"},
    {"syscolauth", "grantor char(32), grantee char(32), tabid integer, colno smallint, colauth char(3)"},
    {"sysviews", "tabid integer, seqno smallint, viewtext char(64)"},
    {"sysusers", "username char(32), usertype char(1), priority smallint, password char(16), defrole char(32)"},
    {"sysdefaults", "tabid integer, colno smallint, type char(1), default char(256), class char(1)"},
    {"syssyntable",
     "tabid integer, servername varchar(128), dbname varchar(128), owner char(32), tabname varchar(128), "
     "btabid integer"},
    {"sysconstraints",
     "constrid serial, constrname varchar(128), owner char(32), tabid integer, constrtype char(1), "
     "idxname varchar(128)"},
    {"sysreferences",
     "constrid integer, primary integer, ptabid integer, updrule char(1), delrule char(1), "
     "matchtype char(1), pendant char(1)"},
    {"sysprocedures",
     "procname varchar(128), owner char(32), procid serial, mode char(1), retsize integer, "
     "symsize integer, datasize integer, codesize integer, numargs smallint, isproc char(1)"},
    {"sysprocbody", "procid integer, datakey char(1), seqno integer, data char(256)"},
    {"syschecks", "constrid integer, type char(1), seqno smallint, checktext char(32)"},
};

int32_t Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The day is that of the
  // local time zone, not UTC.
  return DateFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool IsCharacter(int coltype) {
  switch (coltype) {
    case SQLCHAR:
    case SQLNCHAR:
    case SQLVCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR:
    case SQLTEXT: return true;
    default: return false;
  }
}

}  // namespace

// ---- types ------------------------------------------------------------------------------------
ColumnType ParseColumnType(Parser& p) {
  ColumnType t;
  t.known = true;
  // Reads "(n)" when it is there and otherwise yields the fallback, so a bare char is char(1) and
  // a bare serial starts at 1.
  auto optionalLength = [&](long fallback) {
    if (!p.AcceptSymbol("(")) return fallback;
    long n = p.Integer();
    p.ExpectSymbol(")");
    return n;
  };
  // Packs precision into the high byte and scale into the low one: decimal(10,2) gives 10 * 256 +
  // 2 = 2562. Scale 255 marks a decimal without a fixed scale, so a bare decimal gives 16 * 256 +
  // 255 = 4351.
  auto precision = [&](int defPrecision, int defScale) {
    if (!p.AcceptSymbol("(")) return (defPrecision << 8) | defScale;
    long precisionValue = p.Integer();
    long scale = 255;
    if (p.AcceptSymbol(",")) scale = p.Integer();
    else if (defScale != 255) scale = 0;
    p.ExpectSymbol(")");
    // 255 is exempt from the comparison with the precision because it is the marker for no fixed
    // scale, not a number of digits.
    if (precisionValue < 1 || precisionValue > 32 || (scale != 255 && scale > precisionValue)) Parser::Syntax();
    return int((precisionValue << 8) | scale);
  };
  // Packs the reserved minimum into the high byte and the maximum into the low one: varchar(20,5)
  // gives 5 * 256 + 20 = 1300. Each must fit one byte, which is why 255 is the limit.
  auto varLength = [&](long defMax) {
    long max = defMax, min = 0;
    if (p.AcceptSymbol("(")) {
      max = p.Integer();
      if (p.AcceptSymbol(",")) min = p.Integer();
      p.ExpectSymbol(")");
    }
    if (max < 1 || max > 255 || min < 0 || min > max) Parser::Syntax();
    return int((min << 8) | max);
  };
  std::string word = p.Identifier();
  if (word == "char" || word == "character") {
    if (p.Accept("varying")) {
      t.coltype = SQLVCHAR;
      t.collength = varLength(1);
    } else {
      t.coltype = SQLCHAR;
      t.collength = int(optionalLength(1));
    }
  } else if (word == "nchar") {
    t.coltype = SQLNCHAR;
    t.collength = int(optionalLength(1));
  } else if (word == "varchar") {
    t.coltype = SQLVCHAR;
    t.collength = varLength(1);
  } else if (word == "nvarchar") {
    t.coltype = SQLNVCHAR;
    t.collength = varLength(1);
  } else if (word == "lvarchar") {
    t.coltype = SQLLVARCHAR;
    t.collength = int(optionalLength(2048));
  } else if (word == "smallint") {
    t = {SQLSMINT, 2, 0, true};
  } else if (word == "integer" || word == "int") {
    t = {SQLINT, 4, 0, true};
  } else if (word == "int8" || word == "bigint") {
    t = {SQLINT8, 10, 0, true};
  } else if (word == "serial") {
    t = {SQLSERIAL, 4, 0, true};
    // Set after the assignment above, which replaces t as a whole and would wipe an earlier start
    // value. serial(100) hands out 100 first.
    t.serialStart = optionalLength(1);
  } else if (word == "serial8" || word == "bigserial") {
    t = {SQLSERIAL8, 8, 0, true};
    t.serialStart = optionalLength(1);
  } else if (word == "float" || word == "double") {
    // "precision" may be left out after double. A length after float is read only to get past it:
    // the column is an 8-byte float whatever it says.
    if (word == "double") p.Accept("precision");
    else optionalLength(8);
    t = {SQLFLOAT, 8, 0, true};
  } else if (word == "smallfloat" || word == "real") {
    t = {SQLSMFLOAT, 4, 0, true};
  } else if (word == "decimal" || word == "dec" || word == "numeric") {
    t.coltype = SQLDECIMAL;
    t.collength = precision(16, 255);
  } else if (word == "money") {
    t.coltype = SQLMONEY;
    t.collength = precision(16, 2);
  } else if (word == "date") {
    t = {SQLDATE, 4, 0, true};
  } else if (word == "datetime" || word == "interval") {
    bool interval = word == "interval";
    std::string text;
    // Collects the qualifier into one normal form for ParseQualifierText: "year to fraction(3) not
    // null" becomes " year to fraction(3)". A comma, a closing parenthesis or the end of the
    // tokens stops it, as these belong to the surrounding column list.
    while (!p.AtEnd() && !p.IsSymbol(",") && !p.IsSymbol(")") &&
           (p.Peek().kind == Tok::Word || p.IsSymbol("(") || p.Peek().kind == Tok::Number)) {
      if (p.IsSymbol("(")) {
        p.Next();
        text += "(" + std::to_string(p.Integer()) + ")";
        p.ExpectSymbol(")");
        continue;
      }
      const Token& w = p.Peek();
      static const char* const kWords[] = {"year", "month", "day", "hour", "minute", "second", "fraction", "to"};
      bool unit = false;
      for (const char* k : kWords) unit = unit || w.lower == k;
      // A word that is no time unit, such as default or not, starts the next clause and stays
      // unread for the caller.
      if (!unit) break;
      text += " " + p.Next().lower;
    }
    int q = ParseQualifierText(text, interval);
    // A zero qualifier means the text names no usable range, which also covers a datetime with
    // nothing after it.
    if (!q) Parser::Syntax();
    t = {interval ? SQLINTERVAL : SQLDTIME, q, 0, true};
  } else if (word == "byte") {
    t = {SQLBYTES, 56, 0, true};
  } else if (word == "text") {
    t = {SQLTEXT, 56, 0, true};
  } else if (word == "boolean") {
    t = {SQLBOOL, 1, 5, true};
  } else if (word == "blob") {
    // blob and clob share one coltype and length; only the extended id, 10 or 11, tells them
    // apart, so it has to be carried along wherever a type is copied.
    t = {SQLUDTFIXED, 72, 10, true};
  } else if (word == "clob") {
    t = {SQLUDTFIXED, 72, 11, true};
  } else {
    Parser::Syntax();
  }
  return t;
}

std::string StorageDeclaration(const ColumnType& type) {
  switch (type.coltype) {
    case SQLCHAR:
    // RTRIM makes SQLite ignore trailing blanks when it compares, so 'ab' equals 'ab  ' as
    // fixed-width character columns require, also in indexes on the column.
    case SQLNCHAR: return "TEXT COLLATE RTRIM";
    case SQLVCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR:
    case SQLTEXT:
    case SQLDTIME:
    case SQLBOOL: return "TEXT";
    case SQLSMINT:
    case SQLINT:
    case SQLINT8:
    case SQLSERIAL:
    case SQLSERIAL8:
    case SQLDATE:
    case SQLINTERVAL: return "INTEGER";
    case SQLFLOAT:
    case SQLSMFLOAT: return "REAL";
    case SQLDECIMAL:
    // Decimals are kept as text so that no digit is lost to binary floating point. Plain text
    // order would put '10' before '9', so comparison is left to the ifx_decimal collation, which
    // must be registered on the connection that uses the table.
    case SQLMONEY: return "TEXT COLLATE ifx_decimal";
    default: return "BLOB";
  }
}

// ---- catalog reads ----------------------------------------------------------------------------
int64_t TableId(Database& db, std::string_view table) {
  Query q(db.db, "SELECT tabid FROM systables WHERE tabname = ?");
  q.Bind(1, table);
  // 0 stands for an unknown table; it cannot clash with a real one, since tabids start at 1.
  return q.Step() ? q.Int(0) : 0;
}

std::string TableOwner(Database& db, std::string_view table) {
  Query q(db.db, "SELECT owner FROM systables WHERE tabname = ?");
  q.Bind(1, table);
  return q.Step() ? Parser::Trim(q.Text(0)) : "";
}

ColumnType ColumnTypeOf(Database& db, std::string_view table, std::string_view column) {
  Query q(db.db,
          "SELECT c.coltype, c.collength, c.extended_id FROM syscolumns c, systables t "
          "WHERE t.tabname = ? AND c.tabid = t.tabid AND c.colname = ?");
  q.Bind(1, table).Bind(2, column);
  ColumnType type;
  if (q.Step()) {
    // The stored coltype also carries the NOT NULL flag above its low byte. The mask leaves the
    // bare type code, which callers compare with the SQL constants.
    type.coltype = int(q.Int(0)) & 0xff;
    // The length is stored as a signed 16-bit number, so a large packed value comes back negative;
    // the mask restores it. InsertColumnRows does the opposite step.
    type.collength = int(q.Int(1) & 0xffff);
    type.xid = int(q.Int(2));
    // Set only when a row was found, so callers can tell a missing table or column from a real
    // type.
    type.known = true;
  }
  return type;
}

std::vector<CatalogColumn> TableColumns(Database& db, int64_t tabid) {
  std::vector<CatalogColumn> out;
  Query q(db.db,
          "SELECT colname, coltype, collength, extended_id, colno FROM syscolumns WHERE tabid = ? ORDER BY colno");
  q.Bind(1, tabid);
  while (q.Step()) {
    CatalogColumn c;
    c.name = q.Text(0);
    int coltype = int(q.Int(1));
    // The start value of a serial is not in syscolumns, so serialStart is not restored here. The
    // running number lives in ifx_serial alone.
    c.type = {coltype & 0xff, int(q.Int(2) & 0xffff), int(q.Int(3)), true};
    c.notNull = (coltype & SQLNONULL) != 0;
    c.colno = int(q.Int(4));
    out.push_back(c);
  }
  // The column name default is quoted because it is a keyword in SQLite. The rows are matched to
  // the columns by colno; a column without a row keeps an empty defaultType, which means it has no
  // default.
  Query d(db.db, "SELECT colno, type, \"default\" FROM sysdefaults WHERE tabid = ?");
  d.Bind(1, tabid);
  while (d.Step())
    for (CatalogColumn& c : out)
      if (c.colno == d.Int(0)) {
        c.defaultType = Parser::Trim(d.Text(1));
        c.defaultText = d.Text(2);
      }
  return out;
}

// ---- storage derived from the catalog ---------------------------------------------------------
std::string DefaultExpression(const CatalogColumn& c) {
  if (c.defaultType.empty()) return "";
  char kind = c.defaultType[0];
  switch (kind) {
    case 'N': return " DEFAULT NULL";
    // SQLite accepts a function call as a default only within parentheses. It is then evaluated at
    // each insert, not once when the table is made.
    case 'U': return " DEFAULT (ifx_user())";
    case 'T': return " DEFAULT (ifx_today())";
    case 'S': return " DEFAULT (ifx_server())";
    case 'C':
      // A datetime column passes its own qualifier, so the current time is cut to the fields the
      // column holds; other types pass a fixed one.
      return " DEFAULT (ifx_current(" + std::to_string(c.type.coltype == SQLDTIME ? c.type.collength : 4879) + "))";
    default: break;
  }
  std::string literal = c.defaultText;
  size_t blank = literal.find(' ');
  if (blank != std::string::npos)
    literal = IsCharacter(c.type.coltype) ? literal.substr(blank + 1) : literal.substr(0, blank);
  Cell value;
  value.kind = SQLITE_TEXT;
  value.s = literal;
  // The literal is turned into the form the column's type is stored in, and the result decides how
  // it is written: as a bare number, as NULL or as a quoted string.
  Cell stored = StoredForm(value, c.type);
  switch (stored.kind) {
    case SQLITE_INTEGER: return " DEFAULT " + std::to_string(stored.i);
    case SQLITE_FLOAT: {
      char buffer[40];
      // 17 significant digits are enough for a double to read back as exactly the same value.
      std::snprintf(buffer, sizeof buffer, "%.17g", stored.r);
      return std::string(" DEFAULT ") + buffer;
    }
    case SQLITE_NULL: return " DEFAULT NULL";
    default: return " DEFAULT " + QuoteString(stored.s);
  }
}

// Long texts go into rows of fixed-width pieces numbered from 0.
void StorePieces(Database& db, const char* sql, int64_t id, const std::string& text, size_t width) {
  int seqno = 0;
  // A text of 70 bytes with width 32 makes pieces 0, 1 and 2 of 32, 32 and 6 bytes. An empty text
  // stores no row at all.
  for (size_t at = 0; at < text.size(); at += width, ++seqno) {
    Query q(db.db, sql);
    q.Bind(1, id).Bind(2, seqno).Bind(3, text.substr(at, width)).Step();
  }
}

std::string CheckText(Database& db, int64_t constrid) {
  std::string text;
  // The order by seqno matters, since the pieces are joined as they come. They are not trimmed,
  // because a cut can fall right after a blank that belongs to the condition. Without rows the
  // result is empty.
  Query pieces(db.db, "SELECT checktext FROM syschecks WHERE constrid = ? AND type = 'T' ORDER BY seqno");
  pieces.Bind(1, constrid);
  while (pieces.Step()) text += pieces.Text(0);
  return text;
}

struct Check {
  std::string name, expression;  // the expression in SQLite's terms
};

std::string StorageTableSql(const std::string& storageName, const std::vector<CatalogColumn>& columns,
                            const std::vector<Check>& checks = {}) {
  // Only columns, defaults, NOT NULL and CHECK conditions go into this statement. Uniqueness comes
  // from the indexes made by CreateStorageIndexes, and serial numbering from triggers, so both
  // must be added once the table exists.
  std::string sql = "CREATE TABLE " + QuoteIdent(storageName) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    const CatalogColumn& c = columns[i];
    if (i) sql += ", ";
    sql += QuoteIdent(c.name) + " " + StorageDeclaration(c.type);
    if (c.notNull) sql += " NOT NULL";
    bool serial = c.type.coltype == SQLSERIAL || c.type.coltype == SQLSERIAL8;
    // A serial column left out of an INSERT takes its next value, as 0 does.
    sql += serial && c.defaultType.empty() ? " DEFAULT 0" : DefaultExpression(c);
  }
  for (const Check& check : checks)
    sql += ", CONSTRAINT " + QuoteIdent(check.name) + " CHECK (" + check.expression + ")";
  // This stays an ordinary rowid table; the serial triggers find the row just inserted by its
  // rowid.
  return sql + ")";
}

// The table's CHECK conditions from sysconstraints and syschecks, translated as a select list.
std::vector<Check> TableChecks(Connection& c, const std::string& table, int64_t tabid) {
  std::vector<Check> checks;
  Query q(c.database->db,
          "SELECT s.constrid, s.constrname FROM sysconstraints s WHERE s.tabid = ? AND s.constrtype = 'C' "
          "ORDER BY s.constrid");
  q.Bind(1, tabid);
  while (q.Step()) {
    std::string text = CheckText(*c.database, q.Int(0));
    Statement s;
    s.connection = &c;
    s.plainQuery = true;
    // A condition alone is no statement, so it is wrapped in a query on its own table, translated,
    // and cut out again: "(a > 0)" becomes "select (a > 0) from ...", and what stands between
    // select and from is kept.
    s.text = "select " + text + " from " + QuoteIdent(table);
    Translate(c, s);
    // The last " from " is the one added above. A search from the front could stop at one inside
    // the condition.
    size_t from = s.sql.rfind(" from ");
    const std::string head = " select";
    // rfind at position 0 tests for a prefix. If the translation has another shape, the cut would
    // yield a wrong condition, so error -201 is raised instead.
    if (s.sql.rfind(head, 0) != 0 || from == std::string::npos) throw SqlError{-201, "", 0};
    checks.push_back({q.Text(1), s.sql.substr(head.size(), from - head.size())});
  }
  return checks;
}

// One counter per serial column (a table may have a SERIAL and a SERIAL8): 0 or a missing value
// takes the next number; a larger explicit value moves the counter on.
void CreateSerialTrigger(Database& db, const std::string& table, int64_t tabid,
                         const std::vector<CatalogColumn>& columns) {
  for (const CatalogColumn& c : columns) {
    if (c.type.coltype != SQLSERIAL && c.type.coltype != SQLSERIAL8) continue;
    std::string t = QuoteIdent(table), col = "NEW." + QuoteIdent(c.name);
    // The counter is keyed by table and type code, so a SERIAL and a SERIAL8 in one table count
    // separately. The trigger's name uses the same two numbers and does not depend on the table's
    // name.
    std::string key = "tabid = " + std::to_string(tabid) + " AND kind = " + std::to_string(c.type.coltype);
    std::string unset = "(" + col + " IS NULL OR " + col + " = 0)";
    // With next at 5, inserting 0 stores 5 and leaves next at 6; inserting 10 keeps 10 and moves
    // next to 11. The row must be filled before the counter is raised, or 5 would be skipped. NEW
    // still holds the inserted value after the row is updated, so the last UPDATE sees the same
    // condition. A negative value is stored as given and leaves the counter alone. The final
    // SELECT reports the stored number to ifx_note_serial.
    Exec(db.db, "CREATE TRIGGER " +
                    QuoteIdent("ifx_serial_" + std::to_string(tabid) + "_" + std::to_string(c.type.coltype)) +
                    " AFTER INSERT ON " + t + " BEGIN " + "UPDATE ifx_serial SET next = max(next, " + col +
                    " + 1) WHERE " + key + " AND " + col + " > 0; " + "UPDATE " + t + " SET " + QuoteIdent(c.name) +
                    " = (SELECT next FROM ifx_serial WHERE " + key + ") WHERE rowid = NEW.rowid AND " + unset + "; " +
                    "UPDATE ifx_serial SET next = next + 1 WHERE " + key + " AND " + unset + "; " +
                    "SELECT ifx_note_serial(" + std::to_string(c.type.coltype) + ", (SELECT " + QuoteIdent(c.name) +
                    " FROM " + t + " WHERE rowid = NEW.rowid)); END");
  }
}

void AddSerialCounters(Database& db, int64_t tabid, const std::vector<CatalogColumn>& columns) {
  for (const CatalogColumn& c : columns) {
    if (c.type.coltype != SQLSERIAL && c.type.coltype != SQLSERIAL8) continue;
    // IGNORE keeps a counter that already exists, so calling this again does not restart the
    // numbers. Pass the parsed columns, as those from TableColumns lack the start value. The row
    // must exist before the first insert: without it the trigger's subquery yields NULL instead of
    // a number.
    Query s(db.db, "INSERT OR IGNORE INTO ifx_serial VALUES (?, ?, ?)");
    s.Bind(1, tabid).Bind(2, c.type.coltype).Bind(3, c.type.serialStart).Step();
  }
}

void CreateStorageIndexes(Database& db, const std::string& table, int64_t tabid) {
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  Query q(db.db, "SELECT idxname, idxtype, " + IndexPartColumns() + " FROM sysindexes WHERE tabid = ?");
  q.Bind(1, tabid);
  while (q.Step()) {
    std::string list;
    // A part is a colno, negative for descending: parts 1 and -3 on columns a, b, c give "(a, c
    // DESC)". The names are looked up at each call, so the index follows the current syscolumns
    // rows.
    for (int64_t part : IndexParts(q, 2)) {
      int64_t colno = part < 0 ? -part : part;
      for (const CatalogColumn& c : columns)
        if (c.colno == colno) list += (list.empty() ? "" : ", ") + QuoteIdent(c.name) + (part < 0 ? " DESC" : "");
    }
    // Only type U makes a unique index; any other idxtype gives a plain one.
    bool unique = Parser::Trim(q.Text(1)) == "U";
    Exec(db.db, std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + QuoteIdent("ifx_idx_" + q.Text(0)) +
                    " ON " + QuoteIdent(table) + " (" + list + ")");
  }
}

void CreateStorage(Connection& c, const std::string& table, int64_t tabid) {
  Database& db = *c.database;
  // Everything below is read from the catalog, so the rows in syscolumns, sysdefaults, sysindexes
  // and sysconstraints must be written before this is called. The table comes first, since the
  // triggers and indexes refer to it.
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  Exec(db.db, StorageTableSql(table, columns, TableChecks(c, table, tabid)));
  CreateSerialTrigger(db, table, tabid, columns);
  CreateStorageIndexes(db, table, tabid);
  CreateReferenceTriggers(db, tabid);
}

// Rebuilds a table's storage after its catalog rows changed: new table, copy, swap.
void RebuildStorage(Connection& c, const std::string& table, int64_t tabid, const std::vector<std::string>& keep) {
  Database& db = *c.database;
  std::string scratch = "ifx_rebuild_" + std::to_string(tabid);
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  std::vector<Check> checks = TableChecks(c, table, tabid);
  // The reference triggers are taken away before the table is swapped and made again at the end,
  // when the new table bears the final name.
  DropReferenceTriggers(db, tabid);
  Exec(db.db, StorageTableSql(scratch, columns, checks));
  std::string list;
  // keep names the columns found in both the old and the new table. Columns outside it get their
  // default, so a new NOT NULL column without one makes the copy fail if the table has rows. The
  // copy also fails if a row breaks a CHECK.
  for (const std::string& name : keep) list += (list.empty() ? "" : ", ") + QuoteIdent(name);
  // The copy runs before the serial trigger exists, so stored serial values are taken over
  // unchanged and the counters do not move. The rowids are not copied; the new table assigns its
  // own.
  if (!list.empty())
    Exec(db.db, "INSERT INTO " + QuoteIdent(scratch) + " (" + list + ") SELECT " + list + " FROM " + QuoteIdent(table));
  // In its newer mode SQLite checks views and triggers during a rename, and would fail on those
  // that name the table just dropped. Legacy mode leaves them as they are, and they find the new
  // table under the old name.
  Exec(db.db, "PRAGMA legacy_alter_table = ON");
  // This also removes the indexes and triggers that belong to the old table, which frees their
  // names for the calls below.
  Exec(db.db, "DROP TABLE " + QuoteIdent(table));
  Exec(db.db, "ALTER TABLE " + QuoteIdent(scratch) + " RENAME TO " + QuoteIdent(table));
  Exec(db.db, "PRAGMA legacy_alter_table = OFF");
  CreateSerialTrigger(db, table, tabid, columns);
  CreateStorageIndexes(db, table, tabid);
  CreateReferenceTriggers(db, tabid);
}

// ---- catalog writes ---------------------------------------------------------------------------
int64_t NextTabid(Database& db) {
  Query q(db.db, "SELECT max(tabid) FROM systables");
  int64_t max = q.Step() ? q.Int(0) : 0;
  // Right after CreateCatalog the highest tabid is 99, so the first user table gets 100. The
  // number of a dropped table can come back if it was the highest, so all rows keyed by a tabid
  // must be deleted with the table.
  return max < kFirstUserTabid - 1 ? kFirstUserTabid : max + 1;
}

void InsertColumnRows(Database& db, int64_t tabid, const std::vector<CatalogColumn>& columns) {
  for (const CatalogColumn& c : columns) {
    Query q(db.db, "INSERT INTO syscolumns VALUES (?, ?, ?, ?, ?, NULL, NULL, ?, 0, 0)");
    q.Bind(1, c.name).Bind(2, tabid).Bind(3, c.colno);
    // The NOT NULL flag shares the coltype column with the type code. The length is wrapped to 16
    // bits because collength is a smallint: 200 * 256 + 255 = 51455 is stored as -14081.
    q.Bind(4, int64_t(c.type.coltype | (c.notNull ? SQLNONULL : 0))).Bind(5, int64_t(int16_t(c.type.collength)));
    q.Bind(6, int64_t(c.type.xid)).Step();
    if (!c.defaultType.empty()) {
      Query d(db.db, "INSERT INTO sysdefaults VALUES (?, ?, ?, ?, 'T')");
      d.Bind(1, tabid).Bind(2, c.colno).Bind(3, c.defaultType);
      // Only a literal has a text to keep; for the other kinds the type letter says it all and the
      // text column stays NULL.
      if (c.defaultType == "L") d.Bind(4, c.defaultText);
      else sqlite3_bind_null(d.stmt, 4);
      d.Step();
    }
  }
}

int RowSize(const std::vector<CatalogColumn>& columns) {
  int size = 0;
  for (const CatalogColumn& c : columns) {
    switch (c.type.coltype) {
      case SQLDECIMAL:
      // Two decimal digits share a byte, with a byte added for the exponent: decimal(16) takes (16
      // + 3) / 2 = 9 bytes and decimal(10,2) takes 6.
      case SQLMONEY: size += ((c.type.collength >> 8) + 3) / 2; break;
      case SQLDTIME:
      // TU_LEN is the number of digits in the qualifier, packed like a decimal: year to second has
      // 14 digits and takes (14 + 3) / 2 = 8 bytes.
      case SQLINTERVAL: size += (TU_LEN(c.type.collength) + 3) / 2; break;
      case SQLVCHAR:
      // The low byte is the maximum length, and one more byte holds the actual length. The
      // reserved minimum in the high byte does not count, so varchar(20,5) takes 21.
      case SQLNVCHAR: size += (c.type.collength & 0xff) + 1; break;
      default: size += c.type.collength;
    }
  }
  return size;
}

void InsertTableRow(Database& db, const std::string& owner, const std::string& name, int64_t tabid,
                    const std::vector<CatalogColumn>& columns, const char* tabtype) {
  // A new table starts with no indexes and version 1. RefreshTableCounts brings the counts up to
  // date later.
  Query q(db.db, "INSERT INTO systables VALUES (?, ?, 0, ?, ?, ?, 0, 0, ?, 1, ?, 'P', 0, 16, 16, 0, NULL, NULL)");
  q.Bind(1, name).Bind(2, owner).Bind(3, tabid).Bind(4, int64_t(RowSize(columns)));
  q.Bind(5, int64_t(columns.size())).Bind(6, int64_t(Today())).Bind(7, tabtype).Step();
}

void RefreshTableCounts(Database& db, int64_t tabid) {
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  // Column count, row size and index count are worked out from the catalog rows, so call this
  // after those rows have changed. Each call also raises the version by one.
  Query q(db.db,
          "UPDATE systables SET ncols = ?, rowsize = ?, nindexes = (SELECT count(*) FROM sysindexes WHERE tabid = ?), "
          "version = version + 1 WHERE tabid = ?");
  q.Bind(1, int64_t(columns.size())).Bind(2, int64_t(RowSize(columns))).Bind(3, tabid).Bind(4, tabid).Step();
}

void CreateCatalog(Database& db, const std::string& owner, const std::string& version) {
  // These two tables are bookkeeping for the emulation and get no rows in systables or syscolumns.
  Exec(db.db, "CREATE TABLE ifx_serial(tabid INTEGER, kind INTEGER, next INTEGER, PRIMARY KEY (tabid, kind))");
  Exec(db.db, "CREATE TABLE ifx_lo(id INTEGER PRIMARY KEY, data BLOB)");
  // The catalog's tables and first rows are made in one transaction. SQLite does not nest BEGIN,
  // so the caller must not have one open.
  Exec(db.db, "BEGIN");
  std::vector<std::vector<CatalogColumn>> definitions;
  for (const CatalogTable& table : kCatalog) {
    std::string text = std::string("(") + table.columns + ")";
    std::vector<Token> tokens = Tokenize(text, false);
    Parser p(tokens);
    definitions.push_back(ParseColumnList(p, db));
  }
  int64_t tabid = 1;
  for (size_t i = 0; i < definitions.size(); ++i) {
    // All the tables are made before any row is written, because describing even the first one
    // needs both systables and syscolumns. They get none of the triggers CreateStorage adds, so an
    // insert has to supply the tabid itself, as NextTabid provides it.
    Exec(db.db, StorageTableSql(kCatalog[i].name, definitions[i]));
  }
  for (size_t i = 0; i < definitions.size(); ++i, ++tabid) {
    InsertTableRow(db, "informix", kCatalog[i].name, tabid, definitions[i], "T");
    InsertColumnRows(db, tabid, definitions[i]);
  }
  // The version text goes into the owner column of this row. Its tabid 99 is the last one below
  // the user tables.
  Query v(db.db,
          "INSERT INTO systables VALUES (' VERSION', ?, 0, 99, 0, 0, 0, 0, ?, 1, 'T', 'P', 0, 0, 0, 0, NULL, NULL)");
  v.Bind(1, version).Bind(2, int64_t(Today())).Step();
  Query dba(db.db, "INSERT INTO sysusers VALUES (?, 'D', 9, NULL, NULL)");
  dba.Bind(1, owner).Step();
  // PropertyIs reads ifx_properties, so that table must exist by now. A missing property counts as
  // no match, and public then gets no row.
  if (PropertyIs(db, "ansi", "0")) Exec(db.db, "INSERT INTO sysusers VALUES ('public', 'C', 5, NULL, NULL)");
  Exec(db.db, "COMMIT");
}

void DeleteRows(Database& db, std::initializer_list<const char*> tables, const char* column, int64_t id) {
  for (const char* table : tables) {
    // Table and column names cannot be bound as parameters, so they go into the text as they
    // stand; only the id is bound. Each table in the list must have the given column.
    Query d(db.db, std::string("DELETE FROM ") + table + " WHERE " + column + " = ?");
    d.Bind(1, id).Step();
  }
}

std::string IndexPartColumns(std::string_view prefix, std::string_view suffix, std::string_view separator) {
  // kCatalog calls this while static objects are being initialised, so it must not rely on globals
  // that are set up at run time.
  std::string list;
  for (int i = 1; i <= kIndexParts; ++i) {
    if (i > 1) list += separator;
    list += std::string(prefix) + "part" + std::to_string(i) + std::string(suffix);
  }
  return list;
}

std::vector<int64_t> IndexParts(const Query& q, int first) {
  std::vector<int64_t> parts;
  // A negative part is not 0, so descending columns do not end the list. An index that uses all 16
  // parts has no closing 0, and the count is what stops the loop then.
  for (int i = 0; i < kIndexParts && q.Int(first + i); ++i) parts.push_back(q.Int(first + i));
  return parts;
}

std::vector<int64_t> PrimaryKeyParts(Database& db, int64_t tabid) {
  // A constraint row holds no columns, only the name of its index, and the index row gives the
  // parts. The join is on that name alone, so index names must be unique across the database. The
  // parts keep their sign.
  Query pk(db.db, "SELECT " + IndexPartColumns("i.") +
                      " FROM sysconstraints s, sysindexes i "
                      "WHERE s.tabid = ? AND s.constrtype = 'P' AND i.idxname = s.idxname");
  pk.Bind(1, tabid);
  return pk.Step() ? IndexParts(pk, 0) : std::vector<int64_t>{};
}

bool PropertyIs(Database& db, const char* name, const char* value) {
  Query q(db.db, "SELECT value FROM ifx_properties WHERE name = ?");
  q.Bind(1, name);
  // The values are compared as exact text, and a property without a row matches no value, not even
  // an empty one.
  return q.Step() && q.Text(0) == value;
}

}  // namespace ifx
