/*
 * Sends option texts through SetDbParm, which runs request 35, and checks what reaches the session
 * block, the request record and the login block. Most tests read the fields straight after that
 * call and fetch request_->Session anew once another text is sent. One test changes options on an
 * existing session through request 170. Others compare allocation counts around a second session
 * or make allocations fail. The stopped clock and the forced failures reach beyond the fixture, so
 * those tests switch them back themselves.
 */
#include <string>

#include "codeset.h"
#include "fixture.h"
#include "session.h"
#include "win32/memory.h"
#include "win32/msgbox.h"

namespace {

using DbParm = RequestTest;

// The login block's fields have a fixed width, so strnlen stops at that width and a field without
// a terminator cannot run on into the next one.
std::string Field(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

TEST_F(DbParm, AnEmptyTextGivesTheDefaults) {
  SetDbParm(u"");
  SessionBlock* s = request_->Session;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->OJSyntax, 1);
  // -1 means that no keyword was given, which keeps it apart from an explicit StmtCache=0.
  EXPECT_EQ(s->StmtCache, -1);
  EXPECT_EQ(std::u16string(s->CatalogOwner), u"informix");
  EXPECT_EQ(request_->QuoteOwner, 1);
  EXPECT_EQ(s->StatementCapacity, 66536);
  EXPECT_EQ(s->ColumnSlotSize, 120);
  // The pointer leads into the session block itself, so a block copied byte by byte would still
  // point at the old one.
  EXPECT_EQ(s->OutputDescriptorPointer, &s->OutputDescriptor);
  EXPECT_NE(s->StatementBuffer, nullptr);
  const auto* image = reinterpret_cast<const unsigned char*>(&s->LoginBlock);
  EXPECT_TRUE(std::all_of(image, image + sizeof(ifx_login_t), [](unsigned char b) { return b == 0; }));
}

TEST_F(DbParm, EveryKeyword) {
  // Values come quoted and bare, and as 1 or Yes. DecimalSeparator=',' puts the list's own
  // separator inside quotes, where it must not end the value. The unknown keyword at the end must
  // not disturb the ones before it.
  SetDbParm(
      u"Scroll=1,DISABLEBIND=1,DATETIMEALLOWED=Yes,DbGetTime=30,OJSyntax='QV',TrimSpaces=1,"
      u"NoRuntimeTrimSpaces=1,BinTxtBlob=1,StmtCache=0,GenerateEqualsNull=1,Async=1,OnlineIndex=1,"
      u"QVCatalogOwner='dbo',EncryptionPass='pass',Hint='the hint',DecimalSeparator=',',"
      u"ConnectSafe=1,STRbyCharset=1,Client_Locale='en_us.8859-1',DB_Locale='de_de.8859-1',unknown=5");
  SessionBlock* s = request_->Session;
  EXPECT_EQ(s->Scroll, 1);
  // DISABLEBIND is kept as one bit of SessionFlags, unlike the other keywords here, which have
  // fields of their own.
  EXPECT_TRUE(s->SessionFlags & SESSION_DISABLEBIND);
  EXPECT_EQ(s->DATETIMEALLOWED, 1);
  EXPECT_EQ(s->DbGetTime, 30);
  EXPECT_EQ(s->OJSyntax, 0);
  EXPECT_EQ(s->TrimSpaces, 1);
  EXPECT_EQ(s->NoRuntimeTrimSpaces, 1);
  EXPECT_EQ(s->BinTxtBlob, 1);
  EXPECT_EQ(s->StmtCache, 0);
  EXPECT_EQ(request_->GenerateEqualsNull, 1);
  EXPECT_EQ(s->Async, 1);
  EXPECT_EQ(s->OnlineIndex, 1);
  EXPECT_EQ(std::u16string(s->CatalogOwner), u"dbo");
  EXPECT_EQ(std::u16string(s->EncryptionPass), u"pass");
  EXPECT_EQ(std::u16string(s->Hint), u"the hint");
  EXPECT_EQ(Load<WCHAR>(request_->DecimalSeparator), u',');
  EXPECT_EQ(s->ConnectSafe, 1);
  EXPECT_EQ(s->STRbyCharset, 1);
  EXPECT_STREQ(s->ClientLocale, "en_us.8859-1");
  EXPECT_STREQ(s->DbLocale, "de_de.8859-1");
  EXPECT_EQ(s->UnicodeMode, 0);
  ASSERT_NE(s->Converter, nullptr);
  EXPECT_EQ(s->Converter->UseGls, 1);
  // The code set is what follows the full stop in Client_Locale: en_us.8859-1 gives 8859-1.
  EXPECT_STREQ(s->Converter->ClientCodeSet, "8859-1");
  EXPECT_STREQ(s->Converter->UnicodeCodeSet, "unicode");
}

TEST_F(DbParm, ValuesOutsideTheirRulesAreIgnored) {
  // Each value here is refused and leaves its field as an empty text would: an unknown join style,
  // a zero time, a separator that is not accepted, and empty strings.
  SetDbParm(u"OJSyntax=Oracle,DbGetTime=0,DecimalSeparator=';',QVCatalogOwner='',EncryptionPass=''");
  SessionBlock* s = request_->Session;
  EXPECT_EQ(s->OJSyntax, 1);
  EXPECT_EQ(s->DbGetTime, 0);
  EXPECT_EQ(Load<WCHAR>(request_->DecimalSeparator), 0);
  EXPECT_EQ(std::u16string(s->CatalogOwner), u"informix");
  EXPECT_EQ(s->EncryptionPass, nullptr);
  // Repeated keywords are applied from left to right. DbGetTime takes 5 and then ignores the 0,
  // while Scroll takes 0 and then 2.
  SetDbParm(u"OJSyntax=ansi,DbGetTime=5,DbGetTime=0,Scroll=0,Scroll=2");
  EXPECT_EQ(request_->Session->OJSyntax, 1);
  EXPECT_EQ(request_->Session->DbGetTime, 5) << "a later 0 keeps the value";
  EXPECT_EQ(request_->Session->Scroll, 2) << "the last value counts";
}

TEST_F(DbParm, LoginBlockImage) {
  // The width is the longest accepted value plus its terminator, 18 + 1 = 19 and 128 + 1 = 129.
  // The service field ends at 1195 + 19 = 1214, where the protocol field begins, so an overrun
  // would spoil its neighbour.
  struct Case {
    const char16_t* keyword;
    size_t most;
    size_t offset, width;
  } cases[] = {{u"INET_SERVICE", 18, 1195, 19}, {u"INET_PROTOCOL", 18, 1214, 19}, {u"INET_DBPATH", 128, 19, 129}};
  for (const Case& c : cases) {
    // One character too many drops the whole value; it is not cut to fit.
    for (size_t length : {c.most, c.most + 1}) {
      std::u16string value(length, u'x');
      std::u16string text = std::u16string(c.keyword) + u"=" + value;
      SetDbParm(text.c_str());
      const char* field = reinterpret_cast<const char*>(&request_->Session->LoginBlock) + c.offset;
      EXPECT_EQ(Field(field, c.width), length == c.most ? std::string(length, 'x') : "")
          << qv::text::ToUtf8(c.keyword) << " " << length;
    }
  }
  SetDbParm(u"DelimitIdentifier=No");
  // Comparing three bytes takes in the terminator. The explicit length keeps the zero that a plain
  // literal would lose.
  EXPECT_EQ(std::string(request_->Session->LoginBlock.DelimIdent, 3), std::string("NO\0", 3));
  EXPECT_EQ(request_->QuoteOwner, 1);
  SetDbParm(u"DelimitIdentifier=Yes");
  EXPECT_EQ(std::string(request_->Session->LoginBlock.DelimIdent), "YES");
  EXPECT_EQ(request_->QuoteOwner, 0);
}

TEST_F(DbParm, CatalogOwnerLimit) {
  // 128 characters are accepted; 129 leave the default owner in place.
  for (size_t length : {128u, 129u}) {
    std::u16string text = u"QVCatalogOwner=" + std::u16string(length, u'o');
    SetDbParm(text.c_str());
    EXPECT_EQ(std::u16string(request_->Session->CatalogOwner), length == 128 ? std::u16string(128, u'o') : u"informix");
  }
}

TEST_F(DbParm, LocaleRules) {
  // Without DB_Locale the database locale follows the client's. The UTF8 and 57372 code sets turn
  // UnicodeMode on, and that overrides STRbyCharset: the first row asks for 1 and gets 0, the
  // third keeps its 1.
  struct Case {
    const char16_t* dbparm;
    const char* client;
    const char* db;
    LONG unicode, strByCharset;
  } cases[] = {
      {u"Client_Locale=en_us.UTF8,STRbyCharset=1", "en_us.UTF8", "en_us.UTF8", 1, 0},
      {u"Client_Locale=zh_cn.57372", "zh_cn.57372", "zh_cn.57372", 1, 0},
      {u"Client_Locale=en_us.8859-1,STRbyCharset=1", "en_us.8859-1", "en_us.8859-1", 0, 1},
      {u"Client_Locale=en_us", "en_us", "en_us", 0, 0},
  };
  for (const Case& c : cases) {
    SetDbParm(c.dbparm);
    SessionBlock* s = request_->Session;
    EXPECT_STREQ(s->ClientLocale, c.client);
    EXPECT_STREQ(s->DbLocale, c.db);
    EXPECT_EQ(s->UnicodeMode, c.unicode) << c.client;
    EXPECT_EQ(s->STRbyCharset, c.strByCharset) << c.client;
  }
  SetDbParm(u"STRbyCharset=1");
  EXPECT_STREQ(request_->Session->Converter->ClientCodeSet, "1252") << "a locale without a full stop";
}

TEST_F(DbParm, StatementAndCursorNames) {
  // The names carry the tick: hold the clock still while they are made and read back.
  qv::clock::SetManual(0x5A3C9E17u, 1700000000000);
  SetDbParm(u"");
  SessionBlock* s = request_->Session;
  const char* names[] = {s->CursorNameA,    s->CursorNameB,    s->CursorNameC,
                         s->StatementNameB, s->StatementNameC, s->StatementNameA};
  // The prefix is "qv" and the tick in unpadded lower-case hex, so a tick of 0x5A3C9E17 gives
  // qv5a3c9e17. What follows it is the counter, also in hex.
  std::string tick = "qv" + [] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(GetTickCount()));
    return std::string(hex);
  }();
  // Zero stands for no name seen yet. The first counter is only the starting point, so names made
  // by earlier tests do not matter.
  unsigned long previous = 0;
  for (const char* name : names) {
    ASSERT_EQ(std::string(name).rfind(tick, 0), 0u) << name;
    unsigned long counter = std::stoul(std::string(name).substr(tick.size()), nullptr, 16);
    if (previous) {
      EXPECT_EQ(counter, previous + 1) << "made in the order A, B, C, statement B, C, A";
    }
    previous = counter;
  }
  qv::clock::SetReal();
}

