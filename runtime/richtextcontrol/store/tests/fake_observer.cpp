// The store's tests link no layout: the observer they register measures nothing, leaves the
// caret format as the store set it and counts what it was told.
#include "fake_observer.h"

#include "store_fixture.h"
#include "store_observer.h"

namespace richpane::store_test {

namespace {

LONG LineChanged(const EngineContext&, CellPos, BOOL) {
  ++FakeCalls().linesChanged;
  return 0;
}

void CaretMoved(const EngineContext&, DWORD caretLine, WORD, WORD, BOOL examine, BOOL) {
  FakeObserverCalls& calls = FakeCalls();
  ++calls.caretMoves;
  calls.caretLine = caretLine;
  calls.examine = examine;
}

constexpr StoreObserver kFakeObserver = {&LineChanged, &CaretMoved};

}  // namespace

FakeObserverCalls& FakeCalls() {
  static FakeObserverCalls calls;
  return calls;
}

void RegisterFixtureObserver() {
  FakeCalls() = {};
  RegisterStoreObserver(&kFakeObserver);
}

}  // namespace richpane::store_test
