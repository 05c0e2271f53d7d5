// The sheet pages every component shares: Font (template 165) edits a FontPageRecord's face,
// size in points, styles and colours; Pointer (166) a PointerPageRecord's pointer name. Both
// write their record and call its update function when the sheet applies a changed page.
#include "qvbase_sheets.h"

namespace {

// Builds the two dialog templates at load time, registers them as resources and runs both pages
// through the shared PageMessage. On WM_INITDIALOG the record is attached and copied into the
// controls; WM_COMMAND marks the page as changed; PSN_KILLACTIVE and PSN_APPLY read a changed page
// back into the record. The page-specific part is a fill and a read function passed in by each
// dialog procedure. The changed mark belongs to the property sheet, which the pages tell through
// PSM_ messages.
enum : WORD {
  kFace = 1001,
  kSize = 1002,
  kBold = 1003,
  kItalic = 1004,
  kUnderline = 1005,
  kStrikeOut = 1006,
  kTextColour = 1007,
  kBackColour = 1008,
  kPointer = 1101
};
// The caption text given with this style serves as the tab title when the sheet's caller supplies
// none.
constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL | WS_CAPTION;
// Owner-drawn lists need WM_MEASUREITEM and WM_DRAWITEM, which PageMessage passes on to the colour
// functions.
constexpr DWORD kColourList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
// These are suggestions only: the combo box is CBS_DROPDOWN, so another name can be typed.
const WCHAR* const kPointerNames[] = {
    u"ARROW!",    u"BEAM!",   u"CROSS!",  u"HOURGLASS!", u"IBEAM!",       u"ICON!", u"SIZE!", u"SIZENWSE!",
    u"SIZENESW!", u"SIZEWE!", u"SIZENS!", u"UPARROW!",   u"APPSTARTING!", u"HELP!", u"NO!",   u"HYPERLINK!"};

std::vector<BYTE> FontPageTemplate() {
  qv::dialogs::Template t(kPageStyle, 0, 0, 210, 120, u"Font", 8, u"Tahoma");
  t.Item(u"Static", u"&Font:", 0xFFFF, WS_VISIBLE, 7, 7, 120, 8)
      .Item(u"ComboBox", u"", kFace, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT, 7, 17, 120, 80)
      .Item(u"Static", u"&Size:", 0xFFFF, WS_VISIBLE, 135, 7, 40, 8)
      .Item(u"Edit", u"", kSize, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER, 135, 17, 40, 12)
      .Item(u"Button", u"&Bold", kBold, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 14, 46, 45, 10)
      .Item(u"Button", u"&Italic", kItalic, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 62, 46, 45, 10)
      .Item(u"Button", u"&Underline", kUnderline, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 110, 46, 45, 10)
      .Item(u"Button", u"S&trikeout", kStrikeOut, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 14, 58, 45, 10)
      // after the boxes it frames, so that clicks reach them
      .Item(u"Button", u"Effects", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 7, 36, 196, 36)
      .Item(u"Static", u"&Text colour:", 0xFFFF, WS_VISIBLE, 7, 80, 90, 8)
      .Item(u"ComboBox", u"", kTextColour, kColourList, 7, 90, 95, 100)
      .Item(u"Static", u"Bac&kground:", 0xFFFF, WS_VISIBLE, 108, 80, 95, 8)
      .Item(u"ComboBox", u"", kBackColour, kColourList, 108, 90, 95, 100);
  return t.Bytes();
}

std::vector<BYTE> PointerPageTemplate() {
  qv::dialogs::Template t(kPageStyle, 0, 0, 210, 120, u"Pointer", 8, u"Tahoma");
  t.Item(u"Static", u"&Pointer:", 0xFFFF, WS_VISIBLE, 7, 7, 120, 8)
      .Item(u"ComboBox", u"", kPointer, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 7, 17, 140, 90);
  return t.Bytes();
}

// The vectors must stay above kResources, which stores their data pointers; objects in one source
// file are initialised in order of definition.
const std::vector<BYTE> kFontPage = FontPageTemplate();
const std::vector<BYTE> kPointerPage = PointerPageTemplate();
const qv::resources::Resource kResources[] = {
    {RT_DIALOG_ID, nullptr, 165, nullptr, kFontPage.data(), DWORD(kFontPage.size())},
    {RT_DIALOG_ID, nullptr, 166, nullptr, kPointerPage.data(), DWORD(kPointerPage.size())}};
QV_MODULE_RESOURCES(kResources)

int CALLBACK AddFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) {
  // Skips the vertical variants, whose names start with @, and faces already listed, since the
  // enumeration reports a face once for each character set.
  if (font->lfFaceName[0] != u'@' &&
      SendMessageW(HWND(list), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(font->lfFaceName)) < 0)
    SendMessageW(HWND(list), CB_ADDSTRING, 0, LPARAM(font->lfFaceName));
  return 1;
}

