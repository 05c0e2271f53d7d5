/*
 * Converts text between UTF-16 and Windows code pages. UTF-8 goes through the qv::text functions;
 * another page is turned into lookup tables on first use, by asking iconv about one byte or byte
 * pair at a time and adding what Windows defines beyond that. The tables are then kept and shared
 * by all threads. The Win32 calls check their arguments, resolve symbolic page numbers through the
 * settings, convert into a string and then copy or measure it. Fixed tables tie languages and
 * charsets to page numbers, and the C-locale functions work without any page.
 */
#include "win32/codepages.h"

#include "ansi.h"
#include "win32/errors.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace {

// One code page's tables, built once from iconv and then read only.
struct CodePage {
  bool dbcs = false;
  bool lead[256] = {};
  // Tells a byte that decodes to U+0000 from a byte without a character, as both hold 0 in
  // `single`.
  bool mapped[256] = {};
  char16_t single[256] = {};
  std::unordered_map<uint16_t, char16_t> doubles;  // lead << 8 | trail
  std::unordered_map<char16_t, uint16_t> reverse;  // one byte, or lead << 8 | trail
  char16_t unicodeDefault = u'?';                  // what undecodable input becomes
};

bool IsDoubleByte(UINT id) { return id == 932 || id == 936 || id == 949 || id == 950; }

// Lead bytes as Windows defines them, also for rows without characters.
bool IsLeadByte(UINT id, unsigned b) {
  // The gap from 0xA0 to 0xDF is left out because 932 keeps its single-byte katakana there.
  if (id == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return IsDoubleByte(id) && b >= 0x81 && b <= 0xFE;
}

// Windows numbers ISO 8859 parts from 28591, so 28605 becomes ISO-8859-15. A number iconv does not
// know still gets a name here; iconv_open then fails and Build returns null.
std::string IconvName(UINT id) {
  if (id == 10000) return "MACINTOSH";
  if (id == 20127) return "ASCII";
  if (id == 20866) return "KOI8-R";
  if (id == 21866) return "KOI8-U";
  if (id >= 28591 && id <= 28606) return "ISO-8859-" + std::to_string(id - 28590);
  return "CP" + std::to_string(id);
}

// Converts one sequence with a fresh state; nullopt when iconv refuses it.
std::optional<std::u16string> DecodeOne(iconv_t cd, const char* bytes, size_t n) {
  // Drops whatever an earlier refused or incomplete sequence left in the descriptor, which would
  // otherwise colour this result.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char16_t out[4];
  char* in = const_cast<char*>(bytes);
  char* to = reinterpret_cast<char*>(out);
  size_t inLeft = n, outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1) || inLeft) return std::nullopt;
  iconv(cd, nullptr, nullptr, &to, &outLeft);  // flushes stateful pages such as 1258
  return std::u16string(out, (sizeof out - outLeft) / 2);
}

std::optional<std::string> EncodeOne(iconv_t cd, char16_t c) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[8];
  char* in = reinterpret_cast<char*>(&c);
  char* to = out;
  // One UTF-16 unit is offered, so half of a surrogate pair is refused and not encoded.
  size_t inLeft = 2, outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1)) return std::nullopt;
  iconv(cd, nullptr, nullptr, &to, &outLeft);
  return std::string(out, sizeof out - outLeft);
}

