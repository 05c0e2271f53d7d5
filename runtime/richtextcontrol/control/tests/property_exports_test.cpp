/*
 * Drives the exported property accessors against a live container window and checks their effects
 * from outside. An accessor takes the window, a pointer to the value and a flag: 1 stores the
 * value, 0 reads the current one into it. A test typically stores through the accessor, then
 * compares what it reads back with the control record, the engine's answers to messages, or the
 * windows that now exist. The fixture builds a new container per test, so settings do not carry
 * over. The last two tests call plain functions for colour codes and file extensions and need no
 * window.
 */
#include "property_exports.h"

#include "container_fixture.h"
#include "qvgrid.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace richpane::control_test {
namespace {

// Fixture with one container built from the default parameters. The assertion in SetUp is fatal,
// so a container without a record ends the test before its body can dereference a null record.
class Accessors : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    params = Params();
    container = Create(&params);
    ASSERT_NE(Record(container), nullptr);
  }

  // The children of the container of one class.
  int ChildrenOfClass(const WCHAR* className) const {
    // The callback passed to EnumChildWindows must be a lambda without captures, so the wanted
    // name and the running count travel through its LPARAM.
    struct Count {
      const WCHAR* name;
      int n;
    } count{className, 0};
    // EnumChildWindows also descends into grandchildren, so a bar nested deeper inside the
    // container would be counted too.
    EnumChildWindows(
        container,
        [](HWND child, LPARAM p) {
          auto* c = reinterpret_cast<Count*>(p);
          WCHAR name[64];
          GetClassNameW(child, name, 64);
          if (std::u16string(name) == c->name) ++c->n;
          // Returning FALSE here would end the enumeration at the first child and make the count
          // too low.
          return TRUE;
        },
        LPARAM(&count));
    return count.n;
  }

  RtcCreateParams params{};
  HWND container = nullptr;
};

using LongAccessor = LONG(WINAPI*)(HWND, LONG*, LONG);

// Runs the accessors on two windows without a record: the plain host window and null. The usual
// answer is -1, but setting PictureFrame and reading UndoDepth answer 0, which is why the expected
// answer is part of the case.
TEST_F(Accessors, WithoutRecordEachAnswersMinusOneAndLeavesTheValue) {
  struct Case {
    const char* name;
    std::function<LONG(HWND, LONG*)> call;
    LONG answer;
  };
  // The two text accessors use this buffer instead of the LONG. DocumentName is asked to read into
  // it and Pointer to store from it, and the check after the loops shows that neither changed it.
  WCHAR text[8] = u"keep";
  const Case cases[] = {
      {"InputFieldBackColor",
       [](HWND w, LONG* v) { return RTC_Attr_InputFieldBackColor(w, reinterpret_cast<DWORD*>(v), 0); }, -1},
      {"BackColor", [](HWND w, LONG* v) { return RTC_Attr_BackColor(w, reinterpret_cast<DWORD*>(v), 1); }, -1},
      {"DocumentName", [&](HWND w, LONG*) { return RTC_Attr_DocumentName(w, text, 0); }, -1},
      {"Margin", [](HWND w, LONG* v) { return RTC_Attr_Margin(w, v, 1, 0); }, -1},
      {"Modified", [](HWND w, LONG* v) { return RTC_Attr_Modified(w, v, 0); }, -1},
      {"WordWrap", [](HWND w, LONG* v) { return RTC_Attr_WordWrap(w, v, 1); }, -1},
      {"PictureFrame set", [](HWND w, LONG* v) { return RTC_Attr_PictureFrame(w, v, 1); }, 0},
      {"InputFieldsVisible", [](HWND w, LONG* v) { return RTC_Attr_InputFieldsVisible(w, v, 0); }, -1},
      {"InputFieldNamesVisible", [](HWND w, LONG* v) { return RTC_Attr_InputFieldNamesVisible(w, v, 0); }, -1},
      {"Pointer", [&](HWND w, LONG*) { return RTC_Attr_Pointer(w, text, 1); }, -1},
      {"RulerBar", [](HWND w, LONG* v) { return RTC_Attr_RulerBar(w, v, 1); }, -1},
      {"ToolBar", [](HWND w, LONG* v) { return RTC_Attr_ToolBar(w, v, 0); }, -1},
      {"HeaderFooter", [](HWND w, LONG* v) { return RTC_Attr_HeaderFooter(w, v, 0); }, -1},
      {"UndoDepth", [](HWND w, LONG* v) { return RTC_Attr_UndoDepth(w, v, 0); }, 0},
      {"PopMenu", [](HWND w, LONG* v) { return RTC_Attr_PopMenu(w, v, 0); }, -1},
      {"ReadOnly", [](HWND w, LONG* v) { return RTC_Attr_ReadOnly(w, v, 1); }, -1},
      {"HScrollBar", [](HWND w, LONG* v) { return RTC_Attr_HScrollBar(w, v, 1); }, -1},
      {"VScrollBar", [](HWND w, LONG* v) { return RTC_Attr_VScrollBar(w, v, 0); }, -1},
      {"Unit", [](HWND w, LONG* v) { return RTC_Attr_Unit(w, v, 0); }, -1},
      {"TabBar", [](HWND w, LONG* v) { return SetTabBar(w, v, 1); }, -1},
  };
  for (HWND without : {host, HWND(nullptr)})
    for (const Case& c : cases) {
      // Set again for each call, so a write by one accessor cannot hide behind another's.
      LONG value = 77;
      EXPECT_EQ(c.call(without, &value), c.answer) << c.name;
      EXPECT_EQ(value, 77) << c.name;
    }
  EXPECT_EQ(std::u16string(text), u"keep");
  // Reading PictureFrame is the exception to the untouched value: even for a null window it writes
  // 0, so 5 becomes 0.
  LONG frame = 5;
  EXPECT_EQ(RTC_Attr_PictureFrame(nullptr, &frame, 0), 0);
  EXPECT_EQ(frame, 0);
}

