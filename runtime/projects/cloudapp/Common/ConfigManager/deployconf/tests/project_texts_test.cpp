/*
 * Checks both directions of the project text conversion: TextToProject fills a ProjectSettings
 * record from JSON, and ProjectToText writes a record out under a different set of keys. Most
 * tests read a text into the fixture's one record and compare its fields, and several then read a
 * second text into the same record, which shows what a read resets or replaces. Whatever lists the
 * record holds at the end of a test are handed to FreeProjectSettings in TearDown.
 */
#include "settings_fixture.h"

#include "runtime_manifest.h"

namespace deployconf::testing {
namespace {

class ProjectTextTest : public SettingsTest {
 protected:
  // The base SetUp has to go first, because the next line already uses manager and this class
  // never sets it.
  void SetUp() override {
    SettingsTest::SetUp();
    helper = manager->GetConfigHelper();
  }
  // The reverse order of SetUp: the record is freed while manager can still be used, and only then
  // is the base torn down.
  void TearDown() override {
    manager->FreeProjectSettings(settings.record);
    SettingsTest::TearDown();
  }
  // Returns the helper's status: 0 for a read that succeeded, 1 for a null argument and 3 for a
  // text that is refused, as Failures shows.
  int Read(const std::u16string& text) { return helper->TextToProject(text.c_str(), settings.record); }
  // Follows the next links, so comparing the result checks the order of the list as well as its
  // names. A null head gives an empty vector.
  static std::vector<std::u16string> Modules(const ModuleNode* node) {
    std::vector<std::u16string> names;
    for (; node; node = node->next) names.push_back(node->name);
    return names;
  }
  ICloudConfigHelper* helper = nullptr;
  RecordBlock<ProjectSettings> settings;
};

TEST_F(ProjectTextTest, MissingSectionsGiveDefaults) {
  // RunHost and Is32Bit start with values that differ from the expected defaults, so the test
  // shows that a missing section overwrites old values instead of leaving them.
  Set(settings->RunHost, u"old");
  settings->Is32Bit = 0;
  ASSERT_EQ(Read(u"{}"), 0);
  const ProjectSettings& s = *settings;
  EXPECT_EQ(std::u16string(s.RunHost), u"localhost");
  EXPECT_EQ(std::u16string(s.RunPort), u"80");
  EXPECT_EQ(s.FullDownload, 1);
  EXPECT_EQ(s.AlwaysRunCommand, 0);
  EXPECT_EQ(s.Is32Bit, 1);
  EXPECT_EQ(s.PackageOutputExe, 1);
  EXPECT_EQ(s.hublane.generateopts, 1);
  EXPECT_EQ(s.LocalServer, 0);
  EXPECT_EQ(s.DefaultLauncher, 0);
  EXPECT_EQ(s.CSharpUIConfig.RuntimeFileType, 0);
  // The core module is in the list although no module was named; when modules are named it comes
  // ahead of them.
  EXPECT_EQ(Modules(s.RuntimeModules), std::vector<std::u16string>{u"coreruntimefiles"});
  EXPECT_EQ(s.PredownloadPackages, nullptr);
  EXPECT_EQ(s.hublane.dbconfig, nullptr);
}

// Two of the options are stored inverted: DownloadAsNeeded true gives FullDownload 0, and
// ExecuteWhenAppStart true gives AlwaysRunCommand 0. The number 1 is not accepted as true, so the
// third case falls back to the defaults 1 and 0. Ports keep their low 16 bits, so 65616 - 65536
// gives "80", while a port written as a string gives "0".
TEST_F(ProjectTextTest, RunConfig) {
  struct Case {
    const char16_t* options;
    BOOL fullDownload, alwaysRun;
    const char16_t* port;
  } cases[] = {
      {u"\"DownloadAsNeeded\":true,\"ExecuteWhenAppStart\":true,\"Port\":8080", 0, 0, u"8080"},
      {u"\"DownloadAsNeeded\":false,\"ExecuteWhenAppStart\":false,\"Port\":\"8080\"", 1, 1, u"0"},
      {u"\"DownloadAsNeeded\":1,\"ExecuteWhenAppStart\":1,\"Port\":65616", 1, 0, u"80"},
  };
  // The cases share one record, so the second has to turn around what the first one stored.
  for (const Case& c : cases) {
    ASSERT_EQ(Read(u"{\"RunConfig\":{\"RunOptions\":{" + std::u16string(c.options) +
                   u"},\"AppShortcurtOptions\":{\"Name\":\"n\",\"Desktop\":true}}}"),
              0);
    EXPECT_EQ(settings->FullDownload, c.fullDownload) << qv::text::ToUtf8(c.options);
    EXPECT_EQ(settings->AlwaysRunCommand, c.alwaysRun);
    EXPECT_EQ(std::u16string(settings->RunPort), c.port);
    EXPECT_EQ(std::u16string(settings->AppShortcutName), u"n");
    EXPECT_EQ(settings->CreateDesktopShortcut, 1);
    // The text names the desktop shortcut only; the absent start menu option reads as 0.
    EXPECT_EQ(settings->CreateStartMenuShortcut, 0);
  }
}

TEST_F(ProjectTextTest, BuildConfig) {
  // The text mixes in entries that need special handling: a number among the file names, a
  // register file that is not selected, a package without files, and two ExecutionFileVersion
  // objects at different levels.
  const std::u16string text =
      u"{\"BuildConfig\":{\"AppName\":\"app\",\"QVRFileName\":\"r.qvr\",\"Platform\":1,\"BuildMethod\":2,"
      u"\"ExternalFiles\":{\"Files\":[\"a\",3],\"Multimedia\":{\"x\":\"m\"},"
      u"\"RegisterFiles\":[{\"Selected\":true,\"FileName\":\"r1\"},{\"Selected\":false,\"FileName\":\"r2\"},"
      u"{\"Selected\":true,\"FileName\":\"r3\"}],\"IniConfigFiles\":[{\"FileName\":\"i.ini\",\"UpdateStrategy\":3}],"
      u"\"Packages\":{\"A\":[\"f1\",\"f2\"],\"B\":[]}},"
      u"\"Libraries\":[{\"Library\":\"lib\",\"QVRFileName\":\"lib.qvr\"}],"
      u"\"VersionOption\":{\"InstallVersion\":{\"FileVersion\":{\"Major\":1,\"Minor\":2,\"Build\":3,\"Revision\":65535}"
      u","
      u"\"ProductVersion\":{\"Major\":7}},\"WebServerVersion\":{\"DeploymentVersion\":\"2.0\",\"Expiration\":\"never\"}"
      u","
      u"\"ExecutionFileVersion\":{\"CopyRight\":\"(c)\",\"Script\":\"not here\"}},"
      u"\"ExecutionFileVersion\":{\"Script\":\"s.cmd\",\"Password\":\"0a0a\",\"SigningType\":1,\"CertificateToken\":"
      u"\"t\"},"
      u"\"ManifestOptions\":{\"AllowAccessUi\":true,\"ExecutionLevel\":1,\"GenerationType\":0}}}";
  ASSERT_EQ(Read(text), 0);
  const ProjectSettings& s = *settings;
  EXPECT_EQ(std::u16string(s.AppName), u"app");
  EXPECT_EQ(std::u16string(s.ResourceName), u"r.qvr");
  // Platform 1 clears Is32Bit, which is 1 when the section is missing.
  EXPECT_EQ(s.Is32Bit, 0);
  EXPECT_EQ(s.BuildMode, 2);
  EXPECT_EQ(ListLength(s.PredownloadFiles), 2u);
  // The number 3 in Files is not dropped: it keeps its place as a node with empty text, so the
  // list still has two entries.
  EXPECT_EQ(s.PredownloadFiles->next->Text[0], 0);
  // Multimedia is an object here. The value "m" becomes the node and the member name "x" is not
  // kept as its text.
  EXPECT_EQ(std::u16string(s.InstantDownloadFiles->Text), u"m");
  ASSERT_EQ(ListLength(s.RegisterFiles), 2u);
  // r2 has Selected false and gets no node, so r3 directly follows r1.
  EXPECT_EQ(std::u16string(s.RegisterFiles->next->Text), u"r3");
  EXPECT_EQ(s.IniConfigFiles->UpdateType, 3);
  ASSERT_EQ(ListLength(s.PredownloadPackages), 2u);
  EXPECT_EQ(std::u16string(s.PredownloadPackages->Name), u"A");
  EXPECT_EQ(ListLength(s.PredownloadPackages->Files), 2u);
  // An empty package still gets its own node, with a null file list.
  EXPECT_EQ(s.PredownloadPackages->next->Files, nullptr);
  const LibraryNode* library = s.LibraryLists.get();
  ASSERT_NE(library, nullptr);
  // Path takes the value of QVRFileName, not that of Library.
  EXPECT_EQ(std::u16string(library->Path), u"lib.qvr");
  EXPECT_EQ(library->Third[0], 0);
  // The version parts are 16 bits wide and signed in the record, so 65535 is stored as 65535 -
  // 65536 = -1. ProjectToText turns -1 back into 65535.
  EXPECT_EQ(s.FileVersionRevision, -1);
  EXPECT_EQ(s.ProductVersionMajor, 7);
  EXPECT_EQ(std::u16string(s.DeployVersion), u"2.0");
  EXPECT_EQ(std::u16string(s.OfflineTime), u"never");
  EXPECT_EQ(std::u16string(s.Copyright), u"(c)");
  EXPECT_EQ(std::u16string(s.Signing.CustomScript), u"s.cmd");
  EXPECT_EQ(std::u16string(s.Signing.PfxPassword), u"0a0a");
  // The text and the record number the signing types differently: SigningType 1 becomes SignOption
  // 2.
  EXPECT_EQ(s.Signing.SignOption, 2);
  EXPECT_EQ(std::u16string(s.Signing.Token), u"t");
  EXPECT_EQ(s.AllowAccessSystemUI, 1);
  EXPECT_EQ(s.ExecutionLevel, 1);
  EXPECT_EQ(s.GenerateOption, 0);

  // A second text replaces the lists; an empty package object empties the packages.
  ASSERT_EQ(Read(u"{\"BuildConfig\":{\"ExternalFiles\":{\"Packages\":{},\"Files\":[\"z\"]}}}"), 0);
  EXPECT_EQ(settings->PredownloadPackages, nullptr);
  EXPECT_EQ(ListLength(settings->PredownloadFiles), 1u);
  // Lists the second text does not mention end up null too, so nodes from the first read do not
  // linger.
  EXPECT_EQ(settings->RegisterFiles, nullptr);
  EXPECT_EQ(settings->LibraryLists.get(), nullptr);
}

TEST_F(ProjectTextTest, DeploymentAndHublaneConfig) {
  const std::u16string text =
      u"{\"DBConfig\":\"conn\",\"DeploymentConfig\":{\"RuntimeOptions\":{\"RuntimeVersion\":\"25\",\"RuntimeFileType\":"
      u"2,"
      u"\"RuntimeModules\":{\"a\":true,\"b\":false,\"c\":1,\"pdf\":true}},"
      u"\"WebServerOptions\":{\"Server\":\"LOCAL\",\"PackageAsZippedFile\":true,\"LauncherName\":\"DEFAULT\","
      u"\"DeploymentMode\":1,\"UploadStrategyWhenExist\":3},"
      u"\"HublaneProjectOptions\":{\"OverwirteConfig\":true,\"Namespace\":\"ns\",\"SolutionName\":\"sol\"}},"
      u"\"HublaneConfig\":{\"Host\":\"h\",\"Port\":5000,\"Path\":\"/"
      u"p\",\"Https\":true,\"URL\":\"u\",\"ServerType\":4}}";
  // An old profile name is planted to show that the server name LOCAL clears it.
  Set(settings->ServerProfile, u"old");
  ASSERT_EQ(Read(text), 0);
  const ProjectSettings& s = *settings;
  // dbconfig is a pointer rather than a fixed array, hence the CountedText call. An empty DBConfig
  // leaves it null, as the second read shows.
  EXPECT_EQ(fields::CountedText(s.hublane.dbconfig), u"conn");
  EXPECT_EQ(std::u16string(s.RuntimeVersion), u"25");
  EXPECT_EQ(s.CSharpUIConfig.RuntimeFileType, 2);
  // Only members whose value is a literal true are taken: b is false and c is the number 1, so
  // neither appears.
  EXPECT_EQ(Modules(s.RuntimeModules), (std::vector<std::u16string>{u"coreruntimefiles", u"a", u"pdf"}));
  // LOCAL acts as a marker and not as a profile name: it sets LocalServer and leaves ServerProfile
  // empty. Another name, such as Prod below, is stored as the profile with LocalServer 0.
  EXPECT_EQ(s.LocalServer, 1);
  EXPECT_EQ(s.ServerProfile[0], 0);
  // Stored inverted: PackageAsZippedFile true clears PackageOutputExe, whose default is 1.
  // OverwirteConfig and generateopts are related in the same way.
  EXPECT_EQ(s.PackageOutputExe, 0);
  EXPECT_EQ(s.DefaultLauncher, 1);
  // DeploymentMode 1 gives GeneratePackage 1, and mode 2 in the second read gives 0.
  EXPECT_EQ(s.GeneratePackage, 1);
  EXPECT_EQ(s.UploadStrategyWhenExist, 3);
  EXPECT_EQ(s.hublane.generateopts, 0);
  EXPECT_EQ(std::u16string(s.hublane.modelname), u"ns");
  EXPECT_EQ(std::u16string(s.hublane.srvsrcoutdiradditiondir), u"sol");
  EXPECT_EQ(std::u16string(s.hublane.webapihost), u"h");
  EXPECT_EQ(s.hublane.webapiport, 5000);
  EXPECT_EQ(s.hublane.iswebapihttps, 1);
  EXPECT_EQ(std::u16string(s.hublane.webapiurl), u"u");
  EXPECT_EQ(s.CSharpUIConfig.ServerType, 4);

  ASSERT_EQ(
      Read(u"{\"DBConfig\":\"\",\"DeploymentConfig\":{\"WebServerOptions\":{\"Server\":\"Prod\",\"DeploymentMode\":2},"
           u"\"RuntimeOptions\":{\"RuntimeModules\":[\"a\"]}}}"),
      0);
  EXPECT_EQ(settings->hublane.dbconfig, nullptr);
  EXPECT_EQ(settings->LocalServer, 0);
  EXPECT_EQ(std::u16string(settings->ServerProfile), u"Prod");
  EXPECT_EQ(settings->GeneratePackage, 0);
  // Modules given as an array instead of an object add nothing, not even "a", and the modules of
  // the first read are gone.
  EXPECT_EQ(Modules(settings->RuntimeModules), std::vector<std::u16string>{u"coreruntimefiles"});
}

TEST_F(ProjectTextTest, Failures) {
  // A marker value: the failed calls below must leave the record as it was.
  Set(settings->AppName, u"kept");
  EXPECT_EQ(helper->TextToProject(nullptr, settings.record), 1);
  EXPECT_EQ(helper->TextToProject(u"{}", nullptr), 1);
  EXPECT_EQ(Read(u"{\"BuildConfig\":"), 3);
  // This is well-formed JSON, but a bare value as the root is refused with the same code as broken
  // text.
  EXPECT_EQ(Read(u"true"), 3);
  // Checked before the last read, because that one succeeds and may rewrite the record.
  EXPECT_EQ(std::u16string(settings->AppName), u"kept");
  EXPECT_EQ(Read(u"[]"), 0);  // an array root reads as an object without members
}

TEST_F(ProjectTextTest, ProjectToText) {
  ProjectSettings& s = *settings;
  Set(s.ResourceName, u"r.qvr");
  s.Is32Bit = 0;
  s.BuildMode = 2;
  s.ExecutionLevel = 1;
  s.GenerateOption = 1;
  s.ProductVersionMajor = -1;
  s.FileVersionBuild = 3;
  Set(s.AppName, u"app");
  Set(s.hublane.modelname, u"ns");
  s.FullDownload = 1;
  Set(s.RuntimeVersion, u"25");
  // ProjectDir, RunWithShellApp and IsReadOnly have no counterpart in the text read below, yet
  // they show up in the output: that read leaves them alone.
  Set(s.ProjectDir, u"C:\\proj");
  Set(s.RunHost, u"host");
  s.RunWithShellApp = 1;
  s.IsReadOnly = 1;
  // This read builds the lists. It also repeats the platform, manifest, version, host and download
  // values set above, since a section missing from the text would put defaults in their place.
  ASSERT_EQ(Read(u"{\"DBConfig\":\"db\",\"BuildConfig\":{\"Libraries\":[{\"Library\":\"l\",\"QVRFileName\":\"l.qvr\"}],"
                 u"\"ExternalFiles\":{\"Files\":[\"f\"],\"RegisterFiles\":[{\"Selected\":true,\"FileName\":\"r\"}],"
                 u"\"IniConfigFiles\":[{\"FileName\":\"i\",\"UpdateStrategy\":2}],\"Packages\":{\"P\":[\"p1\"]}},"
                 u"\"Platform\":1,\"BuildMethod\":2,\"ManifestOptions\":{\"ExecutionLevel\":1,\"GenerationType\":1},"
                 u"\"VersionOption\":{\"InstallVersion\":{\"ProductVersion\":{\"Major\":65535},\"FileVersion\":{"
                 u"\"Build\":3}}}},"
                 u"\"RunConfig\":{\"RunOptions\":{\"Host\":\"host\",\"DownloadAsNeeded\":false}},"
                 u"\"DeploymentConfig\":{\"RuntimeOptions\":{\"RuntimeVersion\":\"25\"}}}"),
            0);
  // The text just read names none of these three, so they are set again to make the expected
  // output independent of what the read did to them.
  Set(s.AppName, u"app");
  Set(s.ResourceName, u"r.qvr");
  Set(s.hublane.modelname, u"ns");
  // Both old module names are written as "Rich Text Edit Control". The output holds that name
  // twice, so renamed modules are not merged.
  for (const char16_t* legacy : {u"Rich Text Control", u"Rich Text Control 30"}) {
    // The walk needs a non-null head, which the core module added by the read provides.
    ModuleNode* node = s.RuntimeModules;
    while (node->next) node = node->next;
    // The zeroed node has a null next, so it ends the list properly. From here on it belongs to
    // the record and goes to FreeProjectSettings with the other nodes.
    node->next = static_cast<ModuleNode*>(std::calloc(1, sizeof(ModuleNode)));
    Set(node->next->name, legacy);
  }
  const WCHAR* stored = nullptr;
  // The result is copied into a string at once, because a later call reuses the buffer. The third
  // argument receives the same text, and "second" leaves no trace in it.
  const std::u16string text = helper->ProjectToText(settings.record, u"second", &stored);
  EXPECT_EQ(text, stored);
  // Comparing the whole text fixes the order and the exact spelling of the keys as well as the
  // values, so a renamed or moved key fails here.
  EXPECT_EQ(
      text,
      u"{\"Application\":{\"General\":{\"ResourceFileName\":\"r.qvr\",\"IsEncryptAllFils\":false,\"PlatformType\":1,"
      u"\"IsWindowsClassicStyle\":false,\"IsEnableDebugSymbol\":false,\"RebuildType\":1},"
      u"\"Libraries\":{\"LibraryLists\":[{\"LibraryName\":\"l\",\"QVRFileName\":\"l.qvr\"}]},"
      u"\"Security\":{\"IsAllowAccess\":false,\"ExecutionLevel\":\"Require Adminstrator\","
      u"\"GenerateOptions\":\"External manifest\"},"
      u"\"Version\":{\"ProductName\":\"\",\"CompanyName\":\"\",\"Description\":\"\",\"CopyRight\":\"\","
      u"\"ProductVersion\":\"\",\"FileVersion\":\"\",\"MajorAndProduct\":65535,\"MinorAndProduct\":0,"
      u"\"BuildAndProduct\":0,\"RevisionAndProduct\":0,\"MajorAndFile\":0,\"MinorAndFile\":0,\"BuildAndFile\":3,"
      u"\"RevisionAndFile\":0}},"
      u"\"Deployment\":{\"Basic\":{\"WebAppName\":\"app\",\"CloudServerName\":\"ns\",\"URL\":\"\",\"CloudServerPath\":"
      u"\"\"},"
      u"\"Database\":{\"DBConfig\":\"db\"},\"Advanced\":{\"IsShowTheLoading\":false,\"IsValidateTheApplication\":false,"
      u"\"RuntimeVersion\":\"25\",\"DownloadOptions\":1,\"RuntimeModules\":[\"coreruntimefiles\","
      u"\"Rich Text Edit Control\",\"Rich Text Edit Control\"],\"ExternalFiles\":{\"PredownloadFiles\":[\"f\"],"
      u"\"InstantDownloadFiles\":[],\"RegisterFiles\":[{\"FileName\":\"r\",\"Selected\":true}],"
      u"\"IniConfigFiles\":[{\"FileName\":\"i\",\"UpdateStrategy\":2}],\"PredownloadPackages\":{\"P\":[\"p1\"]}},"
      u"\"ProjectDir\":\"C:\\\\proj\"}},"
      u"\"Run\":{\"AppURL\":\"host\",\"RunAppIn\":1,\"IsReadOnly\":true}}");
  // The run summary shares the text: the earlier pointer no longer shows the project text.
  helper->RunSummaryToText(settings.record, nullptr);
  // Together with the text above this covers the manifest options 0, 1 and 2, plus -1, which is
  // written as "No manifest" just like 2.
  const struct {
    int32_t level, option;
    const char16_t *levelText, *optionText;
  } enums[] = {{0, 0, u"Highest Available", u"Embedded manifest"},
               {2, 2, u"As Invoker", u"No manifest"},
               {1, -1, u"Require Adminstrator", u"No manifest"}};
  for (const auto& e : enums) {
    s.ExecutionLevel = e.level;
    s.GenerateOption = e.option;
    const std::u16string out = helper->ProjectToText(settings.record, nullptr, nullptr);
    // Both keys are searched for as one adjacent piece, so a wrong name in either of them fails
    // the row.
    EXPECT_NE(out.find(u"\"ExecutionLevel\":\"" + std::u16string(e.levelText) + u"\",\"GenerateOptions\":\"" +
                       e.optionText + u"\""),
              std::u16string::npos);
  }
}

}  // namespace
}  // namespace deployconf::testing
