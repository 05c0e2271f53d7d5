// Stand-in for the runtime's resource-text library: texts by key from a table file ("KEY = text"
// a line, the one blank after '=' not part of the text; '#' starts a comment line), by default
// qvtexts.txt beside the module, the setting QvtextsTable naming another (read again when the
// setting changes); the language number is a setting.
#include "qvtexts.h"

#include "win32/settings.h"
#include "win32/strings.h"

#include <fstream>
#include <map>
#include <string>

namespace {

std::string ModuleFolder() {
  WCHAR path[MAX_PATH];
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CreateResourceInterface), &self);
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  std::string posix = qv::paths::ToPosix(std::u16string_view(path, n));
  return posix.substr(0, posix.rfind('/') + 1);
}

std::string Trim(const std::string& s) {
  size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

std::string TextPart(std::string value) {
  if (!value.empty() && value.back() == '\r') value.pop_back();
  if (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

class Texts final : public ResourceTextInterface {
 public:
  void Destroy(unsigned) override {}
  LONG GetLanguageId() override { return LONG(qv::settings::GetInt("QvtextsLanguage")); }
  const WCHAR* GetText(const WCHAR* key) override {
    Follow(qv::settings::Get("QvtextsTable"));
    auto found = key ? texts_.find(key) : texts_.end();
    if (found == texts_.end()) return nullptr;
    answer_ = found->second;
    return answer_.c_str();
  }

 private:
  // The table the setting names is read when it is first asked for or the setting has changed.
  void Follow(const std::string& table) {
    if (read_ && table == table_) return;
    read_ = true;
    table_ = table;
    texts_.clear();
    std::ifstream in(table.empty() ? ModuleFolder() + "qvtexts.txt" : table);
    for (std::string line; std::getline(in, line);) {
      size_t eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      texts_[qv::text::FromUtf8(Trim(line.substr(0, eq)))] = qv::text::FromUtf8(TextPart(line.substr(eq + 1)));
    }
  }

  bool read_ = false;
  std::string table_;
  std::map<std::u16string, std::u16string> texts_;
  std::u16string answer_;
};

}  // namespace

extern "C" QV_EXPORT ResourceTextInterface* WINAPI CreateResourceInterface(int version) {
  if (version != 1) return nullptr;
  static Texts texts;
  return &texts;
}
