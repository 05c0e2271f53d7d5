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

// One JSON member of a manifest record: its key and the member it is read into and written from.
// The reader and the writer both walk the tables below, so a member cannot be added to one only.
template <class Record>
struct MemberField {
  // Tells which of the two member pointers is set: text for Text, number for the other three
  // kinds. The other pointer is null, so the kind must be tested before either is used.
  enum Kind { Text, Flag, Int, Unsigned };  // Unsigned: written as the unsigned value of its 32 bits
  std::u16string_view key;
  Kind kind;
  std::u16string Record::*text;
  int32_t Record::*number;
};

template <class Record>
constexpr MemberField<Record> TextField(std::u16string_view key, std::u16string Record::*text) {
  return {key, MemberField<Record>::Text, text, nullptr};
}
// The kind passed here must be one of the numeric ones. With Text, the reader and the writer would
// both go through the null text pointer.
template <class Record>
constexpr MemberField<Record> NumberField(std::u16string_view key, typename MemberField<Record>::Kind kind,
                                          int32_t Record::*number) {
  return {key, kind, nullptr, number};
}

using Root = MemberField<AppManifest>;
using File = MemberField<AppFileEntry>;

// The root's members 2 to 24 in written order ("Format" is written as a constant, the lists after).
constexpr Root kRootFields[] = {
    TextField(u"Version", &AppManifest::Version),
    TextField(u"UpdateGuid", &AppManifest::UpdateGuid),
    TextField(u"UserGuid", &AppManifest::UserGuid),
    TextField(u"StartupFile", &AppManifest::StartupFile),
    NumberField(u"Is32Bit", Root::Flag, &AppManifest::Is32Bit),
    NumberField(u"EncryptQvdFiles", Root::Flag, &AppManifest::EncryptQvdFiles),
    NumberField(u"FullDownload", Root::Flag, &AppManifest::FullDownload),
    TextField(u"PreloadEventCommands", &AppManifest::PreloadEventCommands),
    NumberField(u"RunCommandAsAdmin", Root::Flag, &AppManifest::RunCommandAsAdmin),
    NumberField(u"AlwaysRunCommand", Root::Flag, &AppManifest::AlwaysRunCommand),
    TextField(u"RuntimeVersion", &AppManifest::RuntimeVersion),
    NumberField(u"StartMode", Root::Int, &AppManifest::StartMode),
    NumberField(u"IsVerOffCheck", Root::Flag, &AppManifest::IsVerOffCheck),
    NumberField(u"CreateDesktopShortcut", Root::Flag, &AppManifest::CreateDesktopShortcut),
    NumberField(u"CreateStartMenuShortcut", Root::Flag, &AppManifest::CreateStartMenuShortcut),
    NumberField(u"CreateAppUninstallShortcut", Root::Flag, &AppManifest::CreateAppUninstallShortcut),
    NumberField(u"ShowStartAnimatedWindow", Root::Flag, &AppManifest::ShowStartAnimatedWindow),
    NumberField(u"CheckQvdValidaty", Root::Flag, &AppManifest::CheckQvdValidaty),
    TextField(u"AppShortcutName", &AppManifest::AppShortcutName),
    TextField(u"AppShortcutImage", &AppManifest::AppShortcutImage),
    NumberField(u"SaveDynamicCommandLineArgs", Root::Flag, &AppManifest::SaveDynamicCommandLineArgs),
    TextField(u"Arguments", &AppManifest::Arguments),
    NumberField(u"WebViewType", Root::Int, &AppManifest::WebViewType),
};

// An entry's packages have no row here, because the document keeps them apart from the entry, in
// the root's "Packages" object under the entry's name. The reader and the writer each handle that
// link on their own.
constexpr File kFileFields[] = {
    TextField(u"Name", &AppFileEntry::Name),
    TextField(u"Path", &AppFileEntry::Path),
    TextField(u"HashCode", &AppFileEntry::HashCode),
    NumberField(u"Extractable", File::Flag, &AppFileEntry::Extractable),
    NumberField(u"Size", File::Unsigned, &AppFileEntry::Size),
};

// Serves one read of one document. The entry count and the set of expanded package lists carry
// over from one Files call to the next, so the limit covers both download lists and their packages
// together. It holds pointers into the document, which must outlive it.
class ManifestReader {
 public:
  // A negative limit setting is raised to 0 before the cast. Without that, -1 would turn into the
  // largest 64-bit value and switch the limit off. With 0, the first file entry is already
  // refused, while a manifest without file entries still loads.
  explicit ManifestReader(JsonDoc& doc)
      : doc_(doc),
        root_(doc.root),
        packages_(values::Member(doc, doc.root, u"Packages")),
        limit_(uint64_t(std::max(0L, qv::settings::GetInt("ManifestEntryLimit")))) {}

