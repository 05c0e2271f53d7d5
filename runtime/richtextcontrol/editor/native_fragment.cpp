// A checked native fragment put into the document at the caret: fonts and colours mapped onto the
// target's tables, lines joined to the caret line or made anew, objects, pictures and fields made
// from their records, the whole recorded as one block.
#include "native_fragment.h"

#include "clipboard_render.h"
#include "devices.h"
#include "downward.h"
#include "edit_steps.h"
#include "editing.h"
#include "fields.h"
#include "font_table.h"
#include "caret_format.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "layout/scrolling.h"
#include "layout/view.h"
#include "lines.h"
#include "run_editing.h"
#include "runs.h"
#include "text_heap.h"
#include "undo_records.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Puts a fragment that CheckNativeFragment has read into the document at the caret.
// InsertNativeFragment checks first, removes the selection, marks the caret, and has a Paster map
// fonts and colours before any line goes in, since runs look their indexes up in those maps. The
// Paster works through the caret in EditState: InsertLines decides which document line takes each
// fragment line, InsertLine fills it, and PutRun adds one run and moves the caret column. For a
// fragment that is not legacy, the caret then returns to the mark, the block becomes the
// selection, and Finish reformats and repaints.
constexpr DWORD Version(DWORD major, DWORD minor) { return major << 16 | minor << 8; }
// Clears 0x0040 and the three bits of 0x7000 from a legacy line's flags and keeps the other
// twelve.
constexpr WORD kLegacyFlagsKept = 0x8FBF;

// The line's characters without the last line's end mark.
WORD ContentLength(Document* d, TextHeap* heap, CellPos pos) {
  // The last line's count includes its end mark, so 6 gives 5 there; a count of 0 stays 0 instead
  // of wrapping to 65535.
  WORD n = ReadLineUnlocked(d, heap, pos).charCount;
  return WORD(pos == kLastLine && n ? n - 1 : n);
}

// Any kind that is none of the three named ones gets the field character, so this must be called
// for object kinds only.
WCHAR Placeholder(WORD kind) {
  return kind == kRunLineDrawing    ? kCharLineDrawing
         : kind == kRunPicture      ? kCharPicture
         : kind == kRunWindowObject ? kCharWindowObject
                                    : kCharField;
}

// A new heap piece holding a copy of the bytes; 0 when it cannot be made.
TextHandle HeapCopy(TextHeap* heap, const void* bytes, size_t n) {
  TextHandle piece = TextHeapAlloc(heap, DWORD(n));
  auto* target = piece ? static_cast<BYTE*>(TextHeapLock(heap, piece)) : nullptr;
  // A failed allocation and a failed lock both end here, so callers need to test only the returned
  // handle.
  if (!target) return 0;
  std::memcpy(target, bytes, n);
  TextHeapUnlock(heap, piece);
  return piece;
}

// Holds the fragment by reference, so the fragment must outlive it, and needs ctx.metrics to be
// set. Its place in the document is the caret in ctx_.state, not a member. fonts_ and colours_
// turn source indexes into target indexes; a lookup made before they are filled gives 0.
class Paster {
 public:
  Paster(const EngineContext& ctx, const NativeFragment& f) : ctx_(ctx), f_(f) {}

  void MapFonts();
  void MapColours();
  // Every line at the caret; the caret ends after the last inserted character.
  BOOL InsertLines();
  // Read live from the caret, so line and column must both be fetched before the caret is moved
  // back.
  DWORD EndLine() const { return ctx_.state->caretLine; }
  WORD EndColumn() const { return ctx_.state->caretColumn; }

