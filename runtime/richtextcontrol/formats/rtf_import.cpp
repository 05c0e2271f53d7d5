/*
 * Turns the events of an RTF reader window into edits at the document's caret. An import creates
 * that window, resets the ImportState kept inside the EditState, and sends a read message; the
 * events come in through ConverterEventProc, which may pass them to the header or footer editor,
 * and an Importer built for that one event handles them. Since the Importer does not outlive its
 * event, whatever must last (fonts, colour map, field texts, nesting counts) sits in ImportState.
 * BeginImport has to come before the first event and EndImport after the last, as it frees the
 * collected blocks and puts the display flags back.
 */
#include "rtf_import.h"

#include "caret_format.h"
#include "cells.h"
#include "colour_table.h"
#include "containers.h"
#include "format_commands.h"
#include "devices.h"
#include "editor/editing.h"
#include "editor/fields.h"
#include "layout/paragraph_flags.h"
#include "layout/picture_drawing.h"
#include "editor/picture_insert.h"
#include "font_table.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "library.h"
#include "measures.h"
#include "qvbase.h"
#include "tab_commands.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"
#include "editor/engine_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace richpane {

using namespace engine_ids;

// The fonts of the RTF font table, looked up by their RTF number; and what consecutive text runs
// carry from one to the next.
struct FontList {
  // Parallel to deviceFace: FontEntry appends to both, and an index into one serves for the other.
  std::vector<ImportFontEntry> entries;
  std::vector<signed char> deviceFace;  // per entry: 1 a device font, 0 not, -1 not enumerated yet
  // The document fonts already found for a font number, size and style (the table only grows).
  struct Found {
    // The three values that make a font distinct here. The style byte includes raised and lowered,
    // so the same face and size raised is a separate find.
    int32_t number, halfPoints;
    BYTE style;
    WORD index;
  };
  std::vector<Found> found;
  // The event answers with this structure's address, so it has to outlive the call; it holds until
  // the next selection or until the list is deleted.
  LOGFONTW selected{};  // the answer to CVE_FONTSELECT
  // Event clears its known flag for events that may move the caret or change the line, so a run
  // never continues from a stale place.
  AppendPoint append;   // where the last run went in
  // A copy of the colour map, read per run; a colour entry empties it.
  std::vector<BYTE> colours;
  bool coloursCopied = false;
};

namespace {

// In twips, 1440 to the inch: 8.5 by 11 inches, used until the file gives its own paper size.
constexpr WORD kRtfPaperWidth = 12240, kRtfPaperHeight = 15840;

// What the value means depends on the event being handled: a pointer to a record for fonts, runs
// and pictures, a plain number for margins, indents and tabs.
LPARAM Payload(HWND converter) { return ConverterEventData(converter); }

// Twips to document units, rounded to a multiple of ten with halves away from zero.
LONG TwipsToUnits(const EditState* s, LONG twips) {
  // The product is taken in 64 bits so that large values do not overflow. With 1000 units per
  // inch, 1810 twips give 1256; adding 5 makes 1261, and dropping the remainder leaves 1260. The
  // sign is set aside first, so -1810 gives -1260.
  LONG t = LONG(int64_t(twips) * s->unitsPerInch / 1440);
  LONG magnitude = (t < 0 ? -t : t) + 5;
  magnitude -= magnitude % 10;
  return t < 0 ? -magnitude : magnitude;
}

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

BYTE StyleOf(const ConverterRunRecord& run) {
  BYTE style = 0;
  if (run.styleFlags & kRunItalic) style |= kStyleItalic;
  if (run.styleFlags & kRunBold) style |= kStyleBold;
  if (run.styleFlags & kRunStrike) style |= kStyleStrikeOut;
  if (run.styleFlags & kRunUnderline) style |= kStyleUnderline;
  // Raised wins when a run has both. The amount is not kept, just the fact.
  if (run.raise > 0) style |= kStyleRaised;
  else if (run.lower > 0) style |= kStyleLowered;
  return style;
}

BYTE PitchAndFamily(SHORT family) {
  static constexpr BYTE kFamilies[] = {0, FF_SWISS, FF_MODERN, FF_ROMAN, FF_SCRIPT, FF_DECORATIVE};
  // A family outside 1 to 5 gives 0, which in a LOGFONT means no preferred family and default
  // pitch.
  return family >= 1 && family <= 5 ? kFamilies[family] : 0;
}

// The answer ProbeFace leaves for DeviceFace; it stays all false when no face of the name is
// enumerated.
struct DeviceFontProbe {
  bool found = false, device = false;
};

int CALLBACK ProbeFace(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* probe = reinterpret_cast<DeviceFontProbe*>(data);
  probe->found = true;
  probe->device = type & DEVICE_FONTTYPE;
  // Zero ends the enumeration, so the first face reported decides.
  return 0;
}

// Whether the DC's first face of that name is a device font (enumerated once per entry).
bool DeviceFace(FontList* list, size_t entry, HDC dc, const std::u16string& face) {
  // A reference into the list, so that the answer stored below is found by the next call for this
  // entry.
  signed char& known = list->deviceFace[entry];
  if (known >= 0) return known;
  DeviceFontProbe probe;
  LOGFONTW query{};
  // With this character set the enumeration looks at the face name in all character sets.
  query.lfCharSet = DEFAULT_CHARSET;
  // The name has to be shorter than LF_FACESIZE already; BuildLogFont cuts it, and the zeroed
  // structure supplies the terminator.
  std::copy(face.begin(), face.end(), query.lfFaceName);
  // With no DC nothing is enumerated, and the entry is remembered as not being a device font.
  if (dc) EnumFontFamiliesExW(dc, &query, ProbeFace, LPARAM(&probe), 0);
  known = probe.device ? 1 : 0;
  return probe.device;
}

// The LOGFONT of an RTF font number in quarter points; false when the number is not listed.
bool BuildLogFont(FontList* list, HDC dc, int32_t number, int32_t halfPoints, BYTE style, LOGFONTW* out) {
  if (!list) return false;
  auto entry = std::find_if(list->entries.begin(), list->entries.end(),
                            [&](const ImportFontEntry& e) { return e.number == number; });
  // On failure out is left untouched, so a caller must not read it after false.
  if (entry == list->entries.end()) return false;
  LOGFONTW f{};
  // Quarter points are half of half points: a 12 point font comes in as 24 and gets height 48.
  f.lfHeight = halfPoints * 2;
  f.lfWeight = (style & kStyleBold) ? FW_BOLD : FW_NORMAL;
  f.lfItalic = (style & kStyleItalic) != 0;
  f.lfUnderline = (style & kStyleUnderline) != 0;
  f.lfStrikeOut = (style & kStyleStrikeOut) != 0;
  f.lfCharSet = BYTE(entry->charset);
  f.lfQuality = 1;
  f.lfPitchAndFamily = PitchAndFamily(entry->family);
  std::u16string face(entry->name);
  // RTF closes a font name with a semicolon, which may still be attached; left on, no installed
  // face would match.
  if (!face.empty() && face.back() == u';') face.pop_back();
  // At most 31 units, leaving room for the terminating zero that the cleared structure already
  // has.
  face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
  std::copy(face.begin(), face.end(), f.lfFaceName);
  // A font that is not a device font asks for TrueType, so that the font mapper prefers an outline
  // font when several share the name.
  f.lfOutPrecision =
      DeviceFace(list, size_t(entry - list->entries.begin()), dc, face) ? OUT_DEFAULT_PRECIS : OUT_TT_PRECIS;
  *out = f;
  return true;
}

// A field's instruction without its outer blanks, and whether it is a name: one word that is not
// a field kind of word processors (PAGE, HYPERLINK "x", MERGEFIELD x).
struct Instruction {
  std::u16string text;
  bool name = false;
};

// Gives MakeField the text for the field entry and says whether equal texts may share one. " Total
// " gives "Total" as a name, while PAGE and HYPERLINK "x" give their text with name false.
Instruction ReadInstruction(HGLOBAL instruction) {
  static constexpr std::u16string_view kFieldKinds[] = {u"ADDRESSBLOCK",
                                                        u"ASK",
                                                        u"AUTHOR",
                                                        u"AUTONUM",
                                                        u"COMMENTS",
                                                        u"CREATEDATE",
                                                        u"DATE",
                                                        u"DOCPROPERTY",
                                                        u"EQ",
                                                        u"FILENAME",
                                                        u"FILLIN",
                                                        u"FORMCHECKBOX",
                                                        u"FORMDROPDOWN",
                                                        u"FORMTEXT",
                                                        u"GOTOBUTTON",
                                                        u"GREETINGLINE",
                                                        u"HYPERLINK",
                                                        u"IF",
                                                        u"INCLUDEPICTURE",
                                                        u"INCLUDETEXT",
                                                        u"KEYWORDS",
                                                        u"LISTNUM",
                                                        u"MACROBUTTON",
                                                        u"MERGEFIELD",
                                                        u"MERGEREC",
                                                        u"NOTEREF",
                                                        u"NUMCHARS",
                                                        u"NUMPAGES",
                                                        u"NUMWORDS",
                                                        u"PAGE",
                                                        u"PAGEREF",
                                                        u"PRINTDATE",
                                                        u"QUOTE",
                                                        u"REF",
                                                        u"SAVEDATE",
                                                        u"SECTION",
                                                        u"SECTIONPAGES",
                                                        u"SEQ",
                                                        u"SET",
                                                        u"STYLEREF",
                                                        u"SUBJECT",
                                                        u"SYMBOL",
                                                        u"TA",
                                                        u"TC",
                                                        u"TIME",
                                                        u"TITLE",
                                                        u"TOA",
                                                        u"TOC",
                                                        u"USERNAME",
                                                        u"XE"};
  auto* chars = instruction ? static_cast<const char16_t*>(GlobalLock(instruction)) : nullptr;
  // A null or unlockable block counts as an empty instruction.
  std::u16string text = chars ? chars : u"";
  if (instruction) GlobalUnlock(instruction);
  size_t first = text.find_first_not_of(u' '), last = text.find_last_not_of(u' ');
  // Nothing but blanks gives an empty text, which MakeField takes as no field at all.
  if (first == std::u16string::npos) return {};
  Instruction read{text.substr(first, last + 1 - first)};
  // A blank, quote or backslash means arguments or switches follow, so the text is more than one
  // word. The comparison with the list is case-sensitive: "PAGE" is a field kind, "page" is a
  // name.
  read.name = read.text.find_first_of(u" \"\\") == std::u16string::npos &&
              std::find(std::begin(kFieldKinds), std::end(kFieldKinds), read.text) == std::end(kFieldKinds);
  return read;
}

// Handles one converter event. Methods that answer an LRESULT give 0 when the event was handled or
// passed over and -1 when the edit failed.
class Importer {
 public:
  Importer(const EngineContext& ctx) : ctx_(ctx), import_(ImportOf(ctx.state)) {}

