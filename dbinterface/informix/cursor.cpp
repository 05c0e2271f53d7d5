// Result cursors: binding the runtime's buffers to the result columns, fetching and closing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "records.h"
#include "session.h"
#include "types.h"

namespace {

// These values go into the direction field of the fetch specification. Fetch passes them on
// unchanged.
enum : int { FETCH_NEXT = 1, FETCH_PRIOR = 2, FETCH_FIRST = 3, FETCH_LAST = 4 };
constexpr int kCursorNotOpen = -259;

// SqlLength means different things by type: a byte length for text, a packed precision and scale
// for decimals, a qualifier for datetimes and intervals. AttachRowData may use it as a slot size
// only where it is a byte count.
struct SlotType {
  int16_t SqlType;
  int32_t SqlLength;
};

// A type is written on every path, SQLCHAR for unknown ids, so SlotTypeOf can ignore the result.
bool TextTypeOf(LONG typeId, int16_t* sqltype) {
  switch (typeId) {
    case 15: *sqltype = SQLVCHAR; return true;
    case 11: *sqltype = SQLNVCHAR; return true;
    case 10: *sqltype = SQLNCHAR; return true;
    case 18: *sqltype = SQLLVARCHAR; return true;
    default: *sqltype = SQLCHAR; return false;
  }
}

// The client type of a column by the runtime's host type; `text` is the length of the text
// kinds, `decimal` the precision byte of decimals, `qualifier` that of datetimes and intervals.
SlotType SlotTypeOf(LONG hostType, LONG typeId, int32_t text, int32_t decimal, LONG scale, int32_t qualifier) {
  switch (hostType) {
    case 3: return {SQLFLOAT, 80};
    case 4:
    // Precision goes in the high byte and scale in the low one: precision 10 with scale 2 gives 10
    // * 256 + 2 = 2562. MapResultTypes takes the scale back out with & 0xff.
    case 17: return {SQLDECIMAL, decimal * 256 + scale};
    case 5:
    case 20:
    case 22: return {SQLINT, 80};
    case 6:
    case 19: return {SQLSMINT, 2};
    case 7: return {SQLDATE, 20};
    case 8:
    case 9: return {SQLDTIME, qualifier};
    case 21: return {SQLSMFLOAT, 80};
    default: break;
  }
  // MapResultTypes gives intervals host type 1, which no case above handles, so the type id has to
  // decide here, before the text kinds.
  if (typeId == TYPE_INTERVAL) return {SQLINTERVAL, qualifier};
  int16_t sqltype;
  TextTypeOf(typeId, &sqltype);
  return {sqltype, text};
}

// Whether the client writes decimals with a comma: the text it gives a half.
bool ClientWritesComma() {
  // The digits of a dec_t are base 100, so the single digit 50 with exponent 0 is 0.50. Written
  // with one decimal it reads 0.5 or 0,5, which puts the separator at text[1]. A failed conversion
  // counts as no comma.
  dec_t half = {0, 1, 1, {50}};
  char text[8] = {};
  return EsqlDecimalToText(&half, text, sizeof text, 1) == 0 && text[1] == ',';
}

// ColumnPlans points into the FetchedValues block, so it is cleared with it and must not be freed
// on its own.
void FreeFetchedValues(RequestBlock* request) {
  RequestFree(request, request->Session->FetchedValues);
  request->Session->FetchedValues = nullptr;
  request->Session->FetchedValueCount = 0;
  request->Session->ColumnPlans = nullptr;
}

// The descriptors over DescribedVars and a new RowData: indicators first, then one slot per
// column of `count` (at most the described count) whose size `slotSize` gives.
template <typename SlotSize>
void AttachRowData(RequestBlock* request, int count, SlotSize slotSize) {
  SessionBlock* session = request->Session;
  int described = session->DescribedVars.sqld;
  if (count > described) count = described;
  // The copy shares the sqlvar array with DescribedVars, so the pointers stored in the loop at the
  // end also reach fetches through OutputDescriptor.
  session->OutputDescriptor = session->DescribedVars;
  session->OutputDescriptorPointer = &session->OutputDescriptor;
  session->ClientDecimalComma = ClientWritesComma();
  SIZE_T sum = 0;
  for (int i = 0; i < count; ++i) sum += SIZE_T(slotSize(i));
  RequestFree(request, session->RowBuffer);
  // Each described column gets a two-byte indicator, even beyond `count`. Three columns with slots
  // of 80, 20 and 31 bytes need 131 + 6 = 137 bytes; the slots start at offsets 6, 86 and 106, and
  // RowDataSize is 131, without the indicators.
  auto* row = static_cast<char*>(RequestAlloc(request, sum + 2 * SIZE_T(described)));
  session->RowBuffer = row;
  session->RowDataSize = row ? LONG(sum) : 0;
  FreeFetchedValues(request);
  if (!row) return;
  // One allocation holds two arrays: the values of all described columns, then their plans. Only
  // the plans are zeroed here.
  SIZE_T entry = sizeof(ifx_value_t) + sizeof(ColumnPlan);
  session->FetchedValues = static_cast<ifx_value_t*>(RequestAlloc(request, SIZE_T(described) * entry));
  session->FetchedValueCount = session->FetchedValues ? described : 0;
  if (session->FetchedValues) {
    session->ColumnPlans = reinterpret_cast<ColumnPlan*>(session->FetchedValues + described);
    std::memset(session->ColumnPlans, 0, SIZE_T(described) * sizeof(ColumnPlan));
  }
  char* slot = row + 2 * SIZE_T(described);
  for (int i = 0; i < count; ++i) {
    ifx_sqlvar_t& var = session->DescribedVars.sqlvar[i];
    var.sqlind = reinterpret_cast<int16_t*>(row) + i;
    var.sqldata = slot;
    slot += slotSize(i);
  }
}

// CloseCursor clears sqlvar, so a null there marks a session with no open result.
bool NoDescribedColumns(const SessionBlock* session) { return !session || !session->DescribedVars.sqlvar; }

[[gnu::always_inline]] inline int Fetch(RequestBlock* request, char* cursor, int direction) {
  const ifx_fetchspec_t fetch = {0, direction, 0, 0};
  SessionBlock* session = request->Session;
  // The name is recorded before the client is called and stays even if the fetch fails. A caller
  // that wants the former name must put it back, as FetchNext does.
  session->CurrentCursor = cursor;
  return EsqlFetchValues(1, EsqlFindCursor(1, cursor, 256), &session->OutputDescriptor, &fetch, FetchedValues(session));
}

[[gnu::always_inline]] inline int FetchMainCursor(RequestBlock* request) {
  SessionBlock* session = request->Session;
  return Fetch(request, IsCloned(session) ? session->CursorNameA : session->CursorNameB, FETCH_NEXT);
}

// An unset locale on either side counts as no difference, and case is ignored.
bool LocalesDiffer(const SessionBlock* session) {
  return session->ClientLocale && session->DbLocale && _stricmp(session->ClientLocale, session->DbLocale) != 0;
}

// ReturnCode 2 after a truncation.
[[gnu::always_inline]] inline void NoteTruncation(RequestBlock* request, bool ignoreWhenLocalesDiffer) {
  if (EsqlSqlca()->sqlwarn[1] != 'W') return;
  if (ignoreWhenLocalesDiffer && LocalesDiffer(request->Session)) return;
  request->ReturnCode = 2;
}

// No rows without described columns: code 100 reported, the client not called.
bool ReportNoRows(RequestBlock* request) {
  if (!NoDescribedColumns(request->Session)) return false;
  *EsqlSqlCode() = 100;
  MapNativeError(request);
  return true;
}

// The code reported (the cursor closed at the end when `closeAtEnd`), else the row converted.
[[gnu::always_inline]] inline void AfterFetch(RequestBlock* request, int code, bool closeAtEnd,
                                              void (*convert)(RequestBlock*)) {
  // The code is reported before the close, because CloseCursor makes client calls of its own and
  // checks their code. Only code 100, the end of the data, closes the cursor; other errors leave
  // it open.
  if (code != 0) {
    MapNativeError(request);
    if (code == 100 && closeAtEnd) CloseCursor(request);
    return;
  }
  // Truncation is a warning, not a failure: the row is still converted and counted.
  NoteTruncation(request, true);
  convert(request);
  request->Session->SavedRowCount = 1;
  request->RowCountSaved = 1;
}

}  // namespace

