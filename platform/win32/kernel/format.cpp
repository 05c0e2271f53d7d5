// The Windows printf family on UTF-16 and narrow text. Windows semantics differ from glibc's:
// in a wide format %s is a wide string, "l" means 32 bits, %p has the pointer's full width.
#include "ansi.h"
#include "win32/strings.h"

#include <cstdio>

namespace {

constexpr size_t kWsprintfLimit = 1024;  // wsprintf never writes more, terminator included

// Collects the output; characters beyond the room are counted but not stored.
template <typename Ch>
struct Sink {
  Ch* out;
  size_t room;
  size_t total = 0;
  void Put(Ch c) {
    if (total < room) out[total] = c;
    ++total;
  }
  void Put(Ch c, size_t n) {
    while (n--) Put(c);
  }
};

struct Spec {
  bool left = false, plus = false, blank = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;
  enum Size { Default, Short, Long32, Long64, Pointer, Wide } size = Default;
};

struct Args {
  va_list ap;
};

// Text of a string or character argument in the output's character type.
std::u16string OutputText(std::u16string_view text, char16_t*) { return std::u16string(text); }
std::u16string OutputText(std::string_view text, char16_t*) { return qv::kernel::AnsiToWide(text); }
std::string OutputText(std::string_view text, char*) { return std::string(text); }
std::string OutputText(std::u16string_view text, char*) { return qv::kernel::WideToAnsi(text); }

template <typename Ch>
void PutPadded(Sink<Ch>& sink, const Spec& spec, std::basic_string_view<Ch> body) {
  size_t pad = spec.width > int(body.size()) ? size_t(spec.width) - body.size() : 0;
  if (!spec.left) sink.Put(Ch(spec.zero ? '0' : ' '), pad);
  for (Ch c : body) sink.Put(c);
  if (spec.left) sink.Put(Ch(' '), pad);
}

// Bounded length of a NUL-terminated text: precision limits how far it is read.
template <typename T>
size_t BoundedLength(const T* text, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < size_t(precision)) && text[n]) ++n;
  return n;
}

template <typename Ch, typename T>
void PutString(Sink<Ch>& sink, Spec spec, const T* text) {
  spec.zero = false;
  if (!text) {
    static const char kNull[] = "(null)";
    std::basic_string<Ch> null(kNull, kNull + BoundedLength(kNull, spec.precision));
    return PutPadded<Ch>(sink, spec, null);
  }
  size_t n = BoundedLength(text, spec.precision);
  PutPadded<Ch>(sink, spec, OutputText(std::basic_string_view<T>(text, n), static_cast<Ch*>(nullptr)));
}

// An argument of a string or character conversion is wide when the size says so, or by default
// when the format itself is wide; %S and %C swap the default.
template <typename Ch>
bool WideArgument(const Spec& spec, bool swapped) {
  if (spec.size == Spec::Short) return false;
  if (spec.size == Spec::Long32 || spec.size == Spec::Wide) return true;
  return (sizeof(Ch) == 2) != swapped;
}

template <typename Ch>
void PutInteger(Sink<Ch>& sink, Spec spec, unsigned long long magnitude, bool negative, Ch conversion) {
  unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
  const char* digits = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
  char buffer[24];
  int n = 0;
  for (unsigned long long v = magnitude; v; v /= base) buffer[n++] = digits[v % base];
  std::basic_string<Ch> body;
  if (negative) body += Ch('-');
  else if (spec.plus && (conversion == 'd' || conversion == 'i')) body += Ch('+');
  else if (spec.blank && (conversion == 'd' || conversion == 'i')) body += Ch(' ');
  if (spec.alternate && magnitude && base == 16 && conversion != 'p') {
    body += Ch('0');
    body += Ch(conversion);
  }
  if (spec.alternate && base == 8) body += Ch('0');
  int minimum = spec.precision < 0 ? 1 : spec.precision;
  if (spec.zero && !spec.left && spec.precision < 0 && spec.width > int(body.size()) + n)
    minimum = spec.width - int(body.size());
  for (int i = n; i < minimum; ++i) body += Ch('0');
  while (n) body += Ch(buffer[--n]);
  spec.zero = false;
  PutPadded<Ch>(sink, spec, body);
}

void PutSigned(auto& sink, const Spec& spec, long long value, auto conversion) {
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
  PutInteger(sink, spec, magnitude, value < 0, conversion);
}

long long SignedArgument(Args& args, const Spec& spec) {
  switch (spec.size) {
    case Spec::Long64: return va_arg(args.ap, long long);
    case Spec::Pointer: return va_arg(args.ap, intptr_t);
    case Spec::Short: return short(va_arg(args.ap, int));
    default: return va_arg(args.ap, int);  // "l" is 32 bits, as Windows' long
  }
}

