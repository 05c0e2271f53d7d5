// The ruler: scale geometry (major units in thousandths of a pixel), numbering with an optional
// wrap, and painting on either side, horizontal or vertical.
#include "ruler.h"

#include "drawing.h"
#include "window_block.h"

#include <cstdio>

namespace richpane {

namespace {

// Per-window state, reached by each handler through a Ruler on the window handle. MakeFont fills
// the font, extent and metrics; the setters change the rest, and painting only reads it.
struct RulerData {
  int side;  // 0: ticks stand on the bottom (right) edge, 1: they hang from the top (left)
  int unitCode;
  HFONT font;
  int origin;        // scale position of the window's left (top) edge, pixels
  SIZE labelExtent;  // "0000" horizontally, "00" vertically
  // 0 leaves the numbers running; otherwise they are taken modulo step + wrap, so a wrap of 7 in
  // inches counts 0 to 7 and restarts.
  int wrap;
  int orientation;  // 30 horizontal, 40 vertical
  int redraw;
  TEXTMETRICW metrics;
};
using Ruler = LockedBlock<RulerData>;

constexpr int kHorizontal = 30, kVertical = 40;

struct UnitScale {
  long long major;  // thousandths of a pixel
  int step;
  int subdivisions;
};

// Lengths are in thousandths of a pixel so that rounding does not build up along the scale. At 96
// dpi an inch is 96000, 100 points are 133333 and a centimetre is 37795.
UnitScale ScaleOf(int unitCode, int dpi) {
  switch (unitCode) {
    case kRulerInches: return {dpi * 1000LL, 1, 10};
    case kRulerPoints: return {dpi * 100000LL / 72, 100, 10};
    default: return {dpi * 100000LL / 254, 1, 4};
  }
}

// Distance of a tick's start from the base, in tenths of the ruler's depth.
int StartTenths(TickKind kind) { return kind == TickKind::Subdivision ? 9 : kind == TickKind::Major ? 2 : 6; }

bool Horizontal(const RulerData& d) { return d.orientation == kHorizontal; }

int Dpi(HWND window, bool horizontal) {
  HDC dc = GetDC(window);
  int dpi = GetDeviceCaps(dc, horizontal ? LOGPIXELSX : LOGPIXELSY);
  ReleaseDC(window, dc);
  return dpi;
}

// A line along (a) and across (c) the ruler.
void Line(HDC dc, bool horizontal, int a1, int c1, int a2, int c2, COLORREF colour) {
  if (horizontal) DrawLine(dc, a1, c1, a2, c2, colour);
  else DrawLine(dc, c1, a1, c2, a2, colour);
}

// One tick from its start to the edge line.
void Tick(HDC dc, const RulerData& d, int depth, int at, TickKind kind, COLORREF colour) {
  // With a depth of 20, reach is 19 and a major tick starts at 19 * 2 / 10 = 3. Side 1 mirrors
  // that to 16, and the line's end is given one pixel past the edge: 20 or -1.
  int reach = depth - 1, fromBase = reach * StartTenths(kind) / 10;
  int edge = d.side ? 0 : reach;
  int start = d.side ? reach - fromBase : fromBase;
  Line(dc, Horizontal(d), at, start, at, edge + (d.side ? -1 : 1), colour);
}

void Label(HDC dc, const RulerData& d, int depth, int width, const RulerLabel& label) {
  WCHAR text[16];
  char narrow[16];
  int n = std::snprintf(narrow, sizeof narrow, "%d", label.number);
  // The loop runs to n inclusive to copy the terminator. Plain widening is enough for digits and a
  // minus sign, and a 32-bit int needs at most 12 of the 16 places.
  for (int i = 0; i <= n; ++i) text[i] = WCHAR(narrow[i]);
  int reach = depth - 1;
  RECT box;
  if (Horizontal(d)) {
    int top = d.side ? reach - reach / 5 - d.metrics.tmAscent + 2 : reach / 5 - 2;
    box = RECT{label.at + 2, top, label.at + 2 + d.labelExtent.cx, top + d.metrics.tmAscent};
  } else {
    int left = d.side ? 3 : 0, right = d.side ? width - 1 : width - 3;
    box = RECT{left, label.at + 2, right, label.at + 2 + d.labelExtent.cy};
  }
  // ETO_OPAQUE fills the box before drawing the number, which wipes out ticks beneath it; labels
  // therefore have to be painted after the ticks.
  ExtTextOutW(dc, box.left, box.top, ETO_OPAQUE, &box, text, UINT(n), nullptr);
}

void PaintScale(HWND window, HDC dc, const RulerData& d, const RECT& update) {
  RECT client;
  GetClientRect(window, &client);
  bool horizontal = Horizontal(d);
  int depth = horizontal ? client.bottom : client.right;
  int from = horizontal ? update.left : update.top, to = horizontal ? update.right : update.bottom;
  int edge = d.side ? 0 : depth - 1, inside = d.side ? 1 : depth - 2;
  Line(dc, horizontal, from, edge, to, edge, RGB(0, 0, 0));
  Line(dc, horizontal, from, inside, to, inside, RGB(128, 128, 128));
  HGDIOBJ oldFont = SelectObject(dc, d.font);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  RulerMarks marks = MeasureRulerScale(d.unitCode, Dpi(window, horizontal), d.origin, d.wrap, from, to);
  struct Pass {
    int shift;
    COLORREF colour;
  } passes[] = {{0, RGB(0, 0, 0)}, {1, RGB(255, 255, 255)}, {-1, RGB(128, 128, 128)}};
  // Each colour covers all ticks before the next begins, so where marks are close together the
  // white line at +1 and then the grey one at -1 overwrite earlier pixels.
  for (const Pass& pass : passes)
    for (const RulerTick& tick : marks.ticks) Tick(dc, d, depth, tick.at + pass.shift, tick.kind, pass.colour);
  for (const RulerLabel& label : marks.labels) Label(dc, d, depth, client.right, label);
  SelectObject(dc, oldFont);
}

void OnPaint(HWND window) {
  Ruler d(window);
  if (!d->redraw) {
    // Without validation Windows would keep sending WM_PAINT for the same area. Turning redraw on
    // again only sets the flag, so the skipped area needs a new invalidation.
    ValidateRect(window, nullptr);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaintScale(window, dc, *d, ps.rcPaint);
  EndPaint(window, &ps);
}

void MakeFont(HWND window, RulerData& d) {
  if (d.font) DeleteObject(d.font);
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
  lstrcpyW(lf.lfFaceName, u"MS Sans Serif");
  d.font = CreateFontIndirectW(&lf);
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, d.font);
  // The sample depends on the orientation, which OnCreate must have set before the first WM_SIZE
  // brings control here.
  const WCHAR* sample = Horizontal(d) ? u"0000" : u"00";
  GetTextExtentPoint32W(dc, sample, lstrlenW(sample), &d.labelExtent);
  GetTextMetricsW(dc, &d.metrics);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
}

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void SetUnit(RulerData& d, WPARAM units) {
  int code = units == 72 ? kRulerPoints : units == 1000 ? kRulerInches : units == 2540 ? kRulerCentimetres : 0;
  if (!code) return;
  // The wrap is kept in label units, and points count in hundreds. A wrap of 7 inches becomes 700,
  // and 100 + 700 still gives eight labels per cycle.
  if (code == kRulerPoints && d.unitCode != kRulerPoints) d.wrap *= 100;
  if (code != kRulerPoints && d.unitCode == kRulerPoints) d.wrap /= 100;
  d.unitCode = code;
}

void Scroll(HWND window, RulerData& d, int by) {
  if (!by) return;
  // The origin must change before UpdateWindow, because the strip uncovered by ScrollWindow is
  // painted at once from it. Moving the picture 10 pixels right lowers the origin by 10.
  d.origin -= by;
  if (Horizontal(d)) ScrollWindow(window, by, 0, nullptr, nullptr);
  else ScrollWindow(window, 0, by, nullptr, nullptr);
  UpdateWindow(window);
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW& create) {
  if (!AttachWindowBlock(window, sizeof(RulerData))) {
    DestroyWindow(window);
    return -1;
  }
  Ruler d(window);
  DWORD style = create.style;
  d->redraw = 1;
  // Centimetres win over the other unit styles and are also the default when none is given; inches
  // win over points.
  d->unitCode = (style & RLS_CM) || !(style & (RLS_INCH | RLS_POINTS)) ? kRulerCentimetres
                : (style & RLS_INCH)                                   ? kRulerInches
                                                                       : kRulerPoints;
  // With neither style the value is 0, which Horizontal() treats as vertical.
  d->orientation = (style & RLS_HORZ) ? kHorizontal : (style & RLS_VERT) ? kVertical : 0;
  return 0;
}

void Notify(HWND window, WORD code) {
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code), LPARAM(window));
}

