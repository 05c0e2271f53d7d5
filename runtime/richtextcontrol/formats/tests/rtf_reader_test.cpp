/*
 * Feeds RTF to a converter window, from memory or from a file, and compares what it raises with
 * lists of event strings. Messages are sent synchronously, so the fixture's log of events and runs
 * is complete once a read returns. Inputs that need nothing but their event list stand in one
 * table run by a parameterised test. The single tests after it look at run formats, answers given
 * from inside an event, limits on depth and input size, and pictures. Handlers and answers are set
 * before the read, because the converter asks for them while it reads.
 */
#include "converter_fixture.h"

#include <algorithm>

using namespace richpane;
using namespace richpane::converter_test;

namespace {

using Reader = ConverterFixture;
using Events = std::vector<std::string>;

// One input with the events it must raise, in order. An empty list means that the read raises
// nothing at all.
struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters and digits.
  const char* name;
  std::u16string rtf;
  Events events;
};

const ReadCase kReadCases[] = {
    {"HelloWithFontTable",
     u"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 Hello\\par}",
     {"fonttbl", "font 0 1 1 Arial;", "font end", "fonttbl end", "select 0", "text Hello", "par", "text "}},
    {"ItalicOffKeepsText", u"{\\rtf1 \\i0 text}", {"text text"}},
    {"SwitchesAloneRaiseNothing", u"{\\rtf1 \\b0\\i0}", {}},
    {"ColourTable", u"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}}", {"colortbl", "colour 1 0000ff", "colortbl end"}},
    {"WordAfterTheLastKeyword", u"{\\rtf1 \\zoom100 x}", {"text x"}},
    {"FontNameAfterFprq",
     u"{\\rtf1{\\fonttbl{\\f1\\froman\\fcharset0\\fprq2 Times New Roman;}}}",
     {"fonttbl", "font 1 3 0 Times New Roman;", "font end", "fonttbl end"}},
    {"UngroupedFontEntriesEndWithTheTable",
     u"{\\rtf1{\\fonttbl\\f0\\fnil Courier;}\\f0 x}",
     {"fonttbl", "font 0 7 1 Courier;", "font end", "fonttbl end", "select 0", "text x"}},
    {"UnicodeWithOneFallback", u"{\\rtf1 \\u8364? euro}", {"text <8364> euro"}},
    {"UnicodeWithTwoFallbacks", u"{\\rtf1 \\uc2\\u8364?? euro}", {"text <8364> euro"}},
    // The writers' form: "\\uc2" counts the escape and the "?" after it, two fallback characters.
    {"UnicodeWithAnEscapeAndAQuestionMark", u"{\\rtf1 \\uc2\\u8364\\'80? euro}", {"text <8364> euro"}},
    {"UnicodeFallbackAfterBlank", u"{\\rtf1 \\u8364 ? euro}", {"text <8364> euro"}},
    // An escape right after a word ends the word: a blank fallback is no delimiter, a digit no
    // part of the number.
    {"UnicodeWithABlankFallback", u"{\\rtf1 \\uc2\\u8195\\'20?x}", {"text <8195>x"}},
    {"EscapedDigitAfterANumber", u"{\\rtf1 \\b\\margl2\\'31}", {"41 2", "text 1"}},
    // Line breaks are not text: LF or CR LF after a word end it like a blank.
    {"LineFeedEndsAWord", u"{\\rtf1 \\par\nHello}", {"text ", "par", "text Hello"}},
    {"CarriageReturnLineFeedEndsAWord", u"{\\rtf1 \\par\r\nHello}", {"text ", "par", "text Hello"}},
    {"LineBreaksInsideTextAreDropped", u"{\\rtf1 \\b Hel\r\nlo}", {"text Hello"}},
    {"OneCharacterAfterABrace", u"{\\rtf1 {x}}", {"text x"}},
    {"BlankBetweenGroupsIsText", u"{\\rtf1 {\\b a} {\\i b}}", {"text a", "text  ", "text b"}},
    {"HeaderWordTextNotRaised", u"{\\rtf1 {\\header Top}}", {"header", "header end"}},
    {"HeaderTextAfterAWordIsRaised", u"{\\rtf1 {\\header \\b Top}}", {"header", "text Top", "header end"}},
    {"EscapedBracesAreText", u"{\\rtf1 \\b a\\{b\\}}", {"text a{b}"}},
    {"AnsiEscapeInTheCodePage", u"{\\rtf1 \\b caf\\'e9 \\'80}", {"text caf<233> <8364>"}},
    {"ShortEscapeKeepsTheBrace", u"{\\rtf1 {\\b a\\'e}b}", {"text a\x0e", "text b"}},
    {"TabCharacterIsATab", u"{\\rtf1 \\b a\tb}", {"text a", "tab", "text b"}},
    {"Field",
     u"{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}",
     {"field", "ignorable", "fldinst", "text PAGE", "ignorable end", "fldinst end", "fldrslt", "text 1", "fldrslt end",
      "field end"}},
    {"IgnorableEndsWithItsGroup", u"{\\rtf1{\\*\\generator Me;}\\b x}", {"ignorable", "ignorable end", "text x"}},
    {"StyleSheet",
     u"{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs28 Heading;}}}",
     {"stylesheet", "style 0 0 0 Normal;", "style 1 2 28 Heading;", "stylesheet end"}},
    {"Information",
     u"{\\rtf1{\\info{\\title Report}{\\author Ann}{\\creatim\\yr2024\\mo5\\dy6\\hr7\\min8}}}",
     {"info", "title Report", "author Ann", "creatim 2024-5-6 7:8:0", "info end"}},
    {"PageWords", u"{\\rtf1\\margl-100\\paperw40000\\line}", {"41 -100", "39 40000", "line"}},
    {"SmallCapitalsAreLowered", u"{\\rtf1 \\scaps Mixed \\caps0\\scaps0\\caps Mixed}", {"text mixed ", "text MIXED"}},
    // Text right after a word that is no paragraph or character word is text as well.
    {"TextRightAfterRtf", u"{\\rtf1 rich\\par}", {"text rich", "par", "text "}},
    {"TextAfterDocumentWords",
     u"{\\rtf1\\ansicpg1252\\deff0 a\\deftab720 b\\uc1 c\\s2 d}",
     {"81 0", "text a", "49 720", "text b", "text c", "text d"}},
    {"TextAfterTableWords", u"{\\rtf1\\trowd e\\cellx100 f}", {"90 0", "text e", "93 100", "text f"}},
    {"TextInTheColourTableIsNoText",
     u"{\\rtf1{\\colortbl;\\red1 x\\green2\\blue3;}}",
     {"colortbl", "colour 1 030201", "colortbl end"}},
    {"NotRtf", u"{\\rtfx x}", {}},
    {"NotAGroup", u"\\rtf1 x}", {}},
};

