// Knowing whether a file may have changed without reading it again, for a caller that keeps what
// it derived from the file and looks at the watch on every use.
#pragma once

#include <memory>
#include <string>

namespace qv::files {

// Whether a file may have changed since its watch began: a change of its contents or attributes,
// or of any name in its folder (the file replaced, renamed or removed), counts. A watch that is
// stopped, or could not begin, always answers "changed"; after that answer it must begin again
// before a later answer means anything. The thread that began the watch asks without a system
// call where the kernel offers io_uring; any other thread, a child of fork included, asks the
// kernel. One thread at a time.
class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches posixPath from now on, in place of what was watched before; false when the file or
  // its folder cannot be watched.
  bool Start(const std::string& posixPath);
  void Stop();
  bool Unchanged();

 private:
  struct Descriptors;
  std::unique_ptr<Descriptors> watched_;
};

}  // namespace qv::files
