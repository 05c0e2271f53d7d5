/*
 * Tests the text heap, which packs pieces of up to 32000 bytes into numbered blocks, holds about
 * 300 of them in memory and moves others to a swap file. Every test has a heap of its own and
 * reads the block descriptors directly, and CheckAll walks the raw bytes of blocks in memory to
 * compare them with those descriptors. A handle joins the block number in its high word with the
 * offset of the data in its low word. Random runs compare contents, handles and the choice of
 * blocks with a simple model kept beside the heap.
 */
#include "text_heap.h"
#include "qvbase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace richpane;

namespace {

// A chunk begins with two such words: at offset 0 the link to the next free chunk, meaningful
// while it is free, and at offset 2 its size, head included. Copying the bytes avoids any need for
// alignment.
WORD Word(const BYTE* base, size_t at) {
  WORD w;
  std::memcpy(&w, base + at, 2);
  return w;
}

class TextHeapTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TextHeapInit(&heap, nullptr)); }
  void TearDown() override {
    qv::memory::FailAllocations(0, 0);
    // One test frees the heap itself, so it is freed here only while it still has a swap file or
    // blocks.
    if (heap.swapFile != HFILE_ERROR || heap.blockCount) TextHeapFreeAll(&heap);
  }

  // Block numbers start at 1, the table at index 0.
  TextHeapBlock* Block(WORD number) { return heap.blockTable[number - 1]; }

  // The block's image agrees with its descriptor: chunks tile the block, the free list is
  // ascending and coalesced, and the free sum and the largest free chunk are exact.
  void CheckBlock(TextHeapBlock* block) {
    // A block without memory must be swapped out or empty. Its chunks cannot be walked, so the
    // checks below cover blocks in memory only.
    if (!block->memory) {
      EXPECT_TRUE(block->state == kBlockSwappedOut || block->state == kBlockEmpty) << block->number;
      return;
    }
    const BYTE* base = static_cast<const BYTE*>(GlobalLock(block->memory));
    size_t at = 0;
    while (at < heap.blockSize) {
      WORD size = Word(base, at + 2);
      // Even a chunk without data has its 4-byte head. A size of 0 would also keep this walk from
      // ending.
      ASSERT_GE(size, 4) << "chunk at " << at;
      at += size;
    }
    // The last chunk has to end exactly at the block's end; one running over it would leave the
    // position beyond the block size.
    EXPECT_EQ(at, heap.blockSize);
    long sum = 0;
    WORD largest = 0, previousEnd = 0;
    bool first = true;
    for (WORD chunk = block->firstFree; chunk != kNoChunk; chunk = Word(base, chunk)) {
      if (!first) {
        // A chunk starting exactly at the end of the one before should have been joined to it, so
        // equality fails as well.
        EXPECT_GT(chunk, previousEnd) << "free chunks out of order or touching";
      }
      first = false;
      WORD size = Word(base, chunk + 2);
      sum += size;
      largest = std::max(largest, size);
      previousEnd = WORD(chunk + size);
    }
    EXPECT_EQ(sum, block->freeBytes);
    EXPECT_EQ(largest, block->largestFree);
    GlobalUnlock(block->memory);
  }

  void CheckAll() {
    for (WORD n = 1; n <= heap.blockCount; ++n) CheckBlock(Block(n));
  }

  // The block a piece of `bytes` goes into, by walking the block list: the first with a large
  // enough free chunk, else a new one.
  WORD FirstBlockWithRoom(DWORD bytes) {
    // Adds the 4-byte head and rounds up to a multiple of 4: 50 bytes need (50 + 7) & ~3 = 56, and
    // 100 need 104.
    WORD need = WORD((bytes + 7) & ~3u);
    // The state is not looked at, so a swapped-out block with room is chosen like any other and
    // has to be brought back.
    for (TextHeapBlock* b = heap.blocks; b; b = b->next)
      if (b->largestFree >= need) return b->number;
    return WORD(heap.blockCount + 1);
  }

  // The block whose memory goes to another when 300 are resident: the resident one nearest the
  // list's tail.
  WORD OldestResident() {
    WORD oldest = 0;
    // Later matches overwrite earlier ones, which leaves the one nearest the tail. Locked blocks
    // have another state and are passed over; 0 means none was found.
    for (TextHeapBlock* b = heap.blocks; b; b = b->next)
      if (b->state == kBlockResident) oldest = b->number;
    return oldest;
  }

  std::vector<WORD> States() {
    std::vector<WORD> states;
    for (WORD n = 1; n <= heap.blockCount; ++n) states.push_back(Block(n)->state);
    return states;
  }

  TextHeap heap;
};

