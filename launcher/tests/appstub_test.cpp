// Runs the real appstub program against the stand-in runtime in fixture folders.
#include "test_ca.h"
#include "win32/files.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path kBin = QV_BIN_DIR;
const fs::path kFixtures = QV_LAUNCHER_FIXTURES;
// The test's own pointer size stands for the launcher's, so both must be built for the same width
// or the expected folders and messages are wrong.
constexpr bool kWide = sizeof(void*) == 8;
// The 64-bit launcher looks for its runtime in the x64 subfolder of a runtime folder.
const fs::path kArch = kWide ? "x64" : "";

// A file that cannot be opened reads as an empty string, so failure messages may print the marker
// file even when it does not exist.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The Windows form of a fixture path: the drive maps to the root.
std::string Win(const fs::path& path) { return qv::text::ToUtf8(qv::paths::ToWindows(path.string())); }

// How a program is started: its working folder, a cap on its address space, and how long it may
// run before it is killed (the answer is then kKilled).
struct Launch {
  // Left empty, the child keeps the working folder of the test process.
  fs::path folder;
  rlim_t addressSpace = 0;  // 0: no cap
  std::chrono::seconds timeout{30};
};
// An exit status lies between 0 and 255, so the negative answers cannot be mistaken for one: -1000
// is a failed fork, -2000 an end by a signal, and this one a timeout.
constexpr int kKilled = -3000;

// For launches that could hang instead of failing, such as opening a FIFO that nobody writes to:
// ten seconds end the wait rather than thirty.
Launch Bounded() {
  Launch launch;
  launch.timeout = std::chrono::seconds(10);
  return launch;
}

// fork and exec: between them the child calls only what is safe after fork in a threaded parent.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
               const fs::path& err, const Launch& launch = {}) {
  // Both arrays are built before the fork because allocating in the child could wait forever on a
  // lock that another thread held. They only borrow the characters of argv and env, and end in the
  // null pointer that execve requires.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1000;
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The codes 120 to 123 tell which step in the child failed: redirecting, changing folder,
    // capping memory, or the exec itself.
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(121);
    // The soft and the hard limit are the same, and they survive the exec, so the cap holds for
    // the started program and not just for the forked child.
    rlimit limit{launch.addressSpace, launch.addressSpace};
    if (launch.addressSpace && setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
    // No PATH search happens here, so argv must not be empty and its first element must be a path
    // to the program.
    execve(args[0], args.data(), envp.data());
    _exit(123);
  }
  auto deadline = std::chrono::steady_clock::now() + launch.timeout;
  int status = 0;
  // waitpid has no timeout of its own, so it is polled without blocking: 0 means the child still
  // runs, and the deadline is checked between polls.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait collects the killed child, which would otherwise stay behind as a
      // zombie.
      waitpid(pid, &status, 0);
      return kKilled;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
}

// The status is what RunProgram returns, so it may also be one of its negative codes.
struct Result {
  int status;
  std::string out, err;
};

// Gives each test a private folder with its own copy of the launcher, and runs that copy as a real
// process. Tests first lay out libraries, XML and resources on disk and collect settings, registry
// and environment lines in the vectors; Run then writes the collected lines to files, starts the
// launcher and returns its status and output. Changes made to the vectors after a Run count from
// the next one on.
class Appstub : public ::testing::Test {
 protected:
  // Members are initialised in the order of declaration, and root, app, exe and marker are each
  // derived from an earlier one, so this order must be kept.
  qv::test::TempFolder temp;
  fs::path root = temp.Path();
  fs::path app = root / "app";
  fs::path exe = app / "appstub";
  std::vector<std::string> settings, registry;
  std::vector<std::string> environment;

  void SetUp() override {
    fs::create_directories(app);
    // A copy is needed because Resources writes into the executable, and the built one is shared
    // by all tests.
    fs::copy_file(kBin / "appstub", exe);
    Resources({"1005=25.1.0.6430"});
  }

