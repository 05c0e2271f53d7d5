#include "key_material.h"

#include "hex.h"
#include "win32/file_watch.h"
#include "win32/secure_files.h"
#include "win32/settings.h"

#include <string.h>

#include <cstdio>
#include <cstring>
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

// The key material as last derived from the settings and the key file: derived again when a
// setting may have changed or the key file has; every reading of the file checks it afresh.
struct Material {
  std::mutex lock;
  unsigned long generation = 0;
  std::string keyFile;
  qv::files::FileWatch watch;
  bool keyRead = false, ivRead = false;
  BYTE key[kKeyLength] = {}, iv[kIvLength] = {};
};

Material& TheMaterial() {
  static Material m;
  return m;
}

bool ReadFromSettings(std::string_view name, BYTE* out, size_t size) {
  std::string value = qv::settings::Get(name);
  bool parsed = ParseExactHex(value, out, size);
  explicit_bzero(value.data(), value.capacity());
  return parsed;
}

// The key file's path only: its contents are secret.
void LogUnusableKeyFile(const std::string& path, const char* why) {
  std::fprintf(stderr, "QVSEAL: key file %s %s; nothing is encrypted or decrypted\n", path.c_str(), why);
}

// A named key file must give the key itself: an empty or cut file never means the default key.
// Its IV may come from the settings. A refused, unreadable or unusable file gives nothing.
void Derive(Material& m) {
  m.keyRead = m.ivRead = false;
  if (m.keyFile.empty()) {
    m.keyRead = ReadFromSettings("CredentialKey", m.key, kKeyLength);
    m.ivRead = ReadFromSettings("CredentialIv", m.iv, kIvLength);
    return;
  }
  m.watch.Start(m.keyFile);  // before the reading, so that no change slips between
  std::optional<qv::files::SecretValues> values = qv::files::ReadSecretFile(m.keyFile, kKeyFileLimit);
  if (!values) {
    m.watch.Stop();
    LogUnusableKeyFile(m.keyFile, "is missing, not an owner-only regular file or unreadable");
    return;
  }
  const std::string* key = values->Find("CredentialKey");
  const std::string* iv = values->Find("CredentialIv");
  m.keyRead = key && ParseExactHex(*key, m.key, kKeyLength);
  m.ivRead = iv ? ParseExactHex(*iv, m.iv, kIvLength) : ReadFromSettings("CredentialIv", m.iv, kIvLength);
  if (m.keyRead && m.ivRead) return;
  m.watch.Stop();  // every call looks again, and says why it fails
  LogUnusableKeyFile(m.keyFile, "holds no exact CredentialKey or CredentialIv");
}

// Inside a KeyMaterialScope the key file is looked at once.
thread_local int t_scopes = 0;
thread_local bool t_lookedAt = false;

bool ReadMaterial(bool key, BYTE* out, size_t size) {
  Material& m = TheMaterial();
  std::lock_guard guard(m.lock);
  unsigned long generation = qv::settings::Generation();
  if (generation != m.generation) {
    m.generation = generation;
    m.keyFile = qv::settings::Get("CredentialKeyFile");
    Derive(m);
  } else if (!m.keyFile.empty() && !(t_scopes && t_lookedAt) && !m.watch.Unchanged()) {
    Derive(m);
  }
  t_lookedAt = t_scopes > 0;
  if (!(key ? m.keyRead : m.ivRead)) return false;
  std::memcpy(out, key ? m.key : m.iv, size);
  return true;
}

}  // namespace

KeyMaterialScope::KeyMaterialScope() {
  if (t_scopes++ == 0) t_lookedAt = false;
}

KeyMaterialScope::~KeyMaterialScope() { --t_scopes; }

bool ReadCredentialKey(BYTE (&key)[kKeyLength]) { return ReadMaterial(true, key, kKeyLength); }

bool ReadCredentialIv(BYTE (&iv)[kIvLength]) { return ReadMaterial(false, iv, kIvLength); }

}  // namespace qvseal
