/*
 * Adds, moves, deletes and replaces the tab stops and indents of paragraphs, and inserts tab
 * characters. A paragraph's stops form one text heap record, a count byte and entries ordered by
 * position, whose handle is stored in the paragraph's lines. Edits start from the caret line's
 * handle, and ApplyParagraphAttributes spreads the resulting handle over the paragraph and reflows
 * it. ForEachSelectedParagraph extends an operation to a selection by moving the caret fields
 * between paragraphs. Entries hold their position in both printer pixels and units; converting
 * needs ctx.metrics, which ForEachSelectedParagraph supplies.
 */
#include "tab_commands.h"

#include "caret_format.h"
#include "cells.h"
#include "devices.h"
#include "editor/downward.h"
#include "layout/downward.h"
#include "measures.h"
#include "lines.h"
#include "paragraph_attributes.h"
#include "run_editing.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

constexpr size_t kMostEntries = 255;  // the record's count is one byte

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

bool IsIndent(BYTE kind) { return kind == kIndentLeft || kind == kIndentRight || kind == kIndentFirst; }
// The line end is a value under a mask and not a single bit, so it has to be compared for
// equality.
bool EndsParagraph(const LineRecord& line) { return (line.flags & kLineEndMask) == kLineParagraphEnd; }

// The flag decides whether the handle field counts; 0 means that the paragraph has no record.
TextHandle CaretRecord(const EngineContext& ctx) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(ctx.state));
  return (line.flags & kLineHasAttributes) ? line.paragraphAttributes : 0;
}

// A line sharing the paragraph's record, or holding none, takes the new one.
void ShareRecord(Document* d, TextHeap* heap, CellPos pos, TextHandle handle) {
  LineRecord line = ReadLine(d, heap, pos);
  // A line with a handle in the field but without the flag is left untouched.
  if ((line.flags & kLineHasAttributes) || line.paragraphAttributes == 0) {
    line.paragraphAttributes = handle;
    // Handle 0 clears the flag, which is how a paragraph loses its record.
    line.flags = LONG(handle) >= 1 ? WORD(line.flags | kLineHasAttributes) : WORD(line.flags & ~kLineHasAttributes);
    WriteLine(d, heap, pos, line);
  }
  // Runs even when nothing was written, to match the ReadLine above.
  ReleaseLockCaches(d, heap);
}

// The first deletable or movable entry at printer position `position`; the count when none is.
size_t FindMovableEntry(const BYTE* record, LONG position) {
  // Indents are passed over because they may share a position with a tab. With a right indent and
  // a tab both at 600, the tab's index is returned.
  size_t count = record[0];
  for (size_t i = 0; i < count; ++i) {
    TabEntry e = TabEntryAt(record, i);
    if (e.position == position && !IsIndent(e.kind)) return i;
  }
  return count;
}

// The rule depends on which entry came first: a right indent accepts any later entry at its
// position, but a right indent added onto another kind is refused. Left and first-line indents
// accept each other in either order, as SetIndentMarker needs when it places both at one position.
bool SharesPosition(BYTE existing, BYTE added) {
  if (existing == kIndentRight) return true;
  return (existing == kIndentLeft && added == kIndentFirst) || (existing == kIndentFirst && added == kIndentLeft);
}

// The insertion index of {p, kind}, or the count + 1 when the record refuses it.
size_t InsertionIndex(const BYTE* record, LONG p, BYTE kind, bool checkBrackets, size_t* found) {
  // Entries that may share position p are passed, so a new one lands behind them. With a left
  // indent at 100 and a right one at 600, a first-line indent at 100 gets index 1, while a tab at
  // 100 is refused with `found` 0 and result 3. `found` is set on refusal too, since SetTabStop
  // reports it to its caller.
  size_t count = record[0];
  bool columnPassed = false, bracketPassed = false;
  size_t i = 0;
  for (; i < count; ++i) {
    TabEntry e = TabEntryAt(record, i);
    if (e.position > p) break;
    if (e.position == p && !SharesPosition(e.kind, kind)) {
      *found = i;
      return count + 1;
    }
    columnPassed = columnPassed || e.kind == kColumnStop;
    bracketPassed = bracketPassed || e.kind == kBracketStart || e.kind == kBracketEnd;
  }
  *found = i;
  // With checkBrackets set, a tab is refused behind a column stop unless a bracket mark also lies
  // at or before it.
  if (checkBrackets && kind <= kTabCentred && columnPassed && !bracketPassed) return count + 1;
  if (count >= kMostEntries) return count + 1;
  return i;
}

