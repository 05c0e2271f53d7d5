// Values between host variables, stored forms and text: what FETCH writes into a descriptor and
// what a bound input becomes in the database file.
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "catalog.h"
#include "values.h"

namespace ifx {
namespace {

// DBDATE: order of M, D, Y4/Y2 and a separator; MDY4/ when unset.
struct DateFormat {
  // The defaults print 31 March 2024 as 03/31/2024. A separator of 0 means that the fields are
  // written without one.
  char order[3] = {'M', 'D', 'Y'};
  int yearDigits = 4;
  char separator = '/';
};

// The setting is read again at each call, so a changed DBDATE applies from the next conversion on.
DateFormat CurrentDateFormat() {
  DateFormat f;
  const char* env = EsqlGetEnv("DBDATE");
  if (!env || !*env) return f;
  int n = 0;
  // DMY2- gives the order D, M, Y, two year digits and a hyphen. Characters other than the three
  // letters are passed over, and the scan stops after three fields.
  for (const char* p = env; *p && n < 3; ++p) {
    char c = char(std::toupper(static_cast<unsigned char>(*p)));
    if (c == 'M' || c == 'D') {
      f.order[n++] = c;
    } else if (c == 'Y') {
      f.order[n++] = 'Y';
      // The digit is consumed together with its letter; a Y with no digit after it keeps four.
      if (p[1] == '2' || p[1] == '4') f.yearDigits = *++p - '0';
    }
  }
  // The value is not empty here, so there is a last character. Y4MD0 ends in 0 and gives 20240331,
  // while MDY4 ends in none of the four characters and keeps the slash.
  const char* last = env + std::strlen(env) - 1;
  if (std::strchr("/-.0", *last)) f.separator = *last == '0' ? 0 : *last;
  return f;
}

// Under DMY2- the date 31 March 2024 comes out as 31-03-24.
std::string DateText(int32_t date) {
  int y, m, d;
  CivilFromDate(date, &y, &m, &d);
  DateFormat f = CurrentDateFormat();
  std::string out;
  for (int i = 0; i < 3; ++i) {
    char part[8];
    if (f.order[i] == 'Y')
      std::snprintf(part, sizeof part, f.yearDigits == 2 ? "%02d" : "%04d", f.yearDigits == 2 ? y % 100 : y);
    else std::snprintf(part, sizeof part, "%02d", f.order[i] == 'M' ? m : d);
    // The separator goes before each field but the first, so none is left at the end.
    if (i && f.separator) out += f.separator;
    out += part;
  }
  return out;
}

// A date from text: ISO yyyy-mm-dd, or the DBDATE order with any separators.
bool ParseDateText(std::string_view text, int32_t* out) {
  // The digits are gathered into groups with their widths: 2024-03-31 gives 2024, 3 and 31 with
  // widths 4, 2 and 2. The widths then decide how the groups are read.
  std::vector<int> groups;
  std::vector<int> widths;
  size_t at = 0;
  while (at < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      // Any other character, such as the colon of a time, makes the text no date, and StoredForm
      // then tries it as a datetime.
      if (text[at] != ' ' && text[at] != '/' && text[at] != '-' && text[at] != '.') return false;
      ++at;
      continue;
    }
    int value = 0, width = 0;
    // Nine digits at most go into one group, as 999999999 still fits an int; a longer run
    // continues in a new group.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && width < 9) {
      value = value * 10 + (text[at++] - '0');
      ++width;
    }
    groups.push_back(value);
    widths.push_back(width);
  }
  int y = 0, m = 0, d = 0;
  // A first group of four digits is read as year, month, day whatever DBDATE says, so ISO text
  // means the same under every setting.
  if (groups.size() == 3 && widths[0] == 4) {
    y = groups[0];
    m = groups[1];
    d = groups[2];
  } else if (groups.size() == 3) {
    DateFormat f = CurrentDateFormat();
    for (int i = 0; i < 3; ++i) {
      if (f.order[i] == 'Y') y = widths[i] <= 2 ? 1900 + groups[i] : groups[i];
      else if (f.order[i] == 'M') m = groups[i];
      else d = groups[i];
    }
  } else if (groups.size() == 1 && widths[0] == 8) {
    // Eight digits in one run are split by division: 20240331 gives 2024, then 202403 % 100 = 3,
    // then 31.
    y = groups[0] / 10000;
    m = groups[0] / 100 % 100;
    d = groups[0] % 100;
  } else {
    return false;
  }
  // The result is written only for a day that exists, so `out` is unchanged whenever the answer is
  // false.
  if (!ValidCivil(y, m, d)) return false;
  *out = DateFromCivil(y, m, d);
  return true;
}

// NULL and blobs have no decimal value and answer nullopt. Numbers go through their text form, so
// one parser serves all three storage classes.
std::optional<Decimal> CellDecimal(const Cell& cell) {
  switch (cell.kind) {
    case SQLITE_INTEGER: return ParseDecimal(std::to_string(cell.i));
    case SQLITE_FLOAT: return ParseDecimal(FloatText(cell.r));
    case SQLITE_TEXT: return ParseDecimal(cell.s);
    default: return std::nullopt;
  }
}

// The low byte of collength is the scale: DECIMAL(8,2) is 0x0802 and gives 2. A low byte of 255
// marks a floating decimal and becomes -1, which is handed to FormatDecimal as a scale.
int DecimalScale(const ColumnType& type) {
  int scale = type.collength & 0xff;
  return scale == 255 ? -1 : scale;
}

// Datetime fields and qualifier of a stored or host value.
bool CellDatetime(const Cell& cell, const ColumnType& type, Fields* fields, int* qualifier) {
  // A bare integer counts as a date only when the column is known to be DATE; any other integer is
  // refused further down.
  if (cell.kind == SQLITE_INTEGER && type.known && type.coltype == SQLDATE) {
    int y, m, d;
    CivilFromDate(int32_t(cell.i), &y, &m, &d);
    *fields = Fields{};
    fields->f[0] = y;
    fields->f[1] = m;
    fields->f[2] = d;
    *qualifier = DatetimeQualifier(TU_YEAR, TU_DAY);
    return true;
  }
  if (cell.kind != SQLITE_TEXT) return false;
  // A qualifier carried by the cell itself, as HostValue sets it, takes precedence over the
  // column's.
  if (cell.qualifier) {
    *qualifier = cell.qualifier;
    return ParseDatetimeText(cell.s, cell.qualifier, fields);
  }
  if (type.known && type.coltype == SQLDTIME) {
    *qualifier = type.collength;
    return ParseDatetimeText(cell.s, type.collength, fields);
  }
  // The first qualifier that parses wins. Forms starting with the year are tried before those
  // starting with the hour, and in both groups the longest comes first.
  static const int kGuesses[] = {DatetimeQualifier(TU_YEAR, TU_F5),     DatetimeQualifier(TU_YEAR, TU_SECOND),
                                 DatetimeQualifier(TU_YEAR, TU_MINUTE), DatetimeQualifier(TU_YEAR, TU_DAY),
                                 DatetimeQualifier(TU_HOUR, TU_F5),     DatetimeQualifier(TU_HOUR, TU_SECOND),
                                 DatetimeQualifier(TU_HOUR, TU_MINUTE)};
  for (int q : kGuesses)
    if (ParseDatetimeText(cell.s, q, fields)) {
      *qualifier = q;
      return true;
    }
  int32_t date;
  // The last attempt reads the text as a date and calls this function again with the day number as
  // a DATE, which the first branch answers, so it recurses just once.
  if (ParseDateText(cell.s, &date)) {
    Cell asDate;
    asDate.kind = SQLITE_INTEGER;
    asDate.i = date;
    return CellDatetime(asDate, ColumnType{SQLDATE, 4, 0, true}, fields, qualifier);
  }
  return false;
}

