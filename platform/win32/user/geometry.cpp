// Window geometry on the virtual screen: SetWindowPos and its messages, showing and hiding,
// z-order, rectangles, coordinate mapping and finding the window under a point.
#include "display.h"
#include "internal.h"

#include "window_surface.h"
#include "win32/settings.h"

#include <algorithm>

namespace qv::user {

namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
RECT Moved(RECT r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool IsChildWindow(const Window& w) { return (w.style & WS_CHILD) && w.parent; }

// The whole owner chain counts, not just the direct owner: a box owned by a dialog that the main
// window owns is owned by the main window too. The walk ends at a window without an owner or at a
// handle Find does not know.
bool OwnedBy(HWND hwnd, HWND owner) {
  for (Window* w = Find(hwnd); w && w->owner; w = Find(w->owner))
    if (w->owner == owner) return true;
  return false;
}

// Owned windows stay above their owners: a moved window goes no lower than its owner, and the
// windows it owns come along right above it, in their order. Answers the windows that moved,
// top first.
std::vector<HWND> KeepOwnedAbove(std::vector<HWND>& list, HWND moved) {
  auto at = [&](HWND h) { return std::find(list.begin(), list.end(), h); };
  // The list runs top first, so a smaller position means nearer the top. With O owning M, [O, A,
  // M] becomes [M, O, A]. An owner missing from the list is found at its end, which is never
  // before the window, so nothing moves then.
  if (Window* w = Find(moved); w && w->owner && at(w->owner) < at(moved)) {
    list.erase(at(moved));
    list.insert(at(w->owner), moved);
  }
  std::vector<HWND> group;
  for (HWND h : list)
    if (OwnedBy(h, moved)) group.push_back(h);
  // The group is gathered before anything is erased, since erasing inside the walk would spoil its
  // iterators. Each place is looked up afresh for the same reason. With D owned by M, [X, M, Y, D]
  // becomes [X, D, M, Y] and the answer is D, M.
  for (HWND h : group) list.erase(at(h));
  list.insert(at(moved), group.begin(), group.end());
  group.push_back(moved);
  return group;
}

// Answers the top-level windows that moved, top first (none for a child).
std::vector<HWND> Reorder(Window& w, HWND after) {
  // Held until the list is whole again, so WindowFromPoint, which walks it under the same lock,
  // never meets it with the window taken out.
  std::lock_guard guard(WindowTreeLock());
  auto& list = Siblings(w);
  std::erase(list, w.hwnd);
  // The topmost bit has to change before the place is chosen, because the last branch below reads
  // it: HWND_NOTOPMOST must already count as ordinary there, and HWND_TOPMOST must skip that
  // branch and stay at the front.
  if (after == HWND_TOPMOST) w.exStyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w.exStyle &= ~WS_EX_TOPMOST;
  auto at = list.begin();
  if (after == HWND_BOTTOM) {
    at = list.end();
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    at = std::find(list.begin(), list.end(), after);
    // The window goes directly below the one named. A handle that is not among the siblings, the
    // window itself included since it was just taken out, puts it at the front.
    at = at == list.end() ? list.begin() : at + 1;
  } else if (!(w.exStyle & WS_EX_TOPMOST)) {
    // ordinary windows stay under the topmost ones
    at = std::find_if(list.begin(), list.end(), [](HWND h) {
      // The search stops at the first window that is not topmost: with T1 and T2 topmost, [T1, T2,
      // A] takes the window between T2 and A. If all are topmost it goes last.
      Window* o = Find(h);
      return o && !(o->exStyle & WS_EX_TOPMOST);
    });
  }
  list.insert(at, w.hwnd);
  if (IsChildWindow(w)) return {};
  return KeepOwnedAbove(list, w.hwnd);
}

// The region of the parent's client area a window covered and no longer covers.
void ExposeParent(HWND parent, const RECT& before, const RECT& after) {
  if (!parent || !IsWindowVisible(parent)) return;
  HRGN old = CreateRectRgnIndirect(&before);
  HRGN now = CreateRectRgnIndirect(&after);
  // Both rectangles are in the parent's client coordinates. A window 100 wide that moves from x 0
  // to x 30 uncovers the strip from 0 to 30. An empty second rectangle, as on hiding, leaves all
  // of the old one.
  CombineRgn(old, old, now, RGN_DIFF);
  Invalidate(parent, old, true, ChildrenToo::Unclipped);
  DeleteObject(old);
  DeleteObject(now);
}

// What a size change leaves to paint: all of the client area with the redraw styles (or when
// the window moved in a surface that does not move its pixels), else the newly exposed strips.
void InvalidateAfterChange(HWND hwnd, const RECT& oldClient, bool moved, bool frame) {
  Window* w = Find(hwnd);
  RECT c{0, 0, Width(w->client), Height(w->client)};
  bool widthChanged = Width(oldClient) != c.right, heightChanged = Height(oldClient) != c.bottom;
  bool whole = frame || (moved && IsChildWindow(*w)) || (widthChanged && (w->cls->style & CS_HREDRAW)) ||
               (heightChanged && (w->cls->style & CS_VREDRAW));
  if (whole) {
    Invalidate(hwnd, nullptr, true, ChildrenToo::Unclipped);
    return;
  }
  HRGN exposed = CreateRectRgnIndirect(&c);
  // Both regions start at the client origin, because the pixels that stay are anchored at its top
  // left corner. Growing from 100x80 to 130x100 leaves a strip on the right from 100 to 130 and
  // one below from 80 to 100; shrinking leaves an empty region.
  HRGN kept = CreateRectRgn(0, 0, Width(oldClient), Height(oldClient));
  CombineRgn(exposed, exposed, kept, RGN_DIFF);
  Invalidate(hwnd, exposed, true, ChildrenToo::Unclipped);
  DeleteObject(exposed);
  DeleteObject(kept);
}

// Focus may not stay in a hidden child window: it goes to the child's parent. (A hidden
// top-level window loses it with its activation.)
void FocusOutOfHidden(HWND hwnd) {
  HWND focus = GetFocus();
  Window* w = Find(hwnd);
  if (!w || !IsChildWindow(*w) || (focus != hwnd && !IsChild(hwnd, focus))) return;
  // SetFocus sends messages whose handlers may destroy the window, which is why SetWindowPos looks
  // it up again after this call.
  SetFocus(w->parent);
}

RECT ScreenRect() { return RECT{0, 0, LONG(settings::GetInt("ScreenWidth")), LONG(settings::GetInt("ScreenHeight"))}; }

// The right and bottom edges are outside, so two windows side by side never both claim a pixel: 0
// to 100 holds 99 but not 100.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The deepest visible, enabled child under a screen point.
HWND Descend(HWND hwnd, POINT screen) {
  // Each round turns the screen point into the current window's client coordinates, which is what
  // the rectangles of its children are measured in. The window passed in must exist, as its lookup
  // is used unchecked.
  for (;;) {
    Window* w = Find(hwnd);
    POINT c = ClientOrigin(hwnd);
    POINT local{screen.x - c.x, screen.y - c.y};
    // A point on the frame or caption ends the search here, since children lie within the client
    // area.
    if (!Contains(RECT{0, 0, Width(w->client), Height(w->client)}, local)) return hwnd;
    HWND next = nullptr;
    for (HWND child : w->children) {
      Window* cw = Find(child);
      // Hidden and disabled children are passed over, so a point on a disabled button finds a
      // sibling beneath it or else the parent.
      if (cw && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED) && Contains(cw->rect, local)) {
        next = child;
        break;
      }
    }
    if (!next) return hwnd;
    hwnd = next;
  }
}

struct Deferred {
  std::vector<WINDOWPOS> moves;
};

// An entry lives from BeginDeferWindowPos to EndDeferWindowPos, or until DeferWindowPos is handed
// a bad window.
std::map<HDWP, Deferred>& DeferredPositions() {
  static std::map<HDWP, Deferred> d;
  return d;
}

}  // namespace

