// The environment's property items and text handles, as the database interfaces' editors use them.
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "qvbase.h"
#include "qvbase_db.h"

namespace {

// Provides reference-counted property items and text handles that carry their length, both in
// memory from HostAlloc. CreatePropertyItem builds an item in place with one reference,
// StorePropertyItems adds a reference for each item it hands to a target, and the last Release
// destroys the item. Text handles have no count and end with FreeStringHandle.
class PropertyItem final : public IQvPropertyItem {
 public:
  PropertyItem(LONG kind, LPCWSTR name, LPCWSTR descriptor)
      : kind_(kind), name_(name ? name : u""), descriptor_(descriptor ? descriptor : u"") {}
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) {
      // The memory came from HostAlloc, so the destructor is called by hand and HostFree takes the
      // block; delete would use the wrong allocator.
      this->~PropertyItem();
      HostFree(this);
    }
    return left;
  }
  // Null means that no value is set, unlike an empty text. The pointer holds until the next
  // SetValue or the final Release.
  const WCHAR* GetValue() override { return hasValue_ ? value_.c_str() : nullptr; }
  void SetValue(const WCHAR* text) override {
    hasValue_ = text != nullptr;
    value_ = text ? text : u"";
  }
  void SetChoices(const WCHAR* choices, const WCHAR* current) override {
    choices_ = choices ? choices : u"";
    SetValue(current);
  }
  LONG Kind() override { return kind_; }
  const WCHAR* Name() override { return name_.c_str(); }
  const WCHAR* Descriptor() override { return descriptor_.c_str(); }
  const WCHAR* Choices() override { return choices_.c_str(); }

 private:
  ~PropertyItem() = default;
  std::atomic<ULONG> references_{1};
  LONG kind_;
  std::u16string name_, descriptor_, value_, choices_;
  bool hasValue_ = false;
};

}  // namespace

struct QvString {
  size_t length;
  WCHAR text[1];
};

extern "C" {

IQvPropertyItem* WINAPI CreatePropertyItem(LONG kind, LPCWSTR name, LPCWSTR descriptor) {
  void* memory = HostAlloc(sizeof(PropertyItem));
  return memory ? new (memory) PropertyItem(kind, name, descriptor) : nullptr;
}

BOOL WINAPI StorePropertyItems(IQvPropertyTarget* target, IQvPropertyItem* const* items, int count) {
  if (!target) return FALSE;
  for (int i = 0; items && i < count; ++i) {
    if (!items[i]) continue;
    // The reference is added before the hand-over, so the caller's own reference remains the
    // caller's to release.
    items[i]->AddRef();
    target->AddItem(items[i]);
  }
  return TRUE;
}

QvStringHandle WINAPI CreateStringHandle(LPCWSTR text) {
  size_t length = text ? qv::text::Length(text) : 0;
  // QvString already holds one WCHAR, which serves the terminator, so a text of 5 characters adds
  // room for just 5 more.
  auto* handle = static_cast<QvString*>(HostAlloc(sizeof(QvString) + length * sizeof(WCHAR)));
  if (!handle) return nullptr;
  handle->length = length;
  if (length) std::memcpy(handle->text, text, length * sizeof(WCHAR));
  handle->text[length] = 0;
  return handle;
}

LPCWSTR WINAPI StringHandleText(QvStringHandle handle) { return handle ? handle->text : u""; }

void WINAPI FreeStringHandle(QvStringHandle handle) { HostFree(handle); }

}  // extern "C"
