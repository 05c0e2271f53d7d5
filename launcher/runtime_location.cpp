#include "launcher.h"

#include "signature/verify_signature.h"
#include "win32/secure_files.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

namespace {

const char16_t kXmlIncorrect[] = u"The path specified in the XML file is incorrect!";
const char16_t kDevKey[] = u"Software\\Kelmar\\Quivane\\25.0";
const char16_t kRuntimeKey[] = u"Software\\Kelmar\\Quivane Runtime";

#ifdef QV_LAUNCHER_32
const char16_t kArchFolder[] = u"";
#else
const char16_t kArchFolder[] = u"\\x64";
#endif

// Only a regular file is a runtime library: a FIFO, device or folder of its name is passed over.
bool IsRegularFile(const std::u16string& path) { return qv::files::IsRegularFile(qv::paths::ToPosix(path)); }

bool IsAbsoluteFolder(const std::u16string& text) {
  return text.find(u':') != std::u16string::npos || text.rfind(u"\\\\", 0) == 0;
}

// A registry string value; a missing key or value, or one that does not fit, reads as empty.
std::u16string ReadRegistryText(const std::u16string& key, const char16_t* value, size_t capacity) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return {};
  std::u16string text(capacity, u'\0');
  DWORD bytes = DWORD(capacity * sizeof(WCHAR));
  LONG status = RegQueryValueExW(handle, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &bytes);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return {};
  text.resize(std::min<size_t>(bytes / sizeof(WCHAR), capacity));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text.size() < capacity ? text : std::u16string();
}

// The PATH text: a longer value is cut after the last whole folder that fits, so that the
// folders it keeps still work.
std::u16string ReadPathText() {
  std::u16string text(GetEnvironmentVariableW(u"path", nullptr, 0), u'\0');
  if (text.empty()) return {};
  text.resize(GetEnvironmentVariableW(u"path", text.data(), DWORD(text.size())));
  if (text.size() < kPathTextSize) return text;
  size_t cut = text.rfind(u';', kPathTextSize - 1);
  return cut == std::u16string::npos ? std::u16string() : text.substr(0, cut + 1);
}

std::u16string JoinExecutableFolder(const std::u16string& exeFolder, const std::u16string& text) {
  // The folder ends in a backslash already, so the join puts two between them.
  return exeFolder + u"\\" + text;
}

std::u16string FolderOf(const std::u16string& file) { return file.substr(0, file.rfind(u'\\') + 1); }

// The folders this launch put on the DLL search (PATH entries, DLL directories), each verified
// with verification on, since the runtime loads its libraries from them by name.
using SearchFolders = std::vector<std::u16string>;

// In search order, each folder once; the library verified (open as verified) is not checked
// again.
bool VerifyFolders(const SearchFolders& folders, int verified) {
  SearchFolders done;
  for (std::u16string folder : folders) {
    if (folder.empty()) continue;
    if (folder.back() != u'\\') folder += u'\\';
    if (std::ranges::find(done, folder) != done.end()) continue;
    if (!VerifyRuntimeDllsBeside(folder.c_str(), verified)) return false;
    done.push_back(std::move(folder));
  }
  return true;
}

// The library that LoadLibraryW(target) loads (the loader's own answer for a bare name), opened
// once, verified from that opening and loaded from it, so that a file swapped in meanwhile never
// runs; the folders the search looks in are verified too. A file that is missing or fails its
// check leaves the message that describeArgument leads to; a folder that fails has shown its
// own, and the launcher ends quietly.
HMODULE LoadVerified(const std::u16string& target, const std::u16string& describeArgument, SearchFolders folders,
                     std::u16string& errorText, const std::u16string& version,
                     const std::function<void()>& beforeLoad) {
  std::string file = qv::modules::Resolve(target);
  std::u16string path = file.empty() ? std::u16string() : qv::paths::ToWindows(file);
  // The one opening of the library, verified and then loaded.
  qv::files::OpenedFile opened(qv::files::OpenRegularFile(file));
  if (!opened || !VerifyOpenedDllSignature(path.c_str(), opened.Descriptor())) {
    DescribeRuntimeLoadFailure(describeArgument, errorText, version);
    return nullptr;
  }
  folders.push_back(FolderOf(path));
  if (!VerifyFolders(folders, opened.Descriptor())) {
    errorText.clear();
    return nullptr;
  }
  if (beforeLoad) beforeLoad();
  HMODULE module = qv::modules::LoadOpenedFile(opened.Descriptor(), path);
  if (!module) DescribeRuntimeLoadFailure(describeArgument, errorText, version);
  return module;
}

