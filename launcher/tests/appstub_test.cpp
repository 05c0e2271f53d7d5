// Runs the real appstub program against the stand-in runtime in fixture folders.
#include "test_ca.h"
#include "win32/files.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kBin = QV_BIN_DIR;
constexpr bool kWide = sizeof(void*) == 8;
// The 64-bit launcher looks for its runtime in the x64 subfolder of a runtime folder.
const fs::path kArch = kWide ? "x64" : "";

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

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
               const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1000;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
}

struct Result {
  int status;
  std::string out, err;
};

class Appstub : public ::testing::Test {
 protected:
  qv::test::TempFolder temp;
  fs::path root = temp.Path();
  fs::path app = root / "app";
  fs::path exe = app / "appstub";
  std::vector<std::string> settings, registry;
  std::vector<std::string> environment;

  void SetUp() override {
    fs::create_directories(app);
    fs::copy_file(kBin / "appstub", exe);
    Resources({"1005=25.1.0.6430"});
  }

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
    fs::copy_file(from, file, fs::copy_options::overwrite_existing);
  }
  void Xml(const std::string& runtimePath) {
    Write(app / "appstub.xml", "<?xml version=\"1.0\"?>\n<Application>\n  <RuntimePath>" + runtimePath +
                                   "</RuntimePath>\n</Application>\n");
  }
  void RuntimeRegistry(const std::string& versions, const std::vector<std::pair<std::string, fs::path>>& locations) {
    registry.push_back("[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane Runtime]");
    registry.push_back("\"RuntimeVersion\"=\"" + versions + "\"");
    for (const auto& [version, folder] : locations) {
      registry.push_back("[HKEY_LOCAL_MACHINE\\Software\\Kelmar\\Quivane Runtime\\" + version + "]");
      std::string location = Win(folder);
      std::string escaped;
      for (char c : location) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
      registry.push_back("\"Location\"=\"" + escaped + "\"");
    }
  }
  std::vector<std::string> Env() const {
    std::vector<std::string> env = {"QV_SETTINGS=" + (root / "settings.ini").string(),
                                    "LD_LIBRARY_PATH=" + kBin.string(), "PATH=/usr/bin:/bin",
                                    "HOME=" + root.string(), "LANG=C"};
    env.insert(env.end(), environment.begin(), environment.end());
    return env;
  }
  Result Run(const std::vector<std::string>& args = {}) {
    std::string ini = "RegistryFile = " + (root / "registry.txt").string() + "\n";
    for (const auto& line : settings) ini += line + "\n";
    Write(root / "settings.ini", ini);
    std::string reg;
    for (const auto& line : registry) reg += line + "\n";
    Write(root / "registry.txt", reg);
    std::vector<std::string> argv = {exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = RunProgram(argv, Env(), root / "run.out", root / "run.err");
    return {status, Slurp(root / "run.out"), Slurp(root / "run.err")};
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Appstub, RunsTheRuntimeBesideTheExecutableAndExitsWithItsResult) {
  Runtime(app / "qvrun.dll");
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
  Result debug = Run({"xQVHostAttachedDebugy", "exit=3"});
  EXPECT_EQ(debug.status, 3);
  EXPECT_TRUE(Contains(debug.out, "qvrun QD_HostAttachedTarget:")) << debug.out;
  Result normal = Run({"qvhostattacheddebug"});
  EXPECT_TRUE(Contains(normal.out, "qvrun FN_RunExecutable:")) << normal.out;
}

TEST_F(Appstub, MissingEntryPointEndsWithMinusOne) {
  Runtime(app / "QVRUN.dll", kBin / "qvbase.dll");
  Result r = Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
}

TEST_F(Appstub, XmlFolders) {
  struct Case { std::string runtimePath; fs::path runtimeFile; } cases[] = {
      {Win(root / "rt"), root / "rt" / kArch / "qvrun.dll"},
      {Win(root / "rt" / "x64"), root / "rt" / "x64" / "qvrun.dll"},
      {"rel", app / "rel" / kArch / "qvrun.dll"},
  };
  for (const Case& c : cases) {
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
  patch.seekp(18);
  patch.put(kWide ? 3 : 62);  // EM_386 for the 64-bit launcher, EM_X86_64 for the 32-bit one
  patch.close();
  Runtime(root / "rt" / kArch / "qvrun.dll");
  Xml(Win(root / "rt"));
  EXPECT_EQ(Run({"exit=9"}).status, 9);
}

TEST_F(Appstub, RegistryExactAndNewestButNearestVersions) {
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
  RuntimeRegistry("25.0.0.1000,25.2.0.100,25.1.5.9000",
                  {{"25.0.0.1000", root / "v250"}, {"25.2.0.100", root / "v252"}, {"25.1.5.9000", root / "v2515"}});
  EXPECT_EQ(Run({"exit=12"}).status, 255);
}

TEST_F(Appstub, PackagedFoldersComeFromTheScrambledList) {
  Runtime(app / "rt" / "qvrun.dll");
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
    settings = {"UiLanguage = " + c.language};
    Xml(c.xml);
    Result r = Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.text)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.caption)) << r.err;
  }
  fs::remove(app / "appstub.xml");
  settings.clear();
  Result none = Run();
  EXPECT_TRUE(Contains(none.err, "The application architecture (32/64-bit) does not match")) << none.err;
}

TEST_F(Appstub, MissingCompilerRuntimeIsNamed) {
  fs::path system = root / "system";
  fs::create_directories(system);
  for (const char* name : {"VCRUNTIME140.dll", "VCRUNTIME140_1.dll"}) fs::copy_file(kBin / "system" / name, system / name);
  settings = {"SystemFolder = " + system.string()};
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

  pki.WriteSigned(app / "qvrun.dll", Slurp(kBin / "qvrun.dll"), pki.unpinnedSigner, &pki.intermediate);
  EXPECT_EQ(Run({"exit=6"}).status, 0);
}

}  // namespace
