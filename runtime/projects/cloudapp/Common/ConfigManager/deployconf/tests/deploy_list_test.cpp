/*
 * Drives the application deployment list through its interface, against an INI file that the
 * fixture writes anew for each test. Loading collects the section names other than Public, getters
 * look up single values, and WriteApp and DeleteApp edit the file by path. Tests that write
 * therefore load or reload before they read back. Failures show as false, or as -2 from Reload,
 * and the checks also cover what a failed call leaves in the caller's variables and in the file.
 */
#include "test_support.h"

#include "deploy_list.h"
#include "deployconf.h"
#include "win32/profile.h"
#include "win32/settings.h"

namespace deployconf::testing {
namespace {

// The place of a method in the array is the virtual slot it must occupy, from Release at 0 to
// Destroy at 12. Inserting or reordering virtual methods shifts the slots and breaks callers
// compiled against this layout.
TEST(DeployListSlots, Order) {
  using D = IAppDeployList;
  const size_t slots[] = {
      SlotOf(&D::Release),
      SlotOf(&D::IsLoaded),
      SlotOf(&D::Load),
      SlotOf(&D::GetAppNames),
      SlotOf(&D::GetMinimumValidVersion),
      SlotOf(&D::GetOnlineTime),
      SlotOf(&D::GetOfflineTime),
      SlotOf(&D::IsDeploying),
      SlotOf(&D::WriteApp),
      SlotOf(&D::DeleteApp),
      SlotOf(&D::Reload),
      SlotOf(&D::ClearAppNames),
      SlotOf(&D::Destroy),
  };
  ASSERT_EQ(std::size(slots), 13u);
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i);
}

// The sections differ on purpose. [PUBLIC] repeats [Public] in other letters and must not be
// listed as an application. Stock has an empty time and a Deploying value that is neither true nor
// false. TRUE and False show that letter case does not matter.
const char kList[] =
    "; deployed applications\r\n"
    "[Public]\r\nMinimumValidVersion=2.5\r\n"
    "[Sales]\r\nOnlineTime=2026-01-01 08:00\r\nOfflineTime=2026-12-31 20:00\r\nDeploying=TRUE\r\n"
    "[PUBLIC]\r\nOther=1\r\n"
    "[Stock]\r\nOnlineTime=\r\nDeploying=yes\r\n"
    "[Audit]\r\nDeploying=False\r\n";

class DeployListTest : public ::testing::Test {
 protected:
  // The manager comes first because it creates the list. The file is written but not loaded, so a
  // test can still check the unloaded state.
  void SetUp() override {
    manager = CreateCloudConfigManager();
    list = manager->CreateAppDeployList();
    WriteBytes(folder.File("deploy.ini"), kList);
  }
  void TearDown() override {
    list->Release();
    manager->Release();
  }
  std::string Path() const { return folder.File("deploy.ini"); }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
  IAppDeployList* list = nullptr;
};

TEST_F(DeployListTest, LoadListsApplications) {
  IAppDeployList::Names names{u"old"};
  std::u16string text = u"x";
  EXPECT_FALSE(list->IsLoaded());
  EXPECT_FALSE(list->GetAppNames(names));
  EXPECT_FALSE(list->GetMinimumValidVersion(text));
  // The message is for failures; a successful load leaves the caller's text alone.
  std::u16string message = u"untouched";
  ASSERT_TRUE(list->Load(Path().c_str(), message));
  EXPECT_EQ(message, u"untouched");
  ASSERT_TRUE(list->GetAppNames(names));
  EXPECT_EQ(names, (IAppDeployList::Names{u"Sales", u"Stock", u"Audit"}));
  ASSERT_TRUE(list->Load(Path().c_str(), message));  // a second load adds the names again
  list->GetAppNames(names);
  EXPECT_EQ(names.size(), 6u);
  list->ClearAppNames(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(DeployListTest, Values) {
  std::u16string message;
  ASSERT_TRUE(list->Load(Path().c_str(), message));
  std::u16string text;
  ASSERT_TRUE(list->GetMinimumValidVersion(text));
  EXPECT_EQ(text, u"2.5");
  // Section lookup ignores case, so "sales" finds [Sales].
  ASSERT_TRUE(list->GetOnlineTime(u"sales", text));
  EXPECT_EQ(text, u"2026-01-01 08:00");
  ASSERT_TRUE(list->GetOfflineTime(u"Sales", text));
  EXPECT_EQ(text, u"2026-12-31 20:00");
  // A marker value: both lookups below fail and must not touch it.
  text = u"kept";
  EXPECT_FALSE(list->GetOnlineTime(u"Stock", text));  // empty value
  EXPECT_FALSE(list->GetOfflineTime(u"Stock", text));
  EXPECT_EQ(text, u"kept");

  struct Case {
    const char16_t* app;
    bool result, deploying;
  };
  // The flag starts as true, so Audit's false proves that it was written. Stock's "yes" is not
  // recognised and Missing has no section; both return false and leave the flag at true.
  for (const Case& c : {Case{u"Sales", true, true}, Case{u"Audit", true, false}, Case{u"Stock", false, true},
                        Case{u"Missing", false, true}}) {
    bool deploying = true;
    EXPECT_EQ(list->IsDeploying(c.app, &deploying), c.result);
    EXPECT_EQ(deploying, c.deploying);
  }
}

TEST_F(DeployListTest, LongValuesAreCut) {
  // 300 digits come back as 259: an overlong value is cut without an error.
  WriteBytes(Path(), "[Public]\r\nMinimumValidVersion=" + std::string(300, '9') + "\r\n");
  std::u16string message, text;
  ASSERT_TRUE(list->Load(Path().c_str(), message));
  ASSERT_TRUE(list->GetMinimumValidVersion(text));
  EXPECT_EQ(text, std::u16string(259, u'9'));
  // A file with nothing but [Public] counts as loaded. GetAppNames then succeeds and replaces the
  // caller's "x" with an empty list.
  IAppDeployList::Names names{u"x"};
  ASSERT_TRUE(list->GetAppNames(names));
  EXPECT_TRUE(names.empty());
}

TEST_F(DeployListTest, EmptyFilesAndReload) {
  WriteBytes(folder.File("empty.ini"), "; nothing\r\n");
  std::u16string message;
  const std::string empty = folder.File("empty.ini");
  EXPECT_FALSE(list->Load(empty.c_str(), message));
  EXPECT_EQ(message, U16(empty) + u" the file is empty");
  EXPECT_FALSE(list->IsLoaded());

  IAppDeployList::Names names{u"stale"};
  // A missing file and a file without sections give the same -2, and the caller's stale names are
  // cleared even though the call fails.
  EXPECT_EQ(list->Reload(folder.WideFile("missing.ini"), names), -2);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(list->Reload(folder.WideFile("empty.ini"), names), -2);
  // Two loads leave six names behind, so the three names after Reload prove that it starts afresh
  // instead of adding.
  ASSERT_TRUE(list->Load(Path().c_str(), message));
  ASSERT_TRUE(list->Load(Path().c_str(), message));
  EXPECT_EQ(list->Reload(folder.WideFile("deploy.ini"), names), 0);
  EXPECT_EQ(names, (IAppDeployList::Names{u"Sales", u"Stock", u"Audit"}));
  EXPECT_EQ(list->Reload(folder.WideFile("missing.ini"), names), -2);
  // After a failed reload either answer is accepted, false or an empty list, as long as no earlier
  // names come back.
  EXPECT_FALSE(list->GetAppNames(names) && !names.empty());
}

TEST_F(DeployListTest, WriteAndDeleteApplications) {
  const std::string path = Path();
  ASSERT_TRUE(list->WriteApp(path.c_str(), "New", "3.0", "on", "off"));
  // The minimum version lives in [Public] and is shared, so this second write replaces the 3.0
  // given for New.
  ASSERT_TRUE(list->WriteApp(path.c_str(), "Sales", "3.1", "on2", "off2"));
  std::u16string message, text;
  ASSERT_TRUE(list->Load(path.c_str(), message));
  ASSERT_TRUE(list->GetMinimumValidVersion(text));
  EXPECT_EQ(text, u"3.1");
  ASSERT_TRUE(list->GetOnlineTime(u"New", text));
  EXPECT_EQ(text, u"on");
  ASSERT_TRUE(list->GetOfflineTime(u"Sales", text));
  EXPECT_EQ(text, u"off2");
  bool deploying = false;
  EXPECT_TRUE(list->IsDeploying(u"Sales", &deploying));  // other keys stay
  EXPECT_TRUE(deploying);

  WCHAR section[64] = {};
  const std::u16string wide = U16(path);
  const DWORD n = GetPrivateProfileSectionW(u"New", section, 64, wide.c_str());
  // The section arrives as null-terminated "key=value" strings: 14 characters for "OnlineTime=on"
  // and 16 for "OfflineTime=off", 30 together. The length is passed explicitly because the text
  // would otherwise end at the first null.
  EXPECT_EQ(std::u16string(section, n), std::u16string(u"OnlineTime=on\0OfflineTime=off\0", 30));

  ASSERT_TRUE(list->DeleteApp(path.c_str(), "Sales"));
  IAppDeployList::Names names;
  ASSERT_EQ(list->Reload(wide, names), 0);
  // Names follow file order: New was appended as the last section, and Sales is gone.
  EXPECT_EQ(names, (IAppDeployList::Names{u"Stock", u"Audit", u"New"}));
}

TEST_F(DeployListTest, FailedWritesAreReported) {
  // The parent folders do not exist and WriteApp does not create them.
  const std::string path = folder.Path() + "/no/such/folder/deploy.ini";
  EXPECT_FALSE(list->WriteApp(path.c_str(), "App", "1", "a", "b"));
}

// A line break or "]" would add sections or keys of the caller's choosing: refused, file unchanged.
TEST_F(DeployListTest, TextsThatWouldInjectLinesAreRefused) {
  // Each case puts the forbidden character in one argument and keeps the others valid, so a check
  // missing for that argument would show. A lone trailing "\r" counts as well.
  const struct {
    const char* app;
    const char* minimum;
    const char* online;
  } cases[] = {
      {"Evil]\r\n[Public", "1", "on"},      {"Evil]x", "1", "on"},
      {"Evil\nKey=1", "1", "on"},           {"Sales", "1\r\n[Injected]", "on"},
      {"Sales", "1", "on\nDeploying=true"}, {"New", "1", "on\r"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(list->WriteApp(Path().c_str(), c.app, c.minimum, c.online, "off")) << c.app << c.online;
    // Comparing the whole file also catches a half-done write, such as a new minimum version
    // stored before a bad online time is noticed.
    EXPECT_EQ(ReadBytes(Path()), kList) << c.app << c.online;
  }
  EXPECT_FALSE(list->DeleteApp(Path().c_str(), "Sales]\r\n[Stock"));
  EXPECT_EQ(ReadBytes(Path()), kList);
}

// Section names are read into 4096 characters; the name that buffer cuts is not listed.
TEST_F(DeployListTest, ANameTheBufferCutsIsNotListed) {
  std::string text;
  const std::string name(1000, 'n');
  // A name takes 1001 characters plus its null, so five would need 5010, more than the buffer
  // holds.
  for (char c = 'a'; c <= 'e'; ++c) text += "[" + std::string(1, c) + name + "]\r\nOnlineTime=1\r\n";
  WriteBytes(Path(), text);
  std::u16string message;
  ASSERT_TRUE(list->Load(Path().c_str(), message));
  IAppDeployList::Names names;
  list->GetAppNames(names);
  ASSERT_EQ(names.size(), 4u);  // 4 x 1002 characters fit, the fifth name would be cut
  EXPECT_EQ(names.back(), U16("d" + name));
}

// Values the file already holds are not rewritten, so their lines keep their spelling.
TEST_F(DeployListTest, UnchangedValuesKeepTheirLines) {
  WriteBytes(Path(), "[Public]\r\nMinimumValidVersion = 2.5\r\n[Sales]\r\nOnlineTime = a\r\nOfflineTime=b\r\n");
  // Only the offline time differs from the file, b against c, so just that line may lose its
  // original form.
  ASSERT_TRUE(list->WriteApp(Path().c_str(), "Sales", "2.5", "a", "c"));
  EXPECT_EQ(ReadBytes(Path()),
            "[Public]\r\nMinimumValidVersion = 2.5\r\n[Sales]\r\nOnlineTime = a\r\nOfflineTime=c\r\n");
}

// Narrow texts are in the ANSI code page: UTF-8 bytes under 1252 name another file, under 65001
// the file they spell.
TEST_F(DeployListTest, NarrowPathsAreAnsi) {
  // The bytes C3 A9 spell one accented letter in UTF-8. Code page 1252 reads them as two
  // characters, which become C3 83 and C2 A9 in the name on disk.
  const std::string utf8 = folder.File("d\xC3\xA9ploy.ini");
  ASSERT_TRUE(list->WriteApp(utf8.c_str(), "App", "1", "on", "off"));
  EXPECT_TRUE(std::filesystem::exists(folder.File("d\xC3\x83\xC2\xA9ploy.ini")));
  EXPECT_FALSE(std::filesystem::exists(utf8));
  qv::settings::Override("AnsiCodePage", "65001");
  // The result is kept in a variable so that the code page override is removed before anything is
  // checked and cannot leak into later tests.
  const bool written = list->WriteApp(utf8.c_str(), "App", "1", "on", "off");
  qv::settings::Override("AnsiCodePage", std::nullopt);
  EXPECT_TRUE(written);
  EXPECT_TRUE(std::filesystem::exists(utf8));
}

}  // namespace
}  // namespace deployconf::testing
