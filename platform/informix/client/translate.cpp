// The dialect translator: classifies a statement and rewrites queries and DML into SQLite text.
// It is bounded to what callers send: owner-qualified names, Informix literals and built-in
// values (CURRENT, TODAY, USER), positioned updates, FIRST n. Names it writes are quoted;
// values of typed literals are converted to the stored form of the column they meet.
#include <algorithm>
#include <cstring>

#include "catalog.h"
#include "values.h"

namespace ifx {
namespace {

struct TypeCode {
  const char* word;
  int code;
};
// Looked up by a statement's first word only. Translate overwrites the code where the second word
// decides: CREATE DATABASE reports 12 instead of 14, UPDATE STATISTICS 53 instead of 4.
constexpr TypeCode kStatementTypes[] = {
    {"select", 0},  {"update", 4},    {"delete", 5},   {"insert", 6}, {"create", 14}, {"drop", 15},
    {"grant", 18},  {"revoke", 19},   {"rename", 20},  {"alter", 23}, {"set", 54},    {"begin", 35},
    {"commit", 36}, {"rollback", 37}, {"database", 1}, {"close", 52}, {"lock", 10},   {"unlock", 11},
};

bool IsName(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Ident; }
// Unquoted words fold to lower case while delimited identifiers keep their spelling. Keys of
// aliases_ and entries of tables_ come from here, so a lookup must use NameOf too, or it misses.
std::string NameOf(const Token& t) { return t.kind == Tok::Word ? t.lower : t.text; }

// Guards alias detection: in "update t set ..." the word after the table is not an alias. The end
// token counts as a clause word, while a delimited identifier never does, even if it is spelled
// like one.
bool IsClauseWord(const Token& t) {
  static const char* const kWords[] = {"where",   "group", "order",  "having", "union", "into",  "for",
                                       "on",      "join",  "left",   "right",  "inner", "outer", "cross",
                                       "natural", "set",   "values", "select", "limit", "as",    "using"};
  if (t.kind != Tok::Word) return t.kind == Tok::End;
  for (const char* w : kWords)
    if (t.lower == w) return true;
  return false;
}

bool IsComparison(const Token& t) {
  static const char* const kOps[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "=="};
  if (t.kind != Tok::Symbol) return false;
  for (const char* op : kOps)
    if (t.text == op) return true;
  return false;
}

// Words of SQLite's grammar that Informix statements use as names (nothing, key, action, ...)
// are quoted; the keywords of the statements we translate pass through.
bool IsSqliteOnlyKeyword(const std::string& word) {
  // These are SQLite keywords as well, so without this list the check below would report them and
  // Word would quote them, turning "select" into an identifier.
  static const char* const kPassThrough[] = {
      "select",   "from",   "where",  "and",  "or",    "not",       "null",   "is",      "in",     "like",
      "between",  "exists", "order",  "by",   "asc",   "desc",      "group",  "having",  "union",  "all",
      "distinct", "as",     "on",     "join", "left",  "right",     "inner",  "outer",   "cross",  "natural",
      "case",     "when",   "then",   "else", "end",   "cast",      "insert", "into",    "values", "update",
      "set",      "delete", "escape", "glob", "using", "intersect", "except", "collate", "limit",  "offset"};
  for (const char* keep : kPassThrough)
    if (word == keep) return false;
  return sqlite3_keyword_check(word.data(), int(word.size())) != 0;
}

// Tokens by index; past the end, the end token.
struct Tokens {
  // Refers to the statement's own token vector, which must outlive this object and hold at least
  // one token, since reads past the end return all.back(). That lets the translator look several
  // tokens ahead without checking bounds.
  const std::vector<Token>& all;
  const Token& operator[](size_t i) const { return i < all.size() ? all[i] : all.back(); }
  size_t size() const { return all.size(); }
  std::vector<Token>::const_iterator begin() const { return all.begin(); }
  std::vector<Token>::const_iterator end() const { return all.end(); }
};

// Translates one statement in two passes over its tokens. CollectTables first records the tables,
// their token positions and their aliases; then Run walks i_ over the tokens and Emit appends each
// one's SQLite form to out_. A method that consumes several tokens leaves i_ on the last one it
// used, because Run's loop steps past it. Literals and parameters look at neighbouring tokens to
// find the column they meet, and that column's type decides the form written.
class Translator {
 public:
  Translator(Connection& c, Statement& s) : c_(c), s_(s), t_{s.tokens} {}

