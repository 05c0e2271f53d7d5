// INI files as the Windows profile functions read and write them. Each line keeps its original
// bytes until it is changed, so a rewrite leaves comments, unknown lines, line ends and bytes
// the code page does not define exactly as they were; new and changed lines end as the file's
// first line does (CR LF in a new file).
#include "files_internal.h"
#include "kernel_text.h"

#include "win32/locale.h"
#include "win32/printers.h"
#include "win32/profile.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Reads and edits INI files for the profile API. An exported function resolves the file name with
// ProfilePath; reads then go through Query or SectionLines and Deliver, which fits the answer to
// the caller's buffer, while writes go through Rewrite, which loads, edits and saves. Each call
// builds its own IniFile, so no parsed content outlives it. The shared state is one lock, held
// from load to save so that concurrent edits in this process do not overwrite each other.
enum class Encoding { Ansi, Utf16, Utf8 };

struct Line {
  std::u16string text;  // without the line end
  // When this is not empty, save writes it and ignores text, so whoever changes text must clear
  // raw as well.
  std::string raw;      // the bytes as read, line end included; empty once changed
};

enum class Kind { Other, Blank, Comment, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::u16string name;   // section or key name
  // Empty both for "name=" and for "name" without an equals sign; SectionLines looks at the line
  // again to tell them apart.
  std::u16string value;  // key value as written, blanks around it removed
};

// The result is a view into the argument, so it lives no longer than the text passed in.
std::u16string_view Trim(std::u16string_view text) {
  size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  size_t last = text.find_last_not_of(u" \t");
  return text.substr(first, last - first + 1);
}

// Classifies one line by its first character that is not blank. "  Color = red " becomes a Key
// named "Color" with the value "red", and a line without an equals sign is a Key whose whole text
// is the name.
Parsed Parse(std::u16string_view line) {
  Parsed p;
  std::u16string_view text = Trim(line);
  if (text.empty()) {
    p.kind = Kind::Blank;
  } else if (text[0] == u';') {
    p.kind = Kind::Comment;
  } else if (text[0] == u'[') {
    size_t close = text.find(u']');
    p.kind = Kind::Section;
    // In "[fonts] x" the bracket closes at 6, so 5 characters are taken and the rest is ignored.
    // Without a closing bracket the name runs to the end of the line.
    p.name = Trim(text.substr(1, close == std::u16string_view::npos ? close : close - 1));
  } else {
    size_t eq = text.find(u'=');
    p.kind = Kind::Key;
    p.name = Trim(text.substr(0, eq));
    if (eq != std::u16string_view::npos) p.value = Trim(text.substr(eq + 1));
  }
  return p;
}

// A value as the profile functions hand it out: one pair of enclosing quotes removed.
std::u16string Unquoted(const std::u16string& value) {
  // The size check keeps a lone quote character from counting as both ends of a pair.
  if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

// The lines of one file in memory. The constructor loads them, callers edit through lines(),
// Insert and AppendSection, and nothing reaches the disk before save. Indexes returned by the
// search methods go stale once a line before them is inserted or erased.
class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) { load(); }

  bool exists() const { return exists_; }
  std::vector<Line>& lines() { return lines_; }

  // Index of the section's header line, or npos.
  size_t FindSection(std::u16string_view name) const {
    // The first match wins, so a later section of the same name is not looked at.
    for (size_t i = 0; i < lines_.size(); ++i) {
      Parsed p = Parse(lines_[i].text);
      if (p.kind == Kind::Section && qv::kernel::EqualNoCase(p.name, name)) return i;
    }
    return std::u16string::npos;
  }
  // One past the section's last line (the next header or the end).
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && Parse(lines_[i].text).kind != Kind::Section) ++i;
    return i;
  }
  size_t FindKey(size_t header, std::u16string_view key) const {
    // The search stops at the next header, so an equal key in another section is not found by
    // mistake.
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
      Parsed p = Parse(lines_[i].text);
      if (p.kind == Kind::Key && qv::kernel::EqualNoCase(p.name, key)) return i;
    }
    return std::u16string::npos;
  }
  // Where a new key of the section goes: after its last line that is not blank.
  size_t InsertionPoint(size_t header) const {
    // With the header at 4, a key at 5, a blank line at 6 and the next header at 7 this gives 6,
    // which keeps the blank line between the sections. An empty section gives header + 1.
    size_t at = header + 1;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (Parse(lines_[i].text).kind != Kind::Blank) at = i + 1;
    return at;
  }
  size_t AppendSection(std::u16string_view name) {
    // The empty raw makes save encode the header from its text.
    lines_.push_back({u"[" + std::u16string(name) + u"]", {}});
    return lines_.size() - 1;
  }
  void Insert(size_t at, std::u16string text) {
    lines_.insert(lines_.begin() + ptrdiff_t(at), Line{std::move(text), {}});
  }

  bool save();

 private:
  void load();
  void split(std::string_view bytes, size_t unit);
  std::u16string decode(std::string_view bytes) const;
  std::string encode(std::u16string_view text) const;

  std::string path_;
  // False when the file could not be opened; save may then still choose the encoding.
  bool exists_ = false;
  Encoding encoding_ = Encoding::Ansi;
  // Kept apart from the lines, so that it does not become part of the first section name, and
  // written back first by save.
  std::string bom_;
  std::u16string lineEnd_ = u"\r\n";  // of new and changed lines: that of the file's first line
  std::vector<Line> lines_;
};

