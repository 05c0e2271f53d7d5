/*
 * Keeps a line's text and its chain of runs in step when characters go in or come out after the
 * runs were built. InsertTextAt moves characters only, AdjustRunsAt accounts for a change in the
 * runs, and InsertObjectAtCaret does both, taking characters back out when their runs fail.
 * Insertions and removals look up the column before the position, so an edit at a boundary starts
 * from the run on its left. Records are worked on as copies, so a change counts only once it is
 * written back.
 */
#include "run_editing.h"

#include "cells.h"
#include "store_observer.h"
#include "lines.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace richpane {

namespace {

bool IsTextKind(WORD kind) { return kind == kRunText || kind == kRunInRange; }

// The style, colour and font of a run; an object's from its record's head.
ObjectHead RunFormat(TextHeap* heap, const RunRecord& r) {
  if (!r.IsObject()) return ObjectHead{r.Style(), r.Colour(), r.Font()};
  // A failed lock leaves the head zeroed, so the caller still gets a format to write.
  ObjectHead head{};
  if (auto* object = static_cast<const ObjectHead*>(TextHeapLock(heap, r.Object()))) {
    head = *object;
    TextHeapUnlock(heap, r.Object());
  }
  return head;
}

BOOL InsertCharacters(const EngineContext& ctx, CellPos line, WORD p, WORD n) {
  WORD start;
  CellPos at;
  if (!FindRunAtPosition(ctx.document, ctx.heap, line, WORD(p ? p - 1 : 0), &start, &at)) return 0;
  RunRecord r = ReadRun(ctx.document, ctx.heap, at);
  if (IsTextKind(r.kind)) {
    // Only a text run after it can take the characters: an object's length stays 1.
    CellPos grown = at;
    // With text runs of 3 and 2 characters and p = 3, the lookup of column 2 finds the first run,
    // p equals its end, and the second run grows.
    if (p == start + r.length && r.nextOffset != 0 && IsTextKind(ReadRun(ctx.document, ctx.heap, r.Next()).kind))
      grown = r.Next();
    RunRecord g = ReadRun(ctx.document, ctx.heap, grown);
    g.length = WORD(g.length + n);
    WriteRun(ctx.document, ctx.heap, grown, g);
    ReleaseLockCaches(ctx.document, ctx.heap);
    return 1;
  }
  ObjectHead f = RunFormat(ctx.heap, r);
  CellPos added;
  ReleaseLockCaches(ctx.document, ctx.heap);
  // A run of another kind cannot grow, so a text run in its format is linked in behind it.
  // InsertRunAfter has already set the link, which is why the record is read back and only its
  // other fields are changed.
  if (!InsertRunAfter(ctx, line, at, at, &added, FALSE)) return 0;
  RunRecord text = ReadRun(ctx.document, ctx.heap, added);
  text.kind = kRunText;
  text.length = n;
  text.SetFormat(f.style, f.colour, f.font);
  WriteRun(ctx.document, ctx.heap, added, text);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

// Takes up to `left` characters from the runs after `at`, removing those emptied.
void RemoveFollowing(Document* d, TextHeap* heap, CellPos line, CellPos at, WORD left) {
  // With 5 to take and runs of 2, an object and 4 behind `at`, the first goes (3 left), the object
  // goes (2 left) and the last is shortened to 2. Empty text runs met on the way are removed too.
  // The link of `at` is read again each turn because RemoveRun rewrites it.
  while (left) {
    RunRecord r = ReadRun(d, heap, at);
    if (r.nextOffset == 0) break;
    RunRecord next = ReadRun(d, heap, r.Next());
    WORD taken = next.IsObject() ? 1 : std::min(left, next.length);
    if (!next.IsObject() && next.length > left) {
      next.length = WORD(next.length - left);
      WriteRun(d, heap, r.Next(), next);
      break;
    }
    RemoveRun(d, heap, line, at, FALSE);
    left = WORD(left - taken);
  }
  ReleaseLockCaches(d, heap);
}

// The line's first run after a removal at column 0: an object taken out is dropped, or, as the
// line's only run, becomes an empty text run in its format; an empty text run is dropped.
void SettleFirstRun(Document* d, TextHeap* heap, CellPos line, bool objectRemoved) {
  CellPos first = ReadLine(d, heap, line).FirstRun();
  RunRecord r = ReadRun(d, heap, first);
  bool alone = r.nextOffset == 0;
  if (objectRemoved && r.IsObject()) {
    if (!alone) return RemoveRun(d, heap, line, first, TRUE), void();
    // The format must be copied first: it lies in the object's record, which ReleaseRunObject
    // frees.
    ObjectHead f = RunFormat(heap, r);
    ReleaseLockCaches(d, heap);
    ReleaseRunObject(d, heap, r, true, true);
    r.kind = kRunText;
    r.length = 0;
    r.SetFormat(f.style, f.colour, f.font);
    WriteRun(d, heap, first, r);
  } else if (!r.IsObject() && r.length == 0) {
    if (!alone) return RemoveRun(d, heap, line, first, TRUE), void();
    r.kind = kRunText;
    WriteRun(d, heap, first, r);
  }
  ReleaseLockCaches(d, heap);
}

// Takes m characters from position p on. With runs of 3 and 4, p = 2 and m = 3, the first run
// gives 1 and keeps 2, then RemoveFollowing takes the other 2 from the second.
BOOL RemoveCharacters(Document* d, TextHeap* heap, CellPos line, WORD p, WORD m) {
  WORD start;
  CellPos at;
  if (!FindRunAtPosition(d, heap, line, WORD(p ? p - 1 : 0), &start, &at)) return 0;
  RunRecord r = ReadRun(d, heap, at);
  WORD length = r.length;
  bool objectRemoved = false;
  if (p < start + length) {
    WORD taken = std::min<WORD>(m, WORD(start + length - p));
    if (r.IsObject()) {
      // An object is found here only at p = 0, since for a larger p the run holds column p - 1 and
      // a length of 1 ends it there. It stays in the chain until SettleFirstRun, because there is
      // no run before it to unlink it from.
      objectRemoved = true;
    } else {
      r.length = WORD(r.length - taken);
      WriteRun(d, heap, at, r);
    }
    m = WORD(m - taken);
  }
  RemoveFollowing(d, heap, line, at, m);
  MergeRunWithNext(d, heap, line, at);
  // The flag is needed because the merge may have moved a following object into the emptied first
  // cell; that one must stay.
  if (p == 0) SettleFirstRun(d, heap, line, objectRemoved);
  ReleaseLockCaches(d, heap);
  return 1;
}

// The line's text with `count` characters taken out at `at`.
void RemoveTextAt(Document* d, TextHeap* heap, CellPos pos, WORD at, WORD count) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (auto* chars = static_cast<WCHAR*>(TextHeapLock(heap, line.text))) {
    // The ranges overlap, hence memmove. The caller keeps at + count within charCount, or the
    // length would go negative.
    std::memmove(chars + at, chars + at + count, (line.charCount - at - count) * sizeof(WCHAR));
    TextHeapUnlock(heap, line.text);
  }
  line.charCount = WORD(line.charCount - count);
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
}

}  // namespace

