/*
 * Works out how tall a line is and how wide its text runs, for the screen and for the printer side
 * by side. The two line measures walk a line's runs, fold each font, object or field into a
 * Heights maximum, then apply the line spacing as a minimum; the screen one stores its result in
 * the line record, the printed one just returns it. The two text measures add up character widths
 * from the font's tables and turn to a device context, through CharWidth, for characters beyond
 * them. Field line counts tie both halves together, since they come from measuring the field's
 * text.
 */
#include "measuring.h"

#include "cells.h"
#include "columns.h"
#include "devices.h"
#include "field_table.h"
#include "font_table.h"
#include "qvbase.h"
#include "text_heap.h"
#include "text_output.h"

#include <algorithm>

namespace richpane {

namespace {

// Ascent and descent are kept as separate maxima, because the tallest rise and the deepest drop of
// a line may come from different runs.
struct Heights {
  LONG above = 0, below = 0, external = 0;
  void Raise(LONG a, LONG b) {
    above = std::max(above, a);
    below = std::max(below, b);
  }
};

// One half's ascent, descent, internal and external leading of a font of the table.
struct FontHeights {
  LONG ascent, descent, leading, external;
  bool known;
};
// The values are copied out before the metrics are unlocked, so the result stays valid afterwards.
// A missing table, an index beyond its count or a failed lookup gives known = false, and the Add
// functions then leave the heights untouched.
FontHeights HeightsOf(Document* d, WORD font, int half = kScreenHalf) {
  FontTable* fonts = d->fontTable;
  FontMetrics* m = fonts && font < WORD(fonts->count) ? fonts->GetMetrics(font) : nullptr;
  if (!m) return {0, 0, 0, 0, false};
  const TEXTMETRICW& t = m->half[half].text;
  FontHeights h{t.tmAscent, t.tmDescent, t.tmInternalLeading, t.tmExternalLeading, true};
  fonts->UnlockMetrics(font);
  return h;
}

// The screen heights of the fonts a line's runs use, each font's metrics locked once: runs of a
// line alternate between a few fonts. A font whose metrics could not be had is asked again.
class ScreenHeights {
 public:
  explicit ScreenHeights(Document* d) : d_(d) {}
  FontHeights Of(WORD font) {
    for (int i = 0; i < used_; ++i)
      if (fonts_[i] == font) return heights_[i];
    FontHeights h = HeightsOf(d_, font);
    // Once eight fonts are kept, a further font is looked up again for each run that uses it;
    // nothing is evicted.
    if (h.known && used_ < kKept) fonts_[used_] = font, heights_[used_++] = h;
    return h;
  }
  // An object or field run may measure through the font table.
  void Forget() { used_ = 0; }