// Intervals fall into two classes, those that end at month or earlier and those of days and time.
// A month has no fixed number of days, so units of one class cannot be turned into the other.
bool SameIntervalClass(int a, int b) { return (TU_END(a) <= TU_MONTH) == (TU_END(b) <= TU_MONTH); }

template <typename T>
void Put(char* data, T value) {
  // Copied bytewise because a host variable may lie at any address. The size comes from T, so
  // callers cast to the exact width of the variable first.
  std::memcpy(data, &value, sizeof value);
}
template <typename T>
void Put(ifx_sqlvar_t& var, T value) {
  Put(var.sqldata, value);
}

// These types are filled with blanks up to the terminator, while the other text types end right
// after the text.
bool IsPaddedText(int ctype) { return ctype == SQLCHAR || ctype == CCHARTYPE || ctype == SQLNCHAR; }

// The answer is 0 even for a text that was cut; that is reported through `truncated`, which is set
// here but not cleared, so one flag can serve a whole row.
int StoreText(std::string_view text, ifx_sqlvar_t& var, int ctype, bool* truncated) {
  int capacity = var.sqllen;
  // A fixed type has no terminator and uses all its bytes: ab in four bytes becomes ab and two
  // blanks.
  if (ctype == CFIXCHARTYPE) {
    size_t n = std::min<size_t>(text.size(), size_t(std::max(capacity, 0)));
    std::memcpy(var.sqldata, text.data(), n);
    if (int(n) < capacity) std::memset(var.sqldata + n, ' ', size_t(capacity) - n);
    if (n < text.size()) *truncated = true;
    return 0;
  }
  // With no room even for the terminator nothing is written.
  if (capacity <= 0) return 0;
  // One byte is set aside for the terminator. In six bytes abc becomes abc, two blanks and a zero
  // when padded, or abc and a zero when not.
  size_t room = size_t(capacity) - 1;
  size_t n = std::min(room, text.size());
  std::memcpy(var.sqldata, text.data(), n);
  if (IsPaddedText(ctype) && n < room) {
    std::memset(var.sqldata + n, ' ', room - n);
    n = room;
  }
  var.sqldata[n] = 0;
  if (text.size() > room) {
    *truncated = true;
    // The indicator receives the full length, so abcdef in four bytes leaves abc and an indicator
    // of 6. The cap is the largest value its 16 bits hold. The caller must have zeroed the
    // indicator before this, not after.
    if (var.sqlind) *var.sqlind = int16_t(std::min<size_t>(text.size(), 32767));
  }
  return 0;
}

// The width an integer host variable of a type takes (Int16, Int32 or Int64).
StoreKind IntegerWidth(int ctype) {
  // Types not named here count as four bytes, so the answer has a meaning only after IsIntegerType
  // has said yes.
  if (ctype == SQLSMINT || ctype == CSHORTTYPE) return StoreKind::Int16;
  return ctype == SQLINT8 || ctype == SQLSERIAL8 ? StoreKind::Int64 : StoreKind::Int32;
}

// The width a floating host variable of a type takes (Float or Double).
StoreKind FloatWidth(int ctype) {
  return ctype == SQLFLOAT || ctype == CDOUBLETYPE ? StoreKind::Double : StoreKind::Float;
}

// On a range error the code is returned and the variable is left as it was.
int PutInteger(char* data, StoreKind width, long long v) {
  if (width == StoreKind::Int16) {
    // -32768 is refused although it fits, because IsNullValue reads that pattern as NULL. The
    // four-byte case leaves out its lowest value for the same reason.
    if (v < -32767 || v > 32767) return -1214;
    Put(data, int16_t(v));
  } else if (width == StoreKind::Int64) {
    Put(data, int64_t(v));
  } else {
    if (v < -2147483647LL || v > 2147483647LL) return -1215;
    Put(data, int32_t(v));
  }
  return 0;
}

void PutFloat(char* data, StoreKind width, double v) {
  if (width == StoreKind::Double) Put(data, v);
  else Put(data, float(v));
}

bool IsTextType(int ctype) {
  switch (ctype) {
    case SQLCHAR:
    case CCHARTYPE:
    case SQLVCHAR:
    case CVCHARTYPE:
    case SQLNCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR:
    case CLVCHARTYPE:
    case CSTRINGTYPE:
    case CFIXCHARTYPE: return true;
    default: return false;
  }
}

// TypeOfCell describes a text of unknown type as SQLVCHAR, so StoreValue treats it as varying too,
// in line with PlanFor.
bool IsVaryingText(const ColumnType& type) {
  return type.coltype == SQLVCHAR || type.coltype == SQLNVCHAR || type.coltype == SQLLVARCHAR;
}

bool IsDecimalType(int ctype) {
  return ctype == SQLDECIMAL || ctype == SQLMONEY || ctype == CDECIMALTYPE || ctype == CMONEYTYPE;
}

bool IsIntegerType(int ctype) {
  switch (ctype) {
    case SQLSMINT:
    case CSHORTTYPE:
    case SQLINT:
    case SQLSERIAL:
    case CINTTYPE:
    case CLONGTYPE:
    case SQLINT8:
    case SQLSERIAL8: return true;
    default: return false;
  }
}

bool IsFloatType(int ctype) {
  return ctype == SQLFLOAT || ctype == CDOUBLETYPE || ctype == SQLSMFLOAT || ctype == CFLOATTYPE;
}

// The common pairs of column and host-variable type, each stored the way StoreValue stores its
// values of the one storage class the pair expects. A text of a varying (or unknown) type in the
// client's code set is stored as it is; with `inPlace` it is left in place when a text host
// variable neither fixed nor padded takes it whole, as a decimal is for a decimal one.
StorePlan PlanFor(const ColumnType& type, int16_t sqltype, bool sameCodeSet, bool inPlace) {
  // The flag bit is masked off before the type is looked at; every comparison below works on the
  // bare type.
  int ctype = sqltype & ~SQLNONULL;
  // Value is the fallback: a pair that matches nothing below goes through the general conversion
  // in StoreValue.
  StoreKind kind = StoreKind::Value;
  if (IsIntegerType(ctype)) {
    kind = IntegerWidth(ctype);
  } else if (IsFloatType(ctype)) {
    kind = FloatWidth(ctype);
  } else if (ctype == SQLDATE || ctype == CDATETYPE) {
    kind = StoreKind::Date;
  } else if (IsDecimalType(ctype)) {
    kind = inPlace ? StoreKind::DecimalInPlace : StoreKind::Decimal;
  } else if (IsTextType(ctype) && sameCodeSet && (!type.known || IsVaryingText(type))) {
    // Fixed and padded variables need blanks written after the text, so for them it is copied even
    // when the caller could take it in place.
    kind = inPlace && ctype != CFIXCHARTYPE && !IsPaddedText(ctype) ? StoreKind::TextInPlace : StoreKind::Text;
  }
  // The sqltype is kept with its flag bit because StoreColumns compares it with the descriptor's
  // unmasked value to notice a change.
  return StorePlan{sqltype, kind};
}