// Loads target (a full path, or a bare name that the search resolves); a failure leaves the
// message that describeArgument leads to.
HMODULE LoadRuntime(const std::u16string& target, const std::u16string& describeArgument, const SearchFolders& folders,
                    std::u16string& errorText, const std::u16string& version,
                    const std::function<void()>& beforeLoad = {}) {
  if (g_verifySignatures) return LoadVerified(target, describeArgument, folders, errorText, version, beforeLoad);
  if (beforeLoad) beforeLoad();
  HMODULE module = LoadLibraryW(target.c_str());
  if (!module) DescribeRuntimeLoadFailure(describeArgument, errorText, version);
  return module;
}

bool IsRuntimeDllListed(const char16_t* name) {
  for (const WCHAR* listed : RuntimeDllList)
    if (lstrcmpiW(listed, name) == 0) return true;
  return false;
}

HMODULE LoadPackaged(const std::u16string& moduleName, HINSTANCE instance, std::u16string& errorText,
                     const std::u16string& version) {
  std::u16string list = UnscramblePackagedPaths(ReadResourceText(instance, LRES_PACKAGED_PATHS, 16383));
  std::u16string exeFolder = FolderOf(OwnExecutablePath());
  std::vector<std::u16string> candidates;
  std::u16string xmlFolder;
  if (IsCloudAppExecutable() && ReadRuntimePathFromXml(xmlFolder)) {
    if (xmlFolder.empty()) {
      errorText = kXmlIncorrect;
      return nullptr;
    }
    candidates.push_back(IsAbsoluteFolder(xmlFolder) ? xmlFolder : JoinExecutableFolder(exeFolder, xmlFolder));
  }
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(u';', start);
    if (end == std::u16string::npos) end = list.size();
    std::u16string piece = list.substr(start, end - start);
    candidates.push_back(IsAbsoluteFolder(piece) ? piece : exeFolder + piece);
    start = end + 1;
  }
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) AddDllDirectory(it->c_str());
  std::u16string folder = candidates.empty() ? std::u16string() : candidates.front();
  std::u16string runtimePath = folder.empty() ? moduleName : folder + u"\\" + moduleName;
  return LoadRuntime(runtimePath, folder, candidates, errorText, version);
}

std::u16string RuntimeFilePath(const std::u16string& folder, const std::u16string& moduleName) {
  if (folder.empty()) return {};
#ifdef QV_LAUNCHER_32
  return folder + u"\\" + moduleName;
#else
  return folder + (folder.find(u"x64") != std::u16string::npos ? u"\\" : u"\\x64\\") + moduleName;
#endif
}

