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

// Resolves the running test binary through /proc/self/exe, so the tool is found whatever the
// working directory is, provided qvsign is in the same folder as the test program.
fs::path Tool() { return fs::read_symlink("/proc/self/exe").parent_path() / "qvsign"; }

// Runs qvsign with the arguments; answers its exit status and what it printed.
int RunTool(const std::string& arguments, std::string* output = nullptr) {
  // The shell splits this line, so an argument that is empty or holds special characters has to
  // arrive already quoted. Standard error joins standard output, which lets tests match warnings
  // and errors in the same text.
  std::string command = Tool().string() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  // The pipe is read to its end first; pclose then waits for the child and yields a wait status,
  // not an exit code. A child killed by a signal gives -1, which no expected status equals.
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using qv::testca::Verify;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new fixture, hence its own folder, keys and unsigned lib.dll, and may damage
// them freely.
class QvsignTool : public ::testing::Test {
 protected:
  QvsignTool() : pki(temp.Path()) {
    qv::settings::Override("TrustConfigFile", pki.config.string());
    qv::testca::WritePem(temp.Path() / "signer.key", pki.signer.key.get());
    qv::testca::WritePem(temp.Path() / "signer.crt", pki.signer.cert.get());
    qv::testca::WritePem(temp.Path() / "chain.crt", pki.intermediate.cert.get());
    // The temporary stream closes at the end of this statement, so all 3000 bytes are on disk
    // before the tool runs. Later checks rely on that size.
    std::ofstream(Path("lib.dll"), std::ios::binary) << std::string(3000, 'L');
  }
  ~QvsignTool() override { qv::settings::Override("TrustConfigFile", std::nullopt); }

  std::string Path(const std::string& name) const { return (temp.Path() / name).string(); }
  // The file text goes last and unchanged, so it may hold two paths, input then output; with one
  // path the file is signed in place.
  std::string SignArguments(const std::string& file) const {
    return "sign --key " + Path("signer.key") + " --cert " + Path("signer.crt") + " --chain " + Path("chain.crt") +
           " " + file;
  }

  // Must stay declared before pki, whose constructor uses this folder's path.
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
  // The input here is already signed. Were the old block kept as content, contentSize below would
  // exceed 3000.
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll") + " " + Path("again.dll"))), 0);
  auto block = qv::trust::FindSignatureBlock(*qv::sign::ReadFileBytes(Path("again.dll")));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->contentSize, 3000u);
  EXPECT_EQ(Verify(Path("again.dll")), S_OK);
}

// A certificate unfit to sign code now is refused, or used with a warning under --force.
TEST_F(QvsignTool, UnfitCertificatesAreRefusedUnlessForced) {
  struct Case {
    const char* problem;
    // The two numbers bound the validity relative to now: -30 to -1 is wholly past, 1 to 30 wholly
    // ahead. The last case spans now, so only its final false makes it unfit.
    qv::testca::CertOptions options;
  } cases[] = {
      {"has expired", {"Expired Signer", false, -30, -1}},
      {"is not yet valid", {"Future Signer", false, 1, 30}},
      {"does not allow code signing", {"Mail Signer", false, -1, 30, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    qv::testca::Credential unfit = qv::testca::Issue(&pki.intermediate, c.options);
    qv::testca::WritePem(temp.Path() / "unfit.key", unfit.key.get());
    qv::testca::WritePem(temp.Path() / "unfit.crt", unfit.cert.get());
    // Starts each round unsigned again, since the forced signing of the round before left a block
    // that would defeat the "nothing signed" check.
    std::ofstream(Path("lib.dll"), std::ios::binary) << std::string(3000, 'L');
    const std::string arguments = "sign --key " + Path("unfit.key") + " --cert " + Path("unfit.crt") + " ";
    std::string text;
    EXPECT_EQ(RunTool(arguments + Path("lib.dll"), &text), 1);
    EXPECT_NE(text.find("the certificate " + std::string(c.problem)), std::string::npos) << text;
    EXPECT_FALSE(qv::trust::FindSignatureBlock(*qv::sign::ReadFileBytes(Path("lib.dll")))) << "nothing signed";
    EXPECT_EQ(RunTool(arguments + "--force " + Path("lib.dll"), &text), 0) << text;
    EXPECT_NE(text.find("warning: the certificate " + std::string(c.problem)), std::string::npos) << text;
    EXPECT_TRUE(qv::trust::FindSignatureBlock(*qv::sign::ReadFileBytes(Path("lib.dll"))));
  }
  std::string text;
  EXPECT_EQ(RunTool(SignArguments(Path("lib.dll")), &text), 0);
  EXPECT_EQ(text, "") << "a fit certificate signs without a word";
}

// Anything but a whole number where the offset goes is refused, and the file stays as it was.
TEST_F(QvsignTool, TamperTakesOnlyANumberForItsOffset) {
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll"))), 0);
  const std::string before = ReadBytes(Path("lib.dll"));
  // In turn: a path, trailing letters, a negative number, a prefix without digits, nothing at all,
  // and a value too large for 64 bits. The single quotes below keep the empty one as a real
  // argument.
  for (const std::string& offset : {Path("out.dll"), std::string("10x"), std::string("-1"), std::string("0x"),
                                    std::string(""), std::string("99999999999999999999999")}) {
    EXPECT_EQ(RunTool("tamper " + Path("lib.dll") + " '" + offset + "'"), 2) << offset;
    EXPECT_EQ(ReadBytes(Path("lib.dll")), before) << offset;
  }
  EXPECT_FALSE(fs::exists(Path("out.dll")));
  ASSERT_EQ(RunTool("tamper " + Path("lib.dll") + " 0x10"), 0);
  const std::string after = ReadBytes(Path("lib.dll"));
  // 0x10 is read as hexadecimal, so byte 16 is inverted: 'L' (0x4C) becomes 0xB3. The cast is
  // needed because ~ works on int.
  EXPECT_EQ(after[16], char(~before[16]));
}

TEST_F(QvsignTool, TamperedFileFailsAndBadArgumentsAreRefused) {
  ASSERT_EQ(RunTool(SignArguments(Path("lib.dll"))), 0);
  ASSERT_EQ(RunTool("tamper " + Path("lib.dll") + " 10"), 0);
  EXPECT_EQ(Verify(Path("lib.dll")), TRUST_E_BAD_DIGEST);
  // Content offsets run from 0 to 2999, so 3000 is the first one refused. The status is 1, as for
  // the missing key file below: the command is well formed but cannot be carried out, whereas
  // missing options give 2.
  EXPECT_EQ(RunTool("tamper " + Path("lib.dll") + " 3000"), 1);  // the block is not content
  EXPECT_EQ(RunTool("sign --key " + Path("missing.key") + " --cert " + Path("signer.crt") + " " + Path("lib.dll")), 1);
  EXPECT_EQ(RunTool("sign " + Path("lib.dll")), 2);
}

}  // namespace
