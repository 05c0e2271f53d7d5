/*
 * Turns a native document, a stream of tagged records, into the lines, runs, objects and tables of
 * an open editor window. ReadNativeDocument opens the stream and hands it to a DocumentReader,
 * whose ApplyRecord routes records by tag and version; Line opens a line, run and attribute
 * records fill it, and EndLine checks and closes it. New lines are linked in front of the caret
 * line, which marks the end of the insertion until Finish joins it with the last line read. Text
 * arrives one byte per character, and wide_ remembers where it was stored so that a wide text
 * record directly behind it can overwrite it. A malformed record stops the read: Abandon deals
 * with the line still open, while lines closed earlier stay.
 */
#include "native_reader.h"

#include "containers.h"
#include "document_defaults.h"
#include "devices.h"
#include "editor/editing.h"
#include "editor/fields.h"
#include "font_table.h"
#include "layout/columns.h"
#include "layout/downward.h"
#include "layout/measuring.h"
#include "layout/picture_drawing.h"
#include "layout/view.h"
#include "lines.h"
#include "measures.h"
#include "native_reader_state.h"
#include "native_writer.h"
#include "paragraph_attributes.h"
#include "runs.h"
#include "store_check.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// An object's characters start right behind this head, so wide_ targets into an object use half of
// it as their offset in characters.
constexpr size_t kObjectHeadSize = sizeof(FieldRecord);
// The entry count is stored in one byte, so indents added while reading must not push it past 255.
constexpr size_t kMaxEntries = 255;  // of a paragraph record

// The low six bits are the style; PictureHead takes the top two as a font slot. A packed 0x85
// gives style 5 and slot 2.
BYTE StyleOfPacked(BYTE packed) { return BYTE(packed & 0x3F); }

// Each byte becomes the character of the same value, 0xE9 becoming U+00E9, with no code page
// involved. Characters above 0xFF come right only through the wide text record.
std::u16string Widen(const BYTE* bytes, size_t n) { return std::u16string(bytes, bytes + n); }

// Heap text of `count` characters and a terminator in place of `old` (reallocated, or new when
// there is none): the handle, 0 when it cannot be had (`old` then stays as it was).
TextHandle StoreText(TextHeap* heap, TextHandle old, const char16_t* text, size_t count) {
  // Three characters take 8 bytes: the terminator is counted here and written below, so the text
  // passed in needs none.
  DWORD bytes = DWORD((count + 1) * sizeof(WCHAR));
  TextHandle handle = old ? TextHeapRealloc(heap, old, bytes) : TextHeapAlloc(heap, bytes);
  auto* chars = handle ? static_cast<char16_t*>(TextHeapLock(heap, handle)) : nullptr;
  if (!chars) return 0;
  std::memcpy(chars, text, count * sizeof(WCHAR));
  chars[count] = 0;
  TextHeapUnlock(heap, handle);
  return handle;
}

}  // namespace

// Looks a font of the file up in the document's font table on first use and keeps the result in
// the item, where -1 means not looked up yet. A null item answers -1.
SHORT ResolveStoredFont(const EngineContext& ctx, StoredFontItem* item) {
  EditState* state = ctx.state;
  if (!item) return -1;
  if (item->index != -1) return item->index;
  WORD found;
  if (item->screenGiven) {
    // Display font mode is on just for the lookup. Only that one bit is put back afterwards, so
    // other flags the lookup may change keep their new values.
    WORD kept = state->displayFlags & kDisplayFontMode;
    state->displayFlags |= kDisplayFontMode;
    found = ctx.document->fontTable->FindOrAdd(&item->screen, item->style, kMeasureScreen);
    state->displayFlags = WORD((state->displayFlags & ~kDisplayFontMode) | kept);
  } else {
    found = ctx.document->fontTable->FindOrAdd(&item->reference, item->style, kMeasurePrinter);
  }
  if (found == kNoFont) {
    // A font that cannot be had is reported to the parent and replaced by font 0. As the 0 is
    // stored in the item, later runs with this font neither search nor report again.
    NotifyParent(ctx.window, IWN_FONTERROR, state);
    found = 0;
  }
  item->index = SHORT(found);
  return item->index;
}

