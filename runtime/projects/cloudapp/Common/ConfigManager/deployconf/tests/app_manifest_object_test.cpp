/*
 * Checks the manifest object that the configuration manager creates, through its interface. Two
 * plain tests pin the order of the virtual methods and the defaults of a file record; the others
 * share a fixture that makes a fresh manager and manifest object, loads JSON text or a file, and
 * queries the result. Between them they fix how the object answers before a load, after a
 * successful one and after a failed one, which calls append to the caller's containers, and how
 * file names are matched.
 */
#include "test_support.h"

#include "app_manifest.h"
#include "deployconf.h"

namespace deployconf::testing {
namespace {

// A method's position in the virtual table is part of the interface: one inserted in the middle
// would move every later one and break callers built against the old order.
TEST(AppManifestObject, SlotOrder) {
  using A = IAppManifest;
  // Listed in the expected order. The two casts pick one overload of ApplyIniUpdateTypes each,
  // whose address would otherwise be ambiguous.
  const size_t slots[] = {
      SlotOf(&A::LoadTextWithError),
      SlotOf(&A::LoadText),
      SlotOf(&A::LoadFile),
      SlotOf(&A::GetRuntimeVersion),
      SlotOf(&A::GetRuntimeModules),
      SlotOf(&A::GetStartupFileBuffer),
      SlotOf(&A::GetStartupFile),
      SlotOf(&A::GetVersion),
      SlotOf(&A::GetUpdateGuid),
      SlotOf(&A::GetPreloadEventCommands),
      SlotOf(&A::GetArguments),
      SlotOf(&A::GetWebApiUrl),
      SlotOf(&A::GetModelName),
      SlotOf(&A::GetAppName),
      SlotOf(&A::Is64Bit),
      SlotOf(&A::IsLoaded),
      SlotOf(&A::Release),
      SlotOf(&A::FreeBuffer),
      SlotOf(&A::GetPredownloadFiles),
      SlotOf(&A::GetInstantDownloadFiles),
      SlotOf(&A::GetRegisterFiles),
      SlotOf(&A::IsFullDownload),
      SlotOf(&A::GetPredownloadFileMap),
      SlotOf(&A::GetInstantDownloadFileMap),
      SlotOf(&A::RunCommandAsAdmin),
      SlotOf(&A::EncryptQvdFiles),
      SlotOf(&A::GetStartMode),
      SlotOf(&A::ClearFileList),
      SlotOf(&A::IsVerOffCheck),
      SlotOf(&A::CreateDesktopShortcut),
      SlotOf(&A::CreateStartMenuShortcut),
      SlotOf(&A::CreateAppUninstallShortcut),
      SlotOf(&A::ShowStartAnimatedWindow),
      SlotOf(&A::CheckQvdValidaty),
      SlotOf(&A::AlwaysRunCommand),
      SlotOf(static_cast<bool (A::*)(AppFileMap&)>(&A::ApplyIniUpdateTypes)),
      SlotOf(static_cast<bool (A::*)(AppFileList&)>(&A::ApplyIniUpdateTypes)),
      SlotOf(&A::GetAppShortcutName),
      SlotOf(&A::GetAppShortcutImage),
      SlotOf(&A::SaveDynamicCommandLineArgs),
  };
  ASSERT_EQ(std::size(slots), 40u);
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i);
}

TEST(AppManifestObject, FileInfoDefaults) {
  const AppFileInfo info{};
  EXPECT_EQ(info.Path, u".");
  EXPECT_EQ(info.UpdateType, 2);
  EXPECT_EQ(info.Size, 0u);
  EXPECT_FALSE(info.Extractable);
  EXPECT_TRUE(info.Name.empty() && info.Action.empty() && info.HashCode.empty() && info.PackageName.empty());
}

class AppObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = CreateCloudConfigManager();
    app = manager->CreateAppManifest();
  }
  void TearDown() override {
    app->Release();
    manager->Release();
  }
  bool Load(const std::string& json) {
    const std::u16string text = U16(json);
    std::u16string error;
    // The length is in bytes, two for each UTF-16 unit: "{}" is passed as 4.
    return app->LoadText(text.c_str(), int(2 * text.size()), error);
  }

  ICloudConfigManager* manager = nullptr;
  IAppManifest* app = nullptr;
};

