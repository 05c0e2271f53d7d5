// The caret, selection and line rows read and change a small document as their table says.
#include "text_document_fixture.h"

#include "devices.h"
#include "layout/downward.h"
#include "win32/user_test.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using CaretMessages = TextDocument;

// The engine returns the address of two DWORDs as its result. They are copied out at once, and a
// result of 0 must be ruled out first because the address is read unchecked.
std::pair<DWORD, DWORD> PairAt(LRESULT r) {
  const auto* pair = reinterpret_cast<const DWORD*>(r);
  return {pair[0], pair[1]};
}

// Each case runs in both directions, so the range must come out the same whichever end was set
// first. For (4, 2) and (1, 5) it is the column 1 of the lower end and 5 - 2 = 3 lines; on one
// line it is 8 - 3 = 5 characters and 0 lines.
TEST_F(CaretMessages, SelectionRangePairs) {
  Paragraphs({u"line zero", u"line one", u"line two", u"line three", u"line four", u"line five"});
  struct Case {
    WORD firstColumn;
    DWORD firstLine;
    WORD secondColumn;
    DWORD secondLine;
    std::pair<DWORD, DWORD> range;
  } cases[] = {
      {3, 0, 8, 0, {5, 0}},  // one line: the characters between the ends
      {8, 0, 3, 0, {5, 0}},  // either way round
      {4, 2, 1, 5, {1, 3}},  // the column of the lower end, the lines between
      {1, 5, 4, 2, {1, 3}},
  };
  for (const Case& c : cases) {
    Select(c.firstColumn, c.firstLine, c.secondColumn, c.secondLine);
    LRESULT r = SendMessageW(editor, IWM_GETSELRANGE, 0, 0);
    // Stops here on 0, since PairAt would otherwise read through a null address.
    ASSERT_NE(r, 0);
    EXPECT_EQ(PairAt(r), c.range) << c.firstColumn << "," << c.firstLine;
    // The anchor is the first end as it was set, not the upper one: for the case {8, 0, 3, 0} it
    // is (8, 0).
    EXPECT_EQ(PairAt(SendMessageW(editor, IWM_GETSELANCHOR, 0, 0)),
              (std::pair<DWORD, DWORD>{c.firstColumn, c.firstLine}));
  }
  // The selection record still holds the last case; clearing the flag alone must make both
  // messages answer 0.
  s().stateFlags &= ~kStateSelection;
  EXPECT_EQ(SendMessageW(editor, IWM_GETSELRANGE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETSELANCHOR, 0, 0), 0);
}

// The way is screen pixels to printer pixels to units per inch. 60 + 40 = 100 pixels make 625
// printer pixels at 6.25, and 625 * 1000 / 600 = 1041.67 gives 1041. The negative case gives
// -1041, so the cut is towards zero.
TEST_F(CaretMessages, CaretXInEachUnitTruncatesAsTheInterfaceConverts) {
  PageMetricsRecord record;
  GetPageMetrics(s().deviceIndex, &record);
  // The expected values below hold for this printer and screen pair only, so other metrics end the
  // test here.
  ASSERT_EQ(record.metrics.ratioX, 6250);  // 600-dpi printer over a 96-dpi screen
  ASSERT_EQ(record.metrics.dpiX, 600);
  struct Case {
    LONG x, origin;
    WORD units;
    LRESULT expected;
  } cases[] = {
      {100, 0, 1000, 1041},   {100, 0, 1440, 1500},
      {100, 0, 2540, 2645},   {60, 40, 1000, 1041},  // the horizontal origin counts
      {3, 0, 1000, 30},                              // printer x 18 (not 19): the conversion truncates
      {-100, 0, 1000, -1041},                        // mirrored
  };
  for (const Case& c : cases) {
    // 3 pixels tell the rounding of the first step: 18.75 cut to 18 gives 30 units, while 19 would
    // give 31.
    s().caretX = c.x, s().horizontalOrigin = c.origin, s().unitsPerInch = c.units;
    EXPECT_EQ(SendMessageW(editor, IWM_GETCARETX, 0, 0), c.expected) << c.x << " " << c.units;
  }
}

TEST_F(CaretMessages, LineLengthsAndTexts) {
  Paragraphs({u"abc", u"de"});
  SendMessageW(editor, IWM_CARETTODOCEND, 0, 0);
  ASSERT_EQ(SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"xyzw")), 1);
  for (LONG caretLine : {0, 2}) {
    Caret(0, caretLine);
    EXPECT_EQ(SendMessageW(editor, IWM_GETLINELENGTH, 0, 0), 3);
    EXPECT_EQ(SendMessageW(editor, IWM_GETLINELENGTH, 0, 1), 2);
    EXPECT_EQ(SendMessageW(editor, IWM_GETLINELENGTH, 0, 2), 4) << "the end mark is not counted";
  }

  WCHAR buffer[16] = {};
  Caret(1, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINETEXT, 16, LPARAM(buffer)), 4);  // the terminator counted
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // From column 1 two characters are left, and with the terminator the result is 3.
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINETEXTFROMCARET, 16, LPARAM(buffer)), 3);
  EXPECT_EQ(std::u16string(buffer), u"bc");
  // Without the ready flag the same request, valid a moment ago, answers 0.
  s().stateFlags &= ~kStateReady;
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINETEXT, 16, LPARAM(buffer)), 0);
}

