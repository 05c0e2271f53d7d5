// Writes a document as RTF through the converter window: fonts, colours, information, page,
// header and footer bodies, then the body line by line.
#pragma once
#include "converter.h"
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

struct ProgressRecord;

enum : WORD { kExportAllFields = 0x1, kExportSelection = 0x2 };

// What one editor's body is written with: the converter, the RTF numbers of its fonts, the
// writer messages' wParam and, for a selection, a copy of it.
struct ExportRequest {
  HWND converter;
  const WORD* map;
  const void* unused;
  WORD wParam;
  WORD flags;
  BYTE carried[4];
  Selection selection;
};
static_assert(sizeof(ExportRequest) == 56 && offsetof(ExportRequest, map) == 8 &&
              offsetof(ExportRequest, wParam) == 24 && offsetof(ExportRequest, flags) == 26 &&
              offsetof(ExportRequest, selection) == 32);

// 0 written, 0xFFFE failed (the old file kept), 0xFFFA the target is in use.
WORD ExportDocument(const EngineContext& ctx, const WCHAR* fileName, BOOL selectionOnly);
// 1 written, 0 when a writer message failed.
BOOL ExportBody(const EngineContext& ctx, ProgressRecord* progress, const ExportRequest* request);

}  // namespace richpane
