// The registry, read from the text file the setting RegistryFile names (UTF-8):
//
//   ; a comment (also "#")
//   [HKEY_LOCAL_MACHINE\Software\Kelmar\Quivane Runtime]
//   "RuntimeVersion"="25.0.0.1000,25.2.0.100"     REG_SZ; \\ and \" inside quotes
//   @="the key's default value"
//   "Count"=dword:0000001a                       REG_DWORD, hexadecimal
//   "Path"=expand:"%SystemRoot%\\x"               REG_EXPAND_SZ
//   "Blob"=hex:01,02,ff                          REG_BINARY
//   "Other"=hex(7):41,00,00,00                   any other type, its bytes
//
// Key and value names ignore case; a key exists when it or a key below it has a section. The
// roots are HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), HKEY_CLASSES_ROOT and
// HKEY_USERS. The components only read it; the runtime libraries' own services write it with
// RegCreateKeyExW, RegSetValueExW and RegDeleteValueW, which rewrite the file atomically in
// this form (comments are not kept then).
#pragma once
#include "win32/types.h"

typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

extern "C" {
// Results are error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing key or value).
QV_EXPORT LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Sizes are in bytes, a string's with its NUL. With data NULL only the size is answered; a
// buffer too small gives ERROR_MORE_DATA and the size needed.
QV_EXPORT LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                          LPDWORD size);
QV_EXPORT LSTATUS WINAPI RegCloseKey(HKEY key);

QV_EXPORT LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                         REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                         LPDWORD disposition);
QV_EXPORT LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                        DWORD size);
QV_EXPORT LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName);
}
