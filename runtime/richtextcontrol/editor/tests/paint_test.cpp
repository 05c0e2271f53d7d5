// Painting documents: the lines inside the clip box with their text, tabs, fields and marks,
// checked through the recorded calls, and pictures of painted windows.
#include "paint_fixture.h"

#include "font_table.h"

using namespace richpane;
using namespace richpane::editor_test;
using qv::gdi::DrawnItem;

namespace {

class DocumentPainting : public PaintFixture {};

TEST_F(DocumentPainting, MixedFacesSizesColoursAndStyles) {
  WORD big = Font(u"Times New Roman", 72), bold = Font(u"Arial", 40, kStyleBold), small = Font(u"Arial", 32);
  CellPos first = Paragraph(u"Plain ", {kRunText, 0, 0, 0});
  Append(first, u"bold ", {kRunText, kStyleBold, 4, bold});
  Append(first, u"Big", {kRunText, 0, 2, big});
  Append(first, u" up", {kRunText, kStyleRaised, 1, small});
  Append(first, u" down", {kRunText, kStyleLowered, 3, small});
  Paragraph(u"Second line", {kRunText, kStyleItalic | kStyleUnderline, 0, 0});
  LayOut();
  HDC dc = Canvas();
  auto items = Paint(dc);
  WritePicture(dc, "paint_mixed.png");
  auto texts = Calls(items, "ExtTextOutW");
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0].text, u"Plain ");
  EXPECT_EQ(texts[1].text, u"bold ");
  EXPECT_EQ(texts[2].text, u"Big");
}

}  // namespace

namespace {

class LinePainting : public PaintFixture {
 protected:
  const FontMetrics* Metrics(WORD font) {
    FontMetrics* m = d()->fontTable->GetMetrics(font);
    d()->fontTable->UnlockMetrics(font);
    return m;
  }
  LONG Width(const std::u16string& text, WORD font = 0) {
    LONG w = 0;
    for (char16_t c : text) w += Metrics(font)->half[kScreenHalf].widths[c];
    return w;
  }
  LONG Ascent(WORD font = 0) { return Metrics(font)->half[kScreenHalf].text.tmAscent; }
  std::vector<std::u16string> Texts(const std::vector<DrawnItem>& items) {
    std::vector<std::u16string> texts;
    for (const auto& item : Calls(items, "ExtTextOutW")) texts.push_back(item.text);
    return texts;
  }
};

TEST_F(LinePainting, EachTextSegmentIsOneCallAtItsPlaceWithItsOpaqueBox) {
  WORD bold = Font(u"Arial", 40, kStyleBold);
  CellPos line = Paragraph(u"ab", {kRunText, 0, 0, 0});
  Append(line, u"cd", {kRunText, kStyleBold, 0, bold});
  LayOut();
  LineRecord record = Line(line);
  LONG height = HeightOf(line);
  MoveWindow(editor, 0, 0, kWidth, height, FALSE);  // the last line stays out of view
  auto texts = Calls(Paint(Canvas()), "ExtTextOutW");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"ab");
  EXPECT_EQ(texts[0].points[0].x, 0);
  EXPECT_EQ(texts[0].points[0].y, record.heightAbove - Ascent());
  EXPECT_EQ(texts[0].rect.left, 0);
  EXPECT_EQ(texts[0].rect.right, Width(u"ab"));
  EXPECT_EQ(texts[0].rect.top, 0);
  EXPECT_EQ(texts[0].rect.bottom, height);
  EXPECT_EQ(texts[1].text, u"cd");
  EXPECT_EQ(texts[1].points[0].x, Width(u"ab"));
  EXPECT_EQ(texts[1].points[0].y, record.heightAbove - Ascent(bold));
  EXPECT_EQ(texts[1].rect.right, s().viewRect.right);  // the line's last run reaches the right edge
  // The advances drawn with are the synthetic font's.
  RunRecord second = ReadRun(d(), heap(), ReadRun(d(), heap(), record.FirstRun()).Next());
  ReleaseLockCaches(d(), heap());
  CharWidth widths(d(), &s(), Metrics(second.Font()));
  EXPECT_EQ(d()->charWidths[0], widths.Screen(u'c'));
  EXPECT_EQ(d()->charWidths[1], widths.Screen(u'd'));
}

TEST_F(LinePainting, OnlyTheLinesInsideTheClipBoxAreDrawn) {
  constexpr int kLines = 10000, kCaret = 5000;
  constexpr SHORT kCaretY = 40;
  for (int i = 0; i < kLines; ++i) {
    std::string n = "L" + std::to_string(i);
    Paragraph(std::u16string(n.begin(), n.end()));
  }
  LayOut(kCaret, kCaretY);
  LONG h = HeightOf(First());
  int above = (kCaretY + h - 1) / h;  // lines entered until their heights cover the caret's y
  LONG top = kCaretY - above * h;
  int shown = int((kHeight - top + h - 1) / h);
  auto texts = Texts(Paint(Canvas()));
  ASSERT_EQ(texts.size(), size_t(shown));
  std::string n = "L" + std::to_string(kCaret - above);
  EXPECT_EQ(texts.front(), std::u16string(n.begin(), n.end()));
}

TEST_F(LinePainting, HiddenLinesTakeNoSpaceUnlessShown) {
  CellPos a = Paragraph(u"one"), b = Paragraph(u"two"), c = Paragraph(u"three");
  LayOut();
  SetFlags(b, kLineHidden);
  LONG ha = HeightOf(a), hb = HeightOf(b);
  auto y = [&](const std::vector<DrawnItem>& items, const std::u16string& text) {
    for (const auto& item : Calls(items, "ExtTextOutW"))
      if (item.text == text) return item.rect.top;
    return LONG(-1);
  };
  auto hidden = Paint(Canvas());
  EXPECT_EQ(y(hidden, u"two"), -1);
  EXPECT_EQ(y(hidden, u"three"), ha);
  s().displayFlags |= 0x0200;
  auto shown = Paint(Canvas());
  EXPECT_EQ(y(shown, u"two"), ha);
  EXPECT_EQ(y(shown, u"three"), ha + hb);
  (void)c;
}