// Margin indexes 1 to 4 mean right, left, top and bottom. Other indexes are accepted with answer 0
// but neither store nor read.
TEST_F(Accessors, MarginIndexesAddressThePrintMarginsOnly) {
  struct Case {
    LONG index;
    // A pointer to member lets one loop check four different fields. The fields are Unaligned,
    // hence the get() when they are compared.
    Unaligned<LONG> PrintSpec::*field;
  } cases[] = {{1, &PrintSpec::marginRight},
               {2, &PrintSpec::marginLeft},
               {3, &PrintSpec::marginTop},
               {4, &PrintSpec::marginBottom}};
  const LRESULT engineMargins = Engine(container, IWM_GETMARGINS);
  LONG value = 100;
  for (const Case& c : cases) {
    // Gives 111, 122, 133 and 144 in turn. With a different number per margin, an index wired to
    // the wrong field shows up.
    value += 11;
    EXPECT_EQ(RTC_Attr_Margin(container, &value, c.index, 1), 0);
    EXPECT_EQ((Record(container)->printSpec.*c.field).get(), value) << c.index;
    LONG read = 0;
    RTC_Attr_Margin(container, &read, c.index, 0);
    EXPECT_EQ(read, value) << c.index;
  }
  // Copy of the whole print record, compared byte by byte below, so that a store under a bad index
  // is noticed wherever it lands.
  const PrintSpec before = Record(container)->printSpec;
  for (LONG other : {0, 5, -1}) {
    // Serves both directions: the set call must not store 999 anywhere, and the read call must
    // leave it standing.
    LONG v = 999;
    EXPECT_EQ(RTC_Attr_Margin(container, &v, other, 1), 0);
    EXPECT_EQ(RTC_Attr_Margin(container, &v, other, 0), 0);
    EXPECT_EQ(v, 999) << other;
  }
  EXPECT_EQ(std::memcmp(&before, &Record(container)->printSpec, sizeof before), 0);
  EXPECT_EQ(Engine(container, IWM_GETMARGINS), engineMargins);  // the engine is not told
}

// The transparent colour is held without a brush but still reads back as the same code. Going on
// to a solid colour must create a brush, which shows that the null brush is not a lasting state.
TEST_F(Accessors, TransparentBackgroundHasNoBrushAndReadsBack) {
  DWORD value = kTransparentColor;
  EXPECT_EQ(RTC_Attr_BackColor(container, &value, 1), 0);
  EXPECT_EQ(Record(container)->backgroundBrush, nullptr);
  DWORD read = 0;
  RTC_Attr_BackColor(container, &read, 0);
  EXPECT_EQ(read, kTransparentColor);
  value = 0x00FF00;
  RTC_Attr_BackColor(container, &value, 1);
  EXPECT_NE(Record(container)->backgroundBrush, nullptr);
  RTC_Attr_BackColor(container, &read, 0);
  EXPECT_EQ(read, 0x00FF00u);
}

