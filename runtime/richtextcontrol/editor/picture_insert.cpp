/*
 * Turns a DIB, a metafile or a finished record into a picture run at the caret, and reads or
 * changes the picture found there. The insert functions work out a natural size, fill a
 * PictureObject and hand it to PlacePicture, which registers the handle with the document, stores
 * the record in the text heap and then updates caret, height, wrapping and view. The property
 * functions reach the stored record through LockedPicture and convert between document units and
 * screen pixels. Setters unlock the record before PictureChanged measures and repaints the line.
 */
#include "picture_insert.h"

#include "caret_format.h"
#include "cells.h"
#include "columns.h"
#include "devices.h"
#include "layout/downward.h"
#include "pagination.h"
#include "downward.h"
#include "measuring.h"
#include "picture_drawing.h"
#include "pictures.h"
#include "run_editing.h"
#include "runs.h"
#include "scrolling.h"
#include "sizing_frame.h"
#include "text_heap.h"
#include "view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace richpane {

namespace {

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }
bool Updates(const EditState* s) { return s->stateFlags & kStateUpdates; }

enum class Placed { kNo, kYes };

// The two values differ when the picture went in but the re-wrap failed: {kYes, 0}. The caller
// reports failure then, yet must not free the handle, because the document holds it.
struct Outcome {
  Placed placed;
  BOOL result;
};

// A record with a metafile handle counts as a metafile, whatever its dib holds. HandleOf makes the
// same choice, so handle and registry match.
GlobalArray** RegistryOf(Document* d, const PictureObject& p) { return p.metafile ? &d->metafiles : &d->dibs; }
const void* HandleOf(const PictureObject& p) {
  return p.metafile ? static_cast<const void*>(p.Metafile()) : static_cast<const void*>(p.Dib());
}

// The record goes into a new picture run at the caret; what follows is the caret, the line's
// height, the re-wrap and the view.
Outcome PlacePicture(const EngineContext& ctx, PictureObject record, BOOL advance, bool fromRecord) {
  EditState* s = ctx.state;
  // A record insertion skips this step: the undo list and the selection stay as the caller left
  // them.
  if (!fromRecord) {
    ClearUndoList(ctx.document);  // a picture insertion cannot be undone
    if (!ReplaceOrDropSelection(ctx)) return {Placed::kNo, 0};
  }
  MarkModified(ctx.window, s);
  record.style = s->caretStyle, record.colour = s->caretColour, record.font = s->caretFont;
  GlobalArray** registry = RegistryOf(ctx.document, record);
  // Registered first, so a failure here leaves nothing else to take back.
  if (!RegisterDocumentHandle(registry, HandleOf(record))) return {Placed::kNo, 0};
  TextHandle object = TextHeapAlloc(ctx.heap, sizeof(PictureObject));
  auto* stored = object ? static_cast<PictureObject*>(TextHeapLock(ctx.heap, object)) : nullptr;
  if (stored) {
    *stored = record;
    TextHeapUnlock(ctx.heap, object);
  }
  s->caretRunKind = kRunPicture;
  // Both earlier steps are taken back on failure: the heap object is freed and the handle leaves
  // the registry without being destroyed, so it is the caller's again.
  if (!stored || !InsertObjectAtCaret(ctx, kCharPicture, object)) {
    if (object) TextHeapFree(ctx.heap, object);
    UnregisterDocumentHandle(*registry, HandleOf(record));
    return {Placed::kNo, 0};
  }
  // The column moves before caretX is worked out from it; the other order would leave the caret
  // drawn in front of the picture.
  if (advance) ++s->caretColumn;
  s->caretX = CaretColumnToX(ctx);
  AddDocumentHeight(s, MeasureLineHeight(ctx, CaretLine(s), 1));
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  if (s->displayFlags & kDisplayWrap) {
    // -1 is a failed re-wrap with the picture already in place. An answer of 1 ends here with only
    // the scroll bar updated; other answers go on to pagination and repaint.
    LONG changed = ReformatFromLine(ctx, 0);
    if (changed == -1) return {Placed::kYes, 0};
    if (changed == 1) {
      if (Updates(s)) UpdateVScrollBar(ctx.window, s);
      return {Placed::kYes, 1};
    }
  }
  RestartPaginationAtCaret(s);
  RepaintView(ctx.window, s, 0);
  if (Updates(s)) UpdateVScrollBar(ctx.window, s);
  return {Placed::kYes, 1};
}

