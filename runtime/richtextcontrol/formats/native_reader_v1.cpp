// The records of native documents of versions 1.0 to 1.13: four font slots, lines and runs of
// their own, short object heads, line kinds marked by objects and short field records.
#include "editor/editing.h"
#include "font_table.h"
#include "layout/downward.h"
#include "lines.h"
#include "measures.h"
#include "native_reader_state.h"
#include "native_writer.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

constexpr WORD kLineFlag40 = 0x0040;

// Style bits in bits 0-5 and the font slot in bits 6-7 of one byte, before 1.10.
BYTE StyleOf(BYTE packed) { return BYTE(packed & 0x3F); }
// Two bits give 0 to 3, which matches the four entries of slots_. A packed byte of 0xC5 is slot 3
// with style 5.
BYTE SlotOf(BYTE packed) { return BYTE(packed >> 6); }

bool IsWordChar(WCHAR c) { return c > 32 && c != u'-'; }

}  // namespace

// Before 1.9 the indices 1 to 7 followed another order, so 1 becomes 5 and 7 becomes 14. Index 0,
// indices from 8 up and later versions pass through unchanged.
BYTE DocumentReader::MapColourV1(BYTE colour) const {
  static constexpr BYTE kMap[8] = {0, 5, 6, 3, 2, 1, 4, 14};
  return Before(1, 9) && colour >= 1 && colour <= 7 ? kMap[colour] : colour;
}

// The lookup gets a style but no format, so the slot's font is made the caret font first; callers
// are left with that caretFont. If no font can be had, the parent is told and entry 0 is used, so
// reading goes on.
WORD DocumentReader::SlotFont(BYTE slot, BYTE style) {
  state_->caretFont = slots_[slot & 3];
  WORD found = document_->fontTable->FindOrAdd(nullptr, style, kMeasureScreen);
  if (found != kNoFont) return found;
  NotifyParent(window_, IWN_FONTERROR, state_);
  return 0;
}

// False means a record too short or out of range, or a step that failed. Tags not listed here are
// passed over as read.
bool DocumentReader::ApplyV1(WORD tag, const std::vector<BYTE>& p) {
  switch (tag) {
    // An insertion keeps the page settings of the document it goes into. Files before 1.4.102 hold
    // the short page record that PageV1 reads.
    case IWD_PAGE: return insert_ || (Before(1, 4, 102) ? PageV1(p) : Page(p));
    case IWD_FONT: return FontV1(p);
    case IWD_OLDFONT:
    case IWD_OLDFONT + 1:
    case IWD_OLDFONT + 2:
    case IWD_OLDFONT + 3: return OldFont(WORD(tag - IWD_OLDFONT), p);
    case IWD_OLDLINE:
    case IWD_LINE: return LineV1(tag, p);
    case IWD_OLDTEXTRUN: {
      // From 1.10 on the run names a font by number. Older records pack a font slot into the style
      // byte and keep the length at offset 6. In both layouts the FieldAt checks come first, so
      // the single bytes are read only once the record is known to reach past them.
      if (!Before(1, 10)) {
        WORD length, font;
        if (!FieldAt(p, 1, &length) || !FieldAt(p, 5, &font) || p[0] > 4) return false;
        return Run(p[0], length, p[3], MapColourV1(p[4]), FontIndex(font));
      }
      WORD length;
      if (!FieldAt(p, 6, &length) || p[0] > 4) return false;
      BYTE style = StyleOf(p[4]);
      return Run(p[0], length, style, MapColourV1(p[5]), SlotFont(SlotOf(p[4]), style));
    }
    case IWD_RUN: {
      WORD kind, length, font;
      if (!FieldAt(p, 0, &kind) || !FieldAt(p, 2, &length) || !FieldAt(p, 6, &font) || kind > 4) return false;
      return Run(kind, length, p[4], p[5], FontIndex(font));
    }
    // The kind is one byte here, so the head starts at 1, and its layout depends on the version.
    // In IWD_OBJECTRUN the kind is a word and the head is always the ten-byte one.
    case IWD_OLDOBJECTRUN: return !p.empty() && ObjectRunV1(p[0], p, 1, Before(1, 10));
    case IWD_OBJECTRUN: {
      WORD kind;
      return FieldAt(p, 0, &kind) && ObjectRunV1(kind, p, 2, false);
    }
    case IWD_PARAATTR: return Attributes(p);
    case IWD_ENDLINE: return EndLine();
    case IWD_OLDFIELDDEF:
    case IWD_OLDFIELDNAME:
    case IWD_FIELDDEF:
    case IWD_FIELDNAME: return (flags_ & kReadSkipFields) || MergeFieldV1(tag, p);
    default: return true;
  }
}

