// Reading files whose contents decide what a process trusts or keeps secret: a file is opened
// once and judged by what that opening reads, never by a second look at its path.
#pragma once
#include "win32/types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::files {

// What identifies a file's contents: the same inode unchanged since (size, modification and
// status-change times to the nanosecond).
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(int fd);
// noFollow: of a symbolic link itself, not of what it names.
std::optional<FileStamp> StampOfPath(const std::string& posixPath, bool noFollow = false);

// A regular file (POSIX path) opened for reading, close-on-exec; -1 for anything else: a FIFO
// or device is refused without waiting on it, and so is a folder, and with noFollow a symbolic
// link.
int OpenRegularFile(const std::string& posixPath, bool noFollow = false);

// An open file descriptor that is closed when its owner goes (-1: none).
class OpenedFile {
 public:
  explicit OpenedFile(int fd = -1) : fd_(fd) {}
  OpenedFile(OpenedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpenedFile& operator=(OpenedFile&& other) noexcept;
  ~OpenedFile();
  int Descriptor() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Whether a POSIX path names a regular file (a symbolic link counts as what it names).
bool IsRegularFile(const std::string& posixPath);
// Exactly count bytes of an open file at offset from its start; false when fewer are there.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t count);
// Whether two open descriptors read the same file (device and inode).
bool SameFile(int a, int b);

// Every byte of an open file from its start, or nothing when it holds more than limit bytes, a
// read fails or memory is short.
std::optional<std::vector<uint8_t>> ReadWhole(int fd, size_t limit);

// A file handle of the layer (as CreateFileW gives) reading the same open file, for the calls
// that take one; it holds its own duplicate of fd. INVALID_HANDLE_VALUE when fd is not open.
HANDLE HandleOfDescriptor(int fd);

// The "Name = value" lines of a secret file (the settings file's format); every value is wiped
// from memory when the object goes.
class SecretValues {
 public:
  using Map = std::map<std::string, std::string, std::less<>>;
  explicit SecretValues(Map values) : values_(std::move(values)) {}
  SecretValues(SecretValues&&) = default;
  SecretValues& operator=(SecretValues&&) = default;
  ~SecretValues();
  const Map& Values() const { return values_; }
  const std::string* Find(std::string_view name) const;

 private:
  Map values_;
};

// What decides trust must be changeable by no one but the process's user and root: the file is
// a regular file (no symbolic link) owned by either and writable by neither group nor others, of
// at most limit bytes, read whole; nothing otherwise.
std::optional<std::vector<uint8_t>> ReadProtectedFile(const std::string& posixPath, size_t limit);
// The same rule for a folder (no symbolic link to one): only its owner, the user or root, may
// add, remove or rename its files.
bool IsProtectedFolder(const std::string& posixPath);

// A secret is no secret when others can read it: the file must be a regular file (no symbolic
// link) of the process's user that no one else may read or write, of at most limit bytes, and
// read whole. stamp, when given, receives the identity of what was read. The file's bytes are
// wiped once parsed.
std::optional<SecretValues> ReadSecretFile(const std::string& posixPath, size_t limit, FileStamp* stamp = nullptr);

}  // namespace qv::files
