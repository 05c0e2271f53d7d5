// Profiles: INI files read and written as Windows does. Section and key names ignore case;
// a file keeps its encoding (ANSI code page, UTF-16LE or UTF-8 with a byte-order mark) and its
// comments and other lines on rewrite, which replaces the file atomically. A new file is
// written in the ANSI code page, or in UTF-16LE when its text does not fit the code page.
// A file name without a folder is looked for in the folder of WIN.INI (the setting
// ProfileFile), else in the current directory. WIN.INI is the POSIX file ProfileFile names.
#pragma once
#include "win32/types.h"

extern "C" {
// NULL section: the section names; NULL key: the keys of the section; both as a list of
// NUL-terminated strings ended by one more NUL. A list that does not fit is cut, ended with
// two NULs, and the result is size - 2; a value that does not fit is cut and the result is
// size - 1. Values lose blanks around them and one pair of enclosing quotes.
QV_EXPORT DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                                DWORD size, LPCWSTR fileName);
QV_EXPORT DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                                DWORD size, LPCSTR fileName);
QV_EXPORT UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// "key=value" lines of the section as such a list.
QV_EXPORT DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
QV_EXPORT DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
// NULL key deletes the section, NULL value deletes the key.
QV_EXPORT BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
QV_EXPORT BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// Replaces the keys of the section (created when missing) by "key=value\0...\0\0".
QV_EXPORT BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);

QV_EXPORT DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size);
QV_EXPORT UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue);
QV_EXPORT BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value);
}
