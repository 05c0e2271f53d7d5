/*
 * Checks the helper that converts settings records to JSON text and back, covering run summaries,
 * launcher profiles and the launcher texts with their info, config and web server sections.
 * Readers return 0 on success, 1 for a null argument and 3 for text that does not parse or is a
 * bare scalar, and a failed read leaves the record as it was. Writers return a pointer to text
 * that the helper holds until a later conversion replaces it, so tests copy it before converting
 * again. Several values change form between record and text, and the tests pin both directions.
 */
#include "settings_fixture.h"

namespace deployconf::testing {
namespace {

class HelperTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The helper belongs to the manager, so the fixture borrows the pointer and does not release
    // it.
    helper = manager->GetConfigHelper();
  }
  ICloudConfigHelper* helper = nullptr;
};

TEST_F(HelperTest, OneHelperPerManager) {
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(manager->GetConfigHelper(), helper);
  ICloudConfigManager* other = CreateCloudConfigManager();
  EXPECT_NE(other->GetConfigHelper(), helper);
  other->Release();  // releases its helper too (the sanitizers see a leak otherwise)
}

TEST_F(HelperTest, RunSummaryToText) {
  RecordBlock<ProjectSettings> s;
  Set(s->AppName, u"app");
  Set(s->RunDbProfile, u"db");
  Set(s->RunServerProfile, u"srv");
  Set(s->RunHost, u"host");
  // The port is text in the record but a number in the JSON. The leading space is skipped and
  // reading stops at the x, which gives 8080.
  Set(s->RunPort, u" 8080x");
  s->RunWithHttps = 1;
  Set(s->hublane.webapiurl, u"http://api");
  // This string is allocated through the manager and has to be freed through it. Once freed it is
  // written as an empty string, which the port loop below relies on.
  manager->SetCountedString(&s->hublane.dbconfig, u"conn");
  const WCHAR* stored = nullptr;
  const WCHAR* first = helper->RunSummaryToText(s.record, &stored);
  // The out parameter receives the same pointer as the return value; later calls pass null when
  // they do not need it.
  EXPECT_EQ(first, stored);
  EXPECT_EQ(std::u16string(first),
            u"{\"AppName\":\"app\",\"DbProfile\":\"db\",\"ServerProfile\":\"srv\",\"Host\":\"host\","
            u"\"Port\":8080,\"Https\":true,\"HublaneUrl\":\"http://api\",\"DBConfig\":\"conn\"}");
  manager->FreeCountedString(&s->hublane.dbconfig);
  // Text without digits counts as 0, and numbers beyond the signed 32-bit range stop at its
  // limits.
  const struct {
    const char16_t* port;
    const char16_t* written;
  } ports[] = {{u"", u"0"},
               {u"-12", u"-12"},
               {u"abc", u"0"},
               {u"4294967377", u"2147483647"},  // saturated, not wrapped to 81
               {u"-99999999999", u"-2147483648"}};
  for (const auto& p : ports) {
    Set(s->RunPort, p.port);
    const std::u16string text = helper->RunSummaryToText(s.record, nullptr);
    EXPECT_NE(text.find(u"\"Port\":" + std::u16string(p.written) + u",\"Https\""), std::u16string::npos) << text.size();
    EXPECT_NE(text.find(u"\"DBConfig\":\"\"}"), std::u16string::npos);
  }
}

