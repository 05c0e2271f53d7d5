// The print preview's page buttons are a real tool button row: clicking them pages the preview.
#include "../../editor/tests/preview_fixture.h"
#include "library.h"
#include "tool_button_row.h"

namespace richpane::editor_test {
namespace {

class PreviewButtons : public Preview {
 protected:
  WNDPROC RowProcedure() override { return ToolButtonRowProc; }
  HWND Row() { return GetDlgItem(Panel(), kPageButtons); }
  static void Pump() {
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // A click in the middle of button k, laid out as the row lays out its page buttons.
  void ClickButton(int k) {
    RECT row;
    GetClientRect(Row(), &row);
    HANDLE image = LoadImageW(LibraryInstance(), MAKEINTRESOURCEW(kPreviousPageBitmap), IMAGE_BITMAP, 0, 0, 0);
    BITMAP size{};
    GetObjectW(image, sizeof size, &size);
    DeleteObject(image);
    ButtonGrid grid =
        LayoutToolButtons(row.right, row.bottom, 2, TBRS_PUSH | TBRS_FIXEDSIZE, size.bmWidth + 6, size.bmHeight + 6);
    ASSERT_EQ(grid.rects.size(), 2u);
    const RECT& b = grid.rects[k];
    POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    ClientToScreen(Row(), &p);
    qv::user::Click(qv::user::Button::Left, p.x, p.y);
    Pump();
  }
};

// Next and previous walk the pages and stop at the ends: the panel asks the row, while it
// reports the click, which button it was.
TEST_F(PreviewButtons, ClicksPageThePreview) {
  ThreePages();
  SendMessageW(editor, IWM_SHOWPREVIEW, 0, 0);
  UpdateWindow(grandparent);
  struct Case {
    int button;
    WORD page;
  } cases[] = {{1, 1}, {1, 2}, {1, 2}, {0, 1}, {0, 0}, {0, 0}};
  for (const Case& c : cases) {
    ClickButton(c.button);
    EXPECT_EQ(s().caretPage, c.page) << c.button;
    EXPECT_EQ(BoxNumber(kPageBoxItem), UINT(c.page + 1u));
  }
}

}  // namespace
}  // namespace richpane::editor_test
