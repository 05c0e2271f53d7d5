#include "pictures.h"

#include "downward.h"

#include "containers.h"
#include "qvbase.h"

#include <algorithm>

namespace richpane {

namespace {

LONG VisibleLength(LONG offset, LONG display, LONG natural) {
  LONG visible = offset > 0 ? std::max<LONG>(0, display - offset) : offset < 0 ? std::max<LONG>(0, natural + offset) : display;
  return std::min(visible, natural);
}

DWORD HandleKey(const void* handle) { return DWORD(reinterpret_cast<ULONG_PTR>(handle)); }

// Each handle a register holds, given to `release`.
template <typename Release>
void ReleaseEachHandle(const GlobalArray* array, Release release) {
  if (!array) return;
  const auto* values = static_cast<const DWORD*>(GlobalLock(array->block));
  for (WORD i = 0; values && i < array->count; ++i) release(ULONG_PTR(values[i]));
  if (values) GlobalUnlock(array->block);
}

}  // namespace

SIZE PictureVisibleExtent(const PictureObject* p) {
  if (!p) return SIZE{0, 0};
  return SIZE{VisibleLength(p->offsetX, p->displayWidth, p->naturalWidth),
              VisibleLength(p->offsetY, p->heightAbove + p->heightBelow, p->naturalHeight)};
}

RECT PictureObjectRect(const RECT& box, const PictureObject* p, LONG x, LONG y) {
  SIZE visible = PictureVisibleExtent(p);
  LONG width = std::min<LONG>(visible.cx, box.right - box.left);
  LONG height = std::min<LONG>(visible.cy, box.bottom - box.top);
  LONG ox = p ? p->offsetX : 0, oy = p ? p->offsetY : 0;
  LONG left = std::max<LONG>(box.left, ox >= 0 ? x + ox : x);
  LONG top = std::max<LONG>(box.top, oy >= 0 ? y + oy : y);
  return RECT{left, top, left + width, top + height};
}

LONG UnitsToPrinter(LONG units, LONG dpi, LONG unitsPerInch) { return ScaleMirrored(units, dpi, unitsPerInch); }
LONG PrinterToUnits(LONG pixels, LONG dpi, LONG unitsPerInch) { return ScaleMirrored(pixels, unitsPerInch, dpi); }
LONG PrinterToScreen(LONG pixels, LONG ratio) { return ScaleMirrored(pixels, 1000, ratio); }
LONG ScreenToPrinter(LONG pixels, LONG ratio) { return ScaleMirrored(pixels, ratio, 1000); }

BOOL RegisterDocumentHandle(GlobalArray** array, const void* handle) {
  if (!*array) {
    *array = static_cast<GlobalArray*>(HostAlloc(sizeof(GlobalArray)));
    if (!*array) return 0;
    GlobalArrayInitIntArray(*array);
    (*array)->flags |= kArrayOrdered;
  }
  return GlobalArrayInsertInt(*array, HandleKey(handle)) != kArrayFailed;
}

void UnregisterDocumentHandle(GlobalArray* array, const void* handle) {
  if (!array) return;
  DWORD key = HandleKey(handle);
  WORD index = GlobalArrayFind(array, &key);
  if (index != kArrayFailed) GlobalArrayRemoveAt(array, index);
}

void FreeDocumentPictures(Document* document) {
  ReleaseEachHandle(document->dibs, [](ULONG_PTR h) { GlobalFree(reinterpret_cast<HGLOBAL>(h)); });
  ReleaseEachHandle(document->metafiles, [](ULONG_PTR h) { DeleteMetaFile(reinterpret_cast<HMETAFILE>(h)); });
  ReleaseDocumentHandles(&document->dibs);
  ReleaseDocumentHandles(&document->metafiles);
}

void ReleaseDocumentHandles(GlobalArray** array) {
  if (!*array) return;
  GlobalArrayRelease(*array);
  HostFree(*array);
  *array = nullptr;
}

}  // namespace richpane
