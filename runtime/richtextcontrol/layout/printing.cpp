/*
 * Turns laid-out lines into print elements and draws them on a printer or preview device context.
 * A job starts by fixing the device context, the page area and the first printable line.
 * NextPrintElement then moves the position kept in the edit state's print member and fills the
 * job's one element block; OutputPrintElement draws that element and moves y down or ends the
 * page. PrintJob can run the whole loop or just begin and end a job, so that a caller pulls the
 * elements itself. Beginning and ending must pair up, because they keep the busy flag, the count
 * of running jobs and the element block.
 */
#include "printing.h"

#include "caret.h"
#include "cells.h"
#include "colour_table.h"
#include "columns.h"
#include "devices.h"
#include "document_defaults.h"
#include "downward.h"
#include "field_table.h"
#include "engine_shared.h"
#include "font_table.h"
#include "layout_observer.h"
#include "library.h"
#include "measures.h"
#include "measuring.h"
#include "pagination.h"
#include "picture_drawing.h"
#include "pictures.h"
#include "printed_lines.h"
#include "qvbase.h"
#include "text_heap.h"
#include "engine_message_ids.h"

#include <algorithm>
#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

// Set by BeginJob once a printable line is found and cleared by EndJob; PrintJob reads it to tell
// whether there is a job to end.
constexpr BYTE kPrintBusy = 0x08;
// The clip width a new element starts with, meaning that its width is not limited.
constexpr LONG kNoClip = 0x7FFFFFFF;
constexpr BYTE kOperationEnd = 0, kOperationBegin = 1, kOperationElement = 2, kOperationElementAgain = 3,
               kOperationPrepare = 4, kOperationPages = 5, kOperationPrepareShown = 7;  // 6 does nothing

// The pointer holds until the next NewElement or EndJob, which free the block, so it must be
// fetched again after an element is built.
PrintElement* Element(EditState* s) { return static_cast<PrintElement*>(s->print.element); }
CellPos PrintLine(const EditState* s) { return {s->print.lineBlock, s->print.lineOffset}; }
LONG AreaHeight(const EditState* s) { return s->print.area.bottom - s->print.area.top; }

// A hidden line is skipped in every mode; a line hidden by the host is skipped only while the mode
// flag for showing such lines is off.
bool Skipped(const EditState* s, const LineRecord& line) {
  return (line.flags & kLineHidden) || ((line.flags & kLineHostHidden) && !(s->modeFlags & kModeHostLinesShown));
}

// The element block of the job: a head and room for `characters`.
bool NewElement(EditState* s, size_t characters) {
  PrintState& p = s->print;
  PrintElement previous{};
  if (p.element) std::memcpy(&previous, p.element, kPrintElementHead);
  if (p.elementBlock) {
    GlobalUnlock(p.elementBlock);
    GlobalFree(p.elementBlock);
  }
  // Cleared before the allocation, so that a failure leaves null here, which NextPrintElement
  // takes as the end of the job.
  p.element = nullptr;
  // The zeroed memory gives x, indent, mode and count their starting 0 and ends the text with a
  // null character: 5 characters need the head plus 5 * 2 + 2 = 12 bytes.
  p.elementBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kPrintElementHead + characters * sizeof(WCHAR) + 2);
  if (!p.elementBlock) return false;
  p.element = GlobalLock(p.elementBlock);
  auto* e = Element(s);
  e->dc = p.dc, e->area = p.area, e->y = p.y;
  e->clipWidth = kNoClip;
  return true;
}

// The element's y is relative to the area's top, so both are taken over together, after the last
// change to the job's position.
void FillFromJob(EditState* s, PrintElement* e) { e->dc = s->print.dc, e->area = s->print.area, e->y = s->print.y; }

// Turns the current element into a page end without moving the print line, so the same line comes
// up again at the top of the next page.
PrintElement* PageEnd(EditState* s, PrintElement* e) {
  e->kind = kElementPageEnd;
  e->width = 0;
  FillFromJob(s, e);
  return e;
}

// Block 0 with offset 0 stands for "no marker" in both marks.
void ClearMarkers(EditState* s) {
  s->print.firstMarkBlock = s->print.firstMarkOffset = 0;
  s->print.secondMarkBlock = s->print.secondMarkOffset = 0;
}
// The test against {0, 0} keeps an unset mark from matching an unset position.
bool FirstMarkIs(const EditState* s, CellPos line) {
  return CellPos{s->print.firstMarkBlock, s->print.firstMarkOffset} == line && !(line == CellPos{0, 0});
}
// Called as the marked line is sent to a new page; with the mark left in place the line would ask
// for another break there.
void ClearMarkerOf(EditState* s, CellPos line) {
  if (FirstMarkIs(s, line)) s->print.firstMarkBlock = s->print.firstMarkOffset = 0;
}

// The abort procedure while the progress dialog runs; its 0 cancels the job.
void AskAbortProc(EditState* s, HDC dc) {
  // Without the dialog the procedure is not called. The cancel flag is set here but not reset, so
  // one refusal holds for the rest of the job.
  if (!(s->print.flags & kPrintDialogActive)) return;
  ABORTPROC proc = JobInfo(s).abortProc;
  if (proc && !proc(dc, 0)) PrintCancelled() = true;
}

// A character's printer width: the table up to 255, else measured in the printer font.
class PrinterWidths {
 public:
  // The metrics must stay locked for as long as this object is in use, since just the pointer is
  // kept.
  PrinterWidths(HWND window, const FontMetrics* metrics) : window_(window), m_(metrics) {}
  ~PrinterWidths() {
    if (font_) DeleteObject(font_);
    if (dc_) ReleaseDC(window_, dc_);
  }
  LONG Of(WCHAR c) {
    if (c < 256) return m_->half[kPrinterHalf].widths[c];
    // The device context and font are made at the first character above 255 and kept until
    // destruction, so a run without such characters needs neither.
    if (!dc_) dc_ = GetDC(window_), font_ = CreateFontFromLogFont(&m_->half[kPrinterHalf].font);
    HGDIOBJ old = SelectObject(dc_, font_);
    SIZE extent{};
    GetTextExtentPoint32W(dc_, &c, 1, &extent);
    // The old font goes back after each measurement, so the destructor deletes a font that is no
    // longer selected.
    SelectObject(dc_, old);
    // GDI adds the overhang of synthesized bold or italic fonts to every extent; left in, it would
    // pile up over a run measured character by character.
    return extent.cx - m_->half[kPrinterHalf].text.tmOverhang;
  }

