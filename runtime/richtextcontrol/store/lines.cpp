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

BOOL AllocLineCell(HWND window, Document* d, EditState* state, TextHeap* heap, CellPos hint, CellPos* out) {
  BOOL done = AllocCell(window, d, state, heap, CellArea::kLines, hint, out);
  ReleaseLockCaches(d, heap);
  return done;
}

BOOL LinkLineBefore(HWND window, Document* d, EditState* state, TextHeap* heap, CellPos hint, CellPos linePos,
                    CellPos* out) {
  CellPos n;
  if (!AllocCell(window, d, state, heap, CellArea::kLines, hint, &n)) return ReleaseLockCaches(d, heap), 0;
  LineRecord line = ReadLine(d, heap, linePos);
  CellPos p = line.Previous();
  LineRecord fresh = ReadLine(d, heap, n);
  fresh.SetNext(linePos);
  fresh.SetPrevious(p);
  fresh.SetFirstRun({0, 0});  // a reused cell still names the runs its last line had
  WriteLine(d, heap, n, fresh);
  LineRecord previous = ReadLine(d, heap, p);
  previous.SetNext(n);
  WriteLine(d, heap, p, previous);
  line = ReadLine(d, heap, linePos);
  line.SetPrevious(n);
  WriteLine(d, heap, linePos, line);
  *out = n;
  ReleaseLockCaches(d, heap);
  return 1;
}

BOOL InsertEmptyLine(HWND window, Document* d, EditState* state, TextHeap* heap, CellPos* linePos,
                     TextHandle attributes, WORD flags) {
  CellPos n;
  if (!LinkLineBefore(window, d, state, heap, *linePos, *linePos, &n)) return 0;
  ++state->lineCount;
  LineRecord line = ReadLine(d, heap, n);
  LineRecord fresh{};
  fresh.SetNext(line.Next());
  fresh.SetPrevious(line.Previous());
  fresh.untouched = line.untouched;
  fresh.flags = flags;
  fresh.paragraphAttributes = attributes;
  WriteLine(d, heap, n, fresh);
  ReleaseLockCaches(d, heap);
  state->caretRunKind = kRunText;
  if (!ExtendRunForInsert(window, d, state, heap, n, 0)) return 0;
  *linePos = n;
  return 1;
}

LONG UnlinkPreviousLine(Document* d, TextHeap* heap, CellPos linePos, BOOL* pageFlag) {
  LineRecord line = ReadLine(d, heap, linePos);
  CellPos pPos = line.Previous();
  LineRecord p = ReadLine(d, heap, pPos);
  *pageFlag = (p.flags & (LINE_PAGEEND | LINE_PAGEBREAK)) ? 1 : 0;
  if (p.text) TextHeapFree(heap, p.text);
  if (p.extraList) TextHeapFree(heap, p.extraList);
  std::vector<RunRecord> released;
  for (CellPos run = p.FirstRun(); run.offset != 0;) {
    released.push_back(ReadRun(d, heap, run));
    FreeCell(d, heap, CellArea::kRuns, run);
    run = released.back().Next();
  }
  CellPos before = p.Previous();
  FreeCell(d, heap, CellArea::kLines, pPos);
  LineRecord prior = ReadLine(d, heap, before);
  prior.SetNext(linePos);
  WriteLine(d, heap, before, prior);
  line = ReadLine(d, heap, linePos);
  line.SetPrevious(before);
  WriteLine(d, heap, linePos, line);
  bool shared = p.paragraphAttributes && (prior.paragraphAttributes == p.paragraphAttributes ||
                                          line.paragraphAttributes == p.paragraphAttributes);
  ReleaseLockCaches(d, heap);
  if (p.paragraphAttributes && !shared) TextHeapFree(heap, p.paragraphAttributes);
  for (const RunRecord& run : released) ReleaseRunObject(d, heap, run, false, false);
  return p.heightAbove + p.heightBelow;
}

TextHandle ReserveLineText(HWND window, Document* d, EditState* state, TextHeap* heap, TextHandle text, DWORD length) {
  DWORD capacity = length == 0 ? 16 : (length + 15) / 16 * 16;
  DWORD bytes = capacity * 2;
  return WithReserveRetry(window, d, state,
                          [&] { return text ? TextHeapRealloc(heap, text, bytes) : TextHeapAlloc(heap, bytes); });
}

