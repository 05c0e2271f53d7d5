/*
 * Exports a document as RTF by sending messages in a fixed order to a hidden child window, the
 * converter, which produces the output. RtfExport sends what precedes the text (fonts, colours,
 * document information, page), and BodyExport then sends the lines, runs, pictures and fields of
 * one editor. Header and footer are editors of their own: they receive IWM_EXPORTBODY and send
 * their bodies to the same converter through ExportEditorBody. The font map joins the two halves,
 * turning an editor's font index into the number announced in the font table, so it must be
 * complete before a body is sent. A zero answer to a message ends the export.
 */
#include "rtf_export.h"

#include "format_commands.h"
#include "rtf_import.h"

#include "cells.h"
#include "devices.h"
#include "editor/downward.h"
#include "editor/fields.h"
#include "font_table.h"
#include "layout/picture_drawing.h"
#include "layout/view.h"
#include "library.h"
#include "measures.h"
#include "native_records.h"
#include "qvbase.h"
#include "save_target.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"
#include "editor/engine_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace richpane {

using namespace engine_ids;

namespace {

// Goes as wParam with each converter message of a file export; a memory export sends kMemoryOutput
// instead.
constexpr WPARAM kFileOutput = 101;
// At 1440 twips to the inch these are 8.5 by 11 inches.
constexpr WORD kDefaultPaperWidth = 12240, kDefaultPaperHeight = 15840;  // twips

int32_t Family(BYTE pitchAndFamily) {
  // The low four bits hold the pitch and are masked off: 0x22, a swiss face of variable pitch, is
  // looked up as 0x20 and gives 1.
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return 3;
    case 0x20: return 1;
    case 0x30: return 2;
    case 0x40: return 4;
    case 0x50: return 5;
    default: return 7;
  }
}

// Size and style are not part of the key, so fonts that differ only in these share one RTF font
// number; the runs carry size and style themselves.
struct FontKey {
  ATOM face;
  WORD zero;
  DWORD charset;
  bool operator==(const FontKey&) const = default;
};

// Sends the parts that precede the body. SetConverter must come before the first Send, as
// converter_ starts out null.
class RtfExport {
 public:
  RtfExport(const EngineContext& ctx)
      : window_(ctx.window), document_(ctx.document), state_(ctx.state), heap_(ctx.heap), metrics_(ctx.metrics) {}

  // SendMessageW returns only after the message has been handled, which is why records and strings
  // on the stack can be passed by address.
  bool Send(UINT message, LPARAM lParam = 0) { return SendMessageW(converter_, message, wParam_, lParam) != 0; }
  void SetConverter(HWND converter, WPARAM wParam) { converter_ = converter, wParam_ = wParam; }

  // Document units to twips: with 100 units to the inch, 50 units are 720 twips.
  LONG Twips(LONG units) const { return ScaleMirrored(units, 1440, state_->unitsPerInch); }

  // The document's fonts as font entries, keyed by face and character set; the map gives each
  // font of the table its RTF number.
  bool Fonts(std::vector<FontKey>* keys, std::vector<WORD>* map) {
    FontTable* table = document_->fontTable;
    WORD count = table ? WORD(std::max<SHORT>(table->count, 0)) : 0;
    for (WORD i = 0; i < count; ++i) {
      FontEntry entry = table->EntryAt(i);
      FontMetrics* metrics = table->GetMetrics(i);
      // The font is copied so that the metrics can be unlocked at once. Without metrics it stays
      // zeroed, and the face name then comes from the atom.
      LOGFONTW font = metrics ? metrics->half[kPrinterHalf].font : LOGFONTW{};
      if (metrics) table->UnlockMetrics(i);
      if (!font.lfFaceName[0]) GetAtomNameW(entry.face, font.lfFaceName, LF_FACESIZE);
      // Each table font adds exactly one map entry, repeated keys included, so the map can be
      // indexed by the table's font index. Face A in two sizes followed by face B gives the map 0,
      // 0, 1.
      if (!AddFont(keys, FontKey{entry.face, 0, entry.charSet}, font, &map->emplace_back())) return false;
    }
    return true;
  }

