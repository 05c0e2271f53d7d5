// Drawing: device contexts, coordinates, regions, pens, brushes, fonts, text, bitmaps, DIBs,
// palettes, metafiles and printing. Records keep their Windows layouts.
#pragma once
#include "win32/types.h"
#include "win32/gdi_records.h"

extern "C" {

// ---- device contexts
HDC WINAPI CreateCompatibleDC(HDC dc);
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode);
HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode);
BOOL WINAPI DeleteDC(HDC dc);
// Saved states form a stack in the context and the result is the new level, 0 on failure. A
// positive level given to RestoreDC is absolute and a negative one counts back from the top: after
// two saves, -1 and 2 both name the newest state. Restoring a state discards it and those above
// it.
int WINAPI SaveDC(HDC dc);
BOOL WINAPI RestoreDC(HDC dc, int saved);
int WINAPI GetDeviceCaps(HDC dc, int index);
HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);

// ---- coordinates
int WINAPI SetMapMode(HDC dc, int mode);
int WINAPI GetMapMode(HDC dc);
BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
// The two extents matter only as a ratio, and only in MM_ISOTROPIC and MM_ANISOTROPIC; the other
// mapping modes fix their own. In MM_ISOTROPIC set the window extent before the viewport extent,
// because the viewport is then shrunk to keep both axes at one scale.
BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
BOOL WINAPI OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL WINAPI OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT point);
BOOL WINAPI GetWindowExtEx(HDC dc, LPSIZE size);
BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT point);
BOOL WINAPI GetViewportExtEx(HDC dc, LPSIZE size);
// Converts in place: device = (logical - window origin) * viewport extent / window extent +
// viewport origin. With window origin 100, window extent 1000, viewport extent 200 and viewport
// origin 0, x = 600 becomes 500 * 200 / 1000 = 100.
BOOL WINAPI LPtoDP(HDC dc, LPPOINT points, int count);
BOOL WINAPI DPtoLP(HDC dc, LPPOINT points, int count);

// ---- regions and clipping (device coordinates)
HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
BOOL WINAPI SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// The destination must already be a region, since its contents are replaced and no handle is made;
// it may also be one of the sources. The result is the kind of region produced, so an empty
// outcome is NULLREGION and not a failure. RGN_COPY ignores src2.
int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int WINAPI OffsetRgn(HRGN rgn, int dx, int dy);
int WINAPI GetRgnBox(HRGN rgn, LPRECT rect);
BOOL WINAPI PtInRegion(HRGN rgn, int x, int y);
BOOL WINAPI RectInRegion(HRGN rgn, const RECT* rect);
BOOL WINAPI EqualRgn(HRGN a, HRGN b);
// The context takes a copy, so the caller still owns the region and must delete it. A NULL region
// removes the clipping.
int WINAPI SelectClipRgn(HDC dc, HRGN rgn);
int WINAPI ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
// Answers 1 when a clip region was copied into rgn, 0 when the context has none and -1 on failure.
// These are not the region kinds that the neighbouring calls return, and rgn must exist
// beforehand.
int WINAPI GetClipRgn(HDC dc, HRGN rgn);
// Unlike a region's own coordinates, the rectangle here is in logical units, so the mapping in
// force at the time of the call decides what is clipped.
int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int WINAPI ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int WINAPI GetClipBox(HDC dc, LPRECT rect);
BOOL WINAPI RectVisible(HDC dc, const RECT* rect);
BOOL WINAPI PtVisible(HDC dc, int x, int y);
BOOL WINAPI FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL WINAPI PaintRgn(HDC dc, HRGN rgn);
BOOL WINAPI InvertRgn(HDC dc, HRGN rgn);

// ---- objects
HGDIOBJ WINAPI GetStockObject(int index);
// Returns the object it displaces, which the caller keeps and selects again before deleting its
// own. For a region the result is a region kind instead of a handle. A bitmap goes into memory
// contexts only, and into one at a time.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// An object still selected into a context must be deselected first. Deleting a pattern brush
// leaves the bitmap it was made from to the caller.
BOOL WINAPI DeleteObject(HGDIOBJ object);
// With a NULL buffer the result is the number of bytes needed. The record written depends on the
// object's type: a LOGFONTW for a font, a BITMAP for a bitmap, but just a WORD entry count for a
// palette.
int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
DWORD WINAPI GetObjectType(HGDIOBJ object);
HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
// The brush belongs to the system and is shared, so callers must not delete it, unlike one from
// CreateSolidBrush.
HBRUSH WINAPI GetSysColorBrush(int index);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
// The arguments follow the order of the LOGFONTW fields. A negative height asks for a character
// height and a positive one for a cell height, which includes internal leading; face holds at most
// 31 characters and the NUL.
HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
BOOL WINAPI UnrealizeObject(HGDIOBJ object);
BOOL WINAPI SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);

// ---- colours and modes
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
COLORREF WINAPI GetTextColor(HDC dc);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
COLORREF WINAPI GetBkColor(HDC dc);
int WINAPI SetBkMode(HDC dc, int mode);
int WINAPI GetBkMode(HDC dc);
int WINAPI SetROP2(HDC dc, int rop2);
int WINAPI GetROP2(HDC dc);
int WINAPI SetStretchBltMode(HDC dc, int mode);
int WINAPI GetStretchBltMode(HDC dc);
int WINAPI SetPolyFillMode(HDC dc, int mode);
UINT WINAPI SetTextAlign(HDC dc, UINT align);
UINT WINAPI GetTextAlign(HDC dc);
int WINAPI SetTextCharacterExtra(HDC dc, int extra);
int WINAPI GetTextCharacterExtra(HDC dc);
COLORREF WINAPI GetNearestColor(HDC dc, COLORREF colour);

