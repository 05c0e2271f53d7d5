/*
 * Answers lookups of listed settings as text, integer or boolean. Get takes the first layer that
 * has a value: override, environment variable where the entry allows it, settings file, then the
 * built-in default; GetInt and GetBool convert its result. Overrides and file values share one
 * state behind a lock, and the file is read when a lookup first needs it or on Reload. A
 * generation counter rises with every load and override change, so that holders of derived values
 * can tell when to look again.
 */
#include "win32/settings.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string.h>
#include <map>
#include <mutex>

namespace qv::settings {
namespace {

// The included list is expanded through the two macros, which turn each name into a string; only
// secret entries set the fifth field.
const Listed kTable[] = {
#define QV_SETTING(name, def, env, desc) {#name, def, desc, env},
#define QV_SECRET_SETTING(name, def, env, desc) {#name, def, desc, env, true},
#include "settings_table.inc"
#undef QV_SECRET_SETTING
#undef QV_SETTING
};

struct State {
  std::recursive_mutex lock;
  bool loaded = false;
  // `std::less<>` allows lookups by string_view without building a string first.
  std::map<std::string, std::string, std::less<>> file;
  std::map<std::string, std::string, std::less<>> overrides;
};

std::atomic<unsigned long> g_generation{1};

// Built on first use, so it is ready even for callers that run during static initialisation.
State& TheState() {
  static State s;
  return s;
}

// An unlisted name is treated as a programming error and ends the process, so callers need no
// check for a missing entry.
const Listed& Find(std::string_view name) {
  for (const Listed& entry : kTable)
    if (entry.name == name) return entry;
  std::fprintf(stderr, "settings: '%.*s' is not a listed setting\n", int(name.size()), name.data());
  std::abort();
}

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Decimal, or hexadecimal after an explicit 0x; a leading zero does not mean octal.
bool ParseInt(std::string_view text, long* out) {
  // "-0x10" gives -16 and "010" gives 10. The sign is removed first because from_chars reads no
  // minus into an unsigned type; "+5" fails.
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be used up: "12ab" stops at the "a" and is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  // The negative range reaches one further than the positive; comparing unsigned magnitudes avoids
  // signed overflow at LONG_MIN.
  if (magnitude > (negative ? 0ul - (unsigned long)LONG_MIN : (unsigned long)LONG_MAX)) return false;
  *out = negative ? long(0ul - magnitude) : long(magnitude);
  return true;
}

// The caller must hold the lock. A file that cannot be opened yields no values but still counts as
// loaded, so it is not tried again until Reload.
void Load(State& s) {
  s.file = ReadFile(FilePath());
  s.loaded = true;
  g_generation++;
}

}  // namespace

// Views into the text until a value is stored, so that a secret's text is copied only once.
std::map<std::string, std::string, std::less<>> Parse(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Only the first "=" splits: "a = b=c" stores "b=c" under "a". Lines without one are skipped.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string& value = values[std::string(Trim(line.substr(0, eq)))];
    // For a repeated key the last value wins. The old one is wiped first, since the assignment may
    // move to a new buffer and free the old text as it was.
    explicit_bzero(value.data(), value.capacity());
    value = Trim(line.substr(eq + 1));
  }
  return values;
}

std::map<std::string, std::string, std::less<>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text);
}

std::string FilePath() {
  // An empty QV_SETTINGS or XDG_CONFIG_HOME counts as unset and the next choice is tried.
  if (const char* path = std::getenv("QV_SETTINGS"); path && *path) return path;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quivane/settings.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/quivane/settings.ini";
}

std::string Get(std::string_view name) {
  const Listed& entry = Find(name);
  State& s = TheState();
  std::lock_guard guard(s.lock);
  if (auto it = s.overrides.find(name); it != s.overrides.end()) return it->second;
  if (entry.fromEnvironment) {
    std::string variable = "QV_" + std::string(name);
    // The environment is read on each call, and a variable that is set but empty still hides the
    // file and default.
    if (const char* value = std::getenv(variable.c_str())) return value;
  }
  if (!s.loaded) Load(s);
  if (auto it = s.file.find(name); it != s.file.end()) return it->second;
  return std::string(entry.defaultValue);
}

// Text that does not parse falls back to the listed default, and to 0 if that does not parse
// either.
long GetInt(std::string_view name) {
  long value = 0;
  if (ParseInt(Get(name), &value)) return value;
  ParseInt(Find(name).defaultValue, &value);
  return value;
}

// Any other text, including a misspelt one, is false; unlike GetInt it does not fall back to the
// default.
bool GetBool(std::string_view name) {
  std::string value = Get(name);
  for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
  return value == "1" || value == "true" || value == "yes" || value == "on";
}

void Override(std::string_view name, std::optional<std::string> value) {
  // Called only for its check: an unlisted name aborts before anything is stored.
  Find(name);
  State& s = TheState();
  std::lock_guard guard(s.lock);
  if (value) s.overrides[std::string(name)] = *value;
  else if (auto it = s.overrides.find(name); it != s.overrides.end()) s.overrides.erase(it);
  g_generation++;
}

void ClearOverrides() {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  s.overrides.clear();
  g_generation++;
}

// Replaces the file's values only; overrides stay in force.
void Reload() {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  Load(s);
}

// Changes to environment variables do not move this number.
unsigned long Generation() { return g_generation.load(std::memory_order_acquire); }

const Listed* Table(size_t* count) {
  *count = std::size(kTable);
  return kTable;
}

}  // namespace qv::settings