 private:
  static constexpr int kKept = 8;
  Document* d_;
  int used_ = 0;
  WORD fonts_[kKept];
  FontHeights heights_[kKept];
};

// Raised text needs half an ascent more above, less the internal leading, and lowered text the
// same below. With ascent 20, descent 5 and leading 4, raised text needs 10 + 20 - 4 = 26 above,
// and lowered text 10 + 5 - 4 = 11 below.
void AddText(Heights& h, const FontHeights& f, BYTE style) {
  if (!f.known) return;
  h.Raise(f.ascent, f.descent);
  if (style & kStyleRaised) h.Raise(f.ascent / 2 + f.ascent - f.leading, 0);
  if (style & kStyleLowered) h.Raise(0, f.ascent / 2 + f.descent - f.leading);
}

// A field of n lines: n - 1 line heights and one descent below; raised and lowered text n times.
void AddField(Heights& h, const FontHeights& f, BYTE style, LONG n) {
  if (!f.known) return;
  h.above = LONG(std::max<DWORD>(DWORD(h.above), DWORD(f.ascent)));
  // The first line's ascent stands above the base line and everything else hangs below. Three
  // lines with ascent 20 and descent 5 give 20 above and 2 * 20 + 3 * 5 = 55 below, together 75,
  // or three times 25.
  h.below = LONG(std::max<DWORD>(DWORD(h.below), DWORD((n - 1) * f.ascent + n * f.descent)));
  if (style & kStyleRaised)
    h.above = LONG(std::max<DWORD>(DWORD(h.above), WORD((f.ascent / 2 + f.ascent - f.leading) * n)));
  if (style & kStyleLowered)
    h.below = LONG(std::max<DWORD>(DWORD(h.below), WORD((f.ascent / 2 + f.descent - f.leading) * n)));
}

// A field's text: its own, or the field table's value for a field bound to it (id = run kind).
struct FieldText {
  const WCHAR* text = nullptr;
  int length = 0;
  TextHandle locked = 0;
};
// A value that was locked here stays locked until the caller passes the result to Release. If
// there is no value or the lock fails, text is null, length is 0 and Release does nothing.
FieldText ValueText(const EngineContext& ctx, WORD id) {
  FieldText t;
  t.locked = FieldValueById(ctx.document, ctx.state, id);
  t.text = t.locked ? static_cast<const WCHAR*>(TextHeapLock(ctx.heap, t.locked)) : nullptr;
  t.length = t.text ? lstrlenW(t.text) : 0;
  return t;
}
void Release(TextHeap* heap, const FieldText& t) {
  if (t.text) TextHeapUnlock(heap, t.locked);
}

// The line count of a field: 1 unless it has several lines, which its text in its font counts.
BYTE CountFieldLines(const EngineContext& ctx, WORD id, const FieldRecord* field) {
  if (!(field->attributes & kFieldMultiLine)) return 1;
  bool bound = field->attributes & kFieldBound;
  FieldText value =
      bound ? ValueText(ctx, id) : FieldText{reinterpret_cast<const WCHAR*>(field + 1), field->textLength, 0};
  FontMetrics* m = ctx.document->fontTable ? ctx.document->fontTable->GetMetrics(field->head.font) : nullptr;
  // A bound field without a fixed width gets a limit no text reaches in practice, so its lines
  // come from carriage returns alone. Other fields wrap at their own width, and a width of 0 skips
  // the measure and leaves one line.
  LONG limit = !bound || (field->attributes & kFieldFixedWidth) ? field->width : 0x7FFFFFFF;
  BYTE lines = 1;
  if (value.text && m && limit != 0)
    lines = MeasureTextExtent(ctx.document, ctx.state, m, value.text, value.length, field->head.style, limit).lines;
  if (m) ctx.document->fontTable->UnlockMetrics(field->head.font);
  if (bound) Release(ctx.heap, value);
  return lines;
}
// Stores the count in the record, where a later MeasureLineHeight that does not remeasure fields
// picks it up.
void RecountField(const EngineContext& ctx, WORD id, FieldRecord* field) {
  field->lineCount = CountFieldLines(ctx, id, field);
}

// Printed heights compare as unsigned 16-bit values.
LONG Max16(LONG a, LONG b) { return std::max<WORD>(WORD(a), WORD(b)); }

void AddPrintedText(Heights& h, const FontHeights& f, BYTE style) {
  if (!f.known) return;
  h.above = Max16(h.above, f.ascent);
  h.below = Max16(h.below, f.descent);
  h.external = Max16(h.external, f.external);
  if (style & kStyleRaised) h.above = Max16(h.above, f.ascent + f.ascent / 2 - f.leading);
  if (style & kStyleLowered) h.below = Max16(h.below, f.descent + f.ascent / 2 - f.leading);
}

void AddPrintedField(Heights& h, const FontHeights& f, BYTE style, LONG n) {
  if (!f.known) return;
  h.external = Max16(h.external, n * f.external);
  h.below = Max16(h.below, (n - 1) * f.ascent + n * f.descent);
  h.above = Max16(h.above, f.ascent);
  if (style & kStyleRaised) h.above = Max16(h.above, n * (f.ascent / 2 + f.ascent - f.leading));
  if (style & kStyleLowered) h.below = Max16(h.below, n * (f.ascent / 2 + f.descent - f.leading));
}

// The spacing's height for a line of `height`, from the base of twelve points.
LONG SpacingTarget(WORD spacing, LONG base) { return spacing == 1 ? base * 15 / 10 : spacing == 2 ? base * 2 : 0; }

}  // namespace

// Extent puts the previous font back after each measure, so neither font is still selected when it
// is deleted here. A context is released only if ScreenDc obtained it with GetDC; a fixed or
// supplied one belongs to others.
CharWidth::~CharWidth() {
  for (HFONT f : {screenFont_, printerFont_})
    if (f) DeleteObject(f);
  if (ownScreen_) ReleaseDC(d_->fontTable->window, screen_);
}

LONG CharWidth::Screen(WCHAR c) { return c < 256 ? m_->half[kScreenHalf].widths[c] : Wide(c, kScreenHalf); }

LONG CharWidth::Printer(WCHAR c) { return c < 256 ? m_->half[kPrinterHalf].widths[c] : Wide(c, kPrinterHalf); }

// A character beyond the tables is measured on the context; the engine's own contexts (the
// window's and the printer's) give a font the same extent each time, so the font table keeps those.
LONG CharWidth::Wide(WCHAR c, int half) {
  // With no printer context the character is measured on the screen context instead, still in the
  // printer half's font.
  HDC printer = half == kPrinterHalf ? GetPrinterIC(s_->deviceIndex) : nullptr;
  const bool own = printer || (!(s_->windowFlags & kWindowFixedDc) && !s_->suppliedPaintDc);
  // Printer indexes are shifted by one so that printer 0 does not share the key 0 with the window.
  const WORD device = printer ? WORD(s_->deviceIndex + 1) : 0;
  FontTable* fonts = d_->fontTable;
  const LOGFONTW& font = m_->half[half].font;
  LONG extent = own ? fonts->RememberedExtent(font, half, device, c) : -1;
  // A negative value means the font table has no extent for this character yet.
  if (extent < 0) {
    extent = Extent(c, printer ? printer : ScreenDc(), half == kPrinterHalf ? printerFont_ : screenFont_, half);
    if (own) fonts->RememberExtent(font, half, device, c, extent);
  }
  // The remembered extent is the raw one; the overhang comes off on the way out, so remembered and
  // fresh extents are treated alike.
  return extent - m_->half[half].text.tmOverhang;
}

// The context is chosen at the first wide character and kept for the object's lifetime: the fixed
// one first, then a supplied one, and the window's own last.
HDC CharWidth::ScreenDc() {
  if (screen_) return screen_;
  if (s_->windowFlags & kWindowFixedDc) return screen_ = s_->fixedPaintDc;
  if (s_->suppliedPaintDc) return screen_ = s_->suppliedPaintDc;
  ownScreen_ = true;
  return screen_ = GetDC(d_->fontTable->window);
}

// The font is created on first use and left in the caller's member, so a run of many wide
// characters creates it once. The zeroed extent makes a failed measure count as width 0.
LONG CharWidth::Extent(WCHAR c, HDC dc, HFONT& font, int half) {
  if (!font) font = CreateFontFromLogFont(&m_->half[half].font);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, &c, 1, &extent);
  SelectObject(dc, previous);
  return extent.cx;
}

