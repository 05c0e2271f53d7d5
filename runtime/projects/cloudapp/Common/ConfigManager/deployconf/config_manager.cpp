// The manager: thin slots over a document made for each call.
#include "deployconf.h"

#include "app_manifest.h"
#include "config_helper.h"
#include "deploy_list.h"
#include "guarded.h"
#include "html_file.h"
#include "json_model.h"
#include "project_settings.h"
#include "runtime_manifest.h"
#include "settings_formats.h"
#include "text_encoding.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace deployconf {
namespace {

// Copies at most 259 characters and a NUL into a 260-character field.
void CopyField(WCHAR (&field)[260], const WCHAR* text) {
  size_t n = 0;
  while (n < 259 && text[n]) {
    field[n] = text[n];
    ++n;
  }
  // For a text of 300 characters n stops at 259, the last index of the field; an empty text puts
  // the NUL at index 0.
  field[n] = 0;
}

// The link is read before its node is freed, as the node's memory is gone afterwards. A null list
// is simply an empty one.
void FreeNameList(NameNode* node) {
  while (node) {
    NameNode* next = node->next;
    std::free(node);
    node = next;
  }
}

// Keeps no document between calls: the slots that read or write a format do their work inside
// Guarded, with kConfigBadContent as its fallback result, and leave the results in the caller's
// records. What the manager itself holds is the helper, made on first request, and the message
// text, both given up in Destroy. Records filled by a load go back through the matching free or
// clear slot.
class CCloudConfigManager final : public ICloudConfigManager {
 public:
  int LoadProjectSettings(ProjectSettings* settings, const WCHAR* path, const WCHAR* section) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int { return LoadProjectFile(settings, path, section); });
  }
  int SaveProjectSettings(const WCHAR* path, const WCHAR* section, ProjectSettings* settings) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int { return SaveProjectFile(path, section, settings); });
  }
  void FreeProjectSettings(ProjectSettings* settings) override { FreeProjectLists(settings); }
  int LoadWebServerProfiles(WebServerProfiles* profiles, const WCHAR* path) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int {
      // ReadWebServerProfiles reports no status, so the callback returns 0 for whatever it found
      // in a parsed document.
      return LoadSettingsFile(path, [&](JsonDoc& doc) {
        ReadWebServerProfiles(doc, profiles);
        return 0;
      });
    });
  }
  int SaveWebServerProfiles(const WCHAR* path, WebServerProfiles* profiles) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int {
      return SaveSettingsFile(path, jsonflags::kObject,
                              [&](JsonContainer& root) { WriteWebServerProfiles(root, profiles); });
    });
  }
  void FreeWebServerProfiles(WebServerProfiles* profiles) override { FreeRemoteServers(profiles); }
  int LoadPackageSettings(PackageSettings* settings, const WCHAR* path) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int {
      return LoadSettingsFile(path, [&](JsonDoc& doc) { return ReadPackageSettings(doc, settings); });
    });
  }
  int SavePackageSettings(const WCHAR* path, PackageSettings* settings) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int {
      return SaveSettingsFile(path, jsonflags::kObject,
                              [&](JsonContainer& root) { WritePackageSettings(root, settings); });
    });
  }
  void FreePackageSettings(PackageSettings* settings) override {
    // The settings pointer must not be null, as WebServerConfig is read through it; a null
    // WebServerConfig leaves nothing to free.
    if (WebServerProfiles* profiles = settings->WebServerConfig.get()) FreeWebServerProfiles(profiles);
  }
  int LoadRuntimeModuleCatalog(RuntimeModuleCatalog* catalog, const WCHAR* path) override;
  void FreeRuntimeModuleCatalog(RuntimeModuleCatalog* catalog) override { FreeModuleCatalog(*catalog); }
  int LoadAppManifestText(AppManifest* manifest, const WCHAR* text, int byteLength) override;
  int LoadAppManifest(AppManifest* manifest, const WCHAR* path) override;
  int SaveAppManifest(const WCHAR* path, AppManifest* manifest) override;
  void ClearAppManifest(AppManifest* manifest) override { deployconf::ClearAppManifest(*manifest); }
  int LoadNameList(NameNode** list, const WCHAR* path) override;
  // Holds slot 16, counted from 0 at LoadProjectSettings. Removing it would move
  // LoadTargetFrameworks and all later slots for callers that use this table order.
  void Reserved16() override {}
  int LoadTargetFrameworks(TargetFrameworks* frameworks, const WCHAR* text, int byteLength) override;
  void Reserved18() override {}
  const WCHAR* GetMessage() override { return message_.c_str(); }
  IRuntimeManifest* CreateRuntimeManifest() override { return NewRuntimeManifest(); }
  IQVCloudPlugins* CreateCloudPlugins() override { return NewCloudPlugins(); }
  IAppDeployList* CreateAppDeployList() override { return NewAppDeployList(); }
  IAppManifest* CreateAppManifest() override { return NewAppManifest(); }
  IHtmlFile* CreateHtmlFile() override { return NewHtmlFile(); }
  IHLDeploySolutionMgr* CreateDeploySolutionMgr() override { return NewDeploySolutionMgr(); }
  // Only constructs and destroys a document; no file or text is read.
  int ProbeDocument() override {
    JsonDoc doc;
    return 0;
  }
  int ProbeWriter() override {
    JsonBuilder builder;
    return 0;
  }
  // A record of its own is only 4-byte aligned, so its text pointer is reached through memcpy.
  void FreeServerOptions(ServerOptions* options) override {
    CountedString* dbconfig = nullptr;
    std::memcpy(&dbconfig, reinterpret_cast<unsigned char*>(options) + offsetof(ServerOptions, dbconfig),
                sizeof dbconfig);
    // free() accepts null, so options without a dbconfig text need no check.
    std::free(dbconfig);
    // Clearing the whole record also nulls the text pointer, so a second call on the same record
    // frees nothing twice.
    std::memset(options, 0, sizeof *options);
  }
  bool SetCountedString(CountedString** slot, const WCHAR* text) override;
  // The slot is nulled after the free, which makes a repeated call harmless. The slot address
  // itself must not be null.
  void FreeCountedString(CountedString** slot) override {
    if (*slot) {
      std::free(*slot);
      *slot = nullptr;
    }
  }
  void ReleaseCountedString(CountedString** slot) override { FreeCountedString(slot); }
  void Release() override { Destroy(1); }
  // Makes the helper at the first call and returns the same one until Destroy. The manager keeps
  // ownership: a caller that released it would leave configHelper_ dangling, and Destroy would
  // release it again.
  ICloudConfigHelper* GetConfigHelper() override {
    if (!configHelper_) configHelper_ = new CCloudConfigHelper();
    return configHelper_;
  }
  int LoadLauncherProfiles(const WCHAR* path, LauncherProfiles* profiles) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int {
      return LoadSettingsFile(path, [&](JsonDoc& doc) {
        ReadLauncherProfiles(doc, profiles);
        return 0;
      });
    });
  }
  int SaveLauncherProfiles(const WCHAR* path, LauncherProfiles* profiles) override {
    return Guarded<int>(kConfigBadContent, [&]() -> int {
      // The file's root is the array itself, and the version key is spelled in lower case here,
      // while LauncherProfilesToText puts its array under a "LauncherProfiles" member and spells
      // the key "RuntimeVersion".
      return SaveSettingsFile(path, jsonflags::kArray,
                              [&](JsonContainer& root) { WriteLauncherProfiles(root, profiles, u"runtimeversion"); });
    });
  }
  int GetShellVersion(std::u16string* version, const WCHAR* path) override;
  void Destroy(unsigned flags) override {
    // The helper goes first, while the manager still holds its pointer. Nulling the pointer then
    // lets a manager kept alive by a clear bit 0 make a new helper on request.
    if (configHelper_) configHelper_->Release();
    configHelper_ = nullptr;
    std::u16string().swap(message_);
    if (flags & 1) delete this;
  }

 private:
  ICloudConfigHelper* configHelper_ = nullptr;
  std::u16string message_;  // no operation writes it
};

