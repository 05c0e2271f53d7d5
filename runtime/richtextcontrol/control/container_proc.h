// The container window QVRTC: its procedure and the messages it turns into engine messages.
#pragma once
#include "control_records.h"

namespace richpane {

extern "C" {
QV_EXPORT LRESULT CALLBACK RTC_WndProc(HWND container, UINT message, WPARAM wParam, LPARAM lParam);
}

inline constexpr UINT RTCM_CLEARBACKBITMAP = 2062;

// Host event `code` to the container's parent; the event slots are zero again afterwards.
LRESULT SendHostEvent(HWND container, RtcControlRecord* record, WORD code);

}  // namespace richpane
