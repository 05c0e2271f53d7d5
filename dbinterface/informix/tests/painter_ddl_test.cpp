// The painter's data definition: statement texts of the worked examples compared exactly, then
// run, with the catalog read back through the catalog requests.
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// Describes a table by hand, has a request turn the description into data definition texts,
// compares them and in many tests runs them and reads the catalog back. AddColumn fills columns_,
// Table counts that list into table_, and Build hands table_ to a request, so the calls belong in
// that order. The request codes used are 139 for create, 147, 143 and 144 for adding, modifying
// and dropping columns, 141 and 142 for renaming a table and its columns, and 148 for a drop. The
// records hold raw pointers into names_, which has to outlive each build.
class PainterDdl : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Open();
    // The test without a connection sets this to 0 and sees type ids derived from host types; the
    // other tests supply the ids themselves.
    request_->ConnectionCount = 1;
  }
  void TearDown() override {
    // The column records were allocated from heap_, so the list is released before the base class
    // tears down.
    FreeItems(columns_);
    CatalogTest::TearDown();
  }
  // May be called in the middle of a test: the next build sees the new value. A name gives a
  // closing IN clause, while "*" gives none.
  void DbSpace(const char* value) {
    std::string path = root_ + "/win.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a request can read it.
    std::ofstream(path) << "[database]\nDBSpace=" << value << "\n";
    qv::settings::Override("ProfileFile", path);
  }
  // Returns the record so that a caller can go on to set DefaultText, Nulls or OldName on it.
  ColumnRecord* AddColumn(const char16_t* name, LONG typeId, LONG hostType, LONG length = 0, LONG scale = 0) {
    // A vector may move its strings as it grows, and a short text can live inside the string
    // object, so Name could be left dangling.
    names_.emplace_back(name);
    auto* c = static_cast<ColumnRecord*>(HeapAllocIn(heap_, 0, sizeof(ColumnRecord)));
    c->Name = names_.back().data();
    c->TypeId = typeId;
    c->HostType = hostType;
    c->Length = length;
    c->Scale = scale;
    // 20 gives a column without a NOT NULL clause; tests that want the clause set 21.
    c->Nulls = 20;
    ListAppend(&columns_, c);
    return c;
  }
  const WCHAR* Keep(const char16_t* text) {
    names_.emplace_back(text);
    return names_.back().c_str();
  }
  // Starts from an empty record, so OldName, IsView and DefaultOwner's copy in Owner are lost; set
  // such fields after this call. Columns added later are not counted until it is called again or
  // NumColumns is set.
  TableRecord* Table(const char16_t* name, const char16_t* owner = u"tester") {
    table_ = TableRecord{};
    lstrcpyW(table_.Name, name);
    table_.Owner = const_cast<WCHAR*>(Keep(owner));
    table_.Columns = &columns_;
    table_.NumColumns = 0;
    for (QvListItem* item = columns_.head; item; item = item->next) ++table_.NumColumns;
    return &table_;
  }
  std::vector<std::u16string> Build(DWORD code) { return BuildOn(&table_, code); }
  // Request 8 finds the table by name and owner, and its first record becomes the input of request
  // 9, which lists the columns. An unknown table gives an empty vector, so the caller's size check
  // fails before an element is touched.
  std::vector<ColumnRecord*> ReadColumns(const char16_t* table) {
    SetTexts(table, u"tester");
    Rout(8);
    std::vector<TableRecord*> tables = Records<TableRecord>();
    if (tables.empty()) return {};
    SetSecond(tables[0]);
    Rout(9);
    return Records<ColumnRecord>();
  }

  QvList columns_{};
  TableRecord table_{};
  std::deque<std::u16string> names_;  // stable addresses
};

TEST_F(PainterDdl, CreateTableWithACurrentDefault) {
  AddColumn(u"id", 3, 5);
  // The bare word takes on the qualifier of the column: the DEFAULT clause repeats YEAR TO
  // FRACTION(5) after it.
  AddColumn(u"stamp", 7, 9)->DefaultText = const_cast<WCHAR*>(Keep(u"current"));
  Table(u"Orders");
  std::vector<std::u16string> texts = Build(139);
  ASSERT_EQ(texts.size(), 1u) << Message();
  // The last, empty entry is the row that holds the IN clause when a database space is set.
  EXPECT_EQ(texts[0],
            Padded({u"CREATE TABLE 'tester'.orders", u"       (id INTEGER,",
                    u"       stamp DATETIME YEAR TO FRACTION(5) DEFAULT current YEAR TO FRACTION(5) )", u""}));
  EXPECT_GT(request_->ResultValue, 0);
  RunStatements(texts);
  std::vector<ColumnRecord*> columns = ReadColumns(u"orders");
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(+columns[1]->TypeId, 7);
  // The catalog gives the default back in upper case and without the qualifier that the statement
  // carried.
  EXPECT_EQ(Text(columns[1]->DefaultText), "CURRENT");
}

