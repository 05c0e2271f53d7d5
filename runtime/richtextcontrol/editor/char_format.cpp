/*
 * Changes font, style and colour at the caret, over a selection, or for the document's default
 * font. A request is first written into the caret's own style, font and colour in the edit state;
 * the merge into each run then reads those fields, so that order must hold. For a selection, the
 * runs at both edges are split, each run in between is merged with the request, and equal
 * neighbours are joined again. Changed lines are then remeasured, and the document height, view
 * offset and caret follow.
 */
#include "char_format.h"

#include "caret_format.h"
#include "cells.h"
#include "colour_table.h"
#include "devices.h"
#include "font_table.h"
#include "layout/downward.h"
#include "runs.h"
#include "text_heap.h"

#include <algorithm>

namespace richpane {

namespace {

// The lowest run kind that takes a format when the caret stands on it without a selection.
constexpr WORD kFirstFormattedField = 10;

CellPos CaretLine(const EditState* s) { return {s->caretLineBlock, s->caretLineOffset}; }

bool FormatAllowed(const EditState* s) {
  return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing) &&
         !(s->modeFlags & kModeProtectedField);
}

// The LOGFONT fields that follow the style bits.
void StyleIntoFont(BYTE style, LOGFONTW* font) {
  font->lfWeight = (style & kStyleBold) ? FW_BOLD : FW_NORMAL;
  font->lfItalic = (style & kStyleItalic) ? 1 : 0;
  font->lfUnderline = (style & kStyleUnderline) ? 1 : 0;
  font->lfStrikeOut = (style & kStyleStrikeOut) ? 1 : 0;
}

// Answers a copy of one half's LOGFONT, so nothing stays locked; it is all zero when the metrics
// cannot be had.
LOGFONTW EntryFont(FontTable* fonts, WORD index, int half) {
  LOGFONTW font{};
  if (FontMetrics* m = fonts->GetMetrics(index)) {
    font = m->half[half].font;
    fonts->UnlockMetrics(index);
  }
  return font;
}

// The caret line's heights again, the document height following.
void RemeasureCaretLine(const EngineContext& ctx) {
  // MeasureLineHeight's answer is added as a difference, so remeasuring an unchanged line must
  // leave the total alone.
  AddDocumentHeight(ctx.state, MeasureLineHeight(ctx, CaretLine(ctx.state), 1));
}

void RefreshCaretFormat(const EngineContext& ctx) {
  EditState* s = ctx.state;
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
}

LONGLONG DocumentHeight(const EditState* s) {
  return LONGLONG(ULONGLONG(s->documentHeightHigh) << 32 | s->documentHeightLow);
}

// The run at the caret and its cell, none at the line's end.
bool RunAtCaret(const EngineContext& ctx, CellPos* pos, RunRecord* run) {
  EditState* s = ctx.state;
  WORD start;
  LineRecord line = ReadLine(ctx.document, ctx.heap, CaretLine(s));
  ReleaseLockCaches(ctx.document, ctx.heap);
  // The column test comes first because at the line's end there is no character, and so no run, to
  // format.
  if (s->caretColumn >= line.charCount ||
      !FindRunAtPosition(ctx.document, ctx.heap, CaretLine(s), s->caretColumn, &start, pos))
    return false;
  *run = ReadRun(ctx.document, ctx.heap, *pos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return true;
}

// The format fields of a run merged with the change: its own, or its object record's head.
BOOL MergeIntoRun(const EngineContext& ctx, CellPos pos, WORD mask, const CharFormat* format) {
  RunRecord r = ReadRun(ctx.document, ctx.heap, pos);
  ReleaseLockCaches(ctx.document, ctx.heap);
  // An object run keeps its font, style and colour in the head of its heap record, so the merge
  // writes there while the record is locked.
  if (r.IsObject()) {
    auto* head = static_cast<ObjectHead*>(TextHeapLock(ctx.heap, r.Object()));
    if (!head) return 0;
    BOOL done = MergeCharFormat(ctx.document, ctx.state, mask, format, &head->font, &head->style, &head->colour);
    TextHeapUnlock(ctx.heap, r.Object());
    return done;
  }
  // MergeCharFormat can alter style and colour before it fails, so a plain run is merged in local
  // copies and written back only on success.
  WORD font = r.Font();
  BYTE style = r.Style(), colour = r.Colour();
  if (!MergeCharFormat(ctx.document, ctx.state, mask, format, &font, &style, &colour)) return 0;
  r = ReadRun(ctx.document, ctx.heap, pos);
  r.SetFormat(style, colour, font);
  WriteRun(ctx.document, ctx.heap, pos, r);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

// The changed lines' start: the caret line, or the selection's first line above it.
CellPos SelectionStart(const EngineContext& ctx, DWORD first) {
  EditState* s = ctx.state;
  CellPos pos = CaretLine(s);
  if (s->caretLine == first) return pos;
  LONG pages = 0;
  LONGLONG height = 0;
  LineStepByCount(ctx, -LONG(s->caretLine - first), &pos.block, &pos.offset, &pages, &height, TRUE);
  return pos;
}

// The view kept on the caret after lines above it changed height; the caret's own line again.
void HoldViewSteady(const EngineContext& ctx, bool aboveCaret, LONGLONG heightBefore) {
  EditState* s = ctx.state;
  // The whole change in document height goes into the view offset: growth from 2000 to 2030 adds
  // 30, so the caret line stays where it was on screen.
  if (aboveCaret) AddViewOffset(s, DocumentHeight(s) - heightBefore);
  KeepDocumentStartInView(ctx);
  LineRecord line = ReadLine(ctx.document, ctx.heap, CaretLine(s));
  ReleaseLockCaches(ctx.document, ctx.heap);
  WORD height = WORD(line.heightAbove + line.heightBelow);
  // A system caret has a fixed height once created, so a new line height only flags it for
  // recreation.
  if (height != s->caretHeight) s->caretHeight = height, s->stateFlags |= kStateRecreateCaret;
  s->caretX = CaretColumnToX(ctx);
}

// The caret's style and font set from the request; 0 when the font cannot be had.
BOOL SetCaretFontFromFormat(Document* d, EditState* s, WORD mask, const CharFormat* f) {
  FontTable* fonts = d->fontTable;
  WORD mode = mask & 0x0F;
  if (mask & kFormatStyle) {
    // Only these four bits are replaced; others, such as raised or lowered, survive.
    BYTE style = s->caretStyle & ~(kStyleBold | kStyleUnderline | kStyleItalic | kStyleStrikeOut);
    if (f->font.lfItalic) style |= kStyleItalic;
    if (f->font.lfUnderline) style |= kStyleUnderline;
    if (f->font.lfStrikeOut) style |= kStyleStrikeOut;
    if (f->font.lfWeight == FW_BOLD) style |= kStyleBold;
    s->caretStyle = style;
  }
  CharFormat description = *f;
  bool described = (mask & (kFormatFace | kFormatSize)) != 0;
  if ((mask & kFormatSize) && !(mask & kFormatFace)) {
    // For a size alone, the caret font's description is kept and only its height replaced. Width 0
    // lets Windows choose the width that suits the new height.
    description.font = EntryFont(fonts, s->caretFont, mode ? kPrinterHalf : kScreenHalf);
    description.font.lfHeight = f->font.lfHeight;
    description.font.lfWidth = 0;
  } else if ((mask & kFormatFace) && !(mask & kFormatSize)) {
    // For a face alone, the request's face is combined with the caret font's size and printer
    // height.
    description.size = WORD(fonts->EntryAt(s->caretFont).size);
    description.font.lfHeight = EntryFont(fonts, s->caretFont, kPrinterHalf).lfHeight;
    description.font.lfWidth = 0;
  }
  // Without the style flag, the weight and slant in the request do not count; the caret's style
  // overwrites them.
  if (described && !(mask & kFormatStyle)) StyleIntoFont(s->caretStyle, &description.font);
  WORD font = fonts->FindOrAdd(described ? &description : nullptr, s->caretStyle, mode);
  if (font == kNoFont) return 0;
  s->caretFont = font;
  return 1;
}

// The change without a selection: an embedded window object or an input field at the caret.
BOOL ApplyAtCaret(const EngineContext& ctx, WORD mask, const CharFormat* f) {
  if (ctx.state->caretRunKind == kRunWindowObject) {
    ApplyFormatToObjectAtCaret(ctx);
    // ApplyFormatToObjectAtCaret answers 0 even though its work is done, so its result is not
    // used.
    return 1;  // the object was handled
  }
  if (ctx.state->caretRunKind >= kFirstFormattedField && !ApplyFormatToFieldAtCaret(ctx, mask, f)) return 0;
  // Lower run kinds end here with no run touched; the change then lives only in the caret's own
  // fields.
  return 1;
}

// Answers 0 so that callers can report the failure and return in one statement.
BOOL FontError(HWND window, EditState* s) {
  NotifyParent(window, IWN_FONTERROR, s);
  return 0;
}

// A weight above FW_NORMAL counts as bold: 600 sets the bit, and StyleIntoFont would write it back
// as 700.
BYTE StyleFromFont(const LOGFONTW& font) {
  return BYTE((font.lfUnderline ? kStyleUnderline : 0) | (font.lfItalic ? kStyleItalic : 0) |
              (font.lfStrikeOut ? kStyleStrikeOut : 0) | (font.lfWeight > FW_NORMAL ? kStyleBold : 0));
}

void RemeasureAllLines(const EngineContext& ctx) {
  // The lines form a ring in which the last line's next is the first, so the walk starts there and
  // ends once the last line has been measured.
  for (CellPos pos = ReadLine(ctx.document, ctx.heap, kLastLine).Next();;
       pos = ReadLine(ctx.document, ctx.heap, pos).Next()) {
    ReleaseLockCaches(ctx.document, ctx.heap);
    AddDocumentHeight(ctx.state, MeasureLineHeight(ctx, pos, 1));
    if (pos == kLastLine) break;
  }
  ReleaseLockCaches(ctx.document, ctx.heap);
}

}  // namespace

// Entry 0 of the font table is the default font. It is rewritten in place, so runs that refer to
// index 0 change without being visited, and every line has to be remeasured. Without a font, only
// the optional repaint happens.
void FontTable::SetDefaultFont(Selection* selection, HFONT font, BOOL redraw, WORD mode) {
  EditState* s = state;
  if ((s->stateFlags & kStateFieldEditing) || (s->modeFlags & kModeProtectedField)) return;
  LOGFONTW logFont{};
  if (font && count > 0 && GetObjectW(font, sizeof logFont, &logFont)) {
    const WORD updates = s->stateFlags & kStateUpdates;
    // Updates are held back while the table and the heights disagree; the saved bit is put back at
    // the end only if it was set before.
    s->stateFlags &= ~kStateUpdates;
    CharFormat description{};
    description.font = logFont;
    HDC printer = GetPrinterIC(s->deviceIndex);
    ScreenDc screen(window, s);
    // The height is turned into a size at the resolution of the device it was meant for: the
    // printer when mode bit 0 is set and one is available, otherwise the screen.
    HDC sizing = (mode & 0x1) && printer ? printer : screen.get();
    FontEntry* all = static_cast<FontEntry*>(GlobalLock(entries));
    DeleteAtom(all[0].face);
    all[0].face = AddAtomW(logFont.lfFaceName);
    all[0].style = StyleFromFont(logFont);
    all[0].size = SizeFromHeight(logFont.lfHeight, GetDeviceCaps(sizing, LOGPIXELSY));
    GlobalUnlock(entries);
    s->caretFont = 0;
    s->caretStyle = EntryAt(0).style;
    if (FontMetrics* record = LockRecord(0)) {
      MeasureFont(record, &description, mode & 0x0F);
      UnlockMetrics(0);
    }
    if (s->stateFlags & kStateSelection) {
      // With all of 0xF0 set, MergeCharFormat gives each run the caret's style and starts from the
      // caret's font, both just taken from entry 0.
      ApplyCharFormatToSelection(EngineContext{window, document, s, heap, selection}, WORD((mode & 0x0F) | 0xF0),
                                 &description);
      if (s->displayFlags & kDisplayWrap) ReformatSelection(EngineContext{window, document, s, heap, selection});
    }
    RemeasureAllLines(EngineContext{nullptr, document, s, heap});
    RefreshCaretFormat(EngineContext{window, document, s, heap, selection});
    s->stateFlags |= updates;
  }
  if (redraw) RepaintView(window, s, 0);
}

// Merges a request into one run's font, style and colour. A style change alone looks up the run's
// font in the new style; a face or size change builds a description from the request and the run's
// own font. With neither, the font index stays as it is. Answers 0 when no font can be had.
BOOL MergeCharFormat(Document* d, EditState* s, WORD mask, const CharFormat* f, WORD* font, BYTE* style, BYTE* colour) {
  FontTable* fonts = d->fontTable;
  WORD mode = mask & 0x0F;
  WORD result = *font;
  if (!(mask & kFormatFace) && (mask & (kFormatStyle | kFormatSize)) == kFormatStyle) {
    WORD caret = s->caretFont;
    // With no description FindOrAdd works from the caret's font, so the run's font stands in for
    // it during the call and is swapped back afterwards.
    s->caretFont = *font;
    result = fonts->FindOrAdd(nullptr, s->caretStyle, mode);
    s->caretFont = caret;
    *style = s->caretStyle;
  } else if (f && (mask & (kFormatFace | kFormatSize))) {
    if ((mask & 0xF0) == 0xF0) *style = s->caretStyle, *font = s->caretFont;
    CharFormat description = *f;
    LOGFONTW own = EntryFont(fonts, *font, kPrinterHalf);
    if (!(mask & kFormatFace)) {
      description.font = own;
      description.font.lfHeight = f->font.lfHeight;
    } else {
      // The run's own weight, slant and lines are kept, so a new face over mixed text leaves its
      // bold words bold.
      description.font.lfWeight = own.lfWeight, description.font.lfItalic = own.lfItalic;
      description.font.lfUnderline = own.lfUnderline, description.font.lfStrikeOut = own.lfStrikeOut;
      if (!(mask & kFormatSize))
        description.size = WORD(fonts->EntryAt(*font).size), description.font.lfHeight = own.lfHeight;
    }
    description.font.lfWidth = 0;
    result = fonts->FindOrAdd(&description, *style, mode);
  }
  // The colour index comes from the caret, so callers must set caretColour before merging.
  if (mask & kFormatColour) *colour = s->caretColour;
  if (result == kNoFont) return 0;
  *font = result;
  return 1;
}

// Formats the columns from `from` up to but not including `to` on one line. An empty range does
// nothing except at column 0, where the first run is still formatted, so that an empty line inside
// a selection takes the change too.
BOOL ApplyCharFormatToLineRange(const EngineContext& ctx, CellPos line, WORD from, WORD to, WORD mask,
                                const CharFormat* f) {
  EditState* s = ctx.state;
  if (from == to && from != 0) return 1;
  const BYTE caretStyle = s->caretStyle;
  const WORD caretFont = s->caretFont;
  // The caret's style and font must leave as they came, on failure inside the loop as well, since
  // the merges work through those fields.
  auto restore = [&] { s->caretStyle = caretStyle, s->caretFont = caretFont; };
  WORD start;
  CellPos pos, previous{};
  if (!FindRunAtPosition(ctx.document, ctx.heap, line, from, &start, &pos)) return 0;
  if (start < from) {
    // A run that begins before the range is cut: start 4 and from 7 split it after 3 characters.
    // The untouched front part becomes `previous`, the first candidate for rejoining.
    if (!SplitRunAt(ctx, line, pos, WORD(from - start))) return 0;
    previous = pos;
    pos = ReadRun(ctx.document, ctx.heap, pos).Next();
    ReleaseLockCaches(ctx.document, ctx.heap);
  }
  WORD counted = from;
  while (pos.offset != 0 && (counted < to || (counted == to && from == to))) {
    RunRecord r = ReadRun(ctx.document, ctx.heap, pos);
    ReleaseLockCaches(ctx.document, ctx.heap);
    // A run reaching past the end is cut too: with counted 10, to 12 and length 5, the first 2
    // characters are split off. Objects cannot be cut and take the format whole.
    if (to - counted < r.length && !r.IsObject() && !SplitRunAt(ctx, line, pos, WORD(to - counted)))
      return restore(), 0;
    if (!MergeIntoRun(ctx, pos, mask, f)) return restore(), 0;
    // The length is read again because the split may have shortened the run.
    counted = WORD(counted + ReadRun(ctx.document, ctx.heap, pos).length);
    // The next cell is fetched before the join below, which can do away with the run at pos.
    CellPos next = ReadRun(ctx.document, ctx.heap, pos).Next();
    ReleaseLockCaches(ctx.document, ctx.heap);
    // When the join succeeds, the current run has gone into `previous`, which then stands for both
    // in the next round.
    if (previous.offset != 0 && MergeRunWithNext(ctx.document, ctx.heap, line, previous)) pos = previous;
    previous = pos;
    pos = next;
    if (from == to) break;
  }
  restore();
  // One measurement after the last run covers the whole line.
  AddDocumentHeight(s, MeasureLineHeight(ctx, line, 1));
  return 1;
}

BOOL ApplyCharFormatToSelection(const EngineContext& ctx, WORD mask, const CharFormat* f) {
  EditState* s = ctx.state;
  HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const LONGLONG heightBefore = DocumentHeight(s);
  // The ends are put in document order first, since a selection made backwards has its second end
  // above the first.
  bool firstFirst = ctx.selection->firstLine < ctx.selection->secondLine ||
                    (ctx.selection->firstLine == ctx.selection->secondLine &&
                     ctx.selection->firstColumn <= ctx.selection->secondColumn);
  DWORD firstLine = firstFirst ? ctx.selection->firstLine : ctx.selection->secondLine,
        lastLine = firstFirst ? ctx.selection->secondLine : ctx.selection->firstLine;
  WORD firstColumn = firstFirst ? ctx.selection->firstColumn : ctx.selection->secondColumn;
  WORD lastColumn = firstFirst ? ctx.selection->secondColumn : ctx.selection->firstColumn;
  BOOL done = 1;
  if (firstLine == lastLine) {
    // A selection within one line is taken to be on the caret's line, so no stepping is needed.
    done = ApplyCharFormatToLineRange(ctx, CaretLine(s), firstColumn, lastColumn, mask, f);
  } else {
    CellPos pos = SelectionStart(ctx, firstLine);
    for (DWORD number = firstLine; done && number <= lastLine; ++number) {
      LineRecord line = ReadLine(ctx.document, ctx.heap, pos);
      ReleaseLockCaches(ctx.document, ctx.heap);
      if (number == lastLine && lastColumn == 0) break;
      WORD from = number == firstLine ? firstColumn : 0;
      WORD to = number == lastLine ? lastColumn : line.charCount;
      done = ApplyCharFormatToLineRange(ctx, pos, from, to, mask, f);
      pos = ReadLine(ctx.document, ctx.heap, pos).Next();
      ReleaseLockCaches(ctx.document, ctx.heap);
    }
  }
  if (done) HoldViewSteady(ctx, firstLine < s->caretLine, heightBefore);
  SetCursor(previousCursor);
  return done;
}

// Takes no format: it only remeasures the line and refreshes the caret's format.
BOOL ApplyFormatToObjectAtCaret(const EngineContext& ctx) {
  RemeasureCaretLine(ctx);
  RefreshCaretFormat(ctx);
  return 0;
}

BOOL ApplyFormatToFieldAtCaret(const EngineContext& ctx, WORD mask, const CharFormat* f) {
  CellPos pos;
  RunRecord run;
  // The kind is checked again on the run itself, because the caret's recorded kind need not match
  // what stands at its column.
  if (!RunAtCaret(ctx, &pos, &run) || run.kind < kFirstFormattedField) return 0;
  if (!MergeIntoRun(ctx, pos, mask, f)) return 0;
  RemeasureCaretLine(ctx);
  RefreshCaretFormat(ctx);
  return 1;
}

BOOL SetCharFormat(const EngineContext& ctx, WORD mask, const CharFormat* f) {
  EditState* s = ctx.state;
  if (!FormatAllowed(s) || !(mask & 0xF0) || !f) return 0;
  MarkModified(ctx.window, s);
  if (!SetCaretFontFromFormat(ctx.document, s, mask, f)) return FontError(ctx.window, s);
  // The colour becomes a table index before any run is merged, as the runs copy it from the caret.
  if (mask & kFormatColour) s->caretColour = ColorToIndex(ctx, f->colour);
  if (s->stateFlags & kStateSelection) {
    if (!ApplyCharFormatToSelection(ctx, mask, f)) return FontError(ctx.window, s);
    // New character widths can move the line breaks, which matters only when lines wrap.
    if (s->displayFlags & kDisplayWrap)
      ReformatSelection(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection});
  } else if (!ApplyAtCaret(ctx, mask, f)) {
    return FontError(ctx.window, s);
  }
  NotifyParent(ctx.window, IWN_FONTFACE, s);
  NotifyParent(ctx.window, IWN_CHARFORMAT, s);
  RepaintView(ctx.window, s, 0);
  return 1;
}

// Style 0 clears all styles, 255 leaves the style alone, and other values set it; colour -1
// likewise leaves the colour alone. The face and size flags are never set here, which is why the
// null format passed on is not read.
BOOL SetCharacterAttributes(const EngineContext& ctx, WORD style, COLORREF colour) {
  EditState* s = ctx.state;
  if (!FormatAllowed(s)) return 0;
  MarkModified(ctx.window, s);
  WORD mask = kFormatStyle;
  if (style == 0) {
    s->caretStyle = 0;
  } else if (style == 255) {
    mask = 0;
  } else {
    // Lowered and raised exclude each other; lowered wins when both are asked for.
    BYTE position = (style & kStyleLowered) ? kStyleLowered : (style & kStyleRaised) ? kStyleRaised : 0;
    s->caretStyle = BYTE((style & 0x0F) | position);
  }
  if (colour != COLORREF(-1)) {
    mask |= kFormatColour;
    s->caretColour = ColorToIndex(ctx, colour);
  }
  WORD font = ctx.document->fontTable->FindOrAdd(nullptr, s->caretStyle, 0);
  if (font == kNoFont) return FontError(ctx.window, s);
  s->caretFont = font;
  bool selected = s->stateFlags & kStateSelection;
  if (selected) {
    if (!ApplyCharFormatToSelection(ctx, mask, nullptr)) return FontError(ctx.window, s);
    if (s->displayFlags & kDisplayWrap)
      ReformatSelection(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection});
  } else if (!ApplyAtCaret(ctx, mask, nullptr)) {
    return FontError(ctx.window, s);
  }
  RepaintView(ctx.window, s, 0);
  // Without a selection, the parent hears of the change only when the caret's run is of a kind
  // from kRunLineDrawing up.
  if (selected || s->caretRunKind >= kRunLineDrawing) NotifyParent(ctx.window, IWN_CHARFORMAT, s);
  return 1;
}

}  // namespace richpane
