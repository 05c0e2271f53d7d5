// The tab-stop and indent bar: the marker table (five fixed slots, then the tab stops sorted by x),
// placing, moving, hit-testing and dragging markers, and painting them.
#include "tab_bar.h"

#include "drawing.h"
#include "library.h"
#include "tool_bitmaps.h"
#include "window_block.h"
#include "document_records.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace richpane {

namespace {

// engineValue belongs to the owner: the bar stores it and hands it back without using it. x is the
// left edge of the image, not the point that it marks; HotSpot gives the difference.
struct TabMarker {
  int engineValue;
  int x;  // left edge on the scale in pixels, kAbsent when absent
  BYTE kind;
};
static_assert(sizeof(TabMarker) == 12);

// An indent can be dragged left of the scale's start, so a negative x is valid and cannot mean
// absent.
constexpr int kAbsent = INT_MIN;
constexpr int kFixedSlots = 5;
// This is also the order of the hit test, so a fixed marker is found before a tab stop under the
// same point.
enum Slot { kLeftIndentSlot, kRightIndentSlot, kRangeStartSlot, kRangeEndSlot, kFirstLineSlot };
// kDragging is set for the whole of a drag; kGrabbed is added only when an existing marker was
// picked up, not for a new one.
constexpr short kGrabbed = 0x1, kDragging = 0x2;

// Positions on the scale are in pixels. A scale position becomes a bar coordinate by subtracting
// origin and adding scaleOffset.
struct TabBarData {
  RECT grabbedRect, dragRect, companionRect;
  int scaleOffset;
  // origin is how far the scale is scrolled; dragOrigin is its value when the drag began, to
  // notice scrolling during the drag.
  int origin, dragOrigin;
  int markerWidth, markerHeight;
  // The left edge before the marker was lifted, used to put it back after a refused drop.
  int grabbedX;
  int lastPosition;
  // lastPosition converted to scale units.
  int lastUnits;
  // The row last placed or grabbed; the owner's engine values go to this row.
  WORD currentSlot;
  int rangeDistance;
  WORD standardTab;
  // Distance from the marker's hot spot to the pointer that holds it.
  int grabOffset;
  // currentKind is the kind being dragged or last handled; newKind is what a press on an empty
  // place creates.
  BYTE currentKind, newKind;
  short dragFlags;
  WORD tabCount;
  // Scale units per inch.
  WORD unit;
  int firstLineDistance;
  // Requests answer with a pointer to this field, so each new reply overwrites the one before.
  TabReply reply;
  HLOCAL markers;
  int companionSlot;  // the marker lifted with the grabbed one, -1 none
  int dragLeft;       // left edge of the dragged image on the scale, kAbsent while not shown
  int leftButton;     // the drag is made with the left button
};
using TabBar = LockedBlock<TabBarData>;

// ---- the markers' bitmaps, shared by every bar

constexpr WORD kKindBitmaps[10] = {30, 31, 32, 33, 35, 36, 37, 38, 34, 39};
constexpr int kMarkerBitmaps = kStandardTabBitmap - kFirstTabMarker + 1;

// bars counts the living bars: the first one loads the bitmaps and the last one deletes them.
struct SharedMarkers {
  int bars = 0;
  HBITMAP bitmaps[kMarkerBitmaps]{};
};
SharedMarkers& Shared() {
  static SharedMarkers shared;
  return shared;
}

void LoadMarkers() {
  SharedMarkers& s = Shared();
  if (s.bars++ > 0) return;
  for (int i = 0; i < kMarkerBitmaps; ++i)
    s.bitmaps[i] = LoadBitmapW(LibraryInstance(), MAKEINTRESOURCEW(kFirstTabMarker + i));
}

void ReleaseMarkers() {
  SharedMarkers& s = Shared();
  if (--s.bars > 0) return;
  for (HBITMAP& b : s.bitmaps) {
    if (b) DeleteObject(b);
    // Cleared so that no deleted handle stays behind until a later first bar loads them again.
    b = nullptr;
  }
}

HBITMAP KindBitmap(BYTE kind) { return kind < 10 ? Shared().bitmaps[kKindBitmaps[kind] - kFirstTabMarker] : nullptr; }

// ---- geometry

bool IsTabKind(BYTE kind) { return kind < 4 || kind == kColumnStop; }

// The distance from the image's left edge to the pixel that marks the position. For an image 9
// wide it is 8 for a right indent, 0 for a left indent and 4 for a tab stop.
int HotSpot(const TabBarData& d, BYTE kind) {
  switch (kind) {
    case kBracketStart:
    case kIndentRight: return d.markerWidth - 1;
    case kBracketEnd:
    case kIndentLeft:
    case kIndentFirst: return 0;
    case kNoMarkerKind: return 0;
    default: return d.markerWidth / 2;
  }
}

int FixedSlotOf(BYTE kind) {
  switch (kind) {
    case kIndentLeft: return kLeftIndentSlot;
    case kIndentRight: return kRightIndentSlot;
    case kBracketStart: return kRangeStartSlot;
    case kBracketEnd: return kRangeEndSlot;
    case kIndentFirst: return kFirstLineSlot;
    default: return -1;
  }
}

int Dpi(HWND window) {
  HDC dc = GetDC(window);
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(window, dc);
  // The result is used as a divisor, so 0 is replaced.
  return dpi ? dpi : 96;
}

// The product is formed in 64 bits so that it cannot overflow. At 96 pixels and 2540 units per
// inch, 48 pixels are 1270 units.
int ToUnits(HWND window, const TabBarData& d, int pixels) { return int((long long)pixels * d.unit / Dpi(window)); }

// The marker's rectangle on the bar for a left edge on the scale.
RECT MarkerRect(const TabBarData& d, int x, BYTE kind) {
  int left = x + d.scaleOffset - d.origin;
  RECT r{left, 1, left + d.markerWidth + 1, d.markerHeight + 1};
  // The left indent takes the lower half and the first-line indent the upper half, so both can
  // stand at the same x and still be grabbed separately. With a height of 10 the rows are 6 to 10
  // and 1 to 5.
  if (kind == kIndentLeft) r.top = d.markerHeight / 2 + 1;
  if (kind == kIndentFirst) r.bottom = d.markerHeight / 2 + 1;
  return r;
}

// ---- the marker table

class Markers {
 public:
  // The table stays locked for as long as this object lives.
  explicit Markers(TabBarData& d) : d_(d), m_(static_cast<TabMarker*>(LocalLock(d.markers))) {}
  ~Markers() { LocalUnlock(d_.markers); }
  Markers(const Markers&) = delete;
  Markers& operator=(const Markers&) = delete;
  TabMarker& operator[](int slot) const { return m_[slot]; }
  int Count() const { return kFixedSlots + d_.tabCount; }
  bool Present(int slot) const { return m_[slot].x != kAbsent; }
  // Inserts an empty row at `at`; false when the table cannot grow.
  bool Insert(int at) {
    // Growing may move the rows, so the lock is given up and the pointer fetched again. References
    // taken from operator[] before an insert are stale afterwards.
    LocalUnlock(d_.markers);
    HLOCAL grown = LocalReAlloc(d_.markers, (Count() + 1) * sizeof(TabMarker), LMEM_MOVEABLE);
    if (grown) d_.markers = grown;
    // This also runs after a failure: the old table is still valid, and the destructor expects it
    // locked.
    m_ = static_cast<TabMarker*>(LocalLock(d_.markers));
    if (!grown) return false;
    // Count() still gives the old number here: with 7 rows, an insert at 5 shifts 2 of them.
    std::memmove(m_ + at + 1, m_ + at, (Count() - at) * sizeof(TabMarker));
    ++d_.tabCount;
    return true;
  }
  void Remove(int at) {
    // The block keeps its size; only the count drops.
    std::memmove(m_ + at, m_ + at + 1, (Count() - at - 1) * sizeof(TabMarker));
    --d_.tabCount;
  }

