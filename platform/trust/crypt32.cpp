/*
 * Answers a single certificate property, the SHA-1 hash, by digesting the context's DER bytes
 * afresh on each call straight into the caller's buffer.
 */
#include "wincrypt.h"

#include "win32/errors.h"

#include <openssl/evp.h>

namespace {
constexpr DWORD kSha1Size = 20;
}

extern "C" BOOL WINAPI CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, void* pvData,
                                                         DWORD* pcbData) {
  if (!pCertContext || !pcbData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwPropId != CERT_HASH_PROP_ID) {
    SetLastError(DWORD(CRYPT_E_NOT_FOUND));
    return FALSE;
  }
  if (!pvData) {
    *pcbData = kSha1Size;
    return TRUE;
  }
  // A 19-byte buffer fails here with 20 in *pcbData, so the digest below has room for all its
  // bytes.
  if (*pcbData < kSha1Size) {
    *pcbData = kSha1Size;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  unsigned int size = 0;
  if (EVP_Digest(pCertContext->pbCertEncoded, pCertContext->cbCertEncoded, static_cast<unsigned char*>(pvData), &size,
                 EVP_sha1(), nullptr) != 1)
    return FALSE;
  *pcbData = size;
  return TRUE;
}
