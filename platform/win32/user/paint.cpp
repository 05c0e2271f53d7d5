// The painting protocol: update regions (client coordinates) that merge until WM_PAINT, the
// DCs of the drawing side, BeginPaint/EndPaint with WM_ERASEBKGND, and scrolling.
#include "internal.h"

#include "window_surface.h"
#include "win32/sync.h"

#include <algorithm>

namespace qv::user {

namespace {

// w.client is measured from the window's own corner, so this shifts it to 0,0: a client of
// {4,27,204,127} becomes {0,0,200,100}.
RECT ClientBox(const Window& w) { return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top}; }

// CombineRgn needs an existing destination, hence the empty region made first. The caller owns the
// copy and must delete it.
HRGN Copy(HRGN source) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(r, source, nullptr, RGN_COPY);
  return r;
}

// A null region validates the whole window. Once nothing is left the handle goes too, because
// NeedsPaint tests the handle and not whether the region is empty.
void Validate(Window& w, HRGN region) {
  if (!w.update) return;
  if (region) CombineRgn(w.update, w.update, region, RGN_DIFF);
  RECT box;
  // An update of {0,0,100,50} less {0,0,100,20} leaves {0,20,100,50} pending; less the full
  // rectangle it leaves NULLREGION, and the pending erase is dropped with it.
  if (!region || GetRgnBox(w.update, &box) == NULLREGION) {
    ForgetUpdate(w);
    w.erase = false;
  }
}

// No rectangle gives a null region, which Invalidate and Validate read as the whole client area.
// The caller deletes a region that is not null.
HRGN RegionOf(const RECT* rect) { return rect ? CreateRectRgnIndirect(rect) : nullptr; }

// Depth first: a window is found before its children, and siblings in list order. Skipping a
// hidden window also skips everything below it.
bool PaintFirst(const std::vector<HWND>& windows, HWND filter, HWND* found) {
  for (HWND h : windows) {
    // Only this thread's windows: another thread may be destroying its own.
    if (WindowThread(h) != GetCurrentThreadId()) continue;
    Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // A window outside the filter is not a dead end: the search still goes into its children,
    // since the filter may name a window further down.
    if (NeedsPaint(h) && (!filter || h == filter || IsChild(filter, h))) {
      *found = h;
      return true;
    }
    if (PaintFirst(w->children, filter, found)) return true;
  }
  return false;
}