TEST_F(TextHeapTest, SizesAtTheLimits) {
  EXPECT_EQ(TextHeapAlloc(&heap, 0), 0u);
  EXPECT_EQ(TextHeapAlloc(&heap, 32001), 0u);
  // The value is block 1 in the high word and 4 in the low word, where data starts behind the
  // head. With its head the piece takes 32004 bytes, the whole block.
  EXPECT_EQ(TextHeapAlloc(&heap, 32000), 65540u);  // a field value of 15999 characters and its end
  EXPECT_EQ(Block(1)->firstFree, kNoChunk);
  EXPECT_EQ(Block(1)->largestFree, 0);
  CheckAll();
}

TEST_F(TextHeapTest, SplitOnlyWhenMoreThanFourBytesRemain) {
  // With its head the piece needs 32000 of 32004 bytes. The 4 left over are not split off, so the
  // size word below reads 32004.
  TextHandle whole = TextHeapAlloc(&heap, 31996);
  ASSERT_EQ(whole, 65540u);
  auto* data = static_cast<BYTE*>(TextHeapLock(&heap, whole));
  WORD sizeWord;
  std::memcpy(&sizeWord, data - 2, 2);  // the size word in front of the data
  EXPECT_EQ(sizeWord, 32004);
  TextHeapUnlock(&heap, whole);
  EXPECT_EQ(Block(1)->firstFree, kNoChunk);
  // This piece needs 31980, which leaves 24 bytes: enough for a free chunk at offset 31980. Block
  // 1 is full, so it lands in block 2.
  TextHandle second = TextHeapAlloc(&heap, 31976);
  EXPECT_EQ(second >> 16, 2u);
  EXPECT_EQ(Block(2)->firstFree, 31980);
  EXPECT_EQ(Block(2)->largestFree, 24);
  CheckAll();
}

TEST_F(TextHeapTest, AWhollyFreeBlockGivesItsMemoryBackAndRevives) {
  TextHandle a = TextHeapAlloc(&heap, 100);
  // Counted while the block still has its memory, so freeing its only piece must lower the count
  // by one. The descriptor and the block number remain.
  size_t live = qv::memory::LiveBlocks();
  EXPECT_EQ(TextHeapFree(&heap, a), 0u);
  EXPECT_EQ(Block(1)->state, kBlockEmpty);
  EXPECT_EQ(Block(1)->memory, nullptr);
  EXPECT_EQ(qv::memory::LiveBlocks(), live - 1);
  EXPECT_EQ(heap.residentCount, 0);
  EXPECT_EQ(TextHeapAlloc(&heap, 5000), 65540u);  // the same number comes back
  EXPECT_EQ(heap.blockCount, 1);
  CheckAll();
}

TEST_F(TextHeapTest, FreeingInAnyOrderRestoresOneChunk) {
  std::vector<TextHandle> pieces;
  for (DWORD n : {100u, 200u, 30u, 4000u, 7u}) pieces.push_back(TextHeapAlloc(&heap, n));
  TextHandle keep = TextHeapAlloc(&heap, 50);
  // The last to go is the piece of 200, whose neighbours on both sides are free by then, so the
  // chunks must be joined in both directions.
  for (size_t i : {4u, 0u, 2u, 3u, 1u}) {
    EXPECT_EQ(TextHeapFree(&heap, pieces[i]), 0u);
    CheckAll();
  }
  // Pieces take their 4-byte head and whole 4-byte steps: 50 -> 56, 30 -> 36, 7 -> 12.
  EXPECT_EQ(Block(1)->freeBytes, heap.blockSize - 56);
  // The freed pieces form one chunk of 4360 bytes in front of the kept one. The largest chunk is
  // the tail behind it: 32004 - 56 - 4360 = 27588.
  EXPECT_EQ(Block(1)->largestFree, heap.blockSize - 56 - (104 + 204 + 36 + 4004 + 12));
  TextHeapFree(&heap, keep);
  EXPECT_EQ(Block(1)->state, kBlockEmpty);
}

