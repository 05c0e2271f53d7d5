/*
 * Checks and escapes names before they enter SQL text, and brings catalog rows back into records.
 * A name passes the identifier or owner test, then a trip through the client code set and back; a
 * refusal reports through LibraryFailure and answers false. For a query, the caller starts with
 * BeginHostVars, adds outputs and inputs, then fetches. Successive rows land in the same bound
 * buffers, so the row callback must copy what it wants to keep. The host variable lists belong to
 * no request, so one query's setup must not be mixed with another's.
 */
#include "catalog_support.h"

#include <cstring>

#include "qvbase_db.h"

namespace {

constexpr int kMaxNameChars = 128;

// Letters of other scripts stand in names as the server's locale allows them.
bool IsIdentifierStart(WCHAR c) {
  // Codes from 128 up pass unexamined, so a fullwidth quote counts as a letter here;
  // SurvivesCodeSet refuses it later if the client code page changes it.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 128;
}
bool IsIdentifierChar(WCHAR c) { return IsIdentifierStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

// An empty name fails at once, its first character being the terminator. 128 characters pass and
// 129 fail, which fits a 129-character field with its terminator.
bool IsIdentifier(const WCHAR* name) {
  if (!name || !IsIdentifierStart(name[0])) return false;
  int length = 0;
  for (; name[length]; ++length)
    if (!IsIdentifierChar(name[length])) return false;
  return length <= kMaxNameChars;
}

// Any printable text without control characters, as a quoted owner of an ANSI database.
bool IsQuotableOwner(const WCHAR* owner) {
  // Quotes and blanks pass, because the owner will stand quoted with its own quotes doubled; codes
  // below the blank, such as a tab, do not.
  if (!owner || !owner[0]) return false;
  int length = 0;
  for (; owner[length]; ++length)
    if (owner[length] < u' ') return false;
  return length <= kMaxNameChars;
}

void RefuseName(RequestBlock* request, const char16_t* what, const WCHAR* name) {
  std::u16string text = u"The ";
  text += what;
  text += u" \"";
  text += std::u16string_view(name ? name : u"").substr(0, kMaxNameChars);
  text += u"\" is not a valid name in this database; nothing was sent to the server.";
  LibraryFailure(request, text.c_str());
}

template <typename T>
void AddOut(int ctype, T* data, int bytes, int16_t* indicator) {
  EsqlAddOutputVar(ctype, data, bytes, indicator);
}

}  // namespace

const WCHAR* TableOwnerOf(const RequestBlock* request) { return Load<WCHAR*>(request->TableOwner); }
const WCHAR* MainTextOf(const RequestBlock* request) { return static_cast<const WCHAR*>(request->MainText); }
// Without a session this is false, so owner checks then use the stricter identifier rule.
bool IsAnsi(const RequestBlock* request) { return request->Session && (request->Session->SessionFlags & SESSION_ANSI); }
CodeSetConverter* ConverterOf(const RequestBlock* request) {
  return request->Session ? request->Session->Converter : nullptr;
}

// The text is emptied first, so a null `from` leaves an empty string and not the previous name.
void NarrowName(const RequestBlock* request, CatalogText& to, const WCHAR* from, bool lower) {
  to.text[0] = 0;
  if (from) ToNarrowInto(ConverterOf(request), to.text, from, kCatalogTextBytes);
  if (lower) _strlwr(to.text);
}

WCHAR* WideText(const RequestBlock* request, const char* from, int count) {
  return ToWideN(ConverterOf(request), from, count, 1);
}

void WideInto(const RequestBlock* request, WCHAR* to, const char* from, int count) {
  ToWide(ConverterOf(request), to, from, count, 1);
}

void* NewRecord(RequestBlock* request, SIZE_T bytes) { return HeapAllocIn(request->RequestHeap, 0, bytes); }
QvList* NewList() { return ListCreate(); }
void SetResultList(RequestBlock* request, QvList* list) {
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(list));
}

