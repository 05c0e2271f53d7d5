// Modal dialogs of the library driven as a person would: clicks on controls and list entries,
// typing into a field; each a step of the layer's dialog script.
#pragma once

#include <string>

#include "windows.h"
#include "win32/user_test.h"

inline void ClickScreen(const RECT& r) {
  qv::user::Click(qv::user::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void ClickControl(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  ClickScreen(r);
}

// A click on the list entry with exactly this text (the list scrolled to show it first).
inline void ClickListText(HWND dialog, int id, const std::u16string& text) {
  HWND list = GetDlgItem(dialog, id);
  LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  if (at == LB_ERR) return;
  SendMessageW(list, LB_SETTOPINDEX, WPARAM(at), 0);
  RECT r;
  SendMessageW(list, LB_GETITEMRECT, WPARAM(at), LPARAM(&r));
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
  ClickScreen(r);
}

inline void TypeInto(HWND dialog, int id, const std::u16string& text) {
  ClickControl(dialog, id);
  qv::user::Type(text);
}

inline std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[512] = {};
  GetDlgItemTextW(dialog, id, text, 512);
  return text;
}
