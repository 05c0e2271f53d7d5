// RTF files written by other programs (tests/data/make_rtf_fixtures.sh made them with LibreOffice
// and pandoc from one small document) load with their text, paragraphs and fonts.
#include "rtf_import.h"

#include "converter_class.h"
#include "font_table.h"
#include "reader_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace richpane;
using namespace richpane::formats_test;

namespace {

// A file and a face its text is in (pandoc keeps no faces of the document and writes its own).
struct Fixture {
  const char* file;
  const char16_t* face;
};

// Loads files of the fixtures' folder through IWM_LOADRTFFILE.
class RtfFiles : public ReaderFixture {
 protected:
  void SetUp() override {
    RegisterConverterClass();
    ReaderFixture::SetUp();
  }
  void TearDown() override {
    ReaderFixture::TearDown();
    UnregisterConverterClass();
  }
  void LoadFile(const std::string& file) {
    std::u16string name = u"C:";
    for (char c : std::string(RTF_FIXTURES "/") + file) name += c == '/' ? u'\\' : char16_t(c);
    EXPECT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1) << file;
    EXPECT_EQ(Check(target), "") << file;
  }
  std::u16string LoadedText(const std::string& file) {
    LoadFile(file);
    return ReadText(target);
  }
};

class RtfFixtures : public RtfFiles, public ::testing::WithParamInterface<Fixture> {
 protected:
  std::vector<std::u16string> Loaded() {
    LoadFile(GetParam().file);
    return Texts(target);
  }
  // The faces of the document's font table.
  std::vector<std::u16string> Faces() {
    FontTable* fonts = Data(target)->document.fontTable;
    std::vector<std::u16string> faces;
    for (WORD i = 0; i < fonts->count; ++i) {
      WCHAR face[LF_FACESIZE]{};
      GetAtomNameW(fonts->EntryAt(i).face, face, LF_FACESIZE);
      faces.push_back(face);
    }
    return faces;
  }
};

// Each paragraph of the document is a line of its own with its text, accented and euro characters
// included; the table's cells keep their text; the file's face is in the font table.
TEST_P(RtfFixtures, TextParagraphsAndFonts) {
  std::vector<std::u16string> lines = Loaded();
  for (const char16_t* paragraph : {u"Plain Arial text with bold and italic words.", u"Red Courier text.",
                                    u"An indented paragraph.", u"Caf\u00e9 costs 5\u20ac."})
    EXPECT_NE(std::find(lines.begin(), lines.end(), paragraph), lines.end()) << GetParam().file;
  bool cell =
      std::any_of(lines.begin(), lines.end(), [](const std::u16string& l) { return l.starts_with(u"Cell one"); });
  EXPECT_TRUE(cell) << GetParam().file;
  std::vector<std::u16string> faces = Faces();
  EXPECT_NE(std::find(faces.begin(), faces.end(), GetParam().face), faces.end()) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, RtfFixtures,
                         ::testing::Values(Fixture{"libreoffice.rtf", u"Courier New"},
                                           Fixture{"pandoc.rtf", u"Helvetica"}));

// A file and the whole text a reader sees in it.
struct TextCase {
  const char* file;
  std::u16string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.file; }

class RtfLostText : public RtfFiles, public ::testing::WithParamInterface<TextCase> {};

