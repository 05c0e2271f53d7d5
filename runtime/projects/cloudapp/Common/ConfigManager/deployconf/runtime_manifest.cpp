// The runtime manifest object: one JSON document whose "modules" and "groups" arrays it
// queries and edits in place, and saves as a whole.
#include "runtime_manifest.h"

#include "ascii_case.h"
#include "guarded.h"
#include "json_values.h"
#include "text_encoding.h"

#include <algorithm>
#include <memory>

namespace deployconf {
namespace {

// Strips spaces and tabs from both ends: " copy\t" has its first kept character at 1 and its last
// at 4, giving four characters. Blank text returns early, since substr from npos would throw.
std::u16string Trimmed(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u" \t") - first + 1));
}

// Where module files go: the end of a list, or a map under their relative paths.
auto Appender(AppFileList& files) {
  return [&files](AppFileInfo&& file) { files.push_back(std::move(file)); };
}
// The move out of file happens inside emplace, after RelativeKey has read Path and Name; std::move
// itself only casts.
auto Inserter(AppFileMap& files) {
  return [&files](AppFileInfo&& file) { files.emplace(RelativeKey(file.Path, file.Name), std::move(file)); };
}

// Lookups go from the root to a list and then to an element, and hand out pointers straight into
// the document, so none may be kept across an edit that grows or shifts its list. The module
// setters need an existing module and return false otherwise; AddModule, AddGroup and the version
// and format setters first create a document if none is loaded.
class CRuntimeManifest final : public IRuntimeManifest {
 public:
  // Deletes the object, so the caller's pointer is dead afterwards.
  void Release() override { Destroy(1); }
  bool Load(const char* path, std::u16string& message) override;
  bool IsLoaded() override { return loaded_; }
  bool GetModuleNames(Names& names) override {
    values::ForEachEntry(Modules(), [&](const JsonValue* module) {
      const WCHAR* name = nullptr;
      // Entries without a string name are left out, and the names are added to whatever the
      // caller's list already holds.
      if (doc().TryGetString(module, u"name", &name) == 1) names.emplace_back(name);
    });
    return true;
  }
  bool ModuleNeedsExtract(const std::u16string& name, bool* needs) override;
  bool GetOption(const std::u16string& name, int32_t* option) override;
  // On failure the caller's text is left as it was.
  bool GetDescription(const std::u16string& name, std::u16string& text) override {
    const JsonValue* module = FindModule(name);
    const WCHAR* description = nullptr;
    if (!module || doc().TryGetString(module, u"description", &description) != 1) return false;
    text = description;
    return true;
  }
  bool GetGroupId(const std::u16string& name, int32_t* id) override {
    const JsonValue* value = values::Member(doc(), FindModule(name), u"groupid");
    *id = values::Int32Or(value, 0);
    // The result tells a stored 0 from the 0 that stands for a missing or non-integer id.
    return values::IsInt32(value);
  }
  bool RemoveModule(std::u16string name) override;
  // An unknown module gives 0 and false, while a known module without a clienttype gives 1 and
  // true.
  bool GetClientType(const std::u16string& name, int32_t* type) override {
    const JsonValue* module = FindModule(name);
    *type = module ? values::Int32Or(values::Member(doc(), module, u"clienttype"), 1) : 0;
    return module != nullptr;
  }
  // Adds to the list without clearing it, and a module named twice contributes its files twice.
  bool GetModuleFiles(const Names& names, AppFileList& files) override { return NamedFiles(names, Appender(files)); }
  bool GetModuleFiles(const std::u16string& name, AppFileList& files) override {
    return NamedFiles({name}, Appender(files));
  }
  bool GetAllFiles(AppFileList& files) override { return AllFiles(Appender(files)); }
  bool GetVersion(std::u16string& text) override { return RootText(u"version", text); }
  bool GetFormat(std::u16string& text) override { return RootText(u"format", text); }
  bool GetModuleFileMap(const Names& names, AppFileMap& files) override { return NamedFiles(names, Inserter(files)); }
  bool GetModuleFileMap(const std::u16string& name, AppFileMap& files) override {
    return NamedFiles({name}, Inserter(files));
  }
  bool GetAllFileMap(AppFileMap& files) override { return AllFiles(Inserter(files)); }
  // A save that fails is reported.
  bool Save(const char* path) override {
    // Load and EnsureDocument set the root on the document only, so the builder is given the
    // current one just before it writes.
    document_->builder.root = doc().root;
    return document_->builder.SaveFile(AnsiToUtf16(path).c_str()) == 0;
  }
  bool AddModule(const std::u16string& name) override;
  bool SetModulePackage(const std::u16string& name, bool packaged) override;
  bool SetOption(const std::u16string& name, int32_t option) override { return SetInteger(name, u"option", option); }
  // Cannot create a module; an unknown name returns false and changes nothing.
  bool SetDescription(const std::u16string& name, const char* text) override {
    JsonValue* module = FindModule(name);
    if (!module) return false;
    Put(module, u"description", String(AnsiToUtf16(text)));
    return true;
  }
  bool SetGroupId(const std::u16string& name, int32_t id) override { return SetInteger(name, u"groupid", id); }
  bool SetClientType(const std::u16string& name, int32_t type) override {
    return SetInteger(name, u"clienttype", type);
  }
  bool SetFiles(const std::u16string& name, const AppFileList& files) override;
  bool SetVersion(const std::u16string& text) override { return SetRootText(u"version", text); }
  bool SetFormat(const std::u16string& text) override { return SetRootText(u"format", text); }
  bool AddGroup(int32_t id, const char* name) override;
  bool RemoveGroup(int32_t id) override;
  bool Reserved30() override { return true; }
  bool GetGroupIds(std::vector<int32_t>& ids) override {
    if (!loaded_) return false;
    // A group without a usable id is listed as 0, matching how FindGroup sees it.
    values::ForEachEntry(Groups(), [&](const JsonValue* group) { ids.push_back(GroupId(group)); });
    return true;
  }
  bool GetGroupName(int32_t id, std::u16string& text) override {
    const WCHAR* name = nullptr;
    if (doc().TryGetString(FindGroup(id), u"name", &name) != 1) return false;
    text = name;
    return true;
  }
  bool Reserved33() override { return true; }
  bool GetGroupDbi(int32_t id, bool* dbi) override {
    *dbi = false;
    const JsonValue* value = values::Member(doc(), FindGroup(id), u"dbi");
    // Only a real boolean counts: a dbi stored as the number 1 returns false and leaves the output
    // false.
    if (!values::IsBool(value)) return false;
    *dbi = values::IsTrue(value);
    return true;
  }
  // Bit 0 of flags decides whether the object goes too: 1 deletes it, while 0 or 2 drops only the
  // document. In the latter case document_ is null, so no method that reaches doc() may follow.
  void Destroy(unsigned flags) override {
    document_.reset();
    if (flags & 1) delete this;
  }

