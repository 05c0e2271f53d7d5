// The engine window's data block: its creation, the building and release of its document store
// on top of the store's own, the reaction to a new client size, and what all engine windows of
// the library share.
#pragma once
#include "document_records.h"
#include "layout/engine_shared.h"
#include "engine_context.h"

namespace richpane {

// Ids of the container's children, also their "RTC_WindowID" property.
enum RtcChildId : WORD {
  RTCID_ENGINE = 3232,
  RTCID_TABBAR = 3238,
  RTCID_RULER = 3239,
  RTCID_TOOLBAR = 3240,
  RTCID_HEADER = 3241,
  RTCID_FOOTER = 3242,
  RTCID_PANE = 3243,
  RTCID_FIELDEDIT = 3244,
  RTCID_CONVERTER = 3245,  // the RTF converter window, whose events reach ConverterEventProc
  RTCID_CLIPVIEW = 3246,
  RTCID_PREVIEW = 3256,
};
inline constexpr WORD kNoDeviceEntry = 0xFFFF;  // released at WM_ENDSESSION

// 1 success, 0 failure (IWN_INITFAILED sent; the window stays, without a ready store or block).
BOOL OnCreate(HWND window, HGLOBAL* slot, const CREATESTRUCTW* create);
BOOL InitDocumentStore(const EngineContext& ctx, const PageMetricsRecord* metrics);
void FreeDocumentStore(const EngineContext& ctx);
// `packedSize`: width in the low 32 bits, height in the high 32 bits.
void OnSize(const EngineContext& ctx, const PageMetricsRecord* metrics, UINT sizeType, ULONGLONG packedSize);

// The drawing DC of the window: the fixed DC, else the supplied paint DC, else the window's own
// (released by ReleaseDrawingDc).
HDC GetDrawingDc(HWND window, const EditState* state);
void ReleaseDrawingDc(HWND window, const EditState* state, HDC dc);

}  // namespace richpane
