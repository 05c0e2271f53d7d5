#include "field_exports.h"

#include "editor/engine_message_ids.h"

namespace richpane {

using namespace engine_ids;

LONG WINAPI RTC_IFDeleteCurrent(HWND container) {
  const RtcControlRecord* r = ControlRecordOf(container);
  if (!r) return -1;
  return SendMessageW(r->engineWindow, IWM_DELETEFIELD, 256, 0) ? 1 : -1;
}

}  // namespace richpane
