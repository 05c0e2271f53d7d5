// The painter's indexes and keys: CREATE, DROP and RENAME INDEX, the primary key, and the
// foreign keys as the drops and adds that turn the old list into the new one.
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_records.h"
#include "catalog_support.h"
#include "statement_layout.h"

namespace {

constexpr int kExtraRows = 10;

template <typename T>
T* Pointer(INT64 value) {
  // Pointers travel in the request's 64-bit argument fields; a zero becomes null, which the
  // callers test.
  return reinterpret_cast<T*>(static_cast<intptr_t>(value));
}

bool CheckColumns(RequestBlock* request, const std::vector<ColumnRecord*>& columns) {
  for (const ColumnRecord* c : columns)
    if (!CheckName(request, u"column name", c->Name)) return false;
  return true;
}

// An owner between quotes: empty, or checked (its quotes doubled in an ANSI database).
bool QuotedOwner(RequestBlock* request, const WCHAR* owner, std::u16string* quoted) {
  quoted->clear();
  // A missing or empty owner succeeds with empty text, so a caller that adds the quotes writes ''.
  return !owner || !owner[0] || CheckOwnerName(request, owner, quoted);
}

// A constraint or index name: may be empty, else a name.
bool CheckOptionalName(RequestBlock* request, const char16_t* what, const WCHAR* name) {
  return !name || !name[0] || CheckName(request, what, name);
}

void Row(const std::u16string& text, bool end) {
  // With `end` false the row stays open, which is how the compact form keeps a statement on one
  // row.
  WriteStatementText(text);
  if (end) EndStatementRow(false);
}

void Finish(RequestBlock* request) {
  EndStatementRow(true);
  AppendStatement(request);
  EndStatementText(request);
}

bool OnlineFor(const RequestBlock* request, const IndexRecord* index) {
  // A clustered index is left without ONLINE even when the session allows it. The session is
  // tested because DropIndex may come here without one.
  return request->Session && request->Session->OnlineIndex && !index->IsClustered;
}

const IndexRecord* FirstIndex(const TableRecord* table) {
  auto* list = static_cast<QvList*>(table->Indexes);
  // Only the first index of the list is used; a request creates or drops one index.
  return list && list->head ? static_cast<const IndexRecord*>(list->head->record) : nullptr;
}

// ---- keys -------------------------------------------------------------------------------------
// The key's table as the statements name it: with its owner when it has one.
struct KeyTable {
  const TableRecord* table = nullptr;
  std::u16string text;
  std::vector<ColumnRecord*> columns;
};

bool ReadKeyTable(RequestBlock* request, const void* reference, bool emptyOwnerCounts, KeyTable* k) {
  k->table = static_cast<const TableRecord*>(reference);
  if (!k->table || !CheckTableName(request, k->table->Name)) return false;
  const WCHAR* owner = k->table->Owner;
  k->text = k->table->Name;
  // A null owner gives the bare name. An empty owner gives ''.orders when emptyOwnerCounts is set,
  // as for foreign keys, and plain orders when it is not, as for primary keys.
  if (owner && (emptyOwnerCounts || owner[0])) {
    std::u16string quoted;
    if (!QuotedOwner(request, owner, &quoted)) return false;
    k->text = u"'" + quoted + u"'." + k->text;
  }
  // The key's parts are positions in this column list, so the names are checked here, before a
  // part is written.
  k->columns = ColumnsOf(k->table);
  return CheckColumns(request, k->columns);
}

// The column at a 1-based position of the table's columns, or nothing.
std::u16string PartName(const KeyTable& k, LONG position) {
  // Position 2 is element 1 of the vector. Zero, a negative number or a position past the end
  // gives empty text instead of a read outside the vector.
  return position >= 1 && size_t(position) <= k.columns.size() ? std::u16string(k.columns[size_t(position - 1)]->Name)
                                                               : u"";
}

template <typename Key>
void WriteParts(const KeyTable& k, const Key* key, bool rows) {
  // Works for primary and foreign keys, as both records have PartCount and Parts; PartCount must
  // not exceed the entries in Parts. With columns a, b, c and parts 3, 1 it writes "c," and then
  // "a".
  LONG count = key->PartCount;
  for (LONG i = 0; i < count; ++i) {
    LONG part = key->Parts[i];
    Row(PartName(k, part) + (i + 1 < count ? u"," : u""), rows);
  }
}

void DropConstraint(RequestBlock* request, const KeyTable& k, const std::u16string& name, bool compact) {
  // Key statements open with ContinueStatementText, because one request may produce several in a
  // row, such as a drop followed by an add.
  ContinueStatementText(request, kExtraRows);
  WriteStatementText(u"ALTER TABLE " + k.text + u" DROP CONSTRAINT " + name);
  if (!compact) EndStatementRow(false);
  Finish(request);
}

void AddPrimaryKey(RequestBlock* request, const KeyTable& k, const KeyRecord* key, bool compact) {
  ContinueStatementText(request, int(key->PartCount) + kExtraRows);
  Row(u"ALTER TABLE " + k.text + u" ADD CONSTRAINT ( PRIMARY KEY (", !compact);
  WriteParts(k, key, !compact);
  std::u16string name = key->Name;
  // Without a name the CONSTRAINT clause is left out, and the server names the key itself.
  WriteStatementText(u")" + (name.empty() ? u"" : u" CONSTRAINT " + name) + u" ) ");
  // Finish is not used here because it always ends a row, which the compact form must not do.
  if (!compact) EndStatementRow(true);
  AppendStatement(request);
  EndStatementText(request);
}

bool CheckForeignKey(RequestBlock* request, const ForeignKeyRecord* key, KeyTable* k) {
  // Add and drop share this check, so a drop is also refused when the referenced table's name does
  // not pass, although its statement does not contain that name.
  return ReadKeyTable(request, key->CallerReference, true, k) &&
         CheckOptionalName(request, u"constraint name", key->Name) && CheckTableName(request, key->ReferencedTable);
}

void AddForeignKey(RequestBlock* request, const ForeignKeyRecord* key) {
  KeyTable k;
  std::u16string owner;
  // Everything is checked before the text is opened, so a refused name leaves no partial
  // statement.
  if (!CheckForeignKey(request, key, &k) || !QuotedOwner(request, key->ReferencedOwner, &owner)) return;
  ContinueStatementText(request, int(key->PartCount) + kExtraRows);
  // Foreign keys are laid out in rows whatever CompactStatements says.
  Row(u"ALTER TABLE " + k.text + u" ADD CONSTRAINT ( FOREIGN KEY (", true);
  WriteParts(k, key, true);
  Row(u") REFERENCES '" + owner + u"'." + key->ReferencedTable + u" CONSTRAINT " + key->Name, true);
  Row(u" )", true);
  Finish(request);
}

void DropForeignKey(RequestBlock* request, const ForeignKeyRecord* key) {
  KeyTable k;
  if (!CheckForeignKey(request, key, &k)) return;
  DropConstraint(request, k, key->Name, false);
}

std::vector<ForeignKeyRecord*> KeysOf(const QvList* list) {
  // The vector holds the list's own records, not copies, so changes to Partner and Changed reach
  // the caller's list. A null list gives an empty vector.
  std::vector<ForeignKeyRecord*> keys;
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next)
    keys.push_back(static_cast<ForeignKeyRecord*>(item->record));
  return keys;
}

