// SQL functions behind the built-in values, and the value conversion entry points.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "client.h"
#include "values.h"

namespace ifx {
namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes before this returns, so callers may pass
// temporaries. The length is given explicitly, so no terminator is searched for.
void Text(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// The user data is the Connection that RegisterFunctions passed in. It is read at each call, so
// that object must stay at its address for as long as the SQL functions can run.
void UserFunction(sqlite3_context* context, int, sqlite3_value**) {
  Text(context, static_cast<Connection*>(sqlite3_user_data(context))->user);
}

void ServerFunction(sqlite3_context* context, int, sqlite3_value**) {
  Text(context, static_cast<Connection*>(sqlite3_user_data(context))->server);
}

void TodayFunction(sqlite3_context* context, int, sqlite3_value**) {
  Fields now = Now();
  // The first three fields are year, month and day. The result is an integer day number, the form
  // DateArgument accepts back without parsing.
  sqlite3_result_int64(context, DateFromCivil(int(now.f[0]), int(now.f[1]), int(now.f[2])));
}

void CurrentFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  int q = sqlite3_value_int(argv[0]);
  // A qualifier that fails validation is replaced by the full TU_YEAR to TU_F5 range instead of
  // raising an error. That same range describes what Now() delivers when the fields are extended
  // to q below.
  if (!ValidQualifier(q, false)) q = DatetimeQualifier(TU_YEAR, TU_F5);
  Fields now = Now();
  Text(context, FormatDatetimeText(ExtendFields(now, DatetimeQualifier(TU_YEAR, TU_F5), q), q));
}

void NoteSerialFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Client& client = State();
  int64_t value = sqlite3_value_int64(argv[1]);
  // The function is called for its side effect: the value is left in the client state, in a slot
  // chosen by the type code in the first argument. The SQL result is always NULL.
  if (sqlite3_value_int(argv[0]) == SQLSERIAL8) client.serial8Note = value;
  else client.serialNote = value;
  sqlite3_result_null(context);
}

// Copies text with its terminator, or returns -1 and leaves out untouched when it does not fit.
// With size 64 the longest text accepted has 63 characters.
int Format(const char* text, char* out, size_t size) {
  size_t n = std::strlen(text);
  if (n + 1 > size) return -1;
  std::memcpy(out, text, n + 1);
  return 0;
}

// A DATE (day number) from a stored date, a datetime text or a date text; false for NULL.
bool DateArgument(sqlite3_value* value, int32_t* date) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: *date = int32_t(sqlite3_value_int64(value)); return true;
    // The cast drops the fraction toward zero, so 3.9 becomes day 3.
    case SQLITE_FLOAT: *date = int32_t(sqlite3_value_double(value)); return true;
    case SQLITE_TEXT: {
      Cell cell;
      cell.kind = SQLITE_TEXT;
      cell.s = reinterpret_cast<const char*>(sqlite3_value_text(value));
      // These functions are called from SQLite's C code, which an exception must not unwind
      // through. A text that cannot be converted therefore becomes false, which DatePartFunction
      // turns into NULL.
      try {
        *date = int32_t(StoredForm(cell, ColumnType{SQLDATE, 4, 0, true}).i);
        return true;
      } catch (const SqlError&) {
        return false;
      }
    }
    default: return false;
  }
}

// DATE(), DAY(), MONTH(), YEAR(), WEEKDAY() of Informix: part 0 the date itself.
void DatePartFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  int32_t date;
  if (!DateArgument(argv[0], &date)) {
    sqlite3_result_null(context);
    return;
  }
  // The user data is not a pointer here but the index RegisterFunctions stored in it, which
  // selects an entry of parts.
  int part = int(reinterpret_cast<intptr_t>(sqlite3_user_data(context)));
  int y, m, d;
  CivilFromDate(date, &y, &m, &d);
  // The order must match kDateParts in RegisterFunctions. Adding 7 before the second remainder
  // keeps the weekday in 0 to 6 for days before day 0: day -1 gives -1, then 6, a Saturday.
  const int64_t parts[] = {date, d, m, y, ((int64_t(date) % 7) + 7) % 7};
  sqlite3_result_int64(context, parts[part]);
}

void MdyFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  int m = sqlite3_value_int(argv[0]), d = sqlite3_value_int(argv[1]), y = sqlite3_value_int(argv[2]);
  if (!ValidCivil(y, m, d)) {
    // The Informix code travels inside the error text, between "ifx:" and the closing colon. The
    // final -1 tells SQLite that the message ends at its terminator.
    sqlite3_result_error(context, "ifx:-1206:", -1);
    return;
  }
  sqlite3_result_int64(context, DateFromCivil(y, m, d));
}

void HexFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  char text[16];
  // The cast keeps the low 32 bits, so 255 gives 0x000000FF and -1 gives 0xFFFFFFFF. The result
  // has ten characters, which fits the buffer with its terminator.
  std::snprintf(text, sizeof text, "0x%08X", uint32_t(sqlite3_value_int64(argv[0])));
  Text(context, text);
}

void TruncFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // The function is registered for one and for two arguments; without the second, everything after
  // the decimal point is dropped.
  int digits = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  std::optional<Decimal> d = ParseDecimal(reinterpret_cast<const char*>(
      sqlite3_value_text(argv[0]) ? sqlite3_value_text(argv[0]) : reinterpret_cast<const unsigned char*>("")));
  if (!d) {
    sqlite3_result_null(context);
    return;
  }
  // keep is the number of leading digits that survive, and the rest are cut without rounding. For
  // 123.456 and one digit, 3 + 1 keeps 1234, which reads 123.4. With -2 digits only the 1 stays,
  // which reads 100. A negative keep means the cut lies left of the first digit, so nothing
  // remains.
  int keep = d->point + digits;
  if (keep < 0) d->digits.clear();
  else if (size_t(keep) < d->digits.size()) d->digits.resize(size_t(keep));
  Text(context, FormatDecimal(*d, -1));
}

void NvlFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  // The chosen argument is passed on as a whole value, so its SQLite type is kept and the two
  // arguments may differ in type.
  sqlite3_result_value(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// EXTEND(datetime, qualifier): the value's fields, missing ones taken as EXTEND does.
void ExtendFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  int to = sqlite3_value_int(argv[1]);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !ValidQualifier(to, false)) {
    sqlite3_result_null(context);
    return;
  }
  Cell cell;
  cell.kind = SQLITE_TEXT;
  int32_t date;
  // An integer is a stored DATE. It is spelled out as year-month-day text first, since StoredForm
  // is given a text cell in both branches; day 0 becomes 1899-12-31.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && DateArgument(argv[0], &date)) {
    int y, m, d;
    CivilFromDate(date, &y, &m, &d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    cell.s = text;
  } else {
    cell.s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  }
  try {
    Text(context, StoredForm(cell, ColumnType{SQLDTIME, to, 0, true}).s);
  } catch (const SqlError&) {
    // Unlike the date part functions, which answer NULL for a bad text, a value that cannot be
    // extended fails the statement with code -1263.
    sqlite3_result_error(context, "ifx:-1263:", -1);
  }
}

// Decimal columns keep their values as text in this collation, so that comparison, ORDER BY,
// GROUP BY, MIN and MAX see numbers, exactly; texts that are no numbers follow them.
int DecimalCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
  // SQLite hands a collation raw bytes that need not be terminated, so the views are built from
  // the given lengths.
  std::optional<Decimal> x = ParseDecimal({static_cast<const char*>(a), size_t(lengthA)});
  std::optional<Decimal> y = ParseDecimal({static_cast<const char*>(b), size_t(lengthB)});
  if (x && y) return CompareDecimals(*x, *y);
  // Exactly one side is a number here, and it sorts first. The rule has to be the same for either
  // argument order, or sorting and indexes would become inconsistent.
  if (x || y) return x ? -1 : 1;
  // Neither side is a number: bytes decide over the common length, then the shorter text comes
  // first, so "ab" precedes "abc".
  int order = std::memcmp(a, b, size_t(std::min(lengthA, lengthB)));
  return order ? order : lengthA - lengthB;
}

// SUM as SQLite's own, but exact over decimal texts: integers add as integers, and once a
// decimal text is seen the integers and texts add exactly (reals are added at the end).
struct Sum {
  // any records that a non-NULL value was seen, and real that approximate holds something. Once
  // exact is set, the result is taken from decimal and integer is no longer read.
  bool any = false, exact = false, real = false;
  int64_t integer = 0;
  double approximate = 0;
  Decimal decimal;
};

