// The redraw switches and the repaints straight after an edit, through the engine window's
// messages and its supplied paint DC.
#include "paint_fixture.h"

#include "layout/downward.h"
#include "layout/repaint.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;
using qv::gdi::DrawnItem;

namespace {

// Adds a filter for the parent's notifications and a fixed three-line document to the paint
// fixture.
class Redraw : public PaintFixture {
 protected:
  // Keeps the order and the repetitions of the notifications, so comparing the result with a list
  // checks sequence and count together.
  std::vector<WORD> Seen(std::initializer_list<WORD> kinds) {
    std::vector<WORD> seen;
    for (WORD code : Codes())
      if (std::find(kinds.begin(), kinds.end(), code) != kinds.end()) seen.push_back(code);
    return seen;
  }
  // Three paragraphs laid out, the caret on the last of them.
  void ThreeLines() {
    lines[0] = Paragraph(u"first");
    lines[1] = Paragraph(u"second");
    lines[2] = Paragraph(u"third");
    // The caret's y is the height of the two lines above it, which puts the start of the document
    // at the top of the view.
    LayOut(2, SHORT(HeightOf(lines[0]) + HeightOf(lines[1])));
  }
  CellPos lines[3]{};
};

TEST_F(Redraw, APauseEndsWithEachLatchedReportOnceThenThePositionAndAMovedOrigin) {
  // Both rounds use the same window, so the notifications are cleared at the end of each.
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved);
    SendMessageW(editor, WM_SETREDRAW, 0, 0);
    // Nine notifications are raised during the pause, and none of them may reach the parent before
    // it ends.
    for (int font = 0; font < 3; ++font)  // the caret passes several fonts
      for (UINT code : {IWN_FONTSIZE, IWN_CHARFORMAT, IWN_FONTFACE}) NotifyParent(editor, code, &s());
    if (moved) s().horizontalOrigin += 30;
    EXPECT_TRUE(Seen({IWN_CHARFORMAT, IWN_FONTFACE, IWN_FONTSIZE}).empty());
    Recorded().notes.clear();
    SendMessageW(editor, WM_SETREDRAW, 1, 0);
    // The reports come in this fixed order, not in the order they were raised. IWN_FONTSIZE is
    // among the codes looked for but not expected, so the test fails if it is sent.
    std::vector<WORD> expected{IWN_CHARFORMAT, IWN_FONTFACE, IWN_CARETPOSITION};
    if (moved) expected.push_back(IWN_HSCROLLED);
    EXPECT_EQ(Seen({IWN_CHARFORMAT, IWN_FONTFACE, IWN_FONTSIZE, IWN_CARETPOSITION, IWN_HSCROLLED}), expected);
    EXPECT_TRUE(s().stateFlags & kStateUpdates);
    Recorded().notes.clear();
  }
}

TEST_F(Redraw, LinesDeletedAboveTheViewInAPauseBringTheDocumentStartToTheTop) {
  ThreeLines();
  SendMessageW(editor, WM_SETREDRAW, 0, 0);
  LONG above = HeightOf(lines[0]) + HeightOf(lines[1]);
  // With lines of 20 pixels, above is 40 and the caret is put at 80, which would leave 40 empty
  // pixels over the first line. Ending the pause moves the caret back to 40 and records the 40 as
  // view offset.
  s().caretY = SHORT(above + 40);  // as if 40 pixels of lines above had gone
  SendMessageW(editor, WM_SETREDRAW, 1, 0);
  EXPECT_EQ(s().caretY, above);
  EXPECT_EQ(LONG(s().viewOffsetLow), 40);
}

