// What the editor asks of the file formats above it: the engine messages that read and write
// files, the RTF converter window's events, and RTF in and out of memory blocks. The editor knows
// the formats only through this table, which the formats layer registers as the library loads;
// without one no file format is known (the file messages answer 0, the memory blocks fail).
#pragma once
#include "engine_call.h"

namespace richpane {

enum : UINT {
  IWM_SAVETEXTFILE = 1214,
  IWM_SAVENATIVEFILE = 1215,
  IWM_SAVETEXTFILE2 = 1216,
  IWM_SAVETEXTFILE4 = 1254,
  IWM_SAVETEXTFILE8 = 1255,
  IWM_SAVETEXTFILE9 = 1256,
  IWM_SAVENATIVEFILE2 = 1601,
  IWM_INSERTTEXTFILE = 1044,
  IWM_INSERTNATIVEFILE = 1045,
  IWM_INSERTTEXTFILE2 = 1046,
  IWM_LOADTEXTFILE = 1155,
  IWM_LOADNATIVEFILE = 1156,
  IWM_LOADTEXTFILE2 = 1157,
  IWM_LOADNATIVEFILE2 = 1602,
  IWM_INSERTNATIVEFILE2 = 1611,
  IWM_READFIELDDATA = 1612,
  IWM_SAVERTFFILE = 1289,
  IWM_LOADRTFFILE = 1287,
  IWM_INSERTRTFFILE = 1288,
};
// The child id of the RTF converter window, whose events reach ConverterEventProc.
inline constexpr WORD kConverterWindowId = 0xCAD;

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
