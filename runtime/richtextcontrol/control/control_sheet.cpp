/*
 * Shows the control's property sheet with its General, Pointer and Print Specifications pages and
 * carries the answers back. ShowControlSheet fills one PropertySheetRecord, at run time from the
 * container or its hosting object, in design mode through the painter's callbacks. The pages fill
 * their controls from that record and read them back into it, and the update functions then send
 * it to where it came from. General and Print Specifications share the record, so a unit changed
 * on one converts the margins shown on the other. The record lives on the stack and its paper
 * lists in the control's pool, so both must outlast the sheet.
 */
#include "control_sheet.h"

#include "control_record.h"
#include "control_sheet_templates.h"
#include "data_binding.h"
#include "data_object.h"
#include "format_exports.h"
#include "painter_callbacks.h"
#include "qvtexts.h"
#include "resource_texts.h"

#include "paper_keys.h"
#include "command_messages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace richpane {

namespace {

// Window property of the General page holding the DPI for which the colour lists' height was last
// set.
const WCHAR kCurrentDpi[] = u"CurrentDPI";
const WCHAR kDefaultPointer[] = u"ARROW!";
constexpr DWORD kOwnPageFlags = 0x300;  // the host sheet's own bits beside the title and help
// Paper codes up to this one are named through a text key; higher ones show their number.
constexpr WORD kLastNamedPaper = 42;
// DC_BINNAMES delivers each bin name in a slot of 24 characters. kModifyChars counts the
// terminator.
constexpr size_t kModifyChars = 256, kBinNameChars = 24;

// Margins of a Print Specifications page are read once per activation; all pages share the flag.
bool marginsRead = false;

// A text of the resource library, null without the library or the key. Valid until the next call.
const WCHAR* KeyText(const WCHAR* key) {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  return texts ? texts->GetText(key) : nullptr;
}

// Returns a copy, because the pointer from KeyText is good only until the next lookup and callers
// hold several texts at once.
std::u16string KeyTextOr(const WCHAR* key, const WCHAR* english) {
  const WCHAR* text = KeyText(key);
  return text ? text : english;
}

// A text of the library's own with its key.
struct KeyedText {
  const WCHAR* key;
  const WCHAR* english;
};
constexpr KeyedText kDefaultEntry{u"IDS_RTC_PRINT_ORIENT_DEFAULT", u"Default"};
// The order fixes the list indexes: 0 Default, 1 Portrait, 2 Landscape. The record counts
// differently, with 1 for landscape and 2 for portrait, so filling and reading both swap the two.
constexpr KeyedText kOrientationEntries[] = {
    kDefaultEntry, {u"IDS_RTC_PRINT_ORIENT_PORTRAIT", u"Portrait"}, {u"IDS_RTC_PRINT_ORIENT_LANDSCAPE", u"Landscape"}};

struct Caption {
  WORD id;
  const WCHAR* key;
};
// Without the resource library the templates' own texts stay.
void SetCaptions(HWND page, const WCHAR* titleKey, std::initializer_list<Caption> captions) {
  if (const WCHAR* title = KeyText(titleKey)) SetWindowTextW(page, title);
  for (const Caption& c : captions)
    if (const WCHAR* text = KeyText(c.key)) SetDlgItemTextW(page, c.id, text);
}

// Moves items right and widens them, in pixels.
struct ItemShift {
  WORD id;
  int right, wider;
};
void ShiftItems(HWND page, std::initializer_list<ItemShift> shifts) {
  for (const ItemShift& s : shifts) AdjustItem(page, s.id, s.right, 0, s.wider, 0);
}

void SetColourItemHeight(HWND page, int height) {
  // Index -1 sets the closed box and index 0 the entries of the open list; both are needed for one
  // even height.
  for (WORD list : {kFieldBackColourList, kBackColourList}) {
    SendDlgItemMessageW(page, list, CB_SETITEMHEIGHT, WPARAM(-1), height);
    SendDlgItemMessageW(page, list, CB_SETITEMHEIGHT, 0, height);
  }
}

void LayOutGeneralPage(HWND page, DpiScaler scale) {
  auto s = [&](int v) { return scale(page, v); };
  // The three parts of m are scaled one by one, so rounding can make the sum differ from s(90).
  // With s(30) at 45, wideGroup is 112, the half being cut off.
  const int m = s(25) + s(35) + s(30), wideGroup = int(2.5 * s(30));
  // A group and the items inside it move right by the same amount: s(55) for the bars, m for
  // presentation and units. Change them together or the boxes leave their frame.
  ShiftItems(page, {{kHeaderFooterBox, 0, s(75)},
                    {kPopupMenuBox, 0, s(75)},
                    {kDisplayOnlyBox, 0, s(45)},
                    {kPicturesAsFrameBox, 0, s(45)},
                    {kWordWrapBox, 0, s(55)},
                    {kBarsGroup, s(55), s(35)},
                    {kToolBarBox, s(55), s(40)},
                    {kTabBarBox, s(55), s(30)},
                    {kRulerBox, s(55), s(30)},
                    {kPresentationGroup, m, wideGroup},
                    {kFieldNamesVisibleBox, m, s(70)},
                    {kFieldsVisibleBox, m, s(25)},
                    {kReturnsVisibleBox, m, s(45)},
                    {kTabsVisibleBox, m, s(25)},
                    {kSpacesVisibleBox, m, s(25) + s(20)},
                    {kUnitGroup, m, wideGroup},
                    {kInchRadio, m, 0},
                    {kCentimetreRadio, m, 0},
                    {kBackColourGroup, 0, s(55) + s(35)},
                    {kBackColourLabel, 0, s(20)},
                    {kFieldBackColourLabel, 0, s(40)}});
  SetColourItemHeight(page, s(20));
}

// The check boxes of the General page and the record fields they stand for.
struct SettingBox {
  WORD id;
  LONG PropertySheetRecord::*field;
};
// FillGeneralPage and ReadGeneralPage both walk this table, so a row added here is shown and read
// back without further code on the page.
constexpr SettingBox kSettingBoxes[] = {{kHeaderFooterBox, &PropertySheetRecord::headerFooter},
                                        {kDisplayOnlyBox, &PropertySheetRecord::displayOnly},
                                        {kPopupMenuBox, &PropertySheetRecord::popupMenu},
                                        {kPicturesAsFrameBox, &PropertySheetRecord::picturesAsFrame},
                                        {kWordWrapBox, &PropertySheetRecord::wordWrap},
                                        {kToolBarBox, &PropertySheetRecord::toolBar},
                                        {kTabBarBox, &PropertySheetRecord::tabBar},
                                        {kRulerBox, &PropertySheetRecord::ruler},
                                        {kFieldNamesVisibleBox, &PropertySheetRecord::fieldNamesVisible},
                                        {kFieldsVisibleBox, &PropertySheetRecord::fieldsVisible},
                                        {kReturnsVisibleBox, &PropertySheetRecord::returnsVisible},
                                        {kTabsVisibleBox, &PropertySheetRecord::tabsVisible},
                                        {kSpacesVisibleBox, &PropertySheetRecord::spacesVisible}};

void FillGeneralPage(HWND page, PropertySheetRecord& r) {
  // Stored as a plain number, not a handle. The DPI change handler divides by it, so it must be
  // set before such a message comes.
  SetPropW(page, kCurrentDpi, HANDLE(UINT_PTR(GetWindowDpi(page))));
  WithHostDpiScale(page, LayOutGeneralPage);
  SetCaptions(page, u"IDD_RTC_GENERAL_TITLE",
              {{kHeaderFooterBox, u"IDC_RTC_HEADERFOOTER"},
               {kDisplayOnlyBox, u"IDC_RTC_READONLY"},
               {kPopupMenuBox, u"IDC_RTC_POPMENU"},
               {kPicturesAsFrameBox, u"IDC_RTC_PICTUREFRAME"},
               {kWordWrapBox, u"IDC_RTC_WORDWRAP"},
               {kBarsGroup, u"IDC_RTC_RTB"},
               {kToolBarBox, u"IDC_RTC_TOOLBAR"},
               {kTabBarBox, u"IDC_RTC_TABBAR"},
               {kRulerBox, u"IDC_RTC_RULERBAR"},
               {kPresentationGroup, u"IDC_RTC_RCPRESENTATION"},
               {kFieldNamesVisibleBox, u"IDC_RTC_INPUTFIELDNAMESVISIBLE"},
               {kFieldsVisibleBox, u"IDC_RTC_INPUTFIELDSVISIBLE"},
               {kReturnsVisibleBox, u"IDC_RTC_RETURNSVISIBLE"},
               {kTabsVisibleBox, u"IDC_RTC_TABSVISIBLE_X64"},
               {kSpacesVisibleBox, u"IDC_RTC_SPACESVISIBLE"},
               {kBackColourGroup, u"IDC_RTC_BACKGROUNDCOLOR"},
               {kBackColourLabel, u"IDC_RTC_GENERAL"},
               {kFieldBackColourLabel, u"IDC_RTC_INPUTFIELD"},
               {kUnitGroup, u"IDC_RTC_UNITOFMEASURE"},
               {kInchRadio, u"IDC_RTC_INCH"},
               {kCentimetreRadio, u"IDC_RTC_CENT"}});
  for (const SettingBox& box : kSettingBoxes) CheckDlgButton(page, box.id, r.*box.field ? BST_CHECKED : BST_UNCHECKED);
  // The header and footer setting can be changed in design mode only. The disabled box still reads
  // back its own state, so ReadGeneralPage keeps the value.
  EnableWindow(GetDlgItem(page, kHeaderFooterBox), !r.runTime);
  // A unit other than 1000 counts as centimetres, matching the test in ReadGeneralPage.
  CheckRadioButton(page, kInchRadio, kCentimetreRadio, r.unit == 1000 ? kInchRadio : kCentimetreRadio);
  FillColourList(r.helpItem, GetDlgItem(page, kFieldBackColourList), r.fieldBackColor, 0);
  FillColourList(r.helpItem, GetDlgItem(page, kBackColourList), r.backColor, 0);
}

// A margin too large for the other unit stays at the largest one (the cast would be undefined).
void ConvertMargins(PropertySheetRecord& r, double factor) {
  constexpr double kLow = std::numeric_limits<LONG>::min(), kHigh = std::numeric_limits<LONG>::max();
  // Adding 0.5 before the cut rounds positive margins to the nearest unit. 1000 times 2.54 gives
  // 2540.5 and becomes 2540; 2540 times 0.3937 gives 1000.498 and becomes 1000 again.
  for (LONG* margin : {&r.marginLeft, &r.marginRight, &r.marginTop, &r.marginBottom})
    *margin = LONG(std::clamp(*margin * factor + 0.5, kLow, kHigh));
}

DWORD SelectedColour(HWND page, WORD list, DWORD previous) {
  LRESULT entry = SendDlgItemMessageW(page, list, CB_GETCURSEL, 0, 0);
  // A negative index means that nothing is selected, and the earlier colour stays. Otherwise the
  // colour is the entry's item data.
  return entry < 0 ? previous : DWORD(SendDlgItemMessageW(page, list, CB_GETITEMDATA, WPARAM(entry), 0));
}

bool ReadGeneralPage(HWND page, PropertySheetRecord& r) {
  for (const SettingBox& box : kSettingBoxes) r.*box.field = IsDlgButtonChecked(page, box.id) == BST_CHECKED;
  bool inch = IsDlgButtonChecked(page, kInchRadio) == BST_CHECKED;
  // Converts only on a real change of unit. A margin of 500 becomes 1270 on switching to
  // centimetres; r.unit is then 2540, so reading the page again leaves the margins alone.
  if (r.unit == 1000 && !inch) {
    r.unit = 2540;
    ConvertMargins(r, 2.54);
  } else if (r.unit != 1000 && inch) {
    r.unit = 1000;
    ConvertMargins(r, 0.3937);
  }
  r.fieldBackColor = SelectedColour(page, kFieldBackColourList, r.fieldBackColor);
  r.backColor = SelectedColour(page, kBackColourList, r.backColor);
  // Only design mode has a painter to tell that there is something to save.
  if (!r.runTime) TellPainterNeedSave(r);
  return true;
}

bool IsColourList(UINT id) { return id == kFieldBackColourList || id == kBackColourList; }

// The owner-drawn colour lists, and their item height after a DPI change.
bool GeneralMessage(HWND page, PropertySheetRecord*, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& answer) {
  switch (message) {
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!IsColourList(item->CtlID)) return false;
      MeasureColourItem(page, item);
      break;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!IsColourList(item->CtlID)) return false;
      DrawColourItem(item);
      break;
    }
    case WM_DPICHANGED_AFTERPARENT: {
      // A height of 20 set at 96 DPI becomes 30 at 144. The new DPI is stored afterwards, so that
      // the next change scales from 144 and not from 96 again.
      int dpi = int(GetWindowDpi(page)), current = int(UINT_PTR(GetPropW(page, kCurrentDpi)));
      // One list is asked for both, as SetColourItemHeight keeps their heights equal.
      int height = int(SendDlgItemMessageW(page, kBackColourList, CB_GETITEMHEIGHT, 0, 0));
      SetColourItemHeight(page, MulDiv(height, dpi, current));
      SetPropW(page, kCurrentDpi, HANDLE(UINT_PTR(dpi)));
      answer = TRUE;
      return true;
    }
    default: return false;
  }
  // Measuring and drawing messages for the colour lists get here; the DPI change has already
  // returned.
  TrackPageCommand(page, message, wParam, lParam);
  answer = TRUE;
  return true;
}

