#include "trust_store.h"

#include "trust/config.h"
#include "win32/secure_files.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace qv::trust {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every object of a PEM file, or the one object of a DER file.
template <typename T, auto ReadPem, auto ReadDer, typename Ptr>
std::vector<Ptr> ReadObjects(const std::filesystem::path& path) {
  std::string bytes = ReadAll(path);
  std::vector<Ptr> objects;
  BioPtr pem(BIO_new_mem_buf(bytes.data(), int(bytes.size())));
  while (T* object = ReadPem(pem.get(), nullptr, nullptr, nullptr)) objects.emplace_back(object);
  ERR_clear_error();  // the end of the PEM text leaves an error behind
  if (objects.empty()) {
    auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
    if (T* object = ReadDer(nullptr, &der, long(bytes.size()))) objects.emplace_back(object);
  }
  return objects;
}

// What the store folder holds: each file's name and identity.
using FolderStamp = std::vector<std::pair<std::string, std::optional<files::FileStamp>>>;

FolderStamp StampOfFolder(const std::string& folder) {
  FolderStamp stamp;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    stamp.emplace_back(entry.path().filename().string(), files::StampOfPath(entry.path().string()));
  std::sort(stamp.begin(), stamp.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return stamp;
}

}  // namespace

std::shared_ptr<const TrustStore> CurrentTrustStore() {
  static std::mutex lock;
  static std::string folder;
  static FolderStamp stamp;
  static std::shared_ptr<const TrustStore> store;
  std::string now = LoadTrustConfig().storeFolder;
  FolderStamp nowStamp = StampOfFolder(now);
  std::lock_guard guard(lock);
  if (!store || now != folder || nowStamp != stamp) {
    store = std::make_shared<const TrustStore>(TrustStore::Load(now));
    folder = now;
    stamp = std::move(nowStamp);
  }
  return store;
}

TrustStore TrustStore::Load(const std::string& folder) {
  TrustStore store;
  store.roots_.reset(X509_STORE_new());
  if (folder.empty()) return store;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string extension = entry.path().extension().string();
    if (extension == ".crt") {
      for (CertPtr& root : ReadObjects<X509, PEM_read_bio_X509, d2i_X509, CertPtr>(entry.path()))
        X509_STORE_add_cert(store.roots_.get(), root.get());
    } else if (extension == ".crl") {
      for (CrlPtr& crl : ReadObjects<X509_CRL, PEM_read_bio_X509_CRL, d2i_X509_CRL, CrlPtr>(entry.path()))
        store.crls_.push_back(std::move(crl));
    }
  }
  return store;
}

}  // namespace qv::trust
