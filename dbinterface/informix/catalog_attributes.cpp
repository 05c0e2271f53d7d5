// The product catalog reads: the three dictionaries, a table's fonts and comment, and the
// attributes of columns.
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_records.h"
#include "catalog_support.h"

namespace {

constexpr UINT kBuckets = 259;
// Buffer sizes in bytes with the terminating null, so a name has room for 30 bytes, a long text
// for 254 and a font face for 18.
constexpr int kNameBytes = 31, kLongTextBytes = 255, kFaceBytes = 19;
// The values index kDictionaryTexts, so the order here and the order of the three selects there
// must stay the same.
enum DictionaryKind { RULES = 0, FORMATS = 1, EDIT_STYLES = 2 };

// Key callbacks for HashCreate: dictionary items are found by Name, column entries by ColumnName.
// The pointer leads into the record itself, so a name must be final before its record is inserted.
const WCHAR* WINAPI ItemName(const void* record) { return static_cast<const DictionaryItem*>(record)->Name; }
const WCHAR* WINAPI EntryName(const void* record) { return static_cast<const ColumnCatalogEntry*>(record)->ColumnName; }

// A dynamic statement over the request's text: prepared, declared and opened under two names,
// closed and freed at the end of its rows.
class CatalogStatement {
 public:
  // Both names are kept as pointers, not copied; the callers pass string literals, which outlive
  // the statement.
  CatalogStatement(const char* statement, const char* cursor) : statement_(statement), cursor_(cursor) {}
  bool Prepare(RequestBlock* request, const std::u16string& text) {
    std::string narrow = NarrowText(request, text);
    return EsqlPrepare(1, statement_, narrow.c_str(), 0, 0, -1, 0, 0) == 0;
  }
  // Returns the area the library allocated, which the caller frees with EsqlFreeSqlda, or null on
  // an error. A describe that succeeds can leave a positive statement type in SQLCODE. So only a
  // negative result counts as failure, and the code is cleared before a later check can take it
  // for an error.
  ifx_sqlda_t* Describe() {
    ifx_sqlda_t* described = nullptr;
    if (EsqlDescribe(1, EsqlFindCursor(1, statement_, 1), &described, 0) < 0) return nullptr;
    *EsqlSqlCode() = 0;
    return described;
  }
  // Needs a successful Prepare, since the declare looks the statement up by name. The outcome is
  // kept in opened_, so that Finish leaves a cursor alone that did not open.
  bool Open() {
    if (EsqlDeclareCursor(1, EsqlFindCursor(1, cursor_, 0), cursor_, EsqlFindCursor(1, statement_, 1), 0, 0) != 0)
      return false;
    handle_ = EsqlFindCursor(1, cursor_, kCursorForOpen);
    opened_ = EsqlOpenCursor(1, handle_, nullptr, nullptr, nullptr, 0, 0) == 0;
    return opened_;
  }
  // False means the end of the rows as well as an error; SQLCODE tells them apart, 100 being the
  // end.
  bool Fetch(ifx_sqlda_t* out) {
    const ifx_fetchspec_t next = {0, 1, 0, 0};
    return EsqlFetch(1, handle_, nullptr, out, 0, &next) == 0;
  }
  // After the last row: close and free both names.
  void Finish() {
    // Acts only when the fetch loop ran to the end. After an error SQLCODE must survive for
    // EndRead to map, and a close would overwrite it. After the last row the close replaces the
    // 100 with its own result, so a complete read ends with 0 and not with "not found".
    if (!opened_ || SqlCode() != 100) return;
    if (EsqlCloseCursor(1, handle_) == 0 && EsqlFreeCursor(statement_) == 0) EsqlFreeCursor(cursor_);
  }