 private:
  HWND window_;
  const FontMetrics* m_;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

// The document's width buffer holds `n` entries (grown 128 at a time).
bool WidthRoom(Document* d, EditState* s, size_t n) {
  if (n <= s->charWidthCapacity) return true;
  // Rounds up to a multiple of 128: 130 entries give (130 + 127) / 128 = 2 blocks, so 256.
  size_t capacity = (n + 127) / 128 * 128;
  auto* grown = static_cast<LONG*>(HostRealloc(d->charWidths, capacity * sizeof(LONG)));
  // On failure the buffer pointer and the capacity keep their old values and still match each
  // other.
  if (!grown) return false;
  d->charWidths = grown;
  s->charWidthCapacity = WORD(capacity);
  return true;
}

// The element builders of one run of the print line.
class ElementBuilder {
 public:
  ElementBuilder(const EngineContext& ctx, const LineRecord& line) : ctx_(ctx), line_(line) {}

  // Run kinds not named here are field ids; Field passes the kind on to look up a bound value. A
  // false result makes NextPrintElement return null, which ends the page loop.
  bool Build(CellPos runPos, const RunRecord& run) {
    switch (run.kind) {
      case kRunText:
      case kRunInRange:
      case 3:
      case 4: return Text(run);
      case kRunTab: return Tab(runPos, run);
      case kRunLineDrawing: return Frame(run);
      case kRunPicture: return Picture(run);
      case kRunWindowObject: return Object(run);
      default: return Field(run);
    }
  }

 private:
  // Null without a font table. Each non-null result needs a matching Unlock.
  FontMetrics* Metrics(WORD font) {
    return ctx_.document->fontTable ? ctx_.document->fontTable->GetMetrics(font) : nullptr;
  }
  void Unlock(WORD font) { ctx_.document->fontTable->UnlockMetrics(font); }
  // Ratios are in thousandths: 200 display pixels at a ratio of 3125 become 625 printer pixels.
  // The division cuts off the fraction.
  LONG Scale(LONG v, LONG ratio) const { return v * ratio / 1000; }

  bool Text(const RunRecord& run) {
    PrintState& p = ctx_.state->print;
    const bool last = PrintLine(ctx_.state) == kLastLine && run.nextOffset == 0;
    // The document's very last character is its closing mark and is not printed: a final run of
    // length 6 puts out 5 characters.
    WORD count = WORD(last && run.length > 0 ? run.length - 1 : run.length);
    if (!NewElement(ctx_.state, count) || !WidthRoom(ctx_.document, ctx_.state, count)) return false;
    PrintElement* e = Element(ctx_.state);
    e->kind = kElementText;
    e->colour = run.Colour();
    FontMetrics* fm = Metrics(run.Font());
    if (!fm) return false;
    const auto* text = line_.text ? static_cast<const WCHAR*>(TextHeapLock(ctx_.heap, line_.text)) : nullptr;
    PrinterWidths widths(ctx_.window, fm);
    LONG sum = 0;
    for (WORD i = 0; i < count && text; ++i) {
      WCHAR c = text[p.charPosition + i];
      LONG screen, printer;
      // A blank in a justified line takes the printer width that justification gave it; with the
      // plain table width the line would miss the right margin.
      LONG w = c == 32 && IsJustified(line_) &&
                       JustifiedBlank(ctx_.document, line_, WORD(p.charPosition + i), &screen, &printer)
                   ? printer
                   : widths.Of(c);
      e->characters[i] = c;
      ctx_.document->charWidths[i] = w;
      sum += w;
    }
    if (text) TextHeapUnlock(ctx_.heap, line_.text);
    e->count = count;
    // The widths stay in the document's shared buffer, so they are valid only until the next text
    // or field element is built.
    e->pointer = ctx_.document->charWidths;
    e->width = sum;
    const TEXTMETRICW& t = fm->half[kPrinterHalf].text;
    // Raised and lowered text moves by half the ascent less the internal leading: ascent 40 and
    // leading 6 give 20 - 6 = 14 pixels up or down.
    LONG shift = t.tmAscent / 2 - t.tmInternalLeading;
    // Puts runs of different fonts on one baseline: with the baseline at 50 and an ascent of 40
    // the text starts 10 below the line's top.
    e->verticalOffset = p.baseline - t.tmAscent;
    if (run.Style() & kStyleRaised) e->verticalOffset -= shift;
    if (run.Style() & kStyleLowered) e->verticalOffset += shift;
    e->height = p.lineHeight;
    // The element owns this font; OutputPrintElement deletes it after drawing.
    e->object = CreateFontFromLogFont(&fm->half[kPrinterHalf].font);
    Unlock(run.Font());
    // Advances by the full run length, closing mark included, because character positions count
    // stored characters and not printed ones.
    p.charPosition = WORD(p.charPosition + run.length);
    return true;
  }

  bool Tab(CellPos runPos, const RunRecord& run) {
    PrintState& p = ctx_.state->print;
    if (!NewElement(ctx_.state, 0)) return false;
    PrintElement* e = Element(ctx_.state);
    e->kind = kElementBlank;
    e->height = p.lineHeight;
    LockedLine locked(ctx_, PrintLine(ctx_.state), ctx_.metrics);
    // The stop depends on the x reached so far in printer pixels, so the runs before it must have
    // been built first. The floor of 0 keeps x from moving back.
    e->width = std::max<LONG>(0, ResolveTabStop(locked.at(), 0, p.x, runPos, run, p.charPosition, 0, 0).printer);
    if (FontMetrics* fm = Metrics(run.Font())) {
      e->object = CreateFontFromLogFont(&fm->half[kPrinterHalf].font);
      Unlock(run.Font());
    }
    // A tab takes one character position, whatever its width; the position must keep step with the
    // line's text for the runs that follow.
    ++p.charPosition;
    return true;
  }

  // A box of an object record's display width and heights, scaled to the printer.
  void Box(PrintElement* e, WORD width, WORD above, WORD below) {
    // With a ratio of 3000, 100 above and 20 below the baseline give a height of 300 + 60 = 360.
    // At a baseline of 320 the box starts 20 below the line's top; a box reaching higher than the
    // line starts at 0.
    e->width = Scale(width, ctx_.metrics->ratioX);
    e->height = Scale(above, ctx_.metrics->ratioY) + Scale(below, ctx_.metrics->ratioY);
    e->verticalOffset = std::max<LONG>(0, ctx_.state->print.baseline - Scale(above, ctx_.metrics->ratioY));
  }

