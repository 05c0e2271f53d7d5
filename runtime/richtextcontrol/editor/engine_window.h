// The engine window's data block: its creation, the building and release of its document store
// on top of the store's own, the reaction to a new client size, and what all engine windows of
// the library share.
#pragma once
#include "document_records.h"
#include "layout/engine_shared.h"
#include "engine_context.h"

namespace richpane {

inline constexpr int RTCID_HEADER = 0xCA9, RTCID_FOOTER = 0xCAA, RTCID_PANE = 0xCAB, RTCID_FIELDEDIT = 0xCAC,
                     RTCID_CLIPVIEW = 0xCAE;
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