// Switching a bar on again must not create a second window, and switching it off again must be
// harmless. The three bars share one accessor signature, so one loop covers them.
TEST_F(Accessors, ABarSwitchedOnTwiceIsOneWindow) {
  struct Case {
    LongAccessor accessor;
    const WCHAR* className;
  } cases[] = {
      {RTC_Attr_RulerBar, u"QV100ToolsRuler"}, {RTC_Attr_ToolBar, u"QV100IconBar"}, {SetTabBar, u"QV100ToolsTab"}};
  for (const Case& c : cases) {
    LONG on = 1;
    EXPECT_EQ(c.accessor(container, &on, 1), 0);
    // A nonzero value other than 1 also means on. The read below gives 1, so the value passed in
    // is not what is kept.
    on = 7;
    EXPECT_EQ(c.accessor(container, &on, 1), 0);
    EXPECT_EQ(ChildrenOfClass(c.className), 1);
    LONG read = 0;
    c.accessor(container, &read, 0);
    EXPECT_EQ(read, 1);
    LONG off = 0;
    c.accessor(container, &off, 1);
    c.accessor(container, &off, 1);
    EXPECT_EQ(ChildrenOfClass(c.className), 0);
    c.accessor(container, &read, 0);
    EXPECT_EQ(read, 0);
  }
}

// Changing a scroll bar setting must alter the engine window's style and also its real frame. The
// style bits alone would not prove that, so the client area is measured before and after.
TEST_F(Accessors, ScrollBarsRebuildTheEnginesFrame) {
  HWND engine = Record(container)->engineWindow;
  // The first two rectangles must be taken before the bars go. The comparison relies on the
  // default parameters giving the engine both bars.
  RECT outer, withBars, without;
  GetWindowRect(engine, &outer);
  GetClientRect(engine, &withBars);
  LONG off = 0;
  EXPECT_EQ(RTC_Attr_VScrollBar(container, &off, 1), 0);
  EXPECT_EQ(RTC_Attr_HScrollBar(container, &off, 1), 0);
  const LONG_PTR style = GetWindowLongPtrW(engine, GWL_STYLE);
  EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), 0);
  // Taking the bars away must leave these other style bits as they were.
  EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | 0x300), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | 0x300);
  GetClientRect(engine, &without);
  EXPECT_GT(without.right, withBars.right);  // the frame lost its bars
  EXPECT_GT(without.bottom, withBars.bottom);
  RECT after;
  GetWindowRect(engine, &after);
  EXPECT_TRUE(EqualRect(&after, &outer));  // neither moved nor sized
  LONG on = 1;
  RTC_Attr_VScrollBar(container, &on, 1);
  // Only the vertical bar was switched on again, so the horizontal bit must stay clear: the two
  // settings are independent.
  EXPECT_EQ(GetWindowLongPtrW(engine, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL);
  LONG read = 0;
  RTC_Attr_VScrollBar(container, &read, 0);
  EXPECT_EQ(read, 1);
  // The variable still holds 1 from the previous read, so the 0 expected next must have been
  // written by this call.
  RTC_Attr_HScrollBar(container, &read, 0);
  EXPECT_EQ(read, 0);
}

// Switching a scroll bar rebuilds the engine's style, and style bit 0x800 of a control created
// with a header and footer has to survive that.
TEST_F(Accessors, HeaderFooterKeepsItsBitInTheRebuiltFrame) {
  RtcCreateParams p = Params();
  p.headerFooter = 1;
  HWND withHeader = Create(&p);
  LONG on = 1;
  RTC_Attr_HScrollBar(withHeader, &on, 1);
  EXPECT_EQ(GetWindowLongPtrW(Record(withHeader)->engineWindow, GWL_STYLE) & 0x800, 0x800);
  LONG read = 0;
  EXPECT_EQ(RTC_Attr_HeaderFooter(withHeader, &read, 0), 0);
  EXPECT_EQ(read, 1);
  LONG off = 0;
  RTC_Attr_HeaderFooter(withHeader, &off, 1);  // set changes nothing
  EXPECT_NE(Record(withHeader)->headerEditor, nullptr);
  // The fixture's own container was created without the option. The variable holds 1 at this
  // point, so the 0 is a real answer.
  RTC_Attr_HeaderFooter(container, &read, 0);
  EXPECT_EQ(read, 0);
}

