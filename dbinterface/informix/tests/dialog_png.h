// Dialogs of the library drawn to PNG files under the build's test output (qvifx-dialogs/).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_folders.h"
#include "win32/gdi_test.h"
#include "windows.h"

// Takes the name without its extension and creates the folder when needed, so callers can write at
// once.
inline std::string DialogPngPath(const std::string& name) {
  std::filesystem::path folder = qv::test::OutputFolder() / "qvifx-dialogs";
  std::filesystem::create_directories(folder);
  return (folder / (name + ".png")).string();
}

// RDW_UPDATENOW paints before the picture is taken. The function must return void because
// ASSERT_TRUE returns from it.
inline void WriteDialogPng(HWND dialog, const std::string& name) {
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::string path = DialogPngPath(name);
  ASSERT_TRUE(qv::gdi::WriteWindowPng(dialog, path));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}
