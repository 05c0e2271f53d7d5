// The print preview over an engine window: switched on and off, paged through its panel, its
// margins changed, and drawn into a PNG.
#include "preview_fixture.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

TEST_F(Preview, OnAndOffWithAnyWParam) {
  ThreePages();
  EXPECT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 77, 0), 1);
  ASSERT_TRUE(IsWindow(s().previewWindow));
  EXPECT_EQ(SendMessageW(editor, IWM_ISPREVIEW, 0, 0), 1);
  EXPECT_EQ(GetPropW(s().previewWindow, u"RTC_WindowID"), HANDLE(INT_PTR(kPreviewFrameId)));
  EXPECT_FALSE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(s().stateFlags & (kStateUpdates | kStateCaretShown));
  PreviewFrameData* f = Frame();
  EXPECT_TRUE(IsWindow(f->panel));
  EXPECT_TRUE(IsWindow(f->monitor));
  RECT monitor;
  GetClientRect(f->monitor, &monitor);
  EXPECT_EQ(f->handleWidth, 5100 * 6 / monitor.right);  // the Letter page's 5100 pixels at 600 dpi
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
  HWND frame = s().previewWindow;
  EXPECT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 1);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(SendMessageW(editor, IWM_ISPREVIEW, 0, 0), 0);
  EXPECT_TRUE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(s().stateFlags & kStateUpdates);
}

TEST_F(Preview, TheMonitorPrintsTheCaretsPage) {
  ThreePages();
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  UpdateWindow(grandparent);
  PreviewFrameData* f = Frame();
  HWND monitor = f->monitor;
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
  InvalidateRect(monitor, nullptr, TRUE);
  UpdateWindow(monitor);
  EXPECT_EQ(BoxNumber(kPageBoxItem), 1u);
  EXPECT_EQ(s().print.lineNumber, 3u);  // the first page's three lines, then the range ended
  TypeInBox(kPageBoxItem, u"2");
  EXPECT_EQ(s().print.lineNumber, 6u);  // from the caret page's first line
  EXPECT_EQ(s().print.page, 3);
  HDC dc = GetDC(grandparent);
  EXPECT_TRUE(qv::gdi::WriteDcPng(dc, (qv::test::OutputFolder() / "preview.png").string()));
  ReleaseDC(grandparent, dc);
}

// A document typed into a new window and never paginated, with a page break before its end
// mark: the preview opens on it and pages through it.
TEST_F(Preview, ADocumentNeverPaginatedIsShown) {
  for (const char16_t* text : {u"one", u"two", u"three"}) {
    for (const char16_t* ch = text; *ch; ++ch) SendMessageW(editor, WM_CHAR, *ch, 0);
    SendMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
  }
  SendMessageW(editor, IWM_SETCARETPOS, 0, 2);
  SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0);
  Deadline deadline("The preview");
  ASSERT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 1);
  UpdateWindow(grandparent);
  EXPECT_EQ(BoxNumber(kPageBoxItem), 2u);  // the caret's page, the end mark's
  EXPECT_EQ(s().pageCount, 2);
  TypeInBox(kPageBoxItem, u"1");
  EXPECT_EQ(s().caretPage, 0);
  EXPECT_EQ(s().print.lineNumber, 3u);
}

// The picture framed at the caret when the preview opens gets its dotted frame, in the page's
// scale, on its own page only.
TEST_F(Preview, APictureFramedAtTheCaretIsFramedOnItsPage) {
  ThreePages();
  CellPos line = Paragraph(u"at ");
  PictureObject picture{};
  picture.displayWidth = 40, picture.heightAbove = 10;
  AppendObject(line, 4, kRunPicture, Record(&picture, sizeof picture));
  LayOut(0);
  SendMessageW(editor, IWM_PAGINATE, 0, 0);
  SendMessageW(editor, IWM_SETCARETPOS, 3, 7);  // on the picture, on the third page
  ASSERT_TRUE(s().transientFlags & kTransientPictureSizing);
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  UpdateWindow(grandparent);
  PreviewFrameData* f = Frame();
  HWND monitor = f->monitor;
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
  // The dark grey of the handle squares on the monitor, as a bounding box (empty: none drawn).
  auto handles = [&] {
    InvalidateRect(monitor, nullptr, TRUE);
    UpdateWindow(monitor);
    RECT area;
    GetClientRect(monitor, &area);
    MapWindowPoints(monitor, grandparent, reinterpret_cast<POINT*>(&area), 2);
    HDC dc = GetDC(grandparent);
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (LONG y = area.top; y < area.bottom; ++y)
      for (LONG x = area.left; x < area.right; ++x)
        if (GetPixel(dc, x, y) == RGB(64, 64, 64))
          box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                     std::max(box.bottom, y + 1)};
    ReleaseDC(grandparent, dc);
    return box.left == INT_MAX
               ? RECT{}
               : RECT{box.left - area.left, box.top - area.top, box.right - area.left, box.bottom - area.top};
  };
  const RECT shown = handles();
  EXPECT_EQ(BoxNumber(kPageBoxItem), 3u);
  RECT monitorArea;
  GetClientRect(monitor, &monitorArea);
  ASSERT_FALSE(IsRectEmpty(&shown));
  // The picture stands on the page's first line, right of the text's start: the frame on the
  // upper part of the page, wider than high as the picture is.
  EXPECT_LT(shown.bottom, monitorArea.bottom / 2);
  EXPECT_GT(shown.left, 0);
  EXPECT_GT(shown.right - shown.left, shown.bottom - shown.top);
  TypeInBox(kPageBoxItem, u"1");
  const RECT other = handles();
  EXPECT_TRUE(IsRectEmpty(&other));  // another page: no frame
}

