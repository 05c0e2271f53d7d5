// The caret format: what the next typed character gets, taken from the runs and characters
// around the caret, with the format reports to the host; and the helpers that bring the caret's
// blocks into memory.
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "runs.h"

namespace richpane {

// The caret column of the line (block, offset) decides; `examine` looks at the character at the
// caret (fields, objects), `keepFormat` leaves style, colour and font as they are. Without page
// metrics those of the window's device entry are used.
// A `walk` given begins its walk over the line's runs at walk->run when that starts before the
// caret column (the caller keeps it right for the line: the run and the tab ranges opened and
// closed before it), and is set to the run the walk stopped at (none on another line or at
// column 0).
struct CaretWalk {
  RunStart run{};
  bool opened = false, closed = false;
};
void UpdateCaretFormat(const EngineContext& ctx, DWORD caretLine, WORD lineBlock, WORD lineOffset, BOOL examine,
                       BOOL keepFormat, CaretWalk* walk);
void UpdateCaretFormat(const EngineContext& ctx, DWORD caretLine, WORD lineBlock, WORD lineOffset, BOOL examine,
                       BOOL keepFormat);

// Bring the caret line's block and the block of the run at the caret into memory (named by the
// document's lock caches); the last one also ends a deferral of notifications.
void SeekCaretRun(const EngineContext& ctx);
void SeekCaretRunA(void* none, const EngineContext& ctx);
void SeekCaretRunB(const EngineContext& ctx);
void SeekCaretRunAndFlush(const EngineContext& ctx);

}  // namespace richpane