  bool AddFont(std::vector<FontKey>* keys, FontKey key, const LOGFONTW& font, WORD* number) {
    // For a new key the distance to the end is the index it will have once added. It is taken
    // before push_back, which invalidates found.
    auto found = std::find(keys->begin(), keys->end(), key);
    *number = WORD(found - keys->begin());
    if (found != keys->end()) return true;
    keys->push_back(key);
    std::u16string face(font.lfFaceName);
    ConverterFontRecord record{
        *number, Family(font.lfPitchAndFamily), int32_t(face.size()), 0, face.data(), font.lfCharSet, 0};
    return Send(CVM_FONTENTRY, LPARAM(&record));
  }

  // The fonts an editor describes (IWM_GETFONTDESC), appended to the keys and the map.
  bool EditorFonts(HWND editor, std::vector<FontKey>* keys, std::vector<WORD>* map) {
    // Asks for fonts 0, 1, 2 and so on until the editor answers zero, so the entries follow the
    // editor's own font indexes. A missing or destroyed editor adds nothing and is no failure.
    for (WPARAM n = 0;; ++n) {
      CharFormat description{};
      if (!editor || !IsWindow(editor) || !SendMessageW(editor, IWM_GETFONTDESC, n, LPARAM(&description))) return true;
      // The face name is made an atom so that the key equals one from the font table for the same
      // face and character set.
      FontKey key{AddAtomW(description.font.lfFaceName), 0, description.font.lfCharSet};
      if (!AddFont(keys, key, description.font, &map->emplace_back())) return false;
    }
  }

  bool Colours() {
    if (!document_->colourTable) return true;
    if (!Send(CVM_COLORTABLE)) return false;
    // The entries go out in table order because runs send their colour index untranslated.
    for (WORD i = 0; i < state_->colourCount; ++i) {
      ConverterColorRecord record{i, document_->colourTable[i]};
      if (!Send(CVM_COLORENTRY, LPARAM(&record))) return false;
    }
    return Send(CVM_ENDTABLE);
  }

  std::u16string InfoText(int slot) {
    TextHandle handle = state_->documentInfo[slot];
    auto* chars = handle ? static_cast<const char16_t*>(TextHeapLock(heap_, handle)) : nullptr;
    if (!chars) return {};
    // Copied while the block is locked; the caller gets a string of its own, empty when there is
    // no text.
    std::u16string text = chars;
    TextHeapUnlock(heap_, handle);
    return text;
  }

  // "yyyy-MM-dd-hh.mm.ss" back into its numbers; an empty text gives no date words.
  static ConverterDateRecord ParseDate(const std::u16string& text) {
    ConverterDateRecord date{-1, -1, -1, -1, -1, -1};
    int32_t* parts[] = {&date.year, &date.month, &date.day, &date.hour, &date.minute, &date.second};
    // Each part starts at a fixed column and ends at the first character that is not a digit. A
    // text cut off after the month fills year and month and leaves the other four parts at -1.
    static constexpr size_t kStarts[] = {0, 5, 8, 11, 14, 17};
    for (size_t i = 0; i < 6 && kStarts[i] < text.size(); ++i) {
      uint32_t v = 0;
      for (size_t c = kStarts[i]; c < text.size() && text[c] >= u'0' && text[c] <= u'9'; ++c)
        v = v * 10 + (text[c] - u'0');
      *parts[i] = int32_t(uint16_t(v));
    }
    return date;
  }

  bool Info() {
    static constexpr UINT kTexts[] = {CVM_TITLE, CVM_SUBJECT, CVM_OPERATOR, CVM_AUTHOR, CVM_KEYWORDS, CVM_DOCCOMM};
    static constexpr UINT kDates[] = {CVM_CREATIM, CVM_REVTIM, CVM_PRINTIM};
    if (!Send(CVM_INFO)) return false;
    // Slots 0 to 5 hold texts in the order of kTexts, 6 to 8 dates in the order of kDates, and 9
    // and 10 are sent as plain values. Empty text and date slots send nothing.
    for (int slot = 0; slot < 6; ++slot) {
      if (!state_->documentInfo[slot]) continue;
      std::u16string text = InfoText(slot);
      ConverterStringRecord record{int32_t(text.size()), 0, text.data()};
      if (!Send(kTexts[slot], LPARAM(&record))) return false;
    }
    for (int slot = 6; slot < 9; ++slot) {
      if (!state_->documentInfo[slot]) continue;
      ConverterDateRecord date = ParseDate(InfoText(slot));
      if (!Send(kDates[slot - 6], LPARAM(&date))) return false;
    }
    return Send(CVM_VERSION, LPARAM(state_->documentInfo[9])) && Send(CVM_VERN, LPARAM(state_->documentInfo[10])) &&
           Send(CVM_ENDINFO);
  }

