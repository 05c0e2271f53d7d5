// The project settings file: one named section per project, read into and written from the
// caller's 36832-byte record.
#include "project_settings.h"

#include "deployconf.h"
#include "runtime_manifest.h"
#include "runtime_modules.h"
#include "win32/files.h"

namespace deployconf {

using namespace fields;

void FreePackageList(PackageNode* package) {
  while (package) {
    PackageNode* next = package->next;
    FreeList(package->Files);
    std::free(package);
    package = next;
  }
}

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
  return name.find_first_of(u"\\/:") == std::u16string_view::npos && name.find(u"..") == std::u16string_view::npos;
}

void SetOutputDir(ProjectSettings* s) {
  WCHAR temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  std::u16string folder(temp, n <= MAX_PATH ? n : 0);
  folder += kOutputFolder;
  if (IsPlainName(View(s->AppName))) folder += View(s->AppName);
  SetText(s->OutputDir, folder);
}

void ReadScalars(JsonDoc& doc, const JsonValue* o, ProjectSettings* s) {
  ReadText(doc, o, u"Format", s->Format);
  s->AppType = ReadInt(doc, o, u"AppType");
  ReadText(doc, o, u"AppName", s->AppName);
  SetOutputDir(s);
  ReadText(doc, o, u"ResourceName", s->ResourceName);
  ReadText(doc, o, u"Arguments", s->Arguments);
  ReadText(doc, o, u"DeployVersion", s->DeployVersion);
  ReadText(doc, o, u"MinimumValidVersion", s->MinimumValidVersion);
  ReadText(doc, o, u"OnlineTime", s->OnlineTime);
  ReadText(doc, o, u"OfflineTime", s->OfflineTime);
  s->PromptOverwrite = ReadFlag(doc, o, u"PromptOverwrite");
  s->WindowsClassicStyle = ReadFlag(doc, o, u"WindowsClassicStyle");
  const JsonValue* buildEx = Member(doc, o, u"FullBuildEx");
  const int32_t mode = IntValue(buildEx, 3);
  s->BuildMode = buildEx && mode != 3 ? mode : IsTrue(Member(doc, o, u"FullBuild")) ? 1 : 0;
  s->EnableDebugSymbol = ReadFlag(doc, o, u"EnableDebugSymbol");
  s->EncryptQvdFiles = ReadFlag(doc, o, u"EncryptQvdFiles");
  s->Is32Bit = ReadFlag(doc, o, u"Is32Bit", 1);
  s->CheckLauncherValid = ReadFlag(doc, o, u"CheckLauncherValid");
  s->LocalServer = ReadFlag(doc, o, u"LocalServer", 1);
  ReadText(doc, o, u"ServerProfile", s->ServerProfile);
  s->GeneratePackage = ReadFlag(doc, o, u"GeneratePackage");
  s->PackageOutputExe = ReadFlag(doc, o, u"PackageOutputExe", 1);
  s->PackageLauncher = ReadFlag(doc, o, u"PackageLauncher");
  s->DefaultLauncher = ReadFlag(doc, o, u"DefaultLauncher", 1);
  ReadText(doc, o, u"LauncherPath", s->LauncherPath);
  s->LauncherMode = ReadInt(doc, o, u"LauncherMode");
  s->RuntimePlatform = ReadInt(doc, o, u"RuntimePlatform");
  ReadText(doc, o, u"LauncherName", s->LauncherName);
  ReadText(doc, o, u"PackageOutputPath", s->PackageOutputPath);
  s->UploadOrPackageLauncherFiles = ReadFlag(doc, o, u"UploadOrPackageLauncherFiles", 1);
  s->UploadStrategyWhenExist = ReadInt(doc, o, u"UploadStrategyWhenExist");
  s->FullDownload = ReadFlag(doc, o, u"FullDownload");
  s->SaveDynamicCommandLineArgs = ReadFlag(doc, o, u"SaveDynamicCommandLineArgs");
  s->DeployWebPage = ReadInt(doc, o, u"DeployWebPage", 1);
  s->CreateDesktopShortcut = ReadFlag(doc, o, u"CreateDesktopShortcut", 1);
  s->CreateStartMenuShortcut = ReadFlag(doc, o, u"CreateStartMenuShortcut", 1);
  s->CreateAppUninstallShortcut = ReadFlag(doc, o, u"CreateAppUninstallShortcut", 1);
  ReadText(doc, o, u"AppShortcutName", s->AppShortcutName);
  ReadText(doc, o, u"AppShortcutImage", s->AppShortcutImage);
  s->ShowStartAnimatedWindow = ReadFlag(doc, o, u"ShowStartAnimatedWindow", 1);
  s->CheckQvdValidaty = ReadFlag(doc, o, u"CheckQvdValidaty");
  s->StartMode = ReadInt(doc, o, u"StartMode", 2);
  s->IsVerOffCheck = ReadFlag(doc, o, u"IsVerOffCheck");
  ReadText(doc, o, u"QVCParams", s->QVCParams);
  ReadText(doc, o, u"RuntimeVersion", s->RuntimeVersion);
  ReadText(doc, o, u"PreloadEventCommands", s->PreloadEventCommands);
  s->RunCommandAsAdmin = ReadFlag(doc, o, u"RunCommandAsAdmin");
  s->AlwaysRunCommand = ReadFlag(doc, o, u"AlwaysRunCommand");
  ReadText(doc, o, u"ProductName", s->ProductName);
  ReadText(doc, o, u"CompanyName", s->CompanyName);
  ReadText(doc, o, u"Description", s->Description);
  ReadText(doc, o, u"Copyright", s->Copyright);
  ReadText(doc, o, u"ProductVersion", s->ProductVersion);
  ReadText(doc, o, u"FileVersion", s->FileVersion);
  s->ProductVersionMajor = int16_t(ReadInt(doc, o, u"ProductVersionMajor"));
  s->ProductVersionMinor = int16_t(ReadInt(doc, o, u"ProductVersionMinor"));
  s->ProductVersionBuild = int16_t(ReadInt(doc, o, u"ProductVersionBuild"));
  s->ProductVersionRevision = int16_t(ReadInt(doc, o, u"ProductVersionRevision"));
  s->FileVersionMajor = int16_t(ReadInt(doc, o, u"FileVersionMajor"));
  s->FileVersionMinor = int16_t(ReadInt(doc, o, u"FileVersionMinor"));
  s->FileVersionBuild = int16_t(ReadInt(doc, o, u"FileVersionBuild"));
  s->FileVersionRevision = int16_t(ReadInt(doc, o, u"FileVersionRevision"));
  s->GenerateOption = ReadInt(doc, o, u"GenerateOption", 2);
  s->ExecutionLevel = ReadInt(doc, o, u"ExecutionLevel", 2);
  s->AllowAccessSystemUI = ReadFlag(doc, o, u"AllowAccessSystemUI");
  s->RunWithHttps = ReadFlag(doc, o, u"RunWithHttps");
  s->RunWithShellApp = ReadFlag(doc, o, u"RunWithShellApp", 1);
  ReadText(doc, o, u"RunArguments", s->RunArguments);
  ReadText(doc, o, u"RunHost", s->RunHost);
  ReadText(doc, o, u"RunPort", s->RunPort);
  s->WebViewType = ReadInt(doc, o, u"WebViewType");
}

