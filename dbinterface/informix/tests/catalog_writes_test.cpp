// The product catalog writes: the statement texts in their rows, run and read back through the
// catalog reads; the edit-style difference; the deletion of an edit style at once.
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// Fixture for the tests of the catalog writes. Most tests follow one path: fill a record, send a
// request that builds statements, compare the texts from `Statements()`, run them, then read the
// rows back. ReadTable supplies records to change, and Save turns them into statements without
// running them.
class CatalogWrites : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    // Column order matters: the tests reach "id" as `Column(0)` and "qty" as `Column(1)`.
    OpenWithCatalog("create table orders (id integer, qty smallint)");
  }
  // The table with its columns as the reads give them, the columns kept in `columns_`.
  TableRecord* ReadTable() {
    SetTexts(u"orders", u"tester");
    Rout(70);
    std::vector<TableRecord*> tables = Records<TableRecord>();
    if (tables.empty()) return nullptr;
    TableRecord* table = tables[0];
    SetSecond(table);
    Rout(9);
    // Frees the nodes of the previous read before the list is reset, since nothing else refers to
    // them.
    FreeItems(columns_);
    columns_ = {};
    for (ColumnRecord* c : Records<ColumnRecord>()) ListAppend(&columns_, c);
    table->Columns = &columns_;
    SetSecond(table);
    Rout(107);
    EXPECT_EQ(+request_->ReturnCode, 0) << Message();
    return table;
  }
  // Walks the list from its head, counting from 0, and gives null past the end.
  ColumnRecord* Column(int index) {
    QvListItem* item = columns_.head;
    for (int i = 0; i < index && item; ++i) item = item->next;
    return item ? static_cast<ColumnRecord*>(item->record) : nullptr;
  }
  // Builds the statements for one table through request 45; the caller collects them with
  // `Statements()`. Kind 42 gives inserts for a new table; kind 0 with a connection gives updates
  // where the rows exist.
  void Save(TableRecord* table, INT64 objectKind, INT64 connected) {
    QvList tables{};
    ListAppend(&tables, table);
    SetSecond(&tables);
    request_->ObjectKind = objectKind;
    request_->ConnectionCount = connected;
    Rout(45);
    // Releases only the list's nodes; the table record stays usable for the next save.
    FreeItems(tables);
  }

  // Built statements as the runtime runs them: prepared and executed through the requests, in
  // the session's code set.
  void RunAsTheRuntime(std::vector<std::u16string> texts) {
    for (std::u16string& text : texts) {
      request_->MainText = text.data();
      Rout(2);
      // Executes only what was prepared without error, so the check below reports the code of
      // whichever step failed.
      if (request_->ReturnCode == 0) Rout(5);
      EXPECT_EQ(+request_->ReturnCode, 0) << qv::text::ToUtf8(text) << ": " << Message();
    }
    // `texts` is this function's own copy and ends with it, so the request must not keep a pointer
    // into it.
    request_->MainText = nullptr;
  }

  // Its nodes are freed by the next ReadTable or by the explicit FreeItems at the end of each test
  // that reads the table.
  QvList columns_{};
};

TEST_F(CatalogWrites, PurgeStatementsInTheirRows) {
  Rout(153);
  std::vector<std::u16string> texts = Statements();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(
      texts[0],
      Padded({u"DELETE FROM 'informix'.qvcattbl ", u"       WHERE NOT EXISTS ", u"(SELECT * FROM 'informix'.systables ",
              u"WHERE 'informix'.qvcattbl.qvt_tnam = ", u"             'informix'.systables.tabname ",
              u"       AND 'informix'.qvcattbl.qvt_ownr = ", u"         'informix'.systables.owner) "}));
  EXPECT_EQ(texts[1], Padded({u"DELETE FROM 'informix'.qvcatcol ", u"       WHERE NOT EXISTS ",
                              u"(SELECT * FROM 'informix'.syscolumns ", u"where 'informix'.qvcatcol.qvc_cnam = ",
                              u"         'informix'.syscolumns.colname) "}));
  EXPECT_GT(request_->ResultValue, 0);
  // "gone" has no row in systables and "orders" has one, so the purge must remove the first and
  // keep the second.
  Exec("insert into 'informix'.qvcattbl (qvt_tnam, qvt_ownr) values ('gone', 'tester')");
  Exec("insert into 'informix'.qvcattbl (qvt_tnam, qvt_ownr) values ('orders', 'tester')");
  RunStatements(texts);
  EXPECT_EQ(Rows("select qvt_tnam from 'informix'.qvcattbl"), (std::vector<std::vector<std::string>>{{"orders"}}));
}

