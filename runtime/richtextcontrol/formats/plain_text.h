// Plain text out of a document through the host's text writer, in text code 2, 4, 8 or 9.
#pragma once
#include "windows.h"

#include "records.h"
#include "engine_context.h"

namespace richpane {

// The memory pool of the control that hosts the engine window: its record is the window's
// "RTC" property, else its parent's. False without either.
bool FindControlPool(HWND window, HANDLE* pool, UINT64* poolTag);

// 0 saved, -1 no control record, -2 cannot open or write (the old file kept), -6 the file is in use.
LONG ExportPlainText(const EngineContext& ctx, WORD openStyle, const WCHAR* fileName, INT textCode);

// Reads a text file (its encoding told by its byte-order mark) into the document at the caret:
// 0 done, 0xFFFF nothing done (no control record, or the file cannot be opened), 0x1FFFF failed
// after the document was changed. Without metrics those of the window's device are used.
DWORD ImportPlainText(const EngineContext& ctx, const WCHAR* fileName);

}  // namespace richpane