void BindResultColumns(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (NoDescribedColumns(session)) return LibraryFailureText(request, kCursorNotOpenText);
  std::vector<ColumnRecord*> records;
  auto* list = static_cast<QvList*>(request->ResultColumnList);
  // List records and described columns are paired by position, and the shorter of the two ends the
  // pairing.
  for (QvListItem* item = list ? list->head : nullptr; item && int(records.size()) < session->DescribedVars.sqld;
       item = item->next)
    records.push_back(static_cast<ColumnRecord*>(item->record));
  for (size_t i = 0; i < records.size(); ++i) {
    const ColumnRecord* r = records[i];
    // A record without a precision uses its length as the decimal precision.
    int32_t decimal = r->Precision ? r->Precision : r->Length;
    SlotType type = SlotTypeOf(r->HostType, r->TypeId, r->Length, decimal, r->Scale, r->Precision);
    // Overwriting the described type asks the client to convert each value to the kind the runtime
    // expects. The server's own type and length are lost from here on.
    session->DescribedVars.sqlvar[i].sqltype = type.SqlType;
    session->DescribedVars.sqlvar[i].sqllen = type.SqlLength;
  }
  AttachRowData(request, int(records.size()), [&](int i) {
    const ColumnRecord* r = records[size_t(i)];
    // For these kinds sqllen holds a packed precision or a qualifier, so the slot size comes from
    // the record's own length.
    bool runtimeSize = r->HostType == 8 || r->HostType == 9 || r->HostType == 17 || r->TypeId == TYPE_INTERVAL;
    return runtimeSize ? r->Length : session->DescribedVars.sqlvar[i].sqllen;
  });
}