TEST_F(CatalogWrites, TheWidthIsTheWidestRowAndAtLeastTheGivenOne) {
  // 30000 fits in 16 bits, so the added 0x70000 lies wholly in the upper half and must be dropped.
  // What remains is wider than the rows, so it comes back unchanged.
  request_->FifthArgument = reinterpret_cast<void*>(intptr_t(0x70000 + 30000));
  Rout(153);
  EXPECT_EQ(request_->ResultValue, 30000) << "the low 16 bits of the starting width";
  Statements();
  // With no starting width, the result must come from measuring the rows themselves.
  request_->FifthArgument = nullptr;
  Rout(153);
  HDC dc = GetDC(nullptr);
  SIZE row{}, semicolon{};
  const std::u16string widest = u"         'informix'.systables.owner) ";
  GetTextExtentPoint32W(dc, widest.c_str(), int(widest.size()), &row);
  GetTextExtentPoint32W(dc, u";", 1, &semicolon);
  ReleaseDC(nullptr, dc);
  // A lower bound, measured here in the screen context's font: the widest row plus a closing
  // semicolon. The upper bound below shows that the earlier 30000 was not carried over.
  EXPECT_GE(request_->ResultValue, row.cx + semicolon.cx);
  EXPECT_LT(request_->ResultValue, 30000);
}

// The name must stay "Orders" in mixed case, and the quote in O'Brien must be doubled inside its
// literal. The texts are only compared, not run.
TEST_F(CatalogWrites, DeleteStatementsKeepTheNamesCase) {
  TableRecord table{};
  lstrcpyW(table.Name, u"Orders");
  std::u16string owner = u"O'Brien";
  table.Owner = owner.data();
  QvList tables{};
  ListAppend(&tables, &table);
  SetSecond(&tables);
  Rout(60);
  FreeItems(tables);
  std::vector<std::u16string> texts = Statements();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], Padded({u"DELETE FROM 'informix'.qvcattbl WHERE ", u"        qvt_tnam = 'Orders' ",
                              u"        AND qvt_ownr = 'O''Brien'"}));
  EXPECT_EQ(texts[1], Padded({u"DELETE FROM 'informix'.qvcatcol WHERE ", u"        qvc_tnam = 'Orders'",
                              u"        AND qvc_ownr = 'O''Brien'"}));
}

// A new table's rows are inserted, face names "Tahoma"; saved again they are updated with the
// record's values; both read back through the catalog reads.
TEST_F(CatalogWrites, TableAndColumnRowsInsertedThenUpdated) {
  TableRecord* table = ReadTable();
  ASSERT_NE(table, nullptr);
  // The font is a copy, so changes reach the record only through SetDataFont.
  LOGFONTW font = DataFont(table);
  font.lfHeight = -13;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfCharSet = 2;
  lstrcpyW(font.lfFaceName, u"Arial");
  SetDataFont(table, font);
  std::u16string comment = u"it's ours";
  table->Comment = comment.data();
  // Longer than the catalog keeps: of these 300 characters, 254 are expected when the label is
  // read back.
  std::u16string label(300, u'L'), format = u"#,##0";
  Column(0)->Label = label.data();
  Column(0)->Height = 65535;
  Column(1)->Format = format.data();
  Column(1)->ShowAsPicture = 1;
  Save(table, 42, 1);
  std::vector<std::u16string> inserts = Statements();
  // One statement for the table's row and one for each of its two columns.
  ASSERT_EQ(inserts.size(), 3u);
  EXPECT_EQ(inserts[0].substr(0, 2 * kLayoutRow), Padded({u"INSERT INTO 'informix'.qvcattbl ", u"       (qvt_tnam, "}));
  EXPECT_NE(inserts[0].find(u"'it''s ours')"), std::u16string::npos) << "the quote doubled";
  EXPECT_EQ(inserts[1].substr(0, 2 * kLayoutRow),
            Padded({u"INSERT INTO 'informix'.qvcatcol ", u"        (qvc_tnam,   "}));
  RunStatements(inserts);

  // Reads into new records, so the checks see what was stored and not the values set above.
  table = ReadTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Text(table->Comment), "it's ours");
  LOGFONTW read = DataFont(table);
  EXPECT_EQ(+read.lfHeight, -13);
  EXPECT_EQ(+read.lfItalic, 1);
  EXPECT_EQ(Text(read.lfFaceName), "Tahoma") << "inserted face names are always Tahoma";
  EXPECT_EQ(Text(Column(0)->Label), qv::text::ToUtf8(label).substr(0, 254));
  EXPECT_EQ(+Column(0)->Height, 65535) << "written as the smallint -1, read back unsigned";
  EXPECT_EQ(Text(Column(1)->Format), "#,##0");
  EXPECT_EQ(+Column(1)->ShowAsPicture, 1);
  EXPECT_EQ(Text(Column(1)->Label), "qty") << "the name stands for a missing label";

  // Only the face name changes; the height of -13 comes from the stored row and must reappear in
  // the update.
  lstrcpyW(read.lfFaceName, u"Courier New");
  SetDataFont(table, read);
  std::u16string heading = u"Amount";
  Column(1)->Heading = heading.data();
  // Below the 254 kept, so it must come back whole, yet long enough to overflow a layout row: 8
  // blanks, 12 characters up to the opening quote, 230 of label and 3 to close make 253.
  std::u16string longLabel(230, u'x');
  Column(0)->Label = longLabel.data();
  Save(table, 0, 1);
  std::vector<std::u16string> updates = Statements();
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0].substr(0, 2 * kLayoutRow),
            Padded({u"UPDATE 'informix'.qvcattbl SET ", u"        qvd_fhgt = -13, "}));
  // The label's row runs over two more rows, which go on without an indent.
  std::u16string labelRow = u"        qvc_labl = '" + longLabel + u"', ";
  EXPECT_EQ(updates[1].substr(kLayoutRow, 3 * kLayoutRow), Padded({labelRow}));
  RunStatements(updates);
  // Still one row for each column, so the second save changed rows and added none.
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatcol"), 2u);
  table = ReadTable();
  ASSERT_NE(table, nullptr);
  read = DataFont(table);
  EXPECT_EQ(Text(read.lfFaceName), "Courier New");
  EXPECT_EQ(Text(Column(1)->Heading), "Amount");
  EXPECT_EQ(Text(Column(0)->Label), qv::text::ToUtf8(longLabel));
  FreeItems(columns_);
}

