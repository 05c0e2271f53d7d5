// Printing from the control: the page-range list and the print job with its progress dialog.
#pragma once
#include "control_records.h"

namespace richpane {

struct PageRange {
  LONG first;
  LONG last;
};

// The ranges read from a page-range text, in the control's pool.
struct PageRangeList {
  PageRange* ranges;
  LONG count;
};

// Reads "3", "5-9", "1-3,7,10-12"...: 1 when the whole text was read, 0 when reading stopped at
// something unexpected (the list keeps the ranges read before it). A null or empty text gives no
// ranges and 1.
BOOL ParsePageRanges(RtcControlRecord* record, const WCHAR* text, PageRangeList* list);
void FreePageRanges(RtcControlRecord* record, PageRangeList* list);
// Whether page k is printed: every page when the list is empty.
bool PageInRanges(const PageRangeList& list, LONG page);

// True when a job is printing the record: the job cancels and releases the record's pool when
// it has returned; the container, being destroyed, only gives up its property.
bool ReleaseAfterPrinting(RtcControlRecord* record);

// The four margins of print settings applied to the control; the control's four margins (left,
// right, top, bottom) kept in print settings.
void ApplyPrintMargins(HWND container, const PrintSpec& printSettings);
void StorePrintMargins(PrintSpec* printSettings, const LONG* margins);

// The progress dialog's template and its text.
inline constexpr WORD kPrintProgressText = 2100;

extern "C" {
// Prints the control's document: 1 printed, cancelled or ended by a failing printer (then
// aborted); -1 without a record, without a printer DC, or while another job runs.
QV_EXPORT LONG WINAPI RTC_Print(HWND container, HDC printer, PrintSpec* printSettings, LONG showProgress);
QV_EXPORT INT_PTR CALLBACK RTC_PrtAbortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT BOOL CALLBACK RTC_PrtAbortProc(HDC dc, int code);
}

}  // namespace richpane
