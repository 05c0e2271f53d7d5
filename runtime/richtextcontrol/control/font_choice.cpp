// The font lists as the tool bar and the Replace Font dialog read them.
#include "font_choice.h"

#include "qvbase.h"

#include <algorithm>
#include <cstring>

namespace richpane {

namespace {

// Copies the rows out while the block is locked, so the result stays usable after the block is
// freed or filled again. A null handle or a zero count gives an empty vector without a lock.
template <typename Row>
std::vector<Row> RowsOf(HGLOBAL block, WORD count) {
  if (!block || !count) return {};
  auto* rows = static_cast<const Row*>(GlobalLock(block));
  std::vector<Row> copy(rows, rows + count);
  GlobalUnlock(block);
  return copy;
}

}  // namespace

std::vector<FaceListRow> Faces(const FontChoiceLists& l) { return RowsOf<FaceListRow>(l.faces, l.faceCount); }
std::vector<SizeListRow> Sizes(const FontChoiceLists& l) { return RowsOf<SizeListRow>(l.sizes, l.sizeCount); }

// Clears handle and count together, so Faces and Sizes then answer empty lists and a second call
// does nothing.
void FreeBlock(HGLOBAL& block, WORD& count) {
  if (block) GlobalFree(block);
  block = nullptr;
  count = 0;
}

int FindFace(const FontChoiceLists& l, const WCHAR* name) {
  std::vector<FaceListRow> faces = Faces(l);
  for (size_t i = 0; i < faces.size(); ++i)
    if (std::u16string(faces[i].faceName) == name) return int(i);
  return -1;
}

bool StandardSizes(const FontChoiceLists& l) {
  std::vector<SizeListRow> sizes = Sizes(l);
  // Only the first size row is looked at, and an empty list counts as scalable.
  return (l.printerTextCaps & TC_SA_CONTIN) || sizes.empty() || !(sizes[0].fontType & RASTER_FONTTYPE);
}

void TakeFont(CharFormat& format, const LOGFONTW& font) {
  // Face name, height and the other fields come from the new description; only the four style
  // fields are put back.
  LOGFONTW kept = format.font;
  format.font = font;
  format.font.lfWeight = kept.lfWeight;
  format.font.lfItalic = kept.lfItalic;
  format.font.lfUnderline = kept.lfUnderline;
  format.font.lfStrikeOut = kept.lfStrikeOut;
}

void SetFaceName(CharFormat& format, const WCHAR* name) {
  std::memset(format.font.lfFaceName, 0, sizeof format.font.lfFaceName);
  // At most 31 characters are copied over the zeroed field, so a longer name is cut and still ends
  // in a zero.
  std::memcpy(format.font.lfFaceName, name, std::min<size_t>(lstrlenW(name), LF_FACESIZE - 1) * 2);
}

HDC CreateDefaultPrinterIC() {
  WCHAR driver[MAX_PATH] = {}, device[MAX_PATH] = {}, port[MAX_PATH] = {};
  if (!GetDefaultPrinterNames(driver, device, port, MAX_PATH)) return nullptr;
  // The caller releases the context with DeleteDC.
  return CreateICW(driver, device, port, nullptr);
}

}  // namespace richpane
