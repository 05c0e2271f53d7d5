// Asynchronous EXECUTE and OPEN through QV_DB_Rout: the wait's message pump, the pending gate of
// requests dispatched meanwhile, the three ways to cancel and the end of the application.
#include <functional>
#include <string>

#include "fixture.h"
#include "session.h"
#include "win32/time.h"

namespace {

// Joins 11 copies of the table. With the 20 rows from SetUp that is at least 20^11, about 2 *
// 10^14, combinations, so the tests using it depend on a cancel to end. The four-way join below
// has about 160,000.
constexpr const char16_t* kLongQuery =
    u"select count(*) from items a, items b, items c, items d, items e, items f, items g, items h, "
    u"items i, items j, items k where a.name < k.name";
// Long enough for several waits of the client, short enough to finish.
constexpr const char16_t* kWaitingQuery = u"select count(*) from items a, items b, items c, items d";
constexpr int kInterrupted = -213;

// What the window of the test does with each message the wait dispatches.
std::function<void(UINT)> g_onMessage;

// Runs inside the wait, nested in the QV_DB_Rout call that is still executing, so a hook can issue
// requests while the statement is pending. Messages outside the tested kinds need the default
// handling, or the window could not even be created.
LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER || message == WM_CHAR || message == WM_TIMER) {
    if (g_onMessage) g_onMessage(message);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class Async : public RequestTest {
 protected:
  // The rows are inserted directly, before AsyncAllowed is set, so no wait is involved in the
  // preparation. Both the connection's Async=1 and the request's AsyncAllowed are set for the
  // tests.
  void SetUp() override {
    RequestTest::SetUp();
    MakeDatabase("shop", "");
    Connect(u"shop", u"Async=1,DbGetTime=1");
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    for (int i = 1; i <= 20; ++i)
      ASSERT_EQ(EsqlExecuteImmediate(
                    ("insert into items values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')").c_str()),
                0);
    request_->AsyncAllowed = 1;
    qv::clock::SetManual(1000, 1700000000000);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = u"AsyncTestWindow";
    // The class is not unregistered, so from the second test in the same process on this call
    // fails and the existing class serves; hence the result is not checked.
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"AsyncTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The hook captures locals of the finished test by reference, so it goes before anything else
    // can dispatch a message.
    g_onMessage = nullptr;
    DestroyWindow(window_);
    MSG msg;
    // Empties the thread's queue, including a leftover WM_QUIT, so that the next test's wait does
    // not meet messages posted here.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    qv::clock::SetReal();
    request_->PendingState = PENDING_NONE;
    RequestTest::TearDown();
  }
  // Code 2 hands over the text and code 5 runs it; the first failure is returned. The text is kept
  // in a member because MainText points into it after this function has returned.
  LONG Execute(const char16_t* text, RequestBlock* r = nullptr) {
    r = r ? r : request_.get();
    text_ = text;
    r->MainText = text_.data();
    r->FunctionCode = 2;
    QV_DB_Rout(r);
    if (r->ReturnCode != 0) return r->ReturnCode;
    r->FunctionCode = 5;
    QV_DB_Rout(r);
    return r->ReturnCode;
  }
  // The session goes on once the runtime has taken the cancel.
  void ExpectUsableAfterCancel() {
    // The state is reset by hand, since a request left at PENDING_RETURN would return at once and
    // the checks below would prove nothing.
    request_->PendingState = PENDING_NONE;
    request_->AsyncAllowed = 0;
    EXPECT_EQ(Execute(u"insert into items values (99, 'after')"), 0) << Message();
    EXPECT_EQ(Execute(u"select name from items where id = 99"), 0) << Message();
    Rout(71);
  }

  HWND window_ = nullptr;
  std::u16string text_;
};

extern "C" void Inf_AsyncProc(int phase);

TEST(AsyncExport, IsOrdinalSixAndIgnoresCallsWithoutAStatement) {
  HMODULE library = GetModuleHandleW(u"qvifx.dll");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(6))),
            reinterpret_cast<void*>(&Inf_AsyncProc));
  // There is no assertion on these calls: the test passes if they return.
  for (int phase : {1, 2, 0, 5}) Inf_AsyncProc(phase);  // nothing runs asynchronously
}