void SumStep(sqlite3_context* context, int, sqlite3_value** argv) {
  // SQLite zeroes this memory on the first call for a group and later frees it without running
  // destructors. It therefore holds only a pointer, and the Sum itself is built with new and
  // deleted in SumFinal.
  auto** slot = static_cast<Sum**>(sqlite3_aggregate_context(context, sizeof(Sum*)));
  if (!slot) return sqlite3_result_error_nomem(context);
  if (!*slot) *slot = new Sum;
  Sum& sum = **slot;
  sqlite3_value* value = argv[0];
  switch (sqlite3_value_type(value)) {
    // Returning before any is set makes a sum over nothing but NULLs come out as NULL, not 0.
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_value_int64(value);
      if (sum.exact || __builtin_add_overflow(sum.integer, v, &sum.integer)) {
        sum.exact = true;
        sum.decimal = AddDecimals(sum.decimal, *ParseDecimal(std::to_string(v)));
      }
      break;
    }
    case SQLITE_TEXT: {
      std::optional<Decimal> d = ParseDecimal(reinterpret_cast<const char*>(sqlite3_value_text(value)));
      if (!d) {
        // A text that is no decimal goes through SQLite's own conversion, which reads a leading
        // number and otherwise gives 0. It counts as a real from then on.
        sum.real = true;
        sum.approximate += sqlite3_value_double(value);
        break;
      }
      // The first decimal text moves the integer total into decimal. After 2 and 3, the text 0.5
      // starts from 5 and leaves 5.5.
      if (!sum.exact) sum.decimal = *ParseDecimal(std::to_string(sum.integer));
      sum.exact = true;
      sum.decimal = AddDecimals(sum.decimal, *d);
      break;
    }
    default:
      sum.real = true;
      sum.approximate += sqlite3_value_double(value);
      break;
  }
  sum.any = true;
}

void SumFinal(sqlite3_context* context) {
  // Size 0 asks for the existing slot without allocating one, so a group for which SumStep never
  // ran gives null here and ends as a NULL result.
  auto** slot = static_cast<Sum**>(sqlite3_aggregate_context(context, 0));
  Sum* sum = slot ? *slot : nullptr;
  if (!sum || !sum->any) {
    sqlite3_result_null(context);
  } else if (sum->exact) {
    Decimal total = sum->decimal;
    // Reals are kept apart until now and join once, by way of their text form, so the decimal
    // additions before this are not rounded by them.
    if (sum->real) total = AddDecimals(total, ParseDecimal(FloatText(sum->approximate)).value_or(Decimal{}));
    Text(context, FormatDecimal(total, -1));
  } else if (sum->real) {
    sqlite3_result_double(context, double(sum->integer) + sum->approximate);
  } else {
    sqlite3_result_int64(context, sum->integer);
  }
  delete sum;
}

// The date of a civil day, with the code of the first field out of range.
int CheckedDate(int y, int m, int d, int32_t* date) {
  // The order of the checks decides the code: a zero year, month and day together report the year,
  // -1204. The date is written only on success.
  if (y < 1 || y > 9999) return -1204;
  if (m < 1 || m > 12) return -1205;
  if (!ValidCivil(y, m, d)) return -1206;
  *date = DateFromCivil(y, m, d);
  return 0;
}

}  // namespace

