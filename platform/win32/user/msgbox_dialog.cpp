// MessageBoxW on a display: a modal dialog of the owner with the text and the type's buttons,
// the MB_DEFBUTTONn one the default.
#include "display.h"

#include "win32/controls.h"
#include "win32/msgbox.h"

#include <algorithm>

namespace qv::user {

namespace {

struct Choice {
  WORD id;
  const char16_t* text;
};

std::vector<Choice> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
    default: return {{IDOK, u"OK"}};
  }
}

// The default button starts with the focus (lParam of WM_INITDIALOG: its id).
INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetFocus(GetDlgItem(dialog, int(lParam)));
    return FALSE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) EndDialog(dialog, LOWORD(wParam));
  return FALSE;
}

}  // namespace

int ShowMessageBoxDialog(const msgbox::Box& box) {
  std::vector<Choice> buttons = ButtonsOf(box.type);
  int defaultId = msgbox::DefaultButton(box.type);
  // dialog units: the text's lines at about 4 units a character, wrapped at 240
  int lines = 1, column = 0, widest = 0;
  for (char16_t c : box.text) {
    if (c == u'\n' || ++column > 60) lines++, column = 0;
    widest = std::max(widest, column);
  }
  short width = short(std::max<int>(int(buttons.size()) * 55 + 10, std::min(widest * 4, 240) + 20));
  short textHeight = short(lines * 9), height = short(textHeight + 40);
  dialogs::Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE, 0, 0, width, height,
                      box.caption.empty() ? u"Error" : box.caption, 8, u"MS Shell Dlg");
  t.Item(u"Static", box.text, 0xFFFF, WS_VISIBLE | SS_LEFT, 10, 8, short(width - 20), textHeight);
  short x = short(width - 55 * int(buttons.size()));
  for (const Choice& b : buttons) {
    DWORD kind = b.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    t.Item(u"Button", b.text, b.id, WS_VISIBLE | WS_TABSTOP | kind, x, short(height - 22), 50, 14);
    x = short(x + 55);
  }
  std::vector<BYTE> bytes = t.Bytes();
  INT_PTR answer = DialogBoxIndirectParamW(nullptr, bytes.data(), box.owner, BoxProc, defaultId);
  return answer > 0 ? int(answer) : defaultId;
}

}  // namespace qv::user
