// The system catalog reads of tables, columns with their types and defaults, indexes, the first
// unique key, a column's existence and a table's id.
#include <cstring>
#include <string>

#include "catalog.h"
#include "catalog_support.h"
#include "types.h"

namespace {

// Answers catalog requests by selecting from the 'informix' system tables and turning fetched rows
// into records or a number on the RequestBlock. A read starts a host-variable list with
// BeginHostVars, adds outputs and inputs in the order its statement names them, and lets a fetch
// helper call a lambda per row that reads the bound locals. List reads gather records in a QvList
// that is either handed to the request or destroyed. ListColumns runs a default lookup inside its
// fetch loop and can fall back on describing a select. A request that has run SQL ends with a
// commit.
constexpr int kDefaultBytes = 512;
constexpr int kUniqueKeyBytes = 2081;
// Capacity of the key name buffer in WCHARs: 1040 two-byte characters take 2080 of the 2081 bytes
// allocated. The two constants have to change together, since FetchKeyColumns checks only this
// one.
constexpr int kUniqueKeyChars = 1040;
constexpr int kFirstUserTabid = 100;

const char* const kListTables =
    "select owner , tabname , ncols , tabtype , tabid from 'informix' . systables WHERE 'informix' . systables . "
    "tabtype <> ''";
const char* const kTableInfo =
    "select owner , tabname , ncols , tabtype , tabid from 'informix' . systables where owner = ? and tabname = ?";
// This text has a fifth column, extended_id, and is used from server major version 9 on.
// ListColumns must bind five outputs with it and four with kColumns.
const char* const kColumns9 =
    "select colname , coltype , collength , colno , extended_id from 'informix' . syscolumns where tabid = ? order by "
    "colno";
const char* const kColumns =
    "select colname , coltype , collength , colno from 'informix' . syscolumns where tabid = ? order by colno";
const char* const kDefault = "select type , default from 'informix' . sysdefaults where tabid = ? and colno = ?";
const char* const kColumnExists =
    "select colname from 'informix' . syscolumns where colname = ? and tabid = ( select tabid from 'informix' . "
    "systables where 'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )";
const char* const kTableId = "select tabid from 'informix' . systables where tabname = ? and owner = ?";

std::string IndexText(int parts) {
  // The parts follow clustered directly, so PartList has to bring its own leading comma.
  // ListIndexes binds its outputs in this same order.
  return "select idxname , owner , idxtype , clustered" + PartList("", parts) +
         " from 'informix' . sysindexes where tabid = ?";
}

std::string UniqueKeyText(int parts) {
  // The sort on part1 decides which unique index ListUniqueKeys meets first. A negative part1,
  // which marks a descending column, sorts ahead of the positive ones.
  return "select tabid , idxname , idxtype" + PartList("", parts) +
         " from 'informix' . sysindexes where tabid = ( select tabid from 'informix' . systables where 'informix' . "
         "systables . tabname = ? and 'informix' . systables . owner = ? ) order by part1 asc";
}

struct TableRow {
  CatalogText owner, tabname;
  int16_t ncols = 0;
  char tabtype[2] = {};
  int32_t tabid = 0;

