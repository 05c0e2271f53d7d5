/*
 * Checks the defaults given to a new or reinitialised document, together with the helpers that
 * convert, parse and format its measures and stamp its save date. Page measures exist twice, in
 * units and in device pixels, and the tests follow both through a change of unit. The last
 * argument of InitDocumentDefaults decides whether the measures are set up anew or only the unit
 * and display flags are reset. Conversions drop the fraction, so the expected numbers are cut, not
 * rounded.
 */
#include "store_fixture.h"

#include "document_defaults.h"
#include "notify.h"

#include "test_folders.h"
#include "win32/profile.h"
#include "win32/time.h"

using namespace richpane;

namespace {

using store_test::Received;

class DocumentDefaultsTest : public store_test::StoreFixture {
 protected:
  // Returns a copy, so a test can alter the metrics without touching the device entry.
  PageMetrics Page() {
    PageMetricsRecord page;
    GetPageMetrics(s.deviceIndex, &page);
    return page.metrics;
  }
};

TEST_F(DocumentDefaultsTest, ANewDocumentMeasuresIn2540UnitsWithTahoma) {
  EXPECT_EQ(s.unitsPerInch, 2540);
  EXPECT_EQ(s.defaultTabUnits, 1500);
  ASSERT_EQ(Page().dpiX, 600);
  // 1500 * 600 / 2540 = 354.3, cut to 354.
  EXPECT_EQ(s.defaultTab, 354);
  EXPECT_EQ(s.displayFlags & 0x3, 0x3);
  PageMetrics page = Page();
  EXPECT_EQ(s.leftMargin, UnitsToDeviceX(&s, &page, s.leftMarginUnits));
  EXPECT_EQ(d.fontTable->EntryAt(s.caretFont).size, 40);
}

TEST_F(DocumentDefaultsTest, ReinitialisingOnlyResetsUnitsAndDisplayFlags) {
  s.unitsPerInch = 1440;
  s.displayFlags = 0xFFFF;
  WORD tab = s.defaultTab;
  // With TRUE the unit goes back to 2540 even though another was set, while the tab keeps its
  // value.
  ASSERT_EQ(InitDocumentDefaults(EngineContext{window, &d, &s, &heap}, nullptr, TRUE), 1);
  EXPECT_EQ(s.unitsPerInch, 2540);
  EXPECT_EQ(s.displayFlags, 0xE08B);
  EXPECT_EQ(s.defaultTab, tab);
  EXPECT_EQ(Received(), std::vector<WPARAM>{IWN_INITDEFAULTS});
}

TEST_F(DocumentDefaultsTest, AnotherUnitIsKeptWithItsMeasuresConverted) {
  s.unitsPerInch = 1440;
  s.leftMarginUnits = 1440;  // one inch
  s.textWidthUnits = 9360;
  // With FALSE the unit already set stays, and the default measures are converted from 2540 into
  // it.
  ASSERT_EQ(InitDocumentDefaults(EngineContext{window, &d, &s, &heap}, nullptr, FALSE), 1);
  EXPECT_EQ(s.unitsPerInch, 1440);
  EXPECT_EQ(s.leftMargin, 600);
  EXPECT_EQ(s.leftMarginUnits, 1440);
  EXPECT_EQ(s.textWidth, 3900);  // 16510 units of 2540 at 600 dpi
  EXPECT_EQ(s.textWidthUnits, 9360);
  // 1500 * 1440 / 2540 = 850.4, cut to 850.
  EXPECT_EQ(s.defaultTabUnits, 850);
  EXPECT_EQ(s.defaultTab, 354);
  EXPECT_EQ(d.fontTable->count, 1) << "the default font is found again";
}

TEST_F(DocumentDefaultsTest, WithoutAFontTheDocumentIsNotMade) {
  FontTable* fonts = d.fontTable;
  d.fontTable = nullptr;
  EXPECT_EQ(InitDocumentDefaults(EngineContext{window, &d, &s, &heap}, nullptr, FALSE), 0);
  // Put back so that the fixture again finds the table it built.
  d.fontTable = fonts;
}

TEST_F(DocumentDefaultsTest, RescaleAndConversionsTruncate) {
  s.textWidthUnits = 16510;
  s.defaultTabUnits = 1500;
  RescalePageFields(&s, 1440);
  // 16510 / 2540 is 6.5 inches, and 6.5 * 1440 = 9360.
  EXPECT_EQ(s.textWidthUnits, 9360);
  EXPECT_EQ(s.defaultTabUnits, 850);
  s.unitsPerInch = 2540;
  PageMetrics page = Page();
  // 100 * 600 / 2540 = 23.6, cut to 23; the negative value mirrors it.
  EXPECT_EQ(UnitsToDeviceX(&s, &page, 100), 23);
  EXPECT_EQ(UnitsToDeviceX(&s, &page, -100), -23);
  EXPECT_EQ(DeviceToUnitsX(&s, &page, 600), 2540);
  EXPECT_EQ(DeviceToUnitsX(&s, &page, -23), -97);
  // Differs from dpiX, which shows that the vertical conversion reads its own resolution.
  page.dpiY = 300;
  EXPECT_EQ(UnitsToDeviceY(&s, &page, 2540), 300);
}

TEST(DecimalMeasures, ParseTakesAtMostThreeDecimals) {
  struct Case {
    const char16_t* text;
    // Comma and point both separate. Digits past the third are dropped, other text ends the
    // number, and a second separator is skipped, so "2,5.7" gives 570 thousandths.
    LONG whole, thousandths;
  } cases[] = {{u"12,5", 12, 500}, {u"3.14159", 3, 141}, {u"7", 7, 0}, {u"1 cm", 1, 0},
               {u"0.05", 0, 50},   {u"2,5.7", 2, 570},   {u"", 0, 0}};
  for (const Case& c : cases) {
    // Starts at -1 so that an expected 0 proves the fraction was written, even for empty text.
    LONG fraction = -1;
    EXPECT_EQ(ParseDecimalMeasure(c.text, &fraction), c.whole);
    EXPECT_EQ(fraction, c.thousandths);
  }
}

TEST(DecimalMeasures, FormatUsesTheProfileSeparator) {
  qv::test::TempFolder folder;
  // Sends the profile write below into the temporary folder.
  qv::settings::Override("ProfileFile", folder.At("win.ini"));
  qv::settings::Override("UiLanguage", "0x407");  // German: "," until the profile names another
  WCHAR buffer[32];
  EXPECT_EQ(std::u16string(FormatMeasure(buffer, 2, 500)), u"2,50");
  WriteProfileStringW(u"intl", u"sDecimal", u".");
  // Two decimals are shown and the third is rounded: 5 thousandths become .01.
  EXPECT_EQ(std::u16string(FormatMeasure(buffer, 12, 5)), u"12.01");
  EXPECT_EQ(std::u16string(FormatMeasure(buffer, 0, 0)), u"0.00");
  qv::settings::ClearOverrides();
}

TEST(MessageText, WidePrintfIntoTheCallersBuffer) {
  WCHAR buffer[16];
  struct Case {
    // Counts characters with the terminator: the 12-character result needs 13, so 12 cuts it.
    size_t size;
    int result;
    std::u16string text;
  } cases[] = {
      {16, 12, u"Tahoma,40,18"}, {12, -1, u"Tahoma,40,1"},  // one short: cut and terminated
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatMessageText(buffer, c.size, u"%s,%u,%d", u"Tahoma", 40u, 18), c.result) << c.size;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
  }
  EXPECT_EQ(FormatMessageText(buffer, 16, u"%.2f", 2.5), 4);
  EXPECT_EQ(std::u16string(buffer), u"2.50");
  EXPECT_EQ(FormatMessageText(nullptr, 16, u"x"), -1);
  EXPECT_EQ(FormatMessageText(buffer, 16, nullptr), -1);
}

