// The native readers through the load messages: documents saved by the writer and read into a
// fresh window, and hand-built documents of every version, well-formed and malformed.
#include "native_reader.h"

#include "font_table.h"
#include "layout/downward.h"
#include "devices.h"
#include "measures.h"
#include "paragraph_attributes.h"
#include "native_writer.h"
#include "reader_fixture.h"

using namespace richpane;
using namespace richpane::formats_test;
using richpane::editor_test::Recorded;

namespace {

// Builds the 92 bytes of a wide LOGFONT: height, 12 zero bytes for width and the two angles,
// weight 400, eight zero byte fields, and 32 UTF-16 units for the face. resize pads a short name
// with zeros.
std::string Logfont(LONG height, const std::u16string& face) {
  std::string f = Le32(DWORD(height)) + std::string(12, '\0') + Le32(400) + std::string(8, '\0');
  std::u16string name = face;
  name.resize(LF_FACESIZE, u'\0');
  return f + Wide(name);
}
// One paragraph entry of 12 bytes: position, the same place in the file's unit, the kind and three
// bytes of padding.
std::string Entry(LONG position, LONG units, BYTE kind) {
  return Le32(DWORD(position)) + Le32(DWORD(units)) + char(kind) + std::string(3, '\0');
}

// Adds direct looks into an editor's store to the reader fixture. The helpers return copies, so a
// test keeps no lock on the heap while it compares.
class NativeReading : public ReaderFixture {
 protected:
  std::vector<WORD> Codes() const { return editor_test::EditorFixture::Codes(); }
  bool Notified(WORD code) const {
    for (WORD c : Codes())
      if (c == code) return true;
    return false;
  }
  RunRecord RunOf(HWND editor, size_t lineIndex, size_t runIndex = 0) {
    EditWindowData* w = Data(editor);
    // The line after kLastLine is the first one, so the walk starts there. Neither index is
    // checked against the end, and a test must ask only for lines and runs that exist.
    CellPos pos = ReadLineUnlocked(&w->document, &w->heap, kLastLine).Next();
    for (size_t i = 0; i < lineIndex; ++i) pos = ReadLineUnlocked(&w->document, &w->heap, pos).Next();
    CellPos run = ReadLineUnlocked(&w->document, &w->heap, pos).FirstRun();
    for (size_t i = 0; i < runIndex; ++i) run = ReadRunUnlocked(&w->document, &w->heap, run).Next();
    return ReadRunUnlocked(&w->document, &w->heap, run);
  }
  LineRecord LineOf(HWND editor, size_t lineIndex) {
    EditWindowData* w = Data(editor);
    CellPos pos = ReadLineUnlocked(&w->document, &w->heap, kLastLine).Next();
    for (size_t i = 0; i < lineIndex; ++i) pos = ReadLineUnlocked(&w->document, &w->heap, pos).Next();
    return ReadLineUnlocked(&w->document, &w->heap, pos);
  }
  FontEntry FontOf(HWND editor, WORD index) { return Data(editor)->document.fontTable->EntryAt(index); }
  std::u16string HeapText(HWND editor, TextHandle handle) {
    // A handle of 0 stands for no text and reads as empty, the same as a stored empty string.
    if (!handle) return u"";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(&Data(editor)->heap, handle));
    std::u16string text = chars;
    TextHeapUnlock(&Data(editor)->heap, handle);
    return text;
  }
  // The field table's entry of an id: value and name.
  std::pair<std::u16string, std::u16string> Field(HWND editor, SHORT id) {
    EditWindowData* w = Data(editor);
    auto* entries = static_cast<const FieldTableEntry*>(GlobalLock(w->document.fieldTable));
    size_t n = w->state.fieldTableSize / sizeof(FieldTableEntry);
    // Entry 0 is passed over. An id that is not in the table gives two empty strings; if an id
    // occurred twice, the last entry would win.
    TextHandle value = 0, name = 0;
    for (size_t i = 1; i < n; ++i)
      if (entries[i].id == id) value = EntryHandle(entries[i].value), name = EntryHandle(entries[i].name);
    GlobalUnlock(w->document.fieldTable);
    return {HeapText(editor, value), HeapText(editor, name)};
  }
  // Appends an entry the way the store keeps it: texts in the heap with their terminators, handles
  // in the table. It does not look for the id first, so adding one twice makes two entries.
  void AddField(HWND editor, SHORT id, const std::u16string& value, const std::u16string& name) {
    EditWindowData* w = Data(editor);
    auto text = [&](const std::u16string& t) {
      TextHandle h = TextHeapAlloc(&w->heap, DWORD((t.size() + 1) * 2));
      auto* chars = static_cast<char16_t*>(TextHeapLock(&w->heap, h));
      std::copy(t.begin(), t.end(), chars);
      chars[t.size()] = 0;
      TextHeapUnlock(&w->heap, h);
      return h;
    };
    size_t n = w->state.fieldTableSize / sizeof(FieldTableEntry);
    // Reallocation may give another handle, so the result is stored back, and it must come before
    // the lock that yields the entry pointer.
    w->document.fieldTable = GlobalReAlloc(w->document.fieldTable, (n + 1) * sizeof(FieldTableEntry), GMEM_MOVEABLE);
    auto* entries = static_cast<FieldTableEntry*>(GlobalLock(w->document.fieldTable));
    entries[n] = FieldTableEntry{id, {}, {}, {}};
    SetEntryHandle(entries[n].value, text(value));
    SetEntryHandle(entries[n].name, name.empty() ? 0 : text(name));
    GlobalUnlock(w->document.fieldTable);
    // The size is kept in bytes in a WORD, and readers divide it by the entry size. Without this
    // update the new entry would not be seen.
    w->state.fieldTableSize = WORD((n + 1) * sizeof(FieldTableEntry));
  }
  // Calls the reader directly instead of through a message, so a test sees its own result: 0 on
  // success, kReadBroken for a malformed document. TRUE asks for an insert into the present
  // document.
  DWORD InsertRead(HWND editor, const std::string& bytes) {
    EditWindowData* w = Data(editor);
    HGLOBAL block = BlockOf(bytes);
    DWORD result = ReadNativeDocument(EngineContext{editor, &w->document, &w->state, &w->heap, &w->selection}, block,
                                      TRUE, kReadFromMemory);
    GlobalFree(block);
    return result;
  }
};

