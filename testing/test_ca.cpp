/*
 * Builds a small certificate hierarchy with OpenSSL for tests and writes it as files: a store with
 * the root and revocation lists, a configuration naming it, and signed images. TestPki issues each
 * parent before its children, since a child is signed with the parent's key, and then writes the
 * store and the configuration. A failure seen by Check throws std::runtime_error instead of
 * leaving a half-made hierarchy to the test. Verify runs WinVerifyTrust on a file.
 */
#include "test_ca.h"

#include "sign.h"
#include "win32/strings.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace qv::testca {
namespace {

using trust::CertPtr;
using trust::CrlPtr;
using trust::KeyPtr;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

long NextSerial() {
  // A revocation list names certificates by serial number, so two from one issuer must not share
  // one. The first is 1001; the atomic keeps them distinct across threads.
  static std::atomic<long> serial{1000};
  return ++serial;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // Adds a copy at the end, so the extension made here is still ours to free.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

void AddExtensions(X509* cert, X509* issuer, const CertOptions& options) {
  // Needs the public key already set, as it is hashed here. It also comes before the authority key
  // identifier, which looks for the issuer's subject key identifier: for a root the issuer is the
  // certificate itself.
  AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
  AddExtension(cert, issuer, NID_authority_key_identifier, "keyid");
  if (options.authority) {
    AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    return;
  }
  AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, issuer, NID_key_usage, "critical,digitalSignature");
  // A leaf not meant for code signing still carries the extension, with another usage in it, so it
  // is restricted to that usage rather than unrestricted.
  AddExtension(cert, issuer, NID_ext_key_usage, options.codeSigningUsage ? "codeSigning" : "emailProtection");
}

// The caller owns the returned time and must free it.
ASN1_TIME* DaysFromNow(long days) { return ASN1_TIME_adj(nullptr, std::time(nullptr), int(days), 0); }

template <typename Write, typename Object>
void WriteWith(const std::filesystem::path& path, Write write, Object* object) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file != nullptr, "open for writing");
  bool ok = write(file, object) == 1;
  // Closed before the result is checked, because Check may throw and the file would stay open.
  std::fclose(file);
  Check(ok, "write PEM");
}

}  // namespace

std::string Credential::Thumbprint() const { return sign::Thumbprint(cert.get()); }

Credential Issue(const Credential* issuer, const CertOptions& options) {
  Credential made{KeyPtr(EVP_EC_gen("P-256")), CertPtr(X509_new())};
  Check(made.key && made.cert, "key");
  X509* cert = made.cert.get();
  // Versions count from zero: 2 is X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), NextSerial());
  // Offsets are in seconds from now: the default of -1 day gives -86400, so the certificate is
  // already valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), options.notBeforeDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), options.notAfterDays * 86400);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert.get() : cert;
  // Must follow the subject name: for a root both are the same certificate and the name is copied
  // from it.
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  AddExtensions(cert, issuerCert, options);
  // Signing comes last, as it covers everything set above; a result of 0 means failure.
  Check(X509_sign(cert, issuer ? issuer->key.get() : made.key.get(), EVP_sha256()) > 0, "sign certificate");
  return made;
}

CrlPtr MakeCrl(const Credential& issuer, const CrlOptions& options) {
  CrlPtr crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer.cert.get()));
  ASN1_TIME* last = DaysFromNow(options.lastUpdateDays);
  ASN1_TIME* next = DaysFromNow(options.nextUpdateDays);
  X509_CRL_set1_lastUpdate(crl.get(), last);
  X509_CRL_set1_nextUpdate(crl.get(), next);
  for (const Credential* revoked : options.revoked) {
    X509_REVOKED* entry = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(revoked->cert.get()));
    X509_REVOKED_set_revocationDate(entry, last);
    // The list takes ownership of the entry, so it is not freed here. The times were copied and
    // are freed after the loop, which still uses last.
    X509_CRL_add0_revoked(crl.get(), entry);
  }
  ASN1_TIME_free(last);
  ASN1_TIME_free(next);
  X509_CRL_sort(crl.get());
  Check(X509_CRL_sign(crl.get(), issuer.key.get(), EVP_sha256()) > 0, "sign CRL");
  return crl;
}

