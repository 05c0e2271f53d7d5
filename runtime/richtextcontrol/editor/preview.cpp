/*
 * Print preview is drawn by a child frame laid over the editor, holding a control panel and a
 * monitor window. TogglePreview opens and closes the frame; creating it allocates one shared
 * PreviewFrameData block, then makes the panel and the monitor, which keep handles to that block
 * and to the engine's data. Input in the panel moves the caret or sends margin messages to the
 * engine, then invalidates the monitor. The monitor's paint brings pagination up to the caret,
 * updates the panel and draws the caret's page with the print code.
 */
#include "preview.h"

#include "caret.h"
#include "cells.h"
#include "devices.h"
#include "document_defaults.h"
#include "layout/downward.h"
#include "editor/downward.h"
#include "library.h"
#include "measures.h"
#include "pagination.h"
#include "printing.h"
#include "sizing_frame.h"
#include "tool_button_records.h"
#include "view.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

// Travels in the notification half of WM_COMMAND beside the EN_ codes: the edit procedure sends it
// on Escape, and the panel then puts the stored value back.
constexpr WORD kEscapeCode = 27;
constexpr int kDataSlot = 0, kFrameSlot = 8;
constexpr DWORD kScrollBars = WS_VSCROLL | WS_HSCROLL;

// A movable block locked for the scope.
template <class T>
class Locked {
 public:
  // A null block or a failed lock leaves p_ null, which the bool conversion reports. GlobalLock
  // counts, so a handler may hold the block while a nested message locks it again.
  explicit Locked(HGLOBAL block) : block_(block), p_(block ? static_cast<T*>(GlobalLock(block)) : nullptr) {}
  ~Locked() {
    if (p_) GlobalUnlock(block_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }

 private:
  HGLOBAL block_;
  T* p_;
};

// The engine window's data and the frame data, as the preview's windows keep them.
struct Handles {
  HGLOBAL data, frame;
};
Handles HandlesOf(HWND window) {
  return {HGLOBAL(GetWindowLongPtrW(window, kDataSlot)), HGLOBAL(GetWindowLongPtrW(window, kFrameSlot))};
}
void KeepHandles(HWND window, Handles h) {
  SetWindowLongPtrW(window, kDataSlot, LONG_PTR(h.data));
  SetWindowLongPtrW(window, kFrameSlot, LONG_PTR(h.frame));
}
// The panel is a dialog and keeps its handles as window properties, not in extra bytes. Until
// InitPanel has set them both read as null.
Handles PanelHandles(HWND panel) {
  return {HGLOBAL(GetPropW(panel, u"LOPARAM")), HGLOBAL(GetPropW(panel, u"HIPARAM"))};
}

// The paper in printer units, false without an information context that knows it.
bool PaperSize(const EditState* s, POINT* paper) {
  HDC ic = GetPrinterIC(s->deviceIndex);
  POINT p{};
  // Zero sizes are refused along with a failed escape, because callers divide by both sides of the
  // paper.
  if (!ic || Escape(ic, GETPHYSPAGESIZE, 0, nullptr, &p) <= 0 || p.x <= 0 || p.y <= 0) return false;
  *paper = p;
  return true;
}

void RefreshFrame(HWND window) {
  // New style bits do not change the drawn border or scroll bars by themselves; SWP_FRAMECHANGED
  // makes Windows work out the non-client area again.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}
void RestoreScrollBars(HWND window, EditState* s) {
  // The saved bits are added by OR, so other style bits changed while the preview was open
  // survive.
  SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(GetWindowLongPtrW(window, GWL_STYLE) | (s->savedStyle & kScrollBars)));
  RefreshFrame(window);
}

// The monitor's device context maps the paper onto the monitor; the sizing handles follow.
void MapMonitor(HWND monitor, PreviewFrameData* f, POINT paper) {
  RECT client;
  GetClientRect(monitor, &client);
  // Both are divisors below, and a squeezed client area can be empty.
  LONG w = std::max<LONG>(1, client.right), h = std::max<LONG>(1, client.bottom);
  HDC dc = f->page.dc;
  SetMapMode(dc, MM_ANISOTROPIC);
  // The factor of 10 keeps one decimal digit of the scale in integer extents: paper 5100 units
  // wide on 340 pixels gives 150 to 10, or 15 units to a pixel.
  SetWindowExtEx(dc, paper.x * 10 / w, paper.y * 10 / h, nullptr);
  SetViewportExtEx(dc, 10, 10, nullptr);
  // The handles stay about six pixels wide at any scale: 5100 * 6 / 340 is 90 units, which is 6
  // pixels at 15 units each.
  f->handleWidth = SHORT(paper.x * 6 / w), f->handleHeight = SHORT(paper.y * 6 / h);
}

// Pagination brought up to the caret's page, with the page status shown meanwhile.
void CatchUpPagination(const EngineContext& ctx) {
  EditState* s = ctx.state;
  // With nothing behind, the status text is neither shown nor cleared. Otherwise the loop below
  // ends only when this test turns false.
  if (!PaginationBehindCaret(s)) return;
  ShowPageStatus(ctx.window, s);
  while (PaginationBehindCaret(s)) PaginateStep(EngineContext{ctx.window, ctx.document, s, s->heap}, FALSE, TRUE);
  ClearProgressText(ctx.window, s, &s->paginationProgress);
}

// The sizing frame shown around the picture at the caret, moved from the view onto its printed
// page (the monitor's units): the caret line stands as far below the page's text top as the
// printed lines before it on its page reach.
void PlaceSizingFrameOnPage(const EngineContext& ctx, PreviewFrameData* f) {
  EditState* s = ctx.state;
  CatchUpPagination(ctx);
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  const PageMetrics& m = record.metrics;
  const LONG lineTop = LONG(s->topMargin) + SumHeightFromCaret(EngineContext{nullptr, ctx.document, s, s->heap});
  RECT& r = s->pictureFrame;
  auto x = [&](LONG v) { return LONG(s->leftMargin) + ScaleMirrored(v + s->horizontalOrigin, m.ratioX, 1000); };
  // Heights are measured from the caret line before scaling, because that line's place on paper
  // comes from summed line heights and not from its place in the view.
  auto y = [&](LONG v) { return lineTop + ScaleMirrored(v - s->caretY, m.ratioY, 1000); };
  // The frame is converted in place: from here on pictureFrame holds page units, so a second pass
  // would scale it twice.
  r = RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)};
  f->framePage = s->caretPage;
  f->drawFrame = 1;
}

