/*
 * Checks how page-range text becomes a list of first and last pages, and how that list selects
 * pages to print. The fixture supplies a control record with only a heap pool and tag, which the
 * parser allocates from. The cases parse into a list, read or query it, then release it before the
 * pool is destroyed.
 */
#include "printing.h"

#include "qvbase.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace richpane {
namespace {

class PageRanges : public testing::Test {
 protected:
  void SetUp() override {
    record.pool = HostHeapCreate(0);
    record.poolTag = HeapTagCreate(record.pool);
  }
  void TearDown() override { HostHeapDestroy(record.pool); }

  // The parse result is ignored on purpose: ranges read before an error still count, and an empty
  // list selects every page, so "abc" yields all six of six.
  std::vector<LONG> Printed(const char16_t* text, LONG pages) {
    PageRangeList list;
    ParsePageRanges(&record, text, &list);
    std::vector<LONG> printed;
    for (LONG k = 1; k <= pages; ++k)
      if (PageInRanges(list, k)) printed.push_back(k);
    FreePageRanges(&record, &list);
    return printed;
  }

  RtcControlRecord record{};
};

TEST_F(PageRanges, ReadsRangesUntilSomethingUnexpected) {
  struct Case {
    const char16_t* text;
    BOOL whole;
    std::vector<std::pair<LONG, LONG>> ranges;
  };
  // Ranges completed before the stop are kept: "1-3,x" returns FALSE with {1, 3}, while the
  // unfinished "1-" adds nothing.
  const Case cases[] = {
      {nullptr, TRUE, {}},
      {u"", TRUE, {}},
      {u"3", TRUE, {{3, 3}}},
      {u"1-3,7,10-12", TRUE, {{1, 3}, {7, 7}, {10, 12}}},
      {u"2,4-5", TRUE, {{2, 2}, {4, 5}}},
      {u"4-2", TRUE, {{4, 2}}},
      {u" 1 , 2 ", TRUE, {{1, 1}, {2, 2}}},
      {u"5,", TRUE, {{5, 5}}},
      {u"1 2", TRUE, {{1, 1}, {2, 2}}},  // a number after a single page starts the next range
      {u"abc", FALSE, {}},
      {u"1-3,x", FALSE, {{1, 3}}},
      {u"1-", FALSE, {}},
      {u"1-3x", FALSE, {}},  // a two-page range must end at "," or the end
      {u"2x", FALSE, {{2, 2}}},
      {u",1", FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    PageRangeList list;
    EXPECT_EQ(ParsePageRanges(&record, c.text, &list), c.whole);
    std::vector<std::pair<LONG, LONG>> read;
    for (LONG i = 0; i < list.count; ++i) read.emplace_back(list.ranges[i].first, list.ranges[i].last);
    EXPECT_EQ(read, c.ranges);
    FreePageRanges(&record, &list);
    EXPECT_EQ(list.ranges, nullptr);
  }
}

TEST_F(PageRanges, PagesOfSixPrinted) {
  // "4-2" stays in the list as a range no page satisfies, so nothing prints, unlike an empty list.
  const std::pair<const char16_t*, std::vector<LONG>> cases[] = {
      {u"2,4-5", {2, 4, 5}},         {u"4-2", {}}, {u"abc", {1, 2, 3, 4, 5, 6}}, {u"1-3,x", {1, 2, 3}},
      {nullptr, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& [text, pages] : cases) EXPECT_EQ(Printed(text, 6), pages);
}

TEST_F(PageRanges, TheListLivesInTheControlsPoolAndFailsWithoutMemory) {
  long allocations = qv::host::LiveAllocations();
  PageRangeList list;
  ASSERT_TRUE(ParsePageRanges(&record, u"1-2", &list));
  EXPECT_TRUE(HeapTagFree(record.pool, record.poolTag));  // the block is under the control's tag
  EXPECT_EQ(qv::host::LiveAllocations(), allocations);    // and the lexer is gone
  // The list still describes the block freed with the tag, so a failed parse must reset it before
  // FreePageRanges runs.
  qv::host::FailAllocations(0, 1);
  EXPECT_FALSE(ParsePageRanges(&record, u"1-2", &list));
  qv::host::FailAllocations(0, 0);
  EXPECT_EQ(list.count, 0);
  FreePageRanges(&record, &list);
}

}  // namespace
}  // namespace richpane
