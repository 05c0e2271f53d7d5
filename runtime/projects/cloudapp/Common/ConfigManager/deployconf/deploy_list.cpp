// The deploy list object over the profile functions, which own the INI syntax; values are read
// fresh from the file at each call.
#include "deploy_list.h"

#include "ascii_case.h"
#include "text_encoding.h"
#include "win32/files.h"
#include "win32/profile.h"

namespace deployconf {
namespace {

constexpr DWORD kSectionNamesSize = 4096;
constexpr DWORD kValueSize = 260;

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
  bool GetMinimumValidVersion(std::u16string& text) override {
    return Read(u"Public", u"MinimumValidVersion", text);
  }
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
    return WritePrivateProfileStringW(AnsiToUtf16(app).c_str(), nullptr, nullptr, AnsiToUtf16(path).c_str()) != 0;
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

bool CAppDeployList::LoadFile(const std::u16string& path, std::u16string& message) {
  std::u16string buffer(kSectionNamesSize, u'\0');
  if (GetPrivateProfileSectionNamesW(buffer.data(), kSectionNamesSize, path.c_str()) == 0) {
    message = path + u" the file is empty";
    return false;
  }
  path_ = path;
  loaded_ = true;
  for (const WCHAR* name = buffer.c_str(); *name; name += std::char_traits<char16_t>::length(name) + 1) {
    if (!EqualsIgnoringCase(name, u"Public")) names_.emplace_back(name);
  }
  return true;
}

// A failed write of the minimum version fails the call as well.
bool CAppDeployList::WriteApp(const char* path, const char* app, const char* minimumVersion, const char* onlineTime,
                              const char* offlineTime) {
  const std::u16string file = AnsiToUtf16(path), section = AnsiToUtf16(app);
  const std::u16string online = AnsiToUtf16(onlineTime), offline = AnsiToUtf16(offlineTime);
  const bool publicWritten = WritePrivateProfileStringW(u"Public", u"MinimumValidVersion",
                                                        AnsiToUtf16(minimumVersion).c_str(), file.c_str()) != 0;
  WCHAR probe[kValueSize];
  if (GetPrivateProfileSectionW(section.c_str(), probe, kValueSize, file.c_str()) != 0) {
    const bool onlineWritten =
        WritePrivateProfileStringW(section.c_str(), u"OnlineTime", online.c_str(), file.c_str()) != 0;
    const bool offlineWritten =
        WritePrivateProfileStringW(section.c_str(), u"OfflineTime", offline.c_str(), file.c_str()) != 0;
    return publicWritten && onlineWritten && offlineWritten;
  }
  std::u16string lines = u"OnlineTime=" + online;
  lines += u'\0';
  lines += u"OfflineTime=" + offline;
  lines += u'\0';  // c_str() adds the second NUL that ends the list
  return WritePrivateProfileSectionW(section.c_str(), lines.c_str(), file.c_str()) != 0 && publicWritten;
}

}  // namespace

IAppDeployList* NewAppDeployList() { return new CAppDeployList(); }

}  // namespace deployconf
