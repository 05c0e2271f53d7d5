// deployconf.dll: the configuration manager of cloud-deployed applications and what crosses its
// boundary (the export, the manager interface, the name list and counted strings).
#pragma once

#include "win32/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Records of the file formats; each format's header defines its own.
struct ProjectSettings;
struct WebServerProfiles;
struct PackageSettings;
struct RuntimeModuleCatalog;
struct AppManifest;
struct TargetFrameworks;
struct ServerOptions;
struct LauncherProfiles;

class IRuntimeManifest;
class IQVCloudPlugins;
class IAppDeployList;
class IAppManifest;
class IHtmlFile;
class IHLDeploySolutionMgr;

// Result codes of the manager's slots.
enum CloudConfigResult : int {
  kConfigOk = 0,
  kConfigCannotOpen = 1,
  kConfigBadContent = 3,  // unparseable, null text, missing required content, or unwritable
  kConfigCannotDelete = 5,
};

#pragma pack(push, 4)
// Node of the list LoadNameList returns; the caller frees each node with free().
struct NameNode {
  NameNode* next;
  WCHAR DisplayName[260];
  WCHAR Name[260];
  WCHAR Description[260];
};
#pragma pack(pop)
static_assert(sizeof(NameNode) == 1568);
static_assert(offsetof(NameNode, DisplayName) == 8 && offsetof(NameNode, Name) == 528 &&
              offsetof(NameNode, Description) == 1048);

// One malloc block: a 32-bit count, that many UTF-16 characters, a NUL (2 * count + 10 bytes).
struct CountedString {
  int32_t count;
  const WCHAR* Text() const { return reinterpret_cast<const WCHAR*>(this + 1); }
};
static_assert(sizeof(CountedString) == 4);

// The settings helper the manager owns; slot 0 is the deleting destructor. Returned texts stay
// valid until the next conversion that writes the same text.
class ICloudConfigHelper {
 public:
  virtual void Destroy(unsigned flags) = 0;
  virtual void Release() = 0;
  virtual const WCHAR* LauncherToText(const PackageSettings* settings, const WCHAR** text) = 0;
  virtual int TextToLauncher(const WCHAR* text, PackageSettings* settings, int32_t section) = 0;
  virtual int TextToLauncherInfo(const WCHAR* text, PackageSettings* settings) = 0;
  virtual int TextToLauncherConfig(const WCHAR* text, PackageSettings* settings) = 0;
  virtual const WCHAR* RunSummaryToText(const ProjectSettings* settings, const WCHAR** text) = 0;
  virtual int TextToRunSummary(const WCHAR* text, ProjectSettings* settings) = 0;
  virtual const WCHAR* ProjectToText(const ProjectSettings* settings, const WCHAR* second, const WCHAR** text) = 0;
  virtual int TextToProject(const WCHAR* text, ProjectSettings* settings) = 0;
  virtual const WCHAR* LauncherProfilesToText(const WCHAR* text, const LauncherProfiles* profiles) = 0;

 protected:
  ~ICloudConfigHelper() = default;
};

class ICloudConfigManager {
 public:
  virtual int LoadProjectSettings(ProjectSettings* settings, const WCHAR* path, const WCHAR* section) = 0;
  virtual int SaveProjectSettings(const WCHAR* path, const WCHAR* section, ProjectSettings* settings) = 0;
  virtual void FreeProjectSettings(ProjectSettings* settings) = 0;
  virtual int LoadWebServerProfiles(WebServerProfiles* profiles, const WCHAR* path) = 0;
  virtual int SaveWebServerProfiles(const WCHAR* path, WebServerProfiles* profiles) = 0;
  virtual void FreeWebServerProfiles(WebServerProfiles* profiles) = 0;
  virtual int LoadPackageSettings(PackageSettings* settings, const WCHAR* path) = 0;
  virtual int SavePackageSettings(const WCHAR* path, PackageSettings* settings) = 0;
  virtual void FreePackageSettings(PackageSettings* settings) = 0;
  virtual int LoadRuntimeModuleCatalog(RuntimeModuleCatalog* catalog, const WCHAR* path) = 0;
  virtual void FreeRuntimeModuleCatalog(RuntimeModuleCatalog* catalog) = 0;
  virtual int LoadAppManifestText(AppManifest* manifest, const WCHAR* text, int byteLength) = 0;
  virtual int LoadAppManifest(AppManifest* manifest, const WCHAR* path) = 0;
  virtual int SaveAppManifest(const WCHAR* path, AppManifest* manifest) = 0;
  virtual void ClearAppManifest(AppManifest* manifest) = 0;
  virtual int LoadNameList(NameNode** list, const WCHAR* path) = 0;
  virtual void Reserved16() = 0;
  virtual int LoadTargetFrameworks(TargetFrameworks* frameworks, const WCHAR* text, int byteLength) = 0;
  virtual void Reserved18() = 0;
  virtual const WCHAR* GetMessage() = 0;
  virtual IRuntimeManifest* CreateRuntimeManifest() = 0;
  virtual IQVCloudPlugins* CreateCloudPlugins() = 0;
  virtual IAppDeployList* CreateAppDeployList() = 0;
  virtual IAppManifest* CreateAppManifest() = 0;
  virtual IHtmlFile* CreateHtmlFile() = 0;
  virtual IHLDeploySolutionMgr* CreateDeploySolutionMgr() = 0;
  virtual int ProbeDocument() = 0;
  virtual int ProbeWriter() = 0;
  virtual void FreeServerOptions(ServerOptions* options) = 0;
  virtual bool SetCountedString(CountedString** slot, const WCHAR* text) = 0;
  virtual void FreeCountedString(CountedString** slot) = 0;
  virtual void ReleaseCountedString(CountedString** slot) = 0;
  virtual void Release() = 0;
  virtual ICloudConfigHelper* GetConfigHelper() = 0;
  virtual int LoadLauncherProfiles(const WCHAR* path, LauncherProfiles* profiles) = 0;
  virtual int SaveLauncherProfiles(const WCHAR* path, LauncherProfiles* profiles) = 0;
  virtual int GetShellVersion(std::u16string* version, const WCHAR* path) = 0;
  virtual void Destroy(unsigned flags) = 0;

 protected:
  ~ICloudConfigManager() = default;
};

extern "C" QV_EXPORT ICloudConfigManager* CreateCloudConfigManager();
