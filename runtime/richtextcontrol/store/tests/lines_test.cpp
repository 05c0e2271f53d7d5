/*
 * Tests how the store keeps lines and runs: cells in blocks listed by a block table, texts and
 * attributes as pieces of a text heap, and links from line to line. The document always keeps a
 * last line, and new lines are inserted before it. Reads and writes leave blocks locked in caches
 * until ReleaseLockCaches or the end of a LockCacheHold. Check from the fixture follows most
 * changes, to see that the structure is still consistent. The closing tests compare cell
 * allocation with a plain restatement of its rule.
 */
#include "store_fixture.h"

#include "notify.h"
#include "qvbase.h"

#include <cstring>

using namespace richpane;

namespace {

using store_test::Format;
using store_test::Received;

class LinesTest : public store_test::StoreFixture {
 protected:
  // Copies the entry out, so nothing stays locked and the value survives a growth of the table.
  BlockTableEntry LineBlock(WORD index) {
    auto* table = static_cast<BlockTableEntry*>(GlobalLock(d.lineBlockTable));
    BlockTableEntry entry = table[index];
    GlobalUnlock(d.lineBlockTable);
    return entry;
  }
  // The heap piece's size word, just before the piece.
  WORD PieceSize(TextHandle handle) {
    auto* piece = static_cast<BYTE*>(TextHeapLock(&heap, handle));
    WORD size;
    std::memcpy(&size, piece - 2, 2);
    TextHeapUnlock(&heap, handle);
    // The stored size includes 4 bytes of overhead, so they are taken off to get the usable bytes.
    return WORD(size - 4);
  }
  // Together with the last line, which exists from the start, 408 insertions use all 409 cells of
  // block 0.
  void FillFirstBlock() {
    for (int i = 0; i < 408; ++i) {
      CellPos pos = kLastLine;
      ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &pos, 0, kLineParagraphEnd), 1);
    }
    ASSERT_EQ(LineBlock(0).freeCells, 0);
  }
};

TEST_F(LinesTest, ANewDocumentIsItsLastLine) {
  LineRecord last = Line(kLastLine);
  // The last line is linked to itself in both directions when it is alone, so a walk through the
  // document ends where a line's next is itself.
  EXPECT_EQ(last.Next(), kLastLine);
  EXPECT_EQ(last.Previous(), kLastLine);
  EXPECT_EQ(last.flags, 0x14);
  EXPECT_EQ(last.charCount, 1);
  EXPECT_EQ(Text(kLastLine), std::u16string(1, char16_t(164)));
  ASSERT_EQ(Runs(kLastLine).size(), 1u);
  EXPECT_EQ(Runs(kLastLine)[0].length, 1);  // the end mark lies in its run
  EXPECT_EQ(s.documentHeightLow, DWORD(last.heightAbove + last.heightBelow));
  EXPECT_EQ(s.caretHeight, s.documentHeightLow);
  // Even a text of one character gets room for 16, which is 32 bytes.
  EXPECT_EQ(PieceSize(last.text), 32);
  EXPECT_EQ(GetDocumentLength(&d, &heap), 1u);
}

TEST_F(LinesTest, InsertingBeforeTheLastLineTakesTheNextCell) {
  CellPos pos = kLastLine;
  ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &pos, 0, kLineParagraphEnd), 1);
  // A line cell takes 40 bytes and the last line has the first one. The new lines therefore lie at
  // offsets 40 and 80.
  EXPECT_EQ(pos, (CellPos{0, 40}));
  EXPECT_EQ(s.lineCount, 2u);
  EXPECT_EQ(FirstLine(), pos);
  EXPECT_EQ(Line(kLastLine).Previous(), pos);
  ASSERT_EQ(Runs(pos).size(), 1u);
  EXPECT_EQ(Runs(pos)[0].length, 0);
  Check();
  CellPos second = kLastLine;
  ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &second, 0, kLineParagraphEnd), 1);
  EXPECT_EQ(second, (CellPos{0, 80}));
  // The second line went in directly before the last one, so the line inserted first is still the
  // first of the document.
  EXPECT_EQ(FirstLine(), pos);
  Check();
}