unsigned long long UnsignedArgument(Args& args, const Spec& spec) {
  switch (spec.size) {
    case Spec::Long64: return va_arg(args.ap, unsigned long long);
    case Spec::Pointer: return va_arg(args.ap, uintptr_t);
    case Spec::Short: return static_cast<unsigned short>(va_arg(args.ap, unsigned));
    default: return va_arg(args.ap, unsigned);
  }
}

template <typename Ch>
void PutFloat(Sink<Ch>& sink, const Spec& spec, double value, Ch conversion) {
  char format[16], text[1024];
  char* f = format;
  *f++ = '%';
  if (spec.left) *f++ = '-';
  if (spec.plus) *f++ = '+';
  if (spec.blank) *f++ = ' ';
  if (spec.alternate) *f++ = '#';
  if (spec.zero) *f++ = '0';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = char(conversion);
  *f = 0;
  int precision = spec.precision < 0 ? 6 : spec.precision > 300 ? 300 : spec.precision;
  int width = spec.width > 400 ? 400 : spec.width;
  int n = std::snprintf(text, sizeof text, format, width, precision, value);
  for (int i = 0; i < n && i < int(sizeof text) - 1; ++i) sink.Put(Ch(text[i]));
}

template <typename Ch>
const Ch* ParseSpec(const Ch* p, Args& args, Spec& spec) {
  for (;; ++p) {
    if (*p == '-') spec.left = true;
    else if (*p == '+') spec.plus = true;
    else if (*p == ' ') spec.blank = true;
    else if (*p == '#') spec.alternate = true;
    else if (*p == '0') spec.zero = true;
    else break;
  }
  if (*p == '*') {
    spec.width = va_arg(args.ap, int);
    if (spec.width < 0) spec.left = true, spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
    ++p;
  }
  for (; *p >= '0' && *p <= '9'; ++p) spec.width = spec.width > 100000 ? spec.width : spec.width * 10 + (*p - '0');
  if (*p == '.') {
    ++p;
    spec.precision = 0;
    if (*p == '*') {
      spec.precision = va_arg(args.ap, int);
      if (spec.precision < 0) spec.precision = -1;
      ++p;
    }
    for (; *p >= '0' && *p <= '9'; ++p)
      spec.precision = spec.precision > 100000 ? spec.precision : spec.precision * 10 + (*p - '0');
  }
  auto at = [&p](const char* word) {
    size_t i = 0;
    while (word[i] && p[i] == Ch(word[i])) ++i;
    if (word[i]) return false;
    p += i;
    return true;
  };
  if (at("I64") || at("ll")) spec.size = Spec::Long64;
  else if (at("I32")) spec.size = Spec::Long32;
  else if (at("I") || at("z") || at("t") || at("j")) spec.size = Spec::Pointer;
  else if (at("h")) spec.size = Spec::Short;
  else if (at("l")) spec.size = Spec::Long32;
  else if (at("w")) spec.size = Spec::Wide;
  else if (at("L")) spec.size = Spec::Default;  // long double is double on Windows
  return p;
}

// Formats into the sink; floatingPoint is false for the wsprintf family, which has none.
template <typename Ch>
void FormatInto(Sink<Ch>& sink, const Ch* format, va_list ap, bool floatingPoint) {
  Args args;
  va_copy(args.ap, ap);
  for (const Ch* p = format; *p;) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    Spec spec;
    p = ParseSpec(p + 1, args, spec);
    Ch conversion = *p;
    if (!conversion) break;
    ++p;
    switch (conversion) {
      case 'd': case 'i':
        PutSigned(sink, spec, SignedArgument(args, spec), conversion);
        break;
      case 'u': case 'x': case 'X': case 'o':
        PutInteger(sink, spec, UnsignedArgument(args, spec), false, conversion);
        break;
      case 'p':
        spec.precision = int(2 * sizeof(void*));
        PutInteger(sink, spec, reinterpret_cast<uintptr_t>(va_arg(args.ap, void*)), false, Ch('p'));
        break;
      case 'c': case 'C': {
        int value = va_arg(args.ap, int);
        spec.precision = -1;
        if (WideArgument<Ch>(spec, conversion == 'C')) {
          char16_t c[2] = {char16_t(value), 0};
          PutString(sink, spec, c);
        } else {
          char c[2] = {char(value), 0};
          PutString(sink, spec, c);
        }
        break;
      }
      case 's': case 'S':
        if (WideArgument<Ch>(spec, conversion == 'S')) PutString(sink, spec, va_arg(args.ap, const char16_t*));
        else PutString(sink, spec, va_arg(args.ap, const char*));
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (floatingPoint) {
          PutFloat(sink, spec, va_arg(args.ap, double), conversion);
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
  if (!format || (!out && count)) return -1;
  Sink<char16_t> sink{out, count};
  FormatInto(sink, format, args, true);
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
