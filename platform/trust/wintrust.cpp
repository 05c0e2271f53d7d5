/*
 * Implements the WinVerifyTrust entry point and the helper calls that walk its result. A verify
 * call reads the subject file, has VerifyImage judge its bytes, and can store the outcome in a
 * heap-allocated ProviderState behind hWVTStateData. The WTHelper functions then step from that
 * handle to the provider data, to a signer and to a certificate, handing out pointers into the
 * same object. Those pointers last until the caller passes the handle back with the close action.
 */
#include "wintrust.h"

#include "trust/openssl_setup.h"
#include "verify_image.h"
#include "win32/files.h"
#include "win32/secure_files.h"
#include "win32/settings.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>

namespace {

using qv::trust::Verdict;

constexpr GUID kGenericVerifyV2 = WINTRUST_ACTION_GENERIC_VERIFY_V2;

// Set up when the provider is loaded; a process that set OpenSSL up before keeps its own set-up.
[[gnu::constructor]] void SetUpOpenSsl() { OPENSSL_init_crypto(qv::trust::kOpenSslSetUp, nullptr); }

// Reads from the start whatever the handle's position was, and leaves the position after the bytes
// read. An empty file gives an empty vector; nullopt means failure or a size over the limit.
std::optional<std::vector<uint8_t>> ReadThroughHandle(HANDLE file, size_t limit) {
  LARGE_INTEGER size{}, start{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || uint64_t(size.QuadPart) > limit ||
      !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
    return std::nullopt;
  std::vector<uint8_t> bytes(size_t(size.QuadPart));
  for (size_t done = 0; done < bytes.size();) {
    // ReadFile counts in a DWORD, so a read asks for at most 1 GiB; a 2.5 GiB file needs at least
    // three.
    DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30)), got = 0;
    // Zero bytes before the expected end means the file shrank; without this test the loop would
    // not end.
    if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0) return std::nullopt;
    done += got;
  }
  return bytes;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

FILETIME Now() {
  // FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch lies 11644473600 s later.
  auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  // One second after the Unix epoch gives 10000000 + 116444736000000000 = 116444736010000000
  // ticks.
  uint64_t ticks = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100) +
                   11644473600ull * 10000000ull;
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// What WinVerifyTrust hands back through hWVTStateData: the provider data and the storage that
// its signer, chain and certificate contexts point into.
struct ProviderState {
  // The provider data points at this copy, so it does not depend on the caller's GUID staying
  // alive.
  GUID action = kGenericVerifyV2;
  CRYPT_PROVIDER_DATA data{};
  CRYPT_PROVIDER_SGNR signer{};
  std::vector<std::vector<uint8_t>> encoded;
  std::vector<CERT_CONTEXT> contexts;
  std::vector<CRYPT_PROVIDER_CERT> chain;

  // Fills the vectors strictly in turn, because each holds pointers into the one before and a
  // later push_back could move its elements. For the same reason a finished state must not be
  // copied or moved.
  ProviderState(WINTRUST_DATA* trust, Verdict verdict) : encoded(std::move(verdict.chain)) {
    data = {sizeof(CRYPT_PROVIDER_DATA), trust, &action, DWORD(verdict.result), 0, nullptr};
    // A failed verdict keeps zero signers, so the signer helper returns null for it.
    if (verdict.result != S_OK) return;
    for (auto& der : encoded)
      contexts.push_back({X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), DWORD(der.size())});
    // The last certificate is the root, and it alone gets the final flag set.
    for (const CERT_CONTEXT& context : contexts)
      chain.push_back({sizeof(CRYPT_PROVIDER_CERT), &context, &context == &contexts.back()});
    signer = {sizeof(CRYPT_PROVIDER_SGNR), Now(), DWORD(chain.size()), chain.data(), 0, 0, nullptr};
    data.csSigners = 1;
    data.pasSigners = &signer;
  }
};

