// The application manifest: the record callers load and save through the manager, the file
// record that manifest and runtime-manifest queries hand out, and the manifest object.
//
// These records hold standard-library containers, which keep their natural alignment here: a
// string packed to 4 bytes would sit at an address its own code may not use.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

struct AppFileEntry {
  std::u16string Name;
  std::u16string Path;
  int32_t Size;
  std::u16string HashCode;
  int32_t Extractable;
  std::list<AppFileEntry> Packages;

  // A package chain is taken apart level by level, not by a recursion as deep as the chain.
  ~AppFileEntry() {
    while (!Packages.empty()) {
      std::list<AppFileEntry> inner;
      for (AppFileEntry& package : Packages) inner.splice(inner.end(), package.Packages);
      Packages.swap(inner);
    }
  }
};

struct RegisterFileEntry {
  std::u16string Path;
  int32_t Kind;
};

struct IniConfigEntry {
  std::u16string FileName;
  int32_t UpdateType;
};

struct AppManifest {
  std::u16string Format;
  std::u16string Version;
  std::u16string UserGuid;
  std::u16string UpdateGuid;
  std::u16string StartupFile;
  int32_t Is32Bit;
  int32_t EncryptQvdFiles;
  int32_t FullDownload;
  int32_t StartMode;
  int32_t IsVerOffCheck;
  int32_t CreateDesktopShortcut;
  int32_t CreateStartMenuShortcut;
  int32_t CreateAppUninstallShortcut;
  int32_t ShowStartAnimatedWindow;
  int32_t CheckQvdValidaty;
  int32_t AlwaysRunCommand;
  std::u16string Arguments;
  std::u16string PreloadEventCommands;
  int32_t RunCommandAsAdmin;
  std::list<AppFileEntry> PredownloadFiles;
  std::list<AppFileEntry> InstantDownloadFiles;
  std::list<RegisterFileEntry> RegisterFiles;
  std::u16string RuntimeVersion;
  std::list<std::u16string> RuntimeModules;
  std::u16string webapiurl;
  std::u16string modelname;
  std::u16string AppName;
  int32_t WebViewType;
  std::u16string AppShortcutName;
  std::u16string AppShortcutImage;
  std::list<IniConfigEntry> IniConfigFiles;
  int32_t SaveDynamicCommandLineArgs;
};

struct AppFileInfo {
  std::u16string Name;
  std::u16string Path = u".";
  std::u16string Action;
  std::u16string HashCode;
  uint64_t Size = 0;
  bool Extractable = false;
  std::u16string PackageName;
  int32_t UpdateType = 2;
  int32_t Spare;
};

using AppFileList = std::list<AppFileInfo>;
using AppFileMap = std::unordered_map<std::u16string, AppFileInfo>;

class IAppManifest {
 public:
  virtual bool LoadTextWithError(const WCHAR* text, int byteCount, WCHAR** error) = 0;
  virtual bool LoadText(const WCHAR* text, int byteCount, std::u16string& error) = 0;
  virtual bool LoadFile(const WCHAR* path, std::u16string& error) = 0;
  virtual bool GetRuntimeVersion(std::u16string& text) = 0;
  virtual bool GetRuntimeModules(std::vector<std::u16string>& modules) = 0;
  virtual bool GetStartupFileBuffer(WCHAR** buffer) = 0;
  virtual bool GetStartupFile(std::u16string& text) = 0;
  virtual bool GetVersion(std::u16string& text) = 0;
  virtual bool GetUpdateGuid(std::u16string& text) = 0;
  virtual bool GetPreloadEventCommands(std::u16string& text) = 0;
  virtual bool GetArguments(std::u16string& text) = 0;
  virtual bool GetWebApiUrl(std::u16string& text) = 0;
  virtual bool GetModelName(std::u16string& text) = 0;
  virtual bool GetAppName(std::u16string& text) = 0;
  virtual bool Is64Bit() = 0;
  virtual bool IsLoaded() = 0;
  virtual void Release() = 0;
  virtual void FreeBuffer(WCHAR* buffer) = 0;
  virtual bool GetPredownloadFiles(AppFileList& files) = 0;
  virtual bool GetInstantDownloadFiles(AppFileList& files) = 0;
  virtual bool GetRegisterFiles(AppFileList& files) = 0;
  virtual bool IsFullDownload() = 0;
  virtual bool GetPredownloadFileMap(AppFileMap& files) = 0;
  virtual bool GetInstantDownloadFileMap(AppFileMap& files) = 0;
  virtual bool RunCommandAsAdmin() = 0;
  virtual bool EncryptQvdFiles() = 0;
  virtual int32_t GetStartMode() = 0;
  virtual void ClearFileList(AppFileList& files) = 0;
  virtual bool IsVerOffCheck() = 0;
  virtual bool CreateDesktopShortcut() = 0;
  virtual bool CreateStartMenuShortcut() = 0;
  virtual bool CreateAppUninstallShortcut() = 0;
  virtual bool ShowStartAnimatedWindow() = 0;
  virtual bool CheckQvdValidaty() = 0;
  virtual bool AlwaysRunCommand() = 0;
  virtual bool ApplyIniUpdateTypes(AppFileMap& files) = 0;
  virtual bool ApplyIniUpdateTypes(AppFileList& files) = 0;
  virtual bool GetAppShortcutName(std::u16string& text) = 0;
  virtual bool GetAppShortcutImage(std::u16string& text) = 0;
  virtual bool SaveDynamicCommandLineArgs() = 0;

 protected:
  ~IAppManifest() = default;
};

namespace deployconf {

class JsonDoc;
class JsonBuilder;

// Fills the record from a parsed document, appending to its lists; always 0.
int ReadAppManifest(JsonDoc& doc, AppManifest& manifest);
// Builds the whole document from the record in the builder's root.
void WriteAppManifest(const AppManifest& manifest, JsonBuilder& builder);
// Empties the five lists and the server application name.
void ClearAppManifest(AppManifest& manifest);

IAppManifest* NewAppManifest();

// The key of a file in the relative-path maps: Path "\" Name.
std::u16string RelativeKey(const std::u16string& path, const std::u16string& name);

}  // namespace deployconf
