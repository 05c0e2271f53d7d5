// The "Replace Font" dialog (template 600): face, size, style and colour of the caret font.
#pragma once
#include "control_records.h"
#include "icon_bar.h"

#include <string>

namespace richpane {

// Whole points, or points, the [intl] decimal separator and the quarter in hundredths.
inline std::u16string FormatQuarterPoints(int quarterPoints) { return FormatSizeText(quarterPoints); }
// Typed size text in quarter points (hundredths rounded to quarters); 0 when it is refused
// (0, or 127 points and above).
int ReadQuarterPoints(const std::u16string& text);
// The format's font in the sample box, on white, one line vertically centred.
void DrawFontSample(HWND dialog, const FontDialogRecord& record);

// lParam is a FontDialogRecord; IDOK for OK, 0 for Cancel.
INT_PTR CALLBACK FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
