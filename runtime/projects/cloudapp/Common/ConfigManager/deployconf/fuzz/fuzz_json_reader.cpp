// Fuzzes the JSON reader through both entries: the first byte chooses a text in memory (even) or
// a file (odd). Whatever parses must also write and read back.
#include "json_model.h"
#include "test_folders.h"
#include "win32/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One file in a folder of this run, under TMPDIR, removed when the fuzzer ends.
const std::u16string& ScratchPath() {
  static const qv::test::TempFolder folder("fuzz-deployconf-json");
  static const std::u16string path = qv::text::FromUtf8(folder.At("input.json"));
  return path;
}

int ParseFileOf(deployconf::JsonDoc& doc, const uint8_t* data, size_t size) {
  const std::string path = qv::text::ToUtf8(ScratchPath());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  return doc.ParseFile(ScratchPath().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fromFile = data[0] & 1;
  deployconf::JsonDoc doc;
  if (fromFile) {
    ParseFileOf(doc, data + 1, size - 1);
  } else {
    doc.ParseText(data + 1, size - 1);
  }
  if (doc.lastResult != 1) return 0;

  deployconf::JsonBuilder writer(&doc);
  writer.root = doc.root;
  const WCHAR* text = writer.ToText();
  deployconf::JsonDoc again;
  again.ParseText(text, 2 * qv::text::Length(text));
  if (again.lastResult != 1) std::abort();
  return 0;
}
