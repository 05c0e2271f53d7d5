// The product's profile values that the database interfaces read.
#include "qvbase.h"
#include "qvbase_db.h"
#include "win32/profile.h"

extern "C" {

DWORD WINAPI GetProfileValue(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size) {
  return GetProfileStringW(section, key, defaultValue ? defaultValue : u"", buffer, size);
}

}  // extern "C"
