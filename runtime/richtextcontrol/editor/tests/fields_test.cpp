// Input fields through their engine messages: the field table, insertion, the attribute rules,
// location, filling, the field value freeze and deletion.
#include "paint_fixture.h"

#include "fields.h"
#include "font_table.h"
#include "layout/downward.h"
#include "layout/engine_message_ids.h"

#include <string>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Sends the engine's field messages to the editor and then reads the document store directly to
// see what they did. SetUp lays out two paragraphs, "ab" and "cd", and the helpers reach text,
// records and table values by position or id. Many messages act on the field under the caret, so
// Caret or Insert comes before them, and Check looks over the whole store after a change. Some
// tests write attributes or widths straight into a record to reach a state without further
// messages. A field has two places for text, the characters behind its record and its entry in the
// field table, and the bound attribute decides which one counts.
class Fields : public PaintFixture {
 protected:
  void SetUp() override {
    PaintFixture::SetUp();
    first = Paragraph(u"ab");
    second = Paragraph(u"cd");
    LayOut(0);
    // Building the paragraphs may itself notify, so the list is emptied last; Sent then sees only
    // the test's own messages.
    Recorded().notes.clear();
  }
  // The helper takes the line first, but the message wants the column in wParam and the line in
  // lParam.
  void Caret(DWORD line, WORD column) { ASSERT_EQ(SendMessageW(editor, IWM_SETCARETPOS, column, line), 1); }
  LRESULT Insert(DWORD line, WORD column, WORD code, const WCHAR* name) {
    // The store is checked after a refusal too, so a failed insertion must leave it intact. In the
    // code passed on, the low byte is the id and the high byte holds attributes.
    Caret(line, column);
    LRESULT result = SendMessageW(editor, IWM_INSERTFIELDBYCODE, code, LPARAM(name));
    Check();
    return result;
  }
  void Check() { EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), ""); }
  // Built by charCount and not by a terminator. A field counts as one character, 0x01, whatever
  // its width on the screen.
  std::u16string Text(CellPos pos) {
    LineRecord line = Line(pos);
    auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), line.text));
    std::u16string text(chars, line.charCount);
    TextHeapUnlock(heap(), line.text);
    return text;
  }
  // The field record of the run at `column` of the line.
  FieldRecord* Field(CellPos line, WORD column, RunRecord* run = nullptr) {
    // The pointer is returned after the unlock, so it is good only until the heap next moves or
    // replaces the object. Fetch it again after any message that can change the field; writes
    // through it go straight into the store.
    WORD start = 0;
    CellPos pos{};
    EXPECT_TRUE(FindRunAtPosition(d(), heap(), line, column, &start, &pos));
    RunRecord r = ReadRunUnlocked(d(), heap(), pos);
    if (run) *run = r;
    EXPECT_GE(r.kind, kRunFirstField);
    auto* f = static_cast<FieldRecord*>(TextHeapLock(heap(), r.Object()));
    TextHeapUnlock(heap(), r.Object());
    return f;
  }
  std::u16string Value(WORD id) {
    TextHandle h = FieldValueById(d(), &s(), id);
    if (!h) return u"<none>";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), h));
    std::u16string value(chars);
    TextHeapUnlock(heap(), h);
    return value;
  }
  // Gives the live printer widths, so a test may overwrite a character's advance to make a fill
  // predictable.
  FontMetricsHalf& PrinterHalf(WORD font) {
    FontMetrics* m = d()->fontTable->GetMetrics(font);
    d()->fontTable->UnlockMetrics(font);
    return m->half[kPrinterHalf];
  }
  bool Sent(WORD code) {
    for (WORD c : Codes())
      if (c == code) return true;
    return false;
  }
  CellPos first{}, second{};
};

