/*
 * Tests how the manager loads and saves launcher profiles, package settings, web server profiles,
 * target frameworks and plug-in data. Most tests write a JSON text to the scratch folder, load it
 * into a record the caller owns and compare fields; round trips save a record and load it into a
 * second one. The manager's calls answer 0 for success, 1 for a missing file, 3 for unusable
 * content and 5 for a read-only target, while the plug-in object answers true or false. Lists hung
 * on a record by a load are separate allocations and are freed apart from it.
 */
#include "settings_fixture.h"

#include "cloud_plugins.h"

namespace deployconf::testing {
namespace {

// The saved member names have mixed case, Name beside runtimeversion, and the prefix check pins
// that spelling along with the order. An accented letter and a record of empty texts go through
// the trip as well.
TEST_F(SettingsTest, LauncherProfilesRoundTrip) {
  ProfileList saved;
  saved.Add(u"one", u"C:\\l\\one", 1, u"25.0.0.1");
  saved.Add(u"two \u00e9", u"C:\\l\\two", 2, u"25.0.0.2");
  saved.Add(u"three", u"", 0, u"");
  const std::u16string path = folder.WideFile("profiles.json");
  ASSERT_EQ(manager->SaveLauncherProfiles(path.c_str(), &saved.list), 0);
  EXPECT_TRUE(
      Content("profiles.json")
          .starts_with(R"([{"Name":"one","Path":"C:\\l\\one","LauncherMode":1,"runtimeversion":"25.0.0.1"},{)"));
  ProfileList loaded;
  // A successful load replaces the list instead of adding to it, so three profiles are expected
  // afterwards and not four.
  loaded.Add(u"stale", u"", 9, u"");
  ASSERT_EQ(manager->LoadLauncherProfiles(path.c_str(), &loaded.list), 0);
  const auto profiles = loaded.Profiles();
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(std::u16string(profiles[1]->Name), u"two \u00e9");
  EXPECT_EQ(std::u16string(profiles[1]->Path), u"C:\\l\\two");
  EXPECT_EQ(profiles[1]->LauncherMode, 2);
  EXPECT_EQ(std::u16string(profiles[1]->RuntimeVersion), u"25.0.0.2");
  EXPECT_EQ(std::u16string(profiles[2]->Name), u"three");
}

// One array holds a case for each rule. LauncherMode accepts integers: the text "2" and the
// fraction form 2.0 both give 0, and 4294967295 keeps its 32 bits and becomes -1. The bare 7 still
// takes up a place as a blank profile, which is why four are counted. The forty letters are cut to
// 31.
TEST_F(SettingsTest, LauncherProfilesValueRules) {
  ProfileList list;
  const std::string text = R"([{"Name":"a","LauncherMode":"2"},{"LauncherMode":2.0,"RuntimeVersion":"v"},7,)"
                           R"({"LauncherMode":4294967295,"runtimeversion":")" +
                           std::string(40, 'r') + R"("}])";
  ASSERT_EQ(manager->LoadLauncherProfiles(Write("p.json", text).c_str(), &list.list), 0);
  const auto p = list.Profiles();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0]->LauncherMode, 0);
  EXPECT_EQ(p[1]->LauncherMode, 0);
  EXPECT_EQ(std::u16string(p[1]->RuntimeVersion), u"v");  // names match without regard to case
  EXPECT_EQ(std::u16string(p[2]->Name), u"");
  EXPECT_EQ(p[3]->LauncherMode, -1);
  EXPECT_EQ(std::u16string(p[3]->RuntimeVersion), std::u16string(31, u'r'));
}