// A stored text left where it is for the caller, who converts it as a host variable of `capacity`
// bytes would receive it: unchanged (a text that fits whole) or exactly (a plain decimal text).
// False when the host variable is to receive it.
[[gnu::always_inline]] inline bool LeaveInPlace(std::string_view text, StoreKind kind, int capacity,
                                                ifx_value_t* value) {
  // `value` may be null for the other kinds. PlanFor yields the two in-place kinds only when asked
  // for them, and its callers ask only when they have values to fill.
  if (kind == StoreKind::DecimalInPlace) {
    if (!IsPlainDecimal(text)) return false;
    value->form = IFX_VALUE_DECIMAL;
  } else if (kind == StoreKind::TextInPlace) {
    // A text as long as the capacity does not fit, since the terminator needs a byte: five bytes
    // need a capacity of six. Longer ones go to StoreText, which cuts and reports them.
    if (text.size() >= size_t(std::max(capacity, 0))) return false;
    value->form = IFX_VALUE_TEXT;
  } else {
    return false;
  }
  value->length = int32_t(text.size());
  // The pointer leads into the source's own memory and nothing is copied, so it is good only while
  // the statement stays on this row, or while the row of cells lives.
  value->text = text.data();
  return true;
}

// What StorePlanned answers for a column it leaves to StoreValue (no SQL code is positive but 100).
constexpr int kUnplanned = 1;

[[gnu::always_inline]] inline int Stored(ifx_sqlvar_t& var, int code) {
  if (var.sqlind) *var.sqlind = 0;
  return code;
}

// A number column (`kKind` an integer width, a floating one or Date) into its host variable.
template <StoreKind kKind>
[[gnu::always_inline]] inline int StoreNumber(sqlite3_stmt* stmt, int column, ifx_sqlvar_t& var) {
  constexpr bool kFloating = kKind == StoreKind::Float || kKind == StoreKind::Double;
  sqlite3_value* stored = sqlite3_column_value(stmt, column);
  // The storage class has to match exactly. An integer meant for a floating variable, or a NULL,
  // is left to StoreValue, which converts the one and sets the indicator for the other.
  if (sqlite3_value_type(stored) != (kFloating ? SQLITE_FLOAT : SQLITE_INTEGER)) return kUnplanned;
  // The kind is known at compile time, so each instance keeps one of these three branches.
  if constexpr (kFloating) PutFloat(var.sqldata, kKind, sqlite3_value_double(stored));
  else if constexpr (kKind == StoreKind::Date) Put(var.sqldata, int32_t(sqlite3_value_int64(stored)));
  else return Stored(var, PutInteger(var.sqldata, kKind, sqlite3_value_int64(stored)));
  return Stored(var, 0);
}

// A text column (`kKind` Text, TextInPlace, Decimal or DecimalInPlace) into its host variable,
// or left in place for `value`.
template <StoreKind kKind>
[[gnu::always_inline]] inline int StoreStoredText(sqlite3_stmt* stmt, int column, ifx_sqlvar_t& var, bool* truncated,
                                                  ifx_value_t* value) {
  sqlite3_value* stored = sqlite3_column_value(stmt, column);
  // A number or NULL in a column planned as text takes the general path as well.
  if (sqlite3_value_type(stored) != SQLITE_TEXT) return kUnplanned;
  // The text is fetched before its length, because fetching may convert the value and the count
  // must be that of the converted form. A null pointer counts as an empty text.
  auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(stored));
  std::string_view text = bytes ? std::string_view(bytes, size_t(sqlite3_value_bytes(stored))) : "";
  // Leaving the text in place is tried first; when it is refused, the same text is copied or
  // converted below.
  if (LeaveInPlace(text, kKind, var.sqllen, value)) return Stored(var, 0);
  if constexpr (kKind == StoreKind::Text || kKind == StoreKind::TextInPlace) {
    if (var.sqlind) *var.sqlind = 0;  // before the text, whose truncation sets it
    return StoreText(text, var, var.sqltype & ~SQLNONULL, truncated);
  } else {
    dec_t out;
    // Only plain decimal text is converted here. Any other spelling goes back to StoreValue, whose
    // parser accepts more forms.
    if (!PlainTextToDec(text, &out)) return kUnplanned;
    std::memcpy(var.sqldata, &out, sizeof out);
    return Stored(var, 0);
  }
}

// A column of the statement stored by its plan, exactly as StoreValue stores the cell, or left in
// place for `value`; answers the SQL code, or kUnplanned. The column's value is read once, in the
// storage class the plan expects.
[[gnu::always_inline]] inline int StorePlanned(sqlite3_stmt* stmt, int column, StoreKind kind, ifx_sqlvar_t& var,
                                               bool* truncated, ifx_value_t* value) {
  // Without a buffer StoreValue sets just the indicator, and doing that in one place keeps the
  // functions above free of the test.
  if (!var.sqldata) return kUnplanned;
  // The switch turns the run-time kind into a template argument, so the choice is made once for a
  // column and not again inside.
  switch (kind) {
    case StoreKind::Int16: return StoreNumber<StoreKind::Int16>(stmt, column, var);
    case StoreKind::Int32: return StoreNumber<StoreKind::Int32>(stmt, column, var);
    case StoreKind::Int64: return StoreNumber<StoreKind::Int64>(stmt, column, var);
    case StoreKind::Float: return StoreNumber<StoreKind::Float>(stmt, column, var);
    case StoreKind::Double: return StoreNumber<StoreKind::Double>(stmt, column, var);
    case StoreKind::Date: return StoreNumber<StoreKind::Date>(stmt, column, var);
    case StoreKind::Decimal: return StoreStoredText<StoreKind::Decimal>(stmt, column, var, truncated, value);
    case StoreKind::DecimalInPlace:
      return StoreStoredText<StoreKind::DecimalInPlace>(stmt, column, var, truncated, value);
    case StoreKind::Text: return StoreStoredText<StoreKind::Text>(stmt, column, var, truncated, value);
    case StoreKind::TextInPlace: return StoreStoredText<StoreKind::TextInPlace>(stmt, column, var, truncated, value);
    case StoreKind::Value: return kUnplanned;
  }
  return kUnplanned;
}

}  // namespace

// With no connection or no open database there is nothing to convert between, which counts as the
// same code set.
bool SameCodeSet(const Connection* c) { return !c || !c->database || c->database->codeset == c->codeset; }

bool IsDecimal(const ColumnType& type) {
  return type.known && (type.coltype == SQLDECIMAL || type.coltype == SQLMONEY);
}

Cell ReadCell(sqlite3_stmt* stmt, int column) {
  Cell cell;
  ReadCellInto(stmt, column, &cell);
  return cell;
}