TEST_F(Async, AnExecuteWaitsWithTheGateClosedAndEndsNotPending) {
  std::vector<DWORD> pending;
  std::vector<LONG> answers;
  g_onMessage = [&](UINT) {
    pending.push_back(request_->PendingState);
    // These requests go through the same block as the waiting Execute, and each must be refused
    // with 999 without disturbing the outer call's result.
    for (DWORD code : {56u, 2u, 38u}) {
      Rout(code);
      answers.push_back(request_->ReturnCode);
      EXPECT_EQ(Message(), "Only the cancel command is allowed when the response from the server is pending.");
    }
  };
  PostMessageW(window_, WM_USER, 0, 0);
  EXPECT_EQ(Execute(kWaitingQuery), 0) << Message();
  EXPECT_EQ(Message(), "");  // the refusals meanwhile were answered to their own calls
  EXPECT_EQ(request_->FinalSqlCode, 0);
  EXPECT_EQ(request_->PendingState, PENDING_NONE);
  EXPECT_EQ(pending, std::vector<DWORD>{PENDING_SERVER});
  EXPECT_EQ(answers, (std::vector<LONG>{999, 999, 999}));
  EXPECT_EQ(request_->Session->AsyncMarked, 0);
  // Not allowed for the request: no wait, no message taken.
  request_->AsyncAllowed = 0;
  pending.clear();
  // Without a wait nobody takes this message from the queue; TearDown removes it.
  PostMessageW(window_, WM_USER, 0, 0);
  EXPECT_EQ(Execute(kWaitingQuery), 0);
  EXPECT_TRUE(pending.empty());
}

TEST_F(Async, CtrlCCancelsAndIsNotPassedOn) {
  bool sawChar = false;
  g_onMessage = [&](UINT message) { sawChar = sawChar || message == WM_CHAR; };
  // Character 3 is Ctrl+C. It is posted beforehand so that it is already queued when the wait
  // starts.
  PostMessageW(window_, WM_CHAR, 3, 0);
  EXPECT_EQ(Execute(kLongQuery), kInterrupted);
  EXPECT_NE(Message().find("-213"), std::string::npos) << Message();
  EXPECT_EQ(request_->FinalSqlCode, -1);
  EXPECT_EQ(request_->PendingState, PENDING_RETURN);
  EXPECT_FALSE(sawChar);
  // While it stays 2 every request returns at once.
  lstrcpyW(request_->MessageText, u"kept");
  Rout(56);
  EXPECT_EQ(Message(), "");
  ExpectUsableAfterCancel();
}

TEST_F(Async, TheDeadlineCancelsWhenAnotherMessageArrives) {
  std::vector<DWORD> ticks;
  // The wait's own timer never tests the deadline; this timer's message, after it, does.
  SetTimer(window_, 7, 1500, nullptr);
  g_onMessage = [&](UINT) { ticks.push_back(GetTickCount()); };
  DWORD start = GetTickCount();
  EXPECT_EQ(Execute(kLongQuery), kInterrupted) << Message();
  // The timer message that triggers the cancel is consumed by the wait and never reaches the
  // window.
  EXPECT_TRUE(ticks.empty());
  EXPECT_GE(GetTickCount() - start, 1500u);
  EXPECT_EQ(request_->PendingState, PENDING_RETURN);
  KillTimer(window_, 7);
  ExpectUsableAfterCancel();
}

