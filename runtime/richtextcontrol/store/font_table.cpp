/*
 * Keeps the fonts of a document, each entry pairing a face, size, style and character set with a
 * heap record of measurements. Every record has a printer half and a screen half, and the screen
 * font is normally derived from what the printer realised. FindOrAdd returns the index of an
 * entry, adding and measuring it if it is new; GetMetrics locks its record and measures halves
 * marked stale, and UnlockMetrics ends that use. A hold keeps the entry array and the records used
 * under it locked across many reads. Extents of single characters are remembered separately and
 * forgotten at each new measurement.
 */
#include "font_table.h"

#include "devices.h"
#include "notify.h"
#include "qvbase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

namespace richpane {

namespace {

constexpr WORD kPaneFixedPaintDc = 0x1000;
constexpr WORD kPaneHostLengthLimit = 0x4000;

LONG Dpi(HDC dc) { return GetDeviceCaps(dc, LOGPIXELSY); }

// A font created from a LOGFONT and selected into a DC until the end of the scope.
class SelectedFont {
 public:
  // The members are initialised in the order they are declared, so the font exists before it is
  // selected and old_ receives the font that was there before.
  SelectedFont(FontTable* table, HDC dc, const LOGFONTW& font)
      : dc_(dc), font_(table->CreateFontChecked(&font)), old_(SelectObject(dc, font_)) {}
  ~SelectedFont() {
    // The old font goes back first because GDI should not be asked to delete a font that is still
    // selected.
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  LONG CharHeight() const {
    TEXTMETRICW t{};
    GetTextMetricsW(dc_, &t);
    // Height without internal leading is what a negative lfHeight asks for, so the result can be
    // compared directly with the requested magnitude.
    return t.tmHeight - t.tmInternalLeading;
  }
  void Face(WCHAR* out) const { GetTextFaceW(dc_, LF_FACESIZE, out); }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

bool SameFace(const WCHAR* a, const WCHAR* b) { return std::u16string_view(a) == std::u16string_view(b); }

// Pitch and family of a derived screen font from the printer realisation.
BYTE PitchAndFamilyFrom(const TEXTMETRICW& t) {
  // The low bit of tmPitchAndFamily is set for a variable-pitch font, the reverse of what its
  // Windows name suggests. The high four bits carry the family and are kept.
  return BYTE((t.tmPitchAndFamily & 0xF0) | ((t.tmPitchAndFamily & 1) ? VARIABLE_PITCH : FIXED_PITCH));
}

void ApplyStyle(LOGFONTW* font, BYTE style) {
  font->lfWeight = (style & kStyleBold) ? FW_BOLD : FW_NORMAL;
  font->lfItalic = (style & kStyleItalic) ? 1 : 0;
  font->lfUnderline = (style & kStyleUnderline) ? 1 : 0;
  font->lfStrikeOut = (style & kStyleStrikeOut) ? 1 : 0;
  // A positive height would mean the cell including leading; the negative form asks for the
  // character height.
  if (font->lfHeight > 0) font->lfHeight = -font->lfHeight;
}

class WaitCursor {
 public:
  explicit WaitCursor(const EditState* state)
      : shown_(!(state->windowFlags & (kPaneFixedPaintDc | kPaneHostLengthLimit))),
        old_(shown_ ? SetCursor(LoadCursorW(nullptr, IDC_WAIT)) : nullptr) {}
  ~WaitCursor() {
    if (shown_) SetCursor(old_);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_;
  HCURSOR old_;
};

// Returning 0 stops the enumeration, so only the first font reported decides the result.
int StoreDeviceBit(DWORD fontType, LPARAM lParam) {
  *reinterpret_cast<int*>(lParam) = int(fontType & DEVICE_FONTTYPE);
  return 0;
}

}  // namespace

// Takes the fixed paint context if the window flag asks for it and there is one, then a supplied
// one, and only then borrows the window's own. Only the borrowed one is released by the
// destructor.
ScreenDc::ScreenDc(HWND window, const EditState* state) : window_(window), dc_(nullptr), owned_(false) {
  if ((state->windowFlags & kPaneFixedPaintDc) && state->fixedPaintDc) dc_ = state->fixedPaintDc;
  else if (state->suppliedPaintDc) dc_ = state->suppliedPaintDc;
  else dc_ = GetDC(window), owned_ = true;
}

ScreenDc::~ScreenDc() {
  if (owned_) ReleaseDC(window_, dc_);
}

// Converts quarter points to device pixels and returns a magnitude even for a negative v. A size
// of 48 (12 points) at 96 dpi gives t = 11520 and 11525 / 720 = 16. The added 5 is small against
// 720, so fractions are mostly cut off: 32 (8 points) gives 7685 / 720 = 10, not 11.
LONG QuarterPointsToDevice(HDC dc, LONG v) {
  INT64 t = INT64(v) * Dpi(dc) * 10 / 4;
  return LONG(v >= 0 ? (t + 5) / 720 : (5 - t) / 720);
}

// Rescales a height by the two vertical resolutions, dropping its sign. From 96 to 600 dpi a
// height of 16 becomes 96005 / 96 / 10 = 100.
LONG ScaleBetweenDCs(HDC first, HDC second, LONG v) {
  LONG firstDpi = Dpi(first);
  if (firstDpi == 0) return 0;
  return LONG((INT64(AbsValue(v)) * Dpi(second) * 10 + 5) / firstDpi / 10);
}

// Turns a pixel height into quarter points, rounded to whole points. At 96 dpi a height of 10
// gives c = 750, so 7 points plus 1 and a result of 32. Rounding up from 38 hundredths makes up
// for the cut in QuarterPointsToDevice, which turned 8 points into those 10 pixels.
SHORT SizeFromHeight(LONG height, LONG dpi) {
  if (dpi == 0) return 0;
  LONG c = LONG(INT64(AbsValue(height)) * 7200 / dpi);
  return SHORT((c / 100 + (c % 100 >= 38 ? 1 : 0)) * 4);
}

// The font must already be selected into dc and stored in the half's font field, because the test
// for Courier reads the stored face and height.
void GetFontTextMetrics(HDC dc, FontMetrics* record, int half) {
  FontMetricsHalf& h = record->half[half];
  GetTextMetricsW(dc, &h.text);
  // A screen font whose face begins with Courier, Courier New included, gets a fixed ascent and
  // descent at height 16 in place of the reported ones.
  if (half == kScreenHalf && std::u16string_view(h.font.lfFaceName).starts_with(u"Courier") &&
      AbsValue(h.font.lfHeight) == 16) {
    h.text.tmAscent = 14;
    h.text.tmDescent = 5;
  }
  // Without extra spacing on the context a character's extent is its width, asked for at once.
  INT extents[256];
  const bool widths = GetTextCharacterExtra(dc) == 0 && GetCharWidth32W(dc, 0, 255, extents);
  for (int c = 0; c < 256; ++c) {
    if (!widths) {
      WCHAR ch = WCHAR(c);
      SIZE size{};
      GetTextExtentPoint32W(dc, &ch, 1, &size);
      extents[c] = size.cx;
    }
    // The overhang of a synthesised font belongs to a whole string, so it is taken off each
    // character before the widths are added up.
    h.widths[c] = WORD(extents[c] - h.text.tmOverhang);
  }
}

FontTable* FontTable::Create(const EngineContext& ctx) {
  // The table lives in HostAlloc memory, so Release ends with HostFree and not with delete.
  auto* table = static_cast<FontTable*>(HostAlloc(sizeof(FontTable)));
  if (table)
    *table = FontTable{nullptr, ctx.document, ctx.state, ctx.heap, nullptr, 0, ctx.window, 1, nullptr, nullptr, 0};
  return table;
}

namespace {

// A font on one half's context; the extents of its characters hang off it.
struct WideWidthFont {
  LOGFONTW font;
  int half;
  WORD device;
  // All bytes of the LOGFONTW count, including those after the end of the face name. Two fonts
  // differing only there get separate extents, which costs a second measurement but never mixes
  // them.
  bool operator==(const WideWidthFont& o) const {
    return half == o.half && device == o.device && std::memcmp(&font, &o.font, sizeof font) == 0;
  }
};

struct WideWidthHash {
  size_t operator()(const WideWidthFont& k) const {
    size_t h = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&k.font), sizeof k.font));
    return h ^ (size_t(k.device) << 4 | size_t(k.half));
  }
};

using WideExtents = std::unordered_map<WCHAR, LONG>;

}  // namespace

// A line's characters are measured in its few fonts, on the screen and the printer in turn, so
// each half keeps the fonts it found last at hand, the latest first.
struct WideWidthMemo {
  // Elements of an unordered_map keep their address when it grows, which lets recent point
  // straight at them.
  std::unordered_map<WideWidthFont, WideExtents, WideWidthHash> fonts;
  using Found = std::pair<const WideWidthFont, WideExtents>;
  std::array<std::array<Found*, 4>, 2> recent{};

