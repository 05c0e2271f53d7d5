/*
 * Opens, identifies and reads files, mostly through descriptors, so that the file that was checked
 * is also the file that is read. OpenRegular returns a descriptor together with its status; the
 * protected and secret readers test owner and mode on a descriptor's status before any content is
 * loaded, up to the caller's limit. Stamps gather identity, size and times for comparing a file
 * with its earlier state. Failures come back as an empty optional, -1, false or an invalid handle.
 */
#include "win32/secure_files.h"

#include "files_internal.h"
#include "win32/settings.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace qv::files {
namespace {

// 2 seconds and 5 nanoseconds become 2000000005, so two times compare as single integers.
int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The change time is kept beside the modification time because a program can set the latter back,
// while doing so itself moves the former.
FileStamp StampFromStat(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), Nanoseconds(st.st_mtim),
          Nanoseconds(st.st_ctim)};
}

// Clears the whole capacity, not just the length, to reach remains of a longer earlier value. A
// plain memset before destruction could be optimised away.
void Wipe(std::string& text) { explicit_bzero(text.data(), text.capacity()); }

// The one owner and mode rule of files that decide trust or hold secrets.
bool OnlyOwnerMayChange(const struct stat& st) {
  // Root counts as an owner too. Mode 0644 passes and 0664 fails; reading by others is not
  // restricted here.
  return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<FileStamp> StampOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return StampFromStat(st);
}

// With `noFollow` a symbolic link is stamped itself, not the file it leads to.
std::optional<FileStamp> StampOfPath(const std::string& posixPath, bool noFollow) {
  struct stat st;
  if ((noFollow ? lstat(posixPath.c_str(), &st) : stat(posixPath.c_str(), &st)) != 0) return std::nullopt;
  return StampFromStat(st);
}

// All or nothing: pread may return less than asked, so it loops, and reaching the end of the file
// early is a failure. The descriptor's own position does not move.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (size_t done = 0; done < count;) {
    ssize_t got = pread(fd, bytes + done, count - done, off_t(offset + done));
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

namespace {

// OpenRegularFile, with the status of what it opened.
int OpenRegular(const std::string& posixPath, bool noFollow, struct stat& st) {
  if (posixPath.empty()) return -1;
  // Non-blocking for the open only: a FIFO without a writer would hold it for ever.
  int fd = open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  // The type is tested on the open descriptor, so the path cannot change in between. Setting the
  // flags to 0 then restores blocking reads.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// ReadWhole of a file whose status st was just taken.
std::optional<std::vector<uint8_t>> ReadWholeOf(int fd, const struct stat& st, size_t limit) {
  // The sign is tested before the cast, which would turn a negative size into a huge one. A size
  // equal to the limit is accepted.
  if (st.st_size < 0 || uint64_t(st.st_size) > limit) return std::nullopt;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // A read error, or the file shrank under us.
  if (!ReadAt(fd, 0, bytes.data(), bytes.size())) return std::nullopt;
  // A file that grew meanwhile is not the file that was measured.
  uint8_t more;
  // For a file measured at 100 bytes, the probe at offset 100 must return 0; a byte or an error
  // both reject the read.
  if (pread(fd, &more, 1, off_t(bytes.size())) != 0) return std::nullopt;
  return bytes;
}

}  // namespace

// The caller owns the returned descriptor and must close it.
int OpenRegularFile(const std::string& posixPath, bool noFollow) {
  struct stat st;
  return OpenRegular(posixPath, noFollow, st);
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  // Without this test, self-assignment would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) close(fd_);
}

bool IsRegularFile(const std::string& posixPath) {
  struct stat st;
  return !posixPath.empty() && stat(posixPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Inode numbers are unique only within one device, so both must agree.
bool SameFile(int a, int b) {
  struct stat x, y;
  return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::optional<std::vector<uint8_t>> ReadWhole(int fd, size_t limit) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return ReadWholeOf(fd, st, limit);
}

HANDLE HandleOfDescriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return INVALID_HANDLE_VALUE;
  // The handle gets a duplicate, so the caller still owns `fd`; both share one file position.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return INVALID_HANDLE_VALUE;
  auto object = std::make_shared<kernel::FileObject>(copy, kernel::kAccessRead, st.st_dev, st.st_ino,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  return kernel::AddHandle(std::move(object));
}

SecretValues::~SecretValues() {
  for (auto& [name, value] : values_) Wipe(value);
}

// The pointer leads into this object's own values and must not outlive it.
const std::string* SecretValues::Find(std::string_view name) const {
  auto found = values_.find(name);
  return found == values_.end() ? nullptr : &found->second;
}

std::optional<std::vector<uint8_t>> ReadProtectedFile(const std::string& posixPath, size_t limit) {
  struct stat st;
  OpenedFile file(OpenRegular(posixPath, true, st));
  if (!file || !OnlyOwnerMayChange(st)) return std::nullopt;
  return ReadWholeOf(file.Descriptor(), st, limit);
}

// lstat does not follow a final link, so a link to a folder is refused.
bool IsProtectedFolder(const std::string& posixPath) {
  struct stat st;
  return lstat(posixPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && OnlyOwnerMayChange(st);
}

std::optional<SecretValues> ReadSecretFile(const std::string& posixPath, size_t limit, FileStamp* stamp) {
  int fd = OpenRegularFile(posixPath, true);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<SecretValues> values;
  // Stricter still: the user's own, and no one else may even read it.
  if (fstat(fd, &st) == 0 && OnlyOwnerMayChange(st) && st.st_uid == geteuid() &&
      (st.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
    if (std::optional<std::vector<uint8_t>> bytes = ReadWhole(fd, limit)) {
      std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      // Parse copies what it keeps, so the raw bytes can be wiped, but only after it returns.
      values.emplace(settings::Parse(text));
      if (!bytes->empty()) explicit_bzero(bytes->data(), bytes->size());  // an empty file has no buffer
      // This status was taken before the read, so a later write shows as a different stamp. On
      // failure `stamp` is left untouched.
      if (stamp) *stamp = StampFromStat(st);
    }
  }
  close(fd);
  return values;
}

}  // namespace qv::files
