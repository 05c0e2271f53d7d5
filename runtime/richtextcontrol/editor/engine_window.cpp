/*
 * Sets an engine window up and takes it down again. OnCreate allocates one zeroed data block,
 * hangs it on window long 0, fills the EditState from the display, the mark bitmaps and the style
 * bits, and then has InitDocumentStore build and finish the store. FreeDocumentStore lets go of
 * drawing objects, child windows, undo list and borrowed field table before the store itself.
 * OnSize works only once kStateReady is set; it turns client pixels into the logical view
 * rectangle and fits caret, preview or panes to it.
 */
#include "engine_window.h"

#include "caret_format.h"
#include "caret_states.h"
#include "cells.h"
#include "devices.h"
#include "document_defaults.h"
#include "document_store.h"
#include "downward.h"
#include "engine_steps.h"
#include "layout/downward.h"
#include "layout/layout_observer.h"
#include "layout/view.h"
#include "library.h"
#include "mark_bitmaps.h"
#include "panes.h"
#include "print_dialogs.h"
#include "qvbase.h"
#include "text_heap.h"
#include "undo_list.h"
#include "win32/profile.h"

#include <algorithm>

namespace richpane {

namespace {

constexpr DWORD kStyleMinimal = 0x10, kStyleSharedHeap = 0x20, kStyleEditorGrows = 0x40, kStyleViewer = 0x80,
                kStyleInputOffers = 0x100, kStyleUndo = 0x200, kStyleMultiLineField = 0x400, kStyleHeaderFooter = 0x800;
constexpr SHORT kUndoDepth = 10;

// The editor's answers to what the layout announces.
constexpr LayoutObserver kEditorObserver = {&AdjustUndoForLineInsert, &AdjustUndoForLineRemove, &CommitFieldEdit,
                                            &FollowFieldEditor,       &MoveFieldEditor,         &RunPrintAbortDialog};

// Gives the bit the value of on and leaves the others alone: 0x0281 with bit 0x0080 off becomes
// 0x0201.
void CopyBit(WORD& word, WORD bit, bool on) { word = WORD(on ? word | bit : word & ~bit); }

// A missing mark bitmap leaves its BITMAP zeroed, so its width and height are stored as 0.
void MarkSizes(EditState* state) {
  BITMAP tab{}, line{};
  if (HBITMAP mark = TabMarkBitmap()) GetObjectW(mark, sizeof tab, &tab);
  if (HBITMAP mark = LineMarkBitmap()) GetObjectW(mark, sizeof line, &line);
  state->tabMarkWidth = BYTE(tab.bmWidth);
  state->tabMarkHeight = BYTE(tab.bmHeight);
  state->lineMarkWidth = BYTE(line.bmWidth);
  state->lineMarkHeight = BYTE(line.bmHeight);
}

// Has to run before TakeStyle, which uses horizontalRange as the upper end of the horizontal
// scroll range.
void ReadDisplayMeasures(HWND window, EditState* state) {
  HDC dc = GetDrawingDc(window, state);
  // Twelve points at the display's resolution: 96 dots per inch give 96 * 12 / 72 = 16.
  state->baseLineHeight = WORD((GetDeviceCaps(dc, LOGPIXELSY) * 12 / 72) & 0xFF);
  // Twenty-two inches of display width, 2112 at 96 dots per inch.
  state->horizontalRange = WORD(GetDeviceCaps(dc, LOGPIXELSX) * 22);
  ReleaseDrawingDc(window, state, dc);
}

// Style bits go through CopyBit, so a bit absent from the style also clears its flag.
void TakeStyle(HWND window, EditState* s, DWORD style) {
  s->modeFlags &= ~kModeCutExchange;
  s->windowFlags |= kWindowTypingReplaces;
  CopyBit(s->modeFlags, kModeInputNotifications, style & kStyleInputOffers);
  s->clipRegion = CreateRectRgnIndirect(&s->viewRect);
  s->lowestResources = -1;
  s->windowFlags |= 0x0101;
  CopyBit(s->stateFlags, kStateOwnVerticalBar, style & WS_VSCROLL);
  if (style & WS_VSCROLL) SetScrollRange(window, SB_VERT, 0, 100, FALSE);
  CopyBit(s->stateFlags, kStateOwnHorizontalBar, style & WS_HSCROLL);
  if (style & WS_HSCROLL) SetScrollRange(window, SB_HORZ, 0, s->horizontalRange, FALSE);
  CopyBit(s->modeFlags, kModeUndo, style & kStyleUndo);
  CopyBit(s->windowFlags, kWindowHeaderFooter, style & kStyleHeaderFooter);
  // A minimal editor takes the growing and multi-line bits and is not a clipboard viewer; a full
  // editor takes the viewer bit and disregards the other two.
  if (style & kStyleMinimal) {
    CopyBit(s->transientFlags, kTransientEditorGrows, style & kStyleEditorGrows);
    CopyBit(s->modeFlags, kModeMultiLineField, style & kStyleMultiLineField);
    s->stateFlags |= kStateMinimalEditor;
    s->transientFlags &= ~kTransientClipboardViewer;
    s->endMark = ' ';
  } else {
    s->stateFlags &= ~kStateMinimalEditor;
    CopyBit(s->transientFlags, kTransientClipboardViewer, style & kStyleViewer);
    s->marginCursor = LoadCursorW(nullptr, IDC_ARROW);
    s->endMark = 164;
  }
}

WORD DecimalSeparator() {
  WCHAR text[4];
  // The buffer holds three characters and the terminator; the comma is the default when the
  // profile has no entry.
  GetProfileStringW(u"intl", u"sDecimal", u",", text, 4);
  return text[0];
}

// Steps of the set-up that the store's own build does not do: the creation date, the undo list,
// a saved class cursor, the header and footer editors, the first announcements.
BOOL FinishDocumentStore(const EngineContext& ctx) {
  EditState* s = ctx.state;
  auto* date = reinterpret_cast<TextHandle*>(&s->documentInfo[6]);
  StampSaveDate(ctx.heap, date);
  // Without kModeUndo no list is made here, which is why FreeDocumentStore tests the pointer
  // before it destroys the list.
  if (s->modeFlags & kModeUndo) {
    auto* list = new CUndoList(ctx);
    if (!list) return 0;
    list->SetDepth(kUndoDepth);
    ctx.document->undoList = list;
  }
  if (s->stateFlags & kStateCursorSaved) {
    SetClassLongPtrW(ctx.window, GCLP_HCURSOR, LONG_PTR(s->savedClassCursor));
    s->stateFlags &= ~kStateCursorSaved;
  }
  if (s->windowFlags & kWindowHeaderFooter) {
    // Panes that are still shown are closed before new ones are made. SetWindowLongW alone does
    // not refresh the frame, so SetWindowPos follows with SWP_FRAMECHANGED to make the restored
    // style bits take effect.
    if (s->windowFlags & kWindowPanesShown) {
      SetWindowLongW(ctx.window, GWL_STYLE, LONG(DWORD(GetWindowLongW(ctx.window, GWL_STYLE)) | s->savedStyle));
      s->windowFlags &= ~(kWindowPanesShown | kWindowPaneBits | kWindowFooterFocus);
      SetWindowPos(ctx.window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
      RepaintView(ctx.window, s, 1);
      SetFocus(ctx.window);
      s->stateFlags |= 0x0090;
      UpdateCaret(ctx);
    }
    CreateHeaderFooterPanes(ctx);
  }
  s->windowFlags &= ~kWindowPaneBits;
  // The parent's handlers run inside NotifyParent and may destroy this window or give it another
  // block. The handle is remembered so that s is used again only if the window still exists and
  // still carries the same block.
  HGLOBAL block = HGLOBAL(GetWindowLongPtrW(ctx.window, 0));
  for (UINT code : {IWN_FONTFACE, IWN_CHARFORMAT, IWN_DOCUMENTCREATED, IWN_NEWDOCUMENT})
    NotifyParent(ctx.window, code, s);
  if (!IsWindow(ctx.window) || !GetWindowLongPtrW(ctx.window, 0) || HGLOBAL(GetWindowLongPtrW(ctx.window, 0)) != block)
    return 0;
  // -1 marks the tab table as not yet announced; OnSize sends it at the first size it accepts and
  // then stores 0.
  s->tabTableAnnounce = -1;
  UpdateCaretFormat(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLine,
                    s->caretLineBlock, s->caretLineOffset, 1, 0);
  PaginationState& p = s->pagination;
  p.bodyHeight = s->textHeight;
  p.lastLineToRepaint = -1;
  // Block, offset and line go to zero together with the restart flag, so pagination begins again
  // at the start of the document.
  p.restartBlock = p.restartOffset = 0;
  p.restartLine = 0;
  // A hundredth of the lines, but at least 1: 250 lines give a step of 2, 40 lines a step of 1 and
  // not 0.
  p.progressStep = std::max<LONG>(1, LONG(s->lineCount / 100));
  p.flags = WORD((p.flags & ~kPaginationComplete) | kPaginationRestart);
  p.page = 0;
  return 1;
}

}  // namespace

HDC GetDrawingDc(HWND window, const EditState* state) {
  if (state->windowFlags & kWindowFixedDc) return state->fixedPaintDc;
  if (state->suppliedPaintDc) return state->suppliedPaintDc;
  return GetDC(window);
}

// Finds out by comparison whether the DC came from GetDC, so fixedPaintDc and suppliedPaintDc must
// not change between GetDrawingDc and this call.
void ReleaseDrawingDc(HWND window, const EditState* state, HDC dc) {
  if (dc != state->fixedPaintDc && dc != state->suppliedPaintDc) ReleaseDC(window, dc);
}

// If the block cannot be had, the slot stays untouched and the parent is notified with a null
// state. After any later failure the block stays on the window with kStateReady cleared, and
// OnSize returns early for it.
BOOL OnCreate(HWND window, HGLOBAL* slot, const CREATESTRUCTW* create) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(EditWindowData));
  auto* data = block ? static_cast<EditWindowData*>(GlobalLock(block)) : nullptr;
  if (!data) {
    if (block) GlobalFree(block);
    SetCursor(previous);
    NotifyParent(window, IWN_INITFAILED, nullptr);
    return 0;
  }
  *slot = block;
  SetWindowLongPtrW(window, 0, LONG_PTR(block));
  EditState* s = &data->state;
  int entry = AcquireDeviceEntry(create->hInstance, &s->deviceIndex);
  // Without a device entry the state is still filled in below, but the store is not built and the
  // creation ends in IWN_INITFAILED.
  if (entry < 0) s->deviceIndex = kNoDeviceEntry;
  if (entry == 1) {
    BOOL changed = FALSE;
    SetDefaultPrinter(EngineContext{window, &data->document, s}, s->deviceIndex, &changed);
  }
  DWORD style = DWORD(create->style);
  // Sharing takes both the style bit and a heap in lpCreateParams; if either is missing, the
  // window uses the heap inside its own block.
  bool shared = (style & kStyleSharedHeap) && create->lpCreateParams;
  CopyBit(s->transientFlags, kTransientSharedHeap, shared);
  TextHeap* heap = shared ? static_cast<TextHeap*>(create->lpCreateParams) : &data->heap;
  s->heap = heap;
  s->decimalChar = BYTE(DecimalSeparator());
  ReadDisplayMeasures(window, s);
  MarkSizes(s);
  TakeStyle(window, s, style);
  // IWN_INITDEFAULTS goes out once, from the document defaults the store build sets.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  // With 2540 units to the inch, one unit is a hundredth of a millimetre.
  s->unitsPerInch = 2540;
  s->displayFlags = WORD((s->displayFlags & 0xE08B) | 0x0008);
  // The brush belongs to the window class, so it applies to the other windows of that class too;
  // being a stock object, it needs no deletion.
  SetClassLongPtrW(window, GCLP_HBRBACKGROUND, LONG_PTR(GetStockObject(WHITE_BRUSH)));
  ObserveStore();
  RegisterLayoutObserver(&kEditorObserver);
  if (entry >= 0 && InitDocumentStore(EngineContext{window, &data->document, s, heap, &data->selection}, nullptr)) {
    SetCursor(previous);
    return 1;
  }
  s->stateFlags &= ~kStateReady;
  SetCursor(previous);
  NotifyParent(window, IWN_INITFAILED, s);
  return 0;
}

