/*
 * Pins down the byte layout of native document records and of the version, font and bitmap data
 * that go with them, by comparing hand-built bytes with what the writers store and the readers
 * return. A record is a 16-bit tag and a 16-bit length, low byte first, then at most 65535 bytes
 * of payload; longer payloads are spread over a chain. The stream tests share one global memory
 * block: they write it through one stream, close that stream to get the finished bytes, and only
 * then open the block for reading. The other tests build their own blocks or values.
 */
#include "native_records.h"

#include "layout/picture_drawing.h"

#include "win32/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace richpane;

namespace {

// A memory stream the test writes records into, and reads back from.
class RecordStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FileStream::Open(&out, &slot, nullptr, OF_WRITE, true, false), 0); }
  void TearDown() override {
    if (slot) GlobalFree(slot);
  }
  // Ends the writing: the byte count is taken while the stream is still open, then the stream is
  // closed and that many bytes are copied out. The block stays with the fixture, so OpenRead can
  // follow.
  std::string Written() {
    int32_t held = out.bytesHeld;
    EXPECT_EQ(FileStream::Close(&out), 0);
    std::string bytes(static_cast<const char*>(GlobalLock(slot)), size_t(held));
    GlobalUnlock(slot);
    return bytes;
  }
  void OpenRead() { ASSERT_EQ(FileStream::Open(&in, slot, nullptr, OF_READ, true, false), 0); }
  static std::string Head(WORD tag, WORD length) {
    return std::string{char(tag & 0xFF), char(tag >> 8), char(length & 0xFF), char(length >> 8)};
  }
  // The quotient term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0, but
  // byte 256 is 1792 + 1, stored as 1. Data shifted by 256 bytes therefore does not compare equal.
  static std::string Pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char(i * 7 + i / 251);
    return bytes;
  }

  HGLOBAL slot = nullptr;
  FileStream out, in;
};

struct ChainCase {
  size_t payload;
  std::vector<WORD> lengths;  // of the records written
};

// A payload of up to 65535 bytes is one record under the plain tag. Beyond that each piece, the
// first included, carries the chain tag, and a piece shorter than 65535 marks the end. So 131070
// bytes need a third, empty record, while 131069 simply end with a piece of 65534.
TEST_F(RecordStream, LongPayloadsChainAndReadBack) {
  const ChainCase cases[] = {
      {76 + 65459, {65535}},
      {76 + 65460, {65535, 1}},
      {65535 + 65535, {65535, 65535, 0}},
      {131069, {65535, 65534}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.payload);
    // The handle is cleared as well as freed, because a failing Open leaves the test at once and
    // TearDown would free the old handle a second time.
    if (slot) GlobalFree(slot), slot = nullptr;
    ASSERT_EQ(FileStream::Open(&out, &slot, nullptr, OF_WRITE, true, false), 0);
    std::string data = Pattern(c.payload);
    PictureObject picture{};
    std::memcpy(&picture, data.data(), 72);
    DWORD size = 0;
    std::memcpy(&size, data.data() + 72, 4);
    // The three parts form one payload, so a record is cut at 65535 bytes of the whole, not where
    // a part ends.
    ASSERT_TRUE(WriteChained(&out, IWD_METAFILE, IWD_METAFILECHAIN,
                             {{&picture, 72}, {&size, 4}, {data.data() + 76, c.payload - 76}}));
    std::string expected;
    size_t at = 0;
    for (WORD length : c.lengths) {
      expected += Head(c.lengths.size() == 1 ? IWD_METAFILE : IWD_METAFILECHAIN, length) + data.substr(at, length);
      at += length;
    }
    ASSERT_EQ(Written(), expected);

    OpenRead();
    WORD tag, length;
    ASSERT_TRUE(ReadHead(&in, &tag, &length));
    // The third argument says whether continuations may follow. A single plain record of 65535
    // bytes is full too, so its length alone cannot show that it is complete.
    ChainReader chain(&in, length, tag == IWD_METAFILECHAIN, IWD_METAFILECHAIN, IWD_METAFILECHAIN);
    std::string head(76, '\0');
    ASSERT_TRUE(chain.Read(head.data(), 76));
    // Joins the rest across record borders into a new movable block, which the caller must free.
    HGLOBAL rest = chain.ReadBlock(c.payload - 76);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(head + std::string(static_cast<const char*>(GlobalLock(rest)), c.payload - 76), data);
    GlobalUnlock(rest);
    GlobalFree(rest);
    EXPECT_TRUE(chain.Ended());
    EXPECT_EQ(FileStream::Close(&in), 0);
  }
}

