/*
 * Answers the messages about the format at the caret. The readers take values that the EditState
 * holds for the caret, or fetch the caret line's record from the heap and test one of its flags.
 * Most setters go through ApplyParagraphFlags, where a mode says how the value is combined, while
 * SetLineEditable rewrites the caret line's record itself. The font queries share one rule for
 * choosing the index, and metrics taken from the font table here are unlocked again before the
 * function returns.
 */
#include "format_messages.h"

#include "cells.h"
#include "colour_table.h"
#include "font_table.h"
#include "keys.h"
#include "layout/downward.h"
#include "layout/paragraph_flags.h"
#include "lines.h"
#include "paragraph_attributes.h"
#include "qvbase.h"
#include "runs.h"
#include "layout/engine_message_ids.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

using Call = EngineCall;

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }
// The record is a copy: a change to it reaches the heap through WriteLine, as in SetLineEditable.
LineRecord CaretLineRecord(const Call& c) { return ReadLineUnlocked(c.document, c.state->heap, CaretLine(c.state)); }

template <WORD Flag>
LRESULT CaretLineHas(const Call& c) {
  // The masked bit is turned into 1 or 0, so the sender does not see the flag's own value.
  return (CaretLineRecord(c).flags & Flag) ? 1 : 0;
}

// An explicit index comes from a WORD and lies in 0 to 65535, so just the caret's own font can
// fail the lower bound in ValidFont.
LONG FontIndex(const Call& c) { return WORD(c.wParam) == kCaretFont ? c.state->caretFont : LONG(WORD(c.wParam)); }
bool ValidFont(const Call& c, LONG index) {
  return c.document->fontTable && index >= 0 && index < c.document->fontTable->count;
}

// Modes 1 and 2 set and clear a flag; mode 3 takes the alignment in the two lowest bits, mode 4
// the spacing in bits 8 and 9.
void ApplyFlags(const Call& c, WORD value, int mode, BOOL remeasure, BOOL whole) {
  ApplyParagraphFlags(c, value, mode, remeasure, whole);
}

// The selected paragraphs' flag set (mode 1) or cleared (mode 2); 0 without a selection.
LRESULT SelectionFlag(const Call& c, WORD flag, int mode) {
  if (!(c.state->stateFlags & kStateSelection)) return 0;
  ApplyFlags(c, flag, mode, 0, 0);
  return 1;
}

}  // namespace

LRESULT GetRunKind(const Call& c) { return c.state->caretRunKind; }
LRESULT GetTextStyle(const Call& c) { return c.state->caretStyle; }
LRESULT GetTextColor(const Call& c) { return c.state->caretColour; }
LRESULT GetAlignment(const Call& c) { return c.state->caretAlignment; }
LRESULT GetSpacing(const Call& c) { return c.state->caretSpacing; }
// The cast keeps the sign of the low word: a stored 0xFFFF is answered as -1.
LRESULT GetFontIndex(const Call& c) { return SHORT(c.state->caretFont); }
LRESULT GetStandardTab(const Call& c) { return c.state->defaultTabUnits; }

// In the protected-field state the embedded object at the caret answers with its own colour.
LRESULT GetColorValue(const Call& c) {
  const EditState* s = c.state;
  // 0xFFFF asks for the caret's colour; other values are the table index itself.
  WORD index = WORD(c.wParam) == 0xFFFF ? s->caretColour : WORD(c.wParam);
  if ((s->modeFlags & kModeProtectedField) && s->caretObject)
    index = static_cast<const ObjectHead*>(s->caretObject)->colour;
  // Tested before the index is narrowed to a BYTE. With 16 colours, index 15 is looked up and 16
  // gives -1.
  if (!c.document->colourTable || index >= s->colourCount) return -1;
  return ColourAt(c.document, s, BYTE(index));
}

LRESULT CreateFontHandle(const Call& c) {
  return LRESULT(GetFontHandle(c.document, c.state, FontIndex(c), int(WORD(c.lParam))));
}

LRESULT GetFontDesc(const Call& c) {
  auto* record = reinterpret_cast<CharFormat*>(c.lParam);
  return record ? GetCharFormat(c, FontIndex(c), record) : 0;
}

