// Fetched rows into the runtime's buffers: UTF-16 texts, runtime decimals, date-time values and
// 64-bit integers, with the runtime's 64-bit indicators.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codeset.h"
#include "records.h"
#include "session.h"
#include "types.h"

namespace {

constexpr int kQualifierTime = TU_ENCODE(11, TU_HOUR, TU_F5);
constexpr int kQualifierDateTime = TU_ENCODE(19, TU_YEAR, TU_F5);

// One result column as both protocols see it.
struct Column {
  void* Value;
  INT64* Indicator;
  SIZE_T Bytes;    // the buffer's size in bytes
  int Characters;  // its size in UTF-16 characters for a text
  LONG HostType, TypeId, Scale;
  INT64 TruncatedMark;  // the indicator of a truncated value
};

enum class Protocol { Array, List };

int Digits(const char* text, int at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return value;
    value = value * 10 + (c - '0');
  }
  return value;
}

void PutDateTime(const Column& column, const DateTimeValue& value) {
  if (column.Bytes >= sizeof value) std::memcpy(column.Value, &value, sizeof value);
}

void ConvertDate(SessionBlock* session, const Column& column, const char* slot) {
  int32_t date;
  std::memcpy(&date, slot, 4);
  int16_t mdy[3];
  if (EsqlDateToMdy(date, mdy) == 0) {
    DateTimeValue value = {};
    value.Year = SHORT(mdy[2] - 1900);
    value.Month = BYTE(mdy[0] - 1);
    value.Day = BYTE(mdy[1]);
    value.Hour = kNoTime;
    return PutDateTime(column, value);
  }
  // Years the client cannot give as numbers: what their formatted text reads as.
  char* scratch = session->ConversionScratch;
  scratch[0] = 0;
  EsqlFormatDate(date, "yyyy dd mm", scratch);
  DateTimeValue value = {};
  value.Year = SHORT(Digits(scratch, 0, 2) * 100 + Digits(scratch, 2, 2) - 1900);
  value.Day = BYTE(Digits(scratch, 5, 2));
  value.Month = BYTE(Digits(scratch, 8, 2) - 1);
  value.Hour = kNoTime;
  PutDateTime(column, value);
}

// TIME and DATETIME: the client datetime extended to the full qualifier, read from its text.
void ConvertDateTime(SessionBlock* session, const Column& column, const char* slot, bool withDate) {
  dtime_t value;
  std::memcpy(&value, slot, sizeof value);
  int qualifier = withDate ? kQualifierDateTime : kQualifierTime;
  if (value.dt_qual != qualifier) {
    dtime_t extended = {};
    extended.dt_qual = int16_t(qualifier);
    EsqlExtendDatetime(&value, &extended);
    value = extended;
  }
  char* scratch = session->ConversionScratch;
  scratch[0] = 0;
  EsqlDatetimeToText(&value, scratch);
  DateTimeValue out = {};
  const char* time = scratch;
  if (withDate) {
    out.Year = SHORT(Digits(scratch, 0, 2) * 100 + Digits(scratch, 2, 2) - 1900);
    out.Month = BYTE(Digits(scratch, 5, 2) - 1);
    out.Day = BYTE(Digits(scratch, 8, 2));
    time = scratch + 11;
  } else {
    out.Year = kNoDate;
  }
  out.Hour = BYTE(Digits(time, 0, 2));
  out.Minute = BYTE(Digits(time, 3, 2));
  out.Second = BYTE(Digits(time, 6, 2));
  out.Fraction = Digits(time, 9, 5) * 100;
  PutDateTime(column, out);
}

void ConvertInterval(SessionBlock* session, const Column& column, const char* slot) {
  intrvl_t value;
  std::memcpy(&value, slot, sizeof value);
  char* scratch = session->ConversionScratch;
  scratch[0] = 0;
  EsqlIntervalToText(&value, scratch);
  if (column.Characters > 0)
    ToWide(session->Converter, static_cast<WCHAR*>(column.Value), scratch, column.Characters, 0);
}

void DecimalFailed(RequestBlock* request) { LibraryFailureText(request, kDecimalDigitsText); }

using Magnitude = unsigned __int128;

