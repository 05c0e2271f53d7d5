// The caret placed, selections made from it and the document's edges, driven through the engine
// messages over a document of a few lines.
#include "editor_fixture.h"

#include "cells.h"
#include "layout/caret.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/measuring.h"
#include "layout/scrolling.h"
#include "layout/selection.h"
#include "lines.h"
#include "runs.h"
#include "layout/engine_message_ids.h"

#include <cstdlib>
#include <string>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

class Caret : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    editor = Editor();
    EditorFixture::View v(editor);
    data = v.data;
  }
  void TearDown() override {
    DestroyWindow(editor);
    EditorFixture::TearDown();
  }
  EditState& s() { return data->state; }
  Document* d() { return &data->document; }

  // Paragraphs before the end mark's line; the caret then at the document's start.
  void AddLines(const std::vector<std::u16string>& texts) {
    AddParagraphs(editor, data, texts);
    SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
    Recorded().notes.clear();
  }
  void TenLines() {
    std::vector<std::u16string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back(u"line" + std::u16string(1, char16_t('0' + i)));
    AddLines(lines);
  }
  std::u16string Text() {
    WCHAR buffer[256] = {};
    SendMessageW(editor, WM_GETTEXT, 256, LPARAM(buffer));
    return buffer;
  }
  HWND editor = nullptr;
  EditWindowData* data = nullptr;
};

TEST_F(Caret, SetCaretPosWalksTheLinesAndKeepsTheCaretLineInView) {
  TenLines();
  ASSERT_EQ(s().lineCount, 11u);
  ASSERT_EQ(s().viewRect.bottom, 100);  // six lines of 15 pixels fit
  struct Case {
    WORD column;
    LONG line;
    DWORD caretLine;
    WORD caretColumn;
    SHORT caretY;
  };
  const Case cases[] = {
      {2, 3, 3, 2, 45},     // down, all in view
      {0, 9, 9, 0, 75},     // down past the bottom: the view scrolls, the caret line stays in it
      {50, 99, 10, 0, 75},  // beyond the document: the last line, before the end mark
      {1, 8, 8, 1, 45},     // up within the view
      {0, 0, 0, 0, 0},      // up past the top: the caret line at the top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(editor, IWM_SETCARETPOS, c.column, c.line), 1) << c.line;
    EXPECT_EQ(s().caretLine, c.caretLine) << c.line;
    EXPECT_EQ(s().caretColumn, c.caretColumn) << c.line;
    EXPECT_EQ(s().caretY, c.caretY) << c.line;
    EXPECT_GE(s().caretY, 0);
    EXPECT_LE(s().caretY + 15, s().viewRect.bottom);
  }
  s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(SendMessageW(editor, IWM_SETCARETPOS, 0, 4), 0);
  EXPECT_EQ(s().caretLine, 0u);
  s().stateFlags &= ~kStateFieldEditing;
}

TEST_F(Caret, ACaretBeyondTheViewsWidthStandsTwoThirdsAcross) {
  AddLines({std::u16string(80, u'x')});
  LONG w = s().viewRect.right;
  ASSERT_GT(w, 0);
  SendMessageW(editor, IWM_SETCARETPOS, 70, 0);
  EXPECT_EQ(s().caretX, w - w / 3);
  EXPECT_GT(s().horizontalOrigin, 0);
  EXPECT_TRUE(Told(IWN_HSCROLLED));
  Recorded().notes.clear();
  SendMessageW(editor, IWM_SETCARETPOS, 1, 0);  // within the first width: fully left again
  EXPECT_EQ(s().horizontalOrigin, 0);
  EXPECT_TRUE(Told(IWN_HSCROLLED));
  EXPECT_GT(s().caretX, 0);
}