// Derives from the fixture, so each table case runs in a fixture object of its own and no log or
// reader state passes from one case to the next.
class ReadTable : public ConverterFixture, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTable, RaisesTheEventsOfItsInput) { EXPECT_EQ(ReadMemory(GetParam().rtf), GetParam().events); }

// The generator puts the case's own name in place of an index, so a failure names the input and
// one case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Inputs, ReadTable, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(Reader, KeywordTableIsSortedAndFindsEachWord) {
  // Strictly less, so a duplicate entry fails as well as one out of order. The comparison goes by
  // code unit, which puts "~" after the letters.
  for (int i = 1; i < kRtfKeywordCount; ++i)
    EXPECT_LT(std::u16string_view(RtfKeyword(i - 1)), std::u16string_view(RtfKeyword(i))) << i;
  // Many of these share a beginning, such as "f", "field" and "fldinst" or "footer" and "footerr",
  // so a lookup that stops at a prefix would return the wrong index.
  for (const WCHAR* word : {u"colortbl", u"creatim", u"f",          u"field",   u"fldinst", u"fldrslt", u"fonttbl",
                            u"footer",   u"footerr", u"header",     u"headerr", u"info",    u"pict",    u"pntext",
                            u"printim",  u"revtim",  u"stylesheet", u"endash",  u"zwnj",    u"~"}) {
    std::u16string w(word);
    int index = RtfFindKeywordIndex(w.c_str(), int(w.size()));
    // Fatal, because a negative index must not go on to RtfKeyword in the next check.
    ASSERT_GE(index, 0) << std::string(w.begin(), w.end());
    EXPECT_EQ(std::u16string_view(RtfKeyword(index)), word);
  }
  std::u16string zoom = u"zoom";
  // "zoom" would sort before "zwnj", so this miss falls between entries of the table and not past
  // its end.
  EXPECT_EQ(RtfFindKeywordIndex(zoom.c_str(), 4), -1);
}