  // ASSERT needs a function returning void, and its failure leaves only this function: the test
  // that called it goes on, already marked as failed.
  void Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(kBin / "qvres").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv, Env(), root / "tool.out", root / "tool.err"), 0) << Slurp(root / "tool.err");
  }
  void Resources(std::vector<std::string> strings) {
    strings.insert(strings.begin(), {"strings", exe.string()});
    Tool(strings);
  }
  // A runtime library: the stand-in runtime, copied under the given file name.
  void Runtime(const fs::path& file, const fs::path& from = kBin / "qvrun.dll") {
    fs::create_directories(file.parent_path());
    // Overwriting lets a test put a different library in the place of one it has already laid out.
    fs::copy_file(from, file, fs::copy_options::overwrite_existing);
  }
  // The path goes into the markup unescaped, so it must hold no XML special characters. An empty
  // path still writes the element, which the launcher treats differently from having no XML file.
  void Xml(const std::string& runtimePath) {
    Write(app / "appstub.xml",
          "<?xml version=\"1.0\"?>\n<Application>\n  <RuntimePath>" + runtimePath + "</RuntimePath>\n</Application>\n");
  }
  // Versions is the comma-separated list that PickNewerRuntimeVersion splits, and each location
  // gets a key of its own below the same root. Lines are appended, so a test that describes a
  // second registry clears the vector first.
  void RuntimeRegistry(const std::string& versions, const std::vector<std::pair<std::string, fs::path>>& locations) {
    registry.push_back("[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane Runtime]");
    registry.push_back("\"RuntimeVersion\"=\"" + versions + "\"");
    for (const auto& [version, folder] : locations) {
      registry.push_back("[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane Runtime\\" + version + "]");
      std::string location = Win(folder);
      std::string escaped;
      // Strings in the registry file are escaped, so each backslash is doubled: C:\rt is written
      // as C:\\rt.
      for (char c : location) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
      registry.push_back("\"Location\"=\"" + escaped + "\"");
    }
  }
  // The environment is built from nothing instead of being inherited, so the settings of the
  // machine running the tests cannot change a result.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = {"QV_SETTINGS=" + (root / "settings.ini").string(),
                                    "LD_LIBRARY_PATH=" + kBin.string(),
                                    "PATH=/usr/bin:/bin",
                                    "HOME=" + root.string(),
                                    "LANG=C",
                                    "TMPDIR=" + root.string()};
    // A variable of the test's own replaces the one set here.
    for (const std::string& own : environment) {
      // The equals sign stays in the name so that only the same variable is replaced: PATH= does
      // not match a variable that merely begins with PATH.
      std::string name = own.substr(0, own.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      env.push_back(own);
    }
    return env;
  }
  // Both files are rewritten on each call, even when their vectors are empty, so nothing from an
  // earlier launch lingers in them.
  Result Run(const std::vector<std::string>& args = {}, const Launch& launch = {}) {
    std::string ini = "RegistryFile = " + (root / "registry.txt").string() + "\n";
    for (const auto& line : settings) ini += line + "\n";
    Write(root / "settings.ini", ini);
    std::string reg;
    for (const auto& line : registry) reg += line + "\n";
    Write(root / "registry.txt", reg);
    std::vector<std::string> argv = {exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = RunProgram(argv, Env(), root / "run.out", root / "run.err", launch);
    return {status, Slurp(root / "run.out"), Slurp(root / "run.err")};
  }

  // Foreign code: a library whose loading alone leaves a line in the marker file.
  fs::path marker = root / "planted.marker";
  // The library learns where to leave its trace from an environment variable, which is added once
  // however many copies are planted.
  void Plant(const fs::path& file) {
    Runtime(file, kFixtures / "planted.dll");
    if (std::find(environment.begin(), environment.end(), "QV_PLANTED_MARKER=" + marker.string()) == environment.end())
      environment.push_back("QV_PLANTED_MARKER=" + marker.string());
  }
  // The marker outlives a launch, so a test that checks several cases must remove it between them.
  bool ForeignCodeRan() const { return fs::exists(marker); }

  // Verification on, with the test authority's signer pinned.
  std::unique_ptr<qv::testca::TestPki> pki;
  // Call this after any clearing of settings, since it adds the trust configuration there, and
  // before SignedRuntime, which needs the authority created here.
  void VerifySignatures(std::vector<std::string> resources = {"1005=25.1.0.6430"}) {
    pki = std::make_unique<qv::testca::TestPki>(root / "pki");
    settings.push_back("TrustConfigFile = " + pki->config.string());
    resources.push_back("1010=1");
    Resources(resources);
  }
  void SignedRuntime(const fs::path& file, const fs::path& from = kBin / "qvrun.dll") {
    fs::create_directories(file.parent_path());
    pki->WriteSigned(file, Slurp(from), pki->signer, &pki->intermediate);
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char kVerificationFailed[] = "DLL signature verification failed.";

TEST_F(Appstub, RunsTheRuntimeBesideTheExecutableAndExitsWithItsResult) {
  Runtime(app / "qvrun.dll");
  // The XML names a folder that does not exist. The launch succeeds only because LoadBySearch
  // returns with the library beside the executable before it reads the XML.
  Xml(Win(root / "elsewhere"));
  Result r = Run({"one", "two", "exit=7"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_TRUE(Contains(r.out, "qvrun FN_RunExecutable:")) << r.out;
  EXPECT_TRUE(Contains(r.out, "tail=\"one two exit=7\"")) << r.out;
  EXPECT_TRUE(Contains(r.out, " 1000 0")) << r.out;

  EXPECT_EQ(Run({"exit=-1"}).status, 255);  // the status keeps 8 bits
}

TEST_F(Appstub, HostAttachedDebugWordSelectsTheDebugEntry) {
  Runtime(app / "qvrun.dll");
  // The word is expected to count inside a longer argument, while the lower-case spelling below
  // must leave the normal entry selected.
  Result debug = Run({"xQVHostAttachedDebugy", "exit=3"});
  EXPECT_EQ(debug.status, 3);
  EXPECT_TRUE(Contains(debug.out, "qvrun QD_HostAttachedTarget:")) << debug.out;
  Result normal = Run({"qvhostattacheddebug"});
  EXPECT_TRUE(Contains(normal.out, "qvrun FN_RunExecutable:")) << normal.out;
}

TEST_F(Appstub, MissingEntryPointEndsWithMinusOne) {
  // A real library under the runtime's name: it loads, but lacks the entry point, so the launcher
  // gets past loading and fails afterwards.
  Runtime(app / "QVRUN.dll", kBin / "qvbase.dll");
  Result r = Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
}

// In the 64-bit build a folder without x64 in its path gets that subfolder added, one that has it
// is used as it stands, and a relative path is joined to the executable's folder.
TEST_F(Appstub, XmlFolders) {
  struct Case {
    std::string runtimePath;
    fs::path runtimeFile;
  } cases[] = {
      {Win(root / "rt"), root / "rt" / kArch / "qvrun.dll"},
      {Win(root / "rt" / "x64"), root / "rt" / "x64" / "qvrun.dll"},
      {"rel", app / "rel" / kArch / "qvrun.dll"},
  };
  for (const Case& c : cases) {
    // Removing both folders keeps the runtime of one case from satisfying the next.
    fs::remove_all(root / "rt");
    fs::remove_all(app / "rel");
    Runtime(c.runtimeFile);
    Xml(c.runtimePath);
    Result r = Run({"exit=5"});
    EXPECT_EQ(r.status, 5) << c.runtimePath << "\n" << r.err;
  }
}

TEST_F(Appstub, ABesideRuntimeOfTheOtherArchitecturePassesOnToTheXmlFile) {
  Runtime(app / "qvrun.dll");
  std::fstream patch(app / "qvrun.dll", std::ios::binary | std::ios::in | std::ios::out);
  // Offset 18 of an ELF header is the machine field, and its low byte comes first in a
  // little-endian file. Changing it makes IsImageOfOwnArchitecture refuse the library, so the
  // search moves on.
  patch.seekp(18);
  patch.put(kWide ? 3 : 62);  // EM_386 for the 64-bit launcher, EM_X86_64 for the 32-bit one
  patch.close();
  Runtime(root / "rt" / kArch / "qvrun.dll");
  Xml(Win(root / "rt"));
  EXPECT_EQ(Run({"exit=9"}).status, 9);
}

TEST_F(Appstub, RegistryExactAndNewestButNearestVersions) {
  // Two copies are needed in the 64-bit build: SetPathFromRuntimeRegistry tests for the library
  // directly in the registered folder, while LoadFromFolder takes it from the x64 subfolder.
  Runtime(root / "exact" / "qvrun.dll");
  Runtime(root / "exact" / kArch / "qvrun.dll");
  RuntimeRegistry("25.1.0.6430", {{"25.1.0.6430", root / "exact"}});
  EXPECT_EQ(Run({"exit=11"}).status, 11);

  registry.clear();
  fs::remove_all(root / "exact");
  for (const char* folder : {"v250", "v252", "v2515"}) {
    Runtime(root / folder / "qvrun.dll");
    Runtime(root / folder / kArch / "qvrun.dll");
  }
  Runtime(root / "v2515" / kArch / "qvrun.dll", kBin / "qvbase.dll");  // only this one has no entry point
  // With 25.1.0.6430 required and not registered, the list sorts to 25.0.0.1000, 25.1.5.9000,
  // 25.2.0.100. The first one above the required version is 25.1.5.9000, whose library has no
  // entry point, so status 255 proves that it was picked.
  RuntimeRegistry("25.0.0.1000,25.2.0.100,25.1.5.9000",
                  {{"25.0.0.1000", root / "v250"}, {"25.2.0.100", root / "v252"}, {"25.1.5.9000", root / "v2515"}});
  EXPECT_EQ(Run({"exit=12"}).status, 255);
}

TEST_F(Appstub, PackagedFoldersComeFromTheScrambledList) {
  Runtime(app / "rt" / "qvrun.dll");
  // The first piece decides: rt is relative, so the library is expected in the rt folder beside
  // the executable, with no x64 added. The empty piece stands for the executable's own folder, and
  // D:\other is kept as an absolute path.
  Resources({"1005=25.1.0.6430", "1008=1", "1009=rt;;D:\\other"});
  EXPECT_EQ(Run({"exit=4"}).status, 4);
}

TEST_F(Appstub, FailuresShowTheirMessageAndEndWithZero) {
  struct Case {
    std::string language, xml;
    std::string text, caption;
  } cases[] = {
      {"0x409", "", "The path specified in the XML file is incorrect!", "Error"},
      {"0x409", Win(root / "missing"), "Runtime path not exist, path: " + Win(root / "missing") + "!", "Error"},
      {"0x407", Win(root / "missing"), "Laufzeitpfad nicht vorhanden, Pfad: " + Win(root / "missing") + "!", "Fehler"},
      {"0x40C", Win(root), "Échec du chargement de la bibliothèque\u00A0! Nom de la DLL\u00A0: qvrun.dll", "Erreur"},
  };
  for (const Case& c : cases) {
    // Assigning replaces the language of the previous case instead of adding a second line.
    settings = {"UiLanguage = " + c.language};
    Xml(c.xml);
    Result r = Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.text)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.caption)) << r.err;
  }
  // With neither an XML file nor a registry entry no folder is known, which leads to the
  // architecture message instead of one naming a path.
  fs::remove(app / "appstub.xml");
  settings.clear();
  Result none = Run();
  EXPECT_TRUE(Contains(none.err, "The application architecture (32/64-bit) does not match")) << none.err;
}

TEST_F(Appstub, MissingCompilerRuntimeIsNamed) {
  fs::path system = root / "system";
  fs::create_directories(system);
  for (const char* name : {"VCRUNTIME140.dll", "VCRUNTIME140_1.dll"})
    fs::copy_file(kBin / "system" / name, system / name);
  settings = {"SystemFolder = " + system.string()};
  // The folder exists but holds no runtime, so the load fails and the launcher goes on to look for
  // the compiler libraries, one of which is absent.
  Xml(Win(root));
  Result r = Run();
  EXPECT_TRUE(Contains(r.err, "The program can't start because msvcp140.dll is missing from your computer.")) << r.err;
  if (!kWide) return;  // the 32-bit launcher does not ask for VCRUNTIME140_1.dll
  fs::remove(system / "VCRUNTIME140_1.dll");
  fs::copy_file(kBin / "system" / "msvcp140.dll", system / "msvcp140.dll");
  r = Run();
  EXPECT_TRUE(Contains(r.err, "The program can't start because VCRUNTIME140_1.dll is missing from your computer."))
      << r.err;
}

TEST_F(Appstub, CloudApplicationMessagesAndTrailer) {
  Tool({"trailer", exe.string(), "DKA"});
  Xml(Win(root / "cloudrt"));
  // An existing folder without the library and a folder that is gone must give different messages,
  // so the same path is tried in both states.
  fs::create_directories(root / "cloudrt");
  Result r = Run();
  EXPECT_TRUE(Contains(r.err, "The qvrun.dll file not exist, path: " + Win(root / "cloudrt") + "!\r\nSolution"))
      << r.err;
  fs::remove_all(root / "cloudrt");
  r = Run();
  EXPECT_TRUE(Contains(r.err, "Runtime path not exist, path: " + Win(root / "cloudrt") + "!\r\nSolution")) << r.err;
}

TEST_F(Appstub, StartupNoticeOnlyForTrueInThe64BitBuild) {
  Runtime(app / "qvrun.dll");
  environment = {"QV_STARTUP_DEBUG=true"};
  // Comparing with kWide checks both builds: the notice must appear in the 64-bit one and must be
  // absent in the 32-bit one.
  EXPECT_EQ(Contains(Run().err, "Start to run 64-bit app"), kWide);
  environment = {"QV_STARTUP_DEBUG=false"};
  EXPECT_FALSE(Contains(Run().err, "Start to run 64-bit app"));
}

TEST_F(Appstub, SignatureVerificationGuardsTheRuntimeFolder) {
  qv::testca::TestPki pki(root / "pki");
  settings = {"TrustConfigFile = " + pki.config.string()};
  Resources({"1005=25.1.0.6430", "1010=1"});
  Runtime(app / "qvrun.dll");
  Result unsigned_ = Run({"exit=6"});
  EXPECT_EQ(unsigned_.status, 0);
  EXPECT_EQ(unsigned_.out, "");
  EXPECT_TRUE(Contains(unsigned_.err, "DLL signature verification failed.")) << unsigned_.err;

  pki.WriteSigned(app / "qvrun.dll", Slurp(kBin / "qvrun.dll"), pki.signer, &pki.intermediate);
  Result signed_ = Run({"exit=6"});
  EXPECT_EQ(signed_.status, 6) << signed_.err;

  // The certificate hangs from the same intermediate as the accepted one, so a valid chain alone
  // must not be enough: the signer itself has to be pinned.
  pki.WriteSigned(app / "qvrun.dll", Slurp(kBin / "qvrun.dll"), pki.unpinnedSigner, &pki.intermediate);
  EXPECT_EQ(Run({"exit=6"}).status, 0);
}

// -- verification on: nothing unverified runs

TEST_F(Appstub, ABareNameIsVerifiedAsTheLoaderResolvesIt) {
  // An empty packaged list leaves the bare name, which the loader finds in the system folder; a
  // signed copy in the current folder must not vouch for it.
  VerifySignatures({"1005=25.1.0.6430", "1008=1"});
  // This is the copy the loader would really pick, so it is the one that has to be checked and
  // refused.
  Plant(root / "system" / "QVRUN.dll");
  settings.push_back("SystemFolder = " + (root / "system").string());
  SignedRuntime(root / "cwd" / "QVRUN.dll");
  Result r = Run({"exit=6"}, Launch{.folder = root / "cwd"});
  EXPECT_FALSE(ForeignCodeRan()) << Slurp(marker);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.err, kVerificationFailed)) << r.err;
}