  // Paper and margins in twips: the printer's physical page, or a letter page without one.
  bool Page() {
    LONG paperWidth = kDefaultPaperWidth, paperHeight = kDefaultPaperHeight;
    // The physical size is in printer pixels: 5100 pixels at 600 dpi are 12240 twips.
    if (GetPrinterIC(state_->deviceIndex) && metrics_->physicalWidth > 0 && metrics_->physicalHeight > 0) {
      paperWidth = ScaleMirrored(metrics_->physicalWidth, 1440, metrics_->dpiX);
      paperHeight = ScaleMirrored(metrics_->physicalHeight, 1440, metrics_->dpiY);
    }
    LONG left = Twips(state_->leftMarginUnits), top = Twips(state_->topMarginUnits);
    // The right margin is what the left margin and the text leave of the paper: 12240 less 1440
    // and 9360 gives 1440. Without a set text width it is 0.
    LONG right = state_->textWidthUnits ? paperWidth - Twips(state_->textWidthUnits) - left : 0;
    LONG bottom = paperHeight - Twips(state_->textHeightUnits) - top;
    return Send(CVM_PAPERW, paperWidth) && Send(CVM_PAPERH, paperHeight) && Send(CVM_MARGL, left) &&
           Send(CVM_MARGR, right) && Send(CVM_MARGT, top) && Send(CVM_MARGB, bottom) &&
           Send(CVM_DEFTAB, Twips(state_->defaultTabUnits));
  }

  HWND window_;
  Document* document_;
  EditState* state_;
  TextHeap* heap_;
  const PageMetrics* metrics_;
  HWND converter_ = nullptr;
  WPARAM wParam_ = kFileOutput;
};

// The body of one editor, line by line.
class BodyExport {
 public:
  BodyExport(const EngineContext& ctx, const ExportRequest& request)
      : window_(ctx.window),
        document_(ctx.document),
        state_(ctx.state),
        heap_(ctx.heap),
        metrics_(ctx.metrics),
        request_(request) {}

  bool Send(UINT message, LPARAM lParam = 0) {
    return SendMessageW(request_.converter, message, request_.wParam, lParam) != 0;
  }

  bool Write(ProgressRecord* progress) {
    if (!Send(CVM_PARD)) return false;
    // The lines form a ring, so the one after kLastLine is the first.
    CellPos pos = ReadLineUnlocked(document_, heap_, kLastLine).Next();
    DWORD n = state_->lineCount;
    if (request_.flags & kExportSelection) {
      const Selection& s = request_.selection;
      bool firstEarlier =
          s.firstLine < s.secondLine || (s.firstLine == s.secondLine && s.firstColumn <= s.secondColumn);
      startColumn_ = firstEarlier ? s.firstColumn : s.secondColumn;
      endColumn_ = firstEarlier ? s.secondColumn : s.firstColumn;
      DWORD first = std::min(s.firstLine, s.secondLine);
      n = std::max(s.firstLine, s.secondLine) - first + 1;
      // Stops at kLastLine, so a start beyond the end cannot wrap round to the first line.
      for (DWORD i = 0; i < first && !(pos == kLastLine); ++i) pos = ReadLineUnlocked(document_, heap_, pos).Next();
    }
    DWORD step = std::max<DWORD>(n / 100, 1);
    // d counts from 1 because Line and Runs recognise the first and last exported line by
    // comparing it with 1 and n.
    for (DWORD d = 1; d <= n; ++d) {
      LineRecord line = ReadLineUnlocked(document_, heap_, pos);
      if (!Line(pos, line, d, n)) return false;
      if (progress && d % step == 0) ShowProgressPercent(window_, state_, progress, UINT(uint64_t(d) * 100 / n));
      // Ends the walk when the count is larger than the number of lines present; following the
      // link would start again at the top.
      if (pos == kLastLine) break;
      pos = line.Next();
    }
    return true;
  }

