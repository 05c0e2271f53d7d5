// What the store announced to the fake observer its tests register.
#pragma once
#include "records.h"

namespace richpane::store_test {

struct FakeObserverCalls {
  int linesChanged = 0;
  int caretMoves = 0;
  DWORD caretLine = 0;
  BOOL examine = 0;
};
FakeObserverCalls& FakeCalls();

}  // namespace richpane::store_test
