// Documents built through the store, saved in the native format and taken apart again by a small
// record parser of the tests.
#include "native_writer.h"

#include "native_records.h"
#include "store/tests/store_fixture.h"
#include "layout/downward.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "temp_folder.h"

using namespace richpane;

namespace {

using store_test::Format;

// A record of the file as Parse cuts it: the tag, then the payload without the four bytes of its
// head.
struct Rec {
  WORD tag;
  std::string payload;
};

// Steps from head to head: a little-endian tag word, a little-endian length word, then that many
// payload bytes. The loop ends once fewer than four bytes remain. A payload cut short by the end
// of the input is kept at the length it has, because substr clamps, and the next position then
// lies past the end.
std::vector<Rec> Parse(const std::string& bytes) {
  std::vector<Rec> records;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    // The BYTE casts prevent sign extension: where char is signed, a byte such as 0xFF would
    // become -1 and set the high bits of the tag as well.
    WORD tag = WORD(BYTE(bytes[at]) | BYTE(bytes[at + 1]) << 8);
    WORD length = WORD(BYTE(bytes[at + 2]) | BYTE(bytes[at + 3]) << 8);
    records.push_back({tag, bytes.substr(at + 4, length)});
    at += 4 + length;
  }
  return records;
}

std::string Le16(WORD v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Le32(DWORD v) { return Le16(WORD(v)) + Le16(WORD(v >> 16)); }
// The eight payload bytes of a run record: kind and length as words, one byte each for style and
// colour, then the font index as a word. The defaults describe plain text in font 0.
std::string RunPayload(WORD kind, WORD length, BYTE style = 0, BYTE colour = 0, WORD font = 0) {
  return Le16(kind) + Le16(length) + char(style) + char(colour) + Le16(font);
}

// Calls SaveNativeDocument directly on the document, state and heap of the store fixture, either
// into a memory block or into doc.iwd in a temporary folder.
class NativeWriterTest : public store_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    path = folder.File("doc.iwd");
    name = folder.WindowsName("doc.iwd");
  }
  void TearDown() override { StoreFixture::TearDown(); }
  // With kSaveToMemory the target argument is the address of a block handle instead of a file
  // name. The number of bytes written is taken from s.notifyValue13, because a global block may be
  // larger than what was put into it.
  LONG SaveMemory(std::string* bytes, WORD options = 0) {
    HGLOBAL block = nullptr;
    LONG result = SaveNativeDocument(EngineContext{window, &d, &s, &heap, &data->selection}, 1, &block,
                                     WORD(options | kSaveToMemory));
    // Without a block *bytes stays as the caller passed it; EveryFailedWriteEndsTheSave expects
    // its string to be still empty after a failure.
    if (block) {
      *bytes = std::string(static_cast<const char*>(GlobalLock(block)), size_t(s.notifyValue13));
      GlobalUnlock(block);
      GlobalFree(block);
    }
    return result;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // save the test goes on with whatever bytes there are.
  std::string Saved(WORD options = 0) {
    std::string bytes;
    EXPECT_EQ(SaveMemory(&bytes, options), 0);
    return bytes;
  }
  std::string FileBytes() { return formats_test::FileBytes(path); }
  // The records from the first line group on.
  static std::vector<Rec> LineGroups(const std::vector<Rec>& records) {
    // The head records before the first line are skipped, so tests can count from index 0. IWD_END
    // stays at the end of the result, but a document without line groups gives an empty vector, as
    // find_if then returns the end.
    auto first = std::find_if(records.begin(), records.end(),
                              [](const Rec& r) { return r.tag == IWD_LINE || r.tag == IWD_LINEKIND; });
    return {first, records.end()};
  }
  static std::vector<WORD> Tags(const std::vector<Rec>& records) {
    std::vector<WORD> tags;
    for (const Rec& r : records) tags.push_back(r.tag);
    return tags;
  }

  formats_test::TempFolder folder;
  std::string path;
  std::u16string name;
};

