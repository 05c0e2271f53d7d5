/*
 * Links the layout to its neighbours through two tables of functions: one it hands to the store,
 * one it calls for the editor.
 */
#include "layout_observer.h"

#include "caret_format.h"
#include "downward.h"
#include "store_observer.h"

namespace richpane {

namespace {

constexpr StoreObserver kLayoutObserver = {&MeasureLineHeight, &UpdateCaretFormat};

void NoLineSplit(Document*, LONG, LONG, WORD, LONG) {}
void NoLinesJoined(Document*, LONG, LONG, LONG, BOOL) {}
// Answers 1 so that callers go on when no field edit can be pending.
BOOL NoFieldEdit(const EngineContext&, BOOL) { return 1; }
LONG NoFieldEditor(const EngineContext&) { return 0; }
void NoFieldEditorMove(HWND, LONG, LONG) {}
void NoPrintDialog(HWND, EditState*, const PrintJobInfo*, BOOL) {}

constexpr LayoutObserver kNothingAbove = {&NoLineSplit,   &NoLinesJoined,     &NoFieldEdit,
                                          &NoFieldEditor, &NoFieldEditorMove, &NoPrintDialog};
// Starting with the empty table spares callers a null check, so a registered table must be
// non-null and outlive its use.
const LayoutObserver* registered = &kNothingAbove;

}  // namespace

void RegisterLayoutObserver(const LayoutObserver* observer) { registered = observer; }

const LayoutObserver& LayoutObservers() { return *registered; }

void ObserveStore() { RegisterStoreObserver(&kLayoutObserver); }

}  // namespace richpane
