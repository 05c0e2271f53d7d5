#include "cells.h"

#include "font_table.h"

#include "notify.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace richpane {

namespace {

struct AreaLayout {
  WORD cells;
  WORD cellSize;
  WORD firstCell;  // run blocks never hand out cell 0
  WORD newFree;
};
constexpr AreaLayout kLayouts[2] = {{409, kLineCellSize, 0, 409}, {1365, kRunCellSize, 1, 1364}};

const AreaLayout& Layout(CellArea area) { return kLayouts[area == CellArea::kRuns]; }

struct Cache {
  HGLOBAL& table;
  BlockTableEntry*& lockedTable;
  BYTE*& lockedBlock;
  WORD& held;
  BYTE*& lockedBefore;
  WORD& heldBefore;
};

Cache CacheOf(Document* d, CellArea area) {
  if (area == CellArea::kLines)
    return {d->lineBlockTable, d->lockedLineTable,       d->lockedLineBlock,
            d->lineBlockHeld,  d->lockedLineBlockBefore, d->lineBlockHeldBefore};
  return {d->runBlockTable, d->lockedRunTable,       d->lockedRunBlock,
          d->runBlockHeld,  d->lockedRunBlockBefore, d->runBlockHeldBefore};
}

BlockTableEntry* LockTable(Cache c) {
  if (!c.lockedTable) c.lockedTable = static_cast<BlockTableEntry*>(GlobalLock(c.table));
  return c.lockedTable;
}

void Release(Cache c, TextHeap* heap) {
  if (c.lockedBlock) TextHeapUnlock(heap, c.lockedTable[c.held].handle);
  if (c.lockedBefore) TextHeapUnlock(heap, c.lockedTable[c.heldBefore].handle);
  c.lockedBlock = nullptr;
  c.lockedBefore = nullptr;
  if (c.lockedTable) GlobalUnlock(c.table);
  c.lockedTable = nullptr;
}

// Locks a block neither held nor held before; the block held so far becomes the one before.
// Out of line, so that taking the block held before back stays short.
[[gnu::noinline]] BYTE* LockBlock(Cache c, TextHeap* heap, WORD block) {
  BlockTableEntry* table = LockTable(c);
  if (!table) return nullptr;
  if (c.lockedBefore) TextHeapUnlock(heap, table[c.heldBefore].handle);
  c.lockedBefore = c.lockedBlock;
  c.heldBefore = c.held;
  c.lockedBlock = static_cast<BYTE*>(TextHeapLock(heap, table[block].handle));
  c.held = block;
  return c.lockedBlock;
}

WORD NextOffsetAt(const BYTE* base, size_t offset) {
  WORD next;
  std::memcpy(&next, base + offset + 2, 2);
  return next;
}

void MarkFree(BYTE* base, size_t offset) { std::memcpy(base + offset + 2, &kFreeCell, 2); }

// The offset from which the search for a free cell starts: every cell before it is in use. Cell 0
// of a run block never holds a run; its bytes 4 and 5 keep it (0 in a fresh block). Line blocks
// have no such cell: the document keeps it for one line block, the one searched last.
constexpr size_t kScanStartAt = 4;
size_t ScanStart(const Document* d, CellArea area, WORD block, const BYTE* base) {
  if (area == CellArea::kLines) return d->lineScanBlock == block ? d->lineScanStart : 0;
  WORD offset;
  std::memcpy(&offset, base + kScanStartAt, 2);
  return offset;
}
void SetScanStart(Document* d, CellArea area, WORD block, BYTE* base, size_t offset) {
  WORD value = WORD(offset);
  if (area == CellArea::kRuns) std::memcpy(base + kScanStartAt, &value, 2);
  else d->lineScanBlock = block, d->lineScanStart = value;
}
void LowerScanStart(Document* d, CellArea area, WORD block, BYTE* base, size_t freed) {
  if (freed < ScanStart(d, area, block, base)) SetScanStart(d, area, block, base, freed);
}

// A new block of free cells at the end of the table; the table and the count stay as they were
// when either allocation fails.
bool AddBlock(const EngineContext& ctx, CellArea area) {
  Cache c = CacheOf(ctx.document, area);
  const AreaLayout& layout = Layout(area);
  WORD& count = area == CellArea::kLines ? ctx.state->lineBlockCount : ctx.state->runBlockCount;
  Release(c, ctx.heap);
  HGLOBAL grown = WithReserveRetry(
      ctx, [&] { return GlobalReAlloc(c.table, (count + 1) * sizeof(BlockTableEntry), GMEM_MOVEABLE); });
  if (!grown) return false;
  c.table = grown;
  DWORD bytes = DWORD(layout.cells) * layout.cellSize;
  TextHandle handle = WithReserveRetry(ctx, [&] { return TextHeapAlloc(ctx.heap, bytes); });
  auto* base = handle ? static_cast<BYTE*>(TextHeapLock(ctx.heap, handle)) : nullptr;
  if (!base) {
    if (handle) TextHeapFree(ctx.heap, handle);
    if (HGLOBAL back = GlobalReAlloc(c.table, count * sizeof(BlockTableEntry), GMEM_MOVEABLE)) c.table = back;
    return false;
  }
  std::memset(base, 0, bytes);
  for (WORD i = 0; i < layout.cells; ++i) MarkFree(base, size_t(i) * layout.cellSize);
  TextHeapUnlock(ctx.heap, handle);
  LockTable(c)[count] = BlockTableEntry{handle, layout.cells, layout.newFree};
  ++count;
  return true;
}

WORD& FullBelow(Document* d, CellArea area) {
  return area == CellArea::kLines ? d->lineBlocksFullBelow : d->runBlocksFullBelow;
}

// The first block from `from` on, before `to`, with free cells; `to` when there is none.
WORD FirstWithFree(const BlockTableEntry* table, WORD from, WORD to) {
  while (from < to && table[from].freeCells == 0) ++from;
  return from;
}

// The block to take a cell from: the hint block, else the next one with free cells cyclically,
// else a new block. kNoChunk when no block could be made. The full blocks below the cursor are
// skipped, and a walk that starts at the cursor moves it past the full blocks it met, so a
// document that only grows never walks a block twice.
WORD ChooseBlock(const EngineContext& ctx, CellArea area, WORD hint) {
  WORD count = area == CellArea::kLines ? ctx.state->lineBlockCount : ctx.state->runBlockCount;
  BlockTableEntry* table = LockTable(CacheOf(ctx.document, area));
  if (!table) return kNoChunk;
  if (hint >= count) hint = 0;
  if (table[hint].freeCells > 0) return hint;
  WORD& cursor = FullBelow(ctx.document, area);
  cursor = std::min(cursor, count);
  WORD from = std::max(WORD(hint + 1), cursor);
  WORD found = FirstWithFree(table, from, count);
  if (from == cursor) cursor = found;
  if (found < count) return found;
  found = FirstWithFree(table, cursor, hint);
  if (found < hint) return cursor = found;
  cursor = count;  // the blocks after the hint were walked above
  return AddBlock(ctx, area) ? count : kNoChunk;
}

}  // namespace

