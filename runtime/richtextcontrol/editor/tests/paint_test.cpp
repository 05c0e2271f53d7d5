// Painting documents: the lines inside the clip box with their text, tabs, fields and marks,
// checked through the recorded calls, and pictures of painted windows.
#include "paint_fixture.h"

#include "caret_states.h"
#include "font_table.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/paint.h"
#include "layout/sizing_frame.h"
#include "layout/engine_message_ids.h"

#include <tuple>
#include <utility>

using namespace richpane;
using namespace richpane::editor_test;
using namespace richpane::engine_ids;
using qv::gdi::DrawnItem;

namespace {

// Lays out small documents, paints them into memory DCs and compares the recorded GDI calls, and
// in places single pixels, with positions computed from the same font metrics and line heights
// that the engine uses. Line flags and display flags are set after LayOut and before Paint, so
// they change what is drawn but not the measured heights. Later fixtures add field, picture and
// line-drawing records, call the functions that paint into a DC without WM_PAINT, and scroll a
// background bitmap.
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
  // Five segments from the first line and one from the second; a change of font, style or colour
  // starts a new call.
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0].text, u"Plain ");
  EXPECT_EQ(texts[1].text, u"bold ");
  EXPECT_EQ(texts[2].text, u"Big");
}

}  // namespace

namespace {

// Gives the expected numbers for text: the width of a string as the sum of its characters' screen
// widths, and a font's ascent, which places the top of the text above the baseline.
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
  // The window is made exactly as high as the paragraph, so the two calls counted below can only
  // come from its own segments.
  MoveWindow(editor, 0, 0, kWidth, height, FALSE);  // the last line stays out of view
  auto texts = Calls(Paint(Canvas()), "ExtTextOutW");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"ab");
  EXPECT_EQ(texts[0].points[0].x, 0);
  // Segments share a baseline at heightAbove, and the y passed to GDI is the top of the text: with
  // heightAbove 14 and an ascent of 12 it is 2. A smaller font on the same line therefore starts
  // lower.
  EXPECT_EQ(texts[0].points[0].y, record.heightAbove - Ascent());
  EXPECT_EQ(texts[0].rect.left, 0);
  EXPECT_EQ(texts[0].rect.right, Width(u"ab"));
  EXPECT_EQ(texts[0].rect.top, 0);
  // The opaque box covers the full line height, not just the font's, so no strip above or below
  // smaller text keeps old pixels.
  EXPECT_EQ(texts[0].rect.bottom, height);
  EXPECT_EQ(texts[1].text, u"cd");
  EXPECT_EQ(texts[1].points[0].x, Width(u"ab"));
  EXPECT_EQ(texts[1].points[0].y, record.heightAbove - Ascent(bold));
  EXPECT_EQ(texts[1].rect.right, s().viewRect.right);  // the line's last run reaches the right edge
  // The advances drawn with are the synthetic font's.
  RunRecord second = ReadRun(d(), heap(), ReadRun(d(), heap(), record.FirstRun()).Next());
  ReleaseLockCaches(d(), heap());
  CharWidth widths(d(), &s(), Metrics(second.Font()));
  // The advances are indexed from the start of the segment drawn last, which is "cd", so index 0
  // belongs to c and not to a.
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
  // The caret is placed in the middle of the document with its line at y 40, so the lines to draw
  // lie on both sides of it and the first one has to be found by going up from there.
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
  // Hidden after the layout, so the line keeps the height it was measured with; the shown case
  // below needs that height to place the third line.
  SetFlags(b, kLineHidden);
  LONG ha = HeightOf(a), hb = HeightOf(b);
  auto y = [&](const std::vector<DrawnItem>& items, const std::u16string& text) {
    for (const auto& item : Calls(items, "ExtTextOutW"))
      if (item.text == text) return item.rect.top;
    // -1 means that the text was not drawn; it cannot be mistaken for a real top, since the first
    // line starts at 0.
    return LONG(-1);
  };
  auto hidden = Paint(Canvas());
  EXPECT_EQ(y(hidden, u"two"), -1);
  EXPECT_EQ(y(hidden, u"three"), ha);
  // This bit shows hidden lines, which then take their space again and push the following line
  // down.
  s().displayFlags |= 0x0200;
  auto shown = Paint(Canvas());
  EXPECT_EQ(y(shown, u"two"), ha);
  EXPECT_EQ(y(shown, u"three"), ha + hb);
  (void)c;
}

