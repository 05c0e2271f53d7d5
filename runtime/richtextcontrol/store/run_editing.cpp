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
  ObjectHead head{};
  if (auto* object = static_cast<const ObjectHead*>(TextHeapLock(heap, r.Object()))) {
    head = *object;
    TextHeapUnlock(heap, r.Object());
  }
  return head;
}

BOOL InsertCharacters(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos line, WORD p, WORD n) {
  WORD start;
  CellPos at;
  if (!FindRunAtPosition(d, heap, line, WORD(p ? p - 1 : 0), &start, &at)) return 0;
  RunRecord r = ReadRun(d, heap, at);
  if (IsTextKind(r.kind)) {
    // Only a text run after it can take the characters: an object's length stays 1.
    CellPos grown = at;
    if (p == start + r.length && r.nextOffset != 0 && IsTextKind(ReadRun(d, heap, r.Next()).kind)) grown = r.Next();
    RunRecord g = ReadRun(d, heap, grown);
    g.length = WORD(g.length + n);
    WriteRun(d, heap, grown, g);
    ReleaseLockCaches(d, heap);
    return 1;
  }
  ObjectHead f = RunFormat(heap, r);
  CellPos added;
  ReleaseLockCaches(d, heap);
  if (!InsertRunAfter(window, d, s, heap, line, at, at, &added, FALSE)) return 0;
  RunRecord text = ReadRun(d, heap, added);
  text.kind = kRunText;
  text.length = n;
  text.SetFormat(f.style, f.colour, f.font);
  WriteRun(d, heap, added, text);
  ReleaseLockCaches(d, heap);
  return 1;
}

// Takes up to `left` characters from the runs after `at`, removing those emptied.
void RemoveFollowing(Document* d, TextHeap* heap, CellPos line, CellPos at, WORD left) {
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
      objectRemoved = true;
    } else {
      r.length = WORD(r.length - taken);
      WriteRun(d, heap, at, r);
    }
    m = WORD(m - taken);
  }
  RemoveFollowing(d, heap, line, at, m);
  MergeRunWithNext(d, heap, line, at);
  if (p == 0) SettleFirstRun(d, heap, line, objectRemoved);
  ReleaseLockCaches(d, heap);
  return 1;
}

// The line's text with `count` characters taken out at `at`.
void RemoveTextAt(Document* d, TextHeap* heap, CellPos pos, WORD at, WORD count) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  if (auto* chars = static_cast<WCHAR*>(TextHeapLock(heap, line.text))) {
    std::memmove(chars + at, chars + at + count, (line.charCount - at - count) * sizeof(WCHAR));
    TextHeapUnlock(heap, line.text);
  }
  line.charCount = WORD(line.charCount - count);
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
}

}  // namespace

// `count` characters into the line's text at `at`.
BOOL InsertTextAt(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos pos, WORD at, const WCHAR* added,
                  WORD count) {
  LineRecord line = ReadLineUnlocked(d, heap, pos);
  TextHandle text = ReserveLineText(window, d, s, heap, line.text, DWORD(line.charCount) + count);
  auto* chars = text ? static_cast<WCHAR*>(TextHeapLock(heap, text)) : nullptr;
  if (!chars) return 0;
  std::memmove(chars + at + count, chars + at, (line.charCount - at) * sizeof(WCHAR));
  std::memcpy(chars + at, added, count * sizeof(WCHAR));
  TextHeapUnlock(heap, text);
  line.text = text;
  line.charCount = WORD(line.charCount + count);
  WriteLine(d, heap, pos, line);
  ReleaseLockCaches(d, heap);
  return 1;
}

BOOL InsertObjectAtCaret(HWND window, Document* d, EditState* s, TextHeap* heap, WCHAR character, TextHandle object) {
  CellPos pos{s->caretLineBlock, s->caretLineOffset};
  WORD length = ReadLineUnlocked(d, heap, pos).charCount;
  WORD content = WORD(pos == kLastLine && length ? length - 1 : length);
  const WORD column = s->caretColumn, kind = s->caretRunKind;
  if (column > content) {
    WORD pad = WORD(column - content);
    if (!InsertTextAt(window, d, s, heap, pos, content, std::u16string(pad, u' ').c_str(), pad)) return 0;
    if (!AdjustRunsAt(window, d, s, heap, pos, content, SHORT(pad), FALSE)) {
      RemoveTextAt(d, heap, pos, content, pad);
      return 0;
    }
  }
  if (!InsertTextAt(window, d, s, heap, pos, column, &character, 1)) return 0;
  s->caretColumn = column;
  s->caretRunKind = kind;
  if (!ExtendRunForInsert(window, d, s, heap, pos, 1)) {
    RemoveTextAt(d, heap, pos, column, 1);
    return 0;
  }
  WORD start = 0;
  CellPos run{};
  FindRunAtPosition(d, heap, pos, column, &start, &run);
  RunRecord r = ReadRun(d, heap, run);
  r.SetObject(object);
  WriteRun(d, heap, run, r);
  ReleaseLockCaches(d, heap);
  return 1;
}

BOOL AdjustRunsAt(HWND window, Document* d, EditState* s, TextHeap* heap, CellPos line, WORD position, SHORT n,
                  BOOL remeasure) {
  BOOL done = n > 0   ? InsertCharacters(window, d, s, heap, line, position, WORD(n))
              : n < 0 ? RemoveCharacters(d, heap, line, position, WORD(-n))
                      : 1;
  if (done && remeasure) AddDocumentHeight(s, Observer().lineChanged(d, s, heap, line, 0));
  return done;
}

}  // namespace richpane
