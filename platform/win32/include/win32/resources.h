// Module resources: string tables, and the raw resources (dialog and menu templates, bitmaps,
// cursors, data) that FindResourceW/LoadResource/LockResource/SizeofResource hand out.
//
// A module carries its resources as compiled-in tables of its own, declared once per table at
// namespace scope in any source file of the module:
//
//   const qv::resources::Resource kResources[] = {
//       QV_STRING(1200, u"Type"),
//       {RT_BITMAP_ID, nullptr, 60, nullptr, kBitmap60, sizeof kBitmap60},
//       {RT_CURSOR_ID, nullptr, 0, u"SPLITH_CURSOR", kSplitH, sizeof kSplitH},
//   };
//   QV_MODULE_RESOURCES(kResources)
//
// The table is found through the module's handle (the handle of the loaded object whose image
// holds it); a module never sees the resources of another module it imports.
//
// Reserved string section. A program whose strings are written after linking (the launcher's
// 1005-1010) reserves a section with QV_RESERVED_STRINGS() in one of its sources. The section
// is named ".qv_strings", is allocated (read-only, mapped with the image), 16-byte aligned and
// exactly kReservedStringsSize bytes long. A build-step tool finds it through the ELF section
// headers (name ".qv_strings": sh_offset and sh_size, which must equal kReservedStringsSize) and
// overwrites it in place, so the file size does not change; a signature must be added after the
// tool has run. Layout, all numbers little-endian:
//
//   offset 0   8 bytes  magic "QVSTRTAB"
//   offset 8   u32      capacity: the section size in bytes (kReservedStringsSize)
//   offset 12  u32      count of entries
//   offset 16  entries, one after another, each:
//                u16  string id
//                u16  length in UTF-16 code units (no terminator stored)
//                u16  text[length]
//   the bytes after the last entry are zero.
//
// As linked, the section holds the magic, the capacity, count 0 and zeros. The reader checks the
// magic and the capacity and ignores an entry (and every later one) that would reach past the
// capacity. The first entry of an id wins. LoadStringW looks at a module's reserved strings
// before its tables.
#pragma once
#include "win32/modules.h"
#include "win32/types.h"

#include <iterator>

#define RT_CURSOR_ID 1
#define RT_BITMAP_ID 2
#define RT_ICON_ID 3
#define RT_MENU_ID 4
#define RT_DIALOG_ID 5
#define RT_STRING_ID 6
#define RT_RCDATA_ID 10
#define RT_GROUP_CURSOR_ID 12
#define RT_GROUP_ICON_ID 14
#define RT_CURSOR MAKEINTRESOURCEW(RT_CURSOR_ID)
#define RT_BITMAP MAKEINTRESOURCEW(RT_BITMAP_ID)
#define RT_ICON MAKEINTRESOURCEW(RT_ICON_ID)
#define RT_MENU MAKEINTRESOURCEW(RT_MENU_ID)
#define RT_DIALOG MAKEINTRESOURCEW(RT_DIALOG_ID)
#define RT_STRING MAKEINTRESOURCEW(RT_STRING_ID)
#define RT_RCDATA MAKEINTRESOURCEW(RT_RCDATA_ID)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(RT_GROUP_CURSOR_ID)
#define RT_GROUP_ICON MAKEINTRESOURCEW(RT_GROUP_ICON_ID)

extern "C" {
// Windows semantics: answers the length copied (without the terminator), cutting the text to
// bufferMax - 1 characters; bufferMax 0 stores a read-only pointer to the text (not terminated)
// in *buffer and answers its full length; 0 when the module has no such string. NULL instance
// names the executable.
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
// The text in the ANSI code page, cut to bufferMax - 1 bytes; bufferMax must be positive.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
// Names and types are MAKEINTRESOURCEW numbers or texts (matched ignoring case).
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);
}

namespace qv::resources {

// One resource: a kind (a RT_ number, or a type name), an id or a name, and its bytes.
// A string (RT_STRING_ID) holds its UTF-16 text without terminator.
struct Resource {
  WORD type;              // RT_*_ID; 0 when typeName names the type
  const WCHAR* typeName;  // custom type name, or nullptr
  WORD id;                // numeric id; 0 when name names the resource
  const WCHAR* name;      // resource name, or nullptr
  const void* data;
  DWORD size;  // bytes
};

inline constexpr size_t kReservedStringsSize = 40960;

struct ReservedStrings {
  char magic[8];
  uint32_t capacity;
  uint32_t count;
  unsigned char entries[kReservedStringsSize - 16];
};
static_assert(sizeof(ReservedStrings) == kReservedStringsSize);

void RegisterTable(const Resource* table, size_t count);
void RegisterReservedStrings(const ReservedStrings* section);
void Unregister(const void* tableOrSection);

}  // namespace qv::resources

#define QV_STRING(id, text) \
  qv::resources::Resource { RT_STRING_ID, nullptr, id, nullptr, text, sizeof(text) - sizeof(WCHAR) }

#define QV_MODULE_RESOURCES(table)                                                                  \
  QV_AT_MODULE_LOAD(QvResourcesRegistration, qv::resources::RegisterTable(table, std::size(table)), \
                    qv::resources::Unregister(table))

#define QV_RESERVED_STRINGS()                                                                                    \
  __attribute__((section(".qv_strings"), used,                                                                   \
                 aligned(16))) static const qv::resources::ReservedStrings qv_reserved_strings = {               \
      {'Q', 'V', 'S', 'T', 'R', 'T', 'A', 'B'}, qv::resources::kReservedStringsSize, 0, {}};                     \
  QV_AT_MODULE_LOAD(QvReservedStringsRegistration, qv::resources::RegisterReservedStrings(&qv_reserved_strings), \
                    qv::resources::Unregister(&qv_reserved_strings))
