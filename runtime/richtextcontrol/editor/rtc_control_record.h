// The record of a rich text control (its container), which the engine reads for the host's
// text limits and the data pool.
#pragma once
#include "records.h"

#include <cstring>

namespace richpane {

struct InputFieldTable;

// The container messages an engine window sends its container (the others are in
// control/command_messages.h).
enum RtcEngineCommand : UINT { RTCM_GETRTFLENGTH = 3049, RTCM_SETTAG = 3168 };

// The rich text control's record, the engine and the host read it by offset. Fields the
// alignment of their offset does not allow go through Unaligned.
struct RtcControlRecord {
  HWND engineWindow;
  HWND headerEditor;
  HWND footerEditor;
  HWND rulerWindow;
  HWND toolBarWindow;
  HWND tabBarWindow;
  void* dataObject;
  HINSTANCE hostInstance;
  HINSTANCE libraryInstance;
  InputFieldTable* inputFields;
  HBRUSH backgroundBrush;  // null: transparent
  HMENU contextMenu;
  HMENU contextMenuBar;
  void* computeItems;
  void* columnItems;
  BYTE reserved120[8];
  HANDLE pool;
  UINT64 poolTag;
  LONG currentRow;
  BYTE reserved148[4];
  DWORD backColor;
  LONG printPageNumber;
  LONG printPageCount;
  BYTE reserved164[4];
  LONG lastFindFlags;
  BYTE reserved172[4];
  LONG caretColumnNumber;
  LONG columnCount;
  LONG columnsShared;
  LONG popupMenuEnabled;
  LONG hScrollBar;
  LONG vScrollBar;
  LONG headerFooter;
  LONG notifyPainterOnClick;
  LONG gfShared;
  LONG printing;
  LONG redrawHeld;
  LONG hosted;
  LONG readOnly;
  LONG rowsOnDemand;
  LONG rowsOnDemandKnown;
  LONG fixedTextWidth;
  LONG savedTabBar;
  LONG savedToolBar;
  LONG savedRuler;
  LONG rowEndReached;
  BYTE reserved256[4];
  Unaligned<WCHAR*> scratchText;  // 260 characters
  Unaligned<void*> painterContext;
  Unaligned<WCHAR*> pointerName;
  RtcEventArgs eventArgs;
  PrintSpec printSpec;
  Unaligned<WCHAR*> lastFindText;
  Unaligned<HMODULE> painterModule;
  Unaligned<HMODULE> envModule;
  Unaligned<FARPROC> helpForDialog;
  Unaligned<FARPROC> painterCallbacks[24];
  Unaligned<FARPROC> hostProcedure;
  Unaligned<void*> findReplace;
  Unaligned<LONG*> savedMargins;
  Unaligned<FARPROC> updateHeaderFooterCallback;
  BYTE reserved678[20];
  Unaligned<void*> hostPointer;
  BYTE reserved706[40];
  Unaligned<LONG> editControlMode;
  Unaligned<LONG> fixedPaintMode;
  BYTE maxTextLength_[4];  // the document's largest length as RTF, 0 = none
  Unaligned<ULONG_PTR> hostTag;
  BYTE plainTextLimit_[4];  // general setting 3162: the plain text's largest length, 0 or less = none
  BYTE reserved770[28];
  WCHAR fontFaceText[32];
  WORD blendLevel;
  BYTE reserved864[8];

  LONG maxTextLength() const { return ReadLong(maxTextLength_); }
  LONG plainTextLimit() const { return ReadLong(plainTextLimit_); }
  void setMaxTextLength(LONG value) { std::memcpy(maxTextLength_, &value, sizeof value); }
  void setPlainTextLimit(LONG value) { std::memcpy(plainTextLimit_, &value, sizeof value); }

 private:
  static LONG ReadLong(const BYTE* bytes) {
    LONG value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
};
static_assert(sizeof(RtcControlRecord) == 872 && offsetof(RtcControlRecord, pool) == 128 &&
              offsetof(RtcControlRecord, currentRow) == 144 && offsetof(RtcControlRecord, backColor) == 152 &&
              offsetof(RtcControlRecord, lastFindFlags) == 168 && offsetof(RtcControlRecord, rowEndReached) == 252 &&
              offsetof(RtcControlRecord, scratchText) == 260 && offsetof(RtcControlRecord, eventArgs) == 284 &&
              offsetof(RtcControlRecord, printSpec) == 332 && offsetof(RtcControlRecord, lastFindText) == 422 &&
              offsetof(RtcControlRecord, painterCallbacks) == 454 && offsetof(RtcControlRecord, hostProcedure) == 646 &&
              offsetof(RtcControlRecord, updateHeaderFooterCallback) == 670 &&
              offsetof(RtcControlRecord, hostPointer) == 698 && offsetof(RtcControlRecord, editControlMode) == 746 &&
              offsetof(RtcControlRecord, maxTextLength_) == 754 && offsetof(RtcControlRecord, hostTag) == 758 &&
              offsetof(RtcControlRecord, plainTextLimit_) == 766 && offsetof(RtcControlRecord, fontFaceText) == 798 &&
              offsetof(RtcControlRecord, blendLevel) == 862);

// The record of a container: its "RTC" property is a movable block of 8 bytes that holds the
// record's address (locked only to read it). Null without property or record.
inline RtcControlRecord* ControlRecordOf(HWND container) {
  HGLOBAL block = container ? HGLOBAL(GetPropW(container, u"RTC")) : nullptr;
  const void* head = block ? GlobalLock(block) : nullptr;
  if (!head) return nullptr;
  RtcControlRecord* record;
  std::memcpy(&record, head, sizeof record);
  GlobalUnlock(block);
  return record;
}

}  // namespace richpane
