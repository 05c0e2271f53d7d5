/*
 * Tests records made of a count byte followed by tab entries, in plain buffers and in the text
 * heap. Record builds such a buffer and Positions reduces one to position and kind for comparison.
 * The fixture puts records into the heap with Store and reads back the global-memory copy made for
 * a host with HostCopy.
 */
#include "store_fixture.h"

#include "paragraph_attributes.h"

#include <vector>

using namespace richpane;

namespace {

// Sizes the buffer for the header and all entries and writes the count before the entries. The
// count is a single byte, so the list must not exceed 255 entries.
std::vector<BYTE> Record(const std::vector<TabEntry>& entries) {
  std::vector<BYTE> record(AttributesSize(entries.size()), 0);
  record[0] = BYTE(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) SetTabEntry(record.data(), i, entries[i]);
  return record;
}

std::vector<std::pair<LONG, BYTE>> Positions(const BYTE* record) {
  std::vector<std::pair<LONG, BYTE>> out;
  for (size_t i = 0; i < record[0]; ++i) out.push_back({TabEntryAt(record, i).position, TabEntryAt(record, i).kind});
  return out;
}

// Each case moves one entry and expects the list to stay sorted by position. Moving entry 0 from
// 100 to 350 shifts the entries at 200 and 300 down one place. A refused move returns 0 and leaves
// the record as it was.
TEST(RepositionTabEntry, KeepsTheOrderAndRefusesToPassAColumnStop) {
  using P = std::vector<std::pair<LONG, BYTE>>;
  struct Case {
    size_t index;
    LONG from, to;
    BOOL result;
    P after;
  } cases[] = {
      {0, 100, 100, 1, {{100, 0}, {200, 8}, {300, 8}, {400, 1}}},
      {0, 100, 350, 1, {{200, 8}, {300, 8}, {350, 0}, {400, 1}}},
      {3, 400, 50, 1, {{50, 1}, {100, 0}, {200, 8}, {300, 8}}},
      {2, 300, 150, 0, {{100, 0}, {200, 8}, {300, 8}, {400, 1}}},  // would pass the column stop at 200
      {2, 300, 250, 1, {{100, 0}, {200, 8}, {250, 8}, {400, 1}}},
      {1, 200, 500, 1, {{100, 0}, {300, 8}, {400, 1}, {500, 8}}},
  };
  for (const Case& c : cases) {
    // Built afresh for each case because the move edits the record in place.
    std::vector<BYTE> record = Record({{100, 1, 0, {}}, {200, 2, 8, {}}, {300, 3, 8, {}}, {400, 4, 1, {}}});
    EXPECT_EQ(RepositionTabEntry(record.data(), c.index, c.from, c.to, c.to * 2), c.result) << c.index << " " << c.to;
    EXPECT_EQ(Positions(record.data()), c.after) << c.index << " " << c.to;
  }
}

class ParagraphAttributesTest : public store_test::StoreFixture {
 protected:
  // Returns a handle into the fixture's heap. The bytes are reachable only between lock and
  // unlock, so the copy is made there.
  TextHandle Store(const std::vector<BYTE>& record) {
    TextHandle h = TextHeapAlloc(&heap, DWORD(record.size()));
    std::copy(record.begin(), record.end(), static_cast<BYTE*>(TextHeapLock(&heap, h)));
    TextHeapUnlock(&heap, h);
    return h;
  }
  std::vector<BYTE> HostCopy(TextHandle record, BOOL expected = TRUE) {
    LineRecord line{};
    line.paragraphAttributes = record;
    line.flags = record ? kLineHasAttributes : 0;
    // A non-null start value, so a failing call must itself set the handle to null for the empty
    // result below.
    HGLOBAL copy = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(CopyParagraphAttributesToGlobal(nullptr, &s, &heap, line, &copy), expected);
    if (!copy) return {};
    auto* bytes = static_cast<BYTE*>(GlobalLock(copy));
    // Reads the count from the stored record, as the copy may hold more entries. The copy's block
    // must have room for the stored entries plus 38 bytes.
    size_t stored = record ? static_cast<BYTE*>(TextHeapLock(&heap, record))[0] : 0;
    if (record) TextHeapUnlock(&heap, record);
    EXPECT_GE(GlobalSize(copy), stored * sizeof(TabEntry) + 38);
    // Takes the bytes out before the block is unlocked and freed. The caller of the copy function
    // owns that block.
    std::vector<BYTE> out(bytes, bytes + AttributesSize(bytes[0]));
    GlobalUnlock(copy);
    GlobalFree(copy);
    return out;
  }
};

TEST_F(ParagraphAttributesTest, HostCopiesAlwaysCarryTheIndents) {
  using P = std::vector<std::pair<LONG, BYTE>>;
  // Without a record the copy still has three entries: kinds 6 and 9 at 0 and kind 7 at the text
  // width. Plain tabs are placed in order between them.
  EXPECT_EQ(Positions(HostCopy(0).data()), (P{{0, 6}, {0, 9}, {s.textWidth, 7}}));
  EXPECT_EQ(TabEntryAt(HostCopy(0).data(), 2).unitPosition, s.textWidthUnits);
  TextHandle tabs = Store(Record({{100, 1, 0, {}}, {200, 2, 1, {}}}));
  EXPECT_EQ(Positions(HostCopy(tabs).data()), (P{{0, 6}, {0, 9}, {100, 0}, {200, 1}, {s.textWidth, 7}}));
  TextHandle indented = Store(Record({{50, 1, 9, {}}, {100, 1, 0, {}}}));
  // A record that already has an entry of kind 9 is copied as it stands, with nothing added.
  EXPECT_EQ(Positions(HostCopy(indented).data()), (P{{50, 9}, {100, 0}}));
}

TEST_F(ParagraphAttributesTest, TheCountNeverWraps) {
  std::vector<TabEntry> many;
  // None of these entries is an indent, so the copy needs three more: 253 + 3 = 256 does not fit
  // the count byte and fails, while 252 + 3 = 255 just fits.
  for (LONG i = 0; i < 253; ++i) many.push_back({i * 10, i, 0, {}});
  TextHandle full = Store(Record(many));
  EXPECT_TRUE(HostCopy(full, FALSE).empty());
  many.pop_back();
  TextHandle fits = Store(Record(many));
  EXPECT_EQ(HostCopy(fits)[0], 255);
}

TEST_F(ParagraphAttributesTest, DuplicatesAreCopiesOfTheirOwn) {
  std::vector<BYTE> record = Record({{100, 1, 0, {}}, {300, 5, 7, {}}});
  TextHandle source = Store(record), copy = 7;
  ASSERT_TRUE(DuplicateParagraphAttributes(&heap, source, &copy));
  ASSERT_NE(copy, source);
  auto* bytes = static_cast<BYTE*>(TextHeapLock(&heap, copy));
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + record.size()), record);
  TextHeapUnlock(&heap, copy);
  // A source handle of 0 fails and also resets the output, which still held the handle of the
  // first copy.
  EXPECT_FALSE(DuplicateParagraphAttributes(&heap, 0, &copy));
  EXPECT_EQ(copy, 0u);
}

}  // namespace
