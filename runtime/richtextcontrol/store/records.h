// The records every part of the engine reads by byte offset: the per-window data block and its
// parts, the text heap's descriptors, the device table's entries and the page metrics.
#pragma once
#include "windows.h"

#include <cstring>

namespace richpane {

struct FontTable;
class CUndoList;
struct CaretStateStack;
struct StatusPaneLayout;
struct GlobalArray;
struct TextHeapBlock;

// Payload of the last notification sent to the parent; the parent reads it back with the
// engine's read-back messages while the notification is being sent.
struct NotificationRecord {
  WCHAR statusText[80];      // at most 79 characters and a terminator
  ULONG_PTR pointerPayload;  // global handles or the address of a text
  ULONG_PTR tabTable;        // locked copy of a tab table, valid during the send
  BYTE reserved0[4];
  WORD itemRunKind;
  BYTE reserved1[4];
  SHORT verticalDelta;
  WORD verticalRange;
  WORD verticalPosition;  // also the band top
  WORD bandBottom;
  SHORT horizontalDelta;
  WORD horizontalRange;
  WORD horizontalPosition;  // also the band left
  WORD bandRight;
  BYTE reserved2[6];
  WORD fieldWidth;
  BYTE reserved3[2];
  WORD textLength;
  SHORT itemKind;
  WORD value;
  BYTE reserved4[2];
  LONG longValue;
  WORD page;
  WORD pairWord;
  DWORD lineNumber;
};
static_assert(sizeof(NotificationRecord) == 232);

// The part of the edit state that pagination keeps; the other operations only request a restart.
struct PaginationState {
  WORD restartBlock, restartOffset;  // the next line to be placed
  DWORD restartLine;
  BYTE reserved8[16];
  LONG lastLineToRepaint;  // -1 none
  LONG progressStep;       // lines between progress reports
  LONG bodyHeight;         // page body height, printer units
  LONG usedHeight;         // filled on the current page
  BYTE reserved40[2];
  WORD page;  // page of the restart line
  WORD lastPageAnnounced;
  WORD flags;  // kPaginationPagePending, kPaginationRestart, kPaginationComplete
};
static_assert(sizeof(PaginationState) == 48 && offsetof(PaginationState, lastLineToRepaint) == 24 &&
              offsetof(PaginationState, bodyHeight) == 32 && offsetof(PaginationState, page) == 42 &&
              offsetof(PaginationState, flags) == 46);
inline constexpr WORD kPaginationPagePending = 0x0001;
inline constexpr WORD kPaginationRestart = 0x0002;
inline constexpr WORD kPaginationComplete = 0x0004;

// The block of the edit state that a print job drives, from its operation 1 to its operation 0.
struct PrintState {
  BYTE operation;  // the last IWM_PRINT operation
  BYTE flags;      // kPrintDialogActive, kPrintOwnDialog, kPrintOwnAbortProc
  BYTE reserved2[2];
  LONG lineHeight;  // of the print line, its spacing included
  WORD verticalOffset, baseline;
  WORD charPosition;  // within the print line
  WORD charWord;
  LONG x;  // within the line
  DWORD lineNumber;
  DWORD lineCount;             // at the start of the job
  WORD lineBlock, lineOffset;  // the print line; both 0: none
  WORD runBlock, runOffset;    // the current run; offset 0: the line's runs are done
  WORD firstMarkBlock, firstMarkOffset;
  WORD secondMarkBlock, secondMarkOffset;
  BYTE reserved44[4];
  HDC dc;
  RECT area;  // the page's body
  RECT headerBand, footerBand;
  LONG y;  // height used on the page
  WORD page;
  BYTE lastListLevel;
  BYTE reserved111;
  DLGPROC dialogProc;
  LONG startIndent, firstIndent;
  LONG alignmentOffset;
  BYTE reserved132[20];
  BYTE job[64];  // the copy of the PrintJobInfo
  BYTE reserved216[16];
  HGLOBAL elementBlock;
  void* element;
};
static_assert(sizeof(PrintState) == 248 && offsetof(PrintState, flags) == 1 && offsetof(PrintState, dc) == 48 &&
              offsetof(PrintState, job) == 152 && offsetof(PrintState, elementBlock) == 232);
inline constexpr BYTE kPrintDialogActive = 0x1, kPrintOwnDialog = 0x2, kPrintOwnAbortProc = 0x4;

// The record of the print operations 1, 4, 5 and 7: the device, the pages and the body. The
// control layer fills one for every page it prints, the engine one for each band.
struct PrintPageRange {
  HDC dc;             // null: the window's printer DC
  HWND headerWindow;  // null: the window's own header editor
  HWND footerWindow;
  BYTE reserved24[20];
  WORD firstPage;    // counted from 1
  WORD lastPage;     // 0: to the end; below the first: the first
  WORD firstNumber;  // shown for the first printed page
  BYTE reserved50[6];
  const WCHAR* documentName;  // operations 4 and 7; null: none
  RECT area;                  // empty: computed and written back
};
static_assert(sizeof(PrintPageRange) == 80 && offsetof(PrintPageRange, headerWindow) == 8 &&
              offsetof(PrintPageRange, footerWindow) == 16 && offsetof(PrintPageRange, firstPage) == 44 &&
              offsetof(PrintPageRange, lastPage) == 46 && offsetof(PrintPageRange, firstNumber) == 48 &&
              offsetof(PrintPageRange, documentName) == 56 && offsetof(PrintPageRange, area) == 64);

// The record of IWM_PRINTABORTDIALOG; null fields take the engine's defaults.
struct PrintJobInfo {
  HDC printerDc;
  HWND dialog;
  HWND owner;
  HWND pageText;
  WORD pageCounter;
  const WCHAR* pageFormat;  // one unsigned number
  const WCHAR* documentName;
  ABORTPROC abortProc;
};
static_assert(sizeof(PrintJobInfo) == 64 && offsetof(PrintJobInfo, pageCounter) == 32 &&
              offsetof(PrintJobInfo, pageFormat) == 40 && offsetof(PrintJobInfo, abortProc) == 56);

// One unit of print output (a movable block): this head, then a text element's characters.
struct PrintElement {
  BYTE kind;
  BYTE colour;
  WORD runKind;
  LONG verticalOffset;
  LONG height;
  HDC dc;
  RECT area;
  LONG x, y;
  LONG width;
  LONG clipWidth;  // 0x7FFFFFFF none; pictures the source width
  LONG mode;       // text 0 one line, 1 wrapped, 2 wrapped right; pictures the source height
  LONG indent;     // before a right-aligned field value; pictures the source x
  LONG sourceY;
  LONG viewportExtentX, viewportExtentY, viewportOffsetX, viewportOffsetY;
  HGDIOBJ object;  // text and tab elements their printer font, pictures the DIB or metafile
  void* pointer;   // text elements the widths, object elements their metafile, frames their record handle
  WORD count;
  WCHAR characters[1];
};
static_assert(offsetof(PrintElement, dc) == 16 && offsetof(PrintElement, x) == 40 &&
              offsetof(PrintElement, object) == 88 && offsetof(PrintElement, count) == 104 &&
              offsetof(PrintElement, characters) == 106);
inline constexpr size_t kPrintElementHead = offsetof(PrintElement, characters);

// One progress display, from ShowProgressText to ClearProgressText.
struct ProgressRecord {
  HDC dc;
  HGDIOBJ previousFont;
  WORD afterLabel;
  WORD paneLeft;
  WCHAR label[32];
  WCHAR parentLabel[80];
};

// The editing state of one engine window. Fields not named are reserved and stay zero.
struct EditState {
  WORD textWidth, textHeight, defaultTab, leftMargin, topMargin;  // device units
  WORD textWidthUnits, textHeightUnits, defaultTabUnits, leftMarginUnits, topMarginUnits;
  LONG horizontalOrigin;
  LONG savedHorizontalOrigin;
  LONG headerOrigin, footerOrigin;
  DWORD viewTopLow, viewTopHigh;
  RECT viewRect;
  BYTE reserved60[4];
  HRGN clipRegion;
  WORD caretPage, pageCount;
  WORD caretColumn;
  BYTE reserved78[2];
  LONG caretX;
  LONG rememberedX;
  DWORD caretLine;
  SHORT caretY;
  WORD caretLineOffset, caretLineBlock;
  BYTE reserved98[2];
  DWORD lineCount;
  DWORD documentHeightLow, documentHeightHigh;
  DWORD viewOnlyTopLine;
  WORD viewOnlyTopOffset, viewOnlyTopBlock;
  DWORD viewOffsetLow, viewOffsetHigh;
  WORD topLinePart;
  WORD lineBlockCount, runBlockCount;
  WORD colourCount;
  WORD baseLineHeight;
  WORD caretRunKind;
  BYTE caretStyle, caretColour;
  BYTE caretSpacing, caretAlignment;
  WORD caretFont;
  SHORT caretMetric;
  BYTE reserved148;
  BYTE leftRightStep;
  BYTE endMark;
  BYTE decimalChar;
  WORD caretHeight, caretWidth;
  WORD horizontalRange;
  WORD unitsPerInch;
  SHORT splitterPosition;
  BYTE reserved162[2];
  DWORD savedStyle;
  WORD displayFlags;
  WORD stateFlags;
  WORD transientFlags;  // also the latched deferred notifications
  WORD modeFlags;
  WORD windowFlags;
  BYTE reserved178[6];
  HWND verticalScrollOwner, horizontalScrollOwner;
  HWND fieldEditor;
  HWND statusWindow;
  HWND previewWindow;
  HWND clipboardViewerChild;
  HWND lastClipboardViewer;
  HWND mainEditor;
  HWND headerEditor, footerEditor, splitterPane;
  HDC suppliedPaintDc;
  HDC fixedPaintDc;
  BYTE reserved288[8];
  StatusPaneLayout* statusLayout;  // the host's, with the status window; never freed here
  HBITMAP scrollTipFace, scrollTipBackground;
  HGDIOBJ cachedObjects[2];
  HBITMAP fieldSnapshot;  // the area under the in-place field editor while it is open
  HBITMAP backgroundBitmap;
  WORD selectionMode;
  BYTE reserved354[6];
  HBITMAP offscreenBitmap;
  HGDIOBJ cachedObject368;
  HCURSOR marginCursor, savedClassCursor, pointerCursor;
  HBRUSH backgroundBrush;  // cached solid brush of the nearest background colour
  COLORREF backgroundColour;
  BYTE reserved412[4];
  HBRUSH fieldBrush;
  BYTE reserved424[4];
  BYTE tabMarkWidth, tabMarkHeight, lineMarkWidth, lineMarkHeight;
  WORD charWidthCapacity;
  WORD fieldTableSize;
  WORD justifyCapacity;  // entries of the JustifyTable (Document +152)
  BYTE reserved438[2];
  WORD deviceIndex;
  SHORT lowestResources;
  WORD queuedNesting;
  BYTE reserved446[4];
  SHORT sizingHandle;
  LONG grabOffsetX, grabOffsetY;
  RECT xorFrame;  // the XOR bar shown while sizing
  RECT pictureFrame;
  WORD pictureFrameWord;
  BYTE reserved494[2];
  LONG tabTableAnnounce;
  DWORD caretParagraphAttributes;
  void* caretObject;
  struct TextHeap* heap;  // the window's own, or the body editor's
  NotificationRecord notification;
  LONG notifyValue13;
  BYTE reserved756[4];
  PrintState print;
  BYTE reserved1008[360];
  DWORD documentInfo[11];
  BYTE reserved1412[412];
  BYTE rtfImport[48];
  PaginationState pagination;
  ProgressRecord paginationProgress;
  WCHAR pageLabel[32];
};
static_assert(sizeof(EditState) == 2232);
static_assert(offsetof(EditState, textWidthUnits) == 10 && offsetof(EditState, horizontalOrigin) == 20 &&
              offsetof(EditState, viewTopLow) == 36 && offsetof(EditState, viewRect) == 44 &&
              offsetof(EditState, clipRegion) == 64 && offsetof(EditState, caretPage) == 72 &&
              offsetof(EditState, caretColumn) == 76 && offsetof(EditState, caretX) == 80 &&
              offsetof(EditState, caretLine) == 88 && offsetof(EditState, caretY) == 92 &&
              offsetof(EditState, caretLineBlock) == 96 && offsetof(EditState, lineCount) == 100 &&
              offsetof(EditState, documentHeightLow) == 104 && offsetof(EditState, viewOnlyTopLine) == 112 &&
              offsetof(EditState, viewOffsetLow) == 120 && offsetof(EditState, topLinePart) == 128 &&
              offsetof(EditState, colourCount) == 134 && offsetof(EditState, baseLineHeight) == 136 &&
              offsetof(EditState, caretRunKind) == 138 && offsetof(EditState, caretStyle) == 140 &&
              offsetof(EditState, caretFont) == 144 && offsetof(EditState, caretMetric) == 146 &&
              offsetof(EditState, leftRightStep) == 149 && offsetof(EditState, endMark) == 150 &&
              offsetof(EditState, decimalChar) == 151 && offsetof(EditState, caretHeight) == 152 &&
              offsetof(EditState, horizontalRange) == 156 && offsetof(EditState, unitsPerInch) == 158 &&
              offsetof(EditState, splitterPosition) == 160 && offsetof(EditState, savedStyle) == 164 &&
              offsetof(EditState, displayFlags) == 168 && offsetof(EditState, stateFlags) == 170 &&
              offsetof(EditState, transientFlags) == 172 && offsetof(EditState, modeFlags) == 174 &&
              offsetof(EditState, windowFlags) == 176 && offsetof(EditState, verticalScrollOwner) == 184 &&
              offsetof(EditState, horizontalScrollOwner) == 192 && offsetof(EditState, fieldEditor) == 200 &&
              offsetof(EditState, previewWindow) == 216 && offsetof(EditState, clipboardViewerChild) == 224 &&
              offsetof(EditState, mainEditor) == 240 && offsetof(EditState, headerEditor) == 248 &&
              offsetof(EditState, splitterPane) == 264 && offsetof(EditState, suppliedPaintDc) == 272 &&
              offsetof(EditState, fixedPaintDc) == 280 && offsetof(EditState, statusLayout) == 296 &&
              offsetof(EditState, scrollTipFace) == 304 && offsetof(EditState, cachedObjects) == 320 &&
              offsetof(EditState, fieldSnapshot) == 336 && offsetof(EditState, backgroundBitmap) == 344 &&
              offsetof(EditState, selectionMode) == 352 && offsetof(EditState, offscreenBitmap) == 360 &&
              offsetof(EditState, cachedObject368) == 368 && offsetof(EditState, marginCursor) == 376 &&
              offsetof(EditState, pointerCursor) == 392 && offsetof(EditState, backgroundBrush) == 400 &&
              offsetof(EditState, backgroundColour) == 408 && offsetof(EditState, fieldBrush) == 416 &&
              offsetof(EditState, tabMarkWidth) == 428 && offsetof(EditState, charWidthCapacity) == 432 &&
              offsetof(EditState, fieldTableSize) == 434 && offsetof(EditState, justifyCapacity) == 436 &&
              offsetof(EditState, deviceIndex) == 440 && offsetof(EditState, lowestResources) == 442 &&
              offsetof(EditState, queuedNesting) == 444 && offsetof(EditState, sizingHandle) == 450 &&
              offsetof(EditState, grabOffsetX) == 452 && offsetof(EditState, pictureFrame) == 476 &&
              offsetof(EditState, tabTableAnnounce) == 496 && offsetof(EditState, caretObject) == 504 &&
              offsetof(EditState, heap) == 512 && offsetof(EditState, notification) == 520 &&
              offsetof(EditState, notifyValue13) == 752 &&
              offsetof(EditState, print) + offsetof(PrintState, flags) == 761 &&
              offsetof(EditState, print) + offsetof(PrintState, job) == 912 &&
              offsetof(EditState, print) + offsetof(PrintState, elementBlock) == 992 &&
              offsetof(EditState, documentInfo) == 1368 && offsetof(EditState, rtfImport) == 1824 &&
              offsetof(EditState, pagination) == 1872 && offsetof(EditState, paginationProgress) == 1920 &&
              offsetof(EditState, pageLabel) == 2168);
static_assert(offsetof(EditState, notification) + offsetof(NotificationRecord, pointerPayload) == 680 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, tabTable) == 688 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, itemRunKind) == 700 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, verticalDelta) == 706 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, bandBottom) == 712 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, horizontalDelta) == 714 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, bandRight) == 720 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, fieldWidth) == 728 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, textLength) == 732 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, itemKind) == 734 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, value) == 736 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, longValue) == 740 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, page) == 744 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, pairWord) == 746 &&
              offsetof(EditState, notification) + offsetof(NotificationRecord, lineNumber) == 748);