// A paragraph without a record gets a one-entry one.
BOOL StoreFirstEntry(const EngineContext& ctx, const TabEntry& entry, BOOL reformat) {
  // The caret line takes the new handle first, so that NotifyTabTable reads the finished record;
  // ApplyParagraphAttributes then gives it to the paragraph's other lines. If the heap cannot
  // supply the record, the paragraph is left as it was.
  EditState* s = ctx.state;
  TextHandle handle = TextHeapAlloc(ctx.heap, DWORD(AttributesSize(1)));
  auto* record = handle ? static_cast<BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  if (!record) {
    if (handle) TextHeapFree(ctx.heap, handle);
    return FALSE;
  }
  record[0] = 1, record[1] = 0;
  SetTabEntry(record, 0, entry);
  TextHeapUnlock(ctx.heap, handle);
  s->caretParagraphAttributes = handle;
  ShareRecord(ctx.document, ctx.heap, CaretLine(s), handle);
  if (reformat) NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)));
  MarkModified(ctx.window, s);
  return ApplyParagraphAttributes(ctx, handle, reformat);
}

// Returns the record's count when the kind is missing, so callers must check the index before
// using it.
size_t FindKind(const BYTE* record, BYTE kind) {
  size_t i = 0;
  while (i < record[0] && TabEntryAt(record, i).kind != kind) ++i;
  return i;
}

// The caret paragraph's indents in printer pixels; the right one defaults to the text width.
struct Indents {
  LONG left = 0, right = 0, first = 0;
};
Indents CurrentIndents(const EngineContext& ctx) {
  Indents indents;
  indents.right = ctx.state->textWidth;
  TextHandle handle = CaretRecord(ctx);
  auto* record = handle ? static_cast<const BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  if (!record) return indents;
  // Going from the last entry to the first lets the earliest of several entries of one kind win,
  // which is also the one FindKind returns.
  for (size_t i = record[0]; i-- > 0;) {
    TabEntry e = TabEntryAt(record, i);
    if (e.kind == kIndentLeft) indents.left = e.position;
    if (e.kind == kIndentRight) indents.right = e.position;
    if (e.kind == kIndentFirst) indents.first = e.position;
  }
  TextHeapUnlock(ctx.heap, handle);
  return indents;
}

// The bracket marks, characters 2 and 3, open the caret line as one-character tab runs.
BOOL InsertBracketPair(const EngineContext& ctx, BOOL repaint) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  TextHandle text = ReserveLineText(ctx, line.text, DWORD(line.charCount) + 2);
  auto* chars = text ? static_cast<WCHAR*>(TextHeapLock(ctx.heap, text)) : nullptr;
  if (!chars) return 0;
  // The ranges overlap, so memmove is required: n characters move from index 0 to index 2.
  std::memmove(chars + 2, chars, line.charCount * sizeof(WCHAR));
  chars[0] = 2, chars[1] = 3;
  TextHeapUnlock(ctx.heap, text);
  line.text = text;
  line.charCount = WORD(line.charCount + 2);
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  s->caretRunKind = kRunTab;
  BOOL done = TRUE;
  // ExtendRunForInsert is passed neither a column nor a run kind, so the caret fields carry them:
  // column 0, then 1, both as kRunTab. The fields are reset below even if a call fails.
  for (WORD column = 0; column < 2 && done; ++column) {
    s->caretColumn = column;
    done = ExtendRunForInsert(ctx, pos, 1);
  }
  s->caretRunKind = kRunText;
  s->caretColumn = 0;
  if (!done) return 0;
  s->caretX = CaretColumnToX(ctx);
  if (repaint) RepaintView(ctx.window, s, FALSE);
  MarkModified(ctx.window, s);
  return 1;
}

