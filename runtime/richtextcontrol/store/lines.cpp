/*
 * Keeps the display lines as a doubly linked ring of records closed by the fixed cell kLastLine,
 * so a walk starts at that line's next link and stops on coming back to it. Records are read as
 * copies, changed and written back; a change counts only once written, and a copy goes stale when
 * the same cell is written through another one. Functions that work on records release the lock
 * caches before they return. A line's runs form a separate chain, while its text, attributes and
 * objects are pieces of the text heap.
 */
#include "lines.h"

#include "notify.h"
#include "runs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace richpane {

namespace {

constexpr WORD kModified = 0x0008;

// The length word of an object record: a field's text length, a picture's display height.
LONG ObjectLengthWord(TextHeap* heap, TextHandle object) {
  auto* bytes = object ? static_cast<BYTE*>(TextHeapLock(heap, object)) : nullptr;
  if (!bytes) return 0;
  WORD word;
  // Copied out bytewise, as the piece is only held as bytes, and before the unlock, after which
  // the pointer may no longer be used.
  std::memcpy(&word, bytes + offsetof(FieldRecord, textLength), 2);
  TextHeapUnlock(heap, object);
  return word;
}

// The text of a field record: its own text after the fixed part.
void AppendFieldText(TextHeap* heap, TextHandle object, std::u16string* out) {
  auto* field = object ? static_cast<BYTE*>(TextHeapLock(heap, object)) : nullptr;
  if (!field) return;
  FieldRecord head;
  std::memcpy(&head, field, sizeof head);
  out->append(reinterpret_cast<const char16_t*>(field + sizeof head), head.textLength);
  TextHeapUnlock(heap, object);
}

// Run chains end at offset 0, unlike the ring of lines. The lock caches are left to the caller to
// release.
std::vector<RunRecord> RunsOf(Document* d, TextHeap* heap, const LineRecord& line) {
  std::vector<RunRecord> runs;
  for (CellPos pos = line.FirstRun(); pos.offset != 0;) {
    runs.push_back(ReadRun(d, heap, pos));
    pos = runs.back().Next();
  }
  return runs;
}

std::u16string TextOf(TextHeap* heap, const LineRecord& line) {
  auto* text = line.text ? static_cast<const char16_t*>(TextHeapLock(heap, line.text)) : nullptr;
  if (!text) return {};
  std::u16string s(text, line.charCount);
  TextHeapUnlock(heap, line.text);
  return s;
}

}  // namespace

BOOL AllocLineCell(const EngineContext& ctx, CellPos hint, CellPos* out) {
  BOOL done = AllocCell(ctx, CellArea::kLines, hint, out);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return done;
}