// ---- Documents of the writer ----

TEST_F(NativeReading, StoredLinesComeBackBeforeTheEndMark) {
  WORD bold = Data(source)->document.fontTable->FindOrAdd(nullptr, kStyleBold, kMeasureScreen);
  CellPos first = Add(source, u"one", {0, kStyleBold, 3, bold});
  CellPos second = Add(source, u"tw");
  // The second line is put together from three runs: "tw", a tab at column 2 and "x" at column 3.
  // The tab needs a run of its own kind.
  Type(source, second, 2, u"\t", {kRunTab, 0, 0, 0});
  Type(source, second, 3, u"x", {0, 0, 0, 0});
  (void)first;
  std::string bytes = Saved(source);
  Recorded().notes.clear();
  EXPECT_EQ(Load(target, bytes), 1);
  EXPECT_EQ(Check(target), "");
  std::vector<LineDump> read = Content(target), written = Content(source);
  // Two typed lines and the line with the end mark make at least three. Only the first two are
  // compared with the source.
  ASSERT_GE(read.size(), 3u);
  EXPECT_EQ(read[0], written[0]);
  EXPECT_EQ(read[1], written[1]);
  RunRecord run = RunOf(target, 0);
  EXPECT_EQ(run.Colour(), 3);
  // The font is compared by its style, because the index is looked up in the target's own table
  // and need not equal the source's.
  EXPECT_EQ(FontOf(target, run.Font()).style, kStyleBold);
  EXPECT_EQ(read.back().text.back(), EndMark(target).back());
  EXPECT_TRUE(Notified(IWN_NEWDOCUMENT));
  EXPECT_EQ(Data(target)->state.stateFlags & kStateModified, 0);
}

TEST_F(NativeReading, WritingAgainGivesTheSameDocument) {
  // The text mixes ASCII, characters beyond a single byte and a surrogate pair, so it cannot
  // survive in the narrow line record alone.
  Add(source, u"alpha \u03b1\u4e2d\U0001F600");
  CellPos two = Add(source, u"b");
  Type(source, two, 1, u"\t", {kRunTab, 0, 0, 0});
  // The value holds real question marks beside a wide character; both must come back as they were
  // typed.
  AddField(source, 12, u"\u03b2??", u"\u5b57");
  std::string written = Saved(source);
  ASSERT_EQ(Load(target, written), 1);
  EXPECT_EQ(Check(target), "");
  EXPECT_EQ(Content(target), Content(source));
  EXPECT_EQ(Field(target, 12), std::make_pair(std::u16string(u"\u03b2??"), std::u16string(u"\u5b57")));
}

TEST_F(NativeReading, WideCharactersOfLinesInfosAndFieldsComeBack) {
  std::u16string text = u"\u03b1\u4e2d\U0001F600x";
  Add(source, text);
  AddField(source, 11, u"\u03c9", u"\u540d\u524d");
  // Eight bytes hold four UTF-16 units, of which the two characters and their terminator use
  // three.
  TextHandle info = TextHeapAlloc(&Data(source)->heap, 8);
  auto* chars = static_cast<char16_t*>(TextHeapLock(&Data(source)->heap, info));
  std::u16string infoText = u"\u0394t";
  std::copy(infoText.begin(), infoText.end(), chars);
  chars[2] = 0;
  TextHeapUnlock(&Data(source)->heap, info);
  Data(source)->state.documentInfo[0] = info;
  ASSERT_EQ(Load(target, Saved(source)), 1);
  EXPECT_EQ(Check(target), "");
  EXPECT_EQ(Texts(target)[0], text);
  EXPECT_EQ(HeapText(target, Data(target)->state.documentInfo[0]), infoText);
  EXPECT_EQ(Field(target, 11), std::make_pair(std::u16string(u"\u03c9"), std::u16string(u"\u540d\u524d")));
}

