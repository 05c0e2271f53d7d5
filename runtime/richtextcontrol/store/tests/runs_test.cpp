/*
 * Runs the store's run operations on a live document store and compares the run list of a line
 * with expected kind, length and style triples. Lines are built through the fixture, which puts
 * characters into the text and lets the store account for them in runs. A test then calls one
 * operation directly and mostly ends with Check, which needs text and run lengths to agree by
 * then. Later groups cover line heights, fonts, the adjustment of runs after text edits, and the
 * choice of cells for new runs.
 */
#include "store_fixture.h"

#include "containers.h"
#include "document_handles.h"
#include "run_editing.h"

#include <cstring>

using namespace richpane;

namespace {

using store_test::Format;
using store_test::Shape;

class RunsTest : public store_test::StoreFixture {
 protected:
  // An object run is given style 0, so expected lists write {kRunPicture, 1, 0} whatever style the
  // picture's own record holds.
  std::vector<Shape> Shapes(CellPos line) {
    std::vector<Shape> shapes;
    for (const RunRecord& r : Runs(line)) shapes.push_back({r.kind, r.length, r.IsObject() ? BYTE(0) : r.Style()});
    return shapes;
  }
  // Walks the links from the line's first run, reading the list again at every step. An index
  // equal to the number of runs gives the end position with offset 0; a larger one would read past
  // the vector.
  CellPos RunAt(CellPos line, size_t index) {
    CellPos pos = Line(line).FirstRun();
    for (size_t i = 0; i < index; ++i) pos = Runs(line)[i].Next();
    return pos;
  }
  // A picture record holding a DIB and a metafile, both registered with the document.
  TextHandle MakePicture(HGLOBAL* dib, HMETAFILE* metafile) {
    *dib = GlobalAlloc(GMEM_MOVEABLE, 64);
    *metafile = CloseMetaFile(CreateMetaFileW(nullptr));
    // Registration is what the removal tests observe later through Registered, so both handles
    // must be entered before the picture is attached.
    EXPECT_EQ(RegisterDocumentHandle(&d.dibs, *dib), 1);
    EXPECT_EQ(RegisterDocumentHandle(&d.metafiles, *metafile), 1);
    TextHandle handle = TextHeapAlloc(&heap, sizeof(PictureObject));
    auto* p = static_cast<PictureObject*>(TextHeapLock(&heap, handle));
    *p = PictureObject{};
    p->displayWidth = p->heightAbove = 20;
    // The record holds both handles as 64-bit integers, so the cast goes through ULONG_PTR.
    p->dib = UINT64(reinterpret_cast<ULONG_PTR>(*dib));
    p->metafile = UINT64(reinterpret_cast<ULONG_PTR>(*metafile));
    TextHeapUnlock(&heap, handle);
    return handle;
  }
  // The run must exist already: tests first type the picture character, which makes a picture run,
  // then put the object into it. The record read is a copy, hence the write back.
  void AttachObject(CellPos line, size_t index, TextHandle object) {
    CellPos pos = RunAt(line, index);
    RunRecord r = ReadRun(&d, &heap, pos);
    r.SetObject(object);
    WriteRun(&d, &heap, pos, r);
    ReleaseLockCaches(&d, &heap);
  }
  // The arrays are searched by the low 32 bits of a handle. An array that does not exist counts as
  // not holding it.
  static bool Registered(GlobalArray* array, const void* handle) {
    DWORD key = DWORD(reinterpret_cast<ULONG_PTR>(handle));
    return array && GlobalArrayFind(array, &key) != kArrayFailed;
  }
};

TEST_F(RunsTest, TypingLengthensMatchingRunsAndGivesTabsRunsOfTheirOwn) {
  // Bold text is measured with its own font entry, so the strong format must name that entry as
  // well as the style bit.
  WORD bold = d.fontTable->FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  ASSERT_NE(bold, kNoFont);
  Format plain{0, 0, 0, 0}, strong{0, kStyleBold, 0, bold}, tab{1, 0, 0, 0};
  CellPos line = AddParagraph(kLastLine, u"abc", plain);
  struct Step {
    WORD column;
    std::u16string text;
    Format format;
    std::vector<Shape> runs;
  } steps[] = {
      {3, u"d", plain, {{0, 4, 0}}},
      {4, u"X", strong, {{0, 4, 0}, {0, 1, 1}}},
      {4, u"y", plain, {{0, 5, 0}, {0, 1, 1}}},   // the run before the caret matches
      {5, u"Z", strong, {{0, 5, 0}, {0, 2, 1}}},  // only the run after it matches
      {0, u"W", strong, {{0, 1, 1}, {0, 5, 0}, {0, 2, 1}}},
      {3, u"\t", tab, {{0, 1, 1}, {0, 2, 0}, {1, 1, 0}, {0, 3, 0}, {0, 2, 1}}},
      {4, u"\t", tab, {{0, 1, 1}, {0, 2, 0}, {1, 1, 0}, {1, 1, 0}, {0, 3, 0}, {0, 2, 1}}},
  };
  // Steps build on one another. Before the first tab the text is WabcdyZX with runs of 1, 5 and 2;
  // the tab at column 3 cuts the plain run of 5 into ab and cdy, lengths 2 and 3. The second tab
  // at column 4 gets a run of its own although the tab beside it has the same format.
  for (const Step& step : steps) {
    Type(line, step.column, step.text, step.format);
    EXPECT_EQ(Shapes(line), step.runs) << "after typing at " << step.column;
    Check();
  }
  // Run shapes alone would not show characters put in the wrong place, so the text is compared
  // once at the end.
  EXPECT_EQ(Text(line), u"Wab\t\tcdyZX");
}

TEST_F(RunsTest, FindRunAtPosition) {
  CellPos line = AddParagraph(kLastLine, u"abc");
  Type(line, 3, u"\t", {1, 0, 0, 0});
  // The line is abc and a tab, so run 0 covers columns 0 to 2 and run 1 starts at 3. Position 4 is
  // the end of the line: the last run is found but the start reported is 4. Position 40 is cut
  // back to the same result.
  struct Case {
    WORD position, start;
    size_t run;
    WORD own;  // the found run's own start, which a walk is given back
  } cases[] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 3, 1, 3}, {4, 4, 1, 3}, {40, 4, 1, 3}};
  for (const Case& c : cases) {
    // A value that no case expects, so an output left unwritten shows up as a failure.
    WORD start = 0xFFFF;
    CellPos run{};
    ASSERT_EQ(FindRunAtPosition(&d, &heap, line, c.position, &start, &run), 1);
    EXPECT_EQ(start, c.start) << c.position;
    EXPECT_EQ(run, RunAt(line, c.run)) << c.position;
    // A walk from the head, or from the tab run (ignored before the tab's column), finds the same.
    for (RunStart from : {RunStart{}, RunStart{RunAt(line, 1), 3}}) {
      RunStart walk = from;
      start = 0xFFFF;
      ASSERT_EQ(FindRunAtPosition(&d, &heap, line, c.position, &start, &run, &walk), 1);
      EXPECT_EQ(start, c.start) << c.position << " from " << from.start;
      EXPECT_EQ(run, RunAt(line, c.run)) << c.position << " from " << from.start;
      EXPECT_EQ(walk.run, run);
      // At the line's end the walk keeps 3, the run's own start, while the other output says 4. A
      // later walk resumes from this pair, so run and start must belong together.
      EXPECT_EQ(walk.start, c.own) << c.position << " from " << from.start;
    }
  }
}