TEST_F(RecordStream, ChainsThatContradictTheirSizeFail) {
  std::string full = Pattern(65535);
  // The chain holds 65535 + 3 = 65538 bytes. The two bytes of the bitmap record would make 65540,
  // so the third case fails only if the reader does not run on into that record.
  std::string bytes = Head(IWD_PAGEHEADERCHAIN, 65535) + full + Head(IWD_PAGEFOOTERCHAIN, 3) + "abc" +
                      Head(IWD_DIBCHAIN, 2) + "zz" + Head(IWD_END, 0);
  // The count is passed as a WORD, so the 65556 bytes take two calls.
  ASSERT_EQ(FileStream::Write(&out, bytes.data(), WORD(65535)), 1);
  ASSERT_EQ(FileStream::Write(&out, bytes.data() + 65535, WORD(bytes.size() - 65535)), 1);
  // Needed for closing the output stream before the block is read; the returned copy is not used.
  Written();
  struct Case {
    uint64_t wanted;
    bool read, ended;
  } cases[] = {
      {65538, true, true},    // a header continues under the footer's tag
      {65537, true, false},   // data beyond the announced size
      {65540, false, false},  // the next record is not a continuation
      {uint64_t(1) << 40, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    OpenRead();
    WORD tag, length;
    ASSERT_TRUE(ReadHead(&in, &tag, &length));
    ChainReader chain(&in, length, true, IWD_PAGEHEADERCHAIN, IWD_PAGEFOOTERCHAIN);
    HGLOBAL block = chain.ReadBlock(c.wanted);
    EXPECT_EQ(block != nullptr, c.read);
    if (block) GlobalFree(block);
    // ReadBlock succeeds even when data is left over, so a caller must also ask Ended: at 65537
    // the final "c" is still unread.
    if (c.read) {
      EXPECT_EQ(chain.Ended(), c.ended);
    }
    FileStream::Close(&in);
  }
}

TEST_F(RecordStream, WideCharactersFollowTheirRecord) {
  std::u16string latin = u"caf\u00e9";
  std::u16string greek = u"\u03b1\U0001F600";
  WORD id = 7;
  // The length 7 is 2 bytes of id, 4 characters and the one closing zero asked for by the last
  // argument. All characters fit in a byte, so no wide record follows.
  ASSERT_TRUE(WriteTextRecord(&out, IWD_FIELDNAME, {{&id, 2}}, latin.data(), latin.size(), 1));
  ASSERT_TRUE(WriteTextRecord(&out, IWD_INFO, {}, greek.data(), greek.size()));
  std::string wide(reinterpret_cast<const char*>(greek.data()), greek.size() * 2);
  // The emoji is a surrogate pair, so the Greek text has 3 units: three "?" and then 6 bytes of
  // UTF-16. The first literal is split because "c", "a" and "f" are hex digits and would be drawn
  // into the escape before them; the explicit 7 keeps the zero bytes.
  EXPECT_EQ(Written(), Head(IWD_FIELDNAME, 7) +
                           std::string("\x07\x00"
                                       "caf\xe9\x00",
                                       7) +
                           Head(IWD_INFO, 3) + "???" + Head(IWD_WIDETEXT, 6) + wide);
}

HGLOBAL Block(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

std::string Bytes32(std::initializer_list<DWORD> values) {
  std::string bytes;
  for (DWORD v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

TEST(NativeHead, IsReadBeforeAnythingElse) {
  auto head = [](WORD tag, WORD length) {
    return std::string{char(tag & 0xFF), char(tag >> 8), char(length & 0xFF), char(length >> 8)};
  };
  const std::string end = head(IWD_END, 0);
  // A head holds up to three DWORDs: group count, version, save counter. The counter counts only
  // if its bytes are present and the version is new enough, so 1.8 ignores the 4 it carries.
  // Expected values matter only where the result is 0.
  struct Case {
    const char* name;
    std::string bytes;
    DWORD result;
    DWORD groups, version, counter;
    bool hasCounter;
  } cases[] = {
      {"unversioned", head(IWD_PROLOGUE0, 3) + "abc" + end, 0, 0, 0, 0, false},
      {"count only", head(IWD_PROLOGUE, 4) + Bytes32({7}) + end, 0, 7, 0, 0, false},
      {"current", head(IWD_PROLOGUE, 12) + Bytes32({2, kNativeVersion, 5}) + end, 0, 2, kNativeVersion, 5, true},
      {"second head", head(IWD_PROLOGUE2, 12) + Bytes32({2, NativeVersion(1, 13), 4}) + end, 0, 2, NativeVersion(1, 13),
       4, true},
      {"before 1.9", head(IWD_PROLOGUE, 12) + Bytes32({1, NativeVersion(1, 8), 4}) + end, 0, 1, NativeVersion(1, 8), 0,
       false},
      {"major 0", head(IWD_PROLOGUE, 12) + Bytes32({1, NativeVersion(0, 50), 4}) + end, 0, 1, NativeVersion(0, 50), 0,
       false},
      {"no counter bytes", head(IWD_PROLOGUE, 8) + Bytes32({1, kNativeVersion}) + end, 0, 1, kNativeVersion, 0, false},
      {"too new", head(IWD_PROLOGUE, 12) + Bytes32({1, NativeVersion(5, 0), 4}) + end, kTooNew, 0, 0, 0, false},
      {"not native", end + end, kNotNative, 0, 0, 0, false},
      {"cut short", head(IWD_PROLOGUE, 12) + Bytes32({1}), kReadFailed, 0, 0, 0, false},
      {"no count", head(IWD_PROLOGUE, 2) + "ab" + end, kReadFailed, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = Block(c.bytes);
    FileStream stream;
    NativeHead read;
    DWORD result = OpenNativeDocument(&stream, block, true, &read);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_EQ(read.lineGroups, c.groups);
      EXPECT_EQ(read.version, c.version);
      EXPECT_EQ(read.hasCounter, c.hasCounter);
      EXPECT_EQ(read.saveCounter, c.counter);
      // The stream must be left just past the head, even when its payload was skipped as in the
      // unversioned case.
      WORD tag, length;
      EXPECT_TRUE(ReadHead(&stream, &tag, &length));
      EXPECT_EQ(tag, IWD_END);
      FileStream::Close(&stream);
    }
    GlobalFree(block);
  }
  FileStream stream;
  NativeHead read;
  EXPECT_EQ(OpenNativeDocument(&stream, nullptr, true, &read), kReadFailed);
  EXPECT_EQ(OpenNativeDocument(&stream, u"/no/such/file.iwd", false, &read), kReadFailed);
}

// The major number decides first, so 1.99 is before 2.3 and 4.0 is not. Version 0, which a head
// without a version yields, is not before 1.22 and gets the current reader and the full picture
// size.
TEST(NativeVersion, ComparesFieldByField) {
  struct Case {
    DWORD version;
    WORD major;
    BYTE minor, build;
    bool before;
  } cases[] = {
      {NativeVersion(1, 21, 255), 1, 22, 0, true}, {NativeVersion(1, 22), 1, 22, 0, false},
      {NativeVersion(0, 0), 1, 22, 0, false},      {NativeVersion(2, 0), 1, 22, 0, false},
      {NativeVersion(0, 50), 2, 3, 0, true},       {NativeVersion(1, 99), 2, 3, 0, true},
      {NativeVersion(2, 2, 97), 2, 3, 0, true},    {NativeVersion(2, 3), 2, 3, 0, false},
      {NativeVersion(2, 2, 96), 2, 2, 97, true},   {NativeVersion(2, 2, 97), 2, 2, 97, false},
      {NativeVersion(1, 4, 101), 1, 4, 102, true}, {kNativeVersion, 2, 3, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VersionBefore(c.version, c.major, c.minor, c.build), c.before) << std::hex << c.version;
  EXPECT_EQ(kNativeVersion, NativeVersion(4, 0, 223));
  EXPECT_EQ(ReaderForVersion(NativeVersion(5, 0)), NativeReader::TooNew);
  EXPECT_EQ(ReaderForVersion(NativeVersion(1, 13, 255)), NativeReader::V1);
  EXPECT_EQ(ReaderForVersion(NativeVersion(1, 14)), NativeReader::Current);
  EXPECT_EQ(ReaderForVersion(0), NativeReader::Current);
  EXPECT_EQ(ReaderForVersion(kNativeVersion), NativeReader::Current);
  EXPECT_EQ(PictureRecordSize(NativeVersion(1, 21)), 32u);
  EXPECT_EQ(PictureRecordSize(NativeVersion(1, 27)), 40u);
  EXPECT_EQ(PictureRecordSize(NativeVersion(1, 28)), 72u);
  EXPECT_EQ(PictureRecordSize(0), 72u);
}

TEST(FontDescription, KeepsTheLowHalvesAndSignExtends) {
  LOGFONTW font{};
  font.lfHeight = -100;
  font.lfWidth = 0x12345;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfCharSet = 161;
  font.lfPitchAndFamily = 0x22;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  FontDescription d = DescribeFont(48, font);
  BYTE bytes[84];
  // The height -100 is kept as FF9C, stored low byte first, and widens back to -100. The width
  // 0x12345 loses its upper half and returns as 0x2345.
  std::memcpy(bytes, &d, 84);
  EXPECT_EQ(bytes[0], 48);
  EXPECT_EQ(bytes[2], 0x9C);
  EXPECT_EQ(bytes[3], 0xFF);
  EXPECT_EQ(bytes[4], 0x45);
  EXPECT_EQ(bytes[5], 0x23);
  EXPECT_EQ(bytes[12], 1);
  EXPECT_EQ(bytes[15], 161);
  EXPECT_EQ(bytes[20], 'T');
  LOGFONTW back = FontOfDescription(d);
  EXPECT_EQ(back.lfHeight, -100);
  EXPECT_EQ(back.lfWidth, 0x2345);
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(std::u16string(back.lfFaceName), face);
}

// A 12-byte header has 16-bit width and height, which moves the planes and bit count to offsets 8
// and 10. Other header sizes, even the unsupported 16, are filled in with the 40-byte layout.
std::vector<BYTE> Dib(DWORD header, LONG width, LONG height, WORD bits, DWORD used = 0, DWORD image = 0) {
  std::vector<BYTE> dib(std::max<DWORD>(header, 40));
  std::memcpy(dib.data(), &header, 4);
  if (header == 12) {
    WORD w = WORD(width), h = WORD(height), planes = 1;
    std::memcpy(&dib[4], &w, 2);
    std::memcpy(&dib[6], &h, 2);
    std::memcpy(&dib[8], &planes, 2);
    std::memcpy(&dib[10], &bits, 2);
    return dib;
  }
  WORD planes = 1;
  std::memcpy(&dib[4], &width, 4);
  std::memcpy(&dib[8], &height, 4);
  std::memcpy(&dib[12], &planes, 2);
  std::memcpy(&dib[14], &bits, 2);
  std::memcpy(&dib[20], &image, 4);
  std::memcpy(&dib[32], &used, 4);
  return dib;
}

// A DIB in a movable block of `size` bytes (zero-filled past its header).
HGLOBAL DibBlock(const std::vector<BYTE>& dib, SIZE_T size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  // The size must be at least that of dib, which is never under 40 bytes, or this copy overruns
  // the block.
  std::memcpy(GlobalLock(block), dib.data(), dib.size());
  GlobalUnlock(block);
  return block;
}

// The writer stores as many bytes of a picture's DIB as the drawing side's check gives.
TEST(CheckedDibSize, CountsHeaderColoursAndRows) {
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes, stored as 12. The 12-byte header
  // has 3-byte colours, so 4 bits give 16 * 3 = 48, and 9 pixels take 5 bytes, stored as 8. A size
  // of 0 means the bitmap is refused.
  struct Case {
    std::vector<BYTE> dib;
    SIZE_T size;
  } cases[] = {
      {Dib(40, 3, 2, 24), 40 + 12 * 2},       // biSizeImage 0 keeps its rows
      {Dib(40, 3, 2, 8, 2), 40 + 8 + 4 * 2},  // a table of the colours used
      {Dib(12, 9, 1, 4), 12 + 48 + 8},
      {Dib(40, 1, 1, 1, 5), 0},              // more colours than the bit count holds
      {Dib(40, 70000, 70000, 32, 0, 5), 0},  // beyond the bitmap limits
      {Dib(40, 2, 2, 0), 0},
      {Dib(16, 2, 2, 8), 0},
  };
  for (const Case& c : cases) {
    // The block is far larger than the accepted bitmaps, so the result must come from the header
    // and not from the block size.
    HGLOBAL block = DibBlock(c.dib, 1u << 20);
    EXPECT_EQ(CheckedDibSize(block), c.size);
    GlobalFree(block);
  }
  // The bitmap needs 40 + 24 bytes, one more than the block is given.
  HGLOBAL small = DibBlock(Dib(40, 3, 2, 24), 40 + 23);  // the rows do not fit
  EXPECT_EQ(CheckedDibSize(small), 0u);
  GlobalFree(small);
}

}  // namespace
