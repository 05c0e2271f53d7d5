/*
 * Keeps the sizing frame around the object or field at the caret and applies a dragged frame to
 * the document. The rectangle lives in the edit state: UpdatePictureFrame computes it from the
 * caret and the record, the drawing and hit-test functions read it, and ResizePicture compares it
 * with the stored size. EnterPictureSizing must succeed first, since it sets the frame, the choice
 * of handles and the sizing flag. After a resize the line is measured again and the frame rebuilt,
 * so that both match the stored record.
 */
#include "sizing_frame.h"

#include "field_widths.h"

#include "caret.h"
#include "cells.h"
#include "columns.h"
#include "devices.h"
#include "downward.h"
#include "measuring.h"
#include "pictures.h"
#include "runs.h"
#include "view.h"

#include <algorithm>

namespace richpane {

namespace {

// The side of a handle square, shared by drawing and hit testing so that the clickable area is the
// visible one.
constexpr LONG kHandle = 6;

struct CaretObject {
  RunRecord run{};
  LineRecord line{};
  bool found = false;
};

// Returns copies of the line and run records; the object itself is not locked, so callers lock it
// through the run. The line is filled in even when no run is found.
CaretObject ObjectAtCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  CaretObject o;
  CellPos linePos{s->caretLineBlock, s->caretLineOffset};
  WORD start = 0;
  CellPos runPos{};
  o.line = ReadLine(ctx.document, ctx.heap, linePos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (s->caretColumn >= o.line.charCount) return o;  // at the line's end no run holds the caret
  if (!FindRunAtPosition(ctx.document, ctx.heap, linePos, s->caretColumn, &start, &runPos)) return o;
  o.run = ReadRun(ctx.document, ctx.heap, runPos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  o.found = true;
  return o;
}

// The object's display width and heights (pictures, line-drawing and window objects alike).
struct Sized {
  WORD width, above, below;
};

// Only a field that is bound and not fixed in width has no frame, since its width follows its
// value and cannot be dragged.
bool FrameForField(const FieldRecord* f) { return (f->attributes & (kFieldBound | kFieldFixedWidth)) != kFieldBound; }

// The frame as drawn and tested: in view-only scrolling it is kept relative to the caret line.
bool FrameInView(const EditState* s, RECT* r) {
  *r = s->pictureFrame;
  if (!(s->modeFlags & kModeViewOnlyScrolling)) return true;
  // The frame is stored for a view standing at the caret, where the offset is minus the caret's y
  // and the shift is zero. With the caret at 40 and an offset of -10, the frame is moved up by 30.
  LONG offset = LONG(s->viewOffsetLow);
  if ((offset > 0 && offset > r->bottom - r->top) || (offset < 0 && -offset > s->viewRect.bottom)) return false;
  OffsetRect(r, 0, -(offset + s->caretY));
  return true;
}

// The handle squares: rows top, middle, bottom; columns left, middle, right.
RECT HandleSquare(const RECT& f, int row, int column, SIZE size) {
  // The squares lie inside the frame: from 10 to 110 with a size of 6, they start at 10, 57 and
  // 104.
  LONG xs[3] = {f.left, f.left + (f.right - f.left - size.cx) / 2, f.right - size.cx};
  LONG ys[3] = {f.top, f.top + (f.bottom - f.top - size.cy) / 2, f.bottom - size.cy};
  return RECT{xs[column], ys[row], xs[column] + size.cx, ys[row] + size.cy};
}
// Codes 1 to 4 are the top, right, bottom and left edges, 5 to 8 the corners clockwise from the
// top right, and 9 the centre. SizingCursorId relies on the same numbering.
constexpr SHORT kCodes[3][3] = {{8, 1, 5}, {4, 9, 2}, {7, 3, 6}};

HDC DrawingDc(HWND window, const EditState* s, bool* release) {
  *release = false;
  // A device context held by the state is used first and must not be released; only one obtained
  // from GetDC is reported for release.
  if ((s->windowFlags & kWindowFixedDc) && s->fixedPaintDc) return s->fixedPaintDc;
  if (s->suppliedPaintDc) return s->suppliedPaintDc;
  *release = true;
  return GetDC(window);
}

void ShiftAgainstBaseline(LONG d, LONG& a, LONG& b) {
  // Dragged down by d: height moves from above the baseline to below it (and back for d < 0).
  if (d > 0) {
    // The total height is kept: 30 above and 10 below, dragged down by 12, become 18 and 22.
    // Dragged by 35, everything ends up below, 0 and 40.
    if (a < d) b = a + b, a = 0;
    else a -= d, b += d;
  } else if (d < 0) {
    if (b < -d) a = a + b, b = 0;
    else a += -d, b -= -d;
  }
}

void ApplyToObject(EditState* s, const LineRecord& line, WORD kind, LONG& width, LONG& a, LONG& b,
                   PictureObject* picture) {
  const RECT& f = s->pictureFrame;
  LONG la = line.heightAbove, yc = s->caretY;
  // An object lower than its line's part above the baseline starts beneath the line's top; this is
  // that gap.
  LONG lift = la > a ? la - a : 0;
  // The same size means that the frame was moved, not stretched, so only the split at the baseline
  // changes.
  if (f.right - f.left == width && a + b == f.bottom - f.top) {
    ShiftAgainstBaseline(f.top - lift - yc, a, b);
    return;
  }
  width = f.right - f.left;
  // How far the top edge was dragged, positive downwards. With the caret at 100 and a gap of 20,
  // the untouched top is 120, so a top at 110 gives -10 and adds 10 above the baseline.
  LONG c = f.top - yc - lift;
  if (c > 0) {
    // A picture's top edge can be dragged through the baseline: 10 above and 20 below, dragged by
    // 15, leave 0 and 15. Otherwise the part above just stops at zero.
    if (kind == kRunPicture && b != 0 && a <= c) b = std::max<LONG>(0, b - (c - a)), a = 0;
    else a = std::max<LONG>(0, a - c);
  } else if (c < 0) {
    a += -c;
  } else {
    // The top edge did not move, so the change in height comes from the bottom edge.
    LONG e = f.bottom - b - a - f.top;
    if (e > 0) {
      if (b != 0 || kind == kRunWindowObject) b += e;
      else a += e;
    } else if (e < 0) {
      // Shrinking uses up the part below the baseline first: 30 above and 5 below, reduced by 8,
      // leave 27 and 0.
      if (b > -e) b += e;
      else if (b != 0) a = std::max<LONG>(0, a + b + e), b = 0;
      else a = std::max<LONG>(0, a + e);
    }
  }
  if (picture && picture->sizeOption == 0) {
    // The offsets change by as much as the top and left edges moved, in the opposite direction.
    picture->offsetY = SHORT(picture->offsetY - c);
    picture->offsetX = SHORT(picture->offsetX + (s->caretX - f.left));
  }
}

}  // namespace

// Returns 0 and leaves the stored frame as it was when the caret's run has no frame or its record
// cannot be locked.
BOOL UpdatePictureFrame(const EngineContext& ctx) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  CaretObject o = ObjectAtCaret(ctx);
  if (!o.found) return 0;
  RECT f{s->caretX, s->caretY, 0, 0};
  WORD kind = o.run.kind;
  if (kind == kRunLineDrawing || kind == kRunPicture || kind == kRunWindowObject) {
    const auto* object = static_cast<const ObjectRecord*>(TextHeapLock(ctx.heap, o.run.Object()));
    if (!object) return 0;
    // Objects stand on the baseline, so one with 30 above it in a line with 50 starts 20 lower
    // than the line.
    if (object->heightAbove < o.line.heightAbove) f.top += o.line.heightAbove - object->heightAbove;
    f.right = f.left + object->width;
    f.bottom = f.top + object->heightAbove + object->heightBelow;
    TextHeapUnlock(ctx.heap, o.run.Object());
  } else if (kind >= kRunFirstHostField) {
    const auto* field = static_cast<const FieldRecord*>(TextHeapLock(ctx.heap, o.run.Object()));
    if (!field) return 0;
    bool framed = FrameForField(field);
    PageMetricsRecord own;
    // The device's metrics are fetched only when the caller gave none; the local record has to
    // outlive the conversion below.
    if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;
    f.right = f.left + PrinterToScreen(field->width, metrics->ratioX);
    // A field's frame is as high as its whole line, so only its width can differ from its
    // neighbours'.
    f.bottom = f.top + o.line.heightAbove + o.line.heightBelow;
    TextHeapUnlock(ctx.heap, o.run.Object());
    if (!framed) return 0;
  } else {
    return 0;
  }
  s->pictureFrame = f;
  return 1;
}

BOOL EnterPictureSizing(const EngineContext& ctx) {
  EditState* s = ctx.state;
  if (!UpdatePictureFrame(EngineContext{nullptr, ctx.document, s, ctx.heap})) return 0;
  // Must be set before the frame is drawn, since a field then shows only its right middle handle,
  // its width being all that can change.
  s->pictureFrameWord = s->caretRunKind >= kRunFirstHostField ? 1 : 0;
  bool release = false;
  HDC dc = DrawingDc(ctx.window, s, &release);
  DrawPictureFrame(dc, s);
  if (release) ReleaseDC(ctx.window, dc);
  s->transientFlags |= kTransientPictureSizing;
  s->savedClassCursor = HCURSOR(GetClassLongPtrW(ctx.window, GCLP_HCURSOR));
  // The cursor belongs to the window class and so changes for all its windows; the old one was
  // saved just before so that it can be put back.
  SetClassLongPtrW(ctx.window, GCLP_HCURSOR, LONG_PTR(LoadCursorW(nullptr, IDC_ARROW)));
  return 1;
}

void DrawPictureFrame(HDC dc, EditState* s) {
  RECT f;
  if (!FrameInView(s, &f)) return;
  // Saving the context lets a single restore at the end undo the clipping, brush and pen together.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, std::max<LONG>(0, f.left), std::max<LONG>(0, f.top), f.right, f.bottom);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, f.left, f.top, f.right, f.bottom);
  HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      if (s->pictureFrameWord && kCodes[row][column] != 2) continue;
      RECT square = HandleSquare(f, row, column, SIZE{kHandle, kHandle});
      FillRect(dc, &square, black);
    }
  RestoreDC(dc, saved);
}

