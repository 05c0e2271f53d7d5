/*
 * Exercises the font table: size conversion, lookup and appending of entries, the measured screen
 * and printer halves of each font, remembered extents, and locking. Fonts go in through FindOrAdd
 * or AddEntry and are named afterwards by index. GetMetrics then hands out a locked record, which
 * UnlockMetrics must release. Entry 0 is the Tahoma font the fixture's document starts with, so a
 * test's own fonts begin at index 1. Expected widths come from the synthetic font formula, not
 * from fonts of the machine.
 */
#include "store_fixture.h"

#include "notify.h"
#include "win32/strings.h"

#include <cstring>
#include <vector>

using namespace richpane;

namespace {

using store_test::Received;

// The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face stays
// terminated even when the name is too long. An empty face leaves the field empty, which FindOrAdd
// treats as a request for the caret font's face.
CharFormat Description(const std::u16string& face, WORD size, BYTE charSet = DEFAULT_CHARSET, LONG height = 0) {
  CharFormat f{};
  f.size = size;
  f.font.lfHeight = height;
  f.font.lfCharSet = charSet;
  face.copy(f.font.lfFaceName, LF_FACESIZE - 1);
  return f;
}

class FontTableTest : public store_test::StoreFixture {
 protected:
  FontTable& fonts() { return *d.fontTable; }
  // The half is copied while the record is locked, and the lock is given back before returning.
  // Callers can therefore keep the result across later additions that move or release records.
  FontMetricsHalf Half(WORD index, int half) {
    FontMetrics* m = fonts().GetMetrics(index);
    FontMetricsHalf h = m->half[half];
    fonts().UnlockMetrics(index);
    return h;
  }
  // Passes the size both as size and as lfHeight, since kMeasureQuarterPoints is the unit given
  // for the height. Returns the entry's index, or kNoFont on failure.
  WORD Add(const std::u16string& face, WORD size, BYTE charSet = DEFAULT_CHARSET, BYTE style = 0) {
    CharFormat f = Description(face, size, charSet, size);  // the height holds quarter points too
    return fonts().FindOrAdd(&f, style, kMeasureQuarterPoints);
  }
};

TEST(FontSizeRule, HeightsToQuarterPoints) {
  // The sizes agree with rounding twice: to quarter points, then to whole points, halves going up.
  // At 96 dpi, 14 pixels are 14 * 288 / 96 = 42 quarter points, which become 44. At 7200 dpi, 138
  // gives 5.52, then 6, then 8, while 137 gives 5.48, then 5, then 4.
  struct Case {
    LONG height, dpi;
    SHORT size;
  } cases[] = {{-16, 96, 48},  {-13, 96, 40},  {-12, 96, 36}, {-14, 96, 44},
               {137, 7200, 4}, {138, 7200, 8}, {-50, 600, 24}};
  for (const Case& c : cases) EXPECT_EQ(SizeFromHeight(c.height, c.dpi), c.size) << c.height << " at " << c.dpi;
}

TEST_F(FontTableTest, QuarterPointsOnScreenAndPrinter) {
  HDC screen = GetDC(nullptr);
  // 40 quarter points are 10 points, and 10 * 96 / 72 = 13.3 gives 13 pixels. The sign of the size
  // is dropped, as the next line shows. The printer's 83 fits 600 dpi in the same way: 10 * 600 /
  // 72 = 83.3.
  EXPECT_EQ(QuarterPointsToDevice(screen, 40), 13);
  EXPECT_EQ(QuarterPointsToDevice(screen, -40), 13);
  EXPECT_EQ(QuarterPointsToDevice(GetPrinterIC(s.deviceIndex), 40), 83);
  // 16 screen pixels at 96 dpi become 16 * 600 / 96 = 100 printer units, again without the sign.
  EXPECT_EQ(ScaleBetweenDCs(screen, GetPrinterIC(s.deviceIndex), -16), 100);
  ReleaseDC(nullptr, screen);
}

TEST_F(FontTableTest, TheDefaultFontIsMeasuredWithTheSyntheticMetrics) {
  ASSERT_EQ(fonts().count, 1);
  EXPECT_EQ(s.caretFont, 0);
  FontEntry tahoma = fonts().EntryAt(0);
  EXPECT_EQ(tahoma.size, 40);
  WCHAR face[LF_FACESIZE];
  GetAtomNameW(tahoma.face, face, LF_FACESIZE);
  EXPECT_EQ(std::u16string(face), u"Tahoma");
  FontMetricsHalf screen = Half(0, kScreenHalf), printer = Half(0, kPrinterHalf);
  // Negative heights ask GDI for the character height without internal leading, so the 13 and 83
  // units of a 10 point font appear here negated.
  EXPECT_EQ(screen.font.lfHeight, -13);
  EXPECT_EQ(printer.font.lfHeight, -83);
  for (char16_t c : {u'a', u'M', u'i', u'7', u' '}) {
    EXPECT_EQ(screen.widths[c], qv::gdi::SyntheticAdvance(c, 13, false, false)) << char(c);
    EXPECT_EQ(printer.widths[c], qv::gdi::SyntheticAdvance(c, 83, false, false)) << char(c);
  }
  // tmHeight includes the internal leading. Taking that away leaves the 13 pixels that were asked
  // for.
  EXPECT_EQ(screen.text.tmHeight - screen.text.tmInternalLeading, 13);
}

TEST_F(FontTableTest, LookupsFindOrAppendOneEntry) {
  WORD arial = Add(u"Arial", 48);
  ASSERT_NE(arial, kNoFont);
  EXPECT_EQ(Add(u"Arial", 48), arial);
  EXPECT_EQ(fonts().count, 2);
  // The character set is part of what a lookup matches, so the same face and size with another set
  // appends a third entry.
  EXPECT_NE(Add(u"Arial", 48, ANSI_CHARSET), arial);
  // Without a face the caret font's face is taken and written into the description.
  CharFormat faceless = Description(u"", 40);
  EXPECT_EQ(fonts().FindOrAdd(&faceless, 0, kMeasureQuarterPoints), 0);
  EXPECT_EQ(std::u16string(faceless.font.lfFaceName), u"Tahoma");
  // A size of 0 comes from the height: -16 screen pixels are 48 quarter points.
  CharFormat byHeight = Description(u"Arial", 0, DEFAULT_CHARSET, -16);
  EXPECT_EQ(fonts().FindOrAdd(&byHeight, 0, kMeasureScreen), arial);
  // The three entries are Tahoma and the two Arials with different character sets. The faceless
  // lookup and the lookup by height both found existing entries.
  EXPECT_EQ(fonts().count, 3);
}

TEST_F(FontTableTest, StyleOnlyLookupsUseCharacterSetOne) {
  // With no description, face and size come from the caret font and only the style is given.
  WORD bold = fonts().FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  ASSERT_NE(bold, kNoFont);
  EXPECT_EQ(fonts().FindOrAdd(nullptr, kStyleBold, kMeasureScreen), bold);
  FontEntry entry = fonts().EntryAt(bold);
  EXPECT_EQ(entry.charSet, 1u);
  EXPECT_EQ(entry.style, kStyleBold);
  EXPECT_EQ(Half(bold, kPrinterHalf).font.lfWeight, FW_BOLD);
  EXPECT_EQ(Half(bold, kScreenHalf).widths[u'a'], qv::gdi::SyntheticAdvance(u'a', 13, false, true));
  // The caret entry's own character set does not count: a derived entry is appended.
  WORD ansi = Add(u"Arial", 40, ANSI_CHARSET);
  // The caret font is now an entry with ANSI_CHARSET. If a lookup without a description took over
  // the caret's set, it would find this same entry again.
  s.caretFont = ansi;
  WORD derived = fonts().FindOrAdd(nullptr, 0, kMeasureScreen);
  EXPECT_NE(derived, ansi);
  EXPECT_EQ(fonts().EntryAt(derived).charSet, 1u);
}

// The result tells which property differs: 0 for none, 1 for the face, 2 for the size, 4 for the
// style and 5 for the character set. Apart from the comparison with entry 0, each pair is made to
// differ in one property only.
TEST_F(FontTableTest, CompareEntries) {
  WORD arial = Add(u"Arial", 40), arialAnsi = Add(u"Arial", 40, ANSI_CHARSET), big = Add(u"Arial", 44),
       bold = Add(u"Arial", 40, DEFAULT_CHARSET, kStyleBold);
  EXPECT_EQ(fonts().CompareEntries(arial, arial), 0);
  EXPECT_EQ(fonts().CompareEntries(arial, arialAnsi), 5);
  // Entry 0 is Tahoma, also of size 40, so it is the face that sets the two apart.
  EXPECT_EQ(fonts().CompareEntries(arial, 0), 1);
  EXPECT_EQ(fonts().CompareEntries(arial, big), 2);
  EXPECT_EQ(fonts().CompareEntries(arial, bold), 4);
}

TEST_F(FontTableTest, CourierOfSixteenPixelsHasItsOwnAscentAndDescent) {
  WORD courier = Add(u"Courier", 48);
  FontMetricsHalf screen = Half(courier, kScreenHalf);
  // The face asked for was Courier, but the measured half reports the face that took its place.
  EXPECT_EQ(std::u16string(screen.font.lfFaceName), u"Courier New");
  EXPECT_EQ(screen.font.lfHeight, -16);
  EXPECT_EQ(screen.text.tmAscent, 14);
  EXPECT_EQ(screen.text.tmDescent, 5);
  // 48 quarter points are 100 units on the printer. With 13 units of leading the height is 113,
  // its rounded fifth, 23, is the descent, and 90 remain for the ascent.
  EXPECT_EQ(Half(courier, kPrinterHalf).text.tmAscent, 100 + 13 - 23);  // not on the printer half
  WORD arial = Add(u"Arial", 48);
  EXPECT_EQ(Half(arial, kScreenHalf).text.tmDescent, 4);  // Arial keeps its own: 18 / 5 rounded
}

// A half's width table holds each character's extent on the context, less the overhang: with and
// without extra character spacing, in device units and in a mapping that scales them.
TEST(FontTextMetrics, WidthsAreTheExtentsOfEachCharacter) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -17;
  // Ten bytes are the five letters without a terminator. The zeroed structure supplies it.
  std::memcpy(lf.lfFaceName, u"Arial", 10);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  for (bool scaled : {false, true})
    for (int extra : {0, 3}) {
      SetMapMode(dc, scaled ? MM_ANISOTROPIC : MM_TEXT);
      if (scaled) {
        // The extents have an effect only in a scaling map mode, so they follow SetMapMode. Three
        // logical units then cover two device units, which makes rounding visible in the widths.
        SetWindowExtEx(dc, 3, 3, nullptr);
        SetViewportExtEx(dc, 2, 2, nullptr);
      }
      SetTextCharacterExtra(dc, extra);
      FontMetrics record{};
      GetFontTextMetrics(dc, &record, kScreenHalf);
      const FontMetricsHalf& h = record.half[kScreenHalf];
      for (int c = 0; c < 256; ++c) {
        WCHAR ch = WCHAR(c);
        SIZE size{};
        // Each character is measured alone, so the extra spacing is included once. A table filled
        // by measuring runs of characters and dividing would differ under the scaled mapping.
        GetTextExtentPoint32W(dc, &ch, 1, &size);
        EXPECT_EQ(h.widths[c], WORD(size.cx - h.text.tmOverhang))
            << "character " << c << " extra " << extra << " scaled " << scaled;
      }
    }
  // GDI does not delete a font that is still selected into a context, so the old one goes back in
  // first.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST_F(FontTableTest, LowResourcesAreReportedOncePerNewMinimum) {
  LOGFONTW font = Half(0, kScreenHalf).font;
  // Sets the reported memory load, then creates a font, the step at which resources are checked.
  // The font itself is not needed and is deleted at once.
  auto createAt = [&](DWORD load) {
    MEMORYSTATUS status{};
    status.dwMemoryLoad = load;
    qv::memory::SetMemoryStatus(status);
    DeleteObject(fonts().CreateFontChecked(&font));
  };
  for (DWORD load : {70u, 80u, 82u, 81u, 70u, 80u}) createAt(load);
  // Six creations give three notices, so a load that brings no new low is passed over silently.
  // The recorded minimum ends at 20, which is 100 less the last load of 80.
  EXPECT_EQ(Received(), (std::vector<WPARAM>{IWN_LOWRESOURCES, IWN_LOWRESOURCES, IWN_LOWRESOURCES}));
  EXPECT_EQ(s.lowestResources, 20);
  EXPECT_EQ(s.notification.value, 20);
}

