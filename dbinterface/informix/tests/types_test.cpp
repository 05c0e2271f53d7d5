#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "session.h"

namespace {

using Types = RequestTest;

std::u16string Text(INT64 address) { return reinterpret_cast<const char16_t*>(static_cast<intptr_t>(address)); }

TEST_F(Types, LookupsByTypeIdAndColumnType) {
  struct Case {
    DWORD code;
    INT64 argument, result;
  } cases[] = {
      {15, 13, 15}, {15, 14, 8},  {15, 40, 0},  {15, 0, 1},   {15, 2, 3},   {15, 258, 0},  // NOT NULL bit kept
      {37, 6, 8},   {37, 8, 1},   {37, 15, 2},  {37, 45, 23}, {37, 99, 0},
      {17, 1, 32511}, {17, 18, 2048}, {17, 8, 0}, {17, 6, 0},
      {39, 2, 16},  {39, 15, 10}, {39, 3, 0},   {39, 8, 0},
  };
  for (const Case& c : cases) {
    request_->IntArgument = c.argument;
    Rout(c.code);
    EXPECT_EQ(request_->ResultValue, c.result) << c.code << "/" << c.argument;
  }
}

TEST_F(Types, TypeTextIntoTheCallersBuffer) {
  struct Case {
    LONG type;
    WORD length, scale;
    const char16_t* text;
  } cases[] = {{2, 16, 2, u"DECIMAL(16,2)"},
               {6, 0, 0, u"DATETIME HOUR TO FRACTION(5)"},
               {8, 0, 0, u"INTERVAL DAY(3) to DAY"},
               {12, 0, 0, u"SERIAL(1)"},
               {19, 0, 0, u"BOOLEAN"},
               {15, 40, 0, u"VARCHAR(40)"},
               {7, 0, 0, u"DATETIME YEAR TO FRACTION(5)"}};
  for (const Case& c : cases) {
    WCHAR buffer[64] = {};
    request_->IntArgument = c.type;
    request_->SecondArgument = INT64(c.length) | (INT64(c.scale) << 16);
    request_->ThirdArgument = buffer;
    Rout(14);
    EXPECT_EQ(Text(request_->ResultValue), c.text);
  }
  WCHAR buffer[8] = {u'x', 0};
  request_->IntArgument = 99;
  request_->ThirdArgument = buffer;
  Rout(14);
  EXPECT_EQ(request_->ResultValue, 0);
  EXPECT_EQ(std::u16string(buffer), u"x");
}

TEST_F(Types, DateTimeLiteralAndTypeListNeedASession) {
  MakeDatabase("shop", "");
  Connect(u"shop");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  struct Case {
    DateTimeValue value;
    const char16_t* text;
  } cases[] = {
      {{0, 124, 2, 5, kNoTime, 0, 0, 0}, u"DATETIME (2024-03-05) YEAR TO DAY"},
      {{12345 * 100, kNoDate, 0, 0, 7, 8, 9, 0}, u"DATETIME (07:08:09.12345) HOUR TO FRACTION(5)"},
      {{100, 99, 11, 31, 23, 59, 58, 0}, u"DATETIME (1999-12-31 23:59:58.00001) YEAR TO FRACTION(5)"},
      {{0, kNoDate, 0, 0, kNoTime, 0, 0, 0}, u"DATETIME ("},
  };
  for (Case& c : cases) {
    request_->SecondArgument = static_cast<INT64>(reinterpret_cast<intptr_t>(&c.value));
    Rout(49);
    EXPECT_EQ(Text(request_->ResultValue), c.text);
  }
  struct ListCase {
    WORD flags;
    size_t count;
  } lists[] = {{0, 23}, {SESSION_NOT_DYNAMIC, 17}};
  for (const ListCase& l : lists) {
    request_->Session->SessionFlags = l.flags;
    Rout(252);
    auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request_->ResultValue));
    ASSERT_NE(list, nullptr);
    std::vector<const TypeEntry*> entries;
    for (QvListItem* item = list->head; item; item = item->next) entries.push_back(static_cast<TypeEntry*>(item->record));
    ASSERT_EQ(entries.size(), l.count);
    EXPECT_EQ(std::u16string(entries[0]->Name), u"CHAR");
    EXPECT_EQ(LONG(entries[0]->HasLength), 1);
    EXPECT_EQ(LONG(entries[1]->HasScale), 1);
    EXPECT_EQ(std::u16string(entries[l.count - 2]->Name), u"INTERVAL");
    EXPECT_EQ(LONG(entries[l.count - 1]->TypeId), 6);
    EXPECT_EQ(LONG(entries[l.count - 1]->HostType), 8);
    ListDestroy(list);
  }
}

}  // namespace
