// The selection rendered into movable blocks: the Unicode text, the native fragment with the
// lines, runs, fonts and colours it covers, or the picture formats of the picture at the caret.
#include "clipboard.h"
#include "clipboard_render.h"

#include "cells.h"
#include "containers.h"
#include "devices.h"
#include "downward.h"
#include "font_table.h"
#include "layout/caret.h"
#include "layout/line_breaking.h"
#include "layout/picture_drawing.h"
#include "layout/view.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>

namespace richpane {

// Gathers one line as copies, so callers hold no heap lock while they work on it. If the text
// piece cannot be locked, `text` stays empty although the record's `charCount` may not be 0;
// bounds must therefore come from `text.size()`, as Piece does.
LineContent ReadLineContent(Document* d, TextHeap* heap, CellPos pos) {
  LineContent c{pos, ReadLine(d, heap, pos), {}, {}};
  // The run chain ends at the run whose next position has offset 0. Each run is copied before its
  // Next() is followed.
  for (CellPos run = c.line.FirstRun(); run.offset != 0;) {
    c.runs.push_back(ReadRun(d, heap, run));
    run = c.runs.back().Next();
  }
  ReleaseLockCaches(d, heap);
  if (auto* text = c.line.text ? static_cast<const WCHAR*>(TextHeapLock(heap, c.line.text)) : nullptr) {
    c.text.assign(text, c.line.charCount);
    TextHeapUnlock(heap, c.line.text);
  }
  return c;
}

CellPos LineByNumber(const EngineContext& ctx, DWORD number) {
  EditState* s = ctx.state;
  if (number == s->caretLine) return {s->caretLineBlock, s->caretLineOffset};
  CellPos pos;
  LONG pages = 0;
  LONGLONG height = 0;
  LineStepByCount(ctx, LONG(number) - LONG(s->caretLine), &pos.block, &pos.offset, &pages, &height, 1);
  return pos;
}

// The field's characters lie directly behind its fixed head, `textLength` of them and not read up
// to a terminator. A null or unlockable handle gives an empty string.
std::u16string FieldRecordText(TextHeap* heap, TextHandle field) {
  auto* bytes = field ? static_cast<const BYTE*>(TextHeapLock(heap, field)) : nullptr;
  if (!bytes) return {};
  FieldRecord head;
  std::memcpy(&head, bytes, sizeof head);
  std::u16string text(reinterpret_cast<const char16_t*>(bytes + sizeof head), head.textLength);
  TextHeapUnlock(heap, field);
  return text;
}

namespace {

bool FieldShowsValue(TextHeap* heap, TextHandle field) {
  auto* bytes = field ? static_cast<const BYTE*>(TextHeapLock(heap, field)) : nullptr;
  if (!bytes) return false;
  FieldRecord head;
  std::memcpy(&head, bytes, sizeof head);
  TextHeapUnlock(heap, field);
  return (head.attributes & kFieldBound) != 0;
}

std::u16string FieldValueText(const EngineContext& ctx, WORD id) {
  TextHandle value = FieldValueById(ctx.document, ctx.state, id);
  auto* chars = value ? static_cast<const char16_t*>(TextHeapLock(ctx.heap, value)) : nullptr;
  if (!chars) return {};
  // The terminator is searched for within 8192 characters only, so a value without one cannot lead
  // the search past the largest piece.
  constexpr size_t kMostChars = 16384 / 2;  // a heap piece holds no more
  std::u16string text(chars, std::find(chars, chars + kMostChars, u'\0'));
  TextHeapUnlock(ctx.heap, value);
  return text;
}

}  // namespace

// A bound field shows the value looked up by its id, which is the run's `kind`; an unbound one
// shows the text stored in its own record.
std::u16string FieldShownText(const EngineContext& ctx, const RunRecord& run) {
  return FieldShowsValue(ctx.heap, run.Object()) ? FieldValueText(ctx, run.kind)
                                                 : FieldRecordText(ctx.heap, run.Object());
}

// Shows the wait cursor for the object's lifetime. With `panes` set, windows with either of the
// two window flags are left out as well as minimal editors.
WaitCursor::WaitCursor(const EditState* s, bool panes) {
  if (s->stateFlags & kStateMinimalEditor) return;
  if (panes && (s->windowFlags & (kWindowFixedDc | kWindowHostLimitsText))) return;
  previous_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  shown_ = true;
}
WaitCursor::~WaitCursor() {
  // `shown_` tells a skipped change from a previous cursor that was null; without it a skipped
  // WaitCursor would still set the cursor here.
  if (shown_) SetCursor(previous_);
}

namespace {

void Put(std::vector<BYTE>* out, const void* bytes, size_t n) {
  auto* p = static_cast<const BYTE*>(bytes);
  out->insert(out->end(), p, p + n);
}
template <class T>
void PutValue(std::vector<BYTE>* out, T value) {
  Put(out, &value, sizeof value);
}
// A u16 or u8 in a 4-byte slot; the slot's other bytes stay 0.
void PutSlot(std::vector<BYTE>* out, DWORD value, size_t width) {
  // The low bytes are copied first, so this relies on little-endian order: 0x7FFF with width 2
  // gives FF 7F 00 00.
  BYTE slot[4] = {};
  std::memcpy(slot, &value, width);
  Put(out, slot, 4);
}
// Appends exactly `n` bytes in either case. Zeros stand in for a piece that cannot be locked, so
// whatever follows in the fragment keeps its place.
void PutHeapBytes(std::vector<BYTE>* out, TextHeap* heap, TextHandle handle, size_t n) {
  auto* bytes = handle ? static_cast<const BYTE*>(TextHeapLock(heap, handle)) : nullptr;
  if (!bytes) {
    out->resize(out->size() + n);
    return;
  }
  Put(out, bytes, n);
  TextHeapUnlock(heap, handle);
}

// A heap piece's leading u32 byte count (an extra list), at most a piece.
DWORD HeapLength(TextHeap* heap, TextHandle handle) {
  auto* bytes = handle ? static_cast<const BYTE*>(TextHeapLock(heap, handle)) : nullptr;
  if (!bytes) return 0;
  DWORD n;
  std::memcpy(&n, bytes, 4);
  TextHeapUnlock(heap, handle);
  return std::min<DWORD>(n, 16384);
}

// The paragraph attributes as the clipboard takes them: with two entries or more the bracket
// markers are left out.
std::vector<BYTE> AttributesForClipboard(TextHeap* heap, TextHandle handle) {
  auto* bytes = handle ? static_cast<const BYTE*>(TextHeapLock(heap, handle)) : nullptr;
  if (!bytes) return {};
  // The head starts zeroed and only its first byte, the entry count, is filled in at the end;
  // other head bytes of the source are not carried over.
  std::vector<BYTE> copy(kAttributesHead);
  BYTE count = bytes[0];
  for (BYTE i = 0; i < count; ++i) {
    const BYTE* entry = bytes + kAttributesHead + i * sizeof(TabEntry);
    BYTE kind = entry[offsetof(TabEntry, kind)];
    // A bracket marker that is the only entry is kept. Of three entries, start marker, tab and end
    // marker, just the tab remains and the count becomes 1.
    if (count >= 2 && (kind == kBracketStart || kind == kBracketEnd)) continue;
    Put(&copy, entry, sizeof(TabEntry));
  }
  TextHeapUnlock(heap, handle);
  copy[0] = BYTE((copy.size() - kAttributesHead) / sizeof(TabEntry));
  // If nothing is left, an empty vector is returned and not a bare head, because PieceFlags reads
  // emptiness as "no attributes".
  return copy[0] ? copy : std::vector<BYTE>{};
}

// Unlike AttributesForClipboard this keeps bracket markers and the whole head; PieceFlags uses it
// for column blocks.
std::vector<BYTE> AttributesAsTheyAre(TextHeap* heap, TextHandle handle) {
  auto* bytes = handle ? static_cast<const BYTE*>(TextHeapLock(heap, handle)) : nullptr;
  if (!bytes) return {};
  std::vector<BYTE> copy(bytes, bytes + AttributesSize(bytes[0]));
  TextHeapUnlock(heap, handle);
  return copy;
}

// Writes the 16-byte record and then its chain of 24-byte items. The record's last four bytes hold
// the first item's handle, and each item's first four bytes the next one's.
void PutLineDrawing(std::vector<BYTE>* out, TextHeap* heap, TextHandle object) {
  constexpr size_t kRecord = 16, kItem = 24, kMostItems = 65536;
  // Kept as an index because the vector may move its storage when it grows.
  size_t at = out->size();
  PutHeapBytes(out, heap, object, kRecord);
  TextHandle item;
  std::memcpy(&item, out->data() + at + kRecord - 4, 4);
  // A handle of 0 ends the chain. An item that cannot be locked was written as zeros, so it ends
  // the chain too; the limit stops a chain that runs in a circle.
  for (size_t n = 0; item && n < kMostItems; ++n) {
    size_t itemAt = out->size();
    PutHeapBytes(out, heap, item, kItem);
    std::memcpy(&item, out->data() + itemAt, 4);
  }
}

// After the picture record: the metafile's byte count and bits, or the packed DIB, or a u32 0.
void PutPictureImage(std::vector<BYTE>* out, const PictureObject& picture) {
  if (HMETAFILE metafile = picture.Metafile()) {
    UINT n = GetMetaFileBitsEx(metafile, 0, nullptr);
    std::vector<BYTE> bits(n);
    // The count is written only after the bits were really fetched, so a reader never meets a
    // length without its data.
    if (n && GetMetaFileBitsEx(metafile, n, bits.data()) == n) {
      PutValue<DWORD>(out, n);
      Put(out, bits.data(), n);
    } else {
      PutValue<DWORD>(out, 0);
    }
    return;
  }
  SIZE_T n = CheckedDibSize(picture.Dib());
  auto* dib = n ? static_cast<const BYTE*>(GlobalLock(picture.Dib())) : nullptr;
  if (!dib) {
    PutValue<DWORD>(out, 0);
    return;
  }
  Put(out, dib, n);  // the header's first u32 tells its size
  GlobalUnlock(picture.Dib());
}

// The record is copied and unlocked before the image is fetched, so no heap lock is held across
// the GDI and global memory calls. A piece that cannot be locked is written as a zeroed record.
void PutPicture(std::vector<BYTE>* out, TextHeap* heap, TextHandle object) {
  auto* locked = object ? static_cast<const PictureObject*>(TextHeapLock(heap, object)) : nullptr;
  PictureObject picture{};
  if (locked) {
    picture = *locked;
    TextHeapUnlock(heap, object);
  }
  Put(out, &picture, sizeof picture);
  PutPictureImage(out, picture);
}

// One pass over the selection, writing what the blocks hold.
class Renderer {
 public:
  // Without the fragment only the text grows. The modes are read from the state once here, so a
  // Renderer serves one selection: Header first, then Segment for each segment in output order.
  Renderer(const EngineContext& ctx, bool withFragment)
      : ctx_(ctx),
        fragment_(withFragment),
        columnBlock_((ctx.state->stateFlags & kStateColumnBlock) != 0),
        inRange_(ctx.state->caretRunKind == kRunInRange) {}

