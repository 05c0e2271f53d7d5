// Alignment, spacing, protection and flag 0x2000: line flags changed over the selection's lines
// or the caret line, optionally widened to whole paragraphs.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

inline constexpr WORD kParagraphFlagMask = 0x3303;

// Mode 0 all four from `value`, 1 set and 2 clear the bits of value & 0x3303, 3 alignment,
// 4 spacing; other modes change nothing.
WORD SetParagraphFlagBits(WORD flags, WORD value, int mode);
// Lines above the caret that shrank or went leave less above it than its y: the document's start
// comes to the view's top.
void KeepViewBelowDocumentStart(const EngineContext& ctx);
void ApplyParagraphFlags(const EngineContext& ctx, WORD value, int mode, BOOL remeasure, BOOL wholeParagraphs);

}  // namespace richpane
