#include "test_folders.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace qv::test {
namespace {

// Gives the owner every right again, down the tree, so that remove_all can empty it.
void MakeRemovable(const std::filesystem::path& path) {
  std::error_code ignored;
  auto status = std::filesystem::symlink_status(path, ignored);
  if (!std::filesystem::is_directory(status)) return;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) MakeRemovable(entry.path());
}

}  // namespace

std::filesystem::path TempRoot() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

TempFolder::TempFolder(std::string_view prefix) {
  std::string pattern = (TempRoot() / prefix).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), pattern);
  // Tests compare paths the layer resolves: a TMPDIR with links or ".." must not show through.
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  MakeRemovable(path_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::At(std::string_view relative) const { return (path_ / relative).string(); }

std::filesystem::path OutputFolder() {
  std::filesystem::path folder = QV_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace qv::test