// `count` characters into the line's text at `at`.
BOOL InsertTextAt(const EngineContext& ctx, CellPos pos, WORD at, const WCHAR* added, WORD count) {
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  // The sum is formed as a DWORD so that it cannot wrap at 65535 when the space is asked for.
  TextHandle text = ReserveLineText(ctx, line.text, DWORD(line.charCount) + count);
  auto* chars = text ? static_cast<WCHAR*>(TextHeapLock(ctx.heap, text)) : nullptr;
  if (!chars) return 0;
  // The tail moves up before the new characters are copied, or they would overwrite it.
  std::memmove(chars + at + count, chars + at, (line.charCount - at) * sizeof(WCHAR));
  std::memcpy(chars + at, added, count * sizeof(WCHAR));
  TextHeapUnlock(ctx.heap, text);
  line.text = text;
  line.charCount = WORD(line.charCount + count);
  WriteLine(ctx.document, ctx.heap, pos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

BOOL InsertObjectAtCaret(const EngineContext& ctx, WCHAR character, TextHandle object) {
  EditState* s = ctx.state;
  CellPos pos{s->caretLineBlock, s->caretLineOffset};
  WORD length = ReadLineUnlocked(ctx.document, ctx.heap, pos).charCount;
  // On the last line the end mark must stay last, so blanks go in front of it. With 4 characters
  // there, the content is 3, and a caret at column 6 gets 3 blanks at column 3.
  WORD content = WORD(pos == kLastLine && length ? length - 1 : length);
  const WORD column = s->caretColumn, kind = s->caretRunKind;
  if (column > content) {
    WORD pad = WORD(column - content);
    if (!InsertTextAt(ctx, pos, content, std::u16string(pad, u' ').c_str(), pad)) return 0;
    if (!AdjustRunsAt(ctx, pos, content, SHORT(pad), FALSE)) {
      RemoveTextAt(ctx.document, ctx.heap, pos, content, pad);
      return 0;
    }
  }
  if (!InsertTextAt(ctx, pos, column, &character, 1)) return 0;
  // ExtendRunForInsert takes column and kind from the state, so the values saved on entry are put
  // back before it runs.
  s->caretColumn = column;
  s->caretRunKind = kind;
  if (!ExtendRunForInsert(ctx, pos, 1)) {
    // Only the object's character is taken back; blanks added above stay, as their runs already
    // cover them.
    RemoveTextAt(ctx.document, ctx.heap, pos, column, 1);
    return 0;
  }
  // The handle is stored last, once the run exists, so on a failure above no run refers to the
  // object.
  WORD start = 0;
  CellPos run{};
  FindRunAtPosition(ctx.document, ctx.heap, pos, column, &start, &run);
  RunRecord r = ReadRun(ctx.document, ctx.heap, run);
  r.SetObject(object);
  WriteRun(ctx.document, ctx.heap, run, r);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

BOOL AdjustRunsAt(const EngineContext& ctx, CellPos line, WORD position, SHORT n, BOOL remeasure) {
  // A count of 0 changes no run but still succeeds, so `remeasure` alone takes the line's heights
  // again.
  BOOL done = n > 0   ? InsertCharacters(ctx, line, position, WORD(n))
              : n < 0 ? RemoveCharacters(ctx.document, ctx.heap, line, position, WORD(-n))
                      : 1;
  if (done && remeasure) AddDocumentHeight(ctx.state, Observer().lineChanged(ctx, line, 0));
  return done;
}

}  // namespace richpane
