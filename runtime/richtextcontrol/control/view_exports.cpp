/*
 * Answers page, preview and scrolling requests by sending messages to the engine window held in
 * the container's record; a container without a record gets -1. Page numbers are read after a
 * pagination and combined with the record's current row when a data object is bound. StartPreview
 * puts the margins and bar states aside in the record, and EndPreview or RTC_ShowHeadFoot brings
 * the bars back from there. Page scrolling crosses into a neighbouring row through StepRow, guided
 * by rowEndReached, which is read and cleared here.
 */
#include "view_exports.h"

#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "format_exports.h"
#include "printing.h"
#include "property_exports.h"
#include "qvbase.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr LONG kPreviewPagesEvent = 2323;

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

void Redraw(const RtcControlRecord* r, bool on) { Engine(r, WM_SETREDRAW, on ? TRUE : FALSE); }
void VerticalScroll(const RtcControlRecord* r, WORD code) { Engine(r, WM_VSCROLL, MAKEWPARAM(code, 0)); }

// {current page from 0, pages} after the document was paginated.
struct PageInfo {
  LONG page, pages;
};
// Both numbers come packed in one DWORD, 16 bits each: 0x00030001 is page 1 counted from 0, so the
// second, of 3.
PageInfo Paginated(const RtcControlRecord* r) {
  Engine(r, IWM_PAGINATE);
  const DWORD info = DWORD(Engine(r, IWM_GETPAGEINFO));
  return PageInfo{LOWORD(info), HIWORD(info)};
}

// The rows the bound object's window counts; 0 without a window.
LONG ObjectWindowRows(const RtcControlRecord* r) {
  HWND window = ObjectWindow(r->dataObject);
  return window ? LONG(SendMessageW(window, RTCD_GETROWCOUNT, 0, 0)) : 0;
}

// Either flag allows moving between rows, but row and preview events go out only when hosted.
bool SharesRows(const RtcControlRecord* r) { return r->hosted || r->gfShared; }

// The engine's margins become the print margins: the object's when hosted, else the control's.
void KeepEngineMargins(HWND container, RtcControlRecord* r) {
  LONG margins[4];
  RTC_GetMargins(container, margins);
  if (r->hosted) SetObjectMargins(r, margins);
  else StorePrintMargins(&r->printSpec, margins);
}

using BarAccessor = LONG(WINAPI*)(HWND, LONG*, LONG);
void SetBar(HWND container, BarAccessor bar, LONG on) { bar(container, &on, 1); }

void RestoreBars(HWND container, const RtcControlRecord* r) {
  SetBar(container, SetTabBar, r->savedTabBar);
  SetBar(container, RTC_Attr_ToolBar, r->savedToolBar);
  SetBar(container, RTC_Attr_RulerBar, r->savedRuler);
}

void StartPreview(HWND container, RtcControlRecord* r) {
  // Margins already held are kept, so a further start cannot replace them with print margins. If
  // the allocation fails, null is stored and EndPreview leaves the margins as they are.
  if (!r->savedMargins.get()) {
    auto* saved = static_cast<LONG*>(HeapAllocIn(r->pool, r->poolTag, 4 * sizeof(LONG)));
    if (saved) RTC_GetMargins(container, saved);
    r->savedMargins.set(saved);
  }
  PrintSpec objectSettings{};
  if (r->hosted) ObjectPrintSettings(r, &objectSettings);
  ApplyPrintMargins(container, r->hosted ? objectSettings : r->printSpec);
  // The bar windows' presence is the state to restore, so it must be read before the loop below
  // switches the bars off.
  r->savedTabBar = r->tabBarWindow != nullptr;
  r->savedToolBar = r->toolBarWindow != nullptr;
  r->savedRuler = r->rulerWindow != nullptr;
  for (BarAccessor bar : {BarAccessor(SetTabBar), BarAccessor(RTC_Attr_ToolBar), BarAccessor(RTC_Attr_RulerBar)})
    SetBar(container, bar, 0);
  Engine(r, IWM_PAGINATE);
  Engine(r, IWM_SHOWHEADFOOT, 1);
  Engine(r, IWM_SHOWPREVIEW);
}

void EndPreview(HWND container, RtcControlRecord* r) {
  // The message that started the preview is sent again to end it, unless header and footer are on;
  // then switching those off does it.
  if (r->headerFooter) Engine(r, IWM_SHOWHEADFOOT, 0);
  else Engine(r, IWM_SHOWPREVIEW);
  // Must come before RTC_SetMargins below: the engine still has the preview's margins, and these,
  // not the editing margins, are to become the print margins.
  KeepEngineMargins(container, r);
  RestoreBars(container, r);
  if (LONG* saved = r->savedMargins.get()) {
    RTC_SetMargins(container, saved);
    HeapFreeIn(r->pool, saved);
    r->savedMargins.set(nullptr);
  }
}

void TellRow(const RtcControlRecord* r) { RaiseObjectEvent(r, kRowChangedEvent, {r->currentRow}); }

LONG StepRow(HWND container, LONG step) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r || !SharesRows(r)) return -1;
  // The position in the high word is 0, so this goes to the top of the document.
  VerticalScroll(r, SB_THUMBPOSITION);
  const LONG before = r->currentRow;
  r->currentRow += step;
  RefreshRowFieldValues(container, r, true);
  // The step is never 0, so an unchanged row here means that the refresh put it back; no event is
  // due then.
  if (r->hosted && r->currentRow != before) TellRow(r);
  return r->currentRow;
}