// A package whose files are not an array fails the load; the packages read so far are dropped.
bool ReadPackages(const JsonValue* packages, ProjectSettings* s) {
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
  std::memset(&o, 0, sizeof o);
  ReadText(doc, h, u"webapiurl", o.webapiurl);
  ReadText(doc, h, u"webapihost", o.webapihost);
  ReadText(doc, h, u"webapipath", o.webapipath);
  o.webapiport = ReadInt(doc, h, u"webapiport");
  o.iswebapihttps = ReadFlag(doc, h, u"iswebapihttps");
  ReadText(doc, h, u"srvsrcoutdir", o.srvsrcoutdir);
  ReadText(doc, h, u"srvsrcoutdiradditiondir", o.srvsrcoutdiradditiondir);
  ReadText(doc, h, u"modelname", o.modelname);
  o.generateopts = ReadInt(doc, h, u"generateopts");
  ReadText(doc, h, u"TemplateTypeName", o.TemplateTypeName);
  ReadText(doc, h, u"TargetFramework", o.TargetFramework);
  o.bBuildSolution = ReadFlag(doc, h, u"bBuildSolution");
  ReadText(doc, h, u"EnvironmentType", o.EnvironmentType);
}

int ReadProjectLists(JsonDoc& doc, const JsonValue* o, ProjectSettings* s) {
  ListBuilder<LibraryNode> libraries;
  ForEachEntry(Member(doc, o, u"Libraries"), [&](const JsonValue* element) {
    LibraryNode* node = libraries.Append();
    ReadText(doc, element, u"QvdName", node->Name);
    ReadText(doc, element, u"QvdLocalPath", node->Path);
  });
  s->Libraries = libraries.Take();

  const JsonValue* packages = FindObject(doc, o, u"PredownloadPackages");
  if (!packages || !ReadPackages(packages, s)) return 3;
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
  ReadHublane(doc, hublane, s->hublane);
  if (!hublane) return 3;
  if (const JsonValue* dbconfig = Member(doc, hublane, u"dbconfig"); dbconfig && dbconfig->Type() == 5)
    SetCountedText(&s->hublane.dbconfig, dbconfig->Text());

  const JsonValue* iniFiles = Member(doc, o, u"IniConfigFiles");
  if (!IsArray(iniFiles)) return 3;
  ListBuilder<IniFileNode> ini;
  ForEachEntry(iniFiles, [&](const JsonValue* element) {
    IniFileNode* node = ini.Append();
    ReadText(doc, element, u"FileName", node->FileName);
    const int32_t type = ReadInt(doc, element, u"UpdateType");
    node->UpdateType = type != 0 ? type : 2;
  });
  s->IniConfigFiles = ini.Take();

  const JsonValue* csharp = FindObject(doc, o, u"CSharpUIConfig");
  s->CSharpUIConfig.ServerType = ReadInt(doc, csharp, u"ServerType");
  s->CSharpUIConfig.RuntimeFileType = ReadInt(doc, csharp, u"RuntimeFileType", 1);
  return 0;
}

