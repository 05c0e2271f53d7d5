/*
 * Checks four helpers of the base library: a character search, the reduction of a pattern to its
 * core, the library refusal list and the default printer query. Tables pair each input with its
 * exact answer. Tests that override settings or make allocations fail put the normal state back at
 * their end, because later tests run in the same process.
 */
#include "qvbase.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FindCharInText, LooksOnlyAtTheGivenLength) {
  // The array has 8 elements with its final zero. Finding 'd' at 6 needs a search that passes the
  // zero at 4, so only the length ends it.
  const WCHAR text[] = u"ab\rc\0\rd";
  struct Case {
    WCHAR character;
    INT length;
    int index;  // -1: not found
  } cases[] = {{u'\r', 8, 2}, {u'\r', 2, -1}, {u'\r', 3, 2}, {u'd', 8, 6}, {0, 8, 4}, {u'a', 0, -1}, {u'a', -1, -1}};
  for (const Case& c : cases) {
    WCHAR* found = FindCharInText(text, c.character, c.length);
    EXPECT_EQ(found ? int(found - text) : -1, c.index) << int(c.character) << " in " << c.length;
  }
  EXPECT_EQ(FindCharInText(nullptr, u'a', 3), nullptr);
}

TEST(HostPatternCore, LeavesOutSingleStarsAndHalvesDoubledOnes) {
  struct Case {
    const WCHAR* pattern;
    const WCHAR* core;
  } cases[] = {{u"word", u"word"},  {u"*ord", u"ord"}, {u"w*d", u"wd"},   {u"wor*", u"wor"},
               {u"*ab*c*", u"abc"}, {u"a**b", u"a*b"}, {u"a??b", u"a?b"}, {u"a?b", u"a?b"},
               {u"***", u"*"},      {u"????", u"??"},  {u"", u""},        {u"a***?", u"a*?"}};
  // In "***" a pair gives one star and the odd third star is dropped, while an odd question mark
  // stays, as in "a?b".
  for (const Case& c : cases) {
    WCHAR* core = HostPatternCore(c.pattern);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(std::u16string(core), std::u16string(c.core)) << std::u16string(c.pattern).size();
    HostFree(core);
  }
  EXPECT_EQ(HostPatternCore(nullptr), nullptr);
  long before = qv::host::LiveAllocations();
  qv::host::FailAllocations(0, 1);
  EXPECT_EQ(HostPatternCore(u"abc"), nullptr);
  qv::host::FailAllocations(0, 0);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST(IsLibraryLoadAllowed, RefusesOnlyListedNames) {
  // The entries mix both separators, stray blanks, capitals and a full path, yet all three are
  // matched by bare file name without regard to case.
  qv::settings::Override("RefusedLibraries", " qvgrid.dll ; QVENV,C:\\x\\qvgridpaint.dll");
  struct Case {
    const WCHAR* name;
    BOOL allowed;
  } cases[] = {{u"qvgrid.dll", FALSE}, {u"QVGRID.DLL", FALSE},      {u"C:\\rt\\qvgrid.dll", FALSE},
               {u"qvenv.dll", FALSE},  {u"qvgridpaint.dll", FALSE}, {u"qvgrid", FALSE},  // LoadLibrary adds ".dll"
               {u"qvgrid.dl", TRUE},   {u"qvtexts.dll", TRUE},      {nullptr, FALSE}};
  for (const Case& c : cases)
    EXPECT_EQ(IsLibraryLoadAllowed(c.name), c.allowed) << qv::text::ToUtf8(c.name ? c.name : u"(null)");
  qv::settings::Override("RefusedLibraries", "");
  EXPECT_TRUE(IsLibraryLoadAllowed(u"qvgrid.dll"));
  qv::settings::ClearOverrides();
}

TEST(GetDefaultPrinterNames, AnswersTheDefaultDeviceOrNone) {
  WCHAR driver[64], device[64], port[64];
  qv::settings::Override("PrintersFile", "");
  EXPECT_TRUE(GetDefaultPrinterNames(driver, device, port, 64));
  EXPECT_EQ(std::u16string(driver), u"winspool");
  EXPECT_EQ(std::u16string(device), u"Quivane PDF");
  EXPECT_EQ(std::u16string(port), u"PDF:");
  // A capacity of 5 leaves room for four characters and the zero, and names that are not wanted
  // may be null.
  EXPECT_TRUE(GetDefaultPrinterNames(nullptr, device, nullptr, 5));
  EXPECT_EQ(std::u16string(device), u"Quiv") << "cut to the buffer with its terminator";
  qv::settings::Override("PrintersFile", "none");
  EXPECT_FALSE(GetDefaultPrinterNames(driver, device, port, 64));
  EXPECT_EQ(std::u16string(device), u"");
  qv::settings::ClearOverrides();
}

}  // namespace