LONG PageScrollResult(const RtcControlRecord* r) { return SharesRows(r) ? r->currentRow : 1; }

}  // namespace

LONG WINAPI RTC_PageCount(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG pages = Paginated(r).pages;
  const LONG rows = r->dataObject ? ObjectWindowRows(r) : 0;
  return rows ? pages * rows : pages;
}

LONG WINAPI RTC_PageNo(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const PageInfo info = Paginated(r);
  // With 3 pages per row, the first page (0) of row 2 is (2 - 1) * 3 + 0 + 1 = 4, where
  // RTC_SelectedPage gives 1.
  return r->dataObject ? (r->currentRow - 1) * info.pages + info.page + 1 : info.page + 1;
}

LONG WINAPI RTC_SelectedPage(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  return r ? Paginated(r).page + 1 : -1;
}

LONG WINAPI RTC_IsPreview(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  return r ? LONG(Engine(r, IWM_ISPREVIEW)) : -1;
}

LONG WINAPI RTC_Preview(HWND container, LONG on) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const bool previewing = Engine(r, IWM_ISPREVIEW) != 0;
  // Start and end run only on a real change; a repeated call would otherwise toggle the engine's
  // preview. A hosted object is still told each time, below.
  if (previewing != (on != 0)) {
    if (on) StartPreview(container, r);
    else EndPreview(container, r);
  }
  if (!r->hosted) return 1;
  SetObjectPreview(r, on);
  if (on) {
    const LONG pages = HIWORD(DWORD(Engine(r, IWM_GETPAGEINFO)));
    const LONG rows = ObjectWindowRows(r);
    RaiseObjectEvent(r, kPreviewPagesEvent, {rows > 0 ? pages * rows : pages});
  }
  return 1;
}

LONG WINAPI RTC_ShowHeadFoot(HWND container, LONG on) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // Read before the next message, which may change the engine's preview state.
  const bool previewing = Engine(r, IWM_ISPREVIEW) != 0;
  Engine(r, IWM_SHOWHEADFOOT, WPARAM(on));
  for (HWND editor : {r->headerEditor, r->footerEditor})
    if (editor) SendMessageW(editor, IWM_SETTEXTWIDTH, 0, 0);
  if (on && previewing) {
    KeepEngineMargins(container, r);
    RestoreBars(container, r);
    if (r->hosted) SetObjectPreview(r, 0);
  }
  return 1;
}

LONG WINAPI RTC_Scroll(HWND container, LONG n) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const WORD code = n > 0 ? SB_LINEDOWN : SB_LINEUP;
  // Counting in 64 bits lets the lowest LONG be negated without overflow; n = 0 scrolls nothing.
  for (LONGLONG i = 0, lines = n > 0 ? LONGLONG(n) : -LONGLONG(n); i < lines; ++i) VerticalScroll(r, code);
  return 1;
}

LONG WINAPI RTC_ScrollNextPage(HWND container) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  Paginated(r);
  Redraw(r, false);
  VerticalScroll(r, SB_PAGEDOWN);
  // The flag is tested straight after the scroll, as SendMessageW returns only once the engine has
  // handled it. Clearing it keeps the next page down from stepping a row again.
  if (r->rowEndReached) {
    RTC_ScrollNextRow(container);
    r->rowEndReached = 0;
  }
  Redraw(r, true);
  return PageScrollResult(r);
}

LONG WINAPI RTC_ScrollPriorPage(HWND container) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  Paginated(r);
  // A plain page up unless the view is at the very top, rows are shared and there is a row before
  // this one.
  if (GetScrollPos(r->engineWindow, SB_VERT) != 0 || !SharesRows(r) || r->currentRow < 2) {
    VerticalScroll(r, SB_PAGEUP);
    return PageScrollResult(r);
  }
  Redraw(r, false);
  RTC_ScrollPriorRow(container);
  // Down to the previous row's last page; an engine that never reports the end stops after the
  // row's page count.
  const LONG limit = std::max<LONG>(1, HIWORD(DWORD(Engine(r, IWM_GETPAGEINFO))));
  // StepRow left the view at the top of the previous row. With 3 pages, at most three page downs
  // follow, fewer if the end is reported sooner.
  for (LONG down = 0; !r->rowEndReached && down < limit; ++down) VerticalScroll(r, SB_PAGEDOWN);
  r->rowEndReached = 0;
  VerticalScroll(r, SB_PAGEUP);
  Redraw(r, true);
  return PageScrollResult(r);
}

LONG WINAPI RTC_ScrollNextRow(HWND container) { return StepRow(container, 1); }
LONG WINAPI RTC_ScrollPriorRow(HWND container) { return StepRow(container, -1); }

LONG WINAPI RTC_ScrollToRow(HWND container, LONG row) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r || !SharesRows(r) || row < 0) return -1;
  VerticalScroll(r, SB_THUMBPOSITION);
  r->currentRow = row ? row : 1;
  RefreshRowFieldValues(container, r, true);
  // Unlike StepRow, this tells the object even when the row is the one already current.
  if (r->hosted) TellRow(r);
  return 1;
}

}  // namespace richpane
