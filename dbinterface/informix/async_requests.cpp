// Asynchronous requests: the wait callback the client calls while a marked statement runs, the
// message pump that keeps the caller's thread alive meanwhile, and the cancel.
#include <atomic>
#include <cstring>

#include "session.h"

namespace {

constexpr UINT kSliceMilliseconds = 100;
constexpr WPARAM kCtrlC = 3;
constexpr DWORD kLongestDeadline = 0x7fffffff;

// The process-wide state of the one statement that runs asynchronously (under the async lock).
struct AsyncState {
  std::atomic<RequestBlock*> Request = nullptr;  // AsyncRequest; read by a close from any thread
  DWORD Start = 0;                               // tick count at phase 1
  DWORD Deadline = 0;                            // milliseconds after Start, 0 for none
  bool CloseAfter = false;                       // a cancel asked for the cursor's close
  // The request's status as the statement's own call had it: requests the wait loop dispatches
  // on the same record are answered in it meanwhile.
  LONG ReturnCode = 0;
  INT64 ResultValue = 0;
  WCHAR MessageText[kMessageChars] = {};
};
AsyncState async;

void SaveStatus(const RequestBlock* request) {
  async.ReturnCode = request->ReturnCode;
  async.ResultValue = request->ResultValue;
  std::memcpy(async.MessageText, request->MessageText, sizeof async.MessageText);
}

void RestoreStatus(RequestBlock* request) {
  request->ReturnCode = async.ReturnCode;
  request->ResultValue = async.ResultValue;
  std::memcpy(request->MessageText, async.MessageText, sizeof async.MessageText);
}

void StartWait(RequestBlock* request) {
  async.Start = GetTickCount();
  LONG seconds = request->Session ? request->Session->DbGetTime : 0;
  async.Deadline = seconds > 0 ? DWORD(seconds) * 1000 : 0;
  if (seconds > LONG(kLongestDeadline / 1000)) async.Deadline = kLongestDeadline;
  request->PendingState = PENDING_SERVER;
}

bool DeadlinePassed() { return async.Deadline && GetTickCount() - async.Start > async.Deadline; }

bool AsksToCancel(const RequestBlock* request, const MSG& msg) {
  if (msg.message == WM_CHAR && msg.wParam == kCtrlC) return true;
  if (DeadlinePassed()) return true;
  return request->PendingState == PENDING_RETURN;
}

// The client refuses other calls while it waits, so the cursor is closed once its call returned.
void Cancel(RequestBlock* request) {
  request->PendingState = PENDING_RETURN;
  EsqlCancelRequest();
  async.CloseAfter = true;
}

// One slice of at most 100 ms of the thread's messages.
void WaitSlice(RequestBlock* request) {
  UINT_PTR timer = SetTimer(nullptr, 0, kSliceMilliseconds, nullptr);
  if (!timer) return;
  MSG msg;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The application is ending: its own loop must still see the quit.
      KillTimer(nullptr, timer);
      PostQuitMessage(int(msg.wParam));
      return;
    }
    if (got < 0 || (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == timer)) break;
    if (AsksToCancel(request, msg)) {
      Cancel(request);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
}

// The cancel's close, keeping the interrupted call's status for its report.
void CloseAfterCancel(RequestBlock* request) {
  KeepingStatus([request] { CloseCursor(request); });
}

}  // namespace

extern "C" QV_EXPORT void Inf_AsyncProc(int phase) {
  RequestBlock* request = async.Request;
  if (!request) return;
  switch (phase) {
    case 1: return StartWait(request);
    case 2: return WaitSlice(request);
    case 0:
      if (request->PendingState == PENDING_SERVER) request->PendingState = PENDING_NONE;
      EsqlSetWaitCallback(-1, nullptr);
      return;
    default: return;
  }
}

AsyncRegistration BeginAsyncCall(RequestBlock* request) {
  SessionBlock* session = request->Session;
  if (!session->AsyncMarked) return AsyncRegistration::None;
  LockAsync();
  if (async.Request) {
    // Only this thread can be inside the lock: a request dispatched by its own wait loop.
    UnlockAsync();
    session->AsyncMarked = 0;
    LibraryFailure(request, u"Another asynchronous statement is still waiting for the server on this thread.");
    return AsyncRegistration::Refused;
  }
  async.Request = request;
  async.CloseAfter = false;
  SaveStatus(request);
  EsqlSetWaitCallback(1, Inf_AsyncProc);
  return AsyncRegistration::Registered;
}

void EndAsyncCall(RequestBlock* request, AsyncRegistration registration) {
  request->Session->AsyncMarked = 0;
  if (registration != AsyncRegistration::Registered) return;
  EsqlSetWaitCallback(-1, nullptr);
  RestoreStatus(request);
  bool close = async.CloseAfter;
  async.Request = nullptr;
  async.CloseAfter = false;
  UnlockAsync();
  if (close) CloseAfterCancel(request);
}

void CloseCursorRequest(RequestBlock* request) {
  if (request->PendingState != PENDING_SERVER) return CloseCursor(request);
  EsqlCancelRequest();
  if (async.Request == request) {
    async.CloseAfter = true;
    return;
  }
  CloseCursor(request);
}
