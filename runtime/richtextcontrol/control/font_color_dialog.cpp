// The "Font color" dialog: sixteen swatches in an owner-drawn multi-column list.
#include "font_color_dialog.h"

#include "drawing.h"
#include "library.h"
#include "tool_dialogs.h"

#include <algorithm>

namespace richpane {

namespace {

constexpr int kSwatchColumns = 8;

HBRUSH OnControlColour(HDC dc) {
  SetBkColor(dc, RGB(192, 192, 192));
  // A stock brush needs no deleting, so it can be handed out for each colour message.
  return HBRUSH(GetStockObject(LTGRAY_BRUSH));
}

INT_PTR OnInitDialog(HWND dialog, COLORREF* colour) {
  // The property holds the caller's own pointer, so the COLORREF has to live as long as the
  // dialog. A null pointer is accepted: black is then preselected and nothing is written back.
  SetPropW(dialog, kParameterProperty, HANDLE(colour));
  HWND list = GetDlgItem(dialog, kSwatchList);
  int index = FillColorSwatches(dialog, list, colour ? *colour : 0);
  SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(list, LB_SETTOPINDEX, 0, 0);
  CenterDialogOverParent(GetWindow(dialog, GW_OWNER), dialog);
  return TRUE;
}

INT_PTR OnCommand(HWND dialog, WORD id, WORD code) {
  HWND list = GetDlgItem(dialog, kSwatchList);
  if (id == IDOK || (id == kSwatchList && code == LBN_DBLCLK)) {
    LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // The list may not have drawn the last selection yet: the chosen colour goes out all the same.
    auto* colour = static_cast<COLORREF*>(GetPropW(dialog, kParameterProperty));
    // Without a selection LB_GETCURSEL answers -1: the colour stays as it is and the dialog ends
    // with -1, the same result as Cancel.
    if (colour && chosen >= 0 && chosen < 16) *colour = ColorSwatchColors[chosen];
    EndDialog(dialog, chosen);
    return TRUE;
  }
  if (id == IDCANCEL) {
    // Painting a selected swatch may already have written the colour, so the caller has to go by
    // the -1 and not by the colour value.
    EndDialog(dialog, -1);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void CenterDialogOverParent(HWND owner, HWND dialog) {
  HDC screen = GetDC(nullptr);
  int screenWidth = GetDeviceCaps(screen, HORZRES), screenHeight = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  RECT around{};
  if (!owner || !GetWindowRect(owner, &around) || IsRectEmpty(&around)) around = RECT{0, 0, screenWidth, screenHeight};
  RECT box;
  GetWindowRect(dialog, &box);
  int w = box.right - box.left, h = box.bottom - box.top;
  int x = (around.left + around.right - w) / 2, y = (around.top + around.bottom - h) / 2;
  // The upper bound is applied first and zero last, so a dialog larger than the screen keeps its
  // top left corner visible. On a screen 1024 wide, a dialog of 400 over an owner from 900 to 1100
  // gets x = 800, which is pulled back to 624.
  x = std::max(0, std::min(x, screenWidth - w));
  y = std::max(0, std::min(y, screenHeight - h));
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
}

int FillColorSwatches(HWND dialog, HWND list, COLORREF colour) {
  RECT client, outer;
  GetClientRect(list, &client);
  GetWindowRect(list, &outer);
  // The division drops a remainder, which the MoveWindow below takes off the list's width so that
  // eight columns fill it exactly. A client width of 203 gives columns of 25 and a list 3 pixels
  // narrower.
  int column = client.right / kSwatchColumns;
  SendMessageW(list, LB_SETCOLUMNWIDTH, WPARAM(column), 0);
  POINT at{outer.left, outer.top};
  // MoveWindow wants the position in the dialog's client coordinates, while GetWindowRect answers
  // screen coordinates.
  ScreenToClient(dialog, &at);
  MoveWindow(list, at.x, at.y, outer.right - outer.left - (client.right - column * kSwatchColumns),
             outer.bottom - outer.top, TRUE);
  SendMessageW(list, LB_SETITEMHEIGHT, 0, client.bottom / 2);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // 15 is both the answer for an unknown colour and the mark for "not found yet", so the first
  // match is kept.
  int index = 15;
  for (int i = 0; i < 16; ++i) {
    // The colour value itself is passed in place of a string pointer; DrawColorSwatch gets it back
    // as the item data.
    SendMessageW(list, LB_ADDSTRING, 0, LPARAM(ColorSwatchColors[i]));
    if (ColorSwatchColors[i] == colour && index == 15) index = i;
  }
  return index;
}

void DrawColorSwatch(const DRAWITEMSTRUCT& item) {
  auto colour = COLORREF(item.itemData);
  HBRUSH fill = CreateSolidBrush(colour);
  FillRect(item.hDC, &item.rcItem, fill);
  DeleteObject(fill);
  FrameIn(item.hDC, item.rcItem, 1, RGB(0, 0, 0));
  // A selected swatch gets a white frame and then another black one, which is left out where the
  // swatch is black itself.
  if (!(item.itemState & ODS_SELECTED)) return;
  FrameIn(item.hDC, item.rcItem, 2, RGB(255, 255, 255));
  if (colour != RGB(0, 0, 0)) FrameIn(item.hDC, item.rcItem, 3, RGB(0, 0, 0));
}

INT_PTR CALLBACK FontColorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog, reinterpret_cast<COLORREF*>(lParam));
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // An item number of -1 comes from an empty list that has the focus and carries no colour to
      // draw or store.
      if (item.CtlID != kSwatchList || item.itemID == UINT(-1)) return FALSE;
      DrawColorSwatch(item);
      auto* colour = static_cast<COLORREF*>(GetPropW(dialog, kParameterProperty));
      if ((item.itemState & ODS_SELECTED) && colour) *colour = COLORREF(item.itemData);
      return TRUE;
    }
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return INT_PTR(OnControlColour(HDC(wParam)));
    case WM_DESTROY: RemovePropW(dialog, kParameterProperty); return FALSE;
    default: return FALSE;
  }
}

INT_PTR ShowFontColorDialog(HWND owner, COLORREF* colour) {
  return DialogBoxParamW(LibraryInstance(), MAKEINTRESOURCEW(kFontColorDialog), owner, FontColorDlgProc,
                         LPARAM(colour));
}

}  // namespace richpane
