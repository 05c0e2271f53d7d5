// qvsign: signs a file for the project's build and tests, shows what a signature block holds,
// and damages a signed file's content for tests.
//
//   qvsign sign --key KEY.pem --cert CERT.pem [--chain CERTS.pem] [--force] FILE [OUTPUT]
//   qvsign inspect FILE
//   qvsign tamper FILE [OFFSET]      (inverts one byte of the signed content; default the middle)
//
// sign refuses an expired or not yet valid certificate, or one that does not allow code signing,
// unless --force is given (it then signs and warns). OFFSET is a decimal or 0x number.
#include "sign.h"

#include "trust/signature_block.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs(
      "usage: qvsign sign --key KEY.pem --cert CERT.pem [--chain CERTS.pem] [--force] FILE [OUTPUT]\n"
      "       qvsign inspect FILE\n"
      "       qvsign tamper FILE [OFFSET]\n",
      stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvsign: %s\n", message.c_str());
  return 1;
}

int Sign(const std::vector<std::string>& args) {
  std::map<std::string, std::string> options;
  std::vector<std::string> files;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--force") {
      force = true;
    } else if (args[i].starts_with("--") && i + 1 < args.size()) {
      options[args[i]] = args[i + 1];
      ++i;
    } else files.push_back(args[i]);
  }
  if (!options.count("--key") || !options.count("--cert") || files.empty() || files.size() > 2) return Usage();
  qv::trust::KeyPtr key = qv::sign::LoadKey(options["--key"]);
  qv::trust::CertPtr cert = qv::sign::LoadCert(options["--cert"]);
  if (!key || !cert) return Fail("cannot read the key or the certificate");
  const std::vector<std::string> problems = qv::sign::SignerProblems(cert.get());
  for (const std::string& problem : problems)
    std::fprintf(stderr, "qvsign: %sthe certificate %s\n", force ? "warning: " : "", problem.c_str());
  if (!problems.empty() && !force) return Fail("not signed (--force signs all the same)");
  std::vector<qv::trust::CertPtr> chain;
  if (options.count("--chain")) chain = qv::sign::LoadCerts(options["--chain"]);
  std::optional<qv::sign::Bytes> file = qv::sign::ReadFileBytes(files[0]);
  if (!file) return Fail("cannot read " + files[0]);
  std::optional<qv::sign::Bytes> signedImage = qv::sign::SignImage(*file, key.get(), cert.get(), chain);
  if (!signedImage) return Fail("signing failed");
  const std::string& output = files.size() == 2 ? files[1] : files[0];
  return qv::sign::WriteFileBytes(output, *signedImage) ? 0 : Fail("cannot write " + output);
}

int Inspect(const std::string& path) {
  std::optional<qv::sign::Bytes> file = qv::sign::ReadFileBytes(path);
  if (!file) return Fail("cannot read " + path);
  std::fputs(qv::sign::Describe(*file).c_str(), stdout);
  return 0;
}

// A whole decimal or 0x hexadecimal number; nothing for any other text (a file name, a sign).
std::optional<size_t> ParseOffset(const char* text) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, hex ? 16 : 10);
  if (*end || errno == ERANGE || (hex && end == text + 2)) return std::nullopt;
  return size_t(value);
}

int Tamper(const std::string& path, const char* offsetText) {
  std::optional<size_t> given = offsetText ? ParseOffset(offsetText) : std::nullopt;
  if (offsetText && !given) return Usage();
  std::optional<qv::sign::Bytes> file = qv::sign::ReadFileBytes(path);
  if (!file) return Fail("cannot read " + path);
  std::optional<qv::trust::SignatureBlock> block = qv::trust::FindSignatureBlock(*file);
  size_t content = block ? block->contentSize : file->size();
  size_t offset = given ? *given : content / 2;
  if (offset >= content) return Fail("offset outside the signed content");
  (*file)[offset] = uint8_t(~(*file)[offset]);
  return qv::sign::WriteFileBytes(path, *file) ? 0 : Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  if (command == "sign") return Sign(std::vector<std::string>(argv + 2, argv + argc));
  if (command == "inspect" && argc == 3) return Inspect(argv[2]);
  if (command == "tamper" && argc <= 4) return Tamper(argv[2], argc == 4 ? argv[3] : nullptr);
  return Usage();
}
