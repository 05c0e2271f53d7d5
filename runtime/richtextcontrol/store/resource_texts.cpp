/*
 * Finds the resource-text library, keeps its handle in loadedTexts and hands out its entry point.
 * GetResourceTexts goes through GetResourceInterfaceEntry, which runs the search in LoadTexts
 * while no handle is held. Whether the runtime asks for signature verification decides which
 * places are searched and whether a file is checked before loading.
 */
#include "resource_texts.h"

#include "containers.h"
#include "signature/verify_signature.h"

#include <string>

namespace qv::resources {

namespace {

HMODULE loadedTexts = nullptr;
constexpr const WCHAR kTextsName[] = u"qvtexts.dll";

std::u16string FolderOf(HMODULE module) {
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  std::u16string text(path, n);
  // The + 1 keeps the backslash, so a file name can be appended directly: C:\app\qvrun.dll gives
  // C:\app\. Without a backslash npos + 1 wraps to 0 and the result is empty.
  return text.substr(0, text.rfind(u'\\') + 1);
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool VerificationOn() {
  HMODULE runtime = GetModuleHandleW(u"qvrun.dll");
  auto on = qv::modules::Proc<BOOL (*)()>(runtime, "FN_IsDLLSignatureVerification");
  return on && on();
}

// With verification on, a file is loaded only by its full path after it passed the check.
HMODULE LoadVerified(const std::u16string& path) {
  return VerifyDllSignature(path.c_str()) ? LoadLibraryW(path.c_str()) : nullptr;
}

// The file the normal search would load, in Windows form; empty when there is none.
std::u16string SearchedFile() {
  std::string posix = qv::modules::Resolve(kTextsName);
  return posix.empty() ? std::u16string() : qv::paths::ToWindows(posix);
}

HMODULE LoadTexts() {
  bool verify = VerificationOn();
  if (verify) {
    std::u16string besideRuntime = FolderOf(GetModuleHandleW(u"qvrun.dll")) + kTextsName;
    // The first file that exists decides: if it fails the check, the result is null and no later
    // place is tried.
    if (Exists(besideRuntime)) return LoadVerified(besideRuntime);
    std::u16string searched = SearchedFile();
    if (!searched.empty()) return LoadVerified(searched);
  } else if (HMODULE module = LoadLibraryW(kTextsName)) {
    return module;
  }
  HMODULE base = GetModuleHandleW(u"qvbase.dll");
  if (!base) return nullptr;
  std::u16string besideBase = FolderOf(base) + kTextsName;
  if (!verify) return LoadLibraryW(besideBase.c_str());
  return Exists(besideBase) ? LoadVerified(besideBase) : nullptr;
}

}  // namespace

CreateResourceInterfaceProc GetResourceInterfaceEntry(CreateResourceInterfaceProc* place) {
  if (!loadedTexts) loadedTexts = LoadTexts();
  auto entry = qv::modules::Proc<CreateResourceInterfaceProc>(loadedTexts, "CreateResourceInterface");
  if (place) *place = entry;
  return entry;
}

// Entries and text objects obtained earlier must not be used afterwards, because FreeLibrary may
// unload the code behind them.
void ForgetResourceTexts() {
  if (loadedTexts) FreeLibrary(loadedTexts);
  loadedTexts = nullptr;
}

ResourceTextInterface* GetResourceTexts() {
  CreateResourceInterfaceProc entry = GetResourceInterfaceEntry(nullptr);
  return entry ? entry(1) : nullptr;
}

}  // namespace qv::resources