// The line has two characters and the wide record only one, so the two cannot be matched. The
// reader drops the wide record, keeps "ab", and the load still succeeds.
TEST_F(NativeReading, AWideRecordThatDoesNotFitIsSkipped) {
  std::string doc = NativeDocument(kNativeVersion, 1,
                                   {LineRec("ab"), Record(IWD_WIDETEXT, Wide(u"\u03b1")), RunRec(0, 2), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  EXPECT_EQ(Texts(target)[0], u"ab" + EndMark(target));
  EXPECT_EQ(Check(target), "");
}

// ---- Heads ----

TEST_F(NativeReading, ASourceThatCannotBeReadKeepsTheDocument) {
  // These sources fail at the head, before the old document is given up: foreign text, major
  // version 5, no bytes at all, and a head that announces 12 bytes but has 2. Each has its own
  // notification, and "keep" must still be there afterwards.
  struct Case {
    const char* name;
    std::string bytes;
    WORD code;
  } cases[] = {
      {"not native", "plain text", IWN_NOTADOCUMENT},
      {"too new", NativeDocument(NativeVersion(5, 0), 1, {}), IWN_VERSIONTOONEW},
      {"no head", "", IWN_IMPORTFAILED},
      {"cut head", Le16(IWD_PROLOGUE) + Le16(12) + "ab", IWN_IMPORTFAILED},
  };
  Add(target, u"keep");
  for (const Case& c : cases) {
    Recorded().notes.clear();
    EXPECT_EQ(Load(target, c.bytes), 0) << c.name;
    EXPECT_TRUE(Notified(c.code)) << c.name;
    EXPECT_FALSE(Notified(IWN_NEWDOCUMENT)) << c.name;
    EXPECT_EQ(Texts(target)[0], u"keep") << c.name;
  }
  Recorded().notes.clear();
  // A file that cannot be opened is reported like a missing head, as a failed import, and also
  // leaves the document alone.
  std::u16string missing = u"/nonexistent/doc.iwd";
  EXPECT_EQ(SendMessageW(target, IWM_LOADNATIVEFILE, 0, LPARAM(missing.c_str())), 0);
  EXPECT_TRUE(Notified(IWN_IMPORTFAILED));
  EXPECT_EQ(Texts(target)[0], u"keep");
}

// The old head's payload is not a valid one, yet the load succeeds. It replaces the text with an
// empty document, whose only line holds the end mark.
TEST_F(NativeReading, AnOldEmptyHeadReadsAsAnEmptyDocument) {
  Add(target, u"gone");
  EXPECT_EQ(Load(target, Record(IWD_PROLOGUE0, "xyz") + Record(IWD_END, "")), 1);
  EXPECT_EQ(Texts(target), std::vector<std::u16string>{EndMark(target)});
  EXPECT_EQ(Check(target), "");
}

// ---- Malformed records ----

TEST_F(NativeReading, MalformedRecordsFailWithASoundStore) {
  // A good line follows many of the bad records, so these cases also show that the reader does not
  // carry on after the fault.
  std::string line = LineRec("a") + RunRec(0, 1) + EndLineRec();
  std::string oneFont = Record(IWD_FONTCOUNT, Le16(1));
  std::string dibRecord(72 + 4, '\0');
  // Many cases break one rule and satisfy its neighbours. 256 colours come with the matching 1024
  // bytes, so only the limit refuses them. The unterminated field definition has 2 + 10 + 2 = 14
  // bytes and so passes the minimum of 13. A chain record of 65535 bytes promises a continuation
  // that does not come.
  struct Case {
    const char* name;
    std::vector<std::string> records;
    bool end = true;
  } cases[] = {
      {"font before its count", {FontRec(40, -13, u"Serif"), line}},
      {"a second font count", {oneFont, oneFont, line}},
      {"more fonts than announced", {oneFont, FontRec(40, -13, u"A"), FontRec(40, -13, u"B"), line}},
      {"colour count against payload", {Record(IWD_COLORS, Le16(2) + Le32(0)), line}},
      {"over 255 colours", {Record(IWD_COLORS, Le16(256) + std::string(1024, '\0')), line}},
      {"paragraph count against payload",
       {LineRec("a", kNewLineFlags | kLineHasAttributes), RunRec(0, 1),
        Record(IWD_PARAATTR, "\x02\x00" + Entry(1, 1, 0)), EndLineRec()}},
      {"field definition under 13 bytes", {Record(IWD_FIELDDEF, std::string(12, '\0')), line}},
      {"field definition without terminator", {Record(IWD_FIELDDEF, Le16(10) + std::string(10, '\0') + "ab"), line}},
      {"run of kind 5", {LineRec("a"), RunRec(5, 1), EndLineRec()}},
      {"object of kind 6", {LineRec("\x04"), Record(IWD_OBJECTRUN, Le16(6) + std::string(12, '\0')), EndLineRec()}},
      {"runs short of the text", {LineRec("abc"), RunRec(0, 2), EndLineRec()}},
      {"runs beyond the text", {LineRec("ab"), RunRec(0, 3), EndLineRec()}},
      {"a tab in a text run", {LineRec("a\tb"), RunRec(0, 3), EndLineRec()}},
      {"a run outside a line group", {RunRec(0, 0), line}},
      {"a line group never closed", {LineRec("a"), RunRec(0, 1), line}},
      {"a chained picture cut short", {LineRec("\x04"), Record(IWD_DIBCHAIN, std::string(65535, '\0'))}},
      {"no end record", {line}, false},
  };
  for (const Case& c : cases) {
    std::string doc = NativeDocument(kNativeVersion, 2, c.records, c.end);
    // Put back in each round, since the load before it emptied the document. Its absence
    // afterwards shows that a failure past the head does not restore the old text.
    Add(target, u"keep");
    Recorded().notes.clear();
    EXPECT_EQ(Load(target, doc), 0) << c.name;
    EXPECT_TRUE(Notified(IWN_IMPORTFAILED)) << c.name;
    EXPECT_EQ(Check(target), "") << c.name;
    EXPECT_EQ(Texts(target), std::vector<std::u16string>{EndMark(target)}) << c.name << ": a later failure empties it";
    // Inserted, the same document leaves what was there and a sound store.
    Add(target, u"keep");
    // An insert meets the same fault but must not touch the text that was there, so only what it
    // added itself may be taken back.
    EXPECT_EQ(InsertRead(target, doc), kReadBroken) << c.name;
    EXPECT_EQ(Check(target), "") << c.name;
    EXPECT_EQ(Texts(target)[0], u"keep") << c.name;
  }
}

TEST_F(NativeReading, ObjectCharactersNoRunAccountsForAreDropped) {
  // The characters 4 and 6 stand for objects, but the only run covers two characters of text, so
  // both are dropped and "ab" remains. The literal is split because "\x04b" would be read as one
  // hexadecimal escape.
  std::string doc = NativeDocument(kNativeVersion, 1,
                                   {LineRec("a\x04"
                                            "b\x06"),
                                    RunRec(0, 2), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  EXPECT_EQ(Texts(target)[0], u"ab" + EndMark(target));
  EXPECT_EQ(Check(target), "");
}

// ---- Fonts, paragraphs, pictures ----

TEST_F(NativeReading, RunFontsComeFromTheStoredFonts) {
  // Run fonts are numbers into the fonts read so far, not into the target's table. The first line
  // comes before the font records, so its 7 has nothing to refer to. The second line sees one
  // font: number 0 is valid, and number 1 falls back to the first.
  std::string doc = NativeDocument(kNativeVersion, 3,
                                   {LineRec("a"), RunRec(0, 1, 0, 0, 7), EndLineRec(), Record(IWD_FONTCOUNT, Le16(1)),
                                    FontRec(48, -16, u"Serif", kStyleItalic), LineRec("bc"), RunRec(0, 1, 0, 0, 0),
                                    RunRec(0, 1, 0, 0, 1), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  EXPECT_EQ(Check(target), "");
  EXPECT_EQ(RunOf(target, 0).Font(), 0) << "before any font record";
  WORD italic = RunOf(target, 1, 0).Font();
  EXPECT_EQ(FontOf(target, italic).style, kStyleItalic);
  EXPECT_EQ(FontOf(target, italic).size, 48);
  EXPECT_EQ(RunOf(target, 1, 1).Font(), italic) << "a number not below the fonts read takes the first";
}

TEST_F(NativeReading, OlderParagraphBlocksGainAFirstLineIndent) {
  // Builds a count byte, a zero byte and the entries. The last entry gets the given kind and the
  // others are left tabs; entry i stands at 100 + i, so a copied position can be told from its
  // neighbour.
  auto block = [](size_t count, BYTE kind) {
    std::string p = std::string(1, char(count)) + '\0';
    for (size_t i = 0; i < count; ++i) p += Entry(LONG(100 + i), LONG(100 + i), i + 1 == count ? kind : BYTE(kTabLeft));
    return p;
  };
  // Versions below 2.3 have no first-line indent, so one is added: two entries in 2.0 become
  // three. Version 2.3 stays at two. A block of 255 is already full, because the count is a single
  // byte, and it stays as it is.
  struct Case {
    DWORD version;
    size_t count;
    size_t expected;
  } cases[] = {
      {NativeVersion(2, 0), 2, 3},
      {NativeVersion(2, 2), 1, 2},
      {NativeVersion(2, 3), 2, 2},
      {NativeVersion(2, 0), 255, 255},
  };
  for (const Case& c : cases) {
    std::string doc = NativeDocument(c.version, 1,
                                     {LineRec("a", kNewLineFlags | kLineHasAttributes), RunRec(0, 1),
                                      Record(IWD_PARAATTR, block(c.count, kIndentLeft)), EndLineRec()});
    ASSERT_EQ(Load(target, doc), 1) << c.version;
    LineRecord line = LineOf(target, 0);
    ASSERT_NE(line.paragraphAttributes, 0u);
    auto* record = static_cast<const BYTE*>(TextHeapLock(&Data(target)->heap, line.paragraphAttributes));
    EXPECT_EQ(record[0], c.expected) << c.version;
    // Here the left indent was last, so the new entry follows it directly and takes its position.
    // With two entries in version 2.0 both stand at 101.
    if (c.expected > c.count) {
      TabEntry left = TabEntryAt(record, c.count - 1), first = TabEntryAt(record, c.count);
      EXPECT_EQ(first.kind, kIndentFirst);
      EXPECT_EQ(first.position, left.position);
    }
    TextHeapUnlock(&Data(target)->heap, line.paragraphAttributes);
  }
}

// A 2 x 1 DIB of 24 bits, its biSizeImage 0.
std::string SmallDib() {
  std::string header = Le32(40) + Le32(2) + Le32(1) + Le16(1) + Le16(24) + Le32(0) + Le32(0) + std::string(16, '\0');
  // Two pixels of three bytes make six, and the row is padded to a multiple of four, hence eight.
  // With the header of 40 the whole DIB has 48 bytes.
  return header + std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
}

TEST_F(NativeReading, PictureRecordsBySizeOfTheirVersion) {
  // The record before the DIB grew with the versions: 32 bytes in 1.21, 40 from 1.22, 72 in 1.28
  // and today. Read with the wrong size, the DIB header would be looked for at the wrong offset.
  struct Case {
    DWORD version;
    size_t record;
  } cases[] = {
      {NativeVersion(1, 21), 32}, {NativeVersion(1, 22), 40}, {NativeVersion(1, 28), 72}, {kNativeVersion, 72}};
  for (const Case& c : cases) {
    std::string picture(c.record, '\0');
    // The low byte of a field that lies within the first 32 bytes, so the same offset serves all
    // the sizes above.
    picture[4] = 20;  // display width
    std::string doc =
        NativeDocument(c.version, 1, {LineRec("\x04"), Record(IWD_DIB, picture + Le32(40) + SmallDib()), EndLineRec()});
    ASSERT_EQ(Load(target, doc), 1) << c.version;
    EXPECT_EQ(Check(target), "");
    RunRecord run = RunOf(target, 0);
    ASSERT_EQ(run.kind, kRunPicture);
    auto* stored = static_cast<PictureObject*>(TextHeapLock(&Data(target)->heap, run.Object()));
    HGLOBAL dib = stored->Dib();
    EXPECT_EQ(stored->Metafile(), nullptr);
    EXPECT_EQ(stored->displayWidth, 20);
    TextHeapUnlock(&Data(target)->heap, run.Object());
    ASSERT_NE(dib, nullptr) << c.version << ": a biSizeImage of 0 keeps the pixels";
    // All 48 bytes must be there. With biSizeImage 0 the pixel size has to be worked out from
    // width, height and depth, or only the header would be kept.
    EXPECT_EQ(GlobalSize(dib), SmallDib().size());
  }
}

TEST_F(NativeReading, HeaderRecordsWithoutHeaderEditorsAreSkipped) {
  // A complete nested document with its own head and end. If the reader walked into it instead of
  // passing over the record's length, "h" would show up in the body.
  std::string nested = NativeDocument(kNativeVersion, 1, {LineRec("h"), RunRec(0, 1), EndLineRec()});
  std::string doc = NativeDocument(
      kNativeVersion, 1,
      {Record(IWD_PAGEHEADER, Le32(DWORD(nested.size())) + nested), LineRec("body"), RunRec(0, 4), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  EXPECT_EQ(Texts(target)[0], u"body" + EndMark(target));
}

TEST_F(NativeReading, HeaderAndFooterDocumentsGoToTheirEditors) {
  HWND header = Editor(), footer = Editor();
  EditState& s = Data(target)->state;
  std::string head = NativeDocument(kNativeVersion, 1, {LineRec("head"), RunRec(0, 4), EndLineRec()});
  std::string foot = NativeDocument(kNativeVersion, 1, {LineRec("foot"), RunRec(0, 4), EndLineRec()});
  std::string doc = NativeDocument(
      kNativeVersion, 1,
      {Record(IWD_PAGEHEADER, Le32(DWORD(head.size())) + head), Record(IWD_PAGEFOOTER, Le32(DWORD(foot.size())) + foot),
       LineRec("body"), RunRec(0, 4), EndLineRec()});
  // The store's own panes are replaced by two plain editors for the test.
  HGLOBAL block = BlockOf(doc);
  EditWindowData* w = Data(target);
  s.windowFlags |= kWindowHeaderFooter;
  s.headerEditor = header, s.footerEditor = footer;
  // FALSE makes this a load, not an insert. The reader is called directly so that the two plain
  // editors are in place only for the duration of the call.
  DWORD result = ReadNativeDocument(EngineContext{target, &w->document, &w->state, &w->heap, &w->selection}, block,
                                    FALSE, kReadFromMemory);
  // Taken back before the checks, since header and footer are editors in their own right and must
  // not be treated as the target's panes later.
  s.windowFlags &= WORD(~kWindowHeaderFooter);
  s.headerEditor = s.footerEditor = nullptr;
  GlobalFree(block);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(Texts(header)[0], u"head" + EndMark(header));
  EXPECT_EQ(Texts(footer)[0], u"foot" + EndMark(footer));
  EXPECT_EQ(Texts(target)[0], u"body" + EndMark(target));
  EXPECT_EQ(Check(header), "");
}

// Tab and indent positions of a file in another unit are converted to the document's; an insert
// leaves the page values as they were.
TEST_F(NativeReading, AnotherUnitIsConvertedToTheDocuments) {
  // The tab is stored twice, as 600 pixels and as 1000 units of the file. The two deliberately
  // disagree unless the device has 600 dots an inch, so the checks show which of them the reader
  // trusts.
  LONG pixels = 600;
  std::string doc = NativeDocument(
      kNativeVersion, 1,
      {Record(IWD_UNITS, Le16(1000)), Record(IWD_PAGE, Le16(500) + Le16(500) + Le16(8000) + Le16(9000) + Le16(400)),
       LineRec("a", kNewLineFlags | kLineHasAttributes), RunRec(0, 1),
       Record(IWD_PARAATTR, std::string("\x01\x00", 2) + Entry(pixels, 1000, kTabLeft)), EndLineRec()});
  EditState& s = Data(target)->state;
  // Remembered because the insert must leave it alone, while the load at the end replaces it from
  // the same bytes.
  WORD widthBefore = s.textWidthUnits;
  ASSERT_EQ(InsertRead(target, doc), 0u);
  EXPECT_EQ(s.unitsPerInch, 2540);
  EXPECT_EQ(s.textWidthUnits, widthBefore) << "an insert takes no page values";
  LineRecord line = LineOf(target, 0);
  auto* record = static_cast<const BYTE*>(TextHeapLock(&Data(target)->heap, line.paragraphAttributes));
  TabEntry tab = TabEntryAt(record, 0);
  TextHeapUnlock(&Data(target)->heap, line.paragraphAttributes);
  PageMetricsRecord page{};
  GetPageMetrics(s.deviceIndex, &page);
  EXPECT_EQ(tab.position, pixels) << "the file's reference is the device";
  // The unit position is derived anew from the pixels and not scaled from the stored 1000. On a
  // device of 96 dots an inch, 600 pixels are 600 * 2540 / 96 = 15875 units.
  EXPECT_EQ(tab.unitPosition, ScaleMirrored(pixels, 2540, page.metrics.dpiX));
  ASSERT_EQ(Load(target, doc), 1);
  // The third page value, 8000 at 1000 units an inch, is eight inches, which makes 20320 at 2540
  // units an inch.
  EXPECT_EQ(s.textWidthUnits, 8000 * 2540 / 1000) << "a load takes them in the document's unit";
}

TEST_F(NativeReading, OldParagraphEntriesAreWidened) {
  // Entries of version 1.90 take four bytes: a 16-bit position, the kind and a zero. Both have to
  // be widened to the current form.
  std::string entries =
      std::string("\x02\x00", 2) + Le16(60) + char(kIndentLeft) + '\0' + Le16(120) + char(kTabRight) + '\0';
  std::string doc = NativeDocument(NativeVersion(1, 90), 1,
                                   {Record(IWD_FONTCOUNT, Le16(0)), LineRec("a", kNewLineFlags | kLineHasAttributes),
                                    RunRec(0, 1), Record(IWD_PARAATTR, entries), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  LineRecord line = LineOf(target, 0);
  ASSERT_NE(line.paragraphAttributes, 0u);
  auto* record = static_cast<const BYTE*>(TextHeapLock(&Data(target)->heap, line.paragraphAttributes));
  // Two entries have become three: the added first-line indent sits right after the left indent,
  // ahead of the tab at 120, and shares the left indent's position.
  ASSERT_EQ(record[0], 3);
  std::vector<BYTE> kinds;
  for (size_t i = 0; i < 3; ++i) kinds.push_back(TabEntryAt(record, i).kind);
  LONG first = TabEntryAt(record, 1).position, left = TabEntryAt(record, 0).position;
  TextHeapUnlock(&Data(target)->heap, line.paragraphAttributes);
  EXPECT_EQ(kinds, (std::vector<BYTE>{kIndentLeft, kIndentFirst, kTabRight}));
  EXPECT_EQ(first, left);
}

// ---- Field data ----

TEST_F(NativeReading, FieldDataFillsOnlyUnknownValues) {
  AddField(target, 10, u"??", u"");
  AddField(target, 11, u"kept", u"");
  std::string doc = NativeDocument(NativeVersion(3, 0), 1,
                                   {FieldDefRec(10, "new"), FieldDefRec(11, "other"), FieldNameRec(10, "Name"),
                                    LineRec("ignored"), RunRec(0, 7), EndLineRec()});
  HGLOBAL block = BlockOf(doc);
  EXPECT_EQ(SendMessageW(target, IWM_READFIELDDATA, kReadFromMemory, LPARAM(block)), 1);
  GlobalFree(block);
  EXPECT_EQ(Field(target, 10), std::make_pair(std::u16string(u"new"), std::u16string(u"Name")));
  EXPECT_EQ(Field(target, 11).first, u"kept");
  // The document's line with "ignored" must not arrive: the only line is still the one with the
  // end mark.
  EXPECT_EQ(Texts(target).size(), 1u) << "no lines are read";
  EXPECT_EQ(Check(target), "");
}

// The same message behaves differently for a version 1.12 document: a value that is already known
// is replaced as well.
TEST_F(NativeReading, FieldDataOfAnOldDocumentOverwritesValues) {
  AddField(target, 11, u"kept", u"");
  // The old field records carry the id in a single byte. In the definition seven more bytes come
  // before the value, in the name record the text follows at once, and neither text has a
  // terminator.
  std::string doc = NativeDocument(NativeVersion(1, 12), 0,
                                   {Record(IWD_OLDFIELDDEF, std::string(1, 11) + std::string(7, '\0') + "old"),
                                    Record(IWD_OLDFIELDNAME, std::string(1, 11) + "Who")});
  HGLOBAL block = BlockOf(doc);
  EXPECT_EQ(SendMessageW(target, IWM_READFIELDDATA, kReadFromMemory, LPARAM(block)), 1);
  GlobalFree(block);
  EXPECT_EQ(Field(target, 11), std::make_pair(std::u16string(u"old"), std::u16string(u"Who")));
}

// ---- Versions 1.0 to 1.13 ----

std::string OldLine(const std::string& chars, WORD flags = kNewLineFlags) {
  // The old line record puts two bytes of flags in front of the narrow characters.
  return Record(IWD_OLDLINE, Le16(flags) + chars);
}
// The run form before 1.10: kind, three bytes, style and slot, colour, length.
std::string OldRun(BYTE kind, BYTE styleAndSlot, BYTE colour, WORD length) {
  return Record(IWD_OLDTEXTRUN,
                std::string(1, char(kind)) + std::string(3, '\0') + char(styleAndSlot) + char(colour) + Le16(length));
}

TEST_F(NativeReading, OldColoursMapToTheCurrentTable) {
  // The stored colour 1 has to arrive as 5: numbers from these versions refer to an older colour
  // table and are translated, not copied.
  std::string doc =
      NativeDocument(NativeVersion(1, 8), 1,
                     {Record(IWD_OLDFONT, Logfont(-16, u"Serif")), OldLine("ab"), OldRun(0, 0, 1, 2), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  EXPECT_EQ(Check(target), "");
  EXPECT_EQ(Texts(target)[0], u"ab" + EndMark(target));
  EXPECT_EQ(RunOf(target, 0).Colour(), 5);
}

TEST_F(NativeReading, OldLineKindMarkersMakeListLines) {
  // An unnamed object of kind 8 and width 0: its line becomes a list head without the marker.
  std::string marker = Record(IWD_OLDOBJECTRUN, std::string(1, 8) + std::string(8, '\0'));
  // The first line consists only of the marker object, and the next two are ordinary text. The
  // kind of a line therefore has to come from the markers around it.
  std::string doc = NativeDocument(NativeVersion(1, 5), 3,
                                   {OldLine("\x01"), marker, EndLineRec(), OldLine("item"), OldRun(0, 0, 0, 4),
                                    EndLineRec(), OldLine("after"), OldRun(0, 0, 0, 5), EndLineRec()});
  ASSERT_EQ(Load(target, doc), 1);
  EXPECT_EQ(Check(target), "");
  std::vector<LineDump> lines = Content(target);
  ASSERT_GE(lines.size(), 3u);
  // The marker is consumed: the head keeps kind 1 and no text. The list covers only "item", and
  // "after" is a plain line again.
  EXPECT_EQ(lines[0].text, u"");
  EXPECT_EQ(lines[0].kind, 1);
  EXPECT_EQ(lines[1].kind, 7) << "created as kind 2, closed as an item";
  EXPECT_EQ(lines[2].kind, 0);
}

TEST_F(NativeReading, OldSoftBreaksGetTheirBlank) {
  // The first line is flagged as ending without a paragraph, as a wrapped line does. Files of this
  // version omit the blank at such a break, so the reader adds it and "word" becomes "word ". The
  // second line ends a paragraph and gains none.
  std::string doc = NativeDocument(NativeVersion(1, 9, 50), 2,
                                   {OldLine("word", kLineEndNotParagraph | kLineLaidOut), OldRun(0, 0, 0, 4),
                                    EndLineRec(), OldLine("next"), OldRun(0, 0, 0, 4), EndLineRec()});
  Data(target)->state.displayFlags &= WORD(~0x0002);  // unwrapped: the lines stay as stored
  ASSERT_EQ(Load(target, doc, IWM_INSERTNATIVEFILE2), 1);
  EXPECT_EQ(Check(target), "");
  EXPECT_EQ(Texts(target)[0], u"word ");
  EXPECT_EQ(Texts(target)[1], u"next" + EndMark(target));
}

// A 1.10 font record's height and width, however large in the file, come in bounded.
TEST_F(NativeReading, FontExtentsOfAFileAreBounded) {
  // Both signs are tried because either is a valid height. The magnitude is far above 32767, the
  // bound checked below.
  for (LONG height : {631166561L, -631166561L}) {
    std::string font = Le16(48) + Logfont(height, u"Serif") + char(0);
    // Logfont leaves the width at zero, so it is patched in: two bytes of size and four of height
    // come before it, which puts it at offset 6.
    std::memcpy(font.data() + 2 + 4, Le32(DWORD(height)).data(), 4);  // lfWidth as large
    std::string doc = NativeDocument(
        NativeVersion(1, 10), 1,
        {Record(IWD_FONTCOUNT, Le16(1)), Record(IWD_FONT, font), LineRec("ab"), RunRec(0, 2), EndLineRec()});
    ASSERT_EQ(Load(target, doc), 1) << height;
    EXPECT_EQ(Check(target), "") << height;
    EditWindowData* w = Data(target);
    // Looked up through the run, so the entry checked is the one the loaded text really uses.
    FontEntry entry = FontOf(target, RunOf(target, 0).Font());
    auto* metrics = static_cast<const FontMetricsHalf*>(TextHeapLock(&w->heap, entry.metrics));
    ASSERT_NE(metrics, nullptr);
    EXPECT_LE(std::abs(metrics->font.lfHeight), 0x7FFF) << height;
    EXPECT_LE(std::abs(metrics->font.lfWidth), 0x7FFF) << height;
    TextHeapUnlock(&w->heap, entry.metrics);
  }
}

// ---- Insert ----

TEST_F(NativeReading, AnInsertIsReportedAsAChangeOnce) {
  std::string doc = NativeDocument(kNativeVersion, 1, {LineRec("x"), RunRec(0, 1), EndLineRec()});
  // Change notifications are sent only with this mode on, and the modified bit starts out clear.
  // The first insert sets the bit and reports it. The second finds it set and stays silent, hence
  // a count of one.
  Data(target)->state.modeFlags |= kModeInputNotifications;
  Data(target)->state.stateFlags &= WORD(~kStateModified);
  Recorded().notes.clear();
  EXPECT_EQ(Load(target, doc, IWM_INSERTNATIVEFILE2), 1);
  EXPECT_EQ(Load(target, doc, IWM_INSERTNATIVEFILE2), 1);
  std::vector<WORD> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), WORD(IWN_MODIFIED)), 1);
  EXPECT_NE(Data(target)->state.stateFlags & kStateModified, 0);
  EXPECT_FALSE(Notified(IWN_NEWDOCUMENT));
  EXPECT_EQ(Check(target), "");
}

TEST_F(NativeReading, AnInsertInMidLineSplitsAndJoinsAgain) {
  CellPos line = Add(target, u"abcdef");
  EditWindowData* w = Data(target);
  // The caret is placed by hand, by the line's cell position and by column 3, since the insert
  // takes its place from this state.
  w->state.caretLineBlock = line.block, w->state.caretLineOffset = line.offset, w->state.caretColumn = 3;
  w->state.caretLine = 0;
  std::string doc = NativeDocument(kNativeVersion, 1, {LineRec("XY"), RunRec(0, 2), EndLineRec()});
  EXPECT_EQ(InsertRead(target, doc), 0u);
  // The line is split at the caret into "abc" and "def", "XY" is read in between, and both seams
  // are joined again. The result is one line, not three.
  EXPECT_EQ(Texts(target)[0], u"abcXYdef");
  EXPECT_EQ(Check(target), "");
}

}  // namespace
