// One MsgWaitForMultipleObjects while another thread acts 150 ms after it began: it answers
// `expected`, not before the act (or the time-out), and sleeps meanwhile.
#pragma once
#include "win32/sync.h"
#include "win32/user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace qv::user::testing {

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline void ExpectWokenBy(const std::function<void()>& act, DWORD count, const HANDLE* handles, DWORD timeoutMs,
                          DWORD expected) {
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    act();
  });
  double cpu = ThreadSeconds();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(count, handles, FALSE, timeoutMs, QS_ALLINPUT), expected);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(ThreadSeconds() - cpu, 0.05);
  EXPECT_GE(took, std::chrono::milliseconds(expected == WAIT_TIMEOUT ? timeoutMs : 140));
  other.join();
}

}  // namespace qv::user::testing
