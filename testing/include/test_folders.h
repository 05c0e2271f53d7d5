// Where tests put files: a fresh temporary folder per use (under TMPDIR), and the build's output
// folder for files kept to be looked at after the run. Tests never write into the source tree or
// their working folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

// TMPDIR when set and not empty, else /tmp.
std::filesystem::path TempRoot();

// A fresh folder under TempRoot(), removed with its content at destruction, also when a test
// took permissions away inside it.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "qv-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Path() / relative as text, for the many calls that take a string.
  std::string At(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// <build folder>/test-output, made on first use.
std::filesystem::path OutputFolder();

}  // namespace qv::test
