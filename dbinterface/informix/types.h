// The three type numberings (painter type id, runtime host type, Informix column type) and the
// type requests of the dispatcher.
#pragma once

#include "records.h"
#include "request.h"

struct TypeRow {
  LONG LowerName;  // string id
  LONG TypeId;     // string id of the upper-case name
  LONG HostType;
  LONG MaxLength;
  LONG DefaultLength;
  LONG ColumnType;
};

enum : LONG { TYPE_TIME = 6, TYPE_INTERVAL = 8 };

const TypeRow* FindTypeRow(LONG typeId);
LONG ColtypeToTypeIdOf(LONG columnType);
LONG TypeIdToHostTypeOf(LONG typeId);
LONG HostTypeToTypeIdOf(LONG hostType);
// Host type -1 and length unchanged for a null or unknown name.
void TypeNameToHostType(const WCHAR* name, LONG* hostType, LONG* length);
// Writes the DATETIME literal of `value` into `buffer` of `capacity` characters.
void FormatDateTimeLiteral(const DateTimeValue& value, WCHAR* buffer, int capacity);

void ColtypeToTypeId(RequestBlock* request);
void TypeIdToHostType(RequestBlock* request);
void TypeMaxLength(RequestBlock* request);
void TypeDefaultLength(RequestBlock* request);
void TypeText(RequestBlock* request);
void DateTimeLiteral(RequestBlock* request);
void ListTypes(RequestBlock* request);
// The painter's type boxes: dialog at SecondArgument, item id at FifthArgument.
void ComboFill(RequestBlock* request);
void ComboSetValue(RequestBlock* request);
void ComboGetValue(RequestBlock* request);
