// The RTF export of documents built through the store, written by the converter window into a
// file through the save message.
#include "rtf_export.h"

#include "converter_class.h"
#include "editor/fields.h"
#include "font_table.h"
#include "layout/downward.h"
#include "reader_fixture.h"
#include "temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <fstream>

using namespace richpane;
using namespace richpane::formats_test;
using richpane::editor_test::Recorded;

namespace {

class RtfExport : public ReaderFixture {
 protected:
  void SetUp() override {
    RegisterConverterClass();
    ReaderFixture::SetUp();
    path = folder.File("out.rtf");
    name = folder.WindowsName("out.rtf");
  }
  void TearDown() override {
    ReaderFixture::TearDown();
    UnregisterConverterClass();
  }
  std::string Exported() {
    EXPECT_EQ(SendMessageW(source, IWM_SAVERTFFILE, 0, LPARAM(name.c_str())), 1);
    return FileBytes(path);
  }
  // The body: what follows the page words.
  static std::string Body(const std::string& rtf) {
    size_t at = rtf.find("\\pard");
    return at == std::string::npos ? "" : rtf.substr(at);
  }
  // The file without its information group, whose times are the clock's at the export.
  static std::string WithoutInfo(std::string rtf) {
    size_t at = rtf.find("{\\info"), end = at;
    for (int depth = 0; end < rtf.size(); ++end) {
      if (rtf[end] == '{') ++depth;
      if (rtf[end] == '}' && --depth == 0) break;
    }
    return at == std::string::npos ? rtf : rtf.erase(at, end + 1 - at);
  }
  static size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }
  TextHandle HeapText(const std::u16string& t) {
    TextHeap* heap = &Data(source)->heap;
    TextHandle h = TextHeapAlloc(heap, DWORD((t.size() + 1) * 2));
    auto* chars = static_cast<char16_t*>(TextHeapLock(heap, h));
    std::copy(t.begin(), t.end(), chars);
    chars[t.size()] = 0;
    TextHeapUnlock(heap, h);
    return h;
  }

  // Under each system code page, the source exported into a file and copied into memory reads back
  // with the same text in the same fonts.
  void ExpectRoundTrips(const std::vector<std::pair<std::u16string, std::u16string>>& runs,
                        std::initializer_list<const char*> codePages) {
    constexpr UINT IWM_COPYALLRTF = 1471, IWM_PASTERTF = 1454;
    for (const char* codePage : codePages) {
      qv::settings::Override("AnsiCodePage", codePage);
      std::string rtf = Exported();
      EXPECT_EQ(rtf.rfind(std::string("{\\rtf1\\ansi\\ansicpg") + codePage + "\\", 0), 0u) << rtf.substr(0, 30);
      ASSERT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
      EXPECT_EQ(TextInFonts(target), runs) << codePage << ": " << rtf;

      auto block = HGLOBAL(SendMessageW(source, IWM_COPYALLRTF, 0, 0));
      ASSERT_NE(block, nullptr);
      HWND pasted = Editor();
      EXPECT_EQ(SendMessageW(pasted, IWM_PASTERTF, 0, LPARAM(block)), 1);
      std::u16string copied(static_cast<const char16_t*>(GlobalLock(block)));
      GlobalUnlock(block);
      GlobalFree(block);
      EXPECT_EQ(TextInFonts(pasted), runs) << codePage << ": " << qv::text::ToUtf8(copied);
      DestroyWindow(pasted);
    }
    qv::settings::Override("AnsiCodePage", std::nullopt);
  }

  TempFolder folder;
  std::string path;
  std::u16string name;
};

