/*
 * Checks the Global and Local heap calls: handles that fit in 32 bits, lock counts, sizes, flags
 * and reallocation, first in one thread and then with several at once. A block is reached through
 * GlobalLock, and its handle stays the same when the block moves. Hooks in qv::memory force moves,
 * make allocations fail and replace the system's memory figures; they act on the whole process, so
 * they must be reset. At the end, page regions with a chosen alignment are checked on their own.
 */
#include "win32/errors.h"
#include "win32/memory.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct MemoryTest : ::testing::Test {
  // Taken before the test body runs and compared in TearDown, so a test that forgets to free a
  // block fails.
  size_t liveBefore = qv::memory::LiveBlocks();
  void TearDown() override {
    qv::memory::SetMoveOnReAlloc(false);
    qv::memory::FailAllocations(0, 0);
    EXPECT_EQ(qv::memory::LiveBlocks(), liveBefore);
  }
};

uintptr_t HandleValue(HGLOBAL h) { return reinterpret_cast<uintptr_t>(h); }

TEST_F(MemoryTest, HandlesFitIn32BitsForEveryKind) {
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE, GHND, GPTR, GMEM_MOVEABLE | GMEM_DDESHARE}) {
    HGLOBAL h = GlobalAlloc(flags, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_LE(HandleValue(h), 0xFFFFFFFFu);
    EXPECT_EQ(HandleValue(h) % 4, 0u);
    // The lock of a fixed block gives its address, and a successful GlobalFree returns null.
    EXPECT_NE(GlobalLock(h), nullptr);  // a fixed block locks too
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
  HLOCAL l = LocalAlloc(LHND, 8);
  EXPECT_LE(HandleValue(l), 0xFFFFFFFFu);
  EXPECT_EQ(LocalFree(l), nullptr);
}

TEST_F(MemoryTest, SizeIsExactlyWhatWasAsked) {
  // Odd and large sizes show that the size is not rounded up. Growing and shrinking must both
  // return the same handle.
  for (SIZE_T bytes : {SIZE_T(1), SIZE_T(3), SIZE_T(10000), SIZE_T(133072)}) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    EXPECT_EQ(GlobalSize(h), bytes);
    ASSERT_EQ(GlobalReAlloc(h, bytes + 7, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), bytes + 7);
    ASSERT_EQ(GlobalReAlloc(h, 2, 0), h);
    EXPECT_EQ(GlobalSize(h), 2u);
    GlobalFree(h);
  }
}

TEST_F(MemoryTest, NestedLocksCountAndUnlockReportsTheLastOne) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  void* first = GlobalLock(h);
  EXPECT_EQ(GlobalLock(h), first);
  // Two locks are counted. The first unlock leaves one and returns TRUE, the second reaches zero
  // and returns FALSE with NO_ERROR, and the third returns FALSE with ERROR_NOT_LOCKED. A caller
  // therefore needs the last error to understand FALSE.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // An old error is planted, so the NO_ERROR below must be set by the unlock itself.
  SetLastError(ERROR_INVALID_DATA);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalHandle(first), h);
  GlobalFree(h);
}

TEST_F(MemoryTest, TheLockCountStopsAtItsMaximumAndFixedBlocksCountNone) {
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 8), fixed = GlobalAlloc(GMEM_FIXED, 8);
  // The count has 8 bits, so 300 locks must stop at 255 and not carry into the flag bits above.
  for (int i = 0; i < 300; ++i) {
    GlobalLock(movable);
    GlobalLock(fixed);
  }
  EXPECT_EQ(GlobalFlags(movable), GMEM_LOCKCOUNT);  // nothing spilled over into the other bits
  EXPECT_EQ(GlobalFlags(fixed), 0u);
  // Fixed blocks count no locks, and their unlock returns TRUE.
  EXPECT_TRUE(GlobalUnlock(fixed));
  // 254 unlocks still leave one lock; the one after the loop is the last and returns FALSE.
  for (UINT i = 1; i < GMEM_LOCKCOUNT; ++i) ASSERT_TRUE(GlobalUnlock(movable)) << i;
  EXPECT_FALSE(GlobalUnlock(movable));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  // With forced moves on, a changed address proves that no lock was left over from the saturated
  // count.
  qv::memory::SetMoveOnReAlloc(true);
  void* before = GlobalLock(movable);
  GlobalUnlock(movable);
  ASSERT_EQ(GlobalReAlloc(movable, 64, 0), movable);  // unlocked again, so it may move
  EXPECT_NE(GlobalLock(movable), before);
  GlobalUnlock(movable);
  GlobalFree(movable);
  GlobalFree(fixed);
}

