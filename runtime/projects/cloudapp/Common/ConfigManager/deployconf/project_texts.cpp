// Project texts: the page-grouped text the environment sends (run, build, deployment and server
// options) and the deployment text made from a project record.
#include "config_helper.h"

#include "guarded.h"
#include "project_settings.h"
#include "runtime_manifest.h"
#include "runtime_modules.h"

namespace deployconf {

using namespace fields;

namespace {

// The executable's version texts, read from "ExecutionFileVersion" and written under "Version".
template <class Record, class Direction>
void ExecutableVersionTexts(Record& s, Direction&& io) {
  // Shared by TextToProject, through a FieldReader, and WriteApplication, through a FieldWriter,
  // so the member names inside the object are the same both ways.
  io.Text(u"ProductName", s.ProductName);
  io.Text(u"CompanyName", s.CompanyName);
  io.Text(u"Description", s.Description);
  io.Text(u"CopyRight", s.Copyright);
  io.Text(u"ProductVersion", s.ProductVersion);
  io.Text(u"FileVersion", s.FileVersion);
}

// A missing object is passed on as null and reads like an empty one, so a text without RunOptions
// is no error; the host then becomes localhost.
void ReadRunConfig(JsonDoc& doc, const JsonValue* run, ProjectSettings& s) {
  const JsonValue* o = FindObject(doc, run, u"RunOptions");
  ReadText(doc, o, u"Host", s.RunHost, u"localhost");
  ReadPortText(doc, o, u"Port", s.RunPort);
  s.RunWithHttps = ReadFlag(doc, o, u"Https");
  ReadText(doc, o, u"Arguments", s.Arguments);
  ReadText(doc, o, u"PreloadCommand", s.PreloadEventCommands);
  s.RunCommandAsAdmin = ReadFlag(doc, o, u"RunAsAdmin");
  // FullDownload holds the opposite of the text's flag: a true DownloadAsNeeded is stored as 0.
  s.FullDownload = ReadInvertedFlag(doc, o, u"DownloadAsNeeded", 1);
  s.ShowStartAnimatedWindow = ReadFlag(doc, o, u"ShowBeforeAppRun");
  s.CheckQvdValidaty = ReadFlag(doc, o, u"ValidateBeforeAppRun");
  s.AlwaysRunCommand = ReadInvertedFlag(doc, o, u"ExecuteWhenAppStart", 0);
  const JsonValue* shortcut = FindObject(doc, run, u"AppShortcurtOptions");
  ReadText(doc, shortcut, u"Name", s.AppShortcutName);
  ReadText(doc, shortcut, u"Icon", s.AppShortcutImage);
  s.CreateDesktopShortcut = ReadFlag(doc, shortcut, u"Desktop");
  s.CreateStartMenuShortcut = ReadFlag(doc, shortcut, u"StartMenu");
  s.CreateAppUninstallShortcut = ReadFlag(doc, shortcut, u"Uninstall");
}

// Frees the record's old list and stores the new one (members are reached through the record,
// never by reference, as they sit in a 4-byte packed layout).
template <class Node>
void ReplaceList(ProjectSettings& s, Node* ProjectSettings::*field, Node* list) {
  // The old nodes are freed before the new list is stored, so the new list must be complete and
  // must not share nodes with the old one.
  FreeList(s.*field);
  s.*field = list;
}

// Builds each list in full before the old one is freed, so an exception while building leaves that
// old list in place. Nothing is merged: a list missing from the text ends up empty in the record.
void ReadExternalFiles(JsonDoc& doc, const JsonValue* files, ProjectSettings& s) {
  TextNode* predownload = BuildTextList(Member(doc, files, u"Files"));
  ReplaceList(s, &ProjectSettings::PredownloadFiles, predownload);
  // The text's "Multimedia" array feeds InstantDownloadFiles, as "Files" feeds PredownloadFiles.
  // WriteExternalFiles uses the record's names as keys instead.
  TextNode* instant = BuildTextList(Member(doc, files, u"Multimedia"));
  ReplaceList(s, &ProjectSettings::InstantDownloadFiles, instant);

  ListBuilder<TextNode> registered;
  ForEachEntry(Member(doc, files, u"RegisterFiles"), [&](const JsonValue* element) {
    // Unselected files get no node: with one file selected out of two, the record holds one entry.
    // That is why WriteExternalFiles can write "Selected" as true for each file it lists.
    if (IsTrue(Member(doc, element, u"Selected"))) ReadText(doc, element, u"FileName", registered.Append()->Text);
  });
  ReplaceList(s, &ProjectSettings::RegisterFiles, registered.Take());

  ListBuilder<IniFileNode> ini;
  ForEachEntry(Member(doc, files, u"IniConfigFiles"), [&](const JsonValue* element) {
    IniFileNode* node = ini.Append();
    ReadText(doc, element, u"FileName", node->FileName);
    node->UpdateType = ReadInt(doc, element, u"UpdateStrategy");
  });
  ReplaceList(s, &ProjectSettings::IniConfigFiles, ini.Take());

  // The builder is given FreePackageList so that an unfinished list is dropped together with the
  // file lists its packages own.
  ListBuilder<PackageNode, FreePackageList> packages;
  // Unlike ReadPackages for the settings file, a missing object is no failure here; the old
  // packages are then replaced by an empty list.
  if (const JsonValue* object = FindObject(doc, files, u"Packages")) {
    for (uint32_t i = 0, n = object->Count(); i < n; ++i) {
      const JsonMember& member = object->Members()[i];
      PackageNode* node = packages.Append();
      SetText(node->Name, member.name.Text());
      node->Files = BuildTextList(&member.value);
    }
  }
  // ReplaceList does not fit here: it frees with FreeList, while packages also own file lists that
  // FreePackageList has to release.
  FreePackageList(s.PredownloadPackages);
  s.PredownloadPackages = packages.Take();
}

// The version numbers come from "InstallVersion" and the version texts from
// "ExecutionFileVersion". They are separate inputs and are not compared with each other.
void ReadVersionOption(JsonDoc& doc, const JsonValue* version, ProjectSettings& s) {
  const JsonValue* install = FindObject(doc, version, u"InstallVersion");
  ReadVersionNumbers(doc, FindObject(doc, install, u"FileVersion"), s.FileVersionMajor, s.FileVersionMinor,
                     s.FileVersionBuild, s.FileVersionRevision);
  ReadVersionNumbers(doc, FindObject(doc, install, u"ProductVersion"), s.ProductVersionMajor, s.ProductVersionMinor,
                     s.ProductVersionBuild, s.ProductVersionRevision);
  const JsonValue* web = FindObject(doc, version, u"WebServerVersion");
  ReadText(doc, web, u"DeploymentVersion", s.DeployVersion);
  ReadText(doc, web, u"MinCompatibleVersion", s.MinimumValidVersion);
  ReadText(doc, web, u"AvailableTime", s.OnlineTime);
  ReadText(doc, web, u"Expiration", s.OfflineTime);
  ExecutableVersionTexts(s, FieldReader(doc, FindObject(doc, version, u"ExecutionFileVersion")));
}

void ReadBuildConfig(JsonDoc& doc, const JsonValue* b, ProjectSettings& s) {
  ReadText(doc, b, u"AppName", s.AppName);
  ReadText(doc, b, u"QVRFileName", s.ResourceName);
  s.EncryptQvdFiles = ReadFlag(doc, b, u"Encrypt");
  s.BuildMode = ReadInt(doc, b, u"BuildMethod");
  s.WindowsClassicStyle = ReadFlag(doc, b, u"WinClassicType");
  s.EnableDebugSymbol = ReadFlag(doc, b, u"EnableDebugSymbol");
  // Platform 0 sets the 32-bit flag and any other number clears it. WriteApplication does the
  // reverse and writes PlatformType 0 for a set flag and 1 for a clear one.
  s.Is32Bit = ReadInt(doc, b, u"Platform") == 0;
  ReadExternalFiles(doc, FindObject(doc, b, u"ExternalFiles"), s);
  ListBuilder<LibraryNode> libraries;
  ForEachEntry(Member(doc, b, u"Libraries"), [&](const JsonValue* element) {
    LibraryNode* node = libraries.Append();
    ReadText(doc, element, u"Library", node->Name);
    ReadText(doc, element, u"QVRFileName", node->Path);
  });
  FreeList(s.LibraryLists.get());
  // These libraries go into LibraryLists, which WriteApplication writes out. The record's
  // Libraries list, used by the settings file, is not touched here.
  s.LibraryLists.set(libraries.Take());
  ReadVersionOption(doc, FindObject(doc, b, u"VersionOption"), s);
  ReadSigningConfig(doc, FindObject(doc, b, u"ExecutionFileVersion"), s.Signing);
  const JsonValue* manifest = FindObject(doc, b, u"ManifestOptions");
  s.AllowAccessSystemUI = ReadFlag(doc, manifest, u"AllowAccessUi");
  s.ExecutionLevel = ReadInt(doc, manifest, u"ExecutionLevel");
  s.GenerateOption = ReadInt(doc, manifest, u"GenerationType");
}

void ReadDeploymentConfig(JsonDoc& doc, const JsonValue* d, ProjectSettings& s) {
  const JsonValue* runtime = FindObject(doc, d, u"RuntimeOptions");
  ReadText(doc, runtime, u"RuntimeVersion", s.RuntimeVersion);
  s.CSharpUIConfig.RuntimeFileType = ReadInt(doc, runtime, u"RuntimeFileType");
  ListBuilder<ModuleNode> modules;
  // The core module goes in before the chosen ones, so the list has at least this entry even when
  // the text names no modules.
  AppendModule(modules, u"coreruntimefiles");
  if (const JsonValue* chosen = FindObject(doc, runtime, u"RuntimeModules")) {
    for (uint32_t i = 0, n = chosen->Count(); i < n; ++i) {
      const JsonMember& member = chosen->Members()[i];
      // Modules come as an object of names and flags: {"a": true, "b": false} adds just a. The
      // name is stored as it stands, without the ModuleKeyOf step of the settings file.
      if (IsTrue(&member.value)) AppendModule(modules, member.name.Text());
    }
  }
  ReplaceList(s, &ProjectSettings::RuntimeModules, modules.Take());

  const JsonValue* web = FindObject(doc, d, u"WebServerOptions");
  // The server name is read into a local buffer because it decides two fields. "Local" sets
  // LocalServer and empties ServerProfile; any other name clears LocalServer and becomes the
  // profile. An empty name therefore gives neither a local server nor a profile.
  WCHAR server[64];
  ReadText(doc, web, u"Server", server);
  s.LocalServer = NameMatches(View(server), u"Local");
  SetText(s.ServerProfile, s.LocalServer ? std::u16string_view() : View(server));
  ReadText(doc, web, u"OutputPath", s.PackageOutputPath);
  s.CheckLauncherValid = ReadFlag(doc, web, u"UploadLauncherWhenNotFound");
  s.PackageOutputExe = ReadInvertedFlag(doc, web, u"PackageAsZippedFile", 1);
  s.PackageLauncher = ReadFlag(doc, web, u"PackageAppLauncher");
  ReadText(doc, web, u"LauncherName", s.LauncherName);
  s.LauncherMode = ReadInt(doc, web, u"LauncherMode");
  ReadText(doc, web, u"LauncherPath", s.LauncherPath);
  // Only mode 1 turns package generation on; any other number stores 0.
  s.GeneratePackage = ReadInt(doc, web, u"DeploymentMode") == 1;
  // Compares the launcher name in the record, so it has to follow the line that reads
  // LauncherName.
  s.DefaultLauncher = NameMatches(View(s.LauncherName), u"Default");
  s.UploadOrPackageLauncherFiles = ReadFlag(doc, web, u"UploadOrPackageLauncherFiles");
  s.UploadStrategyWhenExist = ReadInt(doc, web, u"UploadStrategyWhenExist");

  const JsonValue* hublane = FindObject(doc, d, u"HublaneProjectOptions");
  s.hublane.generateopts = ReadInvertedFlag(doc, hublane, u"OverwirteConfig", 1);
  ReadText(doc, hublane, u"Namespace", s.hublane.modelname);
  ReadText(doc, hublane, u"Framework", s.hublane.TargetFramework);
  ReadText(doc, hublane, u"SolutionName", s.hublane.srvsrcoutdiradditiondir);
  ReadText(doc, hublane, u"SolutionLocation", s.hublane.srvsrcoutdir);
  ReadText(doc, hublane, u"AuthTemplateType", s.hublane.TemplateTypeName);
}

void ReadHublaneConfig(JsonDoc& doc, const JsonValue* h, ProjectSettings& s) {
  ReadText(doc, h, u"Host", s.hublane.webapihost);
  s.hublane.webapiport = ReadInt(doc, h, u"Port");
  ReadText(doc, h, u"Path", s.hublane.webapipath);
  s.hublane.iswebapihttps = ReadFlag(doc, h, u"Https");
  ReadText(doc, h, u"URL", s.hublane.webapiurl);
  // The server type is kept in CSharpUIConfig, while the other members of this object go to the
  // hublane options.
  s.CSharpUIConfig.ServerType = ReadInt(doc, h, u"ServerType");
}

// Levels 0 and 1 have texts of their own, and any other number, such as 2 or -1, gives "As
// Invoker". ReadBuildConfig takes the level as a number, so these texts are output only.
std::u16string_view ExecutionLevelText(int32_t level) {
  return level == 0 ? u"Highest Available" : level == 1 ? u"Require Adminstrator" : u"As Invoker";
}

// Works like ExecutionLevelText: a number other than 0 and 1 gives "No manifest".
std::u16string_view GenerateOptionText(int32_t option) {
  return option == 0 ? u"Embedded manifest" : option == 1 ? u"External manifest" : u"No manifest";
}

// The parameter is a signed 16-bit number, and the cast writes it as unsigned: a version part of
// 40000, held as -25536, comes out as 40000 again.
void AddUint16(JsonContainer& o, std::u16string_view key, int16_t number) { o.AddInt(key, uint16_t(number)); }

void WriteApplication(JsonContainer& a, const ProjectSettings& s) {
  JsonBuilder& builder = a.Builder();
  JsonContainer general(builder, jsonflags::kObject);
  general.AddString(u"ResourceFileName", View(s.ResourceName));
  general.AddBool(u"IsEncryptAllFils", s.EncryptQvdFiles);
  general.AddInt(u"PlatformType", s.Is32Bit == 0 ? 1 : 0);
  general.AddBool(u"IsWindowsClassicStyle", s.WindowsClassicStyle);
  general.AddBool(u"IsEnableDebugSymbol", s.EnableDebugSymbol);
  // The build mode is reduced to 0 or 1, so modes 1 and 2 both give 1 and cannot be told apart in
  // this text.
  general.AddInt(u"RebuildType", s.BuildMode != 0 ? 1 : 0);
  a.AddValue(u"General", general);

  JsonContainer libraries(builder, jsonflags::kObject), lists(builder, jsonflags::kArray);
  for (const LibraryNode* node = s.LibraryLists.get(); node; node = node->next) {
    JsonContainer library(builder, jsonflags::kObject);
    library.AddString(u"LibraryName", View(node->Name));
    library.AddString(u"QVRFileName", View(node->Path));
    lists.PushValue(library);
  }
  libraries.AddValue(u"LibraryLists", lists);
  a.AddValue(u"Libraries", libraries);

  JsonContainer security(builder, jsonflags::kObject);
  security.AddBool(u"IsAllowAccess", s.AllowAccessSystemUI);
  security.AddString(u"ExecutionLevel", ExecutionLevelText(s.ExecutionLevel));
  security.AddString(u"GenerateOptions", GenerateOptionText(s.GenerateOption));
  a.AddValue(u"Security", security);

  JsonContainer version(builder, jsonflags::kObject);
  ExecutableVersionTexts(s, FieldWriter(version));
  AddUint16(version, u"MajorAndProduct", s.ProductVersionMajor);
  AddUint16(version, u"MinorAndProduct", s.ProductVersionMinor);
  AddUint16(version, u"BuildAndProduct", s.ProductVersionBuild);
  AddUint16(version, u"RevisionAndProduct", s.ProductVersionRevision);
  AddUint16(version, u"MajorAndFile", s.FileVersionMajor);
  AddUint16(version, u"MinorAndFile", s.FileVersionMinor);
  AddUint16(version, u"BuildAndFile", s.FileVersionBuild);
  AddUint16(version, u"RevisionAndFile", s.FileVersionRevision);
  a.AddValue(u"Version", version);
}

void WriteExternalFiles(JsonContainer& e, const ProjectSettings& s) {
  JsonBuilder& builder = e.Builder();
  AddTextArray(e, u"PredownloadFiles", s.PredownloadFiles);
  AddTextArray(e, u"InstantDownloadFiles", s.InstantDownloadFiles);
  JsonContainer registered(builder, jsonflags::kArray);
  for (const TextNode* node = s.RegisterFiles; node; node = node->next) {
    JsonContainer file(builder, jsonflags::kObject);
    file.AddString(u"FileName", View(node->Text));
    file.AddBool(u"Selected", true);
    registered.PushValue(file);
  }
  e.AddValue(u"RegisterFiles", registered);
  JsonContainer ini(builder, jsonflags::kArray);
  for (const IniFileNode* node = s.IniConfigFiles; node; node = node->next) {
    JsonContainer file(builder, jsonflags::kObject);
    file.AddString(u"FileName", View(node->FileName));
    file.AddInt(u"UpdateStrategy", node->UpdateType);
    ini.PushValue(file);
  }
  e.AddValue(u"IniConfigFiles", ini);
  AddPackages(e, s.PredownloadPackages);
}

void WriteDeployment(JsonContainer& d, const ProjectSettings& s) {
  JsonBuilder& builder = d.Builder();
  JsonContainer basic(builder, jsonflags::kObject);
  basic.AddString(u"WebAppName", View(s.AppName));
  basic.AddString(u"CloudServerName", View(s.hublane.modelname));
  basic.AddString(u"URL", View(s.hublane.webapiurl));
  basic.AddString(u"CloudServerPath", View(s.hublane.webapipath));
  d.AddValue(u"Basic", basic);

  JsonContainer database(builder, jsonflags::kObject);
  // This key is written in every case, while WriteHublane leaves it out of the settings file when
  // there is no dbconfig.
  database.AddString(u"DBConfig", CountedText(s.hublane.dbconfig));
  d.AddValue(u"Database", database);

  JsonContainer advanced(builder, jsonflags::kObject);
  advanced.AddBool(u"IsShowTheLoading", s.ShowStartAnimatedWindow);
  advanced.AddBool(u"IsValidateTheApplication", s.CheckQvdValidaty);
  advanced.AddString(u"RuntimeVersion", View(s.RuntimeVersion));
  advanced.AddInt(u"DownloadOptions", s.FullDownload != 0 ? 1 : 0);
  JsonContainer modules(builder, jsonflags::kArray);
  // Each stored name goes through CurrentModuleName on its way out; the record's own list stays as
  // it is.
  for (const ModuleNode* node = s.RuntimeModules; node; node = node->next)
    modules.PushString(CurrentModuleName(View(node->name)));
  advanced.AddValue(u"RuntimeModules", modules);
  JsonContainer external(builder, jsonflags::kObject);
  WriteExternalFiles(external, s);
  advanced.AddValue(u"ExternalFiles", external);
  advanced.AddString(u"ProjectDir", View(s.ProjectDir));
  d.AddValue(u"Advanced", advanced);
}

}  // namespace

// A null project is no error and gives a text with an empty root object. The second argument is
// kept in lastProjectArgument_, with null stored as an empty text, and is not added to the object
// built here.
const WCHAR* CCloudConfigHelper::ProjectToText(const ProjectSettings* s, const WCHAR* second, const WCHAR** text) {
  return Guarded<const WCHAR*>(nullptr, [&]() -> const WCHAR* {
    lastProjectArgument_ = second ? second : u"";
    JsonContainer root = BeginOutput();
    if (s) {
      JsonContainer application(builder_, jsonflags::kObject), deployment(builder_, jsonflags::kObject),
          run(builder_, jsonflags::kObject);
      WriteApplication(application, *s);
      root.AddValue(u"Application", application);
      WriteDeployment(deployment, *s);
      root.AddValue(u"Deployment", deployment);
      run.AddString(u"AppURL", View(s->RunHost));
      run.AddInt(u"RunAppIn", s->RunWithShellApp);
      run.AddBool(u"IsReadOnly", s->IsReadOnly);
      root.AddValue(u"Run", run);
    }
    return FinishOutput(summaryText_, text);
  });
}

// Returns a nonzero parse result before any section is read. After that a missing section is no
// error: its reader runs with null as for an empty object, so file and library lists the text does
// not name end up empty instead of keeping their old entries.
int CCloudConfigHelper::TextToProject(const WCHAR* text, ProjectSettings* s) {
  return Guarded<int>(kConfigBadContent, [&]() -> int {
    if (const int result = ParseInput(text, s); result != 0) return result;
    JsonDoc& doc = *input_;
    const JsonValue* root = doc.root;
    const JsonValue* dbconfig = Member(doc, root, u"DBConfig");
    // Runs for every parsed text. A DBConfig that is missing or not a string passes an empty view,
    // which drops the old text just as FreeProjectLists does.
    SetCountedText(&s->hublane.dbconfig, dbconfig && dbconfig->Type() == 5 ? dbconfig->Text() : std::u16string_view());
    ReadRunConfig(doc, FindObject(doc, root, u"RunConfig"), *s);
    ReadBuildConfig(doc, FindObject(doc, root, u"BuildConfig"), *s);
    ReadDeploymentConfig(doc, FindObject(doc, root, u"DeploymentConfig"), *s);
    ReadHublaneConfig(doc, FindObject(doc, root, u"HublaneConfig"), *s);
    return 0;
  });
}

}  // namespace deployconf
