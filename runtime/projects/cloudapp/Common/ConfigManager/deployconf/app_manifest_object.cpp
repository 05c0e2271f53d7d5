// The application manifest object: one manifest record loaded through a private manager, and
// the questions the deployment tools ask about it.
#include "app_manifest.h"

#include "ascii_case.h"
#include "deployconf.h"
#include "guarded.h"

#include <algorithm>

namespace deployconf {
namespace {

// Keeps one manifest record behind the IAppManifest interface and answers queries from it. A load
// runs through Prepare, which readies the manager and drops the old manifest, then the manager's
// own load, then Finish, which sets the loaded flag or fetches the error message. Until a load
// succeeds, the getters return false or 0 and leave their output arguments alone. File queries
// hand out AppFileInfo copies, which stay valid after a reload or Release. Buffers go back through
// FreeBuffer, which has to happen before Release destroys the object.
AppFileInfo FileInfo(const AppFileEntry& entry) {
  AppFileInfo info;
  info.Name = entry.Name;
  info.Path = entry.Path;
  info.HashCode = entry.HashCode;
  info.Extractable = entry.Extractable != 0;
  // The cast to 32 bits unsigned comes before the widening to 64: a stored -1 becomes 4294967295,
  // the number in the document, instead of being sign-extended to a huge value.
  info.Size = uint32_t(entry.Size);
  return info;
}

// Appends more after a backslash unless the text is empty or already ends with a separator.
void AppendPathPart(std::u16string& text, const std::u16string& more) {
  if (!text.empty() && text.back() != u'\\' && text.back() != u'/') text += u'\\';
  text += more;
}

// The file a register entry names among the download entries: the entry itself, or one of
// its package members; null when none matches.
const AppFileEntry* FindRegistered(const std::list<AppFileEntry>& entries, const std::u16string& path) {
  // The first match in list order wins, and comparisons ignore case. An ordinary file is matched
  // by its path and name joined.
  for (const AppFileEntry& entry : entries) {
    if (!entry.Extractable) {
      std::u16string candidate = entry.Path;
      AppendPathPart(candidate, entry.Name);
      if (EqualsIgnoringCase(candidate, path)) return &entry;
      continue;
    }
    // A member's path is taken relative to its package's path: package path "app", member path
    // "bin" and name "x.dll" are compared as "app\bin\x.dll". One level is searched; packages
    // inside a member are not.
    for (const AppFileEntry& member : entry.Packages) {
      std::u16string candidate = entry.Path;
      if (!candidate.empty()) candidate += u'\\';
      candidate += member.Path;
      AppendPathPart(candidate, member.Name);
      if (EqualsIgnoringCase(candidate, path)) return &member;
    }
    // The package itself is matched by its path alone, without its name, and only after none of
    // its members fitted.
    if (EqualsIgnoringCase(entry.Path, path)) return &entry;
  }
  return nullptr;
}

// Matches on the file name alone, so files of the same name in different directories get the same
// type. The first matching entry decides; without a match the type stays as it was.
void ApplyUpdateType(const std::list<IniConfigEntry>& iniFiles, AppFileInfo& file) {
  for (const IniConfigEntry& ini : iniFiles) {
    if (EqualsIgnoringCase(ini.FileName, file.Name)) {
      file.UpdateType = ini.UpdateType;
      return;
    }
  }
}

// The caller owns the zero-terminated result and gives it back through FreeBuffer, whose delete[]
// matches the new[] here.
WCHAR* NewBuffer(const std::u16string& text) {
  auto* buffer = new WCHAR[text.size() + 1];
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return buffer;
}

class CAppConfigWrapper final : public IAppManifest {
 public:
  bool LoadTextWithError(const WCHAR* text, int byteCount, WCHAR** buffer) override {
    std::u16string error;
    const bool loaded = LoadText(text, byteCount, error);
    // The caller's pointer is written only when the load failed with a message. It should be null
    // beforehand, so that the caller can tell whether there is a buffer to free.
    if (!loaded && buffer && !error.empty()) *buffer = NewBuffer(error);
    return loaded;
  }
  bool LoadText(const WCHAR* text, int byteCount, std::u16string& error) override {
    // Prepare is called inside the lambda so that creating the manager and clearing the old record
    // also run under the guard in Load.
    return Load([&] { return Prepare().LoadAppManifestText(&record_, text, byteCount); }, error);
  }
  bool LoadFile(const WCHAR* path, std::u16string& error) override {
    return Load([&] { return Prepare().LoadAppManifest(&record_, path); }, error);
  }
  bool GetRuntimeVersion(std::u16string& text) override { return Assign(record_.RuntimeVersion, text); }
  bool GetRuntimeModules(std::vector<std::u16string>& modules) override {
    if (!loaded_) return false;
    // Appends to what the vector already holds, unlike the text getters, which replace their
    // argument.
    modules.insert(modules.end(), record_.RuntimeModules.begin(), record_.RuntimeModules.end());
    return true;
  }
  bool GetStartupFileBuffer(WCHAR** buffer) override {
    std::u16string text;
    if (!GetStartupFile(text)) return false;
    // With an empty startup file the call still returns true but leaves the pointer untouched, so
    // true alone does not mean there is a buffer.
    if (buffer && !text.empty()) *buffer = NewBuffer(text);
    return true;
  }
  bool GetStartupFile(std::u16string& text) override { return Assign(record_.StartupFile, text); }
  bool GetVersion(std::u16string& text) override { return Assign(record_.Version, text); }
  bool GetUpdateGuid(std::u16string& text) override { return Assign(record_.UpdateGuid, text); }
  bool GetPreloadEventCommands(std::u16string& text) override { return Assign(record_.PreloadEventCommands, text); }
  bool GetArguments(std::u16string& text) override { return Assign(record_.Arguments, text); }
  bool GetWebApiUrl(std::u16string& text) override { return AssignFilled(record_.webapiurl, text); }
  bool GetModelName(std::u16string& text) override { return AssignFilled(record_.modelname, text); }
  bool GetAppName(std::u16string& text) override { return AssignFilled(record_.AppName, text); }
  // False also means that nothing is loaded; IsLoaded tells that apart from a 32-bit application.
  bool Is64Bit() override { return loaded_ && record_.Is32Bit == 0; }
  bool IsLoaded() override { return loaded_; }
  void Release() override {
    // There is no manager if no load was ever tried. The record is cleared through the manager, so
    // that has to come before the manager is released.
    if (manager_) {
      if (loaded_) manager_->ClearAppManifest(&record_);
      manager_->Release();
    }
    delete this;
  }
  void FreeBuffer(WCHAR* buffer) override { delete[] buffer; }
  bool GetPredownloadFiles(AppFileList& files) override { return ListFiles(record_.PredownloadFiles, files); }
  bool GetInstantDownloadFiles(AppFileList& files) override { return ListFiles(record_.InstantDownloadFiles, files); }
  bool GetRegisterFiles(AppFileList& files) override;
  bool IsFullDownload() override { return Flag(record_.FullDownload); }
  bool GetPredownloadFileMap(AppFileMap& files) override { return MapFiles(record_.PredownloadFiles, files); }
  bool GetInstantDownloadFileMap(AppFileMap& files) override { return MapFiles(record_.InstantDownloadFiles, files); }
  bool RunCommandAsAdmin() override { return Flag(record_.RunCommandAsAdmin); }
  bool EncryptQvdFiles() override { return Flag(record_.EncryptQvdFiles); }
  int32_t GetStartMode() override { return loaded_ ? record_.StartMode : 0; }
  void ClearFileList(AppFileList& files) override { files.clear(); }
  bool IsVerOffCheck() override { return Flag(record_.IsVerOffCheck); }
  bool CreateDesktopShortcut() override { return Flag(record_.CreateDesktopShortcut); }
  bool CreateStartMenuShortcut() override { return Flag(record_.CreateStartMenuShortcut); }
  bool CreateAppUninstallShortcut() override { return Flag(record_.CreateAppUninstallShortcut); }
  bool ShowStartAnimatedWindow() override { return Flag(record_.ShowStartAnimatedWindow); }
  bool CheckQvdValidaty() override { return Flag(record_.CheckQvdValidaty); }
  bool AlwaysRunCommand() override { return Flag(record_.AlwaysRunCommand); }
  bool ApplyIniUpdateTypes(AppFileMap& files) override {
    if (!loaded_) return false;
    for (auto& [key, file] : files) ApplyUpdateType(record_.IniConfigFiles, file);
    return true;
  }
  bool ApplyIniUpdateTypes(AppFileList& files) override {
    if (!loaded_) return false;
    for (AppFileInfo& file : files) ApplyUpdateType(record_.IniConfigFiles, file);
    return true;
  }
  bool GetAppShortcutName(std::u16string& text) override { return AssignFilled(record_.AppShortcutName, text); }
  bool GetAppShortcutImage(std::u16string& text) override { return AssignFilled(record_.AppShortcutImage, text); }
  bool SaveDynamicCommandLineArgs() override { return Flag(record_.SaveDynamicCommandLineArgs); }