TEST_F(NativeWriterTest, AnEmptyDocument) {
  // This value must come back as the third number of the prologue, after the count of line groups
  // and the version.
  s.documentInfo[9] = 3;
  s.documentInfo[10] = kNativeVersion;
  std::vector<Rec> records = Parse(Saved());
  ASSERT_GE(records.size(), 8u);
  EXPECT_EQ(records[0].tag, IWD_PROLOGUE);
  EXPECT_EQ(records[0].payload, Le32(1) + Le32(kNativeVersion) + Le32(3));
  EXPECT_EQ(records[1].tag, IWD_REFRES);
  EXPECT_EQ(records[2].tag, IWD_SCREENRES);
  EXPECT_EQ(records[3].tag, IWD_UNITS);
  EXPECT_EQ(records[3].payload, Le16(2540));
  EXPECT_EQ(records[4].tag, IWD_PAGE);
  EXPECT_EQ(records[4].payload.size(), 10u);
  EXPECT_EQ(records[5].tag, IWD_FONTCOUNT);
  WORD fonts = WORD(BYTE(records[5].payload[0]) | BYTE(records[5].payload[1]) << 8);
  EXPECT_EQ(fonts, WORD(d.fontTable->count));
  EXPECT_EQ(s.stateFlags & kStateModified, 0);
  std::vector<Rec> groups = LineGroups(records);
  // The last line is part of an empty document, so one group is written. Its end mark is not: the
  // line payload is the flags word alone and the run has length 0.
  ASSERT_EQ(Tags(groups), (std::vector<WORD>{IWD_LINE, IWD_RUN, IWD_ENDLINE, IWD_END}));
  EXPECT_EQ(groups[0].payload, Le16(Line(kLastLine).flags));
  EXPECT_EQ(groups[1].payload, RunPayload(0, 0));
}

TEST_F(NativeWriterTest, LinesRunsAndTheLastLinesEndMark) {
  // The font has to be in the table before the text is typed, since both the run and the expected
  // payload carry its index.
  WORD bold = d.fontTable->FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  CellPos first = AddParagraph(kLastLine, u"Hi");
  // Columns count the characters already in the line: "Hi" fills 0 and 1, so the tab goes to 2 and
  // "yo" to 3. Three different formats give three runs of lengths 2, 1 and 2, whose sum is the
  // length of "Hi\tyo".
  Type(first, 2, u"\t", {kRunTab, 0, 0, 0});
  Type(first, 3, u"yo", {0, kStyleBold, 4, bold});
  // Column 0 puts the z ahead of the end mark that the last line already holds.
  Type(kLastLine, 0, u"z", {0, 0, 0, 0});
  std::vector<Rec> groups = LineGroups(Parse(Saved()));
  ASSERT_EQ(Tags(groups), (std::vector<WORD>{IWD_LINE, IWD_RUN, IWD_RUN, IWD_RUN, IWD_ENDLINE, IWD_LINE, IWD_RUN,
                                             IWD_ENDLINE, IWD_END}));
  EXPECT_EQ(groups[0].payload, Le16(Line(first).flags) + "Hi\tyo");
  EXPECT_EQ(groups[1].payload, RunPayload(0, 2));
  EXPECT_EQ(groups[2].payload, RunPayload(kRunTab, 1));
  EXPECT_EQ(groups[3].payload, RunPayload(0, 2, kStyleBold, 4, bold));
  // The last line without its end mark, its last run one shorter.
  ASSERT_EQ(Text(kLastLine).size(), 2u);
  EXPECT_EQ(groups[5].payload, Le16(Line(kLastLine).flags) + "z");
  EXPECT_EQ(groups[6].payload, RunPayload(0, 1));
}

TEST_F(NativeWriterTest, WideCharactersGetTheirOwnRecord) {
  // Three characters but four UTF-16 units, since the last one is a surrogate pair. The line
  // record therefore has four question marks, one for each unit, and the wide record eight bytes.
  std::u16string greek = u"\u03b1\u4e2d\U0001F600";
  AddParagraph(kLastLine, greek);
  std::vector<Rec> groups = LineGroups(Parse(Saved()));
  ASSERT_GE(groups.size(), 2u);
  // The first two bytes of a line payload are its flags, so the text starts at offset 2.
  EXPECT_EQ(groups[0].payload.substr(2), std::string(greek.size(), '?'));
  ASSERT_EQ(groups[1].tag, IWD_WIDETEXT);
  EXPECT_EQ(groups[1].payload, std::string(reinterpret_cast<const char*>(greek.data()), greek.size() * 2));
  // A document without such characters has no wide record.
  for (const Rec& r : Parse(Saved())) EXPECT_TRUE(r.tag != IWD_WIDETEXT || r.payload.size() == greek.size() * 2);
}