  // Binds in the column order that kListTables and kTableInfo share, so a change to one text must
  // be made in the other and here. BeginHostVars comes first, and the row must outlive the
  // fetching, which writes into its members.
  void Bind() {
    OutText(owner.text, kCatalogTextBytes);
    OutText(tabname.text, kCatalogTextBytes);
    OutShort(&ncols);
    OutText(tabtype, sizeof tabtype);
    OutLong(&tabid);
  }
};

void EndCatalogRequest(RequestBlock* request) {
  // Any nonzero code counts as an error here, 100 included. It is read before the commit so that
  // it is still the code of the catalog read.
  if (SqlCode() != 0) MapNativeError(request);
  CommitWork(request);
}

// The list as the result when rows came and the fetching ended well; else released.
void FinishList(RequestBlock* request, QvList* list, int rows) {
  if (SqlCode() == 0 && rows > 0) return SetResultList(request, list);
  ListDestroy(list);
}

void ListTableRows(RequestBlock* request, const char* cursor, const char* text, TableRow& row) {
  QvList* list = NewList();
  int rows = FetchCatalogRows(cursor, text, [&] {
    // The next fetch overwrites row, so its values go into a record of their own right away.
    ListAppend(list,
               MakeTableRecord(request, row.owner.text, row.tabname.text, row.ncols, row.tabtype[0], row.tabid, true));
  });
  FinishList(request, list, rows);
  EndCatalogRequest(request);
}

// ---- columns ----------------------------------------------------------------------------------
struct ColumnRow {
  char colname[256] = {};
  int32_t coltype = 0, collength = 0, colno = 0, extendedId = 0;
};

void ApplyExtendedType(ColumnRecord* column, ColumnRow& row) {
  // Opaque types share a coltype and differ only by extended id, so the pair picks the concrete
  // type that MakeColumnRecord then looks up. Pairs not listed keep their coltype.
  if (row.coltype == SQLUDTVAR && row.extendedId == 1) {
    row.coltype = SQLLVARCHAR;
    // Keeps the full collength. ApplyLength later replaces it with the low 16 bits if the type row
    // has a default length.
    column->Length = row.collength;
  } else if (row.coltype == SQLUDTFIXED) {
    if (row.extendedId == 5) row.coltype = SQLBOOL;
    else if (row.extendedId == 10) row.coltype = 91;
    else if (row.extendedId == 11) row.coltype = 92;
  }
}

void ApplyLength(ColumnRecord* column, const ColumnRow& row) {
  // Needs the final TypeId. For an unknown type, or one whose default length is 0, HasLength is
  // off and Length and Scale stay as they were.
  const TypeRow* type = FindTypeRow(column->TypeId);
  column->HasLength = type && type->DefaultLength != 0;
  if (!column->HasLength) return;
  int length = row.collength & 0xffff;
  column->Scale = 0;
  if (row.coltype == SQLDECIMAL || row.coltype == SQLMONEY) {
    // The precision is in the high byte and the scale in the low one: decimal(10,2) is stored as
    // 2562, or 0x0A02, giving Length 10 and Scale 2. A low byte of 255 marks a floating decimal
    // and becomes Scale 0.
    column->Length = (length >> 8) & 0xff;
    int scale = length & 0xff;
    column->Scale = scale == 0xff ? 0 : scale;
  } else if (row.coltype == SQLVCHAR) {
    // The low byte is the maximum size and the high byte the reserved space: varchar(100,10) is
    // stored as 2660, and 2660 & 0xff is 100.
    column->Length = length & 0xff;
  } else {
    column->Length = length;
  }
}

bool IsQuotedHostType(LONG hostType) { return hostType == 1 || hostType == 2 || hostType == 14; }

// A literal default keeps what follows the first blank; texts stand in single quotes, their
// own quotes as they are (the statements that use the default double them).
WCHAR* LiteralDefault(RequestBlock* request, const ColumnRecord* column, const char* stored) {
  WCHAR text[kCatalogTextBytes];
  WideInto(request, text, stored);
  const WCHAR* value = text;
  for (const WCHAR* c = text; *c; ++c)
    if (*c == u' ') {
      value = c + 1;
      break;
    }
  if (!IsQuotedHostType(column->HostType)) return HeapStrDup(request->RequestHeap, RequestTag(request), value);
  size_t length = qv::text::Length(value);
  // The size is in bytes: the value, two quotes and the terminator make length + 3 WCHARs, hence 2
  // * length + 6. For abc that is 6 characters in 12 bytes. If the allocation fails, the column
  // gets a null default text.
  auto* quoted = static_cast<WCHAR*>(RequestAlloc(request, 2 * length + 6));
  if (quoted) swprintf(quoted, length + 3, u"'%s'", value);
  return quoted;
}

void ReadDefault(RequestBlock* request, ColumnRecord* column, int32_t tabid, int32_t colno) {
  char type[2] = {};
  char stored[kDefaultBytes] = {};
  // This runs from the row callback of ListColumns, so a new host-variable list is started while
  // the column cursor is still open.
  BeginHostVars();
  OutText(type, sizeof type);
  OutText(stored, sizeof stored);
  InLong(&tabid);
  InInt(&colno);
  // A column without a default row gives a nonzero code just as a failed select does. DefaultText
  // is then left alone and nothing is reported.
  if (EsqlSelectInto(kDefault) != 0) return;
  const WCHAR* keyword = nullptr;
  // For the keyword kinds the letter says it all, so stored is used only for L. An unlisted letter
  // leaves DefaultText alone.
  switch (std::toupper(static_cast<unsigned char>(type[0]))) {
    case 'L': column->DefaultText = LiteralDefault(request, column, stored); return;
    case 'U': keyword = u"USER"; break;
    case 'C': keyword = u"CURRENT"; break;
    case 'N': keyword = u"NULL"; break;
    case 'T': keyword = u"TODAY"; break;
    case 'S': keyword = u"DBSERVERNAME"; break;
    default: return;
  }
  column->DefaultText = HeapStrDup(request->RequestHeap, RequestTag(request), keyword);
}

// The row is taken by value because the type changes below must not reach the variables the cursor
// fetches into. The order matters: the null flag comes off first, then the extended type is
// resolved, then TypeId and HostType are set, and only then can length and default be worked out.
// Returns null when no record can be had.
ColumnRecord* MakeColumnRecord(RequestBlock* request, TableRecord* table, ColumnRow row) {
  auto* column = NewRecord<ColumnRecord>(request);
  if (!column) return nullptr;
  column->Table = table;
  column->Name = WideText(request, row.colname);
  column->Nulls = 20;
  // A NOT NULL column has 256 added to its coltype: integer is 2, integer not null is 258. The
  // flag must come off before the type comparisons below, which expect the bare code.
  if (row.coltype >= SQLNONULL) {
    column->Nulls = 21;
    row.coltype -= SQLNONULL;
  }
  if (request->Session->ServerMajor >= 9) ApplyExtendedType(column, row);
  column->TypeId = ColtypeToTypeIdOf(row.coltype & 0xffff);
  column->HostType = TypeIdToHostTypeOf(column->TypeId);
  // With host type 9, collength is read as a datetime qualifier. One that starts at hour or a
  // smaller unit has no date part: hour to second starts at 6, which equals TU_HOUR, and becomes a
  // time, while year to second starts at 0 and stays as it is.
  if (column->HostType == 9 && TU_START(row.collength) >= TU_HOUR) {
    column->HostType = 8;
    column->TypeId = TYPE_TIME;
  }
  column->IsSerial = column->TypeId == 12 || column->TypeId == 46;
  ApplyLength(column, row);
  column->ColumnNumber = row.colno;
  std::memcpy(column->TableName, table->Name, sizeof column->TableName);
  column->IsCatalogColumn = IsCatalogColumnName(column->Name, table->Name);
  // Comes after HostType is settled, since that decides whether a literal default is quoted.
  ReadDefault(request, column, table->TableId, row.colno);
  return column;
}

LONG ListCount(const QvList* list) {
  LONG count = 0;
  for (const QvListItem* item = list ? list->head : nullptr; item; item = item->next) ++count;
  return count;
}

// The columns of a table without syscolumns rows (a synonym): from a description of its rows.
void DescribeColumns(RequestBlock* request, TableRecord* table) {
  std::u16string owner;
  if (!CheckOwnerName(request, table->Owner, &owner) || !CheckTableName(request, table->Name)) return;
  std::u16string name = table->Name;
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  std::u16string text = u"select * from '" + owner + u"'." + name;
  // Preparing and describing work on the request itself, so its text and argument are swapped for
  // the call. They are put back before any return, as MainText would otherwise point at a local
  // string that is gone.
  void* mainText = request->MainText;
  INT64 intArgument = request->IntArgument;
  request->MainText = text.data();
  request->IntArgument = 0;
  PrepareStatement(request);
  if (request->ReturnCode == 0) DescribeStatement(request);
  request->MainText = mainText;
  request->IntArgument = intArgument;
  auto* list = static_cast<QvList*>(request->ResultColumnList);
  // On an error or an empty description the table record is still unchanged and no result list is
  // set.
  if (SqlCode() != 0 || request->ReturnCode != 0 || !list || !list->head) return;
  // Detached first, so that the list is not held by the request in two places once SetResultList
  // has it.
  request->ResultColumnList = nullptr;
  table->NumColumns = ListCount(list);
  table->IsSynonym = 1;
  LONG position = 0;
  for (QvListItem* item = list->head; item; item = item->next) {
    auto* column = static_cast<ColumnRecord*>(item->record);
    // Brings described lengths to the record's measure: for host types 1 and 2 a length of 21
    // becomes 20, for 4 and 17 a length of 8 becomes 4.
    if (column->HostType == 1 || column->HostType == 2) column->Length -= 1;
    if (column->HostType == 4 || column->HostType == 17) column->Length /= 2;
    column->ColumnNumber = ++position;
    column->Table = table;
    std::memcpy(column->TableName, table->Name, sizeof column->TableName);
  }
  SetResultList(request, list);
}

// ---- unique keys ------------------------------------------------------------------------------
struct KeyRow {
  int32_t tabid = 0;
  CatalogText idxname;
  char idxtype[2] = {};
  int32_t parts[kMaxParts] = {};
};

// Builds the condition from column numbers: tabid 105 with parts 3, -1, 0 asks for colno = 3 or
// colno = 1. The sign only tells the sort direction, so it is dropped.
std::u16string KeyColumnsText(const KeyRow& row) {
  WCHAR head[128];
  swprintf(head, 128, u"select colname from 'informix'.syscolumns where tabid = %lu and ( ",
           (unsigned long)(ULONG(row.tabid)));
  std::u16string text = head;
  // The first zero ends the key. Entries beyond the number of parts bound are zero from the
  // initializer, so the loop stops there too.
  for (int i = 0; i < kMaxParts && row.parts[i] != 0; ++i) {
    if (i) text += u" or";
    WCHAR part[32];
    swprintf(part, 32, u" colno = %ld", long(row.parts[i] < 0 ? -row.parts[i] : row.parts[i]));
    text += part;
  }
  return text + u")";
}

// Fetches the key's column names through the session's output descriptor, which is put back.
int FetchKeyColumns(RequestBlock* request, void* cursor, WCHAR* out) {
  SessionBlock* session = request->Session;
  ifx_sqlda_t saved = session->OutputDescriptor;
  char name[kCatalogTextBytes] = {};
  ifx_sqlvar_t var{};
  var.sqltype = SQLCHAR;
  var.sqllen = kCatalogTextBytes;
  var.sqldata = name;
  // The descriptor now points at locals of this function, so it must be restored before returning.
  session->OutputDescriptor = {1, &var};
  const ifx_fetchspec_t next = {0, 1, 0, 0};
  int used = 0, names = 0;
  while (EsqlFetch(1, cursor, nullptr, &session->OutputDescriptor, 0, &next) == 0) {
    WCHAR wide[kCatalogTextBytes];
    WideInto(request, wide, name);
    int length = int(qv::text::Length(wide));
    // Names are packed one after another, each with its terminator: id goes to 0 and name to 3,
    // leaving used at 8. A name that does not fit ends the reading, and those already copied still
    // count.
    if (used + length + 2 > kUniqueKeyChars) break;
    std::memcpy(out + used, wide, size_t(length + 1) * sizeof(WCHAR));
    used += length + 1;
    ++names;
  }
  session->OutputDescriptor = saved;
  return names;
}

void ReadKeyColumns(RequestBlock* request, const KeyRow& row) {
  auto* out = static_cast<WCHAR*>(HeapAllocIn(request->RequestHeap, 0, kUniqueKeyBytes));
  if (!out) return LibraryFailure(request, u"Not Enough Memory For Informix");
  std::string text = NarrowText(request, KeyColumnsText(row));
  int names = 0;
  // Each step runs only if the one before succeeded, so a failure leaves its own code in SqlCode
  // for the check below. The fetch code is saved first because closing and freeing set a new one.
  if (EsqlPrepare(1, "ukcol_id", text.c_str(), 0, 0, -1, 0, 0) == 0 &&
      EsqlDeclareCursor(1, EsqlFindCursor(1, "ukcol_cursor", 0), "ukcol_cursor", EsqlFindCursor(1, "ukcol_id", 1), 0,
                        0) == 0) {
    void* cursor = EsqlFindCursor(1, "ukcol_cursor", kCursorForOpen);
    if (EsqlOpenCursor(1, cursor, nullptr, nullptr, nullptr, 0, 0) == 0) {
      names = FetchKeyColumns(request, cursor, out);
      int code = SqlCode();
      if ((code == 0 || code == 100) && EsqlCloseCursor(1, cursor) == 0 && EsqlFreeCursor("ukcol_id") == 0)
        EsqlFreeCursor("ukcol_cursor");
    }
  }
  if (SqlCode() != 0 && SqlCode() != 100) MapNativeError(request);
  // With at least one name the buffer passes to the request as an integer, even if an error was
  // mapped as well. Otherwise it is freed here.
  if (names > 0) request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(out));
  else HeapFreeIn(request->RequestHeap, out);
}

