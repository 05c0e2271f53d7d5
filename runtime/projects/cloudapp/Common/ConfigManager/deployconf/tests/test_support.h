// Small helpers of the deployconf tests: a scratch folder, byte files and wide paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "json_model.h"
#include "test_folders.h"
#include "win32/strings.h"

namespace deployconf::testing {

// A fresh folder under TMPDIR, removed at the end, with the names the tests take as text.
class ScratchFolder {
 public:
  std::string File(const std::string& name) const { return folder_.At(name); }
  std::u16string WideFile(const std::string& name) const { return qv::text::FromUtf8(File(name)); }
  std::string Path() const { return folder_.Path().string(); }

 private:
  qv::test::TempFolder folder_{"deployconf"};
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses UTF-8 bytes held in memory; returns the reader status.
inline int ParseStatus(JsonDoc& doc, const std::string& text) {
  doc.ParseText(text.data(), text.size());
  return doc.lastResult;
}

// Slot index of a virtual operation from its member pointer (Itanium ABI: 1 + byte offset).
template <class Member>
inline size_t SlotOf(Member member) {
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjust;
  } r;
  static_assert(sizeof(Member) == sizeof(Representation));
  std::memcpy(&r, &member, sizeof r);
  return (r.pointer - 1) / sizeof(void*);
}

inline std::u16string U16(const std::string& utf8) { return qv::text::FromUtf8(utf8); }

}  // namespace deployconf::testing