// Takes down the window's resolution and the state that the read will overwrite. Finish later puts
// the units and caret format back and counts lines from the saved values, so the reader must be
// made before any record is applied.
DocumentReader::DocumentReader(const EngineContext& ctx, bool insert, WORD flags, FileStream* stream,
                               const NativeHead& head)
    : window_(ctx.window),
      document_(ctx.document),
      state_(ctx.state),
      heap_(ctx.heap),
      selection_(ctx.selection),
      metrics_(ctx.metrics),
      insert_(insert),
      flags_(flags),
      stream_(stream),
      version_(head.version),
      lineGroups_(head.lineGroups) {
  EditState* state = ctx.state;
  HDC dc = GetDC(ctx.window);
  // The file's screen resolution starts equal to the window's, so a document without a screen
  // resolution record has its screen fonts left unscaled.
  screenX_ = fileScreenX_ = WORD(GetDeviceCaps(dc, LOGPIXELSX));
  screenY_ = fileScreenY_ = WORD(GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(ctx.window, dc);
  referenceX_ = ctx.metrics->dpiX;
  referenceY_ = ctx.metrics->dpiY;
  savedLineCount_ = state->lineCount;
  savedCaretLine_ = state->caretLine;
  savedColumn_ = state->caretColumn;
  savedUnits_ = state->unitsPerInch;
  savedFormat_ = CaretRunFormat::Of(state);
}

// ---- Records ----

bool DocumentReader::ApplyRecord(WORD tag, WORD length, bool* ended) {
  // Pictures, headers, footers and wide text can run over several chained records and therefore
  // read the stream themselves. The other tags get their payload read whole first.
  switch (tag) {
    case IWD_END: *ended = true; return true;
    case IWD_DIB:
    case IWD_DIBCHAIN:
    case IWD_METAFILE:
    case IWD_METAFILECHAIN:
    case IWD_OLDDIB:
    case IWD_OLDDIBCHAIN:
      if (V1() && (tag == IWD_DIB || tag == IWD_DIBCHAIN || tag == IWD_METAFILE || tag == IWD_METAFILECHAIN)) break;
      // Clearing the target here keeps a later wide text record from landing in text stored by
      // some earlier record.
      wide_ = {};
      return Pictures(tag, length);
    case IWD_PAGEHEADER:
    case IWD_PAGEHEADERCHAIN:
    case IWD_PAGEFOOTER:
    case IWD_PAGEFOOTERCHAIN:
      if (V1()) break;
      wide_ = {};
      return HeaderFooter(tag, length);
    case IWD_WIDETEXT:
    case IWD_WIDETEXTCHAIN: return WideText(tag, length);
    default: break;
  }
  std::vector<BYTE> payload;
  // The payload is read before the tag is judged, so an unknown record still leaves the stream at
  // the next record head.
  if (!ReadPayload(stream_, length, &payload)) return false;
  wide_ = {};
  bool handled = false;
  if (!ApplyShared(tag, payload, &handled)) return false;
  if (handled) return true;
  return V1() ? ApplyV1(tag, payload) : ApplyCurrent(tag, payload);
}

// Handles the records that have the same form in all versions. An answer of true with `handled`
// false means the tag belongs to the version's own handler.
bool DocumentReader::ApplyShared(WORD tag, const std::vector<BYTE>& p, bool* handled) {
  *handled = true;
  switch (tag) {
    case IWD_REFRES: return Resolution(p, &referenceX_, &referenceY_);
    // Zero units per inch ends the read as a malformed record.
    case IWD_UNITS: return FieldAt(p, 0, &state_->unitsPerInch) && state_->unitsPerInch != 0;
    case IWD_COLORS: return Colours(p);
    case IWD_FONTCOUNT: return FontCount(p);
    default:
      // The tags from IWD_INFO to IWD_INFOLAST map onto consecutive slots, the first of them being
      // slot 0.
      if (tag >= IWD_INFO && tag <= IWD_INFOLAST) return Info(WORD(tag - IWD_INFO), p);
      *handled = false;
      return true;
  }
}

bool DocumentReader::ApplyCurrent(WORD tag, const std::vector<BYTE>& p) {
  switch (tag) {
    case IWD_SCREENRES: return Resolution(p, &fileScreenX_, &fileScreenY_);
    // An insert leaves the page setup of the receiving document alone.
    case IWD_PAGE: return insert_ || Page(p);
    case IWD_SCREENFONT: return Font(p, true);
    case IWD_FONT: return Font(p, false);
    case IWD_FIELDDEF:
    case IWD_FIELDNAME: return (flags_ & kReadSkipFields) || MergeField(tag, p);
    case IWD_LINE: return Line(p);
    case IWD_RUN: {
      WORD kind, length, font;
      // The record holds kind at 0, length at 2, style at 4, colour at 5 and font at 6. Reading
      // the font last proves that bytes 4 and 5 exist before they are used. Kinds above 4 are
      // refused here.
      if (!FieldAt(p, 0, &kind) || !FieldAt(p, 2, &length) || !FieldAt(p, 6, &font) || kind > 4) return false;
      return Run(kind, length, p[4], p[5], FontIndex(font));
    }
    case IWD_OBJECTRUN: {
      WORD kind;
      FieldRecord head;
      if (!FieldAt(p, 0, &kind) || !FieldAt(p, 2, &head) || !IsObjectKind(kind)) return false;
      // The head was read in full just above, so this subtraction cannot go below zero.
      size_t n = p.size() - 2 - kObjectHeadSize;
      // A line-drawing object's word at 6 is a height, not its count.
      if (kind != kRunLineDrawing && head.textLength != n) return false;
      // Font numbers in the file count its own font records and must be translated to the
      // document's table before the head is stored.
      head.head.font = FontIndex(head.head.font);
      return ObjectRun(kind, head, p.data() + 2 + kObjectHeadSize, n);
    }
    case IWD_PARAATTR: return Attributes(p);
    case IWD_ENDLINE: return EndLine();
    default: return true;  // IWD_LINEKIND, IWD_AUXTABLE, later head records and unknown tags
  }
}

// Both values are checked before either is stored, so a bad record leaves the old pair whole. Zero
// is refused because font scaling divides by the file's resolution.
bool DocumentReader::Resolution(const std::vector<BYTE>& p, WORD* x, WORD* y) {
  WORD rx, ry;
  if (!FieldAt(p, 0, &rx) || !FieldAt(p, 2, &ry) || rx == 0 || ry == 0) return false;
  *x = rx, *y = ry;
  return true;
}

// The five words are left margin, top margin, text width, text height and default tab. The device
// values are worked out with the units in force now, so a units record must come before this one
// to count.
bool DocumentReader::Page(const std::vector<BYTE>& p) {
  WORD v[5];
  if (!FieldAt(p, 0, &v)) return false;
  EditState* s = state_;
  s->leftMarginUnits = v[0], s->topMarginUnits = v[1], s->textWidthUnits = v[2], s->textHeightUnits = v[3];
  s->defaultTabUnits = v[4];
  // A small tab distance could round to 0 device units; it is held at 1 or more.
  s->defaultTab = WORD(std::max<LONG>(UnitsToDeviceX(s, metrics_, v[4]), 1));
  s->textWidth = WORD(UnitsToDeviceX(s, metrics_, v[2]));
  s->leftMargin = WORD(UnitsToDeviceX(s, metrics_, v[0]));
  s->textHeight = WORD(UnitsToDeviceY(s, metrics_, v[3]));
  s->topMargin = WORD(UnitsToDeviceY(s, metrics_, v[1]));
  return true;
}

bool DocumentReader::Info(WORD slot, const std::vector<BYTE>& p) {
  std::u16string text = Widen(p.data(), p.size());
  TextHandle handle = StoreText(heap_, state_->documentInfo[slot], text.data(), text.size());
  if (!handle) {
    // StoreText left the old text in place, but it describes the document being replaced, so it is
    // freed and the slot emptied.
    if (state_->documentInfo[slot]) TextHeapFree(heap_, state_->documentInfo[slot]);
    state_->documentInfo[slot] = 0;
    return true;  // left out for want of memory
  }
  state_->documentInfo[slot] = handle;
  wide_ = {handle, 0, text.size()};
  return true;
}

// Sizes the font list once. A second count is refused, since it would throw away fonts that runs
// may already have resolved.
bool DocumentReader::FontCount(const std::vector<BYTE>& p) {
  WORD n;
  if (fontCountRead_ || !FieldAt(p, 0, &n)) return false;
  fontCountRead_ = true;
  fonts_.assign(n, StoredFontItem{});
  return true;
}

namespace {

// A font's height and width from a file are bounded: the font code computes with them.
void BoundFontExtents(LOGFONTW* font) {
  // The same limit holds on both sides of zero because a LOGFONT height may be negative.
  constexpr LONG kMostExtent = 0x7FFF;
  font->lfHeight = std::clamp(font->lfHeight, -kMostExtent, kMostExtent);
  font->lfWidth = std::clamp(font->lfWidth, -kMostExtent, kMostExtent);
}

}  // namespace

// Scales first and bounds afterwards, so a value that grows in scaling is still held to the limit.
void DocumentReader::Rescale(CharFormat* format) {
  format->font.lfHeight = RescaleY(format->font.lfHeight);
  format->font.lfWidth = RescaleX(format->font.lfWidth);
  BoundFontExtents(&format->font);
}

// One font takes up to two records: an optional screen font, which fills the item without moving
// on, then the reference font, which completes it and advances fontsRead_. The screen record must
// therefore come first.
bool DocumentReader::Font(const std::vector<BYTE>& p, bool screen) {
  FontDescription description;
  // A font record before the count, or beyond the announced number, ends the read.
  if (!fontCountRead_ || fontsRead_ >= fonts_.size() || !FieldAt(p, 0, &description)) return false;
  StoredFontItem& item = fonts_[fontsRead_];
  CharFormat format{};
  format.size = description.size;
  format.font = FontOfDescription(description);
  if (screen) {
    if (fileScreenY_ != screenY_) {
      // A height of -20 written at 120 dpi becomes -20 * 96 / 120 = -16 on a 96 dpi screen. The
      // 64-bit product keeps large heights from overflowing before the division.
      format.font.lfHeight = LONG(int64_t(format.font.lfHeight) * screenY_ / fileScreenY_);
      format.font.lfWidth = LONG(int64_t(format.font.lfWidth) * screenX_ / fileScreenX_);
    }
    BoundFontExtents(&format.font);
    item.screen = format;
    item.screenGiven = 1;
    return true;
  }
  BYTE style;
  if (!FieldAt(p, sizeof description, &style)) return false;
  if (format.size != 0) {
    // The size gives an expected height, and the stored one stands if both agree in steps of five.
    // With size 48 and resolution 600 it is 100: a stored -103 stays (20 and 20), while -110 (22
    // against 20) becomes -100 with width 0.
    SHORT h = SHORT(LONG(format.size) * referenceY_ / 288);
    if (h / 5 != AbsValue(format.font.lfHeight / 5)) format.font.lfWidth = 0, format.font.lfHeight = -h;
  }
  // Scaling has to follow the comparison above, which works in the file's own resolution.
  Rescale(&format);
  item.reference = format;
  item.style = style;
  item.index = -1;
  ++fontsRead_;
  return true;
}

// Translates a font number of the file to an index of the document's font table, adding the font
// there when first used.
WORD DocumentReader::FontIndex(WORD number) {
  // Runs before any font record take the table's first font.
  if (fontsRead_ == 0) return 0;
  // A number beyond the fonts read so far falls back to the file's first font.
  StoredFontItem* item = &fonts_[number < fontsRead_ ? number : 0];
  return WORD(ResolveStoredFont(EngineContext{window_, document_, state_}, item));
}

// The payload is a count and 4 bytes per colour, and both must agree: 3 colours need exactly 14
// bytes. More than 255 are refused.
bool DocumentReader::Colours(const std::vector<BYTE>& p) {
  WORD n;
  if (!FieldAt(p, 0, &n) || (p.size() - 2) % 4 != 0 || n != (p.size() - 2) / 4 || n > 255) return false;
  DWORD bytes = DWORD(p.size() - 2);
  // An existing table is resized, otherwise a new one is made. At least 4 bytes are asked for, so
  // a count of 0 still gets a block.
  void* table = state_->colourCount && document_->colourTable
                    ? ReallocSmallBlock(nullptr, document_->colourTable, std::max<DWORD>(bytes, 4), 0)
                    : AllocSmallBlock(nullptr, 0, std::max<DWORD>(bytes, 4));
  if (!table) return false;
  document_->colourTable = static_cast<DWORD*>(table);
  std::memcpy(table, p.data() + 2, bytes);
  state_->colourCount = n;
  return true;
}

// ---- Fields ----

FieldTableEntry* DocumentReader::LockEntry(SHORT id) {
  // Finds a field by id. On success the table stays locked and the caller must call UnlockEntries;
  // on null it holds no lock.
  if (!document_->fieldTable) return nullptr;
  // The recorded size is capped by the real size of the block, so a wrong record cannot lead the
  // search past its end.
  size_t count = std::min<size_t>(state_->fieldTableSize, GlobalSize(document_->fieldTable)) / sizeof(FieldTableEntry);
  auto* entries = static_cast<FieldTableEntry*>(GlobalLock(document_->fieldTable));
  if (!entries) return nullptr;
  // The search starts at 1; entry 0 is not matched.
  for (size_t i = 1; i < count; ++i)
    if (entries[i].id == id) return &entries[i];
  GlobalUnlock(document_->fieldTable);
  return nullptr;
}

void DocumentReader::UnlockEntries() { GlobalUnlock(document_->fieldTable); }

bool DocumentReader::MergeField(WORD tag, const std::vector<BYTE>& p) {
  SHORT id;
  if (tag == IWD_FIELDDEF) {
    // The 12-byte entry image, then the value with its terminator.
    if (p.size() < 13 || p.back() != 0 || !FieldAt(p, 0, &id)) return false;
    // Under V1() the value read replaces whatever the document holds.
    return FieldDefinition(id, p, 12, V1());
  }
  if (!FieldAt(p, 0, &id)) return false;
  // A record with nothing behind the id carries no name and is accepted without effect.
  return p.size() < 3 || FieldName(id, p, 2);
}

// Makes sure the field exists, then decides whether the file's value replaces the present one. A
// value that is kept, or that cannot be stored, does not fail the read.
bool DocumentReader::FieldDefinition(SHORT id, const std::vector<BYTE>& p, size_t textAt, bool alwaysReplace) {
  if (!DefineFieldName(EngineContext{nullptr, document_, state_, heap_}, nullptr, 0, WORD(id))) return false;
  std::u16string read = Widen(p.data() + textAt, p.size() - textAt);
  // StoreText adds its own terminator, so one that came with the record is dropped first.
  if (!read.empty() && read.back() == 0) read.pop_back();
  FieldTableEntry* entry = LockEntry(id);
  if (!entry) return true;
  // The handle is copied out because the entry pointer counts only while the table is locked; the
  // entry is looked up afresh when the new handle is stored.
  TextHandle value = EntryHandle(entry->value);
  UnlockEntries();
  std::u16string current;
  if (value)
    if (auto* chars = static_cast<const char16_t*>(TextHeapLock(heap_, value))) {
      current = chars;
      TextHeapUnlock(heap_, value);
    }
  bool replace = !value || alwaysReplace || (current != read && read != u"??" && current == u"??");
  if (!replace) return true;
  value = StoreText(heap_, value, read.data(), read.size());
  if (!value) return true;  // left as it was
  entry = LockEntry(id);
  if (entry) {
    SetEntryHandle(entry->value, value);
    UnlockEntries();
  }
  // Set only after a replacement, so the wide form of a rejected value is skipped and the kept
  // value stays untouched.
  wide_ = {value, 0, read.size()};
  return true;
}

// Unlike a value, a name from the file replaces the present one without comparison, and failing to
// store it ends the read. An id without an entry is passed over.
bool DocumentReader::FieldName(SHORT id, const std::vector<BYTE>& p, size_t textAt) {
  std::u16string name = Widen(p.data() + textAt, p.size() - textAt);
  if (!name.empty() && name.back() == 0) name.pop_back();
  FieldTableEntry* entry = LockEntry(id);
  if (!entry) return true;
  TextHandle old = EntryHandle(entry->name);
  UnlockEntries();
  TextHandle slot = StoreText(heap_, old, name.data(), name.size());
  if (!slot) return false;
  entry = LockEntry(id);
  if (entry) {
    SetEntryHandle(entry->name, slot);
    UnlockEntries();
  }
  wide_ = {slot, 0, name.size()};
  return true;
}

// The UTF-16LE form of the last text record's characters; taken only when the counts agree.
bool DocumentReader::WideText(WORD tag, WORD length) {
  // The target is used up at once, so one stored text takes at most one wide form.
  WideTarget target = wide_;
  wide_ = {};
  ChainReader chain(stream_, length, tag == IWD_WIDETEXTCHAIN, IWD_WIDETEXTCHAIN, IWD_WIDETEXTCHAIN);
  // Five characters need a single record of exactly 10 bytes; a chain is expected only once the
  // text reaches kRecordMax bytes. On a mismatch the record is skipped and the byte form stays.
  bool fits = target.handle && (tag == IWD_WIDETEXTCHAIN ? target.count * 2 >= kRecordMax : target.count * 2 == length);
  if (!fits) return chain.Skip();
  std::u16string text(target.count, u'\0');
  // The characters go through a buffer of their own, so a record that breaks off midway leaves the
  // stored text as it was.
  if (!chain.Read(text.data(), target.count * 2) || !chain.Ended()) return false;
  auto* chars = static_cast<char16_t*>(TextHeapLock(heap_, target.handle));
  if (!chars) return true;
  // Exactly as many characters are overwritten as were stored before, so neither the block size
  // nor its terminator changes.
  std::copy(text.begin(), text.end(), chars + target.offset);
  TextHeapUnlock(heap_, target.handle);
  return true;
}

// ---- Lines ----

bool DocumentReader::Line(const std::vector<BYTE>& p) {
  if (lineOpen_) return false;  // the previous group was never closed
  // The payload is a flags word followed by the text. One too short for the word counts as flags 0
  // with no text.
  size_t k = p.size() >= 2 ? p.size() - 2 : 0;
  WORD flags = 0;
  FieldAt(p, 0, &flags);
  // Only the first line of an insert into the middle of a line goes into the caret line.
  return state_->caretColumn != 0 && !merged_ ? MergeIntoCaretLine(p, k) : NewLine(flags, p, k);
}

// Splits the caret line and appends the first line's text to its front half. The back half remains
// the caret line and waits for Finish to join it to the end of what was read.
bool DocumentReader::MergeIntoCaretLine(const std::vector<BYTE>& p, size_t k) {
  // Set before anything can fail or move the caret: the later lines of this read must go through
  // NewLine.
  merged_ = true;
  WORD column = state_->caretColumn;
  if (!InsertParagraphBreak(EngineContext{window_, document_, state_, heap_, selection_, metrics_}, 0, 1, 0, 1))
    return false;
  if (state_->caretColumn != 0) return false;  // the split was refused
  line_ = ReadLineUnlocked(document_, heap_, CaretLine()).Previous();
  LineRecord line = Current();
  WORD t = line.charCount;
  // The caret may stand beyond the end of the text. With column 7 and 4 characters, the text goes
  // to position 7 and the gap of 3 is filled with spaces.
  WORD at = std::max(column, t);
  // The character count of a line is a 16-bit value, so the joined length must fit it.
  if (size_t(at) + k > 0xFFFF) return false;
  WORD start = 0;
  if (!FindRunAtPosition(document_, heap_, line_, t, &start, &run_)) return false;
  ReleaseLockCaches(document_, heap_);
  // Noted before the line changes; Abandon uses both values.
  mergedCount_ = t;
  mergedRunLength_ = ReadRunUnlocked(document_, heap_, run_).length;
  // The text block may come back under another handle, which has to be put into the line record.
  TextHandle text = ReserveLineText(EngineContext{window_, document_, state_, heap_}, line.text, DWORD(at + k));
  if (!text) return false;
  line.text = text;
  auto* chars = static_cast<char16_t*>(TextHeapLock(heap_, text));
  if (!chars) return false;
  std::fill(chars + t, chars + at, u' ');
  for (size_t i = 0; i < k; ++i) chars[at + i] = p[2 + i];
  TextHeapUnlock(heap_, text);
  line.charCount = WORD(at + k);
  PutCurrent(line);
  RunRecord run = ReadRunUnlocked(document_, heap_, run_);
  // The last run takes over the filled gap only. The new characters stay uncovered until the run
  // records that follow account for them, as CheckLine demands.
  run.length = WORD(run.length + (at - t));
  WriteRun(document_, heap_, run_, run);
  ReleaseLockCaches(document_, heap_);
  // The next run is to be inserted behind run_ instead of as the first run of the line.
  hasRun_ = true;
  lineOpen_ = true;
  lineIsNew_ = false;
  wide_ = {text, at, k};
  return true;
}

// Links an empty line in front of the caret line, gives it the flags of the record and then its
// text. Inserting at that same place each time keeps the lines in file order.
bool DocumentReader::NewLine(WORD flags, const std::vector<BYTE>& p, size_t k) {
  CellPos pos;
  if (!LinkLineBefore(EngineContext{window_, document_, state_, heap_}, CaretLine(), CaretLine(), &pos)) return false;
  line_ = pos;
  lineOpen_ = lineIsNew_ = true;
  hasRun_ = false;
  // The line is counted and marked open before its text is stored, so if memory runs out Abandon
  // has a complete line to unlink and count back.
  ++state_->lineCount;
  LineRecord line = Current();
  LineRecord fresh{};
  // Only the links and the untouched part survive from the linked record; everything else starts
  // from zero.
  fresh.SetNext(line.Next());
  fresh.SetPrevious(line.Previous());
  fresh.untouched = line.untouched;
  fresh.lineKind = kindState_;
  // Flags of older documents are adapted here: before 1.25 the hidden bit is dropped, and before
  // 1.28 a line with all end bits set loses kLineEndNotParagraph.
  if (Before(1, 25)) flags &= WORD(~kLineHostHidden);
  if (Before(1, 28) && (flags & kLineEndMask) == kLineEndMask) flags &= WORD(~kLineEndNotParagraph);
  flags &= WORD(~LINE_TAGGED);
  fresh.flags = flags;
  // A line can share the attribute block of an earlier line until a record of its own arrives, so
  // several lines may hold the same handle. If none was read yet, EndLine takes the flag back.
  fresh.paragraphAttributes = (flags & kLineHasAttributes) ? lastAttributes_ : 0;
  PutCurrent(fresh);
  // A line without characters gets no text block at all.
  if (k) {
    TextHandle text = ReserveLineText(EngineContext{window_, document_, state_, heap_}, 0, DWORD(k));
    if (!text) return false;
    auto* chars = static_cast<char16_t*>(TextHeapLock(heap_, text));
    if (!chars) return TextHeapFree(heap_, text), false;
    for (size_t i = 0; i < k; ++i) chars[i] = p[2 + i];
    TextHeapUnlock(heap_, text);
    fresh.text = text;
    fresh.charCount = WORD(k);
    PutCurrent(fresh);
    wide_ = {text, 0, k};
  }
  if (flags & (LINE_PAGEEND | LINE_PAGEBREAK)) ++state_->pageCount;
  return true;
}

// Adds a run behind the last one, or as the line's first, and makes it the new end. When this
// fails the object still belongs to the caller, who must free it.
bool DocumentReader::AppendRun(WORD kind, WORD length, BYTE style, BYTE colour, WORD font, TextHandle object) {
  CellPos cell;
  if (!InsertRunAfter(EngineContext{window_, document_, state_, heap_}, line_, RunHint(), run_, &cell, !hasRun_))
    return false;
  run_ = cell;
  hasRun_ = true;
  RunRecord run = ReadRunUnlocked(document_, heap_, cell);
  run.kind = kind;
  run.length = length;
  // An object run carries the handle of its block; a plain run carries style, colour and font.
  if (object) run.SetObject(object);
  else run.SetFormat(style, colour, font);
  WriteRun(document_, heap_, cell, run);
  ReleaseLockCaches(document_, heap_);
  // The caret format follows the last run read; Finish puts the saved one back at the end.
  state_->caretRunKind = kind;
  state_->caretStyle = style;
  state_->caretFont = font;
  return true;
}

bool DocumentReader::Run(WORD kind, WORD length, BYTE style, BYTE colour, WORD index) {
  return lineOpen_ && AppendRun(kind, length, style, colour, index, 0);
}

// Builds the block of a field or other object from its stored head and byte text, then hangs it on
// a run of length 1, as an object takes one character of the line.
bool DocumentReader::ObjectRun(WORD kind, FieldRecord head, const BYTE* chars, size_t n) {
  if (!lineOpen_) return false;
  // A line-drawing record is longer than a field's head: room for it either way.
  DWORD bytes = DWORD(std::max(kObjectHeadSize + 2 * n, sizeof(ObjectRecord)));
  TextHandle object = TextHeapAlloc(heap_, bytes);
  if (!object) return false;
  head.numbering = 0;
  std::u16string text = Widen(chars, n);
  bool field = head.attributes & kFieldBound;
  // Stored widths are in the file's resolution. Bound fields without a fixed width keep theirs
  // unscaled.
  if (!field || (head.attributes & kFieldFixedWidth)) head.width = WORD(RescaleX(head.width));
  auto* record = static_cast<BYTE*>(TextHeapLock(heap_, object));
  if (!record) return TextHeapFree(heap_, object), false;
  // The block can be longer than head and text together, so the remainder has to be cleared.
  std::memset(record, 0, bytes);
  std::memcpy(record, &head, sizeof head);
  std::memcpy(record + kObjectHeadSize, text.data(), n * 2);
  TextHeapUnlock(heap_, object);
  // Until the run holds the handle, nothing else refers to the block, so a failure frees it here.
  if (!AppendRun(kind, 1, head.head.style, 0, head.head.font, object)) return TextHeapFree(heap_, object), false;
  wide_ = {object, kObjectHeadSize / 2, n};
  // A bound field also gets its name into the field table, with the run kind serving as its id.
  if (field && kind >= kRunFirstField)
    return DefineFieldName(EngineContext{nullptr, document_, state_, heap_}, text.data(), LONG(n), kind);
  return true;
}

// Reads the tabs and indents of the open line into a block of its own. Entries of older versions
// are first brought to the present form.
bool DocumentReader::Attributes(const std::vector<BYTE>& p) {
  if (!lineOpen_ || p.size() < kAttributesHead) return false;
  size_t count = p[0];
  bool oldEntries = Before(1, 91);
  size_t entry = oldEntries ? 4 : sizeof(TabEntry);
  // The size must match the count exactly. Before 1.91 an entry is 4 bytes, with a position word
  // first and its kind in the third byte.
  if (p.size() != kAttributesHead + count * entry) return false;
  std::vector<TabEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    TabEntry e{};
    if (oldEntries) {
      WORD position = 0;
      FieldAt(p, kAttributesHead + i * 4, &position);
      // Old entries hold a device position only, so the unit position is derived from it after
      // scaling. Newer entries bring both, and just the device position is scaled.
      e.position = RescaleX(position);
      e.unitPosition = DeviceToUnitsX(state_, metrics_, e.position);
      e.kind = p[kAttributesHead + i * 4 + 2];
    } else {
      std::memcpy(&e, p.data() + kAttributesHead + i * entry, sizeof e);
      e.position = RescaleX(e.position);
    }
    entries.push_back(e);
  }
  // Older documents knew no first-line indent: one follows the left indent at its position.
  bool needFirst = oldEntries || VersionMajor(version_) == 1 || (!Before(2, 0) && Before(2, 3));
  if (needFirst) {
    bool hasFirst =
        std::any_of(entries.begin(), entries.end(), [](const TabEntry& e) { return e.kind == kIndentFirst; });
    auto left = std::find_if(entries.rbegin(), entries.rend(), [](const TabEntry& e) { return e.kind == kIndentLeft; });
    // In the old entry form each left indent gets a first-line indent right behind it. Otherwise
    // one is added only if the paragraph has none, behind its last left indent.
    if (oldEntries) {
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == kIndentLeft && entries.size() < kMaxEntries) {
          TabEntry first = entries[i];
          first.kind = kIndentFirst;
          entries.insert(entries.begin() + long(i) + 1, first);
          // Steps over the entry just inserted.
          ++i;
        }
    } else if (!hasFirst && left != entries.rend() && entries.size() < kMaxEntries) {
      TabEntry first = *left;
      first.kind = kIndentFirst;
      // The base of a reverse iterator is the place just behind its element: tab, left, tab
      // becomes tab, left, first, tab.
      entries.insert(left.base(), first);
    }
  }
  // The document returns to its own units in Finish, so unit positions read in the file's units
  // are recomputed for the saved ones.
  if (state_->unitsPerInch != savedUnits_)
    for (TabEntry& e : entries) e.unitPosition = ScaleMirrored(e.position, savedUnits_, metrics_->dpiX);
  LineRecord line = Current();
  TextHandle block = TextHeapAlloc(heap_, DWORD(AttributesSize(entries.size())));
  BYTE* record = block ? static_cast<BYTE*>(TextHeapLock(heap_, block)) : nullptr;
  if (!record) {
    if (block) TextHeapFree(heap_, block);
    // Flag and handle go together; a line marked as having attributes needs a block.
    line.flags &= WORD(~kLineHasAttributes);
    line.paragraphAttributes = 0;
    PutCurrent(line);
    return true;  // left out for want of memory
  }
  record[0] = BYTE(entries.size());
  record[1] = p[1];
  for (size_t i = 0; i < entries.size(); ++i) SetTabEntry(record, i, entries[i]);
  TextHeapUnlock(heap_, block);
  line.paragraphAttributes = block;
  line.flags |= kLineHasAttributes;
  PutCurrent(line);
  // Later lines that carry the flag but no record of their own will use this block too.
  lastAttributes_ = block;
  return true;
}

