/*
 * Sends numbered requests through the interface's single entry point and checks the return code,
 * the message and the session left behind. A request block carries the input as bare pointers to
 * strings the fixture holds; a connect hangs a session on it and a disconnect takes the session
 * away. Between requests the tests run SQL directly on the current connection, which proves from
 * the outside what a request did to it. The codes used most are 3 to connect, 4 to disconnect, 58
 * to begin, 1 to commit and 6 to roll back.
 */
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "fixture.h"
#include "session.h"
#include "win32/msgbox.h"

namespace {

using Connecting = RequestTest;

TEST_F(Connecting, ConnectsCommitsRollsBackAndDisconnects) {
  MakeDatabase("shop", "with log");
  Connect(u"shop");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  // The pointer is kept for its value: after the disconnect it is used to rebuild the connection's
  // name, not to read the session.
  SessionBlock* session = request_->Session;
  ASSERT_NE(session->ConnectionName, nullptr);
  // The name is "QV" and the session's address cut to a LONG, in decimal, so it can carry a minus
  // sign. The test has to make the same cut.
  EXPECT_EQ(std::string(session->ConnectionName), "QV" + std::to_string(LONG(reinterpret_cast<uintptr_t>(session))));
  EXPECT_TRUE(session->SessionFlags & SESSION_LOGGED);
  EXPECT_EQ(session->ServerKind, 1);
  EXPECT_EQ(session->ServerMajor, 14);
  EXPECT_EQ(session->ServerMinor, 1);
  EXPECT_FALSE(session->SessionFlags & SESSION_NOT_DYNAMIC);
  EXPECT_GE(request_->ConnectionCount, 1);
  // Nineteen characters are the longest password accepted, so the whole of it has to be wiped once
  // the connect is done.
  EXPECT_EQ(std::string(EsqlLoginBlock()->Pass, 19), std::string(19, '\0')) << "login block cleared";

  Rout(58);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  // The statement goes straight to the current connection and so falls inside the transaction that
  // request 58 opened.
  ASSERT_EQ(EsqlExecuteImmediate("insert into items values(1, 'kept')"), 0);
  Rout(1);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  Rout(58);
  ASSERT_EQ(EsqlExecuteImmediate("insert into items values(2, 'dropped')"), 0);
  Rout(6);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  Rout(1);
  EXPECT_EQ(request_->ReturnCode, 0) << "COMMIT outside a transaction (-255) is tolerated";
  Rout(6);
  EXPECT_EQ(request_->ReturnCode, 0) << "ROLLBACK outside a transaction (-255) is tolerated";
  Rout(58);
  // The second BEGIN meets an open transaction. Unlike -255 at commit and rollback, its code is
  // passed on.
  Rout(58);
  EXPECT_EQ(request_->ReturnCode, -535) << "BEGIN reports every code";
  // Ends the transaction still open from the first of the two BEGINs before the count and the
  // disconnect.
  Rout(6);

  // The output variables are a list in the library: it is started afresh, then filled, and the
  // next select writes into it.
  EsqlBeginOutputVars();
  int count = 0;
  EsqlAddOutputVar(CINTTYPE, &count, sizeof count, nullptr);
  ASSERT_EQ(EsqlSelectInto("select count(*) from items"), 0);
  // Row 1 was committed and row 2 rolled back, so one row is left.
  EXPECT_EQ(count, 1);

  Rout(4);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(request_->Session, nullptr);
  // Switching to the old name has to fail, which shows that the connection itself was closed and
  // not just the session freed.
  EXPECT_NE(EsqlSetConnection(0, ("QV" + std::to_string(LONG(reinterpret_cast<uintptr_t>(session)))).c_str(), 0), 0);
}

TEST_F(Connecting, ServerErrorsCarryTheServerText) {
  Connect(u"nowhere");
  EXPECT_EQ(request_->ReturnCode, -329);
  // The server's own code stands in ReturnCode, while FinalSqlCode reports plain failure as -1.
  EXPECT_EQ(request_->FinalSqlCode, -1);
  EXPECT_EQ(
      Message(),
      "SQL Error -329 : Database not found or no system permission. ISAM Error -111: ISAM error: no record found. ");
}

TEST_F(Connecting, AFailedConnectLeavesTheSessionUsable) {
  Connect(u"shop");
  EXPECT_EQ(request_->ReturnCode, -329);
  // The session outlives the failed connect, but without a name. That null marks it as not
  // connected.
  EXPECT_EQ(request_->Session->ConnectionName, nullptr);
  MakeDatabase("shop", "with log");
  // The same request is repeated on the same session with the server and database names Connect
  // stored before.
  Rout(3);
  EXPECT_EQ(request_->ReturnCode, 0) << "a retry is not refused by a switch to no connection: " << Message();
  Rout(4);
  EXPECT_EQ(request_->Session, nullptr);
}

TEST_F(Connecting, TheFirstPercentSOfTheTemplateTakesTheParameterAndLineFeedsBecomeBlanks) {
  struct Case {
    const char16_t* server;
    // The parameter is the part after the @, so "far" doesn't appear in the message.
    const char* message;
  } cases[] = {{u"far@nosuch", "SQL Error -908 : Attempt to connect to database server (nosuch) failed. "},
               {u"@two\nlines", "SQL Error -908 : Attempt to connect to database server (two lines) failed. "}};
  for (const Case& c : cases) {
    SetDbParm(u"");
    server_ = c.server;
    request_->ServerName = server_.data();
    Rout(3);
    EXPECT_EQ(request_->ReturnCode, -908);
    EXPECT_EQ(Message(), c.message);
    // An emptied sqlerrm keeps this parameter from turning up in the message of a later error.
    EXPECT_EQ(EsqlSqlca()->sqlerrm[0], 0) << "the parameter is used up";
  }
}

TEST_F(Connecting, TargetRules) {
  MakeDatabase("shop", "with log");
  struct Case {
    const char16_t *server, *database;
    LONG returnCode;
  } cases[] = {
      {u"ol_test", u"", 0},               // "@ol_test", the name in the host field
      {u"somehost@ol_test", u"", 0},      // "@ol_test"
      {u"somehost@ol_test", u"shop", 0},  // "shop", the server through the login block
      {u"ol_test", u"shop", 0},
      {u"", u"", 0},                             // no CONNECT at all
      {u"a234567890123456789@ol_test", u"", 0},  // host of 19 characters still fits
  };
  for (const Case& c : cases) {
    SetDbParm(u"");
    server_ = c.server;
    database_ = c.database;
    request_->ServerName = server_.data();
    request_->Database = database_.data();
    Rout(3);
    EXPECT_EQ(request_->ReturnCode, c.returnCode) << qv::text::ToUtf8(c.server) << " " << Message();
    // Each round ends its session, so the next row is decided by its own names and not by a
    // connection left open.
    Rout(4);
  }
}

TEST_F(Connecting, AServerPartOfTwentyCharactersIsNotCopied) {
  MakeDatabase("shop", "with log");
  SetDbParm(u"");
  // One character more than the longest part that fits. The connect still succeeds although there
  // is no such server, which shows that the name was left out rather than cut.
  server_ = u"host@a2345678901234567890";  // the server field keeps the client's own: the default server
  database_ = u"shop";
  request_->ServerName = server_.data();
  request_->Database = database_.data();
  Rout(3);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
}

TEST_F(Connecting, NoTargetStillCountsTheSession) {
  SetDbParm(u"");
  request_->ServerName = nullptr;
  // With this set, the work after a connect runs even though there was no target, and the count
  // gets filled.
  Store(request_->PostConnectAlways, LONG(1));
  Rout(3);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  INT64 counted = request_->ConnectionCount;
  EXPECT_GE(counted, 1);
}

TEST_F(Connecting, UserOrPasswordOverNineteenCharactersIsRefused) {
  MakeDatabase("shop", "with log");
  // Twenty characters, one past the limit.
  std::u16string longText = u"abcdefghij0123456789";
  for (bool user : {true, false}) {
    SetDbParm(u"");
    (user ? request_->LogId : request_->LogPassword) = longText.data();
    server_ = u"ol_test";
    database_ = u"shop";
    request_->ServerName = server_.data();
    request_->Database = database_.data();
    Rout(3);
    // 999 is the interface's own refusal, given before any CONNECT; hence the session without a
    // connection name below.
    EXPECT_EQ(request_->ReturnCode, 999) << user;
    EXPECT_EQ(request_->Session->ConnectionName, nullptr) << "no CONNECT";
    EXPECT_EQ(Message().find("abcdefghij"), std::string::npos) << "never the text itself";
    request_->LogId = request_->LogPassword = nullptr;
    Rout(4);
  }
}

// The kind is read at connect and then answered by requests: 101 for ANSI, 132 for logged. An ANSI
// database counts as logged too.
TEST_F(Connecting, WarningBytesGiveTheDatabaseKind) {
  struct Case {
    const char* name;
    const char* options;
    bool logged, ansi;
  } cases[] = {
      {"plain", "", false, false}, {"logged", "with log", true, false}, {"ansi", "with log mode ansi", true, true}};
  for (const Case& c : cases) {
    MakeDatabase(c.name, c.options);
    std::u16string name = qv::text::FromUtf8(c.name);
    Connect(name.c_str(), u"");
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    EXPECT_EQ(bool(request_->Session->SessionFlags & SESSION_LOGGED), c.logged) << c.name;
    EXPECT_EQ(Rout(101)->ResultValue, c.ansi ? 1 : 0) << c.name;
    EXPECT_EQ(Rout(132)->ResultValue, c.logged ? 1 : 0) << c.name;
    // The answer to 126 doesn't depend on the kind of database.
    EXPECT_EQ(Rout(126)->ResultValue, 16) << c.name;
    Rout(58);
    // A database without a log would refuse BEGIN, and an ANSI one is in a transaction at all
    // times, so the request succeeds there without sending the statement.
    EXPECT_EQ(request_->ReturnCode, 0) << "BEGIN only where logged and not ANSI: " << c.name;
    Rout(6);
    Rout(4);
  }
}

TEST_F(Connecting, OldServersDropEncryption) {
  // Has to be set before the connect, which reads the version: "9.40.UC1" gives major 9 and minor
  // 4, the first digit after the dot.
  qv::settings::Override("InformixVersion", "9.40.UC1");
  MakeDatabase("old", "with log");
  qv::msgbox::Recorder boxes;
  // The options are given on purpose; after the connect the session must have dropped all three,
  // because this server is too old for them.
  Connect(u"old", u"EncryptionPass='secret',Hint=h,OnlineIndex=1");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(request_->Session->ServerMajor, 9);
  EXPECT_EQ(request_->Session->ServerMinor, 4);
  EXPECT_EQ(request_->Session->EncryptionPass, nullptr);
  EXPECT_EQ(request_->Session->Hint, nullptr);
  EXPECT_EQ(request_->Session->OnlineIndex, 0);
  EXPECT_TRUE(boxes.Boxes().empty()) << "the warning is the painter's only";
}

TEST_F(Connecting, ConnectAndDisconnectLeaveNoAllocationBehind) {
  MakeDatabase("shop", "with log");
  // Both counts are taken after the database is made, so they measure the connect and disconnect
  // alone.
  long host = qv::host::LiveAllocations();
  size_t global = qv::memory::LiveBlocks();
  // Locales and character options are included so that what they allocate has to be given back as
  // well.
  Connect(u"shop", u"Client_Locale=en_us.8859-1,DB_Locale=en_us.819,STRbyCharset=1,ConnectSafe=1");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  // The locales reach the client library through its environment.
  EXPECT_STREQ(EsqlGetEnv("CLIENT_LOCALE"), "en_us.8859-1");
  EXPECT_STREQ(EsqlGetEnv("DB_LOCALE"), "en_us.819");
  Rout(4);
  EXPECT_EQ(qv::host::LiveAllocations(), host);
  EXPECT_EQ(qv::memory::LiveBlocks(), global);
}

TEST_F(Connecting, IsolationAndStatementCacheRunWithoutError) {
  MakeDatabase("shop", "with log");
  // The lock text is the isolation level the connect sets; it has to be on the request before
  // Connect runs.
  std::u16string lock = u"Dirty Read";
  request_->Lock = lock.data();
  Connect(u"shop", u"StmtCache=1,EncryptionPass=pw");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(request_->Session->StmtCache, 1);
}

TEST_F(Connecting, KeepConnectionFreesTheSessionButNotTheConnection) {
  MakeDatabase("shop", "with log");
  Connect(u"shop");
  // A copy, because request 4 frees the session and the name with it.
  std::string name = request_->Session->ConnectionName;
  Store(request_->KeepConnection, INT64(1));
  Rout(4);
  EXPECT_EQ(request_->Session, nullptr);
  EXPECT_EQ(EsqlSetConnection(0, name.c_str(), 0), 0) << "still open";
  // Nothing else closes the kept connection, so the test does it itself.
  EXPECT_EQ(EsqlDisconnect(0, name.c_str(), 0, 0), 0);
}

TEST_F(Connecting, SwitchingAndDormantConnections) {
  MakeDatabase("shop", "with log");
  MakeDatabase("second", "with log");
  RequestBlock first;
  Connect(u"shop");
  // The block is copied whole and the original zeroed, so the first session moves to the copy and
  // isn't shared. After that the heap has to be set again, or the second connect would have none.
  std::memcpy(&first, request_.get(), sizeof first);  // the first transaction object
  std::memset(request_.get(), 0, sizeof(RequestBlock));
  request_->RequestHeap = heap_;
  Connect(u"second");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();

  first.FunctionCode = 29;  // any request makes its own connection current again
  QV_DB_Rout(&first);
  EXPECT_EQ(first.ReturnCode, 0);
  // The table is made in shop alone and serves below as a mark of which database is current.
  ASSERT_EQ(EsqlExecuteImmediate("create table only_shop(a integer)"), 0) << "shop is current";

  Rout(343);  // dormant: forgets the current connection, so the switch below issues SET CONNECTION
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  Rout(342);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  // -206 says the table is unknown, so the switch away from shop did take place.
  EXPECT_EQ(EsqlExecuteImmediate("select a from only_shop"), -206) << "second is current";

  // The moved block is a local of this test, which therefore has to end its session.
  first.FunctionCode = 4;
  QV_DB_Rout(&first);
  EXPECT_EQ(first.Session, nullptr);
}

TEST_F(Connecting, ClonedSessionsShareTheConnectionAndNeverEndIt) {
  MakeDatabase("shop", "with log");
  Connect(u"shop");
  RequestBlock clone;
  std::memset(&clone, 0, sizeof clone);
  clone.RequestHeap = heap_;
  // The clone request finds its source by the address of the source's request block, passed as a
  // number.
  clone.SecondArgument = INT64(reinterpret_cast<intptr_t>(request_.get()));
  clone.FunctionCode = 116;
  QV_DB_Rout(&clone);
  ASSERT_NE(clone.Session, nullptr);
  EXPECT_TRUE(clone.Session->SessionFlags & SESSION_CLONED);
  EXPECT_FALSE(clone.Session->SessionFlags & SESSION_LOGGED) << "a clone never commits";
  // Compares the pointers: the clone borrows the source's name and doesn't hold a copy.
  EXPECT_EQ(clone.Session->ConnectionName, request_->Session->ConnectionName);
  EXPECT_NE(clone.Session->StatementBuffer, request_->Session->StatementBuffer);
  // Cursor names have to differ because both sessions declare their cursors on one connection.
  EXPECT_STRNE(clone.Session->CursorNameA, request_->Session->CursorNameA);
  clone.FunctionCode = 4;
  QV_DB_Rout(&clone);
  EXPECT_EQ(clone.Session, nullptr);
  Rout(1);
  // A commit with no transaction open is tolerated, so the zero means that the connection is still
  // there.
  EXPECT_EQ(request_->ReturnCode, 0) << "the source's connection lives on: " << Message();
}

TEST_F(Connecting, CurrentUserFillsAnEmptyLogIdOnly) {
  MakeDatabase("shop", "with log");
  Connect(u"shop");
  Rout(171);
  ASSERT_NE(request_->LogId, nullptr);
  EXPECT_EQ(std::u16string(request_->LogId), u"tester");
  // Request 299 answers whether the log id is the administrator's: 0 for "tester", 1 for
  // "Informix" in spite of its capital letter.
  EXPECT_EQ(Rout(299)->ResultValue, 0);
  std::u16string dba = u"Informix";
  request_->LogId = dba.data();
  Rout(268);
  // Compares pointers, so the caller's own string has to stay in place and not be replaced by an
  // equal one.
  EXPECT_EQ(request_->LogId, dba.data());
  EXPECT_EQ(Rout(299)->ResultValue, 1);
}

TEST_F(Connecting, StoredConnectionValues) {
  MakeDatabase("shop", "with log");
  // Server and database are found by position among the nine values, the database second and the
  // server eighth; the request itself names neither.
  QvStoredConnection stored{{u"one", u"shop", u"three", u"", u"", u"", u"", u"ol_test", u""}};
  SetDbParm(u"");
  Store(request_->StoredConnectionHandle, UINT64(reinterpret_cast<uintptr_t>(&stored)));
  request_->UseStoredConnection = 1;
  Rout(3);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_TRUE(request_->Session->SessionFlags & SESSION_LOGGED) << "the stored database was opened";
}

// A password written as %{{name}}% is looked up in the secrets file. The server here accepts a
// single user and password, so the return code tells which text was sent.
class MarkedPasswords : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    MakeDatabase("shop", "with log");
    secrets_ = root_ + "/secrets";
    // The second value has twenty characters, one more than a password may have.
    std::ofstream(secrets_) << "sales = s3cret\nlong = 12345678901234567890\n";
    // Readable by its owner alone, as a file of passwords should be.
    chmod(secrets_.c_str(), 0600);
    qv::settings::Override("QvopsSecretsFile", secrets_);
    // Only this user, with the password the secrets file holds, may connect.
    qv::settings::Override("InformixUsers", "ol_test:tester:73616c74:" + std::string(kHash));
  }
  void ConnectAs(const char16_t* password) {
    SetDbParm(u"");
    password_ = password;
    user_ = u"tester";
    request_->LogPassword = password_.data();
    request_->LogId = user_.data();
    server_ = u"ol_test";
    database_ = u"shop";
    request_->ServerName = server_.data();
    request_->Database = database_.data();
    Rout(3);
  }
  // PBKDF2-HMAC-SHA256 of "s3cret" with the salt "salt", 10000 rounds.
  static constexpr const char* kHash = "c488b75bbe9e2c2e02dda5805e4647a3ae181da8d9aae95c3193cb411cbe254c";
  std::string secrets_;
  std::u16string password_, user_;
};

