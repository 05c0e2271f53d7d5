// Files, folders and paths. Component code keeps Windows path strings; these functions accept
// "\" and "/", map a drive ("C:") to the folder of the setting DriveRoot and resolve each name
// case-insensitively when the exact one does not exist. Share modes are enforced among the
// handles of this process. Opens never wait: a name of a FIFO or socket, or of a device opened
// only to be read, is refused at once with ERROR_ACCESS_DENIED.
#pragma once
#include "win32/types.h"
#include "win32/errors.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_EXECUTE 0x0020u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_TEMPORARY 0x100u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_WRITE_THROUGH 0x8u

// The HFILE family: handles are the same numbers as CreateFile's.
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;  // accepted only as NULL

extern "C" {
QV_EXPORT HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
QV_EXPORT HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
QV_EXPORT BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
QV_EXPORT BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
QV_EXPORT DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
QV_EXPORT BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
QV_EXPORT DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
QV_EXPORT BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
QV_EXPORT BOOL WINAPI FlushFileBuffers(HANDLE file);
QV_EXPORT BOOL WINAPI SetEndOfFile(HANDLE file);
// One entry point for every kind of kernel handle.
QV_EXPORT BOOL WINAPI CloseHandle(HANDLE object);

QV_EXPORT DWORD WINAPI GetFileAttributesW(LPCWSTR name);
QV_EXPORT DWORD WINAPI GetFileAttributesA(LPCSTR name);
QV_EXPORT BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes);
QV_EXPORT BOOL WINAPI DeleteFileW(LPCWSTR name);
QV_EXPORT BOOL WINAPI DeleteFileA(LPCSTR name);
QV_EXPORT BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);
QV_EXPORT BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR newName);
QV_EXPORT BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists);
QV_EXPORT BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
QV_EXPORT BOOL WINAPI RemoveDirectoryW(LPCWSTR name);

// Lengths follow the Windows protocol: the length without the NUL when the buffer holds the
// answer, else the size needed including the NUL.
QV_EXPORT DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart);
QV_EXPORT DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
QV_EXPORT BOOL WINAPI SetCurrentDirectoryW(LPCWSTR name);
// The setting TempFolder, else TMPDIR, else /tmp, in Windows form with a trailing backslash.
QV_EXPORT DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer);
// With unique 0: creates a new empty file (mode 0600) "<path>\<prefix, 3 chars><hex>.TMP".
QV_EXPORT UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name);

// Names are in the ANSI code page.
QV_EXPORT HFILE WINAPI _lopen(LPCSTR name, int style);
QV_EXPORT HFILE WINAPI _lcreat(LPCSTR name, int attribute);
QV_EXPORT UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count);
QV_EXPORT UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT count);
QV_EXPORT LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
QV_EXPORT HFILE WINAPI _lclose(HFILE file);

// C run-time stream on a Windows path. Without "b" in the mode the stream is in text mode as
// the Windows run time's: CR LF reads as LF, Ctrl+Z ends what is read, LF is written as CR LF.
QV_EXPORT FILE* _wfopen(const WCHAR* name, const WCHAR* mode);

// shlwapi
QV_EXPORT BOOL WINAPI PathFileExistsW(LPCWSTR path);
// Appends "more" with one backslash between, resolving "." and ".."; FALSE when the result
// would not fit in MAX_PATH characters (the path is then left as it was).
QV_EXPORT BOOL WINAPI PathAppendW(LPWSTR path, LPCWSTR more);
}

namespace qv::paths {
// The POSIX file a Windows path names: "C:\apps\QVRUN.dll" -> "<DriveRoot>/apps/qvrun.dll" when
// only the lower-case name exists. Relative paths are taken from the current directory,
// "." and ".." are resolved by name (never above a root). "\\host\share\..." maps below the
// setting UncRoot; "" when that is not set (the path cannot exist here).
std::string ToPosix(std::u16string_view windowsPath);
// ToPosix of windowsFolder + "\\" + name for each of several plain file names (no separators,
// no "." or ".."), resolving the folder once and listing it once.
std::vector<std::string> ToPosixInFolder(std::u16string_view windowsFolder,
                                         const std::vector<std::u16string_view>& names);
// The Windows form of a POSIX path: under DriveRoot "C:\a\b", else a rooted path without a
// drive ("\usr\lib"), which ToPosix maps back unchanged.
std::u16string ToWindows(std::string_view posixPath);
// A Windows path made absolute against the current directory, "." and ".." resolved and every
// separator a backslash (GetFullPathNameW without the buffer protocol).
std::u16string FullPath(std::u16string_view windowsPath);
}  // namespace qv::paths

namespace qv::files {
// The CreateFile access and share mode of an OpenFile / _lopen style.
DWORD AccessOfStyle(UINT style);
DWORD ShareOfStyle(UINT style);
// Whether two POSIX paths name one existing file (device and inode; symbolic links followed).
bool NameOneFile(const std::string& a, const std::string& b);
}  // namespace qv::files
