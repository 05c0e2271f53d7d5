/*
 * Splits the document into pages by summing printed line heights from a restart point kept in the
 * edit state and marking the last line of a full page. One step places a line or a keep-together
 * group through Paginator and moves the restart point on; callers repeat steps in a loop or by
 * posted messages until that point is kLastLine. Page count and caret page are adjusted by
 * differences as marks come and go, so a mark must not change without them. The caret functions
 * find page starts by the same marks and paginate further where the marks are not settled yet.
 */
#include "pagination.h"

#include "caret.h"
#include "cells.h"
#include "devices.h"
#include "downward.h"
#include "measuring.h"
#include "resource_texts.h"
#include "view.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace richpane {

using namespace engine_ids;

namespace {

// Either flag closes a page. Only LINE_PAGEEND is set and cleared here; a hard break is read and
// left as it is.
bool EndsPage(const LineRecord& line) { return line.flags & (LINE_PAGEBREAK | LINE_PAGEEND); }
bool IsListLine(const LineRecord& line) { return line.lineKind == 1 || line.lineKind == 6; }
// A list line of level 0 opens no group; it is placed like an ordinary line unless the host's
// answer asks for a break.
bool OpensGroup(const LineRecord& line) { return IsListLine(line) && line.level >= 1; }
// The lines form a ring: the successor of the last line is the first, and the predecessor of the
// first is the last.
CellPos FirstLine(Document* d, TextHeap* heap) { return ReadLineUnlocked(d, heap, kLastLine).Next(); }

// The line being placed and its printed height.
struct Placed {
  CellPos pos;
  // A copy of the record, so a flag changed here reaches the document through WriteLine alone.
  LineRecord line;
  DWORD number;
  LONG height;
};

// Lives for one step. What must survive between steps (used height, page, restart point) is in the
// PaginationState it refers to; walked_ and groupHeight_ serve a single group.
class Paginator {
 public:
  Paginator(const EngineContext& ctx) : ctx_(ctx), p_(ctx.state->pagination) {}

  void Step(BOOL interactive) {
    // A requested restart may point into the middle of a page. Going back to that page's first
    // line lets the used height be summed again from 0; the page number stays, since it is still
    // the same page.
    if (p_.flags & kPaginationRestart) {
      FindPageStart(ctx_.document, ctx_.heap, &p_.restartBlock, &p_.restartOffset, &p_.restartLine);
      p_.usedHeight = 0;
      p_.flags &= ~kPaginationRestart;
    }
    const DWORD first = p_.restartLine;
    // The last line ends the pass without being placed, so its height is not counted against a
    // page.
    if (!(Restart() == kLastLine)) Place();
    Finish(interactive, first);
  }

 private:
  CellPos Restart() const { return {p_.restartBlock, p_.restartOffset}; }
  void SetRestart(CellPos pos, DWORD number) {
    p_.restartBlock = pos.block, p_.restartOffset = pos.offset, p_.restartLine = number;
  }
  Placed Measure(CellPos pos, DWORD number) {
    return {pos, ReadLineUnlocked(ctx_.document, ctx_.heap, pos), number, MeasureLineMetrics(ctx_, pos).height};
  }
  LRESULT Ask(const Placed& l) { return NotifyTaggedLine(ctx_, l.pos.block, l.pos.offset, LONG(l.number), TRUE); }

  // The page-end mark after the line before `l`, counted, unless that line ends a page already.
  bool BreakBefore(const Placed& l) {
    CellPos before = l.line.Previous();
    LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, before);
    // A break that is already there must not be counted again, or the page numbers would run
    // ahead.
    if (EndsPage(line)) return false;
    line.flags |= LINE_PAGEEND;
    WriteLine(ctx_.document, ctx_.heap, before, line);
    ReleaseLockCaches(ctx_.document, ctx_.heap);
    ++ctx_.state->pageCount;
    if (l.number <= ctx_.state->caretLine) ++ctx_.state->caretPage;
    ++p_.page;
    return true;
  }
  // A page-end mark that the layout no longer puts there goes, with the counts.
  void RemoveStaleMark(Placed& l) {
    if (!(l.line.flags & LINE_PAGEEND)) return;
    l.line.flags &= ~LINE_PAGEEND;
    WriteLine(ctx_.document, ctx_.heap, l.pos, l.line);
    ReleaseLockCaches(ctx_.document, ctx_.heap);
    --ctx_.state->pageCount;
    // Here the mark sits on the line itself: a caret on that line keeps its page, and one below it
    // loses a page. This mirrors the test in BreakBefore.
    if (l.number < ctx_.state->caretLine) --ctx_.state->caretPage;
  }
  // A hard break ends the page after its line.
  void HardBreakAfter(Placed& l) {
    RemoveStaleMark(l);
    p_.usedHeight = 0;
    ++p_.page;
  }
  // A line taller than the whole body does not overflow, because no page could hold it. With a
  // body of 1000 and 900 used, a height of 150 overflows and one of 1200 does not. With nothing
  // used the two conditions exclude each other, so a line at the top of a page is placed there.
  bool Overflows(LONG used, LONG height) const { return used + height > p_.bodyHeight && height <= p_.bodyHeight; }