const TableNameRecord* TableNameArgument(INT64 value) {
  return reinterpret_cast<const TableNameRecord*>(static_cast<intptr_t>(value));
}

// The tabid of the last row of "tabidcursor" for a name and owner; false without a row.
bool FindTableId(RequestBlock* request, const WCHAR* name, const WCHAR* owner, LONG* tabid) {
  CatalogText narrowName, narrowOwner;
  NarrowName(request, narrowName, name, true);
  NarrowName(request, narrowOwner, owner, false);
  int32_t value = 0;
  BeginHostVars();
  OutLong(&value);
  InText(narrowName.text);
  InText(narrowOwner.text);
  int rows = FetchCatalogRows("tabidcursor", kTableId, [] {});
  // On a failure the caller's tabid is not touched, so callers act only on true.
  if (rows == 0 || SqlCode() != 0) return false;
  *tabid = value;
  return true;
}

}  // namespace

// With synonyms false, IsSynonym is not set here and IsSystem rests on the names alone. Returns
// null when no record can be had.
TableRecord* MakeTableRecord(RequestBlock* request, const char* owner, const char* name, int16_t ncols, char tabtype,
                             int32_t tabid, bool synonyms) {
  auto* table = NewRecord<TableRecord>(request);
  if (!table) return nullptr;
  table->Owner = WideText(request, owner);
  WideInto(request, table->Name, name);
  table->NumColumns = ncols;
  table->IsView = tabtype == 'V';
  table->TableId = tabid;
  table->IsSystem = IsSystemTableName(table->Owner, table->Name);
  if (!synonyms) return table;
  table->IsSynonym = tabtype == 'S' || tabtype == 'P';
  // Adds to the name test: tabid 99 is a system table whatever its name, while 100 is left to what
  // IsSystemTableName said.
  if (tabid < kFirstUserTabid) table->IsSystem = 1;
  return table;
}