  // CollectTables must come first: the catalog check, the dropping of owners and the column
  // lookups all read what it gathers. FIRST n stands at the front in Informix but LIMIT goes at
  // the end in SQLite, so "select first 5 a from t" has its 5 kept in limit_ and appended after
  // everything else.
  void Run() {
    const std::string& first = t_[0].lower;
    isInsert_ = first == "insert";
    CollectTables();
    if (first != "select") RefuseCatalogTarget(first);
    for (i_ = 0; i_ < t_.size() && t_[i_].kind != Tok::End; ++i_) {
      if (t_[i_].kind == Tok::Symbol && t_[i_].text == ";") {
        // A semicolon may only end the text; a second statement after it is refused with -201.
        if (t_[i_ + 1].kind != Tok::End) throw SqlError{-201, "", 0};
        break;
      }
      Emit();
    }
    if (first == "select" && !s_.plainQuery) AddHiddenRowid();
    if (!limit_.empty()) out_ += " LIMIT " + limit_;
    s_.sql = out_;
  }

 private:
  // Tables named in FROM, UPDATE and INSERT INTO, with their aliases.
  void CollectTables() {
    bool fromList = false;
    int depth = 0, fromDepth = 0;
    for (size_t i = 0; i < t_.size(); ++i) {
      const Token& t = t_[i];
      if (t.kind == Tok::Symbol && t.text == "(") ++depth;
      if (t.kind == Tok::Symbol && t.text == ")") {
        // The parenthesis that encloses this FROM closes, so its list ends. In "(select x from t),
        // b" the comma before b therefore does not introduce a table.
        if (fromList && depth == fromDepth) fromList = false;
        --depth;
      }
      bool tablePosition = false;
      if (t.kind == Tok::Word && (t.lower == "from" || t.lower == "join")) {
        fromList = true;
        fromDepth = depth;
        tablePosition = true;
      } else if (t.kind == Tok::Word &&
                 ((i == 0 && t.lower == "update") || (t.lower == "into" && i > 0 && t_[0].lower == "insert"))) {
        tablePosition = true;
      } else if (t.kind == Tok::Word && i > 0 && IsClauseWord(t) && t.lower != "outer") {
        // A clause word at the list's own depth ends it; otherwise the comma in "order by a, b"
        // would make b a table. OUTER is exempt because it may stand before a table inside the
        // list.
        if (depth == fromDepth) fromList = false;
      } else if (fromList && t.kind == Tok::Symbol && t.text == "," && depth == fromDepth) {
        tablePosition = true;
      }
      if (!tablePosition) continue;
      size_t at = i + 1;
      if (t_[at].kind == Tok::Word && t_[at].lower == "outer") ++at;
      if (t_[at].kind == Tok::Word && t_[at].lower == "only") ++at;
      size_t nameAt = at;
      if (t_[at].kind == Tok::String && t_[at + 1].text == ".") nameAt = at + 2;
      else if (IsName(t_[at]) && t_[at + 1].text == "." && IsName(t_[at + 2])) nameAt = at + 2;
      // After FROM there may be a parenthesis, as with a subquery; that subquery's own FROM is met
      // later in the scan.
      if (!IsName(t_[nameAt])) continue;
      // Stays parallel to tables_: entry n is the token index of table n, past any owner. For
      // "insert into o.t (a)" it is 4, and InsertColumn looks for the column list right after it.
      tableAt_.push_back(nameAt);
      std::string table = NameOf(t_[nameAt]);
      // The storage's own tables and SQLite's pragma functions are not tables of the database.
      std::string lower = Lower(table);
      if (lower.rfind("ifx_", 0) == 0 || lower.rfind("sqlite_", 0) == 0 || lower.rfind("pragma_", 0) == 0)
        throw SqlError{-206, table, -111};
      tables_.push_back(table);
      size_t aliasAt = nameAt + 1;
      if (t_[aliasAt].kind == Tok::Word && t_[aliasAt].lower == "as") ++aliasAt;
      if (IsName(t_[aliasAt]) && !IsClauseWord(t_[aliasAt])) aliases_[NameOf(t_[aliasAt])] = table;
      // The table's own name is a key too, so a column qualified by either the alias or the table
      // resolves through the same map.
      aliases_[table] = table;
    }
  }