// Stores a value, reads it back through the accessor and, where the engine has a matching query,
// asks the engine as well. The cases run on one container, so the later ones also work after
// ReadOnly has been switched on.
TEST_F(Accessors, SettingsRoundTripThroughTheEngineAndTheRecord) {
  struct Case {
    const char* name;
    LongAccessor accessor;
    LONG value;
    UINT engineGet;  // 0: kept in the record only
  } cases[] = {
      {"Modified", RTC_Attr_Modified, 1, IWM_GETMODIFIED},
      {"WordWrap", RTC_Attr_WordWrap, 0, IWM_GETWORDWRAP},
      {"InputFieldsVisible", RTC_Attr_InputFieldsVisible, 0, IWM_GETFIELDSVISIBLE},
      {"InputFieldNamesVisible", RTC_Attr_InputFieldNamesVisible, 1, IWM_GETFIELDNAMESVISIBLE},
      {"UndoDepth", RTC_Attr_UndoDepth, 3, IWM_GETUNDODEPTH},
      {"ReadOnly", RTC_Attr_ReadOnly, 1, IWM_GETREADONLY},
      {"Unit", RTC_Attr_Unit, 2540, IWM_GETUNIT},
      {"PopMenu", RTC_Attr_PopMenu, 0, 0},
  };
  for (const Case& c : cases) {
    LONG value = c.value;
    EXPECT_EQ(c.accessor(container, &value, 1), 0) << c.name;
    // Start value that matches none of the cases, so an accessor that answers 0 without writing is
    // caught.
    LONG read = -5;
    EXPECT_EQ(c.accessor(container, &read, 0), 0) << c.name;
    EXPECT_EQ(read, c.value) << c.name;
    if (c.engineGet) {
      EXPECT_EQ(Engine(container, c.engineGet), c.value) << c.name;
    }
  }
  EXPECT_EQ(Record(container)->readOnly, 1);
  EXPECT_EQ(Record(container)->popupMenuEnabled, 0);
}

// The unit messages the bars were sent, through a procedure put in front of theirs.
struct UnitSpy {
  static inline std::vector<std::pair<UINT, WPARAM>> seen;
  static inline WNDPROC ruler = nullptr, tabBar = nullptr;
  static LRESULT CALLBACK Ruler(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == RLM_SETUNIT) seen.push_back({m, wp});
    // Passing the message on keeps the bar working as usual while it is watched.
    return CallWindowProcW(ruler, w, m, wp, lp);
  }
  static LRESULT CALLBACK TabBar(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == TABM_SETUNIT) seen.push_back({m, wp});
    return CallWindowProcW(tabBar, w, m, wp, lp);
  }
};

// Both bars must exist before the unit is set, because the procedures are replaced through their
// window handles in the record.
TEST_F(Accessors, TheUnitReachesTheEngineAndTheBars) {
  LONG on = 1;
  RTC_Attr_RulerBar(container, &on, 1);
  SetTabBar(container, &on, 1);
  const RtcControlRecord* r = Record(container);
  // Static state outlives a test run, so leftovers from a repeated run have to go first.
  UnitSpy::seen.clear();
  UnitSpy::ruler = WNDPROC(SetWindowLongPtrW(r->rulerWindow, GWLP_WNDPROC, LONG_PTR(&UnitSpy::Ruler)));
  UnitSpy::tabBar = WNDPROC(SetWindowLongPtrW(r->tabBarWindow, GWLP_WNDPROC, LONG_PTR(&UnitSpy::TabBar)));
  LONG unit = 2540;
  EXPECT_EQ(RTC_Attr_Unit(container, &unit, 1), 0);
  // The comparison covers order and number too: the tab bar is told first, then the ruler, once
  // each.
  const std::vector<std::pair<UINT, WPARAM>> expected = {{TABM_SETUNIT, 2540}, {RLM_SETUNIT, 2540}};
  EXPECT_EQ(UnitSpy::seen, expected);
  EXPECT_EQ(Engine(container, IWM_GETUNIT), 2540);
}

// A hosted control hands the unit to its data object. A control that merely has a data object set
// must not.
TEST_F(Accessors, AHostedControlGivesTheUnitToItsObject) {
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  qv::grid::DataObject object;
  Record(hosted)->dataObject = &object;
  LONG unit = 2540;
  EXPECT_EQ(RTC_Attr_Unit(hosted, &unit, 1), 0);
  EXPECT_EQ(object.unit, 2540);
  SendMessageW(hosted, 3070, 3081, 1000);  // the unit setting takes the same way
  EXPECT_EQ(object.unit, 1000);
  Record(container)->dataObject = &object;  // shared, not hosted: the object is not told
  RTC_Attr_Unit(container, &unit, 1);
  // The container was given 2540, but the object still holds the 1000 from the message above.
  EXPECT_EQ(object.unit, 1000);
  // The object is a local of this test while the container lives until teardown, so the pointer
  // has to be taken out of the record. The hosted window is destroyed here for the same reason.
  Record(container)->dataObject = nullptr;
  DestroyWindow(hosted);
}

