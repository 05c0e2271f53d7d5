// The system catalog reads of tables, columns, defaults, indexes, unique keys, column existence
// and table ids, through QV_DB_Rout against tables made by DDL in the test.
#include <algorithm>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// The columns are matched by position with the expected rows of EveryTypeOfTheTypeTable, so a
// column added here needs a row there and a new value for both counts of 24. Only c is declared
// not null, and only its row expects Nulls 21 instead of 20.
constexpr const char* kEveryType =
    "create table every (c char(10) not null, d decimal(10,2), i integer, s smallint, sf smallfloat, f float, dt date, "
    "stamp datetime year to second, m money(8,2), nc nchar(5), vc varchar(100,10), nvc nvarchar(20), sr serial, b "
    "byte, "
    "lv lvarchar(300), bo boolean, bl blob, cl clob, i8 int8, s8 serial8, t text, tm datetime hour to second, "
    "iv interval day to second, df decimal(16))";

// Each test starts connected to a database whose table items already has tabid 100, so the first
// table a test creates gets 101. A helper puts its arguments into request_, calls Rout with a
// function code and reads ResultValue. Records() frees the list and clears that value, so it works
// once per request; the records stay valid, which lets a TableRecord from request 8 go on to
// requests 9 and 10.
class CatalogColumns : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Open();
  }
  std::vector<TableRecord*> TableInfo(const std::u16string& name, const std::u16string& owner) {
    SetTexts(name, owner);
    Rout(8);
    return Records<TableRecord>();
  }
  // EXPECT is used because a fatal ASSERT_EQ may only stand in a function returning void. No match
  // gives null; several matches report a failure and still hand out the first.
  TableRecord* OneTable(const std::u16string& name) {
    std::vector<TableRecord*> tables = TableInfo(name, u"tester");
    EXPECT_EQ(tables.size(), 1u) << Message();
    return tables.empty() ? nullptr : tables[0];
  }
  // Request 9 takes the table record itself, not a name, and the returned columns point back to it
  // through their Table field, so the record must outlive them.
  std::vector<ColumnRecord*> Columns(TableRecord* table) {
    SetSecond(table);
    Rout(9);
    return Records<ColumnRecord>();
  }
  std::vector<std::u16string> UniqueKey(const std::u16string& table) {
    SetTexts(table, u"tester");
    Rout(61);
    std::vector<std::u16string> names;
    // The result is a run of zero-terminated names closed by an empty one. For b and c it holds b,
    // 0, c, 0, 0: the pointer moves from b by 1 + 1 characters to c, then to the final zero, which
    // ends the loop. The step may use names.back() because the body has just pushed a name.
    for (auto* name = Result<const WCHAR>(); name && *name; name += names.back().size() + 1) names.push_back(name);
    return names;
  }
};

TEST_F(CatalogColumns, TablesListedAndOneTableFound) {
  Exec("create table orders (id integer)");
  Exec("create view big_orders as select id from orders where id > 10");
  Exec("create synonym order_syn for orders");
  Rout(7);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  std::vector<TableRecord*> tables = Records<TableRecord>();
  ASSERT_GE(tables.size(), 4u);
  auto find = [&](const char* name) -> TableRecord* {
    for (TableRecord* t : tables)
      if (Text(t->Name) == name) return t;
    return nullptr;
  };
  TableRecord* systables = find("systables");
  ASSERT_NE(systables, nullptr);
  // The unary plus yields a copy of the value, so EXPECT_EQ does not have to bind a reference to a
  // field inside a packed record.
  EXPECT_EQ(+systables->IsSystem, 1) << "tabid below 100";
  EXPECT_EQ(Text(systables->Owner), "informix");
  TableRecord* items = find("items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(+items->TableId, 100);
  EXPECT_EQ(+items->NumColumns, 2);
  EXPECT_EQ(+items->IsSystem, 0);
  EXPECT_EQ(Text(items->Owner), "tester");
  EXPECT_EQ(+find("big_orders")->IsView, 1);
  EXPECT_EQ(+find("order_syn")->IsSynonym, 1);
  EXPECT_EQ(find("orders")->IsView + find("orders")->IsSynonym, 0);

  TableRecord* found = OneTable(u"ORDERS");  // the name is lower-cased
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Text(found->Name), "orders");
  EXPECT_EQ(TableInfo(u"orders", u"TESTER").size(), 1u) << "the owner is lower-cased outside ANSI databases";
  EXPECT_TRUE(TableInfo(u"missing", u"tester").empty());
  EXPECT_EQ(+request_->ReturnCode, 0);
}

