#include "render_messages.h"

#include "layout/engine_message_ids.h"
#include "file_formats.h"
#include "font_table.h"
#include "layout/paint.h"

#include <cstring>
#include <string>

namespace richpane {
namespace {

using namespace engine_ids;

// The window's document emptied, as a host's select-all and clear would.
void ClearDocument(HWND window) {
  SendMessageW(window, IWM_SELECTALL, 0, 0);
  if (SendMessageW(window, WM_GETTEXTLENGTH, 0, 0) > 0) SendMessageW(window, WM_CLEAR, 0, 0);
}

// The record's RTF text imported into the emptied document.
void ImportRtfText(const EngineCall& c, const WCHAR* rtf) {
  if (!rtf) return;
  const size_t bytes = (std::char_traits<WCHAR>::length(rtf) + 1) * sizeof(WCHAR);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* target = block ? GlobalLock(block) : nullptr;
  if (target) {
    std::memcpy(target, rtf, bytes);
    GlobalUnlock(block);
    Formats().importFromMemory(c, block);
  }
  if (block) GlobalFree(block);
}

// The DC the text is laid out for; the font metrics go when its vertical resolution changed.
void FixLayoutDc(const EngineCall& c, HDC dc) {
  EditState* s = c.state;
  s->fixedPaintDc = dc;
  const LONG resolution = GetDeviceCaps(dc, LOGPIXELSY);
  LONG kept;
  std::memcpy(&kept, s->reserved288, sizeof kept);  // the resolution the metrics were taken at
  if (resolution == kept) return;
  std::memcpy(s->reserved288, &resolution, sizeof resolution);
  if (c.document->fontTable) c.document->fontTable->ReleaseMetrics();
}

// The reference DC's units mapped onto the target's pixels at the record's zoom.
void MapReferenceOntoTarget(const RenderRtfRecord& r) {
  const int zoom = r.zoom == 0 ? 100 : r.zoom;
  SetMapMode(r.target, MM_ANISOTROPIC);
  SetWindowExtEx(r.target, GetDeviceCaps(r.reference, LOGPIXELSX) * 100, GetDeviceCaps(r.reference, LOGPIXELSY) * 100,
                 nullptr);
  SetViewportExtEx(r.target, GetDeviceCaps(r.target, LOGPIXELSX) * zoom, GetDeviceCaps(r.target, LOGPIXELSY) * zoom,
                   nullptr);
}

// The shared frame of both rows: the view rectangle and the target's mapping are given back as
// they were, whatever the drawing did.
template <class Draw>
LRESULT Render(const EngineCall& c, bool toDc, Draw draw) {
  const auto* r = reinterpret_cast<const RenderRtfRecord*>(c.lParam);
  if (!c.state || !r || !r->target) return 0;
  EditState* s = c.state;
  const RECT savedView = s->viewRect;
  s->viewRect = RECT{0, 0, r->width, 100000};
  const HDC layoutDc = toDc && r->reference ? r->reference : r->target;
  const int savedDc = SaveDC(r->target);
  ClearDocument(c.window);
  FixLayoutDc(c, layoutDc);
  if (toDc && r->reference) MapReferenceOntoTarget(*r);
  ImportRtfText(c, r->rtf);
  const LRESULT result = draw(*r);
  s->viewRect = savedView;
  RestoreDC(r->target, savedDc);
  return result;
}

}  // namespace

LRESULT RenderRtfToDcRow(const EngineCall& c) {
  return Render(c, true, [&c](const RenderRtfRecord& r) {
    PaintIntoDcAt(c, r.target, r.x, r.y);
    return LRESULT(0);
  });
}

LRESULT RenderRtfHeightRow(const EngineCall& c) {
  return Render(c, false, [&c](const RenderRtfRecord& r) { return LRESULT(PaintIntoDcRange(c, r.target)); });
}

}  // namespace richpane
