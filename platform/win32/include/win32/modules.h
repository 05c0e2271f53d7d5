// Modules: LoadLibrary, GetProcAddress, GetModuleHandle and the DLL search of the layer.
//
// Modules are ELF shared objects that keep their Windows file names. A bare name is looked up as
// Windows does, through one resolver (qv::modules::Resolve) that can also answer which file a
// name would load without loading it:
//   - a module of that base name that is already loaded, and "kernel32.dll" / "user32.dll",
//     which are the layer's kernel side (libwin32.so, which also carries the message box and
//     the DPI switch);
//   - standard search: the application folder (the executable's), the folder set with
//     SetDllDirectoryW, the system folder (setting SystemFolder), then each folder of the
//     process's PATH value. The current folder is not searched;
//   - once SetDefaultDllDirectories or the call's LOAD_LIBRARY_SEARCH_* flags restrict the
//     search: the application folder (APPLICATION_DIR), the folders of AddDllDirectory and
//     SetDllDirectoryW in the order added (USER_DIRS), the system folder (SYSTEM32); PATH is not
//     searched.
// A name without an extension gets ".dll"; a name with a path is loaded from that path. File
// names match case-insensitively on disk. Module handles are small numbers (they fit in 32 bits).
#pragma once
#include "win32/types.h"

#include <iterator>
#include <string>
#include <string_view>

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

typedef void* DLL_DIRECTORY_COOKIE;

extern "C" {
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
// The A forms take and answer texts in the ANSI code page.
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
// By name, or by ordinal (MAKEINTRESOURCEA) through the module's name<->ordinal table.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);
// Never loads; NULL names the executable.
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// The module's path in Windows form (the POSIX path /a/b reads C:\a\b).
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags);
DLL_DIRECTORY_COOKIE WINAPI AddDllDirectory(PCWSTR newDirectory);
BOOL WINAPI RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie);
BOOL WINAPI SetDllDirectoryW(LPCWSTR pathName);
}

#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

namespace qv::modules {

// The file (POSIX path) that LoadLibraryExW(name, 0, flags) would load now, without loading it;
// empty when it would find none.
std::string Resolve(std::u16string_view name, DWORD flags = 0);

// Loads the module that an open file holds (fd, a regular file), whatever has meanwhile been put
// at its path: the bytes a check read through fd are the bytes that run. The module is known by
// fileName (a Windows path) to GetModuleHandleW and GetModuleFileNameW, and its imports are found
// in its folder as for any module ("$ORIGIN"). Null with the last error set when it cannot be
// loaded.
HMODULE LoadOpenedFile(int fd, std::u16string_view fileName);

// The file name LoadLibrary looks for: the base name, with ".dll" added when it has no extension.
std::u16string FileNameOf(std::u16string_view name);

// The system folder (POSIX path): the setting SystemFolder, else <folder of libwin32.so>/system.
std::string SystemFolder();

// Test hook: GetProcAddress on "kernel32.dll" / "user32.dll" answers null for a hidden name, so
// that callers' fallbacks for a missing entry point can be exercised.
void HideLayerExport(std::string_view name, bool hidden);

// An export as the function type the caller knows it by; null when the module or the export is
// missing. The cast goes through void (*)(), the type-erased function pointer, since FARPROC
// converts to no other function type without a warning.
template <typename Function>
Function Proc(HMODULE module, const char* name) {
  FARPROC found = module ? GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The dlopen handle behind a module handle (null when the handle names no module).
void* NativeHandle(HMODULE module);

// A module's name<->ordinal table, for GetProcAddress by ordinal. A module declares it once with
// QV_MODULE_ORDINALS(table) at namespace scope.
struct Ordinal {
  WORD ordinal;
  const char* name;
};
void RegisterOrdinals(const Ordinal* table, size_t count);
void UnregisterOrdinals(const Ordinal* table);

}  // namespace qv::modules

// Runs `enter` when the module holding this line is loaded and `leave` when it is unloaded.
#define QV_AT_MODULE_LOAD(name, enter, leave) \
  namespace {                                 \
  struct name {                               \
    name() { enter; }                         \
    ~name() { leave; }                        \
  } name##Instance;                           \
  }

#define QV_MODULE_ORDINALS(table)                                                                   \
  QV_AT_MODULE_LOAD(QvOrdinalsRegistration, qv::modules::RegisterOrdinals(table, std::size(table)), \
                    qv::modules::UnregisterOrdinals(table))