LONG CopyLineText(Document* d, EditState* state, TextHeap* heap, WCHAR* buffer, LONG n, WORD k) {
  CellPos caret{state->caretLineBlock, state->caretLineOffset};
  LineRecord line = ReadLine(d, heap, caret);
  if (n <= 0 || k >= line.charCount || !line.text) {
    if (n > 0) buffer[0] = 0;
    ReleaseLockCaches(d, heap);
    return 0;
  }
  std::vector<RunRecord> runs = RunsOf(d, heap, line);
  ReleaseLockCaches(d, heap);
  auto fromTable = [&](const RunRecord& r) {
    if (r.kind < kRunFirstField || !r.Object()) return false;
    FieldRecord head{};
    if (auto* f = TextHeapLock(heap, r.Object())) {
      std::memcpy(&head, f, sizeof head);
      TextHeapUnlock(heap, r.Object());
    }
    return (head.attributes & kFieldBound) != 0;
  };
  std::u16string text = TextOf(heap, line);
  if (std::none_of(runs.begin(), runs.end(), fromTable)) {
    LONG count = std::min<LONG>(n - 1, line.charCount - k);
    std::copy_n(text.begin() + k, count, buffer);
    buffer[count] = 0;
    return std::min<LONG>(n, line.charCount - k + 1);
  }
  // Fields expanded: the field table's values are not kept by the store; a field shows its own text.
  std::u16string expanded;
  size_t at = 0;
  for (const RunRecord& r : runs) {
    if (r.kind < kRunLineDrawing) expanded.append(text, at, r.length);
    else if (r.kind >= kRunFirstField) AppendFieldText(heap, r.Object(), &expanded);
    at += r.length;
  }
  LONG count = std::min<LONG>(n - 1, LONG(expanded.size()));
  std::copy_n(expanded.begin(), count, buffer);
  buffer[count] = 0;
  return 0;
}

void ForEachLine(HWND window, Document* d, EditState* state, TextHeap* heap, BOOL paragraphEnd) {
  if (state) {
    if ((state->modeFlags & kModeInputNotifications) && !(state->stateFlags & kModified))
      NotifyParent(window, IWN_MODIFIED, state);
    state->stateFlags |= kModified;
  }
  WORD end = paragraphEnd ? kLineParagraphEnd : kLineEndNotParagraph;
  for (CellPos pos = ReadLine(d, heap, kLastLine).Next(); !(pos == kLastLine);) {
    LineRecord line = ReadLine(d, heap, pos);
    line.flags = WORD((line.flags & ~kLineEndMask) | end);
    WriteLine(d, heap, pos, line);
    pos = line.Next();
  }
  ReleaseLockCaches(d, heap);
}

DWORD GetDocumentLength(Document* d, TextHeap* heap) {
  LONG total = 0;
  CellPos pos = ReadLine(d, heap, kLastLine).Next();
  for (bool last = false; !last;) {
    last = pos == kLastLine;
    LineRecord line = ReadLine(d, heap, pos);
    total += line.charCount + ((line.flags & kLineEndMask) ? 2 : 0) + ((line.flags & LINE_PAGEBREAK) ? 1 : 0);
    for (const RunRecord& r : RunsOf(d, heap, line))
      if (r.IsObject()) total += ObjectLengthWord(heap, r.Object()) - 1;
    pos = line.Next();
  }
  ReleaseLockCaches(d, heap);
  return DWORD(total - 2);
}

BOOL InitLastLine(HWND window, Document* d, EditState* state, TextHeap* heap) {
  TextHandle text = ReserveLineText(window, d, state, heap, 0, 1);
  auto* chars = text ? static_cast<WCHAR*>(TextHeapLock(heap, text)) : nullptr;
  if (!chars) return 0;
  chars[0] = WCHAR(state->endMark);
  TextHeapUnlock(heap, text);
  LineRecord last{};
  last.flags = kLineParagraphEnd | kLineLaidOut;
  last.charCount = 1;
  last.text = text;
  WriteLine(d, heap, kLastLine, last);
  ReleaseLockCaches(d, heap);
  state->caretRunKind = kRunText;
  state->caretColumn = 0;
  return 1;
}

}  // namespace richpane
