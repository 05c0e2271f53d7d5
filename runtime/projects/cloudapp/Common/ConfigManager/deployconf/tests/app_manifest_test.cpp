/*
 * Checks how manifest JSON is read into an AppManifest record and written back, mostly through the
 * manager's load and save calls. The fixture turns UTF-8 test JSON into the UTF-16 text that
 * callers pass, and saves records to a file in a scratch folder, so that the bytes can be compared
 * or loaded again. The tests cover the rules for single values, the lists, the nesting of packages
 * by name, the differences a round trip leaves, and the limits: bad input, very long package
 * chains, too many entries and too little memory.
 */
#include "test_support.h"

#include "app_manifest.h"
#include "deployconf.h"
#include "win32/settings.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace deployconf::testing {
namespace {

class AppManifestTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = CreateCloudConfigManager(); }
  void TearDown() override { manager->Release(); }
  // Reads UTF-8 JSON given as UTF-16 text, the form callers pass.
  int Read(const std::string& json, AppManifest& m) {
    const std::u16string text = U16(json);
    return manager->LoadAppManifestText(&m, text.c_str(), int(2 * text.size()));
  }
  std::string Saved(AppManifest& m) {
    EXPECT_EQ(manager->SaveAppManifest(folder.WideFile("app.json").c_str(), &m), 0);
    return ReadBytes(folder.File("app.json"));
  }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
};

// The full output for an empty record, byte order mark first. The member order is part of the
// check, Format is written as 1.0 although the record's is empty, and hublane has no AppName,
// which is read but not written.
const char kEmptyWritten[] =
    "\xEF\xBB\xBF{\"Format\":\"1.0\",\"Version\":\"\",\"UpdateGuid\":\"\",\"UserGuid\":\"\",\"StartupFile\":\"\","
    "\"Is32Bit\":false,\"EncryptQvdFiles\":false,\"FullDownload\":false,\"PreloadEventCommands\":\"\","
    "\"RunCommandAsAdmin\":false,\"AlwaysRunCommand\":false,\"RuntimeVersion\":\"\",\"StartMode\":0,"
    "\"IsVerOffCheck\":false,\"CreateDesktopShortcut\":false,\"CreateStartMenuShortcut\":false,"
    "\"CreateAppUninstallShortcut\":false,\"ShowStartAnimatedWindow\":false,\"CheckQvdValidaty\":false,"
    "\"AppShortcutName\":\"\",\"AppShortcutImage\":\"\",\"SaveDynamicCommandLineArgs\":false,\"Arguments\":\"\","
    "\"WebViewType\":0,\"PredownloadFiles\":[],\"Packages\":{},\"InstantDownloadFiles\":[],\"RegisterFiles\":[],"
    "\"RuntimeModules\":[],\"hublane\":{\"webapiurl\":\"\",\"modelname\":\"\"},\"IniConfigFiles\":[]}";

TEST_F(AppManifestTest, EmptyRootReadsDefaultsAndWritesEveryMember) {
  AppManifest m{};
  // Set beforehand to show that a missing member is reset to its default and does not keep the
  // record's old value.
  m.Is32Bit = 7;
  m.Format = u"old";
  ASSERT_EQ(Read("{}", m), 0);
  EXPECT_EQ(m.Format, u"");
  EXPECT_EQ(m.Is32Bit, 0);
  EXPECT_TRUE(m.PredownloadFiles.empty() && m.IniConfigFiles.empty() && m.RuntimeModules.empty());
  EXPECT_EQ(Saved(m), kEmptyWritten);
}

struct ValueCase {
  const char* json;
  int32_t AppManifest::*field;
  int32_t expected;
};

