/*
 * Runs the property sheets of an input field and of a computed field on one PropertySheetRecord,
 * which lives on the stack of the Show function. That function loads names, attribute word and
 * width into the record, from the painter's callbacks when the control has a painter context and
 * otherwise from the engine's caret field, and then builds the pages. Each page procedure hands
 * PageMessage a table with a filler, a command handler, a reader and the record member that holds
 * the update function. Readers copy the controls back into the record, and the updates pass the
 * record on, to the painter in design mode or to the engine at run time. An update works from the
 * record alone, so the reader has to have run before it.
 */
#include "field_sheets.h"

#include "dialog_templates.h"
#include "document_exports.h"
#include "layout/engine_message_ids.h"
#include "field_exports.h"
#include "input_fields.h"
#include "painter_callbacks.h"
#include "command_messages.h"

#include <cstring>
#include <cwctype>

namespace richpane {

using namespace engine_ids;

namespace {

// Bit of the attribute word: set means right, clear means left, matching entries 0 and 1 of the
// alignment list.
constexpr WORD kRightAligned = 0x0001;
// Start word of a computed field that does not exist yet: bits 0x0004 and 0x0020. Bit 0x0001 is
// clear, so the alignment list opens on Left.
constexpr WORD kNewComputeAttributes = 0x0024;
constexpr size_t kDataValueChars = 16000, kExpressionChars = 31999, kComputeNameChars = 81;
constexpr SIZE_T kNewNameBlock = 512;
// Where the reader leaves its results in the painter's Format page record.
constexpr size_t kFormatName = 96, kFormatExpression = 112, kFormatVerifyResult = 240;

// Calls the painter callback C with the two arguments that come from the sheet, the control record
// found through its container and the painter's data, so that callers pass just the rest. The
// result has the callback's own type.
template <typename C, typename... A>
auto Painter(const PropertySheetRecord& r, A... args) {
  return CallPainterCallback<C>(ControlRecordOf(r.container), r.painterData, args...);
}

void SetCaption(HWND page, int id, const WCHAR* key, const WCHAR* english) {
  SetDlgItemTextW(page, id, ResourceText(key, english));
}

// The captions both field pages take by key.
void SetFieldCaptions(HWND page) {
  SetCaption(page, kFieldNameLabel, u"IDC_RTC_NAME", u"&Name:");
  SetCaption(page, kFieldDataLabel, u"IDC_RTC_DATAVALUE", u"&Data Value:");
  SetCaption(page, kFieldMultiLineBox, u"IDC_RTC_IFMULTILINE", u"&MultiLine");
  SetCaption(page, kFieldFixedSize, u"IDC_RTC_IFFIXEDSIZE", u"&Fixed Size");
  SetCaption(page, kFieldWidthLabel, u"IDC_RTC_IFFIXEDSIZE_WIDTH_T", u"&Width:");
  SetCaption(page, kFieldAlignmentLabel, u"IDC_RTC_IFFIXEDSIZE_ALIGNMENT_T", u"A&lignment:");
}

// Hiding does not empty the controls: ReadFieldControls still takes width and alignment from them
// while they are hidden.
void ShowWidthControls(HWND page, bool shown) {
  for (int id : {kFieldWidth, kFieldWidthLabel, kFieldAlignmentLabel, kFieldAlignmentList})
    ShowWindow(GetDlgItem(page, id), shown ? SW_SHOW : SW_HIDE);
}

// The width and alignment of a fixed-width field; the list is filled once.
void ShowFixedWidth(HWND page, const PropertySheetRecord& r) {
  // The number comes from the record, so checking Fixed Size again shows the width last loaded or
  // read, not what was left in the box.
  SetMeasureItem(page, kFieldWidth, r.fieldWidth);
  ShowWidthControls(page, true);
  EnableWindow(GetDlgItem(page, kFieldWidth), TRUE);
  EnableWindow(GetDlgItem(page, kFieldAlignmentList), TRUE);
  // Entries in the list mean that an earlier call filled it. Returning here keeps the user's
  // choice when Fixed Size is cleared and checked again.
  if (SendDlgItemMessageW(page, kFieldAlignmentList, CB_GETCOUNT, 0, 0) > 0) return;
  // Right goes in first because ReadFieldControls takes entry 0 as right aligned. An attribute
  // word with bit 0x0001 therefore selects 0, one without it selects 1.
  SendDlgItemMessageW(page, kFieldAlignmentList, CB_ADDSTRING, 0,
                      LPARAM(ResourceText(u"IDS_RTC_ALIGN_RIGHT", u"Right")));
  SendDlgItemMessageW(page, kFieldAlignmentList, CB_ADDSTRING, 0, LPARAM(ResourceText(u"IDS_RTC_ALIGN_LEFT", u"Left")));
  SendDlgItemMessageW(page, kFieldAlignmentList, CB_SETCURSEL, (r.fieldAttributes & kRightAligned) ? 0 : 1, 0);
}

// The field's value at run time, greyed unless `editable`.
void ShowFieldValue(HWND page, const PropertySheetRecord& r, bool editable) {
  // The answer is used as a pointer to the text, so the box takes its copy before the release
  // message goes out. A null answer shows as an empty box.
  auto* value = reinterpret_cast<const WCHAR*>(SendMessageW(r.engineWindow, IWM_GETFIELDVALUE, WPARAM(r.fieldId), 0));
  SetDlgItemTextW(page, kFieldDataValue, value ? value : u"");
  SendMessageW(r.engineWindow, IWM_RELEASEFIELDVALUE, 0, 0);
  EnableWindow(GetDlgItem(page, kFieldDataValue), editable);
}

// Fixed Size follows its box on both field pages.
void FieldCommand(HWND page, PropertySheetRecord* r, WORD id) {
  if (!r || id != kFieldFixedSize) return;
  bool fixed = IsDlgButtonChecked(page, kFieldFixedSize) == BST_CHECKED;
  // The bit changes in the record at once, not when the page is read, because ReadFieldControls
  // does not look at this box. The other bits stay as they are.
  r->fieldAttributes = WORD(fixed ? r->fieldAttributes | kFieldFixedWidth : r->fieldAttributes & ~kFieldFixedWidth);
  if (fixed) {
    ShowFixedWidth(page, *r);
  } else {
    ShowWidthControls(page, false);
  }
}

// Multi-line, alignment and width as both readers take them.
void ReadFieldControls(HWND page, PropertySheetRecord& r) {
  // Just multi-line and alignment are rebuilt from the controls; the other bits pass through. With
  // Left chosen and MultiLine unchecked, 0x0025 becomes 0x0024.
  WORD a = r.fieldAttributes & ~(kFieldMultiLine | kRightAligned);
  if (IsDlgButtonChecked(page, kFieldMultiLineBox) == BST_CHECKED) a |= kFieldMultiLine;
  // A list that was never filled answers CB_ERR, which is -1 and not 0, so the field then counts
  // as left aligned.
  if (SendDlgItemMessageW(page, kFieldAlignmentList, CB_GETCURSEL, 0, 0) == 0) a |= kRightAligned;
  r.fieldAttributes = a;
  // The record keeps 16 bits of the width, so values from 0 to 65535 come through unchanged.
  r.fieldWidth = WORD(GetWidthItem(page));
}

// The names of field `id`'s row: with braces, and a copy without them.
void TakeFieldNames(const RtcControlRecord& control, PropertySheetRecord& r) {
  const InputFieldEntry* row = FieldRowOf(&control, r.fieldId);
  const WCHAR* braced = row && row->name ? row->name : u"";
  ReplaceSheetText(r, r.fieldNameBraced, braced);
  size_t length = std::char_traits<char16_t>::length(braced);
  // The first and last characters are dropped without a look at what they are: "{total}" has 7
  // characters and gives the 5 of "total". A missing row, or a name shorter than 2 characters,
  // gives an empty name instead of reading outside the string.
  std::u16string bare = length >= 2 ? std::u16string(braced + 1, length - 2) : std::u16string();
  ReplaceSheetText(r, r.fieldName, bare.c_str());
}

// The engine's attribute word and width of the caret field; the answer of the last message.
LONG ApplyCaretField(const PropertySheetRecord& r) {
  // Neither message names a field, so the caret has to be still in the field for which the sheet
  // was opened. The width is sent after the attributes, and just for a fixed-width field.
  LONG answer = LONG(SendMessageW(r.engineWindow, IWM_SETCARETFIELDATTRS, r.fieldAttributes, 0));
  if (r.fieldAttributes & kFieldFixedWidth)
    answer = LONG(SendMessageW(r.engineWindow, IWM_SETFIELDWIDTH, r.fieldWidth, 0));
  return answer;
}

// The counterpart of ApplyCaretField, used by both sheets when the control has no painter. It too
// depends on where the caret is.
void ReadCaretField(PropertySheetRecord& r) {
  r.fieldAttributes = WORD(SendMessageW(r.engineWindow, IWM_GETCARETFIELDATTRS, 0, 0));
  r.fieldWidth = WORD(SendMessageW(r.engineWindow, IWM_GETFIELDWIDTH, 0, 0));
}

// The painter's page of a field sheet, added when the painter filled it in.
bool PainterPage(const PROPSHEETPAGEW& page) { return page.pfnDlgProc != nullptr; }

// ---- Input Field page

void LayoutInputFieldPage(HWND page) {
  // AdjustItem takes a move right, a move down, a gain in width and a gain in height, all in
  // pixels of the page's DPI, hence the scaling of the constants below.
  auto s = [page](int v) { return ScaleForWindowDpi(page, v); };
  for (int id : {kFieldNameLabel, kFieldDataLabel}) {
    RECT box{};
    GetWindowRect(GetDlgItem(page, id), &box);
    // Half of the present width is added, so a label 60 pixels wide ends at 90. The size was
    // measured on the screen and needs no scaling.
    AdjustItem(page, id, 0, 0, (box.right - box.left) / 2, 0);
  }
  AdjustItem(page, kFieldWidthLabel, s(30), 0, s(30), 0);
  AdjustItem(page, kFieldAlignmentLabel, s(30), 0, s(30), 0);
  AdjustItem(page, kFieldWidth, s(45), 0, s(30), 0);
  AdjustItem(page, kFieldAlignmentList, s(45), 0, s(30), 0);
  AdjustItem(page, kFieldFixedSize, 0, 0, s(20), 0);
}

// Captions and layout go first, then the record's values. The name is greyed in both modes. The
// value can be edited just at run time, and then only for a field with the kFieldLocatable bit.
void FillInputFieldPage(HWND page, PropertySheetRecord& r) {
  SetFieldCaptions(page);
  LayoutInputFieldPage(page);
  FillFieldPage(page, r);
  EnableWindow(GetDlgItem(page, kFieldName), FALSE);
  if (r.runTime) {
    ShowFieldValue(page, r, (r.fieldAttributes & kFieldLocatable) != 0);
  } else {
    EnableWindow(GetDlgItem(page, kFieldDataValue), FALSE);
  }
}

// Box 2002 is not on the page: bit 0x0040 stays as it was.
bool ReadInputFieldPage(HWND page, PropertySheetRecord& r) {
  // The sheet's pool owns the value, so the old block goes back to it before the box is copied
  // into a new one.
  if (r.dataValue) HeapFreeIn(r.pool, r.dataValue);
  r.dataValue = CopyItemText(r, page, kFieldDataValue, kDataValueChars);
  // Set at each read, whether or not the text differs, so the RTC_IFUpdate that follows writes the
  // value.
  r.dataValueChanged = 1;
  ReadFieldControls(page, r);
  return true;
}

// The update is reached through the record member named here, so ShowInputFieldSheet has to store
// RTC_IFUpdate in it before the sheet runs.
constexpr PageBehaviour kInputFieldPageBehaviour = {FillInputFieldPage, FieldCommand,
                                                    ReadInputFieldPage, &PropertySheetRecord::inputFieldUpdate,
                                                    kInputFieldHelp,    nullptr};

// ---- Compute page

bool WideComputeLabels(LONG language) {
  return language == 9 || language == 1 || language == 4 || language == 7 || language == 11 || language == 6;
}
// A subset of WideComputeLabels, which lets LayoutComputePage leave after the label test without
// missing a language that needs wide buttons.
bool WideComputeButtons(LONG language) { return language == 9 || language == 4 || language == 7; }

// Turns an absolute width into the difference that AdjustItem takes: an item of 50 pixels asked to
// be 70 grows by 20. An item that is not on the page is left alone.
void SetItemWidth(HWND page, int id, int width) {
  RECT box{};
  if (!GetWindowRect(GetDlgItem(page, id), &box)) return;
  AdjustItem(page, id, 0, 0, width - (box.right - box.left), 0);
}

// Works in three stages: moves for every language, then wider labels, then wider buttons, with an
// early return where a language needs no more. The scaler comes from WithHostDpiScale, which
// FillComputePage uses to call this.
void LayoutComputePage(HWND page, DpiScaler scale) {
  auto s = [page, scale](int v) { return scale(page, v); };
  AdjustItem(page, kFieldWidthLabel, s(30), 0, s(30), 0);
  AdjustItem(page, kFieldAlignmentLabel, s(30), 0, s(30), 0);
  AdjustItem(page, kFieldAlignmentList, s(45), 0, s(30), 0);
  AdjustItem(page, kFieldWidth, s(45), 0, s(30), 0);
  AdjustItem(page, kFieldFixedSize, 0, 0, s(20), 0);
  LONG language = ResourceLanguage();
  if (!WideComputeLabels(language)) return;
  SetItemWidth(page, kFieldNameLabel, s(70));
  AdjustItem(page, kFieldDataValue, 0, 8, 0, 0);
  AdjustItem(page, kFieldDataLabel, 0, 0, s(20), s(5));
  if (!WideComputeButtons(language)) return;
  SetItemWidth(page, kExpressionMore, s(85));
  SetItemWidth(page, kExpressionVerify, s(85));
}

void SetComputeCaptions(HWND page) {
  SetFieldCaptions(page);
  SetCaption(page, kExpressionLabel, u"IDC_RTC_EXPRESSION", u"&Expression:");
  SetCaption(page, kExpressionMore, u"IDC_RTC_MORE", u"&More...");
  SetCaption(page, kExpressionVerify, u"IDC_RTC_COMPUTE_VERIFY", u"&Verify");
}

void FillComputePage(HWND page, PropertySheetRecord& r) {
  SetComputeCaptions(page);
  WithHostDpiScale(page, LayoutComputePage);
  // Id 0 is a computed field still to be created: its name can be typed, the expression starts
  // empty and the width controls stay hidden. An existing field keeps its name, so the box is
  // greyed.
  if (r.fieldId) {
    FillFieldPage(page, r);
    SetDlgItemTextW(page, kExpression, r.expression ? r.expression : u"");
    EnableWindow(GetDlgItem(page, kFieldName), FALSE);
  } else {
    SetDlgItemTextW(page, kFieldName, r.fieldNameBraced ? r.fieldNameBraced : u"");
    EnableWindow(GetDlgItem(page, kFieldName), TRUE);
    SetDlgItemTextW(page, kExpression, u"");
    ShowWidthControls(page, false);
  }
  if (!r.runTime) {
    EnableWindow(GetDlgItem(page, kFieldDataValue), FALSE);
    return;
  }
  ShowFieldValue(page, r, false);
  // Run time changes no definition, so this comes after the branches above and also greys the name
  // box that id 0 enables.
  for (int id : {kExpressionMore, kExpression, kFieldName, kExpressionVerify})
    EnableWindow(GetDlgItem(page, id), FALSE);
}

// The painter's expression editor over the sheet; a cancelled editor leaves the box as it was.
void EditExpression(HWND page, const PropertySheetRecord& r) {
  // The copy is a pool block that this function has to free again. The painter's answer is used
  // but not freed here.
  WCHAR* text = CopyItemText(r, page, kExpression, kExpressionChars);
  if (!text) return;
  const WCHAR* edited = Painter<painter::ModifyExpr>(r, GetParent(page), text, r.fieldName);
  if (edited) {
    SetDlgItemTextW(page, kExpression, edited);
    // Tells the sheet that the page has changed, so that Apply becomes available for the text set
    // by code.
    SendMessageW(GetParent(page), PSM_CHANGED, WPARAM(page), 0);
  }
  HeapFreeIn(r.pool, text);
}

void ComputeCommand(HWND page, PropertySheetRecord* r, WORD id) {
  if (!r) return;
  if (id == kFieldFixedSize) FieldCommand(page, r, id);
  if (id == kExpressionMore) EditExpression(page, *r);
  // The button passes 1 where ReadExpression passes 0, and its answer is dropped: pressing Verify
  // alone stores nothing in the record.
  if (id == kExpressionVerify) Painter<painter::VerifyExpr>(*r, page, 1);
}

// Spaces, tabs and line feeds count as blank. Empty text does too, since the loop ends before its
// first test.
bool Blank(const WCHAR* text) {
  for (; *text; ++text)
    if (*text != u' ' && *text != u'\t' && *text != u'\n') return false;
  return true;
}

void Warn(HWND page, const PropertySheetRecord& r, const WCHAR* key, const WCHAR* english) {
  MessageBoxW(GetParent(page), ResourceText(key, english), r.sheetCaption, MB_ICONWARNING);
}

// The typed name, lower case; a warning and false when it is empty or taken by another field.
bool ReadComputeName(HWND page, PropertySheetRecord& r) {
  // Holds 81 characters and the terminator; GetDlgItemTextW cuts a longer name to fit.
  WCHAR name[kComputeNameChars + 1] = {};
  GetDlgItemTextW(page, kFieldName, name, int(std::size(name)));
  for (WCHAR& c : name) c = WCHAR(std::towlower(c));
  if (Blank(name)) {
    Warn(page, r, u"IDS_RTC_COMPUTE_NONAME", u"No name has been entered.");
    return false;
  }
  // A zero answer also covers a name already in use, which is what an existing field's own name
  // gives. The refusal therefore counts just for ids below kFirstInputFieldId, among them the 0 of
  // a new field.
  if (!Painter<painter::VerifyComputeName>(r, name) && r.fieldId < kFirstInputFieldId) {
    Warn(page, r, u"IDS_RTC_COMPUTE_BADNAME",
         u"Name chosen is a duplicate of existing column/computed column name -or- it's not a valid name.");
    return false;
  }
  // Both members take the typed name as it stands, unlike TakeFieldNames, which keeps a braced and
  // a bare form.
  ReplaceSheetText(r, r.fieldNameBraced, name);
  ReplaceSheetText(r, r.fieldName, name);
  return true;
}

// The expression as the painter accepts it; false when it refuses it.
bool ReadExpression(HWND page, PropertySheetRecord& r) {
  WCHAR* text = CopyItemText(r, page, kExpression, kExpressionChars);
  if (!text) return false;
  // The painter is given the page, not the copied text. A nonzero answer is stored for AddCompute
  // and ModifyCompute; a refusal leaves the record's expression and result as they were.
  LONG verified = Painter<painter::VerifyExpr>(r, page, 0);
  if (verified) {
    r.verifyResult = WORD(verified);
    ReplaceSheetText(r, r.expression, text);
  }
  HeapFreeIn(r.pool, text);
  return verified != 0;
}

// Name and expression go over as pointers, not as copied text, so this has to run after
// ReadComputeName and ReadExpression have put their new strings into the record. Without a Format
// page from the painter there is no record to write to.
void FillFormatPageRecord(const PropertySheetRecord& r) {
  auto* format = static_cast<BYTE*>(r.formatPageRecord);
  if (!format) return;
  std::memcpy(format + kFormatName, &r.fieldName, sizeof r.fieldName);
  std::memcpy(format + kFormatExpression, &r.expression, sizeof r.expression);
  std::memcpy(format + kFormatVerifyResult, &r.verifyResult, sizeof r.verifyResult);
}

constexpr PageBehaviour kComputePageBehaviour = {
    FillComputePage, ComputeCommand, CheckComputeName, &PropertySheetRecord::computeUpdate, kComputeHelp, nullptr};

// The pages both field sheets show: their own, the Font page, and the painter's in design mode.
struct FieldSheetPages {
  SheetTexts texts;
  CharFormat format;
  FontPageRecord font;
  // Four slots are enough: the field's own page, Font, Format and Validation. Only the first
  // `count` entries are set.
  PROPSHEETPAGEW pages[4];
  UINT count = 0;
};

void AddPainterPage(FieldSheetPages& p, const PROPSHEETPAGEW& page) {
  if (PainterPage(page)) p.pages[p.count++] = page;
}

LONG ShowFieldSheet(RtcControlRecord& control, PropertySheetRecord& sheet, FieldSheetPages& p, const WCHAR* captionKey,
                    const WCHAR* caption) {
  LONG shown = ShowSheet(control, p.texts.Text(captionKey, caption), p.pages, p.count, sheet);
  // The pages show strings that belong to the record, so these are freed after ShowSheet has
  // returned.
  FreeSheetTexts(sheet);
  return shown;
}

}  // namespace

LONG CaretFieldId(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  LRESULT kind = r ? SendMessageW(r->engineWindow, IWM_GETRUNKIND, 0, 0) : 0;
  // Run kinds from kRunFirstHostField upward serve as field ids themselves. Lower kinds, and a
  // container without a control record, give 0.
  return kind >= kRunFirstHostField ? LONG(kind) : 0;
}

void FillFieldPage(HWND page, const PropertySheetRecord& r) {
  SetDlgItemTextW(page, kFieldName, r.fieldName ? r.fieldName : u"");
  // Without the fixed-width bit the alignment list stays unfilled until FieldCommand sees the box
  // checked.
  if (r.fieldAttributes & kFieldFixedWidth) {
    ShowFixedWidth(page, r);
  } else {
    ShowWidthControls(page, false);
  }
  CheckDlgButton(page, kFieldFixedSize, (r.fieldAttributes & kFieldFixedWidth) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kFieldMultiLineBox, (r.fieldAttributes & kFieldMultiLine) ? BST_CHECKED : BST_UNCHECKED);
}

LONG GetWidthItem(HWND page) { return GetMeasureItem(page, kFieldWidth); }

// The page has no boxes for bits 0x0004, 0x0020 and 0x0040: a computed field is shown, not edited.
bool CheckComputeName(HWND page, PropertySheetRecord& r) {
  // Runs in both modes: at run time ApplyCaretField needs the attributes and width, while the
  // greyed name and expression are not read again.
  ReadFieldControls(page, r);
  r.fieldAttributes = WORD((r.fieldAttributes & ~(kFieldLocatable | kFieldGovernsLine)) | kFieldShown);
  if (r.runTime) return true;
  // The name is checked first, so a bad one stops before the painter is asked about the
  // expression. The Format page and the painter hear of the change only when both have passed.
  if (!ReadComputeName(page, r) || !ReadExpression(page, r)) return false;
  FillFormatPageRecord(r);
  TellPainterNeedSave(r);
  return true;
}

INT_PTR CALLBACK RTC_DlgComputeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, kComputePageBehaviour);
}

