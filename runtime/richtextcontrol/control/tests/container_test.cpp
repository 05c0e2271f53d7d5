// The QVRTC container: creation from the host's create parameters, its frame, events and commands.
#include "container_fixture.h"
#include "document_exports.h"
#include "data_binding.h"
#include "engine_events.h"
#include "qvgrid.h"
#include "input_fields.h"
#include "selection_exports.h"
#include "layout/downward.h"
#include "qvenv.h"
#include "qvgridpaint.h"
#include "qvbase_db.h"
#include "test_folders.h"
#include "win32/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace richpane::control_test {
namespace {

class Creation : public ContainerFixture {};

TEST_F(Creation, TheCreateParametersBecomeEngineSettingsAndRecordFields) {
  // Each parameter is paired with the engine query that reads it back. A new container is made for
  // every value, so a setting left over from the case before cannot pass for the right one.
  struct Case {
    LONG RtcCreateParams::*field;
    UINT get;
  } cases[] = {{&RtcCreateParams::wordWrap, IWM_GETWORDWRAP},
               {&RtcCreateParams::tabsVisible, IWM_GETTABSVISIBLE},
               {&RtcCreateParams::returnsVisible, IWM_GETRETURNSVISIBLE},
               {&RtcCreateParams::spacesVisible, IWM_GETSPACESVISIBLE},
               {&RtcCreateParams::fieldNamesVisible, IWM_GETFIELDNAMESVISIBLE},
               {&RtcCreateParams::modified, IWM_GETMODIFIED}};
  for (LONG value : {0, 1}) {
    for (const Case& c : cases) {
      RtcCreateParams p = Params();
      p.*c.field = value;
      HWND container = Create(&p);
      // Fatal on purpose: Engine goes through the record and would follow a null pointer.
      ASSERT_NE(Record(container), nullptr);
      EXPECT_EQ(Engine(container, c.get) != 0, value != 0) << c.get << " " << value;
      DestroyWindow(container);
    }
  }
  RtcCreateParams p = Params();
  // These parameters end up in the control record and not in an engine setting, so they are read
  // from its fields.
  p.popupMenu = 1;
  p.displayOnly = 1;
  p.fixedTextWidth = 1;
  p.hosted = 1;
  HWND container = Create(&p);
  const RtcControlRecord* r = Record(container);
  EXPECT_EQ(r->popupMenuEnabled, 1);
  EXPECT_EQ(r->readOnly, 1);
  EXPECT_EQ(r->fixedTextWidth, 1);
  EXPECT_EQ(r->hosted, 1);
  EXPECT_EQ(r->hScrollBar, 1);
  EXPECT_EQ(r->libraryInstance, LibraryInstance());
  EXPECT_NE(r->contextMenu, nullptr);
  EXPECT_EQ(GetMenuItemCount(r->contextMenu), 13);
  EXPECT_EQ(GetMenuItemID(r->contextMenu, 12), 307u);
  EXPECT_EQ(std::u16string(r->pointerName.get()), u"ARROW!");
  EXPECT_EQ(Engine(container, IWM_GETUNIT), 1000);
  EXPECT_EQ(Engine(container, IWM_GETUNDODEPTH), 10);
  const auto* state = static_cast<const FindReplaceState*>(r->findReplace.get());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->container, container);
  EXPECT_EQ(r->inputFields->capacity, 32);
  // Ids are handed out from lastId + 1, so 9 in an empty table makes 10 the first id of an added
  // field.
  EXPECT_EQ(r->inputFields->lastId, 9);
  EXPECT_EQ(GetDlgCtrlID(r->engineWindow), 3232);
  EXPECT_EQ(GetPropW(r->engineWindow, u"RTC_WindowID"), HANDLE(3232));
  EXPECT_TRUE(GetWindowLongW(r->engineWindow, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(Creation, InputFieldsAreShownWhateverTheParametersSay) {
  RtcCreateParams p = Params();
  p.fieldsVisible = 0;
  // With the 0x08000000 bit set the value is a code to be decoded and not a colour: 129 stands for
  // 0x0000FF here, and 128 gives 0xFF0000 in the transparency test.
  p.fieldBackColor = 0x08000000 | 129;
  HWND container = Create(&p);
  EXPECT_EQ(Engine(container, IWM_GETFIELDSVISIBLE), 1);
  EXPECT_EQ(p.fieldBackColor, 0x0000FFu);  // written back decoded
  EXPECT_EQ(Engine(container, IWM_GETFIELDBACKCOLOR), 0x0000FF);
}

TEST_F(Creation, BarsAreStackedAndTheEngineIsOnePixelTallerThanTheRest) {
  // The tool bar takes 32 pixels, the ruler and the tab bar 16 each. With all three the engine
  // starts at 32 + 16 + 16 = 64 and is 300 - 64 + 1 = 237 high. A floating tool bar takes no room,
  // so the ruler alone gives 16.
  struct Case {
    LONG toolBar, rulerBar, tabBar, editControlMode;
    int engineTop;
  } cases[] = {{0, 0, 0, 0, 0},  {1, 0, 0, 0, 32}, {1, 1, 0, 0, 48}, {1, 1, 1, 0, 64},
               {0, 1, 1, 0, 32}, {0, 1, 0, 1, 16}};  // edit-control mode: the tool bar floats, the ruler is on top
  for (const Case& c : cases) {
    RtcCreateParams p = Params();
    p.toolBar = c.toolBar;
    p.rulerBar = c.rulerBar;
    p.tabBar = c.tabBar;
    p.editControlMode = c.editControlMode;
    HWND container = Create(&p, 400, 300);
    const RtcControlRecord* r = Record(container);
    RECT engine = ChildRect(container, r->engineWindow);
    EXPECT_EQ(engine.top, c.engineTop) << c.engineTop;
    EXPECT_EQ(engine.bottom - engine.top, 300 - c.engineTop + 1);
    EXPECT_EQ(engine.right - engine.left, 400);
    if (c.rulerBar) {
      // The ruler lies below the tool bar only if that one is docked; otherwise it begins at the
      // container's upper edge.
      EXPECT_EQ(ChildRect(container, r->rulerWindow).top, c.toolBar && !c.editControlMode ? 32 : 0);
    }
    EXPECT_EQ(r->rulerWindow != nullptr, c.rulerBar != 0);
    EXPECT_EQ(r->tabBarWindow != nullptr, c.tabBar != 0);
    // Edit-control mode creates a tool bar even where the toolBar parameter is 0.
    EXPECT_EQ(r->toolBarWindow != nullptr, c.toolBar || c.editControlMode);
    DestroyWindow(container);
  }
}

// The tool bar's face and size boxes show the caret's format from the start and follow it as
// text is typed and the caret's font is set.
TEST_F(Creation, TheToolBarsFontBoxesShowTheCaretsFormat) {
  RtcCreateParams p = Params();
  p.toolBar = 1;
  HWND container = Create(&p);
  HWND bar = Record(container)->toolBarWindow;
  ASSERT_NE(bar, nullptr);
  // Reads what the box displays, to be compared with the format the engine reports for the caret
  // through the other lambda. The two together show that bar and engine agree.
  auto shown = [&](int id) {
    WCHAR text[64] = {};
    GetWindowTextW(GetDlgItem(bar, id), text, 64);
    return std::u16string(text);
  };
  auto caret = [&] {
    CharFormat format{};
    Engine(container, IWM_GETFONTDESC, 0xFFFF, LPARAM(&format));
    return format;
  };
  const CharFormat first = caret();
  ASSERT_NE(first.font.lfFaceName[0], 0);
  EXPECT_EQ(shown(IBID_FACE), std::u16string(first.font.lfFaceName));
  EXPECT_EQ(shown(IBID_SIZE), FormatSizeText(first.size));
  TypeText(container, u"abc");
  EXPECT_EQ(shown(IBID_FACE), std::u16string(first.font.lfFaceName));
  EXPECT_EQ(shown(IBID_SIZE), FormatSizeText(first.size));
  // There is no selection, so face and size apply to the caret. The size is given in points, 14,
  // while CharFormat::size counts quarter points; FormatSizeText turns such a size into the box's
  // text.
  SendMessageW(container, 3070, 3154, LPARAM(u"Courier New"));
  SendMessageW(container, 3070, 3152, 14);
  EXPECT_EQ(std::u16string(caret().font.lfFaceName), u"Courier New");
  EXPECT_EQ(shown(IBID_FACE), u"Courier New");
  EXPECT_EQ(shown(IBID_SIZE), u"14");
  DestroyWindow(container);
}

TEST_F(Creation, EditControlModeFloatsTheToolBarOwnedByTheContainer) {
  RtcCreateParams p = Params();
  p.editControlMode = 1;
  HWND container = Create(&p);
  const RtcControlRecord* r = Record(container);
  ASSERT_NE(r->toolBarWindow, nullptr);
  EXPECT_FALSE(GetWindowLongW(r->toolBarWindow, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetWindow(r->toolBarWindow, GW_OWNER), host);  // a child's top-level window owns a popup
  EXPECT_EQ(GetPropW(r->toolBarWindow, u"RTC_WindowID"), HANDLE(3240));
  EXPECT_EQ(GetPropW(r->toolBarWindow, u"RTC_HostHWND"), container);
  HWND bar = r->toolBarWindow;
  // The bar's owner is the host, which lives on, so Windows does not remove the bar together with
  // the container. The container has to destroy it itself.
  DestroyWindow(container);
  EXPECT_FALSE(IsWindow(bar));
}

TEST_F(Creation, AnUnknownUnitFollowsTheProfileAndIsWrittenBack) {
  qv::test::TempFolder folder;
  // The profile entries are written under an override that names a file in the temporary folder.
  // TearDown clears it together with the other overrides.
  qv::settings::Override("ProfileFile", folder.At("rtc_win.ini"));
  struct Case {
    const WCHAR* measure;
    LONG unit;
  } cases[] = {{u"0", 2540}, {u"1", 1000}, {u"2", 2540}};
  // The unit 1440 is not one the container accepts, so iMeasure decides: "1", the US system, gives
  // 1000 and "0", metric, gives 2540. The value "2", which is neither, is treated like metric.
  for (const Case& c : cases) {
    WriteProfileStringW(u"intl", u"iMeasure", c.measure);
    RtcCreateParams p = Params();
    p.unit = 1440;
    p.rulerBar = 1;
    HWND container = Create(&p);
    EXPECT_EQ(p.unit, c.unit);
    EXPECT_EQ(Engine(container, IWM_GETUNIT), c.unit);
    DestroyWindow(container);
  }
}

TEST_F(Creation, HostedAndDesignModeKeepAZeroPrintSpec) {
  // The plain container comes first to show that these margins and the name do reach the print
  // spec. The zeros found below are then due to the mode and not to parameters that were never
  // passed on.
  RtcCreateParams plain = Params();
  plain.leftMargin = 11;
  plain.rightMargin = 22;
  plain.topMargin = 33;
  plain.bottomMargin = 44;
  plain.documentName = u"Letter";
  HWND container = Create(&plain);
  const PrintSpec& printSettings = Record(container)->printSpec;
  EXPECT_EQ(printSettings.copies.get(), 1);
  EXPECT_EQ(printSettings.collate.get(), 1);
  EXPECT_EQ(printSettings.marginLeft.get(), 11);
  EXPECT_EQ(printSettings.marginRight.get(), 22);
  EXPECT_EQ(printSettings.marginTop.get(), 33);
  EXPECT_EQ(printSettings.marginBottom.get(), 44);
  EXPECT_EQ(std::u16string(printSettings.documentName.get()), u"Letter");
  DestroyWindow(container);

  // A painter context that is not null is what selects design mode. With qvgridpaint.dll refused
  // no painter callback is found, so this short context of two null pointers is not handed to one.
  void* painter[2] = {};
  qv::settings::Override("RefusedLibraries", "qvgridpaint.dll");
  for (int hosted : {1, 0}) {
    RtcCreateParams p = plain;
    p.hosted = hosted;
    // The context is left out in the hosted round, so each of the two modes has to keep the print
    // spec empty by itself.
    p.painterContext = hosted ? nullptr : painter;
    container = Create(&p);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&Record(container)->printSpec);
    // Counting zero bytes covers the whole structure at once, the document name's pointer and the
    // copies and collate defaults of 1 included.
    EXPECT_EQ(std::count(bytes, bytes + sizeof(PrintSpec), 0), LONG(sizeof(PrintSpec))) << hosted;
    DestroyWindow(container);
  }
}

TEST_F(Creation, TransparencyAsTheOnlyFlagReachesTheAccessorUnchanged) {
  // The transparency flag 0x20000000 is stored as it is and gets no brush. The other two are
  // stored as plain colours with a brush, the last one after decoding. The engine's query is
  // answered with the flag bit alone, so with 0x20000000 for the first case and 0 for the others.
  struct Case {
    DWORD code, stored;
    bool brush;
  } cases[] = {{0x20000000, 0x20000000, false}, {0x00123456, 0x123456, true}, {0x08000000 | 128, 0xFF0000, true}};
  for (const Case& c : cases) {
    RtcCreateParams p = Params();
    p.backColor = c.code;
    HWND container = Create(&p);
    EXPECT_EQ(Record(container)->backColor, c.stored) << c.code;
    EXPECT_EQ(Record(container)->backgroundBrush != nullptr, c.brush);
    EXPECT_EQ(Notify(container, IWN_QUERYTRANSPARENT), LRESULT(c.stored & 0x20000000));
    DestroyWindow(container);
  }
}

TEST_F(Creation, DestructionLeavesNoPropertyPoolOrWindow) {
  RtcCreateParams p = Params();
  p.toolBar = p.rulerBar = p.tabBar = p.headerFooter = 1;
  p.pointerName = u"cross!";
  HWND container = Create(&p);
  const RtcControlRecord* r = Record(container);
  ASSERT_NE(r, nullptr);
  // The handles are copied now because the record is gone after WM_DESTROY, and r must not be used
  // from then on.
  HWND children[] = {r->engineWindow, r->toolBarWindow, r->rulerWindow, r->tabBarWindow, r->headerEditor};
  // Each container with a record has one pool of its own, hence exactly one more than before.
  EXPECT_EQ(qv::host::LivePools(), pools + 1);
  // The message is sent by hand so that the window itself survives and can be asked afterwards.
  // DestroyWindow at the end sends WM_DESTROY a second time, which must then cope with the missing
  // record.
  SendMessageW(container, WM_DESTROY, 0, 0);
  EXPECT_EQ(GetPropW(container, u"RTC"), nullptr);
  EXPECT_EQ(qv::host::LivePools(), pools);
  for (HWND child : children) EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(SendMessageW(container, EM_LINELENGTH, 0, 0), -1);  // answers as one without record
  DestroyWindow(container);
}

TEST_F(Creation, EachFailedAllocationLeavesAContainerWithoutRecordAndNothingAllocated) {
  // The failing allocation moves one step further in each round: 0 fails the first one, 1 the
  // second, and so on. A round may end with a complete record if its failure was not one that
  // creation depends on, so the checks for a missing record are conditional, while the pool count
  // must be right in every round.
  for (unsigned long after = 0; after < 12; ++after) {
    qv::host::FailAllocations(after, 1);
    RtcCreateParams p = Params();
    HWND container = Create(&p);
    // Failing is switched off before anything is checked, so that the checks and the destruction
    // run with working allocations.
    qv::host::FailAllocations(0, 0);
    ASSERT_TRUE(IsWindow(container));
    const RtcControlRecord* r = Record(container);
    if (!r) {
      EXPECT_EQ(GetPropW(container, u"RTC"), nullptr) << after;
      EXPECT_EQ(qv::host::LivePools(), pools) << after;
      EXPECT_EQ(SendMessageW(container, EM_GETLINECOUNT, 0, 0), 0);
    }
    DestroyWindow(container);
    EXPECT_EQ(qv::host::LivePools(), pools) << after;
  }
  // The same sweep for the other allocator. Here it is left open whether a record exists; only the
  // pool must be gone after destruction.
  for (unsigned long after = 0; after < 3; ++after) {
    qv::memory::FailAllocations(after, 1);
    RtcCreateParams p = Params();
    HWND container = Create(&p);
    qv::memory::FailAllocations(0, 0);
    DestroyWindow(container);
    EXPECT_EQ(qv::host::LivePools(), pools) << after;
  }
}

// Gives each test a plain container without bars. No test needs to destroy it: as a child of the
// host it goes with it in the base class's TearDown.
class Frame : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    RtcCreateParams p = Params();
    container = Create(&p);
    // A fatal failure in SetUp keeps the test body from running, so the tests built on this class
    // can use the record without a check.
    ASSERT_NE(Record(container), nullptr);
  }
  HWND container = nullptr;
};

TEST_F(Frame, GetTextGivesTheSelectionBoundedByTheBuffer) {
  TypeText(container, u"hello world");
  SendMessageW(container, EM_SETSEL, 0, MAKELPARAM(0, 0));
  ContainerFixture::Engine(container, IWM_SELECTALL);
  // The size counts the terminating zero: 6 leaves room for "hello" and 1 for an empty string. The
  // message answers 0 in all these cases, so a caller cannot learn the length from it.
  struct Case {
    WPARAM size;
    std::u16string text;
  } cases[] = {{64, u"hello world"}, {6, u"hello"}, {1, u""}};
  for (const Case& c : cases) {
    WCHAR buffer[64];
    // Filled with a visible character, so that a text without its terminator would show up in the
    // comparison.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(SendMessageW(container, WM_GETTEXT, c.size, LPARAM(buffer)), 0);
    EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
  }
  // A size of 0 leaves no room even for the terminator, so nothing may be written.
  WCHAR untouched[2] = {u'#', 0};
  SendMessageW(container, WM_GETTEXT, 0, LPARAM(untouched));
  EXPECT_EQ(untouched[0], u'#');
}

TEST_F(Frame, EditMessagesDescribeTheCaretLine) {
  TypeText(container, u"first");
  qv::user::KeyPress(VK_RETURN);
  Pump();
  TypeText(container, u"second line");
  EXPECT_EQ(SendMessageW(container, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(container, EM_LINELENGTH, 0, 0), 11);
  EXPECT_EQ(SendMessageW(container, EM_LINELENGTH, 99, 0), 11);  // wParam is not used
  EXPECT_EQ(SendMessageW(container, EM_LINEFROMCHAR, 0, 0), 1);
  WCHAR line[32] = {};
  // By the rule of EM_GETLINE the first word of the buffer holds its size in characters on entry.
  // The text then overwrites it, so it has to be set before each call.
  line[0] = 32;
  EXPECT_EQ(SendMessageW(container, EM_GETLINE, 0, LPARAM(line)), 11);
  EXPECT_EQ(std::u16string(line), u"second line");
  WCHAR small[32];
  std::fill(std::begin(small), std::end(small), u'#');
  small[0] = 4;  // an edit control's count: the copy stays inside it
  // With a size of 4 three characters are copied, and the element at index 4, the first one beyond
  // the stated size, keeps its mark.
  EXPECT_EQ(SendMessageW(container, EM_GETLINE, 0, LPARAM(small)), 3);
  EXPECT_EQ(small[4], u'#');
  EXPECT_EQ(std::u16string(small, 3), u"sec");
}

TEST_F(Frame, GetSelAnswersTheLengthsLowWordInTheHighWord) {
  // Seven pieces of 10000 characters make a text longer than a word can hold. A length of exactly
  // 70000 would have the low word 70000 - 65536 = 4464, which is expected in the high word, with 0
  // in the low word. The expectation is built from the measured length, so it does not depend on
  // how the end of the text is counted.
  std::u16string text(70000 / 7, u'a');
  for (int i = 0; i < 7; ++i) SendMessageW(container, EM_REPLACESEL, 0, LPARAM(text.c_str()));
  ContainerFixture::Engine(container, IWM_SELECTALL);
  const LONG length = RTC_SelectedLength(container);
  ASSERT_GT(length, 65535);
  EXPECT_EQ(DWORD(SendMessageW(container, EM_GETSEL, 0, 0)), DWORD(WORD(length)) << 16);
}

TEST_F(Frame, WithoutRecordTheMessagesAnswerNeutrally) {
  // Two ways to a window without record: this one gets no create parameters at all, the other gets
  // them but its first allocation fails. Both must behave alike.
  HWND bare = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
  RtcCreateParams p = Params();
  qv::host::FailAllocations(0, 1);
  HWND failed = Create(&p);
  qv::host::FailAllocations(0, 0);
  for (HWND w : {bare, failed}) {
    EXPECT_EQ(RTC_UtilGetProp(w), nullptr);
    EXPECT_EQ(SendMessageW(w, EM_LINELENGTH, 0, 0), -1);
    EXPECT_EQ(SendMessageW(w, EM_GETLINECOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_SIZE, 0, MAKELPARAM(5, 5)), 0);
    EXPECT_EQ(SendMessageW(w, 3171, 0, 0), 0);  // the version needs a record too
    EXPECT_EQ(RTC_SelectedLength(w), -1);
    EXPECT_EQ(RTC_PasteRTF(w, u"{\\rtf1 x}", 0, 0), 0);
  }
  // Starts at zero, so the 32767 can only come from the container. This message is answered
  // without a record, unlike those above.
  MINMAXINFO info{};
  SendMessageW(failed, WM_GETMINMAXINFO, 0, LPARAM(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, 32767);
  EXPECT_EQ(info.ptMaxTrackSize.y, 32767);
  DestroyWindow(failed);
  DestroyWindow(bare);
}

TEST_F(Frame, SizingKeepsTheLayoutAndTheTextWidth) {
  MoveWindow(container, 10, 10, 300, 200, TRUE);
  RECT engine = ChildRect(container, Record(container)->engineWindow);
  EXPECT_EQ(engine.right - engine.left, 300);
  // One pixel more than the container's 200, the same rule as at creation. No bar takes anything
  // away here.
  EXPECT_EQ(engine.bottom - engine.top, 201);
}

class Events : public Frame {};

TEST_F(Events, EngineNotificationsBecomeHostEvents) {
  // The detail is what slot 0 holds during the send; for errors it tells the host which one
  // occurred. Several engine codes can share an event: the middle button is reported as the left
  // one. Rows with event 0 must not reach the host at all.
  struct Case {
    WORD engine;
    WORD event;  // 0: no event
    ULONG_PTR detail;
  } cases[] = {{IWN_NOMEMORY, RTCN_ERROR, 1},
               {IWN_NOSELECTION, RTCN_ERROR, 3},
               {IWN_NOTADOCUMENT, 0, 0},
               {IWN_IMPORTFAILED, RTCN_ERROR, 5},
               {IWN_OUTOFMEMORY, RTCN_ERROR, 6},
               {IWN_WRITEERROR, RTCN_ERROR, 9},
               {IWN_INITFAILED, RTCN_ERROR, 10},
               {IWN_SWAPDELETEFAILED, RTCN_ERROR, 11},
               {IWN_SWAPCREATEFAILED, RTCN_ERROR, 12},
               {IWN_SWAPWRITEERROR, RTCN_ERROR, 13},
               {IWN_CONVERTERERROR, RTCN_ERROR, 8},
               {IWN_VERSIONTOONEW, 0, 0},
               {IWN_FONTERROR, RTCN_ERROR, 4},
               {IWN_PRINTERERROR, RTCN_ERROR, 7},
               {IWN_FILEINUSE, RTCN_ERROR, 14},
               {IWN_LOWRESOURCES, RTCN_ERROR, 2},
               {IWN_TEXTDBLCLK, RTCN_TEXTDOUBLECLICKED, 0},
               {IWN_KILLFOCUS, RTCN_LOSEFOCUS, 0},
               {IWN_SETFOCUS, RTCN_GETFOCUS, 0},
               {IWN_VSCROLLED, RTCN_VSCROLLED, 0},
               {IWN_HSCROLLED, RTCN_HSCROLLED, 0},
               {IWN_QUERYOVERWRITE, RTCN_FILEEXISTS, 0},
               {IWN_LBUTTONDOWN, RTCN_LBUTTONDOWN, 0},
               {IWN_MBUTTONDOWN, RTCN_LBUTTONDOWN, 0},
               {IWN_LBUTTONUP, RTCN_LBUTTONUP, 0},
               {IWN_MBUTTONUP, RTCN_LBUTTONUP, 0},
               {IWN_RBUTTONUP, RTCN_RBUTTONUP, 0},
               {IWN_RBUTTONDOWN, RTCN_RBUTTONDOWN, 0},
               {IWN_MOUSEMOVE, RTCN_MOUSEMOVE, 0},
               {IWN_PICTUREDBLCLK, RTCN_PICTUREDOUBLECLICKED, 0},
               {IWN_MODIFIED, RTCN_MODIFIED, 0},
               {IWN_FORMATCHANGED, 0, 0},
               {IWN_FIELDDBLCLK, RTCN_FIELDDOUBLECLICKED, 0},
               {IWN_CARETPOSITION, 0, 0}};
  for (const Case& c : cases) {
    // A new log for each case, so that the count of one event below refers to this notification
    // only.
    Host() = HostLog{};
    Notify(container, c.engine);
    if (!c.event) {
      EXPECT_TRUE(Host().events.empty()) << c.engine;
      continue;
    }
    ASSERT_EQ(Host().events.size(), 1u) << c.engine;
    EXPECT_EQ(Host().events[0].code, c.event) << c.engine;
    EXPECT_EQ(Host().events[0].id, 77);
    EXPECT_EQ(Host().events[0].slot0, c.detail) << c.engine;
    const BYTE* slots = reinterpret_cast<const BYTE*>(&Record(container)->eventArgs);
    // The arguments are valid only during the send. A host that needs them later must copy them in
    // its handler, as HostProc does.
    EXPECT_EQ(std::count(slots, slots + 48, 0), 48) << c.engine;  // zero again after the send
  }
}

TEST_F(Events, AnswersGoBackToTheEngine) {
  // For the text limit the host's 0 becomes a 1 for the engine, whereas the answer about an
  // existing file is passed on as given.
  Host().answers[RTCN_TEXTLIMIT] = 0;
  EXPECT_EQ(Notify(container, IWN_TEXTLIMIT), 1);
  ASSERT_EQ(Host().events.size(), 1u);
  EXPECT_EQ(Host().events[0].code, RTCN_TEXTLIMIT);
  Host().answers[RTCN_FILEEXISTS] = 1;
  EXPECT_EQ(Notify(container, IWN_QUERYOVERWRITE), 1);
  // The remaining queries are settled without a scripted host answer: the blend level is read from
  // the record, and the page-down notification leaves a flag there.
  EXPECT_EQ(Notify(container, IWN_QUERYFIELDVALUE), 1);
  Record(container)->blendLevel = 7;
  EXPECT_EQ(Notify(container, IWN_QUERYBLENDLEVEL), 7);
  Notify(container, IWN_PAGEDOWNATEND);
  EXPECT_EQ(Record(container)->rowEndReached, 1);
}

TEST_F(Events, EditControlModeDropsTheButtonDownEventsAndAddsFormatChanges) {
  RtcCreateParams p = Params();
  p.editControlMode = 1;
  HWND edit = Create(&p);
  // Four notifications make two events. Both button-down codes are dropped, the format change,
  // silent in an ordinary container, is reported, and the button-up event stays as it was.
  for (WORD code : {IWN_LBUTTONDOWN, IWN_RBUTTONDOWN, IWN_FORMATCHANGED, IWN_LBUTTONUP}) Notify(edit, code);
  ASSERT_EQ(Host().events.size(), 2u);
  EXPECT_EQ(Host().events[0].code, RTCN_FORMATCHANGED);
  EXPECT_EQ(Host().events[1].code, RTCN_LBUTTONUP);
  DestroyWindow(edit);
}

TEST_F(Events, HostedControlsSendNoHostEventsButTheTextLimit) {
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  // A selection of errors, focus, mouse and text notifications. In a hosted control such events go
  // to the data object if there is one, and the host window hears of the text limit only.
  for (WORD code : {IWN_NOMEMORY, IWN_TEXTDBLCLK, IWN_SETFOCUS, IWN_MODIFIED, IWN_MOUSEMOVE, IWN_TEXTLIMIT})
    Notify(hosted, code);
  ASSERT_EQ(Host().events.size(), 1u);
  EXPECT_EQ(Host().events[0].code, RTCN_TEXTLIMIT);
  DestroyWindow(hosted);
}

TEST_F(Events, TheKeyEventCarriesKeyAndModifiersAndASwallowedKeyRunsNoShortcut) {
  TypeText(container, u"abc");
  ContainerFixture::Engine(container, IWM_SELECTALL);
  qv::user::SetKeyDown(VK_CONTROL, true);
  // An answer of 1 means that the host has dealt with the key. Ctrl+B then leaves style bit 0x01
  // clear, and with the answer 0 the same key sets it.
  Host().answers[RTCN_KEY] = 1;
  SendMessageW(Record(container)->engineWindow, WM_KEYDOWN, 'B', 0);
  ASSERT_FALSE(Host().events.empty());
  // This refers into the event list, which the next send may reallocate, so all checks on it come
  // before the second key.
  const HostEvent& key = Host().events.back();
  EXPECT_EQ(key.code, RTCN_KEY);
  EXPECT_EQ(key.slot0, ULONG_PTR('B'));
  // Modifier value with only Ctrl held down.
  EXPECT_EQ(key.slot1, 2u);
  EXPECT_EQ(Engine(container, IWM_GETTEXTSTYLE) & 1, 0);
  Host().answers[RTCN_KEY] = 0;
  SendMessageW(Record(container)->engineWindow, WM_KEYDOWN, 'B', 0);
  EXPECT_EQ(Engine(container, IWM_GETTEXTSTYLE) & 1, 1);
  qv::user::SetKeyDown(VK_CONTROL, false);
}

TEST_F(Events, CtrlShortcutsChangeTheEngine) {
  TypeText(container, u"abc");
  ContainerFixture::Engine(container, IWM_SELECTALL);
  qv::user::SetKeyDown(VK_CONTROL, true);
  // The cases build on each other because the selection stays the same: the second 'I' takes off
  // what the first one put on. The plus key works on the two bits 0x30 as a group: with Shift it
  // sets 0x20, without it replaces that by 0x10, and a repeat clears both. Changing the order
  // would change the expected values.
  struct Case {
    UINT key;
    bool shift;
    UINT get;
    LRESULT mask, expected;
  } cases[] = {{'I', false, IWM_GETTEXTSTYLE, 0x04, 0x04},        {'U', false, IWM_GETTEXTSTYLE, 0x02, 0x02},
               {'K', false, IWM_GETTEXTSTYLE, 0x08, 0x08},        {'I', false, IWM_GETTEXTSTYLE, 0x04, 0},
               {VK_OEM_PLUS, true, IWM_GETTEXTSTYLE, 0x30, 0x20}, {VK_OEM_PLUS, false, IWM_GETTEXTSTYLE, 0x30, 0x10},
               {VK_OEM_PLUS, false, IWM_GETTEXTSTYLE, 0x30, 0},   {'R', false, IWM_GETALIGNMENT, 0xFFFF, 1},
               {'E', false, IWM_GETALIGNMENT, 0xFFFF, 2},         {'L', false, IWM_GETALIGNMENT, 0xFFFF, 0},
               {'2', false, IWM_GETSPACING, 0xFFFF, 2},           {'1', false, IWM_GETSPACING, 0xFFFF, 0}};
  for (const Case& c : cases) {
    qv::user::SetKeyDown(VK_SHIFT, c.shift);
    SendMessageW(Record(container)->engineWindow, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(Engine(container, c.get) & c.mask, c.expected) << c.key;
  }
  qv::user::SetKeyDown(VK_SHIFT, true);
  // Ctrl+Shift+8 is a toggle, so the result is compared with the state before the key and not with
  // a fixed value.
  const LRESULT tabs = Engine(container, IWM_GETTABSVISIBLE), marks = Engine(container, IWM_GETRETURNSVISIBLE);
  SendMessageW(Record(container)->engineWindow, WM_KEYDOWN, '8', 0);
  EXPECT_EQ(Engine(container, IWM_GETTABSVISIBLE) != 0, tabs == 0);
  EXPECT_EQ(Engine(container, IWM_GETRETURNSVISIBLE) != 0, marks == 0);
  qv::user::SetKeyDown(VK_SHIFT, false);
  qv::user::SetKeyDown(VK_CONTROL, false);
}

// The menu item of a command in what the presenter was shown.
const qv::user::MenuItemView* ItemOf(const qv::user::MenuRequest& menu, UINT id) {
  for (const auto& item : menu.items)
    if (item.id == id) return &item;
  return nullptr;
}

TEST_F(Events, TheContextMenuIsPreparedByTheCaretAndTheReadOnlyState) {
  TypeText(container, u"abc");
  Record(container)->popupMenuEnabled = 1;
  // The flag is set directly in the record, so the two rounds differ in nothing else. A read-only
  // control shows the Insert File item, 311, but greyed.
  struct Case {
    LONG readOnly;
    bool insertFile;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    Record(container)->readOnly = c.readOnly;
    qv::user::MenuScript script({312});
    Notify(container, IWN_RBUTTONDOWN);
    ASSERT_EQ(script.Menus().size(), 1u);
    const qv::user::MenuRequest& menu = script.Menus()[0];
    EXPECT_EQ(menu.owner, container);
    EXPECT_TRUE(menu.flags & TPM_RIGHTBUTTON);
    ASSERT_NE(ItemOf(menu, 311), nullptr);
    EXPECT_EQ((ItemOf(menu, 311)->state & MF_GRAYED) == 0, c.insertFile) << c.readOnly;
    EXPECT_EQ(ItemOf(menu, 311)->text, u"&Insert File...");
    EXPECT_TRUE(ItemOf(menu, 302)->state & MF_GRAYED);  // no copyable selection, not in a field
    // Only the agreement of the two items is checked, not which state they have.
    EXPECT_EQ((ItemOf(menu, 303)->state & MF_GRAYED) != 0, (ItemOf(menu, 304)->state & MF_GRAYED) != 0);
    EXPECT_EQ(ItemOf(menu, 315)->text, u"R&eplace...");
  }
  // Showing the menu takes the place of the host's button-down event. With the menu disabled
  // below, the same notification sends the event and asks for no menu.
  EXPECT_TRUE(Host().events.empty() || Host().events.back().code != RTCN_RBUTTONDOWN);
  Record(container)->popupMenuEnabled = 0;
  qv::user::MenuScript none;
  Notify(container, IWN_RBUTTONDOWN);
  EXPECT_TRUE(none.Menus().empty());
  ASSERT_FALSE(Host().events.empty());
  EXPECT_EQ(Host().events.back().code, RTCN_RBUTTONDOWN);
}

class Commands : public Frame {};

TEST_F(Commands, GeneralSettingsRoundTrip) {
  // Message 3070 sets and 3071 reads, both with the setting's id in wParam. The answer to setting
  // is the value in effect, so a colour code comes back decoded: 0x08000000 | 129 gives 0x0000FF.
  // Some settings are accepted but read back as 0, and so is the unknown id 9999, which merely
  // returns the value given.
  struct Case {
    UINT id;
    LPARAM value;
    LRESULT answer, readBack;
  } cases[] = {{3072, 0, 0, 0},
               {3072, 1, 1, 1},
               {3073, 1, 1, 1},
               {3074, 1, 1, 1},
               {3075, 1, 1, 1},
               {3077, 0, 0, 0},
               {3079, 1, 1, 1},
               {3080, 1, 1, 1},
               {3081, 2540, 2540, 2540},
               {3082, 0x08000000 | 129, 0x0000FF, 0x0000FF},
               {3083, 0x123456, 0x123456, 0x123456},
               {3087, 1, 1, 1},
               {3135, 500, 500, 0},
               {3153, 2, 2, 2},
               {3162, 40, 40, 0},
               {3076, 1, 1, 0},
               {3078, 1, 1, 0},
               {9999, 5, 5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(container, 3070, c.id, c.value), c.answer) << c.id;
    EXPECT_EQ(SendMessageW(container, 3071, c.id, 0), c.readBack) << c.id;
  }
  // These settings cannot be read through 3071, so their effect is checked in the record. They are
  // still in force because all cases ran on the same container.
  EXPECT_EQ(Record(container)->maxTextLength(), 500);
  EXPECT_EQ(Record(container)->plainTextLimit(), 40);
  EXPECT_EQ(Record(container)->readOnly, 1);
}

TEST_F(Commands, BarSettingsCreateEachBarOnceAndLayOutTheChildren) {
  struct Case {
    UINT id;
    HWND RtcControlRecord::*field;
    WORD windowId;
  } cases[] = {{3084, &RtcControlRecord::tabBarWindow, 3238},
               {3085, &RtcControlRecord::rulerWindow, 3239},
               {3086, &RtcControlRecord::toolBarWindow, 3240}};
  // Running sum of the bar heights: 16 with the tab bar, 32 with the ruler added, and 64 with the
  // tool bar, which counts 32. The engine's upper edge must follow after every step.
  int top = 0;
  for (const Case& c : cases) {
    SendMessageW(container, 3070, c.id, 1);
    HWND bar = Record(container)->*c.field;
    ASSERT_NE(bar, nullptr) << c.id;
    SendMessageW(container, 3070, c.id, 1);  // on again: the same bar
    EXPECT_EQ(Record(container)->*c.field, bar);
    EXPECT_EQ(GetPropW(bar, u"RTC_WindowID"), HANDLE(UINT_PTR(c.windowId)));
    EXPECT_EQ(SendMessageW(container, 3071, c.id, 0), 1);
    top += c.id == 3086 ? 32 : 16;
    EXPECT_EQ(ChildRect(container, Record(container)->engineWindow).top, top) << c.id;
  }
  // Switching off destroys the window and clears the setting. Once all three are gone the engine
  // is back at the upper edge, so each removal has given its room back.
  for (const Case& c : cases) {
    HWND bar = Record(container)->*c.field;
    SendMessageW(container, 3070, c.id, 0);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(SendMessageW(container, 3071, c.id, 0), 0);
  }
  EXPECT_EQ(ChildRect(container, Record(container)->engineWindow).top, 0);
}

TEST_F(Commands, FontSizeIsSetInPointsAndStoredInQuarterPoints) {
  TypeText(container, u"abc");
  ContainerFixture::Engine(container, IWM_SELECTALL);
  SendMessageW(container, 3070, 3152, 12);
  CharFormat format{};
  Engine(container, IWM_GETFONTDESC, 0xFFFF, LPARAM(&format));
  // 12 points times four. Reading the setting divides again and gives 12.
  EXPECT_EQ(format.size, 48);
  EXPECT_EQ(SendMessageW(container, 3071, 3152, 0), 12);
  SendMessageW(container, 3070, 3154, LPARAM(u"Courier New"));
  const auto* face = reinterpret_cast<const WCHAR*>(SendMessageW(container, 3071, 3154, 0));
  EXPECT_EQ(std::u16string(face), u"Courier New");
  // The answer is the address of a buffer in the record and not a copy, so it is of no use once
  // the control is destroyed.
  EXPECT_EQ(face, Record(container)->fontFaceText);
}

TEST_F(Commands, DirectAnswers) {
  EXPECT_EQ(SendMessageW(container, 3171, 0, 0), 4);
  // Message 3168 stores a value and 3138 returns it. The setter's own answer is 0 whatever the
  // value.
  EXPECT_EQ(SendMessageW(container, 3168, 0x1234, 0), 0);
  EXPECT_EQ(SendMessageW(container, 3138, 0, 0), 0x1234);
  // The host gets the address of the live argument block, the one that is filled for each event
  // and zero in between.
  EXPECT_EQ(SendMessageW(container, 3097, 0, 0), LRESULT(&Record(container)->eventArgs));
  EXPECT_EQ(SendMessageW(container, 3040, 0, 0), 0);  // nothing to undo
  TypeText(container, u"x");
  EXPECT_GT(SendMessageW(container, 3040, 0, 0), 0);
  EXPECT_EQ(SendMessageW(container, 3038, 0, 0), 1);
  // Message 3136 tells whether a window belongs to this control: 1 for its engine window, 0 for
  // the host around it.
  EXPECT_EQ(SendMessageW(container, 3136, WPARAM(Record(container)->engineWindow), 0), 1);
  EXPECT_EQ(SendMessageW(container, 3136, WPARAM(host), 0), 0);
  EXPECT_EQ(SendMessageW(container, 3016, 0, LPARAM(u"")), -1);
  RtcFontInfo info{};
  // The caller states the structure's size, and any other than the expected one is refused with
  // -1. The same structure passes once the size is right.
  info.size = 40;
  EXPECT_EQ(SendMessageW(container, 3119, 0, LPARAM(&info)), -1);
  info.size = kRtcFontInfoSize;
  EXPECT_EQ(SendMessageW(container, 3119, 0, LPARAM(&info)), 1);
  EXPECT_NE(info.face[0], 0);
  EXPECT_EQ(SendMessageW(container, 3057, 0, 0), 0);  // the previous pane
}

TEST_F(Commands, PropertiesPrintAndFind) {
  EXPECT_EQ(SendMessageW(container, 3065, 0, 0), 1);  // the control sheet, closed by its default button
  EXPECT_EQ(SendMessageW(container, 3014, 0, 0), 1);  // printed on the engine's printer
  EXPECT_EQ(SendMessageW(container, 3123, 0, 0), 0);
}

class InsertFile : public Frame {
 protected:
  // WM_GETTEXT gives the selection and not the whole text, so everything is selected first. The
  // selection stays, and the test relies on that: what is cleared or typed next replaces all of
  // the text. At most 255 characters come back.
  static std::u16string AllText(HWND container) {
    Engine(container, IWM_SELECTALL);
    WCHAR buffer[256] = {};
    SendMessageW(container, WM_GETTEXT, 256, LPARAM(buffer));
    return buffer;
  }
};

TEST_F(InsertFile, TheChosenFileIsReadByItsExtension) {
  namespace fs = std::filesystem;
  qv::test::TempFolder temp("qv-insert-file");
  const fs::path& folder = temp.Path();
  const std::u16string raw = u"{\\rtf1\\ansi Bold\\par}";
  // Only a text file's characters arrive as they are; the others are read as RTF.
  struct Case {
    // The content is the same in every file, so only the extension can make the difference. Letter
    // case does not matter, and ".RtFx" still counts as RTF in spite of the additional letter,
    // while ".r" is read as text.
    const char* name;
    bool asText;
  } cases[] = {{"doc.rtf", false}, {"notes.TXT", true}, {"long.RtFx", false}, {"odd.r", true}};
  for (const Case& c : cases) {
    std::ofstream(folder / c.name) << "{\\rtf1\\ansi Bold\\par}";
    AllText(container);
    Engine(container, WM_CLEAR);
    const std::u16string path = qv::paths::ToWindows((folder / c.name).string());
    // The dialog runs inside the SendMessageW below, so the script can fill these locals by
    // reference, and they are ready for the checks when the call returns.
    std::u16string caption, startName;
    RECT dialogRect{}, ownerRect{};
    qv::dialogs::Script script({[&](HWND dialog) {
      caption.resize(64);
      // The string is first made large enough for the call and then cut to the length the call
      // reports, so that no padding takes part in the comparison.
      caption.resize(GetWindowTextW(dialog, caption.data(), 64));
      startName.resize(64);
      startName.resize(GetDlgItemTextW(dialog, QV_OFN_NAME_EDIT, startName.data(), 64));
      GetWindowRect(dialog, &dialogRect);
      GetWindowRect(GetWindow(dialog, GW_OWNER), &ownerRect);
      SetDlgItemTextW(dialog, QV_OFN_NAME_EDIT, path.c_str());
      // Posted and not sent, so that the script returns before the dialog handles the button and
      // closes.
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }});
    // A null lParam makes this a menu command. The answer is 1 when a file was inserted; the
    // cancelled dialog below gives 0.
    EXPECT_EQ(SendMessageW(container, WM_COMMAND, 311, 0), 1) << c.name;
    EXPECT_EQ(caption, u"Select a File Name");
    EXPECT_EQ(startName, u"*.rtf");
    // The dialog is centred over its owner horizontally, so both midpoints must agree.
    EXPECT_EQ((dialogRect.left + dialogRect.right) / 2, (ownerRect.left + ownerRect.right) / 2) << c.name;
    EXPECT_EQ(AllText(container) == raw, c.asText) << c.name;
  }
  // Typed over the selection that the last AllText left, so the document holds just this word.
  // Cancelling must neither replace nor add to it.
  TypeText(container, u"kept");
  qv::dialogs::Script cancel({[](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(SendMessageW(container, WM_COMMAND, 311, 0), 0);
  EXPECT_EQ(AllText(container), u"kept");
}

// A window posing as a tool window: it answers the container's queries from a table.
struct BarScript {
  // Answers are keyed by message. Only messages with engine values are recorded, each with its
  // first two numbers.
  std::map<UINT, LRESULT> answers;
  std::vector<std::pair<UINT, std::vector<LONG>>> received;
};
BarScript& Bar() {
  static BarScript script;
  return script;
}
LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TABM_SETENGINEVALUES) {
    const auto* values = reinterpret_cast<const LONG*>(lParam);
    // The values are copied because the array belongs to the sender and is not ours after the
    // return.
    Bar().received.push_back({message, {values[0], values[1]}});
    return 0;
  }
  auto answer = Bar().answers.find(message);
  if (answer != Bar().answers.end()) return answer->second;
  return DefWindowProcW(window, message, wParam, lParam);
}

// Puts a scripted window into the container in place of a real bar, with "abc" selected so that
// style and alignment commands have text to work on. The host's log is emptied last, since typing
// causes events that the tests do not want to count.
class ToolWindows : public Frame {
 protected:
  void SetUp() override {
    Frame::SetUp();
    Register(u"PosingBar", BarProc, 0, 0);
    bar = CreateWindowExW(0, u"PosingBar", u"", WS_CHILD, 0, 0, 10, 10, container, nullptr, nullptr, nullptr);
    // Emptied after the window's creation, so that the script starts without anything from it.
    Bar() = BarScript{};
    TypeText(container, u"abc");
    Engine(container, IWM_SELECTALL);
    Host() = HostLog{};
  }
  void TearDown() override {
    // The window must be gone before its class can be unregistered, and both happen before the
    // base class destroys the container.
    DestroyWindow(bar);
    UnregisterClassW(u"PosingBar", nullptr);
    Bar() = BarScript{};
    Frame::TearDown();
  }
  // The bar passes itself in lParam, and the container sends its queries to that window. This is
  // why the posing window is asked although the record does not know it as one of its bars.
  void Command(WORD id, WORD code) { SendMessageW(container, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(bar)); }
  HWND bar = nullptr;
};

TEST_F(ToolWindows, ToolBarCodesReachTheEngine) {
  // The notification only says what has changed; the container then fetches the value with the
  // matching query. The low byte of the answer is what reaches the engine: 0x102 becomes alignment
  // 2, and 0x101 style 0x01.
  struct Case {
    WORD code;
    UINT query;
    LRESULT answer;
    UINT get;
    LRESULT mask, expected;
  } cases[] = {{IBN_ALIGNMENT, IBM_GETALIGNMENT, 0x102, IWM_GETALIGNMENT, 0xFFFF, 2},
               {IBN_SPACING, IBM_GETSPACING, 1, IWM_GETSPACING, 0xFFFF, 1},
               {IBN_STYLE, IBM_GETSTYLE, 0x101, IWM_GETTEXTSTYLE, 0xFF, 0x01},
               {IBN_MARKS, IBM_GETMARKS, 1, IWM_GETTABSVISIBLE, 1, 1}};
  for (const Case& c : cases) {
    Bar().answers[c.query] = c.answer;
    Command(RTCID_TOOLBAR, c.code);
    EXPECT_EQ(Engine(container, c.get) & c.mask, c.expected) << c.code;
    // Each command hands the focus back to the engine, so the user can go on typing after a click
    // on the bar.
    EXPECT_EQ(GetFocus(), Record(container)->engineWindow);
  }
}

TEST_F(ToolWindows, TabBarInsertionsAnswerWithTheEnginesValues) {
  LONG drop[2] = {720, 0};
  // The script answers with the array's address, so the later change of drop[1] is seen by the
  // container without a new answer.
  Bar().answers[TABM_GETDROP] = LRESULT(drop);
  Bar().answers[TABM_GETKIND] = 1;
  // The action is in the high byte of the code. An insertion is answered with one message of
  // engine values; the deletion and the unknown action 9 must not add another, so the count stays
  // at 1.
  Command(RTCID_TABBAR, MAKEWORD(1, TABN_INSERTED));
  ASSERT_EQ(Bar().received.size(), 1u);
  EXPECT_EQ(Bar().received[0].second[1], 0);
  drop[1] = drop[0];
  Command(RTCID_TABBAR, MAKEWORD(1, TABN_DELETED));
  Command(RTCID_TABBAR, MAKEWORD(1, 9));  // an unknown action does nothing
  EXPECT_EQ(Bar().received.size(), 1u);
}

TEST_F(ToolWindows, UnknownIdsAndCodesDoNothing) {
  Command(999, 1);
  Command(RTCID_RULER, 7);
  Command(RTCID_TOOLBAR, 99);
  EXPECT_TRUE(Host().events.empty());
}
class InputFields : public Frame {
 protected:
  // A field inserted at the caret as the engine takes it: {id, flags, name at 8}.
  void InsertField(WORD id, const WCHAR* name) {
    // The bytes that are not filled in stay zero, the flags among them. The record holds only the
    // name's address, so the string must live until the call is over.
    BYTE record[16] = {};
    std::memcpy(record, &id, sizeof id);
    std::memcpy(record + 8, &name, sizeof name);
    ASSERT_TRUE(Engine(container, IWM_INSERTFIELD, 0, LPARAM(record)));
  }
  // The name is taken by value because the function called wants a writable buffer, which a
  // literal is not.
  LONG Add(std::u16string name, bool add = true) { return FindOrAddInputField(Record(container), name.data(), add); }
};

TEST_F(InputFields, NamesAreUpperCasedUniqueAndGetIdsFromTen) {
  // All cases work on the same table, so their order matters. "{CITY}" finds the row of "{city}",
  // and "{Zip}" without adding finds nothing and gives 0. A refused name uses up no id: after the
  // empty name and the one of 260 characters, the longest allowed one, 259, still gets 12.
  struct Case {
    std::u16string name;
    bool add;
    LONG id;
  } cases[] = {{u"{city}", true, 10},
               {u"{CITY}", true, 10},
               {u"{Zip}", false, 0},
               {u"{zip}", true, 11},
               {u"", true, 0},
               {std::u16string(260, u'n'), true, 0},
               {std::u16string(259, u'n'), true, 12}};
  for (const Case& c : cases) EXPECT_EQ(Add(c.name, c.add), c.id) << c.name.size();
  const InputFieldEntry* row = FieldRowOf(Record(container), 11);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row->name), u"{ZIP}");
  EXPECT_EQ(Record(container)->inputFields->lastId, 12);
}

TEST_F(InputFields, TheTableGrowsByThirtyTwoRows) {
  // Two letters make 70 different names, from "{FAA}" for 0 to "{FCR}" for 69, as 69 is 2 * 26 +
  // 17. The table starts with 32 rows, so it has to grow twice, to 64 and then to 96.
  for (int i = 0; i < 70; ++i)
    EXPECT_EQ(Add(u"{F" + std::u16string(1, WCHAR(u'A' + i / 26)) + WCHAR(u'A' + i % 26) + u"}"), 10 + i);
  EXPECT_EQ(Record(container)->inputFields->capacity, 96);
  EXPECT_EQ(Record(container)->inputFields->count, 70);
  EXPECT_EQ(Add(u"{FAA}", false), 10);  // the rows moved with the block
}

TEST_F(InputFields, TheEnginesFieldsAreCollectedAndAConflictingIdRefused) {
  InsertField(20, u"{Name}");
  InsertField(21, u"{City}");
  EXPECT_EQ(CollectInputFields(container, Record(container), true), 1);
  EXPECT_EQ(Record(container)->inputFields->count, 2);
  // The highest id found in the document becomes lastId, so the next added name gets 22 and cannot
  // collide with a field already there.
  EXPECT_EQ(Record(container)->inputFields->lastId, 21);
  EXPECT_EQ(Add(u"{name}", false), 20);
  EXPECT_EQ(Add(u"{new}"), 22);
  EXPECT_EQ(CollectInputFields(container, Record(container), false), 1);  // the same ids again
  Record(container)->inputFields->Rows()[0].id = 30;                      // the table's id differs now
  EXPECT_EQ(CollectInputFields(container, Record(container), false), -1);
  // With true the table is filled anew from the document. The altered id no longer conflicts, and
  // "{new}", which was only in the table, is gone, so the count is 2 again. With false the rows
  // are kept and compared, which is why the call before failed.
  EXPECT_EQ(CollectInputFields(container, Record(container), true), 1);
  EXPECT_EQ(Record(container)->inputFields->count, 2);
}

TEST_F(InputFields, ComputeInfoGoesWithItsRow) {
  const LONG id = Add(u"{total}");
  auto* info = static_cast<ComputeFieldInfo*>(HeapAllocIn(Record(container)->pool, Record(container)->poolTag, 36));
  // A refused attachment, here for an id without a row, leaves the block with the caller, so the
  // same block can be attached to the right row next.
  EXPECT_EQ(AttachComputeInfo(Record(container), 99, info), -1);
  EXPECT_EQ(AttachComputeInfo(Record(container), id, info), 0);
  EXPECT_EQ(FieldRowOf(Record(container), id)->compute, info);
  // A second block for the same row takes the place of the first. Both must come from the record's
  // own pool, since the record is to own them.
  auto* next = static_cast<ComputeFieldInfo*>(HeapAllocIn(Record(container)->pool, Record(container)->poolTag, 36));
  EXPECT_EQ(AttachComputeInfo(Record(container), id, next), 0);
  EXPECT_EQ(FieldRowOf(Record(container), id)->compute, next);
}

TEST_F(InputFields, TheFieldValueAnswerHoldsTheHandleAndTheOneBeforeIsFreed) {
  RtcControlRecord* r = Record(container);
  // The first answer is made by a direct call and the second through the notification, to show
  // that both use the same place in the record for the current handle.
  void* first = AnswerFieldValue(r, r->engineWindow);
  ASSERT_NE(first, nullptr);
  void* second = reinterpret_cast<void*>(Notify(container, IWN_FIELDVALUE));
  ASSERT_NE(second, nullptr);
  // Freed when the second was made; the pool may hand that very block out again for it.
  if (second != first) {
    EXPECT_FALSE(HeapFreeIn(r->pool, first));
  }
}

class Binding : public Frame {
 protected:
  std::u16string FieldValue(LONG id) {
    const auto* text = reinterpret_cast<const WCHAR*>(Engine(container, IWM_GETFIELDVALUE, WPARAM(id), 0));
    // The text belongs to the engine until it is released, so it is copied before the release. The
    // "(none)" keeps a missing value apart from an empty one.
    std::u16string value = text ? text : u"(none)";
    Engine(container, IWM_RELEASEFIELDVALUE);
    return value;
  }
  // Being a member, the object lives until after TearDown. The record keeps pointers to it and
  // into its columns, so it must not go before the container does.
  qv::grid::DataObject object;
};

TEST_F(Binding, SharedColumnsBecomeFieldsShowingTheCurrentRow) {
  const std::u16string longValue(300, u'v');
  object.columns = {{u"City", {u"Oslo", u"Rome"}}, {u"Note", {longValue, u""}}, {u"", {u"x", u"y"}}};
  object.rows = 2;
  ASSERT_NE(Library().semanticFunctions, nullptr);
  EXPECT_EQ(RTC_GFShareData(container, &object), 1);
  RtcControlRecord* r = Record(container);
  EXPECT_EQ(r->gfShared, 1);
  EXPECT_EQ(r->columnsShared, 1);
  // All three columns are counted although only two get a field. Column numbers start at 1 and
  // follow the object's order.
  EXPECT_EQ(r->columnCount, 3);
  EXPECT_EQ(r->currentRow, 1);
  ASSERT_EQ(r->inputFields->count, 2);  // the nameless column has no field
  // Refers into the table's rows, which move when the table grows, so no field may be added while
  // it is in use.
  const InputFieldEntry& city = r->inputFields->Rows()[0];
  EXPECT_EQ(std::u16string(city.name), u"{CITY}");
  EXPECT_EQ(city.columnNumber, 1);
  EXPECT_EQ(city.hostValue, &object.columns[0]);
  EXPECT_EQ(FieldValue(city.id), u"Oslo");
  EXPECT_EQ(FieldValue(r->inputFields->Rows()[1].id), longValue);  // over 255 characters, whole
  r->currentRow = 5;                                               // beyond the rows: the last one
  EXPECT_EQ(RefreshRowFieldValues(container, r, true), 0);
  EXPECT_EQ(r->currentRow, 2);
  EXPECT_EQ(FieldValue(city.id), u"Rome");
  EXPECT_EQ(FieldValue(r->inputFields->Rows()[1].id), u"");
}

TEST_F(Binding, AnObjectWithoutRowsShowsNoValues) {
  object.columns = {{u"City", {}}};
  object.rows = 0;
  EXPECT_EQ(RTC_GFShareData(container, &object), 1);
  EXPECT_EQ(Record(container)->currentRow, 0);                                 // no rows, no current row
  EXPECT_EQ(FieldValue(Record(container)->inputFields->Rows()[0].id), u"??");  // the engine's mark of no value
  EXPECT_EQ(RefreshRowFieldValues(container, Record(container), true), -1);
  EXPECT_EQ(Record(container)->currentRow, 0);
  EXPECT_EQ(RTC_GFShareData(container, nullptr), -1);
}

TEST_F(Binding, ANameTooLongForTheScratchTextIsSkipped) {
  // The braces around a field name take two characters: 257 + 2 = 259 is the longest name the
  // table accepts, and 258 + 2 is one too many. The skipped column still counts, so the remaining
  // field has column number 2.
  object.columns = {{std::u16string(258, u'a'), {u"1"}}, {std::u16string(257, u'b'), {u"2"}}};
  object.rows = 1;
  EXPECT_EQ(RTC_GFShareData(container, &object), 1);
  ASSERT_EQ(Record(container)->inputFields->count, 1);
  EXPECT_EQ(Record(container)->inputFields->Rows()[0].columnNumber, 2);
}

TEST_F(Binding, ABusyObjectRefusesTheHostedControlsMessages) {
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  object.columns = {{u"City", {u"Oslo"}}};
  object.rows = 1;
  // The object is put into the record by hand, so that the test does not depend on how a data host
  // hands it over.
  Record(hosted)->dataObject = &object;
  EXPECT_EQ(SendMessageW(hosted, 3051, 0, 0), 1);  // shared while hosted: no such field in the document
  EXPECT_EQ(Record(hosted)->inputFields->count, 0);
  ASSERT_EQ(object.events.size(), 1u);
  EXPECT_EQ(object.events[0].number, 2048);
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{1}));
  object.busy = true;
  EXPECT_EQ(SendMessageW(hosted, 3171, 0, 0), -1);
  // The null lParam would be of no use to the usual handling. The busy object is noticed first, so
  // the message is refused with -1 before the pointer matters.
  EXPECT_EQ(SendMessageW(hosted, WM_GETMINMAXINFO, 0, 0), -1);
  // Cleared before the destruction, so that the messages sent then are handled as usual.
  object.busy = false;
  EXPECT_EQ(SendMessageW(hosted, 3171, 0, 0), 4);
  DestroyWindow(hosted);
}

TEST_F(Binding, AHostedControlRaisesItsEventsOnTheObject) {
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  Record(hosted)->dataObject = &object;
  Record(hosted)->currentRow = 3;
  Host() = HostLog{};
  struct Case {
    WORD engine;
    LONG event;
  } cases[] = {{IWN_SETFOCUS, 2310},
               {IWN_KILLFOCUS, 2309},
               {IWN_VSCROLLED, 2318},
               {IWN_HSCROLLED, 2317},
               {IWN_TEXTDBLCLK, 1280}};
  for (const Case& c : cases) {
    object.events.clear();
    Notify(hosted, c.engine);
    ASSERT_EQ(object.events.size(), 1u) << c.engine;
    EXPECT_EQ(object.events[0].number, c.event);
  }
  // The list is emptied at the start of each case, so it still holds the event of the last one,
  // the double click. The 3 is the current row set above.
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{0, 0, 3, 0}));  // caret column, line, row
  object.events.clear();
  // The resulting WM_SIZE is reported with its type and the new width and height. Other events may
  // come before it, so only the last one is looked at.
  MoveWindow(hosted, 0, 0, 222, 111, TRUE);
  ASSERT_FALSE(object.events.empty());
  EXPECT_EQ(object.events.back().number, 2320);
  EXPECT_EQ(object.events.back().arguments, (std::vector<LONG_PTR>{SIZE_RESTORED, 222, 111}));
  EXPECT_TRUE(Host().events.empty());
  DestroyWindow(hosted);
}

