// The caret format, font and colour reads, and the line and paragraph flags, through their
// engine messages.
#include "paint_fixture.h"

#include "colour_table.h"
#include "font_table.h"
#include "layout/paragraph_flags.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Drives the engine's format messages on four one-word paragraphs and checks both the answers and
// the state behind them. SetUp stores the paragraphs' cell positions in lines, and Flags reads the
// masked flags back in that order, so an expected vector shows which lines a message reached and
// which it left alone. Messages without a selection act at the caret, which LayOut places, while
// the selection tests set their range with SelectLaidOut. Several tests change engine state
// directly to reach a mode, and Check verifies that the document store is still consistent after
// edits.
class FormatMessages : public PaintFixture {
 protected:
  void SetUp() override {
    PaintFixture::SetUp();
    for (const char16_t* text : {u"one", u"two", u"three", u"four"}) lines.push_back(Paragraph(text));
    LayOut(0);
  }
  void Check() { EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), ""); }
  std::vector<WORD> Flags(WORD mask) {
    std::vector<WORD> flags;
    for (CellPos pos : lines) flags.push_back(WORD(Line(pos).flags & mask));
    return flags;
  }
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
  LONGLONG DocumentHeight() { return LONGLONG(ULONGLONG(s().documentHeightHigh) << 32 | s().documentHeightLow); }
  std::vector<CellPos> lines;
};

// Valid indices run from 0 to count - 1, and the count itself answers -1. 0xFFFF is no index but
// asks for the colour at the caret.
TEST_F(FormatMessages, ColourValuesUpToTheCount) {
  const WORD count = s().colourCount;
  ASSERT_GT(count, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETCOLORVALUE, count - 1, 0), LRESULT(ColourAt(d(), &s(), BYTE(count - 1))));
  EXPECT_EQ(SendMessageW(editor, IWM_GETCOLORVALUE, count, 0), -1);
  // Colour 1 is set so that the caret's answer comes from another entry than index 0.
  s().caretColour = 1;
  EXPECT_EQ(SendMessageW(editor, IWM_GETCOLORVALUE, 0xFFFF, 0), LRESULT(ColourAt(d(), &s(), 1)));
  // An embedded object entered in the protected-field state answers with its own colour.
  ObjectHead object{0, 2, 0};
  s().caretObject = &object;
  // With this bit set the object's colour 2 overrides the requested index 0. Once it is cleared,
  // index 0 is answered as usual although caretObject still points to the object.
  s().modeFlags |= 0x0080;
  EXPECT_EQ(SendMessageW(editor, IWM_GETCOLORVALUE, 0, 0), LRESULT(ColourAt(d(), &s(), 2)));
  s().modeFlags &= ~0x0080;
  EXPECT_EQ(SendMessageW(editor, IWM_GETCOLORVALUE, 0, 0), LRESULT(ColourAt(d(), &s(), 0)));
  // The object lives on this test's stack, so the engine must not keep the pointer after the test
  // returns.
  s().caretObject = nullptr;
}

// Before font mode is switched on even the valid index 0 answers 0. Afterwards it answers the
// stored metric, and an index equal to the font count still answers 0.
TEST_F(FormatMessages, FontMetricOnlyInFontMode) {
  const WORD fonts = WORD(d()->fontTable->count);
  FontMetrics* m = d()->fontTable->GetMetrics(0);
  // A recognisable value is planted in the metrics so that the later answer can be traced to this
  // field.
  LONG given = m->screenFontGiven = 1234;
  d()->fontTable->UnlockMetrics(0);
  for (WPARAM index : {WPARAM(0), WPARAM(0xFFFF), WPARAM(fonts)})
    EXPECT_EQ(SendMessageW(editor, IWM_GETFONTMETRIC, index, 0), 0);
  SendMessageW(editor, IWM_SETFONTMODE, 1, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFONTMETRIC, 0, 0), given);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFONTMETRIC, fonts, 0), 0);
}

