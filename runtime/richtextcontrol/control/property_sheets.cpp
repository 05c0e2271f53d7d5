/*
 * Shows a rich text control's property sheets and carries values between their pages, a
 * PropertySheetRecord and the engine window. A Show function fills the record from the engine,
 * builds pages that point to it and runs the sheet. Page messages pass through PageMessage, which
 * fills, reads and updates by the functions in a PageBehaviour; updates set `applied`, which also
 * decides the sheet's answer. With a painter, background changes and the need to save go to it
 * through callbacks; without one the sheet counts as run time. The record and texts are locals of
 * the Show function, so they must outlive the sheet.
 */
#include "property_sheets.h"

#include "control_record.h"
#include "control_sheet.h"
#include "dialog_templates.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "field_sheets.h"
#include "painter_callbacks.h"
#include "resource_texts.h"
#include "command_messages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// The container's general settings, as a host sends them.
constexpr DWORD kFontPageOptions = 62;
constexpr WORD kUnchangedStyle = 255, kFontDescMask = 0xD1;
constexpr WORD kFontPageTemplate = 165;
// List entries in their order, and the alignment each stands for.
const WCHAR* const kAlignmentKeys[][2] = {{u"IDS_RTC_ALIGN_CENTER", u"Center"},
                                          {u"IDS_RTC_ALIGN_JUSTIFY", u"Justify"},
                                          {u"IDS_RTC_ALIGN_LEFT", u"Left"},
                                          {u"IDS_RTC_ALIGN_RIGHT", u"Right"}};
// Indexed by list position and kept in step with kAlignmentKeys: entry 0, Center, is alignment 2,
// and entry 2, Left, is alignment 0. Reordering one table alone would apply the wrong alignment.
constexpr WORD kEntryAlignment[] = {2, 3, 0, 1};

// PSN_KILLACTIVE and PSN_APPLY while the sheet is shown: a changed (or not yet applied) page is
// read; a refusing reader keeps the page; an applied changed page is updated.
INT_PTR OnPageChangeNotify(HWND page, PropertySheetRecord& r, UINT code, const PageBehaviour& b) {
  bool changed = IsPageChanged(page);
  LONG_PTR result = 0;
  // Until something has been applied, even an untouched page is read, so the record gets its
  // values. Such a page is still not updated on PSN_APPLY, because the next branch also needs
  // `changed`.
  if ((changed || !r.applied) && !b.read(page, r)) {
    result = 1;
  } else if (code == UINT(PSN_APPLY) && changed) {
    if (SheetUpdate u = r.*b.update) u(&r);
    SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
  }
  // A dialog procedure hands back a notification's result through DWLP_MSGRESULT and returns TRUE
  // to make it count. Here 1 keeps the page active for PSN_KILLACTIVE and refuses PSN_APPLY.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
  return TRUE;
}

void ShowHelp(const PropertySheetRecord& r, LONG topic) {
  using Help = LONG(WINAPI*)(HWND, LONG, LONG);
  const RtcControlRecord* control = ControlRecordOf(r.container);
  auto help = control ? reinterpret_cast<Help>(reinterpret_cast<void (*)()>(control->helpForDialog.get())) : nullptr;
  // helpItem is filled from the painter's context in SheetRecord, so a run-time sheet made there
  // shows no help.
  if (r.helpItem && help) help(HWND(r.helpItem), topic, 0);
}

INT_PTR OnPageNotify(HWND page, PropertySheetRecord* r, const NMHDR& notice, const PageBehaviour& b) {
  // Notifications can arrive before WM_INITDIALOG has attached the record.
  if (!r) return FALSE;
  if (notice.code == UINT(PSN_HELP)) {
    ShowHelp(*r, b.helpTopic);
    return TRUE;
  }
  if (!IsWindowVisible(GetParent(page))) return FALSE;
  if (notice.code != UINT(PSN_KILLACTIVE) && notice.code != UINT(PSN_APPLY)) return FALSE;
  return OnPageChangeNotify(page, *r, notice.code, b);
}

