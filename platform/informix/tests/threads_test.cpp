// Threads: each has its own current connection and status, and statements of one thread never
// see another thread's statement text.
#include <string>
#include <thread>

#include "fixture.h"

namespace {

TEST_F(ClientTest, EachThreadHasItsOwnCurrentConnectionAndStatus) {
  MakeDatabase();
  Run("create table t (n integer)");
  int seen = 0, refused = 0, disconnectRefused = 0, ownCode = 0;
  std::thread first([&] {
    ASSERT_EQ(EsqlConnect(1, 0, "shop", "A", nullptr, 1), 0);
    EsqlExecuteImmediate("insert into t values (1)");
    ownCode = EsqlExecuteImmediate("select * from nowhere");  // this thread's status only
  });
  first.join();
  EXPECT_EQ(ownCode, -206);
  EXPECT_EQ(*EsqlSqlCode(), 0);  // the main thread's area is untouched
  std::thread second([&] {
    refused = EsqlSetConnection(0, "server", 0);  // current in the main thread
    disconnectRefused = EsqlDisconnect(0, "server", 0, 0);
    seen = EsqlSetConnection(0, "A", 0);  // the first thread ended: A is dormant
    EsqlExecuteImmediate("insert into t values (2)");
    EsqlDisconnect(0, "A", 0, 0);
  });
  second.join();
  EXPECT_EQ(refused, -1802);
  EXPECT_EQ(disconnectRefused, -1802);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(Rows("select n from t order by n"), (Table{{"1"}, {"2"}}));
}

// A large object's descriptor is not used beside the thread its connection is current in (the
// connection runs without SQLite's own lock); once the connection is dormant any thread may.
TEST_F(ClientTest, ALargeObjectIsReadOnlyWhereItsConnectionIsNotInUse) {
  MakeDatabase();
  ifx_lo_create_spec_t* spec = nullptr;
  ASSERT_EQ(ifx_lo_def_create_spec(&spec), 0);
  ifx_lo_t handle;
  int error = 0;
  int writer = ifx_lo_create(spec, 2, &handle, &error);
  ASSERT_GE(writer, 0) << error;
  ASSERT_EQ(ifx_lo_write(writer, "abc", 3, &error), 3);
  int fd = EsqlLoOpen(&handle, 4, &error);
  ASSERT_GE(fd, 0) << error;
  auto readInThread = [fd](std::string* text, int* error) {
    char buffer[8] = {};
    int n = 0;
    std::thread([&] { n = ifx_lo_read(fd, buffer, sizeof buffer, error); }).join();
    if (n > 0) text->assign(buffer, size_t(n));
    return n;
  };
  std::string text;
  int elsewhere = 0;
  EXPECT_EQ(readInThread(&text, &elsewhere), -1) << "the connection is current in the main thread";
  EXPECT_EQ(elsewhere, -9810);
  ASSERT_EQ(EsqlSetConnection(0, "server", 1), 0);
  EXPECT_EQ(readInThread(&text, &elsewhere), 3);
  EXPECT_EQ(text, "abc");
  ASSERT_EQ(EsqlSetConnection(0, "server", 0), 0);
  ifx_lo_stat_t* stat = nullptr;
  ASSERT_EQ(ifx_lo_stat(fd, &stat), 0) << "the thread of the connection uses it";
  EsqlLoStatFree(stat);
  EsqlLoClose(fd);
  EsqlLoClose(writer);
  EsqlLoSpecFree(spec);
}

// Each view's stored text is the text of the statement that made it, while another thread makes
// views on a connection of its own.
TEST_F(ClientTest, ViewTextsOfTwoThreadsStayTheirOwn) {
  constexpr int kViews = 200;
  for (const char* name : {"views_a", "views_b"}) {
    Run(std::string("create database ") + name);
    Run("create table t (n integer)");
  }
  auto make = [](const std::string& database, std::string* failure) {
    if (EsqlConnect(1, 0, database.c_str(), database.c_str(), nullptr, 1) != 0) {
      *failure = "connect " + database;
      return;
    }
    for (int i = 0; i < kViews && failure->empty(); ++i) {
      std::string text =
          "create view " + database + "_" + std::to_string(i) + " as select n + " + std::to_string(i) + " m from t";
      if (EsqlExecuteImmediate(text.c_str()) != 0) *failure = text + ": " + EsqlSqlca()->sqlerrm;
    }
    EsqlDisconnect(0, database.c_str(), 0, 0);
  };
  std::string failureA, failureB;
  std::thread a(make, "views_a", &failureA), b(make, "views_b", &failureB);
  a.join();
  b.join();
  EXPECT_EQ(failureA, "");
  EXPECT_EQ(failureB, "");
  for (const char* name : {"views_a", "views_b"}) {
    ASSERT_EQ(EsqlConnect(1, 0, name, "check", nullptr, 1), 0);
    Table texts =
        Rows("select tabname, viewtext from sysviews v, systables t where v.tabid = t.tabid order by t.tabid");
    ASSERT_EQ(texts.size(), size_t(kViews)) << name;
    for (int i = 0; i < kViews; ++i) {
      std::string view = std::string(name) + "_" + std::to_string(i);
      EXPECT_EQ(texts[size_t(i)], (std::vector<std::string>{view, "create view " + view + " as select n + " +
                                                                      std::to_string(i) + " m from t"}));
    }
    EsqlDisconnect(0, "check", 0, 0);
  }
}

}  // namespace