// Each side falls back to its natural size on its own, without scaling: width 200 and height 0 on
// a 100 by 50 picture give 200 by 50. heightBelow starts at 0, so the whole height lies above.
PictureObject NewRecord(WORD option, LONG width, LONG height, LONG naturalWidth, LONG naturalHeight) {
  PictureObject p{};
  p.naturalWidth = WORD(naturalWidth), p.naturalHeight = WORD(naturalHeight);
  p.displayWidth = WORD(width ? width : naturalWidth);
  p.heightAbove = WORD(height ? height : naturalHeight);
  p.sizeOption = option;
  return p;
}

// The logical resolution and device sizes of the window's drawing DC.
struct DrawingCaps {
  LONG pixelsX, pixelsY, horzRes, vertRes, horzSize, vertSize;
};
DrawingCaps Caps(HWND window, const EditState* s) {
  HDC dc = DrawingDc(window, s);
  DrawingCaps c{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, HORZRES),
                GetDeviceCaps(dc, VERTRES),    GetDeviceCaps(dc, HORZSIZE),   GetDeviceCaps(dc, VERTSIZE)};
  ReleaseDrawing(window, s, dc);
  return c;
}

// The run holding the caret column when it is a picture.
struct CaretPicture {
  RunRecord run{};
  bool found = false;
};
// The column must lie inside the run: a picture run at column 4 with length 1 is found at column 4
// but not at 5, so a caret just behind a picture finds none.
CaretPicture PictureAtCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  CaretPicture p;
  WORD start = 0;
  CellPos pos{};
  if (!FindRunAtPosition(ctx.document, ctx.heap, CaretLine(s), s->caretColumn, &start, &pos)) return p;
  p.run = ReadRunUnlocked(ctx.document, ctx.heap, pos);
  p.found = p.run.kind == kRunPicture && s->caretColumn < start + p.run.length;
  return p;
}

// A picture record at the caret, locked for the scope.
class LockedPicture {
 public:
  // Tests false both when no picture is at the caret and when its record cannot be locked; the
  // destructor then unlocks nothing.
  LockedPicture(const EngineContext& ctx) : heap_(ctx.heap) {
    CaretPicture at = PictureAtCaret(ctx);
    if (at.found) h_ = at.run.Object(), p_ = static_cast<PictureObject*>(TextHeapLock(ctx.heap, h_));
  }
  ~LockedPicture() {
    if (p_) TextHeapUnlock(heap_, h_);
  }
  // A copy would unlock the same record twice.
  LockedPicture(const LockedPicture&) = delete;
  LockedPicture& operator=(const LockedPicture&) = delete;
  PictureObject* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  TextHeap* heap_;
  TextHandle h_ = 0;
  PictureObject* p_ = nullptr;
};

// Document units to screen pixels and back, through the printer's resolution and ratio.
LONG UnitsToScreen(const EditState* s, LONG units, LONG dpi, LONG ratio) {
  return PrinterToScreen(UnitsToPrinter(units, dpi, s->unitsPerInch), ratio);
}
// The steps of UnitsToScreen in reverse order. Rounding may keep a value from coming back exactly.
LONG ScreenToUnits(const EditState* s, LONG pixels, LONG dpi, LONG ratio) {
  return PrinterToUnits(ScreenToPrinter(pixels, ratio), dpi, s->unitsPerInch);
}
// Read from the state's device at each call; the metrics in the caller's context are not used.
PageMetrics Page(const EditState* s) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  return record.metrics;
}

// The setters' common end: the caret line measured again, the caret format and the view.
BOOL PictureChanged(const EngineContext& ctx) {
  EditState* s = ctx.state;
  AddDocumentHeight(s, MeasureLineHeight(ctx, CaretLine(s), 1));
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
  RepaintView(ctx.window, s, 0);
  return 1;
}

}  // namespace

