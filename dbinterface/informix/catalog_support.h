// What the catalog requests share: static host variables, the catalog cursor procedure, narrow
// and wide copies of names, record allocation, and the check of names that go into SQL texts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "codeset.h"
#include "records.h"
#include "session.h"

inline constexpr int kCatalogTextBytes = 129;
inline constexpr int kCursorForOpen = 256;
inline constexpr int kMaxParts = 16;

// A narrow catalog text of 129 bytes, always terminated.
struct CatalogText {
  char text[kCatalogTextBytes] = {};
};

const WCHAR* TableOwnerOf(const RequestBlock* request);
const WCHAR* MainTextOf(const RequestBlock* request);
bool IsAnsi(const RequestBlock* request);
CodeSetConverter* ConverterOf(const RequestBlock* request);

// `from` in the client code set into `to` (129 bytes); lower-cased when `lower`.
void NarrowName(const RequestBlock* request, CatalogText& to, const WCHAR* from, bool lower);
// A trimmed wide copy (ToWideN of at most `count` characters) of a fetched text.
WCHAR* WideText(const RequestBlock* request, const char* from, int count = kCatalogTextBytes);
// A fetched text into a record's field of `count` characters, trimmed.
void WideInto(const RequestBlock* request, WCHAR* to, const char* from, int count = kCatalogTextBytes);

// Zeroed records of the request heap under tag 0.
void* NewRecord(RequestBlock* request, SIZE_T bytes);
template <typename T>
T* NewRecord(RequestBlock* request) {
  return static_cast<T*>(NewRecord(request, sizeof(T)));
}
QvList* NewList();
void SetResultList(RequestBlock* request, QvList* list);

// Static host variables, in the order of the select list and of the "?" markers.
void BeginHostVars();
void OutText(char* buffer, int bytes, int16_t* indicator = nullptr);
void OutShort(int16_t* value, int16_t* indicator = nullptr);
void OutInt(int32_t* value, int16_t* indicator = nullptr);
void OutLong(int32_t* value, int16_t* indicator = nullptr);
void InText(const char* text);
void InInt(const int32_t* value);
void InLong(const int32_t* value);

int SqlCode();

// Index parts: 16 on a Dynamic Server, else 8; the select list " , <prefix>part1 , ..."; their
// host variables; the key columns up to the first 0 without their direction, answering how many
// (`to` is a record's LONG array, which a packed record may hold unaligned).
int PartCountOf(const RequestBlock* request);
std::string PartList(const char* prefix, int parts);
void OutParts(int32_t* parts, int count);
LONG StoreParts(const int32_t* parts, void* to);
// Declares a static cursor, opens it and fetches the rows into the host variables, calling
// `row` after each until it answers false; at the end of the rows (100), or when `row` stopped
// the fetching, closes and frees it. Answers the rows fetched; the SQL code tells how it ended.
// `opened` (optional) tells whether the open succeeded.
int FetchCatalogRowsUntil(const char* cursor, const char* text, const std::function<bool()>& row,
                          bool* opened = nullptr);
// The same for a procedure that reads every row.
int FetchCatalogRows(const char* cursor, const char* text, const std::function<void()>& row, bool* opened = nullptr);

// The ColumnRecords of a table's Columns list.
std::vector<ColumnRecord*> ColumnsOf(const TableRecord* table);

// A TableRecord of a systables row; `synonyms` also marks synonyms and tabids below 100.
TableRecord* MakeTableRecord(RequestBlock* request, const char* owner, const char* name, int16_t ncols, char tabtype,
                             int32_t tabid, bool synonyms);

// A table's three fonts (0 data, 1 heading, 2 label), copied bytewise: they stand unaligned.
LOGFONTW TableFont(const TableRecord* table, int which);
void SetTableFont(TableRecord* table, int which, const LOGFONTW& font);

// The system-table rule: owner "system" in any case or one of the product catalog tables.
bool IsSystemTableName(const WCHAR* owner, const WCHAR* name);

// A text as the server receives it: into the client code set and back. The ANSI code page gives
// a character it lacks its best fit (a fullwidth quote becomes a quote, an ideographic space a
// blank), so what goes into SQL is checked and escaped in this form, never as typed.
std::u16string ClientForm(const RequestBlock* request, const WCHAR* text);
bool SurvivesCodeSet(const RequestBlock* request, const WCHAR* text);

// Names that stand in SQL texts are checked before any text is built: a table name must be an
// identifier; an owner must be one too, except in an ANSI database where any text can stand
// quoted (its quotes doubled in `quoted`); either must come through the client code set
// unchanged. A refused name gives 999 and a message.
bool CheckName(RequestBlock* request, const char16_t* what, const WCHAR* name);
bool CheckTableName(RequestBlock* request, const WCHAR* name);
bool CheckOwnerName(RequestBlock* request, const WCHAR* owner, std::u16string* quoted);
// The same rule for another name that stands quoted in an ANSI database (a user name).
bool CheckQuotableName(RequestBlock* request, const char16_t* what, const WCHAR* name, std::u16string* quoted);

// `text` in its client form with each single quote doubled, to stand between single quotes in a
// statement.
std::u16string SqlLiteral(RequestBlock* request, const WCHAR* text);
// A request heap copy (tag 0) of a text; null when it cannot be had.
WCHAR* HeapText(RequestBlock* request, const std::u16string& text);

// The narrow form of a wide text in the client code set (no limit).
std::string NarrowText(const RequestBlock* request, const std::u16string& text);
