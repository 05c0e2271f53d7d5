/*
 * Keeps the registered table's pointer; Observer() dereferences it, so registration must come
 * first.
 */
#include "store_observer.h"

namespace richpane {

namespace {

const StoreObserver* registered = nullptr;

}  // namespace

void RegisterStoreObserver(const StoreObserver* observer) { registered = observer; }

const StoreObserver& Observer() { return *registered; }

}  // namespace richpane
