// The control's property sheets: the record every page and update function shares, the page
// protocol of the control's own pages, and the Picture and Selected Text sheets with the Font page's update.
#pragma once
#include "control_records.h"
#include "later_targets.h"
#include "qvbase_sheets.h"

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
  LONG wordWrap, popupMenu, picturesAsFrame, headerFooter, fieldNamesVisible, fieldsVisible, tabsVisible,
      spacesVisible, returnsVisible;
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
static_assert(offsetof(PropertySheetRecord, inputFieldUpdate) == 24 && offsetof(PropertySheetRecord, printSpecUpdate) == 64 &&
              offsetof(PropertySheetRecord, pool) == 72 && offsetof(PropertySheetRecord, libraryInstance) == 136 &&
              offsetof(PropertySheetRecord, templateId) == 152 && offsetof(PropertySheetRecord, fieldId) == 164 &&
              offsetof(PropertySheetRecord, unit) == 168 && offsetof(PropertySheetRecord, alignment) == 170 &&
              offsetof(PropertySheetRecord, pictureY) == 180 && offsetof(PropertySheetRecord, fieldAttributes) == 184 &&
              offsetof(PropertySheetRecord, applied) == 188 && offsetof(PropertySheetRecord, returnsVisible) == 224 &&
              offsetof(PropertySheetRecord, runTime) == 248 && offsetof(PropertySheetRecord, tabBar) == 256 &&
              offsetof(PropertySheetRecord, displayOnly) == 272 && offsetof(PropertySheetRecord, documentName) == 276 &&
              offsetof(PropertySheetRecord, marginLeft) == 340 && offsetof(PropertySheetRecord, verifyResult) == 364 &&
              offsetof(PropertySheetRecord, paperSizeList) == 368 && offsetof(PropertySheetRecord, formatPageRecord) == 384);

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
