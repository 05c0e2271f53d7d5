// The control's dialog templates, in the layer's template format, registered with the library's
// resources. Group boxes come after the controls they frame, so that clicks reach those.
#include "dialog_templates.h"

#include <vector>

namespace richpane {

namespace {

using namespace item_styles;

// The order of the items is the tab order, and it also ties labels to fields: the mnemonic of a
// Static moves the focus to the next control that can take it, so each label stands directly
// before its edit box. WS_GROUP starts a group that runs up to the next item with WS_GROUP, and an
// auto radio button clears only the others of its own group. Dropping one of these flags could
// join, say, alignment and line spacing into a single choice.
std::vector<BYTE> ParagraphTemplate() {
  // Positions and sizes are dialog units, which scale with the font, so another font resizes the
  // whole layout. The Tabs frame ends at 74 + 82 = 156, above the OK and Cancel row at 162.
  qv::dialogs::Template t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 252, 182, u"Paragraph", 8,
                          u"Tahoma");
  // Neither style holds WS_GROUP; the first item of each set adds it. kAlignLeft, kSpacingSingle
  // and kTabTypeLeft open the three radio groups, and kStandardTab and kTabAdd close the last two.
  const DWORD edit = Tab | WS_BORDER | ES_AUTOHSCROLL, radio = Tab | BS_AUTORADIOBUTTON;
  // kTabBox is owner-drawn without CBS_HASSTRINGS, so its entries are item data and not text, and
  // the dialog has to paint them. 0xFFFF stands for items without an id of their own; a look-up by
  // id cannot tell them apart.
  t.Item(u"Static", u"&Left:", 0xFFFF, V, 14, 20, 42, 8)
      .Item(u"Edit", u"", kParaLeft, edit | WS_GROUP, 60, 18, 50, 12)
      .Item(u"Static", u"&Right:", 0xFFFF, V, 14, 36, 42, 8)
      .Item(u"Edit", u"", kParaRight, edit, 60, 34, 50, 12)
      .Item(u"Static", u"&First line:", 0xFFFF, V, 14, 52, 42, 8)
      .Item(u"Edit", u"", kParaFirstLine, edit, 60, 50, 50, 12)
      .Item(u"Button", u"L&eft", kAlignLeft, radio | WS_GROUP, 130, 18, 52, 10)
      .Item(u"Button", u"R&ight", kAlignRight, radio, 130, 30, 52, 10)
      .Item(u"Button", u"&Centered", kAlignCentered, radio, 130, 42, 52, 10)
      .Item(u"Button", u"&Justify", kAlignJustify, radio, 130, 54, 52, 10)
      .Item(u"Button", u"&1 line", kSpacingSingle, radio | WS_GROUP, 194, 18, 48, 10)
      .Item(u"Button", u"1.&5 lines", kSpacingOneAndHalf, radio, 194, 30, 48, 10)
      .Item(u"Button", u"&2 lines", kSpacingDouble, radio, 194, 42, 48, 10)
      .Item(u"Static", u"&Standard tab:", 0xFFFF, V, 14, 88, 50, 8)
      .Item(u"Edit", u"", kStandardTab, edit | WS_GROUP, 66, 86, 50, 12)
      .Item(u"ComboBox", u"", kTabBox, Tab | WS_GROUP | WS_VSCROLL | CBS_SIMPLE | CBS_OWNERDRAWFIXED, 14, 104, 80, 46)
      .Item(u"Button", u"Le&ft", kTabTypeLeft, radio | WS_GROUP, 102, 104, 50, 10)
      .Item(u"Button", u"Ri&ght", kTabTypeRight, radio, 102, 115, 50, 10)
      .Item(u"Button", u"Ce&ntered", kTabTypeCentered, radio, 102, 126, 50, 10)
      .Item(u"Button", u"&Decimal", kTabTypeDecimal, radio, 102, 137, 50, 10)
      .Item(u"Button", u"Add", kTabAdd, Tab | WS_GROUP, 190, 102, 50, 14)
      .Item(u"Button", u"Delete", kTabDelete, Tab, 190, 119, 50, 14)
      .Item(u"Button", u"Delete all", kTabDeleteAll, Tab, 190, 136, 50, 14)
      .Item(u"Button", u"OK", IDOK, Tab | WS_GROUP | BS_DEFPUSHBUTTON, 136, 162, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, Tab, 194, 162, 50, 14)
      .Item(u"Button", u"Indents", 0xFFFF, V | BS_GROUPBOX, 7, 7, 110, 62)
      .Item(u"Button", u"Alignment", 0xFFFF, V | BS_GROUPBOX, 124, 7, 62, 62)
      .Item(u"Button", u"Spacing", 0xFFFF, V | BS_GROUPBOX, 190, 7, 55, 62)
      .Item(u"Button", u"Tabs", 0xFFFF, V | BS_GROUPBOX, 7, 74, 238, 82);
  return t.Bytes();
}

// kFontFace is owner-drawn too, but has CBS_HASSTRINGS: it keeps its entries as text, which can be
// searched and read back. The colour list lacks the matching list box style, so its entries are
// item data for the dialog to paint, and LBS_NOTIFY reports each change of the selection.
std::vector<BYTE> ReplaceFontTemplate() {
  qv::dialogs::Template t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 250, 150, u"Replace Font", 8,
                          u"Tahoma");
  const DWORD check = Tab | BS_CHECKBOX;  // the dialog checks and clears them itself
  // A CBS_SIMPLE box shows its list at all times, so the height of 80 is room taken in the dialog.
  // For the CBS_DROPDOWN box kFontSize the same 80 counts the opened list, which may cover what
  // lies below it. kFontSample is only a frame; its id lets the dialog find the rectangle.
  t.Item(u"Static", u"&Font:", 0xFFFF, V, 7, 7, 60, 8)
      .Item(u"ComboBox", u"", kFontFace,
            Tab | WS_VSCROLL | CBS_SIMPLE | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_AUTOHSCROLL, 7, 17, 100, 80)
      .Item(u"Static", u"&Size:", 0xFFFF, V, 114, 7, 40, 8)
      .Item(u"ComboBox", u"", kFontSize, Tab | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 114, 17, 40, 80)
      .Item(u"Button", u"&Bold", kFontBold, check, 162, 17, 50, 10)
      .Item(u"Button", u"&Italic", kFontItalic, check, 162, 29, 50, 10)
      .Item(u"Button", u"&Underline", kFontUnderline, check, 162, 41, 50, 10)
      .Item(u"Button", u"Stri&keout", kFontStrikeout, check, 162, 53, 50, 10)
      .Item(u"ListBox", u"", kFontColours, Tab | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOTIFY, 114, 70,
            96, 24)
      .Item(u"Button", u"Sc&reen fonts", kFontScreenFonts, check, 7, 102, 80, 10)
      .Item(u"Static", u"", kFontSample, V | SS_BLACKFRAME, 7, 116, 180, 26)
      .Item(u"Button", u"OK", IDOK, Tab | BS_DEFPUSHBUTTON, 193, 110, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, Tab, 193, 128, 50, 14);
  return t.Bytes();
}