// Runs inside the CreateWindowExW call of TogglePreview, before previewWindow is set. It returns 0
// on each path, so an early stop leaves an empty frame instead of cancelling the window.
LRESULT OnFrameCreate(HWND frame, const CREATESTRUCTW* create) {
  const auto* record = static_cast<const PreviewRecord*>(create->lpCreateParams);
  HGLOBAL frameBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PreviewFrameData));
  Handles handles{record ? record->data : nullptr, frameBlock};
  // Stored before the checks below, so that OnFrameDestroy finds and frees the block even when
  // creation stops early.
  KeepHandles(frame, handles);
  Locked<PreviewFrameData> f(frameBlock);
  Locked<EditWindowData> data(handles.data);
  if (!f || !data) return 0;
  EditState* s = &data->state;
  POINT paper;
  if (!PaperSize(s, &paper)) return 0;  // no information context: nothing is shown
  HWND engine = GetParent(frame);
  f->painter = record->painter;
  HDC ic = GetPrinterIC(s->deviceIndex), own = GetDC(engine);
  // A first handle size from the ratio of resolutions: 600 dpi on a 96 dpi screen gives 600 * 60 /
  // 96 = 375. MapMonitor replaces it once there is a monitor.
  f->handleWidth = SHORT(GetDeviceCaps(ic, LOGPIXELSX) * 60 / std::max(1, GetDeviceCaps(own, LOGPIXELSX)));
  f->handleHeight = SHORT(GetDeviceCaps(ic, LOGPIXELSY) * 60 / std::max(1, GetDeviceCaps(own, LOGPIXELSY)));
  ReleaseDC(engine, own);
  auto height = [](HWND band) { return band ? LONG(SendMessageW(band, 1130, 0, 0)) : 0; };
  // Each band's answer is taken off the text height, and an absent band takes nothing: 9000 with
  // bands of 400 and 300 leaves 8300.
  s->pagination.bodyHeight = LONG(s->textHeight) - height(record->headerWindow) - height(record->footerWindow);
  // One hundredth of the lines, but at least 1: a document of 50 lines would otherwise get a step
  // of 0.
  s->pagination.progressStep = std::max<LONG>(1, LONG(s->lineCount / 100));
  f->page.area = RECT{SHORT(s->leftMargin), SHORT(s->topMargin), SHORT(s->leftMargin) + s->textWidth,
                      SHORT(s->topMargin) + s->textHeight};
  // A starting value: when the monitor exists its own context takes this place, and OnFrameDestroy
  // releases the context only in that case.
  f->page.dc = GetPrinterDC(s->deviceIndex);
  f->page.headerWindow = record->headerWindow, f->page.footerWindow = record->footerWindow;
  if (s->transientFlags & kTransientPictureSizing)
    PlaceSizingFrameOnPage(EngineContext{engine, &data->document, s}, f.get());
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  // Makes the next monitor paint fill in the panel's measures.
  f->refresh = 1;
  // Panel and monitor both copy the handles out while they are being created, so neither keeps a
  // pointer to this variable.
  static Handles passed;
  passed = handles;
  f->panel = CreateDialogParamW(LibraryInstance(), MAKEINTRESOURCEW(kPreviewPanel), frame, IWPreviewPanelWndFn,
                                LPARAM(&passed));
  RECT client;
  GetClientRect(frame, &client);
  // The width follows the paper's proportions: a height of 792 with paper of 5100 by 6600 gives
  // 612.
  LONG h = std::max<LONG>(10, s->viewRect.bottom), w = std::max<LONG>(10, h * paper.x / paper.y);
  f->monitor = CreateWindowExW(0, u"QV80PreviewMonitor", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, (client.right - w) / 2,
                               (client.bottom - h) / 2, w, h, frame, HMENU(INT_PTR(kPreviewMonitorId)),
                               LibraryInstance(), &passed);
  if (f->monitor) {
    SetPropW(f->monitor, u"RTC_WindowID", HANDLE(INT_PTR(kPreviewMonitorId)));
    // Held until the frame is destroyed, so the mapping set on it stays in force between paints.
    f->page.dc = GetDC(f->monitor);
    MapMonitor(f->monitor, f.get(), paper);
  }
  // Posted, not sent, so the page box gets the focus only after creation has finished.
  PostMessageW(frame, WM_USER, 0, 0);
  return 0;
}