 private:
  // The builder saves the document it sits on.
  struct Document {
    // The builder holds this member's address, so a Document must stay where it was created; it is
    // replaced by swapping the owning pointer. Being declared first, doc also outlives the
    // builder.
    JsonDoc doc;
    JsonBuilder builder{&doc};
  };

  // Private, so the object has to live on the heap and end through Release or Destroy.
  ~CRuntimeManifest() = default;

  JsonDoc& doc() { return document_->doc; }
  JsonPoolAllocator& pool() { return document_->doc.Pool(); }

  // Looked up at each use: appending to the root may move its members.
  JsonValue* RootArray(std::u16string_view name) {
    // This check makes lookups on an unloaded object find nothing, whatever a failed parse left in
    // the document.
    if (!loaded_) return nullptr;
    JsonValue* list = values::Member(doc(), doc().root, name);
    return list && list->Flags() == jsonflags::kArray ? list : nullptr;
  }
  JsonValue* Modules() { return RootArray(u"modules"); }
  JsonValue* Groups() { return RootArray(u"groups"); }

  // The first match wins. The pointer refers to the list's own storage and goes stale once the
  // list grows or an element is removed.
  template <class Match>
  JsonValue* FindElement(JsonValue* list, Match match) {
    if (!list) return nullptr;
    JsonValue* elements = list->Elements();
    for (uint32_t i = 0, n = list->Count(); i < n; ++i) {
      if (match(&elements[i])) return &elements[i];
    }
    return nullptr;
  }
  // Ignores letter case, unlike RemoveModule, which compares names exactly.
  JsonValue* FindModule(std::u16string_view name) {
    return FindElement(Modules(), [&](const JsonValue* module) {
      const WCHAR* text = nullptr;
      return doc().TryGetString(module, u"name", &text) == 1 && EqualsIgnoringCase(text, name);
    });
  }
  // A group with no id counts as 0, so looking up or removing group 0 can hit it.
  int32_t GroupId(const JsonValue* group) { return values::Int32Or(values::Member(doc(), group, u"groupid"), 0); }
  JsonValue* FindGroup(int32_t id) {
    return FindElement(Groups(), [&](const JsonValue* group) { return GroupId(group) == id; });
  }
  // Closes the gap and keeps the order: removing index 1 of 5 moves the 3 values behind it. The
  // ranges overlap, hence memmove, and the element must belong to this list.
  static void RemoveElement(JsonValue* list, JsonValue* element) {
    JsonValue* end = list->Elements() + list->Count();
    std::memmove(static_cast<void*>(element), element + 1, size_t(end - element - 1) * sizeof(JsonValue));
    list->SetCount(list->Count() - 1);
  }

