// Deciding where display lines break and walking paragraphs to repair their lines in place.
#include "line_breaking.h"

#include "caret_format.h"
#include "caret_states.h"
#include "cells.h"
#include "columns.h"
#include "devices.h"
#include "downward.h"
#include "layout_observer.h"
#include "pagination.h"
#include "paragraph_attributes.h"
#include "pictures.h"
#include "scrolling.h"
#include "view.h"

#include <algorithm>

namespace richpane {
namespace {

WORD EndBits(const LineRecord& line) { return WORD(line.flags & kLineEndMask); }
bool IsEmptyParagraphEnd(const LineRecord& line) { return line.charCount == 0 && EndBits(line) == kLineParagraphEnd; }

// Byte 0 of the record is the entry count. Without a record both indents are 0 and the right edge
// is the text width; of two entries of one kind the later wins.
void LoadIndents(const BYTE* record, const EditState* s, WrapState* wrap) {
  wrap->leftIndent = wrap->firstIndent = 0;
  wrap->rightEdge = s->textWidth;
  for (size_t i = 0, n = record ? record[0] : 0; i < n; ++i) {
    TabEntry e = TabEntryAt(record, i);
    if (e.kind == kIndentLeft) wrap->leftIndent = e.position;
    if (e.kind == kIndentRight) wrap->rightEdge = e.position;
    if (e.kind == kIndentFirst) wrap->firstIndent = e.position;
  }
}

// Where the content of the line starts: the first-line indent on a paragraph's first line.
LONG StartOf(const LineContext& at, const WrapState& wrap) {
  // Equal indents make the answer independent of the line above, so that line is not read.
  if (wrap.firstIndent == wrap.leftIndent) return wrap.leftIndent;
  LineRecord previous = ReadLineUnlocked(at.document, at.heap, at.line->Previous());
  return EndBits(previous) == kLineParagraphEnd ? wrap.firstIndent : wrap.leftIndent;
}

void SetObjectFlags(WrapState* wrap, LONG object) {
  wrap->flags =
      WORD(object ? wrap->flags | kWrapObject | kWrapObjectMeasure : wrap->flags & ~(kWrapObject | kWrapObjectMeasure));
}

// An empty next line, or one that starts with a control character or a hyphen, does not continue
// the word above.
bool StartsWord(const LockedLine& next) {
  if (next.line().charCount == 0 || !next.at().text) return false;
  WCHAR c = next.at().text[0];
  return c >= 32 && c != u'-';
}

}  // namespace

// Returns 1 when the line can stay as it is, with the free printer pixels in `room`, or 0 with the
// column to split at in `breakColumn`. The caller sets `limit` and the indents first. Runs are
// added up from the indent until the limit is reached; printer widths decide, and the screen
// position is carried along for the measuring.
LONG DocumentBreakPosition(const EngineContext& ctx, WrapState* wrap, CellPos pos) {
  LockedLine locked(ctx, pos, ctx.metrics);
  const LineContext& at = locked.at();
  const LineRecord& line = locked.line();
  const WORD c = line.charCount;
  const bool last = pos == kLastLine;
  LONG x = StartOf(at, *wrap), sx = PrinterToScreen(x, at.page->ratioX), object = 0;
  WORD breakColumn = 0, column = 0;
  RunRecord run{};
  bool reachedLastRun = false;
  RunFonts fonts(ctx.document, ctx.state);
  for (CellPos runPos = line.FirstRun(); runPos.offset; runPos = run.Next()) {
    run = ReadRunUnlocked(ctx.document, ctx.heap, runPos);
    SegmentMeasure m = MeasureWalkSegment(at, fonts, sx, x, runPos, run, column, WORD(c - column), wrap->limit, &object,
                                          kMeasureBreak);
    x += m.printer;
    if (m.breakValue) {
      // The break value is one more than the offset within the segment, and 0 means no break:
      // column 10 with value 4 gives break column 13.
      WORD b = WORD(column + m.breakValue - 1);
      if (!(last && b == c)) breakColumn = b;
    }
    column = WORD(column + m.characters);
    if (run.nextOffset == 0) {
      reachedLastRun = true;
      break;
    }
    if (x >= wrap->limit) break;
    sx += m.screen;
  }
  auto fitting = [&](LONG room) {
    wrap->breakColumn = 0;
    wrap->room = room;
    return 1;
  };
  if (reachedLastRun && x < wrap->limit) {
    SetObjectFlags(wrap, object);
    // The line fits, but its last word may run on into the next line. The word then has to move
    // down whole: break column 10 in a line of 13 characters sends the last three on.
    bool wordGoesOn = breakColumn > 0 && breakColumn < column && !object && !(line.flags & kLineParagraphEnd) &&
                      StartsWord(LockedLine(ctx, line.Next(), ctx.metrics));
    if (!wordGoesOn) {
      // A line without end bits is marked as cut, which DocumentLineFits later reads when it looks
      // for text to pull up.
      wrap->flags = WORD(EndBits(line) ? wrap->flags & ~kWrapWordCut : wrap->flags | kWrapWordCut);
      return fitting(wrap->limit - x);
    }
  } else if (reachedLastRun) {
    WCHAR atColumn = column < c && at.text ? at.text[column] : 0;
    // A tab, or one last blank, may reach past the limit without forcing a split; on the last line
    // this holds for its final character too. No room is left then.
    if (run.kind == kRunTab || (run.kind == kRunText && column + 1 >= c && (last || atColumn == u' ')))
      return fitting(0);
  }
  SetObjectFlags(wrap, object);
  if (breakColumn == 0) {
    wrap->flags |= kWrapWordCut;
    wrap->breakColumn = column;
    // A cut at column 0 or behind the last character would move nothing, and the walk would split
    // the same line forever. Such a line counts as fitting.
    if (column == 0 || column == c) return fitting(0);
  } else {
    wrap->flags &= WORD(~kWrapWordCut);
    wrap->breakColumn = breakColumn;
  }
  wrap->breakColumn = std::min(wrap->breakColumn, c);
  return 0;
}

// Finds how many characters of `lower` can move up behind `upper`: 1 with the number in
// `breakColumn`, or 0 when nothing moves. It relies on the `room` that DocumentBreakPosition just
// left for `upper`, so no other line may be measured in between.
LONG DocumentLineFits(const EngineContext& ctx, WrapState* wrap, CellPos upper, CellPos lower) {
  LONG x;
  {
    LockedLine above(ctx, upper, ctx.metrics);
    x = StartOf(above.at(), *wrap);
  }
  // The lower text is measured as if it began at the upper line's start. With a start of 100 and
  // 300 pixels of room the limit is 400.
  wrap->limit = wrap->room + x;
  wrap->breakColumn = 0;
  if (wrap->room == 0) return 0;
  LockedLine locked(ctx, lower, ctx.metrics);
  const LineRecord& line = locked.line();
  // An empty lower line can be joined at no cost, so the answer is 1 with 0 characters to move.
  if (line.charCount == 0) {
    wrap->flags &= WORD(~(kWrapPullInsideWord | kWrapObject | kWrapObjectMeasure));
    return 1;
  }
  LONG object = 0, sx = PrinterToScreen(x, locked.at().page->ratioX);
  WORD breakColumn = 0, column = 0, setAside = 0;
  bool reached = false, stoppedEarly = false;
  BYTE kind = line.lineKind;
  if (kind == 0 || kind == 5 || kind == 7 || kind == 8) {
    RunRecord run{};
    RunFonts fonts(ctx.document, ctx.state);
    for (CellPos runPos = line.FirstRun(); runPos.offset; runPos = run.Next()) {
      run = ReadRunUnlocked(ctx.document, ctx.heap, runPos);
      SegmentMeasure m = MeasureWalkSegment(locked.at(), fonts, sx, x, runPos, run, column,
                                            WORD(line.charCount - column), wrap->limit, &object, kMeasurePullUp);
      x += m.printer;
      if (m.breakValue) breakColumn = WORD(column + m.breakValue - 1);
      if (x >= wrap->limit) {
        reached = true;
        setAside = m.characters;
        stoppedEarly = run.nextOffset != 0;
        break;
      }
      column = WORD(column + m.characters);
      sx += m.screen;
      if (run.nextOffset == 0) break;
    }
  } else {
    // Lines of other kinds are not pulled up: with no break column and nothing set aside, the
    // function answers 0 below.
    reached = true;
  }
  if (wrap->flags & kWrapWordCut) {
    if (object && breakColumn == 1 && stoppedEarly) breakColumn = 0;
    else if ((wrap->flags & kWrapObjectMeasure) && !object && breakColumn == 0) object = 1;
  }
  SetObjectFlags(wrap, object);
  wrap->flags &= WORD(~kWrapPullInsideWord);
  if (breakColumn == 0) {
    // The upper line was already cut inside a word and holds no object, so part of a word may
    // follow it. The characters taken from the run that crossed the limit are counted in.
    if ((wrap->flags & kWrapWordCut) && !(wrap->flags & kWrapObjectMeasure) && reached && setAside) {
      wrap->flags |= kWrapPullInsideWord;
      wrap->breakColumn = WORD(column + setAside);
      return 1;
    }
    if (reached) return 0;
  } else if (reached) {
    wrap->breakColumn = breakColumn;
    return 1;
  }
  // The limit was not reached, so the whole lower line moves up.
  wrap->breakColumn = column;
  if (breakColumn == 0 && (stoppedEarly || EndBits(line) == 0)) wrap->flags |= kWrapPullInsideWord;
  return 1;
}

namespace {

constexpr UINT kFormatProgressText = 22;

enum class Walk { kFromLine, kDocument, kSelection };

// Walks the lines once, splitting those that are too long and filling those with room from the
// line below. `wrap_` carries indents, room, break column and flags from each measurement to the
// split or join that follows, so the order of the calls matters. The walk kind decides where it
// starts and ends.
class Reformatter {
 public:
  Reformatter(const EngineContext& ctx, Walk walk, bool whole)
      : w_(ctx.window),
        d_(ctx.document),
        s_(ctx.state),
        heap_(ctx.heap),
        sel_(ctx.selection),
        walk_(walk),
        whole_(whole) {
    const PageMetrics* metrics = ctx.metrics;
    // `m_` may point into `own_`, so a copied object would refer to the first one's metrics.
    if (!metrics) GetPageMetrics(ctx.state->deviceIndex, &own_), metrics = &own_.metrics;
    m_ = metrics;
  }
  LONG Run();

