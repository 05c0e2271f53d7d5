/*
 * Checks the runtime manifest through its interface: the table slot of each virtual method, then
 * loading, querying, editing and saving of its JSON. Each fixture test gets a fresh manager, a
 * manifest made by it and a scratch folder. Query tests send one shared text through a file and
 * Load, while edit tests start from a manifest that has loaded nothing and compare what Save
 * writes. Failing calls are checked for their output arguments too, because several write to them
 * before answering false.
 */
#include "test_support.h"

#include "deployconf.h"
#include "runtime_manifest.h"

namespace deployconf::testing {
namespace {

// A virtual call picks its method by position, so a separately built caller breaks when a method
// moves. The array lists the methods in the expected order and entry i must report slot i;
// overloaded names need a cast to say which one is meant.
TEST(RuntimeManifestSlots, Order) {
  using R = IRuntimeManifest;
  using Names = R::Names;
  const size_t slots[] = {
      SlotOf(&R::Release),
      SlotOf(&R::Load),
      SlotOf(&R::IsLoaded),
      SlotOf(&R::GetModuleNames),
      SlotOf(&R::ModuleNeedsExtract),
      SlotOf(&R::GetOption),
      SlotOf(&R::GetDescription),
      SlotOf(&R::GetGroupId),
      SlotOf(&R::RemoveModule),
      SlotOf(&R::GetClientType),
      SlotOf(static_cast<bool (R::*)(const Names&, AppFileList&)>(&R::GetModuleFiles)),
      SlotOf(static_cast<bool (R::*)(const std::u16string&, AppFileList&)>(&R::GetModuleFiles)),
      SlotOf(&R::GetAllFiles),
      SlotOf(&R::GetVersion),
      SlotOf(&R::GetFormat),
      SlotOf(static_cast<bool (R::*)(const Names&, AppFileMap&)>(&R::GetModuleFileMap)),
      SlotOf(static_cast<bool (R::*)(const std::u16string&, AppFileMap&)>(&R::GetModuleFileMap)),
      SlotOf(&R::GetAllFileMap),
      SlotOf(&R::Save),
      SlotOf(&R::AddModule),
      SlotOf(&R::SetModulePackage),
      SlotOf(&R::SetOption),
      SlotOf(&R::SetDescription),
      SlotOf(&R::SetGroupId),
      SlotOf(&R::SetClientType),
      SlotOf(&R::SetFiles),
      SlotOf(&R::SetVersion),
      SlotOf(&R::SetFormat),
      SlotOf(&R::AddGroup),
      SlotOf(&R::RemoveGroup),
      SlotOf(&R::Reserved30),
      SlotOf(&R::GetGroupIds),
      SlotOf(&R::GetGroupName),
      SlotOf(&R::Reserved33),
      SlotOf(&R::GetGroupDbi),
      SlotOf(&R::Destroy),
  };
  ASSERT_EQ(std::size(slots), 36u);
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i);
}

// The oddities are deliberate: an action with blanks around it, a group id written as text, a path
// ending in a backslash, text where numbers belong in the module odd, and a last group without an
// id. Several tests depend on them, so a change here reaches beyond one expectation.
const char kRuntime[] =
    R"({"version":"25.0","format":"2","modules":[)"
    R"({"name":"Core","groupid":1,"option":true,"description":"base files","files":[)"
    R"({"name":"a.dll","size":4294967295,"path":"bin","action":"  regsvr32 ","hashcode":"h1"},)"
    R"({"name":"b.zip","path":"","isneedextract":true}]},)"
    R"({"name":"web","clienttype":3,"option":7,"groupid":"2","files":[{"name":"w.js","path":"web\\"}]},)"
    R"({"name":"odd","option":"x","clienttype":"y"}],)"
    R"("groups":[{"groupid":1,"name":"Base","dbi":true},{"groupid":2,"name":"Web"},{"name":"none"}]})";

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = CreateCloudConfigManager();
    runtime = manager->CreateRuntimeManifest();
    ASSERT_NE(runtime, nullptr);
  }
  void TearDown() override {
    runtime->Release();
    manager->Release();
  }
  // Goes through a real file because Load takes a path; tests of the message call Load themselves.
  bool LoadText(const std::string& json) {
    WriteBytes(folder.File("runtime.json"), json);
    std::u16string message;
    return runtime->Load(folder.File("runtime.json").c_str(), message);
  }
  std::string SaveAndRead() {
    EXPECT_TRUE(runtime->Save(folder.File("saved.json").c_str()));
    return ReadBytes(folder.File("saved.json"));
  }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
  IRuntimeManifest* runtime = nullptr;
};