TEST_F(TextHeapTest, ResizeInPlaceOrByMoving) {
  TextHandle a = TextHeapAlloc(&heap, 100);
  TextHandle b = TextHeapAlloc(&heap, 100);
  std::memset(TextHeapLock(&heap, a), 0x11, 100);
  TextHeapUnlock(&heap, a);
  TextHeapFree(&heap, b);
  // Growing from 104 to 156 bytes works in place, as the freed neighbour has joined the tail.
  EXPECT_EQ(TextHeapRealloc(&heap, a, 150), a);  // the free chunk behind it is taken
  CheckAll();
  TextHandle c = TextHeapAlloc(&heap, 40);  // now a is followed by an allocated piece
  // The piece of 40 now sits right behind, so 400 bytes cannot be had in place; the contents must
  // move along under a new handle.
  TextHandle moved = TextHeapRealloc(&heap, a, 400);
  ASSERT_NE(moved, 0u);
  EXPECT_NE(moved, a);
  auto* data = static_cast<BYTE*>(TextHeapLock(&heap, moved));
  EXPECT_EQ(data[0], 0x11);
  EXPECT_EQ(data[99], 0x11);
  TextHeapUnlock(&heap, moved);
  EXPECT_EQ(TextHeapRealloc(&heap, moved, 10), moved);  // shrinking stays
  CheckAll();
  // A zero handle, a zero size and a size above 32000 are all refused with 0.
  EXPECT_EQ(TextHeapRealloc(&heap, 0, 10), 0u);
  EXPECT_EQ(TextHeapRealloc(&heap, c, 0), 0u);
  EXPECT_EQ(TextHeapRealloc(&heap, c, 32001), 0u);
}

TEST_F(TextHeapTest, GrowingIntoTheNextFreeChunkMovesItsLink) {
  // Free list a-gap -> tail; growing the piece in front of the gap moves the gap's chunk up.
  TextHandle a = TextHeapAlloc(&heap, 100), gap = TextHeapAlloc(&heap, 100), b = TextHeapAlloc(&heap, 100),
             c = TextHeapAlloc(&heap, 100), d = TextHeapAlloc(&heap, 100);
  TextHeapFree(&heap, a);
  TextHeapFree(&heap, c);  // free: a's chunk, c's chunk, tail
  // The piece covers 208 to 312 and grows to 156 bytes, up to 364. The free chunk behind it
  // shrinks from 312..416 to 364..416, so the free chunk at offset 0 must now link to 364 instead
  // of 312.
  EXPECT_EQ(TextHeapRealloc(&heap, b, 150), b);
  CheckAll();
  TextHandle e = TextHeapAlloc(&heap, 40);  // served from the moved chunk, not overlapping b
  std::memset(TextHeapLock(&heap, b), 0x22, 150);
  std::memset(TextHeapLock(&heap, e), 0x33, 40);
  EXPECT_EQ(static_cast<BYTE*>(TextHeapLock(&heap, b))[149], 0x22);
  // Locks are counted, so the piece locked twice is also unlocked twice.
  for (TextHandle h : {b, e, b}) TextHeapUnlock(&heap, h);
  CheckAll();
  (void)gap;
  (void)d;
}

