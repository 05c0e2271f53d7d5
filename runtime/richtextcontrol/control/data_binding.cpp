/*
 * Ties a rich text control to a data-presentation object, whose columns and computed fields become
 * input fields filled from one current row. Sharing stores the object in the control record and
 * links fields to columns; later row moves walk the field table and fetch the values again.
 * DataHostMessage is the entry for the host's messages and either hands them to the grid's window
 * procedure or runs one of the functions here. The current row counts from 1, with 0 for none.
 * Object calls go through interface slots that write into out variables, which are preset to mean
 * "no answer" in case the engine is absent.
 */
#include "data_binding.h"

#include "data_object.h"
#include "layout/engine_message_ids.h"
#include "input_fields.h"
#include "printing.h"
#include "qvbase.h"
#include "view_exports.h"
#include "win32/modules.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace richpane {

using namespace engine_ids;

namespace {

// These skip the switch in DataHostMessage and go to the grid's window procedure. 1320 is
// RTCD_GETROWCOUNT, so a row count asked of the container is the grid's answer.
constexpr UINT kPassedOn[] = {1304, 1305, 1309, 1311, 1320, 1321, 1322, 1323, 1328, 1339, 1340, 1341};
// With the terminator added the capacity is 65535, the largest value a WORD holds.
constexpr LONG kLargestValue = 65534;  // the fetch's capacity is 16-bit
constexpr WPARAM kLocateBackwardToStart = 0x2000;
constexpr WPARAM kStylesUnchanged = 255;
constexpr WCHAR kNoRowValue[] = u"??";

// The send is synchronous, so callers may pass pointers to their own locals in lParam.
LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

void Redraw(const RtcControlRecord* r, bool on) { Engine(r, WM_SETREDRAW, on ? TRUE : FALSE); }

// A null text clears the field instead of passing a null pointer to the engine.
void ShowValue(const RtcControlRecord* r, LONG id, const WCHAR* text) {
  Engine(r, IWM_SETFIELDDATA, WPARAM(id), LPARAM(text ? text : u""));
}

// The preset 0 survives when the interface is absent, and callers treat that as an object without
// rows.
LONG RowCount(void* object) {
  LONG rows = 0;
  Semantic(kGetRowCount, object, &rows);
  return rows;
}

// The container window keeps its object pointer in its extra bytes at offset 0.
void* ObjectOfWindow(HWND container) { return reinterpret_cast<void*>(GetWindowLongPtrW(container, 0)); }

// The answer is copied at once, so the result doesn't depend on how long the object keeps its own
// text.
std::u16string Described(void* object, const std::u16string& property) {
  const WCHAR* answer = nullptr;
  Semantic(kDescribe, object, property.c_str(), &answer);
  return answer ? std::u16string(answer) : std::u16string();
}

// The preset null ends the callers' loops at the last item and also when the interface gives no
// answer.
void* NextOf(SemanticSlot slot, void* item) {
  void* next = nullptr;
  Semantic(slot, item, &next);
  return next;
}

void RaiseRowChanged(const RtcControlRecord* r) { RaiseObjectEvent(r, kRowChangedEvent, {r->currentRow}); }

bool Named(const WCHAR* name) { return name && *name; }

// Every occurrence of field `id` in `colour`; then the caret at the start and no selection. The
// search runs backward from the end: a forward one skips the field the caret stands on, which
// would leave a field at the very start unpainted. The field's own character is selected (it is
// no word character), and the caret goes back onto it so that the next search finds the one before.
void PaintField(const RtcControlRecord* r, LONG id, COLORREF colour) {
  const WORD list[2] = {1, WORD(id)};
  Engine(r, IWM_CARETTODOCEND);
  // Each find lies before the one before it; a caret that could not be put back ends the walk.
  ULONGLONG before = ~0ULL;
  // The walk goes on only while the engine reports this very id; another answer means no further
  // occurrence.
  while (Engine(r, IWM_LOCATEFIELD, kLocateBackwardToStart, LPARAM(list)) == id) {
    const auto* at = reinterpret_cast<const DWORD*>(Engine(r, IWM_GETCARETPOS));
    if (!at) break;
    const DWORD column = at[0], line = at[1];
    const ULONGLONG place = (ULONGLONG(line) << 32) | column;
    if (place >= before) break;
    before = place;
    Engine(r, IWM_SETSELECTION, 1, 0);
    Engine(r, IWM_SETCHARFORMAT, kStylesUnchanged, LPARAM(colour));
    Engine(r, IWM_SETCARETPOS, column, line);
  }
  Engine(r, IWM_SETCARETPOS, 0, 0);
  Engine(r, IWM_SETSELECTION, 0, 0);
}

// The current row's value of a column field: a hosted control shows the object's display text,
// in its colour when it has one.
void ShowColumnValue(const RtcControlRecord* r, const InputFieldEntry& row) {
  if (!r->hosted) {
    SetFieldFromColumn(r->engineWindow, r->dataObject, WORD(row.columnNumber), r->currentRow, row.id);
    return;
  }
  LONG colour = 0;
  const WCHAR* text = nullptr;
  // This slot counts rows from 0, so current row 1 is asked for as 0. The stand-alone path above
  // passes the row counted from 1.
  Semantic(kGetColumnText, r->dataObject, row.hostValue, WORD(row.columnNumber), r->currentRow - 1, &colour, &text);
  ShowValue(r, row.id, text);
  // Colour 0 counts as no colour of its own, so the field then keeps the colour it has.
  if (colour) PaintField(r, row.id, COLORREF(colour));
}

void ShowComputedValue(const RtcControlRecord* r, LONG id, void* item) {
  const WCHAR* text = nullptr;
  Semantic(kEvaluateCompute, r->dataObject, item, r->currentRow - 1, LONG_PTR(0), &text);
  ShowValue(r, id, text);
}

// The field of column v; 0 skips the column, -1 ends the sharing.
LONG ColumnField(RtcControlRecord* r, LONG v) {
  // Column 3 is asked for as "#3.name"; the digits are plain ASCII, so widening them one by one is
  // enough.
  const std::string number = std::to_string(v);
  const std::u16string name = Described(r->dataObject, u"#" + std::u16string(number.begin(), number.end()) + u".name");
  if (name.empty() || !BraceIntoScratch(r, name.c_str())) return 0;
  // A hosted control binds just the fields its text already has, while a stand-alone one adds the
  // field for the column.
  const LONG id = FindOrAddInputField(r, r->scratchText.get(), !r->hosted);
  // In a hosted control a missing field is normal and its 0 skips the column; in a stand-alone one
  // it means the add failed, and -1 stops the sharing.
  return id || r->hosted ? id : -1;
}

// Columns are numbered from 1, and each field row found gets its column number, which later row
// moves use to tell column fields from others. A failed add returns -1 and leaves the columns
// before it bound.
LONG ShareColumns(RtcControlRecord* r, bool showValues) {
  const std::u16string count = Described(r->dataObject, u"gridform.column.count");
  LONG columns = 0;
  for (WCHAR c : count) {
    if (c < u'0' || c > u'9') break;
    // Reads leading digits and keeps 16 bits: "12" gives 1, then 12. Text that starts with no
    // digit gives no columns.
    columns = LONG(WORD(columns * 10 + (c - u'0')));
  }
  r->columnCount = columns;
  for (LONG v = 1; v <= columns; ++v) {
    void* hostValue = nullptr;
    Semantic(kGetColumnHandle, r->dataObject, WORD(v), &hostValue);
    const LONG id = ColumnField(r, v);
    if (id < 0) return -1;
    InputFieldEntry* row = FieldRowOf(r, id);
    if (!row) continue;
    row->columnNumber = SHORT(v);
    row->hostValue = hostValue;
    Engine(r, IWM_DEFINEFIELDNAME, WPARAM(id), LPARAM(row->name));
    if (showValues) ShowColumnValue(r, *row);
  }
  return 1;
}

// The object's computed fields as fields with their infos; -1 when a field cannot be added.
LONG ShareComputedFields(RtcControlRecord* r, bool showValues) {
  for (void* item = r->computeItems; item; item = NextOf(kNextComputeItem, item)) {
    // The record comes from the control's pool because the field keeps it once AttachComputeInfo
    // has taken it; on the paths that don't get that far it is freed here.
    auto* info = static_cast<ComputeFieldInfo*>(HeapAllocIn(r->pool, r->poolTag, sizeof(ComputeFieldInfo)));
    if (!info) return -1;
    // Cleared first, so an item the object doesn't fill in has a null name and is skipped below.
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    Semantic(kGetComputeInfo, r->dataObject, item, info);
    if (!Named(info->name) || !BraceIntoScratch(r, info->name)) {
      HeapFreeIn(r->pool, info);
      continue;
    }
    const LONG id = FindOrAddInputField(r, r->scratchText.get(), true);
    if (!id) {
      HeapFreeIn(r->pool, info);
      return -1;
    }
    AttachComputeInfo(r, id, info);
    Engine(r, IWM_DEFINEFIELDNAME, WPARAM(id), LPARAM(FieldRowOf(r, id)->name));
    if (showValues) ShowComputedValue(r, id, info->item.get());
  }
  return 1;
}

// The fields' values of the current row; rows are read by index since showing a value may grow
// the table.
void ShowRowValues(RtcControlRecord* r) {
  for (LONG i = 0; i < r->inputFields->count; ++i) {
    const InputFieldEntry row = r->inputFields->Rows()[i];
    // A column number wins over computed-field info, and a field with neither keeps its text.
    if (row.columnNumber > 0) ShowColumnValue(r, row);
    else if (row.compute && row.compute->item.get()) ShowComputedValue(r, row.id, row.compute->item.get());
  }
}

// The attribute word and width of field `id` in the header and footer panes, then in the body.
void ApplyToField(const RtcControlRecord* r, LONG id, WORD attributes, WORD width) {
  const WORD list[2] = {1, WORD(id)};
  // The field messages act on the active pane, so the pane is switched first. This leaves the body
  // active, and ApplyFieldAttributes puts the earlier pane back at the end.
  const auto apply = [&](WPARAM pane) {
    Engine(r, IWM_SETACTIVEPANE, pane);
    Engine(r, IWM_SETFIELDATTRS, attributes, LPARAM(list));
    // The width is sent only when the attribute word has the fixed-width bit.
    if (attributes & kFieldFixedWidth) Engine(r, IWM_FIELDWIDTHS, width, LPARAM(list));
  };
  if (r->headerEditor) {
    apply(1);
    apply(2);
  }
  apply(0);
}

// One item's attributes into its field (added when new); false when the field cannot be added.
bool ApplyItem(RtcControlRecord* r, const WCHAR* name, WORD attributes, WORD width, void* hostValue) {
  if (!Named(name) || !BraceIntoScratch(r, name)) return true;  // no name, or one too long for a field
  const LONG id = FindOrAddInputField(r, r->scratchText.get(), true);
  if (!id) return false;
  ApplyToField(r, id, attributes, width);
  FieldRowOf(r, id)->hostValue = hostValue;
  return true;
}

// One record serves all items and is cleared before each, so no name or width carries over from
// the item before. False means no memory or a field that could not be added, and the walk stops
// there.
bool ApplyColumnItems(RtcControlRecord* r) {
  auto* info = static_cast<ItemInfo*>(HeapAllocIn(r->pool, r->poolTag, sizeof(ItemInfo)));
  if (!info) return false;
  bool going = true;
  for (void* item = r->columnItems; item && going; item = NextOf(kNextItem, item)) {
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    Semantic(kGetItemInfo, r->dataObject, item, info);
    going = ApplyItem(r, info->name, info->attributes, info->width, info->hostValue.get());
  }
  HeapFreeIn(r->pool, info);
  return going;
}

// Here the info is needed only during one turn of the loop, so it lives on the stack, unlike in
// ShareComputedFields, where the field keeps it.
void ApplyComputeItems(RtcControlRecord* r) {
  for (void* item = r->computeItems; item; item = NextOf(kNextComputeItem, item)) {
    ComputeFieldInfo info{};
    Semantic(kGetComputeInfo, r->dataObject, item, &info);
    if (!ApplyItem(r, info.name, info.attributes, info.width, info.hostValue.get())) return;
  }
}

}  // namespace