 private:
  ConverterRunRecord Format(WORD fontIndex, BYTE colour) {
    ConverterRunRecord run{};
    FontTable* table = document_->fontTable;
    FontEntry entry = table->EntryAt(fontIndex);
    // The map belongs to the editor being exported; without one, each run uses font 0.
    run.font = request_.map ? request_.map[fontIndex] : 0;
    run.size = entry.size / 2;
    run.colour = colour;
    if (FontMetrics* m = table->GetMetrics(fontIndex)) {
      run.charset = m->half[kPrinterHalf].font.lfCharSet;
      const TEXTMETRICW& tm = m->half[kPrinterHalf].text;
      // Half the ascent less the descent, in twips: an ascent of 80 and a descent of 20 pixels at
      // 600 dpi give 20 pixels, or 48 twips. Lowered is tested first and wins if both bits are
      // set.
      LONG shift = ScaleMirrored(tm.tmAscent / 2 - tm.tmDescent, 1440, metrics_->dpiY);
      if (entry.style & kStyleLowered) run.lower = shift;
      else if (entry.style & kStyleRaised) run.raise = shift;
      table->UnlockMetrics(fontIndex);
    }
    // Pairs each style bit of the font table with the flag of the converter's run record.
    static constexpr std::pair<BYTE, int32_t> kStyles[] = {{kStyleItalic, kRunItalic},
                                                           {kStyleBold, kRunBold},
                                                           {kStyleStrikeOut, kRunStrike},
                                                           {kStyleUnderline, kRunUnderline}};
    for (auto [style, flag] : kStyles)
      if (entry.style & style) run.styleFlags |= flag;
    return run;
  }

  // Sends the tabs and indents of the line. A bracket end can turn *paragraphEnd on, but nothing
  // here turns it off.
  bool Attributes(const LineRecord& line, bool* paragraphEnd) {
    if (!(line.flags & kLineHasAttributes) || !line.paragraphAttributes) {
      lastAttributes_ = 0;
      return true;
    }
    if (line.paragraphAttributes == lastAttributes_) return true;
    lastAttributes_ = line.paragraphAttributes;
    const BYTE* record = static_cast<const BYTE*>(TextHeapLock(heap_, line.paragraphAttributes));
    if (!record) return true;
    // The entries are copied out so that the heap block is not locked while messages are sent. The
    // first byte of the record is their count, and they start at kAttributesHead.
    std::vector<TabEntry> entries;
    for (size_t i = 0; i < record[0]; ++i) {
      TabEntry e;
      std::memcpy(&e, record + kAttributesHead + i * sizeof e, sizeof e);
      entries.push_back(e);
    }
    TextHeapUnlock(heap_, line.paragraphAttributes);
    bool leftWritten = false;
    // Kept in document units, because the first-line indent is sent relative to it.
    LONG left = 0;
    auto twips = [&](LONG units) { return ScaleMirrored(units, 1440, state_->unitsPerInch); };
    for (size_t i = 0; i < entries.size(); ++i) {
      const TabEntry& e = entries[i];
      bool ok = true;
      switch (e.kind) {
        case kIndentLeft:
          // Only the first left indent is sent; leftWritten also stops one that the first-line
          // case has already sent.
          if (!leftWritten) ok = Send(CVM_LI, twips(e.unitPosition)), leftWritten = true, left = e.unitPosition;
          break;
        // Stored as a position from the left edge but sent as a distance from the right one:
        // position 500 in a text width of 600 goes out as 100 units.
        case kIndentRight: ok = Send(CVM_RI, twips(state_->textWidthUnits - e.unitPosition)); break;
        case kIndentFirst: {
          if (!leftWritten) {
            auto next = std::find_if(entries.begin() + long(i), entries.end(),
                                     [](const TabEntry& t) { return t.kind == kIndentLeft; });
            if (next != entries.end()) ok = Send(CVM_LI, twips(next->unitPosition)), left = next->unitPosition;
            leftWritten = true;
          }
          ok = ok && Send(CVM_FI, twips(e.unitPosition - left));
          break;
        }
        // The alignment message has to precede the position, since in RTF it applies to the tab
        // stop that follows it.
        case kTabRight: ok = Send(CVM_TQR) && Send(CVM_TX, twips(e.unitPosition)); break;
        case kTabCentred: ok = Send(CVM_TQC) && Send(CVM_TX, twips(e.unitPosition)); break;
        case kTabDecimal: ok = Send(CVM_TQDEC) && Send(CVM_TX, twips(e.unitPosition)); break;
        default:
          // A bracket end closes the paragraph even on a line not flagged as a paragraph end. Its
          // position still goes out as an ordinary tab stop.
          if (e.kind == kBracketEnd && !(line.flags & kLineParagraphEnd)) *paragraphEnd = true;
          ok = Send(CVM_TX, twips(e.unitPosition));
          break;
      }
      if (!ok) return false;
    }
    return true;
  }

