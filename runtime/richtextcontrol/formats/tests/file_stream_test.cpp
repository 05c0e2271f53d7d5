/*
 * Exercises FileStream on files and on movable memory blocks through the same calls. The file
 * tests compare what the stream reports with what is on disk, which shows when bytes are buffered,
 * written directly or flushed. The memory tests follow the caller's slot and the block's size as
 * the block grows. The fixture counts live blocks around each test, so a test must close its
 * stream and free the blocks it was left with.
 */
#include "file_stream.h"

#include "temp_folder.h"

#include "win32/files.h"
#include "win32/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace richpane;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks = qv::memory::LiveBlocks();
    path = folder.File("data.bin");
    name = folder.WindowsName("data.bin");
  }
  void TearDown() override {
    qv::memory::FailAllocations(0, 0);
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);
  }
  void Put(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string Get() { return formats_test::FileBytes(path); }
  // The letters repeat every 23 bytes, so data shifted by a buffer length does not match by
  // chance: 4096 % 23 is 2, and byte 4096 is 'c' where byte 0 is 'a'.
  static std::string Pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char('a' + i % 23);
    return bytes;
  }
  // A file opens with a positive result, a memory block with 0, and a failure gives -1.
  int32_t OpenFile(uint16_t style, bool release = false) {
    return FileStream::Open(&stream, name.c_str(), &record, style, false, release);
  }

  size_t blocks = 0;
  formats_test::TempFolder folder;
  std::string path;
  std::u16string name;
  OFSTRUCTW record{};
  FileStream stream;
};

TEST_F(FileStreamTest, ReadingNeedsFourBytes) {
  Put("abc");
  EXPECT_EQ(OpenFile(OF_READ), -1);
  Put("abcd");
  ASSERT_GT(OpenFile(OF_READ), 0);
  char bytes[5] = {};
  EXPECT_EQ(FileStream::Read(&stream, bytes, 4), 1);
  EXPECT_STREQ(bytes, "abcd");
  // Nothing is left after the four bytes, so a further read reports 0.
  EXPECT_EQ(FileStream::Read(&stream, bytes, 1), 0);
  EXPECT_EQ(FileStream::Close(&stream), 0);
}

TEST_F(FileStreamTest, ReadsAcrossTheBufferAndStraightFromTheFile) {
  std::string data = Pattern(20000);
  Put(data);
  ASSERT_GT(OpenFile(OF_READ), 0);
  std::string got(4096, '\0');
  EXPECT_EQ(FileStream::Read(&stream, got.data(), 4096), 1);  // exactly the bytes held
  EXPECT_EQ(got, data.substr(0, 4096));
  got.assign(5000, '\0');  // empty buffer: straight to the file, the buffer stays empty
  EXPECT_EQ(FileStream::Read(&stream, got.data(), 5000), 1);
  EXPECT_EQ(got, data.substr(4096, 5000));
  EXPECT_EQ(stream.bytesHeld, 0);
  // ReadText takes one byte from the file for each character. The position therefore moves from
  // 9096 to 14096, not by two bytes a character.
  std::u16string text(5000, u'\0');
  EXPECT_EQ(FileStream::ReadText(&stream, text.data(), 5000), 1);
  for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(text[i], char16_t(BYTE(data[9096 + i])));
  EXPECT_EQ(FileStream::Seek(&stream, 0, 1), 14096);
  EXPECT_EQ(FileStream::Seek(&stream, -10, 2), 19990);  // from the file's end
  got.assign(20, '\0');
  // Twenty bytes are asked for and ten remain: the result is 0, yet those ten have been delivered.
  EXPECT_EQ(FileStream::Read(&stream, got.data(), 20), 0);
  EXPECT_EQ(got.substr(0, 10), data.substr(19990));
  EXPECT_EQ(FileStream::Close(&stream), 0);
}