TEST_F(Appstub, ARuntimeSwappedInDuringTheCheckNeverRuns) {
  VerifySignatures();
  SignedRuntime(app / "qvrun.dll");
  Plant(app / "swap.dll");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // The exchange is atomic, so both names exist at any moment and the launcher meets either the
    // signed library or the planted one, never a gap.
    while (!stop)
      renameat2(AT_FDCWD, (app / "qvrun.dll").c_str(), AT_FDCWD, (app / "swap.dll").c_str(), RENAME_EXCHANGE);
  });
  int launches = 0, ran = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop stops at the first launch that runs foreign code, and otherwise after 150 launches or
  // 20 seconds.
  for (; launches < 150 && std::chrono::steady_clock::now() < deadline && !ForeignCodeRan(); ++launches)
    ran += Run({"exit=6"}, Bounded()).status == 6;
  // The thread must be stopped and joined before any check that could leave the test, because
  // destroying a joinable thread ends the whole process.
  stop = true;
  swapper.join();
  EXPECT_FALSE(ForeignCodeRan()) << "after " << launches << " launches: " << Slurp(marker);
  // Too few launches would pass without having given the race a real chance.
  EXPECT_GT(launches, 20);
  // Which library a launch meets is chance, so the number of signed runs is recorded and not
  // asserted.
  RecordProperty("signed_runs", ran);
}

