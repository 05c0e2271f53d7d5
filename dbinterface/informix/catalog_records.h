// Records of keys, dictionaries and catalog column entries exchanged with the runtime:
// byte-packed, laid out as the runtime reads them.
#pragma once

#include <cstddef>

#include "windows.h"

#pragma pack(push, 1)

struct KeyRecord {
  WCHAR Name[129];  // 0
  LONG PartCount;   // 258
  LONG Parts[16];   // 262
  BYTE reserved326[64];
  void* CallerReference;  // 390
  WCHAR Owner[160];       // 398
  BYTE reserved718;
};
static_assert(offsetof(KeyRecord, PartCount) == 258);
static_assert(offsetof(KeyRecord, Parts) == 262);
static_assert(offsetof(KeyRecord, CallerReference) == 390);
static_assert(offsetof(KeyRecord, Owner) == 398);
static_assert(sizeof(KeyRecord) == 719);

struct ForeignKeyRecord {
  WCHAR Name[129];  // 0
  LONG PartCount;   // 258
  LONG Parts[16];   // 262
  BYTE reserved326[64];
  void* CallerReference;       // 390
  WCHAR Owner[129];            // 398
  WCHAR ReferencedTable[129];  // 656
  WCHAR ReferencedOwner[129];  // 914
  BYTE reserved1172[4];
  BYTE Changed;  // 1176: the painter edited the key
  BYTE reserved1177[3];
  ForeignKeyRecord* Partner;  // 1180: the key of the other list with the same name
  BYTE reserved1188[60];
};
static_assert(offsetof(ForeignKeyRecord, Changed) == 1176);
static_assert(offsetof(ForeignKeyRecord, Partner) == 1180);
static_assert(offsetof(ForeignKeyRecord, Owner) == 398);
static_assert(offsetof(ForeignKeyRecord, ReferencedTable) == 656);
static_assert(offsetof(ForeignKeyRecord, ReferencedOwner) == 914);
static_assert(sizeof(ForeignKeyRecord) == 1248);

// One display format, validation rule or edit style row.
struct DictionaryItem {
  WCHAR* Name;     // 0
  WCHAR* Text;     // 8
  LONG Type;       // 16
  LONG Counter;    // 20
  LONG Flag;       // 24
  SHORT Sequence;  // 28
  WCHAR* Extra;    // 30
  BYTE reserved38[64];
};
static_assert(offsetof(DictionaryItem, Type) == 16);
static_assert(offsetof(DictionaryItem, Sequence) == 28);
static_assert(offsetof(DictionaryItem, Extra) == 30);
static_assert(sizeof(DictionaryItem) == 102);

struct ColumnRecord;

// How a fetched product catalog column row finds the ColumnRecord it fills.
struct ColumnCatalogEntry {
  WCHAR ColumnName[129];  // 0: the key
  WCHAR TableName[129];   // 258: empty matches any table
  WCHAR Owner[129];       // 516
  ColumnRecord* Column;   // 774
  BYTE reserved782[126];
};
static_assert(offsetof(ColumnCatalogEntry, TableName) == 258);
static_assert(offsetof(ColumnCatalogEntry, Owner) == 516);
static_assert(offsetof(ColumnCatalogEntry, Column) == 774);
static_assert(sizeof(ColumnCatalogEntry) == 908);

#pragma pack(pop)
