// The character-format commands: the caret format and a format change applied to the selection,
// to a range of a line or to the field or object at the caret. Masks: 0x10 style bits, 0x20
// colour, 0x40 and 0x80 the font description, the low four bits the measuring mode.
#pragma once
#include "document_records.h"

namespace richpane {

inline constexpr WORD kFormatStyle = 0x10, kFormatColour = 0x20, kFormatFace = 0x40, kFormatSize = 0x80;

BOOL MergeCharFormat(Document* document, EditState* state, WORD mask, const CharFormat* format, WORD* font, BYTE* style,
                     BYTE* colour);
BOOL ApplyCharFormatToLineRange(HWND window, Document* document, EditState* state, TextHeap* heap, CellPos line,
                                WORD from, WORD to, WORD mask, const CharFormat* format);
BOOL ApplyCharFormatToSelection(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                                WORD mask, const CharFormat* format);
BOOL ApplyFormatToObjectAtCaret(HWND window, Document* document, EditState* state, TextHeap* heap,
                                Selection* selection);
// The format change of the input field at the caret; 0 when its font entry cannot be had.
BOOL ApplyFormatToFieldAtCaret(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                               WORD mask, const CharFormat* format);
BOOL SetCharFormat(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection, WORD mask,
                   const CharFormat* format);
BOOL SetCharacterAttributes(HWND window, Document* document, EditState* state, TextHeap* heap, Selection* selection,
                            WORD style, COLORREF colour);

}  // namespace richpane