// Characters 4 and 6 that no run accounts for (pictures or windows the writer left out).
void DocumentReader::RemoveUncoveredObjects(CellPos pos) {
  // Closes the gaps in place, walking characters and runs side by side. With a text run of length
  // 2 over a, a picture character and b, the picture character is dropped, b moves up and the
  // count becomes 2.
  LineRecord line = ReadLineUnlocked(document_, heap_, pos);
  if (!line.text || !line.charCount) return;
  std::vector<RunRecord> runs;
  for (CellPos at = line.FirstRun(); at.offset != 0; at = runs.back().Next())
    runs.push_back(ReadRunUnlocked(document_, heap_, at));
  auto* chars = static_cast<char16_t*>(TextHeapLock(heap_, line.text));
  if (!chars) return;
  size_t run = 0, used = 0, kept = 0;
  for (size_t i = 0; i < line.charCount; ++i) {
    while (run < runs.size() && used == runs[run].length) ++run, used = 0;
    WCHAR c = chars[i];
    // Past the last run no kind can match, so object characters left over at the end are dropped
    // as well.
    WORD kind = run < runs.size() ? runs[run].kind : 0xFFFF;
    bool uncovered = (c == kCharPicture && kind != kRunPicture) || (c == kCharWindowObject && kind != kRunWindowObject);
    if (uncovered) continue;
    chars[kept++] = c;
    // Dropped characters do not use up the run's length, which keeps the following characters
    // matched to their own runs.
    ++used;
  }
  TextHeapUnlock(heap_, line.text);
  line.charCount = WORD(kept);
  WriteLine(document_, heap_, pos, line);
  ReleaseLockCaches(document_, heap_);
}