// Text that is not a number reads as 0, since no success flag is asked for. The cast keeps 16
// bits: 70000 becomes 4464.
WORD ReadNumber(HWND page, int id) { return WORD(GetDlgItemInt(page, id, nullptr, FALSE)); }

void FillPicturePage(HWND page, PropertySheetRecord& r) {
  SetDlgItemInt(page, kPictureWidth, r.pictureWidth, FALSE);
  SetDlgItemInt(page, kPictureHeight, r.pictureHeight, FALSE);
  SetDlgItemInt(page, kPictureX, r.pictureX, FALSE);
  SetDlgItemInt(page, kPictureY, r.pictureY, FALSE);
  int option = r.pictureSizeOption == 0 ? kOriginalSize : r.pictureSizeOption == 1 ? kResizable : kResizableRatio;
  // Clears the other buttons from the first id to the last, so the three ids must stay
  // consecutive; PictureCommand's range test needs the same.
  CheckRadioButton(page, kOriginalSize, kResizableRatio, option);
}

// The original size keeps its size and takes an offset; a resizable picture the reverse.
void PictureCommand(HWND page, PropertySheetRecord*, WORD id) {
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
  // CB_GETCURSEL answers -1 when nothing is selected; the record then keeps its alignment.
  LRESULT entry = SendDlgItemMessageW(page, kAlignmentList, CB_GETCURSEL, 0, 0);
  if (entry >= 0 && entry < 4) r.alignment = kEntryAlignment[entry];
  // The painter is told on reading, which also happens when the page is left;
  // RTC_SelectedTextUpdate does not tell it.
  TellPainterNeedSave(r);
  return true;
}

// Languages whose label needs more room.
bool WideAlignmentLabel(LONG language) { return language == 1 || language == 6 || language == 7 || language == 8; }

void FillSelectedTextPage(HWND page, PropertySheetRecord& r) {
  EnableWindow(GetDlgItem(page, kAlignmentList), TRUE);
  SetDlgItemTextW(page, kAlignmentLabel, ResourceText(u"IDD_RTC_ALIGNMENT", u"A&lignment:"));
  if (WideAlignmentLabel(ResourceLanguage())) {
    // The list moves right by 10 and the label grows by 20, both scaled to the window's DPI.
    AdjustItem(page, kAlignmentList, ScaleForWindowDpi(page, 10), 0, 0, 0);
    AdjustItem(page, kAlignmentLabel, 0, 0, ScaleForWindowDpi(page, 20), 0);
  }
  for (const auto& text : kAlignmentKeys)
    SendDlgItemMessageW(page, kAlignmentList, CB_ADDSTRING, 0, LPARAM(ResourceText(text[0], text[1])));
  // Alignment 1, for example, selects entry 3, Right. A value outside the table leaves the list
  // without a selection.
  for (WPARAM entry = 0; entry < 4; ++entry)
    if (kEntryAlignment[entry] == r.alignment) SendDlgItemMessageW(page, kAlignmentList, CB_SETCURSEL, entry, 0);
}

// The command and `other` hooks may be null, as PageMessage tests them. The fill and read
// functions are called untested and must be given.
constexpr PageBehaviour kSelectedTextPageBehaviour = {FillSelectedTextPage, nullptr,
                                                      ReadSelectedTextPage, &PropertySheetRecord::selectedTextUpdate,
                                                      kSelectedTextHelp,    nullptr};
constexpr PageBehaviour kPicturePageBehaviour = {
    FillPicturePage, PictureCommand, ReadPicturePage, &PropertySheetRecord::pictureUpdate, kPictureHelp, nullptr};

// The separator of the user's profile, "." by default.
std::u16string DecimalSeparator() {
  WCHAR separator[4] = {};
  GetProfileStringW(u"intl", u"sDecimal", u".", separator, 4);
  return separator;
}

}  // namespace

