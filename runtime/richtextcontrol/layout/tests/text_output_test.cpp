/*
 * Tests colour indexes, the choice of the background brush, the line breaks of wrapped field text
 * and greyed text. The text tests compare no pixels: they put a device context into recording and
 * read back the text, position and rectangle of the calls made on it. Expected widths come from a
 * synthetic advance function, so breaks and right-aligned origins can be worked out in the test.
 */
#include "../../store/tests/store_fixture.h"

#include "colour_table.h"
#include "downward.h"
#include "text_output.h"

using namespace richpane;

namespace {

using store_test::ParentAnswer;

class TextOutputTest : public store_test::StoreFixture {
 protected:
  // The lines DrawRunText draws for `text`, with their origins.
  std::vector<qv::gdi::DrawnItem> Lines(std::u16string& text, LONG maxWidth, BOOL right = FALSE) {
    HDC dc = CreateCompatibleDC(nullptr);
    qv::gdi::StartRecording(dc);
    // The metrics pointer is used only between GetMetrics and UnlockMetrics.
    FontMetrics* metrics = d.fontTable->GetMetrics(0);
    RECT clip{0, 0, 300, 300};
    DrawRunText(&d, &s, metrics, 200, maxWidth, dc, 10, 5, &clip, text.data(), int(text.size()), 16, FALSE, right);
    d.fontTable->UnlockMetrics(0);
    // Copied out before DeleteDC, since the recording is looked up by its device context.
    std::vector<qv::gdi::DrawnItem> lines;
    for (const auto& item : qv::gdi::Recorded(dc))
      if (item.call == "ExtTextOutW") lines.push_back(item);
    DeleteDC(dc);
    return lines;
  }
  static std::vector<std::u16string> Texts(const std::vector<qv::gdi::DrawnItem>& items) {
    std::vector<std::u16string> texts;
    for (const auto& item : items) texts.push_back(item.text);
    return texts;
  }
  // Printer widths of Tahoma 40 quarter points at 600 dpi: a character height of 83 pixels.
  static LONG PrinterWidth(char16_t c) { return qv::gdi::SyntheticAdvance(c, 83, false, false); }
  // Printer widths decide where a line breaks, screen widths where a right-aligned line starts, so
  // both are needed.
  static LONG ScreenWidth(char16_t c) { return qv::gdi::SyntheticAdvance(c, 13, false, false); }
};

TEST_F(TextOutputTest, ColoursMapToTheirIndexOrToNoEntry) {
  // A COLORREF keeps red in its low byte: 0x0000FF is red and 0xFF0000 blue.
  EXPECT_EQ(ColorToIndex(EngineContext{window, &d, &s}, 0x0000FF), 5);
  EXPECT_EQ(ColorToIndex(EngineContext{window, &d, &s}, 0xC0C0C0), 15);
  EXPECT_EQ(ColorToIndex(EngineContext{window, &d, &s}, 0x123456), kNoColourEntry);
  // The unknown colour was not added. With 16 entries the last index is 15, so 16 gives colour 0,
  // just as kNoColourEntry does.
  EXPECT_EQ(s.colourCount, 16);
  EXPECT_EQ(ColourAt(&d, &s, kNoColourEntry), 0u);
  EXPECT_EQ(ColourAt(&d, &s, 16), 0u);
  EXPECT_EQ(ColourAt(&d, &s, 1), 0xFF0000u);
}

TEST_F(TextOutputTest, BackgroundBrushFromTheFlagTheParentOrTheClass) {
  HDC dc = GetDC(window);
  HBRUSH brush = nullptr;
  // Starts at a value that no branch is expected to give, so a missing write would show.
  COLORREF colour = 1;
  s.displayFlags |= 0x4;
  GetBackgroundBrush(window, dc, &s, &brush, &colour);
  EXPECT_EQ(brush, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  EXPECT_EQ(colour, 0xC0C0C0u);
  // With the flag off the parent is asked; it has no brush to offer yet, so the class brush is
  // taken.
  s.displayFlags &= ~0x4;
  GetBackgroundBrush(window, dc, &s, &brush, &colour);
  EXPECT_EQ(brush, HBRUSH(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)));
  EXPECT_EQ(colour, 0xF0F0F0u);
  HBRUSH parentBrush = CreateSolidBrush(0x00AA00);
  ParentAnswer() = LRESULT(parentBrush);
  GetBackgroundBrush(window, dc, &s, &brush, &colour);
  EXPECT_EQ(brush, parentBrush);
  EXPECT_EQ(colour, 0x00AA00u);
  EXPECT_EQ(s.backgroundBrush, nullptr) << "a colour the device shows needs no brush of its own";
  // The parent's brush is only passed through, so whoever made it still deletes it.
  DeleteObject(parentBrush);
  ReleaseDC(window, dc);
}

TEST_F(TextOutputTest, FieldTextWrapsByPrinterWidths) {
  // This limit holds three of the letters but not a fourth, so ten letters without a blank are cut
  // into 3, 3, 3 and 1.
  LONG three = 3 * PrinterWidth(u'a') + 10;
  std::u16string word = u"abcdefghkn";
  auto lines = Lines(word, three);
  EXPECT_EQ(Texts(lines), (std::vector<std::u16string>{u"abc", u"def", u"ghk", u"n"}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].points[0].y - lines[0].points[0].y, 16);
  EXPECT_EQ(lines[0].points[0].x, 10);
  // A line is cut after its last blank, which stays on the line it ends; "efgh" has none and is
  // cut where it overflows.
  std::u16string words = u"ab cd efgh";
  EXPECT_EQ(Texts(Lines(words, three)), (std::vector<std::u16string>{u"ab ", u"cd ", u"efg", u"h"}));
  // Right-aligned lines end at the box's right edge, a blank at the cut not counted.
  auto right = Lines(words, three, TRUE);
  ASSERT_EQ(right.size(), 4u);
  EXPECT_EQ(right[0].points[0].x, 10 + 200 - (ScreenWidth(u'a') + ScreenWidth(u'b')));
  EXPECT_EQ(right[3].points[0].x, 10 + 200 - ScreenWidth(u'h'));
}

TEST_F(TextOutputTest, ReturnsShownAsPilcrowsAndTheTextRestored) {
  std::u16string text = u"ab\r\ncd";
  // 1000 is wide enough for the whole text, so only returns end lines here.
  EXPECT_EQ(Texts(Lines(text, 1000)), (std::vector<std::u16string>{u"ab", u"cd"}));
  s.displayFlags |= 0x20;
  EXPECT_EQ(Texts(Lines(text, 1000)), (std::vector<std::u16string>{u"ab\u00B6", u"cd"}));
  EXPECT_EQ(text, u"ab\r\ncd");
}

TEST_F(TextOutputTest, LineFeedsShowNothingAndCarriageReturnsEndLines) {
  // A return at the very end adds no empty line: "ab\r" is drawn by one call.
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"ab\ncd", {u"abcd"}},      {u"\nab", {u"ab"}}, {u"ab\r\ncd", {u"ab", u"cd"}},
      {u"ab\rcd", {u"ab", u"cd"}},  // a lone return keeps the character after it
      {u"ab\r", {u"ab"}},
  };
  for (Case& c : cases) {
    std::u16string before = c.text;
    EXPECT_EQ(Texts(Lines(c.text, 1000)), c.lines);
    EXPECT_EQ(c.text, before);
  }
}

