// Views, synonyms, procedures, ALTER TABLE, RENAME, referential triggers and privileges.
#include <algorithm>
#include <functional>
#include <map>

#include "catalog.h"

namespace ifx {
namespace {


void OwnerPrivileges(Database& db, int64_t tabid, const std::string& owner) {
  Query q(db.db, "INSERT INTO systabauth VALUES (?, ?, ?, 'SU-IDXAR-')");
  q.Bind(1, owner).Bind(2, owner).Bind(3, tabid).Step();
}

}  // namespace

// ---- views and synonyms -----------------------------------------------------------------------
void CreateView(Connection& c, Parser& p) {
  Database& db = *c.database;
  QualifiedName q = p.Name();
  if (TableId(db, q.name)) throw SqlError{-310, q.name, -100};
  std::vector<std::string> names;
  if (p.AcceptSymbol("(")) {
    do names.push_back(p.Identifier());
    while (p.AcceptSymbol(","));
    p.ExpectSymbol(")");
  }
  p.Expect("as");
  Statement query;
  query.connection = &c;
  query.plainQuery = true;
  // The query is the rest of the statement text.
  query.text = p.Source().substr(std::min(p.Peek().offset, p.Source().size()));
  Translate(c, query);
  if (query.kind != Kind::Query) throw SqlError{-201, "", 0};
  std::string columnList;
  for (const std::string& n : names) columnList += (columnList.empty() ? "(" : ", ") + QuoteIdent(n);
  if (!columnList.empty()) columnList += ")";
  Exec(db.db, "CREATE VIEW " + QuoteIdent(q.name) + columnList + " AS" + query.sql);
  std::vector<std::string> described;
  std::vector<ColumnType> types;
  DescribeQuery(c, "select * from " + QuoteIdent(q.name), &described, &types);
  std::vector<CatalogColumn> columns;
  for (size_t i = 0; i < types.size(); ++i) {
    CatalogColumn col;
    col.name = i < names.size() ? names[i] : Lower(described[i]);
    col.type = types[i];
    if (!col.type.known) col.type = ColumnType{SQLVCHAR, 255, 0, true};
    if (col.type.coltype == SQLSERIAL) col.type.coltype = SQLINT;
    if (col.type.coltype == SQLSERIAL8) col.type.coltype = SQLINT8;
    col.colno = int(i) + 1;
    columns.push_back(col);
  }
  std::string owner = OwnerOf(c, q);
  int64_t tabid = NextTabid(db);
  InsertTableRow(db, owner, q.name, tabid, columns, "V");
  InsertColumnRows(db, tabid, columns);
  StorePieces(db, "INSERT INTO sysviews VALUES (?, ?, ?)", tabid, p.Source(), 64);
  OwnerPrivileges(db, tabid, owner);
  while (!p.AtEnd()) p.Next();
}

void CreateSynonym(Connection& c, Parser& p) {
  Database& db = *c.database;
  bool isPrivate = p.Accept("private");
  if (!isPrivate) p.Accept("public");
  p.Expect("synonym");
  QualifiedName q = p.Name();
  if (TableId(db, q.name)) throw SqlError{-310, q.name, -100};
  p.Expect("for");
  // [database[@server]:][owner.]table
  std::string dbname, server;
  if (p.Peek().kind == Tok::Word && (p.IsSymbol(":", 1) || p.IsSymbol("@", 1))) {
    dbname = p.Identifier();
    if (p.AcceptSymbol("@")) server = p.Identifier();
    p.ExpectSymbol(":");
  }
  QualifiedName base = p.Name();
  bool local = dbname.empty() || dbname == db.name;
  int64_t btabid = local ? RequireTable(db, base.name) : 0;
  std::string owner = OwnerOf(c, q);
  int64_t tabid = NextTabid(db);
  InsertTableRow(db, owner, q.name, tabid, {}, isPrivate ? "P" : "S");
  Query row(db.db, "INSERT INTO syssyntable VALUES (?, ?, ?, ?, ?, ?)");
  row.Bind(1, tabid);
  auto text = [&](int index, const std::string& value) {
    if (value.empty()) sqlite3_bind_null(row.stmt, index);
    else row.Bind(index, value);
  };
  text(2, local ? "" : server);
  text(3, local ? "" : dbname);
  text(4, local ? TableOwner(db, base.name) : OwnerOf(c, base));
  text(5, base.name);
  if (local) row.Bind(6, btabid);
  else sqlite3_bind_null(row.stmt, 6);
  row.Step();
  if (local) Exec(db.db, "CREATE VIEW " + QuoteIdent(q.name) + " AS SELECT * FROM " + QuoteIdent(base.name));
}

void DropSynonym(Connection& c, Parser& p) {
  Database& db = *c.database;
  QualifiedName q = p.Name();
  Query type(db.db, "SELECT tabid, tabtype FROM systables WHERE tabname = ?");
  type.Bind(1, q.name);
  if (!type.Step() || (Parser::Trim(type.Text(1)) != "S" && Parser::Trim(type.Text(1)) != "P"))
    throw SqlError{-206, q.name, 0};
  int64_t tabid = type.Int(0);
  for (const char* table : {"syssyntable", "systables"}) {
    Query d(db.db, std::string("DELETE FROM ") + table + " WHERE tabid = ?");
    d.Bind(1, tabid).Step();
  }
  Exec(db.db, "DROP VIEW IF EXISTS " + QuoteIdent(q.name));
}

// ---- procedures -------------------------------------------------------------------------------
namespace {

struct Procedure {
  std::vector<std::string> params;
  std::vector<ColumnType> paramTypes;
  std::vector<ColumnType> returns;
  std::vector<Token> tokens;  // the whole CREATE text
  size_t body = 0;            // first token of the body
  std::string text;
};

bool LoadProcedure(Database& db, const std::string& name, Procedure* out) {
  Query id(db.db, "SELECT procid FROM sysprocedures WHERE procname = ?");
  id.Bind(1, name);
  if (!id.Step()) return false;
  Query body(db.db, "SELECT data FROM sysprocbody WHERE procid = ? AND datakey = 'T' ORDER BY seqno");
  body.Bind(1, id.Int(0));
  while (body.Step()) out->text += body.Text(0);
  out->tokens = Tokenize(out->text, false);
  Parser p(out->tokens);
  p.Expect("create");
  if (!p.Accept("procedure")) p.Expect("function");
  p.Name();
  p.ExpectSymbol("(");
  if (!p.IsSymbol(")")) {
    do {
      p.Accept("out");
      p.Accept("inout");
      out->params.push_back(p.Identifier());
      out->paramTypes.push_back(ParseColumnType(p));
      if (p.Accept("default")) p.Next();
    } while (p.AcceptSymbol(","));
  }
  p.ExpectSymbol(")");
  if (p.Accept("returning") || p.Accept("returns")) {
    do out->returns.push_back(ParseColumnType(p));
    while (p.AcceptSymbol(","));
    p.AcceptSymbol(";");
  }
  out->body = p.Position();
  return true;
}

// One body statement as SQL text with "?" for each use of a parameter, and the values in order.
std::string BodyStatement(const Procedure& proc, size_t from, size_t to, const std::map<std::string, Cell>& values,
                          std::vector<Cell>* bound) {
  std::string text;
  size_t last = proc.tokens[from].offset;
  for (size_t i = from; i < to; ++i) {
    const Token& t = proc.tokens[i];
    if (t.kind == Tok::Word && values.count(t.lower) && (i == 0 || proc.tokens[i - 1].text != ".")) {
      text += proc.text.substr(last, t.offset - last) + "?";
      bound->push_back(values.at(t.lower));
      last = t.offset + t.text.size();
    }
  }
  return text + proc.text.substr(last, proc.tokens[to].offset - last);
}

}  // namespace

void CreateProcedure(Connection& c, Parser& p, const std::vector<Token>& tokens) {
  Database& db = *c.database;
  bool function = tokens[1].lower == "function";
  QualifiedName q = p.Name();
  Query exists(db.db, "SELECT 1 FROM sysprocedures WHERE procname = ?");
  exists.Bind(1, q.name);
  if (exists.Step()) throw SqlError{-673, q.name, 0};
  const char* end = function ? "function" : "procedure";
  size_t close = 0;
  for (size_t i = p.Position(); i + 1 < tokens.size(); ++i)
    if (tokens[i].lower == "end" && tokens[i + 1].lower == end) close = i;
  if (!close) throw SqlError{-201, "", 0};
  int numargs = 0;
  if (p.AcceptSymbol("(") && !p.IsSymbol(")")) {
    do {
      p.Accept("out");
      p.Accept("inout");
      p.Identifier();
      ParseColumnType(p);
      ++numargs;
    } while (p.AcceptSymbol(","));
  }
  Query next(db.db, "SELECT coalesce(max(procid), 0) + 1 FROM sysprocedures");
  next.Step();
  int64_t procid = std::max<int64_t>(next.Int(0), 1);
  Query row(db.db, "INSERT INTO sysprocedures VALUES (?, ?, ?, 'O', 0, 0, 0, 0, ?, ?)");
  row.Bind(1, q.name).Bind(2, OwnerOf(c, q)).Bind(3, procid).Bind(4, numargs).Bind(5, function ? "f" : "t").Step();
  StorePieces(db, "INSERT INTO sysprocbody VALUES (?, 'T', ?, ?)", procid, p.Source(), 256);
  p.Seek(close + 2);
  while (!p.AtEnd()) p.Next();  // DOCUMENT, WITH LISTING IN
}

void DropProcedure(Connection& c, Parser& p) {
  Database& db = *c.database;
  QualifiedName q = p.Name();
  Query id(db.db, "SELECT procid FROM sysprocedures WHERE procname = ?");
  id.Bind(1, q.name);
  if (!id.Step()) throw SqlError{-674, q.name, 0};
  int64_t procid = id.Int(0);
  for (const char* table : {"sysprocbody", "sysprocedures"}) {
    Query d(db.db, std::string("DELETE FROM ") + table + " WHERE procid = ?");
    d.Bind(1, procid).Step();
  }
  if (p.AcceptSymbol("(")) {
    while (!p.AtEnd() && !p.AcceptSymbol(")")) p.Next();
  }
}

bool ProcedureReturns(Connection& c, const std::string& name, std::vector<ColumnType>* types) {
  Procedure proc;
  if (!c.database || !LoadProcedure(*c.database, name, &proc)) return false;
  *types = proc.returns;
  return !types->empty();
}

// Runs the body: DEFINE and LET of variables, SQL statements separated by ";" and
// RETURN expr, ...; parameters and variables are bound where the statements use them.
void ExecuteProcedure(Connection& c, Statement& s, const ifx_sqlvar_t* inputs, int count,
                      std::vector<std::vector<Cell>>* rows) {
  if (!c.database) throw SqlError{-349, "", 0};
  Procedure proc;
  if (!LoadProcedure(*c.database, s.procedure, &proc)) throw SqlError{-674, s.procedure, 0};
  // Arguments: the text between the parentheses, evaluated as a select list.
  std::vector<Cell> args;
  size_t open = s.procedureArguments;
  if (s.tokens.size() > open + 2 && s.tokens[open].text == "(" && s.tokens[open + 1].text != ")") {
    size_t close = s.tokens.size() - 1;
    while (close > open && s.tokens[close].text != ")") --close;
    std::string list = s.text.substr(s.tokens[open].offset + 1, s.tokens[close].offset - s.tokens[open].offset - 1);
    Statement eval;
    eval.connection = &c;
    eval.text = "select " + list;
    eval.plainQuery = true;
    Translate(c, eval);
    if (sqlite3_prepare_v2(c.database->db, eval.sql.c_str(), -1, &eval.stmt, nullptr) != SQLITE_OK)
      throw SqlError{-201, "", 0};
    BindInputs(eval, inputs, count);
    if (sqlite3_step(eval.stmt) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(eval.stmt); ++i) args.push_back(ReadCell(eval.stmt, i));
  }
  if (args.size() != proc.params.size()) throw SqlError{-674, s.procedure, 0};
  std::map<std::string, Cell> values;
  // Each argument takes its parameter's type, as a literal DATETIME becomes a DATE parameter.
  for (size_t i = 0; i < args.size(); ++i)
    values[proc.params[i]] = args[i].kind == SQLITE_NULL ? args[i] : StoredForm(args[i], proc.paramTypes[i]);
  size_t end = proc.tokens.size() - 1;
  for (size_t i = proc.body; i + 1 < proc.tokens.size(); ++i)
    if (proc.tokens[i].lower == "end" && (proc.tokens[i + 1].lower == "procedure" || proc.tokens[i + 1].lower == "function"))
      end = i;
  size_t at = proc.body;
  while (at < end) {
    size_t stop = at;
    while (stop < end && proc.tokens[stop].text != ";") ++stop;
    if (stop > at) {
      std::vector<Cell> bound;
      const std::string& word = proc.tokens[at].lower;
      if (word == "define") {
        // DEFINE name[, name] type: variables start as NULL.
        for (size_t i = at + 1; i < stop && proc.tokens[i].kind == Tok::Word; i += 2) {
          values[proc.tokens[i].lower] = Cell{};
          if (proc.tokens[i + 1].text != ",") break;
        }
        at = stop + 1;
        continue;
      }
      if (word == "let" && stop > at + 3 && proc.tokens[at + 2].text == "=") {
        std::string name = proc.tokens[at + 1].lower;
        if (!values.count(name)) throw SqlError{-217, name, 0};
        std::vector<Cell> row;
        RunWithValues(c, "select " + BodyStatement(proc, at + 3, stop, values, &bound), bound, &row);
        values[name] = row.empty() ? Cell{} : row[0];
        at = stop + 1;
        continue;
      }
      if (word == "return") {
        std::vector<Cell> row;
        if (stop > at + 1) {
          std::string text = "select " + BodyStatement(proc, at + 1, stop, values, &bound);
          RunWithValues(c, text, bound, &row);
        }
        rows->push_back(row);
        return;
      }
      RunWithValues(c, BodyStatement(proc, at, stop, values, &bound), bound, nullptr);
    }
    at = stop + 1;
  }
}

// ---- referential constraints ------------------------------------------------------------------
namespace {

struct Reference {
  int64_t constrid;
  std::string name;
  std::string child, parent;
  std::vector<std::string> childColumns, parentColumns;
  bool cascade;
};

std::vector<std::string> PartNames(Database& db, int64_t tabid, const std::string& idxname) {
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  Query q(db.db, "SELECT part1, part2, part3, part4, part5, part6, part7, part8, part9, part10, part11, part12, "
                 "part13, part14, part15, part16 FROM sysindexes WHERE idxname = ?");
  q.Bind(1, idxname);
  std::vector<std::string> names;
  if (!q.Step()) return names;
  for (int i = 0; i < 16 && q.Int(i); ++i) {
    int64_t colno = q.Int(i) < 0 ? -q.Int(i) : q.Int(i);
    for (const CatalogColumn& c : columns)
      if (c.colno == colno) names.push_back(c.name);
  }
  return names;
}

std::vector<Reference> ReferencesOf(Database& db, int64_t tabid) {
  Query q(db.db,
          "SELECT r.constrid, s.constrname, s.tabid, s.idxname, r.ptabid, p.idxname, r.delrule "
          "FROM sysreferences r, sysconstraints s, sysconstraints p "
          "WHERE s.constrid = r.constrid AND p.constrid = r.\"primary\" AND (s.tabid = ? OR r.ptabid = ?)");
  q.Bind(1, tabid).Bind(2, tabid);
  std::vector<Reference> out;
  while (q.Step()) {
    Reference r;
    r.constrid = q.Int(0);
    r.name = q.Text(1);
    Query names(db.db, "SELECT tabname FROM systables WHERE tabid = ?");
    names.Bind(1, q.Int(2));
    if (names.Step()) r.child = names.Text(0);
    Query parent(db.db, "SELECT tabname FROM systables WHERE tabid = ?");
    parent.Bind(1, q.Int(4));
    if (parent.Step()) r.parent = parent.Text(0);
    r.childColumns = PartNames(db, q.Int(2), q.Text(3));
    r.parentColumns = PartNames(db, q.Int(4), q.Text(5));
    r.cascade = Parser::Trim(q.Text(6)) == "C";
    out.push_back(r);
  }
  return out;
}

std::string Match(const std::vector<std::string>& left, const std::string& leftRow,
                  const std::vector<std::string>& right, const std::string& rightRow) {
  std::string sql;
  for (size_t i = 0; i < left.size() && i < right.size(); ++i)
    sql += (i ? " AND " : "") + leftRow + QuoteIdent(left[i]) + " = " + rightRow + QuoteIdent(right[i]);
  return sql;
}

}  // namespace

void DropReferenceTriggers(Database& db, int64_t tabid) {
  for (const Reference& r : ReferencesOf(db, tabid))
    for (const char* suffix : {"_ci", "_cu", "_pd", "_pu"})
      Exec(db.db, "DROP TRIGGER IF EXISTS " + QuoteIdent("ifx_fk_" + std::to_string(r.constrid) + suffix));
}

// Triggers that keep each reference to and from the table: a child row needs its parent key;
// a parent key in use cannot go (or takes its children with it, ON DELETE CASCADE).
void CreateReferenceTriggers(Database& db, int64_t tabid) {
  DropReferenceTriggers(db, tabid);
  for (const Reference& r : ReferencesOf(db, tabid)) {
    if (r.child.empty() || r.parent.empty() || r.childColumns.empty()) continue;
    std::string id = "ifx_fk_" + std::to_string(r.constrid);
    std::string notNull;
    for (const std::string& col : r.childColumns) notNull += (notNull.empty() ? "" : " AND ") + ("NEW." + QuoteIdent(col)) + " IS NOT NULL";
    std::string missing = "NOT EXISTS (SELECT 1 FROM " + QuoteIdent(r.parent) + " p WHERE " +
                          Match(r.parentColumns, "p.", r.childColumns, "NEW.") + ")";
    std::string raise691 = "SELECT RAISE(ABORT, " + QuoteString("ifx:-691:" + r.name) + ")";
    for (const char* event : {"INSERT", "UPDATE"})
      Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + (event[0] == 'I' ? "_ci" : "_cu")) + " BEFORE " + event +
                      " ON " + QuoteIdent(r.child) + " WHEN " + notNull + " AND " + missing + " BEGIN " + raise691 + "; END");
    std::string used = "EXISTS (SELECT 1 FROM " + QuoteIdent(r.child) + " c WHERE " +
                       Match(r.childColumns, "c.", r.parentColumns, "OLD.") + ")";
    std::string raise692 = "SELECT RAISE(ABORT, " + QuoteString("ifx:-692:" + r.name) + ")";
    if (r.cascade) {
      Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + "_pd") + " AFTER DELETE ON " + QuoteIdent(r.parent) +
                      " BEGIN DELETE FROM " + QuoteIdent(r.child) + " WHERE " +
                      Match(r.childColumns, "", r.parentColumns, "OLD.") + "; END");
    } else {
      Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + "_pd") + " BEFORE DELETE ON " + QuoteIdent(r.parent) + " WHEN " +
                      used + " BEGIN " + raise692 + "; END");
    }
    std::string changed;
    for (const std::string& col : r.parentColumns)
      changed += (changed.empty() ? "" : " OR ") + ("OLD." + QuoteIdent(col)) + " IS NOT NEW." + QuoteIdent(col);
    Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + "_pu") + " BEFORE UPDATE ON " + QuoteIdent(r.parent) + " WHEN (" +
                    changed + ") AND " + used + " BEGIN " + raise692 + "; END");
  }
}

