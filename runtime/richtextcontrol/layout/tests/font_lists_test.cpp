/*
 * Feeds the font enumeration callbacks with made-up fonts and checks the sorted lists they build.
 * Send fills in the structures a GDI enumeration would pass and returns the callback's answer, 1
 * to go on and 0 to stop. The calls of a test add to the same lists member, and Faces and Sizes
 * copy its rows out for the checks. The last test lets GDI itself do the calling.
 */
#include "font_lists.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace richpane {
namespace {

struct Report {
  std::u16string face;
  DWORD type;
  LONG height = 0;
  LONG charHeight = 0;  // tmHeight - tmInternalLeading
};

class FontListsTest : public testing::Test {
 protected:
  void TearDown() override {
    // Switched off here as well, so that a test that ends at a failed assertion does not leave the
    // allocation failure on for the next one.
    qv::memory::FailAllocations(0, 0);
    if (lists.faces) GlobalFree(lists.faces);
    if (lists.sizes) GlobalFree(lists.sizes);
  }
  int Send(FONTENUMPROCW proc, const Report& r) {
    LOGFONTW font{};
    font.lfHeight = r.height;
    // Not 0, so that the sizes test can see the width being cleared in the stored row.
    font.lfWidth = 7;
    // Copies at most 31 characters; the zeroed structure supplies the terminator.
    r.face.copy(font.lfFaceName, LF_FACESIZE - 1);
    TEXTMETRICW metrics{};
    metrics.tmHeight = r.charHeight + 2;
    metrics.tmInternalLeading = 2;
    return proc(&font, &metrics, r.type, LPARAM(&lists));
  }
  std::vector<FaceListRow> Faces() {
    // The pointer holds only until GlobalUnlock, so the rows are copied out while the block is
    // locked.
    auto* rows = static_cast<FaceListRow*>(GlobalLock(lists.faces));
    std::vector<FaceListRow> out(rows, rows + lists.faceCount);
    GlobalUnlock(lists.faces);
    return out;
  }
  std::vector<SizeListRow> Sizes() {
    auto* rows = static_cast<SizeListRow*>(GlobalLock(lists.sizes));
    std::vector<SizeListRow> out(rows, rows + lists.sizeCount);
    GlobalUnlock(lists.sizes);
    return out;
  }
  // No list memory at the start; 96 and 600 are the dots per inch of the screen and the printer.
  FontChoiceLists lists{nullptr, nullptr, 0, 0, 96, 600, 0, -1, 0};
};

// Height * 7200 / dpi gives hundredths of a point: 13 * 7200 / 96 is 975, nine points and three
// quarters, so 9 * 4 + 3 = 39. At 7200 dpi a pixel is one hundredth, which tests the step between
// 87 and 88 directly.
TEST(PixelsToQuarterPoints, RoundsHundredthsToQuarters) {
  struct Case {
    WORD dpi, height, quarters;
  } cases[] = {
      {96, 13, 39},               // 975 hundredths: .75
      {96, 16, 48},               // 12 points exactly
      {600, 1, 0},                // 12 hundredths: down
      {600, 2, 1},                // 24: a quarter
      {600, 5, 2},                // 60: a half
      {600, 11, 5},               // 132: 1.25
      {72, 1, 4},                 // one point
      {7200, 88, 4},              // 88 hundredths: up to the next point
      {7200, 87, 3}, {0, 12, 0},  // no resolution: nothing divides by 0
  };
  for (const Case& c : cases) EXPECT_EQ(PixelsToQuarterPoints(c.dpi, c.height), c.quarters) << c.dpi << " " << c.height;
}

TEST_F(FontListsTest, FacesSortedOnceWithMergedTypes) {
  for (const Report& r : std::vector<Report>{{u"Times New Roman", TRUETYPE_FONTTYPE},
                                             {u"Arial", TRUETYPE_FONTTYPE},
                                             {u"Courier", DEVICE_FONTTYPE},
                                             {u"Courier", RASTER_FONTTYPE},
                                             {u"Small Fonts", RASTER_FONTTYPE},
                                             {u"Arial", TRUETYPE_FONTTYPE}})
    ASSERT_EQ(Send(EnumFaceNamesProc, r), 1);
  std::vector<FaceListRow> rows = Faces();
  // Six reports give four rows, since the second Arial and the second Courier merge into the rows
  // they already have.
  ASSERT_EQ(rows.size(), 4u);
  const char16_t* order[] = {u"Arial", u"Courier", u"Small Fonts", u"Times New Roman"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(std::u16string(rows[i].faceName), order[i]);
  EXPECT_EQ(rows[1].fontTypes, DEVICE_FONTTYPE | RASTER_FONTTYPE);
  EXPECT_EQ(rows[1].raster, 0u) << "the first report of Courier was a device font";
  EXPECT_EQ(rows[2].raster, 1u);
  EXPECT_EQ(rows[0].fontTypes, TRUETYPE_FONTTYPE);
}

TEST_F(FontListsTest, SizesAscendingWithoutDuplicates) {
  for (LONG height : {24, 13, 16, 13, 8})
    ASSERT_EQ(Send(EnumFontSizesProc, {u"Small Fonts", RASTER_FONTTYPE, height, 0}), 1);
  std::vector<SizeListRow> rows = Sizes();
  ASSERT_EQ(rows.size(), 4u);
  LONG heights[] = {8, 13, 16, 24};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].font.lfHeight, heights[i]);
    EXPECT_EQ(rows[i].font.lfWidth, 0);
    EXPECT_EQ(rows[i].fontType, RASTER_FONTTYPE);
    EXPECT_EQ(rows[i].unused3, 0u);
    EXPECT_EQ(std::u16string(rows[i].font.lfFaceName), u"Small Fonts");
  }
  // By cell height at the printer's 600 dpi: 16 px = 1.92 points -> 2 points.
  EXPECT_EQ(rows[2].quarterPoints, 8);
}

