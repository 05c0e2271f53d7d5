// An engine window of three pages under a shown parent, with the preview's classes; the page
// buttons' row procedure is the deriving test's choice (inert by default).
#pragma once
#include "paint_fixture.h"

#include "editor/preview.h"
#include "test_folders.h"
#include "win32/user_test.h"
#include "layout/engine_message_ids.h"

namespace richpane::editor_test {

using namespace engine_ids;

class Preview : public PaintFixture {
 protected:
  virtual WNDPROC RowProcedure() { return DefWindowProcW; }
  void SetUp() override {
    PaintFixture::SetUp();
    Register(u"QV80Preview", IWPreviewWndFn, 0x4000, 16);
    Register(u"QV80PreviewMonitor", IWPreviewMonitorWndFn, 0x4023, 16);
    Register(u"QV100ToolsButton", RowProcedure(), 0x4000, 8);
    ShowWindow(grandparent, SW_SHOW);  // the monitor paints only when shown
    NewEditor();
  }
  void NewEditor(DWORD style = WS_VSCROLL) {
    DestroyWindow(editor);
    editor = Editor(style);
    MoveWindow(editor, 0, 0, kWidth, kHeight, FALSE);
    data = View(editor).data;
  }
  void TearDown() override {
    DestroyWindow(editor);
    for (const WCHAR* name : {u"QV80Preview", u"QV80PreviewMonitor", u"QV100ToolsButton"})
      UnregisterClassW(name, nullptr);
    PaintFixture::TearDown();
  }
  // Seven one-line paragraphs, three to a page.
  void ThreePages() {
    for (int i = 0; i < 7; ++i) Paragraph(u"page text");
    LayOut(0);
    s().textHeight = WORD(3 * SendMessageW(editor, IWM_GETLINEHEIGHT, 0, 0));
    SendMessageW(editor, IWM_PAGINATE, 0, 0);
    ASSERT_EQ(s().pageCount, 3);
  }
  PreviewFrameData* Frame() {
    return static_cast<PreviewFrameData*>(GlobalLock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8))));
  }
  HWND Panel() {
    PreviewFrameData* f = Frame();
    HWND panel = f->panel;
    GlobalUnlock(HGLOBAL(GetWindowLongPtrW(s().previewWindow, 8)));
    return panel;
  }
  void TypeInBox(WORD item, const char16_t* text, WORD code = EN_KILLFOCUS) {
    SetDlgItemTextW(Panel(), item, text);
    SendMessageW(Panel(), WM_COMMAND, MAKEWPARAM(item, code), LPARAM(GetDlgItem(Panel(), item)));
  }
  UINT BoxNumber(WORD item) { return GetDlgItemInt(Panel(), item, nullptr, FALSE); }
};

}  // namespace richpane::editor_test
