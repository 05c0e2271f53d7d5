// Deleting the selection: each segment's characters taken out of its lines, the lines between
// removed, the two ends joined, and the caret, view, pages and pagination brought along.
#include "clipboard_render.h"

#include "caret_format.h"
#include "clipboard.h"
#include "cells.h"
#include "downward.h"
#include "editing.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/scrolling.h"
#include "lines.h"
#include "paragraph_attributes.h"
#include "run_editing.h"
#include "runs.h"
#include "text_heap.h"
#include "undo_records.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Turns the selection into segments, checks them all, and only then deletes them one after
// another, renumbering the ones still to come. Within a segment the lines between are unlinked,
// the first line's head is merged into the last line's record, and the first line is removed, so
// the last line's cell survives. Line and run records are handled as copies: read, changed,
// written back, and read again after a helper has worked on the stored record. Caret, view offset,
// line and page counts and document height in the shared EditState are adjusted along the way, and
// the reflow and repaint wait for one closing step.
constexpr DWORD kInfoTextSlots = 9;

class BlockDeletion {
 public:
  BlockDeletion(const EngineContext& ctx) : ctx_(ctx), columnBlock_((ctx.state->stateFlags & kStateColumnBlock) != 0) {}

  // Why a segment cannot go: 0 it can, 1 silently, 2 with a beep.
  int Refusal(const SegmentEnds& e);
  // 0 on failure; *moved the lines the segment spanned.
  int Segment(const SegmentEnds& ends, bool caretBelow, DWORD* moved);
  int Finish(int notify);

 private:
  bool Protected(const LineRecord& line) const {
    // With kModeProtectedTyping set no line counts as protected, so neither Refusal nor Segment
    // holds back for the line's flag.
    return (line.flags & kLineProtected) && !(ctx_.state->modeFlags & kModeProtectedTyping);
  }
  CellPos Step(CellPos pos, DWORD lines) const;
  int SingleLine(CellPos pos, WORD from, WORD to);
  int CutLineAt(CellPos pos, WORD column);
  int Join(CellPos first, CellPos last, WORD from, WORD to);
  void RemoveLineBefore(CellPos line, bool caretBelow);
  void PlaceCaret(CellPos pos, DWORD number, WORD column);
  void AnchorView();
  BOOL ResizeText(LineRecord* line, DWORD length);

  const EngineContext ctx_;
  // Read once at construction, so Finish can still ask for it after DropSelection has run.
  bool columnBlock_;
};

// Follows the next links without looking for the document's end, so the caller must know that many
// lines follow; 0 gives pos itself.
CellPos BlockDeletion::Step(CellPos pos, DWORD lines) const {
  for (DWORD i = 0; i < lines; ++i) pos = ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Next();
  return pos;
}

// Changes nothing, so the caller can test all segments before touching the first. The ends must
// come in order, the upper one first.
int BlockDeletion::Refusal(const SegmentEnds& e) {
  CellPos first = LineByNumber(ctx_, e.firstLine);
  LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, first);
  if (e.firstLine == e.secondLine) {
    if (columnBlock_) return 0;
    if (Protected(line)) return 1;
    return (line.lineKind == 1 || line.lineKind == 6) && ctx_.state->caretRunKind != kRunInRange ? 2 : 0;
  }
  CellPos pos = first;
  bool protectedMiddle = false;
  for (DWORD n = e.firstLine + 1; n < e.secondLine; ++n) {
    pos = ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Next();
    protectedMiddle = protectedMiddle || Protected(ReadLineUnlocked(ctx_.document, ctx_.heap, pos));
  }
  // The loop stopped on the line before the last one, or on the first line if there is none
  // between, so one more step reaches the last.
  LineRecord last = ReadLineUnlocked(ctx_.document, ctx_.heap, ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Next());
  if (!columnBlock_ && (Protected(line) || Protected(last))) return 1;
  LONG joined = LONG(e.firstColumn) + LONG(last.charCount) - LONG(std::min(e.secondColumn, last.charCount));
  return !protectedMiddle && joined > LONG(kLongestLine) ? 2 : 0;
}