void RegisterFunctions(Connection& c) {
  // The connection must already have its database. Everything below is registered on that one
  // SQLite handle, so each newly opened handle needs its own call.
  sqlite3* db = c.database->db;
  int flags = SQLITE_UTF8;
  sqlite3_create_function(db, "ifx_user", 0, flags, &c, UserFunction, nullptr, nullptr);
  sqlite3_create_function(db, "ifx_server", 0, flags, &c, ServerFunction, nullptr, nullptr);
  sqlite3_create_function(db, "ifx_today", 0, flags, &c, TodayFunction, nullptr, nullptr);
  sqlite3_create_function(db, "ifx_current", 1, flags, &c, CurrentFunction, nullptr, nullptr);
  sqlite3_create_function(db, "ifx_note_serial", 2, flags, &c, NoteSerialFunction, nullptr, nullptr);
  // The position in this list is the part number DatePartFunction receives, so entries may only be
  // reordered together with its parts array.
  const char* const kDateParts[] = {"date", "day", "month", "year", "weekday"};
  for (intptr_t part = 0; part < 5; ++part)
    sqlite3_create_function(db, kDateParts[part], 1, flags | SQLITE_DETERMINISTIC, reinterpret_cast<void*>(part),
                            DatePartFunction, nullptr, nullptr);
  sqlite3_create_function(db, "mdy", 3, flags | SQLITE_DETERMINISTIC, nullptr, MdyFunction, nullptr, nullptr);
  sqlite3_create_function(db, "hex", 1, flags | SQLITE_DETERMINISTIC, nullptr, HexFunction, nullptr, nullptr);
  sqlite3_create_function(db, "trunc", 1, flags | SQLITE_DETERMINISTIC, nullptr, TruncFunction, nullptr, nullptr);
  sqlite3_create_function(db, "trunc", 2, flags | SQLITE_DETERMINISTIC, nullptr, TruncFunction, nullptr, nullptr);
  sqlite3_create_function(db, "nvl", 2, flags | SQLITE_DETERMINISTIC, nullptr, NvlFunction, nullptr, nullptr);
  sqlite3_create_function(db, "ifx_extend", 2, flags, nullptr, ExtendFunction, nullptr, nullptr);
  // This replaces SQLite's built-in sum on this handle. Decimal columns hold text, which the
  // built-in one would add as floating point.
  sqlite3_create_function(db, "sum", 1, flags | SQLITE_DETERMINISTIC, nullptr, nullptr, SumStep, SumFinal);
  sqlite3_create_collation(db, "ifx_decimal", SQLITE_UTF8, nullptr, DecimalCollation);
  // LIKE compares case-sensitively, as on the server.
  sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
}

}  // namespace ifx

using namespace ifx;

IFX_API int EsqlDecimalFromText(const char* text, int length, dec_t* out) {
  if (!text || !out) return -1213;
  // A negative length means a terminated string. Otherwise length is an upper limit and a
  // terminator before it still ends the text, so "12" in a ten-byte buffer reads as two
  // characters.
  std::string_view view(text, length < 0 ? std::strlen(text) : strnlen(text, size_t(length)));
  std::optional<Decimal> d = ParseDecimal(SwapSeparator(std::string(view), DecimalSeparator(), '.'));
  if (!d) return -1213;
  return ToDec(*d, out) ? 0 : -1226;
}

