// A text block and a native fragment from one input (its first two bytes give the text block's
// size), handed to a live engine window with IWM_PASTEBLOCK: the store stays sound and the
// window ready, whatever the fragment holds.
#include "engine_harness.h"
#include "layout/engine_message_ids.h"

using namespace richpane;
using namespace richpane::engine_ids;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t textBytes = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
  fuzz::EngineHarness harness;
  HGLOBAL pair[2] = {fuzz::BlockOf(data + 2, textBytes), fuzz::BlockOf(data + 2 + textBytes, size - 2 - textBytes)};
  SendMessageW(harness.editor, IWM_PASTEBLOCK, 1, LPARAM(pair));
  harness.Check(true);
  SendMessageW(harness.editor, IWM_UNDO, 0, 0);  // and its undo
  harness.Check(true);
  for (HGLOBAL block : pair) GlobalFree(block);
  return 0;
}
