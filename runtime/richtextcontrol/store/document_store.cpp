/*
 * Sets up an engine window's document state and takes it down again. BuildDocumentStore brings up
 * the heap, the global blocks and one block each of line and run cells, resets the caret, view and
 * selection, sets the page geometry and then hands over to InitDocumentContent. The order matters:
 * the cell blocks live in the heap, and the content is built from the page and caret values
 * already stored. ReleaseDocumentStore gives everything back, the heap last.
 */
#include "document_store.h"

#include "caret_states.h"
#include "devices.h"
#include "document_content.h"
#include "library.h"
#include "notify.h"
#include "qvbase.h"
#include "text_heap.h"

#include <cstring>

namespace richpane {

namespace {

constexpr WORD kFreeCellMark = 1;  // the next-offset word of a free line or run cell

// One block of `cells` cells of `cellSize` bytes in the heap, every cell but cell 0 marked free,
// and its table with the one entry.
bool BuildBlock(TextHeap* heap, WORD cells, WORD cellSize, HGLOBAL* table) {
  TextHandle handle = TextHeapAlloc(heap, DWORD(cells) * cellSize);
  auto* cellsBase = static_cast<BYTE*>(TextHeapLock(heap, handle));
  if (!cellsBase) return false;
  std::memset(cellsBase, 0, size_t(cells) * cellSize);
  // The mark goes into bytes 2 and 3 of a cell. Cell 0 keeps its zeroes and is not free, so the
  // table entry below is given cells - 1, which is 408 for a line block of 409 cells.
  for (WORD i = 1; i < cells; ++i) std::memcpy(cellsBase + size_t(i) * cellSize + 2, &kFreeCellMark, 2);
  TextHeapUnlock(heap, handle);
  *table = GlobalAlloc(GMEM_MOVEABLE, sizeof(BlockTableEntry));
  auto* entry = *table ? static_cast<BlockTableEntry*>(GlobalLock(*table)) : nullptr;
  if (!entry) return false;
  *entry = BlockTableEntry{handle, cells, WORD(cells - 1)};
  GlobalUnlock(*table);
  return true;
}

// Accepts a handle that was never allocated and nulls it, so a second call does nothing.
void FreeGlobal(HGLOBAL* block) {
  if (*block) GlobalFree(*block);
  *block = nullptr;
}

constexpr int kHeaderEditorId = 0xCA9, kFooterEditorId = 0xCAA;
constexpr SIZE_T kEmptyFieldTableSize = 12;  // one empty entry

// Header and footer editors speak through their parent and use its field table.
bool CreateFieldTable(const EngineContext& ctx) {
  EditState* state = ctx.state;
  int id = ctx.window ? GetDlgCtrlID(ctx.window) : 0;
  state->headerEditor = state->footerEditor = nullptr;
  // These two leave before the allocation, so document->fieldTable is not touched for them.
  if (id == kHeaderEditorId || id == kFooterEditorId) {
    state->mainEditor = GetParent(ctx.window);
    return true;
  }
  state->mainEditor = ctx.window;
  ctx.document->fieldTable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kEmptyFieldTableSize);
  // Counted in bytes, not entries: FieldValueById divides it by the entry size.
  state->fieldTableSize = WORD(kEmptyFieldTableSize);
  return ctx.document->fieldTable != nullptr;
}

WORD ToUnits(LONG device, const EditState* state, WORD dpi) {
  return WORD(DeviceToUnits(device, state->unitsPerInch, dpi));
}

}  // namespace