BYTE* LockCellBlock(Document* d, TextHeap* heap, CellArea area, WORD block) {
  const bool lines = area == CellArea::kLines;
  BYTE*& before = lines ? d->lockedLineBlockBefore : d->lockedRunBlockBefore;
  WORD& heldBefore = lines ? d->lineBlockHeldBefore : d->runBlockHeldBefore;
  if (!before || heldBefore != block) return LockBlock(CacheOf(d, area), heap, block);
  // The reads going to and fro between two blocks; the table is held with them.
  BYTE*& current = lines ? d->lockedLineBlock : d->lockedRunBlock;
  std::swap(current, before);
  std::swap(lines ? d->lineBlockHeld : d->runBlockHeld, heldBefore);
  return current;
}

// Read by every store operation; initial-exec spares the lookup a shared library's TLS costs.
[[gnu::tls_model("initial-exec")]] constinit thread_local Document* heldDocument = nullptr;

void ReleaseHeldCells(Document* d, TextHeap* heap) {
  Release(CacheOf(d, CellArea::kLines), heap);
  Release(CacheOf(d, CellArea::kRuns), heap);
}

LockCacheHold::LockCacheHold(Document* document, TextHeap* heap)
    : document_(document),
      heap_(heap),
      outer_(heldDocument),
      fonts_(document->fontTable),
      fontsHeld_(fonts_ && fonts_->HoldEntries()) {
  heldDocument = document;
}

LockCacheHold::~LockCacheHold() {
  heldDocument = outer_;
  ReleaseLockCaches(document_, heap_);
  if (fontsHeld_) fonts_->ReleaseEntries();
}

void FreeCell(Document* d, TextHeap* heap, CellArea area, CellPos pos) {
  Cache c = CacheOf(d, area);
  if (BYTE* base = CellBlock(d, heap, area, pos.block)) {
    MarkFree(base, pos.offset);
    ++c.lockedTable[pos.block].freeCells;
    WORD& cursor = FullBelow(d, area);
    cursor = std::min(cursor, pos.block);
    LowerScanStart(d, area, pos.block, base, pos.offset);
  }
}

BOOL AllocCell(const EngineContext& ctx, CellArea area, CellPos hint, CellPos* out) {
  const AreaLayout& layout = Layout(area);
  WORD block = ChooseBlock(ctx, area, hint.block);
  if (block == kNoChunk) return 0;
  Cache c = CacheOf(ctx.document, area);
  BYTE* base = CellBlock(ctx.document, ctx.heap, area, block);
  if (!base) return 0;
  const size_t end = size_t(layout.cells) * layout.cellSize;
  const size_t first = size_t(layout.firstCell) * layout.cellSize;
  // The first free cell from the block's start lies at or after the scan start.
  const size_t start = std::max(first, ScanStart(ctx.document, area, block, base));
  size_t preferred = size_t(hint.offset) + layout.cellSize;
  size_t offset = end;
  if (block == hint.block && preferred < end && preferred >= first && preferred % layout.cellSize == 0 &&
      NextOffsetAt(base, preferred) == kFreeCell)
    offset = preferred;
  const bool scanned = offset == end;
  for (size_t o = start; offset == end && o < end; o += layout.cellSize)
    if (NextOffsetAt(base, o) == kFreeCell) offset = o;
  if (offset == end) return 0;  // the free count lied; the checker reports such a block
  if (scanned || offset == start) SetScanStart(ctx.document, area, block, base, offset + layout.cellSize);
  --c.lockedTable[block].freeCells;
  *out = CellPos{block, WORD(offset)};
  return 1;
}

void ReleaseReserve(const EngineContext& ctx) {
  if (!ctx.document->reserveBlock) return;
  GlobalFree(ctx.document->reserveBlock);
  ctx.document->reserveBlock = nullptr;
  NotifyParent(ctx.window, IWN_NOMEMORY, ctx.state);
}

}  // namespace richpane