// Owns `dib` from the call on: it is freed when unusable or not placed, so the caller must not
// touch it after either answer.
BOOL InsertPictureDib(const EngineContext& ctx, HGLOBAL dib, BOOL advance, WORD option, LONG width, LONG height) {
  if (!dib) return 0;
  auto* header = IsUsableDib(dib) ? static_cast<BITMAPINFOHEADER*>(GlobalLock(dib)) : nullptr;
  if (!header) return GlobalFree(dib), 0;
  LONG naturalWidth, naturalHeight;
  if (header->biSize >= sizeof(BITMAPINFOHEADER)) {
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 units of
    // 4 bytes, so 32 bytes a row and 640 for 20 rows. abs is needed because a top-down DIB has a
    // negative height.
    if (header->biSizeImage == 0)
      header->biSizeImage =
          DWORD((header->biBitCount * header->biWidth + 31) / 32) * DWORD(std::abs(header->biHeight)) * 4;
    naturalWidth = header->biWidth, naturalHeight = std::abs(header->biHeight);
  } else {
    // A smaller biSize marks the older core header, whose width and height are 16-bit fields at
    // other offsets.
    const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(header);
    naturalWidth = core->bcWidth, naturalHeight = core->bcHeight;
  }
  GlobalUnlock(dib);
  PictureObject record = NewRecord(option, width, height, naturalWidth, naturalHeight);
  record.dib = UINT64(reinterpret_cast<ULONG_PTR>(dib));
  Outcome done = PlacePicture(ctx, record, advance, false);
  if (done.placed == Placed::kNo) GlobalFree(dib);
  return done.result;
}

// Owns the metafile as InsertPictureDib owns its DIB. With a placeable header, the natural size
// passed in is replaced by one worked out from its bounds.
BOOL InsertMetafilePicture(const EngineContext& ctx, HMETAFILE metafile, BOOL advance, WORD option, LONG width,
                           LONG height, LONG naturalWidth, LONG naturalHeight, const PlaceableHeader* placeable) {
  if (!metafile) return 0;
  PictureObject record{};
  if (placeable) {
    // Would be a division by zero below; the metafile is deleted because it is already owned here.
    if (placeable->unitsPerInch == 0) return DeleteMetaFile(metafile), 0;
    DrawingCaps caps = Caps(ctx.window, ctx.state);
    const LONG upi = placeable->unitsPerInch;
    // Bounds 2880 wide at 1440 units per inch on a 96 dpi screen give (96 * 2880 * 10 + 5) / 14400
    // = 192 pixels.
    naturalWidth = (caps.pixelsX * (placeable->right - placeable->left) * 10 + 5) / (upi * 10);
    naturalHeight = (caps.pixelsY * (placeable->bottom - placeable->top) * 10 + 5) / (upi * 10);
  }
  record = NewRecord(option, width, height, naturalWidth, naturalHeight);
  if (placeable) {
    record.placeable[0] = placeable->left, record.placeable[1] = placeable->top;
    record.placeable[2] = placeable->right, record.placeable[3] = placeable->bottom;
  }
  record.metafile = UINT64(reinterpret_cast<ULONG_PTR>(metafile));
  Outcome done = PlacePicture(ctx, record, advance, false);
  if (done.placed == Placed::kNo) DeleteMetaFile(metafile);
  return done.result;
}

BOOL InsertMetafilePict(const EngineContext& ctx, HGLOBAL block) {
  const auto* picture = block ? static_cast<const METAFILEPICT*>(GlobalLock(block)) : nullptr;
  if (!picture) return 0;
  // Copied out so that the block can be unlocked at once, before any of the returns below.
  const METAFILEPICT mfp = *picture;
  GlobalUnlock(block);
  // 64 bits: extents from outside may be anything.
  LONGLONG width = 0, height = 0;
  const LONGLONG x = mfp.xExt, y = mfp.yExt;
  const bool anisotropic = mfp.mm == MM_ANISOTROPIC;
  // MM_ANISOTROPIC extents may be 0 (no size suggested) or negative (only a ratio). One side is
  // then set to 300 and the other follows: -200 by -100 gives 300 by 150.
  if (anisotropic && (x == 0 || y == 0)) {
    width = height = 300;
  } else if (anisotropic && x < 0) {
    width = 300, height = std::llabs(y * 300 / x);
  } else if (anisotropic && y < 0) {
    height = 300, width = std::llabs(x * 300 / y);
  } else {
    DrawingCaps caps = Caps(ctx.window, ctx.state);
    if (caps.horzSize == 0 || caps.vertSize == 0) return 0;  // no size to measure hundredths of a millimetre by
    // Extents here are hundredths of a millimetre: 5000 on a screen 1920 pixels and 480 mm wide is
    // 5000 * 1920 / 48000 = 200 pixels.
    width = x * caps.horzRes / (LONGLONG(caps.horzSize) * 100);
    height = y * caps.vertRes / (LONGLONG(caps.vertSize) * 100);
  }
  HMETAFILE copy = CopyMetaFileW(mfp.hMF, nullptr);
  if (!copy) return 0;
  // The copy is handed over and needs no cleanup here. The display sizes of 0 make the computed
  // size the displayed one as well.
  return InsertMetafilePicture(ctx, copy, 0, mfp.mm == MM_ISOTROPIC ? 2 : 1, 0, 0, LONG(width), LONG(height), nullptr);
}

