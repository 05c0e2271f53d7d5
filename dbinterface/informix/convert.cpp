// Fetched rows into the runtime's buffers: UTF-16 texts, runtime decimals, date-time values and
// 64-bit integers, with the runtime's 64-bit indicators.
#include <algorithm>
#include <cstddef>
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

// The walk of a row runs once per column and row: the conversions of the common forms are
// inlined into it and those of the seldom fetched ones kept out of line, so that its path is short.

int Digits(const char* text, int at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return value;
    value = value * 10 + (c - '0');
  }
  return value;
}

void PutDateTime(void* to, SIZE_T bytes, const DateTimeValue& value) {
  if (bytes >= sizeof value) std::memcpy(to, &value, sizeof value);
}

// Years the client cannot give as numbers: what their formatted text reads as.
[[gnu::noinline]] void ConvertFormattedDate(SessionBlock* session, void* to, SIZE_T bytes, int32_t date) {
  char* scratch = session->ConversionScratch;
  scratch[0] = 0;
  EsqlFormatDate(date, "yyyy dd mm", scratch);
  DateTimeValue value = {};
  value.Year = SHORT(Digits(scratch, 0, 2) * 100 + Digits(scratch, 2, 2) - 1900);
  value.Day = BYTE(Digits(scratch, 5, 2));
  value.Month = BYTE(Digits(scratch, 8, 2) - 1);
  value.Hour = kNoTime;
  PutDateTime(to, bytes, value);
}

[[gnu::always_inline]] inline void ConvertDate(SessionBlock* session, const Column& column, const char* slot) {
  int32_t date;
  std::memcpy(&date, slot, 4);
  int16_t mdy[3];
  if (EsqlDateToMdy(date, mdy) != 0) return ConvertFormattedDate(session, column.Value, column.Bytes, date);
  DateTimeValue value = {};
  value.Year = SHORT(mdy[2] - 1900);
  value.Month = BYTE(mdy[0] - 1);
  value.Day = BYTE(mdy[1]);
  value.Hour = kNoTime;
  PutDateTime(column.Value, column.Bytes, value);
}

// TIME and DATETIME: the client datetime extended to the full qualifier, read from its text.
[[gnu::noinline]] void ConvertDateTime(SessionBlock* session, const Column& column, const char* slot, bool withDate) {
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
  PutDateTime(column.Value, column.Bytes, out);
}

[[gnu::noinline]] void ConvertInterval(SessionBlock* session, const Column& column, const char* slot) {
  intrvl_t value;
  std::memcpy(&value, slot, sizeof value);
  char* scratch = session->ConversionScratch;
  scratch[0] = 0;
  EsqlIntervalToText(&value, scratch);
  if (column.Characters > 0)
    ToWide(session->Converter, static_cast<WCHAR*>(column.Value), scratch, column.Characters, 0);
}

[[gnu::noinline]] void DecimalFailed(RequestBlock* request) { LibraryFailureText(request, kDecimalDigitsText); }

using Magnitude = unsigned __int128;

// The runtime's decimal: the scale, the sign of a nonzero value and 96 bits of magnitude.
void PutRuntimeDecimal(Magnitude magnitude, bool negative, int scale, unsigned char out[16]) {
  UINT64 sign = negative && magnitude != 0 ? 0x80 : 0;
  const UINT64 layout[2] = {UINT64(BYTE(scale)) << 16 | sign << 24 | UINT64(DWORD(magnitude >> 64)) << 32,
                            UINT64(magnitude)};
  std::memcpy(out, layout, sizeof layout);
}

// A decimal given by its digits (`digitAt` for 0 <= k < count, `intDigits` of them before the
// point), rounded half away from zero to `scale` places, as the runtime's decimal: the value its
// text of that scale reads as. False when the text would not read.
template <typename DigitAt>
bool RoundedDecimal(DigitAt digitAt, int count, int intDigits, bool negative, int scale, unsigned char out[16]) {
  constexpr Magnitude kLimit = Magnitude(1) << 96;
  auto digit = [&](int k) { return k >= 0 && k < count ? digitAt(k) : 0; };
  int keep = intDigits + scale;  // digits before the rounding place
  // Nineteen digits fit 64 bits.
  UINT64 head = 0;
  int k = 0;
  for (int given = std::min({keep, count, 19}); k < given; ++k) head = head * 10 + UINT64(digitAt(k));
  Magnitude magnitude = head;
  for (; k < keep; ++k) {
    magnitude = magnitude * 10 + Magnitude(digit(k));
    if (magnitude >= kLimit) return false;
  }
  if (keep >= 0 && digit(keep) >= 5 && ++magnitude >= kLimit) return false;
  PutRuntimeDecimal(magnitude, negative, scale, out);
  return true;
}

