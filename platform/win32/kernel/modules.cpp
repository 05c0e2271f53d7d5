// The module loader: a handle table over dlopen, the Windows DLL search and GetProcAddress.
#include "win32/modules.h"

#include "module_data.h"
#include "kernel_text.h"
#include "win32/environment.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace qv::modules {
namespace {

constexpr uintptr_t kExecutableHandle = 0x00400000;
constexpr uintptr_t kHandleBase = 0x10000000;
constexpr uintptr_t kHandleStep = 0x10000;
constexpr size_t kMaxSlots = (0xFFFFFFFFu - kHandleBase) / kHandleStep - 1;
constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                               LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                               LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
const char* const kLayerNames[] = {"kernel32.dll", "user32.dll"};

template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// ---- names and paths

// File names compare as Windows compares them: ignoring case.
bool EqualUtf8NoCase(const std::string& a, const std::string& b) {
  return kernel::EqualNoCase(text::FromUtf8(a), text::FromUtf8(b));
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Private folders of links that modules were loaded through (LoadOpenedFile), each with the
// folder it stands for.
struct LinkFolders {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> folders;
};

LinkFolders& TheLinkFolders() {
  static LinkFolders f;
  return f;
}

// An object loaded through a folder of links is known by the folder the links stand for.
std::string ThroughLinks(std::string path) {
  LinkFolders& f = TheLinkFolders();
  std::lock_guard guard(f.lock);
  for (const auto& [links, folder] : f.folders)
    if (path.size() > links.size() && path.compare(0, links.size(), links) == 0 && path[links.size()] == '/')
      return folder + path.substr(links.size());
  return path;
}

// The absolute POSIX path of a loaded object's name, "." and ".." resolved.
std::string Absolute(const std::string& path) {
  return ThroughLinks(paths::ToPosix(paths::FullPath(paths::ToWindows(path))));
}

// The file that a POSIX path names when its components match ignoring case; empty when it is no
// regular file.
std::string ExistingFile(const std::string& posix) {
  if (posix.empty()) return {};
  std::string found = paths::ToPosix(paths::ToWindows(posix));
  struct stat st;
  return !found.empty() && stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? found : std::string();
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasPath(std::u16string_view name) {
  return std::any_of(name.begin(), name.end(), [](char16_t c) { return IsSeparator(c) || c == u':'; });
}

bool IsAbsolute(std::u16string_view name) {
  return (!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == u':');
}

// Windows appends ".dll" to a file name without extension; a trailing dot means "no extension".
std::u16string WithDllExtension(std::u16string_view name) {
  std::u16string full(name);
  size_t last = full.find_last_of(u"\\/");
  size_t start = last == std::u16string::npos ? 0 : last + 1;
  if (!full.empty() && full.back() == u'.') full.pop_back();
  else if (full.find(u'.', start) == std::u16string::npos && start < full.size()) full += u".dll";
  return full;
}

// ---- the layer, the executable and loaded objects

const void* LinkMapOfAddress(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

const void* LinkMapOf(void* dl) {
  link_map* map = nullptr;
  return dl && dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

struct Layer {
  std::string path;
  const void* linkMap = nullptr;
};

const Layer& TheLayer() {
  static const Layer self = [] {
    Layer l;
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&TheLayer), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) {
      l.path = Absolute(info.dli_fname);
      l.linkMap = map;
    }
    return l;
  }();
  return self;
}

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

std::string ApplicationFolder() { return FolderOf(ExecutablePath()); }

// Path of a loaded shared object (not the executable) that `match` accepts. Given a base name,
// only the objects of that name (ignoring case) are looked at: making an object's path absolute
// looks at each of its folders, and a process holds several objects.
std::string LoadedPath(const std::function<bool(const std::string&)>& match, const std::string& baseName = {}) {
  struct Search {
    const std::function<bool(const std::string&)>* match;
    const std::string* baseName;
    std::string found;
  } search{&match, &baseName, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        if (!s->baseName->empty() && !EqualUtf8NoCase(BaseOf(info->dlpi_name), *s->baseName)) return 0;
        std::string path = Absolute(info->dlpi_name);
        if (!(*s->match)(path)) return 0;
        s->found = path;
        return 1;
      },
      &search);
  return search.found;
}

// ---- the handle table

struct Record {
  std::string path;      // POSIX path of the file
  std::string baseName;  // what GetModuleHandleW matches, ignoring case
  void* dl = nullptr;    // the one dlopen reference this record owns
  const void* linkMap = nullptr;
  long loads = 0;       // LoadLibrary references
  bool pinned = false;  // never unloaded: the executable, the layer, modules loaded by others
  bool layerAlias = false;
};

struct State {
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<Record>> slots;
  std::unique_ptr<Record> executable;
  DWORD defaultFlags = 0;
  struct Directory {
    uintptr_t cookie;
    std::string path;
  };
  std::vector<Directory> userDirs;
  uintptr_t nextCookie = 1;
  std::optional<std::string> dllDirectory;
  std::set<std::string, std::less<>> hidden;
  // Files whose LoadLibrary dlopen is running: their static constructors may look them up.
  std::vector<std::string> loading;

  State() {
    for (const char* name : kLayerNames) {
      auto record = std::make_unique<Record>();
      record->path = TheLayer().path;
      record->baseName = name;
      record->dl = dlopen(TheLayer().path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      record->linkMap = TheLayer().linkMap;
      record->pinned = record->layerAlias = true;
      slots.push_back(std::move(record));
    }
  }
};

State& TheState() {
  static State s;
  return s;
}

HMODULE HandleOf(size_t index) { return reinterpret_cast<HMODULE>(kHandleBase + (index + 1) * kHandleStep); }

Record* ExecutableRecord(State& s) {
  if (!s.executable) {
    auto record = std::make_unique<Record>();
    record->path = ExecutablePath();
    record->baseName = BaseOf(record->path);
    record->dl = dlopen(nullptr, RTLD_NOW);
    record->linkMap = LinkMapOf(record->dl);
    record->pinned = true;
    s.executable = std::move(record);
  }
  return s.executable.get();
}

Record* RecordOf(State& s, HMODULE module) {
  uintptr_t value = reinterpret_cast<uintptr_t>(module);
  if (value == kExecutableHandle) return ExecutableRecord(s);
  if (value <= kHandleBase || (value - kHandleBase) % kHandleStep) return nullptr;
  size_t index = (value - kHandleBase) / kHandleStep - 1;
  return index < s.slots.size() ? s.slots[index].get() : nullptr;
}

std::optional<size_t> IndexWhere(const State& s, const std::function<bool(const Record&)>& match) {
  for (size_t i = 0; i < s.slots.size(); ++i)
    if (s.slots[i] && match(*s.slots[i])) return i;
  return std::nullopt;
}

HMODULE Add(State& s, std::unique_ptr<Record> record) {
  auto free = std::find(s.slots.begin(), s.slots.end(), nullptr);
  size_t index = size_t(free - s.slots.begin());
  if (free != s.slots.end()) *free = std::move(record);
  else if (index < kMaxSlots) s.slots.push_back(std::move(record));
  else return nullptr;
  return HandleOf(index);
}

bool IsLoading(const State& s, const std::string& path) {
  return std::any_of(s.loading.begin(), s.loading.end(),
                     [&](const std::string& p) { return qv::files::NameOneFile(p, path); });
}

// The handle of a dlopen reference: the object's existing record (which keeps its own reference),
// or a new record that owns this one. A LoadLibrary reference counts as a load; a record made
// for an object that something else loaded is pinned, unless a LoadLibrary of it is under way
// (the module looked itself up from its constructors) and will own it.
HMODULE Enter(State& s, void* dl, const std::string& path, bool byLoadLibrary) {
  const void* map = LinkMapOf(dl);
  if (auto index = IndexWhere(s, [&](const Record& r) { return r.linkMap == map; })) {
    dlclose(dl);
    if (byLoadLibrary) s.slots[*index]->loads++;
    return HandleOf(*index);
  }
  auto record = std::make_unique<Record>();
  record->path = path;
  record->baseName = BaseOf(path);
  record->dl = dl;
  record->linkMap = map;
  record->loads = byLoadLibrary ? 1 : 0;
  record->pinned = !byLoadLibrary && !IsLoading(s, path);
  HMODULE handle = Add(s, std::move(record));
  if (!handle) dlclose(dl);
  return handle;
}

// A record for an object that something other than LoadLibrary loaded (a DT_NEEDED import, or a
// module found through an address).
HMODULE Adopt(State& s, const std::string& path) {
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  return dl ? Enter(s, dl, path, false) : nullptr;
}

HMODULE LoadedByBaseName(State& s, const std::string& base) {
  if (auto index = IndexWhere(s, [&](const Record& r) { return EqualUtf8NoCase(r.baseName, base); }))
    return HandleOf(*index);
  std::string path = LoadedPath([&](const std::string& p) { return EqualUtf8NoCase(BaseOf(p), base); }, base);
  return path.empty() ? nullptr : Adopt(s, path);
}

HMODULE LoadedByName(State& s, std::u16string_view name) {
  std::u16string full = WithDllExtension(name);
  if (!HasPath(full)) return LoadedByBaseName(s, text::ToUtf8(full));
  std::string file = ExistingFile(paths::ToPosix(full));
  if (file.empty()) return nullptr;
  if (auto index =
          IndexWhere(s, [&](const Record& r) { return !r.layerAlias && qv::files::NameOneFile(r.path, file); }))
    return HandleOf(*index);
  std::string path = LoadedPath([&](const std::string& p) { return qv::files::NameOneFile(p, file); });
  return path.empty() ? nullptr : Adopt(s, path);
}

// ---- the search

// The folders of the PATH value the process set (SetEnvironmentVariableW), separated by ';'.
std::vector<std::string> PathFolders() {
  std::vector<std::string> folders;
  std::u16string value(GetEnvironmentVariableW(u"PATH", nullptr, 0), u'\0');
  if (value.empty()) return folders;
  value.resize(GetEnvironmentVariableW(u"PATH", value.data(), DWORD(value.size())));
  size_t start = 0;
  while (start < value.size()) {
    size_t end = std::min(value.find(u';', start), value.size());
    std::string folder = paths::ToPosix(std::u16string_view(value).substr(start, end - start));
    if (!folder.empty()) folders.push_back(folder);
    start = end + 1;
  }
  return folders;
}

std::vector<std::string> SearchFolders(const State& s, DWORD flags) {
  DWORD restrict = (flags & kSearchFlags) ? flags : s.defaultFlags;
  std::vector<std::string> folders;
  if (restrict & kSearchFlags) {
    bool all = restrict & LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (all || (restrict & LOAD_LIBRARY_SEARCH_APPLICATION_DIR)) folders.push_back(ApplicationFolder());
    if (all || (restrict & LOAD_LIBRARY_SEARCH_USER_DIRS)) {
      for (const State::Directory& dir : s.userDirs) folders.push_back(dir.path);
      if (s.dllDirectory) folders.push_back(*s.dllDirectory);
    }
    if (all || (restrict & LOAD_LIBRARY_SEARCH_SYSTEM32)) folders.push_back(SystemFolder());
    return folders;
  }
  folders.push_back(ApplicationFolder());
  if (s.dllDirectory) folders.push_back(*s.dllDirectory);
  folders.push_back(SystemFolder());
  for (std::string& folder : PathFolders()) folders.push_back(std::move(folder));
  return folders;
}

bool IsLayerName(const std::string& name) {
  return std::any_of(std::begin(kLayerNames), std::end(kLayerNames),
                     [&](const char* n) { return EqualUtf8NoCase(name, n); });
}

std::string ResolveLocked(State& s, std::u16string_view name, DWORD flags) {
  std::u16string full = WithDllExtension(name);
  if (full.empty()) return {};
  if (IsAbsolute(full)) return ExistingFile(paths::ToPosix(full));
  std::u16string slashed = full;
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  std::string relative = text::ToUtf8(slashed);
  if (!HasPath(full)) {
    if (IsLayerName(relative)) return TheLayer().path;
    if (HMODULE loaded = LoadedByBaseName(s, relative)) return RecordOf(s, loaded)->path;
  }
  for (const std::string& folder : SearchFolders(s, flags)) {
    std::string found = ExistingFile(JoinPath(folder, relative));
    if (!found.empty()) return found;
  }
  return {};
}

// The Windows error for why dlopen failed: a missing import, a missing entry point, or no image.
DWORD LoadError() {
  const char* text = dlerror();
  if (text && std::strstr(text, "cannot open shared object file")) return ERROR_MOD_NOT_FOUND;
  if (text && std::strstr(text, "undefined symbol")) return ERROR_PROC_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

// A module's imports are looked for in "$ORIGIN", the folder it was loaded from; loaded from
// /proc/self/fd it would find none. So it is loaded through a private folder of links: its own
// name to the open file, every other name of its folder to the file of that name. The links go
// once it is loaded; the objects loaded through them keep the folder's names (ThroughLinks).
class LinkFolder {
 public:
  LinkFolder(const std::string& file, int fd) : module_("/proc/self/fd/" + std::to_string(fd)) {
    std::string pattern = Place() + "/qvload.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    links_ = pattern;
    std::string folder = FolderOf(file), base = BaseOf(file);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      if (it->path().filename() != base) Link(it->path().string(), it->path().filename().string());
    if (!Link(module_, base)) return;
    module_ = links_ + "/" + base;
    LinkFolders& f = TheLinkFolders();
    std::lock_guard guard(f.lock);
    f.folders.emplace_back(links_, folder);
  }
  ~LinkFolder() {
    for (const std::string& name : names_) unlink((links_ + "/" + name).c_str());
    if (!links_.empty()) rmdir(links_.c_str());
  }
  LinkFolder(const LinkFolder&) = delete;
  LinkFolder& operator=(const LinkFolder&) = delete;
  const std::string& Module() const { return module_; }

 private:
  // A folder in memory where there is one: the links live for one load, and a disk's journal
  // makes their making and removing cost more than the load.
  static std::string Place() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
      if (const char* folder = std::getenv(variable); folder && *folder) return folder;
    struct stat st;
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  }
  bool Link(const std::string& target, const std::string& name) {
    if (symlink(target.c_str(), (links_ + "/" + name).c_str()) != 0) return false;
    names_.push_back(name);
    return true;
  }
  std::string module_;  // what dlopen opens: the link to the open file, else /proc/self/fd itself
  std::string links_;
  std::vector<std::string> names_;
};

// gcc names a sanitizer build by macros, clang (the fuzz build) by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZER_RUNTIME 1
#endif
#endif

// A module of the system folder (the trust and crypto providers over libcrypto) binds to its own
// libraries before the program's, as a Windows DLL binds only to its imports: libcrypto's four
// thousand references to itself are then found in its own scope, not after every object of the
// program (nearly a third of the trust provider's load). The sanitizers' run-times refuse that.
int BindingOf(const std::string& file) {
#ifdef QV_SANITIZER_RUNTIME
  constexpr int kOwnImportsFirst = 0;
#else
  constexpr int kOwnImportsFirst = RTLD_DEEPBIND;
#endif
  return FolderOf(file) == FolderOf(JoinPath(SystemFolder(), BaseOf(file))) ? kOwnImportsFirst : 0;
}

// dlopen of file (the name the module is known by) from source (a path to the same file).
HMODULE LoadFrom(State& s, const std::string& source, const std::string& file) {
  s.loading.push_back(file);
  void* dl = dlopen(source.c_str(), RTLD_NOW | RTLD_LOCAL | BindingOf(file));
  s.loading.pop_back();
  return dl ? Enter(s, dl, file, true) : Fail(LoadError(), HMODULE(nullptr));
}

HMODULE Load(std::u16string_view name, DWORD flags) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  std::u16string full = WithDllExtension(name);
  if (!HasPath(full) && IsLayerName(text::ToUtf8(full))) return LoadedByBaseName(s, text::ToUtf8(full));
  std::string path = ResolveLocked(s, name, flags);
  if (path.empty()) return Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
  return LoadFrom(s, path, path);
}

// ---- data the modules register

struct Registered {
  detail::DataKind kind;
  const void* data;
  size_t count;
  const void* linkMap;
};

struct Registry {
  std::mutex lock;
  std::vector<Registered> items;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

std::string OrdinalName(HMODULE module, WORD ordinal) {
  for (const detail::Piece& piece : detail::Find(module, detail::DataKind::Ordinals)) {
    auto* table = static_cast<const Ordinal*>(piece.data);
    for (size_t i = 0; i < piece.count; ++i)
      if (table[i].ordinal == ordinal) return table[i].name;
  }
  return {};
}

std::optional<std::u16string> ModuleFileName(HMODULE module) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  Record* record = module ? RecordOf(s, module) : ExecutableRecord(s);
  if (!record) return std::nullopt;
  return paths::ToWindows(record->path);
}

// Too small a buffer gets the name cut to size - 1 characters, and the answer is size.
template <typename Text, typename Char>
DWORD AnswerFileName(const Text& path, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
  DWORD count = DWORD(std::min<size_t>(path.size(), size - 1));
  std::copy_n(path.begin(), count, buffer);
  buffer[count] = 0;
  return path.size() >= size ? Fail(ERROR_INSUFFICIENT_BUFFER, size) : count;
}

}  // namespace

namespace detail {

void Register(DataKind kind, const void* data, size_t count) {
  const void* map = LinkMapOfAddress(data);
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.items.push_back({kind, data, count, map});
}

void Unregister(const void* data) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  std::erase_if(r.items, [&](const Registered& item) { return item.data == data; });
}

std::vector<Piece> Find(HMODULE module, DataKind kind) {
  const void* map = nullptr;
  {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    Record* record = module ? RecordOf(s, module) : ExecutableRecord(s);
    if (!record) return {};
    map = record->linkMap;
  }
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  std::vector<Piece> pieces;
  for (const Registered& item : r.items)
    if (item.kind == kind && item.linkMap == map) pieces.push_back({item.data, item.count});
  return pieces;
}

}  // namespace detail

