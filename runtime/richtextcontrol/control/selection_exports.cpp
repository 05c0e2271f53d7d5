/*
 * Answers a host's questions about the caret, the selection and the lines by sending messages to
 * the engine window found through the container's record; without a record the answer is -1.
 * Positions come from the engine as pairs counted from 0 and leave counted from 1. Selected text
 * arrives in a global block that is measured, copied and freed here. The selecting functions
 * change the engine's selection first and then ask for its length, so their answer is what the
 * engine now holds.
 */
#include "selection_exports.h"

#include "layout/engine_message_ids.h"

#include <algorithm>

namespace richpane {

using namespace engine_ids;

namespace {

struct TextPosition {
  LONG column, line;  // the engine's, from 0
};

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

// The {column, line} pair the engine answers to `message`; false when it gives none.
bool PairOf(const RtcControlRecord* r, UINT message, TextPosition* position) {
  // The answer is used as the address of two DWORDs, column first, and is copied at once. Only the
  // low 16 bits of the column are kept: 65537 would come out as 1.
  const auto* pair = reinterpret_cast<const DWORD*>(Engine(r, message));
  if (!pair) return false;
  *position = TextPosition{WORD(pair[0]), LONG(pair[1])};
  return true;
}

bool CaretPosition(const RtcControlRecord* r, TextPosition* caret) { return PairOf(r, IWM_GETCARETPOS, caret); }

// The selected length when the engine did what was asked, else -1.
LONG SelectedWhen(HWND container, LRESULT done) { return done ? RTC_SelectedLength(container) : -1; }

// The column of whichever end comes first counts from 1.
void CountEarlierColumnFromOne(LONG line1, LONG* column1, LONG line2, LONG* column2) {
  // The later end keeps its 0-based column, which equals the 1-based column of the last character
  // before it. Columns 5 and 9 on one line become 6 and 9: characters 6 to 9, four in all. With
  // equal positions the first pair is raised.
  const bool firstIsEarlier = line1 == line2 ? *column1 <= *column2 : line1 < line2;
  ++*(firstIsEarlier ? column1 : column2);
}

}  // namespace

LONG BlockTextLength(HGLOBAL block) {
  const auto* text = static_cast<const WCHAR*>(GlobalLock(block));
  if (!text) return -1;
  // The text may fill the block without a terminator, so the block's size bounds the search.
  const SIZE_T limit = GlobalSize(block) / sizeof(WCHAR);
  LONG length = 0;
  while (SIZE_T(length) < limit && text[length]) ++length;
  GlobalUnlock(block);
  return length;
}

LONG WINAPI RTC_SelectedColumn(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  TextPosition caret;
  if (!r || !CaretPosition(r, &caret)) return -1;
  return caret.column + 1;
}

LONG WINAPI RTC_SelectedLine(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  TextPosition caret;
  if (!r || !CaretPosition(r, &caret)) return -1;
  return caret.line + 1;
}

LONG WINAPI RTC_SelectedStart(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  TextPosition start;
  // The caret is asked only when there is no anchor.
  if (!r || !(PairOf(r, IWM_GETSELANCHOR, &start) || CaretPosition(r, &start))) return -1;
  return start.column + 1;
}

LONG WINAPI RTC_SelectedLength(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  HGLOBAL block = nullptr;
  // The engine writes the block's handle through lParam. A zero answer and a missing block both
  // count as nothing selected.
  if (!Engine(r, IWM_GETSELTEXT, 0, LPARAM(&block)) || !block) return 0;
  // A block that cannot be locked measures -1 and is reported as length 0.
  const LONG length = std::max<LONG>(0, BlockTextLength(block));
  GlobalFree(block);
  return length;
}

LONG WINAPI RTC_SelectedText(HWND container, WCHAR* buffer) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  HGLOBAL block = nullptr;
  if (!Engine(r, IWM_GETSELTEXT, 0, LPARAM(&block)) || !block) {
    // An empty string replaces whatever the host's buffer held before.
    if (buffer) buffer[0] = 0;
    return 0;
  }
  const LONG available = BlockTextLength(block);
  if (available < 0) {
    GlobalFree(block);
    return -1;
  }
  // The host sized the buffer from the selected length; the block's own text may be shorter.
  const LONG n = std::min(RTC_SelectedLength(container), available);
  const auto* text = static_cast<const WCHAR*>(GlobalLock(block));
  if (buffer) {
    std::copy_n(text, n, buffer);
    // The terminator goes behind n characters, so the buffer needs room for n + 1.
    buffer[n] = 0;
  }
  GlobalUnlock(block);
  GlobalFree(block);
  return 0;
}