 private:
  // Versions compare as one number: 1.14 is 0x00010E00. A legacy fragment has version 0 and would
  // pass for older than everything, so it is ruled out here and callers test f_.legacy separately.
  bool Before(DWORD major, DWORD minor) const { return !f_.legacy && f_.version < Version(major, minor); }
  // The reader passes a run's font number on as it stands, so a number beyond the map falls back
  // to font 0 here.
  WORD Font(WORD source) const { return source < fonts_.size() ? fonts_[source] : 0; }
  BYTE Colour(BYTE source) const;
  BOOL InsertLine(const FragmentLine& line, bool lastOrSingle);
  WORD TargetFlags(const FragmentLine& line, const LineRecord& target, bool lastOrSingle) const;
  BOOL FillToCaret(CellPos pos);
  BOOL PutRun(CellPos pos, const FragmentRun& run, WORD kind);
  TextHandle MakeObject(const FragmentRun& run);
  TextHandle MakeLineDrawing(const FragmentRun& run);
  TextHandle MakePicture(const FragmentRun& run);
  TextHandle MakeField(const FragmentRun& run);
  void MapHead(BYTE* head) const;
  void GiveAttributes(CellPos pos, const FragmentLine& line);
  BOOL SplitAtCaret();
  BOOL LineBeforeCaret(const FragmentLine& line, bool lastOrSingle);
  void SetEnd(CellPos pos, WORD set, WORD clear);
  // held is what the target line already keeps beside the new text. The sum is made in LONG
  // because WORD counts could wrap, and it must stay below the limit with kLineReserve to spare.
  bool Joins(const FragmentLine& line, LONG held) const {
    return LONG(line.charCount) + kLineReserve + held < LONG(kLineTextLimit);
  }

  const EngineContext ctx_;
  const NativeFragment& f_;
  std::vector<WORD> fonts_;
  std::vector<BYTE> colours_;
};

// The caret style is set to the font's style around each table call, then put back together with
// the caret font, so mapping leaves the caret's format as it was.
void Paster::MapFonts() {
  FontTable* table = ctx_.document->fontTable;
  const WORD caretFont = ctx_.state->caretFont;
  const BYTE caretStyle = ctx_.state->caretStyle;
  // Legacy runs name one of four slots; a slot without a font keeps index 0.
  if (f_.legacy) fonts_.assign(4, 0);  // by slot
  for (const FragmentFont& font : f_.fonts) {
    CharFormat format{};
    format.size = font.size;
    format.font = font.font;
    // The face name is raw fragment data and may fill the whole array, so its last character is
    // made the terminator.
    format.font.lfFaceName[LF_FACESIZE - 1] = 0;
    if (font.size) format.font.lfHeight = font.size;
    ctx_.state->caretStyle = font.style;
    WORD index = table ? table->FindOrAdd(&format, font.style, f_.legacy ? 1 : font.size ? 2 : 1) : kNoFont;
    // A font that cannot be had does not stop the insertion: the parent is told and index 0 stands
    // in. With no font table in the target, each font takes this way.
    if (index == kNoFont || (table && index >= WORD(table->count))) {
      NotifyParent(ctx_.window, IWN_FONTERROR, ctx_.state);
      index = 0;
    }
    // Here the source number is the position in the list, so each font must push exactly one
    // index, even a failed one, or all later numbers would shift.
    if (f_.legacy) fonts_[font.slot] = index;
    else fonts_.push_back(index);
  }
  ctx_.state->caretFont = caretFont;
  ctx_.state->caretStyle = caretStyle;
}

void Paster::MapColours() {
  const WORD count = ctx_.document->colourTable ? ctx_.state->colourCount : 0;
  for (size_t i = 0; i < f_.colours.size(); ++i) {
    BYTE index = 0;
    // Before 1.20 the index itself is carried over where the target has that many colours; from
    // 1.20 on the colour value is looked up. Without a target table count is 0 and each index
    // becomes 0.
    if (Before(1, 20)) {
      index = i < count ? BYTE(i) : 0;
    } else {
      // Index 0 means both "not found" and "found at entry 0", so the search runs on after a match
      // there. A later entry with the same value may then win, which gives the same colour.
      for (WORD c = 0; c < count && !index; ++c)
        if (ctx_.document->colourTable[c] == f_.colours[i]) index = BYTE(c);
    }
    colours_.push_back(index);
  }
}

BYTE Paster::Colour(BYTE source) const {
  const WORD count = ctx_.document->colourTable ? ctx_.state->colourCount : 0;
  if (f_.legacy) {
    // A legacy fragment brings no colour list, so its numbers are translated here: 7 becomes 14,
    // or 0 when the target has fewer than 15 colours. Numbers from 8 up stay as they are.
    static constexpr BYTE kRenumbered[8] = {0, 5, 6, 3, 2, 1, 4, 14};
    BYTE index = source < 8 ? kRenumbered[source] : source;
    return index < count ? index : 0;
  }
  return source < colours_.size() ? colours_[source] : 0;
}

