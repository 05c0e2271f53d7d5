// The runtime's resource-text library (qvtexts.dll), loaded once per process. This source is
// compiled into every library that reads resource texts (richpane.dll, qvifx.dll).
#pragma once
#include "qvtexts.h"

namespace qv::resources {

// The CreateResourceInterface entry of qvtexts (also stored in *place), or null when the library
// cannot be found, fails its signature check or lacks the export. A failure caches nothing.
CreateResourceInterfaceProc GetResourceInterfaceEntry(CreateResourceInterfaceProc* place);
// The text object, through the entry with 1; null without the library.
ResourceTextInterface* GetResourceTexts();
// For tests: frees the library this copy of the loader holds, so that the next request searches
// again (a copy loaded from a test's folder would otherwise answer for the rest of the process).
void ForgetResourceTexts();

}  // namespace qv::resources
