// Stand-in for the runtime's system-function library: resolves marked passwords from a secrets
// file that only its owner may read.
#include "qvops.h"

#include <new>
#include <optional>
#include <string>

#include "win32/secure_files.h"
#include "win32/settings.h"

namespace {

constexpr size_t kSecretsFileLimit = 65536;

class SysFunctions final : public ISysFuncInterface {
 public:
  explicit SysFunctions(qv::files::SecretValues secrets) : secrets_(std::move(secrets)) {}
  LONG GetVersion() override { return 1; }
  // Strips the three-character marks to get the name: "%{{sales}}%" has 11 characters, so
  // substr(3, 5) gives "sales".
  BOOL ResolveText(LPCWSTR text, WCHAR* output) override {
    if (!output) return FALSE;
    // Emptied before any check, so each later FALSE return leaves an empty string.
    output[0] = 0;
    std::u16string marked = text ? text : u"";
    // The length test comes first: it keeps size() - 3 and size() - 6 from wrapping below zero and
    // the two marks from overlapping.
    if (marked.size() < 6 || marked.compare(0, 3, u"%{{") != 0 || marked.compare(marked.size() - 3, 3, u"}}%") != 0)
      return FALSE;
    const std::string* found = secrets_.Find(qv::text::ToUtf8(marked.substr(3, marked.size() - 6)));
    if (!found) return FALSE;
    std::u16string resolved = u"%{{" + qv::text::FromUtf8(*found) + u"}}%";
    // Strictly less leaves room for the NUL: 1023 characters fit, 1024 do not.
    bool fits = resolved.size() < size_t(kResolvedTextCapacity);
    if (fits) std::copy(resolved.c_str(), resolved.c_str() + resolved.size() + 1, output);
    std::fill(resolved.begin(), resolved.end(), u'\0');
    return fits ? TRUE : FALSE;
  }
  // The private destructor makes this the way to end the object; the pointer is dead afterwards.
  void Release() override { delete this; }

 private:
  ~SysFunctions() = default;
  qv::files::SecretValues secrets_;
};

}  // namespace

extern "C" QV_EXPORT ISysFuncInterface* CreateSysFuncInterface(int) {
  std::string path = qv::settings::Get("QvopsSecretsFile");
  if (path.empty()) return nullptr;
  std::optional<qv::files::SecretValues> secrets = qv::files::ReadSecretFile(path, kSecretsFileLimit);
  if (!secrets) return nullptr;
  return new (std::nothrow) SysFunctions(std::move(*secrets));
}