LONG SetObjectEventArg(const RtcControlRecord* r, LONG index, LONG_PTR value) {
  LONG status = 0;
  if (r->dataObject) Semantic(kSetEventArgInt, r->dataObject, index, value, &status);
  return status;
}

void SetObjectEventColumn(const RtcControlRecord* r, LONG index, WORD column) {
  LONG status = 0;
  if (r->dataObject) Semantic(kSetEventArgColumn, r->dataObject, index, r->columnItems, column, &status);
}

// The arguments are stored in the object before the event is raised, since the raise itself
// carries only the number. For row 3, RaiseRowChanged sets argument 0 to 3 and then raises 2048.
LONG RaiseObjectEvent(const RtcControlRecord* r, LONG number, std::initializer_list<LONG_PTR> arguments) {
  if (!r->dataObject) return 0;
  LONG index = 0;
  for (LONG_PTR value : arguments) SetObjectEventArg(r, index++, value);
  LONG answer = 0;
  Semantic(kRaiseEvent, r->dataObject, number, &answer);
  return answer;
}

void SetObjectUnit(const RtcControlRecord* r, LONG unit) {
  if (r->dataObject) Semantic(kSetObjectUnit, r->dataObject, unit);
}

LONG SetFieldFromColumn(HWND engine, void* object, WORD column, LONG row, LONG id) {
  LONG length = 0;
  External(kGetColumnValueLength, object, row, column, LONG_PTR(0), LONG_PTR(0), &length);
  // An empty value, or no answer about its length, clears the field and still counts as done.
  if (length <= 0) {
    SendMessageW(engine, IWM_SETFIELDDATA, WPARAM(id), LPARAM(u""));
    return 1;
  }
  // At least 256 characters plus the terminator: a length of 10 gives 257, and 70000 is cut to
  // 65534 and gives 65535, which still fits the WORD passed below.
  const LONG capacity = std::min(std::max<LONG>(length, 256), kLargestValue) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, SIZE_T(capacity) * sizeof(WCHAR));
  auto* text = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr;
  if (text) {
    LONG status = 0;
    Semantic(kGetColumnValueText, object, row, column, text, WORD(capacity), LONG_PTR(0), LONG_PTR(0), &status);
    // The block is freed only after this send has returned, as the engine reads the text from it.
    // If no block could be had, the field keeps its old text.
    SendMessageW(engine, IWM_SETFIELDDATA, WPARAM(id), LPARAM(text));
    GlobalUnlock(block);
  }
  if (block) GlobalFree(block);
  return 1;
}