  void Place() {
    Placed l = Measure(Restart(), p_.restartLine);
    LRESULT answer = 0;
    if (IsListLine(l.line)) {
      answer = Ask(l);
      // A line that opens its page is placed whatever the host answers: no endless pages.
      if (p_.usedHeight == 0) {
        answer = 0;
        NotifyParent(ctx_.window, IWN_PAGINATEPAGE, ctx_.state, p_.page);
      } else {
        // Finish sends the page notice later, once the page differs from the last one announced.
        p_.flags |= kPaginationPagePending;
      }
    }
    if (OpensGroup(l.line) || answer) PlaceGroup(l, answer != 0);
    else PlaceLine(l);
  }

  // On overflow the break goes before this line and its height opens the new page. If the line
  // also carries a hard break, it stands alone on that page and the page number rises by two.
  void PlaceLine(Placed& l) {
    const bool hard = l.line.flags & LINE_PAGEBREAK;
    if (Overflows(p_.usedHeight, l.height)) {
      BreakBefore(l);
      if (hard) {
        HardBreakAfter(l);
      } else {
        RemoveStaleMark(l);
        p_.usedHeight = l.height;
      }
    } else if (hard) {
      HardBreakAfter(l);
    } else {
      p_.usedHeight += l.height;
      // Whether this line ends its page is known when the next line is placed; that step sets the
      // mark again if it is still needed.
      RemoveStaleMark(l);
    }
    SetRestart(l.line.Next(), l.number + 1);
  }

  enum GroupEnd { kFits = 0, kMoves = 1, kHardBreak = 3, kTagged = 4 };

  // A keep-together group moves whole to the next page when it does not fit; a tagged line the
  // host wants on a new page gets a break before it.
  void PlaceGroup(const Placed& head, bool tagged) {
    // The walk advances a copy, so `head` still names the group's first line when the break has to
    // go before it.
    walked_ = head;
    GroupEnd end = tagged ? kTagged : Walk(head);
    Placed& g = walked_;
    switch (end) {
      case kFits:
        // groupHeight_ started from the used height, so it already covers the page so far and the
        // group.
        p_.usedHeight = groupHeight_;
        SetRestart(g.pos, g.number);
        break;
      case kMoves:
        BreakBefore(head);
        // Leaves the group's own height. With a body of 1000, 700 used and lines of 150, the sum
        // reaches 1000 after two lines and the third overflows: the break goes before the head,
        // 1000 - 700 = 300 is used on the new page, and the third line is placed next.
        p_.usedHeight = groupHeight_ - p_.usedHeight;
        SetRestart(g.pos, g.number);
        break;
      case kHardBreak:
        HardBreakAfter(g);
        SetRestart(g.line.Next(), g.number + 1);
        break;
      case kTagged:
        // The line is not placed in this step. The next step meets it with nothing used, ignores
        // the host's answer and places it, so the pass still moves on.
        BreakBefore(g);
        p_.usedHeight = 0;
        SetRestart(g.pos, g.number);
        break;
    }
  }