TEST_F(LinePainting, TheAreaBelowTheLastLineIsFilled) {
  CellPos a = Paragraph(u"only");
  LayOut();
  // The document's own last line also takes up height, although it is empty, so the fill starts
  // below both lines.
  LONG bottom = HeightOf(a) + HeightOf(kLastLine);
  auto fills = Calls(Paint(Canvas()), "FillRect");
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.back().rect.top, bottom);
  EXPECT_EQ(fills.back().rect.bottom, kHeight);
  EXPECT_EQ(fills.back().rect.right, kWidth);
}

TEST_F(LinePainting, ShownSpacesAreMiddleDotsOnlyWhileDrawn) {
  // The text holds both a space and a real middle dot. They look the same when drawn, so turning
  // every dot back into a space afterwards would damage the stored text; the check at the end
  // would catch that.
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
  // These two flags together give the line-break mark in place of the pilcrow that the plain empty
  // paragraph shows.
  SetFlags(broken, kLineEndNotParagraph | kLineParagraphEnd);
  s().displayFlags |= 0x0020;
  auto items = Paint(Canvas());
  auto texts = Texts(items);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], u"\u00B6");  // the empty paragraph's mark at column 0
  auto blits = Calls(items, "BitBlt");
  ASSERT_EQ(blits.size(), 1u);  // the line-break mark; the last line shows none
  // The mark is centred on the line's height, with both halves rounded down separately: for a
  // height of 15 and a mark of 8 the offset is 7 - 4 = 3.
  LONG y = HeightOf(empty) + HeightOf(broken) / 2 - s().lineMarkHeight / 2;
  EXPECT_EQ(blits[0].rect.left, Width(u"wrapped"));
  EXPECT_EQ(blits[0].rect.top, y);
  // SRCAND can only darken, so the white part of the mark's bitmap leaves the background as it is.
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
  // The gap runs from the right edge of "a" to the x at which "b" is drawn, so it comes from the
  // painted tab stop and not from a fixed number.
  LONG gapLeft = Width(u"a"), gap = texts[1].points[0].x - gapLeft;
  // The centring formula holds only while the mark fits into the gap; a narrower gap is the other
  // case, where part of the mark is cut.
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
  // 300 is a multiple of 4, so the eight pixels begin with a full period of both patterns. The
  // dotted rule is black at 300, 302 and so on; the dashed one is black at 300 and 301 and white
  // at 302 and 303.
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
  // On the first line the band ends with the text, although the selection goes on into the next
  // line.
  EXPECT_EQ(inverted[0].rect.right, Width(u"abcdef"));
  EXPECT_EQ(inverted[0].rect.bottom, HeightOf(first));
  EXPECT_EQ(inverted[1].rect.left, 0);  // the empty line's band is a pilcrow wide
  EXPECT_EQ(inverted[1].rect.right, Width(u"\u00B6"));
  (void)empty;
}