 private:
  TabBarData& d_;
  TabMarker* m_;
};

// Inserts a tab stop before the first one with a larger x; the answer is its slot.
int InsertTabStop(Markers& m, int x, BYTE kind, int engineValue) {
  // A stop with an equal x goes behind the existing one: with stops at 40 and 80, another at 80
  // gets slot 7.
  int at = kFixedSlots;
  while (at < m.Count() && m[at].x <= x) ++at;
  if (!m.Insert(at)) return -1;
  m[at] = TabMarker{engineValue, x, kind};
  return at;
}

// Hot-spot position of a present fixed marker, or fallback.
int PositionOr(const TabBarData& d, const Markers& m, int slot, int fallback) {
  return m.Present(slot) ? m[slot].x + HotSpot(d, m[slot].kind) : fallback;
}

bool PlaceMarker(TabBarData& d, int x, BYTE kind, int engineValue) {
  Markers m(d);
  int slot = FixedSlotOf(kind);
  if (slot >= 0) {
    // A fixed marker exists once, so placing it overwrites its row.
    m[slot] = TabMarker{engineValue, x, kind};
    if (kind == kIndentLeft) d.grabbedX = x;
    d.currentSlot = WORD(slot);
    return true;
  }
  if (!IsTabKind(kind)) return false;
  int at = x + HotSpot(d, kind);
  // A tab stop's hot spot must lie strictly between the range ends: for 50 and 300, 51 is accepted
  // and 50 is refused. An absent end sets no limit.
  if (at <= PositionOr(d, m, kRangeStartSlot, INT_MIN) || at >= PositionOr(d, m, kRangeEndSlot, INT_MAX)) return false;
  int placed = InsertTabStop(m, x, kind, engineValue);
  if (placed < 0) return false;
  d.currentSlot = WORD(placed);
  return true;
}

void MoveMarker(TabBarData& d, int x) {
  Markers m(d);
  int slot = d.currentSlot;
  m[slot].x = x;
  // The companion was lifted together with this marker and comes back at the same distance from
  // it.
  if (d.companionSlot >= 0)
    m[d.companionSlot].x = x + (slot == kRangeStartSlot ? d.rangeDistance : d.firstLineDistance);
  if (slot < kFixedSlots) return;
  // The row is copied because Remove overwrites it. Taking the stop out and inserting it again
  // keeps the table sorted: with stops at 40, 80 and 120, moving the first to 100 takes it from
  // slot 5 to slot 6, and currentSlot follows.
  TabMarker moved = m[slot];
  m.Remove(slot);
  d.currentSlot = WORD(InsertTabStop(m, moved.x, moved.kind, moved.engineValue));
}

// The first present marker in slot order under the point (bar coordinates), or -1.
int HitTestMarker(TabBarData& d, POINT p) {
  Markers m(d);
  for (int slot = 0; slot < m.Count(); ++slot) {
    if (!m.Present(slot)) continue;
    RECT r = MarkerRect(d, m[slot].x, m[slot].kind);
    if (!PtInRect(&r, p)) continue;
    d.grabOffset = p.x - r.left - HotSpot(d, m[slot].kind);
    d.currentKind = m[slot].kind;
    d.grabbedX = m[slot].x;
    d.currentSlot = WORD(slot);
    // The marker is lifted: while absent it is neither painted at its old place nor able to
    // overlap itself at the drop.
    m[slot].x = kAbsent;
    return slot;
  }
  return -1;
}

// Lifts the range end with the range start, the first-line indent with the left indent.
void LiftCompanion(TabBarData& d) {
  // This must follow HitTestMarker, which sets currentSlot and grabbedX; the grabbed row's own x
  // is already gone. A range from 50 to 300 gives a distance of 250.
  Markers m(d);
  d.companionSlot = -1;
  if (d.currentSlot == kRangeStartSlot && m.Present(kRangeEndSlot)) {
    d.rangeDistance = m[kRangeEndSlot].x - d.grabbedX;
    d.companionSlot = kRangeEndSlot;
  } else if (d.currentSlot == kLeftIndentSlot && m.Present(kFirstLineSlot)) {
    d.firstLineDistance = m[kFirstLineSlot].x - d.grabbedX;
    d.companionSlot = kFirstLineSlot;
  }
  if (d.companionSlot >= 0) m[d.companionSlot].x = kAbsent;
}

bool Overlaps(TabBarData& d, int x, BYTE kind) {
  Markers m(d);
  // Lifted markers are absent and so do not count as obstacles.
  RECT dropped = MarkerRect(d, x, kind), meet;
  for (int slot = 0; slot < m.Count(); ++slot) {
    if (!m.Present(slot)) continue;
    RECT r = MarkerRect(d, m[slot].x, m[slot].kind);
    if (IntersectRect(&meet, &dropped, &r)) return true;
  }
  return false;
}

// ---- notifications

void Notify(HWND window, WORD code, BYTE kind) {
  // The notification word carries the code in its high byte and the kind in its low byte. The
  // parent may send messages back while handling it, so the callers close their lock on the bar's
  // data first.
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code * 256 + kind), LPARAM(window));
}