  LRESULT Event(WORD event);

 private:
  // True inside a header or footer group that has no editor to go to. Both counters must be back
  // at 0 before content is taken again.
  bool Skipped() const { return import_->headerSkip || import_->footerSkip; }
  void PageSetup() {
    // Page sizes arrive as separate events, so they are just collected until the first content
    // event needs them.
    if (import_->flags & kImportPageSetupPending) ApplyPageSetup();
  }
  void PageSetupOutsideStyles() {
    // Paragraph events inside the style sheet come ahead of the file's page sizes; applying the
    // setup there would use the defaults and spend the pending flag too early.
    if (!import_->styleSheetDepth) PageSetup();
  }
  void ApplyPageSetup();
  PageMetricsRecord Metrics() {
    PageMetricsRecord page{};
    GetPageMetrics(ctx_.state->deviceIndex, &page);
    return page;
  }
  LRESULT FontEntry();
  LRESULT HeaderFooterGroup(WORD event);
  LRESULT Info(WORD event);
  LRESULT Colour();
  LRESULT Indent(WORD event);
  LRESULT TabStop();
  LRESULT Text();
  bool FontFor(int32_t number, int32_t halfPoints, BYTE style, WORD* index);
  LRESULT InsertRun(const ConverterRunRecord& run);
  LRESULT InsertTab();
  LRESULT CellSeparator();
  LRESULT Break(BOOL paragraphEnd);
  void Flush();
  void FreeFieldTexts();
  void CollectInstruction(const ConverterRunRecord& run);
  void CollectResult(const ConverterRunRecord& run);
  LRESULT FieldText(const ConverterRunRecord& run);
  void MakeField();
  LRESULT Picture(bool bitmap);
  SIZE PictureSize(const ConverterPictureRecord& record, SIZE* goal);
  BYTE MappedColour(int32_t colour) const;
  BYTE AppendColour(COLORREF colour);
  LONG MarkerPosition(BYTE kind, bool units);

  const EngineContext ctx_;
  ImportState* import_;
};

void Importer::ApplyPageSetup() {
  ImportState& i = *import_;
  // The flag is set by BeginImport alone, so this runs once per import. Paper and margin events
  // that come later are stored but no longer change the layout.
  i.flags &= WORD(~kImportPageSetupPending);
  PageMetricsRecord page = Metrics();
  EditState* s = ctx_.state;
  // Paper of 5000 twips with margins of 3000 each would leave a width of -1000, which a WORD
  // cannot hold; without the right margin 2000 remain.
  if (LONG(i.marginLeft) + i.marginRight > i.paperWidth) i.marginRight = 0;
  s->leftMarginUnits = WORD(TwipsToUnits(s, i.marginLeft));
  s->topMarginUnits = WORD(TwipsToUnits(s, i.marginTop));
  // With the defaults, 12240 less twice 1800 leaves 8640 twips, a text width of 6 inches.
  s->textWidthUnits = WORD(TwipsToUnits(s, LONG(i.paperWidth) - i.marginRight - i.marginLeft));
  s->textHeightUnits = WORD(TwipsToUnits(s, LONG(i.paperHeight) - i.marginBottom - i.marginTop));
  // The device values come from the rounded units, not from the twips, so that both forms describe
  // the same page.
  s->leftMargin = WORD(ScaleMirrored(s->leftMarginUnits, page.metrics.dpiX, s->unitsPerInch));
  s->textWidth = WORD(ScaleMirrored(s->textWidthUnits, page.metrics.dpiX, s->unitsPerInch));
  s->topMargin = WORD(ScaleMirrored(s->topMarginUnits, page.metrics.dpiY, s->unitsPerInch));
  s->textHeight = WORD(ScaleMirrored(s->textHeightUnits, page.metrics.dpiY, s->unitsPerInch));
}

LRESULT Importer::FontEntry() {
  // An entry with no font table begun, or whose list could not be allocated, is dropped; runs then
  // keep the caret's font.
  if (!import_->fonts) return 0;
  auto* record = reinterpret_cast<const ConverterFontRecord*>(Payload(import_->converter));
  ImportFontEntry entry{};
  entry.number = SHORT(record->number);
  entry.family = SHORT(record->family);
  entry.nameLength = SHORT(record->nameLength);
  // A negative length copies nothing and a long one is cut at 33 units; the rest of the name stays
  // zero.
  int n = std::clamp(record->nameLength, 0, 33);
  if (record->name) std::copy(record->name, record->name + n, entry.name);
  entry.charset = SHORT(record->charset);
  import_->fonts->entries.push_back(entry);
  // Keeps both vectors the same length and leaves the enumeration of the face to the first run
  // that uses it.
  import_->fonts->deviceFace.push_back(-1);
  return 0;
}

LRESULT Importer::Info(WORD event) {
  LPARAM data = Payload(import_->converter);
  int slot = -1;
  std::u16string text;
  switch (event) {
    case CVE_TITLE: slot = 0; break;
    case CVE_SUBJECT: slot = 1; break;
    case CVE_OPERATOR: slot = 2; break;
    case CVE_AUTHOR: slot = 3; break;
    case CVE_KEYWORDS: slot = 4; break;
    case CVE_DOCCOMM: slot = 5; break;
    default: {
      // A date: each part limited, a missing part (-1) read as unsigned gives the limit.
      auto* d = reinterpret_cast<const ConverterDateRecord*>(data);
      // The cast turns -1 into 65535, so a date with no parts at all is written as
      // 9999-12-31-23.59.59.
      auto part = [](int32_t v, unsigned limit) { return std::min<unsigned>(uint16_t(v), limit); };
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u-%02u.%02u.%02u", part(d->year, 9999), part(d->month, 12),
                    part(d->day, 31), part(d->hour, 23), part(d->minute, 59), part(d->second, 59));
      text.assign(buffer, buffer + std::strlen(buffer));
      // Creation goes to slot 6 and the other dates follow by their distance from CVE_CREATIM, so
      // the numbering of those ids matters. Slots 9 and 10 hold version numbers, not text handles.
      slot = 6 + (event - CVE_CREATIM);
    }
  }
  if (slot < 6) {
    auto* string = reinterpret_cast<const ConverterStringRecord*>(data);
    if (string->text && string->count > 0) text.assign(string->text, string->text + string->count);
  }
  // Two bytes for each unit and two for the terminator: five characters need 12 bytes. If the
  // allocation fails, the slot ends up empty, as its old text is freed all the same.
  TextHandle handle = TextHeapAlloc(ctx_.heap, DWORD(text.size() * 2 + 2));
  if (auto* chars = handle ? static_cast<char16_t*>(TextHeapLock(ctx_.heap, handle)) : nullptr) {
    std::copy(text.begin(), text.end(), chars);
    chars[text.size()] = 0;
    TextHeapUnlock(ctx_.heap, handle);
  }
  // A replaced slot gives its old text back.
  if (ctx_.state->documentInfo[slot]) TextHeapFree(ctx_.heap, ctx_.state->documentInfo[slot]);
  ctx_.state->documentInfo[slot] = handle;
  return 0;
}