 private:
  const char* statement_;
  const char* cursor_;
  void* handle_ = nullptr;
  bool opened_ = false;
};

// Host variables of a fetch: character buffers, integers and smallints with NULL indicators.
class FetchVars {
 public:
  // Both vectors get their final size here. Set and Area hand out pointers into them, so they must
  // not grow, and a bound object must not be copied or go away while a fetch uses its area.
  explicit FetchVars(int count) : vars_(size_t(count)), indicators_(size_t(count)) {}
  void Text(int at, char* buffer, int bytes, bool indicator = true) { Set(at, CCHARTYPE, buffer, bytes, indicator); }
  void Int(int at, int32_t* value) { Set(at, CINTTYPE, value, 4, true); }
  void Short(int at, int16_t* value) { Set(at, CSHORTTYPE, value, 2, true); }
  // A negative indicator means NULL. A column bound without an indicator keeps the initial 0 and
  // so answers false.
  bool IsNull(int at) const { return indicators_[size_t(at)] < 0; }
  ifx_sqlda_t Area() { return {int16_t(vars_.size()), vars_.data()}; }

 private:
  // Stores the address of the caller's buffer, so each fetch writes straight into the row
  // structure, which must live as long as the fetches go on. The position is not checked against
  // the count given to the constructor.
  void Set(int at, int ctype, void* data, int bytes, bool indicator) {
    ifx_sqlvar_t& var = vars_[size_t(at)];
    var.sqltype = int16_t(ctype);
    var.sqllen = bytes;
    var.sqldata = static_cast<char*>(data);
    var.sqlind = indicator ? &indicators_[size_t(at)] : nullptr;
  }
  std::vector<ifx_sqlvar_t> vars_;
  std::vector<int16_t> indicators_;
};

// When this fails the readers return before a statement has run, so they skip EndRead and its
// commit as well.
bool CatalogOwnerText(RequestBlock* request, std::u16string* owner) {
  return CheckOwnerName(request, request->Session->CatalogOwner, owner);
}

// The error is mapped first because the commit sets SQLCODE anew. The commit runs after a failed
// read too, so that the read leaves no transaction open behind it.
void EndRead(RequestBlock* request) {
  if (SqlCode() != 0) MapNativeError(request);
  CommitWork(request);
}

// ---- dictionaries -----------------------------------------------------------------------------
const char16_t* const kDictionaryTexts[] = {
    u"select qvv_name, qvv_vald, qvv_type, qvv_cntr, qvv_msg from '%s'.qvcatvld",
    u"select qvf_name, qvf_frmt, qvf_type, qvf_cntr from '%s'.qvcatfmt",
    (u"select qve_name, qve_edit, qve_type, qve_cntr, qve_work, qve_seqn, qve_flag  from '%s'.qvcatedt order by "
     u"qve_name,qve_seqn"),
};

// One row is reused for all fetches of a dictionary, so a value left from the previous row must
// not be read when the column is NULL.
struct DictionaryRow {
  char name[kNameBytes] = {}, text[kLongTextBytes] = {}, extra[kLongTextBytes] = {};
  int32_t type = 0, counter = 0, flag = 0;
  int16_t sequence = 0;
};

// Positions follow the select list of the kind: four columns for formats, five for rules with the
// message, seven for edit styles. The count passed to FetchVars in ReadCatalogDictionary has to
// agree.
void BindDictionaryRow(FetchVars& vars, DictionaryRow& row, DictionaryKind kind) {
  vars.Text(0, row.name, kNameBytes);
  vars.Text(1, row.text, kLongTextBytes);
  vars.Int(2, &row.type);
  vars.Int(3, &row.counter);
  if (kind != FORMATS) vars.Text(4, row.extra, kLongTextBytes);
  if (kind == EDIT_STYLES) {
    vars.Short(5, &row.sequence);
    vars.Int(6, &row.flag);
  }
}

// Copies the row into a record of its own, since the row's buffers are overwritten by the next
// fetch. Formats select no fifth column and get an empty Extra.
DictionaryItem* MakeItem(RequestBlock* request, const DictionaryRow& row, DictionaryKind kind) {
  auto* item = NewRecord<DictionaryItem>(request);
  if (!item) return nullptr;
  item->Name = WideText(request, row.name, kNameBytes);
  item->Text = WideText(request, row.text, kLongTextBytes);
  item->Type = row.type;
  item->Counter = row.counter;
  item->Extra = WideText(request, kind == FORMATS ? "" : row.extra, kLongTextBytes);
  if (kind == EDIT_STYLES) {
    item->Flag = row.flag;
    item->Sequence = row.sequence;
  }
  return item;
}

// Reads a whole dictionary table into a hash and returns the hash's address in ResultValue. When
// the read is skipped or the owner name is refused, ResultValue stays as it was.
void ReadCatalogDictionary(RequestBlock* request, DictionaryKind kind) {
  if (request->SkipDictionaryRead || !request->Session || !StatementBufferOf(request)) return;
  std::u16string owner;
  if (!CatalogOwnerText(request, &owner)) return;
  std::u16string text = kDictionaryTexts[kind];
  // Each text holds one %s, and its two characters give way to the owner: with the owner abc the
  // formats are read from 'abc'.qvcatfmt.
  text.replace(text.find(u"%s"), 2, owner);
  // The session's buffer gets a copy cut to its capacity; the statement itself is prepared from
  // the full text.
  lstrcpynW(request->Session->StatementBuffer, text.c_str(), request->Session->StatementCapacity);
  QvHash* dictionary = HashCreate(kBuckets, request->RequestHeap, kind == EDIT_STYLES ? 0 : 1, ItemName);
  CatalogStatement statement("hash_id", "hash_cursor");
  if (statement.Prepare(request, text) && statement.Open()) {
    DictionaryRow row;
    FetchVars vars(kind == RULES ? 5 : kind == FORMATS ? 4 : 7);
    BindDictionaryRow(vars, row, kind);
    ifx_sqlda_t area = vars.Area();
    while (statement.Fetch(&area)) {
      // The fetch need not touch the buffer for a NULL, so the text is emptied here. Otherwise the
      // item could take over the text of the row before.
      if (vars.IsNull(1)) row.text[0] = 0;
      if (kind != FORMATS && vars.IsNull(4)) row.extra[0] = 0;
      // Edit style rows arrive ordered by name and sequence, so rows that share a name are
      // inserted in ascending qve_seqn.
      HashInsert(dictionary, MakeItem(request, row, kind));
    }
    statement.Finish();
  }
  // Tested before EndRead, whose commit changes SQLCODE. A table without rows also ends with 0 and
  // returns a dictionary without items.
  if (SqlCode() == 0) request->ResultValue = static_cast<INT64>(reinterpret_cast<intptr_t>(dictionary));
  EndRead(request);
}

// ---- table attributes -------------------------------------------------------------------------
struct FontRow {
  int32_t height = 0, weight = 0;
  char italic[2] = {}, underline[2] = {};
  int16_t charSet = 0, pitch = 0;
  char face[kFaceBytes] = {};
};

// The three fonts stand in the order of the select list, and their index is the one TableFont and
// SetTableFont are called with.
struct TableRow {
  FontRow fonts[3];
  char comment[kLongTextBytes] = {};
  int32_t tabid = 0;
};
// Three fonts of 7 columns take positions 0 to 20; the comment at 21 and the table id at 22 make
// 23.
constexpr int kFontColumns = 7, kTableColumns = 23;

void BindTableRow(FetchVars& vars, TableRow& row) {
  for (int f = 0; f < 3; ++f) {
    FontRow& font = row.fonts[f];
    int at = f * kFontColumns;
    vars.Int(at, &font.height);
    vars.Int(at + 1, &font.weight);
    vars.Text(at + 2, font.italic, 2);
    vars.Text(at + 3, font.underline, 2);
    vars.Short(at + 4, &font.charSet);
    vars.Short(at + 5, &font.pitch);
    vars.Text(at + 6, font.face, kFaceBytes);
  }
  vars.Text(21, row.comment, kLongTextBytes);
  vars.Int(22, &row.tabid);
}

// Starts from the font the table has now, passed by value, and replaces only what the row holds.
// Thus a NULL height keeps the present height, while a flag that is there but not 'Y' switches the
// style off. Character set and pitch keep their low byte: a smallint of -1 becomes 255.
LOGFONTW FilledFont(const RequestBlock* request, LOGFONTW font, const FontRow& row, const FetchVars& vars, int at) {
  if (!vars.IsNull(at)) font.lfHeight = row.height;
  if (!vars.IsNull(at + 1)) font.lfWeight = row.weight;
  if (!vars.IsNull(at + 2)) font.lfItalic = row.italic[0] == 'Y';
  if (!vars.IsNull(at + 3)) font.lfUnderline = row.underline[0] == 'Y';
  if (!vars.IsNull(at + 4)) font.lfCharSet = BYTE(row.charSet & 0xff);
  if (!vars.IsNull(at + 5)) font.lfPitchAndFamily = BYTE(row.pitch & 0xff);
  // An empty face name counts like a NULL, so the font keeps a usable name.
  if (!vars.IsNull(at + 6) && row.face[0]) WideInto(request, font.lfFaceName, row.face, kFaceBytes);
  return font;
}

// The select list must keep the order BindTableRow binds: seven columns for each font, then
// comment and table id.
std::u16string TableCatalogText(RequestBlock* request, const std::u16string& owner, const TableRecord* table) {
  return u"select qvd_fhgt, qvd_fwgt, qvd_fitl,     qvd_funl, qvd_fchr, qvd_fptc, qvd_ffce,     qvh_fhgt, qvh_fwgt, "
         u"qvh_fitl,     qvh_funl, qvh_fchr, qvh_fptc, qvh_ffce,     qvl_fhgt, qvl_fwgt, qvl_fitl,     qvl_funl, "
         u"qvl_fchr, qvl_fptc, qvl_ffce,     qvt_cmnt, qvt_tid from '" +
         owner + u" '.qvcattbl where qvt_ownr = '" + SqlLiteral(request, table->Owner) + u"' and qvt_tnam = '" +
         SqlLiteral(request, table->Name) + u"'";
}

// Fills the caller's record in place. ReturnCode is cleared first, so a skipped read looks like a
// success to callers that test it and the table keeps its values.
void ReadTableCatalog(RequestBlock* request, TableRecord* table) {
  request->ReturnCode = 0;
  if (request->SkipDictionaryRead || !request->Session || !StatementBufferOf(request)) return;
  std::u16string owner;
  if (!CatalogOwnerText(request, &owner)) return;
  SessionBlock* session = request->Session;
  std::u16string text = TableCatalogText(request, owner, table);
  lstrcpynW(session->StatementBuffer, text.c_str(), session->StatementCapacity);
  CatalogStatement statement("tbldict_id", "tbldict_cursor");
  if (statement.Prepare(request, text) && statement.Open()) {
    TableRow row;
    FetchVars vars(kTableColumns);
    BindTableRow(vars, row);
    // The session's output descriptor serves the fetch and is put back after it.
    ifx_sqlda_t saved = session->OutputDescriptor;
    session->OutputDescriptor = vars.Area();
    while (statement.Fetch(&session->OutputDescriptor)) {
      // The base is read back from the table for each row, so columns that are NULL keep what the
      // table holds already.
      for (int f = 0; f < 3; ++f)
        SetTableFont(table, f, FilledFont(request, TableFont(table, f), row.fonts[f], vars, f * kFontColumns));
      if (!vars.IsNull(21)) table->Comment = WideText(request, row.comment, kLongTextBytes);
      // Neither a NULL nor a zero id replaces the id the table already has.
      if (!vars.IsNull(22) && row.tabid != 0) table->TableId = row.tabid;
    }
    // The area points into vars, which ends with this block; the session must not keep it beyond
    // that.
    session->OutputDescriptor = saved;
    statement.Finish();
  }
  EndRead(request);
}

// ---- column attributes ------------------------------------------------------------------------
const char16_t* const kColumnSelect =
    u"select qvc_tnam, qvc_ownr,  qvc_cnam, qvc_labl, qvc_lpos, qvc_hdr, qvc_hpos, qvc_jtfy, qvc_mask, qvc_case,  "
    u"qvc_hght, qvc_wdth, qvc_ptrn, qvc_bmap, qvc_init, qvc_cmnt, qvc_edit from '";

// Select list positions of kColumnSelect, used both to bind and to test for NULL. A new column
// goes into the select, this enum and BindColumnRow at the same place; kColumnFields then follows
// as the count, now 17.
enum ColumnField {
  TNAM,
  OWNR,
  CNAM,
  LABL,
  LPOS,
  HDR,
  HPOS,
  JTFY,
  MASK,
  CASE,
  HGHT,
  WDTH,
  PTRN,
  BMAP,
  INIT,
  CMNT,
  EDIT,
  kColumnFields
};

struct ColumnRow {
  // Indexed by TNAM, OWNR and CNAM, which therefore have to stay 0, 1 and 2.
  char names[3][kCatalogTextBytes] = {};
  char label[kLongTextBytes] = {}, heading[kLongTextBytes] = {}, init[kLongTextBytes] = {},
       comment[kLongTextBytes] = {};
  char mask[kNameBytes] = {}, rule[kNameBytes] = {}, edit[kNameBytes] = {};
  int16_t position[2] = {}, justify = 0, textCase = 0, height = 0, width = 0;
  char bitmap[2] = {};
};

void BindColumnRow(FetchVars& vars, ColumnRow& row) {
  // The three key columns are bound without an indicator, so IsNull says nothing about them.
  for (int i = TNAM; i <= CNAM; ++i) vars.Text(i, row.names[i], kCatalogTextBytes, false);
  vars.Text(LABL, row.label, kLongTextBytes);
  vars.Short(LPOS, &row.position[0]);
  vars.Text(HDR, row.heading, kLongTextBytes);
  vars.Short(HPOS, &row.position[1]);
  vars.Short(JTFY, &row.justify);
  vars.Text(MASK, row.mask, kNameBytes);
  vars.Short(CASE, &row.textCase);
  vars.Short(HGHT, &row.height);
  vars.Short(WDTH, &row.width);
  vars.Text(PTRN, row.rule, kNameBytes);
  vars.Text(BMAP, row.bitmap, 2);
  vars.Text(INIT, row.init, kLongTextBytes);
  vars.Text(CMNT, row.comment, kLongTextBytes);
  vars.Text(EDIT, row.edit, kNameBytes);
}

// Null for an empty text.
WCHAR* NonEmpty(const RequestBlock* request, const char* text) {
  WCHAR* wide = ToWideN(ConverterOf(request), text, -1, 1);
  // The empty string is released here because the caller gets only the null. A conversion that
  // yields null looks the same to the caller.
  if (wide && !wide[0]) {
    FreeConverted(ConverterOf(request), wide);
    return nullptr;
  }
  return wide;
}

// Smallints are kept as their 16 bits, without sign extension.
LONG Unsigned16(int16_t value) { return LONG(uint16_t(value)); }

// The fields a fetched row fills, each by value (the record is byte-packed); a NULL keeps the
// field's value.
struct ColumnFill {
  RequestBlock* request;
  // References to the variables and row of the running fetch: one ColumnFill made before the loop
  // sees the values of each new row.
  const FetchVars& vars;
  const ColumnRow& row;
  // Null when the read has no format dictionary; the column's format is then the name as stored.
  QvHash* formats;

