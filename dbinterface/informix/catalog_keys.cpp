// The system catalog reads of primary and foreign keys, referencing tables, synonyms and views.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "catalog.h"
#include "catalog_records.h"
#include "catalog_support.h"

namespace {

// Reads keys, references, synonyms and view texts from the system catalog and returns them as
// records, lists or SQL text on the request. The key reads share KeyTable for the table's name and
// owner and one condition text that ties a constraint to its index. A synonym or view is rebuilt
// as text from several catalog values, then placed on the request heap. Host variables form one
// current list, so each select is preceded by BeginHostVars and its own bindings, even inside a
// fetch loop.
constexpr int kViewPieceBytes = 257;
constexpr int kTabtypeBytes = 10;

// Continues a WHERE clause, hence the leading AND. Its placeholders are name, then owner, which is
// the order BindNameOwner keeps. The index is found through the constraint's idxname and supplies
// the key parts.
const char* const kKeyTableCondition =
    " AND scon . tabid = ( SELECT stab . tabid FROM 'informix' . systables stab WHERE stab . tabname = ? AND stab . "
    "owner = ? ) AND si . idxname = scon . idxname";
const char* const kPrimaryTable =
    "select prim . tabid FROM 'informix' . systables prim WHERE prim . owner = ? AND prim . tabname = ?";
const char* const kReferences = "SELECT r . constrid FROM 'informix' . sysreferences r WHERE r . ptabid = ?";
const char* const kReferencingTable =
    "select f . owner , f . tabname , f . ncols , f . tabtype , f . tabid FROM 'informix' . systables f WHERE f . "
    "tabid "
    "= ( SELECT scon . tabid FROM 'informix' . sysconstraints scon WHERE scon . constrid = ? )";
const char* const kSynonym =
    "select servername , dbname , owner , tabname , btabid from 'informix' . syssyntable where tabid = ?";
const char* const kBaseTable = "select tabname , owner from 'informix' . systables where tabid = ?";
const char* const kTabtype = "select tabtype from 'informix' . systables where tabid = ?";
const char* const kView =
    "select seqno , viewtext from 'informix' . sysviews where tabid = ( select tabid from 'informix' . systables where "
    "'informix' . systables . tabname = ? and 'informix' . systables . owner = ? )";

std::string PrimaryKeyText(int parts) {
  return "select scon . constrname" + PartList("si . ", parts) +
         " FROM 'informix' . sysconstraints scon , 'informix' . sysindexes si WHERE scon . constrtype = 'P'" +
         kKeyTableCondition;
}

std::string ForeignKeyText(int parts) {
  return "SELECT scon . constrname , sref . owner , sref . tabname" + PartList("si . ", parts) +
         " FROM 'informix' . sysconstraints scon , 'informix' . sysindexes si , 'informix' . systables sref WHERE scon "
         ". "
         "constrtype = 'R'" +
         kKeyTableCondition +
         " AND sref . tabid = ( SELECT 'informix' . sysreferences . ptabid from 'informix' . sysreferences WHERE "
         "'informix' . sysreferences . constrid = scon . constrid )";
}

// The key's table: its lower-cased name, and its owner (the login id without one), as inputs.
struct KeyTable {
  CatalogText name, owner;
  explicit KeyTable(const RequestBlock* request) {
    NarrowName(request, name, MainTextOf(request), true);
    const WCHAR* tableOwner = TableOwnerOf(request);
    NarrowName(request, owner, tableOwner && tableOwner[0] ? tableOwner : request->LogId, false);
  }
  void BindNameOwner() const {
    InText(name.text);
    InText(owner.text);
  }
};

void CopyOwner(const RequestBlock* request, WCHAR* to, int count) {
  // Without an owner on the request the target keeps what it had.
  if (const WCHAR* owner = TableOwnerOf(request)) lstrcpynW(to, owner, count);
}

void* CallerReference(const RequestBlock* request) {
  // The argument is handed back in the key records as an opaque pointer and is not followed here.
  return reinterpret_cast<void*>(static_cast<intptr_t>(request->SecondArgument));
}

void ResultText(RequestBlock* request, const void* text) {
  // Also carries the key record of PrimaryKey. A null pointer becomes 0, which stands for no
  // result.
  request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(text));
}

// ---- synonyms ---------------------------------------------------------------------------------
struct SynonymRow {
  CatalogText servername, dbname, owner, tabname;
  int32_t btabid = 0;
};

std::u16string WideOf(const RequestBlock* request, const char* text) {
  if (!text[0]) return u"";
  WCHAR wide[kCatalogTextBytes];
  WideInto(request, wide, text);
  return wide;
}