void ListTables(RequestBlock* request) {
  request->ReturnCode = 0;
  TableRow row;
  BeginHostVars();
  row.Bind();
  ListTableRows(request, "dbinfocursor", kListTables, row);
}

void TableInfo(RequestBlock* request) {
  request->ReturnCode = 0;
  request->SecondArgument = 0;
  CatalogText owner, name;
  // The owner is lower-cased only outside ANSI mode; the table name is in both cases.
  NarrowName(request, owner, TableOwnerOf(request), !IsAnsi(request));
  NarrowName(request, name, MainTextOf(request), true);
  TableRow row;
  BeginHostVars();
  row.Bind();
  // Owner before name, as kTableInfo has its placeholders in that order; kTableId has them the
  // other way round.
  InText(owner.text);
  InText(name.text);
  ListTableRows(request, "dbtinfocursor", kTableInfo, row);
}

void ListColumns(RequestBlock* request) {
  request->ReturnCode = 0;
  auto* table = reinterpret_cast<TableRecord*>(static_cast<intptr_t>(request->SecondArgument));
  if (!table || !request->Session) return;
  table->ColumnsState = 0;
  QvList* list = NewList();
  bool extended = request->Session->ServerMajor >= 9;
  ColumnRow row;
  int32_t tabid = table->TableId;
  BeginHostVars();
  OutText(row.colname, sizeof row.colname);
  OutInt(&row.coltype);
  OutInt(&row.collength);
  OutInt(&row.colno);
  // Bound only when the statement selects it, so that outputs and selected columns stay equal in
  // number.
  if (extended) OutInt(&row.extendedId);
  InLong(&tabid);
  bool opened = false;
  int rows = FetchCatalogRows(
      extended ? "colinfocursor9" : "colinfocursor", extended ? kColumns9 : kColumns,
      [&] { ListAppend(list, MakeColumnRecord(request, table, row)); }, &opened);
  if (SqlCode() == 0 && rows > 0) {
    table->NumColumns = ListCount(list);
    SetResultList(request, list);
    return CommitWork(request);
  }
  ListDestroy(list);
  if (SqlCode() != 0) MapNativeError(request);
  // Having opened the cursor tells a readable catalog from one that could not be queried. In the
  // first case an error mapped just above is cleared, because DescribeColumns gives up on a
  // nonzero ReturnCode. In the second the error stands.
  if (opened) {
    request->ReturnCode = 0;
    DescribeColumns(request, table);
  }
  CommitWork(request);
}