// Works on a copy of the child list and finds each child again, as SetWindowPos can run window
// procedures that change the list or destroy a child. A null scroll rectangle moves every child,
// otherwise only those touching it move.
void MoveChildren(Window& w, int dx, int dy, const RECT* scroll) {
  std::vector<HWND> children = w.children;
  for (HWND child : children) {
    Window* c = Find(child);
    RECT hit;
    if (!c || (scroll && !IntersectRect(&hit, &c->rect, scroll))) continue;
    SetWindowPos(child, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
}

}  // namespace

// The handle must be cleared after deletion, or NeedsPaint would still report the window and the
// next call would delete the same region twice.
void ForgetUpdate(Window& w) {
  if (w.update) DeleteObject(w.update);
  w.update = nullptr;
}

// The region is only borrowed, in client coordinates, and null stands for the whole client area. A
// window that is not really visible gathers nothing, and its children are not visited either.
void Invalidate(HWND hwnd, HRGN region, bool erase, ChildrenToo children) {
  Window* w = Find(hwnd);
  if (!w || !ReallyVisible(hwnd)) return;
  RECT box = ClientBox(*w);
  HRGN add = CreateRectRgnIndirect(&box);
  if (region) CombineRgn(add, add, region, RGN_AND);
  RECT r;
  if (GetRgnBox(add, &r) != NULLREGION) {
    // CombineRgn needs an existing destination, so the first invalidation starts from an empty
    // region that the window then owns.
    if (!w->update) w->update = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(w->update, w->update, add, RGN_OR);
    // The flag only gets set here: a later call without erase does not cancel an erase that is
    // already due.
    if (erase) w->erase = true;
    NoteArrival(w->thread, QS_PAINT);
  }
  // Unclipped goes down only where the parent lacks WS_CLIPCHILDREN, and the test is repeated at
  // each level of the recursion; All ignores the style.
  if (children == ChildrenToo::All || (children == ChildrenToo::Unclipped && !(w->style & WS_CLIPCHILDREN))) {
    std::vector<HWND> list = w->children;
    for (HWND child : list) {
      Window* c = Find(child);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      HRGN part = CreateRectRgnIndirect(&c->rect);
      CombineRgn(part, part, add, RGN_AND);
      // From the parent's client coordinates to the child's. With a child at 30,40 whose client
      // starts 2,25 inside it, the parent's point 50,80 becomes 18,15.
      OffsetRgn(part, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
      // The part may still cover the child's frame; the recursive call cuts it to the child's
      // client box.
      if (GetRgnBox(part, &r) != NULLREGION) Invalidate(child, part, erase, children);
      DeleteObject(part);
    }
  }
  DeleteObject(add);
}

// internalPaint alone is enough: such a window gets WM_PAINT without an update region, and
// BeginPaint then hands out an empty one.
bool NeedsPaint(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->update || w->internalPaint) && ReallyVisible(hwnd);
}

// The search starts at the top-level windows even for a child filter, and returns null when
// nothing is due. The filter -1 is no window handle, so the desktop's takes its place before any
// comparison.
HWND FindPaintWindow(HWND filter) {
  HWND found = nullptr;
  PaintFirst(TopLevels(), filter == HWND(LONG_PTR(-1)) ? kDesktop : filter, &found);
  return found;
}

// The window's text on one line in the caption bar, 6 pixels in.
void DrawCaptionText(HDC dc, const std::u16string& text, RECT caption) {
  if (text.empty()) return;
  caption.left += 6;
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  SetBkMode(dc, TRANSPARENT);
  // DT_NOPREFIX shows an & in the title as it is, and DT_END_ELLIPSIS shortens a title too long
  // for the bar.
  DrawTextW(dc, text.c_str(), int(text.size()), &caption, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

// Draws in window coordinates, with 0,0 at the window's outer corner: first the frame, then the
// caption, then the scroll bars.
void DrawNonClient(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  RECT in = NonClientInsets(w->style, w->exStyle, false, false);
  bool scrollBars = w->style & (WS_VSCROLL | WS_HSCROLL);
  if (!in.left && !in.top && !scrollBars) return;
  HDC dc = gdi::AcquireWindowDc(hwnd, gdi::DcKind::Window, nullptr);
  {
    DeviceUnits device(dc);  // a class DC's mapping is the client's, not the frame's
    if (in.left) FrameRect(dc, &whole, GetSysColorBrush(COLOR_WINDOWFRAME));
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // nonzero test would give a merely bordered window a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
      // The top inset covers frame and caption together, so the caption starts one frame width
      // down. Insets of 4 at the sides and 27 at the top in a window 200 wide give {4,4,196,27}.
      RECT caption{in.left, in.left, whole.right - in.right, in.top};
      FillRect(dc, &caption, GetSysColorBrush(COLOR_ACTIVECAPTION));
      DrawCaptionText(dc, w->text, caption);
    }
    // Both bars are tried without a style test, because DrawScrollBar returns at once when the
    // bar's rectangle is empty.
    for (int bar : {SB_HORZ, SB_VERT}) DrawScrollBar(dc, hwnd, bar);
  }
  // The inner block has ended, so the DeviceUnits object is gone before the DC it was built on is
  // released.
  gdi::ReleaseWindowDc(hwnd, dc);
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT HDC WINAPI GetDC(HWND hwnd) {
  if (!hwnd || hwnd == kDesktop) return qv::gdi::AcquireWindowDc(nullptr, qv::gdi::DcKind::Client, nullptr);
  return Checked(hwnd) ? qv::gdi::AcquireWindowDc(hwnd, qv::gdi::DcKind::Client, nullptr) : nullptr;
}

QV_EXPORT HDC WINAPI GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == kDesktop) return GetDC(nullptr);
  return Checked(hwnd) ? qv::gdi::AcquireWindowDc(hwnd, qv::gdi::DcKind::Window, nullptr) : nullptr;
}

// DCX_WINDOW is tested first and ignores the clip region. A region without DCX_INTERSECTRGN is
// ignored too, and the result is the plain client DC.
QV_EXPORT HDC WINAPI GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd || hwnd == kDesktop) return GetDC(nullptr);
  if (!Checked(hwnd)) return nullptr;
  if (flags & DCX_WINDOW) return GetWindowDC(hwnd);
  if ((flags & DCX_INTERSECTRGN) && clip) return qv::gdi::AcquireWindowDc(hwnd, qv::gdi::DcKind::Paint, clip);
  return GetDC(hwnd);
}

