#include "input_fields.h"

#include "control_record.h"
#include "editor/engine_message_ids.h"
#include "qvbase.h"

#include <cstring>
#include <cwctype>

namespace richpane {

using namespace engine_ids;

namespace {

constexpr LRESULT kFirstFieldRun = 10;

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

}  // namespace

void ForgetFieldValueAnswer(HANDLE pool) {
  if (LastValueAnswer().pool == pool) LastValueAnswer() = {};
}

InputFieldEntry* FieldRowOf(const RtcControlRecord* r, LONG id) {
  InputFieldTable* table = r->inputFields;
  if (!table || id == 0) return nullptr;
  InputFieldEntry* rows = table->Rows();
  for (LONG i = 0; i < table->capacity; ++i)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

WCHAR* CaretFieldName(const RtcControlRecord* r) {
  const LRESULT id = SendMessageW(r->engineWindow, IWM_GETRUNKIND, 0, 0);
  const InputFieldEntry* row = id >= kFirstFieldRun ? FieldRowOf(r, LONG(id)) : nullptr;
  if (!row || !row->name) return nullptr;
  const WCHAR* name = row->name[0] == u'{' ? row->name + 1 : row->name;
  WCHAR* copy = HeapStrDup(r->pool, r->poolTag, name);
  if (!copy) return nullptr;
  WCHAR* end = copy;
  for (; *end; ++end) *end = WCHAR(std::towlower(*end));
  if (end > copy && end[-1] == u'}') end[-1] = 0;
  return copy;
}

void TellPainterFieldDeleted(const RtcControlRecord* r) {
  WCHAR* name = CaretFieldName(r);
  if (name) CallPainter(r, kDeleteCompute, name);
  if (name) HeapFreeIn(r->pool, name);
}

void* AnswerFieldValue(const RtcControlRecord* r, HWND editor) {
  ValueAnswer& last = LastValueAnswer();
  if (last.block) HeapFreeIn(last.pool, last.block);
  last = {};
  void* handle = reinterpret_cast<void*>(SendMessageW(editor, IWM_GETNOTIFYHANDLE, 0, 0));
  auto* answer = static_cast<BYTE*>(HeapAllocIn(r->pool, r->poolTag, 16));
  if (!answer) return nullptr;
  std::memset(answer, 0, 16);
  std::memcpy(answer, &handle, sizeof handle);
  last = {r->pool, answer};
  return answer;
}

}  // namespace richpane
