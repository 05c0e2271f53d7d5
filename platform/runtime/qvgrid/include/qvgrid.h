// qvgrid.dll: the data-presentation engine's interfaces as the rich text control calls them, and
// the data-presentation object that tests build behind them. Both interfaces are objects whose
// first field points to a table of operations; slot 0 releases the object.
#pragma once
#include "windows.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qv::grid {

// What tests give an object: named columns with a value per row, computed fields whose expression
// is a column name or a quoted text, a busy switch, and the events raised on it.
struct Column {
  std::u16string name;
  std::vector<std::u16string> values;  // row 1 first
};
struct RaisedEvent {
  LONG number;
  std::vector<LONG_PTR> arguments;  // the integer arguments set before, by index
};
struct DataObject {
  std::vector<Column> columns;
  LONG rows = 0;
  bool busy = false;
  LONG refusedRow = 0;        // CheckRow answers -1 for it
  LRESULT defaultAnswer = 1;  // DefaultMessage's result for every data-host message
  std::vector<RaisedEvent> events;
  std::vector<LONG_PTR> arguments;  // set by SetEventArgInt until the next event
  std::u16string described;         // the answer of the last Describe
  // RaiseEvent's answer for an event and its arguments; 0 without one.
  std::function<LONG(LONG number, const std::vector<LONG_PTR>& arguments)> answer;
  HWND objectWindow = nullptr;      // GetObjectWindow's answer
  std::array<BYTE, 90> printSpec{};  // what GetPrintSpec copies out
  std::vector<LONG> margins;        // the four of the last SetObjectMargins
  std::vector<LONG> previews;       // every SetObjectPreview, in order
  LONG printPagesDone = 0;          // PrintPagesDone calls
};

// Semantic operations by slot (the object pointer follows the interface).
enum SemanticSlot : size_t {
  kRelease = 0,
  kDescribe = 7,              // (object, property, const WCHAR** answer) -> 1, 0 unknown property
  kGetColumnValueText = 55,   // (object, row, WORD column, buffer, WORD capacity, 0, 0, LONG* status)
  kGetRowCount = 100,         // (object, LONG* rows)
  kGetObjectWindow = 155,     // (object, HWND* window)
  kGetColumnHandle = 156,     // (object, WORD column, void** value)
  kCheckRow = 162,            // (object, row, LONG* check): negative for the refused row
  kRaiseEvent = 169,          // (object, LONG number, LONG* answer)
  kGetPrintSpec = 170,        // (object, 90-byte print settings out)
  kPrintPagesDone = 171,      // (object)
  kSetObjectMargins = 174,    // (object, LONG left, right, top, bottom)
  kSetObjectPreview = 175,    // (object, LONG on)
  kSetEventArgInt = 178,      // (object, LONG index, LONG_PTR value, LONG* status)
  kEnterMessage = 181,        // (object, void* state, LONG* busy)
  kLeaveMessage = 182,        // (object, void* state)
  kDefaultMessage = 184,      // (object, message, wParam, lParam, LRESULT* result)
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
// The engine's own answer to a data-host message: the row count (1320) of the object in window
// long 0 of the window; 0 for other messages.
QV_EXPORT LRESULT CALLBACK GridformWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}
