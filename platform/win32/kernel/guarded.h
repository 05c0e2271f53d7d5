// Process-wide state behind one mutex: Locked runs a function on it under the lock.
#pragma once
#include <mutex>

namespace qv::kernel {

template <typename State>
class Guarded {
 public:
  template <typename Use>
  auto Locked(Use use) {
    std::lock_guard guard(lock_);
    return use(state_);
  }

 private:
  std::mutex lock_;
  State state_;
};

}  // namespace qv::kernel
