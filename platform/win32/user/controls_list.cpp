// The LISTBOX class (and "ComboLBox", the list of a combo box): strings or item data, sorting,
// single, multiple and extended selection, owner drawing with fixed item heights, multiple
// columns, keyboard and mouse selection, scrolling, and the LBN_ notifications.
#include "controls_internal.h"

#include <algorithm>
#include <cstring>

namespace qv::user::controls {
namespace {

// One row of the list. With strings, text is what is shown and sorted, and data is a free value
// for the application. An owner-drawn list without LBS_HASSTRINGS leaves text empty and stores in
// data the value it was given when the item was added.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
};

// State of one list window. Keyboard and mouse input goes through MoveTo, which changes the
// selection and notifies the parent; the LB_ messages change it without notifying. In single
// selection cur and the item's selected flag say the same thing, and SetCurSel keeps them in step.
// In the other modes the flags hold the selection and cur is just the focus item. Code that adds
// or removes items must adjust cur, anchor and top, which are indexes.
struct List {
  HFONT font = nullptr;
  std::vector<Item> items;
  int cur = -1;     // single selection: the selected item; otherwise the focus (caret) item
  int anchor = -1;  // extended selection: where a shift range starts
  int top = 0;      // first visible item
  int itemHeight = 0;
  int columnWidth = 0;
  bool focused = false, tracking = false;
  // the bars it was created with: hiding an unneeded bar takes its style bit away
  bool vscroll = false, hscroll = false;
};

LONG Style(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE); }
bool OwnerDrawn(HWND hwnd) { return Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// An ordinary list has strings whatever its style says; an owner-drawn one has them only with
// LBS_HASSTRINGS.
bool HasStrings(HWND hwnd) { return !OwnerDrawn(hwnd) || (Style(hwnd) & LBS_HASSTRINGS); }
bool MultiSel(HWND hwnd) { return Style(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool MultiColumn(HWND hwnd) { return Style(hwnd) & LBS_MULTICOLUMN; }
int Count(const List& l) { return int(l.items.size()); }
// The cast to int turns a WPARAM of -1, which callers use for "no item", into a negative number
// that fails the first test.
bool Valid(const List& l, WPARAM i) { return int(i) >= 0 && int(i) < Count(l); }

// Notifications go to the combo box of a combo list whatever its style.
void NotifyList(HWND hwnd, WORD code) {
  if ((Style(hwnd) & LBS_NOTIFY) || IsComboChild(hwnd)) Notify(hwnd, code);
}

// Whole rows that fit in the client area. At least 1, because other methods divide by it, and an
// item height of 0 is treated as 1 for the same reason.
int Rows(HWND hwnd, const List& l) {
  RECT r;
  GetClientRect(hwnd, &r);
  return std::max(1, int(r.bottom - r.top) / std::max(1, l.itemHeight));
}

// Until LB_SETCOLUMNWIDTH gives a width, one column fills the client area.
int ColumnWidth(HWND hwnd, const List& l) {
  if (l.columnWidth > 0) return l.columnWidth;
  RECT r;
  GetClientRect(hwnd, &r);
  return std::max(1, int(r.right - r.left));
}

// Position of item i in client coordinates, counted from the top item. It may lie outside the
// window, also for items before the top.
RECT ItemRect(HWND hwnd, const List& l, int i) {
  RECT client;
  GetClientRect(hwnd, &client);
  int rows = Rows(hwnd, l), at = i - l.top;
  if (MultiColumn(hwnd)) {
    // Items run down a column and then on to the next. Division rounds toward zero, so items
    // before the top need their own formula: with 5 rows, the item just before the top has at =
    // -1, which gives column -1 and row 4, the bottom of the column to the left.
    int col = at >= 0 ? at / rows : -((-at + rows - 1) / rows), row = at - col * rows;
    int w = ColumnWidth(hwnd, l);
    return RECT{col * w, row * l.itemHeight, (col + 1) * w, (row + 1) * l.itemHeight};
  }
  return RECT{0, at * l.itemHeight, client.right, (at + 1) * l.itemHeight};
}

// The item under a client point; outside when the point is past the items.
int ItemFromPoint(HWND hwnd, const List& l, POINT pt, bool& outside) {
  RECT client;
  GetClientRect(hwnd, &client);
  outside = !PtInRect(&client, pt);
  int rows = Rows(hwnd, l);
  // The row is held inside the window, so a point below the last full row counts as that row.
  int row = std::clamp(int(pt.y) / std::max(1, l.itemHeight), 0, rows - 1);
  int col = MultiColumn(hwnd) ? std::max(0, int(pt.x) / ColumnWidth(hwnd, l)) : 0;
  int i = l.top + col * rows + row;
  // Above the window the item before the top one is meant.
  if (pt.y < 0) i = l.top - 1;
  if (i >= Count(l)) {
    outside = true;
    i = Count(l) - 1;
  }
  // An empty list gives 0 with outside set, so callers must look at outside or the count before
  // using the index.
  return std::max(0, i);
}

void UpdateScrollBar(HWND hwnd, const List& l) {
  int rows = Rows(hwnd, l);
  if (MultiColumn(hwnd)) {
    if (!l.hscroll) return;
    // Rounded up, so a partly filled column counts: 11 items in 5 rows make 3 columns. The
    // horizontal bar counts columns, which is why top is divided by the rows; Scrolled multiplies
    // the thumb position by them again.
    int columns = (Count(l) + rows - 1) / rows;
    RECT r;
    GetClientRect(hwnd, &r);
    int visible = std::max(1, int(r.right - r.left) / ColumnWidth(hwnd, l));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, std::max(0, columns - 1), UINT(visible), l.top / rows, 0};
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    return;
  }
  if (!l.vscroll) return;
  // With LBS_DISABLENOSCROLL an unneeded bar is shown disabled instead of being hidden.
  UINT keep = (Style(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0;
  SCROLLINFO si{sizeof si, SIF_ALL | keep, 0, std::max(0, Count(l) - 1), UINT(rows), l.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

int VisibleItems(HWND hwnd, const List& l) {
  if (!MultiColumn(hwnd)) return Rows(hwnd, l);
  RECT r;
  GetClientRect(hwnd, &r);
  return Rows(hwnd, l) * std::max(1, int(r.right - r.left) / ColumnWidth(hwnd, l));
}

// The one place that scrolls, keeping top within the items. A single-column list stops when the
// last page is full: 20 items with 8 visible allow a top of at most 12. The scroll bar is updated
// even when top stays the same, because callers also come here after the item count or the window
// size has changed.
void SetTop(HWND hwnd, List& l, int top) {
  int step = MultiColumn(hwnd) ? Rows(hwnd, l) : 1;
  int last = std::max(0, Count(l) - (MultiColumn(hwnd) ? 1 : VisibleItems(hwnd, l)));
  top = std::clamp(top, 0, last);
  // In a multi-column list top must be the first item of a column, so it is rounded down: with 5
  // rows, 7 becomes 5.
  top -= top % step;
  if (top != l.top) {
    l.top = top;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  UpdateScrollBar(hwnd, l);
}

void ShowItem(HWND hwnd, List& l, int i) {
  if (i < 0) return;
  int visible = VisibleItems(hwnd, l);
  if (i < l.top) SetTop(hwnd, l, i);
  else if (i >= l.top + visible) SetTop(hwnd, l, i - visible + 1 + (MultiColumn(hwnd) ? Rows(hwnd, l) - 1 : 0));
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

int Insert(HWND hwnd, List& l, int at, LPARAM value) {
  Item item;
  if (HasStrings(hwnd)) item.text = value ? reinterpret_cast<LPCWSTR>(value) : u"";
  else item.data = ULONG_PTR(value);
  // A position of -1 or beyond the end appends.
  if (at < 0 || at > Count(l)) at = Count(l);
  l.items.insert(l.items.begin() + at, std::move(item));
  // The selected item and the anchor move down with their items when something is inserted at or
  // before them. A value of -1 stays, as at is not negative here.
  if (l.cur >= at) ++l.cur;
  if (l.anchor >= at) ++l.anchor;
  UpdateScrollBar(hwnd, l);
  Redraw(hwnd);
  return at;
}

// upper_bound places the new text after equal ones, so equal items keep the order in which they
// were added. The search is binary and relies on the items being in order already.
int SortedPosition(const List& l, const std::u16string& text) {
  auto it = std::upper_bound(l.items.begin(), l.items.end(), text,
                             [](const std::u16string& t, const Item& item) { return CompareItems(t, item.text) < 0; });
  return int(it - l.items.begin());
}

// Items without strings are ordered by the parent (WM_COMPAREITEM: -1, 0 or 1, the new item
// being the first), for a combo list on the combo box's behalf.
int OwnerSortedPosition(HWND hwnd, const List& l, ULONG_PTR data) {
  HWND combo = ComboOf(hwnd), self = combo ? combo : hwnd;
  UINT id = UINT(GetDlgCtrlID(self));
  auto it = std::upper_bound(l.items.begin(), l.items.end(), data, [&](ULONG_PTR d, const Item& item) {
    // The new item has no index yet and is passed as -1. The other index comes from the item's
    // address, which works because the vector stores its items in one block. The parent's answer
    // is negative when the new item comes first.
    COMPAREITEMSTRUCT cis{
        UINT(combo ? ODT_COMBOBOX : ODT_LISTBOX), id, self, UINT(-1), d, UINT(&item - l.items.data()), item.data, 0};
    return int(SendMessageW(NotifyTarget(self), WM_COMPAREITEM, id, LPARAM(&cis))) < 0;
  });
  return int(it - l.items.begin());
}

// Chooses the position and leaves the rest to Insert. Without LBS_SORT the item goes to the end.
// LB_INSERTSTRING skips this method, so it places an item where it is told even in a sorted list.
int Add(HWND hwnd, List& l, LPARAM value) {
  int at = Count(l);
  if ((Style(hwnd) & LBS_SORT) && HasStrings(hwnd))
    at = SortedPosition(l, value ? reinterpret_cast<LPCWSTR>(value) : u"");
  else if (Style(hwnd) & LBS_SORT) at = OwnerSortedPosition(hwnd, l, ULONG_PTR(value));
  return Insert(hwnd, l, at, value);
}

int Delete(HWND hwnd, List& l, WPARAM i) {
  if (!Valid(l, i)) return LB_ERR;
  l.items.erase(l.items.begin() + int(i));
  // Deleting the selected item of a single-selection list leaves nothing selected. In the other
  // modes the focus stays at the same position, or moves to the new last item; it becomes -1 when
  // the list is empty.
  if (l.cur == int(i)) l.cur = MultiSel(hwnd) ? std::min(l.cur, Count(l) - 1) : -1;
  else if (l.cur > int(i)) --l.cur;
  if (l.anchor >= Count(l)) l.anchor = Count(l) - 1;
  // Fewer items may leave top too far down; passing the old value lets SetTop clamp it and refresh
  // the bar.
  SetTop(hwnd, l, l.top);
  Redraw(hwnd);
  return Count(l);
}

bool Matches(HWND hwnd, const Item& item, LPARAM value, bool exact) {
  if (!HasStrings(hwnd)) return item.data == ULONG_PTR(value);
  std::u16string want = value ? reinterpret_cast<LPCWSTR>(value) : u"";
  // Equal length and a matching prefix together mean the whole text matches, ignoring case.
  if (exact) return item.text.size() == want.size() && StartsWithIgnoringCase(item.text, want);
  return StartsWithIgnoringCase(item.text, want);
}

// Searches from the item after `start` (-1: from the first), wrapping once.
int Find(HWND hwnd, const List& l, WPARAM start, LPARAM value, bool exact) {
  int n = Count(l);
  // With 5 items and a start of 3 the order is 4, 0, 1, 2, 3: the start item itself comes last, so
  // a search can return to it when nothing else matches. An invalid start begins at the first
  // item.
  int from = int(start) < 0 || int(start) >= n ? 0 : int(start) + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    if (Matches(hwnd, l.items[size_t(i)], value, exact)) return i;
  }
  return LB_ERR;
}

// Sets the selection for the program and sends no notification; MoveTo adds that for the user's
// actions. An invalid index such as -1 clears the selection and returns LB_ERR, which is also the
// answer in the multiple modes.
int SetCurSel(HWND hwnd, List& l, WPARAM i) {
  if (MultiSel(hwnd)) return LB_ERR;
  int want = Valid(l, i) ? int(i) : -1;
  if (want != l.cur) {
    if (l.cur >= 0) l.items[size_t(l.cur)].selected = false;
    l.cur = want;
    if (want >= 0) l.items[size_t(want)].selected = true;
    Redraw(hwnd);
  }
  ShowItem(hwnd, l, want);
  return want < 0 ? LB_ERR : want;
}

void SelectRange(List& l, int from, int to, bool select) {
  if (from > to) std::swap(from, to);
  // Both ends are inclusive and may come in either order or lie outside the list.
  for (int i = std::max(0, from); i <= to && i < Count(l); ++i) l.items[size_t(i)].selected = select;
}

// Moves the focus to item i as a user does: selecting it (single and extended selection; a
// shift range in extended selection), or only moving the caret (multiple selection).
void MoveTo(HWND hwnd, List& l, int i, bool shift, bool toggle) {
  if (Count(l) == 0) return;
  i = std::clamp(i, 0, Count(l) - 1);
  bool changed = false;
  if (!MultiSel(hwnd)) {
    // Compared before SetCurSel, which overwrites cur.
    changed = i != l.cur;
    SetCurSel(hwnd, l, WPARAM(i));
  } else if (Style(hwnd) & LBS_EXTENDEDSEL) {
    // Without Shift, the item becomes the start of later ranges. With Shift the anchor stays, so a
    // range can grow and shrink around it: anchor 3 and i 6 select 3 to 6, then i 2 selects 2 to
    // 3.
    if (!shift || l.anchor < 0) l.anchor = i;
    std::vector<bool> before;
    // The old flags are kept for comparison, so that a move which selects the same items again
    // sends no LBN_SELCHANGE.
    for (auto& item : l.items) before.push_back(item.selected);
    if (toggle) l.items[size_t(i)].selected = !l.items[size_t(i)].selected;
    else {
      // Everything is cleared before the range is selected, so what an earlier, longer range
      // covered does not stay selected.
      SelectRange(l, 0, Count(l) - 1, false);
      SelectRange(l, l.anchor, i, true);
    }
    for (int k = 0; k < Count(l); ++k) changed |= before[size_t(k)] != l.items[size_t(k)].selected;
    l.cur = i;
  } else {
    l.cur = i;
    if (toggle) {
      l.items[size_t(i)].selected = !l.items[size_t(i)].selected;
      changed = true;
    }
  }
  ShowItem(hwnd, l, i);
  Redraw(hwnd);
  // Sent last, when the selection, focus and scroll position are final, because the parent usually
  // asks for them in its handler.
  if (changed) NotifyList(hwnd, LBN_SELCHANGE);
}

void KeyDown(HWND hwnd, List& l, WPARAM key) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  // A page is one less than the visible items, so one stays in view as a link between the pages.
  int page = std::max(1, VisibleItems(hwnd, l) - 1), rows = Rows(hwnd, l);
  int i = std::max(0, l.cur);
  switch (key) {
    // With no current item, Up and Down both go to the first item. Moves beyond the ends need no
    // test here, as MoveTo clamps them.
    case VK_UP: MoveTo(hwnd, l, l.cur < 0 ? 0 : i - 1, shift, false); break;
    case VK_DOWN: MoveTo(hwnd, l, l.cur < 0 ? 0 : i + 1, shift, false); break;
    case VK_LEFT: MoveTo(hwnd, l, i - (MultiColumn(hwnd) ? rows : 1), shift, false); break;
    case VK_RIGHT: MoveTo(hwnd, l, i + (MultiColumn(hwnd) ? rows : 1), shift, false); break;
    case VK_PRIOR: MoveTo(hwnd, l, i - page, shift, false); break;
    case VK_NEXT: MoveTo(hwnd, l, i + page, shift, false); break;
    case VK_HOME: MoveTo(hwnd, l, 0, shift, false); break;
    case VK_END: MoveTo(hwnd, l, Count(l) - 1, shift, false); break;
    case VK_SPACE:
      if (Style(hwnd) & LBS_MULTIPLESEL) MoveTo(hwnd, l, i, false, true);
      break;
  }
}

void CharKey(HWND hwnd, List& l, WCHAR c) {
  if (!HasStrings(hwnd) || c < 0x20) return;
  std::u16string prefix(1, c);
  // The search starts after the current item, so pressing the same letter again walks through the
  // items that begin with it. With cur at -1 it starts at the first item.
  int found = Find(hwnd, l, WPARAM(l.cur), LPARAM(prefix.c_str()), false);
  if (found >= 0) MoveTo(hwnd, l, found, false, false);
}

void MouseDown(HWND hwnd, List& l, WPARAM keys, LPARAM at) {
  if (!IsComboChild(hwnd)) SetFocus(hwnd);  // a combo box keeps the focus while its list is used
  bool outside;
  int i = ItemFromPoint(hwnd, l, POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)}, outside);
  if (Count(l) == 0 || outside) return;
  // In multiple selection a click toggles an item; in extended selection only a click with Ctrl
  // does, and a plain click selects just that item.
  bool toggle = (Style(hwnd) & LBS_MULTIPLESEL) || ((Style(hwnd) & LBS_EXTENDEDSEL) && (keys & MK_CONTROL));
  MoveTo(hwnd, l, i, (keys & MK_SHIFT) != 0, toggle);
  l.tracking = true;
  SetCapture(hwnd);
}

void MouseUp(HWND hwnd, List& l, LPARAM at) {
  if (!l.tracking) return;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window.
  l.tracking = false;
  ReleaseCapture();
  RECT client;
  GetClientRect(hwnd, &client);
  POINT pt{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  // A choice is reported when the button is released inside a popup list of a combo box. A list
  // that is a child window, permanently visible in its combo box, does not report it.
  if (IsComboChild(hwnd) && !(Style(hwnd) & WS_CHILD) && PtInRect(&client, pt)) Notify(hwnd, kListChosen);
}

// Owner-drawn items are drawn by the parent (for a combo list, the combo box's parent, as the
// combo box's items).
void DrawOwnerItem(HWND hwnd, const List& l, HDC dc, int i, RECT r) {
  HWND combo = ComboOf(hwnd);
  DRAWITEMSTRUCT dis{};
  // A combo box's list presents its items as the combo box's own: type, ID, window and the
  // receiver of the message all come from the combo box.
  dis.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  dis.CtlID = UINT(GetDlgCtrlID(combo ? combo : hwnd));
  dis.itemID = UINT(i);
  dis.itemAction = ODA_DRAWENTIRE;
  const Item& item = l.items[size_t(i)];
  dis.itemState = (item.selected ? ODS_SELECTED : 0) | (l.focused && i == l.cur ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = combo ? combo : hwnd;
  dis.hDC = dc;
  dis.rcItem = r;
  dis.itemData = item.data;
  SendDrawItem(NotifyTarget(combo ? combo : hwnd), dis);
}

void Paint(HWND hwnd, List& l) {
  Painting p(hwnd, l.font);
  HDC dc = p.dc();
  RECT client = p.client();
  HBRUSH brush = ControlBrush(hwnd, WM_CTLCOLORLISTBOX, dc);
  FillRect(dc, &client, brush);
  SetBkMode(dc, TRANSPARENT);
  // Read after ControlBrush, so it is the text colour the parent may have set; unselected items of
  // an enabled list use it.
  COLORREF text = GetTextColor(dc);
  // Goes one row beyond the whole ones, or one column, so that an item partly visible at the edge
  // is drawn too.
  int end = std::min(Count(l), l.top + VisibleItems(hwnd, l) + (MultiColumn(hwnd) ? Rows(hwnd, l) : 1));
  for (int i = l.top; i < end; ++i) {
    RECT r = ItemRect(hwnd, l, i);
    if (OwnerDrawn(hwnd)) {
      DrawOwnerItem(hwnd, l, dc, i, r);
      continue;
    }
    const Item& item = l.items[size_t(i)];
    if (item.selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, item.selected           ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                     : IsWindowEnabled(hwnd) ? text
                                             : GetSysColor(COLOR_GRAYTEXT));
    TextOutW(dc, r.left + 2, r.top, item.text.c_str(), int(item.text.size()));
    if (l.focused && i == l.cur) DrawFocusRect(dc, &r);
  }
}

void Scrolled(HWND hwnd, List& l, WORD code, int thumb) {
  // A step is one item, or a whole column. A page leaves one step in view: with 5 rows and 3
  // columns it is 15 - 5 = 10 items, and it is at least one step, so paging moves in a small
  // window too.
  int step = MultiColumn(hwnd) ? Rows(hwnd, l) : 1, page = std::max(step, VisibleItems(hwnd, l) - step);
  switch (code) {
    case SB_LINEUP: SetTop(hwnd, l, l.top - step); break;
    case SB_LINEDOWN: SetTop(hwnd, l, l.top + step); break;
    case SB_PAGEUP: SetTop(hwnd, l, l.top - page); break;
    case SB_PAGEDOWN: SetTop(hwnd, l, l.top + page); break;
    case SB_TOP: SetTop(hwnd, l, 0); break;
    case SB_BOTTOM: SetTop(hwnd, l, Count(l)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTop(hwnd, l, thumb * step); break;
  }
}

void Create(HWND hwnd, List& l) {
  // Read at creation, while the style still has the bits; they go away when a bar is hidden.
  l.vscroll = Style(hwnd) & WS_VSCROLL;
  l.hscroll = Style(hwnd) & WS_HSCROLL;
  l.itemHeight = LineHeight(hwnd, l.font);
  // The parent is asked once, and the answer serves for all items, with the font's line height as
  // the default. A combo box's list does not ask and starts with the line height.
  if (OwnerDrawn(hwnd) && !IsComboChild(hwnd))
    l.itemHeight =
        int(SendMeasureItem(NotifyTarget(hwnd), ODT_LISTBOX, UINT(GetDlgCtrlID(hwnd)), 0, 0, UINT(l.itemHeight)));
}

// The message carries no buffer size, so the caller must provide room for LB_GETTEXTLEN characters
// and the terminating zero, or for one ULONG_PTR when the list has no strings.
LRESULT CopyText(HWND hwnd, const List& l, WPARAM i, LPARAM buffer) {
  if (!Valid(l, i) || !buffer) return LB_ERR;
  const Item& item = l.items[size_t(i)];
  if (!HasStrings(hwnd)) {
    memcpy(reinterpret_cast<void*>(buffer), &item.data, sizeof item.data);
    return sizeof item.data;
  }
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  std::copy(item.text.begin(), item.text.end(), out);
  out[item.text.size()] = 0;
  return LRESULT(item.text.size());
}

LRESULT ListMessage(HWND hwnd, List& l, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING: return Add(hwnd, l, lParam);
    case LB_INSERTSTRING: return Insert(hwnd, l, int(wParam), lParam);
    case LB_DELETESTRING: return Delete(hwnd, l, wParam);
    case LB_RESETCONTENT:
      l.items.clear();
      l.cur = l.anchor = -1;
      l.top = 0;
      UpdateScrollBar(hwnd, l);
      Redraw(hwnd);
      return 0;
    case LB_GETCOUNT: return Count(l);
    case LB_GETTEXT: return CopyText(hwnd, l, wParam, lParam);
    case LB_GETTEXTLEN:
      if (!Valid(l, wParam)) return LB_ERR;
      return HasStrings(hwnd) ? LRESULT(l.items[wParam].text.size()) : LRESULT(sizeof(ULONG_PTR));
    case LB_SETCURSEL: return SetCurSel(hwnd, l, wParam);
    case LB_GETCURSEL: return l.cur;
    case LB_SETSEL:
      if (!MultiSel(hwnd)) return LB_ERR;
      // An index of -1 applies to all items and leaves the focus and the anchor alone; a single
      // item also becomes both of them.
      if (int(lParam) == -1) SelectRange(l, 0, Count(l) - 1, wParam != 0);
      else if (Valid(l, WPARAM(lParam))) {
        l.items[size_t(lParam)].selected = wParam != 0;
        l.cur = l.anchor = int(lParam);
      } else return LB_ERR;
      Redraw(hwnd);
      return 0;
    case LB_GETSEL: return Valid(l, wParam) ? LRESULT(l.items[wParam].selected) : LB_ERR;
    case LB_GETSELCOUNT:
      if (!MultiSel(hwnd)) return LB_ERR;
      return std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!MultiSel(hwnd) || !lParam) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // Stops after wParam entries, the number the caller's array can hold.
      for (int i = 0; i < Count(l) && n < int(wParam); ++i)
        if (l.items[size_t(i)].selected) out[n++] = i;
      return n;
    }
    case LB_FINDSTRING: return Find(hwnd, l, wParam, lParam, false);
    case LB_FINDSTRINGEXACT: return Find(hwnd, l, wParam, lParam, true);
    case LB_SELECTSTRING: {
      int i = Find(hwnd, l, wParam, lParam, false);
      if (i >= 0) {
        if (MultiSel(hwnd)) l.items[size_t(i)].selected = true;
        else SetCurSel(hwnd, l, WPARAM(i));
      }
      return i;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted even in an empty list, where it is not a valid item.
      if (!Valid(l, wParam) && wParam) return LB_ERR;
      SetTop(hwnd, l, int(wParam));
      return 0;
    case LB_GETITEMDATA: return Valid(l, wParam) ? LRESULT(l.items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!Valid(l, wParam)) return LB_ERR;
      l.items[wParam].data = ULONG_PTR(lParam);
      return 0;
    case LB_GETITEMHEIGHT: return l.itemHeight;
    case LB_SETITEMHEIGHT:
      // Heights from 1 to 255 are accepted.
      if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
      l.itemHeight = LOWORD(lParam);
      UpdateScrollBar(hwnd, l);
      Redraw(hwnd);
      return 0;
    case LB_GETITEMRECT:
      if (!Valid(l, wParam) || !lParam) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, l, int(wParam));
      return 1;
    case LB_SETCOLUMNWIDTH:
      l.columnWidth = int(wParam);
      UpdateScrollBar(hwnd, l);
      Redraw(hwnd);
      return 0;
    // Reports 0 while there is no focus item, so a caller cannot tell this from the first item.
    case LB_GETCARETINDEX: return l.cur < 0 ? 0 : l.cur;
    case LB_SETCARETINDEX:
      if (!Valid(l, wParam)) return LB_ERR;
      if (MultiSel(hwnd)) l.cur = int(wParam);
      ShowItem(hwnd, l, int(wParam));
      Redraw(hwnd);
      return 0;
    case LB_ITEMFROMPOINT: {
      bool outside;
      int i = ItemFromPoint(hwnd, l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
      return MAKELONG(i, outside ? 1 : 0);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  List* l = State<List>(hwnd);
  // Until WM_NCCREATE has attached the state, and again after WM_NCDESTROY, messages go to the
  // default procedure. In the WM_NCCREATE case itself l is still null.
  if (!l && message != WM_NCCREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      Attach<List>(hwnd);
      NoteComboChild(hwnd);
      break;
    case WM_CREATE: Create(hwnd, *l); return 0;
    case WM_NCDESTROY: Detach<List>(hwnd); break;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
      // a dropped combo list is used without taking the activation or the focus from its box
      if (IsComboChild(hwnd) && !(Style(hwnd) & WS_CHILD)) return MA_NOACTIVATE;
      break;
    case WM_SETFONT:
      l->font = HFONT(wParam);
      // An owner-drawn list keeps the height its parent gave, whatever the font.
      if (!OwnerDrawn(hwnd)) l->itemHeight = LineHeight(hwnd, l->font);
      UpdateScrollBar(hwnd, *l);
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_GETFONT: return LRESULT(l->font);
    // A new size changes the number of rows, so top must be clamped and aligned to a column again,
    // even though its value is passed unchanged.
    case WM_SIZE: SetTop(hwnd, *l, l->top); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *l); return 0;
    case WM_ENABLE: Redraw(hwnd); return 0;
    case WM_SETFOCUS:
      l->focused = true;
      Redraw(hwnd);
      NotifyList(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l->focused = false;
      Redraw(hwnd);
      NotifyList(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: KeyDown(hwnd, *l, wParam); return 0;
    case WM_CHAR: CharKey(hwnd, *l, WCHAR(wParam)); return 0;
    case WM_LBUTTONDOWN: MouseDown(hwnd, *l, wParam, lParam); return 0;
    case WM_MOUSEMOVE:
      // Dragging moves the selection only in single selection; in the other modes moving the mouse
      // has no effect. Outside the list the last item stays selected.
      if (l->tracking && !MultiSel(hwnd)) {
        bool outside;
        int i = ItemFromPoint(hwnd, *l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
        if (!outside) MoveTo(hwnd, *l, i, false, false);
      }
      return 0;
    case WM_LBUTTONUP: MouseUp(hwnd, *l, lParam); return 0;
    case WM_CAPTURECHANGED: l->tracking = false; return 0;
    case WM_LBUTTONDBLCLK: {
      bool outside;
      ItemFromPoint(hwnd, *l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, outside);
      // A double click on the empty area below the items is not reported.
      if (!outside) NotifyList(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_VSCROLL:
      if (!MultiColumn(hwnd)) Scrolled(hwnd, *l, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      if (MultiColumn(hwnd)) Scrolled(hwnd, *l, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      SetTop(hwnd, *l,
             l->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * (MultiColumn(hwnd) ? Rows(hwnd, *l) : 3));
      return 0;
  }
  if (message >= LB_ADDSTRING && message <= LB_ITEMFROMPOINT) return ListMessage(hwnd, *l, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// Both classes share one procedure; what sets a combo box's list apart is the mark set by
// NoteComboChild, not the class name. CS_DBLCLKS is needed to receive WM_LBUTTONDBLCLK.
// CS_SAVEBITS lets the system restore what a dropped list covered.
void RegisterListBox() {
  RegisterControlClass(u"ListBox", ListProc, CS_DBLCLKS);
  RegisterControlClass(u"ComboLBox", ListProc, CS_DBLCLKS | CS_SAVEBITS);
}

}  // namespace qv::user::controls
