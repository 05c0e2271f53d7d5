// The pagination rows through an engine window's messages.
#include "paint_fixture.h"

#include "layout/measuring.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

constexpr UINT IWM_GETPAGEINFO = 1124, IWM_GETDOCHEIGHT = 1130, IWM_PAGINATE = 1303, IWM_GETLINEHEIGHT = 1357,
               IWM_GETHEIGHTFROMCARET = 1358, IWM_GOTOPAGE = 1379, IWM_PAGINATESTEP = 1600,
               IWM_SETHEADFOOTHEIGHT = 1603;

class PageMessages : public PaintFixture {
 protected:
  // Six one-line paragraphs, three to a page of `textHeight`.
  void SixLines() {
    for (int i = 0; i < 6; ++i) Paragraph(u"line");
    LayOut(0);
    line = LONG(SendMessageW(editor, IWM_GETLINEHEIGHT, 0, 0));
    ASSERT_GT(line, 0);
    s().textHeight = WORD(3 * line);
  }
  LONG line = 0;
};

TEST_F(PageMessages, PaginateCountsPagesAndGoToPageMovesTheCaret) {
  SixLines();
  EXPECT_EQ(SendMessageW(editor, IWM_GETDOCHEIGHT, 0, 0), 6 * line);
  EXPECT_EQ(SendMessageW(editor, IWM_PAGINATE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), (2 << 16) | 0);
  SendMessageW(editor, IWM_GOTOPAGE, 2, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), (2 << 16) | 1);
  EXPECT_EQ(s().caretLine, 3u);
  EXPECT_EQ(SendMessageW(editor, IWM_GETHEIGHTFROMCARET, 0, 0), 0);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(PageMessages, TheBandsHeightsComeFromTheEditorsNamed) {
  SixLines();
  HWND band = Editor();
  View other(band);
  store_test::AddParagraphToStore(band, &other.data->document, &other.s(), other.s().heap, kLastLine, u"head");
  HWND bands[2] = {band, nullptr};
  SendMessageW(editor, IWM_PAGINATE, 0, LPARAM(bands));
  EXPECT_EQ(s().pagination.bodyHeight, 2 * line);
  EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), (3 << 16) | 0);
  SendMessageW(editor, IWM_SETHEADFOOTHEIGHT, 0, MAKELPARAM(5, 7));
  EXPECT_EQ(s().pagination.bodyHeight, 3 * line - 12);
  EXPECT_EQ(s().pagination.progressStep, 1);
}

TEST_F(PageMessages, ThePaginationRowsAreRefusedWhileAFieldIsEdited) {
  SixLines();
  s().stateFlags |= kStateFieldEditing;
  SendMessageW(editor, IWM_PAGINATE, 0, 0);
  SendMessageW(editor, IWM_PAGINATESTEP, 0, 0);
  s().stateFlags &= ~kStateFieldEditing;
  EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), (1 << 16) | 0);
}

}  // namespace
