// Large values of one column of one row: BYTE and TEXT through an in-memory locator, BLOB and
// CLOB through the client's smart large-object calls; TEXT and CLOB converted to UTF-16.
#include <cstring>
#include <string>

#include "codeset.h"
#include "session.h"

namespace {

constexpr int kNameBytes129 = 129;
constexpr LONG KIND_BYTE = 11, KIND_TEXT = 12, KIND_BLOB = 91, KIND_CLOB = 92;
constexpr int kBufferTooSmall = -451;
constexpr int kLoRead = 4, kLoWrite = 2;
constexpr int MODE_CURSOR = 0, MODE_STATEMENT = 1, MODE_OPEN = 256, MODE_PREPARED = 257;
const ifx_fetchspec_t kFetchNext = {0, 1, 0, 0};

// These names tie the steps together: a statement is prepared, looked up, declared, opened and
// freed by the same text, so each step must use the same constant.
char kSelectStatement[] = "wbstmtid";
char kSelectCursor[] = "wbcursor";
char kUpdateStatement[] = "qblob";
char kLoSelectStatement[] = "lobid";
char kLoSelectCursor[] = "lobcur";
char kLoUpdateStatement[] = "lobupid";

int SqlCode() { return *EsqlSqlCode(); }
bool IsSmart(LONG kind) { return kind == KIND_BLOB || kind == KIND_CLOB; }
// With BinTxtBlob set, TEXT and CLOB pass through as raw bytes, just like BYTE and BLOB.
bool ConvertsText(const SessionBlock* session, LONG kind) {
  return !session->BinTxtBlob && (kind == KIND_TEXT || kind == KIND_CLOB);
}

// Changes letters in place and keeps the length, so a position found in the lowered copy is valid
// in the original text. TableText and WhereClause rely on this.
std::u16string LowerAscii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

HANDLE BlobHeap(const RequestBlock* request) { return static_cast<HANDLE>(request->FifthArgument); }

// A value block is a LONG byte count followed directly by the bytes. The count excludes itself and
// is copied with memcpy, so the block needs no particular alignment.
LONG BlobLength(const void* block) {
  LONG length;
  std::memcpy(&length, block, sizeof length);
  return length;
}
char* BlobBytes(void* block) { return static_cast<char*>(block) + sizeof(LONG); }

// Sets only the length; the caller fills the bytes. Null means that the heap gave no memory, and
// reporting that is left to the caller.
void* NewBlob(HANDLE heap, UINT64 tag, LONG length) {
  void* block = HeapAllocIn(heap, tag, SIZE_T(length) + sizeof(LONG));
  if (block) std::memcpy(block, &length, sizeof length);
  return block;
}

// The null result lets a caller report and return in one expression.
void* OutOfMemory(RequestBlock* request) {
  LibraryFailure(request, u"Out of memory.");
  return nullptr;
}

// ---- texts between UTF-16 and the client code set ---------------------------------------------

void* WideToTextBlob(RequestBlock* request, const void* value) {
  SessionBlock* session = request->Session;
  if (!value) return nullptr;
  // The session decides who converts: its code set converter or the Windows code page functions.
  // The two paths allocate differently, which is why ReleaseTextBlob tests the same flag.
  if (session->STRbyCharset) {
    void* block = ToNarrowBlock(session->Converter, value);
    return block ? block : OutOfMemory(request);
  }
  LONG length = BlobLength(value);
  // Fewer than two bytes hold no UTF-16 character. The null result carries no error report, so
  // callers tell it from a lack of memory by ReturnCode.
  if (length <= 1) return nullptr;
  const auto* wide = reinterpret_cast<const WCHAR*>(static_cast<const char*>(value) + sizeof(LONG));
  UINT codePage = session->UnicodeMode ? CP_UTF8 : CP_ACP;
  // The length counts bytes: 7 bytes give 3 characters, and the odd last byte is ignored.
  int characters = length / 2;
  // The first call only measures, the second one converts into a block of exactly that size.
  int bytes = WideCharToMultiByte(codePage, 0, wide, characters, nullptr, 0, nullptr, nullptr);
  void* block = NewBlob(request->RequestHeap, RequestTag(request), bytes);
  if (!block) return OutOfMemory(request);
  int written = WideCharToMultiByte(codePage, 0, wide, characters, BlobBytes(block), bytes, nullptr, nullptr);
  LONG kept = written > 0 ? written : bytes;
  std::memcpy(block, &kept, sizeof kept);
  return block;
}

void* TextBlobToWide(RequestBlock* request, void* value, HANDLE heap, UINT64 tag) {
  SessionBlock* session = request->Session;
  if (!value) return nullptr;
  if (session->STRbyCharset) {
    void* block = ToWideBlock(session->Converter, value, heap, tag);
    // Null for an empty source is a normal result; null for a source with bytes is reported as a
    // lack of memory.
    return block || BlobLength(value) <= 0 ? block : OutOfMemory(request);
  }
  LONG length = BlobLength(value);
  if (length <= 0) return nullptr;
  UINT codePage = session->UnicodeMode ? CP_UTF8 : CP_ACP;
  int characters = MultiByteToWideChar(codePage, 0, BlobBytes(value), length, nullptr, 0);
  // The new length counts bytes again: 5 ASCII bytes become 5 characters and a block of 10 bytes,
  // without a terminating null.
  void* block = NewBlob(heap, tag, characters * 2);
  if (!block) return OutOfMemory(request);
  int written = MultiByteToWideChar(codePage, 0, BlobBytes(value), length, reinterpret_cast<WCHAR*>(BlobBytes(block)),
                                    characters);
  LONG bytes = written * 2;
  std::memcpy(block, &bytes, sizeof bytes);
  return block;
}

// ---- the column's kind --------------------------------------------------------------------------

void LowerName(const SessionBlock* session, char* name) {
  // Quotes are treated as delimiters only when DelimIdent starts with "YES"; otherwise a quoted
  // name keeps its quotes and is lowered like any other.
  bool delimited = std::strncmp(session->LoginBlock.DelimIdent, "YES", 3) == 0;
  if (delimited && name[0] == '"') {
    // A delimited name is looked up as the catalog holds it: without its quotes.
    size_t length = std::strlen(name);
    // `end` is the index of the closing quote, or the full length if there is none. For "Ab" in
    // quotes the length is 4 and `end` is 3, so two characters move to the front and the null goes
    // to index 2. A lone quote becomes an empty name.
    size_t end = length > 1 && name[length - 1] == '"' ? length - 1 : length;
    std::memmove(name, name + 1, end - 1);
    name[end - 1] = 0;
    return;
  }
  for (char* c = name; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
}

// The table named by the request: FourthArgument, else the first word after "from" in MainText.
std::u16string TableText(const RequestBlock* request) {
  auto* table = static_cast<const WCHAR*>(request->FourthArgument);
  if (table && *table) return table;
  auto* text = static_cast<const WCHAR*>(request->MainText);
  std::u16string lower = LowerAscii(text ? text : u"");
  // For "from Orders where id = 1" the match is at 0, the name starts at 5 and ends before 11. The
  // result is cut from the original text, so "Orders" keeps its case until LowerName handles it.
  size_t from = lower.find(u"from");
  if (from == lower.npos) return {};
  size_t start = lower.find_first_not_of(u" \t\r\n", from + 4);
  if (start == lower.npos) return {};
  size_t end = lower.find_first_of(u" \t\r\n,;", start);
  return std::u16string(text + start, (end == lower.npos ? lower.size() : end) - start);
}

// The buffers start as zeros, so a part that is not filled in reads as an empty string;
// ColumnLobKind tests the owner that way.
struct LobLookup {
  char Column[kNameBytes129] = {};
  char Table[kNameBytes129] = {};
  char Owner[kNameBytes129] = {};
};

LobLookup LookupNames(RequestBlock* request) {
  SessionBlock* session = request->Session;
  LobLookup names;
  ToNarrowInto(session->Converter, names.Column, static_cast<const WCHAR*>(request->ThirdArgument), kNameBytes129);
  std::u16string table = TableText(request);
  // Text before the first dot is the owner: "bob.items" gives owner "bob" and table "items".
  // Without a dot the request's LogId, if present, stands in as the owner.
  size_t dot = table.find(u'.');
  if (dot != table.npos) {
    ToNarrowInto(session->Converter, names.Owner, table.substr(0, dot).c_str(), kNameBytes129);
    table = table.substr(dot + 1);
  } else if (request->LogId) {
    ToNarrowInto(session->Converter, names.Owner, request->LogId, kNameBytes129);
  }
  ToNarrowInto(session->Converter, names.Table, table.c_str(), kNameBytes129);
  // Only column and table are lowered; the owner goes into the comparison as it was given.
  LowerName(session, names.Column);
  LowerName(session, names.Table);
  return names;
}

// The flags index the table as 0 or 1. The placeholders stand in the order column, table, owner,
// and the caller must register its inputs in that order and its outputs in the order of the select
// list.
const char* KindQuery(bool withOwner, bool extended) {
  static const char* const kQueries[2][2] = {
      {"select coltype from 'informix' . syscolumns where colname = ? and tabid = ( select tabid from 'informix' . "
       "systables where 'informix' . systables . tabname = ? )",
       "select coltype , extended_id from 'informix' . syscolumns where colname = ? and tabid = ( select tabid from "
       "'informix' . systables where 'informix' . systables . tabname = ? )"},
      {"select coltype from 'informix' . syscolumns where colname = ? and tabid = ( select tabid from 'informix' . "
       "systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )",
       "select coltype , extended_id from 'informix' . syscolumns where colname = ? and tabid = ( select tabid from "
       "'informix' . systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )"},
  };
  return kQueries[withOwner][extended];
}

// The kind of the column: the low byte of its coltype, 91 for BLOB and 92 for CLOB; 0 when the
// catalog has no such column. ResultValue tells whether the lookup succeeded.
LONG ColumnLobKind(RequestBlock* request) {
  SessionBlock* session = request->Session;
  LobLookup names = LookupNames(request);
  // Without an owner, the table alone names the column's table.
  bool withOwner = (session->SessionFlags & SESSION_ANSI) && names.Owner[0];
  // Servers before major version 9 are asked for coltype alone. extendedId then stays 0, so the
  // BLOB and CLOB tests below cannot match.
  bool extended = session->ServerMajor >= 9;
  LONG coltype = 0, extendedId = 0;
  EsqlBeginInputVars();
  EsqlAddInputVar(CCHARTYPE, names.Column, kNameBytes129, nullptr, nullptr);
  EsqlAddInputVar(CCHARTYPE, names.Table, kNameBytes129, nullptr, nullptr);
  if (withOwner) EsqlAddInputVar(CCHARTYPE, names.Owner, kNameBytes129, nullptr, nullptr);
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CLONGTYPE, &coltype, 4, nullptr);
  if (extended) EsqlAddOutputVar(CLONGTYPE, &extendedId, 4, nullptr);
  bool found = EsqlSelectInto(KindQuery(withOwner, extended)) == 0;
  // The registered variables point into this function's stack frame, so they are dropped before it
  // returns, whether or not the select succeeded.
  ForgetHostVariables();
  // SelectSimpleBlob and UpdateSimpleBlob read this flag as their first step, before they reuse
  // ResultValue for their own result.
  request->ResultValue = found ? 1 : 0;
  if (!found) return 0;
  // The bits above the low byte are flags, such as the one for NOT NULL: a coltype of 267 is 256 +
  // 11 and gives KIND_BYTE.
  LONG low = coltype & 0xff;
  if (low == SQLUDTFIXED && extendedId == 10) return KIND_BLOB;
  if (low == SQLUDTFIXED && extendedId == 11) return KIND_CLOB;
  return low;
}

// ---- statements ---------------------------------------------------------------------------------

const WCHAR* Text(const void* text) { return text ? static_cast<const WCHAR*>(text) : u""; }

// Prepares a text in the client code set; false after the error was reported.
bool Prepare(RequestBlock* request, const char* name, const std::u16string& text) {
  SessionBlock* session = request->Session;
  char* narrow = ToNarrow(session->Converter, text.c_str(), -1);
  if (!narrow) return OutOfMemory(request), false;
  EsqlPrepare(1, name, narrow, 0, 0, -1, 0, 0);
  // The converted copy is needed only for the prepare itself and is freed before the result is
  // examined, so both outcomes release it.
  FreeConverted(session->Converter, narrow);
  if (SqlCode() == 0) return true;
  MapNativeError(request);
  return false;
}

// MainText has to begin with its FROM clause: column "photo" and "from items where id = 1" give
// "select photo from items where id = 1".
std::u16string SelectText(const RequestBlock* request) {
  return u"select " + std::u16string(Text(request->ThirdArgument)) + u" " + Text(request->MainText);
}

// Every character from 128 up counts as part of a word, so an accented letter directly before
// "where" does not start a new word there.
bool IsWordCharacter(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 128;
}

// MainText from its WHERE on: the word in any case, followed by white space or "(".
std::u16string WhereClause(const WCHAR* text) {
  std::u16string lower = LowerAscii(text ? text : u"");
  // Each occurrence is tested until one stands alone. In "from somewhere where(id = 1)" the first
  // is rejected because a letter precedes it, and the second is accepted because "(" follows. If
  // none qualifies, the result is empty.
  for (size_t at = lower.find(u"where"); at != lower.npos; at = lower.find(u"where", at + 1)) {
    WCHAR next = at + 5 < lower.size() ? lower[at + 5] : 0;
    bool ends = next == u' ' || next == u'\t' || next == u'\r' || next == u'\n' || next == u'(';
    if (ends && (at == 0 || !IsWordCharacter(lower[at - 1]))) return std::u16string(text + at);
  }
  return {};
}

// The statement has exactly one placeholder, the new value, which ExecuteUpdate supplies as its
// single input. Conditions in MainText must therefore be complete text without placeholders of
// their own.
std::u16string UpdateText(const RequestBlock* request) {
  return u"update " + std::u16string(Text(request->FourthArgument)) + u" set " + Text(request->ThirdArgument) +
         u" = ?" + WhereClause(static_cast<const WCHAR*>(request->MainText));
}

// Closes and frees a cursor and its statement, keeping the code that decided the request.
void ReleaseCursor(const char* cursor, const char* statement) {
  // The cursor is closed if a handle for it is found, then freed, and its statement is freed last
  // because the cursor was declared on it.
  KeepingStatus([=] {
    if (void* handle = EsqlFindCursor(1, cursor, MODE_OPEN)) EsqlCloseCursor(1, handle);
    EsqlFreeCursor(cursor);
    EsqlFreeCursor(statement);
  });
}

void FreeStatement(const char* statement) {
  KeepingStatus([=] { EsqlFreeCursor(statement); });
}

ifx_sqlda_t* Describe(RequestBlock* request, const char* statement) {
  ifx_sqlda_t* area = nullptr;
  EsqlDescribe(1, EsqlFindCursor(1, statement, MODE_PREPARED), &area, 0);
  // A describe reports the statement's type as a positive code; it is cleared so that it does not
  // count as an error.
  if (SqlCode() > 0) *EsqlSqlCode() = 0;
  // On success the caller owns the area and frees it with EsqlFreeSqlda; on failure it is freed
  // here and the error is already in the request.
  if (SqlCode() == 0 && area && area->sqld > 0) return area;
  if (SqlCode() == 0) *EsqlSqlCode() = -201;  // the text selects no column
  if (area) EsqlFreeSqlda(area, 3);
  MapNativeError(request);
  return nullptr;
}

void SaveOneRow(RequestBlock* request, LONG rows) {
  request->Session->SavedRowCount = rows;
  request->RowCountSaved = 1;
}

// ---- BYTE and TEXT ------------------------------------------------------------------------------

// Fetches the value into the locator, growing its buffer while the client asks for more.
int FetchIntoLocator(RequestBlock* request, ifx_sqlda_t* area, ifx_loc_t* locator) {
  // The result is 0 or the SQL code. After a failed allocation it is also 0, but the locator's
  // buffer is null, so the caller has to check both.
  int code = DeclareAndOpen(kSelectCursor, kSelectStatement);
  if (code == 0) code = FetchNextInto(kSelectCursor, area);
  // The indicator holds the size the value needs. For 5000 bytes the first fetch into 1 byte
  // fails, the buffer is replaced by one of 5000, and the second fetch succeeds. Requiring a
  // larger size than before keeps the loop from repeating without progress.
  while (code == kBufferTooSmall && locator->loc_indicator > locator->loc_bufsize) {
    // Fetches only move forward, so the cursor is closed and opened again to reach the same row
    // once more.
    EsqlCloseCursor(1, EsqlFindCursor(1, kSelectCursor, MODE_OPEN));
    HeapFreeIn(BlobHeap(request), locator->loc_buffer);
    locator->loc_bufsize = locator->loc_indicator;
    SIZE_T bytes = SIZE_T(locator->loc_bufsize);
    locator->loc_buffer = static_cast<char*>(HeapAllocIn(BlobHeap(request), request->BlobTag, bytes));
    if (!locator->loc_buffer) return OutOfMemory(request), 0;
    code = EsqlOpenCursor(1, EsqlFindCursor(1, kSelectCursor, MODE_OPEN), nullptr, nullptr, nullptr, 0, 0);
    if (code == 0) code = FetchNextInto(kSelectCursor, area);
  }
  return code;
}

void SelectSimpleBlob(RequestBlock* request, LONG kind) {
  // ResultValue still holds the lookup's flag here and must be read before it is cleared for the
  // value's address.
  bool known = request->ResultValue == 1;
  request->ResultValue = 0;
  if (!Prepare(request, kSelectStatement, SelectText(request))) return;
  ifx_sqlda_t* area = Describe(request, kSelectStatement);
  if (!area) return FreeStatement(kSelectStatement);
  ifx_loc_t locator = {};
  locator.loc_loctype = 1;
  // The size is unknown before the first fetch, so a one-byte buffer is enough to learn it;
  // FetchIntoLocator replaces it as needed.
  locator.loc_buffer = static_cast<char*>(HeapAllocIn(BlobHeap(request), request->BlobTag, 1));
  locator.loc_bufsize = 1;
  locator.loc_size = -1;
  // When the catalog lookup failed, the value is fetched as plain bytes.
  locator.loc_type = known ? kind : KIND_BYTE;
  // The first column is redirected into the locator. Describe has made sure that there is at least
  // one column.
  area->sqlvar[0].sqltype = CLOCATORTYPE;
  area->sqlvar[0].sqllen = sizeof locator;
  area->sqlvar[0].sqldata = reinterpret_cast<char*>(&locator);
  int code = locator.loc_buffer ? FetchIntoLocator(request, area, &locator) : (OutOfMemory(request), 0);
  // A null value (indicator -1) and a value of size 0 both leave ResultValue at 0, and no row
  // count is saved.
  if (code == 0 && locator.loc_buffer && locator.loc_indicator != -1 && locator.loc_size > 0) {
    void* block = NewBlob(BlobHeap(request), request->BlobTag, locator.loc_size);
    if (block) {
      std::memcpy(BlobBytes(block), locator.loc_buffer, SIZE_T(locator.loc_size));
      if (ConvertsText(request->Session, kind)) {
        void* wide = TextBlobToWide(request, block, BlobHeap(request), request->BlobTag);
        // The byte block is freed whether or not the conversion produced a text; if it did not,
        // ResultValue becomes 0.
        HeapFreeIn(BlobHeap(request), block);
        block = wide;
      }
      request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(block));
      SaveOneRow(request, 1);
    } else {
      OutOfMemory(request);
    }
  } else if (code != 0 && request->ReturnCode != kLibraryFailure) {
    // A failed allocation has already been reported and is not overwritten. A fetch that found no
    // row arrives here with code 100 and ends as ReturnCode 1.
    MapNativeError(request);
  }
  // The area points at the locator and the locator at its buffer, so the cursor that fetched
  // through them is released first.
  ReleaseCursor(kSelectCursor, kSelectStatement);
  if (locator.loc_buffer) HeapFreeIn(BlobHeap(request), locator.loc_buffer);
  EsqlFreeSqlda(area, 3);
}