void ReadCellInto(sqlite3_stmt* stmt, int column, Cell* cell) {
  // The type is read before the value, since SQLite no longer defines it after a conversion. All
  // the other fields are reset because the cell may be the cursor's scratch one, still holding the
  // previous column.
  cell->kind = sqlite3_column_type(stmt, column);
  cell->i = 0;
  cell->r = 0;
  cell->s.clear();
  cell->qualifier = 0;
  cell->interval = false;
  switch (cell->kind) {
    case SQLITE_INTEGER: cell->i = sqlite3_column_int64(stmt, column); break;
    case SQLITE_FLOAT: cell->r = sqlite3_column_double(stmt, column); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* data = cell->kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                                   : sqlite3_column_blob(stmt, column);
      int n = sqlite3_column_bytes(stmt, column);
      // An empty blob comes back as a null pointer; the cell then keeps its kind with an empty
      // string, so it stays distinct from NULL.
      if (data) cell->s.assign(static_cast<const char*>(data), size_t(n));
      break;
    }
    default: break;
  }
}

// The types made up here are marked as not known, so CellText gives such a cell its plain form.
ColumnType TypeOfCell(const Cell& cell) {
  switch (cell.kind) {
    case SQLITE_INTEGER:
      // -2147483648 is the NULL pattern of a four-byte integer, so a cell holding it is described
      // as an eight-byte one.
      return cell.i >= INT32_MIN + 1 && cell.i <= INT32_MAX ? ColumnType{SQLINT, 4, 0, false}
                                                            : ColumnType{SQLINT8, 10, 0, false};
    case SQLITE_FLOAT: return ColumnType{SQLFLOAT, 8, 0, false};
    case SQLITE_BLOB: return ColumnType{SQLBYTES, 56, 0, false};
    default: return ColumnType{SQLVCHAR, 255, 0, false};
  }
}

std::string CellText(const Cell& cell, const ColumnType& type) {
  // NULL and an empty text look alike in the result, so a caller that has to tell them apart
  // checks the kind first.
  if (cell.kind == SQLITE_NULL) return "";
  if (!type.known) {
    if (cell.kind == SQLITE_INTEGER) return std::to_string(cell.i);
    if (cell.kind == SQLITE_FLOAT) return FloatText(cell.r);
    return cell.s;
  }
  switch (type.coltype) {
    case SQLCHAR:
    case SQLNCHAR: {
      // A number in a character column is first written in its plain form by a call with an
      // unknown type, then padded: 5 in CHAR(3) becomes 5 and two blanks.
      std::string text = cell.kind == SQLITE_TEXT || cell.kind == SQLITE_BLOB ? cell.s : CellText(cell, ColumnType{});
      // Puts back the trailing blanks that StoredForm removes, so a CHAR value reads at its full
      // width although it is stored short.
      if (int(text.size()) < type.collength) text.append(size_t(type.collength) - text.size(), ' ');
      return text;
    }
    // A date is stored as a day number and written in DBDATE order; a cell that holds text is
    // passed on as it is.
    case SQLDATE: return cell.kind == SQLITE_INTEGER ? DateText(int32_t(cell.i)) : cell.s;
    case SQLINTERVAL:
      // An interval is stored as one count of units, which the column's qualifier splits into
      // fields again.
      if (cell.kind == SQLITE_INTEGER)
        return FormatIntervalText(IntervalFromUnits(cell.i, type.collength), type.collength);
      return cell.s;
    case SQLDECIMAL:
    case SQLMONEY: {
      // Text that is no decimal is returned unchanged, not refused.
      std::optional<Decimal> d = CellDecimal(cell);
      return d ? FormatDecimal(*d, DecimalScale(type)) : cell.s;
    }
    case SQLBOOL:
      if (cell.kind == SQLITE_INTEGER) return cell.i ? "t" : "f";
      return cell.s;
    default: return CellText(cell, ColumnType{});
  }
}

// Turns a value into what the column keeps, the counterpart of CellText. NULL and values for an
// unknown type pass through unchanged; a value the type cannot take throws, so nothing is bound
// for it.
Cell StoredForm(const Cell& value, const ColumnType& type) {
  if (value.kind == SQLITE_NULL || !type.known) return value;
  Cell out;
  // The limits given by the callers leave out the lowest value of each width, which stands for
  // NULL in a host variable.
  auto integer = [&](int64_t min, int64_t max) {
    if (value.kind == SQLITE_INTEGER && !value.qualifier) {
      if (value.i < min || value.i > max) throw SqlError{-1226, "", 0};
      out.kind = SQLITE_INTEGER;
      out.i = value.i;
      return;
    }
    std::optional<Decimal> d = CellDecimal(value);
    if (!d) throw SqlError{-1213, "", 0};
    std::string text = FormatDecimal(*d, 0);
    // strtoll reports overflow only by setting errno and never clears it, so an old value would
    // look like a failure.
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno || v < min || v > max) throw SqlError{-1226, "", 0};
    out.kind = SQLITE_INTEGER;
    out.i = v;
  };
  switch (type.coltype) {
    case SQLCHAR:
    case SQLNCHAR:
    case SQLVCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR: {
      std::string text =
          value.kind == SQLITE_TEXT || value.kind == SQLITE_BLOB ? value.s : CellText(value, ColumnType{});
      // For VARCHAR the low byte is the maximum size and the high byte the reserved one:
      // VARCHAR(20,5) has 5 * 256 + 20 = 1300, and the mask gives 20. The other types use the
      // whole number.
      size_t max = type.coltype == SQLVCHAR || type.coltype == SQLNVCHAR ? size_t(type.collength & 0xff)
                                                                         : size_t(type.collength);
      // A longer text is cut without an error, and the limit counts bytes.
      if (text.size() > max) text.resize(max);
      // For a text of blanks alone the search finds nothing, and npos + 1 wraps to 0, so the whole
      // text is erased.
      if (type.coltype == SQLCHAR || type.coltype == SQLNCHAR) text.erase(text.find_last_not_of(' ') + 1);
      out.kind = SQLITE_TEXT;
      out.s = text;
      return out;
    }
    case SQLSMINT: integer(-32767, 32767); return out;
    case SQLINT:
    case SQLSERIAL: integer(-2147483647, 2147483647); return out;
    case SQLINT8:
    case SQLSERIAL8: integer(-INT64_MAX, INT64_MAX); return out;
    case SQLFLOAT:
    case SQLSMFLOAT: {
      // A floating value is taken as it is. Everything else goes through a decimal, so that text
      // and integers follow the same number rules.
      std::optional<Decimal> d = value.kind == SQLITE_FLOAT ? std::nullopt : CellDecimal(value);
      if (!d && value.kind != SQLITE_FLOAT) throw SqlError{-1213, "", 0};
      out.kind = SQLITE_FLOAT;
      out.r = d ? std::strtod(FormatDecimal(*d, -1).c_str(), nullptr) : value.r;
      // Rounding to four bytes and back stores what a SMALLFLOAT can hold, so 0.1 is kept as about
      // 0.10000000149.
      if (type.coltype == SQLSMFLOAT) out.r = double(float(out.r));
      return out;
    }
    case SQLDECIMAL:
    case SQLMONEY: {
      std::optional<Decimal> d = CellDecimal(value);
      if (!d) throw SqlError{-1213, "", 0};
      // The high byte is the precision: 0x0802 is precision 8 and scale 2.
      int precision = type.collength >> 8, scale = DecimalScale(type);
      std::string text = FormatDecimal(*d, scale);
      // Digits before the point of the rounded text, without its sign and leading zeros.
      size_t first = text.find_first_not_of("-0"), point = std::min(text.find('.'), text.size());
      // 123.45 has three digits before the point, while 0.50 has none, because the search skips
      // the zero and stops at the point itself.
      int intDigits = first < point ? int(point - first) : 0;
      // DECIMAL(5,2) has room for 5 - 2 = 3 digits before the point, so 1234.5 fails with -1226. A
      // floating decimal has scale -1, which counts as 0 and allows the full precision.
      if (intDigits > precision - std::max(scale, 0)) throw SqlError{-1226, "", 0};
      out.kind = SQLITE_TEXT;
      out.s = text;
      return out;
    }
    case SQLDATE: {
      out.kind = SQLITE_INTEGER;
      // A plain integer is already a day number. One with a qualifier is an interval from
      // HostValue; it matches neither test below and ends in -1218.
      if (value.kind == SQLITE_INTEGER && !value.qualifier) {
        out.i = value.i;
        return out;
      }
      Fields f;
      int q;
      int32_t date;
      if (value.kind == SQLITE_TEXT && ParseDateText(value.s, &date)) {
        out.i = date;
      } else if (CellDatetime(value, ColumnType{}, &f, &q) && TU_START(q) == TU_YEAR && TU_END(q) >= TU_DAY) {
        // A datetime is accepted when it runs from the year to at least the day, and its time of
        // day is dropped.
        out.i = DateFromCivil(int(f.f[0]), int(f.f[1]), int(f.f[2]));
      } else {
        throw SqlError{-1218, "", 0};
      }
      return out;
    }
    case SQLDTIME: {
      Fields f;
      int q;
      // The value's own shape is tried first, without regard to the column. The column's qualifier
      // is the fallback for texts that match none of the forms CellDatetime knows.
      if (!CellDatetime(value, ColumnType{}, &f, &q)) {
        if (value.kind != SQLITE_TEXT || !ParseDatetimeText(value.s, type.collength, &f)) throw SqlError{-1263, "", 0};
        q = type.collength;
      }
      out.kind = SQLITE_TEXT;
      // The fields are refitted from the qualifier they were read with to the column's, so all
      // values of one column are stored in the same form.
      out.s = FormatDatetimeText(ExtendFields(f, q, type.collength), type.collength);
      return out;
    }
    case SQLINTERVAL: {
      out.kind = SQLITE_INTEGER;
      if (value.kind == SQLITE_INTEGER) {
        // An interval from a host variable must be of the column's class. A plain integer has no
        // class to compare and is taken as a count of units.
        if (value.interval && !SameIntervalClass(value.qualifier, type.collength)) throw SqlError{-1260, "", 0};
        out.i = value.i;
        return out;
      }
      Fields f;
      if (value.kind != SQLITE_TEXT || !ParseIntervalText(value.s, type.collength, &f)) throw SqlError{-1263, "", 0};
      out.i = IntervalUnits(f, type.collength);
      return out;
    }
    case SQLBOOL: {
      // Any integer but 0 counts as true. The stored form is the text t or f, whichever of the
      // accepted spellings came in.
      std::string text = value.kind == SQLITE_INTEGER ? (value.i ? "t" : "f") : value.s;
      if (text == "t" || text == "T" || text == "1") text = "t";
      else if (text == "f" || text == "F" || text == "0") text = "f";
      else throw SqlError{-1260, "", 0};
      out.kind = SQLITE_TEXT;
      out.s = text;
      return out;
    }
    default: return value;
  }
}