INT_PTR PageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const PageBehaviour& b) {
  auto* r = static_cast<PropertySheetRecord*>(EnterPageMessage(page, message, wParam, lParam));
  INT_PTR answer = FALSE;
  // The hook sees a message first and can end its handling by returning true. That path needs its
  // own LeavePageMessage to match the Enter call above.
  if (b.other && b.other(page, r, message, wParam, lParam, answer)) {
    LeavePageMessage(page, message);
    return answer;
  }
  switch (message) {
    case WM_INITDIALOG:
      r = static_cast<PropertySheetRecord*>(AttachPageRecord(page, lParam));
      if (r) b.fill(page, *r);
      // Filling edit fields sends change commands back to the page, so it is reported unchanged
      // only after the fill.
      SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
      answer = TRUE;
      break;
    case WM_COMMAND:
      TrackPageCommand(page, message, wParam, lParam);
      if (b.command) b.command(page, r, LOWORD(wParam));
      break;
    case WM_NOTIFY: answer = OnPageNotify(page, r, *reinterpret_cast<const NMHDR*>(lParam), b); break;
  }
  LeavePageMessage(page, message);
  return answer;
}

const PainterContext* PainterOf(const RtcControlRecord& control) {
  return static_cast<const PainterContext*>(control.painterContext.get());
}

PropertySheetRecord SheetRecord(HWND container, RtcControlRecord& control, DWORD templateId) {
  PropertySheetRecord sheet{};
  sheet.engineWindow = control.engineWindow;
  sheet.container = container;
  sheet.libraryInstance = control.libraryInstance;
  sheet.pool = control.pool;
  sheet.poolTag = control.poolTag;
  sheet.templateId = templateId;
  const PainterContext* painter = PainterOf(control);
  // A missing painter context is what makes a sheet run time. The texts start as null, so
  // FreeSheetTexts can run whichever of them were filled; the caption is a pool copy that the
  // caller must free that way.
  sheet.runTime = painter ? 0 : 1;
  if (painter) {
    sheet.painterData = painter->painterData;
    sheet.helpItem = painter->helpItem;
    sheet.sheetCaption = PoolCopy(&control, painter->title);
  }
  return sheet;
}

void FreeSheetTexts(PropertySheetRecord& sheet) {
  // Replacing with null frees a text and clears its pointer, so a second call finds nothing to
  // free.
  for (WCHAR** text :
       {&sheet.sheetCaption, &sheet.fieldNameBraced, &sheet.fieldName, &sheet.expression, &sheet.dataValue})
    ReplaceSheetText(sheet, *text, nullptr);
}

PROPSHEETPAGEW SheetPage(HINSTANCE instance, WORD templateId, DLGPROC procedure, const WCHAR* title, void* record,
                         DWORD flags) {
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof p;
  p.dwFlags = flags;
  p.hInstance = instance;
  p.pszTemplate = MAKEINTRESOURCEW(templateId);
  // The title is just a pointer and shows only when flags hold PSP_USETITLE. Title and record must
  // stay valid while the sheet is open.
  p.pszTitle = title;
  p.pfnDlgProc = procedure;
  p.lParam = LPARAM(record);
  return p;
}

LONG ShowSheet(const RtcControlRecord& control, const WCHAR* caption, PROPSHEETPAGEW* pages, UINT count,
               const PropertySheetRecord& sheet) {
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hwndParent = sheet.container;
  header.hInstance = control.libraryInstance;
  header.pszCaption = caption;
  header.nPages = count;
  header.ppsp = pages;
  // The :: is needed, as this namespace has a ShowPropertySheet of its own. The header lacks
  // PSH_MODELESS, so the sheet is modal and the callers' locals stay alive.
  INT_PTR shown = ::ShowPropertySheet(&header);
  // Cancelling after an Apply still answers 1, because the update has already changed the
  // document.
  return shown == 1 || sheet.applied ? 1 : 0;
}