// Both tables get ids above 100, so the rule for low table ids cannot explain the mark. The table
// stuff is marked for its owner, and qvcatfmt for its name alone, since tester owns it.
TEST_F(CatalogColumns, ASystemOwnerOrACatalogTableIsSystem) {
  Exec("create table 'system'.stuff (x integer)");
  Exec("create table 'tester'.qvcatfmt (x integer)");
  SetTexts(u"stuff", u"system");
  Rout(8);
  EXPECT_EQ(+Records<TableRecord>().at(0)->IsSystem, 1);
  EXPECT_EQ(+OneTable(u"qvcatfmt")->IsSystem, 1);
}

TEST_F(CatalogColumns, EveryTypeOfTheTypeTable) {
  Exec(kEveryType);
  TableRecord* table = OneTable(u"every");
  ASSERT_NE(table, nullptr);
  std::vector<ColumnRecord*> columns = Columns(table);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  ASSERT_EQ(columns.size(), 24u);
  EXPECT_EQ(+table->NumColumns, 24);
  EXPECT_EQ(+table->ColumnsState, 0);
  struct Expected {
    const char* name;
    LONG typeId, hostType, length, scale, hasLength, nulls, serial;
  };
  // A length is expected only where hasLength is 1. The server's catalog packs it into one number:
  // decimal(10,2) is stored as 10*256+2 = 2562 and must come out as 10 and 2, and varchar(100,10)
  // as 10*256+100 = 2660, of which only the maximum 100 is reported. For decimal(16), which names
  // no scale, the scale is 0.
  const Expected expected[] = {
      {"c", 1, 1, 10, 0, 1, 21, 0},   {"d", 2, 4, 10, 2, 1, 20, 0},    {"i", 3, 5, 0, 0, 0, 20, 0},
      {"s", 4, 6, 0, 0, 0, 20, 0},    {"sf", 13, 21, 0, 0, 0, 20, 0},  {"f", 14, 3, 0, 0, 0, 20, 0},
      {"dt", 5, 7, 0, 0, 0, 20, 0},   {"stamp", 7, 9, 0, 0, 0, 20, 0}, {"m", 9, 4, 8, 2, 1, 20, 0},
      {"nc", 10, 1, 5, 0, 1, 20, 0},  {"vc", 15, 2, 100, 0, 1, 20, 0}, {"nvc", 11, 2, 20, 0, 1, 20, 0},
      {"sr", 12, 5, 0, 0, 0, 20, 1},  {"b", 16, 15, 0, 0, 0, 20, 0},   {"lv", 18, 2, 0, 0, 0, 20, 0},
      {"bo", 19, 16, 0, 0, 0, 20, 0}, {"bl", 39, 15, 0, 0, 0, 20, 0},  {"cl", 40, 15, 0, 0, 0, 20, 0},
      {"i8", 45, 23, 0, 0, 0, 20, 0}, {"s8", 46, 23, 0, 0, 0, 20, 1},  {"t", 17, 14, 0, 0, 0, 20, 0},
      {"tm", 6, 8, 0, 0, 0, 20, 0},   {"iv", 8, 1, 0, 0, 0, 20, 0},    {"df", 2, 4, 16, 0, 1, 20, 0},
  };
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnRecord* c = columns[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(Text(c->Name), e.name);
    EXPECT_EQ(+c->TypeId, e.typeId);
    EXPECT_EQ(+c->HostType, e.hostType);
    EXPECT_EQ(+c->Length, e.length);
    EXPECT_EQ(+c->Scale, e.scale);
    EXPECT_EQ(+c->HasLength, e.hasLength);
    EXPECT_EQ(+c->Nulls, e.nulls);
    EXPECT_EQ(+c->IsSerial, e.serial);
    EXPECT_EQ(+c->ColumnNumber, LONG(i + 1));
    EXPECT_EQ(+c->Table, table);
    EXPECT_EQ(Text(c->TableName), "every");
    EXPECT_EQ(+c->IsCatalogColumn, 0);
    EXPECT_EQ(+c->DefaultText, nullptr);
  }
}

