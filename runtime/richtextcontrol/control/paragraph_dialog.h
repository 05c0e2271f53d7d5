// The "Paragraph" dialog (template 1800): indents, alignment, spacing, the standard tab and the
// caret paragraph's tab stops, read from and applied to the engine window through its messages.
#pragma once
#include "windows.h"

#include <cstddef>

namespace richpane {

// Rows stay 4-byte aligned so that their texts can be handed to the text functions as they are.
struct TabListRow {
  LONG position;  // document units
  WCHAR text[11];
  BYTE kind;  // 0 left, 1 right, 2 decimal, 3 centred
};
static_assert(sizeof(TabListRow) == 28 && offsetof(TabListRow, text) == 4 && offsetof(TabListRow, kind) == 26);

struct ParagraphDialogRecord {
  HWND engineWindow;
  HFONT editFont;
  HGLOBAL tabList;  // kTabListRows rows
  HBITMAP kindIcons[4];
};

inline constexpr int kTabListRows = 255;
// Add stops here: with the three indent entries the engine's table keeps its one-byte count.
inline constexpr int kTabListLimit = 252;

INT_PTR CALLBACK ParagraphDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace richpane