BOOL InitDocumentStore(const EngineContext& ctx, const PageMetricsRecord* metrics) {
  // The finishing steps need a built store, so they are skipped when the build fails.
  return BuildDocumentStore(ctx, metrics) && FinishDocumentStore(ctx);
}

void FreeDocumentStore(const EngineContext& ctx) {
  EditState* state = ctx.state;
  HDC dc = GetDrawingDc(ctx.window, state);
  // GDI does not delete an object that is selected into a DC, and a fixed or supplied DC outlives
  // this call, so the stock font replaces the current one and the clip region is taken out first.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SelectClipRgn(dc, nullptr);
  ReleaseDrawingDc(ctx.window, state, dc);
  for (HGDIOBJ* object :
       {reinterpret_cast<HGDIOBJ*>(&state->backgroundBrush), reinterpret_cast<HGDIOBJ*>(&state->fieldBrush),
        reinterpret_cast<HGDIOBJ*>(&state->fieldSnapshot)}) {
    if (*object) DeleteObject(*object);
    *object = nullptr;
  }
  // A child may already be gone, hence IsWindow; the handle is cleared either way. The flag is up
  // just while DestroyWindow sends its messages, so handlers can tell this teardown from other
  // changes.
  for (HWND* child : {&state->fieldEditor, &state->headerEditor, &state->footerEditor}) {
    if (IsWindow(*child)) {
      state->stateFlags |= kStateChildDestroying;
      DestroyWindow(*child);
      state->stateFlags &= ~kStateChildDestroying;
    }
    *child = nullptr;
  }
  state->windowFlags &= ~kWindowPaneBits;
  if (IsWindow(state->splitterPane)) ShowWindow(state->splitterPane, SW_HIDE);
  // The undo list and the caret states go while the document and its heap still exist;
  // ReleaseDocumentStore comes last.
  if (ctx.document->undoList) ctx.document->undoList->Destroy(1);
  ctx.document->undoList = nullptr;
  FreeCaretStates(ctx.document);
  // A header or footer editor makes no field table; one it was given is the body's.
  if (!ReturnBorrowedFieldTable(ctx.document) && state->mainEditor != ctx.window) ctx.document->fieldTable = nullptr;
  if (state->deviceIndex == kNoDeviceEntry) state->transientFlags |= kTransientSharedHeap;
  ReleaseDocumentStore(ctx);
}