// Fills in default limits and lets the window change them through WM_GETMINMAXINFO. Children, and
// popups without a sizing frame, have no limits and are not asked. The handler may destroy the
// window, so a caller must look up its Window again afterwards.
std::optional<MINMAXINFO> MinMaxInfo(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || ((w->style & WS_CHILD) || ((w->style & WS_POPUP) && !(w->style & WS_THICKFRAME)))) return std::nullopt;
  RECT frame = NonClientInsets(w->style, w->exStyle, false, false);
  RECT screen = ScreenRect();
  MINMAXINFO mmi{};
  // The size grows by the insets and the position shifts back by them, so they fall outside the
  // screen: insets of 4 all round on an 800x600 screen give 808x608 at -4, -4.
  mmi.ptMaxSize = POINT{screen.right + frame.left + frame.right, screen.bottom + frame.top + frame.bottom};
  mmi.ptMaxPosition = POINT{-frame.left, -frame.top};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
  return mmi;
}

void ClampToTracking(HWND hwnd, int& cx, int& cy) {
  if (auto mmi = MinMaxInfo(hwnd)) {
    // std::clamp needs its low bound to be no higher than its high one, and a handler can answer
    // otherwise. The minimum wins then: a minimum of 200 with a maximum of 100 gives 200.
    cx = std::clamp<int>(cx, mmi->ptMinTrackSize.x, std::max(mmi->ptMinTrackSize.x, mmi->ptMaxTrackSize.x));
    cy = std::clamp<int>(cy, mmi->ptMinTrackSize.y, std::max(mmi->ptMinTrackSize.y, mmi->ptMaxTrackSize.y));
  }
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

// Works in the coordinates of Window::rect: the parent's client area for a child, the screen for a
// top-level window. Every message sent here runs a window procedure that may destroy the window,
// so the pointer is fetched again after each step that sends one and is used later.
QV_EXPORT BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // The current values stand in for those the caller left out, so the handler of
  // WM_WINDOWPOSCHANGING sees real numbers and the code below needs no further look at these two
  // flags.
  if (flags & SWP_NOMOVE) wp.x = w->rect.left, wp.y = w->rect.top;
  if (flags & SWP_NOSIZE) wp.cx = Width(w->rect), wp.cy = Height(w->rect);
  // True only for a real change: showing a visible window or hiding a hidden one does none of the
  // visibility work below.
  bool showing = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
  bool hiding = (flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    if (!(w = Find(hwnd))) return FALSE;
  }
  flags = wp.flags;
  // Copied only after the message, because its handler may itself have moved or resized the
  // window.
  RECT oldRect = w->rect, oldClient = w->client;
  POINT oldClientAt{oldRect.left + oldClient.left, oldRect.top + oldClient.top};
  RECT rect{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
  bool moved = rect.left != oldRect.left || rect.top != oldRect.top;
  bool sized = Width(rect) != Width(oldRect) || Height(rect) != Height(oldRect);
  bool frame = (flags & SWP_FRAMECHANGED) != 0;
  if (!(flags & SWP_NOZORDER)) DisplayRestacked(Reorder(*w, wp.hwndInsertAfter), wp.hwndInsertAfter == HWND_BOTTOM);
  // The new window rectangle is stored with the old client area first, so a handler of
  // WM_NCCALCSIZE that asks for the window's position gets the new one.
  ChangeRects(*w, rect, w->client);
  if (sized || frame) {
    RECT oldClientInParent = Moved(oldClient, oldRect.left, oldRect.top);
    // The three rectangles are the new window, the old window and the old client area, all in the
    // same coordinates. The handler replaces the first with the new client area.
    NCCALCSIZE_PARAMS p{{rect, oldRect, oldClientInParent}, &wp};
    SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, LPARAM(&p));
    if (!(w = Find(hwnd))) return FALSE;
    const RECT& c = p.rgrc[0];
    // The client area is kept relative to the window's corner: a window at 100, 100 whose handler
    // answers 104, 123 to 296, 246 stores 4, 23 to 196, 146. An inside-out answer becomes zero
    // width or height.
    ChangeRects(*w, rect,
                RECT{c.left - rect.left, c.top - rect.top, std::max(c.left, c.right) - rect.left,
                     std::max(c.top, c.bottom) - rect.top});
  }
  SyncSurface(*w);
  if (showing || sized || frame) w->frameDirty = true;
  if (showing) {
    ChangeStyle(*w, 0, WS_VISIBLE);
    qv::gdi::ShowWindowSurface(hwnd, true);
    if (!(flags & SWP_NOREDRAW)) Invalidate(hwnd, nullptr, true, ChildrenToo::Unclipped);
  } else if (hiding) {
    ChangeStyle(*w, WS_VISIBLE, 0);
    qv::gdi::ShowWindowSurface(hwnd, false);
    FocusOutOfHidden(hwnd);
    if (!(w = Find(hwnd))) return FALSE;
  }
  bool child = IsChildWindow(*w);
  HWND parent = child ? w->parent : nullptr;
  if (!(flags & SWP_NOREDRAW)) {
    if (hiding) ExposeParent(parent, oldRect, RECT{});
    else if (IsWindowVisible(hwnd) && !showing && (moved || sized || frame)) {
      InvalidateAfterChange(hwnd, oldClient, moved, frame);
      ExposeParent(parent, oldRect, rect);
    }
  }
  if (!(w = Find(hwnd))) return FALSE;
  POINT clientAt{rect.left + w->client.left, rect.top + w->client.top};
  // These two flags tell the receiver of WM_WINDOWPOSCHANGED what stayed the same. A plain move to
  // the right sets only SWP_NOCLIENTSIZE; a resize that keeps the client corner in place sets only
  // SWP_NOCLIENTMOVE.
  if (Width(w->client) == Width(oldClient) && Height(w->client) == Height(oldClient)) flags |= SWP_NOCLIENTSIZE;
  if (clientAt.x == oldClientAt.x && clientAt.y == oldClientAt.y) flags |= SWP_NOCLIENTMOVE;
  wp = WINDOWPOS{hwnd, wp.hwndInsertAfter, rect.left, rect.top, Width(rect), Height(rect), flags};
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
  // Activation comes last, when the window already has its final place. A window that was visible
  // before is activated only if a z-order change was asked for.
  if (!child && !hiding && !(flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd) && (showing || !(flags & SWP_NOZORDER)))
    SetActiveWindow(hwnd);
  return TRUE;
}