// ---- dragging

bool InBand(const TabBarData& d, int y) {
  // Kinds from kBracketStart up count as inside at any height, so dragging them away from the bar
  // does not delete them.
  return (y >= 1 && y <= d.markerHeight + 1) || d.currentKind >= kBracketStart;
}

// The scale position of the pointer, snapped with the left button; records it.
void TrackPosition(HWND window, TabBarData& d, int pointerX) {
  // This reverses the shift in MarkerRect, from bar coordinate to scale position. The right button
  // keeps the exact pixel, the left one snaps.
  int p = pointerX - d.scaleOffset + d.origin;
  if (d.leftButton) p = SnapToUnitStep(p, d.unit, Dpi(window), &d.lastUnits);
  else d.lastUnits = ToUnits(window, d, p);
  d.lastPosition = p;
}

// From the pointer back to the hot spot, then to the left edge that the table stores.
int DropLeft(const TabBarData& d) { return d.lastPosition - d.grabOffset - HotSpot(d, d.currentKind); }

void ShowDragImage(HWND window, TabBarData& d, int left) {
  // The whole bar is redrawn, since the image must also vanish from its old place.
  InvalidateRect(window, nullptr, TRUE);
  d.dragLeft = left;
  UpdateWindow(window);
}

POINT PointOf(LPARAM lParam) { return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}; }

