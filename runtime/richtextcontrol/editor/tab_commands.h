// The tab-stop commands on the caret paragraph's shared attributes record.
#pragma once
#include "document_records.h"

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

using ParagraphOperation = LONG (*)(HWND window, Document* document, EditState* state, TextHeap* heap,
                                    Selection* selection, const PageMetrics* metrics, TabRequest* request);

// The operation on the caret paragraph, then the caret kept inside the view.
LONG ForEachSelectedParagraph(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                              const PageMetrics* ignored, ParagraphOperation operation, TabRequest* request);
// The printer position of the new entry, kTabAtCaret when refused or not stored.
LONG SetTabStop(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                const PageMetrics* metrics, TabRequest* request);
LONG DeleteTabStop(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                   const PageMetrics* metrics, TabRequest* request);
// The pair {new position in document units, old in printer pixels} becomes {new printer position, 0},
// {0, 0} when no stop moved.
LONG MoveTabStop(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                 const PageMetrics* metrics, TabRequest* request);
// A tab at the caret, after blanks up to the caret column when it stands beyond the line's end; on a
// list line (kinds 1 and 6) outside a field a beep. 0 only when the text or its runs cannot grow.
BOOL InsertTabCharacter(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                        const PageMetrics* metrics, BOOL checkProtectedLines, BOOL recordUndo);
LONG ApplyIndentRequest(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                        const PageMetrics* metrics, TabRequest* request);
// 1 done, 0 when the record cannot take the markers.
BOOL SetIndentMarker(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                     const PageMetrics* metrics, IndentRequest* request);
// The caret paragraph's record replaced by a copy of `table` (record layout) sorted by position;
// a null table removes it.
LONG ReplaceParagraphTabs(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                          const PageMetrics* metrics, TabRequest* request);
// Every line of the caret paragraph that shares its record (or has none) takes `handle`.
BOOL ApplyParagraphAttributes(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                              const PageMetrics* metrics, TextHandle handle, BOOL reformat);

}  // namespace richpane
