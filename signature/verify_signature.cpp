/*
 * Decides whether a DLL passes: the provider must accept its signature and chain, and the
 * thumbprint of the signer's certificate must be pinned. VerifyDllSignature opens one file,
 * VerifyRuntimeDllsBeside walks RuntimeDllList; both judge an open descriptor through
 * IsOpenedFileTrusted, while the path is the name given to the provider and shown to the user. A
 * failure shows one message box and returns 0, and the walk stops there.
 */
#include "signature/verify_signature.h"

#include "signature_messages.h"
#include "signature_settings.h"
#include "trust_provider.h"
#include "win32/secure_files.h"
#include "windows.h"
#include "wintrust.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string HexText(const std::vector<BYTE>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (BYTE b : bytes) {
    // High half first, so 0x3C becomes 3c, in lower case as the built-in pins are written.
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Exactly, as text: a thumbprint written in upper case never matches.
bool IsPinnedThumbprint(const std::string& thumbprint, const qv::trust::TrustConfig& config) {
  // A configured list replaces the built-in one instead of adding to it, even when it is empty.
  if (config.pinnedSigners) return std::ranges::find(*config.pinnedSigners, thumbprint) != config.pinnedSigners->end();
  return std::ranges::any_of(kBuiltInPinnedSigners, [&](const char* pin) { return thumbprint == pin; });
}

// Signer 0 of the verification state (not a counter-signer), its own certificate, its SHA-1.
bool SignerIsPinned(const TrustProvider& trust, HANDLE state, const qv::trust::TrustConfig& config) {
  CRYPT_PROVIDER_DATA* data = trust.provDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = data ? trust.provSignerFromChain(data, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* cert = signer ? trust.provCertFromChain(signer, 0) : nullptr;
  if (!cert || !cert->pCert) return false;
  DWORD size = 0;
  // The first call, without a buffer, only asks for the size; the second fills the vector, and the
  // resize keeps the length that call reported.
  if (!trust.certificateProperty(cert->pCert, CERT_HASH_PROP_ID, nullptr, &size) || size == 0) return false;
  std::vector<BYTE> hash(size);
  if (!trust.certificateProperty(cert->pCert, CERT_HASH_PROP_ID, hash.data(), &size)) return false;
  hash.resize(size);
  return IsPinnedThumbprint(HexText(hash), config);
}

// The trust data names the file and its open handle, from which the provider reads.
bool IsTrustedAndPinned(const TrustProvider& provider, const WCHAR* filePath, HANDLE opened,
                        const qv::trust::TrustConfig& config) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = filePath;
  file.hFile = opened;
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NONE;
  // Covers the whole chain, so a revoked intermediate fails the file although the signer itself is
  // not revoked.
  trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &file;
  trust.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // SignerIsPinned runs only after a successful verification, and before the close below, which
  // ends the state it reads.
  bool passed =
      provider.verifyTrust(nullptr, &action, &trust) == 0 && SignerIsPinned(provider, trust.hWVTStateData, config);
  // State may exist after a failed verification too, so it is closed on either result.
  if (trust.hWVTStateData) {
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    provider.verifyTrust(nullptr, &action, &trust);
  }
  return passed;
}

bool IsOpenedFileTrusted(const WCHAR* filePath, int fd) {
  const TrustProvider& provider = BoundTrustProvider();
  if (!provider.Complete()) return false;
  qv::trust::TrustConfig config;
  provider.loadTrustConfig(&config);
  HANDLE handle = qv::files::HandleOfDescriptor(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool passed = IsTrustedAndPinned(provider, filePath, handle, config);
  CloseHandle(handle);
  return passed;
}

// Only regular files: a FIFO would hold the check for ever.
qv::files::OpenedFile OpenListedFile(const std::string& posixPath) {
  return qv::files::OpenedFile(qv::files::OpenRegularFile(posixPath));
}

// Where each name of RuntimeDllList would be found after prefix; a folder (ending in a
// separator) is looked through once for all of them.
std::vector<std::string> ListedFiles(const std::u16string& prefix) {
  std::vector<std::u16string_view> names(RuntimeDllList.begin(), RuntimeDllList.end());
  // The empty test guards back(), which is undefined on an empty string. Without a final separator
  // the prefix is plain text: old_ gives old_qvrun.dll. Either branch must return one path per
  // name in list order, as the caller indexes by position.
  if (!prefix.empty() && (prefix.back() == u'\\' || prefix.back() == u'/'))
    return qv::paths::ToPosixInFolder(prefix, names);
  std::vector<std::string> files;
  for (std::u16string_view name : names) files.push_back(qv::paths::ToPosix(prefix + std::u16string(name)));
  return files;
}

WORD UserPrimaryLanguage() {
  using GetLanguage = LANGID(WINAPI*)();
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto get = qv::modules::Proc<GetLanguage>(kernel, "GetUserDefaultUILanguage");
  return get ? PRIMARYLANGID(get()) : WORD(LANG_ENGLISH);
}

void ShowFailure(const WCHAR* filePath) {
  const SignatureMessage& message = SignatureMessageFor(UserPrimaryLanguage());
  // Two characters more than needed, because the %s counted in the message is replaced: a message
  // of 10 characters and a path of 5 reserve 16, while 13 and the terminator are written.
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
  qv::files::OpenedFile file = OpenListedFile(qv::paths::ToPosix(filePath));
  if (file && IsOpenedFileTrusted(filePath, file.Descriptor())) return 1;
  ShowFailure(filePath);
  return 0;
}

BOOL VerifyRuntimeDllsBeside(const WCHAR* folder, int verified) {
  std::u16string prefix = folder;
  std::vector<std::string> files = ListedFiles(prefix);
  for (size_t i = 0; i < RuntimeDllList.size(); ++i) {
    std::u16string path = prefix + RuntimeDllList[i];
    qv::files::OpenedFile file = OpenListedFile(files[i]);
    // A library absent from the folder is no failure, so a folder with none of them returns 1.
    if (!file) continue;
    // The caller may pass the descriptor of a file to leave out; a negative value means there is
    // none and skips the comparison.
    if (verified >= 0 && qv::files::SameFile(file.Descriptor(), verified)) continue;
    if (!VerifyOpenedDllSignature(path.c_str(), file.Descriptor())) return 0;
  }
  return 1;
}

BOOL VerifyRuntimeDlls(const WCHAR* folder) { return VerifyRuntimeDllsBeside(folder, -1); }