// Returns the change in height, not the height: a line going from 19 to 24 returns 5. A line
// without runs returns 0 and is not written.
LONG MeasureLineHeight(const EngineContext& ctx, CellPos linePos, BOOL remeasureFields) {
  LineRecord line = ReadLine(ctx.document, ctx.heap, linePos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (line.firstRunOffset == 0) return 0;
  LONG old = line.heightAbove + line.heightBelow;
  Heights h;
  ScreenHeights fonts(ctx.document);
  for (CellPos at = line.FirstRun(); at.offset != 0;) {
    RunRecord run = ReadRun(ctx.document, ctx.heap, at);
    ReleaseLockCaches(ctx.document, ctx.heap);
    // The position moves on before any of the continue statements below, so a skipped run cannot
    // stall the loop.
    at = run.Next();
    if (run.kind < 5) {
      AddText(h, fonts.Of(run.Font()), run.Style());
      continue;
    }
    fonts.Forget();
    TextHandle object = run.Object();
    void* record = TextHeapLock(ctx.heap, object);
    // A record that cannot be locked adds no height, and the line is measured from its other runs.
    if (!record) continue;
    if (run.kind < kRunFirstField) {
      const auto* o = static_cast<const ObjectRecord*>(record);
      h.Raise(o->heightAbove, o->heightBelow);
    } else {
      auto* field = static_cast<FieldRecord*>(record);
      if (remeasureFields) RecountField(ctx, run.kind, field);
      AddField(h, HeightsOf(ctx.document, field->head.font), field->head.style, std::max<LONG>(1, field->lineCount));
    }
    TextHeapUnlock(ctx.heap, object);
  }
  LONG base = ctx.state->baseLineHeight;
  WORD spacing = WORD((line.flags & kLineSpacing) >> 8);
  LONG target = spacing == 2 ? LONG(WORD(base * 2)) : SpacingTarget(spacing, base);
  // The missing height all goes above the text. With a target of 24, a line of 15 above and 4
  // below becomes 20 above and 4 below.
  if (h.above + h.below < target) h.above += target - (h.above + h.below);
  // Added after the spacing minimum, so a page break line is 3 taller even when the spacing has
  // already stretched it.
  if (line.flags & LINE_PAGEBREAK) h.below += 3;
  // The record is read afresh so that only the two heights are replaced in what the heap holds
  // now, not in the copy taken before the runs were walked.
  line = ReadLine(ctx.document, ctx.heap, linePos);
  line.heightAbove = WORD(h.above);
  line.heightBelow = WORD(h.below);
  WriteLine(ctx.document, ctx.heap, linePos, line);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return (h.above + h.below) - old;
}

// Hidden lines measure as zero. Unlike MeasureLineHeight it recounts multi-line fields every time
// without storing the count, and it leaves the line record alone.
LineMetrics MeasureLineMetrics(const EngineContext& ctx, CellPos linePos) {
  const PageMetrics* metrics = ctx.metrics;
  // Declared at function level because metrics may point into it until the end.
  PageMetricsRecord own;
  if (!metrics) {
    GetPageMetrics(ctx.state->deviceIndex, &own);
    metrics = &own.metrics;
  }
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, linePos);
  if ((line.flags & kLineHidden) || ((line.flags & kLineHostHidden) && !(ctx.state->modeFlags & kModeHostLinesShown)))
    return {0, 0, 0};
  Heights h;
  for (CellPos at = line.FirstRun(); at.offset != 0;) {
    RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, at);
    at = run.Next();
    if (run.kind < 5) {
      AddPrintedText(h, HeightsOf(ctx.document, run.Font(), kPrinterHalf), run.Style());
      continue;
    }
    void* record = TextHeapLock(ctx.heap, run.Object());
    if (!record) continue;
    if (run.kind < kRunFirstField) {
      const auto* o = static_cast<const ObjectRecord*>(record);
      // Object heights are kept in screen units and ratioY is in thousandths: 16 at a ratio of
      // 6250 becomes 100.
      h.above = Max16(h.above, o->heightAbove * metrics->ratioY / 1000);
      h.below = Max16(h.below, o->heightBelow * metrics->ratioY / 1000);
    } else {
      const auto* field = static_cast<const FieldRecord*>(record);
      AddPrintedField(h, HeightsOf(ctx.document, field->head.font, kPrinterHalf), field->head.style,
                      CountFieldLines(ctx, run.kind, field));
    }
    TextHeapUnlock(ctx.heap, run.Object());
  }
  LineMetrics out{h.external + h.below + h.above, 0, WORD(h.above)};
  LONG target = SpacingTarget(WORD((line.flags & kLineSpacing) >> 8), metrics->twelvePoints);
  // The height already includes extra, which tells how much of it is spacing. A natural height of
  // 230 with a target of 400 gives extra 170 and height 400.
  if (target > out.height) out.extra = WORD(target - out.height), out.height = target;
  return out;
}