TEST_F(Caret, SelectionsFromTheCaret) {
  TenLines();
  SendMessageW(editor, IWM_SETCARETPOS, 2, 4);
  struct Case {
    SHORT columns;
    LONG lines;
    LRESULT result;
    bool present;
    WORD firstColumn;
    DWORD firstLine;
  };
  const Case cases[] = {
      {0, 0, 1, false, 0, 0},                           // only clears
      {9, 0, 0, false, 0, 0},                           // beyond the line
      {-3, 0, 0, false, 0, 0},                          // before its start
      {3, 0, 1, true, 5, 4},                            // to the line's end
      {-2, 0, 1, true, 0, 4},  {3, 2, 1, true, 3, 6},   // down: the column counts from the target line's start
      {9, 2, 1, true, 5, 6},                            // at most the line's length
      {-2, -1, 1, true, 3, 3},                          // up: from the target line's end
      {-9, -1, 1, true, 0, 3}, {-1, 2, 1, true, 0, 6},  // down with a negative count: the target line's start
      {2, -1, 1, true, 5, 3},                           // up with a positive count: the target line's end
  };
  for (const Case& c : cases) {
    data->selection = Selection{};
    EXPECT_EQ(SendMessageW(editor, IWM_SETSELECTION, WPARAM(WORD(c.columns)), c.lines), c.result) << c.columns;
    EXPECT_EQ((s().stateFlags & kStateSelection) != 0, c.present) << c.columns << " " << c.lines;
    if (!c.present) continue;
    EXPECT_EQ(data->selection.firstColumn, c.firstColumn) << c.columns << " " << c.lines;
    EXPECT_EQ(data->selection.firstLine, c.firstLine) << c.columns << " " << c.lines;
    EXPECT_EQ(data->selection.secondColumn, 2);
    EXPECT_EQ(data->selection.secondLine, 4u);
  }
  EXPECT_EQ(s().caretLine, 4u);  // the caret stays where it was
  EXPECT_EQ(s().caretColumn, 2);
}

// What a selection over lines shows is what WM_CLEAR takes and what one undo step gives back.
TEST_F(Caret, ASelectionOverLinesIsDeletedAndUndoneAsShown) {
  struct Case {
    SHORT columns;
    LONG lines;
    std::u16string cleared;
  } cases[] = {
      {-1, 1, u"line3\r\nliline5\r\n"},   // the count would pass the target line's start
      {9, -1, u"line3ne4\r\nline5\r\n"},  // and its end
      {-1, -1, u"linene4\r\nline5\r\n"},  // one back from the target line's end
  };
  DestroyWindow(editor);
  editor = Editor(0x200);  // with undo
  data = EditorFixture::View(editor).data;
  AddLines({u"line3", u"line4", u"line5"});
  for (const Case& c : cases) {
    SendMessageW(editor, IWM_SETCARETPOS, 2, 1);
    const std::u16string before = Text();
    ASSERT_EQ(SendMessageW(editor, IWM_SETSELECTION, WPARAM(WORD(c.columns)), c.lines), 1) << c.columns;
    SendMessageW(editor, WM_CLEAR, 0, 0);
    EXPECT_EQ(Text(), c.cleared) << c.columns;
    SendMessageW(editor, IWM_UNDO, 0, 0);
    EXPECT_EQ(Text(), before) << c.columns;
  }
}

TEST_F(Caret, SelectAllAndTheDocumentsEdges) {
  EXPECT_EQ(SendMessageW(editor, IWM_SELECTALL, 0, 0), 0);  // the new document's end mark alone
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  TenLines();
  EXPECT_EQ(SendMessageW(editor, IWM_SELECTALL, 0, 0), 1);
  EXPECT_EQ(data->selection.firstLine, 10u);
  EXPECT_EQ(data->selection.firstColumn, 0);
  EXPECT_EQ(data->selection.secondLine, 0u);
  SendMessageW(editor, IWM_CARETTODOCEND, 0, 0);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_EQ(s().caretLine, 10u);
  EXPECT_EQ(s().caretColumn, 0);
  EXPECT_EQ(s().caretY, 85);  // the last line at the bottom of the view
  SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretY, 0);
  EXPECT_EQ(s().caretX, 0);
}

