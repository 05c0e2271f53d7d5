/*
 * Fixes the binary layout of the manager interface and the behaviour of its small calls: name
 * lists, counted strings and the shell version. The tests write a JSON file into the fixture's
 * folder, call the manager and compare both the result code and the output argument. In the two
 * loaders tested here 1 stands for a missing file and 3 for content that cannot be used, and on
 * either the output argument keeps its old value. Lists and counted strings pass to the caller,
 * who has to free them.
 */
#include "settings_fixture.h"

#include <cstdlib>

namespace deployconf::testing {
namespace {

TEST(CloudConfigManager, SlotOrder) {
  using M = ICloudConfigManager;
  // A virtual call goes by slot number, so a method that is inserted, removed or moved would make
  // callers built earlier reach the wrong one. The array states the required order, and element i
  // must report slot i. Reserved16 and Reserved18 hold places 16 and 18, which keeps
  // LoadTargetFrameworks at 17.
  const size_t slots[] = {
      SlotOf(&M::LoadProjectSettings),
      SlotOf(&M::SaveProjectSettings),
      SlotOf(&M::FreeProjectSettings),
      SlotOf(&M::LoadWebServerProfiles),
      SlotOf(&M::SaveWebServerProfiles),
      SlotOf(&M::FreeWebServerProfiles),
      SlotOf(&M::LoadPackageSettings),
      SlotOf(&M::SavePackageSettings),
      SlotOf(&M::FreePackageSettings),
      SlotOf(&M::LoadRuntimeModuleCatalog),
      SlotOf(&M::FreeRuntimeModuleCatalog),
      SlotOf(&M::LoadAppManifestText),
      SlotOf(&M::LoadAppManifest),
      SlotOf(&M::SaveAppManifest),
      SlotOf(&M::ClearAppManifest),
      SlotOf(&M::LoadNameList),
      SlotOf(&M::Reserved16),
      SlotOf(&M::LoadTargetFrameworks),
      SlotOf(&M::Reserved18),
      SlotOf(&M::GetMessage),
      SlotOf(&M::CreateRuntimeManifest),
      SlotOf(&M::CreateCloudPlugins),
      SlotOf(&M::CreateAppDeployList),
      SlotOf(&M::CreateAppManifest),
      SlotOf(&M::CreateHtmlFile),
      SlotOf(&M::CreateDeploySolutionMgr),
      SlotOf(&M::ProbeDocument),
      SlotOf(&M::ProbeWriter),
      SlotOf(&M::FreeServerOptions),
      SlotOf(&M::SetCountedString),
      SlotOf(&M::FreeCountedString),
      SlotOf(&M::ReleaseCountedString),
      SlotOf(&M::Release),
      SlotOf(&M::GetConfigHelper),
      SlotOf(&M::LoadLauncherProfiles),
      SlotOf(&M::SaveLauncherProfiles),
      SlotOf(&M::GetShellVersion),
      SlotOf(&M::Destroy),
  };
  ASSERT_EQ(std::size(slots), 38u);
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i);
  EXPECT_EQ(SlotOf(&ICloudConfigHelper::Destroy), 0u);
  EXPECT_EQ(SlotOf(&ICloudConfigHelper::Release), 1u);
}

class ManagerTest : public SettingsTest {};

TEST_F(ManagerTest, EachCallMakesAnIndependentManager) {
  ICloudConfigManager* other = CreateCloudConfigManager();
  EXPECT_NE(other, manager);
  // The fixture still uses its own manager after this, so releasing one must not affect another.
  other->Release();
}

TEST_F(ManagerTest, MessageIsAlwaysEmpty) {
  ASSERT_NE(manager->GetMessage(), nullptr);
  EXPECT_EQ(manager->GetMessage()[0], 0);
  NameNode* list = nullptr;
  // This load fails on a missing file and the message still stays empty, so callers can learn of a
  // failure from the result code alone.
  manager->LoadNameList(&list, folder.WideFile("missing.json").c_str());
  EXPECT_EQ(manager->GetMessage()[0], 0);
}

TEST_F(ManagerTest, ProbesAndReservedSlots) {
  EXPECT_EQ(manager->ProbeDocument(), 0);
  EXPECT_EQ(manager->ProbeWriter(), 0);
  manager->Reserved16();
  manager->Reserved18();
}

// Copies the three texts of each node and frees the list on the way, so the caller's pointer is
// dangling afterwards. next is read before the node goes. The nodes must be separate malloc
// blocks, as std::free takes them one by one.
std::vector<std::array<std::u16string, 3>> Entries(NameNode* list) {
  std::vector<std::array<std::u16string, 3>> entries;
  while (list) {
    entries.push_back({list->Name, list->DisplayName, list->Description});
    NameNode* next = list->next;
    std::free(list);
    list = next;
  }
  return entries;
}

TEST_F(ManagerTest, NameListFromObjectMembers) {
  NameNode* list = nullptr;
  const std::string text = R"({"first":{"Name":"x","DisplayName":"X"},"second":{"description":"d"},)"
                           R"("third":{"Name":5,"DisplayName":"\u00e9"},"fourth":"not an object"})";
  ASSERT_EQ(manager->LoadNameList(&list, Write("names.json", text).c_str()), 0);
  const auto entries = Entries(list);
  ASSERT_EQ(entries.size(), 4u);
  // Every root member gives one node, in file order, and its key is not kept. Names match without
  // regard to case, as description shows, and a value of the wrong type, such as Name 5 or a
  // member that is no object, leaves empty texts.
  EXPECT_EQ(entries[0], (std::array<std::u16string, 3>{u"x", u"X", u""}));
  EXPECT_EQ(entries[1], (std::array<std::u16string, 3>{u"", u"", u"d"}));
  EXPECT_EQ(entries[2], (std::array<std::u16string, 3>{u"", u"\u00e9", u""}));
  EXPECT_EQ(entries[3], (std::array<std::u16string, 3>{u"", u"", u""}));
}

TEST_F(ManagerTest, NameListCutsLongTexts) {
  NameNode* list = nullptr;
  const std::string name(300, 'n');
  ASSERT_EQ(manager->LoadNameList(&list, Write("long.json", "{\"a\":{\"Name\":\"" + name + "\"}}").c_str()), 0);
  const auto entries = Entries(list);
  ASSERT_EQ(entries.size(), 1u);
  // 259 units and the NUL make 260, the value of MAX_PATH; the excess is cut without an error.
  EXPECT_EQ(entries[0][0], std::u16string(259, u'n'));
}

struct NameListCase {
  const char* bytes;
  int result;
  bool stored;
};

TEST_F(ManagerTest, NameListRootsAndFailures) {
  const NameListCase cases[] = {
      {"{}", 0, true},       {"[]", 0, true}, {"[{\"Name\":\"x\"}]", 0, true},
      {"\"text\"", 0, true}, {"{", 3, false}, {"", 3, false},
  };
  // The sentinel's address tells an untouched pointer from one set to null. Valid JSON without an
  // object at the root succeeds with a null list, even an array that holds a named object.
  NameNode sentinel{};
  for (const auto& c : cases) {
    NameNode* list = &sentinel;
    EXPECT_EQ(manager->LoadNameList(&list, Write("n.json", c.bytes).c_str()), c.result) << c.bytes;
    EXPECT_EQ(list, c.stored ? nullptr : &sentinel) << c.bytes;
  }
  NameNode* list = &sentinel;
  EXPECT_EQ(manager->LoadNameList(&list, folder.WideFile("missing.json").c_str()), 1);
  EXPECT_EQ(list, &sentinel);
}

TEST_F(ManagerTest, CountedStrings) {
  CountedString* s = nullptr;
  ASSERT_TRUE(manager->SetCountedString(&s, u"db\u00e9"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 3);
  EXPECT_EQ(std::u16string_view(s->Text()), u"db\u00e9");
  const auto* bytes = reinterpret_cast<const unsigned char*>(s);
  // The block is a 4-byte count followed by UTF-16 units: three of them fill bytes 4 to 9, and the
  // NUL takes 10 and 11.
  EXPECT_EQ(bytes[4], 'd');
  EXPECT_EQ(bytes[10] | bytes[11], 0);  // the NUL after the characters

  ASSERT_TRUE(manager->SetCountedString(&s, u"other"));  // the old block is freed first
  EXPECT_EQ(s->count, 5);
  // An empty or null text gives false and a null pointer, so no block with count 0 exists.
  EXPECT_FALSE(manager->SetCountedString(&s, u""));
  EXPECT_EQ(s, nullptr);
  ASSERT_TRUE(manager->SetCountedString(&s, u"x"));
  EXPECT_FALSE(manager->SetCountedString(&s, nullptr));
  EXPECT_EQ(s, nullptr);

  manager->FreeCountedString(&s);  // null: nothing happens
  ASSERT_TRUE(manager->SetCountedString(&s, u"x"));
  manager->FreeCountedString(&s);
  EXPECT_EQ(s, nullptr);
  ASSERT_TRUE(manager->SetCountedString(&s, u"y"));
  manager->ReleaseCountedString(&s);
  EXPECT_EQ(s, nullptr);
  manager->ReleaseCountedString(&s);
}

struct ShellCase {
  const char* bytes;
  int result;
  const char16_t* version;
};

TEST_F(ManagerTest, ShellVersion) {
  // The value of cloudappshell must be an object at the root. Inside it a missing or non-string
  // version still succeeds with an empty text, so the number 3.1 gives "" and not "3.1".
  const ShellCase cases[] = {
      {R"({"cloudappshell":{"version":"3.1"}})", 0, u"3.1"},
      {R"({"CloudAppShell":{"Version":"2.0"}})", 0, u"2.0"},
      {R"({"cloudappshell":{}})", 0, u""},
      {R"({"cloudappshell":{"version":3.1}})", 0, u""},
      {R"({"cloudappshell":[]})", 3, u"unchanged"},
      {R"({"other":{}})", 3, u"unchanged"},
      {R"([{"cloudappshell":{}}])", 3, u"unchanged"},
      {R"({"cloudappshell":)", 3, u"unchanged"},
  };
  for (const auto& c : cases) {
    std::u16string version = u"unchanged";
    EXPECT_EQ(manager->GetShellVersion(&version, Write("plugin.json", c.bytes).c_str()), c.result) << c.bytes;
    EXPECT_EQ(version, c.version) << c.bytes;
  }
  std::u16string version = u"unchanged";
  EXPECT_EQ(manager->GetShellVersion(&version, folder.WideFile("missing.json").c_str()), 1);
  EXPECT_EQ(version, u"unchanged");
}

// Null arguments give 3 here, whereas LoadProjectSettings answers a null path with 1.
TEST_F(ManagerTest, NullManifestTextIs3) { EXPECT_EQ(manager->LoadAppManifestText(nullptr, nullptr, 0), 3); }

}  // namespace
}  // namespace deployconf::testing