 private:
  LONG Loop(CellPos line, DWORD number);
  LONG Finish();
  void UpdateView(LONG oldOrigin);
  bool Split(CellPos* line, DWORD* number);
  bool TakesTail(const LineRecord& line, CellPos next);
  // The walk's first line, walking back from the caret line.
  CellPos BackTo(DWORD* number, DWORD target, bool paragraphStart);
  void ReadIndents(CellPos line);
  LONG Break(CellPos line, DWORD number) {
    // Set anew for each line, because DocumentLineFits replaces the limit with that of a join.
    wrap_.limit = wrap_.rightEdge;
    wrap_.line = number;
    return DocumentBreakPosition(EngineContext{nullptr, d_, s_, heap_, nullptr, m_}, &wrap_, line);
  }
  LONG Fits(CellPos upper, CellPos lower, DWORD lowerNumber) {
    wrap_.line = lowerNumber;
    return DocumentLineFits(EngineContext{nullptr, d_, s_, heap_, nullptr, m_}, &wrap_, upper, lower);
  }
  // Joins the head of `lower` into `upper`; the line the join leaves current comes back.
  bool Join(CellPos upper, CellPos* lower, DWORD lowerNumber, DWORD* number) {
    // The lower line's number goes in here, and the join leaves the number of the current line in
    // its place.
    wrap_.line = lowerNumber;
    if (!JoinLineRecords(EngineContext{w_, d_, s_, heap_, sel_}, &wrap_, upper, lower)) return false;
    *number = wrap_.line;
    return true;
  }
  bool Whole() const { return walk_ != Walk::kFromLine || whole_; }

