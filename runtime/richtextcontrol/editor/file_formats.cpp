/*
 * Holds one library-wide pointer to the table of format entry points. It starts at a table of
 * stubs answering 0 or null, so whoever calls through Formats before a registration gets a failure
 * result and needs no null test.
 */
#include "file_formats.h"

namespace richpane {

namespace {

LRESULT NoSave(const EngineContext&, UINT, WPARAM, LPARAM, WORD) { return 0; }
LRESULT NoRow(const EngineCall&) { return 0; }
LRESULT NoConverterEvent(const EngineContext&, WORD) { return 0; }
BOOL NoImport(const EngineContext&, HGLOBAL) { return 0; }
HGLOBAL NoExport(const EngineContext&, BOOL) { return nullptr; }

constexpr FileFormats kNoFormats = {&NoSave,           &NoRow,    &NoRow,   &NoRow, &NoRow, &NoRow, &NoRow, &NoRow,
                                    &NoConverterEvent, &NoImport, &NoExport};
const FileFormats* registered = &kNoFormats;

}  // namespace

void RegisterFileFormats(const FileFormats* formats) { registered = formats; }

const FileFormats& Formats() { return *registered; }

}  // namespace richpane