// ---- ALTER TABLE ------------------------------------------------------------------------------
namespace {

void WriteColumns(Database& db, int64_t tabid, const std::vector<CatalogColumn>& columns) {
  for (const char* table : {"syscolumns", "sysdefaults"}) {
    Query d(db.db, std::string("DELETE FROM ") + table + " WHERE tabid = ?");
    d.Bind(1, tabid).Step();
  }
  InsertColumnRows(db, tabid, columns);
}

// Index parts and constraints follow renumbered columns; those on dropped columns go.
void Renumber(Database& db, int64_t tabid, const std::map<int, int>& colnoMap) {
  Query q(db.db, "SELECT idxname, part1, part2, part3, part4, part5, part6, part7, part8, part9, part10, part11, "
                 "part12, part13, part14, part15, part16 FROM sysindexes WHERE tabid = ?");
  q.Bind(1, tabid);
  std::vector<std::pair<std::string, std::vector<int64_t>>> indexes;
  while (q.Step()) {
    std::vector<int64_t> parts;
    for (int i = 0; i < 16; ++i) parts.push_back(q.Int(1 + i));
    indexes.emplace_back(q.Text(0), parts);
  }
  for (auto& [name, parts] : indexes) {
    bool dropped = false;
    for (int64_t& part : parts) {
      if (!part) continue;
      auto it = colnoMap.find(int(part < 0 ? -part : part));
      if (it == colnoMap.end()) dropped = true;
      else part = part < 0 ? -it->second : it->second;
    }
    if (dropped) {
      Query d(db.db, "DELETE FROM sysindexes WHERE idxname = ?");
      d.Bind(1, name).Step();
      Query r(db.db, "DELETE FROM sysreferences WHERE constrid IN (SELECT constrid FROM sysconstraints WHERE idxname = ?)");
      r.Bind(1, name).Step();
      Query cons(db.db, "DELETE FROM sysconstraints WHERE idxname = ?");
      cons.Bind(1, name).Step();
      continue;
    }
    std::string sql = "UPDATE sysindexes SET ";
    for (int i = 0; i < 16; ++i) sql += (i ? ", part" : "part") + std::to_string(i + 1) + " = ?";
    Query u(db.db, sql + " WHERE idxname = ?");
    for (int i = 0; i < 16; ++i) u.Bind(i + 1, parts[size_t(i)]);
    u.Bind(17, name).Step();
  }
  Query n(db.db, "DELETE FROM sysconstraints WHERE tabid = ? AND constrtype = 'N'");
  n.Bind(1, tabid).Step();
}

// One item, or a parenthesised list of items.
void ColumnGroup(Parser& p, const std::function<void()>& each) {
  bool grouped = p.AcceptSymbol("(");
  do each();
  while (grouped && p.AcceptSymbol(","));
  if (grouped) p.ExpectSymbol(")");
}

// NOT NULL columns carry an 'N' constraint, except the primary key's (NOT NULL by the key).
void NotNullConstraints(Connection& c, int64_t tabid, const std::string& owner, const std::vector<CatalogColumn>& columns) {
  std::vector<int64_t> keyParts;
  {
    Query pk(c.database->db,
             "SELECT i.part1, i.part2, i.part3, i.part4, i.part5, i.part6, i.part7, i.part8, i.part9, i.part10, "
             "i.part11, i.part12, i.part13, i.part14, i.part15, i.part16 FROM sysconstraints s, sysindexes i "
             "WHERE s.tabid = ? AND s.constrtype = 'P' AND i.idxname = s.idxname");
    pk.Bind(1, tabid);
    if (pk.Step())
      for (int i = 0; i < 16; ++i) keyParts.push_back(pk.Int(i));
  }
  for (const CatalogColumn& col : columns) {
    if (!col.notNull || std::count(keyParts.begin(), keyParts.end(), col.colno)) continue;
    ConstraintDef n;
    n.type = 'N';
    n.columns = {col.name};
    AddTableConstraint(c, tabid, owner, columns, n);
  }
}

}  // namespace

