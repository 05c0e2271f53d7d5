// GRANT and REVOKE of database levels (sysusers) and of table and column privileges (systabauth,
// syscolauth).
#include <cctype>
#include <map>

#include "catalog.h"

namespace ifx {
namespace {

// tabauth positions: s u * i d x a r n; upper case: with GRANT OPTION.
constexpr const char* kPrivileges[] = {"select", "update", "",           "insert", "delete",
                                       "index",  "alter",  "references", "under"};

// The index returned doubles as the offset into a tabauth string. Slot 2 has no privilege word,
// and skipping it keeps an empty delimited identifier from matching its empty name.
int PrivilegePosition(const std::string& word) {
  for (int i = 0; i < 9; ++i)
    if (word == kPrivileges[i] && i != 2) return i;
  return -1;
}

// Quoted and delimited names are kept as written. Plain words are folded, to upper case in an ANSI
// database and to lower case otherwise, except that public is always lower case. The list holds at
// least one name, or a syntax error is thrown.
std::vector<std::string> Users(Connection& c, Parser& p) {
  std::vector<std::string> users;
  do {
    const Token& t = p.Next();
    if (t.kind == Tok::String) users.push_back(t.text);
    else if (t.kind == Tok::Word)
      users.push_back(t.lower == "public" ? "public" : (c.database->ansi ? Upper(t.text) : t.lower));
    else if (t.kind == Tok::Ident) users.push_back(t.text);
    else Parser::Syntax();
  } while (p.AcceptSymbol(","));
  return users;
}

std::string UserType(Database& db, const std::string& user) {
  Query q(db.db, "SELECT usertype FROM sysusers WHERE username = ?");
  q.Bind(1, user);
  // An empty result means the user has no row in sysusers, that is, no database level of its own.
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
  // There can be one row for each grantor, and an upper-case letter at the position in any of them
  // is enough. The '-' and '*' marks are not upper case and so never count.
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
  // The check comes after the user list is parsed, so a malformed list is reported as a syntax
  // error even to a user who is not a DBA.
  if (!IsDba(db, c.user)) throw SqlError{-389, "", 0};
  static const std::map<std::string, std::string> kType = {{"connect", "C"}, {"resource", "R"}, {"dba", "D"}};
  for (const std::string& user : users) {
    std::string current = UserType(db, user);
    if (grant) {
      // The old row is replaced instead of updated, which also covers users who have none yet. The
      // level read into current above is what lets the higher one survive: a user at D who is
      // granted connect is written back as D.
      Query d(db.db, "DELETE FROM sysusers WHERE username = ?");
      d.Bind(1, user).Step();
      std::string type = kType.at(level);
      // A grant never lowers a level the user already has.
      if ((current == "D") || (current == "R" && type == "C")) type = current;
      Query i(db.db, "INSERT INTO sysusers VALUES (?, ?, 5, NULL, NULL)");
      i.Bind(1, user).Bind(2, type).Step();
    } else if (level == "connect") {
      // Revoking connect removes the row whatever level it holds, so a resource or DBA user loses
      // that level as well.
      Query d(db.db, "DELETE FROM sysusers WHERE username = ?");
      d.Bind(1, user).Step();
    } else if (current == kType.at(level)) {
      // Revoking resource or dba falls back to connect, and only when the user holds exactly that
      // level: revoking resource from a DBA changes nothing.
      Query u(db.db, "UPDATE sysusers SET usertype = 'C' WHERE username = ?");
      u.Bind(1, user).Step();
    }
  }
}

struct TablePrivileges {
  // Letters are lower case here whatever the statement says; the grant option is applied when the
  // catalog strings are written.
  std::string letters = "---------";                // positions as in tabauth
  std::map<int, std::vector<std::string>> columns;  // position -> column names
};

TablePrivileges ParsePrivileges(Parser& p) {
  TablePrivileges out;
  if (p.Accept("all")) {
    p.Accept("privileges");
    // This sets seven privileges. Under, the last position, is not part of all and must be named.
    out.letters = "su-idxar-";
    return out;
  }
  do {
    std::string word = p.Identifier();
    int position = PrivilegePosition(word);
    if (position < 0) Parser::Syntax();
    out.letters[size_t(position)] = "su-idxarn"[position];
    // Only select, update and references accept a column list. The letter is set in either case,
    // so the permission check in TableGrant covers column privileges too.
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
  // A missing row becomes nine dashes and a shorter string is padded, so callers can index every
  // position.
  auth.resize(9, '-');
  return auth;
}

void WriteAuth(Database& db, const std::string& grantor, const std::string& grantee, int64_t tabid,
               const std::string& auth) {
  Query d(db.db, "DELETE FROM systabauth WHERE grantor = ? AND grantee = ? AND tabid = ?");
  d.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Step();
  // A row without privileges is not kept: the delete above stands and nothing is inserted.
  if (auth.find_first_not_of('-') == std::string::npos) return;
  Query i(db.db, "INSERT INTO systabauth VALUES (?, ?, ?, ?)");
  i.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Bind(4, auth).Step();
}

void ColumnGrant(Database& db, const std::string& grantor, const std::string& grantee, int64_t tabid, int position,
                 const std::vector<std::string>& names, bool grant, bool option) {
  std::vector<CatalogColumn> columns = TableColumns(db, tabid);
  // colauth has three positions, so references moves from 7 in tabauth to 2 here.
  int colauthPosition = position == 0 ? 0 : position == 1 ? 1 : 2;
  for (const std::string& name : names) {
    int colno = 0;
    for (const CatalogColumn& col : columns)
      if (col.name == name) colno = col.colno;
    // Zero stands for a name not found among the table's columns, which relies on real column
    // numbers being nonzero.
    if (!colno) throw SqlError{-217, name, 0};
    Query q(db.db, "SELECT colauth FROM syscolauth WHERE grantor = ? AND grantee = ? AND tabid = ? AND colno = ?");
    q.Bind(1, grantor).Bind(2, grantee).Bind(3, tabid).Bind(4, colno);
    std::string auth = q.Step() ? q.Text(0) : "";
    auth.resize(3, '-');
    char letter = "sur"[colauthPosition];
    // Only this one position changes, so other privileges on the column survive. Granting select
    // with the grant option turns "-u-" into "Su-".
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
  // The AS user, the first one if a list is given, is only recorded as grantor. The right to grant
  // is still checked for the connected user.
  if (grant && p.Accept("as")) grantor = Users(c, p).front();
  // Both words are accepted for the syntax and have no further effect here.
  p.Accept("cascade");
  p.Accept("restrict");
  // All privileges are checked before the first write, so a refusal leaves the catalog as it was.
  // The check applies to REVOKE as well.
  for (int i = 0; i < 9; ++i)
    if (privileges.letters[size_t(i)] != '-' && !MayGrant(db, c.user, tabid, i))
      throw SqlError{-302, kPrivileges[i], 0};
  for (const std::string& user : users) {
    std::string auth = ReadAuth(db, grantor, user, tabid);
    for (int i = 0; i < 9; ++i) {
      char letter = privileges.letters[size_t(i)];
      if (letter == '-') continue;
      // A privilege with a column list goes to syscolauth only, and its letter in tabauth stays as
      // it was.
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
    // Position 2 is derived, never granted: '*' says that this grantor has column rows for the
    // user. It is worked out after the loop because the loop adds and removes those rows. A first
    // grant of select on one column thus gives "--*------".
    Query any(db.db, "SELECT 1 FROM syscolauth WHERE grantor = ? AND grantee = ? AND tabid = ?");
    any.Bind(1, grantor).Bind(2, user).Bind(3, tabid);
    auth[2] = any.Step() ? '*' : '-';
    WriteAuth(db, grantor, user, tabid, auth);
  }
}

}  // namespace

void Grant(Connection& c, Parser& p, bool grant) {
  // A level word counts only when TO or FROM follows directly; everything else is parsed as table
  // privileges. The parser must stand just after GRANT or REVOKE.
  for (const char* level : {"connect", "resource", "dba"})
    if (p.Is(level) && (p.Is(grant ? "to" : "from", 1))) {
      p.Next();
      DatabaseGrant(c, p, grant, level);
      return;
    }
  TableGrant(c, p, grant);
}

}  // namespace ifx
