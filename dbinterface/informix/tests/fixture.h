// A request record of the runtime over a request heap, servers of the client in a temporary
// folder, and databases made through the client.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "informix/esql.h"
#include "qvbase.h"
#include "qvbase_db.h"
#include "request.h"
#include "test_folders.h"
#include "win32/settings.h"

extern "C" INT64 QV_DB_Rout(RequestBlock* request);
extern "C" HRESULT DllRegisterServer(LPCWSTR key);
extern "C" HRESULT DllUnregisterServer(LPCWSTR key);

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<qv::test::TempFolder>("qvifx-req");
    root_ = folder_->Path().string();
    std::filesystem::create_directories(root_ + "/ol_test");
    qv::settings::Override("InformixRoot", root_);
    qv::settings::Override("InformixDefaultServer", "ol_test");
    qv::settings::Override("InformixDefaultUser", "tester");
    heap_ = HostHeapCreate(0);
    request_ = std::make_unique<RequestBlock>();
    std::memset(request_.get(), 0, sizeof(RequestBlock));
    request_->RequestHeap = heap_;
    Store(request_->AllocTag, UINT64(HeapTagCreate(heap_)));
  }
  void TearDown() override {
    if (request_->Session) Rout(4);
    HostHeapDestroy(heap_);
    qv::settings::ClearOverrides();
    folder_.reset();
  }
  // A database of the test server made through the client, then left.
  void MakeDatabase(const char* name, const char* options) {
    std::memset(EsqlLoginBlock(), 0, sizeof(ifx_login_t));
    ASSERT_EQ(EsqlConnect(1, 0, "@ol_test", "setup", nullptr, 1), 0);
    std::string text = std::string("create database ") + name + " " + options;
    ASSERT_EQ(EsqlExecuteImmediate(text.c_str()), 0) << EsqlSqlca()->sqlerrm;
    ASSERT_EQ(EsqlExecuteImmediate("create table items(id integer, name char(20))"), 0);
    ASSERT_EQ(EsqlDisconnect(0, "setup", 0, 0), 0);
  }
  RequestBlock* Rout(DWORD code) {
    request_->FunctionCode = code;
    EXPECT_EQ(QV_DB_Rout(request_.get()), 0);
    return request_.get();
  }
  void SetDbParm(const char16_t* text) {
    dbparm_ = text;
    request_->DbParm = dbparm_.data();
    Rout(35);
  }
  // Connects to `database` of the test server (the server name without an at sign).
  void Connect(const char16_t* database, const char16_t* dbparm = u"") {
    SetDbParm(dbparm);
    server_ = u"ol_test";
    database_ = database;
    request_->ServerName = server_.data();
    request_->Database = database_.data();
    Rout(3);
  }
  std::string Message() const { return qv::text::ToUtf8(request_->MessageText); }

  std::unique_ptr<qv::test::TempFolder> folder_;
  std::string root_;
  HANDLE heap_ = nullptr;
  std::unique_ptr<RequestBlock> request_;
  std::u16string dbparm_, server_, database_;
};
