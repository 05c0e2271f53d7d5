// What the editor offers the layers below it: the values of the input fields and the mark
// bitmaps and palette all engine windows share. The store and the
// layout include nothing else of the editor.
#pragma once
#include "document_records.h"
#include "field_table.h"
#include "layout/engine_shared.h"
#include "layout/pagination.h"
#include "engine_context.h"

namespace richpane {

// Moves the open in-place field editor with the view that scrolled under it.
void MoveFieldEditor(HWND editor, LONG dx, LONG dy);
// Inside an in-place field editor: its height fitted to its content (the new height).
LONG FollowFieldEditor(const EngineContext& ctx);

// Ends a pending in-place field edit (nonzero when the caller may go on); with no edit pending it
// answers nonzero at once. `wrap` repaints the view after closing.
BOOL CommitFieldEdit(const EngineContext& ctx, BOOL wrap);

// IWM_SHOWHEADFOOT: 1 done or already so, 0 refused. A shown preview closes first.
BOOL ToggleHeaderFooterEditing(const EngineContext& ctx, BOOL on);

// Before an insertion at the caret: a selection is cut or deleted when the window's flag 0x0800
// asks for it (0 when that failed), else only dropped.
BOOL ReplaceOrDropSelection(const EngineContext& ctx);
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

// The plain text of one line for WM_GETTEXT at *cursor, within `room` characters of which one
// stays for the terminator: `count` characters of its text runs and the values of its fields,
// then CR LF after a paragraph end and a form feed after a hard page break while room is left
// (not after the document's last line). The cursor advances; the result is the characters written.
LONG CopySelectionLines(const EngineContext& ctx, WCHAR** cursor, CellPos line, LONG count, LONG room);

}  // namespace richpane
