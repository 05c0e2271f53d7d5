#include "internal.h"
namespace qv::user { void ClipboardOwnerDestroyed(HWND) {} void DestroyWindowMenu(HMENU) {} }
