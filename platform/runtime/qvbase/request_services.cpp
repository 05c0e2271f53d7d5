// The runtime's services on a request record of a database interface.
#include "qvbase.h"
#include "qvbase_db.h"

#include <cstring>
#include <string>

namespace {

// Reads and writes request records as raw bytes at the offsets named in qv::request, without a
// struct for the record. Field copies with memcpy, so the offset need not suit the type's
// alignment. The exported functions return FALSE when the record or handle is null.
template <typename T>
T Field(const void* request, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(request) + offset, sizeof value);
  return value;
}

void CopyCut(WCHAR* to, LPCWSTR from, int capacity) {
  // A null destination is skipped, and a null source gives an empty text. lstrcpynW cuts to
  // capacity - 1 characters and adds the terminator.
  if (to) lstrcpynW(to, from ? from : u"", capacity);
}

}  // namespace

extern "C" {

void WINAPI ResetRequestStatus(void* request) {
  if (!request) return;
  const DWORD none = 0;
  std::memcpy(static_cast<char*>(request) + qv::request::kPendingStateOffset, &none, sizeof none);
}

BOOL WINAPI RuntimeJoinText(void* request, const LONG*) {
  if (!request) return FALSE;
  auto* join = Field<WCHAR**>(request, qv::request::kMainTextOffset);
  if (!join || !join[0] || !join[1] || !join[2] || !join[4]) return FALSE;
  // Slots 0 and 1 are the two sides, slot 2 the kind of join and slot 4 the output: "A", "B" and
  // "LEFT" give "A LEFT JOIN B".
  std::u16string text = std::u16string(join[0]) + u" " + join[2] + u" JOIN " + join[1];
  std::memcpy(join[4], text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL WINAPI GetStoredConnectionValues(UINT64 handle, WCHAR* v1, WCHAR* v2, WCHAR* v3, WCHAR* v4, WCHAR* v5, WCHAR* v6,
                                      WCHAR* v7, WCHAR* v8, WCHAR* v9) {
  const auto* stored = reinterpret_cast<const QvStoredConnection*>(static_cast<uintptr_t>(handle));
  if (!stored) return FALSE;
  WCHAR* buffers[9] = {v1, v2, v3, v4, v5, v6, v7, v8, v9};
  // The third buffer must hold 7800 characters and the others 260, terminator included; a null
  // buffer is passed over.
  for (int i = 0; i < 9; ++i) CopyCut(buffers[i], stored->Values[i], i == 2 ? 7800 : 260);
  return TRUE;
}

BOOL WINAPI FreeRequestResult(void* request, void* result) {
  if (!request || !result) return FALSE;
  // The result must come from the request's own heap, whose handle is read from the record.
  return HeapFreeIn(Field<HANDLE>(request, qv::request::kRequestHeapOffset), result);
}

}  // extern "C"