// Member names match without regard to case. A flag is set by true, not by 1 or "true". An integer
// has to be a whole JSON number and is cut to its low 32 bits: 4294967295 is 2^32 - 1 and reads as
// -1, 4294967296 is 2^32 and reads as 0.
TEST_F(AppManifestTest, FlagAndIntegerRules) {
  const ValueCase cases[] = {
      {R"({"IsVerOffCheck":true})", &AppManifest::IsVerOffCheck, 1},
      {R"({"isveroffcheck":true})", &AppManifest::IsVerOffCheck, 1},
      {R"({"IsVerOffCheck":1})", &AppManifest::IsVerOffCheck, 0},
      {R"({"IsVerOffCheck":"true"})", &AppManifest::IsVerOffCheck, 0},
      {R"({"StartMode":3})", &AppManifest::StartMode, 3},
      {R"({"StartMode":-2})", &AppManifest::StartMode, -2},
      {R"({"StartMode":"3"})", &AppManifest::StartMode, 0},
      {R"({"StartMode":3.5})", &AppManifest::StartMode, 0},
      {R"({"StartMode":4294967295})", &AppManifest::StartMode, -1},
      {R"({"StartMode":4294967296})", &AppManifest::StartMode, 0},
      {R"({"WebViewType":true})", &AppManifest::WebViewType, 0},
      {R"({"SAVEDYNAMICCOMMANDLINEARGS":true})", &AppManifest::SaveDynamicCommandLineArgs, 1},
  };
  for (const auto& c : cases) {
    AppManifest m{};
    ASSERT_EQ(Read(c.json, m), 0) << c.json;
    EXPECT_EQ(m.*c.field, c.expected) << c.json;
  }
}

struct TextCase {
  const char* json;
  std::u16string AppManifest::*field;
  const char16_t* expected;
};

