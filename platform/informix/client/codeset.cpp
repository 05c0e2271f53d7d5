// Code-set conversion over iconv with the Informix code-set names, the client locale record and
// the GLS character counts.
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client.h"
#include "parser.h"

namespace ifx {
namespace {

// An empty iconvName marks a name that Resolve could not place, and callers test that before
// anything else. The two byte counts are per character: ConvertText sizes its buffer by maxBytes,
// and EsqlConvertedLength divides by minBytes.
struct CodeSet {
  std::string iconvName;
  int minBytes, maxBytes;
};

CodeSet FromNumber(long number) {
  if (number == 57372) return {"UTF-8", 1, 4};
  if (number == 819) return {"ISO-8859-1", 1, 1};
  if (number >= 1250 && number <= 1258) return {"CP" + std::to_string(number), 1, 1};
  if (number == 437 || number == 850 || number == 866) return {"CP" + std::to_string(number), 1, 1};
  if (number == 932) return {"SHIFT_JIS", 1, 2};
  return {"", 0, 0};
}

// "utf8", "57372", "e01c", "unicode", "1252", "cp1252", "8859-1", "819", "0333", "ascii", ...
CodeSet Resolve(std::string name) {
  // Names are compared in lower case, so "UTF8" and "utf8" resolve alike.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (name == "utf8" || name == "utf-8") return {"UTF-8", 1, 4};
  if (name == "unicode" || name == "ucs2" || name == "utf16") return {"UTF-16LE", 2, 4};
  if (name == "ascii" || name == "646") return {"ASCII", 1, 1};
  if (name.rfind("8859-", 0) == 0) return {"ISO-" + name, 1, 1};
  // Without its prefix "cp1252" continues as "1252" and takes the numeric path below.
  if (name.rfind("cp", 0) == 0) name = name.substr(2);
  if (name == "sjis-s" || name == "sjis") return {"SHIFT_JIS", 1, 2};
  if (name.empty()) return {"", 0, 0};
  char* end = nullptr;
  // The decimal reading is tried first and the hexadecimal one only when it finds nothing. "0333"
  // is 333 in decimal, which FromNumber does not know, then 0x333 = 819, so ISO-8859-1. "e01c"
  // stops the decimal parse at its first letter and becomes 0xe01c = 57372, so UTF-8.
  long decimal = std::strtol(name.c_str(), &end, 10);
  if (!*end) {
    CodeSet set = FromNumber(decimal);
    if (!set.iconvName.empty()) return set;
  }
  long hex = std::strtol(name.c_str(), &end, 16);
  if (!*end && name.size() == 4) return FromNumber(hex);
  return {"", 0, 0};
}

// The client locale record: name @0, code set @64, single-byte flag (i32) @96, max bytes @100.
struct LocaleRecord {
  char name[64];
  char codeset[32];
  int32_t singleByte;
  int32_t maxBytes;
  char reserved[24];
};
// Callers receive this record as a raw pointer, so its layout is fixed: 64 + 32 bytes of text put
// the flag at 96, and 4 + 4 + 24 more bytes make 128.
static_assert(offsetof(LocaleRecord, singleByte) == 96);
static_assert(sizeof(LocaleRecord) == 128);

// Refills one static record on each call, so the pointer that EsqlClientLocale hands out stays the
// same while its contents follow CLIENT_LOCALE.
LocaleRecord& CurrentLocale() {
  static LocaleRecord record;
  const char* locale = EsqlGetEnv("CLIENT_LOCALE");
  std::memset(&record, 0, sizeof record);
  std::snprintf(record.name, sizeof record.name, "%s", locale && *locale ? locale : "en_us.8859-1");
  std::string codeset = LocaleCodeSet(locale);
  std::snprintf(record.codeset, sizeof record.codeset, "%s", codeset.c_str());
  CodeSet set = Resolve(codeset);
  // An unknown code set counts as single-byte, which makes _ifx_gl_im_mbfslen return plain byte
  // counts for it.
  record.maxBytes = set.maxBytes ? set.maxBytes : 1;
  record.singleByte = record.maxBytes == 1 ? 1 : 0;
  return record;
}

}  // namespace

std::string LocaleCodeSet(const char* locale) {
  std::string text = locale && *locale ? locale : "en_us.8859-1";
  size_t dot = text.find('.');
  return dot == std::string::npos ? "8859-1" : text.substr(dot + 1);
}

char LocaleDecimalSeparator(const char* locale) {
  // Languages whose numbers are written with a decimal comma.
  static const char* const kComma[] = {"bg", "ca", "cs", "da", "de", "el", "es", "et", "fi", "fr",
                                       "hr", "hu", "id", "it", "lt", "lv", "nb", "nl", "no", "pl",
                                       "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi"};
  std::string text = locale ? locale : "";
  // Cuts at the first underscore or dot: "de_de.8859-1" gives "de" and therefore a comma. A null
  // locale gives an empty language, which matches nothing and ends at the point.
  std::string language = Lower(text.substr(0, text.find_first_of("_.")));
  for (const char* comma : kComma)
    if (language == comma) return ',';
  return '.';
}

char DecimalSeparator() {
  // A connection keeps the separator it had at connect, so a later change of CLIENT_LOCALE shows
  // here only while the thread has no current connection.
  const Connection* c = State().current;
  return c ? c->decimalSeparator : LocaleDecimalSeparator(EsqlGetEnv("CLIENT_LOCALE"));
}

std::string SwapSeparator(std::string text, char from, char to) {
  if (from != to)
    if (size_t at = text.find(from); at != std::string::npos) text[at] = to;
  return text;
}

bool ConvertText(const std::string& text, const std::string& from, const std::string& to, std::string* out) {
  // Equal names need no look-up, so text passes unchanged even between two names that Resolve does
  // not know.
  if (from == to || text.empty()) {
    *out = text;
    return true;
  }
  CodeSet source = Resolve(from), target = Resolve(to);
  if (source.iconvName.empty() || target.iconvName.empty()) return false;
  // Different spellings can mean one set: "819" and "8859-1" both resolve to ISO-8859-1.
  if (source.iconvName == target.iconvName || text.empty()) {
    *out = text;
    return true;
  }
  iconv_t cd = iconv_open(target.iconvName.c_str(), source.iconvName.c_str());
  if (cd == iconv_t(-1)) return false;
  // Each character takes at least one input byte, so input size times the target's longest
  // character is room enough: 3 bytes to UTF-8 get 3 * 4 + 8 = 20.
  std::string result(text.size() * size_t(target.maxBytes) + 8, '\0');
  // iconv takes a pointer to non-const input, hence the copy.
  std::string input = text;
  char* in = input.data();
  char* outAt = result.data();
  size_t inLeft = input.size(), outLeft = result.size();
  size_t rc = iconv(cd, &in, &inLeft, &outAt, &outLeft);
  iconv_close(cd);
  if (rc == size_t(-1) || inLeft) return false;
  // Cuts off the part of the buffer that iconv left unused.
  result.resize(result.size() - outLeft);
  *out = result;
  return true;
}

std::string ToDatabase(const Connection& c, const std::string& text) {
  // A database without a recorded code set exchanges its texts unconverted.
  if (!c.database || c.database->codeset.empty()) return text;
  std::string out;
  if (!ConvertText(text, c.codeset, c.database->codeset, &out)) throw SqlError{-202, "", 0};
  return out;
}

std::string ToClient(const Connection& c, const std::string& text) {
  if (!c.database || c.database->codeset.empty()) return text;
  std::string out;
  if (!ConvertText(text, c.database->codeset, c.codeset, &out)) throw SqlError{-21005, "", 0};
  return out;
}

}  // namespace ifx

