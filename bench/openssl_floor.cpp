// The least a launch with verification can cost in OpenSSL:
//   bench_openssl_floor CERTIFICATE.pem
// the trivial program's C++ library, OpenSSL mapped and set up as the trust provider sets it up,
// and one certificate parsed (the first parse pays OpenSSL's one-time set-up of its name tables
// and key decoders);
//   bench_openssl_floor CERTIFICATE.pem SIGNED_FILE CRL.pem...
// the same, then only the OpenSSL work the signature needs, with nothing of the launcher's own:
// the file's signature block parsed, its signature and digest checked, the chain built to the
// certificate, the lists parsed and those of the chain's issuers checked (five ECDSA checks for
// a signer under one intermediate). Under callgrind each step's instructions are dumped apart
// (bench/launch_and_seal --instructions prints them).
#include "trust/openssl_ptr.h"
#include "trust/openssl_setup.h"
#include "trust/signature_block.h"

#include <openssl/pem.h>
#include <valgrind/callgrind.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qv::trust;

// A no-op outside callgrind.
void Step(const char* name) { CALLGRIND_DUMP_STATS_AT(name); }

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
  in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

// A current list of the issuer that does not name the certificate; none that names it.
bool NotRevoked(const std::vector<CrlPtr>& crls, X509* cert, X509* issuer) {
  bool answered = false;
  for (const CrlPtr& crl : crls) {
    if (!crl || X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(issuer)) != 0 ||
        X509_CRL_verify(crl.get(), X509_get0_pubkey(issuer)) != 1 ||
        X509_cmp_current_time(X509_CRL_get0_lastUpdate(crl.get())) >= 0 ||
        X509_cmp_current_time(X509_CRL_get0_nextUpdate(crl.get())) <= 0)
      continue;
    X509_REVOKED* entry = nullptr;
    if (X509_CRL_get0_by_cert(crl.get(), &entry, cert) == 1) return false;
    answered = true;
  }
  return answered;
}

bool Verify(X509* root, const char* signedFile, char** crlFiles, int crlCount) {
  std::vector<uint8_t> image = ReadFile(signedFile);
  Step("signed file read");
  if (image.size() < kSignatureTrailerSize) return false;
  std::optional<uint32_t> derSize = ParseSignatureTrailer(
      std::span<const uint8_t, kSignatureTrailerSize>(image.end() - kSignatureTrailerSize, image.end()));
  if (!derSize || *derSize > image.size() - kSignatureTrailerSize) return false;
  size_t content = image.size() - kSignatureTrailerSize - *derSize;
  const unsigned char* der = image.data() + content;
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &der, long(*derSize)));
  Step("signature block parsed");
  BioPtr data(BIO_new_mem_buf(image.data(), int(content)));
  if (!cms || CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
    return false;
  Step("signature and digest checked");
  X509* signer = nullptr;
  CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0), nullptr, &signer, nullptr,
                           nullptr);
  StorePtr roots(X509_STORE_new());
  X509_STORE_add_cert(roots.get(), root);
  CertStackPtr untrusted(CMS_get1_certs(cms.get()));
  StoreCtxPtr context(X509_STORE_CTX_new());
  if (X509_STORE_CTX_init(context.get(), roots.get(), signer, untrusted.get()) != 1 ||
      X509_verify_cert(context.get()) != 1)
    return false;
  Step("chain built and checked");
  std::vector<CrlPtr> crls;
  for (int i = 0; i < crlCount; ++i) {
    BioPtr file(BIO_new_file(crlFiles[i], "r"));
    crls.emplace_back(file ? PEM_read_bio_X509_CRL(file.get(), nullptr, nullptr, nullptr) : nullptr);
    Step("list parsed");
  }
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get());
  for (int i = 0; i + 1 < sk_X509_num(chain); ++i)
    if (!NotRevoked(crls, sk_X509_value(chain, i), sk_X509_value(chain, i + 1))) return false;
  Step("lists checked");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc == 3) return 2;
  Step("start-up, libcrypto mapped");
  OPENSSL_init_crypto(kOpenSslSetUp, nullptr);
  Step("OpenSSL set up");
  BioPtr file(BIO_new_file(argv[1], "r"));
  CertPtr certificate(file ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
  Step("first certificate parsed");
  std::string text(certificate ? 1 : 0, 'x');
  if (text.empty()) return 1;
  return argc == 2 || Verify(certificate.get(), argv[2], argv + 3, argc - 3) ? 0 : 1;
}