QV_EXPORT BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

QV_EXPORT HDWP WINAPI BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HDWP h = HDWP(NewHandleNumber());
  // Looking up the new handle creates its empty entry, which is what makes it valid for the calls
  // that follow. The count is only a hint here, as the list grows when needed.
  DeferredPositions()[h];
  return h;
}

QV_EXPORT HDWP WINAPI DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto it = DeferredPositions().find(info);
  if (it == DeferredPositions().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!Checked(hwnd)) {
    // One bad window gives up the whole batch: none of the moves gathered so far happens, and the
    // handle is unknown from here on.
    DeferredPositions().erase(it);
    return nullptr;
  }
  it->second.moves.push_back(WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags});
  return info;
}

QV_EXPORT BOOL WINAPI EndDeferWindowPos(HDWP info) {
  auto it = DeferredPositions().find(info);
  if (it == DeferredPositions().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The batch leaves the map before any move runs, since SetWindowPos calls window procedures that
  // may begin or end batches of their own.
  std::vector<WINDOWPOS> moves = std::move(it->second.moves);
  DeferredPositions().erase(it);
  // A handler run by an earlier move may have destroyed a later window. That one is skipped and
  // the answer is still TRUE.
  for (const WINDOWPOS& m : moves)
    if (IsWindow(m.hwnd)) SetWindowPos(m.hwnd, m.hwndInsertAfter, m.x, m.y, m.cx, m.cy, m.flags);
  return TRUE;
}

// Answers whether the window was visible before, not whether the call worked, so a first
// successful show answers FALSE.
QV_EXPORT BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    if (!was) return FALSE;
    SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A hidden window may not stay active. Its owner takes over, or nobody when it has none.
    if (GetActiveWindow() == hwnd) SetActiveWindow(GetWindow(hwnd, GW_OWNER));
    return was;
  }
  bool maximize = command == SW_MAXIMIZE,
       minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
  bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
  bool noActivate =
      command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE || command == SW_MINIMIZE;
  if (!was) {
    SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = Find(hwnd))) return was;
  }
  RECT target = w->rect;
  bool placed = false;
  if ((maximize && !(w->style & WS_MAXIMIZE)) || (minimize && !(w->style & WS_MINIMIZE))) {
    // Saved only from the normal state. A window maximized and then minimized keeps its normal
    // rectangle here, and that is what restoring brings back.
    if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) w->restore = w->rect;
    ChangeStyle(*w, WS_MAXIMIZE | WS_MINIMIZE, maximize ? WS_MAXIMIZE : WS_MINIMIZE);
    RECT area = ScreenRect();
    if ((w->style & WS_CHILD) && w->parent) GetClientRect(w->parent, &area);
    if (maximize)
      if (auto mmi = MinMaxInfo(hwnd)) {
        area = RECT{mmi->ptMaxPosition.x, mmi->ptMaxPosition.y, mmi->ptMaxPosition.x + mmi->ptMaxSize.x,
                    mmi->ptMaxPosition.y + mmi->ptMaxSize.y};
        if (!(w = Find(hwnd))) return was;
      }
    // A minimized window is parked far outside the screen as a 160x28 rectangle instead of being
    // hidden, so it keeps WS_VISIBLE.
    target = maximize ? area : RECT{-32000, -32000, -32000 + 160, -32000 + 28};
    placed = true;
  } else if (restore && (w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
    ChangeStyle(*w, WS_MAXIMIZE | WS_MINIMIZE, 0);
    target = w->restore;
    placed = true;
  }
  UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | (noActivate ? UINT(SWP_NOACTIVATE) : 0u);
  if (!placed) flags |= SWP_NOMOVE | SWP_NOSIZE;
  // The maximized and minimized style bits changed, so the client area must be worked out again
  // even if the size happens to be the same.
  if (placed) flags |= SWP_FRAMECHANGED;
  SetWindowPos(hwnd, nullptr, target.left, target.top, Width(target), Height(target), flags);
  // SetWindowPos was told to leave the z-order alone and so activates only a window it has just
  // shown. One that was already visible is activated here.
  if (!noActivate && IsWindow(hwnd) && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) SetActiveWindow(hwnd);
  return was;
}