// A root that parses but is not an array succeeds with no profiles, and the old entry is gone.
// Text that does not parse answers 3 and a missing file answers 1, and both leave the one old
// entry in the list.
TEST_F(SettingsTest, LauncherProfilesRootsAndFailures) {
  struct Case {
    const char* bytes;
    int result;
    size_t left;
  } cases[] = {{"[]", 0, 0}, {R"({"Name":"x"})", 0, 0}, {"\"x\"", 0, 0}, {"[", 3, 1}, {nullptr, 1, 1}};
  for (const Case& c : cases) {
    ProfileList list;
    list.Add(u"kept", u"", 0, u"");
    const std::u16string path = c.bytes ? Write("r.json", c.bytes) : folder.WideFile("missing.json");
    EXPECT_EQ(manager->LoadLauncherProfiles(path.c_str(), &list.list), c.result) << (c.bytes ? c.bytes : "missing");
    EXPECT_EQ(list.Profiles().size(), c.left);
  }
  ProfileList empty;
  ASSERT_EQ(manager->SaveLauncherProfiles(folder.WideFile("e.json").c_str(), &empty.list), 0);
  EXPECT_EQ(Content("e.json"), "[]");
}

// ---- package settings

TEST_F(SettingsTest, PackageSettingsDefaults) {
  RecordBlock<PackageSettings> s;
  // Filling the record with 0x41 shows which fields the load writes: a default replaces the
  // pattern, and an untouched field still reads 0x41414141, or 0x4141 for one character.
  std::memset(s.record, 0x41, sizeof(PackageSettings));
  // The empty Signing object is needed for the answer 0; without it the same load would answer 3.
  ASSERT_EQ(manager->LoadPackageSettings(s.record, Write("p.json", R"({"Signing":{}})").c_str()), 0);
  EXPECT_EQ(s->AppPathOption, 1);
  EXPECT_EQ(s->InstallPathOption, 1);
  EXPECT_EQ(s->InstallMode, 0);
  EXPECT_EQ(s->LocalServer, 1);
  EXPECT_EQ(s->RuntimePlatform, 3);
  EXPECT_EQ(s->DefaultPackage, 1);
  EXPECT_EQ(s->UploadServer, 1);
  for (const WCHAR* text : {s->RuntimeVersion, s->AppDownloadPath, s->PackageTitle, s->OutputPath, s->GenZipPath,
                            s->ProductName, s->Signing.PfxPassword, s->Signing.TimeStamp})
    EXPECT_EQ(text[0], 0);
  EXPECT_EQ(s->Signing.SignOption, 0);
  EXPECT_EQ(s->Signing.CertificateType, 0);
  // Fields of the launcher texts only are not touched.
  EXPECT_EQ(s->TargetType, 0x41414141);
  EXPECT_EQ(s->LauncherVersion[0], 0x4141);
}

// A value of the wrong type is not the same as an absent one: AppPathOption "2" gives 0, while the
// absent InstallPathOption gets its default of 1. LocalServer "yes" reads as 1 and a JSON false as
// 0. The title of 200 letters is cut to 127.
TEST_F(SettingsTest, PackageSettingsValueRules) {
  RecordBlock<PackageSettings> s;
  const std::string text = R"({"LocalServer":"yes","DefaultPackage":false,"AppPathOption":"2","RuntimePlatform":1,)"
                           R"("PackageTitle":")" +
                           std::string(200, 't') + R"(","Signing":{"SignOption":2}})";
  ASSERT_EQ(manager->LoadPackageSettings(s.record, Write("p.json", text).c_str()), 0);
  EXPECT_EQ(s->LocalServer, 1);
  EXPECT_EQ(s->DefaultPackage, 0);
  EXPECT_EQ(s->AppPathOption, 0);
  EXPECT_EQ(s->InstallPathOption, 1);
  EXPECT_EQ(s->RuntimePlatform, 1);
  EXPECT_EQ(std::u16string(s->PackageTitle), std::u16string(127, u't'));
  EXPECT_EQ(s->Signing.SignOption, 2);
}

// A Signing member that is absent or not an object makes the load answer 3, yet the other fields
// have been filled by then. A caller must not take 3 to mean an unchanged record.
TEST_F(SettingsTest, PackageSettingsWithoutSigningFillsTheRest) {
  for (const char* text :
       {R"({"OutputPath":"out","InstallMode":4})", R"({"OutputPath":"out","InstallMode":4,"Signing":[]})"}) {
    RecordBlock<PackageSettings> s;
    EXPECT_EQ(manager->LoadPackageSettings(s.record, Write("p.json", text).c_str()), 3) << text;
    EXPECT_EQ(std::u16string(s->OutputPath), u"out");
    EXPECT_EQ(s->InstallMode, 4);
  }
  RecordBlock<PackageSettings> s;
  EXPECT_EQ(manager->LoadPackageSettings(s.record, Write("bad.json", "{").c_str()), 3);
  EXPECT_EQ(manager->LoadPackageSettings(s.record, folder.WideFile("none.json").c_str()), 1);
  // Neither failure has applied the defaults, or this zero from calloc would have become 1.
  EXPECT_EQ(s->AppPathOption, 0);
}