TEST_F(MarkedPasswords, AMarkedPasswordIsResolvedAndAPlainOneUsedAsTyped) {
  ConnectAs(u"%{{sales}}%");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  Rout(4);
  ConnectAs(u"s3cret");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  Rout(4);
  ConnectAs(u"%{{unknown}}%");
  // The marked text itself goes to the server, which answers with an ordinary login error.
  EXPECT_EQ(request_->ReturnCode, -951) << "unresolved: used as typed";
  EXPECT_EQ(Message().find("s3cret"), std::string::npos);
  Rout(4);
  ConnectAs(u"%{{long}}%");
  // The length is checked after the lookup: the marked text is short enough, but the value behind
  // it isn't.
  EXPECT_EQ(request_->ReturnCode, 999) << "a resolved password over 19 characters is not cut";
  EXPECT_EQ(request_->Session->ConnectionName, nullptr);
  EXPECT_EQ(Message().find("1234"), std::string::npos);
}

TEST_F(MarkedPasswords, WithVerificationOnAnUnsignedSystemLibraryIsNotUsed) {
  // Holds the library loaded for the length of the test, so the check meets a loaded module; the
  // reference is given back at the end.
  HMODULE runtime = LoadLibraryW(u"qvrun.dll");
  ASSERT_NE(runtime, nullptr);
  qv::settings::Override("QvrunSignatureVerification", "1");
  qv::msgbox::Recorder boxes;
  ConnectAs(u"%{{sales}}%");
  // The secrets file does hold this entry, so the login error shows that the lookup was not made.
  EXPECT_EQ(request_->ReturnCode, -951) << "the password was used as typed";
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "the signature check explained its refusal";
  FreeLibrary(runtime);
}

TEST_F(Connecting, RegistrationKeepsTheRuntimeListOfInterfaces) {
  std::string file = root_ + "/registry.reg";
  // Sends registry access to a file in the test's folder, before the first registration call.
  qv::settings::Override("RegistryFile", file);
  EXPECT_EQ(DllRegisterServer(nullptr), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, qv::request::kDbInterfacesKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR description[64] = {};
  DWORD size = sizeof description;
  EXPECT_EQ(RegQueryValueExW(key, u"I10", nullptr, nullptr, reinterpret_cast<BYTE*>(description), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(description), u"Informix V10.X|V12.X|V14.X");
  RegCloseKey(key);
  EXPECT_EQ(DllUnregisterServer(nullptr), S_OK);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, qv::request::kDbInterfacesKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // The query takes the buffer's size in and writes the value's size out, so it is set afresh for
  // the second call.
  size = sizeof description;
  // The value for this interface is gone, but the key that lists the interfaces still opens.
  EXPECT_EQ(RegQueryValueExW(key, u"I10", nullptr, nullptr, reinterpret_cast<BYTE*>(description), &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(DllUnregisterServer(nullptr), S_FALSE) << "nothing left to remove";
}

}  // namespace
