// Messages: sending (a direct, re-entrant call of the window procedure), posting, the per-thread
// queue with the Windows retrieval order (posted messages, WM_QUIT, input, WM_PAINT, WM_TIMER),
// filters, TranslateMessage, DispatchMessageW and timers on the layer's clock.
#include "display.h"
#include "internal.h"

#include "win32/atoms.h"
#include "win32/sync.h"
#include "win32/time.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>

namespace qv::user {

namespace {

// Gives each thread a ThreadState holding its posted messages, input, timers and quit flag, and
// retrieves from these in a fixed order. PeekMessageW, GetMessageW and WaitMessage all go through
// Take; when it finds nothing, the waiting ones sleep until a post, a timer or the display can
// change that. Paint, timer and quit messages are made on demand from state rather than queued.
// This lock guards the thread table and the posted lists, which other threads write; input and
// timers are used by their own thread without it. It is not recursive, so StateOf and Post must be
// called without it.
std::mutex& QueueLock() {
  static std::mutex m;
  return m;
}

// Signalled by Post and awaited in WaitForWork when no display is open.
std::condition_variable& QueueWake() {
  static std::condition_variable c;
  return c;
}

// Creates the state on first request, so a message can be posted to a thread that has not yet
// looked at its queue. Entries are not erased and the unique_ptr keeps their address fixed, so
// references stay valid.
ThreadState& StateOf(DWORD thread) {
  static std::map<DWORD, std::unique_ptr<ThreadState>> states;
  std::lock_guard guard(QueueLock());
  auto& s = states[thread];
  if (!s) s = std::make_unique<ThreadState>();
  return *s;
}

DWORD Now() { return GetTickCount(); }

// Time and cursor position are those of this call: for a posted message the moment of posting, for
// paint, timer and quit messages the moment of retrieval.
MSG Stamped(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  POINT pt;
  GetCursorPos(&pt);
  return MSG{hwnd, message, wParam, lParam, Now(), pt, 0};
}

void Post(ThreadState& t, const MSG& msg) {
  {
    // The message, its arrival bit and the wake-up belong to one locked step, so a thread that
    // tests the list under the lock before sleeping cannot miss the post.
    std::lock_guard guard(QueueLock());
    t.posted.push_back(msg);
    t.arrived |= QS_POSTMESSAGE;
    WakeThread(t);
  }
  QueueWake().notify_all();
}

bool InRange(UINT message, UINT min, UINT max) { return (min == 0 && max == 0) || (message >= min && message <= max); }

// The filter value -1 admits only messages without a window; any other window filter also admits
// its descendants.
bool ForWindow(HWND target, HWND filter) {
  if (!filter) return true;
  if (filter == HWND(LONG_PTR(-1))) return target == nullptr;
  return target == filter || IsChild(filter, target);
}

bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  return InRange(m.message, min, max) && ForWindow(m.hwnd, filter);
}

// GetKeyState follows the input messages as they leave the queue.
void SyncKeys(ThreadState& t, const MSG& m) {
  // Bit 0x80 means down and bit 0x01 is the toggle, flipped only on the change from up to down so
  // that key repeat leaves it alone. From 0x00, Caps Lock goes to 0x81 when pressed, 0x01 when
  // released, 0x80 when pressed again, then 0x00.
  auto set = [&](int vk, bool down) {
    if (down && !(t.keys[vk] & 0x80)) t.keys[vk] ^= 0x01;
    t.keys[vk] = BYTE(down ? (t.keys[vk] | 0x80) : (t.keys[vk] & ~0x80));
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      int vk = int(m.wParam & 0xFF);
      set(vk, down);
      // A left or right modifier also sets the general key, which is the one CharOfKey reads.
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT, down);
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL, down);
      if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU, down);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: set(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK: set(VK_MBUTTON, true); break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: set(VK_MBUTTON, false); break;
  }
}

bool TakePosted(ThreadState& t, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  std::lock_guard guard(QueueLock());
  for (auto it = t.posted.begin(); it != t.posted.end(); ++it) {
    // Messages that fail the filter stay where they are, so their order is kept for a later call.
    if (!Matches(*it, filter, min, max)) continue;
    *out = *it;
    if (remove) t.posted.erase(it);
    return true;
  }
  return false;
}

bool TakeInput(ThreadState& t, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  for (;;) {
    for (auto it = t.input.begin(); it != t.input.end(); ++it) {
      if (!Matches(*it, filter, min, max)) continue;
      *out = *it;
      if (remove) {
        t.input.erase(it);
        // Key state moves only when a message is removed; a mere look must not change what
        // GetKeyState reports. The copy in out is used because the erase has ended the iterator.
        SyncKeys(t, *out);
      }
      return true;
    }
    // With no match, CookInput may add to the input list, and the scan then starts over; its false
    // ends the search.
    if (!CookInput(t)) return false;
  }
}