  // The catalog (tables 1 to 99) changes only through DDL, GRANT and REVOKE.
  void RefuseCatalogTarget(const std::string& verb) {
    if (tables_.empty() || !c_.database) return;
    int64_t tabid = TableId(*c_.database, tables_[0]);
    if (tabid <= 0 || tabid >= kFirstUserTabid) return;
    throw SqlError{verb == "insert" ? -275 : verb == "update" ? -273 : -274, tables_[0], 0};
  }

  // Resolves a column to its catalog type. A qualifier must match an alias or table name; without
  // one, the statement's tables are tried in order and the first that has the column wins. When
  // nothing matches, the target is left untouched and a default type is returned.
  ColumnType TargetType(const std::string& qualifier, const std::string& column, ParamTarget* target) {
    if (!c_.database) return {};
    std::vector<std::string> candidates;
    if (!qualifier.empty()) {
      auto it = aliases_.find(qualifier);
      if (it != aliases_.end()) candidates.push_back(it->second);
    } else {
      candidates = tables_;
    }
    for (const std::string& table : candidates) {
      ColumnType type = ColumnTypeOf(*c_.database, table, column);
      if (type.known) {
        if (target) *target = {table, column, type};
        return type;
      }
    }
    return {};
  }

  // The column a value at token index `at` is compared with or stored into.
  ColumnType TypeAt(size_t at, ParamTarget* target) {
    if (at >= 2 && IsComparison(t_[at - 1])) return ColumnRefBefore(at - 2, target);
    if (IsComparison(t_[at + 1])) return ColumnRefAfter(at + 2, target);
    // col BETWEEN value AND value
    if (at >= 2 && t_[at - 1].lower == "between") return ColumnRefBefore(at - 2, target);
    // The upper bound lies four tokens after the column: in "qty between 1 and 9", qty is token 0
    // and the 9 is token 4.
    if (at >= 4 && t_[at - 1].lower == "and" && t_[at - 3].lower == "between") return ColumnRefBefore(at - 4, target);
    // col [NOT] IN (value, ...)
    size_t back = at;
    while (back >= 2 && t_[back - 1].text == "," && IsValue(t_[back - 2])) back -= 2;
    // The loop above stepped back over "value ," pairs to the first value of the list. For the 3
    // in "code in (1, 2, 3)", back goes 7, 5, 3, leaving "(" at 2, "in" at 1 and code at 0. With
    // NOT the column is one token further back.
    if (back >= 3 && t_[back - 1].text == "(" && t_[back - 2].lower == "in")
      return ColumnRefBefore(t_[back - 3].lower == "not" ? back - 4 : back - 3, target);
    if (isInsert_) return InsertColumn(at, target);
    return {};
  }

  static bool IsValue(const Token& t) { return t.kind == Tok::String || t.kind == Tok::Number || t.kind == Tok::Param; }