  void Header(const PageMetrics& page, DWORD pieces, BYTE kind, BYTE level);
  void Segment(const SegmentEnds& ends, bool anotherFollows, ProgressRecord* progress, DWORD* middles, DWORD pieces);
  std::u16string& text() { return text_; }
  std::vector<BYTE>& bytes() { return bytes_; }

 private:
  static constexpr size_t kNoRun = ~size_t(0);
  // A piece's runs with their payloads, and the characters they count.
  struct PieceBody {
    // Runs are collected apart from the fragment because the piece head in front of them holds
    // their character count, which is known only at the end.
    std::vector<BYTE> bytes;
    // Offset in `bytes` of the latest run record, used to link it to the next one; `kNoRun` until
    // a run is written.
    size_t lastRun = kNoRun;
    WORD characters = 0;
  };
  void Piece(CellPos pos, WORD from, WORD to, bool toLineEnd);
  void NarrowToRange(const std::u16string& text, WORD* from, WORD* to) const;
  WORD PieceFlags(const LineContent& c, bool toLineEnd, std::vector<BYTE>* attributes) const;
  void Run(const std::u16string& text, RunRecord run, WORD from, WORD to, PieceBody* body);
  void EmptyRun(const LineContent& c, WORD at, PieceBody* body);
  void PutPayload(std::vector<BYTE>* out, const RunRecord& run);

