// Saving a file so that a failure or a kill never loses the old one: the new content goes to a
// temporary beside the target and replaces it by one rename. Every save of the layer and of the
// components goes this way.
//
// - A symbolic link is followed: the file it names (also one still to be made) is replaced and the
//   link stays.
// - The temporary gets the old file's mode (a new file: 0666 less the umask); it is flushed before
//   the rename and the folder after it.
// - A read-only target is refused; so is a rename over a file that a handle of this process holds
//   without sharing deletion.
// - Temporaries are "<name>.~<process id>.<serial>" (hexadecimal) beside the target; those that
//   saves of the same target by ended processes left behind are removed when a save begins.
#pragma once

#include <cstddef>
#include <string>

namespace qv::files {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // An unfinished save is discarded: its temporary goes, the target stays as it was.
  ~ReplacingFile();

  // Whether the target (a POSIX path) may be replaced: true when it does not exist; false with
  // ERROR_ACCESS_DENIED when it is read-only, no regular file (a folder, a device, a FIFO) or on
  // a read-only file system.
  static bool MayReplace(const std::string& target);
  // Makes the empty temporary for the target (a POSIX path). False with the last error set:
  // ERROR_ACCESS_DENIED when MayReplace refuses or the folder refuses new files.
  bool Begin(const std::string& target);
  // Whether the target existed when the save began.
  bool Replacing() const { return replacing_; }
  const std::string& Target() const { return target_; }
  // The temporary; a writer may also reopen it by name, or replace it by a file of its own.
  const std::string& Temporary() const { return temporary_; }
  // Appends to the temporary; false once a write has failed.
  bool Write(const void* data, size_t size);
  // Flushes the temporary, renames it over the target and flushes the folder. False with the
  // last error set (the save is then discarded and the target kept).
  bool Commit();
  void Discard();

 private:
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;  // errno of the first failure
  bool replacing_ = false;
  unsigned mode_ = 0;
  std::string target_, temporary_;
};

}  // namespace qv::files