// A text has to be a JSON string: the number 5 reads as empty. A hublane that is an array gives
// empty texts. Format is taken as it stands here, although saving replaces it.
TEST_F(AppManifestTest, TextRules) {
  const TextCase cases[] = {
      {R"({"Version":"2.1"})", &AppManifest::Version, u"2.1"},
      {R"({"version":5})", &AppManifest::Version, u""},
      {R"({"hublane":{"webapiurl":"http://h","AppName":"a"}})", &AppManifest::webapiurl, u"http://h"},
      {R"({"hublane":{"webapiurl":"http://h","AppName":"a"}})", &AppManifest::AppName, u"a"},
      {R"({"hublane":["webapiurl"]})", &AppManifest::webapiurl, u""},
      {R"({"Format":"9"})", &AppManifest::Format, u"9"},
  };
  for (const auto& c : cases) {
    AppManifest m{};
    ASSERT_EQ(Read(c.json, m), 0) << c.json;
    EXPECT_EQ(m.*c.field, c.expected) << c.json;
  }
}

TEST_F(AppManifestTest, SizesAsTheirLow32Bits) {
  AppManifest m{};
  ASSERT_EQ(Read(R"({"PredownloadFiles":[{"Name":"a","Size":4294967295},{"Name":"b","Size":4294967296},)"
                 R"({"Name":"c","Size":12}]})",
                 m),
            0);
  ASSERT_EQ(m.PredownloadFiles.size(), 3u);
  auto it = m.PredownloadFiles.begin();
  EXPECT_EQ(it->Size, -1);
  EXPECT_EQ((++it)->Size, 0);
  EXPECT_EQ((++it)->Size, 12);
  // Leaves only the entry of size -1, which is written in its unsigned form, 4294967295, so the
  // number in the file survives the signed field.
  m.PredownloadFiles.pop_back();
  m.PredownloadFiles.pop_back();
  const std::string saved = Saved(m);
  EXPECT_NE(saved.find(R"("PredownloadFiles":[{"Name":"a","Path":"","HashCode":"","Extractable":false,)"
                       R"("Size":4294967295}],"Packages":{})"),
            std::string::npos)
      << saved;
}

// An object is accepted in place of an array and its member values are read in order; a plain
// string gives an empty list. The register entry 4 and the null module are skipped. An UpdateType
// that is missing or 0 reads as 2, so the three ini records give 2, 2 and 1.
TEST_F(AppManifestTest, ListsFromArraysOrObjects) {
  AppManifest m{};
  ASSERT_EQ(Read(R"({"PredownloadFiles":{"x":{"Name":"one"},"y":{"Name":"two"}},"RegisterFiles":["bin\\a.dll",4],)"
                 R"("RuntimeModules":["core",null,"web"],"InstantDownloadFiles":"none",)"
                 R"("IniConfigFiles":[{"FileName":"a.ini"},{"FileName":"b.ini","UpdateType":0},)"
                 R"({"FileName":"c.ini","UpdateType":1}]})",
                 m),
            0);
  ASSERT_EQ(m.PredownloadFiles.size(), 2u);
  EXPECT_EQ(m.PredownloadFiles.front().Name, u"one");
  EXPECT_EQ(m.PredownloadFiles.back().Name, u"two");
  EXPECT_TRUE(m.InstantDownloadFiles.empty());
  ASSERT_EQ(m.RegisterFiles.size(), 1u);  // a register entry that is not a string is skipped
  EXPECT_EQ(m.RegisterFiles.front().Path, u"bin\\a.dll");
  EXPECT_EQ(m.RegisterFiles.front().Kind, 0);
  EXPECT_EQ(m.RuntimeModules, (std::list<std::u16string>{u"core", u"web"}));
  std::vector<int32_t> types;
  for (const auto& ini : m.IniConfigFiles) types.push_back(ini.UpdateType);
  EXPECT_EQ(types, (std::vector<int32_t>{2, 2, 1}));
}

// An extractable entry receives the list that Packages holds under its name, and the entries of
// that list are treated the same way: p.zip holds inner.zip, which holds deep.txt. The second
// p.zip is not extractable and gets nothing.
TEST_F(AppManifestTest, PackagesOfExtractableEntries) {
  AppManifest m{};
  ASSERT_EQ(Read(R"({"PredownloadFiles":[{"Name":"p.zip","Extractable":true},{"Name":"q.zip","Extractable":true},)"
                 R"({"Name":"p.zip"}],"Packages":{"p.zip":[{"Name":"in.dll","Path":"lib"},)"
                 R"({"Name":"inner.zip","Extractable":true}],"inner.zip":[{"Name":"deep.txt"}]}})",
                 m),
            0);
  ASSERT_EQ(m.PredownloadFiles.size(), 3u);
  const AppFileEntry& p = m.PredownloadFiles.front();
  ASSERT_EQ(p.Packages.size(), 2u);
  EXPECT_EQ(p.Packages.front().Path, u"lib");
  ASSERT_EQ(p.Packages.back().Packages.size(), 1u);  // packages nest
  EXPECT_EQ(p.Packages.back().Packages.front().Name, u"deep.txt");
  EXPECT_TRUE(std::next(m.PredownloadFiles.begin())->Packages.empty());  // no member of that name
  EXPECT_TRUE(m.PredownloadFiles.back().Packages.empty());               // not extractable
}

TEST_F(AppManifestTest, PackageChainsLeadingBackEnd) {
  AppManifest m{};
  // Here a holds b and b holds a. The inner a is kept as an entry but not expanded again, which
  // ends the chain.
  ASSERT_EQ(Read(R"({"PredownloadFiles":[{"Name":"a","Extractable":true}],)"
                 R"("Packages":{"a":[{"Name":"b","Extractable":true}],"b":[{"Name":"a","Extractable":true}]}})",
                 m),
            0);
  const AppFileEntry& a = m.PredownloadFiles.front();
  ASSERT_EQ(a.Packages.size(), 1u);
  const AppFileEntry& b = a.Packages.front();
  ASSERT_EQ(b.Packages.size(), 1u);
  EXPECT_TRUE(b.Packages.front().Packages.empty());
}

TEST_F(AppManifestTest, ReadingAppendsAndClearingEmpties) {
  const std::string json = R"({"RuntimeModules":["core"],"PredownloadFiles":[{"Name":"f"}],)"
                           R"("RegisterFiles":["f"],"IniConfigFiles":[{"FileName":"a.ini"}],)"
                           R"("InstantDownloadFiles":[{"Name":"i"}],"hublane":{"AppName":"app"},"Version":"1"})";
  AppManifest m{};
  ASSERT_EQ(Read(json, m), 0);
  // The second read doubles the lists, since reading appends. A record that is reused has to be
  // cleared first, after which one read gives single lists again.
  ASSERT_EQ(Read(json, m), 0);
  EXPECT_EQ(m.RuntimeModules.size(), 2u);
  EXPECT_EQ(m.PredownloadFiles.size(), 2u);
  manager->ClearAppManifest(&m);
  EXPECT_TRUE(m.RuntimeModules.empty() && m.PredownloadFiles.empty() && m.RegisterFiles.empty() &&
              m.IniConfigFiles.empty() && m.InstantDownloadFiles.empty());
  EXPECT_EQ(m.AppName, u"");
  EXPECT_EQ(m.Version, u"1");  // other members stay
  ASSERT_EQ(Read(json, m), 0);
  EXPECT_EQ(m.RuntimeModules.size(), 1u);
  EXPECT_EQ(m.PredownloadFiles.size(), 1u);
}

// The record mixes values that survive with some that do not. Format becomes 1.0, while AppName,
// the Kind of register files, the packages of package members and those of instant downloads are
// not written.
TEST_F(AppManifestTest, RoundTripKeepsAllButTheListedDifferences) {
  AppManifest m{};
  m.Format = u"7";
  m.Version = u"3.0";
  m.UserGuid = u"u";
  m.UpdateGuid = u"g";
  m.StartupFile = u"start.qvw";
  m.Is32Bit = 1;
  m.StartMode = -5;
  m.CheckQvdValidaty = 2;  // any nonzero value is written true
  m.Arguments = u"-x \"q\"";
  m.RuntimeVersion = u"25";
  m.webapiurl = u"http://w";
  m.modelname = u"model";
  m.AppName = u"gone";
  m.WebViewType = 2;
  m.AppShortcutName = u"\u00e9t\u00e9";
  AppFileEntry package{u"p.zip", u"pkg", 10, u"h", 1, {}};
  AppFileEntry member{u"m.dll", u"lib", 4, u"", 1, {}};
  member.Packages.push_back({u"lost", u"", 1, u"", 0, {}});
  package.Packages.push_back(member);
  m.PredownloadFiles.push_back(package);
  AppFileEntry instant{u"i.bin", u"", 1, u"", 1, {}};
  instant.Packages.push_back({u"lost too", u"", 1, u"", 0, {}});
  m.InstantDownloadFiles.push_back(instant);
  m.RegisterFiles.push_back({u"pkg\\lib\\m.dll", 1});
  m.RuntimeModules = {u"core", u"web"};
  // Written as 0 but read back as 2, because reading treats 0 like a missing type.
  m.IniConfigFiles.push_back({u"a.ini", 0});
  m.IniConfigFiles.push_back({u"b.ini", 3});
  const std::string saved = Saved(m);
  for (const char* part :
       {R"("Packages":{"p.zip":[{"Name":"m.dll","Path":"lib","HashCode":"","Extractable":true,"Size":4}]},)",
        R"("RegisterFiles":["pkg\\lib\\m.dll"],"RuntimeModules":["core","web"],)",
        R"("hublane":{"webapiurl":"http://w","modelname":"model"},)",
        R"("IniConfigFiles":[{"FileName":"a.ini","UpdateType":0},{"FileName":"b.ini","UpdateType":3}]})"}) {
    EXPECT_NE(saved.find(part), std::string::npos) << part;
  }

  AppManifest back{};
  ASSERT_EQ(manager->LoadAppManifest(&back, folder.WideFile("app.json").c_str()), 0);
  EXPECT_EQ(back.Format, u"1.0");
  EXPECT_EQ(back.AppName, u"");
  EXPECT_EQ(back.RegisterFiles.front().Kind, 0);
  EXPECT_EQ(back.IniConfigFiles.front().UpdateType, 2);
  EXPECT_EQ(back.IniConfigFiles.back().UpdateType, 3);
  EXPECT_EQ(back.CheckQvdValidaty, 1);
  for (auto field : {&AppManifest::Version, &AppManifest::UserGuid, &AppManifest::UpdateGuid, &AppManifest::StartupFile,
                     &AppManifest::Arguments, &AppManifest::RuntimeVersion, &AppManifest::webapiurl,
                     &AppManifest::modelname, &AppManifest::AppShortcutName}) {
    EXPECT_EQ(back.*field, m.*field);
  }
  EXPECT_EQ(back.Is32Bit, 1);
  EXPECT_EQ(back.StartMode, -5);
  EXPECT_EQ(back.WebViewType, 2);
  EXPECT_EQ(back.RuntimeModules, m.RuntimeModules);
  const AppFileEntry& p = back.PredownloadFiles.front();
  EXPECT_EQ(p.Name, u"p.zip");
  EXPECT_EQ(p.Size, 10);
  ASSERT_EQ(p.Packages.size(), 1u);
  EXPECT_EQ(p.Packages.front().Name, u"m.dll");
  EXPECT_TRUE(p.Packages.front().Packages.empty());  // packages of package members are lost
  EXPECT_TRUE(back.InstantDownloadFiles.front().Packages.empty());
}

// A missing file answers 1. Text that is null, has a negative length or has a string as its root
// answers 3, as does a file with incomplete JSON.
TEST_F(AppManifestTest, LoadFailures) {
  AppManifest m{};
  EXPECT_EQ(manager->LoadAppManifestText(&m, nullptr, 0), 3);
  const std::u16string scalar = u"\"text\"";
  EXPECT_EQ(manager->LoadAppManifestText(&m, scalar.c_str(), int(2 * scalar.size())), 3);
  EXPECT_EQ(manager->LoadAppManifestText(&m, scalar.c_str(), -1), 3);
  EXPECT_EQ(manager->LoadAppManifest(&m, folder.WideFile("missing.json").c_str()), 1);
  WriteBytes(folder.File("bad.json"), "{\"Version\":");
  EXPECT_EQ(manager->LoadAppManifest(&m, folder.WideFile("bad.json").c_str()), 3);
}

// Hostile package lists: a long chain of distinct names is read without deep recursion, a list
// that names the next level twice is expanded once per level, and the entry limit refuses the
// rest with the record untouched, through the manager and the manifest object alike.
std::string PackageChain(int levels, int copies) {
  // List i names level i + 1 copies times. PackageChain(2, 1) gives p0 holding p1 and p1 holding
  // p2; p2 has no list and ends the chain, so one copy makes levels + 1 entries.
  std::string packages;
  for (int i = 0; i < levels; ++i) {
    std::string list;
    for (int c = 0; c < copies; ++c)
      list += std::string(c ? "," : "") + R"({"Name":"p)" + std::to_string(i + 1) + R"(","Extractable":true})";
    packages += std::string(i ? "," : "") + "\"p" + std::to_string(i) + "\":[" + list + "]";
  }
  return R"({"PredownloadFiles":[{"Name":"p0","Extractable":true}],"Packages":{)" + packages + "}}";
}

// Counts the levels below entry along the first package of each, 0 when it has none. It is a loop
// because recursion over 40000 levels could itself overflow the small stack it is called on.
size_t Depth(const AppFileEntry& entry) {
  size_t depth = 0;
  for (const AppFileEntry* e = &entry; !e->Packages.empty(); e = &e->Packages.front()) ++depth;
  return depth;
}

// Runs f on a thread with a 1 MB stack, as a caller's worker thread may have.
void OnSmallStack(std::function<void()> f) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1 << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* run) -> void* {
                  (*static_cast<std::function<void()>*>(run))();
                  return nullptr;
                },
                &f),
            0);
  // Waiting here keeps f, which was passed by address, alive for as long as the thread uses it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST_F(AppManifestTest, PackageChainsAreReadWithoutRecursion) {
  const std::string text = PackageChain(40000, 1);
  OnSmallStack([&] {
    AppManifest chain{};
    ASSERT_EQ(Read(text, chain), 0);
    EXPECT_EQ(Depth(chain.PredownloadFiles.front()), 40000u);
  });  // and destroyed there

  AppManifest doubled{};
  // Each of the 26 lists names the next level twice. Expanding every mention would double the
  // entries at each level, to 2^26 = 67108864 on the last; expanding each name once gives 1 + 26 *
  // 2 = 53.
  ASSERT_EQ(Read(PackageChain(26, 2), doubled), 0);
  const AppFileEntry& top = doubled.PredownloadFiles.front();
  EXPECT_EQ(Depth(top), 26u);
  ASSERT_EQ(top.Packages.size(), 2u);
  EXPECT_TRUE(top.Packages.back().Packages.empty());  // p1 was expanded already
}

