#include "win32/replacing_file.h"

#include "files_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace qv::files {
namespace {

constexpr char kTemporaryMark[] = ".~";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The file a chain of symbolic links ends at (itself when it is none); the end may not exist.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || size_t(n) == sizeof link) break;
    const std::string to(link, size_t(n));
    path = to[0] == '/' ? to : FolderOf(path) + "/" + to;
  }
  return path;
}

bool ProcessEnded(unsigned long pid) {
  return pid == 0 || pid > unsigned(INT_MAX) || (kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

// A save killed before its rename leaves its temporary; those of ended processes go.
void SweepStaleTemporaries(const std::string& target) {
  const std::string prefix = NameOf(target) + kTemporaryMark;
  const std::string folderPath = FolderOf(target);
  DIR* folder = opendir(folderPath.c_str());
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 16);
    if (end != name.c_str() + prefix.size() && *end == '.' && ProcessEnded(pid))
      unlink((folderPath + "/" + name).c_str());
  }
  closedir(folder);
}

// Through a fresh descriptor: a writer may have put a file of its own in the temporary's place.
bool FlushByName(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return flushed;
}

}  // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::MayReplace(const std::string& target) {
  const std::string file = FollowLinks(target);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return true;
  // Only a regular file is replaced: a rename over a device or FIFO would put a file in its place.
  if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || (access(file.c_str(), W_OK) != 0 && errno == EROFS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

bool ReplacingFile::Begin(const std::string& target) {
  Discard();
  if (target.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  target_ = FollowLinks(target);
  struct stat old;
  replacing_ = stat(target_.c_str(), &old) == 0;
  if (!MayReplace(target_)) return false;
  mode_ = replacing_ ? old.st_mode & 07777 : 0;
  SweepStaleTemporaries(target_);
  static std::atomic<unsigned> serial{0};
  char suffix[40];
  for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
    std::snprintf(suffix, sizeof suffix, "%s%lx.%x", kTemporaryMark, (unsigned long)getpid(), serial++);
    temporary_ = target_ + suffix;
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing_ ? 0600 : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    qv::kernel::SetErrorFromErrno(errno, temporary_);
    temporary_.clear();
    return false;
  }
  if (replacing_ && fchmod(fd_, mode_) != 0) {
    failed_ = true;
    error_ = errno;
  }
  return true;
}

bool ReplacingFile::Write(const void* data, size_t size) {
  if (!failed_ && !qv::kernel::WriteAll(fd_, data, size)) {
    failed_ = true;
    error_ = errno;
  }
  return !failed_;
}

bool ReplacingFile::Commit() {
  if (temporary_.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!failed_ && !FlushByName(temporary_)) {
    failed_ = true;
    error_ = errno;
  }
  if (!failed_ && close(fd_) != 0) {
    failed_ = true;
    error_ = errno;
  }
  fd_ = -1;
  // A writer that replaced the temporary made it with a mode of its own.
  if (!failed_ && replacing_ && chmod(temporary_.c_str(), mode_) != 0) {
    failed_ = true;
    error_ = errno;
  }
  if (failed_) {
    const int error = error_;
    Discard();
    qv::kernel::SetErrorFromErrno(error, target_);
    return false;
  }
  if (!qv::kernel::RenameReplacing(temporary_, target_)) {
    const DWORD error = GetLastError();
    Discard();
    SetLastError(error);
    return false;
  }
  temporary_.clear();
  // The rename is done; a folder that cannot be flushed leaves it to the file system.
  if (int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

void ReplacingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  failed_ = false;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace qv::files