TEST_F(LinesTest, AFullBlockMakesANewOneWhoseCellZeroIsUsable) {
  FillFirstBlock();
  CellPos pos = kLastLine;
  ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &pos, 0, kLineParagraphEnd), 1);
  // Offset 0 is special only in block 0, where the last line lives. In later blocks it is an
  // ordinary cell.
  EXPECT_EQ(pos, (CellPos{1, 0}));
  EXPECT_EQ(s.lineBlockCount, 2);
  EXPECT_EQ(LineBlock(1).cellCount, 409);
  EXPECT_EQ(LineBlock(1).freeCells, 408);
  // The last line, the 408 that filled block 0 and the one that opened block 1.
  EXPECT_EQ(s.lineCount, 410u);
  Check();
}

TEST_F(LinesTest, MemoryShortageGivesUpTheReserveOnceThenFails) {
  FillFirstBlock();
  qv::memory::FailAllocations(0, 1);  // the table growth fails once
  CellPos pos = kLastLine;
  ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &pos, 0, kLineParagraphEnd), 1);
  // The failed allocation was answered by releasing the reserve, telling the host with
  // IWN_NOMEMORY and trying again, so the insertion still succeeded.
  EXPECT_EQ(d.reserveBlock, nullptr);
  EXPECT_EQ(Received(), std::vector<WPARAM>{IWN_NOMEMORY});
  Check();
  // Block 1 already holds one line, so 408 more fill it and the next insertion needs a third
  // block.
  for (int i = 0; i < 408; ++i) {
    CellPos more = kLastLine;
    ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &more, 0, kLineParagraphEnd), 1);
  }
  Received().clear();
  // The reserve is gone, so nothing is left to give up. The insertion returns 0 and sends no
  // second notice.
  qv::memory::FailAllocations(0, 2);
  CellPos refused = kLastLine;
  EXPECT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &refused, 0, kLineParagraphEnd), 0);
  qv::memory::FailAllocations(0, 0);
  EXPECT_TRUE(Received().empty());
  // The refused insertion must leave no trace: blocks, lines and the size of the table are as
  // before. The lines are 410 + 408 = 818.
  EXPECT_EQ(s.lineBlockCount, 2);
  EXPECT_EQ(s.lineCount, 818u);
  EXPECT_EQ(GlobalSize(d.lineBlockTable), 2 * sizeof(BlockTableEntry));
  Check();
}

TEST_F(LinesTest, ReserveLineTextRoundsToSixteenCharacters) {
  struct Case {
    DWORD length;
    WORD bytes;
    DWORD grownLength;
    WORD grownBytes;
  } cases[] = {{0, 32, 16, 32}, {16, 32, 17, 64}, {17, 64, 100, 224}, {100, 224, 8192, 16384}};
  // Lengths are rounded up to a multiple of 16 characters of two bytes: 17 becomes 32 characters
  // or 64 bytes, 100 becomes 112 or 224, while 16 stays at 32 bytes.
  for (const Case& c : cases) {
    TextHandle text = ReserveLineText(EngineContext{window, &d, &s, &heap}, 0, c.length);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(PieceSize(text), c.bytes) << c.length;
    // Passing an existing piece resizes it. From here on only the returned handle is used and
    // freed.
    TextHandle grown = ReserveLineText(EngineContext{window, &d, &s, &heap}, text, c.grownLength);
    ASSERT_NE(grown, 0u);
    EXPECT_EQ(PieceSize(grown), c.grownBytes) << c.grownLength;
    TextHeapFree(&heap, grown);
  }
}

