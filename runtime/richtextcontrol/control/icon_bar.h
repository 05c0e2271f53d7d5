// QV100IconBar: the formatting tool bar of a rich text control: a face box, a size box and seven
// rows of tool buttons. It keeps what the user chose and tells its owner one code per property.
#pragma once
#include "document_records.h"

#include <string>

namespace richpane {

inline constexpr int IBID_STYLE = 3232, IBID_ALIGN = 3233, IBID_SPACING = 3234, IBID_SCRIPT = 3235, IBID_MARKS = 3236,
                     IBID_COLOR = 3237, IBID_TABTYPE = 3238, IBID_FACE = 3239, IBID_SIZE = 3240;
inline constexpr WORD IBN_STYLE = 1, IBN_ALIGNMENT = 2, IBN_SPACING = 3, IBN_COLOR = 4, IBN_MARKS = 5, IBN_FACE = 6,
                      IBN_SIZE = 7, IBN_FONTDIALOG = 8, IBN_TABTYPE = 9;
inline constexpr UINT IBM_SETSTYLE = WM_USER + 1, IBM_GETSTYLE = WM_USER + 2, IBM_SETALIGNMENT = WM_USER + 3,
                      IBM_GETALIGNMENT = WM_USER + 4, IBM_SETSPACING = WM_USER + 5, IBM_GETSPACING = WM_USER + 6,
                      IBM_GETCOLOR = WM_USER + 7, IBM_GETMARKS = WM_USER + 8, IBM_SETMARKS = WM_USER + 9,
                      IBM_GETCHARFORMAT = WM_USER + 12, IBM_SETCHARFORMAT = WM_USER + 13,
                      IBM_SETSIZETEXT = WM_USER + 14, IBM_CLOSEDROPDOWNS = WM_USER + 15, IBM_GETTABTYPE = WM_USER + 16,
                      IBM_SETTABTYPE = WM_USER + 17, IBM_REFRESHFONTS = WM_USER + 18, IBM_ISSCREENFONT = WM_USER + 19,
                      IBM_FACEKEY = WM_USER + 20, IBM_SIZEKEY = WM_USER + 21, IBM_SETCOLOR = WM_USER + 31;
inline constexpr int StandardFontSizes[16] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// What a box's edit field hands the bar with IBM_FACEKEY and IBM_SIZEKEY.
struct BoxKey {
  HWND box;
  UINT key;  // VK_TAB, VK_RETURN or VK_ESCAPE
};

// A size in quarter points as the size box shows it: whole points, or with the decimal separator
// of [intl] sDecimal (default ",") and the quarter in hundredths.
std::u16string FormatSizeText(int quarterPoints);
// Typed size text read back in quarter points; 0 when it is not a size the bar accepts (above 0
// and below 128 points).
int ParseSizeText(const std::u16string& text);

LRESULT CALLBACK IconBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FaceEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SizeEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FaceListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
