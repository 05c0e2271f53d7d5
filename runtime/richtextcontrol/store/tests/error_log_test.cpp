/*
 * Checks the text that an error log builds from its flags, resource id, number and text, and the
 * fixed answers of a few exported entry points. The log tests work on the one object TheErrorLog
 * returns, so they call Reset before filling its fields, then FormatText, then read result.
 */
#include "error_log.h"
#include "library.h"

#include <gtest/gtest.h>

using namespace richpane;

namespace {

struct Case {
  DWORD flags;
  LONG resourceId;
  UINT64 number;
  const char16_t* text;
  const char16_t* expected;
};

class ErrorLogFormat : public testing::TestWithParam<Case> {};

TEST_P(ErrorLogFormat, BuildsTheText) {
  const Case& c = GetParam();
  CErrorLog& log = TheErrorLog();
  log.Reset();
  log.flags = c.flags;
  log.resourceId = c.resourceId;
  log.number = c.number;
  log.text = c.text;
  EXPECT_EQ(log.FormatText(), 1);
  EXPECT_EQ(std::u16string(log.result.c_str()), c.expected);
}

// The flags decide how the number is read. 4294967295 under 0x02 prints as -1, while UINT64(-1)
// under 0x12 prints unsigned with all 64 bits. Adding 0x08 to 0x02 drops the 12 and leaves the
// text without its leading space.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorLogFormat,
                         testing::Values(Case{0x22, 0, UINT64(-5), u"", u"-5"}, Case{0x02, 0, 4294967295u, u"", u"-1"},
                                         Case{0x04, 0, 0, u"x", u" x"}, Case{0, 0, 0, u"", u"(null)"},
                                         Case{0x12, 0, UINT64(-1), u"", u"18446744073709551615"},
                                         Case{0x22, 0, 0x8000000000000000ull, u"", u"-9223372036854775808"},
                                         Case{0x01 | 0x02 | 0x04, 3704, 7, u"now", u"Upper Tray7 now"},
                                         Case{0x02 | 0x08, 0, 12, u"only", u"only"}, Case{0x08, 0, 0, u"", u"(null)"}));

TEST(ErrorLog, MissingStringLeavesTheResultAlone) {
  CErrorLog& log = TheErrorLog();
  log.Reset();
  log.flags = 0x04;
  log.text = u"kept";
  ASSERT_EQ(log.FormatText(), 1);
  // No Reset comes between the two calls, so a failed lookup that cleared result would show here.
  log.flags = 0x01;
  log.resourceId = 9999;
  EXPECT_EQ(log.FormatText(), 0);
  EXPECT_EQ(std::u16string(log.result.c_str()), u" kept");
  log.Reset();
  EXPECT_TRUE(log.result.empty());
  EXPECT_EQ(log.flags, 0u);
}

TEST(FixedExports, VersionAndInertEntries) {
  EXPECT_EQ(InkweaveVersion(), 262367);
  EXPECT_EQ(InkweaveFlags(), 0);
  EXPECT_EQ(InkweaveInfo(), 0);
  EXPECT_EQ(InkweaveStyle(), 0);
  EXPECT_EQ(InkweaveDlgFn(nullptr, 0, 0, 0), 0);
}

}  // namespace
