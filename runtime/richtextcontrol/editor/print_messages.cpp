/*
 * Print and preview messages are turned into calls here, with wParam and lParam unpacked into
 * typed arguments. Most of the work lies in the functions called; the handlers add checks for null
 * records and for editing states.
 */
#include "print_messages.h"

#include "preview.h"
#include "layout/printing.h"
#include "layout/view.h"
#include "print_dialogs.h"

namespace richpane {

namespace {

// Print elements are refused while a field is being edited or the protected field mode is on.
bool ElementsAnswered(const EditState* s) {
  return !(s->stateFlags & kStateFieldEditing) && !(s->modeFlags & kModeProtectedField);
}

}  // namespace

LRESULT PrintMessage(const EngineCall& c) {
  // Pending painting is finished first, so the window is not left half drawn during a long job.
  UpdateWindow(c.window);
  return PrintJob(c, LOBYTE(c.wParam), reinterpret_cast<void*>(c.lParam));
}

LRESULT NextPrintElementMessage(const EngineCall& c) {
  if (!ElementsAnswered(c.state)) return 0;
  return LRESULT(NextPrintElement(c, nullptr));
}

LRESULT OutputPrintElementMessage(const EngineCall& c) {
  if (ElementsAnswered(c.state) && c.lParam) OutputPrintElement(c, reinterpret_cast<PrintElement*>(c.lParam), nullptr);
  return 0;
}

LRESULT GetPrintRectMessage(const EngineCall& c) {
  if (c.lParam) GetPrintRect(c.state, reinterpret_cast<PrintPageRange*>(c.lParam), LOBYTE(c.wParam), HIBYTE(c.wParam));
  return 0;
}

LRESULT LayoutHeadFootBandsMessage(const EngineCall& c) {
  if (c.lParam) SetupHeaderFooterPrint(c, reinterpret_cast<PrintPageRange*>(c.lParam));
  return 0;
}

LRESULT PrintAbortDialogMessage(const EngineCall& c) {
  // A null lParam is passed on deliberately: it ends the job's dialog, and wParam then says
  // whether to force that.
  RunPrintAbortDialog(c.window, c.state, reinterpret_cast<const PrintJobInfo*>(c.lParam), c.wParam != 0);
  return 0;
}

LRESULT SetPrintProgressMessage(const EngineCall& c) {
  SetPrintProgress(c.state, WORD(c.wParam));
  return 0;
}

LRESULT ShowPreviewMessage(const EngineCall& c) {
  // A local record is enough, because the frame copies what it needs while it is being created.
  PreviewRecord zeros{};
  return TogglePreview(c, nullptr, &zeros);
}

LRESULT ShowPreviewExMessage(const EngineCall& c) {
  return TogglePreview(c, nullptr, reinterpret_cast<void*>(c.lParam));
}

LRESULT IsPreviewMessage(const EngineCall& c) { return c.state->previewWindow != nullptr; }

bool RefusedWhilePrinting(const EditState* s, UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    // Without a state nothing is refused.
    case WM_CLEAR: return s && PrintBusy(s);
    default: return false;
  }
}

}  // namespace richpane
