// What the layout offers the store below it: the notification channel with its deferred reports,
// the document's handle registers and the colour index lookup. The store includes nothing else
// of the layout.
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

// Ends a deferral of notifications: the parked tab report (for the caret's paragraph now), the
// latched format reports once each in a fixed order, then IWN_SELCHANGED unless queued
// characters are still being inserted.
void FlushDeferredNotifications(HWND window, Document* document, EditState* state, TextHeap* heap);
// IWN_TABSCHANGED with a copy of the line's paragraph attributes, valid during the send.
void NotifyTabTable(HWND window, Document* document, EditState* state, TextHeap* heap, const LineRecord& line);

// The screen width of an input field run as the line shows it (MeasureFieldRun in its font).
LONG MeasureFieldScreenWidth(Document* document, EditState* state, TextHeap* heap, const PageMetrics* metrics,
                             const LineRecord& line, const RunRecord& run, const FieldRecord* field);

// The whole document re-wrapped (1 changed, 0 not, -1 out of memory), the caret to its line's
// start, and the view's updates, for the page setup commands.
LONG ReformatDocument(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                      const PageMetrics* metrics);
LONG ReformatSelection(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                       const PageMetrics* metrics);
// 1 changed, 0 nothing changed, -1 out of memory; the whole paragraph or from the caret line.
LONG ReformatFromLine(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                      const PageMetrics* metrics, WORD wholeParagraph);
// The caret's x from its column; the lines a walk from the caret line moved (negative upwards).
LONG CaretColumnToX(Document* document, EditState* state, TextHeap* heap);
LONG LineStepByCount(Document* document, EditState* state, TextHeap* heap, LONG count, WORD* block, WORD* offset,
                     LONG* pages, LONGLONG* height, BOOL allLines);
// The 64-bit view offset moved by `delta`.
void AddViewOffset(EditState* state, LONGLONG delta);
// Less above the caret line than the caret's y: the caret moves up so that the document's start
// stands at the view's top.
void KeepDocumentStartInView(Document* document, EditState* state, TextHeap* heap);
void CaretHome(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
               const PageMetrics* metrics, BOOL recomputeFormat);
void RepaintView(HWND window, EditState* state, BOOL whole);
inline constexpr SHORT kRepaintLine = -1, kRepaintToBottom = -2, kRepaintAboveCaret = -3, kRepaintScrollUp = -4;
// Repaints by mode from the line at (block, cell), whose top is y in the view, from x on.
void ScrollAndRepaintRange(HWND window, const RECT* area, Document* document, EditState* state, TextHeap* heap,
                           Selection* selection, const PageMetrics* page, WORD lineBlock, WORD lineCell, LONG y, LONG x,
                           DWORD lineNumber, SHORT mode);
// Scroll kinds: 2 right and 3 left by a third of the rectangle; 4 (0 without the view top) after
// the caret moved down past a line of `distance` pixels, 5 (1) after it moved up.
inline constexpr WORD kScrollDownNoTop = 0, kScrollUpNoTop = 1, kScrollRight = 2, kScrollLeft = 3, kScrollDown = 4,
                      kScrollUp = 5;
void ScrollToCaret(HWND window, const RECT* rect, Document* document, EditState* state, TextHeap* heap,
                   Selection* selection, LONG y, WORD kind, LONG minimumStep, LONG distance);
// The line's heights taken again; the change of their sum, for the document height.
LONG MeasureLineHeight(Document* document, EditState* state, TextHeap* heap, CellPos line, BOOL remeasureFields);
void UpdateVScrollBar(HWND window, EditState* state);
void UpdateHScrollBar(HWND window, EditState* state);
void ShowCaretPosition(HWND window, EditState* state);
void UpdateCaret(HWND window, Document* document, EditState* state, TextHeap* heap);

// Sorted arrays of 4-byte handle values held by the document, made on first use.
BOOL RegisterDocumentHandle(GlobalArray** array, const void* handle);
void UnregisterDocumentHandle(GlobalArray* array, const void* handle);
// Gives back an array made by RegisterDocumentHandle.
void ReleaseDocumentHandles(GlobalArray** array);
// The document's pictures go with it: every registered DIB freed, every metafile deleted, and the
// two registers given back.
void FreeDocumentPictures(Document* document);

// The first equal entry, else the first whose nearest device colour matches, else 255.
BYTE ColorToIndex(HWND window, Document* document, EditState* state, COLORREF colour);

}  // namespace richpane
