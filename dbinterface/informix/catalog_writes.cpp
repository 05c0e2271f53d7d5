// The product catalog writes: the statements that save, delete and purge the catalog rows of
// tables and columns and save an edit style, laid out for the painter; the deletion of an edit
// style runs at once.
#include <cstring>
#include <string>

#include "catalog.h"
#include "catalog_records.h"
#include "catalog_support.h"
#include "statement_layout.h"

namespace {

// An `ObjectKind` equal to this makes SaveTableCatalog skip the existence queries and write plain
// inserts.
constexpr INT64 kNewTable = 42;
constexpr int kSaveRows = 60, kDeleteRows = 30;
// Both the size of the receiving buffer and the length declared to the client in CatalogRowExists;
// the two must stay equal.
constexpr int kExistsBytes = 256;
constexpr size_t kMaxNameChars = 128;

// The result must fit 63 characters and a NUL, so this is for numbers and short fixed texts; names
// and comments are concatenated around it instead. The longest use is the four numbers of
// InsertEditStyleRow: at 11 characters each, plus four two-character separators, they take 52.
template <typename... Values>
std::u16string Format(const char16_t* format, Values... values) {
  WCHAR text[64];
  swprintf(text, 64, format, values...);
  return text;
}

std::u16string YesNo(LONG flag) { return flag ? u"Y" : u"N"; }

// Folds only A to Z; accented and other non-ASCII letters stay as they are.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

// Turns null into an empty text, so that Lower and Cut can take names that may be null.
std::u16string TextOf(const WCHAR* text) { return text ? text : u""; }

// What one builder request needs: the escaped catalog owner and the database's mode.
struct CatalogWriter {
  RequestBlock* request;
  // Goes between the quotes of `'%s'` exactly as it stands, so it must already be escaped;
  // CheckOwnerName fills it in StartWriter.
  std::u16string owner;
  // Decides in OwnerText whether an owner keeps its case.
  bool ansi;

