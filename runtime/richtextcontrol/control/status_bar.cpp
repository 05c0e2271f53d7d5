// The status bar: its panes' layout (right-aligned, or from the boundary when the bar is too
// narrow), the overlay mode and painting.
#include "status_bar.h"

#include "drawing.h"
#include "qvbase.h"
#include "window_block.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Pane 0 is the rightmost one; each pane added later stands to the left of those before it.
struct StatusPane {
  int framed;
  int width;
  WCHAR text[kPaneTextUnits];
};

struct StatusBarData {
  // The x up to which the main text keeps its room when the panes do not fit beside it.
  int boundary;
  int offset;  // running x while the panes are placed
  // The sum of all pane widths, kept up to date as panes are added.
  int totalWidth;
  int wantedHeight;
  int clientWidth;
  int lastPane;  // -1 none
  StatusPane panes[kStatusPanes];
  WCHAR overlayText[kStatusTextUnits];
  int overlayLength;
  HFONT font;
  WCHAR mainText[kStatusTextUnits];
  int mainLength;
  // Nonzero while the overlay text covers the bar.
  int overlay;
  int clientHeight;
};

constexpr COLORREF kSilver = RGB(192, 192, 192);

using BarData = LockedBlock<StatusBarData>;

// Stores at most `capacity - 1` characters, never past the text's terminator.
int StoreText(WCHAR* to, int capacity, const WCHAR* text, size_t length) {
  // A null text is stored as an empty string, and a length of size_t(-1) means up to the
  // terminator. With a capacity of 20, at most 19 characters are kept. The answer leaves out the
  // terminator.
  size_t n = 0;
  if (text)
    while (n < length && n < size_t(capacity - 1) && text[n]) ++n;
  if (n) std::memcpy(to, text, n * sizeof(WCHAR));
  to[n] = 0;
  return int(n);
}

HFONT DefaultFont() { return CreateFontFromFields(16, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, u"Tahoma"); }

void MeasureHeight(HWND window, StatusBarData& d) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, d.font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  // A text height of 16 gives 22, or 24 with a border. The bar does not resize itself; the host
  // asks for this height with TSM_GETHEIGHT.
  d.wantedHeight = tm.tmHeight + 6 + ((GetWindowLongW(window, GWL_STYLE) & WS_BORDER) ? 2 : 0);
}

// With boundary 100 and panes of 150 in total, a width of 300 leaves 148 and the panes go right; a
// width of 240 leaves 88, so they start at the boundary.
bool RightAligned(const StatusBarData& d, int width) { return width - d.totalWidth - 2 >= d.boundary; }

// The box of pane i; the panes are right-aligned or run from the boundary (the last pane first).
RECT PaneBox(const StatusBarData& d, int i, int width, int height) {
  // For panes of 60 and 90 in a width of 300, pane 0 spans 240 to 298 and pane 1 spans 150 to 238.
  if (RightAligned(d, width)) {
    int end = width - 2;
    for (int k = 0; k < i; ++k) end -= d.panes[k].width;
    return RECT{end - d.panes[i].width + 2, 3, end, height - 2};
  }
  // The same panes from boundary 100 give pane 1 at 102 to 190 and pane 0 at 192 to 250. The order
  // from left to right stays the same, and the right end may fall outside the bar.
  int x = d.boundary;
  for (int k = d.lastPane; k > i; --k) x += d.panes[k].width;
  return RECT{x + 2, 3, x + d.panes[i].width, height - 2};
}

int MainRight(const StatusBarData& d, int width) {
  return RightAligned(d, width) ? width - d.totalWidth - 3 : d.boundary + 1;
}

void SunkenFrame(HDC dc, const RECT& r) {
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), white = RGB(255, 255, 255);
  // Dark left and top edges with white right and bottom ones make the box look pressed in.
  DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, shadow);
  DrawLine(dc, r.left, r.top, r.right, r.top, shadow);
  DrawLine(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, white);
  DrawLine(dc, r.left + 1, r.bottom - 1, r.right, r.bottom - 1, white);
}

bool Meets(const RECT& a, const RECT& b) {
  RECT meet;
  return IntersectRect(&meet, &a, &b);
}

void PaintPane(HDC dc, const StatusBarData& d, int i, const RECT& box, int height) {
  const StatusPane& pane = d.panes[i];
  RECT text{box.left + 3, 4, box.right, height - 2};
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SetBkColor(dc, kSilver);
  // The opaque box wipes the previous text, and the x is the middle of the box because of
  // TA_CENTER.
  ExtTextOutW(dc, (text.left + text.right) / 2, 4, ETO_OPAQUE | ETO_CLIPPED, &text, pane.text,
              UINT(lstrlenW(pane.text)), nullptr);
  // DrawTextW, used afterwards for the main text, needs left and top alignment.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  if (pane.framed) SunkenFrame(dc, box);  // after the text's opaque box, which reaches its right and bottom edges
}

void PaintNormal(HDC dc, StatusBarData& d, const RECT& update) {
  int W = d.clientWidth, H = d.clientHeight;
  DrawLine(dc, update.left, 0, update.right, 0, RGB(255, 255, 255));
  for (int i = 0; i <= d.lastPane; ++i) {
    RECT box = PaneBox(d, i, W, H);
    if (Meets(box, update)) PaintPane(dc, d, i, box, H);
  }
  RECT main{2, 3, MainRight(d, W), H - 2};
  if (!Meets(main, update)) return;
  SunkenFrame(dc, main);
  RECT text{11, 4, main.right, H - 2};
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, d.mainText, d.mainLength, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetBkMode(dc, OPAQUE);
}