void DrawXorRect(HDC dc, const RECT* r) {
  HGDIOBJ previous = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  LONG w = r->right - r->left, h = r->bottom - r->top;
  // Drawing the same rectangle again removes it. The corners belong to the horizontal strips, and
  // the side strips start one pixel further in so that the corners are not inverted twice.
  PatBlt(dc, r->left, r->top, w, 1, PATINVERT);
  if (h > 1) PatBlt(dc, r->left, r->bottom - 1, w, 1, PATINVERT);
  if (h > 2) {
    PatBlt(dc, r->left, r->top + 1, 1, h - 2, PATINVERT);
    PatBlt(dc, r->right - 1, r->top + 1, 1, h - 2, PATINVERT);
  }
  SelectObject(dc, previous);
}

void XorPictureFrame(HDC dc, EditState* s) {
  RECT f;
  if (FrameInView(s, &f)) DrawXorRect(dc, &f);
}

void DrawDottedFrame(HDC dc, SIZE handle, EditState* s) {
  // Takes the stored frame without the view-only shift and draws all nine handles, for fields too.
  const RECT& f = s->pictureFrame;
  HPEN pen = CreatePen(PS_DOT, 1, 0x7F7F7F);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, f.left, f.top, f.right, f.bottom);
  HBRUSH grey = HBRUSH(GetStockObject(DKGRAY_BRUSH));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      RECT square = HandleSquare(f, row, column, handle);
      FillRect(dc, &square, grey);
    }
  // The pen has to be out of the context before it can be deleted; the stock brushes need no
  // deletion.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
}

