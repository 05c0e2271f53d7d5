// The font lists as the tool bar and the Replace Font dialog read them.
#pragma once
#include "document_records.h"
#include "font_lists.h"

#include <string>
#include <vector>

namespace richpane {

// Where a face row of the lists draws its icon and its name, from the row's left.
inline constexpr int kIconLeft = 4, kNameLeft = 20;
std::vector<FaceListRow> Faces(const FontChoiceLists& l);
std::vector<SizeListRow> Sizes(const FontChoiceLists& l);
void FreeBlock(HGLOBAL& block, WORD& count);
// The row of the face named exactly so, -1 when absent.
int FindFace(const FontChoiceLists& l, const WCHAR* name);
// The standard sizes are listed for a continuously scaling printer or a face that is not raster.
bool StandardSizes(const FontChoiceLists& l);
// The format keeps its weight, italic, underline and strike-out through a new description.
void TakeFont(CharFormat& format, const LOGFONTW& font);
void SetFaceName(CharFormat& format, const WCHAR* name);
// Information context of the default printer, or null.
HDC CreateDefaultPrinterIC();

}  // namespace richpane
