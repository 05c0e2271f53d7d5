// Popup menus a person uses on the display: each open level is a popup window of the menu class
// that the layer paints itself; while the menu tracks, the pointer and keyboard are grabbed, and
// the loop takes the mouse and keys (arrows, Enter, Escape, mnemonics) before any window sees them.
#include "display.h"
#include "internal.h"

#include "win32/strings.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

namespace qv::user {

namespace {

constexpr int kEdge = 3;       // the frame around the items
constexpr int kGutter = 20;    // the column of the check marks, left of the texts
constexpr int kArrow = 16;     // the column of a submenu's arrow, right of the texts
constexpr int kTabGap = 24;    // between a text and its accelerator
constexpr int kSeparator = 8;  // a separator's height
constexpr LPCWSTR kMenuClass = u"#32768";

struct Item {
  UINT id = 0;  // the command; 0 for separators and submenus
  UINT state = 0;
  HMENU sub = nullptr;
  std::u16string label, accelerator;  // the text before and after its tab, '&' taken out
  int mnemonic = -1;                  // the underlined character's index in label
  RECT box{};                         // client coordinates
};

struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<Item> items;
  int selected = -1;
  int rowHeight = 0;
};

bool Separator(const Item& i) { return i.state & MF_SEPARATOR; }
bool Disabled(const Item& i) { return i.state & (MF_GRAYED | MF_DISABLED); }

// The text as shown: "&&" is one '&', a single '&' marks the next character as the mnemonic.
void SplitText(const std::u16string& text, Item& item) {
  size_t tab = text.find(u'\t');
  std::u16string label = text.substr(0, tab);
  if (tab != std::u16string::npos) item.accelerator = text.substr(tab + 1);
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == u'&' && i + 1 < label.size()) {
      ++i;
      if (label[i] != u'&' && item.mnemonic < 0) item.mnemonic = int(item.label.size());
    }
    item.label.push_back(label[i]);
  }
}

std::vector<Item> ReadItems(HMENU menu) {
  std::vector<Item> items;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    Item item;
    item.state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
    item.sub = GetSubMenu(menu, i);
    if (!item.sub) item.id = GetMenuItemID(menu, i);
    std::u16string text(size_t(GetMenuStringW(menu, UINT(i), nullptr, 0, MF_BYPOSITION)), u'\0');
    GetMenuStringW(menu, UINT(i), text.data(), int(text.size()) + 1, MF_BYPOSITION);
    SplitText(text, item);
    items.push_back(std::move(item));
  }
  return items;
}

int TextWidth(HDC dc, const std::u16string& text) {
  SIZE s{};
  GetTextExtentPoint32W(dc, text.data(), int(text.size()), &s);
  return int(s.cx);
}

// Places the items one under another; answers the window's size.
SIZE Layout(HDC dc, Level& level) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  level.rowHeight = std::max<int>(tm.tmHeight + 6, GetSystemMetrics(SM_CYMENUCHECK) + 4);
  int labels = 0, accelerators = 0;
  for (const Item& item : level.items) {
    labels = std::max(labels, TextWidth(dc, item.label));
    accelerators = std::max(accelerators, TextWidth(dc, item.accelerator));
  }
  int width = 2 * kEdge + kGutter + labels + (accelerators ? kTabGap + accelerators : 0) + kArrow;
  int y = kEdge;
  for (Item& item : level.items) {
    int height = Separator(item) ? kSeparator : level.rowHeight;
    item.box = RECT{kEdge, y, width - kEdge, y + height};
    y += height;
  }
  return SIZE{width, y + kEdge};
}

HFONT MenuFont() { return HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

// Draws with a pen and a brush of the system colour.
template <typename Draw>
void InColour(HDC dc, int colour, Draw draw) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colour));
  HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  draw();
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void Line(HDC dc, int colour, std::initializer_list<POINT> points) {
  InColour(dc, colour, [&] { Polyline(dc, points.begin(), int(points.size())); });
}

