// Small RTF files loaded and inserted through the engine's file messages, read by the converter
// window under the engine window.
#include "rtf_import.h"

#include "converter_class.h"
#include "editor/fields.h"
#include "layout/downward.h"
#include "paragraph_attributes.h"
#include "reader_fixture.h"
#include "temp_folder.h"

#include <fstream>
#include <sstream>
#include <tuple>

using namespace richpane;
using namespace richpane::formats_test;
using richpane::editor_test::Recorded;

namespace {

struct RunDump {
  WORD kind, length, font;
  BYTE style, colour;
  bool operator==(const RunDump&) const = default;
};
struct StoreLine {
  std::u16string text;
  WORD flags, above, below;
  std::vector<RunDump> runs;
  bool operator==(const StoreLine&) const = default;
};

class RtfImport : public ReaderFixture {
 protected:
  void SetUp() override {
    RegisterConverterClass();
    ReaderFixture::SetUp();
    path = folder.File("in.rtf");
    name = folder.WindowsName("in.rtf");
  }
  void TearDown() override {
    ReaderFixture::TearDown();
    UnregisterConverterClass();
  }
  LRESULT Send(const std::string& rtf, UINT message = IWM_LOADRTFFILE) {
    std::ofstream(path, std::ios::binary) << rtf;
    Recorded().notes.clear();
    return SendMessageW(target, message, 0, LPARAM(name.c_str()));
  }
  bool Notified(WORD code) const {
    for (WORD c : Codes())
      if (c == code) return true;
    return false;
  }
  EditState& S() { return Data(target)->state; }
  std::u16string Info(int slot) {
    TextHandle h = S().documentInfo[slot];
    if (!h) return u"";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(&Data(target)->heap, h));
    std::u16string text = chars;
    TextHeapUnlock(&Data(target)->heap, h);
    return text;
  }
  std::vector<TabEntry> CaretTabs() {
    EditWindowData* w = Data(target);
    LineRecord line = ReadLineUnlocked(&w->document, &w->heap, {S().caretLineBlock, S().caretLineOffset});
    std::vector<TabEntry> tabs;
    if (!line.paragraphAttributes) return tabs;
    auto* record = static_cast<const BYTE*>(TextHeapLock(&w->heap, line.paragraphAttributes));
    for (size_t i = 0; i < record[0]; ++i) tabs.push_back(TabEntryAt(record, i));
    TextHeapUnlock(&w->heap, line.paragraphAttributes);
    return tabs;
  }

  static std::vector<StoreLine> Store(HWND editor) {
    EditWindowData* w = Data(editor);
    std::vector<StoreLine> lines;
    CellPos pos = ReadLineUnlocked(&w->document, &w->heap, kLastLine).Next();
    for (;;) {
      LineRecord line = ReadLineUnlocked(&w->document, &w->heap, pos);
      StoreLine dump{{}, line.flags, line.heightAbove, line.heightBelow, {}};
      if (line.text && line.charCount) {
        auto* chars = static_cast<const char16_t*>(TextHeapLock(&w->heap, line.text));
        dump.text.assign(chars, line.charCount);
        TextHeapUnlock(&w->heap, line.text);
      }
      for (CellPos run = line.FirstRun(); run.offset != 0;) {
        RunRecord r = ReadRunUnlocked(&w->document, &w->heap, run);
        dump.runs.push_back({r.kind, r.length, r.Font(), r.Style(), r.Colour()});
        run = r.Next();
      }
      lines.push_back(dump);
      if (pos == kLastLine) return lines;
      pos = line.Next();
    }
  }

  TempFolder folder;
  std::string path;
  std::u16string name;
};

TEST_F(RtfImport, APageWithoutItsWordsTakesTheRtfDefaults) {
  EXPECT_EQ(Send("{\\rtf1\\ansi{\\info{\\title Report}{\\creatim\\yr2001\\mo2\\dy3}}\\pard}"), 1);
  EXPECT_EQ(S().leftMarginUnits, 3180);
  EXPECT_EQ(S().textWidthUnits, 15240);
  EXPECT_EQ(S().topMarginUnits, 2540);
  EXPECT_EQ(Info(0), u"Report");
  EXPECT_EQ(Info(6), u"2001-02-03-00.00.00");
  EXPECT_TRUE(Notified(IWN_NEWDOCUMENT));
  EXPECT_EQ(Check(target), "");
}

TEST_F(RtfImport, PageWordsMarginsAndTheDefaultTab) {
  struct Case {
    const char* rtf;
    WORD width, left, tab;
  } cases[] = {
      {"{\\rtf1\\paperw5000\\margl3000\\margr3000\\deftab0\\pard}", 3530, 5290, 1},
      {"{\\rtf1\\paperw12240\\margl1440\\margr1440\\deftab720\\pard}", 16510, 2540, 1270},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.rtf), 1) << c.rtf;
    EXPECT_EQ(S().textWidthUnits, c.width) << c.rtf;
    EXPECT_EQ(S().leftMarginUnits, c.left) << c.rtf;
    EXPECT_EQ(S().defaultTabUnits, c.tab) << c.rtf;
  }
}