TEST_F(Redraw, ABufferedPauseShowsItsSnapshotAndEndsSilentlyWithoutRefresh) {
  ThreeLines();
  // The window must be visible, or GetPixel on its DC would have no pixels to read.
  ShowWindow(grandparent, SW_SHOW);
  UpdateWindow(editor);
  HDC own = GetDC(editor);
  COLORREF before = GetPixel(own, 2, 2);
  // A zero wParam starts the pause, and the 1 in the high word asks for the snapshot, which the
  // next line checks.
  SendMessageW(editor, IWM_PAINTOFFSCREEN, 0, MAKELPARAM(0, 1));
  ASSERT_NE(s().offscreenBitmap, nullptr);
  RECT all{0, 0, kWidth, kHeight};
  // Painting the window black directly, without the engine, makes it visible whether the snapshot
  // is put back.
  FillRect(own, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  InvalidateRect(editor, nullptr, FALSE);
  UpdateWindow(editor);  // the snapshot comes back, nothing else is drawn
  EXPECT_EQ(GetPixel(own, 2, 2), before);
  Recorded().notes.clear();
  // Ends the pause with both words of lParam zero: the bitmap is released and the parent hears
  // nothing.
  SendMessageW(editor, IWM_PAINTOFFSCREEN, 1, MAKELPARAM(0, 0));
  EXPECT_EQ(s().offscreenBitmap, nullptr);
  EXPECT_TRUE(Recorded().notes.empty());
  EXPECT_TRUE(s().stateFlags & kStateUpdates);
  ReleaseDC(editor, own);
}

// Calls the repaint routine directly and inspects the recorded drawing calls, so each mode can be
// checked by the lines it draws and the distance it scrolls.
class PartialRepaint : public Redraw {
 protected:
  // Supplies the DC, clears earlier notifications and records only the repaint itself. The DC is
  // withdrawn before returning, so the next paint does not go into it.
  std::vector<DrawnItem> Run(HDC dc, CellPos line, LONG y, DWORD number, SHORT mode) {
    SendMessageW(editor, IWM_SETPAINTDC, WPARAM(dc), 0);
    Recorded().notes.clear();
    qv::gdi::StartRecording(dc);
    ScrollAndRepaintRange(EngineContext{editor, d(), &s(), heap(), &data->selection}, nullptr, line.block, line.offset,
                          y, 0, number, mode);
    qv::gdi::StopRecording(dc);
    SendMessageW(editor, IWM_SETPAINTDC, 0, 0);
    return qv::gdi::Recorded(dc);
  }
  // Returns the drawn texts in drawing order. The end mark is left out so that the expectations
  // list paragraph text alone.
  std::vector<std::u16string> Texts(const std::vector<DrawnItem>& items) {
    std::vector<std::u16string> texts;
    for (const auto& item : Calls(items, "ExtTextOutW"))
      if (item.text != u"\u00A4") texts.push_back(item.text);  // the end mark
    return texts;
  }
};

TEST_F(PartialRepaint, ModesByTheirLinesScrollAndReports) {
  ThreeLines();
  LONG h0 = HeightOf(lines[0]), h1 = HeightOf(lines[1]), b = s().viewRect.bottom;
  struct Case {
    const char* what;
    SHORT mode;
    int line;
    LONG y, caretY;
    std::vector<std::u16string> drawn;
    // The overflow case reduces to h1 + 1. With b = 300 and lines of 20, the caret stands at 281,
    // and 281 + 20 + 20 - 300 = 21, one more than the line height that the preceding case scrolls
    // by.
    LONG scroll;  // 0: no ScrollDC
  } cases[] = {
      {"one line", kRepaintLine, 1, h0, h0 + h1, {u"second"}, 0},
      {"one line below the area", kRepaintLine, 1, b + 1, h0 + h1, {}, 0},
      {"to the bottom", kRepaintToBottom, 1, h0, h0 + h1, {u"second", u"third"}, 0},
      {"other modes", SHORT(-7), 1, h0, h0 + h1, {}, 0},
      {"scroll up by the new line", kRepaintScrollUp, 1, 0, 10, {u"first", u"second"}, h1},
      {"scroll up by the overflow",
       kRepaintScrollUp,
       1,
       0,
       b - h0 + 1,
       {u"first", u"second"},
       b - h0 + 1 + h0 + h1 - b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for every case, whatever the previous scroll left behind.
    s().caretY = SHORT(c.caretY);
    auto items = Run(Canvas(), lines[c.line], c.y, DWORD(c.line), c.mode);
    // Mode -4 then repaints the uncovered strip too (through IWM_PAINTRANGE with a supplied DC).
    std::vector<std::u16string> texts = Texts(items);
    // Drops only surplus texts at the end. If too few were drawn the list stays short and the
    // comparison still fails.
    if (c.scroll) texts.resize(std::min(texts.size(), c.drawn.size()));
    EXPECT_EQ(texts, c.drawn);
    auto scrolls = Calls(items, "ScrollDC");
    ASSERT_EQ(scrolls.size(), c.scroll ? 1u : 0u);
    bool reported = std::find(Codes().begin(), Codes().end(), WORD(IWN_VSCROLLED)) != Codes().end();
    EXPECT_EQ(reported, c.scroll != 0);
    if (c.scroll) {
      // A negative y distance moves the contents up.
      EXPECT_EQ(scrolls[0].points[0].y, -c.scroll);
    }
  }
}

TEST_F(PartialRepaint, AParagraphBreakRedrawsTheLinesAboveTheNewCaretLine) {
  ThreeLines();
  LONG h0 = HeightOf(lines[0]), h1 = HeightOf(lines[1]);
  s().caretLine = 2;
  s().caretLineBlock = lines[2].block;
  s().caretLineOffset = lines[2].offset;
  struct Case {
    LONG y;
    std::vector<std::u16string> drawn;
  } cases[] = {{h0 + h1, {u"second", u"first"}}, {h1, {u"second"}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    s().caretY = SHORT(h0 + h1);
    auto items = Run(Canvas(), lines[2], c.y, 2, kRepaintAboveCaret);
    std::vector<std::u16string> texts = Texts(items);
    // Only the leading texts are compared.
    texts.resize(std::min(texts.size(), c.drawn.size()));  // what the scroll to the caret uncovers follows
    EXPECT_EQ(texts, c.drawn);
  }
}

TEST_F(PartialRepaint, FromTheLastLineTheRestOfTheAreaIsFilled) {
  ThreeLines();
  LONG y = HeightOf(lines[0]) + HeightOf(lines[1]) + HeightOf(lines[2]);
  auto fills = Calls(Run(Canvas(), kLastLine, y, 3, kRepaintToBottom), "FillRect");
  ASSERT_FALSE(fills.empty());
  // The fill starts below the last line, not at it, so the line just drawn is not wiped out.
  EXPECT_EQ(fills.back().rect.top, y + HeightOf(kLastLine));
  EXPECT_EQ(fills.back().rect.bottom, s().viewRect.bottom);
}

TEST_F(PartialRepaint, PaintRangeRepaintsTheVisibleLinesIntoTheSuppliedDc) {
  ThreeLines();
  HDC dc = Canvas();
  // IWM_PAINTRANGE carries no DC of its own, so the target is supplied beforehand and withdrawn
  // afterwards.
  SendMessageW(editor, IWM_SETPAINTDC, WPARAM(dc), 0);
  qv::gdi::StartRecording(dc);
  SendMessageW(editor, IWM_PAINTRANGE, 0, 0);
  qv::gdi::StopRecording(dc);
  SendMessageW(editor, IWM_SETPAINTDC, 0, 0);
  EXPECT_EQ(Texts(qv::gdi::Recorded(dc)), (std::vector<std::u16string>{u"first", u"second", u"third"}));
}

TEST_F(PartialRepaint, TheXorBarTwiceLeavesThePixelsAsTheyWere) {
  ThreeLines();
  HDC dc = Canvas();
  // Text is painted first, so the bar is inverted over varied pixels and not just over a plain
  // background.
  SendMessageW(editor, WM_PAINT, WPARAM(dc), 0);
  // Samples an area of 60 by 40 pixels, which contains the whole bar with a margin around it.
  auto pixels = [&] {
    std::vector<COLORREF> all;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) all.push_back(GetPixel(dc, x, y));
    return all;
  };
  std::vector<COLORREF> before = pixels();
  SendMessageW(editor, IWM_SETPAINTDC, WPARAM(dc), 0);
  RECT bar{10, 0, 12, 30};  // left, top, right (inclusive), height
  SendMessageW(editor, IWM_SETXORFRAME, 0, LPARAM(&bar));
  EXPECT_NE(pixels(), before);
  // A null rectangle repeats the bar kept from the previous message. Applying the same XOR twice
  // restores each pixel, whatever its colour.
  SendMessageW(editor, IWM_SETXORFRAME, 0, 0);  // the kept bar drawn again: gone
  EXPECT_EQ(pixels(), before);
  XorBar again{10, 0, 12, 30};
  // The function itself keeps nothing between calls, so the caller has to pass the same bar again
  // to remove it.
  DrawXorFrame(dc, again);
  EXPECT_NE(pixels(), before);
  DrawXorFrame(dc, again);
  EXPECT_EQ(pixels(), before);
  SendMessageW(editor, IWM_SETPAINTDC, 0, 0);
}

}  // namespace

namespace {

// Text that goes in during a pause without a snapshot draws nothing (the window keeps what it
// showed), and the pause's end shows the whole document, as a repaint of the whole window does.
TEST_F(Redraw, TextInsertedInAPauseWithoutSnapshotShowsWhenThePauseEnds) {
  ThreeLines();
  ShowWindow(grandparent, SW_SHOW);
  UpdateWindow(editor);
  HDC own = GetDC(editor);
  // Samples every second pixel of every third row across the whole window, so a change in any of
  // the text lines is likely to be caught.
  auto pixels = [&] {
    std::vector<COLORREF> seen;
    for (int y = 0; y < kHeight; y += 3)
      for (int x = 0; x < kWidth; x += 2) seen.push_back(GetPixel(own, x, y));
    return seen;
  };
  SendMessageW(editor, WM_SETREDRAW, 0, 0);
  // Makes sure that this is the pause without a snapshot; with one, UpdateWindow could paint the
  // saved picture over the black.
  ASSERT_EQ(s().offscreenBitmap, nullptr);
  RECT all{0, 0, kWidth, kHeight};
  FillRect(own, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  const std::vector<COLORREF> black = pixels();
  // The edits are accepted and change the document although drawing is paused.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"more words ")), 1);
  // Would paint any region the edits had invalidated; the window has to stay black.
  UpdateWindow(editor);
  EXPECT_EQ(pixels(), black);
  SendMessageW(editor, WM_SETREDRAW, 1, 0);
  UpdateWindow(editor);
  const std::vector<COLORREF> shown = pixels();
  EXPECT_NE(shown, black);
  // Repaints everything with erasing. Equal pixels mean that ending the pause left no stale or
  // missing parts.
  InvalidateRect(editor, nullptr, TRUE);
  UpdateWindow(editor);
  EXPECT_EQ(pixels(), shown);
  ReleaseDC(editor, own);
}

}  // namespace