INT_PTR CALLBACK RTC_DlgIFProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageMessage(page, message, wParam, lParam, kInputFieldPageBehaviour);
}

LONG WINAPI RTC_ComputeUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  r->applied = 1;
  if (r->runTime) return ApplyCaretField(*r);
  const WCHAR* name = r->fieldName;
  const WCHAR* expression = r->expression;
  // The name test doubles as the test for existence: zero means that the painter already holds the
  // name, so its definition is changed and no field is inserted.
  if (!Painter<painter::VerifyComputeName>(*r, name))
    return Painter<painter::ModifyCompute>(*r, name, expression, r->fieldAttributes, r->fieldWidth, r->verifyResult);
  // A new field takes three steps: the painter gets the definition, the container inserts a field
  // of that name, and the last message attaches name and expression. Once the painter holds the
  // name, a second Apply takes the branch above instead of inserting again.
  Painter<painter::AddCompute>(*r, name, expression, r->fieldAttributes, r->fieldWidth, r->verifyResult);
  SendMessageW(r->container, RTCM_INSERTFIELD, r->fieldAttributes, LPARAM(name));
  ComputeFieldInfo description{};
  description.name = r->fieldName;
  description.expression = r->expression;
  return LONG(SendMessageW(r->container, RTCM_ATTACHCOMPUTE, 0, LPARAM(&description)));
}

