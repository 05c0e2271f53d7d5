// The property sheets and the Find, Replace, Replace Font and Paragraph dialogs the container
// opens; each is built in its own source file.
#pragma once
#include "control_records.h"
#include "printing.h"

namespace richpane {

// The sheets of the Properties command, by what the caret is on.
enum class PropertySheet { kCompute, kInputField, kSelectedText, kPicture, kControl };
LONG ShowPropertySheet(HWND container, RtcControlRecord* record, PropertySheet sheet);

// The Replace Font dialog (template 600) over `owner` with the font record; nonzero when accepted.
INT_PTR RunReplaceFontDialog(HWND owner, FontDialogRecord* font);
// The Paragraph dialog (template 1800) with the engine window and 48 zero bytes.
INT_PTR RunParagraphDialog(HWND owner, HWND engineWindow);
// Find (312), Find Next (313), Find Previous (314) and the Replace dialog (315).
INT_PTR RunFindCommand(RtcControlRecord* record, WORD command);

}  // namespace richpane