// The caret's run kind and character format, kept while work moves the caret and put back after.
struct CaretRunFormat {
  WORD runKind;
  BYTE style, colour;
  WORD font;
  static CaretRunFormat Of(const EditState* s) {
    return {s->caretRunKind, s->caretStyle, s->caretColour, s->caretFont};
  }
  void RestoreTo(EditState* s) const {
    s->caretRunKind = runKind;
    s->caretStyle = style;
    s->caretColour = colour;
    s->caretFont = font;
  }
};

// The flag words of the edit state, each bit named once.
// displayFlags (+168)
inline constexpr WORD kDisplayInsert = 0x0001;  // typing inserts (reported by IWN_INSERTKEY)
inline constexpr WORD kDisplayWrap = 0x0002;    // lines wrap at the text width
inline constexpr WORD kDisplayGrayBackground = 0x0004;
inline constexpr WORD kDisplayFieldsShown = 0x0008;
inline constexpr WORD kDisplayTabsShown = 0x0010;
inline constexpr WORD kDisplayReturnsShown = 0x0020;
inline constexpr WORD kDisplaySpacesShown = 0x0040;  // blanks drawn as middle dots
inline constexpr WORD kDisplayFieldNames = 0x0080;
// Fields framed when their text is not shown: the caret stops at them, they are located and the
// caret takes their format (IWM_SETDISPLAYFLAG8).
inline constexpr WORD kDisplayFieldFrames = 0x0100;
inline constexpr WORD kDisplayHiddenLines = 0x0200;  // lines flagged hidden count as visible
inline constexpr WORD kDisplayFontMode = 0x1000;     // screen fonts measured from the LOGFONT handed in
// stateFlags (+170)
inline constexpr WORD kStateUpdates = 0x0001;
inline constexpr WORD kStateSelection = 0x0002;
inline constexpr WORD kStateReady = 0x0004;
inline constexpr WORD kStateModified = 0x0008;
inline constexpr WORD kStateRecreateCaret = 0x0010;
inline constexpr WORD kStateOwnVerticalBar = 0x0020;
inline constexpr WORD kStateMinimalEditor = 0x0040;  // also: this window is an in-place field editor
inline constexpr WORD kStateCaretShown = 0x0080;
inline constexpr WORD kStateChildDestroying = 0x0100;
inline constexpr WORD kStateTabLatched = 0x0200;
inline constexpr WORD kStateDeferred = 0x0400;
inline constexpr WORD kStateColumnBlock = 0x0800;  // the selection is a column block
inline constexpr WORD kStateCursorSaved = 0x1000;
inline constexpr WORD kStateOwnHorizontalBar = 0x2000;
inline constexpr WORD kStateFieldEditing = 0x8000;
// transientFlags (+172)
inline constexpr WORD kTransientSharedHeap = 0x0001;
inline constexpr WORD kTransientPictureSizing = 0x0002;
inline constexpr WORD kTransientOutline = 0x0004;
inline constexpr WORD kTransientEditorGrows = 0x0008;  // a one-line field editor widens with its text
inline constexpr WORD kTransientFocus = 0x0010;
inline constexpr WORD kTransientScrolling = 0x0040;  // scrolling in view-only mode
inline constexpr WORD kTransientProgressShown = 0x0100;
inline constexpr WORD kTransientClipboardViewer = 0x4000;
inline constexpr WORD kTransientInteraction = 0x8000;  // a key or menu interaction is in progress
// modeFlags (+174)
inline constexpr WORD kModeDisplayOnly = 0x0001;
inline constexpr WORD kModeInputNotifications = 0x0002;
inline constexpr WORD kModeUndo = 0x0008;
inline constexpr WORD kModeMultiLineField = 0x0010;  // a field editor that grows by its lines
inline constexpr WORD kModeDoubleClick = 0x0020;
inline constexpr WORD kModeButtonDown = 0x0040;      // the mouse is captured
inline constexpr WORD kModeProtectedField = 0x0080;  // no operation sets it
inline constexpr WORD kModeXorFrameShown = 0x0100;
inline constexpr WORD kModeFieldNumbering = 0x0200;  // fields show their numbers; every field is marked
inline constexpr WORD kModeCaretWhenDisplayOnly = 0x0400;
inline constexpr WORD kModeViewOnlyScrolling = 0x0800;
inline constexpr WORD kModeSelectionChanged = 0x1000;
inline constexpr WORD kModeProtectedTyping = 0x2000;  // typing allowed in protected lines
inline constexpr WORD kModeHostLinesShown = 0x4000;   // lines the host flagged are shown and printed
inline constexpr WORD kModeCutExchange = 0x8000;
// windowFlags (+176)
inline constexpr WORD kWindowScrollTip = 0x0001;
inline constexpr WORD kWindowHeaderFooter = 0x0002;
inline constexpr WORD kWindowPanesShown = 0x0004;
inline constexpr WORD kWindowPaneBits = 0x0018;
inline constexpr WORD kWindowFooterFocus = 0x0020;
inline constexpr WORD kWindowXRemembered = 0x0040;
inline constexpr WORD kWindowKeySequence = 0x0200;
inline constexpr WORD kWindowReplay = 0x0400;  // a mouse activation is being replayed
inline constexpr WORD kWindowTypingReplaces = 0x0800;
inline constexpr WORD kWindowFixedDc = 0x1000;
inline constexpr WORD kWindowHostLimitsText = 0x4000;
inline constexpr WORD kWindowPartialUndo = 0x8000;