void OnSize(const EngineContext& ctx, const PageMetricsRecord* metrics, UINT sizeType, ULONGLONG packedSize) {
  EditState* state = ctx.state;
  LONG width = LONG(DWORD(packedSize)), height = LONG(DWORD(packedSize >> 32));
  if (!(state->stateFlags & kStateReady) || (sizeType != SIZE_RESTORED && sizeType != SIZE_MAXIMIZED)) return;
  if (width < 1 || width > 31999 || height < 1 || height > 31999) return;
  HDC dc = GetDrawingDc(ctx.window, state);
  POINT size{width, height};
  // viewRect is kept in logical units, while the preview window and the panes further down are
  // placed with the unconverted pixels.
  DPtoLP(dc, &size, 1);
  ReleaseDrawingDc(ctx.window, state, dc);
  state->viewRect.right = size.x;
  state->viewRect.bottom = size.y;
  // Read as signed, a text width of zero or less means that none is set yet; it is then derived
  // from the view's width, once.
  if (SHORT(state->textWidth) <= 0) {
    PageMetricsRecord own;
    if (!metrics) GetPageMetrics(state->deviceIndex, &own), metrics = &own;
    const PageMetrics& m = metrics->metrics;
    LONGLONG scaled = LONGLONG(size.x) * m.ratioX * 10;
    // The ratio counts in thousandths and the result is cut toward zero: a width of 800 with
    // ratioX 1500 gives 12000005 / 10000 = 1200.
    state->textWidth = WORD(scaled >= 0 ? (scaled + 5) / 10000 : -((5 - scaled) / 10000));
    state->textWidthUnits = WORD(DeviceToUnits(SHORT(state->textWidth), state->unitsPerInch, m.dpiX));
  }
  CellPos caretLine{state->caretLineBlock, state->caretLineOffset};
  LineRecord line = ReadLine(ctx.document, ctx.heap, caretLine);
  ReleaseLockCaches(ctx.document, ctx.heap);
  if (state->tabTableAnnounce == -1) {
    NotifyTabTable(ctx, line);
    state->tabTableAnnounce = 0;
  }
  for (HGDIOBJ* object : {&state->cachedObjects[0], &state->cachedObject368}) {
    if (*object) DeleteObject(*object);
    *object = nullptr;
  }
  LONG lineHeight = line.heightAbove + line.heightBelow;
  // Keeps the caret line inside the view: with a height of 300, a line of 20 and caretY 290, the
  // caret moves to 280. A line taller than the view starts at 0. A picture being sized moves by
  // the same distance, taken before caretY is overwritten.
  if (!(state->modeFlags & kModeViewOnlyScrolling) && state->caretY + lineHeight > size.y) {
    SHORT moved = SHORT(lineHeight > size.y ? 0 : size.y - lineHeight);
    if (state->transientFlags & kTransientPictureSizing) {
      state->pictureFrame.top += moved - state->caretY;
      state->pictureFrame.bottom += moved - state->caretY;
    }
    state->caretY = moved;
    RepaintView(ctx.window, state, 0);
  }
  if (state->previewWindow) {
    MoveWindow(state->previewWindow, 0, 0, width, height, TRUE);
  } else if (state->windowFlags & kWindowPanesShown) {
    // A splitter outside 1 to height - 4 would lie out of reach, so it goes to the middle: a
    // height of 300 puts it at 150.
    if (state->splitterPosition < 1 || state->splitterPosition > height - 4)
      state->splitterPosition = SHORT(height / 2);
    LayoutHeaderFooterPanes(state, width, height);
  } else {
    ShowCaretPosition(ctx.window, state);
    if (state->modeFlags & kModeViewOnlyScrolling) UpdateCaret(ctx);
  }
}

}  // namespace richpane