TEST_F(Fields, InsertionByCodeRefusesLowIdsAndPlacesTheCaretBehind) {
  // Refused because 9 lies below the first usable id, 10. The checks that follow show the refusal
  // leaves no trace in the text, the modified flag or the table.
  EXPECT_EQ(Insert(0, 1, 0x0209, u"Low"), 0);  // id 9
  EXPECT_EQ(Text(first), u"ab");
  EXPECT_FALSE(s().stateFlags & kStateModified);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDCOUNT, 0, 0), 0);

  EXPECT_EQ(Insert(0, 1, 0x020C, u"Amount"), 1);  // id 12, flags 0x02
  // The literal is split because a hex escape takes in every hex digit after it: "\x01b" would be
  // one character, 0x1B.
  EXPECT_EQ(Text(first),
            u"a\x01"
            u"b");
  RunRecord run{};
  FieldRecord* f = Field(first, 1, &run);
  EXPECT_EQ(run.kind, 12);
  EXPECT_EQ(f->attributes, 0x0002 | kFieldBound);
  EXPECT_EQ(f->width, 1);  // bound without fixed width
  EXPECT_EQ(f->lineCount, 1);
  // The name is stored behind the record without a terminator, so it is read by length. The table
  // holds the value separately.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(f + 1), f->textLength), u"Amount");
  EXPECT_EQ(s().caretColumn, 2);
  EXPECT_EQ(Value(12), u"??");
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDCOUNT, 0, 0), 1);
  // Entries are numbered from 1, and a number past the last one answers 0.
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDID, 1, 0), 12);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDID, 2, 0), 0);
  EXPECT_TRUE(Sent(IWN_FIELDINSERTED));
  EXPECT_TRUE(s().stateFlags & kStateModified);
}

TEST_F(Fields, TheRecordFormAndACaretBeyondTheLinesEnd) {
  // Mirrors the layout the message reads through lParam: two words, four bytes of padding, then
  // the pointer at offset 8.
  struct {
    WORD id, flags;
    BYTE padding[4];
    const WCHAR* name;
  } record{14, 0x0088, {}, u"Wide"};
  Caret(1, 5);  // three columns beyond "cd"
  EXPECT_EQ(SendMessageW(editor, IWM_INSERTFIELD, 0, LPARAM(&record)), 1);
  Check();
  // Insertion fills the gap with blanks: columns 2 to 4 are padded, the field lands at 5 and the
  // caret behind it at 6.
  EXPECT_EQ(Text(second), u"cd   \x01");
  FieldRecord* f = Field(second, 5);
  EXPECT_EQ(f->attributes, 0x0088);
  WORD font = f->head.font;
  LONG sum = 0;
  // The advances come from the printer half of the font noted in the field's own record, so the
  // expected sum holds for whichever font the insertion used.
  for (char16_t ch : std::u16string(u"Wide")) sum += PrinterHalf(font).widths[ch];
  EXPECT_EQ(f->width, sum);  // fixed width: the name's advances
  EXPECT_EQ(s().caretColumn, 6);
}

TEST_F(Fields, IdsForNamesAndDefinedNames) {
  EXPECT_EQ(FieldIdForName(EngineContext{nullptr, d(), &s(), heap()}, u"Amount"), 11);  // only the empty entry
  EXPECT_EQ(SendMessageW(editor, IWM_DEFINEFIELDNAME, 10, LPARAM(u"AMOUNT")), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_DEFINEFIELDNAME, 14, LPARAM(u"Total")), 1);
  EXPECT_EQ(Value(14), u"??");
  EXPECT_EQ(s().fieldTableSize, 36);
  EXPECT_EQ(FieldIdForName(EngineContext{nullptr, d(), &s(), heap()}, u"Amount"), 10);  // names match without case
  // An unknown name gets the id after the highest in use: 14 is taken, so 15.
  EXPECT_EQ(FieldIdForName(EngineContext{nullptr, d(), &s(), heap()}, u"Other"), 15);
  // A known id is renamed; a null name leaves it.
  EXPECT_EQ(DefineFieldName(EngineContext{nullptr, d(), &s(), heap()}, u"Sum", -1, 14), 1);
  // A length of -1 means the name ends at its zero. Both calls find id 14 already there, so the
  // table size stays at 36.
  EXPECT_EQ(DefineFieldName(EngineContext{nullptr, d(), &s(), heap()}, nullptr, -1, 14), 1);
  EXPECT_EQ(FieldIdForName(EngineContext{nullptr, d(), &s(), heap()}, u"sum"), 14);
  EXPECT_EQ(s().fieldTableSize, 36);
  // Values of the table, and an unknown id.
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDDATA, 14, LPARAM(u"42.00")), 1);
  EXPECT_EQ(Value(14), u"42.00");
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDDATA, 99, LPARAM(u"x")), 0);
  HGLOBAL table = d()->fieldTable;
  // The table is taken away for two calls to see them cope without one, then put back so that the
  // document owns it again.
  d()->fieldTable = nullptr;
  EXPECT_EQ(FieldIdForName(EngineContext{nullptr, d(), &s(), heap()}, u"Amount"), 10);
  EXPECT_EQ(DefineFieldName(EngineContext{nullptr, d(), &s(), heap()}, u"Amount", -1, 20), 0);
  d()->fieldTable = table;
}

