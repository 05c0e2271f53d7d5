// The converter's window class, which the library registers at load: tests that run without the
// library register it around each case.
#pragma once
#include "format_commands.h"

namespace richpane::formats_test {

inline void RegisterConverterClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ConverterWndProc;
  wc.cbWndExtra = 8;
  wc.lpszClassName = u"DEZID";
  RegisterClassW(&wc);
}

inline void UnregisterConverterClass() { UnregisterClassW(u"DEZID", nullptr); }

}  // namespace richpane::formats_test