LONG WINAPI RTC_SelectText(HWND container, LONG columns, LONG lines) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  SetFocus(r->engineWindow);
  // Both numbers are distances from the caret and are passed on unchanged, not lowered by 1 like a
  // position.
  Engine(r, IWM_SETSELECTION, WPARAM(columns), LPARAM(lines));
  return RTC_SelectedLength(container);
}

LONG WINAPI RTC_SelectTextAll(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  // The argument is evaluated before the call, so the length is read after the engine has
  // selected.
  return SelectedWhen(container, Engine(r, IWM_SELECTALL));
}

LONG WINAPI RTC_SelectTextLine(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  TextPosition caret;
  if (!r) return -1;
  SetFocus(r->engineWindow);
  if (!CaretPosition(r, &caret)) return -1;
  // The selection grows from the caret, so the caret first goes to column 0 of its line. For a
  // caret at column 7 of a line of 20 characters, the selection then runs 20 columns and 0 lines
  // from there.
  Engine(r, IWM_SETCARETPOS, 0, LPARAM(caret.line));
  const LRESULT length = Engine(r, IWM_GETLINELENGTH, 0, LPARAM(caret.line));
  Engine(r, IWM_SETSELECTION, WPARAM(length), 0);
  return RTC_SelectedLength(container);
}

LONG WINAPI RTC_SelectTextWord(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  SetFocus(r->engineWindow);
  return SelectedWhen(container, Engine(r, IWM_SELECTWORD));
}

LONG WINAPI RTC_SetCursorPosition(HWND container, LONG column, LONG line) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  return Engine(r, IWM_SETCARETPOS, WPARAM(column - 1), LPARAM(line - 1)) ? 1 : -1;
}

LONG WINAPI RTC_Position(HWND container, LONG* line1, LONG* column1, LONG* line2, LONG* column2, LONG mode) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  *line1 = *column1 = *line2 = *column2 = 0;
  TextPosition anchor, caret;
  // In mode 2, or without an anchor, only the caret is reported and the second pair stays 0.
  if (mode != 2 && PairOf(r, IWM_GETSELANCHOR, &anchor) && CaretPosition(r, &caret)) {
    *line1 = anchor.line + 1;
    *column1 = anchor.column;
    *line2 = caret.line + 1;
    *column2 = caret.column;
    CountEarlierColumnFromOne(*line1, column1, *line2, column2);
    return 1;
  }
  if (!CaretPosition(r, &caret)) return -1;
  *line1 = caret.line + 1;
  *column1 = caret.column + 1;
  return 1;
}

LONG WINAPI RTC_LineCount(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  return r ? LONG(Engine(r, IWM_GETLINECOUNT)) : -1;
}

LONG WINAPI RTC_LineLength(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  TextPosition caret;
  if (!r || !CaretPosition(r, &caret)) return -1;
  return LONG(Engine(r, IWM_GETLINELENGTH, 0, LPARAM(caret.line)));
}

LONG WINAPI RTC_TextLine(HWND container, WCHAR* buffer) {
  const RtcControlRecord* r = ControlRecordOf(container);
  const LONG n = RTC_LineLength(container);
  if (!r || n < 0) return -1;
  // One more than the length is announced, to leave room for the terminator.
  Engine(r, IWM_GETLINETEXT, WPARAM(n + 1), LPARAM(buffer));
  return n;
}

}  // namespace richpane
