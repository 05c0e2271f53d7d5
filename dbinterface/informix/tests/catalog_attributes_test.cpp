// The product catalog reads of table fonts and comments and of column attributes, from rows
// written in the test.
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// The insert names no columns, so the order counts: table, id and owner, then seven values for
// each of the data, heading and label fonts, then the comment. The seven are height, weight,
// italic, underline, character set, pitch and family, and face name.
const char* const kTableRow =
    "insert into 'informix'.qvcattbl values ('orders', 4242, 'tester', -12, 700, 'Y', 'N', 0, 34, 'Arial', 10, 400, "
    "'N', 'Y', 2, 18, 'Courier New', NULL, 300, 'Y', 'Y', 161, 2, '', 'Orders of the shop')";

class CatalogAttributes : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    OpenWithCatalog("create table orders (id integer, qty smallint, note char(20))");
  }
  // Returns the first table found, or null when the request yields none, so callers check it
  // before use.
  TableRecord* TableWithCatalog() {
    SetTexts(u"orders", u"tester");
    Rout(70);
    std::vector<TableRecord*> tables = Records<TableRecord>();
    return tables.empty() ? nullptr : tables[0];
  }
  std::vector<ColumnRecord*> Columns(TableRecord* table) {
    SetSecond(table);
    Rout(9);
    return Records<ColumnRecord>();
  }
  // The last argument is spliced into the statement as SQL and must supply 13 values, from
  // qvc_labl to qvc_edit, with strings already quoted. That lets a caller pass NULL for single
  // columns.
  void ColumnRow(const char* column, const char* mask, const char* rest) {
    Exec(std::string(
             "insert into 'informix'.qvcatcol (qvc_tnam, qvc_ownr, qvc_cnam, qvc_mask, qvc_labl, qvc_lpos, qvc_hdr, "
             "qvc_hpos, qvc_jtfy, qvc_case, qvc_hght, qvc_wdth, qvc_ptrn, qvc_bmap, qvc_init, qvc_cmnt, qvc_edit) "
             "values ('orders', 'tester', '") +
         column + "', '" + mask + "', " + rest + ")");
  }
};

TEST_F(CatalogAttributes, TableFontsAndComment) {
  // Read before the catalog row exists, to show that a table without one is returned normally with
  // its fields left at zero.
  TableRecord* untouched = TableWithCatalog();
  ASSERT_NE(untouched, nullptr);
  // The unary plus gives the macro a temporary value instead of a reference to the member, which a
  // packed or bit-field member could not provide. It also widens byte fields such as lfItalic, so
  // a failure prints them as numbers.
  EXPECT_EQ(+request_->ReturnCode, 0) << "no catalog row is the normal end";
  EXPECT_EQ(+untouched->Comment, nullptr);
  EXPECT_EQ(+untouched->DataFont.lfHeight, 0);

  Exec(kTableRow);
  ifx_sqlvar_t var{};
  // A recognisable descriptor is planted in the session, so that the check after the read can tell
  // a restored descriptor from one the catalog read left behind.
  request_->Session->OutputDescriptor = {1, &var};
  TableRecord* table = TableWithCatalog();
  ASSERT_NE(table, nullptr) << Message();
  EXPECT_EQ(+request_->Session->OutputDescriptor.sqlvar, &var) << "the session's descriptor is put back";
  // Cleared because the planted descriptor points to a local variable that must not be reachable
  // after the test.
  request_->Session->OutputDescriptor = {};
  EXPECT_EQ(+table->TableId, 4242);
  EXPECT_EQ(Text(table->Comment), "Orders of the shop");
  EXPECT_EQ(+table->DataFont.lfHeight, -12);
  EXPECT_EQ(+table->DataFont.lfWeight, 700);
  EXPECT_EQ(+table->DataFont.lfItalic, 1);
  EXPECT_EQ(+table->DataFont.lfUnderline, 0);
  EXPECT_EQ(+table->DataFont.lfPitchAndFamily, 34);
  EXPECT_EQ(Text(table->DataFont.lfFaceName), "Arial");
  EXPECT_EQ(+table->HeadingFont.lfUnderline, 1);
  EXPECT_EQ(+table->HeadingFont.lfCharSet, 2);
  EXPECT_EQ(Text(table->HeadingFont.lfFaceName), "Courier New");
  EXPECT_EQ(+table->LabelFont.lfHeight, 0) << "a NULL leaves the field";
  EXPECT_EQ(+table->LabelFont.lfWeight, 300);
  EXPECT_EQ(+table->LabelFont.lfCharSet, 161);
  EXPECT_EQ(Text(table->LabelFont.lfFaceName), "") << "an empty face name leaves the field";
}

