#include "trust_store.h"

#include "trust/config.h"
#include "win32/secure_files.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

namespace qv::trust {
namespace {

constexpr size_t kStoreFileLimit = 1 << 24;

bool IsStoreFile(const std::filesystem::path& name) { return name.extension() == ".crt" || name.extension() == ".crl"; }

// Every object of a PEM file, or the one object of a DER file.
template <typename T, auto ReadPem, auto ReadDer, typename Ptr>
std::vector<Ptr> ReadObjects(const std::vector<uint8_t>& bytes) {
  std::vector<Ptr> objects;
  BioPtr pem(BIO_new_mem_buf(bytes.data(), int(bytes.size())));
  while (T* object = ReadPem(pem.get(), nullptr, nullptr, nullptr)) objects.emplace_back(object);
  ERR_clear_error();  // the end of the PEM text leaves an error behind
  if (objects.empty()) {
    const unsigned char* der = bytes.data();
    if (T* object = ReadDer(nullptr, &der, long(bytes.size()))) objects.emplace_back(object);
  }
  return objects;
}

// Each root and revocation list file's name and bytes (times miss a rewrite within one clock
// tick), in name order. A store that others could change, in its folder or in one of those
// files, is empty: a root they add or a list they empty would count.
FolderContent ContentOfFolder(const std::string& folder) {
  FolderContent content;
  if (!qv::files::IsProtectedFolder(folder)) return content;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!IsStoreFile(it->path())) continue;
    std::optional<std::vector<uint8_t>> bytes = qv::files::ReadProtectedFile(it->path().string(), kStoreFileLimit);
    if (!bytes) return {};
    content.emplace_back(it->path().filename().string(), std::move(*bytes));
  }
  if (error) return {};
  std::sort(content.begin(), content.end());
  return content;
}

}  // namespace

std::shared_ptr<const TrustStore> CurrentTrustStore() {
  static std::mutex lock;
  static std::string folder;
  static FolderContent content;
  static std::shared_ptr<const TrustStore> store;
  std::string now = LoadTrustConfig().storeFolder;
  FolderContent nowContent = now.empty() ? FolderContent() : ContentOfFolder(now);
  std::lock_guard guard(lock);
  if (!store || now != folder || nowContent != content) {
    store = std::make_shared<const TrustStore>(TrustStore::FromContent(nowContent));
    folder = now;
    content = std::move(nowContent);
  }
  return store;
}

TrustStore TrustStore::FromContent(const FolderContent& files) {
  TrustStore store;
  store.roots_.reset(X509_STORE_new());
  for (const auto& [name, bytes] : files) {
    std::string extension = std::filesystem::path(name).extension().string();
    if (extension == ".crt") {
      for (CertPtr& root : ReadObjects<X509, PEM_read_bio_X509, d2i_X509, CertPtr>(bytes))
        X509_STORE_add_cert(store.roots_.get(), root.get());
    } else if (extension == ".crl") {
      for (CrlPtr& crl : ReadObjects<X509_CRL, PEM_read_bio_X509_CRL, d2i_X509_CRL, CrlPtr>(bytes))
        store.crls_.push_back(std::move(crl));
    }
  }
  return store;
}

TrustStore TrustStore::Load(const std::string& folder) {
  return FromContent(folder.empty() ? FolderContent() : ContentOfFolder(folder));
}

}  // namespace qv::trust