// The runs cover the characters exactly and each character stands in a run of its kind.
bool DocumentReader::CheckLine(CellPos pos) {
  LineRecord line = ReadLineUnlocked(document_, heap_, pos);
  std::u16string text;
  if (line.charCount) {
    auto* chars = line.text ? static_cast<const char16_t*>(TextHeapLock(heap_, line.text)) : nullptr;
    if (!chars) return false;
    text.assign(chars, line.charCount);
    TextHeapUnlock(heap_, line.text);
  }
  size_t covered = 0, runs = 0;
  for (CellPos at = line.FirstRun(); at.offset != 0; ++runs) {
    RunRecord r = ReadRunUnlocked(document_, heap_, at);
    // Tabs and objects stand for a single character, so a longer run contradicts itself.
    if ((r.kind == kRunTab || r.IsObject()) && r.length > 1) return false;
    // Tested before the loop below indexes the text with the run's length.
    if (covered + r.length > text.size()) return false;
    for (size_t i = covered; i < covered + r.length; ++i)
      if (!CharFitsRunKind(text[i], r.kind)) return false;
    covered += r.length;
    at = r.Next();
  }
  // A line without text must still have exactly one run, which EndLine supplies when the file gave
  // none.
  return covered == text.size() && (text.size() || runs == 1);
}

