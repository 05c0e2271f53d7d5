// The property sheet of the control as a whole: the General, Pointer and Print Specifications
// pages over the live control at run time, or over the painter's values in design mode.
#pragma once
#include "property_sheets.h"
#include "qvbase_db.h"

namespace richpane {

// Entries of the Print Specifications page's paper and bin lists (pool blocks).
struct PaperEntry {
  WCHAR name[64];
  WORD code;  // DMPAPER
};
static_assert(sizeof(PaperEntry) == 130 && offsetof(PaperEntry, code) == 128);
struct PaperSourceEntry {
  WCHAR name[24];
  WORD code;  // DMBIN
};
static_assert(sizeof(PaperSourceEntry) == 50 && offsetof(PaperSourceEntry, code) == 48);

extern "C" {
QV_EXPORT INT_PTR CALLBACK RTC_DlgGeneralProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK RTC_DlgPrintSpecProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LONG WINAPI RTC_GeneralUpdate(PropertySheetRecord* record);
QV_EXPORT int WINAPI RTC_PropPtrUpdate(PointerPageRecord* record);
QV_EXPORT LONG WINAPI RTC_PrintSpecUpdate(PropertySheetRecord* record);
}

// The control sheet over the container: 1 when closed with OK or a page was applied.
LONG ShowControlSheet(HWND container);

// The default printer's papers and bins after a "Default" entry of code 0; only that entry
// without printer or when the printer reports none. Entries are blocks of the pool under the tag;
// null without memory.
QvList* FillPaperSizeList(HANDLE pool, UINT64 tag);
QvList* FillPaperSourceList(HANDLE pool, UINT64 tag);

}  // namespace richpane
