// The project settings file: one named section per project, read into and written from the
// caller's 36832-byte record.
#include "project_settings.h"

#include "deployconf.h"
#include "record_fields.h"
#include "runtime_manifest.h"
#include "runtime_modules.h"
#include "win32/files.h"

namespace deployconf {

using namespace fields;

// Each package owns its file list, so that is freed before the node. This is also the function
// ListBuilder<PackageNode> is given to drop an unfinished list.
void FreePackageList(PackageNode* package) {
  while (package) {
    PackageNode* next = package->next;
    FreeList(package->Files);
    std::free(package);
    package = next;
  }
}

// Each pointer is nulled after its list is freed, so a second call finds nothing to free. The
// empty text passed for dbconfig releases it and leaves null there as well.
void FreeProjectLists(ProjectSettings* s) {
  FreePackageList(s->PredownloadPackages);
  s->PredownloadPackages = nullptr;
  FreeList(s->Libraries);
  s->Libraries = nullptr;
  FreeList(s->PredownloadFiles);
  s->PredownloadFiles = nullptr;
  FreeList(s->RegisterFiles);
  s->RegisterFiles = nullptr;
  FreeList(s->InstantDownloadFiles);
  s->InstantDownloadFiles = nullptr;
  FreeList(s->RuntimeModules);
  s->RuntimeModules = nullptr;
  FreeList(s->IniConfigFiles);
  s->IniConfigFiles = nullptr;
  FreeList(s->LibraryLists.get());
  s->LibraryLists.set(nullptr);
  SetCountedText(&s->hublane.dbconfig, {});
}

TextNode* BuildTextList(const JsonValue* value) {
  ListBuilder<TextNode> list;
  ForEachEntry(value, [&](const JsonValue* element) { TextValue(element, list.Append()->Text, 260, {}); });
  return list.Take();
}

ModuleNode* AppendModule(ListBuilder<ModuleNode>& list, std::u16string_view key) {
  ModuleNode* node = list.Append();
  CopyText(node->name, std::size(node->name), key);
  return node;
}

void AddTextArray(JsonContainer& o, std::u16string_view key, const TextNode* node) {
  JsonContainer array(o.Builder(), jsonflags::kArray);
  for (; node; node = node->next) array.PushString(View(node->Text));
  o.AddValue(key, array);
}

void AddPackages(JsonContainer& o, const PackageNode* package) {
  JsonContainer packages(o.Builder(), jsonflags::kObject);
  for (; package; package = package->next) AddTextArray(packages, View(package->Name), package->Files);
  o.AddValue(u"PredownloadPackages", packages);
}

namespace {

constexpr std::u16string_view kOutputFolder = u"qvdepot 25.0\\temp\\";

bool IsArray(const JsonValue* value) { return value && value->Flags() == jsonflags::kArray; }

// A name that would lead out of the output folder is not appended to it.
bool IsPlainName(std::u16string_view name) {
  // A separator, a colon or two dots in a row anywhere are enough to refuse the name: "Shop.v2"
  // passes, while "a/b", "C:x" and "a..b" do not.
  return name.find_first_of(u"\\/:") == std::u16string_view::npos && name.find(u"..") == std::u16string_view::npos;
}

void SetOutputDir(ProjectSettings* s) {
  WCHAR temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns the length without the NUL when the path fits, but the size it needs when
  // it does not. A result above MAX_PATH therefore counts as no path.
  std::u16string folder(temp, n <= MAX_PATH ? n : 0);
  folder += kOutputFolder;
  if (IsPlainName(View(s->AppName))) folder += View(s->AppName);
  SetText(s->OutputDir, folder);
}

void ReadScalars(JsonDoc& doc, const JsonValue* o, ProjectSettings* s) {
  ReadText(doc, o, u"Format", s->Format);
  ReadFields(doc, o, kProjectNameFields, s);
  // The folder is derived from AppName, so this must come after the name fields are read.
  SetOutputDir(s);
  ReadFields(doc, o, kProjectHeadFields, s);
  const JsonValue* buildEx = Member(doc, o, u"FullBuildEx");
  const int32_t mode = IntValue(buildEx, 3);
  // FullBuildEx decides unless it is missing or 3; then FullBuild chooses between 1 and 0. So 2
  // stays 2, while 3 with FullBuild true gives 1.
  s->BuildMode = buildEx && mode != 3 ? mode : IsTrue(Member(doc, o, u"FullBuild")) ? 1 : 0;
  ReadFields(doc, o, kProjectBodyFields, s);
}

// A package whose files are not an array fails the load; the packages read so far are dropped.
bool ReadPackages(const JsonValue* packages, ProjectSettings* s) {
  // With FreePackageList the builder also releases the file lists of the packages when the
  // function returns early.
  ListBuilder<PackageNode, FreePackageList> list;
  for (uint32_t i = 0, n = packages->Count(); i < n; ++i) {
    const JsonMember& member = packages->Members()[i];
    if (!IsArray(&member.value)) return false;
    PackageNode* node = list.Append();
    SetText(node->Name, member.name.Text());
    node->Files = BuildTextList(&member.value);
  }
  s->PredownloadPackages = list.Take();
  return true;
}

void ReadHublane(JsonDoc& doc, const JsonValue* h, ServerOptions& o) {
  // Clears what an earlier load left. This nulls dbconfig too, so that text can be set only after
  // this call.
  std::memset(&o, 0, sizeof o);
  ReadFields(doc, h, kServerOptionsFields, &o);
}

// Stores each list as soon as it is read and returns 3 at the first required part that is missing
// or of the wrong kind. Lists stored before that stay in the record, so it still has to be
// released with FreeProjectLists. Libraries, dbconfig and CSharpUIConfig may be missing.
int ReadProjectLists(JsonDoc& doc, const JsonValue* o, ProjectSettings* s) {
  ListBuilder<LibraryNode> libraries;
  ForEachEntry(Member(doc, o, u"Libraries"),
               [&](const JsonValue* element) { ReadFields(doc, element, kLibraryFields, libraries.Append()); });
  s->Libraries = libraries.Take();

  const JsonValue* packages = FindObject(doc, o, u"PredownloadPackages");
  if (!packages || !ReadPackages(packages, s)) return 3;
  // Pairs each key with a pointer to the record's member, so both lists go through the same array
  // check.
  for (auto [key, list] : {std::pair{u"PredownloadFiles", &ProjectSettings::PredownloadFiles},
                           std::pair{u"InstantDownloadFiles", &ProjectSettings::InstantDownloadFiles}}) {
    const JsonValue* files = Member(doc, o, key);
    if (!IsArray(files)) return 3;
    s->*list = BuildTextList(files);
  }
  const JsonValue* modules = Member(doc, o, u"RuntimeModules");
  if (!IsArray(modules)) return 3;
  ListBuilder<ModuleNode> moduleList;
  ForEachEntry(modules, [&](const JsonValue* element) {
    // The list holds what ModuleKeyOf makes of the name, not the name itself. An element that is
    // not text still gets a node, made from an empty name.
    AppendModule(moduleList, ModuleKeyOf(element->IsText() ? element->Text() : std::u16string_view()));
  });
  s->RuntimeModules = moduleList.Take();
  const JsonValue* registerFiles = Member(doc, o, u"RegisterFiles");
  if (!IsArray(registerFiles)) return 3;
  s->RegisterFiles = BuildTextList(registerFiles);

  const JsonValue* signing = FindObject(doc, o, u"Signing");
  if (!signing) return 3;
  ReadSigning(doc, signing, s->Signing);

  const JsonValue* hublane = FindObject(doc, o, u"hublane");
  // Runs before the null check, so the options are reset even when the load then fails for want of
  // this object.
  ReadHublane(doc, hublane, s->hublane);
  if (!hublane) return 3;
  if (const JsonValue* dbconfig = Member(doc, hublane, u"dbconfig"); dbconfig && dbconfig->Type() == 5)
    SetCountedText(&s->hublane.dbconfig, dbconfig->Text());

  const JsonValue* iniFiles = Member(doc, o, u"IniConfigFiles");
  if (!IsArray(iniFiles)) return 3;
  ListBuilder<IniFileNode> ini;
  ForEachEntry(iniFiles, [&](const JsonValue* element) {
    IniFileNode* node = ini.Append();
    ReadFields(doc, element, kIniFileFields, node);
    // An update type of 0 becomes 2 here, whereas ReadExternalFiles in the project texts stores
    // the number as it comes.
    if (node->UpdateType == 0) node->UpdateType = 2;
  });
  s->IniConfigFiles = ini.Take();

  ReadFields(doc, FindObject(doc, o, u"CSharpUIConfig"), kCSharpUIFields, &s->CSharpUIConfig);
  return 0;
}

void WriteScalars(JsonContainer& o, const ProjectSettings* s) {
  // A constant: the Format that was read into the record is not carried over.
  o.AddString(u"Format", u"1.0");
  WriteFields(o, kProjectNameFields, s);
  o.AddString(u"OutputDir", View(s->OutputDir));
  WriteFields(o, kProjectHeadFields, s);
  o.AddInt(u"FullBuildEx", s->BuildMode);
  WriteFields(o, kProjectBodyFields, s);
}

void WriteHublane(JsonContainer& h, const ServerOptions& o) {
  WriteFields(h, kServerOptionsFields, &o);
  // A null dbconfig leaves the key out, and a file without the key loads as null again.
  if (o.dbconfig) h.AddString(u"dbconfig", CountedText(o.dbconfig));
}

void WriteLists(JsonContainer& o, const ProjectSettings* s) {
  JsonBuilder& builder = o.Builder();
  JsonContainer libraries(builder, jsonflags::kArray);
  for (const LibraryNode* node = s->Libraries; node; node = node->next) {
    JsonContainer library(builder, jsonflags::kObject);
    WriteFields(library, kLibraryFields, node);
    libraries.PushValue(library);
  }
  o.AddValue(u"Libraries", libraries);
  AddPackages(o, s->PredownloadPackages);
  AddTextArray(o, u"PredownloadFiles", s->PredownloadFiles);
  AddTextArray(o, u"InstantDownloadFiles", s->InstantDownloadFiles);
  JsonContainer modules(builder, jsonflags::kArray);
  // The names go out as the record holds them, while the deployment text first passes them through
  // CurrentModuleName.
  for (const ModuleNode* node = s->RuntimeModules; node; node = node->next) modules.PushString(View(node->name));
  o.AddValue(u"RuntimeModules", modules);
  AddTextArray(o, u"RegisterFiles", s->RegisterFiles);
  JsonContainer signing(builder, jsonflags::kObject);
  WriteSigning(signing, s->Signing, true);
  o.AddValue(u"Signing", signing);
  JsonContainer hublane(builder, jsonflags::kObject);
  WriteHublane(hublane, s->hublane);
  o.AddValue(u"hublane", hublane);
  JsonContainer ini(builder, jsonflags::kArray);
  for (const IniFileNode* node = s->IniConfigFiles; node; node = node->next) {
    JsonContainer file(builder, jsonflags::kObject);
    WriteFields(file, kIniFileFields, node);
    ini.PushValue(file);
  }
  o.AddValue(u"IniConfigFiles", ini);
  JsonContainer csharp(builder, jsonflags::kObject);
  WriteFields(csharp, kCSharpUIFields, &s->CSharpUIConfig);
  o.AddValue(u"CSharpUIConfig", csharp);
}

}  // namespace

// Returns 1 for a null path or section name and 3 when the section or one of its required parts is
// missing. The scalars are read before the lists, so a 3 from ReadProjectLists leaves the new
// scalars in the record.
int LoadProjectFile(ProjectSettings* s, const WCHAR* path, const WCHAR* section) {
  if (!path || !section) return 1;
  return LoadSettingsFile(path, [&](JsonDoc& doc) {
    const JsonValue* settings = FindObject(doc, doc.root, section);
    if (!settings) return 3;
    ReadScalars(doc, settings, s);
    return ReadProjectLists(doc, settings, s);
  });
}

// Only the given section is kept: the file is the one project's.
int SaveProjectFile(const WCHAR* path, const WCHAR* section, const ProjectSettings* s) {
  if (!path || !section) return 1;
  return SaveSettingsFile(path, jsonflags::kObject, [&](JsonContainer& root) {
    JsonContainer settings(root.Builder(), jsonflags::kObject);
    WriteScalars(settings, s);
    WriteLists(settings, s);
    root.AddValue(section, settings);
  });
}

}  // namespace deployconf
