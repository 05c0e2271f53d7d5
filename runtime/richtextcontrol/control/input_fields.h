// The control's input-field table: rows by id, the caret field's name, and the value answer the
// engine asks for after a field edit.
#pragma once
#include "control_records.h"

namespace richpane {

// A new empty table in the control's pool: capacity 32, last id 9; null without memory.
InputFieldTable* NewInputFieldTable(const RtcControlRecord* record);
// The table row of field `id`, null when the table has none.
InputFieldEntry* FieldRowOf(const RtcControlRecord* record, LONG id);
// The row of the input field at the caret; null outside fields or for a field the table does not
// list.
const InputFieldEntry* CaretFieldRow(const RtcControlRecord* record);
// A pool copy of the caret field's name without braces, lower case; null outside fields or for a
// field the table does not list. The caller frees it with HeapFreeIn.
WCHAR* CaretFieldName(const RtcControlRecord* record);
// Design mode: the painter forgets the computed field at the caret.
void TellPainterFieldDeleted(const RtcControlRecord* record);
// The 16-byte answer {value handle, 0} to the engine's field-value request; the answer before
// it is freed. A hosted control with shared columns stores the value in the field's column first;
// for a field without column the answer holds no handle, and the engine keeps its value.
void* AnswerFieldValue(RtcControlRecord* record, HWND editor);
// The column of the caret field: 0 outside fields, -1 for a field the table does not list.
LONG CaretFieldColumn(const RtcControlRecord* record);

// The id of the field named `name` ("{NAME}"; upper-cased in place), added with `add`; 0 for an
// empty name, one that would not fit the scratch text, or a table that cannot grow.
LONG FindOrAddInputField(RtcControlRecord* record, WCHAR* name, bool add);
// "{name}" into the scratch text; false for a null name or one that does not fit with its braces.
bool BraceIntoScratch(RtcControlRecord* record, const WCHAR* name);
// The engine's fields into the table (a new table with `renew`); 1, or -1 for a field without name
// or a name the table holds under another id.
LONG CollectInputFields(HWND container, RtcControlRecord* record, bool renew);
// The info goes with field `id`'s row (an earlier one freed); 0, or -1 when the id is not listed.
LONG AttachComputeInfo(RtcControlRecord* record, LONG id, ComputeFieldInfo* info);
// The pool goes: its value answer is not freed again.
void ForgetFieldValueAnswer(HANDLE pool);

}  // namespace richpane