TEST_F(MemoryTest, FlagsShowTheKeptKindAsModifiedAndOnlyMovableBlocksCountLocks) {
  // GMEM_MODIFY replaces the discardable mark and keeps GMEM_DDESHARE: the first case loses the
  // mark because the call does not name it. A fixed block modified with GMEM_MOVEABLE begins to
  // count locks, whereas one merely marked discardable stays fixed and counts none.
  struct Case {
    UINT alloc, modify, flagsBefore, flagsAfter, locksCounted;
  } cases[] = {
      {GMEM_MOVEABLE | GMEM_DISCARDABLE, GMEM_MODIFY, GMEM_DISCARDABLE, 0, 1},
      {GMEM_MOVEABLE | GMEM_DDESHARE, GMEM_MODIFY | GMEM_DISCARDABLE, GMEM_DDESHARE, GMEM_DDESHARE | GMEM_DISCARDABLE,
       1},
      {GMEM_FIXED, GMEM_MODIFY | GMEM_MOVEABLE, 0, 0, 1},
      {GMEM_FIXED | GMEM_DDESHARE, GMEM_MODIFY | GMEM_DISCARDABLE, GMEM_DDESHARE, GMEM_DDESHARE | GMEM_DISCARDABLE, 0},
  };
  for (const Case& c : cases) {
    HGLOBAL h = GlobalAlloc(c.alloc, 16);
    EXPECT_EQ(GlobalFlags(h), c.flagsBefore) << c.alloc;
    // The size of 0 is ignored under GMEM_MODIFY and does not discard the block.
    ASSERT_EQ(GlobalReAlloc(h, 0, c.modify), h);
    EXPECT_EQ(GlobalSize(h), 16u) << "modifying keeps the contents";
    EXPECT_EQ(GlobalFlags(h), c.flagsAfter) << c.alloc;
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, c.locksCounted) << c.alloc;
    GlobalUnlock(h);
    GlobalFree(h);
  }
}

TEST_F(MemoryTest, MovingReallocationKeepsContentsAndHandle) {
  qv::memory::SetMoveOnReAlloc(true);
  struct Case {
    UINT allocFlags;
    SIZE_T from, to;
    UINT reallocFlags;
  } cases[] = {
      {GMEM_MOVEABLE, 64, 128, 0},
      {GMEM_MOVEABLE, 64, 16, 0},
      {GMEM_MOVEABLE, 64, 64, GMEM_MOVEABLE},
      {GMEM_FIXED, 64, 200, GMEM_MOVEABLE},
      {GMEM_MOVEABLE | GMEM_ZEROINIT, 64, 100, GMEM_MOVEABLE | GMEM_ZEROINIT},
  };
  for (const Case& c : cases) {
    HGLOBAL h = GlobalAlloc(c.allocFlags, c.from);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    // The pattern runs from 1 and not from 0, so copied bytes differ from zeroed ones.
    for (SIZE_T i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i + 1);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, c.to, c.reallocFlags), h);
    auto* q = static_cast<unsigned char*>(GlobalLock(h));
    // The old address is only compared from here on; its memory must not be read after the move.
    EXPECT_NE(q, p) << "the block was not moved";
    SIZE_T kept = c.from < c.to ? c.from : c.to;
    for (SIZE_T i = 0; i < kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i + 1)) << i;
    // Zeroing applies to the added part alone: growing from 64 to 100 clears bytes 64 to 99.
    if (c.reallocFlags & GMEM_ZEROINIT) {
      for (SIZE_T i = kept; i < c.to; ++i) ASSERT_EQ(q[i], 0) << i;
    }
    EXPECT_EQ(GlobalHandle(q), h);
    // The old address must no longer lead to the handle.
    EXPECT_EQ(GlobalHandle(p), nullptr);
    GlobalUnlock(h);
    GlobalFree(h);
  }
}