// One band of the selection display (host allocator), chained through `next`.
struct SelectionSegment {
  BYTE band[16];
  SelectionSegment* next;
};
static_assert(sizeof(SelectionSegment) == 24 && offsetof(SelectionSegment, next) == 16);

// The selection's two ends and the chain of its display bands.
struct Selection {
  WORD firstColumn;
  DWORD firstLine;
  WORD secondColumn;
  DWORD secondLine;
  SelectionSegment* segments;
};
static_assert(sizeof(Selection) == 24 && offsetof(Selection, firstLine) == 4 &&
              offsetof(Selection, secondColumn) == 8 && offsetof(Selection, secondLine) == 12 &&
              offsetof(Selection, segments) == 16);

// One entry of the line-block and run-block tables.
struct BlockTableEntry {
  DWORD handle;
  WORD cellCount;
  WORD freeCells;
};
static_assert(sizeof(BlockTableEntry) == 8);

// The document store of one engine window.
struct Document {
  FontTable* fontTable;
  CUndoList* undoList;
  CaretStateStack* caretStateStack;
  GlobalArray* metafiles;
  GlobalArray* dibs;
  // Every cell of line block `lineScanBlock` before offset `lineScanStart` is in use, so that the
  // search for a free line cell starts there (0: from the block's start).
  WORD lineScanBlock, lineScanStart;
  BYTE reserved44[4];
  GlobalArray* windowObjects;
  // Every line block and every run block below these indexes is full: the cell allocator's
  // cursors, so that it does not walk the full blocks of a growing document on every cell.
  WORD lineBlocksFullBelow, runBlocksFullBelow;
  // The lock caches' block held before the current one (still locked), so that reads going to
  // and fro between two blocks (the last line's and the caret's) lock neither again.
  WORD lineBlockHeldBefore, runBlockHeldBefore;
  BYTE* lockedLineBlockBefore;
  BYTE* lockedRunBlockBefore;
  HGLOBAL lineBlockTable;
  HGLOBAL runBlockTable;
  HGLOBAL reserveBlock;
  void* auxiliary104;
  DWORD* colourTable;
  HGLOBAL auxiliaryTable;
  void* auxiliary128;
  HGLOBAL fieldTable;
  LONG* charWidths;
  void* workBuffer;
  BlockTableEntry* lockedLineTable;
  BYTE* lockedLineBlock;
  BlockTableEntry* lockedRunTable;
  BYTE* lockedRunBlock;
  WORD lineBlockHeld, runBlockHeld;
  DWORD reserved196;
};
static_assert(sizeof(Document) == 200 && offsetof(Document, undoList) == 8 &&
              offsetof(Document, caretStateStack) == 16 && offsetof(Document, metafiles) == 24 &&
              offsetof(Document, dibs) == 32 && offsetof(Document, windowObjects) == 48 &&
              offsetof(Document, lineBlockTable) == 80 && offsetof(Document, runBlockTable) == 88 &&
              offsetof(Document, reserveBlock) == 96 && offsetof(Document, auxiliary104) == 104 &&
              offsetof(Document, colourTable) == 112 && offsetof(Document, auxiliaryTable) == 120 &&
              offsetof(Document, fieldTable) == 136 && offsetof(Document, charWidths) == 144 &&
              offsetof(Document, workBuffer) == 152 && offsetof(Document, lockedLineTable) == 160 &&
              offsetof(Document, lockedLineBlock) == 168 && offsetof(Document, lineBlockHeld) == 192 &&
              offsetof(Document, reserved196) == 196);

