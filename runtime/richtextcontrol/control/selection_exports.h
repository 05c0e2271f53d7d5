// The exports for the caret and the selection, lines and their texts.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
// 1-based column and line of the caret; -1 without record.
QV_EXPORT LONG WINAPI RTC_SelectedColumn(HWND container);
QV_EXPORT LONG WINAPI RTC_SelectedLine(HWND container);
// 1-based column of the selection's anchor, of the caret without selection.
QV_EXPORT LONG WINAPI RTC_SelectedStart(HWND container);
// Characters selected (the field's text at the caret without selection); 0 when none.
QV_EXPORT LONG WINAPI RTC_SelectedLength(HWND container);
// The selected text into a buffer of RTC_SelectedLength + 1 characters; 0, -1 when unreadable.
QV_EXPORT LONG WINAPI RTC_SelectedText(HWND container, WCHAR* buffer);
// A selection from the caret over `columns` and `lines`; answers the selected length.
QV_EXPORT LONG WINAPI RTC_SelectText(HWND container, LONG columns, LONG lines);
// The whole document, the caret line, the word at the caret: the selected length, -1 when refused.
QV_EXPORT LONG WINAPI RTC_SelectTextAll(HWND container);
QV_EXPORT LONG WINAPI RTC_SelectTextLine(HWND container);
QV_EXPORT LONG WINAPI RTC_SelectTextWord(HWND container);
// The caret to a 1-based column and line; 1, or -1 when refused.
QV_EXPORT LONG WINAPI RTC_SetCursorPosition(HWND container, LONG column, LONG line);
// Anchor and caret as 1-based lines and columns (mode 2: the caret only); 1, or -1.
QV_EXPORT LONG WINAPI RTC_Position(HWND container, LONG* line1, LONG* column1, LONG* line2, LONG* column2, LONG mode);
QV_EXPORT LONG WINAPI RTC_LineCount(HWND container);
// Length of the caret line; its text into a buffer of that length + 1 characters.
QV_EXPORT LONG WINAPI RTC_LineLength(HWND container);
QV_EXPORT LONG WINAPI RTC_TextLine(HWND container, WCHAR* buffer);
}

// Characters of the terminated text in a global block, no further than the block's size; -1 when
// the block cannot be locked.
LONG BlockTextLength(HGLOBAL block);

}  // namespace richpane
