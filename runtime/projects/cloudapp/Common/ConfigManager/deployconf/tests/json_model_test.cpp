/*
 * Checks the memory pool under the JSON values, the forms in which values are stored, member
 * lookup and the building of text. The pool tests read the chunk list, which starts at the newest
 * chunk and ends at one of zero capacity, and use block addresses and free counts to tell where a
 * request landed. Values take memory from a pool passed to the call, so what a string costs shows
 * in that pool's counts. Lookups run on a document parsed afresh for each test.
 */
#include "test_support.h"

#include <algorithm>
#include <vector>

namespace deployconf::testing {
namespace {

// Inserts at the front because the list runs from newest to oldest, so the sizes come out in order
// of creation. A chunk made for a single large request would be listed as well.
std::vector<size_t> Capacities(const JsonPoolAllocator& pool) {
  std::vector<size_t> sizes;
  for (const JsonChunk* c = pool.Chunks(); c->capacity; c = c->next) sizes.insert(sizes.begin(), c->capacity);
  return sizes;
}

TEST(JsonPool, RegularChunksDoubleUpToTheLimit) {
  JsonPoolAllocator pool;
  // One byte less than ChunkSize() keeps the request below the size that gets a chunk of its own,
  // yet too big for the room left, so each call opens another regular chunk.
  for (int i = 0; i < 7; ++i) pool.Malloc(pool.ChunkSize() - 1);
  pool.Malloc(pool.ChunkSize() - 1);
  EXPECT_EQ(Capacities(pool), (std::vector<size_t>{8192, 16384, 32768, 65536, 131072, 262144, 262144, 262144}));
}

// The full-size chunks of a released pool serve the thread's next pool whole, under the same
// growth rule.
TEST(JsonPool, ReleasedFullSizeChunksServeTheNextPoolWhole) {
  // Used only as addresses to compare, since the pool that owned these chunks is gone by then.
  std::vector<const JsonChunk*> released;
  {
    JsonPoolAllocator first;
    for (int i = 0; i < 8; ++i) first.Malloc(first.ChunkSize() - 1);
    for (const JsonChunk* c = first.Chunks(); c->capacity == JsonPoolAllocator::kChunkLimit; c = c->next)
      released.push_back(c);
    // Leaves old content in the newest chunk, so a chunk that is handed on does not arrive zeroed.
    std::memset(const_cast<JsonChunk*>(first.Chunks())->Data(), 'x', JsonPoolAllocator::kChunkLimit);
  }
  ASSERT_EQ(released.size(), 3u);
  JsonPoolAllocator second;
  for (int i = 0; i < 5; ++i) second.Malloc(second.ChunkSize() - 1);
  const size_t n = second.ChunkSize() - 1;  // opens the first full-size chunk
  auto* block = static_cast<unsigned char*>(second.Malloc(n));
  EXPECT_EQ(Capacities(second), (std::vector<size_t>{8192, 16384, 32768, 65536, 131072, 262144}));
  const JsonChunk* latest = second.Current();
  EXPECT_NE(std::find(released.begin(), released.end(), latest), released.end());
  // Room is counted from the full chunk: nothing that the first pool took is held against the
  // second.
  EXPECT_EQ(latest->free, JsonPoolAllocator::kChunkLimit - n);
  EXPECT_EQ(block, const_cast<JsonChunk*>(latest)->Data());
}

// The first regular chunk is the pool's own memory, used again after FreeAll; the next ones are not.
TEST(JsonPool, TheFirstRegularChunkLivesInThePool) {
  JsonPoolAllocator pool;
  const auto inPool = [&](const void* p) {
    return p >= static_cast<const void*>(&pool) && p < static_cast<const void*>(&pool + 1);
  };
  void* first = pool.Malloc(100);
  EXPECT_TRUE(inPool(first));
  // After the first 100 bytes the chunk in the pool has 8092 left, 8 too few for this request.
  EXPECT_FALSE(inPool(pool.Malloc(8100)));  // the next regular chunk, 16384 bytes
  pool.FreeAll();
  EXPECT_EQ(pool.Malloc(100), first);
  EXPECT_EQ(Capacities(pool), (std::vector<size_t>{8192}));
}

// A request as large as the regular chunk size gets a chunk of exactly its own size at the head of
// the list, with nothing free. Current() stays at the regular chunk, so small requests can go on
// using its remaining 8182 bytes.
TEST(JsonPool, LargeRequestsGetAChunkOfTheirOwn) {
  JsonPoolAllocator pool;
  void* small = pool.Malloc(10);
  const JsonChunk* regular = pool.Current();
  void* big = pool.Malloc(8192);
  EXPECT_EQ(pool.Current(), regular);  // current does not change
  EXPECT_EQ(pool.Chunks()->capacity, 8192u);
  EXPECT_EQ(pool.Chunks()->free, 0u);
  EXPECT_EQ(big, const_cast<JsonChunk*>(pool.Chunks())->Data());
  EXPECT_EQ(regular->free, 8192u - 10);
  EXPECT_NE(small, big);
}

TEST(JsonPool, GrowExtendsOnlyTheLatestBlockInPlace) {
  JsonPoolAllocator pool;
  auto* a = static_cast<char*>(pool.Malloc(100));
  std::memset(a, 'a', 100);
  EXPECT_EQ(pool.Grow(a, 100, 200), a);
  EXPECT_EQ(pool.Current()->free, 8192u - 200);
  pool.Malloc(10);
  auto* moved = static_cast<char*>(pool.Grow(a, 200, 300));
  EXPECT_NE(moved, a);
  EXPECT_EQ(std::string(moved, 100), std::string(100, 'a'));
  // The move takes 300 new bytes and the old 200 are not given back: 200 + 10 + 300 = 510.
  EXPECT_EQ(pool.Current()->free, 8192u - 510);
}

// A grown chunk-sized block frees its chunk, which a later request may reuse.
TEST(JsonPool, GrowingAnOwnChunkOffersItForReuse) {
  JsonPoolAllocator pool;
  pool.Malloc(8000);  // first regular chunk, 192 bytes left
  void* own = pool.Malloc(9000);
  void* grown = pool.Grow(own, 9000, 14000);
  EXPECT_NE(grown, own);
  const JsonChunk* old = pool.Chunks()->next;
  ASSERT_EQ(old->capacity, 9000u);
  EXPECT_EQ(old->free, 9000u);
  // The regular chunk is too full for this, so the request goes to the start of the freed chunk
  // instead of opening another regular one.
  void* reused = pool.Malloc(5000);
  EXPECT_EQ(reused, own);
}

// Chunks from the full regular size on are carved one after another from a region mapped for the
// pool, and one of its own that ends the region's used part grows where it lies.
TEST(JsonPool, LargeChunksComeFromTheRegionAndGrowInPlaceAtItsEnd) {
  // Drops regions kept from earlier pools, so the chunks below are carved from a fresh one and
  // their distances can be predicted.
  JsonPoolAllocator::FreeKeptRegions();
  JsonPoolAllocator pool;
  for (int i = 0; i < 6; ++i) pool.Malloc(pool.ChunkSize() - 1);  // 8192 ... 262144
  const JsonChunk* full = pool.Chunks();
  ASSERT_EQ(full->capacity, JsonPoolAllocator::kChunkLimit);
  auto* own = static_cast<unsigned char*>(pool.Malloc(300000));
  const JsonChunk* ownChunk = pool.Chunks();
  // Distance from one chunk to the next: header and data together, rounded up to a multiple of 16,
  // as 100 would become 112.
  const size_t carved = (sizeof(JsonChunk) + JsonPoolAllocator::kChunkLimit + 15) & ~size_t(15);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(ownChunk), reinterpret_cast<const unsigned char*>(full) + carved);
  std::memset(own, 'o', 300000);
  EXPECT_EQ(pool.Grow(own, 300000, 450000), own);
  EXPECT_EQ(ownChunk->capacity, 450000u);
  EXPECT_EQ(ownChunk->free, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(own), 300000), std::string(300000, 'o'));

