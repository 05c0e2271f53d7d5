// The in-place field editor: a child engine window laid over an input field, loaded with its
// text and written back into the field when the edit ends.
#pragma once
#include "document_records.h"
#include "editing.h"  // the commit, close and redraw the key handlers share
#include "fields.h"   // FIELD_ATTRS
#include "engine_context.h"

namespace richpane {

// Transient flag of a field editor window: it widens with its text.

// Inside the editor window: its width fitted to its widest line, or the parent scrolled.
void FollowFieldEditorLine(const EngineContext& ctx);
// The record the parent answers IWN_FIELDVALUE with.
struct FieldValueAnswer {
  HGLOBAL value;
  DWORD freeAfterUse;
};

}  // namespace richpane