TEST_F(RunsTest, SplitAndMerge) {
  CellPos line = AddParagraph(kLastLine, u"abcdef");
  // Cutting the run of 6 after 2 characters leaves 2 and 4, both in the old format.
  ASSERT_EQ(SplitRunAt(EngineContext{window, &d, &s, &heap}, line, RunAt(line, 0), 2), 1);
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 2, 0}, {0, 4, 0}}));
  Check();
  ASSERT_EQ(SplitRunAt(EngineContext{window, &d, &s, &heap}, line, RunAt(line, 1), 9), 1);  // k beyond the length
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 2, 0}, {0, 4, 0}, {0, 0, 0}}));
  // A merge returns 1 when the two runs became one and 0 when it left the line as it was. The
  // zero-length run is removed first, then 2 and 4 add up to 6 again.
  EXPECT_EQ(MergeRunWithNext(&d, &heap, line, RunAt(line, 1)), 1);  // an empty successor goes
  EXPECT_EQ(MergeRunWithNext(&d, &heap, line, RunAt(line, 0)), 1);  // equal formats join
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 6, 0}}));
  EXPECT_EQ(MergeRunWithNext(&d, &heap, line, RunAt(line, 0)), 0);  // no successor
  Check();
  Type(line, 6, u"X", {0, kStyleItalic, 0, 0});
  EXPECT_EQ(MergeRunWithNext(&d, &heap, line, RunAt(line, 0)), 0);  // formats differ
  // An empty text run takes over the object run after it.
  CellPos empty = AddParagraph(kLastLine, u"");
  // The picture character goes into the empty paragraph, whose only run becomes the picture run,
  // so index 0 names it below.
  Type(empty, 0, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
  HGLOBAL dib;
  HMETAFILE metafile;
  TextHandle picture = MakePicture(&dib, &metafile);
  AttachObject(empty, 0, picture);
  CellPos head;
  // The new empty text run comes back in head and stands before the picture run, which makes the
  // picture its successor for the merge.
  ASSERT_EQ(InsertRunAfter(EngineContext{window, &d, &s, &heap}, empty, RunAt(empty, 0), {}, &head, TRUE), 1);
  EXPECT_EQ(MergeRunWithNext(&d, &heap, empty, head), 1);
  ASSERT_EQ(Runs(empty).size(), 1u);
  EXPECT_EQ(Runs(empty)[0].kind, kRunPicture);
  EXPECT_EQ(Runs(empty)[0].Object(), picture);
  // The merge hands the object on to the surviving run. It must not release the picture's handles
  // as removing a run does.
  EXPECT_TRUE(Registered(d.dibs, dib));
  Check();
}

