// The sheets of an input field and of a computed field: their pages, readers and updates.
#pragma once
#include "property_sheets.h"

namespace richpane {

extern "C" {
QV_EXPORT INT_PTR CALLBACK RTC_DlgComputeProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK RTC_DlgIFProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT LONG WINAPI RTC_ComputeUpdate(PropertySheetRecord* record);
QV_EXPORT LONG WINAPI RTC_IFUpdate(PropertySheetRecord* record);
}

// The engine id of the field at the caret, 0 outside fields.
LONG CaretFieldId(HWND container);
// The field-page controls from the record: name, fixed width and alignment, multi-line.
void FillFieldPage(HWND page, const PropertySheetRecord& record);
// The width edit in thousandths, read as a measure.
LONG GetWidthItem(HWND page);
// The Compute page's reader: false keeps the page (no name, a taken name, a refused expression).
bool CheckComputeName(HWND page, PropertySheetRecord& record);

// The sheets: 1 when closed with OK or a page was applied. Id 0 is a new computed field.
LONG ShowComputeSheet(HWND container, LONG fieldId);
LONG ShowInputFieldSheet(HWND container, LONG fieldId);

}  // namespace richpane
