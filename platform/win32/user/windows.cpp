// Windows: creation and destruction in Windows order, relations, window longs, text and
// properties. A handler may destroy any window while it runs, so every step after a sent
// message looks the window up again. Only a window's own thread destroys it; the queries other
// threads may ask read the window under the tree lock, and what they read changes under it.
#include "display.h"
#include "internal.h"

#include "window_surface.h"
#include "win32/atoms.h"
#include "win32/settings.h"
#include "win32/sync.h"

#include <algorithm>
#include <mutex>

namespace qv::user {

namespace {

// Windows by handle, looked up on every message a window is sent. Handle numbers are drawn in
// sequence, so a number over 4, masked, is a slot that live windows rarely share: a look-up is an
// index and a compare. Open addressing with linear probing, at most half full; a removal moves
// the entries after it back so that no probe chain breaks.
class WindowTable {
 public:
  // The probe stops at the wanted handle or at the first free slot. With half the slots free at
  // the least, an unknown handle meets a free one and the loop ends.
  Window* Find(HWND hwnd) const {
    if (!hwnd || slots_.empty()) return nullptr;
    for (size_t i = Home(hwnd);; i = (i + 1) & Mask()) {
      if (slots_[i].hwnd == hwnd) return slots_[i].window.get();
      if (!slots_[i].hwnd) return nullptr;
    }
  }

  void Add(std::unique_ptr<Window> window) {
    // Grows before the table would be more than half full: with 64 slots and 32 windows, the 33rd
    // gives 2 * 33 = 66 > 64 and doubles it to 128. The first window takes the table from none to
    // 64.
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(std::move(window));
    ++count_;
  }

  // The window leaves the table; the caller's pointer dies with it.
  std::unique_ptr<Window> Remove(HWND hwnd) {
    if (!hwnd || slots_.empty()) return nullptr;
    size_t i = Home(hwnd);
    for (; slots_[i].hwnd != hwnd; i = (i + 1) & Mask())
      if (!slots_[i].hwnd) return nullptr;
    // The window moves out before the slots shift, so it outlives the repair of the chain and is
    // freed by whoever drops the result.
    std::unique_ptr<Window> gone = std::move(slots_[i].window);
    slots_[i].hwnd = nullptr;
    // Walks the run after the hole up to the next free slot. With the hole at 5, an entry at 7
    // whose home is 6 stays (distance 1 < 2), since a probe from 6 doesn't cross the hole. One
    // whose home is 5 moves (2 < 2 fails), and the hole is then at 7.
    for (size_t j = (i + 1) & Mask(); slots_[j].hwnd; j = (j + 1) & Mask()) {
      // An entry may fill the hole unless its home lies between the hole and it.
      if (((j - Home(slots_[j].hwnd)) & Mask()) < ((j - i) & Mask())) continue;
      slots_[i] = std::move(slots_[j]);
      slots_[j].hwnd = nullptr;
      i = j;
    }
    --count_;
    return gone;
  }

 private:
  // A null handle marks a free slot; the probes test the handle and not the pointer.
  struct Slot {
    HWND hwnd = nullptr;
    std::unique_ptr<Window> window;
  };

  // Masking works as a remainder only because the number of slots is a power of two. Callers make
  // sure that the table isn't empty.
  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(HWND hwnd) const { return (uintptr_t(hwnd) >> 2) & Mask(); }

  // Needs a free slot and a handle that isn't in the table yet, and leaves the count to the
  // caller, so that Grow can use it to rehash.
  void Place(std::unique_ptr<Window> window) {
    size_t i = Home(window->hwnd);
    while (slots_[i].hwnd) i = (i + 1) & Mask();
    slots_[i].hwnd = window->hwnd;
    slots_[i].window = std::move(window);
  }

  void Grow() {
    // The new, larger vector is swapped in first and then filled from the old one. Homes depend on
    // the mask, so the entries must be placed again rather than copied across. The windows
    // themselves stay where they are in memory; only their owning pointers move.
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (Slot& s : old)
      if (s.hwnd) Place(std::move(s.window));
  }