TEST_F(MemoryTest, LockedOrFixedBlocksOnlyChangeInPlace) {
  qv::memory::SetMoveOnReAlloc(true);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
  void* p = GlobalLock(h);
  // Forced moves are on, yet a locked block keeps its address, since its holder is still using it.
  EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);  // shrinking fits in place
  EXPECT_EQ(GlobalLock(h), p);
  // Growing would need a move, so it is refused, and the block keeps its 16 bytes.
  EXPECT_EQ(GlobalReAlloc(h, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(h), 16u);
  // Freed while two locks are still held; TearDown's count shows that the block is really gone.
  GlobalFree(h);

  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  // A fixed block may move only when the call itself passes GMEM_MOVEABLE; even then the handle
  // stays the same.
  EXPECT_EQ(GlobalReAlloc(fixed, 64, 0), nullptr);
  EXPECT_EQ(GlobalReAlloc(fixed, 64, GMEM_MOVEABLE), fixed);
  EXPECT_EQ(GlobalSize(fixed), 64u);
  GlobalFree(fixed);
}

TEST_F(MemoryTest, ZeroSizeMovableBlocksAreDiscarded) {
  // The handle is valid but has no memory behind it, so locking gives null until a reallocation
  // provides some.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, GMEM_DISCARDED);
  ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "\0\0\0\0\0\0\0\0\0\0", 10), 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalDiscard(h), h);
  EXPECT_EQ(GlobalSize(h), 0u);
  GlobalFree(h);
}

TEST_F(MemoryTest, InvalidAndFreedHandlesFail) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  GlobalFree(h);
  // A handle that was freed, and two numbers that were not handed out as handles here: each call
  // must refuse all three without touching memory.
  struct Case {
    HGLOBAL handle;
  } cases[] = {{h}, {reinterpret_cast<HGLOBAL>(uintptr_t(0x12345))}, {reinterpret_cast<HGLOBAL>(uintptr_t(7))}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(c.handle), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(c.handle), 0u);
    EXPECT_EQ(GlobalFlags(c.handle), GMEM_INVALID_HANDLE);
    // On failure GlobalFree gives the handle back, while freeing null counts as success.
    EXPECT_EQ(GlobalFree(c.handle), c.handle);
    EXPECT_EQ(GlobalReAlloc(c.handle, 8, GMEM_MOVEABLE), nullptr);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST_F(MemoryTest, InjectedFailuresLeaveBlocksIntact) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  std::memcpy(GlobalLock(h), "contents", 8);
  GlobalUnlock(h);
  // Let one allocation pass, then fail two. Local and Global calls and reallocations draw on the
  // same count: LocalAlloc passes, GlobalAlloc and GlobalReAlloc fail, and the next one succeeds.
  qv::memory::FailAllocations(1, 2);
  HGLOBAL second = LocalAlloc(LMEM_MOVEABLE, 4);  // skipped: succeeds
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 4), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // The failed reallocation must leave the old block in place, with its size and contents.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 8u);
  EXPECT_EQ(std::memcmp(GlobalLock(h), "contents", 8), 0);
  GlobalUnlock(h);
  HGLOBAL third = GlobalAlloc(GMEM_FIXED, 4);  // the injection is used up
  EXPECT_NE(third, nullptr);
  for (HGLOBAL each : {h, second, third}) GlobalFree(each);
}

TEST_F(MemoryTest, CompactAndStatusAnswerInjectedValues) {
  qv::memory::SetCompactResult(SIZE_T(4096));
  EXPECT_EQ(GlobalCompact(0), 4096u);
  // An empty optional returns to the real answer. This is done here, as TearDown does not reset
  // these two hooks.
  qv::memory::SetCompactResult(std::nullopt);
  EXPECT_GT(GlobalCompact(0), 0u);

  MEMORYSTATUS injected{};
  injected.dwMemoryLoad = 93;
  qv::memory::SetMemoryStatus(injected);
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwMemoryLoad, 93u);
  // The injected structure left the length at 0, so the call must fill it in.
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  qv::memory::SetMemoryStatus(std::nullopt);
  GlobalMemoryStatus(&status);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GT(status.dwTotalPhys, 0u);
}

TEST_F(MemoryTest, TheMachinesAvailableMemoryCountsTheCachesTheKernelCanReclaim) {
  // A machine whose memory is mostly page cache is not short of memory: the engine reports low
  // resources from this load.
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  unsigned long long kilobytes = 0;
  while (std::getline(meminfo, line) && std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) != 1) {
  }
  // Without this figure there is nothing to compare with.
  if (!kilobytes) GTEST_SKIP() << "no MemAvailable";
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  struct sysinfo info {};
  sysinfo(&info);
  double total = double(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
  // The load is the share not available: 12 GiB available of 16 gives 25. The two readings are
  // taken at different moments, hence the tolerance of 5.
  EXPECT_NEAR(double(status.dwMemoryLoad), 100 - 100 * double(kilobytes) * 1024 / total, 5);
}