void KeepCaretInView(HWND w, EditState* s) {
  // `x` is the caret's place in the unscrolled line, and each branch keeps horizontalOrigin +
  // caretX equal to it. In a view 900 wide with origin 0, a caret at 1000 ends at 600 with origin
  // 400, a third of the width from the right edge. With origin 400 and caretX -100, x is 300, so
  // the origin returns to 0.
  LONG offset = s->horizontalOrigin, x = s->caretX + offset, width = s->viewRect.right - s->viewRect.left;
  if (x >= offset && x <= offset + width) return;
  if (x > width) {
    s->caretX = width - width / 3;
    s->horizontalOrigin = x - s->caretX;
  } else if (x < 0) {
    s->horizontalOrigin = x;
    s->caretX = 0;
  } else {
    s->horizontalOrigin = 0;
    s->caretX = x;
  }
  // During a paragraph walk painting is off, so only the fields change here;
  // ForEachSelectedParagraph repaints afterwards.
  if (!(s->stateFlags & kStateUpdates) || s->horizontalOrigin == offset) return;
  RepaintView(w, s, FALSE);
  NotifyParent(w, IWN_HSCROLLED, s, 0, width, offset - s->horizontalOrigin);
  UpdateHScrollBar(w, s);
}

// Every other paragraph with a line in the selection receives the same request, with the caret
// line moved onto it, before the caret paragraph does.
class ParagraphWalk {
 public:
  // Constructing the object already runs the operation on the other paragraphs; Finish has to
  // follow for the caret paragraph and to put the caret back. The caret and the flags are saved by
  // the initialisers before the body changes them.
  ParagraphWalk(const EngineContext& ctx, ParagraphOperation operation, TabRequest* r)
      : ctx_(ctx),
        operation_(operation),
        r_(r),
        caret_(CaretLine(ctx.state)),
        caretNumber_(ctx.state->caretLine),
        display_(ctx.state->displayFlags),
        state_(ctx.state->stateFlags) {
    Remember();
    // With wrapping off, ApplyParagraphAttributes does not reflow, so the line positions and
    // numbers that the walk steps through, including the saved caret, stay valid.
    ctx.state->displayFlags &= WORD(~kDisplayWrap);
    ctx.state->stateFlags &= WORD(~kStateUpdates);
    // firstLine is one end of the selection and not necessarily the smaller number. If it lies
    // above secondLine the walk goes up from the caret, otherwise down.
    if (ctx.selection->firstLine < ctx.selection->secondLine) Backwards();
    else Forwards();
  }
  // The caret paragraph's call, then the lines re-wrapped as the wrap flag asks.
  LONG Finish() {
    MoveCaret(caret_, caretNumber_);
    Restore();
    LONG result = operation_(ctx_, r_);
    // Read again because the operation may have given the paragraph another record or none.
    ctx_.state->caretParagraphAttributes = CaretRecord(ctx_);
    // Only the wrap bit is put back, so other display flags that changed during the walk survive.
    ctx_.state->displayFlags = WORD(ctx_.state->displayFlags | (display_ & kDisplayWrap));
    if (!(ctx_.state->displayFlags & kDisplayWrap)) {
      ctx_.state->caretX = CaretColumnToX(ctx_);
      return result;
    }
    ctx_.state->stateFlags |= kStateDeferred;
    ReformatSelection(ctx_);
    ctx_.state->stateFlags &= WORD(~kStateTabLatched);
    FlushDeferredNotifications(ctx_);
    return result;
  }
  // The painting bit as it was before the walk, for the caller to restore once the caret is in
  // view.
  WORD Painting() const { return WORD(state_ & kStateUpdates); }

