// Menu services of the runtime for the components that add entries to the development
// environment's menus.
#include "qvbase.h"

extern "C" {

BOOL WINAPI InsertMenuText(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  return InsertMenuW(menu, position, flags | MF_STRING, id, text);
}

}  // extern "C"
