#include "property_sheets.h"

#include "dialog_measures.h"
#include "dialog_templates.h"
#include "document_exports.h"
#include "engine_message_ids.h"

#include <cstring>

namespace richpane {

using namespace engine_ids;

namespace {

// The container's general settings, as a host sends them.
constexpr UINT kSetGeneral = 3070, kGetGeneral = 3071, kBackColourSetting = 3082, kFieldBackColourSetting = 3083;
constexpr DWORD kFontPageOptions = 62;
constexpr WORD kUnchangedStyle = 255, kFontDescMask = 0xD1;
// List entries in their order (texts by key, English without them), and the alignment each stands for.
struct AlignmentText {
  const WCHAR* key;
  const WCHAR* english;
};
constexpr AlignmentText kAlignmentTexts[] = {{u"IDS_RTC_ALIGN_CENTER", u"Center"},
                                             {u"IDS_RTC_ALIGN_JUSTIFY", u"Justify"},
                                             {u"IDS_RTC_ALIGN_LEFT", u"Left"},
                                             {u"IDS_RTC_ALIGN_RIGHT", u"Right"}};
constexpr KeyedText kSelectedTextTexts[] = {{kAlignmentLabel, u"IDD_RTC_ALIGNMENT"}};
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

using PageFill = void (*)(HWND page, const PropertySheetRecord& record);
using PageCommand = void (*)(HWND page, WORD id);

// The protocol every page of the control follows, around the page's own fill, commands and reader.
INT_PTR PageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, PageFill fill, PageCommand command,
                    PageReader read, RecordUpdate update) {
  auto* r = static_cast<PropertySheetRecord*>(EnterPageMessage(page, message, wParam, lParam));
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      r = static_cast<PropertySheetRecord*>(AttachPageRecord(page, lParam));
      if (r) fill(page, *r);
      SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
      answer = TRUE;
      break;
    case WM_COMMAND:
      TrackPageCommand(page, message, wParam, lParam);
      if (command) command(page, LOWORD(wParam));
      break;
    case WM_NOTIFY:
      answer = OnPageNotify(page, r, *reinterpret_cast<const NMHDR*>(lParam), read, update);
      break;
  }
  LeavePageMessage(page, message);
  return answer;
}

WORD ReadNumber(HWND page, int id) { return WORD(GetDlgItemInt(page, id, nullptr, FALSE)); }

void FillPicturePage(HWND page, const PropertySheetRecord& r) {
  SetDlgItemInt(page, kPictureWidth, r.pictureWidth, FALSE);
  SetDlgItemInt(page, kPictureHeight, r.pictureHeight, FALSE);
  SetDlgItemInt(page, kPictureX, r.pictureX, FALSE);
  SetDlgItemInt(page, kPictureY, r.pictureY, FALSE);
  int option = r.pictureSizeOption == 0 ? kOriginalSize : r.pictureSizeOption == 1 ? kResizable : kResizableRatio;
  CheckRadioButton(page, kOriginalSize, kResizableRatio, option);
}

// The original size keeps its size and takes an offset; a resizable picture the reverse.
void PictureCommand(HWND page, WORD id) {
  if (id < kOriginalSize || id > kResizableRatio) return;
  bool original = id == kOriginalSize;
  EnableWindow(GetDlgItem(page, kPictureX), original);
  EnableWindow(GetDlgItem(page, kPictureY), original);
  EnableWindow(GetDlgItem(page, kPictureWidth), !original);
  EnableWindow(GetDlgItem(page, kPictureHeight), !original);
}

bool ReadPicturePage(HWND page, PropertySheetRecord& r) {
  r.pictureWidth = ReadNumber(page, kPictureWidth);
  r.pictureHeight = ReadNumber(page, kPictureHeight);
  r.pictureX = ReadNumber(page, kPictureX);
  r.pictureY = ReadNumber(page, kPictureY);
  r.pictureSizeOption = IsDlgButtonChecked(page, kOriginalSize) ? 0 : IsDlgButtonChecked(page, kResizable) ? 1 : 2;
  return true;
}

bool ReadSelectedTextPage(HWND page, PropertySheetRecord& r) {
  LRESULT entry = SendDlgItemMessageW(page, kAlignmentList, CB_GETCURSEL, 0, 0);
  if (entry >= 0 && entry < 4) r.alignment = kEntryAlignment[entry];
  return true;
}

// Languages with a longer label: the list moves right and the label widens.
void WidenSelectedTextPage(HWND page) {
  LONG language = ResourceLanguage();
  if (language != 1 && (language < 6 || language > 8)) return;
  MoveAndWiden(page, kAlignmentList, ScaleForWindowDpi(page, 10), 0);
  MoveAndWiden(page, kAlignmentLabel, 0, ScaleForWindowDpi(page, 20));
}

