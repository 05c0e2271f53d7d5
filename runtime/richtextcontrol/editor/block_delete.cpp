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

constexpr WORD kModeTypeInProtected = 0x2000;
constexpr WORD kDisplayWordWrap = 0x0002;
constexpr LONG kMostLineChars = 8176;
constexpr DWORD kInfoTextSlots = 9;

class BlockDeletion {
 public:
  BlockDeletion(const EngineContext& ctx)
      : window_(ctx.window),
        d_(ctx.document),
        s_(ctx.state),
        heap_(ctx.heap),
        selection_(ctx.selection),
        metrics_(ctx.metrics),
        columnBlock_((ctx.state->stateFlags & kStateColumnBlock) != 0) {}

  // Why a segment cannot go: 0 it can, 1 silently, 2 with a beep.
  int Refusal(const SegmentEnds& e);
  // 0 on failure; *moved the lines the segment spanned.
  int Segment(const SegmentEnds& ends, bool caretBelow, DWORD* moved);
  int Finish(int notify);

 private:
  bool Protected(const LineRecord& line) const {
    return (line.flags & kLineProtected) && !(s_->modeFlags & kModeTypeInProtected);
  }
  CellPos Step(CellPos pos, DWORD lines) const;
  int SingleLine(CellPos pos, WORD from, WORD to);
  int CutLineAt(CellPos pos, WORD column);
  int Join(CellPos first, CellPos last, WORD from, WORD to);
  void RemoveLineBefore(CellPos line, bool caretBelow);
  void PlaceCaret(CellPos pos, DWORD number, WORD column);
  void AnchorView();
  BOOL ResizeText(LineRecord* line, DWORD length);

  HWND window_;
  Document* d_;
  EditState* s_;
  TextHeap* heap_;
  Selection* selection_;
  const PageMetrics* metrics_;
  bool columnBlock_;
};

CellPos BlockDeletion::Step(CellPos pos, DWORD lines) const {
  for (DWORD i = 0; i < lines; ++i) pos = ReadLineUnlocked(d_, heap_, pos).Next();
  return pos;
}

int BlockDeletion::Refusal(const SegmentEnds& e) {
  CellPos first = LineByNumber(EngineContext{nullptr, d_, s_, heap_}, e.firstLine);
  LineRecord line = ReadLineUnlocked(d_, heap_, first);
  if (e.firstLine == e.secondLine) {
    if (columnBlock_) return 0;
    if (Protected(line)) return 1;
    return (line.lineKind == 1 || line.lineKind == 6) && s_->caretRunKind != kRunInRange ? 2 : 0;
  }
  CellPos pos = first;
  bool protectedMiddle = false;
  for (DWORD n = e.firstLine + 1; n < e.secondLine; ++n) {
    pos = ReadLineUnlocked(d_, heap_, pos).Next();
    protectedMiddle = protectedMiddle || Protected(ReadLineUnlocked(d_, heap_, pos));
  }
  LineRecord last = ReadLineUnlocked(d_, heap_, ReadLineUnlocked(d_, heap_, pos).Next());
  if (!columnBlock_ && (Protected(line) || Protected(last))) return 1;
  LONG joined = LONG(e.firstColumn) + LONG(last.charCount) - LONG(std::min(e.secondColumn, last.charCount));
  return !protectedMiddle && joined > kMostLineChars ? 2 : 0;
}

BOOL BlockDeletion::ResizeText(LineRecord* line, DWORD length) {
  TextHandle text = ReserveLineText(EngineContext{window_, d_, s_, heap_}, line->text, length);
  if (!text) return 0;
  line->text = text;
  return 1;
}

void BlockDeletion::PlaceCaret(CellPos pos, DWORD number, WORD column) {
  s_->caretLine = number;
  s_->caretLineBlock = pos.block;
  s_->caretLineOffset = pos.offset;
  s_->caretColumn = column;
  s_->caretX = CaretColumnToX(EngineContext{nullptr, d_, s_, heap_});
  UpdateCaretFormat(EngineContext{window_, d_, s_, heap_, selection_, metrics_}, number, pos.block, pos.offset, 1, 0);
}

