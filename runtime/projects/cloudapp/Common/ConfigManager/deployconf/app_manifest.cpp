// The application manifest file: its reader, its writer and the record's clear operation.
#include "app_manifest.h"

#include "ascii_case.h"
#include "deployconf.h"
#include "json_values.h"
#include "win32/settings.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace deployconf {
namespace {

class ManifestReader {
 public:
  explicit ManifestReader(JsonDoc& doc)
      : doc_(doc),
        root_(doc.root),
        packages_(values::Member(doc, doc.root, u"Packages")),
        limit_(uint64_t(std::max(0L, qv::settings::GetInt("ManifestEntryLimit")))) {}

  std::u16string Text(const JsonValue* object, std::u16string_view name) {
    return values::Text(doc_, object, name);
  }
  int32_t Flag(const JsonValue* object, std::u16string_view name) {
    return values::IsTrue(values::Member(doc_, object, name)) ? 1 : 0;
  }
  int32_t Integer(const JsonValue* object, std::u16string_view name) {
    uint32_t bits = 0;
    values::Get32Bits(values::Member(doc_, object, name), &bits);
    return int32_t(bits);
  }
  const JsonValue* List(std::u16string_view name) { return values::Member(doc_, root_, name); }

  // The entries of a file list with their packages, depth first without recursion. A package
  // list is expanded at its first use only, so chains and repeated names cost one entry per
  // file object of the document; false past the entry limit.
  bool Files(const JsonValue* list, std::list<AppFileEntry>& files) {
    struct Level {
      const JsonValue* list;
      uint32_t next;
      std::list<AppFileEntry>* into;
    };
    std::vector<Level> levels{{list, 0, &files}};
    while (!levels.empty()) {
      Level& level = levels.back();
      const JsonValue* object = values::EntryAt(level.list, level.next++);
      if (!object) {
        levels.pop_back();
        continue;
      }
      if (++entries_ > limit_) return false;
      AppFileEntry& entry = level.into->emplace_back();
      entry.Name = Text(object, u"Name");
      entry.Path = Text(object, u"Path");
      entry.HashCode = Text(object, u"HashCode");
      entry.Extractable = Flag(object, u"Extractable");
      entry.Size = Integer(object, u"Size");
      if (!entry.Extractable) continue;
      const JsonValue* packages = PackagesOf(entry.Name);
      if (packages && expanded_.insert(packages).second) levels.push_back({packages, 0, &entry.Packages});
    }
    return true;
  }

  bool Read(AppManifest& m) {
    m.Format = Text(root_, u"Format");
    m.Version = Text(root_, u"Version");
    m.UserGuid = Text(root_, u"UserGuid");
    m.UpdateGuid = Text(root_, u"UpdateGuid");
    m.StartupFile = Text(root_, u"StartupFile");
    m.Is32Bit = Flag(root_, u"Is32Bit");
    m.EncryptQvdFiles = Flag(root_, u"EncryptQvdFiles");
    m.FullDownload = Flag(root_, u"FullDownload");
    m.StartMode = Integer(root_, u"StartMode");
    m.IsVerOffCheck = Flag(root_, u"IsVerOffCheck");
    m.CreateDesktopShortcut = Flag(root_, u"CreateDesktopShortcut");
    m.CreateStartMenuShortcut = Flag(root_, u"CreateStartMenuShortcut");
    m.CreateAppUninstallShortcut = Flag(root_, u"CreateAppUninstallShortcut");
    m.ShowStartAnimatedWindow = Flag(root_, u"ShowStartAnimatedWindow");
    m.CheckQvdValidaty = Flag(root_, u"CheckQvdValidaty");
    m.AlwaysRunCommand = Flag(root_, u"AlwaysRunCommand");
    m.Arguments = Text(root_, u"Arguments");
    m.PreloadEventCommands = Text(root_, u"PreloadEventCommands");
    m.RunCommandAsAdmin = Flag(root_, u"RunCommandAsAdmin");
    if (!Files(List(u"PredownloadFiles"), m.PredownloadFiles) ||
        !Files(List(u"InstantDownloadFiles"), m.InstantDownloadFiles))
      return false;
    values::ForEachEntry(List(u"RegisterFiles"), [&](const JsonValue* path) {
      if (path->IsText()) m.RegisterFiles.push_back({std::u16string(path->Text()), 0});
    });
    m.RuntimeVersion = Text(root_, u"RuntimeVersion");
    values::ForEachEntry(List(u"RuntimeModules"), [&](const JsonValue* name) {
      if (name->IsText()) m.RuntimeModules.emplace_back(name->Text());
    });
    const JsonValue* hublane = List(u"hublane");
    m.webapiurl = Text(hublane, u"webapiurl");
    m.modelname = Text(hublane, u"modelname");
    m.AppName = Text(hublane, u"AppName");
    m.WebViewType = Integer(root_, u"WebViewType");
    m.AppShortcutName = Text(root_, u"AppShortcutName");
    m.AppShortcutImage = Text(root_, u"AppShortcutImage");
    values::ForEachEntry(List(u"IniConfigFiles"), [&](const JsonValue* object) {
      const int32_t type = Integer(object, u"UpdateType");
      m.IniConfigFiles.push_back({Text(object, u"FileName"), type ? type : 2});
    });
    m.SaveDynamicCommandLineArgs = Flag(root_, u"SaveDynamicCommandLineArgs");
    return true;
  }