// Recognises the patterns that EsqlSetNull writes, so the two have to change together. The SQL
// type codes share the rules of their C counterparts.
bool IsNullValue(int ctype, const void* data) {
  if (!data) return true;
  auto bytes = static_cast<const unsigned char*>(data);
  switch (ctype) {
    case CCHARTYPE:
    case CVCHARTYPE:
    case CSTRINGTYPE:
    case CLVCHARTYPE:
    case CFIXCHARTYPE:
    case SQLCHAR:
    case SQLVCHAR:
    case SQLNCHAR:
    case SQLNVCHAR:
    // An empty string is the NULL form of the character types; HostValue skips this test when the
    // variable has a length.
    case SQLLVARCHAR: return bytes[0] == 0;
    case CSHORTTYPE:
    case SQLSMINT: {
      int16_t v;
      std::memcpy(&v, data, sizeof v);
      return v == INT16_MIN;
    }
    case CINTTYPE:
    case CLONGTYPE:
    case CDATETYPE:
    case SQLINT:
    case SQLSERIAL:
    case SQLDATE: {
      int32_t v;
      std::memcpy(&v, data, sizeof v);
      return v == INT32_MIN;
    }
    case CFLOATTYPE:
    // The pattern is a NaN, which compares unequal even to itself, so the bytes are compared and
    // not the number.
    case SQLSMFLOAT: return bytes[0] == 0xff && bytes[1] == 0xff && bytes[2] == 0xff && bytes[3] == 0xff;
    case CDOUBLETYPE:
    case SQLFLOAT:
      for (int i = 0; i < 8; ++i)
        if (bytes[i] != 0xff) return false;
      return true;
    case CDECIMALTYPE:
    case CMONEYTYPE:
    case SQLDECIMAL:
    case SQLMONEY: {
      dec_t d;
      std::memcpy(&d, data, sizeof d);
      return d.dec_pos == -1;
    }
    case CDTIMETYPE:
    case SQLDTIME:
    case CINVTYPE:
    case SQLINTERVAL: {
      // Intervals are read through dtime_t too, which relies on both structures holding a
      // qualifier followed by the decimal.
      dtime_t d;
      std::memcpy(&d, data, sizeof d);
      return d.dt_dec.dec_pos == -1;
    }
    // Types such as SQLINT8 have no pattern of their own for NULL, so for them only the indicator
    // can tell.
    default: return false;
  }
}

