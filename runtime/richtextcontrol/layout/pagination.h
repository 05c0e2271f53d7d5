// Where the document's pages end: printed line heights summed against the page body, the last
// line of every page marked LINE_PAGEEND, all at once or one line per posted message.
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "engine_message_ids.h"

namespace richpane {

// The position becomes the first line of the page that holds it.
void FindPageStart(Document* document, TextHeap* heap, WORD* lineBlock, WORD* lineOffset, DWORD* lineNumber);

// One line from the restart point (a keep-together group at once). Interactive steps give way
// to waiting input and to a held key, and post the next step. Null metrics: the window's.
void PaginateStep(const EngineContext& ctx, BOOL interactive, BOOL showPageStatus);
// The whole document from its first line, the body height less the header's and footer's.
void PaginateAll(const EngineContext& ctx, WORD headerHeight, WORD footerHeight);
// The caret to the first line of page `page` (counted from 1), paginating as far as needed.
void GoToPage(const EngineContext& ctx, WORD page);
// The caret page by page to the first line of page `page` (counted from 1), as far as pages go.
void StepCaretToPage(const EngineContext& ctx, LONG page);
// The pagination has not come as far as the caret's page needs (the caret line not passed, the
// caret page the last one counted or not reached yet) and has not reached the document's last
// line. Progress is the restart point's position: its number may lag behind edits.
bool PaginationBehindCaret(const EditState* state);
// 1 the caret moved to the first line of the next page, 0 there is none.
LONG PaginateToCaret(const EngineContext& ctx);

void ShowPageStatus(HWND window, EditState* state);
void DrawPageStatus(HWND window, EditState* state);

// IWN_QUERYTAGGEDLINE (its answer) or IWN_TAGGEDLINE (0) with a copy of the line's tag text,
// freed after the send.
LRESULT NotifyTaggedLine(const EngineContext& ctx, WORD lineBlock, WORD lineOffset, LONG lineNumber, BOOL query);
// A copy of a line's tag text in a movable block with a terminating 0, or null; *length is the
// characters with the terminator (0 without a block).
HGLOBAL CopyTagText(TextHeap* heap, const LineRecord& line, WORD* length);

// Printed heights in printer units, -1 on overflow: from the first line of the caret's page to
// the caret line (not included), and of the whole document.
LONG SumHeightFromCaret(const EngineContext& ctx);
LONG DocumentHeight(const EngineContext& ctx);

// Pagination starts again at the document's first line.
void RestartPagination(Document* document, EditState* state);
// Pagination resumes at the caret line when it is not below the restart line or pagination
// was complete.
void RestartPaginationAtCaret(EditState* state);

}  // namespace richpane