  bool Frame(const RunRecord& run) {
    if (!NewElement(ctx_.state, 0)) return false;
    PrintElement* e = Element(ctx_.state);
    e->kind = kElementFrame;
    // Holds the text heap handle itself, not an address; PrintFrameElement converts it back and
    // locks the record when it draws.
    e->pointer = reinterpret_cast<void*>(ULONG_PTR(run.Object()));
    if (const auto* o = static_cast<const ObjectRecord*>(TextHeapLock(ctx_.heap, run.Object()))) {
      e->width = Scale(o->width, ctx_.metrics->ratioX);
      e->verticalOffset =
          std::max<LONG>(0, ctx_.state->print.baseline - Scale(o->heightAbove + o->heightBelow, ctx_.metrics->ratioY));
      TextHeapUnlock(ctx_.heap, run.Object());
    }
    e->height = ctx_.state->print.lineHeight;
    ++ctx_.state->print.charPosition;
    return true;
  }

  bool Object(const RunRecord& run) {
    if (!NewElement(ctx_.state, 0)) return false;
    PrintElement* e = Element(ctx_.state);
    e->kind = kElementObject;
    if (const auto* o = static_cast<const ObjectRecord*>(TextHeapLock(ctx_.heap, run.Object()))) {
      Box(e, o->width, o->heightAbove, o->heightBelow);
      // The size before scaling travels in clipWidth and mode, next to the scaled width and height
      // set by Box.
      e->clipWidth = o->width, e->mode = o->heightAbove + o->heightBelow;
      TextHeapUnlock(ctx_.heap, run.Object());
    }
    ++ctx_.state->print.charPosition;
    return true;
  }

  bool Picture(const RunRecord& run) {
    if (!NewElement(ctx_.state, 0)) return false;
    PrintElement* e = Element(ctx_.state);
    e->kind = kElementBitmap;
    // Counted before the record is locked, so a picture that can't be locked still takes its
    // character position. Its element then has no object and draws nothing.
    ++ctx_.state->print.charPosition;
    const auto* picture = static_cast<const PictureObject*>(TextHeapLock(ctx_.heap, run.Object()));
    if (!picture) return true;
    Box(e, picture->displayWidth, picture->heightAbove, picture->heightBelow);
    // A picture that has both forms is printed from its bitmap.
    const bool metafile = picture->Metafile() && !picture->Dib();
    const LONG offsetX = Scale(picture->offsetX, ctx_.metrics->ratioX),
               offsetY = Scale(picture->offsetY, ctx_.metrics->ratioY);
    if (metafile) {
      // The handle still belongs to the picture; OutputPrintElement deletes objects of text and
      // blank elements alone.
      e->object = picture->Metafile();
      e->kind = picture->sizeOption == 0   ? kElementMetafile
                : picture->sizeOption == 1 ? kElementMetafileStretched
                                           : kElementMetafileFitted;
      // The source rectangle becomes the window origin and extent for playback: corners (100, 200)
      // and (1100, 900) give an extent of 1000 by 700.
      e->indent = picture->placeable[0], e->sourceY = picture->placeable[1];
      e->clipWidth = picture->placeable[2] - picture->placeable[0];
      e->mode = picture->placeable[3] - picture->placeable[1];
      if (e->kind == kElementMetafile) {
        e->viewportExtentX = Scale(picture->naturalWidth, ctx_.metrics->ratioX);
        e->viewportExtentY = Scale(picture->naturalHeight, ctx_.metrics->ratioY);
        e->viewportOffsetX = offsetX, e->viewportOffsetY = offsetY;
        if (offsetX > 0) e->x = offsetX;
        if (offsetY > 0) e->verticalOffset += offsetY;
      }
    } else {
      e->object = picture->Dib();
      e->kind = picture->sizeOption == 0   ? kElementBitmap
                : picture->sizeOption == 1 ? kElementBitmapStretched
                                           : kElementBitmapFitted;
      if (e->kind == kElementBitmap) {
        SIZE visible = PictureVisibleExtent(picture);
        e->clipWidth = visible.cx, e->mode = visible.cy;
        if (offsetX > 0) e->x = offsetX;
        if (offsetY > 0) e->verticalOffset += offsetY;
        // A negative offset cuts into the source, a positive one moves the picture on the paper:
        // offsetX -12 starts the copy at source column 12 and leaves x alone.
        e->indent = picture->offsetX < 0 ? -picture->offsetX : 0;
        e->sourceY = picture->offsetY < 0 ? -picture->offsetY : 0;
      } else if (const auto* header =
                     e->object ? static_cast<const BITMAPINFOHEADER*>(GlobalLock(e->object)) : nullptr) {
        // Stretched and fitted bitmaps use the whole source. The height is negative in top-down
        // bitmaps, hence the absolute value.
        e->clipWidth = header->biWidth, e->mode = std::abs(header->biHeight);
        GlobalUnlock(e->object);
      }
    }
    TextHeapUnlock(ctx_.heap, run.Object());
    return true;
  }

