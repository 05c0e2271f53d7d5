// Module resources: the tables and reserved string sections that modules register, found
// through the module handle.
#include "win32/resources.h"

#include "ansi.h"
#include "module_data.h"
#include "win32/errors.h"
#include "win32/strings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace qv::resources {

using modules::detail::DataKind;

// `count` is the number of entries in the table, not its size in bytes; FindInTables later walks
// exactly that many.
void RegisterTable(const Resource* table, size_t count) {
  modules::detail::Register(DataKind::Resources, table, count);
}

void RegisterReservedStrings(const ReservedStrings* section) {
  modules::detail::Register(DataKind::ReservedStrings, section, 1);
}

void Unregister(const void* tableOrSection) { modules::detail::Unregister(tableOrSection); }

namespace {

// Copying the bytes avoids any alignment demand on the address; the value is taken in the
// machine's own byte order.
uint16_t ReadU16(const unsigned char* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Walks packed entries of a two-byte id, a two-byte length in UTF-16 units and the text without
// terminator. An entry of length 3 takes 4 + 6 = 10 bytes, so the next one starts 10 further on.
// The first match wins, and the view points into the section itself.
std::optional<std::u16string_view> ReservedString(const ReservedStrings& section, UINT id) {
  if (std::memcmp(section.magic, "QVSTRTAB", 8) != 0 || section.capacity != kReservedStringsSize) return std::nullopt;
  const auto* base = reinterpret_cast<const unsigned char*>(&section);
  size_t offset = offsetof(ReservedStrings, entries);
  // The four header bytes must fit before they are read, whatever `count` claims.
  for (uint32_t i = 0; i < section.count && offset + 4 <= kReservedStringsSize; ++i) {
    uint16_t entryId = ReadU16(base + offset);
    size_t length = ReadU16(base + offset + 2);
    size_t text = offset + 4;
    // The next offset depends on this length, so a text running past the end stops the walk
    // instead of being skipped.
    if (text + length * 2 > kReservedStringsSize) break;
    if (entryId == id) return std::u16string_view(reinterpret_cast<const char16_t*>(base + text), length);
    offset = text + length * 2;
  }
  return std::nullopt;
}

// Returns the address of the first accepted entry, in the order the pieces come, or null when none
// matches.
template <typename Visit>
const Resource* FindInTables(HMODULE module, Visit matches) {
  for (const modules::detail::Piece& piece : modules::detail::Find(module, DataKind::Resources)) {
    auto* table = static_cast<const Resource*>(piece.data);
    for (size_t i = 0; i < piece.count; ++i)
      if (matches(table[i])) return &table[i];
  }
  return nullptr;
}

// Reserved sections are searched first, so a string there hides a table entry with the same id.
std::optional<std::u16string_view> FindString(HMODULE module, UINT id) {
  if (id > 0xFFFF) return std::nullopt;
  for (const modules::detail::Piece& piece : modules::detail::Find(module, DataKind::ReservedStrings))
    if (auto text = ReservedString(*static_cast<const ReservedStrings*>(piece.data), id)) return text;
  const Resource* entry = FindInTables(
      module, [&](const Resource& r) { return r.type == RT_STRING_ID && !r.typeName && !r.name && r.id == id; });
  if (!entry) return std::nullopt;
  // `size` counts bytes: 10 bytes make a view of 5 characters.
  return std::u16string_view(static_cast<const char16_t*>(entry->data), entry->size / sizeof(char16_t));
}

// A key is a MAKEINTRESOURCEW number or a text.
bool KeyMatches(LPCWSTR key, WORD id, const WCHAR* name) {
  // A numeric key matches only an entry without a name, and a text key only a named one, ignoring
  // case.
  if (IS_INTRESOURCE(key)) return !name && id == LOWORD(key);
  return name && _wcsicmp(key, name) == 0;
}

}  // namespace
}  // namespace qv::resources

using namespace qv::resources;

extern "C" {

// With `bufferMax` 0 the buffer receives a pointer to the stored text, which need not be
// terminated, so the caller must use the returned length. Otherwise the text is copied, cut to fit
// and terminated; a missing string leaves an empty one and returns 0.
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax < 0) return 0;
  std::optional<std::u16string_view> text = FindString(instance, id);
  if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  if (bufferMax == 0) {
    if (!text) return 0;
    const WCHAR* pointer = text->data();
    std::memcpy(buffer, &pointer, sizeof pointer);  // the buffer need not be pointer-aligned
    return int(text->size());
  }
  // One place is kept for the terminator: with `bufferMax` 4, a five-character text gives 3
  // characters and the zero at index 3.
  size_t count = text ? std::min(text->size(), size_t(bufferMax) - 1) : 0;
  if (count) std::memcpy(buffer, text->data(), count * sizeof(WCHAR));
  buffer[count] = 0;
  return int(count);
}

// The text is converted whole before it is cut, so the limit and the result count ANSI bytes, not
// UTF-16 units. A zero size is refused here, as there is no pointer form.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  std::optional<std::u16string_view> text = FindString(instance, id);
  if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  std::string ansi = text ? qv::kernel::WideToAnsi(*text) : std::string();
  size_t count = std::min(ansi.size(), size_t(bufferMax) - 1);
  std::memcpy(buffer, ansi.data(), count);
  buffer[count] = 0;
  return int(count);
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) return nullptr;
  const Resource* entry = FindInTables(module, [&](const Resource& r) {
    return KeyMatches(type, r.type, r.typeName) && KeyMatches(name, r.id, r.name);
  });
  if (!entry) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  // The handle is simply the entry's address; LoadResource and SizeofResource cast it back and
  // need no module.
  return reinterpret_cast<HRSRC>(const_cast<Resource*>(entry));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!resource) return nullptr;
  return const_cast<void*>(reinterpret_cast<const Resource*>(resource)->data);
}

// LoadResource already returned the data's address, so there is nothing to lock.
LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  return resource ? reinterpret_cast<const Resource*>(resource)->size : 0;
}

// LoadResource allocates nothing, so there is nothing to release.
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
