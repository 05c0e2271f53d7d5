// The character-format commands through their engine messages on documents written with the
// store's operations.
#include "paint_fixture.h"

#include "char_format.h"
#include "font_table.h"
#include "layout/downward.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using store_test::Shape;

// Adds to the paint fixture a reading of a line's runs as comparable values, with their font
// indexes kept beside them.
class CharFormatCommands : public PaintFixture {
 protected:
  // Follows the run chain from the line's first run until a position with offset 0 ends it. Each
  // record is copied out and the lock caches released before the next step. The font indexes are
  // appended to `fonts` and never cleared here, so a test that reads `fonts` by index after a
  // second call must empty it first.
  std::vector<Shape> Shapes(CellPos line) {
    std::vector<Shape> shapes;
    for (CellPos run = Line(line).FirstRun(); run.offset != 0;) {
      RunRecord r = ReadRun(d(), heap(), run);
      ReleaseLockCaches(d(), heap());
      shapes.push_back({r.kind, r.length, r.Style()});
      fonts.push_back(r.Font());
      run = r.Next();
    }
    return shapes;
  }
  // All other members stay zero, so only a mask that asks for the style gets something meaningful
  // from this format.
  CharFormat Weighted(LONG weight) {
    CharFormat f{};
    f.font.lfWeight = weight;
    return f;
  }
  std::vector<WORD> fonts;
};

// Columns 1 to 4 of a six-character run split it into 1, 3 and 2 characters. Of 0x31 the bit 0x20
// is dropped, because 0x10 is set too, and 0x11 is stored.
TEST_F(CharFormatCommands, AttributesOverASelectionInOneLine) {
  CellPos line = Paragraph(u"abcdef");
  SelectLaidOut(0, 1, 0, 4);
  EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, 0x31, -1), 1);  // lowered wins over raised
  EXPECT_EQ(s().caretStyle, 0x11);
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 1, 0}, {0, 3, 0x11}, {0, 2, 0}}));
  // The new style needs a font entry of its own, and the caret takes the same entry as the changed
  // run.
  EXPECT_EQ(fonts[1], s().caretFont);
  EXPECT_NE(fonts[1], fonts[0]);
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_CHARFORMAT});
  EXPECT_TRUE(s().stateFlags & kStateModified);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  // The same style again over the whole line joins the runs.
  data->selection.firstColumn = 0, data->selection.secondColumn = 6, s().caretColumn = 6;
  // Now the outer runs get 0x11 as well. All three are then alike and must become one run of 6,
  // not stay as three equal neighbours.
  EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, 0x11, -1), 1);
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 6, 0x11}}));
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

// The first line changes from column 1 on, splitting into 1 and 2 characters, and the middle line
// changes as a whole without a split.
TEST_F(CharFormatCommands, AttributesAcrossLinesWithTheCaretAtTheEnd) {
  CellPos first = Paragraph(u"abc");
  CellPos second = Paragraph(u"def");
  CellPos third = Paragraph(u"ghi");
  SelectLaidOut(0, 1, 2, 0);  // a last line whose end column is 0 stays as it is
  EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, kStyleBold, -1), 1);
  EXPECT_EQ(Shapes(first), (std::vector<Shape>{{0, 1, 0}, {0, 2, kStyleBold}}));
  EXPECT_EQ(Shapes(second), (std::vector<Shape>{{0, 3, kStyleBold}}));
  EXPECT_EQ(Shapes(third), (std::vector<Shape>{{0, 3, 0}}));
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(CharFormatCommands, SizeAndFaceOverASelection) {
  CellPos line = Paragraph(u"abcdef");
  SelectLaidOut(0, 2, 0, 4);
  LONG before = HeightOf(line);
  WORD plain = s().caretFont;
  FontEntry old = d()->fontTable->EntryAt(plain);
  CharFormat sized{};
  // Twice the size of the entry in use, so the request is sure to differ from what the runs
  // already have.
  sized.size = WORD(old.size * 2);
  sized.font.lfHeight = -40;
  EXPECT_EQ(SendMessageW(editor, IWM_SETFONTDESC, kFormatSize | kMeasureQuarterPoints, LPARAM(&sized)), 1);
  // The styles are all 0, so the three runs differ only in their font; the indexes gathered in
  // `fonts` tell them apart.
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 2, 0}, {0, 2, 0}, {0, 2, 0}}));
  FontEntry big = d()->fontTable->EntryAt(fonts[1]);
  EXPECT_EQ(big.face, old.face);
  EXPECT_NE(big.size, old.size);
  // Two larger characters are enough to make the whole line taller, so the line was measured
  // again.
  EXPECT_GT(HeightOf(line), before);
  CharFormat face{};
  std::u16string_view name = u"Other Face";
  std::copy(name.begin(), name.end(), face.font.lfFaceName);
  // Shapes appends, so without this fonts[1] would still be the index from before the face was
  // changed.
  fonts.clear();
  EXPECT_EQ(SendMessageW(editor, IWM_SETFONTDESC, kFormatFace, LPARAM(&face)), 1);
  Shapes(line);
  FontEntry other = d()->fontTable->EntryAt(fonts[1]);
  EXPECT_NE(other.face, old.face);
  EXPECT_EQ(other.size, big.size);  // the face alone keeps each run's size
  // The run before the selection keeps its entry through both changes.
  EXPECT_EQ(fonts[0], plain);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