void AlterTable(Connection& c, Parser& p) {
  Database& db = *c.database;
  QualifiedName q = p.Name();
  int64_t tabid = RequireTable(db, q.name);
  std::string owner = TableOwner(db, q.name);
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  std::vector<ConstraintDef> added;
  std::vector<std::string> droppedConstraints;
  bool columnsChanged = false;
  std::map<std::string, std::string> keepFrom;  // new column name -> stored column it comes from
  for (const CatalogColumn& col : columns) keepFrom[col.name] = col.name;
  do {
    if (p.Accept("add")) {
      if (p.Accept("constraint")) {
        bool grouped = p.AcceptSymbol("(");
        do added.push_back(ParseTableConstraintDef(p));
        while (grouped && p.AcceptSymbol(","));
        if (grouped) p.ExpectSymbol(")");
        continue;
      }
      ColumnGroup(p, [&] {
        CatalogColumn col = ParseColumnDefinition(p, &added);
        for (const CatalogColumn& other : columns)
          if (other.name == col.name) throw SqlError{-328, col.name, 0};
        size_t at = columns.size();
        if (p.Accept("before")) {
          std::string before = p.Identifier();
          at = columns.size() + 1;
          for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == before) at = i;
          if (at > columns.size()) throw SqlError{-217, before, 0};
        }
        columns.insert(columns.begin() + long(at), col);
      });
      columnsChanged = true;
    } else if (p.Accept("modify")) {
      if (p.Accept("next") || p.Accept("lock") || p.Accept("extent")) {
        while (!p.AtEnd() && !p.IsSymbol(",")) p.Next();
        continue;
      }
      ColumnGroup(p, [&] {
        CatalogColumn col = ParseColumnDefinition(p, &added);
        auto it = std::find_if(columns.begin(), columns.end(), [&](const CatalogColumn& x) { return x.name == col.name; });
        if (it == columns.end()) throw SqlError{-217, col.name, 0};
        col.colno = it->colno;
        *it = col;
      });
      columnsChanged = true;
    } else if (p.Accept("drop")) {
      if (p.Accept("constraint")) {
        bool grouped = p.AcceptSymbol("(");
        do droppedConstraints.push_back(p.Identifier());
        while (grouped && p.AcceptSymbol(","));
        if (grouped) p.ExpectSymbol(")");
        continue;
      }
      ColumnGroup(p, [&] {
        std::string name = p.Identifier();
        auto it = std::find_if(columns.begin(), columns.end(), [&](const CatalogColumn& x) { return x.name == name; });
        if (it == columns.end()) throw SqlError{-217, name, 0};
        keepFrom.erase(name);
        columns.erase(it);
      });
      columnsChanged = true;
    } else {
      Parser::Syntax();
    }
  } while (p.AcceptSymbol(","));
  bool checksChanged = false;
  for (const std::string& name : droppedConstraints) checksChanged |= DropTableConstraint(db, tabid, name) == 'C';
  if (columnsChanged) {
    if (columns.empty()) throw SqlError{-201, "", 0};
    std::map<int, int> colnoMap;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].colno) colnoMap[columns[i].colno] = int(i) + 1;
      columns[i].colno = int(i) + 1;
    }
    Renumber(db, tabid, colnoMap);
    WriteColumns(db, tabid, columns);
    NotNullConstraints(c, tabid, owner, columns);
    AddSerialCounters(db, tabid, columns);
  }
  for (const ConstraintDef& def : added) {
    if (def.type != 'N') AddTableConstraint(c, tabid, owner, columns, def);
    checksChanged |= def.type == 'C';
  }
  std::vector<std::string> keep;
  for (const CatalogColumn& col : columns)
    if (keepFrom.count(col.name)) keep.push_back(col.name);
  if (columnsChanged || checksChanged) {
    if (!columnsChanged) {
      keep.clear();
      for (const CatalogColumn& col : columns) keep.push_back(col.name);
    }
    RebuildStorage(c, q.name, tabid, keep);
  } else {
    RebuildIndexes(db, q.name, tabid);
    CreateReferenceTriggers(db, tabid);
  }
  RefreshTableCounts(db, tabid);
}