// The entry's screen half, with the face the display realises for it.
LRESULT GetScreenFontDesc(const Call& c) {
  auto* record = reinterpret_cast<CharFormat*>(c.lParam);
  LONG index = FontIndex(c);
  if (!record || !ValidFont(c, index)) return 0;
  FontTable* fonts = c.document->fontTable;
  FontMetrics* m = fonts->GetMetrics(WORD(index));
  if (!m) return 0;
  record->size = WORD(fonts->EntryAt(WORD(index)).size);
  record->font = m->half[kScreenHalf].font;
  // The font has been copied into the record by now, so the lock can go before the slower display
  // work.
  fonts->UnlockMetrics(WORD(index));
  // The colour is the caret's even when wParam names another font.
  record->colour = ColourAt(c.document, c.state, c.state->caretColour);
  // An information context is enough, as a font is selected and queried but nothing is drawn.
  HDC display = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  HFONT font = CreateFontFromLogFont(&record->font);
  HGDIOBJ old = SelectObject(display, font);
  WCHAR face[LF_FACESIZE] = {};
  // The buffer starts zeroed and is copied whole, which clears the rest of a longer old name. If
  // the query fails, the table's own face name stays.
  if (GetTextFaceW(display, LF_FACESIZE, face) > 0)
    std::copy(std::begin(face), std::end(face), record->font.lfFaceName);
  // The old font goes back first, because a font must not be deleted while a device context holds
  // it.
  SelectObject(display, old);
  DeleteObject(font);
  DeleteDC(display);
  return 1;
}

LRESULT GetFontMetric(const Call& c) {
  LONG index = FontIndex(c);
  if (!(c.state->displayFlags & kDisplayFontMode) || !ValidFont(c, index)) return 0;
  FontMetrics* m = c.document->fontTable->GetMetrics(WORD(index));
  if (!m) return 0;
  // Read out before the unlock, after which the pointer must not be used.
  LONG value = m->screenFontGiven;
  c.document->fontTable->UnlockMetrics(WORD(index));
  return value;
}

LRESULT GetParagraphTabs(const Call& c) {
  auto* slot = reinterpret_cast<HGLOBAL*>(c.lParam);
  if (!slot) return 0;
  return CopyParagraphAttributesToGlobal(nullptr, c.state, c.state->heap, CaretLineRecord(c), slot);
}

// Alignment is carried out also while a protected field is entered.
LRESULT SetAlignment(const Call& c) {
  // The answer is 0 both here and after the change, so the sender cannot tell a refusal.
  if (c.state->stateFlags & kStateFieldEditing) return 0;
  ApplyFlags(c, WORD(c.wParam & 3), 3, 0, 1);
  return 0;
}
LRESULT SetSpacing(const Call& c) {
  // wParam 2 becomes 0x200. Unlike alignment, spacing asks for a remeasure.
  ApplyFlags(c, WORD((c.wParam & 3) << 8), 4, 1, 1);
  return 0;
}
// The message speaks of editable but the flag means protected, so a nonzero wParam clears it (mode
// 2). The next setter is not inverted.
LRESULT SetSelEditable(const Call& c) { return SelectionFlag(c, kLineProtected, c.wParam ? 2 : 1); }
LRESULT SetSelLineHostHidden(const Call& c) { return SelectionFlag(c, kLineHostHidden, c.wParam ? 1 : 2); }

LRESULT HasPageBreak(const Call& c) { return CaretLineHas<LINE_PAGEBREAK>(c); }

LRESULT SetAllLineEnds(const Call& c) {
  ForEachLine(c, c.wParam != 0);
  return 0;
}
LRESULT IsParagraphEnd(const Call& c) { return CaretLineHas<kLineParagraphEnd>(c); }
LRESULT GetLineEndNotParagraph(const Call& c) { return CaretLineHas<kLineEndNotParagraph>(c); }

// Protection only: nothing is repainted or marked modified.
LRESULT SetLineEditable(const Call& c) {
  TextHeap* heap = c.state->heap;
  LineRecord line = CaretLineRecord(c);
  // Just the protection bit changes; the line's other flags are written back as they were read.
  line.flags = WORD(c.wParam ? line.flags & ~kLineProtected : line.flags | kLineProtected);
  WriteLine(c.document, heap, CaretLine(c.state), line);
  ReleaseLockCaches(c.document, heap);
  return 0;
}
LRESULT GetLineEditable(const Call& c) { return (CaretLineRecord(c).flags & kLineProtected) ? 0 : 1; }
LRESULT GetLineHostHidden(const Call& c) { return CaretLineHas<kLineHostHidden>(c); }

}  // namespace richpane
