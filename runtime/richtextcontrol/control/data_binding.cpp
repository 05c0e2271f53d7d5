#include "data_binding.h"

#include "editor/engine_message_ids.h"
#include "input_fields.h"
#include "library.h"
#include "win32/modules.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

enum : size_t {
  kDescribe = 7, kGetColumnValueText = 55, kGetRowCount = 100, kGetColumnHandle = 156, kRaiseEvent = 169,
  kSetEventArgInt = 178, kEnterMessage = 181, kLeaveMessage = 182, kGetColumnValueLength = 40,
  kCheckRow = 162, kGetRowsOnDemand = 176, kDefaultMessage = 184,
};
enum DataHostMessageId : UINT {
  RTCD_SHAREDATA = 1306, RTCD_REFRESHROW = 1307, RTCD_GETROW = 1313, RTCD_GETFIELDCOLUMN = 1314,
  RTCD_GETROWCOUNT = 1320, RTCD_GETROW2 = 1334, RTCD_GETFIELDCOLUMN2 = 1335, RTCD_GETROW3 = 1336,
  RTCD_ISCURRENTROW = 1337, RTCD_FIELDENTER = 1338, RTCD_GETWINDOW = 1353,
};
constexpr UINT kPassedOn[] = {1304, 1305, 1309, 1311, 1320, 1321, 1322, 1323, 1328, 1339, 1340, 1341};
constexpr LRESULT kFirstFieldRun = 10;
constexpr LONG kRowChangedEvent = 2048;
constexpr LONG kLargestValue = 65534;  // the fetch's capacity is 16-bit

// Slot `slot` of an interface object of the data-presentation engine; null without the engine.
template <typename R, typename... Args>
R Call(void* interface, size_t slot, Args... args) {
  if (!interface) return R{};
  using Function = R (*)(void*, Args...);
  void (*const* table)() = *static_cast<void (*const* const*)()>(interface);
  return reinterpret_cast<Function>(table[slot])(interface, args...);
}
template <typename R, typename... Args>
R Semantic(size_t slot, Args... args) {
  return Call<R>(Library().semanticFunctions, slot, args...);
}

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

LONG RowCount(void* object) {
  LONG rows = 0;
  Semantic<LONG>(kGetRowCount, object, &rows);
  return rows;
}

std::u16string Described(void* object, const std::u16string& property) {
  const WCHAR* answer = nullptr;
  Semantic<LONG>(kDescribe, object, property.c_str(), &answer);
  return answer ? std::u16string(answer) : std::u16string();
}

void RaiseRowChanged(const RtcControlRecord* r) { RaiseObjectEvent(r, kRowChangedEvent, {r->currentRow}); }

// "{NAME}" of column v in the scratch text; false when the name is empty or does not fit.
bool ColumnFieldName(RtcControlRecord* r, LONG v) {
  const std::string number = std::to_string(v);
  const std::u16string name = Described(r->dataObject, u"#" + std::u16string(number.begin(), number.end()) + u".name");
  WCHAR* scratch = r->scratchText.get();
  if (name.empty() || name.size() + 3 > kScratchTextChars) return false;
  scratch[0] = u'{';
  std::copy(name.begin(), name.end(), scratch + 1);
  scratch[name.size() + 1] = u'}';
  scratch[name.size() + 2] = 0;
  return true;
}

// The field of column v; 0 skips the column, -1 ends the sharing.
LONG ColumnField(RtcControlRecord* r, LONG v) {
  if (!ColumnFieldName(r, v)) return 0;
  const LONG id = FindOrAddInputField(r, r->scratchText.get(), !r->hosted);
  return id || r->hosted ? id : -1;
}

LONG ShareColumns(RtcControlRecord* r) {
  const std::u16string count = Described(r->dataObject, u"gridform.column.count");
  LONG columns = 0;
  for (WCHAR c : count) {
    if (c < u'0' || c > u'9') break;
    columns = LONG(WORD(columns * 10 + (c - u'0')));
  }
  r->columnCount = columns;
  for (LONG v = 1; v <= columns; ++v) {
    void* hostValue = nullptr;
    Semantic<LONG>(kGetColumnHandle, r->dataObject, WORD(v), &hostValue);
    const LONG id = ColumnField(r, v);
    if (id < 0) return -1;
    InputFieldEntry* row = FieldRowOf(r, id);
    if (!row) continue;
    row->columnNumber = SHORT(v);
    row->hostValue = hostValue;
    Engine(r, IWM_DEFINEFIELDNAME, WPARAM(id), LPARAM(row->name));
  }
  return 1;
}

