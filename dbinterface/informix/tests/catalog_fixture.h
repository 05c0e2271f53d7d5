// A connected session on a database of the client, tables made by DDL in the test, and the
// reading of the records and texts the catalog requests hand back.
#pragma once

#include <string>
#include <vector>

#include "catalog_records.h"
#include "fixture.h"
#include "records.h"
#include "session.h"

inline constexpr size_t kLayoutRow = 120;

// Rows as the statement layout pads them to 120 characters.
inline std::u16string Padded(std::initializer_list<std::u16string> rows) {
  std::u16string text;
  for (const std::u16string& row : rows) text += row + std::u16string(kLayoutRow - row.size() % kLayoutRow, u' ');
  return text;
}

class CatalogTest : public RequestTest {
 protected:
  void TearDown() override {
    Statements();
    RequestTest::TearDown();
  }
  // The statements the builders appended so far; the list is released.
  std::vector<std::u16string> Statements() {
    std::vector<std::u16string> texts;
    auto* list = static_cast<QvList*>(request_->StatementList);
    for (QvListItem* item = list ? list->head : nullptr; item; item = item->next)
      texts.push_back(*static_cast<WCHAR**>(item->record));
    ListDestroy(list);
    request_->StatementList = nullptr;
    return texts;
  }
  // A builder request on a list holding `table`; answers the statements it built.
  std::vector<std::u16string> BuildOn(TableRecord* table, DWORD code) {
    QvList tables{};
    ListAppend(&tables, table);
    SetSecond(&tables);
    Rout(code);
    FreeItems(tables);
    return Statements();
  }
  // Runs built statements; one that finds no row to change is no failure.
  void RunStatements(const std::vector<std::u16string>& texts) {
    for (const std::u16string& text : texts) {
      int code = EsqlExecuteImmediate(qv::text::ToUtf8(text).c_str());
      EXPECT_TRUE(code == 0 || code == 100) << qv::text::ToUtf8(text) << ": " << code << " " << EsqlSqlca()->sqlerrm;
    }
  }
  void Open(const char* options = "", const char16_t* dbparm = u"") {
    MakeDatabase("shop", options);
    Connect(u"shop", dbparm);
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
  }
  // A database with the product catalog and one table made by `ddl`.
  void OpenWithCatalog(const char* ddl) {
    Open();
    Rout(43);
    ASSERT_EQ(+request_->ReturnCode, 0) << Message();
    Exec(ddl);
  }
  void Exec(const std::string& sql) {
    ASSERT_EQ(EsqlExecuteImmediate(sql.c_str()), 0) << sql << ": " << EsqlSqlca()->sqlerrm;
  }
  // The rows of a query as texts without trailing blanks, NULL as "NULL".
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(EsqlPrepare(1, "t_rows", sql.c_str(), 0, 0, -1, 0, 0), 0) << sql << ": " << EsqlSqlca()->sqlerrm;
    ifx_sqlda_t* described = nullptr;
    EsqlDescribe(1, EsqlFindCursor(1, "t_rows", 1), &described, 0);
    if (!described) return rows;
    int n = described->sqld;
    std::vector<std::vector<char>> buffers(size_t(n), std::vector<char>(600));
    std::vector<int16_t> indicators(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      described->sqlvar[i].sqltype = CVCHARTYPE;
      described->sqlvar[i].sqllen = 600;
      described->sqlvar[i].sqldata = buffers[size_t(i)].data();
      described->sqlvar[i].sqlind = &indicators[size_t(i)];
    }
    EsqlDeclareCursor(1, EsqlFindCursor(1, "t_rows_c", 0), "t_rows_c", EsqlFindCursor(1, "t_rows", 1), 0, 0);
    void* cursor = EsqlFindCursor(1, "t_rows_c", 256);
    EsqlOpenCursor(1, cursor, nullptr, nullptr, nullptr, 0, 0);
    const ifx_fetchspec_t next = {0, 1, 0, 0};
    while (EsqlFetch(1, cursor, nullptr, described, 0, &next) == 0) {
      std::vector<std::string> row;
      for (int i = 0; i < n; ++i) {
        std::string value = buffers[size_t(i)].data();
        value.erase(value.find_last_not_of(' ') + 1);
        row.push_back(indicators[size_t(i)] < 0 ? "NULL" : value);
      }
      rows.push_back(row);
    }
    EsqlCloseCursor(1, cursor);
    EsqlFreeCursor("t_rows_c");
    EsqlFreeCursor("t_rows");
    EsqlFreeSqlda(described, 3);
    return rows;
  }
  size_t Count(const std::string& sql) { return Rows(sql).size(); }
  void SetTexts(const std::u16string& main, const std::u16string& owner) {
    main_ = main;
    owner_ = owner;
    request_->MainText = main_.data();
    Store(request_->TableOwner, owner_.data());
  }
  void SetSecond(const void* pointer) { request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(pointer)); }
  // The records of the result list, which is released (the records live in the request heap).
  template <typename T>
  std::vector<T*> Records() {
    std::vector<T*> out;
    auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request_->ResultValue));
    for (QvListItem* item = list ? list->head : nullptr; item; item = item->next)
      out.push_back(static_cast<T*>(item->record));
    ListDestroy(list);
    request_->ResultValue = 0;
    return out;
  }
  template <typename T>
  T* Result() const {
    return reinterpret_cast<T*>(static_cast<intptr_t>(request_->ResultValue));
  }
  // A table's data font, copied bytewise (the record holds it unaligned).
  static LOGFONTW DataFont(const TableRecord* table) {
    LOGFONTW font;
    std::memcpy(&font, reinterpret_cast<const char*>(table) + offsetof(TableRecord, DataFont), sizeof font);
    return font;
  }
  static void SetDataFont(TableRecord* table, const LOGFONTW& font) {
    std::memcpy(reinterpret_cast<char*>(table) + offsetof(TableRecord, DataFont), &font, sizeof font);
  }
  // The items of a list the test keeps in place.
  static void FreeItems(QvList& list) {
    for (QvListItem* item = list.head; item;) {
      QvListItem* next = item->next;
      HostFree(item);
      item = next;
    }
  }
  static std::string Text(const WCHAR* text) { return text ? qv::text::ToUtf8(text) : "(null)"; }

  std::u16string main_, owner_;
};