  bool Field(const RunRecord& run) {
    const auto* field = static_cast<const FieldRecord*>(TextHeapLock(ctx_.heap, run.Object()));
    if (!field) {
      if (!NewElement(ctx_.state, 0)) return false;
      Element(ctx_.state)->kind = kElementBlank;
      ++ctx_.state->print.charPosition;
      return true;
    }
    // A copy, because the record is unlocked below before the element is filled in.
    FieldRecord head = *field;
    std::u16string value;
    TextHandle bound = (head.attributes & kFieldBound) ? FieldValueById(ctx_.document, ctx_.state, run.kind) : 0;
    // A field's own text lies directly behind its record and is textLength characters long; it is
    // copied while the lock is still held.
    const auto* own = reinterpret_cast<const char16_t*>(field + 1);
    if (bound) {
      if (const auto* chars = static_cast<const char16_t*>(TextHeapLock(ctx_.heap, bound))) {
        value = chars;
        TextHeapUnlock(ctx_.heap, bound);
      }
    } else {
      value.assign(own, head.textLength);
    }
    TextHeapUnlock(ctx_.heap, run.Object());
    // A single-line field shows its text up to the first carriage return, so "ab\rcd" prints "ab".
    // Without a return the whole value stays.
    if (!(head.attributes & kFieldMultiLine)) value = value.substr(0, value.find(u'\r'));
    const bool shown = head.attributes & kFieldShown;
    // A field that isn't shown gets no room for characters, but its widths are still measured
    // below and need their buffer.
    if (!NewElement(ctx_.state, shown ? value.size() : 0) || !WidthRoom(ctx_.document, ctx_.state, value.size()))
      return false;
    PrintElement* e = Element(ctx_.state);
    FontMetrics* fm = Metrics(head.head.font);
    LONG sum = 0;
    if (fm) {
      PrinterWidths widths(ctx_.window, fm);
      for (size_t i = 0; i < value.size(); ++i) sum += ctx_.document->charWidths[i] = widths.Of(value[i]);
    }
    e->kind = shown ? kElementText : kElementBlank;
    e->colour = head.head.colour;
    e->height = ctx_.state->print.lineHeight;
    if (shown) {
      std::memcpy(e->characters, value.data(), value.size() * sizeof(WCHAR));
      e->count = WORD(value.size());
      e->pointer = ctx_.document->charWidths;
    }
    const WORD alignment = line_.flags & kLineAlignment;
    // A fixed or unshown field takes up its recorded width, any other the sum of its characters,
    // and the next run's x follows from that.
    e->width = (head.attributes & kFieldFixedWidth) || !shown ? head.width : sum;
    // Text shorter than a fixed field is pushed to its right edge: a width of 500 and a sum of 320
    // give an indent of 180.
    if ((head.attributes & kFieldFixedWidth) && alignment == 1 && sum < head.width) e->indent = head.width - sum;
    e->clipWidth = (head.attributes & 0x88) == 0x08 ? kNoClip : head.width;
    // A mode other than 0 makes PrintTextElement wrap the text within clipWidth; 2 asks for the
    // right edge.
    if (head.attributes & kFieldMultiLine) e->mode = alignment == 1 ? 2 : 1;
    if (fm) {
      const TEXTMETRICW& t = fm->half[kPrinterHalf].text;
      e->verticalOffset = ctx_.state->print.baseline - t.tmAscent;
      e->object = CreateFontFromLogFont(&fm->half[kPrinterHalf].font);
      Unlock(head.head.font);
    }
    ++ctx_.state->print.charPosition;
    return true;
  }

  // Held by value because the caller passes a temporary context. The line is held by reference and
  // has to outlive the builder.
  const EngineContext ctx_;
  const LineRecord& line_;
};

// The print position to the first line that is printed from `pos` on (hidden lines counted);
// false when the document's last line is reached that way.
bool PrintableFrom(const EngineContext& ctx, CellPos pos, bool skipping) {
  EditState* s = ctx.state;
  for (;;) {
    LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
    if (!Skipped(s, line)) break;
    if (pos == kLastLine) return false;
    // Skipped lines count too, because NextPrintElement compares this number with the document's
    // full line count.
    ++s->print.lineNumber;
    pos = line.Next();
    skipping = true;
  }
  s->print.lineBlock = pos.block, s->print.lineOffset = pos.offset;
  // If skipping led to a last line that holds no more than its closing mark, nothing is left to
  // print. The same line reached without skipping is accepted.
  return !(skipping && pos == kLastLine && ReadLineUnlocked(ctx.document, ctx.heap, pos).charCount <= 1);
}

void ComputeArea(EditState* s, HDC dc, RECT* area) {
  // An area given by the caller is taken as it is.
  if (!IsRectEmpty(area)) return;
  RECT clip{};
  GetClipBox(dc, &clip);
  POINT offset{};
  Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset);
  // The context's origin is the corner of the printable area, while margins count from the paper's
  // edge, so the unprintable strip is taken off: a clip left of 0, a margin of 300 and an offset
  // of 100 give 200. The offset stays 0 if the driver doesn't answer.
  area->left = clip.left + SHORT(s->leftMargin) - offset.x;
  area->top = clip.top + SHORT(s->topMargin) - offset.y;
  area->right = area->left + s->textWidth;
  area->bottom = area->top + s->textHeight;
}

BOOL BeginJob(const EngineContext& ctx, PrintPageRange* r) {
  EditState* s = ctx.state;
  PrintState& p = s->print;
  StampSaveDate(ctx.heap, &s->documentInfo[8]);
  p.charPosition = 0, p.x = 0, p.lineNumber = 0;
  ClearMarkers(s);
  p.lineCount = s->lineCount;
  p.dc = r && r->dc ? r->dc : GetPrinterDC(s->deviceIndex);
  p.area = r ? r->area : RECT{};
  ComputeArea(s, p.dc, &p.area);
  // The caller gets the computed area back; SetupHeaderFooterPrint later starts from the one in
  // the record.
  if (r) r->area = p.area;
  p.y = 0;
  // The last line's link leads round to the first line. Leaving here happens before the job is
  // counted or marked busy, so no EndJob is due.
  if (!PrintableFrom(ctx, ReadLineUnlocked(ctx.document, ctx.heap, kLastLine).Next(), false)) return 0;
  // Only the first running job resets the cancel flag. Header and footer bands are jobs within a
  // job, and a reset there would lose the user's cancel.
  if (RunningPrintJobs()++ <= 0) PrintCancelled() = false;
  p.flags |= kPrintBusy;
  MeasureLineForPrint(ctx, PrintLine(s));
  // Allocation can fail after the job is already marked busy, so a result of 0 does not by itself
  // mean that EndJob can be left out.
  return NewElement(s, 0);
}

void EndJob(EditState* s) {
  PrintState& p = s->print;
  if (--RunningPrintJobs() <= 0) PrintCancelled() = false;
  if (p.element && Element(s)->kind == kElementObject) Element(s)->pointer = nullptr;
  if (p.elementBlock) {
    GlobalUnlock(p.elementBlock);
    GlobalFree(p.elementBlock);
  }
  p.elementBlock = nullptr, p.element = nullptr;
  p.flags &= ~kPrintBusy;
}

// A band printed by the header or footer editor as a job of its own, unless the parent did.
void PrintBand(HWND window, EditState* s, UINT query, HWND own, const RECT& band) {
  // A nonzero answer means the parent printed the band itself.
  if (NotifyParent(window, query, s) || !own) return;
  PrintPageRange r{};
  r.dc = s->print.dc ? s->print.dc : GetPrinterDC(s->deviceIndex);
  r.area = band;
  // The band's editor runs a complete job of its own on the same device context. The message
  // returns after that job, so the record can live on the stack.
  SendMessageW(own, IWM_PRINT, kOperationPages, LPARAM(&r));
}
HWND OwnHeader(const EditState* s) { return (s->windowFlags & kWindowHeaderFooter) ? s->headerEditor : nullptr; }
HWND OwnFooter(const EditState* s) { return (s->windowFlags & kWindowHeaderFooter) ? s->footerEditor : nullptr; }