  HWND w_;
  Document* d_;
  EditState* s_;
  TextHeap* heap_;
  Selection* sel_;
  const PageMetrics* m_;
  PageMetricsRecord own_{};
  Walk walk_;
  bool whole_;
  WrapState wrap_{};
  DWORD lastSelected_ = 0;
  // The percent display of a whole-document walk.
  ProgressRecord progress_{};
  DWORD progressStep_ = 1, passed_ = 0;
};

void Reformatter::ReadIndents(CellPos line) {
  LineRecord record = ReadLineUnlocked(d_, heap_, line);
  // Needs both the handle and the flag; otherwise the defaults of LoadIndents apply.
  const auto* attributes = record.paragraphAttributes && (record.flags & kLineHasAttributes)
                               ? static_cast<const BYTE*>(TextHeapLock(heap_, record.paragraphAttributes))
                               : nullptr;
  LoadIndents(attributes, s_, &wrap_);
  if (attributes) TextHeapUnlock(heap_, record.paragraphAttributes);
}

CellPos Reformatter::BackTo(DWORD* number, DWORD target, bool paragraphStart) {
  CellPos line{s_->caretLineBlock, s_->caretLineOffset};
  *number = s_->caretLine;
  for (;;) {
    // Number 0 is the document's first line, so the walk ends here even without a paragraph end
    // above.
    if (*number == 0) return line;
    LineRecord previous = ReadLineUnlocked(d_, heap_, ReadLineUnlocked(d_, heap_, line).Previous());
    bool go = *number > target || (paragraphStart && EndBits(previous) != kLineParagraphEnd);
    if (!go) return line;
    line = ReadLineUnlocked(d_, heap_, line).Previous();
    --*number;
  }
}

LONG Reformatter::Run() {
  const CaretRunFormat saved = CaretRunFormat::Of(s_);
  CellPos first;
  DWORD number = 0;
  if (walk_ == Walk::kDocument) {
    first = ReadLineUnlocked(d_, heap_, kLastLine).Next();
  } else if (walk_ == Walk::kSelection) {
    lastSelected_ = std::max(sel_->firstLine, sel_->secondLine);
    first = BackTo(&number, std::min(sel_->firstLine, sel_->secondLine), true);
  } else if (whole_) {
    first = BackTo(&number, s_->caretLine, true);
  } else {
    first = BackTo(&number, s_->caretLine, false);
    LineRecord previous = ReadLineUnlocked(d_, heap_, ReadLineUnlocked(d_, heap_, first).Previous());
    // An edit on the caret line may have made its head short enough for the line above, so the
    // walk starts there if both belong to one paragraph.
    if (number > 0 && !(previous.flags & kLineParagraphEnd))
      first = ReadLineUnlocked(d_, heap_, first).Previous(), --number;
  }
  // A walk from the caret line stays in one paragraph, so this reading serves it to the end; the
  // other walks read the indents at every line.
  ReadIndents(first);
  if (walk_ == Walk::kDocument) {
    // 250 lines give a step of 2; the minimum of 1 keeps the remainder in Loop from dividing by
    // zero.
    progressStep_ = std::max<DWORD>(s_->lineCount / 100, 1);
    ShowProgressText(w_, s_, &progress_, kFormatProgressText);
  }
  LONG result = Loop(first, number);
  if (walk_ == Walk::kDocument) ClearProgressText(w_, s_, &progress_);
  if (result < 0) return result;
  saved.RestoreTo(s_);
  return Finish();
}

// The next line takes the split line's tail in front of its own text only while the two fit one
// text piece; else the tail goes onto a new line.
bool Reformatter::TakesTail(const LineRecord& line, CellPos next) {
  // A break at 80 in a line of 120 leaves a tail of 40; the min keeps the unsigned difference from
  // wrapping.
  DWORD tail = line.charCount - std::min(wrap_.breakColumn, line.charCount);
  return ReadLineUnlocked(d_, heap_, next).charCount + tail <= kLineTextLimit;
}

bool Reformatter::Split(CellPos* line, DWORD* number) {
  wrap_.flags |= kWrapChanged;
  LineRecord l = ReadLineUnlocked(d_, heap_, *line);
  CellPos into = l.Next();
  BOOL before = 0;
  // A paragraph's last line gets a new line for its tail, because the next line belongs to another
  // paragraph.
  if ((l.flags & kLineParagraphEnd) || (wrap_.flags & kWrapMovedMore) || !TakesTail(l, into)) {
    if (!InsertContinuationLine(EngineContext{w_, d_, s_, heap_}, &wrap_, *line, &into, &before)) return false;
    wrap_.flags |= kWrapContinuation;
  } else {
    wrap_.flags &= WORD(~kWrapContinuation);
  }
  if (!SplitLineRecord(EngineContext{w_, d_, s_, heap_, sel_}, &wrap_, into, *line, before)) return false;
  // The last line keeps the position kLastLine, so there just its number grows when a line was
  // inserted. Elsewhere the walk steps to the line that took the tail.
  if (*line == kLastLine) {
    if (wrap_.flags & kWrapContinuation) ++*number;
  } else {
    *line = into;
    ++*number;
  }
  return true;
}

// Returns 0 at the walk's end and -1 when a split or join fails. Each turn measures one line: a
// line that is too long is split and the walk goes on with its tail, and one that fits tries to
// take text from the next.
LONG Reformatter::Loop(CellPos line, DWORD n) {
  bool marker = false;
  const bool local = walk_ == Walk::kFromLine;
  DWORD reached = n;
  for (;;) {
    if (walk_ == Walk::kDocument) {
      // Joins can set `n` back, so progress counts only lines beyond the furthest one reached.
      passed_ += n > reached ? n - reached : 0;
      reached = std::max(reached, n);
      if (passed_ % progressStep_ == 0) ShowProgressPercent(w_, s_, &progress_, UINT(passed_ * 100 / s_->lineCount));
    }
    LineRecord l = ReadLineUnlocked(d_, heap_, line);
    if (!local) ReadIndents(line);
    if (IsEmptyParagraphEnd(l)) {
      // A selection walk ends at the first paragraph end past its last line.
      if (local || line == kLastLine || (walk_ == Walk::kSelection && n > lastSelected_)) return 0;
      line = l.Next(), ++n;
      continue;
    }
    if (Break(line, n) == 0) {
      if (!Split(&line, &n)) return -1;
      continue;
    }
    const WORD end = EndBits(l);
    // A line with all end bits set stops a walk that covers less than the paragraph; a
    // whole-paragraph walk steps over it.
    if (end == kLineParagraphEnd || (end == kLineEndMask && !Whole())) {
      if (local || line == kLastLine || (walk_ == Walk::kSelection && n > lastSelected_)) return 0;
    }
    if (end == kLineParagraphEnd || end == kLineEndMask) {
      line = l.Next(), ++n, marker = false;
      continue;
    }
    CellPos m = l.Next();
    LineRecord ml = ReadLineUnlocked(d_, heap_, m);
    if (IsEmptyParagraphEnd(ml)) {
      if (local) return 0;
      line = m, ++n;
      continue;
    }
    // This line should not take text from `m`, so `m` is filled from its own successor instead.
    // `marker` notes that this was tried, and the next turn to get here steps on rather than
    // repeating it.
    if ((end == kLineEndNotParagraph || (wrap_.flags & kWrapObjectMeasure)) && EndBits(ml) == 0) {
      if (marker) {
        marker = false;
        line = m, ++n;
        continue;
      }
      // `m` is itself too long. The turn is repeated with `marker` set, which leads on to `m`,
      // where the split above handles it.
      if (Break(m, n + 1) == 0) {
        marker = true;
        continue;
      }
      CellPos nLine = ml.Next();
      if (ReadLineUnlocked(d_, heap_, nLine).charCount == 0) {
        line = m, ++n;
        continue;
      }
      if (!Fits(m, nLine, n + 2)) {
        marker = true;
        line = nLine, n += 2;
        continue;
      }
      DWORD current;
      if (!Join(m, &nLine, n + 2, &current)) return -1;
      // Resumes at the line before the one the join returned, since that line may have room for
      // more.
      line = ReadLineUnlocked(d_, heap_, nLine).Previous(), n = current - 1;
      continue;
    }
    // Uses the room that Break found for `line` at the top of this turn. After a join the current
    // line is measured again.
    if (Fits(line, m, n + 1)) {
      DWORD current;
      if (!Join(line, &m, n + 1, &current)) return -1;
      line = m, n = current;
      continue;
    }
    if (!Whole() && n + 1 > s_->caretLine + 1) return 0;
    line = m, ++n;
  }
}

LONG Reformatter::Finish() {
  s_->caretX = CaretColumnToX(EngineContext{nullptr, d_, s_, heap_});
  UpdateCaretFormat(EngineContext{w_, d_, s_, heap_, sel_, m_}, s_->caretLine, s_->caretLineBlock, s_->caretLineOffset,
                    1, 0);
  // The caret values are refreshed in any case, but an unchanged layout is neither marked as
  // modified nor repainted.
  if (!(wrap_.flags & kWrapChanged)) return 0;
  const LONG oldOrigin = s_->horizontalOrigin;
  MarkModified(w_, s_);
  // The selection was recorded against the old line breaks, so a document walk drops it and frees
  // its segments.
  if (walk_ == Walk::kDocument) {
    s_->stateFlags &= WORD(~(kStateSelection | kStateColumnBlock));
    s_->selectionMode = 0;
    FreeSegments(sel_->segments);
    sel_->segments = nullptr;
  }
  // A multi-line in-place field editor grows with what it now holds.
  if (walk_ == Walk::kFromLine && (s_->stateFlags & kStateMinimalEditor) && (s_->modeFlags & kModeMultiLineField))
    LayoutObservers().fieldEditorChanged(EngineContext{w_, d_, s_, heap_});
  const LONG width = s_->viewRect.right, origin = s_->horizontalOrigin;
  const LONG x = s_->caretX + origin;
  // A caret outside the view scrolls it. With a width of 600 and x 900 the caret lands at 400 and
  // the origin becomes 500; an x within the first view width resets the origin to 0.
  if (x < origin || x > origin + width) {
    if (x > width) {
      s_->caretX = width - width / 3;
      s_->horizontalOrigin = x - (width - width / 3);
    } else if (x < 0) {
      s_->horizontalOrigin = x;
      s_->caretX = 0;
    } else {
      s_->horizontalOrigin = 0;
      s_->caretX = x;
    }
  }
  RestartPaginationAtCaret(s_);
  UpdateView(oldOrigin);
  return 1;
}

void Reformatter::UpdateView(LONG oldOrigin) {
  const bool local = walk_ == Walk::kFromLine;
  // Comes before the updates check, so the scroll values are computed even while drawing is off.
  if (local) ComputeViewOnlyScroll(EngineContext{nullptr, d_, s_, heap_});
  if (!(s_->stateFlags & kStateUpdates)) return;
  if (s_->horizontalOrigin != oldOrigin) {
    // The shift is old minus new: going from origin 0 to 500 reports -500.
    NotifyParent(w_, IWN_HSCROLLED, s_, 0, s_->viewRect.right, SHORT(oldOrigin - s_->horizontalOrigin));
    UpdateHScrollBar(w_, s_);
  }
  RepaintView(w_, s_, 0);
  if (local) {
    ShowCaretPosition(w_, s_);
    UpdateVScrollBar(w_, s_);
  }
}

}  // namespace

LONG ReformatFromLine(const EngineContext& ctx, WORD wholeParagraph) {
  return Reformatter(ctx, Walk::kFromLine, wholeParagraph != 0).Run();
}

LONG ReformatDocument(const EngineContext& ctx) { return Reformatter(ctx, Walk::kDocument, true).Run(); }

LONG ReformatSelection(const EngineContext& ctx) { return Reformatter(ctx, Walk::kSelection, true).Run(); }

}  // namespace richpane