char DropTableConstraint(Database& db, int64_t tabid, const std::string& name) {
  Query q(db.db, "SELECT constrid, idxname, constrtype FROM sysconstraints WHERE constrname = ? AND tabid = ?");
  q.Bind(1, name).Bind(2, tabid);
  if (!q.Step()) throw SqlError{-623, name, 0};
  int64_t constrid = q.Int(0);
  std::string idxname = sqlite3_column_type(q.stmt, 1) == SQLITE_NULL ? "" : q.Text(1);
  char type = q.Text(2).empty() ? ' ' : q.Text(2)[0];
  DropReferenceTriggers(db, tabid);
  for (const char* table : {"sysreferences", "syschecks"}) {
    Query r(db.db, std::string("DELETE FROM ") + table + " WHERE constrid = ?");
    r.Bind(1, constrid).Step();
  }
  Query d(db.db, "DELETE FROM sysconstraints WHERE constrid = ?");
  d.Bind(1, constrid).Step();
  // A system-named index made for the constraint goes with it, unless another constraint uses it.
  if (!idxname.empty() && idxname[0] == ' ') {
    Query used(db.db, "SELECT 1 FROM sysconstraints WHERE idxname = ?");
    used.Bind(1, idxname);
    if (!used.Step()) {
      Query di(db.db, "DELETE FROM sysindexes WHERE idxname = ?");
      di.Bind(1, idxname).Step();
    }
  }
  return type;
}

