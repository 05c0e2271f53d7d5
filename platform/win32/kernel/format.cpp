// The Windows printf family on UTF-16 and narrow text. Windows semantics differ from glibc's:
// in a wide format %s is a wide string, "l" means 32 bits, %p has the pointer's full width.
#include "ansi.h"
#include "win32/strings.h"

#include <cstdio>

namespace {

// No size is passed to the wsprintf functions, so the caller's buffer is assumed to hold this many
// characters.
constexpr size_t kWsprintfLimit = 1024;  // wsprintf never writes more, terminator included

// Collects the output; characters beyond the room are counted but not stored.
template <typename Ch>
struct Sink {
  Ch* out;
  // Excludes nothing for a terminator: Sink does not write one, so a caller that needs it reserves
  // the space or stores it afterwards.
  size_t room;
  // Keeps counting past room, which lets callers detect a cut text by comparing the two.
  size_t total = 0;
  void Put(Ch c) {
    if (total < room) out[total] = c;
    ++total;
  }
  void Put(Ch c, size_t n) {
    while (n--) Put(c);
  }
};

// One parsed conversion. A precision of -1 means none was given, which differs from 0: for the
// value 0, "%d" prints "0" and "%.0d" prints nothing.
struct FormatField {
  bool left = false, plus = false, blank = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;
  enum Size { Default, Short, Long32, Long64, Pointer, Wide } size = Default;
};

// A va_list may be an array type that decays when passed to a function. Inside a struct it can go
// by reference, so each helper advances the same list.
struct Args {
  va_list ap;
};

// Text of a string or character argument in the output's character type.
std::u16string OutputText(std::u16string_view text, char16_t*) { return std::u16string(text); }
// The unnamed pointer just selects the overload. Conversion happens before padding, so the width
// counts output characters, not source ones.
std::u16string OutputText(std::string_view text, char16_t*) { return qv::kernel::AnsiToWide(text); }
std::string OutputText(std::string_view text, char*) { return std::string(text); }
std::string OutputText(std::u16string_view text, char*) { return qv::kernel::WideToAnsi(text); }

template <typename Ch>
void PutPadded(Sink<Ch>& sink, const FormatField& field, std::basic_string_view<Ch> body) {
  // A body as long as the width or longer gets no padding and is not cut.
  size_t pad = field.width > int(body.size()) ? size_t(field.width) - body.size() : 0;
  // Zeros go on the left only; a left-aligned field is filled with spaces, since trailing zeros
  // would change a number.
  if (!field.left) sink.Put(Ch(field.zero ? '0' : ' '), pad);
  for (Ch c : body) sink.Put(c);
  if (field.left) sink.Put(Ch(' '), pad);
}

// Bounded length of a NUL-terminated text: precision limits how far it is read.
template <typename T>
size_t BoundedLength(const T* text, int precision) {
  // The precision is tested before the character is read, so a text without a terminator works if
  // the precision stays within it.
  size_t n = 0;
  while ((precision < 0 || n < size_t(precision)) && text[n]) ++n;
  return n;
}

template <typename Ch, typename T>
void PutString(Sink<Ch>& sink, FormatField field, const T* text) {
  // Text is padded with spaces even when the format has a 0 flag.
  field.zero = false;
  // A null pointer prints as a placeholder that obeys the precision too: "%.3s" gives "(nu".
  if (!text) {
    static const char kNull[] = "(null)";
    std::basic_string<Ch> null(kNull, kNull + BoundedLength(kNull, field.precision));
    return PutPadded<Ch>(sink, field, null);
  }
  // The precision limits source characters, before OutputText can change their number.
  size_t n = BoundedLength(text, field.precision);
  PutPadded<Ch>(sink, field, OutputText(std::basic_string_view<T>(text, n), static_cast<Ch*>(nullptr)));
}

// An argument of a string or character conversion is wide when the size says so, or by default
// when the format itself is wide; %S and %C swap the default.
template <typename Ch>
bool WideArgument(const FormatField& field, bool swapped) {
  // An explicit size wins over the swap, so "%hs" and "%hS" are both narrow. Without one, a wide
  // format takes %s as wide (true != false) and %S as narrow (true != true).
  if (field.size == FormatField::Short) return false;
  if (field.size == FormatField::Long32 || field.size == FormatField::Wide) return true;
  return (sizeof(Ch) == 2) != swapped;
}

// The body is built as sign or base prefix, then zeros, then digits. "%+06d" with 42 starts with
// "+", has n = 2 and a minimum of 6 - 1 = 5 digits, so three zeros give "+00042".
template <typename Ch>
void PutInteger(Sink<Ch>& sink, FormatField field, unsigned long long magnitude, bool negative, Ch conversion) {
  unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
  const char* digits = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
  // A 64-bit value takes at most 22 digits, in octal.
  char buffer[24];
  int n = 0;
  // Digits come out lowest first and are read back in reverse below. Zero produces none here; the
  // minimum digit count supplies its "0".
  for (unsigned long long v = magnitude; v; v /= base) buffer[n++] = digits[v % base];
  std::basic_string<Ch> body;
  if (negative) body += Ch('-');
  else if (field.plus && (conversion == 'd' || conversion == 'i')) body += Ch('+');
  else if (field.blank && (conversion == 'd' || conversion == 'i')) body += Ch(' ');
  // Zero gets no prefix, and the prefix letter keeps the case of the conversion.
  if (field.alternate && magnitude && base == 16 && conversion != 'p') {
    body += Ch('0');
    body += Ch(conversion);
  }
  if (field.alternate && base == 8) body += Ch('0');
  int minimum = field.precision < 0 ? 1 : field.precision;
  // The 0 flag becomes a larger digit count so that the zeros follow the sign. Left alignment or
  // an explicit precision cancels it.
  if (field.zero && !field.left && field.precision < 0 && field.width > int(body.size()) + n)
    minimum = field.width - int(body.size());
  for (int i = n; i < minimum; ++i) body += Ch('0');
  while (n) body += Ch(buffer[--n]);
  // Any zeros are already in the body. Leaving the flag set would make PutPadded put more before
  // the sign; "%08.3d" with 5 must give five spaces and "005".
  field.zero = false;
  PutPadded<Ch>(sink, field, body);
}

void PutSigned(auto& sink, const FormatField& field, long long value, auto conversion) {
  // Subtracting in unsigned arithmetic also works for the most negative value, whose signed
  // negation would overflow.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
  PutInteger(sink, field, magnitude, value < 0, conversion);
}

// The type given to va_arg must match what the caller pushed, or later arguments are misread. A
// short arrives promoted to int and is narrowed afterwards, so "%hd" with 65535 prints -1.
long long SignedArgument(Args& args, const FormatField& field) {
  switch (field.size) {
    case FormatField::Long64: return va_arg(args.ap, long long);
    case FormatField::Pointer: return va_arg(args.ap, intptr_t);
    case FormatField::Short: return short(va_arg(args.ap, int));
    default: return va_arg(args.ap, int);  // "l" is 32 bits, as Windows' long
  }
}

// The same rule for unsigned values: "%hu" with -1 is narrowed to 65535.
unsigned long long UnsignedArgument(Args& args, const FormatField& field) {
  switch (field.size) {
    case FormatField::Long64: return va_arg(args.ap, unsigned long long);
    case FormatField::Pointer: return va_arg(args.ap, uintptr_t);
    case FormatField::Short: return static_cast<unsigned short>(va_arg(args.ap, unsigned));
    default: return va_arg(args.ap, unsigned);
  }
}

// Rebuilds the flags as a narrow format and leaves the digits to snprintf, with width and
// precision passed through "*". The longest format takes 11 characters with its terminator.
template <typename Ch>
void PutFloat(Sink<Ch>& sink, const FormatField& field, double value, Ch conversion) {
  char format[16], text[1024];
  char* f = format;
  *f++ = '%';
  if (field.left) *f++ = '-';
  if (field.plus) *f++ = '+';
  if (field.blank) *f++ = ' ';
  if (field.alternate) *f++ = '#';
  if (field.zero) *f++ = '0';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = char(conversion);
  *f = 0;
  // The caps keep the result within text: the largest double has 309 integer digits, so sign,
  // point and 300 decimals come to 611 characters.
  int precision = field.precision < 0 ? 6 : field.precision > 300 ? 300 : field.precision;
  int width = field.width > 400 ? 400 : field.width;
  int n = std::snprintf(text, sizeof text, format, width, precision, value);
  // snprintf returns the length it wanted, so the second bound keeps the loop inside the buffer.
  for (int i = 0; i < n && i < int(sizeof text) - 1; ++i) sink.Put(Ch(text[i]));
}

// Reads flags, width, precision and size in that order and returns the position of the conversion
// character, which may be the terminator. Arguments for "*" are taken here, before the converted
// value, as the caller passed them.
template <typename Ch>
const Ch* ParseSpec(const Ch* p, Args& args, FormatField& field) {
  for (;; ++p) {
    if (*p == '-') field.left = true;
    else if (*p == '+') field.plus = true;
    else if (*p == ' ') field.blank = true;
    else if (*p == '#') field.alternate = true;
    else if (*p == '0') field.zero = true;
    else break;
  }
  if (*p == '*') {
    field.width = va_arg(args.ap, int);
    // A negative width argument means left alignment by its magnitude. INT32_MIN has no positive
    // counterpart in an int, so it becomes 0.
    if (field.width < 0) field.left = true, field.width = field.width == INT32_MIN ? 0 : -field.width;
    ++p;
  }
  // Growth stops once the value passes 100000, so it ends at 1000009 at most and cannot overflow
  // however many digits follow.
  for (; *p >= '0' && *p <= '9'; ++p) field.width = field.width > 100000 ? field.width : field.width * 10 + (*p - '0');
  if (*p == '.') {
    ++p;
    // A lone "." means precision 0, while a negative "*" argument counts as no precision.
    field.precision = 0;
    if (*p == '*') {
      field.precision = va_arg(args.ap, int);
      if (field.precision < 0) field.precision = -1;
      ++p;
    }
    for (; *p >= '0' && *p <= '9'; ++p)
      field.precision = field.precision > 100000 ? field.precision : field.precision * 10 + (*p - '0');
  }
  // Consumes the word only on a full match. The format's terminator ends the comparison, so
  // nothing is read beyond it.
  auto at = [&p](const char* word) {
    size_t i = 0;
    while (word[i] && p[i] == Ch(word[i])) ++i;
    if (word[i]) return false;
    p += i;
    return true;
  };
  // Longer prefixes come first: if "l" were tried before "ll", "%lld" would leave an "l" as its
  // conversion.
  if (at("I64") || at("ll")) field.size = FormatField::Long64;
  else if (at("I32")) field.size = FormatField::Long32;
  else if (at("I") || at("z") || at("t") || at("j")) field.size = FormatField::Pointer;
  else if (at("h")) field.size = FormatField::Short;
  else if (at("l")) field.size = FormatField::Long32;
  else if (at("w")) field.size = FormatField::Wide;
  else if (at("L")) field.size = FormatField::Default;  // long double is double on Windows
  return p;
}

// Formats into the sink; floatingPoint is false for the wsprintf family, which has none.
template <typename Ch>
void FormatInto(Sink<Ch>& sink, const Ch* format, va_list ap, bool floatingPoint) {
  Args args;
  // Works on a copy, so the caller's list is not advanced.
  va_copy(args.ap, ap);
  for (const Ch* p = format; *p;) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    FormatField field;
    p = ParseSpec(p + 1, args, field);
    Ch conversion = *p;
    // A format that ends inside a specification stops the output there: "abc%" prints "abc".
    if (!conversion) break;
    ++p;
    switch (conversion) {
      case 'd':
      case 'i': PutSigned(sink, field, SignedArgument(args, field), conversion); break;
      case 'u':
      case 'x':
      case 'X':
      case 'o': PutInteger(sink, field, UnsignedArgument(args, field), false, conversion); break;
      case 'p':
        // Two digits per byte, so with 8-byte pointers 0x1F prints as fourteen zeros and "1F".
        field.precision = int(2 * sizeof(void*));
        PutInteger(sink, field, reinterpret_cast<uintptr_t>(va_arg(args.ap, void*)), false, Ch('p'));
        break;
      case 'c':
      case 'C': {
        int value = va_arg(args.ap, int);
        // A precision of 0 would otherwise hide the character.
        field.precision = -1;
        if (WideArgument<Ch>(field, conversion == 'C')) {
          char16_t c[2] = {char16_t(value), 0};
          PutString(sink, field, c);
        } else {
          char c[2] = {char(value), 0};
          PutString(sink, field, c);
        }
        break;
      }
      case 's':
      case 'S':
        if (WideArgument<Ch>(field, conversion == 'S')) PutString(sink, field, va_arg(args.ap, const char16_t*));
        else PutString(sink, field, va_arg(args.ap, const char*));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // Without floating point no argument is taken and the letter itself is printed.
        if (floatingPoint) {
          PutFloat(sink, field, va_arg(args.ap, double), conversion);
          break;
        }
        [[fallthrough]];
      default:  // "%%" and conversions without an argument print the character itself
        sink.Put(conversion);
        break;
    }
  }
  va_end(args.ap);
}

