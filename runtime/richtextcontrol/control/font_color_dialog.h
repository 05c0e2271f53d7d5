// The "Font color" dialog (template 1000) that the tool bar's colour button opens, and the helpers
// the control's dialogs share.
#pragma once
#include "windows.h"

namespace richpane {

// The window property under which the font and paragraph dialogs keep their parameter record.
inline constexpr WCHAR kParameterProperty[] = u"LOPARAM";

inline constexpr COLORREF ColorSwatchColors[16] = {0x0000FF, 0x00007F, 0x00FFFF, 0x007F7F, 0x00FF00, 0x007F00,
                                                   0xFFFF00, 0x7F7F00, 0xFF0000, 0x7F0000, 0xFF00FF, 0x7F007F,
                                                   0xC0C0C0, 0x7F7F7F, 0xFFFFFF, 0x000000};

// Centres the dialog on the owner's window (on the screen when that is empty), kept on the
// screen, then shows and updates it.
void CenterDialogOverParent(HWND owner, HWND dialog);
// Fills the owner-drawn list with the swatches in two rows of eight; answers the index of the
// colour, 15 (black) when it is not a swatch.
int FillColorSwatches(HWND dialog, HWND list, COLORREF colour);
void DrawColorSwatch(const DRAWITEMSTRUCT& item);

// lParam points at a COLORREF, written each time a swatch is drawn selected. Ends with the chosen
// index, -1 for Cancel.
INT_PTR CALLBACK FontColorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ShowFontColorDialog(HWND owner, COLORREF* colour);

}  // namespace richpane
