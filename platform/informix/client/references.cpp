// Referential constraints, kept by SQLite triggers that are made again whenever a table they
// join changes.
#include "catalog.h"

namespace ifx {
namespace {

// childColumns and parentColumns pair up by position. An empty table name means systables had no
// row for that id.
struct Reference {
  int64_t constrid;
  std::string name;
  std::string child, parent;
  std::vector<std::string> childColumns, parentColumns;
  bool cascade;
};

// The outer loop runs over the index parts, so names come in key order rather than table order;
// this is what lines child columns up with parent columns. An unknown index gives an empty list.
std::vector<std::string> PartNames(Database& db, int64_t tabid, const std::string& idxname) {
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  Query q(db.db, "SELECT " + IndexPartColumns() + " FROM sysindexes WHERE idxname = ?");
  q.Bind(1, idxname);
  std::vector<std::string> names;
  if (!q.Step()) return names;
  for (int64_t part : IndexParts(q, 0)) {
    // The column number is the magnitude of the part: -3 names column 3.
    int64_t colno = part < 0 ? -part : part;
    for (const CatalogColumn& c : columns)
      if (c.colno == colno) names.push_back(c.name);
  }
  return names;
}

// Finds references in both directions. A table that refers to itself appears once for that
// constraint, since both tests sit in one OR.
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
    // The names are looked up apart from the main query, so a missing systables row leaves an
    // empty name and the reference is still listed; its triggers can then still be dropped.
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

// Pairs the columns by position and stops at the shorter list. For {a, b} with "p." and {x, y}
// with "NEW." it gives, apart from quoting, p.a = NEW.x AND p.b = NEW.y.
std::string Match(const std::vector<std::string>& left, const std::string& leftRow,
                  const std::vector<std::string>& right, const std::string& rightRow) {
  std::string sql;
  for (size_t i = 0; i < left.size() && i < right.size(); ++i)
    sql += (i ? " AND " : "") + leftRow + QuoteIdent(left[i]) + " = " + rightRow + QuoteIdent(right[i]);
  return sql;
}

}  // namespace

// The trigger names are built from the constraint ids in the catalog, so this has to run while the
// sysreferences and sysconstraints rows still exist; once they are gone the triggers can't be
// found this way.
void DropReferenceTriggers(Database& db, int64_t tabid) {
  for (const Reference& r : ReferencesOf(db, tabid))
    for (const char* suffix : {"_ci", "_cu", "_pd", "_pu"})
      Exec(db.db, "DROP TRIGGER IF EXISTS " + QuoteIdent("ifx_fk_" + std::to_string(r.constrid) + suffix));
}

// Triggers that keep each reference to and from the table: a child row needs its parent key;
// a parent key in use cannot go (or takes its children with it, ON DELETE CASCADE).
void CreateReferenceTriggers(Database& db, int64_t tabid) {
  // CREATE TRIGGER fails on a name already in use, so the old set goes first.
  DropReferenceTriggers(db, tabid);
  for (const Reference& r : ReferencesOf(db, tabid)) {
    if (r.child.empty() || r.parent.empty() || r.childColumns.empty()) continue;
    std::string id = "ifx_fk_" + std::to_string(r.constrid);
    // A NULL in one child key column turns the check off: a child key of (NULL, 5) is accepted
    // without a parent row.
    std::string notNull;
    for (const std::string& col : r.childColumns)
      notNull += (notNull.empty() ? "" : " AND ") + ("NEW." + QuoteIdent(col)) + " IS NOT NULL";
    std::string missing = "NOT EXISTS (SELECT 1 FROM " + QuoteIdent(r.parent) + " p WHERE " +
                          Match(r.parentColumns, "p.", r.childColumns, "NEW.") + ")";
    // RAISE can only pass text, so the error code and the constraint name travel inside the
    // message.
    std::string raise691 = "SELECT RAISE(ABORT, " + QuoteString("ifx:-691:" + r.name) + ")";
    for (const char* event : {"INSERT", "UPDATE"})
      Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + (event[0] == 'I' ? "_ci" : "_cu")) + " BEFORE " + event + " ON " +
                      QuoteIdent(r.child) + " WHEN " + notNull + " AND " + missing + " BEGIN " + raise691 + "; END");
    std::string used = "EXISTS (SELECT 1 FROM " + QuoteIdent(r.child) + " c WHERE " +
                       Match(r.childColumns, "c.", r.parentColumns, "OLD.") + ")";
    std::string raise692 = "SELECT RAISE(ABORT, " + QuoteString("ifx:-692:" + r.name) + ")";
    // With cascade the delete is not refused by this reference. The child deletes fire the child
    // table's own triggers, so a further reference without cascade can still abort the whole
    // statement.
    if (r.cascade) {
      Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + "_pd") + " AFTER DELETE ON " + QuoteIdent(r.parent) +
                      " BEGIN DELETE FROM " + QuoteIdent(r.child) + " WHERE " +
                      Match(r.childColumns, "", r.parentColumns, "OLD.") + "; END");
    } else {
      Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + "_pd") + " BEFORE DELETE ON " + QuoteIdent(r.parent) + " WHEN " +
                      used + " BEGIN " + raise692 + "; END");
    }
    // IS NOT also compares NULLs, and an update that leaves the key alone passes even when
    // children exist.
    std::string changed;
    for (const std::string& col : r.parentColumns)
      changed += (changed.empty() ? "" : " OR ") + ("OLD." + QuoteIdent(col)) + " IS NOT NEW." + QuoteIdent(col);
    // The OR list needs its parentheses because AND binds tighter. Cascade plays no part here: a
    // parent key in use can't be changed under either delete rule.
    Exec(db.db, "CREATE TRIGGER " + QuoteIdent(id + "_pu") + " BEFORE UPDATE ON " + QuoteIdent(r.parent) + " WHEN (" +
                    changed + ") AND " + used + " BEGIN " + raise692 + "; END");
  }
}

}  // namespace ifx