TEST_F(AppObjectTest, QueriesNeedALoadedManifest) {
  std::u16string text = u"untouched";
  AppFileList files;
  EXPECT_FALSE(app->IsLoaded());
  EXPECT_FALSE(app->GetVersion(text));
  EXPECT_FALSE(app->GetPredownloadFiles(files));
  EXPECT_EQ(app->GetStartMode(), 0);
  EXPECT_FALSE(app->Is64Bit());

  ASSERT_TRUE(Load(R"({"Version":"1.2","StartMode":4,"FullDownload":true})"));
  EXPECT_TRUE(app->GetVersion(text));
  EXPECT_EQ(text, u"1.2");
  EXPECT_EQ(app->GetStartMode(), 4);
  EXPECT_TRUE(app->IsFullDownload());
  // The JSON has no Is32Bit, so the loaded manifest counts as 64-bit. The false before loading
  // only means that nothing was loaded.
  EXPECT_TRUE(app->Is64Bit());

  std::u16string error = u"kept";
  const std::u16string bad = u"{";
  // One unit, 2 bytes, of incomplete JSON. The failed load also drops the manifest loaded before,
  // so the queries go back to their unloaded answers and leave the caller's text alone.
  EXPECT_FALSE(app->LoadText(bad.c_str(), 2, error));
  EXPECT_EQ(error, u"");  // the manager's message, always empty
  EXPECT_FALSE(app->IsLoaded());
  text = u"untouched";
  EXPECT_FALSE(app->GetVersion(text));
  EXPECT_EQ(text, u"untouched");
  EXPECT_FALSE(app->IsFullDownload());
  EXPECT_EQ(app->GetStartMode(), 0);
}

TEST_F(AppObjectTest, FilledTextsAndBuffers) {
  ASSERT_TRUE(Load(R"({"StartupFile":"main.qvw","AppShortcutName":"App"})"));
  std::u16string text = u"x";
  // With a manifest loaded, a missing text answers false and empties the caller's string, unlike
  // the unloaded case, where the string stays as it was.
  EXPECT_FALSE(app->GetWebApiUrl(text));
  EXPECT_EQ(text, u"");
  EXPECT_TRUE(app->GetAppShortcutName(text));
  EXPECT_EQ(text, u"App");
  WCHAR* buffer = nullptr;
  ASSERT_TRUE(app->GetStartupFileBuffer(&buffer));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::u16string(buffer), u"main.qvw");
  app->FreeBuffer(buffer);
  app->FreeBuffer(nullptr);

  // Cleared because it was just freed. An empty startup file then answers true and leaves the
  // pointer null, so callers have to test the pointer as well.
  buffer = nullptr;
  ASSERT_TRUE(Load("{}"));
  EXPECT_TRUE(app->GetStartupFileBuffer(&buffer));
  EXPECT_EQ(buffer, nullptr);
  const std::u16string good = u"{}", bad = u"[";
  EXPECT_TRUE(app->LoadTextWithError(good.c_str(), 4, &buffer));
  EXPECT_FALSE(app->LoadTextWithError(bad.c_str(), 2, &buffer));
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(AppObjectTest, FileListsAndMaps) {
  ASSERT_TRUE(Load(R"({"PredownloadFiles":[{"Name":"a.dll","Path":"bin","Size":4294967295,"HashCode":"h"},)"
                   R"({"Name":"a.dll","Path":"bin\\","Size":2},{"Name":"b.dll","Path":""},)"
                   R"({"Name":"p.zip","Path":"pkg","Extractable":true}],"Packages":{"p.zip":[{"Name":"in"}]}})"));
  AppFileList files;
  // Present beforehand to show that the call appends: 1 + 4 entries make 5.
  files.emplace_back().Name = u"earlier";
  ASSERT_TRUE(app->GetPredownloadFiles(files));
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files.front().Name, u"earlier");
  const AppFileInfo& first = *std::next(files.begin());
  EXPECT_EQ(first.Size, 4294967295u);
  EXPECT_EQ(first.HashCode, u"h");
  EXPECT_EQ(first.UpdateType, 2);
  EXPECT_TRUE(first.Action.empty());
  EXPECT_TRUE(files.back().Extractable);  // package members are not listed
  app->ClearFileList(files);
  EXPECT_TRUE(files.empty());

  AppFileMap map;
  ASSERT_TRUE(app->GetPredownloadFileMap(map));
  // Keys are path, backslash and name. "bin" and "bin\" both give bin\a.dll, so four entries make
  // three keys; an empty path gives the name alone.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at(u"bin\\a.dll").Size, 4294967295u);  // the first of one key stays
  EXPECT_EQ(map.count(u"b.dll"), 1u);
  EXPECT_EQ(map.count(u"pkg\\p.zip"), 1u);
}