// A check mark, or a dot for a radio item, centred in the gutter.
void DrawCheck(HDC dc, const Item& item, int colour) {
  int cx = item.box.left + kGutter / 2, cy = (item.box.top + item.box.bottom) / 2;
  if (item.state & MFT_RADIOCHECK) {
    InColour(dc, colour, [&] { Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4); });
    return;
  }
  for (int d = 0; d < 2; ++d)  // two pixels thick
    Line(dc, colour, {{cx - 4, cy - 1 + d}, {cx - 1, cy + 2 + d}, {cx + 5, cy - 4 + d}});
}

void DrawItem(HDC dc, const Level& level, size_t index) {
  const Item& item = level.items[index];
  const RECT& b = item.box;
  if (Separator(item)) {
    int y = (b.top + b.bottom) / 2 - 1;
    Line(dc, COLOR_3DSHADOW, {{b.left + 1, y}, {b.right - 1, y}});
    Line(dc, COLOR_3DHIGHLIGHT, {{b.left + 1, y + 1}, {b.right - 1, y + 1}});
    return;
  }
  bool selected = int(index) == level.selected;
  if (selected) FillRect(dc, &b, GetSysColorBrush(COLOR_HIGHLIGHT));
  int colour = Disabled(item) ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  SetTextColor(dc, GetSysColor(colour));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int x = b.left + kGutter, y = b.top + (b.bottom - b.top - tm.tmHeight) / 2;
  TextOutW(dc, x, y, item.label.data(), int(item.label.size()));
  if (item.mnemonic >= 0) {
    int from = x + TextWidth(dc, item.label.substr(0, size_t(item.mnemonic)));
    int to = from + TextWidth(dc, item.label.substr(size_t(item.mnemonic), 1));
    Line(dc, colour, {{from, y + tm.tmAscent + 1}, {to, y + tm.tmAscent + 1}});
  }
  if (!item.accelerator.empty()) {
    int ax = b.right - kArrow - TextWidth(dc, item.accelerator);
    TextOutW(dc, ax, y, item.accelerator.data(), int(item.accelerator.size()));
  }
  if (item.state & MF_CHECKED) DrawCheck(dc, item, colour);
  if (item.sub) {
    int ax = b.right - kArrow / 2 - 2, cy = (b.top + b.bottom) / 2;
    POINT arrow[] = {{ax, cy - 4}, {ax + 4, cy}, {ax, cy + 4}};
    InColour(dc, colour, [&] { Polygon(dc, arrow, 3); });
  }
}

// The menu's painter: a raised frame on the menu colour, then each item.
void PaintLevel(HDC dc, const Level& level) {
  RECT all;
  GetClientRect(level.window, &all);
  FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
  LONG right = all.right - 1, bottom = all.bottom - 1;
  Line(dc, COLOR_3DHIGHLIGHT, {{0, bottom}, {0, 0}, {right, 0}});
  Line(dc, COLOR_3DSHADOW, {{right, 0}, {right, bottom}, {-1, bottom}});
  HGDIOBJ old = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < level.items.size(); ++i) DrawItem(dc, level, i);
  SelectObject(dc, old);
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (auto* level = reinterpret_cast<const Level*>(GetWindowLongPtrW(hwnd, 0))) PaintLevel(dc, *level);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.cbWndExtra = int(sizeof(void*));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMenuClass;
    RegisterSystemClass(wc);
  });
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Where a level of the given size goes: at the point by the alignment flags, or beside the item
// that opens it; flipped to the other side where the screen ends, and kept on the screen.
RECT Placed(SIZE size, POINT at, UINT flags, const RECT* opener) {
  LONG screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  LONG x, y;
  if (opener) {
    x = opener->right - kEdge;
    y = opener->top - kEdge;
    if (x + size.cx > screenWidth) x = opener->left - size.cx + kEdge;
  } else {
    x = at.x - ((flags & TPM_RIGHTALIGN) ? size.cx : (flags & TPM_CENTERALIGN) ? size.cx / 2 : 0);
    y = at.y - ((flags & TPM_BOTTOMALIGN) ? size.cy : (flags & TPM_VCENTERALIGN) ? size.cy / 2 : 0);
    if (x + size.cx > screenWidth) x = at.x - size.cx;
    if (y + size.cy > screenHeight) y = at.y - size.cy;
  }
  x = std::clamp<LONG>(x, 0, std::max<LONG>(0, screenWidth - size.cx));
  y = std::clamp<LONG>(y, 0, std::max<LONG>(0, screenHeight - size.cy));
  return RECT{x, y, x + size.cx, y + size.cy};
}