TEST_F(Fields, MergeRules) {
  // Mode 0 replaces the settable bits, 1 adds and 2 removes. The return value is the new word,
  // except for a field that governs its line, where it says whether the line is hidden. In 0x0108
  // with 0x0020 and mode 0, 0x0100 goes, the bound bit 0x0008 stays and 0x0020 comes in: 0x0028.
  struct Case {
    WORD word, flags;
    int mode;
    WORD word_after, result;
  };
  const Case cases[] = {
      {0x0000, 0x0080, 1, 0x0000, 0x0000},  // fixed width only where bound
      {0x0008, 0x0081, 1, 0x0089, 0x0089}, {0x0088, 0x0080, 2, 0x0008, 0x0008},
      {0x0080, 0x0080, 2, 0x0080, 0x0080},  // unbound keeps it
      {0x0010, 0x0021, 0, 0x0031, 0x0031},  // 0x0010 is kept by every rule
      {0x0108, 0x0020, 0, 0x0028, 0x0028},  // settable bits replaced, fixed width cleared
      {0x0000, 0x0040, 1, 0x0040, 1},       // governs its line, not shown: hidden
      {0x0040, 0x0020, 1, 0x0060, 0},       // shown again
  };
  for (const Case& c : cases) {
    // The merge works in place, so each case uses a copy.
    WORD word = c.word, hidden = 7;
    EXPECT_EQ(MergeFieldAttrBits(&word, &hidden, c.flags, c.mode), c.result) << std::hex << c.word << " " << c.flags;
    EXPECT_EQ(word, c.word_after) << std::hex << c.word << " " << c.flags;
  }
}

TEST_F(Fields, AGoverningFieldHidesAndShowsItsLine) {
  SendMessageW(editor, IWM_SETDISPLAYFLAG8, 1, 0);  // the caret takes every field's kind
  ASSERT_EQ(Insert(0, 2, 0x000C, u"F"), 1);
  Caret(0, 2);
  EXPECT_EQ(SendMessageW(editor, IWM_GETCARETFIELDATTRS, 0, 0), kFieldBound);
  // The field is not shown, so once it governs its line the line disappears and the caret cannot
  // stay on it.
  EXPECT_EQ(SendMessageW(editor, IWM_ADDCARETFIELDATTRS, kFieldGovernsLine, 0), 1);
  Check();
  EXPECT_TRUE(Line(first).flags & kLineHidden);
  EXPECT_EQ(s().caretLine, 1);  // moved to the next visible line
  // Shown again through the list form.
  const WORD ids[] = {1, 12};
  // A list starts with its count. This message takes the attributes in the high byte, whereas
  // IWM_SETFIELDATTRS below takes them in the low one.
  EXPECT_EQ(SendMessageW(editor, IWM_ADDFIELDATTRS, kFieldShown << 8, LPARAM(ids)), 1);
  Check();
  EXPECT_FALSE(Line(first).flags & kLineHidden);
  EXPECT_EQ(Field(first, 2)->attributes, kFieldBound | kFieldGovernsLine | kFieldShown);
  // Set replaces the settable bits.
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDATTRS, 0x0020, LPARAM(ids)), 1);
  // Governing is settable and was not in the new bits, so it is gone; being bound survives a
  // replacement.
  EXPECT_EQ(Field(first, 2)->attributes, kFieldBound | kFieldShown);
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDATTRS, 0x0020, 0), 0);
  // The caret in plain text.
  Caret(0, 0);
  // Off a field the attributes read 0xFFFF and the style 0xFF, since 0 is a valid answer for a
  // real field.
  EXPECT_EQ(SendMessageW(editor, IWM_GETCARETFIELDATTRS, 0, 0), 0xFFFF);
  EXPECT_EQ(SendMessageW(editor, IWM_SETCARETFIELDATTRS, 0x20, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDSTYLE, 0, 0), 0xFF);
}

