// Scroll bars of a window (non-client SB_HORZ/SB_VERT, and the SB_CTL values of a control) with
// DefWindowProc's tracking of clicks and thumb drags, and the thread's caret.
#include "internal.h"

#include "win32/settings.h"
#include "win32/time.h"

#include <algorithm>

namespace qv::user {

namespace {

// The state of one caret. While drawn is true, pos and size must stay as they are, because the
// caret is removed by inverting the same rectangle again.
struct Caret {
  HWND owner = nullptr;
  POINT pos{};
  SIZE size{};
  // The caret shows only at 0, so nested hides need as many shows.
  int hideCount = 0;
  bool grey = false;      // made from bitmap handle 1
  bool drawn = false;     // its rectangle is inverted in the owner's surface now
  ULONGLONG blinkAt = 0;  // on a display: when the shown caret turns over next
};

// Each thread has its own caret, so these functions need no lock but see only the calling
// thread's.
Caret& ThreadCaret() {
  thread_local Caret c;
  return c;
}

// Inverts the caret's rectangle in client coordinates, whatever mapping the owner's DC keeps.
void InvertCaret(Caret& c) {
  HDC dc = GetDC(c.owner);
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // With a clip region left in place, the erasing call could touch other pixels than the drawing
  // call did.
  SelectClipRgn(dc, nullptr);
  // Both raster operations are exclusive-ors: a second call with the same rectangle and brush
  // brings the old pixels back.
  if (c.grey) {
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, c.pos.x, c.pos.y, c.size.cx, c.size.cy, PATINVERT);
  } else {
    PatBlt(dc, c.pos.x, c.pos.y, c.size.cx, c.size.cy, DSTINVERT);
  }
  RestoreDC(dc, saved);
  ReleaseDC(c.owner, dc);
  c.drawn = !c.drawn;
}

// Takes the caret's pixels away (before its state or the owner's pixels change).
void EraseCaret(Caret& c) {
  // When the owner is already gone there are no pixels to restore, and only the flag is cleared.
  if (c.drawn && IsWindow(c.owner)) InvertCaret(c);
  c.drawn = false;
}

// Draws a shown caret: hide count 0 and its owner visible.
void DrawCaret(Caret& c) {
  if (c.owner && !c.drawn && c.hideCount == 0 && IsWindowVisible(c.owner)) InvertCaret(c);
  c.blinkAt = GetTickCount64() + GetCaretBlinkTime();  // a moved or shown caret starts a blink anew
}

// The range test comes before the index, so SB_BOTH, which names no single bar, gives null like a
// bad window.
ScrollBar* BarOf(HWND hwnd, int bar) {
  Window* w = Checked(hwnd);
  if (!w || bar < SB_HORZ || bar > SB_CTL) return nullptr;
  return &w->bars[bar];
}

// The highest position that still shows a full page: 0 to 100 with a page of 10 ends at 91. Pages
// of 0 and 1 both end at nMax.
int MaxPos(const SCROLLINFO& i) { return i.nMax - std::max<int>(int(i.nPage) - 1, 0); }

// The inner max keeps the upper bound from falling below nMin, which std::clamp requires.
void Clamp(SCROLLINFO& i) { i.nPos = std::clamp(i.nPos, i.nMin, std::max(i.nMin, MaxPos(i))); }

// Pixels along the bar's axis, counted from the bar's own start.
struct Track {
  int length, arrow, thumbStart, thumbLength;
};

// The bar's parts along its axis: two arrows at the ends and the thumb between them.
Track Measure(HWND hwnd, int bar) {
  RECT r = ScrollBarRect(hwnd, bar);
  const SCROLLINFO& i = Find(hwnd)->bars[bar].info;
  Track t;
  t.length = bar == SB_VERT ? r.bottom - r.top : r.right - r.left;
  t.arrow = GetSystemMetrics(bar == SB_VERT ? SM_CYVSCROLL : SM_CXHSCROLL);
  int track = std::max(0, t.length - 2 * t.arrow);
  int range = i.nMax - i.nMin + 1;
  // The thumb takes the page's share of the track, but at least half the system thumb. With a
  // length of 134, arrows of 17, a range of 0 to 99 and a page of 20, the track is 100 and the
  // thumb 20. The product is 64-bit so that large pages do not overflow.
  t.thumbLength = i.nPage ? std::max(GetSystemMetrics(bar == SB_VERT ? SM_CYVTHUMB : SM_CXHTHUMB) / 2,
                                     int(int64_t(track) * int(i.nPage) / std::max(1, range)))
                          : GetSystemMetrics(bar == SB_VERT ? SM_CYVTHUMB : SM_CXHTHUMB);
  t.thumbLength = std::min(t.thumbLength, track);
  int span = MaxPos(i) - i.nMin;
  // In the same bar the highest position is 80 and the thumb has 80 pixels to move in, so position
  // 40 starts it at 17 + 40 = 57.
  t.thumbStart = t.arrow + (span > 0 ? int(int64_t(i.nPos - i.nMin) * (track - t.thumbLength) / span) : 0);
  return t;
}

// The inverse of Measure's thumbStart, rounded to the nearest position: in the example there, a
// start of 57 gives 40 again.
int PosAt(HWND hwnd, int bar, int thumbStart) {
  Track t = Measure(hwnd, bar);
  const SCROLLINFO& i = Find(hwnd)->bars[bar].info;
  int room = t.length - 2 * t.arrow - t.thumbLength;
  int span = MaxPos(i) - i.nMin;
  // With no room or nothing to scroll there is no proportion to take, and the division below would
  // be by zero.
  if (room <= 0 || span <= 0) return i.nMin;
  int pos = i.nMin + int((int64_t(thumbStart - t.arrow) * span + room / 2) / room);
  return std::clamp(pos, i.nMin, MaxPos(i));
}

// ScrollBarRect is relative to the window's corner, so the window's screen origin is taken off as
// well.
int AlongBar(HWND hwnd, int bar, POINT screen) {
  POINT origin = WindowOrigin(hwnd);
  RECT r = ScrollBarRect(hwnd, bar);
  return bar == SB_VERT ? screen.y - origin.y - r.top : screen.x - origin.x - r.left;
}

// The message carries only 16 bits of the position. A handler with a larger range reads nTrackPos,
// which TrackScrollBar stores before each SB_THUMBTRACK.
void Notify(HWND hwnd, int bar, WORD code, WORD pos) {
  SendMessageW(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

}  // namespace

// The bars lie just outside the client area, to its right and below it. A bar the window's style
// lacks gets the empty rectangle, which callers use as the sign to draw nothing.
RECT ScrollBarRect(HWND hwnd, int bar) {
  Window* w = Find(hwnd);
  if (!w) return RECT{};
  const RECT& c = w->client;
  if (bar == SB_VERT && (w->style & WS_VSCROLL))
    return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  if (bar == SB_HORZ && (w->style & WS_HSCROLL))
    return RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return RECT{};
}

void DrawScrollBar(HDC dc, HWND hwnd, int bar) {
  RECT r = ScrollBarRect(hwnd, bar);
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  Track t = Measure(hwnd, bar);
  auto part = [&](int from, int length) {
    RECT p = bar == SB_VERT ? RECT{r.left, r.top + from, r.right, r.top + from + length}
                            : RECT{r.left + from, r.top, r.left + from + length, r.bottom};
    FillRect(dc, &p, GetSysColorBrush(COLOR_3DFACE));
    FrameRect(dc, &p, GetSysColorBrush(COLOR_3DSHADOW));
  };
  part(0, t.arrow);
  part(t.length - t.arrow, t.arrow);
  const SCROLLINFO& i = Find(hwnd)->bars[bar].info;
  // The thumb is left out when there is no range to move in or both arrows are disabled; the
  // arrows are still drawn.
  if (t.thumbLength > 0 && i.nMax > i.nMin && Find(hwnd)->bars[bar].disabled != ESB_DISABLE_BOTH)
    part(t.thumbStart, t.thumbLength);
}

// A press on a bar: an arrow or the page area sends its step once; the thumb follows the
// queued moves with SB_THUMBTRACK until the button comes up (or the queued input ends).
void TrackScrollBar(HWND hwnd, int hit, POINT screen) {
  int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  Window* w = Find(hwnd);
  if (!w || w->bars[bar].disabled == ESB_DISABLE_BOTH) return;
  Track t = Measure(hwnd, bar);
  int at = AlongBar(hwnd, bar, screen);
  bool thumb = at >= t.thumbStart && at < t.thumbStart + t.thumbLength && at >= t.arrow && at < t.length - t.arrow;
  SetCapture(hwnd);
  int pos = w->bars[bar].info.nPos;
  if (!thumb) {
    // Ordered from the start of the bar, so reaching the page tests already means the press was
    // between the arrows and off the thumb.
    WORD code = at < t.arrow               ? SB_LINEUP
                : at >= t.length - t.arrow ? SB_LINEDOWN
                : at < t.thumbStart        ? SB_PAGEUP
                                           : SB_PAGEDOWN;
    Notify(hwnd, bar, code, 0);
  }
  // Where inside the thumb it was gripped; taking this off every move keeps the thumb from jumping
  // to the pointer.
  int grip = at - t.thumbStart;
  MSG m;
  // Each notification may destroy the window, so it is tested every round and its bar is found
  // again instead of going through w.
  while (IsWindow(hwnd) && PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    if (m.message == WM_LBUTTONUP) break;
    if (!thumb || m.message != WM_MOUSEMOVE) continue;
    pos = PosAt(hwnd, bar, AlongBar(hwnd, bar, m.pt) - grip);
    Find(hwnd)->bars[bar].info.nTrackPos = pos;
    Notify(hwnd, bar, SB_THUMBTRACK, WORD(pos));
  }
  if (!IsWindow(hwnd)) return;
  // Without any move this still reports the position from before the press.
  if (thumb) Notify(hwnd, bar, SB_THUMBPOSITION, WORD(pos));
  ReleaseCapture();
  if (IsWindow(hwnd)) Notify(hwnd, bar, SB_ENDSCROLL, 0);
}

// Drops the state without touching pixels, unlike DestroyCaret, which erases first.
void ForgetCaret(HWND hwnd) {
  if (ThreadCaret().owner == hwnd) ThreadCaret() = {};
}

// Brackets a change of the owner's pixels together with PutCaretBack. The hide count stays as it
// is, so a hidden caret does not appear afterwards.
void TakeCaretAway(HWND hwnd) {
  if (ThreadCaret().owner == hwnd) EraseCaret(ThreadCaret());
}

void PutCaretBack(HWND hwnd) {
  if (ThreadCaret().owner == hwnd) DrawCaret(ThreadCaret());
}

// Returns the tick at which the caret turns next, or nothing when no caret is showing and no
// wake-up is needed.
std::optional<ULONGLONG> BlinkCaret() {
  auto& c = ThreadCaret();
  if (!c.owner || c.hideCount != 0 || !IsWindowVisible(c.owner)) return std::nullopt;
  ULONGLONG now = GetTickCount64();
  if (now >= c.blinkAt) {
    InvertCaret(c);
    // Counted from now, not from the missed time, so a late call turns the caret once instead of
    // catching up.
    c.blinkAt = now + GetCaretBlinkTime();
  }
  return c.blinkAt;
}

CaretState Caret() {
  const auto& c = ThreadCaret();
  return CaretState{c.owner, c.pos, c.size, c.hideCount};
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (!b || !info) return 0;
  SCROLLINFO& i = b->info;
  // Refused before anything is stored, so a reversed range leaves page and position as they were
  // too.
  if ((info->fMask & SIF_RANGE) && info->nMin > info->nMax) {
    SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
    return i.nPos;
  }
  if (info->fMask & SIF_RANGE) i.nMin = info->nMin, i.nMax = info->nMax;
  if (info->fMask & SIF_PAGE) i.nPage = info->nPage;
  // A page is at most the whole range, 100 for 0 to 99. The sum is 64-bit because a range may be
  // wider than an int.
  i.nPage = std::min<UINT>(i.nPage, UINT(int64_t(i.nMax) - i.nMin + 1));
  if (info->fMask & SIF_POS) i.nPos = info->nPos;
  // Comes after range, page and position are stored, so the new position is held to the new
  // limits, and the old one is pulled in when the range shrinks.
  Clamp(i);
  if (bar != SB_CTL && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
    // A bar is needed while the page does not cover the range: for 0 to 99, a page of 99 keeps it
    // and a page of 100 removes or disables it.
    bool needed = i.nMin != i.nMax && int64_t(i.nPage) <= int64_t(i.nMax) - i.nMin;
    if (needed) {
      ShowScrollBar(hwnd, bar, TRUE);
      EnableScrollBar(hwnd, UINT(bar), ESB_ENABLE_BOTH);
    } else if (info->fMask & SIF_DISABLENOSCROLL) {
      EnableScrollBar(hwnd, UINT(bar), ESB_DISABLE_BOTH);
    } else {
      ShowScrollBar(hwnd, bar, FALSE);
    }
  }
  if (redraw && bar != SB_CTL && IsWindowVisible(hwnd)) DrawNonClient(hwnd);
  // Showing or hiding the bar goes through SetWindowPos, whose messages may destroy the window, so
  // the bar is looked up again.
  b = BarOf(hwnd, bar);
  return b ? b->info.nPos : 0;
}

QV_EXPORT BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (!b || !info) return FALSE;
  const SCROLLINFO& i = b->info;
  // Only the fields asked for in fMask are written; the others keep the caller's values.
  if (info->fMask & SIF_RANGE) info->nMin = i.nMin, info->nMax = i.nMax;
  if (info->fMask & SIF_PAGE) info->nPage = i.nPage;
  if (info->fMask & SIF_POS) info->nPos = i.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = i.nTrackPos;
  return TRUE;
}

QV_EXPORT int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (!b) return 0;
  int old = b->info.nPos;
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

QV_EXPORT int WINAPI GetScrollPos(HWND hwnd, int bar) {
  ScrollBar* b = BarOf(hwnd, bar);
  return b ? b->info.nPos : 0;
}

QV_EXPORT BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!BarOf(hwnd, bar)) return FALSE;
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  // SetScrollInfo refuses just the reversed range, so this comparison tells whether it was taken.
  return minPos <= maxPos;
}