  // A text that is there and not empty.
  WCHAR* Text(ColumnField field, WCHAR* current, const char* from) const {
    // NULL and empty both keep the current text, so a blank label in the catalog does not wipe out
    // one the column has.
    if (vars.IsNull(field)) return current;
    WCHAR* text = NonEmpty(request, from);
    return text ? text : current;
  }
  // A text that is there, none when it is empty.
  WCHAR* TextOrNone(ColumnField field, WCHAR* current, const char* from) const {
    // Unlike Text, an empty value clears the field: a column can be stored as having no validation
    // rule or edit style.
    return vars.IsNull(field) ? current : NonEmpty(request, from);
  }
  // A stored -1 becomes 65535, a stored 24 stays 24, and a NULL keeps the current number.
  LONG Number(ColumnField field, LONG current, int16_t value) const {
    return vars.IsNull(field) ? current : Unsigned16(value);
  }
  // A format name from the format dictionary becomes its text; an unknown name none.
  WCHAR* Format(WCHAR* current) const {
    if (vars.IsNull(MASK)) return current;
    WCHAR* mask = NonEmpty(request, row.mask);
    if (!formats) return mask;
    auto* item = mask ? static_cast<DictionaryItem*>(HashFindFirst(formats, mask)) : nullptr;
    FreeConverted(ConverterOf(request), mask);
    // The text is copied to the request heap before it is trimmed, so the dictionary's item stays
    // whole for other columns with the same format.
    return item ? TrimText(HeapStrDup(request->RequestHeap, 0, item->Text), 1) : nullptr;
  }
  void Into(ColumnRecord* column, const WCHAR* tableName) const {
    column->Comment = Text(CMNT, column->Comment, row.comment);
    column->Label = Text(LABL, column->Label, row.label);
    column->LabelPosition = Number(LPOS, column->LabelPosition, row.position[0]);
    column->Heading = Text(HDR, column->Heading, row.heading);
    column->HeadingPosition = Number(HPOS, column->HeadingPosition, row.position[1]);
    column->Justify = Number(JTFY, column->Justify, row.justify);
    column->Format = Format(column->Format);
    column->Case = Number(CASE, column->Case, row.textCase);
    column->Height = Number(HGHT, column->Height, row.height);
    column->Width = Number(WDTH, column->Width, row.width);
    column->ValidationRule = TextOrNone(PTRN, column->ValidationRule, row.rule);
    column->InitialValue = Text(INIT, column->InitialValue, row.init);
    if (!vars.IsNull(BMAP)) column->ShowAsPicture = row.bitmap[0] == 'Y';
    // Set for each matched row, also when the row's other columns are NULL.
    lstrcpynW(column->TableName, tableName, kCatalogTextBytes);
    column->EditStyle = TextOrNone(EDIT, column->EditStyle, row.edit);
  }
};

// Changes the text in place and only the letters a to z; accented letters stay as they are.
void UpperCase(WCHAR* text) {
  for (; *text; ++text)
    if (*text >= u'a' && *text <= u'z') *text = WCHAR(*text - u'a' + u'A');
}

// The entry a fetched row fills: one without a table, or of the same table and owner.
ColumnCatalogEntry* MatchingEntry(QvHash* entries, const WCHAR* column, const WCHAR* table, const WCHAR* owner) {
  // Several tables can have a column of this name, so the search goes on through the entries with
  // an equal key. HashFindNext gets only the hash, so no other lookup in the same hash may come
  // between the steps.
  for (void* found = HashFindFirst(entries, column); found; found = HashFindNext(entries)) {
    auto* entry = static_cast<ColumnCatalogEntry*>(found);
    if (!entry->TableName[0] || (_wcsicmp(entry->TableName, table) == 0 && _wcsicmp(entry->Owner, owner) == 0))
      return entry;
  }
  return nullptr;
}

// Runs a column select and spreads its rows over the entries, which point to the column records to
// fill. Rows may come in any order, and a row without a matching entry is passed over. Columns
// without a row keep their values.
void FillColumnCatalog(RequestBlock* request, const std::u16string& text, QvHash* entries, QvHash* formats) {
  request->ReturnCode = 0;
  if (request->SkipDictionaryRead || !request->Session || !StatementBufferOf(request)) return;
  lstrcpynW(request->Session->StatementBuffer, text.c_str(), request->Session->StatementCapacity);
  CatalogStatement statement("coldict_id", "coldict_cursor");
  ifx_sqlda_t* described = nullptr;
  // Each step needs the one before it, and the first failure leaves its SQLCODE for EndRead. The
  // described area only shows that the describe worked; the rows are fetched into the area of
  // vars.
  if (statement.Prepare(request, text) && (described = statement.Describe()) && statement.Open()) {
    ColumnRow row;
    FetchVars vars(kColumnFields);
    BindColumnRow(vars, row);
    ifx_sqlda_t area = vars.Area();
    ColumnFill fill{request, vars, row, formats};
    while (statement.Fetch(&area)) {
      WCHAR column[kCatalogTextBytes], table[kCatalogTextBytes], owner[kCatalogTextBytes];
      WideInto(request, column, row.names[CNAM]);
      // Outside an ANSI database the name is looked up in upper case; in an ANSI database it is
      // looked up as stored.
      if (!IsAnsi(request)) UpperCase(column);
      WideInto(request, table, row.names[TNAM]);
      WideInto(request, owner, row.names[OWNR]);
      if (ColumnCatalogEntry* entry = MatchingEntry(entries, column, table, owner)) fill.Into(entry->Column, table);
    }
    statement.Finish();
  }
  // Freed here, outside the block, so that it is released also when the open failed.
  if (described) EsqlFreeSqlda(described, 3);
  EndRead(request);
}

// Frees the entries and the hash after a read with return code 0. The column records they point to
// stay, as they belong to the result or the caller's table.
void ReleaseEntries(RequestBlock* request, QvHash* entries) {
  if (request->ReturnCode != 0 || !entries) return;
  for (void* entry = HashIterFirst(entries); entry; entry = HashIterNext(entries))
    HeapFreeIn(request->RequestHeap, entry);
  HashDestroy(entries);
}

// The texts of one table's column rows; with a column, of that column's row only.
void ReadColumnCatalogOf(RequestBlock* request, const WCHAR* tableName, QvHash* entries, const ColumnRecord* column) {
  std::u16string owner;
  if (!request->Session || !CatalogOwnerText(request, &owner)) return;
  // Each part leaves its last literal open, and the closing quote is added in the call below. For
  // table t, owner o and column c the condition ends as qvc_tnam = 't' and qvc_ownr = 'o' and
  // qvc_cnam = 'c'.
  std::u16string text = kColumnSelect + owner + u"'.qvcatcol where qvc_tnam = '" + SqlLiteral(request, tableName) +
                        u"' and qvc_ownr = '" + SqlLiteral(request, TableOwnerOf(request));
  if (column) text += u"' and qvc_cnam = '" + SqlLiteral(request, column->Name);
  FillColumnCatalog(request, text + u"' ", entries, nullptr);
  ReleaseEntries(request, entries);
}

// The entry copies the names but only points to the column record, which must outlive the read.
// Longer names are cut to fit their field.
ColumnCatalogEntry* MakeEntry(RequestBlock* request, const WCHAR* column, const WCHAR* table, const WCHAR* owner,
                              ColumnRecord* record) {
  auto* entry = NewRecord<ColumnCatalogEntry>(request);
  if (!entry) return nullptr;
  if (column) lstrcpynW(entry->ColumnName, column, kCatalogTextBytes);
  if (table) lstrcpynW(entry->TableName, table, kCatalogTextBytes);
  if (owner) lstrcpynW(entry->Owner, owner, kCatalogTextBytes);
  entry->Column = record;
  return entry;
}

QvHash* NewEntries(RequestBlock* request) { return HashCreate(kBuckets, request->RequestHeap, 1, EntryName); }

}  // namespace