void WriteScalars(JsonContainer& o, const ProjectSettings* s) {
  o.AddString(u"Format", u"1.0");
  o.AddInt(u"AppType", s->AppType);
  o.AddString(u"AppName", View(s->AppName));
  o.AddString(u"OutputDir", View(s->OutputDir));
  o.AddString(u"ResourceName", View(s->ResourceName));
  o.AddString(u"Arguments", View(s->Arguments));
  o.AddString(u"DeployVersion", View(s->DeployVersion));
  o.AddString(u"MinimumValidVersion", View(s->MinimumValidVersion));
  o.AddString(u"OnlineTime", View(s->OnlineTime));
  o.AddString(u"OfflineTime", View(s->OfflineTime));
  o.AddBool(u"PromptOverwrite", s->PromptOverwrite);
  o.AddBool(u"WindowsClassicStyle", s->WindowsClassicStyle);
  o.AddInt(u"FullBuildEx", s->BuildMode);
  o.AddBool(u"EnableDebugSymbol", s->EnableDebugSymbol);
  o.AddBool(u"EncryptQvdFiles", s->EncryptQvdFiles);
  o.AddBool(u"Is32Bit", s->Is32Bit);
  o.AddBool(u"CheckLauncherValid", s->CheckLauncherValid);
  o.AddBool(u"LocalServer", s->LocalServer);
  o.AddString(u"ServerProfile", View(s->ServerProfile));
  o.AddBool(u"GeneratePackage", s->GeneratePackage);
  o.AddBool(u"PackageOutputExe", s->PackageOutputExe);
  o.AddBool(u"PackageLauncher", s->PackageLauncher);
  o.AddBool(u"DefaultLauncher", s->DefaultLauncher);
  o.AddString(u"LauncherPath", View(s->LauncherPath));
  o.AddInt(u"LauncherMode", s->LauncherMode);
  o.AddInt(u"RuntimePlatform", s->RuntimePlatform);
  o.AddString(u"LauncherName", View(s->LauncherName));
  o.AddString(u"PackageOutputPath", View(s->PackageOutputPath));
  o.AddBool(u"UploadOrPackageLauncherFiles", s->UploadOrPackageLauncherFiles);
  o.AddInt(u"UploadStrategyWhenExist", s->UploadStrategyWhenExist);
  o.AddBool(u"FullDownload", s->FullDownload);
  o.AddBool(u"SaveDynamicCommandLineArgs", s->SaveDynamicCommandLineArgs);
  o.AddInt(u"DeployWebPage", s->DeployWebPage);
  o.AddBool(u"CreateDesktopShortcut", s->CreateDesktopShortcut);
  o.AddBool(u"CreateStartMenuShortcut", s->CreateStartMenuShortcut);
  o.AddBool(u"CreateAppUninstallShortcut", s->CreateAppUninstallShortcut);
  o.AddString(u"AppShortcutName", View(s->AppShortcutName));
  o.AddString(u"AppShortcutImage", View(s->AppShortcutImage));
  o.AddBool(u"ShowStartAnimatedWindow", s->ShowStartAnimatedWindow);
  o.AddBool(u"CheckQvdValidaty", s->CheckQvdValidaty);
  o.AddInt(u"StartMode", s->StartMode);
  o.AddBool(u"IsVerOffCheck", s->IsVerOffCheck);
  o.AddString(u"QVCParams", View(s->QVCParams));
  o.AddString(u"RuntimeVersion", View(s->RuntimeVersion));
  o.AddString(u"PreloadEventCommands", View(s->PreloadEventCommands));
  o.AddBool(u"RunCommandAsAdmin", s->RunCommandAsAdmin);
  o.AddBool(u"AlwaysRunCommand", s->AlwaysRunCommand);
  o.AddString(u"ProductName", View(s->ProductName));
  o.AddString(u"CompanyName", View(s->CompanyName));
  o.AddString(u"Description", View(s->Description));
  o.AddString(u"Copyright", View(s->Copyright));
  o.AddString(u"ProductVersion", View(s->ProductVersion));
  o.AddString(u"FileVersion", View(s->FileVersion));
  o.AddInt(u"ProductVersionMajor", s->ProductVersionMajor);
  o.AddInt(u"ProductVersionMinor", s->ProductVersionMinor);
  o.AddInt(u"ProductVersionBuild", s->ProductVersionBuild);
  o.AddInt(u"ProductVersionRevision", s->ProductVersionRevision);
  o.AddInt(u"FileVersionMajor", s->FileVersionMajor);
  o.AddInt(u"FileVersionMinor", s->FileVersionMinor);
  o.AddInt(u"FileVersionBuild", s->FileVersionBuild);
  o.AddInt(u"FileVersionRevision", s->FileVersionRevision);
  o.AddInt(u"GenerateOption", s->GenerateOption);
  o.AddInt(u"ExecutionLevel", s->ExecutionLevel);
  o.AddBool(u"AllowAccessSystemUI", s->AllowAccessSystemUI);
  o.AddBool(u"RunWithHttps", s->RunWithHttps);
  o.AddBool(u"RunWithShellApp", s->RunWithShellApp);
  o.AddString(u"RunArguments", View(s->RunArguments));
  o.AddString(u"RunHost", View(s->RunHost));
  o.AddString(u"RunPort", View(s->RunPort));
  o.AddInt(u"WebViewType", s->WebViewType);
}

