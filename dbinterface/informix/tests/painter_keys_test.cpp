// The painter's indexes and keys: the texts compared exactly, then run, with the catalog read
// back; the foreign-key difference.
#include <deque>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// Sends hand-built index and key records through the requests, compares the statement texts, runs
// them and reads the result from the catalog. An index takes its columns in the order given to
// Table, while a key names them by position in that list, counted from 1. Keys find their table
// through CallerReference, so table_ has to be filled before a key request is sent. The derived
// fixture adds foreign keys and the request that compares a new list of them with an old one.
class PainterKeys : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Open();
    Exec("create table t (a integer, b integer, c char(4))");
    // The foreign-key texts name table r without columns, so they rest on this two-column primary
    // key.
    Exec("create table r (x integer, y integer, primary key (x, y) constraint r_pk)");
  }
  void TearDown() override {
    for (QvList* list : {&columns_, &indexes_}) FreeItems(*list);
    CatalogTest::TearDown();
  }
  // Adding at the end of a deque leaves its strings in place, so the pointer stays good as long as
  // the fixture.
  const WCHAR* Keep(const char16_t* text) { return texts_.emplace_back(text).c_str(); }
  // Table t with the named columns in this order.
  TableRecord* Table(std::initializer_list<const char16_t*> columns) {
    FreeItems(columns_);
    columns_ = {};
    for (const char16_t* name : columns) {
      auto* c = static_cast<ColumnRecord*>(HeapAllocIn(heap_, 0, sizeof(ColumnRecord)));
      c->Name = const_cast<WCHAR*>(Keep(name));
      ListAppend(&columns_, c);
    }
    // NumColumns stays 0: the index and key texts come out right from the list and the part
    // numbers alone.
    table_ = TableRecord{};
    lstrcpyW(table_.Name, u"t");
    table_.Owner = const_cast<WCHAR*>(Keep(u"tester"));
    table_.Columns = &columns_;
    table_.Indexes = &indexes_;
    return &table_;
  }
  // The order of columns in Table is the order in the index: {b, a} with 2 parts becomes (b , a ).
  IndexRecord* Index(const char16_t* name, LONG parts, LONG unique, LONG clustered) {
    FreeItems(indexes_);
    indexes_ = {};
    index_ = IndexRecord{};
    lstrcpyW(index_.Name, name);
    lstrcpyW(index_.Owner, u"tester");
    index_.PartCount = parts;
    index_.IsUnique = unique;
    index_.IsClustered = clustered;
    // The list holds the member itself, so what a request writes to the record can be read from
    // index_.
    ListAppend(&indexes_, &index_);
    return &index_;
  }
  std::vector<std::u16string> OnTable(DWORD code) { return BuildOn(&table_, code); }
  // Field by field: the key records are byte-packed.
  template <typename Key>
  static void SetParts(Key* key, std::initializer_list<LONG> parts) {
    // Starting again from 0 lets a key be reused. After {2, 1}, setting {3} leaves a count of 1,
    // and the old second entry no longer counts.
    key->PartCount = 0;
    for (LONG p : parts) key->Parts[key->PartCount++] = p;
  }

  QvList columns_{}, indexes_{};
  TableRecord table_{};
  IndexRecord index_{};
  std::deque<std::u16string> texts_;
};

TEST_F(PainterKeys, AUniqueClusteredIndexMadeRenamedAndDropped) {
  // The option is on, yet this unique clustered index gets no ONLINE; the plain index of the next
  // test does.
  request_->Session->OnlineIndex = 1;
  Table({u"b", u"a"});
  Index(u"t_ba", 2, 1, 1);
  std::vector<std::u16string> create = OnTable(140);
  ASSERT_EQ(create.size(), 1u) << Message();
  EXPECT_EQ(create[0],
            Padded({u"CREATE UNIQUE  CLUSTER INDEX t_ba", u"        ON 'tester'.t", u"       (b ,", u"       a )"}));
  // Building the statement also fills this field of the caller's record.
  EXPECT_EQ(+index_.ServerAtLeast92, 1);
  RunStatements(create);
  // The catalog numbers parts by the column's place in the table: b is 2 and a is 1, so part1 is
  // 2.
  EXPECT_EQ(Rows("select idxtype, clustered, part1, part2 from sysindexes where idxname = 't_ba'"),
            (std::vector<std::vector<std::string>>{{"U", "C", "2", "1"}}));

  std::u16string newName = u"t_ba2";
  SetSecond(&index_);
  // The rename takes the index record as second argument and the new name as third; the record
  // itself still says t_ba.
  request_->ThirdArgument = newName.data();
  Rout(389);
  std::vector<std::u16string> rename = Statements();
  EXPECT_EQ(rename.at(0), Padded({u"RENAME INDEX 'tester'.t_ba to t_ba2"}));
  RunStatements(rename);

  // The record is made anew under the new name, as the drop takes the name from it.
  Index(u"t_ba2", 2, 1, 1);
  std::vector<std::u16string> drop = OnTable(145);
  EXPECT_EQ(drop.at(0), Padded({u"DROP INDEX t_ba2"}));
  RunStatements(drop);
  EXPECT_EQ(Count("select 1 from sysindexes where idxname like 't_ba%'"), 0u);
}

