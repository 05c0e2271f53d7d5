// Shared pieces of the loader and resource tests: a scratch folder, Windows forms of POSIX
// paths, and where the fixture module lies.
#pragma once
#include "test_folders.h"
#include "windows.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv::testing {

inline std::string ExecutableFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

inline std::string FixturePath() { return ExecutableFolder() + "/fixtures/QvModFixture.dll"; }

// The POSIX path /a/b in the Windows form the layer answers: C:\a\b.
inline std::u16string Windows(const std::string& posix) {
  std::u16string out = u"C:";
  for (char c : posix) out += c == '/' ? u'\\' : char16_t(static_cast<unsigned char>(c));
  return out;
}

inline void Touch(const std::string& path) { std::ofstream(path).put('x'); }

class ScratchFolder : public ::testing::Test {
 protected:
  void TearDown() override { qv::settings::ClearOverrides(); }
  std::string Folder(const std::string& name) {
    std::string path = root_ + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }
  qv::test::TempFolder folder_{"qvmodules"};
  std::string root_ = folder_.Path().string();
};

}  // namespace qv::testing
