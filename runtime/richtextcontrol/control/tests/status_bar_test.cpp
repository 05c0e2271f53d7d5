/*
 * Drives QV100ToolsStatus windows through their TSM messages and judges the result by the pixels
 * they draw, then lets an engine window write its own texts into such a bar. A test creates a bar,
 * adds panes, sets texts by pane index and reads back single pixels, whole areas or the extent of
 * the black ink. Panes are numbered in the order they are added, and pane 0 stands furthest right,
 * so expected positions run from the right edge leftwards. StatusBarTest holds the drawing
 * helpers, and EngineStatusTest builds on it by adding the window classes, library state and pane
 * layout the engine needs.
 */
#include "control_fixture.h"

#include "layout/view.h"
#include "library.h"
#include "qvbase.h"
#include "records.h"
#include "window_proc.h"

#include "win32/memory.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace richpane::control_test {

using namespace engine_ids;
namespace {

class StatusBarTest : public ControlFixture {
 protected:
  // The style is added to WS_CHILD and WS_VISIBLE. Without a border the client area is the full
  // width by height, so the pixel positions in the tests count from the window's own corner.
  HWND Bar(int width = 300, int height = 24, DWORD style = 0) {
    return CreateWindowExW(0, u"QV100ToolsStatus", u"", WS_CHILD | WS_VISIBLE | style, 0, 200, width, height, parent,
                           HMENU(INT_PTR(9)), nullptr, nullptr);
  }
  // UpdateWindow has the paint done before it returns, so pixels read next show the new state.
  // Erasing first keeps an earlier text from staying under the new one.
  static void Repaint(HWND bar) {
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
  }
  static COLORREF Shadow() { return GetSysColor(COLOR_BTNSHADOW); }
  // The first and last column between left and right (exclusive) with text-coloured pixels in the
  // rows of the text.
  static std::pair<int, int> Ink(HWND bar, int left, int right) {
    // Only pure black counts, so the grey and white frame edges do not disturb the result. Both
    // ends are inclusive, and {-1, -1} means that no text was found.
    RECT client;
    GetClientRect(bar, &client);
    std::pair<int, int> span{-1, -1};
    for (int x = left; x < right; ++x)
      for (int y = 4; y < client.bottom - 2; ++y)
        if (Pixel(bar, x, y) == 0) {
          if (span.first < 0) span.first = x;
          span.second = x;
        }
    return span;
  }
  // The width of a text in the bar's default font, the synthetic one of 14 pixels.
  static int TextWidth(const char16_t* text) {
    // Adds up the advances of the single characters, so the expected positions follow the
    // synthetic font and need no fixed numbers.
    int width = 0;
    for (; *text; ++text) width += qv::gdi::SyntheticAdvance(*text, 14, false, false);
    return width;
  }
  // White is the light edge of the sunken frames and the line along the top; silver is the
  // background of the overlay text.
  static constexpr COLORREF kWhite = RGB(255, 255, 255), kSilver = RGB(192, 192, 192);
};

TEST_F(StatusBarTest, PanesRightAlignedOrFromTheBoundary) {
  // A pane's frame starts 2 px into its space. At width 300, pane 0 takes 248 to 298 with its
  // frame from 250, and pane 1 takes 208 to 248 with its frame from 210. A boundary of 208 still
  // fits exactly. At width 250 the panes would start at 248 - 90 = 158, left of the boundary 200,
  // so pane 1 starts at 200 and pane 0 at 240.
  struct Case {
    const char* name;
    int width, boundary;
    int pane0Left, pane1Left, mainRight;  // exclusive right of the main area
  } cases[] = {
      // Panes 50 (framed) and 40 (framed): pane 0 ends at W - 2, pane 1 where pane 0 starts.
      {"right-aligned", 300, 0, 250, 210, 207},
      {"right-aligned at the boundary", 300, 208, 250, 210, 207},
      // Too narrow: the last pane from the boundary, then pane 0.
      {"boundary", 250, 200, 242, 202, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND bar = Bar(c.width);
    SendMessageW(bar, TSM_SETBOUNDARY, c.boundary, 0);
    SendMessageW(bar, TSM_ADDPANE, 50, 1);
    SendMessageW(bar, TSM_ADDPANE, 40, 1);
    Repaint(bar);
    EXPECT_EQ(Pixel(bar, c.pane0Left, 10), Shadow());
    EXPECT_EQ(Pixel(bar, c.pane0Left - 1, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Pixel(bar, c.pane1Left, 10), Shadow());
    // The frame of a 40 px pane is 38 columns wide, so offset 36 is the last column but one, in
    // the row of the lower edge.
    EXPECT_EQ(Pixel(bar, c.pane1Left + 36, 21), kWhite) << "bottom edge of pane 1";
    EXPECT_EQ(Pixel(bar, 2, 10), Shadow()) << "main area";
    EXPECT_EQ(Pixel(bar, c.mainRight - 1, 10), kWhite);
    EXPECT_EQ(Pixel(bar, c.mainRight, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Pixel(bar, 100, 0), kWhite) << "top line";
    DestroyWindow(bar);
  }
}

TEST_F(StatusBarTest, WithoutPanesOnlyTheMainArea) {
  HWND bar = Bar(300);
  Repaint(bar);
  EXPECT_EQ(Pixel(bar, 2, 10), Shadow());
  // With no panes the main area ends 3 px before the right edge: column 296 is its light edge and
  // 297 is plain face again.
  EXPECT_EQ(Pixel(bar, 296, 10), kWhite);
  EXPECT_EQ(Pixel(bar, 297, 10), GetSysColor(COLOR_BTNFACE));
}

TEST_F(StatusBarTest, AnEleventhPaneAddsNothing) {
  HWND bar = Bar(300);
  // Style 0 gives panes without a frame, so the light edge looked for below can only be the main
  // area's.
  for (int i = 0; i < 11; ++i) SendMessageW(bar, TSM_ADDPANE, 20, 0);
  // Index 10 would be the eleventh pane, which does not exist, so this text has to go nowhere.
  SendMessageW(bar, TSM_SETPANETEXT, 10, LPARAM(u"ignored"));
  Repaint(bar);
  // Ten panes start at 298 - 200 = 98 and the main area's last column is 96. An eleventh would
  // have pushed that edge 20 px further left.
  EXPECT_EQ(Pixel(bar, 300 - 200 - 3 - 1, 10), kWhite) << "ten panes of 20";
}

TEST_F(StatusBarTest, PaneTextsKeepNineteenCharacters) {
  HWND bar = Bar(400);
  SendMessageW(bar, TSM_ADDPANE, 250, 0);
  // The pane takes 148 to 398; this area starts where its frame would and covers its text rows.
  RECT pane{150, 3, 398, 22};
  SendMessageW(bar, TSM_SETPANETEXT, 0, LPARAM(u"1234567890123456789"));
  std::vector<COLORREF> nineteen = Pixels(bar, pane);
  SendMessageW(bar, TSM_SETPANETEXT, 0, LPARAM(u"1234567890123456789012345"));
  EXPECT_EQ(Pixels(bar, pane), nineteen);
  // The counter-check: a text of seventeen characters must look different, or the equality above
  // would prove nothing.
  SendMessageW(bar, TSM_SETPANETEXT, 0, LPARAM(u"12345678901234567"));
  EXPECT_NE(Pixels(bar, pane), nineteen);
}

TEST_F(StatusBarTest, OverlayHidesAndRestoresPanesAndMainText) {
  HWND bar = Bar(300);
  SendMessageW(bar, TSM_ADDPANE, 60, 1);
  SendMessageW(bar, TSM_SETPANETEXT, 0, LPARAM(u"Ln 1"));
  SendMessageW(bar, TSM_SETMAINTEXT, 5, LPARAM(u"Ready"));
  Repaint(bar);
  RECT all{0, 0, 300, 24};
  // This picture is the reference for the end of the test, where the bar must look the same pixel
  // for pixel.
  std::vector<COLORREF> normal = Pixels(bar, all);

  SendMessageW(bar, TSM_SHOWTEXT, 9, LPARAM(u"Saving..."));
  // The 60 px pane takes 238 to 298, so x 240 is where its shadow edge stood before.
  EXPECT_EQ(Pixel(bar, 240, 10), kSilver) << "the pane's frame is covered";
  EXPECT_EQ(Pixel(bar, 2, 10), kSilver);
  // The same text is set again on purpose: it must not show through the overlay, and the bar must
  // still equal the earlier picture once the overlay is cleared.
  SendMessageW(bar, TSM_SETMAINTEXT, 5, LPARAM(u"Ready"));
  EXPECT_EQ(Pixel(bar, 2, 10), kSilver) << "the main text waits for the overlay's end";
  SendMessageW(bar, TSM_CLEARTEXT, 0, 0);
  EXPECT_EQ(Pixels(bar, all), normal);
}

TEST_F(StatusBarTest, LengthsLargerThanTheTextStopAtItsEnd) {
  HWND bar = Bar(300);
  RECT all{0, 0, 300, 24};
  // WPARAM is a length in characters. The exact length gives the reference picture, and 5000 must
  // then stop at the terminating zero and not read beyond it.
  SendMessageW(bar, TSM_SHOWTEXT, 3, LPARAM(u"abc"));
  std::vector<COLORREF> exact = Pixels(bar, all);
  SendMessageW(bar, TSM_SHOWTEXT, 5000, LPARAM(u"abc"));
  EXPECT_EQ(Pixels(bar, all), exact);
  // The overlay has to go first, because a main text set under it would not be visible in the
  // comparison.
  SendMessageW(bar, TSM_CLEARTEXT, 0, 0);
  SendMessageW(bar, TSM_SETMAINTEXT, 3, LPARAM(u"abc"));
  Repaint(bar);
  exact = Pixels(bar, all);
  SendMessageW(bar, TSM_SETMAINTEXT, 700, LPARAM(u"abc"));
  Repaint(bar);
  EXPECT_EQ(Pixels(bar, all), exact);
  SendMessageW(bar, TSM_SHOWTEXT, 2, LPARAM(u"abc"));  // a shorter length cuts the text
  // Draws the reference, a text that really has two characters. The cut "abc" after it must give
  // the same picture.
  SendMessageW(bar, TSM_SHOWTEXT, 2, LPARAM(u"ab"));
  std::vector<COLORREF> two = Pixels(bar, all);
  SendMessageW(bar, TSM_SHOWTEXT, 2, LPARAM(u"abc"));
  EXPECT_EQ(Pixels(bar, all), two);
}

TEST_F(StatusBarTest, WantedHeightFollowsTheFontAndBorder) {
  HWND bar = Bar();
  // The default font needs 16 px for a line, and the bar adds 6 for its edges.
  EXPECT_EQ(SendMessageW(bar, TSM_GETHEIGHT, 0, 0), 16 + 6);
  HWND bordered = Bar(300, 24, WS_BORDER);
  // A border adds one pixel above and one below.
  EXPECT_EQ(SendMessageW(bordered, TSM_GETHEIGHT, 0, 0), 16 + 6 + 2);
  LOGFONTW lf{};
  lf.lfHeight = -20;
  HFONT font = CreateFontIndirectW(&lf);
  SendMessageW(bar, WM_SETFONT, WPARAM(font), 0);
  // Deleting the font before the height is asked for shows that the bar does not depend on the
  // caller's handle.
  DeleteObject(font);  // the bar keeps its own copy
  EXPECT_EQ(SendMessageW(bar, TSM_GETHEIGHT, 0, 0), 23 + 6);
  // A null font brings back the default one, so the height returns to 22.
  SendMessageW(bar, WM_SETFONT, 0, 0);
  EXPECT_EQ(SendMessageW(bar, TSM_GETHEIGHT, 0, 0), 16 + 6);
}

TEST_F(StatusBarTest, PictureOfBothLayoutsAndTheOverlay) {
  const char16_t* texts[] = {u"Ln 12", u"Col 4", u"Page 2"};
  int y = 10;
  std::vector<HWND> bars;
  // At 600 the three panes fit to the right of the boundary. At 330 they would start at 328 - 180
  // = 148, left of 200, so the other layout is used.
  for (int width : {600, 330}) {
    HWND bar = CreateWindowExW(0, u"QV100ToolsStatus", u"", WS_CHILD | WS_VISIBLE, 10, y, width, 24, parent, nullptr,
                               nullptr, nullptr);
    SendMessageW(bar, TSM_SETBOUNDARY, 200, 0);
    for (int i = 0; i < 3; ++i) {
      SendMessageW(bar, TSM_ADDPANE, 60, 1);
      SendMessageW(bar, TSM_SETPANETEXT, i, LPARAM(texts[i]));
    }
    SendMessageW(bar, TSM_SETMAINTEXT, 5, LPARAM(u"Ready"));
    bars.push_back(bar);
    y += 34;
  }
  HWND overlay = CreateWindowExW(0, u"QV100ToolsStatus", u"", WS_CHILD | WS_VISIBLE, 10, y, 600, 24, parent, nullptr,
                                 nullptr, nullptr);
  SendMessageW(overlay, TSM_ADDPANE, 60, 1);
  // 20 is the exact length of the text.
  SendMessageW(overlay, TSM_SHOWTEXT, 20, LPARAM(u"Printing page 3 of 7"));
  WritePng(parent, "status_bars.png");

  // Each pane's sunken frame and its text, centred; the main area's frame and its text from x 11.
  HWND wide = bars[0], narrow = bars[1];
  struct Pane {
    HWND bar;
    int left, right;  // the pane's frame, right exclusive
    const char16_t* text;
  } panes[] = {
      {wide, 540, 598, texts[0]},
      {wide, 480, 538, texts[1]},
      {wide, 420, 478, texts[2]},
      // 180 of panes do not fit right of the boundary in 330: from the boundary on, cut at the edge.
      {narrow, 322, 380, texts[0]},
      {narrow, 262, 320, texts[1]},
      {narrow, 202, 260, texts[2]},
  };
  for (const Pane& p : panes) {
    // The UTF-16 text is copied unit by unit into a narrow string for the trace, which works
    // because these texts are plain ASCII.
    SCOPED_TRACE(std::string(p.text, p.text + std::char_traits<char16_t>::length(p.text)));
    EXPECT_EQ(Pixel(p.bar, p.left, 10), Shadow());
    EXPECT_EQ(Pixel(p.bar, p.left - 1, 10), GetSysColor(COLOR_BTNFACE));
    // Pane 0 of the narrow bar runs from 322 to 380, so its right edge and part of its text lie
    // outside the window and only its left edge can be checked.
    if (p.right > 330 && p.bar == narrow) continue;
    EXPECT_EQ(Pixel(p.bar, p.right - 1, 10), kWhite);
    auto [from, to] = Ink(p.bar, p.left + 1, p.right - 1);  // a glyph's outline is 1 in from its advance
    // The ink starts 1 px after the text's start and ends 2 px before its end, both columns
    // inclusive, which makes the difference the width less 3.
    EXPECT_EQ(to - from, TextWidth(p.text) - 3);
    // Both sides are twice a middle, which avoids halves. For the frame 540 to 598 the columns add
    // up to 540 + 597 = 1137 and 1141 is expected, so the text sits 2 px right of the frame's
    // middle. The tolerance of 1 takes up the rounding of odd widths.
    EXPECT_LE(std::abs((from + to) - (p.left + 3 + p.right)), 1) << "centred in the pane";
  }
  // The main area ends at 417 before panes starting at 418, but at 201 when the panes start at the
  // boundary 200.
  for (auto [bar, mainRight] : {std::pair{wide, 417}, std::pair{narrow, 201}}) {
    EXPECT_EQ(Pixel(bar, 2, 10), Shadow());
    EXPECT_EQ(Pixel(bar, mainRight - 1, 10), kWhite);
    EXPECT_EQ(Pixel(bar, mainRight, 10), GetSysColor(COLOR_BTNFACE));
    // The search leaves out the frame's own columns. A text starting at x 11 has its first ink at
    // 12.
    EXPECT_EQ(Ink(bar, 3, mainRight - 1), std::pair(12, 11 + TextWidth(u"Ready") - 2));
  }
  // The overlay covers the panes and the frames with its text from x 4.
  EXPECT_EQ(Pixel(overlay, 540, 10), kSilver);
  EXPECT_EQ(Pixel(overlay, 2, 10), kSilver);
  EXPECT_EQ(Ink(overlay, 0, 600), std::pair(5, 4 + TextWidth(u"Printing page 3 of 7") - 2));
}

LRESULT CALLBACK IdentifiedEngine(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The property is set before the engine handles the message, so it can be read there already.
  // Its value equals the child id the window is created with in SetUp.
  if (message == WM_NCCREATE) SetPropW(window, u"RTC_WindowID", HANDLE(INT_PTR(3232)));
  return InkweaveWndFn(window, message, wParam, lParam);
}

// A host hands the bar to an engine window with the layout of four of its panes (progress,
// column, line, page); the engine writes its texts into them.
class EngineStatusTest : public StatusBarTest {
 protected:
  // The classes and the library state must be in place before the engine window is created, so
  // that window comes last.
  void SetUp() override {
    StatusBarTest::SetUp();
    MEMORYSTATUS plenty{};
    plenty.dwMemoryLoad = 30;
    qv::memory::SetMemoryStatus(plenty);
    Register(u"QV100RichTextEdit", IdentifiedEngine, 0x4028, 8, HBRUSH(GetStockObject(WHITE_BRUSH)));
    Register(u"QV100ToolsPane", DefWindowProcW, 0x400B, 8, HBRUSH(GetStockObject(WHITE_BRUSH)));
    Register(u"QV80ProtectEdit", ProtectEditProc, 0x4020, 8, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
    LoadLibraryState();
    bar = Bar(500);
    for (int width : {150, 70, 70, 70}) SendMessageW(bar, TSM_ADDPANE, width, 1);
    font = CreateFontFromFields(16, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, u"Tahoma");
    // The boxes of right-aligned panes, inside their frames.
    int end = 498;
    const int widths[4] = {150, 70, 70, 70};
    for (int i = 0; i < 4; ++i) {
      // Each box lies 1 px inside its pane's frame. Pane 0 takes 348 to 498 and gets 351 to 497,
      // pane 1 gets 281 to 347, and so on leftwards in the same index order as the bar's panes.
      layout.panes[i] = StatusPane{RECT{end - widths[i] + 3, 4, end - 1, 21}, 0, font};
      end -= widths[i];
    }
    engine = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 150, parent,
                             HMENU(INT_PTR(3232)), nullptr, nullptr);
  }
  void TearDown() override {
    // The engine goes before the bar and the font it was given, and the classes are unregistered
    // last because that fails while a window of the class exists.
    DestroyWindow(engine);
    DestroyWindow(bar);
    DeleteObject(font);
    UnloadLibraryState();
    qv::memory::SetMemoryStatus(std::nullopt);
    for (const WCHAR* name : {u"QV100RichTextEdit", u"QV100ToolsPane", u"QV80ProtectEdit"})
      UnregisterClassW(name, nullptr);
    StatusBarTest::TearDown();
  }
  // Any pure black pixel inside the box counts as text; which text it is remains unchecked.
  bool Shows(int pane) {
    const RECT& r = layout.panes[pane].rect;
    std::vector<COLORREF> pixels = Pixels(bar, r);
    return std::count(pixels.begin(), pixels.end(), RGB(0, 0, 0)) > 0;
  }
  // The window's extra bytes hold the handle of the memory block with the engine's data. The
  // progress functions take the state inside it directly.
  EditState* State() {
    auto block = HGLOBAL(GetWindowLongPtrW(engine, 0));
    auto* data = static_cast<EditWindowData*>(GlobalLock(block));
    GlobalUnlock(block);
    return &data->state;
  }

  HWND bar = nullptr, engine = nullptr;
  HFONT font = nullptr;
  StatusPaneLayout layout{};
};

TEST_F(EngineStatusTest, CaretPositionPageAndProgressTextsAppearInThePanes) {
  ASSERT_NE(engine, nullptr);
  SendMessageW(bar, TSM_SETMAINTEXT, 5, LPARAM(u"Ready"));
  // The main text alone must not reach into the column pane, otherwise the check after the
  // hand-over would pass without the engine.
  EXPECT_FALSE(Shows(1));
  // The engine writes column and page as soon as it gets the bar, without a caret movement. The
  // layout is a fixture member, so its address stays valid through the test.
  SendMessageW(engine, IWM_SETSTATUSWINDOW, WPARAM(bar), LPARAM(&layout));
  EXPECT_TRUE(Shows(1)) << "column";
  EXPECT_TRUE(Shows(3)) << "page";
  // The progress pane stays empty until an operation reports something.
  EXPECT_FALSE(Shows(0));
  EXPECT_EQ(Pixel(bar, layout.panes[1].rect.right - 2, 12), GetSysColor(COLOR_BTNFACE))
      << "written on the bar's class background (a system colour)";
  ProgressRecord progress{};
  ShowProgressText(engine, State(), &progress, IDS_PROGRESS_SAVE);
  ShowProgressPercent(engine, State(), &progress, 40);
  EXPECT_TRUE(Shows(0)) << "progress";
  // As drawn: a repaint of the bar would take the engine's texts away.
  EXPECT_TRUE(qv::gdi::WriteWindowPng(bar, (qv::test::OutputFolder() / "status_bar_engine.png").string()));
  // Clearing must leave no black pixel of the text or the percentage in the pane.
  ClearProgressText(engine, State(), &progress);
  EXPECT_FALSE(Shows(0));
}

}  // namespace
}  // namespace richpane::control_test