LRESULT Importer::Colour() {
  auto* record = reinterpret_cast<const ConverterColorRecord*>(Payload(import_->converter));
  // Colour numbers are kept as WORDs, so any outside that range is ignored.
  if (record->index < 0 || record->index > 0xFFFF) return 0;
  if (import_->fonts) import_->fonts->coloursCopied = false;  // the map changes
  WORD index = WORD(record->index);
  WORD highest = std::max(import_->highestColour, index);
  // One byte per RTF colour number, from 0 to the highest seen, so the map never shrinks. If
  // number 5 comes first the map has 6 bytes, and 0 to 4 stay zero, document colour 0, until their
  // own entries come.
  SIZE_T size = SIZE_T(highest) + 1;
  HGLOBAL map = import_->colourMap ? GlobalReAlloc(import_->colourMap, size, GMEM_MOVEABLE | GMEM_ZEROINIT)
                                   : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  // A failed reallocation leaves the old block valid, and it is still the one in colourMap, with
  // highestColour unchanged to match.
  if (!map) return 0;  // dropped for want of memory
  import_->colourMap = map;
  import_->highestColour = highest;
  BYTE mapped = ColorToIndex(ctx_, record->colour);
  // A colour the document already has is reused, so importing the same colours again does not make
  // the table grow.
  if (mapped == kNoColourEntry) mapped = AppendColour(record->colour);
  BYTE* bytes = static_cast<BYTE*>(GlobalLock(map));
  bytes[index] = mapped;
  GlobalUnlock(map);
  return 0;
}

// A colour the document's table does not have yet joins it (0 when the table is full).
BYTE Importer::AppendColour(COLORREF colour) {
  WORD count = ctx_.document->colourTable ? ctx_.state->colourCount : 0;
  // Indexes are bytes and kNoColourEntry is the answer for "not found", so no colour may get that
  // index.
  if (count >= kNoColourEntry) return 0;
  auto* table = static_cast<DWORD*>(HostRealloc(ctx_.document->colourTable, (count + 1) * sizeof(DWORD)));
  if (!table) return 0;
  table[count] = colour;
  // Stored after the check, so a failed reallocation keeps the old table and its count.
  ctx_.document->colourTable = table;
  ctx_.state->colourCount = WORD(count + 1);
  return BYTE(count);
}

// A colour number outside the map gives document colour 0.
BYTE Importer::MappedColour(int32_t colour) const {
  if (!import_->colourMap || colour < 0 || colour > import_->highestColour) return 0;
  FontList* list = import_->fonts;
  // In range because the copy was made with highestColour + 1 bytes and a later colour entry
  // clears coloursCopied before it can raise that number.
  if (list && list->coloursCopied) return list->colours[size_t(colour)];
  // The first lookup after a change locks the map and copies it whole; later runs read the copy
  // without locking.
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(import_->colourMap));
  BYTE mapped = bytes ? bytes[colour] : 0;
  if (list && bytes) {
    list->colours.assign(bytes, bytes + import_->highestColour + 1);
    list->coloursCopied = true;
  }
  GlobalUnlock(import_->colourMap);
  return mapped;
}

// The caret paragraph's marker of a kind: its printer position, or in document units.
LONG Importer::MarkerPosition(BYTE kind, bool units) {
  LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, CaretLine(ctx_.state));
  // -1 stands for "no such marker", so callers can tell it from a marker at 0.
  if (!(line.flags & kLineHasAttributes) || !line.paragraphAttributes) return -1;
  const BYTE* record = static_cast<const BYTE*>(TextHeapLock(ctx_.heap, line.paragraphAttributes));
  LONG found = -1;
  // The record starts with its entry count in one byte; the entries follow a fixed head.
  for (size_t i = 0; record && i < record[0] && found < 0; ++i) {
    TabEntry e;
    // Copied out rather than cast, so the entry's place in the record needs no alignment.
    std::memcpy(&e, record + kAttributesHead + i * sizeof e, sizeof e);
    if (e.kind == kind) found = units ? e.unitPosition : e.position;
  }
  if (record) TextHeapUnlock(ctx_.heap, line.paragraphAttributes);
  return found;
}

LRESULT Importer::Indent(WORD event) {
  if (import_->styleSheetDepth) return 0;
  PageSetup();
  if (Skipped()) return 0;
  LONG v = LONG(Payload(import_->converter));
  if (event == CVE_FI && v == 0) return 0;
  IndentRequest request{};
  // First-line indents and CVE_ABSW widths count from the left indent, so the left indent has to
  // be set before them. Without a left marker they count from 0.
  LONG left = std::max<LONG>(MarkerPosition(kIndentLeft, true), 0);
  switch (event) {
    case CVE_LI:
      request.kind = kIndentLeft;
      request.unitPosition = TwipsToUnits(ctx_.state, v);
      break;
    case CVE_RI:
      request.kind = kIndentRight;
      // The right marker is kept as a distance from the left edge of the text: a width of 6000
      // units with an indent of 1000 puts it at 5000. A negative right indent counts as 0.
      request.unitPosition = ctx_.state->textWidthUnits - TwipsToUnits(ctx_.state, std::max<LONG>(v, 0));
      break;
    case CVE_FI:
      request.kind = kIndentFirst;
      // A hanging indent has a negative value: a left indent of 500 units and -250 put the first
      // line at 250.
      request.unitPosition = left + TwipsToUnits(ctx_.state, v);
      break;
    default:  // CVE_ABSW
      request.kind = kIndentRight;
      request.unitPosition = left + TwipsToUnits(ctx_.state, v);
      break;
  }
  LONG current = MarkerPosition(request.kind, false);
  // Where the marker stands now; when the line has none, the right one counts as standing at the
  // text width and the others at 0.
  request.position = current >= 0 ? current : request.kind == kIndentRight ? ctx_.state->textWidth : 0;
  // Tells Break to carry the paragraph's attributes over to the next paragraph, until CVE_PARD
  // clears it.
  import_->flags |= kImportParagraphTabs;
  PageMetricsRecord page = Metrics();
  // The context is rebuilt with the metrics of the document's device in place of those the event
  // came with.
  return SetIndentMarker(
             EngineContext{ctx_.window, ctx_.document, ctx_.state, ctx_.heap, ctx_.selection, &page.metrics}, &request)
             ? 0
             : -1;
}

