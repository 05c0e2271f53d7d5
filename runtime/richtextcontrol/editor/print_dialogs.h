// The print progress dialog and the abort procedure of the library's print jobs.
#pragma once
#include "document_records.h"

namespace richpane {

// A job record starts the progress dialog, null stops it (after Cancel only with `force`).
void RunPrintAbortDialog(HWND window, EditState* state, const PrintJobInfo* info, BOOL force);

extern "C" {
QV_EXPORT BOOL CALLBACK PrinterAbortProc(HDC dc, int error);
QV_EXPORT INT_PTR CALLBACK PrinterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

}  // namespace richpane
