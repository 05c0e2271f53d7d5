// The engine messages that read the caret format, fonts and colours, and that set and read line
// and paragraph flags.
#pragma once
#include "engine_call.h"

namespace richpane {

// This and the next five answer straight from the caret's stored values and ignore both
// parameters.
LRESULT GetRunKind(const EngineCall& c);
LRESULT GetTextStyle(const EngineCall& c);
LRESULT GetTextColor(const EngineCall& c);
LRESULT GetAlignment(const EngineCall& c);
LRESULT GetSpacing(const EngineCall& c);
LRESULT GetFontIndex(const EngineCall& c);
// The low word of wParam picks the colour, 0xFFFF the caret's; -1 means there is no such entry.
LRESULT GetColorValue(const EngineCall& c);
LRESULT CreateFontHandle(const EngineCall& c);
LRESULT GetFontDesc(const EngineCall& c);
// lParam points to the record to fill; 0 means nothing was written.
LRESULT GetScreenFontDesc(const EngineCall& c);
LRESULT GetFontMetric(const EngineCall& c);
LRESULT GetStandardTab(const EngineCall& c);
LRESULT GetParagraphTabs(const EngineCall& c);

LRESULT SetAlignment(const EngineCall& c);
LRESULT SetSpacing(const EngineCall& c);
// Answers 1 when applied to the selection, 0 without one.
LRESULT SetSelEditable(const EngineCall& c);
LRESULT SetSelLineHostHidden(const EngineCall& c);
LRESULT HasPageBreak(const EngineCall& c);
LRESULT SetAllLineEnds(const EngineCall& c);
LRESULT IsParagraphEnd(const EngineCall& c);
LRESULT GetLineEndNotParagraph(const EngineCall& c);
// Changes the caret's line alone, whatever is selected.
LRESULT SetLineEditable(const EngineCall& c);
LRESULT GetLineEditable(const EngineCall& c);
LRESULT GetLineHostHidden(const EngineCall& c);

}  // namespace richpane