  // Paragraph settings go out before the text and the line end after it, with a page break last.
  bool Line(CellPos pos, const LineRecord& line, DWORD d, DWORD n) {
    static constexpr UINT kAlignments[] = {CVM_QL, CVM_QR, CVM_QC, CVM_QJ};
    if (!Send(kAlignments[line.flags & kLineAlignment])) return false;
    WORD spacing = line.flags & kLineSpacing;
    if (spacing == 0x100 && !Send(CVM_SL, 360)) return false;
    if (spacing == 0x200 && !Send(CVM_SL, 480)) return false;
    bool paragraphEnd = line.flags & kLineParagraphEnd;
    if (!Attributes(line, &paragraphEnd)) return false;
    bool last = pos == kLastLine;
    // The final character of the last line is not exported. If it is the only one, count becomes 0
    // and the line is handled as empty.
    WORD count = WORD(last && line.charCount ? line.charCount - 1 : line.charCount);
    ConverterRunRecord empty{};
    bool hasEmpty = false;
    if (count) {
      if (!Runs(line, count, d, n)) return false;
    } else if (line.firstRunOffset) {
      // An empty line has no text to carry a font, so the format of its first run travels with the
      // break message instead.
      RunRecord run = ReadRunUnlocked(document_, heap_, line.FirstRun());
      if (run.kind <= 4) empty = Format(run.Font(), run.Colour()), hasEmpty = true;
    }
    // A line wrapped by the window's width ends nowhere in the file.
    bool ends = paragraphEnd || count == 0;
    if (ends) {
      LPARAM record = hasEmpty ? LPARAM(&empty) : 0;
      // A forced line end inside a paragraph sends a line break. A paragraph end is sent only
      // between exported lines, so the last one adds no empty paragraph, and CVM_PARD then resets
      // the paragraph settings for the next.
      if (line.flags & kLineEndNotParagraph) {
        if (!Send(CVM_LINE, record)) return false;
      } else if (d < n && !last) {
        if (!Send(CVM_PAR, record) || !Send(CVM_PARD)) return false;
      }
    }
    return !(line.flags & LINE_PAGEBREAK) || Send(CVM_PAGE);
  }

  bool Runs(const LineRecord& line, WORD count, DWORD d, DWORD n) {
    // A copy, so that no lock is held while messages are sent; the records point into it.
    std::u16string text(count, u'\0');
    if (auto* chars = static_cast<const char16_t*>(TextHeapLock(heap_, line.text))) {
      std::copy(chars, chars + count, text.begin());
      TextHeapUnlock(heap_, line.text);
    }
    bool clip = request_.flags & kExportSelection;
    // The selection cuts only its first and last line. Columns 2 to 5 of a single line send
    // characters 2, 3 and 4, as the end column is exclusive.
    LONG from = clip && d == 1 ? startColumn_ : 0, to = clip && d == n ? endColumn_ : count;
    WORD c = 0;
    for (CellPos at = line.FirstRun(); at.offset != 0 && c < count;) {
      RunRecord run = ReadRunUnlocked(document_, heap_, at);
      at = run.Next();
      // c is the run's first column. A run reaching past count is shortened, which also removes
      // the final character of the last line.
      WORD length = WORD(std::min<LONG>(run.length, count - c));
      bool ok = true;
      if (run.kind <= 4 && run.kind != kRunTab) {
        LONG a = std::max<LONG>(c, from), b = std::min<LONG>(c + length, to);
        if (b > a) {
          ConverterRunRecord record = Format(run.Font(), run.Colour());
          record.text = text.data() + a;
          record.count = int32_t(b - a);
          ok = Send(CVM_TEXTRUN, LPARAM(&record));
        }
      } else if (c >= from && c < to) {
        if (run.kind == kRunTab) {
          ConverterRunRecord record = Format(run.Font(), run.Colour());
          ok = Send(CVM_TAB, LPARAM(&record));
        } else if (run.kind == kRunPicture) {
          ok = Picture(run.Object());
        } else if (run.kind >= kRunFirstField) {
          ok = Field(run);
        }
      }
      if (!ok) return false;
      // Advances for skipped runs as well, or later runs would take the wrong characters.
      c = WORD(c + length);
    }
    return true;
  }

