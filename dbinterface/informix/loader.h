// Libraries of the maker that the interface loads at run time from the runtime's folder, checked
// with the signature check when the runtime asks for it.
#pragma once

#include "windows.h"

// Loads `name`. With verification on, the file that would be loaded (the one in the runtime's
// folder first, else the one the search finds) is verified and loaded by its full path; no file
// or a failed verification gives null. With verification off the name is loaded as it stands.
HMODULE LoadVerifiedLibrary(const WCHAR* name);

// The user's interface language; looked up by name, so that a system without the function
// answers 0.
LANGID UserInterfaceLanguage();
