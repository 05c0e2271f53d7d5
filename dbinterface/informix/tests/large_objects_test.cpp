// SELECTBLOB and UPDATEBLOB through QV_DB_Rout: BYTE and TEXT through the locator and its
// regrowth, BLOB and CLOB through the client's large objects, the code-set paths of TEXT and
// CLOB, and the WHERE clause of an update.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "session.h"

namespace {

using Bytes = std::string;

// Gives each test a new docs database and wraps requests 121 and 120 as Update and Select. The
// Stored helpers read the data without the library's requests, so that a conversion wrong in both
// directions cannot cancel itself out.
class LargeObjects : public RequestTest {
 protected:
  void Open(const char16_t* dbparm, const char* options = "") {
    // The old session is ended before its database file is removed and made again. Both new rows
    // set only the id, so all their large columns start as NULL.
    if (request_->Session) Rout(4);
    std::filesystem::remove(root_ + "/ol_test/docs.sqlite");
    MakeDatabase("docs", options);
    Connect(u"docs", dbparm);
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    ASSERT_EQ(EsqlExecuteImmediate("create table files (id integer, doc byte, memo text, pic blob, note clob)"), 0);
    ASSERT_EQ(EsqlExecuteImmediate("insert into files (id) values (1)"), 0);
    ASSERT_EQ(EsqlExecuteImmediate("insert into files (id) values (2)"), 0);
  }
  void SetUp() override {
    RequestTest::SetUp();
    Open(u"");
    blobTag_ = HeapTagCreate(heap_);
  }
  // Values travel as a 4-byte length followed by the bytes. The length does not count itself: "x"
  // becomes a length of 1 and one byte, 5 bytes in all.
  static std::vector<unsigned char> Block(const Bytes& bytes) {
    std::vector<unsigned char> block(4 + bytes.size());
    LONG length = LONG(bytes.size());
    std::memcpy(block.data(), &length, 4);
    std::memcpy(block.data() + 4, bytes.data(), bytes.size());
    return block;
  }
  // The length counts bytes, not characters: "owned" has 5 characters and a length of 10.
  static std::vector<unsigned char> WideBlock(const std::u16string& text) {
    return Block(Bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  }
  RequestBlock* Update(const char16_t* column, std::vector<unsigned char>* value, const char16_t* where,
                       const char16_t* table = u"files") {
    // The request holds bare pointers, so the texts are kept in the fixture, where they outlive
    // the call.
    texts_ = {column, table, where};
    request_->ThirdArgument = texts_[0].data();
    request_->FourthArgument = texts_[1].data();
    request_->MainText = texts_[2].data();
    request_->SecondArgument = value ? INT64(reinterpret_cast<intptr_t>(value->data())) : 0;
    return Rout(121);
  }
  // The value read back, or nullopt-like "<null>" when the result is null.
  Bytes Select(const char16_t* column, const char16_t* rest, const char16_t* table = u"files") {
    texts_ = {column, table, rest};
    request_->ThirdArgument = texts_[0].data();
    request_->FourthArgument = texts_[1].data();
    request_->MainText = texts_[2].data();
    request_->FifthArgument = heap_;
    request_->BlobTag = blobTag_;
    Rout(120);
    // The result is the address of a block laid out as Block makes it, or 0 for null. A block of
    // length 0 gives an empty string, which the tests tell apart from "<null>".
    auto* block = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(request_->ResultValue));
    if (!block) return "<null>";
    LONG length;
    std::memcpy(&length, block, 4);
    return Bytes(reinterpret_cast<const char*>(block + 4), size_t(length));
  }
  static std::u16string Wide(const Bytes& bytes) {
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  }
  // The bytes the database holds for a TEXT or BYTE column of row 1.
  static Bytes StoredSimple(const char* column) {
    // The buffer is larger than any value the tests store, so one read is enough.
    std::vector<char> buffer(100000);
    ifx_loc_t locator = {};
    locator.loc_loctype = 1;
    locator.loc_buffer = buffer.data();
    locator.loc_bufsize = int32_t(buffer.size());
    EsqlBeginInputVars();
    EsqlBeginOutputVars();
    EsqlAddOutputVar(CLOCATORTYPE, &locator, sizeof locator, nullptr);
    std::string sql = std::string("select ") + column + " from files where id = 1";
    EXPECT_EQ(EsqlSelectInto(sql.c_str()), 0) << sql;
    // A negative size, which the locator uses for NULL, becomes 0 here; cast as it is, it would
    // ask for an enormous string.
    return Bytes(buffer.data(), size_t(std::max(locator.loc_size, 0)));
  }
  static Bytes StoredSmart(const char* column) {
    ifx_lo_t handle = {};
    EsqlBeginInputVars();
    EsqlBeginOutputVars();
    EsqlAddOutputVar(CFIXBINTYPE, handle.data, sizeof handle, nullptr);
    std::string sql = std::string("select ") + column + " from files where id = 1";
    EXPECT_EQ(EsqlSelectInto(sql.c_str()), 0) << sql;
    // The column holds only a handle; the bytes take a second step, opening the object and reading
    // from it.
    int error = 0;
    int fd = EsqlLoOpen(&handle, 4, &error);
    std::vector<char> buffer(100000);
    int n = fd >= 0 ? ifx_lo_read(fd, buffer.data(), int(buffer.size()), &error) : -1;
    EsqlLoClose(fd);
    return n >= 0 ? Bytes(buffer.data(), size_t(n)) : "<none>";
  }
  // Large objects the database keeps.
  long StoredObjects() {
    sqlite3* db = nullptr;
    // -1 remains when the file or the query fails, so a failure cannot pass for a count of 0.
    long count = -1;
    if (sqlite3_open_v2((root_ + "/ol_test/docs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM ifx_lo", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
      // The statement must be finalized before the close, which SQLite refuses while one is open.
      // Finalizing a null statement does nothing, so the failure path can share this line.
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
  }

  UINT64 blobTag_ = 0;
  std::vector<std::u16string> texts_;
};

Bytes Pattern(size_t size) {
  Bytes bytes(size, '\0');
  // The bytes run 3, 10, 17 and so on and repeat only after 256, since 7 is odd. A shifted piece
  // therefore shows, and so does a cut at a zero byte, the first of which is at index 219.
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
  return bytes;
}

TEST_F(LargeObjects, ByteValuesOfEverySizeThroughTheLocator) {
  // The sizes rise and fall on purpose. 70000 asks for a much larger buffer than the values before
  // it, and a small value after a large one must not bring back the old tail.
  for (size_t size : {1u, 2u, 1000u, 3u, 70000u, 1u}) {
    std::vector<unsigned char> value = Block(Pattern(size));
    EXPECT_EQ(Update(u"doc", &value, u"where id = 1")->ReturnCode, 0) << Message();
    EXPECT_EQ(request_->ResultValue, 1);
    EXPECT_EQ(Select(u"doc", u"from files where id = 1"), Pattern(size)) << size;
    EXPECT_EQ(request_->ReturnCode, 0) << Message();
    EXPECT_EQ(Rout(38)->ResultValue, 1);  // the row counted
  }
  // Empty and NULL values read as null, without an error.
  std::vector<unsigned char> empty = Block("");
  EXPECT_EQ(Update(u"doc", &empty, u"where id = 1")->ReturnCode, 0) << Message();
  EXPECT_EQ(Select(u"doc", u"from files where id = 1"), "<null>");
  EXPECT_EQ(request_->ReturnCode, 0);
  EXPECT_EQ(Select(u"doc", u"from files where id = 2"), "<null>");
  EXPECT_EQ(request_->ReturnCode, 0);
  // No row: the client's "no more rows".
  EXPECT_EQ(Select(u"doc", u"from files where id = 9"), "<null>");
  EXPECT_EQ(request_->FinalSqlCode, 100);
  EXPECT_EQ(Select(u"doc", u"from nowhere where id = 1"), "<null>");
  EXPECT_NE(Message().find("SQL Error -206"), std::string::npos) << Message();
}

TEST_F(LargeObjects, TextComesBackAsUtf16UnlessBinTxtBlob) {
  std::vector<unsigned char> value = WideBlock(u"plain text, a bit longer than one byte");
  ASSERT_EQ(Update(u"memo", &value, u"where id = 1")->ReturnCode, 0) << Message();
  Bytes back = Select(u"memo", u"from files where id = 1");
  // 38 characters come back as 76 bytes, although the database holds one byte for each.
  EXPECT_EQ(back.size(), 2 * std::u16string(u"plain text, a bit longer than one byte").size());
  EXPECT_EQ(Wide(back), u"plain text, a bit longer than one byte");
  EXPECT_EQ(StoredSimple("memo"), "plain text, a bit longer than one byte");
  Open(u"BinTxtBlob=1");
  // With BinTxtBlob the bytes pass unconverted in both directions. These are 11 bytes, an odd
  // number that could not be UTF-16.
  std::vector<unsigned char> raw = Block("raw \xe9 bytes");
  ASSERT_EQ(Update(u"memo", &raw, u"where id = 1")->ReturnCode, 0) << Message();
  EXPECT_EQ(Select(u"memo", u"from files where id = 1"), "raw \xe9 bytes");
  ASSERT_EQ(Update(u"note", &raw, u"where id = 1")->ReturnCode, 0) << Message();
  EXPECT_EQ(Select(u"note", u"from files where id = 1"), "raw \xe9 bytes");
}

TEST_F(LargeObjects, BlobAndClobRoundTrips) {
  // An empty BLOB is still an object and reads back as an empty value, unlike an empty BYTE, which
  // reads as null.
  for (size_t size : {1u, 5000u, 0u}) {
    std::vector<unsigned char> value = Block(Pattern(size));
    EXPECT_EQ(Update(u"pic", &value, u"where id = 1")->ReturnCode, 0) << Message();
    EXPECT_EQ(Select(u"pic", u"from files where id = 1"), Pattern(size)) << size;
    EXPECT_EQ(request_->ReturnCode, 0) << Message();
  }
  std::vector<unsigned char> text = WideBlock(u"a clob of some length");
  EXPECT_EQ(Update(u"note", &text, u"where id = 1")->ReturnCode, 0) << Message();
  EXPECT_EQ(Wide(Select(u"note", u"from files where id = 1")), u"a clob of some length");
  EXPECT_EQ(StoredSmart("note"), "a clob of some length");
  // A NULL large object reads as null without an error.
  EXPECT_EQ(Select(u"pic", u"from files where id = 2"), "<null>");
  EXPECT_EQ(request_->ReturnCode, 0);
}

TEST_F(LargeObjects, ANotNullBlobColumnTakesTheLargeObjectPath) {
  ASSERT_EQ(EsqlExecuteImmediate("create table pictures (id integer, pic blob not null)"), 0);
  // The column refuses NULL, so an empty large object has to exist before the row can be inserted.
  // Its descriptor can be closed first, because the insert needs only the handle.
  ifx_lo_create_spec_t* create = nullptr;
  ifx_lo_t handle = {};
  int error = 0;
  ASSERT_EQ(ifx_lo_def_create_spec(&create), 0);
  int fd = ifx_lo_create(create, 2, &handle, &error);
  ASSERT_GE(fd, 0);
  EsqlLoClose(fd);
  EsqlLoSpecFree(create);
  LONG id = 1;
  // Starting the input list drops earlier variables. The additions then follow the order of the
  // question marks.
  EsqlBeginInputVars();
  EsqlAddInputVar(CLONGTYPE, &id, 4, nullptr, nullptr);
  EsqlAddInputVar(CFIXBINTYPE, handle.data, sizeof handle, nullptr, "blob");
  ASSERT_EQ(EsqlExecuteStatic("insert into pictures values (?, ?)", nullptr), 0);
  LONG coltype = 0;
  EsqlBeginInputVars();
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CLONGTYPE, &coltype, 4, nullptr);
  ASSERT_EQ(EsqlSelectInto("select coltype from syscolumns where colname = 'pic' and "
                           "tabid = (select tabid from systables where tabname = 'pictures')"),
            0);
  // syscolumns adds 256 to the type of a NOT NULL column: 41 + 256 = 297. A comparison with the
  // bare type would miss this column.
  EXPECT_EQ(coltype, 297);
  std::vector<unsigned char> value = Block(Pattern(300));
  EXPECT_EQ(Update(u"pic", &value, u"where id = 1", u"pictures")->ReturnCode, 0) << Message();
  EXPECT_EQ(Select(u"pic", u"from pictures where id = 1", u"pictures"), Pattern(300));
}

TEST_F(LargeObjects, NonAsciiTextInEachCodeSetPath) {
  // The Euro sign is the single byte 80 in code page 1252 and three bytes in UTF-8; 8859-1 has
  // none, so the last text goes without it. The stored literals are split before the letter e
  // because it is a hex digit and would be taken into the escape.
  struct Case {
    const char16_t* dbparm;
    std::u16string text;
    Bytes stored;
  } cases[] = {
      {u"", u"Gr\u00fc\u00dfe \u20ac",
       "Gr\xfc\xdf"
       "e \x80"},
      {u"Client_Locale=en_us.utf8", u"Gr\u00fc\u00dfe \u20ac \u4e2d",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac \xe4\xb8\xad"},
      {u"Client_Locale=en_us.8859-1,STRbyCharset=1", u"Gr\u00fc\u00dfe",
       "Gr\xfc\xdf"
       "e"},
  };
  for (const Case& c : cases) {
    // The locale is part of the connect text, so each case needs a new connection.
    Open(c.dbparm);
    std::vector<unsigned char> value = WideBlock(c.text);
    ASSERT_EQ(Update(u"memo", &value, u"where id = 1")->ReturnCode, 0) << Message();
    ASSERT_EQ(Update(u"note", &value, u"where id = 1")->ReturnCode, 0) << Message();
    EXPECT_EQ(StoredSimple("memo"), c.stored);
    EXPECT_EQ(StoredSmart("note"), c.stored);
    EXPECT_EQ(Wide(Select(u"memo", u"from files where id = 1")), c.text);
    EXPECT_EQ(Wide(Select(u"note", u"from files where id = 1")), c.text);
  }
}

TEST_F(LargeObjects, TheWhereClauseOfAnUpdateInAnyForm) {
  // WHERE has to be found in any case, after a tab or line break, and with a bracket directly
  // behind it.
  struct Case {
    const char16_t* mainText;
    bool first, second;
  } cases[] = {
      {u"select doc from files where\tid = 1", true, false},
      {u"from files WHERE(id = 2)", false, true},
      {u"from files\r\nWhere\nid = 1", true, false},
      {u"from files", true, true},  // no WHERE at all: the whole column
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each round writes a different value. A row the update did not touch still holds an older
    // mark and so compares as false.
    Bytes mark = "round " + std::to_string(++round);
    std::vector<unsigned char> value = Block(mark);
    EXPECT_EQ(Update(u"doc", &value, c.mainText)->ReturnCode, 0) << Message();
    EXPECT_EQ(Select(u"doc", u"from files where id = 1") == mark, c.first) << round;
    EXPECT_EQ(Select(u"doc", u"from files where id = 2") == mark, c.second) << round;
  }
}

TEST_F(LargeObjects, AnUpdateOfNoRowAnswers100AndLeavesNoObject) {
  std::vector<unsigned char> value = Block("x");
  // The four columns cover both ways of storing: doc and memo go through the locator, pic and note
  // through large objects.
  for (const char16_t* column : {u"doc", u"memo", u"pic", u"note"}) {
    EXPECT_EQ(Update(column, &value, u"where id = 7")->ReturnCode, 3) << Message();
    EXPECT_EQ(request_->FinalSqlCode, 100);
    EXPECT_EQ(request_->ResultValue, 1);
  }
  // No row took the new objects of pic and note, so none may be left in the database.
  EXPECT_EQ(StoredObjects(), 0);
  EXPECT_EQ(Update(u"pic", &value, u"where id = 1")->ReturnCode, 0);
  EXPECT_EQ(StoredObjects(), 1);
  // A failed update leaves no object either.
  EXPECT_NE(Update(u"pic", &value, u"where nothing = 1")->ReturnCode, 0);
  // The object counted here belongs to row 1 and must survive the failed update.
  EXPECT_EQ(StoredObjects(), 1);
}

TEST_F(LargeObjects, TheColumnsTableAndOwnerInAnAnsiDatabase) {
  Open(u"", "with log mode ansi");
  std::vector<unsigned char> text = WideBlock(u"owned");
  // owner.table, a bare table with the login's owner, and a bare table without one.
  EXPECT_EQ(Update(u"note", &text, u"where id = 1", u"tester.files")->ReturnCode, 0) << Message();
  EXPECT_EQ(Wide(Select(u"note", u"from tester.files where id = 1", u"tester.files")), u"owned");
  std::u16string user = u"tester";
  request_->LogId = user.data();
  // Column and table in capitals must still find the lower-case names of the catalog.
  EXPECT_EQ(Wide(Select(u"NOTE", u"from files where id = 1", u"FILES")), u"owned");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  // The pointer leads to a local string, and TearDown still sends a request after that string is
  // gone.
  request_->LogId = nullptr;
  EXPECT_EQ(Wide(Select(u"note", u"from files where id = 1")), u"owned");
  // With an empty table argument, only the FROM clause names the table.
  EXPECT_EQ(Wide(Select(u"note", u"from files where id = 1", u"")), u"owned");
  Rout(1);
}

}  // namespace
