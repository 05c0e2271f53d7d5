/*
 * Checks that the Win32 environment calls work directly on the POSIX environment: what
 * SetEnvironmentVariable writes is read back with getenv, and what setenv writes is read back with
 * GetEnvironmentVariable. PATH is translated on the way, between Windows folders and POSIX ones.
 * That environment belongs to the whole process, so the fixture removes its test variable after
 * each test, while the tests that change PATH put it back themselves. The last test covers the
 * joined command line and needs no fixture.
 */
#include "win32/environment.h"
#include "win32/errors.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Environment : ::testing::Test {
  void TearDown() override {
    // POSIX names are case-sensitive, so a test that fails halfway could leave either spelling
    // behind.
    unsetenv("QV_ENV_TEST");
    unsetenv("Qv_Env_Test");
    qv::settings::ClearOverrides();
  }
  static std::u16string Get(const char16_t* name) {
    WCHAR buffer[64];
    DWORD n = GetEnvironmentVariableW(name, buffer, 64);
    return n ? std::u16string(buffer, n) : u"<none>";
  }
};

TEST_F(Environment, NamesIgnoreCaseAsOnWindows) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_ENV_TEST", u"one"));
  EXPECT_STREQ(std::getenv("QV_ENV_TEST"), "one") << "the POSIX environment is the store";
  EXPECT_EQ(Get(u"qv_env_test"), u"one");
  ASSERT_TRUE(SetEnvironmentVariableW(u"Qv_Env_Test", u"two"));
  EXPECT_STREQ(std::getenv("QV_ENV_TEST"), "two") << "one variable, its first name kept";
  EXPECT_EQ(std::getenv("Qv_Env_Test"), nullptr);
  // A null value deletes the variable, here through a third spelling of its name.
  ASSERT_TRUE(SetEnvironmentVariableW(u"qv_env_TEST", nullptr));
  EXPECT_EQ(std::getenv("QV_ENV_TEST"), nullptr);
  EXPECT_EQ(Get(u"QV_ENV_TEST"), u"<none>");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));
}

TEST_F(Environment, PathIsPathWhateverTheCase) {
  const char* saved = std::getenv("PATH");
  std::string original = saved ? saved : "";
  // With no DriveRoot override, drive C: is expected to be the POSIX root.
  ASSERT_TRUE(SetEnvironmentVariableW(u"path", u"C:\\opt\\a"));
  EXPECT_STREQ(std::getenv("PATH"), "/opt/a");
  EXPECT_EQ(Get(u"Path"), u"C:\\opt\\a");
  setenv("PATH", original.c_str(), 1);
}

// Windows callers see Windows folders separated by ';'; child processes keep a POSIX PATH.
TEST_F(Environment, PathHasAWindowsViewAndAPosixValue) {
  const char* saved = std::getenv("PATH");
  std::string original = saved ? saved : "";
  // Without a UNC root, \\host\share has no POSIX folder to stand for it.
  qv::settings::Override("UncRoot", std::nullopt);
  setenv("PATH", "/usr/local/bin:/usr/bin", 1);
  EXPECT_EQ(Get(u"PATH"), u"C:\\usr\\local\\bin;C:\\usr\\bin");
  ASSERT_TRUE(SetEnvironmentVariableW(u"Path", (u"C:\\rt\\app.exe\\..\\lib;\\\\host\\share;" + Get(u"PATH")).c_str()));
  EXPECT_STREQ(std::getenv("PATH"), "/rt/lib:/usr/local/bin:/usr/bin") << "'..' resolved, unreachable UNC left out";
  setenv("PATH", original.c_str(), 1);
}

TEST_F(Environment, BufferProtocol) {
  SetEnvironmentVariableW(u"QV_ENV_TEST", u"12345");
  WCHAR wide[8];
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_ENV_TEST", wide, 5), 6u) << "size with the NUL";
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_ENV_TEST", nullptr, 0), 6u);
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_ENV_TEST", wide, 6), 5u);
  EXPECT_EQ(std::u16string(wide), u"12345");
  char narrow[128];
  EXPECT_EQ(GetEnvironmentVariableA("qv_env_test", narrow, 128), 5u);
  EXPECT_STREQ(narrow, "12345");
  EXPECT_EQ(GetEnvironmentVariableA("qv_env_test", narrow, 3), 6u);
  SetEnvironmentVariableW(u"QV_ENV_TEST", u"");
  // A return of 0 means either missing or empty, and only the last error tells them apart; 99
  // proves that the call wrote it.
  SetLastError(99);
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_ENV_TEST", wide, 8), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "set but empty";
  ASSERT_TRUE(SetEnvironmentVariableA("QV_ENV_TEST", "caf\xE9"));  // ANSI 1252
  EXPECT_STREQ(std::getenv("QV_ENV_TEST"), "caf\xC3\xA9");
  EXPECT_EQ(Get(u"QV_ENV_TEST"), u"caf\u00E9");
}

// An argument is quoted when it is empty or holds a space. Backslashes are doubled only before a
// quote: the one in a\b stays single, the one before the closing quote becomes two.
TEST(CommandLine, JoinsTheArgumentsWithWindowsQuoting) {
  struct Case {
    std::vector<std::string> arguments;
    std::u16string line;
  } cases[] = {
      {{"appstub", "-x"}, u"appstub -x"},
      {{"/opt/my app/appstub", ""}, u"\"/opt/my app/appstub\" \"\""},
      {{"say \"hi\""}, u"\"say \\\"hi\\\"\""},
      {{"a\\b c\\"}, u"\"a\\b c\\\\\""},
      {{"a\\b"}, u"a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::environment::JoinCommandLine(c.arguments), c.line);
  std::u16string line = GetCommandLineW();
  EXPECT_NE(line.find(u"win32_kernel_test"), std::u16string::npos);
  EXPECT_EQ(GetCommandLineW(), GetCommandLineW()) << "one stable buffer";
  EXPECT_NE(std::strlen(GetCommandLineA()), 0u);
}

}  // namespace