void PrintFooter(HWND window, EditState* s, const PrintPageRange* r) {
  if (r && r->footerWindow) PrintBand(window, s, IWN_QUERYFOOTERWINDOW, OwnFooter(s), s->print.footerBand);
}
void PrintHeader(HWND window, EditState* s, const PrintPageRange* r) {
  if (r && r->headerWindow) PrintBand(window, s, IWN_QUERYHEADERWINDOW, OwnHeader(s), s->print.headerBand);
}

WORD LastPage(const PrintPageRange* r) {
  // A last page of 0 leaves the range open up to 65535, and a last page before the first is raised
  // to it: 5 to 3 prints page 5.
  WORD last = r->lastPage ? r->lastPage : 0xFFFF;
  return std::max(last, r->firstPage);
}

void PrintPageLoop(const EngineContext& ctx, PrintPageRange* r) {
  EditState* s = ctx.state;
  PrintState& p = s->print;
  // Two counts run side by side: pageCounter is the number shown to the reader, while p.page
  // counts from 1 and is compared with the range.
  JobInfo(s).pageCounter = r->firstNumber;
  p.page = 1;
  if (!r->headerWindow) r->headerWindow = OwnHeader(s);
  if (!r->footerWindow) r->footerWindow = OwnFooter(s);
  // Must come before the first element, because it shortens the body by the bands and page breaks
  // depend on that height.
  SetupHeaderFooterPrint(ctx, r);
  r->lastPage = LastPage(r);
  // The preview prints the caret's page: printing starts at that page's first line.
  if (s->previewWindow && r->firstPage == s->caretPage + 1) {
    p.lineBlock = s->caretLineBlock, p.lineOffset = s->caretLineOffset, p.lineNumber = s->caretLine;
    // The caret's page counts from 0 and print pages from 1, so caret page 2 is print page 3.
    p.page = WORD(s->caretPage + 1);
    FindPageStart(ctx.document, ctx.heap, &p.lineBlock, &p.lineOffset, &p.lineNumber);
    // The print line has changed, so the height, baseline and first run measured by BeginJob no
    // longer apply.
    MeasureLineForPrint(ctx, PrintLine(s));
  }
  // Later pages get their header from FullPageEnd. Pages before the range send no form feed, so
  // this header ends up on the sheet of the first page in range.
  PrintHeader(ctx.window, s, r);
  ShowPageText(s);
  while (PrintElement* e = NextPrintElement(ctx, r)) OutputPrintElement(ctx, e, r);
  // Once the page count has passed the range, FullPageEnd has already printed the last footer;
  // otherwise the final, partly filled page still needs its own.
  if (p.page <= r->lastPage) PrintFooter(ctx.window, s, r);
}

// Stops a new page that would lie past the range.
bool PastRange(const EditState* s, const PrintPageRange* r) { return r && s->print.page > LastPage(r); }

void EndPageBookkeeping(EditState* s) {
  s->print.y = 0;
  ++s->print.page;
  ++JobInfo(s).pageCounter;
}

void FullPageEnd(const EngineContext& ctx, PrintElement* e, const PrintPageRange* r) {
  EditState* s = ctx.state;
  // Sent while the page number and y are still those of the page that ends; the answer isn't used
  // here.
  DescribeItemAtPosition(ctx);
  // The footer goes out before the form feed, to land on this sheet, and before the counter moves,
  // to belong to this page's number.
  PrintFooter(ctx.window, s, r);
  EndPageBookkeeping(s);
  // Stops before the form feed, so no empty sheet follows the last page of the range.
  if (PastRange(s, r)) return;
  Escape(e->dc, NEWFRAME, 0, nullptr, nullptr);
  ShowPageText(s);
  PrintHeader(ctx.window, s, r);
}

// Text colours: the colour table's entry, black beyond the table.
COLORREF TextColour(const Document* d, const EditState* s, BYTE index) {
  return index < s->colourCount ? ColourAt(d, s, index) : 0;
}

// The field background of the window when one is set, else light grey.
COLORREF FieldColour(const EditState* s) {
  LOGBRUSH brush{0, 0xC0C0C0, 0};
  if (s->fieldBrush) GetObjectW(s->fieldBrush, sizeof brush, &brush);
  return brush.lbColor;
}

void PrintTextElement(Document* d, EditState* s, PrintElement* e) {
  if (e->width <= 0 || e->count == 0) return;
  HDC dc = e->dc;
  const bool field = e->runKind > 4;
  if (field && (s->displayFlags & kDisplayFieldsShown)) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, (s->displayFlags & kDisplayGrayBackground) ? 0xFFFFFF : FieldColour(s));
  } else {
    SetBkMode(dc, TRANSPARENT);
  }
  HGDIOBJ previous = SelectObject(dc, e->object);
  SetTextColor(dc, TextColour(d, s, e->colour));
  LOGFONTW asked{};
  GetObjectW(e->object, sizeof asked, &asked);
  TEXTMETRICW got{};
  GetTextMetricsW(dc, &got);
  HFONT small = nullptr;
  // The device may answer a tiny size with a larger font. Asked for 8 and given a height of 13
  // with 2 of leading, 8 < 11 holds and a font with small sizes is asked for instead.
  if (std::abs(asked.lfHeight) < got.tmHeight - got.tmInternalLeading) {
    LOGFONTW replacement = asked;
    std::memcpy(replacement.lfFaceName, u"Small Fonts", sizeof u"Small Fonts");
    small = CreateFontFromLogFont(&replacement);
    SelectObject(dc, small);
  }
  const LONG x = e->area.left + e->x, y = e->area.top + e->y + e->verticalOffset;
  auto* widths = static_cast<INT*>(e->pointer);
  if (e->mode) {
    TEXTMETRICW t{};
    // Measured again because the replacement font may be selected by now, and the line height must
    // fit the font that draws.
    GetTextMetricsW(dc, &t);
    DrawMultilineText(e->mode == 2 ? 2 : 0, e->clipWidth, dc, x + e->indent, y, e->characters, e->count,
                      t.tmAscent + t.tmDescent + t.tmExternalLeading, widths);
  } else {
    // Passing the widths makes the text take exactly the space its element claimed, so the next
    // run joins without gap or overlap.
    ExtTextOutW(dc, x + e->indent, y, 0, nullptr, e->characters, e->count, widths);
  }
  // Both fonts must be out of the device context before they are deleted, the small one here and
  // the element's own in OutputPrintElement.
  SelectObject(dc, previous);
  if (small) DeleteObject(small);
}