std::u16string FileNameOf(std::u16string_view name) {
  std::u16string full = WithDllExtension(name);
  size_t slash = full.find_last_of(u"\\/");
  return slash == std::u16string::npos ? full : full.substr(slash + 1);
}

std::string SystemFolder() {
  std::string folder = settings::Get("SystemFolder");
  return folder.empty() ? JoinPath(FolderOf(TheLayer().path), "system") : folder;
}

std::string Resolve(std::u16string_view name, DWORD flags) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  return ResolveLocked(s, name, flags);
}

HMODULE LoadOpenedFile(int fd, std::u16string_view fileName) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ERROR_INVALID_HANDLE, HMODULE(nullptr));
  std::string file = paths::ToPosix(paths::FullPath(fileName));
  State& s = TheState();
  std::lock_guard guard(s.lock);
  LinkFolder links(file, fd);
  return LoadFrom(s, links.Module(), file);
}

void HideLayerExport(std::string_view name, bool hidden) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  if (hidden) s.hidden.emplace(name);
  else if (auto it = s.hidden.find(name); it != s.hidden.end()) s.hidden.erase(it);
}

void* NativeHandle(HMODULE module) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  Record* record = RecordOf(s, module);
  return record ? record->dl : nullptr;
}

void RegisterOrdinals(const Ordinal* table, size_t count) {
  detail::Register(detail::DataKind::Ordinals, table, count);
}

