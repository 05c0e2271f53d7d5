// CREATE VIEW and CREATE or DROP SYNONYM: the SQLite view and the catalog rows of each.
#include <algorithm>

#include "catalog.h"

namespace ifx {
namespace {

// Carries out the three statements, keeping each SQLite view in step with its catalog rows.
// CreateView and CreateSynonym check that the name is free, take a new tabid and write rows under
// it. Both lean on a real SQLite view for reading: a view's own query, or a plain select over a
// local synonym's base table. A synonym for a table in another database gets catalog rows alone,
// and DropSynonym copes with both kinds.
void OwnerPrivileges(Database& db, int64_t tabid, const std::string& owner) {
  Query q(db.db, "INSERT INTO systabauth VALUES (?, ?, ?, 'SU-IDXAR-')");
  q.Bind(1, owner).Bind(2, owner).Bind(3, tabid).Step();
}

}  // namespace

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
  // The query is taken as text and translated as a statement of its own, so the parser stays at
  // its first token.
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
  // Describing selects from the view itself, so the SQLite view must exist before its column rows
  // can be built.
  DescribeQuery(c, "select * from " + QuoteIdent(q.name), &described, &types);
  std::vector<CatalogColumn> columns;
  for (size_t i = 0; i < types.size(); ++i) {
    CatalogColumn col;
    col.name = i < names.size() ? names[i] : Lower(described[i]);
    col.type = types[i];
    if (!col.type.known) col.type = ColumnType{SQLVCHAR, 255, 0, true};
    // A view column generates no numbers: a serial base column is recorded as a plain integer,
    // type 6 becoming 2.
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
  // One token of lookahead tells a database from an owner: remote@elsewhere:owner9.things enters
  // here, while owner9.things has a full stop next and goes straight to Name.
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
  // Empty text is stored as NULL, which is how a local synonym shows that it has no server or
  // database.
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
  // Tables and views share systables, so the type must be checked or their rows would be deleted
  // below.
  if (!type.Step() || (Parser::Trim(type.Text(1)) != "S" && Parser::Trim(type.Text(1)) != "P"))
    throw SqlError{-206, q.name, 0};
  int64_t tabid = type.Int(0);
  DeleteRows(db, {"syssyntable", "systables"}, "tabid", tabid);
  // IF EXISTS is needed because a synonym for another database never got a view.
  Exec(db.db, "DROP VIEW IF EXISTS " + QuoteIdent(q.name));
}

}  // namespace ifx