// Changes only the caller's copy of the record, which still has to be written back; on failure the
// old handle stays in it.
BOOL BlockDeletion::ResizeText(LineRecord* line, DWORD length) {
  TextHandle text = ReserveLineText(ctx_, line->text, length);
  if (!text) return 0;
  line->text = text;
  return 1;
}

void BlockDeletion::PlaceCaret(CellPos pos, DWORD number, WORD column) {
  ctx_.state->caretLine = number;
  ctx_.state->caretLineBlock = pos.block;
  ctx_.state->caretLineOffset = pos.offset;
  ctx_.state->caretColumn = column;
  // CaretColumnToX gets only the context, so the caret's line, cell and column must be stored
  // before this call.
  ctx_.state->caretX = CaretColumnToX(ctx_);
  UpdateCaretFormat(ctx_, number, pos.block, pos.offset, 1, 0);
}

int BlockDeletion::SingleLine(CellPos pos, WORD from, WORD to) {
  LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, pos);
  // The line at kLastLine keeps its final character: of 8 characters 7 can go. The maximum with 1
  // keeps an empty line from wrapping round to 65535.
  WORD usable = WORD(pos == kLastLine ? std::max<WORD>(line.charCount, 1) - 1 : line.charCount);
  to = std::min(to, usable);
  from = std::min(from, to);
  WORD removed = WORD(to - from);
  if (from == 0 && to == line.charCount && line.text) {
    TextHeapFree(ctx_.heap, line.text);
    line.text = 0;
    line.charCount = 0;
  } else if (removed) {
    if (auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx_.heap, line.text))) {
      // With 12 characters and 5 to 8 removed, the four from 8 on move down to 5 and the count
      // becomes 9. The block may shrink only after this move.
      std::memmove(chars + from, chars + to, (line.charCount - to) * sizeof(WCHAR));
      TextHeapUnlock(ctx_.heap, line.text);
    }
    line.charCount = WORD(line.charCount - removed);
    if (!ResizeText(&line, line.charCount)) return 0;
  }
  line.flags |= kLineLaidOut;
  WriteLine(ctx_.document, ctx_.heap, pos, line);
  ReleaseLockCaches(ctx_.document, ctx_.heap);
  if (removed && !AdjustRunsAt(ctx_, pos, from, SHORT(-removed), 0)) return 0;
  AddDocumentHeight(ctx_.state, MeasureLineHeight(ctx_, pos, FALSE));
  return 1;
}

// The line ends at `column` and now ends its paragraph.
int BlockDeletion::CutLineAt(CellPos pos, WORD column) {
  LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, pos);
  WORD removed = WORD(line.charCount - column);
  if (removed && !AdjustRunsAt(ctx_, pos, column, SHORT(-removed), 0)) return 0;
  // Read again because AdjustRunsAt worked on the stored record; writing the earlier copy back
  // could undo its changes.
  line = ReadLineUnlocked(ctx_.document, ctx_.heap, pos);
  line.charCount = column;
  if (!ResizeText(&line, column)) return 0;
  line.flags = WORD((line.flags & ~kLineEndNotParagraph) | kLineParagraphEnd);
  WriteLine(ctx_.document, ctx_.heap, pos, line);
  ReleaseLockCaches(ctx_.document, ctx_.heap);
  AddDocumentHeight(ctx_.state, MeasureLineHeight(ctx_, pos, FALSE));
  return 1;
}

// Takes the line that stays and unlinks the one above it. caretBelow says the caret was at the
// selection's lower end, so its page and height have to follow as well.
void BlockDeletion::RemoveLineBefore(CellPos line, bool caretBelow) {
  BOOL pageFlag = FALSE;
  LONG height = UnlinkPreviousLine(ctx_.document, ctx_.heap, line, &pageFlag);
  AddDocumentHeight(ctx_.state, -height);
  --ctx_.state->lineCount;
  if (pageFlag) --ctx_.state->pageCount;
  if (!caretBelow) return;
  if (pageFlag) --ctx_.state->caretPage;
  // With a single line left and the caret nearer the top than the removed height, the subtraction
  // would go negative (10 - 16), so caret and view start again from 0.
  if (ctx_.state->caretY < height && ctx_.state->lineCount < 2) {
    ctx_.state->caretY = 0;
    ctx_.state->viewOffsetLow = ctx_.state->viewOffsetHigh = 0;
    return;
  }
  ctx_.state->caretY = SHORT(ctx_.state->caretY - height);
  AddViewOffset(ctx_.state, height);
}

