// Painting documents: the lines inside the clip box with their text, tabs, fields and marks,
// checked through the recorded calls, and pictures of painted windows.
#include "paint_fixture.h"

#include "font_table.h"

using namespace richpane;
using namespace richpane::editor_test;
using qv::gdi::DrawnItem;

namespace {

class DocumentPainting : public PaintFixture {};

TEST_F(DocumentPainting, MixedFacesSizesColoursAndStyles) {
  WORD big = Font(u"Times New Roman", 72), bold = Font(u"Arial", 40, kStyleBold), small = Font(u"Arial", 32);
  CellPos first = Paragraph(u"Plain ", {kRunText, 0, 0, 0});
  Append(first, u"bold ", {kRunText, kStyleBold, 4, bold});
  Append(first, u"Big", {kRunText, 0, 2, big});
  Append(first, u" up", {kRunText, kStyleRaised, 1, small});
  Append(first, u" down", {kRunText, kStyleLowered, 3, small});
  Paragraph(u"Second line", {kRunText, kStyleItalic | kStyleUnderline, 0, 0});
  LayOut();
  HDC dc = Canvas();
  auto items = Paint(dc);
  WritePicture(dc, "paint_mixed.png");
  auto texts = Calls(items, "ExtTextOutW");
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0].text, u"Plain ");
  EXPECT_EQ(texts[1].text, u"bold ");
  EXPECT_EQ(texts[2].text, u"Big");
}

}  // namespace
