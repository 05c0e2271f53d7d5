// The painter's data definition: CREATE TABLE, ALTER TABLE ADD, MODIFY and DROP, DROP TABLE or
// VIEW, RENAME TABLE and COLUMN as statement texts laid out for the syntax view; the check of
// identifiers typed in the painter.
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_support.h"
#include "statement_layout.h"
#include "types.h"

namespace {

constexpr int kExtraRows = 10;
constexpr size_t kMaxNameChars = 128;
constexpr int kTypeTextChars = 96;
constexpr int kDbSpaceChars = 600;

struct Definition {
  TableRecord* table = nullptr;
  std::vector<ColumnRecord*> columns;
  std::u16string owner;  // quotes doubled in an ANSI database
};

// The table of the request with its columns, its names checked before any text is built.
// With `defaultOwner`, an empty owner becomes a copy of the request's DefaultOwner.
bool ReadDefinition(RequestBlock* request, Definition* d, bool defaultOwner, bool checkColumns, bool checkOldNames) {
  // The request carries the list's address as an integer; just the first record is read as the
  // table.
  auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  d->table = list && list->head ? static_cast<TableRecord*>(list->head->record) : nullptr;
  if (!d->table) return false;
  TableRecord* t = d->table;
  // The copy goes into the table record itself, so the caller's record has the owner from here on.
  if (defaultOwner && (!t->Owner || !t->Owner[0]) && request->DefaultOwner)
    t->Owner = HeapStrDup(request->RequestHeap, 0, request->DefaultOwner);
  // An empty owner is not checked and leaves d->owner empty, which Qualified writes as ''.
  if (t->Owner && t->Owner[0] && !CheckOwnerName(request, t->Owner, &d->owner)) return false;
  if (!CheckTableName(request, t->Name)) return false;
  d->columns = ColumnsOf(t);
  // The first name that fails ends the reading, and the callers return before they begin a
  // statement text.
  for (const ColumnRecord* c : d->columns) {
    if (checkColumns && !CheckName(request, u"column name", c->Name)) return false;
    if (checkOldNames && !CheckName(request, u"column name", c->OldName)) return false;
  }
  return true;
}

std::u16string Lower(std::u16string text) {
  // Only A to Z change, whatever the locale; other letters stay as they are.
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

std::u16string TableName(const TableRecord* table) { return std::u16string(table->Name).substr(0, kMaxNameChars); }

// The owner stands in quotes and the name does not: owner joe and name orders give 'joe'.orders.
std::u16string Qualified(const Definition& d, const std::u16string& name) { return u"'" + d.owner + u"'." + name; }

// The column's type text as the type request gives it, or none.
std::u16string TypeTextOf(RequestBlock* request, const ColumnRecord* column) {
  WCHAR text[kTypeTextChars] = {};
  // TypeText takes its input from the request's own argument fields, so this overwrites
  // SecondArgument, which held the table list. ReadDefinition must therefore have run before.
  request->IntArgument = column->TypeId;
  // Scale goes into the upper and length into the lower 16 bits: scale 2 and length 10 give 2 *
  // 65536 + 10 = 131082.
  request->SecondArgument = (INT64(column->Scale & 0xffff) << 16) | (column->Length & 0xffff);
  request->ThirdArgument = text;
  TypeText(request);
  // The buffer lives on this function's stack, so its address must not stay in the request.
  request->ThirdArgument = nullptr;
  auto* result = reinterpret_cast<const WCHAR*>(static_cast<intptr_t>(request->ResultValue));
  request->ResultValue = 0;
  // The result may point into the local buffer, so it is returned as a string of its own.
  return result ? result : u"";
}

// A literal default stands in quotes; its own quotes are doubled for the statement.
std::u16string DefaultLiteral(RequestBlock* request, const std::u16string& text) {
  // Text without a quote at both ends, such as CURRENT or a number, passes unchanged. The size
  // test keeps a single quote character from counting as both ends. 'O'Brien' is stripped to
  // O'Brien and comes back as 'O''Brien'.
  if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') return text;
  return u"'" + SqlLiteral(request, text.substr(1, text.size() - 2).c_str()) + u"'";
}

std::u16string DefaultPart(RequestBlock* request, const ColumnRecord* column) {
  if (!column->DefaultText) return u"";
  std::u16string text = column->DefaultText;
  std::u16string part = u" DEFAULT " + DefaultLiteral(request, text);
  // The comparison ignores case, and the text keeps the case it was typed in: current gives "
  // DEFAULT current YEAR TO FRACTION(5) ".
  if (_wcsicmp(column->DefaultText, u"CURRENT") == 0) part += u" YEAR TO FRACTION(5) ";
  return part;
}

// " IN <DBSPACE>" from the product's profile, or nothing.
std::u16string DbSpaceClause() {
  WCHAR value[kDbSpaceChars] = {};
  GetProfileValue(u"database", u"DBSpace", u"", value, kDbSpaceChars);
  std::u16string space = value;
  // A star counts as no dbspace, like an empty value. Otherwise a to z are raised, so dbs1 gives "
  // IN DBS1".
  if (space.empty() || space == u"*") return u"";
  for (char16_t& c : space)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return u" IN " + space;
}

void Row(const std::u16string& text) {
  WriteStatementText(text);
  EndStatementRow(false);
}

void Finish(RequestBlock* request) {
  // The last row has to be closed before the statement is appended, and the text is ended only
  // after that.
  EndStatementRow(true);
  AppendStatement(request);
  EndStatementText(request);
}

// One row for each column and a fixed reserve for the other lines: 5 columns ask for 15 rows.
int RowsFor(const Definition& d) { return int(d.columns.size()) + kExtraRows; }

// The columns of ADD and MODIFY: name, type, default and, for MODIFY, NOT NULL.
void AlterColumns(RequestBlock* request, const Definition& d, const char16_t* action, bool notNull) {
  BeginStatementText(request, RowsFor(d));
  Row(u"ALTER TABLE " + Qualified(d, d.table->Name));
  WriteStatementText(action);
  for (size_t p = 0; p < d.columns.size(); ++p) {
    const ColumnRecord* c = d.columns[p];
    WriteStatementText(std::u16string(c->Name) + u" " + TypeTextOf(request, c) + DefaultPart(request, c));
    if (notNull && c->Nulls == 21) WriteStatementText(u" NOT NULL");
    // The comma closes the row, so each further column starts a new one. The last column has no
    // comma and shares its row with the closing bracket.
    if (p + 1 < d.columns.size()) Row(u",");
  }
  WriteStatementText(u")");
  Finish(request);
}

}  // namespace

void ValidateIdentifier(RequestBlock* request) {
  // Refusal is set first, and 0 is reached only when the whole text has passed, so each early
  // return means refused. Null and empty text are refused too.
  request->ReturnCode = 1;
  auto* text = reinterpret_cast<const WCHAR*>(static_cast<intptr_t>(request->SecondArgument));
  auto letter = [](WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 128; };
  // The first character must be a letter or lie at 128 or above; digits and the underscore count
  // only after it. So a_1 passes, while _a and 1a do not.
  if (!text || !letter(text[0])) return;
  for (const WCHAR* c = text + 1; *c; ++c)
    if (!letter(*c) && !(*c >= u'0' && *c <= u'9') && *c != u'_') return;
  request->ReturnCode = 0;
}

void CreateTable(RequestBlock* request) {
  Definition d;
  if (!ReadDefinition(request, &d, true, true, false)) return;
  bool compact = request->CompactStatements != 0;
  // Without a connection, and unless the request keeps its type ids, the ids are derived again
  // from the host types. This is written into the record and must come before TypeTextOf, which
  // reads TypeId.
  bool recompute = request->ConnectionCount == 0 && request->KeepTypeIds == 0;
  LONG numColumns = d.table->NumColumns;
  BeginStatementText(request, RowsFor(d));
  // Here the name is cut to kMaxNameChars and lowered; the other statements write it as it stands
  // in the record.
  WriteStatementText(u"CREATE TABLE " + Qualified(d, Lower(TableName(d.table))));
  if (!compact) EndStatementRow(false);
  WriteStatementText(u"(");
  for (size_t p = 1; p <= d.columns.size(); ++p) {
    ColumnRecord* c = d.columns[p - 1];
    if (recompute) c->TypeId = HostTypeToTypeIdOf(c->HostType);
    std::u16string type = TypeTextOf(request, c);
    // A column without a type text is written with question marks, so the gap shows in the
    // statement; ADD and MODIFY write nothing in that place.
    WriteStatementText(std::u16string(c->Name) + u" " + (type.empty() ? u"?????" : type) + DefaultPart(request, c));
    if (c->Nulls == 21) WriteStatementText(u" NOT NULL");
    // The comma follows NumColumns, not the length of the list, so the two must agree: with 3
    // columns, positions 1 and 2 get a comma and 3 gets none.
    if (LONG(p) < numColumns) {
      WriteStatementText(u",");
      if (!compact) EndStatementRow(false);
    }
  }
  WriteStatementText(u")");
  // In compact form no row is ended anywhere in this method, so the whole statement stays on one
  // row.
  if (!compact) EndStatementRow(true);
  WriteStatementText(DbSpaceClause());
  if (!compact) EndStatementRow(true);
  AppendStatement(request);
  EndStatementText(request);
}

void AlterAddColumns(RequestBlock* request) {
  Definition d;
  // The default owner is not filled in for ALTER TABLE, so a table without an owner is written
  // with empty quotes.
  if (ReadDefinition(request, &d, false, true, false)) AlterColumns(request, d, u"ADD (", false);
}

void AlterModifyColumns(RequestBlock* request) {
  Definition d;
  if (ReadDefinition(request, &d, false, true, false)) AlterColumns(request, d, u"MODIFY (", true);
}

void AlterDropColumns(RequestBlock* request) {
  Definition d;
  if (!ReadDefinition(request, &d, false, true, false)) return;
  BeginStatementText(request, RowsFor(d));
  Row(u"ALTER TABLE " + Qualified(d, d.table->Name));
  WriteStatementText(u"DROP (");
  for (size_t p = 0; p < d.columns.size(); ++p) {
    WriteStatementText(d.columns[p]->Name);
    if (p + 1 < d.columns.size()) Row(u",");
  }
  WriteStatementText(u")");
  Finish(request);
}

void DropTable(RequestBlock* request) {
  Definition d;
  // Column names are not checked, since the statement does not contain them.
  if (!ReadDefinition(request, &d, true, false, false)) return;
  BeginStatementText(request, kExtraRows);
  WriteStatementText((d.table->IsView ? u"DROP VIEW " : u"DROP TABLE ") + Qualified(d, d.table->Name));
  Finish(request);
}

void RenameTable(RequestBlock* request) {
  Definition d;
  // OldName is the existing table and Name the new one; both are checked because both enter the
  // statement.
  if (!ReadDefinition(request, &d, false, false, false) || !CheckTableName(request, d.table->OldName)) return;
  BeginStatementText(request, kExtraRows);
  Row(u"RENAME TABLE " + Qualified(d, d.table->OldName));
  // The new name goes without an owner.
  WriteStatementText(u"TO " + std::u16string(d.table->Name));
  Finish(request);
}

void RenameColumns(RequestBlock* request) {
  Definition d;
  if (!ReadDefinition(request, &d, false, true, true)) return;
  BeginStatementText(request, RowsFor(d));
  for (const ColumnRecord* c : d.columns) {
    // Each column gets a statement of its own: the text is restarted, written and appended in
    // every pass, while the buffer is begun and ended once around the loop. Two columns give two
    // RENAME COLUMN statements.
    RestartStatementText();
    WriteStatementText(u"RENAME COLUMN " + Qualified(d, d.table->Name) + u"." + c->OldName + u" TO " + c->Name);
    EndStatementRow(true);
    AppendStatement(request);
  }
  EndStatementText(request);
}