TEST_F(Binding, TheDataHostsMessages) {
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  object.columns = {{u"City", {u"Oslo", u"Rome", u"Lima"}}};
  object.rows = 3;
  SetWindowLongPtrW(hosted, 0, LONG_PTR(&object));  // the hosting object
  EXPECT_EQ(SendMessageW(hosted, 1306, 0, 0), 0);   // shared from the object in window long 0
  RtcControlRecord* r = Record(hosted);
  EXPECT_EQ(r->dataObject, &object);
  EXPECT_EQ(r->rowsOnDemandKnown, 1);
  EXPECT_EQ(SendMessageW(hosted, 1320, 0, 0), 3);  // the row count from the engine's own procedure
  object.refusedRow = 2;
  // Row 3 is accepted and makes 2 current. The 0 that follows then means row 2, the refused one,
  // and gives -1. Row 1 makes 1 current and not 0, as the current row does not fall below the
  // first, and the next 0 is accepted as row 1. No refused request changes the current row.
  struct Case {
    LPARAM row;
    LRESULT answer;
    LONG current;
  } cases[] = {{3, 1, 2},  {0, -1, 2},  {1, 1, 1}, {0, 1, 1},  // 0 is the current row; row r makes r - 1 current
               {4, -1, 1}, {-1, -1, 1}, {2, -1, 1}};           // beyond the rows, negative, refused
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(hosted, 1307, 0, c.row), c.answer) << c.row;
    EXPECT_EQ(r->currentRow, c.current) << c.row;
    // Message 1313 reports the current row, and 1337 confirms it with 1. Both are asked after
    // every case, so a refused move must leave them intact too.
    EXPECT_EQ(SendMessageW(hosted, 1313, 0, 0), c.current);
    EXPECT_EQ(SendMessageW(hosted, 1337, 0, c.current), 1);
  }
  object.refusedRow = 0;
  EXPECT_EQ(object.events.back().number, 2048);
  EXPECT_EQ(SendMessageW(hosted, 1343, 0, 0), -1);
  EXPECT_EQ(SendMessageW(hosted, 1353, 0, 0), LRESULT(hosted));
  EXPECT_EQ(SendMessageW(hosted, 1314, 0, 0), 0);  // the caret is not in a field
  SetWindowLongPtrW(hosted, 0, 0);
  DestroyWindow(hosted);
}