void WriteHublane(JsonContainer& h, const ServerOptions& o) {
  h.AddString(u"webapiurl", View(o.webapiurl));
  h.AddString(u"webapihost", View(o.webapihost));
  h.AddString(u"webapipath", View(o.webapipath));
  h.AddInt(u"webapiport", o.webapiport);
  h.AddBool(u"iswebapihttps", o.iswebapihttps);
  h.AddString(u"srvsrcoutdir", View(o.srvsrcoutdir));
  h.AddString(u"srvsrcoutdiradditiondir", View(o.srvsrcoutdiradditiondir));
  h.AddString(u"modelname", View(o.modelname));
  h.AddInt(u"generateopts", o.generateopts);
  h.AddString(u"TemplateTypeName", View(o.TemplateTypeName));
  h.AddString(u"TargetFramework", View(o.TargetFramework));
  h.AddBool(u"bBuildSolution", o.bBuildSolution);
  h.AddString(u"EnvironmentType", View(o.EnvironmentType));
  if (o.dbconfig) h.AddString(u"dbconfig", CountedText(o.dbconfig));
}

void WriteLists(JsonContainer& o, const ProjectSettings* s) {
  JsonBuilder& builder = o.Builder();
  JsonContainer libraries(builder, jsonflags::kArray);
  for (const LibraryNode* node = s->Libraries; node; node = node->next) {
    JsonContainer library(builder, jsonflags::kObject);
    library.AddString(u"QvdName", View(node->Name));
    library.AddString(u"QvdLocalPath", View(node->Path));
    libraries.PushValue(library);
  }
  o.AddValue(u"Libraries", libraries);
  AddPackages(o, s->PredownloadPackages);
  AddTextArray(o, u"PredownloadFiles", s->PredownloadFiles);
  AddTextArray(o, u"InstantDownloadFiles", s->InstantDownloadFiles);
  JsonContainer modules(builder, jsonflags::kArray);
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
    file.AddString(u"FileName", View(node->FileName));
    file.AddInt(u"UpdateType", node->UpdateType);
    ini.PushValue(file);
  }
  o.AddValue(u"IniConfigFiles", ini);
  JsonContainer csharp(builder, jsonflags::kObject);
  csharp.AddInt(u"ServerType", s->CSharpUIConfig.ServerType);
  csharp.AddInt(u"RuntimeFileType", s->CSharpUIConfig.RuntimeFileType);
  o.AddValue(u"CSharpUIConfig", csharp);
}

}  // namespace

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
