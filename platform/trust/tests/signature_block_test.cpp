/*
 * Checks the trailer's byte layout and the search for a block at the end of a file. The files are
 * built from content, filler in place of the DER and a trailer, which is enough because the search
 * reads only the length and the magic.
 */
#include "trust/signature_block.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SignatureBlock, TrailerIsBigEndianLengthThenMagic) {
  std::vector<uint8_t> trailer = qv::trust::MakeSignatureTrailer(0x01020304);
  ASSERT_EQ(trailer.size(), 32u);
  EXPECT_EQ(std::string(trailer.begin(), trailer.begin() + 4), "\x01\x02\x03\x04");
  EXPECT_EQ(std::string(trailer.begin() + 4, trailer.end()), "~Quivane signature appended~");
  EXPECT_EQ(qv::trust::ParseSignatureTrailer(std::span<const uint8_t, 32>(trailer.data(), 32)), 0x01020304u);
}

TEST(SignatureBlock, FindsTheBlockOnlyWhenItFitsTheFile) {
  struct Case {
    const char* name;
    std::string content;
    uint32_t announced;
    // The filler bytes really written, kept apart from the announced length so that a row can make
    // the two disagree.
    size_t der;
    bool found;
  };
  // In the third row the file has 5 + 32 = 37 bytes, which leaves 5 for the DER, so an announced 6
  // is refused.
  const Case cases[] = {
      {"block after content", "content", 5, 5, true},
      {"block is the whole file", "", 5, 5, true},
      {"announced more than the file", "", 6, 5, false},
      {"zero length", "content", 0, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Bytes(c.content + std::string(c.der, 'D'));
    std::vector<uint8_t> trailer = qv::trust::MakeSignatureTrailer(c.announced);
    file.insert(file.end(), trailer.begin(), trailer.end());
    auto block = qv::trust::FindSignatureBlock(file);
    ASSERT_EQ(block.has_value(), c.found) << c.name;
    if (!block) continue;
    EXPECT_EQ(block->contentSize, c.content.size()) << c.name;
    EXPECT_EQ(block->derSize, c.der) << c.name;
    EXPECT_EQ(block->BlockSize(), c.der + 32) << c.name;
  }
  // One byte short of a trailer, so the size check must answer before the last 32 bytes are taken.
  EXPECT_FALSE(qv::trust::FindSignatureBlock(Bytes(std::string(31, 'x'))));
  std::vector<uint8_t> wrongMagic = qv::trust::MakeSignatureTrailer(0);
  wrongMagic.back() = '!';
  EXPECT_FALSE(qv::trust::FindSignatureBlock(wrongMagic));
}

}  // namespace