QV_EXPORT BOOL WINAPI BringWindowToTop(HWND hwnd) {
  // Without SWP_NOACTIVATE, a visible top-level window is activated as well as raised.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

QV_EXPORT BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (hwnd == kDesktop) {
    *rect = ScreenRect();
    return TRUE;
  }
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  // A child's stored rectangle is relative to its parent, so only the size is taken from it and
  // the corner comes from WindowOrigin in screen coordinates.
  POINT at = WindowOrigin(hwnd);
  *rect = RECT{at.x, at.y, at.x + Width(w->rect), at.y + Height(w->rect)};
  return TRUE;
}

QV_EXPORT BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (hwnd == kDesktop) {
    *rect = ScreenRect();
    return TRUE;
  }
  std::lock_guard guard(WindowTreeLock());
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, Width(w->client), Height(w->client)};
  return TRUE;
}

QV_EXPORT BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // Grows a client rectangle outwards: 0, 0 to 200, 100 with insets of 4, 23, 4 and 4 gives -4,
  // -23 to 204, 104.
  RECT in = NonClientInsets(style, exStyle, menu, false);
  *rect = RECT{rect->left - in.left, rect->top - in.top, rect->right + in.right, rect->bottom + in.bottom};
  return TRUE;
}

QV_EXPORT BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

