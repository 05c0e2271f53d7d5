// Format runs: the chain of a line's runs in run blocks, and the character format exchange.
#pragma once
#include "cells.h"
#include "engine_context.h"

namespace richpane {

BOOL AllocRunCell(const EngineContext& ctx, CellPos hint, CellPos* out);
BOOL InsertRunAfter(const EngineContext& ctx, CellPos line, CellPos hint, CellPos after, CellPos* out, BOOL atHead);
BOOL RemoveRun(Document* document, TextHeap* heap, CellPos line, CellPos after, BOOL atHead);
// A run of a line and the column it starts at: where a walk over the line's runs may begin
// instead of the line's first run (none when `run.offset` is 0).
struct RunStart {
  CellPos run{};
  WORD start = 0;
};
// The run holding `position`; beyond the end, the last run with start = the chain's length. A
// `walk` given begins there when it starts at or before `position` (the caller keeps it right for
// the line) and is set to the run found and its own start.
BOOL FindRunAtPosition(Document* document, TextHeap* heap, CellPos line, WORD position, WORD* start, CellPos* run,
                       RunStart* walk = nullptr);
BOOL SplitRunAt(const EngineContext& ctx, CellPos line, CellPos run, WORD k);
BOOL MergeRunWithNext(Document* document, TextHeap* heap, CellPos line, CellPos run);
// `walk`, when given, is FindRunAtPosition's for the run the caret column follows; on return it
// holds a run of the line at or before the inserted text (none when the walk can not go on there).
BOOL ExtendRunForInsert(const EngineContext& ctx, CellPos line, WORD n, RunStart* walk = nullptr);
BOOL GetCharFormat(const EngineContext& ctx, LONG fontIndex, CharFormat* out);
HFONT GetFontHandle(Document* document, EditState* state, LONG fontIndex, int half);

// Gives back what a removed run's object holds. Removing a line releases only a picture's
// metafile; removing a run releases its DIB too and, at the head of a line, a window object.
void ReleaseRunObject(Document* document, TextHeap* heap, const RunRecord& run, bool releaseDib, bool releaseWindow);
// The document height (64-bit, screen pixels) moved by `delta`.
void AddDocumentHeight(EditState* state, LONG delta);

}  // namespace richpane