// 0xFFFF stands for the caret's font in these messages, and an index equal to the font count is
// refused with 0.
TEST_F(FormatMessages, FontDescriptionsAndHandles) {
  CharFormat screen{}, printer{};
  EXPECT_EQ(SendMessageW(editor, IWM_GETSCREENFONTDESC, 0xFFFF, LPARAM(&screen)), 1);
  EXPECT_EQ(screen.size, WORD(d()->fontTable->EntryAt(s().caretFont).size));
  EXPECT_NE(screen.font.lfFaceName[0], 0);
  HDC display = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  // A font is created from the returned description and GDI is asked which face it really
  // selected. Equal names show that the description already holds the realised face and not one
  // that GDI would substitute.
  HFONT font = CreateFontIndirectW(&screen.font);
  HGDIOBJ old = SelectObject(display, font);
  WCHAR realised[LF_FACESIZE] = {};
  GetTextFaceW(display, LF_FACESIZE, realised);
  // A GDI font must be out of the device context before it is deleted.
  SelectObject(display, old);
  DeleteObject(font);
  DeleteDC(display);
  EXPECT_EQ(std::u16string(screen.font.lfFaceName), std::u16string(realised));
  EXPECT_EQ(SendMessageW(editor, IWM_GETSCREENFONTDESC, d()->fontTable->count, LPARAM(&screen)), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFONTDESC, 0xFFFF, LPARAM(&printer)), 1);
  EXPECT_EQ(printer.size, screen.size);
  // The handle belongs to the caller, which has to delete it. With 2 in lParam no handle is made.
  HFONT handle = HFONT(SendMessageW(editor, IWM_CREATEFONTHANDLE, 0xFFFF, 1));
  ASSERT_NE(handle, nullptr);
  DeleteObject(handle);
  EXPECT_EQ(SendMessageW(editor, IWM_CREATEFONTHANDLE, 0xFFFF, 2), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFONTINDEX, 0, 0), s().caretFont);
}

// Editable is the inverse of kLineProtected: wParam 0 sets the flag on the caret's line and 1
// clears it. Changing protection does not mark the document modified.
TEST_F(FormatMessages, LineProtectionSetAndRead) {
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINEEDITABLE, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_SETLINEEDITABLE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINEEDITABLE, 0, 0), 0);
  EXPECT_EQ(Flags(kLineProtected), (std::vector<WORD>{kLineProtected, 0, 0, 0}));
  EXPECT_FALSE(s().stateFlags & kStateModified);
  EXPECT_EQ(SendMessageW(editor, IWM_SETLINEEDITABLE, 1, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINEEDITABLE, 0, 0), 1);
}

// The two line-end flags exclude each other, so after each pass the whole mask holds exactly one
// of them on all four lines.
TEST_F(FormatMessages, AllLineEndsBothWays) {
  EXPECT_EQ(SendMessageW(editor, IWM_SETALLLINEENDS, 0, 0), 0);
  // Round brackets make four copies of the flag; braces would make a vector of two elements, 4 and
  // the flag.
  EXPECT_EQ(Flags(kLineEndMask), std::vector<WORD>(4, kLineEndNotParagraph));
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINEENDFLAG8, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_ISPARAGRAPHEND, 0, 0), 0);
  EXPECT_TRUE(s().stateFlags & kStateModified);
  EXPECT_EQ(SendMessageW(editor, IWM_SETALLLINEENDS, 1, 0), 0);
  EXPECT_EQ(Flags(kLineEndMask), std::vector<WORD>(4, kLineParagraphEnd));
  EXPECT_EQ(SendMessageW(editor, IWM_ISPARAGRAPHEND, 0, 0), 1);
  Check();
}

// 2 has bit zero clear, so the flag reads 0; 3 has it set, so the flag reads 1 and not 3.
TEST_F(FormatMessages, ModeFlag13TakesBitZeroOnly) {
  EXPECT_EQ(SendMessageW(editor, IWM_SETMODEFLAG13, 2, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETMODEFLAG13, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, 1469, 3, 0), 0);
  EXPECT_EQ(SendMessageW(editor, 1468, 0, 0), 1);
}

// Mode 1 adds bits: of 0xFFFF just 0x3303 is taken, which joins the kept 0x0010 to give 0x3313.
// Mode 2 removes the given flags. Mode 3 replaces the alignment in 0x0003, so 0x0302 becomes
// 0x0301, and mode 4 the spacing in 0x0300, so it becomes 0x0102. Mode 5 changes nothing.
TEST_F(FormatMessages, ParagraphFlagBitsByMode) {
  struct Case {
    WORD flags, value;
    int mode;
    WORD expected;
  };
  const Case cases[] = {
      {0x1013, 0x2201, 0, 0x2211},  // alignment, spacing and both flags from the value; others kept
      {0x0010, 0xFFFF, 1, 0x3313}, {0x3313, 0x1000, 2, 0x2313},  // protection cleared, alignment and spacing untouched
      {0x0302, 0x0001, 3, 0x0301}, {0x0302, 0x0103, 4, 0x0102}, {0x0302, 0xFFFF, 5, 0x0302},
  };
  for (const Case& c : cases) EXPECT_EQ(SetParagraphFlagBits(c.flags, c.value, c.mode), c.expected) << c.mode;
}