// Without a selection the request only sets the style for the caret. Both 0x10 and 0x20 together
// leave 0x10, 0x4F loses its bit 0x40 and becomes 0x0F, 0 clears the style, and 255 means no
// change, so 0x05 stays.
TEST_F(CharFormatCommands, CaretStyleWithoutASelection) {
  Paragraph(u"abc");
  LayOut();
  struct Case {
    WORD style;
    BYTE before, after;
  } cases[] = {{0x30, 0, 0x10}, {0x21, 0, 0x21}, {255, 0x05, 0x05}, {0, 0x05, 0}, {0x4F, 0, 0x0F}};
  for (const Case& c : cases) {
    s().caretStyle = c.before;
    Recorded().notes.clear();
    EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, c.style, -1), 1);
    EXPECT_EQ(s().caretStyle, c.after) << c.style;
    EXPECT_EQ(Codes(), std::vector<WORD>{}) << "a caret in text sends no format report";
  }
}

// The weight is compared for equality, not as a threshold: 800 takes bold away just as 600 does.
// The starting style is the opposite of the expected one in each case, so a request without effect
// would be noticed.
TEST_F(CharFormatCommands, BoldOnlyAtWeight700) {
  Paragraph(u"abc");
  LayOut();
  struct Case {
    LONG weight;
    BYTE before, after;
  } cases[] = {{600, kStyleBold, 0}, {700, 0, kStyleBold}, {800, kStyleBold, 0}};
  for (const Case& c : cases) {
    s().caretStyle = c.before;
    CharFormat f = Weighted(c.weight);
    Recorded().notes.clear();
    EXPECT_EQ(SendMessageW(editor, IWM_SETFONTDESC, kFormatStyle, LPARAM(&f)), 1);
    EXPECT_EQ(s().caretStyle, c.after) << c.weight;
    // Through the font description a caret in text does get reports, the font's before the
    // style's, unlike the style message in the test above.
    EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_FONTFACE, IWN_CHARFORMAT}));
  }
}

