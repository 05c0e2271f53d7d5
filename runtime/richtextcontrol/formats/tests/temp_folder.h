// A test's own temporary folder (testing's), with the names the formats' tests take.
#pragma once
#include "test_folders.h"
#include "win32/files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace richpane::formats_test {

struct TempFolder {
  std::string File(const std::string& name) const { return folder.At(name); }
  std::u16string WindowsName(const std::string& name) const { return qv::paths::ToWindows(File(name)); }
  // Counts direct entries only; a subfolder is one entry, whatever it holds.
  size_t Count() const { return size_t(std::distance(std::filesystem::directory_iterator(path), {})); }

  qv::test::TempFolder folder{"formats-test"};
  // Must stay below folder: members are initialised in declaration order, and this one reads
  // folder.
  std::string path = folder.Path().string();
};

inline std::string FileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace richpane::formats_test
