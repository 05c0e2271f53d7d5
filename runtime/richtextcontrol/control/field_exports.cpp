#include "field_exports.h"

#include "control_record.h"
#include "layout/engine_message_ids.h"
#include "input_fields.h"
#include "qvbase.h"

#include <algorithm>
#include <string_view>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr size_t kValueLimit = 16000;
constexpr WPARAM kRepaint = 256;
// Field searches: the options are the high byte; without 0x01 the search goes backward.
constexpr WPARAM kSearchForward = 0x0100, kSearchBackward = 0;
constexpr WPARAM kDeleteAllSearch = 1;  // backward: the low byte is not read

// What IWM_INSERTFIELD takes.
struct FieldInsertion {
  WORD id;
  WORD attributes;
  BYTE reserved4[4];
  const WCHAR* name;  // braced
};
static_assert(sizeof(FieldInsertion) == 16 && offsetof(FieldInsertion, name) == 8);

LRESULT Engine(const RtcControlRecord* r, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(r->engineWindow, message, wParam, lParam);
}

// The id of the host's name, added when new; 0 for a name that gives none.
LONG FieldIdOf(RtcControlRecord* r, const WCHAR* name, bool add = true) {
  return BraceIntoScratch(r, name) ? FindOrAddInputField(r, r->scratchText.get(), add) : 0;
}

// The text and its terminator into the host's buffer, when it gives one.
void CopyOut(std::u16string_view text, WCHAR* buffer) {
  if (buffer) *std::copy(text.begin(), text.end(), buffer) = 0;
}

// 16000 characters or more, measured no further than that.
bool ReachesValueLimit(const WCHAR* text) {
  if (!text) return false;
  size_t n = 0;
  while (n < kValueLimit && text[n]) ++n;
  return n == kValueLimit;
}

// The field's value copied into the buffer when one is given; its length, -1 for a name
// without id.
LONG FieldValue(HWND container, const WCHAR* name, WCHAR* buffer) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG id = FieldIdOf(r, name);
  if (!id) return -1;
  const auto* value = reinterpret_cast<const WCHAR*>(Engine(r, IWM_GETFIELDVALUE, WPARAM(id), 0));
  const std::u16string_view text = value ? std::u16string_view(value) : std::u16string_view();
  CopyOut(text, buffer);
  Engine(r, IWM_RELEASEFIELDVALUE);
  return LONG(text.size());
}

// {count, ids...} in a pool block: the name's id, or every row's id without a name. Null when
// the name gives no id or there is no memory.
WORD* LocateList(RtcControlRecord* r, const WCHAR* name) {
  const InputFieldTable* table = r->inputFields;
  const LONG rows = table ? table->count : 0;
  auto* list = static_cast<WORD*>(HeapAllocIn(r->pool, r->poolTag, sizeof(WORD) * size_t(std::max<LONG>(rows, 1) + 1)));
  if (!list) return nullptr;
  if (name) {
    const LONG id = FieldIdOf(r, name);
    list[0] = 1;
    list[1] = WORD(id);
    if (id) return list;
    HeapFreeIn(r->pool, list);
    return nullptr;
  }
  list[0] = WORD(rows);
  for (LONG i = 0; i < rows; ++i) list[i + 1] = WORD(r->inputFields->Rows()[i].id);
  return list;
}

// Where the search starts and its direction for a locate mode.
WPARAM StartLocate(const RtcControlRecord* r, LONG mode) {
  switch (mode) {
    case 3: Engine(r, IWM_CARETTODOCEND); return kSearchForward;
    case 1: return kSearchForward;
    case 4: Engine(r, IWM_CARETTODOCSTART); return kSearchBackward;
    default: return kSearchBackward;
  }
}

}  // namespace

LONG WINAPI RTC_IFInsert(HWND container, LONG attributes, const WCHAR* name) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG id = FieldIdOf(r, name);
  if (!id) return -1;
  const FieldInsertion insertion{WORD(id), WORD(attributes), {}, r->scratchText.get()};
  const LRESULT inserted = Engine(r, IWM_INSERTFIELD, 0, LPARAM(&insertion));
  if (!r->redrawHeld) RedrawActiveEditor(container);
  return inserted ? 1 : -1;
}

LONG WINAPI RTC_IFChangeData(HWND container, const WCHAR* name, const WCHAR* value) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG id = FieldIdOf(r, name);
  if (!id || ReachesValueLimit(value)) return -1;
  const LRESULT stored = Engine(r, IWM_SETFIELDDATA, WPARAM(id), LPARAM(value));
  Engine(r, WM_SETREDRAW, TRUE);
  return stored ? 1 : -1;
}

LONG WINAPI RTC_IFGetData(HWND container, const WCHAR* name, WCHAR* buffer) {
  return FieldValue(container, name, buffer);
}

LONG WINAPI RTC_IFGetDataLength(HWND container, const WCHAR* name) { return FieldValue(container, name, nullptr); }

LONG WINAPI RTC_IFGetCurrentName(HWND container, WCHAR* buffer) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  WCHAR* name = CaretFieldName(r);
  CopyOut(name ? name : u"", buffer);
  if (name) HeapFreeIn(r->pool, name);
  return 1;
}

LONG WINAPI RTC_IFGetCurrentNameLength(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const InputFieldEntry* row = CaretFieldRow(r);
  return row && row->name ? LONG(std::char_traits<WCHAR>::length(row->name)) : 0;
}

LONG WINAPI RTC_IFDeleteCurrent(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  return Engine(r, IWM_DELETEFIELD, kRepaint) ? 1 : -1;
}

// A field the engine will not delete ends the loop: it would be found again and again.
LONG WINAPI RTC_IFDeleteAll(HWND container, const WCHAR* name) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  const LONG id = FieldIdOf(r, name, false);
  if (!id) return -1;
  const WORD list[] = {1, WORD(id)};
  while (Engine(r, IWM_LOCATEFIELD, kDeleteAllSearch, LPARAM(list)) && Engine(r, IWM_DELETEFIELD, kRepaint)) {
  }
  return 1;
}

LONG WINAPI RTC_IFLocate(HWND container, LONG mode, const WCHAR* name) {
  RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  WORD* list = LocateList(r, name);
  if (!list) return -1;
  const WPARAM direction = StartLocate(r, mode);
  const LRESULT found = Engine(r, IWM_LOCATEFIELD, direction, LPARAM(list));
  HeapFreeIn(r->pool, list);
  return found ? 1 : -1;
}

LONG WINAPI RTC_UNDOCanUndo(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  return r ? LONG(Engine(r, IWM_CANUNDO)) : -1;
}

LONG WINAPI RTC_UNDOUndo(HWND container, LONG steps) {
  const RtcControlRecord* r = ControlRecordOf(container);
  return r ? LONG(Engine(r, IWM_UNDO, WPARAM(steps))) : -1;
}

}  // namespace richpane