// Several options are set away from their load defaults, such as 0 for AppPathOption instead of 1,
// so a member lost on the way shows up. Set a field here only if it is both saved and loaded,
// because the round trip compares whole records.
void FillPackage(PackageSettings& s) {
  s.AppPathOption = 0;
  Set(s.AppDownloadPath, u"C:\\apps");
  s.InstallPathOption = 1;
  Set(s.InstallPath, u"C:\\install");
  Set(s.PackageTitle, u"Title \"quoted\"");
  Set(s.PackageLogo, u"logo.png");
  Set(s.AppBackgroundBmp, u"bg.bmp");
  Set(s.AppUpdateBmp, u"up.bmp");
  Set(s.AppLoadingGif, u"load.gif");
  Set(s.AppMainHead, u"Head");
  s.InstallMode = 2;
  s.LocalServer = 0;
  Set(s.OutputPath, u"C:\\out");
  Set(s.ServerProfile, u"prod");
  s.RuntimePlatform = 2;
  Set(s.LauncherName, u"launcher");
  s.DefaultPackage = 0;
  s.UploadServer = 1;
  Set(s.GenZipPath, u"C:\\zip");
  Set(s.RuntimeVersion, u"25.0.0.3");
  Set(s.RuntimeLanguage, u"de");
  Set(s.Description, u"desc");
  Set(s.ProductName, u"product");
  s.Signing.SignOption = 1;
  Set(s.Signing.CustomScript, u"sign.cmd");
  Set(s.Signing.SignTool, u"signtool.exe");
  s.Signing.CertificateType = 3;
  Set(s.Signing.Token, u"tok");
  Set(s.Signing.PfxFile, u"cert.pfx");
  Set(s.Signing.PfxPassword, u"0a1b2c");
  Set(s.Signing.Algorithm, u"sha256");
  Set(s.Signing.TimeStamp, u"http://ts");
}