TEST_F(FontTableTest, MetricsAreMeasuredOnDemand) {
  fonts().ReleaseMetrics();
  // LockRecord hands out the record as it stands, without measuring. That is how the test can see
  // the screen half still empty, where GetMetrics would fill it first. It takes a lock too, so
  // UnlockMetrics must follow.
  FontMetrics* raw = fonts().LockRecord(0);
  EXPECT_EQ(raw->half[kScreenHalf].measured, 0);
  EXPECT_EQ(raw->half[kPrinterHalf].measured, 1);
  fonts().UnlockMetrics(0);
  EXPECT_EQ(Half(0, kScreenHalf).measured, 1);
  // With measuring switched off, AddEntry still appends the font and GetMetrics still returns a
  // record, but its halves stay unmeasured. A reader has to look at measured before trusting the
  // widths.
  fonts().measuring = 0;
  SHORT added = fonts().AddEntry(u"Arial", 40, 0, DEFAULT_CHARSET);
  ASSERT_GE(added, 0);
  EXPECT_EQ(Half(WORD(added), kScreenHalf).measured, 0) << "handed out unmeasured while switched off";
  fonts().measuring = 1;
  // Nothing has to be added again after switching measuring back on: the next read of the record
  // fills the half.
  FontMetricsHalf printer = Half(WORD(added), kPrinterHalf);
  EXPECT_EQ(printer.measured, 1);
  EXPECT_EQ(printer.font.lfHeight, -83);
  EXPECT_EQ(fonts().RebuildMetrics(), 1);
  EXPECT_EQ(Half(0, kScreenHalf).widths[u'a'], qv::gdi::SyntheticAdvance(u'a', 13, false, false));
}

