#include "kernel_text.h"

#include "win32/settings.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace qv::kernel {
namespace {

std::string codePageName() {
  long page = qv::settings::GetInt("AnsiCodePage");
  return "CP" + std::to_string(page > 0 ? page : 1252);
}

// One conversion through iconv; a unit that does not convert goes through `bad`, which
// appends its replacement and tells how many input bytes it took.
template <class Bad>
std::string convert(const char* to, const char* from, std::string_view input, size_t unit,
                    Bad bad) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) {
    cd = iconv_open(to, "CP1252");
    if (cd == iconv_t(-1)) return out;
  }
  char* in = const_cast<char*>(input.data());
  size_t left = input.size();
  char block[1024];
  while (left > 0) {
    char* dst = block;
    size_t room = sizeof(block);
    size_t r = iconv(cd, &in, &left, &dst, &room);
    out.append(block, size_t(dst - block));
    if (r == size_t(-1) && errno != E2BIG) {
      size_t taken = std::min(bad(out, in, left), left);
      if (taken == 0) taken = std::min(unit, left);
      in += taken;
      left -= taken;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  std::string page = codePageName();
  std::string bytes = convert("UTF-16LE", page.c_str(), text, 1,
                              [](std::string& out, const char* in, size_t) {
                                out += *in;  // U+00xx, little-endian
                                out += '\0';
                                return size_t(1);
                              });
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

std::string WideToAnsi(std::u16string_view text, bool* lossy) {
  std::string page = codePageName();
  bool lost = false;
  std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::string out = convert(page.c_str(), "UTF-16LE", bytes, 2,
                            [&lost](std::string& out, const char* in, size_t left) {
                              lost = true;
                              out += '?';
                              // a surrogate pair is one character
                              unsigned char high = static_cast<unsigned char>(in[1]);
                              return size_t(high >= 0xD8 && high <= 0xDB && left >= 4 ? 4 : 2);
                            });
  if (lossy) *lossy = lost;
  return out;
}

WideArg::WideArg(const char* text) : value(text ? AnsiToWide(text) : std::u16string()),
                                     null(text == nullptr) {}

DWORD AnswerText(std::u16string_view text, DWORD size, WCHAR* buffer) {
  if (text.size() >= size || !buffer) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = u'\0';
  return DWORD(text.size());
}

char16_t UpperUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? char16_t(unit - 32) : unit;
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8 || (unit >= 0xD800 && unit <= 0xDFFF)) return unit;
  wint_t upper = towupper_l(wint_t(unit), utf8);
  return upper <= 0xFFFF ? char16_t(upper) : unit;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  return true;
}

}  // namespace qv::kernel