// Style, colour and font of an object's head, mapped.
void Paster::MapHead(BYTE* head) const {
  head[1] = Colour(head[1]);
  WORD font;
  // Copied with memcpy because the head lies in plain bytes that need not be aligned for a WORD.
  std::memcpy(&font, head + 2, 2);
  // A legacy style byte carries the font slot in its top two bits: 0x81 is slot 2 with style 0x01.
  // The slot must be read before the mask below removes it.
  font = f_.legacy ? Font(WORD(head[0] >> 6)) : Font(font);
  if (f_.legacy) head[0] &= 0x3F;
  std::memcpy(head + 2, &font, 2);
}

TextHandle Paster::MakeLineDrawing(const FragmentRun& run) {
  std::vector<BYTE> record = run.record;
  MapHead(record.data());
  DWORD head = 0;
  // For parts A, B, C the record leads to C, then B, then A, whose link is 0. Each part is taken
  // by value because its first four bytes, the source's link, are overwritten.
  for (std::vector<BYTE> part : run.parts) {  // each new part at the head of the chain
    std::memcpy(part.data(), &head, 4);
    head = HeapCopy(ctx_.heap, part.data(), part.size());
    if (!head) return 0;
  }
  // Bytes 12 to 15 link to the first part. They are set even without parts, since the source's
  // link means nothing in this heap.
  std::memcpy(record.data() + 12, &head, 4);
  return HeapCopy(ctx_.heap, record.data(), record.size());
}

TextHandle Paster::MakePicture(const FragmentRun& run) {
  PictureObject picture{};
  // Records of older versions are shorter (32 or 40 bytes); the rest of the structure stays zero.
  std::memcpy(&picture, run.record.data(), std::min(run.record.size(), sizeof picture));
  // Handle values in the record are the source's, so both are dropped and only the one made below
  // is entered.
  picture.dib = 0;
  picture.metafile = 0;
  if (run.record.size() < sizeof picture) std::memset(picture.placeable, 0, sizeof picture.placeable);
  BYTE head[4] = {picture.style, picture.colour, BYTE(picture.font), BYTE(picture.font >> 8)};
  MapHead(head);
  picture.style = head[0], picture.colour = head[1], picture.font = WORD(head[2] | head[3] << 8);
  if (run.metafile) {
    HMETAFILE metafile = SetMetaFileBitsEx(UINT(run.image.size()), run.image.data());
    if (!metafile) return 0;
    // Until the handle is registered with the document, this method must delete it itself on
    // failure.
    if (!RegisterDocumentHandle(&ctx_.document->metafiles, metafile)) {
      DeleteMetaFile(metafile);
      return 0;
    }
    picture.metafile = UINT64(reinterpret_cast<ULONG_PTR>(metafile));
  } else {
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, run.image.size());
    void* bytes = dib ? GlobalLock(dib) : nullptr;
    // Any of three steps may have failed here, so the unlock and the free each test how far it
    // got.
    if (!bytes || !RegisterDocumentHandle(&ctx_.document->dibs, dib)) {
      if (bytes) GlobalUnlock(dib);
      if (dib) GlobalFree(dib);
      return 0;
    }
    std::memcpy(bytes, run.image.data(), run.image.size());
    GlobalUnlock(dib);
    picture.dib = UINT64(reinterpret_cast<ULONG_PTR>(dib));
  }
  return HeapCopy(ctx_.heap, &picture, sizeof picture);
}

TextHandle Paster::MakeField(const FragmentRun& run) {
  FieldRecord field;
  std::memcpy(&field, run.record.data(), sizeof field);
  BYTE head[4];
  std::memcpy(head, &field.head, 4);
  MapHead(head);
  std::memcpy(&field.head, head, 4);
  // A bound field without a fixed width keeps its width. Others are scaled by the two resolutions:
  // 96 at 96 dpi becomes 144 at 144 dpi. A legacy fragment has dpiX 0, so its widths stay too.
  bool keepWidth = (field.attributes & kFieldBound) && !(field.attributes & kFieldFixedWidth);
  if (!keepWidth && f_.dpiX && ctx_.metrics->dpiX) field.width = WORD(LONG(field.width) * ctx_.metrics->dpiX / f_.dpiX);
  // Record and text share one heap piece, the text directly behind the record; textLength, set by
  // the reader, tells how many characters follow.
  std::vector<BYTE> bytes(sizeof field + run.chars.size() * sizeof(WCHAR));
  std::memcpy(bytes.data(), &field, sizeof field);
  std::memcpy(bytes.data() + sizeof field, run.chars.data(), bytes.size() - sizeof field);
  TextHandle object = HeapCopy(ctx_.heap, bytes.data(), bytes.size());
  if (!object) return 0;
  // The heap piece exists by now, so a name that cannot be defined must free it again.
  if (!f_.legacy &&
      !DefineFieldName(ctx_, reinterpret_cast<const WCHAR*>(run.chars.c_str()), LONG(run.chars.size()), run.kind)) {
    TextHeapFree(ctx_.heap, object);
    return 0;
  }
  return object;
}