TEST_F(LinePainting, AColumnBlockInvertsTheBandOfEachOfItsSegments) {
  CellPos a = Paragraph(u"abcdef"), b = Paragraph(u"ghijkl"), c = Paragraph(u"mnopqr");
  LayOut();
  SelectionSegment third{{}, nullptr}, second{{}, &third};
  const SegmentEnds bands[] = {{4, 1, 2, 1}, {2, 2, 4, 2}};  // written either way round
  std::memcpy(second.band, &bands[0], sizeof bands[0]);
  std::memcpy(third.band, &bands[1], sizeof bands[1]);
  data->selection = Selection{2, 0, 4, 0, &second};
  s().stateFlags |= kStateSelection | kStateColumnBlock;
  auto inverted = Calls(Paint(Canvas()), "PatBlt");
  // Cleared before the asserts, because a failing assert returns at once and would leave the
  // window with pointers into this function's stack.
  s().stateFlags &= ~(kStateSelection | kStateColumnBlock);
  data->selection.segments = nullptr;  // the chain lives on this stack
  ASSERT_EQ(inverted.size(), 3u);
  const std::u16string texts[] = {u"abcdef", u"ghijkl", u"mnopqr"};
  LONG y = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Columns are the same on all three lines but pixels are not: each edge is measured with that
    // line's own letters.
    EXPECT_EQ(inverted[i].rect.left, Width(texts[i].substr(0, 2))) << i;
    EXPECT_EQ(inverted[i].rect.right, Width(texts[i].substr(0, 4))) << i;
    EXPECT_EQ(inverted[i].rect.top, y) << i;
    y += HeightOf(i == 0 ? a : i == 1 ? b : c);
  }
}

}  // namespace

namespace {

class DocumentPictures : public PaintFixture {
 protected:
  // The record is the fixed head followed directly by the field's text, whose length in characters
  // is stored in the head.
  TextHandle Field(WORD attributes, const std::u16string& text, WORD width, BYTE number = 0) {
    FieldRecord f{ObjectHead{0, 1, 0}, width, WORD(text.size()), attributes, 1, number};
    return Record(&f, sizeof f, text);
  }
  // A 24-bit DIB of stripes, registered with the document as pictures are.
  HGLOBAL Stripes(LONG w, LONG h) {
    // DIB rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16, while the 40
    // pixels used here need exactly 120.
    LONG stride = (24 * w + 31) / 32 * 4;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + size_t(stride * h));
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER header{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(p, &header, sizeof header);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        BYTE* px = p + 40 + y * stride + x * 3;
        // A 24-bit pixel is stored as blue, green, red. Blue follows x, green follows y and red
        // switches every four columns, so a shifted, mirrored or upside-down picture gives other
        // colours.
        px[0] = BYTE(x * 255 / w), px[1] = BYTE(y * 255 / h), px[2] = BYTE((x / 4 % 2) * 255);
      }
    GlobalUnlock(dib);
    EXPECT_EQ(RegisterDocumentHandle(&d()->dibs, dib), 1);  // the document frees it
    return dib;
  }
  // The natural size is fixed at 40 by 20, so the DIB passed in has to have that size. The option
  // selects how width and height are used: 0 ignores them for the natural size, 1 stretches to
  // both, and 2 uses the height and derives the width.
  TextHandle Picture(HGLOBAL dib, WORD width, WORD height, WORD option) {
    PictureObject p{};
    p.displayWidth = width;
    p.heightAbove = height;
    p.dib = UINT64(reinterpret_cast<ULONG_PTR>(dib));
    p.naturalWidth = 40;
    p.naturalHeight = 20;
    p.sizeOption = option;
    return Record(&p, sizeof p);
  }
  void TearDown() override {
    DestroyWindow(editor);
    PaintFixture::TearDown();
  }
};

