/*
 * Signs files with a throwaway PKI, runs WinVerifyTrust on them and checks the HRESULT and the
 * state it leaves. A table covers the verdicts on signature, chain, validity and revocation; its
 * rows edit the store, so each gets a fresh PKI. The fixture tests cover the trust configuration,
 * file permissions, state handling and refused arguments. The provider finds a PKI through the
 * TrustConfigFile setting, which must be set before a check and reset after it.
 */
#include "trust_fixture.h"

#include "trust/signature_block.h"
#include "win32/errors.h"
#include "win32/strings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

using qv::testca::CertOptions;
using qv::testca::Credential;
using qv::testca::CrlOptions;
using qv::testca::Issue;
using qv::testca::MakeCrl;
using qv::testca::WritePem;

// The hex escape has a literal of its own because it would otherwise swallow the E of ELF, which
// is also a hex digit. The 19 bytes of header and 4000 of filler put offset 100, where a case
// below tampers, well inside the signed content.
const std::string kContent = std::string(
                                 "\x7f"
                                 "ELF library image ") +
                             std::string(4000, 'x');

void Append(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Releases the state of an earlier verify call. The handle is all the close call needs, so no file
// is named, and the provider must set the handle to null so that it cannot be used again.
void CloseState(HANDLE state) {
  WINTRUST_DATA close{};
  close.cbStruct = sizeof close;
  close.dwStateAction = WTD_STATEACTION_CLOSE;
  close.hWVTStateData = state;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &close), S_OK);
  EXPECT_EQ(close.hWVTStateData, nullptr);
}

struct Case {
  const char* name;
  // Prepares the store and writes the file to check at the given path. Leaving the path untouched
  // makes the missing-file case.
  std::function<void(const qv::testca::TestPki&, const std::filesystem::path&)> make;
  HRESULT expected;
  // Full revocation checking unless a row says otherwise, so the PKI needs a current list from
  // both the root and the intermediate for a good result.
  DWORD revocation = WTD_REVOKE_WHOLECHAIN;
};

// Each case changes a PKI of its own.
void RunCase(const Case& c) {
  qv::test::TempFolder folder;
  qv::testca::TestPki pki(folder.Path());
  qv::settings::Override("TrustConfigFile", pki.config.string());
  std::filesystem::path file = folder.Path() / "case.dll";
  c.make(pki, file);
  EXPECT_EQ(Verify(file, c.revocation), c.expected) << c.name;
  // The check above is an EXPECT, so a failing row still gets here to reset the setting, and the
  // remaining rows run.
  qv::settings::Override("TrustConfigFile", std::nullopt);
}