LRESULT Importer::TabStop() {
  LRESULT answer = 0;
  if (!import_->styleSheetDepth && !Skipped()) {
    import_->flags |= kImportParagraphTabs;
    TabRequest request{};
    request.position = TwipsToUnits(ctx_.state, LONG(Payload(import_->converter)));
    // Set by a CVE_TQR, CVE_TQC or CVE_TQDEC event ahead of this one.
    request.kind = import_->nextTabKind;
    request.positionInUnits = 1;
    PageMetricsRecord page = Metrics();
    if (SetTabStop(EngineContext{ctx_.window, ctx_.document, ctx_.state, ctx_.heap, ctx_.selection, &page.metrics},
                   &request) == kTabAtCaret)
      answer = -1;
  }
  // A kind holds for one tab stop. It is reset even when the stop itself is skipped, so that it
  // cannot leak to the next one.
  import_->nextTabKind = kTabLeft;
  return answer;
}

// The document font of an RTF font number, size and style, added when new (kNoFont when it cannot
// be); false when the number is not in the list.
bool Importer::FontFor(int32_t number, int32_t halfPoints, BYTE style, WORD* index) {
  FontList* list = import_->fonts;
  if (!list) return false;
  auto same = [&](const FontList::Found& f) {
    return f.number == number && f.halfPoints == halfPoints && f.style == style;
  };
  // Saves building the LOGFONT and searching the document's table for every run that repeats a
  // font.
  auto known = std::find_if(list->found.begin(), list->found.end(), same);
  if (known != list->found.end()) {
    *index = known->index;
    return true;
  }
  LOGFONTW font;
  // False leaves index unset; callers then keep the caret's font.
  if (!BuildLogFont(list, import_->informationDc, number, halfPoints, style, &font)) return false;
  CharFormat format{};
  format.font = font;
  *index = ctx_.document->fontTable->FindOrAdd(&format, style, kMeasureQuarterPoints);
  // A nameless face takes the caret font's, so only named ones are kept.
  if (*index != kNoFont && font.lfFaceName[0]) list->found.push_back({number, halfPoints, style, *index});
  return true;
}

LRESULT Importer::InsertTab() {
  // Without a list the place is used for this tab and forgotten, so the next run has to find its
  // own.
  AppendPoint none;
  return AppendTab(ctx_, import_->fonts ? &import_->fonts->append : &none) ? 0 : -1;
}

// The tab after an ended cell, once something of the next cell comes.
LRESULT Importer::CellSeparator() {
  // Delaying the tab keeps it off the end of a row. For cells a and b: the end of a sets the flag,
  // the text of b puts the tab in first, the end of b sets the flag again, and the row's end
  // clears it.
  if (!(import_->flags & kImportCellEnded)) return 0;
  import_->flags &= WORD(~kImportCellEnded);
  return InsertTab();
}

LRESULT Importer::InsertRun(const ConverterRunRecord& run) {
  // Hidden text is dropped before the cell separator, so it does not use up a waiting tab.
  if (run.styleFlags & kRunHidden) return 0;
  // An empty run must not use up the tab either, since nothing of the next cell has come yet.
  if (run.count > 0 && CellSeparator()) return -1;
  // A run without a size gets 20 half points, that is 10 points.
  int32_t size = run.size > 0 ? run.size : 20;
  BYTE style = StyleOf(run);
  WORD index;
  // A font number not in the list is no failure: the text goes in with the caret's present font.
  if (FontFor(run.font, size, style, &index)) {
    if (index == kNoFont) {
      NotifyParent(ctx_.window, IWN_FONTERROR, ctx_.state);
      return -1;
    }
    ctx_.state->caretFont = index;
  }
  // The append takes no format of its own; font, style and colour travel in the caret's state, so
  // they must be set before it. The import functions deal with the changed caret afterwards.
  ctx_.state->caretStyle = style;
  ctx_.state->caretColour = MappedColour(run.colour);
  PageMetricsRecord page = Metrics();
  // A file without a font table gets an empty list (it finds no font) to keep where runs went in.
  if (!import_->fonts) import_->fonts = new (std::nothrow) FontList;
  AppendPoint none;
  AppendPoint* point = import_->fonts ? &import_->fonts->append : &none;
  LockCacheHold hold(ctx_.document, ctx_.heap);
  if (AppendTextString(EngineContext{ctx_.window, ctx_.document, ctx_.state, ctx_.heap, ctx_.selection, &page.metrics},
                       0x7FFF, run.text, run.count, point))
    return 0;
  // Kept in the flags until the end of the import, where it becomes the failure answer of
  // ImportFromFile and ImportFromMemory.
  import_->flags |= kImportInsertFailed;
  return -1;
}

LRESULT Importer::Break(BOOL paragraphEnd) {
  LockCacheHold hold(ctx_.document, ctx_.heap);
  if (paragraphEnd) ReformatFromLine(ctx_, 1);
  // True when an indent or tab stop has been set since the last CVE_PARD.
  BOOL keep = (import_->flags & kImportParagraphTabs) != 0;
  if (InsertParagraphBreak(ctx_, 0, keep, 0, paragraphEnd)) return 0;
  import_->flags |= kImportInsertFailed;
  return -1;
}

void Importer::FreeFieldTexts() {
  // ImportState owns both blocks. The pointers are cleared so that the next field starts fresh and
  // EndImport frees nothing twice.
  for (HGLOBAL* text : {&import_->instruction, &import_->result}) {
    if (*text) GlobalFree(*text);
    *text = nullptr;
  }
}

// A collected field result goes in as ordinary text.
void Importer::Flush() {
  if (!import_->result) return;
  // A copy, because resultRun keeps no text pointer: the block can move while it is unlocked. The
  // count and the format come from the collected run.
  ConverterRunRecord run = import_->resultRun;
  run.text = static_cast<WCHAR*>(GlobalLock(import_->result));
  if (run.text) InsertRun(run);
  GlobalUnlock(import_->result);
  // The instruction goes as well, so a field broken up by a tab, a paragraph end or a nested field
  // ends as plain text.
  FreeFieldTexts();
}

// The field of the collected instruction (its name) and result (its value).
void Importer::MakeField() {
  ImportState& i = *import_;
  const ConverterRunRecord& run = i.resultRun;
  BYTE style = StyleOf(run);
  int32_t size = run.size;
  // The document's table holds quarter points and FontFor wants half points, hence the halving: a
  // 12 point caret font, 48, gives 24.
  if (size == 0 && ctx_.state->caretFont < WORD(ctx_.document->fontTable->count))
    size = ctx_.document->fontTable->EntryAt(ctx_.state->caretFont).size / 2;
  WORD index;
  if (FontFor(run.font, size, style, &index)) {
    if (index == kNoFont) NotifyParent(ctx_.window, IWN_FONTERROR, ctx_.state);
    else ctx_.state->caretFont = index;
  }
  BYTE colour = BYTE(run.colour);
  if (i.colourMap && run.colour >= 0 && run.colour <= i.highestColour) colour = MappedColour(run.colour);
  // Without a result there is nothing to show, so the instruction is dropped and no field is made.
  if (!i.result) return FreeFieldTexts();
  Instruction instruction = ReadInstruction(i.instruction);
  if (instruction.text.empty()) return Flush();
  // The tab of an ended cell has to stand before the field, and InsertField knows nothing of it.
  if (CellSeparator()) return FreeFieldTexts();
  // Fields of one name share its entry and value. Any other instruction (PAGE, HYPERLINK "x") is
  // the name of an entry of its own (a null name matches none), so that each such field shows its
  // own result and writes its instruction back.
  const WCHAR* name = instruction.text.c_str();
  // An instruction over 255 units gets id 0, which the check below turns away, so its result goes
  // in as text.
  WORD id = instruction.text.size() <= 255 ? FieldIdForName(ctx_, instruction.name ? name : nullptr) : 0;
  WORD attributes =
      WORD(0x24 | (i.fieldWidth ? kFieldFixedWidth : 0) | ((i.flags & kImportMultiLineField) ? kFieldMultiLine : 0));
  bool made =
      id >= kRunFirstHostField && InsertField(ctx_, name, id, style, colour, attributes, ctx_.state->caretFont, 0);
  if (!made) return Flush();  // an instruction that makes no field leaves its result as text
  const WCHAR* value = static_cast<const WCHAR*>(GlobalLock(i.result));
  // The result block has no terminating zero, so its count has to be passed along.
  SetFieldData(ctx_, id, value, i.resultRun.count);
  GlobalUnlock(i.result);
  // The field takes one column; the caret steps past it so that what follows lands behind it.
  ++ctx_.state->caretColumn;
  UpdateCaretFormat(ctx_, ctx_.state->caretLine, ctx_.state->caretLineBlock, ctx_.state->caretLineOffset, 1, 0);
  FreeFieldTexts();
}