TEST_F(Caret, TheCaretMovedByADeltaAndTheHorizontalOrigin) {
  AddLines({u"abcdef", u"ghijkl", std::u16string(80, u'x')});
  SendMessageW(editor, IWM_SETCARETPOS, 2, 0);
  SendMessageW(editor, IWM_MOVECARETBY, WPARAM(1), 1);
  const auto* pair = reinterpret_cast<const DWORD*>(SendMessageW(editor, IWM_GETCARETPOS, 0, 0));
  EXPECT_EQ(pair[0], 3u);
  EXPECT_EQ(pair[1], 1u);
  SendMessageW(editor, 2021, WPARAM(WORD(-2)), -1);
  EXPECT_EQ(s().caretColumn, 1);
  EXPECT_EQ(s().caretLine, 0u);
  SendMessageW(editor, IWM_SETCARETPOS, 30, 2);
  const LONG windowX = s().caretX;
  Recorded().notes.clear();
  SendMessageW(editor, IWM_SETHORZORIGIN, 0, s().horizontalOrigin);  // IWM_SETHORZORIGIN, unchanged: nothing
  EXPECT_TRUE(Recorded().notes.empty());
  SendMessageW(editor, 1241, 0, 24);
  EXPECT_EQ(s().horizontalOrigin, 24);
  EXPECT_NE(s().caretColumn, 30);  // the column under the caret's x at the new origin
  EXPECT_LE(std::abs(s().caretX - windowX), 8);
}

TEST_F(Caret, ScrollingToTheCaret) {
  TenLines();
  TextHeap* heap = s().heap;
  const LONG w = s().viewRect.right;
  // Left by a third of the width, but never past the origin 0.
  s().horizontalOrigin = 10;
  ScrollToCaret(EngineContext{editor, d(), &s(), heap, &data->selection}, nullptr, 0, kScrollLeft, 0, 0);
  EXPECT_EQ(s().horizontalOrigin, 0);
  EXPECT_EQ(s().notification.horizontalDelta, 10);
  ScrollToCaret(EngineContext{editor, d(), &s(), heap, &data->selection}, nullptr, 0, kScrollRight, 0, 0);
  EXPECT_EQ(s().horizontalOrigin, w / 3);
  EXPECT_EQ(s().notification.horizontalDelta, -(w / 3));
  ScrollToCaret(EngineContext{editor, d(), &s(), heap, &data->selection}, nullptr, 0, kScrollRight, 100, 0);
  EXPECT_EQ(s().horizontalOrigin, w / 3 + 100);  // the minimum step
  s().horizontalOrigin = 0;

  // Down past a line that fits onto one taller than the view: the new line at the top.
  SendMessageW(editor, IWM_SETCARETPOS, 0, 5);
  ASSERT_EQ(s().caretY, 75);
  CellPos caret{s().caretLineBlock, s().caretLineOffset};
  LineRecord line = ReadLine(d(), heap, caret);
  const LineRecord kept = line;
  line.heightAbove = 150;
  WriteLine(d(), heap, caret, line);
  ReleaseLockCaches(d(), heap);
  Recorded().notes.clear();
  ScrollToCaret(EngineContext{editor, d(), &s(), heap, &data->selection}, nullptr, 0, kScrollDown, 0, 15);
  EXPECT_EQ(s().caretY, 0);
  EXPECT_EQ(s().notification.verticalDelta, -(75 + 15));
  EXPECT_TRUE(Told(IWN_VSCROLLED));
  WriteLine(d(), heap, caret, kept);
  ReleaseLockCaches(d(), heap);

  // Down onto a line that fits: one line's height.
  s().caretY = 80;
  ScrollToCaret(EngineContext{editor, d(), &s(), heap, &data->selection}, nullptr, 0, kScrollDown, 0, 15);
  EXPECT_EQ(s().notification.verticalDelta, -(15 + 80 - s().viewRect.bottom + 15));
  EXPECT_EQ(s().caretY, s().viewRect.bottom - 15);

  // Up onto the first line: the document does not reach above it, the view's top is 0.
  SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
  ScrollToCaret(EngineContext{editor, d(), &s(), heap, &data->selection}, nullptr, 0, kScrollUp, 0, 0);
  EXPECT_EQ(s().caretY, 0);
  EXPECT_EQ(s().viewTopLow, 0u);
  EXPECT_EQ(s().notification.verticalDelta, 15);
}