  std::u16string Text(const JsonValue* object, std::u16string_view name) { return values::Text(doc_, object, name); }
  int32_t Flag(const JsonValue* object, std::u16string_view name) {
    return values::IsTrue(values::Member(doc_, object, name)) ? 1 : 0;
  }
  // Bits starts at 0, so a member from which no number is stored reads as 0. The 32 bits are then
  // taken as signed: 4294967295 becomes -1, which the writer's Unsigned kind turns back into
  // 4294967295.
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
    // One suspended list of the walk: where to go on in it, and the record list that receives its
    // entries.
    struct Level {
      const JsonValue* list;
      uint32_t next;
      std::list<AppFileEntry>* into;
    };
    std::vector<Level> levels{{list, 0, &files}};
    while (!levels.empty()) {
      // This reference points into the vector, so the push at the end of the loop body may
      // invalidate it. Nothing may use level after that push.
      Level& level = levels.back();
      // The position moves on before any descent, so a parent list resumes at its next entry once
      // the child level is popped. A null entry marks the end of a list.
      const JsonValue* object = values::EntryAt(level.list, level.next++);
      if (!object) {
        levels.pop_back();
        continue;
      }
      // Counts before comparing: with a limit of 3 the third entry is kept and the fourth ends the
      // read.
      if (++entries_ > limit_) return false;
      // The address of entry.Packages may be stored in a level because list nodes stay in place
      // while later entries are appended.
      AppFileEntry& entry = level.into->emplace_back();
      Fields(object, kFileFields, entry);
      if (!entry.Extractable) continue;
      const JsonValue* packages = PackagesOf(entry.Name);
      // Marking the list before descending also ends cycles. If a.zip's package list names an
      // extractable a.zip again, that inner entry is kept with empty Packages and the walk goes
      // on.
      if (packages && expanded_.insert(packages).second) levels.push_back({packages, 0, &entry.Packages});
    }
    return true;
  }

  // On false the record is left partly filled, so the caller must pass one it can throw away.
  bool Read(AppManifest& m) {
    m.Format = Text(root_, u"Format");
    Fields(root_, kRootFields, m);
    // The order matters for a package list that both download lists use: it is expanded under the
    // predownload entry, and the instant-download entry gets no packages.
    if (!Files(List(u"PredownloadFiles"), m.PredownloadFiles) ||
        !Files(List(u"InstantDownloadFiles"), m.InstantDownloadFiles))
      return false;
    values::ForEachEntry(List(u"RegisterFiles"), [&](const JsonValue* path) {
      // Elements that are not text are skipped without failing the read. Kind has no source in the
      // document and is set to 0.
      if (path->IsText()) m.RegisterFiles.push_back({std::u16string(path->Text()), 0});
    });
    values::ForEachEntry(List(u"RuntimeModules"), [&](const JsonValue* name) {
      if (name->IsText()) m.RuntimeModules.emplace_back(name->Text());
    });
    const JsonValue* hublane = List(u"hublane");
    m.webapiurl = Text(hublane, u"webapiurl");
    m.modelname = Text(hublane, u"modelname");
    m.AppName = Text(hublane, u"AppName");
    values::ForEachEntry(List(u"IniConfigFiles"), [&](const JsonValue* object) {
      // A type of 0, whether absent or written so, becomes 2, the default that AppFileInfo also
      // has; a type of 3 stays 3.
      const int32_t type = Integer(object, u"UpdateType");
      m.IniConfigFiles.push_back({Text(object, u"FileName"), type ? type : 2});
    });
    return true;
  }

 private:
  template <class Record, size_t N>
  void Fields(const JsonValue* object, const MemberField<Record> (&table)[N], Record& record) {
    for (const MemberField<Record>& field : table) {
      if (field.kind == MemberField<Record>::Text) {
        record.*field.text = Text(object, field.key);
      } else {
        const bool flag = field.kind == MemberField<Record>::Flag;
        // Int and Unsigned are read the same way, since they differ only in how the 32 bits are
        // written.
        record.*field.number = flag ? Flag(object, field.key) : Integer(object, field.key);
      }
    }
  }

  // The "Packages" member of a name as the member lookup finds it (the first, ASCII case ignored),
  // through an index made at the first use, so that many names cost no quadratic search.
  const JsonValue* PackagesOf(const std::u16string& name) {
    // The flag is set even if there is no "Packages" object, so the check is made once and every
    // lookup then finds an empty index.
    if (!indexed_) {
      indexed_ = true;
      if (packages_ && packages_->IsObject()) {
        for (uint32_t i = 0, n = packages_->Count(); i < n; ++i) {
          const JsonMember& member = packages_->Members()[i];
          // An existing key is not replaced by emplace, which is what makes the first member win:
          // with "A.zip" followed by "a.zip", both names lead to the value of "A.zip".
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
  // Holds the addresses of package lists rather than names, so spellings that differ only in case
  // count as the same list.
  std::unordered_set<const JsonValue*> expanded_;
  bool indexed_ = false;
  std::unordered_map<std::u16string, const JsonValue*> index_;
};

// The lists keep what the record held before the load, ahead of what it read.
void TakeRead(AppManifest& read, AppManifest& m) {
  // Splicing has to come before the assignment below, which would otherwise discard the old
  // entries. With a in the record and b just read, the result is a, b; the nodes are moved, not
  // copied.
  read.PredownloadFiles.splice(read.PredownloadFiles.begin(), m.PredownloadFiles);
  read.InstantDownloadFiles.splice(read.InstantDownloadFiles.begin(), m.InstantDownloadFiles);
  read.RegisterFiles.splice(read.RegisterFiles.begin(), m.RegisterFiles);
  read.RuntimeModules.splice(read.RuntimeModules.begin(), m.RuntimeModules);
  read.IniConfigFiles.splice(read.IniConfigFiles.begin(), m.IniConfigFiles);
  // Strings and numbers are replaced outright, including by the empty or zero value of a member
  // the document lacks.
  m = std::move(read);
}

// The order of the calls in Write is the order of the members in the document. Each nested list or
// object is filled in a container of its own and then added to its parent.
class ManifestWriter {
 public:
  explicit ManifestWriter(JsonBuilder& builder) : builder_(builder) {}

  void Write(const AppManifest& m) {
    JsonContainer root(builder_, builder_.BeginRoot());
    root.AddString(u"Format", u"1.0");
    Fields(root, kRootFields, m);
    AddFiles(root, u"PredownloadFiles", m.PredownloadFiles);
    JsonContainer packages(builder_, jsonflags::kObject);
    for (const AppFileEntry& entry : m.PredownloadFiles) {
      // The entry's name becomes the member key, the same one PackagesOf looks up on reading. An
      // extractable entry without packages still gets an empty array.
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
  template <class Record, size_t N>
  void Fields(JsonContainer& object, const MemberField<Record> (&table)[N], const Record& record) {
    for (const MemberField<Record>& field : table) {
      switch (field.kind) {
        case MemberField<Record>::Text: object.AddString(field.key, record.*field.text); break;
        // Any nonzero value is written as true, so a flag holding 5 comes back as 1.
        case MemberField<Record>::Flag: object.AddBool(field.key, record.*field.number != 0); break;
        case MemberField<Record>::Int: object.AddInt(field.key, record.*field.number); break;
        case MemberField<Record>::Unsigned: {
          // The unsigned value of the 32 bits: -1 is written 4294967295.
          JsonContainer number(builder_, jsonflags::kNull);
          number.Target()->SetNumber(jsonflags::kUint32, uint32_t(record.*field.number));
          object.AddValue(field.key, number);
          break;
        }
      }
    }
  }

  void Push(JsonContainer& array, JsonContainer& element) {
    array.Target()->PushBack(*element.Target(), builder_.Pool());
  }

  // Writes only the table's members of each entry; nested packages are left to Write. An empty
  // list gives an empty array, not an absent member.
  void AddFiles(JsonContainer& object, std::u16string_view name, const std::list<AppFileEntry>& files) {
    JsonContainer array(builder_, jsonflags::kArray);
    for (const AppFileEntry& entry : files) {
      JsonContainer file(builder_, jsonflags::kObject);
      Fields(file, kFileFields, entry);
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
  // Reading goes into a zeroed scratch record because Read can stop halfway at the limit. The
  // caller's record is touched only once the whole document has been accepted.
  AppManifest read{};
  if (!ManifestReader(doc).Read(read)) return kConfigBadContent;
  TakeRead(read, manifest);
  return 0;
}

void WriteAppManifest(const AppManifest& manifest, JsonBuilder& builder) { ManifestWriter(builder).Write(manifest); }

// Needed before a record is loaded again, since TakeRead puts the old list entries ahead of the
// new ones. The other strings and the numbers keep their old values here and are overwritten by
// the next successful read.
void ClearAppManifest(AppManifest& manifest) {
  manifest.PredownloadFiles.clear();
  manifest.InstantDownloadFiles.clear();
  manifest.RegisterFiles.clear();
  manifest.RuntimeModules.clear();
  manifest.IniConfigFiles.clear();
  manifest.AppName.clear();
}

// "bin" and "a.dll" give "bin\a.dll", and so do "bin\" and "a.dll"; an empty path gives the bare
// name. Only a backslash counts as a separator already present.
std::u16string RelativeKey(const std::u16string& path, const std::u16string& name) {
  if (path.empty()) return name;
  return path.back() == u'\\' ? path + name : path + u'\\' + name;
}

}  // namespace deployconf
