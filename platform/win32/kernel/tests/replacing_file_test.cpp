// The replacing file behind every save: links followed, the old mode kept, the temporary flushed
// before its rename and the folder after, nothing left behind, stale temporaries swept.
#include "kernel_fixture.h"
#include "win32/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

// The layer's fsync and rename calls land here (the test executable's definitions come first),
// so the order of flushes and renames can be seen.
std::mutex g_callsLock;
std::vector<std::string> g_calls;
bool g_recording = false;

std::string PathOfDescriptor(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string("?");
}

void Record(std::string call) {
  std::lock_guard guard(g_callsLock);
  if (g_recording) g_calls.push_back(std::move(call));
}

}  // namespace

extern "C" int fsync(int fd) {
  Record("fsync " + PathOfDescriptor(fd));
  return int(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  Record(std::string("rename ") + from + " " + to);
  return int(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

struct ReplacingFileTest : DriveRootTest {
  // Saves text over a target; the recorded calls of the save.
  std::vector<std::string> Save(const std::string& target, const std::string& text) {
    {
      std::lock_guard guard(g_callsLock);
      g_calls.clear();
      g_recording = true;
    }
    qv::files::ReplacingFile file;
    EXPECT_TRUE(file.Begin(target));
    EXPECT_TRUE(file.Write(text.data(), text.size()));
    EXPECT_TRUE(file.Commit());
    std::lock_guard guard(g_callsLock);
    g_recording = false;
    return g_calls;
  }
  size_t Entries() const { return size_t(std::distance(std::filesystem::directory_iterator(root), {})); }
};

TEST_F(ReplacingFileTest, FlushesTheFileBeforeItsRenameAndTheFolderAfter) {
  Make("a.txt", "old");
  std::vector<std::string> calls = Save(At("a.txt"), "new");
  ASSERT_EQ(calls.size(), 3u);
  const std::string real = std::filesystem::canonical(root).string();
  const std::string temporary = calls[0].substr(6);
  EXPECT_EQ(temporary.rfind(real + "/a.txt.~", 0), 0u) << calls[0];
  const std::string named = At(temporary.substr(real.size() + 1));
  EXPECT_EQ(calls[1], "rename " + named + " " + At("a.txt"));
  EXPECT_EQ(calls[2], "fsync " + real);
  EXPECT_EQ(Slurp(At("a.txt")), "new");
  EXPECT_EQ(Entries(), 1u);
}

// Through a link to a file, to a file still to be made, and a chain of two.
TEST_F(ReplacingFileTest, ALinkStaysAndItsTargetIsReplacedWithItsMode) {
  Make("real.txt", "old");
  chmod(At("real.txt").c_str(), 0640);
  symlink("real.txt", At("link").c_str());
  symlink("link", At("link2").c_str());
  symlink("later.txt", At("dangling").c_str());
  for (const char* name : {"link", "link2", "dangling"}) {
    SCOPED_TRACE(name);
    Save(At(name), name);
    struct stat st;
    ASSERT_EQ(lstat(At(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(At(name)), name);
  }
  struct stat st;
  ASSERT_EQ(stat(At("real.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(At("later.txt").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(Entries(), 5u);
}

// A temporary of an ended process goes with the next save of its target; one of a live process,
// or of another target, stays.
TEST_F(ReplacingFileTest, TemporariesOfEndedProcessesAreSwept) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  char ended[32], live[32];
  std::snprintf(ended, sizeof ended, ".~%lx.3", (unsigned long)child);
  std::snprintf(live, sizeof live, ".~%lx.3", (unsigned long)getppid());
  Make("doc.iwd", "old");
  const std::string kept[] = {std::string("doc.iwd") + live, std::string("other.iwd") + ended, "doc.iwd.~x.1"};
  Make(std::string("doc.iwd") + ended, std::string(1000, 'x'));
  for (const std::string& name : kept) Make(name);
  Save(At("doc.iwd"), "new");
  EXPECT_FALSE(Exists(At(std::string("doc.iwd") + ended)));
  for (const std::string& name : kept) EXPECT_TRUE(Exists(At(name))) << name;
}

TEST_F(ReplacingFileTest, RefusalsAndFailuresKeepTheOldFile) {
  Make("ro.txt", "old");
  chmod(At("ro.txt").c_str(), 0444);
  qv::files::ReplacingFile file;
  EXPECT_FALSE(qv::files::ReplacingFile::MayReplace(At("ro.txt")));
  EXPECT_FALSE(file.Begin(At("ro.txt")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  Make("folder/x");
  EXPECT_FALSE(file.Begin(At("folder")));
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(file.Begin(At("fifo"))) << "a FIFO is not replaced by a file";
  EXPECT_FALSE(qv::files::ReplacingFile::MayReplace("/dev/null"));
  unlink(At("fifo").c_str());
  EXPECT_FALSE(file.Begin(At("nofolder/x.txt")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(file.Begin(""));
  {
    Make("kept.txt", "old");
    qv::files::ReplacingFile unfinished;
    ASSERT_TRUE(unfinished.Begin(At("kept.txt")));
    EXPECT_TRUE(unfinished.Write("new", 3));
  }
  EXPECT_EQ(Slurp(At("kept.txt")), "old");
  // A target held without sharing deletion is not replaced.
  HANDLE held = CreateFileW(u"C:\\kept.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(file.Begin(At("kept.txt")));
  EXPECT_TRUE(file.Write("new", 3));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_EQ(Slurp(At("kept.txt")), "old");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "kept.txt", "ro.txt"}));
}

}  // namespace