// The caret font for the Font page: its LOGFONTW with the height in whole points, its colour.
void FillFontPageRecord(const RtcControlRecord& control, PropertySheetRecord& sheet, CharFormat& format,
                        FontPageRecord& page) {
  std::memset(&format, 0, sizeof format);
  SendMessageW(control.engineWindow, IWM_GETSCREENFONTDESC, 0xFFFF, LPARAM(&format));
  // size counts quarter points: 48 becomes 12, and 46 becomes 11 with the fraction dropped.
  // RTC_UtilPropFontUpdate multiplies by 4 on the way back.
  format.font.lfHeight = format.size / 4;
  UINT setting = sheet.templateId == kSelectedTextPage ? RTCGS_BACKCOLOR : RTCGS_FIELDBACKCOLOR;
  // The page record points into format and sheet, so the caller must keep both while the page
  // exists. The template id picks the same background here as in UpdateSheetBackground.
  page = FontPageRecord{0,
                        DWORD(SendMessageW(sheet.container, RTCM_GETGENERAL, setting, 0)),
                        kFontPageOptions,
                        format.colour,
                        &format.font,
                        control.pool,
                        0,
                        &sheet,
                        RTC_UtilPropFontUpdate};
}

const WCHAR* SheetTexts::Text(const WCHAR* key, const WCHAR* english) {
  // The pointer belongs to texts_, so the SheetTexts object must outlive the sheet that shows it.
  return texts_.emplace_back(ResourceText(key, english)).c_str();
}

PROPSHEETPAGEW FontPage(FontPageRecord& page, const PropertySheetRecord& sheet, SheetTexts& texts) {
  // This page's lParam is the FontPageRecord, not the sheet record, which the font update reaches
  // through sheetRecord.
  return SheetPage(GetSharedDialogInstance(), kFontPageTemplate, FontPageDlgProc,
                   texts.Text(u"IDS_RTC_DLGFONT", u"Font"), &page, SheetPageFlags(sheet));
}

LONG TellPainterNeedSave(const PropertySheetRecord& r) {
  if (r.runTime) return 0;
  return CallPainterCallback<painter::SetNeedSave>(ControlRecordOf(r.container), r.painterData, nullptr);
}

void SetMeasureItem(HWND page, int id, LONG v) {
  // v is in thousandths: 12345 shows as 12, the separator and 345. The three-digit padding matters
  // for 1005, which would otherwise read as 1.5.
  char whole[16], part[16];
  std::snprintf(whole, sizeof whole, "%d", int(v / 1000));
  std::snprintf(part, sizeof part, "%3.3d", int(v % 1000));
  std::u16string text(whole, whole + std::strlen(whole));
  text += DecimalSeparator();
  text.append(part, part + std::strlen(part));
  // Limits typing only; a longer text set by the program, such as 123.456, still fits.
  SendDlgItemMessageW(page, id, EM_LIMITTEXT, 6, 0);
  SetDlgItemTextW(page, id, text.c_str());
}

LONG GetMeasureItem(HWND page, int id) {
  WCHAR text[12] = {};
  GetDlgItemTextW(page, id, text, 12);
  NormalizeNumberText(text);
  std::string narrow;
  // A character outside ASCII becomes '?', where strtof stops; a text with no leading number gives
  // 0.
  for (const WCHAR* c = text; *c; ++c) narrow += *c < 0x80 ? char(*c) : '?';
  float x = std::strtof(narrow.c_str(), nullptr) * 1000.0f;
  // Rounding to tenths first absorbs float error: "1.004" times 1000 is about 1003.99994, which
  // would truncate to 1003, but it rounds to 10040 tenths and gives 1004. Real fractions are still
  // cut, so "1.2345" gives 1234.
  double y = std::round(double(x) * 10.0);
  return LONG(y / 10.0);
}