// The newest of the pointer moves waiting for the bar; the first other mouse message (a waiting
// button release) goes back to the queue and ends the search.
POINT LatestMove(HWND window, POINT p) {
  for (MSG m; PeekMessageW(&m, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE);) {
    if (m.message != WM_MOUSEMOVE) {
      // PeekMessageW has already removed the message; without posting it again a button release
      // would be lost and the drag would not end.
      PostMessageW(window, m.message, m.wParam, m.lParam);
      break;
    }
    p = PointOf(m.lParam);
  }
  return p;
}

void OnDragMove(HWND window, POINT p) {
  BYTE kind;
  {
    TabBar d(window);
    if (InBand(*d, p.y)) p = LatestMove(window, p);
    // Tested again, because the newer position may have left the band.
    if (!InBand(*d, p.y)) {
      // Outside the band the image is hidden, which shows that a release here drops nothing on the
      // bar.
      ShowDragImage(window, *d, kAbsent);
      d->lastPosition = d->lastUnits = 0;
    } else {
      RECT client;
      GetClientRect(window, &client);
      // As a WORD, a negative x becomes large (-1 is 65535), so a pointer left of the bar also
      // ends here, like one far to the right, and the last position stays.
      if (WORD(p.x) > client.right + d->markerWidth) return;
      TrackPosition(window, *d, p.x);
      ShowDragImage(window, *d, DropLeft(*d));
    }
    kind = d->currentKind;
  }
  Notify(window, TABN_TRACK, kind);
}

void OnButtonDown(HWND window, POINT p, bool left) {
  {
    TabBar d(window);
    // A second button pressed during a drag is ignored.
    if (d->dragFlags & kDragging) return;
    d->dragOrigin = d->origin;
    d->leftButton = left;
    SetCapture(window);
    d->companionSlot = -1;
    if (HitTestMarker(*d, p) >= 0) {
      d->dragFlags |= kGrabbed;
      // With the left button the hot spot jumps to the pointer, so that the snapped position is
      // exactly where the marker lands. The right button keeps the grip.
      if (left) d->grabOffset = 0;
      LiftCompanion(*d);
    } else {
      // A press on an empty place drags a new marker, which enters the table only when dropped.
      d->currentKind = d->newKind;
      d->grabOffset = 0;
    }
    d->dragFlags |= kDragging;
  }
  // The press is treated as a first move, so the image and the tracking notice appear at once.
  OnDragMove(window, p);
}