BOOL LinkLineBefore(const EngineContext& ctx, CellPos hint, CellPos linePos, CellPos* out) {
  CellPos n;
  // Allocation comes first, so that a failure leaves the ring as it was.
  if (!AllocCell(ctx, CellArea::kLines, hint, &n)) return ReleaseLockCaches(ctx.document, ctx.heap), 0;
  LineRecord line = ReadLine(ctx.document, ctx.heap, linePos);
  CellPos p = line.Previous();
  LineRecord fresh = ReadLine(ctx.document, ctx.heap, n);
  fresh.SetNext(linePos);
  fresh.SetPrevious(p);
  fresh.SetFirstRun({0, 0});  // a reused cell still names the runs its last line had
  WriteLine(ctx.document, ctx.heap, n, fresh);
  LineRecord previous = ReadLine(ctx.document, ctx.heap, p);
  previous.SetNext(n);
  WriteLine(ctx.document, ctx.heap, p, previous);
  // Read again, because in a ring of one line p is linePos itself: its next link has just been set
  // to n, and writing back the earlier copy would undo that.
  line = ReadLine(ctx.document, ctx.heap, linePos);
  line.SetPrevious(n);
  WriteLine(ctx.document, ctx.heap, linePos, line);
  *out = n;
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

BOOL InsertEmptyLine(const EngineContext& ctx, CellPos* linePos, TextHandle attributes, WORD flags) {
  CellPos n;
  if (!LinkLineBefore(ctx, *linePos, *linePos, &n)) return 0;
  ++ctx.state->lineCount;
  LineRecord line = ReadLine(ctx.document, ctx.heap, n);
  // Built from zero so that no text, count or run of the cell's former line survives; only the
  // links just made and the untouched field are carried over.
  LineRecord fresh{};
  fresh.SetNext(line.Next());
  fresh.SetPrevious(line.Previous());
  fresh.untouched = line.untouched;
  fresh.flags = flags;
  fresh.paragraphAttributes = attributes;
  WriteLine(ctx.document, ctx.heap, n, fresh);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // Set before the run is made for the new line, which has no characters yet.
  ctx.state->caretRunKind = kRunText;
  if (!ExtendRunForInsert(ctx, n, 0)) return 0;
  *linePos = n;
  return 1;
}

// The line before linePos must be a different one: in a ring of one line this would free linePos
// itself.
LONG UnlinkPreviousLine(Document* d, TextHeap* heap, CellPos linePos, BOOL* pageFlag) {
  LineRecord line = ReadLine(d, heap, linePos);
  CellPos pPos = line.Previous();
  LineRecord p = ReadLine(d, heap, pPos);
  *pageFlag = (p.flags & (LINE_PAGEEND | LINE_PAGEBREAK)) ? 1 : 0;
  if (p.text) TextHeapFree(heap, p.text);
  if (p.extraList) TextHeapFree(heap, p.extraList);
  std::vector<RunRecord> released;
  for (CellPos run = p.FirstRun(); run.offset != 0;) {
    // The run is copied before its cell is freed, since both the next link and the later release
    // of its object need it.
    released.push_back(ReadRun(d, heap, run));
    FreeCell(d, heap, CellArea::kRuns, run);
    run = released.back().Next();
  }
  CellPos before = p.Previous();
  FreeCell(d, heap, CellArea::kLines, pPos);
  LineRecord prior = ReadLine(d, heap, before);
  prior.SetNext(linePos);
  WriteLine(d, heap, before, prior);
  // Read after the write to the prior line, because with two lines in the ring both are the same
  // cell and an older copy would bring back the freed line as its next.
  line = ReadLine(d, heap, linePos);
  line.SetPrevious(before);
  WriteLine(d, heap, linePos, line);
  // Neighbouring lines can name the same attributes piece, so it is freed only when neither the
  // line before nor the line after still uses it. Only these two are compared.
  bool shared = p.paragraphAttributes && (prior.paragraphAttributes == p.paragraphAttributes ||
                                          line.paragraphAttributes == p.paragraphAttributes);
  ReleaseLockCaches(d, heap);
  if (p.paragraphAttributes && !shared) TextHeapFree(heap, p.paragraphAttributes);
  for (const RunRecord& run : released) ReleaseRunObject(d, heap, run, false, false);
  return p.heightAbove + p.heightBelow;
}

TextHandle ReserveLineText(const EngineContext& ctx, TextHandle text, DWORD length) {
  // Rounds up to whole steps: 16 characters take 16, 17 take (17 + 15) / 16 * 16 = 32, that is 64
  // bytes. Length 0 still gets 16, so that a piece is never asked for with no bytes.
  DWORD capacity = length == 0 ? 16 : (length + 15) / 16 * 16;
  DWORD bytes = capacity * 2;
  return WithReserveRetry(
      ctx, [&] { return text ? TextHeapRealloc(ctx.heap, text, bytes) : TextHeapAlloc(ctx.heap, bytes); });
}

// Copies text of the caret's line, not of a line the caller names. The buffer size n includes the
// terminator; with n of 0 or less the buffer is not touched.
LONG CopyLineText(const EngineContext& ctx, WCHAR* buffer, LONG n, WORD k) {
  CellPos caret{ctx.state->caretLineBlock, ctx.state->caretLineOffset};
  LineRecord line = ReadLine(ctx.document, ctx.heap, caret);
  if (n <= 0 || k >= line.charCount || !line.text) {
    if (n > 0) buffer[0] = 0;
    ReleaseLockCaches(ctx.document, ctx.heap);
    return 0;
  }
  std::vector<RunRecord> runs = RunsOf(ctx.document, ctx.heap, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // True for a field run whose record is marked as bound; one such run is enough to have the whole
  // line expanded.
  auto fromTable = [&](const RunRecord& r) {
    if (r.kind < kRunFirstField || !r.Object()) return false;
    FieldRecord head{};
    if (auto* f = TextHeapLock(ctx.heap, r.Object())) {
      std::memcpy(&head, f, sizeof head);
      TextHeapUnlock(ctx.heap, r.Object());
    }
    return (head.attributes & kFieldBound) != 0;
  };
  std::u16string text = TextOf(ctx.heap, line);
  if (std::none_of(runs.begin(), runs.end(), fromTable)) {
    LONG count = std::min<LONG>(n - 1, line.charCount - k);
    std::copy_n(text.begin() + k, count, buffer);
    buffer[count] = 0;
    // The result counts the terminator: with 10 characters and k = 4, a buffer of 100 receives 6
    // and gives 7, while a buffer of 5 receives 4 and gives 5.
    return std::min<LONG>(n, line.charCount - k + 1);
  }
  // Fields expanded: the field table's values are not kept by the store; a field shows its own text.
  std::u16string expanded;
  size_t at = 0;
  for (const RunRecord& r : runs) {
    // Kinds from kRunLineDrawing up to the first field add nothing, yet their length still moves
    // the position on, so that later runs take their own characters.
    if (r.kind < kRunLineDrawing) expanded.append(text, at, r.length);
    else if (r.kind >= kRunFirstField) AppendFieldText(ctx.heap, r.Object(), &expanded);
    at += r.length;
  }
  LONG count = std::min<LONG>(n - 1, LONG(expanded.size()));
  std::copy_n(expanded.begin(), count, buffer);
  buffer[count] = 0;
  return 0;
}

void ForEachLine(const EngineContext& ctx, BOOL paragraphEnd) {
  EditState* state = ctx.state;
  if (state) {
    // The parent is told only while the modified flag is still clear, so repeated changes send one
    // notice until the flag is reset elsewhere.
    if ((state->modeFlags & kModeInputNotifications) && !(state->stateFlags & kModified))
      NotifyParent(ctx.window, IWN_MODIFIED, state);
    state->stateFlags |= kModified;
  }
  WORD end = paragraphEnd ? kLineParagraphEnd : kLineEndNotParagraph;
  // Replaces the line end of each line except the last, which keeps its own. Other flags are
  // preserved.
  for (CellPos pos = ReadLine(ctx.document, ctx.heap, kLastLine).Next(); !(pos == kLastLine);) {
    LineRecord line = ReadLine(ctx.document, ctx.heap, pos);
    line.flags = WORD((line.flags & ~kLineEndMask) | end);
    WriteLine(ctx.document, ctx.heap, pos, line);
    pos = line.Next();
  }
  ReleaseLockCaches(ctx.document, ctx.heap);
}

DWORD GetDocumentLength(Document* d, TextHeap* heap) {
  LONG total = 0;
  CellPos pos = ReadLine(d, heap, kLastLine).Next();
  // The flag is set before the line is counted, so the last line is included and even a ring of
  // one line is walked once.
  for (bool last = false; !last;) {
    last = pos == kLastLine;
    LineRecord line = ReadLine(d, heap, pos);
    // A line end counts as two characters and a page break as one more: 5 characters with both
    // give 8.
    total += line.charCount + ((line.flags & kLineEndMask) ? 2 : 0) + ((line.flags & LINE_PAGEBREAK) ? 1 : 0);
    // The object already has a place in the character count, so a field with a text of 12 adds 11.
    for (const RunRecord& r : RunsOf(d, heap, line))
      if (r.IsObject()) total += ObjectLengthWord(heap, r.Object()) - 1;
    pos = line.Next();
  }
  ReleaseLockCaches(d, heap);
  // Takes off the last line's own end. A store holding nothing but the end mark has 1 + 2 - 2 = 1.
  return DWORD(total - 2);
}

BOOL InitLastLine(const EngineContext& ctx) {
  EditState* state = ctx.state;
  TextHandle text = ReserveLineText(ctx, 0, 1);
  auto* chars = text ? static_cast<WCHAR*>(TextHeapLock(ctx.heap, text)) : nullptr;
  if (!chars) return 0;
  chars[0] = WCHAR(state->endMark);
  TextHeapUnlock(ctx.heap, text);
  // The zeroed record names no runs, attributes or extra list; the single character counted is the
  // end mark.
  LineRecord last{};
  last.flags = kLineParagraphEnd | kLineLaidOut;
  last.charCount = 1;
  last.text = text;
  WriteLine(ctx.document, ctx.heap, kLastLine, last);
  ReleaseLockCaches(ctx.document, ctx.heap);
  state->caretRunKind = kRunText;
  state->caretColumn = 0;
  return 1;
}

}  // namespace richpane