  // Once another block follows it, the chunk is offered for reuse and the block moves.
  pool.Malloc(270000);
  auto* moved = static_cast<unsigned char*>(pool.Grow(own, 450000, 675000));
  EXPECT_NE(moved, own);
  EXPECT_EQ(ownChunk->free, 450000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(moved), 300000), std::string(300000, 'o'));

  // A block larger than the region's room goes to a new region, as large as it needs.
  auto* huge = static_cast<unsigned char*>(pool.Malloc(size_t(5) << 20));
  // Touches the last byte, so a mapping shorter than the block could fault here.
  huge[(size_t(5) << 20) - 1] = 1;
  EXPECT_EQ(pool.Chunks()->capacity, size_t(5) << 20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Chunks()) % 16, 0u);
}

// The inline form keeps up to six units and a closing zero in the value itself. A seventh sends
// the text to the pool: 8 units with the zero make 16 bytes, which Second() reports and the pool's
// free count confirms.
TEST(JsonValue, StringsUpToSixCharactersAreInline) {
  JsonPoolAllocator pool;
  JsonValue v;
  v.SetString(u"abcdef", pool);
  EXPECT_EQ(v.Flags(), jsonflags::kInlineString);
  EXPECT_EQ(v.Text(), u"abcdef");
  EXPECT_EQ(v.Chars()[6], 0);
  EXPECT_EQ(pool.Chunks()->capacity, 0u);  // no pool memory taken
  v.SetString(u"abcdefg", pool);
  EXPECT_EQ(v.Flags(), jsonflags::kString);
  EXPECT_EQ(v.Count(), 7u);
  EXPECT_EQ(v.Second(), 16u);
  EXPECT_EQ(pool.Current()->free, 8192u - 16);
  EXPECT_EQ(v.Text(), u"abcdefg");
}