// A failure is normally returned as a negative code, but the date branch calls StoredForm, which
// throws. Callers have to be ready for both.
int StoreValue(const Cell& cell, const ColumnType& type, ifx_sqlvar_t& var, bool* truncated) {
  int ctype = var.sqltype & ~SQLNONULL;
  if (cell.kind == SQLITE_NULL) {
    // Both the indicator and the value's own NULL form, so EsqlIsNull answers either way.
    if (var.sqlind) *var.sqlind = -1;
    if (var.sqldata && ctype != CLOCATORTYPE) EsqlSetNull(ctype, var.sqldata);
    if (ctype == CLOCATORTYPE || ctype == SQLBYTES || ctype == SQLTEXT) {
      auto* loc = reinterpret_cast<ifx_loc_t*>(var.sqldata);
      if (loc) {
        loc->loc_indicator = -1;
        loc->loc_size = 0;
      }
    }
    return 0;
  }
  if (var.sqlind) *var.sqlind = 0;
  // With no buffer the indicator is all there is to set, and that counts as success.
  if (!var.sqldata) return 0;
  // An expression has no declared type, so one is derived from the cell and serves the branches
  // below.
  ColumnType source = type.known ? type : TypeOfCell(cell);
  if (IsTextType(ctype)) {
    const Connection* c = State().current;
    if (cell.kind == SQLITE_TEXT && IsVaryingText(source) && SameCodeSet(c))
      return StoreText(cell.s, var, ctype, truncated);  // a varying text as it is stored
    std::string text = CellText(cell, source);
    // The steps run in order: a stored 1.50 becomes 1,50 where the separator is a comma, MONEY
    // then gets its symbol as $1,50, and the code set conversion sees the finished text.
    if (IsDecimal(source)) text = SwapSeparator(text, '.', DecimalSeparator());
    // MONEY as text carries the currency symbol, leading as DBMONEY's default has it.
    if (source.coltype == SQLMONEY) text = "$" + text;
    if (c) text = ToClient(*c, text);
    return StoreText(text, var, ctype, truncated);
  }
  if (IsIntegerType(ctype)) {
    // An integer cell is used directly; other kinds go through a decimal, and text that is no
    // number answers -1213.
    std::optional<Decimal> d = cell.kind == SQLITE_INTEGER ? std::nullopt : CellDecimal(cell);
    if (!d && cell.kind != SQLITE_INTEGER) return -1213;
    return PutInteger(var.sqldata, IntegerWidth(ctype),
                      d ? std::strtoll(FormatDecimal(*d, 0).c_str(), nullptr, 10) : cell.i);
  }
  if (IsFloatType(ctype)) {
    std::optional<Decimal> d = cell.kind == SQLITE_FLOAT ? std::nullopt : CellDecimal(cell);
    if (!d && cell.kind != SQLITE_FLOAT) return -1213;
    PutFloat(var.sqldata, FloatWidth(ctype), d ? std::strtod(FormatDecimal(*d, -1).c_str(), nullptr) : cell.r);
    return 0;
  }
  if (IsDecimalType(ctype)) {
    dec_t out;
    // Plain text is converted straight away, and the full parser is the second attempt. -1226
    // covers both a value that does not parse and one dec_t cannot hold.
    if (cell.kind == SQLITE_TEXT && PlainTextToDec(cell.s, &out)) {
      std::memcpy(var.sqldata, &out, sizeof out);
      return 0;
    }
    std::optional<Decimal> d = CellDecimal(cell);
    if (!d || !ToDec(*d, &out)) return -1226;
    std::memcpy(var.sqldata, &out, sizeof out);
    return 0;
  }
  switch (ctype) {
    case SQLBOOL: {
      std::string text = CellText(cell, source);
      // The variable receives the first letter, t or f, and a terminator when it has a second
      // byte.
      var.sqldata[0] = text.empty() ? 0 : text[0];
      if (var.sqllen > 1) var.sqldata[1] = 0;
      return 0;
    }
    case SQLDATE:
    case CDATETYPE: {
      Cell stored = StoredForm(cell, ColumnType{SQLDATE, 4, 0, true});
      Put(var, int32_t(stored.i));
      return 0;
    }
    case SQLDTIME:
    case CDTIMETYPE: {
      // The qualifier is read before the structure is overwritten, because a program may have set
      // it to ask for certain fields. With SQLDTIME it is taken from sqllen instead.
      int16_t preset;
      std::memcpy(&preset, var.sqldata, sizeof preset);
      int target = ctype == SQLDTIME ? var.sqllen : preset;
      // Without a valid request the column's own qualifier is used, and for other sources YEAR TO
      // FRACTION(5), the widest one.
      if (!ValidQualifier(target, false))
        target = source.coltype == SQLDTIME ? source.collength : DatetimeQualifier(TU_YEAR, TU_F5);
      Fields f;
      int q;
      if (!CellDatetime(cell, source, &f, &q)) return -1263;
      dtime_t out;
      ToDtime(ExtendFields(f, q, target), target, &out);
      std::memcpy(var.sqldata, &out, sizeof out);
      return 0;
    }
    case SQLINTERVAL:
    case CINVTYPE: {
      int16_t preset;
      std::memcpy(&preset, var.sqldata, sizeof preset);
      int target = ctype == SQLINTERVAL ? var.sqllen : preset;
      // A source that is no interval has no qualifier, so its text is read with the one requested.
      int from = source.coltype == SQLINTERVAL ? source.collength : target;
      if (!ValidQualifier(target, true)) target = from;
      // This fails when neither side supplied a valid qualifier, or when months would have to
      // become days or the reverse.
      if (!ValidQualifier(target, true) || !SameIntervalClass(from, target)) return -1260;
      int64_t units = 0;
      if (cell.kind == SQLITE_INTEGER) {
        units = cell.i;
      } else {
        Fields parsed;
        if (!ParseIntervalText(cell.s, from, &parsed)) return -1263;
        // The count of units does not depend on the qualifier within a class: it is taken with the
        // source's and split with the target's below.
        units = IntervalUnits(parsed, from);
      }
      intrvl_t out;
      ToIntrvl(IntervalFromUnits(units, target), target, &out);
      std::memcpy(var.sqldata, &out, sizeof out);
      return 0;
    }
    case CLOCATORTYPE:
    case SQLBYTES:
    case SQLTEXT: {
      auto* loc = reinterpret_cast<ifx_loc_t*>(var.sqldata);
      std::string bytes = cell.kind == SQLITE_BLOB || cell.kind == SQLITE_TEXT ? cell.s : CellText(cell, source);
      loc->loc_indicator = 0;
      // The size is set before the buffer is checked. For 10000 bytes and a buffer of 4096,
      // loc_size and loc_indicator both say 10000, -451 is returned and nothing is copied, so the
      // program can learn what it needs.
      loc->loc_size = int32_t(bytes.size());
      if (!loc->loc_buffer || loc->loc_bufsize < int32_t(bytes.size())) {
        loc->loc_indicator = int32_t(bytes.size());
        return -451;
      }
      std::memcpy(loc->loc_buffer, bytes.data(), bytes.size());
      return 0;
    }
    case SQLUDTFIXED:
    case CFIXBINTYPE: {
      // The smaller of the two sizes is copied, and a negative sqllen counts as 0.
      size_t n = std::min<size_t>(cell.s.size(), size_t(std::max(var.sqllen, 0)));
      std::memcpy(var.sqldata, cell.s.data(), n);
      return 0;
    }
    default: return -1260;
  }
}

