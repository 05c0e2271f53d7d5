/*
 * Tests the store's containers and helpers: the growing array in a global memory block, the sort
 * of six-word records, the node list that allocates in blocks, and functions for totals, copies
 * and text output. Several tests switch on allocation failures and switch them off again before
 * going on, as the setting would otherwise reach later allocations. Arrays and lists are released
 * by hand at the end of each test.
 */
#include "containers.h"
#include "qvbase.h"
#include "test_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace richpane;

namespace {

// The array starts without a block, so the first insertion has to allocate one.
GlobalArray IntArray(WORD flags) {
  GlobalArray a{};
  a.elementSize = 4;
  a.flags = flags;
  a.growthStep = 1;
  return a;
}

std::vector<DWORD> Elements(const GlobalArray& a) {
  std::vector<DWORD> out(a.count);
  // An empty array may have no block at all, so nothing is locked then.
  if (a.count) {
    std::memcpy(out.data(), GlobalLock(a.block), a.count * 4u);
    GlobalUnlock(a.block);
  }
  return out;
}

TEST(GlobalArray, OrderedInsertPutsEqualKeysFirst) {
  GlobalArray a = IntArray(0x11);
  // Each result is the place taken at that moment: 3 goes to 0, 1 goes before it to 0, and 2 lands
  // between them at 1.
  EXPECT_EQ(GlobalArrayInsertInt(&a, 3), 0);
  EXPECT_EQ(GlobalArrayInsertInt(&a, 1), 0);
  EXPECT_EQ(GlobalArrayInsertInt(&a, 2), 1);
  EXPECT_EQ(Elements(a), (std::vector<DWORD>{1, 2, 3}));
  // The keys are equal and the second word tells the elements apart, so held[1] and held[3] show
  // which came first.
  DWORD marked[2] = {5, 0xAA}, again[2] = {5, 0xBB};
  GlobalArray pairs{};
  pairs.elementSize = 8;
  pairs.flags = 0x11;
  pairs.growthStep = 2;
  GlobalArrayInsert(&pairs, marked);
  EXPECT_EQ(GlobalArrayInsert(&pairs, again), 0);  // an equal key goes before the old element
  auto* held = static_cast<DWORD*>(GlobalLock(pairs.block));
  EXPECT_EQ(held[1], 0xBBu);
  EXPECT_EQ(held[3], 0xAAu);
  GlobalUnlock(pairs.block);
  GlobalArrayRelease(&a);
  GlobalArrayRelease(&pairs);
}

TEST(GlobalArray, UnorderedInsertAppendsAndKeepsOneSpareSlot) {
  GlobalArray a = IntArray(0);
  for (DWORD v : {7u, 3u, 9u}) GlobalArrayInsertInt(&a, v);
  EXPECT_EQ(Elements(a), (std::vector<DWORD>{7, 3, 9}));
  EXPECT_EQ(a.capacity, 3u);  // grown by one step whenever count + 1 reached the capacity
  GlobalArrayRelease(&a);
}

TEST(GlobalArray, RemovingTheLastElementFreesTheBlock) {
  GlobalArray a = IntArray(0x10);
  GlobalArrayInsertInt(&a, 42);
  EXPECT_EQ(GlobalArrayRemoveAt(&a, 0), 0);
  EXPECT_EQ(a.block, nullptr);
  // Inserting after the block was freed must work as on a new array.
  EXPECT_EQ(GlobalArrayInsertInt(&a, 8), 0);
  EXPECT_EQ(GlobalSize(a.block), 4u);  // a new block of one growth step
  GlobalArrayRelease(&a);
}

TEST(GlobalArray, FindByKeyOrWholeElement) {
  GlobalArray a = IntArray(0x10);
  DWORD probe = 5;
  // Nothing found is 0xFFFF, here on an array that has no elements yet.
  EXPECT_EQ(GlobalArrayFind(&a, &probe), 0xFFFF);
  for (DWORD v : {4u, 5u, 6u}) GlobalArrayInsertInt(&a, v);
  EXPECT_EQ(GlobalArrayFind(&a, &probe), 1);
  GlobalArrayRemoveAt(&a, 0);
  EXPECT_EQ(Elements(a), (std::vector<DWORD>{5, 6}));
  GlobalArray whole = IntArray(0);
  whole.elementSize = 3;
  // The two elements differ only in their last byte, so a comparison of anything less than all
  // three would answer 0 instead of 1.
  BYTE x[3] = {1, 2, 3}, y[3] = {1, 2, 4};
  GlobalArrayInsert(&whole, x);
  GlobalArrayInsert(&whole, y);
  EXPECT_EQ(GlobalArrayFind(&whole, y), 1);
  GlobalArrayRelease(&a);
  GlobalArrayRelease(&whole);
}

TEST(GlobalArray, FailedGrowthLeavesTheArrayAsItWas) {
  GlobalArray a = IntArray(0);
  GlobalArrayInsertInt(&a, 1);
  // With a growth step of 1 the second insertion needs more memory. It must report 0xFFFF and keep
  // the old element, and the same insertion must succeed at place 1 once allocations work again.
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(GlobalArrayInsertInt(&a, 2), 0xFFFF);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(Elements(a), (std::vector<DWORD>{1}));
  EXPECT_EQ(GlobalArrayInsertInt(&a, 2), 1);
  GlobalArrayRelease(&a);
}

TEST(GlobalArray, EngineWindowListShape) {
  GlobalArray list;
  GlobalArrayInitIntArray(&list);
  EXPECT_EQ(list.elementSize, 4);
  EXPECT_EQ(list.flags, 0x10);
  EXPECT_EQ(list.growthStep, 1);
  // The initialiser allocates room for one element at once, unlike IntArray above.
  EXPECT_EQ(list.capacity, 1u);
  EXPECT_EQ(GlobalSize(list.block), 4u);
  GlobalArrayRelease(&list);
}

// Each record is six DWORDs: the key, its original place, and the constants 2 to 5, which show
// whether a record moved as a whole.
std::vector<DWORD> Records(const std::vector<DWORD>& keys) {
  std::vector<DWORD> records;
  for (size_t i = 0; i < keys.size(); ++i) records.insert(records.end(), {keys[i], DWORD(i), 2, 3, 4, 5});
  return records;
}

TEST(SortBlockRecords, SortsByFirstWordCarryingTheRecord) {
  std::vector<DWORD> records = Records({5, 1, 4, 1, 9, 2, 6, 5, 3});
  SortBlockRecords(records.data(), 9);
  std::vector<DWORD> keys;
  for (size_t i = 0; i < 9; ++i) keys.push_back(records[i * 6]);
  EXPECT_EQ(keys, (std::vector<DWORD>{1, 1, 2, 3, 4, 5, 5, 6, 9}));
  // Row 8 holds the largest key, and its second word is the place it had before the sort.
  EXPECT_EQ(records[8 * 6 + 1], 4u);  // the 9 came from place 4
}

TEST(SortBlockRecords, LargeInputsWithDuplicatesAndUnsignedKeys) {
  std::mt19937 random(7);
  for (size_t n : {0u, 1u, 8u, 50u, 1000u}) {
    std::vector<DWORD> keys(n);
    // There are at most 80 different keys, so 1000 records must contain duplicates. Half or so
    // have the top bit set and would sort to the front if compared as signed. The fixed seed makes
    // a failure repeatable.
    for (DWORD& k : keys) k = random() % 40 + (random() % 2 ? 0x80000000u : 0);
    std::vector<DWORD> records = Records(keys);
    SortBlockRecords(records.data(), n);
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(records[i * 6], keys[i]) << n;
      ASSERT_EQ(records[i * 6 + 2], 2u);
    }
  }
}