// A file that cannot be opened leaves an empty list of lines, so lookups find nothing and fall
// back to defaults. The byte order mark alone decides the encoding; without one the bytes are
// taken as ANSI.
void IniFile::load() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  exists_ = true;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.rfind("\xFF\xFE", 0) == 0) {
    encoding_ = Encoding::Utf16;
    bom_ = bytes.substr(0, 2);
  } else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    encoding_ = Encoding::Utf8;
    bom_ = bytes.substr(0, 3);
  }
  split(std::string_view(bytes).substr(bom_.size()), encoding_ == Encoding::Utf16 ? 2 : 1);
}

// Lines end at LF (a CR before it belongs to the line end); `unit` is the code unit size.
void IniFile::split(std::string_view bytes, size_t unit) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end + unit <= bytes.size() && !(bytes[end] == '\n' && (unit == 1 || bytes[end + 1] == 0))) end += unit;
    // For a last line without LF this is the end of the data. An odd byte at the end of UTF-16
    // data thus stays in raw although it is not part of the text.
    size_t next = std::min(bytes.size(), end + unit);
    size_t textEnd = end;
    // The first condition keeps an empty line from looking back into the line before it. In UTF-16
    // the high byte must be zero too, or another character with the same low byte would pass for
    // CR.
    if (textEnd >= start + unit && bytes[textEnd - unit] == '\r' && (unit == 1 || bytes[textEnd - 1] == 0))
      textEnd -= unit;
    // Decided by the first line alone, and only if that line has an LF; a single unterminated line
    // leaves CR LF in force.
    if (lines_.empty() && end < bytes.size() && textEnd == end) lineEnd_ = u"\n";
    // "a=1\r\n" is stored with the text "a=1" and all five bytes as raw.
    lines_.push_back({decode(bytes.substr(start, textEnd - start)), std::string(bytes.substr(start, next - start))});
    start = next;
  }
}

std::u16string IniFile::decode(std::string_view bytes) const {
  switch (encoding_) {
    case Encoding::Utf16: {
      // Halving the size drops an odd last byte, so the loop does not read past the end.
      std::u16string text(bytes.size() / 2, u'\0');
      // Units are put together from low and high byte, which does not depend on the host's byte
      // order or on alignment.
      for (size_t i = 0; i < text.size(); ++i)
        text[i] =
            char16_t(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
      return text;
    }
    case Encoding::Utf8: return qv::text::FromUtf8(bytes);
    default: return qv::kernel::AnsiToWide(bytes);
  }
}

// The inverse of decode. The byte order mark is not added here, because save calls this once per
// changed line.
std::string IniFile::encode(std::u16string_view text) const {
  switch (encoding_) {
    case Encoding::Utf16: {
      std::string bytes;
      for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
      }
      return bytes;
    }
    case Encoding::Utf8: return qv::text::ToUtf8(text);
    default: return qv::kernel::WideToAnsi(text);
  }
}

