// The print preview: a frame over the engine window's client area holding a panel (page number,
// paper size, margins, page buttons) and a monitor that draws the caret's page with the printing
// code, in printer device units mapped onto the window.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

using PreviewPagePainter = void(CALLBACK*)(HWND window, PrintPageRange* page);

// The caller's record of IWM_SHOWPREVIEWEX (all zero for IWM_SHOWPREVIEW).
struct PreviewRecord {
  HGLOBAL data;  // the engine window's EditWindowData, written when the preview opens
  HWND headerWindow, footerWindow;
  PreviewPagePainter painter;
};

// The frame's data (a movable block in the frame's extra bytes at 8).
struct PreviewFrameData {
  HWND panel, monitor;
  HFONT font;
  SHORT panelBottom, panelRight;                           // the panel's extent in the frame, each + 1
  WORD paperWidth, paperHeight, left, top, right, bottom;  // document units
  LONG refresh;                                            // the measures are read again
  LONG drawFrame;  // the picture's sizing frame was shown when the preview opened
  SHORT handleWidth, handleHeight;
  HBITMAP buttons[4];
  DLGPROC panelProc;
  PreviewPagePainter painter;
  PrintPageRange page;
  WORD framePage;  // the page the sizing frame stands on
};

inline constexpr int kPreviewFrameId = 0xCB8, kPreviewMonitorId = 0xCB0;
inline constexpr WORD kPreviewPanel = 100, kPaperWidthItem = 101, kPaperHeightItem = 102, kTopItem = 103,
                      kLeftItem = 104, kRightItem = 105, kBottomItem = 106, kPageBoxItem = 107, kPageButtons = 108;
inline constexpr WORD kPreviousPageBitmap = 61, kNextPageBitmap = 62, kPreviousPageGrey = 63, kNextPageGrey = 64;

// The monitor placed in the frame to the paper's proportions.
void LayoutPreviewFrame(HWND frame, PreviewFrameData* data);
// After a page setup change: the measures read again and the frame laid out.
void RelayoutPreview(HWND preview);

extern "C" {
QV_EXPORT LRESULT CALLBACK IWPreviewWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LRESULT CALLBACK IWPreviewMonitorWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK IWPreviewPanelWndFn(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LRESULT CALLBACK IWPreviewEditWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}

// The print preview on when none is shown, off when one is: 1 done, 0 refused or failed. A null
// record stands for one of zeros.
LRESULT TogglePreview(const EngineContext& ctx, void* none, void* record);

}  // namespace richpane
