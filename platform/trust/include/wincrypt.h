// The crypt32 subset the code-signing checks use: certificate contexts and the SHA-1 hash
// property. A context holds the DER encoding of one certificate.
#pragma once

#include "win32/types.h"

#define X509_ASN_ENCODING 0x00000001u
#define PKCS_7_ASN_ENCODING 0x00010000u

#define CERT_SHA1_HASH_PROP_ID 3u
#define CERT_HASH_PROP_ID CERT_SHA1_HASH_PROP_ID

#define CRYPT_E_NOT_FOUND ((HRESULT)0x80092004L)

typedef struct _CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
} CERT_CONTEXT, *PCERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

// With pvData null, *pcbData receives the size. A buffer that is too small fails with
// ERROR_MORE_DATA and the size needed in *pcbData; an unknown property fails with
// CRYPT_E_NOT_FOUND.
extern "C" QV_EXPORT BOOL WINAPI CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                                   void* pvData, DWORD* pcbData);
