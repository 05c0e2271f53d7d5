// The print dialog over the configured printers, driven by the layer's dialog script.
#include <gtest/gtest.h>

#include "qvbase.h"
#include "test_folders.h"
#include "win32/settings.h"
#include "win32/user_test.h"

#include <fstream>
#include <string>

namespace {

class PrintDialog : public testing::Test {
 protected:
  void SetUp() override {
    qv::settings::Override("FontProvider", "synthetic");
    // The default printer is listed second, so opening on it cannot be mistaken for opening on the
    // first entry.
    std::ofstream(folder.At("printers.ini")) << "[Laser One]\nPort = LPT1:\n[Office Jet]\nPort = PDF:\nDefault = yes\n";
    qv::settings::Override("PrintersFile", folder.At("printers.ini"));
    owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
    // Asks for a device context for the chosen printer; the test then owns it, and TearDown
    // deletes it.
    record.flags = QV_PRINT_RETURNDC;
    record.options = QV_PRINT_COPIES;
    record.copies = 2;
    record.collate = 1;
    // The buffer works both ways: a name in it on entry picks the starting printer, and OK writes
    // the chosen one back.
    record.printerName = name;
    record.nameSize = 64;
  }
  void TearDown() override {
    // Stays null after a cancelled dialog, so there is nothing to delete then.
    if (record.dc) DeleteDC(record.dc);
    DestroyWindow(owner);
    qv::settings::ClearOverrides();
  }
  static std::u16string Chosen(HWND dialog) {
    HWND list = GetDlgItem(dialog, QV_PRINT_PRINTERS);
    WCHAR text[64] = {};
    // The inner message gives the selected index, which the outer one turns into text.
    SendMessageW(list, LB_GETTEXT, SendMessageW(list, LB_GETCURSEL, 0, 0), LPARAM(text));
    return text;
  }

  qv::test::TempFolder folder{"qv-print-dialog"};
  HWND owner = nullptr;
  WCHAR name[64] = {};
  QV_PRINT_DIALOG record{};
};

TEST_F(PrintDialog, OpensOnTheDefaultPrinterAndAnswersTheChoice) {
  std::u16string first;
  qv::dialogs::Script script({[&](HWND dialog) {
    first = Chosen(dialog);
    // The edit and the check box start from the record's copies and collate set in SetUp.
    EXPECT_EQ(GetDlgItemInt(dialog, QV_PRINT_COPIESEDIT, nullptr, FALSE), 2u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, QV_PRINT_COLLATE), UINT(BST_CHECKED));
    // Selects "Laser One" without a notification, so the printer answered must come from the
    // list's own selection.
    SendDlgItemMessageW(dialog, QV_PRINT_PRINTERS, LB_SETCURSEL, 0, 0);
    SetDlgItemInt(dialog, QV_PRINT_COPIESEDIT, 3, FALSE);
    CheckDlgButton(dialog, QV_PRINT_COLLATE, BST_UNCHECKED);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_TRUE(ShowPrintDialog(owner, &record));
  EXPECT_EQ(first, u"Office Jet");
  EXPECT_EQ(std::u16string(name), u"Laser One");
  EXPECT_EQ(record.copies, 3);
  EXPECT_EQ(record.collate, 0);
  ASSERT_NE(record.dc, nullptr);
  // A positive width shows that the context answers for a real page area, beyond being non-null.
  EXPECT_GT(GetDeviceCaps(record.dc, HORZRES), 0);
}

TEST_F(PrintDialog, ANamedPrinterIsChosenFirstAndCancelChangesNothing) {
  // The lower-case name still finds "Laser One", so the match ignores case. After Cancel the
  // buffer keeps its lower-case spelling, which shows it was not rewritten.
  std::u16string(u"laser one").copy(name, 9);
  std::u16string first;
  qv::dialogs::Script script({[&](HWND dialog) {
    first = Chosen(dialog);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_FALSE(ShowPrintDialog(owner, &record));
  EXPECT_EQ(first, u"Laser One");
  EXPECT_EQ(std::u16string(name), u"laser one");
  EXPECT_EQ(record.dc, nullptr);
  EXPECT_EQ(record.copies, 2);
  qv::settings::Override("PrintersFile", "none");
  EXPECT_FALSE(ShowPrintDialog(owner, &record));  // no printer to choose
}

}  // namespace