TEST_F(RtfImport, TabStopsAndIndentsOfTheParagraph) {
  EXPECT_EQ(Send("{\\rtf1\\pard\\li720\\tqr\\tx2880\\tx1440}"), 1);
  std::vector<TabEntry> tabs = CaretTabs();
  std::vector<std::pair<BYTE, LONG>> got;
  for (const TabEntry& t : tabs) got.push_back({t.kind, t.unitPosition});
  auto has = [&](BYTE kind, LONG units) {
    return std::find(got.begin(), got.end(), std::make_pair(kind, units)) != got.end();
  };
  EXPECT_TRUE(has(kIndentLeft, 1270));
  EXPECT_TRUE(has(kTabRight, 5080)) << "the kind holds for one stop";
  EXPECT_TRUE(has(kTabLeft, 2540));
  EXPECT_EQ(Check(target), "");
}

TEST_F(RtfImport, AnInsertKeepsTheColourTableAndAppendsNewColours) {
  WORD before = S().colourCount;
  DWORD first = Data(target)->document.colourTable[1];
  EXPECT_EQ(Send("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;\\red0\\green0\\blue255;}}", IWM_INSERTRTFFILE), 1);
  ASSERT_EQ(S().colourCount, before + 1);
  EXPECT_EQ(Data(target)->document.colourTable[1], first);
  EXPECT_EQ(Data(target)->document.colourTable[before], COLORREF(0x030201));
}

TEST_F(RtfImport, SkippedHeaderGroupsChangeNothing) {
  EXPECT_EQ(Send("{\\rtf1{\\header\\pard\\page\\row}\\pard}"), 1);
  EditWindowData* w = Data(target);
  LineRecord line = ReadLineUnlocked(&w->document, &w->heap, kLastLine);
  EXPECT_EQ(line.flags & LINE_PAGEBREAK, 0);
  EXPECT_EQ(S().lineCount, 1u);
}

TEST_F(RtfImport, AFileThatIsNotRtfKeepsTheDocument) {
  Add(target, u"keep");
  EXPECT_EQ(Send("plain text"), 0);
  EXPECT_TRUE(Notified(IWN_CONVERTERERROR));
  EXPECT_FALSE(Notified(IWN_NEWDOCUMENT));
  EXPECT_EQ(Texts(target)[0], u"keep");
  std::u16string missing = name + u".none";
  Recorded().notes.clear();
  EXPECT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(missing.c_str())), 0);
  EXPECT_TRUE(Notified(IWN_IMPORTFAILED));
  EXPECT_EQ(Texts(target)[0], u"keep");
}

TEST_F(RtfImport, TextComesInWithItsParagraphs) {
  EXPECT_EQ(Send("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 one\\par two {\\v hidden}\\cell}"), 1);
  EXPECT_EQ(Texts(target)[0], u"one");
  EXPECT_EQ(Texts(target)[1].substr(0, 4), u"two ");
  EXPECT_EQ(Check(target), "");
}

// Text is text wherever it stands: a file or a paste whose text follows \rtf1 itself keeps it.
TEST_F(RtfImport, TextRightAfterTheRtfWord) {
  EXPECT_EQ(Send("{\\rtf1 rich\\par}"), 1);
  EXPECT_EQ(Texts(target)[0], u"rich");
  const std::u16string paste = u"{\\rtf1 more\\row}";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (paste.size() + 1) * 2);
  std::copy(paste.c_str(), paste.c_str() + paste.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  EXPECT_EQ(SendMessageW(target, IWM_PASTERTF, 0, LPARAM(block)), 1);
  GlobalFree(block);
  EXPECT_EQ(Texts(target)[0], u"more") << "pasted at the caret, the document's start";
  EXPECT_EQ(Texts(target)[1], u"rich");
  EXPECT_EQ(Check(target), "");
}

TEST_F(RtfImport, LineSpacingAndAlignmentByTheirWords) {
  struct Case {
    const char* rtf;
    WORD spacing, alignment;
  } cases[] = {
      {"{\\rtf1\\pard\\sl359 a\\par}", 0, 0},
      {"{\\rtf1\\pard\\qc\\sl-360 a\\par}", 0x100, 2},
      {"{\\rtf1\\pard\\qr\\sl479 a\\par}", 0x100, 1},
      {"{\\rtf1\\pard\\qj\\sl480 a\\par}", 0x200, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.rtf), 1) << c.rtf;
    EditWindowData* w = Data(target);
    LineRecord line =
        ReadLineUnlocked(&w->document, &w->heap, ReadLineUnlocked(&w->document, &w->heap, kLastLine).Next());
    EXPECT_EQ(line.flags & kLineSpacing, c.spacing) << c.rtf;
    EXPECT_EQ(line.flags & kLineAlignment, c.alignment) << c.rtf;
  }
}

