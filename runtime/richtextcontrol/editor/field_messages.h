// The engine messages of input fields and pictures, and of the format reads, line flags and
// printer rows that go with them.
#pragma once
#include "engine_call.h"

namespace richpane {

// Fields.
LRESULT InsertFieldByCode(const EngineCall& c);
LRESULT InsertFieldRecord(const EngineCall& c);
LRESULT DeleteFieldMessage(const EngineCall& c);
// A null name for an id that already has an entry keeps the old name and counts as success.
LRESULT DefineFieldNameMessage(const EngineCall& c);
// Only an id that already has a table entry can be given data; for others the result is 0.
LRESULT SetFieldDataMessage(const EngineCall& c);
LRESULT GetFieldValue(const EngineCall& c);
LRESULT ReleaseFieldValue(const EngineCall& c);
// An index past the last entry gives 0.
LRESULT GetFieldId(const EngineCall& c);
LRESULT GetFieldCount(const EngineCall& c);
LRESULT GetFieldTextMessage(const EngineCall& c);
LRESULT GetFieldTextLengthMessage(const EngineCall& c);
// The result is 0xFFFF when the caret is on no object.
LRESULT GetCaretFieldAttrs(const EngineCall& c);
LRESULT SetCaretFieldAttrsMessage(const EngineCall& c);
LRESULT AddCaretFieldAttrs(const EngineCall& c);
LRESULT RemoveCaretFieldAttrs(const EngineCall& c);
LRESULT GetFieldStyle(const EngineCall& c);
LRESULT SetFieldStyle(const EngineCall& c);
// The result is -1 for a field whose width follows its value.
LRESULT GetFieldWidthMessage(const EngineCall& c);
LRESULT SetFieldWidthMessage(const EngineCall& c);
LRESULT FieldAtCaretOp(const EngineCall& c);
LRESULT CommitFieldEditMessage(const EngineCall& c);
LRESULT IsFieldEditing(const EngineCall& c);
// The id list is counted: {2, 201, 205} names two ids. A null list accepts every id.
LRESULT LocateFieldMessage(const EngineCall& c);
LRESULT LocateFieldA(const EngineCall& c);
// A null list changes nothing and gives 0.
LRESULT SetFieldAttrsMessage(const EngineCall& c);
LRESULT AddFieldAttrs(const EngineCall& c);
LRESULT RemoveFieldAttrs(const EngineCall& c);
LRESULT SetFieldAttrsA(const EngineCall& c);
LRESULT AddFieldAttrsA(const EngineCall& c);
LRESULT RemoveFieldAttrsA(const EngineCall& c);
LRESULT FieldWidthsA(const EngineCall& c);

}  // namespace richpane