  const EngineContext ctx_;
  bool fragment_, columnBlock_, inRange_;
  std::u16string text_;
  std::vector<BYTE> bytes_;
};

// The fixed part is 13 fields of 4 bytes, mark to font count, which makes the 52 of
// `kFragmentHead`. Each font then takes 4 + 92 + 4 = 100 bytes, `kFragmentFont`. These writes and
// both constants must change together.
void Renderer::Header(const PageMetrics& page, DWORD pieces, BYTE kind, BYTE level) {
  if (!fragment_) return;
  std::vector<BYTE>* out = &bytes_;
  PutSlot(out, kFragmentMark, 2);
  PutValue<DWORD>(out, pieces);
  PutValue<DWORD>(out, kFragmentVersion);
  PutSlot(out, kind, 1);
  PutSlot(out, level, 1);
  PutSlot(out, page.dpiX, 2);
  PutSlot(out, page.dpiY, 2);
  for (WORD v : {ctx_.state->leftMarginUnits, ctx_.state->topMarginUnits, ctx_.state->textWidthUnits,
                 ctx_.state->textHeightUnits, ctx_.state->defaultTabUnits})
    PutSlot(out, v, 2);
  FontTable* fonts = ctx_.document->fontTable;
  WORD count = fonts ? WORD(std::max<SHORT>(fonts->count, 0)) : 0;
  PutSlot(out, count, 2);
  // The whole table goes out in its own order, not just the fonts in the selection, so the font
  // indexes in the copied runs still fit. The colours below are handled the same way.
  for (WORD i = 0; i < count; ++i) {
    FontEntry entry = fonts->EntryAt(i);
    // A font without metrics is written with a zeroed LOGFONTW, so that every entry keeps its
    // size.
    LOGFONTW realised{};
    if (FontMetrics* metrics = fonts->GetMetrics(i)) {
      realised = metrics->half[kPrinterHalf].font;
      fonts->UnlockMetrics(i);
    }
    PutSlot(out, WORD(entry.size), 2);
    Put(out, &realised, sizeof realised);
    PutSlot(out, entry.style, 1);
  }
  WORD colours = ctx_.document->colourTable ? ctx_.state->colourCount : 0;
  PutSlot(out, colours, 2);
  for (WORD i = 0; i < colours; ++i) PutValue<DWORD>(out, ctx_.document->colourTable[i]);
}

void Renderer::Segment(const SegmentEnds& ends, bool anotherFollows, ProgressRecord* progress, DWORD* middles,
                       DWORD pieces) {
  SegmentEnds e = ends.Ordered();
  CellPos pos = LineByNumber(ctx_, e.firstLine);
  if (e.firstLine == e.secondLine) {
    Piece(pos, e.firstColumn, e.secondColumn, false);
    return;
  }
  // 0xFFFF means "to the end of the line"; Piece clamps it to the characters there are.
  Piece(pos, e.firstColumn, 0xFFFF, true);
  // Progress is shown about once per percent: 250 pieces give a step of 2, and the 50th middle
  // line reports 50 * 100 / 250 = 20. Below 200 pieces the step is 1.
  DWORD step = std::max<DWORD>(pieces / 100, 1);
  for (DWORD line = e.firstLine + 1; line < e.secondLine; ++line) {
    pos = ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Next();
    if (progress && *middles % step == 0)
      ShowProgressPercent(ctx_.window, ctx_.state, progress, *middles * 100 / pieces);
    // The counter belongs to the caller and runs on across segments, so the percentage does not
    // start again with each one.
    ++*middles;
    Piece(pos, 0, 0xFFFF, true);
  }
  pos = ReadLineUnlocked(ctx_.document, ctx_.heap, pos).Next();
  // A segment ending at column 0 covers nothing of its last line. That empty piece is written only
  // for the final segment; CountPieces leaves it out on the same condition.
  if (e.secondColumn != 0 || !anotherFollows) Piece(pos, 0, e.secondColumn, false);
}

// Inside a tab range the piece keeps to the range's brackets.
void Renderer::NarrowToRange(const std::u16string& text, WORD* from, WORD* to) const {
  if (!(*from > 0 && text[*from - 1] == kCharRangeStart)) {
    size_t open = text.find(kCharRangeStart, *from);
    if (open != std::u16string::npos && open < *to) *from = WORD(open);
  }
  if (!(*to > 0 && text[*to - 1] == kCharRangeEnd)) {
    size_t close = text.find(kCharRangeEnd, *from);
    if (close != std::u16string::npos && close < *to) *to = WORD(close);
  }
}

WORD Renderer::PieceFlags(const LineContent& c, bool toLineEnd, std::vector<BYTE>* attributes) const {
  WORD flags = c.line.flags;
  // The extra list travels only with a column block; in other copies the last line of this method
  // clears `LINE_TAGGED`.
  bool extra = columnBlock_ && (flags & LINE_TAGGED) && c.line.extraList;
  if (toLineEnd) {
    if (columnBlock_) {
      if (flags & kLineHasAttributes) *attributes = AttributesAsTheyAre(ctx_.heap, c.line.paragraphAttributes);
    } else {
      *attributes = AttributesForClipboard(ctx_.heap, c.line.paragraphAttributes);
      flags = WORD(attributes->empty() ? flags & ~kLineHasAttributes : flags | kLineHasAttributes);
    }
  } else {
    // A piece that stops inside its line must not bring a paragraph end or paragraph attributes
    // along, so both flags go and the piece is marked as not ending a paragraph.
    flags = WORD((flags & ~(kLineHasAttributes | kLineParagraphEnd)) | kLineEndNotParagraph);
  }
  if (!(flags & kLineHasAttributes)) attributes->clear();
  if (attributes->empty()) flags &= ~kLineHasAttributes;  // a flag without a record would mislead a reader
  return WORD(extra ? flags | LINE_TAGGED : flags & ~LINE_TAGGED);
}

void Renderer::PutPayload(std::vector<BYTE>* out, const RunRecord& run) {
  if (run.kind == kRunLineDrawing) {
    PutLineDrawing(out, ctx_.heap, run.Object());
  } else if (run.kind == kRunPicture) {
    PutPicture(out, ctx_.heap, run.Object());
  } else if (run.kind == kRunWindowObject) {
    PutHeapBytes(out, ctx_.heap, run.Object(), 24);
    PutValue<WORD>(out, 2);
    PutValue<DWORD>(out, 0);
  } else if (run.kind >= kRunFirstField) {
    // Only the record's head goes into the fragment. Its characters are in the text block, and the
    // head's `textLength` tells how many of them belong to the field.
    PutHeapBytes(out, ctx_.heap, run.Object(), sizeof(FieldRecord));
  }
}

// The run's characters in the text block and, with the fragment, its record and object.
void Renderer::Run(const std::u16string& text, RunRecord run, WORD from, WORD to, PieceBody* body) {
  if (run.kind < kRunLineDrawing) {
    text_.append(text, from, to - from);
  } else if (run.kind < kRunFirstField) {
    // Objects leave one placeholder per character in the text only when a fragment goes with it; a
    // rendering of text alone has nothing for them.
    if (fragment_)
      text_.append(to - from, run.kind == kRunLineDrawing ? kCharLineDrawing
                              : run.kind == kRunPicture   ? kCharPicture
                                                          : kCharWindowObject);
  } else {
    text_ += fragment_ ? FieldRecordText(ctx_.heap, run.Object()) : FieldShownText(ctx_, run);
  }
  body->characters = WORD(body->characters + (to - from));
  if (!fragment_) return;
  if (body->lastRun != kNoRun) {
    WORD next;
    std::memcpy(&next, body->bytes.data() + body->lastRun + offsetof(RunRecord, nextOffset), 2);
    // In the fragment a nonzero `nextOffset` only says that another run follows directly. The
    // source value may be 0, so it is forced to 1; Piece clears the link of the last run.
    if (next == 0) next = 1;
    std::memcpy(body->bytes.data() + body->lastRun + offsetof(RunRecord, nextOffset), &next, 2);
  }
  // Outside a column block the range's bracket runs are left out, so text from within the range
  // becomes ordinary text.
  if (run.kind == kRunInRange && !columnBlock_) run.kind = kRunText;
  // The record is cut to the copied part: a run over 20 to 30 with 24 to 28 selected gets length
  // 4.
  run.length = WORD(to - from);
  body->lastRun = body->bytes.size();
  Put(&body->bytes, &run, sizeof run);
  if (run.IsObject()) PutPayload(&body->bytes, run);
}

// A piece without characters still carries one run: the format at its position.
void Renderer::EmptyRun(const LineContent& c, WORD at, PieceBody* body) {
  RunRecord run = c.runs.back();
  WORD start = 0;
  for (const RunRecord& r : c.runs) {
    if (at < start + r.length) {
      run = r;
      break;
    }
    start = WORD(start + r.length);
  }
  // An object's run is turned into a text run here, so it gets the caret's format in place of its
  // own.
  if (run.IsObject()) run.SetFormat(ctx_.state->caretStyle, ctx_.state->caretColour, ctx_.state->caretFont);
  run.kind = kRunText;
  run.length = 0;
  body->lastRun = body->bytes.size();
  Put(&body->bytes, &run, sizeof run);
}

// Writes one line's share of the selection to the text and, if wanted, as a piece: head,
// attributes, extra list, runs. Column limits beyond the line are allowed.
void Renderer::Piece(CellPos pos, WORD from, WORD to, bool toLineEnd) {
  LineContent c = ReadLineContent(ctx_.document, ctx_.heap, pos);
  bool last = pos == kLastLine;
  WORD count = WORD(c.text.size());
  if (last && count > 0) --count;  // the end mark stays
  // `from` is limited first because std::clamp needs its lower bound no greater than its upper
  // one. On a last line of 5 characters, 0 to 0xFFFF becomes 0 to 4.
  from = std::min(from, count);
  to = std::clamp(to, from, count);
  if (inRange_) NarrowToRange(c.text, &from, &to);
  PieceBody body;
  WORD start = 0;
  for (const RunRecord& run : c.runs) {
    WORD end = WORD(std::min<size_t>(start + run.length, c.text.size()));
    // For an empty piece a zero-length text run lying exactly at the position is taken as it is,
    // since it carries the format there. Only the first such run counts.
    bool empty = from == to && run.length == 0 && start == from && run.kind < kRunLineDrawing && body.lastRun == kNoRun;
    bool bracket = !columnBlock_ && run.kind == kRunTab && run.length == 1 && start < c.text.size() &&
                   (c.text[start] == kCharRangeStart || c.text[start] == kCharRangeEnd);
    // Runs and selection are half-open spans: a run over 3 to 8 with 5 to 6 selected gives 5 to 6,
    // and a run that merely touches an end gives nothing.
    if (((start < to && end > from) || empty) && !bracket)
      Run(c.text, run, std::max(start, from), std::min(end, to), &body);
    start = WORD(start + run.length);
  }
  if (body.lastRun == kNoRun && fragment_ && !c.runs.empty()) EmptyRun(c, from, &body);
  if (body.lastRun != kNoRun) std::memset(body.bytes.data() + body.lastRun, 0, 4);  // no next run
  // Only a paragraph's end becomes a line break in the text; lines that merely wrap are joined
  // without one.
  if (toLineEnd && c.Ends(kLineParagraphEnd)) text_ += u"\r\n";
  if (toLineEnd && from == 0 && c.Ends(LINE_PAGEBREAK)) text_ += u'\f';
  if (!fragment_) return;
  std::vector<BYTE> attributes;
  WORD flags = PieceFlags(c, toLineEnd, &attributes);
  if (from != 0) flags &= ~LINE_PAGEBREAK;  // its form feed is not in the text either
  // The ten bytes of `kPieceHead`: four words and two bytes. The flags decide whether attributes
  // and an extra list follow, so they must agree with what is written below.
  PutValue<WORD>(&bytes_, body.characters);
  PutValue<WORD>(&bytes_, c.line.heightAbove);
  PutValue<WORD>(&bytes_, c.line.heightBelow);
  PutValue<WORD>(&bytes_, flags);
  PutValue<BYTE>(&bytes_, c.line.level);
  PutValue<BYTE>(&bytes_, c.line.lineKind);
  Put(&bytes_, attributes.data(), attributes.size());
  if (flags & LINE_TAGGED) PutHeapBytes(&bytes_, ctx_.heap, c.line.extraList, HeapLength(ctx_.heap, c.line.extraList));
  Put(&bytes_, body.bytes.data(), body.bytes.size());
}

// The fragment's line kind and level: from the lines of a column block's segments.
std::pair<BYTE, BYTE> FragmentKind(const EngineContext& ctx, const std::vector<SegmentEnds>& list) {
  std::pair<BYTE, BYTE> result{2, 0};
  bool decided = false;
  auto kindOf = [](const LineRecord& line, std::pair<BYTE, BYTE>* out) {
    if (line.lineKind == 1 || line.lineKind == 6) return *out = {1, line.level}, true;
    if (line.lineKind == 5 || line.lineKind == 7) return *out = {5, 0}, true;
    return false;
  };
  for (const SegmentEnds& ends : list) {
    SegmentEnds e = ends.Ordered();
    CellPos pos = LineByNumber(ctx, e.firstLine);
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    if (e.firstLine == e.secondLine) {
      // kindOf stands before `||` so that it runs even when a result exists: among single-line
      // segments the latest recognised line wins.
      decided = kindOf(line, &result) || decided;
      continue;
    }
    if (!decided) decided = kindOf(line, &result);
    for (DWORD n = e.firstLine + 1; n <= e.secondLine; ++n) {
      line = ReadLineUnlocked(ctx.document, ctx.heap, line.Next());
      // A line of kind 1 or 6 after a segment's first line overrides any earlier result with {0,
      // 0}; a first line of kind 1 at level 2 followed by another of kind 1 thus ends as {0, 0}.
      if (line.lineKind == 1 || line.lineKind == 6) result = {0, 0}, decided = true;
    }
  }
  return result;
}

// The caller owns the block. The `spare` bytes behind the data are zero through GMEM_ZEROINIT, and
// a block that cannot be locked is freed here.
HGLOBAL BlockOf(const void* bytes, size_t n, size_t spare) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + spare);
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, bytes, n);
  GlobalUnlock(block);
  return block;
}