TEST_F(SettingsTest, PackageSettingsRoundTrip) {
  // Both blocks start as zeros, so padding, the space after each text and the fields left unset
  // are equal for the byte comparison at the end.
  RecordBlock<PackageSettings> saved, loaded;
  FillPackage(*saved);
  const std::u16string path = folder.WideFile("package.json");
  ASSERT_EQ(manager->SavePackageSettings(path.c_str(), saved.record), 0);
  const std::string content = Content("package.json");
  // 66 is the length of the expected text, which stops inside the third member name; change both
  // together.
  EXPECT_EQ(content.substr(0, 66), R"({"AppPathOption":0,"AppDownloadPath":"C:\\apps","InstallPathOption)");
  EXPECT_NE(content.find(R"("Signing":{"SignOption":1,"CustomScript":"sign.cmd","SignTool":"signtool.exe",)"
                         R"("CertificateType":3,"Token":"tok","PfxFile":"cert.pfx","PfxPassword":"0a1b2c",)"
                         R"("Algorithm":"sha256","TimeStamp":"http://ts"}})"),
            std::string::npos);
  ASSERT_EQ(manager->LoadPackageSettings(loaded.record, path.c_str()), 0);
  EXPECT_EQ(std::memcmp(saved.record, loaded.record, sizeof(PackageSettings)), 0);
}

// The server list is freed and its pointer cleared, but the record that holds it stays with the
// caller. The pointer in the settings is also left as it was, so servers can still be read
// afterwards and free its own block.
TEST_F(SettingsTest, FreePackageSettingsReleasesOnlyTheServerList) {
  RecordBlock<PackageSettings> s;
  manager->FreePackageSettings(s.record);  // no web server record: nothing to do
  RecordBlock<WebServerProfiles> servers;
  ASSERT_EQ(manager->LoadWebServerProfiles(servers.record,
                                           Write("w.json", R"({"RemoteServer":[{"Host":"a"},{"Host":"b"}]})").c_str()),
            0);
  s->WebServerConfig.set(servers.record);
  manager->FreePackageSettings(s.record);
  EXPECT_EQ(servers->RemoteServers, nullptr);
  EXPECT_EQ(s->WebServerConfig.get(), servers.record);
}

// ---- web server profiles

TEST_F(SettingsTest, WebServerProfilesRead) {
  RecordBlock<WebServerProfiles> p;
  const std::string text = R"({"Format":"1.0","LocalServer":{"WebRootPath":"C:\\www"},"RemoteServer":[)"
                           R"({"ServerProfile":"a","Host":"h","UserName":"u","Password":"x1","EncryptionMode":2},)"
                           R"({"Port":443},{"Port":65537},{"Port":"80"},"not an object"]})";
  ASSERT_EQ(manager->LoadWebServerProfiles(p.record, Write("w.json", text).c_str()), 0);
  EXPECT_EQ(std::u16string(p->Format), u"1.0");
  EXPECT_EQ(std::u16string(p->WebRootPath), u"C:\\www");
  // One port for each entry: 21 when it is absent, 443 as given, 65537 cut to 16 bits and so 1,
  // the text "80" read as 0, and 21 again for the entry that is not an object.
  const uint16_t ports[] = {21, 443, 1, 0, 21};
  size_t i = 0;
  for (const RemoteServerNode* node = p->RemoteServers; node; node = node->next, ++i) {
    // Stops the test before an extra node could index past the end of ports.
    ASSERT_LT(i, std::size(ports));
    EXPECT_EQ(node->Port, ports[i]) << i;
  }
  EXPECT_EQ(i, 5u);
  const RemoteServerNode& first = *p->RemoteServers;
  EXPECT_EQ(std::u16string(first.ServerProfile), u"a");
  EXPECT_EQ(std::u16string(first.UserName), u"u");
  EXPECT_EQ(std::u16string(first.Password), u"x1");
  EXPECT_EQ(first.EncryptionMode, 2);
  // The list has to be freed before the record is loaded again, and the cleared pointer shows that
  // the record can be reused.
  manager->FreeWebServerProfiles(p.record);
  EXPECT_EQ(p->RemoteServers, nullptr);
  ASSERT_EQ(manager->LoadWebServerProfiles(p.record, Write("o.json", R"({"RemoteServer":{"x":{"Host":"o"}}})").c_str()),
            0);
  ASSERT_EQ(ListLength(p->RemoteServers), 1u);
  EXPECT_EQ(std::u16string(p->RemoteServers->Host), u"o");
  manager->FreeWebServerProfiles(p.record);
}

TEST_F(SettingsTest, WebServerProfilesRoundTrip) {
  RecordBlock<WebServerProfiles> saved, loaded;
  Set(saved->WebRootPath, u"C:\\root");
  Set(saved->PublishServer, u"not written");
  const std::u16string path = folder.WideFile("web.json");
  ASSERT_EQ(
      manager->LoadWebServerProfiles(
          saved.record, Write("src.json", R"({"RemoteServer":[{"Host":"one","Port":8080,"UserName":"u1"},)"
                                          R"({"Host":"two","Password":"p2","EncryptionMode":1},{"Host":"three"}]})")
                            .c_str()),
      0);
  // Set again after the load, so the path to be saved does not depend on what a load without
  // LocalServer does to the field.
  Set(saved->WebRootPath, u"C:\\root");
  ASSERT_EQ(manager->SaveWebServerProfiles(path.c_str(), saved.record), 0);
  // The source text has no Format, yet the saved file carries 1.0 and an empty ServerProfile for
  // the first server.
  EXPECT_TRUE(Content("web.json")
                  .starts_with(
                      R"({"Format":"1.0","LocalServer":{"WebRootPath":"C:\\root"},"RemoteServer":[{"ServerProfile":"",)"
                      R"("Host":"one","Port":8080,"UserName":"u1",)"));
  EXPECT_EQ(Content("web.json").find("not written"), std::string::npos);
  ASSERT_EQ(manager->LoadWebServerProfiles(loaded.record, path.c_str()), 0);
  EXPECT_EQ(std::u16string(loaded->Format), u"1.0");
  EXPECT_EQ(std::u16string(loaded->WebRootPath), u"C:\\root");
  ASSERT_EQ(ListLength(loaded->RemoteServers), 3u);
  // The two lists have nodes at different addresses, so the link cannot be compared; the check
  // starts 8 bytes into each node and covers 904 bytes. The length check above ensures that b does
  // not run out before a.
  for (const RemoteServerNode *a = saved->RemoteServers, *b = loaded->RemoteServers; a; a = a->next, b = b->next)
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(a) + 8, reinterpret_cast<const char*>(b) + 8, 904), 0);
  manager->FreeWebServerProfiles(saved.record);
  manager->FreeWebServerProfiles(loaded.record);
}

