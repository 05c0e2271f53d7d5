/*
 * Drives the converter through its write messages and compares the RTF it produces, character by
 * character, for file and memory output. A document is a begin message, the content messages and
 * an end message, all with the same wParam naming the output; ToFile and ToMemory run that
 * sequence and return just the part between the header and the closing brace. Records travel by
 * address in lParam, and results come back as return values and through the fixture's Logged()
 * state. Tests that look at the block itself, at failures or at the way back through the reader
 * send the messages by hand.
 */
#include "converter_fixture.h"

#include <sys/stat.h>

using namespace richpane;
using namespace richpane::converter_test;

namespace {

// lParam carries either a plain number or the address of a record; a record must stay alive until
// the helper that sends the message has returned.
struct Message {
  UINT message;
  LPARAM lParam;
};

class Writer : public ConverterFixture {
 protected:
  // What the messages wrote between the header and the final "}", file bytes widened.
  std::u16string ToMemory(const std::vector<Message>& messages) {
    // The checks here are EXPECT because gtest's ASSERT macros return void and cannot stand in a
    // function that returns a string.
    EXPECT_EQ(SendMessageW(converter, CVM_BEGINDOCUMENT, kMemoryOutput, 0), 1);
    for (const Message& m : messages)
      EXPECT_EQ(SendMessageW(converter, m.message, kMemoryOutput, m.lParam), 1) << m.message;
    EXPECT_EQ(SendMessageW(converter, CVM_ENDDOCUMENT, kMemoryOutput, 0), 1);
    HGLOBAL block = Logged().output;
    // Without a block there is nothing to lock, so a marker text goes back and makes the caller's
    // comparison fail visibly.
    if (!block) return u"(no block)";
    std::u16string text(static_cast<const WCHAR*>(GlobalLock(block)));
    GlobalUnlock(block);
    // Freed and cleared here, so that a second call in the same test picks up its own block and
    // not this one.
    GlobalFree(block);
    Logged().output = nullptr;
    return Body(text);
  }
  std::u16string ToFile(const std::vector<Message>& messages) {
    std::u16string name = Windows(folder + "/out.rtf");
    EXPECT_EQ(SendMessageW(converter, CVM_BEGINDOCUMENT, 101, LPARAM(name.c_str())), 1);
    for (const Message& m : messages) EXPECT_EQ(SendMessageW(converter, m.message, 101, m.lParam), 1) << m.message;
    EXPECT_EQ(SendMessageW(converter, CVM_ENDDOCUMENT, 101, 0), 1);
    // Read only after the end message, because the brace that Body looks for is the last character
    // of the document.
    std::string bytes = ReadBytes(folder + "/out.rtf");
    std::u16string text;
    // The cast to BYTE keeps a byte such as 0xE9 at 0x00E9; a signed char would widen to 0xFFE9.
    for (char c : bytes) text += WCHAR(BYTE(c));
    return Body(text);
  }
  static std::u16string Body(const std::u16string& text) {
    const std::u16string header = u"{\\rtf1\\ansi\\ansicpg1252";
    // A text that passes has the whole header and a brace after it, so the length computed below
    // cannot go under zero. "{\rtf1\ansi\ansicpg1252{\f0 x}}" gives "{\f0 x}": only the outermost
    // brace is cut.
    if (text.rfind(header, 0) != 0 || text.empty() || text.back() != '}') return u"(bad frame) " + text;
    return text.substr(header.size(), text.size() - header.size() - 1);
  }
};

// The record keeps the caller's pointer, so the string must outlive it. count is in UTF-16 units
// without the terminator, and 0 for a null text. The colour of -1 leaves no colour word in the
// expected output.
ConverterRunRecord TextRecord(const WCHAR* text, int font = 0, int size = 20) {
  ConverterRunRecord run{};
  run.font = font;
  run.size = size;
  run.colour = -1;
  run.text = const_cast<WCHAR*>(text);
  run.count = text ? int(std::char_traits<char16_t>::length(text)) : 0;
  return run;
}

TEST_F(Writer, TextRunsInBothOutputs) {
  ConverterRunRecord gruesse = TextRecord(u"Gr\u00fc\u00dfe");
  EXPECT_EQ(ToFile({{CVM_TEXTRUN, LPARAM(&gruesse)}}), u"{\\f0\\fs20\\up0\\dn0 Gr\\'fc\\'dfe}");
  EXPECT_EQ(ToMemory({{CVM_TEXTRUN, LPARAM(&gruesse)}}), u"{\\f0\\fs20\\up0\\dn0 Gr\\'fc\u00dfe}");
  ConverterRunRecord raised = TextRecord(u"x");
  raised.raise = 6;
  raised.styleFlags = kRunBold | kRunItalic | kRunUnderline;
  EXPECT_EQ(ToFile({{CVM_TEXTRUN, LPARAM(&raised)}}), u"{\\b\\i\\ul\\f0\\fs20\\up6 x}");
  EXPECT_EQ(ToMemory({{CVM_TEXTRUN, LPARAM(&raised)}}), u"{\\b\\i\\ul\\f0\\fs20\\up6\\dn0 x}");
  // CR LF becomes \par and a lone LF becomes \line, each followed by a space that ends the word;
  // braces and the backslash get a backslash in front.
  ConverterRunRecord braces = TextRecord(u"a{b}\\\r\nc\nd");
  EXPECT_EQ(ToMemory({{CVM_TEXTRUN, LPARAM(&braces)}}), u"{\\f0\\fs20\\up0\\dn0 a\\{b\\}\\\\\\par c\\line d}");
  ConverterRunRecord japanese = TextRecord(u"\u3042");
  japanese.charset = SHIFTJIS_CHARSET;
  EXPECT_EQ(ToMemory({{CVM_TEXTRUN, LPARAM(&japanese)}}), u"{\\f0\\fs20\\up0\\dn0\\uc2\\u12354\\'82\\'a0}");
  ConverterRunRecord euro = TextRecord(u"\u20ac\u0101");
  EXPECT_EQ(ToFile({{CVM_TEXTRUN, LPARAM(&euro)}}), u"{\\f0\\fs20\\up0\\dn0\\uc2\\u8364\\'80?\\u257\\'61?}");
}

// A character from 128 to 255 goes out in its run's code page (a font of the default character set
// in the header's): as its bytes where the code page has it, else as \u; memory output keeps it
// where its byte is the character itself.
TEST_F(Writer, EightBitCharactersInTheirRunsCodePage) {
  struct Case {
    int charset;
    const char16_t* text;
    std::u16string file, memory;
  } cases[] = {
      {RUSSIAN_CHARSET, u"\u00e9", u"\\uc2\\u233\\'65?", u"\\uc2\\u233\\'65?"},
      {EASTEUROPE_CHARSET, u"\u00e4\u00e9\u00f8", u"\\'e4\\'e9\\uc2\\u248\\'6f?", u"\\'e4\u00e9\\uc2\\u248\\'6f?"},
      {SHIFTJIS_CHARSET, u"\u00a7", u"\\'81\\'98", u"\\'81\\'98"},
      {GREEK_CHARSET, u"\u00a3\u00fc", u"\\'a3\\uc2\\u252\\'75?", u"\u00a3\\uc2\\u252\\'75?"},
      {DEFAULT_CHARSET, u"\u00e9", u"\\'e9", u"\u00e9"},
  };
  for (const Case& c : cases) {
    ConverterRunRecord run = TextRecord(c.text);
    run.charset = c.charset;
    std::u16string words = u"{\\f0\\fs20\\up0\\dn0 ";
    EXPECT_EQ(ToFile({{CVM_TEXTRUN, LPARAM(&run)}}), words + c.file + u"}") << c.charset;
    EXPECT_EQ(ToMemory({{CVM_TEXTRUN, LPARAM(&run)}}), words + c.memory + u"}") << c.charset;
  }
}

TEST_F(Writer, FaceNamesInTheirFontsCodePage) {
  struct Case {
    BYTE charset;
    const char16_t* name;
    std::u16string file, memory;
  } cases[] = {
      {ANSI_CHARSET, u"Caf\u00e9", u"Caf\\'e9", u"Caf\u00e9"},
      {SHIFTJIS_CHARSET, u"\u00a7\u660e", u"\\'81\\'98\\'96\\'be", u"\\'81\\'98\u660e"},
      {RUSSIAN_CHARSET, u"\u00e4\u0416", u"?\\'c6", u"?\u0416"},
  };
  for (const Case& c : cases) {
    ConverterFontRecord font{1, 1, 1, 0, const_cast<WCHAR*>(c.name), 0, 0};
    // The length must match the name of the row, counted without the terminator; it replaces the 1
    // set above.
    font.nameLength = int32_t(std::u16string_view(c.name).size());
    font.charset = c.charset;
    std::string number = std::to_string(c.charset);
    std::u16string head = u"{\\f1\\fswiss\\fcharset" + std::u16string(number.begin(), number.end()) + u" ";
    EXPECT_EQ(ToFile({{CVM_FONTENTRY, LPARAM(&font)}}), head + c.file + u";}") << int(c.charset);
    EXPECT_EQ(ToMemory({{CVM_FONTENTRY, LPARAM(&font)}}), head + c.memory + u";}") << int(c.charset);
  }
}

// File and memory output part in two ways here: the file has line breaks around \page and before
// \par, and it writes a negative right margin as it is, where memory writes \margr0. The negative
// \fi survives in both. \vern and \par stand in groups of their own.
TEST_F(Writer, FixedAndNumberWords) {
  const std::vector<Message> words = {{CVM_FI, LPARAM(-360)},
                                      {CVM_PAPERW, 40000},
                                      {CVM_MARGR, LPARAM(-5)},
                                      {CVM_LANDSCAPE, 102},
                                      {CVM_LANDSCAPE, 0},
                                      {CVM_PARD, 0},
                                      {CVM_QC, 0},
                                      {CVM_TX, 720},
                                      {CVM_VERN, 70000},
                                      {CVM_PAGE, 0},
                                      {CVM_INTBL, 0},
                                      {CVM_CELLX, 1440},
                                      {CVM_CELL, 0},
                                      {CVM_ROW, 0},
                                      {CVM_TAB, 0},
                                      {CVM_PAR, 0}};
  EXPECT_EQ(ToFile(words),
            u"\\fi-360\\paperw40000\\margr-5\\landscape0\\landscape\\pard\\qc\\tx720{\\vern70000}"
            u"\r\n\\page\r\n\\intbl\\cellx1440\\cell\\row\\tab{\r\n\\par}");
  EXPECT_EQ(ToMemory(words),
            u"\\fi-360\\paperw40000\\margr0\\landscape0\\landscape\\pard\\qc\\tx720{\\vern70000}"
            u"\\page\\intbl\\cellx1440\\cell\\row\\tab{\\par}");
  // A message number the converter does not take as a writing message is answered with 0.
  EXPECT_EQ(SendMessageW(converter, 1041, kMemoryOutput, 0), 0);
}

TEST_F(Writer, TablesAndGroups) {
  // The first member is the index in the colour table. Index 2 is skipped, so the expected table
  // holds a bare semicolon between red and blue; the one at the start is entry 0. The values are
  // COLORREFs, with red in the low byte.
  ConverterColorRecord red{1, 0x0000FF}, blue{3, 0xFF0000};
  // A semicolon ends a table entry, so one inside a name must go out as \'3b; the brace and the
  // backslash are escaped as in text.
  ConverterFontRecord font{2, 3, 12, 0, const_cast<WCHAR*>(u"Odd;Name}\\x\u00e9"), 0, 0};
  ConverterFontRecord family{1, 9, 1, 0, const_cast<WCHAR*>(u"A"), 0, 0};
  ConverterStringRecord title{6, 0, const_cast<WCHAR*>(u"Report")}, empty{0, 0, const_cast<WCHAR*>(u"")};
  // The time parts at -1 are left out, so \creatim ends after \dy6.
  ConverterDateRecord date{2024, 5, 6, -1, -1, -1};
  ConverterRunRecord run = TextRecord(u"r");
  // The 7 is the length of the style's name, and the members at -1 add no word to the expected
  // entry.
  ConverterStyleRecord style{1, 0, kRunBold, 3, 0, 28, -1, 0, 360, -1, 7, 0, const_cast<WCHAR*>(u"Head;ng")};
  EXPECT_EQ(ToFile({{CVM_FONTTABLE, 0},
                    {CVM_FONTENTRY, LPARAM(&font)},
                    {CVM_FONTENTRY, LPARAM(&family)},
                    {CVM_ENDTABLE, 0},
                    {CVM_COLORTABLE, 0},
                    {CVM_COLORENTRY, LPARAM(&red)},
                    {CVM_COLORENTRY, LPARAM(&blue)},
                    {CVM_ENDTABLE, 0},
                    {CVM_STYLESHEET, 0},
                    {CVM_STYLEENTRY, LPARAM(&style)},
                    {CVM_ENDSTYLESHEET, 0},
                    {CVM_INFO, 0},
                    {CVM_TITLE, LPARAM(&title)},
                    {CVM_AUTHOR, LPARAM(&empty)},
                    {CVM_CREATIM, LPARAM(&date)},
                    {CVM_ENDINFO, 0},
                    {CVM_PAGEHEADERL, LPARAM(&run)},
                    {CVM_FIELD, 0},
                    {CVM_FLDINST, LPARAM(&run)},
                    {CVM_FLDRSLT, LPARAM(&run)},
                    {CVM_ENDFIELD, 0},
                    {CVM_TAB, LPARAM(&run)},
                    {CVM_LINE, LPARAM(&run)}}),
            u"\r\n{\\fonttbl{\\f2\\froman\\fcharset0 Odd\\'3bName\\}\\\\x\\'e9;}{\\f1\\fnil\\fcharset0 A;}}"
            u"\r\n{\\colortbl;\\red255\\green0\\blue0;;\\red0\\green0\\blue255;}"
            u"\r\n{\\stylesheet{\\s1\\b\\qc\\f0\\fs28\\snext0\\li360 Head\\'3bng}}"
            u"\r\n{\\info{\\title Report}{\\author }{\\creatim\\yr2024\\mo5\\dy6}}"
            u"{\\headerl{\\f0\\fs20\\up0\\dn0 r}}{\\field{\\*\\fldinst{\\f0\\fs20\\up0\\dn0 "
            u"r}}{\\fldrslt{\\f0\\fs20\\up0\\dn0 r}}}"
            u"{\\f0\\fs20\\up0\\dn0 r\\tab}{\\f0\\fs20\\up0\\dn0 r\\line}");
  EXPECT_EQ(ToMemory({{CVM_FONTENTRY, LPARAM(&font)}}), u"{\\f2\\froman\\fcharset0 Odd\\'3bName\\}\\\\x\u00e9;}");
}

TEST_F(Writer, BitmapBecomesAMetafileGroup) {
  HBITMAP bitmap = CreateBitmap(8, 2, 1, 1, nullptr);
  ConverterPictureRecord picture{};
  picture.bitmap = bitmap;
  picture.picw = 8;
  picture.pich = 2;
  picture.goalWidth = 120;
  picture.goalHeight = 30;
  // scaleY stays zero, and the expected head has \picscalex50 but no word for the vertical scale.
  picture.scaleX = 50;
  std::u16string out = ToMemory({{CVM_BITMAP, LPARAM(&picture)}});
  DeleteObject(bitmap);
  const std::u16string head = u"{\\pict\\wmetafile8\\picw8\\pich2\\picwgoal120\\pichgoal30 \\picscalex50 ";
  // ASSERT stops the test on a wrong head, since the substr below throws when the output is
  // shorter than head.
  ASSERT_EQ(out.substr(0, head.size()), head);
  std::u16string hex = out.substr(head.size(), out.size() - head.size() - 1);
  EXPECT_EQ(out.back(), u'}');
  EXPECT_EQ(hex.substr(0, 4), u"0100");  // a memory metafile's header
  EXPECT_EQ(hex.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
  // The reader takes the group back with the recorded window extent.
  Logged().events.clear();
  // ToMemory has cut the frame away, so the group needs a new one before the reader can take it.
  std::u16string rtf = u"{\\rtf1" + out + u"}";
  std::u16string copy = rtf;
  SendMessageW(converter, CVM_READMEMORY, 0, LPARAM(copy.c_str()));
  // Two hex digits make one byte, so the reader must report half as many bytes as there are
  // digits.
  EXPECT_EQ(Logged().events,
            (std::vector<std::string>{"pict", "metafile 8x2 " + std::to_string(hex.size() / 2) + " goal 120"}));
}

TEST_F(Writer, MemoryGrowsInStepsOf1024Characters) {
  std::u16string text(3000, u'x');
  ConverterRunRecord run = TextRecord(text.c_str());
  SendMessageW(converter, CVM_BEGINDOCUMENT, kMemoryOutput, 0);
  SendMessageW(converter, CVM_TEXTRUN, kMemoryOutput, LPARAM(&run));
  SendMessageW(converter, CVM_ENDDOCUMENT, kMemoryOutput, 0);
  HGLOBAL block = Logged().output;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block) % 2048, 0u);
  // The text below has 3043 characters and 3044 with its terminator, which the third step of 1024
  // holds; each takes two bytes.
  EXPECT_EQ(GlobalSize(block), 3072u * 2);
  auto* units = static_cast<const WCHAR*>(GlobalLock(block));
  size_t length = std::char_traits<char16_t>::length(units);
  EXPECT_EQ(units[length - 1], u'}');
  EXPECT_EQ(length, 23u + 18 + 3000 + 1 + 1);
  GlobalUnlock(block);
}