TEST_F(RuntimeTest, LoadMessages) {
  std::u16string message = u"x";
  const std::string missing = folder.File("missing.json");
  EXPECT_FALSE(runtime->Load(missing.c_str(), message));
  EXPECT_EQ(message, u"Failed to open the file \"" + U16(missing) + u"\".");

  WriteBytes(folder.File("bad.json"), "{\"modules\":");
  EXPECT_FALSE(runtime->Load(folder.File("bad.json").c_str(), message));
  EXPECT_EQ(message, u"Failed to parse the file \"" + U16(folder.File("bad.json")) + u"\".");

  // Well-formed JSON is not enough: modules must be an array, and an object there is refused with
  // the member named in the message.
  WriteBytes(folder.File("obj.json"), R"({"modules":{"a":{"name":"x"}}})");
  EXPECT_FALSE(runtime->Load(folder.File("obj.json").c_str(), message));
  EXPECT_EQ(message,
            u"Failed to parse the file \"" + U16(folder.File("obj.json")) + u"\". Invalid json member \"modules\".");
  EXPECT_FALSE(runtime->IsLoaded());

  WriteBytes(folder.File("empty.json"), R"({"modules":[]})");
  EXPECT_TRUE(runtime->Load(folder.File("empty.json").c_str(), message));
  EXPECT_EQ(message, u"");
  std::vector<int32_t> ids;
  // A document without groups gives an empty list and true, not a failure.
  EXPECT_TRUE(runtime->GetGroupIds(ids));
  EXPECT_TRUE(ids.empty());
  // A file that cannot be opened keeps what was loaded.
  EXPECT_FALSE(runtime->Load(missing.c_str(), message));
  EXPECT_TRUE(runtime->IsLoaded());
}

TEST_F(RuntimeTest, ModuleQueries) {
  ASSERT_TRUE(LoadText(kRuntime));
  IRuntimeManifest::Names names;
  runtime->GetModuleNames(names);
  EXPECT_EQ(names, (IRuntimeManifest::Names{u"Core", u"web", u"odd"}));

  struct IntCase {
    const char16_t* module;
    bool (IRuntimeManifest::*get)(const std::u16string&, int32_t*);
    bool result;
    int32_t value;
  };
  // Lookups ignore case, so core and WEB find their modules. Each getter treats a bad value in its
  // own way: option "x" answers true and writes nothing, so -99 stays; clienttype "y", or none,
  // gives 1; groupid "2" is text and answers false with 0. For an unknown module the option is set
  // to 1 and the other two to 0.
  const IntCase cases[] = {
      {u"core", &IRuntimeManifest::GetOption, true, 1},     {u"WEB", &IRuntimeManifest::GetOption, true, 7},
      {u"odd", &IRuntimeManifest::GetOption, true, -99},    {u"none", &IRuntimeManifest::GetOption, false, 1},
      {u"Core", &IRuntimeManifest::GetClientType, true, 1}, {u"web", &IRuntimeManifest::GetClientType, true, 3},
      {u"odd", &IRuntimeManifest::GetClientType, true, 1},  {u"none", &IRuntimeManifest::GetClientType, false, 0},
      {u"core", &IRuntimeManifest::GetGroupId, true, 1},    {u"web", &IRuntimeManifest::GetGroupId, false, 0},
      {u"none", &IRuntimeManifest::GetGroupId, false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = -99;
    // The label copies four units of the name. Three letters and the terminator just fill that, so
    // a new row needs a name of at least three letters.
    EXPECT_EQ((runtime->*c.get)(c.module, &value), c.result) << std::string(c.module, c.module + 4);
    EXPECT_EQ(value, c.value);
  }
  std::u16string text;
  EXPECT_TRUE(runtime->GetDescription(u"CORE", text));
  EXPECT_EQ(text, u"base files");
  EXPECT_FALSE(runtime->GetDescription(u"web", text));
  bool needs = true;
  EXPECT_TRUE(runtime->ModuleNeedsExtract(u"core", &needs));
  EXPECT_TRUE(needs);
  // No file of web is marked isneedextract, so the call answers false and also overwrites the true
  // left by core.
  EXPECT_FALSE(runtime->ModuleNeedsExtract(u"web", &needs));
  EXPECT_FALSE(needs);
  EXPECT_TRUE(runtime->GetVersion(text));
  EXPECT_EQ(text, u"25.0");
  EXPECT_TRUE(runtime->GetFormat(text));
  EXPECT_EQ(text, u"2");
}

TEST_F(RuntimeTest, FilesAndMaps) {
  ASSERT_TRUE(LoadText(kRuntime));
  AppFileList files;
  runtime->GetModuleFiles(u"core", files);
  ASSERT_EQ(files.size(), 2u);
  // The blanks around the action are trimmed, the size 4294967295 stays unsigned, and UpdateType
  // is 2 although the text does not set it. The reference points into files and must not be used
  // after the list is cleared.
  const AppFileInfo& a = files.front();
  EXPECT_EQ(a.Action, u"regsvr32");
  EXPECT_EQ(a.HashCode, u"h1");
  EXPECT_EQ(a.Size, 4294967295u);
  EXPECT_EQ(a.UpdateType, 2);
  EXPECT_TRUE(files.back().Extractable);
  EXPECT_EQ(files.back().Path, u"");

  files.clear();
  // Files come in the order of the names asked for: one from web, none for the unknown name, then
  // two from Core.
  runtime->GetModuleFiles(IRuntimeManifest::Names{u"web", u"unknown", u"core"}, files);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.front().Name, u"w.js");
  files.clear();
  runtime->GetAllFiles(files);
  EXPECT_EQ(files.size(), 3u);

  AppFileMap map;
  runtime->GetAllFileMap(map);
  // Keys join path and name with a backslash. The path of w.js already ends in one and gets no
  // second, and the empty path of b.zip puts none in front.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.count(u"bin\\a.dll"), 1u);
  EXPECT_EQ(map.count(u"b.zip"), 1u);
  EXPECT_EQ(map.count(u"web\\w.js"), 1u);
}

