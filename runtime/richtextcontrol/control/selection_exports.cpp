#include "selection_exports.h"

#include "editor/engine_message_ids.h"

namespace richpane {

using namespace engine_ids;

namespace {

// The engine's {column, line} of the caret, false when it gives none.
bool CaretPosition(const RtcControlRecord* r, DWORD* column, DWORD* line) {
  const auto* pair = reinterpret_cast<const DWORD*>(SendMessageW(r->engineWindow, IWM_GETCARETPOS, 0, 0));
  if (!pair) return false;
  *column = WORD(pair[0]);
  *line = pair[1];
  return true;
}

}  // namespace

LONG WINAPI RTC_SelectedColumn(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  DWORD column, line;
  if (!r || !CaretPosition(r, &column, &line)) return -1;
  return LONG(column) + 1;
}

LONG WINAPI RTC_SelectedLine(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  DWORD column, line;
  if (!r || !CaretPosition(r, &column, &line)) return -1;
  return LONG(line) + 1;
}

LONG WINAPI RTC_SelectedLength(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  HGLOBAL block = nullptr;
  if (!SendMessageW(r->engineWindow, IWM_GETSELTEXT, 0, LPARAM(&block)) || !block) return 0;
  LONG length = 0;
  if (const auto* text = static_cast<const WCHAR*>(GlobalLock(block))) {
    const SIZE_T limit = GlobalSize(block) / sizeof(WCHAR);
    while (SIZE_T(length) < limit && text[length]) ++length;
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return length;
}

LONG WINAPI RTC_SelectText(HWND container, LONG columns, LONG lines) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  SetFocus(r->engineWindow);
  SendMessageW(r->engineWindow, IWM_SETSELECTION, WPARAM(columns), LPARAM(lines));
  return RTC_SelectedLength(container);
}

}  // namespace richpane
