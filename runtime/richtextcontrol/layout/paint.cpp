/*
 * Paints the lines in view into a window's or a caller's device context. The entry points find the
 * line at the view's top by walking up from the caret line, then WalkLines goes down and hands the
 * lines to DrawLine. There a LinePass carries the x reached, in screen and printer pixels, from
 * run to run: a segment function draws its part and returns the widths by which the next one is
 * moved on. Within a line the order is background and runs, then the page-break line, then the
 * inverted selection, which needs freshly drawn pixels beneath it.
 */
#include "paint.h"

#include "caret.h"
#include "caret_states.h"
#include "cells.h"
#include "colour_table.h"
#include "columns.h"
#include "devices.h"
#include "field_table.h"
#include "engine_shared.h"
#include "font_table.h"
#include "picture_drawing.h"
#include "pictures.h"
#include "qvbase.h"
#include "runs.h"
#include "sizing_frame.h"
#include "text_heap.h"
#include "text_output.h"
#include "view.h"

#include <algorithm>
#include <climits>
#include <string>

namespace richpane {

namespace {

// A bit of windowFlags. While it is set, OnPaint draws nothing but still completes the paint
// cycle.
constexpr WORD kPanePaintingSuppressed = 0x0004;

LONG HeightOf(const LineRecord& line) { return LONG(line.heightAbove) + line.heightBelow; }

// Joins the two 32-bit halves of the view's top: high 1 and low 5 give 4294967301.
LONGLONG ViewTop(const EditState* s) { return LONGLONG(ULONGLONG(s->viewTopHigh) << 32 | s->viewTopLow); }

// A font made from the screen half of a font's metrics, selected for one run.
class RunFont {
 public:
  // Without metrics, or if the font cannot be made, nothing is selected and the context keeps its
  // current font.
  RunFont(HDC dc, const FontMetrics* m)
      : dc_(dc), font_(m ? CreateFontFromLogFont(&m->half[kScreenHalf].font) : nullptr) {
    if (font_) previous_ = SelectObject(dc_, font_);
  }
  ~RunFont() {
    if (!font_) return;
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // context.
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  RunFont(const RunFont&) = delete;
  RunFont& operator=(const RunFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_ = nullptr;
};

// Locked font metrics, given back at the end of the scope.
class Metrics {
 public:
  // The pointer is null without a font table or when the metrics cannot be had, so users test
  // get() first. It must not be kept beyond the scope.
  Metrics(Document* d, WORD font) : d_(d), font_(font), m_(d->fontTable ? d->fontTable->GetMetrics(font) : nullptr) {}
  ~Metrics() {
    if (m_) d_->fontTable->UnlockMetrics(font_);
  }
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;
  const FontMetrics* get() const { return m_; }

 private:
  Document* d_;
  WORD font_;
  FontMetrics* m_;
};

// The vertical shift of raised and lowered text (halves toward zero).
LONG ScriptShift(BYTE style, const TEXTMETRICW& tm) {
  // Negative moves up. With an ascent of 20 and an internal leading of 4, raised text shifts by 4
  // - 10 = -6 and lowered text by 10 - 4 = 6. If both styles are set, raised wins.
  if (style & kStyleRaised) return tm.tmInternalLeading - tm.tmAscent / 2;
  if (style & kStyleLowered) return tm.tmAscent / 2 - tm.tmInternalLeading;
  return 0;
}

// `sourceX` picks the first column of the mark to copy, so a part of it can be drawn where the
// space is narrow. A missing bitmap or a width of 0 or less draws nothing.
void BlitMark(HDC dc, HBITMAP mark, LONG x, LONG y, LONG width, LONG height, LONG sourceX) {
  if (!mark || width <= 0) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  HGDIOBJ old = SelectObject(source, mark);
  COLORREF text = SetTextColor(dc, 0);
  // In a monochrome mark the 0 bits take the context's text colour; set to black and combined by
  // AND, they turn the target black.
  BitBlt(dc, x, y, width, height, source, sourceX, 0, SRCAND);
  SetTextColor(dc, text);
  SelectObject(source, old);
  DeleteDC(source);
}

// A one-pixel-high pattern as wide as the view: black runs of b pixels every a pixels.
HBITMAP MakeBreakPattern(LONG width, int a, int b) {
  // At least one pixel, since a bitmap of no width is of no use as a pattern.
  width = std::max<LONG>(1, width);
  // Rows of such a bitmap are padded to 16 bits: 100 pixels need 7 words, 14 bytes. The row starts
  // out white, and the loop clears the bits to be black, the highest bit of a byte being its
  // leftmost pixel.
  LONG stride = (width + 15) / 16 * 2;
  std::basic_string<BYTE> bits(size_t(stride), BYTE(0xFF));
  for (LONG x = 0; x < width; ++x)
    if (x % a < b) bits[size_t(x / 8)] &= BYTE(~(0x80 >> (x % 8)));
  return CreateBitmap(width, 1, 1, 1, bits.data());
}

// One line in the making: where it stands, and the x reached (window and printer pixels).
struct LinePass {
  // The context and the rectangle are held by reference, so a pass must not outlive the DrawLine
  // call that made it.
  const PaintContext& c;
  HDC dc;
  const RECT& rect;
  CellPos pos;
  // The pass's own copy of the record; at.line is pointed at it before drawing starts.
  LineRecord line;
  LineContext at;
  LONG y, height;
  HBRUSH brush;
  COLORREF background;
  LONG x = 0, px = 0;
  LONG toMeasure = 0;  // window x + this = the x the measures use
  WORD column = 0;

  LONG MeasureX() const { return x + toMeasure; }
  // The part of a run inside the rectangle. The last run's box reaches to the right edge, so that
  // drawing it also clears the rest of the line. The box can come out empty for a run beyond an
  // edge.
  RECT Box(LONG width, bool lastRun) const {
    return {std::max(x, rect.left), rect.top, lastRun ? rect.right : std::min(x + width, rect.right), rect.bottom};
  }
};

Widths DrawTextSegment(LinePass& p, const RunRecord& run, WORD count, const FontMetrics* m, bool lastRun) {
  const PaintContext& c = p.c;
  const TEXTMETRICW& tm = m->half[kScreenHalf].text;
  // Puts the text on the line's common baseline, whatever the font. With the line at y 100, 20
  // above the baseline and an ascent of 14, the text top is 106.
  LONG top = p.y + p.line.heightAbove - tm.tmAscent + ScriptShift(run.Style(), tm);
  // The limit is the rectangle's right edge in the coordinates of the measures, so measuring can
  // stop there and return fewer characters than `count`. The advances land in the document's
  // shared width buffer and have to be used before another run is measured.
  SegmentMeasure measured = MeasureTextRun(c.document, c.state, m, p.MeasureX(), p.px, p.line, run, p.at.text, p.column,
                                           count, p.rect.right - p.x + p.MeasureX(), kMeasureAdvances);
  bool blackBrush = p.brush == HBRUSH(GetStockObject(BLACK_BRUSH));
  RECT box = p.Box(measured.screen, lastRun && !blackBrush);
  std::u16string chars(p.at.text + p.column, measured.characters);
  // Replaced after measuring, so a dot takes the advance of the space it stands for and the text
  // does not move.
  if (c.state->displayFlags & kDisplaySpacesShown) std::replace(chars.begin(), chars.end(), u' ', char16_t(kMiddleDot));
  const INT* dx = reinterpret_cast<const INT*>(c.document->charWidths);
  UINT n = UINT(chars.size());
  // Over a bitmap the background is drawn first and the text laid on it transparently. With
  // kWindowFixedDc the text is transparent too, but no background is drawn here. Otherwise the
  // opaque rectangle clears and writes in one call.
  if (c.state->backgroundBitmap) {
    FillBackground(c, p.dc, box, p.brush);
    int mode = SetBkMode(p.dc, TRANSPARENT);
    ExtTextOutW(p.dc, p.x, top, ETO_CLIPPED, &box, chars.c_str(), n, dx);
    SetBkMode(p.dc, mode);
  } else if (c.state->windowFlags & kWindowFixedDc) {
    int mode = SetBkMode(p.dc, TRANSPARENT);
    ExtTextOutW(p.dc, p.x, top, ETO_CLIPPED, &box, chars.c_str(), n, dx);
    SetBkMode(p.dc, mode);
  } else {
    ExtTextOutW(p.dc, p.x, top, ETO_CLIPPED | ETO_OPAQUE, &box, chars.c_str(), n, dx);
  }
  return {measured.screen, measured.printer};
}

Widths DrawTabSegment(LinePass& p, CellPos runPos, const RunRecord& run, bool lastRun) {
  TabWidths t = ResolveTabStop(p.at, p.MeasureX(), p.px, runPos, run, p.column, 0, 0);
  // A stop behind the reached x must not move the line back, so the screen width is at least 0.
  LONG width = std::max<LONG>(0, t.screen);
  RECT box{std::max(p.rect.left, p.x), std::max(p.rect.top, p.y), lastRun ? p.rect.right : p.x + width,
           std::min(p.y + p.height, p.rect.bottom)};
  FillBackground(p.c, p.dc, box, p.brush);
  const EditState* s = p.c.state;
  // A tab run can hold other characters than a tab, such as the range end tested in DrawRuns;
  // those get no mark.
  if ((s->displayFlags & kDisplayTabsShown) && p.at.text[p.column] == kCharTab) {
    LONG markWidth = s->tabMarkWidth, markY = p.y + p.height / 2 - s->tabMarkHeight / 2;
    // A mark that fits is centred in the gap. In a narrower gap its right-hand part is shown: a
    // mark of 12 pixels in a gap of 5 is copied from column 7 on.
    if (width >= markWidth)
      BlitMark(p.dc, TabMarkBitmap(), p.x + width / 2 - markWidth / 2, markY, markWidth, s->tabMarkHeight, 0);
    else BlitMark(p.dc, TabMarkBitmap(), p.x, markY, width, s->tabMarkHeight, markWidth - width);
  }
  return {width, t.printer};
}

// The text a field shows: its value, its number or its own text.
std::u16string FieldText(const PaintContext& c, const RunRecord& run, const FieldRecord* field) {
  const EditState* s = c.state;
  // For a field run the kind doubles as the field's id, by which its value is looked up. The text
  // is copied so that the value's lock can be given back before drawing; a missing value gives an
  // empty text.
  if ((field->attributes & kFieldBound) && !(s->displayFlags & kDisplayFieldNames)) {
    TextHandle handle = FieldValueById(c.document, c.state, run.kind);
    const auto* value = handle ? static_cast<const char16_t*>(TextHeapLock(c.heap, handle)) : nullptr;
    if (!value) return u"";
    std::u16string text(value);
    TextHeapUnlock(c.heap, handle);
    return text;
  }
  if (!(field->attributes & kFieldBound) && (s->modeFlags & kModeFieldNumbering)) {
    WCHAR number[8];
    wsprintfW(number, u"%u", UINT(field->numbering));
    return number;
  }
  // The field's own text follows its record directly in memory and is taken by its stored length,
  // not by a terminator.
  return std::u16string(reinterpret_cast<const char16_t*>(field + 1), field->textLength);
}

void DrawFieldText(LinePass& p, const RunRecord& run, const FieldRecord* field, const FontMetrics* m, LONG width,
                   const RECT& box) {
  const PaintContext& c = p.c;
  WORD a = field->attributes;
  std::u16string text = FieldText(c, run, field);
  const TEXTMETRICW& tm = m->half[kScreenHalf].text;
  LONG top = p.y + p.line.heightAbove - tm.tmAscent + ScriptShift(field->head.style, tm);
  // Alignment value 1 means right, but it does not apply to a bound field without a fixed width.
  bool right = (a & 3) == 1 && !((a & kFieldBound) && !(a & kFieldFixedWidth));
  bool numbered = !(a & kFieldBound) && (c.state->modeFlags & kModeFieldNumbering);
  bool ownText = (a & kFieldBound) && (c.state->displayFlags & kDisplayFieldNames);
  LONG x = p.x;
  if (right) {
    CharWidth widths(c.document, c.state, m);
    LONG textWidth = 0;
    for (char16_t ch : text) textWidth += widths.Screen(ch);
    // A text of 50 in a width of 80 starts 30 further right; one of 100 starts 20 to the left of
    // the field and loses its beginning to the clip box.
    x += width - textWidth;
  }
  UINT n = UINT(text.size());
  // Multi-line text is given p.x and the `right` flag instead of the shifted x, because the shift
  // was computed for the text as a single line. A field showing its number or its own text is
  // drawn as one line even if it is multi-line.
  if (!numbered && (a & kFieldMultiLine) && !ownText)
    DrawRunText(c.document, c.state, m, width, field->width, p.dc, p.x, top, &box, text.data(), int(n),
                tm.tmAscent + tm.tmDescent, !(a & kFieldShown), right);
  else if (numbered || (a & kFieldShown))
    ExtTextOutW(p.dc, x, top, ETO_CLIPPED | ETO_OPAQUE, &box, text.c_str(), n, nullptr);
  else DrawGrayText(p.dc, x, top, ETO_CLIPPED | ETO_OPAQUE, &box, text.c_str(), int(n));
}

Widths DrawFieldSegment(LinePass& p, const RunRecord& run, bool lastRun) {
  // Kinds below the first field have no drawing here and take no width.
  if (run.kind < kRunFirstField) return {0, 0};
  const PaintContext& c = p.c;
  const auto* field = static_cast<const FieldRecord*>(TextHeapLock(c.heap, run.Object()));
  if (!field) return {0, 0};
  Metrics m(c.document, field->head.font);
  // A field whose font cannot be had is measured as 0 wide and not drawn.
  FieldWidths w = m.get() ? MeasureFieldRun(p.at, run, field, m.get()) : FieldWidths{0, 0};
  RECT box{std::max(p.x, p.rect.left), std::max(p.y, p.rect.top), std::min(p.x + w.screen, p.rect.right),
           std::min(p.y + p.height, p.rect.bottom)};
  // A field outside the rectangle is not drawn, yet its widths are still returned, or the runs
  // after it would slide to the left.
  if (box.right > box.left && box.bottom > box.top && m.get()) {
    if (field->attributes & kFieldShown) {
      DrawFieldText(p, run, field, m.get(), w.screen, box);
    } else if (c.state->displayFlags & kDisplayFieldFrames) {
      HPEN pen = CreatePen(PS_DOT, 1, 0);
      HGDIOBJ oldPen = SelectObject(p.dc, pen),
              oldBrush = SelectObject(p.dc, p.brush ? p.brush : GetStockObject(NULL_BRUSH));
      Rectangle(p.dc, box.left, box.top, box.right, box.bottom);
      // Pen and brush are put back before the pen is deleted, as a selected pen must not be
      // deleted. The brush belongs to the caller or the system and stays.
      SelectObject(p.dc, oldPen);
      SelectObject(p.dc, oldBrush);
      DeleteObject(pen);
      DrawFieldText(p, run, field, m.get(), w.screen, box);
    } else {
      FillBackground(c, p.dc, box, p.brush);
    }
  }
  TextHeapUnlock(c.heap, run.Object());
  // The box covers the field alone, so the rest of the line is cleared here. The maximum keeps the
  // fill inside the rectangle when the field ends to the left of it.
  if (lastRun)
    FillBackground(c, p.dc, {std::max(box.right, p.rect.left), p.rect.top, p.rect.right, p.rect.bottom}, p.brush);
  return {w.screen, w.printer};
}

// An embedded window paints its own box; the line leaves it to the child.
Widths DrawWindowObjectSegment(LinePass& p, const RunRecord& run) {
  const auto* object = static_cast<const ObjectRecord*>(TextHeapLock(p.c.heap, run.Object()));
  if (!object) return {0, 0};
  LONG width = object->width;
  // An object lower than the line's ascent stands on the baseline; one as high or higher starts at
  // the line's top.
  LONG top = object->heightAbove < p.line.heightAbove ? p.y + p.line.heightAbove - object->heightAbove : p.y;
  if (object->Handle()) {
    RECT box{p.x, top, p.x + width, top + object->heightAbove + object->heightBelow};
    // Takes the child's box out of this window's update region.
    ValidateRect(p.c.window, &box);
  }
  TextHeapUnlock(p.c.heap, run.Object());
  // ratioX is printer pixels per thousand screen pixels: a width of 100 at 6250 gives 625. The
  // product is formed in 64 bits so that it cannot overflow.
  return {width, LONG(LONGLONG(width) * p.c.page->ratioX / 1000)};
}

Widths DrawPicture(LinePass& p, const RunRecord& run, bool lastRun) {
  const auto* picture = static_cast<const PictureObject*>(TextHeapLock(p.c.heap, run.Object()));
  if (!picture) return {0, 0};
  SegmentWidths w = DrawPictureSegment(p.c, p.dc, p.rect, p.line, picture, p.x, p.y, p.brush, lastRun);
  TextHeapUnlock(p.c.heap, run.Object());
  return {w.screen, w.printer};
}

// A line-drawing object's lines, scaled from printer to screen pixels.
void DrawFrameLines(LinePass& p, const LineDrawingRecord& object, LONG top) {
  // The object's coordinates are relative to its top left corner, so they are scaled first and
  // then moved to the x reached and the given top.
  const LONG ratioX = p.c.page->ratioX, ratioY = p.c.page->ratioY, left = p.x;
  DrawLineDrawingParts(p.dc, p.c.heap, object, [&](LONG x, LONG y) {
    return POINT{left + PrinterToScreen(x, ratioX), top + PrinterToScreen(y, ratioY)};
  });
}

// Clips to the line while it draws, and hands the clip it found back to RestoreSegmentClip at the
// end.
Widths DrawFrameSegment(LinePass& p, CellPos runPos, const RunRecord& run, bool lastRun) {
  LONG stop = 0;
  SegmentMeasure m = MeasureSegment(p.at, p.MeasureX(), p.px, runPos, run, p.column, 1, 0, &stop, kMeasureCount);
  RECT found = ClipSegmentToLine(p.c, p.dc, p.rect);
  FillBackground(p.c, p.dc, p.Box(m.screen, lastRun), p.brush);
  if (const auto* object = static_cast<const LineDrawingRecord*>(TextHeapLock(p.c.heap, run.Object()))) {
    LONG top = object->heightAbove < p.line.heightAbove ? p.y + p.line.heightAbove - object->heightAbove : p.y;
    DrawFrameLines(p, *object, top);
    // The object being resized is recognised by its top left corner. Its frame was just painted
    // over together with the object and has to be drawn again.
    bool framed = (p.c.state->transientFlags & kTransientPictureSizing) && p.c.state->pictureFrame.left == p.x &&
                  p.c.state->pictureFrame.top == top;
    TextHeapUnlock(p.c.heap, run.Object());
    if (framed) DrawPictureFrame(p.dc, p.c.state);
  }
  RestoreSegmentClip(p.c, p.dc, found);
  return {m.screen, m.printer};
}

Widths DrawLineSegments(LinePass& p, CellPos runPos, const RunRecord& run, WORD count, const FontMetrics* m,
                        bool lastRun) {
  // The returned widths move the line on. Text without metrics cannot be measured and takes no
  // width; kinds not named here go to the field drawing, which checks them itself.
  switch (run.kind) {
    case kRunText:
    case kRunInRange: return m ? DrawTextSegment(p, run, count, m, lastRun) : Widths{0, 0};
    case kRunTab: return DrawTabSegment(p, runPos, run, lastRun);
    case kRunLineDrawing: return DrawFrameSegment(p, runPos, run, lastRun);
    case kRunPicture: return DrawPicture(p, run, lastRun);
    case kRunWindowObject: return DrawWindowObjectSegment(p, run);
    default: return DrawFieldSegment(p, run, lastRun);
  }
}

void DrawLineMark(HDC dc, const EditState* s, const LineRecord& line, LONG x, LONG y) {
  BlitMark(dc, LineMarkBitmap(), x, y + HeightOf(line) / 2 - s->lineMarkHeight / 2, s->lineMarkWidth, s->lineMarkHeight,
           0);
}

// The paragraph mark at x: the line-break mark or the pilcrow in the font of `font`, its text
// top at `top`.
void DrawParagraphMark(LinePass& p, LONG x, WORD font, LONG top) {
  // A line that ends without ending its paragraph gets the bitmap mark, which needs no font; `top`
  // and `font` are not used then.
  if (p.line.flags & kLineEndNotParagraph) {
    DrawLineMark(p.dc, p.c.state, p.line, x, p.y);
    return;
  }
  Metrics m(p.c.document, font);
  RunFont selected(p.dc, m.get());
  // The text colour is left as the caller set it, so the pilcrow appears in the colour of the run
  // beside it, on the line's plain background.
  SetBkColor(p.dc, p.background);
  const WCHAR mark = kPilcrow;
  ExtTextOutW(p.dc, x, top, ETO_CLIPPED, &p.rect, &mark, 1, nullptr);
}

bool ShowsParagraphMark(const LinePass& p) {
  return (p.c.state->displayFlags & kDisplayReturnsShown) && (p.line.flags & kLineParagraphEnd) && p.pos != kLastLine;
}

// The font and text colour of a run, and its background colour.
struct RunLook {
  WORD font;
  BYTE colour;
  COLORREF background;
};
RunLook LookOf(const LinePass& p, const RunRecord& run) {
  const EditState* s = p.c.state;
  // A text run carries its font and colour itself; an object's are read from the head of its heap
  // record. If that cannot be locked, font 0 and colour 0 are used.
  if (!run.IsObject()) return {run.Font(), run.Colour(), p.background};
  RunLook look{0, 0, p.background};
  const auto* head = static_cast<const ObjectHead*>(TextHeapLock(p.c.heap, run.Object()));
  if (!head) return look;
  look.font = head->font;
  look.colour = head->colour;
  bool fieldShown =
      run.kind >= kRunFirstField && (reinterpret_cast<const FieldRecord*>(head)->attributes & kFieldShown);
  if (fieldShown && (s->displayFlags & kDisplayFieldsShown)) {
    LOGBRUSH brush{};
    if (s->fieldBrush) GetObjectW(s->fieldBrush, sizeof brush, &brush);
    // Fields that are shown get a background of their own: white with the gray-background option,
    // else the field brush's colour, else light gray. The opaque text output paints it behind the
    // characters.
    look.background = (s->displayFlags & kDisplayGrayBackground) ? 0xFFFFFF : s->fieldBrush ? brush.lbColor : 0xC0C0C0;
  }
  TextHeapUnlock(p.c.heap, run.Object());
  return look;
}

// `runStart` is the column at which the run at `runPos` begins; p.column may lie further on when
// the line is entered in the middle of a run. The loop ends after the last run or once x has
// passed the right edge.
void DrawRuns(LinePass& p, CellPos runPos, WORD runStart) {
  const PaintContext& c = p.c;
  while (runPos.offset != 0 && p.x <= p.rect.right) {
    RunRecord run = ReadRunUnlocked(c.document, c.heap, runPos);
    bool lastRun = run.nextOffset == 0;
    RunLook look = LookOf(p, run);
    Metrics m(c.document, look.font);
    // The characters left in the run: one starting at column 10 with length 8, entered at column
    // 13, has 8 - 3 = 5 to draw.
    WORD count = WORD(run.length - (p.column - runStart));
    LONG runX = p.x;
    {
      // The inner scope takes the run's font out of the context before the paragraph mark selects
      // its own. The text colour stays set and is used for the mark.
      RunFont selected(p.dc, m.get());
      SetTextColor(p.dc, ColourAt(c.document, c.state, look.colour));
      SetBkColor(p.dc, look.background);
      Widths w = DrawLineSegments(p, runPos, run, count, m.get(), lastRun);
      p.x += w.screen;
      p.px += w.printer;
    }
    if (lastRun && ShowsParagraphMark(p) && m.get()) {
      // At a range end the mark stands where the run begins, not after its width. The column is
      // checked before the character is read.
      bool rangeEnd = run.kind == kRunTab && runStart < p.line.charCount && p.at.text[runStart] == kCharRangeEnd;
      LONG top = p.y + p.line.heightAbove - m.get()->half[kScreenHalf].text.tmAscent;
      DrawParagraphMark(p, rangeEnd ? runX : p.x, look.font, top);
    }
    // Set from the run's length, not from the characters drawn, since measuring may have stopped
    // early at the right edge.
    p.column = WORD(runStart + run.length);
    runStart = p.column;
    runPos = run.Next();
  }
}

void DrawPageBreakLine(const PaintContext& c, HDC dc, const RECT& rect, const LineRecord& line, LONG y) {
  bool hard = line.flags & LINE_PAGEBREAK;
  // Both patterns are made on first use and kept in the edit state, so they are not deleted here.
  // A hard break is dotted with every second pixel black; a layout break has dashes of two black
  // and two white pixels.
  HGDIOBJ& pattern = hard ? c.state->cachedObjects[0] : c.state->cachedObject368;
  if (!pattern) pattern = MakeBreakPattern(c.state->viewRect.right, hard ? 2 : 4, hard ? 1 : 2);
  if (!pattern) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  HGDIOBJ old = SelectObject(source, pattern);
  // With black text and white background colours, the AND blackens the pattern's 0 bits and leaves
  // the target as it was under the 1 bits.
  COLORREF text = SetTextColor(dc, 0), back = SetBkColor(dc, 0xFFFFFF);
  LONG left = std::max<LONG>(rect.left, 0);
  // The line lies on the lowest pixel row. The source starts at the same x as the target, so the
  // dashes still meet when only a part of the line is repainted.
  BitBlt(dc, left, y + HeightOf(line) - 1, rect.right - left, 1, source, left, 0, SRCAND);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  SelectObject(source, old);
  DeleteDC(source);
}

// Gives a selected empty line a visible width; a line without runs has no font to take it from and
// yields 0.
LONG PilcrowWidth(const PaintContext& c, const LineRecord& line) {
  if (line.firstRunOffset == 0) return 0;
  Metrics m(c.document, ReadRunUnlocked(c.document, c.heap, line.FirstRun()).Font());
  return m.get() ? m.get()->half[kScreenHalf].widths[kPilcrow] : 0;
}

// The band of one selection segment on this line, inverted.
void InvertSegmentBand(HDC dc, const RECT& rect, const PaintContext& c, const LineContext& at, CellPos pos,
                       DWORD number, const SegmentEnds& segment) {
  SegmentEnds e = segment.Ordered();
  if (number < e.firstLine || number > e.secondLine) return;
  WORD from = 0, to = at.line->charCount;
  if (e.firstLine == e.secondLine) {
    from = std::min(e.firstColumn, e.secondColumn);
    to = std::max(e.firstColumn, e.secondColumn);
  } else if (number == e.firstLine) {
    from = e.firstColumn;
  } else if (number == e.secondLine) {
    to = e.secondColumn;
  }
  LONG left = ColumnToX(at, pos, from);
  LONG right = from == to && at.line->charCount == 0 ? left + PilcrowWidth(c, *at.line) : ColumnToX(at, pos, to);
  RECT band{std::max(left, rect.left), rect.top, std::min(right, rect.right), rect.bottom};
  // Inverting twice restores the old pixels, so the band must lie on a line that has just been
  // drawn.
  if (band.right > band.left && band.right > 0) InvertRect(dc, &band);
}

// Every segment of the selection (a column block has several) that holds this line.
void InvertLineSelection(HDC dc, const RECT& rect, const PaintContext& c, const LineContext& at, CellPos pos,
                         DWORD number) {
  for (const SegmentEnds& segment : SelectionSegments(c.state, c.selection))
    InvertSegmentBand(dc, rect, c, at, pos, number, segment);
}

// Steps 1 to 6 of a line with characters in view, or the empty line's background and mark.
void DrawLineContent(LinePass& p) {
  const PaintContext& c = p.c;
  // The hit test notes an object it stops at as the caret's run kind; drawing leaves the caret be.
  const WORD caretKind = c.state->caretRunKind;
  // Finds the first column to draw at the rectangle's left edge, so characters to the left of it
  // are skipped.
  ColumnHit hit = ColumnAtX(p.at, p.pos, p.rect.left, FALSE);
  c.state->caretRunKind = caretKind;
  // No character reaches into the rectangle. It is cleared, and an empty line still shows its
  // paragraph mark.
  if (hit.column >= p.line.charCount) {
    FillBackground(c, p.dc, p.rect, p.brush);
    LONG x = ColumnToX(p.at, p.pos, 0);
    if (ShowsParagraphMark(p) && p.line.charCount == 0 && x >= 0 && p.line.firstRunOffset != 0) {
      WORD font = ReadRunUnlocked(c.document, c.heap, p.line.FirstRun()).Font();
      Metrics m(c.document, font);
      if (m.get()) {
        RunLook look = LookOf(p, ReadRunUnlocked(c.document, c.heap, p.line.FirstRun()));
        SetTextColor(p.dc, ColourAt(c.document, c.state, look.colour));
        DrawParagraphMark(p, x, font, p.y);
      }
    }
    return;
  }
  WORD runStart = 0;
  CellPos runPos = p.line.FirstRun();
  // Column 0 begins with the first run; for a later column the run holding it and that run's start
  // are looked up.
  if (hit.column > 0) FindRunAtPosition(c.document, c.heap, p.pos, hit.column, &runStart, &runPos);
  p.column = hit.column;
  p.x = hit.columnX;
  p.px = hit.printerX;
  // The hit test's shift is taken into account here, so that MeasureX agrees with the x at which
  // drawing begins.
  p.toMeasure = c.state->horizontalOrigin - hit.screenShift;
  if (IsJustified(p.line)) BuildLinePositions(p.at, p.pos);
  // Clears the space before the first character, such as an indent; the runs clear their own
  // boxes.
  FillBackground(c, p.dc, {std::max<LONG>(p.rect.left, 0), p.rect.top, std::min(p.x, p.rect.right), p.rect.bottom},
                 p.brush);
  DrawRuns(p, runPos, runStart);
}

// The lock of a heap piece for the scope (null handle, null pointer).
class HeapLock {
 public:
  HeapLock(TextHeap* heap, TextHandle handle)
      : heap_(heap), handle_(handle), p_(handle ? TextHeapLock(heap, handle) : nullptr) {}
  ~HeapLock() {
    if (p_) TextHeapUnlock(heap_, handle_);
  }
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;
  template <class T>
  const T* as() const {
    return static_cast<const T*>(p_);
  }

 private:
  TextHeap* heap_;
  TextHandle handle_;
  void* p_;
};

}  // namespace

// Drawing, walking down and finding the top line share this test. If they disagreed, a line would
// be drawn where no height was reserved for it, or the reverse.
bool TakesSpace(const EditState* s, const LineRecord& line) {
  return (line.flags & kLineLaidOut) && (!(line.flags & kLineHidden) || (s->displayFlags & kDisplayHiddenLines));
}

// An empty rectangle is skipped, so callers may pass clipped boxes unchecked. A null brush without
// a bitmap leaves the pixels as they are.
void FillBackground(const PaintContext& c, HDC dc, RECT r, HBRUSH brush) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (c.state->backgroundBitmap)
    DrawBackgroundBitmap(dc, &r, c.state->horizontalOrigin, ViewTop(c.state), c.state->backgroundBitmap, brush);
  else if (brush) FillRect(dc, &r, brush);
}

void DrawLine(const PaintContext& c, HDC dc, const RECT& rect, CellPos pos, LONG y, DWORD lineNumber, HBRUSH brush,
              COLORREF background) {
  if (!(c.state->stateFlags & kStateUpdates)) return;
  LineRecord line = ReadLineUnlocked(c.document, c.heap, pos);
  if (!TakesSpace(c.state, line)) return;
  // Text and attributes stay locked until the function ends, as the pass and the selection both
  // read them through `at`. An empty line has a null text pointer.
  HeapLock text(c.heap, line.charCount ? line.text : 0);
  HeapLock attributes(c.heap, (line.flags & kLineHasAttributes) ? line.paragraphAttributes : 0);
  LineContext at{c.document, c.state, c.heap, c.page, attributes.as<BYTE>(), &line, text.as<WCHAR>()};
  LinePass p{c, dc, rect, pos, line, at, y, HeightOf(line), brush, background};
  // The copied context still points at the local record; from here on it uses the pass's own copy.
  p.at.line = &p.line;
  DrawLineContent(p);
  if (line.flags & (LINE_PAGEBREAK | LINE_PAGEEND)) DrawPageBreakLine(c, dc, rect, line, y);
  if (c.state->stateFlags & kStateSelection) InvertLineSelection(dc, rect, c, p.at, pos, lineNumber);
}

namespace {

// `limited` stops the walk at the lower bound; without it the walk goes to the last line.
// `fillBelow` clears what remains under the last line.
struct Walk {
  RECT bounds;  // lines below bounds.bottom are not reached; above bounds.top not drawn
  bool fillBelow;
  bool limited;
  HBRUSH brush;
  COLORREF colour;
};

// Steps through the lines from the top line; the y below the last line handled.
LONG WalkLines(const PaintContext& c, HDC dc, const Walk& w, const ViewTopLine& top) {
  RECT rect = w.bounds;
  LONG y = top.y;
  DWORD number = top.number;
  for (CellPos pos = top.pos;;) {
    if (w.limited && y >= w.bounds.bottom) break;
    LineRecord line = ReadLineUnlocked(c.document, c.heap, pos);
    // A line that takes no space keeps its number but adds no height, so the selection's line
    // numbers stay right.
    LONG height = TakesSpace(c.state, line) ? HeightOf(line) : 0;
    if (y + height >= w.bounds.top) {
      rect.top = y;
      rect.bottom = y + height;
      DrawLine(c, dc, rect, pos, y, number, w.brush, w.colour);
    }
    y += height;
    // The ring of lines would lead back to the first line, so the walk must end here.
    if (pos == kLastLine) {
      if (w.fillBelow) FillBackground(c, dc, {w.bounds.left, y, w.bounds.right, w.bounds.bottom}, w.brush);
      break;
    }
    pos = line.Next();
    ++number;
  }
  return y;
}

}  // namespace

namespace {

// The line at the view's top, found by walking up from the caret line standing `caretY` below it.
ViewTopLine TopLineAbove(const EngineContext& ctx, LONG caretY) {
  EditState* s = ctx.state;
  // In this mode the top line is stored and need not be derived from the caret; the hidden part of
  // it makes the y negative.
  if (s->modeFlags & kModeViewOnlyScrolling)
    return {{s->viewOnlyTopBlock, s->viewOnlyTopOffset}, s->viewOnlyTopLine, -LONG(s->topLinePart)};
  CellPos first = ReadLineUnlocked(ctx.document, ctx.heap, kLastLine).Next();
  CellPos pos{s->caretLineBlock, s->caretLineOffset};
  DWORD entered = 0;
  LONG sum = 0;
  // With the caret at y 50 and lines of 20, three steps up give a sum of 60: the top line is the
  // caret's number less 3 and starts at 50 - 60 = -10, partly above the view. If the first line
  // comes sooner, the y can be positive.
  while (sum < caretY && pos != first) {
    pos = ReadLineUnlocked(ctx.document, ctx.heap, pos).Previous();
    ++entered;
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    if (TakesSpace(s, line)) sum += HeightOf(line);
  }
  return {pos, s->caretLine - entered, caretY - sum};
}

}  // namespace

ViewTopLine FindViewTopLine(const EngineContext& ctx) { return TopLineAbove(ctx, ctx.state->caretY); }

namespace {

// Callers keep the record in a local variable, because the PaintContext holds a pointer into it.
PageMetricsRecord PageOf(const EditState* s) {
  PageMetricsRecord page{};
  GetPageMetrics(s->deviceIndex, &page);
  return page;
}

void CopyMapping(HWND window, HDC to) {
  HDC own = GetDC(window);
  POINT origin{};
  SIZE windowExtent{}, viewportExtent{};
  int mode = GetMapMode(own);
  GetViewportOrgEx(own, &origin);
  GetWindowExtEx(own, &windowExtent);
  GetViewportExtEx(own, &viewportExtent);
  ReleaseDC(window, own);
  SetMapMode(to, mode);
  SetViewportOrgEx(to, origin.x, origin.y, nullptr);
  // The extents have an effect in these two modes only; the other mapping modes fix them. The mode
  // has to be set before them.
  if (mode == MM_ANISOTROPIC || mode == MM_ISOTROPIC) {
    SetWindowExtEx(to, windowExtent.cx, windowExtent.cy, nullptr);
    SetViewportExtEx(to, viewportExtent.cx, viewportExtent.cy, nullptr);
  }
}

// The clipped walk of a window pass, filling below the document's end.
void PaintClipped(const PaintContext& c, HDC dc) {
  // The clip box is read after this intersection, so the walk covers just the part of the view
  // that needs painting. The clip region is removed again at the end.
  IntersectClipRect(dc, 0, 0, c.state->viewRect.right, c.state->viewRect.bottom);
  Walk w{{}, true, true, nullptr, 0};
  GetBackgroundBrush(c.window, dc, c.state, &w.brush, &w.colour);
  GetClipBox(dc, &w.bounds);
  WalkLines(c, dc, w, FindViewTopLine(EngineContext{nullptr, c.document, c.state, c.heap}));
  SelectClipRgn(dc, nullptr);
}

// Source and target use the same coordinates, so the bitmap has to be laid out like the window.
void CopySnapshot(const EditState* s, HDC dc, const RECT& area) {
  if (!s->offscreenBitmap) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  HGDIOBJ old = SelectObject(source, s->offscreenBitmap);
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source, area.left, area.top, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace

void OnPaint(const EngineContext& ctx, HDC target) {
  EditState* state = ctx.state;
  if (!IsWindowVisible(ctx.window)) return;
  PageMetricsRecord page = PageOf(state);
  PaintContext c{ctx.window, ctx.document, state, ctx.heap, ctx.selection, &page.metrics};
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint are paired even if nothing is drawn between them, or the window would
  // go on being asked to paint. With a target supplied neither is called, and the caret is left
  // alone.
  HDC dc = target ? target : BeginPaint(ctx.window, &paint);
  if (state->previewWindow || (state->windowFlags & kPanePaintingSuppressed)) {
  } else if (!(state->stateFlags & kStateUpdates)) {
    if (!target) CopySnapshot(state, dc, paint.rcPaint);
  } else {
    CopyMapping(ctx.window, dc);
    PaintClipped(c, dc);
    if (state->transientFlags & kTransientPictureSizing) DrawPictureFrame(dc, state);
    if (!target) UpdateCaret(ctx);
  }
  if (!target) EndPaint(ctx.window, &paint);
}

void PaintSuppliedDc(const EngineContext& ctx) {
  EditState* state = ctx.state;
  PageMetricsRecord page = PageOf(state);
  PaintContext c{ctx.window, ctx.document, state, ctx.heap, ctx.selection, &page.metrics};
  PAINTSTRUCT paint;
  // Called to validate the window; the drawing goes to the supplied context, which first takes
  // over the viewport origin of the window's own context.
  BeginPaint(ctx.window, &paint);
  HDC own = GetDC(ctx.window);
  POINT origin{};
  GetViewportOrgEx(own, &origin);
  ReleaseDC(ctx.window, own);
  SetViewportOrgEx(state->suppliedPaintDc, origin.x, origin.y, nullptr);
  PaintClipped(c, state->suppliedPaintDc);
  EndPaint(ctx.window, &paint);
}

void PaintIntoDc(const EngineContext& ctx, HDC dc) {
  EditState* state = ctx.state;
  PageMetricsRecord page = PageOf(state);
  PaintContext c{ctx.window, ctx.document, state, ctx.heap, ctx.selection, &page.metrics};
  // Any clip in the caller's context is dropped, so the whole client area is painted.
  SelectClipRgn(dc, nullptr);
  Walk w{{}, true, true, nullptr, 0};
  GetBackgroundBrush(ctx.window, dc, state, &w.brush, &w.colour);
  GetClientRect(ctx.window, &w.bounds);
  WalkLines(c, dc, w, FindViewTopLine(ctx));
}

void PaintIntoDcAt(const EngineContext& ctx, HDC dc, LONG x, LONG y) {
  EditState* state = ctx.state;
  PageMetricsRecord page = PageOf(state);
  PaintContext c{ctx.window, ctx.document, state, ctx.heap, ctx.selection, &page.metrics};
  POINT old{};
  SetViewportOrgEx(dc, x, y, &old);
  // The null brush and the unset fill leave the target's background alone apart from the text's
  // own boxes and a background bitmap. The limit keeps the walk within the view's height.
  WalkLines(c, dc, Walk{state->viewRect, false, true, nullptr, 0}, FindViewTopLine(ctx));
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

SHORT PaintIntoDcRange(const EngineContext& ctx, HDC dc) {
  EditState* state = ctx.state;
  PageMetricsRecord page = PageOf(state);
  PaintContext c{ctx.window, ctx.document, state, ctx.heap, ctx.selection, &page.metrics};
  // Not limited, so the walk runs on to the document's last line and the result is the y below it.
  Walk w{state->viewRect, false, false, nullptr, 0};
  GetBackgroundBrush(ctx.window, dc, state, &w.brush, &w.colour);
  // The caret's y from the 64-bit view offset: its 16-bit copy wraps below 32767 pixels.
  const LONG caretY = LONG(std::clamp<LONGLONG>(-ViewOffset(state), 0, LONG_MAX));
  const LONG bottom = WalkLines(c, dc, w, TopLineAbove(ctx, caretY));
  // Clamped, as a plain conversion would wrap: a bottom of 40000 is returned as 32767.
  return SHORT(std::clamp<LONG>(bottom, SHRT_MIN, SHRT_MAX));
}

}  // namespace richpane
