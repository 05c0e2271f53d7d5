// The pointer, character format, paragraph and margin exports on a live control, and the
// library's ordinals of these exports and of the field exports.
#include "export_fixture.h"
#include "field_exports.h"
#include "format_exports.h"
#include "paragraph_attributes.h"

#include <string>
#include <vector>

namespace richpane::control_test {
namespace {

// Most tests set a value through an export and read it back through its getter or straight from
// the engine. The helpers here talk to the engine window, so a setter and getter that were wrong
// in the same way would still be noticed.
class FormatExports : public ExportFixture {
 protected:
  // The pointer the engine shows (put back after reading it).
  HCURSOR Shown() {
    // The message answers the pointer it replaces. Setting 0 therefore reads the current one, and
    // the next line must put it back.
    auto shown = HCURSOR(Engine(container, IWM_SETMOUSECURSOR, 0));
    Engine(container, IWM_SETMOUSECURSOR, WPARAM(shown));
    return shown;
  }
  // One bit for each style: 0x01 bold, 0x02 underline, 0x04 italic, 0x08 strike-out, 0x10
  // subscript, 0x20 superscript.
  LONG Style() { return LONG(Engine(container, IWM_GETTEXTSTYLE)); }
  // The caret paragraph gets this tab table.
  void SetTable(const std::vector<TabEntry>& entries) {
    // The count is in the first byte, so a table holds at most 255 entries. The rest starts as
    // zero and SetTabEntry fills in the entries.
    std::vector<BYTE> table(AttributesSize(entries.size()), 0);
    table[0] = BYTE(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) SetTabEntry(table.data(), i, entries[i]);
    Engine(container, IWM_SETPARAGRAPHTABS, 0, LPARAM(table.data()));
  }
  // The width is in the low word of the answer.
  LONG TextWidth() { return LONG(LOWORD(Engine(container, IWM_GETTEXTSIZE))); }
};

// The host window has no control record. Getters and setters alike must notice that and answer -1.
TEST_F(FormatExports, WithoutRecordEachAnswersMinusOne) {
  LONG margins[4] = {1, 2, 3, 4};
  const LONG answers[] = {RTC_SetCursor(host, u"CROSS!"),
                          RTC_GetTextBold(host),
                          RTC_GetTextUnderline(host),
                          RTC_GetTextItalic(host),
                          RTC_GetTextStrikeOut(host),
                          RTC_GetTextSubscript(host),
                          RTC_GetTextSuperscript(host),
                          LONG(RTC_GetTextColor(host)),
                          RTC_SetTextColor(host, 0),
                          RTC_SetTextStyle(host, 1, 1, 1, 1, 1, 1),
                          RTC_GetAlignment(host),
                          RTC_SetAlignment(host, 1),
                          RTC_GetSpacing(host),
                          RTC_SetSpacing(host, 1),
                          RTC_GetParagraphSetting(host, 1),
                          RTC_SetParagraphSetting(host, 1, 5),
                          RTC_GetMargins(host, margins),
                          RTC_SetMargins(host, margins)};
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], -1) << i;
  // The failed call leaves the caller's array as it was.
  EXPECT_EQ(margins[0], 1);
}