bool DocumentReader::MergeFieldV1(WORD tag, const std::vector<BYTE>& p) {
  switch (tag) {
    // These two records hold the field id in a single byte. A name record of fewer than two bytes
    // has no text and is accepted without effect.
    case IWD_OLDFIELDDEF: return p.size() >= 8 && FieldDefinition(SHORT(p[0]), p, 8, true);
    case IWD_OLDFIELDNAME: return p.size() < 2 || FieldName(SHORT(p[0]), p, 1);
    default: return MergeField(tag, p);
  }
}

// The five words are pixels of the file's reference device. They are first rescaled to the current
// device, and the unit values are then derived from the rescaled pixels, so both sets describe the
// same page.
bool DocumentReader::PageV1(const std::vector<BYTE>& p) {
  WORD v[5];
  if (!FieldAt(p, 0, &v)) return false;
  EditState* s = state_;
  auto units = [&](LONG pixels, WORD resolution) { return WORD(ScaleMirrored(pixels, s->unitsPerInch, resolution)); };
  s->leftMargin = WORD(RescaleX(v[0]));
  s->topMargin = WORD(RescaleY(v[1]));
  s->textWidth = WORD(RescaleX(v[2]));
  s->textHeight = WORD(RescaleY(v[3]));
  // Rescaling rounds down: a tab of 1 pixel at 600 dpi would become 0 at 300 dpi, hence the
  // minimum of 1.
  s->defaultTab = WORD(std::max<LONG>(RescaleX(v[4]), 1));
  s->leftMarginUnits = units(s->leftMargin, metrics_->dpiX);
  s->topMarginUnits = units(s->topMargin, metrics_->dpiY);
  s->textWidthUnits = units(s->textWidth, metrics_->dpiX);
  s->textHeightUnits = units(s->textHeight, metrics_->dpiY);
  s->defaultTabUnits = units(s->defaultTab, metrics_->dpiX);
  return true;
}

// Font records fill fonts_ in file order, so the font count must have been read before, and a
// record beyond that count fails the read.
bool DocumentReader::FontV1(const std::vector<BYTE>& p) {
  WORD size;
  LOGFONTW font;
  BYTE style;
  if (!fontCountRead_ || fontsRead_ >= fonts_.size() || !FieldAt(p, 0, &size) || !FieldAt(p, 2, &font) ||
      !FieldAt(p, 2 + sizeof font, &style))
    return false;
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  StoredFontItem& item = fonts_[fontsRead_];
  item.reference = CharFormat{};
  item.reference.size = size;
  item.reference.font = font;
  Rescale(&item.reference);
  // For 1.10 builds up to 97 the style byte, not the stored LOGFONTW, decides weight, italic,
  // underline and strikeout. Width 0 lets the font mapper choose the width to suit the height.
  if (VersionMinor(version_) == 10 && VersionBuild(version_) <= 97) {
    LOGFONTW& f = item.reference.font;
    f.lfWidth = 0;
    f.lfItalic = (style & kStyleItalic) != 0;
    f.lfUnderline = (style & kStyleUnderline) != 0;
    f.lfStrikeOut = (style & kStyleStrikeOut) != 0;
    f.lfWeight = (style & kStyleBold) ? 700 : 400;
  }
  item.style = style;
  item.index = -1;
  ++fontsRead_;
  return true;
}

// Unlike FontV1, this resolves the font at once, because old runs refer to the slot and not to an
// item of fonts_. The caller's four case labels keep slot within 0 to 3.
bool DocumentReader::OldFont(WORD slot, const std::vector<BYTE>& p) {
  CharFormat format{};
  if (!FieldAt(p, 0, &format.font)) return false;
  format.font.lfFaceName[LF_FACESIZE - 1] = 0;
  Rescale(&format);
  state_->caretStyle = 0;
  WORD found = document_->fontTable->FindOrAdd(&format, 0, kMeasurePrinter);
  if (found == kNoFont) {
    NotifyParent(window_, IWN_FONTERROR, state_);
    found = 0;
  }
  slots_[slot] = found;
  return true;
}

