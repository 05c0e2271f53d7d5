// Server and database names through QV_DB_Rout: they are identifiers and never reach a file
// outside the server's folder.
#include <filesystem>
#include <string>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Every refused database name has to give this same text, so a caller can't tell a malformed name
// from a missing database.
constexpr const char* kNotFound =
    "SQL Error -329 : Database not found or no system permission. ISAM Error -111: ISAM error: no record found. ";

// Two servers under <root>/servers, a database "secret" on the second and a file beside the root.
class Confinement : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    servers_ = root_ + "/servers";
    fs::create_directories(servers_ + "/ol_test");
    fs::create_directories(servers_ + "/ol_other");
    fs::create_directories(root_ + "/far");
    qv::settings::Override("InformixRoot", servers_);
    // The login block is global to the process; zeroing it keeps an earlier test's user or server
    // out of this connect.
    std::memset(EsqlLoginBlock(), 0, sizeof(ifx_login_t));
    ASSERT_EQ(EsqlConnect(1, 0, "@ol_other", "setup", nullptr, 1), 0);
    ASSERT_EQ(EsqlExecuteImmediate("create database secret"), 0);
    ASSERT_EQ(EsqlExecuteImmediate("create database victim"), 0);
    ASSERT_EQ(EsqlDisconnect(0, "setup", 0, 0), 0);
    // The server root is <root>/servers, so a server name of "../far" would lead to this copy. It
    // gives a wrongly followed path something to hit.
    fs::copy_file(servers_ + "/ol_other/victim.sqlite", root_ + "/far/victim.sqlite");
  }
  // The request holds bare pointers, so the names are first stored in members that outlive the
  // call. Rout(3) connects; callers end each round with Rout(4).
  void ConnectTo(const std::u16string& server, const std::u16string& database) {
    SetDbParm(u"");
    server_ = server;
    database_ = database;
    request_->ServerName = server_.data();
    request_->Database = database_.data();
    Rout(3);
  }
  std::string servers_;
};

TEST_F(Confinement, DatabaseNamesThatAreNoIdentifiersAreNotFound) {
  // The name "link" is a proper identifier and its file lies in the right folder, so its refusal
  // has to come from where the link leads.
  fs::create_symlink(servers_ + "/ol_other/secret.sqlite", servers_ + "/ol_test/link.sqlite");
  std::u16string absolute = qv::text::FromUtf8(servers_ + "/ol_other/secret");
  const std::u16string cases[] = {u"../ol_other/secret", absolute, u"ol_other/secret", u"..\\ol_other\\secret",
                                  u"sec\x01ret",         u"link",  u"9lives",          std::u16string(129, u'a')};
  for (const std::u16string& database : cases) {
    ConnectTo(u"ol_test", database);
    EXPECT_EQ(request_->ReturnCode, -329) << qv::text::ToUtf8(database.c_str());
    EXPECT_EQ(Message(), kNotFound) << qv::text::ToUtf8(database.c_str());
    Rout(4);
  }
  // The counterpart to the refusals: the same database opens when its own server is named.
  ConnectTo(u"h@ol_other", u"secret");
  EXPECT_EQ(request_->ReturnCode, 0) << "the server's own database opens: " << Message();
}

TEST_F(Confinement, ServerNamesThatAreNoIdentifiersAreRefusedAndUsersGoByTheServersName) {
  // ol_other accepts only "owner"; the test connects as "tester".
  qv::settings::Override("InformixUsers", "ol_other:owner:73616c74:" + std::string(64, '0'));
  struct Case {
    const char16_t* server;
    // Well-formed names, in either case, get as far as the user check and answer -951. Names with
    // a path in them fail earlier with -908, as an unknown server does.
    LONG returnCode;
  } cases[] = {{u"h@ol_other", -951}, {u"h@OL_OTHER", -951}, {u"h@ol_other/", -908}, {u"h@ol_test/../ol_other", -908},
               {u"h@../far", -908},   {u"h@/tmp", -908}};
  for (const Case& c : cases) {
    ConnectTo(c.server, u"secret");
    EXPECT_EQ(request_->ReturnCode, c.returnCode) << qv::text::ToUtf8(c.server) << ": " << Message();
    Rout(4);
  }
}

TEST_F(Confinement, DropDatabaseNeverLeavesTheServersFolder) {
  ConnectTo(u"h@../far", u"");
  EXPECT_EQ(request_->ReturnCode, -908);
  EXPECT_EQ(EsqlExecuteImmediate("drop database victim"), -1803) << "no connection was made";
  Rout(4);
  ConnectTo(u"ol_test", u"");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  // The database exists, but under ol_other, so a connection to ol_test must not find it.
  ASSERT_EQ(EsqlExecuteImmediate("database secret"), -329);
  EXPECT_TRUE(fs::exists(root_ + "/far/victim.sqlite"));
  EXPECT_TRUE(fs::exists(servers_ + "/ol_other/victim.sqlite"));
}

}  // namespace