// The object is stored before the null test, so passing null unbinds the control and returns -1.
// From there on, drawing is off until the end, and it comes back on when sharing fails too.
LONG ShareDataObject(HWND, RtcControlRecord* r, void* object, bool namesOnly) {
  r->dataObject = object;
  if (!object) return -1;
  Redraw(r, false);
  r->columnsShared = 1;
  const LONG rows = RowCount(object);
  // No rows, no current row.
  r->currentRow = rows <= 0 ? 0 : 1;
  // The host hears of row 1 before its values are read below.
  if (rows > 0 && r->hosted && !namesOnly) RaiseRowChanged(r);
  const bool showValues = rows > 0 && !namesOnly;
  LONG shared = ShareColumns(r, showValues);
  // Computed fields follow only when the columns went through, and not for a control bound by
  // RTC_GFShareData.
  if (shared > 0 && !r->gfShared) shared = ShareComputedFields(r, showValues);
  Redraw(r, true);
  return shared;
}

LONG ObjectRowCount(void* dataObject) { return RowCount(dataObject); }

// With redraw false, drawing stays switched off on return and the caller has to turn it on again.
// The early return without an object comes before drawing is touched.
LONG RefreshRowFieldValues(HWND container, RtcControlRecord* r, bool redraw) {
  if (!r->dataObject) return -1;
  Redraw(r, false);
  LONG rows = RowCount(r->dataObject);
  if (rows <= 0) {
    r->currentRow = 0;
    if (redraw) Redraw(r, true);
    return -1;
  }
  if (r->currentRow <= 0) r->currentRow = 1;
  // When rows are retrieved on demand, more are asked for once and the count is read again. With
  // 100 rows loaded and row 120 current, a new count of 110 makes row 110 current below.
  if (r->currentRow > rows && r->rowsOnDemand) {
    LONG more = 0;
    Semantic(kRetrieveMoreRows, container, &more);
    rows = RowCount(r->dataObject);
  }
  r->currentRow = std::min(r->currentRow, rows);
  ShowRowValues(r);
  if (redraw) Redraw(r, true);
  return 0;
}