  // Gives only the inside of a literal: the callers write the quotes on both sides themselves.
  std::u16string Literal(const WCHAR* text) const { return SqlLiteral(request, text); }
  std::u16string Literal(const std::u16string& text) const { return SqlLiteral(request, text.c_str()); }
  // An owner as the catalog keeps it: lower-cased unless the database is ANSI.
  std::u16string OwnerText(const WCHAR* tableOwner) const {
    std::u16string text = TextOf(tableOwner);
    return Literal(ansi ? text : Lower(text));
  }
  // Puts the owner in place of each `%s`: with the owner `cat`, `'%s'.qvcattbl` becomes
  // `'cat'.qvcattbl`. Callers pass fixed statement text only and append names and comments
  // afterwards, so a `%s` inside a user's text is never replaced.
  std::u16string Catalog(const char16_t* format) const {
    std::u16string text = format;
    for (size_t at; (at = text.find(u"%s")) != std::u16string::npos;) text.replace(at, 2, owner);
    return text;
  }
};

// Must succeed before any statement is built, as it fills all three fields of the writer; on false
// the callers return without writing. The statement buffer is required because CatalogRowExists
// copies its query there, and the session is tested before its `CatalogOwner` is read.
bool StartWriter(RequestBlock* request, CatalogWriter* writer) {
  writer->request = request;
  writer->ansi = IsAnsi(request);
  return request->Session && StatementBufferOf(request) &&
         CheckOwnerName(request, request->Session->CatalogOwner, &writer->owner);
}

// The second argument carries a list pointer as an integer. Only the head record is used, even if
// the list holds more; a null or empty list gives null, on which the callers return.
const TableRecord* FirstTable(const RequestBlock* request) {
  auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  return list && list->head ? static_cast<const TableRecord*>(list->head->record) : nullptr;
}

// ---- existence queries ------------------------------------------------------------------------
// Runs a singleton select at once: the row is there when a non-empty text comes back.
bool CatalogRowExists(const CatalogWriter& w, const std::u16string& text) {
  RequestBlock* request = w.request;
  // This copy is cut to the capacity of the session's buffer. The statement that runs is prepared
  // from the whole text below, so a long name does not shorten the query.
  lstrcpynW(request->Session->StatementBuffer, text.c_str(), request->Session->StatementCapacity);
  std::string narrow = NarrowText(request, text);
  // Zeroed so that an execution which succeeds without filling the buffer still leaves an empty
  // text, which counts as no row.
  char found[kExistsBytes] = {};
  ifx_sqlvar_t var{};
  var.sqltype = CCHARTYPE;
  var.sqllen = kExistsBytes;
  var.sqldata = found;
  ifx_sqlda_t out = {1, &var};
  // Stays false when the prepare or the execution fails, so callers treat a failed query like a
  // missing row and choose the insert.
  bool exists = false;
  if (EsqlPrepare(1, "stmt_id", narrow.c_str(), 0, 0, -1, 0, 0) == 0) {
    exists = EsqlExecutePrepared(1, EsqlFindCursor(1, "stmt_id", 1), nullptr, &out, 0, 0) == 0 && found[0] != 0;
    EsqlFreeCursor("stmt_id");
  }
  // Also reached after a failed prepare, so each existence check ends with a commit, whatever its
  // answer.
  CommitWork(request);
  return exists;
}

// Selects the table name itself, part of the key: it is non-empty in a matching row, which is what
// CatalogRowExists tests for.
bool TableRowExists(const CatalogWriter& w, const TableRecord* table) {
  return CatalogRowExists(w, w.Catalog(u"select qvt_tnam from '%s'.qvcattbl where qvt_tnam = '") +
                                 w.Literal(table->Name) + u"'  and qvt_ownr = '" + w.OwnerText(table->Owner) + u"'");
}

bool ColumnRowExists(const CatalogWriter& w, const TableRecord* table, const ColumnRecord* column) {
  return CatalogRowExists(w, w.Catalog(u"select qvc_tnam from '%s'.qvcatcol where qvc_tnam = '") +
                                 w.Literal(table->Name) + u"' and qvc_ownr = '" + w.OwnerText(table->Owner) +
                                 u"' and qvc_cnam = '" + w.Literal(column->Name) + u"'");
}

// ---- table rows -------------------------------------------------------------------------------
struct FontColumns {
  const char16_t* prefix;  // "qvd_", "qvh_", "qvl_"
  // Both formats include the comma that separates the assignment from the next; the fonts differ
  // only in the space after the height's comma.
  const char16_t* heightFormat;
  const char16_t* weightFormat;
};

// Writes seven assignments that all end in a comma, so the caller must follow with another one. A
// height of -12 under `qvd_` gives ` qvd_fhgt = -12, `; the height is signed, the weight unsigned.
void UpdateFontRows(const CatalogWriter& w, LOGFONTW font, const FontColumns& c, bool withTableId, LONG tableId) {
  std::u16string p = c.prefix;
  WriteStatementText(u" " + p + u"fhgt = " + Format(c.heightFormat, long(font.lfHeight)));
  EndStatementRow(false);
  // The table id sits between the height and the weight of one font. Only one of the three calls
  // may ask for it, since a SET list cannot name a column twice.
  if (withTableId) {
    WriteStatementText(u" qvt_tid = " + Format(u"%lu, ", (unsigned long)(ULONG(tableId))));
    EndStatementRow(false);
  }
  for (const std::u16string& row :
       {u" " + p + u"fwgt = " + Format(c.weightFormat, (unsigned long)(ULONG(font.lfWeight))),
        u" " + p + u"fitl = '" + YesNo(font.lfItalic) + u"', ",
        u" " + p + u"funl = '" + YesNo(font.lfUnderline) + u"', ",
        u" " + p + u"fchr = " + Format(u"%u, ", unsigned(font.lfCharSet)),
        u" " + p + u"fptc = " + Format(u"%u, ", unsigned(font.lfPitchAndFamily)),
        u" " + p + u"ffce = '" + w.Literal(font.lfFaceName) + u"', "}) {
    WriteStatementText(row);
    EndStatementRow(false);
  }
}

void UpdateTableCatalogRow(const CatalogWriter& w, const TableRecord* table) {
  WriteStatementText(w.Catalog(u"UPDATE '%s'.qvcattbl SET "));
  EndStatementRow(false);
  // Fonts 0, 1 and 2 go to the `qvd_`, `qvh_` and `qvl_` columns; the insert uses the same
  // mapping.
  UpdateFontRows(w, TableFont(table, 0), {u"qvd_", u"%ld, ", u"%lu,"}, true, table->TableId);
  UpdateFontRows(w, TableFont(table, 1), {u"qvh_", u"%ld,", u"%lu,"}, false, 0);
  UpdateFontRows(w, TableFont(table, 2), {u"qvl_", u"%ld,", u"%lu,"}, false, 0);
  // The comment is the last assignment and has no comma, because WHERE follows. The row is found
  // by name and owner; the table id is a value being set, not part of the key.
  WriteStatementRows({u" qvt_cmnt = '" + w.Literal(table->Comment) + u"'",
                      u" WHERE qvt_tnam = '" + w.Literal(table->Name) + u"' ",
                      u" AND qvt_ownr = '" + w.OwnerText(table->Owner) + u"' "});
}

// The values of one font in the insert; the face name is always "Tahoma".
void InsertFontRows(LOGFONTW font, std::initializer_list<const char16_t*> formats) {
  // Exactly four formats are read, without a length check: height, weight, italic, underline. The
  // rows below must keep the order of the column names in InsertTableCatalogRow.
  const char16_t* const* f = formats.begin();
  const std::u16string flags[2] = {YesNo(font.lfItalic), YesNo(font.lfUnderline)};
  std::u16string rows[] = {
      Format(f[0], long(font.lfHeight)),
      Format(f[1], (unsigned long)(ULONG(font.lfWeight))),
      Format(f[2], flags[0].c_str()),
      Format(f[3], flags[1].c_str()),
      Format(u" %u, ", unsigned(font.lfCharSet)),
      Format(u" %u, ", unsigned(font.lfPitchAndFamily)),
      Format(u"'%s', ", u"Tahoma"),
  };
  for (const std::u16string& row : rows) {
    WriteStatementText(row);
    EndStatementRow(false);
  }
}

void InsertTableCatalogRow(const CatalogWriter& w, const TableRecord* table) {
  WriteStatementText(w.Catalog(u"INSERT INTO '%s'.qvcattbl "));
  EndStatementRow(false);
  // Three leading names, seven parts for each of three fonts and the closing comment make 3 + 21 +
  // 1 = 25. A new font part needs a larger array and a matching value in InsertFontRows.
  std::u16string names[25] = {u"(qvt_tnam, ", u" qvt_tid, ", u" qvt_ownr, "};
  int at = 3;
  for (const char16_t* prefix : {u"qvd_", u"qvh_", u"qvl_"})
    for (const char16_t* part : {u"fhgt", u"fwgt", u"fitl", u"funl", u"fchr", u"fptc", u"ffce"})
      names[at++] = std::u16string(u" ") + prefix + part + u", ";
  // `at` is 24 here, the last slot, which closes the parenthesis.
  names[at] = u" qvt_cmnt) ";
  for (const std::u16string& name : names) {
    WriteStatementText(name);
    EndStatementRow(false);
  }
  // The table name is lower-cased in every mode, the owner only when the database is not ANSI:
  // `Orders` of `Bob` is stored as `orders` with `bob`, or with `Bob` in an ANSI database.
  for (const std::u16string& row :
       {std::u16string(u"    VALUES "), u"('" + w.Literal(Lower(TextOf(table->Name))) + u"', ",
        Format(u" %lu,", (unsigned long)(ULONG(table->TableId))), u"'" + w.OwnerText(table->Owner) + u"', "}) {
    WriteStatementText(row);
    EndStatementRow(false);
  }
  // The fonts must come in the order of the prefixes above, as the values are matched to the
  // columns by position alone.
  InsertFontRows(TableFont(table, 0), {u" %ld,", u" %lu,", u" '%s',", u" '%s',"});
  InsertFontRows(TableFont(table, 1), {u" %ld, ", u" %lu, ", u" '%s',", u" '%s', "});
  InsertFontRows(TableFont(table, 2), {u" %ld, ", u" %lu, ", u" '%s', ", u" '%s',"});
  WriteStatementText(u"'" + w.Literal(table->Comment) + u"')");
  EndStatementRow(true);
}

// ---- column rows ------------------------------------------------------------------------------
bool IsEmpty(const WCHAR* text) { return !text || !text[0]; }
// A label or heading left null or empty falls back to the column's name, in both the update and
// the insert.
const WCHAR* OrName(const WCHAR* text, const ColumnRecord* column) { return IsEmpty(text) ? column->Name : text; }
// The smallint columns get their value's 16 bits as a smallint: the reads keep them unsigned
// (-1 is read as 65535), which a smallint column would refuse.
std::u16string Smallint(const char16_t* format, LONG value) { return Format(format, int(SHORT(value & 0xffff))); }

// Sets everything but the key columns. Each assignment ends in a comma except the comment, which
// stands last before WHERE, so new assignments belong above it.
void UpdateColumnCatalogRow(const CatalogWriter& w, const TableRecord* table, const ColumnRecord* c) {
  WriteStatementRows({
      w.Catalog(u"UPDATE '%s'.qvcatcol SET "),
      u" qvc_labl = '" + w.Literal(OrName(c->Label, c)) + u"', ",
      Smallint(u" qvc_lpos = %d, ", c->LabelPosition),
      u" qvc_hdr = '" + w.Literal(OrName(c->Heading, c)) + u"',",
      Smallint(u" qvc_hpos = %d, ", c->HeadingPosition),
      Smallint(u" qvc_jtfy = %d, ", c->Justify),
      Smallint(u" qvc_case = %d,", c->Case),
      Smallint(u" qvc_hght = %d, ", c->Height),
      Smallint(u" qvc_wdth = %d, ", c->Width),
      u" qvc_mask = '" + w.Literal(c->Format) + u"', ",
      u" qvc_ptrn = '" + w.Literal(c->ValidationRule) + u"', ",
      u" qvc_bmap = '" + YesNo(c->ShowAsPicture) + u"', ",
      u" qvc_init = '" + w.Literal(c->InitialValue) + u"', ",
      u" qvc_edit = '" + w.Literal(c->EditStyle) + u"',",
      u" qvc_cmnt = '" + w.Literal(c->Comment) + u"' ",
      u" WHERE qvc_ownr = '" + w.OwnerText(table->Owner) + u"' ",
      u" AND qvc_tnam = '" + w.Literal(Lower(TextOf(table->Name))) + u"' ",
      u" AND qvc_cnam = '" + w.Literal(c->Name) + u"' ",
  });
}

// The 17 names and 17 values are matched by position. The order is not that of the update:
// `qvc_mask` comes before `qvc_case` here, so rows cannot be carried over from one to the other
// unchanged.
void InsertColumnCatalogRow(const CatalogWriter& w, const TableRecord* table, const ColumnRecord* c) {
  for (const char16_t* row :
       {u"INSERT INTO '%s'.qvcatcol ", u" (qvc_tnam,   ", u" qvc_ownr,  ", u" qvc_cnam,  ", u" qvc_labl,        ",
        u" qvc_lpos,  ", u" qvc_hdr,      ", u" qvc_hpos, ", u" qvc_jtfy,      ", u" qvc_mask,         ",
        u" qvc_case,         ", u" qvc_hght,       ", u" qvc_wdth,        ", u" qvc_ptrn,      ", u" qvc_bmap,       ",
        u" qvc_init,         ", u" qvc_edit,         ", u" qvc_cmnt)     ", u"VALUES            "}) {
    // Only the first row holds a `%s`; Catalog returns the others unchanged.
    WriteStatementText(w.Catalog(row));
    EndStatementRow(false);
  }
  WriteStatementRows({
      u"('" + w.Literal(Lower(TextOf(table->Name))) + u"', ",
      u"'" + w.OwnerText(table->Owner) + u"', ",
      u" '" + w.Literal(Lower(TextOf(c->Name))) + u"', ",
      u" '" + w.Literal(OrName(c->Label, c)) + u"', ",
      Smallint(u" %d, ", c->LabelPosition),
      u" '" + w.Literal(OrName(c->Heading, c)) + u"', ",
      Smallint(u" %d, ", c->HeadingPosition),
      Smallint(u" %d, ", c->Justify),
      u" '" + w.Literal(c->Format) + u"', ",
      Smallint(u" %d, ", c->Case),
      Smallint(u" %d, ", c->Height),
      Smallint(u" %d, ", c->Width),
      u" '" + w.Literal(c->ValidationRule) + u"', ",
      u" '" + YesNo(c->ShowAsPicture) + u"', ",
      u" '" + w.Literal(c->InitialValue) + u"', ",
      u" '" + w.Literal(c->EditStyle) + u"', ",
      u" '" + w.Literal(c->Comment) + u"')",
  });
}

// Applied before Literal, so the limit counts the characters of the name itself and not those
// added by escaping.
std::u16string Cut(const WCHAR* text) { return TextOf(text).substr(0, kMaxNameChars); }

// ---- edit styles ------------------------------------------------------------------------------
// The working text as a literal followed by `after`, or NULL.
std::u16string WorkText(const CatalogWriter& w, const DictionaryItem* item, const char16_t* after) {
  // NULL is written without quotes and brings its own space, so `after` is used only behind a
  // literal. The update passes a space to keep the text apart from `where`; the insert passes
  // nothing, since ` )` follows.
  return IsEmpty(item->Extra) ? u"NULL " : u"'" + w.Literal(item->Extra) + u"'" + after;
}

// The counter works as a row version: with a partner at 4, the statement sets 5 where the counter
// is still 4. If the row has changed in the meantime, the update matches nothing instead of
// overwriting it.
std::u16string UpdateEditStyleRow(const CatalogWriter& w, DictionaryItem* item, const DictionaryItem* partner) {
  LONG counter = partner->Counter + 1;
  // Changes the caller's item while the text is being built, before the statement has run.
  item->Counter = counter;
  std::u16string text = w.Catalog(u"UPDATE '%s'.qvcatedt set qve_edit = '") + w.Literal(item->Text) +
                        u"', qve_type = " + Format(u"%d ", int(item->Type)) + u", qve_cntr = " +
                        Format(u"%ld ", long(counter)) + u", qve_flag = " + Format(u"%ld ", long(item->Flag)) +
                        u", qve_work = ";
  return text + WorkText(w, item, u" ") + u"where qve_name = '" + w.Literal(partner->Name) + u"' and  qve_cntr = " +
         Format(u"%ld ", long(partner->Counter)) + u" and qve_seqn = " + Format(u"%d ", int(partner->Sequence));
}

// No column names are given, so the values must follow the table's own column order. The item's
// counter is written as it is, without the increment of the update.
std::u16string InsertEditStyleRow(const CatalogWriter& w, const DictionaryItem* item) {
  return w.Catalog(u"INSERT INTO '%s'.qvcatedt values('") + w.Literal(item->Name) + u"', '" + w.Literal(item->Text) +
         u"', " +
         Format(u"%d, %ld, %d, %ld, ", int(item->Type), long(item->Counter), int(item->Sequence), long(item->Flag)) +
         WorkText(w, item, u"") + u" )";
}

// Matches the counter as well, so a row whose counter has moved on since it was loaded is left
// alone.
std::u16string DeleteEditStyleRow(const CatalogWriter& w, const DictionaryItem* item) {
  return w.Catalog(u"delete from '%s'.qvcatedt where qve_name = '") + w.Literal(item->Name) + u"' and  qve_cntr = " +
         Format(u"%ld ", long(item->Counter)) + u" and  qve_seqn = " + Format(u"%d ", int(item->Sequence));
}

}  // namespace