  GroupEnd Walk(const Placed& head) {
    groupHeight_ = p_.usedHeight;
    BYTE level = head.line.level;
    Placed& g = walked_;
    for (;;) {
      // The last line stops the walk before its height is added, in keeping with Step.
      if (g.pos == kLastLine) return kFits;
      RemoveStaleMark(g);
      if (Overflows(groupHeight_, g.height)) return kMoves;
      if (g.line.flags & LINE_PAGEBREAK) return kHardBreak;
      groupHeight_ += g.height;
      g = Measure(g.line.Next(), g.number + 1);
      if (IsListLine(g.line)) {
        if (g.line.level == 0) continue;
        if (Ask(g)) {
          p_.flags |= kPaginationPagePending;
          return kTagged;
        }
        // `level` follows the latest deeper list line, not the head. With levels 1, 2, 3, 2 the
        // walk stops at the last of them, because 2 is not deeper than 3, and the next step starts
        // a new group there.
        if (g.line.level <= level) return kFits;
        level = g.line.level;
      } else if (g.line.lineKind == 3) {
        return kFits;
      } else if (g.line.lineKind == 4) {
        // A line of kind 4 stays in the group and resets the level that later list lines are
        // compared with.
        level = g.line.level;
      }
    }
  }

  void Finish(BOOL interactive, DWORD first) {
    if (Restart() == kLastLine) p_.flags |= kPaginationComplete;
    if ((p_.flags & kPaginationPagePending) && p_.page != p_.lastPageAnnounced) {
      NotifyParent(ctx_.window, IWN_PAGINATEPAGE, ctx_.state, p_.page);
      p_.flags &= ~kPaginationPagePending;
    }
    if (!interactive) return;
    // Holds when this step passed the caret line. A tagged break can leave the restart line at
    // `first`, so the range covers at least one line. The repaint then waits until pagination has
    // passed the lines that fit between the caret and the bottom of the view.
    if (ctx_.state->caretLine >= first && ctx_.state->caretLine < std::max(p_.restartLine, first + 1)) {
      LineStep step;
      LineStepByDistance(ctx_, ctx_.state->viewRect.bottom - ctx_.state->viewRect.top - ctx_.state->caretY, &step,
                         FALSE);
      p_.lastLineToRepaint = LONG(ctx_.state->caretLine) + step.lines;
    }
    // While no repaint is due the field is -1, which as a DWORD is the largest value and is not
    // reached by a line number.
    if (p_.restartLine >= DWORD(p_.lastLineToRepaint)) {
      RepaintView(ctx_.window, ctx_.state, FALSE);
      ShowCaretPosition(ctx_.window, ctx_.state);
      p_.lastLineToRepaint = -1;
    }
    // The chain of posted steps ends in PaginateStep, which returns without posting once the
    // complete flag is set.
    PostMessageW(ctx_.window, IWM_PAGINATESTEP, 0, 0);
  }

  const EngineContext ctx_;
  PaginationState& p_;
  Placed walked_{};
  LONG groupHeight_ = 0;
};

// Mouse movement and cursor requests do not interrupt background pagination.
bool GivesWay(UINT message) {
  return message != WM_SETCURSOR && message != WM_NCMOUSEMOVE && message != 0x118 && message != WM_MOUSEMOVE;
}

// Copies at most size - 1 characters and adds a 0, so `size` must be at least 1. A missing table
// or text gives an empty string.
void CopyResourceText(const WCHAR* key, WCHAR* target, size_t size) {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  const WCHAR* text = texts ? texts->GetText(key) : nullptr;
  size_t n = 0;
  for (; text && text[n] && n + 1 < size; ++n) target[n] = text[n];
  target[n] = 0;
}

struct WaitCursor {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ~WaitCursor() { SetCursor(previous); }
};

PageMetrics WindowMetrics(const EditState* s) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  return record.metrics;
}

// Printed heights from `from` while `more` holds for the line, -1 once the sum overflows.
template <class More>
LONG SumHeights(const EngineContext& ctx, CellPos from, More more) {
  PageMetrics m = WindowMetrics(ctx.state);
  LONG sum = 0;
  for (CellPos pos = from;;) {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    // The line is tested before it is measured, so the one that `more` refuses adds nothing.
    if (!more(pos, line)) return sum;
    // The addition is done unsigned because signed overflow is undefined; a sum too large for LONG
    // then shows as a negative value.
    sum = LONG(
        DWORD(sum) +
        DWORD(MeasureLineMetrics(EngineContext{nullptr, ctx.document, ctx.state, ctx.heap, nullptr, &m}, pos).height));
    if (sum < 0) return -1;
    // Without this stop the ring would lead back to the first line and the sum would start over.
    if (pos == kLastLine) return sum;
    pos = line.Next();
  }
}

}  // namespace