 private:
  // Operations overwrite their input with results: MoveTabStop clears its pair, and
  // ApplyIndentRequest writes its record back. Restoring the copies before each call gives every
  // paragraph the same request. As the caret paragraph is called last, its results are the ones
  // left for the caller.
  void Remember() {
    if (r_->movePair) std::memcpy(pair_, r_->movePair, sizeof pair_);
    if (r_->indentRecord) std::memcpy(indent_, r_->indentRecord, sizeof indent_);
  }
  void Restore() {
    if (r_->movePair) std::memcpy(r_->movePair, pair_, sizeof pair_);
    if (r_->indentRecord) std::memcpy(r_->indentRecord, indent_, sizeof indent_);
  }
  void MoveCaret(CellPos pos, DWORD number) {
    ctx_.state->caretLineBlock = pos.block, ctx_.state->caretLineOffset = pos.offset, ctx_.state->caretLine = number;
  }
  void Call(CellPos pos, DWORD number) {
    MoveCaret(pos, number);
    Restore();
    operation_(ctx_, r_);
  }
  // Each earlier paragraph's end line down to the first position's line.
  void Backwards() {
    CellPos pos = caret_;
    for (DWORD number = caretNumber_; number > ctx_.selection->firstLine;) {
      pos = ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Previous(), --number;
      if (EndsParagraph(ReadLineUnlocked(ctx_.document, ctx_.heap, pos))) Call(pos, number);
    }
  }
  // Each later paragraph's first line up to the first position's line, unless reached only at its start.
  void Forwards() {
    CellPos pos = caret_;
    for (DWORD number = caretNumber_; number < ctx_.selection->firstLine && pos != kLastLine;) {
      bool ends = EndsParagraph(ReadLineUnlocked(ctx_.document, ctx_.heap, pos));
      pos = ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Next(), ++number;
      if (ends && !(number == ctx_.selection->firstLine && ctx_.selection->firstColumn == 0)) Call(pos, number);
    }
  }

  const EngineContext ctx_;
  ParagraphOperation operation_;
  TabRequest* r_;
  CellPos caret_;
  DWORD caretNumber_;
  WORD display_, state_;
  BYTE pair_[8]{}, indent_[16]{};
};

}  // namespace

BOOL ApplyParagraphAttributes(const EngineContext& ctx, TextHandle handle, BOOL reformat) {
  EditState* s = ctx.state;
  // The lines form a ring in which the last line's successor is the first line. The upward loop
  // needs that position to stop in the first paragraph, which has no paragraph end above it.
  CellPos caret = CaretLine(s), first = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine).Next();
  // Goes down to the paragraph's end, the caret line included; the second loop goes up until it
  // meets the end of the paragraph before.
  for (CellPos pos = caret;; pos = ReadLineUnlocked(ctx.document, ctx.heap, pos).Next()) {
    ShareRecord(ctx.document, ctx.heap, pos, handle);
    if (pos == kLastLine || EndsParagraph(ReadLineUnlocked(ctx.document, ctx.heap, pos))) break;
  }
  for (CellPos pos = caret; pos != first;) {
    pos = ReadLineUnlocked(ctx.document, ctx.heap, pos).Previous();
    if (EndsParagraph(ReadLineUnlocked(ctx.document, ctx.heap, pos))) break;
    ShareRecord(ctx.document, ctx.heap, pos, handle);
  }
  if (!reformat) return TRUE;
  if (s->displayFlags & kDisplayWrap) {
    LONG changed = ReformatFromLine(ctx, 1);
    // A nonzero answer ends the work here, and 1 alone counts as success. On 0 the code goes on to
    // repaint the view itself.
    if (changed != 0) return changed == 1;
  }
  RestartPaginationAtCaret(s);
  s->caretX = CaretColumnToX(ctx);
  RepaintView(ctx.window, s, FALSE);
  return TRUE;
}