QV_EXPORT BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (!b) return FALSE;
  if (minPos) *minPos = b->info.nMin;
  if (maxPos) *maxPos = b->info.nMax;
  return TRUE;
}

QV_EXPORT BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  // SB_CTL maps to no style bits, so the call then returns TRUE without changing anything.
  DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? WS_VSCROLL | WS_HSCROLL : 0;
  DWORD style = show ? (w->style | bits) : (w->style & ~bits);
  if (style == w->style) return TRUE;
  ChangeStyle(*w, bits, style & bits);
  // The bar takes its room from the client area, so SWP_FRAMECHANGED has the frame worked out
  // again without moving or sizing the window.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

QV_EXPORT BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  Window* w = Checked(hwnd);
  if (!w) return FALSE;
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT, SB_CTL}) {
    // SB_BOTH means the window's two own bars and leaves the SB_CTL values alone.
    if (!(int(bar) == b || (bar == SB_BOTH && b != SB_CTL))) continue;
    changed |= w->bars[b].disabled != arrows;
    w->bars[b].disabled = arrows;
  }
  return changed;
}

QV_EXPORT BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (!Checked(hwnd)) return FALSE;
  // A thread has one caret, so the earlier one is erased and dropped, whichever window owned it.
  DestroyCaret();
  auto& c = ThreadCaret();
  c.owner = hwnd;
  c.grey = bitmap == HBITMAP(1);
  c.pos = POINT{0, 0};
  c.size = SIZE{width ? width : GetSystemMetrics(SM_CXBORDER), height ? height : GetSystemMetrics(SM_CYBORDER)};
  // A new caret starts hidden and needs one ShowCaret to appear.
  c.hideCount = 1;
  return TRUE;
}

