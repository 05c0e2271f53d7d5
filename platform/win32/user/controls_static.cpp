// The STATIC class: text (left, centred, right, simple, with '&' mnemonics unless SS_NOPREFIX),
// bitmaps and icons, rectangles, frames and etched lines, and owner drawing.
#include "controls_internal.h"

namespace qv::user::controls {
namespace {

// Runs the window procedure of the static control. Each window gets one of these records at
// WM_NCCREATE and loses it at WM_NCDESTROY; State fetches it, so no control state is shared
// between windows. Create and SetImage decide which image the record holds and whether the control
// must delete it. Paint reads the style afresh on each WM_PAINT and either draws a plain shape and
// returns, or fills the background and goes on to owner drawing, a bitmap or text.
struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  bool ownImage = false;
};

UINT Kind(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK; }

void Create(HWND hwnd, const CREATESTRUCTW* cs) {
  Static* s = State<Static>(hwnd);
  UINT kind = cs->style & SS_TYPEMASK;
  if ((kind != SS_BITMAP && kind != SS_ICON) || !cs->lpszName) return;
  LPCWSTR name = cs->lpszName;
  // A name starting with 0xFFFF carries a resource number in the next unit, so {0xFFFF, 101}
  // becomes MAKEINTRESOURCEW(101). The IS_INTRESOURCE test comes first because a number posing as
  // a pointer must not be dereferenced.
  if (!IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
  if (!IS_INTRESOURCE(name) && !*name) return;
  s->image = kind == SS_BITMAP ? HANDLE(LoadBitmapW(cs->hInstance, name)) : HANDLE(LoadIconW(cs->hInstance, name));
  // LoadBitmapW creates a bitmap that has to be deleted, while LoadIconW returns a shared icon
  // that must not be. A failed load leaves the flag false.
  s->ownImage = kind == SS_BITMAP && s->image;
}

void PaintBitmap(HDC dc, HBITMAP bitmap, RECT r, bool centre) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  int x = r.left, y = r.top;
  if (centre) {
    x += (r.right - r.left - bm.bmWidth) / 2;
    // A bitmap larger than the area gets a negative offset and is cut equally on both sides:
    // height 140 in an area of 100 starts at -20.
    y += (r.bottom - r.top - bm.bmHeight) / 2;
  }
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before it can be selected elsewhere or deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void PaintText(HWND hwnd, HDC dc, RECT r) {
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  int n = GetWindowTextLengthW(hwnd);
  // The extra unit takes the terminator that GetWindowTextW writes; the resize below drops it
  // again.
  std::u16string text(size_t(n) + 1, u'\0');
  GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(size_t(n));
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT | DT_SINGLELINE; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
  }
  // DrawTextW honours DT_VCENTER only together with DT_SINGLELINE, so wrapping is given up here.
  // Horizontal alignment is kept.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  SetBkMode(dc, TRANSPARENT);
  // Applied after Paint has called ControlBrush, so grey replaces any text colour already set in
  // the DC for a disabled control.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
}

void Paint(HWND hwnd) {
  Static* s = State<Static>(hwnd);
  Painting p(hwnd, s->font);
  HDC dc = p.dc();
  RECT r = p.client();
  UINT kind = Kind(hwnd);
  HBRUSH brush = ControlBrush(hwnd, WM_CTLCOLORSTATIC, dc);
  switch (kind) {
    case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW)); return;
    case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
    // Frames leave their interior untouched, and WM_ERASEBKGND draws nothing either, so what was
    // there stays visible.
    case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)); return;
    case SS_ETCHEDHORZ:
      // The line is a frame squeezed to two pixels along the top edge, whatever the control's
      // height; the rest of the client area is not painted.
      r.bottom = r.top + 2;
      DrawFrame(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
      return;
    case SS_ETCHEDVERT:
      r.right = r.left + 2;
      DrawFrame(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
      return;
    case SS_ETCHEDFRAME: DrawFrame(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW); return;
  }
  // This is the only background fill for the remaining kinds, because WM_ERASEBKGND merely claims
  // to have erased.
  FillRect(dc, &r, brush);
  if (kind == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{ODT_STATIC, UINT(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, r, 0};
    SendDrawItem(NotifyTarget(hwnd), dis);
  } else if (kind == SS_BITMAP) {
    PaintBitmap(dc, HBITMAP(s->image), r, GetWindowLongW(hwnd, GWL_STYLE) & SS_CENTERIMAGE);
  } else if (kind != SS_ICON) {
    PaintText(hwnd, dc, r);
  }
}

// Returns the previous image only if the caller is to look after it. If the control loaded A,
// setting B deletes A and returns null; setting C then returns B. Setting A again deletes nothing
// and returns A, whose ownership passes to the caller.
HANDLE SetImage(HWND hwnd, HANDLE image) {
  Static* s = State<Static>(hwnd);
  HANDLE old = s->image;
  if (s->ownImage && old != image) {
    DeleteObject(old);
    old = nullptr;
  }
  s->image = image;
  s->ownImage = false;
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Static* s = State<Static>(hwnd);
  // There is no record before WM_NCCREATE or after WM_NCDESTROY, and messages arriving then must
  // not reach the code that dereferences s.
  if (!s && message != WM_NCCREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result;
  if (s && TextControlMessage(hwnd, s->font, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_NCCREATE: {
      // Attach has to precede Create, which looks the record up itself; the local s is still null
      // in this case.
      Attach<Static>(hwnd);
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      Create(hwnd, cs);
      UINT kind = cs->style & SS_TYPEMASK;
      // an image's name is not its text
      if (kind == SS_BITMAP || kind == SS_ICON) return TRUE;
      // Other kinds fall through to DefWindowProcW, which stores the name as the window text that
      // PaintText later reads.
      break;
    }
    case WM_NCDESTROY:
      // The image goes first, while the record holding its handle still exists.
      if (s->ownImage) DeleteObject(s->image);
      Detach<Static>(hwnd);
      break;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST:
      // HTTRANSPARENT passes the mouse on to the window underneath in the same thread, so a label
      // without SS_NOTIFY does not block clicks.
      if (!(GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_LBUTTONDOWN:
      if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd); return 0;
    case STM_SETICON: return LRESULT(SetImage(hwnd, HANDLE(wParam)));
    case STM_GETICON: return LRESULT(s->image);
    case STM_SETIMAGE: return LRESULT(SetImage(hwnd, HANDLE(lParam)));
    case STM_GETIMAGE: return LRESULT(s->image);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// Without CS_DBLCLKS the second press would arrive as another WM_LBUTTONDOWN, and STN_DBLCLK would
// not be sent.
void RegisterStatic() { RegisterControlClass(u"Static", StaticProc, CS_DBLCLKS); }

}  // namespace qv::user::controls
