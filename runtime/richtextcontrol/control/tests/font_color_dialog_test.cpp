/*
 * Runs the colour dialog modally under a script and checks the index it returns, the colour it
 * writes back, the layout of its swatches and its place on the screen. The steps are queued in a
 * Script before the dialog is shown; they click, press buttons or note what the list holds, and
 * the test compares the notes after the dialog has closed. The centring and the drawing of a
 * swatch are also tested by direct calls, without the dialog. The library state is loaded around
 * each test and released before the base fixture goes.
 */
#include "control_fixture.h"
#include "font_color_dialog.h"

#include "library.h"
#include "tool_dialogs.h"

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;
using qv::dialogs::Step;

// The steps are static and work on the dialog handle they are given. Nothing in them refers to the
// fixture, so a script can hold them freely.
class FontColorDialogTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    LoadLibraryState();
  }
  void TearDown() override {
    UnloadLibraryState();
    ControlFixture::TearDown();
  }
  static HWND List(HWND dialog) { return GetDlgItem(dialog, kSwatchList); }
  // A click on swatch k as a person makes it.
  static Step ClickSwatch(int k, bool twice = false) {
    return [k, twice](HWND dialog) {
      RECT r;
      // The rectangle is in the client coordinates of the list, while the simulated mouse needs
      // screen coordinates, so the centre is converted before the click.
      SendMessageW(List(dialog), LB_GETITEMRECT, WPARAM(k), LPARAM(&r));
      POINT p = Screen(List(dialog), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      qv::user::Click(qv::user::Button::Left, p.x, p.y);
      // The second click follows at the same point, which makes Windows count the two as a double
      // click.
      if (twice) qv::user::Click(qv::user::Button::Left, p.x, p.y);
    };
  }
  static Step Press(WORD id) {
    return [id](HWND dialog) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    };
  }
  // Keeps a reference to the vector, which must outlive the script. One entry is added for each
  // run of the step, so the size tells whether the step ran.
  static Step Watch(std::vector<LRESULT>& selected) {
    return [&selected](HWND dialog) { selected.push_back(SendMessageW(List(dialog), LB_GETCURSEL, 0, 0)); };
  }
};

TEST_F(FontColorDialogTest, ChosenIndexAndTheColourFollowingEachSelection) {
  // A COLORREF is 0x00BBGGRR, so 0xFF0000 is blue. The "ok" case opens at swatch 4 for 0x00FF00,
  // and a click on swatch 8 gives 0xFF0000. Cancel returns -1, yet the colour keeps the value of
  // the last selected swatch. A colour that has no swatch opens at the last one, 15, and OK then
  // gives its black.
  struct Case {
    const char* name;
    COLORREF start;
    std::vector<int> clicks;
    WORD end;  // IDOK, IDCANCEL, or 0 for a double click on the last swatch
    INT_PTR result;
    LRESULT openedAt;
    COLORREF after;
  } cases[] = {
      {"ok", 0x00FF00, {8}, IDOK, 8, 4, 0xFF0000},
      {"two selections", 0x0000FF, {3, 12}, IDOK, 12, 0, 0xC0C0C0},
      {"cancel keeps the last one drawn", 0x0000FF, {10}, IDCANCEL, -1, 0, 0xFF00FF},
      {"double click", 0xFFFFFF, {6}, 0, 6, 14, 0xFFFF00},
      {"unknown colour", 0x123456, {}, IDOK, 15, 15, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LRESULT> opened;
    std::vector<Step> steps{Watch(opened)};
    // Just the last click is doubled, and just when no button ends the case: the double click
    // closes the dialog, so no step may follow it.
    for (size_t i = 0; i < c.clicks.size(); ++i)
      steps.push_back(ClickSwatch(c.clicks[i], c.end == 0 && i + 1 == c.clicks.size()));
    if (c.end) steps.push_back(Press(c.end));
    Script script(steps);
    COLORREF colour = c.start;
    EXPECT_EQ(ShowFontColorDialog(parent, &colour), c.result);
    EXPECT_EQ(colour, c.after);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], c.openedAt);
  }
}