TEST_F(FileStreamTest, WritesThroughTheBufferOrStraight) {
  ASSERT_GT(OpenFile(OF_CREATE | OF_WRITE), 0);
  std::string block = Pattern(4096);
  EXPECT_EQ(FileStream::Write(&stream, block.data(), 4096), 1);  // bypasses the buffer
  EXPECT_EQ(stream.bytesHeld, 0);
  EXPECT_EQ(Get().size(), 4096u);
  // Ten writes of 100 bytes fit the buffer, so the file stays at 4096 bytes until the flush brings
  // it to 5096.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FileStream::Write(&stream, block.data(), 100), 1);
  EXPECT_EQ(Get().size(), 4096u);  // still buffered
  EXPECT_EQ(FileStream::Flush(&stream), 0);
  EXPECT_EQ(Get().size(), 5096u);
  // Each character becomes one byte: U+00E9 is written as 0xE9, and U+4E2D, which has no single
  // byte, as '?'.
  std::u16string text = u"A\u00e9\u4e2d";
  EXPECT_EQ(FileStream::WriteText(&stream, text.data(), 3), 1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  std::string tens;
  for (int i = 0; i < 10; ++i) tens += block.substr(0, 100);
  EXPECT_EQ(Get(), block + tens + "A\xe9?");
}

TEST_F(FileStreamTest, SeekingBackRewritesAndADirectWriteLandsAtThePosition) {
  ASSERT_GT(OpenFile(OF_CREATE | OF_WRITE), 0);
  std::string data = Pattern(3000);
  EXPECT_EQ(FileStream::Write(&stream, data.data(), 3000), 1);
  EXPECT_EQ(FileStream::Seek(&stream, 4, 0), 4);
  EXPECT_EQ(FileStream::Write(&stream, "WXYZ", 4), 1);  // inside the buffer window
  EXPECT_EQ(FileStream::Flush(&stream), 0);
  EXPECT_EQ(FileStream::Seek(&stream, 0, 1), 8);  // flushing keeps the position
  // The write is too big for the buffer and goes straight to the file. It has to land at 8, the
  // logical position, not at 3000 where the flushed data ended; it then covers the rest of the old
  // bytes.
  std::string big(5000, 'Q');
  EXPECT_EQ(FileStream::Write(&stream, big.data(), 5000), 1);
  EXPECT_EQ(FileStream::Seek(&stream, 0, 1), 5008);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(Get(), data.substr(0, 4) + "WXYZ" + big);
}

TEST_F(FileStreamTest, ARelativeSeekOutOfTheBufferWritesItFirst) {
  ASSERT_GT(OpenFile(OF_CREATE | OF_READWRITE), 0);
  EXPECT_EQ(FileStream::Write(&stream, "0123456789", 10), 1);
  // Position 20 lies beyond the ten buffered bytes, so they are written before the move. The later
  // write leaves a gap of ten zero bytes.
  EXPECT_EQ(FileStream::Seek(&stream, 10, 1), 20);
  EXPECT_EQ(Get(), "0123456789");
  EXPECT_EQ(FileStream::Write(&stream, "z", 1), 1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(Get(), std::string("0123456789") + std::string(10, '\0') + "z");
}

TEST_F(FileStreamTest, AppendStandsFourBytesBeforeTheEnd) {
  Put("headEND!");
  // Appending cannot be combined with the release option; the same style opens without it.
  EXPECT_EQ(OpenFile(4, true), -1);
  ASSERT_GT(OpenFile(4), 0);
  // Eight bytes minus four gives position 4. New data thus overwrites the last four bytes, the
  // size of a native document's closing record.
  EXPECT_EQ(FileStream::Seek(&stream, 0, 1), 4);
  EXPECT_EQ(FileStream::Write(&stream, "more", 4), 1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(Get(), "headmore");
}

TEST_F(FileStreamTest, AFileHeldWithoutSharingIsASharingViolation) {
  Put("data");
  OFSTRUCTW held{};
  HFILE holder = OpenFileWide(name.c_str(), &held, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(holder, HFILE_ERROR);
  EXPECT_EQ(OpenFile(OF_READ | OF_SHARE_DENY_NONE), -1);
  EXPECT_EQ(record.nErrCode, 32);
  _lclose(holder);
}

TEST_F(FileStreamTest, WrittenMemoryGrowsByStepsOrToTheWrite) {
  HGLOBAL slot = nullptr;
  ASSERT_EQ(FileStream::Open(&stream, &slot, nullptr, OF_WRITE, true, false), 0);
  std::string data = Pattern(10000);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(FileStream::Write(&stream, data.data() + i * 100, 100), 1);
    // Growing may replace the block, so the caller's slot has to follow it after each write.
    ASSERT_EQ(slot, stream.bufferBlock);
  }
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(stream.bytesHeld, 10000);
  // Small writes grow the block in steps of 4096, so 10000 bytes need three steps, 12288. The
  // single large write below gets exactly its 10000 bytes.
  EXPECT_EQ(GlobalSize(slot), 12288u);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(slot)), 10000), data);
  GlobalUnlock(slot);
  GlobalFree(slot);

  slot = nullptr;
  ASSERT_EQ(FileStream::Open(&stream, &slot, nullptr, OF_WRITE, true, false), 0);
  EXPECT_EQ(FileStream::Write(&stream, data.data(), 10000), 1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(GlobalSize(slot), 10000u);
  GlobalFree(slot);
}

TEST_F(FileStreamTest, AFailedGrowthKeepsTheLastGoodBlock) {
  HGLOBAL slot = nullptr;
  ASSERT_EQ(FileStream::Open(&stream, &slot, nullptr, OF_WRITE, true, false), 0);
  std::string data = Pattern(5000);
  EXPECT_EQ(FileStream::Write(&stream, data.data(), 4000), 1);
  // 4000 bytes are held, and 1000 more exceed the first 4096, so this write must grow the block
  // and fails. Capacity falls to 0 but block and contents remain, and the repeated write continues
  // at 4000.
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(FileStream::Write(&stream, data.data(), 1000), 0);
  EXPECT_EQ(stream.capacity, 0);
  EXPECT_EQ(slot, stream.bufferBlock);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(FileStream::Write(&stream, data.data() + 4000, 1000), 1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(slot)), 5000), data);
  GlobalUnlock(slot);
  GlobalFree(slot);
}

