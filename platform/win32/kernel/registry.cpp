// The registry from a text file (format in win32/registry.h). The file is read on every call,
// so a test or another process that changes it is seen at once.
#include "files_internal.h"
#include "handles.h"
#include "kernel_text.h"

#include "win32/registry.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Answers the registry API from a text file of key sections and typed values. Each call that looks
// at keys or values takes the lock, parses the file with Load into a flat list of keys and
// searches that; calls that change something write the whole list back with Save. An open handle
// holds a key's path and no data, so it is resolved again on each use. The lock must be held from
// Load to Save, or another thread's change could be lost.
struct Value {
  std::u16string name;  // "" is the default value ("@")
  DWORD type = REG_SZ;
  std::vector<BYTE> data;
};

struct Key {
  // The full path with the root's long name. Keys are not nested; a parent is recognised by its
  // path being a prefix.
  std::u16string path;  // "HKEY_LOCAL_MACHINE\Software\..."
  std::vector<Value> values;
};

using Hive = std::vector<Key>;

// What a key handle refers to. Because it is a path and not a pointer, it survives the hive of the
// call that opened it.
class OpenKey : public qv::kernel::KernelObject {
 public:
  explicit OpenKey(std::u16string path) : path(std::move(path)) {}
  std::u16string path;
};

struct Root {
  HKEY key;
  const char16_t* name;
  const char16_t* alias;
};
// Both spellings are accepted in the file; the long name is the one stored and saved.
const Root kRoots[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER", u"HKCU"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {HKEY_USERS, u"HKEY_USERS", u"HKU"},
};

// Not recursive: LookUpKey, LookUpValue, Load and Save do not take it and rely on the exported
// function holding it.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::u16string TrimSeparators(std::u16string_view path) {
  size_t first = path.find_first_not_of(u'\\');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(path.substr(first, path.find_last_not_of(u'\\') - first + 1));
}

// A key path with its root spelled out; "" when it starts with no root.
std::u16string CanonicalPath(std::u16string_view text) {
  std::u16string path = TrimSeparators(text);
  size_t cut = path.find(u'\\');
  // The whole first component is compared, so "HKLM\Software\" becomes
  // "HKEY_LOCAL_MACHINE\Software" while "HKLMX" matches no root.
  std::u16string_view first = std::u16string_view(path).substr(0, cut);
  for (const Root& root : kRoots)
    if (qv::kernel::EqualNoCase(first, root.name) || qv::kernel::EqualNoCase(first, root.alias))
      return root.name + (cut == std::u16string::npos ? u"" : path.substr(cut));
  return {};
}

// CR is trimmed because the file is read in binary mode and getline leaves it on the line.
std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// A quoted text at `at` with \\ and \" escapes; `at` moves past the closing quote.
std::optional<std::string> QuotedText(const std::string& line, size_t& at) {
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string out;
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return out;
    }
    // A backslash takes the next character as it is, so an escaped quote does not end the text.
    if (c == '\\' && at + 1 < line.size()) c = line[++at];
    out += c;
  }
  // The line ended before the closing quote.
  return std::nullopt;
}

