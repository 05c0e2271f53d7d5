/*
 * Turns JSON values and wide text into fixed-width fields, 32-bit numbers, flags and counted
 * strings, and turns numbers and counted strings back into text. Missing or mistyped JSON ends in
 * a fallback or 0 instead of an error, so callers read a record field by field without checks. The
 * functions share no state; SetCountedText alone manages a block, which its slot owns.
 */
#include "field_rules.h"

#include "deployconf.h"

#include <algorithm>

namespace deployconf::fields {

void CopyText(WCHAR* field, size_t width, std::u16string_view text) {
  // The width counts the NUL and must be at least 1, since width - 1 would wrap for 0. With width
  // 4, "abcdef" is stored as "abc".
  const size_t n = text.size() < width - 1 ? text.size() : width - 1;
  if (n) std::memcpy(field, text.data(), n * sizeof(WCHAR));
  field[n] = 0;
}

const JsonValue* FindObject(JsonDoc& doc, const JsonValue* object, std::u16string_view key) {
  const JsonValue* value = Member(doc, object, key);
  return value && value->IsObject() ? value : nullptr;
}

int32_t IntValue(const JsonValue* value, int32_t fallback) {
  if (!value) return fallback;
  const uint16_t flags = value->Flags();
  return flags == jsonflags::kInt32 || flags == jsonflags::kUint32 ? value->Int32() : 0;
}

BOOL FlagValue(const JsonValue* value, BOOL fallback) {
  if (!value) return fallback;
  if (value->Flags() == jsonflags::kTrue) return 1;
  if (value->Flags() == jsonflags::kFalse) return 0;
  return fallback;
}

void TextValue(const JsonValue* value, WCHAR* field, size_t width, std::u16string_view fallback) {
  CopyText(field, width, value && value->IsText() ? value->Text() : fallback);
}

int32_t DecimalValue(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Out of range saturates, as the run time's conversion does, rather than wrapping.
  const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
  uint64_t number = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Clamping at each digit keeps the product inside 64 bits however long the text is. 2147483648
    // becomes 2147483647, but after a minus sign it is kept whole.
    number = std::min(limit, number * 10 + uint64_t(text[i] - u'0'));
  }
  return negative ? int32_t(-int64_t(number)) : int32_t(number);
}

std::u16string DecimalText(int32_t number) {
  std::u16string text;
  // Negating as unsigned gives INT32_MIN its magnitude 2147483648, which int32_t cannot hold.
  uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
  do {
    text.insert(text.begin(), char16_t(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (number < 0) text.insert(text.begin(), u'-');
  return text;
}

std::u16string_view CountedText(const CountedString* counted) {
  if (!counted) return u"";
  return {counted->Text(), size_t(counted->count)};
}

bool SetCountedText(CountedString** slot, std::u16string_view text) {
  // The old block goes first, so text must not point into it.
  std::free(*slot);
  *slot = nullptr;
  if (text.empty()) return false;
  // Four bytes of count, two per character and six zero bytes that end the text: "ab" takes 14.
  auto* block = static_cast<unsigned char*>(std::calloc(1, 2 * text.size() + 10));
  if (!block) return false;
  const int32_t count = int32_t(text.size());
  std::memcpy(block, &count, sizeof count);
  std::memcpy(block + 4, text.data(), 2 * text.size());
  *slot = reinterpret_cast<CountedString*>(block);
  return true;
}

}  // namespace deployconf::fields