// Hidden text goes nowhere; a tab parts the cells of a row, which ends its paragraph.
TEST_F(RtfImport, HiddenTextAndCellsAndRows) {
  EXPECT_EQ(Send("{\\rtf1\\pard a{\\v hidden}b\\cell c\\cell\\row d\\par}"), 1);
  std::vector<std::u16string> texts = Texts(target);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"ab\tc");
  EXPECT_EQ(texts[1], u"d");
  EXPECT_EQ(Content(target)[0].flags & kLineParagraphEnd, kLineParagraphEnd);
  EXPECT_EQ(Check(target), "");
}

// A field's instruction names it and its result is its value; \fldmuli joins result runs with a
// line break, \txfielddef spells the name in hexadecimal.
TEST_F(RtfImport, FieldsFromInstructionAndResult) {
  struct Case {
    const char* rtf;
    std::u16string name, value;
  } cases[] = {
      {"{\\rtf1{\\field{\\*\\fldinst Kunde}{\\fldrslt Meier}}\\par}", u"Kunde", u"Meier"},
      {"{\\rtf1{\\field\\fldmuli{\\*\\fldinst Adresse}{\\fldrslt {a}{\\b b}}}\\par}", u"Adresse", u"a\r\nb"},
      {"{\\rtf1{\\txfielddef{\\*\\txfielddata 4e0061007a00}{\\txfieldtext x}}\\par}", u"Naz", u"x"},
      // An instruction that is no name is the name of the field's entry, its result the value.
      {"{\\rtf1{\\field{\\*\\fldinst { HYPERLINK \"u\" }}{\\fldrslt {\\ul site}}}\\par}", u"HYPERLINK \"u\"", u"site"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Send(c.rtf), 1) << c.rtf;
    EditWindowData* w = Data(target);
    WORD id = FieldIdForName(EngineContext{nullptr, &w->document, &w->state, &w->heap}, c.name.c_str());
    EXPECT_EQ(FieldEntry(target, id, TRUE), c.name) << c.rtf;
    EXPECT_EQ(FieldEntry(target, id, FALSE), c.value) << c.rtf;
    EXPECT_EQ(Texts(target)[0], u"\x01") << c.rtf;
    EXPECT_EQ(Check(target), "") << c.rtf;
  }
}

// Paragraphs of many runs in several fonts, styles and alignments, with tabs, accented letters,
// a euro sign, and a long last stretch without blanks; `between` goes between the runs. Without
// the font table every run is in the caret font.
std::string ManyRuns(const std::string& between, bool fontTable = true) {
  std::ostringstream rtf;
  rtf << "{\\rtf1\\ansi" << (fontTable ? "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}" : "")
      << "{\\colortbl;\\red192\\green0\\blue0;}\n";
  const char* aligns[] = {"", "\\qc", "\\qr", "\\qj"};
  const char* words[] = {"caf\\'e9", "20\\u8364?", "layout", "a", "r\\'e9sum\\'e9", "printer"};
  for (int p = 0; p < 8; ++p) {
    rtf << "\\pard" << aligns[p % 4] << "\\li" << 180 * p << "\\fi" << 90 * (p % 3) << "\\tx1440\\f" << p % 2 << "\\fs"
        << 18 + 2 * p << " ";
    for (int w = 0; w < 60; ++w) {
      const char* word = words[(w * 7 + p) % 6];
      if (w % 5 == 1) rtf << "{\\b " << word << "} ";
      else if (w % 5 == 3) rtf << "{\\i\\cf1 " << word << " }";
      else if (w % 17 == 4) rtf << "\\tab " << word << " ";
      else rtf << word << " ";
      rtf << between;
    }
    rtf << "\\par\n";
  }
  // Over 32767 pixels without a blank, cut by width as it goes in; the paragraph stays open, so no
  // reflow at a paragraph end lays it out again.
  rtf << "\\pard\\f1\\fs48 ";
  for (int w = 0; w < 240; ++w) rtf << (w % 2 ? "{\\b abcdefghijklmn}" : "{opqrstuvwxyz}") << between;
  rtf << "}";
  return rtf.str();
}