  // Looks through the half's four latest fonts before hashing the key. Used slots stand at the
  // front, so the first null ends the walk, and the height is compared first as a cheap way to
  // skip the full comparison. Without add an unknown font gives null and leaves the map unchanged.
  WideExtents* Find(const LOGFONTW& font, int half, WORD device, bool add) {
    std::array<Found*, 4>* kept = half == kScreenHalf || half == kPrinterHalf ? &recent[size_t(half)] : nullptr;
    for (size_t i = 0; kept && i < kept->size() && (*kept)[i]; ++i) {
      Found* f = (*kept)[i];
      if (f->first.device == device && f->first.font.lfHeight == font.lfHeight &&
          std::memcmp(&f->first.font, &font, sizeof font) == 0) {
        // Moves the hit to the front and keeps the order of the others: with i = 2, a b c d
        // becomes c a b d.
        std::rotate(kept->begin(), kept->begin() + ptrdiff_t(i), kept->begin() + ptrdiff_t(i) + 1);
        return &f->second;
      }
    }
    WideWidthFont key{font, half, device};
    auto found = fonts.find(key);
    if (found == fonts.end()) {
      if (!add) return nullptr;
      found = fonts.try_emplace(key).first;
    }
    if (kept) {
      // Brings the last slot to the front, where it is overwritten, so the font unused for longest
      // drops out of the four but stays in the map.
      std::rotate(kept->begin(), kept->end() - 1, kept->end());
      kept->front() = &*found;
    }
    return &found->second;
  }
  // Both go together, as recent would otherwise point at destroyed elements.
  void Clear() {
    fonts.clear();
    recent = {};
  }
};

void FontTable::Release() {
  // Each entry owns one reference to its face atom and one heap record.
  for (SHORT i = 0; i < count; ++i) {
    FontEntry e = EntryAt(WORD(i));
    DeleteAtom(e.face);
    TextHeapFree(heap, e.metrics);
  }
  if (entries) GlobalFree(entries);
  delete wideWidths;
  HostFree(this);
}

// -1 means the extent is not known yet. Asking does not create anything.
LONG FontTable::RememberedExtent(const LOGFONTW& font, int half, WORD device, WCHAR c) {
  WideExtents* extents = wideWidths ? wideWidths->Find(font, half, device, false) : nullptr;
  if (!extents) return -1;
  auto found = extents->find(c);
  return found == extents->end() ? -1 : found->second;
}

void FontTable::RememberExtent(const LOGFONTW& font, int half, WORD device, WCHAR c, LONG extent) {
  // If this allocation fails the extent is simply not remembered, and the next call tries again.
  if (!wideWidths) wideWidths = new (std::nothrow) WideWidthMemo;
  if (wideWidths) (*wideWidths->Find(font, half, device, true))[c] = extent;
}

void FontTable::ForgetExtents() {
  if (wideWidths) wideWidths->Clear();
}

// Returns a copy, so changes to it do not reach the table. The index is not checked here and must
// be below count; if the array cannot be locked the entry is all zero.
FontEntry FontTable::EntryAt(WORD index) {
  if (locked) return locked[index];
  FontEntry e{};
  if (auto* all = static_cast<FontEntry*>(GlobalLock(entries))) {
    e = all[index];
    GlobalUnlock(entries);
  }
  return e;
}

// Without room for the held records each read locks its record as outside a hold.
bool FontTable::HoldEntries() {
  // Holds are not counted: a second request gets false, and one ReleaseEntries ends the hold for
  // everyone.
  if (locked || !entries) return false;
  locked = static_cast<FontEntry*>(GlobalLock(entries));
  if (!locked) return false;
  // The array starts out null, and a null slot means that record has not been locked under this
  // hold.
  heldRecords = new (std::nothrow) FontMetrics*[size_t(count)]();
  heldCount = heldRecords ? count : 0;
  return true;
}

void FontTable::ReleaseEntries() {
  // The records go first because their handles are read from the locked entries.
  for (SHORT i = 0; i < heldCount; ++i)
    if (heldRecords[i]) TextHeapUnlock(heap, locked[i].metrics);
  delete[] heldRecords;
  heldRecords = nullptr;
  heldCount = 0;
  if (locked) GlobalUnlock(entries);
  locked = nullptr;
}

SHORT FontTable::AddEntry(const WCHAR* face, SHORT size, BYTE style, DWORD charSet) {
  // Growing may move the entries, so a hold lets go of them meanwhile.
  bool held = locked != nullptr;
  // Record pointers obtained under the hold lose their lock here and have to be fetched again
  // after adding.
  ReleaseEntries();
  SHORT added = AppendEntry(face, size, style, charSet);
  if (held) HoldEntries();
  return added;
}

// Returns the new index, or -1 on failure. The count goes up only after the entry is complete, so
// a failure after the array has grown leaves just an unused slot at its end, which the next call
// takes.
SHORT FontTable::AppendEntry(const WCHAR* face, SHORT size, BYTE style, DWORD charSet) {
  DWORD bytes = DWORD(count + 1) * sizeof(FontEntry);
  HGLOBAL grown = entries ? GlobalReAlloc(entries, bytes, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!grown) return -1;
  entries = grown;
  ATOM atom = AddAtomW(face);
  if (!atom) return -1;
  TextHandle metrics = TextHeapAlloc(heap, sizeof(FontMetrics));
  auto* record = metrics ? static_cast<FontMetrics*>(TextHeapLock(heap, metrics)) : nullptr;
  if (!record) {
    if (metrics) TextHeapFree(heap, metrics);
    DeleteAtom(atom);
    return -1;
  }
  std::memset(record, 0, sizeof(FontMetrics));
  TextHeapUnlock(heap, metrics);
  auto* all = static_cast<FontEntry*>(GlobalLock(entries));
  all[count] = FontEntry{size, atom, charSet, style, {0, 0, 0}, metrics};
  GlobalUnlock(entries);
  return count++;
}

WORD FontTable::FindOrAdd(CharFormat* d, BYTE style, WORD mode) {
  if (!d) return FindOrAddStyle(style);
  LONG wasMeasuring = measuring;
  // With measuring off, GetMetrics hands out the new record as it is and does not try to measure
  // it before MeasureFont has filled in its fonts.
  measuring = 0;
  SHORT size = SHORT(d->size);
  HDC printer = GetPrinterIC(state->deviceIndex);
  // Without an explicit size one is worked out from the height, whose unit depends on the mode:
  // printer pixels, screen pixels or quarter points. Printer mode without a printer context leaves
  // it 0.
  if (size == 0) {
    if (mode == kMeasurePrinter) size = printer ? SizeFromHeight(d->font.lfHeight, Dpi(printer)) : 0;
    else if (mode == kMeasureScreen) size = SizeFromHeight(d->font.lfHeight, Dpi(ScreenDc(window, state).get()));
    else size = SHORT(AbsValue(d->font.lfHeight));
  }
  // An empty face name means the caret font's face, and it is written into the caller's format.
  if (d->font.lfFaceName[0] == 0 && state->caretFont < WORD(count))
    GetAtomNameW(EntryAt(state->caretFont).face, d->font.lfFaceName, LF_FACESIZE);
  // An atom that does not exist shows that no entry has this face, so the search is skipped.
  ATOM atom = FindAtomW(d->font.lfFaceName);
  WORD found = kNoFont;
  for (SHORT i = 0; atom && i < count && found == kNoFont; ++i) {
    FontEntry e = EntryAt(WORD(i));
    if (e.face == atom && e.size == size && e.style == style && e.charSet == d->font.lfCharSet) found = WORD(i);
  }
  if (found == kNoFont) {
    SHORT added = AddEntry(d->font.lfFaceName, size, style, d->font.lfCharSet);
    if (added >= 0) {
      WaitCursor wait(state);
      // MeasureFont needs the size worked out above; the copy leaves the caller's size as it was.
      CharFormat sized = *d;
      sized.size = WORD(size);
      FontMetrics* record = GetMetrics(WORD(added));
      if (record) {
        MeasureFont(record, &sized, mode);
        UnlockMetrics(WORD(added));
      }
      found = WORD(added);
    }
  }
  measuring = wasMeasuring;
  return found;
}

// A style-only lookup: the caret font with another style, character set 1.
WORD FontTable::FindOrAddStyle(BYTE style) {
  if (state->caretFont >= WORD(count)) return kNoFont;
  FontEntry caret = EntryAt(state->caretFont);
  for (SHORT i = 0; i < count; ++i) {
    FontEntry e = EntryAt(WORD(i));
    if (e.face == caret.face && e.size == caret.size && e.style == style && e.charSet == DEFAULT_CHARSET)
      return WORD(i);
  }
  WCHAR face[LF_FACESIZE] = {};
  GetAtomNameW(caret.face, face, LF_FACESIZE);
  SHORT added = AddEntry(face, caret.size, style, DEFAULT_CHARSET);
  if (added < 0) return kNoFont;
  WaitCursor wait(state);
  LONG wasMeasuring = measuring;
  // Only the stored fonts of the caret's record are needed, so a stale half is not measured again
  // here.
  measuring = 0;
  // Both records are locked after the entry is added, because adding may end the locks of a hold.
  FontMetrics* source = GetMetrics(state->caretFont);
  FontMetrics* target = GetMetrics(WORD(added));
  if (source && target) MeasurePrinterFont(source, target, style);
  if (target) UnlockMetrics(WORD(added));
  if (source) UnlockMetrics(state->caretFont);
  measuring = wasMeasuring;
  return WORD(added);
}

// During a hold the first use of a record locks it and later uses return the same pointer. Outside
// a hold every call locks once more and needs its own UnlockMetrics.
FontMetrics* FontTable::LockRecord(WORD index) {
  if (index >= WORD(count)) return nullptr;
  const bool kept = index < WORD(heldCount);
  if (kept && heldRecords[index]) return heldRecords[index];
  auto* record = static_cast<FontMetrics*>(TextHeapLock(heap, EntryAt(index).metrics));
  if (kept) heldRecords[index] = record;
  return record;
}

// A record kept for the hold stays locked until the entries are released.
void FontTable::UnlockMetrics(WORD index) {
  if (index >= WORD(count) || (index < WORD(heldCount) && heldRecords[index])) return;
  TextHeapUnlock(heap, EntryAt(index).metrics);
}

// Fills both halves from a requested format, printer first. The variable size follows the height
// in the unit of the mode (screen pixels, printer pixels or quarter points), and the screen font
// is computed from it at the end.
void FontTable::MeasureFont(FontMetrics* r, const CharFormat* d, WORD m) {
  ForgetExtents();
  LOGFONTW font = d->font;
  ScreenDc screenDc(window, state);
  HDC screen = screenDc.get();
  HDC printer = GetPrinterIC(state->deviceIndex);
  if (printer) {
    LONG size = m == kMeasureScreen ? AbsValue(font.lfHeight) : m == kMeasurePrinter ? font.lfHeight : d->size;
    if (m == kMeasureScreen) font.lfHeight = -ScaleBetweenDCs(screen, printer, font.lfHeight);
    else if (m == kMeasurePrinter) font.lfHeight = -AbsValue(font.lfHeight);
    else font.lfHeight = -QuarterPointsToDevice(printer, font.lfHeight);
    r->half[kPrinterHalf].font = font;
    auto selected = std::make_unique<SelectedFont>(this, printer, font);
    // Only a draft-quality TrueType request with the default character set is tried again, and
    // only when the printer chose another face.
    if (font.lfCharSet == DEFAULT_CHARSET && font.lfQuality == DRAFT_QUALITY && font.lfOutPrecision == OUT_TT_PRECIS) {
      WCHAR realised[LF_FACESIZE] = {};
      selected->Face(realised);
      if (!SameFace(realised, font.lfFaceName)) {
        LOGFONTW retry = font;
        retry.lfOutPrecision = OUT_STROKE_PRECIS;
        auto second = std::make_unique<SelectedFont>(this, printer, retry);
        second->Face(realised);
        if (SameFace(realised, font.lfFaceName)) {
          selected.reset();
          selected = std::move(second);
          font.lfOutPrecision = OUT_STROKE_PRECIS;
        }
      }
    }
    LONG realisedHeight = selected->CharHeight();
    // The printer may only offer a nearby height. It is then adopted, and size is recomputed so
    // that the screen follows: in screen mode at 96 and 600 dpi, a height of 16 asks the printer
    // for 100, and if it realises 96 the screen gets 92165 / 600 / 10 = 15.
    if (realisedHeight != AbsValue(font.lfHeight)) {
      font.lfHeight = -realisedHeight;
      size = m == kMeasurePrinter  ? -realisedHeight
             : m == kMeasureScreen ? ScaleBetweenDCs(printer, screen, font.lfHeight)
                                   : SizeFromHeight(realisedHeight, Dpi(printer));
      r->half[kPrinterHalf].font = font;
      // The first font must leave the context before the next is selected; otherwise the new
      // object would remember it as the font to restore.
      selected.reset();
      selected = std::make_unique<SelectedFont>(this, printer, font);
    }
    GetFontTextMetrics(printer, r, kPrinterHalf);
    font.lfHeight = m == kMeasurePrinter  ? -ScaleBetweenDCs(printer, screen, size)
                    : m == kMeasureScreen ? -AbsValue(size)
                                          : -QuarterPointsToDevice(screen, size);
    // The screen is asked for the face the printer really used, not the one requested.
    selected->Face(font.lfFaceName);
  } else {
    // With no printer context the screen measures the printer half too, from a size in quarter
    // points.
    font.lfHeight = -QuarterPointsToDevice(screen, m == kMeasureQuarterPoints ? font.lfHeight : d->size);
    r->half[kPrinterHalf].font = font;
    SelectedFont selected(this, screen, font);
    GetFontTextMetrics(screen, r, kPrinterHalf);
    selected.Face(font.lfFaceName);
  }
  // In this mode a font given in screen pixels is marked, and later measurements keep its height
  // and pitch. Otherwise the screen font takes its pitch and family from the printer's
  // realisation.
  if (state->displayFlags & kDisplayFontMode) {
    r->screenFontGiven = m == kMeasureScreen;
  } else {
    font.lfHeight = -AbsValue(font.lfHeight);
    font.lfPitchAndFamily = PitchAndFamilyFrom(r->half[kPrinterHalf].text);
    r->screenFontGiven = 0;
  }
  r->half[kScreenHalf].font = font;
  {
    SelectedFont selected(this, screen, font);
    GetFontTextMetrics(screen, r, kScreenHalf);
  }
  r->half[kPrinterHalf].measured = r->half[kScreenHalf].measured = 1;
}

// Measures both halves of a restyled font. Heights are copied from the source and not worked out
// from the size again, so the new style keeps the height the source was given.
void FontTable::MeasurePrinterFont(const FontMetrics* s, FontMetrics* t, BYTE style) {
  ForgetExtents();
  ScreenDc screenDc(window, state);
  HDC printer = GetPrinterIC(state->deviceIndex);
  {
    // Without an information context the screen measures the printer half, as everywhere.
    HDC context = printer ? printer : screenDc.get();
    LOGFONTW font = s->half[kPrinterHalf].font;
    ApplyStyle(&font, style);
    t->half[kPrinterHalf].font = font;
    SelectedFont selected(this, context, font);
    GetFontTextMetrics(context, t, kPrinterHalf);
  }
  LOGFONTW font = s->half[kScreenHalf].font;
  ApplyStyle(&font, style);
  t->half[kScreenHalf].font = font;
  t->screenFontGiven = s->screenFontGiven;
  {
    SelectedFont selected(this, screenDc.get(), font);
    GetFontTextMetrics(screenDc.get(), t, kScreenHalf);
  }
  t->half[kPrinterHalf].measured = t->half[kScreenHalf].measured = 1;
}

// Sets the height anew from the size in quarter points and keeps the rest of the stored font. At
// 600 dpi a size of 48 asks for 72005 / 720 = 100 pixels, and a differing realised height replaces
// it.
void FontTable::MeasurePrinterHalf(FontMetrics* r, SHORT size, HDC context, WCHAR* realisedFace) {
  ForgetExtents();
  LOGFONTW& font = r->half[kPrinterHalf].font;
  font.lfHeight = -QuarterPointsToDevice(context, size);
  auto selected = std::make_unique<SelectedFont>(this, context, font);
  LONG realised = selected->CharHeight();
  if (realised != AbsValue(font.lfHeight)) {
    font.lfHeight = -realised;
    selected.reset();
    selected = std::make_unique<SelectedFont>(this, context, font);
  }
  GetFontTextMetrics(context, r, kPrinterHalf);
  if (realisedFace) selected->Face(realisedFace);
  r->half[kPrinterHalf].measured = 1;
}

// The printer half has to be measured first, because the pitch and family are read from its text
// metrics unless the screen font was given.
void FontTable::MeasureScreenHalf(FontMetrics* r, SHORT size, HDC screen) {
  ForgetExtents();
  LOGFONTW& font = r->half[kScreenHalf].font;
  if (!r->screenFontGiven) {
    font.lfPitchAndFamily = PitchAndFamilyFrom(r->half[kPrinterHalf].text);
    font.lfHeight = -QuarterPointsToDevice(screen, size);
  }
  {
    SelectedFont selected(this, screen, font);
    GetFontTextMetrics(screen, r, kScreenHalf);
  }
  r->half[kScreenHalf].measured = 1;
}

// Null means a bad index or a record that could not be locked; otherwise the caller ends its use
// with UnlockMetrics. Stale halves are measured only while measuring is on.
FontMetrics* FontTable::GetMetrics(WORD index) {
  FontMetrics* r = LockRecord(index);
  if (!r || !measuring) return r;
  if (!r->half[kPrinterHalf].measured || !r->half[kScreenHalf].measured) {
    SHORT size = EntryAt(index).size;
    ScreenDc screen(window, state);
    HDC printer = GetPrinterIC(state->deviceIndex);
    if (!r->half[kPrinterHalf].measured) MeasurePrinterHalf(r, size, printer ? printer : screen.get(), nullptr);
    if (!r->half[kScreenHalf].measured) MeasureScreenHalf(r, size, screen.get());
  }
  return r;
}

BOOL FontTable::RebuildMetrics() {
  if (count == 0) return 0;
  measuring = 0;
  ScreenDc screen(window, state);
  HDC printer = GetPrinterIC(state->deviceIndex);
  HGDIOBJ old = SelectObject(screen.get(), GetStockObject(SYSTEM_FONT));
  for (SHORT i = 0; i < count; ++i) {
    FontMetrics* r = LockRecord(WORD(i));
    if (!r) continue;
    SHORT size = EntryAt(WORD(i)).size;
    // The face the printer realises is written straight into the screen half's font, so the screen
    // measurement that follows uses it.
    MeasurePrinterHalf(r, size, printer ? printer : screen.get(), r->half[kScreenHalf].font.lfFaceName);
    if (!r->screenFontGiven) MeasureScreenHalf(r, size, screen.get());
    UnlockMetrics(WORD(i));
  }
  SelectObject(screen.get(), old);
  measuring = 1;
  return 1;
}

// Frees no memory: it marks the screen halves stale, and the next GetMetrics with measuring on
// fills them again while the printer halves stay valid.
void FontTable::ReleaseMetrics() {
  ForgetExtents();
  for (SHORT i = 0; i < count; ++i) {
    if (FontMetrics* r = LockRecord(WORD(i))) {
      r->half[kScreenHalf].measured = 0;
      UnlockMetrics(WORD(i));
    }
  }
}

HFONT FontTable::CreateFontChecked(const LOGFONTW* font) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  LONG free = 100 - LONG(status.dwMemoryLoad);
  if (free > 24) {
    // Stored as -1 but read back as WORD 65535, so the next fall to 24 percent or less is
    // reported. With 20 percent free the parent is told once, again at 18, and not for a return to
    // 20. The font is created in every case.
    state->lowestResources = SHORT(0xFFFF);
  } else if (free < LONG(WORD(state->lowestResources))) {
    state->lowestResources = SHORT(free);
    NotifyParent(window, IWN_LOWRESOURCES, state, free);
  }
  return CreateFontFromLogFont(font);
}

