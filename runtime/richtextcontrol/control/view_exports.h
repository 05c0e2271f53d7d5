// The exports for pages, the print preview, header and footer editing and scrolling, through the
// document and through the rows of a bound data object.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// Pages of the document, times the bound object's rows.
QV_EXPORT LONG WINAPI RTC_PageCount(HWND container);
// The caret's page from 1, counted over the rows before the current one when bound.
QV_EXPORT LONG WINAPI RTC_PageNo(HWND container);
// The caret's page of the document from 1.
QV_EXPORT LONG WINAPI RTC_SelectedPage(HWND container);
QV_EXPORT LONG WINAPI RTC_IsPreview(HWND container);
// Preview on or off with the print margins and without the bars; 1.
QV_EXPORT LONG WINAPI RTC_Preview(HWND container, LONG on);
// Header and footer editing on or off; 1.
QV_EXPORT LONG WINAPI RTC_ShowHeadFoot(HWND container, LONG on);
// n lines down (n > 0) or up; 1.
QV_EXPORT LONG WINAPI RTC_Scroll(HWND container, LONG n);
// A page down or up, into the next or previous row at the document's ends when rows are shared:
// the current row then, else 1.
QV_EXPORT LONG WINAPI RTC_ScrollNextPage(HWND container);
QV_EXPORT LONG WINAPI RTC_ScrollPriorPage(HWND container);
// The next or previous row at the document's top: the new current row, -1 without shared rows.
QV_EXPORT LONG WINAPI RTC_ScrollNextRow(HWND container);
QV_EXPORT LONG WINAPI RTC_ScrollPriorRow(HWND container);
// Row `row` (0 is row 1) at the document's top; 1, or -1.
QV_EXPORT LONG WINAPI RTC_ScrollToRow(HWND container, LONG row);
}

}  // namespace richpane
