/*
 * Loads libraries by name, with a signature check when the runtime asks for one, and looks up the
 * user's interface language. With the check on, the name becomes one full path, and that same path
 * goes first to the check and then to the load. The runtime's folder and its switch are found only
 * if qvrun.dll is already in the process, since nothing here loads it.
 */
#include "loader.h"

#include <string>

#include "signature/verify_signature.h"

namespace {

using VerificationSwitch = BOOL (*)();
using LanguageQuery = LANGID(WINAPI*)();

// The folder of the loaded runtime library with a trailing backslash; empty without it.
std::u16string RuntimeFolder() {
  HMODULE runtime = GetModuleHandleW(u"qvrun.dll");
  WCHAR path[MAX_PATH] = {};
  if (!runtime || !GetModuleFileNameW(runtime, path, MAX_PATH)) return {};
  std::u16string folder = path;
  // Without a backslash rfind gives npos, and npos + 1 is 0, so the folder is empty.
  return folder.substr(0, folder.rfind(u'\\') + 1);
}

bool VerificationOn() {
  HMODULE runtime = GetModuleHandleW(u"qvrun.dll");
  auto on = runtime ? reinterpret_cast<VerificationSwitch>(
                          reinterpret_cast<void*>(GetProcAddress(runtime, "FN_IsDLLSignatureVerification")))
                    : nullptr;
  // A missing runtime or a missing export counts as verification off.
  return on && on();
}

bool FileExists(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HMODULE LoadVerifiedLibrary(const WCHAR* name) {
  if (!VerificationOn()) return LoadLibraryW(name);
  std::u16string path = RuntimeFolder() + name;
  if (!FileExists(path)) path = qv::text::FromUtf8(qv::modules::Resolve(name));
  if (path.empty() || !VerifyDllSignature(path.c_str())) return nullptr;
  return LoadLibraryW(path.c_str());
}

LANGID UserInterfaceLanguage() {
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto query =
      kernel
          ? reinterpret_cast<LanguageQuery>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetUserDefaultUILanguage")))
          : nullptr;
  return query ? query() : 0;
}
