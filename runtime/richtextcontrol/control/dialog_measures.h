// Measures as the control's dialogs show and read them (thousandths of the unit of measure with
// the [intl] decimal separator), and the edit font and texts by key the dialogs share.
#pragma once
#include "windows.h"

#include <span>
#include <string>

namespace richpane {

struct MeasureParts {
  LONG whole = 0;
  LONG fraction = 0;  // `digits` digits, with the value's sign
};

// The first character of [intl] sDecimal, "," when it is unset.
WCHAR MeasureSeparator();
// Digits in order, other characters skipped; a minus anywhere makes the value negative; the first
// separator ends the whole part, at most `digits` digits after it count, a shorter fraction is
// scaled up to `digits` digits.
MeasureParts ParseMeasureText(const std::u16string& text, int digits);
// v / 1000, the separator, |v % 1000| as three digits; "-0,250" for -250.
std::u16string FormatThousandths(LONG value);
// An item's text (at most `limit` characters) as thousandths; unparsable text reads as 0.
LONG ReadThousandths(HWND dialog, int item, int limit);
void SetDlgItemThousandths(HWND dialog, int item, LONG value);
// A copy of the first child's font with weight 400 for every Edit, Listbox and Combobox child;
// the caller deletes it. 0 when the dialog has no child or the child no font.
HFONT SetDialogEditFonts(HWND dialog);

// An item's text by resource key; item 0 is the dialog's own caption.
struct KeyedText {
  int item;
  const WCHAR* key;
};
// Each item takes its key's text; an item whose key the text service lacks keeps its own text.
void SetKeyedTexts(HWND dialog, std::span<const KeyedText> texts);

}  // namespace richpane
