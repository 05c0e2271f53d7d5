// The container's own records: the host's create parameters, the input-field table, the
// Find and Replace state, and the ids of the container's child windows.
#pragma once
#include "document_records.h"
#include "editor/rtc_control_record.h"
#include "editor/engine_window.h"

namespace richpane {

// The host's creation parameter of a QVRTC window; three fields are written back.
struct RtcCreateParams {
  DWORD fieldBackColor;  // host colour code in, decoded colour out
  LONG hScrollBar;
  LONG vScrollBar;
  LONG modified;
  LONG wordWrap;
  BYTE reserved20[4];
  LONG returnsVisible;
  LONG spacesVisible;
  LONG tabsVisible;
  LONG fieldsVisible;
  LONG fieldNamesVisible;
  LONG rulerBar;
  LONG tabBar;
  LONG toolBar;
  LONG headerFooter;
  LONG popupMenu;
  const WCHAR* bodyRtf;
  const WCHAR* headerRtf;
  const WCHAR* footerRtf;
  const WCHAR* rtfFile;
  DWORD backColor;  // host colour code in, decoded colour out
  LONG undoDepth;
  BYTE reserved104[8];
  const WCHAR* pointerName;
  void* computeItems;
  void* columnItems;
  void* painterContext;
  LONG unit;  // 1000 or 2540; anything else is replaced
  LONG hosted;
  LONG displayOnly;
  LONG fixedTextWidth;
  LONG leftMargin;
  LONG topMargin;
  LONG rightMargin;
  LONG bottomMargin;
  const WCHAR* documentName;
  BYTE reserved184[16];
  LONG editControlMode;
  LONG fixedPaintMode;
};
static_assert(sizeof(RtcCreateParams) == 208 && offsetof(RtcCreateParams, returnsVisible) == 24 &&
              offsetof(RtcCreateParams, bodyRtf) == 64 && offsetof(RtcCreateParams, backColor) == 96 &&
              offsetof(RtcCreateParams, pointerName) == 112 && offsetof(RtcCreateParams, unit) == 144 &&
              offsetof(RtcCreateParams, documentName) == 176 && offsetof(RtcCreateParams, editControlMode) == 200);

#pragma pack(push, 4)
// What a field that shows a computed field of the bound object carries.
struct ComputeFieldInfo {
  WCHAR* name;
  WCHAR* expression;
  WORD attributes;
  WORD width;
  Unaligned<void*> item;       // the object's computed-field item
  Unaligned<void*> hostValue;  // stored in the field's row
};
#pragma pack(pop)
static_assert(sizeof(ComputeFieldInfo) == 36 && offsetof(ComputeFieldInfo, item) == 20 &&
              offsetof(ComputeFieldInfo, hostValue) == 28);
inline constexpr size_t kScratchTextChars = 260;

#pragma pack(push, 4)
// What the bound object tells of one of its column items.
struct ItemInfo {
  WCHAR* name;
  WORD attributes;
  WORD width;
  BYTE reserved12[8];
  Unaligned<void*> hostValue;
};
#pragma pack(pop)
static_assert(sizeof(ItemInfo) == 28 && offsetof(ItemInfo, attributes) == 8 && offsetof(ItemInfo, width) == 10 &&
              offsetof(ItemInfo, hostValue) == 20);

// One input field of the control.
struct InputFieldEntry {
  LONG id;             // engine field id, 0 = unused row
  WCHAR* name;         // "{NAME}", upper case, pool copy
  SHORT columnNumber;  // 0 or less: the field shows no column
  void* item;          // the host's item of the field
  ComputeFieldInfo* compute;
  void* hostValue;
};
static_assert(sizeof(InputFieldEntry) == 48 && offsetof(InputFieldEntry, columnNumber) == 16 &&
              offsetof(InputFieldEntry, item) == 24 && offsetof(InputFieldEntry, hostValue) == 40);

// The head of the input-field table; `capacity` rows follow it in the same block.
struct InputFieldTable {
  LONG count;
  LONG capacity;
  LONG lastId;
  BYTE reserved12[4];

  InputFieldEntry* Rows() { return reinterpret_cast<InputFieldEntry*>(this + 1); }
};
static_assert(sizeof(InputFieldTable) == 16);
inline constexpr LONG kInputFieldRowsStep = 32;
inline constexpr LONG kFirstInputFieldId = 10;

#pragma pack(push, 4)
// What the Find and Replace dialogs keep between runs.
struct FindReplaceState {
  HWND container;
  WCHAR* findText;
  WCHAR* replaceText;
  SHORT direction;  // 0 none pending, 1 all, 2 down, 3 up
  LONG matchCase;
  LONG wholeWords;
};
#pragma pack(pop)
static_assert(sizeof(FindReplaceState) == 36 && offsetof(FindReplaceState, matchCase) == 28);

// The caret font as RTCM_GETFONTDESC gives it; `size` must admit the whole record.
struct RtcFontInfo {
  DWORD size;
  BYTE reserved4[4];
  LONG style;
  LONG height;
  COLORREF colour;
  BYTE charSet;
  BYTE pitchAndFamily;
  WCHAR face[32];
};
static_assert(offsetof(RtcFontInfo, face) == 22 && offsetof(RtcFontInfo, face) + sizeof(WCHAR) * 32 == 86);
inline constexpr DWORD kRtcFontInfoSize = 86;

// The Replace Font dialog's record: the caret font, what the dialog owns while it runs, and the
// font mode (screen faces listed).
struct FontDialogRecord {
  CharFormat format;
  HLOCAL lists;  // FontChoiceLists
  HFONT editFont;
  HBITMAP icons[6];     // bitmaps 20-25
  LONG faceScreenFont;  // the face is a raster (screen) font
  LONG screenFonts;
};

#pragma pack(push, 2)
// What a design-mode click tells the painter ("RTC_CLICK" of the container's parent).
struct RtcClickRecord {
  HWND container;
  WORD caretColumn;
  Unaligned<LONG> caretLine;
  LOGFONTW font;  // lfHeight: the size in points
  Unaligned<LONG> background;
  Unaligned<LONG> colourIndex;
  WORD alignment;
  WORD zero;
  BYTE reserved118[2];
  LONG inField;
};
#pragma pack(pop)
static_assert(sizeof(RtcClickRecord) == 124 && offsetof(RtcClickRecord, font) == 14 &&
              offsetof(RtcClickRecord, background) == 106 && offsetof(RtcClickRecord, alignment) == 114 &&
              offsetof(RtcClickRecord, inField) == 120);

}  // namespace richpane