// Fetches just the computed fields, for the row that is already current; drawing is not switched
// off meanwhile.
void RefreshComputedFieldValues(HWND, RtcControlRecord* r) {
  if (!r->dataObject || !r->inputFields) return;
  for (LONG i = 0; i < r->inputFields->count; ++i) {
    const InputFieldEntry row = r->inputFields->Rows()[i];
    if (row.compute && row.compute->item.get()) ShowComputedValue(r, row.id, row.compute->item.get());
  }
}

LONG SetCurrentRow(HWND container, RtcControlRecord* r, LONG requested) {
  // A control not yet bound takes its window's object, names only, because the values are filled
  // in below.
  if (!r->dataObject) ShareDataObject(container, r, ObjectOfWindow(container), true);
  if (!r->dataObject) return -1;
  LONG row = -1;
  // The object turns the request into a real row; the preset -1 makes a missing answer a refusal,
  // and the current row then stays as it was.
  Semantic(kResolveRow, r->dataObject, requested, &row);
  if (row < 0) return -1;
  // Set before the loop because StoreColumnValue writes into the current row.
  r->currentRow = row;
  Redraw(r, false);
  for (LONG i = 0; i < r->inputFields->count; ++i) {
    const InputFieldEntry field = r->inputFields->Rows()[i];
    if (field.columnNumber <= 0) continue;
    const WCHAR* given = nullptr;
    Semantic(kGetColumnEditInfo, r->dataObject, LONG(field.columnNumber), &given);
    if (!given) {
      ShowValue(r, field.id, kNoRowValue);
      continue;
    }
    // Copied because the store below calls the object that lent the pointer.
    const std::u16string value = given;
    // Storing a value can change attributes, so they are applied again before the value is shown.
    if (StoreColumnValue(r, WORD(field.columnNumber), value.c_str(), 0, 1)) ApplyFieldAttributes(r);
    ShowValue(r, field.id, value.c_str());
  }
  // The event comes after the fields are filled, unlike in ShareDataObject.
  RaiseRowChanged(r);
  Redraw(r, true);
  return row;
}