TextHandle Paster::MakeObject(const FragmentRun& run) {
  if (run.kind == kRunLineDrawing) return MakeLineDrawing(run);
  if (run.kind == kRunPicture) return MakePicture(run);
  if (run.kind >= kRunFirstField) return MakeField(run);
  std::vector<BYTE> record = run.record;  // a window object: its window is not the target's
  MapHead(record.data());
  std::memset(record.data() + offsetof(ObjectRecord, handle), 0, sizeof ObjectRecord::handle);
  return HeapCopy(ctx_.heap, record.data(), record.size());
}

// The insertion calls are given no format, so style, colour, font and kind are put on the caret
// first. kind differs from run.kind when InsertLine puts range text in as plain text.
BOOL Paster::PutRun(CellPos pos, const FragmentRun& run, WORD kind) {
  ctx_.state->caretRunKind = kind;
  if (kind < kRunLineDrawing) {
    ctx_.state->caretStyle = run.style;
    ctx_.state->caretColour = Colour(run.colour);
    ctx_.state->caretFont = f_.legacy ? WORD(run.font < fonts_.size() ? fonts_[run.font] : 0) : Font(run.font);
    // A legacy slot was mapped with style 0, while the style comes with each run, so the table is
    // asked again for the run's style; no answer gives font 0.
    if (f_.legacy && ctx_.document->fontTable) {
      WORD styled = ctx_.document->fontTable->FindOrAdd(nullptr, run.style, 0);
      ctx_.state->caretFont = styled == kNoFont ? 0 : styled;
    }
    if (run.chars.empty()) return 1;
    auto* chars = reinterpret_cast<const WCHAR*>(run.chars.data());
    if (!InsertTextAt(ctx_, pos, ctx_.state->caretColumn, chars, WORD(run.chars.size()))) return 0;
    if (!ExtendRunForInsert(ctx_, pos, WORD(run.chars.size()))) return 0;
    // Moved last, so that both calls above see the column where the text goes in.
    ctx_.state->caretColumn = WORD(ctx_.state->caretColumn + run.chars.size());
    return 1;
  }
  TextHandle object = MakeObject(run);
  if (!object) return 0;
  // MakeObject mapped a copy of its own; run.record still holds source numbers, so the head is
  // mapped once more for the caret.
  BYTE head[4];
  std::memcpy(head, run.record.data(), 4);
  MapHead(head);
  ctx_.state->caretStyle = BYTE(head[0] & 0x3F);
  ctx_.state->caretColour = head[1];
  ctx_.state->caretFont = WORD(head[2] | head[3] << 8);
  if (!InsertObjectAtCaret(ctx_, Placeholder(kind), object)) return 0;
  // An object is one column wide in the line, however long a field's text is.
  ++ctx_.state->caretColumn;
  return 1;
}

WORD Paster::TargetFlags(const FragmentLine& line, const LineRecord& target, bool lastOrSingle) const {
  WORD flags = line.flags;
  // The last line merges with the end of the line it lands in: if that line ended a paragraph it
  // still does, and its own kLineEndNotParagraph bit replaces the fragment's.
  if (lastOrSingle && (target.flags & kLineParagraphEnd))
    flags = WORD((flags | kLineParagraphEnd) & ~kLineEndNotParagraph) | (target.flags & kLineEndNotParagraph);
  if (f_.legacy) {
    flags &= kLegacyFlagsKept;
  } else {
    // The second test looks at the low byte: version 0x00010C20 loses the protection, while
    // 0x00010C00 keeps it.
    if (Before(1, 12) || (Before(1, 13) && (f_.version & 0xFF) == 0x20)) flags &= ~kLineProtected;
    if (Before(1, 14)) flags &= ~0x0040;
    if (Before(1, 25)) flags &= ~kLineHostHidden;
  }
  // The records behind these flags are the target's own, given below.
  return WORD((flags & ~(kLineHasAttributes | LINE_TAGGED)) | (target.flags & (kLineHasAttributes | LINE_TAGGED)));
}