TEST_F(DocumentPictures, FieldsPicturesMarksAndAlignments) {
  CellPos fields = Paragraph(u"Name: ");
  AppendObject(fields, kCharField, 8, Field(0x0020, u"shown field", 0));
  Append(fields, u" framed ", {kRunText, 0, 0, 0});
  AppendObject(fields, kCharField, 9, Field(0x0000, u"hidden", 600));
  Append(fields, u" number ", {kRunText, 0, 0, 0});
  AppendObject(fields, kCharField, 10, Field(0x0020, u"numbered", 300, 7));
  CellPos tabs = Paragraph(u"tab");
  Append(tabs, u"\t", {kRunTab, 0, 0, 0});
  Append(tabs, u"gap and\u00B7dot ", {kRunText, 0, 0, 0});
  CellPos pictures = Paragraph(u"pictures ");
  AppendObject(pictures, kCharPicture, kRunPicture, Picture(Stripes(40, 20), 40, 20, 0));
  Append(pictures, u" ", {kRunText, 0, 0, 0});
  AppendObject(pictures, kCharPicture, kRunPicture, Picture(Stripes(40, 20), 80, 30, 1));
  Append(pictures, u" ", {kRunText, 0, 0, 0});
  AppendObject(pictures, kCharPicture, kRunPicture, Picture(Stripes(40, 20), 80, 30, 2));
  CellPos right = Paragraph(u"right aligned"), centred = Paragraph(u"centred");
  CellPos broken = Paragraph(u"page break below");
  Paragraph(u"");
  LayOut();
  // Alignment is in the low bits of the line flags: 1 for right and 2 for centred.
  SetFlags(right, 1);
  SetFlags(centred, 2);
  SetFlags(broken, LINE_PAGEBREAK);
  s().displayFlags |= 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0100;
  s().modeFlags |= 0x0200;
  data->selection = Selection{0, 4, 5, 4, nullptr};
  s().stateFlags |= kStateSelection;
  HDC dc = Canvas();
  auto drawn = Paint(dc);
  WritePicture(dc, "paint_document.png");
  // Spaces as dots and every paragraph's mark; the fields show their numbers in the field colour,
  // the one with a width in its box. The right-aligned line lies past the window's right edge
  // (the page is wider): nothing of it is drawn.
  std::vector<std::u16string> texts;
  for (const DrawnItem& text : Calls(drawn, "ExtTextOutW")) texts.push_back(text.text);
  // The first field has width 0 and adds no text, so the "0" after "framed" is the second field
  // and the "7" the third. The last entry is the mark of the document's own last line, which
  // differs from a paragraph's.
  EXPECT_EQ(texts, (std::vector<std::u16string>{
                       u"Name:\u00B7", u"\u00B7framed\u00B7", u"0", u"\u00B7number\u00B7", u"7", u"\u00B6", u"tab",
                       u"gap\u00B7and\u00B7dot\u00B7", u"\u00B6", u"pictures\u00B7", u"\u00B7", u"\u00B7", u"\u00B6",
                       u"centred", u"\u00B6", u"page\u00B7break\u00B7below", u"\u00B6", u"\u00B6", u"\u00A4"}));
  // Returns the first call with this text, so it suits just those texts that occur once, not the
  // single dots or pilcrows.
  auto Text = [&](const std::u16string& text) {
    for (const DrawnItem& item : Calls(drawn, "ExtTextOutW"))
      if (item.text == text) return item;
    ADD_FAILURE() << "not drawn";
    return DrawnItem{};
  };
  // RECT has no comparison operator; a tuple of its edges can be compared and printed by the test
  // macros.
  auto Edges = [](const RECT& r) { return std::tuple(r.left, r.top, r.right, r.bottom); };
  const DrawnItem hidden = Text(u"0"), numbered = Text(u"7"), centredText = Text(u"centred");
  EXPECT_EQ(hidden.colour, numbered.colour);
  EXPECT_NE(hidden.colour, Text(u"tab").colour);
  auto boxes = Calls(drawn, "Rectangle");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rect.left, hidden.points[0].x);
  // Printer pixels become screen pixels at 600 to 96 dpi: 600 / 6.25 = 96.
  EXPECT_EQ(boxes[0].rect.right - boxes[0].rect.left, 96) << "600 printer pixels";
  // The tab's mark sits in the middle of its gap.
  auto marks = Calls(drawn, "BitBlt");
  // One is the tab's mark and the other the page break's rule, in the order of their lines.
  ASSERT_EQ(marks.size(), 2u);
  const DrawnItem gap = Text(u"gap\u00B7and\u00B7dot\u00B7");
  EXPECT_EQ(marks[0].rect.left, (Text(u"tab").rect.right + gap.points[0].x) / 2 - s().tabMarkWidth / 2);
  // The page break's rule lies on its line's bottom row, across the window.
  const DrawnItem breakText = Text(u"page\u00B7break\u00B7below");
  EXPECT_EQ(Edges(marks[1].rect), std::tuple(0, breakText.rect.bottom - 1, kWidth, breakText.rect.bottom));
  // The pictures: at their natural size, stretched to the given box, and in the given height
  // keeping their proportions.
  auto natural = Calls(drawn, "SetDIBitsToDevice"), stretched = Calls(drawn, "StretchDIBits");
  ASSERT_EQ(natural.size(), 1u);
  ASSERT_EQ(stretched.size(), 2u);
  auto Size = [](const RECT& r) { return std::pair(r.right - r.left, r.bottom - r.top); };
  EXPECT_EQ(Size(natural[0].rect), std::pair(40, 20));
  EXPECT_EQ(Size(stretched[0].rect), std::pair(80, 30));
  // With option 2 the given width of 80 is not used: the height of 30 is 1.5 times the natural 20,
  // so the width is 40 * 1.5 = 60.
  EXPECT_EQ(Size(stretched[1].rect), std::pair(60, 30));
  // The selection inverts "centr" of the centred line.
  auto inverted = Calls(drawn, "PatBlt");
  ASSERT_EQ(inverted.size(), 1u);
  EXPECT_EQ(inverted[0].rect.left, centredText.points[0].x);
  // Entry 1 + 5 is where the sixth character starts, which is also where the fifth one ends.
  EXPECT_EQ(inverted[0].rect.right, centredText.points[1 + 5].x);  // points: the origin, then each character

  // Grey background; the pictures' pixels are the DIB's (bottom-up, blue rising to the right,
  // green to the top, red in stripes of 4).
  s().displayFlags |= 0x0004;
  // The selection is switched off so that no inversion changes the colours read below.
  s().stateFlags &= ~kStateSelection;
  HDC gray = Canvas();
  auto grey = Paint(gray);
  WritePicture(gray, "paint_document_gray.png");
  auto fills = Calls(grey, "FillRect");
  ASSERT_FALSE(fills.empty());
  // Every fill has to use the grey, including those behind the text lines; a single white one
  // would leave a visible stripe.
  for (const DrawnItem& fill : fills) EXPECT_EQ(fill.colour, RGB(192, 192, 192));
  EXPECT_TRUE(Calls(grey, "PatBlt").empty());
  const POINT at{natural[0].rect.left, natural[0].rect.top};
  // The picture drawn at its natural size is probed, since stretching could mix colours. The rows
  // are stored bottom-up, so screen row p.y is DIB row 19 - p.y: at (5, 19) red is 255, green is 0
  // and blue is 5 * 255 / 40 = 31.
  for (POINT p : {POINT{0, 0}, POINT{5, 19}, POINT{39, 10}})
    EXPECT_EQ(GetPixel(gray, at.x + p.x, at.y + p.y), RGB((p.x / 4 % 2) * 255, (19 - p.y) * 255 / 20, p.x * 255 / 40))
        << p.x << "," << p.y;

  // Placeholders: each picture's box outlined, no picture drawn.
  s().displayFlags |= 0x0800;
  HDC placeholders = Canvas();
  auto outlined = Paint(placeholders);
  WritePicture(placeholders, "paint_placeholders.png");
  EXPECT_TRUE(Calls(outlined, "SetDIBitsToDevice").empty());
  EXPECT_TRUE(Calls(outlined, "StretchDIBits").empty());
  std::vector<std::tuple<LONG, LONG, LONG, LONG>> frames;
  for (const DrawnItem& box : Calls(outlined, "Rectangle")) frames.push_back(Edges(box.rect));
  // The field's box comes first and then the three pictures in document order, each outlined at
  // exactly the place where it was drawn before, so placeholders do not move the layout.
  EXPECT_EQ(frames, (std::vector{Edges(boxes[0].rect), Edges(natural[0].rect), Edges(stretched[0].rect),
                                 Edges(stretched[1].rect)}));
  (void)tabs;
}