bool DocumentReader::LineV1(WORD tag, const std::vector<BYTE>& p) {
  WORD flags = 0;
  FieldAt(p, 0, &flags);
  // Flag bits are dropped when the file is older than the version from which they are accepted. A
  // 1.4.100 line loses all three, a 1.12.32 line only kLineProtected, and a 1.12.33 line none.
  if (tag == IWD_OLDLINE) {
    BYTE minor = VersionMinor(version_), build = VersionBuild(version_);
    if (minor < 4 || (minor == 4 && build < 101)) flags &= WORD(~kLineHidden);
    if (minor < 5) flags &= WORD(~(LINE_PAGEEND | kLineProtected));
    else if (minor < 12 || (minor == 12 && build == 32)) flags &= WORD(~kLineProtected);
  }
  // LINE_TAGGED goes with an extra list, which the line does not have yet; LineKindMarker sets the
  // bit again once it has stored one.
  flags &= WORD(~(LINE_TAGGED | kLineHostHidden));
  if ((flags & kLineEndMask) == kLineEndMask) flags &= WORD(~kLineEndNotParagraph);
  std::vector<BYTE> line = p;
  if (line.size() >= 2) std::memcpy(line.data(), &flags, 2);
  // Worked out before Line runs, since it depends on the caret column and merged_, the state that
  // the line is about to be applied to.
  bool newLine = !(state_->caretColumn != 0 && !merged_);
  if (!Line(line)) return false;
  if (newLine) {
    LineRecord record = Current();
    record.flags &= WORD(~kLineFlag40);
    PutCurrent(record);
  }
  if (tag == IWD_OLDLINE && Before(1, 10, 98)) return SoftBreakBlanks();
  return true;
}

// Documents before 1.10.98 stored a soft break after a word without its blank.
bool DocumentReader::SoftBreakBlanks() {
  // The text is copied so that the heap lock is released before InsertBlankV1 edits the document.
  // The two softBreak flags carry what the previous line ended with into this call.
  LineRecord line = Current();
  std::u16string text;
  if (line.text && line.charCount)
    if (auto* chars = static_cast<const char16_t*>(TextHeapLock(heap_, line.text))) {
      text.assign(chars, line.charCount);
      TextHeapUnlock(heap_, line.text);
    }
  CellPos before = line.Previous();
  bool mayInsert = lineIsNew_ && !(before == CaretLine()) && !(before == kLastLine);
  // If the previous line ended in "foo" and this one starts with "bar", the previous line becomes
  // "foo ". A line starting with a hyphen or a control character gets no blank before it.
  if (softBreak1_) {
    if (mayInsert && !text.empty() && text[0] >= 32 && text[0] != u'-' && !InsertBlankV1(before, false)) return false;
  } else if (softBreak2_) {
    // Here the word before the break ended a marked range, so the first range start in this line
    // is looked up and the character after it is tested. The blank then goes inside the earlier
    // range, before its end mark.
    size_t mark = text.find(kCharRangeStart);
    if (mayInsert && mark != std::u16string::npos && mark + 1 < text.size() && text[mark + 1] >= 32 &&
        text[mark + 1] != u'-' && !InsertBlankV1(before, true))
      return false;
  }
  // The flags serve one line only. They are cleared even if nothing was inserted, then set anew
  // from the end of this line, provided it ends without ending a paragraph.
  softBreak1_ = softBreak2_ = false;
  if (text.empty() || (line.flags & kLineEndMask) != kLineEndNotParagraph) return true;
  size_t n = text.size();
  if (IsWordChar(text[n - 1])) softBreak1_ = true;
  else softBreak2_ = n > 2 && text[n - 1] == kCharRangeEnd && IsWordChar(text[n - 2]);
  return true;
}

