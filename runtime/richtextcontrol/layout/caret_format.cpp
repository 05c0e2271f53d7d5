/*
 * Works out the style, colour, font, width and height for the caret from the runs and the
 * character at its column, stores them in the EditState and tells the host what changed.
 * UpdateCaretFormat keeps the old values, picks the line to read, walks its runs to the column and
 * builds a new Format, with Examiner filling in fields and objects. The new values go into the
 * state before Report runs, because Report compares the state with the old Format. The seek
 * functions at the end change no format and just read the caret's line and run.
 */
#include "caret_format.h"

#include "cells.h"
#include "devices.h"
#include "font_table.h"
#include "layout/downward.h"
#include "resource_texts.h"
#include "runs.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace richpane {

namespace {

constexpr WORD kStatusFieldText = 0x0100;  // the status pane shows a field's text

// The caret's format as a value: one copy holds what the state had before the update, another is
// built up from the runs. Width 2 is the plain caret, kept unless a field or object sets another.
struct Format {
  WORD kind = 0, width = 2;
  BYTE style = 0, colour = 0;
  WORD font = 0;
};

// One run of the walk with the column it starts at.
struct RunAt {
  CellPos pos{};
  RunRecord run{};
  WORD start = 0;
};

// The walk to the run holding the column, noting tab ranges opened and closed on the way: the run
// it stopped at, the end of that run, the ranges up to it and where a later walk may begin.
struct ColumnWalk {
  RunAt r;
  WORD sum = 0;
  bool opened = false, closed = false;
  CaretWalk before;  // the stopping run, with the ranges opened and closed before it
};

// Stops at the first run whose end reaches the column, so a column on a boundary belongs to the
// run before it. With runs of 3 and 4 characters, column 3 stops in the first run (start 0, sum 3)
// and column 4 in the second (start 3, sum 7). A column past the end stops at the last run.
ColumnWalk WalkToColumn(const EngineContext& ctx, const LineRecord& line, const WCHAR* text, WORD column,
                        const CaretWalk& from) {
  ColumnWalk w{{}, from.run.start, from.opened, from.closed, from};
  for (CellPos pos = from.run.run; pos.offset != 0;) {
    // Noted before this run's own tab is looked at, so a later walk that starts here counts the
    // tab once and not twice.
    w.before = CaretWalk{RunStart{pos, w.sum}, w.opened, w.closed};
    w.r = RunAt{pos, ReadRun(ctx.document, ctx.heap, pos), w.sum};
    if (w.r.run.kind == kRunTab && text && w.r.start < line.charCount) {
      if (text[w.r.start] == kCharRangeStart) w.opened = true, w.closed = false;
      else if (text[w.r.start] == kCharRangeEnd) w.closed = true;
    }
    w.sum = WORD(w.sum + w.r.run.length);
    if (w.sum >= column || w.r.run.Next().offset == 0) break;
    pos = w.r.run.Next();
  }
  return w;
}

// Called from an assert alone, hence maybe_unused for builds where asserts are compiled away.
[[maybe_unused]] bool SameWalk(const ColumnWalk& a, const ColumnWalk& b) {
  return a.r.pos == b.r.pos && a.r.start == b.r.start && a.sum == b.sum && a.opened == b.opened && a.closed == b.closed;
}

void TakeHead(Format& f, const ObjectHead& head) { f.style = head.style, f.colour = head.colour, f.font = head.font; }

// Text runs carry their format themselves; object and field runs keep it in the head of their heap
// block. If that block cannot be locked, the format stays as it was.
void TakeRunFormat(Format& f, TextHeap* heap, const RunRecord& run) {
  if (!run.IsObject()) {
    f.style = run.Style(), f.colour = run.Colour(), f.font = run.Font();
    return;
  }
  if (const auto* head = static_cast<const ObjectHead*>(TextHeapLock(heap, run.Object()))) {
    TakeHead(f, *head);
    TextHeapUnlock(heap, run.Object());
  }
}

bool Backwards(const Selection* s) {
  return s->secondLine < s->firstLine || (s->secondLine == s->firstLine && s->secondColumn < s->firstColumn);
}

// Sends the status text "IDS_FIELD" and the field's own text.
void ShowFieldStatus(HWND window, EditState* state, const FieldRecord* field) {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  const WCHAR* label = texts ? texts->GetText(u"IDS_FIELD") : nullptr;
  WCHAR text[80]{};
  int n = 0;
  // Label and field text share 79 characters; the zeroed 80th ends the string even when the text
  // is cut off. The field's text lies directly behind its record, so the caller must hold the
  // field locked.
  for (; label && label[n] && n < 79; ++n) text[n] = label[n];
  const auto* own = reinterpret_cast<const WCHAR*>(field + 1);
  for (WORD i = 0; i < field->textLength && n < 79; ++i) text[n++] = own[i];
  if (state->stateFlags & kStateUpdates) NotifyParent(window, IWN_STATUSTEXT, state, LONG_PTR(text), n);
}

class Examiner {
 public:
  Examiner(const EngineContext& ctx)
      : window_(ctx.window), d_(ctx.document), s_(ctx.state), heap_(ctx.heap), m_(ctx.metrics) {}
  bool shownField = false;

