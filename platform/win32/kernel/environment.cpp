// The environment lives in the POSIX environment (UTF-8), so that libraries and child processes
// see what the process set; names are matched as Windows matches them.
#include "kernel_text.h"

#include "win32/environment.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/strings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

// Reads and changes the POSIX environment for the Windows calls, and rebuilds a Windows command
// line from the process's arguments. A name first goes through SetName, which finds the spelling
// already in use; the value is then converted between UTF-8 and UTF-16, and PATH is also
// translated between its two list forms. ValueOf and SetEnvironmentVariableW hold one lock across
// the lookup and the use of what it found. The command line is read and quoted once, then kept for
// the life of the process.
extern char** environ;

namespace {

std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}

// The name under which the variable is set: the exact one, else one that differs only in case.
std::optional<std::string> SetName(std::u16string_view name) {
  std::string exact = qv::text::ToUtf8(name);
  if (std::getenv(exact.c_str())) return exact;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    // Entries without '=' or with nothing before it have no name to compare.
    if (!eq || eq == *entry) continue;
    std::string candidate(*entry, size_t(eq - *entry));
    if (qv::kernel::EqualNoCase(qv::text::FromUtf8(candidate), name)) return candidate;
  }
  return std::nullopt;
}

bool IsPath(std::u16string_view name) { return qv::kernel::EqualNoCase(name, u"PATH"); }

// Rewrites each entry of a separated list; an entry that maps to nothing is left out.
template <typename Text, typename Map>
Text MapEntries(const Text& list, typename Text::value_type from, typename Text::value_type to, Map map) {
  // Empty entries are kept and dropped ones take their separator with them: with ':' to ';',
  // "a::b" gives "A;;B", or "A;" if b maps to nothing. The flag, not mapped.empty(), decides on
  // the separator, so a leading empty entry survives too.
  Text mapped;
  bool first = true;
  for (size_t start = 0; start <= list.size();) {
    size_t end = std::min(list.find(from, start), list.size());
    Text entry = list.substr(start, end - start);
    start = end + 1;
    Text result = entry.empty() ? entry : map(entry);
    if (!entry.empty() && result.empty()) continue;
    if (!first) mapped += to;
    mapped += result;
    first = false;
  }
  return mapped;
}

// PATH has two views: Windows callers (and the layer's DLL search) see Windows folders
// separated by ';', while the POSIX variable that child processes inherit keeps POSIX folders
// separated by ':'.
std::u16string WindowsPath(const std::string& posix) {
  return MapEntries(qv::text::FromUtf8(posix), u':', u';',
                    [](const std::u16string& entry) { return qv::paths::ToWindows(qv::text::ToUtf8(entry)); });
}

std::string PosixPath(const std::u16string& windows) {
  return MapEntries(qv::text::ToUtf8(windows), ';', ':', [](const std::string& entry) {
    std::string folder = qv::paths::ToPosix(qv::text::FromUtf8(entry));
    return folder.find(':') == std::string::npos ? folder : std::string();  // ':' cannot stand in it
  });
}

std::optional<std::u16string> ValueOf(std::u16string_view name) {
  // The lock is not recursive, so no caller may hold it already. The value is copied into a string
  // before it is released, as a later setenv may invalidate what getenv returned.
  std::lock_guard guard(EnvironmentLock());
  std::optional<std::string> set = SetName(name);
  if (!set) return std::nullopt;
  const char* value = std::getenv(set->c_str());
  return IsPath(name) ? WindowsPath(value) : qv::text::FromUtf8(value);
}

// The search starts at index 1, so "=C:" passes while "A=B" is refused.
bool ValidName(std::u16string_view name) { return !name.empty() && name.find(u'=', 1) == std::u16string_view::npos; }

// Windows command-line quoting of one argument.
std::u16string Quoted(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: a\"b gets 1 * 2 + 1 = 3 of them before its
    // quote, while those before any other character are copied unchanged.
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  return out + u"\"";
}

}  // namespace

namespace qv::environment {

std::u16string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::u16string line;
  for (const std::string& argument : arguments) {
    // An empty argument is quoted as "", so the line is empty only before the first argument.
    if (!line.empty()) line += u' ';
    line += Quoted(qv::text::FromUtf8(argument));
  }
  return line;
}

}  // namespace qv::environment

extern "C" {

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  std::optional<std::u16string> value = name ? ValueOf(name) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return qv::kernel::AnswerText(*value, size, buffer);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  std::optional<std::u16string> value = name ? ValueOf(qv::kernel::AnsiToWide(name)) : std::nullopt;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Lets a caller tell an empty value, which also returns 0, from a missing variable.
  SetLastError(ERROR_SUCCESS);
  std::string ansi = qv::kernel::WideToAnsi(*value);
  // For "abc", a size of 3 returns 4, the room needed with the terminator, and writes nothing; a
  // size of 4 copies the text and returns 3.
  if (ansi.size() >= size || !buffer) return DWORD(ansi.size() + 1);
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return DWORD(ansi.size());
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(EnvironmentLock());
  std::optional<std::string> set = SetName(name);
  if (!value) {
    if (set) unsetenv(set->c_str());
    return TRUE;
  }
  // Reusing the existing spelling keeps one variable: setting "Path" where "PATH" exists changes
  // PATH.
  std::string posixName = set ? *set : qv::text::ToUtf8(name);
  std::string posixValue = IsPath(name) ? PosixPath(value) : qv::text::ToUtf8(value);
  if (setenv(posixName.c_str(), posixValue.c_str(), 1) == 0) return TRUE;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return FALSE;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  qv::kernel::WideArg wideName(name), wideValue(value);
  return SetEnvironmentVariableW(wideName.get(), wideValue.get());
}

LPWSTR WINAPI GetCommandLineW(void) {
  // Built on the first call; the static string keeps the returned pointer valid, and later calls
  // share the same buffer.
  static std::u16string line = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    return qv::environment::JoinCommandLine(arguments);
  }();
  return line.data();
}

LPSTR WINAPI GetCommandLineA(void) {
  static std::string line = qv::kernel::WideToAnsi(GetCommandLineW());
  return line.data();
}

}  // extern "C"
