#include "property_sheets.h"

#include "dialog_templates.h"
#include "engine_message_ids.h"

#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

// The container's general settings, as a host sends them.
constexpr UINT kSetGeneral = 3070, kGetGeneral = 3071, kBackColourSetting = 3082, kFieldBackColourSetting = 3083;
constexpr DWORD kFontPageOptions = 62;
constexpr WORD kUnchangedStyle = 255, kFontDescMask = 0xD1;
// List entries in their order, and the alignment each stands for.
const WCHAR* const kAlignmentTexts[] = {u"Center", u"Justify", u"Left", u"Right"};
constexpr WORD kEntryAlignment[] = {2, 3, 0, 1};

using PageReader = bool (*)(HWND page, PropertySheetRecord& record);
using RecordUpdate = SheetUpdate PropertySheetRecord::*;

// PSN_KILLACTIVE and PSN_APPLY while the sheet is shown: a changed (or not yet applied) page is
// read; a refusing reader keeps the page; an applied changed page is updated.
INT_PTR OnPageNotify(HWND page, PropertySheetRecord* r, const NMHDR& notice, PageReader read, RecordUpdate update) {
  if (!r || !IsWindowVisible(GetParent(page))) return FALSE;
  if (notice.code != PSN_KILLACTIVE && notice.code != PSN_APPLY) return FALSE;
  bool changed = IsPageChanged(page);
  LONG_PTR result = 0;
  if ((changed || !r->applied) && !read(page, *r)) {
    result = 1;
  } else if (notice.code == PSN_APPLY && changed) {
    if (SheetUpdate u = r->*update) u(r);
    SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
  return TRUE;
}

bool ReadSelectedTextPage(HWND page, PropertySheetRecord& r) {
  LRESULT entry = SendDlgItemMessageW(page, kAlignmentList, CB_GETCURSEL, 0, 0);
  if (entry >= 0 && entry < 4) r.alignment = kEntryAlignment[entry];
  return true;
}

void FillSelectedTextPage(HWND page, const PropertySheetRecord& r) {
  EnableWindow(GetDlgItem(page, kAlignmentList), TRUE);
  for (const WCHAR* text : kAlignmentTexts) SendDlgItemMessageW(page, kAlignmentList, CB_ADDSTRING, 0, LPARAM(text));
  for (WPARAM entry = 0; entry < 4; ++entry)
    if (kEntryAlignment[entry] == r.alignment) SendDlgItemMessageW(page, kAlignmentList, CB_SETCURSEL, entry, 0);
}

PROPSHEETPAGEW SheetPage(HINSTANCE instance, WORD templateId, DLGPROC procedure, const WCHAR* title, void* record,
                         DWORD flags) {
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof p;
  p.dwFlags = flags;
  p.hInstance = instance;
  p.pszTemplate = MAKEINTRESOURCEW(templateId);
  p.pszTitle = title;
  p.pfnDlgProc = procedure;
  p.lParam = LPARAM(record);
  return p;
}

// The caret font for the Font page: its LOGFONTW with the height in whole points, its colour.
void FillFontPageRecord(const RtcControlRecord& control, PropertySheetRecord& sheet, CharFormat& format,
                        FontPageRecord& page) {
  std::memset(&format, 0, sizeof format);
  SendMessageW(control.engineWindow, IWM_GETSCREENFONTDESC, 0xFFFF, LPARAM(&format));
  format.font.lfHeight = format.size / 4;
  UINT setting = sheet.templateId == kSelectedTextPage ? kBackColourSetting : kFieldBackColourSetting;
  page = FontPageRecord{0, DWORD(SendMessageW(sheet.container, kGetGeneral, setting, 0)), kFontPageOptions, format.colour,
                        &format.font, control.pool, 0, &sheet, RTC_UtilPropFontUpdate};
}

}  // namespace

INT_PTR CALLBACK RTC_DlgSelectedTextProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<PropertySheetRecord*>(EnterPageMessage(page, message, wParam, lParam));
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      r = static_cast<PropertySheetRecord*>(AttachPageRecord(page, lParam));
      if (r) FillSelectedTextPage(page, *r);
      SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
      answer = TRUE;
      break;
    case WM_COMMAND:
      TrackPageCommand(page, message, wParam, lParam);
      break;
    case WM_NOTIFY:
      answer = OnPageNotify(page, r, *reinterpret_cast<const NMHDR*>(lParam), ReadSelectedTextPage,
                            &PropertySheetRecord::selectedTextUpdate);
      break;
  }
  LeavePageMessage(page, message);
  return answer;
}

LONG WINAPI RTC_SelectedTextUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  r->applied = 1;
  return LONG(SendMessageW(r->engineWindow, IWM_SETALIGNMENT, r->alignment, 0));
}

int WINAPI RTC_UtilPropFontUpdate(FontPageRecord* f) {
  auto* r = f ? static_cast<PropertySheetRecord*>(f->sheetRecord) : nullptr;
  if (!r || !f->font) return 0;
  UINT setting = r->templateId == kSelectedTextPage ? kBackColourSetting : kFieldBackColourSetting;
  SendMessageW(r->container, kSetGeneral, setting, LPARAM(f->backColor));
  CharFormat format{};
  format.font = *f->font;
  if (format.font.lfHeight < 0) format.font.lfHeight = -format.font.lfHeight;
  format.size = WORD(format.font.lfHeight * 4);
  format.colour = f->textColor;
  SendMessageW(r->engineWindow, IWM_SETCHARFORMAT, kUnchangedStyle, LPARAM(f->textColor));
  SendMessageW(r->engineWindow, IWM_SETFONTDESC, kFontDescMask, LPARAM(&format));
  WORD style = WORD((f->font->lfWeight > FW_NORMAL ? 0x01 : 0) | (f->font->lfUnderline ? 0x02 : 0) |
                    (f->font->lfItalic ? 0x04 : 0) | (f->font->lfStrikeOut ? 0x08 : 0));
  SendMessageW(r->engineWindow, IWM_SETCHARFORMAT, style, LPARAM(-1));
  r->applied = 1;
  return 1;
}

LONG ShowSelectedTextSheet(HWND container) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet{};
  sheet.engineWindow = control->engineWindow;
  sheet.container = container;
  sheet.libraryInstance = control->libraryInstance;
  sheet.pool = control->pool;
  sheet.poolTag = control->poolTag;
  sheet.selectedTextUpdate = RTC_SelectedTextUpdate;
  sheet.alignment = WORD(SendMessageW(control->engineWindow, IWM_GETALIGNMENT, 0, 0));
  sheet.templateId = kSelectedTextPage;
  sheet.runTime = 1;
  CharFormat format;
  FontPageRecord font;
  FillFontPageRecord(*control, sheet, format, font);
  PROPSHEETPAGEW pages[] = {
      SheetPage(control->libraryInstance, kSelectedTextPage, RTC_DlgSelectedTextProc, u"Selected Text", &sheet, PSP_USETITLE),
      SheetPage(GetSharedDialogInstance(), 165, FontPageDlgProc, u"Font", &font, PSP_USETITLE)};
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hwndParent = container;
  header.hInstance = control->libraryInstance;
  header.pszCaption = u"Rich Text - Selected Text Object";
  header.nPages = 2;
  header.ppsp = pages;
  INT_PTR shown = ::ShowPropertySheet(&header);
  return shown == 1 || sheet.applied ? 1 : 0;
}

LONG ShowPropertySheet(HWND container, RtcControlRecord*, PropertySheet which) {
  return which == PropertySheet::kSelectedText ? ShowSelectedTextSheet(container) : -1;
}

}  // namespace richpane