void FindPageStart(Document* d, TextHeap* heap, WORD* block, WORD* offset, DWORD* number) {
  CellPos pos{*block, *offset};
  for (;;) {
    CellPos previous = ReadLineUnlocked(d, heap, pos).Previous();
    if (previous == kLastLine) break;
    if (EndsPage(ReadLineUnlocked(d, heap, previous))) break;
    pos = previous;
    --*number;
  }
  *block = pos.block;
  *offset = pos.offset;
}

// caretPage counts from 0. With pageCount 3 and caretPage 2 the caret is on the last page counted,
// whose end is not known yet, so pagination has to go on.
bool PaginationBehindCaret(const EditState* s) {
  const PaginationState& p = s->pagination;
  return (s->caretLine > p.restartLine || s->caretPage + 1 == s->pageCount || p.page < s->caretPage + 1) &&
         !(CellPos{p.restartBlock, p.restartOffset} == kLastLine);
}

void PaginateStep(const EngineContext& ctx, BOOL interactive, BOOL show) {
  EditState* s = ctx.state;
  const PageMetrics* m = ctx.metrics;
  PaginationState& p = s->pagination;
  if (!interactive) {
    // A page change is announced at the start of the step that follows it.
    if (p.page != p.lastPageAnnounced) {
      p.lastPageAnnounced = p.page;
      NotifyParent(ctx.window, IWN_PAGECHANGED, s, p.page);
      if (show) DrawPageStatus(ctx.window, s);
    }
  } else {
    if ((s->transientFlags & kTransientInteraction) || (p.flags & kPaginationComplete)) return;
    MSG waiting;
    // PM_NOREMOVE leaves the message in the queue for the message loop; the step gives up before
    // it has changed anything.
    if (PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE) && GivesWay(waiting.message)) return;
    if (s->stateFlags & kStateUpdates) {
      WCHAR text[32];
      int n = wsprintfW(text, u"Zeile: %lu", p.restartLine);
      NotifyParent(ctx.window, IWN_STATUSTEXT, s, LONG_PTR(text), n);
    }
  }
  PageMetrics own;
  // `own` must live until the step is done, as `m` points into it.
  if (!m) own = WindowMetrics(s), m = &own;
  Paginator(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, m}).Step(interactive);
}

void PaginateAll(const EngineContext& ctx, WORD headerHeight, WORD footerHeight) {
  EditState* s = ctx.state;
  WaitCursor wait;
  PageMetrics m = WindowMetrics(s);
  PaginationState& p = s->pagination;
  p.lastPageAnnounced = 0;
  p.bodyHeight = LONG(s->textHeight) - headerHeight - footerHeight;
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
  CellPos first = FirstLine(ctx.document, ctx.heap);
  p.restartBlock = first.block, p.restartOffset = first.offset, p.restartLine = 0;
  p.page = 0;
  p.lastLineToRepaint = -1;
  ShowPageStatus(ctx.window, s);
  while (!(CellPos{p.restartBlock, p.restartOffset} == kLastLine))
    PaginateStep(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, &m}, FALSE, TRUE);
  // When the first line is also the last, the loop does not run, so the flags are settled here.
  p.flags = WORD((p.flags & ~kPaginationRestart) | kPaginationComplete);
  ClearProgressText(ctx.window, s, &s->paginationProgress);
  if (s->stateFlags & kStateUpdates) {
    RepaintView(ctx.window, s, FALSE);
    ShowCaretPosition(ctx.window, s);
  }
}