// Lays out one statement for the table and then one for each column. The writing helpers take no
// request and share one text, so the order matters: begin, write, append, restart before the next
// statement, and end once.
void SaveTableCatalog(RequestBlock* request) {
  CatalogWriter w;
  const TableRecord* table = FirstTable(request);
  if (!table || !StartWriter(request, &w)) return;
  // When this is false the `&&` below skips the queries, so nothing is asked of the database and
  // all rows become inserts.
  bool existing = request->ConnectionCount != 0 && request->ObjectKind != kNewTable;
  BeginStatementText(request, kSaveRows);
  if (existing && TableRowExists(w, table)) UpdateTableCatalogRow(w, table);
  else InsertTableCatalogRow(w, table);
  AppendStatement(request);
  auto* columns = static_cast<QvList*>(table->Columns);
  // A missing or empty column list leaves just the table's statement.
  for (QvListItem* item = columns ? columns->head : nullptr; item; item = item->next) {
    auto* column = static_cast<const ColumnRecord*>(item->record);
    RestartStatementText();
    if (existing && ColumnRowExists(w, table, column)) UpdateColumnCatalogRow(w, table, column);
    else InsertColumnCatalogRow(w, table, column);
    AppendStatement(request);
  }
  EndStatementText(request);
}

// Two statements for the same name and owner: the table's row, then the rows of all its columns.
// No existence query is needed, as a DELETE without matching rows changes nothing.
void DeleteTableCatalog(RequestBlock* request) {
  CatalogWriter w;
  const TableRecord* table = FirstTable(request);
  if (!table || !StartWriter(request, &w)) return;
  BeginStatementText(request, kDeleteRows);
  WriteStatementRows({w.Catalog(u"DELETE FROM '%s'.qvcattbl WHERE "),
                      u" qvt_tnam = '" + w.Literal(Cut(table->Name)) + u"' ",
                      u" AND qvt_ownr = '" + w.Literal(Cut(table->Owner)) + u"'"});
  AppendStatement(request);
  RestartStatementText();
  WriteStatementRows({w.Catalog(u"DELETE FROM '%s'.qvcatcol WHERE "),
                      u" qvc_tnam = '" + w.Literal(Cut(table->Name)) + u"'",
                      u" AND qvc_ownr = '" + w.Literal(Cut(table->Owner)) + u"'"});
  AppendStatement(request);
  EndStatementText(request);
}

