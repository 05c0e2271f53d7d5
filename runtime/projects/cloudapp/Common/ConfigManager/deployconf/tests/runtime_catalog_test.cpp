/*
 * Writes small JSON documents to a scratch file and loads them through the manager into a
 * RuntimeModuleCatalog, to pin down what happens to values of the wrong type, long names, missing
 * lists and failed loads. The catalog is a plain record with linked lists that the caller must
 * free through the same manager, so the fixture frees it before releasing the manager.
 */
#include "test_support.h"

#include "deployconf.h"
#include "runtime_manifest.h"

namespace deployconf::testing {
namespace {

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = CreateCloudConfigManager(); }
  void TearDown() override {
    manager->FreeRuntimeModuleCatalog(&catalog);
    manager->Release();
  }
  int Load(const std::string& bytes) {
    WriteBytes(folder.File("runtime.json"), bytes);
    return manager->LoadRuntimeModuleCatalog(&catalog, folder.WideFile("runtime.json").c_str());
  }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
  // Zeroed, so TearDown can free it even when no load succeeded.
  RuntimeModuleCatalog catalog{};
};

struct ModuleCase {
  const char* module;
  const char16_t* name;
  int32_t option, groupid, clienttype;
};

// A missing clienttype gives 1, but one that is present with the wrong type gives 0. Values that
// are not 32-bit integers also give 0: 4294967295 is too large and 2.0 is a double. "Name" works
// like "name", and an entry that is not an object still yields a node with the defaults.
TEST_F(CatalogTest, ModuleValueRules) {
  const ModuleCase cases[] = {
      {R"({"name":"core"})", u"core", 0, 0, 1},
      {R"({"Name":"x","option":7,"groupid":-3,"clienttype":2})", u"x", 7, -3, 2},
      {R"({"name":"y","option":true,"groupid":"4","clienttype":"2"})", u"y", 0, 0, 0},
      {R"({"name":5,"option":4294967295,"groupid":2.0,"clienttype":null})", u"", 0, 0, 0},
      {R"("not an object")", u"", 0, 0, 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(std::string(R"({"modules":[)") + c.module + "]}"), 0) << c.module;
    ASSERT_NE(catalog.modules, nullptr);
    const ModuleNode& m = *catalog.modules;
    EXPECT_EQ(std::u16string(m.name), c.name) << c.module;
    EXPECT_EQ(m.option, c.option) << c.module;
    EXPECT_EQ(m.groupid, c.groupid) << c.module;
    EXPECT_EQ(m.clienttype, c.clienttype) << c.module;
    EXPECT_EQ(m.next, nullptr);
    // Frees the list before the next case loads into the same catalog. TearDown then frees the
    // emptied catalog once more.
    manager->FreeRuntimeModuleCatalog(&catalog);
    EXPECT_EQ(catalog.modules, nullptr);
  }
}

TEST_F(CatalogTest, ListsInFileOrderAndCutNames) {
  const std::string longName(70, 'm');
  // Modules come as an object here and groups as an array; both give a list in file order, and the
  // member names a and b are ignored.
  ASSERT_EQ(Load(R"({"version":"25.0.1","modules":{"a":{"name":")" + longName +
                 R"("},"b":{"name":"second"}},"groups":[{"groupid":1,"name":"base","dbi":true},)"
                 R"({"groupid":2,"name":"extra","dbi":1}]})"),
            0);
  EXPECT_EQ(std::u16string(catalog.version), u"25.0.1");
  ASSERT_NE(catalog.modules, nullptr);
  // 70 characters are cut to 63.
  EXPECT_EQ(std::u16string(catalog.modules->name), std::u16string(63, u'm'));
  ASSERT_NE(catalog.modules->next, nullptr);
  EXPECT_EQ(std::u16string(catalog.modules->next->name), u"second");
  EXPECT_EQ(catalog.modules->next->next, nullptr);
  const RuntimeGroupNode* g = catalog.groups;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(std::u16string(g->name), u"base");
  EXPECT_EQ(g->groupid, 1);
  EXPECT_EQ(g->dbi, 1);
  ASSERT_NE(g->next, nullptr);
  // The number 1 does not count as true.
  EXPECT_EQ(g->next->dbi, 0);
}

TEST_F(CatalogTest, VersionCutAndMissingLists) {
  // A list of the wrong type is treated as missing, and the load still succeeds.
  ASSERT_EQ(Load(R"({"version":")" + std::string(40, 'v') + R"(","modules":"none"})"), 0);
  EXPECT_EQ(std::u16string(catalog.version), std::u16string(31, u'v'));
  EXPECT_EQ(catalog.modules, nullptr);
  EXPECT_EQ(catalog.groups, nullptr);
}

TEST_F(CatalogTest, FailuresLeaveTheRecord) {
  // A marker that both failing loads must leave in place: broken text returns 3 and a missing file
  // 1.
  catalog.version[0] = u'k';
  EXPECT_EQ(Load("{\"modules\":["), 3);
  EXPECT_EQ(manager->LoadRuntimeModuleCatalog(&catalog, folder.WideFile("missing.json").c_str()), 1);
  EXPECT_EQ(catalog.version[0], u'k');
  EXPECT_EQ(catalog.modules, nullptr);
}

}  // namespace
}  // namespace deployconf::testing