// Print Specifications.

void LayOutPrintSpecPage(HWND page, DpiScaler scale) {
  auto s = [&](int v) { return scale(page, v); };
  // For the document name and the three paper rows, the label widens by as much as its control
  // moves right, so the longer text does not run under it.
  ShiftItems(page, {{kDocumentNameLabel, 0, s(30)}, {kInchMarginsGroup, 0, s(30)}, {kCentimetreMarginsGroup, 0, s(30)},
                    {kPaperGroup, 0, s(30)},        {kPromptBox, 0, s(30)},        {kDocumentNameEdit, s(30), 0},
                    {kLeftMarginLabel, 0, s(30)},   {kRightMarginLabel, 0, s(30)}, {kTopMarginLabel, 0, s(30) + s(10)},
                    {kBottomMarginLabel, 0, s(10)}, {kLeftMarginEdit, s(10), 0},   {kRightMarginEdit, s(10), 0},
                    {kTopMarginEdit, s(10), 0},     {kBottomMarginEdit, s(10), 0}, {kOrientationLabel, 0, s(20)},
                    {kPaperSizeLabel, 0, s(20)},    {kPaperSourceLabel, 0, s(20)}, {kOrientationList, s(20), 0},
                    {kPaperSizeList, s(20), 0},     {kPaperSourceList, s(20), 0}});
}