void BeginHostVars() {
  EsqlBeginOutputVars();
  EsqlBeginInputVars();
}
void OutText(char* buffer, int bytes, int16_t* indicator) { AddOut(CCHARTYPE, buffer, bytes, indicator); }
void OutShort(int16_t* value, int16_t* indicator) { AddOut(CSHORTTYPE, value, 2, indicator); }
void OutInt(int32_t* value, int16_t* indicator) { AddOut(CINTTYPE, value, 4, indicator); }
void OutLong(int32_t* value, int16_t* indicator) { AddOut(CLONGTYPE, value, 4, indicator); }
void InText(const char* text) {
  // The length includes the terminator: "abc" is bound with 4 bytes.
  EsqlAddInputVar(CCHARTYPE, const_cast<char*>(text), int(std::strlen(text)) + 1, nullptr, nullptr);
}
void InInt(const int32_t* value) { EsqlAddInputVar(CINTTYPE, const_cast<int32_t*>(value), 4, nullptr, nullptr); }
void InLong(const int32_t* value) { EsqlAddInputVar(CLONGTYPE, const_cast<int32_t*>(value), 4, nullptr, nullptr); }

int SqlCode() { return *EsqlSqlCode(); }

// Needs a request with a session. PartList and OutParts must get the same count, or select list
// and host variables no longer line up.
int PartCountOf(const RequestBlock* request) { return request->Session->ServerKind ? kMaxParts : 8; }

// PartList("i_", 2) gives " , i_part1 , i_part2"; the leading comma means it must follow another
// column.
std::string PartList(const char* prefix, int parts) {
  std::string text;
  for (int i = 1; i <= parts; ++i) text += std::string(" , ") + prefix + "part" + std::to_string(i);
  return text;
}

void OutParts(int32_t* parts, int count) {
  for (int i = 0; i < count; ++i) OutInt(&parts[i]);
}

// The sign marks direction and is dropped: {3, -5, 0} stores 3 and 5 and answers 2. When only 8
// parts were fetched, the caller must have zeroed the rest of the array, since the scan runs up to
// 16.
LONG StoreParts(const int32_t* parts, void* to) {
  LONG count = 0;
  for (; count < kMaxParts && parts[count] != 0; ++count) {
    LONG part = parts[count] < 0 ? -parts[count] : parts[count];
    std::memcpy(static_cast<char*>(to) + count * sizeof part, &part, sizeof part);
  }
  return count;
}

int FetchCatalogRowsUntil(const char* cursor, const char* text, const std::function<bool()>& row, bool* opened) {
  if (opened) *opened = false;
  // A failed declare or open answers 0, just like an empty result; `opened` is how a caller tells
  // them apart.
  if (EsqlDeclareStaticCursor(cursor, text) != 0) return 0;
  void* handle = EsqlFindCursor(1, cursor, kCursorForOpen);
  if (EsqlOpenCursor(1, handle, nullptr, nullptr, nullptr, 0, 0) != 0) return 0;
  if (opened) *opened = true;
  const ifx_fetchspec_t next = {0, 1, 0, 0};
  int rows = 0;
  bool more = true;
  while (more && EsqlFetch(1, handle, nullptr, nullptr, 0, &next) == 0) {
    // Counted before `row` runs, so the row that stops the fetching is included.
    ++rows;
    more = row();
  }
  // When `row` stops early, the last fetch succeeded and its code is not 100, hence the separate
  // test of `more`.
  if ((!more || SqlCode() == 100) && EsqlCloseCursor(1, handle) == 0) EsqlFreeCursor(cursor);
  return rows;
}

int FetchCatalogRows(const char* cursor, const char* text, const std::function<void()>& row, bool* opened) {
  return FetchCatalogRowsUntil(cursor, text, std::function<bool()>([&row] {
                                 row();
                                 return true;
                               }),
                               opened);
}

namespace {
// The order is the `which` of TableFont and SetTableFont, which must stay within 0 to 2.
constexpr size_t kFontOffsets[] = {offsetof(TableRecord, DataFont), offsetof(TableRecord, HeadingFont),
                                   offsetof(TableRecord, LabelFont)};
}