void FillFaces(HWND list) {
  HDC dc = GetDC(nullptr);
  LOGFONTW any{};
  // DEFAULT_CHARSET with an empty face name enumerates the fonts of all character sets.
  any.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &any, AddFace, LPARAM(list), 0);
  ReleaseDC(nullptr, dc);
}

DWORD SelectedCode(HWND page, int id) {
  LRESULT at = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
  // No selection gives 0, the same result as an entry whose data is 0.
  return at < 0 ? 0 : DWORD(SendDlgItemMessageW(page, id, CB_GETITEMDATA, WPARAM(at), 0));
}

void FillFontPage(HWND page, const FontPageRecord& r) {
  FillFaces(GetDlgItem(page, kFace));
  // Leaves room for the terminator in lfFaceName.
  SendDlgItemMessageW(page, kFace, CB_LIMITTEXT, LF_FACESIZE - 1, 0);
  if (r.font) {
    SetDlgItemTextW(page, kFace, r.font->lfFaceName);
    // lfHeight holds points here, and its sign is dropped: -12 and 12 both show as 12.
    SetDlgItemInt(page, kSize, UINT(r.font->lfHeight < 0 ? -r.font->lfHeight : r.font->lfHeight), FALSE);
    // A weight of 500 shows as bold, and reading the page back stores it as FW_BOLD, 700.
    CheckDlgButton(page, kBold, r.font->lfWeight > FW_NORMAL);
    CheckDlgButton(page, kItalic, r.font->lfItalic != 0);
    CheckDlgButton(page, kUnderline, r.font->lfUnderline != 0);
    CheckDlgButton(page, kStrikeOut, r.font->lfStrikeOut != 0);
  }
  FillColourList(nullptr, GetDlgItem(page, kTextColour), r.textColor, 0);
  FillColourList(nullptr, GetDlgItem(page, kBackColour), r.backColor, 0);
}

// False (the page stays) for a size that is no whole number of points from 1 to 1638.
bool ReadFontPage(HWND page, FontPageRecord& r) {
  BOOL ok = FALSE;
  UINT points = GetDlgItemInt(page, kSize, &ok, FALSE);
  // The check comes before any write, so a refused size leaves the whole record unchanged. An
  // empty field fails through ok.
  if (!ok || points < 1 || points > 1638) {
    MessageBeep(MB_OK);
    return false;
  }
  if (r.font) {
    GetDlgItemTextW(page, kFace, r.font->lfFaceName, LF_FACESIZE);
    NormalizeNameText(r.font->lfFaceName);
    r.font->lfHeight = LONG(points);
    r.font->lfWeight = IsDlgButtonChecked(page, kBold) ? FW_BOLD : FW_NORMAL;
    r.font->lfItalic = BYTE(IsDlgButtonChecked(page, kItalic) ? 1 : 0);
    r.font->lfUnderline = BYTE(IsDlgButtonChecked(page, kUnderline) ? 1 : 0);
    r.font->lfStrikeOut = BYTE(IsDlgButtonChecked(page, kStrikeOut) ? 1 : 0);
  }
  r.textColor = SelectedCode(page, kTextColour);
  r.backColor = SelectedCode(page, kBackColour);
  return true;
}

