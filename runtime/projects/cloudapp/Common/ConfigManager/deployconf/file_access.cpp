// Until the platform layer's file services are in place these go to POSIX directly; the path
// rules are the layer's (backslashes separate folders).
#include "file_access.h"

#include "win32/strings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace deployconf::files {
namespace {

std::string NativePath(const WCHAR* path) {
  std::string native = qv::text::ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const WCHAR* path) {
  if (!path) return false;
  fd_ = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

size_t InputFile::Read(void* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_, static_cast<char*>(buffer) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

ReplacingOutput::~ReplacingOutput() { Discard(); }

int ReplacingOutput::CheckReplaceable(const WCHAR* path) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return 0;
  // A read-only file refuses deletion, as Windows does, whoever runs the save.
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return 5;
  return 0;
}

bool ReplacingOutput::Begin(const WCHAR* path) {
  target_ = NativePath(path);
  // Created with 0666 so that a new file gets the mode the umask gives any new file.
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = target_ + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  temp_.clear();
  return false;
}

bool ReplacingOutput::Write(const void* data, size_t n) {
  const char* bytes = static_cast<const char*>(data);
  while (n > 0 && !failed_) {
    const ssize_t put = ::write(fd_, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    bytes += put;
    n -= size_t(put);
  }
  return !failed_;
}

bool ReplacingOutput::Commit() {
  if (failed_ || ::fsync(fd_) != 0) return false;
  struct stat old;
  const bool keepMode = ::stat(target_.c_str(), &old) == 0;
  if ((keepMode && ::fchmod(fd_, old.st_mode & 07777) != 0) || ::close(fd_) != 0) {
    fd_ = -1;
    return false;
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

void ReplacingOutput::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace deployconf::files
