// The container's context menu, its menu commands, the Ctrl shortcuts and the font dialog.
#pragma once
#include "control_records.h"

namespace richpane {

// The context menu at the click point; the chosen command (0 when none).
LRESULT ShowContextMenu(HWND container, RtcControlRecord* record);
// WM_COMMAND of a menu command (302 to 315); other ids answer 0.
LRESULT MenuCommand(HWND container, RtcControlRecord* record, WORD command);
// The Replace Font dialog over the caret font; the choice applied to the engine and the tool bar.
void ShowFontDialog(HWND container, RtcControlRecord* record);
// The Paragraph dialog for the engine window.
void ShowParagraphDialog(const RtcControlRecord* record);
// The Ctrl shortcuts of a key the host did not swallow.
void ApplyCtrlShortcut(HWND container, RtcControlRecord* record, UINT key);
// Design mode: the painter redraws its view.
void RedoPainterView(const RtcControlRecord* record);

}  // namespace richpane
