// Printing an engine window's document on a device context, one element at a time: text pieces,
// tab gaps, input fields, pictures and objects, line advances and page ends, with the header and
// footer bands of each page and the engine's own progress dialog.
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "engine_message_ids.h"

namespace richpane {

// Element kinds.
enum : BYTE {
  kElementText = 0,
  kElementPageEnd = 1,
  kElementLineAdvance = 2,
  kElementBlank = 3,
  kElementBitmap = 4,
  kElementFrame = 5,
  kElementBitmapStretched = 8,
  kElementMetafile = 9,
  kElementBitmapFitted = 10,
  kElementMetafileStretched = 11,
  kElementMetafileFitted = 12,
  kElementObject = 14,
};

// The operations of IWM_PRINT: 0 end, 1 begin (a PrintPageRange or none), 2 and 3 the element,
// 4 and 7 prepare without printing, 5 print the pages of a PrintPageRange. 1 success, 0 failure.
LRESULT PrintJob(const EngineContext& ctx, BYTE operation, void* record);
// The next element of the running job, null at the end (pages past the range's last, Cancel).
PrintElement* NextPrintElement(const EngineContext& ctx, const PrintPageRange* range);
// Puts the element on its device; outside the range only the page bookkeeping is done.
void OutputPrintElement(const EngineContext& ctx, PrintElement* element, const PrintPageRange* range);

// The page's text rectangle in the record (at the margins; with `keepOrigin` at the margins
// alone), and with `storeDc` the printer DC.
void GetPrintRect(EditState* state, PrintPageRange* record, BOOL storeDc, BOOL keepOrigin);
// The header and footer bands taken off the record's rectangle by their editors' heights.
void SetupHeaderFooterPrint(const EngineContext& ctx, PrintPageRange* record);

// The page counter of the running dialog, and its page text.
void SetPrintProgress(EditState* state, WORD page);
void ShowPageText(EditState* state);
// Set by Cancel or an abort procedure answering 0; shared by every engine window of the process.
bool& PrintCancelled();
PrintJobInfo& JobInfo(EditState* state);
// The page metrics of the window's device entry.
PageMetrics WindowMetrics(const EditState* state);

// True while a print job runs on the window (or on the engine window a child belongs to): editing
// is refused meanwhile.
bool PrintBusy(const EditState* state);

// The progress dialog's template and items.
inline constexpr WORD kPrintDialogTemplate = 300, kPrintPageItem = 301, kPrintDocumentItem = 302,
                      kPrintDeviceItem = 303;

}  // namespace richpane