TEST_F(TextOutputTest, GrayTextGoesThroughTheOutputCallback) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(GetDC(nullptr), 200, 100);
  HGDIOBJ old = SelectObject(dc, surface);
  qv::gdi::StartRecording(dc);
  RECT rect{20, 30, 120, 60};
  DrawGrayText(dc, 25, 40, 0, &rect, u"grey", 4);
  auto drawn = qv::gdi::Recorded(dc);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].call, "GrayStringW");
  // GrayStringW is given a corner and a size, here 20, 30 and 100 by 30, which lead back to the
  // rectangle passed in.
  EXPECT_EQ(drawn[0].rect.left, 20);
  EXPECT_EQ(drawn[0].rect.bottom, 60);
  // The callback draws at the position relative to the box, in the source's alignment.
  SetTextAlign(dc, TA_BASELINE);
  HDC memory = CreateCompatibleDC(dc);
  qv::gdi::StartRecording(memory);
  RECT box{0, 0, 100, 30};
  // 5 and 10 are what DrawGrayText stores for the call above: 25 - 20 and 40 - 30.
  GrayTextRecord record{dc, 5, 10, ETO_CLIPPED, &box, u"grey", nullptr};
  // The callback goes by its count argument, so 3 draws "gre" of the four letters.
  EXPECT_TRUE(GrayOutputFunc(memory, LPARAM(&record), 3));
  EXPECT_EQ(GetTextAlign(memory), UINT(TA_BASELINE));
  auto inner = qv::gdi::Recorded(memory);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].text, u"gre");
  EXPECT_EQ(inner[0].points[0].x, 5);
  EXPECT_LT(inner[0].points[0].y, 10);  // y names the baseline: the text stands above it
  DeleteDC(memory);
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
}

}  // namespace