TEST_F(Writer, MemoryThatCannotGrowStopsInsideItsBlock) {
  std::u16string text(3000, u'x');
  ConverterRunRecord run = TextRecord(text.c_str());
  SendMessageW(converter, CVM_BEGINDOCUMENT, kMemoryOutput, 0);
  // Failing is switched on for the text run alone. The messages after it run with allocation
  // working again, and their 0 shows that the failure sticks to the document.
  qv::memory::FailAllocations(0, 1);
  EXPECT_EQ(SendMessageW(converter, CVM_TEXTRUN, kMemoryOutput, LPARAM(&run)), 0);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(SendMessageW(converter, CVM_PAR, kMemoryOutput, 0), 0);
  EXPECT_EQ(SendMessageW(converter, CVM_ENDDOCUMENT, kMemoryOutput, 0), 0);
  HGLOBAL block = Logged().output;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 2048u);
  auto* units = static_cast<const WCHAR*>(GlobalLock(block));
  // The block still has its first 1024 characters, so a length below that proves the terminator
  // lies inside it.
  EXPECT_LT(std::char_traits<char16_t>::length(units), 1024u);
  GlobalUnlock(block);
  // Three messages return 0, but the failure is notified once, with the block's handle as the
  // value.
  EXPECT_EQ(Logged().events, (std::vector<std::string>{"80 " + std::to_string(LPARAM(block))}));
}