TEST_F(RtfExport, TheDocumentsParts) {
  Data(source)->state.documentInfo[0] = HeapText(u"Title");
  Data(source)->state.documentInfo[6] = HeapText(u"2024-03-05-07.08.09");
  Add(source, u"one");
  Add(source, u"");
  std::string rtf = Exported();
  EXPECT_EQ(rtf.substr(0, 18), "{\\rtf1\\ansi\\ansicp");
  EXPECT_NE(rtf.find("{\\fonttbl"), std::string::npos);
  EXPECT_NE(rtf.find("{\\title Title}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\creatim\\yr2024\\mo3\\dy5\\hr7\\min8\\sec9}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\paperw"), std::string::npos);
  std::string body = Body(rtf);
  EXPECT_EQ(body.substr(0, 5), "\\pard");
  // Three lines: "one", an empty line, the last line; the last gets no paragraph end.
  EXPECT_EQ(Count(body, "\\par}"), 2u) << body;
  EXPECT_NE(body.find("one"), std::string::npos);
  EXPECT_EQ(rtf.back(), '}');
  if (std::getenv("SHOW_RTF")) std::cerr << rtf << "\n";
}

TEST_F(RtfExport, OneFontEntryPerFaceAndCharacterSet) {
  FontTable* table = Data(source)->document.fontTable;
  WORD bold = table->FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  Add(source, u"plain");
  Add(source, u"bold", {0, kStyleBold, 0, bold});
  std::string rtf = Exported();
  size_t table0 = rtf.find("{\\fonttbl"), end = rtf.find("}}", table0);
  ASSERT_NE(table0, std::string::npos);
  EXPECT_EQ(Count(rtf.substr(table0, end - table0), "{\\f"), 1u + 1u) << rtf.substr(table0, end - table0);
  std::string body = Body(rtf);
  EXPECT_NE(body.find("\\b\\f0"), std::string::npos) << body;
}

TEST_F(RtfExport, AnUnboundFieldIsNamedByItsId) {
  CellPos line = Add(source, u"x");
  Type(source, line, 1, u"\x01", {14, 0, 0, 0});
  EditWindowData* w = Data(source);
  TextHandle object = TextHeapAlloc(&w->heap, sizeof(FieldRecord) + 4);
  auto* record = static_cast<BYTE*>(TextHeapLock(&w->heap, object));
  FieldRecord head{};
  head.width = 5;
  head.textLength = 2;
  std::memcpy(record, &head, sizeof head);
  std::memcpy(record + sizeof head, u"ab", 4);
  TextHeapUnlock(&w->heap, object);
  CellPos at = ReadLineUnlocked(&w->document, &w->heap, line).FirstRun();
  RunRecord run = ReadRunUnlocked(&w->document, &w->heap, at);
  at = run.Next();
  run = ReadRunUnlocked(&w->document, &w->heap, at);
  ASSERT_EQ(run.kind, 14);
  run.SetObject(object);
  WriteRun(&w->document, &w->heap, at, run);
  ReleaseLockCaches(&w->document, &w->heap);
  std::string body = Body(Exported());
  EXPECT_NE(body.find("{\\field{\\*\\fldinst"), std::string::npos) << body;
  EXPECT_NE(body.find(" IWF14}"), std::string::npos) << body;
  EXPECT_NE(body.find(" ab}}"), std::string::npos) << body;
}

TEST_F(RtfExport, ATextAreaWidthOfZeroWritesNoRightMargin) {
  Data(source)->state.textWidthUnits = 0;
  EXPECT_NE(Exported().find("\\margr0"), std::string::npos);
}

TEST_F(RtfExport, ASelectionWritesOnlyItsPart) {
  Add(source, u"abcdef");
  Add(source, u"ghijkl");
  EditWindowData* w = Data(source);
  Selection selection{3, 0, 5, 1, nullptr};
  ASSERT_EQ(ExportDocument(EngineContext{source, &w->document, &w->state, &w->heap, &selection}, name.c_str(), TRUE),
            0);
  std::string body = Body(FileBytes(path));
  EXPECT_NE(body.find(" def}"), std::string::npos) << body;
  EXPECT_NE(body.find(" ghijk}"), std::string::npos) << body;
  EXPECT_EQ(body.find("abc"), std::string::npos) << body;
  EXPECT_EQ(body.find("l}"), std::string::npos) << body;
}