// The current row's values of the bound columns, for a control that is not hosted.
void ShowRowValues(const RtcControlRecord* r) {
  if (r->hosted) return;
  const InputFieldTable* table = r->inputFields;
  for (LONG i = 0; i < table->count; ++i) {
    const InputFieldEntry& row = const_cast<InputFieldTable*>(table)->Rows()[i];
    if (row.columnNumber > 0) SetFieldFromColumn(r->engineWindow, r->dataObject, WORD(row.columnNumber), r->currentRow, row.id);
  }
}

}  // namespace

LONG SetObjectEventArg(const RtcControlRecord* r, LONG index, LONG_PTR value) {
  LONG status = 0;
  if (r->dataObject) Semantic<LONG>(kSetEventArgInt, r->dataObject, index, value, &status);
  return status;
}

LONG RaiseObjectEvent(const RtcControlRecord* r, LONG number, std::initializer_list<LONG_PTR> arguments) {
  if (!r->dataObject) return 0;
  LONG index = 0;
  for (LONG_PTR value : arguments) SetObjectEventArg(r, index++, value);
  LONG answer = 0;
  Semantic<LONG>(kRaiseEvent, r->dataObject, number, &answer);
  return answer;
}

LONG SetFieldFromColumn(HWND engine, void* object, WORD column, LONG row, LONG id) {
  LONG length = 0;
  Call<LONG>(Library().externalFunctions, kGetColumnValueLength, object, row, column, LONG_PTR(0), LONG_PTR(0), &length);
  if (length <= 0) {
    SendMessageW(engine, IWM_SETFIELDDATA, WPARAM(id), LPARAM(u""));
    return 1;
  }
  const LONG capacity = std::min(std::max<LONG>(length, 256), kLargestValue) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, SIZE_T(capacity) * sizeof(WCHAR));
  auto* text = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr;
  if (text) {
    LONG status = 0;
    Semantic<LONG>(kGetColumnValueText, object, row, column, text, WORD(capacity), LONG_PTR(0), LONG_PTR(0), &status);
    SendMessageW(engine, IWM_SETFIELDDATA, WPARAM(id), LPARAM(text));
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  return 1;
}

LONG ShareDataObject(HWND, RtcControlRecord* r, void* object, bool namesOnly) {
  r->dataObject = object;
  if (!object) return -1;
  SendMessageW(r->engineWindow, WM_SETREDRAW, FALSE, 0);
  r->columnsShared = 1;
  const LONG rows = RowCount(object);
  r->currentRow = rows < 0 ? 0 : 1;
  if (rows >= 0 && r->hosted && !namesOnly) RaiseRowChanged(r);
  const LONG shared = ShareColumns(r);
  if (shared > 0 && rows > 0 && !namesOnly) ShowRowValues(r);
  SendMessageW(r->engineWindow, WM_SETREDRAW, TRUE, 0);
  return shared;
}

LONG ObjectRowCount(void* dataObject) { return RowCount(dataObject); }

LONG RefreshRowFieldValues(HWND, RtcControlRecord* r, bool redraw) {
  if (!r->dataObject) return -1;
  SendMessageW(r->engineWindow, WM_SETREDRAW, FALSE, 0);
  const LONG rows = RowCount(r->dataObject);
  if (rows <= 0) {
    r->currentRow = 0;
    if (redraw) SendMessageW(r->engineWindow, WM_SETREDRAW, TRUE, 0);
    return -1;
  }
  r->currentRow = std::clamp<LONG>(r->currentRow, 1, rows);
  ShowRowValues(r);
  if (redraw) SendMessageW(r->engineWindow, WM_SETREDRAW, TRUE, 0);
  return 0;
}