TEST_F(Appstub, TheLoadFailureProbesLoadNothing) {
  VerifySignatures();
  fs::create_directories(root / "rt");
  // Explaining a failed load involves looking for these libraries, and the planted copies show
  // whether looking also runs their code.
  for (const char* name : {"VCRUNTIME140.dll", "VCRUNTIME140_1.dll", "msvcp140.dll"}) Plant(root / "system" / name);
  settings.push_back("SystemFolder = " + (root / "system").string());
  Xml(Win(root / "rt"));
  Result r = Run();
  EXPECT_FALSE(ForeignCodeRan()) << Slurp(marker);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.err, "Load library failed! dll name: qvrun.dll, runtime path:\r\n" + Win(root / "rt")))
      << r.err;
}

TEST_F(Appstub, EveryFolderPutOnTheSearchPathIsVerified) {
  // The runtime loads qvbase.dll by name; a planted copy in the runtime folder (ahead of the x64
  // folder on PATH) or in the development folder would be found first.
  struct Case {
    const char* where;
    fs::path planted;
  } cases[] = {
      {"runtime folder", root / "rt" / "qvbase.dll"},
      {"development folder", root / "dev" / "kvn" / "IDE" / kArch / "qvbase.dll"},
  };
  VerifySignatures();
  // This runtime loads the library named in its load argument. It is signed and passes its own
  // check, so a refusal can come only from the folders around it.
  SignedRuntime(root / "rt" / kArch / "qvrun.dll", kFixtures / "probe_qvrun.dll");
  Xml(Win(root / "rt"));
  std::string dev = Win(root / "dev"), escaped;
  for (char c : dev) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  registry = {"[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane\\25.0]", "\"Location\"=\"" + escaped + "\"",
              "\"KVN Name\"=\"kvn\""};
  for (const Case& c : cases) {
    fs::remove(root / "rt" / "qvbase.dll");
    fs::remove_all(root / "dev");
    Plant(c.planted);
    Result r = Run({"load=qvbase.dll"});
    EXPECT_FALSE(ForeignCodeRan()) << c.where << ": " << Slurp(marker);
    EXPECT_EQ(r.status, 0) << c.where;
    // The message must name the planted folder, which shows that this folder was refused and not
    // some other one.
    EXPECT_TRUE(
        Contains(r.err, kVerificationFailed + std::string(" File path and name: ") + Win(c.planted.parent_path())))
        << c.where << ": " << r.err;
    fs::remove(marker);
  }
}