// Closes the descriptor on each way out of Build. iconv_open reports failure as -1, which must not
// be closed.
struct Iconv {
  iconv_t cd;
  explicit Iconv(iconv_t c) : cd(c) {}
  ~Iconv() {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
};

void AddSingle(CodePage& page, unsigned b, char16_t c) {
  page.mapped[b] = true;
  page.single[b] = c;
}

// Windows gives the C1 controls to the bytes 0x80-0x9F that a 125x page leaves undefined, and
// private-use characters to 932's unused single bytes.
void AddWindowsExtras(CodePage& page, UINT id) {
  // Only bytes still unmapped are filled, so a character iconv knows stays. In 1252 the byte 0x81
  // becomes U+0081.
  if (id >= 1250 && id <= 1258)
    for (unsigned b = 0x80; b < 0xA0; ++b)
      if (!page.mapped[b]) AddSingle(page, b, char16_t(b));
  if (id == 932) {
    if (!page.mapped[0x80]) AddSingle(page, 0x80, u'\u0080');
    if (!page.mapped[0xA0]) AddSingle(page, 0xA0, u'\uF8F0');
    // Gives 0xFD, 0xFE and 0xFF the characters U+F8F1, U+F8F2 and U+F8F3.
    for (unsigned b = 0xFD; b <= 0xFF; ++b)
      if (!page.mapped[b]) AddSingle(page, b, char16_t(0xF8F1 + b - 0xFD));
  }
}

// 932's user-defined rows F0-F9 hold the private-use characters U+E000-U+E757.
void AddUserDefined932(CodePage& page) {
  char16_t c = 0xE000;
  // Ten rows of 188 trail bytes make 1880 characters. `c` advances even when try_emplace finds the
  // pair already present, so each later pair keeps its fixed place in the range.
  for (unsigned l = 0xF0; l <= 0xF9; ++l)
    for (unsigned t = 0x40; t <= 0xFC; ++t)
      if (t != 0x7F) page.doubles.try_emplace(uint16_t(l << 8 | t), c++);
}

// Fills the decoding tables first and derives `reverse` from them last, so the Windows additions
// can be encoded as well. Returns null when iconv lacks either direction.
std::unique_ptr<CodePage> Build(UINT id) {
  std::string name = IconvName(id);
  // The byte order is named so that iconv writes no byte order mark and the units can be read
  // straight into char16_t.
  Iconv decoder(iconv_open("UTF-16LE", name.c_str())), encoder(iconv_open(name.c_str(), "UTF-16LE"));
  if (decoder.cd == iconv_t(-1) || encoder.cd == iconv_t(-1)) return nullptr;
  auto page = std::make_unique<CodePage>();
  page->dbcs = IsDoubleByte(id);
  if (id == 932) page->unicodeDefault = u'\u30FB';
  for (unsigned b = 0; b < 256; ++b) {
    char byte = char(b);
    page->lead[b] = IsLeadByte(id, b);
    // A lead byte alone is an incomplete sequence, so it is not tried and stays unmapped.
    auto text = page->lead[b] ? std::nullopt : DecodeOne(decoder.cd, &byte, 1);
    // The tables hold one UTF-16 unit per entry; a byte that decodes to more is treated as having
    // no character.
    if (text && text->size() == 1) AddSingle(*page, b, (*text)[0]);
  }
  // Asks only whether 0x41 decodes on its own, not to which character.
  if (!page->dbcs && !page->mapped[0x41]) return nullptr;  // not a single-byte page we can use
  AddWindowsExtras(*page, id);
  for (unsigned l = 0; l < 256; ++l) {
    if (!page->lead[l]) continue;
    for (unsigned t = 0x40; t < 0xFF; ++t) {
      char pair[2] = {char(l), char(t)};
      if (auto text = DecodeOne(decoder.cd, pair, 2); text && text->size() == 1)
        page->doubles[uint16_t(l << 8 | t)] = (*text)[0];
    }
  }
  if (id == 932) AddUserDefined932(*page);
  // Several byte forms can decode to one character. Without iconv's answer the first form offered
  // stays, and the order of `doubles` is unspecified, so that choice could vary.
  auto addReverse = [&](char16_t c, uint16_t bytes) {
    if (page->reverse.count(c)) return;
    // iconv knows which of several byte forms Windows writes for one character
    if (auto preferred = EncodeOne(encoder.cd, c); preferred && (preferred->size() == 1 || preferred->size() == 2)) {
      auto b0 = static_cast<unsigned char>((*preferred)[0]);
      uint16_t form = preferred->size() == 1 ? b0 : uint16_t(b0 << 8 | static_cast<unsigned char>((*preferred)[1]));
      // iconv's form is taken only when these tables decode it to the same character; otherwise
      // encoding and decoding would not agree.
      bool decodesBack = preferred->size() == 1 ? page->mapped[b0] && page->single[b0] == c
                                                : page->doubles.count(form) && page->doubles[form] == c;
      if (decodesBack) bytes = form;
    }
    page->reverse[c] = bytes;
  };
  // Single bytes go first, so where iconv gives no usable form the one-byte form wins over a pair.
  for (unsigned b = 0; b < 256; ++b)
    if (page->mapped[b]) addReverse(page->single[b], uint16_t(b));
  for (const auto& [bytes, c] : page->doubles) addReverse(c, bytes);
  return page;
}

// The settings can change, so symbolic numbers are resolved on each call and only real page
// numbers serve as cache keys.
UINT Resolve(UINT id) {
  switch (id) {
    case CP_ACP:
    case CP_THREAD_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    case CP_MACCP: return 10000;
    default: return id;
  }
}

// The tables of a code page; null (with ERROR_INVALID_PARAMETER) when it is not supported.
const CodePage* PageOf(UINT id) {
  static std::mutex lock;
  static std::map<UINT, std::unique_ptr<CodePage>> pages;
  UINT real = Resolve(id);
  // Held during Build too: a second thread asking for the same page waits for the tables instead
  // of building them again.
  std::lock_guard guard(lock);
  auto it = pages.find(real);
  // A failed build is stored as null and not tried again. UTF-8 and UTF-7 have no tables and are
  // stored as null as well, which is why the callers handle UTF-8 before coming here.
  if (it == pages.end()) it = pages.emplace(real, real == CP_UTF8 || real == CP_UTF7 ? nullptr : Build(real)).first;
  if (!it->second) SetLastError(ERROR_INVALID_PARAMETER);
  // Entries are not removed or replaced, so the pointer stays valid after the lock is released.
  return it->second.get();
}

template <typename T>
int Deliver(const std::basic_string<T>& result, T* out, int outSize) {
  // A size of 0 asks for the length needed and leaves `out` alone. The terminator counts only if
  // it was part of the input: "abc" with length -1 gives 4.
  if (outSize == 0) return int(result.size());
  if (result.size() > size_t(outSize)) {
    // The part that fits is still copied, although the call reports failure.
    std::memcpy(out, result.data(), size_t(outSize) * sizeof(T));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, result.data(), result.size() * sizeof(T));
  return int(result.size());
}

bool DecodeBytes(const CodePage& page, std::string_view in, bool strict, std::u16string& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    auto b = static_cast<unsigned char>(in[i]);
    // A lead byte at the end, or before a zero byte, does not form a pair. The zero survives as a
    // character of its own, so the terminator is not swallowed.
    if (page.lead[b] && i + 1 < in.size() && in[i + 1] != 0) {
      // The trail byte is consumed even when the pair is unknown, so two bytes yield one default
      // character.
      auto it = page.doubles.find(uint16_t(b << 8 | static_cast<unsigned char>(in[++i])));
      if (it != page.doubles.end()) {
        out += it->second;
        continue;
      }
    } else if (page.mapped[b]) {
      out += page.single[b];
      continue;
    }
    // The text decoded so far stays in `out`; the caller gives it up on false.
    if (strict) return false;
    out += page.unicodeDefault;
  }
  return true;
}

