// The painter's callbacks of design mode, each with the signature the painter library gives it,
// and the call of one through the control's record.
#pragma once
#include "control_record.h"

namespace richpane {

template <PainterSlot S, typename Signature>
struct PainterCallback {
  static constexpr PainterSlot kSlot = S;
  using Function = Signature;
};

namespace painter {
using GeneralInit =
    PainterCallback<kGeneralInit, LONG(WINAPI*)(void*, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*,
                                                LONG*, LONG*, LONG*, LONG*, WORD*, DWORD*, DWORD*)>;
using GeneralUpdate =
    PainterCallback<kGeneralUpdate, LONG(WINAPI*)(void*, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG,
                                                  LONG, LONG, LONG, WORD, DWORD, DWORD)>;
using PrintSpecInit = PainterCallback<kPrintSpecInit, LONG(WINAPI*)(void*, WCHAR*, LONG, LONG*, LONG*, LONG*, LONG*,
                                                                    WORD*, WORD*, WORD*, WORD*)>;
using PrintSpecUpdate = PainterCallback<kPrintSpecUpdate, LONG(WINAPI*)(void*, const WCHAR*, LONG, LONG, LONG, LONG,
                                                                        WORD, WORD, WORD, WORD)>;
using PtrGet = PainterCallback<kPtrGet, const WCHAR*(WINAPI*)(void*)>;
using PtrUpdate = PainterCallback<kPtrUpdate, LONG(WINAPI*)(void*, const WCHAR*)>;
using GetColumnAttributes = PainterCallback<kGetColumnAttributes, LONG(WINAPI*)(void*, const WCHAR*)>;
using GetColumnWidth = PainterCallback<kGetColumnWidth, LONG(WINAPI*)(void*, const WCHAR*)>;
using GetComputeExpression = PainterCallback<kGetComputeExpression, const WCHAR*(WINAPI*)(void*, const WCHAR*)>;
using GetComputeAttributes = PainterCallback<kGetComputeAttributes, LONG(WINAPI*)(void*, const WCHAR*)>;
using GetComputeWidth = PainterCallback<kGetComputeWidth, LONG(WINAPI*)(void*, const WCHAR*)>;
using VerifyComputeName = PainterCallback<kVerifyComputeName, LONG(WINAPI*)(void*, const WCHAR*)>;
// The painter reads the expression from the page; quiet 1 from the Verify button, 0 from the reader.
using VerifyExpr = PainterCallback<kVerifyExpr, LONG(WINAPI*)(void*, HWND, LONG)>;
// The painter's expression editor over the sheet; null when cancelled.
using ModifyExpr = PainterCallback<kModifyExpr, const WCHAR*(WINAPI*)(void*, HWND, const WCHAR*, const WCHAR*)>;
using ModifyCompute =
    PainterCallback<kModifyCompute, LONG(WINAPI*)(void*, const WCHAR*, const WCHAR*, WORD, WORD, WORD)>;
using AddCompute = PainterCallback<kAddCompute, LONG(WINAPI*)(void*, const WCHAR*, const WCHAR*, WORD, WORD, WORD)>;
using ModifyColumn = PainterCallback<kModifyColumn, LONG(WINAPI*)(void*, const WCHAR*, WORD, WORD)>;
// The painter fills the 72-byte page record.
using ValidationPropSheet = PainterCallback<kValidationPropSheet, LONG(WINAPI*)(void*, const WCHAR*, void*)>;
using FormatPropSheet = PainterCallback<kFormatPropSheet, LONG(WINAPI*)(void*, const WCHAR*, void*, LONG)>;
using BackColorUpdate = PainterCallback<kBackColorUpdate, LONG(WINAPI*)(void*, DWORD)>;
using IFBackColorUpdate = PainterCallback<kIFBackColorUpdate, LONG(WINAPI*)(void*, DWORD)>;
using SetNeedSave = PainterCallback<kSetNeedSave, LONG(WINAPI*)(void*, const WCHAR*)>;
}  // namespace painter

// The callback C of the control with the painter data first; a missing callback or record
// answers the zero of its result.
template <typename C, typename... A>
auto CallPainterCallback(const RtcControlRecord* r, void* painterData, A... args) {
  using Function = typename C::Function;
  auto f = r ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(r->painterCallbacks[C::kSlot].get())) : nullptr;
  return f ? f(painterData, args...) : decltype(f(painterData, args...)){};
}

}  // namespace richpane