TEST_F(FontTableTest, AFailedEntryLeavesTheTable) {
  // Makes the next allocation fail. The call with two zeros afterwards ends the failures, so the
  // checks and later tests run normally.
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(fonts().AddEntry(u"Arial", 40, 0, DEFAULT_CHARSET), -1);
  qv::memory::FailAllocations(0, 0);
  // Only the default font is left, so the half-built entry was taken out again. AddEntry reports
  // the failure as -1, FindOrAdd as kNoFont.
  EXPECT_EQ(fonts().count, 1);
  CharFormat f = Description(u"Arial", 40, DEFAULT_CHARSET, 40);
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(fonts().FindOrAdd(&f, 0, kMeasureQuarterPoints), kNoFont);
  qv::memory::FailAllocations(0, 0);
}

TEST_F(FontTableTest, EnumerationCallbacksStoreTheDeviceBitAndStop) {
  int device = -1;
  // The callback returns 0, which ends a GDI enumeration after its first font. Of the two type
  // bits passed in, only the device bit is stored.
  EXPECT_EQ(EnumFuncFontsX(nullptr, nullptr, DEVICE_FONTTYPE | TRUETYPE_FONTTYPE, LPARAM(&device)), 0);
  EXPECT_EQ(device, DEVICE_FONTTYPE);
  HDC screen = GetDC(nullptr);
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(all.lfFaceName, u"Tahoma", 14);
  // Starting from -1 tells a stored 0, meaning not a device font, from a callback that was never
  // called.
  device = -1;
  EnumFontFamiliesExW(screen, &all, EnumFuncFontsFamExX, LPARAM(&device), 0);
  EXPECT_EQ(device, 0);
  ReleaseDC(nullptr, screen);
}

}  // namespace

