/*
 * Checks the bytes that ExportPlainText leaves on disk for documents built directly in the store.
 * A test fills the store, exports to out.txt under one of the codes 2, 4, 8 and 9, and compares
 * the file or the returned error. Code 8 gives UTF-16 and code 9 UTF-8, each behind its byte order
 * mark. The export needs a control record on the window or its parent, so the fixture attaches one
 * to the parent before every test.
 */
#include "plain_text.h"

#include "editor/downward.h"
#include "editor/rtc_control_record.h"
#include "qvbase.h"
#include "store/tests/store_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include "temp_folder.h"

using namespace richpane;

namespace {

class PlainTextExport : public store_test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    pool = HostHeapCreate(0);
    control.pool = pool;
    property.emplace(parent, &control);
    path = folder.File("out.txt");
    name = folder.WindowsName("out.txt");
  }
  void TearDown() override {
    // The property goes first, while the parent window and the record's pool still exist.
    property.reset();
    HostHeapDestroy(pool);
    StoreFixture::TearDown();
  }
  LONG Export(INT code) { return ExportPlainText(EngineContext{window, &d, &s, &heap}, 0x1042, name.c_str(), code); }
  std::string FileBytes() { return formats_test::FileBytes(path); }
  // For exports that must succeed; a failure is recorded and the test goes on with what the file
  // holds.
  std::string Exported(INT code) {
    EXPECT_EQ(Export(code), 0);
    return FileBytes();
  }

  HANDLE pool = nullptr;
  RtcControlRecord control{};
  std::optional<store_test::ControlProperty> property;
  formats_test::TempFolder folder;
  std::string path;
  std::u16string name;
};

TEST_F(PlainTextExport, AnEmptyDocumentIsAnEmptyFile) {
  // The codes that begin with a byte order mark leave it out too when there is no text.
  for (INT code : {2, 4, 8, 9}) EXPECT_EQ(Exported(code), "") << code;
}