void FillSelectedTextPage(HWND page, const PropertySheetRecord& r) {
  EnableWindow(GetDlgItem(page, kAlignmentList), TRUE);
  SetKeyedTexts(page, kSelectedTextTexts);
  WidenSelectedTextPage(page);
  for (const AlignmentText& a : kAlignmentTexts)
    SendDlgItemMessageW(page, kAlignmentList, CB_ADDSTRING, 0, LPARAM(ResourceText(a.key, a.english)));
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

// The run-time sheet record: the control's windows, pool and instance.
PropertySheetRecord SheetRecord(HWND container, const RtcControlRecord& control, DWORD templateId) {
  PropertySheetRecord sheet{};
  sheet.engineWindow = control.engineWindow;
  sheet.container = container;
  sheet.libraryInstance = control.libraryInstance;
  sheet.pool = control.pool;
  sheet.poolTag = control.poolTag;
  sheet.templateId = templateId;
  sheet.runTime = 1;
  return sheet;
}

template <size_t N>
LONG ShowSheet(HWND container, const RtcControlRecord& control, const WCHAR* caption, PROPSHEETPAGEW (&pages)[N],
               const PropertySheetRecord& sheet) {
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hwndParent = container;
  header.hInstance = control.libraryInstance;
  header.pszCaption = caption;
  header.nPages = UINT(N);
  header.ppsp = pages;
  INT_PTR shown = ::ShowPropertySheet(&header);
  return shown == 1 || sheet.applied ? 1 : 0;
}

}  // namespace

INT_PTR CALLBACK RTC_DlgSelectedTextProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, FillSelectedTextPage, nullptr, ReadSelectedTextPage,
                     &PropertySheetRecord::selectedTextUpdate);
}

INT_PTR CALLBACK RTC_DlgBitmapProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, FillPicturePage, PictureCommand, ReadPicturePage,
                     &PropertySheetRecord::pictureUpdate);
}

LONG WINAPI RTC_BitmapUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  r->applied = 1;
  SendMessageW(r->engineWindow, IWM_SETPICTURESIZEMODE, r->pictureSizeOption, 0);
  SendMessageW(r->engineWindow, IWM_SETPICTUREOFFSET, 0, LPARAM(DWORD(r->pictureX) | DWORD(r->pictureY) << 16));
  return LONG(SendMessageW(r->engineWindow, IWM_SETPICTURESIZE, 0,
                           LPARAM(DWORD(r->pictureWidth) | DWORD(r->pictureHeight) << 16)));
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

LONG ShowPictureSheet(HWND container) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet = SheetRecord(container, *control, kPicturePage);
  sheet.pictureUpdate = RTC_BitmapUpdate;
  sheet.pictureSizeOption = WORD(SendMessageW(control->engineWindow, IWM_GETPICTURESIZEMODE, 0, 0));
  auto size = DWORD(SendMessageW(control->engineWindow, IWM_GETPICTURESIZE, 0, 0));
  auto offset = DWORD(SendMessageW(control->engineWindow, IWM_GETPICTUREOFFSET, 0, 0));
  sheet.pictureWidth = LOWORD(size), sheet.pictureHeight = HIWORD(size);
  sheet.pictureX = LOWORD(offset), sheet.pictureY = HIWORD(offset);
  PROPSHEETPAGEW pages[] = {SheetPage(control->libraryInstance, kPicturePage, RTC_DlgBitmapProc, nullptr, &sheet, 0)};
  return ShowSheet(container, *control, ResourceText(u"IDS_RTC_DLGCAPTION_BITMAP", u"Rich Text - Bitmap Object"), pages,
                   sheet);
}

LONG ShowSelectedTextSheet(HWND container) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet = SheetRecord(container, *control, kSelectedTextPage);
  sheet.selectedTextUpdate = RTC_SelectedTextUpdate;
  sheet.alignment = WORD(SendMessageW(control->engineWindow, IWM_GETALIGNMENT, 0, 0));
  CharFormat format;
  FontPageRecord font;
  FillFontPageRecord(*control, sheet, format, font);
  PROPSHEETPAGEW pages[] = {
      SheetPage(control->libraryInstance, kSelectedTextPage, RTC_DlgSelectedTextProc,
                ResourceText(u"IDD_RTC_SELECTEDTEXT_TITLE", u"Selected Text"), &sheet, PSP_USETITLE),
      SheetPage(GetSharedDialogInstance(), 165, FontPageDlgProc, ResourceText(u"IDS_RTC_DLGFONT", u"Font"), &font,
                PSP_USETITLE)};
  return ShowSheet(container, *control,
                   ResourceText(u"IDS_RTC_DLGCAPTION_STEXT", u"Rich Text - Selected Text Object"), pages, sheet);
}

LONG ShowPropertySheet(HWND container, RtcControlRecord*, PropertySheet which) {
  if (which == PropertySheet::kSelectedText) return ShowSelectedTextSheet(container);
  if (which == PropertySheet::kPicture) return ShowPictureSheet(container);
  return -1;
}

}  // namespace richpane