TEST_F(CatalogAttributes, ColumnAttributesOfATable) {
  // The catalog name is in upper case although the table was created with a lower-case column, so
  // the match here also covers the case conversion.
  ColumnRow("ID", "#,##0", "'Number', 1, 'No.', 2, 1, 0, -1, 80, 'positive', 'N', '1', 'the key', 'codes'");
  ColumnRow("qty", "", "NULL, NULL, '', 3, 2, 1, 5, 6, '', 'Y', NULL, '', ''");
  ColumnRow("note", "#,##0", "'ignored', 1, NULL, 0, 0, 0, 0, 0, NULL, 'N', NULL, NULL, NULL");
  // The row starts out matching the note column and is then moved to another table, so the table
  // name is the one thing that keeps its label out.
  Exec("update 'informix'.qvcatcol set qvc_tnam = 'other' where qvc_cnam = 'note'");
  TableRecord* table = TableWithCatalog();
  ASSERT_NE(table, nullptr);
  std::vector<ColumnRecord*> columns = Columns(table);
  ASSERT_EQ(columns.size(), 3u);
  QvList list{};
  for (ColumnRecord* c : columns) ListAppend(&list, c);
  // The caller supplies the column list, and code 107 fills those same records in place; the
  // pointers in columns therefore show the results afterwards.
  table->Columns = &list;
  SetSecond(table);
  Rout(107);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  const ColumnRecord* id = columns[0];
  EXPECT_EQ(Text(id->Label), "Number");
  EXPECT_EQ(+id->LabelPosition, 1);
  EXPECT_EQ(Text(id->Heading), "No.");
  EXPECT_EQ(+id->HeadingPosition, 2);
  EXPECT_EQ(+id->Justify, 1);
  EXPECT_EQ(Text(id->Format), "#,##0") << "without formats the mask itself";
  // The stored -1 is read as an unsigned 16-bit value: 65536 - 1 = 65535.
  EXPECT_EQ(+id->Height, 65535) << "smallints are not sign-extended";
  EXPECT_EQ(+id->Width, 80);
  EXPECT_EQ(Text(id->ValidationRule), "positive");
  EXPECT_EQ(Text(id->InitialValue), "1");
  EXPECT_EQ(Text(id->Comment), "the key");
  EXPECT_EQ(Text(id->EditStyle), "codes");
  EXPECT_EQ(+id->ShowAsPicture, 0);
  EXPECT_EQ(Text(id->TableName), "orders");
  const ColumnRecord* qty = columns[1];
  EXPECT_EQ(+qty->Label, nullptr);
  EXPECT_EQ(+qty->Heading, nullptr) << "an empty heading is none";
  EXPECT_EQ(+qty->HeadingPosition, 3);
  EXPECT_EQ(+qty->Case, 1);
  EXPECT_EQ(+qty->Format, nullptr);
  EXPECT_EQ(+qty->ValidationRule, nullptr);
  EXPECT_EQ(+qty->EditStyle, nullptr);
  EXPECT_EQ(+qty->ShowAsPicture, 1);
  EXPECT_EQ(+columns[2]->Label, nullptr) << "the row of another table is skipped";
  FreeItems(list);
}

// Code 64 keys its entry with the name as given; outside an ANSI database the fetched name is
// upper-cased, so a lower-case name finds nothing.
TEST_F(CatalogAttributes, OneColumnAndTheCaseOfItsName) {
  ColumnRow("ID", "0.00", "'Number', 1, NULL, 0, 0, 0, 7, 0, NULL, 'N', NULL, NULL, NULL");
  ColumnRecord caller{};
  caller.Name = const_cast<WCHAR*>(u"ID");
  // A value the catalog does not hold, to show that the result starts as a copy of the caller's
  // record. The attributes go into that copy, and the caller's own Label stays null.
  caller.Length = 9;
  SetTexts(u"orders", u"tester");
  SetSecond(&caller);
  Rout(64);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  std::vector<ColumnRecord*> copies = Records<ColumnRecord>();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], &caller);
  EXPECT_NE(+copies[0]->Name, +caller.Name);
  EXPECT_EQ(+copies[0]->Length, 9);
  EXPECT_EQ(Text(copies[0]->Label), "Number");
  EXPECT_EQ(+copies[0]->Height, 7);
  EXPECT_EQ(+caller.Label, nullptr);

  // The fetched name becomes ID while the entry's key is now id, so they no longer meet. The
  // request still succeeds in returning a copy, just without a label.
  Exec("update 'informix'.qvcatcol set qvc_cnam = 'id'");
  caller.Name = const_cast<WCHAR*>(u"id");
  Rout(64);
  copies = Records<ColumnRecord>();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(+copies[0]->Label, nullptr);
}

