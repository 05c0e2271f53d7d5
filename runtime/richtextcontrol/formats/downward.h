// What the formats layer offers the editor below it: the file commands of the engine messages.
#pragma once
#include "records.h"

namespace richpane {

enum : UINT {
  IWM_SAVETEXTFILE = 1214, IWM_SAVENATIVEFILE = 1215, IWM_SAVETEXTFILE2 = 1216, IWM_SAVETEXTFILE4 = 1254,
  IWM_SAVETEXTFILE8 = 1255, IWM_SAVETEXTFILE9 = 1256, IWM_SAVENATIVEFILE2 = 1601,
};

// Writes the document for one of the save messages: wParam the open style, target the file name
// (for IWM_SAVENATIVEFILE2 the address of the caller's handle slot); nativeOptions go to the
// native writer. 1 saved, 0 not (cancelled, failed, or a field still edited in place).
LRESULT SaveDocumentFile(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                         UINT message, WPARAM wParam, LPARAM target, WORD nativeOptions);

// Imports the terminated UTF-16 RTF text of a movable block at the caret: 1 done (whatever the
// converter found), 0 when the block cannot be locked or the converter window cannot be made.
int ImportFromMemory(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                     const PageMetrics* metrics, HGLOBAL block);
// The document, or with `selectionOnly` the selection, exported as RTF into a new movable block
// (all fields written); null on failure.
HGLOBAL ExportDocumentToMemory(HWND window, Document* document, EditState* state, TextHeap* heap,
                               const Selection* selection, BOOL selectionOnly);

}  // namespace richpane