void OnFrameDestroy(HWND frame) {
  HGLOBAL block = HandlesOf(frame).frame;
  if (!block) return;
  {
    // The inner scope unlocks the block before GlobalFree; otherwise the destructor would unlock a
    // freed handle.
    Locked<PreviewFrameData> f(block);
    for (HBITMAP b : f->buttons)
      if (b) DeleteObject(b);
    if (f->monitor && f->page.dc) ReleaseDC(f->monitor, f->page.dc);
  }
  GlobalFree(block);
  SetWindowLongPtrW(frame, kFrameSlot, 0);
}

// The pages the preview walks: the caret to page `target`, paginating as far as needed.
void CaretToPage(HWND engine, EditState* s, Document* d, LONG target) {
  PageMetricsRecord record;
  GetPageMetrics(s->deviceIndex, &record);
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  StepCaretToPage(EngineContext{engine, d, s, s->heap, nullptr, &record.metrics}, target);
  SetCursor(previous);
}

void RedrawMonitor(const PreviewFrameData* f) {
  InvalidateRect(f->monitor, nullptr, TRUE);
  // Paints before returning, without waiting for the message queue to empty.
  UpdateWindow(f->monitor);
}

void ShowMeasures(HWND panel, EditState* s, PreviewFrameData* f) {
  DWORD extent = GetPrintableExtent(s, nullptr);
  f->paperWidth = LOWORD(extent), f->paperHeight = HIWORD(extent);
  f->left = s->leftMarginUnits, f->top = s->topMarginUnits;
  // Right and bottom are what the left or top margin and the text leave of the paper: 8500 less a
  // text width of 6500 less a left margin of 1000 gives 1000.
  f->right = WORD(f->paperWidth - s->textWidthUnits - f->left);
  f->bottom = WORD(f->paperHeight - s->textHeightUnits - f->top);
  const std::pair<WORD, WORD> shown[] = {{kPaperWidthItem, f->paperWidth},
                                         {kPaperHeightItem, f->paperHeight},
                                         {kLeftItem, f->left},
                                         {kRightItem, f->right},
                                         {kTopItem, f->top},
                                         {kBottomItem, f->bottom}};
  // The cast to SHORT brings back the sign lost in the WORD fields: text 500 wider than the room
  // gives 65036, shown as -500.
  for (auto [item, value] : shown) SetDlgItemMeasure(panel, item, LONG(SHORT(value)));
  f->refresh = 0;
}