void BindResultArray(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (NoDescribedColumns(session)) return LibraryFailureText(request, kCursorNotOpenText);
  session->RowDataSize = 0;
  auto* columns = reinterpret_cast<ColumnBinding*>(Load<void*>(request->ColumnArray));
  // Without a column array nothing is bound, yet AttachRowData still renews the buffers for the
  // described columns.
  int count = columns ? std::min<int>(request->ColumnCount, session->DescribedVars.sqld) : 0;
  for (int i = 0; i < count; ++i) {
    const ColumnBinding& c = columns[i];
    int32_t text = int32_t(c.CharLength ? c.CharLength : c.BufferSize);
    // Host type 23 is what MapResultTypes gives SQLINT8 and SQLSERIAL8; those values are fetched
    // as text in an 80-byte slot. Scale is passed twice because MapResultTypes stores the
    // qualifier of datetimes there.
    SlotType type = c.HostType == 23 ? SlotType{SQLVCHAR, 80}
                                     : SlotTypeOf(c.HostType, c.TypeId, text, int32_t(c.BufferSize), c.Scale, c.Scale);
    session->DescribedVars.sqlvar[i].sqltype = type.SqlType;
    session->DescribedVars.sqlvar[i].sqllen = type.SqlLength;
  }
  AttachRowData(request, count, [&](int i) {
    const ColumnBinding& c = columns[i];
    bool runtimeSize = c.HostType == 8 || c.HostType == 9 || c.HostType == 17;
    return runtimeSize ? int32_t(c.BufferSize) : session->DescribedVars.sqlvar[i].sqllen;
  });
}

// Fills the runtime's column array from the server's description. It must run before
// BindResultArray, which reads that array and overwrites the described types and lengths this
// mapping depends on.
void MapResultTypes(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (NoDescribedColumns(session)) return;
  // The descriptors stay the session's own: a copy in the statement buffer would be overwritten
  // by the next statement text while a bind still points at it.
  session->OutputDescriptor = session->DescribedVars;
  auto* columns = reinterpret_cast<ColumnBinding*>(Load<void*>(request->ColumnArray));
  int count = columns ? std::min<int>(request->ColumnCount, session->DescribedVars.sqld) : 0;
  for (int i = 0; i < count; ++i) {
    const ifx_sqlvar_t& var = session->DescribedVars.sqlvar[i];
    ColumnBinding& c = columns[i];
    // One character more than the described length. A CHAR(20) column gets CharLength 21 and
    // BufferSize 42, and BindResultArray then gives it a 21-byte slot.
    UINT64 text = UINT64(var.sqllen) + 1;
    auto set = [&c](LONG host, LONG type) { c.HostType = host, c.TypeId = type; };
    auto textual = [&c, text](UINT64 bytes) { c.BufferSize = bytes, c.CharLength = text; };
    switch (static_cast<uint16_t>(var.sqltype)) {
      case SQLSMINT: set(6, 4); break;
      case SQLINT: set(5, 3); break;
      case SQLFLOAT: set(3, 14); break;
      case SQLSMFLOAT: set(21, 13); break;
      case SQLDECIMAL:
        // A scale byte of 255 marks a floating decimal, which has no fixed scale and goes out as a
        // double. Precision 16 gives 16 * 256 + 255 = 4351, whose low byte is 0xff.
        if ((var.sqllen & 0xff) == 0xff) set(3, 14);
        else set(4, 2);
        c.BufferSize = 80, c.Scale = var.sqllen & 0xff;
        break;
      case SQLSERIAL: set(5, 12); break;
      case SQLDATE: set(7, 5), c.BufferSize = 20; break;
      case SQLMONEY: set(17, 9), c.BufferSize = 80, c.Scale = var.sqllen & 0xff; break;
      case SQLDTIME:
        // Qualifiers that start with a date part, such as YEAR TO SECOND, take the first pair;
        // those starting at HOUR or later take the second. The whole qualifier is kept in Scale so
        // that the bind can hand it back to the client.
        if (TU_START(var.sqllen) < TU_HOUR) set(9, 7);
        else set(8, 6);
        c.BufferSize = 30, c.Scale = var.sqllen;
        break;
      case SQLBYTES: set(15, 16); break;
      case SQLTEXT: set(14, 17); break;
      case SQLVCHAR: set(2, 15), textual(text * 2); break;
      case SQLINTERVAL: set(1, 8), c.BufferSize = 60, c.Scale = var.sqllen; break;
      case SQLNCHAR: set(1, 10), textual(text * 2); break;
      case SQLNVCHAR: set(2, 11), textual(text * 2); break;
      case SQLINT8: set(23, 45), c.BufferSize = 80; break;
      case SQLSERIAL8: set(23, 46), c.BufferSize = 80; break;
      case SQLLVARCHAR:
        set(2, 18);
        // Both sizes get the same value here, never below 4098: a length of 100 gives 202 and is
        // raised to 4098, while 3000 gives 6002.
        c.BufferSize = c.CharLength = std::max<UINT64>(text * 2, 4098);
        break;
      case SQLBOOL: set(2, 19), c.BufferSize = 4; break;
      default: set(1, 1), textual(text * 2); break;
    }
  }
}