LRESULT OnRulerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Ruler d(window);
  switch (message) {
    case RLM_SCROLL:
    case RLM_SCROLL2: Scroll(window, *d, int(wParam)); return 0;
    case RLM_SETORIGIN:
      d->origin = int(lParam);
      if (wParam) Repaint(window);
      return 0;
    case RLM_SETUNIT:
      SetUnit(*d, wParam);
      Repaint(window);
      return 0;
    case RLM_SETWRAP:
      d->wrap = int(wParam);
      Repaint(window);
      return 0;
    case RLM_SETSIDE:
      d->side = int(wParam);
      Repaint(window);
      return 0;
    default: return 0;
  }
}

}  // namespace

RulerMarks MeasureRulerScale(int unitCode, int dpi, int origin, int wrap, int from, int to) {
  RulerMarks marks;
  UnitScale scale = ScaleOf(unitCode, dpi);
  long long L = scale.major;
  if (L <= 0) return marks;
  // t is how far the window edge lies into its unit and base counts the whole units before it. At
  // 37795 per centimetre an origin of 100 gives t = 24 and base = 2, so u = 1 falls at 37 - 24 =
  // 13 with label 3. The extra unit in `last` is needed because half and subdivision ticks lie
  // before their major mark.
  long long t = (origin * 1000LL % L) / 1000;
  long long first = (t + from) * 1000 / L, last = (t + to) * 1000 / L + 1;
  long long base = origin * 1000LL / L;
  for (long long u = first; u <= last; ++u) {
    int x = int(L * u / 1000 - t);
    for (int i = 0; i < scale.subdivisions; ++i)
      marks.ticks.push_back({int(x - (L * i / scale.subdivisions) / 1000), TickKind::Subdivision});
    marks.ticks.push_back({x, TickKind::Major});
    marks.ticks.push_back({int(x - L / 2000), TickKind::Half});
    long long number = scale.step * (u + base);
    if (wrap) number %= scale.step + wrap;
    marks.labels.push_back({x, int(number)});
  }
  return marks;
}