// Executes an update with its one input; ReturnCode 3 when no row was updated.
void ExecuteUpdate(RequestBlock* request, const char* statement, ifx_sqlvar_t* input) {
  ifx_sqlda_t inputs = {1, input};
  EsqlExecutePrepared(1, EsqlFindCursor(1, statement, MODE_PREPARED), &inputs, nullptr, 0, 0);
  int code = SqlCode();
  // Code 100 is not treated as an error; the row count below then decides the result.
  if (code != 0 && code != 100) return MapNativeError(request);
  // sqlerrd[2] is the number of rows the statement processed.
  LONG rows = LONG(EsqlSqlca()->sqlerrd[2]);
  SaveOneRow(request, rows);
  if (rows == 0) request->ReturnCode = 3;
}

// A value of WideToTextBlob goes back to the heap it was made in.
void ReleaseTextBlob(RequestBlock* request, void* block) {
  if (request->Session->STRbyCharset) FreeConverted(request->Session->Converter, block);
  else RequestFree(request, block);
}

// The value to store: converted for TEXT and CLOB (null when there is nothing to store).
void* ValueToStore(RequestBlock* request, LONG kind, void** converted) {
  auto* value = reinterpret_cast<void*>(static_cast<intptr_t>(request->SecondArgument));
  *converted = nullptr;
  // Without a conversion the request's own block is returned and `converted` stays null, so only a
  // copy made here is released later.
  if (!value || !ConvertsText(request->Session, kind)) return value;
  return *converted = WideToTextBlob(request, value);
}