// The row is set to 0 first, so the event below reports 0 as the current row.
void ResetRowDisplay(RtcControlRecord* r) {
  if (!r->dataObject) return;
  r->currentRow = 0;
  Redraw(r, false);
  for (LONG i = 0; i < r->inputFields->count; ++i) ShowValue(r, r->inputFields->Rows()[i].id, kNoRowValue);
  RaiseRowChanged(r);
  Redraw(r, true);
}

void ApplyFieldAttributes(RtcControlRecord* r) {
  if (!r->dataObject || !r->inputFields) return;
  // Applying attributes moves through the panes, so the active one is noted here and restored
  // last.
  const LRESULT pane = Engine(r, IWM_GETACTIVEPANE);
  // Computed items are left out when the column items could not be finished.
  if (ApplyColumnItems(r)) ApplyComputeItems(r);
  Engine(r, IWM_SETACTIVEPANE, WPARAM(pane));
}

bool StoreColumnValue(RtcControlRecord* r, WORD column, const WCHAR* text, LONG flag1, LONG flag2) {
  LONG changed = 0;
  if (r->dataObject)
    Semantic(kSetColumnData, r->dataObject, r->currentRow, column, text, r->columnItems, flag1, flag2, &changed);
  return changed != 0;
}

LONG ColumnItemState(const RtcControlRecord* r, LONG column) {
  LONG state = 0;
  if (r->columnItems) Semantic(kGetItemState, r->columnItems, column, &state);
  return state;
}

const WCHAR* ColumnItemName(const RtcControlRecord* r, LONG column) {
  const WCHAR* name = nullptr;
  if (r->columnItems) Semantic(kGetItemName, r->columnItems, column, &name);
  return name;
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
  // An lParam of 0 asks for the row that is current now.
  const LONG row = requested ? LONG(requested) : r->currentRow;
  LONG check = 0;
  if (rows == 0 || row < 0 || row > rows) return -1;
  Semantic(kCheckRow, r->dataObject, row, &check);
  if (check < 0) return -1;
  r->currentRow = row - 1 > 0 ? row - 1 : 1;
  RefreshRowFieldValues(container, r, true);
  RaiseRowChanged(r);
  return 1;
}