TEST(WinVerifyTrustCases, DecideOnSignatureChainValidityAndRevocation) {
  const Case cases[] = {
      {"good", [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.signer, &p.intermediate); }, S_OK},
      {"trusted but not pinned",
       [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.unpinnedSigner, &p.intermediate); }, S_OK},
      {"unsigned", [](auto&, auto& f) { Write(f, kContent); }, TRUST_E_NOSIGNATURE},
      {"empty file", [](auto&, auto& f) { Write(f, ""); }, TRUST_E_NOSIGNATURE},
      {"tampered content",
       [](auto& p, auto& f) {
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
         std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
         // Offset 100 holds an x, so writing y changes one signed byte but leaves the length,
         // block and trailer intact. The block is still found and only the digest disagrees.
         file.seekp(100);
         file.put('y');
       },
       TRUST_E_BAD_DIGEST},
      {"bytes after the block",
       [](auto& p, auto& f) {
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
         // The trailer must be the last 32 bytes. Four more bytes shift that window, the magic no
         // longer matches, and the file counts as unsigned rather than tampered with.
         Append(f, "tail");
       },
       TRUST_E_NOSIGNATURE},
      {"trailer longer than the file",
       [](auto&, auto& f) {
         // The magic is right but the announced length, 2^30 bytes, is far more than the file
         // holds, so no block is found.
         auto trailer = qv::trust::MakeSignatureTrailer(1u << 30);
         Write(f, kContent + std::string(trailer.begin(), trailer.end()));
       },
       TRUST_E_NOSIGNATURE},
      {"block that is no signature",
       [](auto&, auto& f) {
         // Here the length fits and FindSignatureBlock does return a block. The refusal has to
         // come from reading the 64 bytes as SignedData, and it gives the same code as having no
         // block.
         auto trailer = qv::trust::MakeSignatureTrailer(64);
         Write(f, kContent + std::string(64, '\x30') + std::string(trailer.begin(), trailer.end()));
       },
       TRUST_E_NOSIGNATURE},
      {"revoked intermediate",
       [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.signerUnderRevoked, &p.revokedIntermediate); },
       CERT_E_REVOKED},
      {"revoked intermediate without revocation checks",
       [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.signerUnderRevoked, &p.revokedIntermediate); }, S_OK,
       WTD_REVOKE_NONE},
      {"revoked signer",
       [](auto& p, auto& f) {
         // Replaces the intermediate's list with one that names the signer. The file itself is
         // signed as in the good case, so only the list changes the result.
         WritePem(p.store / "intermediate.crl", MakeCrl(p.intermediate, {{&p.signer}}).get());
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
       },
       CERT_E_REVOKED},
      {"no list of the intermediate",
       [](auto& p, auto& f) {
         std::filesystem::remove(p.store / "intermediate.crl");
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
       },
       CERT_E_REVOCATION_FAILURE},
      {"no list of the root",
       [](auto& p, auto& f) {
         // The root's list answers for the intermediate. With the signer's own list still in
         // place, this shows that the check covers the chain above the signer too.
         std::filesystem::remove(p.store / "root.crl");
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
       },
       CERT_E_REVOCATION_FAILURE},
      {"stale list",
       [](auto& p, auto& f) {
         // The list comes from the right key and revokes nothing, but its period, -10 to -1, ended
         // before now. An outdated list counts as no answer, not as a clean one.
         WritePem(p.store / "intermediate.crl", MakeCrl(p.intermediate, {{}, -10, -1}).get());
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
       },
       CERT_E_REVOCATION_FAILURE},
      {"list signed by another key",
       [](auto& p, auto& f) {
         // Same issuer name, other key: the forged empty list must not answer for the intermediate.
         Credential forger = Issue(&p.root, {"Quivane Test Intermediate", true});
         // Overwrites the genuine list, so the only one left under the intermediate's name carries
         // a signature that the intermediate's key does not match.
         WritePem(p.store / "intermediate.crl", MakeCrl(forger, {}).get());
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
       },
       CERT_E_REVOCATION_FAILURE},
      {"root not in the store",
       [](auto& p, auto& f) {
         Credential otherRoot = Issue(nullptr, {"Other Root", true});
         Credential otherSigner = Issue(&otherRoot, {"Other Signer"});
         // The signature brings its own root along, which must not make that root trusted: only
         // the store decides.
         p.WriteSigned(f, kContent, otherSigner, &otherRoot);
       },
       CERT_E_UNTRUSTEDROOT},
      {"intermediate missing from the signature",
       [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.signer, nullptr); }, CERT_E_UNTRUSTEDROOT},
      {"expired signer",
       [](auto& p, auto& f) {
         // The period runs from -10 to -1, so it is over, while the issuer and the usage are in
         // order.
         Credential expired = Issue(&p.intermediate, {"Expired Signer", false, -10, -1});
         p.WriteSigned(f, kContent, expired, &p.intermediate);
       },
       CERT_E_EXPIRED},
      {"signer not yet valid",
       [](auto& p, auto& f) {
         // The period starts at 1, still ahead of now. Both ends of the validity period share the
         // code CERT_E_EXPIRED.
         Credential future = Issue(&p.intermediate, {"Future Signer", false, 1, 10});
         p.WriteSigned(f, kContent, future, &p.intermediate);
       },
       CERT_E_EXPIRED},
      {"signer without code-signing usage",
       [](auto& p, auto& f) {
         // The period, -1 to 30, includes now and the chain is good, which leaves the last
         // argument, the usage, as the only ground for refusal.
         Credential mail = Issue(&p.intermediate, {"Mail Signer", false, -1, 30, false});
         p.WriteSigned(f, kContent, mail, &p.intermediate);
       },
       CERT_E_WRONG_USAGE},
      {"missing file", [](auto&, auto&) {}, CRYPT_E_FILE_ERROR},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST_F(TrustTest, WithoutTrustConfigurationNothingIsTrusted) {
  pki.WriteSigned(File("a.dll"), kContent, pki.signer, &pki.intermediate);
  qv::settings::Override("TrustConfigFile", "");
  EXPECT_EQ(Verify(File("a.dll")), CERT_E_UNTRUSTEDROOT);
  // A path that leads nowhere gives the same empty configuration as an empty setting. The verdict
  // concerns the root, not a file error, because the signed file itself can be read.
  qv::settings::Override("TrustConfigFile", (temp.Path() / "missing.ini").string());
  EXPECT_EQ(Verify(File("a.dll")), CERT_E_UNTRUSTEDROOT);
}