// Fills in what an empty line lacks, drops uncovered object characters, checks the line and adds
// its height to the document. On failure the line stays open, so that Abandon finds it.
bool DocumentReader::EndLine() {
  if (!lineOpen_) return false;
  LineRecord line = Current();
  if (line.firstRunOffset == 0) {
    if (!Run(kRunText, 0, 0, 0, 0)) return false;
    // Adding the run changed the stored record, so the copy is read again before it is used
    // further.
    line = Current();
  } else if (line.charCount == 0 && !line.text) {
    RunRecord first = ReadRunUnlocked(document_, heap_, line.FirstRun());
    if (first.kind != kRunText) {
      // In a line with no text, a first run of another kind is turned into an empty text run.
      first.kind = kRunText, first.length = 0;
      WriteRun(document_, heap_, line.FirstRun(), first);
      ReleaseLockCaches(document_, heap_);
    }
  }
  if ((line.flags & kLineHasAttributes) && !line.paragraphAttributes) {
    line.flags &= WORD(~kLineHasAttributes);
    PutCurrent(line);
  }
  // Has to come before the check, which would refuse these characters as not covered.
  RemoveUncoveredObjects(line_);
  if (!CheckLine(line_)) return false;
  AddDocumentHeight(state_, MeasureLineHeight(EngineContext{nullptr, document_, state_, heap_}, line_, TRUE));
  lineOpen_ = false;
  UpdateLineKind(Current());
  return true;
}