TEST_F(HelperTest, TextToRunSummary) {
  // The cases pin three rules. Missing keys give localhost, 80 and false. Key names ignore case,
  // so "port" is read, and 65537 is reduced to 16 bits, giving 1. A value of the wrong type is not
  // converted: the string "8080" gives port 0 and the number 1 does not count as true. An array
  // root reads like an empty object.
  struct Case {
    const char16_t* text;
    const char16_t* host;
    const char16_t* port;
    BOOL https;
  } cases[] = {
      {u"{}", u"localhost", u"80", 0},
      {u"{\"Host\":\"h\",\"port\":65537,\"Https\":true}", u"h", u"1", 1},
      {u"{\"Port\":\"8080\",\"Https\":1}", u"localhost", u"0", 0},
      {u"[]", u"localhost", u"80", 0},
  };
  for (const Case& c : cases) {
    RecordBlock<ProjectSettings> s;
    Set(s->AppName, u"kept");
    // The database profile is part of the summary, so a text without it empties the old value. The
    // application name is filled in to show that this call does not touch it.
    Set(s->RunDbProfile, u"old");
    ASSERT_EQ(helper->TextToRunSummary(c.text, s.record), 0);
    EXPECT_EQ(std::u16string(s->RunHost), c.host);
    EXPECT_EQ(std::u16string(s->RunPort), c.port);
    EXPECT_EQ(s->RunWithHttps, c.https);
    EXPECT_EQ(s->RunDbProfile[0], 0);
    EXPECT_EQ(std::u16string(s->AppName), u"kept");
  }
  RecordBlock<ProjectSettings> s;
  // Set before the failing calls to show that a parse error returns before any default is written.
  Set(s->RunHost, u"unchanged");
  EXPECT_EQ(helper->TextToRunSummary(u"not json", s.record), 3);
  EXPECT_EQ(helper->TextToRunSummary(u"\"text\"", s.record), 3);
  EXPECT_EQ(helper->TextToRunSummary(nullptr, s.record), 1);
  EXPECT_EQ(helper->TextToRunSummary(u"{}", nullptr), 1);
  EXPECT_EQ(std::u16string(s->RunHost), u"unchanged");
}

TEST_F(HelperTest, LaterConversionsReplaceTheText) {
  RecordBlock<ProjectSettings> s;
  Set(s->AppName, u"first");
  const WCHAR* first = helper->RunSummaryToText(s.record, nullptr);
  // The copy must be made here: the next conversion replaces the text, and the pointer in first
  // must not be read after that.
  const std::u16string copy = first;
  Set(s->AppName, u"second");
  const WCHAR* second = helper->RunSummaryToText(s.record, nullptr);
  EXPECT_NE(std::u16string(second), copy);
  EXPECT_NE(std::u16string(second).find(u"second"), std::u16string::npos);
}

TEST_F(HelperTest, LauncherProfilesToText) {
  ProfileList profiles;
  profiles.Add(u"a", u"p\\a", 1, u"25");
  profiles.Add(u"b", u"p\\b", 2, u"25");
  // An existing LauncherProfiles key is neither replaced nor merged. The array is appended as a
  // second key of the same name, and backslashes in paths are escaped.
  EXPECT_EQ(
      std::u16string(helper->LauncherProfilesToText(u"{\"x\":1,\"LauncherProfiles\":0}", &profiles.list)),
      u"{\"x\":1,\"LauncherProfiles\":0,\"LauncherProfiles\":[{\"Name\":\"a\",\"Path\":\"p\\\\a\",\"LauncherMode\":1,"
      u"\"RuntimeVersion\":\"25\"},{\"Name\":\"b\",\"Path\":\"p\\\\b\",\"LauncherMode\":2,\"RuntimeVersion\":\"25\"}]"
      u"}");
  // Nothing is added to an array root or for an empty list; nothing to parse gives the empty text.
  EXPECT_EQ(std::u16string(helper->LauncherProfilesToText(u"[1]", &profiles.list)), u"[1]");
  ProfileList none;
  EXPECT_EQ(std::u16string(helper->LauncherProfilesToText(u"{\"x\":1}", &none.list)), u"{\"x\":1}");
  EXPECT_EQ(std::u16string(helper->LauncherProfilesToText(u"{", &profiles.list)), u"");
  EXPECT_EQ(std::u16string(helper->LauncherProfilesToText(nullptr, &profiles.list)), u"");
}

// ---- launcher texts