int BlockDeletion::SingleLine(CellPos pos, WORD from, WORD to) {
  LineRecord line = ReadLineUnlocked(d_, heap_, pos);
  WORD usable = WORD(pos == kLastLine ? std::max<WORD>(line.charCount, 1) - 1 : line.charCount);
  to = std::min(to, usable);
  from = std::min(from, to);
  WORD removed = WORD(to - from);
  if (from == 0 && to == line.charCount && line.text) {
    TextHeapFree(heap_, line.text);
    line.text = 0;
    line.charCount = 0;
  } else if (removed) {
    if (auto* chars = static_cast<WCHAR*>(TextHeapLock(heap_, line.text))) {
      std::memmove(chars + from, chars + to, (line.charCount - to) * sizeof(WCHAR));
      TextHeapUnlock(heap_, line.text);
    }
    line.charCount = WORD(line.charCount - removed);
    if (!ResizeText(&line, line.charCount)) return 0;
  }
  line.flags |= kLineLaidOut;
  WriteLine(d_, heap_, pos, line);
  ReleaseLockCaches(d_, heap_);
  if (removed && !AdjustRunsAt(EngineContext{window_, d_, s_, heap_}, pos, from, SHORT(-removed), 0)) return 0;
  AddDocumentHeight(s_, MeasureLineHeight(EngineContext{nullptr, d_, s_, heap_}, pos, FALSE));
  return 1;
}

// The line ends at `column` and now ends its paragraph.
int BlockDeletion::CutLineAt(CellPos pos, WORD column) {
  LineRecord line = ReadLineUnlocked(d_, heap_, pos);
  WORD removed = WORD(line.charCount - column);
  if (removed && !AdjustRunsAt(EngineContext{window_, d_, s_, heap_}, pos, column, SHORT(-removed), 0)) return 0;
  line = ReadLineUnlocked(d_, heap_, pos);
  line.charCount = column;
  if (!ResizeText(&line, column)) return 0;
  line.flags = WORD((line.flags & ~kLineEndNotParagraph) | kLineParagraphEnd);
  WriteLine(d_, heap_, pos, line);
  ReleaseLockCaches(d_, heap_);
  AddDocumentHeight(s_, MeasureLineHeight(EngineContext{nullptr, d_, s_, heap_}, pos, FALSE));
  return 1;
}

void BlockDeletion::RemoveLineBefore(CellPos line, bool caretBelow) {
  BOOL pageFlag = FALSE;
  LONG height = UnlinkPreviousLine(d_, heap_, line, &pageFlag);
  AddDocumentHeight(s_, -height);
  --s_->lineCount;
  if (pageFlag) --s_->pageCount;
  if (!caretBelow) return;
  if (pageFlag) --s_->caretPage;
  if (s_->caretY < height && s_->lineCount < 2) {
    s_->caretY = 0;
    s_->viewOffsetLow = s_->viewOffsetHigh = 0;
    return;
  }
  s_->caretY = SHORT(s_->caretY - height);
  AddViewOffset(s_, height);
}