bool ReadSynonym(int32_t tabid, SynonymRow& row) {
  BeginHostVars();
  OutText(row.servername.text, kCatalogTextBytes);
  OutText(row.dbname.text, kCatalogTextBytes);
  OutText(row.owner.text, kCatalogTextBytes);
  OutText(row.tabname.text, kCatalogTextBytes);
  OutLong(&row.btabid);
  InLong(&tabid);
  if (EsqlSelectInto(kSynonym) != 0) return false;
  // A null long is not 0 in the host variable, so it must be turned into 0 before the test below.
  if (EsqlIsNull(CLONGTYPE, &row.btabid)) row.btabid = 0;
  // Without a base table id, the owner and name in syssyntable itself are the target. With one,
  // the second select overwrites just these two from systables, while server and database keep
  // what the first select gave.
  if (row.btabid == 0) return true;
  BeginHostVars();
  OutText(row.tabname.text, kCatalogTextBytes);
  OutText(row.owner.text, kCatalogTextBytes);
  InLong(&row.btabid);
  return EsqlSelectInto(kBaseTable) == 0;
}

// ---- views ------------------------------------------------------------------------------------
// The last character that is not a line end, blank or NUL becomes a blank when it is ";"; the
// first character is never looked at.
void BlankFinalSemicolon(std::u16string& text) {
  // Stops at i = 1, so an empty or one-character text is left as it is. In "a = 1;" followed by a
  // newline, the newline is skipped and the semicolon becomes a blank, with the length unchanged.
  for (size_t i = text.size(); i > 1; --i) {
    char16_t c = text[i - 1];
    if (c == u'\n' || c == u'\r' || c == u' ' || c == 0) continue;
    if (c == u';') text[i - 1] = u' ';
    return;
  }
}

}  // namespace

void PrimaryKey(RequestBlock* request) {
  if (!request->Session) return;
  KeyTable table(request);
  CatalogText constrname;
  int32_t parts[kMaxParts] = {};
  int count = PartCountOf(request);
  BeginHostVars();
  OutText(constrname.text, kCatalogTextBytes);
  OutParts(parts, count);
  table.BindNameOwner();
  std::string text = PrimaryKeyText(count);
  KeyRecord* key = nullptr;
  int code = EsqlSelectInto(text.c_str());
  if (code == 0 && (key = NewRecord<KeyRecord>(request))) {
    CopyOwner(request, key->Owner, 160);
    key->CallerReference = CallerReference(request);
    WideInto(request, key->Name, constrname.text);
    key->PartCount = StoreParts(parts, key->Parts);
  } else if (code != 0 && code != 100) {
    MapNativeError(request);
  }
  ResultText(request, key);
  CommitWork(request);
}

void ForeignKeys(RequestBlock* request) {
  if (!request->Session) return;
  KeyTable table(request);
  CatalogText constrname, owner, tabname;
  int32_t parts[kMaxParts] = {};
  int count = PartCountOf(request);
  BeginHostVars();
  OutText(constrname.text, kCatalogTextBytes);
  OutText(owner.text, kCatalogTextBytes);
  OutText(tabname.text, kCatalogTextBytes);
  OutParts(parts, count);
  table.BindNameOwner();
  std::string text = ForeignKeyText(count);
  QvList* list = nullptr;
  FetchCatalogRows(request->Session->ServerKind ? "sonfkret" : "ssefkret", text.c_str(), [&] {
    auto* key = NewRecord<ForeignKeyRecord>(request);
    if (!key) return;
    // The list is made with the first key, so a table without foreign keys sets a null list.
    if (!list) list = NewList();
    ListAppend(list, key);
    key->CallerReference = CallerReference(request);
    CopyOwner(request, key->Owner, kCatalogTextBytes);
    WideInto(request, key->Name, constrname.text);
    WideInto(request, key->ReferencedOwner, owner.text);
    WideInto(request, key->ReferencedTable, tabname.text);
    key->PartCount = StoreParts(parts, key->Parts);
  });
  // Keys fetched before an error are still handed over, with the error mapped beside them.
  SetResultList(request, list);
  if (SqlCode() != 0) MapNativeError(request);
  CommitWork(request);
}