bool IniFile::save() {
  // A new file is ANSI unless some line does not fit the code page; then it becomes UTF-16 with a
  // byte order mark, by which load recognises it later. An existing file keeps its encoding.
  if (!exists_) {
    bool fits = true;
    for (const Line& line : lines_) fits = fits && qv::kernel::FitsAnsi(line.text);
    if (!fits) {
      encoding_ = Encoding::Utf16;
      bom_ = "\xFF\xFE";
    }
  }
  std::string bytes = bom_;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    bytes += line.raw.empty() ? encode(line.text + lineEnd_) : line.raw;
    // The last line read may lack a line end. In UTF-16 the LF is followed by a zero byte, so the
    // byte before the last is tested as well.
    bool unterminated =
        !line.raw.empty() && line.raw.back() != '\n' &&
        !(encoding_ == Encoding::Utf16 && line.raw.size() >= 2 && line.raw[line.raw.size() - 2] == '\n');
    // Without this, a line added after "b=2" would join it as "b=2[new]". If it is still the last
    // line, it stays unterminated as it was.
    if (unterminated && i + 1 < lines_.size()) bytes += encode(lineEnd_);
  }
  return qv::kernel::ReplaceFileContents(path_, bytes);
}

// One lock for all profile files. It is not recursive, so an edit passed to Rewrite must not call
// Query, SectionLines or Rewrite. Other processes are not held off by it.
std::mutex& ProfileLock() {
  static std::mutex lock;
  return lock;
}

// The POSIX file behind a profile name; "" with the error set when there is none.
std::string ProfilePath(const WCHAR* fileName) {
  if (!fileName) {
    std::string winIni = qv::settings::Get("ProfileFile");
    if (winIni.empty()) SetLastError(ERROR_FILE_NOT_FOUND);
    return winIni;
  }
  std::u16string_view name(fileName);
  // A bare name belongs to the directory of the configured profile: with "/data/win.ini",
  // "app.ini" becomes "/data/app.ini". If that setting has no slash, the name goes through the
  // general path conversion below.
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos) {
    std::string winIni = qv::settings::Get("ProfileFile");
    size_t slash = winIni.find_last_of('/');
    if (slash != std::string::npos) return winIni.substr(0, slash + 1) + qv::text::ToUtf8(name);
  }
  std::string path = qv::paths::ToPosix(name);
  if (path.empty()) SetLastError(ERROR_BAD_NETPATH);
  return path;
}

// A text or a list ("a\0b\0", the closing NUL still to come) as a profile function answers it.
struct Answer {
  std::u16string text;
  // Tells Deliver to end with two NULs instead of one, also when the text is cut.
  bool list = false;
};

// Copies an answer into the caller's buffer, cutting it if needed. The size counts units of Char,
// and the result excludes the closing NULs.
template <class Char>
DWORD Deliver(const std::basic_string<Char>& text, bool list, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (!list) {
    // "hello" with size 4 gives "hel" and returns 3; one place is kept for the NUL.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n * sizeof(Char));
    buffer[n] = 0;
    return DWORD(n);
  }
  // The entries carry their own NULs, so one more closes the list: "a\0b\0" needs size 5 and
  // returns 4.
  if (text.size() + 1 <= size) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
    buffer[text.size()] = 0;
    // An empty list has no entry to supply the first of the two NULs.
    if (text.empty() && size > 1) buffer[1] = 0;
    return DWORD(text.size());
  }
  // Two NULs do not fit here, and size - 2 below would wrap around.
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  // "ab\0cd\0" with size 5 keeps "ab\0", adds two NULs and returns 3.
  std::memcpy(buffer, text.data(), (size - 2) * sizeof(Char));
  buffer[size - 2] = buffer[size - 1] = 0;
  return size - 2;
}

void AppendEntry(std::u16string& list, std::u16string_view entry) {
  list += entry;
  list += u'\0';
}

// The system profile's [devices] answers "driver,port" for each configured printer it does not
// name itself.
std::optional<std::u16string> ConfiguredDevice(const WCHAR* section, const WCHAR* key) {
  if (!qv::kernel::EqualNoCase(section, u"devices")) return std::nullopt;
  // The section is compared first, so the printer configuration is not read for unrelated queries.
  std::optional<qv::printers::Device> device = qv::printers::Find(key);
  if (!device) return std::nullopt;
  return device->driver + u"," + device->port;
}

// The system profile's [intl] answers the user interface language's values for what it does not
// name, as WIN.INI's mapping to the user's locale does.
std::optional<std::u16string> IntlValue(const WCHAR* section, const WCHAR* key) {
  if (!qv::kernel::EqualNoCase(section, u"intl")) return std::nullopt;
  return qv::locale::IntlDefault(GetUserDefaultUILanguage(), key);
}

