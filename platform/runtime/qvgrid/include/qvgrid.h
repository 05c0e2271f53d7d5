// qvgrid.dll: the data-presentation engine's interfaces as the rich text control calls them, and
// the data-presentation object that tests build behind them. Both interfaces are objects whose
// first field points to a table of operations; slot 0 releases the object.
#pragma once
#include "windows.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::grid {

// What tests give an object: named columns with a value per row, computed fields whose expression
// is a column name or a quoted text, item collections with flags and states, rows on demand, a busy
// switch, print settings, and the events raised on it with their arguments.
struct Column {
  Column() = default;
  Column(std::u16string n, std::vector<std::u16string> v, COLORREF c = 0)
      : name(std::move(n)), values(std::move(v)), colour(c) {}
  std::u16string name;
  std::vector<std::u16string> values;         // row 1 first
  COLORREF colour = 0;                        // GetColumnText's colour: nonzero paints the field
  std::optional<std::u16string> newRowValue;  // GetColumnEditInfo's value for a new row
};
// An entry of an item collection; a collection is its first item, NextItem follows `next`.
struct Item {
  Item() = default;
  Item(std::u16string n, WORD a, WORD w, void* host, LONG f = 0, LONG s = 0)
      : name(std::move(n)), attributes(a), width(w), hostValue(host), flag(f), state(s) {}
  std::u16string name;
  WORD attributes = 0;
  WORD width = 0;
  void* hostValue = nullptr;
  LONG flag = 0;   // GetItemFlag
  LONG state = 0;  // GetItemState, asked by column number (the collection's n-th item)
  Item* next = nullptr;
};
// A computed field; its expression is a column name or a text in double quotes.
struct ComputeItem {
  ComputeItem() = default;
  ComputeItem(std::u16string n, std::u16string e, WORD a = 0, WORD w = 0, void* host = nullptr)
      : name(std::move(n)), expression(std::move(e)), attributes(a), width(w), hostValue(host) {}
  std::u16string name;
  std::u16string expression;
  WORD attributes = 0;
  WORD width = 0;
  void* hostValue = nullptr;
  ComputeItem* next = nullptr;
};
// Links the items in their order; the first, or null for none.
template <typename T>
T* Chain(std::vector<T>& items) {
  for (size_t i = 0; i + 1 < items.size(); ++i) items[i].next = &items[i + 1];
  if (!items.empty()) items.back().next = nullptr;
  return items.empty() ? nullptr : &items[0];
}
struct RaisedEvent {
  LONG number;
  std::vector<LONG_PTR> arguments;  // the arguments set before, by index (a column argument as its number)
};
struct StoredValue {  // one SetColumnData call
  LONG row;
  WORD column;
  std::u16string value;
  LONG flags[2];
};
struct DataObject {
  std::vector<Column> columns;
  LONG rows = 0;
  bool busy = false;
  LONG refusedRow = 0;        // CheckRow and ResolveRow answer -1 for it
  LRESULT defaultAnswer = 1;  // DefaultMessage's result for a data-host message not in `answers`
  std::map<UINT, LRESULT> answers;
  std::vector<RaisedEvent> events;
  std::vector<LONG_PTR> arguments;  // set by SetEventArgInt/SetEventArgColumn until the next event
  // RaiseEvent's answer for an event and its arguments; 0 without one.
  std::function<LONG(LONG number, const std::vector<LONG_PTR>& arguments)> answer;
  std::vector<StoredValue> stored;
  LONG changedAnswer = 0;  // SetColumnData's "attributes changed" answer
  bool rowsOnDemand = false;
  LONG pendingRows = 0;              // RetrieveMoreRows adds them to `rows`
  HWND objectWindow = nullptr;       // GetObjectWindow's answer
  std::array<BYTE, 90> printSpec{};  // GetPrintSpec copies it out, SetPrintSpec in
  LONG printJobsEnded = 0;
  LONG printPagesDone = 0;                              // PrintPagesDone calls
  LONG unit = 0;                                        // given by SetObjectUnit
  std::vector<LONG> margins;                            // the four of the last SetObjectMargins
  std::vector<LONG> previews;                           // every SetObjectPreview, in order
  std::vector<std::u16string> modified;                 // texts given to Modify
  std::u16string pointer;                               // Describe's answer for "gridform.pointer"
  std::vector<UINT> passedOn;                           // data-host messages GridformWndProc was given
  std::map<std::u16string, std::u16string> properties;  // Describe's answers beside the columns'
  std::u16string described;                             // the answer of the last Describe
  std::u16string text;                                  // the answer of the last text operation
};