// Draws into the context kept in f->page.dc, not the one from BeginPaint. Pagination comes first,
// because the buttons, the page number and the printed range all read caretPage.
void PaintPreviewPage(HWND monitor, HGLOBAL frameBlock, HGLOBAL dataBlock) {
  Locked<PreviewFrameData> f(frameBlock);
  Locked<EditWindowData> data(dataBlock);
  if (!f || !data) return;
  HWND engine = GetParent(GetParent(monitor));
  EditState* s = &data->state;
  Document* d = &data->document;
  CatchUpPagination(EngineContext{engine, d, s});
  HWND buttons = GetDlgItem(f->panel, kPageButtons);
  SendMessageW(buttons, TBRM_ENABLE, s->caretPage > 0, 0);
  // caretPage counts from 0, so on the last of 3 pages it is 2, and 2 + 1 < 3 fails, which
  // disables the second button.
  SendMessageW(buttons, TBRM_ENABLE, s->caretPage + 1 < s->pageCount, 1);
  if (f->refresh) ShowMeasures(f->panel, s, f.get());
  SetDlgItemInt(f->panel, kPageBoxItem, UINT(s->caretPage + 1), FALSE);
  f->page.firstPage = f->page.lastPage = WORD(s->caretPage + 1);
  // FindPageStart gets the caret's own fields to write to, so painting a page also moves the caret
  // to that page's start.
  FindPageStart(d, s->heap, &s->caretLineBlock, &s->caretLineOffset, &s->caretLine);
  ShowCaretPosition(engine, s);
  // A copy, so that whatever the painter or the print job changes in the range does not carry over
  // to the next paint.
  PrintPageRange page = f->page;
  if (f->painter) f->painter(engine, &page);
  else PrintJob(EngineContext{engine, d, s, s->heap, &data->selection}, 5, &page);
  // Drawn after the page so that it lies on top, and only while its own page is showing.
  if (f->drawFrame && f->framePage == s->caretPage)
    DrawDottedFrame(f->page.dc, SIZE{f->handleWidth, f->handleHeight}, s);
}

// A typed margin applied when it leaves room on the paper; false keeps the old value.
bool ApplyMargin(HWND engine, PreviewFrameData* f, WORD item, LONG v) {
  // The opposite margin stays fixed and the text takes up the difference: on paper 8500 wide with
  // a right margin of 1000, a left margin of 1500 makes the text 6000 wide.
  const LONG w = f->paperWidth, h = f->paperHeight;
  switch (item) {
    case kTopItem:
      // Equality is refused too, since it would leave no text height: on paper 11000 high with a
      // bottom margin of 1000, 10000 fails and 9999 leaves 1.
      if (v >= h - f->bottom) return false;
      SendMessageW(engine, IWM_SETTOPMARGIN, WPARAM(v), 0);
      SendMessageW(engine, IWM_SETTEXTHEIGHT, WPARAM(h - f->bottom - v), 0);
      break;
    case kLeftItem:
      if (v >= w - f->right) return false;
      SendMessageW(engine, IWM_SETLEFTMARGIN, WPARAM(v), 0);
      SendMessageW(engine, IWM_SETTEXTWIDTH, WPARAM(w - f->right - v), 0);
      break;
    case kRightItem:
      if (v >= w - f->left) return false;
      SendMessageW(engine, IWM_SETTEXTWIDTH, WPARAM(w - f->left - v), 0);
      break;
    // The bottom margin, as the panel passes on only items from kTopItem to kBottomItem.
    default:
      if (v >= h - f->top) return false;
      SendMessageW(engine, IWM_SETTEXTHEIGHT, WPARAM(h - f->top - v), 0);
      break;
  }
  return true;
}

