// Building and releasing the document store of an engine window: the heap, the block tables,
// the page geometry and the document content (last line, fonts, colours, defaults).
#pragma once
#include "records.h"
#include "engine_context.h"

namespace richpane {

inline constexpr WORD kLineCells = 409;  // 40-byte cells in a 16360-byte line block
inline constexpr WORD kRunCells = 1365;  // 12-byte cells in a 16380-byte run block
inline constexpr DWORD kReserveBlockSize = 8192;

// 1 on success, 0 when an allocation failed. A swap file that cannot be made clears the ready
// flag and is reported (IWN_SWAPCREATEFAILED); the store then works in memory only.
BOOL BuildDocumentStore(const EngineContext& ctx, const PageMetricsRecord* metrics);
void ReleaseDocumentStore(const EngineContext& ctx);

}  // namespace richpane
