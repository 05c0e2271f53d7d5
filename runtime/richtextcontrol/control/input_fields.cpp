/*
 * Keeps a control's table of named input fields, matching the ids the engine reports to upper-case
 * names, column numbers and compute data. The table is one pool block, a header followed by its
 * rows, filled either from the engine's field list or by adding names one at a time. Caret
 * functions ask the engine which field the caret is in and look that id up in the table. The value
 * answer builds on the same lookup to store edited text in a column, and keeps its last block in a
 * static shared by every control.
 */
#include "input_fields.h"

#include "control_record.h"
#include "data_binding.h"
#include "layout/engine_message_ids.h"
#include "qvbase.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string_view>

namespace richpane {

using namespace engine_ids;

namespace {

// The last value answer, freed when the next is made (its pool may be gone by then: the pool
// refuses a block it does not hold).
struct ValueAnswer {
  HANDLE pool;
  void* block;
};
ValueAnswer& LastValueAnswer() {
  static ValueAnswer answer{};
  return answer;
}

void UpperCase(WCHAR* text) {
  for (; *text; ++text) *text = WCHAR(std::towupper(*text));
}

// The comparison is exact, so callers upper-case the name first. Rows whose id is still 0 are
// passed over.
const InputFieldEntry* RowNamed(const RtcControlRecord* r, const WCHAR* name) {
  InputFieldTable* table = r->inputFields;
  const InputFieldEntry* rows = table->Rows();
  for (LONG i = 0; i < table->count; ++i)
    if (rows[i].id && rows[i].name && std::u16string_view(rows[i].name) == name) return &rows[i];
  return nullptr;
}

// A new row at the end with a pool copy of the name; the table grows by 32 rows when full. Null
// when there is no memory (nothing added then).
InputFieldEntry* AppendRow(RtcControlRecord* r, const WCHAR* name) {
  InputFieldTable* table = r->inputFields;
  if (table->count == table->capacity) {
    const size_t bytes =
        sizeof(InputFieldTable) + sizeof(InputFieldEntry) * size_t(table->capacity + kInputFieldRowsStep);
    auto* grown = static_cast<InputFieldTable*>(HeapReallocIn(r->pool, table, bytes));
    if (!grown) return nullptr;
    grown->capacity += kInputFieldRowsStep;
    // Growing can move the whole block, so row pointers obtained before an append must not be used
    // after it.
    r->inputFields = table = grown;
  }
  WCHAR* copy = HeapStrDup(r->pool, r->poolTag, name);
  if (!copy) return nullptr;
  // The count rises only once the name copy exists, so a failed copy leaves at most unused
  // capacity. The id stays 0 until the caller sets it.
  InputFieldEntry* row = &table->Rows()[table->count++];
  *row = InputFieldEntry{};
  row->name = copy;
  return row;
}

// The new table is made before the old one is freed, so when memory runs out the control keeps its
// old fields.
bool RenewTable(RtcControlRecord* r) {
  InputFieldTable* table = NewInputFieldTable(r);
  if (!table) return false;
  if (InputFieldTable* old = r->inputFields) {
    for (LONG i = 0; i < old->count; ++i)
      if (old->Rows()[i].name) HeapFreeIn(r->pool, old->Rows()[i].name);
    HeapFreeIn(r->pool, old);
  }
  r->inputFields = table;
  return true;
}

// One field of the engine: listed under its id, or added with it. -1 when its name is listed
// under another id.
LONG TakeEngineField(RtcControlRecord* r, LONG id, WCHAR* name) {
  UpperCase(name);
  if (!*name) return 0;
  if (const InputFieldEntry* row = RowNamed(r, name)) return row->id == id ? 0 : -1;
  InputFieldEntry* row = AppendRow(r, name);
  if (!row) return 0;  // no memory: the name is dropped
  row->id = id;
  // Keeps lastId at the highest id seen, so names added later cannot collide with engine ids: with
  // lastId 10, taking id 15 makes the next added field 16.
  if (r->inputFields->lastId < id) r->inputFields->lastId = id;
  return 0;
}

}  // namespace

// Drops the record without freeing the block, so the next answer does not hand it back to this
// pool.
void ForgetFieldValueAnswer(HANDLE pool) {
  if (LastValueAnswer().pool == pool) LastValueAnswer() = {};
}

InputFieldTable* NewInputFieldTable(const RtcControlRecord* r) {
  const size_t bytes = sizeof(InputFieldTable) + sizeof(InputFieldEntry) * size_t(kInputFieldRowsStep);
  auto* table = static_cast<InputFieldTable*>(HeapAllocIn(r->pool, r->poolTag, bytes));
  if (!table) return nullptr;
  std::memset(static_cast<void*>(table), 0, bytes);
  table->capacity = kInputFieldRowsStep;
  // Ids are handed out by incrementing first, so the first added field gets kFirstInputFieldId
  // itself.
  table->lastId = kFirstInputFieldId - 1;
  return table;
}

InputFieldEntry* FieldRowOf(const RtcControlRecord* r, LONG id) {
  InputFieldTable* table = r->inputFields;
  if (!table || id == 0) return nullptr;
  InputFieldEntry* rows = table->Rows();
  for (LONG i = 0; i < table->count; ++i)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

// Upper-cases the caller's buffer in place. Returns 0 for an empty or overlong name, a missing
// table, an unknown name when add is false, or lack of memory.
LONG FindOrAddInputField(RtcControlRecord* r, WCHAR* name, bool add) {
  const size_t length = name ? std::char_traits<WCHAR>::length(name) : 0;
  if (!length || length >= kScratchTextChars || !r->inputFields) return 0;
  UpperCase(name);
  if (const InputFieldEntry* row = RowNamed(r, name)) return row->id;
  if (!add) return 0;
  InputFieldEntry* row = AppendRow(r, name);
  if (!row) return 0;
  row->id = ++r->inputFields->lastId;
  return row->id;
}

bool BraceIntoScratch(RtcControlRecord* r, const WCHAR* name) {
  if (!name) return false;
  const std::u16string_view text(name);
  // The 3 covers both braces and the terminator: "AB" needs five characters.
  if (text.size() + 3 > kScratchTextChars) return false;
  WCHAR* scratch = r->scratchText.get();
  scratch[0] = u'{';
  std::copy(text.begin(), text.end(), scratch + 1);
  scratch[text.size() + 1] = u'}';
  scratch[text.size() + 2] = 0;
  return true;
}

// Engine indexes start at 1. A failure returns -1 at once, and rows taken before it stay in the
// table.
LONG CollectInputFields(HWND, RtcControlRecord* r, bool renew) {
  if (renew && !RenewTable(r)) return -1;
  const LONG count = LONG(SendMessageW(r->engineWindow, IWM_GETFIELDCOUNT, 0, 0));
  for (LONG i = 1; i <= count; ++i) {
    const LONG id = LONG(SendMessageW(r->engineWindow, IWM_GETFIELDID, WPARAM(i), 0));
    const auto* text = reinterpret_cast<const WCHAR*>(SendMessageW(r->engineWindow, IWM_GETFIELDVALUE, WPARAM(id), 1));
    // The engine's text is copied before the release message, and the copy is also what gets
    // upper-cased.
    WCHAR* name = text ? HeapStrDup(r->pool, r->poolTag, text) : nullptr;
    SendMessageW(r->engineWindow, IWM_RELEASEFIELDVALUE, 0, 0);
    if (!name) return -1;
    const LONG result = TakeEngineField(r, id, name);
    HeapFreeIn(r->pool, name);
    if (result < 0) return -1;
  }
  return 1;
}

// On success the row takes over info and the previous one is freed. On -1 nothing is stored and
// info remains the caller's.
LONG AttachComputeInfo(RtcControlRecord* r, LONG id, ComputeFieldInfo* info) {
  InputFieldEntry* row = FieldRowOf(r, id);
  if (!row) return -1;
  if (ComputeFieldInfo* old = row->compute) {
    if (r->painterContext.get())
      for (WCHAR* text : {old->name, old->expression})
        if (text) HeapFreeIn(r->pool, text);
    HeapFreeIn(r->pool, old);
  }
  row->compute = info;
  return 0;
}

const InputFieldEntry* CaretFieldRow(const RtcControlRecord* r) {
  const LRESULT id = SendMessageW(r->engineWindow, IWM_GETRUNKIND, 0, 0);
  return id >= kRunFirstHostField ? FieldRowOf(r, LONG(id)) : nullptr;
}

// The caller frees the result from the control's pool. Outer braces are dropped and the rest
// lower-cased, so "{TOTAL}" gives "total".
WCHAR* CaretFieldName(const RtcControlRecord* r) {
  const InputFieldEntry* row = CaretFieldRow(r);
  if (!row || !row->name) return nullptr;
  const WCHAR* name = row->name[0] == u'{' ? row->name + 1 : row->name;
  WCHAR* copy = HeapStrDup(r->pool, r->poolTag, name);
  if (!copy) return nullptr;
  WCHAR* end = copy;
  for (; *end; ++end) *end = WCHAR(std::towlower(*end));
  if (end > copy && end[-1] == u'}') end[-1] = 0;
  return copy;
}

// The name comes from the caret position, so this has to run while the caret is still in the
// field.
void TellPainterFieldDeleted(const RtcControlRecord* r) {
  WCHAR* name = CaretFieldName(r);
  if (name) CallPainter(r, kDeleteCompute, name);
  if (name) HeapFreeIn(r->pool, name);
}

namespace {

// The edited text into the caret field's column; false for a field without column.
bool StoreInColumn(RtcControlRecord* r, HGLOBAL handle) {
  const LONG column = CaretFieldColumn(r);
  if (column <= 0) return false;
  // A null handle is stored as empty text. The result reports that a column exists, not that its
  // value changed.
  const auto* text = handle ? static_cast<const WCHAR*>(GlobalLock(handle)) : nullptr;
  const bool changed = StoreColumnValue(r, WORD(column), text ? text : u"", 1, 0);
  if (text) GlobalUnlock(handle);
  if (changed) ApplyFieldAttributes(r);
  return true;
}

}  // namespace

// Gives 0 when the caret is in no host field and -1 when the field's id has no row.
LONG CaretFieldColumn(const RtcControlRecord* r) {
  const LRESULT id = SendMessageW(r->engineWindow, IWM_GETRUNKIND, 0, 0);
  if (id < kRunFirstHostField) return 0;
  const InputFieldEntry* row = FieldRowOf(r, LONG(id));
  return row ? row->columnNumber : -1;
}

void* AnswerFieldValue(RtcControlRecord* r, HWND editor) {
  ValueAnswer& last = LastValueAnswer();
  if (last.block) HeapFreeIn(last.pool, last.block);
  last = {};
  void* handle = reinterpret_cast<void*>(SendMessageW(editor, IWM_GETNOTIFYHANDLE, 0, 0));
  // With shared columns in a hosted control, a field without a column answers with a null handle.
  if (r->columnsShared && r->hosted && !StoreInColumn(r, HGLOBAL(handle))) handle = nullptr;
  auto* answer = static_cast<BYTE*>(HeapAllocIn(r->pool, r->poolTag, 16));
  if (!answer) return nullptr;
  std::memset(answer, 0, 16);
  // The handle sits at the start of a zeroed 16-byte block, which stays valid only until the next
  // answer.
  std::memcpy(answer, &handle, sizeof handle);
  last = {r->pool, answer};
  return answer;
}

}  // namespace richpane