// Character literals come back in quotes, numbers bare (100 for the money column, not 100.00) and
// keywords in upper case. An explicit default null gives the text NULL, while the column none,
// declared without a default, has a null pointer that Text() shows as (null).
TEST_F(CatalogColumns, DefaultsOfEachKind) {
  Exec(
      "create table defs (city char(20) default 'New York', who varchar(30) default 'O''Neil', u char(20) default "
      "user, "
      "at datetime year to second default current year to second, n integer default null, day date default today, "
      "srv char(30) default dbservername, qty integer default 12, price money(8,2) default 100, neg smallint default "
      "-3, "
      "none integer)");
  std::vector<ColumnRecord*> columns = Columns(OneTable(u"defs"));
  ASSERT_EQ(columns.size(), 11u) << Message();
  std::vector<std::string> defaults;
  for (const ColumnRecord* c : columns) defaults.push_back(Text(c->DefaultText));
  // Inner quotes stay single: the statements that write a default double them.
  EXPECT_EQ(defaults, (std::vector<std::string>{"'New York'", "'O'Neil'", "USER", "CURRENT", "NULL", "TODAY",
                                                "DBSERVERNAME", "12", "100", "-3", "(null)"}));
}

// Request 43 has to run first because it makes qvcatfmt. The marks agree with the answers of
// request 47 in catalog_tables_test.cpp, which refuses qvf_type as well.
TEST_F(CatalogColumns, ProductCatalogColumnsAreMarked) {
  Rout(43);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  SetTexts(u"qvcatfmt", u"informix");
  Rout(8);
  std::vector<ColumnRecord*> columns = Columns(Records<TableRecord>().at(0));
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(+columns[0]->IsCatalogColumn, 1);
  EXPECT_EQ(+columns[2]->IsCatalogColumn, 0) << "qvf_type is not among them";
}

// A synonym has no syscolumns rows: its columns come from a description of its rows.
TEST_F(CatalogColumns, TheColumnsOfASynonymComeFromADescription) {
  Exec("create table base (id integer, name char(12), cost decimal(8,2), note varchar(40))");
  Exec("create synonym base_syn for base");
  TableRecord* synonym = OneTable(u"base_syn");
  ASSERT_NE(synonym, nullptr);
  std::vector<ColumnRecord*> columns = Columns(synonym);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(+request_->ResultColumnList, nullptr);
  EXPECT_EQ(+synonym->IsSynonym, 1);
  EXPECT_EQ(+synonym->NumColumns, 4);
  EXPECT_EQ(Text(columns[1]->Name), "name");
  EXPECT_EQ(+columns[1]->Length, 12) << "one less than described";
  EXPECT_EQ(+columns[3]->ColumnNumber, 4);
  EXPECT_EQ(+columns[3]->Table, synonym);
  EXPECT_EQ(Text(columns[3]->TableName), "base_syn");
}