  std::vector<Slot> slots_;  // a power of two of them
  size_t count_ = 0;
};

WindowTable& Table() {
  static WindowTable t;
  return t;
}

// Counts the windows that left the table: a thread's recent look-ups hold while it stays the same.
// It changes under the tree lock, so a reader holding the lock sees it steady.
std::atomic<uint64_t>& Departures() {
  static std::atomic<uint64_t> n{0};
  return n;
}

// The last windows this thread looked up, so that a look-up of one of them takes no lock.
struct Recent {
  HWND hwnd = nullptr;
  Window* window = nullptr;
  DWORD thread = 0;  // the window's, read while it was sure to exist
  uint64_t departures = 0;
};
// Kept per thread, so no lock guards it. Look chooses the entry by the low bits of the handle:
// 0x10, 0x14, 0x18 and 0x1C take the four entries, and 0x20 pushes out 0x10.
struct Lookups {
  Recent recent[4];
  DWORD self = 0;  // this thread's id, once asked for
};
thread_local Lookups lookups;

// The entry of a live window; null for an unknown handle.
const Recent* Look(Lookups& t, HWND hwnd) {
  Recent& r = t.recent[(uintptr_t(hwnd) >> 2) & 3];
  // The test for null matters: an unused entry has a null handle and a count of 0, and would match
  // a null handle until the first window departs.
  if (r.hwnd == hwnd && hwnd && r.departures == Departures().load()) return &r;
  std::lock_guard guard(WindowTreeLock());
  Window* w = Table().Find(hwnd);
  if (!w) return nullptr;
  // The pointer and the count are read under one lock and so belong together. One departure
  // anywhere makes the entries of every thread stale, which costs them a locked look-up but leaves
  // no dead pointer in use.
  r = Recent{hwnd, w, w->thread, Departures().load()};
  return &r;
}

// The z-order of the top-level windows of every thread.
std::vector<HWND>& TopLevelList() {
  static std::vector<HWND> t;
  return t;
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(hwnd, message, wParam, lParam);
}

// The style bit alone isn't enough: a window with WS_CHILD but no parent is treated as a top level
// throughout.
bool IsChildStyle(const Window& w) { return (w.style & WS_CHILD) && w.parent; }

// WM_PARENTNOTIFY to each ancestor, until a window in the chain declines it.
void NotifyParents(HWND child, WORD event) {
  Window* c = Find(child);
  if (!c) return;
  // Read before the first send, because a parent's handler may destroy the child. MAKEWPARAM keeps
  // the low 16 bits of it.
  LONG_PTR id = c->id;
  // The flag is tested on the lower window of each pair, so a child with WS_EX_NOPARENTNOTIFY
  // stops the message before its own parent gets it. The window is found anew in each round, as
  // the last handler may have destroyed it.
  for (HWND h = child; Window* w = Find(h);) {
    if (!IsChildStyle(*w) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
    HWND parent = w->parent;
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), LPARAM(child));
    h = parent;
  }
}

// Siblings chooses the list by the present style and parent, so this has to run before either
// changes. If the handle isn't in that list, nothing happens.
void Unlink(Window& w) {
  std::lock_guard guard(WindowTreeLock());
  std::erase(Siblings(w), w.hwnd);
}

// The last step of a window's life. What other modules keep for the handle goes first, while the
// window can still be found; the window's memory goes last, and pointers to it are dead after
// that. No message is sent from the code here.
void Free(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  KillWindowTimers(hwnd);
  ForgetCaret(hwnd);
  RemoveWindowMessages(hwnd);
  ForgetUpdate(*w);
  Unlink(*w);
  {
    // Windows it owns may belong to other threads, which may be destroying them right now.
    std::lock_guard guard(WindowTreeLock());
    for (HWND h : TopLevelList())
      if (Window* o = Find(h); o && o->owner == hwnd) o->owner = nullptr;
  }
  w->cls->windows--;
  // Only a window that isn't a child has a menu bar to destroy; a child's menu argument at
  // creation became its id.
  if (w->menu && !IsChildStyle(*w)) DestroyWindowMenu(w->menu);
  if (w->systemMenu) DestroyWindowMenu(w->systemMenu);
  gdi::UnregisterWindowSurface(hwnd);
  std::lock_guard guard(WindowTreeLock());
  // The count rises before the window is freed, since Look compares it without the lock: in the
  // other order, a thread could match a cached entry whose window is already gone.
  Departures().fetch_add(1);
  Table().Remove(hwnd);
}

// WM_DESTROY to the window, then its children go, then WM_NCDESTROY. A clipboard owner
// renders its delayed formats first.
void DestroyTree(HWND hwnd) {
  ClipboardOwnerDestroyed(hwnd);
  Send(hwnd, WM_DESTROY, 0, 0);
  if (Window* w = Find(hwnd)) {
    // A copy, because freeing a child takes it out of this very list.
    std::vector<HWND> children = w->children;
    for (HWND child : children)
      if (Window* c = Find(child); c && !c->destroying) {
        c->destroying = true;
        DestroyTree(child);
      }
  }
  Send(hwnd, WM_NCDESTROY, 0, 0);
  Free(hwnd);
}

// Turns the rectangle left by the handler into one relative to the window's corner. From
// {100,100,500,400}, a handler that leaves {104,130,496,396} gives {4,30,396,296}. A right or
// bottom edge that crossed over is pulled back, so the size is at least zero.
RECT ClientFromNcCalcSize(HWND hwnd, const RECT& window) {
  RECT r = window;
  Send(hwnd, WM_NCCALCSIZE, FALSE, LPARAM(&r));
  return RECT{r.left - window.left, r.top - window.top, std::max(r.left, r.right) - window.left,
              std::max(r.top, r.bottom) - window.top};
}

// Only x and cx are tested, and each decides for its partner too: with x at CW_USEDEFAULT the y
// given is dropped. A child falls back to 0,0 and no size; a top level goes to 100,100 with half
// the screen, 960 by 540 on one of 1920 by 1080.
void DefaultPlacement(const Window& w, int& x, int& y, int& cx, int& cy) {
  if (IsChildStyle(w)) {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = cy = 0;
    return;
  }
  if (x == CW_USEDEFAULT) x = y = 100;
  if (cx == CW_USEDEFAULT) {
    cx = int(settings::GetInt("ScreenWidth")) / 2;
    cy = int(settings::GetInt("ScreenHeight")) / 2;
  }
}

// The slot of a property (atom names are their atom's text); created on request.
HANDLE* Property(Window& w, LPCWSTR name, bool create) {
  std::u16string key;
  if (IS_INTRESOURCE(name)) {
    // Atom names have at most 255 characters, so 256 with the terminator is enough. An unknown
    // atom gives 0 and no slot.
    WCHAR buffer[256];
    UINT n = GlobalGetAtomNameW(ATOM(uintptr_t(name)), buffer, 256);
    if (!n) return nullptr;
    key.assign(buffer, n);
  } else {
    key = name;
  }
  for (auto& [k, v] : w.props)
    if (SameName(k, key)) return &v;
  if (!create) return nullptr;
  w.props.emplace_back(key, nullptr);
  return &w.props.back().second;
}

// The sign is tested before the index becomes unsigned. With 8 extra bytes, a 4-byte value fits at
// 4 (4 + 4 <= 8), while an 8-byte one at 4 would end at 12 and is refused.
bool ExtraFits(const Window& w, int index, size_t bytes) {
  if (index >= 0 && size_t(index) + bytes <= w.extra.size()) return true;
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

template <class T>
T ReadExtra(const Window& w, int index) {
  // Starts as zero, which is the answer for an index that doesn't fit. The bytes are copied
  // because an index needn't be aligned for T.
  T v{};
  if (ExtraFits(w, index, sizeof(T))) memcpy(&v, w.extra.data() + index, sizeof(T));
  return v;
}

template <class T>
T WriteExtra(Window& w, int index, T value) {
  // For an index that doesn't fit, this gives 0 and the write below is skipped, leaving the extra
  // bytes as they were.
  T old = ReadExtra<T>(w, index);
  if (ExtraFits(w, index, sizeof(T))) memcpy(w.extra.data() + index, &value, sizeof(T));
  return old;
}

void SetStyle(HWND hwnd, int index, DWORD value) {
  Window* w = Find(hwnd);
  STYLESTRUCT ss{index == GWL_STYLE ? w->style : w->exStyle, value};
  // The handler gets the address of ss and may change styleNew; what it leaves there is stored,
  // not the value asked for.
  Send(hwnd, WM_STYLECHANGING, WPARAM(index), LPARAM(&ss));
  {
    // Other threads read the styles under this lock. It covers just the store and is free again
    // before WM_STYLECHANGED, as a handler may wait for another thread that needs it.
    std::lock_guard guard(WindowTreeLock());
    if (!(w = Find(hwnd))) return;
    (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
  }
  Send(hwnd, WM_STYLECHANGED, WPARAM(index), LPARAM(&ss));
}

// A null class or name matches anything. The text is compared as stored, with no WM_GETTEXT sent.
// The caller holds the tree lock from copying the list to this call, so the handle still has a
// window.
bool Matches(HWND hwnd, LPCWSTR className, LPCWSTR windowName) {
  Window* w = Find(hwnd);
  if (className) {
    if (IS_INTRESOURCE(className) ? w->cls->atom != ATOM(uintptr_t(className)) : !SameName(w->cls->name, className))
      return false;
  }
  return !windowName || SameName(w->text, windowName);
}

// A copy of the children of a window (of the desktop: the top levels); none for an unknown one.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  if (!hwnd || hwnd == kDesktop) return TopLevelList();
  Window* w = Find(hwnd);
  return w ? w->children : std::vector<HWND>{};
}

// Goes depth first, a window before its children. The callbacks run on a copied list without the
// tree lock, so they may create and destroy windows: handles that died meanwhile are skipped.
// Children are read after their parent's callback, so those it has just made are visited. A false
// from the callback ends the whole walk.
bool EnumTree(const std::vector<HWND>& windows, WNDENUMPROC proc, LPARAM param, bool descend) {
  for (HWND h : windows) {
    if (!Find(h)) continue;
    if (!proc(h, param)) return false;
    if (descend && !EnumTree(ChildrenOf(h), proc, param, true)) return false;
  }
  return true;
}

}  // namespace

// Recursive because its holders call one another: ClientOrigin and WindowOrigin climb the tree by
// turns, and Find may lock again inside them. Messages are sent without it.
std::recursive_mutex& WindowTreeLock() {
  static std::recursive_mutex m;
  return m;
}

Window* Find(HWND hwnd) {
  const Recent* r = Look(lookups, hwnd);
  return r ? r->window : nullptr;
}

// Compares the thread noted in the entry and doesn't touch the window, which may be dying if it
// belongs to another thread.
Window* FindOwn(HWND hwnd) {
  Lookups& t = lookups;
  const Recent* r = Look(t, hwnd);
  if (!r) return nullptr;
  if (!t.self) t.self = GetCurrentThreadId();
  return r->thread == t.self ? r->window : nullptr;
}

// Asks the table itself under the lock, so the answer is right for another thread's window too,
// and the recent entries stay as they are.
DWORD WindowThread(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Table().Find(hwnd);
  return w ? w->thread : 0;
}

Window* Checked(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

std::vector<HWND> TopLevels() {
  std::lock_guard guard(WindowTreeLock());
  return TopLevelList();
}

// The front is the top of the z-order, so the window comes in above the other top levels.
void AddTopLevel(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  TopLevelList().insert(TopLevelList().begin(), hwnd);
}

// Gives a reference to the live list, so the caller must hold the tree lock while using it. A
// child whose parent can't be found falls back to the top-level list.
std::vector<HWND>& Siblings(Window& w) {
  if (IsChildStyle(w))
    if (Window* p = Find(w.parent)) return p->children;
  return TopLevelList();
}

int ScaledMetric(int value) {
  long dpi = settings::GetInt("ScreenDpi");
  // Rounds down for positive sizes: 17 at 144 dpi is 2448 / 96 = 25. Without a usable dpi the
  // value stays unscaled.
  return dpi > 0 ? int(value * dpi / 96) : value;
}

RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu, bool withScrollBars) {
  // The two edges add up, but only one frame counts, the widest kind first. If SM_CXFRAME were 4,
  // SM_CXEDGE 2 and SM_CYCAPTION 23, a sizable window with a caption and a client edge would get 6
  // on each side and 29 at the top.
  int b = 0;
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
  if (style & WS_THICKFRAME) b += GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b += GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) b += GetSystemMetrics(SM_CXBORDER);
  RECT r{b, b, b, b};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain test for
  // non-zero would give a caption to a window with just a border.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (menu) r.top += GetSystemMetrics(SM_CYMENU);
  if (withScrollBars) {
    if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  }
  return r;
}

