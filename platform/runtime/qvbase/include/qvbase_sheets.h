// qvbase's property sheets, the page protocol the sheets' pages follow, the shared Font and
// Pointer pages, the owner-drawn colour lists and the dialog helpers for DPI and typed text.
#pragma once
#include "qvbase.h"
#include "win32/prsht.h"

extern "C" {

// Shows the header's pages in a modal sheet owned by hwndParent: a tab row drawn by the sheet,
// OK, Cancel, Apply and Help. 1 when closed with OK, 0 otherwise, -1 when it cannot be shown.
QV_EXPORT INT_PTR WINAPI ShowPropertySheet(LPCPROPSHEETHEADERW header);

// The page protocol: every page message starts with EnterPageMessage (the page's record, null
// before AttachPageRecord) and ends with LeavePageMessage; at WM_INITDIALOG AttachPageRecord
// takes the PROPSHEETPAGEW the page was created with and answers its lParam. TrackPageCommand
// marks the page changed on an edit, click or selection change and tells the sheet
// (PSM_CHANGED); the sheet's PSM_UNCHANGED clears the mark that IsPageChanged reads.
QV_EXPORT void* WINAPI EnterPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT void WINAPI LeavePageMessage(HWND page, UINT message);
QV_EXPORT void* WINAPI AttachPageRecord(HWND page, LPARAM initParam);
QV_EXPORT void WINAPI TrackPageCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT BOOL WINAPI IsPageChanged(HWND page);

// The instance whose templates hold the shared pages: Font (165) and Pointer (166).
QV_EXPORT HINSTANCE WINAPI GetSharedDialogInstance();
QV_EXPORT INT_PTR CALLBACK FontPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK PointerPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Owner-drawn combo boxes whose item data are host colour codes: the 16 colours, the codes of
// the window, window text, application workspace and button face colours, and transparent.
// The given code is selected, added first when it is none of these. `helpItem` is the host's
// help context of the page, which the list keeps for nothing else.
QV_EXPORT BOOL WINAPI FillColourList(void* helpItem, HWND list, DWORD code, DWORD flags);
QV_EXPORT void WINAPI MeasureColourItem(HWND page, MEASUREITEMSTRUCT* item);
QV_EXPORT void WINAPI DrawColourItem(const DRAWITEMSTRUCT* item);
// The colour a host colour code shows.
QV_EXPORT COLORREF WINAPI HostColourValue(DWORD code);

// The window's DPI, and a 96-DPI pixel value scaled to it (v x DPI / 96, truncated).
QV_EXPORT UINT WINAPI GetWindowDpi(HWND window);
QV_EXPORT int WINAPI ScaleForWindowDpi(HWND window, int value);
QV_EXPORT int WINAPI FnScaleValueForDpi(HWND window, int value);

// In place: a typed number with the profile's decimal separator made "." and blanks dropped; a
// typed name with the blanks around it trimmed.
QV_EXPORT void WINAPI NormalizeNumberText(LPWSTR text);
QV_EXPORT void WINAPI NormalizeNameText(LPWSTR text);

// A modal dialog of the instance's template; returns only when the dialog has ended.
QV_EXPORT INT_PTR WINAPI RunDialog(HINSTANCE instance, UINT templateId, HWND owner, DLGPROC procedure,
                                   LPARAM parameter);
}

// Host colour codes: flags, or 0x08000000 + a system colour index; else a COLORREF.
inline constexpr DWORD kHostColourWindow = 0x40000000, kHostColourWindowText = 0x02000000,
                       kHostColourAppWorkspace = 0x10000000, kHostColourButtonFace = 0x04000000,
                       kHostColourTransparent = 0x20000000, kHostColourSystem = 0x08000000;

// The shared pages' records.
#pragma pack(push, 1)
struct PointerPageRecord {
  WCHAR pointerName[260];
  int32_t reserved0;  // 0
  int32_t reserved4;  // 4
  void* pool;
  uint64_t reserved;
  void* sheetRecord;
  int(WINAPI* update)(PointerPageRecord*);
};
struct FontPageRecord {
  DWORD reserved0;
  DWORD backColor;
  DWORD options;
  DWORD textColor;
  LOGFONTW* font;
  void* pool;
  uint64_t reserved32;
  void* sheetRecord;
  int(WINAPI* update)(FontPageRecord*);
};
#pragma pack(pop)
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(PointerPageRecord) == 560 && offsetof(PointerPageRecord, pool) == 528 &&
              offsetof(PointerPageRecord, sheetRecord) == 544 && offsetof(PointerPageRecord, update) == 552);
static_assert(sizeof(FontPageRecord) == 56 && offsetof(FontPageRecord, font) == 16 &&
              offsetof(FontPageRecord, sheetRecord) == 40 && offsetof(FontPageRecord, update) == 48);
#endif
