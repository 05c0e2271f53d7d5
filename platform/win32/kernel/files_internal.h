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
std::shared_ptr<FileObject> OpenFileObject(std::u16string_view name, DWORD access, DWORD share, DWORD disposition,
                                           DWORD flagsAndAttributes);

// Writes all bytes, retrying short writes; false with errno on an error.
bool WriteAll(int fd, const void* data, size_t size);

// Last error from errno after a call on `path` (ENOENT tells a missing file from a missing
// folder as Windows does).
void SetErrorFromErrno(int error, const std::string& path);

// Replaces the file's contents with bytes through a qv::files::ReplacingFile; false with the
// last error set.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Renames a file over another (POSIX paths) as MoveFileExW with MOVEFILE_REPLACE_EXISTING does
// within one file system: refused while a handle of this process does not share deletion of
// either, or when the file replaced is read-only or a folder. False with the last error set.
bool RenameReplacing(const std::string& from, const std::string& to);

}  // namespace qv::kernel
