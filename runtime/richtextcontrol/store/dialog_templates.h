// Templates and control ids of the control's own dialogs: 1800 "Paragraph".
#pragma once
#include "windows.h"

namespace richpane {

inline constexpr WORD kParagraphDialog = 1800;
enum ParagraphDialogItem : WORD {
  kParaLeft = 1801, kParaRight = 1802, kParaFirstLine = 1803,
  kAlignLeft = 1804, kAlignRight = 1805, kAlignCentered = 1806, kAlignJustify = 1807,
  kTabDelete = 1808, kTabAdd = 1809, kTabDeleteAll = 1810,
  kTabTypeLeft = 1811, kTabTypeRight = 1812, kTabTypeCentered = 1813, kTabTypeDecimal = 1814,
  kStandardTab = 1815, kTabBox = 1816,
  kSpacingSingle = 1817, kSpacingOneAndHalf = 1818, kSpacingDouble = 1819
};

}  // namespace richpane