TEST_F(RunsTest, RemovingAPictureRunReleasesItsHandles) {
  CellPos line = AddParagraph(kLastLine, u"ab");
  Type(line, 1, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
  HGLOBAL dib;
  HMETAFILE metafile;
  AttachObject(line, 1, MakePicture(&dib, &metafile));
  // The text is the fixture's to keep in step: the run and its character go together.
  LineRecord record = Line(line);
  auto* text = static_cast<WCHAR*>(TextHeapLock(&heap, record.text));
  // Closes the gap the picture character leaves: a, picture, b becomes a, b, and the count drops
  // from 3 to 2. RemoveRun changes the runs only.
  text[1] = text[2];
  TextHeapUnlock(&heap, record.text);
  record.charCount = 2;
  PutLine(line, record);
  // The run to remove is named by its predecessor: passing run 0 takes out run 1, the picture.
  ASSERT_EQ(RemoveRun(&d, &heap, line, RunAt(line, 0), FALSE), 1);
  EXPECT_FALSE(Registered(d.dibs, dib));
  EXPECT_FALSE(Registered(d.metafiles, metafile));
  // The two plain runs now touch and have equal formats, yet stay separate; removal does not merge
  // them.
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 1, 0}, {0, 1, 0}}));
  Check();
}

TEST_F(RunsTest, RemovingALineReleasesOnlyThePictureMetafile) {
  Type(kLastLine, 0, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
  CellPos line = AddParagraph(kLastLine, u"");
  Type(line, 0, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
  HGLOBAL dib;
  HMETAFILE metafile;
  AttachObject(line, 0, MakePicture(&dib, &metafile));
  BOOL pageFlag;
  // The line to remove is named by the line after it. The test lowers the line count itself, as
  // the call does not do it.
  UnlinkPreviousLine(&d, &heap, kLastLine, &pageFlag);
  --s.lineCount;
  EXPECT_TRUE(Registered(d.dibs, dib)) << "kept for undo";
  // Unlike RemoveRun, which drops both handles, removing a line drops the metafile alone.
  EXPECT_FALSE(Registered(d.metafiles, metafile));
  Check();
}

TEST_F(RunsTest, HeightsFollowTheCaretFontOfANewLine) {
  // Tahoma of 40 quarter points on the 96-dpi screen: a character height of 13 pixels.
  int ch = 13, leading = 2, cell = ch + leading, descent = 3, ascent = cell - descent;
  // Taken before the paragraph is added, so the growth of the document by one cell height of 13 +
  // 2 = 15 can be checked.
  UINT64 before = s.documentHeightLow;
  CellPos plain = AddParagraph(kLastLine, u"a");
  EXPECT_EQ(Line(plain).heightAbove, ascent);
  EXPECT_EQ(Line(plain).heightBelow, descent);
  EXPECT_EQ(s.documentHeightLow, before + cell);
  SetCaretFormat({0, kStyleRaised, 0, 0});
  CellPos raised = kLastLine;
  // The position goes in as the line to insert before and comes back as the new line. No text is
  // typed, so its height comes from the caret format alone.
  ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &raised, 0, kLineParagraphEnd), 1);
  // Raised text needs half an ascent more above the line, less the leading: 12 / 2 + 12 - 2 = 16,
  // with 3 below as for plain text.
  EXPECT_EQ(Line(raised).heightAbove, ascent / 2 + ascent - leading);
  EXPECT_EQ(Line(raised).heightBelow, descent);
  // Lowered text added to the plain line raises its part below the baseline.
  Type(plain, 1, u"b", {0, kStyleLowered, 0, 0});
  EXPECT_EQ(Line(plain).heightAbove, ascent);
  // The part below the baseline becomes 12 / 2 + 3 - 2 = 7, while the plain letter still on the
  // line holds the part above at 12.
  EXPECT_EQ(Line(plain).heightBelow, ascent / 2 + descent - leading);
  Check();
}