namespace {

// The data-presentation engine's own answer to a data-host message, with the container as window.
LRESULT PassOn(HWND container, UINT message, WPARAM wParam, LPARAM lParam) {
  HMODULE grid = Library().qvgrid;
  auto procedure = grid ? qv::modules::Proc<WNDPROC>(grid, "GridformWndProc") : nullptr;
  return procedure ? CallWindowProcW(procedure, container, message, wParam, lParam) : 0;
}

LRESULT RefreshRow(HWND container, RtcControlRecord* r, LPARAM requested) {
  const LONG rows = LONG(SendMessageW(container, RTCD_GETROWCOUNT, 0, 0));
  const LONG row = requested ? LONG(requested) : r->currentRow;
  LONG check = 0;
  if (rows == 0 || row < 0 || row > rows) return -1;
  Semantic<LONG>(kCheckRow, r->dataObject, row, &check);
  if (check < 0) return -1;
  r->currentRow = row - 1 > 0 ? row - 1 : 1;
  RefreshRowFieldValues(container, r, true);
  RaiseRowChanged(r);
  return 1;
}

LRESULT ShareFromHost(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  if (r->hosted && !r->dataObject) r->dataObject = reinterpret_cast<void*>(GetWindowLongPtrW(container, 0));
  if (!r->dataObject) return 0;
  LRESULT answer = 0;
  Semantic<LONG>(kDefaultMessage, r->dataObject, message, wParam, lParam, &answer);
  if (answer <= 0) return 0;
  r->rowsOnDemandKnown = 1;
  Semantic<LONG>(kGetRowsOnDemand, r->dataObject, &r->rowsOnDemand);
  ShareDataObject(container, r, r->dataObject, false);
  return 0;
}

LRESULT FieldColumn(RtcControlRecord* r, WPARAM what) {
  const LRESULT id = Engine(r, IWM_GETRUNKIND);
  if (id < kFirstFieldRun || what > 1) return 0;
  if (what == 1) return LRESULT(CaretFieldName(r));
  const InputFieldEntry* row = FieldRowOf(r, LONG(id));
  return row ? row->columnNumber : -1;
}

}  // namespace

bool IsDataHostMessage(UINT message) { return message >= 1303 && message <= 1357; }

LRESULT DataHostMessage(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  for (UINT passed : kPassedOn)
    if (message == passed) return PassOn(container, message, wParam, lParam);
  switch (message) {
    case RTCD_SHAREDATA: return ShareFromHost(container, r, message, wParam, lParam);
    case RTCD_REFRESHROW: return RefreshRow(container, r, lParam);
    case RTCD_GETROW: case RTCD_GETROW2: case RTCD_GETROW3: return r->currentRow;
    case RTCD_GETFIELDCOLUMN: case RTCD_GETFIELDCOLUMN2: return FieldColumn(r, wParam);
    case RTCD_ISCURRENTROW: return lParam == r->currentRow;
    case RTCD_FIELDENTER:
      if (Engine(r, IWM_GETRUNKIND) >= kFirstFieldRun) Engine(r, WM_KEYDOWN, VK_RETURN);
      return 0;
    case 1343: case 1344: case 1345: return -1;
    case RTCD_GETWINDOW: return LRESULT(container);
    default: return 0;
  }
}

LONG WINAPI RTC_GFShareData(HWND container, void* object) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  r->dataObject = object;
  r->gfShared = 1;
  return ShareDataObject(container, r, object, false);
}

MessageBracket::MessageBracket(const RtcControlRecord* r) {
  if (!r || !r->hosted || !r->dataObject) return;
  LONG busy = 0;
  Semantic<LONG>(kEnterMessage, r->dataObject, static_cast<void*>(state_), &busy);
  if (busy) {
    busy_ = true;
    return;
  }
  object_ = r->dataObject;
}

MessageBracket::~MessageBracket() {
  if (object_) Semantic<LONG>(kLeaveMessage, object_, static_cast<void*>(state_));
}

namespace {
enum : size_t { kGetObjectWindow = 155, kGetPrintSpec = 170, kPrintPagesDone = 171, kSetObjectMargins = 174, kSetObjectPreview = 175 };
}  // namespace

void ObjectPrintSpec(const RtcControlRecord* r, PrintSpec* spec) {
  if (r->dataObject) Semantic<LONG>(kGetPrintSpec, r->dataObject, spec);
}

HWND ObjectWindow(void* object) {
  HWND window = nullptr;
  if (object) Semantic<LONG>(kGetObjectWindow, object, &window);
  return window;
}

void SetObjectMargins(const RtcControlRecord* r, const LONG* m) {
  if (r->dataObject) Semantic<LONG>(kSetObjectMargins, r->dataObject, m[0], m[1], m[2], m[3]);
}

void SetObjectPreview(const RtcControlRecord* r, LONG on) {
  if (r->dataObject) Semantic<LONG>(kSetObjectPreview, r->dataObject, on);
}

void ObjectPrintPagesDone(const RtcControlRecord* r) {
  if (r->dataObject) Semantic<LONG>(kPrintPagesDone, r->dataObject);
}

}  // namespace richpane