using namespace ifx;

IFX_API int EsqlConvertCodeset(int*, char** out, int* outLength, const char* toCodeSet, char** in, int* inLength,
                               const char* fromCodeSet) {
  // The pointers and lengths are all in-out: afterwards they describe the unread input and the
  // unused output, which lets a caller continue from there.
  if (!out || !*out || !outLength || !in || !*in || !inLength || !toCodeSet || !fromCodeSet) return -1;
  CodeSet to = Resolve(toCodeSet), from = Resolve(fromCodeSet);
  if (to.iconvName.empty() || from.iconvName.empty()) return -1;
  iconv_t cd = iconv_open(to.iconvName.c_str(), from.iconvName.c_str());
  if (cd == iconv_t(-1)) return -1;
  size_t inLeft = size_t(std::max(*inLength, 0)), outLeft = size_t(std::max(*outLength, 0));
  // iconv moves *out past what it writes, so the start is kept to work out the byte count
  // returned.
  char* start = *out;
  size_t rc = iconv(cd, in, &inLeft, out, &outLeft);
  iconv_close(cd);
  *inLength = int(inLeft);
  *outLength = int(outLeft);
  if (rc == size_t(-1) && errno != E2BIG) return -1;
  return int(*out - start);
}

IFX_API int EsqlConvertedLength(const char* toCodeSet, const char* fromCodeSet, int length) {
  if (!toCodeSet || !fromCodeSet || length < 0) return -1;
  CodeSet to = Resolve(toCodeSet), from = Resolve(fromCodeSet);
  if (to.iconvName.empty() || from.iconvName.empty()) return -1;
  // Rounds the character count up, then assumes the longest target character for each: 5 bytes of
  // "unicode" to "utf8" are (5 + 2 - 1) / 2 = 3 characters, so 12 bytes.
  return (length + from.minBytes - 1) / from.minBytes * to.maxBytes;
}

IFX_API void* EsqlClientLocale(void) { return &CurrentLocale(); }

// Bytes of a narrow text including its terminator: with gl_mb_loc_min (1), the character count
// of a single-byte text is gl_mbsbytes - gl_mb_loc_min.
IFX_API int gl_mbsbytes(void*, const char* text) { return text ? int(std::strlen(text)) + 1 : 0; }

IFX_API int gl_mb_loc_min(void*) { return 1; }

// Characters of a narrow text in the locale's code set (UTF-8 counts lead bytes).
IFX_API int _ifx_gl_im_mbfslen(void* locale, const char* text, int length) {
  if (!text) return 0;
  // A negative length means the text is zero-terminated.
  size_t n = length < 0 ? std::strlen(text) : size_t(length);
  auto* record = static_cast<const LocaleRecord*>(locale ? locale : EsqlClientLocale());
  if (record->singleByte) return int(n);
  // UTF-8 continuation bytes have the top bits 10 and are skipped: the bytes C3 A9 count as one
  // character, since only C3 fails the test for 0x80.
  int count = 0;
  for (size_t i = 0; i < n; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) ++count;
  return count;
}
