/*
 * Checks where a setting's value comes from and how it is read as a number. Write puts text into a
 * temporary settings file, points QV_SETTINGS at it and reloads; the tests then lay environment
 * variables and overrides over it and take them away again. Overrides and the environment belong
 * to the whole process, so TearDown clears them for the next test.
 */
#include "win32/settings.h"
#include "test_folders.h"

#include "windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>
#include <fstream>

namespace {

struct SettingsFile : ::testing::Test {
  qv::test::TempFolder folder{"settings_test"};
  std::string path = folder.At("settings.ini");
  void Write(const std::string& text) {
    // The stream closes at the end of this statement, so the text is in the file before the reload
    // reads it.
    std::ofstream(path) << text;
    setenv("QV_SETTINGS", path.c_str(), 1);
    qv::settings::Reload();
  }
  void TearDown() override {
    unsetenv("QV_AnsiCodePage");
    qv::settings::ClearOverrides();
  }
};

TEST_F(SettingsFile, OrderIsOverrideThenEnvironmentThenFileThenDefault) {
  Write("# comment\nAnsiCodePage = 1250\n  OemCodePage=850  \n");
  EXPECT_EQ(qv::settings::Get("OemCodePage"), "850");
  EXPECT_EQ(qv::settings::Get("AnsiCodePage"), "1250");
  setenv("QV_AnsiCodePage", "1251", 1);
  EXPECT_EQ(qv::settings::GetInt("AnsiCodePage"), 1251);
  qv::settings::Override("AnsiCodePage", "932");
  EXPECT_EQ(qv::settings::GetInt("AnsiCodePage"), 932);
  // An empty optional removes the override, and the environment's value shows again.
  qv::settings::Override("AnsiCodePage", std::nullopt);
  EXPECT_EQ(qv::settings::GetInt("AnsiCodePage"), 1251);
  Write("");
  unsetenv("QV_AnsiCodePage");
  EXPECT_EQ(qv::settings::Get("AnsiCodePage"), "1252");
}

// GetACP keeps what it read until the settings change: each kind of change is seen.
TEST_F(SettingsFile, TheCodePagesFollowEveryChangeOfTheSettings) {
  Write("AnsiCodePage = 1250\nOemCodePage = 850\n");
  EXPECT_EQ(GetACP(), 1250u);
  EXPECT_EQ(GetOEMCP(), 850u);
  qv::settings::Override("AnsiCodePage", "932");
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 850u);
  qv::settings::ClearOverrides();
  EXPECT_EQ(GetACP(), 1250u);
  Write("");
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST_F(SettingsFile, NonNumericValueFallsBackToTheDefaultNumber) {
  Write("OemCodePage = cp850\n");
  EXPECT_EQ(qv::settings::GetInt("OemCodePage"), 437);
}

// A leading zero does not mean octal: "0500" is 500, not 320. A text that is not wholly a number,
// or is out of range, gives the default 437.
TEST_F(SettingsFile, NumbersAreDecimalOrExplicitHexadecimal) {
  const struct {
    const char* text;
    long value;
  } cases[] = {
      {"0500", 500},
      {"1252", 1252},
      {"-12", -12},
      {"0x409", 0x409},
      {"0X1f", 0x1f},
      {"0", 0},
      {"", 437},
      {"12a", 437},
      {"0x", 437},
      {"0500 ", 437},
      {"+5", 437},
      {"--5", 437},
      {"99999999999999999999", 437},
  };
  for (const auto& c : cases) {
    // An override keeps the blank of "0500 ", which reading from the file would trim.
    qv::settings::Override("OemCodePage", c.text);
    EXPECT_EQ(qv::settings::GetInt("OemCodePage"), c.value) << '"' << c.text << '"';
  }
}

// The call ends the process, so it runs in a child, whose error output must contain this text.
TEST(Settings, UnlistedNameIsAProgrammingError) {
  EXPECT_DEATH(qv::settings::Get("NoSuchSetting"), "not a listed setting");
}

}  // namespace