TEST_F(RuntimeTest, Groups) {
  ASSERT_TRUE(LoadText(kRuntime));
  std::vector<int32_t> ids;
  ASSERT_TRUE(runtime->GetGroupIds(ids));
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 0}));
  std::u16string name;
  EXPECT_TRUE(runtime->GetGroupName(2, name));
  EXPECT_EQ(name, u"Web");
  EXPECT_FALSE(runtime->GetGroupName(5, name));
  bool dbi = false;
  EXPECT_TRUE(runtime->GetGroupDbi(1, &dbi));
  EXPECT_TRUE(dbi);
  // Group 2 has no dbi member, so the answer is false and the earlier true is overwritten.
  EXPECT_FALSE(runtime->GetGroupDbi(2, &dbi));
  EXPECT_FALSE(dbi);
  EXPECT_TRUE(runtime->Reserved30() && runtime->Reserved33());

  ASSERT_TRUE(runtime->RemoveGroup(2));
  EXPECT_FALSE(runtime->RemoveGroup(7));
  // The last group is still saved without an id, so reporting it as 0 in GetGroupIds has not added
  // one to the document.
  EXPECT_EQ(SaveAndRead().substr(SaveAndRead().find("\"groups\"")),
            R"("groups":[{"groupid":1,"name":"Base","dbi":true},{"name":"none"}]})");
}

TEST_F(RuntimeTest, RemoveModuleIsExact) {
  ASSERT_TRUE(LoadText(kRuntime));
  // Removal compares case, unlike the getters, so core matches nothing here.
  EXPECT_FALSE(runtime->RemoveModule(u"core"));
  EXPECT_TRUE(runtime->RemoveModule(u"Core"));
  IRuntimeManifest::Names names;
  runtime->GetModuleNames(names);
  EXPECT_EQ(names, (IRuntimeManifest::Names{u"web", u"odd"}));
  EXPECT_EQ(SaveAndRead().find("Core"), std::string::npos);
}