// ---- drawing
BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT old);
// Draws from the current position up to but not including the end point, then moves the position
// there. A chain of calls therefore doesn't paint its joints twice, which matters with R2_XORPEN.
BOOL WINAPI LineTo(HDC dc, int x, int y);
BOOL WINAPI GetCurrentPositionEx(HDC dc, LPPOINT point);
BOOL WINAPI Polyline(HDC dc, const POINT* points, int count);
BOOL WINAPI Polygon(HDC dc, const POINT* points, int count);
// The points of the polygons lie one after another and counts tells how many each takes: counts
// {4, 3} with polygons 2 reads seven points. Figures are closed automatically, and the fill mode
// applies across all of them together.
BOOL WINAPI PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
// Extents of opposite sign in source and destination mirror the image on that axis. The
// destination's stretch mode decides how dropped rows and columns are combined.
BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                       DWORD rop);
BOOL WINAPI AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                       BLENDFUNCTION blend);
COLORREF WINAPI GetPixel(HDC dc, int x, int y);
COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour);
// user32 drawing helpers, drawn by this side
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL WINAPI InvertRect(HDC dc, const RECT* rect);
// Drawn by XOR, so a second call with the same rectangle erases the first. Calls must be paired.
BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rect);
BOOL WINAPI ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect);
BOOL WINAPI GrayStringW(HDC dc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                        int height);

// ---- text
BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
// A count of -1 means the text ends at its NUL. With DT_CALCRECT nothing is drawn and rect is
// adjusted to the size of the text; the width passed in still matters, because DT_WORDBREAK wraps
// to it.
int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// The dx values are running totals, not single advances: characters 5, 7 and 6 wide give 5, 12,
// 18, and a maxExtent of 12 sets fit to 2. The size covers the whole string whatever the limit.
BOOL WINAPI GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size);
// Both ends are included, so widths needs last - first + 1 entries.
BOOL WINAPI GetCharWidth32W(HDC dc, UINT first, UINT last, LPINT widths);
BOOL WINAPI GetCharWidthW(HDC dc, UINT first, UINT last, LPINT widths);
BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
int WINAPI GetTextFaceW(HDC dc, int count, LPWSTR face);
int WINAPI EnumFontFamiliesExW(HDC dc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM data, DWORD flags);

// ---- bitmaps, DIBs, palettes
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bitmap);
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// The header gives the size of the new bitmap, while info describes the format of bits, which are
// read only with CBM_INIT. The result is a device-dependent bitmap, not a DIB.
HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage);
// Stores the address of the pixels through bits. With a NULL section that memory belongs to the
// bitmap and goes away with DeleteObject, so the caller must neither free it nor use it
// afterwards.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// With NULL bits this fills in the header only, the usual first call to learn the size. Info needs
// room for the colour table as well as the header, and the bitmap must not be selected into a
// context.
int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage);
int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop);
int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT start, UINT lines,
                             const void* bits, const BITMAPINFO* info, UINT usage);
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
// Palettes are selected here and not through SelectObject. Selecting alone doesn't map the
// colours; RealizePalette does that afterwards.
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT WINAPI RealizePalette(HDC dc);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY entries);
UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
// Bitmaps of module resources (RT_BITMAP: a packed DIB). LoadImageW loads IMAGE_BITMAP itself
// (stretched to cx, cy when both are given) and hands icons and cursors to the window side.
HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name);
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

// ---- metafiles (16-bit WMF)
HDC WINAPI CreateMetaFileW(LPCWSTR file);
// Ends the recording and uses up the context, which must not be passed to DeleteDC. The metafile
// returned is freed with DeleteMetaFile.
HMETAFILE WINAPI CloseMetaFile(HDC dc);
// With NULL bits the result is the size in bytes, so callers ask once for the size and again for
// the data.
UINT WINAPI GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID bits);
HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* bits);
HMETAFILE WINAPI CopyMetaFileW(HMETAFILE metafile, LPCWSTR file);
BOOL WINAPI DeleteMetaFile(HMETAFILE metafile);
BOOL WINAPI PlayMetaFile(HDC dc, HMETAFILE metafile);

// ---- printing
int WINAPI StartDocW(HDC dc, const DOCINFOW* info);
// Pages lie between StartDocW and EndDoc, each one bracketed by StartPage and EndPage. A result of
// zero or less means failure in this group.
int WINAPI StartPage(HDC dc);
int WINAPI EndPage(HDC dc);
int WINAPI EndDoc(HDC dc);
int WINAPI AbortDoc(HDC dc);
int WINAPI SetAbortProc(HDC dc, ABORTPROC proc);
int WINAPI Escape(HDC dc, int escape, int inCount, LPCSTR in, LPVOID out);
// With a NULL output the result is the number of entries, not bytes. The entry size depends on the
// capability: a WORD for each of DC_PAPERS, 64 characters for each of DC_PAPERNAMES and 24 for
// each of DC_BINNAMES.
int WINAPI DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output, const DEVMODEW* mode);
BOOL WINAPI OpenPrinterW(LPWSTR name, HANDLE* printer, LPVOID defaults);
BOOL WINAPI ClosePrinter(HANDLE printer);
// Mode 0 returns the bytes needed for a DEVMODEW, including the driver's private data, so the
// buffer must be allocated from that answer and not from sizeof(DEVMODEW).
LONG WINAPI DocumentPropertiesW(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* out, DEVMODEW* in, DWORD mode);

}  // extern "C"