  ColumnType ColumnRefBefore(size_t end, ParamTarget* target) {
    if (!IsName(t_[end])) return {};
    std::string column = NameOf(t_[end]), qualifier;
    if (end >= 2 && t_[end - 1].text == "." && IsName(t_[end - 2])) qualifier = NameOf(t_[end - 2]);
    return TargetType(qualifier, column, target);
  }

  // Handles a value on the left, as in "? = t.col". Reading forward, the qualifier comes first, so
  // the name after the dot is the column.
  ColumnType ColumnRefAfter(size_t at, ParamTarget* target) {
    if (!IsName(t_[at])) return {};
    if (t_[at + 1].text == "." && IsName(t_[at + 2])) return TargetType(NameOf(t_[at]), NameOf(t_[at + 2]), target);
    return TargetType("", NameOf(t_[at]), target);
  }

  // INSERT INTO t [(c1, ...)] VALUES (v1, ...): the column of the value at `at`.
  ColumnType InsertColumn(size_t at, ParamTarget* target) {
    if (tables_.empty() || !c_.database) return {};
    size_t values = 0;
    for (size_t i = 0; i < at; ++i)
      if (t_[i].kind == Tok::Word && t_[i].lower == "values") values = i;
    if (!values || t_[values + 1].text != "(") return {};
    int index = 0, depth = 0;
    for (size_t i = values + 2; i < at; ++i) {
      if (t_[i].text == "(") ++depth;
      if (t_[i].text == ")") --depth;
      // Commas inside a nested call separate its arguments, not the inserted values, so only depth
      // 0 counts.
      if (depth == 0 && t_[i].kind == Tok::Symbol && t_[i].text == ",") ++index;
    }
    std::vector<std::string> columns;
    size_t open = tableAt_[0] + 1;
    if (t_[open].text == "(") {
      for (size_t i = open + 1; i < values && t_[i].text != ")"; ++i)
        if (IsName(t_[i])) columns.push_back(NameOf(t_[i]));
    } else {
      int64_t tabid = TableId(*c_.database, tables_[0]);
      // Without a column list the values follow the table's catalog columns, in the order
      // TableColumns returns them.
      for (const CatalogColumn& col : TableColumns(*c_.database, tabid)) columns.push_back(col.name);
    }
    // More values than columns: the surplus ones get no type and SQLite is left to judge the
    // statement.
    if (index >= int(columns.size())) return {};
    return TargetType(tables_[0], columns[index], target);
  }

  std::string Literal(const Cell& stored) {
    switch (stored.kind) {
      case SQLITE_INTEGER: return std::to_string(stored.i);
      case SQLITE_FLOAT: {
        char buffer[40];
        // Seventeen significant digits are enough for a double to read back as the same value.
        std::snprintf(buffer, sizeof buffer, "%.17g", stored.r);
        return buffer;
      }
      case SQLITE_NULL: return "NULL";
      default: return QuoteString(stored.s);
    }
  }