// The box narrowed or shortened to the source's proportions.
SIZE Fitted(LONG width, LONG height, LONG sourceWidth, LONG sourceHeight) {
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return {width, height};
  // The side with the larger source-to-box ratio decides. Box 400 by 300 and source 800 by 400
  // give 2000 and 1333, so the width stays 400 and the height becomes 400 * 400 / 800 = 200.
  LONG byWidth = sourceWidth * 1000 / width, byHeight = sourceHeight * 1000 / height;
  if (byWidth >= byHeight) return {width, LONG(LONGLONG(sourceHeight) * width / sourceWidth)};
  return {LONG(LONGLONG(sourceWidth) * height / sourceHeight), height};
}

void PrintBitmapElement(HWND window, PrintElement* e) {
  if (!e->object) return;
  HDC dc = e->dc;
  SelectClipRgn(dc, nullptr);
  // A palette matters just on a raster display, as in the preview.
  HPALETTE palette = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY ? DefaultPalette() : nullptr;
  if (palette) {
    SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  SIZE size{e->width, e->height};
  if (e->kind == kElementBitmap) {
    HDC screen = GetDC(window);
    // An unstretched bitmap keeps its size on screen: 192 pixels at 96 dots per inch become 1200
    // on a 600-dot printer.
    size = {ScaleMirrored(e->clipWidth, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSX)),
            ScaleMirrored(e->mode, GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(screen, LOGPIXELSY))};
    ReleaseDC(window, screen);
  } else if (e->kind == kElementBitmapFitted) {
    size = Fitted(e->width, e->height, e->clipWidth, e->mode);
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  // The last four numbers choose the part of the source: the start is the cut-off left and top,
  // the size is the visible or whole extent set by the builder.
  StretchDib(dc, e->area.left + e->x, e->area.top + e->y + e->verticalOffset, size.cx, size.cy, HGLOBAL(e->object),
             e->indent, e->sourceY, e->clipWidth, e->mode);
}

// The frame's lines in printer pixels, clipped to its box; the clip before is put back.
void PrintFrameElement(TextHeap* heap, PrintElement* e) {
  const auto object = TextHandle(reinterpret_cast<ULONG_PTR>(e->pointer));
  const auto* frame = object ? static_cast<const LineDrawingRecord*>(TextHeapLock(heap, object)) : nullptr;
  if (!frame) return;
  HDC dc = e->dc;
  const LONG left = e->area.left + e->x, top = e->area.top + e->y + e->verticalOffset;
  int saved = SaveDC(dc);
  SelectClipRgn(dc, nullptr);
  IntersectClipRect(dc, left, top, left + e->width, top + e->height);
  // The record's points are relative to the frame, and the callback moves them to its place on the
  // page.
  DrawLineDrawingParts(dc, heap, *frame, [&](LONG x, LONG y) { return POINT{left + x, top + y}; });
  RestoreDC(dc, saved);
  TextHeapUnlock(heap, object);
}

void PrintMetafileElement(PrintElement* e) {
  if (!e->object) return;
  HDC dc = e->dc;
  const LONG left = e->area.left + e->x, top = e->area.top + e->y + e->verticalOffset;
  SIZE box{e->width, e->height};
  if (e->kind == kElementMetafileFitted) box = Fitted(e->width, e->height, e->clipWidth, e->mode);
  const bool screen = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
  int saved = SaveDC(dc);
  HDC target = dc;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  // On a display the metafile plays into a white memory bitmap that is then copied over.
  // Coordinates there start at the box's corner, which is why left and top drop out of the
  // viewport origins below.
  if (screen) {
    target = CreateCompatibleDC(dc);
    bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, box.cx), std::max<LONG>(1, box.cy));
    oldBitmap = SelectObject(target, bitmap);
    RECT all{0, 0, box.cx, box.cy};
    FillRect(target, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  }
  // Window and viewport extents take effect only in a scalable mapping mode, so this has to come
  // before they are set.
  SetMapMode(target, MM_ANISOTROPIC);
  SetWindowOrgEx(target, e->indent, e->sourceY, nullptr);
  SetWindowExtEx(target, e->clipWidth, e->mode, nullptr);
  if (e->kind == kElementMetafile) {
    if (!screen) IntersectClipRect(target, left, top, left + e->width, top + e->height);
    SetViewportOrgEx(target, screen ? e->viewportOffsetX : left + e->viewportOffsetX,
                     screen ? e->viewportOffsetY : top + e->viewportOffsetY, nullptr);
    SetViewportExtEx(target, e->viewportExtentX, e->viewportExtentY, nullptr);
  } else {
    SetViewportOrgEx(target, screen ? 0 : left, screen ? 0 : top, nullptr);
    SetViewportExtEx(target, box.cx, box.cy, nullptr);
  }
  PlayMetaFile(target, HMETAFILE(e->object));
  if (screen) {
    BitBlt(dc, left, top, box.cx, box.cy, target, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context can't be deleted, so the old one goes back
    // first.
    SelectObject(target, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(target);
  }
  RestoreDC(dc, saved);
}

LRESULT PreparePrint(HWND window, EditState* s, BYTE operation, PrintPageRange* record) {
  PrintPageRange none{};
  none.firstNumber = 1;
  PrintPageRange* r = record ? record : &none;
  // Read before the record is filled in: it decides whether the device contexts fetched here are
  // dropped again at the end.
  const bool ownDc = !r->dc;
  if (ownDc) {
    r->dc = GetPrinterDC(s->deviceIndex);
    GetPrintRect(s, r, FALSE, FALSE);
  }
  SetStretchBltMode(r->dc, COLORONCOLOR);
  if (RunningPrintJobs() <= 0) PrintCancelled() = false;
  if (operation == kOperationPrepareShown) {
    PrintJobInfo info{};
    info.printerDc = r->dc;
    info.pageCounter = r->firstNumber;
    info.documentName = r->documentName;
    LayoutObservers().printDialog(window, s, &info, FALSE);
    LayoutObservers().printDialog(window, s, nullptr, TRUE);
  } else {
    s->print.flags &= ~kPrintDialogActive;
  }
  // While a job is running, its device context may be one of these, so they are kept.
  if (ownDc && RunningPrintJobs() <= 0) DeleteDeviceDCs(s->deviceIndex);
  return 0;
}

}  // namespace

// One flag for the whole process, shared by nested and parallel jobs.
bool& PrintCancelled() {
  static bool cancelled = false;
  return cancelled;
}

// The job record lies in raw storage inside the print state, so the reference lives as long as the
// edit state.
PrintJobInfo& JobInfo(EditState* s) { return *reinterpret_cast<PrintJobInfo*>(s->print.job); }
PageMetrics WindowMetrics(const EditState* s) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  return record.metrics;
}