// Loaded from the verified opening, the runtime still finds its own libraries beside it.
TEST_F(Appstub, AVerifiedRuntimeFindsTheLibrariesBesideIt) {
  VerifySignatures();
  SignedRuntime(root / "rt" / kArch / "qvrun.dll", kFixtures / "dependent_qvrun.dll");
  // The dependency is left unsigned, and the launch is still expected to succeed.
  Runtime(root / "rt" / kArch / "probe_dependency.dll", kFixtures / "probe_dependency.dll");
  Xml(Win(root / "rt"));
  Result r = Run();
  EXPECT_TRUE(Contains(r.out, "dependency answered 42")) << r.out << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Appstub, OnlyRegularFilesAreCandidates) {
  Runtime(root / "rt" / kArch / "qvrun.dll");
  Xml(Win(root / "rt"));
  // Opening a FIFO for reading normally blocks until a writer comes, so a launcher that tried it
  // would run into the timeout.
  ASSERT_EQ(mkfifo((app / "qvrun.dll").c_str(), 0600), 0);
  EXPECT_EQ(Run({"exit=5"}, Bounded()).status, 5) << "a FIFO beside the executable";
  fs::remove(app / "qvrun.dll");
  // The link leads to a device that never ends, so reading it as a library would not finish
  // either.
  fs::create_symlink("/dev/zero", app / "qvrun.dll");
  EXPECT_EQ(Run({"exit=5"}, Bounded()).status, 5) << "a device";
  fs::remove(app / "qvrun.dll");
  fs::create_directories(app / "qvrun.dll");
  EXPECT_EQ(Run({"exit=5"}, Bounded()).status, 5) << "a folder";

  // With verification on, a FIFO of a listed name in the runtime folder is passed over too.
  fs::remove_all(app / "qvrun.dll");
  VerifySignatures();
  SignedRuntime(root / "rt" / kArch / "qvrun.dll");
  ASSERT_EQ(mkfifo((root / "rt" / kArch / "qvbase.dll").c_str(), 0600), 0);
  Result r = Run({"exit=5"}, Bounded());
  EXPECT_EQ(r.status, 5) << r.err;
}