void ReadDisplayFormats(RequestBlock* request) { ReadCatalogDictionary(request, FORMATS); }
void ReadValidationRules(RequestBlock* request) { ReadCatalogDictionary(request, RULES); }
void ReadEditStyles(RequestBlock* request) { ReadCatalogDictionary(request, EDIT_STYLES); }

// Adds the catalog's attributes to the first table of the list TableInfo returned. Without a list
// or a table in it, that result stands unchanged.
void TableInfoWithCatalog(RequestBlock* request) {
  TableInfo(request);
  auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->ResultValue));
  if (!list || !list->head) return;
  ReadTableCatalog(request, static_cast<TableRecord*>(list->head->record));
  // A failed catalog read withdraws the table list too, so the caller does not get a half-filled
  // table along with an error.
  if (request->ReturnCode != 0) request->ResultValue = 0;
}

// Completes the caller's table record and its columns in place, with one select for the table and
// one for all its columns, not one for each column.
void ReadTableColumnsCatalog(RequestBlock* request) {
  request->ReturnCode = 0;
  auto* table = reinterpret_cast<TableRecord*>(static_cast<intptr_t>(request->SecondArgument));
  if (!table) return;
  // The column select takes its owner from the request and not from the table record, so the two
  // are made to agree before it is built.
  Store(request->TableOwner, table->Owner);
  ReadTableCatalog(request, table);
  if (request->ReturnCode != 0 || request->SkipDictionaryRead) return;
  QvHash* entries = nullptr;
  auto* columns = static_cast<QvList*>(table->Columns);
  for (QvListItem* item = columns ? columns->head : nullptr; item; item = item->next) {
    auto* column = static_cast<ColumnRecord*>(item->record);
    ColumnCatalogEntry* entry = MakeEntry(request, column->Name, table->Name, table->Owner, column);
    if (!entry) continue;
    // Done before the insert, because the name is the key. Only the entry's copy changes; the
    // column keeps its name as written.
    UpperCase(entry->ColumnName);
    if (!entries) entries = NewEntries(request);
    HashInsert(entries, entry);
  }
  ReadColumnCatalogOf(request, table->Name, entries, nullptr);
}