// The drop of a marker inside the band: the code to send.
WORD DropInBand(TabBarData& d) {
  int left = DropLeft(d);
  bool grabbed = d.dragFlags & kGrabbed;
  // A range start or left indent moves without the overlap test and may go left of the scale's
  // start.
  if (grabbed && (d.currentKind == kBracketStart || d.currentKind == kIndentLeft)) {
    MoveMarker(d, left);
    if (d.companionSlot >= 0) {
      Markers m(d);
      const TabMarker& companion = m[d.companionSlot];
      // The notice then names the companion, and lastPosition is its hot spot. lastUnits still
      // belongs to the marker that was dragged.
      d.currentKind = companion.kind;
      d.lastPosition = companion.x + HotSpot(d, companion.kind);
    }
    return TABN_MOVED;
  }
  if (left < 0) left = 0;  // a drop left of the scale start lands on it
  if (Overlaps(d, left, d.currentKind)) {
    if (grabbed) {
      Markers m(d);
      // A refused marker returns to its old place; a refused new one was not in the table yet.
      m[d.currentSlot].x = d.grabbedX;
    }
    return TABN_REFUSED;
  }
  if (grabbed) {
    MoveMarker(d, left);
    return TABN_MOVED;
  }
  // A new tab stop can still be refused here, for lying outside the range.
  return PlaceMarker(d, left, d.currentKind, 0) ? TABN_INSERTED : TABN_REFUSED;
}

void EndDrag(HWND window, TabBarData& d) {
  d.dragFlags = 0;
  d.grabbedRect = d.dragRect = d.companionRect = RECT{};
  d.dragLeft = kAbsent;
  ReleaseCapture();
  InvalidateRect(window, nullptr, TRUE);
}

void OnButtonUp(HWND window, POINT p) {
  WORD code = 0;
  bool deleted = false;
  BYTE kind = 0;
  {
    TabBar d(window);
    if (!(d->dragFlags & kDragging)) return;
    if (InBand(*d, p.y)) {
      // The release point decides, not the last move that was handled.
      TrackPosition(window, *d, p.x);
      code = DropInBand(*d);
    } else {
      // Outside the band a grabbed marker is deleted, while a new one just disappears without a
      // drop notice.
      deleted = d->dragFlags & kGrabbed;
      kind = d->currentKind;
    }
  }
  if (deleted) {
    Notify(window, TABN_DELETED, kind);  // the owner reads the engine value before it goes
    TabBar d(window);
    Markers m(*d);
    // The slot is checked again because the parent had control in between. Fixed rows stay in the
    // table.
    if (d->currentSlot >= kFixedSlots && d->currentSlot < m.Count()) m.Remove(d->currentSlot);
  }
  bool scrolled;
  {
    TabBar d(window);
    EndDrag(window, *d);
    // Read after the drop, which may have switched the kind to the companion's.
    kind = d->currentKind;
    // The owner can scroll the bar with TABM_SCROLL during the drag. It learns of the drop first
    // and of the scrolling after it.
    scrolled = d->origin != d->dragOrigin;
    if (scrolled) d->currentKind = 0;
  }
  if (code) Notify(window, code, kind);
  if (scrolled) Notify(window, TABN_SCROLLED, 0);
}

void OnHover(HWND window, POINT p) {
  {
    TabBar d(window);
    // This kind tells the parent that the pointer moves without a marker. The position is not
    // snapped.
    d->currentKind = kNoMarkerKind;
    d->lastPosition = p.x - d->scaleOffset + d->origin;
    d->lastUnits = ToUnits(window, *d, d->lastPosition);
  }
  Notify(window, TABN_TRACK, kNoMarkerKind);
}

// ---- painting

void Blit(HDC dc, HBITMAP bitmap, int x, int y) { DrawBitmapRop(dc, x, y, bitmap, SRCAND); }