// Find and Replace are windows of their own. The sheet pages further down use WS_CHILD |
// DS_CONTROL instead, because they are placed inside another dialog.
constexpr DWORD kFindStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// CBS_DROPDOWNLIST permits a choice from the list but no typed text; the alignment lists of the
// pages use it as well.
constexpr DWORD kDirections = Tab | CBS_DROPDOWNLIST | WS_VSCROLL;

// The ids of the text, the direction and the two check boxes are the same in Replace, so one piece
// of code can read either dialog. The default button differs: Enter sends IDOK here, but
// kFindNextButton in Replace, which has no IDOK button.
std::vector<BYTE> FindTemplate() {
  qv::dialogs::Template t(kFindStyle, 0, 0, 238, 64, u"Find", 8, u"Tahoma");
  t.Item(u"Static", u"Find what:", kFindWhatLabel, V, 7, 9, 45, 8)
      .Item(u"Edit", u"", kFindText, Tab | WS_BORDER | ES_AUTOHSCROLL, 55, 7, 120, 12)
      .Item(u"Static", u"&Search", kFindSearchLabel, V, 7, 27, 45, 8)
      .Item(u"ComboBox", u"", kFindDirection, kDirections, 55, 25, 60, 60)
      .Item(u"Button", u"Match &Case", kFindMatchCase, kCheck, 7, 46, 70, 10)
      .Item(u"Button", u"Find whole words only", kFindWholeWordsBox, kCheck, 80, 46, 95, 10)
      .Item(u"Button", u"OK", IDOK, Tab | BS_DEFPUSHBUTTON, 181, 7, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, Tab, 181, 24, 50, 14);
  return t.Bytes();
}

