// A temporary folder that DriveRoot (and TempFolder) point at, removed after each test.
#pragma once
#include "test_folders.h"
#include "win32/files.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

struct DriveRootTest : ::testing::Test {
  // The order of these members matters: root is taken from the folder, which must exist first.
  qv::test::TempFolder folder{"qvk"};
  std::string root = folder.Path().string();
  std::filesystem::path savedDirectory = std::filesystem::current_path();

  void SetUp() override { qv::settings::Override("DriveRoot", root); }
  void TearDown() override {
    // A test may have moved into the temporary folder, so the process leaves it here, before the
    // folder's destructor removes it.
    std::filesystem::current_path(savedDirectory);
    qv::settings::ClearOverrides();
  }
  std::string At(const std::string& relative) const { return root + "/" + relative; }
  // Creates missing parent folders and overwrites an existing file, byte for byte.
  void Make(const std::string& relative, const std::string& bytes = "") const {
    std::filesystem::create_directories(std::filesystem::path(At(relative)).parent_path());
    std::ofstream(At(relative), std::ios::binary) << bytes;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Asks for the exact spelling given, so tests can tell Upper.TXT from upper.txt.
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
};