TEST_F(PainterKeys, OnlineIndexesCompactTextsAndServerNamedOnes) {
  request_->Session->OnlineIndex = 1;
  Table({u"c"});
  Index(u"t_c", 1, 0, 0);
  EXPECT_EQ(OnTable(140).at(0), Padded({u"CREATE INDEX t_c", u"        ON 'tester'.t", u"       (c ) ONLINE"}));
  request_->CompactStatements = 1;
  std::vector<std::u16string> compact = OnTable(140);
  EXPECT_EQ(compact.at(0), u"CREATE INDEX t_c ON 'tester'.t(c ) ONLINE");
  RunStatements(compact);
  // Compact statements are still on, but the drop keeps its padded layout.
  EXPECT_EQ(OnTable(145).at(0), Padded({u"DROP INDEX t_c ONLINE"}));
  // A value other than 0 beforehand makes the clearing visible.
  request_->ResultValue = 77;
  // An index whose name begins with a blank gets no CREATE statement.
  Index(u" 100_2", 1, 1, 0);
  request_->FunctionCode = 140;
  EXPECT_TRUE(OnTable(140).empty());
  EXPECT_EQ(request_->ResultValue, 0) << "the dispatcher's clearing only";
}

TEST_F(PainterKeys, APrimaryKeyAddedAndReplaced) {
  Table({u"a", u"b", u"c"});
  KeyRecord key{};
  lstrcpyW(key.Name, u"t_pk");
  // Positions in the table's list: 2 is b and 1 is a, so the key reads b, a.
  SetParts(&key, {2, 1});
  key.CallerReference = &table_;
  SetSecond(&key);
  Rout(205);
  std::vector<std::u16string> add = Statements();
  ASSERT_EQ(add.size(), 1u) << Message();
  EXPECT_EQ(add[0], Padded({u"ALTER TABLE 'tester'.t ADD CONSTRAINT ( PRIMARY KEY (", u"       b,", u"       a",
                            u"       ) CONSTRAINT t_pk ) "}));
  RunStatements(add);
  SetTexts(u"t", u"tester");
  Rout(199);
  ASSERT_NE(Result<KeyRecord>(), nullptr);
  // The unary plus passes a copy, so the macro binds no reference to a field of a packed record.
  EXPECT_EQ(+Result<KeyRecord>()->PartCount, 2);
  EXPECT_EQ(+Result<KeyRecord>()->Parts[0], 2);

  SetParts(&key, {3});
  lstrcpyW(key.Name, u"t_pk2");
  std::u16string old = u"t_pk";
  SetSecond(&key);
  // The old constraint's name travels separately, because the key record already carries the new
  // one.
  request_->FifthArgument = old.data();
  Rout(206);
  std::vector<std::u16string> replace = Statements();
  // The drop comes first and the new key second, as a table can have only one primary key.
  ASSERT_EQ(replace.size(), 2u);
  EXPECT_EQ(replace[0], Padded({u"ALTER TABLE 'tester'.t DROP CONSTRAINT t_pk", u"       "}));
  RunStatements(replace);
  Rout(199);
  EXPECT_EQ(Text(Result<KeyRecord>()->Name), "t_pk2");

  // A key without parts means there is nothing to add.
  key.PartCount = 0;
  request_->FifthArgument = old.data();
  Rout(206);
  EXPECT_EQ(Statements().size(), 1u) << "only the drop";
  // Without a table to refer to, no statement is built.
  key.CallerReference = nullptr;
  Rout(205);
  EXPECT_TRUE(Statements().empty());
}