void FillLauncher(PackageSettings& s) {
  Set(s.LauncherName, u"mine");
  Set(s.PackageLogo, u"logo");
  Set(s.PackageTitle, u"title");
  Set(s.RuntimeVersion, u"25.0");
  Set(s.ProductName, u"prod");
  Set(s.Description, u"desc");
  Set(s.AppDownloadPath, u"app");
  Set(s.OutputPath, u"out");
  Set(s.InstallPath, u"inst");
  Set(s.AppBackgroundBmp, u"bg");
  Set(s.AppUpdateBmp, u"up");
  Set(s.AppLoadingGif, u"gif");
  Set(s.AppMainHead, u"head");
  s.InstallMode = 2;
  s.Signing.SignOption = 1;
  Set(s.Signing.CustomScript, u"script");
  Set(s.Signing.PfxPassword, u"0f0f");
  Set(s.Signing.PfxFile, u"cert");
  Set(s.Signing.SignTool, u"tool");
  Set(s.Signing.TimeStamp, u"ts");
  Set(s.Signing.Algorithm, u"sha");
  Set(s.Signing.Token, u"tok");
  s.Signing.CertificateType = 4;
  s.AppPathOption = 0;
  s.InstallPathOption = 1;
  Set(s.ServerProfile, u"srv");
  Set(s.GenZipPath, u"zip");
  s.RuntimePlatform = 3;
  s.UploadServer = 0;
}

TEST_F(HelperTest, LauncherToText) {
  // A null record is valid input here and gives the three sections as null.
  EXPECT_EQ(std::u16string(helper->LauncherToText(nullptr, nullptr)),
            u"{\"LauncherInfo\":null,\"LauncherConfig\":null,\"WebServerConfig\":null}");
  RecordBlock<PackageSettings> s;
  FillLauncher(*s);
  RecordBlock<WebServerProfiles> servers;
  Set(servers->WebRootPath, u"C:\\www");
  // Zeroed memory leaves the next pointer null, so this node is also the end of the list.
  auto* remote = static_cast<RemoteServerNode*>(std::calloc(1, sizeof(RemoteServerNode)));
  Set(remote->ServerProfile, u"r");
  Set(remote->Host, u"h");
  // The largest 16-bit port; read as a signed value it would be written as -1.
  remote->Port = 65535;
  Set(remote->UserName, u"u");
  Set(remote->Password, u"p");
  remote->EncryptionMode = 1;
  servers->RemoteServers = remote;
  s->WebServerConfig.set(servers.record);
  const WCHAR* stored = nullptr;
  const std::u16string text = helper->LauncherToText(s.record, &stored);
  EXPECT_EQ(text, stored);
  // Some fields appear twice: the runtime version is in both launcher sections, and without a
  // selected profile the LauncherProfile object is built from the launcher name, output path and
  // install mode. The local web server comes first with type 0, followed by the remote ones with
  // type 1.
  EXPECT_EQ(
      text,
      u"{\"LauncherInfo\":{\"Name\":\"mine\",\"Logo\":\"logo\",\"Title\":\"title\",\"Version\":\"25.0\","
      u"\"ProductName\":"
      u"\"prod\",\"Description\":\"desc\",\"AppInstallPath\":\"app\",\"LauncherSavePath\":\"out\","
      u"\"LauncherInstallPath\":"
      u"\"inst\",\"Background\":\"bg\",\"UpdateImage\":\"up\",\"LoadingImage\":\"gif\",\"MainHeading\":\"head\","
      u"\"LauncherMode\":2,\"SigningConfig\":{\"Script\":\"script\",\"Password\":\"0f0f\",\"Certificate\":\"cert\","
      u"\"ToolLocation\":\"tool\",\"TimestampServer\":\"ts\",\"SigningType\":2,\"SignatureAlgorithm\":\"sha\","
      u"\"CertificateToken\":\"tok\",\"CertificateType\":4},\"AllowChangeAppInstallPath\":true,"
      u"\"AllowChangeLauncherInstallPath\":false},"
      u"\"LauncherConfig\":{\"Server\":\"srv\",\"ZipPath\":\"zip\",\"RuntimeVersion\":\"25.0\",\"RuntimePlatform\":[1,"
      u"1],"
      u"\"UploadMode\":1,\"LauncherProfile\":{\"Name\":\"mine\",\"Path\":\"out\",\"LauncherMode\":2}},"
      u"\"WebServerConfig\":[{\"Options\":{\"Root\":\"C:\\\\www\"},\"ProfileName\":\"Local\",\"ServerType\":0},"
      u"{\"Options\":{\"Host\":\"h\",\"Port\":65535,\"Username\":\"u\",\"Password\":\"p\",\"Encryption\":1},"
      u"\"ProfileName\":\"r\",\"ServerType\":1}]}");
  manager->FreePackageSettings(s.record);

  // Selected profile, platforms and an empty runtime version.
  LauncherProfile selected{};
  Set(selected.Name, u"sel");
  Set(selected.Path, u"selpath");
  selected.LauncherMode = 7;
  // A selected profile takes precedence over the launcher fields, so name, path and mode must now
  // come from it.
  s->SelectedProfile = &selected;
  s->RuntimeVersion[0] = 0;
  s->WebServerConfig.set(nullptr);
  const struct {
    int32_t platform;
    const char16_t* written;
  } platforms[] = {{3, u"[1,1]"}, {2, u"[0,1]"}, {1, u"[1,0]"}, {0, u"[0,0]"}};
  // The platform number is a pair of bits written lowest first: 2 has only the second bit set and
  // gives [0,1], while 3 gives [1,1].
  for (const auto& p : platforms) {
    s->RuntimePlatform = p.platform;
    const std::u16string out = helper->LauncherToText(s.record, nullptr);
    EXPECT_TRUE(out.starts_with(u"{\"LauncherInfo\":null,\"LauncherConfig\":{"));
    EXPECT_NE(out.find(u"\"RuntimePlatform\":" + std::u16string(p.written)), std::u16string::npos);
    EXPECT_NE(out.find(u"\"LauncherProfile\":{\"Name\":\"sel\",\"Path\":\"selpath\",\"LauncherMode\":7}"),
              std::u16string::npos);
    EXPECT_TRUE(out.ends_with(u"\"WebServerConfig\":null}"));
  }
}