namespace {

// Grows the character-width buffer to hold entry `i` (128 entries at a time).
bool WidthEntry(Document* d, EditState* s, WORD i) {
  if (i < s->charWidthCapacity) return true;
  WORD capacity = WORD(s->charWidthCapacity + 128);
  auto* grown = static_cast<LONG*>(HostRealloc(d->charWidths, size_t(capacity) * sizeof(LONG)));
  if (!grown) return false;
  d->charWidths = grown;
  s->charWidthCapacity = capacity;
  return true;
}

// The widths of a run's characters, the tables read without going through the device unless a
// character lies beyond them. The walk holds no state that a measure through the device could
// change, so its fields and the caller's sums stay in registers.
class TextRunWalk {
 public:
  TextRunWalk(CharWidth& wide, Document* d, EditState* s, const FontMetrics* m, const LineRecord& line,
              const WCHAR* text, WORD start)
      : wide_(wide),
        d_(d),
        line_(line),
        screen_(m->half[kScreenHalf].widths),
        printer_(m->half[kPrinterHalf].widths),
        text_(text),
        start_(start),
        dots_((s->displayFlags & kDisplaySpacesShown) != 0),
        justified_(d->workBuffer && IsJustified(line)) {}
  // With spaces shown, a blank is measured as the dot drawn for it. Tests for a real blank must
  // therefore read the text itself, as AddJustified does.
  WCHAR At(WORD i) const {
    WCHAR c = text_[start_ + i];
    return c == 32 && dots_ ? kMiddleDot : c;
  }
  void Add(WCHAR c, LONG& screen, LONG& printer) const {
    if (c < 256) {
      screen += screen_[c];
      printer += printer_[c];
      return;
    }
    screen += wide_.Screen(c);
    printer += wide_.Printer(c);
  }
  // A blank of a justified line takes its stretched widths.
  bool AddJustified(WORD i, LONG& screen, LONG& printer) const {
    LONG s, p;
    if (!justified_ || text_[start_ + i] != 32 || !JustifiedBlank(d_, line_, WORD(start_ + i), &s, &p)) return false;
    screen += s;
    printer += p;
    return true;
  }