TEST(StoreHelpers, AddToCharTotalCarriesAndSignExtends) {
  // The low half comes first in the pair, so the carry out of element 0 goes into element 1.
  DWORD pair[2] = {0xFFFFFFFF, 0};
  AddToCharTotal(pair, 1);
  EXPECT_EQ(pair[0], 0u);
  EXPECT_EQ(pair[1], 1u);
  DWORD zero[2] = {0, 0};
  AddToCharTotal(zero, -1);
  EXPECT_EQ(zero[0], 0xFFFFFFFFu);
  EXPECT_EQ(zero[1], 0xFFFFFFFFu);
}

TEST(StoreHelpers, SwapBytes32AndDuplicateGlobalBlock) {
  BYTE a[32], b[32];
  std::memset(a, 1, 32);
  std::memset(b, 2, 32);
  SwapBytes32(a, b);
  EXPECT_EQ(a[31], 2);
  EXPECT_EQ(b[0], 1);
  // The odd size shows that the copy has the exact length, and byte 36 that it is filled to its
  // end.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 37);
  std::memset(GlobalLock(block), 0x5A, 37);
  GlobalUnlock(block);
  HGLOBAL copy = DuplicateGlobalBlock(block);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GlobalSize(copy), 37u);
  EXPECT_EQ(static_cast<BYTE*>(GlobalLock(copy))[36], 0x5A);
  GlobalUnlock(copy);
  GlobalFree(copy);
  GlobalFree(block);
}