// The controls a standalone sheet hides, lists and labels alike.
constexpr WORD kPaperItems[] = {kOrientationList, kPaperSizeList,    kPaperSourceList, kPromptBox,
                                kPaperGroup,      kOrientationLabel, kPaperSizeLabel,  kPaperSourceLabel};
constexpr WORD kMarginEdits[] = {kLeftMarginEdit, kRightMarginEdit, kTopMarginEdit, kBottomMarginEdit};
// Entry i belongs to kMarginEdits[i]: left, right, top, bottom. The arrays given to
// SetObjectMargins and RTC_SetMargins keep the same order.
LONG PropertySheetRecord::*const kMargins[] = {&PropertySheetRecord::marginLeft, &PropertySheetRecord::marginRight,
                                               &PropertySheetRecord::marginTop, &PropertySheetRecord::marginBottom};

// Running without a hosting object. FillPrintSpecPage and ReadPrintSpecPage must both ask this,
// since the lists hidden by the first are never filled for the second.
bool IsStandalone(const PropertySheetRecord& r) { return r.runTime && !r.hosted; }

// The list entries' names in order, the one with the code selected (the first when none has it).
template <typename Entry>
void FillCodeList(HWND page, WORD id, const QvList* list, WORD code) {
  // With codes 0, 1 and 9 in the list, code 9 selects index 2; a code that is not there leaves
  // index 0, the Default entry. SelectedCode counts through the same list, so the combo box must
  // keep the order of insertion.
  WPARAM selected = 0, at = 0;
  for (const QvListItem* item = list ? list->head : nullptr; item; item = item->next, ++at) {
    const auto* entry = static_cast<const Entry*>(item->record);
    SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, LPARAM(entry->name));
    if (entry->code == code && !selected) selected = at;
  }
  SendDlgItemMessageW(page, id, CB_SETCURSEL, selected, 0);
}

