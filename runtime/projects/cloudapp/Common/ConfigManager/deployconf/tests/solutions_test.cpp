#include "settings_fixture.h"

#include "deploy_solutions.h"

namespace deployconf::testing {
namespace {

class SolutionsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    solutions = manager->CreateDeploySolutionMgr();
    ASSERT_NE(solutions, nullptr);
  }
  void TearDown() override {
    solutions->Release();
    SettingsTest::TearDown();
  }
  IHLDeploySolution* AddSolution(IHLDeploySolutionMgr* to, const std::u16string& path, int folders) {
    IHLDeploySolution* solution = to->NewSolution();
    solution->SetProjectPath(path.c_str());
    for (int i = 0; i < folders; ++i) {
      IHLDeploySolutionFolder* folder = solution->NewFolder();
      const std::u16string n = path + u"-" + fields::DecimalText(i);
      folder->SetFolderName(n.c_str());
      IHLDeploySolutionWebApi* api = folder->GetWebApi();
      api->SetHosts((u"host-list-" + n + u";second.example").c_str());
      api->SetHttps(i % 2 == 0);
      api->SetPort(8000 + i);
      api->SetUrl((u"https://example.invalid/api/" + n).c_str());
      EXPECT_TRUE(solution->AddFolder(folder));
    }
    EXPECT_TRUE(to->AddSolution(solution));
    return solution;
  }
  static std::u16string Describe(IHLDeploySolutionMgr* m) {
    std::u16string out;
    for (int32_t i = 0; i < m->GetCount(); ++i) {
      IHLDeploySolution* s = m->SolutionAt(i);
      out += s->GetProjectPath() + std::u16string(u"{");
      for (int32_t j = 0; j < s->GetFolderCount(); ++j) {
        IHLDeploySolutionFolder* f = s->FolderAt(j);
        IHLDeploySolutionWebApi* api = f->GetWebApi();
        out += f->GetFolderName() + std::u16string(u"|") + api->GetHosts() + u"|" + (api->GetHttps() ? u"s" : u"-") +
               u"|" + fields::DecimalText(api->GetPort()) + u"|" + api->GetUrl() + u";";
      }
      out += u"}";
    }
    return out;
  }
  IHLDeploySolutionMgr* solutions = nullptr;
};