TEST_F(RtfExport, AFailedExportKeepsTheOldFile) {
  std::ofstream(path, std::ios::binary) << "old";
  Add(source, u"new");
  OFSTRUCTW held{};
  HFILE holder = OpenFileWide(name.c_str(), &held, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(holder, HFILE_ERROR);
  EditWindowData* w = Data(source);
  EXPECT_EQ(
      ExportDocument(EngineContext{source, &w->document, &w->state, &w->heap, &w->selection}, name.c_str(), FALSE),
      0xFFFA);
  _lclose(holder);
  EXPECT_EQ(FileBytes(path), "old");
  std::u16string missing = folder.WindowsName("none/out.rtf");
  Recorded().notes.clear();
  EXPECT_EQ(SendMessageW(source, IWM_SAVERTFFILE, 0, LPARAM(missing.c_str())), 0);
  bool writeError = false;
  for (WORD code : Codes()) writeError = writeError || code == IWN_WRITEERROR;
  EXPECT_TRUE(writeError);
  EXPECT_EQ(folder.Count(), 1u) << "no temporary stays behind";
}

// Written as RTF and read back into a fresh window, a document keeps its text, tabs and paragraphs.
TEST_F(RtfExport, ReadBackTheSameContent) {
  Add(source, u"one");
  CellPos two = Add(source, u"two");
  Type(source, two, 3, u"\t", {kRunTab, 0, 0, 0});
  Type(source, two, 4, u"three", {0, kStyleBold, 0, 0});
  Add(source, u"");
  Exported();
  ASSERT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
  EXPECT_EQ(Check(target), "");
  std::vector<std::u16string> read = Texts(target), written = Texts(source);
  EXPECT_EQ(read, written);
  std::vector<LineDump> lines = Content(target);
  ASSERT_GE(lines.size(), 2u);
  std::vector<WORD> kinds;
  for (auto [kind, length] : lines[1].runs) kinds.push_back(kind);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), kRunTab), kinds.end());
}

// A picture goes out as a metafile group and comes back as a picture run.
TEST_F(RtfExport, APictureComesBackAsAPicture) {
  std::string header = Le32(40) + Le32(2) + Le32(1) + Le16(1) + Le16(24) + Le32(0) + Le32(0) + std::string(16, '\0');
  std::string dib = header + std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
  std::string picture(72, '\0');
  picture[4] = 20, picture[6] = 10;  // display width and height above the baseline
  std::string doc =
      NativeDocument(kNativeVersion, 1, {LineRec("\x04"), Record(IWD_DIB, picture + Le32(40) + dib), EndLineRec()});
  ASSERT_EQ(Load(source, doc), 1);
  std::string rtf = Exported();
  EXPECT_NE(rtf.find("{\\pict\\wmetafile8"), std::string::npos);
  ASSERT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
  EXPECT_EQ(Check(target), "");
  bool picturesFound = false;
  for (const LineDump& line : Content(target))
    for (auto [kind, length] : line.runs) picturesFound = picturesFound || kind == kRunPicture;
  EXPECT_TRUE(picturesFound);
}

