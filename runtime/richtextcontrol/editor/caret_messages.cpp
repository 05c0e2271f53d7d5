/*
 * Answers host messages about the caret, the selection and single lines, and passes insertions and
 * replayed keys on to the editing code. The readings come from the shared state and selection
 * record, whose two ends count only while kStateSelection is set. A line other than the caret's is
 * reached by stepping from the caret line, so its answer depends on the caret's line number and
 * cell agreeing.
 */
#include "caret_messages.h"

#include "cells.h"
#include "devices.h"
#include "editing.h"
#include "keys.h"
#include "layout/caret.h"
#include "layout/line_breaking.h"
#include "layout/view.h"
#include "lines.h"
#include "mouse_selection.h"
#include "tab_commands.h"

#include <cstdlib>

namespace richpane {

namespace {

// Display-only without a caret: no word can be selected.
bool NoCaret(const EditState* s) {
  // Both bits are tested together, so display-only with the caret bit set still lets words be
  // selected.
  return (s->modeFlags & (kModeDisplayOnly | kModeCaretWhenDisplayOnly)) == kModeDisplayOnly;
}

// Screen x to printer x as the interface converts it: (x * ratio * 10 + 5) / 10000, mirrored.
LONG ScreenXToPrinter(LONG x, LONG ratio) {
  // The 5 is far below half of 10000, so fractions are in effect cut: x 3 at ratio 1500 gives
  // 45005 / 10000 = 4. Working on the magnitude makes -3 give -4.
  LONGLONG magnitude = (LONGLONG(std::llabs(x)) * ratio * 10 + 5) / 10000;
  return LONG(x < 0 ? -magnitude : magnitude);
}

}  // namespace

LRESULT GetSelectionRange(const EngineCall& c) {
  if (!(c.state->stateFlags & kStateSelection)) return 0;
  const Selection& sel = *c.selection;
  if (sel.firstLine == sel.secondLine)
    return AnswerPair(c, DWORD(std::abs(LONG(sel.secondColumn) - LONG(sel.firstColumn))), 0);
  bool secondLower = sel.secondLine > sel.firstLine;
  return AnswerPair(c, secondLower ? sel.secondColumn : sel.firstColumn,
                    secondLower ? sel.secondLine - sel.firstLine : sel.firstLine - sel.secondLine);
}

LRESULT GetSelectionAnchor(const EngineCall& c) {
  if (!(c.state->stateFlags & kStateSelection)) return 0;
  return AnswerPair(c, c.selection->firstColumn, c.selection->firstLine);
}

LRESULT SelectWordAtCaret(const EngineCall& c) {
  if (NoCaret(c.state)) return 0;
  return SelectWordAndBlank(c);
}

LRESULT SelectWordMessage(const EngineCall& c) {
  if (NoCaret(c.state)) return 0;
  return SelectWordOnly(c);
}

LRESULT GetLineText(const EngineCall& c) {
  return CopyLineText(c, reinterpret_cast<WCHAR*>(c.lParam), WORD(c.wParam), 0);
}

LRESULT GetLineTextFromCaret(const EngineCall& c) {
  return CopyLineText(c, reinterpret_cast<WCHAR*>(c.lParam), WORD(c.wParam), c.state->caretColumn);
}

LRESULT GetLineLength(const EngineCall& c) {
  EditState* s = c.state;
  const LONG line = LONG(c.lParam), steps = line - LONG(s->caretLine);
  WORD block = s->caretLineBlock, offset = s->caretLineOffset;
  if (steps != 0) {
    LONG pages = 0;
    LONGLONG height = 0;
    if (LineStepByCount(c, steps, &block, &offset, &pages, &height, TRUE) != steps) return 0;
  }
  const CellPos pos{block, offset};
  const WORD count = ReadLineUnlocked(c.document, s->heap, pos).charCount;
  // The last line's count includes its end mark, which is left out here; the test for 0 keeps the
  // answer from turning negative.
  return pos == kLastLine && count > 0 ? count - 1 : count;
}

LRESULT InsertTabMessage(const EngineCall& c) {
  EditState* s = c.state;
  if (s->stateFlags & (kStateSelection | kStateColumnBlock)) {
    DropSelection(s, c.selection);
    s->selectionMode = 0;
    RepaintView(c.window, s, 0);
  }
  return InsertTabCharacter(c, 0, 0);
}

LRESULT GetCaretXUnits(const EngineCall& c) {
  EditState* s = c.state;
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  // caretX is relative to the window, so the horizontal scroll is added before converting.
  LONG printer = ScreenXToPrinter(s->caretX + s->horizontalOrigin, record.metrics.ratioX);
  return DeviceToUnits(printer, s->unitsPerInch, record.metrics.dpiX);
}

LRESULT AppendParagraph(const EngineCall& c) {
  EditState* s = c.state;
  CaretColumn end;
  CaretToLineEnd(c, &end, s->caretLineBlock, s->caretLineOffset, s->caretLine, 0);
  return InsertParagraphBreak(c, 1, 1, 0, 1);
}

LRESULT ReplayChar(const EngineCall& c) { return OnChar(c, WORD(c.wParam)); }

LRESULT ReplayKeyDown(const EngineCall& c) {
  OnKeyDownMessage(c, WORD(c.wParam));
  return 0;
}

LRESULT ReplaySysKeyDown(const EngineCall& c) { return OnSysKeyDown(c, c.wParam, c.lParam); }

}  // namespace richpane