TEST_F(FormatMessages, ASelectionEndingAtColumnZeroLeavesItsLastLine) {
  SelectLaidOut(0, 1, 2, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SETSELEDITABLE, 0, 0), 1);
  EXPECT_EQ(Flags(kLineProtected), (std::vector<WORD>{kLineProtected, kLineProtected, 0, 0}));
  Check();
  // The first end below the caret, and the flag set on the selection.
  SelectLaidOut(3, 2, 1, 1);
  EXPECT_EQ(SendMessageW(editor, IWM_SETSELLINEFLAG13, 1, 0), 1);
  EXPECT_EQ(Flags(kLineHostHidden), (std::vector<WORD>{0, kLineHostHidden, kLineHostHidden, kLineHostHidden}));
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINEFLAG13, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_SETSELEDITABLE, 1, 0), 1);
  EXPECT_EQ(Flags(kLineProtected), (std::vector<WORD>{kLineProtected, 0, 0, 0}));
  // Without a selection both messages answer 0 and do not fall back to the caret's line.
  s().stateFlags &= ~kStateSelection;
  EXPECT_EQ(SendMessageW(editor, IWM_SETSELEDITABLE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SETSELLINEFLAG13, 0, 0), 0);
  EXPECT_EQ(Flags(kLineHostHidden), (std::vector<WORD>{0, kLineHostHidden, kLineHostHidden, kLineHostHidden}));
}

TEST_F(FormatMessages, AlignmentAndSpacingReachTheWholeCaretParagraph) {
  SetFlags(lines[1], kLineEndNotParagraph, kLineParagraphEnd);  // lines 1 and 2 are one paragraph
  LayOut(2);
  EXPECT_EQ(SendMessageW(editor, IWM_SETALIGNMENT, 6, 0), 0);  // wParam & 3
  EXPECT_EQ(Flags(kLineAlignment), (std::vector<WORD>{0, 2, 2, 0}));
  EXPECT_EQ(SendMessageW(editor, IWM_GETALIGNMENT, 0, 0), 2);
  // Spacing changes line heights, and the document keeps a running total of them. The heights are
  // saved first so that the growth summed over the lines can be compared with the growth of that
  // total.
  std::vector<LONG> heights;
  for (CellPos pos : lines) heights.push_back(HeightOf(pos));
  LONGLONG before = DocumentHeight();
  EXPECT_EQ(SendMessageW(editor, IWM_SETSPACING, 2, 0), 0);
  EXPECT_EQ(Flags(kLineSpacing), (std::vector<WORD>{0, 0x200, 0x200, 0}));
  EXPECT_EQ(SendMessageW(editor, IWM_GETSPACING, 0, 0), 2);
  LONGLONG grown = 0;
  for (size_t i = 0; i < lines.size(); ++i) grown += HeightOf(lines[i]) - heights[i];
  EXPECT_GT(grown, 0);
  EXPECT_EQ(DocumentHeight() - before, grown);
  Check();
  // Not while a field is edited in place.
  s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(SendMessageW(editor, IWM_SETALIGNMENT, 1, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SETSPACING, 0, 0), 0);
  s().stateFlags &= ~kStateFieldEditing;
  // The messages answer 0 when they work as well as when they refuse, so the unchanged flags are
  // the proof of refusal.
  EXPECT_EQ(Flags(kLineAlignment | kLineSpacing), (std::vector<WORD>{0, 0x202, 0x202, 0}));
}

// The toggle answers 1 when it sets a break and 0 when it removes one. The page count goes from
// pages to pages + 1, stays there for the line that already ended a page, and returns to pages on
// removal.
TEST_F(FormatMessages, APageBreakToggledAfterTheCaretLine) {
  const WORD pages = s().pageCount;
  EXPECT_EQ(SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0), 1);
  EXPECT_EQ(Flags(LINE_PAGEBREAK), (std::vector<WORD>{LINE_PAGEBREAK, 0, 0, 0}));
  EXPECT_EQ(s().pageCount, pages + 1);
  EXPECT_EQ(s().caretLine, 1);  // the caret moved down a line
  EXPECT_TRUE(s().stateFlags & kStateModified);
  Check();
  EXPECT_EQ(SendMessageW(editor, IWM_HASPAGEBREAK, 0, 0), 0);
  SetFlags(lines[1], LINE_PAGEEND);  // a line that ends a computed page keeps the count
  EXPECT_EQ(SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0), 1);
  EXPECT_EQ(s().pageCount, pages + 1);
  // The break replaces the computed page end, so a line does not carry both flags.
  EXPECT_EQ(Line(lines[1]).flags & (LINE_PAGEBREAK | LINE_PAGEEND), LINE_PAGEBREAK);
  LayOut(0);
  EXPECT_EQ(SendMessageW(editor, IWM_HASPAGEBREAK, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0), 0);
  EXPECT_EQ(s().pageCount, pages);
  Check();
}

}  // namespace