TEST_F(Fields, LinesHiddenAboveTheCaretBringTheDocumentsStartToTheTop) {
  CellPos third = Paragraph(u"ef"), fourth = Paragraph(u"gh");
  LayOut(0);
  ASSERT_EQ(Insert(1, 0, 0x000C, u"A"), 1);
  ASSERT_EQ(Insert(2, 0, 0x000C, u"B"), 1);
  SHORT above = SHORT(HeightOf(first) + HeightOf(second) + HeightOf(third));
  LayOut(3, above);  // the view begins at the document's start
  // Both fields carry id 12, so one entry hides both lines.
  const WORD ids[] = {1, 12};
  EXPECT_EQ(SendMessageW(editor, IWM_ADDFIELDATTRS, kFieldGovernsLine << 8, LPARAM(ids)), 1);
  Check();
  EXPECT_TRUE(Line(second).flags & kLineHidden);
  EXPECT_TRUE(Line(third).flags & kLineHidden);
  EXPECT_FALSE(Line(fourth).flags & kLineHidden);
  // Hidden lines keep their numbers, so the caret's line is still 3.
  EXPECT_EQ(s().caretLine, 3u);
  EXPECT_EQ(s().caretY, HeightOf(first));  // only the first line is left above the caret
}

TEST_F(Fields, LocationForwardBackwardAndAtTheEnd) {
  ASSERT_EQ(Insert(0, 1, 0x000C, u"A"), 1);  // line 0 column 1
  ASSERT_EQ(Insert(1, 0, 0x000D, u"B"), 1);  // line 1 column 0
  ASSERT_EQ(Insert(1, 3, 0x000C, u"C"), 1);  // line 1 column 3
  const WORD ids[] = {2, 1, 12};
  Caret(0, 0);
  // The high byte holds the options: 0x01 forward and 0x20 no wrapping. The list names two ids, of
  // which 12 alone occurs here, so field 13 is passed over.
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x2100, LPARAM(ids)), 12);
  EXPECT_EQ(s().caretLine, 0);
  EXPECT_EQ(s().caretColumn, 1);
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x2100, LPARAM(ids)), 12);  // skips the one it stands on
  EXPECT_EQ(s().caretLine, 1);
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x2100, LPARAM(ids)), 0);  // stops at the end
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x0100, LPARAM(ids)), 12);  // wraps round
  EXPECT_EQ(s().caretLine, 0);
  // Backward with wrap-around: the low byte is not read.
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x0021, 0), 12);
  EXPECT_EQ(s().caretLine, 1);
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x0000, 0), 13);
  EXPECT_EQ(s().caretColumn, 0);
  // Backward, the field the caret stands on comes last: where the wrapped search began.
  const WORD onlyB[] = {1, 13};
  // The caret stands on the sole match. Going backward the wrapped search comes to it in the end
  // and reports it.
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x0000, LPARAM(onlyB)), 13);
  EXPECT_EQ(s().caretLine, 1);
  EXPECT_EQ(s().caretColumn, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x0100, LPARAM(onlyB)), 0);  // forward skips it
  // Only marked fields: none is.
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELD, 0x0300, 0), 0);
  // The A form takes the same list in bytes instead of words.
  const BYTE narrow[] = {1, 13};
  Caret(0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_LOCATEFIELDA, 0x2100, LPARAM(narrow)), 13);
}