// The line is "a", then the field at column 1 and the window object at column 2. With no
// selection, the object at the caret is the target instead of the caret's style.
TEST_F(CharFormatCommands, TheFieldOrWindowObjectAtTheCaretTakesTheChange) {
  CellPos line = Paragraph(u"a");
  FieldRecord field{};
  field.width = 120;
  TextHandle fieldRecord = Record(&field, sizeof field, u"xy");
  AppendObject(line, kCharField, 12, fieldRecord);
  ObjectRecord object{};
  object.width = 30, object.heightAbove = 10;
  AppendObject(line, kCharWindowObject, kRunWindowObject, Record(&object, sizeof object));
  LayOut();
  struct Case {
    WORD column, kind;
  } cases[] = {{1, 12}, {2, kRunWindowObject}};
  for (const Case& c : cases) {
    s().caretColumn = c.column;
    // Column and run kind are set by hand and must agree, as the caret is not moved here by a
    // message.
    s().caretRunKind = c.kind;
    Recorded().notes.clear();
    EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, kStyleItalic, -1), 1) << c.kind;
    std::vector<WORD> codes = Codes();
    // Looked up rather than compared as a whole list, since further notifications may come with
    // the change.
    EXPECT_NE(std::find(codes.begin(), codes.end(), IWN_CHARFORMAT), codes.end()) << c.kind;
    EXPECT_EQ(std::find(codes.begin(), codes.end(), IWN_FONTERROR), codes.end()) << c.kind;
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  }
  // The style and font went into the head of the field's own record in the text heap. The pointer
  // is used only between the lock and the unlock below.
  auto* head = static_cast<const FieldRecord*>(TextHeapLock(heap(), fieldRecord));
  EXPECT_EQ(head->head.style, kStyleItalic);
  EXPECT_NE(head->head.font, 0);
  TextHeapUnlock(heap(), fieldRecord);
  EXPECT_EQ(Shapes(line)[0], (Shape{0, 1, 0}));  // the text before them keeps its format
}

// Each condition is lifted before the next is tried, so each refusal has a single cause. The last
// call passes the same format with the mask 0x0F, so the mask alone decides it.
TEST_F(CharFormatCommands, RefusedWhileEditingAFieldOrProtectedOrWithoutAMask) {
  CellPos line = Paragraph(u"abc");
  SelectLaidOut(0, 0, 0, 3);
  CharFormat f = Weighted(700);
  s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, kStyleBold, -1), 0);
  s().stateFlags &= ~kStateFieldEditing;
  s().modeFlags |= 0x0080;
  EXPECT_EQ(SendMessageW(editor, IWM_SETFONTDESC, kFormatStyle, LPARAM(&f)), 0);
  s().modeFlags &= ~0x0080;
  EXPECT_EQ(SendMessageW(editor, IWM_SETFONTDESC, 0x0F, LPARAM(&f)), 0);
  // Checked once after all three: no run was split or restyled, and nothing was reported.
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 3, 0}}));
  EXPECT_EQ(Codes(), std::vector<WORD>{});
}

// Bold italic needs an entry the table does not have yet. When it cannot be added, the message
// returns 0, the error is the last notification, and the run stays in one piece instead of being
// split for a format that never came.
TEST_F(CharFormatCommands, AFontTableThatCannotGrowReportsAFontError) {
  CellPos line = Paragraph(u"abc");
  SelectLaidOut(0, 0, 0, 3);
  qv::memory::FailAllocations(0, 1000);
  EXPECT_EQ(SendMessageW(editor, IWM_SETCHARFORMAT, kStyleBold | kStyleItalic, -1), 0);
  // Allocation works again before the checks, so that they do not fail on their own account.
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(Codes().back(), IWN_FONTERROR);
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 3, 0}}));
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

}  // namespace

