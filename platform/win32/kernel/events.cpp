// Events and the waits on them. One lock guards every event's state, so that a wait on several
// handles sees and takes them at one moment; a wait that blocks registers its eventfd with each
// event, and setting the event writes to it.
#include "handles.h"

#include "win32/errors.h"
#include "win32/sync.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <mutex>

namespace qv::kernel {

class Event : public KernelObject {
 public:
  Event(bool manual, bool signalled) : manual(manual), signalled(signalled) {}
  const bool manual;
  bool signalled;             // under EventLock
  std::vector<int> watchers;  // under EventLock: the eventfds of the waits on it
};

namespace {

std::mutex& EventLock() {
  static std::mutex m;
  return m;
}

bool Change(HANDLE handle, bool signalled) {
  std::shared_ptr<Event> e = Find<Event>(handle);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard guard(EventLock());
  e->signalled = signalled;
  if (signalled)
    for (int fd : e->watchers) eventfd_write(fd, 1);
  return true;
}

}  // namespace

}  // namespace qv::kernel

namespace qv::sync {

using kernel::Event;
using kernel::EventLock;

HandleWait::HandleWait(const HANDLE* handles, DWORD count, int wakeFd) : wakeFd_(wakeFd) {
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<Event> e = kernel::Find<Event>(handles[i]);
    if (!e) {
      SetLastError(ERROR_INVALID_HANDLE);
      valid_ = false;
      events_.clear();
      return;
    }
    events_.push_back(std::move(e));
  }
  std::lock_guard guard(EventLock());
  for (auto& e : events_) e->watchers.push_back(wakeFd_);
}

HandleWait::~HandleWait() {
  std::lock_guard guard(EventLock());
  for (auto& e : events_) std::erase(e->watchers, wakeFd_);
}

bool HandleWait::Ready(bool all) const {
  std::lock_guard guard(EventLock());
  auto signalled = [](const std::shared_ptr<Event>& e) { return e->signalled; };
  return all ? std::all_of(events_.begin(), events_.end(), signalled)
             : std::any_of(events_.begin(), events_.end(), signalled);
}

std::optional<DWORD> HandleWait::Take(bool all) {
  std::lock_guard guard(EventLock());
  auto first = std::find_if(events_.begin(), events_.end(), [](auto& e) { return e->signalled; });
  if (!all) {
    if (first == events_.end()) return std::nullopt;
    if (!(*first)->manual) (*first)->signalled = false;
    return DWORD(first - events_.begin());
  }
  if (!std::all_of(events_.begin(), events_.end(), [](auto& e) { return e->signalled; })) return std::nullopt;
  for (auto& e : events_)
    if (!e->manual) e->signalled = false;
  return 0;
}

}  // namespace qv::sync

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return qv::kernel::AddHandle(std::make_shared<qv::kernel::Event>(manualReset, initialState));
}

BOOL WINAPI SetEvent(HANDLE event) { return qv::kernel::Change(event, true); }
BOOL WINAPI ResetEvent(HANDLE event) { return qv::kernel::Change(event, false); }

}  // extern "C"