TEST_F(PainterDdl, TheDbSpaceCompactFormsAndTheCommas) {
  AddColumn(u"id", 3, 5)->Nulls = 21;
  AddColumn(u"name", 1, 1, 20);
  Table(u"t1");
  // Written in lower case, the name appears as DBS1 in the statement.
  DbSpace("dbs1");
  EXPECT_EQ(Build(139).at(0), Padded({u"CREATE TABLE 'tester'.t1", u"       (id INTEGER NOT NULL,",
                                      u"       name CHAR(20))", u" IN DBS1"}));
  request_->CompactStatements = 1;
  EXPECT_EQ(Build(139).at(0), u"CREATE TABLE 'tester'.t1(id INTEGER NOT NULL,name CHAR(20)) IN DBS1");
  table_.NumColumns = 1;  // the columns after it follow without a comma
  EXPECT_EQ(Build(139).at(0), u"CREATE TABLE 'tester'.t1(id INTEGER NOT NULLname CHAR(20)) IN DBS1");
  // A comma follows a column as long as its position is below NumColumns. With 3 and two real
  // columns even the second gets one, while 1 above left the first without.
  table_.NumColumns = 3;
  EXPECT_EQ(Build(139).at(0), u"CREATE TABLE 'tester'.t1(id INTEGER NOT NULL,name CHAR(20),) IN DBS1");
  DbSpace("*");
  table_.NumColumns = 2;
  EXPECT_EQ(Build(139).at(0), u"CREATE TABLE 'tester'.t1(id INTEGER NOT NULL,name CHAR(20))");
  // Only this last form is run, with the true column count and no database space.
  request_->CompactStatements = 0;
  RunStatements(Build(139));
  EXPECT_EQ(ReadColumns(u"t1").size(), 2u);
}

TEST_F(PainterDdl, TypeIdsFromHostTypesWithoutAConnection) {
  AddColumn(u"a", 0, 5);
  // Host type 77 matches no type, so question marks stand where the type name would be. The text
  // is compared but not run.
  AddColumn(u"b", 99, 77);
  Table(u"t2");
  request_->ConnectionCount = 0;
  EXPECT_EQ(Build(139).at(0), Padded({u"CREATE TABLE 'tester'.t2", u"       (a INTEGER,",
                                      u"       b ?????"
                                      u")",
                                      u""}));
  // The derived id is written back to the record: host type 5 turned TypeId 0 into 3.
  EXPECT_EQ(+static_cast<ColumnRecord*>(columns_.head->record)->TypeId, 3);
}

TEST_F(PainterDdl, AnEmptyOwnerTakesTheDefaultOwner) {
  AddColumn(u"a", 3, 5);
  Table(u"t3", u"");
  // With no default owner set, the empty owner is quoted as it stands. Only the first layout row
  // is compared.
  EXPECT_EQ(Build(139).at(0).substr(0, kLayoutRow), Padded({u"CREATE TABLE ''.t3"}));
  std::u16string owner = u"tester";
  request_->DefaultOwner = owner.data();
  EXPECT_EQ(Build(148).at(0), Padded({u"DROP TABLE 'tester'.t3"}));
  EXPECT_EQ(Text(table_.Owner), "tester") << "the record keeps the copy";
}

