// The container's record: creation from the host's create parameters, the children's layout,
// destruction.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// The record kept in the container's "RTC" property, null without one.
QV_EXPORT RtcControlRecord* WINAPI RTC_UtilGetProp(HWND container);
}

// WM_CREATE of the container: builds the record, its children and the engine's settings. A failed
// allocation undoes what was made and leaves the container without record.
void CreateRichTextControl(HWND container, RtcCreateParams* params);
// WM_DESTROY: the children, menu, brush, property, libraries and the pool go.
void DestroyRichTextControl(HWND container, RtcControlRecord* record);
// The control's pool with the record and everything under its tag.
void ReleaseControlPool(RtcControlRecord* record);
// Design mode's libraries and callbacks: 0, or -1 when a library is refused.
LONG LoadPainterCallbacks(RtcControlRecord* record);
// The default print settings and the default printer's names.
void InitPrintSpec(RtcControlRecord* record);
// Bars at the top, the engine below them (one pixel taller than what is left). 1.
LONG LayoutControlChildren(HWND container, RtcControlRecord* record);
// Repaints the editor being edited: body, header or footer.
void RedrawActiveEditor(HWND container);

// A text copied into the control's pool, null when there is no memory.
WCHAR* PoolCopy(RtcControlRecord* record, const WCHAR* text);
// Frees a pool text and empties its field.
void FreePoolText(RtcControlRecord* record, Unaligned<WCHAR*>* field);
// The painter's callbacks by their place in the record.
enum PainterSlot : size_t {
  kSetNeedSave,
  kGeneralInit,
  kGeneralUpdate,
  kPrintSpecInit,
  kPrintSpecUpdate,
  kPtrGet,
  kPtrUpdate,
  kGetColumnAttributes,
  kGetColumnWidth,
  kGetComputeExpression,
  kGetComputeAttributes,
  kGetComputeWidth,
  kVerifyComputeName,
  kVerifyExpr,
  kModifyExpr,
  kModifyCompute,
  kModifyColumn,
  kDeleteCompute,
  kAddCompute,
  kValidationPropSheet,
  kFormatPropSheet,
  kBackColorUpdate,
  kIFBackColorUpdate,
  kRedoView
};
static_assert(kDeleteCompute == 17 && kRedoView == 23);
// Design mode: the painter callback with the painter context's first field (and a text); nothing
// when the callback or the context is missing.
void CallPainter(const RtcControlRecord* record, PainterSlot slot, const WCHAR* text = nullptr);
// A child of the container with the host's instance at 0,0 and no size, its "RTC_WindowID" set;
// null when it cannot be made.
HWND CreateControlChild(HWND container, const RtcControlRecord* record, const WCHAR* className, DWORD style, WORD id);
// The ruler's style bits for a unit.
inline DWORD RulerStyle(LONG unit) { return WS_CHILD | WS_VISIBLE | (unit == 1000 ? 0x90 : 0xA0); }
inline constexpr DWORD kDockedToolBarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// The engine window's style from the record's scroll-bar and header/footer settings.
DWORD EngineFrameStyle(const RtcControlRecord* record);
// Sets a child's "RTC_WindowID".
void SetWindowId(HWND child, WORD id);

}  // namespace richpane
