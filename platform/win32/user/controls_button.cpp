// The BUTTON class: push and default push buttons, check boxes and radio buttons (manual and
// automatic, two and three states), group boxes and owner-drawn buttons.
#include "controls_internal.h"

#include <algorithm>

namespace qv::user::controls {
namespace {

// Runs a button window and draws it. ButtonProc turns mouse, keyboard and BM_ messages into
// changes of a per-window record, and a visible change invalidates the window so that a later
// WM_PAINT draws it from that record. A click by mouse, space bar or BM_CLICK ends in Clicked,
// which updates an automatic button's check through BM_SETCHECK before it tells the parent. The
// button's type is not stored: it is read from the window style at each use, so BM_SETSTYLE takes
// effect at once.
struct Button {
  HFONT font = nullptr;
  UINT check = BST_UNCHECKED;
  // tracking lasts as long as a mouse press that began here; pushed is just the look. Dragging out
  // clears pushed but keeps tracking, so moving back in presses the button again.
  bool pushed = false, focused = false, tracking = false;
  HANDLE image = nullptr;
};

UINT Kind(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK; }
bool IsCheckKind(UINT kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsRadioKind(UINT kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

UINT DialogCode(HWND hwnd) {
  switch (Kind(hwnd)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_OWNERDRAW:
    case BS_USERBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
  }
  return DLGC_BUTTON;
}

// An automatic radio button checks itself and clears the others of its group.
void CheckRadioGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  HWND start = hwnd;
  // Walks back to the start of the group: the nearest window with WS_GROUP, this button included,
  // or else the first sibling. With siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C
  // starts at A, and the loop below handles A, B and C and stops at D.
  while (!(GetWindowLongW(start, GWL_STYLE) & WS_GROUP) && GetWindow(start, GW_HWNDPREV))
    start = GetWindow(start, GW_HWNDPREV);
  for (HWND h = start; h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h != start && (GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
    // The low style bits mean other things in other window classes, so a window must first answer
    // as a radio button before its type is read.
    if (h != hwnd && (SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) && Kind(h) == BS_AUTORADIOBUTTON)
      SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
}

// The check is changed by a message, not by writing the field, so that a subclass sees it and
// BM_SETCHECK does the repainting. BN_CLICKED goes last: the parent's handler can then read the
// new check, and it may destroy the window, after which b must not be used.
void Clicked(HWND hwnd) {
  Button* b = State<Button>(hwnd);
  UINT kind = Kind(hwnd);
  if (kind == BS_AUTOCHECKBOX)
    SendMessageW(hwnd, BM_SETCHECK, b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  if (kind == BS_AUTO3STATE) SendMessageW(hwnd, BM_SETCHECK, (b->check + 1) % 3, 0);
  if (kind == BS_AUTORADIOBUTTON) CheckRadioGroup(hwnd);
  Notify(hwnd, BN_CLICKED);
}

void SetPushed(HWND hwnd, bool pushed) {
  Button* b = State<Button>(hwnd);
  if (b->pushed == pushed) return;
  b->pushed = pushed;
  InvalidateRect(hwnd, nullptr, FALSE);
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The coordinates must be read as signed: while the mouse is captured, a point left of or above
  // the window is negative.
  return PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

std::u16string Text(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::u16string s(size_t(n) + 1, u'\0');
  GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

void DrawLabel(HDC dc, HWND hwnd, RECT r, UINT format) {
  std::u16string text = Text(hwnd);
  SetBkMode(dc, TRANSPARENT);
  // Comes after the colour PaintPush sets, so that a disabled label still turns grey.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
}

void PaintPush(HWND hwnd, HDC dc, RECT r, const Button& b) {
  HBRUSH brush = ControlBrush(hwnd, WM_CTLCOLORBTN, dc);
  FillRect(dc, &r, brush);
  if (Kind(hwnd) == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // DrawFrame puts its last colour on the left and top edges: shadow there looks sunken, highlight
  // looks raised.
  if (b.pushed) DrawFrame(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
  else DrawFrame(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  RECT text = r;
  if (b.pushed) OffsetRect(&text, 1, 1);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawLabel(dc, hwnd, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (b.focused) {
    InflateRect(&r, -3, -3);
    DrawFocusRect(dc, &r);
  }
}

// A check mark three pixels thick, down to the lower third and up to the top right.
void DrawTick(HDC dc, RECT r) {
  // Draws with the pen the caller has selected. For the rectangle {3, 7, 10, 14}, midX is 5 and
  // bottom is 12, so the first line runs through (3, 9), (5, 10) and (9, 7); the other two lie one
  // and two pixels lower.
  int midX = r.left + (r.right - r.left) / 3, bottom = r.bottom - 2;
  for (int k = 0; k < 3; ++k) {
    POINT line[3] = {
        {r.left, r.top + (r.bottom - r.top) / 2 - 1 + k}, {midX, bottom - 2 + k}, {r.right - 1, r.top + k}};
    Polyline(dc, line, 3);
  }
}

void PaintCheck(HWND hwnd, HDC dc, RECT r, const Button& b) {
  HBRUSH brush = ControlBrush(hwnd, WM_CTLCOLORSTATIC, dc);
  FillRect(dc, &r, brush);
  int box = std::min<int>(13, r.bottom - r.top);
  bool leftText = GetWindowLongW(hwnd, GWL_STYLE) & BS_LEFTTEXT;
  // Centres the box vertically: a client area 21 high gives a box of 13 at top 4, so mark is {0,
  // 4, 13, 17} and the inner dot {3, 7, 10, 14}.
  int top = r.top + (r.bottom - r.top - box) / 2;
  RECT mark = leftText ? RECT{r.right - box, top, r.right, top + box} : RECT{r.left, top, r.left + box, top + box};
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(b.pushed ? COLOR_3DFACE : COLOR_WINDOW));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  if (IsRadioKind(Kind(hwnd))) Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
  else Rectangle(dc, mark.left, mark.top, mark.right, mark.bottom);
  if (b.check) {
    RECT dot = mark;
    InflateRect(&dot, -3, -3);
    SelectObject(dc, GetSysColorBrush(b.check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    if (IsRadioKind(Kind(hwnd))) Ellipse(dc, dot.left, dot.top, dot.right, dot.bottom);
    else if (b.check == BST_INDETERMINATE) FillRect(dc, &dot, GetSysColorBrush(COLOR_GRAYTEXT));
    else DrawTick(dc, dot);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  RECT text = leftText ? RECT{r.left, r.top, mark.left - 4, r.bottom} : RECT{mark.right + 4, r.top, r.right, r.bottom};
  DrawLabel(dc, hwnd, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (b.focused) DrawFocusRect(dc, &text);
}

void PaintGroup(HWND hwnd, HDC dc, RECT r) {
  ControlBrush(hwnd, WM_CTLCOLORSTATIC, dc);
  std::u16string text = StripMnemonic(Text(hwnd));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The top edge runs through the middle of the caption, 8 pixels down for a text height of 16.
  // The label's fill then cuts a gap into it, so the frame has to be drawn first.
  RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
  DrawFrame(dc, frame, COLOR_3DHILIGHT, COLOR_3DSHADOW);
  if (text.empty()) return;
  // Four pixels wider than the text, which leaves two on each side once the rectangle is shifted
  // by 2. The width is measured without the mnemonic's ampersand, as DrawTextW does not draw it.
  RECT label{r.left + 8, r.top, r.left + 8 + TextWidth(dc, text) + 4, r.top + tm.tmHeight};
  FillRect(dc, &label, ControlBrush(hwnd, WM_CTLCOLORSTATIC, dc));
  OffsetRect(&label, 2, 0);
  DrawLabel(dc, hwnd, label, DT_LEFT | DT_SINGLELINE);
}

void PaintOwnerDrawn(HWND hwnd, HDC dc, RECT r, const Button& b) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = UINT(GetDlgCtrlID(hwnd));
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState =
      (b.pushed ? ODS_SELECTED : 0) | (b.focused ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = dc;
  dis.rcItem = r;
  SendDrawItem(NotifyTarget(hwnd), dis);
}

void Paint(HWND hwnd) {
  Button* b = State<Button>(hwnd);
  Painting p(hwnd, b->font);
  RECT r = p.client();
  UINT kind = Kind(hwnd);
  if (kind == BS_OWNERDRAW) PaintOwnerDrawn(hwnd, p.dc(), r, *b);
  else if (kind == BS_GROUPBOX) PaintGroup(hwnd, p.dc(), r);
  else if (IsCheckKind(kind) || IsRadioKind(kind)) PaintCheck(hwnd, p.dc(), r, *b);
  else PaintPush(hwnd, p.dc(), r, *b);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Button* b = State<Button>(hwnd);
  // Messages can arrive before WM_NCCREATE attaches the record and after WM_NCDESTROY detaches it;
  // they get the default handling.
  if (!b && message != WM_NCCREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result;
  if (b && TextControlMessage(hwnd, b->font, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_NCCREATE: Attach<Button>(hwnd); break;
    case WM_NCDESTROY: Detach<Button>(hwnd); break;
    case WM_GETDLGCODE: return DialogCode(hwnd);
    case WM_NCHITTEST:
      // Lets the mouse through to the sibling controls that the frame surrounds.
      if (Kind(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_SETFOCUS:
      b->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focused = false;
      // Losing the focus cancels a press: with tracking and pushed cleared, the later mouse or key
      // release does not click.
      if (b->tracking) {
        b->tracking = false;
        ReleaseCapture();
      }
      SetPushed(hwnd, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
      return 0;
    // With CS_DBLCLKS the second press of a quick pair arrives as a double click; treating it as a
    // press makes both count.
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
      if (Kind(hwnd) == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      SetCapture(hwnd);
      b->tracking = true;
      SetPushed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      if (b->tracking) SetPushed(hwnd, Inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP:
      if (!b->tracking) return 0;
      b->tracking = false;
      ReleaseCapture();
      SetPushed(hwnd, false);
      if (Inside(hwnd, lParam)) Clicked(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) SetPushed(hwnd, true);
      return 0;
    case WM_KEYUP:
      // A space that was pressed while another control had the focus must not click here, hence
      // the test of pushed.
      if (wParam == VK_SPACE && b->pushed) {
        SetPushed(hwnd, false);
        Clicked(hwnd);
      }
      return 0;
    case WM_CHAR: return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) Clicked(hwnd);
      return 0;
    case BM_GETCHECK: return b->check;
    case BM_SETCHECK: {
      UINT kind = Kind(hwnd);
      // A value above 2 counts as checked, and so does 2 on a button without a third state: 5
      // becomes 1, while 2 stays 2 for BS_3STATE and BS_AUTO3STATE.
      UINT check = UINT(wParam) > BST_INDETERMINATE ? BST_CHECKED : UINT(wParam);
      if (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) check = BST_CHECKED;
      if (!IsCheckKind(kind) && !IsRadioKind(kind)) return 0;
      if (b->check != check) {
        b->check = check;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      // a checked radio button becomes the group's tab stop, as Windows keeps it
      if (IsRadioKind(kind)) {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        SetWindowLongW(hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
      }
      return 0;
    }
    case BM_GETSTATE: return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: {
      LONG style = GetWindowLongW(hwnd, GWL_STYLE);
      SetWindowLongW(hwnd, GWL_STYLE, (style & ~0xFFFF) | LONG(wParam & 0xFFFF));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_GETIMAGE: return LRESULT(b->image);
    case BM_SETIMAGE: {
      HANDLE old = b->image;
      b->image = HANDLE(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return LRESULT(old);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterButton() { RegisterControlClass(u"Button", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace qv::user::controls
