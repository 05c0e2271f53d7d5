// WinVerifyTrust with the generic verify action, over the signature block that ends a signed
// file (trust/signature_block.h). The provider shows no user interface; the trust store and
// the trusted roots come from the trust configuration file (trust/config.h).
#pragma once

#include "wincrypt.h"

// {00AAC56B-CD44-11d0-8CC2-00C04FC295EE}
#define WINTRUST_ACTION_GENERIC_VERIFY_V2                                          \
  {                                                                                \
    0x00aac56b, 0xcd44, 0x11d0, { 0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee } \
  }

#define WTD_UI_ALL 1u
#define WTD_UI_NONE 2u
#define WTD_UI_NOBAD 3u
#define WTD_UI_NOGOOD 4u

#define WTD_REVOKE_NONE 0u
#define WTD_REVOKE_WHOLECHAIN 1u

#define WTD_CHOICE_FILE 1u

#define WTD_STATEACTION_IGNORE 0u
#define WTD_STATEACTION_VERIFY 1u
#define WTD_STATEACTION_CLOSE 2u

#define TRUST_E_PROVIDER_UNKNOWN ((HRESULT)0x800B0001L)
#define TRUST_E_ACTION_UNKNOWN ((HRESULT)0x800B0002L)
#define TRUST_E_SUBJECT_FORM_UNKNOWN ((HRESULT)0x800B0003L)
#define TRUST_E_NOSIGNATURE ((HRESULT)0x800B0100L)
#define CERT_E_EXPIRED ((HRESULT)0x800B0101L)
#define CERT_E_UNTRUSTEDROOT ((HRESULT)0x800B0109L)
#define CERT_E_CHAINING ((HRESULT)0x800B010AL)
#define TRUST_E_FAIL ((HRESULT)0x800B010BL)
#define CERT_E_REVOKED ((HRESULT)0x800B010CL)
#define CERT_E_REVOCATION_FAILURE ((HRESULT)0x800B010EL)
#define CERT_E_WRONG_USAGE ((HRESULT)0x800B0110L)
#define TRUST_E_SYSTEM_ERROR ((HRESULT)0x80096001L)
#define TRUST_E_BAD_DIGEST ((HRESULT)0x80096010L)
#define CRYPT_E_FILE_ERROR ((HRESULT)0x80092003L)

typedef struct WINTRUST_FILE_INFO_ {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;  // optional: when given, the provider reads the file through it, not by its path
  GUID* pgKnownSubject;
} WINTRUST_FILE_INFO, *PWINTRUST_FILE_INFO;

typedef struct _WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  WINTRUST_FILE_INFO* pFile;  // the only subject choice: WTD_CHOICE_FILE
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  void* pSignatureSettings;
} WINTRUST_DATA, *PWINTRUST_DATA;

// One certificate of a signer's chain: index 0 is the signer's own, the last the trusted root.
typedef struct _CRYPT_PROVIDER_CERT {
  DWORD cbStruct;
  PCCERT_CONTEXT pCert;
  BOOL fTrustedRoot;
} CRYPT_PROVIDER_CERT;

typedef struct _CRYPT_PROVIDER_SGNR {
  DWORD cbStruct;
  FILETIME sftVerifyAsOf;
  DWORD csCertChain;
  CRYPT_PROVIDER_CERT* pasCertChain;
  DWORD dwError;
  DWORD csCounterSigners;
  struct _CRYPT_PROVIDER_SGNR* pasCounterSigners;
} CRYPT_PROVIDER_SGNR;

typedef struct _CRYPT_PROVIDER_DATA {
  DWORD cbStruct;
  WINTRUST_DATA* pWintrustData;
  GUID* pgActionID;
  DWORD dwError;
  DWORD csSigners;
  CRYPT_PROVIDER_SGNR* pasSigners;
} CRYPT_PROVIDER_DATA;

// 0 when the file's signature verifies, its chain leads to a trusted root, every certificate
// is valid now and (with WTD_REVOKE_WHOLECHAIN) none is revoked; else an HRESULT saying why.
// With WTD_STATEACTION_VERIFY the call leaves state in hWVTStateData, whatever the result,
// until a call with WTD_STATEACTION_CLOSE releases it; its provider data names the signer only
// when the result is 0.
extern "C" QV_EXPORT LONG WINAPI WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData);

extern "C" QV_EXPORT CRYPT_PROVIDER_DATA* WINAPI WTHelperProvDataFromStateData(HANDLE hStateData);
extern "C" QV_EXPORT CRYPT_PROVIDER_SGNR* WINAPI WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* pProvData,
                                                                                DWORD idxSigner, BOOL fCounterSigner,
                                                                                DWORD idxCounterSigner);
extern "C" QV_EXPORT CRYPT_PROVIDER_CERT* WINAPI WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* pSgnr,
                                                                              DWORD idxCert);