// A picture's display size in pixels of the window's DC: its goal size, scaled.
SIZE Importer::PictureSize(const ConverterPictureRecord& record, SIZE* goal) {
  // The sizes must suit the DC the window paints with. If it has neither a fixed nor a supplied
  // one, a window DC is borrowed and released here.
  HDC dc = (ctx_.state->windowFlags & kWindowFixedDc) ? ctx_.state->fixedPaintDc : ctx_.state->suppliedPaintDc;
  bool own = !dc;
  if (own) dc = GetDC(ctx_.window);
  LONG dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  if (own) ReleaseDC(ctx_.window, dc);
  *goal = SIZE{ScaleMirrored(record.goalWidth, dpiX, 1440), ScaleMirrored(record.goalHeight, dpiY, 1440)};
  SIZE shown = *goal;
  // The scale is a percentage, rounded to the nearest pixel: a goal of 1440 twips at 96 dpi is 96
  // pixels, and a scale of 50 gives (4800 + 50) / 100 = 48. A scale of 0 means none was given.
  if (record.scaleX) shown.cx = LONG((int64_t(shown.cx) * record.scaleX + 50) / 100);
  if (record.scaleY) shown.cy = LONG((int64_t(shown.cy) * record.scaleY + 50) / 100);
  return shown;
}

LRESULT Importer::Picture(bool bitmap) {
  PageSetup();
  if (Skipped()) return 0;
  // A picture counts as content of the next cell, so the waiting tab goes in ahead of it.
  if (CellSeparator()) return -1;
  auto* record = reinterpret_cast<ConverterPictureRecord*>(Payload(import_->converter));
  SIZE goal;
  SIZE shown = PictureSize(*record, &goal);
  if (bitmap) {
    HGLOBAL dib = record->bitmap ? DibFromBitmap(record->bitmap) : nullptr;
    if (!dib) return -1;
    return InsertPictureDib(ctx_, dib, 1, 1, shown.cx, shown.cy) ? 0 : -1;
  }
  // The bits block is taken over here.
  HGLOBAL bits = record->bits;
  // Clearing the pointer marks the block as taken, since it is freed below even when no metafile
  // comes of it.
  record->bits = nullptr;
  const BYTE* data = bits ? static_cast<const BYTE*>(GlobalLock(bits)) : nullptr;
  // Windows copies the bits into the new metafile, so the block can be freed straight afterwards.
  HMETAFILE metafile = data ? SetMetaFileBitsEx(UINT(GlobalSize(bits)), data) : nullptr;
  if (bits) GlobalUnlock(bits), GlobalFree(bits);
  // Bits that make no metafile lose just the picture; the event still answers 0.
  if (!metafile) return 0;
  DWORD key;
  std::memcpy(&key, record->placeableHeader, sizeof key);
  PlaceableHeader header;
  std::memcpy(&header, record->placeableHeader, sizeof header);
  // The signature of a placeable metafile. Such a header brings its own dimensions, so the goal
  // size is passed as 0; otherwise the goal size stands in for them.
  bool placeable = key == 0x9AC6CDD7;
  BOOL inserted = InsertMetafilePicture(ctx_, metafile, 1, 1, shown.cx, shown.cy, placeable ? 0 : goal.cx,
                                        placeable ? 0 : goal.cy, placeable ? &header : nullptr);
  return inserted ? 0 : -1;
}

void Importer::CollectInstruction(const ConverterRunRecord& run) {
  std::u16string held;
  if (import_->instruction) {
    if (auto* chars = static_cast<const char16_t*>(GlobalLock(import_->instruction))) held = chars;
    GlobalUnlock(import_->instruction);
    GlobalFree(import_->instruction);
    import_->instruction = nullptr;
  } else {
    // The format is taken from the first piece; later pieces add text alone.
    import_->instructionRun = run;
  }
  std::u16string text(run.text ? run.text : u"", run.text ? size_t(std::max(run.count, 0)) : 0);
  if (import_->hexadecimal) {
    // Two hexadecimal digits of every four units make one character.
    auto digit = [](WCHAR c) -> int {
      if (c >= u'0' && c <= u'9') return c - u'0';
      if (c >= u'A' && c <= u'F') return c - u'A' + 10;
      if (c >= u'a' && c <= u'f') return c - u'a' + 10;
      return -1;
    };
    std::u16string decoded;
    // Stops at the last whole group of four, decoding this run by itself. "41004200" gives A and
    // B; "410042" gives just A, because its second group is incomplete.
    for (size_t i = 0; i + 1 < text.size() && i / 4 < text.size() / 4; i += 4) {
      int high = digit(text[i]), low = digit(text[i + 1]);
      // A unit that is not a hexadecimal digit ends the decoding; what was read before it is kept.
      if (high < 0 || low < 0) break;
      decoded += char16_t(high * 16 + low);
    }
    text = decoded;
  }
  text = held + text;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  // The earlier pieces are already freed, so a failure here loses the whole instruction and the
  // field's result later goes in as text.
  if (!block) return;
  auto* chars = static_cast<char16_t*>(GlobalLock(block));
  std::copy(text.begin(), text.end(), chars);
  chars[text.size()] = 0;
  GlobalUnlock(block);
  import_->instruction = block;
  // The event's text pointer is not kept beyond the event; the copy in the block is the one to
  // use.
  import_->instructionRun.text = nullptr;
  import_->instructionRun.count = 0;
}

void Importer::CollectResult(const ConverterRunRecord& run) {
  std::u16string add(run.text ? run.text : u"", run.text ? size_t(std::max(run.count, 0)) : 0);
  bool first = !import_->result;
  // CVE_PAR is ignored inside a multi-line field, so the line break is put in here: the runs "ab"
  // and "cd" become "ab", CR, LF, "cd", with a count of 6.
  if (!first && (import_->flags & kImportMultiLineField) && !add.empty()) add = u"\r\n" + add;
  size_t held = first ? 0 : size_t(import_->resultRun.count);
  // At least 2 bytes are asked for, since a moveable block of size 0 is a discarded one that
  // cannot be locked.
  HGLOBAL block = first ? GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(add.size() * 2, 2))
                        : GlobalReAlloc(import_->result, std::max<size_t>((held + add.size()) * 2, 2), GMEM_MOVEABLE);
  // When memory runs out, this run is lost and the result collected so far stays as it was.
  if (!block) return;
  // The first run decides the font, size and colour of the whole field.
  if (first) import_->resultRun = run;
  auto* chars = static_cast<char16_t*>(GlobalLock(block));
  std::copy(add.begin(), add.end(), chars + held);
  GlobalUnlock(block);
  import_->result = block;
  import_->resultRun.text = nullptr;
  import_->resultRun.count = int32_t(held + add.size());
}

LRESULT Importer::FieldText(const ConverterRunRecord& run) {
  bool ignorable = import_->flags & kImportIgnorable;
  // The instruction of a nested field is not collected, as just the outermost field becomes a
  // field of the document.
  if ((import_->flags & kImportInInstruction) && import_->fieldDepth == 1) {
    CollectInstruction(run);  // an instruction may come in several groups
    return 0;
  }
  if (import_->flags & kImportInResult) {
    if (import_->fieldDepth == 1) {
      CollectResult(run);
      return 0;
    }
    // The outer result collected so far has to go in first, or the nested text would stand ahead
    // of it.
    Flush();
    return InsertRun(run);
  }
  return ignorable ? 0 : InsertRun(run);
}

