// The deploy list object over the profile functions, which own the INI syntax; values are read
// fresh from the file at each call.
#include "deploy_list.h"

#include "ascii_case.h"
#include "file_access.h"
#include "text_encoding.h"
#include "win32/files.h"
#include "win32/profile.h"

namespace deployconf {
namespace {

constexpr DWORD kSectionNamesSize = 4096;
constexpr DWORD kValueSize = 260;

// A line break in a text, or "]" in a section name, would start other keys or sections.
bool SafeValue(std::u16string_view text) { return text.find_first_of(u"\r\n") == std::u16string_view::npos; }
bool SafeSectionName(std::u16string_view name) { return name.find_first_of(u"\r\n]") == std::u16string_view::npos; }

// All section names of the file as the profile function lists them, however long the list.
std::u16string AllSectionNames(const std::u16string& path) {
  for (DWORD size = kSectionNamesSize;; size *= 2) {
    std::u16string buffer(size, u'\0');
    const DWORD n = GetPrivateProfileSectionNamesW(buffer.data(), size, path.c_str());
    if (n != size - 2) return buffer.substr(0, n);
  }
}

// Writes a value unless the file holds it already, so that an unchanged line stays as written.
bool WriteValue(const WCHAR* section, const WCHAR* key, const std::u16string& value, const std::u16string& file) {
  WCHAR current[kValueSize];
  const DWORD n = GetPrivateProfileStringW(section, key, u"", current, kValueSize, file.c_str());
  if (!value.empty() && n < kValueSize - 1 && value == std::u16string_view(current, n)) return true;
  return WritePrivateProfileStringW(section, key, value.c_str(), file.c_str()) != 0;
}

class CAppDeployList final : public IAppDeployList {
 public:
  void Release() override { Destroy(1); }
  bool IsLoaded() override { return loaded_; }
  bool Load(const char* path, std::u16string& message) override { return LoadFile(AnsiToUtf16(path), message); }
  bool GetAppNames(Names& names) override {
    if (!loaded_) return false;
    names = names_;
    return true;
  }
  bool GetMinimumValidVersion(std::u16string& text) override { return Read(u"Public", u"MinimumValidVersion", text); }
  bool GetOnlineTime(const std::u16string& app, std::u16string& text) override {
    return Read(app.c_str(), u"OnlineTime", text);
  }
  bool GetOfflineTime(const std::u16string& app, std::u16string& text) override {
    return Read(app.c_str(), u"OfflineTime", text);
  }
  bool IsDeploying(const std::u16string& app, bool* deploying) override {
    std::u16string text;
    if (!Read(app.c_str(), u"Deploying", text)) return false;
    const bool isTrue = EqualsIgnoringCase(text, u"true");
    if (!isTrue && !EqualsIgnoringCase(text, u"false")) return false;
    *deploying = isTrue;
    return true;
  }
  bool WriteApp(const char* path, const char* app, const char* minimumVersion, const char* onlineTime,
                const char* offlineTime) override;
  bool DeleteApp(const char* path, const char* app) override {
    const std::u16string section = AnsiToUtf16(app);
    if (!SafeSectionName(section)) return false;
    return WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, AnsiToUtf16(path).c_str()) != 0;
  }
  int32_t Reload(const std::u16string& path, Names& names) override {
    names.clear();
    names_.clear();
    std::u16string message;
    if (!PathFileExistsW(path.c_str()) || !LoadFile(path, message)) return -2;
    names = names_;
    return 0;
  }
  void ClearAppNames(Names& names) override { names.clear(); }
  void Destroy(unsigned flags) override {
    Names().swap(names_);
    std::u16string().swap(path_);
    if (flags & 1) delete this;
  }

 private:
  ~CAppDeployList() = default;

  bool LoadFile(const std::u16string& path, std::u16string& message);
  // A value of at most 259 characters; false when not loaded, absent or empty.
  bool Read(const WCHAR* section, const WCHAR* key, std::u16string& text) const {
    if (!loaded_) return false;
    WCHAR buffer[kValueSize];
    const DWORD n = GetPrivateProfileStringW(section, key, u"", buffer, kValueSize, path_.c_str());
    if (n == 0) return false;
    text.assign(buffer, n);
    return true;
  }

  bool loaded_ = false;
  Names names_;
  std::u16string path_;
};

// Only the names that the 4096-character buffer holds whole are seen; a name it would cut is
// left out rather than listed shorter.
bool CAppDeployList::LoadFile(const std::u16string& path, std::u16string& message) {
  const std::u16string names = AllSectionNames(path);
  if (names.empty()) {
    message = path + u" the file is empty";
    return false;
  }
  path_ = path;
  loaded_ = true;
  for (size_t start = 0, end; (end = names.find(u'\0', start)) != std::u16string::npos; start = end + 1) {
    if (end > kSectionNamesSize - 2) break;
    const std::u16string_view name(names.data() + start, end - start);
    if (!EqualsIgnoringCase(name, u"Public")) names_.emplace_back(name);
  }
  return true;
}

// The writes go to a copy of the file that replaces it only when all of them succeeded, so the
// file gets all three values or none; a failed write of the minimum version fails the call too.
bool CAppDeployList::WriteApp(const char* path, const char* app, const char* minimumVersion, const char* onlineTime,
                              const char* offlineTime) {
  const std::u16string file = AnsiToUtf16(path), section = AnsiToUtf16(app), minimum = AnsiToUtf16(minimumVersion);
  const std::u16string online = AnsiToUtf16(onlineTime), offline = AnsiToUtf16(offlineTime);
  if (!SafeSectionName(section) || !SafeValue(minimum) || !SafeValue(online) || !SafeValue(offline)) return false;
  if (files::ReplacingOutput::CheckReplaceable(file.c_str()) != 0) return false;
  files::ReplacingOutput output;
  if (output.BeginCopy(file.c_str()) != 0) return false;
  const std::u16string copy = output.TempPath();
  if (!WriteValue(u"Public", u"MinimumValidVersion", minimum, copy)) return false;
  WCHAR probe[kValueSize];
  bool written;
  if (GetPrivateProfileSectionW(section.c_str(), probe, kValueSize, copy.c_str()) != 0) {
    written = WriteValue(section.c_str(), u"OnlineTime", online, copy) &&
              WriteValue(section.c_str(), u"OfflineTime", offline, copy);
  } else {
    std::u16string lines = u"OnlineTime=" + online;
    lines += u'\0';
    lines += u"OfflineTime=" + offline;
    lines += u'\0';  // c_str() adds the second NUL that ends the list
    written = WritePrivateProfileSectionW(section.c_str(), lines.c_str(), copy.c_str()) != 0;
  }
  return written && output.Commit() == 0;
}

}  // namespace

IAppDeployList* NewAppDeployList() { return new CAppDeployList(); }

}  // namespace deployconf
