/*
 * Checks which marked texts resolve to passwords and which secrets files are refused. The fixture
 * writes a file in a temporary folder and points the setting at it; the object is created
 * afterwards, so the file's state at that moment decides the result. A separate test pins the
 * order of the virtual slots.
 */
#include "qvops.h"
#include "test_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "win32/settings.h"

namespace {

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.At("secrets");
    // The extra blanks show that names and values are trimmed at the ends but keep inner blanks.
    std::ofstream(path_) << "# profiles\nsales = s3cret\n  spaced name = p w  \n";
    // The mode of a new file depends on the umask, so it is set explicitly; group or other access
    // would get the file refused.
    chmod(path_.c_str(), 0600);
    qv::settings::Override("QvopsSecretsFile", path_);
  }
  void TearDown() override { qv::settings::ClearOverrides(); }
  std::u16string Resolve(const char16_t* text, BOOL expected) {
    ISysFuncInterface* functions = CreateSysFuncInterface(0);
    EXPECT_NE(functions, nullptr);
    if (!functions) return u"";
    WCHAR output[kResolvedTextCapacity];
    EXPECT_EQ(functions->ResolveText(text, output), expected) << qv::text::ToUtf8(text);
    functions->Release();
    return output;
  }
  // Must stay declared before folder_, whose initialiser reads it.
  qv::test::TempFolder temp_{"qvops"};
  std::string folder_ = temp_.Path().string(), path_;
};

TEST_F(Secrets, MarkedNamesResolveToTheirMarkedPassword) {
  EXPECT_EQ(Resolve(u"%{{sales}}%", TRUE), u"%{{s3cret}}%");
  EXPECT_EQ(Resolve(u"%{{spaced name}}%", TRUE), u"%{{p w}}%");
}

TEST_F(Secrets, UnmarkedOrUnknownTextsAreNotResolved) {
  // "%{{}}%" is exactly six characters, so it passes the mark check and fails on its empty name.
  for (const char16_t* text : {u"sales", u"%{{sales}}", u"{{sales}}%", u"%{{}}%", u"%{{nobody}}%", u"%{{# profiles}}%"})
    EXPECT_EQ(Resolve(text, FALSE), u"");
}

TEST_F(Secrets, AFileOthersCanReadIsRefused) {
  // Each mode adds one bit to 0600: group read, others read, group write.
  for (mode_t mode : {0640, 0604, 0620}) {
    chmod(path_.c_str(), mode);
    EXPECT_EQ(CreateSysFuncInterface(0), nullptr) << std::oct << mode;
  }
}

TEST_F(Secrets, NoFileNoObject) {
  qv::settings::Override("QvopsSecretsFile", folder_ + "/missing");
  EXPECT_EQ(CreateSysFuncInterface(0), nullptr);
  qv::settings::Override("QvopsSecretsFile", "");
  EXPECT_EQ(CreateSysFuncInterface(0), nullptr);
  // A folder exists but is not a regular file.
  qv::settings::Override("QvopsSecretsFile", folder_);
  EXPECT_EQ(CreateSysFuncInterface(0), nullptr);
}

// A pointer to a virtual member holds 1 + the slot's byte offset in the table (Itanium ABI).
template <typename Member>
size_t Slot(Member member) {
  // Copies the first word of the member pointer. With 8-byte pointers, slot 2 is held as 17, and
  // (17 - 1) / 8 gives 2.
  uintptr_t value;
  std::memcpy(&value, &member, sizeof value);
  return (value - 1) / sizeof(void*);
}

TEST(SysFuncSlots, SlotsInTheirOrder) {
  EXPECT_EQ(Slot(&ISysFuncInterface::GetVersion), 0u);
  EXPECT_EQ(Slot(&ISysFuncInterface::ResolveText), 1u);
  EXPECT_EQ(Slot(&ISysFuncInterface::Release), 2u);
}

}  // namespace