// The CHECK texts of a table name a renamed column by its new name.
void RenameInChecks(Database& db, int64_t tabid, const std::string& from, const std::string& to) {
  std::vector<std::pair<int64_t, std::string>> checks;
  {
    Query q(db.db, "SELECT constrid FROM sysconstraints WHERE tabid = ? AND constrtype = 'C'");
    q.Bind(1, tabid);
    while (q.Step()) checks.emplace_back(q.Int(0), "");
  }
  for (auto& [constrid, text] : checks) {
    text = CheckText(db, constrid);
    std::vector<Token> tokens = Tokenize(text, false);
    std::string renamed;
    size_t last = 0;
    for (const Token& t : tokens) {
      if (t.kind != Tok::Word || t.lower != from) continue;
      renamed += text.substr(last, t.offset - last) + to;
      last = t.offset + t.text.size();
    }
    renamed += text.substr(last);
    Query d(db.db, "DELETE FROM syschecks WHERE constrid = ?");
    d.Bind(1, constrid).Step();
    StorePieces(db, kCheckPieces, constrid, renamed, 32);
  }
}

// ---- RENAME -----------------------------------------------------------------------------------
void Rename(Connection& c, Parser& p) {
  Database& db = *c.database;
  if (p.Accept("table")) {
    QualifiedName old = p.Name();
    p.Expect("to");
    std::string name = p.Identifier();
    int64_t tabid = RequireTable(db, old.name);
    if (TableId(db, name)) throw SqlError{-310, name, -100};
    Query u(db.db, "UPDATE systables SET tabname = ? WHERE tabid = ?");
    u.Bind(1, name).Bind(2, tabid).Step();
    Exec(db.db, "ALTER TABLE " + QuoteIdent(old.name) + " RENAME TO " + QuoteIdent(name));
    RebuildIndexes(db, name, tabid);
    CreateReferenceTriggers(db, tabid);
  } else if (p.Accept("column")) {
    QualifiedName table = p.Name();
    p.ExpectSymbol(".");
    std::string old = p.Identifier();
    p.Expect("to");
    std::string name = p.Identifier();
    int64_t tabid = RequireTable(db, table.name);
    Query exists(db.db, "SELECT 1 FROM syscolumns WHERE tabid = ? AND colname = ?");
    exists.Bind(1, tabid).Bind(2, name);
    if (exists.Step()) throw SqlError{-328, name, 0};
    Query u(db.db, "UPDATE syscolumns SET colname = ? WHERE tabid = ? AND colname = ?");
    u.Bind(1, name).Bind(2, tabid).Bind(3, old).Step();
    if (sqlite3_changes(db.db) == 0) throw SqlError{-217, old, 0};
    Exec(db.db, "ALTER TABLE " + QuoteIdent(table.name) + " RENAME COLUMN " + QuoteIdent(old) + " TO " + QuoteIdent(name));
    RenameInChecks(db, tabid, old, name);
    CreateReferenceTriggers(db, tabid);
  } else if (p.Accept("index")) {
    QualifiedName old = p.Name();
    p.Expect("to");
    std::string name = p.Identifier();
    int64_t tabid = IndexTable(db, old.name);
    {
      Query exists(db.db, "SELECT 1 FROM sysindexes WHERE idxname = ?");
      exists.Bind(1, name);
      if (exists.Step()) throw SqlError{-316, name, 0};
    }
    for (const char* sql : {"UPDATE sysindexes SET idxname = ? WHERE idxname = ?",
                            "UPDATE sysconstraints SET idxname = ? WHERE idxname = ?"}) {
      Query u(db.db, sql);
      u.Bind(1, name).Bind(2, old.name).Step();
    }
    std::string table;
    {
      Query t(db.db, "SELECT tabname FROM systables WHERE tabid = ?");
      t.Bind(1, tabid).Step();
      table = t.Text(0);
    }
    RebuildIndexes(db, table, tabid);
  } else {
    Parser::Syntax();
  }
}