TEST_F(Writer, FailedFileWritesRaiseWriteError) {
  struct stat info {};
  if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full";
  std::u16string full = Windows("/dev/full");
  // The text is long enough to make the writer reach the device during the run instead of at the
  // end message.
  std::u16string text(5000, u'x');
  ConverterRunRecord run = TextRecord(text.c_str());
  EXPECT_EQ(SendMessageW(converter, CVM_BEGINDOCUMENT, 101, LPARAM(full.c_str())), 1);  // buffered
  EXPECT_EQ(SendMessageW(converter, CVM_TEXTRUN, 101, LPARAM(&run)), 0);
  EXPECT_EQ(SendMessageW(converter, CVM_ENDDOCUMENT, 101, 0), 0);
  // Unlike the memory failure, a file failure is notified again by the next message: once for the
  // run, once for the end.
  EXPECT_EQ(Logged().events, (std::vector<std::string>{"75 0", "75 0"}));
  Logged().events.clear();
  std::u16string missing = Windows(folder + "/no/such/folder.rtf");
  // Here the file cannot be opened at all, so the begin message itself fails, and a message sent
  // after it fails too.
  EXPECT_EQ(SendMessageW(converter, CVM_BEGINDOCUMENT, 101, LPARAM(missing.c_str())), 0);
  EXPECT_EQ(SendMessageW(converter, CVM_PAR, 101, 0), 0);
  EXPECT_EQ(Logged().events, (std::vector<std::string>{"75 0", "75 0"}));
}

