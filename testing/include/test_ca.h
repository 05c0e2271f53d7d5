// A throw-away certificate authority that tests make at run time: keys, certificates, revocation
// lists, a trust store folder and a trust configuration file, and files signed with them.
#pragma once

#include "test_folders.h"
#include "trust/openssl_ptr.h"
#include "wintrust.h"

#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::testca {

struct Credential {
  trust::KeyPtr key;
  trust::CertPtr cert;
  std::string Thumbprint() const;
};

struct CertOptions {
  std::string commonName;
  bool authority = false;  // a CA certificate; else a code-signing leaf
  long notBeforeDays = -1;
  long notAfterDays = 30;
  bool codeSigningUsage = true;  // leaves only: the extended key usage names code signing
};

// issuer null: a self-signed root.
Credential Issue(const Credential* issuer, const CertOptions& options);

struct CrlOptions {
  std::vector<const Credential*> revoked;
  long lastUpdateDays = -1;
  long nextUpdateDays = 7;
};
trust::CrlPtr MakeCrl(const Credential& issuer, const CrlOptions& options);

void WritePem(const std::filesystem::path& path, X509* cert);
void WritePem(const std::filesystem::path& path, X509_CRL* crl);
void WritePem(const std::filesystem::path& path, EVP_PKEY* key);

// The temporary folder helper under its older name here.
using TempFolder = qv::test::TempFolder;

// The usual hierarchy: a root with two intermediates, the second revoked on the root's list;
// under the first a signer (pinned by default) and a signer that is trusted but not pinned;
// under the revoked one a signer. The store holds the root and a current list of each issuer.
class TestPki {
 public:
  explicit TestPki(const std::filesystem::path& folder);

  Credential root, intermediate, revokedIntermediate;
  Credential signer, unpinnedSigner, signerUnderRevoked;
  std::filesystem::path folder, store, config;

  // Writes the trust configuration file naming the store and pinning these signers (by default
  // the signer and three thumbprints of no certificate here).
  void WriteConfig(const std::vector<std::string>& pins) const;
  std::vector<std::string> DefaultPins() const;
  // Writes content to path and signs it, the signature carrying the issuer's certificate (none
  // when issuer is null).
  void WriteSigned(const std::filesystem::path& path, const std::string& content, const Credential& by,
                   const Credential* issuer) const;
};

// WinVerifyTrust on a file as the signature check calls it; the state is closed again unless
// keptState takes it.
LONG Verify(const std::filesystem::path& path, DWORD revocation = WTD_REVOKE_WHOLECHAIN, HANDLE* keptState = nullptr);

}  // namespace qv::testca