 private:
  // The "Packages" member of a name as the member lookup finds it (the first, ASCII case ignored),
  // through an index made at the first use, so that many names cost no quadratic search.
  const JsonValue* PackagesOf(const std::u16string& name) {
    if (!indexed_) {
      indexed_ = true;
      if (packages_ && packages_->IsObject()) {
        for (uint32_t i = 0, n = packages_->Count(); i < n; ++i) {
          const JsonMember& member = packages_->Members()[i];
          index_.emplace(FoldedAscii(member.name.Text()), &member.value);
        }
      }
    }
    const auto found = index_.find(FoldedAscii(name));
    return found == index_.end() ? nullptr : found->second;
  }

  JsonDoc& doc_;
  const JsonValue* root_;
  const JsonValue* packages_;
  uint64_t limit_;
  uint64_t entries_ = 0;
  std::unordered_set<const JsonValue*> expanded_;
  bool indexed_ = false;
  std::unordered_map<std::u16string, const JsonValue*> index_;
};

// The lists keep what the record held before the load, ahead of what it read.
void TakeRead(AppManifest& read, AppManifest& m) {
  read.PredownloadFiles.splice(read.PredownloadFiles.begin(), m.PredownloadFiles);
  read.InstantDownloadFiles.splice(read.InstantDownloadFiles.begin(), m.InstantDownloadFiles);
  read.RegisterFiles.splice(read.RegisterFiles.begin(), m.RegisterFiles);
  read.RuntimeModules.splice(read.RuntimeModules.begin(), m.RuntimeModules);
  read.IniConfigFiles.splice(read.IniConfigFiles.begin(), m.IniConfigFiles);
  m = std::move(read);
}

class ManifestWriter {
 public:
  explicit ManifestWriter(JsonBuilder& builder) : builder_(builder) {}

