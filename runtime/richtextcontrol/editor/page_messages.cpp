/*
 * Handlers for the engine's paging, measuring and view-switch messages. Each unpacks wParam and
 * lParam from the call record and passes the work to the layout or page setup code, or answers
 * straight from the window's EditState. Pagination first asks the header and footer editors for
 * their heights, because these reduce the room for body text.
 */
#include "page_messages.h"

#include "layout/measuring.h"
#include "cells.h"
#include "layout/pagination.h"
#include "layout/printed_lines.h"
#include "layout/view.h"
#include "layout/view_switches.h"
#include "page_setup.h"
#include "layout/engine_message_ids.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

// The height of a band: what its editor answers, else the window's own editor when it has one.
WORD BandHeight(HWND given, HWND own) {
  HWND editor = given ? given : own;
  return editor ? WORD(SendMessageW(editor, IWM_GETDOCHEIGHT, 0, 0)) : 0;
}

}  // namespace

// lParam may point to two editor handles, header first. A null entry falls back to the window's
// own editor, but only with kWindowHeaderFooter set; with neither, that band counts as 0 high.
LRESULT PaginateMessage(const EngineCall& c) {
  EditState* s = c.state;
  if (s->modeFlags & kModeProtectedField) return 0;
  const auto* bands = reinterpret_cast<const HWND*>(c.lParam);
  const bool own = s->windowFlags & kWindowHeaderFooter;
  WORD header = BandHeight(bands ? bands[0] : nullptr, own ? s->headerEditor : nullptr);
  WORD footer = BandHeight(bands ? bands[1] : nullptr, own ? s->footerEditor : nullptr);
  PaginateAll(c, header, footer);
  return 0;
}

LRESULT PaginateStepMessage(const EngineCall& c) {
  if (c.state->modeFlags & kModeProtectedField) return 0;
  PaginateStep(c, TRUE, TRUE);
  return 0;
}

LRESULT GoToPageMessage(const EngineCall& c) {
  GoToPage(c, WORD(c.wParam));
  return 0;
}

LRESULT GetDocHeightMessage(const EngineCall& c) { return DocumentHeight(c); }

LRESULT GetHeightFromCaretMessage(const EngineCall& c) { return SumHeightFromCaret(c); }

LRESULT GetLineHeightMessage(const EngineCall& c) {
  EditState* s = c.state;
  return MeasureLineMetrics(c, CellPos{s->caretLineBlock, s->caretLineOffset}).height;
}

LRESULT SetHeadFootHeightMessage(const EngineCall& c) {
  EditState* s = c.state;
  // The arithmetic is in LONG, so bands taller than the page give a negative height instead of
  // wrapping round: 3000 with bands of 200 and 300 leaves 2500.
  s->pagination.bodyHeight = LONG(s->textHeight) - LOWORD(c.lParam) - HIWORD(c.lParam);
  // One step is a hundredth of the lines but never 0: 250 lines give 2, and 40 lines give 1.
  s->pagination.progressStep = std::max<LONG>(1, LONG(s->lineCount / 100));
  return 0;
}

LRESULT GetPageInfoMessage(const EngineCall& c) { return PackWords(c.state->pageCount, c.state->caretPage); }

LRESULT SetVisibleLinesMessage(const EngineCall& c) {
  SetHiddenLinesVisible(c, c.wParam != 0);
  return 0;
}

// The caret paragraph's printed width: its end column measured with the alignment set aside.
LRESULT MeasureParagraphMessage(const EngineCall& c) {
  EditState* s = c.state;
  const CellPos caret{s->caretLineBlock, s->caretLineOffset};
  LineRecord line = ReadLineUnlocked(c.document, s->heap, caret);
  const WORD flags = line.flags;
  // MeasureParagraph gets only a position, so the alignment bits have to be cleared in the stored
  // line itself and put back afterwards.
  line.flags &= ~kLineAlignment;
  WriteLine(c.document, s->heap, caret, line);
  ReleaseLockCaches(c.document, s->heap);
  WORD count = line.charCount;
  if (caret == kLastLine && count > 0) --count;
  LONG offset;
  LONG x = MeasureParagraph(c, caret, count, &offset);
  // The record is read afresh before its flags are restored, so the older copy does not overwrite
  // other changes made while measuring.
  line = ReadLineUnlocked(c.document, s->heap, caret);
  line.flags = flags;
  WriteLine(c.document, s->heap, caret, line);
  ReleaseLockCaches(c.document, s->heap);
  return x;
}

LRESULT NotifyItemInfoMessage(const EngineCall& c) {
  DescribeItemAtPosition(c);
  return 0;
}

LRESULT PageSetupChangedMessage(const EngineCall& c) {
  ApplyPageSetup(c);
  return 0;
}

LRESULT SetReadOnlyMessage(const EngineCall& c) {
  SetDisplayOnly(c, c.wParam != 0);
  return 0;
}

}  // namespace richpane