// The first line's head and the last line's tail in the last line's record.
int BlockDeletion::Join(CellPos first, CellPos last, WORD from, WORD to) {
  LineContent upper = ReadLineContent(d_, heap_, first);
  LineContent lower = ReadLineContent(d_, heap_, last);
  from = std::min<WORD>(from, WORD(upper.text.size()));
  to = std::min<WORD>(to, WORD(lower.text.size()));
  std::u16string joined = upper.text.substr(0, from) + lower.text.substr(to);
  LineRecord line = lower.line;
  if (!ResizeText(&line, DWORD(joined.size()))) return 0;
  if (auto* chars = static_cast<WCHAR*>(TextHeapLock(heap_, line.text))) {
    std::copy(joined.begin(), joined.end(), chars);
    TextHeapUnlock(heap_, line.text);
  }
  line.charCount = WORD(joined.size());
  WriteLine(d_, heap_, last, line);
  ReleaseLockCaches(d_, heap_);
  if (to && !AdjustRunsAt(EngineContext{window_, d_, s_, heap_}, last, 0, SHORT(-to), 0)) return 0;
  if (from) {
    WORD tail = WORD(upper.text.size() - from);
    if (tail && !AdjustRunsAt(EngineContext{window_, d_, s_, heap_}, first, from, SHORT(-tail), 0)) return 0;
    LineRecord top = ReadLineUnlocked(d_, heap_, first);
    line = ReadLineUnlocked(d_, heap_, last);
    CellPos junction = top.FirstRun();
    for (RunRecord r = ReadRunUnlocked(d_, heap_, junction); r.nextOffset != 0;
         r = ReadRunUnlocked(d_, heap_, junction))
      junction = r.Next();
    RunRecord end = ReadRun(d_, heap_, junction);
    end.SetNext(line.FirstRun());
    WriteRun(d_, heap_, junction, end);
    line.SetFirstRun(top.FirstRun());
    WriteLine(d_, heap_, last, line);
    top.SetFirstRun({0, 0});
    WriteLine(d_, heap_, first, top);
    ReleaseLockCaches(d_, heap_);
    RunRecord after = ReadRunUnlocked(d_, heap_, end.Next());
    if (after.length == 0 && !after.IsObject()) RemoveRun(d_, heap_, last, junction, FALSE);
    MergeRunWithNext(d_, heap_, last, junction);
    ReleaseLockCaches(d_, heap_);
  }
  line = ReadLineUnlocked(d_, heap_, last);
  bool bracketStart = upper.line.lineKind == 0 && !upper.text.empty() && upper.text[0] == kCharRangeStart;
  if (s_->caretRunKind == kRunInRange && !bracketStart && upper.line.paragraphAttributes != line.paragraphAttributes) {
    TextHandle copy = 0;
    if (upper.line.paragraphAttributes) DuplicateParagraphAttributes(heap_, upper.line.paragraphAttributes, &copy);
    LineRecord next = ReadLineUnlocked(d_, heap_, line.Next());
    if (line.paragraphAttributes && next.paragraphAttributes != line.paragraphAttributes)
      TextHeapFree(heap_, line.paragraphAttributes);
    line.paragraphAttributes = copy;
    line.flags = WORD(copy ? line.flags | kLineHasAttributes : line.flags & ~kLineHasAttributes);
  }
  WORD pages = LINE_PAGEEND | LINE_PAGEBREAK;
  if ((upper.line.flags & pages) && (line.flags & pages)) --s_->pageCount;
  if (!columnBlock_ && (line.lineKind == 0 || line.lineKind == 2)) {
    if (line.extraList && line.extraList != upper.line.extraList) TextHeapFree(heap_, line.extraList);
    line.lineKind = upper.line.lineKind;
    line.level = upper.line.level;
    line.extraList = upper.line.extraList;
    line.flags = WORD((line.flags & ~LINE_TAGGED) | (upper.line.flags & LINE_TAGGED));
    LineRecord top = ReadLineUnlocked(d_, heap_, first);
    top.extraList = 0;
    WriteLine(d_, heap_, first, top);
  }
  line.flags |= kLineLaidOut;
  WriteLine(d_, heap_, last, line);
  ReleaseLockCaches(d_, heap_);
  AddDocumentHeight(s_, MeasureLineHeight(EngineContext{nullptr, d_, s_, heap_}, last, FALSE));
  return 1;
}

