// A server folder in a temporary directory and a seed database made through the client.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "informix/esql.h"
#include "test_folders.h"
#include "win32/settings.h"

// Gives each test a fresh server folder, settings that point to it and an open connection named
// "server", and removes them afterwards. Tests usually call MakeDatabase first, then Run for
// statements that must succeed, Code for those whose result they inspect and Rows to compare query
// output as text. The helpers work on the calling thread's current connection.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<qv::test::TempFolder>("qvifx");
    root_ = folder_->Path().string();
    std::filesystem::create_directories(root_ + "/ol_test");
    qv::settings::Override("InformixRoot", root_);
    qv::settings::Override("InformixDefaultServer", "ol_test");
    qv::settings::Override("InformixDefaultUser", "tester");
    // Clears login data that an earlier test may have left in the shared block, before connecting.
    std::memset(EsqlLoginBlock(), 0, sizeof(ifx_login_t));
    ASSERT_EQ(EsqlConnect(1, 0, "@ol_test", "server", nullptr, 1), 0);
  }
  void TearDown() override {
    // Connections are closed before the overrides are cleared and the folder is deleted. The loop
    // ends at the first nonzero code; the names after it cover connections the loop did not reach,
    // and their results are ignored.
    while (EsqlDisconnect(0, nullptr, 0, 0) == 0) {
    }
    for (const char* name : {"server", "shop", "second"}) EsqlDisconnectByName(name);
    qv::settings::ClearOverrides();
    folder_.reset();
  }
  // Runs a statement that must succeed (a code of 100 counts as success).
  void Run(const std::string& text) {
    int code = EsqlExecuteImmediate(text.c_str());
    // A fatal assertion here leaves only Run, so the calling test continues after the failure.
    ASSERT_TRUE(code == 0 || code == 100) << text << " -> " << code << " " << EsqlSqlca()->sqlerrm;
  }
  int Code(const std::string& text) { return EsqlExecuteImmediate(text.c_str()); }
  void MakeDatabase(const std::string& options = "with log") { Run("create database shop " + options); }

  // Every row of a query as texts (trailing blanks removed), fetched through a cursor.
  std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(EsqlPrepare(1, "rows_stmt", text.c_str(), 0, 0, -1, 0, 0), 0) << text << " " << EsqlSqlca()->sqlerrm;
    ifx_sqlda_t* described = nullptr;
    EsqlDescribe(1, EsqlFindCursor(1, "rows_stmt", 257), &described, 0);
    if (!described) return rows;
    // One 600-byte buffer per column. The described descriptor is reused for output, with each
    // type rewritten so that values arrive as text; the vectors are not resized afterwards, which
    // keeps the stored pointers valid.
    std::vector<std::vector<char>> buffers(size_t(described->sqld), std::vector<char>(600));
    std::vector<int16_t> indicators(size_t(described->sqld));
    for (int i = 0; i < described->sqld; ++i) {
      described->sqlvar[i].sqltype = CVCHARTYPE;
      described->sqlvar[i].sqllen = 600;
      described->sqlvar[i].sqldata = buffers[size_t(i)].data();
      described->sqlvar[i].sqlind = &indicators[size_t(i)];
    }
    EXPECT_EQ(EsqlDeclareCursor(1, EsqlFindCursor(1, "rows_cursor", 0), "rows_cursor",
                                EsqlFindCursor(1, "rows_stmt", 1), 0, 0),
              0);
    EXPECT_EQ(EsqlOpenCursor(1, EsqlFindCursor(1, "rows_cursor", 256), nullptr, nullptr, nullptr, 0, 0), 0);
    while (EsqlFetch(1, EsqlFindCursor(1, "rows_cursor", 256), nullptr, described, 0, &kNextRow) == 0) {
      std::vector<std::string> row;
      for (int i = 0; i < described->sqld; ++i) {
        // A negative indicator means null, so the buffer is ignored. A blank value trims to an
        // empty string, because npos + 1 wraps to 0.
        std::string value = indicators[size_t(i)] < 0 ? "NULL" : buffers[size_t(i)].data();
        row.push_back(value.substr(0, value.find_last_not_of(' ') + 1));
      }
      rows.push_back(row);
    }
    // The loop stops on any nonzero code, so this tells end of data from an error. It comes before
    // the close, which may set the status again.
    EXPECT_EQ(EsqlSqlca()->sqlcode, 100) << text;
    EsqlCloseCursor(1, EsqlFindCursor(1, "rows_cursor", 256));
    // The names are fixed, so both are freed to let the next call reuse them.
    EsqlFreeCursor("rows_cursor");
    EsqlFreeCursor("rows_stmt");
    EsqlFreeSqlda(described, 3);
    return rows;
  }
  using Table = std::vector<std::vector<std::string>>;
  // Equals kNext, which is declared after the class and so cannot be named inside it.
  static constexpr ifx_fetchspec_t kNextRow{0, 1, 0, 0};

  std::unique_ptr<qv::test::TempFolder> folder_;
  std::string root_;
};

// A host variable over a caller buffer.
inline ifx_sqlvar_t Var(int type, void* data, int length, int16_t* indicator = nullptr) {
  // Fields not set below stay zero. Only pointers are stored, so the buffer and indicator must
  // outlive the descriptor's use.
  ifx_sqlvar_t v{};
  v.sqltype = int16_t(type);
  v.sqllen = length;
  v.sqldata = static_cast<char*>(data);
  v.sqlind = indicator;
  return v;
}

// The second field selects the direction, from 1 for next to 4 for last.
constexpr ifx_fetchspec_t kNext{0, 1, 0, 0}, kPrior{0, 2, 0, 0}, kFirst{0, 3, 0, 0}, kLast{0, 4, 0, 0};