// The entry's address is used directly as its key, which requires ColumnName to be the first
// member of ColumnCatalogEntry.
const WCHAR* WINAPI EntryKey(const void* entry) { return static_cast<const WCHAR*>(entry); }

TEST_F(CatalogAttributes, ColumnsOfSeveralTablesWithFormats) {
  Exec("create table lines (id integer)");
  ColumnRow("ID", "#,##0", "'Order', 0, NULL, 0, 0, 0, 0, 0, NULL, 'N', NULL, NULL, NULL");
  ColumnRow("QTY", "mine", "'Quantity', 0, NULL, 0, 0, 0, 0, 0, NULL, 'N', NULL, NULL, NULL");
  Exec(
      "insert into 'informix'.qvcatcol (qvc_tnam, qvc_ownr, qvc_cnam, qvc_labl) values ('lines', 'tester', 'ID', "
      "'Line')");
  Rout(89);
  auto* formats = Result<QvHash>();
  ASSERT_NE(formats, nullptr);
  // The formats read by code 89 must be in the request before code 110 runs, because masks are
  // then looked up as format names. So #,##0 is found and gives a format, while mine gives none.
  Store(request_->FormatDictionary, formats);

  ColumnRecord orderId{}, qty{}, lineId{}, unmatched{};
  QvHash* entries = HashCreate(259, heap_, 1, EntryKey);
  auto entry = [&](const char16_t* column, const char16_t* table, ColumnRecord* record) {
    auto* e = static_cast<ColumnCatalogEntry*>(HeapAllocIn(heap_, 0, sizeof(ColumnCatalogEntry)));
    lstrcpyW(e->ColumnName, column);
    lstrcpyW(e->TableName, table);
    lstrcpyW(e->Owner, u"TESTER");
    e->Column = record;
    HashInsert(entries, e);
  };
  // Two entries share the key ID, so the table name has to tell them apart. Orders and TESTER
  // differ in case from the stored orders and tester, yet the labels are expected to match.
  entry(u"ID", u"Orders", &orderId);
  entry(u"QTY", u"", &qty);
  entry(u"ID", u"lines", &lineId);
  // No catalog row exists for NOTE, so its record must come through unchanged.
  entry(u"NOTE", u"orders", &unmatched);
  TableNameRecord names[2] = {};
  lstrcpyW(names[0].Name, u"orders");
  lstrcpyW(names[0].Owner, u"tester");
  lstrcpyW(names[1].Name, u"lines");
  lstrcpyW(names[1].Owner, u"tester");
  QvList tables{};
  ListAppend(&tables, &names[0]);
  ListAppend(&tables, &names[1]);
  // MainText carries the hash of entries here instead of a text, and the second argument is the
  // list of tables to read.
  request_->MainText = entries;
  SetSecond(&tables);
  Rout(110);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Text(orderId.Label), "Order");
  EXPECT_EQ(Text(orderId.Format), "#,##0") << "found among the formats";
  EXPECT_EQ(Text(qty.Label), "Quantity");
  EXPECT_EQ(+qty.Format, nullptr) << "a mask that is no format name";
  EXPECT_EQ(Text(lineId.Label), "Line");
  EXPECT_EQ(Text(lineId.TableName), "lines");
  EXPECT_EQ(+unmatched.Label, nullptr);
  FreeItems(tables);

  // No table at all: the text ends in "where " and fails; the entries stay the caller's.
  QvHash* kept = HashCreate(259, heap_, 1, EntryKey);
  QvList none{};
  request_->MainText = kept;
  SetSecond(&none);
  Rout(110);
  EXPECT_LT(+request_->ReturnCode, 0);
  EXPECT_NE(Message().find("SQL Error"), std::string::npos);
  // Destroyed here because the request failed; the hash of the successful request above is not
  // touched again by the test.
  HashDestroy(kept);
}

TEST_F(CatalogAttributes, ReadsAreSkippedAfterAFailedCreation) {
  // The row exists, so the null comment below proves that the read was skipped rather than that
  // nothing was found. The table itself is still listed.
  Exec(kTableRow);
  request_->SkipDictionaryRead = 1;
  TableRecord* table = TableWithCatalog();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(+table->Comment, nullptr);
  ColumnRecord caller{};
  caller.Name = const_cast<WCHAR*>(u"ID");
  SetSecond(&caller);
  Rout(64);
  EXPECT_EQ(+request_->ResultValue, 0);
  for (DWORD code : {89u, 90u, 215u}) {
    Rout(code);
    EXPECT_EQ(+request_->ResultValue, 0) << code;
  }
}

}  // namespace