// A trust configuration or store that others could change decides nothing: the file, the store
// folder, a root or revocation list writable by group or others, a link in place of the file, or
// another owner than the user or root.
TEST_F(TrustTest, OnlyTheOwnerMayChangeWhatIsTrusted) {
  pki.WriteSigned(File("a.dll"), kContent, pki.signer, &pki.intermediate);
  // Establishes that the file verifies before anything is loosened, so that the refusals below can
  // be put down to the permissions.
  ASSERT_EQ(Verify(File("a.dll")), S_OK);
  std::filesystem::path root;
  for (const auto& entry : std::filesystem::directory_iterator(pki.store))
    if (entry.path().extension() == ".crt") root = entry.path();
  ASSERT_FALSE(root.empty());
  struct Case {
    const char* name;
    std::filesystem::path path;
    // The mode to try, and the one to put back afterwards.
    mode_t mode, kept;
  } cases[] = {
      {"world-writable file", pki.config, 0666, 0644}, {"group-writable file", pki.config, 0620, 0644},
      {"world-writable store", pki.store, 0777, 0755}, {"group-writable store", pki.store, 0775, 0755},
      {"world-writable root", root, 0646, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    EXPECT_EQ(Verify(File("a.dll")), CERT_E_UNTRUSTEDROOT);
    ASSERT_EQ(chmod(c.path.c_str(), c.kept), 0);
    // Verifying again after the mode is restored shows that the mode caused the refusal and that
    // the refusal is not remembered.
    EXPECT_EQ(Verify(File("a.dll")), S_OK);
  }
  const std::filesystem::path link = File("trust-link.ini");
  // The link leads to the same well-protected file that has just been accepted, so a refusal can
  // only be due to the link.
  std::filesystem::create_symlink(pki.config, link);
  qv::settings::Override("TrustConfigFile", link.string());
  EXPECT_EQ(Verify(File("a.dll")), CERT_E_UNTRUSTEDROOT) << "a link in place of the file";
  qv::settings::Override("TrustConfigFile", pki.config.string());
  // Giving a file to another owner takes root's rights, so this part is skipped for other users.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(pki.config.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Verify(File("a.dll")), CERT_E_UNTRUSTEDROOT) << "another user's file";
    ASSERT_EQ(chown(pki.config.c_str(), 0, 0), 0);
    EXPECT_EQ(Verify(File("a.dll")), S_OK) << "root's file";
  }
}