// Another maker's library: verified (from the opening that is loaded) when the runtime list
// names it.
void PreloadCloudRuntime(const std::u16string& folder) {
  if (!IsCloudAppExecutable()) return;
  std::u16string preload = folder + u"\\msvcp140.dll";
  if (!g_verifySignatures || !IsRuntimeDllListed(u"msvcp140.dll")) {
    LoadLibraryExW(preload.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return;
  }
  qv::files::OpenedFile opened(qv::files::OpenRegularFile(qv::paths::ToPosix(preload)));
  if (opened && VerifyOpenedDllSignature(preload.c_str(), opened.Descriptor()))
    qv::modules::LoadOpenedFile(opened.Descriptor(), preload);
}

HMODULE LoadFromFolder(const std::u16string& folder, const std::u16string& moduleName, const SearchFolders& folders,
                       std::u16string& errorText, const std::u16string& version) {
  std::u16string path = RuntimeFilePath(folder, moduleName);
  std::u16string target = !path.empty() && IsRegularFile(path) ? path : moduleName;
  return LoadRuntime(target, folder, folders, errorText, version, [&folder] { PreloadCloudRuntime(folder); });
}

// Folders of a PATH entry list written here ("a;b;"), in order.
SearchFolders SplitEntries(const std::u16string& entries) {
  SearchFolders folders;
  for (size_t start = 0; start < entries.size();) {
    size_t end = std::min(entries.find(u';', start), entries.size());
    if (end > start) folders.push_back(entries.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

HMODULE LoadBySearch(const std::u16string& moduleName, std::u16string& errorText, const std::u16string& version) {
  std::u16string pathText = ReadPathText();
  std::u16string location = ReadRegistryText(kDevKey, u"Location", kFolderSize);
  std::u16string kvnName = ReadRegistryText(kDevKey, u"KVN Name", kFolderSize);
  std::u16string devEntry;
  if (!location.empty() && !kvnName.empty()) devEntry = location + u"\\" + kvnName + u"\\IDE" + kArchFolder + u";";
  pathText = devEntry + pathText;

  std::u16string exePath = OwnExecutablePath();
  std::u16string exeFolder = exePath.substr(0, exePath.rfind(u'\\') + 1);
  std::u16string beside = exeFolder + u"\\" + moduleName;
  if (IsRegularFile(beside) && IsImageOfOwnArchitecture(beside))
    return LoadRuntime(beside, beside, {}, errorText, version);

  std::u16string folder;
  std::u16string xmlFolder;
  std::u16string written;  // the entries this launch puts in front of PATH
  if (ReadRuntimePathFromXml(xmlFolder)) {
    if (xmlFolder.empty()) {
      errorText = kXmlIncorrect;
      return nullptr;
    }
    if (IsAbsoluteFolder(xmlFolder)) {
      folder = xmlFolder;
      written = xmlFolder + u";" + xmlFolder + kArchFolder + u";";
    } else {
      folder = JoinExecutableFolder(exeFolder, xmlFolder);
      written = exePath + u"\\..\\" + xmlFolder + u";" + exePath + u"\\..\\" + xmlFolder + kArchFolder + u";";
    }
    SetEnvironmentVariableW(u"path", (written + pathText).c_str());
  } else if (SetPathFromRuntimeRegistry(pathText, version, folder, moduleName)) {
    written = folder + kArchFolder + u";";
  } else {
    std::u16string newer =
        PickNewerRuntimeVersion(ReadRegistryText(kRuntimeKey, u"RuntimeVersion", kVersionListSize), version);
    if (!newer.empty() && SetPathFromRuntimeRegistry(pathText, newer, folder, moduleName))
      written = folder + kArchFolder + u";";
  }
  // The development folder is on the search path once PATH has been written.
  SearchFolders folders = SplitEntries(written.empty() ? written : written + devEntry);
  return LoadFromFolder(folder, moduleName, folders, errorText, version);
}

}  // namespace

std::u16string UnscramblePackagedPaths(const std::u16string& stored) {
  if (stored.size() >= 8192) return {};
  return ScramblePackagedPaths(stored);  // the exclusive or undoes itself
}

// Versions compare by their numeric components ("25.10.0.100" is newer than "25.9.0.1000"); a
// component that is not a number counts as 0.
int CompareRuntimeVersions(const std::u16string& a, const std::u16string& b) {
  auto component = [](const std::u16string& v, size_t& pos) {
    unsigned long long value = 0;
    bool numeric = pos < v.size();
    size_t end = v.find(u'.', pos);
    if (end == std::u16string::npos) end = v.size();
    for (size_t i = pos; i < end; ++i) {
      if (v[i] < u'0' || v[i] > u'9') numeric = false;
      else value = std::min<unsigned long long>(value * 10 + (v[i] - u'0'), 0xFFFFFFFFull);
    }
    pos = end + 1;
    return numeric ? value : 0;
  };
  size_t pa = 0, pb = 0;
  while (pa <= a.size() || pb <= b.size()) {
    unsigned long long x = pa <= a.size() ? component(a, pa) : 0;
    unsigned long long y = pb <= b.size() ? component(b, pb) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::u16string PickNewerRuntimeVersion(const std::u16string& versionList, const std::u16string& required) {
  std::vector<std::u16string> versions;
  for (size_t start = 0; start <= versionList.size();) {
    size_t end = versionList.find(u',', start);
    if (end == std::u16string::npos) end = versionList.size();
    if (end > start) versions.push_back(versionList.substr(start, end - start));
    start = end + 1;
  }
  std::stable_sort(versions.begin(), versions.end(),
                   [](const auto& x, const auto& y) { return CompareRuntimeVersions(x, y) < 0; });
  for (const std::u16string& v : versions)
    if (CompareRuntimeVersions(v, required) > 0) return v;
  return {};
}

int SetPathFromRuntimeRegistry(const std::u16string& pathText, const std::u16string& version, std::u16string& folder,
                               const std::u16string& moduleName) {
  if (version.size() != 11) return 0;
  std::u16string location = ReadRegistryText(std::u16string(kRuntimeKey) + u"\\" + version, u"Location", kFolderSize);
  if (!location.empty()) folder = location;
  if (folder.empty()) return 0;
  if (!IsRegularFile(folder + u"\\" + moduleName)) return 0;
  SetEnvironmentVariableW(u"Path", (folder + kArchFolder + u";" + pathText).c_str());
  return 1;
}

// Memory too short to go on is a runtime that could not be loaded.
HMODULE LocateAndLoadRuntime(const std::u16string& moduleName, HINSTANCE instance, std::u16string& errorText) {
  std::u16string version = ReadResourceText(instance, LRES_RUNTIME_VERSION, 259);
  try {
    if (ReadResourceDigit(instance, LRES_PACKAGED_PATHS_FLAG))
      return LoadPackaged(moduleName, instance, errorText, version);
    return LoadBySearch(moduleName, errorText, version);
  } catch (const std::bad_alloc&) {
    FormatLaunchMessage(moduleName, errorText, version, LMSG_LOAD_FAILED);
    return nullptr;
  }
}