TEST_F(NativeWriterTest, SelectionsWriteEveryLineTheyTouch) {
  CellPos a = AddParagraph(kLastLine, u"one");
  AddParagraph(kLastLine, u"two");
  AddParagraph(kLastLine, u"three");
  (void)a;
  struct Case {
    DWORD firstLine, secondLine;
    WORD firstColumn, secondColumn;
    DWORD groups;
  } cases[] = {
      {1, 1, 0, 2, 1}, {0, 2, 1, 1, 3}, {2, 0, 0, 1, 2},  // the higher end at column 0 of line 2
      {0, 2, 1, 0, 2}, {1, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    data->selection.firstLine = c.firstLine, data->selection.secondLine = c.secondLine;
    data->selection.firstColumn = c.firstColumn, data->selection.secondColumn = c.secondColumn;
    std::vector<Rec> records = Parse(Saved(kSaveSelection));
    // The prologue starts with the number of line groups, which has to agree with the IWD_ENDLINE
    // records that really follow.
    EXPECT_EQ(records[0].payload.substr(0, 4), Le32(c.groups));
    EXPECT_EQ(DWORD(std::count_if(records.begin(), records.end(), [](const Rec& r) { return r.tag == IWD_ENDLINE; })),
              c.groups);
  }
}

TEST_F(NativeWriterTest, StartingAtTheFirstLineOfKindOne) {
  AddParagraph(kLastLine, u"before");
  CellPos marked = AddParagraph(kLastLine, u"marked");
  // No line has kind 1 yet, so the save finds no place to start: the count is 0 and no line record
  // comes before IWD_END.
  std::vector<Rec> records = Parse(Saved(kSaveFromFirstKindOne | kSavePrologue2));
  EXPECT_EQ(records[0].tag, IWD_PROLOGUE2);
  EXPECT_EQ(records[0].payload.substr(0, 4), Le32(0));
  EXPECT_TRUE(LineGroups(records).empty());
  EXPECT_EQ(records.back().tag, IWD_END);
  // The record is a local copy; the changed kind reaches the store only through PutLine.
  LineRecord line = Line(marked);
  line.lineKind = 1;
  PutLine(marked, line);
  records = Parse(Saved(kSaveFromFirstKindOne));
  // The marked line and the last line are written, while "before" lies ahead of the starting point
  // and is left out.
  EXPECT_EQ(records[0].payload.substr(0, 4), Le32(2));
  std::vector<Rec> groups = LineGroups(records);
  ASSERT_EQ(groups[0].tag, IWD_LINEKIND);
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The kind is the second byte.
  EXPECT_EQ(groups[0].payload, std::string("\0\x01", 2));
  EXPECT_EQ(groups[1].payload.substr(2), "marked");
}

TEST_F(NativeWriterTest, APackedDibIsSizedByItsRows) {
  CellPos line = AddParagraph(kLastLine, u"");
  Type(line, 0, std::u16string(1, kCharPicture), {kRunPicture, 0, 0, 0});
  // 3 x 2 pixels of 24 bits, biSizeImage 0: two rows of 12 bytes.
  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 24);
  BYTE* bits = static_cast<BYTE*>(GlobalLock(dib));
  DWORD header = 40;
  LONG width = 3, height = 2;
  WORD planes = 1, count = 24;
  // The offsets are those of BITMAPINFOHEADER: size at 0, width at 4, height at 8, planes at 12
  // and bit count at 14. The fields not set here, biSizeImage among them, are zero from
  // GMEM_ZEROINIT.
  std::memcpy(bits, &header, 4);
  std::memcpy(bits + 4, &width, 4);
  std::memcpy(bits + 8, &height, 4);
  std::memcpy(bits + 12, &planes, 2);
  std::memcpy(bits + 14, &count, 2);
  // Each pixel byte holds its own offset, so the last one, 63, shows after the save that the DIB
  // was written to its end.
  for (int i = 40; i < 64; ++i) bits[i] = BYTE(i);
  GlobalUnlock(dib);
  ASSERT_TRUE(RegisterDocumentHandle(&d.dibs, dib));
  TextHandle picture = TextHeapAlloc(&heap, sizeof(PictureObject));
  auto* record = static_cast<PictureObject*>(TextHeapLock(&heap, picture));
  *record = PictureObject{};
  record->displayWidth = 30;
  record->dib = UINT64(ULONG_PTR(dib));
  TextHeapUnlock(&heap, picture);
  // The run is read, given the picture's handle and written back to the same cell, since the typed
  // run has no picture record of its own yet.
  CellPos runAt = Line(line).FirstRun();
  RunRecord run = ReadRun(&d, &heap, runAt);
  run.SetObject(picture);
  WriteRun(&d, &heap, runAt, run);
  ReleaseLockCaches(&d, &heap);
  std::vector<Rec> groups = LineGroups(Parse(Saved()));
  ASSERT_GE(groups.size(), 2u);
  ASSERT_EQ(groups[1].tag, IWD_DIB);
  // The payload is 72 bytes, a DWORD and the DIB of 40 + 2 * 12 = 64 bytes, 140 in all. The DWORD
  // at 72 is 40, equal to the header size set above, and the DIB itself starts at 76.
  ASSERT_EQ(groups[1].payload.size(), 72u + 4 + 64);
  EXPECT_EQ(groups[1].payload.substr(72, 4), Le32(40));
  EXPECT_EQ(BYTE(groups[1].payload[76 + 63]), 63);
  // A DIB that fails the check is left out of its group.
  bits = static_cast<BYTE*>(GlobalLock(dib));
  count = 0;
  std::memcpy(bits + 14, &count, 2);
  GlobalUnlock(dib);
  // A bit count of 0 gives no usable row size. Nothing is written in the picture's place, so
  // IWD_ENDLINE follows the line record directly.
  EXPECT_EQ(Tags(LineGroups(Parse(Saved())))[1], IWD_ENDLINE);
}