LRESULT Importer::Text() {
  PageSetup();
  if (Skipped()) return 0;
  const auto& run = *reinterpret_cast<const ConverterRunRecord*>(Payload(import_->converter));
  // Tested before the ignorable flag because RTF writers put the field instruction in an ignorable
  // group (\*\fldinst), and its text is still needed.
  if (import_->fieldDepth == 1 || (import_->flags & kImportInResult)) return FieldText(run);
  if (import_->flags & kImportIgnorable) return 0;
  return InsertRun(run);
}

// The begin and end of a header or footer group (12 to 27, a begin and its end for each of
// \header, \headerl, \headerr, \headerf and the footers): \header and \footer go to the
// window's header and footer editors when it has them; every other group is skipped.
LRESULT Importer::HeaderFooterGroup(WORD event) {
  ImportState& i = *import_;
  // Begins and ends alternate from the first id on, so an even distance is a begin: 12 is a begin,
  // 13 its end.
  bool begin = (event - CVE_PAGEHEADERBEGIN) % 2 == 0;
  bool header = event < CVE_PAGEFOOTERBEGIN;
  WORD main = header ? CVE_PAGEHEADERBEGIN : CVE_PAGEFOOTERBEGIN;
  // The page setup belongs to the main document and must be applied even if a header is the first
  // content.
  if (begin) PageSetup();
  if ((event == main || event == main + 1) && (ctx_.state->windowFlags & kWindowHeaderFooter)) {
    WORD flag = header ? kImportInHeader : kImportInFooter;
    // While this flag is set, ConverterEventProc sends content events to that editor instead of
    // the main one.
    i.flags = WORD(begin ? i.flags | flag : i.flags & ~flag);
    return 0;
  }
  SHORT& skip = header ? i.headerSkip : i.footerSkip;
  // A count rather than a flag, so content stays skipped until every group that was begun has
  // ended.
  skip = SHORT(skip + (begin ? 1 : -1));
  return 0;
}

LRESULT Importer::Event(WORD event) {
  ImportState& i = *import_;
  // Only text runs and tabs go on where the last one ended; anything else may move or change the line.
  if (i.fonts && event != CVE_TEXT && event != CVE_TAB && event != CVE_FONTSELECT && event != CVE_PROGRESS)
    i.fonts->append.known = false;
  if (event >= CVE_PAGEHEADERBEGIN && event <= CVE_PAGEFOOTERFEND) return HeaderFooterGroup(event);
  switch (event) {
    // This 11 and the 4 below are the answers ImportFromFile looks for when the read message
    // returns.
    case CVE_NOTRTF: return 11;
    case CVE_OPENFAILED: return 4;
    case CVE_FONTENTRY: return FontEntry();
    case CVE_FONTTABLEBEGIN:
      // A second font table replaces the first.
      delete i.fonts;
      // The new list also starts without found fonts, since a font number may now stand for
      // another face. If it cannot be allocated, its entries are dropped.
      i.fonts = new (std::nothrow) FontList;
      return 0;
    // Counted so that paragraph events within style definitions do not touch the caret's
    // paragraph.
    case CVE_STYLESHEETBEGIN: ++i.styleSheetDepth; return 0;
    case CVE_STYLESHEETEND: --i.styleSheetDepth; return 0;
    // Slots 9 and 10 take the number itself, unlike the text slots that Info fills with heap
    // handles.
    case CVE_VERN: ctx_.state->documentInfo[10] = DWORD(Payload(i.converter)); return 0;
    case CVE_VERSION: ctx_.state->documentInfo[9] = DWORD(Payload(i.converter)); return 0;
    case CVE_TITLE:
    case CVE_SUBJECT:
    case CVE_OPERATOR:
    case CVE_AUTHOR:
    case CVE_KEYWORDS:
    case CVE_DOCCOMM:
    case CVE_CREATIM:
    case CVE_REVTIM:
    case CVE_PRINTIM: return Info(event);
    case CVE_PAPERW: i.paperWidth = WORD(Payload(i.converter)); return 0;
    case CVE_PAPERH: i.paperHeight = WORD(Payload(i.converter)); return 0;
    // RTF allows negative margins; just the size counts here, so -1440 is taken as 1440.
    case CVE_MARGL: i.marginLeft = WORD(AbsValue(SHORT(Payload(i.converter)))); return 0;
    case CVE_MARGR: i.marginRight = WORD(AbsValue(SHORT(Payload(i.converter)))); return 0;
    case CVE_MARGT: i.marginTop = WORD(AbsValue(SHORT(Payload(i.converter)))); return 0;
    case CVE_MARGB: i.marginBottom = WORD(AbsValue(SHORT(Payload(i.converter)))); return 0;
    case CVE_DEFTAB: {
      PageMetricsRecord page = Metrics();
      // Both forms of the default tab are held at 1 or more, so a file that gives 0 cannot leave a
      // tab distance of zero.
      ctx_.state->defaultTabUnits = WORD(std::max<LONG>(TwipsToUnits(ctx_.state, LONG(Payload(i.converter))), 1));
      ctx_.state->defaultTab = WORD(
          std::max<LONG>(ScaleMirrored(ctx_.state->defaultTabUnits, page.metrics.dpiX, ctx_.state->unitsPerInch), 1));
      return 0;
    }
    case CVE_PARD: {
      PageSetupOutsideStyles();
      if (Skipped()) return 0;  // a skipped header or footer group changes nothing
      // A reset inside list text must not strip the indents of the paragraph the list text belongs
      // to.
      if (!(i.flags & kImportListText)) {
        LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, CaretLine(ctx_.state));
        // The flag and the handle are cleared together, since readers such as MarkerPosition test
        // both.
        line.flags &= WORD(~kLineHasAttributes);
        line.paragraphAttributes = 0;
        WriteLine(ctx_.document, ctx_.heap, CaretLine(ctx_.state), line);
        ReleaseLockCaches(ctx_.document, ctx_.heap);
        // With the attributes gone, the next Break has nothing to carry over.
        i.flags &= WORD(~kImportParagraphTabs);
      }
      ctx_.state->caretRunKind = kRunText;
      ctx_.state->caretSpacing = ctx_.state->caretAlignment = 0;
      return 0;
    }
    case CVE_LI:
    case CVE_RI:
    case CVE_FI:
    case CVE_ABSW: return Indent(event);
    case CVE_QL:
    case CVE_QR:
    case CVE_QC:
    case CVE_QJ:
      if (Skipped()) return 0;
      // The distance from CVE_QL is itself the alignment value, so the numbering of these four ids
      // matters.
      ApplyParagraphFlags(ctx_, WORD(event - CVE_QL), 3, 0, 1);
      return 0;
    case CVE_SL: {
      if (Skipped()) return 0;
      LONG a = AbsValue(LONG(Payload(i.converter)));
      // In RTF 240 twips are a single line. Below 360 the spacing is single; 360 to 479 give
      // 0x100, and 480 or more give 0x200. An exact height, sent as a negative number, is judged
      // by its size.
      WORD spacing = a < 360 ? 0 : a < 480 ? 0x100 : 0x200;
      ApplyParagraphFlags(ctx_, spacing, 4, 1, 1);
      return 0;
    }
    case CVE_BITMAP: return Picture(true);
    case CVE_METAFILE: return Picture(false);
    case CVE_TQR: i.nextTabKind = kTabRight; return 0;
    case CVE_TQC: i.nextTabKind = kTabCentred; return 0;
    case CVE_TQDEC: i.nextTabKind = kTabDecimal; return 0;
    case CVE_TX: return TabStop();
    case CVE_TEXT: return Text();
    case CVE_COLORTABLEBEGIN:
      // An insertion keeps the document's colours and adds to them, because existing text refers
      // to them by index; a full load starts a new table.
      return (i.flags & kImportInserting) || InitColourTable(ctx_.document, ctx_.state) ? 0 : -1;
    case CVE_COLORENTRY: return Colour();
    case CVE_TAB:
      PageSetup();
      if (Skipped()) return 0;
      // A tab cannot be part of a collected result, so what was collected goes in as text ahead of
      // it.
      Flush();
      // A tab within an instruction is no content and is dropped.
      if (i.flags & kImportInInstruction) return 0;
      if (CellSeparator()) return -1;
      return InsertTab();
    case CVE_PAR:
      PageSetupOutsideStyles();
      if (i.headerSkip || (i.fieldDepth > 0 && (i.flags & kImportMultiLineField)) || i.footerSkip) return 0;
      // The collected text has to land in the paragraph that is about to end.
      Flush();
      return Break(TRUE);
    case CVE_FIELDBEGIN:
    case CVE_TXFIELDDEF:
      i.hexadecimal = event == CVE_TXFIELDDEF;
      PageSetup();
      if (Skipped()) return 0;
      i.flags &= WORD(~kImportInResult);
      // Width and multi-line belong to the outermost field, so a nested one does not reset them;
      // it just turns the outer result so far into text.
      if (++i.fieldDepth == 1) {
        i.fieldWidth = 0;
        i.flags &= WORD(~kImportMultiLineField);
      } else {
        Flush();
      }
      return 0;
    case CVE_FIELDEND:
      if (Skipped()) return 0;
      if (--i.fieldDepth > 0) {
        Flush();
        return 0;
      }
      // An end without a begin would leave -1 here; resetting it lets the next field count from 0
      // again.
      i.fieldDepth = 0;
      MakeField();
      return 0;
    case CVE_OUTPUTHANDLE: i.output = HGLOBAL(Payload(i.converter)); return 0;
    case CVE_PROGRESS: ShowProgressPercent(ctx_.window, ctx_.state, &i.progress, UINT(Payload(i.converter))); return 0;
    case CVE_FLDINSTBEGIN:
      if (!Skipped()) i.flags |= kImportInInstruction, i.instructionRun.text = nullptr, i.instructionRun.count = 0;
      return 0;
    case CVE_FLDINSTEND:
      if (!Skipped()) i.flags &= WORD(~kImportInInstruction);
      return 0;
    case CVE_FLDRSLTBEGIN:
      if (!Skipped()) i.flags |= kImportInResult, i.resultRun.text = nullptr;
      return 0;
    case CVE_FLDRSLTEND:
      if (!Skipped()) i.flags &= WORD(~kImportInResult);
      return 0;
    case CVE_LINE: PageSetupOutsideStyles(); return Skipped() ? 0 : Break(FALSE);
    case CVE_PAGE: {
      if (Skipped()) return 0;
      LineRecord line = ReadLineUnlocked(ctx_.document, ctx_.heap, CaretLine(ctx_.state));
      // A second page break on the same line is not counted again, so the page count matches the
      // flagged lines.
      if (!(line.flags & LINE_PAGEBREAK)) ++ctx_.state->pageCount;
      line.flags |= LINE_PAGEBREAK;
      WriteLine(ctx_.document, ctx_.heap, CaretLine(ctx_.state), line);
      ReleaseLockCaches(ctx_.document, ctx_.heap);
      return 0;
    }
    case CVE_FLDDIRTY:
      if (!Skipped()) i.flags |= kImportFieldDirty;
      return 0;
    case CVE_CELL: {
      // Cells are parted by tabs; the row's last one by the paragraph end of the row.
      if (Skipped()) return 0;
      // Puts in the tab of the cell before if nothing came in between, so an empty cell still
      // takes up its column.
      LRESULT answer = CellSeparator();
      i.flags |= kImportCellEnded;
      return answer;
    }
    case CVE_ROW:
      if (Skipped()) return 0;
      // The row's last cell gets no tab, so the waiting one is cancelled.
      i.flags &= WORD(~kImportCellEnded);
      Flush();
      // A row whose last cell ended with its own paragraph end needs no other.
      return ctx_.state->caretColumn == 0 ? 0 : Break(TRUE);
    case CVE_IGNORABLEBEGIN: i.flags |= kImportIgnorable; return 0;
    case CVE_IGNORABLEEND: i.flags &= WORD(~kImportIgnorable); return 0;
    case CVE_FLDMULI:
      if (!Skipped()) i.flags |= kImportMultiLineField;
      return 0;
    case CVE_FLDWIDTH:
      if (!Skipped()) {
        PageMetricsRecord page = Metrics();
        // From twips to pixels of the document's device: 1440 twips at 600 dpi give 600.
        i.fieldWidth = WORD(ScaleMirrored(LONG(Payload(i.converter)), page.metrics.dpiX, 1440));
      }
      return 0;
    case CVE_PNTEXTBEGIN:
      PageSetup();
      // While it is set, CVE_PARD leaves the line's indents and tab stops alone.
      i.flags |= kImportListText;
      return 0;
    case CVE_PNTEXTEND: i.flags &= WORD(~kImportListText); return 0;
    case CVE_PAGEBB:
      if (Skipped() || i.fieldDepth > 0) return 0;
      return Break(TRUE);
    case CVE_FONTSELECT: {
      auto* run = reinterpret_cast<const ConverterRunRecord*>(Payload(i.converter));
      // The zero answer tells the converter that the number is not in the list. The style is
      // passed as 0, so the font comes back neither bold nor italic.
      if (!i.fonts || !BuildLogFont(i.fonts, i.informationDc, run->font, run->size, 0, &i.fonts->selected)) return 0;
      return LRESULT(&i.fonts->selected);
    }
    default: return 0;
  }
}