  // DATETIME ( text ) qualifier and INTERVAL ( text ) qualifier literals.
  void TypedLiteral(bool interval) {
    size_t open = i_ + 1;
    size_t close = open + 1;
    while (t_[close].kind != Tok::End && t_[close].text != ")") ++close;
    if (t_[close].kind == Tok::End) throw SqlError{-201, "", 0};
    // Taken from the statement text, not the tokens, because a value such as 2024-01-05 would be
    // split into numbers and minus signs. With "(" at offset 9 and ")" at 20, the ten characters
    // from offset 10 are copied.
    std::string raw(s_.text.substr(t_[open].offset + 1, t_[close].offset - t_[open].offset - 1));
    std::string qualifier;
    size_t at = close + 1;
    while (t_[at].kind == Tok::Word || t_[at].text == "(" || t_[at].text == ")" || t_[at].kind == Tok::Number) {
      static const char* const kUnits[] = {"year", "month", "day", "hour", "minute", "second", "fraction", "to"};
      bool unit = false;
      for (const char* u : kUnits) unit = unit || t_[at].lower == u;
      // A precision such as the (3) in "day(3)" belongs to the qualifier. Any other parenthesis
      // ends it, so the ")" of an enclosing expression is left for Emit.
      bool digits = t_[at].text == "(" && t_[at + 1].kind == Tok::Number && t_[at + 2].text == ")";
      if (digits) {
        qualifier += "(" + t_[at + 1].text + ")";
        at += 3;
        continue;
      }
      if (!unit) break;
      qualifier += " " + t_[at].lower;
      ++at;
    }
    int q = ParseQualifierText(qualifier, interval);
    if (!q) throw SqlError{-1263, "", 0};
    Fields fields;
    if (interval) {
      if (!ParseIntervalText(raw, q, &fields)) throw SqlError{-1263, "", 0};
      out_ += " " + std::to_string(IntervalUnits(fields, q));
    } else {
      if (!ParseDatetimeText(raw, q, &fields)) throw SqlError{-1263, "", 0};
      out_ += " " + QuoteString(FormatDatetimeText(fields, q));
    }
    i_ = at - 1;
  }

  // A number that meets a decimal column becomes that column's exact text; SQLite would read
  // it as a double.
  bool DecimalLiteral(const std::string& text) {
    ColumnType type = TypeAt(i_, nullptr);
    if (!IsDecimal(type)) return false;
    Cell value;
    value.kind = SQLITE_TEXT;
    value.s = text;
    out_ += " " + Literal(StoredForm(value, type));
    return true;
  }

  // A minus sign before token i_ + 1 that is a sign, not a subtraction.
  bool IsUnary() const {
    if (i_ == 0) return true;
    const Token& before = t_[i_ - 1];
    return !(IsName(before) || IsValue(before) || before.text == ")");
  }

  // Parenthesis depth before token i_.
  int Depth() const {
    int depth = 0;
    for (size_t i = 0; i < i_; ++i) {
      if (t_[i].text == "(" && t_[i].kind == Tok::Symbol) ++depth;
      if (t_[i].text == ")" && t_[i].kind == Tok::Symbol) --depth;
    }
    return depth;
  }

  // EXTEND(value, start TO end): the qualifier becomes its code.
  void ExtendQualifier() {
    std::string qualifier;
    size_t at = i_ + 1;
    while (t_[at].kind != Tok::End && t_[at].text != ")") {
      if (t_[at].text == "(" && t_[at + 1].kind == Tok::Number && t_[at + 2].text == ")") {
        qualifier += "(" + t_[at + 1].text + ")";
        // Steps over "(n)" as a unit; otherwise the ")" of "fraction(3)" would be taken for the
        // end of the EXTEND call.
        at += 3;
        continue;
      }
      qualifier += " " + t_[at++].lower;
    }
    int q = ParseQualifierText(qualifier, false);
    if (!q) throw SqlError{-1263, "", 0};
    out_ += " , " + std::to_string(q);
    extendDepth_.pop_back();
    i_ = at - 1;
  }

  // CURRENT [start TO end]: the current datetime as text of that qualifier.
  void Current() {
    size_t at = i_ + 1;
    std::string qualifier;
    static const char* const kUnits[] = {"year", "month", "day", "hour", "minute", "second", "fraction", "to"};
    while (t_[at].kind == Tok::Word || (t_[at].text == "(" && t_[at + 1].kind == Tok::Number)) {
      if (t_[at].text == "(") {
        qualifier += "(" + t_[at + 1].text + ")";
        at += 3;
        continue;
      }
      bool unit = false;
      for (const char* u : kUnits) unit = unit || t_[at].lower == u;
      if (!unit) break;
      qualifier += " " + t_[at++].lower;
    }
    int q = qualifier.empty() ? 4879 : ParseQualifierText(qualifier, false);
    if (!q) throw SqlError{-1263, "", 0};
    out_ += " ifx_current(" + std::to_string(q) + ")";
    i_ = at - 1;
  }