void ReferencingTables(RequestBlock* request) {
  if (!request->Session) return;
  request->ReturnCode = 0;
  KeyTable table(request);
  QvList* list = NewList();
  // Without a matching table this stays 0, and the reference select then looks for that id.
  int32_t tabid = 0;
  BeginHostVars();
  OutLong(&tabid);
  // Bound by hand because kPrimaryTable wants the owner first, the reverse of BindNameOwner.
  InText(table.owner.text);
  InText(table.name.text);
  EsqlSelectInto(kPrimaryTable);
  int32_t constrid = 0;
  BeginHostVars();
  OutLong(&constrid);
  InLong(&tabid);
  int added = 0;
  // Each constraint leads to one lookup of the table that holds it, so a table with two foreign
  // keys to this one is listed twice. constrid is an output of the cursor and an input of the
  // inner select, and the bindings are rebuilt for every row.
  FetchCatalogRowsUntil("primkyrefcursor", kReferences, [&] {
    CatalogText owner, tabname;
    int16_t ncols = 0;
    char tabtype[2] = {};
    int32_t id = 0;
    BeginHostVars();
    OutText(owner.text, kCatalogTextBytes);
    OutText(tabname.text, kCatalogTextBytes);
    OutShort(&ncols);
    OutText(tabtype, sizeof tabtype);
    OutLong(&id);
    InLong(&constrid);
    // Returning false ends the outer fetching at the first lookup that fails.
    if (EsqlSelectInto(kReferencingTable) != 0) return false;
    ListAppend(list, MakeTableRecord(request, owner.text, tabname.text, ncols, tabtype[0], id, false));
    ++added;
    return true;
  });
  if (SqlCode() == 0 && added > 0) {
    SetResultList(request, list);
  } else {
    ListDestroy(list);
    if (SqlCode() != 0) MapNativeError(request);
  }
  CommitWork(request);
}

void SynonymText(RequestBlock* request) {
  if (!request->Session) return;
  const WCHAR* synonymOwner = TableOwnerOf(request);
  std::u16string quotedOwner;
  // Both names are checked before any SQL runs, so a refused name returns without a commit.
  if (synonymOwner && synonymOwner[0] && !CheckOwnerName(request, synonymOwner, &quotedOwner)) return;
  if (!CheckTableName(request, MainTextOf(request))) return;
  // The table id is carried in the low 32 bits of the argument.
  int32_t tabid = int32_t(request->SecondArgument & 0xffffffff);
  SynonymRow row;
  char tabtype[kTabtypeBytes] = {};
  bool found = ReadSynonym(tabid, row);
  if (found) {
    BeginHostVars();
    OutText(tabtype, sizeof tabtype);
    InLong(&tabid);
    found = EsqlSelectInto(kTabtype) == 0;
  }
  if (found) {
    std::u16string servername = WideOf(request, row.servername.text), dbname = WideOf(request, row.dbname.text);
    std::u16string owner = WideOf(request, row.owner.text), tabname = WideOf(request, row.tabname.text);
    std::u16string type = WideOf(request, tabtype);
    // In an ANSI database the word private is left out even for type P.
    bool isPrivate = !IsAnsi(request) && type == u"P";
    std::u16string text = isPrivate ? u"create private synonym " : u"create synonym ";
    // The target is put together as database@server:'owner'.table, leaving out what is empty. With
    // database stores, server srv, owner ann and table orders it reads stores@srv:'ann'.orders;
    // with neither database nor server it is 'ann'.orders, without the colon.
    text += u"'" + quotedOwner + u"'." + MainTextOf(request) + u" for ";
    text += dbname;
    if (!servername.empty()) text += u"@" + servername;
    if (!dbname.empty() || !servername.empty()) text += u":";
    if (!owner.empty()) text += u"'" + SqlLiteral(request, owner.c_str()) + u"'.";
    text += tabname;
    ResultText(request, HeapText(request, text));
  }
  CommitWork(request);
}

void ViewText(RequestBlock* request) {
  if (!request->Session) return;
  CatalogText name, owner;
  NarrowName(request, name, MainTextOf(request), false);
  NarrowName(request, owner, TableOwnerOf(request), false);
  int32_t seqno = 0;
  char piece[kViewPieceBytes] = {};
  BeginHostVars();
  OutInt(&seqno);
  // Bound as a varchar type because a fixed or null-terminated character type would not keep the
  // blanks at a piece's end as stored.
  EsqlAddOutputVar(CVCHARTYPE, piece, sizeof piece, nullptr);
  InText(name.text);
  InText(owner.text);
  // Pieces are kept whole, blanks at their ends included, and joined in seqno order.
  std::map<int32_t, std::string> pieces;
  // The select has no ORDER BY, so the map does the sorting: pieces arriving as 2, 1 are joined as
  // 1, 2. A repeated seqno would replace the earlier piece.
  int rows = FetchCatalogRows("viewcursor", kView, [&] { pieces[seqno] = piece; });
  if (SqlCode() == 0 && rows > 0) {
    std::string joined;
    for (const auto& [number, text] : pieces) joined += text;
    // Converted only after joining, so that a multibyte character split between two pieces is
    // whole again.
    WCHAR* wide = ToWideN(ConverterOf(request), joined.c_str(), -1, 0);
    std::u16string text = wide ? wide : u"";
    FreeConverted(ConverterOf(request), wide);
    // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(u' ') + 1);
    BlankFinalSemicolon(text);
    WCHAR* result = HeapText(request, text);
    if (!result) LibraryFailure(request, u"Not Enough Memory For Informix");
    ResultText(request, result);
  }
  if (SqlCode() != 0) MapNativeError(request);
  CommitWork(request);
}
