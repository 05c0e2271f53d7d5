/*
 * Converts between the text of dialog fields and integer thousandths, and prepares the fonts and
 * texts of a dialog's child windows. Reading and formatting take the decimal separator from the
 * same profile lookup, so a value written into a field parses back to the same number. The font
 * and text helpers work on a dialog whose children already exist.
 */
#include "dialog_measures.h"

#include "document_exports.h"
#include "qvbase.h"

namespace richpane {

WCHAR MeasureSeparator() {
  WCHAR separator[4] = {};
  GetProfileStringW(u"intl", u"sDecimal", u",", separator, 4);
  // The default passed above covers a missing entry; this covers one that is present but empty.
  return separator[0] ? separator[0] : u',';
}

MeasureParts ParseMeasureText(const std::u16string& text, int digits) {
  WCHAR separator = MeasureSeparator();
  MeasureParts parts;
  bool negative = false, inFraction = false;
  int fractionDigits = 0;
  for (char16_t c : text) {
    if (c == u'-') {
      negative = true;
    } else if (c == separator && !inFraction) {
      inFraction = true;
    } else if (c >= u'0' && c <= u'9') {
      // The bound stops the whole part at nine digits, so the multiplication cannot overflow a
      // LONG; further digits are dropped.
      if (!inFraction && parts.whole < 100000000) parts.whole = parts.whole * 10 + (c - u'0');
      else if (inFraction && fractionDigits < digits)
        parts.fraction = parts.fraction * 10 + (c - u'0'), ++fractionDigits;
    }
  }
  for (; fractionDigits < digits; ++fractionDigits) parts.fraction *= 10;
  // Both parts take the sign, so "-0,25" with three digits gives 0 and -250 and the minus survives
  // a zero whole part.
  if (negative) parts.whole = -parts.whole, parts.fraction = -parts.fraction;
  return parts;
}

std::u16string FormatThousandths(LONG value) {
  LONG whole = value / 1000, part = value % 1000;
  if (part < 0) part = -part;
  std::u16string text = value < 0 && whole == 0 ? u"-" : u"";
  std::string digits = std::to_string(whole);
  text.append(digits.begin(), digits.end());
  text += MeasureSeparator();
  for (int unit : {100, 10, 1}) text += char16_t(u'0' + part / unit % 10);
  return text;
}

LONG ReadThousandths(HWND dialog, int item, int limit) {
  WCHAR text[32] = {};
  // The count includes the terminator, hence limit + 1; the buffer caps the text at 31 characters.
  GetDlgItemTextW(dialog, item, text, limit + 1 < 32 ? limit + 1 : 32);
  MeasureParts parts = ParseMeasureText(text, 3);
  return parts.whole * 1000 + parts.fraction;
}

void SetDlgItemThousandths(HWND dialog, int item, LONG value) {
  SetDlgItemTextW(dialog, item, FormatThousandths(value).c_str());
}

HFONT SetDialogEditFonts(HWND dialog) {
  HWND first = GetWindow(dialog, GW_CHILD);
  HFONT base = first ? HFONT(SendMessageW(first, WM_GETFONT, 0, 0)) : nullptr;
  LOGFONTW font{};
  if (!base || !GetObjectW(base, sizeof font, &font)) return nullptr;
  font.lfWeight = FW_NORMAL;
  HFONT edit = CreateFontFromLogFont(&font);
  for (HWND child = first; child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[16] = {};
    GetClassNameW(child, name, 16);
    if (!lstrcmpiW(name, u"Edit") || !lstrcmpiW(name, u"Listbox") || !lstrcmpiW(name, u"Combobox"))
      SendMessageW(child, WM_SETFONT, WPARAM(edit), FALSE);
  }
  return edit;
}

void SetKeyedTexts(HWND dialog, std::span<const KeyedText> texts) {
  for (const KeyedText& t : texts) {
    HWND window = t.item ? GetDlgItem(dialog, t.item) : dialog;
    const WCHAR* text = ResourceText(t.key, nullptr);
    if (window && text) SetWindowTextW(window, text);
  }
}

}  // namespace richpane