TEST_F(AppManifestTest, TheEntryLimitRefusesLargerManifests) {
  // The limit applies to the entries of the whole tree: 26 levels with one copy make 1 + 26 = 27
  // and pass, 27 levels make 28 and are refused. With two copies 27 levels make 55.
  qv::settings::Override("ManifestEntryLimit", "27");
  AppManifest m{};
  m.Version = u"kept";
  EXPECT_EQ(Read(PackageChain(26, 1), m), 0);  // 27 entries
  m = AppManifest{};
  m.Version = u"kept";
  EXPECT_EQ(Read(PackageChain(27, 1), m), 3);
  EXPECT_EQ(m.Version, u"kept");
  EXPECT_TRUE(m.PredownloadFiles.empty());
  IAppManifest* object = manager->CreateAppManifest();
  const std::u16string text = U16(PackageChain(27, 2));
  std::u16string error;
  EXPECT_FALSE(object->LoadText(text.c_str(), int(2 * text.size()), error));
  object->Release();
  // Takes the override back. The checks above are all EXPECT, which go on after a failure, so a
  // failed check does not leave the small limit in place for later tests.
  qv::settings::Override("ManifestEntryLimit", std::nullopt);
}

// Out of memory in the middle of a load: the slot answers 3 and the object false, nothing thrown.
// The address space of a child process is limited to a little more than it uses already.
TEST_F(AppManifestTest, RunningOutOfMemoryIsAnsweredNotThrown) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs the address space it reserves";
#else
  // Four million elements make about 16 MB of UTF-16 text. It is built before the fork, so that
  // only the loading runs under the limit.
  std::string json = R"({"PredownloadFiles":[)";
  for (int i = 0; i < 4000000; ++i) json += i ? ",1" : "1";
  json += "]}";
  const std::u16string text = U16(json);
  // A lowered limit would hit the whole test program, so it is set in a child, which inherits the
  // manager and the text.
  const pid_t child = fork();
  if (child == 0) {
    long pages = 0;
    // The first number in statm is the size of the address space in pages. Multiplied by the page
    // size and raised by 48 MB it becomes the limit.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
    const rlimit space{limit, limit};
    // 77 tells the parent that the limit could not be set, which is a skip and not a failure.
    // _exit leaves without running the exit handlers inherited from the parent.
    if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(77);
    AppManifest m{};
    const int result = manager->LoadAppManifestText(&m, text.c_str(), int(2 * text.size()));
    IAppManifest* object = manager->CreateAppManifest();
    std::u16string error;
    const bool loaded = object && object->LoadText(text.c_str(), int(2 * text.size()), error);
    _exit(result == 3 && !loaded ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An exception that nobody caught would end the child by a signal instead of an exit code, and
  // is reported here.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no address-space limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace deployconf::testing
