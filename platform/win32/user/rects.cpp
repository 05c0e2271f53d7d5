// Rectangle arithmetic: an empty rectangle (right <= left or bottom <= top) contains nothing.
#include "internal.h"

#include <algorithm>

extern "C" {

QV_EXPORT BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

QV_EXPORT BOOL WINAPI SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

QV_EXPORT BOOL WINAPI CopyRect(LPRECT to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}

// A missing rectangle counts as empty.
QV_EXPORT BOOL WINAPI IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// Compares coordinates only, so two empty rectangles at different places are not equal.
QV_EXPORT BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Right and bottom are exclusive: {0,0,10,10} contains 9,9 but not 10,10.
QV_EXPORT BOOL WINAPI PtInRect(const RECT* rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

QV_EXPORT BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  *rect = RECT{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
  return TRUE;
}

// Negative amounts shrink, and may turn the sides over: {10,10,20,20} by -6 gives {16,16,14,14},
// which counts as empty.
QV_EXPORT BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
  return TRUE;
}

// Works in a local, so out may be a or b. Rectangles that only touch do not meet: {0,0,10,10} and
// {10,0,20,10} give all zeros and FALSE.
QV_EXPORT BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) r = RECT{};
  *out = r;
  return !IsRectEmpty(&r);
}

QV_EXPORT BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // An empty operand is left out, as its coordinates would otherwise stretch the result towards a
  // place it does not cover.
  if (IsRectEmpty(a)) *out = IsRectEmpty(b) ? RECT{} : *b;
  else if (IsRectEmpty(b)) *out = *a;
  else
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(out);
}

// a minus b, when what remains is a rectangle; else a itself.
QV_EXPORT BOOL WINAPI SubtractRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r = *a, cut;
  if (IntersectRect(&cut, a, b)) {
    // The rest is a rectangle only if the cut spans a full side and lies at an edge. {0,0,100,50}
    // minus {0,0,100,20} leaves {0,20,100,50}; minus {0,0,50,20} it would be an L, so a stays
    // whole. A complete cover moves top to bottom, which ends as the zero rectangle and FALSE.
    bool fullWidth = cut.left == a->left && cut.right == a->right;
    bool fullHeight = cut.top == a->top && cut.bottom == a->bottom;
    if (fullWidth && cut.top == a->top) r.top = cut.bottom;
    else if (fullWidth && cut.bottom == a->bottom) r.bottom = cut.top;
    else if (fullHeight && cut.left == a->left) r.left = cut.right;
    else if (fullHeight && cut.right == a->right) r.right = cut.left;
  }
  *out = IsRectEmpty(&r) ? RECT{} : r;
  return !IsRectEmpty(out);
}

}  // extern "C"
