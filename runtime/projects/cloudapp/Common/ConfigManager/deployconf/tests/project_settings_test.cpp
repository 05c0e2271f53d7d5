/*
 * Covers reading a project section into a ProjectSettings record, writing it back and freeing what
 * it owns. Load in the fixture wraps member text into a section of project.json and reads it into
 * the shared record, whose lists and counted string belong to the test until FreeProjectSettings
 * is called. Loading sets scalars before it checks the required containers, so a result of 3 can
 * leave a partly filled record that still has to be freed. The round trip builds a record by hand,
 * saves it, checks the file's text and compares a second loaded record with the first.
 */
#include "settings_fixture.h"

#include "runtime_manifest.h"
#include "win32/files.h"

namespace deployconf::testing {
namespace {

// The members a settings object must have, all empty.
const std::string kRequired =
    R"("PredownloadPackages":{},"PredownloadFiles":[],"InstantDownloadFiles":[],"RuntimeModules":[],)"
    R"("RegisterFiles":[],"Signing":{},"hublane":{},"IniConfigFiles":[])";

class ProjectTest : public SettingsTest {
 protected:
  // members goes into the file unchanged, so it carries its own commas and JSON escapes. section
  // is the name written and name the one asked for; giving them separately lets a test ask for a
  // section that is not there.
  int Load(const std::string& section, const std::string& members, const char16_t* name = u"proj") {
    const std::u16string path = Write("project.json", "{\"" + section + "\":{" + members + "}}");
    return manager->LoadProjectSettings(settings.record, path.c_str(), name);
  }
  // The lists are freed through the manager, so this has to come before the base class's teardown.
  void TearDown() override {
    manager->FreeProjectSettings(settings.record);
    SettingsTest::TearDown();
  }
  // GetTempPathW returns the length without the NUL, and the path ends in a backslash, so callers
  // append to it directly.
  static std::u16string TempFolder() {
    WCHAR temp[MAX_PATH + 1] = {};
    return std::u16string(temp, GetTempPathW(MAX_PATH + 1, temp));
  }
  RecordBlock<ProjectSettings> settings;
};

TEST_F(ProjectTest, Defaults) {
  // With 0x55 in every byte, a field that the load forgets shows up as 0x55555555 instead of a
  // lucky zero. The list pointers are garbage too, so loading must overwrite them without freeing
  // them. That is why a record with lists has to be freed before it is loaded again.
  std::memset(settings.record, 0x55, sizeof(ProjectSettings));
  settings->LibraryLists.set(nullptr);  // not read from the file; freed with the rest
  ASSERT_EQ(Load("proj", kRequired), 0);
  const ProjectSettings& s = *settings;
  // These are the values for a section that names none of the scalar members; many are 1 or 2, so
  // a zeroed record is not the same as a default one.
  const struct {
    const char* name;
    int32_t value, expected;
  } fields[] = {
      {"Is32Bit", s.Is32Bit, 1},
      {"LocalServer", s.LocalServer, 1},
      {"PackageOutputExe", s.PackageOutputExe, 1},
      {"DefaultLauncher", s.DefaultLauncher, 1},
      {"UploadOrPackageLauncherFiles", s.UploadOrPackageLauncherFiles, 1},
      {"CreateDesktopShortcut", s.CreateDesktopShortcut, 1},
      {"CreateStartMenuShortcut", s.CreateStartMenuShortcut, 1},
      {"CreateAppUninstallShortcut", s.CreateAppUninstallShortcut, 1},
      {"ShowStartAnimatedWindow", s.ShowStartAnimatedWindow, 1},
      {"RunWithShellApp", s.RunWithShellApp, 1},
      {"PromptOverwrite", s.PromptOverwrite, 0},
      {"FullDownload", s.FullDownload, 0},
      {"RunWithHttps", s.RunWithHttps, 0},
      {"CheckQvdValidaty", s.CheckQvdValidaty, 0},
      {"DeployWebPage", s.DeployWebPage, 1},
      {"StartMode", s.StartMode, 2},
      {"GenerateOption", s.GenerateOption, 2},
      {"ExecutionLevel", s.ExecutionLevel, 2},
      {"RuntimeFileType", s.CSharpUIConfig.RuntimeFileType, 1},
      {"ServerType", s.CSharpUIConfig.ServerType, 0},
      {"AppType", s.AppType, 0},
      {"BuildMode", s.BuildMode, 0},
      {"WebViewType", s.WebViewType, 0},
      {"ProductVersionMajor", s.ProductVersionMajor, 0},
      {"webapiport", s.hublane.webapiport, 0},
  };
  for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
  EXPECT_EQ(s.AppName[0], 0);
  EXPECT_EQ(s.RunPort[0], 0);
  EXPECT_EQ(s.hublane.dbconfig, nullptr);
  // AppName is empty here, so nothing follows the base folder.
  EXPECT_EQ(std::u16string(s.OutputDir), TempFolder() + u"qvdepot 25.0\\temp\\");
  EXPECT_EQ(s.PredownloadPackages, nullptr);
  // Fields no format uses are the caller's.
  EXPECT_EQ(s.IsReadOnly, 0x55555555);
  EXPECT_EQ(s.unused6148[0], 0x55);
}

TEST_F(ProjectTest, RequiredMembers) {
  // Each name is paired with an empty container of the kind it must have; the loops below use that
  // to make up the wrong kind.
  const std::pair<const char*, const char*> required[] = {{"PredownloadPackages", "{}"},
                                                          {"PredownloadFiles", "[]"},
                                                          {"InstantDownloadFiles", "[]"},
                                                          {"RuntimeModules", "[]"},
                                                          {"RegisterFiles", "[]"},
                                                          {"Signing", "{}"},
                                                          {"hublane", "{}"},
                                                          {"IniConfigFiles", "[]"}};
  for (const auto& [missing, kind] : required) {
    // Missing, or of the other container kind, or a string: 3 after the scalars were read.
    for (const char* replacement : {"", kind[0] == '[' ? "{}" : "[]", "\"x\""}) {
      // AppName comes first without a comma, and each later member brings its own, so leaving one
      // out keeps the JSON valid.
      std::string members = "\"AppName\":\"partly\"";
      for (const auto& [name, value] : required) {
        if (name != missing) members += std::string(",\"") + name + "\":" + value;
        else if (*replacement) members += std::string(",\"") + name + "\":" + replacement;
      }
      // Freeing leaves the scalars alone, so AppName is cleared by hand. Otherwise "partly" could
      // be left over from the previous round and the check below would prove nothing.
      manager->FreeProjectSettings(settings.record);
      std::memset(settings->AppName, 0, sizeof settings->AppName);
      EXPECT_EQ(Load("proj", members), 3) << missing << " " << replacement;
      EXPECT_EQ(std::u16string(settings->AppName), u"partly");
    }
  }
  // Lists completed before the failing step stay attached; the hublane options were cleared and read.
  manager->FreeProjectSettings(settings.record);
  // IniConfigFiles is the last required member in kRequired, and cutting it off makes the load
  // fail after the other lists are built.
  std::string noIni = kRequired.substr(0, kRequired.find(",\"IniConfigFiles\""));
  // The counts 21 and 12 are the exact lengths of the searched texts, and 24 further down is that
  // of the first member of kRequired. They must change with the string, or the JSON breaks.
  noIni.replace(noIni.find("\"PredownloadFiles\":[]"), 21, "\"PredownloadFiles\":[\"a\",\"b\"]");
  noIni.replace(noIni.find("\"hublane\":{}"), 12, "\"hublane\":{\"modelname\":\"m\",\"dbconfig\":\"conn\"}");
  EXPECT_EQ(Load("proj", noIni), 3);
  EXPECT_EQ(ListLength(settings->PredownloadFiles), 2u);
  EXPECT_EQ(std::u16string(settings->hublane.modelname), u"m");
  ASSERT_NE(settings->hublane.dbconfig, nullptr);
  EXPECT_EQ(fields::CountedText(settings->hublane.dbconfig), u"conn");
  // A package whose files are not an array drops the packages.
  manager->FreeProjectSettings(settings.record);
  std::string badPackage = kRequired;
  badPackage.replace(0, 24, R"("PredownloadPackages":{"a":["f"],"b":"x"})");
  // Package a is valid and comes first, yet it is dropped together with b.
  EXPECT_EQ(Load("proj", badPackage), 3);
  EXPECT_EQ(settings->PredownloadPackages, nullptr);
}

TEST_F(ProjectTest, SectionsAndFailures) {
  // Section and member names match without regard to case.
  EXPECT_EQ(Load("PROJ", "\"appname\":\"x\"," + kRequired), 0);
  EXPECT_EQ(std::u16string(settings->AppName), u"x");
  EXPECT_EQ(Load("other", kRequired), 3);
  const std::u16string path = Write("p.json", R"({"proj":[]})");
  // A section that is missing or is no object gives 3. A null path, a null name or a missing file
  // gives 1.
  EXPECT_EQ(manager->LoadProjectSettings(settings.record, path.c_str(), u"proj"), 3);
  EXPECT_EQ(manager->LoadProjectSettings(settings.record, nullptr, u"proj"), 1);
  EXPECT_EQ(manager->LoadProjectSettings(settings.record, path.c_str(), nullptr), 1);
  EXPECT_EQ(manager->LoadProjectSettings(settings.record, folder.WideFile("none").c_str(), u"proj"), 1);
  EXPECT_EQ(manager->SaveProjectSettings(nullptr, u"proj", settings.record), 1);
}

TEST_F(ProjectTest, ValueRules) {
  struct Case {
    const char* members;
    int32_t ProjectSettings::*field;
    int32_t expected;
  } cases[] = {
      {R"("FullBuildEx":3,"FullBuild":true)", &ProjectSettings::BuildMode, 1},
      {R"("FullBuildEx":3)", &ProjectSettings::BuildMode, 0},
      {R"("FullBuild":true)", &ProjectSettings::BuildMode, 1},
      {R"("FullBuildEx":2,"FullBuild":true)", &ProjectSettings::BuildMode, 2},
      {R"("FullBuildEx":"2","FullBuild":true)", &ProjectSettings::BuildMode, 0},
      {R"("Is32Bit":"false")", &ProjectSettings::Is32Bit, 1},
      {R"("Is32Bit":false)", &ProjectSettings::Is32Bit, 0},
      {R"("PromptOverwrite":1)", &ProjectSettings::PromptOverwrite, 0},
      {R"("DeployWebPage":"1")", &ProjectSettings::DeployWebPage, 0},
      {R"("AppType":4294967295)", &ProjectSettings::AppType, -1},
      {R"("AppType":4294967296)", &ProjectSettings::AppType, 0},
      {R"("AppType":1.5)", &ProjectSettings::AppType, 0},
      {R"("ExecutionLevel":null)", &ProjectSettings::ExecutionLevel, 0},
  };
  for (const Case& c : cases) {
    manager->FreeProjectSettings(settings.record);
    ASSERT_EQ(Load("proj", std::string(c.members) + "," + kRequired), 0) << c.members;
    EXPECT_EQ((*settings).*c.field, c.expected) << c.members;
  }
  manager->FreeProjectSettings(settings.record);
  // Version parts keep their low 16 bits as a signed number: 65535 becomes -1, and 70000 - 65536
  // leaves 4464.
  ASSERT_EQ(Load("proj", R"("ProductVersionMajor":65535,"FileVersionMinor":70000,)" + kRequired), 0);
  EXPECT_EQ(settings->ProductVersionMajor, -1);
  EXPECT_EQ(settings->FileVersionMinor, 4464);
}

TEST_F(ProjectTest, ListsAndModules) {
  // One piece uses the delimiter x because "(Inkweave)" is followed by a quote, which would end a
  // plain raw string.
  const std::string members =
      R"("Libraries":{"x":{"QvdName":"lib","QvdLocalPath":"C:\\lib"},"y":3},)"
      R"("PredownloadPackages":{"pkg":["a",5],"empty":[]},"PredownloadFiles":["f1"],"InstantDownloadFiles":[],)"
      R"x("RuntimeModules":["Informix Interface","Rich Text Control 30","Rich Text Edit Control (Inkweave)",)x"
      R"("informix interface","custom"],"RegisterFiles":["r"],"Signing":{},"hublane":{},)"
      R"("IniConfigFiles":[{"FileName":"a.ini"},{"FileName":"b.ini","UpdateType":0},{"FileName":"c.ini","UpdateType":1}])";
  ASSERT_EQ(Load("proj", members), 0);
  // y is a number and still gives a node, so the list has as many nodes as Libraries has members.
  // In the same way the 5 in pkg becomes a node with an empty text.
  ASSERT_EQ(ListLength(settings->Libraries), 2u);
  EXPECT_EQ(std::u16string(settings->Libraries->Name), u"lib");
  EXPECT_EQ(std::u16string(settings->Libraries->Path), u"C:\\lib");
  ASSERT_EQ(ListLength(settings->PredownloadPackages), 2u);
  EXPECT_EQ(std::u16string(settings->PredownloadPackages->Name), u"pkg");
  ASSERT_EQ(ListLength(settings->PredownloadPackages->Files), 2u);
  EXPECT_EQ(settings->PredownloadPackages->Files->next->Text[0], 0);
  // An empty package keeps its node and has a null file list.
  EXPECT_EQ(settings->PredownloadPackages->next->Files, nullptr);
  std::vector<std::u16string> modules;
  for (const ModuleNode* node = settings->RuntimeModules; node; node = node->next) {
    modules.push_back(node->name);
    // The OR is 0 just when all three fields are.
    EXPECT_EQ(node->option | node->groupid | node->clienttype, 0);
  }
  // Known display names become short module names, and two of them share richtext without being
  // merged. The match is case-sensitive: "informix interface" is not recognised and stays as
  // written, like "custom".
  EXPECT_EQ(modules, (std::vector<std::u16string>{u"ifx", u"richtext", u"richtext", u"informix interface", u"custom"}));
  std::vector<int32_t> types;
  for (const IniFileNode* node = settings->IniConfigFiles; node; node = node->next) types.push_back(node->UpdateType);
  // A missing UpdateType and a 0 both load as 2, while 1 is kept.
  EXPECT_EQ(types, (std::vector<int32_t>{2, 2, 1}));
}

TEST_F(ProjectTest, OutputFolder) {
  const std::u16string base = TempFolder() + u"qvdepot 25.0\\temp\\";
  ASSERT_EQ(Load("proj", "\"AppName\":\"" + std::string(127, 'n') + "\"," + kRequired), 0);
  // The cut at 259 leaves room for the NUL in 260 units. Whether it takes effect depends on how
  // long the temporary path is.
  EXPECT_EQ(std::u16string(settings->OutputDir), (base + std::u16string(127, u'n')).substr(0, 259));
  // An application name with a separator, a drive or a parent step would lead to some other place
  // than a folder directly below the base, so it is left off. The OutputDir member in the file has
  // no effect.
  for (const char* name : {"..", "..\\\\..\\\\x", "a/b", "C:x"}) {
    manager->FreeProjectSettings(settings.record);
    ASSERT_EQ(Load("proj", "\"AppName\":\"" + std::string(name) + "\",\"OutputDir\":\"ignored\"," + kRequired), 0);
    EXPECT_EQ(std::u16string(settings->OutputDir), base) << name;
  }
}

// Many values differ from what a load would fill in, such as Is32Bit 0 against a default of 1, so
// a member that the save leaves out shows up in the comparison. dbconfig is a block of its own,
// which FreeProjectSettings frees with the lists.
void FillProject(ICloudConfigManager* manager, ProjectSettings& s) {
  Set(s.AppName, u"app \u00e9");
  Set(s.ResourceName, u"res.qvr");
  Set(s.Arguments, u"-a \"b\"");
  Set(s.DeployVersion, u"1.0");
  Set(s.OfflineTime, u"2027-01-01");
  s.PromptOverwrite = 1;
  s.BuildMode = 2;
  s.Is32Bit = 0;
  s.LocalServer = 0;
  Set(s.ServerProfile, u"prod");
  s.CheckLauncherValid = 1;
  s.FullDownload = 1;
  s.AppType = 3;
  s.StartMode = 1;
  s.CreateDesktopShortcut = 0;
  Set(s.AppShortcutName, u"short");
  Set(s.QVCParams, u"q");
  Set(s.RuntimeVersion, u"25.0.0.1");
  Set(s.PreloadEventCommands, u"cmd /c x");
  s.AlwaysRunCommand = 1;
  Set(s.ProductName, u"prod");
  Set(s.Copyright, u"(c)");
  s.ProductVersionMajor = -1;
  s.FileVersionRevision = 7;
  s.GenerateOption = 1;
  s.ExecutionLevel = 0;
  s.Signing.SignOption = 2;
  Set(s.Signing.PfxPassword, u"3f3f");
  Set(s.Signing.Token, u"tok");
  s.Signing.CertificateType = 1;
  s.RunWithShellApp = 0;
  Set(s.RunHost, u"localhost");
  Set(s.RunPort, u"8080");
  Set(s.hublane.webapiurl, u"http://api");
  s.hublane.webapiport = 5000;
  s.hublane.bBuildSolution = 1;
  Set(s.hublane.webapipath, u"/api");
  manager->SetCountedString(&s.hublane.dbconfig, u"Server=db;");
  s.GeneratePackage = 1;
  Set(s.LauncherPath, u"C:\\launcher");
  s.RuntimePlatform = 3;
  Set(s.LauncherName, u"launch");
  s.LauncherMode = 2;
  s.PackageOutputExe = 0;
  s.UploadStrategyWhenExist = 4;
  s.DeployWebPage = 0;
  // The order is ServerType, then RuntimeFileType, as the end of the saved text shows.
  s.CSharpUIConfig = {2, 3};
  s.WebViewType = 1;
  s.SaveDynamicCommandLineArgs = 1;
}

// Lists of a record the test builds: the library frees them with FreeProjectSettings.
template <class Node>
Node* Chain(std::initializer_list<Node*> nodes) {
  Node* first = nullptr;
  // tail points at the link to fill next, first the head and then the last node's next, so the
  // first node needs no special case. The last next is null from calloc, and an empty list gives
  // null.
  Node** tail = &first;
  for (Node* node : nodes) {
    *tail = node;
    tail = &node->next;
  }
  return first;
}

template <class Node>
Node* Make(const std::u16string& text) {
  // The library frees these nodes, so they come from the C heap and not from new. Zeroed memory
  // also gives the null next that Chain relies on.
  auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
  if constexpr (std::is_same_v<Node, TextNode>) Set(node->Text, text);
  if constexpr (std::is_same_v<Node, ModuleNode>) Set(node->name, text);
  if constexpr (std::is_same_v<Node, IniFileNode>) {
    Set(node->FileName, text);
    // 1 survives a round trip; a 0 would be read back as 2.
    node->UpdateType = 1;
  }
  if constexpr (std::is_same_v<Node, LibraryNode>) {
    Set(node->Name, text);
    Set(node->Path, u"C:\\" + text);
  }
  if constexpr (std::is_same_v<Node, PackageNode>) {
    Set(node->Name, text);
    // Each package gets two files named after it, so "p" holds p1 and p2.
    node->Files = Chain({Make<TextNode>(text + u"1"), Make<TextNode>(text + u"2")});
  }
  return node;
}

TEST_F(ProjectTest, SaveAndLoadRoundTrip) {
  ProjectSettings& s = *settings;
  FillProject(manager, s);
  s.Libraries = Chain({Make<LibraryNode>(u"l1"), Make<LibraryNode>(u"l2")});
  s.PredownloadPackages = Chain({Make<PackageNode>(u"p"), Make<PackageNode>(u"q")});
  s.PredownloadFiles = Chain({Make<TextNode>(u"f")});
  s.InstantDownloadFiles = Chain({Make<TextNode>(u"i1"), Make<TextNode>(u"i2")});
  s.RegisterFiles = Chain({Make<TextNode>(u"r")});
  s.RuntimeModules = Chain({Make<ModuleNode>(u"ifx"), Make<ModuleNode>(u"pdf")});
  s.IniConfigFiles = Chain({Make<IniFileNode>(u"a.ini")});
  const std::u16string path = folder.WideFile("project.json");
  // The section already in the file must vanish: saving replaces the whole content and does not
  // merge into it.
  Write("project.json", R"({"other":{"AppName":"gone"}})");
  ASSERT_EQ(manager->SaveProjectSettings(path.c_str(), u"Proj", settings.record), 0);
  const std::string content = Content("project.json");
  EXPECT_TRUE(content.starts_with(R"({"Proj":{"Format":"1.0","AppType":3,"AppName":"app )"));
  EXPECT_EQ(content.find("gone"), std::string::npos);
  // The number is written signed, as -1 and not as 65535.
  EXPECT_NE(content.find(R"("ProductVersionMajor":-1,)"), std::string::npos);
  EXPECT_NE(content.find(R"("Signing":{"SignOption":2,"CustomScript":"","SignTool":"","CertificateType":1,)"
                         R"("PfxFile":"","Token":"tok","PfxPassword":"3f3f",)"),
            std::string::npos);
  EXPECT_NE(content.find(R"("PredownloadPackages":{"p":["p1","p2"],"q":["q1","q2"]})"), std::string::npos);
  EXPECT_TRUE(content.ends_with(R"("dbconfig":"Server=db;"},"IniConfigFiles":[{"FileName":"a.ini","UpdateType":1}],)"
                                R"("CSharpUIConfig":{"ServerType":2,"RuntimeFileType":3}}})"));

  // TearDown frees just the fixture's record, so this one is freed by hand below.
  RecordBlock<ProjectSettings> loaded;
  ASSERT_EQ(manager->LoadProjectSettings(loaded.record, path.c_str(), u"proj"), 0);
  // Every field outside the lists and the output folder reads back the same.
  auto scalars = [](ProjectSettings& r) {
    // Works on a copy, so that clearing the pointers does not lose the record's lists. The
    // pointers hold different addresses in the two records, and Format and OutputDir are filled in
    // by the load. LibraryLists is not cleared and must match as well.
    ProjectSettings copy;
    std::memcpy(&copy, &r, sizeof copy);
    std::memset(copy.Format, 0, sizeof copy.Format);
    std::memset(copy.OutputDir, 0, sizeof copy.OutputDir);
    copy.Libraries = nullptr;
    copy.PredownloadPackages = nullptr;
    copy.PredownloadFiles = copy.InstantDownloadFiles = copy.RegisterFiles = nullptr;
    copy.IniConfigFiles = nullptr;
    copy.RuntimeModules = nullptr;
    copy.hublane.dbconfig = nullptr;
    return std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
  };
  // EXPECT_TRUE on the comparison keeps a failure from printing both records in full.
  EXPECT_TRUE(scalars(s) == scalars(*loaded));
  EXPECT_EQ(std::u16string(loaded->Format), u"1.0");
  EXPECT_EQ(fields::CountedText(loaded->hublane.dbconfig), u"Server=db;");
  EXPECT_EQ(ListLength(loaded->Libraries), 2u);
  EXPECT_EQ(std::u16string(loaded->Libraries->next->Path), u"C:\\l2");
  ASSERT_EQ(ListLength(loaded->PredownloadPackages), 2u);
  EXPECT_EQ(std::u16string(loaded->PredownloadPackages->next->Files->next->Text), u"q2");
  EXPECT_EQ(ListLength(loaded->InstantDownloadFiles), 2u);
  EXPECT_EQ(std::u16string(loaded->RuntimeModules->next->name), u"pdf");
  EXPECT_EQ(loaded->IniConfigFiles->UpdateType, 1);
  manager->FreeProjectSettings(loaded.record);
  EXPECT_EQ(loaded->Libraries, nullptr);
  EXPECT_EQ(loaded->hublane.dbconfig, nullptr);
  EXPECT_EQ(loaded->LibraryLists.get(), nullptr);
  EXPECT_EQ(loaded->Is32Bit, 0);  // other fields keep their values
}

TEST_F(ProjectTest, FreeServerOptionsClearsTheBlock) {
  manager->SetCountedString(&settings->hublane.dbconfig, u"x");
  Set(settings->hublane.webapipath, u"/p");
  Set(settings->RunArguments, u"kept");
  Set(settings->LauncherPath, u"kept");
  // RunArguments and LauncherPath lie outside the hublane block, so they show whether the clearing
  // runs past it.
  manager->FreeServerOptions(&settings->hublane);
  EXPECT_EQ(settings->hublane.dbconfig, nullptr);
  EXPECT_EQ(settings->hublane.webapipath[0], 0);
  EXPECT_EQ(std::u16string(settings->RunArguments), u"kept");
  EXPECT_EQ(std::u16string(settings->LauncherPath), u"kept");
}

// A record of its own sits on a 4-byte boundary, where its text pointer is not 8-aligned.
TEST_F(ProjectTest, FreeServerOptionsOfAStandaloneRecord) {
  // The storage is 8-aligned, so storage + 4 lies 4 bytes past an 8-byte boundary; the 4 extra
  // bytes make room for that shift.
  alignas(8) static unsigned char storage[sizeof(ServerOptions) + 4];
  auto* options = reinterpret_cast<ServerOptions*>(storage + 4);
  std::memset(options, 0, sizeof *options);
  CountedString* text = nullptr;
  ASSERT_TRUE(manager->SetCountedString(&text, u"Server=db;"));
  // The pointer is copied in as bytes because its place may be misaligned, where an ordinary
  // pointer store would be undefined.
  std::memcpy(storage + 4 + offsetof(ServerOptions, dbconfig), &text, sizeof text);
  options->webapiport = 8080;
  manager->FreeServerOptions(options);
  const std::vector<unsigned char> zeros(sizeof(ServerOptions), 0);
  // Comparing the whole block covers the port, the pointer and any padding at once.
  EXPECT_EQ(std::memcmp(storage + 4, zeros.data(), zeros.size()), 0);
}

}  // namespace
}  // namespace deployconf::testing