// What the writers produce, the reader takes back.
TEST_F(Writer, WrittenDocumentReadsBack) {
  ConverterFontRecord font{0, 1, 5, 0, const_cast<WCHAR*>(u"Arial"), 0, 0};
  ConverterRunRecord hello = TextRecord(u"Hello \u20ac {x}");
  std::u16string name = Windows(folder + "/round.rtf");
  const std::vector<Message> messages = {
      {CVM_FONTTABLE, 0}, {CVM_FONTENTRY, LPARAM(&font)}, {CVM_ENDTABLE, 0}, {CVM_PAR, LPARAM(&hello)}};
  SendMessageW(converter, CVM_BEGINDOCUMENT, 101, LPARAM(name.c_str()));
  for (const Message& m : messages) SendMessageW(converter, m.message, 101, m.lParam);
  SendMessageW(converter, CVM_ENDDOCUMENT, 101, 0);
  // Reading answers 0 on success, where the writing messages answer 1.
  EXPECT_EQ(SendMessageW(converter, CVM_READFILE, 0, LPARAM(name.c_str())), 0);
  // The euro sign comes back once, as 8364, so the reader has skipped the two fallback units; the
  // escaped braces are plain text again.
  EXPECT_EQ(Logged().events, (std::vector<std::string>{"fonttbl", "font 0 1 0 Arial;", "font end", "fonttbl end",
                                                       "select 0", "text Hello ", "text <8364> {x}", "par", "text "}));
}

}  // namespace