// Returns 0 outside the frame, 10 inside it but off the handles, otherwise the handle's code. The
// offsets are written only when a handle is hit.
SHORT PictureFrame::HitTestHandle(EditState* s, POINT p, LONG* offsetX, LONG* offsetY) {
  if (!Contains(s, p)) return 0;
  RECT f;
  FrameInView(s, &f);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      if (s->pictureFrameWord && kCodes[row][column] != 2) continue;
      RECT square = HandleSquare(f, row, column, SIZE{kHandle, kHandle});
      if (!PtInRect(&square, p)) continue;
      *offsetX = column == 0 ? square.left - p.x : column == 2 ? square.right - p.x : 0;
      *offsetY = row == 0 ? square.top - p.y : row == 2 ? square.bottom - p.y : 0;
      // The offsets lead from the point to the edge being dragged, so that the edge need not jump
      // to the mouse: a left edge at 10 grabbed at 13 gives -3. A middle row or column gives 0 for
      // its axis.
      return kCodes[row][column];
    }
  return 10;
}

BOOL PictureFrame::Contains(EditState* s, POINT p) {
  RECT f;
  return FrameInView(s, &f) && PtInRect(&f, p);
}

namespace {

// The dragged width of an input field given to every field of its id; 0 for a field without a frame.
bool ResizeField(const EngineContext& ctx, const RunRecord& run) {
  EditState* s = ctx.state;
  const auto* field = static_cast<const FieldRecord*>(TextHeapLock(ctx.heap, run.Object()));
  if (!field) return false;
  bool framed = FrameForField(field);
  WORD width = field->width;
  TextHeapUnlock(ctx.heap, run.Object());
  if (!framed) return false;
  PageMetricsRecord own;
  GetPageMetrics(s->deviceIndex, &own);
  LONG dragged = ScreenToPrinter(s->pictureFrame.right - s->pictureFrame.left, own.metrics.ratioX);
  // Both widths are compared in printer units, so a drag too small to change the converted width
  // only puts the frame back and repaints.
  if (dragged == width) {
    UpdatePictureFrame(EngineContext{nullptr, ctx.document, s, ctx.heap, nullptr, &own.metrics});
    RepaintView(ctx.window, s, 0);
    return true;
  }
  // A field's run kind serves as its id, which is how the other fields that share it are found.
  const WORD ids[] = {1, run.kind};
  RecomputeFieldWidths(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &own.metrics}, ids, dragged,
                       FALSE);
  return true;
}

}  // namespace