// Each closing brace gives back the format its group opened with.
TEST_F(Reader, FormatsReturnThroughFiveNestedGroups) {
  // One letter follows each closing brace: "a" is read at 28, "b" after the first brace is back at
  // 26, and so on down to "f" at the outermost 18. A format restored one level too far or too
  // short shifts the list.
  ReadMemory(u"{\\rtf1\\fs18 {\\fs20 {\\fs22 {\\fs24 {\\fs26 {\\fs28 a}b}c}d}e}f}");
  std::vector<int> sizes;
  for (const ConverterRunRecord& run : Logged().runs) sizes.push_back(run.size);
  EXPECT_EQ(sizes, (std::vector<int>{28, 26, 24, 22, 20, 18}));
}

TEST_F(Reader, NestedSmallCapitalsOffLeavesItalic) {
  // \scaps0 clears its own bit in the inner group only: "x" is plain italic, and "y", after the
  // brace, has small capitals again beside the italic inherited from the outer group.
  ReadMemory(u"{\\rtf1\\i {\\scaps {\\scaps0 x}y}}");
  ASSERT_EQ(Logged().runs.size(), 2u);
  EXPECT_EQ(Logged().runs[0].styleFlags, kRunItalic);
  EXPECT_EQ(Logged().runs[1].styleFlags, kRunItalic | kRunSmallCaps);
}

TEST_F(Reader, ShiftJisBytesInTheirFontsCharacterSet) {
  // Static, because the handler returns its address as the answer to the font event and the
  // converter reads the character set through it after the handler has returned.
  static LOGFONTW font{};
  font.lfCharSet = SHIFTJIS_CHARSET;
  Logged().onEvent = [](WORD event, HWND) { return event == CVE_FONTSELECT ? LRESULT(&font) : 0; };
  // The two escapes are one character: bytes 82 a0 are U+3042, decimal 12354, in Shift-JIS. The
  // run therefore counts 2 characters, that one and "x", though three bytes came in.
  EXPECT_EQ(ReadMemory(u"{\\rtf1\\f1 \\'82\\'a0x}"), (Events{"select 1", "text <12354>x"}));
  EXPECT_EQ(Logged().runs[0].charset, 128);
  EXPECT_EQ(Logged().runs[0].count, 2);
}

TEST_F(Reader, ShiftJisFileUnderCodePage932) {
  // The setting outlives this test's fixture, so it is overridden again right after the read and
  // before the check on the events.
  qv::settings::Override("AnsiCodePage", "932");
  static LOGFONTW font{};
  font.lfCharSet = SHIFTJIS_CHARSET;
  Logged().onEvent = [](WORD event, HWND) { return event == CVE_FONTSELECT ? LRESULT(&font) : 0; };
  // The trail byte 0x5c of U+8868 is no backslash.
  std::string path = WriteFile("sjis.rtf", "{\\rtf1\\f1 \x95\x5c\x82\xa0}");
  EXPECT_EQ(SendMessageW(converter, CVM_READFILE, 0, LPARAM(Windows(path).c_str())), 0);
  qv::settings::Override("AnsiCodePage", "");
  // Four raw bytes give two characters, 95 5c as 34920 (U+8868) and 82 a0 as 12354. Splitting the
  // first pair would leave a stray backslash that starts a control word.
  EXPECT_EQ(Logged().events, (Events{"select 1", "text <34920><12354>"}));
}