TEST_F(RunsTest, CharFormatReportsTheRealisedFaceAndTheCaretColour) {
  CharFormat asked{};
  asked.size = 48;
  asked.font.lfHeight = 48;
  // Seven letters and the terminating zero are eight 16-bit units, thus 16 bytes.
  std::memcpy(asked.font.lfFaceName, u"Courier", 16);
  asked.font.lfCharSet = DEFAULT_CHARSET;
  WORD courier = d.fontTable->FindOrAdd(&asked, 0, kMeasureQuarterPoints);
  ASSERT_NE(courier, kNoFont);
  // The colour comes from the caret's entry in the state, not from the font asked about, so it is
  // set here separately.
  s.caretColour = 5;
  CharFormat got{};
  ASSERT_EQ(GetCharFormat(EngineContext{window, &d, &s}, courier, &got), 1);
  EXPECT_EQ(got.size, 48);
  // The face reported is the one the font system chose for Courier, not the name that was asked
  // for.
  EXPECT_EQ(std::u16string(got.font.lfFaceName), u"Courier New");
  EXPECT_EQ(got.colour, 0x0000FFu);
  s.caretColour = kNoColourEntry;  // no entry: reads as entry 0
  ASSERT_EQ(GetCharFormat(EngineContext{window, &d, &s}, -1, &got), 1);
  EXPECT_EQ(std::u16string(got.font.lfFaceName), u"Tahoma");
  EXPECT_EQ(got.colour, 0u);
  // An index equal to the count lies one past the last entry and fails, as does -2; of the
  // negative indexes tried here only -1 is accepted.
  EXPECT_EQ(GetCharFormat(EngineContext{window, &d, &s}, d.fontTable->count, &got), 0);
  EXPECT_EQ(GetCharFormat(EngineContext{window, &d, &s}, -2, &got), 0);
  // With this mode bit set the query fails even for entry 0, which exists.
  s.modeFlags |= 0x0080;
  EXPECT_EQ(GetCharFormat(EngineContext{window, &d, &s}, 0, &got), 0);
  HFONT font = GetFontHandle(&d, &s, -1, kPrinterHalf);
  ASSERT_NE(font, nullptr);
  // The font handle belongs to the caller, who deletes it.
  DeleteObject(font);
  EXPECT_EQ(GetFontHandle(&d, &s, 7, kScreenHalf), nullptr);
}