TEST_F(Caret, TheChangedBandIsInvertedAndInvertingTwiceRestoresIt) {
  AddLines({u"abcdef", u"", u"ghijkl"});
  ShowWindow(grandparent, SW_SHOW);
  HDC dc = GetDC(editor);
  RECT all{0, 0, 200, 100};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  auto pixels = [&] {
    std::vector<COLORREF> p;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  };
  const std::vector<COLORREF> before = pixels();
  SendMessageW(editor, IWM_SETCARETPOS, 2, 2);  // the caret on the third line, the old one on the first
  const OldCaret old{1, 5, 0, 0, 0};
  InvertSelectionRange(EngineContext{editor, d(), &s(), s().heap, &data->selection}, &old, nullptr, 5);
  std::vector<COLORREF> once = pixels();
  EXPECT_NE(once, before);
  EXPECT_EQ(GetPixel(dc, 2, 5), RGB(255, 255, 255));  // the first line left of the old caret stays
  EXPECT_NE(GetPixel(dc, 8, 5), RGB(255, 255, 255));
  EXPECT_NE(GetPixel(dc, 1, 20), RGB(255, 255, 255));  // the empty line shows its mark
  EXPECT_EQ(GetPixel(dc, 60, 20), RGB(255, 255, 255));
  InvertSelectionRange(EngineContext{editor, d(), &s(), s().heap, &data->selection}, &old, nullptr, 5);
  EXPECT_EQ(pixels(), before);
  // From the caret: the same band through IWM_SETSELECTION, upwards.
  SendMessageW(editor, IWM_SETSELECTION, WPARAM(WORD(-5)), -2);
  EXPECT_NE(GetPixel(dc, 8, 5), RGB(255, 255, 255));
  ReleaseDC(editor, dc);
}

TEST_F(Caret, OffsetViewMovesTheCaretLineNotAboveTheTop) {
  TenLines();
  SendMessageW(editor, IWM_SETCARETPOS, 0, 2);
  ASSERT_EQ(s().caretY, 30);
  struct Case {
    SHORT delta, y;
  };
  for (Case c : {Case{10, 40}, Case{-15, 25}, Case{-100, 0}, Case{7, 7}}) {
    SendMessageW(editor, IWM_OFFSETVIEW, WPARAM(WORD(c.delta)), 0);
    EXPECT_EQ(s().caretY, c.y) << c.delta;
  }
}