  // The caret on an input field.
  void Field(Format& f, const LineRecord& line, const RunRecord& run, bool keep) {
    const auto* field = static_cast<const FieldRecord*>(TextHeapLock(heap_, run.Object()));
    if (!field) return;
    if ((field->attributes & kFieldShown) || (s_->displayFlags & kDisplayFieldFrames)) {
      f.kind = run.kind;
      if ((field->attributes & kFieldBound) && !(s_->displayFlags & kDisplayFieldNames)) {
        ShowFieldStatus(window_, s_, field);
        shownField = true;
      }
      // A bound field without a fixed width is measured, with 2 as the least. Otherwise the stored
      // width is scaled by 1000 / ratioX: 300 at a ratioX of 6250 gives 3000005 / 62500 = 48, and
      // a width of 0 gives 2.
      if ((field->attributes & (kFieldBound | kFieldFixedWidth)) == kFieldBound)
        f.width = WORD(std::max<LONG>(
            2, MeasureFieldScreenWidth(EngineContext{nullptr, d_, s_, heap_, nullptr, m_}, line, run, field)));
      else f.width = field->width ? WORD((LONG(field->width) * 10000 + 5) / (m_->ratioX * 10)) : 2;
    } else {
      // A field that is not shown counts as plain text (kind 0) if it is bound or has a width;
      // without either it keeps its run kind.
      f.kind = (field->attributes & kFieldBound) || field->width ? 0 : run.kind;
    }
    if (!keep) TakeHead(f, field->head);
    TextHeapUnlock(heap_, run.Object());
  }

  // A picture, line-drawing or window object at the caret.
  void Object(Format& f, const RunRecord& run, bool keep, bool withWidth) {
    f.kind = run.kind;
    const auto* object = static_cast<const ObjectRecord*>(TextHeapLock(heap_, run.Object()));
    if (!object) return;
    if (withWidth) f.width = object->width;
    if (!keep) TakeHead(f, object->head);
    TextHeapUnlock(heap_, run.Object());
  }

