// The runtime's modal dialogs for the libraries that carry dialog templates.
#include "qvbase.h"
#include "qvbase_db.h"

extern "C" {

// Runs a modal dialog from a template in the module that contains its procedure, and centres a
// dialog over its owner. A procedure address outside the loaded modules gives -1, which
// DialogBoxParamW also gives on failure.
INT_PTR WINAPI ShowModalDialog(UINT templateId, DLGPROC procedure, HWND owner, LPARAM parameter) {
  HMODULE module = nullptr;
  // The template is the procedure's library's own.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(procedure), &module))
    return -1;
  return DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), owner, procedure, parameter);
}

void WINAPI FinishDialogInit(HWND dialog) {
  RECT own, area;
  if (!GetWindowRect(dialog, &own)) return;
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (!owner || !GetWindowRect(owner, &area)) {
    // Without an owner the dialog is centred on the primary screen.
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  int width = own.right - own.left, height = own.bottom - own.top;
  // An owner from 100 to 500 and a dialog 200 wide give x = 100 + (400 - 200) / 2 = 200.
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // extern "C"
