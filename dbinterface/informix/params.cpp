// Input parameters: the runtime's parameter records as the client's input descriptor.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codeset.h"
#include "records.h"
#include "session.h"

namespace {

// The first number counts the digits: hour, minute and second take 2 each and the fraction 5,
// which makes 11. Year, month and day add 4 + 2 + 2 for the 19 below.
constexpr int kQualifierTime = TU_ENCODE(11, TU_HOUR, TU_F5);
constexpr int kQualifierDateTime = TU_ENCODE(19, TU_YEAR, TU_F5);
// The client's lengths are 32-bit.
constexpr INT64 kMaxTextParameterBytes = 0x7fffffff;

int CountItems(const QvList* list) {
  int count = 0;
  for (const QvListItem* item = list ? list->head : nullptr; item; item = item->next) {
    ++count;
    // Counting ends at the tail, even if the tail's own next pointer is not null.
    if (item == list->tail) break;
  }
  return count;
}

bool IsAnsi(const SessionBlock* session) { return session->SessionFlags & SESSION_ANSI; }

void SetText(ifx_sqlvar_t& var, const SessionBlock* session, char* data, int length) {
  var.sqltype = CVCHARTYPE;
  // An ANSI database gets one more for the terminator: 5 bytes are given as 6 there and as 5
  // elsewhere.
  var.sqllen = length + (IsAnsi(session) ? 1 : 0);
  var.sqldata = data;
}

DateTimeValue ReadDateTime(const void* value) {
  DateTimeValue out;
  // Copied out because the callers later write the client's value over the same memory.
  std::memcpy(&out, value, sizeof out);
  return out;
}

// Drops the last two digits, 1234567 becoming 12345. The callers print it with leading zeros, so
// 4200 becomes 42 and then 00042.
unsigned long Fraction5(const DateTimeValue& v) { return static_cast<unsigned long>(ULONG(v.Fraction) / 100); }

using Magnitude = unsigned __int128;

// A runtime decimal as the client decimal its text reads as when that text has a full stop:
// its base-100 digits, the point between two of them.
void ClientDecimalOf(const void* runtime, dec_t* out) {
  unsigned char bytes[16];
  // Byte 2 holds the scale, the top bit of byte 3 the sign, bytes 4 to 7 the high 32 bits and
  // bytes 8 to 15 the low 64 bits of a 96-bit magnitude.
  std::memcpy(bytes, runtime, sizeof bytes);
  int scale = std::min<int>(bytes[2], 28);  // as DecimalToText writes it
  DWORD high;
  UINT64 low;
  std::memcpy(&high, bytes + 4, sizeof high);
  std::memcpy(&low, bytes + 8, sizeof low);
  Magnitude magnitude = (Magnitude(high) << 64) | low;
  std::memset(out, 0, sizeof *out);
  // 1 marks a positive and 0 a negative number; a zero is positive even when its sign bit is set.
  out->dec_pos = magnitude && (bytes[3] & 0x80) ? 0 : 1;
  if (!magnitude) return;
  // An odd scale would put the point inside a base-100 digit, so one decimal zero is added: 1.234
  // is 1234 with scale 3 and becomes 12340 with scale 4. A 96-bit magnitude times ten still fits
  // in 128 bits.
  if (scale % 2) magnitude *= 10, ++scale;
  char pairs[16];  // least significant first
  int count = 0;
  for (; magnitude > UINT64(-1); magnitude /= 100) pairs[count++] = char(magnitude % 100);
  for (UINT64 rest = UINT64(magnitude); rest; rest /= 100) pairs[count++] = char(rest % 100);
  // Trailing zero pairs are not stored. The loop below ends because the magnitude is not zero
  // here.
  int zeros = 0;
  while (pairs[zeros] == 0) ++zeros;
  // The exponent counts the base-100 digits before the point. For 12340 with scale 4 the pairs are
  // 1, 23, 40, so it is 3 - 2 = 1. For 0.0005 it is 1 - 2 = -1.
  out->dec_exp = int16_t(count - scale / 2);
  out->dec_ndgts = int16_t(count - zeros);
  for (int i = 0; i < count - zeros; ++i) out->dec_dgts[i] = pairs[count - 1 - i];
}

void PutClientDecimal(ifx_sqlvar_t& var, ParamRecord* param, const dec_t& decimal) {
  // Overwrites the runtime's decimal in place, so the conversion must be complete and Value must
  // have room for a dec_t.
  std::memcpy(param->Value, &decimal, sizeof decimal);
  var.sqltype = CDECIMALTYPE;
  var.sqllen = sizeof decimal;
}

void BindDecimal(RequestBlock* request, ifx_sqlvar_t& var, ParamRecord* param) {
  SessionBlock* session = request->Session;
  var.sqldata = static_cast<char*>(param->Value);
  dec_t decimal;
  WCHAR separator = Load<WCHAR>(request->DecimalSeparator);
  if (!separator) {
    // The text would be exact with a full stop, which the client reads in every locale.
    ClientDecimalOf(param->Value, &decimal);
    return PutClientDecimal(var, param, decimal);
  }
  WCHAR text[40];
  DecimalToText(text, param->Value);
  // The text is written with a full stop and changed to the request's separator before the client
  // reads it.
  if (WCHAR* point = std::find(text, text + lstrlenW(text), u'.'); *point) *point = separator;
  char narrow[81] = {};
  ToNarrowInto(session->Converter, narrow, text, 81);
  if (EsqlDecimalFromText(narrow, int(std::strlen(narrow)), &decimal) == 0)
    return PutClientDecimal(var, param, decimal);
  // A number the client cannot convert is sent as text, stored in Value over the runtime's
  // decimal.
  std::memcpy(param->Value, narrow, std::strlen(narrow) + 1);
  SetText(var, session, nullptr, int(std::strlen(narrow)));
  var.sqldata = static_cast<char*>(param->Value);
}

void BindDate(RequestBlock* request, ifx_sqlvar_t& var, ParamRecord* param) {
  DateTimeValue v = ReadDateTime(param->Value);
  // Year counts from 1900 and Month from 0: 124, 1 and 29 mean 29 February 2024, passed on as 2,
  // 29, 2024.
  int year = v.Year + 1900;
  int32_t date = 0;  // also what a date the client refuses becomes
  if (year >= 0 && year <= 9999) {
    // Its text would hold exactly these numbers: the client takes them as they are.
    const int16_t mdy[3] = {int16_t(v.Month + 1), int16_t(v.Day), int16_t(year)};
    EsqlMdyToDate(mdy, &date);
  } else {
    // The session's statement buffer serves as scratch space, so what it held before is lost.
    auto* scratch = reinterpret_cast<char*>(request->Session->StatementBuffer);
    std::snprintf(scratch, 64, "%04d-%02d-%02d", year, v.Month + 1, int(v.Day));
    EsqlDateFromFormattedText(&date, "yyyymmdd", scratch);
  }
  std::memcpy(param->Value, &date, 4);
  var.sqltype = CDATETYPE;
  var.sqllen = 4;
  var.sqldata = static_cast<char*>(param->Value);
}

void BindDateTime(RequestBlock* request, ifx_sqlvar_t& var, ParamRecord* param, bool withDate) {
  DateTimeValue v = ReadDateTime(param->Value);
  auto* scratch = reinterpret_cast<char*>(request->Session->StatementBuffer);
  if (withDate)
    std::snprintf(scratch, 64, "%04d-%02d-%02d %02d:%02d:%02d.%5.5lu", v.Year + 1900, v.Month + 1, int(v.Day),
                  int(v.Hour), int(v.Minute), int(v.Second), Fraction5(v));
  else std::snprintf(scratch, 64, "%02d:%02d:%02d.%5.5lu", int(v.Hour), int(v.Minute), int(v.Second), Fraction5(v));
  dtime_t value = {};
  // Set before the conversion, which gets only the text and this value and so has no other word on
  // which fields to expect.
  value.dt_qual = int16_t(withDate ? kQualifierDateTime : kQualifierTime);
  EsqlDatetimeFromText(scratch, &value);
  std::memcpy(param->Value, &value, sizeof value);
  var.sqltype = CDTIMETYPE;
  var.sqllen = sizeof value;
  var.sqldata = static_cast<char*>(param->Value);
}

void BindInt8(RequestBlock* request, ifx_sqlvar_t& var, ParamRecord* param) {
  INT64 value;
  // The number must be read first, because its text is written over the same memory. Value needs
  // 80 bytes; the longest text, -9223372036854775808, takes 20 and the terminator.
  std::memcpy(&value, param->Value, sizeof value);
  auto* buffer = static_cast<char*>(param->Value);
  std::memset(buffer, 0, 80);
  int length = std::snprintf(buffer, 80, "%lld", static_cast<long long>(value));
  SetText(var, request->Session, buffer, length);
}

void BindText(RequestBlock* request, ifx_sqlvar_t& var, ParamRecord* param) {
  SessionBlock* session = request->Session;
  auto* text = static_cast<const WCHAR*>(param->Value);
  // Room for the text as far as its declared length reaches, never for more than it holds.
  INT64 characters = text ? lstrlenW(text) : 0;
  if (param->DeclaredLength > 0) characters = std::min<INT64>(characters, param->DeclaredLength);
  // A UTF-16 unit takes at most 3 bytes in UTF-8, and 1 is for the terminator: 10 characters need
  // 31 bytes. The largest count that passes the limit below is 715827882.
  UINT64 bytes = UINT64(characters) * 3 + 1;
  if (bytes > UINT64(kMaxTextParameterBytes)) {
    WCHAR message[128];
    swprintf(message, 128, u"A text parameter of %ld characters is longer than the client takes.", long(characters));
    return LibraryFailure(request, message);
  }
  // The copy belongs to the parameter record, so a repeated binding resizes the block instead of
  // allocating another.
  char* copy = static_cast<char*>(param->NarrowCopy ? HeapReallocIn(request->RequestHeap, param->NarrowCopy, bytes)
                                                    : RequestAlloc(request, bytes));
  if (!copy) return;
  param->NarrowCopy = copy;
  // A text longer than its declared length is cut to the buffer.
  ToNarrowInto(session->Converter, copy, text ? text : u"", int(bytes));
  // Measured after the conversion, so the lengths stored below are in bytes, not characters.
  int length = int(std::strlen(copy));
  param->Indicator = length;
  param->ByteLength = length;
  SetText(var, session, copy, length);
  if (param->HostType != 1 && param->HostType != 2) return;
  // The test uses sqllen, which includes the extra one of an ANSI database: 255 bytes count as
  // long there, but not elsewhere. The branch after it sends a single T, F, t or f as a fixed
  // character.
  if (var.sqllen >= 256) var.sqltype = CLVCHARTYPE;
  else if (length == 1 && std::strchr("TFtf", copy[0])) var.sqltype = CFIXCHARTYPE, var.sqllen = 1;
}

void BindOne(RequestBlock* request, ifx_sqlvar_t& var, ParamRecord* param) {
  SessionBlock* session = request->Session;
  // The indicator is read from the parameter record itself, so the record must live until the
  // statement has run.
  var.sqlind = reinterpret_cast<int16_t*>(reinterpret_cast<char*>(param) + offsetof(ParamRecord, Indicator));
  auto* value = static_cast<char*>(param->Value);
  if (param->Indicator < 0) {
    // Null parameters point to one cell in the session, whatever their host type, and their own
    // value is left alone.
    EsqlSetNull(CVCHARTYPE, &session->NullCell);
    var.sqltype = CVCHARTYPE;
    var.sqllen = 0;
    var.sqldata = reinterpret_cast<char*>(&session->NullCell);
    return;
  }
  // The client reads these types straight from the record's value, with no copy or conversion.
  auto inPlace = [&](int16_t type, int32_t length) {
    var.sqltype = type;
    var.sqllen = length;
    var.sqldata = value;
  };
  switch (param->HostType) {
    case 3: return inPlace(CDOUBLETYPE, 8);
    case 4: return BindDecimal(request, var, param);
    case 6:
    case 19: return inPlace(CSHORTTYPE, 2);
    case 7: return BindDate(request, var, param);
    case 8: return BindDateTime(request, var, param, false);
    case 9: return BindDateTime(request, var, param, true);
    case 20:
    case 22: return inPlace(CLONGTYPE, 4);
    case 21: return inPlace(CFLOATTYPE, 4);
    case 23: return BindInt8(request, var, param);
    default: return BindText(request, var, param);
  }
}

}  // namespace