// The picture at the caret in the picture formats; an output that cannot be made stays null.
void RenderPictureAtCaret(const EngineContext& ctx, HBITMAP* bitmap, HGLOBAL* metafilePicture, HGLOBAL* dib) {
  EditState* s = ctx.state;
  WORD start;
  CellPos runPos;
  CellPos line{s->caretLineBlock, s->caretLineOffset};
  // The lookup works through the lock caches, so they are released on this early return as well as
  // after the run is read.
  if (!FindRunAtPosition(ctx.document, ctx.heap, line, s->caretColumn, &start, &runPos))
    return ReleaseLockCaches(ctx.document, ctx.heap);
  RunRecord run = ReadRun(ctx.document, ctx.heap, runPos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  auto* locked = run.kind == kRunPicture && run.Object()
                     ? static_cast<const PictureObject*>(TextHeapLock(ctx.heap, run.Object()))
                     : nullptr;
  if (!locked) return;
  PictureObject picture = *locked;
  TextHeapUnlock(ctx.heap, run.Object());
  if (HMETAFILE metafile = picture.Metafile()) {
    *metafilePicture = RebuildMetafile(metafile, picture.naturalWidth, picture.naturalHeight);
  } else if (IsUsableDib(picture.Dib())) {
    *dib = DuplicateGlobalBlock(picture.Dib());
    *bitmap = BitmapFromDib(picture.Dib());
  }
}

// Every segment's ends apart; the number of pieces the segments give.
bool CountPieces(const std::vector<SegmentEnds>& list, DWORD* pieces) {
  *pieces = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // One segment without extent makes the whole selection count as nothing to render;
    // RenderSelection then returns 1 with its outputs null.
    if (list[i].Empty()) return false;
    SegmentEnds e = list[i].Ordered();
    *pieces += e.secondLine - e.firstLine + 1;
    if (e.firstLine != e.secondLine && e.secondColumn == 0 && i + 1 < list.size()) --*pieces;
  }
  return true;
}

}  // namespace