TEST_F(FontColorDialogTest, SwatchesInTwoRowsOfEightCentredOverTheOwner) {
  // The owner spans 200 to 600 across and 150 to 450 down, so its middle, and that of the dialog,
  // is at 400, 300.
  MoveWindow(parent, 200, 150, 400, 300, TRUE);
  RECT dialogBox{}, first{}, second{}, ninth{}, listClient{};
  LRESULT count = 0, itemData = 0;
  Script script({[&](HWND dialog) {
                   GetWindowRect(dialog, &dialogBox);
                   HWND list = List(dialog);
                   count = SendMessageW(list, LB_GETCOUNT, 0, 0);
                   itemData = SendMessageW(list, LB_GETITEMDATA, 9, 0);
                   SendMessageW(list, LB_GETITEMRECT, 0, LPARAM(&first));
                   SendMessageW(list, LB_GETITEMRECT, 1, LPARAM(&second));
                   SendMessageW(list, LB_GETITEMRECT, 8, LPARAM(&ninth));
                   GetClientRect(list, &listClient);
                   WritePng(dialog, "font_color_dialog.png");
                 },
                 Press(IDCANCEL)});
  COLORREF colour = 0xFF0000;
  ShowFontColorDialog(parent, &colour);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(COLORREF(itemData), ColorSwatchColors[9]);
  EXPECT_EQ((dialogBox.left + dialogBox.right) / 2, 400);
  EXPECT_EQ((dialogBox.top + dialogBox.bottom) / 2, 300);
  // A remainder would leave a strip beside the eighth column and make the width comparisons below
  // inexact.
  EXPECT_EQ(listClient.right % 8, 0) << "a whole number of columns";
  EXPECT_EQ(first.right - first.left, listClient.right / 8);
  EXPECT_EQ(first.bottom - first.top, listClient.bottom / 2);
  EXPECT_EQ(second.left, first.left) << "each dark colour under its bright one";
  EXPECT_EQ(second.top, first.bottom);
  // Items run down the columns, two to a column: 0 is at the top left, 1 below it, and 8 opens the
  // fifth column at 4/8 of the width.
  EXPECT_EQ(ninth.left, 4 * listClient.right / 8);
  EXPECT_EQ(ninth.top, first.top);
}

// The dialog is 200 by 100. Over the first owner, whose middle is at 50, 50, it would start at -50
// and is moved to 0. Over the owner in the lower right corner it would start at width - 125 and is
// moved back to width - 200, so that its right edge meets the screen's.
TEST_F(FontColorDialogTest, CentringStaysOnTheScreen) {
  HDC screen = GetDC(nullptr);
  int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  struct Case {
    RECT owner;
    POINT expected;
  } cases[] = {
      {{0, 0, 100, 100}, {0, 0}},
      {{width - 50, height - 40, width, height}, {width - 200, height - 100}},
      {{0, 0, 0, 0}, {(width - 200) / 2, (height - 100) / 2}},  // an empty owner: the screen
  };
  for (const Case& c : cases) {
    HWND owner =
        CreateWindowExW(0, u"ToolsParent", u"", WS_POPUP, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                        c.owner.bottom - c.owner.top, nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExW(0, u"ToolsParent", u"", WS_POPUP, 5, 5, 200, 100, owner, nullptr, nullptr, nullptr);
    CenterDialogOverParent(owner, dialog);
    RECT box;
    GetWindowRect(dialog, &box);
    EXPECT_EQ(box.left, c.expected.x);
    EXPECT_EQ(box.top, c.expected.y);
    // The window was made without WS_VISIBLE, so it is the centring call that shows it.
    EXPECT_TRUE(IsWindowVisible(dialog));
    // The dialog is owned by this window and is destroyed with it.
    DestroyWindow(owner);
  }
}

// The selected frame is read from the edge inwards: pixel 0 has the swatch colour, 1 is black, 2
// white, 3 black, then the colour again. The white ring keeps the selection visible on the black
// swatch too.
TEST_F(FontColorDialogTest, SelectedSwatchFrames) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
  // with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  struct Case {
    COLORREF colour;
    UINT state;
    COLORREF at1, at2, at3, centre;
  } cases[] = {
      {0x0000FF, 0, 0, 0x0000FF, 0x0000FF, 0x0000FF},
      {0x0000FF, ODS_SELECTED, 0, 0xFFFFFF, 0, 0x0000FF},
      {0x000000, ODS_SELECTED, 0, 0xFFFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    DRAWITEMSTRUCT item{};
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 20, 20};
    item.itemData = c.colour;
    item.itemState = c.state;
    DrawColorSwatch(item);
    EXPECT_EQ(GetPixel(dc, 1, 10), c.at1);
    EXPECT_EQ(GetPixel(dc, 2, 10), c.at2);
    EXPECT_EQ(GetPixel(dc, 3, 10), c.at3);
    EXPECT_EQ(GetPixel(dc, 10, 10), c.centre);
    EXPECT_EQ(GetPixel(dc, 0, 10), c.colour) << "the frame is one pixel inside the item";
  }
  // A bitmap cannot be deleted while it is selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace richpane::control_test
