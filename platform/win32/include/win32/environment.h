// The process environment with Windows names (case-insensitive: "path" and "Path" are PATH)
// and the command line.
#pragma once
#include "win32/types.h"

#include <string>
#include <vector>

extern "C" {
// Length without the NUL when the buffer holds the value, else the size needed with the NUL;
// 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
QV_EXPORT DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
QV_EXPORT DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A NULL value removes the variable.
QV_EXPORT BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
QV_EXPORT BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// The arguments of /proc/self/cmdline joined with the Windows quoting rules.
QV_EXPORT LPWSTR WINAPI GetCommandLineW(void);
QV_EXPORT LPSTR WINAPI GetCommandLineA(void);
}

namespace qv::environment {
// Arguments (UTF-8) joined into one Windows command line: an argument with a blank or a quote,
// or an empty one, is quoted, with backslashes doubled before a quote.
std::u16string JoinCommandLine(const std::vector<std::string>& arguments);
}  // namespace qv::environment
