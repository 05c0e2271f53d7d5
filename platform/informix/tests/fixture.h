// A server folder in a temporary directory and a seed database made through the client.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "informix/esql.h"
#include "win32/settings.h"

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvifx-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/ol_test");
    qv::settings::Override("InformixRoot", root_);
    qv::settings::Override("InformixDefaultServer", "ol_test");
    qv::settings::Override("InformixDefaultUser", "tester");
    std::memset(EsqlLoginBlock(), 0, sizeof(ifx_login_t));
    ASSERT_EQ(EsqlConnect(1, 0, "@ol_test", "server", nullptr, 1), 0);
  }
  void TearDown() override {
    if (getenv("KEEP")) return;
    while (EsqlDisconnect(0, nullptr, 0, 0) == 0) {
    }
    for (const char* name : {"server", "shop", "second"}) EsqlDisconnectByName(name);
    qv::settings::ClearOverrides();
    std::filesystem::remove_all(root_);
  }
  // Runs a statement that must succeed (a code of 100 counts as success).
  void Run(const std::string& text) {
    int code = EsqlExecuteImmediate(text.c_str());
    ASSERT_TRUE(code == 0 || code == 100) << text << " -> " << code << " " << EsqlSqlca()->sqlerrm;
  }
  int Code(const std::string& text) { return EsqlExecuteImmediate(text.c_str()); }
  void MakeDatabase(const std::string& options = "with log") { Run("create database shop " + options); }

  std::string root_;
};

// A host variable over a caller buffer.
inline ifx_sqlvar_t Var(int type, void* data, int length, int16_t* indicator = nullptr) {
  ifx_sqlvar_t v{};
  v.sqltype = int16_t(type);
  v.sqllen = length;
  v.sqldata = static_cast<char*>(data);
  v.sqlind = indicator;
  return v;
}

constexpr ifx_fetchspec_t kNext{0, 1, 0, 0}, kPrior{0, 2, 0, 0}, kFirst{0, 3, 0, 0}, kLast{0, 4, 0, 0};
