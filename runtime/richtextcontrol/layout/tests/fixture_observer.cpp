/*
 * Gives the store fixture its registration hook, which calls ObserveStore.
 */
#include "../../store/tests/store_fixture.h"
#include "layout_observer.h"

namespace richpane::store_test {

void RegisterFixtureObserver() { ObserveStore(); }

}  // namespace richpane::store_test