TEST_F(Appstub, OversizedFilesAreRefused) {
  Runtime(root / "rt" / kArch / "qvrun.dll");
  Xml(Win(root / "rt"));
  // The XML written above is longer than 40 bytes, so it is passed over as if absent. No folder is
  // then known, and the architecture message follows although the runtime exists.
  settings = {"LauncherXmlLimit = 40"};
  Result r = Run({"exit=5"});
  EXPECT_EQ(r.status, 0) << "the XML file was read";
  EXPECT_TRUE(Contains(r.err, "The application architecture (32/64-bit) does not match")) << r.err;

  settings.clear();
  VerifySignatures();
  // The signed library is far larger than this limit, so it is refused although its signature is
  // good.
  settings.push_back("SignedFileLimit = 1000");
  SignedRuntime(root / "rt" / kArch / "qvrun.dll");
  r = Run({"exit=5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.err, kVerificationFailed)) << r.err;
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory does not fit an address-space cap
Launch Capped(rlim_t addressSpace) {
  Launch launch;
  launch.addressSpace = addressSpace;
  return launch;
}

TEST_F(Appstub, ShortMemoryEndsInTheFailurePath) {
  // The cap is 400 MiB or 300 MiB. The files below, 600 and 450 MiB, exceed it in both builds, so
  // reading either one whole cannot succeed.
  const rlim_t cap = kWide ? 400u << 20 : 300u << 20;
  // A huge XML file, the limit raised to let it through to the allocation.
  Runtime(root / "rt" / kArch / "qvrun.dll");
  Xml(Win(root / "rt"));
  // Growing the file this way needs hardly any disk space on file systems with sparse files, and
  // the added part reads as zeros.
  fs::resize_file(app / "appstub.xml", 600u << 20);
  settings = {"LauncherXmlLimit = 2000000000"};
  Result r = Run({"exit=5"}, Capped(cap));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.err.empty());

  // A huge runtime under verification.
  fs::remove(app / "appstub.xml");
  settings.clear();
  VerifySignatures();
  Runtime(app / "qvrun.dll");
  fs::resize_file(app / "qvrun.dll", 450u << 20);  // under the signed-file limit, over the cap
  r = Run({"exit=5"}, Capped(cap));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, kVerificationFailed)) << r.err;
}
#endif

