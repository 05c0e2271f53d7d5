/*
 * Drives the icon bar's window procedure through windows of its class and checks what it shows,
 * what it answers and which commands it sends to its parent. State goes in by two routes: IBM_SET
 * messages push it in silently, while mouse and keyboard input makes the bar change itself and
 * report a code. The outcome is read back through IBM_GET messages, the pressed state of the child
 * rows, the text of the combo boxes or drawn pixels. Commands collect in the fixture's shared
 * record, so tests clear it between steps whose codes must be told apart. Expected sizes with a
 * fraction depend on the language override, which makes the decimal separator a comma.
 */
#include "control_fixture.h"
#include "icon_bar.h"

#include "library.h"
#include "win32/controls.h"
#include "win32/msgbox.h"

namespace richpane::control_test {
namespace {

// Sizes are whole numbers of quarter points, so 42 is 10.5 points. The separator and two digits
// appear when there is a fraction: 40 gives "10", 39 gives "9,75".
TEST(SizeText, FormattedAndParsed) {
  qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  EXPECT_EQ(FormatSizeText(42), u"10,50");
  EXPECT_EQ(FormatSizeText(40), u"10");
  EXPECT_EQ(FormatSizeText(1), u"0,25");
  EXPECT_EQ(FormatSizeText(39), u"9,75");
  // A result of 0 means that the size is refused. Two digits after the separator go to the nearest
  // quarter: 13 hundredths are 0.52 of a quarter and round up to 41, 12 are 0.48 and round down to
  // 40, and "10,99" carries into the next point, 44. Other characters are skipped, so "1x2" is 12
  // points, 48 quarters. "127,75" gives 511, the highest size in the table; "127,9" would round to
  // 512 and gives 0.
  struct Case {
    const char16_t* text;
    int quarters;
  } cases[] = {
      {u"10,5", 42}, {u"10,50", 42},  {u"10,13", 41},  {u"10,12", 40},   {u"10,88", 44}, {u"10,99", 44},
      {u"1x2", 48},  {u"10,5,7", 42}, {u"10,567", 42}, {u"127,75", 511}, {u"127,9", 0},  {u"0", 0},
      {u"130", 0},   {u"", 0},        {u"abc", 0},     {u"0,25", 1},
  };
  // The text is narrowed unit by unit for the failure message, which works because the table holds
  // plain ASCII.
  for (const Case& c : cases)
    EXPECT_EQ(ParseSizeText(c.text), c.quarters)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  // This test has no fixture around it, so it removes the override itself; otherwise the German
  // separator would stay in force for later tests.
  qv::settings::ClearOverrides();
}

// Bars listed in bars are destroyed in TearDown, so a test may return early from a failed ASSERT
// without leaving its windows behind.
class IconBarTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    LoadLibraryState();
    // A class background given as a system colour index needs 1 added, so that index 0 is not
    // mistaken for no brush.
    Register(u"QV100IconBar", IconBarProc, 0x4008, 8, HBRUSH(INT_PTR(COLOR_BTNFACE + 1)));
    // Beeps are counted from this starting value, so those of earlier tests do not matter.
    beeps = qv::msgbox::BeepCount();
    qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  }
  // The order matters: the bars go while the library state they were created under is still
  // loaded, and the class goes last, because Windows refuses to unregister a class that still has
  // windows. The device face is switched off because one test turns it on.
  void TearDown() override {
    qv::gdi::SetPrinterDeviceFace(false);
    for (HWND b : bars) DestroyWindow(b);
    UnloadLibraryState();
    ControlFixture::TearDown();
    UnregisterClassW(u"QV100IconBar", nullptr);
  }
  // Makes a docked bar with control id 3240, the id the command tests expect. The y argument lets
  // two bars stand one above the other: at 0 and 40, with a height of 32, they are 8 apart.
  HWND Bar(int y = 0) {
    HWND bar = CreateWindowExW(0, u"QV100IconBar", u"", WS_CHILD | WS_VISIBLE, 0, y, 620, 32, parent,
                               HMENU(INT_PTR(3240)), nullptr, nullptr);
    bars.push_back(bar);
    return bar;
  }
  std::vector<HWND> bars;
  unsigned beeps = 0;
  // Types into a box's edit field as a person does, then presses a key.
  static void TypeInto(HWND box, const std::u16string& text, BYTE key) {
    // 1001 is the id of the edit field inside a combo box. It gets the focus first, because typed
    // keys go to the focused window.
    HWND edit = GetDlgItem(box, 1001);
    SetFocus(edit);
    // Emptying the box makes the typed text the whole text. The pumping between steps lets the box
    // handle one step before the next, so the final key meets the finished text.
    SetWindowTextW(box, u"");
    Pump();
    qv::user::Type(text);
    Pump();
    qv::user::KeyPress(key);
    Pump();
  }
};

