/*
 * Keeps each line's runs as a singly linked chain of cells, where offset 0 ends the chain, and
 * answers font and colour queries for the character format. Inserted text goes through
 * ExtendRunForInsert, which finds the run at the caret, then lengthens it or its neighbour, or
 * splits it and links in a new one, and raises the line and document heights to fit. Linking and
 * unlinking rewrite records in their cells, so a copy read earlier holds an old link and must be
 * read again. The functions that touch cells give back the lock caches before returning.
 */
#include "runs.h"

#include "colour_table.h"
#include "font_table.h"
#include "document_handles.h"
#include "qvbase.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace richpane {

namespace {

bool SameFormat(const RunRecord& r, WORD kind, BYTE style, BYTE colour, WORD font) {
  return r.kind == kind && r.Style() == style && r.Colour() == colour && r.Font() == font;
}

bool SameFormat(const RunRecord& a, const RunRecord& b) {
  return SameFormat(a, b.kind, b.Style(), b.Colour(), b.Font());
}

bool IsTextRangeKind(WORD kind) { return kind == kRunText || kind == kRunInRange; }

RunRecord CaretFormatRun(const EditState* state, WORD length) {
  RunRecord r{};
  r.kind = state->caretRunKind;
  r.length = length;
  r.SetFormat(state->caretStyle, state->caretColour, state->caretFont);
  return r;
}

// Writes a run's fields but keeps its link.
void StoreRunFields(Document* d, TextHeap* heap, CellPos pos, RunRecord fields) {
  // The link comes from the cell because the one in `fields` is zero for a fresh caret run and
  // wrong for a copied one.
  fields.SetNext(ReadRun(d, heap, pos).Next());
  WriteRun(d, heap, pos, fields);
}

struct CaretFontHeights {
  LONG ascent, descent, leading;
  bool known;
};

CaretFontHeights CaretHeights(Document* d, EditState* state) {
  FontTable* fonts = d->fontTable;
  // Without a usable font `known` is false, and RaiseHeights then leaves line and document heights
  // alone.
  if (!fonts || state->caretFont >= WORD(fonts->count)) return {0, 0, 0, false};
  FontMetrics* m = fonts->GetMetrics(state->caretFont);
  if (!m) return {0, 0, 0, false};
  const TEXTMETRICW& t = m->half[kScreenHalf].text;
  // The values are copied before UnlockMetrics, as the pointer is not to be used after it.
  CaretFontHeights h{t.tmAscent, t.tmDescent, t.tmInternalLeading, true};
  fonts->UnlockMetrics(state->caretFont);
  return h;
}

// The line's heights after text of the caret format was added: alone (the line had no format of
// its own yet) or as one run among others.
void RaiseHeights(const EngineContext& ctx, CellPos linePos, bool alone) {
  EditState* state = ctx.state;
  CaretFontHeights f = CaretHeights(ctx.document, state);
  if (!f.known) return;
  LineRecord line = ReadLine(ctx.document, ctx.heap, linePos);
  LONG oldHeight = line.heightAbove + line.heightBelow;
  LONG above = alone ? f.ascent : std::max<LONG>(line.heightAbove, f.ascent);
  LONG below = alone ? f.descent : std::max<LONG>(line.heightBelow, f.descent);
  // Raised text needs half an ascent more, less the leading: ascent 16 and leading 4 give 8 + 16 -
  // 4 = 20. Alone, this replaces the plain ascent, with 0 as the floor; among other runs it can
  // only raise the height.
  if (state->caretStyle & kStyleRaised) above = std::max(alone ? 0 : above, f.ascent / 2 + f.ascent - f.leading);
  if (state->caretStyle & kStyleLowered) below = std::max(alone ? 0 : below, f.ascent / 2 + f.descent - f.leading);
  line.heightAbove = WORD(above);
  line.heightBelow = WORD(below);
  WriteLine(ctx.document, ctx.heap, linePos, line);
  // Only the difference is added, so the line's old height must already be part of the document's
  // total.
  AddDocumentHeight(state, above + below - oldHeight);
}

// Tries the cheapest change first: the line's first run, an empty run refilled, the left run
// grown, the right run grown, and only then a new run. The text's own record is not touched here.
BOOL ExtendRun(const EngineContext& ctx, CellPos linePos, WORD n, RunStart* walk) {
  EditState* state = ctx.state;
  LineRecord line = ReadLine(ctx.document, ctx.heap, linePos);
  WORD c = state->caretColumn;
  if (line.firstRunOffset == 0) {
    CellPos cell;
    if (!AllocRunCell(ctx, CellPos{0, 0}, &cell)) return 0;
    WriteRun(ctx.document, ctx.heap, cell, CaretFormatRun(state, n));
    line = ReadLine(ctx.document, ctx.heap, linePos);
    line.SetFirstRun(cell);
    WriteLine(ctx.document, ctx.heap, linePos, line);
    RaiseHeights(ctx, linePos, true);
    if (walk) *walk = RunStart{cell, 0};
    return 1;
  }
  WORD start;
  CellPos at;
  // Looking up the column before the caret makes text typed at a boundary continue the run on its
  // left.
  FindRunAtPosition(ctx.document, ctx.heap, linePos, WORD(c ? c - 1 : 0), &start, &at, walk);
  RunRecord r = ReadRun(ctx.document, ctx.heap, at);
  // An empty run only holds a format, so the caret's format replaces it and the heights start
  // afresh.
  if (r.length == 0) {
    StoreRunFields(ctx.document, ctx.heap, at, CaretFormatRun(state, n));
    RaiseHeights(ctx, linePos, true);
    return 1;
  }
  WORD kind = state->caretRunKind;
  bool textKind = IsTextRangeKind(kind);
  // Tabs and objects are kept out of this even when the format matches, since such a run holds a
  // single character.
  if (textKind && SameFormat(r, kind, state->caretStyle, state->caretColour, state->caretFont)) {
    r.length = WORD(r.length + n);
    WriteRun(ctx.document, ctx.heap, at, r);
    return 1;
  }
  WORD end = WORD(start + r.length);
  // At a boundary the run on the right gets its chance: with runs of 3 and 2 and the caret at 3,
  // the second becomes 2 + n if its format is the caret's.
  if (textKind && c == end && r.nextOffset != 0) {
    RunRecord s = ReadRun(ctx.document, ctx.heap, r.Next());
    if (SameFormat(s, kind, state->caretStyle, state->caretColour, state->caretFont)) {
      s.length = WORD(s.length + n);
      WriteRun(ctx.document, ctx.heap, r.Next(), s);
      return 1;
    }
  }
  // Inside a run the new one goes between two halves: start 4, length 6 and column 7 leave 3
  // before and 3 after. At column 0 or at the run's end there is nothing to split. If the
  // insertion below then fails, the halves still cover the same characters.
  if (c != 0 && c != end && !SplitRunAt(ctx, linePos, at, WORD(c - start))) return 0;
  CellPos added;
  if (!InsertRunAfter(ctx, linePos, at, at, &added, c == 0)) return 0;
  if (walk && c == 0) *walk = RunStart{added, 0};  // the found run moved behind the new head
  StoreRunFields(ctx.document, ctx.heap, added, CaretFormatRun(state, n));
  RaiseHeights(ctx, linePos, false);
  return 1;
}

}  // namespace

