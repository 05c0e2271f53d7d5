/*
 * Print jobs get their progress dialog and their abort procedure here. RunPrintAbortDialog fills
 * in what a job record leaves null, stores the result as the current job and disables the owner
 * window; a null record takes this down again. While GDI prints, PrinterAbortProc keeps
 * dispatching messages so that the dialog can receive Cancel. Cancel sets the shared
 * PrintCancelled flag, which makes the abort procedure return 0 and stop the job.
 */
#include "print_dialogs.h"

#include "devices.h"
#include "layout/printing.h"
#include "library.h"

#include <algorithm>

namespace richpane {

void RunPrintAbortDialog(HWND, EditState* s, const PrintJobInfo* info, BOOL force) {
  PrintState& p = s->print;
  PrintJobInfo& job = JobInfo(s);
  if (!info) {
    // On Cancel the dialog procedure has already enabled the owner and destroyed the dialog, so
    // this is skipped unless forced.
    if (!PrintCancelled() || force) {
      if (job.owner) EnableWindow(job.owner, TRUE);
      if (job.dialog && IsWindow(job.dialog)) DestroyWindow(job.dialog);
    }
    if (job.printerDc) SetAbortProc(job.printerDc, nullptr);
    if (p.flags & kPrintOwnAbortProc) job.abortProc = nullptr;
    if (p.flags & kPrintOwnDialog) job.dialog = nullptr, p.dialogProc = nullptr;
    p.flags &= ~(kPrintDialogActive | kPrintOwnAbortProc | kPrintOwnDialog);
    return;
  }
  p.flags |= kPrintDialogActive;
  PrintJobInfo copy = *info;
  if (!copy.printerDc) copy.printerDc = GetPrinterDC(s->deviceIndex);
  // The two own flags record what was supplied here and not by the caller, so that stopping clears
  // just those fields of the job.
  p.flags = BYTE(copy.abortProc ? p.flags & ~kPrintOwnAbortProc : p.flags | kPrintOwnAbortProc);
  if (!copy.abortProc) copy.abortProc = ABORTPROC(PrinterAbortProc);
  if (!copy.owner) copy.owner = GetActiveWindow();
  p.flags = BYTE(copy.dialog ? p.flags & ~kPrintOwnDialog : p.flags | kPrintOwnDialog);
  if (!copy.dialog) {
    static PageMetrics metrics;
    metrics = WindowMetrics(s);
    p.dialogProc = PrinterDlgProc;
    copy.dialog = CreateDialogParamW(LibraryInstance(), MAKEINTRESOURCEW(kPrintDialogTemplate), copy.owner,
                                     PrinterDlgProc, LPARAM(&metrics));
  }
  if (!copy.pageText && copy.dialog) copy.pageText = GetDlgItem(copy.dialog, kPrintPageItem);
  if (!copy.pageFormat) copy.pageFormat = Library().printPageCaption;
  // The completed copy becomes the current job before ShowPageText, which is given only the state.
  job = copy;
  if (copy.dialog) {
    WCHAR text[600];
    wsprintfW(text, Library().printDocCaption, copy.documentName ? copy.documentName : u"");
    SetDlgItemTextW(copy.dialog, kPrintDocumentItem, text);
  }
  ShowPageText(s);
  SetAbortProc(copy.printerDc, copy.abortProc);
  if (copy.dialog) ShowWindow(copy.dialog, SW_SHOWNORMAL);
  if (copy.owner) EnableWindow(copy.owner, FALSE);
}

extern "C" QV_EXPORT BOOL CALLBACK PrinterAbortProc(HDC, int) {
  if (PrintCancelled()) return 0;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    // The message just dispatched may have been Cancel, so the flag is tested before another one
    // is taken.
    if (PrintCancelled()) return 0;
  }
  return 1;
}

namespace {

void CentreOverOwner(HWND dialog) {
  RECT own{}, box{};
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner) GetWindowRect(owner, &own);
  // With no owner, or an empty one, the dialog is centred on the screen.
  if (IsRectEmpty(&own)) own = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetWindowRect(dialog, &box);
  LONG w = box.right - box.left, h = box.bottom - box.top;
  // A dialog wider than its owner could start off the screen: 10 + (200 - 300) / 2 is -40, which
  // becomes 0.
  LONG x = std::max<LONG>(0, own.left + (own.right - own.left - w) / 2);
  LONG y = std::max<LONG>(0, own.top + (own.bottom - own.top - h) / 2);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

extern "C" QV_EXPORT INT_PTR CALLBACK PrinterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      CentreOverOwner(dialog);
      ShowWindow(dialog, SW_SHOW);
      UpdateWindow(dialog);
      const auto* m = reinterpret_cast<const PageMetrics*>(lParam);
      WCHAR text[600];
      wsprintfW(text, Library().printDeviceCaption, m ? m->names + m->devicePosition : u"",
                m ? m->names + m->portPosition : u"");
      SetDlgItemTextW(dialog, kPrintDeviceItem, text);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) != IDCANCEL) return 0;
      PrintCancelled() = true;
      // Enabled before the dialog goes, since Windows cannot give the activation back to a
      // disabled owner.
      if (HWND owner = GetWindow(dialog, GW_OWNER)) EnableWindow(owner, TRUE);
      DestroyWindow(dialog);
      return 1;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(HDC(wParam), &client, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
      return 1;
    }
    case WM_CTLCOLORSTATIC: SetBkColor(HDC(wParam), 0xC0C0C0); return INT_PTR(GetStockObject(LTGRAY_BRUSH));
    default: return 0;
  }
}

}  // namespace richpane
