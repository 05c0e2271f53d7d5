// The in-place field editor: a child engine window laid over an input field, loaded with its
// text and written back into the field when the edit ends.
#pragma once
#include "document_records.h"
#include "editing.h"  // the commit, close and redraw the key handlers share
#include "fields.h"   // FIELD_ATTRS

namespace richpane {

// Inside the editor window: its height fitted to its content (the new height), its width to its
// widest line.
LONG FollowFieldEditor(HWND editor, Document* document, EditState* state, TextHeap* heap);
void FollowFieldEditorLine(HWND editor, Document* document, EditState* state, TextHeap* heap);
// The record the parent answers IWN_FIELDVALUE with.
struct FieldValueAnswer {
  HGLOBAL value;
  DWORD freeAfterUse;
};

}  // namespace richpane