// The first line's head and the last line's tail in the last line's record.
int BlockDeletion::Join(CellPos first, CellPos last, WORD from, WORD to) {
  LineContent upper = ReadLineContent(ctx_.document, ctx_.heap, first);
  LineContent lower = ReadLineContent(ctx_.document, ctx_.heap, last);
  from = std::min<WORD>(from, WORD(upper.text.size()));
  to = std::min<WORD>(to, WORD(lower.text.size()));
  // "Dear reader," cut at 5 and "A second line." from 9 on give "Dear line.", stored under the
  // lower line's record.
  std::u16string joined = upper.text.substr(0, from) + lower.text.substr(to);
  LineRecord line = lower.line;
  if (!ResizeText(&line, DWORD(joined.size()))) return 0;
  if (auto* chars = static_cast<WCHAR*>(TextHeapLock(ctx_.heap, line.text))) {
    std::copy(joined.begin(), joined.end(), chars);
    TextHeapUnlock(ctx_.heap, line.text);
  }
  line.charCount = WORD(joined.size());
  WriteLine(ctx_.document, ctx_.heap, last, line);
  ReleaseLockCaches(ctx_.document, ctx_.heap);
  if (to && !AdjustRunsAt(ctx_, last, 0, SHORT(-to), 0)) return 0;
  // With no head kept, the lower line's own runs are enough; otherwise the upper line's runs,
  // trimmed to the head, are put in front of them.
  if (from) {
    WORD tail = WORD(upper.text.size() - from);
    if (tail && !AdjustRunsAt(ctx_, first, from, SHORT(-tail), 0)) return 0;
    LineRecord top = ReadLineUnlocked(ctx_.document, ctx_.heap, first);
    line = ReadLineUnlocked(ctx_.document, ctx_.heap, last);
    CellPos junction = top.FirstRun();
    for (RunRecord r = ReadRunUnlocked(ctx_.document, ctx_.heap, junction); r.nextOffset != 0;
         r = ReadRunUnlocked(ctx_.document, ctx_.heap, junction))
      junction = r.Next();
    RunRecord end = ReadRun(ctx_.document, ctx_.heap, junction);
    end.SetNext(line.FirstRun());
    WriteRun(ctx_.document, ctx_.heap, junction, end);
    line.SetFirstRun(top.FirstRun());
    WriteLine(ctx_.document, ctx_.heap, last, line);
    // The chain now belongs to the lower line. Clearing it here keeps the upper line from still
    // pointing to the same runs when it is unlinked.
    top.SetFirstRun({0, 0});
    WriteLine(ctx_.document, ctx_.heap, first, top);
    ReleaseLockCaches(ctx_.document, ctx_.heap);
    RunRecord after = ReadRunUnlocked(ctx_.document, ctx_.heap, end.Next());
    if (after.length == 0 && !after.IsObject()) RemoveRun(ctx_.document, ctx_.heap, last, junction, FALSE);
    MergeRunWithNext(ctx_.document, ctx_.heap, last, junction);
    ReleaseLockCaches(ctx_.document, ctx_.heap);
  }
  line = ReadLineUnlocked(ctx_.document, ctx_.heap, last);
  bool bracketStart = upper.line.lineKind == 0 && !upper.text.empty() && upper.text[0] == kCharRangeStart;
  if (ctx_.state->caretRunKind == kRunInRange && !bracketStart &&
      upper.line.paragraphAttributes != line.paragraphAttributes) {
    TextHandle copy = 0;
    // A copy, because the upper line is about to be removed while its attributes live on in the
    // joined line.
    if (upper.line.paragraphAttributes) DuplicateParagraphAttributes(ctx_.heap, upper.line.paragraphAttributes, &copy);
    LineRecord next = ReadLineUnlocked(ctx_.document, ctx_.heap, line.Next());
    // The following line may share this handle, so the block is freed only when that line uses
    // another one.
    if (line.paragraphAttributes && next.paragraphAttributes != line.paragraphAttributes)
      TextHeapFree(ctx_.heap, line.paragraphAttributes);
    line.paragraphAttributes = copy;
    line.flags = WORD(copy ? line.flags | kLineHasAttributes : line.flags & ~kLineHasAttributes);
  }
  WORD pages = LINE_PAGEEND | LINE_PAGEBREAK;
  if ((upper.line.flags & pages) && (line.flags & pages)) --ctx_.state->pageCount;
  // A lower line of kind 0 or 2 takes over the upper line's kind, level, list and tag. The list
  // handle moves instead of being copied, so it is cleared in the upper record below to leave one
  // owner.
  if (!columnBlock_ && (line.lineKind == 0 || line.lineKind == 2)) {
    if (line.extraList && line.extraList != upper.line.extraList) TextHeapFree(ctx_.heap, line.extraList);
    line.lineKind = upper.line.lineKind;
    line.level = upper.line.level;
    line.extraList = upper.line.extraList;
    line.flags = WORD((line.flags & ~LINE_TAGGED) | (upper.line.flags & LINE_TAGGED));
    LineRecord top = ReadLineUnlocked(ctx_.document, ctx_.heap, first);
    top.extraList = 0;
    WriteLine(ctx_.document, ctx_.heap, first, top);
  }
  line.flags |= kLineLaidOut;
  WriteLine(ctx_.document, ctx_.heap, last, line);
  ReleaseLockCaches(ctx_.document, ctx_.heap);
  AddDocumentHeight(ctx_.state, MeasureLineHeight(ctx_, last, FALSE));
  return 1;
}