void FreeRenderedBlocks(RenderedBlocks* b) {
  if (b->metafilePicture) {
    // Freeing the global block does not delete the metafile it names, so that handle must be taken
    // out and deleted first. The structure is reset at the end, so a second call frees nothing
    // twice.
    if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(b->metafilePicture))) {
      if (pict->hMF) DeleteMetaFile(pict->hMF);
      GlobalUnlock(b->metafilePicture);
    }
  }
  for (HGLOBAL block : {b->text, b->fragment, b->rtf, b->metafilePicture, b->dib})
    if (block) GlobalFree(block);
  if (b->bitmap) DeleteObject(b->bitmap);
  *b = RenderedBlocks{};
}

// Returns 0 only when a block cannot be made; 1 with null outputs means there was nothing to
// render. The caller owns the handles it receives.
int RenderSelection(const EngineContext& ctx, HGLOBAL* text, HGLOBAL* fragment, HGLOBAL* rtf, HBITMAP* bitmap,
                    HGLOBAL* metafilePicture, HGLOBAL* dib, int dropColumnBlock) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  WaitCursor wait(s, true);
  bool pictures = bitmap && metafilePicture && dib;
  // Cleared before any return, so the caller can test or free each requested output whatever the
  // result.
  if (bitmap) *bitmap = nullptr;
  if (metafilePicture) *metafilePicture = nullptr;
  if (dib) *dib = nullptr;
  if (rtf) *rtf = nullptr;
  if (text) *text = nullptr;
  if (fragment) *fragment = nullptr;
  if (!(s->stateFlags & kStateSelection)) {
    if (pictures && s->caretRunKind == kRunPicture) RenderPictureAtCaret(ctx, bitmap, metafilePicture, dib);
    return 1;
  }
  std::vector<SegmentEnds> list = SelectionSegments(s, ctx.selection);
  DWORD pieces;
  if (!CountPieces(list, &pieces)) return 1;
  bool columnBlock = (s->stateFlags & kStateColumnBlock) != 0;
  std::pair<BYTE, BYTE> kind = columnBlock ? FragmentKind(ctx, list) : std::pair<BYTE, BYTE>{2, 0};
  // Declared outside the branch because `metrics` may point into it until the header is written.
  PageMetricsRecord own;
  if (!metrics) {
    GetPageMetrics(s->deviceIndex, &own);
    metrics = &own.metrics;
  }
  Renderer r(ctx, fragment != nullptr);
  r.Header(*metrics, pieces, kind.first, kind.second);
  // Segments are written from the top of the document down; the stable sort keeps the list's order
  // for those starting on the same line.
  std::stable_sort(list.begin(), list.end(), [](const SegmentEnds& a, const SegmentEnds& b) {
    return a.Ordered().firstLine < b.Ordered().firstLine;
  });
  ProgressRecord progress{};
  bool shown = (s->stateFlags & kStateUpdates) != 0;
  if (shown) ShowProgressText(ctx.window, s, &progress, IDS_PROGRESS_COPY);
  DWORD middles = 0;
  for (size_t i = 0; i < list.size(); ++i)
    r.Segment(list[i], i + 1 < list.size(), shown ? &progress : nullptr, &middles, pieces);
  if (shown) ClearProgressText(ctx.window, s, &progress);
  constexpr size_t kSpare = 10;
  HGLOBAL textBlock = BlockOf(r.text().c_str(), (r.text().size() + 1) * sizeof(WCHAR), 0);
  if (!textBlock) return 0;
  if (fragment) {
    *fragment = BlockOf(r.bytes().data(), r.bytes().size(), kSpare);
    if (!*fragment) {
      // The outputs come together or not at all: without the fragment the text is given up too, so
      // a failed call leaves nothing to free.
      GlobalFree(textBlock);
      return 0;
    }
  }
  if (text) *text = textBlock;
  else GlobalFree(textBlock);
  // Reached only once the blocks exist, so a failed rendering leaves the selection as it was.
  if (columnBlock && dropColumnBlock) {
    DropSelection(s, ctx.selection);
    RepaintView(ctx.window, s, 0);
  }
  return 1;
}

}  // namespace richpane