TEST_F(NativeWriterTest, InfosColoursAndFields) {
  TextHandle title = TextHeapAlloc(&heap, 8);
  // Eight bytes are three UTF-16 units and the terminating zero. The saved record has three bytes,
  // one for each character and none for the zero.
  std::memcpy(TextHeapLock(&heap, title), u"T\u00e9x", 8);
  TextHeapUnlock(&heap, title);
  s.documentInfo[0] = title;
  std::vector<Rec> records = Parse(Saved());
  auto info = std::find_if(records.begin(), records.end(), [](const Rec& r) { return r.tag == IWD_INFO; });
  ASSERT_NE(info, records.end());
  EXPECT_EQ(info->payload, "T\xe9x");
  EXPECT_EQ((info + 1)->tag, IWD_FONTCOUNT);  // no wide record for Latin-1
  auto colours = std::find_if(records.begin(), records.end(), [](const Rec& r) { return r.tag == IWD_COLORS; });
  ASSERT_NE(colours, records.end());
  // A count word, then four bytes for each colour.
  EXPECT_EQ(colours->payload.size(), 2u + 4u * s.colourCount);
  EXPECT_EQ(colours->payload.substr(0, 2), Le16(s.colourCount));
}

TEST_F(NativeWriterTest, AFileSaveReplacesTheOldFileOnlyOnSuccess) {
  AddParagraph(kLastLine, u"content");
  // The stream is a temporary and closes at the end of the statement, so the file is complete and
  // free before it is opened again.
  std::ofstream(path, std::ios::binary) << "old";
  OFSTRUCTW held{};
  // While this handle holds the file exclusively the save cannot replace it; it must answer -6 and
  // leave the old content.
  HFILE holder = OpenFileWide(name.c_str(), &held, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(holder, HFILE_ERROR);
  EXPECT_EQ(SaveNativeDocument(EngineContext{window, &d, &s, &heap, &data->selection}, 0x1042, name.c_str(), 0), -6);
  _lclose(holder);
  EXPECT_EQ(FileBytes(), "old");
  qv::memory::FailAllocations(0, 1);  // the stream's buffer
  EXPECT_EQ(SaveNativeDocument(EngineContext{window, &d, &s, &heap, &data->selection}, 0x1042, name.c_str(), 0), -2);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(FileBytes(), "old");
  EXPECT_EQ(SaveNativeDocument(EngineContext{window, &d, &s, &heap, &data->selection}, 0x1042, name.c_str(), 0), 0);
  // A save to a file and a save to memory must give the same bytes.
  EXPECT_EQ(FileBytes(), Saved());
  EXPECT_EQ(folder.Count(), 1u);  // no temporary left
}

TEST_F(NativeWriterTest, EveryFailedWriteEndsTheSave) {
  // Thirty paragraphs of 400 characters make 12000 characters of text, so the document is far
  // longer than its head records.
  for (int p = 0; p < 30; ++p) AddParagraph(kLastLine, std::u16string(400, char16_t(u'a' + p % 26)));
  std::string whole = Saved();
  ASSERT_GT(whole.size(), 12000u);
  int failures = 0;
  // Each round lets `skip` allocations pass and fails the next one, which moves the failure to a
  // later point of the save.
  for (unsigned skip = 0; skip < 6; ++skip) {
    std::string bytes;
    qv::memory::FailAllocations(skip, 1);
    LONG result = SaveMemory(&bytes);
    qv::memory::FailAllocations(0, 0);
    // A save that needs no more than `skip` allocations never meets the failure and must then be
    // complete. Any other must answer -2 and hand out no partial document.
    if (result == 0) {
      EXPECT_EQ(bytes, whole) << skip;
    } else {
      EXPECT_EQ(result, -2);
      EXPECT_TRUE(bytes.empty());
      ++failures;
    }
  }
  // Keeps the test from passing without having tested anything: at least three of the six rounds
  // must have hit an allocation of the save.
  EXPECT_GE(failures, 3);
}

}  // namespace
