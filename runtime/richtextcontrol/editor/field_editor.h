// The in-place field editor: a child engine window laid over an input field, loaded with its
// text and written back into the field when the edit ends.
#pragma once
#include "document_records.h"

namespace richpane {

// FIELD_ATTRS bits the editor reads.
inline constexpr WORD kFieldAlignment = 0x0003, kFieldEditable = 0x0004, kFieldShown = 0x0020,
                      kFieldFixedWidth = 0x0080, kFieldMultiLine = 0x0100;

// 0 when the parent refused to supply a value (the editor stays open); `redraw` is set when the
// lines below must be drawn again.
BOOL CommitFieldEditText(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                         const PageMetrics* metrics, BOOL* redraw);
// Hides the editor, tells the parent and places the caret again.
void EndFieldEdit(HWND window, Document* document, EditState* state, TextHeap* heap, const PageMetrics* metrics);
// The area the editor covered restored, with the field's new text when committed.
void DrawFieldText(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                   const PageMetrics* metrics, BOOL committed, BOOL redrawAll);
void MoveFieldEditor(HWND editor, LONG dx, LONG dy);
// Inside the editor window: its height fitted to its content (the new height), its width to its
// widest line.
LONG FollowFieldEditor(HWND editor, Document* document, EditState* state, TextHeap* heap);
void FollowFieldEditorLine(HWND editor, Document* document, EditState* state, TextHeap* heap);
// The text into the input field at the caret: its table value, or its own text; 0 when the
// record cannot be had or grown.
BOOL StoreFieldText(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                    const PageMetrics* metrics, const WCHAR* text, BOOL namesShown);
// The next (option 0x01) or previous input field from the caret: its id, 0 when there is none.
WORD LocateField(HWND window, Document* document, EditState* state, TextHeap* heap, const WCHAR* name, int reserved,
                 WORD* column, DWORD* line, WORD options);

// The record the parent answers IWN_FIELDVALUE with.
struct FieldValueAnswer {
  HGLOBAL value;
  DWORD freeAfterUse;
};

}  // namespace richpane