TEST_F(HelperTest, TextToLauncherInfo) {
  RecordBlock<PackageSettings> s;
  Set(s->RuntimeVersion, u"kept");
  // An out-of-range start value. The text has no AllowChangeAppInstallPath, which counts as false,
  // so the option must become 1.
  s->AppPathOption = 5;
  const char16_t* info =
      u"{\"Name\":\"n\",\"Version\":\"ignored\",\"LauncherMode\":3,\"SigningConfig\":{\"SigningType\":1,\"Password\":"
      u"\"pw\"},"
      u"\"AllowChangeLauncherInstallPath\":true,\"FileVersion\":{\"Major\":1,\"Minor\":2,\"Revision\":3,\"Build\":4},"
      u"\"ProductVersion\":{\"Major\":5},\"Language\":\"de\",\"AllowChangeLanguage\":true}";
  ASSERT_EQ(helper->TextToLauncherInfo(info, s.record), 0);
  EXPECT_EQ(std::u16string(s->LauncherName), u"n");
  // Version is written by LauncherToText but not read back, so the runtime version survives.
  EXPECT_EQ(std::u16string(s->RuntimeVersion), u"kept");
  EXPECT_EQ(s->InstallMode, 3);
  EXPECT_EQ(s->Signing.SignOption, 2);
  EXPECT_EQ(std::u16string(s->Signing.PfxPassword), u"pw");
  EXPECT_EQ(s->AppPathOption, 1);
  EXPECT_EQ(s->InstallPathOption, 0);
  EXPECT_EQ(s->FileVersionMajor, 1);
  EXPECT_EQ(s->FileVersionMinor, 2);
  EXPECT_EQ(s->FileVersionRevision, 3);
  EXPECT_EQ(s->FileVersionBuild, 4);
  EXPECT_EQ(s->ProductVersionMajor, 5);
  // Parts missing from a version object become 0.
  EXPECT_EQ(s->ProductVersionMinor, 0);
  EXPECT_EQ(std::u16string(s->Language), u"de");
  EXPECT_EQ(s->AllowChangeLanguage, 1);

  // The same object as the section of TextToLauncher; a missing section resets to the defaults.
  const std::u16string wrapped = u"{\"LauncherInfo\":" + std::u16string(info) + u"}";
  RecordBlock<PackageSettings> t;
  // The last argument selects the section to read: -3 is the launcher info, -2 the launcher config
  // and -1 the web servers. TextToLauncherInfo takes the bare object, while this call expects it
  // under its section name.
  ASSERT_EQ(helper->TextToLauncher(wrapped.c_str(), t.record, -3), 0);
  EXPECT_EQ(std::u16string(t->Language), u"de");
  ASSERT_EQ(helper->TextToLauncher(u"{}", t.record, -3), 0);
  EXPECT_EQ(t->Language[0], 0);
  EXPECT_EQ(t->InstallPathOption, 1);
  // A selector that names no section still returns 0 but reads nothing, so the name emptied by the
  // previous call stays empty.
  EXPECT_EQ(helper->TextToLauncher(u"{\"LauncherInfo\":{\"Name\":\"x\"}}", t.record, 4), 0);
  EXPECT_EQ(t->LauncherName[0], 0);
}