// ---- GRANT and REVOKE -------------------------------------------------------------------------
namespace {

// tabauth positions: s u * i d x a r n; upper case: with GRANT OPTION.
constexpr const char* kPrivileges[] = {"select", "update", "", "insert", "delete", "index", "alter", "references", "under"};

int PrivilegePosition(const std::string& word) {
  for (int i = 0; i < 9; ++i)
    if (word == kPrivileges[i] && i != 2) return i;
  return -1;
}

std::vector<std::string> Users(Connection& c, Parser& p) {
  std::vector<std::string> users;
  do {
    const Token& t = p.Next();
    if (t.kind == Tok::String) users.push_back(t.text);
    else if (t.kind == Tok::Word) users.push_back(t.lower == "public" ? "public" : (c.database->ansi ? Upper(t.text) : t.lower));
    else if (t.kind == Tok::Ident) users.push_back(t.text);
    else Parser::Syntax();
  } while (p.AcceptSymbol(","));
  return users;
}

std::string UserType(Database& db, const std::string& user) {
  Query q(db.db, "SELECT usertype FROM sysusers WHERE username = ?");
  q.Bind(1, user);
  return q.Step() ? Parser::Trim(q.Text(0)) : "";
}

bool IsDba(Database& db, const std::string& user) { return UserType(db, user) == "D"; }

// The grantor may give a privilege it owns the table for, holds as DBA, or holds with GRANT OPTION.
bool MayGrant(Database& db, const std::string& user, int64_t tabid, int position) {
  if (IsDba(db, user)) return true;
  Query owner(db.db, "SELECT owner FROM systables WHERE tabid = ?");
  owner.Bind(1, tabid);
  if (owner.Step() && Parser::Trim(owner.Text(0)) == user) return true;
  Query q(db.db, "SELECT tabauth FROM systabauth WHERE tabid = ? AND grantee = ?");
  q.Bind(1, tabid).Bind(2, user);
  while (q.Step()) {
    std::string auth = q.Text(0);
    if (position < int(auth.size()) && std::isupper(static_cast<unsigned char>(auth[size_t(position)]))) return true;
  }
  return false;
}

void DatabaseGrant(Connection& c, Parser& p, bool grant, const std::string& level) {
  Database& db = *c.database;
  p.Expect(grant ? "to" : "from");
  std::vector<std::string> users = Users(c, p);
  if (!IsDba(db, c.user)) throw SqlError{-389, "", 0};
  static const std::map<std::string, std::string> kType = {{"connect", "C"}, {"resource", "R"}, {"dba", "D"}};
  for (const std::string& user : users) {
    std::string current = UserType(db, user);
    if (grant) {
      Query d(db.db, "DELETE FROM sysusers WHERE username = ?");
      d.Bind(1, user).Step();
      std::string type = kType.at(level);
      // A grant never lowers a level the user already has.
      if ((current == "D") || (current == "R" && type == "C")) type = current;
      Query i(db.db, "INSERT INTO sysusers VALUES (?, ?, 5, NULL, NULL)");
      i.Bind(1, user).Bind(2, type).Step();
    } else if (level == "connect") {
      Query d(db.db, "DELETE FROM sysusers WHERE username = ?");
      d.Bind(1, user).Step();
    } else if (current == kType.at(level)) {
      Query u(db.db, "UPDATE sysusers SET usertype = 'C' WHERE username = ?");
      u.Bind(1, user).Step();
    }
  }
}

struct TablePrivileges {
  std::string letters = "---------";  // positions as in tabauth
  std::map<int, std::vector<std::string>> columns;  // position -> column names
};

TablePrivileges ParsePrivileges(Parser& p) {
  TablePrivileges out;
  if (p.Accept("all")) {
    p.Accept("privileges");
    out.letters = "su-idxar-";
    return out;
  }
  do {
    std::string word = p.Identifier();
    int position = PrivilegePosition(word);
    if (position < 0) Parser::Syntax();
    out.letters[size_t(position)] = "su-idxarn"[position];
    if ((position == 0 || position == 1 || position == 7) && p.AcceptSymbol("(")) {
      do out.columns[position].push_back(p.Identifier());
      while (p.AcceptSymbol(","));
      p.ExpectSymbol(")");
    }
  } while (p.AcceptSymbol(","));
  return out;
}

std::string ReadAuth(Database& db, const std::string& grantor, const std::string& grantee, int64_t tabid) {
  Query q(db.db, "SELECT tabauth FROM systabauth WHERE grantor = ? AND grantee = ? AND tabid = ?");
  q.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid);
  std::string auth = q.Step() ? q.Text(0) : "";
  auth.resize(9, '-');
  return auth;
}

