// The engine's notification channel, shared by every layer: the codes, the deferrable latches and
// the one send to the parent.
#pragma once
#include "document_records.h"

namespace richpane {

// The engine's one report channel to its host: WM_COMMAND to the parent window with the code in
// the high word and the window's "RTC_WindowID" in the low word; the payload stays in the
// edit state's NotificationRecord.

enum : UINT {
  IWN_NOMEMORY = 1,
  IWN_NOSELECTION = 2,
  IWN_NOTADOCUMENT = 3,
  IWN_IMPORTFAILED = 4,
  IWN_OUTOFMEMORY = 5,
  IWN_WRITEERROR = 6,
  IWN_INITFAILED = 7,
  IWN_SWAPDELETEFAILED = 8,
  IWN_SWAPCREATEFAILED = 9,
  IWN_SWAPWRITEERROR = 10,
  IWN_CONVERTERERROR = 11,
  IWN_VERSIONTOONEW = 12,
  IWN_FONTERROR = 13,
  IWN_PRINTERERROR = 14,
  IWN_FILEINUSE = 15,
  IWN_LOWRESOURCES = 16,
  IWN_ALIGNMENT = 20,
  IWN_TEXTDBLCLK = 22,
  IWN_FIELDEDITDONE = 24,
  IWN_FIELDVALUE = 25,
  IWN_QUERYHSCROLLPOS = 26,
  IWN_QUERYVSCROLLPOS = 27,
  IWN_HSCROLLED = 28,
  IWN_INSERTKEY = 29,
  IWN_KILLFOCUS = 30,
  IWN_QUERYFIELDVALUE = 32,
  IWN_FIELDDBLCLK = 34,
  IWN_SETFOCUS = 35,
  IWN_SETHSCROLLPOS = 36,
  IWN_HSCROLLRANGE = 37,
  IWN_VSCROLLRANGE = 39,
  IWN_SETVSCROLLPOS = 40,
  IWN_FIELDWIDTH = 41,
  IWN_SPACING = 42,
  IWN_CHARFORMAT = 43,
  IWN_TABSCHANGED = 44,
  IWN_VSCROLLED = 46,
  IWN_QUERYHEADERWINDOW = 47,
  IWN_QUERYFOOTERWINDOW = 48,
  IWN_CARETPOSITION = 49,
  IWN_STATUSTEXT = 50,
  IWN_QUERYOVERWRITE = 52,
  IWN_BLOCKDELETED = 53,
  IWN_QUERYBLOCKDELETE = 55,
  IWN_ITEMINFO = 57,
  IWN_TAGGEDLINE = 59,
  IWN_FONTFACE = 60,
  IWN_FONTSIZE = 61,
  IWN_DOCUMENTCREATED = 62,
  IWN_KEYDOWN = 64,
  IWN_KEYUP = 65,
  IWN_CHAR = 66,
  IWN_SYSKEYDOWN = 67,
  IWN_SYSKEYUP = 68,
  IWN_SYSCHAR = 69,
  IWN_PAGINATEPAGE = 70,
  IWN_TIMER = 71,
  IWN_LBUTTONDOWN = 72,
  IWN_MBUTTONDOWN = 73,
  IWN_RBUTTONDOWN = 74,
  IWN_LBUTTONUP = 75,
  IWN_MBUTTONUP = 76,
  IWN_RBUTTONUP = 77,
  IWN_LBUTTONDBLCLK = 78,
  IWN_MBUTTONDBLCLK = 79,
  IWN_RBUTTONDBLCLK = 80,
  IWN_MOUSEMOVE = 81,
  IWN_PICTURECLICK = 82,
  IWN_QUERYTAGGEDLINE = 84,
  IWN_FIELDINSERTED = 86,
  IWN_SELCHANGED = 87,
  IWN_PAGECHANGED = 88,
  IWN_PICTUREDBLCLK = 89,
  IWN_NEWDOCUMENT = 90,
  IWN_MODIFIED = 91,
  IWN_PICTURESIZED = 92,
  IWN_INITDEFAULTS = 93,
  IWN_PAGEDOWNATEND = 94,
  IWN_QUERYTRANSPARENT = 95,
  IWN_QUERYBLENDLEVEL = 96,
  IWN_FORMATCHANGED = 97,
  IWN_TEXTLIMIT = 98,
};

// Latches of the deferrable codes in the edit state's transient flags.
inline constexpr WORD kLatchCharFormat = 0x0200;
inline constexpr WORD kLatchFontFace = 0x0400;
inline constexpr WORD kLatchFontSize = 0x0800;
inline constexpr WORD kLatchAlignment = 0x1000;
inline constexpr WORD kLatchSpacing = 0x2000;

// The parent's answer, 0 when nothing was sent. `state` may be null (nothing is stored then,
// and a status text must already stand in the record).
LRESULT NotifyParent(HWND window, UINT code, EditState* state, LONG_PTR value1 = 0, LONG_PTR value2 = 0,
                     LONG_PTR value3 = 0, LONG_PTR value4 = 0, LONG_PTR value5 = 0, LONG_PTR value6 = 0);

// The document marked modified; IWN_MODIFIED on the first change when the host asked for it.
void MarkModified(HWND window, EditState* state);

}  // namespace richpane