void ShowPageText(EditState* s) {
  if (!(s->print.flags & kPrintDialogActive)) return;
  PrintJobInfo& info = JobInfo(s);
  if (!info.pageText) return;
  WCHAR text[300];
  wsprintfW(text, info.pageFormat ? info.pageFormat : u"%u", unsigned(info.pageCounter));
  SetWindowTextW(info.pageText, text);
}

bool PrintBusy(const EditState* s) {
  if (s->print.flags & kPrintBusy) return true;
  if (!s->mainEditor) return false;
  auto block = HGLOBAL(GetWindowLongPtrW(s->mainEditor, 0));
  const auto* main = block ? static_cast<const EditWindowData*>(GlobalLock(block)) : nullptr;
  // A header or footer editor counts as busy while its main editor prints. The comparison with s
  // keeps an editor from asking about itself.
  bool busy = main && &main->state != s && (main->state.print.flags & kPrintBusy);
  if (block && main) GlobalUnlock(block);
  return busy;
}

LRESULT PrintJob(const EngineContext& ctx, BYTE operation, void* record) {
  EditState* s = ctx.state;
  const PageMetrics* m = ctx.metrics;
  PageMetrics own;
  // The local copy lasts until PrintJob returns, so the contexts built below can point to it.
  if (!m) own = WindowMetrics(s), m = &own;
  // Printing waits for an open field edit to end and for the caret to leave a protected field; a
  // refusal of either gives 0 before the print state is touched.
  if (!LayoutObservers().fieldEditEnding(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, m},
                                         FALSE) ||
      !LeaveProtectedField(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection, m}))
    return 0;
  s->print.operation = operation;
  auto* range = static_cast<PrintPageRange*>(record);
  switch (operation) {
    case kOperationEnd: EndJob(s); return 1;
    case kOperationBegin: return BeginJob(EngineContext{nullptr, ctx.document, s, ctx.heap, nullptr, m}, range);
    case kOperationElement:
    case kOperationElementAgain: return NewElement(s, 0);
    case kOperationPrepare:
    case kOperationPrepareShown: return PreparePrint(ctx.window, s, operation, range);
    case kOperationPages: {
      if (!range) return 0;
      BOOL begun = BeginJob(EngineContext{nullptr, ctx.document, s, ctx.heap, nullptr, m}, range);
      // The loop gets the real window although BeginJob got none, because NextPrintElement stops
      // as soon as its window no longer exists.
      if (begun) PrintPageLoop(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, m}, range);
      // Asks the flag and not the result, since BeginJob can fail after it has counted the job and
      // set the flag.
      if (s->print.flags & kPrintBusy) EndJob(s);
      return begun;
    }
    default: return 0;
  }
}

PrintElement* NextPrintElement(const EngineContext& ctx, const PrintPageRange* range) {
  EditState* s = ctx.state;
  const PageMetrics* m = ctx.metrics;
  PrintState& p = s->print;
  // A window destroyed meanwhile (by a message the abort procedure dispatched) ends the job.
  if (!p.element || !IsWindow(ctx.window) || p.lineNumber >= p.lineCount ||
      ((p.flags & kPrintDialogActive) && PrintCancelled()) || PastRange(s, range))
    return nullptr;
  PageMetrics own;
  if (!m) own = WindowMetrics(s), m = &own;
  PrintElement* e = Element(s);
  e->y = p.y;
  if (e->kind == kElementObject) e->pointer = nullptr;
  const CellPos pos = PrintLine(s);
  LineRecord line = ReadLineUnlocked(ctx.document, ctx.heap, pos);
  const bool last = pos == kLastLine;
  // True when the line has nothing to print: no characters, or on the last line no more than the
  // closing mark.
  const bool onlyMark = line.charCount <= (last ? 1 : 0);
  // Sums in 32 bits: a body taller than 32767 units still breaks right.
  const bool fits = p.y + p.lineHeight <= AreaHeight(s) || p.lineHeight > AreaHeight(s) || (last && onlyMark);
  // A line taller than the whole area counts as fitting; a new page would give it no more room,
  // and the job would end pages forever.
  if (!fits) {
    ClearMarkerOf(s, pos);
    return PageEnd(s, e);
  }
  // charWord records that these checks were made for this line, so its later runs don't notify the
  // host again.
  if (!p.charWord && (line.lineKind == 1 || line.lineKind == 6) && line.level >= 1) {
    p.charWord = 1;
    p.lastListLevel = line.level;
    // A line at the top of a page is not broken before again: no endless pages.
    if (NotifyTaggedLine(ctx, pos.block, pos.offset, LONG(p.lineNumber), TRUE) && p.y > 0) {
      ClearMarkerOf(s, pos);
      return PageEnd(s, e);
    }
    NotifyTaggedLine(ctx, pos.block, pos.offset, LONG(p.lineNumber), FALSE);
    CellPos second{p.secondMarkBlock, p.secondMarkOffset};
    // The look-ahead runs again only when no second mark is set or this line has reached it, not
    // at every list line.
    if (second == CellPos{0, 0} || second == pos)
      FindTaggedLinesOnPage(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, m});
    if (FirstMarkIs(s, pos) && p.y > 0) {
      ClearMarkerOf(s, pos);
      return PageEnd(s, e);
    }
  }
  // Each call builds one run; an offset of 0 means the line's run chain is used up.
  if (p.runOffset != 0 && !onlyMark) {
    const CellPos runPos{p.runBlock, p.runOffset};
    RunRecord run = ReadRunUnlocked(ctx.document, ctx.heap, runPos);
    if (!ElementBuilder(EngineContext{ctx.window, ctx.document, s, ctx.heap, nullptr, m}, line).Build(runPos, run))
      return nullptr;
    // Build replaced the element block, so the pointer taken before it is stale.
    e = Element(s);
    e->runKind = run.kind;
    // Added rather than assigned, because a picture may have set an offset of its own in x.
    e->x += p.x;
    e->verticalOffset += p.verticalOffset;
    p.x += e->width;
    p.runBlock = run.nextBlock, p.runOffset = run.nextOffset;
    // The page is to break before this line, so the run just built is dropped. Measuring the line
    // again puts the run position and x back to its start, and the run comes out on the next page.
    if (FirstMarkIs(s, pos) && !last && p.y > 0) {
      ClearMarkers(s);
      MeasureLineForPrint(EngineContext{nullptr, ctx.document, s, ctx.heap, nullptr, m}, pos);
      // Set again after measuring, so that the checks above don't run a second time for this line.
      p.charWord = 1;
      return PageEnd(s, e);
    }
    FillFromJob(s, e);
    return e;
  }
  const bool hard = line.flags & LINE_PAGEBREAK;
  // The end of the last line ends the job, unless that line carries a page break that still has to
  // be sent.
  if (last && !hard) return nullptr;
  e->kind = hard ? kElementPageEnd : kElementLineAdvance;
  // Must be stored before the next line is measured, because that replaces the job's line height
  // and OutputPrintElement moves down by this one.
  e->height = p.lineHeight;
  e->width = 0;
  if (hard) ClearMarkers(s);
  ++p.lineNumber;
  AskAbortProc(s, e->dc);
  if (!last) {
    PrintableFrom(ctx, line.Next(), false);
    MeasureLineForPrint(EngineContext{nullptr, ctx.document, s, ctx.heap, nullptr, m}, PrintLine(s));
  }
  FillFromJob(s, e);
  return e;
}