TEST_F(LinesTest, UnlinkingReturnsTheHeightAndFreesWhatOnlyTheLineHeld) {
  CellPos first = AddParagraph(kLastLine, u"ab");
  CellPos second = AddParagraph(kLastLine, u"cd");
  // One attribute record for both lines. It may be freed only when the last line that refers to it
  // goes.
  TextHandle shared = TextHeapAlloc(&heap, 14);
  for (CellPos pos : {first, second}) {
    LineRecord line = Line(pos);
    line.paragraphAttributes = shared;
    line.flags |= kLineHasAttributes;
    PutLine(pos, line);
  }
  LineRecord before = Line(second);
  before.flags |= LINE_PAGEEND;
  PutLine(second, before);
  // What a removal gives back to the heap block of the shared record: the pieces it held there.
  TextHeapBlock* block = heap.blockTable[(shared >> 16) - 1];
  auto givenBack = [&](const LineRecord& removed, bool withShared) {
    LONG bytes = withShared ? PieceSize(shared) + 4 : 0;
    // The upper half of a handle is the heap block's number, counted from 1. The removed text
    // counts only if it lies in the block being watched, with its 4 bytes of overhead.
    if ((removed.text >> 16) == (shared >> 16)) bytes += PieceSize(removed.text) + 4;
    return bytes;
  };
  LONG expected = givenBack(before, false);
  SHORT freeBefore = block->freeBytes;
  BOOL pageFlag = FALSE;
  LONG height = UnlinkPreviousLine(&d, &heap, kLastLine, &pageFlag);
  // Unlinking leaves the line count to its caller, so it is lowered here before Check compares it.
  --s.lineCount;
  EXPECT_EQ(height, before.heightAbove + before.heightBelow);
  EXPECT_GT(height, 0);
  EXPECT_TRUE(pageFlag);
  EXPECT_EQ(block->freeBytes - freeBefore, expected) << "the record stays: the first line holds it";
  Check();
  expected = givenBack(Line(first), true);
  freeBefore = block->freeBytes;
  LONG firstHeight = UnlinkPreviousLine(&d, &heap, kLastLine, &pageFlag);
  --s.lineCount;
  EXPECT_EQ(firstHeight, height);
  // The flag was still TRUE from the call before, so this also shows that it is written when the
  // line ends no page.
  EXPECT_FALSE(pageFlag);
  EXPECT_EQ(block->freeBytes - freeBefore, expected) << "freed with its last line";
  EXPECT_EQ(Line(kLastLine).Next(), kLastLine);
  Check();
}

TEST_F(LinesTest, DocumentLengthCountsLineEndsBreaksAndObjects) {
  AddParagraph(kLastLine, u"ab");
  Type(kLastLine, 0, u"x", {0, 0, 0, 0});
  EXPECT_EQ(GetDocumentLength(&d, &heap), 6u);  // 2 + 2, then 2 + 2, less the last line end
  CellPos first = FirstLine();
  LineRecord line = Line(first);
  line.flags |= LINE_PAGEBREAK;
  PutLine(first, line);
  // A page break adds one character to the 6 counted before.
  EXPECT_EQ(GetDocumentLength(&d, &heap), 7u);
  // A field whose own text has five characters counts them instead of its one character.
  TextHandle field = TextHeapAlloc(&heap, sizeof(FieldRecord) + 10);
  auto* record = static_cast<FieldRecord*>(TextHeapLock(&heap, field));
  *record = FieldRecord{{0, 0, 0}, 0, 5, 0, 0, 0};
  std::memcpy(record + 1, u"value", 10);
  TextHeapUnlock(&heap, field);
  Type(first, 2, std::u16string(1, kCharField), {10, 0, 0, 0});
  std::vector<RunRecord> runs = Runs(first);
  ASSERT_EQ(runs.size(), 2u);
  // The field character has its own format, so it split off a second run, and it is that run which
  // must refer to the field record.
  CellPos fieldRun = runs[0].Next();
  RunRecord r = ReadRun(&d, &heap, fieldRun);
  r.SetObject(field);
  WriteRun(&d, &heap, fieldRun, r);
  ReleaseLockCaches(&d, &heap);
  // The 7 from before plus the field's five characters. The field character itself is not counted
  // on top.
  EXPECT_EQ(GetDocumentLength(&d, &heap), 12u);
  Check();
}

TEST_F(LinesTest, LineEndsForAllButTheLastLine) {
  CellPos first = AddParagraph(kLastLine, u"a");
  s.modeFlags |= kModeInputNotifications;
  ForEachLine(EngineContext{window, &d, &s, &heap}, FALSE);
  // The line end kind is a value under a mask, so it is compared after masking and not tested as a
  // single bit.
  EXPECT_EQ(Line(first).flags & kLineEndMask, kLineEndNotParagraph);
  EXPECT_EQ(Line(kLastLine).flags & kLineEndMask, kLineParagraphEnd);
  ForEachLine(EngineContext{window, &d, &s, &heap}, TRUE);
  EXPECT_EQ(Line(first).flags & kLineEndMask, kLineParagraphEnd);
  // Both calls changed the first line, yet one notice arrives, because the second finds the
  // document already marked as modified.
  EXPECT_EQ(Received(), std::vector<WPARAM>{IWN_MODIFIED});  // only while not yet modified
  EXPECT_TRUE(s.stateFlags & 0x8);
  Check();
}

