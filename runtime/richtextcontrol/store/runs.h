// Format runs: the chain of a line's runs in run blocks, and the character format exchange.
#pragma once
#include "cells.h"
#include "engine_context.h"

namespace richpane {

BOOL AllocRunCell(const EngineContext& ctx, CellPos hint, CellPos* out);
BOOL InsertRunAfter(const EngineContext& ctx, CellPos line, CellPos hint, CellPos after, CellPos* out, BOOL atHead);
BOOL RemoveRun(Document* document, TextHeap* heap, CellPos line, CellPos after, BOOL atHead);
// The run holding `position`; beyond the end, the last run with start = the chain's length.
BOOL FindRunAtPosition(Document* document, TextHeap* heap, CellPos line, WORD position, WORD* start, CellPos* run);
BOOL SplitRunAt(const EngineContext& ctx, CellPos line, CellPos run, WORD k);
BOOL MergeRunWithNext(Document* document, TextHeap* heap, CellPos line, CellPos run);
BOOL ExtendRunForInsert(const EngineContext& ctx, CellPos line, WORD n);
BOOL GetCharFormat(const EngineContext& ctx, LONG fontIndex, CharFormat* out);
HFONT GetFontHandle(Document* document, EditState* state, LONG fontIndex, int half);

// Gives back what a removed run's object holds. Removing a line releases only a picture's
// metafile; removing a run releases its DIB too and, at the head of a line, a window object.
void ReleaseRunObject(Document* document, TextHeap* heap, const RunRecord& run, bool releaseDib, bool releaseWindow);
// The document height (64-bit, screen pixels) moved by `delta`.
void AddDocumentHeight(EditState* state, LONG delta);

}  // namespace richpane
