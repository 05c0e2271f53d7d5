// Stored procedures: CREATE keeps the text in sysprocbody, EXECUTE PROCEDURE runs it statement by
// statement.
#include <algorithm>
#include <map>

#include "catalog.h"

namespace ifx {
namespace {

// Token offsets point into `text`, and BodyStatement cuts its SQL out of `text` by them, so
// `tokens` and `text` must come from the same string.
struct Procedure {
  std::vector<std::string> params;
  std::vector<ColumnType> paramTypes;
  std::vector<ColumnType> returns;
  std::vector<Token> tokens;  // the whole CREATE text
  size_t body = 0;            // first token of the body
  std::string text;
};

// Returns false when the name has no sysprocedures row. Otherwise it parses the header again on
// each call, since the parameter and return types are taken from the stored text and not from
// catalog columns.
bool LoadProcedure(Database& db, const std::string& name, Procedure* out) {
  Query id(db.db, "SELECT procid FROM sysprocedures WHERE procname = ?");
  id.Bind(1, name);
  if (!id.Step()) return false;
  // The pieces are cut by length, so a word may straddle two rows: they must be joined in seqno
  // order before Tokenize sees them.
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
    // An optional ";" after the return types belongs to the header; taking it here makes `body`
    // the first token of the first statement.
    p.AcceptSymbol(";");
  }
  out->body = p.Position();
  return true;
}

// One body statement as SQL text with "?" for each use of a parameter, and the values in order.
std::string BodyStatement(const Procedure& proc, size_t from, size_t to, const std::map<std::string, Cell>& values,
                          std::vector<Cell>* bound) {
  std::string text;
  // `last` is the offset of the first character not yet copied. Copying slices of the source keeps
  // spacing and literals as written: with qty a variable, "n + qty" becomes "n + ?".
  size_t last = proc.tokens[from].offset;
  for (size_t i = from; i < to; ++i) {
    const Token& t = proc.tokens[i];
    // A word after "." is the column of a qualified name, so t.qty stays a column even where a
    // variable qty exists.
    if (t.kind == Tok::Word && values.count(t.lower) && (i == 0 || proc.tokens[i - 1].text != ".")) {
      text += proc.text.substr(last, t.offset - last) + "?";
      // One value is pushed for each use, so a variable named twice gives two "?" and two entries,
      // in the order of the marks.
      bound->push_back(values.at(t.lower));
      last = t.offset + t.text.size();
    }
  }
  // Reads tokens[to], so `to` must be a valid index: it is the token that ends the statement, not
  // one past the array.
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
  // The loop does not stop at the first match, so `close` ends as the last END PROCEDURE or END
  // FUNCTION. Zero can mean "none", as the search starts after the name.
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
  // On an empty table this gives 0 + 1 = 1.
  Query next(db.db, "SELECT coalesce(max(procid), 0) + 1 FROM sysprocedures");
  next.Step();
  int64_t procid = std::max<int64_t>(next.Int(0), 1);
  Query row(db.db, "INSERT INTO sysprocedures VALUES (?, ?, ?, 'O', 0, 0, 0, 0, ?, ?)");
  row.Bind(1, q.name).Bind(2, OwnerOf(c, q)).Bind(3, procid).Bind(4, numargs).Bind(5, function ? "f" : "t").Step();
  // The whole source is stored, from CREATE on, because LoadProcedure expects to parse the header
  // from it again.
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
  // The body rows must go with the catalog row. CREATE takes max(procid) + 1, so after dropping
  // the highest id, say 7, the next procedure is 7 again and would pick up text left behind.
  DeleteRows(db, {"sysprocbody", "sysprocedures"}, "procid", procid);
  // A parameter list after the name is read past; the name alone selects the procedure.
  if (p.AcceptSymbol("(")) {
    while (!p.AtEnd() && !p.AcceptSymbol(")")) p.Next();
  }
}

// False covers no database, an unknown name and a procedure without return types alike. An unknown
// name is no error here: ExecuteProcedure raises -674 for it.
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
    // Searching backwards finds the last ")", so calls nested in the arguments stay whole.
    size_t close = s.tokens.size() - 1;
    while (close > open && s.tokens[close].text != ")") --close;
    // Takes the text strictly between the parentheses: for "(1, 2)" with "(" at offset 20 and ")"
    // at 25, it is 4 characters from 21, "1, 2".
    std::string list = s.text.substr(s.tokens[open].offset + 1, s.tokens[close].offset - s.tokens[open].offset - 1);
    Statement eval;
    eval.connection = &c;
    eval.text = "select " + list;
    eval.plainQuery = true;
    Translate(c, eval);
    if (sqlite3_prepare_v2(c.database->db, eval.sql.c_str(), -1, &eval.stmt, nullptr) != SQLITE_OK)
      throw SqlError{-201, "", 0};
    // The caller's host variables fill the "?" marks of the argument list; the body sees them only
    // as parameters.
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
    if (proc.tokens[i].lower == "end" &&
        (proc.tokens[i + 1].lower == "procedure" || proc.tokens[i + 1].lower == "function"))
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
          // The name without a comma after it is the last, and what follows is its type. In DEFINE
          // a, b INT the step of 2 goes from a to b, then INT ends the loop.
          if (proc.tokens[i + 1].text != ",") break;
        }
        at = stop + 1;
        continue;
      }
      if (word == "let" && stop > at + 3 && proc.tokens[at + 2].text == "=") {
        std::string name = proc.tokens[at + 1].lower;
        if (!values.count(name)) throw SqlError{-217, name, 0};
        std::vector<Cell> row;
        // The expression is bound with the values held before the assignment. With x at 4, LET x =
        // x + 1 runs "select ? + 1" with 4 and stores 5.
        RunWithValues(c, "select " + BodyStatement(proc, at + 3, stop, values, &bound), bound, &row);
        // A select that finds no row assigns NULL.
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
        // RETURN ends the whole run, so a call yields at most one row; a bare RETURN adds an empty
        // one.
        rows->push_back(row);
        return;
      }
      // Other statements run for their effect: with no row vector given, a query's result is
      // dropped.
      RunWithValues(c, BodyStatement(proc, at, stop, values, &bound), bound, nullptr);
    }
    at = stop + 1;
  }
}

}  // namespace ifx