// Runs that follow one another go in where the last one ended without measuring the line again;
// the store comes out as when every run is measured from the line's start (an empty ignorable
// group between the runs makes the import measure each one afresh), also in a file without a
// font table.
TEST_F(RtfImport, RunAfterRunGivesTheStoreOfRunsMeasuredAfresh) {
  for (auto [wrap, fontTable] : {std::pair{0, true}, {1, true}, {0, false}, {1, false}}) {
    SendMessageW(target, IWM_SETWORDWRAP, wrap, 0);
    ASSERT_EQ(Send(ManyRuns("{}", fontTable)), 1);
    const std::vector<StoreLine> carried = Store(target);
    const LONG caretX = S().caretX;
    const DWORD lines = S().lineCount;
    ASSERT_EQ(Send(ManyRuns("{\\*}", fontTable)), 1);
    EXPECT_EQ(Store(target), carried) << "wrap " << wrap << ", font table " << fontTable;
    EXPECT_EQ(S().caretX, caretX) << "wrap " << wrap << ", font table " << fontTable;
    EXPECT_EQ(S().lineCount, lines) << "wrap " << wrap << ", font table " << fontTable;
    EXPECT_GT(lines, 20u);
    auto cut = [](const StoreLine& l) { return (l.flags & kLineEndMask) == kLineEndNotParagraph; };
    EXPECT_TRUE(wrap || std::any_of(carried.begin(), carried.end(), cut)) << "the long stretch is cut";
    EXPECT_EQ(Check(target), "");
  }
  // Pasted into the middle of a line, the runs go on before the text after the caret, and the
  // caret stays after them.
  auto pasteAfterOne = [&](const std::string& between) {
    EXPECT_EQ(Send("{\\rtf1\\pard one two\\par}"), 1);
    SendMessageW(target, IWM_CARETTODOCSTART, 0, 0);
    for (int i = 0; i < 3; ++i) SendMessageW(target, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(S().caretColumn, 3);
    const std::string rtf = ManyRuns(between);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (rtf.size() + 1) * 2);
    auto* units = static_cast<char16_t*>(GlobalLock(block));
    std::copy(rtf.c_str(), rtf.c_str() + rtf.size() + 1, units);
    GlobalUnlock(block);
    EXPECT_EQ(SendMessageW(target, IWM_PASTERTF, 0, LPARAM(block)), 1);
    GlobalFree(block);
    EXPECT_EQ(Check(target), "");
    return std::make_tuple(Store(target), S().caretX, S().caretColumn, S().caretLine);
  };
  const auto carried = pasteAfterOne("{}");
  EXPECT_EQ(std::get<0>(carried).front().text.substr(0, 7), u"onecaf\u00e9");
  EXPECT_EQ(pasteAfterOne("{\\*}"), carried);
}

// A blank-free paragraph of narrow letters longer than one line's text piece: its lines are cut
// by width as it goes in, and the reflow at its end splits each onto lines of its own.
TEST_F(RtfImport, LongBlankFreeParagraphOfManyRunsLoads) {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs8 ";
  std::u16string text;
  for (int w = 0; w < 700; ++w) {
    rtf += w % 2 ? "{\\b abcdefghijklmn}" : "{opqrstuvwxyz}";
    text += w % 2 ? u"abcdefghijklmn" : u"opqrstuvwxyz";
  }
  rtf += "\\par}";
  for (WPARAM wrap : {0, 1}) {
    SendMessageW(target, IWM_SETWORDWRAP, wrap, 0);
    ASSERT_EQ(Send(rtf), 1) << "wrap " << wrap;
    std::u16string joined;
    for (const std::u16string& line : Texts(target)) joined += line;
    EXPECT_EQ(joined.substr(0, text.size()), text) << "wrap " << wrap;
    EXPECT_GT(Texts(target).size(), 2u) << "wrap " << wrap;
    EXPECT_EQ(Check(target), "") << "wrap " << wrap;
  }
}

// With header and footer editors their groups go to them; each takes the page and its own fonts.
TEST_F(RtfImport, HeaderAndFooterGroupsGoToTheirEditors) {
  HWND header = Editor(), footer = Editor();
  S().windowFlags |= kWindowHeaderFooter;
  S().headerEditor = header, S().footerEditor = footer;
  LRESULT answer = Send(
      "{\\rtf1\\paperw12240\\margl1440\\margr1440{\\header\\pard head\\par}"
      "{\\footer\\pard\\qc foot\\par}\\pard body\\par}",
      IWM_INSERTRTFFILE);
  S().windowFlags &= WORD(~kWindowHeaderFooter);
  S().headerEditor = S().footerEditor = nullptr;
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Texts(header)[0], u"head");
  EXPECT_EQ(Texts(footer)[0], u"foot");
  EXPECT_EQ(Texts(target)[0], u"body");
  EXPECT_EQ(Data(header)->state.textWidthUnits, S().textWidthUnits);
  EXPECT_EQ(Check(header), "");
  EXPECT_EQ(Check(footer), "");
  EXPECT_EQ(Check(target), "");
}

}  // namespace
