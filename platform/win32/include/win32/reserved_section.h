// Where a module file keeps its reserved string section: for the build step that writes the
// strings into it and for the tests that patch a copy.
#pragma once
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace qv::resources {

namespace detail {

template <typename Header, typename Section>
std::optional<std::pair<size_t, size_t>> FindSection(const std::vector<uint8_t>& file, const char* wanted) {
  if (file.size() < sizeof(Header)) return std::nullopt;
  Header header;
  std::memcpy(&header, file.data(), sizeof header);
  auto sectionAt = [&](size_t index) -> std::optional<Section> {
    size_t at = size_t(header.e_shoff) + index * sizeof(Section);
    if (header.e_shentsize != sizeof(Section) || at + sizeof(Section) > file.size()) return std::nullopt;
    Section section;
    std::memcpy(&section, file.data() + at, sizeof section);
    return section;
  };
  auto names = sectionAt(header.e_shstrndx);
  if (!names) return std::nullopt;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    auto section = sectionAt(i);
    if (!section) return std::nullopt;
    size_t nameAt = size_t(names->sh_offset) + section->sh_name;
    size_t length = std::strlen(wanted);
    if (nameAt + length + 1 > file.size() || std::memcmp(file.data() + nameAt, wanted, length + 1) != 0) continue;
    if (size_t(section->sh_offset) + size_t(section->sh_size) > file.size()) return std::nullopt;
    return std::pair<size_t, size_t>(size_t(section->sh_offset), size_t(section->sh_size));
  }
  return std::nullopt;
}

}  // namespace detail

// Offset and size of the ".qv_strings" section in an ELF file (32- or 64-bit); none when the
// file is no ELF file, lacks the section, or a header points outside the file.
inline std::optional<std::pair<size_t, size_t>> FindReservedStrings(const std::vector<uint8_t>& file) {
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  return file[EI_CLASS] == ELFCLASS64 ? detail::FindSection<Elf64_Ehdr, Elf64_Shdr>(file, ".qv_strings")
                                      : detail::FindSection<Elf32_Ehdr, Elf32_Shdr>(file, ".qv_strings");
}

}  // namespace qv::resources
