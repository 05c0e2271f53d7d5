/*
 * Exercises opening, sharing, writing and reading of text files in a temporary folder made for
 * each test. The fixture turns short names into Windows paths for the functions under test, and
 * goes through the standard streams to prepare or inspect raw bytes. Writing and reading both take
 * a state variable that the caller keeps between calls. The helpers use it differently: the writer
 * helper clears it before each piece, while the reader helper keeps one for the whole file.
 */
#include "qvbase.h"
#include "test_folders.h"

#include "win32/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class TextFiles : public ::testing::Test {
 protected:
  // Some tests override the ANSI code page, which would otherwise leak into the next test.
  void TearDown() override { qv::settings::ClearOverrides(); }
  std::u16string Name(const std::string& file) { return qv::paths::ToWindows(root_ + "/" + file); }
  std::string Bytes(const std::string& file) {
    std::ifstream in(root_ + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::string& file, const std::string& bytes) {
    std::ofstream(root_ + "/" + file, std::ios::binary) << bytes;
  }
  // Writes each piece with a fresh zeroed encoder state, as the plain-text export does.
  std::string WritePieces(INT code, std::initializer_list<std::u16string> pieces) {
    OFSTRUCTW record;
    HFILE file = OpenFileWide(Name("out.txt").c_str(), &record, OF_CREATE | OF_READWRITE);
    EXPECT_NE(file, HFILE_ERROR);
    for (const std::u16string& piece : pieces) {
      DWORD state = 0;
      EXPECT_TRUE(WriteFileText(nullptr, file, piece.c_str(), INT(piece.size()), &state, 0, code));
    }
    _lclose(file);
    return Bytes("out.txt");
  }
  // Reads to the end in pieces of at most chunk units. With flags 1 the encoding is detected from
  // the mark; with 0 it is not.
  std::u16string ReadAll(const std::string& file, INT chunk, DWORD flags = 1) {
    OFSTRUCTW record;
    HFILE handle = OpenFileWide(Name(file).c_str(), &record, OF_READ | OF_SHARE_DENY_NONE);
    EXPECT_NE(handle, HFILE_ERROR);
    std::u16string text;
    std::vector<WCHAR> buffer(static_cast<size_t>(chunk));
    // Declared outside the loop so that what the reader must remember between calls survives from
    // one chunk to the next.
    DWORD state = 0;
    while (INT count = ReadFileText(nullptr, 0, handle, buffer.data(), chunk, 0, &state, flags)) {
      EXPECT_LE(count, chunk);
      text.append(buffer.data(), size_t(count));
    }
    EXPECT_EQ(ReadFileText(nullptr, 0, handle, buffer.data(), chunk, 0, &state, flags), 0) << "the end stays the end";
    _lclose(handle);
    return text;
  }
  // Must stay above root_, which is initialised from it; members are initialised in order of
  // declaration.
  qv::test::TempFolder folder_{"qvbase-files"};
  std::string root_ = folder_.Path().string();
};

