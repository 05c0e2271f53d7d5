// The least a launch with verification can cost in OpenSSL: the trivial program's C++ library,
// OpenSSL mapped and set up as the trust provider sets it up, and one certificate parsed (the
// first parse pays OpenSSL's one-time set-up of its name tables and key decoders).
//   bench_openssl_floor CERTIFICATE.pem
#include "trust/openssl_setup.h"

#include <openssl/pem.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  OPENSSL_init_crypto(qv::trust::kOpenSslSetUp, nullptr);
  BIO* file = BIO_new_file(argv[1], "r");
  X509* certificate = file ? PEM_read_bio_X509(file, nullptr, nullptr, nullptr) : nullptr;
  std::string text(certificate ? 1 : 0, 'x');
  X509_free(certificate);
  BIO_free(file);
  return text.empty() ? 1 : 0;
}
