// The pagination rows through an engine window's messages.
#include "paint_fixture.h"

#include "layout/measuring.h"
#include "layout/engine_message_ids.h"

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Sends messages to an engine window and checks the replies against its state. SixLines gives the
// pagination tests round numbers by making a page three measured lines high, and must run before
// `line` is used. Page info packs the page count in the high word and a zero-based current page in
// the low word, while IWM_GOTOPAGE counts from one. Later tests use the same fixture for hidden
// lines, display-only mode, measuring and wrapping.
class PageMessages : public PaintFixture {
 protected:
  // Six one-line paragraphs, three to a page of `textHeight`.
  void SixLines() {
    for (int i = 0; i < 6; ++i) Paragraph(u"line");
    LayOut(0);
    line = LONG(SendMessageW(editor, IWM_GETLINEHEIGHT, 0, 0));
    // A zero height would make every expected multiple of it zero, and the page height too.
    ASSERT_GT(line, 0);
    s().textHeight = WORD(3 * line);
  }
  // Zero until SixLines has measured it.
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
  // The caret is on the first line of its page, so the height is zero although three lines precede
  // it in the document.
  EXPECT_EQ(SendMessageW(editor, IWM_GETHEIGHTFROMCARET, 0, 0), 0);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

// A document typed into a new window and never paginated: going to a page paginates as far as
// it needs and comes back, whatever page break was typed in.
TEST_F(PageMessages, GoingToAPageOfADocumentNeverPaginated) {
  struct Case {
    LONG breakAfter;  // -1: no page break
    WORD target;
    LRESULT pageInfo;
    DWORD caretLine;
  } cases[] = {
      {-1, 2, (1 << 16) | 0, 0},  // one page only
      {0, 2, (2 << 16) | 1, 1},
      {2, 2, (2 << 16) | 1, 3},  // the second page holds the end mark alone
      {2, 1, (2 << 16) | 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a new window, so no pagination carries over from the case before. The data
    // pointer belongs to the window and has to be fetched again with it.
    DestroyWindow(editor);
    editor = Editor();
    data = View(editor).data;
    for (const char16_t* text : {u"one", u"two", u"three"}) {
      for (const char16_t* ch = text; *ch; ++ch) SendMessageW(editor, WM_CHAR, *ch, 0);
      SendMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
    }
    // Three Returns make three ended lines plus the empty one after them.
    ASSERT_EQ(s().lineCount, 4u);
    if (c.breakAfter >= 0) {
      SendMessageW(editor, IWM_SETCARETPOS, 0, c.breakAfter);
      SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0);
    }
    // Back to the top, so that the caret line checked below is the work of IWM_GOTOPAGE and not of
    // placing the break.
    SendMessageW(editor, IWM_SETCARETPOS, 0, 0);
    {
      // The inner scope ends the deadline when this one message returns, leaving the checks
      // outside it.
      Deadline deadline("IWM_GOTOPAGE");
      SendMessageW(editor, IWM_GOTOPAGE, c.target, 0);
    }
    EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), c.pageInfo) << c.breakAfter << " " << c.target;
    EXPECT_EQ(s().caretLine, c.caretLine) << c.breakAfter << " " << c.target;
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  }
}

TEST_F(PageMessages, TheBandsHeightsComeFromTheEditorsNamed) {
  SixLines();
  HWND band = Editor();
  View other(band);
  store_test::AddParagraphToStore(EngineContext{band, &other.data->document, &other.s(), other.s().heap}, kLastLine,
                                  u"head");
  // The second handle is null, so only the first band takes height from the page.
  HWND bands[2] = {band, nullptr};
  SendMessageW(editor, IWM_PAGINATE, 0, LPARAM(bands));
  // One line of band leaves two of the three for the body, and six lines at two to a page make
  // three pages.
  EXPECT_EQ(s().pagination.bodyHeight, 2 * line);
  EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), (3 << 16) | 0);
  SendMessageW(editor, IWM_SETHEADFOOTHEIGHT, 0, MAKELPARAM(5, 7));
  // The heights given directly replace the band's: 5 + 7 = 12 comes off the full three lines.
  EXPECT_EQ(s().pagination.bodyHeight, 3 * line - 12);
  EXPECT_EQ(s().pagination.progressStep, 1);
}

TEST_F(PageMessages, ThePaginationRowsAreRefusedWhileAFieldIsEdited) {
  SixLines();
  s().stateFlags |= kStateFieldEditing;
  SendMessageW(editor, IWM_PAGINATE, 0, 0);
  SendMessageW(editor, IWM_PAGINATESTEP, 0, 0);
  s().stateFlags &= ~kStateFieldEditing;
  // Still one page. Had either message been carried out to the end, the six lines would have made
  // two.
  EXPECT_EQ(SendMessageW(editor, IWM_GETPAGEINFO, 0, 0), (1 << 16) | 0);
}

}  // namespace

