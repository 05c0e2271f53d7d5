// What the layout announces to the editor above it: lines the line breaker split or joined (for
// the undo list), and the in-place field editor to close, grow or move with the view. The layout
// knows the editor only through this table, which the editor registers when an engine window is
// created; until then nothing answers above the layout (no undo list follows the lines, no field
// editor is open, no print dialog is shown).
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

struct LayoutObserver {
  // A split of `line` at `column` moved `moved` characters to the next line.
  void (*lineSplit)(Document* document, LONG line, LONG column, WORD flags, LONG moved);
  // A join moved `count` characters of `line` up behind `upperLength` ones; `removed` when the
  // line went with it.
  void (*linesJoined)(Document* document, LONG line, LONG count, LONG upperLength, BOOL removed);
  // A pending in-place field edit ends: nonzero when the caller may go on.
  using FieldEditEnding = BOOL(const EngineContext& context, BOOL wrap);
  FieldEditEnding* fieldEditEnding;
  // Inside an in-place field editor its content was re-wrapped.
  LONG (*fieldEditorChanged)(const EngineContext& editor);
  // The view scrolled under an open in-place field editor.
  void (*viewScrolled)(HWND editor, LONG dx, LONG dy);
  // A job record starts the print progress dialog, null stops it (after Cancel only with `force`).
  void (*printDialog)(HWND window, EditState* state, const PrintJobInfo* info, BOOL force);
};

// The table stays the caller's; a later registration replaces an earlier one.
void RegisterLayoutObserver(const LayoutObserver* observer);
const LayoutObserver& LayoutObservers();

// Registers the layout as the store's observer.
void ObserveStore();

}  // namespace richpane
