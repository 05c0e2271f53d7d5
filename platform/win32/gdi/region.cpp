// Regions as disjoint rectangles, combined on the grid of their edges.
#include "internal.h"

#include <algorithm>

namespace qv::gdi {

// Right and bottom are exclusive, so zero width or height counts as empty, and so do crossed
// edges.
bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs give crossed edges, as 0..5 against 8..9 gives 8..5. They become the zero
  // rectangle, so callers see one form of empty.
  if (IsEmpty(r)) return RECT{0, 0, 0, 0};
  return r;
}

Region Region::FromRect(const RECT& r) {
  Region region;
  // Corners may arrive in either order and are sorted first. A rectangle of zero width or height
  // adds nothing, leaving the region empty.
  RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
  if (!IsEmpty(n)) region.rects.push_back(n);
  return region;
}

RECT Region::Box() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  // Starting from a real rectangle matters: a zero start would stretch the box to the origin.
  RECT box = rects.front();
  for (const RECT& r : rects) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

bool Region::Contains(int x, int y) const {
  for (const RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

int Region::Complexity() const {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Offset(int dx, int dy) {
  // One shift for the whole list keeps the rectangles disjoint and their order unchanged.
  for (RECT& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

namespace {

bool Keep(bool inA, bool inB, int mode) {
  switch (mode) {
    case RGN_AND: return inA && inB;
    case RGN_OR: return inA || inB;
    case RGN_XOR: return inA != inB;
    case RGN_DIFF: return inA && !inB;
    // CombineRgn handles RGN_COPY itself and rejects modes out of range, so its calls do not reach
    // this default.
    default: return inA;
  }
}

std::vector<LONG> Edges(const Region& a, const Region& b, bool vertical) {
  std::vector<LONG> edges;
  for (const Region* region : {&a, &b})
    for (const RECT& r : region->rects) {
      edges.push_back(vertical ? r.top : r.left);
      edges.push_back(vertical ? r.bottom : r.right);
    }
  // Sorted without duplicates, neighbouring edges bound grid cells of nonzero size that no
  // rectangle of either region crosses.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

}  // namespace

// Bands of equal spans are merged, so a rectangle stays one rectangle.
Region Combine(const Region& a, const Region& b, int mode) {
  // Membership is constant inside a grid cell, so testing its top left corner decides the whole
  // cell. With A = 0..10 and B = 5..15 on the same rows, xs is 0, 5, 10, 15, and RGN_XOR keeps
  // 0..5 and 10..15. Two empty regions give no edges and both loops are skipped.
  std::vector<LONG> xs = Edges(a, b, false), ys = Edges(a, b, true);
  Region out;
  std::vector<std::pair<LONG, LONG>> previous;
  size_t previousStart = 0;
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    std::vector<std::pair<LONG, LONG>> spans;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      if (!Keep(a.Contains(xs[i], ys[j]), b.Contains(xs[i], ys[j]), mode)) continue;
      // Kept cells that touch grow one span: RGN_OR on that example yields 0..15 and not three
      // pieces.
      if (!spans.empty() && spans.back().second == xs[i]) spans.back().second = xs[i + 1];
      else spans.push_back({xs[i], xs[i + 1]});
    }
    bool sameAsAbove = !spans.empty() && spans == previous && !out.rects.empty() && out.rects.back().bottom == ys[j];
    if (sameAsAbove) {
      // The band above began at previousStart, so its rectangles are stretched down together and
      // no new ones are added.
      for (size_t k = previousStart; k < out.rects.size(); ++k) out.rects[k].bottom = ys[j + 1];
    } else {
      previousStart = out.rects.size();
      for (auto [l, r] : spans) out.rects.push_back(RECT{l, ys[j], r, ys[j + 1]});
    }
    // An empty band is remembered too, so equal spans on both sides of a gap stay separate
    // rectangles.
    previous = spans;
  }
  return out;
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {
RegionObj* Rgn(HRGN h) { return Find<RegionObj>(h, OBJ_REGION); }
}  // namespace

extern "C" {

QV_EXPORT HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  auto obj = std::make_unique<RegionObj>();
  obj->rgn = Region::FromRect(RECT{left, top, right, bottom});
  return HRGN(AddObject(std::move(obj)));
}

QV_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

QV_EXPORT BOOL WINAPI SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  std::lock_guard guard(Lock());
  RegionObj* r = Rgn(rgn);
  if (!r) return FALSE;
  r->rgn = Region::FromRect(RECT{left, top, right, bottom});
  return TRUE;
}

QV_EXPORT int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  std::lock_guard guard(Lock());
  // RGN_COPY ignores src2. Pointing b at a lets the null check below pass whatever handle was
  // given.
  RegionObj *d = Rgn(dest), *a = Rgn(src1), *b = mode == RGN_COPY ? a : Rgn(src2);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // dest may also be a source: Combine builds its result apart and only then is it assigned.
  d->rgn = mode == RGN_COPY ? a->rgn : Combine(a->rgn, b->rgn, mode);
  return d->rgn.Complexity();
}

QV_EXPORT int WINAPI OffsetRgn(HRGN rgn, int dx, int dy) {
  std::lock_guard guard(Lock());
  RegionObj* r = Rgn(rgn);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Complexity();
}

QV_EXPORT int WINAPI GetRgnBox(HRGN rgn, LPRECT rect) {
  std::lock_guard guard(Lock());
  RegionObj* r = Rgn(rgn);
  // An empty region is no error: it gives a zero box and NULLREGION.
  if (!r || !rect) return ERROR;
  *rect = r->rgn.Box();
  return r->rgn.Complexity();
}

QV_EXPORT BOOL WINAPI PtInRegion(HRGN rgn, int x, int y) {
  std::lock_guard guard(Lock());
  RegionObj* r = Rgn(rgn);
  return r && r->rgn.Contains(x, y);
}

QV_EXPORT BOOL WINAPI RectInRegion(HRGN rgn, const RECT* rect) {
  std::lock_guard guard(Lock());
  RegionObj* r = Rgn(rgn);
  if (!r || !rect) return FALSE;
  // Exclusive edges mean that a rectangle merely touching the region does not count as inside.
  return !Combine(r->rgn, Region::FromRect(*rect), RGN_AND).Empty();
}

QV_EXPORT BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
  std::lock_guard guard(Lock());
  RegionObj *ra = Rgn(a), *rb = Rgn(b);
  if (!ra || !rb) return FALSE;
  // Comparing covered area rather than lists makes two regions equal even when they are split into
  // different rectangles.
  return Combine(ra->rgn, rb->rgn, RGN_XOR).Empty();
}

}  // extern "C"