// The caret's own line, number and page serve as the walking cursor; the saved values put the
// caret back when there is no next page.
LONG PaginateToCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  PaginationState& p = s->pagination;
  if (CellPos{s->caretLineBlock, s->caretLineOffset} == kLastLine) return 0;
  const WORD savedBlock = s->caretLineBlock, savedOffset = s->caretLineOffset;
  const DWORD savedLine = s->caretLine;
  const WORD savedPage = s->caretPage;
  // A single counted page may mean that no break has been found yet, so the search goes on until a
  // second page exists or the last line is reached.
  auto behind = [&] { return s->caretLine > p.restartLine || s->pageCount <= 1; };
  if (behind()) {
    ShowPageStatus(ctx.window, s);
    while (behind() && !(CellPos{p.restartBlock, p.restartOffset} == kLastLine)) PaginateStep(ctx, FALSE, TRUE);
    ClearProgressText(ctx.window, s, &s->paginationProgress);
    if (s->pageCount <= 1) return 0;
  }
  for (CellPos pos{s->caretLineBlock, s->caretLineOffset};;) {
    if (pos == kLastLine) {
      s->caretLineBlock = savedBlock, s->caretLineOffset = savedOffset;
      s->caretLine = savedLine, s->caretPage = savedPage;
      return 0;
    }
    // The walk has caught up with the restart point, so it is not settled whether this line ends a
    // page; one more step decides it. If the page changed, the caret jumps to the restart point
    // and then back to the page's first line, because the step may already have placed lines on
    // the new page.
    if (s->caretLine + 1 == p.restartLine && !(p.flags & kPaginationComplete)) {
      const WORD before = p.page;
      PaginateStep(ctx, FALSE, FALSE);
      if (p.page != before) {
        s->caretLineBlock = p.restartBlock, s->caretLineOffset = p.restartOffset, s->caretLine = p.restartLine;
        s->caretPage = p.page;
        FindPageStart(ctx.document, ctx.heap, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine);
        return 1;
      }
    }
    // Read after the step above, which may have changed this line's mark.
    LineRecord left = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    pos = left.Next();
    s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset;
    ++s->caretLine;
    if (EndsPage(left)) {
      ++s->caretPage;
      return 1;
    }
  }
}

void StepCaretToPage(const EngineContext& ctx, LONG target) {
  EditState* s = ctx.state;
  // Backwards from mid-page the caret first goes to its own page's first line.
  if (target < s->caretPage + 1 && s->caretLine > 0)
    FindPageStart(ctx.document, ctx.heap, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine);
  // The line before a page's first line is the last line of the page before; FindPageStart climbs
  // from there to the top. From page 3 to page 1 this takes two turns.
  while (target < s->caretPage + 1 && s->caretPage > 0 && s->caretLine > 0) {
    CellPos previous =
        ReadLineUnlocked(ctx.document, ctx.heap, CellPos{s->caretLineBlock, s->caretLineOffset}).Previous();
    s->caretLineBlock = previous.block, s->caretLineOffset = previous.offset;
    --s->caretLine;
    FindPageStart(ctx.document, ctx.heap, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine);
    --s->caretPage;
  }
  // A target beyond the last page ends here when PaginateToCaret returns 0.
  while (target > s->caretPage + 1 && PaginateToCaret(ctx)) {
  }
}

void GoToPage(const EngineContext& ctx, WORD target) {
  EditState* s = ctx.state;
  WaitCursor wait;
  PageMetrics m = WindowMetrics(s);
  RefreshAfterEdit(ctx, FALSE);
  if (PaginationBehindCaret(s)) {
    ShowPageStatus(ctx.window, s);
    while (PaginationBehindCaret(s))
      PaginateStep(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, &m}, FALSE, TRUE);
    ClearProgressText(ctx.window, s, &s->paginationProgress);
  }
  StepCaretToPage(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, &m}, target);
  CaretToLineStart(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, &m}, s->caretLineBlock,
                   s->caretLineOffset);
  RefreshAfterEdit(ctx, TRUE);
}

// Runs before DrawPageStatus, which builds its text from the labels stored here.
void ShowPageStatus(HWND window, EditState* s) {
  ProgressRecord& progress = s->paginationProgress;
  if (StatusLayout(s)) ShowProgressText(window, s, &progress, IDS_PROGRESS_PAGINATE);
  else CopyResourceText(u"IDS_PAGINATE", progress.parentLabel, std::size(progress.parentLabel));
  CopyResourceText(u"IDS_PAGE", s->pageLabel, std::size(s->pageLabel));
}

void DrawPageStatus(HWND window, EditState* s) {
  if (!(s->stateFlags & kStateUpdates)) return;
  const PaginationState& p = s->pagination;
  WCHAR* text = s->notification.statusText;
  if (StatusPaneLayout* layout = StatusLayout(s)) {
    const StatusPane& pane = layout->panes[0];
    if (pane.hidden || !s->paginationProgress.dc) return;
    int n = wsprintfW(text, u"%s%d", s->pageLabel, p.page);
    ExtTextOutW(s->paginationProgress.dc, s->paginationProgress.afterLabel, pane.rect.top, ETO_CLIPPED | ETO_OPAQUE,
                &pane.rect, text, UINT(n), nullptr);
    return;
  }
  WCHAR line[160];
  int n = wsprintfW(line, u"%s%s%d", s->paginationProgress.parentLabel, s->pageLabel, p.page);
  NotifyParent(window, IWN_STATUSTEXT, s, LONG_PTR(line), n);
}