// The layout of Find with one more row. The rows after it stand 16 units lower (direction 25 to
// 41, check boxes 46 to 62), and the window grows from 64 to 82 to hold four buttons, the last
// ending at 58 + 14 = 72.
std::vector<BYTE> ReplaceTemplate() {
  qv::dialogs::Template t(kFindStyle, 0, 0, 238, 82, u"Replace", 8, u"Tahoma");
  t.Item(u"Static", u"Find what:", kFindWhatLabel, V, 7, 9, 50, 8)
      .Item(u"Edit", u"", kFindText, Tab | WS_BORDER | ES_AUTOHSCROLL, 60, 7, 115, 12)
      .Item(u"Static", u"Replace with:", kReplaceWithLabel, V, 7, 25, 50, 8)
      .Item(u"Edit", u"", kReplaceText, Tab | WS_BORDER | ES_AUTOHSCROLL, 60, 23, 115, 12)
      .Item(u"Static", u"&Search", kFindSearchLabel, V, 7, 43, 50, 8)
      .Item(u"ComboBox", u"", kFindDirection, kDirections, 60, 41, 60, 60)
      .Item(u"Button", u"Match &Case", kFindMatchCase, kCheck, 7, 62, 70, 10)
      .Item(u"Button", u"Find whole words only", kFindWholeWordsBox, kCheck, 80, 62, 95, 10)
      .Item(u"Button", u"Find Next", kFindNextButton, Tab | BS_DEFPUSHBUTTON, 181, 7, 50, 14)
      .Item(u"Button", u"Cancel", IDCANCEL, Tab, 181, 24, 50, 14)
      .Item(u"Button", u"Replace", kReplaceButton, Tab, 181, 41, 50, 14)
      .Item(u"Button", u"Replace All", kReplaceAllButton, Tab, 181, 58, 50, 14);
  return t.Bytes();
}

// A property sheet takes the tab text from the caption of a page's template, unless the page
// supplies another. The list starts disabled and accepts no choice until code enables it.
std::vector<BYTE> SelectedTextTemplate() {
  qv::dialogs::Template t(WS_CHILD | DS_CONTROL | WS_CAPTION, 0, 0, 205, 55, u"Selected Text", 8, u"Tahoma");
  t.Item(u"Static", u"A&lignment:", kAlignmentLabel, V, 7, 9, 45, 8)
      .Item(u"ComboBox", u"", kAlignmentList, kDirections | WS_DISABLED, 55, 7, 80, 60);
  return t.Bytes();
}

// Control ids are unique only within one dialog: 2012 is kOriginalSize here and kFindSearchLabel
// in Find, so an id means nothing without its window.
std::vector<BYTE> PictureTemplate() {
  qv::dialogs::Template t(WS_CHILD | DS_CONTROL | WS_CAPTION, 0, 0, 185, 152, u"Bitmap", 8, u"Tahoma");
  // ES_NUMBER stops other characters only while typing; pasted text or text set by code is not
  // filtered. A minus sign cannot be typed.
  const DWORD radio = Tab | BS_AUTORADIOBUTTON, number = Tab | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL;
  // The three size options form one radio group, which the WS_GROUP of kPictureWidth ends.
  t.Item(u"Button", u"&Original Size", kOriginalSize, radio | WS_GROUP, 14, 18, 150, 10)
      .Item(u"Button", u"&Resizable", kResizable, radio, 14, 30, 150, 10)
      .Item(u"Button", u"Resizable - &Maintain X/Y Ratio", kResizableRatio, radio, 14, 42, 150, 10)
      .Item(u"Static", u"&Width:", 0xFFFF, V, 14, 74, 40, 8)
      .Item(u"Edit", u"", kPictureWidth, number | WS_GROUP, 60, 72, 50, 12)
      .Item(u"Static", u"&Height:", 0xFFFF, V, 14, 90, 40, 8)
      .Item(u"Edit", u"", kPictureHeight, number, 60, 88, 50, 12)
      .Item(u"Static", u"&X:", 0xFFFF, V, 14, 122, 40, 8)
      .Item(u"Edit", u"", kPictureX, number, 60, 120, 40, 12)
      .Item(u"Static", u"&Y:", 0xFFFF, V, 106, 122, 14, 8)
      .Item(u"Edit", u"", kPictureY, number, 122, 120, 40, 12)
      .Item(u"Button", u"Picture Size Options", 0xFFFF, V | BS_GROUPBOX, 7, 7, 171, 52)
      .Item(u"Button", u"Picture Dimension", 0xFFFF, V | BS_GROUPBOX, 7, 62, 171, 46)
      .Item(u"Button", u"Picture Offset", 0xFFFF, V | BS_GROUPBOX, 7, 110, 171, 32);
  return t.Bytes();
}