void AddDocumentHeight(EditState* state, LONG delta) {
  // The delta is sign-extended to 64 bits, so adding it also subtracts: high 1, low 0 and a delta
  // of -1 give high 0, low 0xFFFFFFFF.
  UINT64 height = (UINT64(state->documentHeightHigh) << 32 | state->documentHeightLow) + UINT64(INT64(delta));
  state->documentHeightLow = DWORD(height);
  state->documentHeightHigh = DWORD(height >> 32);
}

BOOL AllocRunCell(const EngineContext& ctx, CellPos hint, CellPos* out) {
  BOOL done = AllocCell(ctx, CellArea::kRuns, hint, out);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return done;
}

// Links a zeroed run behind `after`, or in front of the line's first run when `atHead` is set, in
// which case `after` is ignored. The caller fills in kind, length and format and must keep the
// link set here.
BOOL InsertRunAfter(const EngineContext& ctx, CellPos linePos, CellPos hint, CellPos after, CellPos* out, BOOL atHead) {
  CellPos cell;
  // The cell is taken before any link changes, so a failure leaves the chain as it was.
  if (!AllocCell(ctx, CellArea::kRuns, hint, &cell)) {
    ReleaseLockCaches(ctx.document, ctx.heap);
    return 0;
  }
  RunRecord fresh{};
  if (atHead) {
    LineRecord line = ReadLine(ctx.document, ctx.heap, linePos);
    fresh.SetNext(line.FirstRun());
    line.SetFirstRun(cell);
    WriteLine(ctx.document, ctx.heap, linePos, line);
  } else {
    RunRecord previous = ReadRun(ctx.document, ctx.heap, after);
    fresh.SetNext(previous.Next());
    previous.SetNext(cell);
    WriteRun(ctx.document, ctx.heap, after, previous);
  }
  WriteRun(ctx.document, ctx.heap, cell, fresh);
  *out = cell;
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

// Frees the object's record in the heap whatever its kind, so the handle left in the caller's run
// is stale afterwards and must not be used again.
void ReleaseRunObject(Document* d, TextHeap* heap, const RunRecord& run, bool releaseDib, bool releaseWindow) {
  if (!run.IsObject()) return;
  TextHandle object = run.Object();
  if (!object) return;
  if (run.kind == kRunPicture) {
    if (auto* picture = static_cast<PictureObject*>(TextHeapLock(heap, object))) {
      // The handles are copied out and the record unlocked before they are unregistered and
      // deleted.
      HMETAFILE metafile = picture->Metafile();
      HGLOBAL dib = picture->Dib();
      TextHeapUnlock(heap, object);
      if (metafile) {
        UnregisterDocumentHandle(d->metafiles, metafile);
        DeleteMetaFile(metafile);
      }
      if (dib && releaseDib) {
        UnregisterDocumentHandle(d->dibs, dib);
        GlobalFree(dib);
      }
    }
  } else if (run.kind == kRunWindowObject && releaseWindow) {
    if (auto* record = static_cast<ObjectRecord*>(TextHeapLock(heap, object))) {
      ULONG_PTR window = record->Handle();
      TextHeapUnlock(heap, object);
      UnregisterDocumentHandle(d->windowObjects, reinterpret_cast<void*>(window));
    }
  }
  TextHeapFree(heap, object);
}

// Removes the line's first run with `atHead`, otherwise the run behind `after`, and returns 0 when
// none follows. At the head the line must have a run, and removing its only one leaves it with
// none, so callers check for that first.
BOOL RemoveRun(Document* d, TextHeap* heap, CellPos linePos, CellPos after, BOOL atHead) {
  CellPos removed;
  RunRecord run;
  if (atHead) {
    LineRecord line = ReadLine(d, heap, linePos);
    removed = line.FirstRun();
    run = ReadRun(d, heap, removed);
    line.SetFirstRun(run.Next());
    WriteLine(d, heap, linePos, line);
  } else {
    RunRecord previous = ReadRun(d, heap, after);
    removed = previous.Next();
    if (removed.offset == 0) return ReleaseLockCaches(d, heap), 0;
    run = ReadRun(d, heap, removed);
    previous.SetNext(run.Next());
    WriteRun(d, heap, after, previous);
  }
  // The run is already unlinked and copied to `run`, so its cell can go before its object is
  // released.
  FreeCell(d, heap, CellArea::kRuns, removed);
  ReleaseLockCaches(d, heap);
  ReleaseRunObject(d, heap, run, true, atHead);
  return 1;
}

namespace {

// The walk from `pos` standing at column `sum`: the run found, its own start, and the start the
// caller is answered.
struct Walked {
  // `own` and `start` differ only past the end of the chain. For runs of 3 and 2, position 4 gives
  // 3 for both, while position 9 gives own 3 and start 5.
  CellPos run;
  DWORD own;
  WORD start;
  bool operator==(const Walked&) const = default;
};

Walked WalkToPosition(Document* d, TextHeap* heap, CellPos pos, DWORD sum, WORD position) {
  for (;;) {
    RunRecord r = ReadRun(d, heap, pos);
    // A position on a boundary belongs to the run that begins there, and empty runs are passed
    // over unless they are last.
    if (sum + r.length > position || r.nextOffset == 0)
      return Walked{pos, sum, WORD(sum + r.length > position ? sum : sum + r.length)};
    sum += r.length;
    pos = r.Next();
  }
}

}  // namespace

BOOL FindRunAtPosition(Document* d, TextHeap* heap, CellPos linePos, WORD position, WORD* start, CellPos* out,
                       RunStart* walk) {
  Walked found;
  // The remembered run helps only for positions at or after its start, because links lead forward
  // only; otherwise the walk begins at the line's first run.
  if (walk && walk->run.offset != 0 && walk->start <= position) {
    found = WalkToPosition(d, heap, walk->run, walk->start, position);
    // A remembered start is trusted only where the whole walk finds the same.
    assert(found == WalkToPosition(d, heap, ReadLine(d, heap, linePos).FirstRun(), 0, position));
  } else {
    CellPos first = ReadLine(d, heap, linePos).FirstRun();
    // A line without runs leaves the outputs and `walk` untouched.
    if (first.offset == 0) return ReleaseLockCaches(d, heap), 0;
    found = WalkToPosition(d, heap, first, 0, position);
  }
  *start = found.start;
  *out = found.run;
  // The run's own start is kept, not the answered one: past the end that is the chain's length,
  // and resuming from it would count the last run twice.
  if (walk) *walk = RunStart{found.run, WORD(found.own)};
  ReleaseLockCaches(d, heap);
  return 1;
}

BOOL SplitRunAt(const EngineContext& ctx, CellPos linePos, CellPos run, WORD k) {
  CellPos added;
  if (!InsertRunAfter(ctx, linePos, run, run, &added, FALSE)) return 0;
  // Read only after the insertion, so that its link already leads to the new run and writing it
  // back keeps the chain whole.
  RunRecord r = ReadRun(ctx.document, ctx.heap, run);
  // A k beyond the run's length keeps it whole and leaves the second run empty.
  WORD keep = std::min(r.length, k);
  RunRecord rest = r;
  rest.length = WORD(r.length - keep);
  // `rest` carries the first run's link, which now points at `added` itself; StoreRunFields keeps
  // the cell's own link, or the chain would loop.
  StoreRunFields(ctx.document, ctx.heap, added, rest);
  r.length = keep;
  WriteRun(ctx.document, ctx.heap, run, r);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return 1;
}

// Joins the next run into this one where that loses nothing, and returns whether it did. The cell
// of `run` always survives, so links to it, the line's first-run link included, stay valid.
BOOL MergeRunWithNext(Document* d, TextHeap* heap, CellPos, CellPos run) {
  RunRecord r = ReadRun(d, heap, run);
  if (r.nextOffset == 0) return ReleaseLockCaches(d, heap), 0;
  CellPos next = r.Next();
  RunRecord s = ReadRun(d, heap, next);
  bool removeNext = false;
  // An empty text run takes over the whole record of a following run of another kind.
  if (r.kind == kRunText && r.length == 0 && s.kind != kRunText) {
    RunRecord taken = s;
    taken.SetNext(s.Next());
    r = taken;
    removeNext = true;  // its object now belongs to this run
  } else if (IsTextRangeKind(r.kind) && SameFormat(r, s)) {
    r.length = WORD(r.length + s.length);
    r.SetNext(s.Next());
    removeNext = true;
  } else if (IsTextRangeKind(s.kind) && s.length == 0) {
    r.SetNext(s.Next());
    removeNext = true;
  }
  if (removeNext) {
    // The next cell is freed without ReleaseRunObject, because an object it held is still in use
    // through this run.
    WriteRun(d, heap, run, r);
    FreeCell(d, heap, CellArea::kRuns, next);
  }
  ReleaseLockCaches(d, heap);
  return removeNext;
}

BOOL ExtendRunForInsert(const EngineContext& ctx, CellPos linePos, WORD n, RunStart* walk) {
  BOOL done = ExtendRun(ctx, linePos, n, walk);
  ReleaseLockCaches(ctx.document, ctx.heap);
  return done;
}

BOOL GetCharFormat(const EngineContext& ctx, LONG index, CharFormat* out) {
  EditState* state = ctx.state;
  FontTable* fonts = ctx.document->fontTable;
  // An index of -1 asks for the caret's font.
  if (index == -1) index = state->caretFont;
  if ((state->modeFlags & kModeProtectedField) || !fonts || index < 0 || index >= fonts->count) return 0;
  FontMetrics* m = fonts->GetMetrics(WORD(index));
  if (!m) return 0;
  // The printer's font description is copied while the metrics are locked; RealisedFace then works
  // on the copy.
  LOGFONTW font = m->half[kPrinterHalf].font;
  fonts->UnlockMetrics(WORD(index));
  out->size = WORD(fonts->EntryAt(WORD(index)).size);
  fonts->RealisedFace(&font, kPrinterHalf);
  out->font = font;
  // The colour is the caret's whichever font index was asked for.
  out->colour = ColourAt(ctx.document, state, state->caretColour);
  return 1;
}

HFONT GetFontHandle(Document* d, EditState* state, LONG index, int half) {
  FontTable* fonts = d->fontTable;
  if (index == -1) index = state->caretFont;
  // `half` picks one of the two metric sets, so anything but 0 or 1 is refused before it is used
  // as an index.
  if (!fonts || index < 0 || index >= fonts->count || half < 0 || half > 1) return nullptr;
  FontMetrics* m = fonts->GetMetrics(WORD(index));
  if (!m) return nullptr;
  LOGFONTW font = m->half[half].font;
  fonts->UnlockMetrics(WORD(index));
  return CreateFontFromLogFont(&font);
}

}  // namespace richpane