  void Emit() {
    const Token& t = t_[i_];
    // 'owner' . name and owner . table . column lose their owner.
    if (t.kind == Tok::String && t_[i_ + 1].text == "." && IsName(t_[i_ + 2])) {
      // Moves onto the dot, which Run's loop then steps past, so neither the owner nor its dot is
      // written.
      ++i_;
      return;
    }
    if (IsName(t) && t_[i_ + 1].text == "." && IsName(t_[i_ + 2]) && t_[i_ + 3].text == "." && IsName(t_[i_ + 4])) {
      ++i_;
      return;
    }
    // Two-part names are ambiguous: "x.y" is owner and table where CollectTables recorded y as a
    // table, but elsewhere x is a table or alias and must stay.
    bool tableName = std::find(tableAt_.begin(), tableAt_.end(), i_ + 2) != tableAt_.end();
    if (IsName(t) && t_[i_ + 1].text == "." && tableName) {
      ++i_;
      return;
    }
    switch (t.kind) {
      case Tok::Ident: out_ += " " + QuoteIdent(t.text); return;
      case Tok::String: {
        // Text that meets a known column is converted to the form that column stores, so that
        // comparisons see like values; any other string is only requoted.
        ColumnType type = TypeAt(i_, nullptr);
        Cell value;
        value.kind = SQLITE_TEXT;
        value.s = t.text;
        out_ += " " + (type.known ? Literal(StoredForm(value, type)) : QuoteString(t.text));
        return;
      }
      case Tok::Number:
        if (!DecimalLiteral(t.text)) out_ += " " + t.text;
        return;
      case Tok::Param: {
        ParamTarget target;
        TypeAt(i_, &target);
        // Pushed for every "?", even when no column was found, so that entry n of params always
        // describes the nth question mark.
        s_.params.push_back(target);
        out_ += " ?";
        return;
      }
      case Tok::Symbol:
        // The sign and number are converted together as one decimal, and the number token is then
        // skipped. If no decimal column is involved, the minus is written as a plain symbol and
        // the number follows on the next step.
        if (t.text == "-" && IsUnary() && t_[i_ + 1].kind == Tok::Number && DecimalLiteral("-" + t_[i_ + 1].text)) {
          ++i_;
          return;
        }
        // Only the comma at the argument depth of the innermost open EXTEND starts a qualifier; in
        // "extend(f(a, b), year to day)" the comma inside f is one level deeper and is copied.
        if (t.text == "," && !extendDepth_.empty() && extendDepth_.back() == Depth()) {
          ExtendQualifier();
          return;
        }
        out_ += t.text == "." ? "." : " " + t.text;
        return;
      default: break;
    }
    Word(t);
  }