void UpdateSimpleBlob(RequestBlock* request, LONG kind) {
  bool known = request->ResultValue == 1;
  request->ResultValue = 1;
  void* converted;
  void* value = ValueToStore(request, kind, &converted);
  // A null value can mean an empty text or a failed conversion; only ReturnCode tells them apart.
  if (request->ReturnCode == kLibraryFailure) return;
  ifx_loc_t locator = {};
  locator.loc_loctype = 1;
  locator.loc_type = known ? kind : KIND_BYTE;
  if (value) {
    // The locator points straight into the value block, so the block must stay alive until the
    // update has been executed.
    locator.loc_buffer = BlobBytes(value);
    locator.loc_bufsize = locator.loc_size = BlobLength(value);
  } else if (request->SecondArgument) {
    locator.loc_size = 0;  // an empty text
  } else {
    // No argument at all stores a database null, unlike an argument whose converted text is empty.
    locator.loc_indicator = -1;
  }
  ifx_sqlvar_t input = {};
  input.sqltype = CLOCATORTYPE;
  input.sqllen = sizeof locator;
  input.sqldata = reinterpret_cast<char*>(&locator);
  if (Prepare(request, kUpdateStatement, UpdateText(request))) {
    ExecuteUpdate(request, kUpdateStatement, &input);
    FreeStatement(kUpdateStatement);
  }
  // Released only now, because the locator used by the update may point into this copy.
  ReleaseTextBlob(request, converted);
}

