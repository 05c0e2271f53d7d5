// Catalog rows of tables and the storage derived from them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "client.h"
#include "parser.h"

namespace ifx {

// Tables below this id are the system catalog.
constexpr int kFirstUserTabid = 100;

// sysindexes names an index's columns in part1 .. part16: the colno, negative for DESC, 0 after the last.
constexpr int kIndexParts = 16;
// The part columns joined by `separator`, each between `prefix` and `suffix`:
// IndexPartColumns("i.") is "i.part1, i.part2, ..., i.part16".
std::string IndexPartColumns(std::string_view prefix = "", std::string_view suffix = "",
                             std::string_view separator = ", ");
// The parts of the row `q` stands on, part1 in column `first`, up to the first 0.
std::vector<int64_t> IndexParts(const Query& q, int first);
// The parts of the table's primary key; none when it has none.
std::vector<int64_t> PrimaryKeyParts(Database& db, int64_t tabid);

struct CatalogColumn {
  std::string name;
  ColumnType type;
  bool notNull = false;
  int colno = 0;
  std::string defaultType;  // sysdefaults.type: L literal, U user, C current, N null, T today, S server
  std::string defaultText;
};

struct ConstraintDef {
  char type = 'P';  // P primary, U unique, R references, C check, N not null
  std::string name;
  std::vector<std::string> columns;
  QualifiedName referenced;
  std::vector<std::string> referencedColumns;
  bool cascade = false;
  std::string check;  // CHECK: the condition as written, with its parentheses
};

struct TableDef {
  std::vector<CatalogColumn> columns;
  std::vector<ConstraintDef> constraints;
};

// "( element, ... )" of CREATE TABLE; column numbers from 1.
TableDef ParseTableElements(Parser& p, Database& db);
std::vector<CatalogColumn> ParseColumnList(Parser& p, Database& db);
// One column definition (name, type, DEFAULT, NOT NULL and column constraints).
CatalogColumn ParseColumnDefinition(Parser& p, std::vector<ConstraintDef>* constraints);

std::vector<CatalogColumn> TableColumns(Database& db, int64_t tabid);
std::string OwnerOf(Connection& c, const QualifiedName& q);
int64_t RequireTable(Database& db, const std::string& name);  // -206 when unknown
bool PropertyIs(Database& db, const char* name, const char* value);
int64_t NextTabid(Database& db);
void InsertTableRow(Database& db, const std::string& owner, const std::string& name, int64_t tabid,
                    const std::vector<CatalogColumn>& columns, const char* tabtype);
void InsertColumnRows(Database& db, int64_t tabid, const std::vector<CatalogColumn>& columns);
void RefreshTableCounts(Database& db, int64_t tabid);
// Deletes, table after table, the rows whose `column` is `id`.
void DeleteRows(Database& db, std::initializer_list<const char*> tables, const char* column, int64_t id);
void AddSerialCounters(Database& db, int64_t tabid, const std::vector<CatalogColumn>& columns);
void CreateStorage(Connection& c, const std::string& table, int64_t tabid);
void RebuildStorage(Connection& c, const std::string& table, int64_t tabid, const std::vector<std::string>& keep);
void CreateStorageIndexes(Database& db, const std::string& table, int64_t tabid);
void CreateReferenceTriggers(Database& db, int64_t tabid);
void RebuildIndexes(Database& db, const std::string& table, int64_t tabid);
int64_t IndexTable(Database& db, const std::string& index);  // -319 when unknown

// Statements of views.cpp, procedures.cpp, alter_table.cpp, rename.cpp and privileges.cpp.
void CreateView(Connection& c, Parser& p);
void CreateSynonym(Connection& c, Parser& p);
void DropSynonym(Connection& c, Parser& p);
void CreateProcedure(Connection& c, Parser& p, const std::vector<Token>& tokens);
void DropProcedure(Connection& c, Parser& p);
void AlterTable(Connection& c, Parser& p);
void Rename(Connection& c, Parser& p);
void Grant(Connection& c, Parser& p, bool grant);
ConstraintDef ParseTableConstraintDef(Parser& p);
void AddTableConstraint(Connection& c, int64_t tabid, const std::string& owner,
                        const std::vector<CatalogColumn>& columns, const ConstraintDef& def);
char DropTableConstraint(Database& db, int64_t tabid, const std::string& name);  // its type
// Rows of (id, seqno, piece) through `sql`, the text cut into pieces of `width` bytes.
void StorePieces(Database& db, const char* sql, int64_t id, const std::string& text, size_t width);
constexpr const char* kCheckPieces = "INSERT INTO syschecks VALUES (?, 'T', ?, ?)";
std::string CheckText(Database& db, int64_t constrid);
void DropReferenceTriggers(Database& db, int64_t tabid);

}  // namespace ifx
