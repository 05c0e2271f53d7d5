// The layout's answers to what the store announces.
#pragma once

namespace richpane {

// Registers the layout as the store's observer.
void RegisterLayoutObserver();

}  // namespace richpane