  // Rewrites an unquoted word according to its neighbours; the first branch that fits wins.
  // Built-in values are replaced only when no "(" follows, since with one the word is a call.
  void Word(const Token& t) {
    bool afterDot = i_ > 0 && t_[i_ - 1].text == ".";
    bool call = t_[i_ + 1].text == "(";
    const std::string& w = t.lower;
    // After a dot a word is a name, never a keyword or built-in value, so a column called "user"
    // or "current" can be reached as t.user or t.current.
    if (afterDot) {
      out_ += w == "rowid" ? "rowid" : QuoteIdent(t.lower);
      return;
    }
    if (w == "today" && !call) {
      out_ += " ifx_today()";
    } else if (w == "user" && !call) {
      out_ += " ifx_user()";
    } else if ((w == "dbservername" || w == "sitename") && !call) {
      out_ += " ifx_server()";
    } else if (w == "current" && t_[i_ + 1].lower != "of") {
      Current();
    } else if (w == "where" && t_[i_ + 1].lower == "current" && t_[i_ + 2].lower == "of" && IsName(t_[i_ + 3])) {
      // The cursor's name goes to the statement and the clause becomes a test on the rowid, the
      // value AddHiddenRowid makes the cursor's query return. :ifx_rowid gets no entry in params,
      // so it has to be bound apart from the caller's values.
      s_.positionedCursor = NameOf(t_[i_ + 3]);
      out_ += " WHERE rowid = :ifx_rowid";
      i_ += 3;
    } else if ((w == "datetime" || w == "interval") && call) {
      TypedLiteral(w == "interval");
    } else if (w == "extend" && call) {
      out_ += " ifx_extend";
      // Depth() does not count the "(" that comes next, so 1 is added to get the depth of the
      // arguments. A stack is needed because EXTEND calls can nest.
      extendDepth_.push_back(Depth() + 1);
    } else if (w == "matches") {
      out_ += " GLOB";
    } else if (w == "for" && (t_[i_ + 1].lower == "update" || t_[i_ + 1].lower == "read")) {
      while (t_[i_ + 1].kind != Tok::End && t_[i_ + 1].text != ";") ++i_;
    } else if (w == "unique" && i_ > 0 && t_[i_ - 1].lower == "select") {
      out_ += " DISTINCT";
    } else if (w == "first" && i_ > 0 && t_[i_ - 1].lower == "select" && t_[i_ + 1].kind == Tok::Number) {
      // Consumes the number as well. Where no number follows, "first" is not a row limit and falls
      // to the branches below as an ordinary word.
      limit_ = t_[++i_].text;
    } else if (IsSqliteOnlyKeyword(w)) {
      out_ += " " + QuoteIdent(w);
    } else if (std::find(tableAt_.begin(), tableAt_.end(), i_) != tableAt_.end()) {
      out_ += " " + QuoteIdent(NameOf(t));
    } else {
      out_ += " " + t.text;
    }
  }

  // A query over one table (no grouping) also returns the row's rowid, for positioned updates.
  void AddHiddenRowid() {
    if (tables_.size() != 1 || !c_.database) return;
    for (const Token& t : t_) {
      static const char* const kWords[] = {"group", "distinct", "unique", "union", "count",
                                           "sum",   "avg",      "min",    "max",   "having"};
      for (const char* w : kWords)
        if (t.kind == Tok::Word && t.lower == w) return;
    }
    Query view(c_.database->db, "SELECT tabtype FROM systables WHERE tabname = ?");
    view.Bind(1, tables_[0]);
    // Only entries of type T qualify; a view, for instance, has no stored row to point at.
    if (!view.Step() || Parser::Trim(view.Text(0)) != "T") return;
    size_t from = out_.find(" from ");
    if (from == std::string::npos) from = out_.find(" FROM ");
    if (from == std::string::npos) return;
    std::string alias = tables_[0];
    // Once a table has an alias, SQLite no longer accepts the table's own name as a qualifier, so
    // "from t x" needs "x".rowid.
    for (const auto& [name, table] : aliases_)
      if (table == tables_[0] && name != table) alias = name;
    out_.insert(from, ", " + QuoteIdent(alias) + ".rowid");
    // Marks the last result column as one the caller did not ask for.
    s_.hiddenColumns = 1;
  }