void WithHostDpiScale(HWND page, void (*layout)(HWND page, DpiScaler scale)) {
  // Without the library or its export, layout is not called and the page keeps its template
  // positions. The library is released afterwards, so layout must not keep the scale pointer.
  HMODULE host = IsLibraryLoadAllowed(u"qvbase.dll") ? LoadLibraryW(u"qvbase.dll") : nullptr;
  if (!host) return;
  auto scale = reinterpret_cast<DpiScaler>(reinterpret_cast<void (*)()>(GetProcAddress(host, "FnScaleValueForDpi")));
  if (scale) layout(page, scale);
  FreeLibrary(host);
}

void AdjustItem(HWND page, int id, int dx, int dy, int dw, int dh) {
  HWND item = GetDlgItem(page, id);
  RECT box{};
  if (!item || !GetWindowRect(item, &box)) return;
  // GetWindowRect answers in screen coordinates, while MoveWindow expects those of the page's
  // client area.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
  MoveWindow(item, box.left + dx, box.top + dy, box.right - box.left + dw, box.bottom - box.top + dh, TRUE);
}

LONG ResourceLanguage() {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  return texts ? texts->GetLanguageId() : 0;
}

WCHAR* CopyItemText(const PropertySheetRecord& r, HWND page, int id, size_t limit) {
  // The result is owned by the caller and comes from the record's pool. Text beyond limit
  // characters is cut, with the extra place kept for the terminator.
  auto* text = static_cast<WCHAR*>(HeapAllocIn(r.pool, r.poolTag, (limit + 1) * sizeof(WCHAR)));
  if (text) GetDlgItemTextW(page, id, text, int(limit + 1));
  return text;
}

void ReplaceSheetText(const PropertySheetRecord& r, WCHAR*& field, const WCHAR* text) {
  // The old text is freed before the new one is copied, so text must not point into field.
  if (field) HeapFreeIn(r.pool, field);
  field = text ? HeapStrDup(r.pool, r.poolTag, text) : nullptr;
}

INT_PTR CALLBACK RTC_DlgSelectedTextProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, kSelectedTextPageBehaviour);
}

INT_PTR CALLBACK RTC_DlgBitmapProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, kPicturePageBehaviour);
}

LONG WINAPI RTC_BitmapUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  r->applied = 1;
  SendMessageW(r->engineWindow, IWM_SETPICTURESIZEMODE, r->pictureSizeOption, 0);
  // Two 16-bit values share lParam, the first in the low word. A size of 300 by 200 travels as
  // 0x00C8012C, and ShowPictureSheet unpacks it with LOWORD and HIWORD.
  SendMessageW(r->engineWindow, IWM_SETPICTUREOFFSET, 0, LPARAM(DWORD(r->pictureX) | DWORD(r->pictureY) << 16));
  LONG answer = LONG(SendMessageW(r->engineWindow, IWM_SETPICTURESIZE, 0,
                                  LPARAM(DWORD(r->pictureWidth) | DWORD(r->pictureHeight) << 16)));
  return r->runTime ? answer : TellPainterNeedSave(*r);
}

LONG WINAPI RTC_SelectedTextUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  r->applied = 1;
  return LONG(SendMessageW(r->engineWindow, IWM_SETALIGNMENT, r->alignment, 0));
}

// The control's background for the Selected Text sheet, the input fields' for the field sheets.
void UpdateSheetBackground(const PropertySheetRecord& r, DWORD colour) {
  bool control = r.templateId == kSelectedTextPage;
  // At run time the container takes the colour directly; in design the painter gets it through the
  // callback for that background.
  if (r.runTime) {
    SendMessageW(r.container, RTCM_SETGENERAL, control ? RTCGS_BACKCOLOR : RTCGS_FIELDBACKCOLOR, LPARAM(colour));
  } else if (control) {
    CallPainterCallback<painter::BackColorUpdate>(ControlRecordOf(r.container), r.painterData, colour);
  } else {
    CallPainterCallback<painter::IFBackColorUpdate>(ControlRecordOf(r.container), r.painterData, colour);
  }
}