// Works on a copy of the caller's column and returns it as a list of one, so the caller's record
// stays unchanged whether the read succeeds or not.
void ReadColumnCatalog(RequestBlock* request) {
  auto* caller = reinterpret_cast<const ColumnRecord*>(static_cast<intptr_t>(request->SecondArgument));
  const WCHAR* tableName = MainTextOf(request);
  if (!caller || !tableName || request->SkipDictionaryRead) return;
  auto* column = NewRecord<ColumnRecord>(request);
  if (!column) return;
  // This copies the text pointers as well. The name gets its own copy next; the other texts are
  // shared with the caller's record until the row replaces them in the copy.
  std::memcpy(column, caller, sizeof *column);
  column->Name = caller->Name ? HeapStrDup(request->RequestHeap, 0, caller->Name) : nullptr;
  // Set here as well as by the fill, so the result names its table even when the catalog has no
  // row for the column.
  lstrcpynW(column->TableName, tableName, kCatalogTextBytes);
  QvList* list = NewList();
  ListAppend(list, column);
  QvHash* entries = NewEntries(request);
  HashInsert(entries, MakeEntry(request, column->Name, tableName, TableOwnerOf(request), column));
  ReadColumnCatalogOf(request, tableName, entries, column);
  if (request->ReturnCode == 0) SetResultList(request, list);
  else ListDestroy(list);
}

