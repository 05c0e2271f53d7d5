// Windows path strings <-> POSIX files.
#include "files_internal.h"
#include "kernel_text.h"

#include "win32/files.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace qv::paths {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasDrive(std::u16string_view p) {
  return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

// A setting naming a folder, without its trailing slashes ("/" stays "/").
std::string FolderSetting(std::string_view name) {
  std::string folder = qv::settings::Get(name);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Runs of separators yield no empty names: "a\\b/" gives "a" and "b". Whether the text ended in a
// separator is lost here, so callers that care must look for themselves.
std::vector<std::u16string> SplitNames(std::u16string_view text) {
  std::vector<std::u16string> names;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > i) names.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  return names;
}

// Drops "." and resolves ".." by name; ".." at the root stays at the root.
void ResolveDots(std::vector<std::u16string>& names) {
  std::vector<std::u16string> out;
  for (auto& name : names) {
    if (name == u".") continue;
    if (name == u"..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(name));
  }
  names = std::move(out);
}

// An absolute Windows path split into its root ("C:\", "\\host\share\", "\") and its names.
struct Parsed {
  std::u16string root;
  std::vector<std::u16string> names;
  // Kept apart because splitting loses it; FullPath needs it to put the final backslash back.
  bool trailingSeparator = false;
};

std::u16string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // Only a buffer that is too small is worth another try. Other failures, such as a current
    // folder that was deleted, answer with the drive root.
    if (errno != ERANGE) return u"C:\\";
    buffer.resize(buffer.size() * 2);
  }
  return ToWindows(buffer.data());
}

// Makes any path absolute: the root is taken from the path or borrowed from the current directory,
// then the names are split and their dots resolved. The names that come out hold no separators,
// "." or "..".
Parsed Parse(std::u16string_view path) {
  Parsed p;
  std::u16string text(path);
  if (text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) && text[2] == u'?' && IsSeparator(text[3])) {
    text.erase(0, 4);  // "\\?\C:\..." and "\\?\UNC\host\share"
    // With the first four characters gone, "UNC\host\share" has its "UNC" replaced by one
    // backslash, which gives "\\host\share" for the branch below.
    if (text.size() >= 4 && qv::kernel::EqualNoCase(std::u16string_view(text).substr(0, 3), u"UNC") &&
        IsSeparator(text[3]))
      text.replace(0, 3, u"\\");
  }
  p.trailingSeparator = !text.empty() && IsSeparator(text.back());
  std::u16string_view rest;
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    std::vector<std::u16string> names = SplitNames(std::u16string_view(text).substr(2));
    p.root = u"\\\\";
    // Host and share belong to the root, so ".." cannot climb above them: "\\h\s\..\x" gives root
    // "\\h\s\" and the name "x".
    for (size_t i = 0; i < 2 && i < names.size(); ++i) p.root += names[i] + u"\\";
    names.erase(names.begin(), names.begin() + std::min<size_t>(2, names.size()));
    p.names = std::move(names);
    ResolveDots(p.names);
    return p;
  }
  if (HasDrive(text)) {
    // The names count from the drive's root even without a separator: "c:x" gives "C:\" and "x".
    p.root = std::u16string(1, qv::text::ToUpper(text[0])) + u":\\";
    rest = std::u16string_view(text).substr(2);
  } else if (!text.empty() && IsSeparator(text[0])) {
    std::u16string cwd = CurrentDirectory();
    // A path with a leading separator but no drive borrows the drive of the current directory, or
    // keeps the bare "\" when that has none.
    p.root = HasDrive(cwd) ? cwd.substr(0, 3) : u"\\";
    rest = text;
  } else {
    // The recursion stops after one level, because CurrentDirectory returns a path that starts
    // with a drive or a separator.
    Parsed base = Parse(CurrentDirectory());
    p.root = base.root;
    p.names = std::move(base.names);
    rest = text;
  }
  for (auto& name : SplitNames(rest)) p.names.push_back(std::move(name));
  // Dots are resolved after joining so that ".." can remove names of the current directory: "..\c"
  // in "C:\a\b" gives "a" and "c".
  ResolveDots(p.names);
  return p;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing and keeps
  // its name.
  return lstat(path.c_str(), &st) == 0;
}