TEST_F(HelperTest, SigningTypeRule) {
  // Pairs of SigningType in the text and SignOption in the record. 1 and 2 trade places, matching
  // the writer, 0 and the types from 3 to 5 become 0, and -1 becomes 1.
  const int32_t types[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {-1, 1}};
  for (const auto& t : types) {
    RecordBlock<PackageSettings> s;
    const std::u16string text = u"{\"SigningConfig\":{\"SigningType\":" + fields::DecimalText(t[0]) + u"}}";
    ASSERT_EQ(helper->TextToLauncherInfo(text.c_str(), s.record), 0);
    EXPECT_EQ(s->Signing.SignOption, t[1]) << t[0];
  }
}

TEST_F(HelperTest, TextToLauncherConfig) {
  RecordBlock<PackageSettings> s;
  Set(s->OutputPath, u"kept");
  // The text gives just one of the two platform entries. Such a short array is ignored, so this
  // value must survive.
  s->RuntimePlatform = 9;
  const char16_t* text =
      u"{\"LauncherConfig\":{\"Server\":\"srv\",\"ZipPath\":\"z\",\"RuntimePlatform\":[1],\"UploadMode\":1,"
      u"\"LauncherProfile\":{\"Name\":\"default\",\"Path\":\"ignored\",\"RuntimeVersion\":\"25\",\"LauncherMode\":2,"
      u"\"version\":\"1.2\"},\"PublishModel\":{\"TargetType\":2,\"Configuration\":{\"WebRootPath\":\"C:\\\\www\","
      u"\"Server\":\"not read\"}}}}";
  // Unlike TextToLauncherInfo, this call expects the whole text with the LauncherConfig key around
  // the object.
  ASSERT_EQ(helper->TextToLauncherConfig(text, s.record), 0);
  EXPECT_EQ(std::u16string(s->ServerProfile), u"srv");
  EXPECT_EQ(s->RuntimePlatform, 9);
  EXPECT_EQ(s->UploadServer, 0);
  // The profile name "default" marks the default package. Its path is then not read, which is why
  // the output path is kept.
  EXPECT_EQ(s->DefaultPackage, 1);
  EXPECT_EQ(std::u16string(s->OutputPath), u"kept");
  EXPECT_EQ(std::u16string(s->RuntimeVersion), u"25");
  EXPECT_EQ(s->InstallMode, 2);
  EXPECT_EQ(std::u16string(s->LauncherVersion), u"1.2");
  EXPECT_EQ(s->TargetType, 2);
  // Target type 2 with a web root means a local server, so the publish server named beside it is
  // skipped.
  EXPECT_EQ(s->LocalServer, 1);
  // The record had no web server settings attached, so the call allocated them. The test takes
  // them over, uses them again below and frees them at the end.
  WebServerProfiles* attached = s->WebServerConfig.get();
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(std::u16string(attached->WebRootPath), u"C:\\www");
  EXPECT_EQ(attached->PublishServer[0], 0);

  // The selector form reads alike; a publish server empties the web root.
  RecordBlock<PackageSettings> t;
  t->WebServerConfig.set(attached);
  const char16_t* publish =
      u"{\"LauncherConfig\":{\"RuntimePlatform\":[1,1],\"LauncherProfile\":{\"Name\":\"mine\",\"Path\":\"p\"},"
      u"\"PublishModel\":{\"Configuration\":{\"Server\":\"ps\",\"SiteName\":\"site\",\"Username\":\"u\",\"Password\":"
      u"\"x\"}}}}";
  // Set to 1 so that the reset to 0 by a publish server is visible.
  t->LocalServer = 1;
  ASSERT_EQ(helper->TextToLauncher(publish, t.record, -2), 0);
  EXPECT_EQ(t->RuntimePlatform, 3);
  // UploadMode is missing from this text, which gives 1; in the text before, UploadMode 1 gave 0.
  EXPECT_EQ(t->UploadServer, 1);
  EXPECT_EQ(t->DefaultPackage, 0);
  EXPECT_EQ(std::u16string(t->OutputPath), u"p");
  EXPECT_EQ(t->LocalServer, 0);
  EXPECT_EQ(attached->WebRootPath[0], 0);
  EXPECT_EQ(std::u16string(attached->PublishServer), u"ps");
  EXPECT_EQ(std::u16string(attached->PublishPassword), u"x");
  // Another target type only empties the publication texts.
  ASSERT_EQ(helper->TextToLauncher(u"{\"LauncherConfig\":{\"PublishModel\":{\"TargetType\":1}}}", t.record, -2), 0);
  EXPECT_EQ(attached->PublishServer[0], 0);
  EXPECT_EQ(t->LocalServer, 0);
  // Both records point at this one block, so it is freed once, after its last use.
  std::free(attached);
}

