#include "launcher.h"

#include "trust/signature_block.h"
#include "win32/secure_files.h"

#include <cstring>

namespace {

constexpr LONGLONG kTrailerSize = 512;

// Reads count bytes at offset from the end (origin FILE_END) or the start; false when short.
bool ReadAt(HANDLE file, LONGLONG offset, DWORD origin, void* buffer, DWORD count) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (!SetFilePointerEx(file, position, nullptr, origin)) return false;
  DWORD read = 0;
  return ReadFile(file, buffer, count, &read, nullptr) && read == count;
}

bool SameMarker(const char* bytes, const char* marker) {
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(bytes[i])) != std::tolower(static_cast<unsigned char>(marker[i])))
      return false;
  return true;
}

HANDLE OpenShared(const std::u16string& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// What Windows calls the size of the certificate table: the signature block at the file's end.
LONGLONG SignatureBlockSize(HANDLE file) {
  uint8_t trailer[qv::trust::kSignatureTrailerSize];
  if (!ReadAt(file, -LONGLONG(sizeof trailer), FILE_END, trailer, sizeof trailer)) return 0;
  auto derSize = qv::trust::ParseSignatureTrailer(std::span<const uint8_t, sizeof trailer>(trailer));
  return derSize ? LONGLONG(*derSize) + LONGLONG(sizeof trailer) : 0;
}

// With verification on nothing unverified may run, so the probe only asks the resolver which
// file a load would take; otherwise it loads the library and releases it again.
bool CanLoadByName(const char16_t* name) {
  if (g_verifySignatures) return !qv::modules::Resolve(name).empty();
  HMODULE probe = LoadLibraryW(name);
  if (probe) FreeLibrary(probe);
  return probe != nullptr;
}

}  // namespace

// Whole, however long: a path cut at MAX_PATH would name another XML file and trailer.
std::u16string OwnExecutablePath() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);
  }
}

// The trailer stands just before the signature block, or at the very end of an unsigned file.
int IsCloudAppExecutable() {
  std::u16string path = OwnExecutablePath();
  HANDLE file = OpenShared(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LONGLONG signatureSize = SignatureBlockSize(file);
  char head[8] = {}, kind[4] = {};
  bool cloud = ReadAt(file, -(kTrailerSize + signatureSize), FILE_END, head, sizeof head) && SameMarker(head, "TRL*") &&
               ReadAt(file, -(kTrailerSize - 8 + signatureSize), FILE_END, kind, sizeof kind) &&
               (SameMarker(kind, "DKA*") || SameMarker(kind, "HLA*"));
  CloseHandle(file);
  return cloud ? 1 : 0;
}

// The ELF header's machine field decides: the 64-bit build takes x86-64 and IA-64 as its own,
// the 32-bit build every other value. The magic is not checked.
// Only a regular file is an image: a FIFO or device is not waited on.
int IsImageOfOwnArchitecture(const std::u16string& path) {
  constexpr WORD kMachineX8664 = 62, kMachineIa64 = 50;
  qv::files::OpenedFile file(qv::files::OpenRegularFile(qv::paths::ToPosix(path)));
  unsigned char header[20] = {};
  if (!file || !qv::files::ReadAt(file.Descriptor(), 0, header, sizeof header)) return 0;
  WORD machine = WORD(header[18] | (header[19] << 8));
  bool wide = machine == kMachineX8664 || machine == kMachineIa64;
#ifdef QV_LAUNCHER_32
  return wide ? 0 : 1;
#else
  return wide ? 1 : 0;
#endif
}

int DescribeRuntimeLoadFailure(const std::u16string& folder, std::u16string& messageText,
                               const std::u16string& requiredVersion) {
  // No folder was found at all: the empty argument names no file of the own architecture.
  if (folder.empty()) {
    FormatLaunchMessage(folder, messageText, requiredVersion, LMSG_ARCH_MISMATCH);
    return 1;
  }
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    FormatLaunchMessage(folder, messageText, requiredVersion,
                        IsCloudAppExecutable() ? LMSG_RUNTIME_PATH_MISSING_CLOUD : LMSG_RUNTIME_PATH_MISSING);
    return 1;
  }
#ifdef QV_LAUNCHER_32
  const char16_t* const compilerRuntimes[] = {u"VCRUNTIME140.dll", u"msvcp140.dll"};
#else
  const char16_t* const compilerRuntimes[] = {u"VCRUNTIME140.dll", u"VCRUNTIME140_1.dll", u"msvcp140.dll"};
#endif
  for (const char16_t* name : compilerRuntimes) {
    if (!CanLoadByName(name)) {
      FormatLaunchMessage(name, messageText, requiredVersion, LMSG_DLL_MISSING);
      return 1;
    }
  }
  if (GetFileAttributesW((folder + u"\\qvrun.dll").c_str()) == INVALID_FILE_ATTRIBUTES && IsCloudAppExecutable()) {
    FormatLaunchMessage(folder, messageText, requiredVersion, LMSG_VM_MISSING_CLOUD);
    return 1;
  }
  FormatLaunchMessage(folder, messageText, requiredVersion, LMSG_LOAD_FAILED);
  return 1;
}