class TestList : public FObList {
 public:
  TestList() : FObList(10) {}
};

TEST(FObList, NodesComeFromBlocksOfTheGivenSize) {
  // Taken before the list itself is created, so the final comparison covers the list, its nodes
  // and its blocks.
  long before = qv::host::LiveAllocations();
  auto* list = new TestList;
  void* first = nullptr;
  for (int i = 1; i <= 11; ++i) {
    ASSERT_NE(list->NewNode(nullptr), nullptr);
    // The block seen after the first node must still be the current one after the tenth.
    if (i == 1) first = list->Blocks();
    if (i == 10) {
      EXPECT_EQ(list->Blocks(), first);
    }
  }
  EXPECT_NE(list->Blocks(), first);  // the eleventh node opened a second block
  EXPECT_EQ(list->Count(), 11);
  list->RemoveAll();
  EXPECT_EQ(list->Count(), 0);
  list->Destroy(1);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST(FObList, NoNodesWithoutABlockSizeOrMemory) {
  class Empty : public FObList {
   public:
    Empty() : FObList(0) {}
  };
  auto* empty = new Empty;
  EXPECT_EQ(empty->NewNode(nullptr), nullptr);
  empty->Destroy(1);
  auto* list = new TestList;
  qv::host::FailAllocations(0, 1);
  EXPECT_EQ(list->NewNode(nullptr), nullptr);
  qv::host::FailAllocations(0, 0);
  // A failed allocation must leave the list usable, so the next request succeeds.
  EXPECT_NE(list->NewNode(nullptr), nullptr);
  list->Destroy(1);
}

TEST(StoreHelpers, WriteTextChunkWritesThroughTheHost) {
  EXPECT_FALSE(WriteTextChunk(nullptr, 0, HFILE_ERROR, u"x", 0, QV_TEXT_UTF8));
  qv::test::TempFolder folder;
  const std::string path = folder.At("chunk.txt");
  std::u16string name = qv::paths::ToWindows(path);
  OFSTRUCTW record{};
  HFILE file = OpenFileWide(name.c_str(), &record, OF_CREATE | OF_READWRITE);
  HANDLE pool = HostHeapCreate(0);
  // Only 3 of the 6 characters are to be written. The read below asks for 8 bytes and must get 3,
  // which shows that nothing follows them.
  EXPECT_TRUE(WriteTextChunk(pool, 0, file, u"abcdef", 3, QV_TEXT_ANSI));
  _lclose(file);
  HostHeapDestroy(pool);
  FILE* in = std::fopen(path.c_str(), "rb");
  // The zeroed buffer ends the bytes read with a null, as the string comparison needs.
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, 8, in), 3u);
  std::fclose(in);
  EXPECT_STREQ(bytes, "abc");
}

}  // namespace