TEST_F(MemoryTest, ThreadsShareOneTable) {
  // Each thread counts what went wrong and the main thread asserts: gtest's checks are not made
  // for other threads.
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&faults, i] {
      for (int j = 0; j < 500; ++j) {
        HGLOBAL h = GlobalAlloc(GHND, 16);
        char* p = static_cast<char*>(GlobalLock(h));
        // The handle is this thread's own, so its count must be exactly 1, and GHND has zeroed the
        // block up to its last byte.
        bool ok = h && p && (GlobalFlags(h) & GMEM_LOCKCOUNT) == 1 && p[15] == 0;
        // Each thread writes its own number, which must still be there after the block has grown
        // from 16 to 64 bytes.
        if (p) p[0] = char(i + 1);
        ok = ok && !GlobalUnlock(h) && (GlobalFlags(h) & GMEM_LOCKCOUNT) == 0;
        ok = ok && GlobalReAlloc(h, 64, GMEM_MOVEABLE) == h && GlobalSize(h) == 64;
        p = static_cast<char*>(GlobalLock(h));
        ok = ok && p && p[0] == char(i + 1);  // no other thread's block took its place
        GlobalUnlock(h);
        ok = ok && GlobalFree(h) == nullptr;
        if (!ok) ++faults;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  // Checked after the joins, when no thread can still hold a block.
  EXPECT_EQ(qv::memory::LiveBlocks(), liveBefore);
}

TEST_F(MemoryTest, LocksRaceMovesAndAGrowingTableWithoutLosingCountsOrAddresses) {
  // Lockers lock their own block and a shared one that another thread keeps moving whenever it is
  // unlocked, while a third allocates enough blocks to add slots to the table and frees them.
  constexpr int kLockers = 4, kRounds = 20000;
  constexpr SIZE_T kPattern = 64;
  qv::memory::SetMoveOnReAlloc(true);
  HGLOBAL shared = GlobalAlloc(GMEM_MOVEABLE, kPattern);
  auto* first = static_cast<unsigned char*>(GlobalLock(shared));
  for (SIZE_T i = 0; i < kPattern; ++i) first[i] = static_cast<unsigned char>(i + 1);
  GlobalUnlock(shared);
  // Also false for null, so a failed lock counts as a fault.
  auto patternIntact = [](const unsigned char* p) {
    for (SIZE_T i = 0; i < kPattern; ++i)
      if (!p || p[i] != static_cast<unsigned char>(i + 1)) return false;
    return true;
  };
  std::atomic<int> faults{0};
  std::atomic<bool> lockersDone{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kLockers; ++i)
    threads.emplace_back([&, i] {
      HGLOBAL own = GlobalAlloc(GMEM_MOVEABLE, 1);
      for (int j = 0; j < kRounds; ++j) {
        auto* p = static_cast<const unsigned char*>(GlobalLock(shared));
        // Other threads may hold the shared block too, so the count is at least 1 and not exactly
        // 1. The mover changes the size between 64 and 128, so it does not fall below the pattern.
        bool ok = patternIntact(p) && (GlobalFlags(shared) & GMEM_LOCKCOUNT) >= 1 && GlobalSize(shared) >= kPattern;
        auto* mine = static_cast<unsigned char*>(GlobalLock(own));
        ok = ok && mine && GlobalLock(own) == mine && (GlobalFlags(own) & GMEM_LOCKCOUNT) == 2;
        if (mine) *mine = static_cast<unsigned char>(i + j);
        // The order is essential: from two locks the first unlock returns TRUE, the second FALSE,
        // and only then does the last error tell that zero was reached.
        ok = ok && GlobalUnlock(own) && !GlobalUnlock(own) && GetLastError() == DWORD(NO_ERROR);
        // Read again before unlocking: while this lock is held, the mover must not have moved the
        // block.
        ok = ok && patternIntact(p);
        // TRUE means that others still hold it, FALSE with NO_ERROR that this was the last lock. A
        // different error means that a lock was lost.
        if (!GlobalUnlock(shared) && GetLastError() != DWORD(NO_ERROR)) ok = false;  // others may hold it
        ok = ok && *static_cast<unsigned char*>(GlobalLock(own)) == static_cast<unsigned char>(i + j);
        GlobalUnlock(own);
        if (!ok) ++faults;
      }
      if (!GlobalLock(shared)) ++faults;  // kept: the count after shows every thread's lock
      if (GlobalFlags(own) != 0 || GlobalFree(own) != nullptr) ++faults;
    });
  threads.emplace_back([&] {  // the mover
    // The size changes on every pass, so the mover both grows and shrinks the block, and it stops
    // only when lockersDone is set.
    for (SIZE_T bytes = kPattern; !lockersDone; bytes = bytes == kPattern ? 2 * kPattern : kPattern)
      GlobalReAlloc(shared, bytes, 0);  // refused while a locker holds the block
  });
  threads.emplace_back([&] {  // the allocator
    // 12388 blocks held at the same time, which makes the table grow while the lockers use it.
    std::vector<HGLOBAL> blocks(3 * 4096 + 100);
    for (int round = 0; round < 3; ++round) {
      for (size_t k = 0; k < blocks.size(); ++k) {
        // Kinds alternate, and each block stores its own index, so two handles that shared memory
        // would be found out.
        blocks[k] = GlobalAlloc(k % 2 ? GMEM_MOVEABLE : GMEM_FIXED, sizeof k);
        if (void* p = GlobalLock(blocks[k])) std::memcpy(p, &k, sizeof k);
        GlobalUnlock(blocks[k]);
      }
      for (size_t k = 0; k < blocks.size(); ++k) {
        // Starts as a value that differs from k, so a lock that fails is counted as a fault.
        size_t stored = ~k;
        if (void* p = GlobalLock(blocks[k])) std::memcpy(&stored, p, sizeof k);
        GlobalUnlock(blocks[k]);
        if (stored != k || GlobalFree(blocks[k]) != nullptr) ++faults;
      }
    }
  });
  // The lockers were added first, so they are the first four threads. They must be joined before
  // the flag is set, and the flag set before the mover is joined, or the mover would not end.
  for (int i = 0; i < kLockers; ++i) threads[i].join();
  lockersDone = true;
  for (auto& t : threads)
    if (t.joinable()) t.join();
  EXPECT_EQ(faults.load(), 0);
  // One lock kept by each of the four lockers, and none lost or added in all the rounds.
  EXPECT_EQ(GlobalFlags(shared) & GMEM_LOCKCOUNT, UINT(kLockers));
  // This adds a fifth lock, so four unlocks return TRUE and the next one reaches zero.
  EXPECT_TRUE(patternIntact(static_cast<const unsigned char*>(GlobalLock(shared))));
  for (int i = 0; i < kLockers; ++i) EXPECT_TRUE(GlobalUnlock(shared));
  EXPECT_FALSE(GlobalUnlock(shared));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  GlobalFree(shared);
}

}  // namespace

