// The rich text window a person uses (rich_text_window), made the same way with or without a
// display: a top-level window titled "Quivane Rich Text" holding a QVRTC control with its tool
// bar, ruler and tab bar, and below it the control's status bar, which the engine writes the
// caret's page, line and column into.
#pragma once
#include "windows.h"

namespace demo {

struct RichTextWindow {
  HWND frame = nullptr, container = nullptr, status = nullptr;
};

// Makes the window (not yet shown) and loads the RTF, native or text file when one is named
// (null: an empty document). With textOnClose the document's plain text goes to standard output
// (UTF-8) when the window is closed. frame is null when the control could not be made; loaded
// tells whether the file was read.
RichTextWindow CreateRichTextWindow(HMODULE library, const char* file, bool textOnClose, bool& loaded);

// The engine window inside the control.
HWND EngineOf(HWND container);

}  // namespace demo
