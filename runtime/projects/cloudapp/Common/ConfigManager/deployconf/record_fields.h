// The JSON members of a record kept in one table that the record's reader and its writer both
// walk, so that a field cannot be added to one side only. Tables list the members in written
// order; the reader looks each one up by its key.
#pragma once

#include "json_model.h"
#include "settings_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace deployconf::fields {

enum class FieldKind : uint8_t {
  Text,   // a WCHAR array: a string member, cut to the array
  Int,    // a 32-bit integer member
  Flag,   // a BOOL written as true or false
  Port,   // a 16-bit port written as an integer, read as the low 16 bits of one
  Int16,  // a 16-bit signed integer, read as the low 16 bits of one
};

struct FieldSpec {
  std::u16string_view key;
  FieldKind kind;
  size_t offset;     // of the member in its record
  size_t width;      // characters of a text member
  int32_t fallback;  // what a missing integer, flag or port reads as
};

void ReadFields(JsonDoc& doc, const JsonValue* object, std::span<const FieldSpec> table, void* record);
void WriteFields(JsonContainer& object, std::span<const FieldSpec> table, const void* record);

extern const std::span<const FieldSpec> kPackageSettingsFields;
extern const std::span<const FieldSpec> kSigningFields;
extern const std::span<const FieldSpec> kRemoteServerFields;
extern const std::span<const FieldSpec> kServerOptionsFields;
// A project section: its name fields, the fields between OutputDir and the build mode, and those
// after the build mode (the three written around members of their own).
extern const std::span<const FieldSpec> kProjectNameFields;
extern const std::span<const FieldSpec> kProjectHeadFields;
extern const std::span<const FieldSpec> kProjectBodyFields;
extern const std::span<const FieldSpec> kLibraryFields;
extern const std::span<const FieldSpec> kCSharpUIFields;
extern const std::span<const FieldSpec> kIniFileFields;

}  // namespace deployconf::fields