// The client decimal rounded half away from zero to `scale` places, as the runtime's decimal:
// the value its text of that scale reads as. False when the text would not read.
bool DecimalFromClient(const dec_t& value, int scale, unsigned char out[16]) {
  constexpr Magnitude kLimit = Magnitude(1) << 96;
  int pairs = std::clamp<int>(value.dec_ndgts, 0, 16);
  auto pair = [&](int at) { return at >= 0 && at < pairs ? static_cast<unsigned char>(value.dec_dgts[at]) % 100 : 0; };
  int keep = value.dec_exp * 2 + scale;  // digits before the rounding place
  // Whole base-100 digits (nine fit 64 bits), then the half of one when `keep` is odd.
  UINT64 head = 0;
  int at = 0;
  for (int given = std::min(keep / 2, std::min(pairs, 9)); at < given; ++at)
    head = head * 100 + UINT64(static_cast<unsigned char>(value.dec_dgts[at]) % 100);
  Magnitude magnitude = head;
  for (; at < keep / 2; ++at) {
    magnitude = magnitude * 100 + Magnitude(pair(at));
    if (magnitude >= kLimit) return false;
  }
  int next = pair(keep / 2);  // the pair holding the rounding digit
  int rounding = next / 10;
  if (keep > 0 && keep % 2) {
    magnitude = magnitude * 10 + Magnitude(next / 10);
    if (magnitude >= kLimit) return false;
    rounding = next % 10;
  }
  if (keep >= 0 && rounding >= 5 && ++magnitude >= kLimit) return false;
  bool negative = value.dec_pos == 0 && magnitude != 0;
  unsigned char layout[16] = {0, 0, 0, 0};
  layout[2] = BYTE(scale);
  layout[3] = negative ? 0x80 : 0;
  DWORD high = DWORD(magnitude >> 64);
  UINT64 low = UINT64(magnitude);
  std::memcpy(layout + 4, &high, sizeof high);
  std::memcpy(layout + 8, &low, sizeof low);
  std::memcpy(out, layout, sizeof layout);
  return true;
}

// The direct form reads the same as the text when the text has no fraction, or its separator
// is the one the request turns back into a point.
bool DirectDecimal(const RequestBlock* request, const dec_t& value, int scale) {
  if (value.dec_pos == -1 || scale < 0 || scale > 28) return false;
  return scale == 0 || Load<WCHAR>(request->DecimalSeparator) || !request->Session->ClientDecimalComma;
}

void ConvertDecimal(RequestBlock* request, const Column& column, const char* slot) {
  SessionBlock* session = request->Session;
  dec_t value;
  std::memcpy(&value, slot, sizeof value);
  unsigned char decimal[16];
  if (DirectDecimal(request, value, column.Scale)) {
    if (!DecimalFromClient(value, column.Scale, decimal)) return DecimalFailed(request);
    if (column.Bytes >= sizeof decimal) std::memcpy(column.Value, decimal, sizeof decimal);
    return;
  }
  char* scratch = session->ConversionScratch;
  if (EsqlDecimalToText(&value, scratch, 79, column.Scale) == -1) return DecimalFailed(request);
  WCHAR text[80] = {};
  ToWide(session->Converter, text, scratch, 80, 1);
  WCHAR separator = Load<WCHAR>(request->DecimalSeparator);
  if (separator)
    if (WCHAR* at = std::find(text, text + lstrlenW(text), separator); *at) *at = u'.';
  if (!DecimalFromText(decimal, text)) return DecimalFailed(request);
  if (column.Bytes >= sizeof decimal) std::memcpy(column.Value, decimal, sizeof decimal);
}

// The client's text in the row's slot, converted into the runtime's buffer: both bounded, the
// slot by its length, the buffer by its characters.
void ConvertText(RequestBlock* request, const Column& column, const ifx_sqlvar_t& var, Protocol protocol) {
  SessionBlock* session = request->Session;
  auto* buffer = static_cast<WCHAR*>(column.Value);
  if (column.Characters <= 0) return;
  SIZE_T slotBytes = SIZE_T(std::max(var.sqllen, 0));
  std::string unterminated;
  const char* text = var.sqldata ? var.sqldata : "";
  if (var.sqldata && !std::memchr(text, 0, slotBytes)) text = unterminated.assign(text, slotBytes).c_str();
  std::memset(buffer, 0, SIZE_T(column.Characters) * sizeof(WCHAR));
  ToWide(session->Converter, buffer, text, column.Characters, 0);
  if (protocol == Protocol::Array && column.TypeId == 19 && column.Characters > 1) buffer[1] = 0;
  bool trim = session->TrimSpaces && (protocol == Protocol::List || !session->NoRuntimeTrimSpaces);
  if (trim) TrimText(buffer, 0);
}

