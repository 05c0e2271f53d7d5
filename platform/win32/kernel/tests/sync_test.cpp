/*
 * Checks critical sections, interlocked operations and events, with real threads where exclusion
 * or waking matters. The event tests go through HandleWait, which is built over a set of handles
 * and a descriptor: Ready looks at the events, Take also resets an automatic one and gives the
 * index of a handle. Setting an event makes the descriptor readable while the wait exists.
 */
#include "win32/sync.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/strings.h"

#include "test_folders.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));  // re-entry by the owner
  EXPECT_EQ(section.RecursionCount, 2);
  BOOL other = TRUE;
  // The attempt needs a thread of its own, because the owner would simply enter again.
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&section);
  // Each entry needs its own leave: after the first one the owner still holds the section.
  LeaveCriticalSection(&section);
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    // The section is left on the thread that entered it, since ownership belongs to the thread.
    if (other) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerialisesCounters) {
  CRITICAL_SECTION section;
  InitializeCriticalSectionAndSpinCount(&section, 4000);
  // A plain variable guarded by the section alone; lost updates would leave it below 4 * 1000. The
  // other counter is raised outside the section, so it depends on the interlocked call.
  long plain = 0;
  LONG counted = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) {
        EnterCriticalSection(&section);
        ++plain;
        LeaveCriticalSection(&section);
        InterlockedIncrement(&counted);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(plain, 4000);
  EXPECT_EQ(counted, 4000);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, AnswerTheWindowsValues) {
  // Increment and decrement return the new value, the exchanging calls the previous one.
  // Compare-exchange takes the new value before the value to compare with, and a return equal to
  // the latter means that it stored.
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  LONG max = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&max), LONG(0x80000000));  // 32-bit wrap, as LONG
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);
}

// A wait takes an automatic event and leaves a manual one signalled; with all, it takes nothing
// until every handle is signalled.
TEST(Events, AWaitTakesAnAutomaticEventAndWaitsForAllWhenAsked) {
  // The second argument chooses manual reset and the third the first state: the manual event
  // starts unset, the automatic one set.
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr), automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_TRUE(manual && automatic);
  HANDLE both[] = {manual, automatic};
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  {
    qv::sync::HandleWait wait(both, 2, fd);
    ASSERT_TRUE(wait.Valid());
    EXPECT_FALSE(wait.Ready(true));
    // The failed attempt leaves the automatic event set, as the next line shows by taking it.
    EXPECT_EQ(wait.Take(true), std::nullopt);
    EXPECT_EQ(wait.Take(false), 1u);  // the automatic one, now reset
    EXPECT_EQ(wait.Take(false), std::nullopt);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_EQ(wait.Take(false), 0u);
    EXPECT_EQ(wait.Take(false), 0u);  // stays signalled
    EXPECT_EQ(wait.Take(true), std::nullopt);
    SetEvent(automatic);
    EXPECT_TRUE(wait.Ready(true));
    // Success for all handles gives index 0 and also resets the automatic event.
    EXPECT_EQ(wait.Take(true), 0u);
    EXPECT_FALSE(wait.Ready(true));  // the automatic one was taken
    ResetEvent(manual);
    EXPECT_FALSE(wait.Ready(false));
  }
  CloseHandle(manual);
  CloseHandle(automatic);
  close(fd);
}

TEST(Events, SettingAnEventWakesAPollOnTheWaitsDescriptorOnlyWhileTheWaitLives) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Reading the counter empties it, so the next poll reports a new signal and not this one.
  auto woken = [&](int ms) {
    pollfd p{fd, POLLIN, 0};
    bool in = poll(&p, 1, ms) == 1;
    eventfd_t value;
    if (in) eventfd_read(fd, &value);
    return in;
  };
  {
    qv::sync::HandleWait wait(&event, 1, fd);
    std::thread setter([&] {
      // The delay makes it likely that the poll is already waiting when the event is set. The 5000
      // ms below are just an upper bound.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      SetEvent(event);
    });
    EXPECT_TRUE(woken(5000));
    setter.join();
    // Waking does not use up the event; it is still there to be taken.
    EXPECT_EQ(wait.Take(false), 0u);
  }
  // The wait is gone, so the event is set without writing to the descriptor, and a poll without
  // waiting finds nothing.
  SetEvent(event);
  EXPECT_FALSE(woken(0));
  CloseHandle(event);
  close(fd);
}

TEST(Events, OtherHandlesAndNamesAreRefused) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  qv::test::TempFolder folder;
  std::u16string name = qv::text::FromUtf8(folder.At("file"));
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // One handle that is no event makes the whole wait invalid, although the other is usable.
  HANDLE mixed[] = {event, file};
  // Cleared first, so that the error checked below comes from building the wait.
  SetLastError(0);
  qv::sync::HandleWait wait(mixed, 2, -1);
  EXPECT_FALSE(wait.Valid());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(file));
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Named"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  CloseHandle(file);
  CloseHandle(event);
  EXPECT_FALSE(SetEvent(event));  // closed
}

}  // namespace
