// Connections: targets, named and dormant connections, users and passwords, database properties.
#include <openssl/evp.h>

#include <cstdio>

#include "fixture.h"

namespace {

// Writes two lowercase digits for each byte, so 8 bytes of salt become 16 characters and the
// 32-byte hash becomes 64.
std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  char pair[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

// Builds one entry of the InformixUsers setting as server:user:salt:hash, with salt and hash in
// hex. The hash is PBKDF2 with SHA-256 over 10000 rounds. A connection is accepted only if the
// client derives the same bytes from the password, so these parameters must stay in step with the
// client.
std::string UserEntry(const std::string& server, const std::string& user, const std::string& password) {
  const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char hash[32];
  PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, sizeof salt, 10000, EVP_sha256(), sizeof hash, hash);
  return server + ":" + user + ":" + Hex(salt, sizeof salt) + ":" + Hex(hash, sizeof hash);
}

// Takes the first five warning flags by count, with blanks kept, so that a test compares the
// position of each flag as well as its presence.
std::string Warnings() { return std::string(EsqlSqlca()->sqlwarn, 5); }

}  // namespace

TEST_F(ClientTest, DatabaseTargetsAndProperties) {
  Run("create database plain");
  EXPECT_EQ(Warnings(), "W  W ");  // not logged, not ANSI, a Dynamic Server
  Run("create database logged with buffered log");
  EXPECT_EQ(Warnings(), "WW W ");
  Run("create database strict with log mode ansi");
  EXPECT_EQ(Warnings(), "WWWW ");
  // The overrides apply to databases created from here on. "logged" was created earlier and still
  // reports 14.10.FC1 below, while "old" reports 7.31.UD1: the properties belong to the database
  // and not to the moment of connecting.
  qv::settings::Override("InformixDynamicServer", "0");
  qv::settings::Override("InformixVersion", "7.31.UD1");
  Run("create database old");
  EXPECT_EQ(Warnings(), "     ");
  EXPECT_EQ(Code("create database old"), -330);
  ASSERT_EQ(EsqlConnect(1, 0, "logged", "second", nullptr, 1), 0);
  EXPECT_EQ(Warnings(), "WW W ");
  EXPECT_EQ(Rows("select owner from 'informix' . systables where tabname = ' VERSION'"), (Table{{"14.10.FC1"}}));
  EXPECT_EQ(Rows("select USER from 'informix' . systables where tabid = 1"), (Table{{"tester"}}));
  // A connection name can be used again only after its connection is closed. The last connect of
  // this group tries "second" while it is open and gets -1802, although the database "old" exists.
  ASSERT_EQ(EsqlDisconnect(0, "second", 0, 0), 0);
  ASSERT_EQ(EsqlConnect(1, 0, "old@ol_test", "second", nullptr, 1), 0);
  EXPECT_EQ(Rows("select owner from 'informix' . systables where tabname = ' VERSION'"), (Table{{"7.31.UD1"}}));
  // A missing database and an unknown server give different codes, and for the server its name is
  // left in sqlerrm for the message.
  EXPECT_EQ(EsqlConnect(1, 0, "missing", "third", nullptr, 1), -329);
  EXPECT_EQ(EsqlConnect(1, 0, "@nowhere", "third", nullptr, 1), -908);
  EXPECT_STREQ(EsqlSqlca()->sqlerrm, "nowhere");
  EXPECT_EQ(EsqlConnect(1, 0, "old", "second", nullptr, 1), -1802);

  int count = 0;
  char* names[100];
  char buffer[1900];
  ASSERT_EQ(EsqlListDatabases(&count, names, 100, buffer, sizeof buffer), 0);
  ASSERT_EQ(count, 4);
  // The names come in alphabetical order, not in order of creation: logged, old, plain, strict.
  EXPECT_STREQ(names[0], "logged");
  EXPECT_STREQ(names[3], "strict");
  // With room for two names the call still succeeds. It fills the two places and reports 2, not
  // the total of 4.
  ASSERT_EQ(EsqlListDatabases(&count, names, 2, buffer, sizeof buffer), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(ClientTest, NamedCurrentAndDormantConnections) {
  MakeDatabase();
  Run("create table t (n integer)");
  Run("insert into t values (1)");
  Run("create database second");
  Run("create table t (n integer)");
  // Both databases have a table t, with one row in shop and none in second, so the row count tells
  // which connection a statement reached. A new connection becomes the current one at once.
  ASSERT_EQ(EsqlConnect(1, 0, "shop", "A", nullptr, 1), 0);
  ASSERT_EQ(EsqlConnect(1, 0, "second", "B", nullptr, 1), 0);
  EXPECT_EQ(Rows("select count(*) from t"), (Table{{"0"}}));
  ASSERT_EQ(EsqlSetConnection(0, "A", 0), 0);
  EXPECT_EQ(Rows("select count(*) from t"), (Table{{"1"}}));
  ASSERT_EQ(EsqlSetConnection(0, "A", 1), 0);  // dormant: no current connection
  EXPECT_EQ(Code("select count(*) from t"), -1803);
  EXPECT_EQ(EsqlSetConnection(0, "Z", 0), -1803);
  ASSERT_EQ(EsqlSetConnection(0, "B", 0), 0);
  EXPECT_EQ(Rows("select count(*) from t"), (Table{{"0"}}));
  // A is closed by name while B is current, which leaves B in place. Once B is closed too, no
  // other open connection takes over, and the next statement gets -1803.
  EXPECT_EQ(EsqlDisconnectByName("A"), 0);
  EXPECT_EQ(EsqlDisconnectByName("A"), -1803);
  EXPECT_EQ(EsqlDisconnect(0, "B", 0, 0), 0);
  EXPECT_EQ(Code("select 1 from t"), -1803);
}

TEST_F(ClientTest, ServerOnlyConnectionHasNoDatabase) {
  // Connected to a server alone, even statements that touch no table, such as SET ISOLATION and
  // COMMIT, are refused with -349. The same isolation statement form is accepted once a database
  // is open, and CLOSE DATABASE brings the refusal back.
  EXPECT_EQ(Code("select * from systables"), -349);
  EXPECT_EQ(Code("set isolation to dirty read"), -349);
  EXPECT_EQ(EsqlCommitWork(), -349);
  MakeDatabase();
  Run("set isolation to committed read");
  Run("SET STATEMENT CACHE OFF");
  Run("close database");
  EXPECT_EQ(Code("select * from systables"), -349);
  Run("database shop");
  Run("select * from systables where tabid = 1");
}

TEST_F(ClientTest, UsersAndPasswordsOfAServer) {
  MakeDatabase();
  qv::settings::Override("InformixUsers", UserEntry("ol_test", "ann", "s3cret") + ";" + UserEntry("other", "bob", "x"));
  // The login block holds the user and password for the connects that follow, so it has to be
  // filled before each attempt.
  ifx_login_t* login = EsqlLoginBlock();
  std::strcpy(login->User, "ann");
  std::strcpy(login->Pass, "wrong");
  EXPECT_EQ(EsqlConnect(1, 0, "shop", "A", nullptr, 1), -951);
  EXPECT_STREQ(EsqlSqlca()->sqlerrm, "ann");
  std::strcpy(login->Pass, "s3cret");
  ASSERT_EQ(EsqlConnect(1, 0, "shop", "A", nullptr, 1), 0);
  EXPECT_EQ(Rows("select USER from 'informix' . systables where tabid = 1"), (Table{{"ann"}}));
  std::strcpy(login->User, "bob");
  std::strcpy(login->Pass, "x");
  EXPECT_EQ(EsqlConnect(1, 0, "shop", "B", nullptr, 1), -951);  // bob is a user of another server
}

TEST_F(ClientTest, AnsiDatabaseIsAlwaysInATransaction) {
  Run("create database strict with log mode ansi");
  Run("create table t (n integer)");
  // Commits the CREATE TABLE, so that the rollback below undoes the insert alone. No BEGIN WORK is
  // needed anywhere in this test: the next statement after a commit or rollback is already in a
  // new transaction.
  EXPECT_EQ(EsqlCommitWork(), 0);
  Run("insert into t values (1)");
  EXPECT_EQ(EsqlRollbackWork(), 0);
  EXPECT_EQ(Rows("select count(*) from t"), (Table{{"0"}}));
  Run("insert into t values (2)");
  EXPECT_EQ(EsqlCommitWork(), 0);
  EXPECT_EQ(Rows("select n from t"), (Table{{"2"}}));
  // A quoted owner keeps its case in an ANSI database. An unquoted one is stored in upper case, as
  // owner1 becomes OWNER1 in a later test.
  Run("create table 'Mixed'.u (n integer)");
  EXPECT_EQ(Rows("select owner from systables where tabname = 'u'"), (Table{{"Mixed"}}));
}

TEST_F(ClientTest, NotLoggedDatabaseHasNoTransactions) {
  MakeDatabase("");
  // With no log clause the database has no transactions, so BEGIN and COMMIT both give -256, not
  // the -255 of a logged database that has no transaction open.
  EXPECT_EQ(EsqlBeginWork(1), -256);
  EXPECT_EQ(EsqlCommitWork(), -256);
}

TEST_F(ClientTest, Environment) {
  EXPECT_EQ(EsqlPutEnv("CLIENT_LOCALE=en_us.utf8"), 0);
  EXPECT_STREQ(EsqlGetEnv("CLIENT_LOCALE"), "en_us.utf8");
  // An empty value removes the variable: reading it then gives a null pointer, not an empty
  // string. Text without an equals sign is refused.
  EXPECT_EQ(EsqlPutEnv("CLIENT_LOCALE="), 0);
  EXPECT_EQ(EsqlGetEnv("CLIENT_LOCALE"), nullptr);
  EXPECT_EQ(EsqlPutEnv("no assignment"), -1);
}

TEST_F(ClientTest, DatabaseStatementsPreparedAndShared) {
  MakeDatabase();
  Run("create table t (n integer)");
  Run("create database second");
  // A prepared DATABASE statement replaces the statements of its connection, itself included.
  ASSERT_EQ(EsqlPrepare(1, "db", "database shop", 0, 0, -1, 0, 0), 0);
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "db", 257), nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(EsqlFindCursor(1, "db", 257), nullptr);
  Run("insert into t values (7)");
  ASSERT_EQ(EsqlConnect(1, 0, "shop", "other", nullptr, 1), 0);
  EXPECT_EQ(Rows("select n from t"), (Table{{"7"}}));
  ASSERT_EQ(EsqlDisconnect(0, "other", 0, 0), 0);
  // Closing "other" leaves no current connection, so the fixture's own connection has to be chosen
  // again before the next statement. It has shop open, which is why "second" can be dropped and
  // shop cannot.
  ASSERT_EQ(EsqlSetConnection(0, "server", 0), 0);
  Run("drop database second");
  EXPECT_EQ(Code("drop database shop"), -330);  // the open database
  EXPECT_EQ(Code("drop database second"), -329);
}

TEST_F(ClientTest, AnsiNamesAndStaticStatements) {
  Run("create database strict with log mode ansi");
  Run("create table owner1.orders (n serial8, m integer)");
  EXPECT_EQ(Rows("select owner from systables where tabname = 'orders'"), (Table{{"OWNER1"}}));
  Run("GRANT SELECT  ON 'OWNER1'.orders TO 'user1'");
  EXPECT_EQ(Rows("select grantee, tabauth from systabauth where grantee = 'user1'"), (Table{{"user1", "s--------"}}));
  Run("REVOKE ALL ON 'OWNER1'.orders FROM 'user1'");
  EXPECT_EQ(Rows("select count(*) from systabauth where grantee = 'user1'"), (Table{{"0"}}));
  // A SERIAL8 insert leaves the 32-bit serial value 0; the 64-bit one is kept apart.
  Run("insert into orders (m) values (1)");
  Run("insert into orders (m) values (2)");
  EXPECT_EQ(EsqlSqlca()->sqlerrd[1], 0);
  EXPECT_EQ(EsqlLastSerial8(), 2);
  // The select reads only the rows that were there before the insert: 1 and 2 give 11 and 12. The
  // two new rows take serials 3 and 4, and sqlerrd[2] counts them.
  Run("insert into orders (m) select m + 10 from orders");
  EXPECT_EQ(EsqlSqlca()->sqlerrd[2], 2);
  EXPECT_EQ(EsqlLastSerial8(), 4);
  EXPECT_EQ(Rows("select unique m from orders where m > 10 order by m"), (Table{{"11"}, {"12"}}));
  ifx_sqlda_t empty{0, nullptr};
  EXPECT_EQ(EsqlExecuteStatic("SET STATEMENT CACHE ON", &empty), 0);
  char password[] = "secret";
  EsqlBeginInputVars();
  // The length 7 covers the six letters and the closing NUL. The marker takes its value from this
  // list of input variables, so the call passes no descriptor.
  EsqlAddInputVar(CCHARTYPE, password, 7, nullptr, nullptr);
  EXPECT_EQ(EsqlExecuteStatic("SET ENCRYPTION PASSWORD ?", nullptr), 0);
}

TEST_F(ClientTest, TextsConvertedBetweenClientAndDatabaseCodeSets) {
  // Both locales are set before the connection is opened again, since the fixture made its
  // connection without them.
  EsqlPutEnv("DB_LOCALE=en_us.utf8");
  EsqlPutEnv("CLIENT_LOCALE=en_us.1252");
  ASSERT_EQ(EsqlDisconnect(0, "server", 0, 0), 0);
  ASSERT_EQ(EsqlConnect(1, 0, "@ol_test", "server", nullptr, 1), 0);
  Run("create database world");
  Run("create table words (w varchar(20))");
  // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
  // and the letter e is one.
  Run("insert into words values ('Gr\xfc\xdf"
      "e \x80')");  // 1252 text
  char bound[] = "caf\xe9";
  ifx_sqlvar_t in = Var(CVCHARTYPE, bound, 4);
  ifx_sqlda_t inputs{1, &in};
  ASSERT_EQ(EsqlPrepare(1, "ins", "insert into words values (?)", 0, 0, -1, 0, 0), 0);
  ASSERT_EQ(EsqlExecutePrepared(1, EsqlFindCursor(1, "ins", 257), &inputs, nullptr, 0, 0), 0);
  EXPECT_EQ(Rows("select w from words order by w"), (Table{{"Gr\xfc\xdf"
                                                            "e \x80"},
                                                           {"caf\xe9"}}));
  // A literal inside the statement text is converted as a bound value is; otherwise the 1252 byte
  // e9 would not match the UTF-8 bytes stored for it.
  EXPECT_EQ(Rows("select count(*) from words where w = 'caf\xe9'"), (Table{{"1"}}));

  // A UTF-8 client sees the same words in UTF-8; a Latin-1 client cannot take the euro sign.
  EsqlPutEnv("CLIENT_LOCALE=en_us.utf8");
  ASSERT_EQ(EsqlConnect(1, 0, "world", "utf8", nullptr, 1), 0);
  EXPECT_EQ(Rows("select w from words where w like 'caf%'"), (Table{{"caf\xc3\xa9"}}));
  EsqlPutEnv("CLIENT_LOCALE=en_us.8859-1");
  ASSERT_EQ(EsqlConnect(1, 0, "world", "latin", nullptr, 1), 0);
  // Room for the 20 bytes of the column and a NUL, so the error below comes from the conversion
  // and not from a short buffer.
  char out[21];
  EsqlBeginOutputVars();
  EsqlAddOutputVar(CVCHARTYPE, out, sizeof out, nullptr);
  EsqlBeginInputVars();
  EXPECT_EQ(EsqlSelectInto("select w from words where w like 'Gr%'"), -21005);
  // The settings outlive the connections and would change how later tests connect, so they are
  // cleared before the two extra connections are closed.
  EsqlPutEnv("CLIENT_LOCALE=");
  EsqlPutEnv("DB_LOCALE=");
  EsqlDisconnect(0, "utf8", 0, 0);
  EsqlDisconnect(0, "latin", 0, 0);
}

TEST_F(ClientTest, ExitWithOpenConnectionsAndLargeObjects) {
  MakeDatabase();
  // The block runs in a child process. std::exit runs exit handlers and static destructors while a
  // large object and two connections are still open, and the test passes only if that ends with
  // code 0.
  EXPECT_EXIT(
      {
        ifx_lo_create_spec_t* spec = nullptr;
        ifx_lo_def_create_spec(&spec);
        ifx_lo_t handle;
        int error = 0;
        ifx_lo_create(spec, 2, &handle, &error);
        EsqlConnect(1, 0, "shop", "left-open", nullptr, 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