TEST_F(CatalogColumns, RefusedOwnerOfTheDescriptionSendsNothing) {
  Exec("create synonym items_syn for items");
  TableRecord* synonym = OneTable(u"items_syn");
  ASSERT_NE(synonym, nullptr);
  // The lookup ran with a proper owner, so only this field is bad when request 9 reads the record.
  // The const_cast is needed because the field points to non-const text; nothing may write through
  // it.
  synonym->Owner = const_cast<WCHAR*>(u"x'.items; drop table items --");
  EXPECT_TRUE(Columns(synonym).empty());
  EXPECT_EQ(+request_->ReturnCode, 999);
  EXPECT_NE(Message().find("not a valid name"), std::string::npos) << Message();
  EXPECT_EQ(Count("select 1 from systables where tabname = 'items'"), 1u);
}

TEST_F(CatalogColumns, IndexesWithTheirParts) {
  Exec("create table parts (a integer, b integer, c char(4), d integer, primary key (a) constraint parts_pk)");
  Exec("create unique index parts_bc on parts (b, c desc)");
  Exec("create cluster index parts_d on parts (d)");
  TableRecord* table = OneTable(u"parts");
  ASSERT_NE(table, nullptr);
  SetSecond(table);
  // The owner is cleared so that the check below proves request 10 sets it, and sets it to the
  // very pointer held in the table record rather than to a copy.
  Store(request_->TableOwner, static_cast<WCHAR*>(nullptr));
  Rout(10);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Load<WCHAR*>(request_->TableOwner), +table->Owner);
  std::vector<IndexRecord*> indexes = Records<IndexRecord>();
  ASSERT_EQ(indexes.size(), 3u);
  std::vector<std::string> summary;
  for (const IndexRecord* x : indexes) {
    std::string parts;
    for (LONG i = 0; i < x->PartCount; ++i) parts += std::to_string(x->Parts[i]) + " ";
    // The five digits are the flags in the order appended. For parts_bc on (b, c desc) the line
    // ends in 2 3 and 10011: unique, not clustered, not system-named, and the last two set. The
    // descending c appears as a plain 3.
    summary.push_back(Text(x->Name) + "|" + Text(x->Owner) + "|" + parts + "|" + std::to_string(x->IsUnique) +
                      std::to_string(x->IsClustered) + std::to_string(int(x->IsSystemNamed)) +
                      std::to_string(x->FromCatalog) + std::to_string(x->ServerAtLeast92));
  }
  std::sort(summary.begin(), summary.end());
  // The primary key's index has a name the server made: it begins with a blank.
  EXPECT_EQ(summary, (std::vector<std::string>{"101_1|tester|1 |10111", "parts_bc|tester|2 3 |10011",
                                               "parts_d|tester|4 |01011"}));
}

// In keyed the unique index wins over keyed_a, and its columns c, b come back as b, c, not in
// index order. The table loose has no unique index: ordered by first column, loose_ab (column 1)
// stands before loose_b (column 2), so the last one gives b although loose_ab was created later.
// Only that one column is returned. Without an index there are no names, and that is no error.
TEST_F(CatalogColumns, UniqueKeysAndTheirFallback) {
  Exec("create table keyed (a integer, b integer, c integer)");
  Exec("create index keyed_a on keyed (a)");
  Exec("create unique index keyed_cb on keyed (c, b)");
  Exec("create table loose (a integer, b integer)");
  Exec("create index loose_b on loose (b)");
  Exec("create index loose_ab on loose (a, b)");
  Exec("create table bare (a integer)");
  EXPECT_EQ(UniqueKey(u"KEYED"), (std::vector<std::u16string>{u"b", u"c"})) << Message();
  EXPECT_EQ(UniqueKey(u"loose"), (std::vector<std::u16string>{u"b"})) << "the last index by its first column";
  EXPECT_TRUE(UniqueKey(u"bare").empty());
  EXPECT_EQ(+request_->ReturnCode, 0);
}

