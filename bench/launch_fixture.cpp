// Prepares the folders the start-up benchmark launches appstub in (bench/launch_and_seal):
//   <folder>/plain/qvrun.dll      the stand-in runtime, beside where appstub goes
//   <folder>/verified/qvrun.dll   the same, signed by a pinned signer of a throw-away authority
// and prints the path of the trust configuration naming that authority's store; it also writes an owner-only key file
// <folder>/qvseal.key for the QVSEAL benchmark.
#include "test_ca.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_launch_fixture BIN_FOLDER FOLDER\n";
    return 2;
  }
  fs::path bin = argv[1], folder = argv[2];
  fs::create_directories(folder / "plain");
  fs::create_directories(folder / "verified");
  std::ifstream in(bin / "qvrun.dll", std::ios::binary);
  std::stringstream runtime;
  runtime << in.rdbuf();
  std::ofstream(folder / "plain" / "qvrun.dll", std::ios::binary) << runtime.str();
  qv::testca::TestPki pki(folder / "pki");
  pki.WriteSigned(folder / "verified" / "qvrun.dll", runtime.str(), pki.signer, &pki.intermediate);
  fs::path key = folder / "qvseal.key";
  std::ofstream(key) << "CredentialKey = 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
                        "CredentialIv = 0f0e0d0c0b0a09080706050403020100\n";
  chmod(key.c_str(), 0600);
  std::cout << pki.config.string() << "\n";
  return 0;
}