// Builds the list privately and stores it in *list only at the end, so a failed call leaves the
// caller's pointer as it was. An object without members succeeds with a null list.
int CCloudConfigManager::LoadNameList(NameNode** list, const WCHAR* path) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    JsonDoc doc;
    if (const int result = doc.ParseFile(path); result != 0) return result;
    const JsonValue* root = doc.root;
    // Entries are the member values of an object root; any other root gives no entries.
    const uint32_t n = root->IsObject() ? root->Count() : 0;
    NameNode* first = nullptr;
    // tail points at the link to fill next: first at the start, then the next field of the newest
    // node. Nodes thus keep the file's order, and the first needs no special case.
    NameNode** tail = &first;
    for (uint32_t i = 0; i < n; ++i) {
      // calloc matches the free() that the caller uses on the nodes. Its zeroed memory also ends
      // the list at the newest node and makes the three texts empty until a key fills them.
      auto* node = static_cast<NameNode*>(std::calloc(1, sizeof(NameNode)));
      if (!node) {
        // The caller has not seen these nodes yet, so nobody else could free them once the
        // exception leaves.
        FreeNameList(first);
        throw std::bad_alloc();
      }
      *tail = node;
      tail = &node->next;
      const JsonValue* entry = &root->Members()[i].value;
      const WCHAR* text = nullptr;
      // Only a result of 1 means that text was set for this key; otherwise the field keeps its
      // empty text, and the entry still stays in the list.
      if (doc.TryGetString(entry, u"Name", &text) == 1) CopyField(node->Name, text);
      if (doc.TryGetString(entry, u"DisplayName", &text) == 1) CopyField(node->DisplayName, text);
      if (doc.TryGetString(entry, u"Description", &text) == 1) CopyField(node->Description, text);
    }
    *list = first;
    return 0;
  });
}

