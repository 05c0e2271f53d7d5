// The engine's notifications to the container, turned into host events and tool-window updates.
#pragma once
#include "control_records.h"

namespace richpane {

// Host event codes of the container (WM_COMMAND to its parent).
enum RtcEventCode : WORD {
  RTCN_PICTUREDOUBLECLICKED = 1,
  RTCN_FIELDDOUBLECLICKED = 2,
  RTCN_TEXTDOUBLECLICKED = 3,
  RTCN_FILEEXISTS = 4,
  RTCN_PRINTHEADER = 5,
  RTCN_PRINTFOOTER = 6,
  RTCN_MODIFIED = 7,
  RTCN_RBUTTONDOWN = 8,
  RTCN_HSCROLLED = 9,
  RTCN_VSCROLLED = 10,
  RTCN_LBUTTONDOWN = 11,
  RTCN_LBUTTONUP = 12,
  RTCN_MOUSEMOVE = 13,
  RTCN_RBUTTONUP = 14,
  RTCN_KEY = 15,
  RTCN_GETFOCUS = 16,
  RTCN_LOSEFOCUS = 17,
  RTCN_ERROR = 18,
  RTCN_TEXTLIMIT = 19,
  RTCN_FORMATCHANGED = 20,
};

// WM_COMMAND from the engine (or a header or footer editor `from`); the answer goes back to it.
LRESULT OnEngineNotification(HWND container, RtcControlRecord* record, WORD code, HWND from);

// The caret font of `editor` as the tool bar shows it; true when the screen font was taken.
bool CaretCharFormat(HWND editor, CharFormat* format);
// The tool bar's face and size boxes show the caret font of `editor`; nothing without a tool bar.
void ShowCaretFontInToolBar(const RtcControlRecord* record, HWND editor);

}  // namespace richpane