// ---- BLOB and CLOB ------------------------------------------------------------------------------

bool LoFailed(RequestBlock* request, int result, const WCHAR* message) {
  // Zero and positive results count as success. A negative one becomes ReturnCode unchanged, next
  // to the given message.
  if (result >= 0) return false;
  SetMessage(request, message);
  request->ReturnCode = result;
  return true;
}

// Reads an open object into a new block of the blob heap; null after a report.
void* ReadLargeObject(RequestBlock* request, int fd) {
  ifx_lo_stat_t* stat = nullptr;
  ifx_int8_t size8 = {};
  int32_t size = 0;
  void* block = nullptr;
  // Each step runs only if the one before it succeeded. `result` keeps the first failure's code,
  // and the shared end of the function stores it and frees the status structure.
  int result = ifx_lo_stat(fd, &stat);
  if (result != 0) {
    SetMessage(request, u"Failed to call ifx_lo_stat().");
  } else if ((result = ifx_lo_stat_size(stat, &size8)) != 0) {
    SetMessage(request, u"Failed to call ifx_lo_stat_size().");
  } else if ((result = ifx_int8tolong(&size8, &size)) != 0) {
    // The size must fit into 32 bits; a larger object fails in this conversion, before anything is
    // allocated.
    SetMessage(request, u"Failed to call ifx_int8tolong().");
  } else if (!(block = NewBlob(BlobHeap(request), request->BlobTag, size))) {
    // `result` is still 0 on this path, so the code set by OutOfMemory is not overwritten below.
    OutOfMemory(request);
  } else {
    int error = 0;
    if (ifx_lo_read(fd, BlobBytes(block), size, &error) < 0) {
      SetMessage(request, u"Failed to call ifx_lo_read().");
      // The client's own error code is preferred; -1 makes sure that the failure is not stored as
      // 0.
      result = error ? error : -1;
      HeapFreeIn(BlobHeap(request), block);
      block = nullptr;
    } else {
      SaveOneRow(request, 1);
    }
  }
  if (result != 0) request->ReturnCode = result;
  if (stat) EsqlLoStatFree(stat);
  return block;
}

