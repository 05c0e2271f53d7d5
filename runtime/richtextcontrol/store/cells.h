// Line and run cells: reading and writing them through the document's lock caches, the cell
// allocator shared by lines and runs, and the reserve-block retry of the store's allocations.
#pragma once
#include "document_records.h"

#include <cstring>
#include <utility>
#include "engine_context.h"

namespace richpane {

enum class CellArea { kLines, kRuns };

// Copies of cells: a pointer into a block is only good while that block stays the cached one.
// The area's block locked through the document's lock caches (null when it cannot be).
BYTE* LockCellBlock(Document* document, TextHeap* heap, CellArea area, WORD block);

// The held block straight from the document when it is the one asked for (a held block implies
// a held table): cell reads and writes are the store's hottest path, so this much is inline.
[[gnu::always_inline]] inline BYTE* CellBlock(Document* document, TextHeap* heap, CellArea area, WORD block) {
  const bool lines = area == CellArea::kLines;
  BYTE* held = lines ? document->lockedLineBlock : document->lockedRunBlock;
  if (held && (lines ? document->lineBlockHeld : document->runBlockHeld) == block) return held;
  return LockCellBlock(document, heap, area, block);
}

template <class Record>
[[gnu::always_inline]] inline Record ReadCell(Document* document, TextHeap* heap, CellArea area, CellPos pos) {
  Record r{};
  if (BYTE* base = CellBlock(document, heap, area, pos.block)) std::memcpy(&r, base + pos.offset, sizeof r);
  return r;
}

template <class Record>
[[gnu::always_inline]] inline void WriteCell(Document* document, TextHeap* heap, CellArea area, CellPos pos,
                                             const Record& r) {
  if (BYTE* base = CellBlock(document, heap, area, pos.block)) std::memcpy(base + pos.offset, &r, sizeof r);
}

inline LineRecord ReadLine(Document* document, TextHeap* heap, CellPos pos) {
  return ReadCell<LineRecord>(document, heap, CellArea::kLines, pos);
}
inline void WriteLine(Document* document, TextHeap* heap, CellPos pos, const LineRecord& line) {
  WriteCell(document, heap, CellArea::kLines, pos, line);
}
inline RunRecord ReadRun(Document* document, TextHeap* heap, CellPos pos) {
  return ReadCell<RunRecord>(document, heap, CellArea::kRuns, pos);
}
inline void WriteRun(Document* document, TextHeap* heap, CellPos pos, const RunRecord& run) {
  WriteCell(document, heap, CellArea::kRuns, pos, run);
}
// Every operation of the store leaves both caches unlocked when it returns.
// The document whose lock caches a LockCacheHold keeps on this thread.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local Document* heldDocument;
void ReleaseHeldCells(Document* document, TextHeap* heap);
// Lets go of the lock caches unless a hold keeps them.
inline void ReleaseLockCaches(Document* document, TextHeap* heap) {
  if (document != heldDocument) ReleaseHeldCells(document, heap);
}
// Keeps both caches and the font entries locked from one operation to the next on `document`
// until it ends, so that a group of operations does not lock and unlock a block for every cell or
// font it reads. Nothing in the group may free the cell tables or the font table.
class LockCacheHold {
 public:
  LockCacheHold(Document* document, TextHeap* heap);
  ~LockCacheHold();
  LockCacheHold(const LockCacheHold&) = delete;
  LockCacheHold& operator=(const LockCacheHold&) = delete;

 private:
  Document* document_;
  TextHeap* heap_;
  Document* outer_;
  FontTable* fonts_;
  bool fontsHeld_;
};
// A copy of one cell with both caches unlocked again, for callers that read a cell at a time.
inline LineRecord ReadLineUnlocked(Document* document, TextHeap* heap, CellPos pos) {
  LineRecord line = ReadLine(document, heap, pos);
  ReleaseLockCaches(document, heap);
  return line;
}
inline RunRecord ReadRunUnlocked(Document* document, TextHeap* heap, CellPos pos) {
  RunRecord run = ReadRun(document, heap, pos);
  ReleaseLockCaches(document, heap);
  return run;
}

// Marks a used cell free and counts it in its block.
void FreeCell(Document* document, TextHeap* heap, CellArea area, CellPos pos);
BOOL AllocCell(const EngineContext& ctx, CellArea area, CellPos hint, CellPos* out);

// The first failure of a store allocation gives back the reserve block (with IWN_NOMEMORY when
// it still existed) and repeats the request once.
void ReleaseReserve(const EngineContext& ctx);
template <class Attempt>
auto WithReserveRetry(const EngineContext& ctx, Attempt attempt) {
  auto result = attempt();
  if (result) return result;
  ReleaseReserve(ctx);
  return attempt();
}

}  // namespace richpane
