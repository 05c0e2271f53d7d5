// Reads RTF into the document through the converter window: its events become fonts, colours,
// information, page setup, tab stops, indents, text and paragraph breaks at the caret.
#pragma once
#include "converter.h"
#include "format_commands.h"
#include "document_records.h"
#include "view.h"
#include "engine_context.h"

namespace richpane {

// IMPORT_FLAGS
enum : WORD {
  kImportInserting = 0x0001,
  kImportParagraphTabs = 0x0002,
  kImportPageSetupPending = 0x0004,
  kImportInInstruction = 0x0008,
  kImportInResult = 0x0010,
  kImportCellEnded = 0x0020,  // a table cell ended: a tab goes before what follows in its row
  kImportInHeader = 0x0040,
  kImportInFooter = 0x0080,
  kImportFieldDirty = 0x0100,
  kImportIgnorable = 0x1000,
  kImportMultiLineField = 0x2000,
  kImportListText = 0x4000,
  kImportInsertFailed = 0x8000,  // text, a break or a field could not be inserted
};

struct ImportFontEntry {
  SHORT number;
  SHORT family;
  SHORT nameLength;
  WCHAR name[34];
  SHORT charset;
};
static_assert(sizeof(ImportFontEntry) == 76);

// The import state inside the engine window's edit state, from +1416 on; meaningful only between
// BeginImport and EndImport.
struct ImportState {
  struct FontList* fonts;             // +1416
  ProgressRecord progress;            // +1424
  HGLOBAL instruction;                // +1672, terminated
  HGLOBAL result;                     // +1680, its length in resultRun.count
  HGLOBAL output;                     // +1688, the memory export's block
  HGLOBAL colourMap;                  // +1696
  ConverterRunRecord instructionRun;  // +1704
  ConverterRunRecord resultRun;       // +1752
  BYTE reserved1800[18];
  WORD highestColour;  // +1818
  BYTE reserved1820[4];
  HWND converter;  // +1824
  BYTE reserved1832[2];
  SHORT headerSkip, footerSkip, styleSheetDepth, fieldDepth;                       // +1834
  WORD hexadecimal;                                                                // +1842
  WORD flags;                                                                      // +1844
  WORD paperWidth, paperHeight, marginLeft, marginTop, marginRight, marginBottom;  // +1846, twips
  BYTE nextTabKind;                                                                // +1858
  BYTE reserved1859;
  WORD fieldWidth;  // +1860
  BYTE reserved1862[2];
  HDC informationDc;  // +1864
};
inline constexpr size_t kImportStateAt = 1416;
static_assert(sizeof(ProgressRecord) == 248 && offsetof(ImportState, instruction) == 1672 - kImportStateAt &&
              offsetof(ImportState, colourMap) == 1696 - kImportStateAt &&
              offsetof(ImportState, instructionRun) == 1704 - kImportStateAt &&
              offsetof(ImportState, resultRun) == 1752 - kImportStateAt &&
              offsetof(ImportState, highestColour) == 1818 - kImportStateAt &&
              offsetof(ImportState, converter) == 1824 - kImportStateAt &&
              offsetof(ImportState, headerSkip) == 1834 - kImportStateAt &&
              offsetof(ImportState, flags) == 1844 - kImportStateAt &&
              offsetof(ImportState, paperWidth) == 1846 - kImportStateAt &&
              offsetof(ImportState, nextTabKind) == 1858 - kImportStateAt &&
              offsetof(ImportState, fieldWidth) == 1860 - kImportStateAt &&
              offsetof(ImportState, informationDc) == 1864 - kImportStateAt &&
              kImportStateAt + sizeof(ImportState) == 1872);

ImportState* ImportOf(EditState* state);

// A file loaded (insert 0, the caller emptied the document) or inserted at the caret: 0, 0xFFFB
// not RTF, 0xFFFF the file cannot be opened or the converter window cannot be made, 0x1FFFF
// something read could not be inserted (what was inserted stays).
DWORD ImportFromFile(const EngineContext& ctx, const WCHAR* fileName, BOOL insert);
void BeginImport(EditState* state, const PageMetrics* metrics, HWND converter, BOOL insert);
void EndImport(EditState* state, BOOL display, BOOL wrap);

}  // namespace richpane
