// RTF files written by other programs (tests/data/make_rtf_fixtures.sh made them with LibreOffice
// and pandoc from one small document) load with their text, paragraphs and fonts.
#include "rtf_import.h"

#include "converter_class.h"
#include "font_table.h"
#include "reader_fixture.h"

#include <algorithm>

using namespace richpane;
using namespace richpane::formats_test;

namespace {

// A file and a face its text is in (pandoc keeps no faces of the document and writes its own).
struct Fixture {
  const char* file;
  const char16_t* face;
};

class RtfFixtures : public ReaderFixture, public ::testing::WithParamInterface<Fixture> {
 protected:
  void SetUp() override {
    RegisterConverterClass();
    ReaderFixture::SetUp();
  }
  void TearDown() override {
    ReaderFixture::TearDown();
    UnregisterConverterClass();
  }
  std::vector<std::u16string> Loaded() {
    std::u16string name = u"C:";
    for (char c : std::string(RTF_FIXTURES "/") + GetParam().file) name += c == '/' ? u'\\' : char16_t(c);
    EXPECT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
    EXPECT_EQ(Check(target), "");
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
  bool cell = std::any_of(lines.begin(), lines.end(), [](const std::u16string& l) { return l.starts_with(u"Cell one"); });
  EXPECT_TRUE(cell) << GetParam().file;
  std::vector<std::u16string> faces = Faces();
  EXPECT_NE(std::find(faces.begin(), faces.end(), GetParam().face), faces.end()) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, RtfFixtures, ::testing::Values(Fixture{"libreoffice.rtf", u"Courier New"}, Fixture{"pandoc.rtf", u"Helvetica"}));

}  // namespace