// A line-drawing object draws its kind-0 lines, scaled from printer pixels, and skips the others.
TEST_F(DocumentPictures, ALineDrawingObjectDrawsItsLinesInScreenPixels) {
  AppendLineDrawing(Paragraph(u"box "), {{{}, 0, 0, 0, 250, 0, {}},
                                         {{}, 1, 0, 0, 250, 250, {}},  // skipped
                                         {{}, 0, 0, 50, 250, 50, {}}});
  LayOut();
  HDC dc = Canvas();
  qv::gdi::StartRecording(dc);
  Paint(dc);
  qv::gdi::StopRecording(dc);
  auto lines = Calls(qv::gdi::Recorded(dc), "LineTo");
  // The skipped diagonal stands between the two lines, so finding the third part also shows that
  // the chain is followed past a part that is not drawn.
  ASSERT_EQ(lines.size(), 2u);
  // 600-dpi printer pixels on the 96-dpi screen: 250 -> 40, 50 -> 8.
  EXPECT_EQ(lines[0].points[1].x - lines[0].points[0].x, 40);
  EXPECT_EQ(lines[0].points[1].y, lines[0].points[0].y);
  EXPECT_EQ(lines[1].points[0].y - lines[0].points[0].y, 8);
  EXPECT_EQ(lines[1].points[0].x, lines[0].points[0].x);
  WritePicture(dc, "paint_line_drawing.png");
}

