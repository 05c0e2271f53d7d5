// qvsign: signs a file for the project's build and tests, shows what a signature block holds,
// and damages a signed file's content for tests.
//
//   qvsign sign --key KEY.pem --cert CERT.pem [--chain CERTS.pem] FILE [OUTPUT]
//   qvsign inspect FILE
//   qvsign tamper FILE [OFFSET]      (inverts one byte of the signed content; default the middle)
#include "sign.h"

#include "trust/signature_block.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs("usage: qvsign sign --key KEY.pem --cert CERT.pem [--chain CERTS.pem] FILE [OUTPUT]\n"
             "       qvsign inspect FILE\n"
             "       qvsign tamper FILE [OFFSET]\n", stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvsign: %s\n", message.c_str());
  return 1;
}

int Sign(const std::vector<std::string>& args) {
  std::map<std::string, std::string> options;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].starts_with("--") && i + 1 < args.size()) {
      options[args[i]] = args[i + 1];
      ++i;
    } else
      files.push_back(args[i]);
  }
  if (!options.count("--key") || !options.count("--cert") || files.empty() || files.size() > 2) return Usage();
  qv::trust::KeyPtr key = qv::sign::LoadKey(options["--key"]);
  qv::trust::CertPtr cert = qv::sign::LoadCert(options["--cert"]);
  if (!key || !cert) return Fail("cannot read the key or the certificate");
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

int Tamper(const std::string& path, const char* offsetText) {
  std::optional<qv::sign::Bytes> file = qv::sign::ReadFileBytes(path);
  if (!file) return Fail("cannot read " + path);
  std::optional<qv::trust::SignatureBlock> block = qv::trust::FindSignatureBlock(*file);
  size_t content = block ? block->contentSize : file->size();
  size_t offset = offsetText ? std::strtoull(offsetText, nullptr, 0) : content / 2;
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