int BlockDeletion::Segment(const SegmentEnds& ends, bool caretBelow, DWORD* moved) {
  MarkModified(ctx_.window, ctx_.state);
  SegmentEnds e = ends.Ordered();
  CellPos first = LineByNumber(ctx_, e.firstLine);
  *moved = e.secondLine - e.firstLine;
  if (*moved == 0) {
    if (!SingleLine(first, e.firstColumn, e.secondColumn)) return 0;
    PlaceCaret(first, e.firstLine, e.firstColumn);
    return 1;
  }
  CellPos last = Step(first, *moved);
  for (CellPos middle = ReadLineUnlocked(ctx_.document, ctx_.heap, first).Next(); !(middle == last);) {
    CellPos next = ReadLineUnlocked(ctx_.document, ctx_.heap, middle).Next();
    // A protected line ends the deletion here: it and the lines below stay. The first line is cut
    // at its column, or removed if the selection began at column 0, and the caret goes to the
    // protected line's start.
    if (Protected(ReadLineUnlocked(ctx_.document, ctx_.heap, middle))) {
      if (e.firstColumn != 0) {
        if (!CutLineAt(first, e.firstColumn)) return 0;
      } else {
        RemoveLineBefore(ReadLineUnlocked(ctx_.document, ctx_.heap, first).Next(), caretBelow);
      }
      PlaceCaret(middle, e.firstLine + (e.firstColumn != 0 ? 1 : 0), 0);
      return 1;
    }
    RemoveLineBefore(next, caretBelow);
    middle = next;
  }
  if (!Join(first, last, e.firstColumn, e.secondColumn)) return 0;
  WORD column = e.firstColumn;
  if (column == 0 && IsEmptyFieldRun(ctx_.document, ctx_.heap, ReadLineUnlocked(ctx_.document, ctx_.heap, last)))
    column = 1;
  RemoveLineBefore(last, caretBelow);
  PlaceCaret(last, e.firstLine, column);
  return 1;
}

void BlockDeletion::AnchorView() {
  LineStep step;
  LineStepByDistance(ctx_, -LONG(ctx_.state->caretY), &step, FALSE);
  if (step.remainder >= 0) return;
  // A remainder of -5 turns caretY 40 into 35 and adds 5 to the view offset, so their sum stays
  // the same.
  ctx_.state->caretY = SHORT(ctx_.state->caretY + step.remainder);
  AddViewOffset(ctx_.state, -LONGLONG(step.remainder));
}