// The ANSI code page turns a fullwidth apostrophe into a quote: the comment's quotes are doubled
// after that conversion, so it stays a comment and saves again.
TEST_F(CatalogWrites, ACommentIsEscapedAsTheServerReceivesIt) {
  TableRecord* table = ReadTable();
  ASSERT_NE(table, nullptr);
  // Puts the rows in place first, so that the saves below produce updates.
  Save(table, 42, 1);
  RunAsTheRuntime(Statements());
  // Once converted, the text reads `x', qvt_tnam = 'hijacked`. If its first quote ended the
  // literal, the rest would be a second assignment and rename the row; the check expects the name
  // "orders" and the whole text as the comment.
  std::u16string attack = u"x\uFF07, qvt_tnam = \uFF07hijacked";
  table->Comment = attack.data();
  Save(table, 0, 1);
  RunAsTheRuntime(Statements());
  EXPECT_EQ(Rows("select qvt_tnam, qvt_cmnt from 'informix'.qvcattbl"),
            (std::vector<std::vector<std::string>>{{"orders", "x', qvt_tnam = 'hijacked"}}));
  std::u16string quoted = u"\uFF07quoted\uFF07";
  // The first pass saves the fullwidth quotes; the second saves the comment just read, which now
  // holds plain quotes. Both must store the same text, with no quotes lost or added.
  for (int save = 0; save < 2; ++save) {
    table = ReadTable();
    ASSERT_NE(table, nullptr);
    if (save == 0) table->Comment = quoted.data();
    Save(table, 0, 1);
    RunAsTheRuntime(Statements());
    EXPECT_EQ(Rows("select qvt_cmnt from 'informix'.qvcattbl"), (std::vector<std::vector<std::string>>{{"'quoted'"}}));
  }
  FreeItems(columns_);
}

// The deletion runs at once: a name whose fullwidth apostrophe would end the literal deletes only
// what it names.
TEST_F(CatalogWrites, AnEditStyleDeletedByItsNameAsTheServerReceivesIt) {
  Exec("insert into 'informix'.qvcatedt values ('codes', 'v', 86, 2, 1, 0, 'w')");
  // Counted after the insert, so both checks compare against whatever number of styles the catalog
  // holds.
  size_t styles = Count("select 1 from 'informix'.qvcatedt");
  // After conversion this is `x' or qve_name like '%`, which would match every style if its quote
  // ended the literal. As a plain name it matches none, so the count must not change.
  main_ = u"x\uFF07 or qve_name like \uFF07%";
  request_->MainText = main_.data();
  Rout(218);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatedt"), styles);
  main_ = u"codes";
  // Set again because assigning to `main_` may move its buffer.
  request_->MainText = main_.data();
  Rout(218);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatedt"), styles - 1);
}

