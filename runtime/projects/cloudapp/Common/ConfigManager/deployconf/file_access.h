// The library's few file operations in one place: binary reading, and saving that replaces a file
// only once its new content is complete.
#pragma once

#include "win32/replacing_file.h"
#include "win32/types.h"

#include <cstddef>
#include <string>

namespace deployconf::files {

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool Open(const WCHAR* path);
  // Fills up to n bytes; fewer at the end of the file or on a read error.
  size_t Read(void* buffer, size_t n);

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// A save through the layer's replacing file (win32/replacing_file.h): a failed save leaves the old
// file as it was and no temporary behind; a symbolic link is followed.
class ReplacingOutput {
 public:
  // 0 when the target may be replaced, 5 when an existing target cannot be (read-only, on a
  // read-only file system, or a folder).
  static int CheckReplaceable(const WCHAR* path);
  // Creates an empty temporary file with the old file's mode: 0, 3, or 5 when an existing target
  // or its folder refuses.
  int Begin(const WCHAR* path);
  // Begin, then the old content copied in, for edits through TempPath.
  int BeginCopy(const WCHAR* path);
  // The temporary file as a Windows path.
  std::u16string TempPath() const;
  bool Write(const void* data, size_t n);
  // Flushes and renames the new file over the target: 0, 3 when that fails, 5 when the target
  // refused to go away.
  int Commit();

 private:
  qv::files::ReplacingFile file_;
};

}  // namespace deployconf::files
