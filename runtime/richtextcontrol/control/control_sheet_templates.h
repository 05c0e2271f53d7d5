// Templates and control ids of the control sheet's own pages: 1001 "General" and 1007 "Print
// Specifications".
#pragma once
#include "windows.h"

namespace richpane {

// Numbers the controls so that dialog code can address them by name. Ids 2030 to 2052 belong to
// the first page and 2110 to 2129 to the second; the ranges don't overlap, so one id names one
// control across both pages.
inline constexpr WORD kGeneralPage = 1001;
enum GeneralPageItem : WORD {
  kWordWrapBox = 2030,
  kReturnsVisibleBox = 2031,
  kSpacesVisibleBox = 2032,
  kTabsVisibleBox = 2033,
  kHeaderFooterBox = 2034,
  kPicturesAsFrameBox = 2035,
  kFieldsVisibleBox = 2036,
  kFieldNamesVisibleBox = 2037,
  kFieldBackColourList = 2038,
  kBackColourList = 2039,
  kPopupMenuBox = 2040,
  kInchRadio = 2041,
  kCentimetreRadio = 2042,
  kToolBarBox = 2043,
  kTabBarBox = 2044,
  kRulerBox = 2045,
  kDisplayOnlyBox = 2046,
  kBarsGroup = 2047,
  kPresentationGroup = 2048,
  kBackColourGroup = 2049,
  kBackColourLabel = 2050,
  kFieldBackColourLabel = 2051,
  kUnitGroup = 2052
};

// The margin edits run left, right, top, bottom from 2113, and their labels keep that order from
// 2126, so a margin's label id is its edit id plus 13.
inline constexpr WORD kPrintSpecPage = 1007;
enum PrintSpecPageItem : WORD {
  kDocumentNameEdit = 2110,
  kInchMarginsGroup = 2111,
  kCentimetreMarginsGroup = 2112,
  kLeftMarginEdit = 2113,
  kRightMarginEdit = 2114,
  kTopMarginEdit = 2115,
  kBottomMarginEdit = 2116,
  kOrientationList = 2117,
  kPaperSizeList = 2118,
  kPaperSourceList = 2119,
  kPromptBox = 2120,
  kPaperGroup = 2121,
  kOrientationLabel = 2122,
  kPaperSizeLabel = 2123,
  kPaperSourceLabel = 2124,
  kDocumentNameLabel = 2125,
  kLeftMarginLabel = 2126,
  kRightMarginLabel = 2127,
  kTopMarginLabel = 2128,
  kBottomMarginLabel = 2129
};

}  // namespace richpane
