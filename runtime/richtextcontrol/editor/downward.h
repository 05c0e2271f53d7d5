// What the editor offers the layers below it: the values of the input fields and the mark
// bitmaps and palette all engine windows share. The store and the
// layout include nothing else of the editor.
#pragma once
#include "document_records.h"

namespace richpane {

// One 12-byte entry of a document's field table (the handles stand at odd offsets).
struct FieldTableEntry {
  SHORT id;
  BYTE value[4];   // TextHandle of the value text
  BYTE name[4];    // TextHandle of the name
  BYTE reserved[2];
};
static_assert(sizeof(FieldTableEntry) == 12);

// The value text (UTF-16, zero-terminated) of the field with the given id, 0 when the field
// table has none.
TextHandle FieldValueById(Document* document, EditState* state, WORD id);
// True when the line's first run is a field that shows its own text and has width 0.
bool IsEmptyFieldRun(Document* document, TextHeap* heap, const LineRecord& line);

// Moves the open in-place field editor with the view that scrolled under it.
void MoveFieldEditor(HWND editor, LONG dx, LONG dy);
// Inside an in-place field editor: its height fitted to its content (the new height).
LONG FollowFieldEditor(HWND editor, Document* document, EditState* state, TextHeap* heap);

// Ends a pending in-place field edit (nonzero when the caller may go on); with no edit pending it
// answers nonzero at once. `wrap` repaints the view after closing.
BOOL CommitFieldEdit(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                     const PageMetrics* metrics, BOOL wrap);

// IWM_SHOWHEADFOOT: 1 done or already so, 0 refused. A shown preview closes first.
BOOL ToggleHeaderFooterEditing(HWND window, Document* document, EditState* state, TextHeap* heap,
                               Selection* selection, BOOL on);

// Before an insertion at the caret: a selection is cut or deleted when the window's flag 0x0800
// asks for it (0 when that failed), else only dropped.
BOOL ReplaceOrDropSelection(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                            const PageMetrics* metrics);
// What cannot be undone empties the document's undo list.
void ClearUndoList(Document* document);

// The newest undo record told of a line split or join by the line breaker; the list then keeps
// only that record. A split of `line` at `column` moved `moved` characters to the next line.
void AdjustUndoForLineInsert(Document* document, LONG line, LONG column, WORD flags, LONG moved);
// A join moved `count` characters of `line` up behind `upperLength` ones; `removed` when the line
// went with it.
void AdjustUndoForLineRemove(Document* document, LONG line, LONG count, LONG upperLength, BOOL removed);

// An inserted tab (after `blanks` blanks) recorded in the document's undo list, when it has one.
void RecordTabInsert(Document* document, WORD blanks);

// Pagination starts again at the document's first line.
void RestartPagination(Document* document, EditState* state);
// Pagination resumes at the caret line when it is not below the restart line or pagination
// was complete.
void RestartPaginationAtCaret(EditState* state);

// The plain text of one line for WM_GETTEXT at *cursor, within `room` characters of which one
// stays for the terminator: `count` characters of its text runs and the values of its fields,
// then CR LF after a paragraph end and a form feed after a hard page break while room is left
// (not after the document's last line). The cursor advances; the result is the characters written.
LONG CopySelectionLines(Document* document, EditState* state, TextHeap* heap, WCHAR** cursor, CellPos line, LONG count,
                        LONG room);

// The tab mark and the line-break mark (null while no engine window exists).
HBITMAP TabMarkBitmap();
HBITMAP LineMarkBitmap();
// The library's default palette, or null.
HPALETTE DefaultPalette();

}  // namespace richpane
