/*
 * Unpacks an engine call's wParam and lParam into the arguments of a whole-line command and
 * returns that command's result.
 */
#include "line_rows.h"

#include "line_commands.h"
#include "layout/engine_message_ids.h"

namespace richpane {

using namespace engine_ids;

LRESULT OverwriteTextRow(const EngineCall& c) {
  return OverwriteCharacters(c, reinterpret_cast<const WCHAR*>(c.lParam), WORD(c.wParam));
}

LRESULT TogglePageBreakRow(const EngineCall& c) {
  LRESULT result = TogglePageBreak(c);
  // The toggle's result is saved beforehand, so this message's answer does not replace it.
  SendMessageW(c.window, IWM_MOVECARETBY, 0, 1);
  return result;
}

LRESULT LineCharCountRow(const EngineCall& c) { return CountLineCharacters(c, LONG(c.lParam)); }

}  // namespace richpane