LONG WINAPI RTC_IFUpdate(PropertySheetRecord* r) {
  if (!r) return 0;
  if (r->dataValueChanged) {
    if (!r->runTime) ReplaceSheetText(*r, r->dataValue, u"??");
    // The value is written by name through the export and then by id through the container's
    // message.
    RTC_IFChangeData(r->container, r->fieldName, r->dataValue);
    SendMessageW(r->container, RTCM_SETFIELDDATA, WPARAM(r->fieldId), LPARAM(r->dataValue));
  }
  LONG answer = r->runTime ? ApplyCaretField(*r)
                           : Painter<painter::ModifyColumn>(*r, r->fieldName, r->fieldAttributes, r->fieldWidth);
  r->applied = 1;
  return answer;
}

LONG ShowInputFieldSheet(HWND container, LONG fieldId) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet = SheetRecord(container, *control, kInputFieldPage);
  sheet.fieldId = DWORD(fieldId);
  sheet.inputFieldUpdate = RTC_IFUpdate;
  TakeFieldNames(*control, sheet);
  const PainterContext* painter = PainterOf(*control);
  if (painter) {
    const WCHAR* name = sheet.fieldName;
    sheet.fieldAttributes = WORD(Painter<painter::GetColumnAttributes>(sheet, name));
    sheet.fieldWidth = WORD(Painter<painter::GetColumnWidth>(sheet, name));
  } else {
    ReadCaretField(sheet);
  }
  FieldSheetPages p;
  p.pages[p.count++] =
      SheetPage(control->libraryInstance, kInputFieldPage, RTC_DlgIFProc,
                p.texts.Text(u"IDD_RTC_INPUTFIELD_TITLE", u"Input Field"), &sheet, SheetPageFlags(sheet));
  FillFontPageRecord(*control, sheet, p.format, p.font);
  p.pages[p.count++] = FontPage(p.font, sheet, p.texts);
  if (painter) {
    PROPSHEETPAGEW format{}, validation{};
    // Validation is requested before Format but added after it, so its tab comes last. With
    // noValidationPage set the page stays zeroed, and AddPainterPage drops it for want of a dialog
    // procedure.
    if (!painter->noValidationPage) Painter<painter::ValidationPropSheet>(sheet, sheet.fieldName, &validation);
    Painter<painter::FormatPropSheet>(sheet, sheet.fieldName, &format, 1);
    AddPainterPage(p, format);
    AddPainterPage(p, validation);
  }
  LONG shown = ShowFieldSheet(*control, sheet, p, u"IDS_RTC_DLGCAPTION_INPUTFIELD", u"Rich Text - Input Field Object");
  if (shown && painter) TellPainterNeedSave(sheet);
  return shown;
}

