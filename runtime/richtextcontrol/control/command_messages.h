// The container's command messages RTCM_ and its general settings RTCGS_.
#pragma once
#include "control_records.h"

namespace richpane {

// True for the RTCM_ messages the container answers.
bool IsCommandMessage(UINT message);
LRESULT CommandMessage(HWND container, RtcControlRecord* record, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
