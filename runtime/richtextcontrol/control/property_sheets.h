// The control's property sheets: the records every page and update function shares, the page
// protocol of the control's own pages, how a sheet is put together and shown, and the Picture and
// Selected Text sheets with the Font page's update.
#pragma once
#include "control_records.h"
#include "later_targets.h"
#include "qvbase_sheets.h"

#include <deque>
#include <string>

namespace richpane {

struct PropertySheetRecord;
using SheetUpdate = LONG(WINAPI*)(PropertySheetRecord*);

struct PropertySheetRecord {
  HWND engineWindow;
  HWND container;
  void* dataObject;
  SheetUpdate inputFieldUpdate, pictureUpdate, generalUpdate, computeUpdate, selectedTextUpdate, printSpecUpdate;
  HANDLE pool;
  void* helpItem;
  void* painterData;
  WCHAR* fieldNameBraced;
  WCHAR* fieldName;
  WCHAR* expression;
  WCHAR* sheetCaption;
  WCHAR* dataValue;
  HINSTANCE libraryInstance;
  UINT64 poolTag;
  DWORD templateId;
  DWORD backColor, fieldBackColor;
  DWORD fieldId;
  WORD unit, alignment;
  WORD pictureSizeOption, pictureWidth, pictureHeight, pictureX, pictureY;
  WORD fieldWidth, fieldAttributes;
  BYTE unused186[2];
  LONG applied;
  LONG wordWrap, popupMenu, picturesAsFrame, headerFooter, fieldNamesVisible, fieldsVisible, tabsVisible, spacesVisible,
      returnsVisible;
  BYTE unused228[20];
  LONG runTime, dataValueChanged;
  LONG tabBar, ruler, toolBar, hosted, displayOnly;
  WCHAR documentName[32];
  LONG marginLeft, marginRight, marginTop, marginBottom;
  WORD orientation, paperSize, paperSource, promptBeforePrinting, verifyResult;
  BYTE unused366[2];
  void* paperSizeList;
  void* paperSourceList;
  void* formatPageRecord;
};
static_assert(sizeof(PropertySheetRecord) == 392);
static_assert(offsetof(PropertySheetRecord, inputFieldUpdate) == 24 &&
              offsetof(PropertySheetRecord, printSpecUpdate) == 64 && offsetof(PropertySheetRecord, pool) == 72 &&
              offsetof(PropertySheetRecord, libraryInstance) == 136 &&
              offsetof(PropertySheetRecord, templateId) == 152 && offsetof(PropertySheetRecord, fieldId) == 164 &&
              offsetof(PropertySheetRecord, unit) == 168 && offsetof(PropertySheetRecord, alignment) == 170 &&
              offsetof(PropertySheetRecord, pictureY) == 180 && offsetof(PropertySheetRecord, fieldAttributes) == 184 &&
              offsetof(PropertySheetRecord, applied) == 188 && offsetof(PropertySheetRecord, returnsVisible) == 224 &&
              offsetof(PropertySheetRecord, runTime) == 248 && offsetof(PropertySheetRecord, tabBar) == 256 &&
              offsetof(PropertySheetRecord, displayOnly) == 272 && offsetof(PropertySheetRecord, documentName) == 276 &&
              offsetof(PropertySheetRecord, marginLeft) == 340 && offsetof(PropertySheetRecord, verifyResult) == 364 &&
              offsetof(PropertySheetRecord, paperSizeList) == 368 &&
              offsetof(PropertySheetRecord, formatPageRecord) == 384);

// What the host gives a control in design mode.
#pragma pack(push, 4)
struct PainterContext {
  void* painterData;  // the first argument of every painter callback
  WCHAR* title;       // the caption of the sheets' warnings
  void* helpItem;     // 0: no help
  LONG noValidationPage;
};
#pragma pack(pop)
static_assert(sizeof(PainterContext) == 28 && offsetof(PainterContext, title) == 8 &&
              offsetof(PainterContext, helpItem) == 16 && offsetof(PainterContext, noValidationPage) == 24);

// Page flags of the control's pages, and the help topics of the sheets' pages.
inline constexpr DWORD kRunTimePageFlags = PSP_USETITLE, kDesignPageFlags = PSP_USETITLE | PSP_HASHELP;
enum SheetHelpTopic : LONG {
  kPictureHelp = 245,
  kSelectedTextHelp = 246,
  kGeneralHelp = 247,
  kComputeHelp = 248,
  kInputFieldHelp = 249,
  kPrintSpecHelp = 322
};

// What a page of the control adds to the page protocol: its fill at WM_INITDIALOG, its own
// reaction to WM_COMMAND, its reader (false keeps the page), its update and help topic.
using PageFill = void (*)(HWND page, PropertySheetRecord& record);
using PageCommand = void (*)(HWND page, PropertySheetRecord* record, WORD id);
using PageReader = bool (*)(HWND page, PropertySheetRecord& record);
using RecordUpdate = SheetUpdate PropertySheetRecord::*;
// Any message before the protocol's own handling (the record is null before WM_INITDIALOG); true
// when handled, with its answer.
using PageOther = bool (*)(HWND page, PropertySheetRecord* record, UINT message, WPARAM wParam, LPARAM lParam,
                           INT_PTR& answer);
struct PageBehaviour {
  PageFill fill;
  PageCommand command;
  PageReader read;
  RecordUpdate update;
  LONG helpTopic;
  PageOther other;
};
// The protocol every page procedure of the control follows.
INT_PTR PageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const PageBehaviour& behaviour);