// Regions start at their alignment, come zeroed, and their pages may be given back one part at a
// time, as a pool that grows and shrinks inside a region does.
TEST(AlignedRegions, StartAtTheirAlignmentZeroedAndGoBackInParts) {
  for (size_t alignment : {size_t(4096), size_t(2) << 20}) {
    SCOPED_TRACE(alignment);
    // Two alignments long, so that each half can be given back on its own.
    const size_t bytes = 2 * alignment;
    auto* region = static_cast<unsigned char*>(qv::memory::MapAlignedRegion(bytes, alignment));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % alignment, 0u);
    EXPECT_EQ(region[0] | region[bytes - 1], 0);
    // Writing every byte shows that the whole region is mapped and writable.
    std::memset(region, 0xAB, bytes);
    // The upper half goes first and the lower one after it; together they return the whole region.
    qv::memory::UnmapRegion(region + alignment, alignment);
    qv::memory::UnmapRegion(region, alignment);
  }
  // More than the address space, also where adding the alignment would wrap around.
  const size_t alignment = size_t(2) << 20;
  // The first size still has room for the alignment to be added, but no address space could hold
  // it. The second is 2 MiB below the wrap, so adding 2 MiB gives 0 and would look like a tiny
  // request if the sum were not checked.
  for (size_t bytes : {(SIZE_MAX - alignment) & ~(alignment - 1), SIZE_MAX & ~(alignment - 1)})
    EXPECT_EQ(qv::memory::MapAlignedRegion(bytes, alignment), nullptr) << bytes;
}