// Semantic operations by slot (the object pointer follows the interface). Texts come back as
// pointers the object keeps until its next answer.
enum SemanticSlot : size_t {
  kRelease = 0,
  kDescribe = 7,             // (object, property, const WCHAR** answer) -> 1
  kModify = 8,               // (object, const WCHAR* text, const WCHAR** answer) -> 1
  kGetColumnValueText = 55,  // (object, row, WORD column, buffer, WORD capacity, 0, 0, LONG* status)
  kGetRowCount = 100,        // (object, LONG* rows)
  kGetObjectWindow = 155,    // (object, HWND* window)
  kGetColumnHandle = 156,    // (object, WORD column, void** value)
  kGetItemFlag = 157,        // (Item*, LONG* flag)
  kGetItemInfo = 158,        // (object, Item*, 28-byte record: name 0, attributes 8, width 10, host value 20)
  kGetItemName = 159,        // (Item* collection, LONG column, const WCHAR** name)
  kGetItemState = 160,       // (Item* collection, LONG column, LONG* state)
  kGetComputeInfo = 161,     // (object, ComputeItem*, 36-byte record: name 0, expression 8, attributes 16,
                             //  width 18, item 20, host value 28)
  kCheckRow = 162,           // (object, row, LONG* check): negative for the refused row
  kEvaluateCompute = 163,    // (object, ComputeItem*, LONG row index, 0, const WCHAR** value)
  kGetColumnText = 164,      // (object, host value, WORD column, LONG row index, LONG* colour, const WCHAR** text)
  kGetColumnEditInfo = 165,  // (object, LONG column, const WCHAR** value)
  kResolveRow = 166,         // (object, row, LONG* row out): negative for the refused row
  kNextItem = 167,           // (Item*, Item** next)
  kNextComputeItem = 168,    // (ComputeItem*, ComputeItem** next)
  kRaiseEvent = 169,         // (object, LONG number, LONG* answer)
  kGetPrintSpec = 170,       // (object, 90-byte record)
  kPrintPagesDone = 171,     // (object)
  kEndPrintJob = 172,        // (object)
  kSetPrintSpec = 173,       // (object, const 90-byte record)
  kSetObjectMargins = 174,   // (object, LONG left, right, top, bottom)
  kSetObjectPreview = 175,   // (object, LONG on)
  kGetRowsOnDemand = 176,    // (object, LONG* on)
  kRetrieveMoreRows = 177,   // (the container, whose window long 0 is the object; LONG* more)
  kSetEventArgInt = 178,     // (object, LONG index, LONG_PTR value, LONG* status)
  kSetEventArgColumn = 179,  // (object, LONG index, Item* collection, WORD column, LONG* status)
  kSetObjectUnit = 180,      // (object, LONG units per inch)
  kEnterMessage = 181,       // (object, void* state, LONG* busy)
  kLeaveMessage = 182,       // (object, void* state)
  kSetColumnData = 183,      // (object, row, WORD column, value, Item* collection, flag, flag, LONG* changed)
  kDefaultMessage = 184,     // (object, message, wParam, lParam, LRESULT* result)
  kSemanticSlots = 185,
};
// External operations by slot.
enum ExternalSlot : size_t {
  kGetColumnValueLength = 40,  // (object, row, WORD column, 0, 0, LONG* length)
  kExternalSlots = 41,
};

// Calls of each interface that were not answered by a slot of their own: every other slot answers 0.
QV_EXPORT LONG UnusedSlotCalls();

}  // namespace qv::grid

extern "C" {
QV_EXPORT void* CreateSemanticFunctions();
QV_EXPORT void* CreateExternalFunctions();
// The engine's own answer to a data-host message for the object in window long 0 of the window
// (logged there): the row count for 1320, 0 for other messages.
QV_EXPORT LRESULT CALLBACK GridformWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