TEST_F(FileStreamTest, MemoryReadsTheWholeBlockAndSeeksFar) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(block), "abcdef", 6);
  GlobalUnlock(block);
  EXPECT_EQ(FileStream::Open(&stream, nullptr, nullptr, OF_READ, true, false), -1);
  ASSERT_EQ(FileStream::Open(&stream, block, nullptr, OF_READ | OF_SHARE_DENY_NONE, true, false), 0);
  WCHAR text[4] = {};
  EXPECT_EQ(FileStream::ReadText(&stream, text, 3), 1);
  EXPECT_EQ(std::u16string(text), u"abc");
  EXPECT_EQ(FileStream::Seek(&stream, -1, 2), 5);
  char last[2] = {};
  // One byte is left at position 5: it is delivered although the read reports 0.
  EXPECT_EQ(FileStream::Read(&stream, last, 2), 0);
  EXPECT_EQ(last[0], 'f');
  // A position may lie past the end and beyond 16 bits, but not before the start: 70000 - 70001 is
  // refused with -1.
  EXPECT_EQ(FileStream::Seek(&stream, 70000, 0), 70000);
  EXPECT_EQ(FileStream::Seek(&stream, 0, 1), 70000);
  EXPECT_EQ(FileStream::Seek(&stream, -70001, 1), -1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_NE(GlobalSize(block), 0u);  // the caller's
  GlobalFree(block);
}

// With the release option, closing an unused stream frees its block and clears the slot. A single
// written byte is enough to leave the block to the caller.
TEST_F(FileStreamTest, ReleaseFreesABlockNothingWasWrittenTo) {
  HGLOBAL slot = nullptr;
  ASSERT_EQ(FileStream::Open(&stream, &slot, nullptr, OF_WRITE, true, true), 0);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  EXPECT_EQ(slot, nullptr);
  ASSERT_EQ(FileStream::Open(&stream, &slot, nullptr, OF_WRITE, true, true), 0);
  EXPECT_EQ(FileStream::Write(&stream, "x", 1), 1);
  EXPECT_EQ(FileStream::Close(&stream), 0);
  ASSERT_NE(slot, nullptr);
  GlobalFree(slot);
}

}  // namespace
