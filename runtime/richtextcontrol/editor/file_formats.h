// What the editor asks of the file formats above it: the engine messages that read and write
// files, the RTF converter window's events, and RTF in and out of memory blocks. The editor knows
// the formats only through this table, which the formats layer registers as the library loads;
// without one no file format is known (the file messages answer 0, the memory blocks fail).
#pragma once
#include "engine_call.h"
#include "layout/engine_message_ids.h"

namespace richpane {

struct FileFormats {
  // The save messages: wParam the open style, target the file name; 1 saved, 0 not.
  using SaveFile = LRESULT(const EngineContext& context, UINT message, WPARAM wParam, LPARAM target,
                           WORD nativeOptions);
  SaveFile* saveFile;
  // The rows of the load, insert and field-data messages.
  LRESULT (*loadFile)(const EngineCall& call);
  LRESULT (*insertFile)(const EngineCall& call);
  LRESULT (*readFieldData)(const EngineCall& call);
  // A header or footer editor's part of its main editor's RTF import and export.
  LRESULT (*importBegin)(const EngineCall& call);
  LRESULT (*importEnd)(const EngineCall& call);
  LRESULT (*converterEvent)(const EngineCall& call);
  LRESULT (*exportBody)(const EngineCall& call);
  // One event of the RTF converter window during an import.
  using ConverterEventProc = LRESULT(const EngineContext& context, WORD event);
  ConverterEventProc* converterEventProc;
  // RTF text of a movable block imported at the caret: 1 done, 0 not.
  using ImportFromMemory = BOOL(const EngineContext& context, HGLOBAL block);
  ImportFromMemory* importFromMemory;
  // The document or the selection exported as RTF into a new movable block; null on failure.
  using ExportToMemory = HGLOBAL(const EngineContext& context, BOOL selectionOnly);
  ExportToMemory* exportToMemory;
};

// The table stays the caller's; a later registration replaces an earlier one.
void RegisterFileFormats(const FileFormats* formats);
const FileFormats& Formats();

}  // namespace richpane