TEST_F(Fields, FillingByTheCharactersWidth) {
  ASSERT_EQ(Insert(0, 2, 0x000C, u"F"), 1);
  Caret(0, 2);
  FieldRecord* f = Field(first, 2);
  f->attributes = 0;  // unbound, its value inline
  f->width = 100;
  FontMetricsHalf& printer = PrinterHalf(f->head.font);
  // A width of 100 holds eight characters of 12, 96 in all; a ninth would need 108. A zero width
  // gives no count to fill by, so that request must be refused and the text left alone.
  printer.widths[u'x'] = 12;
  printer.widths[u'z'] = 0;
  EXPECT_EQ(SendMessageW(editor, IWM_FIELDATCARETOP, 'x', 0), 1);
  Check();
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXTLEN, 0, 0), 8);
  EXPECT_EQ(SendMessageW(editor, IWM_FIELDATCARETOP, 'z', 0), 0);  // a character without width fills nothing
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXTLEN, 0, 0), 8);
  // A bound field's table value.
  f = Field(first, 2);
  f->attributes = kFieldBound | kFieldFixedWidth;
  f->width = 30;
  EXPECT_EQ(SendMessageW(editor, IWM_FIELDATCARETOP, 'x', 0), 1);
  EXPECT_EQ(Value(12), u"xx");
  Caret(0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_FIELDATCARETOP, 'x', 0), 0);
}

TEST_F(Fields, TheFieldTextWithAndWithoutABound) {
  ASSERT_EQ(Insert(0, 2, 0x000C, u"F"), 1);
  ASSERT_EQ(SendMessageW(editor, IWM_SETFIELDDATA, 12, LPARAM(u"12345")), 1);
  Caret(0, 2);
  WCHAR buffer[16];
  // The filler shows how far the engine writes; an untouched "#" marks the end.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXTLEN, 0, 0), 5);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXT, 0, LPARAM(buffer)), 6);  // bound: length + 1
  EXPECT_EQ(std::u16string(buffer), u"12345");
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The size counts the terminator, so 4 gives three characters and a zero, and the fifth place
  // keeps its "#".
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXT, 4, LPARAM(buffer)), 4);
  EXPECT_EQ(std::u16string(buffer), u"123");
  EXPECT_EQ(buffer[4], u'#');
  // Unbound: the inline value and its length.
  Field(first, 2)->attributes = 0;
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXT, 0, LPARAM(buffer)), 1);
  EXPECT_EQ(std::u16string(buffer), u"F");
  // A size of 1 has room for the terminator alone, so the text is empty and the length 0.
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXT, 1, LPARAM(buffer)), 0);
  EXPECT_EQ(buffer[0], 0);
  Caret(0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXT, 0, LPARAM(buffer)), -1);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXTLEN, 0, 0), -1);
}

TEST_F(Fields, AValueHeldFreezesEditingUntilReleased) {
  ASSERT_EQ(SendMessageW(editor, IWM_DEFINEFIELDNAME, 12, LPARAM(u"Name")), 1);
  // An unknown id answers 0 and holds nothing, or the next request would be refused as well.
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDVALUE, 99, 0), 0);
  auto* value = reinterpret_cast<const char16_t*>(SendMessageW(editor, IWM_GETFIELDVALUE, 12, 0));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::u16string(value), u"??");
  // While a value is held the caller has a direct pointer into it, so messages that could move or
  // change it are refused, a second request among them.
  for (UINT message : {IWM_INSERTFIELDBYCODE, IWM_DEFINEFIELDNAME, IWM_SETFIELDDATA, IWM_GETFIELDVALUE})
    EXPECT_EQ(SendMessageW(editor, message, 12, LPARAM(u"x")), 0) << message;
  EXPECT_EQ(Value(12), u"??");
  EXPECT_EQ(SendMessageW(editor, IWM_RELEASEFIELDVALUE, 0, 0), 0);
  // lParam 1 asks for the name instead of the value. That this succeeds also shows the release
  // ended the hold.
  auto* name = reinterpret_cast<const char16_t*>(SendMessageW(editor, IWM_GETFIELDVALUE, 12, 1));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Name");
  SendMessageW(editor, IWM_RELEASEFIELDVALUE, 0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDDATA, 12, LPARAM(u"x")), 1);
}