void WriteAuth(Database& db, const std::string& grantor, const std::string& grantee, int64_t tabid, const std::string& auth) {
  Query d(db.db, "DELETE FROM systabauth WHERE grantor = ? AND grantee = ? AND tabid = ?");
  d.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Step();
  if (auth.find_first_not_of('-') == std::string::npos) return;
  Query i(db.db, "INSERT INTO systabauth VALUES (?, ?, ?, ?)");
  i.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Bind(4, auth).Step();
}

void ColumnGrant(Database& db, const std::string& grantor, const std::string& grantee, int64_t tabid, int position,
                 const std::vector<std::string>& names, bool grant, bool option) {
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  int colauthPosition = position == 0 ? 0 : position == 1 ? 1 : 2;
  for (const std::string& name : names) {
    int colno = 0;
    for (const CatalogColumn& col : columns)
      if (col.name == name) colno = col.colno;
    if (!colno) throw SqlError{-217, name, 0};
    Query q(db.db, "SELECT colauth FROM syscolauth WHERE grantor = ? AND grantee = ? AND tabid = ? AND colno = ?");
    q.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Bind(4, colno);
    std::string auth = q.Step() ? q.Text(0) : "";
    auth.resize(3, '-');
    char letter = "sur"[colauthPosition];
    auth[size_t(colauthPosition)] = grant ? char(option ? std::toupper(letter) : letter) : '-';
    Query d(db.db, "DELETE FROM syscolauth WHERE grantor = ? AND grantee = ? AND tabid = ? AND colno = ?");
    d.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Bind(4, colno).Step();
    if (auth.find_first_not_of('-') == std::string::npos) continue;
    Query i(db.db, "INSERT INTO syscolauth VALUES (?, ?, ?, ?, ?)");
    i.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Bind(4, colno).Bind(5, auth).Step();
  }
}