  bool Picture(TextHandle handle) {
    auto* locked = static_cast<const PictureObject*>(TextHeapLock(heap_, handle));
    if (!locked) return true;
    // The record is copied so that the block can be unlocked before the picture is sent.
    PictureObject picture = *locked;
    TextHeapUnlock(heap_, handle);
    // The device context serves only to read the resolution. One fetched with GetDC is released
    // again; those held in the state are left alone.
    HDC dc = (state_->windowFlags & kWindowFixedDc) ? state_->fixedPaintDc : state_->suppliedPaintDc;
    bool own = !dc;
    if (own) dc = GetDC(window_);
    LONG dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    if (own) ReleaseDC(window_, dc);
    LONG shownWidth = picture.displayWidth, shownHeight = picture.heightAbove + picture.heightBelow;
    // A picture without a natural size uses its shown size, so no scaling is sent for it.
    LONG w = picture.naturalWidth ? picture.naturalWidth : shownWidth;
    LONG h = picture.naturalHeight ? picture.naturalHeight : shownHeight;
    ConverterPictureRecord record{};
    // The size goes out in hundredths of a millimetre and in twips: 192 pixels at 96 dpi are 5080
    // and 2880.
    record.picw = ScaleMirrored(w, 2540, dpiX);
    record.pich = ScaleMirrored(h, 2540, dpiY);
    record.goalWidth = ScaleMirrored(w, 1440, dpiX);
    record.goalHeight = ScaleMirrored(h, 1440, dpiY);
    // Percent of the natural size, with 0 meaning unscaled: natural 200 shown as 150 gives 75.
    record.scaleX = shownWidth == w || w == 0 ? 0 : int32_t(shownWidth * 100.0 / w + 0.5);
    record.scaleY = shownHeight == h || h == 0 ? 0 : int32_t(shownHeight * 100.0 / h + 0.5);
    if (picture.Metafile()) {
      // The metafile is the picture's own handle and is not deleted here, unlike the bitmap below,
      // which is made for this message.
      record.metafile = picture.Metafile();
      return Send(CVM_METAFILE, LPARAM(&record));
    }
    record.bitmap = picture.Dib() ? BitmapFromDib(picture.Dib()) : nullptr;
    if (!record.bitmap) return true;  // a picture without data is left out
    bool sent = Send(CVM_BITMAP, LPARAM(&record));
    DeleteObject(record.bitmap);
    return sent;
  }

  bool Field(const RunRecord& run) {
    const BYTE* object = static_cast<const BYTE*>(TextHeapLock(heap_, run.Object()));
    if (!object) return true;
    FieldRecord head;
    std::memcpy(&head, object, sizeof head);
    // Header and text are copied before the unlock, as the sends below and the value lookup come
    // after it.
    std::u16string own(reinterpret_cast<const char16_t*>(object + sizeof head), head.textLength);
    TextHeapUnlock(heap_, run.Object());
    if (!Send(CVM_FIELD)) return false;
    if ((head.attributes & 0x100) && !Send(CVM_FLDMULI)) return false;
    if ((head.attributes & kFieldFixedWidth) && !Send(CVM_FLDWIDTH, ScaleMirrored(head.width, 1440, metrics_->dpiX)))
      return false;
    // One record serves both instruction and result; only the text and its length change between
    // the two messages.
    ConverterRunRecord record = Format(head.head.font, head.head.colour);
    std::u16string instruction, result;
    bool hasResult = true;
    if (head.attributes & kFieldBound) {
      // The control's own fields keep their names in braces; imported ones have none.
      bool braced = own.size() >= 2 && own.front() == u'{' && own.back() == u'}';
      instruction = braced ? own.substr(1, own.size() - 2) : own;
      TextHandle value = FieldValueById(document_, state_, run.kind);
      auto* chars = value ? static_cast<const char16_t*>(TextHeapLock(heap_, value)) : nullptr;
      // A bound field without a value sends no result message, whereas an empty value sends an
      // empty one.
      hasResult = chars != nullptr;
      if (chars) result = chars, TextHeapUnlock(heap_, value);
    } else {
      // An unbound field is named by its kind, so kind 1234 gives IWF1234. Its own text becomes
      // the result only when it has a width; otherwise the result is sent empty.
      instruction = u"IWF";
      for (char c : std::to_string(run.kind)) instruction += char16_t(c);
      if (head.width) result = own;
    }
    record.text = instruction.data();
    record.count = int32_t(instruction.size());
    if (!Send(CVM_FLDINST, LPARAM(&record))) return false;
    record.text = result.data();
    record.count = int32_t(result.size());
    if (hasResult && !Send(CVM_FLDRSLT, LPARAM(&record))) return false;
    return Send(CVM_ENDFIELD);
  }