// The code of the selected entry, 0 when there is no list or the selection is past its end.
template <typename Entry>
WORD SelectedCode(HWND page, WORD id, const QvList* list) {
  // CB_GETCURSEL gives -1 without a selection; no position equals it, so the answer is 0, the code
  // of the Default entry.
  LRESULT selected = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
  LRESULT at = 0;
  for (const QvListItem* item = list ? list->head : nullptr; item; item = item->next, ++at)
    if (at == selected) return static_cast<const Entry*>(item->record)->code;
  return 0;
}

void FillPaperControls(HWND page, PropertySheetRecord& r) {
  for (const KeyedText& entry : kOrientationEntries) {
    std::u16string text = KeyTextOr(entry.key, entry.english);
    SendDlgItemMessageW(page, kOrientationList, CB_ADDSTRING, 0, LPARAM(text.c_str()));
  }
  // Record code 1 selects entry 2, Landscape, and code 2 selects entry 1, Portrait; other codes
  // show Default.
  SendDlgItemMessageW(page, kOrientationList, CB_SETCURSEL, r.orientation == 1 ? 2 : r.orientation == 2 ? 1 : 0, 0);
  // Orientation 3 also checks the prompt box. It has no entry in the list, so reading the page
  // turns it into orientation 0 with the prompt set.
  CheckDlgButton(page, kPromptBox, r.promptBeforePrinting || r.orientation == 3 ? BST_CHECKED : BST_UNCHECKED);
  // The list stays in the record because SelectedCode needs it to turn the index back into a code;
  // FreePaperLists gives it back after the sheet.
  r.paperSizeList = FillPaperSizeList(r.pool, r.poolTag);
  FillCodeList<PaperEntry>(page, kPaperSizeList, static_cast<QvList*>(r.paperSizeList), r.paperSize);
  r.paperSourceList = FillPaperSourceList(r.pool, r.poolTag);
  FillCodeList<PaperSourceEntry>(page, kPaperSourceList, static_cast<QvList*>(r.paperSourceList), r.paperSource);
}

// The margin group of the unit and the margins in it.
void ShowMargins(HWND page, const PropertySheetRecord& r) {
  // One of the two group boxes is visible at a time, and the same four edits serve both units.
  bool centimetres = r.unit == 2540;
  ShowWindow(GetDlgItem(page, kCentimetreMarginsGroup), centimetres ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(page, kInchMarginsGroup), centimetres ? SW_HIDE : SW_SHOW);
  for (size_t i = 0; i < std::size(kMarginEdits); ++i) SetMeasureItem(page, kMarginEdits[i], r.*kMargins[i]);
}

void FillPrintSpecPage(HWND page, PropertySheetRecord& r) {
  if (IsStandalone(r)) {
    for (WORD id : kPaperItems) ShowWindow(GetDlgItem(page, id), SW_HIDE);
  } else {
    FillPaperControls(page, r);
  }
  // The limit binds what the user types, not the text set below. Reading back is bounded
  // separately by the size of the record's buffer.
  SendDlgItemMessageW(page, kDocumentNameEdit, EM_LIMITTEXT, 31, 0);
  SetDlgItemTextW(page, kDocumentNameEdit, r.documentName);
  ShowMargins(page, r);
}

void InitPrintSpecPage(HWND page, PropertySheetRecord& r) {
  WithHostDpiScale(page, LayOutPrintSpecPage);
  SetCaptions(page, u"IDD_RTC_PRINTSPEC_TITLE",
              {{kDocumentNameLabel, u"IDD_RTC_TEXT_DOCNAME"},
               {kInchMarginsGroup, u"IDD_RTC_PRINTSPEC_IUNITS"},
               {kCentimetreMarginsGroup, u"IDD_RTC_PRINTSPEC_MUNITS"},
               {kLeftMarginLabel, u"IDD_RTC_TEXT_LEFT"},
               {kRightMarginLabel, u"IDD_RTC_TEXT_RIGHT"},
               {kTopMarginLabel, u"IDD_RTC_TEXT_TOP"},
               {kBottomMarginLabel, u"IDD_RTC_TEXT_BOTTOM"},
               {kPaperGroup, u"IDD_RTC_PRINTSPEC_GROUP_PAPER"},
               {kOrientationLabel, u"IDD_RTC_PRINTSPEC_TEXT_ORIENT"},
               {kPaperSizeLabel, u"IDD_RTC_PRINTSPEC_TEXT_SIZE"},
               {kPaperSourceLabel, u"IDD_RTC_PRINTSPEC_TEXT_SOURCE"},
               {kPromptBox, u"IDD_RTC_PRINTSPEC_PROMPT"}});
  FillPrintSpecPage(page, r);
}

// A unit changed on the General page shows here when the page comes up again.
bool PrintSpecMessage(HWND page, PropertySheetRecord* r, UINT message, WPARAM, LPARAM lParam, INT_PTR&) {
  // The record is tested first, as messages can arrive before the page has one.
  if (!r || message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != UINT(PSN_SETACTIVE)) return false;
  // ConvertMargins may have changed the record since the page was last seen, so the edits are
  // filled again before they may be read. Clearing marginsRead then allows one new reading.
  ShowMargins(page, *r);
  marginsRead = false;
  return false;  // the protocol still answers the notification
}

