/*
 * Signs a file by appending a detached CMS signature and a trailer that lets the block be found
 * again, and describes such a block as text. SignImage first cuts off a block already there, signs
 * the remaining content and joins content, DER and trailer in a new buffer. The loaders supply its
 * key and certificates, and SignerProblems lets the caller judge the certificate beforehand, since
 * SignImage does not ask it. Failures come back as empty results, not exceptions.
 */
#include "sign.h"

#include "trust/signature_block.h"
#include "trust/signer_usage.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace qv::sign {
namespace {

using trust::BioPtr;
using trust::CertPtr;
using trust::CertStackPtr;
using trust::CmsPtr;

BioPtr OpenPem(const std::string& path) { return BioPtr(BIO_new_file(path.c_str(), "r")); }

// A subject longer than the buffer is cut to 511 characters.
std::string Subject(X509* cert) {
  char text[512];
  X509_NAME_oneline(X509_get_subject_name(cert), text, sizeof text);
  return text;
}

// The part a signature covers. Leaving out an old block means that signing again replaces it
// instead of signing over it.
std::span<const uint8_t> Content(std::span<const uint8_t> file) {
  std::optional<trust::SignatureBlock> block = trust::FindSignatureBlock(file);
  return block ? file.first(block->contentSize) : file;
}

std::optional<Bytes> SignContent(std::span<const uint8_t> content, EVP_PKEY* key, X509* cert,
                                 const std::vector<CertPtr>& chain) {
  // The memory BIO below takes its length as an int.
  if (content.size() > size_t(INT_MAX)) return std::nullopt;
  CertStackPtr extra(sk_X509_new_null());
  for (const CertPtr& c : chain) {
    // The stack gets a reference of its own, beside the one the caller's chain keeps.
    X509_up_ref(c.get());
    sk_X509_push(extra.get(), c.get());
  }
  BioPtr data(BIO_new_mem_buf(content.data(), int(content.size())));
  // CMS_BINARY keeps OpenSSL from translating line endings, which would change the signed bytes;
  // CMS_DETACHED leaves the content out of the signature, as it already stands before it in the
  // file.
  CmsPtr cms(CMS_sign(cert, key, extra.get(), data.get(), CMS_BINARY | CMS_DETACHED));
  if (!cms) return std::nullopt;
  // The first call only measures. The second writes and moves the pointer it is given, hence the
  // separate cursor.
  int size = i2d_CMS_ContentInfo(cms.get(), nullptr);
  if (size <= 0) return std::nullopt;
  Bytes der(static_cast<size_t>(size));
  unsigned char* cursor = der.data();
  i2d_CMS_ContentInfo(cms.get(), &cursor);
  return der;
}

}  // namespace

std::optional<Bytes> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

trust::KeyPtr LoadKey(const std::string& path) {
  BioPtr in = OpenPem(path);
  // Without a callback, OpenSSL asks for the passphrase of an encrypted key on the terminal.
  return trust::KeyPtr(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Takes the first certificate of the file and ignores the others; null if there is none.
CertPtr LoadCert(const std::string& path) {
  std::vector<CertPtr> certs = LoadCerts(path);
  return certs.empty() ? nullptr : std::move(certs.front());
}

std::vector<CertPtr> LoadCerts(const std::string& path) {
  std::vector<CertPtr> certs;
  if (BioPtr in = OpenPem(path))
    while (X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
  // The loop ends on a failed read, also at the normal end of the file, which leaves an error in
  // OpenSSL's queue that a later call could mistake for its own.
  ERR_clear_error();
  return certs;
}

std::optional<Bytes> SignImage(std::span<const uint8_t> file, EVP_PKEY* key, X509* cert,
                               const std::vector<CertPtr>& chain) {
  std::span<const uint8_t> content = Content(file);
  std::optional<Bytes> der = SignContent(content, key, cert, chain);
  // The trailer is made from a 32-bit size.
  if (!der || der->size() > UINT32_MAX) return std::nullopt;
  Bytes image(content.begin(), content.end());
  image.insert(image.end(), der->begin(), der->end());
  Bytes trailer = trust::MakeSignatureTrailer(uint32_t(der->size()));
  image.insert(image.end(), trailer.begin(), trailer.end());
  return image;
}

// Each text completes a sentence that starts with "the certificate"; an empty list means no
// objection. The comparison is negative for a time in the past and positive for one in the future.
std::vector<std::string> SignerProblems(X509* cert) {
  std::vector<std::string> problems;
  if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) problems.push_back("has expired");
  if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) problems.push_back("is not yet valid");
  if (!trust::AllowsCodeSigning(cert)) problems.push_back("does not allow code signing");
  return problems;
}

// SHA-1 gives 20 bytes, so 40 lower-case digits; the padding keeps 0x0a as "0a".
std::string Thumbprint(X509* cert) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  X509_digest(cert, EVP_sha1(), hash, &size);
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", hash[i]);
    text += digits;
  }
  return text;
}

// Shows what the block holds without checking that the signature matches the content.
std::string Describe(std::span<const uint8_t> file) {
  std::optional<trust::SignatureBlock> block = trust::FindSignatureBlock(file);
  if (!block) return "unsigned\n";
  std::string text = "signed content: " + std::to_string(block->contentSize) + " bytes\n" +
                     "signature block: " + std::to_string(block->BlockSize()) + " bytes\n";
  const unsigned char* cursor = file.data() + block->contentSize;
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, long(block->derSize)));
  if (!cms) return text + "signature: unreadable\n";
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  // get1 returns a stack to be freed here, while the signer infos from get0 belong to cms.
  CertStackPtr certs(CMS_get1_certs(cms.get()));
  // A signer is named only if its certificate is in the block. That certificate is listed again
  // below, among all the certificates.
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i)
    for (int c = 0; c < sk_X509_num(certs.get()); ++c)
      if (CMS_SignerInfo_cert_cmp(sk_CMS_SignerInfo_value(infos, i), sk_X509_value(certs.get(), c)) == 0)
        text += "signer: " + Subject(sk_X509_value(certs.get(), c)) + " " + Thumbprint(sk_X509_value(certs.get(), c)) +
                "\n";
  for (int c = 0; c < sk_X509_num(certs.get()); ++c)
    text += "certificate: " + Subject(sk_X509_value(certs.get(), c)) + " " + Thumbprint(sk_X509_value(certs.get(), c)) +
            "\n";
  return text;
}

}  // namespace qv::sign