BOOL BuildDocumentStore(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  EditState* state = ctx.state;
  Selection* selection = ctx.selection;
  // Spacing and alignment survive the rebuild and are written back below, while the caret's style,
  // colour and font go to 0.
  const BYTE kept[2] = {state->caretSpacing, state->caretAlignment};
  PageMetricsRecord own;
  if (!metrics) {
    GetPageMetrics(state->deviceIndex, &own);
    metrics = &own;
  }
  std::memset(state->documentInfo, 0, sizeof(state->documentInfo));
  // A shared heap is neither initialised here nor freed on release. A failed initialisation is
  // reported and the build goes on.
  if (!(state->transientFlags & kTransientSharedHeap) && !TextHeapInit(ctx.heap, ctx.window)) {
    state->stateFlags &= ~kStateReady;
    NotifyParent(ctx.window, IWN_SWAPCREATEFAILED, state);
  }
  state->heap = ctx.heap;
  state->documentInfo[9] = 1;
  state->documentInfo[10] = DWORD(kInkweaveVersion);
  if (!(state->stateFlags & kStateMinimalEditor) &&
      !(ctx.document->reserveBlock = GlobalAlloc(GMEM_MOVEABLE, kReserveBlockSize)))
    return 0;
  // 512 bytes hold 128 LONG widths, the charWidthCapacity set below, so the two must change
  // together.
  ctx.document->charWidths = static_cast<LONG*>(HostAlloc(512));
  constexpr size_t kJustifyTableSize = 20 + 128 * 20;  // the header and 128 entries
  ctx.document->workBuffer = HostAlloc(kJustifyTableSize);
  if (!ctx.document->charWidths || !ctx.document->workBuffer) return 0;
  // An empty justification table: the layout reads it before it measures its first justified line.
  std::memset(ctx.document->workBuffer, 0, kJustifyTableSize);
  if (!CreateFieldTable(ctx)) return 0;
  state->charWidthCapacity = 128;
  state->justifyCapacity = 128;  // the work buffer is the justification table
  if (!BuildBlock(ctx.heap, kLineCells, 40, &ctx.document->lineBlockTable) ||
      !BuildBlock(ctx.heap, kRunCells, 12, &ctx.document->runBlockTable))
    return 0;
  state->lineBlockCount = state->runBlockCount = 1;
  ctx.document->lineBlocksFullBelow = ctx.document->runBlocksFullBelow = 0;
  ctx.document->lineScanBlock = ctx.document->lineScanStart = 0;
  state->caretPage = 0;
  state->pageCount = 1;
  state->lineCount = 1;
  state->viewTopLow = state->viewTopHigh = 0;
  state->caretLineOffset = state->caretLineBlock = 0;
  state->caretY = 0;
  state->caretColumn = 0;
  state->caretX = 0;
  state->caretLine = 0;
  state->viewOffsetLow = state->viewOffsetHigh = 0;
  state->topLinePart = 0;
  state->viewOnlyTopOffset = 0;
  state->horizontalOrigin = 0;
  state->tabTableAnnounce = 0;
  state->selectionMode = 0;
  state->caretRunKind = 0;
  state->caretStyle = state->caretColour = 0;
  state->caretFont = 0;
  state->caretSpacing = kept[0];
  state->caretAlignment = kept[1];
  state->caretWidth = 2;
  state->modeFlags &= ~kModeProtectedField;
  // Clears bits 0x0080 and 0x0002 and sets 0x0004; the other transient flags stay.
  state->transientFlags = WORD((state->transientFlags & 0xFF7D) | 0x0004);
  // Keeps only the flags in 0x32E0, since 0x0002 passes the first mask but is cleared at the end,
  // and sets 0x0001, 0x0004 and 0x0010. A value of 0xFFFF becomes 0x32F5.
  state->stateFlags = WORD(((state->stateFlags & 0x32E2) | 0x0015) & ~0x0002);
  // The segments must go before the selection is overwritten, which would lose the pointer to
  // them.
  FreeSegments(selection->segments);
  *selection = Selection{};
  const PageMetrics& m = metrics->metrics;
  state->topMargin = WORD(m.offsetY);
  state->leftMargin = WORD(m.offsetX);
  state->textWidth = WORD(m.printable.right - m.printable.left);
  state->textHeight = WORD(m.printable.bottom - m.printable.top);
  // Each measure is converted from the device value stored just above, with the resolution of its
  // own axis.
  state->topMarginUnits = ToUnits(state->topMargin, state, m.dpiY);
  state->leftMarginUnits = ToUnits(state->leftMargin, state, m.dpiX);
  state->textWidthUnits = ToUnits(state->textWidth, state, m.dpiX);
  state->textHeightUnits = ToUnits(state->textHeight, state, m.dpiY);
  // The defaults scale the page just set; the first run takes the caret format just reset.
  return InitDocumentContent(ctx, metrics);
}

// The character-width and work buffers and the colour table are freed with the store, always.
void ReleaseDocumentStore(const EngineContext& ctx) {
  EditState* state = ctx.state;
  // The device contexts are left alone while a print job is still running.
  if (RunningPrintJobs() <= 0) DeleteDeviceDCs(state->deviceIndex);
  HostFree(ctx.document->charWidths);
  HostFree(ctx.document->workBuffer);
  ctx.document->charWidths = nullptr;
  ctx.document->workBuffer = nullptr;
  // The content is freed while the block tables and the heap it is reached through still exist.
  FreeDocumentContent(ctx.document, ctx.heap);
  FreeGlobal(&ctx.document->reserveBlock);
  FreeGlobal(&ctx.document->fieldTable);
  FreeGlobal(&ctx.document->runBlockTable);
  FreeGlobal(&ctx.document->lineBlockTable);
  if (!(state->transientFlags & kTransientSharedHeap) && !TextHeapFreeAll(ctx.heap))
    NotifyParent(ctx.window, IWN_SWAPDELETEFAILED, state);
}

}  // namespace richpane
