#include "key_material.h"

#include "hex.h"
#include "win32/settings.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace qvseal {
namespace {

constexpr size_t kKeyFileLimit = 4096;

// Key material must not be readable by anyone but its owner, or it is no secret.
std::optional<std::string> ReadOwnerOnlyFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::string> text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_size <= off_t(kKeyFileLimit)) {
    std::string content(kKeyFileLimit, '\0');
    ssize_t got = read(fd, content.data(), content.size());
    if (got >= 0) {
      content.resize(size_t(got));
      text = std::move(content);
    }
  }
  close(fd);
  return text;
}

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The key file holds "Name = hex" lines, as the settings file does.
std::optional<std::string> KeyFileValue(std::string_view content, std::string_view name) {
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    size_t eq = line.find('=');
    if (eq != std::string_view::npos && Trim(line.substr(0, eq)) == name)
      return std::string(Trim(line.substr(eq + 1)));
  }
  return std::nullopt;
}

bool ParseExactHex(std::string_view text, BYTE* out, size_t size) {
  if (text.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    int high = HexDigitValue(char32_t(text[2 * i])), low = HexDigitValue(char32_t(text[2 * i + 1]));
    if (high < 0 || low < 0) return false;
    out[i] = BYTE(high << 4 | low);
  }
  return true;
}

void Wipe(std::string& text) {
  explicit_bzero(text.data(), text.size());
}

bool ReadMaterial(std::string_view name, BYTE* out, size_t size) {
  std::string value;
  std::string path = qv::settings::Get("CredentialKeyFile");
  if (!path.empty()) {
    std::optional<std::string> content = ReadOwnerOnlyFile(path);
    if (!content) return false;
    std::optional<std::string> fromFile = KeyFileValue(*content, name);
    value = fromFile ? *fromFile : qv::settings::Get(name);
    Wipe(*content);
    if (fromFile) Wipe(*fromFile);
  } else {
    value = qv::settings::Get(name);
  }
  bool parsed = ParseExactHex(value, out, size);
  Wipe(value);
  return parsed;
}

}  // namespace

bool ReadCredentialKey(BYTE (&key)[kKeyLength]) {
  return ReadMaterial("CredentialKey", key, kKeyLength);
}

bool ReadCredentialIv(BYTE (&iv)[kIvLength]) {
  return ReadMaterial("CredentialIv", iv, kIvLength);
}

}  // namespace qvseal