template <typename Ch>
int WsprintfCommon(Ch* out, const Ch* format, va_list args) {
  if (!out || !format) return 0;
  Sink<Ch> sink{out, kWsprintfLimit - 1};
  FormatInto(sink, format, args, false);
  // The count returned is what was stored, so a text cut at 1023 characters returns 1023.
  size_t stored = sink.total < sink.room ? sink.total : sink.room;
  out[stored] = 0;
  return int(stored);
}

}  // namespace

extern "C" {

int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = WsprintfCommon(out, format, args);
  va_end(args);
  return n;
}
int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) { return WsprintfCommon(out, format, args); }

int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = WsprintfCommon(out, format, args);
  va_end(args);
  return n;
}
int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args) { return WsprintfCommon(out, format, args); }

}  // extern "C"

int vswprintf(char16_t* out, size_t count, const char16_t* format, va_list args) {
  if (!out || !format || count == 0) return -1;
  Sink<char16_t> sink{out, count};
  FormatInto(sink, format, args, true);
  // The terminator must fit as well: "abcd" with a count of 4 stores "abc" and returns -1.
  if (sink.total < count) {
    out[sink.total] = 0;
    return int(sink.total);
  }
  out[count - 1] = 0;
  return -1;
}

int swprintf(char16_t* out, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(out, count, format, args);
  va_end(args);
  return n;
}

int _vsnwprintf(char16_t* out, size_t count, const char16_t* format, va_list args) {
  // A null buffer is accepted with a count of 0; any text that produces output then returns -1.
  if (!format || (!out && count)) return -1;
  Sink<char16_t> sink{out, count};
  FormatInto(sink, format, args, true);
  // Unlike vswprintf, an exact fit succeeds without a terminator: "abcd" with a count of 4 stores
  // four characters and returns 4. A longer text returns -1, also unterminated.
  if (sink.total < count) out[sink.total] = 0;
  return sink.total <= count ? int(sink.total) : -1;
}

int _snwprintf(char16_t* out, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(out, count, format, args);
  va_end(args);
  return n;
}