TEST_F(CatalogWrites, WithoutAConnectionOnlyInsertsAreMade) {
  TableRecord* table = ReadTable();
  ASSERT_NE(table, nullptr);
  // Creates the rows, so the next save differs from an updating one only in its connection count
  // of 0. It must then give three inserts although the rows exist.
  Save(table, 0, 1);
  RunStatements(Statements());
  Save(table, 0, 0);
  std::vector<std::u16string> texts = Statements();
  ASSERT_EQ(texts.size(), 3u);
  for (const std::u16string& text : texts) EXPECT_EQ(text.substr(0, 6), u"INSERT");
  FreeItems(columns_);
}

TEST_F(CatalogWrites, AnEditStyleSavedAgainstItsRows) {
  for (int seqn = 1; seqn <= 5; ++seqn)
    Exec("insert into 'informix'.qvcatedt values ('codes', 'v" + std::to_string(seqn) + "', 86, 2, " +
         std::to_string(seqn) + ", 0, 'w')");
  // Loads the stored styles and hands them to the request as the dictionary that request 217
  // compares the new list with, so this must come before it.
  Rout(215);
  Store(request_->EditStyleDictionary, Result<QvHash>());
  std::u16string name = u"codes", a = u"A", b = u"B'", c = u"C";
  DictionaryItem items[3] = {};
  for (int i = 0; i < 3; ++i) {
    items[i].Name = name.data();
    items[i].Type = 86;
    items[i].Sequence = SHORT(i + 1);
  }
  items[0].Text = a.data();
  items[1].Text = b.data();
  items[2].Text = c.data();
  QvList list{};
  for (DictionaryItem& item : items) ListAppend(&list, &item);
  SetSecond(&list);
  Rout(217);
  std::vector<std::u16string> texts = Statements();
  // Five stored rows against three new items: sequences 1 to 3 are updated, 4 and 5 deleted.
  ASSERT_EQ(texts.size(), 5u);
  // The counter goes from 2 to 3, while the condition still names 2, the value in the stored row.
  // The work column becomes NULL because the item has no `Extra`.
  EXPECT_EQ(
      texts[0],
      u"UPDATE 'informix'.qvcatedt set qve_edit = 'A', qve_type = 86 , qve_cntr = 3 , qve_flag = 0 , qve_work = NULL "
      u"where qve_name = 'codes' and  qve_cntr = 2  and qve_seqn = 1 ");
  EXPECT_NE(texts[1].find(u"qve_edit = 'B'''"), std::u16string::npos);
  // The new counter is also written back into the caller's item.
  EXPECT_EQ(+items[1].Counter, 3);
  EXPECT_EQ(texts[3],
            u"delete from 'informix'.qvcatedt where qve_name = 'codes' and  qve_cntr = 2  and  qve_seqn = 4 ");
  RunStatements(texts);
  EXPECT_EQ(
      Rows("select qve_edit, qve_cntr, qve_seqn from 'informix'.qvcatedt where qve_name = 'codes' order by qve_seqn"),
      (std::vector<std::vector<std::string>>{{"A", "3", "1"}, {"B'", "3", "2"}, {"C", "3", "3"}}));

  // A style with no stored rows gives a single insert with counter 0, and its `Extra` is written
  // as a quoted literal.
  DictionaryItem fresh{};
  std::u16string other = u"fresh", work = u"10";
  fresh.Name = other.data();
  fresh.Text = other.data();
  fresh.Type = 90;
  fresh.Sequence = 1;
  fresh.Flag = 32;
  fresh.Extra = work.data();
  QvList one{};
  ListAppend(&one, &fresh);
  SetSecond(&one);
  Rout(217);
  texts = Statements();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], u"INSERT INTO 'informix'.qvcatedt values('fresh', 'fresh', 90, 0, 1, 32, '10' )");
  RunStatements(texts);
  FreeItems(list);
  FreeItems(one);

  // Request 218 deletes all rows of the named style at once, with no statements to run, and leaves
  // "fresh" and the request's text pointer as they were.
  main_ = u"codes";
  request_->MainText = main_.data();
  Rout(218);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatedt where qve_name = 'codes'"), 0u);
  EXPECT_EQ(Count("select 1 from 'informix'.qvcatedt where qve_name = 'fresh'"), 1u);
  EXPECT_EQ(request_->MainText, main_.data());
}

}  // namespace