  HWND window_;
  Document* document_;
  EditState* state_;
  TextHeap* heap_;
  const PageMetrics* metrics_;
  ExportRequest request_;
  LONG startColumn_ = 0, endColumn_ = 0x7FFFFFFF;
  TextHandle lastAttributes_ = 0;
};

HWND CreateConverter(HWND window, EditState* state) {
  HWND converter = CreateWindowExW(0, u"DEZID", u"", WS_CHILD, 0, 0, 0, 0, window, HMENU(INT_PTR(RTCID_CONVERTER)),
                                   LibraryInstance(), nullptr);
  if (converter) SetPropW(converter, u"RTC_WindowID", HANDLE(INT_PTR(RTCID_CONVERTER)));
  // The handle is stored as raw bytes at the start of rtfImport, as null if the window could not
  // be created.
  std::memcpy(state->rtfImport, &converter, sizeof converter);
  return converter;
}

void DestroyConverter(HWND converter, EditState* state) {
  if (converter) {
    // The property has to go while the window still exists.
    RemovePropW(converter, u"RTC_WindowID");
    DestroyWindow(converter);
  }
  // Clears only the bytes of the handle; the rest of rtfImport is left as it is.
  std::memset(state->rtfImport, 0, sizeof(HWND));
}

}  // namespace

BOOL ExportBody(const EngineContext& ctx, ProgressRecord* progress, const ExportRequest* request) {
  const PageMetrics* metrics = ctx.metrics;
  // Lives until the function returns, because metrics may point into it.
  PageMetricsRecord own{};
  if (!metrics) {
    GetPageMetrics(ctx.state->deviceIndex, &own);
    metrics = &own.metrics;
  }
  // The context gets no selection here; BodyExport takes the range from the request alone.
  BodyExport body(EngineContext{ctx.window, ctx.document, ctx.state, ctx.heap, nullptr, metrics}, *request);
  return body.Write(progress) ? 1 : 0;
}