TEST_F(Async, TheCallersPendingStateTwoCancelsAtTheNextMessage) {
  g_onMessage = [&](UINT message) {
    if (message == WM_USER) request_->PendingState = PENDING_RETURN;
  };
  PostMessageW(window_, WM_USER, 0, 0);
  // The first message merely changes the state from within its dispatch. The wait looks at the
  // state when it takes another message, so a second one is needed.
  PostMessageW(window_, WM_USER + 1, 0, 0);
  EXPECT_EQ(Execute(kLongQuery), kInterrupted) << Message();
  EXPECT_EQ(request_->PendingState, PENDING_RETURN);
  ExpectUsableAfterCancel();
}

TEST_F(Async, CloseCursorWhileWaitingCancelsAndCloses) {
  LONG closeAnswer = -1;
  // Code 71 passes the gate that refuses other requests: it answers 0 itself, while the
  // interrupted outer request answers -213. Unlike the other cancels, this one leaves the state at
  // PENDING_NONE.
  g_onMessage = [&](UINT) {
    Rout(71);
    closeAnswer = request_->ReturnCode;
  };
  // Described, so that the statement has a cursor to close.
  text_ = kLongQuery;
  request_->MainText = text_.data();
  Rout(2);
  request_->IntArgument = 1;
  Rout(22);
  PostMessageW(window_, WM_USER, 0, 0);
  EXPECT_EQ(Rout(5)->ReturnCode, kInterrupted) << Message();
  EXPECT_EQ(closeAnswer, 0);
  EXPECT_EQ(request_->PendingState, PENDING_NONE);
  EXPECT_EQ(request_->Session->DescribedVars.sqlvar, nullptr);
  EXPECT_EQ(EsqlFindCursor(1, request_->Session->CursorNameB, 256), nullptr);  // closed and freed
  // The column list outlives the closed cursor, so the test destroys it and clears the pointer.
  ListDestroy(static_cast<QvList*>(request_->ResultColumnList));
  request_->ResultColumnList = nullptr;
  ExpectUsableAfterCancel();
}

TEST_F(Async, TheQuitOfTheApplicationStaysForItsOwnLoop) {
  PostQuitMessage(7);
  EXPECT_EQ(Execute(kWaitingQuery), 0) << Message();
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT alone, and wParam carries the exit code 7. The wait must
  // therefore finish its statement normally and still leave the quit to be found here.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Async, ASecondAsynchronousStatementOfTheThreadIsRefused) {
  // A clone shares the connection, so its requests reach the handler during the wait.
  auto clone = std::make_unique<RequestBlock>();
  std::memset(clone.get(), 0, sizeof(RequestBlock));
  clone->RequestHeap = heap_;
  clone->SecondArgument = INT64(reinterpret_cast<intptr_t>(request_.get()));
  clone->FunctionCode = 116;
  QV_DB_Rout(clone.get());
  ASSERT_NE(clone->Session, nullptr);
  clone->AsyncAllowed = 1;
  // Handed over with code 2 before the wait begins, so that the hook needs just code 5. The string
  // must live until the clone's last execution.
  std::u16string insert = u"insert into items values (50, 'nested')";
  clone->MainText = insert.data();
  clone->FunctionCode = 2;
  QV_DB_Rout(clone.get());
  ASSERT_EQ(clone->ReturnCode, 0);
  std::string nested;
  g_onMessage = [&](UINT) {
    clone->FunctionCode = 5;
    QV_DB_Rout(clone.get());
    nested = qv::text::ToUtf8(clone->MessageText);
  };
  PostMessageW(window_, WM_USER, 0, 0);
  EXPECT_EQ(Execute(kWaitingQuery), 0) << Message();
  EXPECT_EQ(nested, "Another asynchronous statement is still waiting for the server on this thread.");
  EXPECT_EQ(request_->PendingState, PENDING_NONE);
  EXPECT_EQ(clone->Session->AsyncMarked, 0);
  // The clone's statement runs once nothing waits.
  clone->FunctionCode = 5;
  QV_DB_Rout(clone.get());
  EXPECT_EQ(clone->ReturnCode, 0) << qv::text::ToUtf8(clone->MessageText);
  clone->FunctionCode = 4;
  QV_DB_Rout(clone.get());
}

}  // namespace