WORD StoredMeasure(const PreviewFrameData* f, WORD item) {
  return item == kTopItem ? f->top : item == kLeftItem ? f->left : item == kRightItem ? f->right : f->bottom;
}

void OnMeasureBox(HWND panel, WORD item, WORD code) {
  Handles h = PanelHandles(panel);
  Locked<PreviewFrameData> f(h.frame);
  if (!f) return;
  if (code == kEscapeCode) {
    SetDlgItemMeasure(panel, item, StoredMeasure(f.get(), item));
    return;
  }
  if (code != EN_KILLFOCUS) return;
  WCHAR text[32]{};
  GetDlgItemTextW(panel, item, text, 32);
  LONG thousandths = 0, whole = ParseDecimalMeasure(text, &thousandths);
  // Measures are kept in thousandths: a whole part of 1 with 250 thousandths makes 1250.
  LONG v = whole * 1000 + thousandths;
  HWND engine = GetParent(GetParent(panel));
  // An unchanged value ends here as well, so leaving a box untouched rewrites its text and causes
  // no new pagination.
  if (v == StoredMeasure(f.get(), item) || !ApplyMargin(engine, f.get(), item, v)) {
    SetDlgItemMeasure(panel, item, StoredMeasure(f.get(), item));
    return;
  }
  // The stored measures are still the old ones at this point. The redraw below reads them again
  // from the engine, so the flag and the pagination must come before it.
  f->refresh = 1;
  SendMessageW(engine, IWM_PAGINATE, 0, 0);
  RedrawMonitor(f.get());
}

void OnPageBox(HWND panel, WORD code) {
  Handles h = PanelHandles(panel);
  Locked<EditWindowData> data(h.data);
  Locked<PreviewFrameData> f(h.frame);
  if (!data || !f) return;
  EditState* s = &data->state;
  if (code == kEscapeCode) {
    SetDlgItemInt(panel, kPageBoxItem, UINT(s->caretPage + 1), FALSE);
    return;
  }
  if (code != EN_KILLFOCUS) return;
  LONG n = LONG(GetDlgItemInt(panel, kPageBoxItem, nullptr, FALSE));
  // The box also loses the focus when nothing was typed; the same number then moves nothing.
  if (n == s->caretPage + 1) return;
  CaretToPage(GetParent(GetParent(panel)), s, &data->document, n);
  RedrawMonitor(f.get());
}

void OnPageButton(HWND panel) {
  Handles h = PanelHandles(panel);
  Locked<EditWindowData> data(h.data);
  Locked<PreviewFrameData> f(h.frame);
  if (!data || !f) return;
  EditState* s = &data->state;
  LRESULT button = SendMessageW(GetDlgItem(panel, kPageButtons), TBRM_GETPRESSED, 0, 0);
  // CaretToPage takes page numbers from 1 while caretPage counts from 0: at caretPage 4, shown as
  // page 5, the next page is asked for as 6 and the previous one as 4.
  if (button == 1 && s->caretPage + 1 < s->pageCount)
    CaretToPage(GetParent(GetParent(panel)), s, &data->document, s->caretPage + 2);
  if (button == 0 && s->caretPage > 0) CaretToPage(GetParent(GetParent(panel)), s, &data->document, s->caretPage);
  // Only invalidated, so quick clicks can share one paint.
  InvalidateRect(f->monitor, nullptr, TRUE);
}