  AppFileInfo FileInfo(const JsonValue* file) {
    AppFileInfo info;
    info.Name = values::Text(doc(), file, u"name");
    info.Path = values::Text(doc(), file, u"path");
    info.Action = Trimmed(values::Text(doc(), file, u"action"));
    info.HashCode = values::Text(doc(), file, u"hashcode");
    // The result of Get32Bits is not looked at, so the size needs a defined starting value.
    uint32_t size = 0;
    values::Get32Bits(values::Member(doc(), file, u"size"), &size);
    info.Size = size;
    info.Extractable = values::IsTrue(values::Member(doc(), file, u"isneedextract"));
    info.PackageName = values::Text(doc(), file, u"packagename");
    return info;
  }
  // Takes the sink by reference so that one sink can collect the files of several modules.
  template <class Sink>
  void ModuleFiles(const JsonValue* module, Sink& sink) {
    values::ForEachEntry(values::Member(doc(), module, u"files"), [&](const JsonValue* file) { sink(FileInfo(file)); });
  }

  // The files of the named modules (unknown names give none), or of every module.
  template <class Sink>
  bool NamedFiles(const Names& names, Sink sink) {
    for (const std::u16string& name : names) ModuleFiles(FindModule(name), sink);
    return true;
  }
  template <class Sink>
  bool AllFiles(Sink sink) {
    values::ForEachEntry(Modules(), [&](const JsonValue* module) { ModuleFiles(module, sink); });
    return true;
  }

  // Unloaded, the text is left alone; loaded, it is assigned even when the member is not found, so
  // the result is what tells the two apart.
  bool RootText(std::u16string_view name, std::u16string& text) {
    if (!loaded_) return false;
    const WCHAR* value = u"";
    const bool found = doc().TryGetString(doc().root, name, &value) == 1;
    text = value;
    return found;
  }

  // Callers pass temporaries such as the result of AnsiToUtf16, so the value must not depend on
  // the view after the call. It belongs to the current document's pool and must not be carried
  // into another document.
  JsonValue String(std::u16string_view text) {
    JsonValue value;
    value.SetString(text, pool());
    return value;
  }
  static JsonValue Integer(int32_t number) {
    JsonValue value;
    value.SetNumber(jsonflags::kInt32, number);
    return value;
  }
  static JsonValue Empty(uint16_t flags) {
    JsonValue value;
    value.SetEmpty(flags);
    return value;
  }
  // Does not look for an existing key, so it suits freshly built objects; on others go through
  // Put, or the key may appear twice.
  void Append(JsonValue* object, std::u16string_view key, const JsonValue& value) {
    object->AddMember(String(key), value, pool());
  }
  // Replaces the member's value in its place, or appends the member.
  void Put(JsonValue* object, std::u16string_view key, const JsonValue& value) {
    if (JsonValue* old = values::Member(doc(), object, key)) {
      *old = value;
    } else {
      Append(object, key, value);
    }
  }
  bool SetInteger(std::u16string_view name, std::u16string_view key, int32_t number) {
    JsonValue* module = FindModule(name);
    if (!module) return false;
    Put(module, key, Integer(number));
    return true;
  }
  bool SetRootText(std::u16string_view name, std::u16string_view text) {
    EnsureDocument();
    Put(doc().root, name, String(text));
    return true;
  }

