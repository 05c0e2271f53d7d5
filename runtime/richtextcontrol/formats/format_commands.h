// The file commands of the engine messages, which the formats layer registers with the editor
// (file_formats.h).
#pragma once
#include "records.h"
#include "editor/engine_call.h"
#include "editor/file_formats.h"
#include "engine_context.h"

namespace richpane {

// Writes the document for one of the save messages: wParam the open style, target the file name
// (for IWM_SAVENATIVEFILE2 the address of the caller's handle slot); nativeOptions go to the
// native writer. 1 saved, 0 not (cancelled, failed, or a field still edited in place).
LRESULT SaveDocumentFile(const EngineContext& ctx, UINT message, WPARAM wParam, LPARAM target, WORD nativeOptions);

// Replaces the document with a text or native file, or a native memory block (source): 1 loaded,
// 0 not. A source that cannot be read changes nothing.
LRESULT OpenDocumentFile(const EngineContext& ctx, UINT message, LPARAM source, WPARAM wParam);
// Inserts a text or native file, or a native memory block, at the caret: 1 inserted, 0 not.
LRESULT InsertDocumentFile(const EngineContext& ctx, UINT message, LPARAM source, WPARAM wParam);
// Merges the input-field definitions and values of a native document (a memory block with the
// flag 0x08): 1 when read.
LRESULT ReadFieldDataFile(const EngineContext& ctx, LPARAM source, WPARAM flags);

// The rows of the load, insert and field-data messages.
LRESULT LoadFile(const EngineCall& call);
LRESULT InsertFile(const EngineCall& call);
LRESULT ReadFieldData(const EngineCall& call);
// The answer to one event of the RTF converter window during an import.
LRESULT ConverterEventProc(const EngineContext& ctx, WORD event);

// A header or footer editor's part of its main editor's RTF import: its import state begun and
// ended, and the events routed to it (wParam the event).
LRESULT ImportBeginMessage(const EngineCall& call);
LRESULT ImportEndMessage(const EngineCall& call);
LRESULT ConverterEventMessage(const EngineCall& call);

// A header or footer editor writes its body for its main editor's RTF export (lParam the request).
LRESULT ExportEditorBody(const EngineCall& call);

// Imports the terminated UTF-16 RTF text of a movable block at the caret: 1 done (whatever the
// converter found), 0 when the block cannot be locked or the converter window cannot be made.
BOOL ImportFromMemory(const EngineContext& ctx, HGLOBAL block);
// The document, or with `selectionOnly` the selection, exported as RTF into a new movable block
// (all fields written); null on failure.
HGLOBAL ExportDocumentToMemory(const EngineContext& ctx, BOOL selectionOnly);

// The table of the above that the formats register with the editor.
const FileFormats& FormatCommands();

// The window procedure of the RTF converter class "DEZID" that imports and exports create.
LRESULT CALLBACK ConverterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