// The copy messages write RTF text into a block; pasted back, it brings its text.
TEST_F(RtfExport, IntoMemoryAndBack) {
  Add(source, u"one");
  Add(source, u"two");
  auto block = HGLOBAL(SendMessageW(source, IWM_COPYALLRTF, 0, 0));
  ASSERT_NE(block, nullptr);
  std::u16string text(static_cast<const char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  EXPECT_EQ(text.substr(0, 18), u"{\\rtf1\\ansi\\ansicp");
  EXPECT_EQ(text.find(u"\\header"), std::u16string::npos);
  EXPECT_EQ(SendMessageW(target, IWM_PASTERTF, 0, LPARAM(block)), 1);
  GlobalFree(block);
  EXPECT_EQ(Texts(target)[0], u"one");
  EXPECT_EQ(Texts(target)[1], u"two");
  EXPECT_EQ(Check(target), "");
}

// IWM_COPYRTF writes only the selection; pasted into another window it brings that part and no
// more. Without a selection there is nothing to copy.
TEST_F(RtfExport, TheSelectionIntoMemoryAndBack) {
  Add(source, u"one");
  Add(source, u"two");
  Add(source, u"three");
  EXPECT_EQ(SendMessageW(source, IWM_COPYRTF, 0, 0), 0);
  SendMessageW(source, IWM_SETCARETPOS, 1, 0);
  ASSERT_TRUE(SendMessageW(source, IWM_SETSELECTION, 2, 1));
  auto block = HGLOBAL(SendMessageW(source, IWM_COPYRTF, 0, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(SendMessageW(target, IWM_PASTERTF, 0, LPARAM(block)), 1);
  GlobalFree(block);
  std::vector<std::u16string> texts = Texts(target);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"ne");
  EXPECT_EQ(texts[1], u"tw" + EndMark(target));
  EXPECT_EQ(Check(target), "");
}

}  // namespace

// Read, written and read again: lines wrapped by the window's width go out as one paragraph (only
// the hard line break as \line), input fields keep their whole names and values, and the second
// reading has the first one's text, runs and fields.
TEST_F(RtfExport, ARoundTripKeepsParagraphsLineBreaksAndFields) {
  std::string words;
  for (int i = 0; i < 300; ++i) words += "word" + std::to_string(i) + " ";
  std::ofstream(path, std::ios::binary)
      << "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 " + words +
             "\\par second\\line third {\\field{\\*\\fldinst Kunde}{\\fldrslt Meier}} and "
             "{\\field{\\*\\fldinst K}{\\fldrslt x}}\\par}";
  ASSERT_EQ(SendMessageW(source, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
  ASSERT_GT(Content(source).size(), 10u);  // the first paragraph wraps
  auto fields = [&](HWND editor) {
    EditWindowData* w = Data(editor);
    std::vector<std::u16string> texts;
    for (const char16_t* field : {u"Kunde", u"K"}) {
      WORD id = FieldIdForName(EngineContext{nullptr, &w->document, &w->state, &w->heap}, field);
      for (BOOL name : {TRUE, FALSE}) texts.push_back(FieldEntry(editor, id, name));
    }
    return texts;
  };
  std::vector<std::u16string> expected = {u"Kunde", u"Meier", u"K", u"x"};
  EXPECT_EQ(fields(source), expected);
  std::string rtf = Exported();
  EXPECT_EQ(Count(rtf, "\\line"), 1u);
  EXPECT_EQ(Count(rtf, "\\par}"), 2u) << Body(rtf);
  EXPECT_NE(rtf.find(" Kunde}"), std::string::npos);
  ASSERT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
  EXPECT_EQ(Check(target), "");
  EXPECT_EQ(fields(target), expected);
  EXPECT_EQ(Content(target), Content(source));
  // Written again, the file is the same but for its times.
  std::swap(source, target);
  EXPECT_EQ(WithoutInfo(Exported()), WithoutInfo(rtf));
  std::swap(source, target);
}

// Fields whose instruction is no name (PAGE, DATE with a picture, Word's hyperlink in groups of
// its own, two links to one address) show their results, write their instructions back, and read
// again as the same text, lines and fields.
TEST_F(RtfExport, ARoundTripKeepsFieldInstructions) {
  struct Case {
    std::string rtf;
    std::u16string text;
    std::vector<std::string> instructions;  // as written, once per field
  } cases[] = {
      {"{\\rtf1\\ansi Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} of {\\field{\\*\\fldinst { NUMPAGES \\\\* "
       "MERGEFORMAT }}{\\fldrslt 9}}, {\\field\\flddirty{\\*\\fldinst DATE \\\\@ \"d.M.yyyy\"}{\\fldrslt "
       "1.2.2026}}\\par}",
       u"Page 3 of 9, 1.2.2026\r\n",
       {"PAGE", "NUMPAGES \\\\* MERGEFORMAT", "DATE \\\\@ \"d.M.yyyy\""}},
      {"{\\rtf1\\ansi See {\\field{\\*\\fldinst {\\rtlch HYPERLINK \"http://x.example/\" }{\\*\\datafield "
       "00d0c9ea79f9bace}}{\\fldrslt {\\ul\\cf1 Text}}} here.\\par}",
       u"See Text here.\r\n",
       {"HYPERLINK \"http://x.example/\""}},
      {"{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt one}} and {\\field{\\*\\fldinst HYPERLINK "
       "\"u\"}{\\fldrslt two}}: {\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt \\u171?Name\\u187?}}\\par}",
       u"one and two: \u00abName\u00bb\r\n",
       {"HYPERLINK \"u\"", "HYPERLINK \"u\"", "MERGEFIELD Name"}},
  };
  for (const Case& c : cases) {
    std::ofstream(folder.File("in.rtf"), std::ios::binary) << c.rtf;
    ASSERT_EQ(SendMessageW(source, IWM_LOADRTFFILE, 0, LPARAM(folder.WindowsName("in.rtf").c_str())), 1) << c.rtf;
    EXPECT_EQ(ReadText(source), c.text) << c.rtf;
    std::string rtf = Exported();
    for (const std::string& instruction : c.instructions)
      EXPECT_EQ(Count(rtf, " " + instruction + "}"),
                size_t(std::count(c.instructions.begin(), c.instructions.end(), instruction)))
          << instruction << " in " << Body(rtf);
    ASSERT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
    EXPECT_EQ(Check(target), "");
    EXPECT_EQ(ReadText(target), c.text) << Body(rtf);
    EXPECT_EQ(FieldEntries(target), FieldEntries(source)) << c.rtf;
    EXPECT_EQ(Content(target), Content(source)) << c.rtf;
    // The native format keeps them as well.
    ASSERT_EQ(Load(target, Saved(source)), 1);
    EXPECT_EQ(ReadText(target), c.text);
    EXPECT_EQ(FieldEntries(target), FieldEntries(source)) << c.rtf;
  }
}

// A font the file gave no character set goes out without one (a reader takes the document's code
// page for it either way); a named one, ANSI included, keeps its own. Read again, the text and
// each face's character set are the same.
TEST_F(RtfExport, FontsKeepTheCharacterSetsTheFileGave) {
  std::ofstream(folder.File("in.rtf"), std::ios::binary)
      << "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset0 Times;}"
         "{\\f2\\fmodern\\fcharset204 Courier;}}\\f0 \\'cb\\'b3 {\\f1 caf\\'e9} {\\f2 \\'c4\\'e0}\\par}";
  ASSERT_EQ(SendMessageW(source, IWM_LOADRTFFILE, 0, LPARAM(folder.WindowsName("in.rtf").c_str())), 1);
  const std::u16string text = u"\u041b\u0456 caf\u00e9 \u0414\u0430\r\n";
  EXPECT_EQ(ReadText(source), text);
  std::string rtf = Exported();
  std::string fonts = rtf.substr(0, rtf.find("}}") + 2);
  EXPECT_EQ(Count(fonts, "\\fcharset1 "), 0u) << fonts;
  for (const char* entry : {"\\fswiss Arial;}", "\\froman\\fcharset0 Times;}", "\\fmodern\\fcharset204 Courier;}"})
    EXPECT_EQ(Count(fonts, entry), 1u) << entry << " in " << fonts;
  ASSERT_EQ(SendMessageW(target, IWM_LOADRTFFILE, 0, LPARAM(name.c_str())), 1);
  EXPECT_EQ(ReadText(target), text) << rtf;
  auto charsets = [](HWND editor) {
    FontTable* table = Data(editor)->document.fontTable;
    std::map<std::u16string, BYTE> sets;
    for (WORD i = 0; i < table->count; ++i) {
      WCHAR face[LF_FACESIZE]{};
      GetAtomNameW(table->EntryAt(i).face, face, LF_FACESIZE);
      sets[face] = table->EntryAt(i).charSet;
    }
    return sets;
  };
  EXPECT_EQ(charsets(target), charsets(source));
  EXPECT_EQ(charsets(source)[u"Arial"], DEFAULT_CHARSET);
}

// Runs in fonts of several character sets and in a font of none, each holding characters its code
// page has (from 128 to 255 too) and ones it lacks, keep every character through an export into a
// file and into memory, whatever the system's code page: each is written in its font's code page,
// a font of none in the code page the header names, and as \u where that code page lacks it (an
// em space's fallback is a blank, which the reader must not take for the word's delimiter).
TEST_F(RtfExport, ARoundTripKeepsTheCharactersOfEveryCharacterSet) {
  std::ofstream(folder.File("in.rtf"), std::ios::binary)
      << "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset0 Times;}"
         "{\\f2\\fswiss\\fcharset204 Arial Cyr;}{\\f3\\fswiss\\fcharset238 Arial CE;}"
         "{\\f4\\fswiss\\fcharset161 Arial Greek;}{\\f5\\fmodern\\fcharset128 Gothic;}}"
         "\\f0 \\'cb\\'b3 \\'a7 \\u233? \\'b9\\par"
         "\\f1 caf\\'e9 \\'fc\\'df \\'80 \\u1046?\\u8195?x\\par"
         "\\f2 \\'c4\\'e0 \\'ab\\u233?\\'bb \\u228?\\par"
         "\\f3 \\'e4\\'df\\'e9 \\'9e \\u248?\\par"
         "\\f4 \\'e1\\'e2 \\'a3\\'a9 \\u233? \\u252?\\par"
         "\\f5 \\'82\\'a0 \\'81\\'98 \\u233?\\u252?}";
  const std::vector<std::pair<std::u16string, std::u16string>> runs = {
      {u"Arial/1", u"\u041b\u0456 \u00a7 \u00e9 \u2116"},
      {u"Times/0", u"caf\u00e9 \u00fc\u00df \u20ac \u0416\u2003x"},
      {u"Arial Cyr/204", u"\u0414\u0430 \u00ab\u00e9\u00bb \u00e4"},
      {u"Arial CE/238", u"\u00e4\u00df\u00e9 \u017e \u00f8"},
      {u"Arial Greek/161", u"\u03b1\u03b2 \u00a3\u00a9 \u00e9 \u00fc"},
      {u"Gothic/128", u"\u3042 \u00a7 \u00e9\u00fc"}};
  ASSERT_EQ(SendMessageW(source, IWM_LOADRTFFILE, 0, LPARAM(folder.WindowsName("in.rtf").c_str())), 1);
  ASSERT_EQ(TextInFonts(source), runs);
  ExpectRoundTrips(runs, {"1252", "1251", "932"});
}

// Face names of several character sets and of the default one, each written in its font's code
// page, read back in it: under the system code page the file was written in, which the header's
// \ansicpg, and so the default set's faces, are in.
TEST_F(RtfExport, ARoundTripKeepsFaceNamesInTheirCodePages) {
  std::u16string file = qv::paths::ToWindows(RTF_FIXTURES "/lost/font_names.rtf");
  ASSERT_EQ(SendMessageW(source, IWM_LOADRTFFILE, 0, LPARAM(file.c_str())), 1);
  ASSERT_EQ(TextInFonts(source).size(), 5u);
  ExpectRoundTrips(TextInFonts(source), {"1251"});
}
