// Documents of many paragraphs built and changed through the store's operations, the checker
// run after every step; and the checker's own findings on damaged stores.
#include "store_fixture.h"

#include "paragraph_attributes.h"
#include "document_handles.h"

#include <cstring>

using namespace richpane;

namespace {

using store_test::Format;

class DocumentBuildTest : public store_test::StoreFixture {
 protected:
  CellPos Nth(size_t n) {
    CellPos pos = FirstLine();
    for (size_t i = 0; i < n; ++i) pos = Line(pos).Next();
    return pos;
  }
  TextHandle Attributes(LONG indent) {
    TextHandle h = TextHeapAlloc(&heap, DWORD(AttributesSize(1)));
    auto* record = static_cast<BYTE*>(TextHeapLock(&heap, h));
    record[0] = 1;
    record[1] = 0;
    SetTabEntry(record, 0, TabEntry{indent, indent * 4, kIndentLeft, {}});
    TextHeapUnlock(&heap, h);
    return h;
  }
};

TEST_F(DocumentBuildTest, ManyParagraphsOfMixedFormats) {
  WORD bold = d.fontTable->FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  WORD italic = d.fontTable->FindOrAdd(nullptr, kStyleItalic, kMeasureScreen);
  const Format formats[] = {{0, 0, 0, 0}, {0, kStyleBold, 5, bold}, {0, kStyleItalic, 3, italic}, {0, 0, 9, 0}};
  for (int p = 0; p < 40; ++p) {
    TextHandle attributes = p % 3 == 0 ? Attributes(p * 10) : 0;
    CellPos line = kLastLine;
    ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &line, attributes,
                              WORD(kLineParagraphEnd | (attributes ? kLineHasAttributes : 0))),
              1);
    for (int piece = 0; piece < 4; ++piece) {
      WORD end = Line(line).charCount;
      Type(line, end, u"word ", formats[(p + piece) % 4]);
      if (piece == 1) Type(line, WORD(end + 2), u"\t", {kRunTab, 0, 0, 0});
      if (piece == 2 && p % 5 == 0) {
        HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, 40);
        RegisterDocumentHandle(&d.dibs, dib);
        Type(line, 0, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
      }
      Check();
    }
  }
  EXPECT_EQ(s.lineCount, 41u);
  // A paragraph split in two lines sharing its attributes, then lines removed from the middle.
  CellPos third = Nth(3);
  TextHandle shared = Line(third).paragraphAttributes;
  ASSERT_NE(shared, 0u);
  CellPos before = third;
  ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &before, shared, kLineHasAttributes), 1);
  Type(before, 0, u"continued", formats[1]);
  Check();
  for (int i = 0; i < 10; ++i) {
    BOOL pageFlag;
    UnlinkPreviousLine(&d, &heap, Nth(5), &pageFlag);
    --s.lineCount;
    Check();
  }
  // Runs of one line merged where they meet in one format.
  CellPos line = Nth(1);
  for (size_t i = 0; i + 1 < Runs(line).size();) {
    CellPos run = Line(line).FirstRun();
    for (size_t k = 0; k < i; ++k) run = ReadRun(&d, &heap, run).Next();
    ReleaseLockCaches(&d, &heap);
    if (!MergeRunWithNext(&d, &heap, line, run)) ++i;
    Check();
  }
  EXPECT_GT(GetDocumentLength(&d, &heap), 300u);
}

TEST_F(DocumentBuildTest, TheCheckerFindsDamage) {
  CellPos line = AddParagraph(kLastLine, u"ab\tc");
  // A free count that does not match the cells.
  auto* table = static_cast<BlockTableEntry*>(GlobalLock(d.lineBlockTable));
  ++table[0].freeCells;
  GlobalUnlock(d.lineBlockTable);
  EXPECT_NE(CheckDocumentStore(&d, &s, &heap).find("free cells"), std::string::npos);
  table = static_cast<BlockTableEntry*>(GlobalLock(d.lineBlockTable));
  --table[0].freeCells;
  GlobalUnlock(d.lineBlockTable);
  // A tab standing in a text run.
  std::vector<RunRecord> runs = Runs(line);
  ASSERT_EQ(runs.size(), 1u);  // typed as text in one go
  EXPECT_NE(CheckDocumentStore(&d, &s, &heap).find("character 9"), std::string::npos);
  // Run lengths that miss a character, and a broken back link.
  LineRecord record = Line(line);
  record.charCount = 5;
  PutLine(line, record);
  EXPECT_NE(CheckDocumentStore(&d, &s, &heap).find("cover 4 of 5"), std::string::npos);
  record.charCount = 4;
  record.SetPrevious(line);
  PutLine(line, record);
  EXPECT_NE(CheckDocumentStore(&d, &s, &heap).find("predecessor"), std::string::npos);
  record.SetPrevious(kLastLine);
  PutLine(line, record);
  ++s.lineCount;
  EXPECT_NE(CheckDocumentStore(&d, &s, &heap).find("line count"), std::string::npos);
  --s.lineCount;
  // Replace the text so that the tab is a letter again: sound once more.
  auto* text = static_cast<WCHAR*>(TextHeapLock(&heap, record.text));
  text[2] = u'x';
  TextHeapUnlock(&heap, record.text);
  Check();
}

}  // namespace