int WINAPI RTC_UtilPropFontUpdate(FontPageRecord* f) {
  auto* r = f ? static_cast<PropertySheetRecord*>(f->sheetRecord) : nullptr;
  if (!r || !f->font) return 0;
  UpdateSheetBackground(*r, f->backColor);
  CharFormat format{};
  format.font = *f->font;
  // A LOGFONT height may be negative, but size needs a positive one: -12 becomes 12 and then 48
  // quarter points.
  if (format.font.lfHeight < 0) format.font.lfHeight = -format.font.lfHeight;
  format.size = WORD(format.font.lfHeight * 4);
  format.colour = f->textColor;
  // Colour, font description and style go in three messages. The first carries the colour with
  // kUnchangedStyle, the last the style bits with -1 in the colour's place.
  SendMessageW(r->engineWindow, IWM_SETCHARFORMAT, kUnchangedStyle, LPARAM(f->textColor));
  SendMessageW(r->engineWindow, IWM_SETFONTDESC, kFontDescMask, LPARAM(&format));
  // A weight above 400 counts as bold, so 500 does too. Bold italic gives 0x05.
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
  // The page keeps its template's title.
  PROPSHEETPAGEW pages[] = {SheetPage(control->libraryInstance, kPicturePage, RTC_DlgBitmapProc, nullptr, &sheet,
                                      SheetPageFlags(sheet) & ~DWORD(PSP_USETITLE))};
  SheetTexts texts;
  LONG shown =
      ShowSheet(*control, texts.Text(u"IDS_RTC_DLGCAPTION_BITMAP", u"Rich Text - Bitmap Object"), pages, 1, sheet);
  // Freed after the sheet has closed, as its pages work on this record.
  FreeSheetTexts(sheet);
  return shown;
}

LONG ShowSelectedTextSheet(HWND container) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet = SheetRecord(container, *control, kSelectedTextPage);
  sheet.selectedTextUpdate = RTC_SelectedTextUpdate;
  sheet.alignment = WORD(SendMessageW(control->engineWindow, IWM_GETALIGNMENT, 0, 0));
  CharFormat format;
  FontPageRecord font;
  // Needs the finished sheet record, since its template id selects the background colour and the
  // font page keeps a pointer to it.
  FillFontPageRecord(*control, sheet, format, font);
  SheetTexts texts;
  PROPSHEETPAGEW pages[] = {
      SheetPage(control->libraryInstance, kSelectedTextPage, RTC_DlgSelectedTextProc,
                texts.Text(u"IDD_RTC_SELECTEDTEXT_TITLE", u"Selected Text"), &sheet, SheetPageFlags(sheet)),
      FontPage(font, sheet, texts)};
  LONG shown = ShowSheet(*control, texts.Text(u"IDS_RTC_DLGCAPTION_STEXT", u"Rich Text - Selected Text Object"), pages,
                         2, sheet);
  FreeSheetTexts(sheet);
  return shown;
}

LONG ShowPropertySheet(HWND container, RtcControlRecord*, PropertySheet which) {
  // The record argument is unused, as the sheets here look it up from the container. Field sheets
  // open for the field at the caret, and an unknown kind answers -1.
  if (which == PropertySheet::kSelectedText) return ShowSelectedTextSheet(container);
  if (which == PropertySheet::kPicture) return ShowPictureSheet(container);
  if (which == PropertySheet::kCompute) return ShowComputeSheet(container, CaretFieldId(container));
  if (which == PropertySheet::kInputField) return ShowInputFieldSheet(container, CaretFieldId(container));
  if (which == PropertySheet::kControl) return ShowControlSheet(container);
  return -1;
}

}  // namespace richpane