BOOL Paster::FillToCaret(CellPos pos) {
  WORD content = ContentLength(ctx_.document, ctx_.heap, pos);
  if (ctx_.state->caretColumn <= content) return 1;
  // The caret may stand past the text: with 5 characters and the caret at column 8, 3 blanks go in
  // at column 5. The runs are then adjusted by the same 3, so they go on covering the text.
  WORD gap = WORD(ctx_.state->caretColumn - content);
  if (!InsertTextAt(ctx_, pos, content, std::u16string(gap, u' ').c_str(), gap)) return 0;
  return AdjustRunsAt(ctx_, pos, content, SHORT(gap), FALSE);
}

// The paragraph attributes of a line that ends its paragraph go to its paragraph's lines that
// carry none.
void Paster::GiveAttributes(CellPos pos, const FragmentLine& line) {
  std::vector<TabEntry> entries = line.attributes;
  bool hasFirst = std::any_of(entries.begin(), entries.end(), [](const TabEntry& e) { return e.kind == kIndentFirst; });
  // A legacy fragment brings no resolution, so its pixels are taken as the target's.
  const LONG dpi = f_.dpiX ? f_.dpiX : ctx_.metrics->dpiX;
  std::vector<TabEntry> added;
  for (TabEntry& e : entries) {
    if (line.oldAttributes) {
      // Old entries have only pixels, and the source's resolution turns them into units: 96 pixels
      // at 96 dpi with 1440 units per inch give 1440.
      e.unitPosition = dpi ? (e.position * LONG(ctx_.state->unitsPerInch) * 10 + 5) / (dpi * 10) : 0;
      // An old left indent without a first-line entry gets one at the same position. It is
      // collected apart because growing entries inside this loop would invalidate the iteration.
      if (e.kind == kIndentLeft && !hasFirst) added.push_back(TabEntry{e.position, e.unitPosition, kIndentFirst, {}});
    }
  }
  entries.insert(entries.end(), added.begin(), added.end());
  // Only the pixel position depends on the device. The added entries are already in the list, so
  // they are scaled as well.
  for (TabEntry& e : entries)
    if (f_.dpiX && ctx_.metrics->dpiX && f_.dpiX != ctx_.metrics->dpiX)
      e.position = LONG(LONGLONG(e.position) * ctx_.metrics->dpiX / f_.dpiX);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TabEntry& a, const TabEntry& b) { return a.position < b.position; });
  // The record keeps its count in one byte, and the added entries can take a full list past 255.
  entries.resize(std::min<size_t>(entries.size(), 255));
  TextHandle record = TextHeapAlloc(ctx_.heap, DWORD(AttributesSize(entries.size())));
  auto* bytes = record ? static_cast<BYTE*>(TextHeapLock(ctx_.heap, record)) : nullptr;
  // Without memory the line simply goes in without attributes; the insertion is not failed.
  if (!bytes) return;
  bytes[0] = BYTE(entries.size());
  bytes[1] = 0;
  std::memcpy(bytes + kAttributesHead, entries.data(), entries.size() * sizeof(TabEntry));
  TextHeapUnlock(ctx_.heap, record);
  bool given = false;
  CellPos at = pos;
  // Goes back from the caret line to the start of its paragraph and hangs the one record on each
  // line that has none, so several lines can share the same handle.
  for (DWORD number = ctx_.state->caretLine;; --number) {
    LineRecord l = ReadLineUnlocked(ctx_.document, ctx_.heap, at);
    if (!l.paragraphAttributes) {
      l.paragraphAttributes = record;
      l.flags |= kLineHasAttributes;
      WriteLine(ctx_.document, ctx_.heap, at, l);
      given = true;
    }
    if (number == 0 || ReadLineUnlocked(ctx_.document, ctx_.heap, l.Previous()).flags & kLineParagraphEnd) break;
    at = l.Previous();
  }
  ReleaseLockCaches(ctx_.document, ctx_.heap);
  // If every line had attributes of its own, nothing refers to the record and it must go.
  if (!given) TextHeapFree(ctx_.heap, record);
}

