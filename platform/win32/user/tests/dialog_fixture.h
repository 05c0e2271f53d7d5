// A dialog procedure that records what it is told, and a fixture that builds dialogs from
// templates and drives them through IsDialogMessageW as a person would.
#pragma once
#include "fixture.h"

#include "win32/controls.h"

namespace qv::user::testing {

struct DialogLog {
  std::vector<std::pair<int, int>> commands;  // (id, notification code)
  LPARAM initParam = 0;
  HWND initFocus = nullptr;
  INT_PTR initResult = TRUE;  // what WM_INITDIALOG answers (FALSE: the procedure set the focus)
  // what to do on a WM_COMMAND, and on any other message (return nonzero to handle it)
  std::function<void(HWND, int id, int code)> onCommand;
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> onMessage;
};

inline DialogLog& TheDialogLog() {
  static DialogLog log;
  return log;
}

inline INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogLog& log = TheDialogLog();
  if (log.onMessage)
    if (INT_PTR r = log.onMessage(dialog, message, wParam, lParam)) return r;
  switch (message) {
    case WM_INITDIALOG:
      log.initParam = lParam;
      log.initFocus = HWND(wParam);
      return log.initResult;
    case WM_COMMAND:
      log.commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (log.onCommand) log.onCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

// Ends the dialog with the id of a pressed OK or Cancel button.
inline void EndOnOkOrCancel(HWND dialog, int id, int code) {
  if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) EndDialog(dialog, id);
}

class DialogTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    qv::settings::Override("FontProvider", "synthetic");
    TheDialogLog() = DialogLog{};
  }
  void TearDown() override {
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    TheDialogLog() = DialogLog{};
    UserTest::TearDown();
  }
  HWND Open(const qv::dialogs::Template& t, LPARAM param = 0, HWND owner = nullptr) {
    bytes = t.Bytes();
    dialog = CreateDialogIndirectParamW(nullptr, bytes.data(), owner, RecordingDialogProc, param);
    DialogPump();
    return dialog;
  }
  // Dispatches what the queue holds, through the dialog's keyboard interface.
  void DialogPump() {
    MSG m;
    for (int guard = 0; guard < 1000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++guard)
      if (!IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
  }
  void Press(BYTE key) {
    KeyPress(key);
    DialogPump();
  }
  void PressShifted(BYTE key) {
    KeyDown(VK_SHIFT);
    KeyPress(key);
    KeyUp(VK_SHIFT);
    DialogPump();
  }
  void Typed(const std::u16string& text) {
    Type(text);
    DialogPump();
  }
  // A click at the centre of a control (screen coordinates from its window rectangle).
  void ClickOn(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    Click(Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    DialogPump();
  }
  std::u16string Text(int id) {
    WCHAR buffer[512] = {};
    GetDlgItemTextW(dialog, id, buffer, 512);
    return buffer;
  }
  HWND Item(int id) { return GetDlgItem(dialog, id); }
  std::vector<std::pair<int, int>>& Commands() { return TheDialogLog().commands; }

  HWND dialog = nullptr;
  std::vector<BYTE> bytes;
};

}  // namespace qv::user::testing