// Windows' best fit for a character the page lacks: the unaccented letter, the ASCII form of a
// fullwidth character, plain quotes, dashes and blanks.
char16_t BestFit(char16_t c) {
  // Fullwidth A, U+FF21, becomes 0x41. The caller looks the result up again, as the page may lack
  // that too.
  if (c >= 0xFF01 && c <= 0xFF5E) return char16_t(c - 0xFEE0);
  switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x2032: return u'\'';
    case 0x201C:
    case 0x201D:
    case 0x2033: return u'"';
    case 0x201A: return u',';
    case 0x2010:
    case 0x2011:
    case 0x2013:
    case 0x2014: return u'-';
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x3000: return u' ';
    default: return qv::text::BaseLetter(c);
  }
}

void AppendBytes(std::string& out, uint16_t bytes) {
  // Table values above 0xFF are pairs, written lead byte first: 0x82A0 becomes 82 A0.
  if (bytes > 0xFF) out += char(bytes >> 8);
  out += char(bytes & 0xFF);
}

std::string EncodeText(const CodePage& page, std::u16string_view in, DWORD flags, LPCSTR defaultChar,
                       bool* usedDefault) {
  std::string fallback = "?";
  if (defaultChar && *defaultChar) {
    auto b = static_cast<unsigned char>(defaultChar[0]);
    // The default character takes two bytes only when its first is a lead byte of this page and a
    // second one follows. With a null or empty string "?" stays.
    fallback.assign(defaultChar, page.lead[b] && defaultChar[1] ? 2 : 1);
  }
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    auto it = page.reverse.find(c);
    // Tried only after the exact character is missing. A best fit does not count as using the
    // default character.
    if (it == page.reverse.end() && !(flags & WC_NO_BEST_FIT_CHARS)) it = page.reverse.find(BestFit(c));
    if (it != page.reverse.end()) {
      AppendBytes(out, it->second);
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) ++i;
    out += fallback;  // a surrogate pair is one character: one default character
    *usedDefault = true;
  }
  return out;
}

// Tests by a round trip: text is valid when decoding and encoding it again gives the same bytes.
bool ValidUtf8(std::string_view text) { return qv::text::ToUtf8(qv::text::FromUtf8(text)) == text; }