QV_EXPORT BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point || (hwnd != kDesktop && !Checked(hwnd))) return FALSE;
  POINT at = hwnd == kDesktop ? POINT{0, 0} : ClientOrigin(hwnd);
  point->x += at.x;
  point->y += at.y;
  return TRUE;
}

QV_EXPORT BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point || (hwnd != kDesktop && !Checked(hwnd))) return FALSE;
  POINT at = hwnd == kDesktop ? POINT{0, 0} : ClientOrigin(hwnd);
  point->x -= at.x;
  point->y -= at.y;
  return TRUE;
}

QV_EXPORT int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a = from && from != kDesktop ? ClientOrigin(from) : POINT{0, 0};
  POINT b = to && to != kDesktop ? ClientOrigin(to) : POINT{0, 0};
  // Null and the desktop both stand for the screen. From a client area at 100, 50 to one at 30,
  // 20, each point moves by 70, 30.
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Zero is a proper answer when the two origins coincide, so the last error is cleared to let a
  // caller tell that from a failure.
  SetLastError(0);
  return MAKELONG(WORD(dx), WORD(dy));
}

QV_EXPORT HWND WINAPI WindowFromPoint(POINT point) {
  // Every thread's windows are looked at.
  std::lock_guard guard(WindowTreeLock());
  for (HWND h : TopLevels()) {
    Window* w = Find(h);
    // Only disabled children are passed over: a disabled top-level window is still found, and
    // CookMouse then drops the input.
    if (w && (w->style & WS_VISIBLE) && Contains(w->rect, point)) return Descend(h, point);
  }
  return nullptr;
}

QV_EXPORT HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard guard(WindowTreeLock());
  Window* p = Checked(parent);
  if (!p || !Contains(RECT{0, 0, Width(p->client), Height(p->client)}, point)) return nullptr;
  // Looks one level deep and, unlike WindowFromPoint, counts hidden and disabled children. The
  // point is in the parent's client coordinates; where no child is hit the parent itself is the
  // answer.
  for (HWND child : p->children)
    if (Window* c = Find(child); c && Contains(c->rect, point)) return child;
  return parent;
}

}  // extern "C"
