// MsgWaitForMultipleObjects without a display: events and the thread's queue waited on together,
// the wake mask, new and seen input, timers and time-outs.
#include "fixture.h"
#include "wait_case.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/sync.h"
#include "win32/time.h"

#include <thread>

namespace qv::user::testing {
namespace {

class MsgWait : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    events_[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    events_[1] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    for (HANDLE e : events_) CloseHandle(e);
    UserTest::TearDown();
  }
  HANDLE events_[2]{};
};

// What another thread does after a while wakes the wait, which spends the while asleep.
TEST_F(MsgWait, AnotherThreadsEventOrPostWakesTheWaitAndTheTimeOutEndsIt) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  const struct {
    const char* what;
    std::function<void()> act;
    DWORD expected;
  } cases[] = {
      {"the second event", [&] { SetEvent(events_[1]); }, WAIT_OBJECT_0 + 1},
      {"a post", [&] { PostMessageW(w, WM_USER, 0, 0); }, WAIT_OBJECT_0 + 2},
      {"nothing", [] {}, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectWokenBy(c.act, 2, events_, 400, c.expected);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // the automatic event was taken by the wait that answered for it
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events_, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
}

// Input counts when it is new: of the wake mask's kinds, and since the thread last looked at its
// queue, unless MWMO_INPUTAVAILABLE asks for any.
TEST_F(MsgWait, OnlyNewInputOfTheWakeMaskCounts) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  PostMessageW(w, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_KEY, 0), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, 0), WAIT_TIMEOUT);  // seen
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
  MSG m;
  PostMessageW(w, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));  // looking makes it old too
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0), WAIT_TIMEOUT);
  qv::user::KeyDown('A');
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_MOUSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_KEY, 0), WAIT_OBJECT_0);
  // GetQueueStatus: what came since it last looked (low word) and what is there (high word)
  PostMessageW(w, WM_USER, 0, 0);
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_KEY), DWORD(MAKELONG(QS_POSTMESSAGE, QS_POSTMESSAGE | QS_KEY)));
  EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_KEY), DWORD(MAKELONG(0, QS_POSTMESSAGE | QS_KEY)));
  InvalidateRect(w, nullptr, FALSE);  // hidden: nothing to paint
  ShowWindow(w, SW_SHOWNA);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_PAINT, 0), WAIT_OBJECT_0);
}

TEST_F(MsgWait, WaitingForAllNeedsEveryEventAndInput) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  SetEvent(events_[0]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events_, TRUE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  SetEvent(events_[1]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events_, TRUE, 0, QS_ALLINPUT), WAIT_TIMEOUT);  // no input
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageW(w, WM_USER, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events_, TRUE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  poster.join();
  // both were taken, at once
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, events_, 0, 0, 0), WAIT_TIMEOUT);
}

// On the manual clock the wait moves the clock on to the next timer instead of sleeping.
TEST_F(MsgWait, ATimerDueWithinTheWaitEndsIt) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  qv::clock::SetManual(1000, 0);
  SetTimer(w, 1, 300, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events_, FALSE, 100, QS_TIMER), WAIT_TIMEOUT);  // due after it
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events_, FALSE, INFINITE, QS_TIMER), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(GetTickCount64(), 1300u);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);  // seen
  KillTimer(w, 1);
}

TEST_F(MsgWait, OtherHandlesAndTooManyFail) {
  HANDLE notEvent = HANDLE(uintptr_t(0x7770));
  HANDLE mixed[] = {events_[0], notEvent};
  SetLastError(0);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, mixed, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS, events_[0]);
  EXPECT_EQ(MsgWaitForMultipleObjects(DWORD(many.size()), many.data(), FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

}  // namespace
}  // namespace qv::user::testing
