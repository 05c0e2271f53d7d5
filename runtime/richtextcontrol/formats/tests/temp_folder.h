// A folder of its own under TMPDIR for one test, removed with everything in it.
#pragma once
#include "win32/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace richpane::formats_test {

struct TempFolder {
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/formats_test_XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::u16string WindowsName(const std::string& name) const { return qv::paths::ToWindows(File(name)); }
  size_t Count() const { return size_t(std::distance(std::filesystem::directory_iterator(path), {})); }

  std::string path;
};

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace richpane::formats_test