int CCloudConfigManager::LoadRuntimeModuleCatalog(RuntimeModuleCatalog* catalog, const WCHAR* path) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    JsonDoc doc;
    if (const int result = doc.ParseFile(path); result != 0) return result;
    // Modules are read before groups, and an error from the modules is returned without reading
    // the groups.
    const int result = ReadModuleCatalog(doc, *catalog);
    return result != 0 ? result : ReadGroupCatalog(doc, *catalog);
  });
}

// A negative length is refused rather than read as a huge one.
int CCloudConfigManager::LoadAppManifestText(AppManifest* manifest, const WCHAR* text, int byteLength) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    JsonDoc doc;
    if (byteLength < 0) return kConfigBadContent;
    if (const int result = doc.ParseText(text, size_t(byteLength)); result != 0) return result;
    return ReadAppManifest(doc, *manifest);
  });
}

int CCloudConfigManager::LoadAppManifest(AppManifest* manifest, const WCHAR* path) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    JsonDoc doc;
    if (const int result = doc.ParseFile(path); result != 0) return result;
    return ReadAppManifest(doc, *manifest);
  });
}

int CCloudConfigManager::SaveAppManifest(const WCHAR* path, AppManifest* manifest) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    // The whole document is built in memory before SaveFile gets the path, so an exception while
    // building leaves an existing file untouched.
    JsonBuilder builder;
    WriteAppManifest(*manifest, builder);
    return builder.SaveFile(path);
  });
}

bool CCloudConfigManager::SetCountedString(CountedString** slot, const WCHAR* text) {
  // A string_view must not be built from a null pointer, so a null text is passed on as an empty
  // view.
  return fields::SetCountedText(slot, text ? std::u16string_view(text) : std::u16string_view());
}

// The text is converted whole and parsed up to its NUL; the UTF-8 bytes bound the parse, since the
// caller's byte length counts UTF-16 units and would cut texts that widen in UTF-8.
int CCloudConfigManager::LoadTargetFrameworks(TargetFrameworks* frameworks, const WCHAR* text, int) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    // Checked before the u16string below, whose constructor needs a non-null pointer.
    if (!text) return kConfigBadContent;
    // The appended NUL gives the parse its end mark within the counted bytes. A euro sign shows
    // why the size is taken after conversion: it has 2 bytes in UTF-16 but 3 in UTF-8.
    const std::string bytes = Utf16ToUtf8(std::u16string(text) + u'\0');
    JsonDoc doc;
    if (const int result = doc.ParseText(bytes.data(), bytes.size()); result != 0) return result;
    return ReadTargetFrameworks(doc, frameworks);
  });
}

int CCloudConfigManager::GetShellVersion(std::u16string* version, const WCHAR* path) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    JsonDoc doc;
    if (const int result = doc.ParseFile(path); result != 0) return result;
    uint32_t index = 0;
    // The "cloudappshell" member is required and must be an object; without it the call fails and
    // *version keeps its old value.
    if (doc.FindMember(doc.root, u"cloudappshell", &index) != 1) return kConfigBadContent;
    const JsonValue* shell = &doc.root->Members()[index].value;
    if (!shell->IsObject()) return kConfigBadContent;
    // The result of the lookup below is not examined, so a missing version is no error. Starting
    // from an empty text gives the assignment to *version a valid string in that case.
    const WCHAR* text = u"";
    doc.TryGetString(shell, u"version", &text);
    *version = text;
    return 0;
  });
}

}  // namespace
}  // namespace deployconf

// The caller owns the new manager and ends it with Release, which runs Destroy(1), so the memory
// is freed by the module that allocated it. C linkage keeps the exported name free of C++
// mangling.
extern "C" QV_EXPORT ICloudConfigManager* CreateCloudConfigManager() { return new deployconf::CCloudConfigManager(); }