// The names of the entries of `folder`; none when it cannot be listed.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* entry = readdir(dir)) entries.emplace_back(entry->d_name);
  closedir(dir);
  return entries;
}

// The entry whose name equals `name` ignoring case; the first in byte order when several do, ""
// when none does.
std::string MatchNoCase(const std::vector<std::string>& entries, std::u16string_view name) {
  const std::string* first = nullptr;
  // readdir promises no order, so taking the lowest name keeps the answer the same from one
  // listing to the next.
  for (const std::string& entry : entries)
    if (qv::kernel::EqualNoCase(qv::text::FromUtf8(entry), name) && (!first || entry < *first)) first = &entry;
  return first ? *first : std::string();
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Under `base` each name is taken as it stands when it exists, else through a case-insensitive
// match; from the first name that is not found at all the rest is kept as written.
std::string Resolve(std::string base, const std::vector<std::u16string>& names) {
  // Once a name is missing, nothing below it can be found, so the lookups stop. If /data holds
  // only "Docs", the names "docs" and "New.txt" under /data give /data/Docs/New.txt, so a new file
  // keeps the caller's spelling.
  bool searching = true;
  for (const auto& name : names) {
    std::string exact = Join(base, qv::text::ToUtf8(name));
    if (searching && !Exists(exact)) {
      std::string other = MatchNoCase(EntriesOf(base), name);
      if (!other.empty()) {
        base = Join(base, other);
        continue;
      }
      searching = false;
    }
    base = std::move(exact);
  }
  return base;
}

std::vector<std::string> SplitPosix(std::string_view path) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string name(path.substr(i, end - i));
    // Dots are resolved by name in the same pass, and ".." at the root is dropped.
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(std::move(name));
    }
    i = end + 1;
  }
  return names;
}

// The names of `path` below `folder`, or false when it is not inside it.
bool Below(const std::vector<std::string>& path, const std::string& folder, std::vector<std::string>& rest) {
  std::vector<std::string> prefix = SplitPosix(folder);
  // Whole names are compared, so /srv/database is not below /srv/data. The folder "/" has no names
  // and therefore contains every path; a path equal to the folder leaves rest empty.
  if (prefix.size() > path.size() || !std::equal(prefix.begin(), prefix.end(), path.begin())) return false;
  rest.assign(path.begin() + prefix.size(), path.end());
  return true;
}

std::u16string WindowsNames(std::u16string root, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    // The root brings its own separator, so one is added only between names.
    if (i) root += u'\\';
    root += qv::text::FromUtf8(names[i]);
  }
  return root;
}

}  // namespace

std::u16string FullPath(std::u16string_view windowsPath) {
  Parsed p = Parse(windowsPath);
  std::u16string full = p.root;
  for (size_t i = 0; i < p.names.size(); ++i) {
    if (i) full += u'\\';
    full += p.names[i];
  }
  if (p.trailingSeparator && !p.names.empty()) full += u'\\';
  // A second character that is a backslash tells a host root from "C:\", which must keep its
  // backslash.
  if (p.names.empty() && !p.trailingSeparator && full.size() > 2 && full[1] == u'\\')
    full.pop_back();  // "\\host\share" stays without a trailing backslash
  return full;
}

// An empty result means there is no POSIX path: the input was empty, or it names a network share
// while UncRoot is not set. Callers must test for it before using the path.
std::string ToPosix(std::u16string_view windowsPath) {
  if (windowsPath.empty()) return {};
  Parsed p = Parse(windowsPath);
  std::string base;
  if (p.root.size() >= 2 && p.root[1] == u':') {
    // The drive letter is not looked at, so "C:\x" and "D:\x" name the same file.
    base = FolderSetting("DriveRoot");
  } else if (p.root.rfind(u"\\\\", 0) == 0) {
    base = FolderSetting("UncRoot");
    if (base.empty()) return {};
    std::vector<std::u16string> hostShare = SplitNames(p.root);
    // Host and share become the top two folders: with UncRoot /mnt, "\\srv\pub\a" becomes
    // /mnt/srv/pub/a. They pass through Resolve too, so their case may differ from the disk.
    p.names.insert(p.names.begin(), hostShare.begin(), hostShare.end());
  } else {
    base = "/";
  }
  if (base.empty()) base = "/";
  return Resolve(base, p.names);
}