// The controls both field pages share; the Compute page words two of them its own way.
void FieldItems(qv::dialogs::Template& t, const WCHAR* multiLine, const WCHAR* dataLabel) {
  // The items are appended to the caller's template, so a page that calls this first has them
  // first in its tab order. They end above y = 115, where the Compute page goes on.
  const DWORD edit = Tab | WS_BORDER | ES_AUTOHSCROLL, check = Tab | BS_AUTOCHECKBOX;
  // ES_LOWERCASE turns the name into lower case as it is typed. Width and alignment start
  // disabled, so the page has to enable them before they can be edited.
  t.Item(u"Static", u"&Name:", kFieldNameLabel, V, 7, 9, 40, 8)
      .Item(u"Edit", u"", kFieldName, edit | ES_LOWERCASE, 68, 7, 142, 12)
      .Item(u"Static", dataLabel, kFieldDataLabel, V, 7, 27, 40, 8)
      .Item(u"Edit", u"", kFieldDataValue, edit, 68, 25, 142, 12)
      .Item(u"Button", multiLine, kFieldMultiLineBox, check, 7, 45, 80, 10)
      .Item(u"Button", u"&Fixed Size", kFieldFixedSize, check, 7, 61, 50, 10)
      .Item(u"Static", u"&Width:", kFieldWidthLabel, V, 7, 79, 20, 8)
      .Item(u"Edit", u"", kFieldWidth, edit | WS_DISABLED, 40, 77, 40, 12)
      .Item(u"Static", u"A&lignment:", kFieldAlignmentLabel, V, 7, 97, 20, 8)
      .Item(u"ComboBox", u"", kFieldAlignmentList, kDirections | WS_DISABLED, 40, 95, 60, 40);
}

std::vector<BYTE> InputFieldTemplate() {
  qv::dialogs::Template t(WS_CHILD | DS_CONTROL | WS_CAPTION, 0, 0, 218, 155, u"Input Field", 8, u"Tahoma");
  FieldItems(t, u"&MultiLine", u"&Data Value:");
  return t.Bytes();
}

std::vector<BYTE> ComputeTemplate() {
  qv::dialogs::Template t(WS_CHILD | DS_CONTROL | WS_CAPTION, 0, 0, 219, 188, u"Compute", 8, u"Tahoma");
  // The mnemonic of the box is U here and not M, because M belongs to the More button of this
  // page.
  FieldItems(t, u"M&ultiLine", u"Data Value:");
  // ES_WANTRETURN makes Enter start a new line in the expression instead of pressing the default
  // button. Without ES_AUTOHSCROLL long lines wrap at the edge of the box.
  const DWORD expression = Tab | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_WANTRETURN;
  t.Item(u"Static", u"&Expression:", kExpressionLabel, V, 7, 115, 60, 8)
      .Item(u"Edit", u"", kExpression, expression, 7, 126, 150, 55)
      .Item(u"Button", u"&More...", kExpressionMore, Tab, 162, 126, 50, 14)
      .Item(u"Button", u"&Verify", kExpressionVerify, Tab, 162, 144, 50, 14);
  return t.Bytes();
}

// These vectors own the template bytes and must stay above kDialogTemplates: objects of one source
// file are initialised in the order of their definitions, and the table reads data() and size() of
// each. Being const, they keep their buffers, so the pointers stay valid while the vectors live.
const std::vector<BYTE> kPictureTemplate = PictureTemplate();
const std::vector<BYTE> kInputFieldTemplate = InputFieldTemplate();
const std::vector<BYTE> kComputeTemplate = ComputeTemplate();
const std::vector<BYTE> kSelectedTextTemplate = SelectedTextTemplate();
const std::vector<BYTE> kFindTemplate = FindTemplate();
const std::vector<BYTE> kReplaceTemplate = ReplaceTemplate();
const std::vector<BYTE> kParagraphTemplate = ParagraphTemplate();
const std::vector<BYTE> kReplaceFontTemplate = ReplaceFontTemplate();
// Each row pairs a dialog id with the bytes and byte count of its template. A new dialog needs a
// builder, a vector above and a row here.
const qv::resources::Resource kDialogTemplates[] = {
    {RT_DIALOG_ID, nullptr, kParagraphDialog, nullptr, kParagraphTemplate.data(), DWORD(kParagraphTemplate.size())},
    {RT_DIALOG_ID, nullptr, kReplaceFontDialog, nullptr, kReplaceFontTemplate.data(),
     DWORD(kReplaceFontTemplate.size())},
    {RT_DIALOG_ID, nullptr, kFindDialog, nullptr, kFindTemplate.data(), DWORD(kFindTemplate.size())},
    {RT_DIALOG_ID, nullptr, kReplaceDialog, nullptr, kReplaceTemplate.data(), DWORD(kReplaceTemplate.size())},
    {RT_DIALOG_ID, nullptr, kPicturePage, nullptr, kPictureTemplate.data(), DWORD(kPictureTemplate.size())},
    {RT_DIALOG_ID, nullptr, kSelectedTextPage, nullptr, kSelectedTextTemplate.data(),
     DWORD(kSelectedTextTemplate.size())},
    {RT_DIALOG_ID, nullptr, kInputFieldPage, nullptr, kInputFieldTemplate.data(), DWORD(kInputFieldTemplate.size())},
    {RT_DIALOG_ID, nullptr, kComputePage, nullptr, kComputeTemplate.data(), DWORD(kComputeTemplate.size())},
};
QV_MODULE_RESOURCES(kDialogTemplates)

}  // namespace

}  // namespace richpane
