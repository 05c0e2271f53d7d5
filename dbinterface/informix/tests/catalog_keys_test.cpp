// The system catalog reads of keys, referencing tables, synonyms and views.
#include <cstring>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// Every key here lists its columns against the order of the table, so a result in column order
// would fail: parent's key (b, a) must read 2 1, not 1 2. The two foreign keys of child point at
// the same parent key, which separates results counted per constraint from results counted per
// table. Tests that call Reopen lose both tables and make what they need.
class CatalogKeys : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Open();
    Exec("create table parent (a integer, b integer, c char(5), primary key (b, a) constraint parent_pk)");
    Exec(
        "create table child (x integer, pa integer, pb integer, qa integer, qb integer, "
        "foreign key (pb, pa) references parent (b, a) constraint child_fk, "
        "foreign key (qb, qa) references parent (b, a) constraint child_fk2)");
  }
  // The parts of a key record, read field by field (the record is byte-packed).
  template <typename Key>
  static std::string Parts(const Key* key) {
    std::string text;
    for (LONG i = 0; i < key->PartCount; ++i) text += std::to_string(key->Parts[i]) + " ";
    return text;
  }
  std::u16string ResultText() const {
    auto* text = Result<const WCHAR>();
    return text ? text : u"(null)";
  }
  // The low 32 bits of the argument carry the table id and the high bits carry highHalf, so 7 with
  // id 103 gives 7*2^32 + 103. TabidOf runs its query through the client and leaves request_
  // alone, so the texts set before it still stand. An unknown name gives id 0.
  std::u16string Synonym(const char16_t* name, const char16_t* owner, INT64 highHalf = 0) {
    SetTexts(name, owner);
    request_->SecondArgument = TabidOf(qv::text::ToUtf8(name).c_str()) | (highHalf << 32);
    Rout(220);
    return ResultText();
  }
  // A new session on a database of its own.
  void Reopen(const char* name, const char* options, const char16_t* dbparm = u"") {
    // The base class's TearDown and SetUp are called by name, because this class's own SetUp would
    // open the shop database again and create parent and child in it.
    RequestTest::TearDown();
    RequestTest::SetUp();
    MakeDatabase(name, options);
    Connect(std::u16string(name, name + std::strlen(name)).c_str(), dbparm);
    ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  }
  LONG TabidOf(const char* name) {
    auto rows = Rows(std::string("select tabid from systables where tabname = '") + name + "'");
    return rows.empty() ? 0 : std::stol(rows[0][0]);
  }
};

TEST_F(CatalogKeys, ACompositePrimaryKeyInKeyOrder) {
  int reference = 0;
  SetTexts(u"PARENT", u"tester");
  SetSecond(&reference);
  Rout(199);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  auto* key = Result<KeyRecord>();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Text(key->Name), "parent_pk");
  EXPECT_EQ(Parts(key), "2 1 ");
  EXPECT_EQ(+key->CallerReference, &reference);
  EXPECT_EQ(Text(key->Owner), "tester");
}

TEST_F(CatalogKeys, NoPrimaryKeyAndTheLoginIdForAMissingOwner) {
  SetTexts(u"child", u"tester");
  Rout(199);
  EXPECT_EQ(+request_->ResultValue, 0);
  EXPECT_EQ(+request_->ReturnCode, 0);
  EXPECT_EQ(Message(), "");

  std::u16string login = u"tester";
  request_->LogId = login.data();
  main_ = u"parent";
  request_->MainText = main_.data();
  // With a null owner the key is still found, so the login id served for the lookup. It is not
  // copied into the record, whose Owner comes out empty.
  Store(request_->TableOwner, static_cast<WCHAR*>(nullptr));
  Rout(199);
  auto* key = Result<KeyRecord>();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Text(key->Owner), "") << "the record's owner is TableOwner's text";
}

TEST_F(CatalogKeys, ForeignKeysWithTheirReferencedTables) {
  SetTexts(u"child", u"tester");
  SetSecond(this);
  Rout(200);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  std::vector<ForeignKeyRecord*> keys = Records<ForeignKeyRecord>();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(Text(keys[0]->Name), "child_fk");
  // In child, pa is column 2 and pb column 3, so the key (pb, pa) reads 3 2; for the second key,
  // (qb, qa) reads 5 4.
  EXPECT_EQ(Parts(keys[0]), "3 2 ");
  EXPECT_EQ(Text(keys[0]->ReferencedTable), "parent");
  EXPECT_EQ(Text(keys[0]->ReferencedOwner), "tester");
  EXPECT_EQ(Text(keys[0]->Owner), "tester");
  EXPECT_EQ(+keys[0]->CallerReference, this);
  EXPECT_EQ(Text(keys[1]->Name), "child_fk2");
  EXPECT_EQ(Parts(keys[1]), "5 4 ");

  SetTexts(u"parent", u"tester");
  Rout(200);
  EXPECT_EQ(+request_->ResultValue, 0);
  EXPECT_EQ(+request_->ReturnCode, 0);
}