TEST_F(DbParm, ChangeAppliesTheRunTimeSetAtOnce) {
  *EsqlSqlCode() = 0;
  SetDbParm(u"StmtCache=1");
  EXPECT_EQ(request_->Session->StmtCache, 1);
  EXPECT_EQ(*EsqlSqlCode(), 0) << "nothing runs before the connect";
  // The SQL code was set to 0 above, so a nonzero code after request 170 can only come from a
  // statement this request ran.
  QvList* list = OpenDbParmList(u"StmtCache=0,OJSyntax=QV,TrimSpaces=1,Async=1");
  request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(list));
  Rout(170);
  EXPECT_EQ(request_->Session->StmtCache, 0);
  EXPECT_EQ(request_->Session->OJSyntax, 0);
  EXPECT_EQ(request_->Session->TrimSpaces, 1);
  EXPECT_EQ(request_->Session->Async, 0) << "connect-time keywords are not changed";
  EXPECT_NE(*EsqlSqlCode(), 0) << "the statement ran, without a connection to run on";
  EXPECT_EQ(request_->ReturnCode, 0) << "the statement's outcome is not examined";
  CloseDbParmList(list);
  // The list is closed by now, so its address must not be passed again. The last call covers a
  // request without a list.
  request_->SecondArgument = 0;
  Rout(170);
}

