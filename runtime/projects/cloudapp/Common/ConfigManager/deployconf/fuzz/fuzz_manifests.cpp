// Fuzzes the manifest readers over whatever parses: the application manifest (whose package
// names may chain back on themselves) must read, write and read again; the module catalog must
// read and free its nodes.
#include "app_manifest.h"
#include "json_model.h"
#include "runtime_manifest.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  deployconf::JsonDoc doc;
  if (doc.ParseText(data, size) != 0) return 0;

  AppManifest manifest{};
  deployconf::ReadAppManifest(doc, manifest);
  deployconf::JsonBuilder builder;
  deployconf::WriteAppManifest(manifest, builder);
  const WCHAR* text = builder.ToText();
  size_t length = 0;
  while (text[length]) ++length;
  deployconf::JsonDoc written;
  if (written.ParseText(text, 2 * length) != 0) std::abort();
  AppManifest again{};
  deployconf::ReadAppManifest(written, again);
  if (again.PredownloadFiles.size() != manifest.PredownloadFiles.size()) std::abort();

  RuntimeModuleCatalog catalog{};
  deployconf::ReadModuleCatalog(doc, catalog);
  deployconf::ReadGroupCatalog(doc, catalog);
  deployconf::FreeModuleCatalog(catalog);
  return 0;
}
