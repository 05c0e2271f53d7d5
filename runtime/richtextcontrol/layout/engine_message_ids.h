// The numbers of the engine's own messages, by name, from the one message table.
#pragma once
#include "document_records.h"

namespace richpane::engine_ids {

enum EngineMessageId : UINT {
#define IWM_ROW(number, name, gate, refusal, handler) name = number,
#include "engine_messages.inc"
#undef IWM_ROW
};

// The font index of the font messages that stands for the caret's font.
inline constexpr WPARAM kCaretFont = 0xFFFF;

}  // namespace richpane::engine_ids
