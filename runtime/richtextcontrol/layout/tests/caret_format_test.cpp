/*
 * Puts the caret at chosen places in small documents built through the store, and checks the
 * format fields that UpdateCaretFormat leaves in the edit state and the reports it sends. At
 * clears the received reports before it runs the update, so Received and Sent show that one update
 * alone. The fields stay in s from one update to the next and reports follow from the differences,
 * so the order of the At calls in a test matters.
 */
#include "caret_format.h"

#include "font_table.h"
#include "layout/downward.h"
#include "../../store/tests/store_fixture.h"

#include <algorithm>

namespace richpane {
namespace {

class CaretFormat : public store_test::StoreFixture {
 protected:
  void At(CellPos line, WORD column, BOOL examine = 1) {
    s.caretLineBlock = line.block, s.caretLineOffset = line.offset, s.caretColumn = column;
    store_test::Received().clear();
    UpdateCaretFormat(EngineContext{window, &d, &s, &heap, &data->selection}, 0, line.block, line.offset, examine, 0);
  }
  static bool Sent(WPARAM code) {
    const auto& r = store_test::Received();
    return std::find(r.begin(), r.end(), code) != r.end();
  }
  TextHandle Attributes() {
    TextHandle h = TextHeapAlloc(&heap, 2);
    auto* bytes = static_cast<BYTE*>(TextHeapLock(&heap, h));
    bytes[0] = bytes[1] = 0;
    TextHeapUnlock(&heap, h);
    return h;
  }
};

TEST_F(CaretFormat, ANewDocumentTakesTheFormatOfItsLastLine) {
  ReleaseDocumentStore(EngineContext{window, &d, &s, &heap});
  // Planted after the release, so that only the build can bring the spacing back to 0.
  s.caretSpacing = 3;
  ASSERT_EQ(BuildDocumentStore(EngineContext{window, &d, &s, &heap, &data->selection}, nullptr), 1);
  EXPECT_EQ(s.caretSpacing, 0);
  Check();
}

TEST_F(CaretFormat, InsideATabRangeTheCaretKindIsTwo) {
  // "a", the range's opening 2, "bc", its closing 3, "d": the range characters in tab runs.
  CellPos line = AddParagraph(kLastLine, u"a");
  Type(line, 1, u"\x02", {kRunTab, 0, 0, 0});
  Type(line, 2, u"bc", {0, 0, 0, 0});
  Type(line, 4, u"\x03", {kRunTab, 0, 0, 0});
  Type(line, 5, u"d", {0, 0, 0, 0});
  struct Case {
    WORD column, kind;
  };
  // The opening character is at column 1 and the closing one at 4. Columns 2 to 4 therefore lie
  // behind the first and not yet behind the second, while 1 is still before the range and 5 just
  // after it.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, kRunInRange}, Case{3, kRunInRange}, Case{4, kRunInRange}, Case{5, 0},
                 Case{6, 0}}) {
    At(line, c.column);
    EXPECT_EQ(s.caretRunKind, c.kind) << c.column;
    EXPECT_EQ(s.caretColumn, c.column);
    EXPECT_EQ(s.caretWidth, 2);
  }
}

TEST_F(CaretFormat, TheEndMarkAloneTakesTheFormatOfThePreviousLinesEnd) {
  CellPos line = AddParagraph(kLastLine, u"ab", {0, kStyleBold, 3, 0});
  // Cleared first, so that bold and colour 3 can only come from the paragraph before the end mark.
  SetCaretFormat({0, 0, 0, 0});
  At(kLastLine, 0);
  EXPECT_EQ(s.caretStyle, kStyleBold);
  EXPECT_EQ(s.caretColour, 3);
  EXPECT_EQ(s.caretRunKind, 0);
  EXPECT_EQ(s.caretColumn, 0);
  EXPECT_TRUE(Sent(IWN_CHARFORMAT));
  At(line, 0);  // and the line itself starts in its own format
  EXPECT_EQ(s.caretStyle, kStyleBold);
}

TEST_F(CaretFormat, ABackwardSelectionAtARunBoundaryTakesTheFollowingRun) {
  CellPos line = AddParagraph(kLastLine, u"ab", {0, 0, 1, 0});
  Type(line, 2, u"cd", {0, kStyleItalic, 2, 0});
  DWORD number = 0;
  s.stateFlags |= kStateSelection;
  struct Case {
    WORD otherColumn;
    BYTE style, colour;
  };
  // The caret stays at 2, between the runs. With the other end at 4 the selection is "cd" and its
  // italic run counts; with 0 it is "ab" and the run before the caret counts.
  for (Case c : {Case{4, kStyleItalic, 2}, Case{0, 0, 1}}) {
    data->selection = Selection{c.otherColumn, number, 2, number, nullptr};
    At(line, 2);
    EXPECT_EQ(s.caretStyle, c.style) << c.otherColumn;
    EXPECT_EQ(s.caretColour, c.colour) << c.otherColumn;
  }
  s.stateFlags &= ~kStateSelection;
  data->selection = Selection{};
}

TEST_F(CaretFormat, ReportsFollowTheChanges) {
  CellPos line = AddParagraph(kLastLine, u"ab", {0, 0, 0, 0});
  Type(line, 2, u"cd", {0, kStyleBold, 0, 0});
  LineRecord record = Line(line);
  record.paragraphAttributes = Attributes();
  PutLine(line, record);
  At(line, 1);
  EXPECT_TRUE(Sent(IWN_TABSCHANGED));  // a new paragraph record
  At(line, 1);
  EXPECT_TRUE(store_test::Received().empty());  // nothing changed, nothing told
  At(line, 3);                                  // into the bold run
  EXPECT_EQ(store_test::Received(), (std::vector<WPARAM>{IWN_CHARFORMAT, IWN_FORMATCHANGED}));
  record = Line(line);
  // The caret stays in the bold run, so no character report is due; only the alignment bits and
  // the spacing bit differ from the last update.
  record.flags = WORD((record.flags & ~kLineAlignment) | 2);
  record.flags = WORD(record.flags | 0x0100);
  PutLine(line, record);
  At(line, 3);
  EXPECT_EQ(store_test::Received(), (std::vector<WPARAM>{IWN_ALIGNMENT, IWN_FORMATCHANGED, IWN_SPACING}));
  EXPECT_EQ(s.caretAlignment, 2);
  EXPECT_EQ(s.caretSpacing, 1);
}

TEST_F(CaretFormat, AFaceChangeIsReportedAsTheFaceAlone) {
  CellPos line = AddParagraph(kLastLine, u"ab", {0, 0, 0, 0});
  WORD bold = d.fontTable->FindOrAddStyle(kStyleBold);
  ASSERT_NE(bold, 0);
  Type(line, 2, u"cd", {0, 0, 0, bold});
  At(line, 1);
  At(line, 3);
  int changes = d.fontTable->CompareEntries(0, bold);
  EXPECT_EQ(Sent(IWN_FONTFACE), (changes & 1) != 0);
  // A size change is told only when the face stayed the same: changes of 3 give the face alone, 2
  // the size, and 6 the size and the character format.
  EXPECT_EQ(Sent(IWN_FONTSIZE), (changes & 3) == 2);
  EXPECT_EQ(Sent(IWN_CHARFORMAT), (changes & 4) != 0);
  EXPECT_EQ(s.caretFont, bold);
}

}  // namespace
}  // namespace richpane