// The only text sits inside 2000 groups within the outer one, so an empty event list shows that
// the read ended before it got there. Memory and file input are both tried.
TEST_F(Reader, TooManyNestedGroupsEndTheRead) {
  std::u16string deep = u"{\\rtf1 ";
  for (int i = 0; i < 2000; ++i) deep += u"{\\b ";
  deep += u"x";
  for (int i = 0; i < 2000; ++i) deep += u"}";
  deep += u"}";
  EXPECT_EQ(ReadMemory(deep), Events{});
  // The narrowing copy loses nothing, since the input is pure ASCII.
  std::string path = WriteFile("deep.rtf", std::string(deep.begin(), deep.end()));
  EXPECT_EQ(SendMessageW(converter, CVM_READFILE, 0, LPARAM(Windows(path).c_str())), 0);
}

TEST_F(Reader, UcStackKeepsItsBound) {
  std::u16string many = u"{\\rtf1 ";
  for (int i = 0; i < 600; ++i) many += u"\\uc1";
  many += u"\\uc0\\u8364 a}";
  EXPECT_EQ(ReadMemory(many), (Events{"text <8364>a"}));
}

TEST_F(Reader, TxfielddefCounterStartsAtZeroInEveryRead) {
  // Ends in the middle of a field definition with groups still open, so any count of them is left
  // unfinished.
  ReadMemory(u"{\\rtf1{\\txfielddef{{");
  Logged().events.clear();
  // A second window shows whether such a count is kept outside the window. A leftover count could
  // make the plain field below be taken as part of a definition.
  HWND second = NewConverter();
  std::u16string field = u"{\\rtf1{\\field{\\fldrslt x}}}";
  SendMessageW(second, CVM_READMEMORY, 0, LPARAM(field.c_str()));
  EXPECT_EQ(Logged().events, (Events{"field", "fldrslt", "text x", "fldrslt end", "field end"}));
}

TEST_F(Reader, MemoryInputStopsAtItsBlocksEnd) {
  const std::u16string text = u"{\\rtf1 \\b abc";
  // Sized for the characters alone, without a terminating null, so the reader has to take the end
  // from the block. The input also leaves its group open, and "abc" must still be raised when the
  // data run out.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() * sizeof(WCHAR));
  auto* units = static_cast<WCHAR*>(GlobalLock(block));
  std::copy(text.begin(), text.end(), units);
  SendMessageW(converter, CVM_READMEMORY, 0, LPARAM(units));
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(Logged().events, (Events{"text abc"}));
}

TEST_F(Reader, FileAnswersOfMissingAndEmptyFiles) {
  // What the parent answers to these events comes back as the result of the read: 4 for the
  // missing file, 11 for the empty file and for the one that does not start as RTF.
  Logged().answers = {{CVE_OPENFAILED, 4}, {CVE_NOTRTF, 11}};
  std::u16string missing = Windows(folder + "/missing.rtf");
  EXPECT_EQ(SendMessageW(converter, CVM_READFILE, 0, LPARAM(missing.c_str())), 4);
  std::u16string empty = Windows(WriteFile("empty.rtf", ""));
  EXPECT_EQ(SendMessageW(converter, CVM_READFILE, 0, LPARAM(empty.c_str())), 11);
  std::u16string other = Windows(WriteFile("other.rtf", "plain text"));
  EXPECT_EQ(SendMessageW(converter, CVM_READFILE, 0, LPARAM(other.c_str())), 11);
  EXPECT_EQ(Logged().events, (Events{"89 0", "2 0", "2 0"}));
}

// Text longer than the file's 4096-byte buffer and the 1024-unit token buffer: words, blanks,
// semicolons, and escapes that straddle a refill (file offsets 4095 and 8190) keep every character.
TEST_F(Reader, PlainTextAcrossTheFilesBufferKeepsEveryCharacter) {
  std::string text;
  for (int i = 0; text.size() < 9000; ++i) text += i % 7 == 0 ? "semi; colon " : "word" + std::to_string(i) + " ";
  std::string expected = text;
  // The opening "{\rtf1\ansi " takes 12 bytes, so the escape put in at 4083 starts at file offset
  // 4095, the last byte of the first buffer. The one at 8170 is pushed on by the two later
  // insertions of 4 bytes each, to 12 + 8170 + 8 = 8190, and crosses 8192.
  for (size_t at : {8170u, 4085u, 4083u}) {  // from the end, so each place is the same in both
    text.insert(at, "\\'e9");
    expected.insert(at, "<233>");
  }
  std::u16string name = Windows(WriteFile("long.rtf", "{\\rtf1\\ansi " + text + "}"));
  SendMessageW(converter, CVM_READFILE, 0, LPARAM(name.c_str()));
  std::string read;
  // Long text may arrive in several events, so the pieces are joined before comparing; where they
  // are split does not matter, but an event of another kind is an error.
  for (const std::string& e : Logged().events) {
    ASSERT_EQ(e.rfind("text ", 0), 0u) << e;
    read += e.substr(5);
  }
  EXPECT_EQ(read, expected);
}