TEST_F(Preview, ThePageBoxWalksPagesAndStopsAtTheEnds) {
  ThreePages();
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  struct Case {
    const char16_t* typed;
    WORD page;
  } cases[] = {{u"2", 1}, {u"9", 2}, {u"0", 0}, {u"3", 2}};
  for (const Case& c : cases) {
    TypeInBox(kPageBoxItem, c.typed);
    EXPECT_EQ(s().caretPage, c.page) << std::string(c.typed, c.typed + 1);
    EXPECT_EQ(BoxNumber(kPageBoxItem), UINT(c.page + 1u));  // the page drawn since
  }
  SetDlgItemTextW(Panel(), kPageBoxItem, u"1");
  TypeInBox(kPageBoxItem, u"1", 27);  // Escape shows the page again
  EXPECT_EQ(BoxNumber(kPageBoxItem), 3u);
}

TEST_F(Preview, AMarginWithoutRoomIsRefused) {
  ThreePages();
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  UpdateWindow(s().previewWindow);
  InvalidateRect(GetDlgItem(s().previewWindow, kPreviewMonitorId), nullptr, TRUE);
  UpdateWindow(GetDlgItem(s().previewWindow, kPreviewMonitorId));
  const WORD top = s().topMarginUnits;
  TypeInBox(kTopItem, u"999");  // far more than the paper's height
  EXPECT_EQ(s().topMarginUnits, top);
  TypeInBox(kTopItem, u"2");  // 2 x 1000 document units
  EXPECT_EQ(s().topMarginUnits, 2000);
}

TEST_F(Preview, CtrlF2InTheBoxClosesThePreview) {
  ThreePages();
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  HWND box = GetDlgItem(Panel(), kPageBoxItem);
  ASSERT_TRUE(box);
  qv::user::SetKeyDown(VK_CONTROL, true);
  SendMessageW(box, WM_KEYDOWN, VK_F2, 0);
  qv::user::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(s().previewWindow, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(Preview, AFrameThatCannotBeMadeLeavesTheEditorAsItWas) {
  ThreePages();
  UnregisterClassW(u"QV80Preview", nullptr);
  EXPECT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 0);
  EXPECT_EQ(s().previewWindow, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(s().stateFlags & kStateUpdates);
  EXPECT_FALSE(s().stateFlags & kStateDeferred);
}

TEST_F(Preview, WithoutAPaperSizeNothingIsShown) {
  qv::settings::Override("PrintersFile", "none");
  NewEditor();  // its device entry made without a printer
  ThreePages();
  EXPECT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 1);
  PreviewFrameData* f = Frame();
  EXPECT_EQ(f->panel, nullptr);
  EXPECT_EQ(f->monitor, nullptr);
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
  SendMessageW(s().previewWindow, WM_SIZE, 0, MAKELPARAM(300, 200));  // nothing to lay out
  EXPECT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 1);
}

}  // namespace

namespace {

TEST_F(Preview, APageSetupChangeReadsTheMeasuresAgain) {
  ThreePages();
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  PreviewFrameData* f = Frame();
  f->refresh = 0;
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
  SendMessageW(editor, IWM_PAGESETUPCHANGED, 0, 0);
  f = Frame();
  EXPECT_EQ(f->refresh, 1);
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
}

}  // namespace

namespace {

TEST_F(Preview, OpeningItEndsHeaderFooterEditing) {
  NewEditor(WS_VSCROLL | 0x800);  // with header and footer editors
  ThreePages();
  ASSERT_EQ(SendMessageW(editor, IWM_SHOWHEADFOOT, 1, 0), 1);
  ASSERT_EQ(SendMessageW(editor, IWM_ISHEADFOOTACTIVE, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 1);
  EXPECT_TRUE(IsWindow(s().previewWindow));
  EXPECT_EQ(SendMessageW(editor, IWM_ISHEADFOOTACTIVE, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(s().headerEditor));
  EXPECT_FALSE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_VSCROLL);  // the preview's state, not the panes'
}

// Either way, switching header/footer editing closes a shown preview before it goes on.
TEST_F(Preview, HeaderFooterEditingClosesItFirst) {
  for (WPARAM on : {1, 0}) {
    NewEditor(WS_VSCROLL | 0x800);
    ThreePages();
    ASSERT_EQ(SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0), 1);
    HWND frame = s().previewWindow;
    EXPECT_EQ(SendMessageW(editor, IWM_SHOWHEADFOOT, on, 0), 1) << on;
    EXPECT_FALSE(IsWindow(frame)) << on;
    EXPECT_EQ(s().previewWindow, nullptr) << on;
    EXPECT_TRUE(s().stateFlags & kStateUpdates) << on;  // redraw back on
    EXPECT_EQ(SendMessageW(editor, IWM_ISHEADFOOTACTIVE, 0, 0), LRESULT(on)) << on;
  }
}

}  // namespace