// 0 means the entries agree. Face, size and style add 1, 2 and 4; a differing character set gives
// 5, the same value as face and style together.
int FontTable::CompareEntries(WORD a, WORD b) {
  if (a == b) return 0;
  FontEntry x = EntryAt(a), y = EntryAt(b);
  return (x.face != y.face ? 1 : 0) | (x.size != y.size ? 2 : 0) | (x.style != y.style ? 4 : 0) |
         (x.charSet != y.charSet ? 5 : 0);
}

// Replaces the face name in the caller's font with the one the device chooses, using the screen
// for the printer half when there is no printer context.
void FontTable::RealisedFace(LOGFONTW* font, int half) {
  ScreenDc screen(window, state);
  HDC printer = half == kPrinterHalf ? GetPrinterIC(state->deviceIndex) : nullptr;
  SelectedFont selected(this, printer ? printer : screen.get(), *font);
  selected.Face(font->lfFaceName);
}

// lParam must point to an int. It keeps the value the caller put there if no font is enumerated.
extern "C" QV_EXPORT int CALLBACK EnumFuncFontsFamExX(const LOGFONTW*, const TEXTMETRICW*, DWORD fontType,
                                                      LPARAM lParam) {
  return StoreDeviceBit(fontType, lParam);
}

extern "C" QV_EXPORT int CALLBACK EnumFuncFontsX(const LOGFONTW*, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
  return StoreDeviceBit(fontType, lParam);
}

}  // namespace richpane