// The client decimal's base-100 digits.
bool DecimalFromClient(const dec_t& value, int scale, unsigned char out[16]) {
  int pairs = std::clamp<int>(value.dec_ndgts, 0, 16);
  auto digitAt = [&](int k) {
    int pair = static_cast<unsigned char>(value.dec_dgts[k / 2]) % 100;
    return k % 2 ? pair % 10 : pair / 10;
  };
  return RoundedDecimal(digitAt, 2 * pairs, 2 * value.dec_exp, value.dec_pos == 0, scale, out);
}

// The value of eight digit characters, the first the most significant (SWAR: pairs, then fours).
UINT64 EightDigits(UINT64 word) {
  word -= 0x3030303030303030;
  word = word * 10 + (word >> 8);
  constexpr UINT64 kLanes = 0x000000FF000000FF, kHundreds = 100 + (1000000ULL << 32), kOnes = 1 + (10000ULL << 32);
  return ((word & kLanes) * kHundreds + ((word >> 16) & kLanes) * kOnes) >> 32;
}

// One to eight characters as a word behind leading '0's, the last character in the highest byte.
[[gnu::always_inline]] inline UINT64 RightAligned(const char* text, size_t n) {
  UINT64 word;
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, text, sizeof head);
    std::memcpy(&tail, text + n - 4, sizeof tail);
    word = head | UINT64(tail) << (8 * (n - 4));
  } else {
    auto byte = [text](size_t k) { return UINT64(static_cast<unsigned char>(text[k])) << (8 * k); };
    word = byte(0) | byte(n / 2) | byte(n - 1);
  }
  size_t fill = 8 * (8 - n);
  return word << fill | (0x3030303030303030 & ((UINT64(1) << fill) - 1));
}

// The digits and point of a plain decimal, one to eight characters, read as one word and rounded
// to `scale` (at most 11) places.
[[gnu::always_inline]] inline void ShortPlainDecimal(const char* digits, size_t body, bool negative, int scale,
                                                     unsigned char out[16]) {
  static constexpr UINT64 kPowers[] = {1,       10,       100,       1000,       10000,       100000,
                                       1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};
  UINT64 word = RightAligned(digits, body);
  int fraction = 0;
  // Of a digit or a leading '0' the 0x10 bit is set, of the point not.
  if (UINT64 point = ~word & 0x1010101010101010; point) {
    // The point out, the characters before it one place on behind a leading '0'.
    UINT64 before = (point >> 4) - 1, after = -(point << 4);
    word = (word & before) << 8 | (word & after) | 0x30;
    fraction = 7 - int(unsigned(__builtin_ctzll(point)) / 8);
  }
  UINT64 value = EightDigits(word), head;
  bool up = false;
  if (fraction <= scale) {
    head = value * kPowers[scale - fraction];
  } else {
    UINT64 cut = kPowers[fraction - scale];
    head = value / cut;
    up = value % cut >= cut / 2;
  }
  PutRuntimeDecimal(head + (up ? 1 : 0), negative, scale, out);
}

// The digits and point of a plain decimal read one by one.
[[gnu::noinline]] bool LongPlainDecimal(const char* text, const char* end, bool negative, int scale,
                                        unsigned char out[16]) {
  // The digits before the point, and those to the rounding place when they fit 64 bits: read
  // straight from the text.
  const char* point = text;
  UINT64 head = 0;
  for (; point < end && *point != '.'; ++point) head = head * 10 + UINT64(*point - '0');
  int intDigits = int(point - text);
  if (intDigits + scale <= 19) {
    const char* fraction = point < end ? point + 1 : end;
    int given = std::min(scale, int(end - fraction));
    for (int k = 0; k < given; ++k) head = head * 10 + UINT64(fraction[k] - '0');
    for (int k = given; k < scale; ++k) head *= 10;
    bool up = given < int(end - fraction) && fraction[given] >= '5';
    PutRuntimeDecimal(head + (up ? 1 : 0), negative, scale, out);
    return true;
  }
  int count = int(end - text) - (point < end ? 1 : 0);
  // The digits after the point are one character further on.
  auto digitAt = [text, intDigits](int k) { return text[k + (k >= intDigits ? 1 : 0)] - '0'; };
  return RoundedDecimal(digitAt, count, intDigits, negative, scale, out);
}