class ForeignKeys : public PainterKeys {
 protected:
  ForeignKeyRecord* Key(const char16_t* name, std::initializer_list<LONG> parts) {
    auto* key = static_cast<ForeignKeyRecord*>(HeapAllocIn(heap_, 0, sizeof(ForeignKeyRecord)));
    lstrcpyW(key->Name, name);
    SetParts(key, parts);
    key->CallerReference = &table_;
    lstrcpyW(key->ReferencedTable, u"r");
    lstrcpyW(key->ReferencedOwner, u"tester");
    return key;
  }
  // Request 209 compares the fresh list with the old one. Only the lists are released here; the
  // key records stay usable, and the tests read Partner and Changed from them afterwards.
  std::vector<std::u16string> Update(std::initializer_list<ForeignKeyRecord*> fresh,
                                     std::initializer_list<ForeignKeyRecord*> old) {
    QvList a{}, b{};
    for (ForeignKeyRecord* k : fresh) ListAppend(&a, k);
    for (ForeignKeyRecord* k : old) ListAppend(&b, k);
    SetSecond(&a);
    request_->FifthArgument = &b;
    Rout(209);
    FreeItems(a);
    FreeItems(b);
    return Statements();
  }
};

TEST_F(ForeignKeys, AddedThenChangedByTheDifference) {
  Table({u"a", u"b", u"c"});
  ForeignKeyRecord* first = Key(u"t_fk", {2, 1});
  QvList keys{};
  ListAppend(&keys, first);
  // Adding takes a whole list of keys, not a single record.
  SetSecond(&keys);
  Rout(208);
  FreeItems(keys);
  std::vector<std::u16string> add = Statements();
  ASSERT_EQ(add.size(), 1u) << Message();
  EXPECT_EQ(add[0], Padded({u"ALTER TABLE 'tester'.t ADD CONSTRAINT ( FOREIGN KEY (", u"       b,", u"       a",
                            u"       ) REFERENCES 'tester'.r CONSTRAINT t_fk", u"        )", u"       "}));
  RunStatements(add);

  ForeignKeyRecord* same = Key(u"T_FK", {2, 1});
  lstrcpyW(same->Name, u"t_fk");
  EXPECT_TRUE(Update({same}, {first}).empty()) << "identical lists";
  // Even when nothing has to change, the comparison links each record to its match in the other
  // list.
  EXPECT_EQ(+same->Partner, first);
  EXPECT_EQ(+first->Partner, same);

  // The flag alone forces a drop and a new constraint, although all other fields agree; the
  // request then clears it.
  same->Changed = 1;
  std::vector<std::u16string> changed = Update({same}, {first});
  // These two texts are not run, so t_fk still exists for the rename below.
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0], Padded({u"ALTER TABLE 'tester'.t DROP CONSTRAINT t_fk", u"       "}));
  EXPECT_EQ(+same->Changed, 0);

  ForeignKeyRecord* renamed = Key(u"t_fk2", {2, 1});
  std::vector<std::u16string> texts = Update({renamed}, {first});
  ASSERT_EQ(texts.size(), 2u);
  // The blank after the name keeps this from matching t_fk2.
  EXPECT_NE(texts[0].find(u"DROP CONSTRAINT t_fk "), std::u16string::npos);
  EXPECT_NE(texts[1].find(u"CONSTRAINT t_fk2"), std::u16string::npos);
  RunStatements(texts);
  SetTexts(u"t", u"tester");
  Rout(200);
  std::vector<ForeignKeyRecord*> read = Records<ForeignKeyRecord>();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(Text(read[0]->Name), "t_fk2");
}

TEST_F(ForeignKeys, NamesThatAreNoNamesSendNothing) {
  Table({u"a", u"b;"});
  ForeignKeyRecord* key = Key(u"t_fk", {2});
  EXPECT_TRUE(Update({key}, {}).empty());
  EXPECT_EQ(+request_->ReturnCode, 999);
  // The column is valid again, so the second refusal comes from the owner alone.
  Table({u"a", u"b"});
  lstrcpyW(key->ReferencedOwner, u"x' or '1");
  EXPECT_TRUE(Update({key}, {}).empty());
  EXPECT_EQ(+request_->ReturnCode, 999);
}

}  // namespace