void InitPanel(HWND panel, const Handles* h) {
  // The properties come first, because the panel's later messages find the shared data only
  // through them.
  SetPropW(panel, u"LOPARAM", HANDLE(h->data));
  SetPropW(panel, u"HIPARAM", HANDLE(h->frame));
  Locked<PreviewFrameData> f(h->frame);
  if (!f) return;
  LOGFONTW font{};
  if (HWND first = GetWindow(panel, GW_CHILD))
    GetObjectW(HFONT(SendMessageW(first, WM_GETFONT, 0, 0)), sizeof font, &font);
  // The edit and list boxes get the dialog's font at normal weight; other controls keep their own.
  // The panel owns this font and deletes it in WM_NCDESTROY.
  font.lfWeight = FW_NORMAL;
  f->font = CreateFontIndirectW(&font);
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR cls[16]{};
    GetClassNameW(child, cls, 16);
    if (!lstrcmpiW(cls, u"Edit") || !lstrcmpiW(cls, u"Listbox") || !lstrcmpiW(cls, u"Combobox"))
      SendMessageW(child, WM_SETFONT, WPARAM(f->font), 0);
    // The previous procedure is kept on the control itself, where IWPreviewEditWndFn looks it up
    // to pass messages on.
    if (!lstrcmpiW(cls, u"Edit"))
      SetPropW(child, u"RTC_EditProc", HANDLE(SetWindowLongPtrW(child, GWLP_WNDPROC, LONG_PTR(IWPreviewEditWndFn))));
  }
  // The four bitmap ids run on from kPreviousPageBitmap, 61 to 64: first the two normal images,
  // then their grey forms, which is why the disabled image below is i + 2.
  for (int i = 0; i < 4; ++i)
    f->buttons[i] = HBITMAP(LoadImageW(LibraryInstance(), MAKEINTRESOURCEW(kPreviousPageBitmap + i), IMAGE_BITMAP, 0, 0,
                                       LR_LOADMAP3DCOLORS));
  BITMAP size{};
  // The first bitmap sets the size of both buttons; without it the size stays zero and they come
  // out 6 by 6.
  if (f->buttons[0]) GetObjectW(f->buttons[0], sizeof size, &size);
  ToolButtonRowSpec<2> row{};
  row.count = 2;
  row.style = TBRS_PUSH | TBRS_FIXEDSIZE;
  row.buttonWidth = WORD(size.bmWidth + 6), row.buttonHeight = WORD(size.bmHeight + 6);
  for (int i = 0; i < 2; ++i) {
    row.buttons[i].state = TBB_ENABLED;
    row.buttons[i].image = f->buttons[i];
    row.buttons[i].disabledImage = f->buttons[i + 2];
    row.buttons[i].imagePlacement = TBP_HCENTER | TBP_VCENTER;
  }
  SendMessageW(GetDlgItem(panel, kPageButtons), TBRM_RESET, 0, LPARAM(&row));
  RECT box;
  GetWindowRect(panel, &box);
  // The rectangle is passed as two points, so both corners move from screen to frame coordinates
  // in one call.
  MapWindowPoints(nullptr, GetParent(panel), reinterpret_cast<POINT*>(&box), 2);
  f->panelBottom = SHORT(box.bottom + 1), f->panelRight = SHORT(box.right + 1);
  // The paper size is shown but cannot be typed here.
  EnableWindow(GetDlgItem(panel, kPaperWidthItem), FALSE);
  EnableWindow(GetDlgItem(panel, kPaperHeightItem), FALSE);
}

// Posted, so the selection is made after the control has finished with the click or key at hand,
// which could otherwise undo it.
void SelectAllLater(HWND edit) { PostMessageW(edit, EM_SETSEL, 0, -1); }

}  // namespace