LOGFONTW TableFont(const TableRecord* table, int which) {
  LOGFONTW font;
  std::memcpy(&font, reinterpret_cast<const char*>(table) + kFontOffsets[which], sizeof font);
  return font;
}

void SetTableFont(TableRecord* table, int which, const LOGFONTW& font) {
  std::memcpy(reinterpret_cast<char*>(table) + kFontOffsets[which], &font, sizeof font);
}

// The vector borrows the records in list order; a table without a list gives an empty one.
std::vector<ColumnRecord*> ColumnsOf(const TableRecord* table) {
  std::vector<ColumnRecord*> columns;
  auto* list = static_cast<QvList*>(table->Columns);
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next)
    columns.push_back(static_cast<ColumnRecord*>(item->record));
  return columns;
}

// The owner alone is enough. Table names are compared exactly, in lower case, whatever the owner.
bool IsSystemTableName(const WCHAR* owner, const WCHAR* name) {
  if (owner && _wcsicmp(owner, u"system") == 0) return true;
  for (const WCHAR* table : {u"qvcattbl", u"qvcatcol", u"qvcatvld", u"qvcatedt", u"qvcatfmt"})
    if (name && std::u16string_view(name) == table) return true;
  return false;
}

bool CheckName(RequestBlock* request, const char16_t* what, const WCHAR* name) {
  // IsIdentifier comes first because it turns away null, which SurvivesCodeSet cannot compare.
  if (IsIdentifier(name) && SurvivesCodeSet(request, name)) return true;
  RefuseName(request, what, name);
  return false;
}

bool CheckTableName(RequestBlock* request, const WCHAR* name) { return CheckName(request, u"table name", name); }

// `quoted` is written only on success. In an ANSI database a'b is accepted and becomes a''b;
// elsewhere the quote makes it fail as an identifier.
bool CheckQuotableName(RequestBlock* request, const char16_t* what, const WCHAR* name, std::u16string* quoted) {
  bool valid = IsAnsi(request) ? IsQuotableOwner(name) : IsIdentifier(name);
  if (!valid || !SurvivesCodeSet(request, name)) {
    RefuseName(request, what, name);
    return false;
  }
  *quoted = SqlLiteral(request, name);
  return true;
}

bool CheckOwnerName(RequestBlock* request, const WCHAR* owner, std::u16string* quoted) {
  return CheckQuotableName(request, u"owner name", owner, quoted);
}

std::u16string ClientForm(const RequestBlock* request, const WCHAR* text) {
  CodeSetConverter* converter = ConverterOf(request);
  // Without a converter the text is returned as it is, so SurvivesCodeSet then holds for it.
  if (!converter || !text) return text ? text : u"";
  char* narrow = ToNarrow(converter, text, -1);
  WCHAR* wide = narrow ? ToWideN(converter, narrow, -1, 0) : nullptr;
  // A failed conversion gives an empty text, which makes SurvivesCodeSet refuse a name that was
  // not empty.
  std::u16string out = wide ? wide : u"";
  FreeConverted(converter, wide);
  FreeConverted(converter, narrow);
  return out;
}

bool SurvivesCodeSet(const RequestBlock* request, const WCHAR* text) { return ClientForm(request, text) == text; }

std::u16string SqlLiteral(RequestBlock* request, const WCHAR* text) {
  WCHAR* escaped = EscapeSqlLiteral(request->RequestHeap, 0, ClientForm(request, text).c_str());
  std::u16string out = escaped ? escaped : u"";
  HeapFreeIn(request->RequestHeap, escaped);
  return out;
}

WCHAR* HeapText(RequestBlock* request, const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(HeapAllocIn(request->RequestHeap, 0, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

std::string NarrowText(const RequestBlock* request, const std::u16string& text) {
  char* narrow = ToNarrow(ConverterOf(request), text.c_str(), -1);
  std::string out = narrow ? narrow : "";
  FreeConverted(ConverterOf(request), narrow);
  return out;
}
