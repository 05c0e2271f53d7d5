// Saves on full and read-only file systems, killed saves and saves through symbolic links, for
// every kind of file the manager writes. File systems of a given size come from a tmpfs mounted in
// a child process of its own mount namespace.
#include "test_support.h"

#include "app_manifest.h"
#include "deploy_list.h"
#include "deployconf.h"
#include "html_file.h"
#include "win32/profile.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace deployconf::testing {
namespace {

constexpr int kNoSandbox = 77;

// Runs body in a child that sees a tmpfs of `options` at `folder`; the child's exit code, or
// kNoSandbox when mount namespaces are not available here.
int InSizedFolder(const std::string& folder, const char* options, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(kNoSandbox);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
      _exit(kNoSandbox);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t EntriesOf(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

AppManifest ManifestOf(size_t files) {
  AppManifest m{};
  m.Version = u"2.0";
  for (size_t i = 0; i < files; ++i) {
    AppFileEntry& entry = m.PredownloadFiles.emplace_back();
    entry.Name = u"f" + std::u16string(40, u'x');
    entry.Path = u"bin";
  }
  return m;
}

class SavesTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = CreateCloudConfigManager(); }
  void TearDown() override { manager->Release(); }
  std::string Mount() const {
    std::filesystem::create_directory(folder.File("fs"));
    return folder.File("fs");
  }
  int SaveManifest(const std::string& path, size_t files) {
    AppManifest m = ManifestOf(files);
    return manager->SaveAppManifest(U16(path).c_str(), &m);
  }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
};

// The new content alone has to fit: a small save over a large file succeeds where a copy of the
// old file would not, and a save that does not fit leaves neither a partial file nor its temporary.
TEST_F(SavesTest, AFullDiskHoldsOnlyTheNewContent) {
  const std::string file = Mount() + "/app.json";
  const int code = InSizedFolder(Mount(), "size=160k", [&] {
    WriteBytes(file, std::string(120 * 1024, ' ') + "{}");
    ::chmod(file.c_str(), 0640);
    if (SaveManifest(file, 2) != 0) return 1;
    if (ReadBytes(file).find("\"Version\":\"2.0\"") == std::string::npos) return 2;
    if (EntriesOf(Mount()) != 1) return 3;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 07777) != 0640) return 4;
    const std::string before = ReadBytes(file);
    if (SaveManifest(file, 20000) != 3) return 5;  // about 1.3 MB
    if (ReadBytes(file) != before || EntriesOf(Mount()) != 1) return 6;
    return 0;
  });
  if (code == kNoSandbox) GTEST_SKIP() << "no mount namespace";
  EXPECT_EQ(code, 0);
}

// A title that does not fit leaves the page and no temporary; SetTitle still answers true.
TEST_F(SavesTest, AFullDiskKeepsTheHtmlPage) {
  const std::string file = Mount() + "/index.html";
  const std::string page = "<html><title>a</title>" + std::string(20 * 1024, ' ') + "</html>";
  const std::string title(40 * 1024, 't');
  const int code = InSizedFolder(Mount(), "size=48k", [&] {
    WriteBytes(file, page);
    IHtmlFile* html = manager->CreateHtmlFile();
    const bool answered = html->SetTitle(file.c_str(), title.c_str());
    html->Release();
    if (!answered) return 1;
    if (ReadBytes(file) != page || EntriesOf(Mount()) != 1) return 2;
    return 0;
  });
  if (code == kNoSandbox) GTEST_SKIP() << "no mount namespace";
  EXPECT_EQ(code, 0);
}

TEST_F(SavesTest, AReadOnlyFileSystemGives5ForAnExistingFile) {
  const std::string file = Mount() + "/app.json";
  const int code = InSizedFolder(Mount(), "size=64k", [&] {
    WriteBytes(file, "{}");
    if (mount(nullptr, Mount().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return kNoSandbox;
    if (SaveManifest(file, 1) != 5) return 1;
    if (SaveManifest(Mount() + "/new.json", 1) != 3) return 2;
    if (ReadBytes(file) != "{}") return 3;
    return 0;
  });
  if (code == kNoSandbox) GTEST_SKIP() << "no mount namespace";
  EXPECT_EQ(code, 0);
}

// A save killed before its rename leaves its temporary; the next save of the file removes it.
TEST_F(SavesTest, TemporariesOfKilledSavesAreSwept) {
  const std::string file = folder.File("app.json");
  // Killed while a save after the first one is writing, the file and a temporary are left (a kill
  // that lands between a rename and the next save leaves none, and is tried again).
  for (int attempt = 0; attempt < 5 && EntriesOf(folder.Path()) < 2; ++attempt) {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) SaveManifest(file, 200000);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (EntriesOf(folder.Path()) < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  ASSERT_EQ(EntriesOf(folder.Path()), 2u);
  EXPECT_EQ(SaveManifest(file, 1), 0);
  EXPECT_EQ(EntriesOf(folder.Path()), 1u);
}

// Each format writes the file a symbolic link names and keeps the link.
TEST_F(SavesTest, SavesThroughALinkWriteItsTarget) {
  const std::string target = folder.File("real"), link = folder.File("link");
  ASSERT_EQ(::symlink("real", link.c_str()), 0);
  const auto check = [&](const char* what, const std::string& expected) {
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << what;
    EXPECT_NE(ReadBytes(target).find(expected), std::string::npos) << what;
    EXPECT_EQ(EntriesOf(folder.Path()), 2u) << what;
  };
  WriteBytes(target, "{}");
  ASSERT_EQ(SaveManifest(link, 1), 0);
  check("manifest", "\"Version\":\"2.0\"");

  WriteBytes(target, "<html><title>a</title></html>");
  IHtmlFile* html = manager->CreateHtmlFile();
  EXPECT_TRUE(html->SetTitle(link.c_str(), "b"));
  html->Release();
  check("html", "<title>b</title>");

  WriteBytes(target, "[Public]\r\nMinimumValidVersion=1\r\n");
  IAppDeployList* list = manager->CreateAppDeployList();
  EXPECT_TRUE(list->WriteApp(link.c_str(), "App", "2", "on", "off"));
  list->Release();
  check("deploy list", "OnlineTime=on");

  ::unlink(target.c_str());  // a dangling link gets its file
  ASSERT_EQ(SaveManifest(link, 1), 0);
  check("new target", "\"Version\":\"2.0\"");
}

// The three values of WriteApp land together or not at all: here the disk fills at the third.
TEST_F(SavesTest, WriteAppIsAllOrNothing) {
  const std::string file = Mount() + "/deploy.ini";
  const std::string old = "[Public]\r\nMinimumValidVersion=1\r\n[App]\r\nOnlineTime=a\r\nOfflineTime=b\r\n";
  const std::string value(1500, 'v');
  const int code = InSizedFolder(Mount(), "size=8k", [&] {
    WriteBytes(file, old);
    IAppDeployList* list = manager->CreateAppDeployList();
    const bool written = list->WriteApp(file.c_str(), "App", value.c_str(), value.c_str(), value.c_str());
    list->Release();
    const std::string now = ReadBytes(file);
    if (EntriesOf(Mount()) != 1) return 1;
    if (written) return now.find("OfflineTime=" + value) != std::string::npos ? 0 : 2;
    return now == old ? 0 : 3;
  });
  if (code == kNoSandbox) GTEST_SKIP() << "no mount namespace";
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace deployconf::testing