// Takes no table from the request. The first statement removes catalog rows whose name and owner
// have no entry in `systables`. The system tables are always qualified with `'informix'`, which
// owns them, whoever owns the catalog.
void PurgeTableCatalog(RequestBlock* request) {
  CatalogWriter w;
  if (!StartWriter(request, &w)) return;
  BeginStatementText(request, kDeleteRows);
  // `final` is handed to EndStatementRow with its row. Both arrays are in one declaration because
  // their row type has no name.
  const struct {
    const char16_t* text;
    bool final;
  } kTables[] = {{u"DELETE FROM '%s'.qvcattbl ", false},          {u"WHERE NOT EXISTS ", true},
                 {u"(SELECT * FROM 'informix'.systables ", true}, {u"WHERE '%s'.qvcattbl.qvt_tnam = ", false},
                 {u"      'informix'.systables.tabname ", false}, {u"AND '%s'.qvcattbl.qvt_ownr = ", false},
                 {u"  'informix'.systables.owner) ", true}},
    kColumns[] = {{u"DELETE FROM '%s'.qvcatcol ", false},
                  {u"WHERE NOT EXISTS ", true},
                  {u"(SELECT * FROM 'informix'.syscolumns ", true},
                  {u"where '%s'.qvcatcol.qvc_cnam = ", false},
                  {u"  'informix'.syscolumns.colname) ", true}};
  for (const auto& row : kTables) {
    WriteStatementText(w.Catalog(row.text));
    EndStatementRow(row.final);
  }
  AppendStatement(request);
  RestartStatementText();
  for (const auto& row : kColumns) {
    WriteStatementText(w.Catalog(row.text));
    EndStatementRow(row.final);
  }
  AppendStatement(request);
  EndStatementText(request);
}