// Answers all three forms of the string query: no section lists the section names, no key lists
// the section's key names, and both together give one value. An empty or unreadable path acts as
// an empty file, so the caller gets the default.
Answer Query(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, const std::string& path,
             bool systemProfile = false) {
  std::lock_guard guard(ProfileLock());
  IniFile file(path);
  Answer answer;
  answer.list = !section || !key;
  const auto& lines = file.lines();
  if (!section) {
    for (const Line& line : lines)
      if (Parsed p = Parse(line.text); p.kind == Kind::Section) AppendEntry(answer.text, p.name);
    return answer;
  }
  size_t header = file.FindSection(section);
  if (!key) {
    if (header == std::u16string::npos) return answer;
    for (size_t i = header + 1, end = file.SectionEnd(header); i < end; ++i)
      if (Parsed p = Parse(lines[i].text); p.kind == Kind::Key) AppendEntry(answer.text, p.name);
    return answer;
  }
  // A missing section passes its npos on as a missing key.
  size_t at = header == std::u16string::npos ? header : file.FindKey(header, key);
  // The file's own line comes first, then a configured printer, then the locale value, and the
  // caller's default last.
  std::optional<std::u16string> implied;
  if (at != std::u16string::npos) {
    // A key that is present with an empty value answers empty text, not the default.
    answer.text = Unquoted(Parse(lines[at].text).value);
  } else if (systemProfile && ((implied = ConfiguredDevice(section, key)) || (implied = IntlValue(section, key)))) {
    answer.text = *implied;
  } else {
    // Windows cuts trailing blanks off the default.
    std::u16string_view fallback = defaultValue ? defaultValue : u"";
    // A default made up of blanks gives npos, and npos + 1 wraps to 0, which yields empty text.
    answer.text = fallback.substr(0, fallback.find_last_not_of(u' ') + 1);
  }
  return answer;
}

// Lists the section's key lines as "name=value", with the blanks around the equals sign gone but
// the quotes kept, unlike a single value from Query. Comments and blank lines are left out.
Answer SectionLines(const WCHAR* section, const std::string& path) {
  std::lock_guard guard(ProfileLock());
  IniFile file(path);
  Answer answer{{}, true};
  size_t header = section ? file.FindSection(section) : std::u16string::npos;
  if (header == std::u16string::npos) return answer;
  for (size_t i = header + 1, end = file.SectionEnd(header); i < end; ++i) {
    Parsed p = Parse(file.lines()[i].text);
    if (p.kind != Kind::Key) continue;
    AppendEntry(answer.text,
                Trim(file.lines()[i].text).find(u'=') == std::u16string_view::npos ? p.name : p.name + u"=" + p.value);
  }
  return answer;
}

// Reads leading decimal digits after an optional sign: "12abc" gives 12, "abc" gives 0, and empty
// text gives the default. Large numbers wrap modulo 2^32.
UINT ToInt(const std::u16string& text, INT defaultValue) {
  if (text.empty()) return UINT(defaultValue);
  size_t i = 0;
  bool negative = text[0] == u'-';
  if (negative || text[0] == u'+') ++i;
  UINT value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + UINT(text[i] - u'0');
  // The negative is formed in unsigned arithmetic, so "-5" returns 4294967291, the bit pattern of
  // INT -5.
  return negative ? 0u - value : value;
}

// Applies an edit to the file under the lock and saves it when the edit changed something.
template <class Edit>
BOOL Rewrite(const std::string& path, Edit edit) {
  // ProfilePath has already set the error for an empty path.
  if (path.empty()) return FALSE;
  std::lock_guard guard(ProfileLock());
  IniFile file(path);
  // Nothing to change counts as success, and the file is neither rewritten nor created.
  if (!edit(file)) return TRUE;
  return file.save() ? TRUE : FALSE;
}

void EraseSection(IniFile& file, size_t header) {
  auto& lines = file.lines();
  // Comments and blank lines up to the next header go too. A later section of the same name, if
  // there is one, is then the one found.
  lines.erase(lines.begin() + ptrdiff_t(header), lines.begin() + ptrdiff_t(file.SectionEnd(header)));
}

size_t SectionOrNew(IniFile& file, std::u16string_view section) {
  size_t header = file.FindSection(section);
  return header != std::u16string::npos ? header : file.AppendSection(section);
}

