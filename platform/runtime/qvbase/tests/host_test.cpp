/*
 * Tests the host allocator and its pools, including the hooks that count live blocks and make
 * chosen allocations fail. The fixture notes both counts before a test and compares them
 * afterwards, so each test must free what it takes. Pool blocks can go back singly, by tag or with
 * the whole pool. A pool must recognise its own live blocks and refuse others.
 */
#include "qvbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class HostMemory : public ::testing::Test {
 protected:
  // Stores baselines instead of expecting zero, as other code in the process may hold blocks.
  void SetUp() override {
    blocks_ = qv::host::LiveAllocations();
    pools_ = qv::host::LivePools();
  }
  void TearDown() override {
    // Clears an injection that was not used up, which would otherwise hit the next test.
    qv::host::FailAllocations(0, 0);
    EXPECT_EQ(qv::host::LiveAllocations(), blocks_) << "the test left host blocks behind";
    EXPECT_EQ(qv::host::LivePools(), pools_) << "the test left pools behind";
  }
  long blocks_ = 0, pools_ = 0;
};

TEST_F(HostMemory, LiveCountFollowsAllocAndFree) {
  void* a = HostAlloc(16);
  // A request for zero bytes still gives a distinct block that counts and must be freed.
  void* b = HostAlloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(qv::host::LiveAllocations(), blocks_ + 2);
  std::memcpy(a, "0123456789abcdef", 16);
  void* grown = HostRealloc(a, 4096);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
  EXPECT_EQ(qv::host::LiveAllocations(), blocks_ + 2) << "a reallocation is still one block";
  void* fresh = HostRealloc(nullptr, 8);
  EXPECT_EQ(qv::host::LiveAllocations(), blocks_ + 3);
  HostFree(grown);
  HostFree(b);
  HostFree(fresh);
  HostFree(nullptr);
}

TEST_F(HostMemory, InjectedFailuresHitTheChosenAllocations) {
  // after 2, count 2: calls 1-2 succeed, 3-4 fail, 5 succeeds again.
  qv::host::FailAllocations(2, 2);
  std::vector<bool> succeeded;
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) {
    void* block = HostAlloc(8);
    succeeded.push_back(block != nullptr);
    if (block) blocks.push_back(block);
  }
  EXPECT_EQ(succeeded, (std::vector<bool>{true, true, false, false, true}));
  // A new call restarts the count: with 0 to let through and 1 to fail, the very next allocation
  // fails.
  qv::host::FailAllocations(0, 1);
  std::memcpy(blocks[0], "kept", 5);
  EXPECT_EQ(HostRealloc(blocks[0], 1 << 20), nullptr);
  EXPECT_STREQ(static_cast<char*>(blocks[0]), "kept") << "a failed reallocation keeps the block";
  for (void* block : blocks) HostFree(block);
}

