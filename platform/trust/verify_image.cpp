/*
 * Judges one signed file in memory and returns a Windows result code, with the signer's chain when
 * the code is S_OK. Judge runs the stages in order and the first failure decides the result: find
 * the block, parse it, check the signature over the bytes before it, check the signer's usage,
 * then build the chain. Revocation comes last, because it needs the issuer pairs that chain
 * building yields. The parsed CMS object owns the signer certificate that later stages borrow, so
 * it has to outlive them.
 */
#include "verify_image.h"

#include "trust/signature_block.h"
#include "trust/signer_usage.h"

#include <openssl/err.h>

#include <climits>

namespace qv::trust {
namespace {

// Null covers both bytes that do not parse and a well-formed message of the wrong shape; Judge
// reports either as no signature.
CmsPtr ParseSignedData(std::span<const uint8_t> der) {
  const unsigned char* cursor = der.data();
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, long(der.size())));
  // Detached means that the message carries no content of its own, so the file's bytes are what
  // gets checked. Exactly one signer lets SignerCertificate take index 0.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1 ||
      sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1)
    return nullptr;
  return cms;
}

// The signature and the digest of the content; the chain is judged separately.
bool SignatureMatches(CMS_ContentInfo* cms, std::span<const uint8_t> content) {
  // BIO_new_mem_buf takes an int length and treats a negative one as a request to measure a C
  // string, so larger content is refused before the cast.
  if (content.size() > size_t(INT_MAX)) return false;
  BioPtr data(BIO_new_mem_buf(content.data(), int(content.size())));
  // CMS_BINARY keeps line endings as they are; text conversion would change the digest. The call
  // also attaches the matching certificate to the signer info.
  return CMS_verify(cms, nullptr, nullptr, data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
}

// Works only after SignatureMatches, since CMS_verify is what sets the signer in the signer info.
// The pointer is borrowed from cms.
X509* SignerCertificate(CMS_ContentInfo* cms) {
  X509* signer = nullptr;
  CMS_SignerInfo* info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
  CMS_SignerInfo_get0_algs(info, nullptr, &signer, nullptr, nullptr);
  return signer;
}

HRESULT ChainError(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return CERT_E_EXPIRED;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return CERT_E_UNTRUSTEDROOT;
    default: return CERT_E_CHAINING;
  }
}

// A list counts when its issuer signed it and it is current: issued in the past, with a next
// update still to come (a list without one cannot be judged current).
bool IsCurrentListOf(X509_CRL* crl, X509* issuer) {
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl);
  return X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(issuer)) == 0 &&
         X509_CRL_verify(crl, X509_get0_pubkey(issuer)) == 1 &&
         X509_cmp_current_time(X509_CRL_get0_lastUpdate(crl)) < 0 && next && X509_cmp_current_time(next) > 0;
}

// One current list naming the certificate settles it as revoked, whatever the other lists say.
// With no current list from the issuer the answer is a failure, not a pass.
HRESULT RevocationStatus(const TrustStore& store, X509* cert, X509* issuer) {
  bool answered = false;
  for (const CrlPtr& crl : store.Crls()) {
    if (!IsCurrentListOf(crl.get(), issuer)) continue;
    answered = true;
    X509_REVOKED* entry = nullptr;
    // A return of 2 marks an entry taken off the list again, so just 1 counts as revoked.
    if (X509_CRL_get0_by_cert(crl.get(), &entry, cert) == 1) return CERT_E_REVOKED;
  }
  return answered ? S_OK : CERT_E_REVOCATION_FAILURE;
}

// Pairs each certificate with its issuer, the next one up. A chain of three checks 0 against 1 and
// 1 against 2; the root has no pair.
HRESULT ChainRevocationStatus(const TrustStore& store, STACK_OF(X509) * chain) {
  for (int i = 0; i + 1 < sk_X509_num(chain); ++i) {
    HRESULT status = RevocationStatus(store, sk_X509_value(chain, i), sk_X509_value(chain, i + 1));
    if (status != S_OK) return status;
  }
  return S_OK;
}

// The first i2d_X509 call measures and the second writes. It advances the pointer it is given,
// hence the separate cursor.
std::vector<uint8_t> Encode(X509* cert) {
  std::vector<uint8_t> der(size_t(i2d_X509(cert, nullptr)));
  unsigned char* cursor = der.data();
  i2d_X509(cert, &cursor);
  return der;
}

Verdict JudgeChain(CMS_ContentInfo* cms, X509* signer, const TrustStore& store, bool wholeChainRevocation) {
  CertStackPtr untrusted(CMS_get1_certs(cms));
  StoreCtxPtr context(X509_STORE_CTX_new());
  if (!context || X509_STORE_CTX_init(context.get(), store.Roots(), signer, untrusted.get()) != 1)
    return {TRUST_E_SYSTEM_ERROR, {}};
  if (X509_verify_cert(context.get()) != 1) return {ChainError(X509_STORE_CTX_get_error(context.get())), {}};
  CertStackPtr chain(X509_STORE_CTX_get1_chain(context.get()));
  if (wholeChainRevocation)
    if (HRESULT status = ChainRevocationStatus(store, chain.get()); status != S_OK) return {status, {}};
  Verdict verdict{S_OK, {}};
  for (int i = 0; i < sk_X509_num(chain.get()); ++i) verdict.chain.push_back(Encode(sk_X509_value(chain.get(), i)));
  return verdict;
}

Verdict Judge(std::span<const uint8_t> image, const TrustStore& store, bool wholeChainRevocation) {
  std::optional<SignatureBlock> block = FindSignatureBlock(image);
  if (!block) return {TRUST_E_NOSIGNATURE, {}};
  CmsPtr cms = ParseSignedData(image.subspan(block->contentSize, block->derSize));
  if (!cms) return {TRUST_E_NOSIGNATURE, {}};
  if (!SignatureMatches(cms.get(), image.first(block->contentSize))) return {TRUST_E_BAD_DIGEST, {}};
  X509* signer = SignerCertificate(cms.get());
  if (!AllowsCodeSigning(signer)) return {CERT_E_WRONG_USAGE, {}};
  return JudgeChain(cms.get(), signer, store, wholeChainRevocation);
}

}  // namespace

// A certificate without the extended key usage extension is unrestricted and passes; one that has
// it must list code signing.
bool AllowsCodeSigning(X509* signer) {
  return !(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) || (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN);
}

Verdict VerifyImage(std::span<const uint8_t> image, const TrustStore& store, bool wholeChainRevocation) {
  Verdict verdict = Judge(image, store, wholeChainRevocation);
  ERR_clear_error();  // failures leave OpenSSL errors that are not this thread's to keep
  return verdict;
}

}  // namespace qv::trust
