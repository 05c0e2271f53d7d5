// Text files loaded and inserted through the engine's file messages under a control record.
#include "layout/downward.h"
#include "editor/rtc_control_record.h"
#include "plain_text.h"
#include "qvbase.h"
#include "reader_fixture.h"
#include "store/tests/store_fixture.h"
#include "temp_folder.h"

#include <fstream>
#include <optional>

using namespace richpane;
using namespace richpane::formats_test;
using richpane::editor_test::Recorded;

namespace {

constexpr WORD kParagraph = kLineParagraphEnd;

// Adds to the reader fixture what a text import needs: a control record with a heap, attached to
// the parent window, and a file to read.
class TextImport : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    pool = HostHeapCreate(0);
    control.pool = pool;
    // The parent window is created by the base SetUp and the record's pool just above, so the
    // property can be attached only now. TearDown goes the opposite way.
    property.emplace(parent, &control);
    path = folder.File("in.txt");
    name = folder.WindowsName("in.txt");
  }
  void TearDown() override {
    property.reset();
    HostHeapDestroy(pool);
    ReaderFixture::TearDown();
  }
  void Write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Writes the file anew and passes its name in the message. The answer is 1 when the text was
  // taken in and 0 when the import failed.
  LRESULT Insert(const std::string& bytes, UINT message = IWM_INSERTTEXTFILE) {
    Write(bytes);
    return SendMessageW(target, message, 0, LPARAM(name.c_str()));
  }
  bool Notified(WORD code) const {
    for (WORD c : Codes())
      if (c == code) return true;
    return false;
  }

  HANDLE pool = nullptr;
  RtcControlRecord control{};
  std::optional<store_test::ControlProperty> property;
  TempFolder folder;
  std::string path;
  std::u16string name;
};

// The lines before the last one the file made, which joins the text after the caret.
TEST_F(TextImport, CharactersBecomeLinesAndRuns) {
  // The size is given apart from the bytes because one case contains a zero byte. CR CR LF is one
  // line end; a lone CR is dropped but splits the run, so "x\ry" gives "xy" in two runs of 1. The
  // bytes 1 and 0 become spaces. A form feed marks the line it stands in, or the line just ended
  // when it comes right after a line end.
  struct Case {
    const char* bytes;
    size_t size;
    std::vector<LineDump> lines;
  } cases[] = {
      {"a\tb\r\nc", 6, {{u"a\tb", kParagraph, 0, {{0, 1}, {1, 1}, {0, 1}}}}},
      {"x\r\r\ny\r\nz", 8, {{u"x", kParagraph, 0, {{0, 1}}}, {u"y", kParagraph, 0, {{0, 1}}}}},
      {"x\ry\nz", 5, {{u"xy", kParagraph, 0, {{0, 1}, {0, 1}}}}},
      {"a\x01\0b\n", 5, {{u"a  b", kParagraph, 0, {{0, 4}}}}},
      {"a\r\n\fb", 5, {{u"a", kParagraph | LINE_PAGEBREAK, 0, {{0, 1}}}}},
      {"a\fb\nc", 5, {{u"ab", kParagraph | LINE_PAGEBREAK, 0, {{0, 1}, {0, 1}}}}},
      {"\f\nc", 3, {{u"", kParagraph | LINE_PAGEBREAK, 0, {{0, 0}}}}},
  };
  // Every case works in an editor of its own, swapped into `target` because Insert sends there,
  // and swapped back before it is destroyed.
  for (const Case& c : cases) {
    HWND fresh = Editor();
    std::swap(fresh, target);
    Data(target)->state.displayFlags &= WORD(~0x0002);
    EXPECT_EQ(Insert(std::string(c.bytes, c.size)), 1) << c.bytes;
    std::vector<LineDump> lines = Content(target);
    ASSERT_GT(lines.size(), c.lines.size()) << c.bytes;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Only the line-end and page-break bits are compared; the other flags are not what these
      // cases are about.
      lines[i].flags &= WORD(kParagraph | LINE_PAGEBREAK | kLineEndNotParagraph);
      EXPECT_EQ(lines[i], c.lines[i]) << c.bytes << " line " << i;
    }
    EXPECT_EQ(Check(target), "") << c.bytes;
    std::swap(fresh, target);
    DestroyWindow(fresh);
  }
}

TEST_F(TextImport, AFileEndingWithALineEndLeavesNoEmptyLine) {
  // The two files differ in their last line end, CR LF in one and LF CR in the other; both count
  // as a single end.
  for (const char* bytes : {"one\r\ntwo\r\n", "one\r\ntwo\n\r"}) {
    HWND fresh = Editor();
    std::swap(fresh, target);
    EXPECT_EQ(Insert(bytes), 1);
    EXPECT_EQ(Texts(target), (std::vector<std::u16string>{u"one", u"two", EndMark(target)})) << bytes;
    EXPECT_EQ(Check(target), "");
    // Again in the middle of the first line.
    SendMessageW(target, IWM_SETCARETPOS, 1, 0);
    // The caret stands behind the "o" of "one". The line is split there, the two lines of the file
    // come between the halves, and "ne" follows without an empty line before it.
    EXPECT_EQ(Insert(bytes), 1);
    EXPECT_EQ(Check(target), "") << bytes;
    EXPECT_EQ(Texts(target), (std::vector<std::u16string>{u"o", u"one", u"two", u"ne", u"two", EndMark(target)}))
        << bytes;
    std::swap(fresh, target);
    DestroyWindow(fresh);
  }
}