// Every type of the type table: a table's columns read, created again under another name,
// and read back the same.
TEST_F(PainterDdl, EveryTypeAndDefaultsComeBackTheSame) {
  Exec(
      "create table every (c char(10) not null default 'New York', d decimal(10,2) default 12.5, i integer default 7, "
      "s smallint, sf smallfloat, f float, dt date default today, stamp datetime year to second, m money(8,2), "
      "nc nchar(5), vc varchar(100,10) default 'O''Neil', nvc nvarchar(20), sr serial, b byte, lv lvarchar(300), "
      "bo boolean, i8 int8, t text, tm datetime hour to second, iv interval day to second, df decimal(16), "
      "u char(8) default user)");
  std::vector<ColumnRecord*> original = ReadColumns(u"every");
  ASSERT_EQ(original.size(), 22u);
  // The records read from the catalog serve directly as the input of the new table, so columns_
  // and original share them.
  for (ColumnRecord* c : original) ListAppend(&columns_, c);
  Table(u"again");
  std::vector<std::u16string> texts = Build(139);
  ASSERT_EQ(texts.size(), 1u) << Message();
  // The DEFAULT clause comes before NOT NULL, whatever the order in the original statement.
  EXPECT_NE(texts[0].find(u"c CHAR(10) DEFAULT 'New York' NOT NULL,"), std::u16string::npos);
  // The second number of varchar(100,10) is not carried into the new statement.
  EXPECT_NE(texts[0].find(u"vc VARCHAR(100) DEFAULT 'O''Neil',"), std::u16string::npos) << "the quote doubled";
  RunStatements(texts);
  std::vector<ColumnRecord*> again = ReadColumns(u"again");
  ASSERT_EQ(again.size(), original.size());
  for (size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(Text(original[i]->Name));
    EXPECT_EQ(+again[i]->TypeId, +original[i]->TypeId);
    EXPECT_EQ(+again[i]->Nulls, +original[i]->Nulls);
    EXPECT_EQ(Text(again[i]->DefaultText), Text(original[i]->DefaultText));
    // For type ids 6, 7 and 8 only the type, the nullability and the default have to match.
    if (original[i]->TypeId != 8 && original[i]->TypeId != 6 && original[i]->TypeId != 7) {
      EXPECT_EQ(+again[i]->Length, +original[i]->Length);
      EXPECT_EQ(+again[i]->Scale, +original[i]->Scale);
    }
  }
  // Released only now, because the loop still reads these records through original. The reset
  // keeps TearDown from walking the released items again.
  FreeItems(columns_);
  columns_ = {};
}

TEST_F(PainterDdl, AlterAddModifyAndDrop) {
  Exec("create table items2 (id integer, name char(20))");
  AddColumn(u"qty", 4, 6)->DefaultText = const_cast<WCHAR*>(Keep(u"1"));
  AddColumn(u"note", 15, 2, 40);
  Table(u"items2");
  // Columns added together share one ALTER statement, unlike renamed columns, which get a
  // statement each.
  std::vector<std::u16string> add = Build(147);
  EXPECT_EQ(add.at(0), Padded({u"ALTER TABLE 'tester'.items2", u"       ADD (qty SMALLINT DEFAULT 1,",
                               u"       note VARCHAR(40))"}));
  RunStatements(add);
  FreeItems(columns_);
  columns_ = {};
  AddColumn(u"name", 1, 1, 30)->Nulls = 21;
  Table(u"items2");
  std::vector<std::u16string> modify = Build(143);
  EXPECT_EQ(modify.at(0), Padded({u"ALTER TABLE 'tester'.items2", u"       MODIFY (name CHAR(30) NOT NULL)"}));
  RunStatements(modify);
  std::vector<ColumnRecord*> columns = ReadColumns(u"items2");
  // Two original and two added columns: index 1 is the widened name, index 2 is qty with its
  // default.
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(+columns[1]->Length, 30);
  EXPECT_EQ(+columns[1]->Nulls, 21);
  EXPECT_EQ(Text(columns[2]->DefaultText), "1");
  FreeItems(columns_);
  columns_ = {};
  // A drop lists names only; the type and length given here do not show in the text.
  AddColumn(u"qty", 4, 6);
  AddColumn(u"note", 15, 2, 40);
  Table(u"items2");
  std::vector<std::u16string> drop = Build(144);
  EXPECT_EQ(drop.at(0), Padded({u"ALTER TABLE 'tester'.items2", u"       DROP (qty,", u"       note)"}));
  RunStatements(drop);
  EXPECT_EQ(ReadColumns(u"items2").size(), 2u);
}