  Connection& c_;
  Statement& s_;
  Tokens t_;
  size_t i_ = 0;
  std::string out_, limit_;
  std::vector<std::string> tables_;
  std::vector<size_t> tableAt_;
  std::map<std::string, std::string> aliases_;
  bool isInsert_ = false;
  std::vector<int> extendDepth_;  // parenthesis depth of each open EXTEND(
};

int StatementType(const std::string& word) {
  for (const TypeCode& t : kStatementTypes)
    if (word == t.word) return t.code;
  return 0;
}

// The token after a procedure call's argument list (its matching parenthesis), or `at` when the
// call has none.
size_t ArgumentsEnd(const std::vector<Token>& tokens, size_t at) {
  if (tokens[at].kind != Tok::Symbol || tokens[at].text != "(") return at;
  int depth = 0;
  for (size_t i = at; tokens[i].kind != Tok::End; ++i) {
    if (tokens[i].kind != Tok::Symbol) continue;
    if (tokens[i].text == "(") ++depth;
    if (tokens[i].text == ")" && --depth == 0) return i + 1;
  }
  throw SqlError{-201, "", 0};
}

// A statement ends at its last token or at a ";" that closes the text.
void RefuseTrailingText(const std::vector<Token>& tokens, size_t at) {
  if (tokens[at].kind == Tok::Symbol && tokens[at].text == ";") ++at;
  if (tokens[at].kind != Tok::End) throw SqlError{-201, "", 0};
}

}  // namespace

// Tokenizes the statement, sets its kind and type code, and writes SQL text only for queries and
// DML; the other kinds return early with their tokens kept in the statement. Statements that can
// run with no database open are recognised before the -349 check, so a new kind must be placed on
// the right side of it.
void Translate(Connection& c, Statement& s) {
  s.tokens = Tokenize(s.text, c.delimident);
  auto t = [&s](size_t i) -> const Token& { return i < s.tokens.size() ? s.tokens[i] : s.tokens.back(); };
  if (t(0).kind != Tok::Word) throw SqlError{-201, "", 0};
  // A reference into s.tokens, so the vector must not change while this function runs.
  const std::string& first = t(0).lower;
  s.sqType = StatementType(first);
  if (first == "create" && t(1).lower == "database") {
    s.kind = Kind::CreateDatabase;
    s.sqType = 12;
    return;
  }
  if (first == "drop" && t(1).lower == "database") {
    s.kind = Kind::DropDatabase;
    s.sqType = 13;
    return;
  }
  if (first == "database") {
    s.kind = Kind::SelectDatabase;
    return;
  }
  if (first == "close" && t(1).lower == "database") {
    s.kind = Kind::CloseDatabase;
    return;
  }
  // UPDATE STATISTICS has to be caught here, or it would reach the translator as an ordinary
  // UPDATE of a table named statistics.
  if (first == "set" || (first == "update" && t(1).lower == "statistics") || first == "lock" || first == "unlock") {
    s.kind = Kind::Set;
    if (first == "update") s.sqType = 53;
    return;
  }
  if (first == "begin" || first == "commit" || first == "rollback") {
    s.kind = Kind::Transaction;
    return;
  }
  if (first == "execute" && t(1).lower == "procedure") {
    s.kind = Kind::Procedure;
    s.sqType = 56;
    // The name may carry its owner: 'owner'.name or owner.name.
    size_t name = (t(2).kind == Tok::String || IsName(t(2))) && t(3).text == "." ? 4 : 2;
    if (!IsName(t(name))) throw SqlError{-201, "", 0};
    s.procedure = NameOf(t(name));
    // Index of the token after the name: the "(" of the arguments, or whatever ends a call without
    // any.
    s.procedureArguments = name + 1;
    RefuseTrailingText(s.tokens, ArgumentsEnd(s.tokens, name + 1));
    return;
  }
  if (!c.database) throw SqlError{-349, "", 0};
  if (IsDdl(s.tokens)) {
    s.kind = Kind::Ddl;
    return;
  }
  if (first != "select" && first != "insert" && first != "update" && first != "delete") throw SqlError{-201, "", 0};
  s.kind = first == "select" ? Kind::Query : Kind::Dml;
  if (first == "insert") {
    // Token 2 is the first after INSERT INTO; an owner and its dot move the table name to token 4.
    size_t at = 2;
    if (t(at).kind == Tok::String && t(at + 1).text == ".") at += 2;
    else if (IsName(t(at)) && t(at + 1).text == ".") at += 2;
    s.insertTable = NameOf(t(at));
  }
  Translator(c, s).Run();
}

}  // namespace ifx
