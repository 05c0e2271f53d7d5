// The value rules every settings format shares: how JSON values become fixed record fields and
// back, and the zero-filled nodes of the records' lists.
#pragma once

#include "json_model.h"
#include "json_values.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

struct CountedString;

namespace deployconf::fields {

// A pointer kept at an offset that is not a multiple of 8; reached through memcpy only.
template <class T>
struct Unaligned {
  unsigned char bytes[sizeof(T)];
  T get() const {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  void set(T value) { std::memcpy(bytes, &value, sizeof value); }
};

// The text of a fixed field up to its NUL (or its width, should the NUL be missing).
template <size_t N>
std::u16string_view View(const WCHAR (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return {field, n};
}

// Copies at most N - 1 characters and a NUL.
void CopyText(WCHAR* field, size_t width, std::u16string_view text);
template <size_t N>
void SetText(WCHAR (&field)[N], std::u16string_view text) {
  CopyText(field, N, text);
}

using values::ForEachEntry;
using values::IsTrue;
using values::Member;

// The value when it is exactly an object, else null (read as an object without members).
const JsonValue* FindObject(JsonDoc& doc, const JsonValue* object, std::u16string_view key);

// A 32-bit JSON integer gives its low 32 bits; no value gives the fallback; anything else 0.
int32_t IntValue(const JsonValue* value, int32_t fallback);
// JSON true gives 1, false 0, anything else (or no value) the fallback.
BOOL FlagValue(const JsonValue* value, BOOL fallback);

void TextValue(const JsonValue* value, WCHAR* field, size_t width, std::u16string_view fallback);

template <size_t N>
void ReadText(JsonDoc& doc, const JsonValue* object, std::u16string_view key, WCHAR (&field)[N],
              std::u16string_view fallback = {}) {
  TextValue(Member(doc, object, key), field, N, fallback);
}
inline int32_t ReadInt(JsonDoc& doc, const JsonValue* object, std::u16string_view key, int32_t fallback = 0) {
  return IntValue(Member(doc, object, key), fallback);
}
inline BOOL ReadFlag(JsonDoc& doc, const JsonValue* object, std::u16string_view key, BOOL fallback = 0) {
  return FlagValue(Member(doc, object, key), fallback);
}
// true gives 0, false 1, anything else the fallback.
inline BOOL ReadInvertedFlag(JsonDoc& doc, const JsonValue* object, std::u16string_view key, BOOL fallback) {
  return 1 - FlagValue(Member(doc, object, key), 1 - fallback);
}

// A version object's four numbers, in the record's width.
template <class Number>
void ReadVersionNumbers(JsonDoc& doc, const JsonValue* o, Number& major, Number& minor, Number& build,
                        Number& revision) {
  major = Number(ReadInt(doc, o, u"Major"));
  minor = Number(ReadInt(doc, o, u"Minor"));
  build = Number(ReadInt(doc, o, u"Build"));
  revision = Number(ReadInt(doc, o, u"Revision"));
}

// A zero-filled plain node from the library's allocator (free() releases it).
template <class Node>
Node* NewNode() {
  void* block = std::calloc(1, sizeof(Node));
  if (!block) throw std::bad_alloc();
  return static_cast<Node*>(block);
}

// Frees a singly linked list whose nodes begin with their next pointer.
template <class Node>
void FreeList(Node* node) {
  while (node) {
    Node* next = node->next;
    std::free(node);
    node = next;
  }
}

// Builds a list node by node at its tail; the unfinished list is freed when an exception leaves.
template <class Node, void (*Free)(Node*) = FreeList<Node>>
class ListBuilder {
 public:
  ListBuilder() = default;
  ListBuilder(const ListBuilder&) = delete;
  ListBuilder& operator=(const ListBuilder&) = delete;
  ~ListBuilder() { Free(first_); }
  Node* Append() {
    Node* node = NewNode<Node>();
    *tail_ = node;
    tail_ = &node->next;
    return node;
  }
  Node* Take() {
    Node* first = first_;
    first_ = nullptr;
    tail_ = &first_;
    return first;
  }

 private:
  Node* first_ = nullptr;
  Node** tail_ = &first_;
};

// (3 - type) remainder 3, the signing option of a signing type; 0 where that would be negative.
inline int32_t SignOptionOfType(int32_t type) {
  const int64_t option = (3 - int64_t(type)) % 3;
  return option < 0 ? 0 : int32_t(option);
}

// The C run time's decimal text-to-integer reading: blanks, a sign, digits up to the first other;
// beyond 32 bits the nearest limit.
int32_t DecimalValue(std::u16string_view text);
// "%d" as wide text.
std::u16string DecimalText(int32_t number);

// A port held as decimal text: a missing key gives 80, a 32-bit integer its low 16 bits, else 0.
template <size_t N>
void ReadPortText(JsonDoc& doc, const JsonValue* object, std::u16string_view key, WCHAR (&field)[N]) {
  SetText(field, DecimalText(uint16_t(ReadInt(doc, object, key, 80))));
}

// The characters of a counted string; the empty text for none.
std::u16string_view CountedText(const CountedString* counted);
// Frees the old block; a non-empty text gets a new one (the slot stays null when that fails).
bool SetCountedText(CountedString** slot, std::u16string_view text);

}  // namespace deployconf::fields