 private:
  HWND window_;
  Document* d_;
  EditState* s_;
  TextHeap* heap_;
  const PageMetrics* m_;
};

// Expects the new format to be in the state already. A changed font face hides a changed size,
// while bit 4 is reported on its own. IWN_FORMATCHANGED goes out at most once, whether the
// alignment, the character format or both changed.
void Report(const EngineContext& ctx, const LineRecord& line, const Format& old) {
  EditState* s = ctx.state;
  int changes = ctx.document->fontTable ? ctx.document->fontTable->CompareEntries(old.font, s->caretFont) : 0;
  if (old.style != s->caretStyle || old.kind != s->caretRunKind || old.colour != s->caretColour) changes |= 4;
  if (changes & 1) NotifyParent(ctx.window, IWN_FONTFACE, s);
  else if (changes & 2) NotifyParent(ctx.window, IWN_FONTSIZE, s);
  if (changes & 4) NotifyParent(ctx.window, IWN_CHARFORMAT, s);
  BYTE alignment = BYTE(line.flags & kLineAlignment);
  if (alignment != s->caretAlignment) {
    s->caretAlignment = alignment;
    NotifyParent(ctx.window, IWN_ALIGNMENT, s);
    NotifyParent(ctx.window, IWN_FORMATCHANGED, s);
  } else if (changes & 7) {
    NotifyParent(ctx.window, IWN_FORMATCHANGED, s);
  }
  BYTE spacing = BYTE((line.flags & kLineSpacing) >> 8);
  if (spacing != s->caretSpacing) {
    s->caretSpacing = spacing;
    NotifyParent(ctx.window, IWN_SPACING, s);
  }
  // The heap handles are compared, not the attributes they lead to.
  if (line.paragraphAttributes != s->caretParagraphAttributes) {
    s->caretParagraphAttributes = line.paragraphAttributes;
    NotifyTabTable(ctx, line);
  }
}

}  // namespace