QV_EXPORT BOOL WINAPI DestroyCaret(void) {
  auto& c = ThreadCaret();
  if (!c.owner) return FALSE;
  EraseCaret(c);
  c = {};
  return TRUE;
}

QV_EXPORT BOOL WINAPI ShowCaret(HWND hwnd) {
  auto& c = ThreadCaret();
  // A null window means the caret's owner, whichever it is. Showing a caret already at 0 fails, so
  // the count does not go negative.
  if (!c.owner || (hwnd && hwnd != c.owner) || c.hideCount == 0) return FALSE;
  --c.hideCount;
  DrawCaret(c);
  return TRUE;
}

QV_EXPORT BOOL WINAPI HideCaret(HWND hwnd) {
  auto& c = ThreadCaret();
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  EraseCaret(c);
  ++c.hideCount;
  return TRUE;
}

QV_EXPORT BOOL WINAPI SetCaretPos(int x, int y) {
  auto& c = ThreadCaret();
  if (!c.owner) return FALSE;
  // Must come before pos changes: inverting at the new place would leave the old caret standing
  // and mark the new spot.
  EraseCaret(c);
  c.pos = POINT{x, y};
  DrawCaret(c);
  return TRUE;
}

QV_EXPORT BOOL WINAPI GetCaretPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = ThreadCaret().pos;
  return TRUE;
}

QV_EXPORT UINT WINAPI GetCaretBlinkTime(void) { return UINT(qv::settings::GetInt("CaretBlinkTime")); }

QV_EXPORT BOOL WINAPI SetCaretBlinkTime(UINT milliseconds) {
  qv::settings::Override("CaretBlinkTime", std::to_string(milliseconds));
  return TRUE;
}

}  // extern "C"