int BlockDeletion::Finish(int notify) {
  if (ctx_.state->lineCount <= 1) {
    for (DWORD i = 0; i < kInfoTextSlots; ++i) {
      if (ctx_.state->documentInfo[i]) TextHeapFree(ctx_.heap, ctx_.state->documentInfo[i]);
      // Zeroed so that no slot keeps a freed handle.
      ctx_.state->documentInfo[i] = 0;
    }
  }
  AnchorView();
  DropSelection(ctx_.state, ctx_.selection);
  if (ctx_.state->displayFlags & kDisplayWrap) {
    if (ReformatFromLine(ctx_, 0) == -1) return 0;
    RestartPaginationAtCaret(ctx_.state);
  } else {
    RestartPaginationAtCaret(ctx_.state);
    AnchorView();
  }
  ComputeViewOnlyScroll(ctx_);
  RepaintView(ctx_.window, ctx_.state, 0);
  if (ctx_.state->stateFlags & kStateUpdates) {
    UpdateVScrollBar(ctx_.window, ctx_.state);
    ShowCaretPosition(ctx_.window, ctx_.state);
  }
  if (notify && columnBlock_) NotifyParent(ctx_.window, IWN_BLOCKDELETED, ctx_.state, 0);
  return 1;
}

// The whole selection kept in a record before it goes; the record owns the blocks.
void RecordBlockClear(const EngineContext& ctx) {
  HGLOBAL text = nullptr, fragment = nullptr;
  // If rendering fails no record is added, and the caller goes on with the deletion.
  if (!RenderSelection(ctx, &text, &fragment, nullptr, nullptr, nullptr, nullptr, 0)) return;
  AddUndoRecord<CUndoBlockClear>(ctx.document, fragment, text, ctx.selection,
                                 LONG((ctx.state->stateFlags & kStateColumnBlock) != 0), FALSE);
}

}  // namespace

// Returns 0 on failure. A refusal returns 1 with *refused set and the text unchanged, so the
// result alone does not tell that something was deleted.
int DeleteSelection(const EngineContext& ctx, int notify, int recordUndo, int* refused) {
  EditState* s = ctx.state;
  // PlaceCaret updates the caret's format from where it lands; the values saved here are put back
  // at the end, so the format from before the deletion stays in force.
  const WORD font = s->caretFont;
  const BYTE style = s->caretStyle, colour = s->caretColour;
  WaitCursor wait(s, true);
  *refused = 0;
  std::vector<SegmentEnds> list = SelectionSegments(s, ctx.selection);
  BlockDeletion deletion(ctx);
  if (s->stateFlags & kStateColumnBlock) {
    if (NotifyParent(ctx.window, IWN_QUERYBLOCKDELETE, s) == 1) return *refused = 1, 1;
  }
  for (const SegmentEnds& e : list) {
    int why = deletion.Refusal(e.Ordered());
    if (why == 2) MessageBeep(0);
    if (why) return *refused = 1, 1;
  }
  // Comes after the refusals, so a refused deletion leaves no record, and before the first change,
  // while the selection can still be rendered.
  if (recordUndo && (s->modeFlags & kModeUndo) && ctx.document->undoList) RecordBlockClear(ctx);
  for (size_t i = 0; i < list.size(); ++i) {
    SegmentEnds e = list[i].Ordered();
    // Taken from the unsorted ends, since Ordered loses which end came second.
    bool caretBelow = list[i].secondLine > list[i].firstLine;
    DWORD moved = 0;
    if (!deletion.Segment(list[i], caretBelow, &moved)) return 0;
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (std::min(list[j].firstLine, list[j].secondLine) <= e.firstLine) continue;
      list[j].firstLine -= moved;
      list[j].secondLine -= moved;
    }
  }
  int result = deletion.Finish(notify);
  s->caretFont = font;
  s->caretStyle = style;
  s->caretColour = colour;
  return result;
}

}  // namespace richpane
