// No exception leaves an exported slot: an operation that runs out of memory answers its failure.
#pragma once

#include <new>

namespace deployconf {

template <class Result, class F>
Result Guarded(Result failure, F&& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

}  // namespace deployconf