// The text heap of one document (its operations are in text_heap.h).
struct TextHeap {
  TextHeapBlock* blocks;       // most recently created or brought in first
  TextHeapBlock** blockTable;  // by block number - 1
  WCHAR swapFileName[256];
  WCHAR documentFileName[256];
  LONG swapFile;      // -1 none
  LONG documentFile;  // -1 none
  LONG nextSwapOffset;
  DWORD threshold;
  WORD residentCount;
  WORD blockCount;
  WORD blockSize;
  BYTE reserved1062[2];
  DWORD freeAllMark;
  HGLOBAL workMemory;
  DWORD lowMemory;
  HWND window;  // receives the heap's notifications
};
static_assert(sizeof(TextHeap) == 1096 && offsetof(TextHeap, swapFileName) == 16 &&
              offsetof(TextHeap, documentFileName) == 528 && offsetof(TextHeap, swapFile) == 1040 &&
              offsetof(TextHeap, nextSwapOffset) == 1048 && offsetof(TextHeap, residentCount) == 1056 &&
              offsetof(TextHeap, blockSize) == 1060 && offsetof(TextHeap, window) == 1088);

// The find-and-replace state (its fields belong to the find Parts).
struct SearchState {
  BYTE bytes[1568];
};

// The movable block of one engine window (handle in window extra bytes 0).
struct EditWindowData {
  EditState state;
  Selection selection;
  Document document;
  TextHeap heap;
  SearchState search;
  DWORD resultPair[2];
};
static_assert(sizeof(EditWindowData) == 5128 && offsetof(EditWindowData, selection) == 2232 &&
              offsetof(EditWindowData, document) == 2256 && offsetof(EditWindowData, heap) == 2456 &&
              offsetof(EditWindowData, search) == 3552 && offsetof(EditWindowData, resultPair) == 5120);

