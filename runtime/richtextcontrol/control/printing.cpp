/*
 * Prints a control's document from RTC_Print: it picks a printer DC, sets the margins, and sends
 * the engine window one print message per page. A bound control repeats its pages for each data
 * row, so job page numbers run on across rows while the engine is asked for a page within the row.
 * One process-wide job state links the loop with the abort dialog and abort procedure, whose
 * callbacks carry no record. Since messages are pumped between pages, the control may be destroyed
 * during a job; its pool is then kept until RTC_Print has finished with the record.
 */
#include "printing.h"

#include "control_record.h"
#include "data_binding.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "format_exports.h"
#include "property_exports.h"
#include "qvbase.h"
#include "qvbase_db.h"
#include "store/library.h"
#include "tool_dialogs.h"
#include "view_exports.h"
#include "win32/profile.h"

#include <algorithm>
#include <string>

namespace richpane {
namespace {

// The number that has to come next, or false.
bool NextNumber(HANDLE lexer, LONG* value) {
  QV_TOKEN token;
  // The token is consumed even when it is not a number; callers give up on the text in that case.
  if (LexerNextToken(lexer, &token) != QV_TOKEN_NUMBER) return false;
  *value = token.value;
  return true;
}

// One range at the lexer's position: false when the text does not go on as a range list.
bool ReadRange(HANDLE lexer, PageRange* range) {
  if (!NextNumber(lexer, &range->first)) return false;
  // A single page is a range with equal ends: "3-5,8" becomes 3 to 5 and 8 to 8.
  range->last = range->first;
  QV_TOKEN token;
  INT kind = LexerNextToken(lexer, &token);
  if (kind == QV_TOKEN_COMMA || kind == QV_TOKEN_END) return true;
  // A number may be followed directly by the next item: "3 5" gives two ranges, as the 5 is pushed
  // back for the next call. After a full range a comma or the end has to come, so "2-4 7" is
  // refused and 2-4 is not stored.
  if (kind != QV_TOKEN_DASH) return LexerPushBack(lexer), true;
  if (!NextNumber(lexer, &range->last)) return false;
  kind = LexerNextToken(lexer, &token);
  return kind == QV_TOKEN_COMMA || kind == QV_TOKEN_END;
}

}  // namespace

// Empty or null text gives TRUE and an empty list, which PageInRanges takes as no restriction. On
// a text error the result is FALSE, but the ranges read before it stay in the list. The list has
// to go to FreePageRanges in either case.
BOOL ParsePageRanges(RtcControlRecord* record, const WCHAR* text, PageRangeList* list) {
  *list = PageRangeList{nullptr, 0};
  size_t length = text ? qv::text::Length(text) : 0;
  if (!length) return TRUE;
  // One slot per character is always enough, because each range uses up at least one digit: "1,2"
  // has 3 characters and 2 ranges.
  list->ranges = static_cast<PageRange*>(HeapAllocIn(record->pool, record->poolTag, length * sizeof(PageRange)));
  HANDLE lexer = list->ranges ? LexerOpen(text) : nullptr;
  if (!lexer) return FALSE;
  BOOL whole = TRUE;
  while (!LexerAtEnd(lexer)) {
    PageRange range;
    if (!ReadRange(lexer, &range)) {
      whole = FALSE;
      break;
    }
    list->ranges[list->count++] = range;
  }
  LexerClose(lexer);
  return whole;
}

// Resets the list after the release, so a second call finds nothing to free.
void FreePageRanges(RtcControlRecord* record, PageRangeList* list) {
  if (list->ranges) HeapFreeIn(record->pool, list->ranges);
  *list = PageRangeList{nullptr, 0};
}

void ApplyPrintMargins(HWND container, const PrintSpec& printSettings) {
  // The order left, right, top, bottom is shared with StorePrintMargins; the two have to change
  // together.
  const LONG margins[4] = {printSettings.marginLeft.get(), printSettings.marginRight.get(),
                           printSettings.marginTop.get(), printSettings.marginBottom.get()};
  RTC_SetMargins(container, margins);
}

void StorePrintMargins(PrintSpec* printSettings, const LONG* margins) {
  printSettings->marginLeft.set(margins[0]);
  printSettings->marginRight.set(margins[1]);
  printSettings->marginTop.set(margins[2]);
  printSettings->marginBottom.set(margins[3]);
}

bool PageInRanges(const PageRangeList& list, LONG page) {
  if (!list.count) return true;
  // Both ends count. A range typed backwards, such as 5-3, matches no page.
  for (LONG i = 0; i < list.count; ++i)
    if (list.ranges[i].first <= page && page <= list.ranges[i].last) return true;
  return false;
}

}  // namespace richpane