TEST_F(TextFiles, OpenFileStylesAndTheOpenRecord) {
  OFSTRUCTW record;
  Put("old.txt", "old contents");
  EXPECT_EQ(OpenFileWide(Name("missing.txt").c_str(), &record, OF_READ), HFILE_ERROR);
  EXPECT_EQ(record.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::u16string(record.szPathName), Name("missing.txt")) << "the path is filled after a failure too";

  // Parsing fills in the path and returns 0 without creating a file, so there is no handle to
  // close.
  EXPECT_EQ(OpenFileWide(Name("parsed.txt").c_str(), &record, OF_PARSE), 0);
  EXPECT_EQ(std::u16string(record.szPathName), Name("parsed.txt"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/parsed.txt"));

  // An existence check gives 1 instead of a handle, and the test closes nothing.
  EXPECT_EQ(OpenFileWide(Name("OLD.TXT").c_str(), &record, OF_EXIST), 1) << "names match ignoring case";
  HFILE swap = OpenFileWide(Name("old.txt").c_str(), &record, 4098);  // create, read and write
  ASSERT_NE(swap, HFILE_ERROR);
  EXPECT_EQ(record.nErrCode, 0);
  EXPECT_EQ(Bytes("old.txt"), "") << "create truncates";
  // The file is empty here, so this seeks past its end. Writing one byte at 128 then makes it 129
  // bytes long.
  EXPECT_EQ(_llseek(swap, 128, 0), 128);
  EXPECT_EQ(_lwrite(swap, "x", 1), 1u);
  _lclose(swap);
  EXPECT_EQ(Bytes("old.txt").size(), 129u);

  EXPECT_GE(OpenFileWide(Name("old.txt").c_str(), &record, OF_DELETE), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/old.txt"));
  EXPECT_EQ(OpenFileWide(Name("old.txt").c_str(), &record, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(OpenFileWide(nullptr, &record, OF_READ), HFILE_ERROR);
}

TEST_F(TextFiles, ShareModesGiveTheSharingViolation) {
  Put("shared.txt", "abc");
  // The first open's sharing limits the second: denying writes refuses a read-write open but lets
  // a reader in. In the last row the second open is at fault, as it demands exclusive use of a
  // file already open.
  struct Case {
    UINT first, second;
    bool secondOpens;
  } cases[] = {
      {OF_READ | OF_SHARE_DENY_NONE, OF_READ | OF_SHARE_DENY_NONE, true},
      {OF_READ | OF_SHARE_DENY_NONE, 0x40 | OF_READWRITE, true},
      {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ | OF_SHARE_DENY_NONE, false},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READWRITE | OF_SHARE_DENY_NONE, false},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READ | OF_SHARE_DENY_NONE, true},
      {OF_READ, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    OFSTRUCTW record;
    HFILE first = OpenFileWide(Name("shared.txt").c_str(), &record, c.first);
    ASSERT_NE(first, HFILE_ERROR);
    HFILE second = OpenFileWide(Name("shared.txt").c_str(), &record, c.second);
    EXPECT_EQ(second != HFILE_ERROR, c.secondOpens);
    // A refused open must report 32, the system's sharing violation. Handles are closed in each
    // round, since one left open would affect the next case.
    if (second != HFILE_ERROR) _lclose(second);
    else EXPECT_EQ(record.nErrCode, 32);
    _lclose(first);
  }
}

TEST_F(TextFiles, EachTextCodeWritesItsEncodingWithOneMarkAtTheStart) {
  struct Case {
    INT code;
    std::string bytes;
  } cases[] = {
      {QV_TEXT_ANSI, "a\xE9\r\n"},
      {QV_TEXT_OEM, "a\x82\r\n"},  // code page 437
      {QV_TEXT_UTF16LE, std::string("\xFF\xFE"
                                    "a\0\xE9\0\r\0\n\0",
                                    10)},
      {QV_TEXT_UTF8,
       "\xEF\xBB\xBF"
       "a\xC3\xA9\r\n"},
  };
  // The empty first piece must not use up the mark. Each piece starts with a cleared state, so the
  // state cannot be what tells the writer that the mark is already there.
  for (const Case& c : cases) EXPECT_EQ(WritePieces(c.code, {u"", u"a", u"\u00e9", u"\r\n"}), c.bytes) << c.code;
  EXPECT_EQ(WritePieces(QV_TEXT_UTF8, {u""}), "") << "no mark without text";
  // _lopen takes a narrow path, hence the conversion.
  HFILE file = _lopen(qv::text::ToUtf8(Name("out.txt")).c_str(), OF_READWRITE);
  _llseek(file, 0, 2);
  DWORD state = 0;
  EXPECT_TRUE(WriteFileText(nullptr, file, u"b", 1, &state, 0, QV_TEXT_UTF8));
  EXPECT_FALSE(WriteFileText(nullptr, file, u"b", 1, &state, 0, 3)) << "no such text code";
  _lclose(file);
}

TEST_F(TextFiles, WriterCarriesASurrogatePairAcrossPieces) {
  OFSTRUCTW record;
  HFILE file = OpenFileWide(Name("pair.txt").c_str(), &record, OF_CREATE | OF_WRITE);
  DWORD state = 0;
  const WCHAR pair[] = u"x\U0001F600";
  // The length 2 cuts the text between the halves of the surrogate pair. The first half has to
  // wait in state for the next call, or the four UTF-8 bytes could not be formed.
  EXPECT_TRUE(WriteFileText(nullptr, file, pair, 2, &state, 0, QV_TEXT_UTF8));
  // The length -1 makes the writer run up to the terminator.
  EXPECT_TRUE(WriteFileText(nullptr, file, pair + 2, -1, &state, 0, QV_TEXT_UTF8));
  _lclose(file);
  EXPECT_EQ(Bytes("pair.txt"),
            "\xEF\xBB\xBF"
            "x\xF0\x9F\x98\x80");
}

TEST_F(TextFiles, ReaderDetectsTheMarkAndKeepsCharactersWhole) {
  std::u16string text = u"ab\u00e9\u20ac\U0001F600z\r\nend";
  for (INT code : {QV_TEXT_ANSI, QV_TEXT_UTF16LE, QV_TEXT_UTF8}) {
    // The ANSI code page has no emoji, so the pair comes back as a single question mark.
    std::u16string written = code == QV_TEXT_ANSI ? u"ab\u00e9\u20ac?z\r\nend" : text;
    WritePieces(code, {written});
    // 2 is the smallest buffer that holds a surrogate pair. With 5, the four units before the pair
    // leave one free place, so the pair meets the end of the buffer.
    for (INT chunk : {2, 3, 5, 4096})
      EXPECT_EQ(ReadAll("out.txt", chunk), written) << code << " in chunks of " << chunk;
  }
  WritePieces(QV_TEXT_UTF8, {text});
  // The seven characters are three for the mark's bytes and two each for a, b and the two bytes of
  // the accented letter.
  EXPECT_EQ(ReadAll("out.txt", 64, 0).substr(0, 7), u"\u00ef\u00bb\u00bfab\u00c3\u00a9")
      << "without detection the file is in the ANSI code page, mark and all";
}

TEST_F(TextFiles, ReaderKeepsADoubleByteCharacterWhole) {
  qv::settings::Override("AnsiCodePage", "932");
  Put("sjis.txt",
      "a\x82\xA0\x82\xA2"
      "b");  // a, HIRAGANA A, HIRAGANA I, b
  // Taking two bytes at a time would end the first read between 0x82 and 0xA0, the halves of one
  // character.
  for (INT chunk : {2, 3, 4096}) EXPECT_EQ(ReadAll("sjis.txt", chunk), u"a\u3042\u3044b") << chunk;
}

TEST_F(TextFiles, ReaderReplacesIllFormedInput) {
  // 0xFF cannot occur in UTF-8, and the last two bytes begin a three-byte character that the file
  // cuts off. Each fault gives one replacement character.
  Put("bad8.txt",
      "\xEF\xBB\xBF"
      "a\xFF"
      "b\xE2\x82");
  EXPECT_EQ(ReadAll("bad8.txt", 2), u"a\uFFFDb\uFFFD");
  // The length is explicit because of the embedded zero. After the mark and one whole unit a
  // single byte is left over, which becomes the replacement character.
  Put("odd16.txt", std::string("\xFF\xFE"
                               "a\0b",
                               5));
  EXPECT_EQ(ReadAll("odd16.txt", 8), u"a\uFFFD");
  Put("empty.txt", "");
  EXPECT_EQ(ReadAll("empty.txt", 8), u"");
}

}  // namespace
