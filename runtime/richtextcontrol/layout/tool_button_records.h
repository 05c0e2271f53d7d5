// The create record of a tool button row (class "QV100ToolsButton") and its messages, for every
// window that fills one: the formatting tool bar and the print preview's page buttons.
#pragma once
#include "windows.h"

#include <cstddef>

namespace richpane {

// Row style bits.
inline constexpr WORD TBRS_FIXEDSIZE = 0x01, TBRS_FILL = 0x02, TBRS_RADIO = 0x04, TBRS_TOGGLE = 0x08,
                      TBRS_OPTIONALRADIO = 0x10, TBRS_PUSH = 0x20, TBRS_THICK = 0x40, TBRS_NORELAYOUT = 0x80,
                      TBRS_FOCUSFRAME = 0x100, TBRS_NOFOCUSRECT = 0x200;
// Button state bits.
inline constexpr WORD TBB_PRESSED = 0x01, TBB_ENABLED = 0x02;
// Placement bits of images and labels.
inline constexpr WORD TBP_LEFT = 0x01, TBP_RIGHT = 0x02, TBP_TOP = 0x04, TBP_BOTTOM = 0x08, TBP_HCENTER = 0x10,
                      TBP_VCENTER = 0x20, TBP_NOWRAP = 0x40;

inline constexpr UINT TBRM_SETLABEL = WM_USER + 1, TBRM_SETIMAGE = WM_USER + 2, TBRM_GETPRESSED = WM_USER + 3,
                      TBRM_ISPRESSED = WM_USER + 4, TBRM_SETPRESSED = WM_USER + 5, TBRM_RESET = WM_USER + 6,
                      TBRM_SETFONT = WM_USER + 8, TBRM_ENABLE = WM_USER + 9;
inline constexpr WORD TBRN_CLICKED = 1;
// A row created with this window style bit starts empty and gets its buttons by TBRM_RESET.
inline constexpr DWORD TBRS_STARTEMPTY = 0x10;

inline constexpr int kButtonLabelUnits = 31;

struct ToolButtonSpec {
  WORD state;                      // TBB_ bits
  WCHAR label[kButtonLabelUnits];  // at most 30 characters and the terminator
  HBITMAP image;
  HBITMAP disabledImage;  // 0: none
  WORD imagePlacement;    // TBP_ bits
  WORD labelPlacement;
};
static_assert(sizeof(ToolButtonSpec) == 88 && offsetof(ToolButtonSpec, image) == 64 &&
              offsetof(ToolButtonSpec, imagePlacement) == 80);

template <size_t N>
struct ToolButtonRowSpec {
  BYTE count;
  WORD style;        // TBRS_ bits
  WORD buttonWidth;  // used by TBRS_FIXEDSIZE
  WORD buttonHeight;
  ToolButtonSpec buttons[N];
};
static_assert(sizeof(ToolButtonRowSpec<2>) == 184 && offsetof(ToolButtonRowSpec<2>, buttons) == 8);
inline constexpr size_t kToolButtonRowHead = offsetof(ToolButtonRowSpec<1>, buttons);

}  // namespace richpane