bool ReadPrintSpecPage(HWND page, PropertySheetRecord& r) {
  LRESULT orientation = SendDlgItemMessageW(page, kOrientationList, CB_GETCURSEL, 0, 0);
  // The reverse of the mapping in FillPaperControls. No selection gives -1 and ends as 0, like
  // Default.
  r.orientation = orientation == 1 ? 2 : orientation == 2 ? 1 : 0;
  r.promptBeforePrinting = IsDlgButtonChecked(page, kPromptBox) == BST_CHECKED;
  GetDlgItemTextW(page, kDocumentNameEdit, r.documentName, int(std::size(r.documentName)));
  // After a unit change on the General page the record holds converted margins while the edits
  // still show the old ones. A second reading without the page coming up again would put the old
  // numbers back, for instance 1000 over 2540.
  if (!marginsRead) {
    for (size_t i = 0; i < std::size(kMarginEdits); ++i) r.*kMargins[i] = GetMeasureItem(page, kMarginEdits[i]);
    marginsRead = true;
  }
  // The paper lists were not filled in this case, so both codes are set to 0 outright.
  if (IsStandalone(r)) {
    r.paperSize = r.paperSource = 0;
    return true;
  }
  r.paperSize = SelectedCode<PaperEntry>(page, kPaperSizeList, static_cast<QvList*>(r.paperSizeList));
  r.paperSource = SelectedCode<PaperSourceEntry>(page, kPaperSourceList, static_cast<QvList*>(r.paperSourceList));
  return true;
}

// Paper and bin lists.

template <typename Entry>
Entry* AppendEntry(QvList* list, HANDLE pool, UINT64 tag, std::u16string_view name, WORD code) {
  // Null means that no memory was left for the entry or its place in the list. StartCodeList gives
  // up then; the fill functions leave the entry out and go on.
  auto* entry = static_cast<Entry*>(HeapAllocIn(pool, tag, sizeof(Entry)));
  if (!entry) return nullptr;
  // A name that is too long is cut so that the terminator still fits.
  size_t n = std::min(name.size(), std::size(entry->name) - 1);
  std::memcpy(entry->name, name.data(), n * sizeof(WCHAR));
  entry->name[n] = 0;
  entry->code = code;
  // The list did not take the entry, so nothing else would free it.
  if (!ListAppend(list, entry)) {
    HeapFreeIn(pool, entry);
    return nullptr;
  }
  return entry;
}

struct DefaultPrinter {
  WCHAR device[260] = {}, port[260] = {};
  bool found = false;
};
DefaultPrinter FindDefaultPrinter() {
  DefaultPrinter p;
  // The driver name is not needed, hence the null; DeviceCapabilitiesW is asked by device and
  // port.
  p.found = GetDefaultPrinterNames(nullptr, p.device, p.port, 260);
  return p;
}

// A new list with the "Default" entry, and the default printer for the rest; null without memory.
template <typename Entry>
QvList* StartCodeList(HANDLE pool, UINT64 tag) {
  QvList* list = ListCreate();
  // The lists rely on Default at index 0, so one without it is given up. The entry was never
  // linked in, and only the list itself has to be destroyed.
  if (list && !AppendEntry<Entry>(list, pool, tag, KeyTextOr(kDefaultEntry.key, kDefaultEntry.english), 0)) {
    ListDestroy(list);
    return nullptr;
  }
  return list;
}

int Capability(const DefaultPrinter& p, WORD capability, void* out) {
  // The type behind out depends on the capability: WORD codes for papers and bins, 24-character
  // slots for bin names. A null out asks for the count alone, and a failed call gives -1.
  return p.found ? DeviceCapabilitiesW(p.device, p.port, capability, static_cast<LPWSTR>(out), nullptr) : 0;
}

// The printer's paper or bin codes in its order; none without printer or when it reports none.
std::vector<WORD> PrinterCodes(const DefaultPrinter& p, WORD capability) {
  // Asks for the count first and then fills a buffer of that size.
  int n = Capability(p, capability, nullptr);
  if (n <= 0) return {};
  std::vector<WORD> codes(static_cast<size_t>(n));
  // The second call may fail or report fewer codes than the first. After 5 and then -1 the result
  // is empty; after 5 and then 3 it has three codes.
  codes.resize(size_t(std::clamp(Capability(p, capability, codes.data()), 0, n)));
  return codes;
}

std::u16string PaperName(WORD code) {
  if (code <= kLastNamedPaper) {
    // Without a text the name is empty, but the entry is still listed with its code.
    const WCHAR* text = KeyText(PaperKeyName(kPaperKeyFirst + code));
    return text ? text : u"";
  }
  // Code 70 gives "Unknown - 70" when the library has no text of its own. Such a text must take
  // exactly one integer.
  std::u16string format = KeyTextOr(u"IDS_RTC_PRINT_UNKNOWN", u"Unknown - %d");
  WCHAR text[64] = {};
  // _snwprintf writes no terminator when the text fills the count. One character less than the
  // buffer, which starts at zero, keeps the text terminated.
  _snwprintf(text, std::size(text) - 1, format.c_str(), int(code));
  return text;
}

// General settings: the container's RTCGS_ ids and the record fields.
struct GeneralSetting {
  // Each row sets exactly one of the three member pointers. SettingValue and StoreSetting try
  // flag, then word, and take colour untested, so a row without any would dereference a null
  // member pointer.
  UINT id;
  LONG PropertySheetRecord::*flag = nullptr;
  WORD PropertySheetRecord::*word = nullptr;
  DWORD PropertySheetRecord::*colour = nullptr;
};
using R = PropertySheetRecord;
// Holds the same 16 ids as kApplyOrder. A setting added to just one of the tables would be shown
// but not applied, or applied without having been read.
constexpr GeneralSetting kReadOrder[] = {{3072, &R::wordWrap},
                                         {3073, &R::returnsVisible},
                                         {3074, &R::spacesVisible},
                                         {3075, &R::tabsVisible},
                                         {3076, &R::headerFooter},
                                         {3077, &R::fieldsVisible},
                                         {3078, &R::picturesAsFrame},
                                         {3079, &R::fieldNamesVisible},
                                         {3080, &R::popupMenu},
                                         {3087, &R::displayOnly},
                                         {3086, &R::toolBar},
                                         {3084, &R::tabBar},
                                         {3085, &R::ruler},
                                         {.id = 3081, .word = &R::unit},
                                         {.id = 3083, .colour = &R::fieldBackColor},
                                         {.id = 3082, .colour = &R::backColor}};
