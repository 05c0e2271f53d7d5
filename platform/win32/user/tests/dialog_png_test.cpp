// A dialog with every kind of control, drawn through the drawing side with the real fonts and
// written to a PNG kept for looking at (controls_dialog.png in the build's test-output folder).
#include "dialog_fixture.h"
#include "test_folders.h"

#include "window_surface.h"

#include <algorithm>
#include <filesystem>

namespace qv::user::testing {
namespace {

// Ored into each item's style, because a control created without WS_VISIBLE stays hidden and would
// leave a gap in the picture.
constexpr DWORD V = WS_VISIBLE;

// WS_GROUP on 106 opens the radio group and the next WS_GROUP, on OK, ends it, so the two
// automatic radio buttons switch each other off. Positions and sizes are in dialog units, not
// pixels.
qv::dialogs::Template Everything() {
  qv::dialogs::Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 30, 30, 230, 150,
                          u"Database Profile", 8, u"Tahoma");
  t.Item(u"Static", u"&Server:", 100, V | SS_LEFT, 7, 9, 40, 8)
      .Item(u"Edit", u"ol_demo", 101, V | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 7, 100, 12)
      .Item(u"Static", u"&Password:", 102, V | SS_LEFT, 7, 25, 40, 8)
      .Item(u"Edit", u"secret", 103, V | WS_BORDER | WS_TABSTOP | ES_PASSWORD, 50, 23, 100, 12)
      .Item(u"Button", u"Options", 104, V | BS_GROUPBOX, 7, 40, 100, 50)
      .Item(u"Button", u"&Log statements", 105, V | WS_TABSTOP | BS_AUTOCHECKBOX, 12, 52, 90, 10)
      .Item(u"Button", u"&Shared", 106, V | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 12, 64, 90, 10)
      .Item(u"Button", u"&Exclusive", 107, V | BS_AUTORADIOBUTTON, 12, 76, 90, 10)
      .Item(u"ListBox", u"", 108, V | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 115, 40, 60, 50)
      .Item(u"ComboBox", u"", 109, V | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 160, 7, 60, 60)
      .Item(u"Edit", u"", 110, V | WS_BORDER | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL, 7, 95, 168, 30)
      .Item(u"Button", u"OK", IDOK, V | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 180, 95, 44, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, V | WS_TABSTOP, 180, 113, 44, 14);
  return t;
}

class DialogPngTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Comes after the base SetUp, so that a provider chosen there would be replaced, and before
    // the dialog is opened, so that layout and drawing use the same fonts.
    qv::settings::Override("FontProvider", "freetype");
  }
};

TEST_F(DialogPngTest, EveryControlDrawsAndTheDialogIsWrittenToPng) {
  ASSERT_TRUE(Open(Everything()));
  for (auto* s : {u"stores_demo", u"sysmaster", u"accounts"})
    SendDlgItemMessageW(dialog, 108, LB_ADDSTRING, 0, LPARAM(s));
  // LBS_SORT orders the rows accounts, stores_demo, sysmaster, so index 1 is stores_demo although
  // it was added first. The combo box has no sort style and keeps the order of adding.
  SendDlgItemMessageW(dialog, 108, LB_SETCURSEL, 1, 0);
  for (auto* s : {u"onsoctcp", u"onipcshm"}) SendDlgItemMessageW(dialog, 109, CB_ADDSTRING, 0, LPARAM(s));
  SendDlgItemMessageW(dialog, 109, CB_SETCURSEL, 0, 0);
  CheckDlgButton(dialog, 105, BST_CHECKED);
  CheckRadioButton(dialog, 106, 107, 106);
  SetDlgItemTextW(dialog, 110, u"first line\r\nsecond line");
  // Recording starts before anything is invalidated, so the text drawn by the coming repaint is
  // caught.
  qv::gdi::StartWindowRecording(Item(103));
  qv::gdi::StartWindowRecording(Item(100));
  qv::gdi::StartWindowRecording(dialog);
  InvalidateRect(Item(103), nullptr, TRUE);
  InvalidateRect(Item(100), nullptr, TRUE);
  // RDW_FRAME is needed for the caption, which lies outside the client area.
  RedrawWindow(dialog, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  // Invalidating only marks areas as stale; the drawing happens when the paint messages are
  // dispatched, so the recordings are read after this.
  DialogPump();
  // Compares a whole recorded string, not a part of it: the six letters of the password must
  // appear as one run of exactly six asterisks.
  auto shows = [](HWND hwnd, const std::u16string& text) {
    auto items = qv::gdi::WindowRecorded(hwnd);
    return std::any_of(items.begin(), items.end(), [&](auto& i) { return i.text == text; });
  };
  EXPECT_TRUE(shows(Item(103), u"******"));  // the password, never its text
  EXPECT_FALSE(shows(Item(103), u"secret"));
  EXPECT_TRUE(shows(Item(100), u"Server:"));        // the mnemonic's '&' is not drawn
  EXPECT_TRUE(shows(dialog, u"Database Profile"));  // the caption bar carries the window's text
  qv::gdi::StopWindowRecording(dialog);
  qv::gdi::StopWindowRecording(Item(103));
  qv::gdi::StopWindowRecording(Item(100));
  std::string path = (qv::test::OutputFolder() / "controls_dialog.png").string();
  ASSERT_TRUE(qv::gdi::WriteWindowPng(dialog, path));
  // Asked only after the write succeeded, since file_size throws for a missing file. The bound
  // rules out an empty or nearly empty picture.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
}  // namespace qv::user::testing