// Paths match without regard to case, and a package member is found under the package's path
// followed by its own: pkg, lib, x.dll. "w" is just the path of whole.zip, which has no package
// list, and gives the archive itself. i.dll is only among the instant downloads and is not found,
// so five names give four files.
TEST_F(AppObjectTest, RegisterFilesMatchDownloadEntries) {
  ASSERT_TRUE(
      Load(R"({"PredownloadFiles":[{"Name":"A.DLL","Path":"BIN","Size":3},)"
           R"({"Name":"p.zip","Path":"pkg","Extractable":true},{"Name":"whole.zip","Path":"w","Extractable":true},)"
           R"({"Name":"s.dll","Path":"lib/"}],)"
           R"("Packages":{"p.zip":[{"Name":"x.dll","Path":"lib","HashCode":"hx"}]},)"
           R"("InstantDownloadFiles":[{"Name":"i.dll","Path":"bin"}],)"
           R"("RegisterFiles":["bin\\a.dll","pkg\\lib\\x.dll","w","lib/s.dll","bin\\i.dll"]})"));
  AppFileList files;
  ASSERT_TRUE(app->GetRegisterFiles(files));
  ASSERT_EQ(files.size(), 4u);
  auto it = files.begin();
  EXPECT_EQ(it->Name, u"A.DLL");
  EXPECT_EQ(it->Action, u"regasm");
  EXPECT_EQ(it->Size, 3u);
  ++it;
  EXPECT_EQ(it->Name, u"x.dll");  // the package member
  EXPECT_EQ(it->Path, u"lib");
  EXPECT_EQ(it->HashCode, u"hx");
  EXPECT_EQ((++it)->Name, u"whole.zip");
  EXPECT_EQ((++it)->Name, u"s.dll");
}

// Only the file name counts, without regard to case; the path is ignored. a.INI takes 5 from the
// first of two matching records, b.ini takes 1, and c.ini, which has no record, keeps the default
// 2.
TEST_F(AppObjectTest, IniUpdateTypesByName) {
  ASSERT_TRUE(Load(R"({"IniConfigFiles":[{"FileName":"A.ini","UpdateType":5},{"FileName":"a.ini","UpdateType":6},)"
                   R"({"FileName":"b.ini","UpdateType":1}]})"));
  AppFileList files(3);
  auto it = files.begin();
  it->Name = u"a.INI";
  it->Path = u"elsewhere";
  (++it)->Name = u"b.ini";
  (++it)->Name = u"c.ini";
  ASSERT_TRUE(app->ApplyIniUpdateTypes(files));
  std::vector<int32_t> types;
  for (const auto& f : files) types.push_back(f.UpdateType);
  EXPECT_EQ(types, (std::vector<int32_t>{5, 1, 2}));
  AppFileMap map{{u"k", files.front()}};
  // Replaced by 5 through the record's Name; the key "k" plays no part.
  map.at(u"k").UpdateType = 9;
  ASSERT_TRUE(app->ApplyIniUpdateTypes(map));
  EXPECT_EQ(map.at(u"k").UpdateType, 5);
}

TEST_F(AppObjectTest, LoadsAFile) {
  ScratchFolder folder;
  // The file starts with a UTF-8 byte order mark, which the reader has to skip.
  WriteBytes(folder.File("m.json"), "\xEF\xBB\xBF{\"RuntimeModules\":[\"core\",\"web\"],\"RuntimeVersion\":\"25\"}");
  std::u16string error = u"kept";
  ASSERT_TRUE(app->LoadFile(folder.WideFile("m.json").c_str(), error));
  EXPECT_EQ(error, u"kept");
  std::vector<std::u16string> modules{u"first"};
  ASSERT_TRUE(app->GetRuntimeModules(modules));
  EXPECT_EQ(modules, (std::vector<std::u16string>{u"first", u"core", u"web"}));
  EXPECT_FALSE(app->LoadFile(folder.WideFile("missing.json").c_str(), error));
  // A missing file unloads the manifest too, just like text that cannot be parsed.
  EXPECT_FALSE(app->IsLoaded());
}

}  // namespace
}  // namespace deployconf::testing