// Registry strings are stored as UTF-16 bytes, low byte first, with a closing NUL: "A" becomes 41
// 00 00 00.
std::vector<BYTE> StringData(const std::u16string& text) {
  std::vector<BYTE> data;
  for (char16_t c : text) {
    data.push_back(BYTE(c & 0xFF));
    data.push_back(BYTE(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// Stops at the first NUL or at the end of the data, so unterminated strings work; an odd last byte
// is ignored.
std::u16string DataString(const std::vector<BYTE>& data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

// Parses "01, ff" into the bytes 1 and 255. Empty text gives empty data, while one bad item
// rejects the whole list.
std::optional<std::vector<BYTE>> HexBytes(const std::string& text) {
  std::vector<BYTE> data;
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    std::string item = Trim(text.substr(at, comma == std::string::npos ? comma : comma - at));
    char* end = nullptr;
    unsigned long byte = std::strtoul(item.c_str(), &end, 16);
    // The range check still matters with two characters: strtoul turns "-1" into a huge number.
    if (item.empty() || item.size() > 2 || *end || byte > 0xFF) return std::nullopt;
    data.push_back(BYTE(byte));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return data;
}

// The value of a `"Name"=...` or `@=...` line; nothing for a line that is not one.
std::optional<Value> ParseValue(const std::string& line) {
  Value value;
  size_t at = 0;
  if (line[0] == '@') {
    at = 1;
  } else {
    std::optional<std::string> name = QuotedText(line, at);
    if (!name) return std::nullopt;
    value.name = qv::text::FromUtf8(*name);
  }
  std::string rest = Trim(std::string_view(line).substr(at));
  if (rest.empty() || rest[0] != '=') return std::nullopt;
  rest = Trim(std::string_view(rest).substr(1));
  auto text = [&](size_t from, DWORD type) -> std::optional<Value> {
    size_t position = from;
    std::optional<std::string> content = QuotedText(rest, position);
    if (!content) return std::nullopt;
    // Value already holds the name; the lambda adds type and data and returns a copy.
    value.type = type;
    value.data = StringData(qv::text::FromUtf8(*content));
    return value;
  };
  if (rest.rfind("\"", 0) == 0) return text(0, REG_SZ);
  // 7 is the length of "expand:", so the opening quote has to follow the colon directly.
  if (rest.rfind("expand:", 0) == 0) return text(7, REG_EXPAND_SZ);
  if (rest.rfind("dword:", 0) == 0) {
    std::string digits = Trim(rest.substr(6));
    char* end = nullptr;
    unsigned long number = std::strtoul(digits.c_str(), &end, 16);
    // Eight hexadecimal digits are the most a DWORD can hold; anything left after the number
    // rejects the line.
    if (digits.empty() || digits.size() > 8 || *end) return std::nullopt;
    value.type = REG_DWORD;
    DWORD dword = DWORD(number);
    // The four bytes are copied in the host's order, the form in which callers read a DWORD back.
    value.data.assign(reinterpret_cast<BYTE*>(&dword), reinterpret_cast<BYTE*>(&dword) + 4);
    return value;
  }
  size_t colon = rest.find(':');
  if (rest.rfind("hex", 0) != 0 || colon == std::string::npos) return std::nullopt;
  std::string kind = rest.substr(0, colon);
  value.type = REG_BINARY;
  if (kind != "hex") {
    unsigned type = 0;
    char close = 0;
    // Both conversions must succeed: "hex(7)" gives type 7 and the closing bracket, while "hex(7"
    // gives just one.
    if (std::sscanf(kind.c_str(), "hex(%x%c", &type, &close) != 2 || close != ')') return std::nullopt;
    value.type = type;
  }
  std::optional<std::vector<BYTE>> data = HexBytes(rest.substr(colon + 1));
  if (!data) return std::nullopt;
  value.data = std::move(*data);
  return value;
}

// The pointer refers into the hive and goes stale when a key is added.
Key* FindKey(Hive& hive, std::u16string_view path) {
  for (Key& key : hive)
    if (qv::kernel::EqualNoCase(key.path, path)) return &key;
  return nullptr;
}

Value* FindValue(Key& key, std::u16string_view name) {
  for (Value& value : key.values)
    if (qv::kernel::EqualNoCase(value.name, name)) return &value;
  return nullptr;
}

// Lines that are not understood are skipped, so one bad line does not hide the rest.
Hive Load() {
  Hive hive;
  std::string file = qv::settings::Get("RegistryFile");
  if (file.empty()) return hive;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  Key* current = nullptr;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::u16string path =
          line.back() == ']' ? CanonicalPath(qv::text::FromUtf8(line.substr(1, line.size() - 2))) : std::u16string();
      // A section that appears twice is merged into the first. After a bad header current is null,
      // so the values below it are skipped and do not land in the previous key.
      current = path.empty() ? nullptr : FindKey(hive, path);
      if (!path.empty() && !current) current = &hive.emplace_back(Key{path, {}});
      continue;
    }
    std::optional<Value> value = current ? ParseValue(line) : std::nullopt;
    if (!value) continue;
    // A repeated name replaces the earlier value but keeps its position.
    if (Value* old = FindValue(*current, value->name)) *old = std::move(*value);
    else current->values.push_back(std::move(*value));
  }
  return hive;
}

std::string Quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char c : qv::text::ToUtf8(text)) {
    // Working on single bytes is enough, since the bytes of a multi-byte UTF-8 character are all
    // above the ASCII range. QuotedText undoes these escapes.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes a value in the form ParseValue reads: type REG_BINARY with the bytes 1 and 255 gives
// "hex:01,ff", and other types without a form of their own carry their number, as in "hex(7):".
std::string ValueText(const Value& value) {
  char number[16];
  switch (value.type) {
    case REG_SZ: return Quoted(DataString(value.data));
    case REG_EXPAND_SZ: return "expand:" + Quoted(DataString(value.data));
    case REG_DWORD: {
      DWORD dword = 0;
      // Data shorter than four bytes leaves the remaining bytes zero.
      std::copy_n(value.data.begin(), std::min<size_t>(4, value.data.size()), reinterpret_cast<BYTE*>(&dword));
      std::snprintf(number, sizeof number, "dword:%08x", unsigned(dword));
      return number;
    }
    default: {
      std::string out = "hex";
      if (value.type != REG_BINARY) {
        std::snprintf(number, sizeof number, "(%x)", unsigned(value.type));
        out += number;
      }
      out += ':';
      for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(number, sizeof number, i ? ",%02x" : "%02x", unsigned(value.data[i]));
        out += number;
      }
      return out;
    }
  }
}

// Writes the file anew from the hive, so comments and lines that Load skipped are not carried
// over.
LSTATUS Save(const Hive& hive) {
  std::string file = qv::settings::Get("RegistryFile");
  if (file.empty()) return ERROR_CANTWRITE;
  std::string text;
  for (const Key& key : hive) {
    if (!text.empty()) text += '\n';
    text += "[" + qv::text::ToUtf8(key.path) + "]\n";
    for (const Value& value : key.values)
      text += (value.name.empty() ? std::string("@") : Quoted(value.name)) + "=" + ValueText(value) + "\n";
  }
  return qv::kernel::ReplaceFileContents(file, text) ? ERROR_SUCCESS : LSTATUS(GetLastError());
}

// A key also exists when a key below it has a section: with "HKEY_USERS\A\B" listed,
// "HKEY_USERS\A" exists.
bool KeyExists(const Hive& hive, std::u16string_view path) {
  if (path.find(u'\\') == std::u16string_view::npos) return true;  // a root
  for (const Key& key : hive) {
    std::u16string_view other = key.path;
    if (other.size() >= path.size() && qv::kernel::EqualNoCase(other.substr(0, path.size()), path) &&
        (other.size() == path.size() || other[path.size()] == u'\\'))
      return true;
  }
  return false;
}

// The path of an open or predefined key; "" for a handle that is neither.
std::u16string PathOf(HKEY key) {
  // The predefined keys are constants and not entries in the handle table, so they are compared
  // first.
  for (const Root& root : kRoots)
    if (key == root.key) return root.name;
  auto open = qv::kernel::Find<OpenKey>(key);
  return open ? open->path : std::u16string();
}

// The path of `subKey` below `key`, or an error.
LSTATUS SubPath(HKEY key, LPCWSTR subKey, std::u16string& path) {
  path = PathOf(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  // A null or empty subkey, or one of separators alone, means the key itself.
  std::u16string below = subKey ? TrimSeparators(subKey) : std::u16string();
  if (!below.empty()) path += u"\\" + below;
  return ERROR_SUCCESS;
}

HKEY NewHandle(std::u16string path) {
  return static_cast<HKEY>(qv::kernel::AddHandle(std::make_shared<OpenKey>(std::move(path))));
}

// The hive with the open key's section (null when the key has none of its own) and a value.
struct Lookup {
  // The two pointers below refer into this vector, so a Lookup must not be copied and its hive
  // must outlive them.
  Hive hive;
  Key* key = nullptr;
  Value* value = nullptr;
};

// A key without a section is a success with a null key; each caller decides what that means. Just
// an unknown handle is an error.
LSTATUS LookUpKey(HKEY key, Lookup& found) {
  std::u16string path = PathOf(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  found.hive = Load();
  found.key = FindKey(found.hive, path);
  return ERROR_SUCCESS;
}

LSTATUS LookUpValue(HKEY key, LPCWSTR name, Lookup& found) {
  if (LSTATUS status = LookUpKey(key, found)) return status;
  // A null name asks for the default value, which is stored under the empty name.
  found.value = found.key ? FindValue(*found.key, name ? name : u"") : nullptr;
  return found.value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::u16string path;
  if (LSTATUS status = SubPath(key, subKey, path)) return status;
  std::lock_guard guard(RegistryLock());
  Hive hive = Load();
  if (!KeyExists(hive, path)) return ERROR_FILE_NOT_FOUND;
  // The handle takes the spelling used in the file, if the key has its own section there.
  Key* existing = FindKey(hive, path);
  *result = NewHandle(existing ? existing->path : path);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(RegistryLock());
  Lookup found;
  if (LSTATUS status = LookUpValue(key, valueName, found)) return status;
  const Value* value = found.value;
  // The type is reported even when the buffer turns out too small.
  if (type) *type = value->type;
  DWORD needed = DWORD(value->data.size());
  if (!size) return ERROR_SUCCESS;
  // Read before the next line overwrites it. With room for 4 and 10 needed, the caller gets 10 in
  // *size, ERROR_MORE_DATA and an untouched buffer.
  DWORD room = *size;
  *size = needed;
  if (!data) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  std::copy(value->data.begin(), value->data.end(), data);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  // Closing a predefined key succeeds and does nothing.
  for (const Root& root : kRoots)
    if (key == root.key) return ERROR_SUCCESS;
  // The typed lookup keeps a handle of another kind from being removed here.
  if (!qv::kernel::Find<OpenKey>(key)) return ERROR_INVALID_HANDLE;
  qv::kernel::RemoveHandle(key);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::u16string path;
  if (LSTATUS status = SubPath(key, subKey, path)) return status;
  std::lock_guard guard(RegistryLock());
  Hive hive = Load();
  // Taken before the section is added, since the key would exist in every case afterwards.
  bool existed = KeyExists(hive, path);
  // A key known just from the keys below it gets its own section here but is still reported as
  // opened. Roots get none.
  if (!FindKey(hive, path) && path.find(u'\\') != std::u16string::npos) {
    hive.push_back(Key{path, {}});
    // No handle is created if the file could not be written.
    if (LSTATUS status = Save(hive)) return status;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  Key* stored = FindKey(hive, path);
  *result = NewHandle(stored ? stored->path : path);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Null data is accepted with size 0, which stores an empty value.
  if ((!data && size) || (type == REG_DWORD && size != 4)) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(RegistryLock());
  Lookup found;
  if (LSTATUS status = LookUpKey(key, found)) return status;
  // A key that was opened through the keys below it has no section yet, so the first value creates
  // one.
  if (!found.key) {
    std::u16string path = PathOf(key);
    if (path.find(u'\\') == std::u16string::npos) return ERROR_ACCESS_DENIED;  // a root itself
    found.key = &found.hive.emplace_back(Key{path, {}});
  }
  Value value{valueName ? valueName : u"", type, std::vector<BYTE>(data, data + size)};
  // Cuts the string at its first NUL and adds one terminator, so the stored bytes equal what Load
  // will produce from the saved text.
  if (type == REG_SZ || type == REG_EXPAND_SZ) value.data = StringData(DataString(value.data));
  if (Value* old = FindValue(*found.key, value.name)) *old = std::move(value);
  else found.key->values.push_back(std::move(value));
  return Save(found.hive);
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  std::lock_guard guard(RegistryLock());
  Lookup found;
  if (LSTATUS status = LookUpValue(key, valueName, found)) return status;
  auto& values = found.key->values;
  // The pointer is turned into an index, because erase needs an iterator. The section stays even
  // when its last value goes.
  values.erase(values.begin() + (found.value - values.data()));
  return Save(found.hive);
}

}  // extern "C"
