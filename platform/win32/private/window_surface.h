// The one contract between the window side of the layer (user/) and the drawing side (gdi/).
//
// The window side owns windows, their rectangles, visibility and update regions; the drawing side
// owns pixel surfaces and DCs. The window side tells the registry below about every window and
// asks it for DCs; it never touches a surface itself.
//
// Geometry: `window` is the window rectangle in its parent's client coordinates (screen
// coordinates for a top-level window); `client` is the client area in window coordinates (origin
// at the window's top-left corner, so {0,0,w,h} for a window without frame).
//
// Surfaces: each top-level window has one 32-bit pixel surface the size of its window rectangle;
// its children draw into that same surface at their offset, clipped to their own rectangle and to
// every ancestor's client area (so writing a window to PNG shows its children). A window with
// WS_CLIPCHILDREN does not draw over its visible children; one with WS_CLIPSIBLINGS (itself or an
// ancestor) does not draw over the visible siblings above it. Without those styles drawing
// overdraws, as on a screen without a compositor.
//
// DCs: window DC (origin at the window's top-left, whole window), client DC (origin at the client
// area's top-left, clipped to it), paint DC (a client DC further clipped to the update region the
// window side passes, in client coordinates). With `ownDc` (CS_OWNDC) the window keeps one DC for
// its life: AcquireWindowDc returns it every time with its mapping mode, extents, objects,
// colours and clip region kept; only its visible region is computed anew (for the kind asked,
// the update region for a paint DC); ReleaseWindowDc then does nothing.
// A null hwnd means the screen (GetDC(NULL)): a surface of the screen size from the settings.
//
// Suggested use on the window side: GetDC(h) -> AcquireWindowDc(h, DcKind::Client, nullptr);
// GetWindowDC(h) -> DcKind::Window; BeginPaint -> DcKind::Paint with the update region, then
// EndPaint/ReleaseDC -> ReleaseWindowDc.
#pragma once

#include "win32/gdi.h"
#include "win32/gdi_test.h"

#include <string>
#include <vector>

namespace qv::gdi {

// A window becomes known to the drawing side. parent is null for a top-level window.
void RegisterWindowSurface(HWND hwnd, HWND parent, const RECT& window, const RECT& client, bool ownDc);
// Size or position change (a top-level window's surface is resized, pixels kept where they fit).
void MoveWindowSurface(HWND hwnd, const RECT& window, const RECT& client);
// Hidden windows (and their children) are not drawn and not written to PNG; their DCs clip all.
void ShowWindowSurface(HWND hwnd, bool visible);
// Forgets the window and its children; DCs still held become inert (drawing into them clips all).
void UnregisterWindowSurface(HWND hwnd);

// A display that also shows each top-level window (the window side's X11 backend) hears of
// their rectangles, visibility and end, under the drawing side's lock (so it must not call back
// into the drawing side). Until one is installed nothing is told.
struct SurfaceDisplay {
  void (*placed)(HWND hwnd, const RECT& window, const RECT& client);
  void (*shown)(HWND hwnd, bool visible);
  void (*forgotten)(HWND hwnd);
};
void SetSurfaceDisplay(const SurfaceDisplay* display);
// A top-level window's pixels (0x00RRGGBB) in area (surface coordinates, inside the surface),
// row after row; false for an unknown window or an area outside its surface.
bool CopyWindowPixels(HWND hwnd, const RECT& area, std::vector<uint32_t>& out);

// The window side answers a window's clipping styles and its children, topmost first; until it
// installs a source no window clips its children or siblings.
struct WindowClipping {
  bool clipChildren = false, clipSiblings = false;  // WS_CLIPCHILDREN, WS_CLIPSIBLINGS
  std::vector<HWND> childrenTopFirst;
};
using WindowClippingSource = WindowClipping (*)(HWND hwnd);
void SetWindowClippingSource(WindowClippingSource source);

enum class DcKind { Window, Client, Paint };
// A DC of the window; updateRegion (client coordinates, the caller keeps it) only for Paint.
HDC AcquireWindowDc(HWND hwnd, DcKind kind, HRGN updateRegion);
// 1 when the DC was released (or is the window's own DC), 0 when it is not a DC of that window.
int ReleaseWindowDc(HWND hwnd, HDC dc);
// The window a DC belongs to (null for memory, printer and screen DCs): WindowFromDC.
HWND WindowOfDc(HDC dc);

// Recording of a window: every DC of the window acquired from now on (paint DCs included)
// appends what it draws to one list, in that DC's device coordinates. Starting clears it.
void StartWindowRecording(HWND hwnd);
std::vector<DrawnItem> WindowRecorded(HWND hwnd);
void StopWindowRecording(HWND hwnd);

// System colours for brushes made from COLOR_* + 1 and for DrawFocusRect-like helpers. The window
// side installs GetSysColor here; until it does, the usual defaults answer.
using SysColourSource = COLORREF (*)(int index);
void SetSysColourSource(SysColourSource source);
COLORREF SysColour(int index);

// A packed DIB (header, colours, rows) as a bitmap in the DC's format, as the clipboard makes
// CF_BITMAP of CF_DIB: null unless all of it lies within the block's size bytes.
HBITMAP PackedDibBitmap(HDC dc, const void* dib, size_t size);
// The clipboard's images as other programs take them: a packed DIB as PNG file bytes (empty unless
// all of the DIB lies within size bytes), and PNG file bytes from another program as a bottom-up
// 32-bit DIB, transparency laid over white (empty for bytes that are no whole PNG, or an image too
// large for them or for the clipboard).
std::string PackedDibPng(const void* dib, size_t size);
std::string PngPackedDib(const void* png, size_t size);

// LoadImageW answers IMAGE_BITMAP here; icons and cursors go to the loader the window side
// installs (same arguments as LoadImageW); without one they are not found.
using ImageLoader = HANDLE (*)(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
void SetCursorIconLoader(ImageLoader loader);

}  // namespace qv::gdi