// Decides from the line just closed which kind the next one starts with. From 2.3 on, kinds 3, 7
// and 8 lead back to 0, other kinds lead to 2, and 0 changes nothing. Older documents need their
// list lines converted first.
void DocumentReader::UpdateLineKind(const LineRecord& closed) {
  if (!Before(2, 3)) {
    BYTE k = closed.lineKind;
    if (k == 3 || k == 7 || k == 8) kindState_ = 0;
    else if (k != 0) kindState_ = 2;
    return;
  }
  LineRecord line = closed;
  if (version_ == NativeVersion(2, 2, 97)) RepairV2297(line_, &line);
  ListConversion(line);
}

void DocumentReader::ChangeKindBefore(CellPos pos) {
  CellPos before = ReadLineUnlocked(document_, heap_, pos).Previous();
  if (before == kLastLine || before == CaretLine()) return;
  LineRecord p = ReadLineUnlocked(document_, heap_, before);
  // A 7 becomes 5 and anything else becomes 8.
  p.lineKind = p.lineKind == 7 ? 5 : 8;
  WriteLine(document_, heap_, before, p);
  ReleaseLockCaches(document_, heap_);
}

// Converts list lines of documents before 2.3 with two flags: a list is open, and an item has
// begun. For kinds 1, 2 and 4 in turn, the second line, if it has text, is stored as 7; the third
// line then changes that 7 to 5 and closes the list.
void DocumentReader::ListConversion(const LineRecord& closed) {
  switch (closed.lineKind) {
    case 0: break;
    case 1:
    case 6:
      if (listOpen_ && itemPending_) ChangeKindBefore(line_);
      itemPending_ = false;
      listOpen_ = true;
      kindState_ = 2;
      break;
    case 2:
      // Empty lines do not begin an item.
      if (listOpen_ && closed.charCount) {
        LineRecord line = Current();
        line.lineKind = 7;
        PutCurrent(line);
        kindState_ = 0;
        itemPending_ = true;
      }
      break;
    case 3:
      // Under V1() the line before is left as it is.
      if (!V1() && listOpen_ && itemPending_) ChangeKindBefore(line_);
      kindState_ = 0;
      listOpen_ = itemPending_ = false;
      break;
    case 4:
      if (listOpen_ && itemPending_) ChangeKindBefore(line_);
      listOpen_ = itemPending_ = false;
      kindState_ = 2;
      break;
    case 7:
    case 8: kindState_ = 0; break;
    default: kindState_ = 2; break;
  }
}

// Two faults of the documents of 2.2.97: list lines written in the wrong order or kind.
void DocumentReader::RepairV2297(CellPos pos, LineRecord* closed) {
  auto hasRunKind = [&](const LineRecord& line, WORD kind) {
    for (CellPos at = line.FirstRun(); at.offset != 0;) {
      RunRecord r = ReadRunUnlocked(document_, heap_, at);
      if (r.kind == kind) return true;
      at = r.Next();
    }
    return false;
  };
  if (closed->lineKind == 5 && hasRunKind(*closed, 37)) {
    // A line of kind 5 that contains a run of kind 37 becomes kind 2.
    closed->lineKind = 2;
  } else if (closed->lineKind == 4) {
    CellPos p = closed->Previous();
    if (p == kLastLine || p == CaretLine()) return;
    LineRecord before = ReadLineUnlocked(document_, heap_, p);
    // The partner is the line before or, if that one is not of kind 5, the one before it. Without
    // a run of kind 36 in it nothing changes.
    if (before.lineKind != 5) {
      p = before.Previous();
      if (p == kLastLine || p == CaretLine()) return;
      before = ReadLineUnlocked(document_, heap_, p);
    }
    if (!hasRunKind(before, 36)) return;
    LineRecord mine = *closed;
    // Contents trade places while each record keeps its own links, so the chain of lines stays
    // intact.
    auto swapContent = [](LineRecord* a, const LineRecord& b) {
      LineRecord kept = *a;
      *a = b;
      a->SetNext(kept.Next());
      a->SetPrevious(kept.Previous());
    };
    swapContent(closed, before);
    swapContent(&before, mine);
    closed->lineKind = 2;
    WriteLine(document_, heap_, p, before);
    ReleaseLockCaches(document_, heap_);
  } else {
    return;
  }
  WriteLine(document_, heap_, pos, *closed);
  ReleaseLockCaches(document_, heap_);
}

// ---- Pictures and the header and footer ----