bool TakeTimer(ThreadState& t, MSG* out, HWND filter, bool remove) {
  ULONGLONG now = GetTickCount64();
  for (Timer& timer : t.timers) {
    if (timer.due > now || !ForWindow(timer.hwnd, filter)) continue;
    *out = Stamped(timer.hwnd, WM_TIMER, timer.id, LPARAM(timer.proc));
    // The next due time counts from now, so missed periods merge into one message. With elapse 100
    // and due 1000, a retrieval at 1350 yields one WM_TIMER and sets due to 1450.
    if (remove) timer.due = now + timer.elapse;
    return true;
  }
  return false;
}

// What came of the kinds in mask since the thread last looked; looking makes it old.
DWORD TakeArrived(ThreadState& t, UINT mask) {
  // Clears the asked kinds and reads them in one atomic step, so a bit set meanwhile by another
  // thread is not lost. Kinds outside the mask stay new.
  DWORD kinds = t.arrived.fetch_and(~mask) & mask;
  if (!(mask & QS_TIMER)) return kinds;
  ULONGLONG now = GetTickCount64();
  for (const Timer& timer : t.timers)
    if (timer.due > t.timersSeenAt && timer.due <= now) kinds |= QS_TIMER;
  t.timersSeenAt = now;
  return kinds;
}

// The QS_ kinds of what the queue holds now.
DWORD Holding(ThreadState& t) {
  DWORD status = 0;
  {
    std::lock_guard guard(QueueLock());
    // A pending quit has no entry in the list but is reported as a posted message.
    if (!t.posted.empty() || t.quit) status |= QS_POSTMESSAGE;
  }
  for (const MSG& m : t.input) status |= InputKind(m.message);
  for (const RawInput& r : t.raw) status |= InputKind(r.message);
  if (FindPaintWindow(nullptr)) status |= QS_PAINT;
  ULONGLONG now = GetTickCount64();
  for (const Timer& timer : t.timers)
    if (timer.due <= now) status |= QS_TIMER;
  return status;
}

// Tries each source in turn and stops at the first match, so paint and timer messages come only
// when nothing posted or typed fits the filter.
bool Take(MSG* out, HWND filter, UINT min, UINT max, UINT flags) {
  ThreadState& t = Thread();
  bool remove = flags & PM_REMOVE;
  PumpDisplay();
  // Any look at the queue makes its whole content old, even what the filter then passes over. A
  // later MsgWaitForMultipleObjectsEx waits for something newer unless MWMO_INPUTAVAILABLE is
  // given.
  TakeArrived(t, QS_ALLINPUT);
  bool found = TakePosted(t, out, filter, min, max, remove);
  // Quit waits until no posted message matches, and it ignores the window filter.
  if (!found && t.quit && InRange(WM_QUIT, min, max)) {
    *out = Stamped(nullptr, WM_QUIT, WPARAM(t.quitCode), 0);
    if (remove) t.quit = false;
    found = true;
  }
  if (!found) found = TakeInput(t, out, filter, min, max, remove);
  if (!found && InRange(WM_PAINT, min, max))
    if (HWND h = FindPaintWindow(filter)) {
      *out = Stamped(h, WM_PAINT, 0, 0);
      found = true;
    }
  if (!found && InRange(WM_TIMER, min, max)) found = TakeTimer(t, out, filter, remove);
  if (found) {
    t.lastTime = out->time;
    t.lastPos = out->pt;
  } else if (!filter && !min && !max) {
    FlushDisplay();  // the queue is idle: what was drawn shows (a filtered look-ahead is no idle)
  }
  return found;
}

// The earliest due time of the thread's timers after `after`.
std::optional<ULONGLONG> NextTimer(const ThreadState& t, ULONGLONG after = 0) {
  // With the default of 0 overdue timers count too; passing the current time leaves only those
  // still to come.
  std::optional<ULONGLONG> next;
  for (const Timer& timer : t.timers)
    if (timer.due > after && (!next || timer.due < *next)) next = timer.due;
  return next;
}

int WakeFd(ThreadState& t) {  // under QueueLock
  // Made on first need. It is non-blocking, so reading it cannot stall the thread, and
  // close-on-exec, so a program started by exec does not inherit it.
  if (t.wakeFd < 0) t.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return t.wakeFd;
}