// The page measures derived from a printer (printer pixels unless named otherwise).
struct PageMetrics {
  WCHAR names[81];  // driver, device and port, split in place at the commas
  WORD devicePosition, driverPosition, portPosition;
  LONG ratioX, ratioY;  // printer pixels per screen pixel, per mille
  LONG previousRatioX, previousRatioY;
  WORD dpiX, dpiY;
  WORD twelvePoints;
  WORD flags;  // kPageLandscape, kPageScreenAllowed
  LONG physicalWidth, physicalHeight;
  LONG offsetX, offsetY;
  RECT printable;
};
static_assert(sizeof(PageMetrics) == 224 && offsetof(PageMetrics, devicePosition) == 162 &&
              offsetof(PageMetrics, ratioX) == 168 && offsetof(PageMetrics, ratioY) == 172 &&
              offsetof(PageMetrics, dpiX) == 184 && offsetof(PageMetrics, dpiY) == 186 &&
              offsetof(PageMetrics, flags) == 190 && offsetof(PageMetrics, physicalWidth) == 192 &&
              offsetof(PageMetrics, offsetX) == 200 && offsetof(PageMetrics, printable) == 208);
inline constexpr WORD kPageLandscape = 0x1;
inline constexpr WORD kPageScreenAllowed = 0x2;

