// Find and Replace: the exports that search through the engine, the dialogs (templates 2000 and
// 2100) that keep their settings in the control's FindReplaceState, and the Find commands.
#pragma once
#include "control_records.h"

namespace richpane {

enum FindDirection : SHORT { FIND_DIR_NONE = 0, FIND_DIR_ALL = 1, FIND_DIR_DOWN = 2, FIND_DIR_UP = 3 };

extern "C" {
// The found length (above 0), 0 when nothing was found, -1 without text or record.
QV_EXPORT LONG WINAPI RTC_Find(HWND container, const WCHAR* text, LONG forward, LONG ignoreCase, LONG wholeWord,
                               LONG fromCaret);
// Repeats the last search after its match; -1 without a stored text.
QV_EXPORT LONG WINAPI RTC_FindNext(HWND container);
QV_EXPORT INT_PTR CALLBACK RTC_Find_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QV_EXPORT INT_PTR CALLBACK RTC_Replace_Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// Searches by the stored direction: the last call's result, 1 when nothing was searched.
LONG FindFromDialog(RtcControlRecord* record);
// Copies the dialog's find text, direction and options into the state.
void ReadFindDialog(HWND dialog, RtcControlRecord* record);

}  // namespace richpane