// A plain decimal text ([-|+]digits[.digits], a digit at least) left in the client.
[[gnu::always_inline]] inline bool DecimalFromPlainText(const char* text, int length, int scale,
                                                        unsigned char out[16]) {
  const char* end = text + length;
  bool negative = text < end && *text == '-';
  if (text < end && (*text == '-' || *text == '+')) ++text;
  size_t body = size_t(end - text);
  if (body - 1 >= 8 || unsigned(scale) > 11) return LongPlainDecimal(text, end, negative, scale, out);
  ShortPlainDecimal(text, body, negative, scale, out);
  return true;
}

// The direct form reads the same as the text when the text has no fraction, or its separator
// is the one the request turns back into a point.
bool DirectScale(const SessionBlock* session, int scale, WCHAR separator) {
  if (scale < 0 || scale > 28) return false;
  return scale == 0 || separator || !session->ClientDecimalComma;
}

bool DirectScale(const RequestBlock* request, int scale) {
  return DirectScale(request->Session, scale, Load<WCHAR>(request->DecimalSeparator));
}

void PutDecimal(const Column& column, const unsigned char decimal[16]) {
  if (column.Bytes >= 16) std::memcpy(column.Value, decimal, 16);
}

[[gnu::noinline]] void ConvertDecimal(RequestBlock* request, const Column& column, const char* slot) {
  SessionBlock* session = request->Session;
  dec_t value;
  std::memcpy(&value, slot, sizeof value);
  unsigned char decimal[16];
  if (value.dec_pos != -1 && DirectScale(request, column.Scale)) {
    if (!DecimalFromClient(value, column.Scale, decimal)) return DecimalFailed(request);
    return PutDecimal(column, decimal);
  }
  char* scratch = session->ConversionScratch;
  if (EsqlDecimalToText(&value, scratch, 79, column.Scale) == -1) return DecimalFailed(request);
  WCHAR text[80] = {};
  ToWide(session->Converter, text, scratch, 80, 1);
  WCHAR separator = Load<WCHAR>(request->DecimalSeparator);
  if (separator)
    if (WCHAR* at = std::find(text, text + lstrlenW(text), separator); *at) *at = u'.';
  if (!DecimalFromText(decimal, text)) return DecimalFailed(request);
  PutDecimal(column, decimal);
}

// A client text of `length` bytes before a NUL (or cut by an earlier one) into the runtime's
// buffer of `Characters` characters.
[[gnu::always_inline]] inline void ConvertText(RequestBlock* request, const Column& column, const char* text,
                                               size_t length, Protocol protocol) {
  SessionBlock* session = request->Session;
  auto* buffer = static_cast<WCHAR*>(column.Value);
  if (column.Characters <= 0) return;
  ToWideZeroed(session->Converter, buffer, text, length, column.Characters);
  if (protocol == Protocol::Array && column.TypeId == 19 && column.Characters > 1) buffer[1] = 0;
  bool trim = session->TrimSpaces && (protocol == Protocol::List || !session->NoRuntimeTrimSpaces);
  if (trim) TrimText(buffer, 0);
}

// The client's text in the row's slot, bounded by the slot's length.
[[gnu::noinline]] void ConvertSlotText(RequestBlock* request, const Column& column, const ifx_sqlvar_t& var,
                                       Protocol protocol) {
  if (!var.sqldata) return ConvertText(request, column, "", 0, protocol);
  SIZE_T slotBytes = SIZE_T(std::max(var.sqllen, 0));
  SIZE_T length = strnlen(var.sqldata, slotBytes);
  if (length < slotBytes) return ConvertText(request, column, var.sqldata, length, protocol);
  std::string unterminated(var.sqldata, slotBytes);
  ConvertText(request, column, unterminated.c_str(), length, protocol);
}