namespace {

// Adds the face name of a font table entry, which the table keeps as an atom.
class DefaultFont : public CharFormatCommands {
 protected:
  // Turns the atom back into its text. The buffer starts as zeros, so an atom that is not found
  // gives an empty name.
  std::u16string Face(WORD index) {
    WCHAR face[LF_FACESIZE] = {};
    GetAtomNameW(d()->fontTable->EntryAt(index).face, face, LF_FACESIZE);
    return face;
  }
};

// Entry 0 is rewritten in place, so text outside the selection changes its look while its run
// records stay as they were. The selected part, columns 1 to 3, also gets the font's bold style in
// its runs.
TEST_F(DefaultFont, EntryZeroTakesTheFontAndTheSelectionFollows) {
  CellPos first = Paragraph(u"abc");
  CellPos second = Paragraph(u"def");
  SelectLaidOut(0, 1, 0, 3);
  LONG before = HeightOf(second);
  HFONT font = CreateFontW(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Big Face");
  Recorded().notes.clear();
  EXPECT_EQ(SendMessageW(editor, IWM_SETRUNFONTS, WPARAM(font), MAKELPARAM(1, 0)), 0);
  FontEntry zero = d()->fontTable->EntryAt(0);
  EXPECT_EQ(Face(0), u"Big Face");
  EXPECT_EQ(zero.style, kStyleBold);
  EXPECT_EQ(s().caretFont, 0);
  EXPECT_EQ(s().caretStyle, kStyleBold);
  // This line is not in the selection; it grows only through the changed entry.
  EXPECT_GT(HeightOf(second), before);  // every line measured again in the new entry 0
  EXPECT_EQ(Shapes(first), (std::vector<Shape>{{0, 1, 0}, {0, 2, kStyleBold}}));
  EXPECT_EQ(Face(fonts[1]), u"Big Face");
  EXPECT_EQ(Shapes(second), (std::vector<Shape>{{0, 3, 0}}));
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  // While a field is edited nothing changes.
  HFONT other = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Other");
  s().stateFlags |= kStateFieldEditing;
  // The same font is sent again once the flag is cleared and is then taken, which shows that the
  // refusal came from the field being edited.
  SendMessageW(editor, WM_SETFONT, WPARAM(other), 1);
  s().stateFlags &= ~kStateFieldEditing;
  EXPECT_EQ(Face(0), u"Big Face");
  SendMessageW(editor, WM_SETFONT, WPARAM(other), 0);
  EXPECT_EQ(Face(0), u"Other");
  // A font of normal weight also takes the bold style off the entry.
  EXPECT_EQ(d()->fontTable->EntryAt(0).style, 0);
  // The test created both fonts and still owns them, as WM_SETFONT does not hand them over.
  DeleteObject(font);
  DeleteObject(other);
}

}  // namespace

namespace {

// The selection ends at column 0 of the third line, so only the two lines above the caret change
// height. They are first enlarged, then put back to the old size with the document's start at the
// view's top.
TEST_F(CharFormatCommands, TheCaretFollowsLinesAboveItThatShrinkNearTheDocumentStart) {
  CellPos first = Paragraph(u"aaaa"), second = Paragraph(u"bbbb");
  Paragraph(u"cccc");
  SelectLaidOut(0, 0, 2, 0);
  const WORD plain = s().caretFont;
  CharFormat big{};
  big.size = WORD(d()->fontTable->EntryAt(plain).size * 2);
  big.font.lfHeight = -40;
  ASSERT_EQ(SendMessageW(editor, IWM_SETFONTDESC, kFormatSize | kMeasureQuarterPoints, LPARAM(&big)), 1);
  const LONG tall = HeightOf(first) + HeightOf(second);
  LayOut(2, SHORT(tall));  // the document's start at the view's top
  SelectLaidOut(0, 0, 2, 0);
  // Position and offsets are set again after the selection is made, so the second change starts
  // from exactly this state.
  s().caretY = SHORT(tall);
  s().viewOffsetLow = s().viewOffsetHigh = 0;
  CharFormat small{};
  small.size = WORD(d()->fontTable->EntryAt(plain).size);
  // The height is copied out while the metrics are held; the unlock below belongs to this call.
  small.font.lfHeight = d()->fontTable->GetMetrics(plain)->half[kScreenHalf].font.lfHeight;
  d()->fontTable->UnlockMetrics(plain);
  ASSERT_EQ(SendMessageW(editor, IWM_SETFONTDESC, kFormatSize | kMeasureQuarterPoints, LPARAM(&small)), 1);
  const LONG shrunk = HeightOf(first) + HeightOf(second);
  ASSERT_LT(shrunk, tall);
  EXPECT_EQ(s().caretY, shrunk);
  EXPECT_EQ(s().viewOffsetLow, 0u);
  EXPECT_EQ(s().viewOffsetHigh, 0u);
}

}  // namespace
