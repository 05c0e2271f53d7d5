#include "trust/config.h"

#include "win32/secure_files.h"
#include "win32/settings.h"

#include <filesystem>
#include <mutex>

namespace qv::trust {
namespace {

constexpr size_t kPinnedSignerCount = 4;
constexpr size_t kConfigLimit = 1 << 16;

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t");
    items.push_back(first == std::string::npos ? std::string() : item.substr(first, last - first + 1));
    start = comma + 1;
  }
  return items;
}

TrustConfig ParseTrustConfig(const std::string& path, std::string_view text) {
  TrustConfig config;
  if (path.empty()) return config;
  auto values = qv::settings::Parse(text);
  if (auto store = values.find("TrustStore"); store != values.end() && !store->second.empty()) {
    std::filesystem::path folder(store->second);
    if (folder.is_relative()) folder = std::filesystem::path(path).parent_path() / folder;
    config.storeFolder = folder.string();
  }
  if (auto pins = values.find("PinnedSigners"); pins != values.end()) {
    std::vector<std::string> list = SplitList(pins->second);
    // A list of the wrong length is a broken deployment: pin nothing rather than guess.
    config.pinnedSigners = list.size() == kPinnedSignerCount ? list : std::vector<std::string>{};
  }
  return config;
}

}  // namespace

// Keyed on the file's bytes, not its times: a rewrite within one clock tick keeps those. A file
// that others could change is read as empty: nothing is trusted.
TrustConfig LoadTrustConfig() {
  static std::mutex lock;
  static std::optional<std::pair<std::string, std::vector<uint8_t>>> key;
  static TrustConfig config;
  std::string path = qv::settings::Get("TrustConfigFile");
  std::optional<std::vector<uint8_t>> bytes = qv::files::ReadProtectedFile(path, kConfigLimit);
  auto now = std::make_pair(path, bytes ? std::move(*bytes) : std::vector<uint8_t>());
  std::lock_guard guard(lock);
  if (key != now) {
    config = ParseTrustConfig(path, {reinterpret_cast<const char*>(now.second.data()), now.second.size()});
    key = std::move(now);
  }
  return config;
}

}  // namespace qv::trust

extern "C" void QvLoadTrustConfig(qv::trust::TrustConfig* config) { *config = qv::trust::LoadTrustConfig(); }
