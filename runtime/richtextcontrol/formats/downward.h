// What the formats layer offers the editor below it: the file commands of the engine messages.
#pragma once
#include "records.h"
#include "editor/engine_call.h"

namespace richpane {

enum : UINT {
  IWM_SAVETEXTFILE = 1214, IWM_SAVENATIVEFILE = 1215, IWM_SAVETEXTFILE2 = 1216, IWM_SAVETEXTFILE4 = 1254,
  IWM_SAVETEXTFILE8 = 1255, IWM_SAVETEXTFILE9 = 1256, IWM_SAVENATIVEFILE2 = 1601,
  IWM_INSERTTEXTFILE = 1044, IWM_INSERTNATIVEFILE = 1045, IWM_INSERTTEXTFILE2 = 1046, IWM_LOADTEXTFILE = 1155,
  IWM_LOADNATIVEFILE = 1156, IWM_LOADTEXTFILE2 = 1157, IWM_LOADNATIVEFILE2 = 1602, IWM_INSERTNATIVEFILE2 = 1611,
  IWM_READFIELDDATA = 1612, IWM_SAVERTFFILE = 1289, IWM_LOADRTFFILE = 1287, IWM_INSERTRTFFILE = 1288,
};
// The child id of the RTF converter window, whose events reach ConverterEventProc.
inline constexpr WORD kConverterWindowId = 0xCAD;

// Writes the document for one of the save messages: wParam the open style, target the file name
// (for IWM_SAVENATIVEFILE2 the address of the caller's handle slot); nativeOptions go to the
// native writer. 1 saved, 0 not (cancelled, failed, or a field still edited in place).
LRESULT SaveDocumentFile(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                         UINT message, WPARAM wParam, LPARAM target, WORD nativeOptions);

// Replaces the document with a text or native file, or a native memory block (source): 1 loaded,
// 0 not. A source that cannot be read changes nothing.
LRESULT OpenDocumentFile(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                         UINT message, LPARAM source, WPARAM wParam);
// Inserts a text or native file, or a native memory block, at the caret: 1 inserted, 0 not.
LRESULT InsertDocumentFile(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                           UINT message, LPARAM source, WPARAM wParam);
// Merges the input-field definitions and values of a native document (a memory block with the
// flag 0x08): 1 when read.
LRESULT ReadFieldDataFile(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                          LPARAM source, WPARAM flags);

// The rows of the load, insert and field-data messages.
LRESULT LoadFile(const EngineCall& call);
LRESULT InsertFile(const EngineCall& call);
LRESULT ReadFieldData(const EngineCall& call);
// The answer to one event of the RTF converter window during an import.
LRESULT ConverterEventProc(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                           WORD event);

// A header or footer editor's part of its main editor's RTF import: its import state begun and
// ended, and the events routed to it (wParam the event).
LRESULT ImportBeginMessage(const EngineCall& call);
LRESULT ImportEndMessage(const EngineCall& call);
LRESULT ConverterEventMessage(const EngineCall& call);

// A header or footer editor writes its body for its main editor's RTF export (lParam the request).
LRESULT ExportEditorBody(const EngineCall& call);

// Imports the terminated UTF-16 RTF text of a movable block at the caret: 1 done (whatever the
// converter found), 0 when the block cannot be locked or the converter window cannot be made.
BOOL ImportFromMemory(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                      const PageMetrics* metrics, HGLOBAL block);
// The document, or with `selectionOnly` the selection, exported as RTF into a new movable block
// (all fields written); null on failure.
HGLOBAL ExportDocumentToMemory(HWND window, Document* document, EditState* state, TextHeap* heap,
                               const Selection* selection, BOOL selectionOnly);

// The window procedure of the RTF converter class "DEZID" that imports and exports create.
LRESULT CALLBACK ConverterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
