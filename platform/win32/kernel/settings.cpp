#include "win32/settings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace qv::settings {
namespace {

const Listed kTable[] = {
#define QV_SETTING(name, def, env, desc) {#name, def, desc, env},
#include "settings_table.inc"
#undef QV_SETTING
};

struct State {
  std::recursive_mutex lock;
  bool loaded = false;
  std::map<std::string, std::string, std::less<>> file;
  std::map<std::string, std::string, std::less<>> overrides;
};

std::atomic<unsigned long> generation{0};

State& state() {
  static State s;
  return s;
}

const Listed& find(std::string_view name) {
  for (const Listed& entry : kTable)
    if (entry.name == name) return entry;
  std::fprintf(stderr, "settings: '%.*s' is not a listed setting\n", int(name.size()), name.data());
  std::abort();
}

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

void load(State& s) {
  s.file = ReadFile(FilePath());
  s.loaded = true;
}

}  // namespace

std::map<std::string, std::string, std::less<>> ReadFile(const std::string& path) {
  std::map<std::string, std::string, std::less<>> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    values[trim(text.substr(0, eq))] = trim(text.substr(eq + 1));
  }
  return values;
}

std::string FilePath() {
  if (const char* path = std::getenv("QV_SETTINGS"); path && *path) return path;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quivane/settings.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/quivane/settings.ini";
}

std::string Get(std::string_view name) {
  const Listed& entry = find(name);
  State& s = state();
  std::lock_guard guard(s.lock);
  if (auto it = s.overrides.find(name); it != s.overrides.end()) return it->second;
  if (entry.fromEnvironment) {
    std::string variable = "QV_" + std::string(name);
    if (const char* value = std::getenv(variable.c_str())) return value;
  }
  if (!s.loaded) load(s);
  if (auto it = s.file.find(name); it != s.file.end()) return it->second;
  return std::string(entry.defaultValue);
}

long GetInt(std::string_view name) {
  auto parse = [](const std::string& text, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') return false;
    *out = value;
    return true;
  };
  long value = 0;
  if (parse(Get(name), &value)) return value;
  parse(std::string(find(name).defaultValue), &value);
  return value;
}

bool GetBool(std::string_view name) {
  std::string value = Get(name);
  for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
  return value == "1" || value == "true" || value == "yes" || value == "on";
}

void Override(std::string_view name, std::optional<std::string> value) {
  find(name);
  State& s = state();
  std::lock_guard guard(s.lock);
  if (value)
    s.overrides[std::string(name)] = *value;
  else if (auto it = s.overrides.find(name); it != s.overrides.end())
    s.overrides.erase(it);
  ++generation;
}

void ClearOverrides() {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.overrides.clear();
  ++generation;
}

void Reload() {
  State& s = state();
  std::lock_guard guard(s.lock);
  load(s);
  ++generation;
}

unsigned long Generation() { return generation.load(std::memory_order_acquire); }

const Listed* Table(size_t* count) {
  *count = std::size(kTable);
  return kTable;
}

}  // namespace qv::settings