// The unique-key read points the session's output descriptor at its own variable and puts it
// back, so that a cursor still open on the session fetches into its own buffers.
TEST_F(CatalogColumns, TheSessionsOutputDescriptorIsPutBack) {
  Exec("create table keyed (a integer)");
  Exec("create unique index keyed_a on keyed (a)");
  ifx_sqlvar_t var{};
  request_->Session->OutputDescriptor = {1, &var};
  EXPECT_EQ(UniqueKey(u"keyed"), (std::vector<std::u16string>{u"a"}));
  EXPECT_EQ(+request_->Session->OutputDescriptor.sqld, 1);
  EXPECT_EQ(+request_->Session->OutputDescriptor.sqlvar, &var);
  // The variable lives on this function's stack, so the descriptor is cleared before the test
  // returns; the session would otherwise keep a dangling pointer during teardown.
  request_->Session->OutputDescriptor = {};
}

TEST_F(CatalogColumns, ColumnExistsAndTableIds) {
  Exec("create table orders (Qty integer)");
  TableNameRecord table{};
  lstrcpyW(table.Name, u"ORDERS");
  lstrcpyW(table.Owner, u"tester");
  ColumnRecord column{};
  column.Name = const_cast<WCHAR*>(u"qty");
  // Request 111 takes a column record where other requests take a text. The table was created with
  // Qty and is asked for as ORDERS and qty, so letter case does not count.
  request_->MainText = &column;
  SetSecond(&table);
  Rout(111);
  EXPECT_EQ(+request_->ResultValue, 1);
  column.Name = const_cast<WCHAR*>(u"price");
  Rout(111);
  EXPECT_EQ(+request_->ResultValue, 0);
  EXPECT_EQ(+request_->ReturnCode, 0);

  SetTexts(u"Orders", u"tester");
  request_->SecondArgument = 0;
  Rout(59);
  EXPECT_EQ(+request_->ResultValue, 0) << "only a negative argument asks";
  request_->SecondArgument = -1;
  Rout(59);
  EXPECT_EQ(+request_->ResultValue, 101);

  std::u16string login = u"tester";
  request_->LogId = login.data();
  table.Owner[0] = 0;
  request_->FifthArgument = &table;
  // The name record still says ORDERS, but its owner is now empty. The id goes to the session's
  // DescribeTableId and ResultValue stays 0, whereas request 59 answers through ResultValue.
  Rout(386);
  EXPECT_EQ(+request_->Session->DescribeTableId, 101) << "the login id stands for an empty owner";
  EXPECT_EQ(+request_->ResultValue, 0);
}

// An ANSI database compares the owner as given; a server that is not a Dynamic Server has
// eight index parts.
TEST_F(CatalogColumns, AnAnsiOwnerKeepsItsCaseAndOtherServersReadEightParts) {
  // The fixture's SetUp has already opened a database that is not ANSI, so the base fixture is
  // torn down and set up again for a fresh request. The override must stand before Open, because
  // the new session is expected to have ServerKind 0 right after it.
  RequestTest::TearDown();
  RequestTest::SetUp();
  qv::settings::Override("InformixDynamicServer", "0");
  Open("with log mode ansi");
  ASSERT_EQ(+request_->Session->ServerKind, 0);
  Exec(
      "create table wide (a1 integer, a2 integer, a3 integer, a4 integer, a5 integer, a6 integer, a7 integer, "
      "a8 integer, a9 integer)");
  // The index runs over the columns in reverse, 9 down to 1. With eight parts read, column 1 drops
  // out and the last part, Parts[7], is 2. The unique key is cut the same way to eight names.
  Exec("create unique index wide_all on wide (a9, a8, a7, a6, a5, a4, a3, a2, a1)");
  EXPECT_TRUE(TableInfo(u"wide", u"TESTER").empty());
  TableRecord* table = OneTable(u"WIDE");
  ASSERT_NE(table, nullptr);
  SetSecond(table);
  Rout(10);
  std::vector<IndexRecord*> indexes = Records<IndexRecord>();
  ASSERT_EQ(indexes.size(), 1u) << Message();
  EXPECT_EQ(+indexes[0]->PartCount, 8);
  EXPECT_EQ(+indexes[0]->Parts[7], 2);
  EXPECT_EQ(UniqueKey(u"wide").size(), 8u);
}

}  // namespace