TEST(JsonValue, MemberAndElementCapacitiesGrowByHalf) {
  JsonPoolAllocator pool;
  JsonValue object, array, name, item;
  object.SetEmpty(jsonflags::kObject);
  array.SetEmpty(jsonflags::kArray);
  name.SetString(u"k", pool);
  std::vector<uint32_t> objectCaps, arrayCaps;
  // Capacities start at 16 and grow by half, rounded up: 81 + 40.5 becomes 122. The 82nd entry is
  // the first that does not fit into 81, so 82 rounds reach the last step.
  for (int32_t i = 0; i < 82; ++i) {
    item.SetNumber(jsonflags::kInt32, i);
    object.AddMember(name, item, pool);
    array.PushBack(item, pool);
    if (objectCaps.empty() || objectCaps.back() != object.Second()) objectCaps.push_back(object.Second());
    if (arrayCaps.empty() || arrayCaps.back() != array.Second()) arrayCaps.push_back(array.Second());
  }
  EXPECT_EQ(objectCaps, (std::vector<uint32_t>{16, 24, 36, 54, 81, 122}));
  EXPECT_EQ(arrayCaps, objectCaps);
  for (int32_t i = 0; i < 82; ++i) {
    EXPECT_EQ(object.Members()[i].value.Int32(), i);
    EXPECT_EQ(array.Elements()[i].Int32(), i);
  }
}

