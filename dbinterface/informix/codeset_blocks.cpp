// Counted blocks (a 32-bit byte length, then the bytes) between UTF-16 and the client code set:
// always through the client's code-set conversion.
#include <cstring>

#include "codeset.h"
#include "informix/esql.h"
#include "qvbase.h"

namespace {

const char* ClientCodeSetOf(const CodeSetConverter* c) { return c->ClientCodeSet ? c->ClientCodeSet : "1252"; }
const char* UnicodeCodeSetOf(const CodeSetConverter* c) { return c->UnicodeCodeSet ? c->UnicodeCodeSet : "unicode"; }

LONG BlockLength(const void* block) {
  LONG length;
  std::memcpy(&length, block, sizeof length);
  return length;
}

// A new block of the converted bytes in `heap` under `tag`, or null.
void* ConvertBlock(CodeSetConverter* c, const void* block, HANDLE heap, UINT64 tag, const char* to, const char* from) {
  if (!c || !block) return nullptr;
  LONG length = BlockLength(block);
  if (length < 0) return nullptr;
  int needed = EsqlConvertedLength(to, from, length);
  if (needed <= 0) return nullptr;
  auto* out = static_cast<char*>(HeapAllocIn(heap, tag, SIZE_T(needed) + sizeof(LONG)));
  if (!out) return nullptr;
  int state[2] = {1, 1};
  char* outCursor = out + sizeof(LONG);
  char* inCursor = const_cast<char*>(static_cast<const char*>(block) + sizeof(LONG));
  int outLeft = needed, inLeft = length;
  c->LastResult = EsqlConvertCodeset(state, &outCursor, &outLeft, to, &inCursor, &inLeft, from);
  LONG written = needed - outLeft > 0 ? needed - outLeft : needed;
  std::memcpy(out, &written, sizeof written);
  return out;
}

}  // namespace

void* ToNarrowBlock(CodeSetConverter* c, const void* block) {
  return c ? ConvertBlock(c, block, c->Heap, 0, ClientCodeSetOf(c), UnicodeCodeSetOf(c)) : nullptr;
}

void* ToWideBlock(CodeSetConverter* c, const void* block, HANDLE heap, UINT64 tag) {
  return c ? ConvertBlock(c, block, heap, tag, UnicodeCodeSetOf(c), ClientCodeSetOf(c)) : nullptr;
}
