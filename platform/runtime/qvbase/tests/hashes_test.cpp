/*
 * Checks the keyed hash table and the doubling of quotes in SQL literals. A table gets its memory
 * from a pool and reads each record's key through a callback, so it can hold any record type.
 * Lookups and walks are first/next pairs whose position is kept in the table itself. That makes
 * the order of calls matter, and the tests pin down what happens when the two are nested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvbase.h"
#include "qvbase_db.h"

namespace {

struct Item {
  const WCHAR* name;
  int number;
};

// The table is not told a record's size, so it hands back the pointers it was given. The items
// must therefore outlive it.
const WCHAR* WINAPI NameOf(const void* record) { return static_cast<const Item*>(record)->name; }

class Hashes : public ::testing::Test {
 protected:
  void SetUp() override { pool_ = HostHeapCreate(0); }
  void TearDown() override { HostHeapDestroy(pool_); }

  // Collects every match for a key. The next call takes no key, so a second lookup on the same
  // table would replace the position of this one.
  std::vector<int> Found(QvHash* hash, const WCHAR* key) {
    std::vector<int> numbers;
    for (void* r = HashFindFirst(hash, key); r; r = HashFindNext(hash))
      numbers.push_back(static_cast<Item*>(r)->number);
    return numbers;
  }
  std::vector<int> Walked(QvHash* hash) {
    std::vector<int> numbers;
    for (void* r = HashIterFirst(hash); r; r = HashIterNext(hash)) numbers.push_back(static_cast<Item*>(r)->number);
    return numbers;
  }

  HANDLE pool_ = nullptr;
};

// One bucket puts every key into the same chain, so lookups must compare keys, not buckets.
TEST_F(Hashes, EqualKeysComeInInsertionOrderWhateverTheBuckets) {
  // The fourth key differs from the first just in letter case and must stay out of the result,
  // because flag 1 compares exactly.
  Item items[] = {{u"MM/DD/YY", 1}, {u"#####", 2}, {u"MM/DD/YY", 3}, {u"mm/dd/yy", 4}, {u"MM/DD/YY", 5}};
  // Both sizes must give the same walk, so its order has to follow insertion and not the buckets.
  for (UINT buckets : {1u, 259u}) {
    QvHash* hash = HashCreate(buckets, pool_, 1, NameOf);
    ASSERT_NE(hash, nullptr);
    for (Item& item : items) ASSERT_TRUE(HashInsert(hash, &item));
    EXPECT_EQ(Found(hash, u"MM/DD/YY"), (std::vector<int>{1, 3, 5})) << buckets;
    EXPECT_EQ(Found(hash, u"#####"), (std::vector<int>{2}));
    // A prefix of a stored key is no match.
    EXPECT_TRUE(Found(hash, u"MM/DD").empty());
    EXPECT_TRUE(Found(hash, u"").empty());
    EXPECT_EQ(Walked(hash), (std::vector<int>{1, 2, 3, 4, 5}));
    HashDestroy(hash);
  }
}

TEST_F(Hashes, FlagZeroIgnoresTheCaseOfLetters) {
  Item items[] = {{u"Money", 1}, {u"MONEY", 2}, {u"money2", 3}};
  QvHash* exact = HashCreate(259, pool_, 1, NameOf);
  QvHash* folded = HashCreate(259, pool_, 0, NameOf);
  // The same records go into both tables, so the flag is the one difference between the results.
  for (Item& item : items) {
    HashInsert(exact, &item);
    HashInsert(folded, &item);
  }
  EXPECT_EQ(Found(exact, u"money"), std::vector<int>{});
  EXPECT_EQ(Found(exact, u"MONEY"), std::vector<int>{2});
  EXPECT_EQ(Found(folded, u"money"), (std::vector<int>{1, 2}));
  HashDestroy(exact);
  HashDestroy(folded);
}

// A walk and a lookup inside it keep their own positions.
TEST_F(Hashes, ALookupInsideAWalkLeavesTheWalkWhereItWas) {
  Item items[] = {{u"a", 1}, {u"b", 2}, {u"a", 3}};
  QvHash* hash = HashCreate(7, pool_, 1, NameOf);
  for (Item& item : items) HashInsert(hash, &item);
  std::vector<int> pairs;
  // Found runs a complete lookup at every step of the walk. The counts 2, 1, 2 show that the walk
  // still visited a, b and a.
  for (void* r = HashIterFirst(hash); r; r = HashIterNext(hash))
    pairs.push_back(int(Found(hash, static_cast<Item*>(r)->name).size()));
  EXPECT_EQ(pairs, (std::vector<int>{2, 1, 2}));
  HashDestroy(hash);
}

TEST_F(Hashes, RefusalsAndAnEmptyTable) {
  // A table needs at least one bucket, a key callback and a pool; lacking one of them gives null.
  EXPECT_EQ(HashCreate(0, pool_, 1, NameOf), nullptr);
  EXPECT_EQ(HashCreate(259, pool_, 1, nullptr), nullptr);
  EXPECT_EQ(HashCreate(259, nullptr, 1, NameOf), nullptr);
  EXPECT_FALSE(HashInsert(nullptr, nullptr));
  EXPECT_EQ(HashFindFirst(nullptr, u"a"), nullptr);
  EXPECT_EQ(HashIterFirst(nullptr), nullptr);
  HashDestroy(nullptr);
  QvHash* hash = HashCreate(259, pool_, 0, NameOf);
  EXPECT_EQ(HashIterFirst(hash), nullptr);
  // Asking for the next record is allowed on an empty table, even without a first call that found
  // something.
  EXPECT_EQ(HashIterNext(hash), nullptr);
  EXPECT_EQ(HashFindNext(hash), nullptr);
  HashDestroy(hash);
}

TEST(EscapeSqlLiterals, QuotesAreDoubled) {
  HANDLE pool = HostHeapCreate(0);
  const struct {
    const char16_t* text;
    const char16_t* escaped;
  } kCases[] = {{u"", u""}, {u"plain", u"plain"}, {u"O'Neil", u"O''Neil"}, {u"''", u"''''"}, {u"a'b'c'", u"a''b''c''"}};
  for (const auto& c : kCases) {
    WCHAR* out = EscapeSqlLiteral(pool, 0, c.text);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), c.escaped);
    // The result is a pool block of its own, which the caller may free separately.
    EXPECT_TRUE(HeapFreeIn(pool, out));
  }
  EXPECT_EQ(EscapeSqlLiteral(pool, 0, nullptr), nullptr);
  HostHeapDestroy(pool);
}

}  // namespace
