// The launcher's build step: writes string resources into an executable's reserved
// ".qv_strings" section in place (the file size does not change) and appends the 512-byte
// cloud-application trailer.
//
//   qvres strings FILE ID=TEXT...   (TEXT in UTF-8; ID 1009 is the packaged folder list and is
//                                    stored scrambled; the ids not named are removed)
//   qvres trailer FILE DKA|HLA      (a client- or server-deployed cloud application)
//
// A file is signed after these steps: both refuse a file that already carries a signature.
#include "launcher/packaged_paths.h"
#include "trust/signature_block.h"
#include "win32/reserved_section.h"
#include "win32/resources.h"
#include "win32/strings.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPackagedPathsId = 1009;

// An unreadable path gives nullopt, while an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Flushing first brings a late write error, such as a full disk, into the result.
  return bool(out.flush());
}

bool IsSigned(const std::vector<uint8_t>& file) { return qv::trust::FindSignatureBlock(file).has_value(); }

// Low byte first: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// Builds and checks the whole table in memory before it writes, so a bad argument or too much text
// leaves the file untouched. With no ID=TEXT at all it writes an empty table, which removes every
// string.
int WriteStrings(const std::string& path, int argc, char** argv) {
  auto file = ReadFile(path);
  if (!file) return std::fprintf(stderr, "qvres: cannot read %s\n", path.c_str()), 1;
  if (IsSigned(*file))
    return std::fprintf(stderr, "qvres: %s is signed; write resources before signing\n", path.c_str()), 1;
  // The pair holds the section's offset and size. The size must match exactly, as the copy below
  // fills kReservedStringsSize bytes.
  auto section = qv::resources::FindReservedStrings(*file);
  if (!section || section->second != qv::resources::kReservedStringsSize)
    return std::fprintf(stderr, "qvres: %s has no reserved string section\n", path.c_str()), 1;

  // The map puts the entries in ascending id order; when an id is given twice, the last text wins.
  std::map<uint16_t, std::u16string> strings;
  for (int i = 0; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    char* end = nullptr;
    unsigned long id = std::strtoul(argv[i], &end, 10);
    // The number must end right at the '=': "12x=a" stops at the x and is refused. "7=" is
    // accepted and stores an empty text.
    if (!eq || end != eq || id == 0 || id > 0xFFFF)
      return std::fprintf(stderr, "qvres: '%s' is not ID=TEXT\n", argv[i]), 1;
    std::u16string text = qv::text::FromUtf8(eq + 1);
    strings[uint16_t(id)] = id == kPackagedPathsId ? ScramblePackagedPaths(text) : text;
  }
  // The header takes 16 bytes: the mark, the capacity and the count. Each entry is an id, a length
  // in UTF-16 units and the units, so 7=Hi adds 07 00 02 00 48 00 69 00 and the table is 24 bytes
  // long.
  std::vector<uint8_t> image = {'Q', 'V', 'S', 'T', 'R', 'T', 'A', 'B'};
  uint32_t capacity = qv::resources::kReservedStringsSize, count = uint32_t(strings.size());
  for (uint32_t v : {capacity, count})
    for (int b = 0; b < 4; ++b) image.push_back(uint8_t(v >> (8 * b)));
  for (const auto& [id, text] : strings) {
    // The length field has 16 bits; a longer text would be cut to a wrong length and shift all
    // entries after it.
    if (text.size() > 0xFFFF) return std::fprintf(stderr, "qvres: string %u is too long\n", id), 1;
    Put16(image, id);
    Put16(image, uint16_t(text.size()));
    for (char16_t c : text) Put16(image, c);
  }
  if (image.size() > capacity) return std::fprintf(stderr, "qvres: the strings do not fit %u bytes\n", capacity), 1;
  // Zeros up to the capacity overwrite what an earlier, longer table left in the section.
  image.resize(capacity, 0);
  std::memcpy(file->data() + section->first, image.data(), image.size());
  return WriteFile(path, *file) ? 0 : (std::fprintf(stderr, "qvres: cannot write %s\n", path.c_str()), 1);
}

int AppendTrailer(const std::string& path, const std::string& kind) {
  if (kind != "DKA" && kind != "HLA") return std::fprintf(stderr, "qvres: trailer kind is DKA or HLA\n"), 1;
  auto file = ReadFile(path);
  if (!file) return std::fprintf(stderr, "qvres: cannot read %s\n", path.c_str()), 1;
  if (IsSigned(*file))
    return std::fprintf(stderr, "qvres: %s is signed; add the trailer before signing\n", path.c_str()), 1;
  std::vector<uint8_t> trailer(512, 0);
  std::memcpy(trailer.data(), "TRL*", 4);
  // Both kinds have three letters, so with the star exactly 4 bytes go to offsets 8 to 11, "DKA*"
  // for example. The rest after the first mark stays zero.
  std::memcpy(trailer.data() + 8, (kind + "*").c_str(), 4);
  file->insert(file->end(), trailer.begin(), trailer.end());
  return WriteFile(path, *file) ? 0 : (std::fprintf(stderr, "qvres: cannot write %s\n", path.c_str()), 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name, the command and the file: "qvres strings a.exe 7=Hi" has argc 4 and
  // passes one argument on.
  if (argc >= 3 && std::strcmp(argv[1], "strings") == 0) return WriteStrings(argv[2], argc - 3, argv + 3);
  if (argc == 4 && std::strcmp(argv[1], "trailer") == 0) return AppendTrailer(argv[2], argv[3]);
  std::fprintf(stderr, "usage: qvres strings FILE ID=TEXT... | qvres trailer FILE DKA|HLA\n");
  // 2 stands for wrong usage, 1 for a step that failed.
  return 2;
}