// Equal but for the caller's reference and the partner links.
bool SameKey(const ForeignKeyRecord* a, const ForeignKeyRecord* b) {
  // The fields to be ignored are blanked in copies, so the originals keep their links. The
  // comparison is by bytes: a difference anywhere else in the record counts as a change and leads
  // to a drop and an add.
  ForeignKeyRecord x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  x.CallerReference = y.CallerReference = nullptr;
  x.Partner = y.Partner = nullptr;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Pairs the two lists by name without regard to case, then writes the statements. With old keys A,
// B and new keys B, C, where B has changed, the result is drop A, drop B, add B, add C. An
// unchanged pair writes nothing.
void ForeignKeyChanges(RequestBlock* request, QvList* newList, QvList* oldList) {
  std::vector<ForeignKeyRecord*> fresh = KeysOf(newList), old = KeysOf(oldList);
  // Links left from an earlier run are cleared first; a stale one would make a removed key look
  // paired, and its drop would be missed.
  for (ForeignKeyRecord* o : old) o->Partner = nullptr;
  for (ForeignKeyRecord* n : fresh) {
    n->Partner = nullptr;
    for (ForeignKeyRecord* o : old)
      if (_wcsicmp(n->Name, o->Name) == 0) {
        n->Partner = o;
        o->Partner = n;
        break;
      }
  }
  // Keys that have gone are dropped before anything is added.
  for (const ForeignKeyRecord* o : old)
    if (!o->Partner) DropForeignKey(request, o);
  for (ForeignKeyRecord* n : fresh) {
    ForeignKeyRecord* partner = n->Partner;
    if (!partner) {
      AddForeignKey(request, n);
    } else if (!SameKey(n, partner) || n->Changed) {
      // The flag has done its work once the replacement is decided. The drop is written from the
      // old record and the add from the new one, since table, columns or references may differ.
      n->Changed = 0;
      DropForeignKey(request, partner);
      AddForeignKey(request, n);
    }
  }
}

}  // namespace