// The picture at the caret keeps its sizing frame (black outline and handles) when painted
// beside an inverted selection.
TEST_F(DocumentPictures, AFramedPictureBesideAnInvertedSelection) {
  CellPos line = Paragraph(u"selected ");
  AppendObject(line, kCharPicture, kRunPicture, Picture(Stripes(40, 20), 80, 30, 1));
  Paragraph(u"");
  LayOut();
  // The selection covers the eight letters of "selected" but not the space, so the picture lies
  // outside the inverted band.
  data->selection = Selection{0, 0, 8, 0, nullptr};
  s().stateFlags |= kStateSelection;
  // "selected " has nine characters in columns 0 to 8, which puts the picture at column 9. The
  // caret's x is computed from this column, so the column has to be set first, and the sizing call
  // needs the complete caret state.
  s().caretColumn = 9;
  s().caretRunKind = kRunPicture;
  s().caretX = SHORT(CaretColumnToX(EngineContext{nullptr, d(), &s(), heap()}));
  ASSERT_EQ(EnterPictureSizing(EngineContext{editor, d(), &s(), heap()}), 1);
  HDC dc = Canvas();
  auto drawn = Paint(dc);
  WritePicture(dc, "paint_framed_picture.png");
  const RECT f = s().pictureFrame;
  EXPECT_EQ(f.right - f.left, 80);
  EXPECT_EQ(GetPixel(dc, f.left, f.top + (f.bottom - f.top) / 2), RGB(0, 0, 0));  // the outline
  // The right and bottom edges of a RECT are exclusive, so the frame's last pixel is one less in
  // both directions.
  EXPECT_EQ(GetPixel(dc, f.right - 1, f.bottom - 1), RGB(0, 0, 0));               // a corner handle
  EXPECT_FALSE(Calls(drawn, "Rectangle").empty());
}

}  // namespace