// Names are literals (read-only memory): the export upper-cases a copy.
TEST_F(FormatExports, PointerNamesGiveTheirCursorsAndAreKeptInUpperCase) {
  // The trailing "!" is part of a name: "cross!" gives the cross, while "cross" is unknown and
  // falls back to the arrow, though it is still stored as given, in upper case. "icon!" also shows
  // the arrow. A null name counts as "ARROW!".
  struct Case {
    const WCHAR* name;
    const WCHAR* cursor;  // null: the library's cursor 16
    const char16_t* stored;
  } cases[] = {
      {u"arrow!", IDC_ARROW, u"ARROW!"},
      {u"Beam!", IDC_IBEAM, u"BEAM!"},
      {u"cross!", IDC_CROSS, u"CROSS!"},
      {u"hourglass!", IDC_WAIT, u"HOURGLASS!"},
      {u"IBEAM!", IDC_IBEAM, u"IBEAM!"},
      {u"icon!", IDC_ARROW, u"ICON!"},
      {u"size!", IDC_SIZEALL, u"SIZE!"},
      {u"sizenwse!", IDC_SIZENWSE, u"SIZENWSE!"},
      {u"sizenesw!", IDC_SIZENESW, u"SIZENESW!"},
      {u"sizewe!", IDC_SIZEWE, u"SIZEWE!"},
      {u"sizens!", IDC_SIZENS, u"SIZENS!"},
      {u"uparrow!", IDC_UPARROW, u"UPARROW!"},
      {u"appstarting!", IDC_APPSTARTING, u"APPSTARTING!"},
      {u"help!", IDC_HELP, u"HELP!"},
      {u"no!", IDC_NO, u"NO!"},
      {u"hyperlink!", nullptr, u"HYPERLINK!"},
      {u"cross", IDC_ARROW, u"CROSS"},
      {nullptr, IDC_ARROW, u"ARROW!"},
  };
  const RtcControlRecord* r = Record(container);
  // LoadCursorW gives the same handle when a cursor is loaded again from the same module, so
  // handles can be compared.
  const HCURSOR hyperlink = LoadCursorW(r->libraryInstance, MAKEINTRESOURCEW(16));
  ASSERT_NE(hyperlink, nullptr);
  // If the library's cursor were the arrow, the hyperlink case could not be told from the fallback
  // for unknown names.
  EXPECT_NE(hyperlink, LoadCursorW(nullptr, IDC_ARROW));
  for (const Case& c : cases) {
    // The position marks a failed case, since a name may be null and cannot be printed.
    const size_t at = size_t(&c - cases);
    EXPECT_EQ(RTC_SetCursor(container, c.name), 1) << at;
    EXPECT_EQ(Shown(), c.cursor ? LoadCursorW(nullptr, c.cursor) : hyperlink) << at;
    EXPECT_EQ(std::u16string(r->pointerName.get()), c.stored) << at;
  }
  // The stored name given again: it is copied before its old copy goes.
  EXPECT_EQ(RTC_SetCursor(container, r->pointerName.get()), 1);
  // The last case passed null, so "ARROW!" was stored before the call. If the old copy were freed
  // first, the argument would point to freed memory.
  EXPECT_EQ(std::u16string(r->pointerName.get()), u"ARROW!");
}

// The arguments in their order: bold, underline, subscript, superscript, italic, strike-out.
TEST_F(FormatExports, TextStyleSetsTheBitsOfTheArgumentsThatAreOnAndClearsTheRest) {
  // Bold, underline and strike-out give 0x01 + 0x02 + 0x08 = 0x0B. Any value but 0 counts as on: 5
  // for bold and -1 for italic give 0x01 + 0x04 = 0x05.
  struct Case {
    LONG args[6];
    LONG style;
  } cases[] = {
      {{1, 1, 0, 0, 0, 1}, 0x0B}, {{5, 0, 0, 0, -1, 0}, 0x05},  // bold and italic only: the others are cleared
      {{0, 0, 1, 0, 0, 0}, 0x10}, {{0, 0, 0, 1, 0, 0}, 0x20},  {{0, 0, 0, 0, 0, 0}, 0x00},
  };
  for (const Case& c : cases) {
    const LONG* a = c.args;
    EXPECT_EQ(RTC_SetTextStyle(container, a[0], a[1], a[2], a[3], a[4], a[5]), 1);
    EXPECT_EQ(Style(), c.style) << c.style;
    // Listed in the order of the style bits, which differs from the order of the arguments, so
    // that entry i is compared with bit i.
    const LONG bits[] = {RTC_GetTextBold(container),      RTC_GetTextUnderline(container),
                         RTC_GetTextItalic(container),    RTC_GetTextStrikeOut(container),
                         RTC_GetTextSubscript(container), RTC_GetTextSuperscript(container)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bits[i], (c.style >> i) & 1) << c.style << " bit " << i;
  }
}