TEST_F(PainterDdl, RenamesAndDrops) {
  Exec("create table old_t (a integer, b integer, c integer)");
  Table(u"new_t");
  // The record carries the new name in Name and the present one in OldName.
  table_.OldName = const_cast<WCHAR*>(Keep(u"old_t"));
  std::vector<std::u16string> rename = Build(141);
  EXPECT_EQ(rename.at(0), Padded({u"RENAME TABLE 'tester'.old_t", u"       TO new_t"}));
  RunStatements(rename);
  for (const char16_t* name : {u"a", u"b", u"c"}) {
    std::u16string renamed = std::u16string(name) + u"2";
    // The loop's string ends with each round, so the text is copied before the record points to
    // it.
    AddColumn(Keep(renamed.c_str()), 3, 5)->OldName = const_cast<WCHAR*>(Keep(name));
  }
  // Called again to count the three new columns and to clear OldName from the table rename.
  Table(u"new_t");
  std::vector<std::u16string> columns = Build(142);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0], Padded({u"RENAME COLUMN 'tester'.new_t.a TO a2"}));
  RunStatements(columns);
  std::vector<ColumnRecord*> read = ReadColumns(u"new_t");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(Text(read[2]->Name), "c2");
  Exec("create view v_t as select a2 from new_t");
  Table(u"v_t");
  table_.IsView = 1;
  EXPECT_EQ(Build(148).at(0), Padded({u"DROP VIEW 'tester'.v_t"}));
  // The view goes before the table it selects from.
  RunStatements(Build(148));
  table_.IsView = 0;
  lstrcpyW(table_.Name, u"new_t");
  RunStatements(Build(148));
  EXPECT_EQ(Count("select 1 from systables where tabname in ('new_t', 'v_t')"), 0u);
}

TEST_F(PainterDdl, NamesThatAreNoNamesSendNothing) {
  AddColumn(u"ok", 3, 5);
  struct Case {
    const char16_t* table;
    const char16_t* owner;
    const char16_t* column;
  } kRefused[] = {{u"a b", u"tester", u"ok"},
                  {u"t", u"o'x", u"ok"},
                  {u"t", u"tester", u"c;d"},
                  {u"t", u"te ster", u"ok"},
                  {u"", u"tester", u"ok"}};
  // Each row spoils one part only, so a refusal can be traced to the table, the owner or the
  // column.
  for (const Case& c : kRefused) {
    FreeItems(columns_);
    columns_ = {};
    AddColumn(c.column, 3, 5);
    Table(c.table, c.owner);
    for (DWORD code : {139u, 147u, 143u, 144u, 148u}) {
      if (code == 148 && std::u16string(c.column) != u"ok") continue;  // a drop names no column
      // A refused name gives no statement at all. For example, "c;d" is a column name, so the four
      // codes that use the columns refuse it.
      EXPECT_TRUE(Build(code).empty()) << code;
      EXPECT_EQ(+request_->ReturnCode, 999) << code;
      EXPECT_NE(Message().find("not a valid name"), std::string::npos) << Message();
    }
  }
}

TEST_F(PainterDdl, IdentifiersTypedInThePainter) {
  const struct {
    const char16_t* text;
    // 0 accepts the name and 1 refuses it. A name starts with a letter, accented ones included;
    // digits and underscores may follow but not lead, so "Order_2" passes and "_x" does not.
    LONG result;
  } kCases[] = {{u"orders", 0}, {u"Order_2", 0},       {u"_x", 1}, {u"2x", 1}, {u"a-b", 1}, {u"-", 1},
                {u"", 1},       {u"\u00e9t\u00e9", 0}, {u"a b", 1}};
  for (const auto& c : kCases) {
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(c.text));
    Rout(19);
    EXPECT_EQ(+request_->ReturnCode, c.result) << qv::text::ToUtf8(c.text);
    // A refusal here is only a return code; no message is left for the user, unlike the 999 of the
    // statement requests.
    EXPECT_EQ(Message(), "");
  }
}

}  // namespace

namespace {

// The entries go to the top in turn; only the administrator may manage users.
TEST_F(PainterDdl, ThePainterMenu) {
  for (const char16_t* login : {u"informix", u"tester"}) {
    // A fresh menu for each login, so the count of 3 covers one request's entries only.
    HMENU menu = CreatePopupMenu();
    std::u16string id = login;
    request_->LogId = id.data();
    request_->IntArgument = INT64(reinterpret_cast<intptr_t>(menu));
    Rout(72);
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    std::vector<std::string> entries;
    for (int position = 0; position < 3; ++position) {
      WCHAR text[64] = {};
      GetMenuStringW(menu, UINT(position), text, 64, MF_BYPOSITION);
      UINT command = GetMenuItemID(menu, position);
      // The state is looked up by the command id just read from this position.
      bool grayed = GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED;
      entries.push_back(Text(text) + " " + std::to_string(command) + (grayed ? " grayed" : ""));
    }
    // The security entry stays enabled for both logins; the two user entries are grayed for anyone
    // but informix in this test.
    bool admin = id == u"informix";
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "Table &Security... 4812", admin ? "Create &User... 4810" : "Create &User... 4810 grayed",
                           admin ? "&Existing Users... 4811" : "&Existing Users... 4811 grayed"}));
    DestroyMenu(menu);
  }
}

}  // namespace