TEST_F(HostMemory, PoolTagsFreeTheirOwnBlocks) {
  HANDLE pool = HostHeapCreate(0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(qv::host::LivePools(), pools_ + 1);
  UINT64 first = HeapTagCreate(pool), second = HeapTagCreate(pool);
  // 0 stands for untagged blocks, as in the allocation of c below, so a new tag must not be 0.
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  auto* a = static_cast<unsigned char*>(HeapAllocIn(pool, first, 32));
  void* b = HeapAllocIn(pool, second, 32);
  void* c = HeapAllocIn(pool, 0, 32);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(std::count(a, a + 32, 0), 32) << "pool blocks are zero-filled";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
  EXPECT_TRUE(HeapTagFree(pool, first));
  EXPECT_FALSE(HeapFreeIn(pool, a)) << "already freed with its tag";
  EXPECT_TRUE(HeapFreeIn(pool, b));
  EXPECT_FALSE(HeapFreeIn(pool, b));
  // Freeing a tag releases its blocks, not the tag itself.
  EXPECT_NE(HeapAllocIn(pool, first, 8), nullptr) << "a freed tag stays usable";
  EXPECT_TRUE(HostHeapDestroy(pool));  // frees c and the last block
  EXPECT_FALSE(HostHeapDestroy(pool));
  // The handle of a destroyed pool is refused, both here and in a second destroy.
  EXPECT_EQ(HeapAllocIn(pool, 0, 8), nullptr);
}

// Thousands of blocks under two tags, freed one by one and by tag in between new ones: each block
// is known exactly until it is freed, however the pool's record of them grows and churns.
TEST_F(HostMemory, PoolsKeepTrackOfManyBlocksThroughChurn) {
  HANDLE pool = HostHeapCreate(0);
  UINT64 kept = HeapTagCreate(pool), dropped = HeapTagCreate(pool);
  std::vector<void*> live, gone;
  for (int round = 0; round < 4; ++round) {
    gone.clear();  // their addresses may come back for the new blocks
    for (int i = 0; i < 3000; ++i) {
      // Of 3000 blocks a round, 2000 get the kept tag and 1000 the dropped one.
      void* block = HeapAllocIn(pool, i % 3 ? kept : dropped, 8 + i % 40);
      ASSERT_NE(block, nullptr);
      (i % 3 ? live : gone).push_back(block);
    }
    // Every other live block is freed, so the survivors grow from 1000 to 1500, 1750 and 1875 over
    // the four rounds.
    for (size_t i = 0; i < live.size(); i += 2) {
      ASSERT_TRUE(HeapFreeIn(pool, live[i]));
      // The second free comes at once, before a new block could be given the same address.
      ASSERT_FALSE(HeapFreeIn(pool, live[i]));
      live[i] = nullptr;
    }
    std::erase(live, nullptr);
    ASSERT_TRUE(HeapTagFree(pool, dropped));
  }
  // No allocation follows the last round, so these addresses cannot belong to newer blocks.
  for (void* block : gone) ASSERT_FALSE(HeapFreeIn(pool, block)) << "freed with its tag";
  for (void* block : live) ASSERT_TRUE(HeapFreeIn(pool, block));
  for (void* block : live) ASSERT_FALSE(HeapFreeIn(pool, block));
  HostHeapDestroy(pool);
}

TEST_F(HostMemory, PoolReallocationKeepsContentAndZeroFillsTheRest) {
  HANDLE pool = HostHeapCreate(0);
  UINT64 tag = HeapTagCreate(pool);
  auto* text = static_cast<char*>(HeapAllocIn(pool, tag, 4));
  std::memcpy(text, "abcd", 4);
  auto* grown = static_cast<char*>(HeapReallocIn(pool, text, 512));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::string(grown, 4), "abcd");
  // The zero-filling covers the added part: 512 - 4 = 508 bytes.
  EXPECT_EQ(std::count(grown + 4, grown + 512, 0), 508);
  auto* shrunk = static_cast<char*>(HeapReallocIn(pool, grown, 2));
  EXPECT_EQ(std::string(shrunk, 2), "ab");
  EXPECT_TRUE(HeapTagFree(pool, tag));
  // The block was resized twice, yet freeing the tag released it.
  EXPECT_FALSE(HeapFreeIn(pool, shrunk)) << "the reallocated block kept its tag";
  void* fresh = HeapReallocIn(pool, nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  HostHeapDestroy(pool);
}

TEST_F(HostMemory, StrDupAndForeignBlocks) {
  HANDLE pool = HostHeapCreate(0), other = HostHeapCreate(0);
  WCHAR* copy = HeapStrDup(pool, 0, u"Tahoma");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Tahoma");
  EXPECT_EQ(HeapStrDup(pool, 0, nullptr), nullptr);
  EXPECT_FALSE(HeapFreeIn(other, copy)) << "a block of another pool is refused";
  // The refused calls leave the block intact; its own pool can still free it afterwards.
  EXPECT_EQ(HeapReallocIn(other, copy, 64), nullptr);
  EXPECT_TRUE(HeapFreeIn(pool, copy));
  HostHeapDestroy(other);
  HostHeapDestroy(pool);
}

TEST_F(HostMemory, PoolsShareTheFailureInjection) {
  HANDLE pool = HostHeapCreate(0);
  // One allocation passes and the next fails, so the failure lands on HeapStrDup and the third
  // call succeeds. The pool is created beforehand because its creation counts too, as the last
  // check shows.
  qv::host::FailAllocations(1, 1);
  void* first = HeapAllocIn(pool, 0, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(HeapStrDup(pool, 0, u"x"), nullptr);
  EXPECT_NE(HeapAllocIn(pool, 0, 8), nullptr);
  qv::host::FailAllocations(0, 1);
  EXPECT_EQ(HostHeapCreate(0), nullptr);
  HostHeapDestroy(pool);
}

}  // namespace
