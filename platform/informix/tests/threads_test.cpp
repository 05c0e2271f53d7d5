// Threads: each has its own current connection and status, and statements of one thread never
// see another thread's statement text.
#include <string>
#include <thread>

#include "fixture.h"

namespace {

TEST_F(ClientTest, EachThreadHasItsOwnCurrentConnectionAndStatus) {
  MakeDatabase();
  Run("create table t (n integer)");
  int seen = 0, refused = 0, ownCode = 0;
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
    seen = EsqlSetConnection(0, "A", 0);  // the first thread ended: A is dormant
    EsqlExecuteImmediate("insert into t values (2)");
    EsqlDisconnect(0, "A", 0, 0);
  });
  second.join();
  EXPECT_EQ(refused, -1802);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(Rows("select n from t order by n"), (Table{{"1"}, {"2"}}));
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
      std::string text = "create view " + database + "_" + std::to_string(i) + " as select n + " + std::to_string(i) +
                         " m from t";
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
    Table texts = Rows("select tabname, viewtext from sysviews v, systables t where v.tabid = t.tabid order by t.tabid");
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