// A zero record with the control's windows, pool and instance, and the mode: run time, or design
// mode with the painter context's data, help item and a pool copy of its title.
PropertySheetRecord SheetRecord(HWND container, RtcControlRecord& control, DWORD templateId);
// The texts the sheet copied into the control's pool, freed once the sheet has closed.
void FreeSheetTexts(PropertySheetRecord& sheet);
// The control's painter context in design mode, else null.
const PainterContext* PainterOf(const RtcControlRecord& control);
// The page flags of the record's mode.
inline DWORD SheetPageFlags(const PropertySheetRecord& r) { return r.runTime ? kRunTimePageFlags : kDesignPageFlags; }
// Copies of resource texts (each valid only until the next lookup) for as long as a sheet shows them.
class SheetTexts {
 public:
  const WCHAR* Text(const WCHAR* key, const WCHAR* english);

 private:
  std::deque<std::u16string> texts_;
};
PROPSHEETPAGEW SheetPage(HINSTANCE instance, WORD templateId, DLGPROC procedure, const WCHAR* title, void* record,
                         DWORD flags);
// Shows the pages modally over the container: 1 when closed with OK or a page was applied.
LONG ShowSheet(const RtcControlRecord& control, const WCHAR* caption, PROPSHEETPAGEW* pages, UINT count,
               const PropertySheetRecord& sheet);
// The Font page with the caret font and its colours, and the background the sheet stands for.
void FillFontPageRecord(const RtcControlRecord& control, PropertySheetRecord& sheet, CharFormat& format,
                        FontPageRecord& page);
PROPSHEETPAGEW FontPage(FontPageRecord& page, const PropertySheetRecord& sheet, SheetTexts& texts);
// Design mode: tells the painter that the document needs saving; its answer.
LONG TellPainterNeedSave(const PropertySheetRecord& r);

// Thousandths in an edit as "1.500" with the profile's decimal separator (edit limited to 6),
// and read back from it ("1.5" and "1,5" in a comma locale give 1500).
void SetMeasureItem(HWND page, int id, LONG thousandths);
LONG GetMeasureItem(HWND page, int id);

// qvbase's FnScaleValueForDpi, found by name: `layout` runs with it when qvbase exports it, and
// the library is freed after.
using DpiScaler = int(WINAPI*)(HWND window, int value);
void WithHostDpiScale(HWND page, void (*layout)(HWND page, DpiScaler scale));
// Moves a page control by dx, dy and grows it by dw, dh pixels.
void AdjustItem(HWND page, int id, int dx, int dy, int dw, int dh);
// The resource-text service's language number, 0 without one.
LONG ResourceLanguage();
// A pool copy of at most `limit` characters of a page control's text.
WCHAR* CopyItemText(const PropertySheetRecord& r, HWND page, int id, size_t limit);
// Replaces a pool text of the record with a copy of `text` (null without memory).
void ReplaceSheetText(const PropertySheetRecord& r, WCHAR*& field, const WCHAR* text);

extern "C" {
QV_EXPORT INT_PTR CALLBACK RTC_DlgBitmapProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LONG WINAPI RTC_BitmapUpdate(PropertySheetRecord* record);
QV_EXPORT INT_PTR CALLBACK RTC_DlgSelectedTextProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LONG WINAPI RTC_SelectedTextUpdate(PropertySheetRecord* record);
QV_EXPORT int WINAPI RTC_UtilPropFontUpdate(FontPageRecord* record);
}

// The Picture sheet of the picture at the caret: 1 when closed with OK or a page was applied.
LONG ShowPictureSheet(HWND container);
// The Selected Text sheet over the container: 1 when closed with OK or a page was applied.
LONG ShowSelectedTextSheet(HWND container);

}  // namespace richpane