void CreateIndex(RequestBlock* request) {
  auto* list = Pointer<QvList>(request->SecondArgument);
  auto* table = list && list->head ? static_cast<TableRecord*>(list->head->record) : nullptr;
  auto* index = table ? const_cast<IndexRecord*>(FirstIndex(table)) : nullptr;
  // An index name that begins with a blank counts as no index. The session is required because the
  // server's version is read from it below.
  if (!index || index->Name[0] == u' ' || !request->Session) return;
  std::u16string owner;
  std::vector<ColumnRecord*> columns = ColumnsOf(table);
  if (!CheckName(request, u"index name", index->Name) || !QuotedOwner(request, table->Owner, &owner) ||
      !CheckTableName(request, table->Name) || !CheckColumns(request, columns))
    return;
  const SessionBlock* session = request->Session;
  // True from version 9.2 on: 9.1 fails the minor test, while 9.2 and 10.0 pass. The result is
  // stored in the caller's index record.
  if (session->ServerMajor > 9 || (session->ServerMajor == 9 && session->ServerMinor >= 2)) index->ServerAtLeast92 = 1;
  bool compact = request->CompactStatements != 0;
  BeginStatementText(request, int(columns.size()) + kExtraRows);
  Row(std::u16string(u"CREATE ") + (index->IsUnique ? u"UNIQUE " : u"") + (index->IsClustered ? u" CLUSTER " : u"") +
          u"INDEX " + index->Name,
      !compact);
  Row(u" ON '" + owner + u"'." + table->Name, !compact);
  WriteStatementText(u"(");
  // The names come from the table's column list, while the commas follow PartCount, so the list
  // must hold just the index's columns in order. Two parts give "a ," and "b ".
  LONG parts = index->PartCount;
  for (size_t p = 1; p <= columns.size(); ++p)
    Row(std::u16string(columns[p - 1]->Name) + u" " + (LONG(p) < parts ? u"," : u""), !compact && LONG(p) < parts);
  WriteStatementText(std::u16string(u")") + (OnlineFor(request, index) ? u" ONLINE" : u""));
  if (!compact) EndStatementRow(true);
  AppendStatement(request);
  EndStatementText(request);
}

void DropIndex(RequestBlock* request) {
  auto* list = Pointer<QvList>(request->SecondArgument);
  auto* table = list && list->head ? static_cast<TableRecord*>(list->head->record) : nullptr;
  if (!table) return;
  const IndexRecord* index = FirstIndex(table);
  // The name is checked before the text is begun, so a refusal writes nothing.
  if (index && !CheckName(request, u"index name", index->Name)) return;
  BeginStatementText(request, kExtraRows);
  WriteStatementText(
      u"DROP INDEX " +
      (index ? std::u16string(index->Name) + (OnlineFor(request, index) ? u" ONLINE" : u"") : std::u16string()));
  Finish(request);
}

void RenameIndex(RequestBlock* request) {
  // Unlike create and drop, this request passes the index record itself, not a table list; the new
  // name comes in ThirdArgument.
  auto* index = Pointer<IndexRecord>(request->SecondArgument);
  auto* name = static_cast<const WCHAR*>(request->ThirdArgument);
  std::u16string owner;
  if (!index || !QuotedOwner(request, index->Owner, &owner) || !CheckName(request, u"index name", index->Name) ||
      !CheckName(request, u"index name", name))
    return;
  BeginStatementText(request, kExtraRows);
  WriteStatementText(u"RENAME INDEX '" + owner + u"'." + index->Name + u" to " + name);
  Finish(request);
}

void AddPrimaryKeyRequest(RequestBlock* request) {
  auto* key = Pointer<KeyRecord>(request->SecondArgument);
  KeyTable k;
  // A key without parts is refused here, while ReplacePrimaryKey accepts it as a plain removal.
  if (!key || !key->CallerReference || !ReadKeyTable(request, key->CallerReference, false, &k) ||
      !CheckOptionalName(request, u"constraint name", key->Name) || key->PartCount <= 0)
    return;
  AddPrimaryKey(request, k, key, request->CompactStatements != 0);
}

void ReplacePrimaryKey(RequestBlock* request) {
  auto* key = Pointer<KeyRecord>(request->SecondArgument);
  auto* oldName = static_cast<const WCHAR*>(request->FifthArgument);
  KeyTable k;
  // The new key is checked before the old one is dropped, so a bad new name does not leave a drop
  // without its add.
  if (!key || !key->CallerReference || !ReadKeyTable(request, key->CallerReference, false, &k) ||
      !CheckOptionalName(request, u"constraint name", key->Name))
    return;
  bool compact = request->CompactStatements != 0;
  // Without an old name there is nothing to drop, and the request only adds.
  if (oldName) {
    if (!CheckName(request, u"constraint name", oldName)) return;
    DropConstraint(request, k, oldName, compact);
  }
  // A part count of 0 stops after the drop, which removes the primary key.
  if (key->PartCount > 0) AddPrimaryKey(request, k, key, compact);
}

void AddForeignKeys(RequestBlock* request) {
  // With no old list no key finds a partner, so each one is simply added.
  ForeignKeyChanges(request, Pointer<QvList>(request->SecondArgument), nullptr);
}

void UpdateForeignKeys(RequestBlock* request) {
  // The old list comes in FifthArgument. Either list may be null: no new list drops every old key,
  // no old list adds every new one.
  ForeignKeyChanges(request, Pointer<QvList>(request->SecondArgument), static_cast<QvList*>(request->FifthArgument));
}