// The messages go out in this order, and RTC_GeneralUpdate returns the answer to the last row.
constexpr GeneralSetting kApplyOrder[] = {{3072, &R::wordWrap},
                                          {3080, &R::popupMenu},
                                          {3087, &R::displayOnly},
                                          {3078, &R::picturesAsFrame},
                                          {3076, &R::headerFooter},
                                          {3079, &R::fieldNamesVisible},
                                          {3077, &R::fieldsVisible},
                                          {3075, &R::tabsVisible},
                                          {3074, &R::spacesVisible},
                                          {3073, &R::returnsVisible},
                                          {.id = 3081, .word = &R::unit},
                                          {.id = 3082, .colour = &R::backColor},
                                          {.id = 3083, .colour = &R::fieldBackColor},
                                          {3085, &R::ruler},
                                          {3084, &R::tabBar},
                                          {3086, &R::toolBar}};

LPARAM SettingValue(const R& r, const GeneralSetting& s) {
  return s.flag ? LPARAM(r.*s.flag) : s.word ? LPARAM(r.*s.word) : LPARAM(r.*s.colour);
}

// Narrows the message's answer to the width of the field; a unit such as 2540 fits in a WORD.
void StoreSetting(R& r, const GeneralSetting& s, LRESULT value) {
  if (s.flag) r.*s.flag = LONG(value);
  else if (s.word) r.*s.word = WORD(value);
  else r.*s.colour = DWORD(value);
}

void ReadPrintSettings(const PrintSpec& printSettings, R& r) {
  if (const WCHAR* name = printSettings.documentName.get()) {
    size_t n = std::min(std::char_traits<WCHAR>::length(name), std::size(r.documentName) - 1);
    // No terminator is written, so the record's buffer must be zero beyond the copied characters.
    std::memcpy(r.documentName, name, n * sizeof(WCHAR));
  }
  r.marginLeft = printSettings.marginLeft.get();
  r.marginRight = printSettings.marginRight.get();
  r.marginTop = printSettings.marginTop.get();
  r.marginBottom = printSettings.marginBottom.get();
  r.orientation = WORD(printSettings.orientation.get());
  r.paperSize = WORD(printSettings.paperSize.get());
  r.paperSource = WORD(printSettings.paperSource.get());
  r.promptBeforePrinting = WORD(printSettings.promptBeforePrinting.get());
}

void ReadRunTimeSettings(HWND container, const RtcControlRecord& control, R& r) {
  // The container answers for its general settings whether it is hosted or not; just the print
  // settings come from different places.
  for (const GeneralSetting& s : kReadOrder) StoreSetting(r, s, SendMessageW(container, RTCM_GETGENERAL, s.id, 0));
  if (!control.hosted) {
    ReadPrintSettings(control.printSpec, r);
    return;
  }
  // Starts at zero, so a field the object does not fill reads as 0 or as no name.
  // ReadPrintSettings copies the values out before this local ends.
  PrintSpec printSettings{};
  ObjectPrintSettings(&control, &printSettings);
  ReadPrintSettings(printSettings, r);
}

void ReadPainterSettings(const RtcControlRecord& control, R& r) {
  // The painter writes straight into the record through these addresses, so their order and types
  // must match the callback's parameters. RTC_GeneralUpdate passes the same fields by value in the
  // same order.
  CallPainterCallback<painter::GeneralInit>(&control, r.painterData, &r.wordWrap, &r.popupMenu, &r.headerFooter,
                                            &r.fieldNamesVisible, &r.fieldsVisible, &r.tabsVisible, &r.picturesAsFrame,
                                            &r.spacesVisible, &r.returnsVisible, &r.ruler, &r.tabBar, &r.toolBar,
                                            &r.displayOnly, &r.unit, &r.fieldBackColor, &r.backColor);
  CallPainterCallback<painter::PrintSpecInit>(&control, r.painterData, r.documentName, LONG(std::size(r.documentName)),
                                              &r.marginLeft, &r.marginRight, &r.marginTop, &r.marginBottom,
                                              &r.orientation, &r.paperSize, &r.paperSource, &r.promptBeforePrinting);
}

// The pointer as the painter, the hosting object or the control knows it.
std::u16string CurrentPointer(const RtcControlRecord& control, const R& r) {
  if (!r.runTime) {
    const WCHAR* name = CallPainterCallback<painter::PtrGet>(&control, r.painterData);
    return name ? name : u"";
  }
  if (!control.hosted) {
    const WCHAR* name = control.pointerName.get();
    return name ? name : u"";
  }
  const WCHAR* answer = nullptr;
  Semantic(kDescribe, control.dataObject, u"gridform.pointer", &answer);
  std::u16string described = answer ? answer : u"";
  // An answer starting with a question mark, or too short to hold two quotes, counts as no
  // pointer. An answer of "ARROW!" in quotes has 8 characters, and the 6 between the quotes are
  // returned.
  if (described.size() < 2 || described[0] == u'?') return u"";
  return described.substr(1, described.size() - 2);  // without its quotes
}

void FillPointerRecord(const RtcControlRecord& control, R& r, PointerPageRecord& p) {
  std::u16string name = CurrentPointer(control, r);
  // An empty name covers each way of not knowing the pointer, so the page always starts from a
  // name.
  if (name.empty()) name = kDefaultPointer;
  size_t n = std::min(name.size(), std::size(p.pointerName) - 1);
  std::memcpy(p.pointerName, name.data(), n * sizeof(WCHAR));
  NormalizeNameText(p.pointerName);
  p.reserved4 = 4;
  p.pool = control.pool;
  // Leads RTC_PropPtrUpdate from the page's record back to the sheet's. Both are locals of
  // ShowControlSheet and valid only while the sheet runs.
  p.sheetRecord = &r;
  p.update = RTC_PropPtrUpdate;
}

