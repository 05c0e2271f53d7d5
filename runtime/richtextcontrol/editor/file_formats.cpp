#include "file_formats.h"

namespace richpane {

namespace {

LRESULT NoSave(HWND, Document*, EditState*, TextHeap*, Selection*, UINT, WPARAM, LPARAM, WORD) { return 0; }
LRESULT NoRow(const EngineCall&) { return 0; }
LRESULT NoConverterEvent(HWND, Document*, EditState*, TextHeap*, Selection*, WORD) { return 0; }
BOOL NoImport(HWND, Document*, EditState*, TextHeap*, Selection*, const PageMetrics*, HGLOBAL) { return 0; }
HGLOBAL NoExport(HWND, Document*, EditState*, TextHeap*, const Selection*, BOOL) { return nullptr; }

constexpr FileFormats kNoFormats = {&NoSave,           &NoRow,    &NoRow,   &NoRow, &NoRow, &NoRow, &NoRow, &NoRow,
                                    &NoConverterEvent, &NoImport, &NoExport};
const FileFormats* registered = &kNoFormats;

}  // namespace

void RegisterFileFormats(const FileFormats* formats) { registered = formats; }

const FileFormats& Formats() { return *registered; }

}  // namespace richpane