void FetchNext(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (ReportNoRows(request)) return;
  bool cloned = IsCloned(session);
  char* kept = session->CurrentCursor;
  // A cloned scroll session reads on from CursorNameC, the cursor ScrollFetch moves, so both share
  // one position.
  int code = cloned && session->Scroll ? Fetch(request, session->CursorNameC, FETCH_NEXT) : FetchMainCursor(request);
  // Fetch has just put the main cursor's name into CurrentCursor. Sessions that are not cloned get
  // the former name back before AfterFetch may close the cursor.
  if (!cloned) session->CurrentCursor = kept;
  // A cloned session's cursor stays open at the end of the data; the others are closed there.
  AfterFetch(request, code, !cloned, ConvertRowToArray);
}

void FetchIntoHost(RequestBlock* request) {
  if (ReportNoRows(request)) return;
  // Unlike FetchNext, this closes the cursor at the end for cloned sessions too.
  AfterFetch(request, FetchMainCursor(request), true, ConvertRowToList);
}

void ScrollFetch(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (ReportNoRows(request)) return;
  DWORD code = request->FunctionCode;
  // Any function code other than first or prior fetches the last row.
  int direction = code == DBF_FETCH_FIRST ? FETCH_FIRST : code == DBF_FETCH_PRIOR ? FETCH_PRIOR : FETCH_LAST;
  // Running past either end is only reported. The cursor stays open, so the user can scroll back.
  if (Fetch(request, session->CursorNameC, direction) != 0) return MapNativeError(request);
  // The client raises its truncation flag in sqlwarn1 for every fetch.
  NoteTruncation(request, false);
  ConvertRowToArray(request);
}

void CloseCursor(RequestBlock* request) {
  SessionBlock* session = request->Session;
  // Once a fetch has closed the cursor at the end of the data, a later close returns here without
  // calling the client.
  if (NoDescribedColumns(session)) return;
  if (IsCloned(session)) {
    char* cursor = session->Scroll ? session->CursorNameC : session->CursorNameA;
    char* statement = session->Scroll ? session->StatementNameC : session->StatementNameA;
    int code = EsqlCloseCursor(1, EsqlFindCursor(1, cursor, 256));
    // A cursor that was not open counts as closed. After any other failure the names are not
    // freed, except for procedure calls, where freeing goes ahead regardless.
    if ((session->SessionFlags & SESSION_PROCEDURE_CALL) || code == 0 || code == kCursorNotOpen) {
      if (EsqlFreeCursor(statement) == 0) EsqlFreeCursor(cursor);
      session->CurrentCursor = cursor;
      session->CurrentStatement = statement;
    }
  } else {
    CloseMainCursor(request);
  }
  CheckSqlCode(request);
  // The buffers are released whatever the client reported. OutputDescriptor holds the same sqlvar
  // pointer, so it is cleared and not freed a second time.
  RequestFree(request, session->DescribedVars.sqlvar);
  session->DescribedVars = {};
  session->OutputDescriptor = {};
  RequestFree(request, session->RowBuffer);
  session->RowBuffer = nullptr;
  FreeFetchedValues(request);
  if (session->DescribedSqlda) EsqlFreeSqlda(session->DescribedSqlda, 3);
  session->DescribedSqlda = nullptr;
  session->RowDataSize = 0;
}