// GetDC acquires the desktop's DC under a null window, so the release has to use null as well.
QV_EXPORT int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
  return qv::gdi::ReleaseWindowDc(hwnd == kDesktop ? nullptr : hwnd, dc);
}

QV_EXPORT HWND WINAPI WindowFromDC(HDC dc) { return qv::gdi::WindowOfDc(dc); }

// Takes the pending state out of the window before any message goes out, then draws the frame if
// it is due, acquires the clipped DC and has the background erased.
QV_EXPORT HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  Window* w = Checked(hwnd);
  if (!w || !paint) return nullptr;
  // The caret is inverted pixels: painting over them and inverting again would leave a mark.
  // EndPaint's ShowCaret balances this call.
  HideCaret(hwnd);
  // Ownership of the region moves to this local. With w->update null, whatever a handler
  // invalidates during the messages below collects in a new region for the next WM_PAINT.
  HRGN region = w->update ? w->update : CreateRectRgn(0, 0, 0, 0);
  bool erase = w->erase;
  w->update = nullptr;
  w->erase = w->internalPaint = false;
  RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  bool frame = w->frameDirty && !EqualRect(&w->client, &whole);
  w->frameDirty = false;
  if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  // The WM_NCPAINT handler may have destroyed the window, so w is not used after the message and
  // the region is freed here.
  if (!Find(hwnd)) {
    DeleteObject(region);
    return nullptr;
  }
  HDC dc = qv::gdi::AcquireWindowDc(hwnd, qv::gdi::DcKind::Paint, region);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  GetRgnBox(region, &paint->rcPaint);
  DeleteObject(region);
  // A handler returning 0 has not erased the background, so fErase tells the painter to do it.
  // With no erase pending no message is sent and fErase is FALSE.
  paint->fErase = erase ? SendMessageW(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) == 0 : FALSE;
  return dc;
}

// The DC goes back first, so that the caret is drawn on top of the finished painting.
QV_EXPORT BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  qv::gdi::ReleaseWindowDc(hwnd, paint->hdc);
  ShowCaret(hwnd);
  return TRUE;
}

// Without a window every top-level window is invalidated whole and the region is not looked at.
QV_EXPORT BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!hwnd || hwnd == kDesktop) {
    std::vector<HWND> all = TopLevels();
    for (HWND h : all) Invalidate(h, nullptr, erase, ChildrenToo::Unclipped);
    return TRUE;
  }
  if (!Checked(hwnd)) return FALSE;
  Invalidate(hwnd, region, erase, ChildrenToo::Unclipped);
  return TRUE;
}

QV_EXPORT BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  HRGN region = RegionOf(rect);
  BOOL ok = InvalidateRgn(hwnd, region, erase);
  if (region) DeleteObject(region);
  return ok;
}

QV_EXPORT BOOL WINAPI ValidateRgn(HWND hwnd, HRGN region) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  Validate(*w, region);
  return TRUE;
}

QV_EXPORT BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  HRGN region = RegionOf(rect);
  BOOL ok = ValidateRgn(hwnd, region);
  if (region) DeleteObject(region);
  return ok;
}

// The box is read before the erase message, so the result describes the region as it was on entry.
// The region stays pending, and WM_PAINT still follows.
QV_EXPORT BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  RECT box{};
  if (w->update) GetRgnBox(w->update, &box);
  if (rect) *rect = box;
  if (erase && w->erase && w->update) {
    // Cleared before the message, so that neither a nested call from the handler nor the next
    // BeginPaint sends the same erase again.
    w->erase = false;
    HDC dc = qv::gdi::AcquireWindowDc(hwnd, qv::gdi::DcKind::Paint, w->update);
    SendMessageW(hwnd, WM_ERASEBKGND, WPARAM(dc), 0);
    qv::gdi::ReleaseWindowDc(hwnd, dc);
  }
  return box.right > box.left && box.bottom > box.top;
}

QV_EXPORT int WINAPI GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
  Window* w = Checked(hwnd);
  if (!w || !region) return ERROR;
  if (!w->update) {
    SetRectRgn(region, 0, 0, 0, 0);
    return NULLREGION;
  }
  // Copied before the erase, whose handler may change or free w->update.
  int kind = CombineRgn(region, w->update, nullptr, RGN_COPY);
  if (erase) GetUpdateRect(hwnd, nullptr, TRUE);
  return kind;
}

