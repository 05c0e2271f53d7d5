// Steps typing and deleting share: the caret line, the mode tests, the line-length limit and the
// horizontal keep-visible rule.
#pragma once
#include "document_records.h"

namespace richpane {

// A line's text stays within one heap block: typing breaks it, joins beyond it are refused.

inline CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }
inline bool Inserting(const EditState* s) { return s->displayFlags & kDisplayInsert; }
inline bool Wrapping(const EditState* s) { return s->displayFlags & kDisplayWrap; }
inline bool UpdatesOn(const EditState* s) { return s->stateFlags & kStateUpdates; }
inline LONG HeightOf(const LineRecord& line) { return LONG(line.heightAbove) + line.heightBelow; }
inline LONG ViewWidth(const EditState* s) { return s->viewRect.right; }
inline LONG ViewHeight(const EditState* s) { return s->viewRect.bottom; }
// Caret x can grow by character widths on a left-aligned line with word wrap.
inline bool AdvancesByWidths(const EditState* s, const LineRecord& line) {
  return !(line.flags & kLineAlignment) && Wrapping(s);
}
inline bool IsListLine(const LineRecord& line) { return line.lineKind == 1 || line.lineKind == 6; }
// Text usable for editing: the document's last line ends with its end mark.
inline WORD UsableLength(CellPos pos, const LineRecord& line) {
  return pos == kLastLine && line.charCount ? WORD(line.charCount - 1) : line.charCount;
}
inline bool ProtectedForTyping(const EditState* s, const LineRecord& line) {
  return (line.flags & kLineProtected) && !(s->modeFlags & kModeProtectedTyping);
}
inline bool RecordsUndo(const Document* d, const EditState* s, int recordUndo) {
  return recordUndo && (s->modeFlags & kModeUndo) && d->undoList;
}

// The beep and answer of a refused edit.
int RefuseEdit();

}  // namespace richpane
