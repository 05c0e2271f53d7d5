// The tab-stop commands on the caret paragraph's shared attributes record.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

inline constexpr LONG kTabAtCaret = 0x8000000;  // as a position: the caret's; as a result: refused

struct TabRequest {
  LONG position;
  BYTE kind;
  LONG positionInUnits;
  LONG reformat;
  LONG checkBrackets;
  LONG tableInUnits;
  WORD resultIndex;
  const BYTE* table;
  LONG* movePair;
  BYTE* indentRecord;
};

struct IndentRequest {
  LONG unitPosition;
  LONG position;           // in: the marker's current printer position; out: its new one
  LONG firstLinePosition;  // out
  BYTE kind;               // kIndentLeft, kIndentRight or kIndentFirst
  BYTE carried[3];
};
static_assert(sizeof(IndentRequest) == 16 && offsetof(IndentRequest, kind) == 12);

using ParagraphOperation = LONG (*)(const EngineContext& context, TabRequest* request);

// The operation on the caret paragraph, then the caret kept inside the view.
LONG ForEachSelectedParagraph(const EngineContext& ctx, ParagraphOperation operation, TabRequest* request);
// The printer position of the new entry, kTabAtCaret when refused or not stored.
LONG SetTabStop(const EngineContext& ctx, TabRequest* request);
LONG DeleteTabStop(const EngineContext& ctx, TabRequest* request);
// The pair {new position in document units, old in printer pixels} becomes {new printer position, 0},
// {0, 0} when no stop moved.
LONG MoveTabStop(const EngineContext& ctx, TabRequest* request);
// A tab at the caret, after blanks up to the caret column when it stands beyond the line's end; on a
// list line (kinds 1 and 6) outside a field a beep. 0 only when the text or its runs cannot grow.
BOOL InsertTabCharacter(const EngineContext& ctx, BOOL checkProtectedLines, BOOL recordUndo);
LONG ApplyIndentRequest(const EngineContext& ctx, TabRequest* request);
// 1 done, 0 when the record cannot take the markers.
BOOL SetIndentMarker(const EngineContext& ctx, IndentRequest* request);
// The caret paragraph's record replaced by a copy of `table` (record layout) sorted by position;
// a null table removes it.
LONG ReplaceParagraphTabs(const EngineContext& ctx, TabRequest* request);
// Every line of the caret paragraph that shares its record (or has none) takes `handle`.
BOOL ApplyParagraphAttributes(const EngineContext& ctx, TextHandle handle, BOOL reformat);

}  // namespace richpane