// Returns the stop's printer position, or kTabAtCaret when the stop was refused or memory ran out.
// The position comes from the caret, from units or from printer pixels, and the missing form is
// computed: 1440 units at 1440 per inch and 600 dpi are 600 pixels.
LONG SetTabStop(const EngineContext& ctx, TabRequest* r) {
  EditState* s = ctx.state;
  LONG dpi = ctx.metrics->dpiX, units = s->unitsPerInch, p = r->position, u = 0;
  if (r->position == kTabAtCaret) {
    // ratioX is in thousandths, so a caret at 300 with ratio 2000 gives 600, and one pixel away
    // from zero makes it 601.
    p = ScaleMirrored(s->caretX, ctx.metrics->ratioX, 1000) + (s->caretX < 0 ? -1 : 1);
    u = ScaleMirrored(p, units, dpi);
  } else if (r->positionInUnits) {
    u = r->position, p = ScaleMirrored(u, dpi, units);
  } else {
    u = ScaleMirrored(p, units, dpi);
  }
  TabEntry entry{p, u, r->kind, {}};
  TextHandle handle = CaretRecord(ctx);
  if (!handle) {
    r->resultIndex = 0;
    StoreFirstEntry(ctx, entry, r->reformat);
    return p;
  }
  auto* record = static_cast<BYTE*>(TextHeapLock(ctx.heap, handle));
  if (!record) return kTabAtCaret;
  size_t count = record[0], found = 0;
  size_t index = InsertionIndex(record, p, r->kind, r->checkBrackets != 0, &found);
  // Unlocked before the reallocation, which may return another handle; that is why `grown` has to
  // be applied to the whole paragraph below.
  TextHeapUnlock(ctx.heap, handle);
  TextHandle grown = index <= count ? TextHeapRealloc(ctx.heap, handle, DWORD(AttributesSize(count + 1))) : 0;
  record = grown ? static_cast<BYTE*>(TextHeapLock(ctx.heap, grown)) : nullptr;
  if (!record) {
    // A refused position reports the index of the entry in its way.
    r->resultIndex = WORD(found);
    NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)));
    return kTabAtCaret;
  }
  // Copies from the back so that no entry is overwritten before it has moved. With three entries
  // and index 1, entry 2 goes to 3 and entry 1 to 2, which frees slot 1.
  for (size_t i = count; i > index; --i) SetTabEntry(record, i, TabEntryAt(record, i - 1));
  SetTabEntry(record, index, entry);
  record[0] = BYTE(count + 1);
  TextHeapUnlock(ctx.heap, grown);
  r->resultIndex = WORD(index);
  if (!ApplyParagraphAttributes(ctx, grown, r->reformat)) return kTabAtCaret;
  MarkModified(ctx.window, s);
  return p;
}

// r->position must match an entry's printer position exactly. Indents cannot be deleted this way,
// and 0 is returned when nothing matches.
LONG DeleteTabStop(const EngineContext& ctx, TabRequest* r) {
  TextHandle handle = CaretRecord(ctx);
  auto* record = handle ? static_cast<BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  if (!record) return 0;
  size_t count = record[0], index = FindMovableEntry(record, r->position);
  if (index == count) {
    TextHeapUnlock(ctx.heap, handle);
    return 0;
  }
  for (size_t i = index; i + 1 < count; ++i) SetTabEntry(record, i, TabEntryAt(record, i + 1));
  record[0] = BYTE(count - 1);
  TextHeapUnlock(ctx.heap, handle);
  // A record is never left with no entries: removing the last one frees it, and handle 0 makes
  // ApplyParagraphAttributes detach the lines.
  if (count == 1) {
    TextHeapFree(ctx.heap, handle);
    handle = 0;
  } else if (!(handle = TextHeapRealloc(ctx.heap, handle, DWORD(AttributesSize(count - 1))))) {
    return 0;
  }
  MarkModified(ctx.window, ctx.state);
  return ApplyParagraphAttributes(ctx, handle, r->reformat);
}

