// DefWindowProcW: the Windows defaults that window procedures pass messages on to.
#include "display.h"
#include "internal.h"

#include "win32/msgbox.h"

#include <algorithm>

namespace qv::user {

namespace {

// Supplies the default result for messages that a window procedure leaves alone. DefWindowProcW
// looks up the Window record by handle and either answers from it directly or hands over to a
// helper. Some defaults set off further messages: a finished position change becomes WM_MOVE and
// WM_SIZE, and Alt+F4 becomes SC_CLOSE, then WM_CLOSE, then DestroyWindow. Because such sends run
// arbitrary window code, a Window pointer has to be looked up again before it is used after one.
LRESULT GetText(Window& w, WPARAM size, LPWSTR out) {
  if (!out || size == 0) return 0;
  // The size includes the terminator: "Hello" with size 4 copies three characters, ends them at
  // out[3] and returns 3. Size 0 is refused above, as size - 1 would wrap round.
  size_t n = std::min<size_t>(w.text.size(), size - 1);
  std::copy_n(w.text.data(), n, out);
  out[n] = 0;
  return LRESULT(n);
}

// Turns the proposed window rectangle into the client rectangle in place. With calcValid set, that
// rectangle is the first in NCCALCSIZE_PARAMS; otherwise lParam points straight at it.
LRESULT NcCalcSize(Window& w, WPARAM calcValid, LPARAM lParam) {
  RECT* r = calcValid ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
  if (!r) return 0;
  bool menu = w.menu && !(w.style & WS_CHILD);
  RECT in = NonClientInsets(w.style, w.exStyle, menu, true);
  r->left += in.left;
  r->top += in.top;
  // Clamping keeps a tiny window from getting a negative client width: with 0 to 5 and insets of
  // 4, left becomes 4 and right stays at 4 instead of 1.
  r->right = std::max(r->left, r->right - in.right);
  r->bottom = std::max(r->top, r->bottom - in.bottom);
  return 0;
}

LRESULT PositionChanged(HWND hwnd, const WINDOWPOS* wp) {
  Window* w = Find(hwnd);
  if (!wp || !w) return 0;
  if (!(wp->flags & SWP_NOCLIENTMOVE))
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
  // The WM_MOVE handler may have destroyed the window, which would leave w dangling.
  if (!(w = Find(hwnd))) return 0;
  if (!(wp->flags & SWP_NOCLIENTSIZE)) {
    // Minimised is tested first, so a window with both style bits set reports SIZE_MINIMIZED.
    WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  }
  return 0;
}

// A window with a sizing frame keeps within its tracking sizes.
LRESULT PositionChanging(HWND hwnd, WINDOWPOS* wp) {
  Window* w = Find(hwnd);
  // With SWP_NOSIZE the cx and cy fields carry no meaning, and minimised or maximised windows are
  // exempt from the limits.
  if (!wp || !w || (wp->flags & SWP_NOSIZE) || (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return 0;
  ClampToTracking(hwnd, wp->cx, wp->cy);
  return 0;
}

LRESULT EraseBackground(HWND hwnd, HDC dc) {
  Window* w = Find(hwnd);
  HBRUSH brush = w ? w->cls->background : nullptr;
  // Zero tells the sender that the background was not erased.
  if (!brush || !dc) return 0;
  // A class may give a system colour index plus one instead of a brush, so that index 0 differs
  // from null. COLOR_WINDOW, 5, arrives as 6 and is turned back into 5 here.
  if (uintptr_t(brush) <= 0x100) brush = GetSysColorBrush(int(uintptr_t(brush) - 1));
  RECT r;
  GetClientRect(hwnd, &r);
  DeviceUnits device(dc);  // the whole update area, as in client pixels
  FillRect(dc, &r, brush);
  return 1;
}

// Prepares the DC's text colours and returns the brush for the control's background. Edit and list
// boxes get the window colour, the others the face colour, except that a scroll bar's brush is
// COLOR_SCROLLBAR. The brush belongs to the system, so callers must not delete it.
LRESULT ControlColour(UINT message, HDC dc) {
  bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  int background = message == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : window ? COLOR_WINDOW : COLOR_3DFACE;
  if (dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
  }
  return LRESULT(GetSysColorBrush(background));
}

LRESULT SysCommand(HWND hwnd, WPARAM command) {
  // The low four bits are reserved for the system and must be masked off before comparing: 0xF063
  // is still SC_CLOSE, 0xF060.
  switch (command & 0xFFF0) {
    case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
  }
  return 0;
}

// Messages that a child passes to its parent when it does not handle them itself.
LRESULT ToParent(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  // If the parent is a child too and leaves the message to DefWindowProcW, it climbs another
  // level; a window that is not a child ends the chain with 0.
  if ((w.style & WS_CHILD) && w.parent) return SendMessageW(w.parent, message, wParam, lParam);
  return 0;
}

}  // namespace

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // A resource number in lpszName is not a string and must not be read as one.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: return NcCalcSize(*w, wParam, lParam);
    case WM_NCHITTEST: return HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: DrawNonClient(hwnd); return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_WINDOWPOSCHANGING: return PositionChanging(hwnd, reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: return PositionChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      // Called once the new text is stored, since it receives only the handle.
      DisplayTitleChanged(hwnd);
      return TRUE;
    case WM_GETTEXT: return GetText(*w, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty paint validates the update region; without it WM_PAINT would keep coming back.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return EraseBackground(hwnd, HDC(wParam));
    case WM_SETREDRAW:
      // Only the style bit changes. Nothing is repainted, so a caller that turns redrawing on
      // again has to invalidate the window itself.
      if (wParam) w->style |= WS_VISIBLE;
      else w->style &= ~WS_VISIBLE;
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND: return SysCommand(hwnd, wParam);
    case WM_SYSKEYDOWN:
      // Bit 29 is set while Alt is held. The command is posted, so closing starts only after this
      // key message has been dealt with.
      if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCHAR:
      // Alt+Space is exempt from the beep given for other unhandled Alt characters.
      if (wParam != u' ') MessageBeep(0);
      return 0;
    case WM_SETCURSOR: return DefaultSetCursor(hwnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
      LRESULT r = ToParent(*w, message, wParam, lParam);
      // A nonzero answer from the parent wins, which lets it refuse activation for a click in a
      // child.
      return r ? r : MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      // The high word is nonzero for a minimised window, which is not given the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        TrackScrollBar(hwnd, int(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CANCELMODE:
      // Capture held by another window is left alone.
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU: return ToParent(*w, message, wParam, lParam);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return ControlColour(message, HDC(wParam));
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return TRUE;
    case WM_GETDLGCODE: return 0;
  }
  return 0;
}

}  // extern "C"
