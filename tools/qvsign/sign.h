// Signing, inspecting and damaging signed files (the signature block of
// trust/signature_block.h). The qvsign tool and the tests share these.
#pragma once

#include "trust/openssl_ptr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::sign {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

// PEM files; nothing (or an empty list) when the file holds none.
trust::KeyPtr LoadKey(const std::string& path);
trust::CertPtr LoadCert(const std::string& path);
std::vector<trust::CertPtr> LoadCerts(const std::string& path);

// The file with its signature block: a detached CMS SignedData by key and cert over the
// file's content, carrying cert and the chain certificates. A block already present is replaced.
std::optional<Bytes> SignImage(std::span<const uint8_t> file, EVP_PKEY* key, X509* cert,
                               const std::vector<trust::CertPtr>& chain);

// Why a certificate is unfit to sign code now ("has expired", "is not yet valid", "does not
// allow code signing"); empty when it is fit.
std::vector<std::string> SignerProblems(X509* cert);

// The SHA-1 thumbprint of a certificate, 40 lower-case hexadecimal digits.
std::string Thumbprint(X509* cert);

// Signed content size, block size, signer subject and thumbprint, and every certificate the
// block carries; "unsigned" for a file without a block.
std::string Describe(std::span<const uint8_t> file);

}  // namespace qv::sign
