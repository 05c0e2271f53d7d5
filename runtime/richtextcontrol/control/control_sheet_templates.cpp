// The control sheet's page templates, registered with the library's resources. The General page
// is laid out narrow: at WM_INITDIALOG the page widens and moves its items by DPI-scaled pixel
// amounts. Group boxes come after the controls they frame, so that clicks reach those.
#include "control_sheet_templates.h"

#include "dialog_templates.h"

#include <vector>

namespace richpane {

namespace {

using namespace item_styles;

// DS_CONTROL lets Tab and mnemonics pass between a page and the sheet around it; without it,
// keyboard movement would stop at the page's edge. The title given to each template also serves as
// the tab's label unless the sheet supplies one.
constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL | WS_CAPTION;
// The colour lists are owner-drawn without CBS_HASSTRINGS, so they keep only a value per entry and
// the page procedure must paint each one. Their WM_MEASUREITEM arrives while the dialog is being
// created, before WM_INITDIALOG. No list has CBS_SORT, so added entries stay in the order they are
// added.
constexpr DWORD kRadio = Tab | BS_AUTORADIOBUTTON, kGroup = V | BS_GROUPBOX,
                kColourList = Tab | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                kDropList = Tab | WS_VSCROLL | CBS_DROPDOWNLIST, kEdit = Tab | WS_BORDER | ES_AUTOHSCROLL;

std::vector<BYTE> GeneralTemplate() {
  // Positions are dialog units derived from the 8-point Tahoma font, so changing the font rescales
  // the whole page.
  qv::dialogs::Template t(kPageStyle, 0, 0, 258, 159, u"General", 8, u"Tahoma");
  // Item order is also tab order, and a label's mnemonic moves to the next control that takes the
  // focus, so each Static must stay directly before its list. WS_GROUP on the inch radio starts
  // the set in which the centimetre radio excludes it. A combo box's height includes its dropped
  // list, hence 100 units in a 20-unit row.
  t.Item(u"Button", u"&Header/Footer", kHeaderFooterBox, kCheck, 7, 10, 30, 10)
      .Item(u"Button", u"&Display Only", kDisplayOnlyBox, kCheck, 7, 23, 46, 10)
      .Item(u"Button", u"&PopUp Menu", kPopupMenuBox, kCheck, 7, 36, 30, 10)
      .Item(u"Button", u"Pi&ctures As Frame", kPicturesAsFrameBox, kCheck, 7, 49, 46, 10)
      .Item(u"Button", u"&Word Wrap", kWordWrapBox, kCheck, 7, 62, 43, 10)
      .Item(u"Button", u"T&ool", kToolBarBox, kCheck, 61, 19, 18, 10)
      .Item(u"Button", u"&Tab", kTabBarBox, kCheck, 61, 31, 25, 10)
      .Item(u"Button", u"R&uler", kRulerBox, kCheck, 61, 43, 25, 10)
      .Item(u"Button", u"RichText Bars", kBarsGroup, kGroup, 55, 7, 32, 52)
      .Item(u"Button", u"Input &Field Names Visible", kFieldNamesVisibleBox, kCheck, 98, 19, 64, 10)
      .Item(u"Button", u"Input F&ields Visible", kFieldsVisibleBox, kCheck, 98, 31, 64, 10)
      .Item(u"Button", u"R&eturns Visible", kReturnsVisibleBox, kCheck, 98, 43, 64, 10)
      .Item(u"Button", u"Ta&bs Visible", kTabsVisibleBox, kCheck, 98, 55, 64, 10)
      .Item(u"Button", u"&Spaces Visible", kSpacesVisibleBox, kCheck, 98, 67, 64, 10)
      .Item(u"Button", u"RichText Presentation", kPresentationGroup, kGroup, 92, 7, 70, 78)
      .Item(u"Static", u"&General:", kBackColourLabel, V, 14, 106, 32, 8)
      .Item(u"ComboBox", u"", kBackColourList, kColourList, 48, 104, 38, 100)
      .Item(u"Static", u"&Input Field:", kFieldBackColourLabel, V, 14, 126, 18, 8)
      .Item(u"ComboBox", u"", kFieldBackColourList, kColourList, 48, 124, 38, 100)
      .Item(u"Button", u"Background Color", kBackColourGroup, kGroup, 7, 92, 80, 58)
      .Item(u"Button", u"1/1000 I&nch", kInchRadio, kRadio | WS_GROUP, 95, 105, 71, 10)
      .Item(u"Button", u"1/1000 Centi&meter", kCentimetreRadio, kRadio, 95, 118, 71, 10)
      .Item(u"Button", u"Unit Of Measure", kUnitGroup, kGroup, 92, 92, 74, 40);
  return t.Bytes();
}

std::vector<BYTE> PrintSpecTemplate() {
  qv::dialogs::Template t(kPageStyle, 0, 0, 170, 204, u"Print Specifications", 8, u"Tahoma");
  // Both margin group boxes cover the same rectangle, x 7 to 147 and y 24 to 104, one per unit, so
  // a change to one's place or size belongs in the other too. The margin edits step by 16 units
  // from 38, and the last ends at 98, inside that frame. Labels sit 2 units lower than their
  // fields to line up with the text.
  t.Item(u"Static", u"&Document Name:", kDocumentNameLabel, V, 7, 9, 55, 8)
      .Item(u"Edit", u"", kDocumentNameEdit, kEdit, 62, 7, 80, 12)
      .Item(u"Static", u"&Left:", kLeftMarginLabel, V, 14, 40, 25, 8)
      .Item(u"Edit", u"", kLeftMarginEdit, kEdit, 62, 38, 50, 12)
      .Item(u"Static", u"&Right:", kRightMarginLabel, V, 14, 56, 25, 8)
      .Item(u"Edit", u"", kRightMarginEdit, kEdit, 62, 54, 50, 12)
      .Item(u"Static", u"&Top:", kTopMarginLabel, V, 14, 72, 25, 8)
      .Item(u"Edit", u"", kTopMarginEdit, kEdit, 62, 70, 50, 12)
      .Item(u"Static", u"&Bottom:", kBottomMarginLabel, V, 14, 88, 25, 8)
      .Item(u"Edit", u"", kBottomMarginEdit, kEdit, 62, 86, 50, 12)
      .Item(u"Button", u"Margins in Inches", kInchMarginsGroup, kGroup, 7, 24, 140, 80)
      .Item(u"Button", u"Margins in Centimeters", kCentimetreMarginsGroup, kGroup, 7, 24, 140, 80)
      .Item(u"Static", u"&Orientation:", kOrientationLabel, V, 14, 124, 40, 8)
      .Item(u"ComboBox", u"", kOrientationList, kDropList, 56, 122, 91, 60)
      .Item(u"Static", u"&Size:", kPaperSizeLabel, V, 14, 142, 40, 8)
      .Item(u"ComboBox", u"", kPaperSizeList, kDropList, 56, 140, 91, 100)
      .Item(u"Static", u"So&urce:", kPaperSourceLabel, V, 14, 160, 40, 8)
      .Item(u"ComboBox", u"", kPaperSourceList, kDropList, 56, 158, 91, 80)
      .Item(u"Button", u"Paper", kPaperGroup, kGroup, 7, 110, 140, 68)
      .Item(u"Button", u"&Prompt before printing", kPromptBox, kCheck, 7, 186, 140, 10);
  return t.Bytes();
}

// Both vectors must be defined before the table, because statics in one source file are
// initialized in order and the table stores their data pointers and sizes. Being const, they never
// reallocate, so the pointers hold until the statics are destroyed.
const std::vector<BYTE> kGeneralTemplate = GeneralTemplate();
const std::vector<BYTE> kPrintSpecTemplate = PrintSpecTemplate();
// The DWORD casts are needed because brace initialization rejects narrowing from a 64-bit size_t.
const qv::resources::Resource kSheetTemplates[] = {
    {RT_DIALOG_ID, nullptr, kGeneralPage, nullptr, kGeneralTemplate.data(), DWORD(kGeneralTemplate.size())},
    {RT_DIALOG_ID, nullptr, kPrintSpecPage, nullptr, kPrintSpecTemplate.data(), DWORD(kPrintSpecTemplate.size())}};
QV_MODULE_RESOURCES(kSheetTemplates)

}  // namespace

}  // namespace richpane