TEST_F(LinesTest, CopyLineTextFromAColumn) {
  CellPos line = AddParagraph(kLastLine, u"hello");
  s.caretLineBlock = line.block;
  s.caretLineOffset = line.offset;
  struct Case {
    LONG room;
    WORD column;
    LONG result;
    // The result counts the terminator: "hello" gives 6, and with room for 3 only "he" and the
    // terminator fit. From column 5 nothing is left, so the result is 0 although the buffer is
    // still made an empty string.
    std::u16string text;
  } cases[] = {{10, 0, 6, u"hello"}, {3, 0, 3, u"he"}, {10, 2, 4, u"llo"}, {10, 5, 0, u""}, {0, 0, 0, u""}};
  for (const Case& c : cases) {
    WCHAR buffer[16] = {u'#'};
    EXPECT_EQ(CopyLineText(EngineContext{nullptr, &d, &s, &heap}, buffer, c.room, c.column), c.result)
        << c.room << " " << c.column;
    // With no room nothing may be written, so the buffer has no text to compare.
    if (c.room) {
      EXPECT_EQ(std::u16string(buffer), c.text);
    }
  }
}

// A hold keeps the caches locked through operations, even one that grows the line table, and
// its end (the outermost one's) leaves every block unlocked.
TEST_F(LinesTest, AHoldKeepsTheCachesLockedUntilItEnds) {
  {
    LockCacheHold hold(&d, &heap);
    FillFirstBlock();
    CellPos pos = kLastLine;
    ASSERT_EQ(InsertEmptyLine(EngineContext{window, &d, &s, &heap}, &pos, 0, kLineParagraphEnd), 1);
    EXPECT_EQ(s.lineBlockCount, 2);
    EXPECT_EQ(pos.block, 1);
    EXPECT_EQ(ReadLine(&d, &heap, pos).flags & kLineParagraphEnd, kLineParagraphEnd);
    ReleaseLockCaches(&d, &heap);
    // Inside a hold ReleaseLockCaches does not unlock. Code that calls it after each operation can
    // thus run unchanged within a hold.
    EXPECT_NE(d.lockedLineBlock, nullptr);
    { LockCacheHold inner(&d, &heap); }
    EXPECT_NE(d.lockedLineTable, nullptr);
    EXPECT_EQ(s.lineCount, 410u);
  }
  EXPECT_EQ(d.lockedLineTable, nullptr);
  EXPECT_EQ(d.lockedLineBlock, nullptr);
  EXPECT_EQ(d.lockedRunTable, nullptr);
  EXPECT_EQ(d.lockedRunBlock, nullptr);
  EXPECT_EQ(GlobalFlags(d.lineBlockTable) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(GlobalFlags(d.runBlockTable) & GMEM_LOCKCOUNT, 0u);
  for (WORD i = 0; i < heap.blockCount; ++i) EXPECT_EQ(heap.blockTable[i]->lockCount, 0) << "heap block " << i + 1;
}

}  // namespace