TEST_F(LinePainting, TheAreaBelowTheLastLineIsFilled) {
  CellPos a = Paragraph(u"only");
  LayOut();
  LONG bottom = HeightOf(a) + HeightOf(kLastLine);
  auto fills = Calls(Paint(Canvas()), "FillRect");
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.back().rect.top, bottom);
  EXPECT_EQ(fills.back().rect.bottom, kHeight);
  EXPECT_EQ(fills.back().rect.right, kWidth);
}

TEST_F(LinePainting, ShownSpacesAreMiddleDotsOnlyWhileDrawn) {
  CellPos line = Paragraph(u"a b\u00B7c");
  LayOut();
  s().displayFlags |= 0x0040;
  auto texts = Texts(Paint(Canvas()));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], u"a\u00B7b\u00B7c");
  LineRecord record = Line(line);
  const auto* stored = static_cast<const char16_t*>(TextHeapLock(heap(), record.text));
  EXPECT_EQ(std::u16string(stored, record.charCount), u"a b\u00B7c");
  TextHeapUnlock(heap(), record.text);
}

TEST_F(LinePainting, ReturnsShowThePilcrowAndTheLineBreakMark) {
  CellPos empty = Paragraph(u"");
  CellPos broken = Paragraph(u"wrapped");
  LayOut();
  SetFlags(broken, kLineEndNotParagraph | kLineParagraphEnd);
  s().displayFlags |= 0x0020;
  auto items = Paint(Canvas());
  auto texts = Texts(items);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], u"\u00B6");   // the empty paragraph's mark at column 0
  auto blits = Calls(items, "BitBlt");
  ASSERT_EQ(blits.size(), 1u);        // the line-break mark; the last line shows none
  LONG y = HeightOf(empty) + HeightOf(broken) / 2 - s().lineMarkHeight / 2;
  EXPECT_EQ(blits[0].rect.left, Width(u"wrapped"));
  EXPECT_EQ(blits[0].rect.top, y);
  EXPECT_EQ(blits[0].rop, DWORD(SRCAND));
}

TEST_F(LinePainting, TabMarksAreCentredInTheGapOrShowTheirRightPart) {
  CellPos line = Paragraph(u"a", {kRunText, 0, 0, 0});
  Append(line, u"\t", {kRunTab, 0, 0, 0});
  Append(line, u"b", {kRunText, 0, 0, 0});
  LayOut();
  s().displayFlags |= 0x0010;
  auto items = Paint(Canvas());
  auto blits = Calls(items, "BitBlt");
  ASSERT_EQ(blits.size(), 1u);
  auto texts = Calls(items, "ExtTextOutW");
  ASSERT_GE(texts.size(), 2u);
  LONG gapLeft = Width(u"a"), gap = texts[1].points[0].x - gapLeft;
  ASSERT_GE(gap, s().tabMarkWidth);
  EXPECT_EQ(blits[0].rect.left, gapLeft + gap / 2 - s().tabMarkWidth / 2);
  EXPECT_EQ(blits[0].rect.right - blits[0].rect.left, s().tabMarkWidth);
  EXPECT_EQ(blits[0].rect.top, HeightOf(line) / 2 - s().tabMarkHeight / 2);
}

TEST_F(LinePainting, PageBreakRulesLieOnTheLinesBottomRow) {
  CellPos hard = Paragraph(u"hard"), end = Paragraph(u"end");
  LayOut();
  SetFlags(hard, LINE_PAGEBREAK);
  SetFlags(end, LINE_PAGEEND);
  HDC dc = Canvas();
  auto blits = Calls(Paint(dc), "BitBlt");
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].rect.top, HeightOf(hard) - 1);
  EXPECT_EQ(blits[0].rect.bottom - blits[0].rect.top, 1);
  EXPECT_EQ(blits[1].rect.top, HeightOf(hard) + HeightOf(end) - 1);
  EXPECT_EQ(blits[0].rop, DWORD(SRCAND));
  // Dotted (a = 2, b = 1) and dashed (a = 4, b = 2) on the white background.
  LONG y1 = HeightOf(hard) - 1, y2 = y1 + HeightOf(end);
  for (int x = 300; x < 308; ++x) {
    EXPECT_EQ(GetPixel(dc, x, y1), x % 2 < 1 ? 0u : 0xFFFFFFu) << x;
    EXPECT_EQ(GetPixel(dc, x, y2), x % 4 < 2 ? 0u : 0xFFFFFFu) << x;
  }
}

TEST_F(LinePainting, TheSelectionIsInvertedWithinItsColumns) {
  CellPos first = Paragraph(u"abcdef"), empty = Paragraph(u"");
  LayOut();
  data->selection = Selection{2, 0, 0, 1, nullptr};
  s().stateFlags |= kStateSelection;
  auto inverted = Calls(Paint(Canvas()), "PatBlt");
  ASSERT_EQ(inverted.size(), 2u);
  EXPECT_EQ(inverted[0].rect.left, Width(u"ab"));
  EXPECT_EQ(inverted[0].rect.right, Width(u"abcdef"));
  EXPECT_EQ(inverted[0].rect.bottom, HeightOf(first));
  EXPECT_EQ(inverted[1].rect.left, 0);  // the empty line's band is a pilcrow wide
  EXPECT_EQ(inverted[1].rect.right, Width(u"\u00B6"));
  (void)empty;
}

}  // namespace
