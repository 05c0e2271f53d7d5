/*
 * Lets the user drag a bar up or down and tells the parent when the drag ends. The window
 * procedure keeps the drag state in a movable block whose handle sits in the window's extra bytes,
 * and WithData locks it around the mouse messages and the position query. During a drag just a
 * line on the screen moves; the bar stays where it is. On release the parent gets PNN_SPLITDONE
 * and can fetch the position with PNM_GETSPLIT.
 */
#include "splitter_pane.h"

#include "library.h"

#include <algorithm>

namespace richpane {

namespace {

struct PaneData {
  LONG split;  // y of the last drag, in the parent's client coordinates
  BYTE dragging;
};

// The window class must reserve extra bytes for one pointer at offset 0.
HLOCAL DataHandle(HWND window) { return HLOCAL(GetWindowLongPtrW(window, 0)); }

// The tracking line: one pixel of inverted grey across the pane, at the split position over the
// parent, kept inside the parent. Drawing it twice takes it away.
void DrawTrackingLine(HWND window, LONG split) {
  RECT pane{}, parent{};
  GetWindowRect(window, &pane);
  GetWindowRect(GetParent(window), &parent);
  // The upper bound is raised to the lower one for a very low parent, because std::clamp needs
  // them in order. With a parent from 100 to 400, a split of 500 is drawn at 399.
  LONG y = std::clamp<LONG>(parent.top + split, parent.top + 1, std::max(parent.top + 1, parent.bottom - 1));
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, GetStockObject(GRAY_BRUSH));
  PatBlt(screen, pane.left, y, pane.right - pane.left, 1, PATINVERT);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
}

LONG ParentY(HWND window, LPARAM lParam) {
  // The coordinates are signed: with the mouse captured, the pointer can be above or left of the
  // pane.
  POINT p{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
  MapWindowPoints(window, GetParent(window), &p, 1);
  return p.y;
}

void SetSplitCursor() { SetCursor(LibrarySplitCursors().vertical); }

LRESULT OnButtonDown(HWND window, PaneData* data, LPARAM lParam) {
  if (data->dragging) return 0;
  // Capture brings the moves and the release here even when the pointer has left the thin bar.
  SetCapture(window);
  data->dragging = 1;
  SetSplitCursor();
  data->split = ParentY(window, lParam);
  DrawTrackingLine(window, data->split);
  return 0;
}

LRESULT OnMouseMove(HWND window, PaneData* data, LPARAM lParam) {
  SetSplitCursor();
  if (!data->dragging) return 0;
  // The old line must be drawn again before split changes, or it would stay on the screen.
  DrawTrackingLine(window, data->split);
  data->split = ParentY(window, lParam);
  DrawTrackingLine(window, data->split);
  return 0;
}

LRESULT OnButtonUp(HWND window, PaneData* data) {
  if (!data->dragging) return 0;
  ReleaseCapture();
  DrawTrackingLine(window, data->split);
  // The drag is closed before the parent is told, and split is kept, since the parent may ask for
  // it while handling the command.
  data->dragging = 0;
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), PNN_SPLITDONE), LPARAM(window));
  return 0;
}

LRESULT OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, HBRUSH(GetStockObject(BLACK_BRUSH)));
  EndPaint(window, &ps);
  return 0;
}

// The messages that read or change the pane's data, with the data locked.
LRESULT WithData(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HLOCAL handle = DataHandle(window);
  auto* data = handle ? static_cast<PaneData*>(LocalLock(handle)) : nullptr;
  // There is no data before WM_CREATE and after WM_DESTROY.
  if (!data) return message == PNM_GETSPLIT ? 0 : DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  switch (message) {
    case WM_LBUTTONDOWN: result = OnButtonDown(window, data, lParam); break;
    case WM_MOUSEMOVE: result = OnMouseMove(window, data, lParam); break;
    case WM_LBUTTONUP: result = OnButtonUp(window, data); break;
    default: result = LRESULT(WORD(data->split)); break;  // PNM_GETSPLIT
  }
  LocalUnlock(handle);
  return result;
}

}  // namespace

LRESULT CALLBACK SplitterPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HLOCAL data = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(PaneData));
      // -1 makes the creation of the window fail.
      if (!data) return -1;
      SetWindowLongPtrW(window, 0, LONG_PTR(data));
      return 0;
    }
    case WM_DESTROY:
      if (HLOCAL data = DataHandle(window)) LocalFree(data);
      // Messages that still follow find no handle instead of a freed one.
      SetWindowLongPtrW(window, 0, 0);
      return 0;
    case WM_PAINT: return OnPaint(window);
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case PNM_GETSPLIT: return WithData(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace richpane