// Columns in the text: "say" 0 to 3, "hello_it's" 4 to 14, two blanks at 14 and 15, "world" 16 to
// 21. The underscore and the apostrophe belong to the word, and of the two blanks only the first
// is taken, hence 15 and not 16.
TEST_F(CaretMessages, TheWordAtTheCaretWithAndWithoutItsBlank) {
  Paragraphs({u"say hello_it's  world"});
  struct Case {
    UINT message;
    WORD caret;
    LRESULT result;
    WORD from, to;
  } cases[] = {
      {IWM_SELECTWORDATCARET, 6, 1, 4, 15},  // the word and one blank
      {IWM_SELECTWORD, 6, 1, 4, 14},         // the word alone
      {IWM_SELECTWORDATCARET, 0, 1, 0, 4},
      {IWM_SELECTWORD, 16, 1, 16, 21},  // runs to the line's end
  };
  for (const Case& c : cases) {
    // The previous case leaves its selection behind, so it is dropped before the caret is placed
    // for the next one.
    s().stateFlags &= ~kStateSelection;
    Caret(c.caret, 0);
    EXPECT_EQ(SendMessageW(editor, c.message, 0, 0), c.result) << c.caret;
    EXPECT_EQ(sel()->firstColumn, c.from) << c.caret;
    EXPECT_EQ(sel()->secondColumn, c.to) << c.caret;
    // The caret goes along to the selection's second end, away from the column it was asked at.
    EXPECT_EQ(s().caretColumn, c.to);
    EXPECT_TRUE(s().stateFlags & kStateSelection);
  }
  // At the line's end there is no word to take; display-only without a caret and a field edit refuse.
  s().stateFlags &= ~kStateSelection;
  // Column 21 is just past the last letter of "world"; unlike column 16, it selects nothing.
  Caret(21, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SELECTWORD, 0, 0), 0);
  Caret(6, 0);
  s().modeFlags |= kModeDisplayOnly;
  EXPECT_EQ(SendMessageW(editor, IWM_SELECTWORDATCARET, 0, 0), 0);
  s().modeFlags &= ~kModeDisplayOnly;
  s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(SendMessageW(editor, IWM_SELECTWORD, 0, 0), 0);
  s().stateFlags &= ~kStateFieldEditing;
  // None of the three refusals may leave a selection behind.
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

TEST_F(CaretMessages, AppendParagraphBreaksAtTheEndOfTheCaretLine) {
  Paragraphs({u"abc", u"next"});
  Caret(1, 0);
  const DWORD lines = s().lineCount;
  EXPECT_EQ(SendMessageW(editor, IWM_APPENDPARAGRAPH, 0, 0), 1);
  EXPECT_EQ(s().lineCount, lines + 1);
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 0);
  WCHAR buffer[16] = {};
  Caret(0, 0);
  SendMessageW(editor, IWM_GETLINETEXT, 16, LPARAM(buffer));
  EXPECT_EQ(std::u16string(buffer), u"abc") << "the line keeps all its text";
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINELENGTH, 0, 1), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINELENGTH, 0, 2), 4);
  EXPECT_EQ(StoreFaults(), "");
}

// The selected "ab" is not replaced. The selection is only dropped, and the tab goes in at the
// caret's column 2.
TEST_F(CaretMessages, InsertTabDropsTheSelectionFirst) {
  Paragraphs({u"abcd"});
  Caret(2, 0);
  Select(0, 0, 2, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_INSERTTAB, 0, 0), 1);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  WCHAR buffer[16] = {};
  Caret(0, 0);
  SendMessageW(editor, IWM_GETLINETEXT, 16, LPARAM(buffer));
  EXPECT_EQ(std::u16string(buffer), u"ab\tcd");
  EXPECT_EQ(StoreFaults(), "");
}

TEST_F(CaretMessages, ReplayedKeysReachTheHandlersWithoutTheOfferToTheParent) {
  Restart(0x100 | 0x200);  // input offers and undo
  s().modeFlags |= kModeInputNotifications;
  // With this answer an offered character would be lost, so "xy" arriving in the text shows,
  // besides the missing notification, that the parent was not asked.
  Recorded().answers[IWN_CHAR] = 1;  // a parent that would swallow real characters
  EXPECT_EQ(SendMessageW(editor, IWM_CHAR, u'x', 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_CHAR, u'y', 0), 0);
  EXPECT_FALSE(Told(IWN_CHAR));
  WCHAR buffer[16] = {};
  SendMessageW(editor, IWM_GETLINETEXT, 16, LPARAM(buffer));
  EXPECT_EQ(std::u16string(buffer).substr(0, 2), u"xy");
  EXPECT_EQ(s().caretColumn, 2);

  // Home takes the caret from column 2 back to 0, and this key is not offered to the parent
  // either.
  EXPECT_EQ(SendMessageW(editor, IWM_KEYDOWN, VK_HOME, 0), 0);
  EXPECT_EQ(s().caretColumn, 0);
  EXPECT_FALSE(Told(IWN_KEYDOWN));

  // There must be a step to undo, or the text check after Alt+Backspace would mean nothing.
  ASSERT_NE(SendMessageW(editor, IWM_GETUNDOKIND, 0, 0), -1);
  // Alt is given in both places: as the key's state and as bit 29 of lParam, the context code of a
  // system key message.
  qv::user::SetKeyDown(VK_MENU, true);
  EXPECT_EQ(SendMessageW(editor, IWM_SYSKEYDOWN, VK_BACK, 0x20000000), 0) << "Alt+Backspace undoes one step";
  qv::user::SetKeyDown(VK_MENU, false);
  SendMessageW(editor, IWM_GETLINETEXT, 16, LPARAM(buffer));
  // Holds whether the undone step covered one of the two characters or both.
  EXPECT_NE(std::u16string(buffer).substr(0, 2), u"xy");
  EXPECT_EQ(StoreFaults(), "");
}

}  // namespace