// -- PATH and paths

TEST_F(Appstub, TheRuntimesChildrenFindProgramsOnPath) {
  Runtime(root / "rt" / kArch / "qvrun.dll", kFixtures / "probe_qvrun.dll");
  Xml(Win(root / "rt"));
  std::string rt = (root / "rt").string();
  // The XML folder comes first, then its x64 subfolder, then the inherited PATH. In the 32-bit
  // build the subfolder name is empty, so the same folder stands there twice.
  std::string prefix = "PATH=" + rt + ":" + (kWide ? rt + "/x64" : rt) + ":/usr/bin";
  environment = {"PATH=/usr/bin"};
  Result r = Run({"path spawn"});
  EXPECT_TRUE(Contains(r.out, prefix + "\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "spawned 0")) << r.out;

  // Longer than the launcher's 8191 characters: cut after a whole folder, the first ones kept.
  std::string longPath = "/usr/bin";
  while (longPath.size() < 9000) longPath += ":/nonexistent/" + std::string(40, 'p');
  // The text starts with 8 characters and grows by 54 at a time to 9026, past the launcher's
  // limit. As the cut falls at the end, /usr/bin survives and the child program is still found.
  environment = {"PATH=" + longPath};
  r = Run({"path spawn"});
  EXPECT_TRUE(Contains(r.out, prefix + ":/nonexistent/")) << r.out.substr(0, 300);
  EXPECT_TRUE(Contains(r.out, "spawned 0")) << r.out.substr(0, 300);
}

TEST_F(Appstub, ALongExecutablePathIsUsedWhole) {
  // The three names add up to 280 characters, more than the classic Windows limit of 260 for a
  // path, while each stays under the usual 255 for a single name.
  fs::path deep = root / std::string(120, 'a') / std::string(120, 'b') / std::string(40, 'c');
  fs::create_directories(deep);
  fs::rename(exe, deep / "appstub");
  // Run starts exe and Xml writes into app, so both must follow the move.
  exe = deep / "appstub";
  app = deep;
  ASSERT_GE(Win(exe).size(), 260u);
  Runtime(root / "rt" / kArch / "qvrun.dll");
  Xml(Win(root / "rt"));
  EXPECT_EQ(Run({"exit=5"}).status, 5);
}

// -- start-up cost

TEST_F(Appstub, ALaunchMapsNoGraphicsLibrary) {
  Runtime(app / "qvrun.dll", kFixtures / "probe_qvrun.dll");
  Result r = Run({"maps"});
  // Without this check an empty listing would satisfy each of the absence checks below.
  ASSERT_TRUE(Contains(r.out, "mapped ")) << r.out;
  for (const char* library : {"cairo", "fontconfig", "freetype", "png", "X11", "xcb", "win32ui"})
    EXPECT_FALSE(Contains(r.out, library)) << library << "\n" << r.out;
}

}  // namespace