// The painter library's record of calls is shared by the whole process, so it is emptied before
// and after each test.
class DesignMode : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    qv::gridpaint::Reset();
  }
  void TearDown() override {
    qv::gridpaint::Reset();
    ContainerFixture::TearDown();
  }
  HWND CreateDesigned() {
    RtcCreateParams p = Params();
    // The context alone switches to design mode; all other parameters are those of a plain
    // control.
    p.painterContext = painter;
    return Create(&p);
  }
  std::vector<std::string> Called() const {
    std::vector<std::string> names;
    for (const auto& c : qv::gridpaint::Calls()) names.push_back(c.name);
    return names;
  }
  int frame = 0;
  // The first field points to frame, and the callbacks are given that pointer and not the context.
  // The tests recognise it by the address of frame.
  void* painter[4] = {&frame, nullptr, nullptr, nullptr};  // a whole PainterContext
};

TEST_F(DesignMode, ThePainterCallbacksAndTheHelpAreFoundByName) {
  HWND container = CreateDesigned();
  const RtcControlRecord* r = Record(container);
  ASSERT_NE(r->painterModule.get(), nullptr);
  ASSERT_NE(r->envModule.get(), nullptr);
  // The detour over a plain function pointer type allows the cast to FARPROC although the
  // signatures differ. Only the addresses are compared; nothing is called through them.
  EXPECT_EQ(r->helpForDialog.get(), reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&QV_HelpForDialogEx)));
  EXPECT_EQ(r->painterCallbacks[0].get(),
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&QGF_RTE_SetNeedSave)));
  // The first and the last slot are compared with their functions, which shows that the table is
  // filled in the right order at both ends. The loop below then makes sure that there is no gap.
  EXPECT_EQ(r->painterCallbacks[23].get(), reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&QGF_RTE_RedoView)));
  EXPECT_EQ(r->updateHeaderFooterCallback.get(),
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&QGF_RTE_UpdateHeaderFooter)));
  for (const auto& slot : r->painterCallbacks) EXPECT_NE(slot.get(), nullptr);
  DestroyWindow(container);
}

