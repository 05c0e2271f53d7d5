// Member reads the format readers share: a member's value, texts, flags, 32-bit integers and the
// entries of a list given as an array or as an object.
#pragma once

#include "json_model.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace deployconf::values {

// Null when the member is absent or the object is not one.
inline JsonValue* Member(JsonDoc& doc, const JsonValue* object, std::u16string_view name) {
  uint32_t index = 0;
  if (doc.FindMember(object, name, &index) != 1) return nullptr;
  return &object->Members()[index].value;
}

// The text of a string member; the empty text for anything else.
inline std::u16string Text(JsonDoc& doc, const JsonValue* object, std::u16string_view name) {
  const WCHAR* text = u"";
  doc.TryGetString(object, name, &text);
  return text;
}

inline bool IsTrue(const JsonValue* value) { return value && value->Flags() == jsonflags::kTrue; }
inline bool IsBool(const JsonValue* value) {
  return value && (value->Flags() == jsonflags::kTrue || value->Flags() == jsonflags::kFalse);
}

inline bool IsInt32(const JsonValue* value) { return value && value->Flags() == jsonflags::kInt32; }

// An integer in the signed or the unsigned 32-bit range gives its 32-bit pattern.
inline bool Get32Bits(const JsonValue* value, uint32_t* bits) {
  if (!value || (value->Flags() != jsonflags::kInt32 && value->Flags() != jsonflags::kUint32)) return false;
  *bits = value->Uint32();
  return true;
}

inline int32_t Int32Or(const JsonValue* value, int32_t fallback) { return IsInt32(value) ? value->Int32() : fallback; }

// Entry i of a list: element i of an array or member value i of an object; null past the end
// and for any other value.
inline const JsonValue* EntryAt(const JsonValue* list, uint32_t i) {
  if (!list) return nullptr;
  if (list->Flags() == jsonflags::kArray) return i < list->Count() ? &list->Elements()[i] : nullptr;
  if (list->IsObject()) return i < list->Count() ? &list->Members()[i].value : nullptr;
  return nullptr;
}

// Calls f with each entry of a list.
template <class F>
void ForEachEntry(const JsonValue* list, F f) {
  for (uint32_t i = 0; const JsonValue* entry = EntryAt(list, i); ++i) f(entry);
}

}  // namespace deployconf::values