  void Write(const AppManifest& m) {
    JsonContainer root(builder_, builder_.BeginRoot());
    root.AddString(u"Format", u"1.0");
    root.AddString(u"Version", m.Version);
    root.AddString(u"UpdateGuid", m.UpdateGuid);
    root.AddString(u"UserGuid", m.UserGuid);
    root.AddString(u"StartupFile", m.StartupFile);
    root.AddBool(u"Is32Bit", m.Is32Bit);
    root.AddBool(u"EncryptQvdFiles", m.EncryptQvdFiles);
    root.AddBool(u"FullDownload", m.FullDownload);
    root.AddString(u"PreloadEventCommands", m.PreloadEventCommands);
    root.AddBool(u"RunCommandAsAdmin", m.RunCommandAsAdmin);
    root.AddBool(u"AlwaysRunCommand", m.AlwaysRunCommand);
    root.AddString(u"RuntimeVersion", m.RuntimeVersion);
    root.AddInt(u"StartMode", m.StartMode);
    root.AddBool(u"IsVerOffCheck", m.IsVerOffCheck);
    root.AddBool(u"CreateDesktopShortcut", m.CreateDesktopShortcut);
    root.AddBool(u"CreateStartMenuShortcut", m.CreateStartMenuShortcut);
    root.AddBool(u"CreateAppUninstallShortcut", m.CreateAppUninstallShortcut);
    root.AddBool(u"ShowStartAnimatedWindow", m.ShowStartAnimatedWindow);
    root.AddBool(u"CheckQvdValidaty", m.CheckQvdValidaty);
    root.AddString(u"AppShortcutName", m.AppShortcutName);
    root.AddString(u"AppShortcutImage", m.AppShortcutImage);
    root.AddBool(u"SaveDynamicCommandLineArgs", m.SaveDynamicCommandLineArgs);
    root.AddString(u"Arguments", m.Arguments);
    root.AddInt(u"WebViewType", m.WebViewType);
    AddFiles(root, u"PredownloadFiles", m.PredownloadFiles);
    JsonContainer packages(builder_, jsonflags::kObject);
    for (const AppFileEntry& entry : m.PredownloadFiles) {
      if (entry.Extractable) AddFiles(packages, entry.Name, entry.Packages);
    }
    root.AddValue(u"Packages", packages);
    AddFiles(root, u"InstantDownloadFiles", m.InstantDownloadFiles);
    JsonContainer registerFiles(builder_, jsonflags::kArray);
    for (const RegisterFileEntry& entry : m.RegisterFiles) registerFiles.PushString(entry.Path);
    root.AddValue(u"RegisterFiles", registerFiles);
    JsonContainer modules(builder_, jsonflags::kArray);
    for (const std::u16string& name : m.RuntimeModules) modules.PushString(name);
    root.AddValue(u"RuntimeModules", modules);
    JsonContainer hublane(builder_, jsonflags::kObject);
    hublane.AddString(u"webapiurl", m.webapiurl);
    hublane.AddString(u"modelname", m.modelname);
    root.AddValue(u"hublane", hublane);
    JsonContainer iniFiles(builder_, jsonflags::kArray);
    for (const IniConfigEntry& entry : m.IniConfigFiles) {
      JsonContainer object(builder_, jsonflags::kObject);
      object.AddString(u"FileName", entry.FileName);
      object.AddInt(u"UpdateType", entry.UpdateType);
      Push(iniFiles, object);
    }
    root.AddValue(u"IniConfigFiles", iniFiles);
  }

 private:
  void Push(JsonContainer& array, JsonContainer& element) {
    array.Target()->PushBack(*element.Target(), builder_.Pool());
  }

  void AddFiles(JsonContainer& object, std::u16string_view name, const std::list<AppFileEntry>& files) {
    JsonContainer array(builder_, jsonflags::kArray);
    for (const AppFileEntry& entry : files) {
      JsonContainer file(builder_, jsonflags::kObject);
      file.AddString(u"Name", entry.Name);
      file.AddString(u"Path", entry.Path);
      file.AddString(u"HashCode", entry.HashCode);
      file.AddBool(u"Extractable", entry.Extractable);
      // The unsigned value of the 32 bits: -1 is written 4294967295.
      JsonContainer size(builder_, jsonflags::kNull);
      size.Target()->SetNumber(jsonflags::kUint32, uint32_t(entry.Size));
      file.AddValue(u"Size", size);
      Push(array, file);
    }
    object.AddValue(name, array);
  }

  JsonBuilder& builder_;
};

}  // namespace

// A document past the entry limit is refused as content the format cannot take, the record
// untouched.
int ReadAppManifest(JsonDoc& doc, AppManifest& manifest) {
  AppManifest read{};
  if (!ManifestReader(doc).Read(read)) return kConfigBadContent;
  TakeRead(read, manifest);
  return 0;
}

void WriteAppManifest(const AppManifest& manifest, JsonBuilder& builder) { ManifestWriter(builder).Write(manifest); }

void ClearAppManifest(AppManifest& manifest) {
  manifest.PredownloadFiles.clear();
  manifest.InstantDownloadFiles.clear();
  manifest.RegisterFiles.clear();
  manifest.RuntimeModules.clear();
  manifest.IniConfigFiles.clear();
  manifest.AppName.clear();
}

std::u16string RelativeKey(const std::u16string& path, const std::u16string& name) {
  if (path.empty()) return name;
  return path.back() == u'\\' ? path + name : path + u'\\' + name;
}

}  // namespace deployconf
