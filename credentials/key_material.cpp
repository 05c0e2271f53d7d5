#include "key_material.h"

#include "hex.h"
#include "win32/secure_files.h"
#include "win32/settings.h"

#include <string.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qvseal {
namespace {

constexpr size_t kKeyFileLimit = 4096;

bool ParseExactHex(std::string_view text, BYTE* out, size_t size) {
  if (text.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    int high = HexDigitValue(char32_t(text[2 * i])), low = HexDigitValue(char32_t(text[2 * i + 1]));
    if (high < 0 || low < 0) return false;
    out[i] = BYTE(high << 4 | low);
  }
  return true;
}

// The key file as last read: read once, and again only when it has changed (each reading with
// the owner-only checks). A file that is refused leaves nothing cached.
struct KeyFile {
  std::mutex lock;
  std::string path;
  std::optional<qv::files::FileStamp> stamp;
  std::optional<qv::files::SecretValues> values;
};

KeyFile& keyFile() {
  static KeyFile file;
  return file;
}

bool ReadFromSettings(std::string_view name, BYTE* out, size_t size) {
  std::string value = qv::settings::Get(name);
  bool parsed = ParseExactHex(value, out, size);
  explicit_bzero(value.data(), value.capacity());
  return parsed;
}

// False when the file is refused or unreadable; a name the file lacks comes from the settings.
bool ReadFromKeyFile(const std::string& path, std::string_view name, BYTE* out, size_t size) {
  KeyFile& file = keyFile();
  std::lock_guard guard(file.lock);
  std::optional<qv::files::FileStamp> now = qv::files::StampOfPath(path, true);
  if (!now || path != file.path || now != file.stamp || !file.values) {
    file.values.reset();
    file.stamp.reset();
    file.path = path;
    file.values = qv::files::ReadSecretFile(path, kKeyFileLimit, &file.stamp.emplace());
    if (!file.values) file.stamp.reset();
  }
  if (!file.values) return false;
  const std::string* value = file.values->Find(name);
  return value ? ParseExactHex(*value, out, size) : ReadFromSettings(name, out, size);
}

bool ReadMaterial(std::string_view name, BYTE* out, size_t size) {
  std::string path = qv::settings::Get("CredentialKeyFile");
  return path.empty() ? ReadFromSettings(name, out, size) : ReadFromKeyFile(path, name, out, size);
}

}  // namespace

bool ReadCredentialKey(BYTE (&key)[kKeyLength]) {
  return ReadMaterial("CredentialKey", key, kKeyLength);
}

bool ReadCredentialIv(BYTE (&iv)[kIvLength]) {
  return ReadMaterial("CredentialIv", iv, kIvLength);
}

}  // namespace qvseal