// An entry of the one listing is what Exists would find there: the names have no separator.
std::vector<std::string> ToPosixInFolder(std::u16string_view windowsFolder,
                                         const std::vector<std::u16string_view>& names) {
  std::string folder = ToPosix(windowsFolder);
  std::vector<std::string> files;
  // The results match the names by index, so a folder without a POSIX path still yields one empty
  // string per name.
  if (folder.empty()) return std::vector<std::string>(names.size());
  std::vector<std::string> entries = EntriesOf(folder);
  for (std::u16string_view name : names) {
    std::string exact = qv::text::ToUtf8(name);
    // The exact spelling wins over a match that ignores case, as in Resolve. A name found neither
    // way is kept as written.
    std::string other = std::ranges::find(entries, exact) != entries.end() ? exact : MatchNoCase(entries, name);
    files.push_back(Join(folder, other.empty() ? exact : other));
  }
  return files;
}

std::u16string ToWindows(std::string_view posixPath) {
  std::string absolute(posixPath);
  if (absolute.empty() || absolute[0] != '/') {
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size())) absolute = std::string(buffer.data()) + "/" + absolute;
  }
  std::vector<std::string> names = SplitPosix(absolute);
  std::vector<std::string> rest;
  std::string unc = FolderSetting("UncRoot");
  // UncRoot is tried first because DriveRoot may contain it, and does when it is unset and means
  // "/". At least a host and a share are needed; a shorter path falls through to the drive.
  if (!unc.empty() && Below(names, unc, rest) && rest.size() >= 2) return WindowsNames(u"\\\\", rest);
  std::string drive = FolderSetting("DriveRoot");
  if (Below(names, drive.empty() ? "/" : drive, rest)) return WindowsNames(u"C:\\", rest);
  // A file outside both folders gets no drive: with DriveRoot /srv/c, /etc/hosts becomes
  // "\etc\hosts".
  return WindowsNames(u"\\", names);
}

}  // namespace qv::paths

using namespace qv::paths;

namespace {

// "." and ".." resolved by name as PathCanonicalize does; the root stays.
std::u16string Canonicalize(std::u16string_view path) {
  std::u16string root;
  std::u16string_view rest = path;
  if (HasDrive(path)) {
    root = path.substr(0, 2);
    rest = path.substr(2);
  } else if (path.rfind(u"\\\\", 0) == 0) {
    // Only one backslash goes into the root here; the second is still at the front of rest and is
    // added by the separator test below.
    root = u"\\";
    rest = path.substr(1);
  }
  if (!rest.empty() && IsSeparator(rest[0])) root += u'\\';
  std::vector<std::u16string> names = SplitNames(rest);
  ResolveDots(names);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) root += u'\\';
    root += names[i];
  }
  if (!names.empty() && IsSeparator(path.back())) root += u'\\';
  return root;
}

std::u16string TempFolderPath() {
  std::string folder = qv::settings::Get("TempFolder");
  if (folder.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  }
  std::u16string path = qv::paths::ToWindows(folder);
  // ToWindows returns at least a root, so there is a last character to read. Callers append file
  // names directly, hence the closing backslash.
  if (path.back() != u'\\') path += u'\\';
  return path;
}

std::u16string Hex(UINT value) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string text;
  // The loop body runs once even for 0, which gives "0"; other values get no leading zeros.
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value);
  return text;
}

// "<path>\<up to 3 characters of prefix><hex>.TMP"
std::u16string TempName(std::u16string_view path, const WCHAR* prefix, UINT unique) {
  std::u16string name(path);
  if (!name.empty() && !IsSeparator(name.back())) name += u'\\';
  // substr shortens long prefixes and accepts short ones: folder "C:\t", prefix "abcd" and number
  // 0x1F give "C:\t\abc1F.TMP".
  if (prefix) name += std::u16string_view(prefix).substr(0, 3);
  return name + Hex(unique) + u".TMP";
}