bool LoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A proper pair is stepped over whole, so a low half reaching the next test has no high half
    // before it.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
    else if (c >= 0xD800 && c < 0xE000) return true;
  }
  return false;
}

bool CheckArguments(const void* text, int length, const void* out, int outSize) {
  // Length -1 means zero-terminated text; 0 and other negative lengths are refused. A null `out`
  // is accepted only together with size 0, the measuring call.
  if (!text || length == 0 || length < -1 || outSize < 0 || (outSize && !out) || (out && out == text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// A code page setting with the settings generation it was read in (high half), read again only
// when the settings changed: GetACP is asked for every text converted.
UINT CodePageSetting(const char* name, UINT fallback, std::atomic<uint64_t>& cache) {
  // Generation and page share one atomic value, so a reader never pairs a page with the wrong
  // generation. The cast makes the generation fit the high half.
  uint64_t generation = uint32_t(qv::settings::Generation()), cached = cache.load(std::memory_order_acquire);
  if (cached >> 32 == generation) return UINT(cached & 0xffffffffu);
  long value = qv::settings::GetInt(name);
  // Values outside 1 to 65535 give the fallback.
  UINT page = value > 0 && value < 65536 ? UINT(value) : fallback;
  cache.store(generation << 32 | page, std::memory_order_release);
  return page;
}

// All ones stands for a generation of 0xFFFFFFFF, so the first call finds no match and reads the
// setting.
std::atomic<uint64_t> ansiCodePage{~uint64_t(0)}, oemCodePage{~uint64_t(0)};

struct CharsetEntry {
  UINT charset, codePage, signatureBit;
};
// TranslateCharsetInfo takes the first row that matches, so the order decides when a font
// signature has several bits set.
constexpr CharsetEntry kCharsets[] = {
    {ANSI_CHARSET, 1252, 0},         {EASTEUROPE_CHARSET, 1250, 1},  {RUSSIAN_CHARSET, 1251, 2},
    {GREEK_CHARSET, 1253, 3},        {TURKISH_CHARSET, 1254, 4},     {HEBREW_CHARSET, 1255, 5},
    {ARABIC_CHARSET, 1256, 6},       {BALTIC_CHARSET, 1257, 7},      {VIETNAMESE_CHARSET, 1258, 8},
    {THAI_CHARSET, 874, 16},         {SHIFTJIS_CHARSET, 932, 17},    {GB2312_CHARSET, 936, 18},
    {HANGUL_CHARSET, 949, 19},       {CHINESEBIG5_CHARSET, 950, 20}, {JOHAB_CHARSET, 1361, 21},
    {SYMBOL_CHARSET, CP_SYMBOL, 31},
};

// Primary language -> ANSI and OEM code pages; Chinese depends on the sub-language.
struct LanguagePages {
  WORD primary;
  UINT ansi, oem;
};
// Primary language 0x04, Chinese, has no row: the two lookup functions settle it before searching
// here.
constexpr LanguagePages kLanguages[] = {
    {0x01, 1256, 720}, {0x02, 1251, 866}, {0x03, 1252, 850},  {0x05, 1250, 852}, {0x06, 1252, 850}, {0x07, 1252, 850},
    {0x08, 1253, 737}, {0x09, 1252, 437}, {0x0A, 1252, 850},  {0x0B, 1252, 850}, {0x0C, 1252, 850}, {0x0D, 1255, 862},
    {0x0E, 1250, 852}, {0x0F, 1252, 850}, {0x10, 1252, 850},  {0x11, 932, 932},  {0x12, 949, 949},  {0x13, 1252, 850},
    {0x14, 1252, 850}, {0x15, 1250, 852}, {0x16, 1252, 850},  {0x18, 1250, 852}, {0x19, 1251, 866}, {0x1A, 1250, 852},
    {0x1B, 1250, 852}, {0x1C, 1250, 852}, {0x1D, 1252, 850},  {0x1E, 874, 874},  {0x1F, 1254, 857}, {0x20, 1256, 720},
    {0x21, 1252, 850}, {0x22, 1251, 866}, {0x23, 1251, 866},  {0x24, 1250, 852}, {0x25, 1257, 775}, {0x26, 1257, 775},
    {0x27, 1257, 775}, {0x29, 1256, 720}, {0x2A, 1258, 1258}, {0x2D, 1252, 850}, {0x2F, 1251, 866}, {0x36, 1252, 850},
    {0x38, 1252, 850}, {0x3E, 1252, 850}, {0x3F, 1251, 866},
};

const LanguagePages* PagesOfLanguage(LANGID language) {
  for (const LanguagePages& entry : kLanguages)
    if (entry.primary == PRIMARYLANGID(language)) return &entry;
  return nullptr;
}

bool TraditionalChinese(LANGID language) {
  WORD sub = SUBLANGID(language);
  return sub == 1 || sub == 3 || sub == 5;  // Taiwan, Hong Kong, Macau
}

}  // namespace

extern "C" {

UINT WINAPI GetACP(void) { return CodePageSetting("AnsiCodePage", 1252, ansiCodePage); }
UINT WINAPI GetOEMCP(void) { return CodePageSetting("OemCodePage", 437, oemCodePage); }

BOOL WINAPI IsValidCodePage(UINT codePage) {
  if (codePage == CP_UTF8) return TRUE;
  // The conversion calls accept these symbolic numbers, but they are not code pages themselves.
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP) return FALSE;
  // PageOf sets the last error for an unsupported page. Here that is an ordinary answer, so the
  // caller's value is put back.
  DWORD saved = GetLastError();
  BOOL valid = PageOf(codePage) != nullptr;
  SetLastError(saved);
  return valid;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize) {
  if (!CheckArguments(text, length, out, outSize)) return 0;
  // With length -1 the terminator is converted too and ends the output. With an explicit length no
  // terminator is added.
  std::string_view in(text, length < 0 ? std::strlen(text) + 1 : size_t(length));
  bool strict = flags & MB_ERR_INVALID_CHARS;
  std::u16string result;
  if (Resolve(codePage) == CP_UTF8) {
    if (flags & ~MB_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (strict && !ValidUtf8(in)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    result = qv::text::FromUtf8(in);
  } else {
    const CodePage* page = PageOf(codePage);
    if (!page) return 0;
    if (!DecodeBytes(*page, in, strict, result)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  return Deliver(result, out, outSize);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                               LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!CheckArguments(text, length, out, outSize)) return 0;
  std::u16string_view in(text, length < 0 ? qv::text::Length(text) + 1 : size_t(length));
  std::string result;
  if (Resolve(codePage) == CP_UTF8) {
    // UTF-8 can express each character, so it takes no default character arguments. When the flags
    // are wrong as well, the flags decide the error code.
    if (flags & ~WC_ERR_INVALID_CHARS || defaultChar || usedDefault) {
      SetLastError(flags & ~WC_ERR_INVALID_CHARS ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
      return 0;
    }
    if ((flags & WC_ERR_INVALID_CHARS) && LoneSurrogate(in)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    result = qv::text::ToUtf8(in);
  } else {
    const CodePage* page = PageOf(codePage);
    if (!page) return 0;
    bool used = false;
    result = EncodeText(*page, in, flags, defaultChar, &used);
    // Set before the size is checked, so a measuring call or a buffer that is too small reports it
    // too.
    if (usedDefault) *usedDefault = used;
  }
  return Deliver(result, out, outSize);
}

BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = CPINFO{};
  info->DefaultChar[0] = '?';
  if (Resolve(codePage) == CP_UTF8) {
    info->MaxCharSize = 4;
    return TRUE;
  }
  const CodePage* page = PageOf(codePage);
  if (!page) return FALSE;
  info->MaxCharSize = page->dbcs ? 2 : 1;
  int n = 0;
  // Writes ranges as first and last byte, and stops while a zero pair is still left to end the
  // list. For 932 that is 81 9F E0 FC, then zeros.
  for (unsigned b = 0; b < 256 && n + 1 < MAX_LEADBYTES; ++b) {
    // Only the first byte of a run starts a range; the rest of the run is skipped.
    if (!page->lead[b] || (b > 0 && page->lead[b - 1])) continue;
    unsigned last = b;
    while (last + 1 < 256 && page->lead[last + 1]) ++last;
    info->LeadByte[n++] = BYTE(b);
    info->LeadByte[n++] = BYTE(last);
  }
  return TRUE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE value) {
  if (Resolve(codePage) == CP_UTF8) return FALSE;
  const CodePage* page = PageOf(codePage);
  return page && page->lead[value];
}

BOOL WINAPI IsDBCSLeadByte(BYTE value) { return IsDBCSLeadByteEx(CP_ACP, value); }

BOOL WINAPI TranslateCharsetInfo(DWORD* source, LPCHARSETINFO info, DWORD flags) {
  if (!info) return FALSE;
  // Except for TCI_SRCFONTSIG the pointer is not an address but the charset, code page or locale
  // itself.
  auto value = DWORD(reinterpret_cast<uintptr_t>(source));
  // A locale is matched through its ANSI code page: 0x0411 gives 932 and so SHIFTJIS_CHARSET. An
  // unlisted language gives 0, which matches no row.
  if (flags == TCI_SRCLOCALE) value = qv::codepages::AnsiCodePageOf(LANGID(value & 0xFFFF));
  for (const CharsetEntry& entry : kCharsets) {
    bool match = false;
    switch (flags) {
      case TCI_SRCCHARSET: match = entry.charset == value; break;
      case TCI_SRCCODEPAGE:
      case TCI_SRCLOCALE: match = entry.codePage == value; break;
      case TCI_SRCFONTSIG: match = source && (source[0] & (1u << entry.signatureBit)); break;
      default: break;
    }
    if (!match) continue;
    *info = CHARSETINFO{};
    info->ciCharset = entry.charset;
    info->ciACP = entry.codePage;
    info->fs.fsCsb[0] = 1u << entry.signatureBit;
    return TRUE;
  }
  return FALSE;
}

}  // extern "C"

namespace {

// Copies up to count units of a C-locale conversion, terminated when there is room.
template <typename To, typename From>
size_t CopyUnits(To* out, const From* text, size_t n, size_t count) {
  if (!out) return n;
  size_t i = 0;
  // Going through the unsigned type keeps a byte such as 0xE9 at U+00E9 instead of sign-extending
  // it to 0xFFE9.
  for (; i < count && i < n; ++i) out[i] = To(static_cast<std::make_unsigned_t<From>>(text[i]));
  if (i < count) out[i] = 0;
  // The terminator is not counted, so a result equal to `count` means there was no room for one.
  return i;
}

}  // namespace

size_t mbstowcs(char16_t* out, const char* text, size_t count) {
  return CopyUnits(out, text, std::strlen(text), count);
}

size_t wcstombs(char* out, const char16_t* text, size_t count) {
  size_t n = qv::text::Length(text);
  // The whole text is checked before anything is written, so a failure leaves `out` untouched.
  for (size_t i = 0; i < n; ++i)
    if (text[i] > 0xFF) return size_t(-1);
  return CopyUnits(out, text, n, count);
}

int wctomb(char* out, char16_t c) {
  if (!out) return 0;  // the C locale has no shift states
  if (c > 0xFF) return -1;
  *out = char(c);
  return 1;
}

namespace qv::codepages {

UINT AnsiCodePageOf(LANGID language) {
  // 0x0404 has sub-language 1 and gives 950; 0x0804 has sub-language 2 and gives 936.
  if (PRIMARYLANGID(language) == 0x04) return TraditionalChinese(language) ? 950 : 936;
  const LanguagePages* entry = PagesOfLanguage(language);
  return entry ? entry->ansi : 0;
}

UINT OemCodePageOf(LANGID language) {
  if (PRIMARYLANGID(language) == 0x04) return TraditionalChinese(language) ? 950 : 936;
  const LanguagePages* entry = PagesOfLanguage(language);
  return entry ? entry->oem : 0;
}

}  // namespace qv::codepages

namespace qv::kernel {
namespace {

// Every Windows ANSI code page keeps ASCII as it is, so ASCII text needs no code page tables
// (building them costs a process start-up more than everything else it does).
bool IsAscii(char16_t c) { return c < 0x80; }

// Needs only the page number, so asking builds no tables. A page not listed takes the full
// conversion.
bool AcpKeepsAscii() {
  UINT page = GetACP();
  return page == 874 || page == 932 || page == 936 || page == 949 || page == 950 || (page >= 1250 && page <= 1258) ||
         page == CP_UTF8;
}

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  // Must return here, as MultiByteToWideChar refuses a length of 0.
  if (text.empty()) return out;
  if (std::all_of(text.begin(), text.end(), [](char c) { return IsAscii(char16_t(static_cast<unsigned char>(c))); }) &&
      AcpKeepsAscii())
    return std::u16string(text.begin(), text.end());
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), int(out.size()));
  // A failed conversion returns 0 and so yields an empty string.
  out.resize(size_t(n));
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  if (std::all_of(text.begin(), text.end(), IsAscii) && AcpKeepsAscii()) return std::string(text.begin(), text.end());
  std::string out(text.size() * 2, '\0');
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr, nullptr);
  out.resize(size_t(n));
  return out;
}

}  // namespace qv::kernel