TEST_F(RuntimeTest, NewDocumentAndEdits) {
  // With no document yet, GetVersion leaves its argument alone and RemoveGroup fails. The first
  // AddGroup creates the document, and IsLoaded is true from then on.
  std::u16string text = u"kept";
  EXPECT_FALSE(runtime->GetVersion(text));
  EXPECT_EQ(text, u"kept");
  EXPECT_FALSE(runtime->RemoveGroup(0));
  ASSERT_TRUE(runtime->AddGroup(3, "Extra"));
  EXPECT_TRUE(runtime->IsLoaded());
  ASSERT_TRUE(runtime->AddModule(u"core"));
  ASSERT_TRUE(runtime->AddModule(u"CORE"));  // already there
  ASSERT_TRUE(runtime->SetOption(u"core", 2));
  ASSERT_TRUE(runtime->SetOption(u"core", 4));  // replaced in place
  ASSERT_TRUE(runtime->SetDescription(u"core", "d\xE9"));
  ASSERT_TRUE(runtime->SetGroupId(u"core", 3));
  ASSERT_TRUE(runtime->SetClientType(u"core", 0));
  EXPECT_FALSE(runtime->SetOption(u"other", 1));
  ASSERT_TRUE(runtime->SetVersion(u"1.0"));
  ASSERT_TRUE(runtime->SetFormat(u"f"));
  std::vector<int32_t> ids;
  runtime->GetGroupIds(ids);
  EXPECT_EQ(ids, std::vector<int32_t>{3});
  // The file starts with the UTF-8 byte-order mark. modules comes before groups although the group
  // was added first, and the byte E9 of the description becomes the UTF-8 pair C3 A9. Those bytes
  // stand in ordinary literals because raw strings do not read escapes.
  EXPECT_EQ(SaveAndRead(),
            "\xEF\xBB\xBF"
            R"({"modules":[{"name":"core","option":4,"description":"d)"
            "\xC3\xA9"
            R"(","groupid":3,"clienttype":0}],)"
            R"("groups":[{"groupid":3,"name":"Extra"}],"version":"1.0","format":"f"})");
}

TEST_F(RuntimeTest, SetFilesWritesMembersInOrder) {
  ASSERT_TRUE(runtime->AddModule(u"m"));
  AppFileList files(1);
  AppFileInfo& f = files.front();
  f.Name = u"x.dll";
  f.Size = 0x1FFFFFFFFull;  // the low 32 bits, signed
  f.Action = u"regasm";
  f.HashCode = u"h";
  f.PackageName = u"m.zip";
  ASSERT_TRUE(runtime->SetFiles(u"m", files));
  EXPECT_FALSE(runtime->SetFiles(u"n", files));
  const std::string saved = SaveAndRead();
  // The low half of 0x1FFFFFFFF is FFFFFFFF, which is written as -1, and the path left empty is
  // written as a dot.
  EXPECT_NE(saved.find(R"({"name":"m","files":[{"name":"x.dll","size":-1,"path":".","action":"regasm",)"
                       R"("hashcode":"h","isneedextract":false,"packagename":"m.zip"}]})"),
            std::string::npos)
      << saved;
}

TEST_F(RuntimeTest, ModulePackages) {
  ASSERT_TRUE(LoadText(R"({"modules":[{"name":"m","files":[{"name":"a","path":"p"},{"name":"b"}]}]})"));
  ASSERT_TRUE(runtime->SetModulePackage(u"m", true));
  ASSERT_TRUE(runtime->SetModulePackage(u"m", true));  // adds nothing more
  AppFileList files;
  runtime->GetModuleFiles(u"m", files);
  // The two files plus one entry for the package, placed first and named after the module.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.front().Name, u"m.zip");
  EXPECT_TRUE(files.front().Extractable);
  EXPECT_EQ(files.front().Path, u".");
  EXPECT_EQ(files.back().PackageName, u"m.zip");

  ASSERT_TRUE(runtime->SetModulePackage(u"m", false));
  files.clear();
  runtime->GetModuleFiles(u"m", files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.front().Name, u"a");
  EXPECT_EQ(files.front().PackageName, u"");
  EXPECT_FALSE(runtime->SetModulePackage(u"x", true));
}

TEST_F(RuntimeTest, FailedSaveIsReported) {
  ASSERT_TRUE(runtime->AddModule(u"m"));
  EXPECT_FALSE(runtime->Save((folder.Path() + "/no/such/folder/r.json").c_str()));
  IRuntimeManifest* never = manager->CreateRuntimeManifest();
  EXPECT_FALSE(never->Save(folder.File("never.json").c_str()));  // nothing to write
  // TearDown releases only the fixture's own manifest, so this one has to be ended here.
  never->Destroy(1);
}

}  // namespace
}  // namespace deployconf::testing
