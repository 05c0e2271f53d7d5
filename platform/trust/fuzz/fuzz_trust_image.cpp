// A file's bytes as the trust provider reads them: the trailer, the block and the SignedData.
// The store holds the root of the seeds' signers and its list, which revokes one of them, so
// that seeds reach the signature, usage, chain and revocation checks.
#include "../verify_image.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr char kSeedRoot[] = R"(-----BEGIN CERTIFICATE-----
MIIBajCCARGgAwIBAgIUOad/4eo1O+b3SN+nlmBur015vMswCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJc2VlZC1yb290MCAXDTI2MTIyNzIyMTQxNloYDzIxMjYxMjAz
MjIxNDE2WjAUMRIwEAYDVQQDDAlzZWVkLXJvb3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATs75ZXKp7qFeCedaM/KGFTuVrrf5Z/RoyH28fchDbWqQeQN6ERGqPm
lLWlwRa6npi5yxlonADEnBJZu/x+bwx5oz8wPTAPBgNVHRMBAf8EBTADAQH/MAsG
A1UdDwQEAwIBBjAdBgNVHQ4EFgQUExdJESXhWbJkA9M4HmWRw63uh5kwCgYIKoZI
zj0EAwIDRwAwRAIgCmIFmFgdJlH3dBW0M5qDWGmggHRjiU8/v2JQnwo4+hYCIB2t
SoTIye6UxaF7nFG49hlS3Pn7s9AUgrT8T/xR4/+P
-----END CERTIFICATE-----
)";

constexpr char kSeedRootList[] = R"(-----BEGIN X509 CRL-----
MIHXMH4CAQEwCgYIKoZIzj0EAwIwFDESMBAGA1UEAwwJc2VlZC1yb290Fw0yNjEy
MjcyMjE0MzNaGA8yMTI2MTIwMzIyMTQzM1owJzAlAhRZ467INTrUfCx/qd5ZR3qO
v1ShQhcNMjYxMjI3MjIxNDMzWqAOMAwwCgYDVR0UBAMCAQIwCgYIKoZIzj0EAwID
SQAwRgIhAJgnpcxIj247v6Q6PPNAxV7qSnVjclC8EY2j2ulniRXGAiEAnzU0QP5y
o/WPcEQytE6ZYIQ13V0xhzjvVbyig4t/EM0=
-----END X509 CRL-----
)";

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::trust::TrustStore store =
      qv::trust::TrustStore::FromContent({{"seeds.crt", Bytes(kSeedRoot)}, {"seeds.crl", Bytes(kSeedRootList)}});
  qv::trust::VerifyImage({data, size}, store, true);
  return 0;
}