BOOL Paster::InsertLine(const FragmentLine& line, bool lastOrSingle) {
  const CellPos pos = CaretLine(ctx_.state);
  LineRecord target = ReadLineUnlocked(ctx_.document, ctx_.heap, pos);
  // Only an empty line takes over the fragment line's flags, level, kind and extra list; a line
  // with text in it keeps its own.
  if (ContentLength(ctx_.document, ctx_.heap, pos) == 0) {
    target.flags = TargetFlags(line, target, lastOrSingle);
    if (!f_.legacy && !Before(2, 1) && f_.kindMode != 2) target.level = line.level, target.lineKind = line.kind;
    if (!line.extra.empty() && !target.extraList) {
      target.extraList = HeapCopy(ctx_.heap, line.extra.data(), line.extra.size());
      if (target.extraList) target.flags |= LINE_TAGGED;  // else the list is passed over
    }
    // Written before any run goes in: target is a copy, and writing it later would undo what the
    // insertions change in the record.
    WriteLine(ctx_.document, ctx_.heap, pos, target);
    ReleaseLockCaches(ctx_.document, ctx_.heap);
  }
  if (!FillToCaret(pos)) return 0;
  bool rangeShown = false, markedAsPlain = false;
  for (const FragmentRun& run : line.runs) {
    WORD kind = run.kind;
    // Range text counts as such only after a range start seen in this same line; before that it
    // goes in as plain text, and the line's attributes are then withheld below.
    if (kind == kRunInRange && !rangeShown) kind = kRunText, markedAsPlain = true;
    if (!PutRun(pos, run, kind)) return 0;
    if (run.kind == kRunTab && !run.chars.empty() && run.chars[0] == kCharRangeStart) rangeShown = true;
  }
  ctx_.state->pageCount =
      WORD(ctx_.state->pageCount + ((line.flags & LINE_PAGEBREAK) != 0) + ((line.flags & LINE_PAGEEND) != 0));
  // Attributes are handed out once per paragraph, by the line that ends it, after its runs are in.
  if (!line.attributes.empty() && (line.flags & kLineParagraphEnd) && !markedAsPlain) GiveAttributes(pos, line);
  AddDocumentHeight(ctx_.state, MeasureLineHeight(ctx_, pos, 0));
  return 1;
}

// clear is applied before set, so a bit named in both ends up set.
void Paster::SetEnd(CellPos pos, WORD set, WORD clear) {
  LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, pos);
  line.flags = WORD((line.flags & ~clear) | set);
  WriteLine(ctx_.document, ctx_.heap, pos, line);
  ReleaseLockCaches(ctx_.document, ctx_.heap);
}

// The caret line split at the caret; the caret stays at the end of the first half.
BOOL Paster::SplitAtCaret() {
  const WORD column = ctx_.state->caretColumn;
  const LONG x = ctx_.state->caretX;
  const SHORT y = ctx_.state->caretY;
  const DWORD number = ctx_.state->caretLine, lines = ctx_.state->lineCount;
  // An unchanged line count is treated as failure too: without a new line, the line before the
  // caret would not be the first half.
  if (!InsertParagraphBreak(ctx_, 0, 1, 0, 1) || ctx_.state->lineCount == lines) return 0;
  // The break leaves the caret on the second half, so the first half is the line before it.
  CellPos first = ReadLineUnlocked(ctx_.document, ctx_.heap, CaretLine(ctx_.state)).Previous();
  ctx_.state->caretLineBlock = first.block, ctx_.state->caretLineOffset = first.offset;
  ctx_.state->caretLine = number;
  ctx_.state->caretColumn = column, ctx_.state->caretX = x, ctx_.state->caretY = y;
  return 1;
}

// A new line before the caret line holding the fragment line; the caret goes back to the caret
// line's start.
BOOL Paster::LineBeforeCaret(const FragmentLine& line, bool lastOrSingle) {
  // InsertEmptyLine puts the new line's position into fresh, while caret keeps the old line to
  // return to.
  CellPos caret = CaretLine(ctx_.state), fresh = caret;
  if (!InsertEmptyLine(ctx_, &fresh, 0, kNewLineFlags)) return 0;
  ctx_.state->caretLineBlock = fresh.block, ctx_.state->caretLineOffset = fresh.offset;
  ctx_.state->caretColumn = 0;
  if (!InsertLine(line, lastOrSingle)) return 0;
  // kNewLineFlags or the copied flags may say otherwise, so a line that does not end its paragraph
  // is marked so explicitly.
  if (!(line.flags & kLineParagraphEnd)) SetEnd(fresh, kLineEndNotParagraph, kLineParagraphEnd);
  ctx_.state->caretLineBlock = caret.block, ctx_.state->caretLineOffset = caret.offset;
  ++ctx_.state->caretLine;
  ctx_.state->caretColumn = 0;
  return 1;
}