namespace {

// The block a line or run cell comes from, against the rule: the hint block when it has free
// cells, else the next block with free cells cyclically, else a new block at the end. Cells are
// taken and freed in a fixed pseudo-random order over several blocks, so the allocator's cursor
// over the full blocks is lowered and moved past them again many times.
TEST_F(LinesTest, ACellComesFromTheHintBlockElseTheNextBlockWithFreeCells) {
  for (CellArea area : {CellArea::kLines, CellArea::kRuns}) {
    const bool lines = area == CellArea::kLines;
    // References, because table and count change whenever an allocation adds a block.
    HGLOBAL& table = lines ? d.lineBlockTable : d.runBlockTable;
    WORD& count = lines ? s.lineBlockCount : s.runBlockCount;
    const WORD perBlock = lines ? 409 : 1364;
    // Restates the rule with a plain search over a copy of the table. It has to run before the
    // allocation, which changes the free counts. A result equal to count stands for a new block at
    // the end.
    auto expected = [&](WORD hint) {
      std::vector<BlockTableEntry> entries(count);
      std::memcpy(entries.data(), GlobalLock(table), count * sizeof(BlockTableEntry));
      GlobalUnlock(table);
      if (hint >= count) hint = 0;
      for (WORD i = 0; i < count; ++i)
        if (entries[(hint + i) % count].freeCells > 0) return WORD((hint + i) % count);
      return count;
    };
    std::vector<CellPos> taken;
    auto take = [&](WORD hint) {
      WORD want = expected(hint);
      CellPos cell;
      ASSERT_EQ(AllocCell(EngineContext{window, &d, &s, &heap}, area, CellPos{hint, 0}, &cell), 1);
      if (lines) WriteLine(&d, &heap, cell, LineRecord{});
      else WriteRun(&d, &heap, cell, RunRecord{});
      ReleaseLockCaches(&d, &heap);
      EXPECT_EQ(cell.block, want) << (lines ? "lines" : "runs") << ", hint " << hint << ", cell " << taken.size();
      taken.push_back(cell);
    };
    // The document's own last line, or its run, already has one cell. Four blocks' worth more fill
    // blocks 0 to 3 and put a single cell into block 4.
    for (int i = 0; i < 4 * perBlock; ++i) take(0);  // four full blocks and a fifth begun
    ASSERT_EQ(count, 5);
    UINT seed = 12345;
    // A fixed seed makes a failure repeatable. The unsigned arithmetic may wrap, and dividing by
    // 65536 drops the weaker low bits.
    auto next = [&seed](UINT below) { return (seed = seed * 1103515245 + 12345) / 65536 % below; };
    for (int step = 0; step < 6000 && !testing::Test::HasFailure(); ++step) {
      // In even phases of 500 steps three of four draws take a cell, in odd ones only one does and
      // the others free.
      const UINT takeOdds = step / 500 % 2 ? 1 : 3;  // phases that fill blocks and phases that empty them
      if (next(4) >= takeOdds && !taken.empty()) {
        size_t index = next(UINT(taken.size()));
        FreeCell(&d, &heap, area, taken[index]);
        ReleaseLockCaches(&d, &heap);
        // The last entry fills the gap, so removal is cheap. The order of the list does not matter
        // here.
        taken[index] = taken.back();
        taken.pop_back();
      } else {
        take(WORD(next(count + 1)));  // a hint past the table counts as block 0
      }
    }
    for (CellPos cell : taken) FreeCell(&d, &heap, area, cell);
    ReleaseLockCaches(&d, &heap);
  }
}

}  // namespace

namespace {

// Without a free preferred cell a new line or run takes the first free cell of its block: one
// freed below the cells taken since, and one in a block other than the one searched last,
// whose search had gone further.
TEST_F(LinesTest, ANewCellTakesTheFirstFreeCellOfItsBlock) {
  for (CellArea area : {CellArea::kLines, CellArea::kRuns}) {
    const bool lines = area == CellArea::kLines;
    // The hints used below are cells in use, apart from the default one while the blocks fill. The
    // preferred cell is therefore taken and the search of its block decides.
    auto take = [&](CellPos hint) {
      CellPos cell{};
      EXPECT_EQ(AllocCell(EngineContext{window, &d, &s, &heap}, area, hint, &cell), 1);
      if (lines) WriteLine(&d, &heap, cell, LineRecord{});
      else WriteRun(&d, &heap, cell, RunRecord{});
      ReleaseLockCaches(&d, &heap);
      return cell;
    };
    auto free = [&](CellPos cell) {
      FreeCell(&d, &heap, area, cell);
      ReleaseLockCaches(&d, &heap);
    };
    std::vector<CellPos> first, second;  // the cells taken in blocks 0 and 1, in order
    // Block 0 must fill up before block 1 gives cells. For runs that is 1363 cells after the
    // document's own, plus 100, so the limit of 2000 is not reached unless allocation goes wrong.
    for (int i = 0; second.size() < 100; ++i) {
      ASSERT_LT(i, 2000) << "no cells come from block 1";
      CellPos cell = take(CellPos{});
      (cell.block == 0 ? first : second).push_back(cell);
    }
    ASSERT_EQ(second[0].block, 1);
    const char* name = lines ? "lines" : "runs";
    free(second[80]);
    EXPECT_EQ(take(second[0]).offset, second[80].offset) << name;
    // The last search was in block 1 and had reached further than this cell. Continuing from that
    // position in block 0 would miss the freed one.
    free(first[50]);
    EXPECT_EQ(take(first[0]).offset, first[50].offset) << name << ": block 1's search went past it";
    free(second[10]);
    EXPECT_EQ(take(second[0]).offset, second[10].offset) << name;
    free(first[20]);
    EXPECT_EQ(take(first[0]).offset, first[20].offset) << name << ": freed below block 0's search";
    // Each freed cell was taken again at the same offset, so both lists still name exactly the
    // cells in use and each is freed once.
    for (const auto* cells : {&first, &second})
      for (CellPos cell : *cells) free(cell);
  }
}

}  // namespace