BOOL ResizePicture(const EngineContext& ctx) {
  EditState* s = ctx.state;
  CaretObject o = ObjectAtCaret(ctx);
  if (!o.found) return 0;
  WORD kind = o.run.kind;
  if (kind == kRunLineDrawing) {
    RepaintView(ctx.window, s, 0);
  } else if (kind == kRunPicture || kind == kRunWindowObject) {
    auto* object = static_cast<ObjectRecord*>(TextHeapLock(ctx.heap, o.run.Object()));
    if (!object) return 0;
    LONG width = object->width, a = object->heightAbove, b = object->heightBelow;
    ApplyToObject(s, o.line, kind, width, a, b,
                  kind == kRunPicture ? reinterpret_cast<PictureObject*>(object) : nullptr);
    // A frame dragged past its opposite side has a negative width, which would wrap to a large
    // WORD.
    object->width = WORD(std::max<LONG>(0, width));
    object->heightAbove = WORD(a), object->heightBelow = WORD(b);
    // The new size is in the record before the line is measured; the caret's x and then the frame
    // follow from that, so this order matters.
    TextHeapUnlock(ctx.heap, o.run.Object());
    s->pictureFrame.top = s->caretY;
    CellPos line{s->caretLineBlock, s->caretLineOffset};
    AddDocumentHeight(s, MeasureLineHeight(ctx, line, 0));
    s->caretX = CaretColumnToX(ctx);
    UpdatePictureFrame(EngineContext{nullptr, ctx.document, s, ctx.heap});
    NotifyParent(ctx.window, IWN_PICTURESIZED, s);
    RepaintView(ctx.window, s, 0);
  } else if (kind >= kRunFirstHostField) {
    if (!ResizeField(ctx, o.run)) return 0;
  } else {
    return 0;
  }
  // Reached by each successful path, including a line drawing that was only repainted and a field
  // whose width stayed the same.
  MarkModified(ctx.window, s);
  return 1;
}

// Opposite handles share a cursor, such as top and bottom or two facing corners. The hit-test
// results 0 and 10 give 0, meaning no sizing cursor.
WORD SizingCursorId(SHORT handle) {
  switch (handle) {
    case 1:
    case 3: return 12;
    case 2:
    case 4: return 11;
    case 5:
    case 7: return 13;
    case 6:
    case 8: return 14;
    case 9: return 15;
    default: return 0;
  }
}

}  // namespace richpane