bool DocumentReader::Pictures(WORD tag, WORD length) {
  // A chained tag is handled like its single form; the difference lies in where the data size
  // comes from, the record length or the picture's own header.
  bool chained = tag == IWD_DIBCHAIN || tag == IWD_METAFILECHAIN || tag == IWD_OLDDIBCHAIN;
  WORD single = tag == IWD_DIBCHAIN        ? WORD(IWD_DIB)
                : tag == IWD_METAFILECHAIN ? WORD(IWD_METAFILE)
                : tag == IWD_OLDDIBCHAIN   ? WORD(IWD_OLDDIB)
                                           : tag;
  ChainReader chain(stream_, length, chained, tag, tag);
  if (!lineOpen_) return false;
  PictureObject picture{};
  size_t used = 0;
  if (!PictureHead(single, &chain, &picture, &used)) return false;
  HGLOBAL dib = nullptr;
  HMETAFILE metafile = nullptr;
  if (single == IWD_DIB) {
    DWORD headerSize;
    if (!chain.Read(&headerSize, 4)) return false;
    used += 4;
    // In a single record the image is whatever the head left over: with length 1000 and 100 bytes
    // used, 900 remain. The minimum keeps the difference from wrapping below zero.
    dib = chained ? chain.ReadRest() : chain.ReadBlock(uint64_t(length) - std::min<size_t>(used, length));
    if (!dib) return false;
    if (!IsUsableDib(dib)) {
      // In a single record an unusable image is no error: the picture keeps its place in the line
      // without an image.
      GlobalFree(dib);
      dib = nullptr;
      // A chain's size comes from its header: one that does not hold it contradicts itself.
      if (chained) return false;
    }
  } else if (single == IWD_METAFILE) {
    DWORD m;
    if (!chain.Read(&m, 4)) return false;
    used += 4;
    // A chain takes its byte count from this word, a single record from its remaining length.
    uint64_t n = chained ? m : uint64_t(length) - std::min<size_t>(used, length);
    HGLOBAL bits = chain.ReadBlock(n);
    if (!bits || !chain.Ended()) {
      if (bits) GlobalFree(bits);
      return false;
    }
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(bits));
    // The call copies the bits into a metafile of its own, so the block can be freed right after.
    metafile = data && n ? SetMetaFileBitsEx(UINT(n), data) : nullptr;
    GlobalUnlock(bits);
    GlobalFree(bits);
  } else {
    BYTE head[32];
    if (!chain.Read(head, sizeof head)) return false;
    LONG width, height, widthBytes;
    WORD planes, bitsPixel;
    // The old form has a 32-byte head with width at 4, height at 8, bytes per row at 12, planes at
    // 16 and bits per pixel at 18.
    std::memcpy(&width, head + 4, 4), std::memcpy(&height, head + 8, 4), std::memcpy(&widthBytes, head + 12, 4);
    std::memcpy(&planes, head + 16, 2), std::memcpy(&bitsPixel, head + 18, 2);
    uint64_t n = chained
                     ? uint64_t(std::max<LONG>(planes, 0)) * std::max<LONG>(widthBytes, 0) * std::max<LONG>(height, 0)
                     : uint64_t(length) - std::min<size_t>(used + 32, length);
    HGLOBAL bits = chain.ReadBlock(n);
    if (!bits || !chain.Ended()) {
      if (bits) GlobalFree(bits);
      return false;
    }
    // One plane of 10 rows at 4 bytes needs 40 bytes. If the record holds 30, or the product is 0
    // or above kPictureBytesMax, no bitmap is made and the picture stays without an image.
    uint64_t needed = uint64_t(std::max<LONG>(planes, 0)) * std::max<LONG>(widthBytes, 0) * std::max<LONG>(height, 0);
    if (needed && needed <= n && needed <= kPictureBytesMax && width > 0 && width <= 0x7FFF) {
      const void* data = GlobalLock(bits);
      HBITMAP bitmap = CreateBitmap(width, height, planes, bitsPixel, data);
      GlobalUnlock(bits);
      // The bitmap is just a step on the way to the DIB and is deleted once converted.
      if (bitmap) dib = DibFromBitmap(bitmap), DeleteObject(bitmap);
    }
    GlobalFree(bits);
  }
  // The document has to know every image handle its pictures use. One that cannot be registered is
  // released at once, and the picture goes on without it.
  if (dib && !RegisterDocumentHandle(&document_->dibs, dib)) GlobalFree(dib), dib = nullptr;
  if (metafile && !RegisterDocumentHandle(&document_->metafiles, metafile))
    DeleteMetaFile(metafile), metafile = nullptr;
  picture.dib = UINT64(ULONG_PTR(dib));
  picture.metafile = UINT64(ULONG_PTR(metafile));
  TextHandle object = TextHeapAlloc(heap_, sizeof(PictureObject));
  auto* stored = object ? static_cast<PictureObject*>(TextHeapLock(heap_, object)) : nullptr;
  if (!stored) return false;
  *stored = picture;
  TextHeapUnlock(heap_, object);
  if (!AppendRun(kRunPicture, 1, picture.style, 0, picture.font, object)) return TextHeapFree(heap_, object), false;
  return true;
}

// Fills the picture record from whichever head the version and tag imply, and reports the bytes
// read so that the caller can work out the size of the image data.
bool DocumentReader::PictureHead(WORD single, ChainReader* chain, PictureObject* picture, size_t* used) {
  if (single == IWD_OLDDIB && V1() && Before(1, 10)) {
    BYTE h[24];
    if (!chain->Read(h, sizeof h)) return false;
    *used = sizeof h;
    // In this 24-byte head, style and font slot share the first byte, and the two heights take one
    // byte each.
    picture->style = StyleOfPacked(h[0]);
    picture->colour = MapColourV1(h[1]);
    std::memcpy(&picture->displayWidth, h + 2, 2);
    picture->heightAbove = h[4];
    picture->heightBelow = h[5];
    std::memcpy(&picture->naturalWidth, h + 16, 8);
    picture->font = SlotFont(BYTE(h[0] >> 6), picture->style);
    return true;
  }
  size_t size = single == IWD_DIB ? PictureRecordSize(version_) : single == IWD_METAFILE ? 72 : 32;
  if (!chain->Read(picture, size)) return false;
  *used = size;
  // Handles of the process that wrote the file mean nothing here.
  picture->dib = 0, picture->metafile = 0;
  // Shorter records end before these fields, so they are set to 0 explicitly.
  if (size <= 40) std::memset(picture->placeable, 0, sizeof picture->placeable), picture->reserved = 0;
  if (size == 32) picture->sizeOption = 0;
  if (V1()) picture->colour = MapColourV1(picture->colour);
  picture->font = FontIndex(picture->font);
  return true;
}

// The payload is a native document of its own, which the header or footer editor loads through the
// same message an outside caller would use. Inserts, and windows without such an editor, skip it.
bool DocumentReader::HeaderFooter(WORD tag, WORD length) {
  bool header = tag == IWD_PAGEHEADER || tag == IWD_PAGEHEADERCHAIN;
  bool chained = tag == IWD_PAGEHEADERCHAIN || tag == IWD_PAGEFOOTERCHAIN;
  ChainReader chain(stream_, length, chained, tag, tag);
  HWND editor = header ? state_->headerEditor : state_->footerEditor;
  if (insert_ || !(state_->windowFlags & kWindowHeaderFooter) || !editor || !IsWindow(editor)) return chain.Skip();
  DWORD count;
  if (!chain.Read(&count, 4)) return false;
  HGLOBAL block = chained ? chain.ReadRest() : chain.ReadBlock(uint64_t(length) - std::min<WORD>(length, 4));
  if (!block) return false;
  LRESULT answer = SendMessageW(editor, IWM_LOADNATIVEFILE2, 0, LPARAM(block));
  // SendMessageW returns after the editor has finished loading, so the block is no longer needed.
  GlobalFree(block);
  // If the inner document cannot be loaded, the outer read fails too.
  return answer != 0;
}

// ---- The read ----

