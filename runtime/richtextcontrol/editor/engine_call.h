// One engine message as its row handler receives it. The handlers of each editing area live
// beside their operations and are named in the message table.
#pragma once
#include "document_records.h"
#include "engine_context.h"
#include "layout/engine_message_ids.h"

namespace richpane {

// The context's state is null for kNoState rows of a window without a block, its heap then too;
// its metrics are null (the window's device).
struct EngineCall : EngineContext {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  SearchState* search;
  DWORD* resultPair;
};
using EngineHandler = LRESULT (*)(const EngineCall&);

// Rows that answer two values fill the window's result pair and answer its address.
inline LRESULT AnswerPair(const EngineCall& c, DWORD first, DWORD second) {
  c.resultPair[0] = first;
  c.resultPair[1] = second;
  return LRESULT(c.resultPair);
}
inline LRESULT PackWords(WORD high, WORD low) { return LRESULT(DWORD(high) << 16 | low); }

// The editing gate, for rows that take it in their handler.
inline bool PassesEditingGate(const EditState* s) {
  return (s->stateFlags & kStateReady) && !(s->stateFlags & kStateFieldEditing);
}
// The tail step "move the caret by", through the window's own message as a host would send it.
inline void MoveCaretByMessage(HWND window, SHORT columns, LONG lines) {
  SendMessageW(window, engine_ids::IWM_MOVECARETBY, WPARAM(columns), LPARAM(lines));
}

}  // namespace richpane