void ListIndexes(RequestBlock* request) {
  request->ReturnCode = 0;
  auto* table = reinterpret_cast<TableRecord*>(static_cast<intptr_t>(request->SecondArgument));
  if (!table || !request->Session) return;
  Store(request->TableOwner, table->Owner);
  QvList* list = NewList();
  int parts = PartCountOf(request);
  SessionBlock* session = request->Session;
  // Compares major before minor: 9.1 is false, 9.2 and 10.0 are true.
  bool atLeast92 = session->ServerMajor > 9 || (session->ServerMajor == 9 && session->ServerMinor >= 2);
  CatalogText idxname, owner;
  char idxtype[2] = {}, clustered[2] = {};
  int32_t partValues[kMaxParts] = {};
  int32_t tabid = table->TableId;
  BeginHostVars();
  OutText(idxname.text, kCatalogTextBytes);
  OutText(owner.text, kCatalogTextBytes);
  OutText(idxtype, sizeof idxtype);
  OutText(clustered, sizeof clustered);
  OutParts(partValues, parts);
  InLong(&tabid);
  std::string text = IndexText(parts);
  int rows = FetchCatalogRows(session->ServerKind ? "idxonlcursor" : "idxsecursor", text.c_str(), [&] {
    auto* index = NewRecord<IndexRecord>(request);
    if (!index) return;
    index->FromCatalog = 1;
    // A leading blank in the name is how the server marks an index it named itself.
    index->IsSystemNamed = idxname.text[0] == ' ';
    WideInto(request, index->Name, idxname.text);
    // An index row without an owner takes the table's owner.
    if (owner.text[0]) WideInto(request, index->Owner, owner.text);
    else if (table->Owner) lstrcpynW(index->Owner, table->Owner, kCatalogTextBytes);
    index->IsUnique = idxtype[0] == 'U';
    index->IsClustered = clustered[0] == 'C';
    index->PartCount = StoreParts(partValues, index->Parts);
    index->ServerAtLeast92 = atLeast92;
    ListAppend(list, index);
  });
  FinishList(request, list, rows);
  EndCatalogRequest(request);
}