// An open preview shows the new values.
void RepaintPreview(const RtcControlRecord* r) {
  HWND preview = FindWindowExW(r->engineWindow, nullptr, u"QV80Preview", nullptr);
  // Searched for only below a preview that was found: with a null parent FindWindowExW would
  // search the desktop's children.
  HWND monitor = preview ? FindWindowExW(preview, nullptr, u"QV80PreviewMonitor", nullptr) : nullptr;
  if (!monitor) return;
  InvalidateRect(monitor, nullptr, TRUE);
  // Paints at once instead of waiting for the next WM_PAINT.
  UpdateWindow(monitor);
}

LRESULT ShareFromHost(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  if (r->hosted && !r->dataObject) r->dataObject = ObjectOfWindow(container);
  if (!r->dataObject) return 0;
  LRESULT answer = 0;
  // The object sees the message first, and only a positive answer leads to sharing again. The host
  // gets 0 either way.
  Semantic(kDefaultMessage, r->dataObject, message, wParam, lParam, &answer);
  if (answer <= 0) return 0;
  r->rowsOnDemandKnown = 1;
  // Read before sharing, so that later row refreshes know whether asking for more rows can help.
  Semantic(kGetRowsOnDemand, r->dataObject, &r->rowsOnDemand);
  ShareDataObject(container, r, r->dataObject, false);
  RepaintPreview(r);
  return 0;
}

// The object's print job: its device context (deleted afterwards unless the object keeps it) and
// its print settings.
LRESULT PrintForObject(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!r->dataObject) return 0;
  LRESULT dc = 0;
  Semantic(kDefaultMessage, r->dataObject, message, wParam, lParam, &dc);
  PrintSpec printSettings{};
  Semantic(kGetPrintSpec, r->dataObject, &printSettings);
  // The last argument is 1 for a nonzero lParam, otherwise the low bit of wParam: 3 gives 1 and 2
  // gives 0.
  RTC_Print(container, HDC(dc), &printSettings, lParam ? 1 : LONG(wParam & 1));
  // Released only after RTC_Print has returned, since printing draws on it.
  if (dc && !printSettings.callerOwnsDocument.get()) DeleteDC(HDC(dc));
  // The object is told that the job has ended even when it gave no device context.
  Semantic(kEndPrintJob, r->dataObject);
  return dc != 0;
}

// The data host's row scroll: passed on, then the view at row 1.
LRESULT PassOnToFirstRow(HWND container, UINT message, WPARAM wParam, LPARAM lParam) {
  PassOn(container, message, wParam, lParam);
  RTC_ScrollToRow(container, 1);
  return 0;
}

LRESULT GoToRow(HWND container, RtcControlRecord* r, LONG row) {
  if (SendMessageW(container, RTCD_GETROWCOUNT, 0, 0)) return RTC_ScrollToRow(container, row);
  ResetRowDisplay(r);
  return 0;
}

LRESULT AnyItemFlag(const RtcControlRecord* r) {
  for (void* item = r->columnItems; item; item = NextOf(kNextItem, item)) {
    LONG flag = 0;
    Semantic(kGetItemFlag, item, &flag);
    if (flag) return 1;
  }
  return 0;
}

// Answers only while the caret is on a host field: 0 asks for the column number, 1 for the name,
// returned as a pointer in the LRESULT. Other requests give 0.
LRESULT FieldColumn(RtcControlRecord* r, WPARAM what) {
  if (Engine(r, IWM_GETRUNKIND) < kRunFirstHostField || what > 1) return 0;
  return what == 1 ? LRESULT(CaretFieldName(r)) : CaretFieldColumn(r);
}

}  // namespace

// The range also takes in numbers that DataHostMessage has no case for; those are answered with 0.
bool IsDataHostMessage(UINT message) { return message >= 1303 && message <= 1357; }