void OutputPrintElement(const EngineContext& ctx, PrintElement* e, const PrintPageRange* range) {
  EditState* s = ctx.state;
  // Elements outside the range still pass through here: nothing is drawn, but y and the page count
  // move on, so that the pages in range break at the right lines.
  const bool inRange = !range || (s->print.page >= range->firstPage && s->print.page <= LastPage(range));
  switch (e->kind) {
    case kElementText:
      if (inRange) PrintTextElement(ctx.document, s, e);
      break;
    case kElementPageEnd:
      if (inRange) FullPageEnd(ctx, e, range);
      else EndPageBookkeeping(s), ShowPageText(s);
      break;
    case kElementLineAdvance:
      AskAbortProc(s, e->dc);
      // With an area of 1000, y at 950 and a line of 80, 1030 is too much and the page ends;
      // otherwise y moves down by the line's height.
      if (AreaHeight(s) < s->print.y + e->height) {
        if (inRange) FullPageEnd(ctx, e, range);
        else EndPageBookkeeping(s);
      } else {
        s->print.y += e->height;
      }
      break;
    case kElementBitmap:
    case kElementBitmapStretched:
    case kElementBitmapFitted:
      if (inRange) PrintBitmapElement(ctx.window, e);
      break;
    case kElementMetafile:
    case kElementMetafileStretched:
    case kElementMetafileFitted:
      if (inRange) PrintMetafileElement(e);
      break;
    case kElementFrame:
      if (inRange) PrintFrameElement(ctx.heap, e);
      break;
    default: break;
  }
  // Fonts were created for these two kinds, whereas bitmaps and metafiles are borrowed from their
  // pictures. The pointer test limits this to the job's own element.
  if (e == s->print.element && (e->kind == kElementText || e->kind == kElementBlank) && e->object) {
    DeleteObject(e->object);
    e->object = nullptr;
  }
}

void GetPrintRect(EditState* s, PrintPageRange* r, BOOL storeDc, BOOL keepOrigin) {
  PageMetrics m = WindowMetrics(s);
  // With the origin kept, the area starts at the plain margins. Otherwise it is moved into device
  // coordinates: a printable left of 0, a margin of 300 and an offset of 100 give 200.
  if (keepOrigin) {
    r->area.left = SHORT(s->leftMargin), r->area.top = SHORT(s->topMargin);
  } else {
    r->area.left = m.printable.left + SHORT(s->leftMargin) - m.offsetX;
    r->area.top = m.printable.top + SHORT(s->topMargin) - m.offsetY;
  }
  r->area.right = r->area.left + s->textWidth;
  r->area.bottom = r->area.top + s->textHeight;
  if (storeDc) r->dc = GetPrinterDC(s->deviceIndex);
}

void SetupHeaderFooterPrint(const EngineContext& ctx, PrintPageRange* r) {
  EditState* s = ctx.state;
  const PageMetrics* metrics = ctx.metrics;
  PageMetrics own;
  if (!metrics) own = WindowMetrics(s), metrics = &own;
  RECT body = r->area;
  const LONG height = body.bottom - body.top;
  // Turns document units into device pixels: at 1440 units and 600 dots per inch, 720 units become
  // 300 pixels.
  auto device = [&](LONG units) { return ScaleMirrored(units, metrics->dpiX, s->unitsPerInch); };
  auto band = [&](HWND editor, LONG bandHeight, bool top) {
    RECT b = body;
    LONG margin = SHORT(LOWORD(SendMessageW(editor, IWM_GETMARGINS, 0, 0)));
    // The band uses its editor's own left margin in place of the body's, so the body's margin
    // already contained in the area is taken off.
    b.left = r->area.left + device(margin) - SHORT(s->leftMargin);
    b.right = b.left + device(LOWORD(SendMessageW(editor, IWM_GETTEXTSIZE, 0, 0)));
    if (top) b.bottom = b.top + bandHeight;
    else b.top = b.bottom - bandHeight;
    return b;
  };
  s->print.headerBand = s->print.footerBand = RECT{};
  if (HWND header = r->headerWindow) {
    LONG h = LONG(SendMessageW(header, IWM_GETDOCHEIGHT, 0, 0));
    // A height of -1 leaves the band out. In a body of 2500 a header of 200 takes the top and
    // leaves 2300; a header at least as tall as the body gets the whole body as its band, and the
    // body isn't shortened.
    if (h != -1 && h < height) {
      s->print.headerBand = band(header, h, true);
      body.top = s->print.headerBand.bottom;
    } else if (h != -1) {
      s->print.headerBand = body;
    }
  }
  if (HWND footer = r->footerWindow) {
    LONG h = LONG(SendMessageW(footer, IWM_GETDOCHEIGHT, 0, 0));
    if (h != -1 && h < height) {
      s->print.footerBand = band(footer, h, false);
      body.bottom = s->print.footerBand.top;
    } else if (h != -1) {
      s->print.footerBand = body;
    }
  }
  // The shortened body goes to the caller's record and to the print state, whose height decides
  // the page breaks.
  r->area = body;
  s->print.area = body;
}

// The number reaches the dialog only while one is active, but it is stored either way and the next
// page end counts on from it.
void SetPrintProgress(EditState* s, WORD page) {
  JobInfo(s).pageCounter = page;
  ShowPageText(s);
}

}  // namespace richpane