HWND CreateConverter(HWND window) {
  // A child of size zero that is never shown; it serves to receive the read message and raise the
  // events.
  HWND converter = CreateWindowExW(0, u"DEZID", u"", WS_CHILD, 0, 0, 0, 0, window, HMENU(INT_PTR(RTCID_CONVERTER)),
                                   LibraryInstance(), nullptr);
  if (converter) SetPropW(converter, u"RTC_WindowID", HANDLE(INT_PTR(RTCID_CONVERTER)));
  return converter;
}

void DestroyConverter(HWND converter) {
  // Window properties have to be removed before their window is destroyed.
  RemovePropW(converter, u"RTC_WindowID");
  DestroyWindow(converter);
}

}  // namespace

ImportState* ImportOf(EditState* state) {
  // The record lies at a fixed offset within the editor's state, so it needs no allocation, lives
  // as long as the editor, and each editor has its own.
  return reinterpret_cast<ImportState*>(reinterpret_cast<BYTE*>(state) + kImportStateAt);
}

void BeginImport(EditState* state, const PageMetrics* metrics, HWND converter, BOOL insert) {
  PageMetricsRecord own{};
  if (!metrics) {
    GetPageMetrics(state->deviceIndex, &own);
    metrics = &own.metrics;
  }
  ImportState& i = *ImportOf(state);
  i.converter = converter;
  i.fonts = nullptr;
  // Overwritten without freeing, so an earlier import must have been closed with EndImport.
  i.instruction = i.result = i.colourMap = nullptr;
  i.highestColour = 0;
  i.headerSkip = i.footerSkip = i.styleSheetDepth = i.fieldDepth = 0;
  i.hexadecimal = 0;
  // The pending flag makes the defaults below take effect at the first content, even if the file
  // gives no page size.
  i.flags = WORD((i.flags & ~(kImportInserting | kImportParagraphTabs | kImportInHeader | kImportInFooter |
                              kImportListText | kImportInsertFailed | kImportCellEnded)) |
                 kImportPageSetupPending | (insert ? kImportInserting : 0));
  i.paperWidth = kRtfPaperWidth, i.paperHeight = kRtfPaperHeight;
  // In twips: 1.25 inches at the sides, 1 inch at top and bottom.
  i.marginLeft = i.marginRight = 1800, i.marginTop = i.marginBottom = 1440;
  i.nextTabKind = kTabLeft;
  i.fieldWidth = 0;
  i.informationDc = GetPrinterIC(state->deviceIndex);
  // Half an inch, rounded to tens: with 1000 units per inch, 500 plus 5 is 505, which gives 500.
  state->defaultTabUnits = WORD((state->unitsPerInch * 720 / 1440 + 5) / 10 * 10);
  state->defaultTab = WORD(ScaleMirrored(state->defaultTabUnits, metrics->dpiX, state->unitsPerInch));
  // Wrapping and screen updates are off while events come in; the caller saves both beforehand and
  // hands them to EndImport.
  state->displayFlags &= WORD(~kDisplayWrap);
  state->stateFlags = WORD((state->stateFlags & ~kStateUpdates) | kStateDeferred);
}

