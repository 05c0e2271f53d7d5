// What the file services share inside the layer.
#pragma once
#include "handles.h"

#include "win32/files.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace qv::kernel {

// Access a handle was opened with, reduced to what share modes compare.
enum : DWORD { kAccessRead = 1, kAccessWrite = 2, kAccessDelete = 4 };

class FileObject : public KernelObject {
 public:
  FileObject(int fd, DWORD access, dev_t device, ino_t inode, DWORD share);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  int fd() const { return fd_; }
  DWORD access() const { return access_; }

 private:
  int fd_;
  DWORD access_;
};

// CreateFileW without the handle: the open file, or null with the error set.
std::shared_ptr<FileObject> OpenFileObject(std::u16string_view name, DWORD access,
                                           DWORD share, DWORD disposition,
                                           DWORD flagsAndAttributes);

// Writes all bytes, retrying short writes; false with errno on an error.
bool WriteAll(int fd, const void* data, size_t size);

// Last error from errno after a call on `path` (ENOENT tells a missing file from a missing
// folder as Windows does).
void SetErrorFromErrno(int error, const std::string& path);

// Replaces the file's contents atomically: a temporary file in the same folder, renamed over it
// (through a symbolic link to its target). A new file gets mode 0666 less the umask, an existing
// one keeps its mode; a read-only file is refused with ERROR_ACCESS_DENIED.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace qv::kernel
