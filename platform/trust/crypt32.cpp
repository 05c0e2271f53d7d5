#include "wincrypt.h"

#include <openssl/evp.h>

namespace {
constexpr DWORD kSha1Size = 20;
}

extern "C" BOOL WINAPI CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                         void* pvData, DWORD* pcbData) {
  if (!pCertContext || !pcbData || dwPropId != CERT_HASH_PROP_ID) return FALSE;
  if (!pvData) {
    *pcbData = kSha1Size;
    return TRUE;
  }
  if (*pcbData < kSha1Size) {
    *pcbData = kSha1Size;
    return FALSE;
  }
  unsigned int size = 0;
  if (EVP_Digest(pCertContext->pbCertEncoded, pCertContext->cbCertEncoded,
                 static_cast<unsigned char*>(pvData), &size, EVP_sha1(), nullptr) != 1)
    return FALSE;
  *pcbData = size;
  return TRUE;
}