 private:
  // Private, so that callers cannot delete the object or put it on the stack; Release is the way
  // to end it.
  ~CAppConfigWrapper() = default;

  // The manager made at the first load, with any loaded manifest discarded.
  ICloudConfigManager& Prepare() {
    if (!manager_) manager_ = CreateCloudConfigManager();
    // Loading appends to the record's lists, so the old manifest must go first or the files of
    // both would be mixed. As the flag drops before the new load runs, a failed load leaves the
    // object unloaded and not on its former manifest.
    if (loaded_) {
      manager_->ClearAppManifest(&record_);
      loaded_ = false;
    }
    return *manager_;
  }
  template <class F>
  bool Load(F&& run, std::u16string& error) {
    // The argument run() is evaluated before Finish is entered, so the manager exists by the time
    // Finish asks it for a message.
    return Guarded(false, [&] { return Finish(run(), error); });
  }
  bool Finish(int result, std::u16string& error) {
    if (result != 0) {
      error = manager_->GetMessage();
      return false;
    }
    // Sets the flag and returns it in one step; the error text is not touched on success.
    return loaded_ = true;
  }

  bool Flag(int32_t flag) const { return loaded_ && flag != 0; }
  bool Assign(const std::u16string& field, std::u16string& text) const {
    if (!loaded_) return false;
    text = field;
    return true;
  }
  // For a loaded manifest with an empty field this returns false, yet the text has already been
  // replaced by the empty string.
  bool AssignFilled(const std::u16string& field, std::u16string& text) const {
    return Assign(field, text) && !field.empty();
  }
  // Lists the top-level entries only, not their packages, and appends to what the caller's list
  // holds.
  bool ListFiles(const std::list<AppFileEntry>& entries, AppFileList& files) const {
    if (!loaded_) return false;
    for (const AppFileEntry& entry : entries) files.push_back(FileInfo(entry));
    return true;
  }
  bool MapFiles(const std::list<AppFileEntry>& entries, AppFileMap& files) const {
    if (!loaded_) return false;
    // A key already in the map keeps its value, so the first of two entries with the same path and
    // name wins, as does anything the caller had there. Keys are case-sensitive, unlike the name
    // comparisons above.
    for (const AppFileEntry& entry : entries) files.emplace(RelativeKey(entry.Path, entry.Name), FileInfo(entry));
    return true;
  }

  AppManifest record_{};
  bool loaded_ = false;
  // Owned by this object, reused for later loads and given up in Release.
  ICloudConfigManager* manager_ = nullptr;
};

// A registered path without a match among the predownload files is left out, so the result can be
// shorter than the record's list while the call still returns true.
bool CAppConfigWrapper::GetRegisterFiles(AppFileList& files) {
  if (!loaded_) return false;
  for (const RegisterFileEntry& entry : record_.RegisterFiles) {
    const AppFileEntry* match = FindRegistered(record_.PredownloadFiles, entry.Path);
    if (!match) continue;
    AppFileInfo& info = files.emplace_back(FileInfo(*match));
    info.Action = entry.Kind ? u"regsvr32" : u"regasm";
  }
  return true;
}

}  // namespace

// The caller owns the object and ends it with Release.
IAppManifest* NewAppManifest() { return new CAppConfigWrapper(); }

}  // namespace deployconf