TEST_F(Accessors, InputFieldBackColorAlsoShowsTheFields) {
  // The fields are hidden first, so the visible state found at the end must come from setting the
  // colour.
  LONG hidden = 0;
  RTC_Attr_InputFieldsVisible(container, &hidden, 1);
  DWORD colour = 0x00FFFF;
  EXPECT_EQ(RTC_Attr_InputFieldBackColor(container, &colour, 1), 0);
  DWORD read = 0;
  RTC_Attr_InputFieldBackColor(container, &read, 0);
  EXPECT_EQ(read, 0x00FFFFu);
  EXPECT_EQ(Engine(container, IWM_GETFIELDSVISIBLE), 1);
}

TEST_F(Accessors, TextsAreKeptAsCopiesAndCopiedOut) {
  // Filled beforehand so that reading an unset name is seen to write an empty string instead of
  // leaving the buffer alone.
  WCHAR buffer[32] = u"stale";
  EXPECT_EQ(RTC_Attr_DocumentName(container, buffer, 0), 0);
  EXPECT_EQ(std::u16string(buffer), u"");  // none stored
  WCHAR name[] = u"Quarterly report";
  EXPECT_EQ(RTC_Attr_DocumentName(container, name, 1), 0);
  name[0] = u'X';  // the control keeps its own copy
  RTC_Attr_DocumentName(container, buffer, 0);
  EXPECT_EQ(std::u16string(buffer), u"Quarterly report");
  WCHAR again[] = u"Second";
  RTC_Attr_DocumentName(container, again, 1);
  EXPECT_EQ(std::u16string(Record(container)->printSpec.documentName.get()), u"Second");

  // The pointer name comes back in capitals, unlike the document name, which keeps its case.
  WCHAR pointer[] = u"ibeam!";
  EXPECT_EQ(RTC_Attr_Pointer(container, pointer, 1), 0);
  RTC_Attr_Pointer(container, buffer, 0);
  EXPECT_EQ(std::u16string(buffer), u"IBEAM!");
}

TEST(HostColors, FlagsIndexesAndPlainColours) {
  // The first four rows combine two flags and show which is tested first: 0x40000000, 0x02000000,
  // 0x10000000, 0x04000000, then 0x08000000. Under the last flag the low part is an index: 127
  // still asks for a system colour, while 128 to 131 and 200 give fixed colours. In 0x81345678 the
  // top byte 0x81 contains none of these flags, so 0x345678 remains.
  struct Case {
    DWORD code;
    COLORREF expected;
  } cases[] = {
      {0x40000000 | 0x02000000, GetSysColor(COLOR_WINDOW)},  // the flags are tested in order
      {0x02000000 | 0x10000000, GetSysColor(COLOR_WINDOWTEXT)},
      {0x10000000 | 0x04000000, GetSysColor(COLOR_APPWORKSPACE)},
      {0x04000000 | 0x08000000, GetSysColor(COLOR_BTNFACE)},
      {0x08000000 | 5, GetSysColor(5)},
      {0x08000000 | 127, GetSysColor(127)},
      {0x08000000 | 128, 0xFF0000},
      {0x08000000 | 129, 0x0000FF},
      {0x08000000 | 130, 0x800080},
      {0x08000000 | 131, 0x800080},
      {0x08000000 | 200, 0xFFFFFF},
      {0x81345678, 0x345678},                    // no flag: the low 24 bits
      {kTransparentColor | 0x123456, 0x123456},  // transparency is not kept
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHostColor(c.code), c.expected) << std::hex << c.code;
}

TEST(FileExtensions, TheLastDotsTextCutToThreeCharacters) {
  struct Case {
    const char16_t* name;
    const char16_t* extension;
    // The answer points just behind the last character copied. In "report.html" the extension
    // starts at 7 and three characters are taken, giving 10; "x.tx" starts at 2 and has two,
    // giving 4. Without a dot the answer is the start of the name.
    size_t after;  // where the answer points into the name
  } cases[] = {
      {u"report.html", u"htm", 10}, {u"a.b.rtf", u"rtf", 7}, {u"notes", u"", 0}, {u"end.", u"", 4}, {u"x.tx", u"tx", 4},
  };
  for (const Case& c : cases) {
    // Filled with z so that a result without its terminator would compare unequal.
    WCHAR out[8] = u"zzzzzzz";
    const WCHAR* answer = RTC_GetExtension(c.name, out);
    EXPECT_EQ(std::u16string(out), c.extension) << std::u16string(c.name).size();
    EXPECT_EQ(answer, c.name + c.after);
  }
}

}  // namespace
}  // namespace richpane::control_test