  // An object that is not loaded starts over with {"modules": [], "groups": []}.
  void EnsureDocument() {
    if (loaded_) return;
    // Also discards whatever a failed Load left behind. The root has to be allocated after this
    // line, so that it comes from the new document's pool.
    document_ = std::make_unique<Document>();
    auto* root = static_cast<JsonValue*>(pool().Malloc(sizeof(JsonValue)));
    root->SetEmpty(jsonflags::kObject);
    // Added through the local root because Modules() and Groups() return null until loaded_ is set
    // at the end.
    Append(root, u"modules", Empty(jsonflags::kArray));
    Append(root, u"groups", Empty(jsonflags::kArray));
    doc().root = root;
    loaded_ = true;
  }

  // Starts with an empty document so that doc() is usable before the first Load.
  std::unique_ptr<Document> document_ = std::make_unique<Document>();
  // True means the root has a "modules" array. It says nothing about "groups", which a loaded file
  // may lack.
  bool loaded_ = false;
};

bool CRuntimeManifest::Load(const char* path, std::u16string& message) {
  return Guarded(false, [&] {
    const std::u16string file = AnsiToUtf16(path);
    // Parsed on the side, so a file that cannot be opened leaves the current document and its
    // loaded state untouched.
    auto parsed = std::make_unique<Document>();
    const int result = parsed->doc.ParseFile(file.c_str());
    if (result == 1) {
      message = u"Failed to open the file \"" + file + u"\".";
      return false;
    }
    // From here the old document is gone, even if parsing failed. With loaded_ cleared, a later
    // AddModule or SetVersion starts from an empty manifest instead of the broken one.
    document_ = std::move(parsed);
    loaded_ = false;
    if (result != 0) {
      message = u"Failed to parse the file \"" + file + u"\".";
      return false;
    }
    const JsonValue* modules = values::Member(doc(), doc().root, u"modules");
    if (!modules || modules->Flags() != jsonflags::kArray) {
      message = u"Failed to parse the file \"" + file + u"\". Invalid json member \"modules\".";
      return false;
    }
    message.clear();
    return loaded_ = true;
  });
}

// The result equals the output flag, so false covers both an unknown module and one with nothing
// to extract.
bool CRuntimeManifest::ModuleNeedsExtract(const std::u16string& name, bool* needs) {
  *needs = false;
  values::ForEachEntry(values::Member(doc(), FindModule(name), u"files"), [&](const JsonValue* file) {
    if (values::IsTrue(values::Member(doc(), file, u"isneedextract"))) *needs = true;
  });
  return *needs;
}

// Accepts a boolean as 1 or 0, or an integer as it stands. If the option is missing or of another
// type, the output keeps the caller's value although the result is true, so set it before the
// call.
bool CRuntimeManifest::GetOption(const std::u16string& name, int32_t* option) {
  const JsonValue* module = FindModule(name);
  if (!module) {
    *option = 1;
    return false;
  }
  const JsonValue* value = values::Member(doc(), module, u"option");
  if (values::IsBool(value)) *option = values::IsTrue(value) ? 1 : 0;
  if (values::IsInt32(value)) *option = value->Int32();
  return true;
}

// The comparison is exact: "core" does not remove a module named "Core", although the other
// methods would find it.
bool CRuntimeManifest::RemoveModule(std::u16string name) {
  JsonValue* modules = Modules();
  JsonValue* module = FindElement(modules, [&](const JsonValue* m) {
    const WCHAR* text = nullptr;
    return doc().TryGetString(m, u"name", &text) == 1 && name == text;
  });
  if (!module) return false;
  RemoveElement(modules, module);
  return true;
}