// The hosting object keeps the pointer only as a quoted setting: a name that could end the
// quotes or carry a control character, or that does not fit whole, is not sent.
bool FitsPointerSetting(std::u16string_view name) {
  for (WCHAR c : name)
    if (c == u'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  // The fixed part has 19 characters, so a name may have up to 236: 19 and 236 make 255, which
  // leaves room for the terminator in 256.
  return std::u16string_view(u"gridform.pointer=\"\"").size() + name.size() < kModifyChars;
}

void KeepPointerInObject(const RtcControlRecord& control, const WCHAR* name) {
  // A refused name leaves the object's setting unchanged, although RTC_PropPtrUpdate has already
  // given that name to the container.
  if (!FitsPointerSetting(name)) return;
  WCHAR command[kModifyChars] = {};
  _snwprintf(command, kModifyChars - 1, u"gridform.pointer=\"%s\"", name);
  const WCHAR* answer = nullptr;
  Semantic(kModify, control.dataObject, command, &answer);
}

void ApplyHostedPrintSpec(const RtcControlRecord& control, R& r) {
  PrintSpec printSettings{};
  // Borrows the sheet record's buffer instead of a pool copy. It is good for the call below and
  // must not go to FreePoolText.
  printSettings.documentName.set(r.documentName);
  printSettings.paperSize.set(SHORT(r.paperSize));
  printSettings.paperSource.set(SHORT(r.paperSource));
  printSettings.orientation.set(SHORT(r.orientation));
  printSettings.promptBeforePrinting.set(r.promptBeforePrinting);
  Semantic(kSetPrintSpec, control.dataObject, &printSettings);
  // The margins travel in a call of their own; those in printSettings stay 0.
  const LONG margins[] = {r.marginLeft, r.marginRight, r.marginTop, r.marginBottom};
  SetObjectMargins(&control, margins);
}

void ApplyOwnPrintSpec(HWND container, RtcControlRecord& control, R& r) {
  PrintSpec& printSettings = control.printSpec;
  printSettings.orientation.set(SHORT(r.orientation));
  printSettings.paperSource.set(SHORT(r.paperSource));
  printSettings.paperSize.set(SHORT(r.paperSize));
  printSettings.promptBeforePrinting.set(r.promptBeforePrinting);
  // The old text can go first, because r.documentName is a separate buffer and not this pool text.
  // If memory runs out the name ends up null.
  FreePoolText(&control, &printSettings.documentName);
  printSettings.documentName.set(PoolCopy(&control, r.documentName));
  printSettings.marginLeft.set(r.marginLeft);
  printSettings.marginRight.set(r.marginRight);
  printSettings.marginTop.set(r.marginTop);
  printSettings.marginBottom.set(r.marginBottom);
  const LONG margins[] = {printSettings.marginLeft.get(), printSettings.marginRight.get(),
                          printSettings.marginTop.get(), printSettings.marginBottom.get()};
  // Hands the margins to the container as well, in the order left, right, top, bottom.
  RTC_SetMargins(container, margins);
}

void CallUpdateHeaderFooter(const RtcControlRecord& control, void* painterData, LONG headerFooter) {
  using Update = LONG(WINAPI*)(void*, LONG);
  auto update = reinterpret_cast<Update>(reinterpret_cast<void (*)()>(control.updateHeaderFooterCallback.get()));
  // The pointer is null when the painter library was refused, could not be loaded or lacks the
  // function.
  if (update) update(painterData, headerFooter);
}

void FreePaperLists(R& r) {
  for (void** list : {&r.paperSizeList, &r.paperSourceList}) {
    // The entries were allocated from the control's pool, so that pool has to be named to free
    // them with the list.
    ListDestroyWithItems(static_cast<QvList*>(*list), r.pool);
    *list = nullptr;
  }
}

// The update function is named through a record member, so the page calls whatever
// ShowControlSheet has stored in generalUpdate.
constexpr PageBehaviour kGeneralBehaviour{FillGeneralPage,   nullptr,      ReadGeneralPage,
                                          &R::generalUpdate, kGeneralHelp, GeneralMessage};
constexpr PageBehaviour kPrintSpecBehaviour{InitPrintSpecPage,   nullptr,        ReadPrintSpecPage,
                                            &R::printSpecUpdate, kPrintSpecHelp, PrintSpecMessage};

}  // namespace

QvList* FillPaperSizeList(HANDLE pool, UINT64 tag) {
  QvList* list = StartCodeList<PaperEntry>(pool, tag);
  if (!list) return nullptr;
  // Without a printer, or when it reports no papers, the list still has its Default entry.
  for (WORD code : PrinterCodes(FindDefaultPrinter(), DC_PAPERS))
    AppendEntry<PaperEntry>(list, pool, tag, PaperName(code), code);
  return list;
}

QvList* FillPaperSourceList(HANDLE pool, UINT64 tag) {
  QvList* list = StartCodeList<PaperSourceEntry>(pool, tag);
  if (!list) return nullptr;
  DefaultPrinter printer = FindDefaultPrinter();
  std::vector<WORD> codes = PrinterCodes(printer, DC_BINS);
  std::vector<WCHAR> names(codes.size() * kBinNameChars);
  int named = codes.empty() ? 0 : Capability(printer, DC_BINNAMES, names.data());
  // Codes and names are matched by position, so the shorter of the two counts. Three codes with
  // two names give two entries, and a failed name call, -1, gives none.
  size_t n = std::min(codes.size(), size_t(std::max(0, named)));
  for (size_t i = 0; i < n; ++i) {
    std::u16string_view name(&names[i * kBinNameChars], kBinNameChars);
    // A name that fills all 24 characters has no terminator. The view ends at the slot, find then
    // gives npos and substr takes the whole slot instead of running into the next name.
    AppendEntry<PaperSourceEntry>(list, pool, tag, name.substr(0, name.find(u'\0')), codes[i]);
  }
  return list;
}