void BindInputParams(RequestBlock* request, bool keep) {
  SessionBlock* session = request->Session;
  if (!session) return;
  // The previous descriptor's array is released first; clearing both fields keeps it from being
  // freed a second time.
  if (session->InputDescriptor.sqld != 0 && session->InputDescriptor.sqlvar) {
    session->InputDescriptor.sqld = 0;
    RequestFree(request, session->InputDescriptor.sqlvar);
    session->InputDescriptor.sqlvar = nullptr;
  }
  auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  int count = CountItems(list);
  // A list handed over for release is kept even when empty, or nothing would release it.
  if (keep && request->ReturnCode == 0 && list) session->ParamList = list;
  // After an earlier failure, or with no parameters, the descriptor stays empty and the bound flag
  // is not set here.
  if (request->ReturnCode == 0 && count > 0) {
    auto* vars = static_cast<ifx_sqlvar_t*>(RequestAlloc(request, SIZE_T(count) * sizeof(ifx_sqlvar_t)));
    if (vars) {
      session->SessionFlags |= SESSION_PARAMS_BOUND;
      session->InputDescriptor = {int16_t(count), vars};
      QvListItem* item = list->head;
      for (int i = 0; i < count; ++i, item = item->next)
        if (item->record) BindOne(request, vars[i], static_cast<ParamRecord*>(item->record));
    }
  }
  // Set whatever ReturnCode says, so a failed request also has its parameters marked for release.
  if (keep) session->SessionFlags |= SESSION_PARAMS_TO_RELEASE;
}