// A child's rectangle is relative to its parent's client area, so the climb adds one origin per
// level. With a top level at 100,100 whose client starts at 4,30, a child at 10,10 is at 114,140
// on the screen. An unknown window gives 0,0.
POINT WindowOrigin(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  if (!w) return POINT{0, 0};
  POINT at{w->rect.left, w->rect.top};
  if (IsChildStyle(*w)) {
    POINT p = ClientOrigin(w->parent);
    at.x += p.x;
    at.y += p.y;
  }
  return at;
}

POINT ClientOrigin(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  POINT at = WindowOrigin(hwnd);
  if (w) {
    at.x += w->client.left;
    at.y += w->client.top;
  }
  return at;
}

// One hidden ancestor is enough to hide the window, whatever its own style says. An unknown handle
// isn't visible.
bool ReallyVisible(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* first = Find(hwnd);
  for (Window* w = first; w; w = IsChildStyle(*w) ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return first != nullptr;
}

// Clears first, so a bit named in both ends up set. It sends no style messages, unlike SetStyle.
void ChangeStyle(Window& w, DWORD clear, DWORD set) {
  std::lock_guard guard(WindowTreeLock());
  w.style = (w.style & ~clear) | set;
}

// Both change under one lock, so that another thread can't see the new frame with the old client
// area. The surface doesn't follow until SyncSurface is called.
void ChangeRects(Window& w, const RECT& rect, const RECT& client) {
  std::lock_guard guard(WindowTreeLock());
  w.rect = rect;
  w.client = client;
}

void SyncSurface(Window& w) { gdi::MoveWindowSurface(w.hwnd, w.rect, w.client); }

namespace {

// The drawing side asks this from any thread, so it copies under the tree lock.
gdi::WindowClipping ClippingOf(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  if (!w) return {};
  return {(w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, w->children};
}

}  // namespace

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                      LPVOID param) {
  // A static initializer runs once, even when several threads create their first windows together.
  static const bool clipping = (qv::gdi::SetWindowClippingSource(ClippingOf), true);
  (void)clipping;
  DisplayOpen();  // a display follows the windows from the first one on
  auto cls = FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A message-only window is kept as an ordinary top level without an owner. With WS_CHILD it is
  // refused below, as it has no parent left.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if (parent && parent != kDesktop && !Find(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (parent == kDesktop) parent = nullptr;
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.hwnd = HWND(NewHandleNumber());
  w.cls = cls;
  w.proc = cls->proc;
  // Visibility is held back until the creation messages are done; the ShowWindow at the end acts
  // on the caller's style.
  w.style = style & ~WS_VISIBLE;
  // Neither bit set means an overlapped window, which gets a caption even if the caller didn't ask
  // for one.
  if (!(style & (WS_CHILD | WS_POPUP))) w.style |= WS_CLIPSIBLINGS | WS_CAPTION;
  w.exStyle = exStyle;
  w.instance = instance;
  w.thread = GetCurrentThreadId();
  w.extra.assign(size_t(cls->windowExtra), 0);
  // The menu argument has two meanings: the id of a child, the menu bar of anything else.
  if (style & WS_CHILD) {
    w.parent = parent;
    w.id = LONG_PTR(menu);
  } else {
    // Ownership goes to a top level: if the caller names a control as the parent, the window that
    // contains it becomes the owner.
    w.owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    w.menu = menu;
  }
  DefaultPlacement(w, x, y, width, height);
  w.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w.client = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  HWND hwnd = w.hwnd;
  cls->windows++;
  {
    // Table and list change together, so another thread can't meet a window that has no place in
    // the tree. The reference w stays good after the move, since the table holds the same object.
    // A new child goes to the bottom of its siblings, a top level to the top.
    std::lock_guard guard(WindowTreeLock());
    Table().Add(std::move(owned));
    if (IsChildStyle(w)) Find(parent)->children.push_back(hwnd);
    else AddTopLevel(hwnd);
  }
  qv::gdi::RegisterWindowSurface(hwnd, w.parent, w.rect, w.client, cls->style & CS_OWNDC);
  // Hidden to match the style, from which WS_VISIBLE was removed.
  qv::gdi::ShowWindowSurface(hwnd, false);

  if (!(style & WS_CHILD)) {
    ClampToTracking(hwnd, width, height);
    Window* c = Find(hwnd);
    if (!c) return nullptr;
    // The position stays and the size is written again from width and height. The client area
    // covers the whole window until WM_NCCALCSIZE has been answered.
    ChangeRects(*c, RECT{c->rect.left, c->rect.top, c->rect.left + width, c->rect.top + height},
                RECT{0, 0, width, height});
    SyncSurface(*c);
  }
  // The structure lists height before width and y before x. The style is the caller's own, still
  // with WS_VISIBLE, and the position and size are those after defaults were filled in.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  // A refusal here ends with WM_NCDESTROY alone: the window hasn't had WM_CREATE, so it gets no
  // WM_DESTROY either. The handler may already have destroyed it, hence the look-up.
  if (!Send(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
    if (Find(hwnd)) {
      Find(hwnd)->destroying = true;
      Send(hwnd, WM_NCDESTROY, 0, 0);
      Free(hwnd);
    }
    return nullptr;
  }
  if (Window* c = Find(hwnd)) {
    RECT client = ClientFromNcCalcSize(hwnd, c->rect);
    if ((c = Find(hwnd))) {
      ChangeRects(*c, c->rect, client);
      SyncSurface(*c);
    }
  }
  if (!Find(hwnd)) return nullptr;
  // From here on the window counts as made, so a refusal goes through the full DestroyWindow with
  // all its messages.
  if (Send(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // Size and position are read after WM_CREATE, whose handler may have moved or resized the
  // window. WM_MOVE carries the corner of the client area, not of the frame.
  Window* c = Find(hwnd);
  if (!c) return nullptr;
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c->client.right - c->client.left, c->client.bottom - c->client.top));
  if (!(c = Find(hwnd))) return nullptr;
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(c->rect.left + c->client.left, c->rect.top + c->client.top));
  if (!(c = Find(hwnd))) return nullptr;
  c->created = true;
  NotifyParents(hwnd, WM_CREATE);
  // Showing comes last, after WM_PARENTNOTIFY, and may itself run handlers that destroy the
  // window; so the handle is returned only if it still has one.
  if (Find(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return Find(hwnd) ? hwnd : nullptr;
}

QV_EXPORT HWND WINAPI CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

QV_EXPORT BOOL WINAPI DestroyWindow(HWND hwnd) {
  // Another thread may be using the window it owns.
  if (DWORD thread = WindowThread(hwnd); thread && thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  // A handler that calls this for a window already on its way out gets success, and the first call
  // finishes the work.
  if (w->destroying) return TRUE;
  // Set before the first message, because the handlers that follow may call back in here.
  w->destroying = true;
  NotifyParents(hwnd, WM_DESTROY);
  if (IsWindowVisible(hwnd))
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Collected under the lock and destroyed after it: destroying a window sends messages and
  // changes the list being walked. An owned window of another thread is refused by the call and
  // lives on; Free then clears its owner.
  std::vector<HWND> owned;
  {
    std::lock_guard guard(WindowTreeLock());
    for (HWND h : TopLevelList())
      if (Window* o = Find(h); o && o->owner == hwnd) owned.push_back(h);
  }
  for (HWND h : owned) DestroyWindow(h);
  ForgetWindowInput(hwnd);
  if (Find(hwnd)) DestroyTree(hwnd);
  return TRUE;
}

QV_EXPORT BOOL WINAPI IsWindow(HWND hwnd) { return hwnd == kDesktop || Find(hwnd) != nullptr; }

// Climbs from the window upwards, so grandchildren count as well, but a window isn't its own
// child.
QV_EXPORT BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  for (Window* w = Find(hwnd); w && IsChildStyle(*w); w = Find(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

QV_EXPORT BOOL WINAPI IsWindowVisible(HWND hwnd) { return ReallyVisible(hwnd); }

QV_EXPORT BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

QV_EXPORT BOOL WINAPI IsIconic(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

QV_EXPORT BOOL WINAPI IsZoomed(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

QV_EXPORT BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  // No change means no message. The negation also turns a non-zero enable other than 1 into a
  // plain truth value: disabled (1) and enable 0 compare equal, and 1 is returned.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    ChangeStyle(*w, WS_DISABLED, 0);
  } else {
    ChangeStyle(*w, 0, WS_DISABLED);
    // Focus and capture leave before WM_ENABLE is sent. SetFocus may run handlers, so w isn't used
    // after this point.
    HWND focus = GetFocus();
    if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// An owner is reported only for popups; an overlapped window with an owner gives null, and
// GW_OWNER has to be asked for it.
QV_EXPORT HWND WINAPI GetParent(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return nullptr;
  if (IsChildStyle(*w)) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

QV_EXPORT HWND WINAPI SetParent(HWND hwnd, HWND parent) {
  Window* w = Checked(hwnd);
  if (!w) return nullptr;
  if (parent == kDesktop) parent = nullptr;
  // Refusing the window itself and its descendants keeps the tree free of loops, on which the
  // climbs to the root would not end.
  if (parent && (!Find(parent) || parent == hwnd || IsChild(hwnd, parent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND old = IsChildStyle(*w) ? w->parent : kDesktop;
  {
    std::lock_guard guard(WindowTreeLock());
    // Must come before the parent and the style change, since those two tell which list the window
    // is in now.
    Unlink(*w);
    w->parent = parent;
    if (parent) {
      // Style and parent change together, because a window counts as a child only with both. It
      // goes to the top of its new siblings.
      w->style |= WS_CHILD;
      Find(parent)->children.insert(Find(parent)->children.begin(), hwnd);
    } else {
      w->style &= ~WS_CHILD;
      AddTopLevel(hwnd);
    }
  }
  // The drawing side learns the tree again, from this window down.
  std::vector<HWND> todo{hwnd};
  // The list grows during the loop, so it is walked by index; iterators would break when it
  // reallocates. A parent is registered before its children, which name it.
  for (size_t i = 0; i < todo.size(); ++i) {
    Window* t = Find(todo[i]);
    qv::gdi::RegisterWindowSurface(t->hwnd, IsChildStyle(*t) ? t->parent : nullptr, t->rect, t->client,
                                   t->cls->style & CS_OWNDC);
    qv::gdi::ShowWindowSurface(t->hwnd, (t->style & WS_VISIBLE) != 0);
    todo.insert(todo.end(), t->children.begin(), t->children.end());
  }
  if (IsWindowVisible(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

QV_EXPORT HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return nullptr;
  // For a top level the parent is the desktop here, while GetParent gives null or the owner.
  if (flags == GA_PARENT) return IsChildStyle(*w) ? w->parent : kDesktop;
  while (IsChildStyle(*w)) w = Find(w->parent);
  // Goes on from the root through the owners, and stops at the last one that still exists.
  if (flags == GA_ROOTOWNER)
    while (w->owner && Find(w->owner)) w = Find(w->owner);
  return w->hwnd;
}

QV_EXPORT HWND WINAPI GetDesktopWindow(void) { return kDesktop; }

QV_EXPORT HWND WINAPI GetWindow(HWND hwnd, UINT command) {
  std::lock_guard guard(WindowTreeLock());
  // The desktop has no Window behind it, so it is answered before the look-up; its first child is
  // the topmost top level.
  if (hwnd == kDesktop) return command == GW_CHILD && !TopLevelList().empty() ? TopLevelList().front() : nullptr;
  Window* w = Checked(hwnd);
  if (!w) return nullptr;
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (command == GW_OWNER) return IsChildStyle(*w) ? nullptr : w->owner;
  if (command == GW_ENABLEDPOPUP) return nullptr;
  auto& list = Siblings(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return it + 1 < list.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != list.begin() ? *(it - 1) : nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

QV_EXPORT HWND WINAPI GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : kDesktop, GW_CHILD); }

QV_EXPORT HWND WINAPI GetDlgItem(HWND dialog, int id) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(dialog);
  if (!w) return nullptr;
  // Looks at direct children only, in z-order, so the upper one wins if two share an id.
  for (HWND h : w->children)
    if (Window* c = Find(h); c && int(c->id) == id) return h;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

QV_EXPORT int WINAPI GetDlgCtrlID(HWND hwnd) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  return w && IsChildStyle(*w) ? int(w->id) : 0;
}

QV_EXPORT LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

QV_EXPORT BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item && SetWindowTextW(item, text);
}

QV_EXPORT UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // A missing control leaves an empty string in the buffer, not what was there before.
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(item, text, maxCount));
}

QV_EXPORT HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  // Held for the whole search, so that the windows in the copied list can't go away while they are
  // compared.
  std::lock_guard guard(WindowTreeLock());
  if (parent && parent != kDesktop && !Checked(parent)) return nullptr;
  std::vector<HWND> list = ChildrenOf(parent);
  auto it = list.begin();
  // The search starts behind childAfter, so passing in the last result finds the next match. A
  // handle that isn't a direct child of the parent ends it with null.
  if (childAfter) {
    it = std::find(list.begin(), list.end(), childAfter);
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it)
    if (Matches(*it, className, windowName)) return *it;
  return nullptr;
}

QV_EXPORT HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

QV_EXPORT BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  // A null or unknown parent means the top levels with all below them. The result doesn't tell
  // whether the callback stopped the walk; that of EnumWindows does.
  EnumTree(Find(parent) ? ChildrenOf(parent) : TopLevels(), proc, param, true);
  return TRUE;
}

QV_EXPORT BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM param) { return EnumTree(TopLevels(), proc, param, false); }

QV_EXPORT DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (processId) *processId = w ? GetCurrentProcessId() : 0;
  return w ? w->thread : 0;
}

QV_EXPORT LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return 0;
  // From zero up, the index is a byte offset into the extra bytes; the negative ones name fields
  // of the window.
  if (index >= 0) return ReadExtra<LONG_PTR>(*w, index);
  switch (index) {
    case GWLP_WNDPROC: return LONG_PTR(w->proc.load());
    case GWLP_HINSTANCE: return LONG_PTR(w->instance);
    case GWLP_HWNDPARENT: return LONG_PTR(IsChildStyle(*w) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Passes through LONG, so the sign is extended: a style with WS_POPUP (0x80000000) comes back
    // negative in 64 bits.
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

QV_EXPORT LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  // A unique_lock, because the cases that send messages or rebuild surfaces release it early. That
  // frees the mutex only if the caller didn't hold it already, since it is recursive.
  std::unique_lock guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return 0;
  if (index >= 0) return WriteExtra<LONG_PTR>(*w, index, value);
  // Read before the change, as it is the return value. It locks once more on this thread and
  // releases that level again.
  LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC: w->proc = WNDPROC(value); break;
    case GWLP_HINSTANCE: w->instance = HINSTANCE(value); break;
    case GWLP_ID: w->id = value; break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWL_STYLE:
    case GWL_EXSTYLE:
      // Style changes send messages, which run without the lock.
      guard.unlock();
      SetStyle(hwnd, index, DWORD(value));
      break;
    case GWLP_HWNDPARENT:
      // For a top level this index means the owner, and a store is enough; for a child it means a
      // real move in the tree.
      if (!IsChildStyle(*w)) {
        w->owner = HWND(value);
        break;
      }
      guard.unlock();
      SetParent(hwnd, HWND(value));
      break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

QV_EXPORT LONG WINAPI GetWindowLongW(HWND hwnd, int index) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return 0;
  // Extra bytes are read as 4 bytes here, not 8, so the last LONG of the block can be reached.
  // Named fields are cut to 32 bits.
  return index >= 0 ? ReadExtra<LONG>(*w, index) : LONG(GetWindowLongPtrW(hwnd, index));
}

QV_EXPORT LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) return LONG(SetWindowLongPtrW(hwnd, index, LONG_PTR(DWORD(value))));
  if (index < 0) return LONG(SetWindowLongPtrW(hwnd, index, value));
  // Taken only now: the negative indexes went to SetWindowLongPtrW with the lock free, since its
  // unlock gives up one level and an outer hold would last through the messages.
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  return w ? WriteExtra<LONG>(*w, index, value) : 0;
}

QV_EXPORT WORD WINAPI GetWindowWord(HWND hwnd, int index) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  return w ? ReadExtra<WORD>(*w, index) : 0;
}

QV_EXPORT BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  // A null text becomes an empty one. The window's procedure decides what happens to it and
  // whether the call succeeds.
  return Checked(hwnd) && SendMessageW(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : u""));
}

QV_EXPORT int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // Emptied first, so the caller has a terminated string even for an unknown window or a handler
  // that writes nothing.
  text[0] = 0;
  return Checked(hwnd) ? int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(maxCount), LPARAM(text))) : 0;
}

QV_EXPORT int WINAPI GetWindowTextLengthW(HWND hwnd) {
  return Checked(hwnd) ? int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

QV_EXPORT BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  // An existing name gets its value replaced and no second entry. Null data still makes an entry,
  // though GetPropW answers the same for that as for a missing one.
  HANDLE* slot = w && name ? Property(*w, name, true) : nullptr;
  if (!slot) return FALSE;
  *slot = data;
  return TRUE;
}

QV_EXPORT HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  HANDLE* slot = Property(*w, name, false);
  return slot ? *slot : nullptr;
}

QV_EXPORT HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard guard(WindowTreeLock());
  Window* w = Find(hwnd);
  HANDLE* slot = w && name ? Property(*w, name, false) : nullptr;
  if (!slot) return nullptr;
  // Copied out first, because slot points into the list and is dead after the erase. The entry is
  // picked by its address, so just that one goes.
  HANDLE value = *slot;
  std::erase_if(w->props, [&](auto& p) { return &p.second == slot; });
  return value;
}

}  // extern "C"