TEST_F(TextImport, EncodingsByTheirMarks) {
  // The second case needs its length because its last line feed is the pair 0A 00. The third has
  // no mark and is read as plain bytes.
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\xef\xbb\xbf"
       "\xce\xb1\xe4\xb8\xad\xf0\x9f\x98\x80\n",
       u"\u03b1\u4e2d\U0001F600"},
      {std::string("\xff\xfe\xb1\x03\x2d\x4e\n\0", 8), u"\u03b1\u4e2d"},
      {"plain\n", u"plain"},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    // Loading replaces the document, so one editor serves all cases and the text is always in the
    // first line.
    EXPECT_EQ(SendMessageW(target, IWM_LOADTEXTFILE, 0, LPARAM(name.c_str())), 1);
    EXPECT_EQ(Texts(target)[0], c.text);
    EXPECT_EQ(Check(target), "");
  }
}

TEST_F(TextImport, ALongParagraphGoesOnInLinesOfTheSameParagraph) {
  Data(target)->state.displayFlags &= WORD(~0x0002);
  EXPECT_EQ(Insert(std::string(20000, 'w') + "\n"), 1);
  std::vector<LineDump> lines = Content(target);
  // With at most 8176 characters to a line, two lines hold 16352, so 20000 need three. The fourth
  // line is the last line of the document.
  ASSERT_EQ(lines.size(), 4u);
  size_t total = 0;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LE(lines[i].text.size(), 8176u);
    total += lines[i].text.size();
    // The first two pieces must say that the paragraph goes on; only the third ends it.
    EXPECT_EQ(lines[i].flags & kLineEndMask, i < 2 ? kLineEndNotParagraph : kLineParagraphEnd) << i;
  }
  EXPECT_EQ(total, 20000u);
  EXPECT_EQ(Check(target), "");
}

TEST_F(TextImport, FailuresChangeNothing) {
  Add(target, u"keep");
  // Clears what was recorded so far, so that the checks see only notifications of the load.
  Recorded().notes.clear();
  std::u16string missing = name + u".none";
  EXPECT_EQ(SendMessageW(target, IWM_LOADTEXTFILE, 0, LPARAM(missing.c_str())), 0);
  EXPECT_TRUE(Notified(IWN_IMPORTFAILED));
  EXPECT_FALSE(Notified(IWN_NEWDOCUMENT));
  EXPECT_EQ(Texts(target)[0], u"keep");
  // Takes the control record away from the parent, without which the import must fail even though
  // the file can be read. The reset in TearDown then finds an empty optional and does nothing.
  property.reset();
  Recorded().notes.clear();
  EXPECT_EQ(Insert("text"), 0) << "no control record";
  EXPECT_TRUE(Notified(IWN_IMPORTFAILED));
  EXPECT_EQ(Texts(target)[0], u"keep");
  EXPECT_EQ(Check(target), "");
}

TEST_F(TextImport, ALoadReplacesTheDocument) {
  Add(target, u"old");
  Write("new\n");
  Recorded().notes.clear();
  EXPECT_EQ(SendMessageW(target, IWM_LOADTEXTFILE2, 0, LPARAM(name.c_str())), 1);
  EXPECT_EQ(Texts(target), (std::vector<std::u16string>{u"new", EndMark(target)}));
  EXPECT_TRUE(Notified(IWN_NEWDOCUMENT));
  // A document just loaded counts as unmodified.
  EXPECT_EQ(Data(target)->state.stateFlags & kStateModified, 0);
}

}  // namespace
namespace {

// Lines of several runs each: every run cell is allocated near the run before it.
TEST_F(TextImport, RunsOfManyLinesKeepTheStoreSound) {
  Data(target)->state.displayFlags &= WORD(~0x0002);
  EXPECT_EQ(Insert("a\tb\r\nx\r\r\ny\ra\tb\r\nx\r*\nywwwwwz\f"), 1);
  EXPECT_EQ(Check(target), "");
  std::vector<LineDump> lines = Content(target);
  ASSERT_GE(lines.size(), 4u);
  // The third line comes from "y\ra\tb": the dropped CR parts y from a, and the tab has a run of
  // its own, which gives four runs of one character each.
  EXPECT_EQ(lines[2].runs, (std::vector<std::pair<WORD, WORD>>{{0, 1}, {0, 1}, {1, 1}, {0, 1}}));
}

}  // namespace
