#include "wintrust.h"

#include "trust/config.h"
#include "verify_image.h"
#include "win32/files.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using qv::trust::Verdict;

constexpr GUID kGenericVerifyV2 = WINTRUST_ACTION_GENERIC_VERIFY_V2;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

FILETIME Now() {
  // FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch lies 11644473600 s later.
  auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  uint64_t ticks = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100) +
                   11644473600ull * 10000000ull;
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// What WinVerifyTrust hands back through hWVTStateData: the provider data and the storage that
// its signer, chain and certificate contexts point into.
struct ProviderState {
  GUID action = kGenericVerifyV2;
  CRYPT_PROVIDER_DATA data{};
  CRYPT_PROVIDER_SGNR signer{};
  std::vector<std::vector<uint8_t>> encoded;
  std::vector<CERT_CONTEXT> contexts;
  std::vector<CRYPT_PROVIDER_CERT> chain;

  ProviderState(WINTRUST_DATA* trust, Verdict verdict) : encoded(std::move(verdict.chain)) {
    data = {sizeof(CRYPT_PROVIDER_DATA), trust, &action, DWORD(verdict.result), 0, nullptr};
    if (verdict.result != S_OK) return;
    for (auto& der : encoded)
      contexts.push_back({X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), DWORD(der.size())});
    for (const CERT_CONTEXT& context : contexts)
      chain.push_back({sizeof(CRYPT_PROVIDER_CERT), &context, &context == &contexts.back()});
    signer = {sizeof(CRYPT_PROVIDER_SGNR), Now(), DWORD(chain.size()), chain.data(), 0, 0, nullptr};
    data.csSigners = 1;
    data.pasSigners = &signer;
  }
};

// Through the layer's path mapping, as a Windows caller names the file.
std::optional<std::vector<uint8_t>> ReadSubjectFile(const WCHAR* path) {
  std::string file = qv::paths::ToPosix(path);
  if (file.empty()) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Verdict VerifySubject(const WINTRUST_DATA& trust) {
  if (trust.dwUnionChoice != WTD_CHOICE_FILE || !trust.pFile || !trust.pFile->pcwszFilePath)
    return {TRUST_E_SUBJECT_FORM_UNKNOWN, {}};
  std::optional<std::vector<uint8_t>> image = ReadSubjectFile(trust.pFile->pcwszFilePath);
  if (!image) return {CRYPT_E_FILE_ERROR, {}};
  qv::trust::TrustStore store = qv::trust::TrustStore::Load(qv::trust::LoadTrustConfig().storeFolder);
  return qv::trust::VerifyImage(*image, store, trust.fdwRevocationChecks == WTD_REVOKE_WHOLECHAIN);
}

}  // namespace

extern "C" LONG WINAPI WinVerifyTrust(HWND, GUID* pgActionID, LPVOID pWVTData) {
  if (!pgActionID || !SameGuid(*pgActionID, kGenericVerifyV2)) return TRUST_E_PROVIDER_UNKNOWN;
  auto* trust = static_cast<WINTRUST_DATA*>(pWVTData);
  if (!trust || trust->cbStruct < sizeof(WINTRUST_DATA)) return E_INVALIDARG;
  switch (trust->dwStateAction) {
    case WTD_STATEACTION_CLOSE:
      delete static_cast<ProviderState*>(trust->hWVTStateData);
      trust->hWVTStateData = nullptr;
      return S_OK;
    case WTD_STATEACTION_VERIFY:
    case WTD_STATEACTION_IGNORE:
      break;
    default:
      return E_INVALIDARG;
  }
  Verdict verdict = VerifySubject(*trust);
  HRESULT result = verdict.result;
  if (trust->dwStateAction == WTD_STATEACTION_VERIFY)
    trust->hWVTStateData = new ProviderState(trust, std::move(verdict));
  return result;
}

extern "C" CRYPT_PROVIDER_DATA* WINAPI WTHelperProvDataFromStateData(HANDLE hStateData) {
  return hStateData ? &static_cast<ProviderState*>(hStateData)->data : nullptr;
}

extern "C" CRYPT_PROVIDER_SGNR* WINAPI WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* pProvData,
                                                                     DWORD idxSigner, BOOL fCounterSigner,
                                                                     DWORD idxCounterSigner) {
  if (!pProvData || idxSigner >= pProvData->csSigners) return nullptr;
  CRYPT_PROVIDER_SGNR* signer = &pProvData->pasSigners[idxSigner];
  if (!fCounterSigner) return signer;
  return idxCounterSigner < signer->csCounterSigners ? &signer->pasCounterSigners[idxCounterSigner] : nullptr;
}

extern "C" CRYPT_PROVIDER_CERT* WINAPI WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* pSgnr,
                                                                   DWORD idxCert) {
  if (!pSgnr || idxCert >= pSgnr->csCertChain) return nullptr;
  return &pSgnr->pasCertChain[idxCert];
}
