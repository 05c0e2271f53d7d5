#include "layout_observer.h"

#include "caret_format.h"
#include "downward.h"
#include "store_observer.h"

namespace richpane {

namespace {

constexpr StoreObserver kLayoutObserver = {&MeasureLineHeight, &UpdateCaretFormat};

}  // namespace

void RegisterLayoutObserver() { RegisterStoreObserver(&kLayoutObserver); }

}  // namespace richpane
