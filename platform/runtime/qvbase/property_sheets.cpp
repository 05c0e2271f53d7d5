// Modal property sheets: the sheet draws its own tab row above the pages, which are DS_CONTROL
// children created from their templates, and runs the PSN_ notifications of the page protocol.
#include <algorithm>
#include <vector>

#include "qvbase_db.h"
#include "qvbase_sheets.h"

namespace {

// Runs a modal property sheet whose state is a Sheet on ShowPropertySheet's stack, reached from
// SheetProc through a window property. OnInit creates the pages, lays them out and selects the
// first one to show; after that, clicks and buttons lead to Select or ApplyAll, which ask the
// pages through Notify. Whether a page is changed is kept as a property on the page window, and
// the Apply button follows it. The exported page functions are for the page procedures: they
// attach the page's record, report edits to the sheet and drop the properties at the end.
constexpr int kMargin = 7, kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6, kTabPadding = 12;
const WCHAR kSheetProperty[] = u"QVSheet", kRecordProperty[] = u"QVPageRecord", kChangedProperty[] = u"QVPageChanged";
const int kButtons[] = {IDOK, IDCANCEL, ID_PSAPPLY, IDHELP};

// The entries of pages and tabs share their index with header->ppsp. The header is borrowed and
// must stay valid while the sheet is open; current is -1 until the first Select.
struct Sheet {
  LPCPROPSHEETHEADERW header;
  std::vector<HWND> pages;
  std::vector<RECT> tabs;
  RECT pageArea{};
  int current = -1;
};

// Gives null before OnInit has set the property and after WM_DESTROY has removed it.
Sheet* SheetOf(HWND sheet) { return static_cast<Sheet*>(GetPropW(sheet, kSheetProperty)); }
const PROPSHEETPAGEW& PageRecord(const Sheet& s, int i) { return s.header->ppsp[i]; }

LRESULT Notify(HWND sheet, HWND page, UINT code) {
  PSHNOTIFY notice{{sheet, 0, code}, 0};
  // The page answers through DWLP_MSGRESULT. Clearing it first makes a page that ignores the
  // notification count as agreeing, instead of repeating an earlier answer.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  SendMessageW(page, WM_NOTIFY, 0, LPARAM(&notice));
  return GetWindowLongPtrW(page, DWLP_MSGRESULT);
}

std::u16string PageTitle(const Sheet& s, int i) {
  const PROPSHEETPAGEW& page = PageRecord(s, i);
  // A title given as a resource id is not loaded; the page window's own caption, up to 127
  // characters, is used instead.
  if ((page.dwFlags & PSP_USETITLE) && page.pszTitle && !IS_INTRESOURCE(page.pszTitle)) return page.pszTitle;
  WCHAR caption[128] = {};
  GetWindowTextW(s.pages[i], caption, 128);
  return caption;
}

// One changed page is enough to enable Apply, while Help depends on the current page alone.
void UpdateButtons(HWND sheet, const Sheet& s) {
  bool changed = false;
  for (HWND page : s.pages) changed = changed || IsPageChanged(page);
  EnableWindow(GetDlgItem(sheet, ID_PSAPPLY), changed);
  bool help = s.current >= 0 && (PageRecord(s, s.current).dwFlags & PSP_HASHELP);
  EnableWindow(GetDlgItem(sheet, IDHELP), help);
}

// Leaves the current page (unless it refuses) and shows page i.
bool Select(HWND sheet, Sheet& s, int i, bool askCurrent) {
  if (i < 0 || i >= int(s.pages.size())) return false;
  // Choosing the current page again succeeds without sending it any notification.
  if (i == s.current) return true;
  if (s.current >= 0) {
    // The page is asked before anything is hidden, so a refusal leaves the sheet as it was.
    if (askCurrent && Notify(sheet, s.pages[s.current], PSN_KILLACTIVE)) return false;
    ShowWindow(s.pages[s.current], SW_HIDE);
  }
  // The index moves before PSN_SETACTIVE is sent, so a message the page sends back to the sheet
  // already meets the new current page.
  s.current = i;
  ShowWindow(s.pages[i], SW_SHOW);
  Notify(sheet, s.pages[i], PSN_SETACTIVE);
  UpdateButtons(sheet, s);
  // The tab row is drawn according to current, so it has to be repainted.
  InvalidateRect(sheet, nullptr, TRUE);
  return true;
}

// Asks the current page to let go, then every page to apply; a refusing page is shown.
bool ApplyAll(HWND sheet, Sheet& s) {
  // This relies on a current page, which OnInit selects before the sheet can take commands.
  if (Notify(sheet, s.pages[s.current], PSN_KILLACTIVE)) return false;
  // Pages apply in order, changed or not. If the third refuses, the first two have already applied
  // and are not rolled back.
  for (int i = 0; i < int(s.pages.size()); ++i)
    if (Notify(sheet, s.pages[i], PSN_APPLY) != PSNRET_NOERROR) {
      // The page being left has already agreed to PSN_KILLACTIVE above, so it is not asked again.
      Select(sheet, s, i, false);
      return false;
    }
  // The changed marks are not cleared here; a page does that by sending PSM_UNCHANGED while it
  // applies.
  UpdateButtons(sheet, s);
  return true;
}

SIZE TextSize(HWND sheet, const std::u16string& text) {
  HDC dc = GetDC(sheet);
  // Measures with the sheet's own font, as PaintTabs draws with it; the stock font of a fresh DC
  // would give other widths.
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(sheet, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(sheet, dc);
  return size;
}

// Places the tabs, the pages (as large as the largest) and the buttons, and sizes the sheet.
void Layout(HWND sheet, Sheet& s) {
  SIZE largest{0, 0};
  for (HWND page : s.pages) {
    RECT r;
    GetWindowRect(page, &r);
    largest.cx = std::max<LONG>(largest.cx, r.right - r.left);
    largest.cy = std::max<LONG>(largest.cy, r.bottom - r.top);
  }
  int x = kMargin, tabHeight = 0;
  for (int i = 0; i < int(s.pages.size()); ++i) {
    SIZE text = TextSize(sheet, PageTitle(s, i));
    tabHeight = std::max<int>(tabHeight, text.cy + 8);
    // A title 40 pixels wide makes the first tab run from 7 to 7 + 40 + 12 = 59, where the next
    // one starts. The bottom is provisional until the tallest title is known.
    s.tabs.push_back(RECT{x, kMargin, x + int(text.cx) + kTabPadding, kMargin});
    x = s.tabs.back().right;
  }
  for (RECT& tab : s.tabs) tab.bottom = kMargin + tabHeight;
  // The area is 4 pixels larger than the largest page each way, which leaves 2 pixels on each side
  // for the border lines.
  s.pageArea =
      RECT{kMargin, kMargin + tabHeight, kMargin + int(largest.cx) + 4, kMargin + tabHeight + int(largest.cy) + 4};
  for (HWND page : s.pages)
    SetWindowPos(page, nullptr, s.pageArea.left + 2, s.pageArea.top + 2, int(largest.cx), int(largest.cy),
                 SWP_NOZORDER);
  // The sheet is as wide as the page area or the tab row, whichever reaches further right.
  int width = std::max<int>(s.pageArea.right, x) + kMargin;
  int right = width - kMargin, top = s.pageArea.bottom + kMargin;
  // Places the buttons from the right edge in reverse order. With a width of 400, Help starts at
  // 393 - 75 = 318 and Apply at 312 - 75 = 237.
  for (int i = int(std::size(kButtons)) - 1; i >= 0; --i) {
    MoveWindow(GetDlgItem(sheet, kButtons[i]), right - kButtonWidth, top, kButtonWidth, kButtonHeight, TRUE);
    right -= kButtonWidth + kButtonGap;
  }
  RECT frame{0, 0, width, top + kButtonHeight + kMargin};
  // The sizes so far are client sizes; the caption and frame are added for the window's actual
  // styles.
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(sheet, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(sheet, GWL_EXSTYLE)));
  SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, HPEN pen) {
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  // Puts the old pen back, so that PaintTabs can delete its pens when it is done.
  SelectObject(dc, old);
}

// The tab row in the raised style of the buttons; the current tab is taller and open below.
void PaintTabs(HWND sheet, const Sheet& s, HDC dc) {
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  const RECT& a = s.pageArea;
  // The border comes first because the current tab later erases the part of the top line beneath
  // it.
  Line(dc, a.left, a.top, a.right, a.top, light);
  Line(dc, a.left, a.top, a.left, a.bottom, light);
  Line(dc, a.right - 1, a.top, a.right - 1, a.bottom, dark);
  Line(dc, a.left, a.bottom - 1, a.right, a.bottom - 1, dark);
  HGDIOBJ oldFont = SelectObject(dc, HGDIOBJ(SendMessageW(sheet, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < int(s.tabs.size()); ++i) {
    // A copy is shifted, so the rectangles that OnClick tests stay unchanged.
    RECT t = s.tabs[i];
    if (i == s.current) {
      t.top -= 2;
      // The tab's bottom is also the page area's top. Filling one pixel row above it and the row
      // on it removes the highlight line between the tab and its page.
      RECT open{t.left + 1, t.bottom - 1, t.right - 1, t.bottom + 1};
      FillRect(dc, &open, GetSysColorBrush(COLOR_BTNFACE));
    } else {
      t.top += 2;
    }
    Line(dc, t.left, t.bottom, t.left, t.top, light);
    Line(dc, t.left, t.top, t.right, t.top, light);
    Line(dc, t.right - 1, t.top, t.right - 1, t.bottom, dark);
    std::u16string title = PageTitle(s, i);
    DrawTextW(dc, title.c_str(), int(title.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
  DeleteObject(light);
  DeleteObject(dark);
}

bool CreatePages(HWND sheet, Sheet& s) {
  for (UINT i = 0; i < s.header->nPages; ++i) {
    const PROPSHEETPAGEW& page = s.header->ppsp[i];
    // Each page gets its PROPSHEETPAGEW as the init parameter, which is where AttachPageRecord
    // finds the record.
    HWND window = CreateDialogParamW(page.hInstance, page.pszTemplate, sheet, page.pfnDlgProc, LPARAM(&page));
    if (!window) return false;
    ShowWindow(window, SW_HIDE);
    s.pages.push_back(window);
  }
  return !s.pages.empty();
}

bool OnInit(HWND sheet, Sheet& s) {
  // This comes before the pages are created, since a page may message the sheet from its own
  // WM_INITDIALOG and SheetProc ignores messages while the property is missing.
  SetPropW(sheet, kSheetProperty, &s);
  if (!CreatePages(sheet, s)) return false;
  // Needs the page windows, because the layout measures their real sizes.
  Layout(sheet, s);
  FinishDialogInit(sheet);
  // A start page beyond the last one falls back to the first.
  UINT start = s.header->nStartPage < s.pages.size() ? s.header->nStartPage : 0;
  Select(sheet, s, int(start), false);
  UpdateButtons(sheet, s);
  return true;
}

void OnCommand(HWND sheet, Sheet& s, int id) {
  // The sheet closes only when every page has applied; otherwise it stays on the page that
  // refused.
  if (id == IDOK && ApplyAll(sheet, s)) EndDialog(sheet, 1);
  if (id == IDCANCEL) {
    // Every page hears of the cancel, including those that were never shown.
    for (HWND page : s.pages) Notify(sheet, page, PSN_RESET);
    EndDialog(sheet, 0);
  }
  if (id == ID_PSAPPLY) ApplyAll(sheet, s);
  if (id == IDHELP && s.current >= 0) Notify(sheet, s.pages[s.current], PSN_HELP);
}

void OnClick(HWND sheet, Sheet& s, LPARAM at) {
  // The casts keep the sign, so a coordinate of 0xFFFF becomes -1 and not 65535.
  POINT p{short(LOWORD(at)), short(HIWORD(at))};
  for (int i = 0; i < int(s.tabs.size()); ++i)
    if (PtInRect(&s.tabs[i], p)) Select(sheet, s, i, true);
}

void MarkPage(HWND sheet, Sheet& s, HWND page, bool changed) {
  // Only the presence of the property counts; the value 1 merely makes it non-null.
  if (changed) SetPropW(page, kChangedProperty, HANDLE(1));
  else RemovePropW(page, kChangedProperty);
  UpdateButtons(sheet, s);
}

INT_PTR CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The -1 reaches the caller as ShowPropertySheet's failure result.
    if (!OnInit(sheet, *reinterpret_cast<Sheet*>(lParam))) EndDialog(sheet, -1);
    return TRUE;
  }
  Sheet* s = SheetOf(sheet);
  if (!s) return FALSE;
  switch (message) {
    case WM_COMMAND: OnCommand(sheet, *s, LOWORD(wParam)); return TRUE;
    case WM_LBUTTONDOWN: OnClick(sheet, *s, lParam); return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(sheet, &ps);
      PaintTabs(sheet, *s, dc);
      EndPaint(sheet, &ps);
      return TRUE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: MarkPage(sheet, *s, HWND(wParam), message == PSM_CHANGED); return TRUE;
    case PSM_SETCURSEL: Select(sheet, *s, int(wParam), true); return TRUE;
    // Window properties have to be removed before the window is gone; FALSE leaves the rest to the
    // default handling.
    case WM_DESTROY: RemovePropW(sheet, kSheetProperty); return FALSE;
  }
  return FALSE;
}

std::vector<BYTE> SheetTemplate(LPCPROPSHEETHEADERW header) {
  std::u16string caption = header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : u"";
  qv::dialogs::Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 100, 50, caption, 8, u"Tahoma");
  // The positions are placeholders that Layout replaces. It finds the buttons by the ids in
  // kButtons, so both lists must agree.
  t.Item(u"Button", u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 14)
      .Item(u"Button", u"&Apply", ID_PSAPPLY, WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 14)
      .Item(u"Button", u"Help", IDHELP, WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 14);
  return t.Bytes();
}

}  // namespace

extern "C" {

QV_EXPORT INT_PTR WINAPI ShowPropertySheet(LPCPROPSHEETHEADERW header) {
  // Only the form with an array of PROPSHEETPAGEW is accepted; a header that passes page handles
  // is rejected.
  if (!header || !header->ppsp || header->nPages == 0 || !(header->dwFlags & PSH_PROPSHEETPAGE)) return -1;
  Sheet sheet{header, {}, {}};
  std::vector<BYTE> bytes = SheetTemplate(header);
  INT_PTR result =
      DialogBoxIndirectParamW(header->hInstance, bytes.data(), header->hwndParent, SheetProc, LPARAM(&sheet));
  // Returns 1 after OK, 0 after Cancel and -1 when the sheet or one of its pages could not be
  // created.
  return result == 1 ? 1 : result < 0 ? -1 : 0;
}

// Null until the page has called AttachPageRecord, so messages that arrive before WM_INITDIALOG
// see no record.
QV_EXPORT void* WINAPI EnterPageMessage(HWND page, UINT, WPARAM, LPARAM) { return GetPropW(page, kRecordProperty); }

QV_EXPORT void WINAPI LeavePageMessage(HWND page, UINT message) {
  // WM_NCDESTROY is the last message a window gets, so the record stays reachable through the
  // whole teardown.
  if (message != WM_NCDESTROY) return;
  RemovePropW(page, kRecordProperty);
  RemovePropW(page, kChangedProperty);
}

QV_EXPORT void* WINAPI AttachPageRecord(HWND page, LPARAM initParam) {
  // The record is the lParam that the caller put in the PROPSHEETPAGEW, not the init parameter
  // itself.
  auto* record =
      initParam ? reinterpret_cast<void*>(reinterpret_cast<const PROPSHEETPAGEW*>(initParam)->lParam) : nullptr;
  SetPropW(page, kRecordProperty, record);
  return record;
}

QV_EXPORT void WINAPI TrackPageCommand(HWND page, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return;
  UINT code = HIWORD(wParam);
  // A click on a push button counts as a change too, because it sends the same BN_CLICKED as a
  // check box.
  bool changes = code == EN_CHANGE || code == BN_CLICKED || code == CBN_SELCHANGE || code == CBN_EDITCHANGE ||
                 code == LBN_SELCHANGE;
  if (changes) SendMessageW(GetParent(page), PSM_CHANGED, WPARAM(page), 0);
}

QV_EXPORT BOOL WINAPI IsPageChanged(HWND page) { return GetPropW(page, kChangedProperty) != nullptr; }

}  // extern "C"