// Reads the columns of several tables with one select. MainText carries a hash of entries here,
// not a text. After a read with return code 0 that hash and its entries are freed, so the caller
// must not use them again.
void ReadColumnCatalogList(RequestBlock* request) {
  auto* entries = static_cast<QvHash*>(request->MainText);
  auto* tables = reinterpret_cast<QvList*>(static_cast<intptr_t>(request->SecondArgument));
  std::u16string owner;
  if (!request->Session || request->SkipDictionaryRead || !CatalogOwnerText(request, &owner)) return;
  std::u16string text = kColumnSelect + owner + u"'.qvcatcol where ";
  bool first = true;
  for (QvListItem* item = tables ? tables->head : nullptr; item; item = item->next, first = false) {
    auto* table = static_cast<const TableNameRecord*>(item->record);
    // Tables are joined by "or" and each pair stands in parentheses: tables a and b of owner o
    // give (a and o) or (b and o).
    if (!first) text += u" or ";
    text += u" (qvc_tnam = '" + SqlLiteral(request, table->Name) + u"' and qvc_ownr = '" +
            SqlLiteral(request, table->Owner) + u"')";
  }
  // The caller's format dictionary goes along, so the columns get the format's text in place of
  // its name.
  FillColumnCatalog(request, text, entries, Load<QvHash*>(request->FormatDictionary));
  ReleaseEntries(request, entries);
}
