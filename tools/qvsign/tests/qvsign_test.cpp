// The qvsign program itself: sign with key, certificate and chain files, inspect, tamper.
#include "sign.h"
#include "test_ca.h"
#include "trust/signature_block.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

fs::path Tool() { return fs::read_symlink("/proc/self/exe").parent_path() / "qvsign"; }

// Runs qvsign with the arguments; answers its exit status and what it printed.
int RunTool(const std::string& arguments, std::string* output = nullptr) {
  std::string command = Tool().string() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using qv::testca::Verify;

class QvsignTool : public ::testing::Test {
 protected:
  QvsignTool() : pki(temp.Path()) {
    qv::settings::Override("TrustConfigFile", pki.config.string());
    qv::testca::WritePem(temp.Path() / "signer.key", pki.signer.key.get());
    qv::testca::WritePem(temp.Path() / "signer.crt", pki.signer.cert.get());
    qv::testca::WritePem(temp.Path() / "chain.crt", pki.intermediate.cert.get());
    std::ofstream(Path("lib.dll"), std::ios::binary) << std::string(3000, 'L');
  }
  ~QvsignTool() override { qv::settings::Override("TrustConfigFile", std::nullopt); }

  std::string Path(const std::string& name) const { return (temp.Path() / name).string(); }
  std::string SignArguments(const std::string& file) const {
    return "sign --key " + Path("signer.key") + " --cert " + Path("signer.crt") + " --chain " +
           Path("chain.crt") + " " + file;
  }

  qv::test::TempFolder temp;
  qv::testca::TestPki pki;
};

TEST_F(QvsignTool, SignedFileVerifiesAndInspectShowsTheSigner) {
  std::string text;
  ASSERT_EQ(RunTool("inspect " + Path("lib.dll"), &text), 0);
  EXPECT_EQ(text, "unsigned\n");
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll")), &text), 0) << text;
  EXPECT_EQ(Verify(Path("lib.dll")), S_OK);
  ASSERT_EQ(RunTool("inspect " + Path("lib.dll"), &text), 0);
  EXPECT_NE(text.find("signed content: 3000 bytes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("signer: /CN=Quivane Test Signer " + pki.signer.Thumbprint()), std::string::npos) << text;
}

TEST_F(QvsignTool, SigningAgainReplacesTheBlock) {
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll"))), 0);
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll") + " " + Path("again.dll"))), 0);
  auto block = qv::trust::FindSignatureBlock(*qv::sign::ReadFileBytes(Path("again.dll")));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->contentSize, 3000u);
  EXPECT_EQ(Verify(Path("again.dll")), S_OK);
}

TEST_F(QvsignTool, TamperedFileFailsAndBadArgumentsAreRefused) {
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll"))), 0);
  ASSERT_EQ(RunTool("tamper " + Path("lib.dll") + " 10"), 0);
  EXPECT_EQ(Verify(Path("lib.dll")), TRUST_E_BAD_DIGEST);
  EXPECT_EQ(RunTool("tamper " + Path("lib.dll") + " 3000"), 1);  // the block is not content
  EXPECT_EQ(RunTool("sign --key " + Path("missing.key") + " --cert " + Path("signer.crt") + " " + Path("lib.dll")), 1);
  EXPECT_EQ(RunTool("sign " + Path("lib.dll")), 2);
}

}  // namespace
