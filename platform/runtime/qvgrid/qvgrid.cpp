// Stand-in for the data-presentation engine: its two interfaces over the test's DataObject.
#include "qvgrid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace qv::grid {
namespace {

using Slot = void (*)();
using Object = DataObject*;

// One count for the objects of both interfaces. Nothing here sets it back, so a test should
// compare readings taken before and after.
LONG unusedCalls = 0;

// Holds no data of its own: the operations get the DataObject as an argument, so releasing an
// interface leaves the test's data alone.
struct Interface {
  const Slot* slots;
};

// Fills the slots without an operation. It reads no arguments and writes no outputs, so a caller's
// output variables keep their old values.
LONG_PTR Unused() {
  ++unusedCalls;
  return 0;
}

// Called through the object's first slot with the object's address.
void Release(void* self) { delete static_cast<Interface*>(self); }

// Fixed names are tried first, then column names by number, then the test's own properties, so a
// property given under a fixed name is not reached.
std::u16string Property(const DataObject& o, const std::u16string& property) {
  if (property == u"gridform.pointer") return o.pointer;
  if (property == u"gridform.column.count") {
    const std::string n = std::to_string(o.columns.size());
    return std::u16string(n.begin(), n.end());
  }
  // "#<n>.name"
  if (property.size() > 6 && property[0] == u'#' && property.ends_with(u".name")) {
    // The digits lie between '#' and the five characters of ".name": "#12.name" gives 1, then 1 *
    // 10 + 2 = 12, and so columns[11]. A number beyond the columns falls through to the given
    // properties.
    size_t v = 0;
    for (size_t i = 1; i < property.size() - 5; ++i) v = v * 10 + size_t(property[i] - u'0');
    if (v >= 1 && v <= o.columns.size()) return o.columns[v - 1].name;
  }
  const auto given = o.properties.find(property);
  return given == o.properties.end() ? u"" : given->second;
}

LONG Describe(Interface*, Object o, const WCHAR* property, const WCHAR** answer) {
  // Kept apart from the text of the other operations, so the answer stays valid until the next
  // Describe even when column texts are read in between.
  o->described = Property(*o, property ? property : u"");
  *answer = o->described.c_str();
  return 1;
}

// Rows and columns count from 1. Null means there is no value: with rows = 3 and two values in the
// column, row 2 gives values[1] and row 3 gives null. Values beyond rows stay hidden too.
const std::u16string* Value(const DataObject& o, LONG row, WORD column) {
  if (column < 1 || column > o.columns.size() || row < 1 || row > o.rows) return nullptr;
  const Column& c = o.columns[column - 1];
  return size_t(row) <= c.values.size() ? &c.values[size_t(row) - 1] : nullptr;
}

LONG GetColumnValueText(Interface*, Object o, LONG row, WORD column, WCHAR* buffer, WORD capacity, LONG_PTR, LONG_PTR,
                        LONG* status) {
  const std::u16string* value = Value(*o, row, column);
  // The capacity includes the terminator, so "abcdef" with capacity 4 becomes "abc" and the status
  // is still 0. A capacity of 0 must not reach the subtraction, and the buffer is then left
  // untouched.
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

// The handle points into the columns vector, so it holds only until the test adds or removes
// columns in a way that moves them.
LONG GetColumnHandle(Interface*, Object o, WORD column, void** value) {
  *value = column >= 1 && column <= o->columns.size() ? &o->columns[column - 1] : nullptr;
  return 0;
}

LONG RaiseEvent(Interface*, Object o, LONG number, LONG* answer) {
  // The arguments are logged before they are cleared; clearing them keeps them out of the next
  // event. The callback then reads the logged copy.
  o->events.push_back({number, o->arguments});
  o->arguments.clear();
  // Without an answer pointer the event is still logged, but the callback is not asked.
  if (answer) *answer = o->answer ? o->answer(number, o->events.back().arguments) : 0;
  return 0;
}

LONG GetObjectWindow(Interface*, Object o, HWND* window) {
  *window = o->objectWindow;
  return 0;
}

// No length is passed: the caller's record must have room for all 90 bytes of printSpec.
LONG GetPrintSpec(Interface*, Object o, BYTE* settings) {
  std::copy(o->printSpec.begin(), o->printSpec.end(), settings);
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
  // A negative index leaves the status unset, so a caller sees failure only if it cleared the
  // status first.
  if (index < 0) return 0;
  // Arguments may arrive in any order: setting index 2 first gives {0, 0, value}, and the zeros
  // are filled in by later calls.
  if (o->arguments.size() <= size_t(index)) o->arguments.resize(size_t(index) + 1);
  o->arguments[size_t(index)] = value;
  if (status) *status = 1;
  return 0;
}

LONG SetObjectUnit(Interface*, Object o, LONG unit) {
  o->unit = unit;
  return 0;
}

LONG EnterMessage(Interface*, Object o, void*, LONG* busy) {
  *busy = o->busy ? 1 : 0;
  return 0;
}

// Nothing to undo: EnterMessage only reports the test's busy switch and keeps no count of open
// messages.
LONG LeaveMessage(Interface*, Object, void*) { return 0; }

// Only the refused row fails; rows beyond the row count pass. As refusedRow starts at 0, row 0 is
// refused until a test chooses another.
LONG CheckRow(Interface*, Object o, LONG row, LONG* check) {
  *check = row == o->refusedRow ? -1 : 0;
  return 0;
}

LONG ResolveRow(Interface*, Object o, LONG row, LONG* resolved) {
  *resolved = row == o->refusedRow ? -1 : row;
  return 0;
}

LONG DefaultMessage(Interface*, Object o, UINT message, WPARAM, LPARAM, LRESULT* result) {
  // Presence in the map decides, so a scripted answer of 0 is given as such and not replaced by
  // the default.
  const auto answer = o->answers.find(message);
  *result = answer == o->answers.end() ? o->defaultAnswer : answer->second;
  return 0;
}

// The length leaves out the terminator, so a buffer for GetColumnValueText needs one more. A
// missing value and an empty one both give 0; only that operation's status tells them apart.
LONG GetColumnValueLength(Interface*, Object o, LONG row, WORD column, LONG_PTR, LONG_PTR, LONG* length) {
  const std::u16string* value = Value(*o, row, column);
  *length = value ? LONG(value->size()) : 0;
  return 0;
}

// The text answer of an operation, kept by the object until its next one.
const WCHAR* Answer(DataObject& o, const std::u16string& text) {
  // One buffer serves GetColumnText, EvaluateCompute, GetColumnEditInfo and Modify: a call of any
  // of them ends the life of the pointer given by the one before.
  o.text = text;
  return o.text.c_str();
}

LONG GetColumnText(Interface*, Object o, void*, WORD column, LONG rowIndex, LONG* colour, const WCHAR** text) {
  // The row index counts from 0 but Value counts from 1. A value that is not null also proves the
  // column number valid for the colour lookup below.
  const std::u16string* value = Value(*o, rowIndex + 1, column);
  *colour = value ? LONG(o->columns[column - 1].colour) : 0;
  *text = Answer(*o, value ? *value : u"");
  return 0;
}

LONG EvaluateCompute(Interface*, Object o, const ComputeItem* item, LONG rowIndex, LONG_PTR, const WCHAR** value) {
  // The conditional makes a temporary copy, and binding it to the const reference keeps it alive
  // until the function returns.
  const std::u16string& e = item ? item->expression : std::u16string();
  std::u16string result;
  // The size check keeps a lone quote, which is both first and last character, from being taken
  // for a quoted text.
  if (e.size() >= 2 && e.front() == u'"' && e.back() == u'"') {
    result = e.substr(1, e.size() - 2);
  } else {
    // The search does not stop at a match, so of columns with the same name the last one decides.
    for (size_t c = 0; c < o->columns.size(); ++c)
      if (o->columns[c].name == e) {
        const std::u16string* v = Value(*o, rowIndex + 1, WORD(c + 1));
        result = v ? *v : u"";
      }
  }
  *value = Answer(*o, result);
  return 0;
}

LONG GetColumnEditInfo(Interface*, Object o, LONG column, const WCHAR** value) {
  // The range checks must come before the lookup. Null tells the caller that the column has no
  // value for a new row, which differs from a value that is an empty text.
  const bool known = column >= 1 && size_t(column) <= o->columns.size() && o->columns[size_t(column) - 1].newRowValue;
  *value = known ? Answer(*o, *o->columns[size_t(column) - 1].newRowValue) : nullptr;
  return 0;
}

LONG SetColumnData(Interface*, Object o, LONG row, WORD column, const WCHAR* value, Item*, LONG flag1, LONG flag2,
                   LONG* changed) {
  const std::u16string text = value ? value : u"";
  // The call is logged even when the column or row is out of range and no value is stored.
  o->stored.push_back({row, column, text, {flag1, flag2}});
  if (column >= 1 && column <= o->columns.size() && row >= 1) {
    std::vector<std::u16string>& values = o->columns[column - 1].values;
    // Storing row 4 in a column with one value adds empty rows 2 and 3. The row count does not
    // change, so a row beyond it stays unreadable until rows grows.
    if (values.size() < size_t(row)) values.resize(size_t(row));
    values[size_t(row) - 1] = text;
  }
  *changed = o->changedAnswer;
  return 0;
}

// The collection's item of column `column` (from 1), null beyond it.
const Item* ItemOfColumn(const Item* collection, LONG column) {
  for (LONG c = 1; collection && c < column; ++c) collection = collection->next;
  // For a column below 1 the loop does not run and collection is still the first item, so this
  // check is what makes the answer null.
  return column >= 1 ? collection : nullptr;
}

LONG GetItemName(Interface*, const Item* collection, LONG column, const WCHAR** name) {
  const Item* item = ItemOfColumn(collection, column);
  *name = item ? item->name.c_str() : nullptr;
  return 0;
}

LONG GetItemState(Interface*, const Item* collection, LONG column, LONG* state) {
  const Item* item = ItemOfColumn(collection, column);
  *state = item ? item->state : 0;
  return 0;
}

LONG GetItemFlag(Interface*, const Item* item, LONG* flag) {
  *flag = item ? item->flag : 0;
  return 0;
}

template <typename T>
void Put(BYTE* record, size_t offset, T value) {
  // Copied bytewise because offsets such as 20 are not aligned for a pointer. The type of the
  // value decides how many bytes are written, so the fields must keep their exact types.
  std::memcpy(record + offset, &value, sizeof value);
}

// Bytes 12 to 19 are not written and keep what the caller had there. A null item leaves the whole
// record as it was, with the same answer of 0.
LONG GetItemInfo(Interface*, Object, const Item* item, BYTE* record) {
  if (!item) return 0;
  Put(record, 0, item->name.c_str());
  Put(record, 8, item->attributes);
  Put(record, 10, item->width);
  Put(record, 20, item->hostValue);
  return 0;
}

LONG GetComputeInfo(Interface*, Object, const ComputeItem* item, BYTE* record) {
  if (!item) return 0;
  Put(record, 0, item->name.c_str());
  Put(record, 8, item->expression.c_str());
  Put(record, 16, item->attributes);
  Put(record, 18, item->width);
  Put(record, 20, item);
  Put(record, 28, item->hostValue);
  return 0;
}

template <typename T>
LONG Next(Interface*, const T* item, const T** next) {
  *next = item ? item->next : nullptr;
  return 0;
}

LONG SetEventArgColumn(Interface* self, Object o, LONG index, Item*, WORD column, LONG* status) {
  // Only the column number is kept; the item collection is dropped, so a test sees the argument as
  // a plain integer.
  return SetEventArgInt(self, o, index, LONG_PTR(column), status);
}

LONG GetRowsOnDemand(Interface*, Object o, LONG* on) {
  *on = o->rowsOnDemand ? 1 : 0;
  return 0;
}

// Takes the container window instead of the object, and finds the object in its window long 0.
LONG RetrieveMoreRows(Interface*, HWND container, LONG* more) {
  auto* o = reinterpret_cast<DataObject*>(GetWindowLongPtrW(container, 0));
  *more = o && o->pendingRows > 0;
  // Runs after the answer is taken, since it empties pendingRows: 10 rows with 5 pending give 15
  // and an answer of 1, and the next call adds none and answers 0.
  if (o) o->rows += std::exchange(o->pendingRows, 0);
  return 0;
}

LONG SetPrintSpec(Interface*, Object o, const BYTE* settings) {
  std::copy_n(settings, o->printSpec.size(), o->printSpec.begin());
  return 0;
}

LONG EndPrintJob(Interface*, Object o) { return ++o->printJobsEnded, 0; }

// The text is recorded but not carried out, so columns and properties stay as they are.
LONG Modify(Interface*, Object o, const WCHAR* text, const WCHAR** answer) {
  o->modified.push_back(text ? text : u"");
  *answer = Answer(*o, u"");
  return 1;
}

template <typename F>
Slot AsSlot(F f) {
  return reinterpret_cast<Slot>(f);
}

// Callers pass every pointer as void*: each operation is entered through a function of exactly
// that type, which gives the pointers their types back.
template <typename T>
using Untyped = std::conditional_t<std::is_pointer_v<T>, void*, T>;
template <auto F>
struct Entry;
template <typename R, typename... A, R (*F)(A...)>
struct Entry<F> {
  // GetRowCount, for example, is entered as a function of three void* and casts them back to
  // Interface*, Object and LONG*; numbers such as WORD keep their type.
  static R Call(Untyped<A>... args) { return F(static_cast<A>(args)...); }
};
template <auto F>
Slot Own() {
  return AsSlot(&Entry<F>::Call);
}

template <size_t N>
std::array<Slot, N> Table(std::initializer_list<std::pair<size_t, Slot>> own) {
  // The order matters: the filler goes in first, and then Release and the own operations replace
  // it. Each slot number must be below N, as the index is not checked.
  std::array<Slot, N> slots;
  slots.fill(AsSlot(&Unused));
  slots[kRelease] = AsSlot(&Release);
  for (const auto& [slot, function] : own) slots[slot] = function;
  return slots;
}

const std::array<Slot, kSemanticSlots>& SemanticTable() {
  // Built once and kept until the program ends, so the pointers held by the interface objects stay
  // valid. An operation left out of this list is answered by Unused.
  static const auto table = Table<kSemanticSlots>({{kDescribe, Own<&Describe>()},
                                                   {kGetColumnValueText, Own<&GetColumnValueText>()},
                                                   {kGetRowCount, Own<&GetRowCount>()},
                                                   {kGetColumnHandle, Own<&GetColumnHandle>()},
                                                   {kRaiseEvent, Own<&RaiseEvent>()},
                                                   {kSetEventArgInt, Own<&SetEventArgInt>()},
                                                   {kSetObjectUnit, Own<&SetObjectUnit>()},
                                                   {kEnterMessage, Own<&EnterMessage>()},
                                                   {kLeaveMessage, Own<&LeaveMessage>()},
                                                   {kCheckRow, Own<&CheckRow>()},
                                                   {kDefaultMessage, Own<&DefaultMessage>()},
                                                   {kModify, Own<&Modify>()},
                                                   {kGetObjectWindow, Own<&GetObjectWindow>()},
                                                   {kGetItemFlag, Own<&GetItemFlag>()},
                                                   {kGetItemInfo, Own<&GetItemInfo>()},
                                                   {kGetItemName, Own<&GetItemName>()},
                                                   {kGetItemState, Own<&GetItemState>()},
                                                   {kGetComputeInfo, Own<&GetComputeInfo>()},
                                                   {kEvaluateCompute, Own<&EvaluateCompute>()},
                                                   {kGetColumnText, Own<&GetColumnText>()},
                                                   {kGetColumnEditInfo, Own<&GetColumnEditInfo>()},
                                                   {kResolveRow, Own<&ResolveRow>()},
                                                   {kNextItem, Own<&Next<Item>>()},
                                                   {kNextComputeItem, Own<&Next<ComputeItem>>()},
                                                   {kGetPrintSpec, Own<&GetPrintSpec>()},
                                                   {kPrintPagesDone, Own<&PrintPagesDone>()},
                                                   {kEndPrintJob, Own<&EndPrintJob>()},
                                                   {kSetPrintSpec, Own<&SetPrintSpec>()},
                                                   {kSetObjectMargins, Own<&SetObjectMargins>()},
                                                   {kSetObjectPreview, Own<&SetObjectPreview>()},
                                                   {kGetRowsOnDemand, Own<&GetRowsOnDemand>()},
                                                   {kRetrieveMoreRows, Own<&RetrieveMoreRows>()},
                                                   {kSetEventArgColumn, Own<&SetEventArgColumn>()},
                                                   {kSetColumnData, Own<&SetColumnData>()}});
  return table;
}

const std::array<Slot, kExternalSlots>& ExternalTable() {
  static const auto table = Table<kExternalSlots>({{kGetColumnValueLength, Own<&GetColumnValueLength>()}});
  return table;
}

}  // namespace

LONG UnusedSlotCalls() { return unusedCalls; }

}  // namespace qv::grid

// Gives null when memory runs out instead of throwing. The caller owns the object and frees it
// through slot 0, whose delete matches this new.
void* CreateSemanticFunctions() { return new (std::nothrow) qv::grid::Interface{qv::grid::SemanticTable().data()}; }
void* CreateExternalFunctions() { return new (std::nothrow) qv::grid::Interface{qv::grid::ExternalTable().data()}; }

LRESULT CALLBACK GridformWndProc(HWND window, UINT message, WPARAM, LPARAM) {
  auto* object = reinterpret_cast<qv::grid::DataObject*>(GetWindowLongPtrW(window, 0));
  // A window without an object yet answers 0 and logs nothing.
  if (!object) return 0;
  object->passedOn.push_back(message);
  return message == 1320 ? object->rows : 0;
}