void SelectSmartBlob(RequestBlock* request, LONG kind) {
  request->ResultValue = 0;
  if (!Prepare(request, kLoSelectStatement, SelectText(request))) return;
  ifx_sqlda_t* area = Describe(request, kLoSelectStatement);
  if (!area) return FreeStatement(kLoSelectStatement);
  ifx_lo_t handle = {};
  int16_t indicator = 0;
  // The fetch brings only the object's handle; the contents are read afterwards through a
  // descriptor opened on it.
  area->sqlvar[0].sqldata = handle.data;
  area->sqlvar[0].sqllen = sizeof handle;
  area->sqlvar[0].sqlind = &indicator;
  void* block = nullptr;
  int code = DeclareAndOpen(kLoSelectCursor, kLoSelectStatement);
  if (code == 0) code = FetchNextInto(kLoSelectCursor, area);
  // The open happens only for a fetched handle. If the column is null, `block` stays null and
  // ResultValue ends as 0.
  if (code != 0) {
    MapNativeError(request);
  } else if (indicator != -1) {
    int error = 0;
    int fd = EsqlLoOpen(&handle, kLoRead, &error);
    if (fd >= 0) {
      block = ReadLargeObject(request, fd);
      EsqlLoClose(fd);
    }
  }
  EsqlFreeSqlda(area, 3);
  ReleaseCursor(kLoSelectCursor, kLoSelectStatement);
  // An empty BLOB still gives a block, with length 0, while an empty CLOB becomes null in the
  // conversion and ResultValue is 0.
  if (block && ConvertsText(request->Session, kind)) {
    void* wide = TextBlobToWide(request, block, BlobHeap(request), request->BlobTag);
    HeapFreeIn(BlobHeap(request), block);
    block = wide;
  }
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(block));
}