int BlockDeletion::Segment(const SegmentEnds& ends, bool caretBelow, DWORD* moved) {
  MarkModified(window_, s_);
  SegmentEnds e = ends.Ordered();
  CellPos first = LineByNumber(EngineContext{nullptr, d_, s_, heap_}, e.firstLine);
  *moved = e.secondLine - e.firstLine;
  if (*moved == 0) {
    if (!SingleLine(first, e.firstColumn, e.secondColumn)) return 0;
    PlaceCaret(first, e.firstLine, e.firstColumn);
    return 1;
  }
  CellPos last = Step(first, *moved);
  for (CellPos middle = ReadLineUnlocked(d_, heap_, first).Next(); !(middle == last);) {
    CellPos next = ReadLineUnlocked(d_, heap_, middle).Next();
    if (Protected(ReadLineUnlocked(d_, heap_, middle))) {
      if (e.firstColumn != 0) {
        if (!CutLineAt(first, e.firstColumn)) return 0;
      } else {
        RemoveLineBefore(ReadLineUnlocked(d_, heap_, first).Next(), caretBelow);
      }
      PlaceCaret(middle, e.firstLine + (e.firstColumn != 0 ? 1 : 0), 0);
      return 1;
    }
    RemoveLineBefore(next, caretBelow);
    middle = next;
  }
  if (!Join(first, last, e.firstColumn, e.secondColumn)) return 0;
  WORD column = e.firstColumn;
  if (column == 0 && IsEmptyFieldRun(d_, heap_, ReadLineUnlocked(d_, heap_, last))) column = 1;
  RemoveLineBefore(last, caretBelow);
  PlaceCaret(last, e.firstLine, column);
  return 1;
}

void BlockDeletion::AnchorView() {
  LineStep step;
  LineStepByDistance(EngineContext{nullptr, d_, s_, heap_}, -LONG(s_->caretY), &step, FALSE);
  if (step.remainder >= 0) return;
  s_->caretY = SHORT(s_->caretY + step.remainder);
  AddViewOffset(s_, -LONGLONG(step.remainder));
}

int BlockDeletion::Finish(int notify) {
  if (s_->lineCount <= 1) {
    for (DWORD i = 0; i < kInfoTextSlots; ++i) {
      if (s_->documentInfo[i]) TextHeapFree(heap_, s_->documentInfo[i]);
      s_->documentInfo[i] = 0;
    }
  }
  AnchorView();
  DropSelection(s_, selection_);
  if (s_->displayFlags & kDisplayWordWrap) {
    if (ReformatFromLine(EngineContext{window_, d_, s_, heap_, selection_, metrics_}, 0) == -1) return 0;
    RestartPaginationAtCaret(s_);
  } else {
    RestartPaginationAtCaret(s_);
    AnchorView();
  }
  ComputeViewOnlyScroll(EngineContext{nullptr, d_, s_, heap_});
  RepaintView(window_, s_, 0);
  if (s_->stateFlags & kStateUpdates) {
    UpdateVScrollBar(window_, s_);
    ShowCaretPosition(window_, s_);
  }
  if (notify && columnBlock_) NotifyParent(window_, IWN_BLOCKDELETED, s_, 0);
  return 1;
}

// The whole selection kept in a record before it goes; the record owns the blocks.
void RecordBlockClear(const EngineContext& ctx) {
  HGLOBAL text = nullptr, fragment = nullptr;
  if (!RenderSelection(ctx, &text, &fragment, nullptr, nullptr, nullptr, nullptr, 0)) return;
  AddUndoRecord<CUndoBlockClear>(ctx.document, fragment, text, ctx.selection,
                                 LONG((ctx.state->stateFlags & kStateColumnBlock) != 0), FALSE);
}

}  // namespace

int DeleteSelection(const EngineContext& ctx, int notify, int recordUndo, int* refused) {
  EditState* s = ctx.state;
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
  if (recordUndo && (s->modeFlags & kModeUndo) && ctx.document->undoList) RecordBlockClear(ctx);
  for (size_t i = 0; i < list.size(); ++i) {
    SegmentEnds e = list[i].Ordered();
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
