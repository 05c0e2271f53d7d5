// The numbers of the engine's own messages, by name, from the one message table.
#pragma once
#include "document_records.h"

namespace richpane::engine_ids {

enum EngineMessageId : UINT {
#define IWM_ROW(number, name, gate, refusal, handler) name = number,
#include "engine_messages.inc"
#undef IWM_ROW
};

}  // namespace richpane::engine_ids
