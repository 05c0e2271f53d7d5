/*
 * Checks the printf family for 16-bit characters against Windows rules, which differ from those of
 * the C library in what %s and %S mean, in which conversions exist and in how output is cut off.
 * wsprintf has a fixed limit and no floating point, while swprintf and _snwprintf take a size and
 * differ in how they terminate. The last error, which is separate for each thread, is checked at
 * the end.
 */
#include "win32/errors.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Formats into a buffer longer than the 1024 units wsprintf can fill, and checks that the returned
// count matches the terminated text.
template <typename... T>
std::u16string Wide(const char16_t* format, T... args) {
  char16_t out[1100];
  int n = wsprintfW(out, format, args...);
  EXPECT_EQ(size_t(n), wcslen(out));
  return out;
}

TEST(WideFormat, ConversionsFollowWindows) {
  const char16_t* wideText = u"w\u00E9";
  const char* narrow = "nar";
  // The results are computed while the table is built. Values are cut to the width of their
  // conversion: 70000 as a 16-bit number is 70000 - 65536 = 4464, and -1 as %u is 4294967295.
  struct Case {
    std::u16string got, want;
  } cases[] = {
      {Wide(u"%s\\%s", u"C:\\apps", u"QVRUN.dll"), u"C:\\apps\\QVRUN.dll"},  // %s is wide
      {Wide(u"[%S]", narrow), u"[nar]"},
      {Wide(u"[%hs|%ls|%ws]", narrow, wideText, wideText), u"[nar|w\u00E9|w\u00E9]"},
      {Wide(u"%c%C%lc", char16_t(0x20AC), 'x', char16_t('y')), u"\u20ACxy"},
      {Wide(u"%d %i %u", -5, 7, -1), u"-5 7 4294967295"},
      {Wide(u"%ld %lu %lx %lX", LONG(-2), DWORD(4000000000u), DWORD(0xBEEF), DWORD(0xBEEF)),
       u"-2 4000000000 beef BEEF"},
      {Wide(u"%I64d %lld %I64u", INT64(-9000000000LL), INT64(1LL << 40), UINT64(~0ULL)),
       u"-9000000000 1099511627776 18446744073709551615"},
      {Wide(u"%04d|%02d|%.2u|%04u|%5.5lu|%05.5lu", 7, 123, 5u, 42u, DWORD(12), DWORD(12)),
       u"0007|123|05|0042|00012|00012"},
      {Wide(u"[%5d|%-5d|%05d|%-05d|%+d|% d]", 42, 42, -42, 42, 3, 3), u"[   42|42   |-0042|42   |+3| 3]"},
      {Wide(u"%3.3d", 5), u"005"},
      {Wide(u"%#x %#X %#o %o", 255u, 255u, 8u, 8u), u"0xff 0XFF 010 10"},
      {Wide(u"[%.0d]", 0), u"[]"},
      {Wide(u"%hd %hu", 70000, 70000), u"4464 4464"},
      {Wide(u"[%6s|%-6s|%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab|ab    |ab]"},
      {Wide(u"%*d|%-*d|%.*s", 4, 1, 3, 2, 1, u"xyz"), u"   1|2  |x"},
      {Wide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {Wide(u"100%% %u%%", 5u), u"100% 5%"},
      {Wide(u"Unknown - %d", 120), u"Unknown - 120"},
      {Wide(u"%s,%u,%u,%u", u"Tahoma", 40u, 18u, 0u), u"Tahoma,40,18,0"},
      {Wide(u"%f", 1.5), u"f"},  // wsprintf has no floating point conversions
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << qv::text::ToUtf8(c.want);
}

TEST(WideFormat, PointerHasFullWidthInUpperCase) {
  // Two digits for each byte: with 8-byte pointers, twelve zeros before ABCD.
  std::u16string want(2 * sizeof(void*) - 4, u'0');
  want += u"ABCD";
  EXPECT_EQ(Wide(u"%p", reinterpret_cast<void*>(uintptr_t(0xABCD))), want);
}

TEST(WideFormat, WsprintfStopsAt1023Characters) {
  std::u16string big(2000, u'x');
  // The filler shows where writing stops: 1023 characters, the NUL at index 1023, and index 1024
  // untouched.
  std::u16string out(1100, u'#');
  int n = wsprintfW(out.data(), u"%s", big.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], u'#');
}

TEST(WideFormat, NarrowFormatTakesNarrowStringsAndWideWithS) {
  char out[64];
  // In a narrow format the meanings swap: %s takes narrow text and %S wide.
  EXPECT_EQ(wsprintfA(out, "%s-%S-%ld", "a", u"b", LONG(-3)), 6);
  EXPECT_STREQ(out, "a-b--3");
}

TEST(WideFormat, BoundedFormsTruncateAsTheWindowsRunTime) {
  char16_t out[8];
  std::fill(std::begin(out), std::end(out), u'#');
  EXPECT_EQ(swprintf(out, 8, u"%s=%s", u"k", u"v"), 3);
  EXPECT_EQ(std::u16string(out), u"k=v");
  // The size includes the NUL, so four units hold "123" and its terminator.
  EXPECT_EQ(swprintf(out, 4, u"%d", 123456), -1);  // truncated, still terminated
  EXPECT_EQ(std::u16string(out), u"123");
  // "2.25|0.5" has eight characters, which leaves no room for the NUL: the last one is dropped and
  // the result is -1.
  EXPECT_EQ(swprintf(out, 8, u"%.2f|%g", 2.25, 0.5), -1);
  EXPECT_EQ(std::u16string(out), u"2.25|0.");

  // Refilled so that the fifth unit can show that no terminator was written.
  std::fill(std::begin(out), std::end(out), u'#');
  EXPECT_EQ(_snwprintf(out, 4, u"%s", u"abcd"), 4);  // exactly full: no terminator
  EXPECT_EQ(std::u16string(out, 5), u"abcd#");
  EXPECT_EQ(_snwprintf(out, 4, u"%s", u"abcde"), -1);
  EXPECT_EQ(_snwprintf(out, 8, u"%d", 42), 2);
  EXPECT_EQ(std::u16string(out), u"42");
  // With no buffer the answer is -1, not the length that would be needed.
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 42), -1);
}

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_INVALID_HANDLE);
  // Starts as 1, so the NO_ERROR expected below must come from the new thread.
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, DWORD(NO_ERROR));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
