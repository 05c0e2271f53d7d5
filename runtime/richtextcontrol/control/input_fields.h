// The control's input-field table: rows by id, the caret field's name, and the value answer the
// engine asks for after a field edit.
#pragma once
#include "control_records.h"

namespace richpane {

// The table row of field `id`, null when the table has none.
InputFieldEntry* FieldRowOf(const RtcControlRecord* record, LONG id);
// A pool copy of the caret field's name without braces, lower case; null outside fields or for a
// field the table does not list. The caller frees it with HeapFreeIn.
WCHAR* CaretFieldName(const RtcControlRecord* record);
// Design mode: the painter forgets the computed field at the caret.
void TellPainterFieldDeleted(const RtcControlRecord* record);
// The 16-byte answer {value handle, 0} to the engine's field-value request; the answer before
// it is freed.
void* AnswerFieldValue(const RtcControlRecord* record, HWND editor);
// The pool goes: its value answer is not freed again.
void ForgetFieldValueAnswer(HANDLE pool);

}  // namespace richpane