// The record holds a WORD count at its start and the characters from byte 8. Five characters give
// a block of 12 bytes and a length of 6. The caller frees the block.
HGLOBAL CopyTagText(TextHeap* heap, const LineRecord& line, WORD* length) {
  *length = 0;
  if (!(line.flags & LINE_TAGGED) || !line.extraList) return nullptr;
  const auto* record = static_cast<const BYTE*>(TextHeapLock(heap, line.extraList));
  if (!record) return nullptr;
  WORD count;
  std::memcpy(&count, record, sizeof count);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (size_t(count) + 1) * sizeof(WCHAR));
  if (auto* chars = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr) {
    std::memcpy(chars, record + 8, size_t(count) * sizeof(WCHAR));
    chars[count] = 0;
    GlobalUnlock(block);
    *length = WORD(count + 1);
  }
  TextHeapUnlock(heap, line.extraList);
  return block;
}

// A line without tag text is reported too, with a null handle and length 0. The handle is freed
// before the function returns, so a receiver must copy what it wants to keep.
LRESULT NotifyTaggedLine(const EngineContext& ctx, WORD block, WORD offset, LONG number, BOOL query) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, CellPos{block, offset});
  WORD length;
  HGLOBAL text = CopyTagText(ctx.heap, line, &length);
  LRESULT answer = NotifyParent(ctx.window, query ? IWN_QUERYTAGGEDLINE : IWN_TAGGEDLINE, ctx.state, LONG_PTR(text),
                                length, line.lineKind, line.level, number);
  if (text) GlobalFree(text);
  return query ? answer : 0;
}

// Works on copies of the caret's position, so the caret stays put. On the first line of a page the
// result is 0.
LONG SumHeightFromCaret(const EngineContext& ctx) {
  EditState* s = ctx.state;
  WORD block = s->caretLineBlock, offset = s->caretLineOffset;
  DWORD number = s->caretLine;
  FindPageStart(ctx.document, ctx.heap, &block, &offset, &number);
  const CellPos caret{s->caretLineBlock, s->caretLineOffset};
  return SumHeights(ctx, CellPos{block, offset}, [&](CellPos pos, const LineRecord&) { return !(pos == caret); });
}

LONG DocumentHeight(const EngineContext& ctx) {
  // The last line counts only when it holds more than its end mark.
  return SumHeights(ctx, FirstLine(ctx.document, ctx.heap),
                    [](CellPos pos, const LineRecord& line) { return !(pos == kLastLine) || line.charCount > 1; });
}

// Sets the starting state and runs no step. Marks from the earlier pass stay in the lines until
// the new steps reach them.
void RestartPagination(Document* document, EditState* state) {
  LineRecord last = ReadLine(document, state->heap, kLastLine);
  ReleaseLockCaches(document, state->heap);
  PaginationState& p = state->pagination;
  p.restartBlock = last.nextBlock;
  p.restartOffset = last.nextOffset;
  p.restartLine = 0;
  p.page = 0;
  p.lastLineToRepaint = -1;
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
}

void RestartPaginationAtCaret(EditState* state) {
  PaginationState& p = state->pagination;
  // A restart point at the document's last line has paginated everything, whatever its number
  // says after lines were added before it.
  const bool atEnd = CellPos{p.restartBlock, p.restartOffset} == kLastLine;
  // An unfinished pass will still reach a caret below its restart line, so nothing needs to be
  // redone.
  if (state->caretLine > p.restartLine && !(p.flags & kPaginationComplete) && !atEnd) return;
  p.restartBlock = state->caretLineBlock;
  p.restartOffset = state->caretLineOffset;
  p.restartLine = state->caretLine;
  p.page = state->caretPage;
  p.lastLineToRepaint = -1;
  // The caret may stand in mid-page; the restart flag makes the next step go back to the page's
  // first line, which has the same page number.
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
}

}  // namespace richpane