class FindMemberTest : public ::testing::Test {
 protected:
  // sizeof counts the literal's closing zero, which must not be part of the given length.
  void SetUp() override { ASSERT_EQ(doc.ParseText(kText, sizeof kText - 1), 0); }
  static constexpr char kText[] =
      R"({"Version":"1","VERSION":"2","n":5,"big":123456789012345678901234,"sub":{},"list":[],"[":0})";
  JsonDoc doc;
};

// FindMember answers 1 for a match, -1 for an absent name, -3 when the searched value is no object
// and -4 for null. An absent name leaves the index alone and lastResult at 1, while -3 and -4 are
// stored in lastResult.
TEST_F(FindMemberTest, MatchesIgnoringAsciiCaseFirstWins) {
  uint32_t index = 99;
  EXPECT_EQ(doc.FindMember(doc.root, u"version", &index), 1);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(doc.FindMember(doc.root, u"VeRsIoN", &index), 1);
  EXPECT_EQ(index, 0u);
  index = 99;
  EXPECT_EQ(doc.FindMember(doc.root, u"versio", &index), -1);
  EXPECT_EQ(doc.FindMember(doc.root, u"versions", &index), -1);
  EXPECT_EQ(doc.lastResult, 1);
  EXPECT_EQ(index, 99u);
  // Only ASCII letters fold: '[' and '{' differ from each other by the same bit.
  EXPECT_EQ(doc.FindMember(doc.root, u"N", &index), 1);
  EXPECT_EQ(doc.FindMember(doc.root, u"[", &index), 1);
  EXPECT_EQ(doc.FindMember(doc.root, u"{", &index), -1);
  EXPECT_EQ(doc.FindMember(&doc.root->Members()[5].value, u"x", &index), -3);
  EXPECT_EQ(doc.lastResult, -3);
  EXPECT_EQ(doc.FindMember(nullptr, u"x", &index), -4);
  EXPECT_EQ(doc.lastResult, -4);
}

// GetString answers each of these misses with an empty string, not null, so a number and an absent
// member look alike. TryGetString tells them apart by its result and writes the output only on
// success. A number kept as text, such as big, is returned as its digits.
TEST_F(FindMemberTest, StringLookups) {
  EXPECT_EQ(std::u16string_view(doc.GetString(doc.root, u"version")), u"1");
  EXPECT_EQ(std::u16string_view(doc.GetString(doc.root, u"n")), u"");
  EXPECT_EQ(std::u16string_view(doc.GetString(doc.root, u"big")), u"123456789012345678901234");
  EXPECT_EQ(std::u16string_view(doc.GetString(doc.root, u"absent")), u"");
  EXPECT_EQ(std::u16string_view(doc.GetString(nullptr, u"n")), u"");

  const WCHAR* text = u"untouched";
  EXPECT_EQ(doc.TryGetString(doc.root, u"n", &text), -3);
  EXPECT_EQ(doc.TryGetString(doc.root, u"absent", &text), -1);
  EXPECT_EQ(doc.TryGetString(&doc.root->Members()[4].value, u"x", &text), -1);
  EXPECT_EQ(doc.TryGetString(&doc.root->Members()[5].value, u"x", &text), -3);
  EXPECT_EQ(doc.TryGetString(nullptr, u"x", &text), -4);
  EXPECT_EQ(std::u16string_view(text), u"untouched");
  EXPECT_EQ(doc.TryGetString(doc.root, u"VERSION", &text), 1);
  EXPECT_EQ(std::u16string_view(text), u"1");
}

TEST(JsonBuilder, ContainersBuildNestedValues) {
  JsonBuilder builder;
  // This container writes straight into the builder's root, while the child holds a value of its
  // own until AddValue moves it in.
  JsonContainer root(builder, builder.BeginRoot());
  JsonContainer child(builder, jsonflags::kArray);
  child.PushString(u"short");
  child.PushString(u"a longer text");
  root.AddValue(u"list", child);
  EXPECT_EQ(child.Target()->Flags(), jsonflags::kNull);
  root.AddValue(u"again", child);  // the child's value has moved: a null is added
  root.AddInt(u"n", -7);
  root.AddBool(u"f", false);
  root.AddString(u"s", u"text");
  EXPECT_EQ(std::u16string_view(builder.ToText()),
            u"{\"list\":[\"short\",\"a longer text\"],\"again\":null,\"n\":-7,\"f\":false,\"s\":\"text\"}");
  // BeginRoot again starts an empty object.
  builder.BeginRoot();
  EXPECT_EQ(std::u16string_view(builder.ToText()), u"{}");
}

// Without BeginRoot there is no root, and that gives a null pointer rather than the text of an
// empty object.
TEST(JsonBuilder, NullRootHasNoText) {
  JsonBuilder builder;
  EXPECT_EQ(builder.ToText(), nullptr);
}

}  // namespace
}  // namespace deployconf::testing