void PaintStandardTabs(HWND window, HDC dc, TabBarData& d, const Markers& m, const RECT& client) {
  // Such a narrow spacing is not drawn; the test also keeps 0 from being a divisor below.
  if (d.standardTab < 100) return;
  int dpi = Dpi(window);
  int start;
  if (d.tabCount) {
    const TabMarker& last = m[m.Count() - 1];
    // Standard tabs begin behind the last tab stop; without one, at the leftmost of the two left
    // indents, or at 0.
    start = last.x + HotSpot(d, last.kind);
  } else {
    start = std::min(PositionOr(d, m, kLeftIndentSlot, INT_MAX), PositionOr(d, m, kFirstLineSlot, INT_MAX));
    if (start == INT_MAX) start = 0;
  }
  // They end at the right indent, or at the bar's visible edge without one.
  int limit = PositionOr(d, m, kRightIndentSlot, client.right - d.scaleOffset + d.origin);
  long long step = d.standardTab, startUnits = (long long)start * d.unit / dpi;
  HBITMAP mark = Shared().bitmaps[kStandardTabBitmap - kFirstTabMarker];
  BITMAP bm{};
  if (mark) GetObjectW(mark, sizeof bm, &bm);
  // This starts at the first multiple beyond the start. At 96 pixels and 2540 units per inch, a
  // start of 100 is 2645 units; with a step of 1250, k is 3, and 3750 units give pixel 141.
  for (long long k = startUnits / step + 1;; ++k) {
    int at = int(k * step * dpi / d.unit);
    if (at > limit) break;
    Blit(dc, mark, at + d.scaleOffset - d.origin - bm.bmWidth / 2, 1);
  }
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  TabBar d(window);
  RECT client;
  GetClientRect(window, &client);
  DrawLine(dc, ps.rcPaint.left, 0, ps.rcPaint.right, 0, RGB(255, 255, 255));
  DrawLine(dc, ps.rcPaint.left, client.bottom - 1, ps.rcPaint.right, client.bottom - 1, RGB(127, 127, 127));
  {
    Markers m(*d);
    // Lifted markers are absent, so during a drag they appear only at the dragged position below.
    for (int slot = 0; slot < m.Count(); ++slot)
      if (m.Present(slot)) Blit(dc, KindBitmap(m[slot].kind), m[slot].x - d->origin + d->scaleOffset, 1);
    PaintStandardTabs(window, dc, *d, m, client);
  }
  if (d->dragLeft != kAbsent) {
    Blit(dc, KindBitmap(d->currentKind), d->dragLeft - d->origin + d->scaleOffset, 1);
    if (d->companionSlot >= 0) {
      Markers m(*d);
      int distance = d->companionSlot == kRangeEndSlot ? d->rangeDistance : d->firstLineDistance;
      // The companion's x is absent but its row keeps the kind, and the stored distance gives its
      // place.
      Blit(dc, KindBitmap(m[d->companionSlot].kind), d->dragLeft + distance - d->origin + d->scaleOffset, 1);
    }
  }
  EndPaint(window, &ps);
}

// ---- messages

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

TabReply* Reply(TabBarData& d, int slot, HWND window) {
  Markers m(d);
  // For an absent marker, also one lifted by a drag, the reply is the last tracked position with
  // the value 0.
  if (m.Present(slot))
    d.reply = TabReply{ToUnits(window, d, m[slot].x + HotSpot(d, m[slot].kind)), DWORD(m[slot].engineValue)};
  else d.reply = TabReply{d.lastUnits, 0};
  return &d.reply;
}

void SetMarkers(HWND window, TabBarData& d, bool clear, const BYTE* table) {
  if (clear) {
    Markers m(d);
    for (int slot = 0; slot < kFixedSlots; ++slot) m[slot].x = kAbsent;
    d.tabCount = 0;
  }
  int dpi = Dpi(window);
  // The table starts with its row count in byte 0, and rows of 12 bytes follow from byte 2: engine
  // value, position in units, kind. The offset of 2 leaves the numbers unaligned, hence memcpy. A
  // null table adds nothing.
  for (int i = 0; table && i < table[0]; ++i) {
    int engine, position;
    BYTE kind = table[2 + 12 * i + 8];
    std::memcpy(&engine, table + 2 + 12 * i, 4);
    std::memcpy(&position, table + 2 + 12 * i + 4, 4);
    if (kind > kIndentFirst) continue;
    // At 96 pixels and 2540 units per inch, position 2540 is pixel 96; a centred image 9 wide then
    // starts at 92.
    int x = int((long long)position * dpi / (d.unit ? d.unit : 1)) - HotSpot(d, kind);
    // A tab stop is tested against the range ends known so far, so the order of the rows matters.
    // A refused stop is left out without notice.
    PlaceMarker(d, x, kind, engine);
  }
}