LRESULT DataHostMessage(HWND container, RtcControlRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  for (UINT passed : kPassedOn)
    if (message == passed) return PassOn(container, message, wParam, lParam);
  switch (message) {
    case RTCD_PRINT: return PrintForObject(container, r, message, wParam, lParam);
    case RTCD_SHAREDATA: return ShareFromHost(container, r, message, wParam, lParam);
    case RTCD_REFRESHROW: return RefreshRow(container, r, lParam);
    case RTCD_TOFIRSTROW:
    case RTCD_SCROLLTOROW: return PassOnToFirstRow(container, message, wParam, lParam);
    case RTCD_SETROW: return SetCurrentRow(container, r, LONG(lParam));
    case RTCD_GOTOROW: return GoToRow(container, r, LONG(lParam));
    case RTCD_NEXTROW: return RTC_ScrollNextRow(container);
    case RTCD_PRIORROW: return RTC_ScrollPriorRow(container);
    case RTCD_NEXTPAGE: return RTC_ScrollNextPage(container);
    case RTCD_PRIORPAGE: return RTC_ScrollPriorPage(container);
    case RTCD_GETROW:
    case RTCD_GETROW2:
    case RTCD_GETROW3: return r->currentRow;
    case RTCD_GETFIELDCOLUMN:
    case RTCD_GETFIELDCOLUMN2: return FieldColumn(r, wParam);
    case RTCD_RESET: {
      // The grid handles the message first and its answer is returned; the control's own fields
      // follow afterwards.
      const LRESULT passed = PassOn(container, message, wParam, lParam);
      ResetRowDisplay(r);
      return passed;
    }
    case RTCD_REFRESHFIELDS: {
      const LRESULT passed = PassOn(container, message, wParam, lParam);
      ApplyFieldAttributes(r);
      return passed;
    }
    case RTCD_ISCURRENTROW: return lParam == r->currentRow;
    case RTCD_FIELDENTER:
      // Entering a field is done by sending the engine the Enter key, and only when the caret is
      // on a host field.
      if (Engine(r, IWM_GETRUNKIND) >= kRunFirstHostField) Engine(r, WM_KEYDOWN, VK_RETURN);
      return 0;
    case 1343:
    case 1344:
    case 1345: return -1;
    case RTCD_GETWINDOW: return LRESULT(container);
    case RTCD_ANYITEMFLAG: return AnyItemFlag(r);
    default: return 0;
  }
}

LONG WINAPI RTC_GFShareData(HWND container, void* object) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  r->dataObject = object;
  // Set before the call because ShareDataObject reads it to leave out the computed fields. It
  // stays set, so later sharing of this control leaves them out too.
  r->gfShared = 1;
  return ShareDataObject(container, r, object, false);
}

// Tells the object that a message begins. A control that is not hosted or not bound is never busy
// and needs no matching leave.
MessageBracket::MessageBracket(const RtcControlRecord* r) {
  if (!r || !r->hosted || !r->dataObject) return;
  LONG busy = 0;
  Semantic(kEnterMessage, r->dataObject, static_cast<void*>(state_), &busy);
  if (busy) {
    // object_ stays null here, so the destructor doesn't leave a message that was never entered.
    busy_ = true;
    return;
  }
  // The object is remembered because the record may be bound to another one before the bracket
  // closes.
  object_ = r->dataObject;
}

MessageBracket::~MessageBracket() {
  // The same state block that was filled on entering goes back to the object.
  if (object_) Semantic(kLeaveMessage, object_, static_cast<void*>(state_));
}

// Without an object the settings stay untouched, so the caller has to initialise them.
void ObjectPrintSettings(const RtcControlRecord* r, PrintSpec* printSettings) {
  if (r->dataObject) Semantic(kGetPrintSpec, r->dataObject, printSettings);
}

HWND ObjectWindow(void* object) {
  HWND window = nullptr;
  if (object) Semantic(kGetObjectWindow, object, &window);
  return window;
}

// m must point to at least four values, which are passed on in their order.
void SetObjectMargins(const RtcControlRecord* r, const LONG* m) {
  if (r->dataObject) Semantic(kSetObjectMargins, r->dataObject, m[0], m[1], m[2], m[3]);
}

void SetObjectPreview(const RtcControlRecord* r, LONG on) {
  if (r->dataObject) Semantic(kSetObjectPreview, r->dataObject, on);
}

void ObjectPrintPagesDone(const RtcControlRecord* r) {
  if (r->dataObject) Semantic(kPrintPagesDone, r->dataObject);
}

}  // namespace richpane