TEST_F(Fields, NarrowListsOnTheStackAndInABlock) {
  ASSERT_EQ(Insert(0, 2, 0x000C, u"F"), 1);
  // The two counts stand on either side of the limit: a list of 49 fits on the stack, one of 50
  // needs a block.
  for (BYTE count : {49, 50}) {
    std::vector<BYTE> list(size_t(count) + 1, 11);
    list[0] = count;
    // The matching id comes last and the others match nothing, so the attribute changes only if
    // the whole list was read.
    list[count] = 12;
    // Makes the allocation fail for this one message. The short list succeeds all the same, which
    // shows it needed none; the long one answers 0.
    qv::memory::FailAllocations(0, 1);
    LRESULT failed = SendMessageW(editor, IWM_SETFIELDATTRSA, kFieldShown << 8, LPARAM(list.data()));
    qv::memory::FailAllocations(0, 0);
    EXPECT_EQ(failed, count < 50 ? 1 : 0) << int(count);
    EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDATTRSA, kFieldShown << 8, LPARAM(list.data())), 1);
    EXPECT_EQ(Field(first, 2)->attributes, kFieldBound | kFieldShown);
    // Taken back so that the second round cannot pass on what the first one set.
    Field(first, 2)->attributes = kFieldBound;
  }
}

TEST_F(Fields, WidthsByListAndAtTheCaret) {
  ASSERT_EQ(Insert(0, 2, 0x880A, u"A"), 1);  // fixed width
  ASSERT_EQ(Insert(1, 2, 0x880C, u"B"), 1);
  ASSERT_EQ(Insert(1, 3, 0x880D, u"C"), 1);
  const BYTE ids[] = {2, 10, 12};
  // Answers 0 although the widths are set, so the records are checked. Here 2540 becomes 600 in
  // the record; half of it, 1270, becomes 300 below and reads back as 1270. Field 13 is not listed
  // and keeps its width.
  EXPECT_EQ(SendMessageW(editor, IWM_FIELDWIDTHSA, 2540, LPARAM(ids)), 0);
  Check();
  EXPECT_EQ(Field(first, 2)->width, 600);
  EXPECT_EQ(Field(second, 2)->width, 600);
  EXPECT_NE(Field(second, 3)->width, 600);
  Caret(1, 3);
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDWIDTH, 1270, 0), 1);
  EXPECT_EQ(Field(second, 3)->width, 300);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDWIDTH, 0, 0), 1270);
  // Without a fixed width the field follows its value, so there is no width to report or to set.
  Field(second, 3)->attributes = kFieldBound;  // as wide as its value
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDWIDTH, 0, 0), -1);
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDWIDTH, 1270, 0), 0);
}

TEST_F(Fields, DeletionMarksModifiedOnlyWhenAFieldGoes) {
  ASSERT_EQ(Insert(0, 1, 0x200C, u"A"), 1);  // shown: the caret takes its kind
  ASSERT_EQ(Insert(1, 2, 0x200D, u"B"), 1);  // the line's last run
  // The insertions have set the flag, so it is cleared to see what the deletions do to it.
  SendMessageW(editor, IWM_SETMODIFIED, 0, 0);
  Caret(0, 0);
  // The caret is in plain text, so nothing is deleted and the document must not count as changed.
  EXPECT_EQ(SendMessageW(editor, IWM_DELETEFIELD, 0, 0), 0);
  EXPECT_FALSE(s().stateFlags & kStateModified);
  Caret(0, 1);
  EXPECT_EQ(SendMessageW(editor, IWM_DELETEFIELD, 0x0100, 0), 1);
  Check();
  EXPECT_EQ(Text(first), u"ab");
  EXPECT_TRUE(s().stateFlags & kStateModified);
  Caret(1, 2);
  EXPECT_EQ(SendMessageW(editor, IWM_DELETEFIELD, 0, 0), 1);
  Check();
  EXPECT_EQ(Text(second), u"cd");
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDCOUNT, 0, 0), 2);  // table entries stay
}

TEST_F(Fields, TheStyleByteIsTheHostsExceptOnBoundFields) {
  ASSERT_EQ(Insert(0, 2, 0x200C, u"F"), 1);
  Caret(0, 2);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDSTYLE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDSTYLE, 7, 0), 0);  // bound
  // Once no longer bound, the same field accepts the style it has just refused.
  EXPECT_EQ(SendMessageW(editor, IWM_REMOVECARETFIELDATTRS, kFieldBound, 0), 1);
  EXPECT_EQ(Field(first, 2)->attributes, kFieldShown);
  EXPECT_EQ(SendMessageW(editor, IWM_SETFIELDSTYLE, 7, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDSTYLE, 0, 0), 7);
}

}  // namespace
