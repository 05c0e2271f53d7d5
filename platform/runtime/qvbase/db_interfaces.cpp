// The runtime's list of database interfaces in the registry.
#include "qvbase.h"
#include "qvbase_db.h"

namespace {

// Opens (creating) the list's key for writing.
LSTATUS OpenList(LPCWSTR key, HKEY* opened) {
  // The key is under HKEY_LOCAL_MACHINE, so the caller needs rights to write there. A null key
  // selects the default list. On success the caller owns the handle and must close it.
  return RegCreateKeyExW(HKEY_LOCAL_MACHINE, key ? key : qv::request::kDbInterfacesKey, 0, nullptr,
                         REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, opened, nullptr);
}

}  // namespace

extern "C" {

HRESULT WINAPI RegisterDbInterface(LPCWSTR id, LPCWSTR description, LPCWSTR key) {
  if (!id || !*id || !description) return E_INVALIDARG;
  HKEY list = nullptr;
  LSTATUS status = OpenList(key, &list);
  if (status == ERROR_SUCCESS) {
    // The size is in bytes and includes the terminator: five characters take (5 + 1) * 2 = 12. An
    // existing entry with this id is overwritten.
    status = RegSetValueExW(list, id, 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                            DWORD((qv::text::Length(description) + 1) * sizeof(WCHAR)));
    RegCloseKey(list);
  }
  return HRESULT_FROM_WIN32(status);
}

HRESULT WINAPI UnregisterDbInterface(LPCWSTR id, LPCWSTR key) {
  if (!id || !*id) return E_INVALIDARG;
  HKEY list = nullptr;
  LSTATUS status = OpenList(key, &list);
  if (status == ERROR_SUCCESS) {
    status = RegDeleteValueW(list, id);
    RegCloseKey(list);
  }
  // An id that was not listed gives S_FALSE, still a success code, so removal can be repeated.
  return status == ERROR_FILE_NOT_FOUND ? S_FALSE : HRESULT_FROM_WIN32(status);
}

}  // extern "C"