// Nothing to retrieve: the next timer is due after a wait (on the manual clock, the clock moves
// on to it), or another thread posts.
void WaitForWork() {
  ThreadState& t = Thread();
  std::optional<ULONGLONG> next = NextTimer(t);
  ULONGLONG now = GetTickCount64();
  // On the manual clock no real time is spent: at 4800 with a timer due at 5000 the clock jumps by
  // 200, and the caller looks again.
  if (next && qv::clock::IsManual()) {
    if (*next > now) qv::clock::Advance(*next - now);
    return;
  }
  // The caret's next blink also limits the sleep, so that it keeps blinking while the queue is
  // idle.
  if (DisplayOpen())
    if (std::optional<ULONGLONG> blink = BlinkCaret()) next = next ? std::min(*next, *blink) : *blink;
  std::unique_lock lock(QueueLock());
  auto ready = [&] { return !t.posted.empty(); };
  if (DisplayOpen()) {
    // The descriptor must exist before the list is tested. A post that comes after the test then
    // has something to write to, and the wait below ends at once.
    WakeFd(t);
    if (ready()) return;
    lock.unlock();
    // The clock is read again because BlinkCaret and the lock took time; -1 means no limit.
    now = GetTickCount64();
    WaitDisplay(t, next ? int(*next > now ? *next - now : 0) : -1);
    return;
  }
  if (next) QueueWake().wait_for(lock, std::chrono::milliseconds(*next > now ? *next - now : 0), ready);
  else QueueWake().wait(lock, ready);
}

// Blocks until the thread's eventfd is written (a post from another thread, a handle set), the
// display has events or ms pass (negative: no limit).
void WaitWoken(ThreadState& t, int ms) {
  if (DisplayOpen()) {
    WaitDisplay(t, ms);
    return;
  }
  pollfd p{t.wakeFd, POLLIN, 0};
  if (poll(&p, 1, ms) > 0) {
    eventfd_t value;
    // Reading resets the counter; otherwise the next poll would return at once.
    eventfd_read(t.wakeFd, &value);
  }
}

// Gives the character for a key press from the key state, with US punctuation for keys that carry
// no character of their own. 0 means that the key yields none.
WCHAR CharOfKey(const ThreadState& t, const MSG& m) {
  int vk = int(m.wParam & 0xFF);
  // The upper 32 bits of lParam carry a ready UTF-16 unit for these messages, and it wins over the
  // tables below.
  if (vk == VK_PACKET || (m.lParam & kLayoutCharBit)) return WCHAR((uint64_t(m.lParam) >> 32) & 0xFFFF);
  bool shift = t.keys[VK_SHIFT] & 0x80, ctrl = t.keys[VK_CONTROL] & 0x80, alt = t.keys[VK_MENU] & 0x80;
  bool caps = t.keys[VK_CAPITAL] & 0x01;
  if (ctrl && alt) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its control code: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (ctrl) return WCHAR(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other. Adding 32 turns the upper-case code into the
    // lower-case one, 65 into 97.
    return WCHAR((shift != caps) ? vk : vk + 32);
  }
  if (ctrl) return vk == VK_RETURN ? u'\n' : vk == VK_BACK ? WCHAR(0x7F) : 0;
  // The string is indexed by digit, so Shift+2 picks '@' at index 2.
  if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : WCHAR(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return WCHAR(u'0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
    case VK_OEM_1: return shift ? u':' : u';';
    case VK_OEM_PLUS: return shift ? u'+' : u'=';
    case VK_OEM_COMMA: return shift ? u'<' : u',';
    case VK_OEM_MINUS: return shift ? u'_' : u'-';
    case VK_OEM_PERIOD: return shift ? u'>' : u'.';
    case VK_OEM_2: return shift ? u'?' : u'/';
  }
  return 0;
}

// All three values must match a timer of the calling thread, so a killed timer or a changed
// procedure fails the test.
bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  for (const Timer& t : Thread().timers)
    if (t.hwnd == hwnd && t.id == id && t.proc == proc) return true;
  return false;
}

}  // namespace

ThreadState& Thread() {
  // The pointer is looked up once per thread, so later calls need neither the lock nor the table.
  thread_local ThreadState* state = &StateOf(GetCurrentThreadId());
  return *state;
}