 private:
  CharWidth& wide_;
  Document* d_;
  const LineRecord& line_;
  const WORD* screen_;
  const WORD* printer_;
  const WCHAR* text_;
  WORD start_;
  bool dots_, justified_;
};

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The mode decides what ends the walk and what characters and breakValue mean. The sums cover this
// run alone; screenX and printerX serve to compare against the limit. A mode beyond the last one
// gives an all-zero result.
SegmentMeasure MeasureTextRun(Document* d, EditState* s, const FontMetrics* m, LONG screenX, LONG printerX,
                              const LineRecord& line, const RunRecord& run, const WCHAR* text, WORD startColumn,
                              WORD count, LONG limit, WORD mode) {
  SegmentMeasure r{0, 0, run.length, 0, 0, 0};
  if (mode > kMeasureDecimal) return SegmentMeasure{};
  CharWidth wide(d, s, m);
  const TextRunWalk walk(wide, d, s, m, line, text, startColumn);
  bool lastRun = run.nextOffset == 0;
  LONG screen = 0, printer = 0;
  switch (mode) {
    case kMeasureCount:
    case kMeasureDecimal: {
      r.characters = std::min(run.length, count);
      if (mode == kMeasureDecimal) r.breakValue = 0xFFFF;
      WCHAR decimal = s->decimalChar;
      // The mark follows the digits until it lands on a decimal character, then stays. For "12.5"
      // it ends at index 2 with the width of "12", taken before the point is added; for "12" it
      // ends at index 1 with the width of both digits.
      auto pointsAtDecimal = [&] { return r.breakValue != 0xFFFF && text[startColumn + r.breakValue] == decimal; };
      auto decimalAt = [&](WORD i) {
        r.breakValue = i;
        r.decimalScreen = screen;
        r.decimalPrinter = printer;
      };
      for (WORD i = 0; i < r.characters; ++i) {
        WCHAR c = walk.At(i);
        if (walk.AddJustified(i, screen, printer)) continue;
        if (mode == kMeasureDecimal && text[startColumn + i] == decimal && !pointsAtDecimal() &&
            (i == 0 || IsDigit(text[startColumn + i - 1])))
          decimalAt(i);
        walk.Add(c, screen, printer);
        if (mode == kMeasureDecimal && IsDigit(c) && !pointsAtDecimal()) decimalAt(i);
      }
      break;
    }
    case kMeasureAdvances:
      r.characters = count;
      for (WORD i = 0; i < count; ++i) {
        WCHAR c = walk.At(i);
        // The test looks at where a character starts, so one that straddles the limit is still
        // included. Widths of 10 from 0 with limit 25 give three characters. A buffer that cannot
        // grow ends the walk in the same way.
        if (limit < screenX + screen || !WidthEntry(d, s, i)) {
          r.characters = i;
          break;
        }
        LONG before = screen;
        if (!walk.AddJustified(i, screen, printer)) walk.Add(c, screen, printer);
        d->charWidths[i] = screen - before;
      }
      break;
    case kMeasureHit:
    case kMeasureHitExtend: {
      r.characters = 0;
      if (screenX >= limit) return r;
      // The line's last run may be walked past its own length, up to the line's character count,
      // and in the extending mode on through imagined blanks until the limit is reached.
      for (WORD i = 0; lastRun || i < run.length; ++i) {
        if (startColumn + i < line.charCount) {
          if (!walk.AddJustified(i, screen, printer)) walk.Add(walk.At(i), screen, printer);
        } else if (mode == kMeasureHitExtend) walk.Add(32, screen, printer);
        else break;
        // The character that reaches the limit is counted: widths of 10 from 0 with limit 25 give
        // 3 characters and a width of 30.
        r.characters = WORD(i + 1);
        if (screenX + screen >= limit) break;
      }
      break;
    }
    case kMeasurePullUp:
    case kMeasureBreak:
      for (WORD i = 0; i < run.length; ++i) {
        WCHAR raw = text[startColumn + i];
        walk.Add(walk.At(i), screen, printer);
        bool reached = printerX + printer >= limit;
        // The break value is the one-based position, within the run, of the character after the
        // blank. In "ab cd" with widths of 10 and limit 45, the blank at index 2 gives 4, and the
        // walk stops at index 4 with 4 characters. A blank that itself reaches the limit still
        // counts as a break.
        if (raw >= 1 && raw <= 32) r.breakValue = WORD(i + 2);
        else if (mode == kMeasurePullUp && i > 0 && text[startColumn + i - 1] == u'-') r.breakValue = WORD(i + 1);
        // Here a hyphen must fit to allow a break after it; pulling up notes the same position one
        // character later, once something follows the hyphen.
        if (mode == kMeasureBreak && !reached && raw == u'-') r.breakValue = WORD(i + 2);
        if (!reached) continue;
        r.characters = i;
        // A first character that does not fit still counts as one unless it is the last of the
        // line.
        if (mode == kMeasureBreak && i == 0) r.characters = startColumn < line.charCount - 1 ? 1 : 0;
        break;
      }
      break;
    default: return r;
  }
  r.screen = screen;
  r.printer = printer;
  return r;
}

TextExtent MeasureTextExtent(Document* d, EditState* s, const FontMetrics* metrics, const WCHAR* text, int length,
                             BYTE style, LONG printerLimit) {
  CharWidth measure(d, s, metrics);
  TextExtent e{0, 0, 0, 0, 1};
  LONG screen = 0, printer = 0;
  int breakAt = -1;
  LONG breakScreen = 0, breakPrinter = 0;
  auto widest = [&e](LONG sw, LONG pw) {
    e.widestScreen = std::max(e.widestScreen, sw);
    e.widestPrinter = std::max(e.widestPrinter, pw);
  };
  for (int i = 0; i < length; ++i) {
    WCHAR c = text[i];
    if (c == 10) continue;
    if (c == 13) {
      widest(screen, printer);
      screen = printer = 0;
      breakAt = -1;
      ++e.lines;
      continue;
    }
    // An exact fit stays on the line here, whereas the break modes of MeasureTextRun treat
    // reaching the limit as overflow.
    if (printer + measure.Printer(c) > printerLimit) {
      if (breakAt >= 0) {
        widest(breakScreen, breakPrinter);
        // The walk goes back to the character after the last blank or hyphen, which opens the new
        // line. "ab cd" with widths of 10 and limit 45 overflows at "d", records 30 for "ab " and
        // restarts at "c", giving two lines.
        i = breakAt;
        c = text[i];
      } else {
        widest(screen, printer);
      }
      screen = printer = 0;
      breakAt = -1;
      ++e.lines;
    }
    screen += measure.Screen(c);
    printer += measure.Printer(c);
    if (c == 32 || c == 45) {
      breakAt = i + 1;
      breakScreen = screen;
      breakPrinter = printer;
    }
  }
  widest(screen, printer);
  const TEXTMETRICW& st = metrics->half[kScreenHalf].text;
  const TEXTMETRICW& pt = metrics->half[kPrinterHalf].text;
  e.screenHeight = (st.tmAscent + st.tmDescent) * e.lines;
  e.printerHeight = (pt.tmAscent + pt.tmDescent + pt.tmExternalLeading) * e.lines;
  // The allowance for raised or lowered text is added once for the whole text, not per line.
  for (BYTE raisedOrLowered : {kStyleRaised, kStyleLowered})
    if (style & raisedOrLowered) {
      e.screenHeight += st.tmAscent / 2 - st.tmInternalLeading;
      e.printerHeight += pt.tmAscent / 2 - pt.tmInternalLeading;
    }
  return e;
}

}  // namespace richpane