class Tracker {
 public:
  Tracker(HWND owner, UINT flags) : owner_(owner), flags_(flags) {}
  ~Tracker() {
    while (!levels_.empty()) CloseInnermost();
  }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  HWND Open(HMENU menu, POINT at, const RECT* opener) {
    auto level = std::make_unique<Level>();
    level->menu = menu;
    level->items = ReadItems(menu);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SIZE size = Layout(dc, *level);
    SelectObject(dc, old);
    DeleteDC(dc);
    RECT r = Placed(size, at, flags_, opener);
    RegisterMenuClass();
    level->window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, u"", WS_POPUP, int(r.left),
                                    int(r.top), int(size.cx), int(size.cy), owner_, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(level->window, 0, LONG_PTR(level.get()));
    SetWindowPos(level->window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    levels_.push_back(std::move(level));
    return levels_.back()->window;
  }

  bool Done() const { return done_; }
  UINT Choice() const { return choice_; }

  // Takes the message when it is the person's input to the menu.
  bool Take(const MSG& m) {
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
        (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
      Mouse(m);
      return true;
    }
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (!Key(m.wParam)) TranslateMessage(&m);  // the character may be a mnemonic
        return true;
      case WM_KEYUP:
      case WM_SYSKEYUP: return true;
      case WM_CHAR:
      case WM_SYSCHAR: Mnemonic(WCHAR(m.wParam)); return true;
    }
    return false;
  }

 private:
  Level& Innermost() { return *levels_.back(); }
  bool Notify() const { return !(flags_ & TPM_NONOTIFY); }

  // A new selection closes the levels the old one opened.
  void Select(size_t depth, int index) {
    Level& level = *levels_[depth];
    if (level.selected == index) return;
    while (levels_.size() > depth + 1) CloseInnermost();
    level.selected = index;
    InvalidateRect(level.window, nullptr, FALSE);
  }

  void OpenSelected() {
    Level& level = Innermost();
    if (level.selected < 0) return;
    const Item& item = level.items[size_t(level.selected)];
    if (!item.sub || Disabled(item)) return;
    if (Notify()) SendMessageW(owner_, WM_INITMENUPOPUP, WPARAM(item.sub), MAKELPARAM(level.selected, FALSE));
    RECT opener = item.box;
    MapWindowPoints(level.window, nullptr, reinterpret_cast<POINT*>(&opener), 2);
    Open(item.sub, POINT{}, &opener);
  }

  void CloseInnermost() {
    Level& level = Innermost();
    if (levels_.size() > 1 && Notify() && IsWindow(owner_))
      SendMessageW(owner_, WM_UNINITMENUPOPUP, WPARAM(level.menu), 0);
    DestroyWindow(level.window);
    levels_.pop_back();
  }

  // An enabled command ends the menu with its choice; a submenu opens.
  void Activate(size_t depth, int index) {
    Select(depth, index);
    const Item& item = levels_[depth]->items[size_t(index)];
    if (item.sub) {
      if (levels_.size() == depth + 1) OpenSelected();
      if (levels_.size() > depth + 1 && Innermost().selected < 0) Move(+1);
    } else if (!Disabled(item) && !Separator(item)) {
      choice_ = item.id;
      done_ = true;
    }
  }