void ListUniqueKeys(RequestBlock* request) {
  if (!StatementBufferOf(request)) return;
  CatalogText name, owner;
  NarrowName(request, name, MainTextOf(request), true);
  NarrowName(request, owner, TableOwnerOf(request), false);
  int parts = PartCountOf(request);
  KeyRow row;
  BeginHostVars();
  OutLong(&row.tabid);
  OutText(row.idxname.text, kCatalogTextBytes);
  OutText(row.idxtype, sizeof row.idxtype);
  OutParts(row.parts, parts);
  InText(name.text);
  InText(owner.text);
  std::string text = UniqueKeyText(parts);
  // The first unique index; without one, the last index fetched stands for the key.
  int rows = FetchCatalogRowsUntil(request->Session->ServerKind ? "ukonlcursor" : "uksecursor", text.c_str(),
                                   [&] { return row.idxtype[0] != 'U'; });
  int code = SqlCode();
  if (rows > 0 && (code == 0 || code == 100)) ReadKeyColumns(request, row);
  else if (code != 0 && code != 100) MapNativeError(request);
  CommitWork(request);
}

void ColumnExists(RequestBlock* request) {
  request->ReturnCode = 0;
  const TableNameRecord* table = TableNameArgument(request->SecondArgument);
  auto* column = static_cast<const ColumnRecord*>(request->MainText);
  WCHAR* buffer = StatementBufferOf(request);
  if (!buffer || !table || !column) return;
  CatalogText columnName, tableName, owner;
  NarrowName(request, columnName, column->Name, false);
  NarrowName(request, tableName, table->Name, true);
  NarrowName(request, owner, table->Owner, false);
  BeginHostVars();
  // The fetched name is not used; the statement buffer merely gives the select somewhere to write.
  OutText(reinterpret_cast<char*>(buffer), kCatalogTextBytes);
  InText(columnName.text);
  InText(tableName.text);
  InText(owner.text);
  // The answer 0 covers both a missing column and a failed select, as no error is mapped here.
  request->ResultValue = EsqlSelectInto(kColumnExists) == 0 ? 1 : 0;
  CommitWork(request);
}

void TableIdOf(RequestBlock* request) {
  request->ReturnCode = 0;
  // Only a negative argument asks for the lookup; otherwise the result is left alone.
  if (request->SecondArgument >= 0) return;
  LONG tabid = 0;
  if (FindTableId(request, MainTextOf(request), TableOwnerOf(request), &tabid)) request->ResultValue = tabid;
  EndCatalogRequest(request);
}

void LookupTableId(RequestBlock* request) {
  auto* table = static_cast<const TableNameRecord*>(request->FifthArgument);
  if (!table || !table->Name[0] || !request->Session) return;
  // Without an owner in the record, the login id is taken as the owner.
  const WCHAR* owner = table->Owner[0] ? table->Owner : request->LogId;
  LONG tabid = 0;
  if (FindTableId(request, table->Name, owner, &tabid)) request->Session->DescribeTableId = tabid;
  EndCatalogRequest(request);
}