// A single line that fits goes straight into the caret line. Otherwise that line is split: the
// first fragment line joins the first half if it fits, the middle ones become lines of their own
// before the second half, and the last joins the second half if it fits.
BOOL Paster::InsertLines() {
  const size_t n = f_.lines.size();
  const LONG before = ctx_.state->caretColumn;
  // With 10 characters and the caret at column 4, before is 4 and after is 6. With the caret at
  // column 15, before is 15, counting the blanks FillToCaret will add, and after is 0.
  const LONG after = LONG(ContentLength(ctx_.document, ctx_.heap, CaretLine(ctx_.state))) -
                     std::min<LONG>(before, ContentLength(ctx_.document, ctx_.heap, CaretLine(ctx_.state)));
  if (n == 1 && Joins(f_.lines[0], before + after)) return InsertLine(f_.lines[0], true);
  ProgressRecord progress{};
  const bool shown = (ctx_.state->stateFlags & kStateUpdates) && n > 1;
  if (shown) ShowProgressText(ctx_.window, ctx_.state, &progress, IDS_PROGRESS_INSERT);
  if (!SplitAtCaret()) return 0;
  const CellPos firstHalf = CaretLine(ctx_.state);
  const FragmentLine& first = f_.lines[0];
  bool ok = true;
  if (Joins(first, before)) {
    ok = InsertLine(first, n == 1);
    // The split ended the first half as a paragraph; if the fragment's line does not end one, the
    // text must flow on into the next line.
    if (ok && !(first.flags & kLineParagraphEnd)) SetEnd(firstHalf, kLineEndNotParagraph, kLineParagraphEnd);
    if (ok) {
      LineRecord half = ReadLineUnlocked(ctx_.document, ctx_.heap, firstHalf);
      CellPos second = half.Next();
      ctx_.state->caretLineBlock = second.block, ctx_.state->caretLineOffset = second.offset;
      ++ctx_.state->caretLine;
      ctx_.state->caretColumn = 0;
    }
  } else {
    SetEnd(firstHalf, kLineEndNotParagraph, kLineParagraphEnd);
    LineRecord half = ReadLineUnlocked(ctx_.document, ctx_.heap, firstHalf);
    ctx_.state->caretLineBlock = half.nextBlock, ctx_.state->caretLineOffset = half.nextOffset;
    ++ctx_.state->caretLine;
    ctx_.state->caretColumn = 0;
    // A single line too long for the first half may still fit before the shorter second half.
    ok = n == 1 && Joins(first, after) ? InsertLine(first, true) : LineBeforeCaret(first, n == 1);
  }
  // Progress is shown about a hundred times at most per cent: 1000 lines give a step of 10, and
  // fewer than 200 lines a step of 1.
  const DWORD step = std::max<DWORD>(1, DWORD(n / 100));
  for (size_t i = 1; ok && i + 1 < n; ++i) {
    if (shown && i % step == 0) ShowProgressPercent(ctx_.window, ctx_.state, &progress, LONG(i * 100 / n));
    ok = LineBeforeCaret(f_.lines[i], false);
  }
  // An empty last line adds nothing, because the second half already stands there as that line.
  if (ok && n > 1 && f_.lines[n - 1].charCount > 0) {
    const FragmentLine& last = f_.lines[n - 1];
    ok = Joins(last, after) ? InsertLine(last, true) : LineBeforeCaret(last, true);
  }
  if (ok) {
    LineRecord previous = ReadLineUnlocked(
        ctx_.document, ctx_.heap, ReadLineUnlocked(ctx_.document, ctx_.heap, CaretLine(ctx_.state)).Previous());
    // A page break directly before the caret line is taken out again, and its page leaves the
    // count, which never goes below 0.
    if (previous.flags & LINE_PAGEBREAK) {
      SetEnd(ReadLineUnlocked(ctx_.document, ctx_.heap, CaretLine(ctx_.state)).Previous(), 0, LINE_PAGEBREAK);
      if (ctx_.state->pageCount) --ctx_.state->pageCount;
    }
  }
  if (shown) ClearProgressText(ctx_.window, ctx_.state, &progress);
  return ok;
}