void UpdateCaretFormat(const EngineContext& ctx, DWORD, WORD lineBlock, WORD lineOffset, BOOL examine, BOOL keepFormat,
                       CaretWalk* walk) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  const Format old{s->caretRunKind, s->caretWidth, s->caretStyle, s->caretColour, s->caretFont};
  const WORD oldColumn = s->caretColumn, oldHeight = s->caretHeight;
  const SHORT oldMetric = s->caretMetric;
  PageMetricsRecord own;
  if (!metrics) GetPageMetrics(s->deviceIndex, &own), metrics = &own.metrics;

  CellPos at{lineBlock, lineOffset};
  LineRecord line = ReadLine(ctx.document, ctx.heap, at);
  WORD column = s->caretColumn;
  // A last line with at most its end mark has no text to take a format from, so the end of the
  // line before it is read instead. A document of one line has no such line: its previous line is
  // itself.
  bool fromPrevious = at == kLastLine && line.charCount <= 1 && !(line.Previous() == kLastLine);
  if (fromPrevious) {
    at = line.Previous();
    line = ReadLine(ctx.document, ctx.heap, at);
    column = line.charCount;
  }
  const auto* text = line.text ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, line.text)) : nullptr;

  const CaretWalk head{RunStart{line.FirstRun(), 0}};
  // The start must lie strictly before the column. With a run starting at 3 and the caret at 3, a
  // walk from the head stops at the run ending there, which a walk starting at 3 would miss.
  const bool remembered = walk && !fromPrevious && walk->run.run.offset != 0 && walk->run.start < column;
  const ColumnWalk walked = WalkToColumn(ctx, line, text, column, remembered ? *walk : head);
  // A remembered start is trusted only where the whole walk finds the same.
  assert(!remembered || SameWalk(walked, WalkToColumn(ctx, line, text, column, head)));
  if (walk) *walk = fromPrevious || column == 0 ? CaretWalk{} : walked.before;
  const RunAt& r = walked.r;
  const WORD sum = walked.sum;
  const bool opened = walked.opened, closed = walked.closed;
  RunAt next;
  if (r.run.Next().offset != 0) next = RunAt{r.run.Next(), ReadRun(ctx.document, ctx.heap, r.run.Next()), sum};
  ReleaseLockCaches(ctx.document, ctx.heap);

  Format f = old;
  f.width = 2;
  const bool keep = keepFormat;
  const bool inRange = opened && !closed;
  // ctx.metrics may be null, so the examiner gets a context with the metrics settled above.
  Examiner examiner(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, metrics});
  if (!text || line.charCount == 0) {
    f.kind = 0;
    if (!keep && line.firstRunOffset) TakeRunFormat(f, ctx.heap, r.run);
  } else {
    WCHAR t = examine && column < line.charCount ? text[column] : 0;
    bool objectChar = t == kCharField || t == kCharPicture || t == kCharLineDrawing || t == kCharWindowObject;
    // The character's own run: the one after the walk's stop unless the caret is at the start.
    const RunRecord& own = column != 0 && sum == column && next.pos.offset ? next.run : r.run;
    if (objectChar && own.kind >= kRunFirstField) {
      examiner.Field(f, line, own, keep);
    } else if (objectChar && own.IsObject()) {
      examiner.Object(f, own, keep, t != kCharWindowObject);
    } else {
      // At column 0 the walk has already counted a range start in the first run although the caret
      // stands before it; the test on t corrects this.
      f.kind = inRange && t != kCharRangeStart ? kRunInRange : 0;
      bool following = ctx.selection && (s->stateFlags & kStateSelection) && sum == column && next.pos.offset &&
                       Backwards(ctx.selection);
      if (!keep) TakeRunFormat(f, ctx.heap, following ? next.run : r.run);
    }
  }
  // Must come before the line is read again below, since line.text still names the block that was
  // locked.
  if (text) TextHeapUnlock(ctx.heap, line.text);

  s->caretColumn = oldColumn;
  // Only style, colour and font are borrowed from the previous line; kind, width and height belong
  // to the line the caret stands on.
  if (fromPrevious) {
    f.kind = 0, f.width = 2;
    line = ReadLine(ctx.document, ctx.heap, CellPos{lineBlock, lineOffset});
    ReleaseLockCaches(ctx.document, ctx.heap);
  }
  s->caretRunKind = f.kind, s->caretWidth = f.width;
  s->caretStyle = f.style, s->caretColour = f.colour, s->caretFont = f.font;
  s->caretHeight = WORD(line.heightAbove + line.heightBelow);
  if (s->caretWidth != old.width || s->caretHeight != oldHeight || s->caretMetric != oldMetric ||
      ((s->transientFlags & kTransientPictureSizing) && (f.kind == kRunPicture || f.kind == kRunWindowObject)))
    s->stateFlags |= kStateRecreateCaret;

  // The flag remembers that a field's text was sent, so leaving the field sends one closing status
  // notification and later updates send none.
  if (examiner.shownField) {
    s->transientFlags |= kStatusFieldText;
  } else if (s->transientFlags & kStatusFieldText) {
    NotifyParent(ctx.window, IWN_STATUSTEXT, s, LONG_PTR(u""), 0);
    s->transientFlags &= ~kStatusFieldText;
  }
  Report(ctx, line, old);
}

void UpdateCaretFormat(const EngineContext& ctx, DWORD caretLine, WORD lineBlock, WORD lineOffset, BOOL examine,
                       BOOL keepFormat) {
  UpdateCaretFormat(ctx, caretLine, lineBlock, lineOffset, examine, keepFormat, nullptr);
}

// The line and run found are dropped, as the reads themselves are the purpose.
void SeekCaretRun(const EngineContext& ctx) {
  EditState* s = ctx.state;
  CellPos line{s->caretLineBlock, s->caretLineOffset};
  ReadLine(ctx.document, ctx.heap, line);
  WORD start = 0;
  CellPos run{};
  FindRunAtPosition(ctx.document, ctx.heap, line, s->caretColumn, &start, &run);
  ReleaseLockCaches(ctx.document, ctx.heap);
}

void SeekCaretRunA(void*, const EngineContext& ctx) { SeekCaretRun(ctx); }

void SeekCaretRunB(const EngineContext& ctx) { SeekCaretRun(ctx); }

void SeekCaretRunAndFlush(const EngineContext& ctx) {
  SeekCaretRun(ctx);
  FlushDeferredNotifications(ctx);
}

}  // namespace richpane