IFX_API int EsqlDecimalToText(const dec_t* value, char* out, int length, int scale) {
  if (!value || !out || length <= 0) return -1;
  // A null decimal is reported as success with an empty string, so callers cannot tell it from an
  // error by the output alone and must look at the return code.
  if (DecIsNull(*value)) {
    out[0] = 0;
    return 0;
  }
  std::string text = SwapSeparator(FormatDecimal(FromDec(*value), scale), '.', DecimalSeparator());
  // Equality is refused too, because the terminator needs a byte: with length 5, "12.5" fits and
  // "123.5" does not.
  if (int(text.size()) >= length) return -1;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// Formats with yyyy/yy, mm, dd (and mmm, ddd as English names); other characters are copied.
IFX_API int EsqlFormatDate(int32_t date, const char* format, char* out) {
  if (!format || !out) return -1;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  int y, m, d;
  CivilFromDate(date, &y, &m, &d);
  // Numbers are written digit by digit: dates are formatted once per fetched row.
  auto digits = [&out](int value, int count) {
    // Digits are filled from the right, so short values get leading zeros: 7 with count 2 is
    // written as 07.
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
    out += count;
  };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (const char* p = format; *p;) {
    char c = lower(*p);
    size_t run = 1;
    while (p[run] && lower(p[run]) == c) ++run;
    const char* name = nullptr;
    // Only four letters are consumed here and the rest of the run is looked at again, so six y's
    // give the four-digit year followed by the two-digit one.
    if (c == 'y' && run >= 4) {
      digits(y, 4);
      run = 4;
    } else if (c == 'y' && run >= 2) {
      digits(y % 100, 2);
      run = 2;
    } else if (c == 'm' && run >= 3) {
      name = kMonths[m - 1];
      run = 3;
    } else if (c == 'm' && run == 2) {
      digits(m, 2);
    } else if (c == 'd' && run >= 3) {
      // 1899-12-31 (day 0) was a Sunday.
      name = kDays[((int64_t(date) % 7) + 7) % 7];
      run = 3;
    } else if (c == 'd' && run == 2) {
      digits(d, 2);
    } else {
      *out++ = *p;
      // A single y, m or d also lands here and is copied as written, one character at a time.
      run = 1;
    }
    for (; name && *name; ++name) *out++ = *name;
    p += run;
  }
  *out = 0;
  return 0;
}

IFX_API int EsqlDateToMdy(int32_t date, int16_t mdy[3]) {
  if (!mdy) return -1210;
  int y, m, d;
  CivilFromDate(date, &y, &m, &d);
  // Years outside 1 to 9999 are refused before the array is touched, which also keeps the year
  // within 16 bits.
  if (y < 1 || y > 9999) return -1210;
  mdy[0] = int16_t(m);
  mdy[1] = int16_t(d);
  mdy[2] = int16_t(y);
  return 0;
}

IFX_API int EsqlMdyToDate(const int16_t mdy[3], int32_t* date) {
  if (!mdy || !date) return -1218;
  // The array is ordered month, day, year, while CheckedDate takes the year first.
  return CheckedDate(mdy[2], mdy[0], mdy[1], date);
}

// The digit groups of `text` in the order of the format's y, m and d; separators are optional.
IFX_API int EsqlDateFromFormattedText(int32_t* date, const char* format, const char* text) {
  if (!date || !format || !text) return -1218;
  struct Part {
    char kind;
    int width;
  };
  std::vector<Part> parts;
  for (const char* p = format; *p;) {
    char c = char(std::tolower(static_cast<unsigned char>(*p)));
    int run = 1;
    while (p[run] && std::tolower(static_cast<unsigned char>(p[run])) == c) ++run;
    if (c == 'y' || c == 'm' || c == 'd') parts.push_back({c, run});
    p += run;
  }
  bool separated = false;
  // One non-digit anywhere in the text switches the whole parse from fixed widths to separated
  // groups.
  for (const char* p = text; *p; ++p) separated = separated || !std::isdigit(static_cast<unsigned char>(*p));
  // A part the format never names stays -1, which CheckedDate rejects with the code for that part.
  int y = -1, m = -1, d = -1;
  const char* at = text;
  for (const Part& part : parts) {
    if (separated)
      while (*at && !std::isdigit(static_cast<unsigned char>(*at))) ++at;
    int value = 0, digits = 0;
    // Without separators the format's letter counts cut the text: yyyymmdd splits 20240315 into
    // 2024, 03 and 15. With separators the counts are ignored, so 3/15/99 matches mm/dd/yyyy.
    int max = separated ? 4 : part.width;
    while (*at && std::isdigit(static_cast<unsigned char>(*at)) && digits < max) {
      value = value * 10 + (*at++ - '0');
      ++digits;
    }
    if (!digits) return -1218;
    // Years of one or two digits are always placed in the 1900s: 99 becomes 1999 and 24 becomes
    // 1924.
    if (part.kind == 'y') y = digits <= 2 ? 1900 + value : value;
    else if (part.kind == 'm') m = value;
    else d = value;
  }
  return CheckedDate(y, m, d, date);
}

IFX_API int EsqlDatetimeFromText(const char* text, dtime_t* out) {
  if (!text || !out) return -1263;
  Fields f;
  // dt_qual of out is an input: the caller sets it beforehand to say which fields the text holds.
  if (!ParseDatetimeText(text, out->dt_qual, &f)) return -1263;
  return ToDtime(f, out->dt_qual, out) ? 0 : -1263;
}

IFX_API int EsqlDatetimeToText(const dtime_t* value, char* out) {
  Fields f;
  if (!value || !out || !FromDtime(*value, &f)) return -1263;
  // The limit of 64 bytes is fixed here, so the caller's buffer must be at least that large. A
  // longer text would return -1.
  return Format(FormatDatetimeText(f, value->dt_qual).c_str(), out, 64);
}

IFX_API int EsqlExtendDatetime(const dtime_t* in, dtime_t* out) {
  Fields f;
  if (!in || !out || !FromDtime(*in, &f) || !ValidQualifier(out->dt_qual, false)) return -1263;
  // The target qualifier comes from out, set by the caller, and is taken before ToDtime writes to
  // that structure.
  int q = out->dt_qual;
  return ToDtime(ExtendFields(f, in->dt_qual, q), q, out) ? 0 : -1263;
}

IFX_API int EsqlIntervalToText(const intrvl_t* value, char* out) {
  Fields f;
  if (!value || !out || !FromIntrvl(*value, &f)) return -1263;
  return Format(FormatIntervalText(f, value->in_qual).c_str(), out, 64);
}