// The page metrics with the device mode that follows them: what GetPageMetrics copies.
struct PageMetricsRecord {
  PageMetrics metrics;
  HGLOBAL devMode;
};
static_assert(sizeof(PageMetricsRecord) == 232);

// One entry of the process-wide device table.
struct DeviceEntry {
  void* key;  // instance handle of the sharing windows; null for a free slot
  WORD references;
  PageMetricsRecord page;
  HDC printerDc;
  HDC informationDc;
  HDC overrideDc;
};
static_assert(sizeof(DeviceEntry) == 272 && offsetof(DeviceEntry, page) == 16 &&
              offsetof(DeviceEntry, printerDc) == 248 && offsetof(DeviceEntry, overrideDc) == 264);

// A field at an offset its type's alignment does not allow: read and written through memcpy.
template <typename T>
struct Unaligned {
  BYTE bytes[sizeof(T)];

  T get() const {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  void set(T value) { std::memcpy(bytes, &value, sizeof value); }
};

// The slots of a control event, read by the parent while the event is being sent.
struct RtcEventArgs {
  Unaligned<ULONG_PTR> slots[6];
};
static_assert(sizeof(RtcEventArgs) == 48 && alignof(RtcEventArgs) == 1);

// Print settings the host fills; the control keeps its own inside its record.
struct PrintSpec {
  Unaligned<const WCHAR*> pageRanges;
  Unaligned<WCHAR*> documentName;
  Unaligned<WCHAR*> printerDevice;
  Unaligned<WCHAR*> printerPort;
  Unaligned<LONG> marginLeft;
  Unaligned<LONG> marginRight;
  Unaligned<LONG> marginTop;
  Unaligned<LONG> marginBottom;
  Unaligned<SHORT> copies;
  Unaligned<SHORT> pageParity;
  Unaligned<SHORT> paperSize;
  BYTE reserved54[8];
  Unaligned<SHORT> paperSource;
  Unaligned<SHORT> orientation;
  Unaligned<LONG> collate;
  Unaligned<LONG> callerOwnsDocument;
  Unaligned<LONG> progressFlag;
  Unaligned<LONG> promptBeforePrinting;
  Unaligned<LONG> showAbortDialog;
  Unaligned<LONG> askPrinter;
};
static_assert(sizeof(PrintSpec) == 90 && offsetof(PrintSpec, marginLeft) == 32 && offsetof(PrintSpec, copies) == 48 &&
              offsetof(PrintSpec, paperSource) == 62 && offsetof(PrintSpec, collate) == 66 &&
              offsetof(PrintSpec, askPrinter) == 86);

}  // namespace richpane
