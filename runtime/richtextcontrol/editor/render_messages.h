// The rendering rows: the window's document replaced by a host's RTF text and drawn into the
// host's device context.
#pragma once
#include "engine_call.h"

namespace richpane {

// The host's record (lParam of the rendering rows).
struct RenderRtfRecord {
  HDC target;
  HDC reference;     // null: the target lays the text out
  const WCHAR* rtf;  // zero-terminated
  LONG y, x;         // where the text is drawn in the target
  LONG width;        // of the text area, in document units
  BYTE reserved36[16];
  SHORT zoom;  // percent; 0 means 100
};
static_assert(offsetof(RenderRtfRecord, reference) == 8 && offsetof(RenderRtfRecord, rtf) == 16 &&
              offsetof(RenderRtfRecord, y) == 24 && offsetof(RenderRtfRecord, x) == 28 &&
              offsetof(RenderRtfRecord, width) == 32 && offsetof(RenderRtfRecord, zoom) == 52);

LRESULT RenderRtfToDcRow(const EngineCall& c);
LRESULT RenderRtfHeightRow(const EngineCall& c);

}  // namespace richpane
