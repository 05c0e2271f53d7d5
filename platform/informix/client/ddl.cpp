// Data-definition and privilege statements: each changes the SQLite storage and the catalog rows
// in one transaction step, so the catalog stays what Informix would hold.
#include <algorithm>

#include "catalog.h"
#include "values.h"

namespace ifx {
namespace {}  // namespace

// Owners are kept lower-case in a database that is not ANSI; an ANSI database up-shifts
// owners that were not quoted.
std::string OwnerOf(Connection& c, const QualifiedName& q) {
  // An empty owner is answered with the connection's user as it stands, with no change of case.
  // Otherwise Smith written without quotes becomes SMITH in an ANSI database and smith in any
  // other.
  if (q.owner.empty()) return c.user;
  if (c.database->ansi) return q.ownerQuoted ? q.owner : Upper(q.owner);
  return Lower(q.owner);
}

// TableId answers 0 for a name it does not find, so 0 is no valid tabid here. The callers rely on
// the throw and use the returned number without testing it.
int64_t RequireTable(Database& db, const std::string& name) {
  int64_t tabid = TableId(db, name);
  if (!tabid) throw SqlError{-206, name, -111};
  return tabid;
}

namespace {

// A parenthesised CHECK condition, as written.
std::string CheckCondition(Parser& p) {
  // The opening parenthesis is tested first because the loop below consumes a token before it
  // looks at the depth; without the test a bare word would be taken as a whole condition.
  if (!p.IsSymbol("(")) Parser::Syntax();
  size_t from = p.Position();
  int depth = 0;
  // For (a > (b)) the depth runs 1, 2, 1, 0 and the loop stops just past the last parenthesis, so
  // the text returned includes the outer pair.
  do {
    if (p.IsSymbol("(")) ++depth;
    if (p.IsSymbol(")")) --depth;
    p.Next();
  } while (depth > 0 && !p.AtEnd());
  // A depth above 0 here means the tokens ran out before the condition was closed.
  if (depth) Parser::Syntax();
  return p.TextSince(from);
}

// REFERENCES table [(columns)] [ON DELETE CASCADE], after the REFERENCES keyword.
void ParseReferences(Parser& p, ConstraintDef* c);

// The number is one above the highest in use, or 1 when there are no constraints. Nothing reserves
// it, so the caller has to insert its row before asking for another, as AddTableConstraint does.
int64_t NextConstraintId(Database& db) {
  Query q(db.db, "SELECT coalesce(max(constrid), 0) + 1 FROM sysconstraints");
  q.Step();
  return q.Int(0);
}

// At least one name is required, since the loop reads one before it looks for a comma. ASC and
// DESC are accepted but not recorded, so the key of a constraint holds ascending columns.
std::vector<std::string> NameList(Parser& p) {
  std::vector<std::string> names;
  p.ExpectSymbol("(");
  do {
    names.push_back(p.Identifier());
    p.Accept("asc");
    p.Accept("desc");
  } while (p.AcceptSymbol(","));
  p.ExpectSymbol(")");
  return names;
}

// A list left out leaves referencedColumns empty, which AddTableConstraint takes as the parent's
// primary key. Once ON is read, DELETE CASCADE has to follow.
void ParseReferences(Parser& p, ConstraintDef* c) {
  c->referenced = p.Name();
  if (p.IsSymbol("(")) c->referencedColumns = NameList(p);
  if (p.Accept("on")) {
    p.Expect("delete");
    p.Expect("cascade");
    c->cascade = true;
  }
}

// A constraint name given after the constraint (Informix) or before it (ANSI form).
void TrailingConstraintName(Parser& p, ConstraintDef* c) {
  // Without the keyword the name already in `c` is left alone, so a name set earlier survives this
  // call.
  if (p.Accept("constraint")) c->name = p.Identifier();
}

}  // namespace

// Columns are kept by name here and turned into numbers by AddTableConstraint, which lets a
// constraint be written before the columns it uses.
ConstraintDef ParseTableConstraintDef(Parser& p) {
  ConstraintDef c;
  std::string leading;
  if (p.Accept("constraint")) leading = p.Identifier();
  if (p.Accept("primary")) {
    p.Expect("key");
    c.type = 'P';
    c.columns = NameList(p);
  } else if (p.Accept("unique") || p.Accept("distinct")) {
    c.type = 'U';
    c.columns = NameList(p);
  } else if (p.Accept("foreign")) {
    p.Expect("key");
    c.type = 'R';
    c.columns = NameList(p);
    p.Expect("references");
    ParseReferences(p, &c);
  } else if (p.Accept("check")) {
    c.type = 'C';
    c.check = CheckCondition(p);
  } else {
    Parser::Syntax();
  }
  // The leading name goes in first so that a trailing one replaces it when both are given. With
  // neither, the name stays empty and AddTableConstraint makes one up.
  c.name = leading;
  TrailingConstraintName(p, &c);
  return c;
}

namespace {

// A table constraint, told apart from columns named like its keywords ("primary integer").
bool StartsConstraint(Parser& p) {
  // The second argument of Is and IsSymbol looks one token ahead and nothing is consumed, so the
  // caller can still parse the same tokens as a column.
  return (p.Is("primary") && p.Is("key", 1)) ||
         ((p.Is("unique") || p.Is("distinct") || p.Is("check")) && p.IsSymbol("(", 1)) ||
         (p.Is("foreign") && p.Is("key", 1)) || (p.Is("constraint") && p.Peek(1).kind == Tok::Word);
}

// The column's type must already be parsed, because a literal is checked and written out according
// to it. The keyword defaults store a one-letter code and no text.
void ParseDefault(Parser& p, CatalogColumn* c) {
  if (p.Accept("null")) {
    c->defaultType = "N";
  } else if (p.Accept("user")) {
    c->defaultType = "U";
  } else if (p.Accept("today")) {
    c->defaultType = "T";
  } else if (p.Accept("dbservername") || p.Accept("sitename")) {
    c->defaultType = "S";
  } else if (p.Accept("current")) {
    c->defaultType = "C";
    // Passes over a qualifier without recording it. In CURRENT YEAR TO FRACTION(3) NOT NULL it
    // takes YEAR, TO, FRACTION and (3), then stops at NOT; a comma or closing parenthesis is no
    // word and ends it too.
    while (p.Peek().kind == Tok::Word && !p.Is("not") && !p.Is("default") && !StartsConstraint(p) &&
           !p.Is("references")) {
      p.Next();
      if (p.IsSymbol("(")) {
        p.Next();
        p.Integer();
        p.ExpectSymbol(")");
      }
    }
  } else {
    std::string sign;
    // A plus sign is dropped and a minus sign kept, so +5 becomes 5 and -5 stays -5.
    if (p.IsSymbol("-") || p.IsSymbol("+")) sign = p.Next().text == "-" ? "-" : "";
    const Token& t = p.Next();
    if (t.kind != Tok::Number && t.kind != Tok::String) Parser::Syntax();
    std::string text = sign + t.text;
    // The literal is handed over as text whatever its token was, so StoredForm parses it by the
    // same rules as a text bound to such a column.
    Cell value;
    value.kind = SQLITE_TEXT;
    value.s = text;
    StoredForm(value, c->type);  // a default the column cannot hold fails here, as on the server
    c->defaultType = "L";
    // With the text abc a CHAR column gets "3 abc", while -5 in an INTEGER column gets "-5 -5".
    bool character = c->type.coltype == SQLCHAR || c->type.coltype == SQLNCHAR || c->type.coltype == SQLVCHAR ||
                     c->type.coltype == SQLNVCHAR || c->type.coltype == SQLLVARCHAR;
    // Literals are kept as a first word, a blank and the text as written: the stored value of a
    // non-character literal, the length of a character one; readers take what follows the blank.
    c->defaultText =
        (character ? std::to_string(text.size()) : CellText(StoredForm(value, c->type), c->type)) + " " + text;
  }
}

}  // namespace

// Clauses may come in any order and the loop ends at the first token that starts none. With a null
// `constraints` they are still parsed, and notNull is still set, but the constraints themselves
// are dropped.
CatalogColumn ParseColumnDefinition(Parser& p, std::vector<ConstraintDef>* constraints) {
  CatalogColumn c;
  c.name = p.Identifier();
  c.type = ParseColumnType(p);
  for (;;) {
    if (p.Accept("default")) {
      ParseDefault(p, &c);
    } else if (p.Accept("not")) {
      p.Expect("null");
      // NOT NULL is recorded twice: as a flag on the column and as an 'N' constraint, which can
      // carry a name of its own.
      c.notNull = true;
      ConstraintDef n;
      n.type = 'N';
      n.columns = {c.name};
      TrailingConstraintName(p, &n);
      if (constraints) constraints->push_back(n);
    } else if (p.Is("primary") || p.Is("unique") || p.Is("distinct")) {
      ConstraintDef k;
      // Accept consumes PRIMARY but only tests for it in the other case, so UNIQUE or DISTINCT is
      // still the current token and is skipped by the Next below.
      k.type = p.Accept("primary") ? 'P' : 'U';
      if (k.type == 'P') p.Expect("key");
      else p.Next();
      k.columns = {c.name};
      TrailingConstraintName(p, &k);
      // A primary key makes its column NOT NULL through the flag alone; no 'N' constraint is added
      // for it.
      if (k.type == 'P') c.notNull = true;
      if (constraints) constraints->push_back(k);
    } else if (p.Accept("references")) {
      ConstraintDef r;
      r.type = 'R';
      r.columns = {c.name};
      ParseReferences(p, &r);
      TrailingConstraintName(p, &r);
      if (constraints) constraints->push_back(r);
    } else if (p.Accept("check")) {
      // A check is left without columns, so AddTableConstraint looks up no numbers and no index
      // for it.
      ConstraintDef k;
      k.type = 'C';
      k.check = CheckCondition(p);
      TrailingConstraintName(p, &k);
      if (constraints) constraints->push_back(k);
    } else {
      break;
    }
  }
  return c;
}

// Constraints of columns and of the table go into one list in the order written, and that is the
// order CreateTable adds them in.
TableDef ParseTableElements(Parser& p, Database&) {
  TableDef def;
  p.ExpectSymbol("(");
  do {
    if (StartsConstraint(p)) {
      def.constraints.push_back(ParseTableConstraintDef(p));
    } else {
      CatalogColumn c = ParseColumnDefinition(p, &def.constraints);
      // Column numbers start at 1 and count columns alone, so a constraint written between two
      // columns leaves no gap.
      c.colno = int(def.columns.size()) + 1;
      // The new column is compared before it is appended; afterwards it would match itself.
      for (const CatalogColumn& other : def.columns)
        if (other.name == c.name) throw SqlError{-328, c.name, 0};
      def.columns.push_back(c);
    }
  } while (p.AcceptSymbol(","));
  p.ExpectSymbol(")");
  return def;
}

// Constraints in the list are parsed and then discarded, so a caller gets the columns with their
// types, defaults and notNull flags.
std::vector<CatalogColumn> ParseColumnList(Parser& p, Database& db) { return ParseTableElements(p, db).columns; }

namespace {

// An unknown name throws -217 instead of answering 0, because 0 marks an unused part in an index
// row.
int ColumnNumber(const std::vector<CatalogColumn>& columns, const std::string& name) {
  for (const CatalogColumn& c : columns)
    if (c.name == name) return c.colno;
  throw SqlError{-217, name, 0};
}

// Names are looked up across the whole database, without regard to table or owner.
bool IndexExists(Database& db, const std::string& name) {
  Query q(db.db, "SELECT 1 FROM sysindexes WHERE idxname = ?");
  q.Bind(1, name);
  return q.Step();
}

// The key's columns bound from parameter `first` on as part1 .. part16, 0 after the last.
void BindIndexParts(Query& q, int first, const std::vector<int>& parts) {
  // With `first` 6 and the parts 2 and -3, parameter 6 gets 2, parameter 7 gets -3 and 8 to 21 get
  // 0. Parts beyond kIndexParts would be left out, so InsertIndexRow checks the count first.
  for (int i = 0; i < kIndexParts; ++i) q.Bind(first + i, int64_t(i < int(parts.size()) ? parts[size_t(i)] : 0));
}

void InsertIndexRow(Database& db, const std::string& name, const std::string& owner, int64_t tabid, const char* idxtype,
                    const char* clustered, const std::vector<int>& parts) {
  if (parts.size() > size_t(kIndexParts)) throw SqlError{-201, "", 0};
  // The statement has five leading parameters, one for each part and four literal zeros, which is
  // why the parts are bound from parameter 6.
  std::string sql = "INSERT INTO sysindexes VALUES (?, ?, ?, ?, ?";
  for (int i = 0; i < kIndexParts; ++i) sql += ", ?";
  sql += ", 0, 0, 0, 0)";
  Query q(db.db, sql);
  q.Bind(1, name).Bind(2, owner).Bind(3, tabid).Bind(4, idxtype).Bind(5, clustered);
  BindIndexParts(q, 6, parts);
  q.Step();
}

// The index that backs a primary-key or unique constraint (or the referenced key of a FOREIGN KEY).
std::string KeyIndexName(Database& db, int64_t tabid, const std::vector<int>& parts, const char* idxtype) {
  // All parts are compared, the zeros included, so an index on columns 1 and 2 answers neither for
  // column 1 alone nor for 2 and 1. A descending part is negative and does not match either. The
  // result is empty when nothing fits.
  Query q(db.db, "SELECT idxname FROM sysindexes WHERE tabid = ? AND idxtype = ? AND " +
                     IndexPartColumns("", " = ?", " AND "));
  q.Bind(1, tabid).Bind(2, idxtype);
  BindIndexParts(q, 3, parts);
  return q.Step() ? q.Text(0) : "";
}

}  // namespace

// The table's syscolumns rows must exist before this call, since a primary key updates them and a
// foreign key may refer to its own table. For the same reason a key has to be added before a
// foreign key that points to it.
void AddTableConstraint(Connection& c, int64_t tabid, const std::string& owner,
                        const std::vector<CatalogColumn>& columns, const ConstraintDef& def) {
  Database& db = *c.database;
  int64_t constrid = NextConstraintId(db);
  // Table 101 and constraint 7 give the id 101_7. An unnamed primary key is then called u101_7,
  // and an index made for it has the same id after a blank.
  std::string id = std::to_string(tabid) + "_" + std::to_string(constrid);
  static constexpr struct {
    char type;
    char prefix;
  } kPrefix[] = {{'P', 'u'}, {'U', 'u'}, {'R', 'r'}, {'C', 'c'}, {'N', 'n'}};
  char prefix = 'u';
  for (auto k : kPrefix)
    if (k.type == def.type) prefix = k.prefix;
  std::string name = def.name.empty() ? std::string(1, prefix) + id : def.name;
  {
    // Generated names are checked as well as given ones, because a user may already have taken
    // one.
    Query exists(db.db, "SELECT 1 FROM sysconstraints WHERE constrname = ?");
    exists.Bind(1, name);
    if (exists.Step()) throw SqlError{-268, name, 0};
  }
  std::vector<int> parts;
  for (const std::string& column : def.columns) parts.push_back(ColumnNumber(columns, column));
  std::string idxname;
  if (def.type == 'P' || def.type == 'U' || def.type == 'R') {
    // The index under a foreign key allows duplicates, as many child rows may hold the same parent
    // key. An index that already has the same parts and type is shared instead of adding a second
    // one.
    const char* idxtype = def.type == 'R' ? "D" : "U";
    idxname = KeyIndexName(db, tabid, parts, idxtype);
    if (idxname.empty()) {
      // The leading blank sets the index apart from names written as plain identifiers in CREATE
      // INDEX.
      idxname = " " + id;
      InsertIndexRow(db, idxname, owner, tabid, idxtype, "-", parts);
    }
  }
  if (def.type == 'C') StorePieces(db, kCheckPieces, constrid, def.check, 32);
  Query q(db.db, "INSERT INTO sysconstraints VALUES (?, ?, ?, ?, ?, ?)");
  q.Bind(1, constrid).Bind(2, name).Bind(3, owner).Bind(4, tabid).Bind(5, std::string(1, def.type));
  // Check and NOT NULL constraints have no index, and their rows hold NULL there, not an empty
  // name.
  if (idxname.empty()) sqlite3_bind_null(q.stmt, 6);
  else q.Bind(6, idxname);
  q.Step();
  if (def.type == 'P') {
    for (int part : parts) {
      // 256 is the NOT NULL bit of coltype: INTEGER, type 2, becomes 258. The OR leaves a column
      // that already has the bit unchanged.
      Query nn(db.db, "UPDATE syscolumns SET coltype = coltype | 256 WHERE tabid = ? AND colno = ?");
      nn.Bind(1, tabid).Bind(2, part).Step();
    }
  }
  // What follows concerns foreign keys. The constraint's row is already written by now, so the
  // throws below count on the savepoint in ExecuteDdl to take it back.
  if (def.type != 'R') return;
  int64_t ptabid = RequireTable(db, def.referenced.name);
  std::vector<CatalogColumn> parentColumns = TableColumns(db, ptabid);
  std::vector<int> parentParts;
  if (def.referencedColumns.empty()) {
    for (int64_t part : PrimaryKeyParts(db, ptabid)) parentParts.push_back(int(part));
    if (parentParts.empty()) throw SqlError{-623, def.referenced.name, 0};
  } else {
    for (const std::string& column : def.referencedColumns) parentParts.push_back(ColumnNumber(parentColumns, column));
  }
  // Child and parent columns are paired by position, so the two lists must be equally long.
  if (parentParts.size() != parts.size()) throw SqlError{-201, "", 0};
  std::string parentIndex = KeyIndexName(db, ptabid, parentParts, "U");
  // A unique index is not enough as a target: it must also back a primary-key or unique
  // constraint, whose id goes into sysreferences. One made by CREATE UNIQUE INDEX alone ends in
  // -623.
  Query key(db.db, "SELECT constrid FROM sysconstraints WHERE tabid = ? AND idxname = ? AND constrtype IN ('P', 'U')");
  key.Bind(1, ptabid).Bind(2, parentIndex);
  if (parentIndex.empty() || !key.Step()) throw SqlError{-623, def.referenced.name, 0};
  Query ref(db.db, "INSERT INTO sysreferences VALUES (?, ?, ?, 'R', ?, 'N', 'N')");
  ref.Bind(1, constrid).Bind(2, key.Int(0)).Bind(3, ptabid).Bind(4, def.cascade ? "C" : "R").Step();
}

namespace {

// Upper-case letters are privileges the holder may pass on, lower-case ones are not. The owner is
// both grantor and grantee of the first row; the row for public is left out in an ANSI database.
void GrantCreatorPrivileges(Connection& c, int64_t tabid, const std::string& owner) {
  Database& db = *c.database;
  Query q(db.db, "INSERT INTO systabauth VALUES (?, ?, ?, 'SU-IDXAR-')");
  q.Bind(1, owner).Bind(2, owner).Bind(3, tabid).Step();
  if (!db.ansi) {
    Query pub(db.db, "INSERT INTO systabauth VALUES (?, 'public', ?, 'su-idx---')");
    pub.Bind(1, owner).Bind(2, tabid).Step();
  }
}

// Storage clauses, which this client accepts and ignores: IN dbspace, EXTENT SIZE n, NEXT SIZE n,
// LOCK MODE {PAGE | ROW | TABLE}, FILLFACTOR n, ONLINE. Anything else is left for the caller.
void SkipStorageClauses(Parser& p) {
  // The clauses may come in any order and may repeat. ONLINE has no body because the failed
  // negation simply goes round again.
  for (;;) {
    if (p.Accept("in")) {
      p.Identifier();
    } else if (p.Accept("extent") || p.Accept("next")) {
      p.Expect("size");
      p.Integer();
    } else if (p.Accept("lock")) {
      p.Expect("mode");
      if (!p.Accept("page") && !p.Accept("row")) p.Expect("table");
    } else if (p.Accept("fillfactor")) {
      p.Integer();
    } else if (!p.Accept("online")) {
      return;
    }
  }
}

void CreateTable(Connection& c, Parser& p) {
  Database& db = *c.database;
  // Temporary tables would need a catalog of the session; this client keeps none.
  if (p.Accept("temp")) throw SqlError{-999, "CREATE TEMP TABLE", 0};
  p.Expect("table");
  QualifiedName q = p.Name();
  if (TableId(db, q.name)) throw SqlError{-310, q.name, -100};
  // The whole definition is parsed before the first catalog row is written, and the tabid is drawn
  // only after that.
  TableDef def = ParseTableElements(p, db);
  SkipStorageClauses(p);
  std::string owner = OwnerOf(c, q);
  int64_t tabid = NextTabid(db);
  InsertTableRow(db, owner, q.name, tabid, def.columns, "T");
  InsertColumnRows(db, tabid, def.columns);
  AddSerialCounters(db, tabid, def.columns);
  // Constraints follow the column rows they update and come before CreateStorage, which receives
  // just the name and tabid, so the catalog has to be complete by then.
  for (const ConstraintDef& constraint : def.constraints) AddTableConstraint(c, tabid, owner, def.columns, constraint);
  GrantCreatorPrivileges(c, tabid, owner);
  CreateStorage(c, q.name, tabid);
  RefreshTableCounts(db, tabid);
}

void CreateIndex(Connection& c, Parser& p) {
  Database& db = *c.database;
  bool unique = p.Accept("unique") || p.Accept("distinct");
  bool cluster = p.Accept("cluster");
  p.Expect("index");
  QualifiedName index = p.Name();
  p.Expect("on");
  QualifiedName table = p.Name();
  int64_t tabid = RequireTable(db, table.name);
  if (IndexExists(db, index.name)) throw SqlError{-316, index.name, 0};
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  std::vector<int> parts;
  p.ExpectSymbol("(");
  do {
    int colno = ColumnNumber(columns, p.Identifier());
    bool descending = false;
    if (p.Accept("desc")) descending = true;
    else p.Accept("asc");
    // A descending column is stored as a negative number: (a DESC, b) on columns 1 and 2 gives -1
    // and 2.
    parts.push_back(descending ? -colno : colno);
  } while (p.AcceptSymbol(","));
  p.ExpectSymbol(")");
  SkipStorageClauses(p);
  // The catalog row comes first because RebuildIndexes works from the catalog. The index gets its
  // own owner, which may differ from the table's.
  InsertIndexRow(db, index.name, OwnerOf(c, index), tabid, unique ? "U" : "D", cluster ? "C" : "-", parts);
  RebuildIndexes(db, table.name, tabid);
  RefreshTableCounts(db, tabid);
}

// References and checks are keyed by constrid, so the ids are collected before the sysconstraints
// rows that link them to the table are deleted. Rows of other tables that refer to this one are
// left to DropTable.
void DropCatalogTable(Database& db, int64_t tabid) {
  Query constraints(db.db, "SELECT constrid FROM sysconstraints WHERE tabid = ?");
  constraints.Bind(1, tabid);
  std::vector<int64_t> ids;
  while (constraints.Step()) ids.push_back(constraints.Int(0));
  for (int64_t id : ids) DeleteRows(db, {"sysreferences", "syschecks"}, "constrid", id);
  DeleteRows(db,
             {"syscolumns", "sysdefaults", "sysindexes", "sysconstraints", "systabauth", "syscolauth", "sysviews",
              "syssyntable", "ifx_serial", "systables"},
             "tabid", tabid);
}

// Serves DROP TABLE and DROP VIEW; `view` says which was written. CASCADE and RESTRICT are
// accepted and make no difference to what is removed.
void DropTable(Connection& c, Parser& p, bool view) {
  Database& db = *c.database;
  QualifiedName q = p.Name();
  p.Accept("cascade");
  p.Accept("restrict");
  int64_t tabid = RequireTable(db, q.name);
  bool isView;
  {
    Query type(db.db, "SELECT tabtype FROM systables WHERE tabid = ?");
    type.Bind(1, tabid).Step();
    isView = Parser::Trim(type.Text(0)) == "V";
  }  // no statement may stay active across DROP
  // Using the wrong statement for the kind of object answers -206, the same code as for a name
  // that does not exist.
  if (isView != view) throw SqlError{-206, q.name, 0};
  // Constraints of other tables that reference this one go with it.
  Query referencing(db.db,
                    "SELECT r.constrid, s.tabid FROM sysreferences r, sysconstraints s "
                    "WHERE r.ptabid = ? AND s.constrid = r.constrid AND s.tabid <> ?");
  referencing.Bind(1, tabid).Bind(2, tabid);
  // The pairs are copied out because the child tabids are needed again after their rows are gone.
  // Reading to the last row also finishes the query, so it does not hold up the DROP.
  std::vector<std::pair<int64_t, int64_t>> children;
  while (referencing.Step()) children.emplace_back(referencing.Int(0), referencing.Int(1));
  DropReferenceTriggers(db, tabid);
  for (auto [constrid, child] : children) DeleteRows(db, {"sysreferences", "sysconstraints"}, "constrid", constrid);
  DropCatalogTable(db, tabid);
  Exec(db.db, std::string(view ? "DROP VIEW " : "DROP TABLE ") + QuoteIdent(q.name));
  for (auto [constrid, child] : children) CreateReferenceTriggers(db, child);
}

void DropIndex(Connection& c, Parser& p) {
  Database& db = *c.database;
  QualifiedName index = p.Name();
  p.Accept("online");
  // The table is looked up before the delete, since the index row is what links the two. An
  // unknown index throws -319 here with nothing changed.
  int64_t tabid = IndexTable(db, index.name);
  Query d(db.db, "DELETE FROM sysindexes WHERE idxname = ?");
  d.Bind(1, index.name).Step();
  // The storage index carries the prefix ifx_idx_, the one RebuildIndexes searches for. IF EXISTS
  // lets a catalog row without such an index be dropped too.
  Exec(db.db, "DROP INDEX IF EXISTS " + QuoteIdent("ifx_idx_" + index.name));
  RefreshTableCounts(db, tabid);
}

}  // namespace

int64_t IndexTable(Database& db, const std::string& index) {
  Query q(db.db, "SELECT tabid FROM sysindexes WHERE idxname = ?");
  q.Bind(1, index);
  if (!q.Step()) throw SqlError{-319, index, 0};
  return q.Int(0);
}

// sysindexes must already hold the wanted state, as the storage indexes are dropped and then made
// anew from it.
void RebuildIndexes(Database& db, const std::string& table, int64_t tabid) {
  Query names(db.db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? AND name LIKE 'ifx_idx_%'");
  names.Bind(1, table);
  // The names are collected before the first DROP, because SQLite refuses to drop an index while a
  // statement is still reading.
  std::vector<std::string> existing;
  while (names.Step()) existing.push_back(names.Text(0));
  for (const std::string& name : existing) Exec(db.db, "DROP INDEX " + QuoteIdent(name));
  CreateStorageIndexes(db, table, tabid);
}

// Only the first word decides, apart from CREATE DATABASE and DROP DATABASE, which are answered
// false. CREATE with an unknown object is still true and gets its -201 in ExecuteDdl.
bool IsDdl(const std::vector<Token>& tokens) {
  if (tokens.empty() || tokens[0].kind != Tok::Word) return false;
  const std::string& w = tokens[0].lower;
  if ((w == "create" || w == "drop") && tokens.size() > 1 && tokens[1].lower == "database") return false;
  return w == "create" || w == "drop" || w == "alter" || w == "rename" || w == "grant" || w == "revoke";
}

void ExecuteDdl(Connection& c, const std::vector<Token>& tokens, const std::string& text) {
  Parser p(tokens, text);
  Database& db = *c.database;
  // A savepoint nests in a transaction the program has open, and starts one of its own when there
  // is none.
  Exec(db.db, "SAVEPOINT ifx_ddl");
  try {
    if (p.Accept("create")) {
      // Is leaves the keyword for CreateTable and CreateIndex, which parse it themselves, while
      // Accept consumes it for the handlers that expect the name next.
      if (p.Is("table") || p.Is("temp")) CreateTable(c, p);
      else if (p.Is("index") || p.Is("unique") || p.Is("distinct") || p.Is("cluster")) CreateIndex(c, p);
      else if (p.Accept("view")) CreateView(c, p);
      else if (p.Is("synonym") || p.Is("private") || p.Is("public")) CreateSynonym(c, p);
      else if (p.Accept("procedure") || p.Accept("function")) CreateProcedure(c, p, tokens);
      else throw SqlError{-201, "", 0};
    } else if (p.Accept("drop")) {
      if (p.Accept("table")) DropTable(c, p, false);
      else if (p.Accept("view")) DropTable(c, p, true);
      else if (p.Accept("index")) DropIndex(c, p);
      else if (p.Accept("synonym")) DropSynonym(c, p);
      else if (p.Accept("procedure") || p.Accept("function")) DropProcedure(c, p);
      else throw SqlError{-201, "", 0};
    } else if (p.Accept("alter")) {
      p.Expect("table");
      AlterTable(c, p);
    } else if (p.Accept("rename")) {
      Rename(c, p);
    } else if (p.Accept("grant")) {
      Grant(c, p, true);
    } else if (p.Accept("revoke")) {
      Grant(c, p, false);
    }
    // Surplus tokens are noticed only after the statement has run; the throw then leads to the
    // rollback below, so none of its work remains.
    p.ExpectEnd();
    Exec(db.db, "RELEASE ifx_ddl");
  } catch (...) {
    // ROLLBACK TO undoes the work but keeps the savepoint, hence the RELEASE. The result is
    // ignored so that the first error is the one the caller sees.
    sqlite3_exec(db.db, "ROLLBACK TO ifx_ddl; RELEASE ifx_ddl", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace ifx