namespace {

// A column beyond the known types gets an unknown one. That is a static object because the
// function returns a reference.
const ColumnType& TypeAt(const std::vector<ColumnType>& types, int i) {
  static const ColumnType kUnknown{};
  return size_t(i) < types.size() ? types[size_t(i)] : kUnknown;
}

[[noreturn, gnu::noinline]] void ThrowCode(int code) { throw SqlError{code, "", 0}; }

// The rare paths out of line, so that the columns' loop keeps little across SQLite's calls.
[[gnu::noinline]] void Replan(Cursor& cursor, const ifx_sqlvar_t& var, bool withValues, int column) {
  // The plan is replaced in its slot and the vector is not resized, so the pointer StoreColumns
  // holds to the plans stays good.
  cursor.plans.columns[size_t(column)] =
      PlanFor(TypeAt(cursor.statement->columnTypes, column), var.sqltype, cursor.sameCodeSet, withValues);
}

// A column its plan leaves to StoreValue (through the cursor's scratch cell), then a column's
// failure.
[[gnu::noinline]] void StoreUnplanned(Cursor& cursor, ifx_sqlvar_t& var, bool* truncated, int column, int code) {
  const Statement& s = *cursor.statement;
  if (code == kUnplanned) {
    // The scratch cell is reused from column to column, so its string need not be allocated afresh
    // each time.
    ReadCellInto(s.stmt, column, &cursor.scratch);
    code = StoreValue(cursor.scratch, TypeAt(s.columnTypes, column), var, truncated);
  }
  // kUnplanned has been replaced by StoreValue's answer at this point, so any code left is a real
  // one. The columns stored before the failure keep their new values.
  if (code) ThrowCode(code);
}

// The columns into their host variables by their plans (replanned for a host variable whose type
// changed); `values` is used only with kValues.
template <bool kValues>
void StoreColumns(Cursor& cursor, ifx_sqlvar_t* vars, int n, bool* truncated, ifx_value_t* values) {
  sqlite3_stmt* stmt = cursor.statement->stmt;
  const StorePlan* plan = cursor.plans.columns.data();
  for (int i = 0; i < n; ++i) {
    ifx_sqlvar_t& var = vars[i];
    if (plan[i].sqltype != var.sqltype) [[unlikely]]
      Replan(cursor, var, kValues, i);
    ifx_value_t* value = kValues ? &values[i] : nullptr;
    // The form is set before the store, as LeaveInPlace is the one step that changes it, and only
    // when the text stays where it is.
    if constexpr (kValues) value->form = IFX_VALUE_IN_HOST;
    if (int code = StorePlanned(stmt, i, plan[i].kind, var, truncated, value)) [[unlikely]]
      StoreUnplanned(cursor, var, truncated, i, code);
  }
}

}  // namespace

void StoreRowFromStatement(Cursor& cursor, ifx_sqlvar_t* vars, int n, bool* truncated, ifx_value_t* values) {
  RowPlan& plans = cursor.plans;
  bool withValues = values != nullptr;
  if (plans.withValues != withValues) {  // every plan is for the other form of fetch
    // Plans with in-place kinds must not reach a fetch without values, where LeaveInPlace would
    // write through a null pointer. Clearing makes the resize below start all of them afresh.
    plans.columns.clear();
    plans.withValues = withValues;
  }
  // The plans grow to the widest fetch so far and are kept for later rows, which is what saves
  // choosing a conversion for each row.
  if (plans.columns.size() < size_t(n)) plans.columns.resize(size_t(n));
  if (withValues) StoreColumns<true>(cursor, vars, n, truncated, values);
  else StoreColumns<false>(cursor, vars, n, truncated, nullptr);
}

// Does for a row held in memory what StoreRowFromStatement does for the current one, with the same
// kinds but no stored plans. A text left in place points into `row`, which must outlive its use.
void StoreRowFromCells(const std::vector<Cell>& row, const std::vector<ColumnType>& types, ifx_sqlvar_t* vars, int n,
                       bool sameCodeSet, bool* truncated, ifx_value_t* values) {
  for (int i = 0; i < n; ++i) {
    const ColumnType& type = TypeAt(types, i);
    const Cell& cell = row[size_t(i)];
    ifx_sqlvar_t& var = vars[i];
    ifx_value_t* value = values ? &values[i] : nullptr;
    if (value) value->form = IFX_VALUE_IN_HOST;
    StoreKind kind = PlanFor(type, var.sqltype, sameCodeSet, value != nullptr).kind;
    // Without values the kind is never an in-place one, so the null `value` is not touched. A
    // false answer leads to the general conversion below.
    if (cell.kind == SQLITE_TEXT && var.sqldata && LeaveInPlace(cell.s, kind, var.sqllen, value)) {
      if (var.sqlind) *var.sqlind = 0;
      continue;
    }
    if (int code = StoreValue(cell, type, var, truncated)) ThrowCode(code);
  }
}