TEST_F(TrustTest, StateHandsOutTheSignerChainAndItsHash) {
  pki.WriteSigned(File("a.dll"), kContent, pki.signer, &pki.intermediate);
  HANDLE state = nullptr;
  ASSERT_EQ(Verify(File("a.dll"), WTD_REVOKE_WHOLECHAIN, &state), S_OK);
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  ASSERT_NE(data, nullptr);
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  ASSERT_NE(signer, nullptr);
  EXPECT_EQ(WTHelperGetProvSignerFromChain(data, 1, FALSE, 0), nullptr);
  EXPECT_EQ(WTHelperGetProvSignerFromChain(data, 0, TRUE, 0), nullptr);
  // Signer, intermediate and root, in that order: index 2 is the trusted root and index 3 is
  // already past the end.
  ASSERT_EQ(signer->csCertChain, 3u);
  EXPECT_EQ(WTHelperGetProvCertFromChain(signer, 3), nullptr);
  EXPECT_TRUE(WTHelperGetProvCertFromChain(signer, 2)->fTrustedRoot);
  EXPECT_FALSE(WTHelperGetProvCertFromChain(signer, 0)->fTrustedRoot);

  PCCERT_CONTEXT cert = WTHelperGetProvCertFromChain(signer, 0)->pCert;
  DWORD size = 0;
  ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_HASH_PROP_ID, nullptr, &size));
  ASSERT_EQ(size, 20u);
  BYTE hash[20];
  // One byte less than the hash needs. The call must fail and still report 20, so that a caller
  // can retry with the right size.
  DWORD small = 19;
  EXPECT_FALSE(CertGetCertificateContextProperty(cert, CERT_HASH_PROP_ID, hash, &small));
  EXPECT_EQ(small, 20u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
  EXPECT_FALSE(CertGetCertificateContextProperty(cert, 2, hash, &size));
  EXPECT_EQ(GetLastError(), DWORD(CRYPT_E_NOT_FOUND));
  // size still holds the 20 from the first query, since the unknown property was refused before
  // the size was touched.
  ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_HASH_PROP_ID, hash, &size));
  std::string hex;
  // High half first, in lower case: a byte of 0xAB becomes "ab". The case matters because the
  // strings are compared exactly.
  for (BYTE b : hash) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  EXPECT_EQ(hex, pki.signer.Thumbprint());

  // Closing comes last because data, signer and cert all point into the state.
  CloseState(state);
}

TEST_F(TrustTest, FailedVerificationLeavesStateWithoutSigner) {
  Write(File("plain.dll"), kContent);
  HANDLE state = nullptr;
  ASSERT_EQ(Verify(File("plain.dll"), WTD_REVOKE_WHOLECHAIN, &state), TRUST_E_NOSIGNATURE);
  // A failed check leaves state as well, so a caller has to close it whatever the result. Only the
  // signer is absent.
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(WTHelperGetProvSignerFromChain(WTHelperProvDataFromStateData(state), 0, FALSE, 0), nullptr);
  CloseState(state);
}

TEST_F(TrustTest, RefusesOtherActionsAndSubjects) {
  pki.WriteSigned(File("a.dll"), kContent, pki.signer, &pki.intermediate);
  std::u16string path = qv::text::FromUtf8(File("a.dll").string());
  WINTRUST_FILE_INFO file{sizeof file, path.c_str(), nullptr, nullptr};
  // Zeroed fields mean no revocation checks and the state action "ignore"; the fields set below
  // are the ones this test depends on.
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // The data is valid and the file is well signed, so the action identifier alone causes this
  // refusal.
  GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(WinVerifyTrust(nullptr, &other, &data), TRUST_E_PROVIDER_UNKNOWN);
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), S_OK);  // state action "ignore" keeps nothing
  EXPECT_EQ(data.hWVTStateData, nullptr);
  data.dwUnionChoice = 2;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_SUBJECT_FORM_UNKNOWN);
  // The unsupported subject choice is still set, yet the answer changes to E_INVALIDARG: the
  // structure's size is judged before the fields that depend on it.
  data.cbStruct = 8;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), E_INVALIDARG);
}

}  // namespace