TEST_F(FontListsTest, ScreenFontSizesUseCharacterHeightAtScreenResolution) {
  lists.screenFont = 1;
  // The character height 13 decides: 13 * 7200 / 96 is 975 hundredths, or 39 quarters. The cell
  // height 16 would give 48.
  ASSERT_EQ(Send(EnumFontSizesProc, {u"Small Fonts", RASTER_FONTTYPE, 16, 13}), 1);
  EXPECT_EQ(Sizes()[0].quarterPoints, 39);
}

TEST_F(FontListsTest, FailedGrowthStopsAndKeepsWhatWasCollected) {
  ASSERT_EQ(Send(EnumFaceNamesProc, {u"Arial", TRUETYPE_FONTTYPE}), 1);
  ASSERT_EQ(Send(EnumFontSizesProc, {u"Arial", TRUETYPE_FONTTYPE, 10}), 1);
  // Both lists hold one row by now, so a new face or size needs more memory, and the callback
  // answers 0 to end the enumeration.
  qv::memory::FailAllocations(0, 4);
  EXPECT_EQ(Send(EnumFaceNamesProc, {u"Tahoma", TRUETYPE_FONTTYPE}), 0);
  EXPECT_EQ(Send(EnumFontSizesProc, {u"Arial", TRUETYPE_FONTTYPE, 20}), 0);
  EXPECT_EQ(Send(EnumFaceNamesProc, {u"Arial", DEVICE_FONTTYPE}), 1) << "merging needs no memory";
  qv::memory::FailAllocations(0, 0);
  ASSERT_EQ(Faces().size(), 1u);
  EXPECT_EQ(Faces()[0].fontTypes, TRUETYPE_FONTTYPE | DEVICE_FONTTYPE);
  EXPECT_EQ(Sizes().size(), 1u);
}

TEST_F(FontListsTest, ThroughTheSyntheticProvider) {
  qv::settings::Override("FontProvider", "synthetic");
  HDC screen = GetDC(nullptr);
  LOGFONTW any{};
  // With the default character set and an empty face name, GDI enumerates the faces of all
  // character sets.
  any.lfCharSet = DEFAULT_CHARSET;
  // GDI returns the callback's last answer, so 1 shows that the enumeration was not stopped.
  EXPECT_EQ(EnumFontFamiliesExW(screen, &any, EnumFaceNamesProc, LPARAM(&lists), 0), 1);
  std::vector<FaceListRow> rows = Faces();
  ASSERT_GE(rows.size(), 2u);
  // Strictly less, which rules out duplicates as well as a wrong order.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(lstrcmpW(rows[i - 1].faceName, rows[i].faceName), 0);
  bool sawRaster = false;
  for (const FaceListRow& row : rows)
    if (std::u16string(row.faceName) == u"Small Fonts") sawRaster = row.raster == 1 && row.fontTypes == RASTER_FONTTYPE;
  EXPECT_TRUE(sawRaster);
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace richpane