LRESULT TogglePreview(const EngineContext& ctx, void*, void* record) {
  EditState* s = ctx.state;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Every return below goes through here, so the wait cursor cannot stay behind.
  auto answer = [&](LRESULT r) {
    SetCursor(previous);
    return r;
  };
  // An open field edit has to be committed and a protected field left first. If either refuses,
  // the preview stays as it was, open or closed.
  if (!CommitFieldEdit(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, FALSE) ||
      !LeaveProtectedField(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}))
    return answer(0);
  if (s->previewWindow) {
    HWND frame = s->previewWindow;
    // Cleared before the window goes, so code that runs during the destruction no longer sees a
    // preview.
    s->previewWindow = nullptr;
    DestroyWindow(frame);
    RestoreScrollBars(ctx.window, s);
    CaretToLineStart(EngineContext{ctx.window, ctx.document, s, ctx.heap, ctx.selection}, s->caretLineBlock,
                     s->caretLineOffset);
    RefreshAfterEdit(ctx, TRUE);
    ShowCaretPosition(ctx.window, s);
    SetFocus(ctx.window);
    return answer(1);
  }
  if (s->windowFlags & kWindowPanesShown) ToggleHeaderFooterEditing(ctx, FALSE);
  PreviewRecord zeros{};
  auto* r = record ? static_cast<PreviewRecord*>(record) : &zeros;
  s->selectionMode = 0;
  DropSelection(s, ctx.selection);
  // Written before the frame is created, because OnFrameCreate reads the handle from this record.
  r->data = HGLOBAL(GetWindowLongPtrW(ctx.window, 0));
  const LONG_PTR style = GetWindowLongPtrW(ctx.window, GWL_STYLE);
  // Only the bars the window really had are remembered, so closing the preview does not add one.
  s->savedStyle = DWORD(style) & kScrollBars;
  SetWindowLongPtrW(ctx.window, GWL_STYLE, style & ~LONG_PTR(kScrollBars));
  RefreshFrame(ctx.window);
  RefreshAfterEdit(ctx, FALSE);
  RECT client;
  // Measured after the scroll bars are gone, so that the frame covers their space too.
  GetClientRect(ctx.window, &client);
  HWND frame = CreateWindowExW(0, u"QV80Preview", u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                               client.bottom, ctx.window, HMENU(INT_PTR(kPreviewFrameId)), LibraryInstance(), r);
  if (!frame) {
    // The editor as it was: scroll bars, frame, redraw and the deferred notifications.
    RestoreScrollBars(ctx.window, s);
    RefreshAfterEdit(ctx, TRUE);
    return answer(0);
  }
  SetPropW(frame, u"RTC_WindowID", HANDLE(INT_PTR(kPreviewFrameId)));
  s->previewWindow = frame;
  // A message queue has a single caret, so the editor gives up its own before the panel's boxes
  // need one.
  if (s->stateFlags & kStateCaretShown) {
    HideCaret(ctx.window);
    DestroyCaret();
    s->stateFlags &= ~kStateCaretShown;
  }
  return answer(1);
}

void LayoutPreviewFrame(HWND frame, PreviewFrameData* f) {
  Locked<EditWindowData> data(HandlesOf(frame).data);
  POINT paper;
  if (!data || !f->monitor || !PaperSize(&data->state, &paper)) return;
  RECT client;
  GetClientRect(frame, &client);
  // Full height comes first, with 5 pixels free above and below: a client height of 790 gives 780,
  // and paper of 5100 by 6600 then makes the width 602.
  LONG h = std::max<LONG>(10, client.bottom - 10), w = h * paper.x / paper.y;
  const LONG room = client.right - f->panelRight - 10;
  // Both assignments belong to the condition. With 490 pixels beside the panel the width drops to
  // 490 and the height follows at 634.
  if (w > room) w = std::max<LONG>(10, room), h = w * paper.y / paper.x;
  // Centred in the frame unless that would cover the panel: in a frame 1000 wide with panelRight
  // 300, a width of 602 would start at 199 and is moved to 300.
  LONG x = std::max<LONG>((client.right - w) / 2, f->panelRight);
  // A new size reaches the monitor as WM_SIZE, which maps its context again.
  MoveWindow(f->monitor, x, (client.bottom - h) / 2, w, h, TRUE);
}

void RelayoutPreview(HWND preview) {
  Locked<PreviewFrameData> f(HandlesOf(preview).frame);
  if (!f) return;
  f->refresh = 1;
  LayoutPreviewFrame(preview, f.get());
}

extern "C" QV_EXPORT LRESULT CALLBACK IWPreviewWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnFrameCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        Locked<PreviewFrameData> f(HandlesOf(window).frame);
        if (f) LayoutPreviewFrame(window, f.get());
      }
      return 0;
    case WM_SETFOCUS:
    case WM_USER: {
      Locked<PreviewFrameData> f(HandlesOf(window).frame);
      // The message posted at creation goes to the page box; later focus on the frame goes to the
      // panel.
      if (f && f->panel) SetFocus(message == WM_USER ? GetDlgItem(f->panel, kPageBoxItem) : f->panel);
      return 0;
    }
    case WM_USER + 1: {
      Locked<PreviewFrameData> f(HandlesOf(window).frame);
      if (f) RedrawMonitor(f.get());
      return 0;
    }
    case WM_NCDESTROY: OnFrameDestroy(window); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

