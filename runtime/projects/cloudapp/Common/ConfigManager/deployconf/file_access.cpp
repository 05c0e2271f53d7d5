#include "file_access.h"

#include "win32/errors.h"
#include "win32/files.h"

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

namespace deployconf::files {
namespace {

// Temporaries are "<name>.~<process id>.<serial>" in hexadecimal.
constexpr char kTempMark[] = ".~";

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
  const std::string prefix = NameOf(target) + kTempMark;
  DIR* folder = opendir(FolderOf(target).c_str());
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 16);
    if (*end == '.' && ProcessEnded(pid)) unlink((FolderOf(target) + "/" + name).c_str());
  }
  closedir(folder);
}

bool WriteAll(int fd, const unsigned char* data, size_t n) {
  while (n) {
    const ssize_t written = write(fd, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    n -= size_t(written);
  }
  return true;
}

bool CopyContent(const std::string& from, int to) {
  const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char buffer[65536];
  ssize_t n;
  bool copied = true;
  while (copied && (n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    copied = n > 0 && WriteAll(to, buffer, size_t(n));
  }
  close(fd);
  return copied;
}

}  // namespace

InputFile::~InputFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

// Shared as the run time's streams share a file opened for reading.
bool InputFile::Open(const WCHAR* path) {
  if (!path) return false;
  file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  return file_ != INVALID_HANDLE_VALUE;
}

size_t InputFile::Read(void* buffer, size_t n) {
  DWORD read = 0;
  return ReadFile(file_, buffer, DWORD(n), &read, nullptr) ? read : 0;
}

ReplacingOutput::~ReplacingOutput() { Discard(); }

int ReplacingOutput::CheckReplaceable(const WCHAR* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return 5;
  const std::string file = FollowLinks(qv::paths::ToPosix(path));
  return access(file.c_str(), W_OK) != 0 && errno == EROFS ? 5 : 0;
}

int ReplacingOutput::Begin(const WCHAR* path) {
  Discard();
  target_ = FollowLinks(qv::paths::ToPosix(path));
  struct stat old;
  replacing_ = stat(target_.c_str(), &old) == 0;
  mode_ = replacing_ ? old.st_mode & 07777 : 0;
  SweepStaleTemporaries(target_);
  static std::atomic<unsigned> serial{0};
  char suffix[40];
  for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
    std::snprintf(suffix, sizeof suffix, "%s%lx.%x", kTempMark, (unsigned long)getpid(), serial++);
    temp_ = target_ + suffix;
    fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing_ ? 0600 : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temp_.clear();
    return replacing_ && (error == EROFS || error == EACCES || error == EPERM) ? 5 : 3;
  }
  if (replacing_ && fchmod(fd_, mode_) != 0) failed_ = true;
  return 0;
}

int ReplacingOutput::BeginCopy(const WCHAR* path) {
  if (const int result = Begin(path); result != 0) return result;
  const bool copied = !replacing_ || CopyContent(target_, fd_);
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (copied && closed) return 0;
  Discard();
  return 3;
}

std::u16string ReplacingOutput::TempPath() const { return qv::paths::ToWindows(temp_); }

bool ReplacingOutput::Write(const void* data, size_t n) {
  if (!failed_ && !WriteAll(fd_, static_cast<const unsigned char*>(data), n)) failed_ = true;
  return !failed_;
}

int ReplacingOutput::Commit() {
  if (fd_ >= 0) {
    const bool flushed = !failed_ && fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!flushed || !closed) {
      Discard();
      return 3;
    }
  }
  // Edits made through the path may have replaced the temporary; the old mode is set again.
  if (replacing_) chmod(temp_.c_str(), mode_);
  // Through the layer, which refuses while a handle of this process does not share deletion.
  if (!MoveFileExW(TempPath().c_str(), qv::paths::ToWindows(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    Discard();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? 5 : 3;
  }
  temp_.clear();
  return 0;
}

void ReplacingOutput::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  failed_ = false;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace deployconf::files