TEST_F(Reader, FileReportsProgressInStepsOfFive) {
  // Without this flag a file read leaves no progress events in the log, which the other file tests
  // rely on.
  Logged().progress = true;
  std::string body = "{\\rtf1 ";
  // Each round adds 11 bytes, 448 in all with the start and the closing brace. Five per cent is
  // about 22 bytes, so the short words let progress be seen at nearly every step.
  for (int i = 0; i < 40; ++i) body += "\\b word\\b0 ";
  std::u16string name = Windows(WriteFile("progress.rtf", body + "}"));
  SendMessageW(converter, CVM_READFILE, 0, LPARAM(name.c_str()));
  std::vector<std::string> progress;
  for (const std::string& e : Logged().events)
    if (e.rfind("74 ", 0) == 0) progress.push_back(e);
  ASSERT_GE(progress.size(), 18u);
  EXPECT_EQ(progress[0], "74 5");
  EXPECT_EQ(progress[1], "74 10");
}

// \line carries no number, so asking for the event data during it still gives the 40000 of \paperw
// before it.
TEST_F(Reader, PayloadStaysWithEventsThatHaveNone) {
  Logged().onEvent = [](WORD event, HWND converter) -> LRESULT {
    LPARAM data = SendMessageW(converter, CVM_GETEVENTDATA, 0, 0);
    if (event == CVE_MARGL) {
      EXPECT_EQ(data, -100);
    }
    if (event == CVE_LINE) {
      EXPECT_EQ(data, 40000);
    }
    return 0;
  };
  ReadMemory(u"{\\rtf1\\margl-100\\paperw40000\\line}");
  // The checks in the handler run only if their events come, so the count makes sure that all
  // three did.
  EXPECT_EQ(Logged().events.size(), 3u);
}