INT_PTR CALLBACK RTC_DlgGeneralProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, kGeneralBehaviour);
}

INT_PTR CALLBACK RTC_DlgPrintSpecProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, kPrintSpecBehaviour);
}

LONG WINAPI RTC_GeneralUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  r->applied = 1;
  // Design mode passes all settings to the painter in one call and returns its answer; at run time
  // each setting is a message of its own to the container.
  if (!r->runTime)
    return CallPainterCallback<painter::GeneralUpdate>(
        ControlRecordOf(r->container), r->painterData, r->wordWrap, r->popupMenu, r->headerFooter, r->fieldNamesVisible,
        r->fieldsVisible, r->tabsVisible, r->picturesAsFrame, r->spacesVisible, r->returnsVisible, r->ruler, r->tabBar,
        r->toolBar, r->displayOnly, r->unit, r->fieldBackColor, r->backColor);
  LRESULT last = 0;
  for (const GeneralSetting& s : kApplyOrder)
    last = SendMessageW(r->container, RTCM_SETGENERAL, s.id, SettingValue(*r, s));
  return LONG(last);
}

int WINAPI RTC_PropPtrUpdate(PointerPageRecord* p) {
  auto* r = p ? static_cast<PropertySheetRecord*>(p->sheetRecord) : nullptr;
  // A missing page record, sheet record or control record ends in 0, with nothing marked as
  // applied.
  RtcControlRecord* control = r ? ControlRecordOf(r->container) : nullptr;
  if (!control) return 0;
  if (!r->runTime) {
    CallPainterCallback<painter::PtrUpdate>(control, r->painterData, p->pointerName);
  } else {
    SendMessageW(r->container, RTCM_SETPOINTER, 0, LPARAM(p->pointerName));
    // The message above changes the running control; a hosted one also stores the name in its
    // object, where CurrentPointer looks for it the next time.
    if (r->hosted) KeepPointerInObject(*control, p->pointerName);
  }
  r->applied = 1;
  return 1;
}

LONG WINAPI RTC_PrintSpecUpdate(PropertySheetRecord* r) {
  RtcControlRecord* control = r ? ControlRecordOf(r->container) : nullptr;
  if (!control) return 0;
  // The settings go back to where they were read from: the painter in design mode, the hosting
  // object, or the control's own print settings.
  if (!r->runTime)
    CallPainterCallback<painter::PrintSpecUpdate>(control, r->painterData, r->documentName, r->marginLeft,
                                                  r->marginRight, r->marginTop, r->marginBottom, r->orientation,
                                                  r->paperSize, r->paperSource, r->promptBeforePrinting);
  else if (r->hosted) ApplyHostedPrintSpec(*control, *r);
  else ApplyOwnPrintSpec(r->container, *control, *r);
  r->applied = 1;
  return 1;
}

LONG ShowControlSheet(HWND container) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet = SheetRecord(container, *control, kGeneralPage);
  sheet.dataObject = control->dataObject;
  sheet.backColor = control->backColor;
  sheet.hosted = control->hosted;
  sheet.generalUpdate = RTC_GeneralUpdate;
  sheet.printSpecUpdate = RTC_PrintSpecUpdate;
  if (sheet.runTime) ReadRunTimeSettings(container, *control, sheet);
  else ReadPainterSettings(*control, sheet);
  PointerPageRecord pointer{};
  // Comes after the sheet record is set up, because CurrentPointer chooses its source by runTime
  // and may need painterData.
  FillPointerRecord(*control, sheet, pointer);
  // The pages hold bare pointers into these strings, so they must live until ShowSheet has
  // returned.
  const std::u16string general = KeyTextOr(u"IDD_RTC_GENERAL_TITLE", u"General"),
                       pointerTitle = KeyTextOr(u"IDS_RTC_DLGPOINTER", u"Pointer"),
                       printSpec = KeyTextOr(u"IDD_RTC_PRINTSPEC_TITLE", u"Print Specifications"),
                       caption = KeyTextOr(u"IDS_RTC_DLGCAPTION_RTE", u"Rich Text Object");
  const DWORD flags = SheetPageFlags(sheet);
  PROPSHEETPAGEW pages[] = {
      SheetPage(control->libraryInstance, kGeneralPage, RTC_DlgGeneralProc, general.c_str(), &sheet,
                flags | kOwnPageFlags),
      SheetPage(GetSharedDialogInstance(), 166, PointerPageDlgProc, pointerTitle.c_str(), &pointer, flags),
      SheetPage(control->libraryInstance, kPrintSpecPage, RTC_DlgPrintSpecProc, printSpec.c_str(), &sheet,
                flags | kOwnPageFlags)};
  LONG result = ShowSheet(*control, caption.c_str(), pages, UINT(std::size(pages)), sheet);
  // Runs in design mode once the sheet is closed, whatever its result, with the header and footer
  // value the record then holds.
  if (!sheet.runTime) CallUpdateHeaderFooter(*control, sheet.painterData, sheet.headerFooter);
  // SelectedCode reads these lists while the pages are open, so they are freed only after
  // ShowSheet.
  FreePaperLists(sheet);
  FreeSheetTexts(sheet);
  return result;
}

}  // namespace richpane
