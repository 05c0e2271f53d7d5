// Stand-in for the data-presentation engine: its two interfaces over the test's DataObject.
#include "qvgrid.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace qv::grid {
namespace {

using Slot = void (*)();
using Object = DataObject*;

LONG unusedCalls = 0;

struct Interface {
  const Slot* slots;
};

LONG_PTR Unused() {
  ++unusedCalls;
  return 0;
}

// Called through the object's first slot with the object's address.
void Release(void* self) { delete static_cast<Interface*>(self); }

std::u16string Property(const DataObject& o, const std::u16string& property) {
  if (property == u"gridform.column.count") {
    const std::string n = std::to_string(o.columns.size());
    return std::u16string(n.begin(), n.end());
  }
  // "#<n>.name"
  if (property.size() > 6 && property[0] == u'#' && property.ends_with(u".name")) {
    size_t v = 0;
    for (size_t i = 1; i < property.size() - 5; ++i) v = v * 10 + size_t(property[i] - u'0');
    if (v >= 1 && v <= o.columns.size()) return o.columns[v - 1].name;
  }
  return u"";
}

LONG Describe(Interface*, Object o, const WCHAR* property, const WCHAR** answer) {
  o->described = Property(*o, property ? property : u"");
  *answer = o->described.c_str();
  return 1;
}

const std::u16string* Value(const DataObject& o, LONG row, WORD column) {
  if (column < 1 || column > o.columns.size() || row < 1 || row > o.rows) return nullptr;
  const Column& c = o.columns[column - 1];
  return size_t(row) <= c.values.size() ? &c.values[size_t(row) - 1] : nullptr;
}

LONG GetColumnValueText(Interface*, Object o, LONG row, WORD column, WCHAR* buffer, WORD capacity, LONG_PTR,
                        LONG_PTR, LONG* status) {
  const std::u16string* value = Value(*o, row, column);
  const size_t n = value && capacity ? std::min<size_t>(value->size(), capacity - 1) : 0;
  if (capacity) {
    std::copy_n(value ? value->data() : u"", n, buffer);
    buffer[n] = 0;
  }
  if (status) *status = value ? 0 : -1;
  return 0;
}

LONG GetRowCount(Interface*, Object o, LONG* rows) {
  *rows = o->rows;
  return 0;
}

LONG GetColumnHandle(Interface*, Object o, WORD column, void** value) {
  *value = column >= 1 && column <= o->columns.size() ? &o->columns[column - 1] : nullptr;
  return 0;
}

LONG RaiseEvent(Interface*, Object o, LONG number, LONG* answer) {
  o->events.push_back({number, o->arguments});
  o->arguments.clear();
  if (answer) *answer = o->answer ? o->answer(number, o->events.back().arguments) : 0;
  return 0;
}

LONG GetObjectWindow(Interface*, Object o, HWND* window) {
  *window = o->objectWindow;
  return 0;
}

LONG GetPrintSpec(Interface*, Object o, BYTE* spec) {
  std::copy(o->printSpec.begin(), o->printSpec.end(), spec);
  return 0;
}

LONG PrintPagesDone(Interface*, Object o) {
  ++o->printPagesDone;
  return 0;
}

LONG SetObjectMargins(Interface*, Object o, LONG left, LONG right, LONG top, LONG bottom) {
  o->margins = {left, right, top, bottom};
  return 0;
}

LONG SetObjectPreview(Interface*, Object o, LONG on) {
  o->previews.push_back(on);
  return 0;
}

LONG SetEventArgInt(Interface*, Object o, LONG index, LONG_PTR value, LONG* status) {
  if (index < 0) return 0;
  if (o->arguments.size() <= size_t(index)) o->arguments.resize(size_t(index) + 1);
  o->arguments[size_t(index)] = value;
  if (status) *status = 1;
  return 0;
}

LONG EnterMessage(Interface*, Object o, void*, LONG* busy) {
  *busy = o->busy ? 1 : 0;
  return 0;
}

LONG LeaveMessage(Interface*, Object, void*) { return 0; }

LONG CheckRow(Interface*, Object o, LONG row, LONG* check) {
  *check = row == o->refusedRow ? -1 : 0;
  return 0;
}

LONG DefaultMessage(Interface*, Object o, UINT, WPARAM, LPARAM, LRESULT* result) {
  *result = o->defaultAnswer;
  return 0;
}

LONG GetColumnValueLength(Interface*, Object o, LONG row, WORD column, LONG_PTR, LONG_PTR, LONG* length) {
  const std::u16string* value = Value(*o, row, column);
  *length = value ? LONG(value->size()) : 0;
  return 0;
}

template <typename F>
Slot AsSlot(F f) {
  return reinterpret_cast<Slot>(f);
}

template <size_t N>
std::array<Slot, N> Table(std::initializer_list<std::pair<size_t, Slot>> own) {
  std::array<Slot, N> slots;
  slots.fill(AsSlot(&Unused));
  slots[kRelease] = AsSlot(&Release);
  for (const auto& [slot, function] : own) slots[slot] = function;
  return slots;
}

const std::array<Slot, kSemanticSlots>& SemanticTable() {
  static const auto table = Table<kSemanticSlots>({{kDescribe, AsSlot(&Describe)},
                                                   {kGetColumnValueText, AsSlot(&GetColumnValueText)},
                                                   {kGetRowCount, AsSlot(&GetRowCount)},
                                                   {kGetColumnHandle, AsSlot(&GetColumnHandle)},
                                                   {kRaiseEvent, AsSlot(&RaiseEvent)},
                                                   {kSetEventArgInt, AsSlot(&SetEventArgInt)},
                                                   {kEnterMessage, AsSlot(&EnterMessage)},
                                                   {kLeaveMessage, AsSlot(&LeaveMessage)},
                                                   {kCheckRow, AsSlot(&CheckRow)},
                                                   {kDefaultMessage, AsSlot(&DefaultMessage)},
                                                   {kGetObjectWindow, AsSlot(&GetObjectWindow)},
                                                   {kGetPrintSpec, AsSlot(&GetPrintSpec)},
                                                   {kPrintPagesDone, AsSlot(&PrintPagesDone)},
                                                   {kSetObjectMargins, AsSlot(&SetObjectMargins)},
                                                   {kSetObjectPreview, AsSlot(&SetObjectPreview)}});
  return table;
}

const std::array<Slot, kExternalSlots>& ExternalTable() {
  static const auto table = Table<kExternalSlots>({{kGetColumnValueLength, AsSlot(&GetColumnValueLength)}});
  return table;
}

}  // namespace

LONG UnusedSlotCalls() { return unusedCalls; }

}  // namespace qv::grid

void* CreateSemanticFunctions() { return new (std::nothrow) qv::grid::Interface{qv::grid::SemanticTable().data()}; }
void* CreateExternalFunctions() { return new (std::nothrow) qv::grid::Interface{qv::grid::ExternalTable().data()}; }

LRESULT CALLBACK GridformWndProc(HWND window, UINT message, WPARAM, LPARAM) {
  auto* object = reinterpret_cast<qv::grid::DataObject*>(GetWindowLongPtrW(window, 0));
  return message == 1320 && object ? object->rows : 0;
}
