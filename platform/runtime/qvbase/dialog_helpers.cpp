// Helpers the components' dialogs share: DPI scaling, typed numbers and names, the modal run
// of a template, and the owner-drawn lists of host colour codes.
#include "qvbase_db.h"
#include "qvbase_sheets.h"

namespace {

// Keeps the dialogs' colour lists in terms of colour codes, which are plain colours or host codes
// that stand for a system colour or transparency. FillColourList stores the bare codes as item
// data, so the combo box has to be owner-drawn without strings, and its owner passes the measure
// and draw requests on to MeasureColourItem and DrawColourItem. Drawing turns a code into a colour
// through HostColourValue. The remaining helpers scale sizes by the window's DPI, tidy typed text
// in place and run a modal dialog.
constexpr DWORD kListColours[] = {0x000000,
                                  0x800000,
                                  0x008000,
                                  0x808000,
                                  0x000080,
                                  0x800080,
                                  0x008080,
                                  0xC0C0C0,
                                  0x808080,
                                  0xFF0000,
                                  0x00FF00,
                                  0xFFFF00,
                                  0x0000FF,
                                  0xFF00FF,
                                  0x00FFFF,
                                  0xFFFFFF,
                                  kHostColourWindow,
                                  kHostColourWindowText,
                                  kHostColourAppWorkspace,
                                  kHostColourButtonFace,
                                  kHostColourTransparent};
struct NamedCode {
  DWORD code;
  const WCHAR* name;
  int systemColour;
};
constexpr NamedCode kNamedCodes[] = {{kHostColourWindow, u"Window", COLOR_WINDOW},
                                     {kHostColourWindowText, u"Window Text", COLOR_WINDOWTEXT},
                                     {kHostColourAppWorkspace, u"Application Workspace", COLOR_APPWORKSPACE},
                                     {kHostColourButtonFace, u"Button Face", COLOR_BTNFACE},
                                     {kHostColourTransparent, u"Transparent", COLOR_WINDOW}};

// Null means that the code has no name, which the drawing also takes as the sign to show a plain
// swatch.
const NamedCode* Named(DWORD code) {
  for (const NamedCode& n : kNamedCodes)
    if (n.code == code) return &n;
  return nullptr;
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

}  // namespace

extern "C" {

QV_EXPORT UINT WINAPI GetWindowDpi(HWND window) {
  UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow gives 0 for an invalid window; 96 then leaves sizes unscaled.
  return dpi ? dpi : 96;
}

// Multiplies before dividing to keep precision: 20 at 144 DPI is 20 * 144 / 96 = 30. Fractions are
// cut off.
QV_EXPORT int WINAPI ScaleForWindowDpi(HWND window, int value) { return int(value * int(GetWindowDpi(window)) / 96); }

QV_EXPORT int WINAPI FnScaleValueForDpi(HWND window, int value) { return ScaleForWindowDpi(window, value); }

QV_EXPORT void WINAPI NormalizeNumberText(LPWSTR text) {
  if (!text) return;
  WCHAR separator[4] = {};
  // The user's decimal separator, with a point if none is set. Only its first character is
  // compared below.
  GetProfileStringW(u"intl", u"sDecimal", u".", separator, 4);
  // Writing never overtakes reading, so the text can shrink in its own buffer. With a comma as
  // separator, "1 234,5" becomes "1234.5".
  WCHAR* out = text;
  for (const WCHAR* in = text; *in; ++in) {
    if (IsBlank(*in)) continue;
    *out++ = separator[0] && *in == separator[0] ? u'.' : *in;
  }
  *out = 0;
}

QV_EXPORT void WINAPI NormalizeNameText(LPWSTR text) {
  if (!text) return;
  const WCHAR* start = text;
  while (IsBlank(*start)) ++start;
  size_t length = 0;
  while (start[length]) ++length;
  while (length && IsBlank(start[length - 1])) --length;
  // Copying forwards is right for the overlap, as start is never before text. Blanks inside the
  // name are kept.
  for (size_t i = 0; i < length; ++i) text[i] = start[i];
  text[length] = 0;
}

QV_EXPORT INT_PTR WINAPI RunDialog(HINSTANCE instance, UINT templateId, HWND owner, DLGPROC procedure,
                                   LPARAM parameter) {
  // Returns only when the procedure ends the dialog, with the value it gave; the parameter reaches
  // it with WM_INITDIALOG.
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, procedure, parameter);
}

QV_EXPORT COLORREF WINAPI HostColourValue(DWORD code) {
  // Named codes are looked up first, so the transparent one yields the window colour. Other system
  // codes carry their colour index in the low seven bits, and the rest are plain colours.
  if (const NamedCode* n = Named(code)) return GetSysColor(n->systemColour);
  if (code & kHostColourSystem) return GetSysColor(int(code & 0x7F));
  return code & 0xFFFFFF;
}

QV_EXPORT BOOL WINAPI FillColourList(void*, HWND list, DWORD code, DWORD) {
  if (!IsWindow(list)) return FALSE;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  LRESULT selected = -1;
  for (DWORD colour : kListColours) {
    // The code travels where a string pointer would otherwise go. The returned position is kept
    // because the control decides where the item lands.
    LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, LPARAM(colour));
    if (colour == code) selected = at;
  }
  // A colour outside the fixed list is put at the top, so the current value can still be shown and
  // selected.
  if (selected < 0) selected = SendMessageW(list, CB_INSERTSTRING, 0, LPARAM(code));
  SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
  return TRUE;
}

QV_EXPORT void WINAPI MeasureColourItem(HWND page, MEASUREITEMSTRUCT* item) {
  if (item) item->itemHeight = UINT(ScaleForWindowDpi(page, 20));
}

// A swatch of the colour, with the name of a system or transparent code beside it.
QV_EXPORT void WINAPI DrawColourItem(const DRAWITEMSTRUCT* item) {
  // An empty combo box asks for item -1, which has nothing to draw.
  if (!item || int(item->itemID) < 0) return;
  bool selected = item->itemState & ODS_SELECTED;
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  DWORD code = DWORD(item->itemData);
  const NamedCode* named = Named(code);
  RECT swatch = item->rcItem;
  InflateRect(&swatch, -2, -2);
  // A named code gets a swatch twice as wide as high and leaves room for its name; a plain colour
  // fills the row.
  if (named) swatch.right = swatch.left + (swatch.bottom - swatch.top) * 2;
  HBRUSH fill = CreateSolidBrush(HostColourValue(code));
  FillRect(item->hDC, &swatch, fill);
  // The solid brush was created here and must be freed on each draw; the system and stock brushes
  // are shared and must not be.
  DeleteObject(fill);
  FrameRect(item->hDC, &swatch, HBRUSH(GetStockObject(BLACK_BRUSH)));
  if (named) {
    RECT text{swatch.right + 4, item->rcItem.top, item->rcItem.right, item->rcItem.bottom};
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(item->hDC, named->name, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  // The focus frame is drawn by XOR, so it comes last, over a row that was just repainted.
  if (item->itemState & ODS_FOCUS) DrawFocusRect(item->hDC, &item->rcItem);
}

}  // extern "C"
