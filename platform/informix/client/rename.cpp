// RENAME TABLE, COLUMN and INDEX: the storage, the catalog rows and the CHECK texts that name them.
#include "catalog.h"

namespace ifx {
namespace {

// The CHECK texts of a table name a renamed column by its new name.
void RenameInChecks(Database& db, int64_t tabid, const std::string& from, const std::string& to) {
  // The ids are collected first and the query is closed with its block, so no read is open while
  // the texts are rewritten.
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
      // Only whole word tokens equal to the old name are replaced, the rest is copied as written:
      // renaming qty to amount turns "qty > 0 and qty_max > 1" into "amount > 0 and qty_max > 1".
      if (t.kind != Tok::Word || t.lower != from) continue;
      renamed += text.substr(last, t.offset - last) + to;
      last = t.offset + t.text.size();
    }
    renamed += text.substr(last);
    // All pieces are replaced together, since a name of another length shifts each later piece
    // boundary.
    Query d(db.db, "DELETE FROM syschecks WHERE constrid = ?");
    d.Bind(1, constrid).Step();
    StorePieces(db, kCheckPieces, constrid, renamed, 32);
  }
}

}  // namespace

// Each branch looks for a clash before its first write, and updates the catalog before rebuilding
// what is derived from it.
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
    // The trigger bodies contain table names, so they are made again once systables holds the new
    // one.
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
    // The change count belongs to the last finished write, so it must be read before another
    // statement runs. Zero means the table has no column of the old name.
    if (sqlite3_changes(db.db) == 0) throw SqlError{-217, old, 0};
    Exec(db.db,
         "ALTER TABLE " + QuoteIdent(table.name) + " RENAME COLUMN " + QuoteIdent(old) + " TO " + QuoteIdent(name));
    RenameInChecks(db, tabid, old, name);
    CreateReferenceTriggers(db, tabid);
  } else if (p.Accept("index")) {
    QualifiedName old = p.Name();
    p.Expect("to");
    std::string name = p.Identifier();
    // The table is found through the old index name, so this must come before the updates.
    int64_t tabid = IndexTable(db, old.name);
    {
      Query exists(db.db, "SELECT 1 FROM sysindexes WHERE idxname = ?");
      exists.Bind(1, name);
      if (exists.Step()) throw SqlError{-316, name, 0};
    }
    // Both tables hold the index name. PartNames goes from sysconstraints.idxname to sysindexes,
    // so renaming only one would leave a reference with no columns and its triggers would not be
    // made.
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

}  // namespace ifx
