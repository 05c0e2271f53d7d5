// Keeping display lines filled to their paragraph's width: lines that overflow give their tail to
// the next line, lines with room pull up the head of the next one. Widths are printer pixels.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// The working record of one reformat call.
struct WrapState {
  DWORD line;  // number of the line examined
  WORD breakColumn;
  LONG room;
  LONG leftIndent, rightEdge, firstIndent;
  LONG limit;
  WORD flags;
};
inline constexpr WORD kWrapWordCut = 0x01, kWrapPullInsideWord = 0x02, kWrapContinuation = 0x04, kWrapMovedMore = 0x08,
                      kWrapChanged = 0x10, kWrapObject = 0x40, kWrapObjectMeasure = 0x80;
// Mode flag: an in-place field editor follows the layout of its text.

// The reflow operations: 1 done, 0 out of memory.
BOOL MoveLineText(const EngineContext& ctx, CellPos target, CellPos source, WORD insertAt, WORD count);
BOOL MoveLineTextBack(const EngineContext& ctx, CellPos target, CellPos source, WORD start, WORD count);
// Characters start .. start + count - 1 of `source`, with their runs, into `target` at insertAt.
BOOL MoveLineRange(const EngineContext& ctx, CellPos target, WORD insertAt, CellPos source, WORD start, WORD count);
BOOL JoinLineRecords(const EngineContext& ctx, WrapState* wrap, CellPos upper, CellPos* lower);
BOOL SplitLineRecord(const EngineContext& ctx, WrapState* wrap, CellPos lower, CellPos upper, BOOL exchange);
// A new empty continuation line for `line`, before *insertion (before `line` when it is the
// document's last line, with *insertedBefore 1).
BOOL InsertContinuationLine(const EngineContext& ctx, WrapState* wrap, CellPos line, CellPos* insertion,
                            BOOL* insertedBefore);

// 1 the line stays (room in the wrap state), 0 split it at the wrap state's break column.
LONG DocumentBreakPosition(const EngineContext& ctx, WrapState* wrap, CellPos line);
// Nonzero when the leading characters of `lower` (break column) fit into the room above it.
LONG DocumentLineFits(const EngineContext& ctx, WrapState* wrap, CellPos upper, CellPos lower);

// 1 at least one line changed, 0 nothing changed, -1 out of memory. Null metrics: the window's.
LONG ReformatFromLine(const EngineContext& ctx, WORD wholeParagraph);
LONG ReformatDocument(const EngineContext& ctx);
LONG ReformatSelection(const EngineContext& ctx);

}  // namespace richpane
