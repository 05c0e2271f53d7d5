// The editing operations the key, character, mouse and message handlers share: typing, deleting,
// the selection's block operations and the in-place field editor's entry.
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "layout/caret_format.h"

namespace richpane {

// Typing and paragraph breaks: 1 done (also when refused with a beep), 0 failure.
int InsertTypedChar(const EngineContext& ctx, WORD character, int recordUndo);
int InsertParagraphBreak(const EngineContext& ctx, int updateView, int copyAttributes, int recordUndo,
                         int paragraphEnd);
int InsertParagraphBefore(const EngineContext& ctx);
// A blank of the given run kind at the caret, with nothing recorded, re-wrapped or repainted (the
// readers of older documents): 1 done, 0 failure.
int InsertBlankAtCaret(const EngineContext& ctx, WORD runKind, BOOL markModified);
// The host's limits after a typed character (with window flag 0x4000): a plain text beyond the
// control's setting 3162 takes the character back, an RTF length beyond maxTextLength sends
// IWN_TEXTLIMIT.
void ApplyHostTextLimits(const EngineContext& ctx);

// Delete, Backspace and objects: 1 done or refused, 0 failure.
int DeleteCharAtCaret(const EngineContext& ctx, int recordUndo);
int DeleteCharBeforeCaret(const EngineContext& ctx, int recordUndo);
int DeleteObjectAtCaret(const EngineContext& ctx, int recordUndo, int beforeCaret);

// The selection's blocks: 1 when done or refused, 0 on failure; `refused` is set when the
// deletion was declined.
int DeleteSelection(const EngineContext& ctx, int notify, int recordUndo, int* refused);
int CutSelection(const EngineContext& ctx, int recordUndo);
// WM_COPY: the selection, or the picture at the caret, onto the clipboard.
LRESULT OnCopy(const EngineContext& ctx);

// Inserts `length` characters at the caret (CR LF breaks paragraphs), measured against
// `wrapWidth` when `measure` is set: 1 done, 0 failure.
int InsertTextString(const EngineContext& ctx, LONG wrapWidth, int columnBlock, const WCHAR* text, LONG length,
                     int measure, int recordUndo);
// Where the last append left the caret: its line, column and x (with the view's horizontal
// origin it was taken at), and the line's width from its indent up to it (screen units). An append
// at the same place starts from them instead of measuring the line again; any other change to the
// document leaves them stale (`known` false).
struct AppendPoint {
  bool known = false;
  CellPos line{};
  WORD column = 0;
  LONG width = 0;
  LONG caretX = 0, origin = 0;
  RunStart run{};        // a run of the line before the point, where the next walk over its runs begins
  CaretWalk caretRun{};  // where the caret format's next walk begins
};
// InsertTextString measured against `wrapWidth`, with nothing recorded for undo, starting from
// and updating `point`: 1 done, 0 failure.
int AppendTextString(const EngineContext& ctx, LONG wrapWidth, const WCHAR* text, LONG length, AppendPoint* point);
// A tab put in at the caret (InsertTabCharacter, nothing recorded): one where the last append
// ended carries `point` past it, the tab's width being the caret's move. 1 done, 0 failure.
BOOL AppendTab(const EngineContext& ctx, AppendPoint* point);

// Mouse selection: a press places the caret (or starts a selection), a move with the button held
// extends it.
void OnLButtonDown(const EngineContext& ctx, POINT point);
void TrackMouseSelection(const EngineContext& ctx, WPARAM keyState, POINT point);
// 1 when a word was selected.
int SelectWordAndBlank(const EngineContext& ctx);

// Opens the in-place field editor on the caret's field with the typed character: 1 open, 0 refused.
BOOL StartFieldEdit(const EngineContext& ctx, WORD character);
// Writes the open editor's text into its field: 0 when the parent refused a value, else 1 (`redraw`
// set when the lines below must be drawn again).
BOOL CommitFieldEditText(const EngineContext& ctx, BOOL* redraw);
// Hides the editor, tells the parent and re-places the caret.
void EndFieldEdit(const EngineContext& ctx);
// Restores the area the editor covered, with the field's new text when committed.
void DrawFieldText(const EngineContext& ctx, BOOL committed, BOOL redrawAll);

// Paste from the clipboard at the caret: 1 done, 0 failure.
int OnPaste(const EngineContext& ctx);

}  // namespace richpane