// A new object holding the bytes; its descriptor, or -1 after a report.
int WriteLargeObject(RequestBlock* request, const void* value, ifx_lo_t* handle, ifx_lo_create_spec_t** create) {
  int error = 0;
  // `create` is handed back to UpdateSmartBlob, which frees it after success and failure alike.
  if (LoFailed(request, ifx_lo_def_create_spec(create), u"Failed to call ifx_lo_def_create_spec().")) return -1;
  int fd = ifx_lo_create(*create, kLoWrite, handle, &error);
  if (fd < 0) {
    LoFailed(request, error ? error : fd, u"Failed to call ifx_lo_create().");
    return -1;
  }
  // A null value writes nothing, so the new object is created but stays empty.
  LONG length = value ? BlobLength(value) : 0;
  if (length > 0 && ifx_lo_write(fd, static_cast<const char*>(value) + sizeof(LONG), length, &error) < 0) {
    LoFailed(request, error ? error : -1, u"Failed to call ifx_lo_write().");
    // After a failed write the descriptor is closed and the new object released, so the caller has
    // nothing to undo when it gets -1.
    EsqlLoClose(fd);
    ifx_lo_release(handle);
    return -1;
  }
  return fd;
}

void UpdateSmartBlob(RequestBlock* request, LONG kind) {
  request->ResultValue = 1;
  void* converted;
  void* value = ValueToStore(request, kind, &converted);
  if (request->ReturnCode == kLibraryFailure) return;
  ifx_lo_t handle = {};
  ifx_lo_create_spec_t* create = nullptr;
  int fd = WriteLargeObject(request, value, &handle, &create);
  if (fd >= 0) {
    // The array holds four letters and the terminating null. The name is sent along because the
    // fixed binary type alone does not say whether the handle is a BLOB or a CLOB.
    char typeName[5];
    std::memcpy(typeName, kind == KIND_BLOB ? "blob" : "clob", sizeof typeName);
    ifx_sqlvar_t input = {};
    input.sqltype = CFIXBINTYPE;
    input.sqllen = sizeof handle;
    input.sqldata = handle.data;
    input.sqltypename = typeName;
    input.sqltypelen = sizeof typeName;
    if (Prepare(request, kLoUpdateStatement, UpdateText(request))) {
      ExecuteUpdate(request, kLoUpdateStatement, &input);
      FreeStatement(kLoUpdateStatement);
    }
    // The descriptor is closed in every case, and before a possible release. ReturnCode 3, an
    // update that matched no row, also leads to that release.
    EsqlLoClose(fd);
    // No row holds the new object: it is not left behind.
    if (request->ReturnCode != 0) ifx_lo_release(&handle);
  }
  if (create) EsqlLoSpecFree(create);
  ReleaseTextBlob(request, converted);
}

}  // namespace