namespace {

class FontTableWithoutPrinterTest : public FontTableTest {
 protected:
  void SetUp() override {
    // The setting must be in place before the base SetUp, because the default font is measured
    // there and the printer would already have been used.
    qv::settings::Override("PrintersFile", "none");
    FontTableTest::SetUp();
  }
};

TEST_F(FontTableWithoutPrinterTest, TheScreenMeasuresThePrinterHalf) {
  ASSERT_EQ(GetPrinterIC(s.deviceIndex), nullptr);
  // Without a printer the half is measured on the screen, so 40 quarter points give 13 units
  // instead of 83.
  EXPECT_EQ(Half(0, kPrinterHalf).font.lfHeight, -13);
  EXPECT_EQ(Half(0, kPrinterHalf).widths[u'a'], qv::gdi::SyntheticAdvance(u'a', 13, false, false));
  WORD bold = fonts().FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  ASSERT_NE(bold, kNoFont);
  FontMetricsHalf printer = Half(bold, kPrinterHalf);
  EXPECT_EQ(printer.measured, 1);
  EXPECT_EQ(printer.widths[u'a'], qv::gdi::SyntheticAdvance(u'a', 13, false, true));
}

}  // namespace

// Extents beyond the width tables are kept per font description, half and device: more fonts
// than a line usually has, on both halves and two devices, read back in another order than they
// were kept, each its own; descriptions that differ only in a late field or past the face's end
// are other fonts. Measuring the table forgets every one.
TEST_F(FontTableTest, WideExtentsAreKeptPerFontHalfAndDevice) {
  std::vector<LOGFONTW> described;
  for (LONG height : {-13, -16, -21})
    for (LONG weight : {FW_NORMAL, FW_BOLD}) {
      LOGFONTW f{};
      f.lfHeight = height;
      f.lfWeight = weight;
      std::memcpy(f.lfFaceName, u"Arial", 10);
      described.push_back(f);
    }
  // These two differ from the first description only in lfQuality, and only in the last element of
  // the face array, after the terminator. A comparison that stopped at the end of the name would
  // confuse the second with the first.
  LOGFONTW late = described[0];
  late.lfQuality = DRAFT_QUALITY;
  LOGFONTW beyondTheFace = described[0];
  beyondTheFace.lfFaceName[LF_FACESIZE - 1] = u'x';
  described.push_back(late);
  described.push_back(beyondTheFace);
  // Gives each combination its own value, so an extent returned for the wrong key is noticed. Font
  // 3 on half 1, device 2 and character 0x20AC gives 3000 + 100 + 20 + 4 = 3124. The low three
  // bits of the characters are 6, 4 and 5, hence distinct.
  auto extent = [](size_t font, int half, WORD device, WCHAR c) {
    return LONG(font * 1000 + size_t(half) * 100 + device * 10 + (c & 7));
  };
  const WCHAR characters[] = {0x0416, 0x20AC, 0x4E2D};
  for (WORD device : {WORD(0), WORD(2)})
    for (WCHAR c : characters)
      for (size_t font = 0; font < described.size(); ++font)
        for (int half : {kScreenHalf, kPrinterHalf})
          fonts().RememberExtent(described[font], half, device, c, extent(font, half, device, c));
  // The second round shows that reading does not push out what was kept. Fonts, halves and devices
  // run backwards compared with the storing loops.
  for (int round = 0; round < 2; ++round)
    for (size_t font = described.size(); font-- > 0;)
      for (int half : {kPrinterHalf, kScreenHalf})
        for (WORD device : {WORD(2), WORD(0)})
          for (WCHAR c : characters)
            EXPECT_EQ(fonts().RememberedExtent(described[font], half, device, c), extent(font, half, device, c))
                << "font " << font << " half " << half << " device " << device << " character " << int(c);
  // Device 1 lies between the two that were used, and -1 is the answer for an extent that is not
  // kept.
  EXPECT_EQ(fonts().RememberedExtent(described[0], kScreenHalf, 1, 0x0416), -1) << "another device";
  EXPECT_EQ(fonts().RememberedExtent(described[0], kScreenHalf, 0, 0x0417), -1) << "another character";
  LOGFONTW unknown = described[0];
  unknown.lfItalic = 1;
  EXPECT_EQ(fonts().RememberedExtent(unknown, kScreenHalf, 0, 0x0416), -1) << "another font";
  // Appending a font measures it, and this drops all the extents kept so far, those of other fonts
  // included.
  Add(u"Arial", 48);
  for (size_t font = 0; font < described.size(); ++font)
    EXPECT_EQ(fonts().RememberedExtent(described[font], kScreenHalf, 0, 0x0416), -1) << font;
  // The store works again after being emptied, and keeping one extent does not bring back the
  // others.
  fonts().RememberExtent(described[1], kScreenHalf, 0, 0x0416, 7);
  EXPECT_EQ(fonts().RememberedExtent(described[1], kScreenHalf, 0, 0x0416), 7);
  EXPECT_EQ(fonts().RememberedExtent(described[0], kScreenHalf, 0, 0x0416), -1);
}