std::string Hex(const std::vector<BYTE>& bytes) {
  std::string out;
  char two[3];
  for (BYTE b : bytes) {
    snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// A standard metafile: header, SETWINDOWEXT(y 30, x 40), EOF.
std::vector<BYTE> SmallMetafile() {
  // Sizes are in 16-bit words: 9 for the header, 5 for SETWINDOWEXT and 3 for the end record make
  // 17, or 34 bytes, the block size the tests below expect.
  std::vector<uint16_t> words = {1, 9, 0x0300, 17, 0, 0, 0, 5, 0, 5, 0, 0x020C, 30, 40, 3, 0, 0};
  std::vector<BYTE> bytes;
  for (uint16_t w : words) {
    // Low byte first, the byte order of metafiles.
    bytes.push_back(BYTE(w));
    bytes.push_back(BYTE(w >> 8));
  }
  return bytes;
}

TEST_F(Reader, MetafileBlockWithItsExtentAndPlaceableHeader) {
  std::vector<BYTE> placeable = {0xD7, 0xCD, 0xC6, 0x9A};
  // A placeable header is 22 bytes long, and its first four are the key that marks it.
  placeable.resize(22, 0);
  std::vector<BYTE> data = placeable;
  std::vector<BYTE> meta = SmallMetafile();
  data.insert(data.end(), meta.begin(), meta.end());
  std::string hex = Hex(data);
  std::u16string rtf =
      u"{\\rtf1{\\pict\\wmetafile8\\picw10\\pich10\\picwgoal300 " + std::u16string(hex.begin(), hex.end()) + u"}}";
  Logged().onEvent = [](WORD event, HWND converter) -> LRESULT {
    // Fetched for every event but read only for CVE_METAFILE, since other events need not have a
    // picture record as their data.
    auto* picture = reinterpret_cast<ConverterPictureRecord*>(SendMessageW(converter, CVM_GETEVENTDATA, 0, 0));
    if (event == CVE_METAFILE) {
      EXPECT_EQ(picture->placeableHeader[0], 0xD7);
    }
    return 0;
  };
  // The extent 40x30 comes from SETWINDOWEXT and not from \picw10 and \pich10. The size 34 shows
  // that the placeable header was taken off the block and handed over apart from it.
  EXPECT_EQ(ReadMemory(rtf), (Events{"pict", "metafile 40x30 34 goal 300"}));
  // The block the parent left is freed by the converter (the fixture counts the blocks).
}

// A placeable header with nothing after it raises no metafile.
TEST_F(Reader, APlaceableHeaderAloneIsNoPicture) {
  std::vector<BYTE> placeable = {0xD7, 0xCD, 0xC6, 0x9A};
  placeable.resize(22, 0);
  std::string hex = Hex(placeable);
  std::u16string rtf = u"{\\rtf1{\\pict\\wmetafile8\\picw10\\pich10 " + std::u16string(hex.begin(), hex.end()) + u"}}";
  EXPECT_EQ(ReadMemory(rtf), (Events{"pict"}));
}

TEST_F(Reader, ParentTakesTheMetafileBlock) {
  std::string hex = Hex(SmallMetafile());
  std::u16string rtf = u"{\\rtf1{\\pict\\wmetafile8\\picw10\\pich10 " + std::u16string(hex.begin(), hex.end()) + u"}}";
  static HGLOBAL taken;
  taken = nullptr;
  Logged().onEvent = [](WORD event, HWND converter) -> LRESULT {
    auto* picture = reinterpret_cast<ConverterPictureRecord*>(SendMessageW(converter, CVM_GETEVENTDATA, 0, 0));
    // The swap leaves null in the record, which tells the converter that the block now belongs to
    // the parent. The test has to free it, and its contents must outlast the read.
    if (event == CVE_METAFILE) std::swap(taken, picture->bits);
    return 0;
  };
  ReadMemory(rtf);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(GlobalSize(taken), 34u);
  auto* bits = static_cast<const BYTE*>(GlobalLock(taken));
  EXPECT_EQ(std::vector<BYTE>(bits, bits + 34), SmallMetafile());
  GlobalUnlock(taken);
  GlobalFree(taken);
}

TEST_F(Reader, MetafileWalkStopsAtABadRecord) {
  std::vector<BYTE> meta = SmallMetafile();
  // Byte 18 follows the 9-word header and is the low byte of the first record's size. A record
  // needs at least 3 words for its size and function, so the walk ends before SETWINDOWEXT and the
  // extent stays 0x0, while the metafile is still raised with its 34 bytes.
  meta[18] = 1;  // the first record claims one word
  std::string hex = Hex(meta);
  std::u16string rtf = u"{\\rtf1{\\pict\\wmetafile8 " + std::u16string(hex.begin(), hex.end()) + u"}}";
  EXPECT_EQ(ReadMemory(rtf), (Events{"pict", "metafile 0x0 34 goal 0"}));
}

TEST_F(Reader, BitmapOnlyFromDataThatHoldItsRows) {
  std::u16string head =
      u"{\\rtf1{\\pict\\wbitmap0\\picw8\\pich2\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2\\picwgoal100 ";
  // Two rows of 2 bytes need 4 bytes of data, which "ff00ff00" just holds. The next read has 3
  // bytes and raises no bitmap.
  EXPECT_EQ(ReadMemory(head + u"ff00ff00}}"), (Events{"pict", "bitmap 8x2 1"}));
  Logged().events.clear();
  EXPECT_EQ(ReadMemory(head + u"ff00ff}}"), (Events{"pict"}));
  Logged().events.clear();
  // Rows times bytes per row is 4,000,000,000,000,000,000 here, far beyond 32 bits. A product that
  // wrapped could seem to fit the single byte of data.
  std::u16string huge =
      u"{\\rtf1{\\pict\\wbitmap0\\picw2000000000\\pich2000000000\\wbmbitspixel1\\wbmplanes1"
      u"\\wbmwidthbytes2000000000\\picwgoal1 ff}}";
  EXPECT_EQ(ReadMemory(huge), (Events{"pict"}));
}

}  // namespace