LONG MoveTabStop(const EngineContext& ctx, TabRequest* r) {
  EditState* s = ctx.state;
  // On entry the pair holds the new position in units and the old one in printer pixels. Both are
  // cleared once read, so a failure leaves zeros; success puts the new printer position in the
  // first.
  LONG* pair = r->movePair;
  LONG units = pair[0], old = pair[1], p = ScaleMirrored(units, ctx.metrics->dpiX, s->unitsPerInch);
  pair[0] = pair[1] = 0;
  TextHandle handle = CaretRecord(ctx);
  auto* record = handle ? static_cast<BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  if (!record) return 0;
  size_t index = FindMovableEntry(record, old);
  BOOL moved = index < record[0] && RepositionTabEntry(record, index, old, p, units);
  TextHeapUnlock(ctx.heap, handle);
  if (!moved || !ApplyParagraphAttributes(ctx, handle, r->reformat)) return 0;
  MarkModified(ctx.window, s);
  pair[0] = p;
  return 1;
}

BOOL InsertTabCharacter(const EngineContext& ctx, BOOL checkProtectedLines, BOOL recordUndo) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  // A refused insertion beeps and returns 1 just as a completed one does; 0 is kept for failures.
  if (checkProtectedLines && (line.lineKind == 1 || line.lineKind == 6) && s->caretRunKind != kRunInRange) {
    MessageBeep(MB_OK);
    return 1;
  }
  WORD length = line.charCount, column = s->caretColumn;
  // The caret may stand beyond the end of the text, and the gap is filled with spaces. For length
  // 5 and column 8, three spaces follow the text, the tab goes to index 8 and the count becomes 9.
  // Inside the text there is no padding and the tail moves up by one.
  WORD pad = column > length ? WORD(column - length) : 0, at = std::min(column, length);
  if (recordUndo && (s->modeFlags & kModeUndo)) RecordTabInsert(ctx.document, pad);
  TextHandle text = ReserveLineText(ctx, line.text, DWORD(length) + pad + 1);
  auto* chars = text ? static_cast<WCHAR*>(TextHeapLock(ctx.heap, text)) : nullptr;
  if (!chars) return 0;
  std::memmove(chars + at + 1, chars + at, (length - at) * sizeof(WCHAR));
  std::fill(chars + length, chars + length + pad, u' ');
  chars[column] = 9;
  TextHeapUnlock(ctx.heap, text);
  line.text = text;
  line.charCount = WORD(length + pad + 1);
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // The runs must cover the padding before the tab's own run is extended behind it.
  if (pad && !AdjustRunsAt(ctx, pos, length, SHORT(pad), FALSE)) return 0;
  s->caretRunKind = kRunTab;
  if (!ExtendRunForInsert(ctx, pos, 1)) return 0;
  // Kept from before the reflow, to tell whether the scroll bar needs an update and where the
  // repaint of the line starts.
  DWORD lineCount = s->lineCount, caretLine = s->caretLine;
  LONG x = s->caretX;
  s->caretColumn = WORD(column + 1);
  s->caretX = CaretColumnToX(ctx);
  UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 0);
  LONG changed = (s->displayFlags & kDisplayWrap) ? ReformatFromLine(ctx, 0) : 0;
  if (changed == -1) return 0;
  if (changed == 0) {
    RestartPaginationAtCaret(s);
    ScrollAndRepaintRange(ctx, nullptr, s->caretLineBlock, s->caretLineOffset, s->caretY, x, s->caretLine,
                          kRepaintLine);
    if (s->caretX >= s->viewRect.right - s->viewRect.left) {
      LONG origin = s->horizontalOrigin;
      ScrollToCaret(ctx, nullptr, 0, kScrollRight, 0, 0);
      // caretX is relative to the scrolled view, so it gives up what the origin gained: if the
      // origin goes from 0 to 300, 950 becomes 650.
      s->caretX -= s->horizontalOrigin - origin;
    }
  }
  if (s->lineCount != lineCount || s->caretLine != caretLine) UpdateVScrollBar(ctx.window, s);
  MarkModified(ctx.window, s);
  return 1;
}