// Sends WM_PAINT straight to the window procedure, parent before children, and only where
// something is due.
QV_EXPORT BOOL WINAPI UpdateWindow(HWND hwnd) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  if (NeedsPaint(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  // The paint handler may have destroyed the window or changed its children, so it is looked up
  // again and a copy of the list is walked.
  if ((w = Find(hwnd))) {
    std::vector<HWND> children = w->children;
    for (HWND child : children)
      if (IsWindow(child)) UpdateWindow(child);
  }
  return TRUE;
}

// A region takes precedence over a rectangle, and with neither the whole client area is meant. The
// flags act in a fixed order: pending state first, then the frame, the erase and the paint.
QV_EXPORT BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (!hwnd || hwnd == kDesktop) {
    std::vector<HWND> all = TopLevels();
    for (HWND h : all) RedrawWindow(h, nullptr, nullptr, flags);
    return TRUE;
  }
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  // The caller's region is copied so that own can be deleted below whichever way it was made.
  HRGN own = region ? Copy(region) : RegionOf(rect);
  ChildrenToo children = (flags & RDW_ALLCHILDREN)  ? ChildrenToo::All
                         : (flags & RDW_NOCHILDREN) ? ChildrenToo::None
                                                    : ChildrenToo::Unclipped;
  if (flags & RDW_INVALIDATE) Invalidate(hwnd, own, flags & RDW_ERASE, children);
  if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  if (flags & RDW_VALIDATE) Validate(*w, own);
  if (flags & RDW_NOERASE) w->erase = false;
  if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  if (own) DeleteObject(own);
  if (flags & RDW_FRAME) DrawNonClient(hwnd);
  // The erase and paint handlers may destroy the window; w is not touched from here on, and both
  // calls check the handle anew.
  if (flags & RDW_ERASENOW) GetUpdateRect(hwnd, nullptr, TRUE);
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

// Moves the pixels, then the pending update region, then the children, and last invalidates what
// the move uncovered. The return value is the kind of the uncovered region, or ERROR for a bad
// window.
QV_EXPORT int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                                    LPRECT updateRect, UINT flags) {
  Window* w = Checked(hwnd);
  if (!w) return ERROR;
  RECT client = ClientBox(*w);
  RECT area = scroll ? *scroll : client;
  RECT limit = client;
  if (clip) IntersectRect(&limit, clip, &client);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  // The rectangles are client coordinates: the DC (a window's own may keep a mapping) scrolls
  // with the plain one for the time.
  TakeCaretAway(hwnd);
  HDC dc = GetDC(hwnd);
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  ScrollDC(dc, dx, dy, &area, &limit, uncovered, nullptr);
  RestoreDC(dc, saved);
  ReleaseDC(hwnd, dc);
  PutCaretBack(hwnd);
  // What was waiting to be painted has moved with the pixels and must be painted at its new place.
  // Scrolled by dy = -20, a pending {0,50,100,60} becomes {0,30,100,40}; what leaves the limit is
  // dropped, and pending parts outside the moving area stay.
  if (w->update) {
    RECT moving;
    IntersectRect(&moving, &area, &limit);
    HRGN part = CreateRectRgnIndirect(&moving);
    CombineRgn(part, part, w->update, RGN_AND);
    CombineRgn(w->update, w->update, part, RGN_DIFF);
    OffsetRgn(part, dx, dy);
    HRGN bounds = CreateRectRgnIndirect(&limit);
    CombineRgn(part, part, bounds, RGN_AND);
    CombineRgn(w->update, w->update, part, RGN_OR);
    DeleteObject(part);
    DeleteObject(bounds);
  }
  if (flags & SW_SCROLLCHILDREN) MoveChildren(*w, dx, dy, scroll);
  if (flags & SW_INVALIDATE) Invalidate(hwnd, uncovered, flags & SW_ERASE, ChildrenToo::Unclipped);
  if (update) CombineRgn(update, uncovered, nullptr, RGN_COPY);
  RECT box;
  int kind = GetRgnBox(uncovered, &box);
  if (updateRect) *updateRect = box;
  DeleteObject(uncovered);
  return kind;
}

QV_EXPORT BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Children move along only when the whole client area scrolls, that is without a scroll
  // rectangle.
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0u : UINT(SW_SCROLLCHILDREN));
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

}  // extern "C"
