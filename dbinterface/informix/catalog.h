// The catalog requests: the system catalog reads, the product catalog tables and their reads.
#pragma once

#include "request.h"

// Product catalog tables (catalog_tables.cpp).
void CreateCatalogTables(RequestBlock* request);
void IsCatalogColumn(RequestBlock* request);
bool IsCatalogColumnName(const WCHAR* column, const WCHAR* table);

// Tables, columns and indexes (catalog_columns.cpp).
void ListTables(RequestBlock* request);
void TableInfo(RequestBlock* request);
void ListColumns(RequestBlock* request);
void ListIndexes(RequestBlock* request);
void ListUniqueKeys(RequestBlock* request);
void ColumnExists(RequestBlock* request);
void TableIdOf(RequestBlock* request);
void LookupTableId(RequestBlock* request);

// Keys, references, synonyms and views (catalog_keys.cpp).
void PrimaryKey(RequestBlock* request);
void ForeignKeys(RequestBlock* request);
void ReferencingTables(RequestBlock* request);
void SynonymText(RequestBlock* request);
void ViewText(RequestBlock* request);

// Product catalog reads (catalog_attributes.cpp).
void ReadDisplayFormats(RequestBlock* request);
void ReadValidationRules(RequestBlock* request);
void ReadEditStyles(RequestBlock* request);
void TableInfoWithCatalog(RequestBlock* request);
void ReadTableColumnsCatalog(RequestBlock* request);
void ReadColumnCatalog(RequestBlock* request);
void ReadColumnCatalogList(RequestBlock* request);

// Product catalog writes (catalog_writes.cpp).
void SaveTableCatalog(RequestBlock* request);
void DeleteTableCatalog(RequestBlock* request);
void PurgeTableCatalog(RequestBlock* request);
void SaveEditStyle(RequestBlock* request);
void DeleteEditStyle(RequestBlock* request);

// The painter's data definition (painter_ddl.cpp).
void ValidateIdentifier(RequestBlock* request);
void CreateTable(RequestBlock* request);
void AlterAddColumns(RequestBlock* request);
void AlterModifyColumns(RequestBlock* request);
void AlterDropColumns(RequestBlock* request);
void DropTable(RequestBlock* request);
void RenameTable(RequestBlock* request);
void RenameColumns(RequestBlock* request);

// The painter's indexes and keys (painter_keys.cpp).
void CreateIndex(RequestBlock* request);
void DropIndex(RequestBlock* request);
void RenameIndex(RequestBlock* request);
void AddPrimaryKeyRequest(RequestBlock* request);
void ReplacePrimaryKey(RequestBlock* request);
void AddForeignKeys(RequestBlock* request);
void UpdateForeignKeys(RequestBlock* request);

// The painter's menu (painter_menu.cpp).
void AddPainterMenu(RequestBlock* request);