// Sizes of the model runs: mostly small pieces in few blocks, or pieces so large that the heap
// holds far more than 300 blocks and swaps all the time.
struct ModelProfile {
  const char* name;
  // One size in largeEvery is drawn from 1 to 16384, the others from 1 to smallLimit. With
  // largeEvery at 1 every size comes from the large range.
  DWORD smallLimit, largeEvery;
  int steps, checkEvery;
  bool swaps;
};

class TextHeapModel : public TextHeapTest, public testing::WithParamInterface<ModelProfile> {};

TEST_P(TextHeapModel, AgreesWithAReferenceAllocator) {
  const ModelProfile& profile = GetParam();
  // The fixed seed repeats the same steps on every run, so a failing step number can be reached
  // again.
  std::mt19937 random(12345);
  std::map<TextHandle, std::vector<BYTE>> model;
  auto fill = [&](TextHandle h, std::vector<BYTE>& bytes) {
    for (BYTE& b : bytes) b = BYTE(random());
    std::memcpy(TextHeapLock(&heap, h), bytes.data(), bytes.size());
    TextHeapUnlock(&heap, h);
  };
  auto size = [&] {
    return random() % profile.largeEvery == 0 ? DWORD(random() % 16384 + 1) : DWORD(random() % profile.smallLimit + 1);
  };
  for (int step = 0; step < profile.steps; ++step) {
    int op = int(random() % 3);
    // In the first half of a swapping run frees are turned into allocations, so the pieces pile up
    // beyond what fits in memory.
    if (profile.swaps && step < profile.steps / 2) op = op == 1 ? 0 : op;  // grow first
    if (op == 0 || model.empty()) {
      DWORD n = size();
      // Both predictions are made before the call, because allocating can reorder the block list
      // and change states.
      const WORD expected = FirstBlockWithRoom(n), victim = OldestResident();
      const std::vector<WORD> before = States();
      TextHandle h = TextHeapAlloc(&heap, n);
      ASSERT_NE(h, 0u);
      ASSERT_EQ(h >> 16, expected) << "step " << step;
      for (WORD i = 0; i < before.size(); ++i) {
        // Many allocations swap nothing out. Only a block that went from resident to swapped out
        // is compared with the prediction.
        if (before[i] == kBlockResident && Block(WORD(i + 1))->state == kBlockSwappedOut) {
          ASSERT_EQ(i + 1, victim) << "step " << step;
        }
      }
      ASSERT_EQ(model.count(h), 0u) << "handle handed out twice";
      std::vector<BYTE> bytes(n);
      fill(h, bytes);
      model[h] = bytes;
    } else {
      auto it = std::next(model.begin(), long(random() % model.size()));
      if (op == 1) {
        ASSERT_EQ(TextHeapFree(&heap, it->first), 0u);
        model.erase(it);
      } else {
        DWORD n = size();
        std::vector<BYTE> bytes = it->second;
        TextHandle h = TextHeapRealloc(&heap, it->first, n);
        ASSERT_NE(h, 0u);
        // The old entry goes first, since a resize in place returns the same handle and would
        // otherwise look like a duplicate.
        model.erase(it);
        ASSERT_EQ(model.count(h), 0u);
        auto* data = static_cast<BYTE*>(TextHeapLock(&heap, h));
        // Resizing keeps the contents up to the smaller of the two sizes; bytes gained are not
        // compared.
        ASSERT_EQ(std::memcmp(data, bytes.data(), std::min<size_t>(n, bytes.size())), 0) << "contents lost";
        TextHeapUnlock(&heap, h);
        bytes.resize(n);
        fill(h, bytes);
        model[h] = bytes;
      }
    }
    if (step % profile.checkEvery == 0) {
      CheckAll();
      for (auto& [h, bytes] : model) {
        // Locking brings a swapped-out block back, so this also proves that contents survive the
        // trip through the file.
        ASSERT_EQ(std::memcmp(TextHeapLock(&heap, h), bytes.data(), bytes.size()), 0) << "step " << step;
        TextHeapUnlock(&heap, h);
      }
    }
  }
  if (profile.swaps) {
    // Makes sure the profile did what it is for: more blocks than may be resident, and records
    // written to the swap file.
    EXPECT_GT(heap.blockCount, kHeapMaxResident);
    EXPECT_GT(heap.nextSwapOffset, kSwapFirstOffset);
  }
  // Once every piece is freed all blocks must be empty, whatever the order of operations before.
  for (auto& [h, bytes] : model) EXPECT_EQ(TextHeapFree(&heap, h), 0u);
  for (WORD n = 1; n <= heap.blockCount; ++n) EXPECT_EQ(Block(n)->state, kBlockEmpty);
}

