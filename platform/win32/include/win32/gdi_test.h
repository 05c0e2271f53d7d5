// Services of the drawing side beyond the Windows API: what was drawn (recording), surfaces to
// PNG, and the synthetic font's metrics, so that tests compute their expectations from one place.
#pragma once
#include "win32/gdi_records.h"

#include <string>
#include <vector>

namespace qv::gdi {

// ---- recording: a DC keeps a list of what was drawn into it, in device coordinates.
struct DrawnItem {
  std::string call;           // "TextOutW", "ExtTextOutW", "LineTo", "Rectangle", "BitBlt", ...
  std::vector<POINT> points;  // device coordinates (a line's ends, a text's origin, ...)
  RECT rect{};                // device rectangle of the call (blit target, fill, opaque box)
  std::u16string text;        // text output only
  COLORREF colour = 0;        // text colour, pen colour or brush colour as the call used it
  DWORD rop = 0;              // raster operation of blits, ROP2 of lines
};
void StartRecording(HDC dc);  // clears the list and records from now on
void StopRecording(HDC dc);
std::vector<DrawnItem> Recorded(HDC dc);

// ---- bitmaps from resource or file bytes: a packed DIB (header, colours, bits), bounds-checked
// against size; map3dColours is LR_LOADMAP3DCOLORS (greys 128, 192, 223 become the 3D shadow,
// face and light system colours). LoadBitmapW and LoadImageW of module resources use it.
HBITMAP BitmapFromPackedDib(const void* dib, size_t size, bool map3dColours);

// ---- PNG output
bool WriteDcPng(HDC dc, const std::string& path);  // the DC's whole surface
bool WriteBitmapPng(HBITMAP bitmap, const std::string& path);
// The window with its children (its part of its top-level surface); the screen for a null hwnd.
bool WriteWindowPng(HWND hwnd, const std::string& path);

// ---- the synthetic font ("synthetic" font provider, the FontProvider setting; unit tests set it)
// All metrics derive from the character height ch in device pixels (the font's height mapped
// through the DC's extents; metrics and extents come back in logical units): ch = -lfHeight for a
// negative height; for a positive (cell) height H, ch = round(H * 8 / 9); for 0, ch = 14.
//   internal leading = round(ch / 8), tmHeight = ch + internal leading (H itself when given),
//   tmDescent = round(tmHeight / 5), tmAscent = tmHeight - tmDescent,
//   tmExternalLeading = 0, tmOverhang = 0.
// Advance of a character = max(1, round(ch * tenths / 10)), plus 1 when lfWeight >= 600, plus
// the DC's character extra; tenths by class:
//   3: space ! ' , . : ; I i j l |           5: other lower case a-z     8: m w
//   6: digits and every other character      7: other upper case A-Z     9: M W
// A fixed-pitch font (FIXED_PITCH or FF_MODERN in lfPitchAndFamily, or a realised face starting
// with "Courier") has 6 tenths for every character. tmAveCharWidth = advance of 'x',
// tmMaxCharWidth = advance of 'W'.
// Faces are kept as asked, except these, which are replaced (GetTextFaceW reports the result):
//   "" -> "Arial" ("Times New Roman" for FF_ROMAN, "Courier New" for fixed pitch),
//   "Courier" -> "Courier New", "MS Sans Serif" -> "Microsoft Sans Serif",
//   "Helv" -> "Arial", "Tms Rmn" -> "Times New Roman", "System" -> "Arial".
// Enumerated families: Arial, Courier New, Microsoft Sans Serif, MS Shell Dlg, Small Fonts and
// System (RASTER_FONTTYPE), Tahoma, Times New Roman (TRUETYPE_FONTTYPE); never DEVICE_FONTTYPE.
// A glyph is drawn as the outline of its cell from the internal leading to the row above the
// baseline, one pixel in from each side of its advance (nothing for a space or a tab).
int SyntheticCharHeight(LONG lfHeight);
int SyntheticAdvance(char16_t c, int charHeight, bool fixedPitch, bool bold);
std::u16string SyntheticFace(const std::u16string& asked, BYTE pitchAndFamily);

// For tests of font-type icons: while on, EnumFontFamiliesExW on a printer DC also reports one
// device face, "Line Printer" (DEVICE_FONTTYPE), after the provider's families; off by default.
void SetPrinterDeviceFace(bool on);

// The provider in use ("synthetic" or "freetype"), from the FontProvider setting.
std::string FontProviderName();

}  // namespace qv::gdi