// Clears only the calling thread's queue, so it must run on the thread that owns the window.
void RemoveWindowMessages(HWND hwnd) {
  ThreadState& t = Thread();
  {
    std::lock_guard guard(QueueLock());
    std::erase_if(t.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  }
  std::erase_if(t.input, [&](const MSG& m) { return m.hwnd == hwnd; });
}

// Meant for input messages only, since whatever is neither a key nor WM_MOUSEMOVE counts as a
// button.
UINT InputKind(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  return message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
}

void NoteArrival(DWORD thread, UINT kinds) {
  // The calling thread is awake and needs no wake-up. For another one, StateOf comes before the
  // guard because it takes the same lock.
  if (thread == GetCurrentThreadId()) {
    Thread().arrived |= kinds;
    return;
  }
  ThreadState& t = StateOf(thread);
  std::lock_guard guard(QueueLock());
  t.arrived |= kinds;
  WakeThread(t);
}

void KillWindowTimers(HWND hwnd) {
  std::erase_if(Thread().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

QV_EXPORT LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // The list is taken beforehand and each handle tested again, since a window procedure may
    // destroy windows that come later in it.
    std::vector<HWND> all = TopLevels();
    for (HWND h : all)
      if (IsWindow(h)) SendMessageW(h, message, wParam, lParam);
    return 0;
  }
  // Only this thread destroys its own windows, so it reads their procedure without the lock.
  if (Window* own = FindOwn(hwnd)) return CallWindowProcW(own->proc, hwnd, message, wParam, lParam);
  WNDPROC proc = nullptr;
  {
    // The lock covers only the reading of the procedure. It is released before the call, which
    // runs on the sending thread and may send messages or change windows itself.
    std::lock_guard guard(WindowTreeLock());
    Window* w = Checked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return CallWindowProcW(proc, hwnd, message, wParam, lParam);
}

QV_EXPORT BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != HWND_BROADCAST && !Checked(hwnd)) return FALSE;
  SendMessageW(hwnd, message, wParam, lParam);
  return TRUE;
}

QV_EXPORT BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue, and DispatchMessageW will
  // not deliver it to a procedure.
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevels()) PostMessageW(h, message, wParam, lParam);
    return TRUE;
  }
  DWORD thread = WindowThread(hwnd);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Post(StateOf(thread), Stamped(hwnd, message, wParam, lParam));
  return TRUE;
}

QV_EXPORT BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!threadId) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  Post(StateOf(threadId), Stamped(nullptr, message, wParam, lParam));
  return TRUE;
}

QV_EXPORT void WINAPI PostQuitMessage(int exitCode) {
  // Quit is a flag, not a queued message, so messages posted even after this call are still
  // retrieved first; a second call just replaces the exit code.
  ThreadState& t = Thread();
  t.quit = true;
  t.quitCode = exitCode;
  t.arrived |= QS_POSTMESSAGE;
}

QV_EXPORT BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  MSG m;
  if (!Take(&m, hwnd, filterMin, filterMax, remove)) return FALSE;
  if (msg) *msg = m;
  return TRUE;
}

QV_EXPORT BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  // A bad window gives -1, which is neither 0 nor a message, so a loop that tests only for nonzero
  // does not end on it.
  if (hwnd && hwnd != HWND(LONG_PTR(-1)) && !Checked(hwnd)) return -1;
  MSG m;
  while (!Take(&m, hwnd, filterMin, filterMax, PM_REMOVE)) WaitForWork();
  if (msg) *msg = m;
  return m.message != WM_QUIT;
}