void WritePem(const std::filesystem::path& path, X509* cert) { WriteWith(path, PEM_write_X509, cert); }
void WritePem(const std::filesystem::path& path, X509_CRL* crl) { WriteWith(path, PEM_write_X509_CRL, crl); }
void WritePem(const std::filesystem::path& path, EVP_PKEY* key) {
  WriteWith(
      path,
      [](FILE* file, EVP_PKEY* k) { return PEM_write_PrivateKey(file, k, nullptr, nullptr, 0, nullptr, nullptr); },
      key);
}

TestPki::TestPki(const std::filesystem::path& base)
    : root(Issue(nullptr, {"Quivane Test Root", true})),
      intermediate(Issue(&root, {"Quivane Test Intermediate", true})),
      revokedIntermediate(Issue(&root, {"Quivane Revoked Intermediate", true})),
      signer(Issue(&intermediate, {"Quivane Test Signer"})),
      unpinnedSigner(Issue(&intermediate, {"Other Test Signer"})),
      signerUnderRevoked(Issue(&revokedIntermediate, {"Signer Under Revoked"})),
      folder(base),
      store(base / "store"),
      config(base / "trust.ini") {
  std::filesystem::create_directories(store);
  WritePem(store / "root.crt", root.cert.get());
  WritePem(store / "root.crl", MakeCrl(root, {{&revokedIntermediate}}).get());
  WritePem(store / "intermediate.crl", MakeCrl(intermediate, {}).get());
  WritePem(store / "revoked.crl", MakeCrl(revokedIntermediate, {}).get());
  WriteConfig(DefaultPins());
}

std::vector<std::string> TestPki::DefaultPins() const {
  // The signer stands second, between fillers, so a match has to look past the first pin; the test
  // that alters pins[1] relies on this position.
  return {std::string(40, 'a'), signer.Thumbprint(), std::string(40, 'b'), std::string(40, 'c')};
}

void TestPki::WriteConfig(const std::vector<std::string>& pins) const {
  FILE* file = std::fopen(config.c_str(), "w");
  Check(file != nullptr, "trust configuration");
  std::fprintf(file, "# made by a test\nTrustStore = store\nPinnedSigners =");
  for (size_t i = 0; i < pins.size(); ++i) std::fprintf(file, "%s %s", i ? "," : "", pins[i].c_str());
  std::fprintf(file, "\n");
  std::fclose(file);
}

void TestPki::WriteSigned(const std::filesystem::path& path, const std::string& content, const Credential& by,
                          const Credential* issuer) const {
  std::vector<CertPtr> chain;
  if (issuer) {
    // Each CertPtr frees one reference. Without the extra one, the end of chain would release the
    // certificate that issuer still holds.
    X509_up_ref(issuer->cert.get());
    chain.emplace_back(issuer->cert.get());
  }
  std::optional<sign::Bytes> image = sign::SignImage({reinterpret_cast<const uint8_t*>(content.data()), content.size()},
                                                     by.key.get(), by.cert.get(), chain);
  Check(image && sign::WriteFileBytes(path.string(), *image), "signed file");
}

LONG Verify(const std::filesystem::path& path, DWORD revocation, HANDLE* keptState) {
  std::u16string wide = qv::text::FromUtf8(path.string());
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), wide.c_str(), nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = revocation;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(nullptr, &action, &data);
  // With keptState the caller takes over the state and must close it with WTD_STATEACTION_CLOSE.
  if (keptState) {
    *keptState = data.hWVTStateData;
    return result;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(nullptr, &action, &data);
  return result;
}

}  // namespace qv::testca
