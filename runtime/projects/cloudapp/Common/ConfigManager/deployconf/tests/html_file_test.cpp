/*
 * Checks how a page on disk is given a new title, judging bytes rather than decoded text. Each
 * test gets its own scratch folder, a manager and the page object created by it. Most cases go
 * through one helper that writes a page, sets the title and reads the file back. The answer and
 * the bytes are checked together because true also comes back when a page has no title to replace
 * or the write fails.
 */
#include "test_support.h"

#include "deployconf.h"
#include "html_file.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace deployconf::testing {
namespace {

// Splits each unit by hand, so the result does not depend on the machine's byte order: U+003C
// gives 3C 00, or 00 3C when big-endian. No byte order mark is added; callers put it in front.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  for (char16_t c : text) {
    const char high = char(c >> 8), low = char(c & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

class HtmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = CreateCloudConfigManager();
    html = manager->CreateHtmlFile();
  }
  void TearDown() override {
    html->Release();
    manager->Release();
  }
  // Writes the page, sets the title and returns the result with the bytes afterwards.
  std::pair<bool, std::string> Retitle(const std::string& bytes, const char* title) {
    WriteBytes(Path(), bytes);
    const bool result = html->SetTitle(Path().c_str(), title);
    return {result, ReadBytes(Path())};
  }
  std::string Path() const { return folder.File("index.html"); }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
  IHtmlFile* html = nullptr;
};

struct EncodingCase {
  const char* name;
  std::string before;
  std::string after;
};

TEST_F(HtmlTest, EncodingsKeepTheirForm) {
  const std::u16string page = u"<html><title>Old</title><p>\u00e9</p></html>";
  const std::u16string retitled = u"<html><title>N\u00e9w</title><p>\u00e9</p></html>";
  const EncodingCase cases[] = {
      {"0 utf-8", "<title>Old</title>\xC3\xA9", "<title>N\xC3\xA9w</title>\xC3\xA9"},
      {"0 ansi", "<title>Old</title>\xE9", "<title>N\xE9w</title>\xE9"},
      {"1", "\xEF\xBB\xBF<title>Old</title>\xC3\xA9", "\xEF\xBB\xBF<title>N\xC3\xA9w</title>\xC3\xA9"},
      {"2", "\xFF\xFE" + Utf16(page, false), "\xFF\xFE" + Utf16(retitled, false)},
      {"3", "\xFE\xFF" + Utf16(page, true), "\xFE\xFF" + Utf16(retitled, true)},
  };
  for (const auto& c : cases) {
    const auto [result, bytes] = Retitle(c.before, "N\xE9w");  // the title is in the ANSI code page
    EXPECT_TRUE(result) << c.name;
    EXPECT_EQ(bytes, c.after) << c.name;
  }
}

TEST_F(HtmlTest, RefusedPagesStayUnchanged) {
  // An explicit length keeps the zero bytes of a literal, where a plain conversion stops at the
  // first one. The page with text after a nul has 16 bytes of element, the zero and 4 letters, 21
  // in all.
  const std::pair<const char*, std::string> cases[] = {
      {"4 utf-32le", std::string("\xFF\xFE\0\0<\0\0\0", 8)},
      {"5 utf-32be", std::string("\0\0\xFE\xFF\0\0\0<", 8)},
      {"empty", ""},
      {"end tag first", "</title>x<title>y"},
      {"text after a nul", std::string("<title>a</title>\0more", 21)},
      {"bad utf-8 after a mark", "\xEF\xBB\xBF<title>a</title>\xC3"},
      {"odd utf-16", "\xFF\xFE<\0x"},
  };
  for (const auto& [name, bytes] : cases) {
    const auto [result, after] = Retitle(bytes, "T");
    EXPECT_FALSE(result) << name;
    EXPECT_EQ(after, bytes) << name;
  }
  EXPECT_FALSE(html->SetTitle(folder.File("missing.html").c_str(), "T"));
  EXPECT_FALSE(html->SetTitle(nullptr, "T"));
  EXPECT_FALSE(html->SetTitle("", "T"));
}

// A missing tag is no failure: the answer is true and nothing changes. Tags match by case, so an
// upper-case pair counts as missing.
TEST_F(HtmlTest, PagesWithoutBothTagsStayAsTheyAre) {
  for (const std::string bytes : {"<html><title>Old</html>", "<TITLE>Old</TITLE>", "plain"}) {
    const auto [result, after] = Retitle(bytes, "T");
    EXPECT_TRUE(result) << bytes;
    EXPECT_EQ(after, bytes);
  }
}

TEST_F(HtmlTest, EveryCopyOfTheOldElementIsReplaced) {
  // The first element, tags included, is the text to replace, so its equal copy changes too and
  // the B element stays. The new title contains the old element, and the expected bytes show that
  // inserted text is not searched again.
  const auto [result, after] = Retitle("<title>A</title>|<title>A</title>|<title>B</title>", "<title>A</title>");
  EXPECT_TRUE(result);
  EXPECT_EQ(after, "<title><title>A</title></title>|<title><title>A</title></title>|<title>B</title>");
}

TEST_F(HtmlTest, SameTitleIsNotRewritten) {
  WriteBytes(Path(), "<title>Same</title>");
  struct stat before {};
  ASSERT_EQ(stat(Path().c_str(), &before), 0);
  // A time far in the past makes a rewrite visible; with the file's fresh time, a write within the
  // same second would leave tv_sec equal.
  const timespec old = {1000000, 0};
  const timespec times[2] = {old, old};
  ASSERT_EQ(utimensat(AT_FDCWD, Path().c_str(), times, 0), 0);
  EXPECT_TRUE(html->SetTitle(Path().c_str(), "Same"));
  struct stat after {};
  ASSERT_EQ(stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, old.tv_sec);
}

// A write that fails loses nothing and is not reported.
TEST_F(HtmlTest, FailedWriteKeepsThePageAndAnswersTrue) {
  WriteBytes(Path(), "<title>a</title>");
  chmod(Path().c_str(), 0444);  // the read-only attribute
  EXPECT_TRUE(html->SetTitle(Path().c_str(), "b"));
  EXPECT_EQ(ReadBytes(Path()), "<title>a</title>");
}

}  // namespace
}  // namespace deployconf::testing