TEST_F(PlainTextExport, TabsParagraphEndsAndPageBreaksInEachCode) {
  CellPos first = AddParagraph(kLastLine, u"a");
  Type(first, 1, u"\t", {kRunTab, 0, 0, 0});
  Type(first, 2, u"b", {0, 0, 0, 0});
  CellPos second = AddParagraph(kLastLine, u"\u03b1");
  LineRecord line = Line(second);
  // The page break belongs to the second paragraph and comes out as a form feed behind that
  // paragraph's CR LF, before the "c".
  line.flags |= LINE_PAGEBREAK;
  PutLine(second, line);
  Type(kLastLine, 0, u"c", {0, 0, 0, 0});
  // In code 8 the ten characters a, tab, b, CR, LF, alpha, CR, LF, form feed and c take two bytes
  // each, 22 with the mark. The length is given because of the zero bytes. The last line adds
  // neither its end mark nor a CR LF.
  struct Case {
    INT code;
    std::string bytes;
  } cases[] = {
      {8, std::string("\xff\xfe"
                      "a\0\t\0b\0\r\0\n\0\xb1\x03\r\0\n\0\x0c\0c\0",
                      22)},
      {9,
       "\xef\xbb\xbf"
       "a\tb\r\n\xce\xb1\r\n\fc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Exported(c.code), c.bytes) << c.code;
  Type(second, 0, u"x", {0, 0, 0, 0});
  // Only the six bytes up to the x are compared, so the test does not depend on what these codes
  // make of the alpha behind it.
  for (INT code : {2, 4}) EXPECT_EQ(Exported(code).substr(0, 6), "a\tb\r\nx") << code;
  EXPECT_EQ(s.stateFlags & kStateModified, 0);
}

TEST_F(PlainTextExport, ControlRecordAndTargetFailures) {
  std::ofstream(path, std::ios::binary) << "old";
  AddParagraph(kLastLine, u"new");
  OFSTRUCTW held{};
  // The exclusive handle keeps the export from replacing the file, which must answer -6 and leave
  // "old" in place.
  HFILE holder = OpenFileWide(name.c_str(), &held, OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(holder, HFILE_ERROR);
  EXPECT_EQ(Export(9), -6);
  _lclose(holder);
  EXPECT_EQ(FileBytes(), "old");
  property.reset();
  EXPECT_EQ(Export(9), -1);
  {
    store_test::ControlProperty own(window, &control);  // the window's own record is found first
    EXPECT_EQ(Exported(2), "new\r\n");
  }
  std::u16string missing = qv::paths::ToWindows(folder.path + "/no/such/out.txt");
  EXPECT_EQ(ExportPlainText(EngineContext{window, &d, &s, &heap}, 0x1042, missing.c_str(), 2), -1);
  EXPECT_EQ(folder.Count(), 1u);
}

// Fields in their line: a bound one (its value in the field table) and one with its own text.
TEST_F(PlainTextExport, FieldsGiveTheirValuesInPlace) {
  // Puts a zero-terminated text on the document's heap, hence the one unit more than its length.
  auto heapText = [&](const std::u16string& t) {
    TextHandle h = TextHeapAlloc(&heap, DWORD((t.size() + 1) * 2));
    auto* chars = static_cast<char16_t*>(TextHeapLock(&heap, h));
    std::copy(t.begin(), t.end(), chars);
    chars[t.size()] = 0;
    TextHeapUnlock(&heap, h);
    return h;
  };
  // A field object is a FieldRecord with its text directly behind it. The text has no terminating
  // zero; textLength tells its end.
  auto field = [&](WORD attributes, const std::u16string& own) {
    TextHandle h = TextHeapAlloc(&heap, DWORD(sizeof(FieldRecord) + own.size() * 2));
    auto* record = static_cast<BYTE*>(TextHeapLock(&heap, h));
    FieldRecord head{};
    head.textLength = WORD(own.size());
    head.attributes = attributes;
    std::memcpy(record, &head, sizeof head);
    std::memcpy(record + sizeof head, own.data(), own.size() * 2);
    TextHeapUnlock(&heap, h);
    return h;
  };
  FieldTableEntry entries[2] = {};
  entries[1].id = 12;
  TextHandle bound = heapText(u"\u03b2ound");
  // The table entry keeps the handle of the value's text, not the text, and takes it as raw bytes.
  std::memcpy(entries[1].value, &bound, sizeof bound);
  // Reallocation may give a different handle, so the result is stored back into the document.
  d.fieldTable = GlobalReAlloc(d.fieldTable, sizeof entries, GMEM_MOVEABLE);
  std::memcpy(GlobalLock(d.fieldTable), entries, sizeof entries);
  GlobalUnlock(d.fieldTable);
  // Counted in bytes, not in entries.
  s.fieldTableSize = sizeof entries;
  CellPos line = AddParagraph(kLastLine, u"a");
  // A field takes one placeholder character in the line, and its run kind is the field's id. Id 12
  // has an entry in the table; 13 has none and brings its own text.
  Type(line, 1, u"\x01", {12, 0, 0, 0});
  Type(line, 2, u"b", {0, 0, 0, 0});
  Type(line, 3, u"\x01", {13, 0, 0, 0});
  std::vector<RunRecord> runs = Runs(line);
  ASSERT_EQ(runs.size(), 4u);
  CellPos at = Line(line).FirstRun();
  // The step runs after ++i, so runs[i - 1] is the run just visited and `at` moves to the cell of
  // the next one.
  for (size_t i = 0; i < runs.size(); ++i, at = runs[i - 1].Next()) {
    if (runs[i].kind < kRunFirstField) continue;
    runs[i].SetObject(runs[i].kind == 12 ? field(kFieldBound, u"") : field(0, u"own"));
    WriteRun(&d, &heap, at, runs[i]);
    ReleaseLockCaches(&d, &heap);
  }
  // The placeholders are gone: the bound field gives its value from the table, the other one the
  // text of its own record.
  EXPECT_EQ(Exported(9),
            "\xef\xbb\xbf"
            "a\xce\xb2oundbown\r\n");
}

}  // namespace