[[gnu::noinline]] void ConvertInt8(const Column& column, const char* text) {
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

// Whether the conversion of the column takes the value the client left in place as it is; it
// converts the others from the slot, where they are put as the client would have put them.
[[gnu::always_inline]] inline bool TakesFetchedValue(const RequestBlock* request, const Column& column,
                                                     const ifx_value_t& fetched) {
  if (column.TypeId == TYPE_INTERVAL) return false;
  if (fetched.form == IFX_VALUE_TEXT) return column.HostType == 1 || column.HostType == 2;
  return (column.HostType == 4 || column.HostType == 17) && DirectScale(request, column.Scale);
}

[[gnu::noinline]] void PutIntoSlot(const ifx_sqlvar_t& var, const ifx_value_t& fetched) {
  if (fetched.form == IFX_VALUE_TEXT) {
    std::memcpy(var.sqldata, fetched.text, SIZE_T(fetched.length) + 1);
    return;
  }
  dec_t value;
  EsqlDecimalFromText(fetched.text, fetched.length, &value);
  std::memcpy(var.sqldata, &value, sizeof value);
}

// A text or decimal the client left in place, its indicator 0: neither copied raw nor truncated.
[[gnu::always_inline]] inline void ConvertFetched(RequestBlock* request, const Column& column,
                                                  const ifx_value_t& fetched, Protocol protocol) {
  if (!column.Value) return;
  if (column.Indicator) *column.Indicator = 0;
  if (fetched.form == IFX_VALUE_TEXT)
    return ConvertText(request, column, fetched.text, SIZE_T(fetched.length), protocol);
  unsigned char decimal[16];
  if (!DecimalFromPlainText(fetched.text, fetched.length, column.Scale, decimal)) return DecimalFailed(request);
  PutDecimal(column, decimal);
}

// A number's buffer (eight to sixteen bytes) in two overlapping moves, without a call.
[[gnu::always_inline]] inline void CopyBytes(void* to, const char* from, SIZE_T n) {
  if (n < 8 || n > 16) return (void)std::memcpy(to, from, n);
  UINT64 head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - 8, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(static_cast<char*>(to) + n - 8, &tail, sizeof tail);
}

// A NULL marked in the runtime's indicator; false when there is nothing more to put.
[[gnu::always_inline]] inline bool SlotHasValue(const Column& column, const ifx_sqlvar_t& var, int16_t* indicator) {
  *indicator = var.sqlind ? *var.sqlind : 0;
  if (*indicator == -1) {
    if (column.Indicator) *column.Indicator = -1;
    return false;
  }
  return column.Value != nullptr;
}

// Zeros behind the copy: none when it fills the buffer.
[[gnu::always_inline]] inline void CopySlot(const Column& column, const ifx_sqlvar_t& var) {
  SIZE_T n = std::min<SIZE_T>(SIZE_T(std::max(var.sqllen, 0)), column.Bytes);
  CopyBytes(column.Value, var.sqldata, n);
  if (n < column.Bytes) std::memset(static_cast<char*>(column.Value) + n, 0, column.Bytes - n);
}

// A truncated value is marked by the buffer size; the other columns of the row are whole.
[[gnu::always_inline]] inline void MarkIndicator(const RequestBlock* request, const Column& column, int16_t indicator) {
  bool truncated = request->ReturnCode == 2 && indicator > 0;
  if (column.Indicator) *column.Indicator = truncated ? column.TruncatedMark : 0;
}

[[gnu::always_inline]] inline void ConvertSlot(RequestBlock* request, const Column& column, const ifx_sqlvar_t& var,
                                               Protocol protocol) {
  int16_t indicator;
  if (!SlotHasValue(column, var, &indicator)) return;
  const char* slot = var.sqldata;
  if (!SkipsRawCopy(column, protocol)) CopySlot(column, var);
  MarkIndicator(request, column, indicator);
  if (column.TypeId == TYPE_INTERVAL) return ConvertInterval(request->Session, column, slot);
  switch (column.HostType) {
    case 1:
    case 2: return ConvertSlotText(request, column, var, protocol);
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

[[gnu::always_inline]] inline void ConvertColumn(RequestBlock* request, const Column& column, const ifx_sqlvar_t& var,
                                                 const ifx_value_t* fetched, Protocol protocol) {
  if (fetched && fetched->form != IFX_VALUE_IN_HOST) {
    if (TakesFetchedValue(request, column, *fetched)) return ConvertFetched(request, column, *fetched, protocol);
    PutIntoSlot(var, *fetched);
  }
  ConvertSlot(request, column, var, protocol);
}

bool Converts(const RequestBlock* request) { return request->ReturnCode == 0 || request->ReturnCode == 2; }

// The plans of the array protocol: the kinds whose common forms the row walk converts itself;
// every other value, and every value of a General column, goes through ConvertColumn.
enum ColumnKind : LONG { Unplanned, General, Text, Decimal, Date, Copy };

ColumnKind KindOf(const ColumnBinding& c) {
  if (c.TypeId == TYPE_INTERVAL) return General;
  switch (c.HostType) {
    case 1:
    case 2: return Text;
    case 4:
    case 17: return Decimal;
    case 7: return Date;
    case 8:
    case 9:
    case 15:
    case 23: return General;
    default: return Copy;
  }
}

// The kind depends on the binding's host type and type id, read as one word.
static_assert(offsetof(ColumnBinding, TypeId) == offsetof(ColumnBinding, HostType) + sizeof(LONG));

// A plan not made yet holds zeros: a binding of zeros keeps it Unplanned, converted as General.
[[gnu::always_inline]] inline ColumnKind PlannedKind(ColumnPlan& plan, const ColumnBinding& c) {
  UINT64 types;
  std::memcpy(&types, reinterpret_cast<const char*>(&c) + offsetof(ColumnBinding, HostType), sizeof types);
  if (types != plan.Types) {
    plan.Types = types;
    plan.Kind = KindOf(c);
  }
  return ColumnKind(plan.Kind);
}

[[gnu::always_inline]] inline Column ArrayColumn(const ColumnBinding& c) {
  return {c.ValuePointer, c.IndicatorPointer, SIZE_T(c.BufferSize), int(c.BufferSize / 2), c.HostType, c.TypeId,
          c.Scale,        INT64(c.BufferSize)};
}

[[gnu::noinline]] void ConvertBound(RequestBlock* request, const ColumnBinding& c, const ifx_sqlvar_t& var,
                                    const ifx_value_t* fetched) {
  ConvertColumn(request, ArrayColumn(c), var, fetched, Protocol::Array);
}

[[gnu::always_inline]] inline void ConvertPlanned(RequestBlock* request, ColumnKind kind, const ColumnBinding& c,
                                                  const ifx_sqlvar_t& var, const ifx_value_t& fetched) {
  const Column column = ArrayColumn(c);
  int16_t indicator;
  switch (kind) {
    case Text:
      if (fetched.form != IFX_VALUE_TEXT) break;
      return ConvertFetched(request, column, fetched, Protocol::Array);
    case Decimal:
      // Direct whatever the request's decimal separator.
      if (fetched.form != IFX_VALUE_DECIMAL || !DirectScale(request->Session, column.Scale, 0)) break;
      return ConvertFetched(request, column, fetched, Protocol::Array);
    case Date:
      if (fetched.form != IFX_VALUE_IN_HOST) break;
      if (!SlotHasValue(column, var, &indicator)) return;
      MarkIndicator(request, column, indicator);
      return ConvertDate(request->Session, column, var.sqldata);
    case Copy:
      if (fetched.form != IFX_VALUE_IN_HOST) break;
      if (!SlotHasValue(column, var, &indicator)) return;
      CopySlot(column, var);
      return MarkIndicator(request, column, indicator);
    default: break;
  }
  ConvertBound(request, c, var, &fetched);
}

}  // namespace

void ConvertRowToArray(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!Converts(request)) return;
  auto* columns = reinterpret_cast<ColumnBinding*>(Load<void*>(request->ColumnArray));
  int count = columns ? std::min<int>(request->ColumnCount, session->OutputDescriptor.sqld) : 0;
  const ifx_value_t* fetched = FetchedValues(session);
  const ifx_sqlvar_t* vars = session->OutputDescriptor.sqlvar;
  if (!fetched) {
    for (int i = 0; i < count; ++i) ConvertBound(request, columns[i], vars[i], nullptr);
    return;
  }
  ColumnPlan* plans = session->ColumnPlans;
  for (int i = 0; i < count; ++i)
    ConvertPlanned(request, PlannedKind(plans[i], columns[i]), columns[i], vars[i], fetched[i]);
}

void ConvertRowToList(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!Converts(request)) return;
  auto* list = static_cast<QvList*>(request->ResultColumnList);
  const ifx_value_t* fetched = FetchedValues(session);
  int i = 0;
  for (QvListItem* item = list ? list->head : nullptr; item && i < session->OutputDescriptor.sqld;
       item = item->next, ++i) {
    auto* r = static_cast<ColumnRecord*>(item->record);
    bool text = r->HostType == 1 || r->HostType == 2 || r->TypeId == TYPE_INTERVAL;
    // A text buffer holds Length characters.
    SIZE_T bytes = SIZE_T(std::max<LONG>(r->Length, 0)) * (text ? sizeof(WCHAR) : 1);
    Column column = {r->ValuePointer, r->IndicatorPointer, bytes,    r->Length,
                     r->HostType,     r->TypeId,           r->Scale, r->Length};
    ConvertColumn(request, column, session->OutputDescriptor.sqlvar[i], fetched ? &fetched[i] : nullptr,
                  Protocol::List);
  }
}

void ConvertFetchedValue(RequestBlock* request, void* value, SIZE_T bytes, LONG hostType, LONG scale,
                         const ifx_sqlvar_t& var) {
  Column column = {value, nullptr, bytes, int(bytes / sizeof(WCHAR)), hostType, 0, scale, 0};
  ConvertColumn(request, column, var, nullptr, Protocol::List);
}
