// qvenv.dll: the development environment's help for dialogs, and the record of its calls.
#pragma once
#include "windows.h"

#include <vector>

extern "C" {
// Help for a dialog of the environment; answers what the test set (0 until set).
QV_EXPORT LONG WINAPI QV_HelpForDialogEx(HWND dialog, LONG topic, LONG flags);
}

namespace qv::env {

struct HelpCall {
  HWND dialog;
  LONG topic, flags;
};
QV_EXPORT const std::vector<HelpCall>& HelpCalls();
QV_EXPORT void SetHelpAnswer(LONG answer);
QV_EXPORT void Reset();

}  // namespace qv::env