namespace {

// Calls the functions that paint into a given DC directly, without a WM_PAINT message, and takes
// the text measures from LinePainting.
class Rendering : public LinePainting {};

TEST_F(Rendering, PaintIntoDcRangeSumsBeyond32767AndSaturates) {
  for (int i = 0; i < 2500; ++i) Paragraph(u"row");
  LayOut();
  LONG total = 0;
  for (CellPos pos = First();; pos = Line(pos).Next()) {
    total += HeightOf(pos);
    if (pos == kLastLine) break;
  }
  // Checks the premise: 2501 lines pass 32767 only if they average at least 14 pixels. Without
  // this, a smaller font would make the test pass or fail for the wrong reason.
  ASSERT_GT(total, 32767);
  RECT view = s().viewRect;
  // The view is made far higher than the document, so the window's height does not end the range
  // before the sum has passed the limit.
  s().viewRect = RECT{0, 0, 300, 100000};
  HDC dc = Canvas(300, 100);
  // The result stops at 32767, the largest signed 16-bit value, instead of wrapping round to a
  // negative height.
  EXPECT_EQ(PaintIntoDcRange(EngineContext{editor, d(), &s(), heap(), &data->selection}, dc), 32767);
  s().viewRect = view;
}

TEST_F(Rendering, PaintIntoDcAtMovesTheOriginForTheCallOnly) {
  CellPos line = Paragraph(u"here");
  LayOut();
  HDC dc = Canvas();
  // Recording is started by hand here, because the Paint helper would send WM_PAINT and not make
  // the call under test.
  qv::gdi::StartRecording(dc);
  PaintIntoDcAt(EngineContext{editor, d(), &s(), heap(), &data->selection}, dc, 30, 50);
  auto texts = Calls(qv::gdi::Recorded(dc), "ExtTextOutW");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].points[0].x, 30);
  EXPECT_EQ(texts[0].points[0].y, 50 + Line(line).heightAbove - Ascent());
  POINT origin{};
  // The offset of 30, 50 must not stay in the caller's DC, or its next drawing would be shifted as
  // well.
  GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
}

}  // namespace

namespace {

class BackgroundBitmap : public PaintFixture {};

TEST_F(BackgroundBitmap, ASmallBitmapScrollsWithTheDocumentAndTheBrushFillsBeyondIt) {
  Paragraph(u"over the bitmap");
  LayOut();
  HDC screen = GetDC(nullptr);
  HBITMAP red = CreateCompatibleBitmap(screen, 40, 30);
  ReleaseDC(nullptr, screen);
  HDC paint = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(paint, red);
  // A COLORREF has red in its lowest byte, so 0x0000FF is pure red.
  HBRUSH redBrush = CreateSolidBrush(0x0000FF);
  RECT all{0, 0, 40, 30};
  FillRect(paint, &all, redBrush);
  // Puts the DC's first bitmap back, since a bitmap can be selected into only one DC at a time and
  // cannot be deleted while it is selected.
  SelectObject(paint, old);
  DeleteDC(paint);
  DeleteObject(redBrush);
  SendMessageW(editor, IWM_SETBACKBITMAP, WPARAM(red), 0);  // keeps a copy
  // Deleted before the first paint, so the red pixels below can only come from the engine's own
  // copy.
  DeleteObject(red);
  ASSERT_NE(s().backgroundBitmap, nullptr);
  HDC top = Canvas();
  Paint(top);
  WritePicture(top, "paint_background.png");
  EXPECT_EQ(GetPixel(top, 35, 25), 0x0000FFu);
  // x 45 is just right of the 40 pixel wide bitmap: white there shows that the bitmap is neither
  // repeated nor stretched.
  EXPECT_EQ(GetPixel(top, 45, 25), 0xFFFFFFu);
  s().viewTopLow = 20;  // scrolled down by 20 pixels: 10 rows of the bitmap remain
  HDC scrolled = Canvas();
  Paint(scrolled);
  WritePicture(scrolled, "paint_background_scrolled.png");
  // Screen row 5 now shows bitmap row 25, which is still inside its 30 rows; screen row 25 would
  // be row 45 and gets the brush.
  EXPECT_EQ(GetPixel(scrolled, 35, 5), 0x0000FFu);
  EXPECT_EQ(GetPixel(scrolled, 35, 25), 0xFFFFFFu);
  SendMessageW(editor, 1375, 0, 0);
  EXPECT_EQ(s().backgroundBitmap, nullptr);
}

}  // namespace
