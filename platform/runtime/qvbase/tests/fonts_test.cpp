/*
 * Creates the same font from a LOGFONTW and from separate fields, reads both back, and checks that
 * the module exports the two functions by ordinal and by name.
 */
#include "qvbase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(QvbaseFonts, FromLogFontAndFromFields) {
  LOGFONTW asked{};
  asked.lfHeight = -11;
  asked.lfWeight = 400;
  asked.lfPitchAndFamily = 34;
  // Twelve bytes are the six UTF-16 units of the name; the terminator comes from the zeroed
  // structure.
  std::memcpy(asked.lfFaceName, u"Tahoma", 12);
  HFONT a = CreateFontFromLogFont(&asked);
  HFONT b = CreateFontFromFields(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 34, u"Tahoma");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // each call makes a font of the caller's
  LOGFONTW la{}, lb{};
  GetObjectW(a, sizeof(la), &la);
  GetObjectW(b, sizeof(lb), &lb);
  // Compares whole structures, so the unused tail of the face name must also come back as zeros.
  EXPECT_EQ(std::memcmp(&la, &asked, sizeof(la)), 0);
  EXPECT_EQ(std::memcmp(&lb, &asked, sizeof(lb)), 0);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(b));
  HMODULE qvbase = GetModuleHandleW(u"QVBASE.DLL");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(qvbase, MAKEINTRESOURCEA(279))),
            reinterpret_cast<void*>(&CreateFontFromLogFont));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(qvbase, "CreateFontFromFields")),
            reinterpret_cast<void*>(&CreateFontFromFields));
}

}  // namespace