WORD AddMarker(HWND window, TabBarData& d, bool clearTabs, int x) {
  // Resetting the count is enough; the fixed slots stay.
  if (clearTabs) d.tabCount = 0;
  d.currentKind = d.newKind;
  d.lastPosition = x;
  d.lastUnits = ToUnits(window, d, x);
  // The x given is the hot spot, as with a drop.
  int left = x - HotSpot(d, d.currentKind);
  if (Overlaps(d, left, d.currentKind)) return TABN_REFUSED;
  return PlaceMarker(d, left, d.currentKind, 0) ? TABN_INSERTED : TABN_REFUSED;
}

LRESULT OnTabMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WORD code = 0;
  BYTE kind = 0;
  {
    TabBar d(window);
    // Cases that break lead to a repaint below, after the lock is closed; those that return leave
    // the picture as it is or have updated it themselves.
    switch (message) {
      case TABM_HIDELEFTINDENT:
      case TABM_HIDELEFTINDENT2: {
        Markers m(*d);
        m[kLeftIndentSlot].x = m[kFirstLineSlot].x = kAbsent;
        break;
      }
      case TABM_HIDERIGHTINDENT: {
        Markers m(*d);
        m[kRightIndentSlot].x = kAbsent;
        break;
      }
      case TABM_GETLEFTINDENT: return LRESULT(Reply(*d, kLeftIndentSlot, window));
      case TABM_GETRIGHTINDENT: return LRESULT(Reply(*d, kRightIndentSlot, window));
      case TABM_GETFIRSTINDENT: return LRESULT(Reply(*d, kFirstLineSlot, window));
      case TABM_GETDROP: {
        Markers m(*d);
        d->reply = TabReply{d->lastUnits, d->currentSlot < m.Count() ? DWORD(m[d->currentSlot].engineValue) : 0};
        return LRESULT(&d->reply);
      }
      case TABM_SETLEFTINDENT:
      case TABM_SETLEFTINDENT2: {
        Markers m(*d);
        // No hot spot is subtracted, because it is 0 for the left indent.
        m[kLeftIndentSlot] = TabMarker{m[kLeftIndentSlot].engineValue, int(lParam), kIndentLeft};
        break;
      }
      case TABM_SETRIGHTINDENT: {
        Markers m(*d);
        m[kRightIndentSlot] =
            TabMarker{m[kRightIndentSlot].engineValue, int(lParam) - HotSpot(*d, kIndentRight), kIndentRight};
        break;
      }
      case TABM_ADDMARKER:
        code = AddMarker(window, *d, wParam != 0, int(lParam));
        kind = d->currentKind;
        break;
      case TABM_SETMARKERS: SetMarkers(window, *d, wParam != 0, reinterpret_cast<const BYTE*>(lParam)); break;
      case TABM_SETOFFSET:
        d->scaleOffset = int(lParam);
        if (!wParam) return 0;
        break;
      case TABM_SETENGINEVALUES: {
        const int* values = reinterpret_cast<const int*>(lParam);
        Markers m(*d);
        if (!values || d->currentSlot >= m.Count()) return 0;
        m[d->currentSlot].engineValue = values[0];
        // The second value goes to the partner that moves along with the current marker.
        if (d->currentSlot == kRangeStartSlot) m[kRangeEndSlot].engineValue = values[1];
        if (d->currentSlot == kLeftIndentSlot) m[kFirstLineSlot].engineValue = values[1];
        return 0;
      }
      case TABM_SCROLL:
        // Content that moves right by 20 pixels lowers origin by 20. ScrollWindow shifts the
        // picture, so only the uncovered strip needs painting.
        d->origin -= int(wParam);
        ScrollWindow(window, int(wParam), 0, nullptr, nullptr);
        UpdateWindow(window);
        return 0;
      case TABM_GETORIGIN: return d->origin;
      case TABM_SETUNIT:
        // The spacing keeps its physical width: 1270 at 2540 units per inch becomes 500 at 1000.
        // Markers are stored in pixels and need no change.
        if (d->standardTab && d->unit)
          d->standardTab = WORD((wParam * d->standardTab * 10 + 5) / (unsigned(d->unit) * 10));
        d->unit = WORD(wParam);
        return 0;
      case TABM_GETPOSITION: return d->lastPosition - d->grabOffset + HotSpot(*d, d->currentKind);
      case TABM_GETKIND: return d->currentKind;
      case TABM_SETNEWKIND: d->newKind = d->currentKind = BYTE(wParam); return 0;
      case TABM_GETSTDTAB: return d->standardTab;
      case TABM_SETSTDTAB: d->standardTab = WORD(wParam); return 0;
      default: return 0;
    }
  }
  Repaint(window);
  if (code) Notify(window, code, kind);
  return 0;
}