void UnregisterOrdinals(const Ordinal* table) { detail::Unregister(table); }

}  // namespace qv::modules

using namespace qv::modules;

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
  if (!fileName) return Fail(ERROR_INVALID_PARAMETER, HMODULE(nullptr));
  return Load(fileName, flags);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!procName) return Fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  void* dl = nullptr;
  const void* map = nullptr;
  bool alias = false;
  {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    Record* record = RecordOf(s, module);
    if (!record) return Fail(ERROR_INVALID_HANDLE, FARPROC(nullptr));
    dl = record->dl;
    map = record->linkMap;
    alias = record->layerAlias;
  }
  std::string name = IS_INTRESOURCE(procName) ? OrdinalName(module, LOWORD(procName)) : std::string(procName);
  if (name.empty()) return Fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  if (alias) {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    if (s.hidden.count(name)) return Fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  }
  void* symbol = dlsym(dl, name.c_str());
  // dlsym also searches the module's dependencies; GetProcAddress answers only the module's own.
  if (!symbol || LinkMapOfAddress(symbol) != map) return Fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  Record* record = RecordOf(s, module);
  if (!record) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (record->loads > 0) record->loads--;
  if (record->loads > 0 || record->pinned) return TRUE;
  size_t index = (reinterpret_cast<uintptr_t>(module) - kHandleBase) / kHandleStep - 1;
  std::unique_ptr<Record> gone = std::move(s.slots[index]);
  dlclose(gone->dl);
  return TRUE;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  if (!moduleName) {
    ExecutableRecord(s);
    return reinterpret_cast<HMODULE>(kExecutableHandle);
  }
  HMODULE module = LoadedByName(s, moduleName);
  return module ? module : Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) return FALSE;
  *module = nullptr;
  State& s = TheState();
  std::lock_guard guard(s.lock);
  HMODULE handle = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    const void* map = LinkMapOfAddress(moduleName);
    if (!map) return FALSE;
    if (map == ExecutableRecord(s)->linkMap) handle = reinterpret_cast<HMODULE>(kExecutableHandle);
    else if (auto index = IndexWhere(s, [&](const Record& r) { return r.linkMap == map; })) handle = HandleOf(*index);
    else handle = Adopt(s, Absolute(static_cast<const link_map*>(map)->l_name));
  } else {
    handle = GetModuleHandleW(moduleName);
  }
  Record* record = handle ? RecordOf(s, handle) : nullptr;
  if (!record) return Fail(ERROR_MOD_NOT_FOUND, FALSE);
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) record->loads++;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) record->pinned = true;
  *module = handle;
  return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::optional<std::u16string> path = ModuleFileName(module);
  return path ? AnswerFileName(*path, fileName, size) : Fail(ERROR_MOD_NOT_FOUND, DWORD(0));
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::optional<std::u16string> path = ModuleFileName(module);
  return path ? AnswerFileName(qv::kernel::WideToAnsi(*path), fileName, size) : Fail(ERROR_MOD_NOT_FOUND, DWORD(0));
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) { return LoadLibraryExW(qv::kernel::WideArg(fileName).get(), nullptr, 0); }

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) { return GetModuleHandleW(qv::kernel::WideArg(moduleName).get()); }

BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags) {
  if (directoryFlags == 0 || (directoryFlags & ~kSearchFlags)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  State& s = TheState();
  std::lock_guard guard(s.lock);
  s.defaultFlags = directoryFlags;
  return TRUE;
}

DLL_DIRECTORY_COOKIE WINAPI AddDllDirectory(PCWSTR newDirectory) {
  std::string path = newDirectory && IsAbsolute(newDirectory) ? qv::paths::ToPosix(newDirectory) : std::string();
  if (path.empty()) return Fail(ERROR_INVALID_PARAMETER, DLL_DIRECTORY_COOKIE(nullptr));
  State& s = TheState();
  std::lock_guard guard(s.lock);
  uintptr_t cookie = s.nextCookie++;
  s.userDirs.push_back({cookie, path});
  return reinterpret_cast<DLL_DIRECTORY_COOKIE>(cookie);
}

BOOL WINAPI RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  size_t removed = std::erase_if(
      s.userDirs, [&](const State::Directory& d) { return d.cookie == reinterpret_cast<uintptr_t>(cookie); });
  return removed ? TRUE : Fail(ERROR_INVALID_PARAMETER, FALSE);
}

BOOL WINAPI SetDllDirectoryW(LPCWSTR pathName) {
  State& s = TheState();
  std::lock_guard guard(s.lock);
  if (!pathName || !*pathName) s.dllDirectory.reset();
  else s.dllDirectory = qv::paths::ToPosix(pathName);
  return TRUE;
}

}  // extern "C"