namespace {

TEST_F(PageMessages, HidingHiddenLinesMovesTheCaretToTheNextVisibleLine) {
  CellPos first = Paragraph(u"one"), hidden = Paragraph(u"two"), third = Paragraph(u"three");
  LayOut(1);
  // The flags are set after LayOut, and the laid-out flag is given again along with the hidden
  // one.
  SetFlags(hidden, kLineHidden | kLineLaidOut);
  SetFlags(first, kLineLaidOut);
  SetFlags(third, kLineLaidOut);
  SendMessageW(editor, IWM_SETVISIBLELINES, 1, 0);
  EXPECT_TRUE(s().displayFlags & 0x0200);
  EXPECT_EQ(s().caretLine, 1u);
  s().stateFlags |= kStateFieldEditing;
  SendMessageW(editor, IWM_SETVISIBLELINES, 0, 0);  // refused
  EXPECT_TRUE(s().displayFlags & 0x0200);
  s().stateFlags &= ~kStateFieldEditing;
  SendMessageW(editor, IWM_SETVISIBLELINES, 0, 0);
  EXPECT_FALSE(s().displayFlags & 0x0200);
  EXPECT_EQ(s().caretLine, 2u);
  // The caret's stored block and offset must move along with its line number, or the two would
  // name different lines.
  EXPECT_EQ((CellPos{s().caretLineBlock, s().caretLineOffset}), third);
}

TEST_F(PageMessages, DisplayOnlyDropsTheSelectionAndTheCaretBringsOnlyTheCaretBack) {
  Paragraph(u"some text");
  LayOut(0);
  SetFocus(editor);
  // Without a visible caret to begin with, its absence after the switch would prove nothing.
  ASSERT_TRUE(s().stateFlags & kStateCaretShown);
  data->selection = Selection{0, 0, 4, 0, nullptr};
  s().stateFlags |= kStateSelection;
  s().selectionMode = 1;
  SendMessageW(editor, IWM_SETREADONLY, 1, 0);
  EXPECT_TRUE(s().modeFlags & kModeDisplayOnly);
  EXPECT_FALSE(s().stateFlags & (kStateSelection | kStateCaretShown));
  EXPECT_EQ(s().selectionMode, 0);
  // Leaving the mode restores the caret, but the selection was dropped for good on entering it.
  SendMessageW(editor, IWM_SETREADONLY, 0, 0);
  EXPECT_FALSE(s().modeFlags & kModeDisplayOnly);
  EXPECT_TRUE(s().stateFlags & kStateCaretShown);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

TEST_F(PageMessages, ACaretKeptInDisplayOnlyModeStays) {
  Paragraph(u"text");
  LayOut(0);
  SetFocus(editor);
  // Set before the mode is entered, since that is when the caret would otherwise be hidden.
  s().modeFlags |= kModeCaretWhenDisplayOnly;
  SendMessageW(editor, IWM_SETREADONLY, 1, 0);
  EXPECT_TRUE(s().stateFlags & kStateCaretShown);
}

}  // namespace

namespace {

TEST_F(PageMessages, TheCaretParagraphIsMeasuredWithItsAlignmentSetAside) {
  CellPos line = Paragraph(u"abc");
  LayOut(0);
  SetFlags(line, 2);  // centred
  // In an area this wide, centring would push the text far to the right, so an offset counted into
  // the measurement would show.
  s().textWidth = 30000;
  FontMetrics* m = d()->fontTable->GetMetrics(0);
  const LONG width =
      m->half[kPrinterHalf].widths[u'a'] + m->half[kPrinterHalf].widths[u'b'] + m->half[kPrinterHalf].widths[u'c'];
  // The width has been summed by now; the metrics are not touched after this unlock.
  d()->fontTable->UnlockMetrics(0);
  EXPECT_EQ(SendMessageW(editor, IWM_MEASUREPARAGRAPH, 0, 0), width);
  // Setting the alignment aside is temporary: the line must still be centred afterwards.
  EXPECT_EQ(Line(line).flags & kLineAlignment, 2);
}

}  // namespace

namespace {

TEST_F(PageMessages, ParagraphsWrapAtTheWindowsWidth) {
  Paragraph(
      u"The engine keeps each paragraph filled to the width of its text area, breaking after the last "
      u"blank that fits on the line.");
  Paragraph(u"A second paragraph starts on a line of its own and wraps the same way when the window is narrow.");
  LayOut(0);
  s().displayFlags |= 0x0002;                        // word wrap
  SendMessageW(editor, IWM_SETTEXTWIDTHMILS, 0, 0);  // 0: as wide as the window
  // Only two paragraphs were added, so this many lines shows that they wrapped.
  EXPECT_GE(s().lineCount, 5u);
  HDC dc = Canvas();
  auto texts = Calls(Paint(dc), "ExtTextOutW");
  // With no text calls recorded, the loop below would pass without checking anything.
  ASSERT_FALSE(texts.empty());
  for (const auto& t : texts) EXPECT_LE(t.rect.right, kWidth) << std::string(t.text.begin(), t.text.end());
  WritePicture(dc, "wrapped_paragraphs.png");
}

}  // namespace