// The colour is one of the engine's colour table.
TEST_F(FormatExports, ColourAndStyleAreSetApart) {
  RTC_SetTextStyle(container, 1, 0, 0, 0, 1, 0);
  EXPECT_EQ(RTC_SetTextColor(container, RGB(255, 0, 0)), 1);
  EXPECT_EQ(RTC_GetTextColor(container), RGB(255, 0, 0));
  EXPECT_EQ(Style(), 0x05);  // the colour left the style
  RTC_SetTextStyle(container, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(RTC_GetTextColor(container), RGB(255, 0, 0));  // the style left the colour
}

TEST_F(FormatExports, AlignmentAndSpacingGoToTheCaretParagraph) {
  // 0 comes last, so that going back to it from another value is tested as a real change.
  for (LONG alignment : {1, 2, 3, 0}) {
    EXPECT_EQ(RTC_SetAlignment(container, alignment), 1);
    EXPECT_EQ(RTC_GetAlignment(container), alignment);
  }
  for (LONG spacing : {2, 1, 0}) {
    EXPECT_EQ(RTC_SetSpacing(container, spacing), 1);
    EXPECT_EQ(RTC_GetSpacing(container), spacing);
  }
}

TEST_F(FormatExports, IndentsAreWrittenAndReadThroughTheParagraphsTable) {
  // Kind 1 is the right indent, 2 the left and 3 the first line. The left indent is set before the
  // first line, which is measured from it.
  EXPECT_EQ(RTC_SetParagraphSetting(container, 2, 500), 1);
  EXPECT_EQ(RTC_SetParagraphSetting(container, 3, 250), 1);
  EXPECT_EQ(RTC_SetParagraphSetting(container, 1, 1000), 1);
  EXPECT_EQ(RTC_GetParagraphSetting(container, 2), 500);
  EXPECT_EQ(RTC_GetParagraphSetting(container, 3), 250);  // from the left indent
  EXPECT_EQ(RTC_GetParagraphSetting(container, 1), 1000);
  // A kind outside these three has no entry in the table and answers 0, not -1, because the
  // control does have a record.
  EXPECT_EQ(RTC_GetParagraphSetting(container, 4), 0);
}

TEST_F(FormatExports, ATableWithoutAnEntryOfTheKindAnswersZero) {
  const LONG width = TextWidth();
  ASSERT_GT(width, 1200);
  // The first-line entry before the left indent it is measured from.
  SetTable({TabEntry{0, 700, kIndentFirst, {}}, TabEntry{0, 300, kIndentLeft, {}}});
  EXPECT_EQ(RTC_GetParagraphSetting(container, 1), 0);  // no right indent
  EXPECT_EQ(RTC_GetParagraphSetting(container, 2), 300);
  // The entry holds the position 700, and 700 - 300 = 400 is the indent. The left indent stands
  // after it in the table, so the whole table has to be searched for it.
  EXPECT_EQ(RTC_GetParagraphSetting(container, 3), 400);
  // Setting an absent kind writes the table back unchanged.
  EXPECT_EQ(RTC_SetParagraphSetting(container, 1, 100), 1);
  // The setter answered 1 all the same: its answer does not tell whether an entry was there to
  // change.
  EXPECT_EQ(RTC_GetParagraphSetting(container, 1), 0);
  EXPECT_EQ(RTC_GetParagraphSetting(container, 3), 400);
}

TEST_F(FormatExports, MarginsAreRaisedToThePrintingOffsetAndKeptInSixteenBits) {
  const DWORD offset = DWORD(Engine(container, IWM_GETPRINTINGOFFSET));
  // Two signed 16-bit values packed in one DWORD, so each half goes through SHORT to keep its
  // sign.
  const LONG x = SHORT(LOWORD(offset)), y = SHORT(HIWORD(offset));
  // With an offset of 0 the raising below could not be seen.
  ASSERT_GT(x, 0);
  ASSERT_GT(y, 0);
  // Elements 0 and 2 are below the offset and are raised to x and y. The other two come back as
  // given.
  const LONG wanted[4] = {x - 10, 800, 0, 900};
  RTC_SetMargins(container, wanted);
  LONG margins[4] = {};
  // The getter fills the array and answers the last margin, so a success can be told from the -1
  // of a window without a record.
  EXPECT_EQ(RTC_GetMargins(container, margins), 900);
  EXPECT_EQ(margins[0], x);
  EXPECT_EQ(margins[1], 800);
  EXPECT_EQ(margins[2], y);
  EXPECT_EQ(margins[3], 900);
  // Values outside 16 bits are held at the limits and do not wrap: -5 becomes 0, not 65531, and
  // 70000 becomes 65535, not 4464.
  const LONG outside[4] = {x + 100, -5, 70000, 1000};
  RTC_SetMargins(container, outside);
  EXPECT_EQ(RTC_GetMargins(container, margins), 1000);
  EXPECT_EQ(margins[0], x + 100);
  EXPECT_EQ(margins[1], 0);
  EXPECT_EQ(margins[2], 65535);
}

struct Export {
  WORD ordinal;
  const char* name;
};

// Programs that import by number depend on these ordinals. An export that is renumbered or swapped
// with another still links by name, so each number is compared with the address found by name.
TEST(FieldAndFormatOrdinals, EachExportIsFoundByItsOrdinal) {
  const Export exports[] = {
      {250, "RTC_SetAlignment"},     {251, "RTC_SetParagraphSetting"},
      {252, "RTC_SetSpacing"},       {255, "RTC_SetTextColor"},
      {257, "RTC_SetTextStyle"},     {258, "RTC_GetTextColor"},
      {260, "RTC_GetAlignment"},     {261, "RTC_GetParagraphSetting"},
      {262, "RTC_GetSpacing"},       {270, "RTC_SetCursor"},
      {272, "RTC_GetTextBold"},      {273, "RTC_GetTextItalic"},
      {274, "RTC_GetTextSubscript"}, {275, "RTC_GetTextSuperscript"},
      {276, "RTC_GetTextStrikeOut"}, {277, "RTC_GetTextUnderline"},
      {278, "RTC_GetMargins"},       {279, "RTC_SetMargins"},
      {300, "RTC_IFChangeData"},     {301, "RTC_IFGetCurrentName"},
      {302, "RTC_IFDeleteCurrent"},  {303, "RTC_IFDeleteAll"},
      {304, "RTC_IFGetData"},        {305, "RTC_IFInsert"},
      {306, "RTC_IFLocate"},         {307, "RTC_IFGetCurrentNameLength"},
      {308, "RTC_IFGetDataLength"},  {310, "RTC_UNDOCanUndo"},
      {311, "RTC_UNDOUndo"},
  };
  HMODULE library = LoadLibraryW(u"richpane.dll");
  ASSERT_NE(library, nullptr);
  for (const Export& e : exports) {
    FARPROC byName = GetProcAddress(library, e.name);
    EXPECT_NE(byName, nullptr) << e.name;
    // GetProcAddress takes the name pointer as an ordinal when its high part is zero, which is
    // what MAKEINTRESOURCEA makes of the number.
    EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
  }
  // Through its ordinal, an export answers like the one linked here.
  auto bold = qv::modules::Proc<LONG(WINAPI*)(HWND)>(library, MAKEINTRESOURCEA(272));
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold(nullptr), -1);
  // Gives back the reference that LoadLibraryW took; the function pointer must not be used after
  // this.
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
}  // namespace richpane::control_test