namespace {

// A binary number of a host variable (read unaligned).
template <typename T>
Cell NumberCell(const char* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  Cell cell;
  if constexpr (std::is_floating_point_v<T>) {
    cell.kind = SQLITE_FLOAT;
    cell.r = double(v);
  } else {
    cell.kind = SQLITE_INTEGER;
    cell.i = int64_t(v);
  }
  return cell;
}

// A host variable as a value: text, number, or a datetime/interval with its qualifier.
Cell HostValue(const ifx_sqlvar_t& var) {
  Cell cell;
  int ctype = var.sqltype & ~SQLNONULL;
  const char* data = var.sqldata;
  bool text = ctype == CCHARTYPE || ctype == CVCHARTYPE || ctype == CSTRINGTYPE || ctype == CLVCHARTYPE ||
              ctype == CFIXCHARTYPE || ctype == SQLCHAR || ctype == SQLVCHAR || ctype == SQLNCHAR ||
              ctype == SQLNVCHAR || ctype == SQLLVARCHAR;
  // A text with a declared length is taken as it stands, even when empty. Without one, an empty
  // text or a negative indicator means NULL.
  bool hasLength = text && var.sqllen > 0;
  // The untouched cell returned here is bound as NULL.
  if (var.sqlind && *var.sqlind < 0 && !hasLength) return cell;
  if (!data || (!hasLength && IsNullValue(ctype, data))) return cell;
  if (text) {
    // A fixed text uses all its bytes. Others end at the first zero byte, searched no further than
    // the length when there is one.
    size_t n = ctype == CFIXCHARTYPE ? size_t(var.sqllen)
                                     : (var.sqllen > 0 ? strnlen(data, size_t(var.sqllen)) : std::strlen(data));
    cell.kind = SQLITE_TEXT;
    cell.s.assign(data, n);
    return cell;
  }
  switch (ctype) {
    case CSHORTTYPE:
    case SQLSMINT: return NumberCell<int16_t>(data);
    case CINTTYPE:
    case CLONGTYPE:
    case SQLINT:
    case SQLSERIAL:
    case CDATETYPE:
    case SQLDATE: {
      int32_t v;
      std::memcpy(&v, data, sizeof v);
      cell.kind = SQLITE_INTEGER;
      cell.i = v;
      // A date goes out as ISO text with a YEAR TO DAY qualifier, since the parameter may be of
      // any type. That form is read the same under every DBDATE.
      if (ctype == CDATETYPE || ctype == SQLDATE) {
        int y, m, d;
        CivilFromDate(v, &y, &m, &d);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
        cell.kind = SQLITE_TEXT;
        cell.s = buffer;
        cell.qualifier = DatetimeQualifier(TU_YEAR, TU_DAY);
      }
      return cell;
    }
    case SQLINT8:
    case SQLSERIAL8: return NumberCell<int64_t>(data);
    case CFLOATTYPE:
    case SQLSMFLOAT: return NumberCell<float>(data);
    case CDOUBLETYPE:
    case SQLFLOAT: return NumberCell<double>(data);
    case CDECIMALTYPE:
    case CMONEYTYPE:
    case SQLDECIMAL:
    case SQLMONEY: {
      dec_t d;
      std::memcpy(&d, data, sizeof d);
      cell.kind = SQLITE_TEXT;
      // The decimal travels as text, which keeps digits that a double would lose.
      cell.s = FormatDecimal(FromDec(d), -1);
      return cell;
    }
    case CDTIMETYPE:
    case SQLDTIME: {
      dtime_t d;
      std::memcpy(&d, data, sizeof d);
      Fields f;
      if (!FromDtime(d, &f)) throw SqlError{-1263, "", 0};
      cell.kind = SQLITE_TEXT;
      cell.s = FormatDatetimeText(f, d.dt_qual);
      cell.qualifier = d.dt_qual;
      return cell;
    }
    case CINVTYPE:
    case SQLINTERVAL: {
      intrvl_t v;
      std::memcpy(&v, data, sizeof v);
      Fields f;
      if (!FromIntrvl(v, &f)) throw SqlError{-1263, "", 0};
      // An interval becomes its count of units, the form a column stores. The flag and qualifier
      // let StoredForm check the class.
      cell.kind = SQLITE_INTEGER;
      cell.i = IntervalUnits(f, v.in_qual);
      cell.qualifier = v.in_qual;
      cell.interval = true;
      return cell;
    }
    case CLOCATORTYPE:
    case SQLBYTES:
    case SQLTEXT: {
      auto* loc = reinterpret_cast<const ifx_loc_t*>(data);
      if (loc->loc_indicator < 0) return cell;
      cell.kind = SQLITE_BLOB;
      // A negative loc_size means that no size was given, and the whole buffer is taken.
      int32_t size = loc->loc_size >= 0 ? loc->loc_size : loc->loc_bufsize;
      if (loc->loc_buffer && size > 0) cell.s.assign(loc->loc_buffer, size_t(size));
      return cell;
    }
    case CFIXBINTYPE:
    case SQLUDTFIXED: {
      cell.kind = SQLITE_BLOB;
      cell.s.assign(data, size_t(std::max(var.sqllen, 0)));
      return cell;
    }
    default: throw SqlError{-1260, "", 0};
  }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because BindValues passes cells
// that are gone when the call ends.
void BindCell(sqlite3_stmt* stmt, int index, const Cell& cell) {
  switch (cell.kind) {
    case SQLITE_INTEGER: sqlite3_bind_int64(stmt, index, cell.i); break;
    case SQLITE_FLOAT: sqlite3_bind_double(stmt, index, cell.r); break;
    case SQLITE_TEXT: sqlite3_bind_text(stmt, index, cell.s.data(), int(cell.s.size()), SQLITE_TRANSIENT); break;
    case SQLITE_BLOB: sqlite3_bind_blob(stmt, index, cell.s.data(), int(cell.s.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_bind_null(stmt, index); break;
  }
}

// A date host variable bound to a DATE column, as the day number its text would be stored as
// (years 1-9999, whose text reads back exactly); false for any other.
bool DateForDateColumn(const ifx_sqlvar_t& var, const ColumnType& type, Cell* out) {
  // A shortcut past the text form that HostValue builds, for the one pair where the number can be
  // stored directly.
  int ctype = var.sqltype & ~SQLNONULL;
  if ((ctype != CDATETYPE && ctype != SQLDATE) || !type.known || type.coltype != SQLDATE) return false;
  // NULL dates are turned away here so that HostValue alone decides what NULL is.
  if ((var.sqlind && *var.sqlind < 0) || !var.sqldata || IsNullValue(ctype, var.sqldata)) return false;
  int32_t date;
  std::memcpy(&date, var.sqldata, sizeof date);
  int y, m, d;
  CivilFromDate(date, &y, &m, &d);
  if (y < 1 || y > 9999) return false;
  out->kind = SQLITE_INTEGER;
  out->i = date;
  return true;
}

}  // namespace

void BindValues(Statement& s, const std::vector<Cell>& values) {
  // A statement without an SQLite statement behind it takes no bindings, and its values are
  // ignored.
  if (!s.stmt) return;
  // Values from an earlier run would otherwise remain in parameters that this call does not reach.
  sqlite3_clear_bindings(s.stmt);
  // Too few values always fail. Too many fail only when the statement has parameters, so three
  // values for two parameters give -254, while a statement with none ignores them.
  if (values.size() < s.params.size() || (values.size() > s.params.size() && !s.params.empty()))
    throw SqlError{-254, "", 0};
  for (size_t i = 0; i < s.params.size(); ++i) {
    const ColumnType& type = s.params[i].type;
    const Cell* value = &values[i];
    Cell swapped;
    // Text for a decimal column comes with the client's separator: where that is a comma, 1,50
    // becomes 1.50. The change is made on a copy, as the caller's values are const.
    if (IsDecimal(type) && value->kind == SQLITE_TEXT) {
      swapped = *value;
      swapped.s = SwapSeparator(swapped.s, s.connection->decimalSeparator, '.');
      value = &swapped;
    }
    BindCell(s.stmt, int(i) + 1, type.known ? StoredForm(*value, type) : *value);
  }
}

// The descriptor's values are collected first and bound together, so a variable that cannot be
// read throws before any binding is changed.
void BindInputs(Statement& s, const ifx_sqlvar_t* vars, int count) {
  std::vector<Cell> values;
  values.reserve(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    Cell date;
    // The index is tested before the parameter is read, since there may be more variables than
    // parameters; BindValues judges the difference.
    if (size_t(i) < s.params.size() && DateForDateColumn(vars[i], s.params[size_t(i)].type, &date)) {
      values.push_back(std::move(date));
      continue;
    }
    values.push_back(HostValue(vars[i]));
    // Only text is converted to the database's code set. This comes before BindValues, whose
    // length limits count the bytes that will be stored.
    if (values.back().kind == SQLITE_TEXT) values.back().s = ToDatabase(*s.connection, values.back().s);
  }
  BindValues(s, values);
}

}  // namespace ifx

using namespace ifx;

// Writes the pattern that IsNullValue looks for and answers 0. A null pointer or a type not
// listed, the SQL type codes among them, answers -1 with the data untouched.
IFX_API int EsqlSetNull(int ctype, void* data) {
  if (!data) return -1;
  switch (ctype) {
    case CCHARTYPE:
    case CVCHARTYPE:
    case CSTRINGTYPE:
    case CLVCHARTYPE:
    case CFIXCHARTYPE: *static_cast<char*>(data) = 0; return 0;
    case CSHORTTYPE: {
      int16_t v = INT16_MIN;
      std::memcpy(data, &v, sizeof v);
      return 0;
    }
    case CINTTYPE:
    case CLONGTYPE:
    case CDATETYPE: {
      int32_t v = INT32_MIN;
      std::memcpy(data, &v, sizeof v);
      return 0;
    }
    case CFLOATTYPE: std::memset(data, 0xff, 4); return 0;
    case CDOUBLETYPE: std::memset(data, 0xff, 8); return 0;
    case CDECIMALTYPE:
    case CMONEYTYPE: {
      dec_t d{};
      d.dec_pos = -1;
      std::memcpy(data, &d, sizeof d);
      return 0;
    }
    case CDTIMETYPE:
    case CINVTYPE: {
      // The structure is read first so that its qualifier survives. StoreValue takes the wanted
      // fields from there at the next fetch, so clearing it would lose the program's request.
      dtime_t d;
      std::memcpy(&d, data, sizeof d);
      d.dt_dec = dec_t{};
      d.dt_dec.dec_pos = -1;
      std::memcpy(data, &d, sizeof d);
      return 0;
    }
    default: return -1;
  }
}

IFX_API int EsqlIsNull(int ctype, const void* data) { return IsNullValue(ctype, data) ? 1 : 0; }