namespace {

// The writer messages of one export into the converter's file (its name) or memory (none): true
// when every one succeeded.
bool WriteDocument(const EngineContext& ctx, HWND converter, const WCHAR* fileName, BOOL selectionOnly) {
  // The messages depend on their order: begin, font table, colours, information, page, header and
  // footer, body, end. After a failure the remaining ones are skipped, but the progress text is
  // still cleared.
  EditState* state = ctx.state;
  PageMetricsRecord page{};
  GetPageMetrics(state->deviceIndex, &page);
  bool memory = !fileName;
  WPARAM wParam = memory ? kMemoryOutput : kFileOutput;
  RtfExport out(EngineContext{ctx.window, ctx.document, state, ctx.heap, nullptr, &page.metrics});
  out.SetConverter(converter, wParam);
  ProgressRecord progress{};
  std::vector<FontKey> keys;
  std::vector<WORD> map;
  // Memory output carries no header or footer.
  bool headerFooter = !memory && (state->windowFlags & kWindowHeaderFooter);
  bool ok = out.Send(CVM_BEGINDOCUMENT, LPARAM(fileName));
  ShowProgressText(ctx.window, state, &progress, IDS_PROGRESS_SAVE);
  ok = ok && out.Send(CVM_DEFF, 0) && out.Send(CVM_FONTTABLE) && out.Fonts(&keys, &map);
  // The map holds the body's fonts, then the header's, then the footer's. With 3, 2 and 2 fonts
  // the header's part starts at 3 and the footer's at 5.
  size_t bodyFonts = map.size(), headerFonts = 0;
  if (ok && headerFooter) {
    ok = out.EditorFonts(state->headerEditor, &keys, &map);
    headerFonts = map.size() - bodyFonts;
    ok = ok && out.EditorFonts(state->footerEditor, &keys, &map);
  }
  map.push_back(0);  // every part has an entry to point at
  // The font table is closed only now because the header and footer fonts belong in it too. No
  // pointer into map is taken before its last push_back, which could move the entries.
  ok = ok && out.Send(CVM_ENDTABLE) && out.Colours() && out.Info() && out.Page();
  if (ok && headerFooter) {
    ExportRequest part{converter, map.data() + bodyFonts, nullptr, WORD(wParam), kExportAllFields, {}, {}};
    ok = out.Send(CVM_PAGEHEADER) && SendMessageW(state->headerEditor, IWM_EXPORTBODY, 0, LPARAM(&part)) &&
         out.Send(CVM_ENDHEADER);
    // The same request is reused for the footer with only the map moved on.
    part.map = map.data() + bodyFonts + headerFonts;
    ok = ok && out.Send(CVM_PAGEFOOTER) && SendMessageW(state->footerEditor, IWM_EXPORTBODY, 0, LPARAM(&part)) &&
         out.Send(CVM_ENDFOOTER);
  }
  ExportRequest body{converter,
                     map.data(),
                     nullptr,
                     WORD(wParam),
                     WORD(kExportAllFields | (selectionOnly ? kExportSelection : 0)),
                     {},
                     ctx.selection ? *ctx.selection : Selection{}};
  // The body is cut by lines and columns only, so the copied selection carries no segment list.
  body.selection.segments = nullptr;
  ok = ok &&
       ExportBody(EngineContext{ctx.window, ctx.document, state, ctx.heap, nullptr, &page.metrics}, &progress, &body);
  ok = ok && out.Send(CVM_ENDDOCUMENT);
  ClearProgressText(ctx.window, state, &progress);
  return ok;
}

}  // namespace

WORD ExportDocument(const EngineContext& ctx, const WCHAR* fileName, BOOL selectionOnly) {
  ReplacingSave save;
  if (LONG prepared = save.Prepare(ctx.heap, fileName, OF_CREATE | OF_READWRITE))
    return prepared == -6 ? 0xFFFA : 0xFFFE;
  HWND converter = CreateConverter(ctx.window, ctx.state);
  if (!converter) return 0xFFFE;
  bool ok = WriteDocument(ctx, converter, save.Temporary(), selectionOnly);
  // The converter is destroyed before Finish decides about the temporary file it was given.
  DestroyConverter(converter, ctx.state);
  return save.Finish(ok) ? 0 : 0xFFFE;
}

HGLOBAL ExportDocumentToMemory(const EngineContext& ctx, BOOL selectionOnly) {
  EditState* state = ctx.state;
  HWND converter = CreateConverter(ctx.window, state);
  if (!converter) return nullptr;
  // The finished block arrives with CVE_OUTPUTHANDLE while the document is ended.
  ImportState* slots = ImportOf(state);
  // Emptied first, so that a block from an earlier use cannot be taken for this export's result.
  slots->output = nullptr;
  bool ok = WriteDocument(ctx, converter, nullptr, selectionOnly);
  DestroyConverter(converter, state);
  // Ownership passes to the caller, and the slot is cleared so that the block is not referred to
  // twice.
  HGLOBAL block = slots->output;
  slots->output = nullptr;
  // A block may have arrived although a message failed; it is freed and the caller gets null.
  if (!ok && block) GlobalFree(block), block = nullptr;
  return block;
}

LRESULT ExportEditorBody(const EngineCall& c) {
  // The answer to IWM_EXPORTBODY: nonzero when the whole body was sent, 0 on failure or without a
  // request. No progress is shown for a header or footer.
  const auto* request = reinterpret_cast<const ExportRequest*>(c.lParam);
  return request && ExportBody(c, nullptr, request);
}

}  // namespace richpane
