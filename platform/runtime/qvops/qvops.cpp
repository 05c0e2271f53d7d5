// Stand-in for the runtime's system-function library: resolves marked passwords from a secrets
// file that only its owner may read.
#include "qvops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>

#include "win32/settings.h"

namespace {

constexpr size_t kSecretsFileLimit = 65536;

// A secret is no secret when others can read it, so such a file is refused.
std::optional<std::string> ReadOwnerOnlyFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::string> text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && size_t(info.st_size) <= kSecretsFileLimit) {
    std::string content(size_t(info.st_size), '\0');
    if (read(fd, content.data(), content.size()) == ssize_t(content.size())) text = std::move(content);
    explicit_bzero(content.data(), content.size());
  }
  close(fd);
  return text;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

void Wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }

using Secrets = std::map<std::string, std::string>;

Secrets Parse(const std::string& content) {
  Secrets secrets;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    size_t eq = line.find('=');
    std::string name = Trim(line.substr(0, eq));
    if (eq != std::string::npos && !name.empty() && name[0] != '#' && name[0] != ';')
      secrets[name] = Trim(line.substr(eq + 1));
    Wipe(line);
  }
  return secrets;
}

class SysFunctions final : public ISysFuncInterface {
 public:
  explicit SysFunctions(Secrets secrets) : secrets_(std::move(secrets)) {}
  LONG GetVersion() override { return 1; }
  BOOL ResolveText(LPCWSTR text, WCHAR* output) override {
    if (!output) return FALSE;
    output[0] = 0;
    std::u16string marked = text ? text : u"";
    if (marked.size() < 6 || marked.compare(0, 3, u"%{{") != 0 || marked.compare(marked.size() - 3, 3, u"}}%") != 0)
      return FALSE;
    auto found = secrets_.find(qv::text::ToUtf8(marked.substr(3, marked.size() - 6)));
    if (found == secrets_.end()) return FALSE;
    std::u16string resolved = u"%{{" + qv::text::FromUtf8(found->second) + u"}}%";
    bool fits = resolved.size() < size_t(kResolvedTextCapacity);
    if (fits) std::copy(resolved.c_str(), resolved.c_str() + resolved.size() + 1, output);
    std::fill(resolved.begin(), resolved.end(), u'\0');
    return fits ? TRUE : FALSE;
  }
  void Release() override { delete this; }

 private:
  ~SysFunctions() {
    for (auto& [name, secret] : secrets_) Wipe(secret);
  }
  Secrets secrets_;
};

}  // namespace

extern "C" QV_EXPORT ISysFuncInterface* CreateSysFuncInterface(int) {
  std::string path = qv::settings::Get("QvopsSecretsFile");
  if (path.empty()) return nullptr;
  std::optional<std::string> content = ReadOwnerOnlyFile(path);
  if (!content) return nullptr;
  Secrets secrets = Parse(*content);
  Wipe(*content);
  return new (std::nothrow) SysFunctions(std::move(secrets));
}
