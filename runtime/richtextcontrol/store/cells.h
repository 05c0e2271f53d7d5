// Line and run cells: reading and writing them through the document's lock caches, the cell
// allocator shared by lines and runs, and the reserve-block retry of the store's allocations.
#pragma once
#include "document_records.h"

#include <utility>
#include "engine_context.h"

namespace richpane {

enum class CellArea { kLines, kRuns };

// Copies of cells: a pointer into a block is only good while that block stays the cached one.
LineRecord ReadLine(Document* document, TextHeap* heap, CellPos pos);
void WriteLine(Document* document, TextHeap* heap, CellPos pos, const LineRecord& line);
RunRecord ReadRun(Document* document, TextHeap* heap, CellPos pos);
void WriteRun(Document* document, TextHeap* heap, CellPos pos, const RunRecord& run);
// Every operation of the store leaves both caches unlocked when it returns.
void ReleaseLockCaches(Document* document, TextHeap* heap);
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
LineRecord ReadLineUnlocked(Document* document, TextHeap* heap, CellPos pos);
RunRecord ReadRunUnlocked(Document* document, TextHeap* heap, CellPos pos);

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
