// The engine message rows of pagination, printed-line measures and the view switches.
#pragma once
#include "engine_call.h"

namespace richpane {

// All handlers share one signature. The commands answer 0 even when the engine's mode made them do
// nothing, so a caller cannot detect a refusal from the result; the queries answer the measured
// value or the packed page numbers.
LRESULT PaginateMessage(const EngineCall& c);
LRESULT PaginateStepMessage(const EngineCall& c);
LRESULT GoToPageMessage(const EngineCall& c);
LRESULT GetDocHeightMessage(const EngineCall& c);
LRESULT GetHeightFromCaretMessage(const EngineCall& c);
LRESULT GetLineHeightMessage(const EngineCall& c);
LRESULT SetHeadFootHeightMessage(const EngineCall& c);
LRESULT GetPageInfoMessage(const EngineCall& c);
LRESULT SetVisibleLinesMessage(const EngineCall& c);
LRESULT MeasureParagraphMessage(const EngineCall& c);
LRESULT NotifyItemInfoMessage(const EngineCall& c);
LRESULT PageSetupChangedMessage(const EngineCall& c);
LRESULT SetReadOnlyMessage(const EngineCall& c);

}  // namespace richpane