int DeclareAndOpen(const char* cursor, const char* statement) {
  // The statement must already be prepared under its name. A failed declare returns its SQL code
  // without trying to open.
  if (EsqlDeclareCursor(1, EsqlFindCursor(1, cursor, MODE_CURSOR), cursor, EsqlFindCursor(1, statement, MODE_STATEMENT),
                        0, 0) != 0)
    return SqlCode();
  return EsqlOpenCursor(1, EsqlFindCursor(1, cursor, MODE_OPEN), nullptr, nullptr, nullptr, 0, 0);
}

// The cursor must be open. The values go where the area's variables point, so callers set those
// pointers first; code 100 means there is no further row.
int FetchNextInto(const char* cursor, ifx_sqlda_t* area) {
  return EsqlFetch(1, EsqlFindCursor(1, cursor, MODE_OPEN), nullptr, area, 0, &kFetchNext);
}

void ForgetHostVariables() {
  // Starting new, empty lists replaces the old ones, so no pointer to a caller's variables is
  // kept.
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
}

void SelectBlob(RequestBlock* request) {
  if (!StatementBufferOf(request)) return;
  // The lookup has to come first: it supplies the kind and also leaves its success flag in
  // ResultValue. An unknown column gives kind 0 and takes the simple path.
  LONG kind = ColumnLobKind(request);
  if (IsSmart(kind)) return SelectSmartBlob(request, kind);
  SelectSimpleBlob(request, kind);
}

void UpdateBlob(RequestBlock* request) {
  if (!StatementBufferOf(request)) return;
  // Cleared before the catalog lookup, so an earlier request's code does not remain if this one
  // stops early.
  request->FinalSqlCode = 0;
  LONG kind = ColumnLobKind(request);
  if (IsSmart(kind)) return UpdateSmartBlob(request, kind);
  UpdateSimpleBlob(request, kind);
}