// The file is refused because of its permissions and keeps its old content, so a failed save does
// not truncate it.
TEST_F(SettingsTest, SavesOverReadOnlyFilesAnswer5) {
  RecordBlock<WebServerProfiles> p;
  const std::u16string path = Write("ro.json", "old");
  std::filesystem::permissions(folder.File("ro.json"), std::filesystem::perms::owner_read);
  EXPECT_EQ(manager->SaveWebServerProfiles(path.c_str(), p.record), 5);
  EXPECT_EQ(ReadBytes(folder.File("ro.json")), "old");
}

// ---- target frameworks and plug-ins

TEST_F(SettingsTest, TargetFrameworks) {
  RecordBlock<TargetFrameworks> t;
  const std::u16string text =
      u"{\"supportswithchtargetframework\":true,\"TargetFramework\":{\"Name\":\"net8\",\"DisplayName\":\".NET 8 "
      u"\u00e9\u00e9\u00e9\"},"
      u"\"SupportTargetFrameworks\":[{\"Name\":\"a\",\"DisplayName\":\"A\"},{\"Name\":\"b\"},3]}";
  // The length is given in bytes, two for each UTF-16 unit, and not in characters.
  ASSERT_EQ(manager->LoadTargetFrameworks(t.record, text.c_str(), int(2 * text.size())), 0);
  EXPECT_EQ(t->SupportSwitch, 1);
  EXPECT_EQ(std::u16string(t->Name), u"net8");
  EXPECT_EQ(std::u16string(t->DisplayName), u".NET 8 \u00e9\u00e9\u00e9");
  std::vector<std::u16string> names;
  // The caller frees the nodes one by one with free(), reading next and the texts first. The bare
  // 3 in the array still makes a node with two empty texts, seen as a lone slash.
  for (FrameworkNode* node = t->Frameworks.get(); node;) {
    names.push_back(std::u16string(node->Name) + u"/" + node->DisplayName);
    FrameworkNode* next = node->next;
    std::free(node);
    node = next;
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a/A", u"b/", u"/"}));

  RecordBlock<TargetFrameworks> other;
  // The key in the first text, with its own spelling, sets the switch and this one does not, so
  // the spelling must stay as it is.
  const std::u16string misspelt = u"{\"SupportSwitchTargetFramework\":true}";
  ASSERT_EQ(manager->LoadTargetFrameworks(other.record, misspelt.c_str(), int(2 * misspelt.size())), 0);
  EXPECT_EQ(other->SupportSwitch, 0);
  EXPECT_EQ(other->Frameworks.get(), nullptr);
  // A text that widens in UTF-8 past its UTF-16 byte length still reads whole.
  const std::u16string wide = u"{\"TargetFramework\":{\"Name\":\"" + std::u16string(200, u'\u20ac') + u"\"}}";
  ASSERT_EQ(manager->LoadTargetFrameworks(other.record, wide.c_str(), int(2 * wide.size())), 0);
  EXPECT_EQ(std::u16string(other->Name), std::u16string(200, u'\u20ac'));
  // An array as root is refused with 3, as is a null text of length 0. The 4 is the two characters
  // counted in bytes.
  EXPECT_EQ(manager->LoadTargetFrameworks(other.record, u"[]", 4), 3);
  EXPECT_EQ(manager->LoadTargetFrameworks(other.record, nullptr, 0), 3);
}

// The plug-in object is made by the manager, so it is created after the base SetUp and released
// before the base TearDown.
class PluginsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    plugins = manager->CreateCloudPlugins();
  }
  void TearDown() override {
    plugins->Release();
    SettingsTest::TearDown();
  }
  std::u16string u16path(const std::string& name) { return folder.WideFile(name); }
  // The counter gives each content a file of its own, plugins1.json, then plugins2.json, so a
  // failed load does not disturb the file loaded before it.
  std::u16string folderPath(const std::string& content) {
    return Write("plugins" + std::to_string(++files) + ".json", content);
  }
  IQVCloudPlugins* plugins = nullptr;
  int files = 0;
};

