// Modal dialogs of a module's templates, driven by the layer's dialog script.
#include <gtest/gtest.h>

#include "qvbase.h"
#include "qvbase_db.h"
#include "win32/settings.h"
#include "win32/user_test.h"

namespace {

// OK is the default button, which decides the result when no script drives the dialog.
std::vector<BYTE> Dialog() {
  qv::dialogs::Template t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 100, 50, u"Pick", 8, u"Tahoma");
  t.Item(u"Button", u"OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 30, 40, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 55, 30, 40, 14);
  return t.Bytes();
}
// Must be defined before kResources, which keeps a pointer into these bytes; statics in one file
// are initialised in order.
const std::vector<BYTE> kDialog = Dialog();
const qv::resources::Resource kResources[] = {
    {RT_DIALOG_ID, nullptr, 4100, nullptr, kDialog.data(), DWORD(kDialog.size())}};
QV_MODULE_RESOURCES(kResources)

LPARAM seenParameter;
RECT seenRect;

// Ends with 41 or 42 instead of the button ids 1 and 2, so the test can tell that EndDialog's
// value is what comes back.
INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    seenParameter = lParam;
    // The rectangle is read after this call because the test expects the centred position by then.
    FinishDialogInit(dialog);
    GetWindowRect(dialog, &seenRect);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 41 : 42);
    return TRUE;
  }
  return FALSE;
}

TEST(ModalDialogs, RunTheProceduresTemplateCentredOverTheOwner) {
  qv::settings::Override("FontProvider", "synthetic");
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP | WS_VISIBLE, 100, 200, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owner);
  {
    // The script lives just for this block, so the later calls run unscripted.
    qv::dialogs::Script script({[](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(ShowModalDialog(4100, Procedure, owner, 77), 42);
    ASSERT_EQ(script.Dialogs().size(), 1u);
  }
  EXPECT_EQ(seenParameter, 77);
  // The size comes from the window itself. A dialog 200 wide, for instance, would have to start at
  // 100 + (400 - 200) / 2 = 200.
  int width = seenRect.right - seenRect.left, height = seenRect.bottom - seenRect.top;
  EXPECT_EQ(seenRect.left, 100 + (400 - width) / 2);
  EXPECT_EQ(seenRect.top, 200 + (300 - height) / 2);
  EXPECT_EQ(ShowModalDialog(4100, Procedure, owner, 0), 41);  // no script: the default button
  EXPECT_EQ(ShowModalDialog(4199, Procedure, owner, 0), -1);  // no such template
  DestroyWindow(owner);
  qv::settings::ClearOverrides();
}

}  // namespace
