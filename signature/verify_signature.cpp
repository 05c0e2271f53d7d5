#include "signature/verify_signature.h"

#include "signature_messages.h"
#include "signature_settings.h"
#include "trust/config.h"
#include "win32/secure_files.h"
#include "windows.h"
#include "wintrust.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string HexText(const std::vector<BYTE>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (BYTE b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Exactly, as text: a thumbprint written in upper case never matches.
bool IsPinnedThumbprint(const std::string& thumbprint) {
  qv::trust::TrustConfig config = qv::trust::LoadTrustConfig();
  if (config.pinnedSigners)
    return std::ranges::find(*config.pinnedSigners, thumbprint) != config.pinnedSigners->end();
  return std::ranges::any_of(kBuiltInPinnedSigners, [&](const char* pin) { return thumbprint == pin; });
}

// Signer 0 of the verification state (not a counter-signer), its own certificate, its SHA-1.
bool SignerIsPinned(HANDLE state) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = data ? WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  if (!cert || !cert->pCert) return false;
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(cert->pCert, CERT_HASH_PROP_ID, nullptr, &size) || size == 0)
    return false;
  std::vector<BYTE> hash(size);
  if (!CertGetCertificateContextProperty(cert->pCert, CERT_HASH_PROP_ID, hash.data(), &size)) return false;
  hash.resize(size);
  return IsPinnedThumbprint(HexText(hash));
}

// The trust data names the file and its open handle, from which the provider reads.
bool IsTrustedAndPinned(const WCHAR* filePath, HANDLE opened) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = filePath;
  file.hFile = opened;
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NONE;
  trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &file;
  trust.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  bool passed = WinVerifyTrust(nullptr, &action, &trust) == 0 && SignerIsPinned(trust.hWVTStateData);
  if (trust.hWVTStateData) {
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &trust);
  }
  return passed;
}

// Files that passed in this process, by identity and under the trust configuration that
// judged them.
struct Passed {
  qv::files::FileStamp file;
  qv::trust::TrustConfig config;
  bool operator==(const Passed&) const = default;
};

std::mutex g_passedLock;
std::vector<Passed> g_passed;

bool IsOpenedFileTrusted(const WCHAR* filePath, int fd) {
  std::optional<qv::files::FileStamp> stamp = qv::files::StampOf(fd);
  if (!stamp) return false;
  Passed entry{*stamp, qv::trust::LoadTrustConfig()};
  {
    std::lock_guard guard(g_passedLock);
    if (std::ranges::find(g_passed, entry) != g_passed.end()) return true;
  }
  HANDLE handle = qv::files::HandleOfDescriptor(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool passed = IsTrustedAndPinned(filePath, handle);
  CloseHandle(handle);
  // The bytes are judged as they were when the identity was taken: a change since then is a
  // new identity the next time.
  if (passed && qv::files::StampOf(fd) == stamp) {
    std::lock_guard guard(g_passedLock);
    g_passed.push_back(std::move(entry));
  }
  return passed;
}

// Only regular files: a FIFO would hold the check for ever.
int OpenListedFile(const std::u16string& path) { return qv::files::OpenRegularFile(qv::paths::ToPosix(path)); }

WORD UserPrimaryLanguage() {
  using GetLanguage = LANGID(WINAPI*)();
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto get = qv::modules::Proc<GetLanguage>(kernel, "GetUserDefaultUILanguage");
  return get ? PRIMARYLANGID(get()) : WORD(LANG_ENGLISH);
}

void ShowFailure(const WCHAR* filePath) {
  const SignatureMessage& message = SignatureMessageFor(UserPrimaryLanguage());
  std::u16string text(qv::text::Length(message.text) + qv::text::Length(filePath) + 1, u'\0');
  swprintf(text.data(), text.size(), message.text, filePath);
  MessageBoxW(nullptr, text.c_str(), message.caption, MB_SYSTEMMODAL | MB_ICONERROR);
}

}  // namespace

BOOL VerifyOpenedDllSignature(const WCHAR* filePath, int fd) {
  if (IsOpenedFileTrusted(filePath, fd)) return 1;
  ShowFailure(filePath);
  return 0;
}

BOOL VerifyDllSignature(const WCHAR* filePath) {
  int fd = OpenListedFile(filePath);
  bool passed = fd >= 0 && IsOpenedFileTrusted(filePath, fd);
  if (fd >= 0) close(fd);
  if (passed) return 1;
  ShowFailure(filePath);
  return 0;
}

BOOL VerifyRuntimeDlls(const WCHAR* folder) {
  for (const WCHAR* name : RuntimeDllList) {
    std::u16string path = std::u16string(folder) + name;
    int fd = OpenListedFile(path);
    if (fd < 0) continue;
    BOOL passed = VerifyOpenedDllSignature(path.c_str(), fd);
    close(fd);
    if (!passed) return 0;
  }
  return 1;
}