// Fonts added while a hold keeps the entries locked move them; reads must follow the move, and
// the entries must be unlocked once the hold ends.
TEST_F(FontTableTest, AHoldFollowsEntriesThatMoveAndUnlocksThemAtItsEnd) {
  // Makes reallocation move the block, so an address remembered from before an addition is stale
  // afterwards. It is switched off again below, before the final checks.
  qv::memory::SetMoveOnReAlloc(true);
  WORD sizes[] = {24, 32, 40, 48, 56};
  WORD added[5];
  {
    LockCacheHold hold(&d, &heap);
    ASSERT_NE(fonts().locked, nullptr);
    for (int i = 0; i < 5; ++i) {
      added[i] = Add(u"Arial", sizes[i]);
      ASSERT_NE(added[i], kNoFont);
      // Read straight after the addition, while the hold is still on, this fails if the locked
      // pointer was not renewed.
      EXPECT_EQ(fonts().EntryAt(added[i]).size, SHORT(sizes[i]));
    }
    { LockCacheHold inner(&d, &heap); }
    EXPECT_NE(fonts().locked, nullptr) << "an inner hold leaves the outer one's entries locked";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fonts().EntryAt(added[i]).size, SHORT(sizes[i]));
  }
  qv::memory::SetMoveOnReAlloc(false);
  EXPECT_EQ(fonts().locked, nullptr);
  // A null pointer alone would not prove the unlock, so the lock count of the memory block is
  // checked as well.
  EXPECT_EQ(GlobalFlags(fonts().entries) & GMEM_LOCKCOUNT, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fonts().EntryAt(added[i]).size, SHORT(sizes[i]));
}