// The centre of button k of a row, in the row's client coordinates.
POINT ButtonCentre(HWND row, int k, int count) {
  // The point is worked out from the layout function, so the cell size must match the row: 18 by
  // 15 for the script and tab type rows, 22 by 21 for the others. k must be below count, as it
  // indexes the result directly.
  RECT client;
  GetClientRect(row, &client);
  bool small = GetDlgCtrlID(row) == IBID_SCRIPT || GetDlgCtrlID(row) == IBID_TABTYPE;
  ButtonGrid grid =
      LayoutToolButtons(client.right, client.bottom, count, TBRS_FIXEDSIZE, small ? 18 : 22, small ? 15 : 21);
  const RECT& r = grid.rects[k];
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The count is needed both to lay out a row and to know how many buttons to ask about. The marks
// and colour rows take the default of 1.
int ButtonsOf(int id) {
  switch (id) {
    case IBID_STYLE:
    case IBID_ALIGN:
    case IBID_TABTYPE: return 4;
    case IBID_SPACING: return 3;
    case IBID_SCRIPT: return 2;
    default: return 1;
  }
}

// Gives 1 or 0 per button in index order, so {0, 1, 0, 0} means that button 1 alone is down.
std::vector<int> Pressed(HWND bar, int id) {
  HWND row = GetDlgItem(bar, id);
  std::vector<int> pressed;
  for (int k = 0; k < ButtonsOf(id); ++k) pressed.push_back(int(SendMessageW(row, TBRM_ISPRESSED, k, 0)));
  return pressed;
}

// Holds up to 63 characters and the terminator; the texts compared here are shorter.
std::u16string Text(HWND window) {
  WCHAR text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

// The bar fills the structure through the pointer in lParam; starting from zeros, a field it
// leaves alone reads as 0.
CharFormat FormatOf(HWND bar) {
  CharFormat f{};
  SendMessageW(bar, IBM_GETCHARFORMAT, 0, LPARAM(&f));
  return f;
}

// The rows follow one another with a gap of 6, as in 198 + 86 + 6 = 290, except for the last two,
// where the gap is 2: 519 + 22 + 2 = 543.
TEST_F(IconBarTest, ChildrenAndFirstPressedButtons) {
  HWND bar = Bar();
  struct Child {
    int id, x, y, width, height;
  } children[] = {
      {IBID_STYLE, 198, 3, 86, 25},  {IBID_ALIGN, 290, 3, 86, 25},   {IBID_SPACING, 382, 3, 65, 25},
      {IBID_SCRIPT, 453, 1, 18, 30}, {IBID_TABTYPE, 477, 1, 36, 30}, {IBID_MARKS, 519, 3, 22, 25},
      {IBID_COLOR, 543, 3, 22, 25},
  };
  for (const Child& c : children) {
    HWND row = GetDlgItem(bar, c.id);
    ASSERT_NE(row, nullptr) << c.id;
    RECT r;
    GetWindowRect(row, &r);
    // GetWindowRect answers in screen coordinates but the table is relative to the bar, so the
    // corner is converted. Width and height are differences and need no conversion.
    POINT at{r.left, r.top};
    ScreenToClient(bar, &at);
    EXPECT_EQ(at.x, c.x) << c.id;
    EXPECT_EQ(at.y, c.y) << c.id;
    EXPECT_EQ(r.right - r.left, c.width) << c.id;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.id;
  }
  HWND face = GetDlgItem(bar, IBID_FACE), size = GetDlgItem(bar, IBID_SIZE);
  RECT f, z;
  GetWindowRect(face, &f);
  GetWindowRect(size, &z);
  EXPECT_EQ(f.right - f.left, 120);
  EXPECT_EQ(z.right - z.left, 60);
  EXPECT_EQ(z.left - f.right, 6);
  EXPECT_EQ(Pressed(bar, IBID_ALIGN), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(Pressed(bar, IBID_SPACING), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Pressed(bar, IBID_TABTYPE), (std::vector<int>{1, 0, 0, 0}));
  // At least three faces must be listed, as the arrowing test moves from row 0 to row 2.
  EXPECT_GT(SendMessageW(face, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
}

// The style bits are spread over two rows: raised and lowered belong to the script row, the other
// four to the style row. Setting a style replaces the whole set, so bold and italic go out when
// the second value arrives.
TEST_F(IconBarTest, MessagesMoveTheButtons) {
  HWND bar = Bar();
  SendMessageW(bar, IBM_SETSTYLE, kStyleBold | kStyleItalic | kStyleRaised, 0);
  EXPECT_EQ(Pressed(bar, IBID_STYLE), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(Pressed(bar, IBID_SCRIPT), (std::vector<int>{1, 0}));
  EXPECT_EQ(SendMessageW(bar, IBM_GETSTYLE, 0, 0), kStyleBold | kStyleItalic | kStyleRaised);
  SendMessageW(bar, IBM_SETSTYLE, kStyleUnderline | kStyleStrikeOut | kStyleLowered, 0);
  EXPECT_EQ(Pressed(bar, IBID_STYLE), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(Pressed(bar, IBID_SCRIPT), (std::vector<int>{0, 1}));
  SendMessageW(bar, IBM_SETSTYLE, 0, 0);
  EXPECT_EQ(Pressed(bar, IBID_SCRIPT), (std::vector<int>{0, 0}));

  // One bar serves the whole table, so a row also shows that the button pressed earlier is
  // released. Alignment values do not follow the button order: value 2 is button 1 and value 1 is
  // button 2. Alignment ends with 0, the state of a new bar, which tests the way back.
  struct Case {
    UINT set, get;
    int id;
    WPARAM value;
    std::vector<int> pressed;
  } cases[] = {
      {IBM_SETALIGNMENT, IBM_GETALIGNMENT, IBID_ALIGN, 2, {0, 1, 0, 0}},
      {IBM_SETALIGNMENT, IBM_GETALIGNMENT, IBID_ALIGN, 1, {0, 0, 1, 0}},
      {IBM_SETALIGNMENT, IBM_GETALIGNMENT, IBID_ALIGN, 3, {0, 0, 0, 1}},
      {IBM_SETALIGNMENT, IBM_GETALIGNMENT, IBID_ALIGN, 0, {1, 0, 0, 0}},
      {IBM_SETSPACING, IBM_GETSPACING, IBID_SPACING, 2, {0, 0, 1}},
      {IBM_SETSPACING, IBM_GETSPACING, IBID_SPACING, 1, {0, 1, 0}},
      {IBM_SETTABTYPE, IBM_GETTABTYPE, IBID_TABTYPE, 3, {0, 0, 0, 1}},
      {IBM_SETTABTYPE, IBM_GETTABTYPE, IBID_TABTYPE, 2, {0, 0, 1, 0}},
      {IBM_SETMARKS, IBM_GETMARKS, IBID_MARKS, 1, {1}},
      {IBM_SETMARKS, IBM_GETMARKS, IBID_MARKS, 0, {0}},
  };
  for (const Case& c : cases) {
    SendMessageW(bar, c.set, c.value, 0);
    EXPECT_EQ(Pressed(bar, c.id), c.pressed) << c.set << " " << c.value;
    EXPECT_EQ(WPARAM(SendMessageW(bar, c.get, 0, 0)), c.value) << c.set;
  }
  // The colour travels in lParam, unlike the values above, which use wParam.
  SendMessageW(bar, IBM_SETCOLOR, 0, 0x123456);
  EXPECT_EQ(SendMessageW(bar, IBM_GETCOLOR, 0, 0), 0x123456);
  EXPECT_TRUE(Recorded().commands.empty()) << "pushed state sends no codes";
}

// A click must send exactly one command, and the new value must be there to query. The first
// alignment, spacing and tab type buttons are already down on a new bar and have no row in the
// table.
TEST_F(IconBarTest, EachClickSendsItsCodeAndTheValueReadsBack) {
  struct Case {
    int id, button;
    WORD code;
    UINT query;
    LRESULT value;
  } cases[] = {
      {IBID_STYLE, 0, IBN_STYLE, IBM_GETSTYLE, kStyleBold},
      {IBID_STYLE, 1, IBN_STYLE, IBM_GETSTYLE, kStyleItalic},
      {IBID_STYLE, 2, IBN_STYLE, IBM_GETSTYLE, kStyleUnderline},
      {IBID_STYLE, 3, IBN_STYLE, IBM_GETSTYLE, kStyleStrikeOut},
      {IBID_SCRIPT, 0, IBN_STYLE, IBM_GETSTYLE, kStyleRaised},
      {IBID_SCRIPT, 1, IBN_STYLE, IBM_GETSTYLE, kStyleLowered},
      {IBID_ALIGN, 1, IBN_ALIGNMENT, IBM_GETALIGNMENT, 2},
      {IBID_ALIGN, 2, IBN_ALIGNMENT, IBM_GETALIGNMENT, 1},
      {IBID_ALIGN, 3, IBN_ALIGNMENT, IBM_GETALIGNMENT, 3},
      {IBID_SPACING, 1, IBN_SPACING, IBM_GETSPACING, 1},
      {IBID_SPACING, 2, IBN_SPACING, IBM_GETSPACING, 2},
      {IBID_TABTYPE, 2, IBN_TABTYPE, IBM_GETTABTYPE, 2},
      {IBID_TABTYPE, 3, IBN_TABTYPE, IBM_GETTABTYPE, 3},
      {IBID_MARKS, 0, IBN_MARKS, IBM_GETMARKS, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.button);
    // A new bar per case keeps the values apart, so bold from the first case cannot still be set
    // when italic is queried. Clearing the record after creation makes the count of 1 cover the
    // click alone.
    HWND bar = Bar();
    Recorded().commands.clear();
    HWND row = GetDlgItem(bar, c.id);
    POINT p = ButtonCentre(row, c.button, ButtonsOf(c.id));
    ClickAt(row, p.x, p.y);
    ASSERT_EQ(Recorded().commands.size(), 1u);
    EXPECT_EQ(Recorded().commands[0].code, c.code);
    EXPECT_EQ(Recorded().commands[0].id, 3240);
    EXPECT_EQ(Recorded().commands[0].from, bar);
    EXPECT_EQ(SendMessageW(bar, c.query, 0, 0), c.value);
    // The handle is dropped from bars as well, so that TearDown does not destroy it a second time.
    DestroyWindow(bar);
    bars.clear();
  }
}

TEST_F(IconBarTest, ColourButtonOpensTheDialog) {
  HWND bar = Bar();
  HWND row = GetDlgItem(bar, IBID_COLOR);
  POINT p = ButtonCentre(row, 0, 1);
  {
    // The script must be in place before the click, because its step acts while the dialog opened
    // by the click is up. Row 8 reads back as 0xFF0000, which is blue: a COLORREF keeps red in the
    // low byte.
    qv::dialogs::Script script({[](HWND dialog) {
      SendMessageW(GetDlgItem(dialog, 602), LB_SETCURSEL, 8, 0);
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    }});
    ClickAt(row, p.x, p.y);
  }
  EXPECT_EQ(Codes(), std::vector<WORD>{IBN_COLOR});
  EXPECT_EQ(SendMessageW(bar, IBM_GETCOLOR, 0, 0), 0xFF0000);
  Recorded().commands.clear();
  {
    qv::dialogs::Script script({[](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }});
    ClickAt(row, p.x, p.y);
  }
  EXPECT_TRUE(Recorded().commands.empty()) << "Cancel sends nothing";
}

// Enter turns the text into quarters and writes it back in standard form: "10,5" becomes 42, then
// "10,50".
TEST_F(IconBarTest, TypedSizesAreParsedShownAndChecked) {
  HWND bar = Bar();
  HWND size = GetDlgItem(bar, IBID_SIZE);
  TypeInto(size, u"10,5", VK_RETURN);
  EXPECT_EQ(Codes(), std::vector<WORD>{IBN_SIZE});
  EXPECT_EQ(FormatOf(bar).size, 42);
  EXPECT_EQ(Text(size), u"10,50");
  EXPECT_EQ(qv::msgbox::BeepCount(), beeps);
  // Both texts parse to 0; 130 points would be 520 quarters. A refusal beeps once, sends no code
  // and keeps the focus in the edit field, ready for correction.
  for (const char16_t* refused : {u"0", u"130"}) {
    Recorded().commands.clear();
    TypeInto(size, refused, VK_RETURN);
    EXPECT_TRUE(Recorded().commands.empty()) << "refused";
    EXPECT_EQ(GetFocus(), GetDlgItem(size, 1001));
  }
  EXPECT_EQ(qv::msgbox::BeepCount(), beeps + 2);
  TypeInto(size, u"12", VK_RETURN);  // a list item
  // The refused sizes left the record empty, so this single code belongs to "12".
  EXPECT_EQ(Codes(), std::vector<WORD>{IBN_SIZE});
  EXPECT_EQ(FormatOf(bar).size, 48);
  TypeInto(size, u"14", VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(GetDlgItem(bar, IBID_FACE), 1001)) << "Tab goes to the face box";
}

TEST_F(IconBarTest, ArrowingThroughFacesWaitsForEnter) {
  HWND bar = Bar();
  HWND face = GetDlgItem(bar, IBID_FACE);
  HWND edit = GetDlgItem(face, 1001);
  // CB_SETCURSEL raises no selection notice, so the record is still empty when the first key
  // arrives.
  SendMessageW(face, CB_SETCURSEL, 0, 0);
  SetFocus(edit);
  Pump();
  qv::user::KeyPress(VK_DOWN);
  Pump();
  qv::user::KeyPress(VK_DOWN);
  Pump();
  EXPECT_EQ(SendMessageW(face, CB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(Recorded().commands.empty()) << "no IBN_FACE while arrowing";
  // The name of row 2 is read from the list, so the test does not depend on which faces were
  // enumerated.
  WCHAR expected[LF_FACESIZE] = {};
  SendMessageW(face, CB_GETLBTEXT, 2, LPARAM(expected));
  qv::user::KeyPress(VK_RETURN);
  Pump();
  EXPECT_EQ(Codes(), std::vector<WORD>{IBN_FACE});
  EXPECT_EQ(std::u16string(FormatOf(bar).font.lfFaceName), expected);
}

TEST_F(IconBarTest, TypedFacesAreLookedUpExactly) {
  HWND bar = Bar();
  HWND face = GetDlgItem(bar, IBID_FACE), size = GetDlgItem(bar, IBID_SIZE);
  // The match includes letter case: "arial" selects no row, yet the format comes back as "Arial"
  // from the size row's description.
  struct Case {
    const char16_t* typed;
    bool listed;
    const char16_t* formatFace;  // the enumerated size row's description wins where there is one
  } cases[] = {
      {u"Small Fonts", true, u"Small Fonts"}, {u"Nowhere Sans", false, u"Nowhere Sans"}, {u"arial", false, u"Arial"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    Recorded().commands.clear();
    // Kept because an unknown face must not change the answer: once "Small Fonts" has made it 1,
    // the two names after it still give 1.
    LRESULT screenFontBefore = SendMessageW(bar, IBM_ISSCREENFONT, 0, 0);
    TypeInto(face, c.typed, VK_RETURN);
    EXPECT_EQ(Codes(), std::vector<WORD>{IBN_FACE}) << "typing itself sends nothing; Enter sends the face";
    EXPECT_EQ(SendMessageW(face, CB_GETCURSEL, 0, 0) >= 0, c.listed);
    EXPECT_EQ(Text(face), c.typed);
    EXPECT_EQ(std::u16string(FormatOf(bar).font.lfFaceName), c.formatFace);
    if (c.listed) EXPECT_EQ(SendMessageW(bar, IBM_ISSCREENFONT, 0, 0), 1) << "Small Fonts is a raster face";
    else EXPECT_EQ(SendMessageW(bar, IBM_ISSCREENFONT, 0, 0), screenFontBefore) << "unchanged for an unknown face";
  }
  Recorded().commands.clear();
  TypeInto(face, u"Arial", VK_TAB);
  EXPECT_EQ(Codes(), std::vector<WORD>{IBN_FACE});
  EXPECT_EQ(GetFocus(), GetDlgItem(size, 1001)) << "Tab goes on to the size box";
  // With the record cleared, the check shows that Escape, unlike Enter and Tab, sends no face even
  // though the text has changed.
  Recorded().commands.clear();
  TypeInto(face, u"Tahoma", VK_ESCAPE);
  EXPECT_TRUE(Recorded().commands.empty()) << "Escape only ends the arrowing";
}

TEST_F(IconBarTest, SetCharFormatShowsKnownAndUnknownFaces) {
  HWND bar = Bar();
  HWND face = GetDlgItem(bar, IBID_FACE), size = GetDlgItem(bar, IBID_SIZE);
  // Points are pixels times 72 divided by the dpi: at 96 dpi, 16 pixels are 12 points and 13 are
  // 9.75. A printerHeights of 1 means that the height is in printer pixels.
  struct Case {
    const char16_t* name;
    WPARAM printerHeights;
    LONG height;
    bool listed;
    LRESULT screenFont;
    const char16_t* sizeText;
  } cases[] = {
      {u"Arial", 0, -16, true, 0, u"12"},
      {u"Small Fonts", 0, -13, true, 1, u"9,75"},
      {u"Nowhere Sans", 0, -16, false, 1, u"12"},
      {u"Nowhere Sans", 1, -100, false, 0, u"12"},  // 100 printer pixels at 600 dpi
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // The size field stays 0, so the size text has to come from the height. The zeros also end the
    // face name, as the copy leaves out the terminator.
    CharFormat f{};
    f.font.lfHeight = c.height;
    std::char_traits<char16_t>::copy(f.font.lfFaceName, c.name, std::char_traits<char16_t>::length(c.name));
    SendMessageW(bar, IBM_SETCHARFORMAT, c.printerHeights, LPARAM(&f));
    EXPECT_EQ(Text(face), c.name);
    LRESULT selected = SendMessageW(face, CB_GETCURSEL, 0, 0);
    EXPECT_EQ(selected >= 0, c.listed);
    EXPECT_EQ(SendMessageW(bar, IBM_ISSCREENFONT, 0, 0), c.screenFont);
    EXPECT_EQ(Text(size), c.sizeText);
    EXPECT_EQ(std::u16string(FormatOf(bar).font.lfFaceName), c.name);
  }
  // The value is in quarters: 43 is 10.75 points.
  SendMessageW(bar, IBM_SETSIZETEXT, 43, 0);
  EXPECT_EQ(Text(size), u"10,75");
}

// The icon drawn for a face: which of the icon colours appear.
struct IconColours {
  bool navy = false, green = false, red = false;
};
// Sends the bar the same WM_DRAWITEM that an owner-drawn combo box causes, but with a memory
// bitmap as the target, so the row can be examined without opening the list.
IconColours DrawnIcon(HWND bar, const std::u16string& name) {
  HWND face = GetDlgItem(bar, IBID_FACE);
  LRESULT index = SendMessageW(face, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str()));
  EXPECT_GE(index, 0) << std::string(name.begin(), name.end());
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC, because a new memory DC is monochrome and would give a
  // bitmap without colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 160, 14);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  item.CtlID = IBID_FACE;
  item.itemID = UINT(index);
  item.hwndItem = face;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, 160, 14};
  SendMessageW(bar, WM_DRAWITEM, IBID_FACE, LPARAM(&item));
  IconColours seen;
  // Stopping at column 20 keeps the face name out of the search. The comparison is exact, so
  // blended shades do not count.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 20; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      seen.navy |= c == RGB(0, 0, 128);
      seen.green |= c == RGB(0, 128, 0);
      seen.red |= c == RGB(255, 0, 0);
    }
  // The bitmap has to leave the DC before it can be deleted, and the screen DC is released, not
  // deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return seen;
}

TEST_F(IconBarTest, FaceIconsByTypeAndTheIniChange) {
  HWND bar = Bar();
  HWND face = GetDlgItem(bar, IBID_FACE);
  // Compares row by row, because CB_FINDSTRINGEXACT on this list answers 0 for a missing face, the
  // same as for the first row.
  auto listed = [face](const std::u16string& name) {
    for (LRESULT i = 0, n = SendMessageW(face, CB_GETCOUNT, 0, 0); i < n; ++i) {
      WCHAR text[LF_FACESIZE] = {};
      SendMessageW(face, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
      if (name == text) return true;
    }
    return false;
  };
  EXPECT_FALSE(listed(u"Line Printer")) << "no device face by default";
  // The new face does not show by itself. The bar keeps its list until WM_WININICHANGE names the
  // "windows" section; another section name leaves the list alone.
  qv::gdi::SetPrinterDeviceFace(true);
  SendMessageW(bar, WM_WININICHANGE, 0, LPARAM(u"other"));
  EXPECT_FALSE(listed(u"Line Printer"));
  SendMessageW(bar, WM_WININICHANGE, 0, LPARAM(u"windows"));
  EXPECT_TRUE(listed(u"Line Printer")) << "the faces were enumerated again";
  EXPECT_EQ(SendMessageW(face, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Nowhere")), 0)
      << "the face list answers 0 for a face it does not have";
  IconColours trueType = DrawnIcon(bar, u"Arial"), raster = DrawnIcon(bar, u"Small Fonts"),
              device = DrawnIcon(bar, u"Line Printer");
  EXPECT_TRUE(trueType.navy && !trueType.green && !trueType.red);
  EXPECT_TRUE(raster.red && !raster.navy && !raster.green);
  EXPECT_TRUE(device.green && !device.navy && !device.red);
  WCHAR name[LF_FACESIZE] = {};
  LRESULT n = SendMessageW(face, CB_GETCOUNT, 0, 0);
  // Rows run from 0 to n - 1, so n is the first index out of range. LB_ERR has the same value as
  // CB_ERR, -1.
  EXPECT_EQ(SendMessageW(face, CB_GETLBTEXT, WPARAM(n), LPARAM(name)), LB_ERR) << "beyond the list";
  EXPECT_EQ(SendMessageW(face, CB_GETLBTEXTLEN, WPARAM(n - 1), 0), 15) << "Times New Roman, the last in order";
}

TEST_F(IconBarTest, FloatingBarTellsItsHost) {
  // A popup has no control id, so the id and the receiver of its commands come from the two
  // properties. The window is created hidden, which lets them be set before it is shown.
  HWND bar = CreateWindowExW(WS_EX_TOOLWINDOW, u"QV100IconBar", u"", WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 0, 0, 100,
                             40, parent, nullptr, nullptr, nullptr);
  bars.push_back(bar);
  SetPropW(bar, u"RTC_HostHWND", parent);
  SetPropW(bar, u"RTC_WindowID", HANDLE(INT_PTR(3240)));
  ShowWindow(bar, SW_SHOWNOACTIVATE);
  RECT box, client;
  GetWindowRect(bar, &box);
  GetClientRect(bar, &client);
  // By now the bar has placed itself and outgrown its first width of 100. The colour button ends
  // at 543 + 22 = 565, and 6 more follow.
  EXPECT_EQ(box.left, 20);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(client.right, 565 + 6);
  EXPECT_EQ(client.bottom, 32);
  HWND row = GetDlgItem(bar, IBID_ALIGN);
  POINT p = ButtonCentre(row, 3, 4);
  ClickAt(row, p.x, p.y);
  EXPECT_TRUE(Recorded().commands.empty()) << "a click into an inactive bar activates it and is eaten";
  ClickAt(row, p.x, p.y);
  ASSERT_FALSE(Recorded().commands.empty());
  const Command& c = Recorded().commands.back();
  EXPECT_EQ(c.id, 3240);
  EXPECT_EQ(c.code, IBN_ALIGNMENT);
  EXPECT_EQ(c.from, bar);
  WritePng(bar, "icon_bar_floating.png");
}

TEST_F(IconBarTest, TwoBarsShareOneSetOfBitmaps) {
  HWND first = Bar(0), second = Bar(40);
  RECT rowArea{0, 0, 86, 25};
  HWND row = GetDlgItem(second, IBID_STYLE);
  std::vector<COLORREF> before = Pixels(row, rowArea);
  DestroyWindow(first);
  // Forces a fresh paint, so that the comparison tests the bitmaps and not pixels left from before
  // the first bar went.
  InvalidateRect(row, nullptr, TRUE);
  EXPECT_EQ(Pixels(row, rowArea), before);
  EXPECT_EQ(Pixel(row, 11, 12), 0u) << "the bold image is drawn";
}

TEST_F(IconBarTest, WithoutItsDataTheBarDestroysItselfAndKeepsTheSharedBitmaps) {
  HWND first = Bar(0);
  // Allocation fails just while the second bar is created and is restored before the checks.
  // Creation then yields null, so there is no handle to add to bars.
  qv::memory::FailAllocations(0, 1);
  HWND failed = CreateWindowExW(0, u"QV100IconBar", u"", WS_CHILD | WS_VISIBLE, 0, 40, 620, 32, parent, nullptr,
                                nullptr, nullptr);
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(SendMessageW(first, IBM_GETALIGNMENT, 0, 0), 0);
  HWND row = GetDlgItem(first, IBID_STYLE);
  InvalidateRect(row, nullptr, TRUE);
  EXPECT_EQ(Pixel(row, 11, 12), 0u) << "the first bar's bitmaps are still there";
}

TEST_F(IconBarTest, DropDownsOpenWideAndCloseTogether) {
  HWND bar = Bar();
  HWND face = GetDlgItem(bar, IBID_FACE), size = GetDlgItem(bar, IBID_SIZE);
  SendMessageW(face, CB_SHOWDROPDOWN, TRUE, 0);
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless cbSize is set. It gives the list window, which at 160 is wider
  // than the 120 of its box.
  info.cbSize = sizeof info;
  GetComboBoxInfo(face, &info);
  RECT list;
  GetWindowRect(info.hwndList, &list);
  EXPECT_EQ(list.right - list.left, 160);
  EXPECT_EQ(list.bottom - list.top, 100);
  SendMessageW(size, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageW(bar, IBM_CLOSEDROPDOWNS, 0, 0);
  EXPECT_EQ(SendMessageW(face, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(size, CB_GETDROPPEDSTATE, 0, 0), 0);
}

TEST_F(IconBarTest, DoubleClickOnTheBackgroundAsksForTheFontDialog) {
  HWND bar = Bar();
  // x = 600 is past the last button, which ends at 565, and inside the bar's 620, so the point is
  // background.
  for (UINT message : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK})
    SendMessageW(bar, message, 0, MAKELPARAM(600, 10));
  EXPECT_EQ(Codes(), (std::vector<WORD>{IBN_FONTDIALOG, IBN_FONTDIALOG, IBN_FONTDIALOG}));
}

TEST_F(IconBarTest, PictureDockedWithPressedButtonsAndFilledBoxes) {
  HWND bar = Bar(10);
  SendMessageW(bar, IBM_SETSTYLE, kStyleBold | kStyleUnderline | kStyleRaised, 0);
  SendMessageW(bar, IBM_SETALIGNMENT, 2, 0);
  SendMessageW(bar, IBM_SETMARKS, 1, 0);
  SendMessageW(bar, IBM_SETTABTYPE, 2, 0);
  CharFormat f{};
  // The size is given in quarters here and lfHeight stays 0, the reverse of the test that sets
  // heights.
  f.size = 42;
  std::char_traits<char16_t>::copy(f.font.lfFaceName, u"Arial", 5);
  SendMessageW(bar, IBM_SETCHARFORMAT, 0, LPARAM(&f));
  WritePng(parent, "icon_bar_docked.png");
  EXPECT_EQ(Text(GetDlgItem(bar, IBID_SIZE)), u"10,50");
}

}  // namespace
}  // namespace richpane::control_test