TEST_F(PluginsTest, ShellWithoutService) {
  // Values that no text here supplies, so a field the call has not written can be told from one it
  // has.
  PluginInfo info{-1, -1, u"old", u"old", -1};
  EXPECT_FALSE(plugins->IsLoaded());
  EXPECT_FALSE(plugins->GetPluginInfo(kPluginShell, &info));
  EXPECT_FALSE(plugins->Load(u16path("missing.json")));
  ASSERT_TRUE(
      plugins->Load(folderPath(R"({"mode":3,"cloudappshell":{"version":"3.1","minver":"3.0","updatemode":1}})")));
  EXPECT_TRUE(plugins->IsLoaded());
  // A kind that is not known answers false before it writes, so Mode is still -1.
  EXPECT_FALSE(plugins->GetPluginInfo(2, &info));
  EXPECT_EQ(info.Mode, -1);
  ASSERT_TRUE(plugins->GetPluginInfo(kPluginShell, &info));
  EXPECT_EQ(info.Kind, 0);
  EXPECT_EQ(info.Mode, 3);
  EXPECT_EQ(info.Version, u"3.1");
  EXPECT_EQ(info.MinVersion, u"3.0");
  EXPECT_EQ(info.UpdateMode, 1);
  PluginInfo service{-1, -1, u"", u"", -1};
  EXPECT_FALSE(plugins->GetPluginInfo(kPluginService, &service));
  // The document has no service entry, but its mode belongs to the whole file and is written
  // before the entry is looked up. Kind is not reached and keeps -1.
  EXPECT_EQ(service.Mode, 3);
  EXPECT_EQ(service.Kind, -1);
  // A failed load keeps the loaded document.
  EXPECT_FALSE(plugins->Load(folderPath("{")));
  EXPECT_TRUE(plugins->GetPluginInfo(kPluginShell, &info));
}

// Members are read in turn and the call gives up at the first bad one. The number 3.1 stops it at
// the version, which stays empty; a text as updatemode, or a missing minver, stops it after
// version 2 has been stored.
TEST_F(PluginsTest, MistypedMembersAnswerFalse) {
  struct Case {
    const char* shell;
    const char16_t* version;
  } cases[] = {
      {R"({"version":3.1,"minver":"1","updatemode":1})", u""},
      {R"({"version":"2","minver":"1","updatemode":"1"})", u"2"},
      {R"({"version":"2","updatemode":1})", u"2"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plugins->Load(folderPath(std::string(R"({"cloudappservice":)") + c.shell + "}")));
    PluginInfo info{};
    EXPECT_FALSE(plugins->GetPluginInfo(kPluginService, &info)) << c.shell;
    EXPECT_EQ(info.Version, c.version);
  }
}

// Both members are required, but package is stored before the missing checkcode is noticed, so a
// false answer can leave the record half filled.
TEST_F(PluginsTest, Package) {
  PluginPackage package;
  EXPECT_FALSE(plugins->GetPackage(&package));
  ASSERT_TRUE(plugins->Load(folderPath(R"({"package":"p.zip"})")));
  EXPECT_FALSE(plugins->GetPackage(&package));
  EXPECT_EQ(package.Package, u"p.zip");
  ASSERT_TRUE(plugins->Load(folderPath(R"({"package":"p.zip","checkcode":"abc"})")));
  ASSERT_TRUE(plugins->GetPackage(&package));
  EXPECT_EQ(package.CheckCode, u"abc");
}

}  // namespace
}  // namespace deployconf::testing