// The blank goes in at the line's end, or before its last character (a marked range's end), in a
// run of text or of marked text; the caret is put back afterwards.
bool DocumentReader::InsertBlankV1(CellPos pos, bool beforeLast) {
  LineRecord line = ReadLineUnlocked(document_, heap_, pos);
  // On an empty line the column below would wrap from 0 to 65535.
  if (beforeLast && line.charCount == 0) return true;
  WORD block = state_->caretLineBlock, offset = state_->caretLineOffset, column = state_->caretColumn;
  state_->caretLineBlock = pos.block, state_->caretLineOffset = pos.offset;
  state_->caretColumn = WORD(line.charCount - (beforeLast ? 1 : 0));
  int done =
      InsertBlankAtCaret(EngineContext{window_, document_, state_, heap_}, beforeLast ? kRunInRange : kRunText, FALSE);
  // Restored before the result is returned, so a failed insertion leaves the caret in place too.
  state_->caretLineBlock = block, state_->caretLineOffset = offset, state_->caretColumn = column;
  return done != 0;
}

// Both heads start with style and colour. The eight-byte one continues with width, count and
// attributes; the ten-byte one has a font number before the width, which moves the rest by two
// bytes.
bool DocumentReader::ObjectRunV1(WORD kind, const std::vector<BYTE>& p, size_t headAt, bool oldHead) {
  size_t headSize = oldHead ? 8 : 10;
  if (p.size() < headAt + headSize) return false;
  const BYTE* h = p.data() + headAt;
  FieldRecord head{};
  WORD n;
  if (oldHead) {
    head.head.style = StyleOf(h[0]);
    std::memcpy(&head.width, h + 2, 2);
    std::memcpy(&n, h + 4, 2);
    head.attributes = h[6];
  } else {
    head.head.style = h[0];
    std::memcpy(&head.width, h + 4, 2);
    std::memcpy(&n, h + 6, 2);
    head.attributes = h[8];
  }
  head.head.colour = MapColourV1(h[1]);
  head.textLength = n;
  head.lineCount = 1;
  // The characters must fill the rest of the record exactly, and a line must be open to take the
  // run.
  if (p.size() - headAt - headSize != n || !lineOpen_) return false;
  const BYTE* chars = h + headSize;
  bool unnamed = head.width == 0 && !(head.attributes & kFieldBound);
  if (unnamed && (kind == 8 || kind == 9)) return LineKindMarker(kind, chars, n);
  if (unnamed) kindState_ = 0;
  if (!IsObjectKind(kind)) return false;
  WORD font;
  std::memcpy(&font, h + 2, 2);
  // In the old head the word at offset 2 is the width, so the font comes from the slot bits of the
  // style byte instead.
  head.head.font = oldHead ? SlotFont(SlotOf(h[0]), head.head.style) : FontIndex(font);
  return ObjectRun(kind, head, chars, n);
}

// An object of kind 8 or 9 without width or name marks its line as a list line.
bool DocumentReader::LineKindMarker(WORD kind, const BYTE* chars, size_t n) {
  // The changes are made to a copy of the line record and take effect with PutCurrent at the end.
  LineRecord line = Current();
  line.lineKind = kind == 8 ? 1 : 3;
  line.level = 0;
  kindState_ = line.lineKind;
  if (n) {
    // The extra list: its count, six bytes carrying nothing, then the characters.
    TextHandle list = TextHeapAlloc(heap_, DWORD(8 + n));
    auto* bytes = list ? static_cast<BYTE*>(TextHeapLock(heap_, list)) : nullptr;
    if (bytes) {
      std::memset(bytes, 0, 8);
      WORD count = WORD(n);
      std::memcpy(bytes, &count, 2);
      std::memcpy(bytes + 8, chars, n);
      // The earlier list is freed only once the new one is filled. If memory runs out, the line
      // keeps its new kind but loses the tag, and reading continues.
      TextHeapUnlock(heap_, list);
      if (line.extraList) TextHeapFree(heap_, line.extraList);
      line.extraList = list;
      line.flags |= LINE_TAGGED;
    } else {
      if (list) TextHeapFree(heap_, list);
      line.flags &= WORD(~LINE_TAGGED);
    }
  }
  // The marker's own character goes.
  if (line.charCount && line.text)
    if (auto* text = static_cast<char16_t*>(TextHeapLock(heap_, line.text))) {
      // No run is added for the marker, so its character must leave the text. With charCount 5,
      // four characters move down by one and the count becomes 4.
      std::memmove(text, text + 1, size_t(line.charCount - 1) * 2);
      TextHeapUnlock(heap_, line.text);
      --line.charCount;
    }
  PutCurrent(line);
  return true;
}

}  // namespace richpane