INSTANTIATE_TEST_SUITE_P(Profiles, TextHeapModel,
                         testing::Values(ModelProfile{"small", 600, 8, 4000, 50, false},
                                         ModelProfile{"swapping", 16384, 1, 3000, 300, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextHeapTest, TheThreeHundredAndFirstBlockSwapsTheOldestOut) {
  std::vector<TextHandle> pieces;
  // A piece takes 16388 bytes with its head and two would need 32776, more than a block's 32004,
  // so every piece gets a block to itself.
  for (int i = 0; i < 300; ++i) pieces.push_back(TextHeapAlloc(&heap, 16384));
  std::memset(TextHeapLock(&heap, pieces[0]), 0x41, 16384);
  TextHeapUnlock(&heap, pieces[0]);
  EXPECT_EQ(heap.residentCount, 300);
  TextHandle extra = TextHeapAlloc(&heap, 16384);
  EXPECT_EQ(extra, (301u << 16) | 4);
  EXPECT_EQ(Block(1)->state, kBlockSwappedOut);
  EXPECT_EQ(Block(1)->fileOffset, 128u);
  // A swap record is the block's 32004 bytes and 2 more. The first record starts at 128, so the
  // next one starts at 32134.
  EXPECT_EQ(heap.nextSwapOffset, 128 + 32006);
  EXPECT_EQ(heap.residentCount, 300);
  // Bringing block 1 back swaps out block 2 (now the oldest) to the next record.
  auto* data = static_cast<BYTE*>(TextHeapLock(&heap, pieces[0]));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[16383], 0x41);
  TextHeapUnlock(&heap, pieces[0]);
  // A block brought back moves to the head of the list, which makes it the last candidate for
  // swapping out.
  EXPECT_EQ(heap.blocks, Block(1));
  EXPECT_EQ(Block(2)->fileOffset, 128u + 32006);
  TextHeapLoadDocumentBlocks(&heap);
  // After this call every block has a place in the file, and block 1 keeps the one it was given
  // first.
  for (WORD n = 1; n <= heap.blockCount; ++n) EXPECT_NE(Block(n)->fileOffset, 0xFFFFFFFFu);
  EXPECT_EQ(Block(1)->fileOffset, 128u);
  CheckAll();
}

TEST_F(TextHeapTest, ASecondSwapOutRewritesTheSameRecord) {
  std::vector<TextHandle> pieces;
  for (int i = 0; i < 301; ++i) pieces.push_back(TextHeapAlloc(&heap, 16384));
  ASSERT_EQ(Block(1)->fileOffset, 128u);
  TextHeapLock(&heap, pieces[0]);  // back in; block 2 goes out
  TextHeapUnlock(&heap, pieces[0]);
  for (int i = 1; i <= 300; ++i) {  // bring the others back in turn until block 1 is the oldest again
    TextHeapLock(&heap, pieces[size_t(i)]);
    TextHeapUnlock(&heap, pieces[size_t(i)]);
  }
  EXPECT_EQ(Block(1)->state, kBlockSwappedOut);
  // The second time out, block 1 goes back to its old record instead of being added at the end of
  // the file.
  EXPECT_EQ(Block(1)->fileOffset, 128u);
  struct stat info {};
  ASSERT_EQ(stat(qv::paths::ToPosix(heap.swapFileName).c_str(), &info), 0);
  // The file must consist of the first 128 bytes and whole records of 32006, so the remainder is
  // 128.
  EXPECT_EQ(info.st_size % (kHeapBlockSize + 2), 128);
}

TEST_F(TextHeapTest, SwapFileIsPrivateAndRemovedWithTheHeap) {
  std::string path = qv::paths::ToPosix(heap.swapFileName);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(heap.nextSwapOffset, 128);
  // Seeking by 0 from the current position only reports it: the file stands where the first record
  // will go.
  EXPECT_EQ(_llseek(heap.swapFile, 0, 1), 128);
  TextHeapAlloc(&heap, 10);
  EXPECT_TRUE(TextHeapFreeAll(&heap));
  EXPECT_NE(stat(path.c_str(), &info), 0);
  EXPECT_EQ(heap.blockCount, 0);
}

TEST_F(TextHeapTest, ShortSwapWriteKeepsTheBlockAndFallsBackToMemory) {
  std::vector<TextHandle> pieces;
  for (int i = 0; i < 300; ++i) pieces.push_back(TextHeapAlloc(&heap, 16384));
  OFSTRUCTW record{};
  HFILE readOnly = OpenFileWide(heap.swapFileName, &record, OF_READ);
  HFILE writable = heap.swapFile;
  // The heap is given a handle that cannot write, so swapping out fails while the block's memory
  // is still intact.
  heap.swapFile = readOnly;  // every write now comes back short
  TextHandle extra = TextHeapAlloc(&heap, 16384);
  EXPECT_NE(extra, 0u);  // plain allocation still served it
  EXPECT_EQ(Block(1)->state, kBlockResident);
  // The place in the file was assigned before the write failed and stays assigned, although the
  // block remains resident.
  EXPECT_EQ(Block(1)->fileOffset, 128u);
  // The writable handle goes back before the final check and before TearDown frees the heap.
  heap.swapFile = writable;
  _lclose(readOnly);
  CheckAll();
}

TEST_F(TextHeapTest, OutOfMemoryWithTwoResidentBlocksFails) {
  TextHeapAlloc(&heap, 16384);
  TextHeapAlloc(&heap, 16384);
  // Two resident blocks are too few to give one up, so the allocation fails and adds no block.
  // With three, as in the next test, the same shortage is met by swapping one out.
  qv::memory::FailAllocations(0, 100);
  EXPECT_EQ(TextHeapAlloc(&heap, 16384), 0u);
  EXPECT_EQ(heap.lowMemory, 1u);
  EXPECT_EQ(heap.blockCount, 2);
}

TEST_F(TextHeapTest, LowMemoryReusesBlocksByAskingTheSystem) {
  for (int i = 0; i < 3; ++i) TextHeapAlloc(&heap, 16384);
  qv::memory::FailAllocations(0, 1);
  TextHandle fourth = TextHeapAlloc(&heap, 16384);  // GlobalAlloc fails: block 1 is swapped out for it
  EXPECT_EQ(fourth >> 16, 4u);
  EXPECT_EQ(Block(1)->state, kBlockSwappedOut);
  EXPECT_EQ(heap.lowMemory, 1u);
  qv::memory::SetCompactResult(SIZE_T(0x20000));
  // A fifth block gets fresh memory instead of taking it from another, so blocks 2 to 5 make four
  // resident ones.
  TextHeapAlloc(&heap, 16384);  // enough memory reported: low-memory mode ends
  qv::memory::SetCompactResult(std::nullopt);
  EXPECT_EQ(heap.residentCount, 4);
  CheckAll();
}

TEST_F(TextHeapTest, LocksNestAndUnlockingTwiceIsHarmless) {
  EXPECT_EQ(TextHeapLock(&heap, 0), nullptr);
  TextHandle h = TextHeapAlloc(&heap, 8);
  TextHeapLock(&heap, h);
  TextHeapLock(&heap, h);
  EXPECT_EQ(Block(1)->lockCount, 2);
  TextHeapUnlock(&heap, h);
  TextHeapUnlock(&heap, h);
  EXPECT_EQ(Block(1)->state, kBlockResident);
  // One unlock more than there were locks: the count must stay at 0 and not wrap round.
  TextHeapUnlock(&heap, h);
  EXPECT_EQ(Block(1)->lockCount, 0);
  EXPECT_EQ(TextHeapLock(&heap, (7u << 16) | 4), nullptr);  // no such block
  // A failed free returns the handle it was given; success returns 0.
  EXPECT_EQ(TextHeapFree(&heap, (7u << 16) | 4), (7u << 16) | 4);
}

TEST_F(TextHeapTest, LockedBlocksAreNeverSwappedOut) {
  std::vector<TextHandle> pieces;
  for (int i = 0; i < 300; ++i) pieces.push_back(TextHeapAlloc(&heap, 16384));
  // Block 1 is the oldest and would be the next to go. While it is locked the choice falls on
  // block 2.
  TextHeapLock(&heap, pieces[0]);
  TextHeapAlloc(&heap, 16384);
  EXPECT_EQ(Block(1)->state, kBlockLocked);
  EXPECT_EQ(Block(2)->state, kBlockSwappedOut);
  TextHeapUnlock(&heap, pieces[0]);
}

TEST_F(TextHeapTest, FreeingAPieceOfASwappedBlockBringsItBack) {
  std::vector<TextHandle> pieces;
  // A piece takes 16000 bytes with its head. The second would leave 4 over, too little to split
  // off, so it takes 16004 and the block is full; 600 pieces fill 300 blocks.
  for (int i = 0; i < 600; ++i) pieces.push_back(TextHeapAlloc(&heap, 15996));  // two to a block
  pieces.push_back(TextHeapAlloc(&heap, 16384));
  ASSERT_EQ(Block(1)->state, kBlockSwappedOut);
  EXPECT_EQ(TextHeapFree(&heap, pieces[0]), 0u);
  // The freed piece was the first of its block, thus 16000 bytes and not 16004.
  EXPECT_EQ(Block(1)->largestFree, 16000);
  CheckAll();
}

TEST(SmallBlocks, SizesOf64KiBOrMoreFail) {
  EXPECT_EQ(AllocSmallBlock(nullptr, 0, 65536), nullptr);
  void* block = AllocSmallBlock(nullptr, 0, 65535);
  ASSERT_NE(block, nullptr);
  // A refused resize leaves the old block valid, and the next call resizes that same block.
  EXPECT_EQ(ReallocSmallBlock(nullptr, block, 0x10010, 0), nullptr);
  void* bigger = ReallocSmallBlock(nullptr, block, 100, 0);
  ASSERT_NE(bigger, nullptr);
  // The successful resize replaced the old pointer, so only the new one is freed.
  HostFree(bigger);
}

}  // namespace