// The open handle when the caller gives one (the bytes it will then load), else the file its
// path names through the layer's path mapping, as a Windows caller names it. A file larger than
// the setting SignedFileLimit is not read.
std::optional<std::vector<uint8_t>> ReadSubjectFile(const WINTRUST_FILE_INFO& file) {
  // A negative setting becomes 0, which admits just empty files.
  size_t limit = size_t(std::max(0L, qv::settings::GetInt("SignedFileLimit")));
  if (file.hFile && file.hFile != INVALID_HANDLE_VALUE) return ReadThroughHandle(file.hFile, limit);
  qv::files::OpenedFile opened(qv::files::OpenRegularFile(qv::paths::ToPosix(file.pcwszFilePath)));
  if (!opened) return std::nullopt;
  return qv::files::ReadWhole(opened.Descriptor(), limit);
}

Verdict VerifySubject(const WINTRUST_DATA& trust) {
  // A file subject needs a path or a handle; other subject kinds are refused before anything is
  // read.
  if (trust.dwUnionChoice != WTD_CHOICE_FILE || !trust.pFile || (!trust.pFile->pcwszFilePath && !trust.pFile->hFile))
    return {TRUST_E_SUBJECT_FORM_UNKNOWN, {}};
  std::optional<std::vector<uint8_t>> image = ReadSubjectFile(*trust.pFile);
  if (!image) return {CRYPT_E_FILE_ERROR, {}};
  return qv::trust::VerifyImage(*image, *qv::trust::CurrentTrustStore(),
                                trust.fdwRevocationChecks == WTD_REVOKE_WHOLECHAIN);
}

}  // namespace

extern "C" LONG WINAPI WinVerifyTrust(HWND, GUID* pgActionID, LPVOID pWVTData) {
  if (!pgActionID || !SameGuid(*pgActionID, kGenericVerifyV2)) return TRUST_E_PROVIDER_UNKNOWN;
  auto* trust = static_cast<WINTRUST_DATA*>(pWVTData);
  if (!trust || trust->cbStruct < sizeof(WINTRUST_DATA)) return E_INVALIDARG;
  switch (trust->dwStateAction) {
    case WTD_STATEACTION_CLOSE:
      // Deleting null does nothing and the handle is cleared afterwards, so closing twice does no
      // harm.
      delete static_cast<ProviderState*>(trust->hWVTStateData);
      trust->hWVTStateData = nullptr;
      return S_OK;
    case WTD_STATEACTION_VERIFY:
    case WTD_STATEACTION_IGNORE: break;
    default: return E_INVALIDARG;
  }
  try {
    Verdict verdict = VerifySubject(*trust);
    HRESULT result = verdict.result;
    // State is stored for failed verdicts too, so a caller that asked to verify has to close in
    // either case. The ignore action stores none.
    if (trust->dwStateAction == WTD_STATEACTION_VERIFY)
      trust->hWVTStateData = new ProviderState(trust, std::move(verdict));
    return result;
  } catch (const std::bad_alloc&) {
    return TRUST_E_SYSTEM_ERROR;  // a C caller cannot take an exception
  }
}

extern "C" CRYPT_PROVIDER_DATA* WINAPI WTHelperProvDataFromStateData(HANDLE hStateData) {
  return hStateData ? &static_cast<ProviderState*>(hStateData)->data : nullptr;
}

// The states built here hold no counter-signers, so asking for one gives null.
extern "C" CRYPT_PROVIDER_SGNR* WINAPI WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* pProvData, DWORD idxSigner,
                                                                      BOOL fCounterSigner, DWORD idxCounterSigner) {
  if (!pProvData || idxSigner >= pProvData->csSigners) return nullptr;
  CRYPT_PROVIDER_SGNR* signer = &pProvData->pasSigners[idxSigner];
  if (!fCounterSigner) return signer;
  return idxCounterSigner < signer->csCounterSigners ? &signer->pasCounterSigners[idxCounterSigner] : nullptr;
}

// Index 0 is the signer's own certificate and the highest index is the root.
extern "C" CRYPT_PROVIDER_CERT* WINAPI WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* pSgnr, DWORD idxCert) {
  if (!pSgnr || idxCert >= pSgnr->csCertChain) return nullptr;
  return &pSgnr->pasCertChain[idxCert];
}