void PaintOverlay(HDC dc, const StatusBarData& d) {
  // The fill starts at row 1, so the top row is left as it is.
  RECT below{0, 1, d.clientWidth, d.clientHeight};
  SetBkColor(dc, kSilver);
  ExtTextOutW(dc, 4, 4, ETO_OPAQUE | ETO_CLIPPED, &below, d.overlayText, UINT(d.overlayLength), nullptr);
}

void OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  BarData d(window);
  if (d) {
    RECT client;
    GetClientRect(window, &client);
    // The size is read again at each paint, which is why WM_SIZE only has to invalidate.
    d->clientWidth = client.right;
    d->clientHeight = client.bottom;
    HGDIOBJ old = SelectObject(dc, d->font);
    if (d->overlay) PaintOverlay(dc, *d);
    else PaintNormal(dc, *d, ps.rcPaint);
    SelectObject(dc, old);
  }
  EndPaint(window, &ps);
}

// The main text drawn at once, without a frame.
void DrawMainText(HWND window, const StatusBarData& d) {
  RECT client;
  GetClientRect(window, &client);
  // The text is drawn straight away on the window's own DC, without waiting for a WM_PAINT; the
  // opaque box replaces the old text.
  int right = RightAligned(d, client.right) ? client.right - d.totalWidth - 3 : d.boundary - 3;
  RECT box{7, 4, right, client.bottom - 2};
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, d.font);
  SetBkColor(dc, kSilver);
  ExtTextOutW(dc, 11, 4, ETO_OPAQUE | ETO_CLIPPED, &box, d.mainText, UINT(d.mainLength), nullptr);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
}

void SetFont(HWND window, StatusBarData& d, HFONT font) {
  HFONT copy = nullptr;
  LOGFONTW lf{};
  // The bar keeps a copy built from the font's description, so it can delete its own font without
  // touching the caller's. A null or unreadable font gives the default one.
  if (font && GetObjectW(font, sizeof lf, &lf)) copy = CreateFontFromLogFont(&lf);
  if (!copy) copy = DefaultFont();
  if (d.font) DeleteObject(d.font);
  d.font = copy;
  MeasureHeight(window, d);
  InvalidateRect(window, nullptr, TRUE);
}

void FillLightGrey(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  FillRect(dc, &client, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  ReleaseDC(window, dc);
}

LRESULT OnBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BarData d(window);
  auto text = reinterpret_cast<const WCHAR*>(lParam);
  switch (message) {
    case TSM_SETBOUNDARY: d->boundary = int(wParam); return 0;
    case TSM_ADDPANE:
      // Once ten panes exist, further ones are ignored.
      if (d->lastPane + 1 >= kStatusPanes) return 0;
      ++d->lastPane;
      // The new pane starts with empty text, and nothing is repainted until the next paint.
      d->panes[d->lastPane] = StatusPane{lParam != 0, int(wParam), {}};
      d->totalWidth += int(wParam);
      return 0;
    case TSM_SETPANETEXT: {
      int i = int(wParam);
      if (i < 0 || i > d->lastPane) return 0;
      StoreText(d->panes[i].text, kPaneTextUnits, text, size_t(-1));
      RECT client;
      GetClientRect(window, &client);
      // The box is worked out for the current size, so only this pane is redrawn.
      RECT box = PaneBox(*d, i, client.right, client.bottom);
      InvalidateRect(window, &box, TRUE);
      UpdateWindow(window);
      return 0;
    }
    case TSM_SHOWTEXT:
      d->overlayLength = StoreText(d->overlayText, kStatusTextUnits, text, wParam);
      d->overlay = 1;
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      return 0;
    case TSM_CLEARTEXT:
      FillLightGrey(window);
      d->overlay = 0;
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      return 0;
    case TSM_GETHEIGHT: return d->wantedHeight;
    case TSM_SETMAINTEXT:
      d->mainLength = StoreText(d->mainText, kStatusTextUnits, text, wParam);
      // Under an overlay the main text is just stored; it shows once TSM_CLEARTEXT has brought the
      // normal view back.
      if (!d->overlay) DrawMainText(window, *d);
      return 0;
    default: return 0;
  }
}

LRESULT OnCreate(HWND window) {
  if (!AttachWindowBlock(window, sizeof(StatusBarData))) {
    DestroyWindow(window);
    return -1;
  }
  BarData d(window);
  RECT client;
  GetClientRect(window, &client);
  d->clientWidth = client.right;
  d->clientHeight = client.bottom;
  // 0 is a valid pane index, so an empty bar needs -1.
  d->lastPane = -1;
  d->font = DefaultFont();
  // The font must exist before its height can be measured.
  MeasureHeight(window, *d);
  return 0;
}

void OnNcDestroy(HWND window) {
  {
    // The inner scope ends the lock before the block is freed.
    BarData d(window);
    if (!d) return;
    if (d->font) DeleteObject(d->font);
  }
  FreeWindowBlock(window);
}

}  // namespace

LRESULT CALLBACK StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate(window);
  if (message == WM_NCDESTROY) {
    OnNcDestroy(window);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // Some messages arrive before WM_CREATE has attached the block. The bar's own messages then get
  // 0, the system's the default handling.
  if (!WindowBlock(window)) return message >= WM_USER ? 0 : DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: OnPaint(window); return 0;
    case WM_SIZE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_SETFONT: {
      BarData d(window);
      SetFont(window, *d, HFONT(wParam));
      return 0;
    }
    default:
      // The seven TSM codes are consecutive, so a range test picks them out.
      if (message >= TSM_SETBOUNDARY && message <= TSM_SETMAINTEXT)
        return OnBarMessage(window, message, wParam, lParam);
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace richpane
