/*
 * Exercises reference-counted property items, string handles, record lists and the freeing of
 * request results. What ties them together is ownership: who holds a reference or a block, who
 * gives it up, and when. Several tests take the count of live allocations first and expect the
 * same count at the end, so a missed release or free fails them even when every value was right.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvbase.h"
#include "qvbase_db.h"

namespace {

// Keeps the pointers without adding references. StorePropertyItems has already taken one for the
// target, and the destructor gives each back.
struct Grid : IQvPropertyTarget {
  void AddItem(IQvPropertyItem* item) override { items.push_back(item); }
  ~Grid() {
    for (IQvPropertyItem* item : items) item->Release();
  }
  std::vector<IQvPropertyItem*> items;
};

TEST(PropertyItems, ValuesChoicesAndReferences) {
  long before = qv::host::LiveAllocations();
  IQvPropertyItem* user = CreatePropertyItem(1, u"User", u"DataType=String");
  IQvPropertyItem* level = CreatePropertyItem(3, u"AutLevel", u"Style=SingleChoice");
  ASSERT_TRUE(user && level);
  EXPECT_EQ(user->GetValue(), nullptr);
  // A new item has a null value, which differs from an empty one; callers can tell "not set" from
  // "set to nothing".
  user->SetValue(u"");
  ASSERT_NE(user->GetValue(), nullptr);  // an empty value is a value
  user->SetValue(u"anne");
  EXPECT_EQ(std::u16string(user->GetValue()), u"anne");
  level->SetChoices(u"Connect|Resource|DBA", u"DBA");
  EXPECT_EQ(std::u16string(level->Choices()), u"Connect|Resource|DBA");
  EXPECT_EQ(std::u16string(level->GetValue()), u"DBA");
  // A null choice clears the value, so the earlier "DBA" does not survive.
  level->SetChoices(u"Connect|Resource|DBA", nullptr);
  EXPECT_EQ(level->GetValue(), nullptr);
  EXPECT_EQ(level->Kind(), 3);
  EXPECT_EQ(std::u16string(level->Name()), u"AutLevel");
  EXPECT_EQ(std::u16string(level->Descriptor()), u"Style=SingleChoice");
  {
    // The inner scope ends the grid before the allocation check, and its destructor drops the last
    // references.
    Grid grid;
    IQvPropertyItem* items[] = {user, nullptr, level};
    // The null entry is skipped: three pointers go in, two items arrive.
    EXPECT_TRUE(StorePropertyItems(&grid, items, 3));
    EXPECT_EQ(grid.items.size(), 2u);
    EXPECT_FALSE(StorePropertyItems(nullptr, items, 3));
    // The count goes from 2, the creator's and the grid's, to 1.
    EXPECT_EQ(user->Release(), 1u);  // the grid's reference is left
    EXPECT_EQ(level->Release(), 1u);
  }
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST(StringHandles, CopyTheText) {
  long before = qv::host::LiveAllocations();
  std::u16string text = u"User (%s) - anne";
  QvStringHandle handle = CreateStringHandle(text.c_str());
  text[0] = u'X';
  EXPECT_EQ(std::u16string(StringHandleText(handle)), u"User (%s) - anne");
  // Null text still makes a handle that must be freed; reading it, or a null handle, gives an
  // empty string.
  QvStringHandle empty = CreateStringHandle(nullptr);
  EXPECT_EQ(std::u16string(StringHandleText(empty)), u"");
  EXPECT_EQ(std::u16string(StringHandleText(nullptr)), u"");
  FreeStringHandle(handle);
  FreeStringHandle(empty);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST(Lists, RemoveTheCurrentItemAndDestroyWithTheRecords) {
  HANDLE pool = HostHeapCreate(0);
  QvList* list = ListCreate();
  std::vector<void*> records;
  for (int i = 0; i < 4; ++i) records.push_back(HeapAllocIn(pool, 0, 16));
  for (void* r : records) ListAppend(list, r);
  // Removal moves the cursor to the following item. Removing the second of four leaves it on the
  // third; removing the tail leaves it null, and a further removal returns null and changes
  // nothing.
  list->cursor = list->head->next;  // the second
  EXPECT_EQ(ListRemoveCurrent(list), records[1]);
  EXPECT_EQ(list->cursor->record, records[2]);
  list->cursor = list->tail;
  EXPECT_EQ(ListRemoveCurrent(list), records[3]);
  EXPECT_EQ(list->cursor, nullptr);
  EXPECT_EQ(ListRemoveCurrent(list), nullptr);
  list->cursor = list->head;
  EXPECT_EQ(ListRemoveCurrent(list), records[0]);
  ASSERT_EQ(list->head, list->tail);
  EXPECT_EQ(list->head->prev, nullptr);
  EXPECT_EQ(list->head->record, records[2]);
  // Removing an item hands its record back without freeing it, so these three frees still succeed.
  for (int i : {0, 1, 3}) EXPECT_TRUE(HeapFreeIn(pool, records[size_t(i)]));
  ListDestroyWithItems(list, pool);
  EXPECT_FALSE(HeapFreeIn(pool, records[2]));  // freed with the list
  long before = qv::host::LiveAllocations();
  QvList* hosted = ListCreate();
  ListAppend(hosted, HostAlloc(20));
  // With no heap given, the records are freed as host allocations, matching the HostAlloc above.
  ListDestroyWithItems(hosted, nullptr);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
  HostHeapDestroy(pool);
}

TEST(RequestServices, FreeRequestResultFreesInTheRequestsHeap) {
  HANDLE pool = HostHeapCreate(0);
  // The request is plain bytes, aligned for a pointer, with just its heap handle filled in.
  alignas(8) unsigned char request[0xb38] = {};
  std::memcpy(request + qv::request::kRequestHeapOffset, &pool, sizeof pool);
  void* result = HeapAllocIn(pool, 0, 40);
  EXPECT_TRUE(FreeRequestResult(request, result));
  // The heap refuses a block it has already freed, so a repeated call answers false.
  EXPECT_FALSE(FreeRequestResult(request, result));
  EXPECT_FALSE(FreeRequestResult(request, nullptr));
  HostHeapDestroy(pool);
}

}  // namespace