// A text that cannot be converted to the database's code set fails in the client: the key
// requests still answer 0, with the message and the final code telling.
TEST_F(CatalogKeys, KeyRequestsAnswerZeroAfterAnError) {
  Reopen("latin", "", u"Client_Locale='en_us.utf8'");
  for (DWORD code : {199u, 200u}) {
    SetTexts(u"items", u"\u65e5\u672c");
    Rout(code);
    EXPECT_EQ(+request_->ReturnCode, 0) << code;
    EXPECT_EQ(+request_->ResultValue, 0) << code;
    // A table without keys also gives ReturnCode 0 and ResultValue 0, so a caller can tell a
    // failed read from an empty one only by the final code and the message.
    EXPECT_EQ(+request_->FinalSqlCode, -1) << code;
    EXPECT_NE(Message().find("SQL Error"), std::string::npos) << code << ": " << Message();
  }
}

TEST_F(CatalogKeys, AReferencingTableOncePerConstraint) {
  SetTexts(u"Parent", u"tester");
  Rout(210);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  std::vector<TableRecord*> tables = Records<TableRecord>();
  // The table child has two constraints on parent and is listed twice. A caller that wants each
  // table once has to drop the duplicates itself.
  ASSERT_EQ(tables.size(), 2u);
  for (TableRecord* t : tables) {
    EXPECT_EQ(Text(t->Name), "child");
    EXPECT_EQ(Text(t->Owner), "tester");
    EXPECT_EQ(+t->NumColumns, 5);
    EXPECT_EQ(+t->TableId, TabidOf("child"));
  }
  SetTexts(u"child", u"tester");
  Rout(210);
  EXPECT_EQ(+request_->ResultValue, 0);
  EXPECT_EQ(+request_->ReturnCode, 0);
}

TEST_F(CatalogKeys, SynonymsAsCreateTexts) {
  Exec("create synonym parent_syn for parent");
  Exec("create private synonym mine for child");
  EXPECT_EQ(Synonym(u"parent_syn", u"tester"), u"create synonym 'tester'.parent_syn for 'tester'.parent");
  // The high half of the argument is not the table id.
  EXPECT_EQ(Synonym(u"mine", u"tester", 7), u"create private synonym 'tester'.mine for 'tester'.child");
  EXPECT_EQ(Synonym(u"parent", u"tester"), u"(null)") << "not a synonym";
  EXPECT_EQ(+request_->ReturnCode, 0);
}

TEST_F(CatalogKeys, ASynonymOfAnotherDatabaseOnAnotherServer) {
  Exec("create synonym remote for stock@ol_other:'owner1'.parts");
  EXPECT_EQ(Synonym(u"remote", u"tester"), u"create synonym 'tester'.remote for stock@ol_other:'owner1'.parts");
}

TEST_F(CatalogKeys, SynonymNamesThatAreNoNamesAreRefused) {
  Exec("create synonym parent_syn for parent");
  // The id is valid and stays set for all the cases, since SetTexts does not touch it, so each
  // refusal comes from the name or the owner alone.
  request_->SecondArgument = TabidOf("parent_syn");
  const struct {
    const char16_t* name;
    const char16_t* owner;
  } kRefused[] = {{u"parent_syn; drop table parent", u"tester"},
                  {u"parent_syn", u"te'ster"},
                  {u"1syn", u"tester"},
                  {u"parent_syn", u"tester x"}};
  for (const auto& c : kRefused) {
    SetTexts(c.name, c.owner);
    Rout(220);
    EXPECT_EQ(+request_->ReturnCode, 999) << qv::text::ToUtf8(c.name);
    EXPECT_EQ(+request_->ResultValue, 0);
  }
}

TEST_F(CatalogKeys, AnAnsiOwnerWithAQuoteIsDoubled) {
  Reopen("ansi", "with log mode ansi");
  Exec("create table parent (a integer)");
  Exec("create synonym parent_syn for parent");
  // The synonym belongs to tester, yet the text names o'neil: the owner in front of the synonym is
  // the one passed in, with its quote doubled, while the target's owner is the real one. In the
  // database that is not ANSI, an owner with a quote is refused with 999.
  EXPECT_EQ(Synonym(u"parent_syn", u"o'neil"), u"create synonym 'o''neil'.parent_syn for 'tester'.parent");
}

// The view's text is longer than one piece, has a blank where a piece ends and a semicolon at
// its end: it comes back whole, the semicolon a blank.
TEST_F(CatalogKeys, ALongViewComesBackWhole) {
  // This text has 62 characters, so the loop adds one 0 and stops at 63. The blank that starts the
  // next part is then character 64, the end of the first 64-byte piece, where trimming trailing
  // blanks would join two words. The last loop brings the text from 75 to 300 characters, so it
  // spans five pieces.
  std::string text = "create view wide (a, b) as select a, b from parent where a > 1";
  while (text.size() < 63) text += '0';
  text += " and b < 100";  // the blank is the last byte of the first piece
  while (text.size() < 300) text += " and c <> 'abc'";
  Exec(text + ";\n");
  SetTexts(u"wide", u"tester");
  Rout(97);
  ASSERT_EQ(+request_->ReturnCode, 0) << Message();
  EXPECT_EQ(qv::text::ToUtf8(ResultText()), text + " \n");
  SetTexts(u"none", u"tester");
  Rout(97);
  EXPECT_EQ(+request_->ResultValue, 0);
}

}  // namespace