TEST_F(DocumentDefaultsTest, SaveDateStampOnAFixedClock) {
  // With no offset the local time equals UTC, whatever the zone of the machine.
  qv::clock::SetUtcOffset(0);
  qv::clock::SetManual(0, 1766331045000LL);  // 2025-12-21 15:30:45 UTC
  TextHandle stamp = 0;
  ASSERT_EQ(StampSaveDate(&heap, &stamp), 1);
  ASSERT_NE(stamp, 0u);
  auto* text = static_cast<const char16_t*>(TextHeapLock(&heap, stamp));
  // The hour is on the twelve-hour clock without a morning or afternoon mark: 15:30:45 becomes
  // 03.30.45.
  EXPECT_EQ(std::u16string(text), u"2025-12-21-03.30.45");
  TextHeapUnlock(&heap, stamp);
  qv::clock::Advance(1000);
  // The handle now holds the first stamp; the text is locked again through it because the call may
  // replace it.
  ASSERT_EQ(StampSaveDate(&heap, &stamp), 1);
  text = static_cast<const char16_t*>(TextHeapLock(&heap, stamp));
  EXPECT_EQ(std::u16string(text), u"2025-12-21-03.30.46");
  TextHeapUnlock(&heap, stamp);
  TextHeapFree(&heap, stamp);
  qv::clock::SetReal();
  qv::clock::SetUtcOffset(std::nullopt);
}

}  // namespace