TEST_F(Caret, AfterAStepPastTheViewsEdge) {
  TenLines();
  TextHeap* heap = s().heap;
  SendMessageW(editor, IWM_SETCARETPOS, 0, 6);
  ASSERT_EQ(s().caretY, 75);
  // A selection without Shift goes, the caret line at the bottom.
  s().stateFlags |= kStateSelection;
  OldCaret prior{0, 0, 5, 60, 0};
  s().caretY = 90;
  ScrollAfterInsert(EngineContext{editor, d(), &s(), heap, &data->selection}, &prior, 15, 15, 0);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_EQ(s().caretY, 85);  // y + passed - height, but never below the view's bottom edge
  // Without a selection the view scrolls.
  Recorded().notes.clear();
  ScrollAfterInsert(EngineContext{editor, d(), &s(), heap, &data->selection}, &prior, 15, 15, 0);
  EXPECT_TRUE(Told(IWN_VSCROLLED));
  // With Shift the selection's moving end follows the caret.
  data->selection = Selection{0, 5, 0, 5, nullptr};
  s().stateFlags |= kStateSelection;
  prior = OldCaret{0, 0, 5, 75, 0};
  ScrollAfterInsert(EngineContext{editor, d(), &s(), heap, &data->selection}, &prior, 15, 15, SHORT(0x8000));
  EXPECT_EQ(data->selection.secondLine, 6u);
  EXPECT_EQ(prior.y, 60);
  EXPECT_TRUE(s().stateFlags & kStateSelection);
  // Up onto the first line with a selection: it goes, the caret at the top.
  SendMessageW(editor, IWM_CARETTODOCSTART, 0, 0);
  s().stateFlags |= kStateSelection;
  s().caretY = 5;
  ScrollAfterDelete(EngineContext{editor, d(), &s(), heap, &data->selection}, &prior, 15, 0);
  EXPECT_EQ(s().caretY, 0);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

TEST_F(Caret, LineWalks) {
  TenLines();
  LineStep step;
  EXPECT_FALSE(LineStepByDistance(EngineContext{nullptr, d(), &s(), s().heap}, -40, &step, 0));
  EXPECT_EQ(step.remainder, -40);  // from the first line upwards nothing is passed
  EXPECT_EQ(step.lines, 0);
  SendMessageW(editor, IWM_SETCARETPOS, 0, 2);
  LineStepByDistance(EngineContext{nullptr, d(), &s(), s().heap}, 40, &step, 0);
  EXPECT_EQ(step.lines, 3);  // 15 + 15 + 15 reach 40
  EXPECT_EQ(step.remainder, 5);
  LineStepByDistance(EngineContext{nullptr, d(), &s(), s().heap}, -20, &step, 0);
  EXPECT_EQ(step.lines, -2);
  EXPECT_EQ(step.remainder, 10);
  WORD block = 0, offset = 0;
  LONG pages = 0;
  LONGLONG height = 0;
  EXPECT_EQ(LineStepByCount(EngineContext{nullptr, d(), &s(), s().heap}, 3, &block, &offset, &pages, &height, 0), 3);
  EXPECT_EQ(height, 45);
  EXPECT_EQ(LineStepByCount(EngineContext{nullptr, d(), &s(), s().heap}, 20, &block, &offset, &pages, &height, 0), 8);
  EXPECT_EQ(CellPos({block, offset}), kLastLine);
  height = 0;
  EXPECT_EQ(LineStepByCount(EngineContext{nullptr, d(), &s(), s().heap}, -5, &block, &offset, &pages, &height, 0), -2);
  EXPECT_EQ(height, -30);
}

TEST_F(Caret, ViewOnlyScrollingOnAndOff) {
  TenLines();
  SendMessageW(editor, IWM_SETCARETPOS, 0, 3);
  ASSERT_EQ(s().caretY, 45);
  SendMessageW(editor, IWM_SETSCROLLVIEWONLY, 1, 0);
  EXPECT_TRUE(s().modeFlags & kModeViewOnlyScrolling);
  EXPECT_EQ(s().viewOnlyTopLine, 0u);  // three lines above the caret fill its 45 pixels
  EXPECT_EQ(s().topLinePart, 0);
  EXPECT_EQ(LONG(s().viewOffsetLow), -45);
  SendMessageW(editor, IWM_SETSCROLLVIEWONLY, 0, 0);
  EXPECT_FALSE(s().modeFlags & kModeViewOnlyScrolling);
}

}  // namespace

TEST_F(Caret, ReformatAllWrapsTheDocumentAtTheTextWidthUnlessAFieldIsEdited) {
  AddLines({u"aaa bbb ccc"});
  CellPos first = ReadLine(d(), s().heap, kLastLine).Next();
  ReleaseLockCaches(d(), s().heap);
  LONG width;
  {
    LockedLine line(EngineContext{nullptr, d(), &s(), s().heap}, first);
    width = MeasureRunsToColumn(line.at(), first, 8).printer;
  }
  s().textWidth = WORD(width);
  s().stateFlags |= kStateFieldEditing;
  SendMessageW(editor, IWM_REFORMATALL, 0, 0);
  EXPECT_EQ(s().lineCount, 2u);
  s().stateFlags &= WORD(~kStateFieldEditing);
  SendMessageW(editor, IWM_REFORMATALL, 0, 0);
  EXPECT_EQ(s().lineCount, 3u);
  EXPECT_EQ(ReadLine(d(), s().heap, first).charCount, 8);
  ReleaseLockCaches(d(), s().heap);
  EXPECT_EQ(s().caretColumn, 0);
  EXPECT_FALSE(Told(IWN_OUTOFMEMORY));
}