  // The level and item under a screen point; the item is -1 between items.
  std::optional<std::pair<size_t, int>> At(POINT screen) const {
    for (size_t d = levels_.size(); d-- > 0;) {
      RECT r;
      GetWindowRect(levels_[d]->window, &r);
      if (!Contains(r, screen)) continue;
      POINT p{screen.x - r.left, screen.y - r.top};
      const std::vector<Item>& items = levels_[d]->items;
      for (size_t i = 0; i < items.size(); ++i)
        if (Contains(items[i].box, p) && !Separator(items[i])) return std::pair{d, int(i)};
      return std::pair{d, -1};
    }
    return std::nullopt;
  }

  void Mouse(const MSG& m) {
    std::optional<std::pair<size_t, int>> at = At(m.pt);
    bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN ||
                m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK || m.message == WM_NCLBUTTONDOWN ||
                m.message == WM_NCRBUTTONDOWN;
    if (!at) {
      if (down) done_ = true;  // a click outside dismisses the menu
      return;
    }
    auto [depth, index] = *at;
    if (index < 0) return;
    bool up = m.message == WM_LBUTTONUP || (m.message == WM_RBUTTONUP && (flags_ & TPM_RIGHTBUTTON));
    const Item& item = levels_[depth]->items[size_t(index)];
    if (up && !item.sub) {
      Activate(depth, index);
    } else if (m.message == WM_MOUSEMOVE || down) {
      Select(depth, index);
      if (item.sub && levels_.size() == depth + 1) OpenSelected();
    }
  }

  // The next item up or down that is not a separator, round the ends.
  void Move(int step) {
    Level& level = Innermost();
    int n = int(level.items.size());
    int at = level.selected < 0 ? (step > 0 ? -1 : n) : level.selected;
    for (int k = 1; k <= n; ++k) {
      int i = ((at + step * k) % n + n) % n;
      if (!Separator(level.items[size_t(i)])) {
        Select(levels_.size() - 1, i);
        return;
      }
    }
  }

  bool Key(WPARAM key) {
    Level& level = Innermost();
    switch (key) {
      case VK_UP: Move(-1); return true;
      case VK_DOWN: Move(+1); return true;
      case VK_RIGHT:
        OpenSelected();
        if (&Innermost() != &level) Move(+1);
        return true;
      case VK_LEFT:
        if (levels_.size() > 1) CloseInnermost();
        return true;
      case VK_ESCAPE:
        if (levels_.size() > 1) CloseInnermost();
        else done_ = true;
        return true;
      case VK_RETURN:
        if (level.selected >= 0) Activate(levels_.size() - 1, level.selected);
        return true;
      case VK_MENU:
      case VK_F10: done_ = true; return true;
    }
    return false;
  }

  // The items of the innermost level whose mnemonic is c: the only one is activated, among
  // several the next one is selected.
  void Mnemonic(WCHAR c) {
    Level& level = Innermost();
    std::vector<int> matches;
    for (size_t i = 0; i < level.items.size(); ++i) {
      const Item& item = level.items[i];
      if (item.mnemonic >= 0 && text::ToUpper(item.label[size_t(item.mnemonic)]) == text::ToUpper(c))
        matches.push_back(int(i));
    }
    if (matches.size() == 1) return Activate(levels_.size() - 1, matches[0]);
    if (matches.empty()) return;
    auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
    Select(levels_.size() - 1, next == matches.end() ? matches[0] : *next);
  }

  HWND owner_;
  UINT flags_;
  std::vector<std::unique_ptr<Level>> levels_;
  bool done_ = false;
  UINT choice_ = 0;
};

}  // namespace

UINT TrackMenuOnDisplay(HMENU menu, UINT flags, POINT at, HWND owner) {
  Tracker tracker(owner, flags);
  HWND first = tracker.Open(menu, at, nullptr);
  GrabDisplayInput(first);
  SetCapture(first);
  MSG m;
  while (!tracker.Done() && IsWindow(owner) && IsWindow(first)) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(int(m.wParam));  // for the loop that waits for it
      break;
    }
    if (!tracker.Take(m)) DispatchMessageW(&m);
  }
  if (GetCapture() == first) ReleaseCapture();
  ReleaseDisplayInput();
  return tracker.Choice();
}

}  // namespace qv::user
