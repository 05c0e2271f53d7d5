// The engine's own messages: one table of every number with its gate, refusal answer and handler.
#include "devices.h"
#include "engine_window.h"
#include "library.h"
#include "undo_list.h"
#include "window_proc.h"

#include <algorithm>
#include <iterator>

namespace richpane {

namespace {

enum Gate : BYTE { kNoGate, kEditingGate, kReadyGate, kFieldEditGate, kUndoGate, kNoState };

struct Call {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Document* document;
  EditState* state;  // null for kNoState rows of a window without a block
  DWORD* resultPair;
};
using Handler = LRESULT (*)(const Call&);

constexpr Handler NotBuilt = nullptr;  // answers the refusal value
LRESULT Nop(const Call&) { return 0; }

LRESULT Pair(const Call& c, DWORD first, DWORD second) {
  c.resultPair[0] = first;
  c.resultPair[1] = second;
  return LRESULT(c.resultPair);
}
LRESULT Pack(WORD high, WORD low) { return LRESULT(DWORD(high) << 16 | low); }
const NotificationRecord& Note(const Call& c) { return c.state->notification; }

// Read-back of the last notification's payload.
LRESULT GetNotifyText(const Call& c) { return LRESULT(c.state->notification.statusText); }
LRESULT GetNotifyTextLength(const Call& c) { return Note(c).textLength; }
LRESULT GetNotifyHandle(const Call& c) { return LRESULT(Note(c).pointerPayload); }
LRESULT GetNotifyTabTable(const Call& c) { return LRESULT(Note(c).tabTable); }
LRESULT GetNotifyVerticalDelta(const Call& c) { return Note(c).verticalDelta; }
LRESULT GetNotifyVerticalRange(const Call& c) { return Note(c).verticalRange; }
LRESULT GetNotifyVerticalBand(const Call& c) { return Pack(Note(c).bandBottom, Note(c).verticalPosition); }
LRESULT GetNotifyHorizontalDelta(const Call& c) { return Note(c).horizontalDelta; }
LRESULT GetNotifyHorizontalRange(const Call& c) { return Note(c).horizontalRange; }
LRESULT GetNotifyHorizontalBand(const Call& c) { return Pack(Note(c).bandRight, Note(c).horizontalPosition); }
LRESULT GetNotifyFieldWidth(const Call& c) { return Note(c).fieldWidth; }
LRESULT GetNotifyItemRunKind(const Call& c) { return Note(c).itemRunKind; }
LRESULT GetNotifyItemKind(const Call& c) { return Note(c).itemKind; }
LRESULT GetNotifyValue(const Call& c) { return Note(c).value; }
LRESULT GetNotifyLongValue(const Call& c) { return Note(c).longValue; }
LRESULT GetNotifyPage(const Call& c) { return Note(c).page; }
LRESULT GetNotifyPair(const Call& c) { return Pair(c, Note(c).pairWord, Note(c).lineNumber); }
LRESULT GetNotifyValue13(const Call& c) { return c.state->notifyValue13; }

// Answers that also stand without a state.
LRESULT IsEngine(const Call&) { return 1; }
LRESULT GetCursors(const Call& c) {
  auto* slots = reinterpret_cast<HCURSOR*>(c.lParam);
  const SplitCursors& cursors = LibrarySplitCursors();
  slots[0] = cursors.horizontal;
  slots[1] = cursors.vertical;
  return c.lParam;
}
LRESULT GetPrinterDc(const Call& c) { return c.state ? LRESULT(GetPrinterDC(c.state->deviceIndex)) : 1; }
LRESULT GetInfoDc(const Call& c) { return c.state ? LRESULT(GetPrinterIC(c.state->deviceIndex)) : 1; }
LRESULT SetOverrideDc(const Call& c) {
  if (c.state) SetOverrideDC(c.state->deviceIndex, HDC(c.lParam));
  return 1;
}
LRESULT ReleaseDeviceDcs(const Call& c) {
  if (RunningPrintJobs() > 0) return 0;
  if (c.state) DeleteDeviceDCs(c.state->deviceIndex);
  return 1;
}
LRESULT GetFieldBackColor(const Call& c) {
  if (!c.state || !c.state->fieldBrush) return 0xC0C0C0;
  LOGBRUSH brush{};
  GetObjectW(c.state->fieldBrush, sizeof brush, &brush);
  return brush.lbColor;
}
LRESULT SysChar(const Call& c) { return c.wParam == 8 ? 0 : DefWindowProcW(c.window, WM_SYSCHAR, c.wParam, c.lParam); }
LRESULT SysKeyUp(const Call& c) { return DefWindowProcW(c.window, WM_SYSKEYUP, c.wParam, c.lParam); }

// Settings and their reads.
LRESULT SetHostMode(const Call& c) {
  if (c.wParam == 1) c.state->windowFlags |= kWindowFixedDc;
  if (c.wParam == 2) c.state->windowFlags |= kWindowHostLimitsText;
  return 0;
}
LRESULT SetMouseCursor(const Call& c) {
  EditState* s = c.state;
  HCURSOR previous = s->pointerCursor;
  s->pointerCursor = HCURSOR(c.wParam);
  if (s->stateFlags & kStateCursorSaved) {
    previous = s->savedClassCursor;
    s->savedClassCursor = HCURSOR(c.wParam);
  }
  return LRESULT(previous);
}
LRESULT GetMargins(const Call& c) { return Pack(c.state->topMarginUnits, c.state->leftMarginUnits); }
LRESULT GetTextSize(const Call& c) { return Pack(c.state->textHeightUnits, c.state->textWidthUnits); }

struct Row {
  UINT number;
  Gate gate;
  LRESULT refusal;
  Handler handler;
};

constexpr Row kRows[] = {
#define IWM_ROW(number, name, gate, refusal, handler) {number, gate, refusal, handler},
#include "engine_messages.inc"
#undef IWM_ROW
};

static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const Row& a, const Row& b) { return a.number < b.number; }));

const Row* Find(UINT message) {
  auto row = std::lower_bound(std::begin(kRows), std::end(kRows), message,
                              [](const Row& r, UINT n) { return r.number < n; });
  return row != std::end(kRows) && row->number == message ? row : nullptr;
}

bool Passes(Gate gate, const EditState* s, const Document* d) {
  switch (gate) {
    case kEditingGate: return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing);
    case kReadyGate: return s->stateFlags & kStateReady;
    case kFieldEditGate: return !(s->stateFlags & kStateFieldEditing);
    case kUndoGate: return (s->modeFlags & kModeUndo) && d->undoList;
    default: return true;
  }
}

}  // namespace

LRESULT EngineMessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Document* document,
                          EditState* state, Selection*, SearchState*, DWORD* resultPair) {
  const Row* row = Find(message);
  if (!row) return DefWindowProcW(window, message, wParam, lParam);
  if (!state && row->gate != kNoState) return row->refusal;
  if (!row->handler || (state && !Passes(row->gate, state, document))) return row->refusal;
  return row->handler(Call{window, message, wParam, lParam, document, state, resultPair});
}

}  // namespace richpane