// Gives SetIndentMarker the form ForEachSelectedParagraph calls. The position is filled in anew
// for each paragraph, because SetIndentMarker compares it with the target to decide whether the
// entry has to move.
LONG ApplyIndentRequest(const EngineContext& ctx, TabRequest* r) {
  IndentRequest request;
  std::memcpy(&request, r->indentRecord, sizeof request);
  Indents current = CurrentIndents(ctx);
  request.position = request.kind == kIndentLeft    ? current.left
                     : request.kind == kIndentRight ? current.right
                                                    : current.first;
  LONG result = SetIndentMarker(ctx, &request);
  std::memcpy(r->indentRecord, &request, sizeof request);
  return result;
}

// Moves the marker if the paragraph has one of this kind; otherwise adds it together with the
// indents that go with it. r->position must hold the marker's current printer position on entry,
// and receives the new one on success.
BOOL SetIndentMarker(const EngineContext& ctx, IndentRequest* r) {
  EditState* s = ctx.state;
  LONG u = r->unitPosition, p = ScaleMirrored(u, ctx.metrics->dpiX, s->unitsPerInch);
  TextHandle handle = CaretRecord(ctx);
  auto* record = handle ? static_cast<BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  size_t index = record ? FindKind(record, r->kind) : 0;
  if (record && index < record[0]) {
    MarkModified(ctx.window, s);
    LONG first = 0;
    TabEntry entry = TabEntryAt(record, index);
    size_t j = FindKind(record, kIndentFirst);
    // A left indent takes the first-line indent along by the same distance: moving left from 1000
    // to 1400 units moves a first-line indent at 1200 to 1600.
    if (r->kind == kIndentLeft && u != entry.unitPosition && j < record[0]) {
      TabEntry follower = TabEntryAt(record, j);
      follower.unitPosition += u - entry.unitPosition;
      follower.position = first = ScaleMirrored(follower.unitPosition, ctx.metrics->dpiX, s->unitsPerInch);
      SetTabEntry(record, j, follower);
    }
    if (p != r->position) RepositionTabEntry(record, FindKind(record, r->kind), entry.position, p, u);
    TextHeapUnlock(ctx.heap, handle);
    if (!ApplyParagraphAttributes(ctx, handle, TRUE)) return 0;
    NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)));
    r->position = p, r->firstLinePosition = first;
    return 1;
  }
  if (record) TextHeapUnlock(ctx.heap, handle);
  Indents current = CurrentIndents(ctx);
  struct Marker {
    LONG position;
    BYTE kind;
    LONG inUnits;
  };
  // The requested marker is in units, while the current indents are in printer pixels, hence the
  // flag per marker. For a left indent the first-line one is set to the same place; for a right
  // indent it is set to the current left.
  Marker markers[3] = {{u, r->kind, 1}, {current.left, kIndentLeft, 0}, {current.right, kIndentRight, 0}};
  if (r->kind == kIndentLeft) markers[1] = {u, kIndentFirst, 1};
  if (r->kind == kIndentRight) markers[2] = {current.left, kIndentFirst, 0};
  for (size_t i = 0; i < 3; ++i) {
    TabRequest stop{};
    stop.position = markers[i].position, stop.kind = markers[i].kind, stop.positionInUnits = markers[i].inUnits;
    // The reflow waits for the last marker, so the paragraph is laid out once instead of three
    // times.
    stop.reformat = i == 2;
    if (SetTabStop(ctx, &stop) == kTabAtCaret) return 0;
  }
  NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)));
  r->position = p;
  r->firstLinePosition = r->kind == kIndentRight ? current.left : p;
  return 1;
}

