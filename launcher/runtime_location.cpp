#include "launcher.h"

#include "signature/verify_signature.h"

#include <algorithm>
#include <functional>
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

bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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

std::u16string GetEnvironmentText(const char16_t* name, size_t capacity) {
  std::u16string text(capacity, u'\0');
  DWORD n = GetEnvironmentVariableW(name, text.data(), DWORD(capacity));
  if (n == 0 || n >= capacity) return {};
  text.resize(n);
  return text;
}

std::u16string JoinExecutableFolder(const std::u16string& exeFolder, const std::u16string& text) {
  // The folder ends in a backslash already, so the join puts two between them.
  return exeFolder + u"\\" + text;
}

std::u16string FolderOf(const std::u16string& file) { return file.substr(0, file.rfind(u'\\') + 1); }

// With verification on, nothing of the runtime is loaded before it is verified: the file about
// to be loaded (the one the search would find, for a bare name) and the runtime libraries of
// its folder.
enum class Verification { Passed, FileFailed, FolderFailed };
Verification VerifyBeforeLoad(const std::u16string& file) {
  if (!g_verifySignatures) return Verification::Passed;
  if (file.empty() || !VerifyDllSignature(file.c_str())) return Verification::FileFailed;
  return VerifyRuntimeDlls(FolderOf(file).c_str()) ? Verification::Passed : Verification::FolderFailed;
}

// Loads target (a full path or a bare name that the search resolves to file); a failure
// leaves the message that describeArgument leads to.
HMODULE LoadRuntime(const std::u16string& target, const std::u16string& file, const std::u16string& describeArgument,
                    std::u16string& errorText, const std::u16string& version,
                    const std::function<void()>& beforeLoad = {}) {
  switch (VerifyBeforeLoad(file)) {
    case Verification::FileFailed:
      DescribeRuntimeLoadFailure(describeArgument, errorText, version);
      return nullptr;
    case Verification::FolderFailed:
      errorText.clear();  // the failure has been shown; the launcher ends quietly
      return nullptr;
    case Verification::Passed:
      break;
  }
  if (beforeLoad) beforeLoad();
  HMODULE module = LoadLibraryW(target.c_str());
  if (!module) DescribeRuntimeLoadFailure(describeArgument, errorText, version);
  return module;
}

// The file that loading target would load: the file itself, or what the search finds for a
// bare name (empty when it finds none).
std::u16string FileToLoad(const std::u16string& target) {
  if (FileExists(target)) return target;
  std::string found = qv::modules::Resolve(target);
  return found.empty() ? std::u16string() : qv::paths::ToWindows(found);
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
  return LoadRuntime(runtimePath, FileToLoad(runtimePath), folder, errorText, version);
}

std::u16string RuntimeFilePath(const std::u16string& folder, const std::u16string& moduleName) {
  if (folder.empty()) return {};
#ifdef QV_LAUNCHER_32
  return folder + u"\\" + moduleName;
#else
  return folder + (folder.find(u"x64") != std::u16string::npos ? u"\\" : u"\\x64\\") + moduleName;
#endif
}

HMODULE LoadFromFolder(const std::u16string& folder, const std::u16string& moduleName, std::u16string& errorText,
                       const std::u16string& version) {
  std::u16string path = RuntimeFilePath(folder, moduleName);
  std::u16string target = !path.empty() && FileExists(path) ? path : moduleName;
  auto preloadCloudRuntime = [&folder] {
    if (!IsCloudAppExecutable()) return;
    // Another maker's library: verified only when the runtime list names it.
    std::u16string preload = folder + u"\\msvcp140.dll";
    if (!g_verifySignatures || !IsRuntimeDllListed(u"msvcp140.dll") || VerifyDllSignature(preload.c_str()))
      LoadLibraryExW(preload.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  };
  return LoadRuntime(target, FileToLoad(target), folder, errorText, version, preloadCloudRuntime);
}

HMODULE LoadBySearch(const std::u16string& moduleName, std::u16string& errorText, const std::u16string& version) {
  std::u16string pathText = GetEnvironmentText(u"path", kPathTextSize);
  std::u16string location = ReadRegistryText(kDevKey, u"Location", kFolderSize);
  std::u16string kvnName = ReadRegistryText(kDevKey, u"KVN Name", kFolderSize);
  if (!location.empty() && !kvnName.empty())
    pathText = location + u"\\" + kvnName + u"\\IDE" + kArchFolder + u";" + pathText;

  std::u16string exePath = OwnExecutablePath();
  std::u16string exeFolder = exePath.substr(0, exePath.rfind(u'\\') + 1);
  std::u16string beside = exeFolder + u"\\" + moduleName;
  if (FileExists(beside) && IsImageOfOwnArchitecture(beside)) return LoadRuntime(beside, beside, beside, errorText, version);

  std::u16string folder;
  std::u16string xmlFolder;
  if (ReadRuntimePathFromXml(xmlFolder)) {
    if (xmlFolder.empty()) {
      errorText = kXmlIncorrect;
      return nullptr;
    }
    std::u16string newPath;
    if (IsAbsoluteFolder(xmlFolder)) {
      folder = xmlFolder;
      newPath = xmlFolder + u";" + xmlFolder + kArchFolder + u";";
    } else {
      folder = JoinExecutableFolder(exeFolder, xmlFolder);
      newPath = exePath + u"\\..\\" + xmlFolder + u";" + exePath + u"\\..\\" + xmlFolder + kArchFolder + u";";
    }
    SetEnvironmentVariableW(u"path", (newPath + pathText).c_str());
  } else if (!SetPathFromRuntimeRegistry(pathText, version, folder, moduleName)) {
    std::u16string newer = PickNewerRuntimeVersion(ReadRegistryText(kRuntimeKey, u"RuntimeVersion", kVersionListSize), version);
    if (!newer.empty()) SetPathFromRuntimeRegistry(pathText, newer, folder, moduleName);
  }
  return LoadFromFolder(folder, moduleName, errorText, version);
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

int SetPathFromRuntimeRegistry(const std::u16string& pathText, const std::u16string& version,
                               std::u16string& folder, const std::u16string& moduleName) {
  if (version.size() != 11) return 0;
  std::u16string location = ReadRegistryText(std::u16string(kRuntimeKey) + u"\\" + version, u"Location", kFolderSize);
  if (!location.empty()) folder = location;
  if (folder.empty()) return 0;
  if (!FileExists(folder + u"\\" + moduleName)) return 0;
  SetEnvironmentVariableW(u"Path", (folder + kArchFolder + u";" + pathText).c_str());
  return 1;
}

HMODULE LocateAndLoadRuntime(const std::u16string& moduleName, HINSTANCE instance, std::u16string& errorText) {
  std::u16string version = ReadResourceText(instance, LRES_RUNTIME_VERSION, 259);
  if (ReadResourceDigit(instance, LRES_PACKAGED_PATHS_FLAG)) return LoadPackaged(moduleName, instance, errorText, version);
  return LoadBySearch(moduleName, errorText, version);
}