// Constructs that other programs write and that lost text before: each file reads back as the
// text its author sees.
TEST_P(RtfLostText, ReadsTheAuthorsText) { EXPECT_EQ(LoadedText(GetParam().file), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Constructs, RtfLostText,
    ::testing::Values(
        // A backslash before a line end is a paragraph end, CR LF one only.
        TextCase{"lost/line_end_breaks.rtf", u"A\r\nB\r\nC\r\nD\r\n"},
        // Groups inside font entries and a blank before the table keep the faces out of the body.
        TextCase{"lost/font_entry_groups.rtf", u"Hello there all\r\n"},
        TextCase{"lost/blank_before_tables.rtf", u"Hello\r\n"},
        TextCase{"lost/symbol_words.rtf",
                 u"non\u2011breaking a\u00a0b optional\r\n1\u20132\u20143 \u2018q\u2019 \u201cdq\u201d\r\n"
                 u"\u2022\u2003x\u2002y\u200dz\u200cw\u00a0v{u\u2011t\r\na\tb\tc\r\n"},
        // Word's hyperlink: the instruction in groups of its own, the result text shown.
        TextCase{"lost/field_instruction_groups.rtf", u"See Text here.\r\n"},
        TextCase{"lost/field_instructions.rtf",
                 u"Page 3 of 9, 1.2.2026\r\nSee Intro and \u00abName\u00bb or the site.\r\n"},
        // Fonts without a character set or with the default one take the document's code page;
        // a named character set, ANSI included, takes its own.
        TextCase{"lost/code_pages.rtf",
                 u"\u041b\u0456\u0446\u0435\u043d\u0437\u0456\u0457 \u0414\u0430 \u03b1\u03b5\u03b3 caf\u00e9\r\n"},
        TextCase{"lost/code_page_932.rtf", u"\u65e5\u672c\r\n"},
        // A tab between cells, a paragraph end after each row, nested rows included.
        TextCase{"lost/table_cells.rtf", u"Coronararterie\tCalcium\r\nLAD\t\r\nx\ty\r\nz\r\nAfter\r\n"},
        // \uc fallbacks skipped exactly, one blank after a word dropped, a second document ignored.
        TextCase{"lost/unicode_fallback.rtf", u"a\u20acb\u20acc\u2013 d\r\nbold plain\r\n"}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(name.find('/') + 1);
      name = name.substr(0, name.find('.'));
      return name;
    });

// Face names are read in the code page of their own entry's character set, those of the default
// set or none in the document's; the runs carry those faces.
TEST_F(RtfFiles, FaceNamesInTheCodePageOfTheirEntry) {
  LoadFile("lost/font_names.rtf");
  EXPECT_EQ(TextInFonts(target), (std::vector<std::pair<std::u16string, std::u16string>>{
                                     {u"\u0410\u0440\u0438\u0430\u043b/1", u"\u0430"},
                                     {u"\u0422\u0438\u043c\u0435\u0441/204", u"\u0431"},
                                     {u"\u0141\u00f3d\u017a Sans/238", u"\u010d"},
                                     {u"\uff2d\uff33 \u660e\u671d/128", u"\u3042"},
                                     {u"\u041a\u0443\u0440\u044c\u0435\u0440/1", u"\u0432"}}));
}

// Files written the way word processors, converters and text editors write RTF, each beside the
// text a reader sees in it (UTF-8, a line end after each paragraph): none loses text.
class RtfCorpus : public RtfFiles, public ::testing::WithParamInterface<const char*> {
 protected:
  static std::u16string ExpectedText(const std::string& file) {
    std::ifstream in(std::string(RTF_FIXTURES "/") + file, std::ios::binary);
    std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    for (size_t i = 0; i < utf8.size();) {
      auto c = static_cast<unsigned char>(utf8[i]);
      int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
      char32_t u = more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
      for (int k = 1; k <= more && i + k < utf8.size(); ++k)
        u = u << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      i += size_t(more) + 1;
      if (u == u'\n') text += u'\r';
      text += char16_t(u);
    }
    return text;
  }
};

TEST_P(RtfCorpus, ReadsWithoutLosingText) {
  std::string name = std::string("corpus/") + GetParam();
  EXPECT_EQ(LoadedText(name + ".rtf"), ExpectedText(name + ".txt"));
}

INSTANTIATE_TEST_SUITE_P(Writers, RtfCorpus,
                         ::testing::Values("libreoffice_writer", "pandoc", "abiword", "textedit", "word", "wordpad"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