class RunEditingTest : public RunsTest {
 protected:
  // The line's text with m characters at p removed, the runs told with AdjustRunsAt.
  void Remove(CellPos line, WORD p, WORD m) {
    std::u16string text = Text(line).erase(p, m);
    // The shortened text fits the piece the line already has, so nothing is reserved; just the
    // count changes.
    LineRecord record = Line(line);
    auto* chars = static_cast<char16_t*>(TextHeapLock(&heap, record.text));
    text.copy(chars, text.size());
    TextHeapUnlock(&heap, record.text);
    record.charCount = WORD(text.size());
    PutLine(line, record);
    // The runs are told after the text has changed, with the removed count negated: three
    // characters gone are passed as -3. Check follows at once, since text and runs should agree
    // again here.
    ASSERT_EQ(AdjustRunsAt(EngineContext{window, &d, &s, &heap}, line, p, SHORT(-m), TRUE), 1);
    Check();
  }
  // A line "ab", a picture in style 0x05, colour 3, "cd" in italics.
  CellPos TextPictureText(HGLOBAL* dib, HMETAFILE* metafile) {
    CellPos line = AddParagraph(kLastLine, u"ab");
    Type(line, 2, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
    TextHandle picture = MakePicture(dib, metafile);
    auto* head = static_cast<PictureObject*>(TextHeapLock(&heap, picture));
    // Style and colour of an object live in its own record, not in the run. Text that replaces the
    // picture or is inserted right after it takes its format from here.
    head->style = 0x05, head->colour = 3;
    TextHeapUnlock(&heap, picture);
    AttachObject(line, 1, picture);
    Type(line, 3, u"cd", {0, kStyleItalic, 0, 0});
    return line;
  }
};

// Three characters from column 1 are b, the picture and c. The first run shrinks from 2 to 1, the
// picture run goes with both its handles, and the italic run shrinks from 2 to 1.
TEST_F(RunEditingTest, RemovalAcrossTextObjectAndTextDropsTheMiddleAndShortensTheLast) {
  HGLOBAL dib;
  HMETAFILE metafile;
  CellPos line = TextPictureText(&dib, &metafile);
  Remove(line, 1, 3);
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 1, 0}, {0, 1, kStyleItalic}}));
  EXPECT_EQ(Text(line), u"ad");
  EXPECT_FALSE(Registered(d.dibs, dib));
  EXPECT_FALSE(Registered(d.metafiles, metafile));
}

// A first run that becomes empty is dropped as long as another run follows it; the next test shows
// the line with no other run.
TEST_F(RunEditingTest, RemovalAtColumnZero) {
  HGLOBAL dib;
  HMETAFILE metafile;
  CellPos line = TextPictureText(&dib, &metafile);
  Remove(line, 0, 2);  // the emptied first run gives way to the picture
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{kRunPicture, 1, 0}, {0, 2, kStyleItalic}}));
  Remove(line, 0, 1);  // a first object followed by text goes
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 2, kStyleItalic}}));
  EXPECT_FALSE(Registered(d.dibs, dib));
}

// With nothing else on the line the run stays as a text run of length 0. It takes style 0x05 and
// colour 3 from the picture's record, so the format outlives the picture.
TEST_F(RunEditingTest, RemovingTheOnlyObjectLeavesAnEmptyRunInItsFormat) {
  CellPos line = AddParagraph(kLastLine, u"");
  Type(line, 0, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
  HGLOBAL dib;
  HMETAFILE metafile;
  TextHandle picture = MakePicture(&dib, &metafile);
  auto* head = static_cast<PictureObject*>(TextHeapLock(&heap, picture));
  head->style = 0x05, head->colour = 3;
  TextHeapUnlock(&heap, picture);
  AttachObject(line, 0, picture);
  Remove(line, 0, 1);
  ASSERT_EQ(Runs(line).size(), 1u);
  RunRecord r = Runs(line)[0];
  EXPECT_EQ(r.kind, kRunText);
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(r.Style(), 0x05);
  EXPECT_EQ(r.Colour(), 3);
  EXPECT_FALSE(Registered(d.dibs, dib));
  EXPECT_FALSE(Registered(d.metafiles, metafile));
}

// Which run takes the new characters depends on the neighbours. Inside a run that run grows;
// between text and an object the text before it grows; after an object, with text behind it, a new
// text run appears in the object's style.
TEST_F(RunEditingTest, InsertionGrowsTheRunBeforeOrAfterOrAddsATextRunAfterAnObject) {
  struct Case {
    WORD position;
    std::vector<Shape> runs;
  } cases[] = {
      {1, {{0, 4, 0}, {kRunPicture, 1, 0}, {0, 2, kStyleItalic}}},
      {2, {{0, 4, 0}, {kRunPicture, 1, 0}, {0, 2, kStyleItalic}}},  // at the end of text before an object
      {3, {{0, 2, 0}, {kRunPicture, 1, 0}, {0, 2, 0x05}, {0, 2, kStyleItalic}}},
      {4, {{0, 2, 0}, {kRunPicture, 1, 0}, {0, 4, kStyleItalic}}},
      {0, {{0, 4, 0}, {kRunPicture, 1, 0}, {0, 2, kStyleItalic}}},
  };
  for (const Case& c : cases) {
    HGLOBAL dib;
    HMETAFILE metafile;
    // A new line is built for every case, because the adjustment changes the runs.
    CellPos line = TextPictureText(&dib, &metafile);
    // The characters themselves are not inserted, so the runs now cover two more than the text
    // holds. For that reason the test compares shapes and does not call Check.
    ASSERT_EQ(AdjustRunsAt(EngineContext{window, &d, &s, &heap}, line, c.position, 2, FALSE), 1);
    EXPECT_EQ(Shapes(line), c.runs) << "inserted at " << c.position;
  }
  CellPos line = AddParagraph(kLastLine, u"ab");
  Type(line, 2, u"cd", {0, kStyleItalic, 0, 0});
  // Between two text runs the later one grows, from 2 to 3, whereas text before an object grows
  // itself at the same column.
  ASSERT_EQ(AdjustRunsAt(EngineContext{window, &d, &s, &heap}, line, 2, 1, FALSE), 1);  // the text run after it grows
  EXPECT_EQ(Shapes(line), (std::vector<Shape>{{0, 2, 0}, {0, 3, kStyleItalic}}));
}

}  // namespace