LRESULT OnCreate(HWND window) {
  if (!AttachWindowBlock(window, sizeof(TabBarData))) {
    DestroyWindow(window);
    return -1;
  }
  HLOCAL markers = LocalAlloc(LMEM_MOVEABLE, kFixedSlots * sizeof(TabMarker));
  if (!markers) {
    FreeWindowBlock(window);
    DestroyWindow(window);
    return -1;
  }
  // The bitmaps are counted only after both allocations succeeded, so the failure paths have
  // nothing to release.
  LoadMarkers();
  TabBar d(window);
  // The handle must be stored before a Markers object can lock the table.
  d->markers = markers;
  {
    Markers m(*d);
    const BYTE fixedKinds[kFixedSlots] = {kIndentLeft, kIndentRight, kBracketStart, kBracketEnd, kIndentFirst};
    // The fixed rows always exist; absent ones differ only in their x.
    for (int slot = 0; slot < kFixedSlots; ++slot) m[slot] = TabMarker{0, kAbsent, fixedKinds[slot]};
  }
  BITMAP bm{};
  if (HBITMAP first = Shared().bitmaps[0]) GetObjectW(first, sizeof bm, &bm);
  // The first bitmap's size is used for all markers.
  d->markerWidth = bm.bmWidth;
  d->markerHeight = bm.bmHeight;
  d->unit = 2540;
  d->currentKind = kNoMarkerKind;
  d->companionSlot = -1;
  d->dragLeft = kAbsent;
  return 0;
}

void OnDestroy(HWND window) {
  {
    TabBar d(window);
    // Without this the mouse would stay captured by a window that is going away.
    if (d->dragFlags & kDragging) ReleaseCapture();
    // The table is freed while its handle can still be read from the window's block.
    LocalFree(d->markers);
  }
  FreeWindowBlock(window);
  ReleaseMarkers();
}

}  // namespace

int SnapToUnitStep(int pixels, int unit, int pixelsPerInch, int* units) {
  if (unit <= 0 || pixelsPerInch <= 0) {
    *units = 0;
    return pixels;
  }
  long long m = (long long)pixels * unit / pixelsPerInch;
  // The step is in tenths of a unit, because 62.5 is not whole. For other units the step of 1
  // leaves the value unchanged.
  int step = unit == 2540 ? 2500 : unit == 1000 ? 625 : 1;
  // Adding half a step rounds to the nearest one. At 96 pixels and 2540 units per inch, 100 pixels
  // are 2645 units: 6450 + 1250 = 7700, cut to 7500, gives 2750 units and pixel 103.
  long long f = (m % 1000) * 10 + step / 2;
  m = (m / 1000) * 1000 + (f - f % step) / 10;
  *units = int(m);
  return int(m * pixelsPerInch / unit);
}

LRESULT CALLBACK TabBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate(window);
  // Until WM_CREATE has attached the block, and after it is freed, there is no data to work on.
  if (!WindowBlock(window)) return message >= WM_USER ? 0 : DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: OnDestroy(window); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(window, PointOf(lParam), true); return 0;
    case WM_RBUTTONDOWN: OnButtonDown(window, PointOf(lParam), false); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: OnButtonUp(window, PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: {
      bool dragging;
      {
        TabBar d(window);
        // The flag is copied so that the lock is closed before the handlers notify the parent.
        dragging = d->dragFlags & kDragging;
      }
      if (dragging) OnDragMove(window, PointOf(lParam));
      else OnHover(window, PointOf(lParam));
      return 0;
    }
    default:
      if (message >= TABM_HIDELEFTINDENT && message <= TABM_GETFIRSTINDENT)
        return OnTabMessage(window, message, wParam, lParam);
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace richpane
