// ALTER TABLE: columns added before others, modified and dropped (the storage rebuilt with the rows
// kept), constraints added and dropped.
#include <algorithm>
#include <functional>
#include <map>

#include "catalog.h"

namespace ifx {
namespace {

// The old rows go first because they carry the former column numbers. The new set is then written
// whole, so `columns` must already be complete and renumbered.
void WriteColumns(Database& db, int64_t tabid, const std::vector<CatalogColumn>& columns) {
  DeleteRows(db, {"syscolumns", "sysdefaults"}, "tabid", tabid);
  InsertColumnRows(db, tabid, columns);
}

// Index parts and constraints follow renumbered columns; those on dropped columns go.
void Renumber(Database& db, int64_t tabid, const std::map<int, int>& colnoMap) {
  Query q(db.db, "SELECT idxname, " + IndexPartColumns() + " FROM sysindexes WHERE tabid = ?");
  q.Bind(1, tabid);
  // All indexes are read into memory first, since the loop below updates and deletes rows of the
  // table this query walks.
  std::vector<std::pair<std::string, std::vector<int64_t>>> indexes;
  while (q.Step()) {
    std::vector<int64_t> parts;
    for (int i = 0; i < kIndexParts; ++i) parts.push_back(q.Int(1 + i));
    indexes.emplace_back(q.Text(0), parts);
  }
  for (auto& [name, parts] : indexes) {
    bool dropped = false;
    for (int64_t& part : parts) {
      // Zero marks an unused slot. A negative part names the same column as its absolute value, so
      // the lookup drops the sign and the result gets it back.
      if (!part) continue;
      auto it = colnoMap.find(int(part < 0 ? -part : part));
      if (it == colnoMap.end()) dropped = true;
      else part = part < 0 ? -it->second : it->second;
    }
    if (dropped) {
      Query d(db.db, "DELETE FROM sysindexes WHERE idxname = ?");
      d.Bind(1, name).Step();
      // Must come before the constraints are deleted: the subquery finds the references through
      // those very rows.
      Query r(db.db,
              "DELETE FROM sysreferences WHERE constrid IN (SELECT constrid FROM sysconstraints WHERE idxname = ?)");
      r.Bind(1, name).Step();
      Query cons(db.db, "DELETE FROM sysconstraints WHERE idxname = ?");
      cons.Bind(1, name).Step();
      continue;
    }
    Query u(db.db, "UPDATE sysindexes SET " + IndexPartColumns("", " = ?") + " WHERE idxname = ?");
    for (int i = 0; i < kIndexParts; ++i) u.Bind(i + 1, parts[size_t(i)]);
    u.Bind(kIndexParts + 1, name).Step();
  }
  // Every 'N' constraint of the table is removed here; AlterTable makes them afresh through
  // NotNullConstraints from the final column list.
  Query n(db.db, "DELETE FROM sysconstraints WHERE tabid = ? AND constrtype = 'N'");
  n.Bind(1, tabid).Step();
}

// One item, or a parenthesised list of items.
void ItemOrGroup(Parser& p, const std::function<void()>& each) {
  bool grouped = p.AcceptSymbol("(");
  do each();
  while (grouped && p.AcceptSymbol(","));
  if (grouped) p.ExpectSymbol(")");
}

// NOT NULL columns carry an 'N' constraint, except the primary key's (NOT NULL by the key).
void NotNullConstraints(Connection& c, int64_t tabid, const std::string& owner,
                        const std::vector<CatalogColumn>& columns) {
  // The key parts come from the catalog and are compared with the new column numbers, so Renumber
  // has to run before this.
  std::vector<int64_t> keyParts = PrimaryKeyParts(*c.database, tabid);
  for (const CatalogColumn& col : columns) {
    if (!col.notNull || std::count(keyParts.begin(), keyParts.end(), col.colno)) continue;
    ConstraintDef n;
    n.type = 'N';
    n.columns = {col.name};
    AddTableConstraint(c, tabid, owner, columns, n);
  }
}

}  // namespace

// Works in two phases. The loop parses all clauses and collects the wanted columns, new
// constraints and constraints to drop without writing to the catalog, so a syntax error or unknown
// column there leaves it as it was. Then the changes are applied in a fixed order: constraints
// dropped, columns renumbered and written, constraints added, storage or indexes rebuilt, counts
// refreshed.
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
        ItemOrGroup(p, [&] { added.push_back(ParseTableConstraintDef(p)); });
        continue;
      }
      ItemOrGroup(p, [&] {
        CatalogColumn col = ParseColumnDefinition(p, &added);
        // `columns` already reflects earlier clauses, so a name dropped earlier in the statement
        // may be added again, while one added twice is refused.
        for (const CatalogColumn& other : columns)
          if (other.name == col.name) throw SqlError{-328, col.name, 0};
        size_t at = columns.size();
        if (p.Accept("before")) {
          std::string before = p.Identifier();
          // One past the end position serves as "not found": with three columns a hit gives 0 to
          // 2, and 4 means the name is unknown.
          at = columns.size() + 1;
          for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == before) at = i;
          if (at > columns.size()) throw SqlError{-217, before, 0};
        }
        columns.insert(columns.begin() + long(at), col);
      });
      columnsChanged = true;
    } else if (p.Accept("modify")) {
      // These storage options are accepted without effect: their tokens are skipped up to the next
      // comma or the end.
      if (p.Accept("next") || p.Accept("lock") || p.Accept("extent")) {
        while (!p.AtEnd() && !p.IsSymbol(",")) p.Next();
        continue;
      }
      ItemOrGroup(p, [&] {
        CatalogColumn col = ParseColumnDefinition(p, &added);
        auto it =
            std::find_if(columns.begin(), columns.end(), [&](const CatalogColumn& x) { return x.name == col.name; });
        if (it == columns.end()) throw SqlError{-217, col.name, 0};
        // The new definition takes over the old number, otherwise Renumber would treat the column
        // as dropped and delete its indexes.
        col.colno = it->colno;
        *it = col;
      });
      columnsChanged = true;
    } else if (p.Accept("drop")) {
      if (p.Accept("constraint")) {
        ItemOrGroup(p, [&] { droppedConstraints.push_back(p.Identifier()); });
        continue;
      }
      ItemOrGroup(p, [&] {
        std::string name = p.Identifier();
        auto it = std::find_if(columns.begin(), columns.end(), [&](const CatalogColumn& x) { return x.name == name; });
        if (it == columns.end()) throw SqlError{-217, name, 0};
        // Forgets the stored data, so "drop a, add a int" does not copy the old values into the
        // new column.
        keepFrom.erase(name);
        columns.erase(it);
      });
      columnsChanged = true;
    } else {
      Parser::Syntax();
    }
  } while (p.AcceptSymbol(","));
  bool checksChanged = false;
  // Uses |= and not ||, because the call must run for each name even once a check constraint has
  // been seen.
  for (const std::string& name : droppedConstraints) checksChanged |= DropTableConstraint(db, tabid, name) == 'C';
  if (columnsChanged) {
    if (columns.empty()) throw SqlError{-201, "", 0};
    std::map<int, int> colnoMap;
    for (size_t i = 0; i < columns.size(); ++i) {
      // Built from the old number before the next line overwrites it. A column with number 0 has
      // no old place and gets no entry.
      if (columns[i].colno) colnoMap[columns[i].colno] = int(i) + 1;
      columns[i].colno = int(i) + 1;
    }
    // The order matters: index parts are moved first, then the column rows replaced, and the NOT
    // NULL constraints are derived from both.
    Renumber(db, tabid, colnoMap);
    WriteColumns(db, tabid, columns);
    NotNullConstraints(c, tabid, owner, columns);
    AddSerialCounters(db, tabid, columns);
  }
  for (const ConstraintDef& def : added) {
    // 'N' definitions are skipped because NotNullConstraints writes those from the columns'
    // notNull flags.
    if (def.type != 'N') AddTableConstraint(c, tabid, owner, columns, def);
    checksChanged |= def.type == 'C';
  }
  // Columns whose stored values survive, in their new order. For a, b, c with "drop b, add d int"
  // this is a, c.
  std::vector<std::string> keep;
  for (const CatalogColumn& col : columns)
    if (keepFrom.count(col.name)) keep.push_back(col.name);
  // New columns or check constraints need the table storage rebuilt; for other constraints the
  // indexes and reference triggers are enough.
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

