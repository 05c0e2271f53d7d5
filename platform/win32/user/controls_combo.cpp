// The COMBOBOX class: simple, drop-down and drop-down list boxes built from a real "Edit" child
// (id 1001) and a real "ComboLBox" list (id 1000; a child of a simple box, an owned popup of the
// others), so that subclassing reaches both. The CB_ messages are answered by sending the list
// its LB_ messages; the CBN_ notifications go to the parent.
#include "controls_internal.h"
#include "win32/strings.h"

#include <algorithm>

namespace qv::user::controls {
namespace {

// Runs a combo box as a thin shell around two other windows, a list and, except in a drop-down
// list, an edit field. The list holds the items and the current selection, so the shell asks it
// whenever it needs them and keeps just the layout, the focus and the open state. Create builds
// the children, measures the heights and then sizes the box. User input arrives either at the box
// itself or as WM_COMMAND from a child, and both ways lead to Move, DropDown and CloseUp, which
// update the field and notify the parent.
constexpr int kEditId = 1001, kListId = 1000, kFrame = 2;

struct Combo {
  HFONT font = nullptr;
  HWND edit = nullptr, list = nullptr;
  // focused is set just for a box without an edit field; otherwise the edit holds the focus and
  // reports it.
  bool dropped = false, focused = false;
  int fieldHeight = 0;    // the selection field, inside the frame
  int droppedHeight = 0;  // the whole box with its list dropped (the height it was created with)
  // The selection at the moment the list opened, -1 for none; a cancelled list goes back to it.
  int chosenOnDrop = -1;
};

LONG Style(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE); }
UINT Kind(HWND hwnd) { return Style(hwnd) & 3; }
bool OwnerDrawn(HWND hwnd) { return Style(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
LRESULT ToList(const Combo& c, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  // LB_ERR and CB_ERR are both -1, so the list's results can be passed on unchanged, and a missing
  // list looks like a failed message.
  return c.list ? SendMessageW(c.list, message, wParam, lParam) : CB_ERR;
}

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

RECT FieldRect(HWND hwnd, const Combo& c) {
  RECT r;
  GetClientRect(hwnd, &r);
  // With a client width of 100, a field height of 18 and a button 17 wide, a drop-down box gets
  // the field {2, 2, 81, 20} and the button {81, 2, 98, 20}.
  RECT f{kFrame, kFrame, r.right - kFrame, kFrame + c.fieldHeight};
  if (Kind(hwnd) != CBS_SIMPLE) f.right -= ButtonWidth();
  return f;
}

RECT ButtonRect(HWND hwnd, const Combo& c) {
  RECT f = FieldRect(hwnd, c);
  return RECT{f.right, kFrame, f.right + ButtonWidth(), kFrame + c.fieldHeight};
}

std::u16string ItemText(const Combo& c, int i) {
  LRESULT n = ToList(c, LB_GETTEXTLEN, WPARAM(i));
  if (n < 0) return u"";
  std::u16string s(size_t(n) + 1, u'\0');
  n = ToList(c, LB_GETTEXT, WPARAM(i), LPARAM(s.data()));
  s.resize(size_t(std::max<LRESULT>(0, n)));
  return s;
}

// Shows the selected item in the selection field (the edit's text, all selected).
void ShowSelection(HWND hwnd, Combo& c) {
  int i = int(ToList(c, LB_GETCURSEL));
  if (c.edit) {
    SetWindowTextW(c.edit, i >= 0 ? ItemText(c, i).c_str() : u"");
    SendMessageW(c.edit, EM_SETSEL, 0, -1);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Layout(HWND hwnd, Combo& c) {
  RECT r;
  GetClientRect(hwnd, &r);
  RECT f = FieldRect(hwnd, c);
  if (c.edit) MoveWindow(c.edit, f.left, f.top, f.right - f.left, f.bottom - f.top, TRUE);
  // In a simple box the list takes what is left under the field: with a field height of 18 and a
  // client height of 120 it starts at 22 and is 98 high.
  if (Kind(hwnd) == CBS_SIMPLE && c.list)
    MoveWindow(c.list, 0, f.bottom + kFrame, r.right, std::max<int>(0, r.bottom - f.bottom - kFrame), TRUE);
}

void CloseUp(HWND hwnd, Combo& c, bool accepted) {
  if (!c.dropped) return;
  // Cleared before the messages below, since a handler may move the focus and so bring another
  // CloseUp, which must then return at once.
  c.dropped = false;
  // A cancel undoes the moves made while the list was open; an index of -1 clears the selection
  // again. The parent hears CBN_SELENDCANCEL for this, not CBN_SELCHANGE.
  if (!accepted && int(ToList(c, LB_GETCURSEL)) != c.chosenOnDrop) {
    ToList(c, LB_SETCURSEL, WPARAM(c.chosenOnDrop));
    ShowSelection(hwnd, c);
  }
  ShowWindow(c.list, SW_HIDE);
  Notify(hwnd, accepted ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(hwnd, CBN_CLOSEUP);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void DropDown(HWND hwnd, Combo& c) {
  if (c.dropped || Kind(hwnd) == CBS_SIMPLE) return;
  // Sent first so that the parent can fill the list before its item height and selection are read.
  Notify(hwnd, CBN_DROPDOWN);
  RECT w;
  GetWindowRect(hwnd, &w);
  // The list gets what the creation height leaves below the closed box, but at least room for one
  // item. Created at 120 and closed at 22 it is 98 high; created at 22 nothing is left, so items
  // of 16 give 18.
  int height = std::max(c.droppedHeight - (w.bottom - w.top), int(ToList(c, LB_GETITEMHEIGHT)) + 2);
  // SWP_NOACTIVATE leaves the focus with the box or its edit; losing it would close the list
  // again.
  SetWindowPos(c.list, HWND_TOP, w.left, w.bottom, w.right - w.left, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  c.dropped = true;
  c.chosenOnDrop = int(ToList(c, LB_GETCURSEL));
  ToList(c, LB_SETTOPINDEX, WPARAM(std::max(0, c.chosenOnDrop)));
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Toggle(HWND hwnd, Combo& c) {
  if (c.dropped) CloseUp(hwnd, c, true);
  else DropDown(hwnd, c);
}

// Moves the selection by the keyboard, as the list would.
void Move(HWND hwnd, Combo& c, int to) {
  int count = int(ToList(c, LB_GETCOUNT));
  if (count <= 0) return;
  to = std::clamp(to, 0, count - 1);
  // At either end the clamped index equals the current one, so with 5 items a step down from item
  // 4 sends no CBN_SELCHANGE.
  if (to == int(ToList(c, LB_GETCURSEL))) return;
  ToList(c, LB_SETCURSEL, WPARAM(to));
  ShowSelection(hwnd, c);
  Notify(hwnd, CBN_SELCHANGE);
}

void KeyDown(HWND hwnd, Combo& c, WPARAM key) {
  int cur = int(ToList(c, LB_GETCURSEL));
  bool alt = GetKeyState(VK_MENU) < 0;
  switch (key) {
    case VK_F4: Toggle(hwnd, c); return;
    case VK_UP:
      if (alt) Toggle(hwnd, c);
      else Move(hwnd, c, cur - 1);
      return;
    case VK_DOWN:
      if (alt) Toggle(hwnd, c);
      else Move(hwnd, c, cur < 0 ? 0 : cur + 1);
      return;
    case VK_HOME:
      if (!c.edit) Move(hwnd, c, 0);
      return;
    case VK_END:
      if (!c.edit) Move(hwnd, c, int(ToList(c, LB_GETCOUNT)) - 1);
      return;
    case VK_RETURN: CloseUp(hwnd, c, true); return;
    case VK_ESCAPE: CloseUp(hwnd, c, false); return;
  }
}

void CharKey(HWND hwnd, Combo& c, WCHAR ch) {
  if (c.edit || ch < 0x20) return;
  std::u16string prefix(1, ch);
  // LB_FINDSTRING begins after the given item and wraps round, so repeating a letter steps through
  // the items that start with it.
  int found = int(ToList(c, LB_FINDSTRING, WPARAM(ToList(c, LB_GETCURSEL)), LPARAM(prefix.c_str())));
  if (found >= 0) Move(hwnd, c, found);
}

void FromChild(HWND hwnd, Combo& c, HWND child, WORD code) {
  // The null test matters: a drop-down list has no edit, so a WM_COMMAND that names no control
  // would otherwise match the null handle.
  if (child && child == c.edit) {
    switch (code) {
      case EN_CHANGE: Notify(hwnd, CBN_EDITCHANGE); break;
      case EN_UPDATE: Notify(hwnd, CBN_EDITUPDATE); break;
      case EN_SETFOCUS: Notify(hwnd, CBN_SETFOCUS); break;
      case EN_KILLFOCUS:
        CloseUp(hwnd, c, false);
        Notify(hwnd, CBN_KILLFOCUS);
        break;
    }
    return;
  }
  if (!child || child != c.list) return;
  switch (code) {
    case LBN_SELCHANGE:
      ShowSelection(hwnd, c);
      Notify(hwnd, CBN_SELCHANGE);
      break;
    case LBN_DBLCLK: Notify(hwnd, CBN_DBLCLK); break;
    case kListChosen: CloseUp(hwnd, c, true); break;
  }
}

void PaintField(HWND hwnd, Combo& c, HDC dc) {
  RECT f = FieldRect(hwnd, c);
  int i = int(ToList(c, LB_GETCURSEL));
  if (OwnerDrawn(hwnd)) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = UINT(GetDlgCtrlID(hwnd));
    dis.itemID = UINT(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ODS_COMBOBOXEDIT | (c.focused && !c.dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = f;
    dis.itemData = i >= 0 ? ULONG_PTR(ToList(c, LB_GETITEMDATA, WPARAM(i))) : 0;
    SendDrawItem(NotifyTarget(hwnd), dis);
    return;
  }
  std::u16string text = i >= 0 ? ItemText(c, i) : u"";
  bool highlight = c.focused && !c.dropped;
  if (highlight) {
    FillRect(dc, &f, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  // The offset of 1 goes with MeasureHeights, which makes the field two pixels higher than a line
  // of text.
  TextOutW(dc, f.left + 2, f.top + 1, text.c_str(), int(text.size()));
  if (highlight) DrawFocusRect(dc, &f);
}

void PaintButton(HDC dc, RECT b) {
  FillRect(dc, &b, GetSysColorBrush(COLOR_3DFACE));
  DrawFrame(dc, b, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2 - 1;
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  for (int k = 0; k < 4; ++k) {
    // LineTo leaves out its end point, so the rows are 7, 5, 3 and 1 pixels wide: with cx at 10
    // the first covers 7 to 13 and the last just 10.
    MoveToEx(dc, cx - 3 + k, cy + k, nullptr);
    LineTo(dc, cx + 4 - k, cy + k);
  }
  SelectObject(dc, old);
}

void Paint(HWND hwnd, Combo& c) {
  Painting p(hwnd, c.font);
  HDC dc = p.dc();
  RECT client = p.client();
  HBRUSH brush = ControlBrush(hwnd, WM_CTLCOLOREDIT, dc);
  RECT box = client;
  if (Kind(hwnd) == CBS_SIMPLE) box.bottom = FieldRect(hwnd, c).bottom + kFrame;
  FillRect(dc, &box, brush);
  DrawFrame(dc, box, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  if (Kind(hwnd) == CBS_DROPDOWNLIST) PaintField(hwnd, c, dc);
  if (Kind(hwnd) != CBS_SIMPLE) PaintButton(dc, ButtonRect(hwnd, c));
}

void MeasureHeights(HWND hwnd, Combo& c) {
  int line = LineHeight(hwnd, c.font);
  int item = line, field = line + 2;
  if (OwnerDrawn(hwnd)) {
    HWND parent = NotifyTarget(hwnd);
    UINT id = UINT(GetDlgCtrlID(hwnd));
    // Item -1 asks the parent for the height of the selection field, item 0 for that of the list's
    // items.
    field = int(SendMeasureItem(parent, ODT_COMBOBOX, id, UINT(-1), 0, UINT(field)));
    item = int(SendMeasureItem(parent, ODT_COMBOBOX, id, 0, 0, UINT(item)));
  }
  c.fieldHeight = field;
  ToList(c, LB_SETITEMHEIGHT, 0, MAKELPARAM(item, 0));
}

void Resize(HWND hwnd, Combo& c) {
  if (Kind(hwnd) != CBS_SIMPLE) {
    RECT w;
    GetWindowRect(hwnd, &w);
    // Cuts a drop-down box to its field and frame, 18 + 2 * 2 = 22 for example, whatever height
    // was asked for.
    SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, c.fieldHeight + 2 * kFrame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  // Needed although a change of size brings WM_SIZE: if the window keeps its size, as a simple box
  // does here, the children must still follow a new field height.
  Layout(hwnd, c);
}

bool Create(HWND hwnd, Combo& c, const CREATESTRUCTW* cs) {
  // Has to be taken before Resize shrinks the window, as DropDown derives the list's height from
  // it.
  c.droppedHeight = cs->cy;
  LONG style = cs->style;
  DWORD listStyle = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_COMBOBOX | LBS_NOINTEGRALHEIGHT |
                    ((style & CBS_SORT) ? LBS_SORT : 0) | ((style & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0) |
                    ((style & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0) |
                    ((style & CBS_OWNERDRAWVARIABLE) ? LBS_OWNERDRAWVARIABLE : 0);
  // While this object lives, NoteComboChild can tie a window created on this thread to the box.
  // NotifyTarget then finds the box from the child, even when the list is a popup and not a child
  // window.
  BuildingCombo building(hwnd);
  if (Kind(hwnd) == CBS_SIMPLE)
    c.list = CreateWindowExW(0, u"ComboLBox", u"", listStyle | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                             HMENU(uintptr_t(kListId)), cs->hInstance, nullptr);
  else
    c.list = CreateWindowExW(WS_EX_TOOLWINDOW, u"ComboLBox", u"", listStyle | WS_POPUP, 0, 0, 0, 0, hwnd,
                             HMENU(uintptr_t(kListId)), cs->hInstance, nullptr);
  if (!c.list) return false;
  // The menu argument of CreateWindowExW is an id just for WS_CHILD windows, so a popup list needs
  // its id set here; Notify reads it.
  SetWindowLongPtrW(c.list, GWLP_ID, kListId);
  if (Kind(hwnd) != CBS_DROPDOWNLIST) {
    DWORD editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                      ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0) | ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0);
    c.edit = CreateWindowExW(0, u"Edit", u"", editStyle, 0, 0, 0, 0, hwnd, HMENU(uintptr_t(kEditId)), cs->hInstance,
                             nullptr);
    if (!c.edit) return false;
  }
  // Both windows must exist by now: the item height is sent to the list, and Resize then places
  // the children by the measured field height.
  MeasureHeights(hwnd, c);
  Resize(hwnd, c);
  return true;
}

bool SetTextFromList(HWND hwnd, Combo& c, LPCWSTR text) {
  int i = int(ToList(c, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text ? text : u"")));
  if (i < 0) return false;
  ToList(c, LB_SETCURSEL, WPARAM(i));
  ShowSelection(hwnd, c);
  return true;
}

LRESULT TextMessage(HWND hwnd, Combo& c, UINT message, WPARAM wParam, LPARAM lParam) {
  if (c.edit) return SendMessageW(c.edit, message, wParam, lParam);
  if (message == WM_SETTEXT) return SetTextFromList(hwnd, c, reinterpret_cast<LPCWSTR>(lParam)) ? TRUE : CB_ERR;
  int i = int(ToList(c, LB_GETCURSEL));
  std::u16string text = i >= 0 ? ItemText(c, i) : u"";
  if (message == WM_GETTEXTLENGTH) return LRESULT(text.size());
  if (!lParam || !wParam) return 0;
  // wParam counts the terminator: a buffer of 4 for "Hello" receives "Hel" and the result is 3.
  // The test above keeps a size of 0 from wrapping round in the subtraction.
  size_t n = std::min<size_t>(text.size(), wParam - 1);
  std::copy_n(text.data(), n, reinterpret_cast<LPWSTR>(lParam));
  reinterpret_cast<LPWSTR>(lParam)[n] = 0;
  return LRESULT(n);
}

LRESULT ComboMessage(HWND hwnd, Combo& c, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CB_ADDSTRING: return ToList(c, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return ToList(c, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: return ToList(c, LB_DELETESTRING, wParam);
    case CB_GETCOUNT: return ToList(c, LB_GETCOUNT);
    case CB_GETCURSEL: return ToList(c, LB_GETCURSEL);
    case CB_GETLBTEXT: return ToList(c, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(c, LB_GETTEXTLEN, wParam);
    case CB_FINDSTRING: return ToList(c, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(c, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETITEMDATA: return ToList(c, LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return ToList(c, LB_SETITEMDATA, wParam, lParam);
    case CB_RESETCONTENT:
      ToList(c, LB_RESETCONTENT);
      if (c.edit) SetWindowTextW(c.edit, u"");
      InvalidateRect(hwnd, nullptr, FALSE);
      return CB_OKAY;
    case CB_SETCURSEL: {
      LRESULT r = ToList(c, LB_SETCURSEL, wParam);
      // Done even when the list answers -1, because index -1 clears the selection and still
      // returns that value.
      ShowSelection(hwnd, c);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = ToList(c, LB_SELECTSTRING, wParam, lParam);
      if (r >= 0) ShowSelection(hwnd, c);
      return r;
    }
    case CB_SETITEMHEIGHT:
      if (int(wParam) == -1) {
        c.fieldHeight = std::max(1, int(LOWORD(lParam)));
        Resize(hwnd, c);
        return CB_OKAY;
      }
      return ToList(c, LB_SETITEMHEIGHT, 0, lParam);
    case CB_GETITEMHEIGHT: return int(wParam) == -1 ? c.fieldHeight : ToList(c, LB_GETITEMHEIGHT);
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown(hwnd, c);
      else CloseUp(hwnd, c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c.dropped;
    case CB_GETDROPPEDCONTROLRECT:
      if (lParam) GetWindowRect(c.list, reinterpret_cast<RECT*>(lParam));
      return lParam != 0;
    case CB_LIMITTEXT:
      if (!c.edit) return CB_ERR;
      SendMessageW(c.edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL: return c.edit ? SendMessageW(c.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!c.edit) return CB_ERR;
      // Going through short keeps the sign, so 0xFFFF reaches the edit as -1, which has a meaning
      // of its own there, and not as 65535.
      SendMessageW(c.edit, EM_SETSEL, WPARAM(short(LOWORD(lParam))), LPARAM(short(HIWORD(lParam))));
      return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

UINT DialogCode(const Combo& c, const MSG* msg) {
  UINT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  // Claims Enter and Escape while the list is open, so that they close it instead of pressing the
  // dialog's default button or cancelling the dialog. With the list closed the dialog keeps them.
  // msg is null when the caller asks about no particular key.
  if (c.dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Combo* c = State<Combo>(hwnd);
  if (!c && message != WM_NCCREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      Attach<Combo>(hwnd);
      // the scroll bars a template gives the box belong to its list
      SetWindowLongW(hwnd, GWL_STYLE, Style(hwnd) & ~LONG(WS_VSCROLL | WS_HSCROLL));
      break;
    case WM_CREATE: return Create(hwnd, *c, reinterpret_cast<CREATESTRUCTW*>(lParam)) ? 0 : -1;
    case WM_DESTROY:
      // A popup list is not a child, so it is destroyed by hand; a simple box's list goes with its
      // parent. The null then makes later ToList calls return CB_ERR.
      if (c->list && Kind(hwnd) != CBS_SIMPLE) DestroyWindow(c->list);
      c->list = nullptr;
      return 0;
    case WM_NCDESTROY: Detach<Combo>(hwnd); break;
    case WM_GETDLGCODE: return DialogCode(*c, reinterpret_cast<const MSG*>(lParam));
    case WM_SETFONT:
      c->font = HFONT(wParam);
      if (c->edit) SendMessageW(c->edit, WM_SETFONT, wParam, lParam);
      ToList(*c, WM_SETFONT, wParam, lParam);
      if (!OwnerDrawn(hwnd)) MeasureHeights(hwnd, *c);
      Resize(hwnd, *c);
      return 0;
    case WM_GETFONT: return LRESULT(c->font);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return TextMessage(hwnd, *c, message, wParam, lParam);
    case WM_SIZE: Layout(hwnd, *c); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *c); return 0;
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, BOOL(wParam));
      EnableWindow(c->list, BOOL(wParam));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      if (c->edit) {  // the whole text selected, as typing is to replace it
        SendMessageW(c->edit, EM_SETSEL, 0, -1);
        SetFocus(c->edit);
        return 0;
      }
      c->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Here the focus has just passed on to the edit, whose own EN_KILLFOCUS later does the
      // closing and notifying.
      if (c->edit) return 0;
      c->focused = false;
      CloseUp(hwnd, *c, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: KeyDown(hwnd, *c, wParam); return 0;
    case WM_CHAR: CharKey(hwnd, *c, WCHAR(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Skipped when the edit already has the focus, as WM_SETFOCUS would select its whole text
      // again.
      if (GetFocus() != hwnd && GetFocus() != c->edit) SetFocus(hwnd);
      RECT b = ButtonRect(hwnd, *c);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (Kind(hwnd) == CBS_DROPDOWNLIST || (Kind(hwnd) == CBS_DROPDOWN && PtInRect(&b, pt))) Toggle(hwnd, *c);
      return 0;
    }
    case WM_COMMAND: FromChild(hwnd, *c, HWND(lParam), HIWORD(wParam)); return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      // The children ask the box for their colours, as it is their notify target. Passing on the
      // child's own DC and handle lets the real parent choose them.
      if (HWND parent = NotifyTarget(hwnd)) return SendMessageW(parent, message, wParam, lParam);
      break;
  }
  if (message >= CB_GETEDITSEL && message <= CB_FINDSTRINGEXACT) return ComboMessage(hwnd, *c, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterComboBox() { RegisterControlClass(u"ComboBox", ComboProc, CS_DBLCLKS); }

}  // namespace qv::user::controls

// The parts of a combo box: its selection field, button, edit field and list.
QV_EXPORT BOOL WINAPI GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  using namespace qv::user::controls;
  WCHAR name[16] = {};
  // The class name is checked before the state is fetched, so that another window's data is not
  // read as a Combo. lstrcmpiW returns nonzero when the names differ.
  if (!info || info->cbSize != sizeof(COMBOBOXINFO) || !GetClassNameW(combo, name, 16) || lstrcmpiW(name, u"ComboBox"))
    return FALSE;
  Combo* c = State<Combo>(combo);
  if (!c) return FALSE;
  info->rcItem = FieldRect(combo, *c);
  info->rcButton = Kind(combo) == CBS_SIMPLE ? RECT{} : ButtonRect(combo, *c);
  info->stateButton = c->dropped ? STATE_SYSTEM_PRESSED : 0;
  info->hwndCombo = combo;
  info->hwndItem = c->edit;
  info->hwndList = c->list;
  return TRUE;
}