void EndImport(EditState* state, BOOL display, BOOL wrap) {
  ImportState& i = *ImportOf(state);
  delete i.fonts;
  i.fonts = nullptr;
  // Blocks are still here when the file ended inside a field, and the colour map whenever there
  // was a colour entry.
  for (HGLOBAL* block : {&i.colourMap, &i.instruction, &i.result}) {
    if (*block) GlobalFree(*block);
    *block = nullptr;
  }
  i.converter = nullptr;
  // Just bit 0 of display and of wrap is looked at, in keeping with the two halves of the end
  // message's lParam.
  state->stateFlags = WORD((state->stateFlags & ~kStateUpdates) | (display & 1 ? kStateUpdates : 0));
  state->displayFlags = WORD((state->displayFlags & ~kDisplayWrap) | (wrap & 1 ? kDisplayWrap : 0));
}

namespace {

// Events every editor takes for its own tables, page and default tab.
bool SharedEvent(WORD e) {
  // The ranges here and in ContentEvent rest on the order of the event ids; a new id placed inside
  // a range joins it.
  return e == CVE_FONTENTRY || e == CVE_FONTTABLEBEGIN || (e >= CVE_PAPERW && e <= CVE_MARGB) || e == CVE_DEFTAB ||
         e == CVE_COLORTABLEBEGIN || e == CVE_COLORENTRY || e == CVE_FONTSELECT;
}
// Events of the content, which go to the header or footer editor while its group is open.
bool ContentEvent(WORD e) {
  return e == CVE_BITMAP || e == CVE_PARD || (e >= CVE_QL && e <= CVE_TEXT) || (e >= CVE_TAB && e <= CVE_FIELDEND) ||
         (e >= CVE_FLDINSTBEGIN && e <= CVE_FLDRSLTEND) || e == CVE_LINE || (e >= CVE_PAGE && e <= CVE_METAFILE) ||
         e == CVE_TROWD || (e >= CVE_CELLX && e <= CVE_IGNORABLEEND) || e == CVE_TXFIELDDEF;
}

}  // namespace

LRESULT ConverterEventProc(const EngineContext& ctx, WORD event) {
  EditState* state = ctx.state;
  if (state->windowFlags & kWindowHeaderFooter) {
    WORD flags = ImportOf(state)->flags;
    // Null outside a header or footer group, so content then goes to the main document.
    HWND editor = (flags & kImportInHeader)   ? state->headerEditor
                  : (flags & kImportInFooter) ? state->footerEditor
                                              : nullptr;
    // The header and footer editors keep tables of their own, so they get these events whether a
    // group is open or not, and the main editor handles them as well.
    if (SharedEvent(event)) {
      for (HWND child : {state->headerEditor, state->footerEditor})
        if (child && IsWindow(child)) SendMessageW(child, IWM_CONVERTEREVENT, event, 0);
    } else if (ContentEvent(event) && editor && IsWindow(editor)) {
      // The main editor does not see this event at all; the other editor's answer goes back to the
      // converter.
      return SendMessageW(editor, IWM_CONVERTEREVENT, event, 0);
    }
  }
  Importer importer(ctx);
  return importer.Event(event);
}

LRESULT ImportBeginMessage(const EngineCall& c) {
  // Passing no metrics makes BeginImport ask for those of this editor's own device.
  BeginImport(c.state, nullptr, HWND(c.wParam), 0);
  return 0;
}
LRESULT ImportEndMessage(const EngineCall& c) {
  // Low word display, high word wrap, as ImportFromFile packs them.
  EndImport(c.state, LOWORD(c.lParam), HIWORD(c.lParam));
  return 0;
}
LRESULT ConverterEventMessage(const EngineCall& c) { return ConverterEventProc(c, WORD(c.wParam)); }

DWORD ImportFromFile(const EngineContext& ctx, const WCHAR* fileName, BOOL insert) {
  EditState* state = ctx.state;
  // The runs of the file overwrite the caret's format, so it is saved here and put back once the
  // import has ended.
  WORD kind = state->caretRunKind, font = state->caretFont;
  BYTE style = state->caretStyle, colour = state->caretColour, alignment = state->caretAlignment;
  LONG tabs = state->tabTableAnnounce;
  BOOL display = state->stateFlags & kStateUpdates, wrap = (state->displayFlags & kDisplayWrap) != 0;
  HWND converter = CreateConverter(ctx.window);
  if (!converter) return 0xFFFF;
  bool panes = state->windowFlags & kWindowHeaderFooter;
  HWND editors[2] = {state->headerEditor, state->footerEditor};
  if (panes)
    for (HWND editor : editors) SendMessageW(editor, IWM_IMPORTBEGIN, WPARAM(converter), 0);
  BeginImport(state, ctx.metrics, converter, insert);
  ShowProgressText(ctx.window, state, &ImportOf(state)->progress, IDS_PROGRESS_LOAD);
  LRESULT r;
  {
    LockCacheHold hold(ctx.document, ctx.heap);
    // The whole import happens inside this call: the events arrive while it runs, and its answer
    // tells whether the file could be read.
    r = SendMessageW(converter, CVM_READFILE, 0, LPARAM(fileName));
  }
  DestroyConverter(converter);
  ClearProgressText(ctx.window, state, &ImportOf(state)->progress);
  bool failed = ImportOf(state)->flags & kImportInsertFailed;
  EndImport(state, display, wrap);
  if (panes)
    for (HWND editor : editors) {
      SendMessageW(editor, IWM_CARETTODOCEND, 0, 0);
      SendMessageW(editor, IWM_IMPORTEND, 0, MAKELPARAM(1, wrap ? 1 : 0));
    }
  state->caretRunKind = kind, state->caretFont = font, state->caretStyle = style, state->caretColour = colour;
  state->caretAlignment = alignment;
  state->tabTableAnnounce = tabs;
  // 0xFFFB when the text is not RTF, 0xFFFF when the file could not be opened or no converter
  // window was made, 0x1FFFF when it was read but some insertion failed, 0 when all went in.
  if (r == 11) return 0xFFFB;
  if (r == 4) return 0xFFFF;
  return failed ? 0x1FFFF : 0;
}

BOOL ImportFromMemory(const EngineContext& ctx, HGLOBAL text) {
  EditState* state = ctx.state;
  const WCHAR* units = static_cast<const WCHAR*>(GlobalLock(text));
  if (!units) return 0;
  BOOL display = state->stateFlags & kStateUpdates, wrap = (state->displayFlags & kDisplayWrap) != 0;
  WORD panes = state->windowFlags & kWindowHeaderFooter;
  HWND converter = CreateConverter(ctx.window);
  if (!converter) {
    GlobalUnlock(text);
    return 0;
  }
  // With the bit off, header and footer groups are skipped and no event goes to the other editors,
  // so an insertion leaves the document's header and footer alone.
  state->windowFlags &= WORD(~kWindowHeaderFooter);
  BeginImport(state, ctx.metrics, converter, 1);
  SendMessageW(converter, CVM_READMEMORY, 0, LPARAM(units));
  DestroyConverter(converter);
  bool failed = ImportOf(state)->flags & kImportInsertFailed;
  EndImport(state, display, wrap);
  // Puts back just the bit taken away above.
  state->windowFlags |= panes;
  // Unlike the file import, this does not restore the old caret format; it is read anew from where
  // the caret ended up.
  UpdateCaretFormat(ctx, state->caretLine, state->caretLineBlock, state->caretLineOffset, 1, 0);
  if (display) RefreshAfterEdit(ctx, TRUE);
  // The text stays locked until here because the converter was given a pointer into it; the block
  // still belongs to the caller.
  GlobalUnlock(text);
  return failed ? 0 : 1;
}

}  // namespace richpane