// A name that already exists, in any letter case, counts as success and is left unchanged. A new
// module gets only its name; the other members appear once their setters run.
bool CRuntimeManifest::AddModule(const std::u16string& name) {
  EnsureDocument();
  if (FindModule(name)) return true;
  JsonValue module = Empty(jsonflags::kObject);
  Append(&module, u"name", String(name));
  // The list cannot be null here, since a loaded document has a "modules" array and EnsureDocument
  // makes one otherwise.
  Modules()->PushBack(module, pool());
  return true;
}

// Reads the module's files, edits the copy and writes it back through SetFiles. Packaging "core"
// with a.dll and b.dll gives core.zip first, then both files with core.zip as their package. The
// package takes the caller's spelling of the name, not the stored one.
bool CRuntimeManifest::SetModulePackage(const std::u16string& name, bool packaged) {
  if (!FindModule(name)) return false;
  AppFileList files;
  GetModuleFiles(name, files);
  const std::u16string package = name + u".zip";
  if (packaged) {
    const bool hasPackage = std::any_of(files.begin(), files.end(), [](const AppFileInfo& f) { return f.Extractable; });
    for (AppFileInfo& file : files) {
      if (!file.Extractable) file.PackageName = package;
    }
    // An extractable record already present is kept under its own name and no second one is added,
    // so packaging twice does not pile up records.
    if (!hasPackage) {
      AppFileInfo& record = files.emplace_front();
      record.Name = package;
      record.Extractable = true;
    }
  } else {
    // Undoes packaging: the archive records go, and the remaining files no longer name a package.
    files.remove_if([](const AppFileInfo& f) { return f.Extractable; });
    for (AppFileInfo& file : files) file.PackageName.clear();
  }
  return SetFiles(name, files);
}

// Replaces the whole list with newly built objects, so any member of an old file object other than
// these seven is dropped. An empty list writes an empty array.
bool CRuntimeManifest::SetFiles(const std::u16string& name, const AppFileList& files) {
  JsonValue* module = FindModule(name);
  if (!module) return false;
  JsonValue array = Empty(jsonflags::kArray);
  for (const AppFileInfo& file : files) {
    JsonValue object = Empty(jsonflags::kObject);
    Append(&object, u"name", String(file.Name));
    // A size of 3000000000 is therefore stored as -1294967296, which has the same 32 bits.
    Append(&object, u"size", Integer(int32_t(uint32_t(file.Size))));  // the low 32 bits, as peers read them
    Append(&object, u"path", String(file.Path));
    Append(&object, u"action", String(file.Action));
    Append(&object, u"hashcode", String(file.HashCode));
    Append(&object, u"isneedextract", Empty(file.Extractable ? jsonflags::kTrue : jsonflags::kFalse));
    Append(&object, u"packagename", String(file.PackageName));
    array.PushBack(object, pool());
  }
  Put(module, u"files", array);
  return true;
}

// Does not check for an id already in use; lookups then find the earlier group. No dbi is written,
// so GetGroupDbi returns false for the new group.
bool CRuntimeManifest::AddGroup(int32_t id, const char* name) {
  EnsureDocument();
  JsonValue* groups = Groups();
  // A loaded file may have no "groups" array, and none is created for it here.
  if (!groups) return false;
  JsonValue group = Empty(jsonflags::kObject);
  Append(&group, u"groupid", Integer(id));
  Append(&group, u"name", String(AnsiToUtf16(name)));
  groups->PushBack(group, pool());
  return true;
}

// Removes the first group with the id and leaves modules that refer to it as they are.
bool CRuntimeManifest::RemoveGroup(int32_t id) {
  JsonValue* group = FindGroup(id);
  if (!group) return false;
  RemoveElement(Groups(), group);
  return true;
}

}  // namespace

// The caller owns the object and ends it with Release.
IRuntimeManifest* NewRuntimeManifest() { return new CRuntimeManifest(); }

}  // namespace deployconf