void DocumentReader::Abandon() {
  if (!lineOpen_) return;
  if (lineIsNew_) {
    // The open line is the one right before the caret line. Unlinking it also reverses its share
    // of the height, line count and page count.
    BOOL page = FALSE;
    AddDocumentHeight(state_, -UnlinkPreviousLine(document_, heap_, CaretLine(), &page));
    --state_->lineCount;
    if (page && state_->pageCount) --state_->pageCount;
  } else {
    // The caret line's first half gets back what it held before the record.
    RunRecord run = ReadRunUnlocked(document_, heap_, run_);
    for (CellPos next = run.Next(); next.offset != 0;) {
      RemoveRun(document_, heap_, line_, run_, FALSE);
      next = ReadRunUnlocked(document_, heap_, run_).Next();
    }
    run = ReadRunUnlocked(document_, heap_, run_);
    run.length = mergedRunLength_;
    WriteRun(document_, heap_, run_, run);
    ReleaseLockCaches(document_, heap_);
    LineRecord line = Current();
    line.charCount = mergedCount_;
    PutCurrent(line);
  }
  lineOpen_ = false;
}

// Merges field definitions and names and passes over other records, leaving lines and caret alone.
// Reaching IWD_END is success; a stream that stops earlier is broken.
DWORD DocumentReader::ReadFieldRecords() {
  for (;;) {
    WORD tag, length;
    if (!ReadHead(stream_, &tag, &length)) return kReadBroken;
    if (tag == IWD_END) return 0;
    if (tag == IWD_WIDETEXT || tag == IWD_WIDETEXTCHAIN) {
      if (!WideText(tag, length)) return kReadBroken;
      continue;
    }
    bool field =
        tag == IWD_FIELDDEF || tag == IWD_FIELDNAME || (V1() && (tag == IWD_OLDFIELDDEF || tag == IWD_OLDFIELDNAME));
    if (!field) {
      // A skipped record may have a wide text behind it, which must not end up in the last field's
      // text.
      wide_ = {};
      if (!SkipPayload(stream_, length)) return kReadBroken;
      continue;
    }
    std::vector<BYTE> payload;
    if (!ReadPayload(stream_, length, &payload)) return kReadBroken;
    wide_ = {};
    bool ok = V1() ? ApplyV1(tag, payload) : MergeField(tag, payload);
    if (!ok) return kReadBroken;
  }
}

DWORD DocumentReader::ReadDocument(ProgressRecord* progress) {
  // Holds until a units record says otherwise; Finish converts back to the document's own units.
  state_->unitsPerInch = kDefaultUnitsPerInch;
  // With a count of 0, or one that is negative as a signed number, no records are read and only
  // Finish runs.
  if (LONG(lineGroups_) > 0) {
    // Progress moves about once per percent: 250 groups give a step of 2, and 40 groups a step of
    // 1.
    DWORD step = std::max<DWORD>(lineGroups_ / 100, 1);
    ShowProgressPercent(window_, state_, progress, 0);
    for (bool ended = false; !ended;) {
      WORD tag, length;
      DWORD before = state_->lineCount;
      if (!ReadHead(stream_, &tag, &length) || !ApplyRecord(tag, length, &ended)) {
        Abandon();
        return kReadBroken;
      }
      DWORD done = state_->lineCount - savedLineCount_;
      // Records that add no line do not redraw the progress; 50 lines done of 200 show 25.
      if (state_->lineCount != before && done % step == 0)
        ShowProgressPercent(window_, state_, progress,
                            UINT(std::min<uint64_t>(uint64_t(done) * 100 / lineGroups_, 100)));
    }
    // An end record inside an open line group counts as broken.
    if (lineOpen_) {
      Abandon();
      return kReadBroken;
    }
  }
  return Finish() ? 0 : kReadBroken;
}

// Joins the caret line to the last line read, then restores units and caret format and brings
// height and caret position up to date. The restoring happens even when the join fails.
bool DocumentReader::Finish() {
  CellPos caret = CaretLine();
  LineRecord last = ReadLineUnlocked(document_, heap_, ReadLineUnlocked(document_, heap_, caret).Previous());
  // Taken before the join, so that the joined line can keep the look of the last line read.
  WORD alignment = last.flags & kLineAlignment, spacing = last.flags & kLineSpacing;
  DWORD added = state_->lineCount - savedLineCount_;
  // At column 0, deleting the character before the caret removes the line break, which is what
  // joins the two lines.
  state_->caretColumn = 0;
  state_->caretLine = savedCaretLine_ + added;
  bool joined = added == 0 ||
                DeleteCharBeforeCaret(EngineContext{window_, document_, state_, heap_, selection_, metrics_}, 0) != 0;
  if (state_->unitsPerInch != savedUnits_) {
    // Page values just read are still in the file's units and must be converted before the old
    // units return. An insert read none.
    if (!insert_) RescalePageFields(state_, savedUnits_);
    state_->unitsPerInch = savedUnits_;
  }
  savedFormat_.RestoreTo(state_);
  // The steps of reading may mark the document as modified; a read leaves it unmarked.
  state_->stateFlags &= WORD(~kStateModified);
  if (!joined) return false;
  caret = CaretLine();
  LineRecord line = ReadLineUnlocked(document_, heap_, caret);
  if (added) {
    line.flags = WORD((line.flags & ~(kLineAlignment | kLineSpacing)) | alignment | spacing);
    WriteLine(document_, heap_, caret, line);
    ReleaseLockCaches(document_, heap_);
  }
  Add64(&state_->documentHeightLow, MeasureLineHeight(EngineContext{nullptr, document_, state_, heap_}, caret, FALSE),
        &state_->documentHeightLow);
  state_->caretX = CaretColumnToX(EngineContext{nullptr, document_, state_, heap_});
  state_->tabTableAnnounce = LONG(line.paragraphAttributes);
  NotifyTabTable(EngineContext{window_, document_, state_, heap_}, ReadLineUnlocked(document_, heap_, caret));
  return true;
}

// Answers 0 on success and another code otherwise. With kReadFieldData it merges fields only,
// showing no progress and skipping Finish.
DWORD ReadNativeDocument(const EngineContext& ctx, const void* source, BOOL insert, WORD flags) {
  EditState* state = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  FileStream stream;
  NativeHead head;
  // When the stream cannot be opened the document has not been touched yet.
  if (DWORD opened = OpenNativeDocument(&stream, source, flags & kReadFromMemory, &head)) return opened;
  // These two slots hold plain numbers, not text handles like those that Info stores.
  if (head.hasVersion) state->documentInfo[10] = head.version;
  if (head.hasCounter) state->documentInfo[9] = head.saveCounter;
  // Stands in when the caller gives no metrics. The reader keeps a pointer into it, so it has to
  // outlive the reader.
  PageMetricsRecord own{};
  if (!metrics) {
    GetPageMetrics(state->deviceIndex, &own);
    metrics = &own.metrics;
  }
  DocumentReader reader(EngineContext{ctx.window, ctx.document, state, ctx.heap, ctx.selection, metrics}, insert, flags,
                        &stream, head);
  if (flags & kReadFieldData) {
    DWORD result = reader.ReadFieldRecords();
    FileStream::Close(&stream);
    return result;
  }
  ProgressRecord progress{};
  ShowProgressText(ctx.window, state, &progress, IDS_PROGRESS_LOAD);
  DWORD result = reader.ReadDocument(&progress);
  ClearProgressText(ctx.window, state, &progress);
  FileStream::Close(&stream);
  return result;
}

}  // namespace richpane