TEST_F(HelperTest, TextToLauncherWebServers) {
  RecordBlock<PackageSettings> s;
  const char16_t* text =
      u"{\"WebServerConfig\":[{\"Options\":{\"Root\":\"first\"}},{\"Options\":{\"Host\":\"h\",\"Username\":\"u\","
      u"\"Encryption\":2},\"ProfileName\":\"r\",\"ServerType\":1},{\"Options\":{\"Port\":443},\"ServerType\":3},"
      u"{\"Options\":{\"Root\":\"second\"},\"ServerType\":0}]}";
  ASSERT_EQ(helper->TextToLauncher(text, s.record, -1), 0);  // no web server record: nothing read
  RecordBlock<WebServerProfiles> servers;
  s->WebServerConfig.set(servers.record);
  // Puts earlier remote servers in the record. The next read must replace that list, not extend
  // it, so its length has to match the two remote entries of the text.
  ASSERT_EQ(manager->LoadWebServerProfiles(servers.record, Write("w.json", R"({"RemoteServer":[{}]})").c_str()), 0);
  ASSERT_EQ(helper->TextToLauncher(text, s.record, -1), 0);
  // The record holds a single local web root, so the last local entry wins over "first".
  EXPECT_EQ(std::u16string(servers->WebRootPath), u"second");
  ASSERT_EQ(ListLength(servers->RemoteServers), 2u);
  const RemoteServerNode& a = *servers->RemoteServers;
  EXPECT_EQ(std::u16string(a.Host), u"h");
  // The first remote entry has no port and gets 21, the default.
  EXPECT_EQ(a.Port, 21);
  EXPECT_EQ(std::u16string(a.UserName), u"u");
  EXPECT_EQ(a.EncryptionMode, 2);
  EXPECT_EQ(std::u16string(a.ServerProfile), u"r");
  // Type 3 joins the remote list just like type 1, in text order.
  EXPECT_EQ(a.next->Port, 443);
  manager->FreeWebServerProfiles(servers.record);
}

TEST_F(HelperTest, LauncherTextFailures) {
  RecordBlock<PackageSettings> s;
  // The name must outlast the failing calls: null arguments give 1, broken JSON and a bare number
  // give 3, and neither changes the record.
  Set(s->LauncherName, u"kept");
  EXPECT_EQ(helper->TextToLauncher(nullptr, s.record, -3), 1);
  EXPECT_EQ(helper->TextToLauncherInfo(u"{}", nullptr), 1);
  EXPECT_EQ(helper->TextToLauncherConfig(u"{", s.record), 3);
  EXPECT_EQ(helper->TextToLauncherInfo(u"12", s.record), 3);
  EXPECT_EQ(std::u16string(s->LauncherName), u"kept");
}

}  // namespace
}  // namespace deployconf::testing