// Sets a value, deletes the key when value is null, or deletes the whole section when key is null.
// The lambda returns whether it changed a line, which is what Rewrite needs to decide on saving.
BOOL WriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const std::string& path) {
  if (!section) {
    SetLastError(key || value ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
    return FALSE;  // all NULL only flushes, which answers FALSE on Windows too
  }
  return Rewrite(path, [&](IniFile& file) {
    size_t header = file.FindSection(section);
    if (!key || !value) {
      // Deleting must not create the section, so this comes before AppendSection.
      if (header == std::u16string::npos) return false;
      if (!key) {
        EraseSection(file, header);
        return true;
      }
      size_t at = file.FindKey(header, key);
      if (at == std::u16string::npos) return false;
      file.lines().erase(file.lines().begin() + ptrdiff_t(at));
      return true;
    }
    if (header == std::u16string::npos) header = file.AppendSection(section);
    size_t at = file.FindKey(header, key);
    if (at == std::u16string::npos) {
      file.Insert(file.InsertionPoint(header), std::u16string(key) + u"=" + value);
    } else {
      // The key keeps the spelling it has in the file, but indentation and blanks around the
      // equals sign are dropped: writing 2 over " Size = 1" gives "Size=2".
      std::u16string text = Parse(file.lines()[at].text).name + u"=" + value;
      if (text == file.lines()[at].text) return false;
      // The new Line has an empty raw, so save encodes the changed text instead of the old bytes.
      file.lines()[at] = Line{std::move(text), {}};
    }
    return true;
  });
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                                      LPCWSTR fileName) {
  if (!buffer || size == 0) return 0;
  std::string path = ProfilePath(fileName);
  Answer answer = Query(section, key, defaultValue, path);
  return Deliver(answer.text, answer.list, buffer, size);
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  qv::kernel::WideArg s(section), k(key), d(defaultValue), f(fileName);
  Answer answer = Query(s.get(), k.get(), d.get(), ProfilePath(f.get()));
  // Converted before delivery, so that the size and the returned length count ANSI bytes.
  return Deliver(qv::kernel::WideToAnsi(answer.text), answer.list, buffer, size);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  if (!section || !key) return UINT(defaultValue);
  // The empty default lets ToInt recognise a missing key and return defaultValue; a key with an
  // empty value is treated the same.
  return ToInt(Query(section, key, u"", ProfilePath(fileName)).text, defaultValue);
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
  Answer answer = SectionLines(section, ProfilePath(fileName));
  return Deliver(answer.text, true, buffer, size);
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
  // A null section is Query's request for the list of section names.
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  return WriteString(section, key, value, ProfilePath(fileName));
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  qv::kernel::WideArg s(section), k(key), v(value), f(fileName);
  return WritePrivateProfileStringW(s.get(), k.get(), v.get(), f.get());
}

// Replaces the section's key lines with the given list and leaves its comments and blank lines.
// The section is created if missing, and an empty list just removes its keys.
BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName) {
  if (!section || !lines) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Rewrite(ProfilePath(fileName), [&](IniFile& file) {
    size_t header = SectionOrNew(file, section);
    auto& all = file.lines();
    size_t at = std::u16string::npos;
    // Runs from the section's last line down to header + 1, so erasing does not shift lines still
    // to be visited. The last index stored is that of the first key: with keys at 2 and 3, the new
    // lines start at 2.
    for (size_t i = file.SectionEnd(header); i-- > header + 1;) {
      if (Parse(all[i].text).kind != Kind::Key) continue;
      all.erase(all.begin() + ptrdiff_t(i));
      at = i;
    }
    if (at == std::u16string::npos) at = header + 1;
    // The list is a run of NUL-terminated strings closed by an empty one. Each is inserted as
    // given, and at moves on to keep their order.
    for (const WCHAR* line = lines; *line; line += qv::text::Length(line) + 1) file.Insert(at++, line);
    return true;
  });
}

DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // The true flag lets printers and locale values answer for what the file does not name, even
  // when no profile file is configured.
  Answer answer = Query(section, key, defaultValue, ProfilePath(nullptr), true);
  return Deliver(answer.text, answer.list, buffer, size);
}

UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue) {
  if (!section || !key) return UINT(defaultValue);
  return ToInt(Query(section, key, u"", ProfilePath(nullptr), true).text, defaultValue);
}

BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  // The null file name makes ProfilePath choose the configured profile.
  return WritePrivateProfileStringW(section, key, value, nullptr);
}

}  // extern "C"