namespace {

// A hint that names no run cell (a line's position) still gives a whole cell, also where the
// bytes at the hint's offset read like a free marker (a run of length 1 there).
TEST_F(RunsTest, AHintOffTheCellGridGivesAWholeCell) {
  std::vector<CellPos> used;
  for (int i = 0; i < 8; ++i) {
    CellPos cell;
    ASSERT_EQ(AllocRunCell(EngineContext{window, &d, &s, &heap}, CellPos{}, &cell), 1);
    RunRecord run{};
    // Length 1 is what puts the misleading bytes into the cells that a search off the grid would
    // read.
    run.length = 1;
    WriteRun(&d, &heap, cell, run);
    ReleaseLockCaches(&d, &heap);
    used.push_back(cell);
  }
  for (WORD offset : {40, 80}) {
    CellPos cell;
    ASSERT_EQ(AllocRunCell(EngineContext{window, &d, &s, &heap}, CellPos{0, offset}, &cell), 1);
    EXPECT_EQ(cell.offset % kRunCellSize, 0) << offset;
    used.push_back(cell);
  }
  // These cells were allocated without being linked into a line, so they are given back before the
  // store is checked.
  for (CellPos cell : used) FreeCell(&d, &heap, CellArea::kRuns, cell);
  Check();
}

}  // namespace

namespace {

// Without a free preferred cell a new run takes the first free cell of the block, also one freed
// below cells taken since.
TEST_F(RunsTest, ANewRunTakesTheFirstFreeCellOfItsBlock) {
  auto take = [&](CellPos hint) {
    CellPos cell{};
    EXPECT_EQ(AllocRunCell(EngineContext{window, &d, &s, &heap}, hint, &cell), 1);
    RunRecord run{};
    run.length = 1;
    WriteRun(&d, &heap, cell, run);
    ReleaseLockCaches(&d, &heap);
    return cell;
  };
  std::vector<CellPos> cells;
  // The empty hint asks for no particular cell, and the twenty cells must then follow one another
  // without gaps.
  for (int i = 0; i < 20; ++i) cells.push_back(take(CellPos{}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(cells[i].offset, cells[0].offset + i * kRunCellSize) << i;
  const CellPos last = cells.back();
  // Cell 12 is freed before cell 4, so handing cells out in the order they were freed would give
  // 12 first.
  FreeCell(&d, &heap, CellArea::kRuns, cells[12]);
  FreeCell(&d, &heap, CellArea::kRuns, cells[4]);
  ReleaseLockCaches(&d, &heap);
  EXPECT_EQ(take(last).offset, cells.back().offset + kRunCellSize) << "the cell after the hint when free";
  // The cell after the hint, cell 1, is taken, so the search starts from the front of the block
  // and meets 4, then 12.
  EXPECT_EQ(take(cells[0]).offset, cells[4].offset) << "the lowest freed cell";
  EXPECT_EQ(take(cells[0]).offset, cells[12].offset);
  // One cell past the original twenty was taken by the hint at the last cell, so the first unused
  // one lies two cells past it.
  EXPECT_EQ(take(cells[0]).offset, cells.back().offset + 2 * kRunCellSize) << "then the first never used";
  // Cell 7 lies below the cells taken since, so a search that carried on from the last one found
  // would miss it.
  FreeCell(&d, &heap, CellArea::kRuns, cells[7]);
  ReleaseLockCaches(&d, &heap);
  EXPECT_EQ(take(cells[0]).offset, cells[7].offset);
}

}  // namespace