TEST_F(DesignMode, ARefusedLibraryLeavesTheCallbacksEmpty) {
  // The callbacks need both libraries. Without the painter library the second one is not loaded
  // either, and if only the second is refused, the painter module is loaded but its callbacks
  // still stay empty.
  struct Case {
    const char* refused;
    bool painterLoaded;
  } cases[] = {{"qvgridpaint.dll", false}, {"qvenv.dll", true}};
  for (const Case& c : cases) {
    qv::settings::Override("RefusedLibraries", c.refused);
    HWND container = CreateDesigned();
    const RtcControlRecord* r = Record(container);
    EXPECT_EQ(r->painterModule.get() != nullptr, c.painterLoaded) << c.refused;
    EXPECT_EQ(r->envModule.get(), nullptr);
    EXPECT_EQ(r->helpForDialog.get(), nullptr);
    for (const auto& slot : r->painterCallbacks) EXPECT_EQ(slot.get(), nullptr);
    Notify(container, IWN_PICTURESIZED);  // a missing callback is skipped
    DestroyWindow(container);
  }
  EXPECT_TRUE(qv::gridpaint::Calls().empty());
}

TEST_F(DesignMode, EditsTellThePainterWithTheContextsFirstField) {
  HWND container = CreateDesigned();
  // Drops the calls made during creation, so the expected list begins with the first edit.
  qv::gridpaint::Reset();
  Notify(container, IWN_PICTURESIZED);
  SendMessageW(container, WM_COMMAND, 302, 0);  // Delete outside a field: cleared, then the view redone
  SendMessageW(container, WM_COMMAND, 303, 0);  // Cut: the painter is not told
  SendMessageW(container, WM_COMMAND, 307, 0);  // the control sheet, over the painter's values
  // The resized picture and Delete give one RedoView each and Cut gives nothing. The other seven
  // calls come from the control sheet: it reads the painter's values first, then reports the
  // changes and has the view redone at the end.
  EXPECT_EQ(Called(), (std::vector<std::string>{"RedoView", "RedoView", "GeneralInit", "PrintSpecInit", "PtrGet",
                                                "SetNeedSave", "SetNeedSave", "UpdateHeaderFooter", "RedoView"}));
  for (const auto& c : qv::gridpaint::Calls()) EXPECT_EQ(c.context, &frame);
  Host() = HostLog{};
  Notify(container, IWN_LBUTTONUP);  // design mode: no host click event
  // (a low-resources error may come from the fonts the repaint makes on a busy machine)
  for (const HostEvent& e : Host().events) EXPECT_EQ(e.code, 18);
  DestroyWindow(container);
}