// Creates the file only when no file of that name exists; false with errno otherwise.
bool CreateExclusive(const std::u16string& name) {
  std::string path = qv::paths::ToPosix(name);
  if (path.empty()) {
    // GetTempFileNameW reads errno after a failure, so it must be set here too; a value other than
    // EEXIST ends its search.
    errno = ENOENT;
    return false;
  }
  // O_EXCL makes the test and the creation one step, so two processes cannot both obtain the same
  // name.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The umask may have removed bits from the mode given to open; this sets owner read and write
  // regardless.
  fchmod(fd, 0600);
  close(fd);
  return true;
}

}  // namespace

extern "C" {

DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string full = qv::paths::FullPath(name);
  DWORD result = qv::kernel::AnswerText(full, size, buffer);
  // filePart points into the caller's buffer, so it is set only when the result is below size. It
  // stays null for a path ending in a backslash, which has no file name.
  if (result < size && filePart && full.back() != u'\\') *filePart = buffer + full.find_last_of(u'\\') + 1;
  return result;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  return qv::kernel::AnswerText(CurrentDirectory(), size, buffer);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR name) {
  std::string path = name ? qv::paths::ToPosix(name) : std::string();
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The change holds for the whole process and alters how Parse completes relative paths from then
  // on.
  if (chdir(path.c_str()) == 0) return TRUE;
  qv::kernel::SetErrorFromErrno(errno, path);
  return FALSE;
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) { return qv::kernel::AnswerText(TempFolderPath(), size, buffer); }

UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) {
  if (!path || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the low 16 bits count, so 0x10000 becomes 0 and starts a search.
  unique &= 0xFFFF;
  if (unique) {
    // For a number given by the caller the name is only composed; no file is created or looked
    // for.
    std::u16string text = TempName(path, prefix, unique);
    if (qv::kernel::AnswerText(text, MAX_PATH, name) > MAX_PATH - 1) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    return unique;
  }
  // Numbers are tried from a point that differs per process and call, as the tick count does.
  static std::atomic<UINT> next{UINT(getpid()) * 7919u + UINT(time(nullptr))};
  UINT start = next.fetch_add(1);
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // Candidates stay within 1 to 0xFFFF, because 0 is the failure result: a start of 0xFFFE tries
    // 0xFFFF, then 1.
    UINT candidate = (start + i) % 0xFFFF + 1;
    std::u16string text = TempName(path, prefix, candidate);
    // The length is tested before creation, so no file is left behind under a name that does not
    // fit the caller's buffer.
    if (text.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    if (CreateExclusive(text)) {
      qv::kernel::AnswerText(text, MAX_PATH, name);
      SetLastError(ERROR_SUCCESS);
      return candidate;
    }
    // Only a taken name justifies the next number; an error such as a missing folder would repeat
    // for every candidate.
    if (errno != EEXIST) {
      qv::kernel::SetErrorFromErrno(errno, qv::paths::ToPosix(text));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

BOOL WINAPI PathFileExistsW(LPCWSTR path) { return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

BOOL WINAPI PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  std::u16string_view tail(more);
  std::u16string combined;
  // A tail with its own drive or host replaces the path instead of being joined to it.
  if (HasDrive(tail) || tail.rfind(u"\\\\", 0) == 0) {
    combined = tail;
  } else {
    while (!tail.empty() && tail[0] == u'\\') tail.remove_prefix(1);
    // With its leading backslashes gone, "\b" added to "C:\a" gives "C:\a\b" rather than a path
    // from the root.
    combined = path;
    if (!combined.empty() && combined.back() != u'\\' && !tail.empty()) combined += u'\\';
    combined += tail;
  }
  std::u16string canonical = Canonicalize(combined);
  // A result that is too long fails before anything is written, so path keeps its old text. The
  // buffer's size is not passed in: callers must provide MAX_PATH characters.
  if (canonical.size() >= MAX_PATH) return FALSE;
  qv::kernel::AnswerText(canonical, MAX_PATH, path);
  return TRUE;
}

}  // extern "C"