void TableGrant(Connection& c, Parser& p, bool grant) {
  Database& db = *c.database;
  TablePrivileges privileges = ParsePrivileges(p);
  p.Expect("on");
  QualifiedName table = p.Name();
  int64_t tabid = RequireTable(db, table.name);
  p.Expect(grant ? "to" : "from");
  std::vector<std::string> users = Users(c, p);
  bool option = false;
  std::string grantor = c.user;
  if (grant && p.Accept("with")) {
    p.Expect("grant");
    p.Expect("option");
    option = true;
  }
  if (grant && p.Accept("as")) grantor = Users(c, p).front();
  p.Accept("cascade");
  p.Accept("restrict");
  for (int i = 0; i < 9; ++i)
    if (privileges.letters[size_t(i)] != '-' && !MayGrant(db, c.user, tabid, i))
      throw SqlError{-302, kPrivileges[i], 0};
  for (const std::string& user : users) {
    std::string auth = ReadAuth(db, grantor, user, tabid);
    for (int i = 0; i < 9; ++i) {
      char letter = privileges.letters[size_t(i)];
      if (letter == '-') continue;
      bool columnLevel = privileges.columns.count(i) != 0;
      if (columnLevel) {
        ColumnGrant(db, grantor, user, tabid, i, privileges.columns[i], grant, option);
        continue;
      }
      auth[size_t(i)] = grant ? char(option ? std::toupper(letter) : letter) : '-';
      if (!grant && (i == 0 || i == 1 || i == 7)) {
        Query d(db.db, "DELETE FROM syscolauth WHERE grantor = ? AND grantee = ? AND tabid = ?");
        d.Bind(1, grantor).Bind(2, user).Bind(3, tabid).Step();
      }
    }
    Query any(db.db, "SELECT 1 FROM syscolauth WHERE grantor = ? AND grantee = ? AND tabid = ?");
    any.Bind(1, grantor).Bind(2, user).Bind(3, tabid);
    auth[2] = any.Step() ? '*' : '-';
    WriteAuth(db, grantor, user, tabid, auth);
  }
}

}  // namespace

void Grant(Connection& c, Parser& p, bool grant) {
  for (const char* level : {"connect", "resource", "dba"})
    if (p.Is(level) && (p.Is(grant ? "to" : "from", 1))) {
      p.Next();
      DatabaseGrant(c, p, grant, level);
      return;
    }
  TableGrant(c, p, grant);
}

}  // namespace ifx