void ConvertInt8(const Column& column, const char* text) {
  char digits[81] = {};
  std::memcpy(digits, text, std::min<SIZE_T>(80, column.Bytes));
  INT64 value = std::strtoll(digits, nullptr, 10);
  if (column.Bytes >= sizeof value) std::memcpy(column.Value, &value, sizeof value);
}

bool SkipsRawCopy(const Column& column, Protocol protocol) {
  switch (column.HostType) {
    case 1:
    case 2:  // texts are converted from the slot itself
    case 4:
    case 7:
    case 8:
    case 9:
    case 17: return true;
    case 23: return protocol == Protocol::Array;
    default: return column.TypeId == TYPE_INTERVAL;
  }
}

void ConvertColumn(RequestBlock* request, const Column& column, const ifx_sqlvar_t& var, Protocol protocol) {
  int16_t indicator = var.sqlind ? *var.sqlind : 0;
  if (indicator == -1) {
    if (column.Indicator) *column.Indicator = -1;
    return;
  }
  if (!column.Value) return;
  const char* slot = var.sqldata;
  if (!SkipsRawCopy(column, protocol)) {
    std::memset(column.Value, 0, column.Bytes);
    std::memcpy(column.Value, slot, std::min<SIZE_T>(SIZE_T(std::max(var.sqllen, 0)), column.Bytes));
  }
  // A truncated value is marked by the buffer size; the other columns of the row are whole.
  bool truncated = request->ReturnCode == 2 && indicator > 0;
  if (column.Indicator) *column.Indicator = truncated ? column.TruncatedMark : 0;
  if (column.TypeId == TYPE_INTERVAL) return ConvertInterval(request->Session, column, slot);
  switch (column.HostType) {
    case 1:
    case 2: return ConvertText(request, column, var, protocol);
    case 4:
    case 17: return ConvertDecimal(request, column, slot);
    case 7: return ConvertDate(request->Session, column, slot);
    case 8: return ConvertDateTime(request->Session, column, slot, false);
    case 9: return ConvertDateTime(request->Session, column, slot, true);
    case 15:
      if (protocol == Protocol::Array)
        LibraryFailure(request, u"Select into Blob datatype error. Please use Selectblob() function.");
      return;
    case 23: return ConvertInt8(column, protocol == Protocol::Array ? slot : static_cast<const char*>(column.Value));
    default: return;
  }
}

bool Converts(const RequestBlock* request) { return request->ReturnCode == 0 || request->ReturnCode == 2; }

}  // namespace

void ConvertRowToArray(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!Converts(request)) return;
  auto* columns = reinterpret_cast<ColumnBinding*>(Load<void*>(request->ColumnArray));
  int count = columns ? std::min<int>(request->ColumnCount, session->OutputDescriptor.sqld) : 0;
  for (int i = 0; i < count; ++i) {
    const ColumnBinding& c = columns[i];
    Column column = {
        c.ValuePointer, c.IndicatorPointer, SIZE_T(c.BufferSize), int(c.BufferSize / 2), c.HostType, c.TypeId,
        c.Scale,        INT64(c.BufferSize)};
    ConvertColumn(request, column, session->OutputDescriptor.sqlvar[i], Protocol::Array);
  }
}

void ConvertRowToList(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!Converts(request)) return;
  auto* list = static_cast<QvList*>(request->ResultColumnList);
  int i = 0;
  for (QvListItem* item = list ? list->head : nullptr; item && i < session->OutputDescriptor.sqld;
       item = item->next, ++i) {
    auto* r = static_cast<ColumnRecord*>(item->record);
    bool text = r->HostType == 1 || r->HostType == 2 || r->TypeId == TYPE_INTERVAL;
    // A text buffer holds Length characters.
    SIZE_T bytes = SIZE_T(std::max<LONG>(r->Length, 0)) * (text ? sizeof(WCHAR) : 1);
    Column column = {r->ValuePointer, r->IndicatorPointer, bytes,    r->Length,
                     r->HostType,     r->TypeId,           r->Scale, r->Length};
    ConvertColumn(request, column, session->OutputDescriptor.sqlvar[i], Protocol::List);
  }
}

void ConvertFetchedValue(RequestBlock* request, void* value, SIZE_T bytes, LONG hostType, LONG scale,
                         const ifx_sqlvar_t& var) {
  Column column = {value, nullptr, bytes, int(bytes / sizeof(WCHAR)), hostType, 0, scale, 0};
  ConvertColumn(request, column, var, Protocol::List);
}