TEST_F(DbParm, ANewSessionGivesBackTheOldStatementBufferAndConverter) {
  // The first session's allocations belong to the baseline; equal counts after the second call
  // show that the replaced ones were released.
  SetDbParm(u"");
  size_t blocks = qv::memory::LiveBlocks();
  long host = qv::host::LiveAllocations();
  SetDbParm(u"");
  EXPECT_EQ(qv::memory::LiveBlocks(), blocks);
  EXPECT_EQ(qv::host::LiveAllocations(), host);
}

TEST_F(DbParm, WithoutAStatementBufferTheSessionRefusesWhatNeedsIt) {
  qv::msgbox::Recorder boxes;
  qv::memory::FailAllocations(0, 1);
  SetDbParm(u"OJSyntax=QV");
  // Failures are lifted at once, so the refusals below come from the missing buffer and not from a
  // new shortage of memory.
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(request_->ReturnCode, 999);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"Not Enough Memory To Load QV Interface To Informix");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Load Error");
  EXPECT_EQ(boxes.Boxes()[0].type & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
  ASSERT_NE(request_->Session, nullptr);
  EXPECT_EQ(request_->Session->OJSyntax, 0) << "no defaults and no keywords were applied";
  // Request 94 answers with the catalog owner and 273 writes into the statement buffer, so neither
  // may go on with this session.
  for (DWORD code : {94u, 273u}) {
    Rout(code);
    EXPECT_EQ(request_->ReturnCode, 999) << code;
    EXPECT_EQ(request_->ResultValue, 0) << code;
  }
}

}  // namespace