namespace {

// Allocations, resizes (also within the same rounded size) and frees in a fixed pseudo-random
// order keep every block's free list and its largest free chunk exact.
TEST_F(TextHeapTest, MixedOperationsKeepEveryBlockExact) {
  // A fixed seed makes the step number in a failure message enough to find the same state again.
  std::mt19937 random(20261227);
  std::vector<TextHandle> live;
  for (int step = 0; step < 3000; ++step) {
    int what = int(random() % 10);
    if (live.empty() || what < 4) {
      TextHandle h = TextHeapAlloc(&heap, 1 + random() % 600);
      ASSERT_NE(h, 0u);
      live.push_back(h);
    } else if (what < 7) {
      size_t i = random() % live.size();
      TextHandle h = TextHeapRealloc(&heap, live[i], 1 + random() % 900);
      ASSERT_NE(h, 0u);
      // A resize may move the piece, so the new handle replaces the old one even when both are
      // equal.
      live[i] = h;
    } else {
      size_t i = random() % live.size();
      EXPECT_EQ(TextHeapFree(&heap, live[i]), 0u);
      live.erase(live.begin() + long(i));
    }
    CheckAll();
    // A failed assertion in CheckBlock returns from that method only, so the loop has to stop
    // itself at the first bad step.
    if (HasFatalFailure() || HasFailure()) FAIL() << "at step " << step;
  }
}

}  // namespace