LRESULT CALLBACK RulerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
  // Messages that arrive before WM_CREATE has attached the block, or after it is freed, must not
  // reach the handlers that open a Ruler.
  if (!WindowBlock(window)) return message >= WM_USER ? 0 : DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    // The inner braces end the Ruler's lifetime before the block it refers to is freed.
    case WM_DESTROY: {
      {
        Ruler d(window);
        if (d->font) DeleteObject(d->font);
      }
      FreeWindowBlock(window);
      return 0;
    }
    case WM_SIZE:
      // A minimised or empty window keeps its old font and measurements.
      if ((wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) && LOWORD(lParam) && HIWORD(lParam)) {
        Ruler d(window);
        MakeFont(window, *d);
      }
      return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_SETREDRAW: {
      Ruler d(window);
      d->redraw = wParam != 0;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_LBUTTONDBLCLK: Notify(window, RLN_DBLCLK); return 0;
    case WM_RBUTTONDBLCLK: Notify(window, RLN_RDBLCLK); return 0;
    default:
      // The range test relies on the RLM_ codes staying contiguous, with RLM_SCROLL lowest and
      // RLM_SETSIDE highest.
      if (message >= RLM_SCROLL && message <= RLM_SETSIDE) return OnRulerMessage(window, message, wParam, lParam);
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace richpane