extern "C" QV_EXPORT LRESULT CALLBACK IWPreviewMonitorWndFn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      KeepHandles(window, *static_cast<const Handles*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
      return 0;
    case WM_SIZE: {
      Handles h = HandlesOf(window);
      Locked<PreviewFrameData> f(h.frame);
      Locked<EditWindowData> data(h.data);
      POINT paper;
      if (f && data && f->page.dc && PaperSize(&data->state, &paper)) MapMonitor(window, f.get(), paper);
      return 0;
    }
    case WM_PAINT: {
      Handles h = HandlesOf(window);
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      if (h.frame) {
        HWND panel = Locked<PreviewFrameData>(h.frame)->panel;
        // The panel is painted first, so it is not left blank while a long pagination runs.
        if (panel) UpdateWindow(panel);
        PaintPreviewPage(window, h.frame, h.data);
      }
      EndPaint(window, &ps);
      return 0;
    }
    // The block belongs to the frame; the monitor only forgets its handle, so later messages find
    // no data.
    case WM_DESTROY: SetWindowLongPtrW(window, kFrameSlot, 0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

extern "C" QV_EXPORT INT_PTR CALLBACK IWPreviewPanelWndFn(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: InitPanel(panel, reinterpret_cast<const Handles*>(lParam)); return 1;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(panel, &client);
      FillRect(HDC(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkColor(HDC(wParam), GetSysColor(COLOR_BTNFACE));
      return INT_PTR(GetSysColorBrush(COLOR_BTNFACE));
    case WM_NCDESTROY: {
      Locked<PreviewFrameData> f(PanelHandles(panel).frame);
      // By now the controls that used the font are gone, while the frame, destroyed after its
      // children, still holds the block.
      if (f && f->font) DeleteObject(f->font), f->font = nullptr;
      RemovePropW(panel, u"LOPARAM");
      RemovePropW(panel, u"HIPARAM");
      return 1;
    }
    case WM_COMMAND: {
      const WORD item = LOWORD(wParam), code = HIWORD(wParam);
      // The measure boxes are tested as a range, so the ids from kTopItem to kBottomItem must stay
      // consecutive and free of other controls.
      if (item == kPageBoxItem) OnPageBox(panel, code);
      else if (item == kPageButtons) OnPageButton(panel);
      else if (item >= kTopItem && item <= kBottomItem) OnMeasureBox(panel, item, code);
      else return 0;
      return 1;
    }
    default: return 0;
  }
}

extern "C" QV_EXPORT LRESULT CALLBACK IWPreviewEditWndFn(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  auto own = WNDPROC(GetPropW(edit, u"RTC_EditProc"));
  HWND panel = GetParent(edit);
  switch (message) {
    case WM_SETFOCUS: SelectAllLater(edit); break;
    // Without this the dialog would take Tab, Enter and Escape for itself and the cases below
    // would not see them.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_F2 && GetKeyState(VK_CONTROL) < 0) {
        // Closing the preview destroys this edit control too, so the case returns without touching
        // it again.
        SendMessageW(GetParent(GetParent(panel)), IWM_SHOWPREVIEW, 0, 0);
        return 0;
      }
      if (wParam == VK_TAB) {
        // Moving the focus raises EN_KILLFOCUS, so Tab applies the typed value as well.
        SetFocus(GetNextDlgTabItem(panel, edit, GetKeyState(VK_SHIFT) < 0));
        return 0;
      }
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // Enter is reported as a loss of focus and so takes the same path as leaving the box,
        // although the focus stays.
        WORD code = wParam == VK_RETURN ? WORD(EN_KILLFOCUS) : kEscapeCode;
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), code), LPARAM(edit));
        SelectAllLater(edit);
        return 0;
      }
      break;
    case WM_CHAR:
      // These keys were dealt with on WM_KEYDOWN; their characters are dropped so that the edit
      // control does not act on them.
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      break;
    default: break;
  }
  return own ? CallWindowProcW(own, edit, message, wParam, lParam) : DefWindowProcW(edit, message, wParam, lParam);
}

}  // namespace richpane