LONG ReplaceParagraphTabs(const EngineContext& ctx, TabRequest* r) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  bool replaced = (line.flags & kLineHasAttributes) && line.paragraphAttributes;
  if (replaced) {
    TextHeapFree(ctx.heap, line.paragraphAttributes);
    line.paragraphAttributes = 0;
    line.flags = WORD(line.flags & ~kLineHasAttributes);
    WriteLine(ctx.document, ctx.heap, pos, line);
    ReleaseLockCaches(ctx.document, ctx.heap);
  }
  // A missing table, or one with no entries, leaves the paragraph without a record.
  if (!r->table || r->table[0] == 0) {
    if (!r->table && replaced) MarkModified(ctx.window, s);
    NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, pos));
    // Handle 0 also detaches the paragraph's other lines, which still hold the freed handle.
    return ApplyParagraphAttributes(ctx, 0, TRUE);
  }
  size_t count = r->table[0];
  TextHandle handle = TextHeapAlloc(ctx.heap, DWORD(AttributesSize(count)));
  auto* record = handle ? static_cast<BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  if (!record) {
    if (handle) TextHeapFree(ctx.heap, handle);
    return 0;
  }
  std::memset(record, 0, AttributesSize(count));
  LONG bracketStart = 0, bracketDistance = 0;
  for (size_t i = 0; i < count; ++i) {
    // An insertion sort, as the table may come in any order: 300, 100, 200 is stored as 100, 200,
    // 300. Equal positions keep the table's order, and unlike SetTabStop nothing is refused. Units
    // are converted first because the sort compares printer positions.
    TabEntry e = TabEntryAt(r->table, i);
    if (r->tableInUnits) e.position = ScaleMirrored(e.unitPosition, ctx.metrics->dpiX, s->unitsPerInch);
    if (e.kind == kBracketStart) bracketStart = e.position;
    // Counts only if the start mark precedes the end mark in the table. A start at 100 and an end
    // at 400 give 300, and any distance above 0 makes InsertBracketPair add the two characters.
    if (e.kind == kBracketEnd) bracketDistance = e.position - bracketStart;
    size_t j = i;
    for (; j > 0 && TabEntryAt(record, j - 1).position > e.position; --j)
      SetTabEntry(record, j, TabEntryAt(record, j - 1));
    SetTabEntry(record, j, e);
  }
  record[0] = BYTE(count);
  TextHeapUnlock(ctx.heap, handle);
  s->caretParagraphAttributes = handle;
  line = ReadLine(ctx.document, ctx.heap, pos);
  line.paragraphAttributes = handle;
  line.flags |= kLineHasAttributes;
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (bracketDistance > 0) return InsertBracketPair(ctx, r->reformat);
  if (r->reformat) NotifyTabTable(ctx, ReadLineUnlocked(ctx.document, ctx.heap, pos));
  MarkModified(ctx.window, s);
  return ApplyParagraphAttributes(ctx, handle, r->reformat);
}

LONG ForEachSelectedParagraph(const EngineContext& ctx, ParagraphOperation operation, TabRequest* r) {
  EditState* s = ctx.state;
  PageMetricsRecord page;
  GetPageMetrics(s->deviceIndex, &page);
  // Points to the local `page`, so neither this context nor the walk that copies it may outlive
  // the call.
  const EngineContext measured{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &page.metrics};
  // Without a selection, or with one inside a single line, the caret paragraph is the only one to
  // handle.
  if (!(s->stateFlags & kStateSelection) || ctx.selection->firstLine == ctx.selection->secondLine) {
    LONG result = operation(measured, r);
    s->caretParagraphAttributes = CaretRecord(ctx);
    KeepCaretInView(ctx.window, s);
    return result;
  }
  ParagraphWalk walk(measured, operation, r);
  LONG result = walk.Finish();
  // The caret is brought into view while painting is still off, so that the restored flag leads to
  // one repaint of the final state. The result returned is the caret paragraph's alone.
  KeepCaretInView(ctx.window, s);
  s->stateFlags |= walk.Painting();
  if (s->stateFlags & kStateUpdates) RepaintView(ctx.window, s, FALSE);
  return result;
}

}  // namespace richpane
