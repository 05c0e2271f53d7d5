#include "format_commands.h"

namespace richpane {

namespace {

constexpr FileFormats kFormatCommands = {&SaveDocumentFile,
                                         &LoadFile,
                                         &InsertFile,
                                         &ReadFieldData,
                                         &ImportBeginMessage,
                                         &ImportEndMessage,
                                         &ConverterEventMessage,
                                         &ExportEditorBody,
                                         &ConverterEventProc,
                                         &ImportFromMemory,
                                         &ExportDocumentToMemory};

// Every binary that links the formats knows them before its first engine window reads a file.
struct Registration {
  Registration() { RegisterFileFormats(&kFormatCommands); }
} registration;

}  // namespace

const FileFormats& FormatCommands() { return kFormatCommands; }

}  // namespace richpane