// Metrics records read in a hold stay locked for it, once each, and its end unlocks them; a
// read begun before the hold and ended after it keeps its own lock, and an entry added in the
// hold lets the records go with the entries it moves, keeping only its own.
TEST_F(FontTableTest, AHoldLocksEachMetricsRecordOnceUntilItsEnd) {
  const WORD a = Add(u"Arial", 24), b = Add(u"Arial", 32);
  ASSERT_NE(a, kNoFont);
  ASSERT_NE(b, kNoFont);
  // Adds up the lock counts of all heap blocks. Records may share a block, so only the sum shows
  // how many locks are out.
  auto locks = [&] {
    int sum = 0;
    for (WORD n = 0; n < heap.blockCount; ++n) sum += heap.blockTable[n]->lockCount;
    return sum;
  };
  const int before = locks();
  FontMetrics* outer = fonts().GetMetrics(a);
  ASSERT_NE(outer, nullptr);
  {
    LockCacheHold hold(&d, &heap);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fonts().GetMetrics(a), outer);
      fonts().UnlockMetrics(a);
      EXPECT_NE(fonts().GetMetrics(b), nullptr);
      fonts().UnlockMetrics(b);
    }
    // The outer read holds one lock, and the hold has one each for a and b. Three rounds of
    // reading added no more, and UnlockMetrics inside the hold gave none back.
    EXPECT_EQ(locks(), before + 3) << "the outer read's and one for each record read in the hold";
    const WORD c = Add(u"Arial", 40);
    ASSERT_NE(c, kNoFont);
    // Appending c drops the hold's locks on a and b and takes one for c. With the outer read's
    // lock that makes two.
    EXPECT_EQ(locks(), before + 2) << "the outer read's and the new entry's, measured in the hold";
    EXPECT_NE(fonts().GetMetrics(c), nullptr);
    fonts().UnlockMetrics(c);
    EXPECT_EQ(locks(), before + 2);
  }
  // The end of the hold gives back c's lock. The outer read began before the hold, so its lock
  // stays until its own UnlockMetrics.
  EXPECT_EQ(locks(), before + 1);
  fonts().UnlockMetrics(a);
  EXPECT_EQ(locks(), before);
}