TEST_F(SolutionsTest, SaveAndLoad) {
  AddSolution(solutions, u"C:\\p\\one", 2);
  AddSolution(solutions, u"C:\\p\\two", 2);
  const std::u16string folderPath = qv::text::FromUtf8(folder.Path());
  ASSERT_EQ(solutions->Load(folderPath.c_str()), 1);  // no file yet: the solutions stay
  EXPECT_EQ(solutions->GetCount(), 2);
  ASSERT_EQ(solutions->Save(), 0);
  EXPECT_TRUE(
      Content("HLSolutionConfig.json")
          .starts_with(
              R"({"solution":[{"projectpath":"C:\\p\\one","folder":[{"webapi":{"hosts":"host-list-C:\\p\\one-0;second.example",)"
              R"("https":true,"port":8000,"url":"https://example.invalid/api/C:\\p\\one-0"},"foldername":"C:\\p\\one-0"},)"));
  IHLDeploySolutionMgr* loaded = manager->CreateDeploySolutionMgr();
  ASSERT_EQ(loaded->Load((folderPath + u"/").c_str()), 0);
  EXPECT_EQ(Describe(loaded), Describe(solutions));
  EXPECT_EQ(loaded->GetCount(), 2);
  loaded->Release();
}

TEST_F(SolutionsTest, LoadRules) {
  const std::u16string folderPath = qv::text::FromUtf8(folder.Path());
  struct Case {
    const char* text;
    int result;
    const char16_t* described;
  } cases[] = {
      {R"({"other":1})", 0, u""},
      {R"({"SOLUTION":[{"ProjectPath":"p","folder":[{"foldername":"f"}]}]})", 0, u"p{f||-|0|;}"},
      {R"({"solution":[{"projectpath":5,"folder":{"a":{"webapi":{"hosts":"h","https":1,"port":"80","url":7}}}}]})", 0,
       u"{|h|-|0|;}"},
      {R"({"solution":{"x":{"projectpath":"p","folder":7}}})", 0, u"p{}"},
      {R"({"solution":[{"folder":[{"webapi":{"https":true,"port":4294967295}}]}]})", 0, u"{||s|-1|;}"},
      {"{", 3, u"kept{}"},
  };
  for (const Case& c : cases) {
    solutions->DestroyAll();
    AddSolution(solutions, u"kept", 0);
    WriteBytes(folder.File("HLSolutionConfig.json"), c.text);
    EXPECT_EQ(solutions->Load(folderPath.c_str()), c.result) << c.text;
    EXPECT_EQ(Describe(solutions), c.described) << c.text;
  }
  EXPECT_EQ(solutions->Load(nullptr), 1);
}

TEST_F(SolutionsTest, PathLimit) {
  // The joined path holds at most 259 characters: a folder one character longer is refused even
  // though its file exists.
  const size_t room = 259 - 1 - 21 - folder.Path().size() - 1;
  for (const size_t length : {room, room + 1}) {
    const std::string sub = folder.File(std::string(length, 'a'));
    std::filesystem::create_directory(sub);
    WriteBytes(sub + "/HLSolutionConfig.json", R"({"solution":[{"projectpath":"deep"}]})");
    solutions->DestroyAll();
    EXPECT_EQ(solutions->Load(qv::text::FromUtf8(sub).c_str()), length == room ? 0 : 1) << length;
    EXPECT_EQ(solutions->GetCount(), length == room ? 1 : 0);
  }
  EXPECT_EQ(solutions->Save(), 3);
  // A failed load still moves the saves to its folder.
  const std::u16string other = qv::text::FromUtf8(folder.File("sub"));
  std::filesystem::create_directory(folder.File("sub"));
  AddSolution(solutions, u"x", 1);
  EXPECT_EQ(solutions->Load(other.c_str()), 1);
  ASSERT_EQ(solutions->Save(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.File("sub/HLSolutionConfig.json")));
  // A read-only file is not replaced.
  std::filesystem::permissions(folder.File("sub/HLSolutionConfig.json"), std::filesystem::perms::owner_read);
  EXPECT_EQ(solutions->Save(), 5);
}

// An object another holder already frees (this manager, another one, a solution) is refused, as
// one the library did not make; taking it twice would free it twice.
TEST_F(SolutionsTest, AnObjectAlreadyHeldIsRefused) {
  IHLDeploySolution* held = AddSolution(solutions, u"held", 1);
  IHLDeploySolutionFolder* folder = held->FolderAt(0);
  IHLDeploySolutionMgr* other = manager->CreateDeploySolutionMgr();
  EXPECT_FALSE(solutions->AddSolution(held));
  EXPECT_FALSE(other->AddSolution(held));
  EXPECT_FALSE(held->AddFolder(folder));
  IHLDeploySolution* second = other->NewSolution();
  EXPECT_FALSE(second->AddFolder(folder));
  EXPECT_TRUE(other->AddSolution(second));
  IHLDeploySolutionMgr* clone = solutions->Clone();
  EXPECT_FALSE(other->AddSolution(clone->SolutionAt(0)));
  EXPECT_EQ(solutions->GetCount(), 1);
  EXPECT_EQ(held->GetFolderCount(), 1);
  EXPECT_EQ(other->GetCount(), 1);
  EXPECT_EQ(second->GetFolderCount(), 0);
  clone->Release();
  other->Release();
  EXPECT_EQ(std::u16string(folder->GetFolderName()), u"held-0");
}

TEST_F(SolutionsTest, AddRemoveFind) {
  IHLDeploySolution* a = AddSolution(solutions, u"Path", 1);
  AddSolution(solutions, u"other", 0);
  AddSolution(solutions, u"Path", 0);
  EXPECT_FALSE(solutions->AddSolution(nullptr));
  EXPECT_EQ(solutions->FindSolution(u"Path"), a);
  EXPECT_EQ(solutions->FindSolution(u"path"), nullptr);
  EXPECT_EQ(solutions->FindSolution(u"Pat"), nullptr);
  EXPECT_EQ(solutions->FindSolution(nullptr), nullptr);
  EXPECT_FALSE(solutions->RemoveSolution(u"PATH"));
  EXPECT_FALSE(solutions->RemoveSolution(nullptr));
  EXPECT_TRUE(solutions->RemoveSolution(u"Path"));
  ASSERT_EQ(solutions->GetCount(), 2);
  EXPECT_EQ(std::u16string(solutions->SolutionAt(0)->GetProjectPath()), u"other");
  EXPECT_EQ(std::u16string(solutions->SolutionAt(1)->GetProjectPath()), u"Path");
  EXPECT_EQ(solutions->SolutionAt(1)->GetFolderCount(), 0);
  EXPECT_EQ(solutions->SolutionAt(2), nullptr);
  EXPECT_EQ(solutions->SolutionAt(-1), nullptr);
  EXPECT_EQ(solutions->Reserved3(), nullptr);
  solutions->DestroyAll();
  EXPECT_TRUE(solutions->IsEmpty());
}

TEST_F(SolutionsTest, Validity) {
  IHLDeploySolution* solution = solutions->NewSolution();
  EXPECT_FALSE(solution->IsValid());
  solution->SetProjectPath(u"p");
  EXPECT_FALSE(solution->IsValid());
  IHLDeploySolutionFolder* folder = solution->NewFolder();
  EXPECT_FALSE(folder->IsValid());
  folder->SetFolderName(u"f");
  EXPECT_TRUE(folder->IsValid());
  folder->GetWebApi()->SetHosts(u"h");
  EXPECT_FALSE(folder->IsValid());
  folder->GetWebApi()->SetHosts(nullptr);
  EXPECT_EQ(std::u16string(folder->GetWebApi()->GetHosts()), u"");
  EXPECT_FALSE(solution->AddFolder(nullptr));
  ASSERT_TRUE(solution->AddFolder(folder));
  EXPECT_TRUE(solution->IsValid());
  EXPECT_EQ(solution->FolderByName(u"f"), folder);
  EXPECT_EQ(solution->FolderByName(u"F"), nullptr);
  EXPECT_EQ(solution->FolderAt(1), nullptr);
  folder->GetWebApi()->SetPort(9);
  folder->GetWebApi()->SetHttps(true);
  folder->Clear();
  EXPECT_EQ(folder->GetWebApi()->GetPort(), 0);
  EXPECT_FALSE(folder->GetWebApi()->GetHttps());
  EXPECT_EQ(folder->GetFolderName()[0], 0);
  EXPECT_EQ(folder->Reserved4(), nullptr);
  solution->Clear();
  EXPECT_EQ(solution->GetFolderCount(), 0);
  EXPECT_EQ(solution->GetProjectPath()[0], 0);
  // Objects not handed over are released by their maker.
  solution->NewFolder()->Release();
  solution->Release();
}

TEST_F(SolutionsTest, CloneIsIndependent) {
  AddSolution(solutions, u"a", 2);
  AddSolution(solutions, u"b", 1);
  IHLDeploySolutionMgr* clone = solutions->Clone();
  ASSERT_NE(clone, nullptr);
  const std::u16string before = Describe(solutions);
  EXPECT_EQ(Describe(clone), before);
  clone->SolutionAt(0)->FolderAt(0)->GetWebApi()->SetUrl(u"changed");
  clone->RemoveSolution(u"b");
  EXPECT_EQ(Describe(solutions), before);
  clone->Release();
  EXPECT_EQ(Describe(solutions), before);
}

}  // namespace
}  // namespace deployconf::testing