// Pairs the new items with the stored rows of the same style in order: paired ones become updates,
// surplus items inserts, surplus rows deletes. With three stored rows and two items of counter 0,
// rows 1 and 2 are updated and row 3 is deleted; with four items, the fourth is inserted.
void SaveEditStyle(RequestBlock* request) {
  CatalogWriter w;
  if (!StartWriter(request, &w)) return;
  auto* items = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  auto* dictionary = Load<QvHash*>(request->EditStyleDictionary);
  const DictionaryItem* partner = nullptr;
  // Tells "not searched yet" from "no rows left". Without it, a null partner would start the
  // search again at the first row for the next item.
  bool looked = false;
  for (QvListItem* node = items ? items->head : nullptr; node; node = node->next) {
    auto* item = static_cast<DictionaryItem*>(node->record);
    if (item->Counter == 0 && !looked) {
      partner = dictionary ? static_cast<const DictionaryItem*>(HashFindFirst(dictionary, item->Name)) : nullptr;
      looked = true;
    } else if (item->Counter == 0 && partner) {
      // HashFindNext takes no name and goes on from the last search, so no other lookup in this
      // dictionary may come between. Once it gives null, the partner stays null and the remaining
      // items are inserted.
      partner = static_cast<const DictionaryItem*>(HashFindNext(dictionary));
    }
    AppendStatementText(request, partner ? UpdateEditStyleRow(w, item, partner) : InsertEditStyleRow(w, item));
  }
  // Moves on before deleting, because the current partner was already used by the last item. With
  // a null partner, as after an empty item list, nothing is deleted.
  while (partner && (partner = static_cast<const DictionaryItem*>(HashFindNext(dictionary))))
    AppendStatementText(request, DeleteEditStyleRow(w, partner));
}

void DeleteEditStyle(RequestBlock* request) {
  // Cleared first because the steps below are chosen by testing it.
  request->ReturnCode = 0;
  CatalogWriter w;
  if (!StartWriter(request, &w)) return;
  // Built while `MainText` still holds the style's name. It covers all rows of that name, whatever
  // their counter or sequence.
  std::u16string text =
      w.Catalog(u"DELETE FROM '%s'.qvcatedt where qve_name = '") + w.Literal(MainTextOf(request)) + u"'";
  void* name = request->MainText;
  // The request lends its `MainText` to carry the statement through prepare and execute. The
  // pointer goes into the local `text`, so the name must be put back before this function returns.
  request->MainText = text.data();
  PrepareStatement(request);
  if (request->ReturnCode == 0) ExecuteStatement(request);
  request->MainText = name;
  // A failed prepare skips the execution and ends in the rollback, just as a failed execution
  // does.
  if (request->ReturnCode == 0) CommitWork(request);
  else RollbackWork(request);
}