void FillPointerPage(HWND page, const PointerPageRecord& r) {
  for (const WCHAR* name : kPointerNames) SendDlgItemMessageW(page, kPointer, CB_ADDSTRING, 0, LPARAM(name));
  // 259 characters and the terminator fill the 260 that ReadPointerPage allows.
  SendDlgItemMessageW(page, kPointer, CB_LIMITTEXT, 259, 0);
  SetDlgItemTextW(page, kPointer, r.pointerName);
}

bool ReadPointerPage(HWND page, PointerPageRecord& r) {
  GetDlgItemTextW(page, kPointer, r.pointerName, 260);
  NormalizeNameText(r.pointerName);
  return true;
}

// The notifications of both pages: a changed page is read and its update called on apply.
template <typename Record, typename Read>
INT_PTR OnNotify(HWND page, Record* r, const NMHDR& notice, Read read) {
  // While the sheet is still being set up it is not visible, and notifications sent then are left
  // unhandled; Notify has already set the answer to 0.
  if (!r || !IsWindowVisible(GetParent(page))) return FALSE;
  LONG_PTR result = 0;
  // An unchanged page agrees without being read. Leaving a changed page already writes its record;
  // only the update call waits for PSN_APPLY.
  if ((notice.code == PSN_KILLACTIVE || notice.code == PSN_APPLY) && IsPageChanged(page)) {
    if (!read(page, *r)) {
      // 1 makes the sheet stay on this page, both when leaving it and when applying.
      result = 1;
    } else if (notice.code == PSN_APPLY) {
      if (r->update) r->update(r);
      // Clears the mark after the update, so Apply goes grey once no page is changed.
      SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
    }
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
  return TRUE;
}

template <typename Record, typename Fill, typename Read>
INT_PTR PageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, Fill fill, Read read) {
  auto* r = static_cast<Record*>(EnterPageMessage(page, message, wParam, lParam));
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      // EnterPageMessage could not find a record yet, so the one just attached replaces its null.
      r = static_cast<Record*>(AttachPageRecord(page, lParam));
      if (r) fill(page, *r);
      // Filling the edit fields sends EN_CHANGE, which marks the page as changed; this takes the
      // mark back, so it has to follow the fill.
      SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
      answer = TRUE;
      break;
    case WM_COMMAND: TrackPageCommand(page, message, wParam, lParam); break;
    case WM_MEASUREITEM:
      MeasureColourItem(page, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      answer = TRUE;
      break;
    case WM_DRAWITEM:
      DrawColourItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      answer = TRUE;
      break;
    case WM_NOTIFY: answer = OnNotify(page, r, *reinterpret_cast<const NMHDR*>(lParam), read); break;
  }
  // Comes last because on WM_NCDESTROY it removes the record and the changed mark from the window.
  LeavePageMessage(page, message);
  return answer;
}

}  // namespace

extern "C" {

QV_EXPORT HINSTANCE WINAPI GetSharedDialogInstance() {
  HMODULE module = nullptr;
  // The function's own address identifies the module that contains it. The reference count is left
  // alone, so the caller must not free the handle.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&GetSharedDialogInstance), &module);
  return module;
}

QV_EXPORT INT_PTR CALLBACK FontPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lParam of the page's PROPSHEETPAGEW must point to a FontPageRecord, since the cast in
  // PageMessage is unchecked.
  return PageMessage<FontPageRecord>(page, message, wParam, lParam, FillFontPage, ReadFontPage);
}

QV_EXPORT INT_PTR CALLBACK PointerPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage<PointerPageRecord>(page, message, wParam, lParam, FillPointerPage, ReadPointerPage);
}

}  // extern "C"
