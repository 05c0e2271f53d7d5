/*
 * Checks two lookups that share one set of string numbers: PaperKeyName turns a number into a
 * resource key, and LoadStringW turns it into English text. The key table has to be built before
 * keys are looked up.
 */
#include "paper_keys.h"

#include <gtest/gtest.h>

#include <string>

using namespace richpane;

namespace {

TEST(PaperKeys, KeysByStringNumber) {
  BuildPaperKeyTable();
  struct Case {
    DWORD id;
    const char16_t* key;
  } cases[] = {{kPaperKeyFirst, u"IDS_RTC_DMPAPER_FIRST"},
               {kPaperKeyFirst + 1, u"IDS_RTC_DMPAPER_LETTER"},
               {kPaperKeyFirst + 9, u"IDS_RTC_DMPAPER_A4"},
               {3700, u"IDS_RTC_DMPAPER_FANFOLD_LGL_GERMAN"},
               {kPaperKeyFirst + 42, u"IDS_RTC_DMPAPER_LAST"},
               {3703, u"IDS_RTC_DMBIN_FIRST"},
               {3704, u"IDS_RTC_DMBIN_UPPER"},
               {3715, u"IDS_RTC_DMBIN_CASSETTE"},
               {3716, u"IDS_RTC_DMBIN_LAST"},
               {kPaperKeyFirst + 43, u""},
               {3717, u""}};
  // Numbers without a key give an empty string, not null, so building a string from the result is
  // valid for each case.
  for (const Case& c : cases) EXPECT_EQ(std::u16string(PaperKeyName(c.id)), c.key) << c.id;
}

TEST(PaperKeys, OwnStringTableHoldsTheEnglishNames) {
  struct Case {
    UINT id;
    const char16_t* text;
  } cases[] = {{3660, u"Letter 8 1/2 x 11 in"},
               {3668, u"A4 210 x 297 mm"},
               {3688, u"Envelope C3  324 x 458 mm"},
               {3700, u"German Legal Fanfold 8 1/2 x 13 in"},
               {3702, u"Unknown - %d"},
               {3704, u"Upper Tray"},
               {3715, u"Cassette"}};
  for (const Case& c : cases) {
    WCHAR text[100];
    int n = LoadStringW(nullptr, c.id, text, 100);
    EXPECT_EQ(std::u16string(text, size_t(n)), c.text) << c.id;
  }
  // The FIRST and LAST markers of both ranges have keys but no text, so loading them returns
  // length 0.
  for (UINT none : {3659u, 3701u, 3703u, 3716u}) {
    WCHAR text[10];
    EXPECT_EQ(LoadStringW(nullptr, none, text, 10), 0) << none;
  }
}

}  // namespace