namespace richpane {
namespace {

using namespace engine_ids;

constexpr WPARAM kPrintPages = 5;
// The hosting object's events: the job's page count, a page about to print, the job's end.
constexpr LONG kJobPagesEvent = 2323, kPageEvent = 2324, kJobEndEvent = 2325;

// One job at a time in the process: what the abort dialog and procedure share with it.
struct PrintJobState {
  bool running = false;
  // Ends the loops and makes the abort procedure answer false. Without `failed` it is the user's
  // choice, and RTC_Print still returns 1.
  bool cancelled = false;
  bool failed = false;  // the printer refused a step
  HWND dialog = nullptr;
  RtcControlRecord* record = nullptr;
  // Set by ReleaseAfterPrinting; from then on the job leaves out window and object calls, and
  // RTC_Print releases the pool.
  bool containerGone = false;  // destroyed while the job pumped its messages
};
PrintJobState& Job() {
  static PrintJobState job;
  return job;
}

// How the pages go out: the DC, whether this job owns the document, and the pass counts.
struct PrintRun {
  HWND container;
  RtcControlRecord* record;
  HDC dc;
  // False when the caller has started the document on its own DC; the job then neither starts nor
  // ends it.
  bool ownDocument;
  int savedState;
  // Three collated copies are 3 passes with 1 repeat of a page, three uncollated ones 1 pass with
  // 3 repeats.
  LONG passes;
  LONG repeats;
  bool showCopy;
  LONG pagesPerRow;
  LONG pages;
  HBRUSH background;
  RECT page;
};

// A failure also counts as a cancel, so the same test stops every loop.
void Fail() { Job().failed = Job().cancelled = true; }

void ShowProgress(const PrintRun& run, LONG k, LONG pass) {
  if (!Job().dialog || !IsWindow(Job().dialog)) return;
  WCHAR text[256];
  if (run.showCopy)
    wsprintfW(text, ResourceText(u"IDS_RTC_PRINTMSG3", u"Preparing page %ld of %ld.  Copy %d."), k, run.pages,
              int(pass));
  else wsprintfW(text, ResourceText(u"IDS_RTC_PRINTMSG1", u"Preparing page %ld of %ld."), k, run.pages);
  SetDlgItemTextW(Job().dialog, kPrintProgressText, text);
}

void PrintPage(const PrintRun& run, LONG pageOfRow) {
  if (StartPage(run.dc) <= 0) return Fail();
  if (run.background) FillRect(run.dc, &run.page, run.background);
  SetBkMode(run.dc, TRANSPARENT);
  PrintPageRange range{};
  range.dc = run.dc;
  // The number within the row's document, not the job's: with 3 pages per row, job page 5 is page
  // 2 of row 2.
  range.firstPage = range.lastPage = WORD(pageOfRow);
  range.area = run.page;
  SendMessageW(run.record->engineWindow, IWM_PRINT, kPrintPages, LPARAM(&range));
  // A cancel seen by the abort procedure during EndPage ends the job as the user chose.
  if (EndPage(run.dc) <= 0 && !Job().cancelled) Fail();
}

bool PageWanted(const PrintSpec& printSettings, const PageRangeList& ranges, LONG k) {
  // Parity 1 leaves out even pages, 2 leaves out odd ones, and other values leave out none. Like
  // the ranges, it is applied to the job's page number.
  const SHORT parity = printSettings.pageParity.get();
  if (parity == 1 && k % 2) return false;
  if (parity == 2 && !(k % 2)) return false;
  return PageInRanges(ranges, k);
}

// A bound control shows the row's values in its fields.
void ShowRow(const PrintRun& run, LONG row) {
  // After the container is gone its fields can no longer be refreshed.
  if (!run.record->dataObject || Job().containerGone) return;
  run.record->currentRow = row;
  RefreshRowFieldValues(run.container, run.record, false);
}

// A hosted, bound control asks its object about each page (a nonzero answer leaves it out); the
// computed fields show the page's values.
bool PageRefusedByObject(const PrintRun& run, LONG k) {
  if (!run.record->hosted || !run.record->dataObject) return false;
  // The question comes once per printed copy, after printPageNumber has been set, and the computed
  // fields are refreshed whatever the answer.
  const bool refused = RaiseObjectEvent(run.record, kPageEvent, {k}) != 0;
  RefreshComputedFieldValues(run.container, run.record);
  return refused;
}

void PrintPasses(const PrintRun& run, const PrintSpec& printSettings, const PageRangeList& ranges) {
  for (LONG pass = 1; pass <= run.passes && !Job().cancelled; ++pass) {
    // Every collated copy starts again with the first row.
    LONG pageOfRow = 1, row = 1;
    ShowRow(run, row);
    for (LONG k = 1; k <= run.pages && !Job().cancelled; ++k) {
      run.record->printPageNumber = k;
      if (PageWanted(printSettings, ranges, k)) {
        for (LONG copy = 0; copy < run.repeats && !Job().cancelled; ++copy) {
          if (PageRefusedByObject(run, k)) continue;
          PrintPage(run, pageOfRow);
          ShowProgress(run, k, pass);
        }
      }
      // With 2 pages per row and 6 pages, the row changes after pages 2 and 4; the second test
      // keeps page 6 from moving on to a fourth row. Pages that are left out still count here, so
      // rows and pages stay in step.
      if (++pageOfRow > run.pagesPerRow && k < run.pages) {
        pageOfRow = 1;
        ShowRow(run, ++row);
      }
    }
  }
}

bool BeginDocument(PrintRun& run, const PrintSpec& printSettings, const WCHAR* jobName, bool jobsOwnDc) {
  // A DC made by the print dialog is new and has no document yet, so the job starts one even when
  // the caller claims ownership.
  if (printSettings.callerOwnsDocument.get() && !jobsOwnDc) {
    run.ownDocument = false;
    // The page rectangle is in device pixels from the origin, so the caller's mapping is set aside
    // here and restored in EndDocument.
    run.savedState = SaveDC(run.dc);
    SetWindowOrgEx(run.dc, 0, 0, nullptr);
    SetViewportOrgEx(run.dc, 0, 0, nullptr);
    SetMapMode(run.dc, MM_TEXT);
    return true;
  }
  run.ownDocument = true;
  DOCINFOW info{sizeof(DOCINFOW), jobName, nullptr, nullptr, 0};
  if (StartDocW(run.dc, &info) > 0) return true;
  Fail();
  return false;
}

void EndDocument(const PrintRun& run) {
  if (!run.ownDocument) {
    RestoreDC(run.dc, run.savedState);
    return;
  }
  // A cancelled job skips EndDoc and is aborted. When EndDoc itself fails without a cancel, the
  // job counts as failed before the abort.
  if (Job().cancelled || EndDoc(run.dc) <= 0) {
    if (!Job().failed && !Job().cancelled) Fail();
    AbortDoc(run.dc);
  }
}

void OpenProgressDialog(HWND container, const RtcControlRecord* record, const PrintSpec& printSettings, HDC dc) {
  const WCHAR* device = printSettings.printerDevice.get();
  const WCHAR* port = printSettings.printerPort.get();
  WCHAR caption[600];
  // The limit of 512 characters for both names leaves room in the 600 for the words around them.
  if (device && *device && port && *port && qv::text::Length(device) + qv::text::Length(port) < 512)
    wsprintfW(caption, ResourceText(u"IDS_RTC_PRINTMSG2", u"Print: %s on %s"), device, port);
  else wsprintfW(caption, u"%s", ResourceText(u"IDS_RTC_PRINTMSG5", u"Printing"));
  // Has to be set before StartDoc, which comes in RunJob. The procedure is installed together with
  // the dialog, since it is what keeps the dialog answering.
  SetAbortProc(dc, RTC_PrtAbortProc);
  // The dialog is modeless, so printing goes on in this thread. The local caption is enough, as it
  // is read during creation.
  Job().dialog = CreateDialogParamW(record->libraryInstance, MAKEINTRESOURCEW(kPrintAbortTemplateId), container,
                                    RTC_PrtAbortDlg, LPARAM(caption));
}

void RunJob(HWND container, RtcControlRecord* record, HDC dc, PrintSpec* printSettings, const PageRangeList& ranges,
            const WCHAR* jobName, bool jobsOwnDc) {
  PrintRun run{container, record, dc, true, 0, 1, 1, false, 1, 1, nullptr, {}};
  if (!BeginDocument(run, *printSettings, jobName, jobsOwnDc)) return EndDocument(run);
  const SHORT copies = printSettings->copies.get();
  const bool collate = printSettings->collate.get() != 0;
  run.passes = collate ? copies : 1;
  run.repeats = collate ? 1 : copies;
  run.showCopy = collate && copies > 1;
  // Pagination comes first, because the page count read next depends on it.
  SendMessageW(record->engineWindow, IWM_PAGINATE, 0, 0);
  run.pagesPerRow = std::max<LONG>(1, HIWORD(SendMessageW(record->engineWindow, IWM_GETPAGEINFO, 0, 0)));
  const LONG rows = record->dataObject ? std::max<LONG>(1, ObjectRowCount(record->dataObject)) : 1;
  const LONG savedRow = record->currentRow;
  // Each row is counted with the same number of pages: 3 rows of 2 pages make 6.
  run.pages = rows * run.pagesPerRow;
  record->printPageCount = run.pages;
  if (record->hosted) RaiseObjectEvent(record, kJobPagesEvent, {run.pages});
  run.page = RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  if (!(record->backColor & kTransparentColor)) run.background = CreateSolidBrush(DecodeHostColor(record->backColor));
  PrintPasses(run, *printSettings, ranges);
  if (run.background) DeleteObject(run.background);
  EndDocument(run);
  // The record can still be read here, but its window is gone, so no events are raised and the row
  // is not restored.
  if (Job().containerGone) return;
  if (record->hosted) {
    ObjectPrintPagesDone(record);
    RaiseObjectEvent(record, kJobEndEvent);
  }
  if (record->dataObject) {
    record->currentRow = savedRow;
    RefreshRowFieldValues(container, record, true);
  }
}

// The port of a printer: the text after the first "," of its [devices] entry.
std::u16string PrinterPort(const WCHAR* device) {
  WCHAR entry[301] = {};
  GetProfileStringW(u"devices", device, u"", entry, 300);
  const WCHAR* comma = FindCharInText(entry, u',', INT(qv::text::Length(entry)));
  return comma ? std::u16string(comma + 1) : std::u16string();
}

void ReplacePoolText(RtcControlRecord* record, Unaligned<WCHAR*>* field, const WCHAR* text) {
  // The old text is freed before the copy is made, so `text` must not point into it.
  FreePoolText(record, field);
  field->set(PoolCopy(record, text));
}

// The print dialog's printer, copies and collation; the DC is the job's own.
HDC AskPrinter(HWND container, RtcControlRecord* record, PrintSpec* printSettings) {
  constexpr DWORD kNameBytes = 512;
  auto* name = static_cast<WCHAR*>(HeapAllocIn(record->pool, record->poolTag, kNameBytes));
  if (!name) return nullptr;
  QV_PRINT_DIALOG ask{
      nullptr, QV_PRINT_RETURNDC,         QV_PRINT_COPIES, printSettings->collate.get(), printSettings->copies.get(),
      name,    kNameBytes / sizeof(WCHAR)};
  if (ShowPrintDialog(container, &ask) && ask.dc) {
    printSettings->collate.set(ask.collate);
    // The count is stored as a SHORT: 0 becomes 1, and 40000 becomes 32767.
    printSettings->copies.set(SHORT(std::clamp<LONG>(ask.copies, 1, 0x7FFF)));
    ReplacePoolText(record, &printSettings->printerDevice, name);
    ReplacePoolText(record, &printSettings->printerPort, PrinterPort(name).c_str());
  }
  HeapFreeIn(record->pool, name);
  return ask.dc;
}

// The engine's printer; a window without its state answers 1, which is no DC.
HDC EnginePrinterDc(const RtcControlRecord* record, const PrintSpec* printSettings) {
  // A print dialog that was asked for and gave no DC must not lead to printing on the engine's
  // printer instead.
  if (printSettings->askPrinter.get()) return nullptr;
  HDC dc = HDC(SendMessageW(record->engineWindow, IWM_GETPRINTERDC, 0, 0));
  return dc == HDC(1) ? nullptr : dc;
}

// A control hosted in a data object prints with the job's margins, measured on the job's DC.
void ApplyJobMargins(HWND container, const RtcControlRecord* record, const PrintSpec& printSettings, HDC dc) {
  if (!record->hosted) return ApplyPrintMargins(container, record->printSpec);
  SendMessageW(record->engineWindow, IWM_SETOVERRIDEDC, 0, LPARAM(dc));
  ApplyPrintMargins(container, printSettings);
  // The override is taken back at once; it serves for measuring the margins alone.
  SendMessageW(record->engineWindow, IWM_SETOVERRIDEDC, 0, 0);
}

// The preview is left while printing, the container not redrawn; true when it was shown.
bool LeavePreview(HWND container, const RtcControlRecord* record) {
  if (!SendMessageW(record->engineWindow, IWM_ISPREVIEW, 0, 0)) return false;
  // Switched off before the preview closes and on again in EndJob, which must be told that the
  // preview was shown.
  SendMessageW(container, WM_SETREDRAW, 0, 0);
  RTC_Preview(container, 0);
  return true;
}

void EndJob(HWND container, HWND engine, bool previewed) {
  if (Job().dialog && IsWindow(Job().dialog)) DestroyWindow(Job().dialog);
  Job().dialog = nullptr;
  if (previewed) {
    RTC_Preview(container, 1);
    SendMessageW(container, WM_SETREDRAW, 1, 0);
  }
  SendMessageW(engine, WM_SETREDRAW, 1, 0);
  InvalidateRect(engine, nullptr, TRUE);
  UpdateWindow(engine);
}

}  // namespace

// Returns 1 when the job ran, also when the user cancelled it, and -1 when it was refused, had no
// DC or failed. The caller's settings may change: copies below 1 become 1, and the print dialog
// stores its choices there.
LONG WINAPI RTC_Print(HWND container, HDC printer, PrintSpec* printSettings, LONG showProgress) {
  RtcControlRecord* record = ControlRecordOf(container);
  // One job in the process: also none while the engine prints or a preview prints a page.
  if (!record || !printSettings || Job().running || RunningPrintJobs() > 0) return -1;
  Job() = PrintJobState{true};
  Job().record = record;
  record->printing = 1;
  const bool previewed = LeavePreview(container, record);
  const WCHAR* name = printSettings->documentName.get();
  const WCHAR* jobName = name && *name ? name : ResourceText(u"IDS_RTC_PRINTMSG4", u"RichTextDocument");
  PageRangeList ranges;
  ParsePageRanges(record, printSettings->pageRanges.get(), &ranges);
  if (printSettings->copies.get() < 1) printSettings->copies.set(1);
  ApplyJobMargins(container, record, *printSettings, printer);
  HDC ownDc = !printer && printSettings->askPrinter.get() ? AskPrinter(container, record, printSettings) : nullptr;
  // The caller's DC wins, then the dialog's, then the engine's. Only the dialog's belongs to this
  // function and is deleted below.
  HDC dc = printer ? printer : ownDc ? ownDc : EnginePrinterDc(record, printSettings);
  if (dc) {
    if (printSettings->showAbortDialog.get() || showProgress) OpenProgressDialog(container, record, *printSettings, dc);
    RunJob(container, record, dc, printSettings, ranges, jobName, ownDc != nullptr);
  }
  if (ownDc) DeleteDC(ownDc);
  FreePageRanges(record, &ranges);
  // Taken before the job state is reset, which would lose it.
  const bool gone = Job().containerGone;
  if (!gone) EndJob(container, record->engineWindow, previewed);
  record->printing = 0;
  const bool failed = !dc || Job().failed;
  Job() = PrintJobState{};
  // The last use of the record: the pool it lives in goes here, after ReleaseAfterPrinting has
  // held it back.
  if (gone) ReleaseControlPool(record);
  return failed ? -1 : 1;
}

// True means that the running job has taken over the release of the control's pool, and the caller
// must leave it alone. The cancel ends the print loops at their next test.
bool ReleaseAfterPrinting(RtcControlRecord* record) {
  if (!Job().running || Job().record != record) return false;
  Job().containerGone = Job().cancelled = true;
  // The dialog's owner is the host's top-level window: it goes with the control.
  if (Job().dialog && IsWindow(Job().dialog)) DestroyWindow(Job().dialog);
  Job().dialog = nullptr;
  return true;
}

INT_PTR CALLBACK RTC_PrtAbortDlg(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (lParam) SetWindowTextW(dialog, reinterpret_cast<const WCHAR*>(lParam));
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    InitDialogWindow(dialog);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  // A modeless dialog ends with DestroyWindow, not EndDialog. Whatever command arrives counts as a
  // cancel, and the close entry is greyed.
  DestroyWindow(dialog);
  Job().cancelled = true;
  Job().dialog = nullptr;
  return 1;
}

BOOL CALLBACK RTC_PrtAbortProc(HDC, int) {
  MSG msg;
  // Empties the message queue and then lets printing go on. The job state is read anew on each
  // turn, as a dispatched message may cancel the job or destroy the dialog.
  while (!Job().cancelled && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      Job().cancelled = true;
      // The quit message has been taken from the queue, so it is posted again for the host's own
      // message loop.
      PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, msg.wParam, msg.lParam);
      break;
    }
    if (Job().dialog && IsDialogMessageW(Job().dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return !Job().cancelled;
}

}  // namespace richpane