LONG ShowComputeSheet(HWND container, LONG fieldId) {
  RtcControlRecord* control = ControlRecordOf(container);
  if (!control) return 0;
  PropertySheetRecord sheet = SheetRecord(container, *control, kComputePage);
  sheet.fieldId = DWORD(fieldId);
  sheet.computeUpdate = RTC_ComputeUpdate;
  const PainterContext* painter = PainterOf(*control);
  // Three sources: nothing but defaults for a new field in the painter, the painter's callbacks
  // for an existing one, and the field's row plus the caret field without a painter.
  if (painter && !fieldId) {
    sheet.fieldNameBraced = static_cast<WCHAR*>(HeapAllocIn(sheet.pool, sheet.poolTag, kNewNameBlock));
    // The block starts as an empty string. If it could not be allocated, FillComputePage shows an
    // empty name box all the same.
    if (sheet.fieldNameBraced) *sheet.fieldNameBraced = 0;
    sheet.fieldAttributes = kNewComputeAttributes;
  } else if (painter) {
    TakeFieldNames(*control, sheet);
    const WCHAR* name = sheet.fieldName;
    ReplaceSheetText(sheet, sheet.expression, Painter<painter::GetComputeExpression>(sheet, name));
    sheet.fieldAttributes = WORD(Painter<painter::GetComputeAttributes>(sheet, name));
    sheet.fieldWidth = WORD(Painter<painter::GetComputeWidth>(sheet, name));
  } else {
    TakeFieldNames(*control, sheet);
    const InputFieldEntry* row = FieldRowOf(control, fieldId);
    const WCHAR* expression = row && row->compute ? row->compute->expression : nullptr;
    ReplaceSheetText(sheet, sheet.expression, expression ? expression : u"");
    ReadCaretField(sheet);
  }
  FieldSheetPages p;
  p.pages[p.count++] =
      SheetPage(control->libraryInstance, kComputePage, RTC_DlgComputeProc,
                p.texts.Text(u"IDD_RTC_GENERAL_COMPUTE_TITLE", u"Compute"), &sheet, SheetPageFlags(sheet));
  FillFontPageRecord(*control, sheet, p.format, p.font);
  p.pages[p.count++] = FontPage(p.font, sheet, p.texts);
  if (painter) {
    PROPSHEETPAGEW format{};
    Painter<painter::FormatPropSheet>(sheet, sheet.fieldName, &format, 0);
    // The page's lParam is the painter's own record. It is kept before the sheet opens because
    // CheckComputeName writes the accepted name, expression and verify result into it.
    if (PainterPage(format)) sheet.formatPageRecord = reinterpret_cast<void*>(format.lParam);
    AddPainterPage(p, format);
  }
  return ShowFieldSheet(*control, sheet, p, u"IDS_RTC_DLGCAPTION_COMPUTE",
                        u"Rich Text - Input Field Computed Column Object");
}

}  // namespace richpane
