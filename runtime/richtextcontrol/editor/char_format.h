// The character-format commands: the caret format and a format change applied to the selection,
// to a range of a line or to the field or object at the caret. Masks: 0x10 style bits, 0x20
// colour, 0x40 and 0x80 the font description, the low four bits the measuring mode.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

inline constexpr WORD kFormatStyle = 0x10, kFormatColour = 0x20, kFormatFace = 0x40, kFormatSize = 0x80;

BOOL MergeCharFormat(Document* document, EditState* state, WORD mask, const CharFormat* format, WORD* font, BYTE* style,
                     BYTE* colour);
BOOL ApplyCharFormatToLineRange(const EngineContext& ctx, CellPos line, WORD from, WORD to, WORD mask,
                                const CharFormat* format);
BOOL ApplyCharFormatToSelection(const EngineContext& ctx, WORD mask, const CharFormat* format);
BOOL ApplyFormatToObjectAtCaret(const EngineContext& ctx);
// The format change of the input field at the caret; 0 when its font entry cannot be had.
BOOL ApplyFormatToFieldAtCaret(const EngineContext& ctx, WORD mask, const CharFormat* format);
BOOL SetCharFormat(const EngineContext& ctx, WORD mask, const CharFormat* format);
BOOL SetCharacterAttributes(const EngineContext& ctx, WORD style, COLORREF colour);

}  // namespace richpane