// Returns the constraint's type letter so that the caller can tell whether a check went away. The
// name must belong to this table, or -623 is thrown before anything is deleted.
char DropTableConstraint(Database& db, int64_t tabid, const std::string& name) {
  Query q(db.db, "SELECT constrid, idxname, constrtype FROM sysconstraints WHERE constrname = ? AND tabid = ?");
  q.Bind(1, name).Bind(2, tabid);
  if (!q.Step()) throw SqlError{-623, name, 0};
  int64_t constrid = q.Int(0);
  std::string idxname = sqlite3_column_type(q.stmt, 1) == SQLITE_NULL ? "" : q.Text(1);
  char type = q.Text(2).empty() ? ' ' : q.Text(2)[0];
  // Takes the triggers off before the rows are deleted. When no storage rebuild follows,
  // AlterTable creates them again with CreateReferenceTriggers.
  DropReferenceTriggers(db, tabid);
  DeleteRows(db, {"sysreferences", "syschecks", "sysconstraints"}, "constrid", constrid);
  // A system-named index made for the constraint goes with it, unless another constraint uses it.
  if (!idxname.empty() && idxname[0] == ' ') {
    // Runs after the constraint's own row is gone, otherwise it would find that row and keep the
    // index forever.
    Query used(db.db, "SELECT 1 FROM sysconstraints WHERE idxname = ?");
    used.Bind(1, idxname);
    if (!used.Step()) {
      Query di(db.db, "DELETE FROM sysindexes WHERE idxname = ?");
      di.Bind(1, idxname).Step();
    }
  }
  return type;
}

}  // namespace ifx