QV_EXPORT BOOL WINAPI WaitMessage(void) {
  MSG m;
  // Sleeps at most once and may return with nothing to retrieve, for instance after a caret blink.
  if (!Take(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitForWork();
  return TRUE;
}

QV_EXPORT DWORD WINAPI GetQueueStatus(UINT flags) {
  ThreadState& t = Thread();
  DWORD holding = Holding(t) & flags;
  // The low word holds what came since the last look, the high word what is there now. An unread
  // key shows QS_KEY in both at first, and only in the high word on the next call.
  return MAKELONG(TakeArrived(t, flags), holding);
}

QV_EXPORT DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeout, DWORD wakeMask,
                                                   DWORD flags) {
  // The count must stay below the maximum because the result WAIT_OBJECT_0 + count is reserved for
  // input.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles) ||
      (flags & ~(MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  ThreadState& t = Thread();
  int fd;
  {
    std::lock_guard guard(QueueLock());
    fd = WakeFd(t);
  }
  qv::sync::HandleWait wait(handles, count, fd);
  if (!wait.Valid()) return WAIT_FAILED;
  bool all = flags & MWMO_WAITALL;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  bool input = false;  // with all, input counts once it came, while the handles are awaited
  for (;;) {
    PumpDisplay();
    // TakeArrived clears what it reports, so the result is kept in input across rounds; otherwise
    // waiting for all would forget input that came before the handles.
    input = input || TakeArrived(t, wakeMask) || ((flags & MWMO_INPUTAVAILABLE) && (Holding(t) & wakeMask));
    if (all && input && wait.Take(true)) return WAIT_OBJECT_0;
    if (!all) {
      // Handles go before input: with 2 handles, a ready second one gives 1 even if input came
      // too, and input alone gives 2.
      if (std::optional<DWORD> i = wait.Take(false)) return WAIT_OBJECT_0 + *i;
      if (input) return WAIT_OBJECT_0 + count;
    }
    // Rounded up, so that a remaining 0.4 ms is waited as 1 ms instead of ending the wait early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    int ms = timeout == INFINITE ? -1 : int(std::max<long long>(0, left));
    if (ms == 0) return WAIT_TIMEOUT;
    ULONGLONG now = GetTickCount64();
    // Only timers still to come are asked for. One that was due and already seen would otherwise
    // make every wait 0 ms long and keep the loop spinning.
    std::optional<ULONGLONG> next = (wakeMask & QS_TIMER) ? NextTimer(t, now) : std::nullopt;
    if (next && qv::clock::IsManual()) {
      // At 1000 with a timer due at 1040 and 100 ms left, the clock moves by 40, and the next
      // round finds the timer as new input.
      if (ms < 0 || *next - now <= ULONGLONG(ms)) {  // the clock moves on to a timer due within the wait
        qv::clock::Advance(*next - now);
        continue;
      }
      // A later timer on the manual clock must not shorten a wait measured in real time.
      next.reset();
    }
    if (DisplayOpen())
      if (std::optional<ULONGLONG> blink = BlinkCaret()) next = next ? std::min(*next, *blink) : *blink;
    if (next) {
      int due = int(*next > now ? *next - now : 0);
      // Waking for a timer or the caret is no result in itself; the loop tests everything again.
      ms = ms < 0 ? due : std::min(ms, due);
    }
    WaitWoken(t, ms);
  }
}

QV_EXPORT DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeout,
                                                 DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, timeout, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

QV_EXPORT BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WCHAR c = CharOfKey(Thread(), *msg);
  if (!c) return FALSE;
  UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  MSG m = *msg;
  m.message = message;
  m.wParam = c;
  m.lParam = LPARAM(DWORD(msg->lParam));
  // Posted messages are retrieved before input, so the character comes ahead of keys still
  // waiting. Its lParam was cut to 32 bits, which drops the character carried in the upper half.
  Post(Thread(), m);
  return TRUE;
}

QV_EXPORT LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure of a live timer is called: a posted WM_TIMER cannot name any address.
    TIMERPROC proc = TIMERPROC(msg->lParam);
    if (!IsTimerProc(msg->hwnd, msg->wParam, proc)) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = Checked(msg->hwnd);
  return w ? CallWindowProcW(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

QV_EXPORT DWORD WINAPI GetMessagePos(void) {
  ThreadState& t = Thread();
  // Each coordinate keeps its low 16 bits, so callers must read the halves as signed: x = -5 is
  // stored as 0xFFFB.
  return DWORD(MAKELONG(WORD(t.lastPos.x), WORD(t.lastPos.y)));
}

QV_EXPORT LONG WINAPI GetMessageTime(void) { return LONG(Thread().lastTime); }

QV_EXPORT BOOL WINAPI InSendMessage(void) { return FALSE; }

QV_EXPORT UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A global atom gives the same number for the same name, so separate callers agree on the
  // message.
  return GlobalAddAtomW(name);
}

QV_EXPORT UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !Checked(hwnd)) return 0;
  ThreadState& t = Thread();
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  // An existing timer with the same window and id is replaced, and its period starts anew.
  auto it =
      std::find_if(t.timers.begin(), t.timers.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  // Without a window an unknown id is not kept: a new one is assigned, and the caller must use the
  // returned value to kill the timer.
  if (!hwnd && it == t.timers.end()) id = ++t.nextTimerId;
  Timer timer{hwnd, id, elapse, proc, GetTickCount64() + elapse};
  if (it != t.timers.end()) *it = timer;
  else t.timers.push_back(timer);
  // A window's timer with id 0 keeps that id, but 1 is returned because 0 would mean failure.
  return hwnd && !id ? 1 : id;
}

QV_EXPORT BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = Thread().timers;
  size_t before = timers.size();
  // WM_TIMER is made from this list on retrieval, so a killed timer leaves none behind in the
  // queue.
  std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (timers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
