/*
 * These tests check qvbase's database helpers: parameter-list parsing, pool text conversions,
 * trimming, stored connection values and work on a raw request record. The list tests parse a
 * text, look entries up or copy them, and then close the list. The conversion test leaves its
 * results to the pool that holds them. The request tests build their input as plain memory, since
 * the functions under test take an address or a byte record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvbase.h"
#include "qvbase_db.h"

namespace {

// Holds copies, so an entry can be examined after its list is closed. hasValue keeps a null value
// apart from an empty one, which both become an empty string in value.
struct Entry {
  std::u16string keyword, value;
  bool hasValue;
  LONG number;
};

// Copies the strings out of the list before closing it. A null list gives an empty vector and is
// still passed to CloseDbParmList.
std::vector<Entry> Entries(const char16_t* text) {
  std::vector<Entry> entries;
  QvList* list = OpenDbParmList(text);
  for (QvListItem* item = list ? list->head : nullptr; item; item = item->next) {
    auto* e = static_cast<DbParmEntry*>(item->record);
    entries.push_back({e->Keyword, e->Value ? e->Value : u"", e->Value != nullptr, e->Number});
  }
  CloseDbParmList(list);
  return entries;
}

TEST(DbParmLists, EntriesOfAText) {
  // Spaces around keywords and values are dropped, quotes protect the comma in Hint, and '' inside
  // single quotes yields one quote. The empty piece between the two commas adds no entry, which
  // leaves six. The number of -3x is -3, because reading stops at the x.
  std::vector<Entry> e = Entries(u" Scroll = 12 , Hint='it''s, here', OJSyntax=\"ANSI\",Flag, DbGetTime=-3x,,Empty=");
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].keyword, u"Scroll");
  EXPECT_EQ(e[0].value, u"12");
  EXPECT_EQ(e[0].number, 12);
  EXPECT_EQ(e[1].value, u"it's, here");
  EXPECT_EQ(e[2].value, u"ANSI");
  EXPECT_EQ(e[3].keyword, u"Flag");
  EXPECT_FALSE(e[3].hasValue);
  EXPECT_EQ(e[4].number, -3);
  EXPECT_EQ(e[5].keyword, u"Empty");
  EXPECT_TRUE(e[5].hasValue);
  EXPECT_EQ(e[5].value, u"");
  // A text without entries gives null rather than an empty list, so there is nothing to close
  // here.
  EXPECT_EQ(OpenDbParmList(u""), nullptr);
  EXPECT_EQ(OpenDbParmList(nullptr), nullptr);
}

TEST(DbParmLists, FindTakesTheLastEntryIgnoringCase) {
  // The baseline is taken before the list is opened, so the last check covers every host block the
  // list and the lookups took.
  long before = qv::host::LiveAllocations();
  QvList* list = OpenDbParmList(u"scroll=1,SCROLL=2");
  DbParmEntry* found = FindDbParmValue(list, u"Scroll");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Number, 2);
  EXPECT_EQ(FindDbParmValue(list, u"Other"), nullptr);
  CloseDbParmList(list);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST(DbParmLists, TruthValues) {
  // 7 counts as true just as 1 does, and the words match in any of the letter cases tried. An
  // empty value and a missing one both count as false.
  struct Case {
    const char16_t* text;
    BOOL truth;
  } cases[] = {{u"k=1", TRUE},  {u"k=Yes", TRUE}, {u"k=TRUE", TRUE},   {u"k=on", TRUE}, {u"k=7", TRUE},
               {u"k=0", FALSE}, {u"k=No", FALSE}, {u"k=false", FALSE}, {u"k=", FALSE},  {u"k", FALSE}};
  for (const Case& c : cases) {
    QvList* list = OpenDbParmList(c.text);
    EXPECT_EQ(DbParmValueToBool(FindDbParmValue(list, u"k")), c.truth) << qv::text::ToUtf8(c.text);
    CloseDbParmList(list);
  }
}

TEST(HeapTexts, ConversionsAndTrimming) {
  HANDLE pool = HostHeapCreate(0);
  EXPECT_STREQ(HeapWideToUtf8(pool, 0, u"a\u20ac"), "a\xe2\x82\xac");
  // The euro sign takes three bytes in UTF-8 but the single byte 0x80 in the ANSI code page.
  EXPECT_STREQ(HeapWideToNarrow(pool, 0, u"a\u20ac"), "a\x80");
  EXPECT_EQ(std::u16string(HeapUtf8ToWide(pool, 0, "a\xe2\x82\xac")), u"a\u20ac");
  EXPECT_EQ(HeapWideToUtf8(pool, 0, nullptr), nullptr);
  HostHeapDestroy(pool);
  // Mode 0 trims the end and keeps leading spaces; mode 1 trims both ends.
  struct Case {
    const char16_t* text;
    int mode;
    const char16_t* trimmed;
  } cases[] = {{u"  ab  ", 0, u"  ab"}, {u"  ab  ", 1, u"ab"}, {u"    ", 1, u""}, {u"", 0, u""}};
  for (const Case& c : cases) {
    // TrimText takes writable text, so it gets a copy instead of the literal.
    std::u16string text = c.text;
    EXPECT_EQ(std::u16string(TrimText(text.data(), c.mode)), c.trimmed);
  }
}

TEST(RequestServices, StoredValuesAreCutToTheirBuffers) {
  std::u16string longText(9000, u'x');
  QvStoredConnection stored{{u"one", u"two", longText.c_str(), nullptr, u"five", u"", u"", longText.c_str(), u"nine"}};
  // The '?' filler makes a missing terminator visible: an untouched buffer would not read back as
  // an empty string.
  std::vector<std::vector<WCHAR>> buffers(9, std::vector<WCHAR>(260, u'?'));
  buffers[2].resize(7800, u'?');
  auto* b = buffers.data();
  ASSERT_TRUE(GetStoredConnectionValues(UINT64(reinterpret_cast<uintptr_t>(&stored)), b[0].data(), b[1].data(),
                                        b[2].data(), b[3].data(), b[4].data(), b[5].data(), b[6].data(), b[7].data(),
                                        b[8].data()));
  EXPECT_EQ(std::u16string(b[1].data()), u"two");
  // A value that is too long is cut to leave room for its terminator: 7800 units hold 7799
  // characters, and 260 hold 259.
  EXPECT_EQ(std::u16string(b[2].data()).size(), 7799u);
  EXPECT_EQ(std::u16string(b[3].data()), u"");
  EXPECT_EQ(std::u16string(b[7].data()).size(), 259u);
  EXPECT_FALSE(
      GetStoredConnectionValues(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(RequestServices, ResetAndJoinOnTheRecord) {
  // The record is raw bytes reached by offset. memcpy moves the fields in and out, so neither
  // alignment nor aliasing matters.
  std::vector<unsigned char> record(0xb38, 0);
  DWORD pending = 3;
  std::memcpy(record.data() + qv::request::kPendingStateOffset, &pending, sizeof pending);
  ResetRequestStatus(record.data());
  std::memcpy(&pending, record.data() + qv::request::kPendingStateOffset, sizeof pending);
  EXPECT_EQ(pending, 0u);
  WCHAR out[64] = {};
  // The last pointer is the output buffer. The record stores just the address of this array, so
  // both must outlive the call.
  const WCHAR* join[5] = {u"a", u"b", u"left outer", u"a", out};
  const WCHAR** address = join;
  std::memcpy(record.data() + qv::request::kMainTextOffset, &address, sizeof address);
  const LONG syntax[2] = {1, 0};
  EXPECT_TRUE(RuntimeJoinText(record.data(), syntax));
  EXPECT_EQ(std::u16string(out), u"a left outer JOIN b");
}

}  // namespace