// Keeps the line's number but not its block and offset, so the position has to be looked up again
// on return.
struct CaretMark {
  DWORD line;
  WORD column;
  LONG x;
  SHORT y;
  BYTE style, colour;
  WORD font, kind;
};

CaretMark MarkCaret(const EditState* s) {
  return {s->caretLine,  s->caretColumn, s->caretX,    s->caretY,
          s->caretStyle, s->caretColour, s->caretFont, s->caretRunKind};
}

// The caret back at the block's start, with the format it had there.
void ReturnCaret(const EngineContext& ctx, const CaretMark& mark) {
  EditState* s = ctx.state;
  CellPos pos = LineByNumber(ctx, mark.line);
  s->caretLineBlock = pos.block, s->caretLineOffset = pos.offset;
  s->caretLine = mark.line;
  s->caretColumn = mark.column, s->caretX = mark.x, s->caretY = mark.y;
  s->caretStyle = mark.style, s->caretColour = mark.colour, s->caretFont = mark.font, s->caretRunKind = mark.kind;
}

void Finish(const EngineContext& ctx) {
  EditState* s = ctx.state;
  LONG reformat = 0;
  if (s->displayFlags & kDisplayWrap) {
    reformat = ReformatSelection(ctx);
  } else {
    s->caretX = CaretColumnToX(ctx);
    UpdateCaretFormat(ctx, s->caretLine, s->caretLineBlock, s->caretLineOffset, 1, 1);
  }
  // A nonzero result from the reformatting skips pagination, scrolling and repainting here.
  // Without wrapping the value stays 0, so they are done.
  if (reformat == 0) {
    RestartPaginationAtCaret(s);
    ComputeViewOnlyScroll(ctx);
    RepaintView(ctx.window, s, 0);
  }
  if (s->stateFlags & kStateUpdates) {
    UpdateVScrollBar(ctx.window, s);
    ShowCaretPosition(ctx.window, s);
  }
}

}  // namespace

int InsertNativeFragment(const EngineContext& ctx, HGLOBAL text, HGLOBAL fragment, int deleteOption, int recordUndo) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  // A protected caret line counts as handled: 1 is returned and nothing is changed.
  if (ProtectedForTyping(s, ReadLineUnlocked(ctx.document, ctx.heap, CaretLine(s)))) return 1;
  NativeFragment f;
  // Checked before the selection is deleted, so a refused fragment leaves the document as it was.
  if (!CheckNativeFragment(text, fragment, &f)) return kFragmentRefused;
  PageMetricsRecord own;
  // own must live as long as the Paster and Finish, which go on using the pointer to it.
  if (!metrics) {
    GetPageMetrics(s->deviceIndex, &own);
    metrics = &own.metrics;
  }
  WaitCursor wait(s, false);
  if (s->stateFlags & kStateSelection) {
    // Updates are held back during the deletion, and only the bit that was set before is put back,
    // even when the deletion fails.
    const WORD updates = s->stateFlags & kStateUpdates;
    s->stateFlags &= ~kStateUpdates;
    int refused = 0;
    int deleted = DeleteSelection(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics},
                                  deleteOption, recordUndo, &refused);
    s->stateFlags |= updates;
    if (!deleted) return 0;
  }
  s->selectionMode = 0;
  DropSelection(s, ctx.selection);
  // Taken after the deletion, so it marks where the block will really start.
  const CaretMark start = MarkCaret(s);
  MarkModified(ctx.window, s);
  Paster paster(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics}, f);
  paster.MapFonts();
  paster.MapColours();
  BOOL inserted = paster.InsertLines();
  // The end is read from the caret, so it has to be saved before ReturnCaret moves it.
  const DWORD endLine = paster.EndLine();
  const WORD endColumn = paster.EndColumn();
  if (!inserted) {
    ReturnCaret(ctx, start);
    return 0;
  }
  // For a legacy fragment the caret stays after the inserted text.
  if (f.legacy) return 1;
  ReturnCaret(ctx, start);
  // The selection runs from the block's end back to its start; Finish and the undo record both
  // work from it, so it must be set first.
  ctx.selection->firstColumn = endColumn, ctx.selection->firstLine = endLine;
  ctx.selection->secondColumn = start.column, ctx.selection->secondLine = start.line;
  Finish(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, metrics});
  if (recordUndo && (s->modeFlags & kModeUndo)) AddUndoRecord<CUndoBlockPaste>(ctx.document, ctx.selection);
  return 1;
}

}  // namespace richpane