// A record whose picture a re-wrap could not follow is in the document all the same: it answers 1.
BOOL InsertPictureRecord(const EngineContext& ctx, const PictureObject* record, BOOL advance) {
  if (!record || (!record->metafile && !record->dib)) return 0;
  Outcome done = PlacePicture(ctx, *record, advance, true);
  return done.placed == Placed::kYes;
}

BOOL SetPictureSizeOption(const EngineContext& ctx, WORD option) {
  {
    LockedPicture p(ctx);
    if (!p) return 0;
    p->sizeOption = option;
  }
  MarkModified(ctx.window, ctx.state);
  return PictureChanged(ctx);
}

BOOL SetPictureSize(const EngineContext& ctx, DWORD size) {
  EditState* s = ctx.state;
  const PageMetrics m = Page(s);
  {
    LockedPicture p(ctx);
    if (!p) return 0;
    p->displayWidth = WORD(UnitsToScreen(s, LOWORD(size), m.dpiX, m.ratioX));
    const LONG h = UnitsToScreen(s, HIWORD(size), m.dpiY, m.ratioY);
    const LONG above = p->heightAbove, below = p->heightBelow;
    // With nothing below, the new height goes wholly to heightAbove, as NewRecord sets it up.
    if (below == 0) {
      p->heightAbove = WORD(h);
    } else if (above != 0) {
      LONG newAbove = std::min<LONG>(h, h * (above * 1000 / below) / 1000);
      p->heightAbove = WORD(newAbove), p->heightBelow = WORD(h - newAbove);
    } else {
      p->heightBelow = WORD(h);
    }
  }
  MarkModified(ctx.window, s);
  PictureChanged(ctx);
  // A sizing frame on show was placed for the old size, so it is updated after the line has been
  // measured again.
  if (s->transientFlags & kTransientPictureSizing)
    UpdatePictureFrame(EngineContext{nullptr, ctx.document, s, ctx.heap});
  return 1;
}

BOOL SetPictureOffset(const EngineContext& ctx, DWORD offset) {
  EditState* s = ctx.state;
  const PageMetrics m = Page(s);
  {
    LockedPicture p(ctx);
    if (!p) return 0;
    // The cast to SHORT keeps the sign: a low word of 0xFFF0 is -16, where LOWORD alone would give
    // 65520.
    p->offsetX = SHORT(UnitsToScreen(s, SHORT(LOWORD(offset)), m.dpiX, m.ratioX));
    p->offsetY = SHORT(UnitsToScreen(s, SHORT(HIWORD(offset)), m.dpiY, m.ratioY));
  }
  MarkModified(ctx.window, s);
  return PictureChanged(ctx);
}

WORD GetPictureSizeOption(const EngineContext& ctx) {
  LockedPicture p(ctx);
  return p ? p->sizeOption : kNoPictureOption;
}

DWORD GetPictureSize(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LockedPicture p(ctx);
  if (!p) return kNoPictureSize;
  const PageMetrics m = Page(s);
  WORD width = WORD(ScreenToUnits(s, p->displayWidth, m.dpiX, m.ratioX));
  // The two parts are added before conversion, so the height is rounded once and not per part.
  WORD height = WORD(ScreenToUnits(s, p->heightAbove + p->heightBelow, m.dpiY, m.ratioY));
  return DWORD(height) << 16 | width;
}

DWORD GetPictureOffset(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LockedPicture p(ctx);
  if (!p) return kNoPictureSize;
  const PageMetrics m = Page(s);
  WORD x = WORD(ScreenToUnits(s, p->offsetX, m.dpiX, m.ratioX));
  WORD y = WORD(ScreenToUnits(s, p->offsetY, m.dpiY, m.ratioY));
  // x is already a WORD here, so a negative one, such as -16 as 0xFFF0, does not spill its sign
  // bits into y.
  return DWORD(y) << 16 | x;
}

}  // namespace richpane
