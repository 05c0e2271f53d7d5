// Templates and control ids of the control's own dialogs: 1800 "Paragraph", 2000 "Find" and
// 2100 "Replace", the sheet pages 1002
// "Bitmap", 1003 "Input Field", 1004 "Compute" and 1005 "Selected Text".
#pragma once
#include "windows.h"

namespace richpane {

// Styles the items of the templates share: visible, a tab stop, a check box.
namespace item_styles {
inline constexpr DWORD V = WS_VISIBLE, Tab = WS_VISIBLE | WS_TABSTOP, kCheck = Tab | BS_AUTOCHECKBOX;
}  // namespace item_styles

inline constexpr WORD kParagraphDialog = 1800;
enum ParagraphDialogItem : WORD {
  kParaLeft = 1801,
  kParaRight = 1802,
  kParaFirstLine = 1803,
  kAlignLeft = 1804,
  kAlignRight = 1805,
  kAlignCentered = 1806,
  kAlignJustify = 1807,
  kTabDelete = 1808,
  kTabAdd = 1809,
  kTabDeleteAll = 1810,
  kTabTypeLeft = 1811,
  kTabTypeRight = 1812,
  kTabTypeCentered = 1813,
  kTabTypeDecimal = 1814,
  kStandardTab = 1815,
  kTabBox = 1816,
  kSpacingSingle = 1817,
  kSpacingOneAndHalf = 1818,
  kSpacingDouble = 1819
};

inline constexpr WORD kReplaceFontDialog = 600;
enum ReplaceFontDialogItem : WORD {
  kFontBold = 601,
  kFontColours = 602,
  kFontFace = 603,
  kFontItalic = 604,
  kFontSample = 605,
  kFontSize = 606,
  kFontStrikeout = 607,
  kFontUnderline = 608,
  kFontScreenFonts = 609
};

inline constexpr WORD kFindDialog = 2000, kReplaceDialog = 2100;
enum FindDialogItem : WORD {
  kFindText = 2001,
  kFindDirection = 2002,
  kFindMatchCase = 2003,
  kReplaceText = 2005,
  kFindWholeWordsBox = 2006,
  kFindNextButton = 2007,
  kReplaceButton = 2008,
  kReplaceAllButton = 2009,
  kFindWhatLabel = 2010,
  kReplaceWithLabel = 2011,
  kFindSearchLabel = 2012
};

inline constexpr WORD kPicturePage = 1002;
enum PicturePageItem : WORD {
  kOriginalSize = 2012,
  kResizable = 2013,
  kResizableRatio = 2014,
  kPictureWidth = 2016,
  kPictureHeight = 2017,
  kPictureX = 2018,
  kPictureY = 2019
};

inline constexpr WORD kSelectedTextPage = 1005;
enum SelectedTextPageItem : WORD { kAlignmentLabel = 540, kAlignmentList = 2006 };

// The field pages: 1003 for an input field, 1004 (the same ids and the expression) for a computed field.
inline constexpr WORD kInputFieldPage = 1003, kComputePage = 1004;
enum FieldPageItem : WORD {
  kFieldFixedSize = 2003,
  kFieldWidth = 2004,
  kFieldWidthLabel = 2005,
  kFieldAlignmentList = 2006,
  kFieldAlignmentLabel = 2007,
  kFieldMultiLineBox = 2009,
  kFieldName = 2010,
  kFieldDataValue = 2011,
  kExpression = 2022,
  kExpressionMore = 2023,
  kExpressionVerify = 2025,
  kFieldNameLabel = 2053,
  kFieldDataLabel = 2054,
  kExpressionLabel = 2055
};

}  // namespace richpane