// The painter frame above the container's parent: it records what the click tells it.
struct FrameLog {
  std::vector<std::pair<UINT, WPARAM>> messages;
  std::u16string status;
};
FrameLog& PainterFrame() {
  static FrameLog log;
  return log;
}
LRESULT CALLBACK PainterFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The text is copied at once, because the pointer is only good for the length of the message.
  if (message == 5555) PainterFrame().status = reinterpret_cast<const WCHAR*>(lParam);
  if (message == 5555 || message == WM_COMMAND) PainterFrame().messages.push_back({message, wParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(DesignMode, AClickFillsTheParentsClickRecordAndTellsThePainterFrame) {
  Register(u"PainterFrame", PainterFrameProc, 0, 0);
  PainterFrame() = FrameLog{};
  HWND frame = CreateWindowExW(0, u"PainterFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                               nullptr, nullptr);
  // The frame has to be the parent of the container's parent, which the fixture makes a top-level
  // window. SetParent does not change the style, so the child style is set separately.
  SetParent(host, frame);
  SetWindowLongW(host, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  HWND container = CreateDesigned();
  // Without this flag in the record the click would not be reported to the frame.
  Record(container)->notifyPainterOnClick = 1;
  qv::gridpaint::Reset();
  TypeText(container, u"abc");
  Notify(container, IWN_LBUTTONUP);
  HGLOBAL block = HGLOBAL(GetPropW(host, u"RTC_CLICK"));
  ASSERT_NE(block, nullptr);
  RtcClickRecord* click;
  // The global block does not contain the click record but its address, so the pointer is copied
  // out first. The block can be unlocked at once, as the record itself lies elsewhere.
  std::memcpy(&click, GlobalLock(block), sizeof click);
  GlobalUnlock(block);
  const HWND clicked = click->container;  // copies: the record's fields are packed
  const WORD column = click->caretColumn;
  const LONG inField = click->inField, points = click->font.lfHeight;
  EXPECT_EQ(clicked, container);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(click->caretLine.get(), 0);
  EXPECT_EQ(inField, 0);
  EXPECT_GT(points, 0);
  EXPECT_LT(points, 100);  // points, not quarter points
  EXPECT_EQ(PainterFrame().status, u"Nothing Selected ");
  // The status text is framed by two commands, and their order counts. The focus then goes to the
  // frame and does not stay in the engine.
  ASSERT_EQ(PainterFrame().messages.size(), 3u);
  EXPECT_EQ(PainterFrame().messages[0].second, MAKEWPARAM(1, 23));
  EXPECT_EQ(PainterFrame().messages[1].first, 5555u);
  EXPECT_EQ(PainterFrame().messages[2].second, MAKEWPARAM(1, 24));
  EXPECT_EQ(GetFocus(), frame);
  EXPECT_EQ(Called(), std::vector<std::string>{"SetNeedSave"});
  // The same click with a selection must change the status text, which shows that it is worked out
  // anew each time.
  Engine(container, IWM_SELECTALL);
  Notify(container, IWN_LBUTTONUP);
  EXPECT_EQ(PainterFrame().status, u"Text Selected ");
  DestroyWindow(container);
  EXPECT_EQ(GetPropW(host, u"RTC_CLICK"), nullptr);  // the record went with the control's pool
  // The host is taken out of the frame first. Destroying the frame would otherwise destroy the
  // host as well, which TearDown still has to do itself.
  SetParent(host, nullptr);
  DestroyWindow(frame);
  UnregisterClassW(u"PainterFrame", nullptr);
}

}  // namespace
}  // namespace richpane::control_test
