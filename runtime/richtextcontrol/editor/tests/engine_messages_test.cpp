/*
 * Sends numbered engine messages to real editor windows and compares each answer with the window's
 * own EditState, which View opens for reading and writing. State is often seeded through a View in
 * an inner scope that closes before the messages go out; some tests instead keep the data pointer,
 * which holds until DestroyWindow. The aliases of EditorFixture only give the suites their names.
 * Notifications collect in Recorded(), so a test that counts them clears the notes of the creation
 * first.
 */
#include "editor_fixture.h"

#include "caret_states.h"
#include "cells.h"
#include "devices.h"
#include "engine_steps.h"
#include "layout/pictures.h"
#include "layout/downward.h"
#include "text_heap.h"
#include "layout/engine_message_ids.h"

#include <cstring>

using namespace richpane;
using namespace richpane::editor_test;
using namespace richpane::engine_ids;

namespace {

using EngineMessages = EditorFixture;

// Names the state of the window a table row is sent to; the target lambda turns it into a handle.
enum class Window { kNoBlock, kReady, kNotReady, kFieldEditing };

struct Case {
  UINT message;
  Window window;
  LRESULT result;
};

// Four windows differ in one respect each, so a row shows which gate answered: no data block, the
// ready flag cleared, a field edit in progress, or ready with known page units. The expected
// values are therefore tied to the window as much as to the message.
TEST_F(EngineMessages, GatesRefusalsAndStatelessAnswers) {
  HWND ready = Editor(), notReady = Editor(), editing = Editor();
  HWND noBlock = EditorWithoutBlock();
  {
    View v(notReady);
    v.s().stateFlags &= ~kStateReady;
    View e(editing);
    e.s().stateFlags |= kStateFieldEditing;
    View r(ready);
    // The four sizes are chosen to be recognisable when packed in pairs: 1440 is 0x05A0 and 720 is
    // 0x02D0, so message 1272 must give 0x02D005A0, with the top in the high word. Message 1275
    // packs the height over the width in the same way.
    r.s().leftMarginUnits = 1440;
    r.s().topMarginUnits = 720;
    r.s().textWidthUnits = 20320;
    r.s().textHeightUnits = 25400;
  }
  auto target = [&](Window w) {
    switch (w) {
      case Window::kNoBlock: return noBlock;
      case Window::kReady: return ready;
      case Window::kNotReady: return notReady;
      default: return editing;
    }
  };
  const Case cases[] = {
      {IWM_ISENGINE, Window::kNoBlock, 1},
      {IWM_GETPRINTERDC, Window::kNoBlock, 1},
      {IWM_GETINFODC, Window::kNoBlock, 1},
      {IWM_SETOVERRIDEDC, Window::kNoBlock, 1},
      {IWM_RELEASEDEVICEDCS, Window::kNoBlock, 1},
      {IWM_GETFIELDBACKCOLOR, Window::kNoBlock, 0xC0C0C0},
      {IWM_GETFIELDTEXTLEN, Window::kNoBlock, -1},
      {IWM_GETFIELDTEXT, Window::kNoBlock, -1},
      {IWM_GETUNDOKIND, Window::kNoBlock, -1},
      {IWM_PASTEBLOCK, Window::kNoBlock, 1},
      {IWM_GETMARGINS, Window::kNoBlock, 0},
      {1278, Window::kNotReady, 1},  // refused by the editing gate
      {1278, Window::kFieldEditing, 1},
      {1272, Window::kReady, 0x02D005A0},  // (top << 16) | left
      {1275, Window::kReady, LRESULT(25400) << 16 | 20320},
      {1071, Window::kReady, 0},  // the three that do nothing
      {1230, Window::kReady, 0},
      {1420, Window::kReady, 0},
      {1500, Window::kReady, 0},  // in the range, not an engine message
      {2019, Window::kReady, 0},
      {IWM_SYSCHAR, Window::kReady, 0},  // of Backspace
  };
  for (const Case& c : cases) {
    // The rows have no column for wParam. Message 1607 needs a character, so it gets 8, the code
    // of Backspace, and the others go out with 0.
    WPARAM wParam = c.message == 1607 ? 8 : 0;
    // The window is printed as an int because a scoped enum has no stream output of its own.
    EXPECT_EQ(SendMessageW(target(c.window), c.message, wParam, 0), c.result) << c.message << " " << int(c.window);
  }
  for (HWND w : {ready, notReady, editing, noBlock}) DestroyWindow(w);
}

// Each field gets a value at the edge of its sign, so a reader that widens it wrongly is caught.
// The deltas, the item kind and the long value must come back negative, while 0xFFFF and 0xFFFE
// must stay positive. Message 1120 joins two fields: bandBottom 0x7FFF in the high word and
// verticalPosition 0x8001 in the low one give 0x7FFF8001.
TEST_F(EngineMessages, TheNotificationIsReadBackWithItsSigns) {
  HWND editor = Editor();
  DWORD* pair;
  {
    View v(editor);
    NotificationRecord& n = v.s().notification;
    n.verticalDelta = -5;
    n.horizontalDelta = -300;
    n.verticalRange = 0xFFFF;
    n.verticalPosition = 0x8001;
    n.bandBottom = 0x7FFF;
    n.itemKind = -2;
    n.value = 0xFFFE;
    n.longValue = -70000;
    n.pairWord = 9;
    n.lineNumber = 123456;
    n.textLength = 0;
    v.s().notifyValue13 = -4;
    // The address is kept for comparison after this View has closed; the pair lies in the window's
    // data block and lives as long as that does.
    pair = v.data->resultPair;
  }
  struct Read {
    UINT message;
    LRESULT result;
  };
  for (Read r :
       {Read{1115, -5}, Read{1116, -300}, Read{1119, 0xFFFF}, Read{1120, 0x7FFF8001}, Read{1313, -2},
        Read{1341, 0xFFFE}, Read{1345, 0xFFFE}, Read{1342, -70000}, Read{1406, -4}, Read{1122, 0}, Read{1314, 0}})
    EXPECT_EQ(SendMessageW(editor, r.message, 0, 0), r.result) << r.message;
  // The message writes pairWord and lineNumber into the pair and returns its address, so the two
  // reads below have meaning only after this call.
  EXPECT_EQ(SendMessageW(editor, 1378, 0, 0), LRESULT(pair));  // the result pair, filled
  View v(editor);
  EXPECT_EQ(pair[0], 9u);
  EXPECT_EQ(pair[1], 123456u);
  EXPECT_EQ(SendMessageW(editor, 1121, 0, 0), LRESULT(v.s().notification.statusText));
  DestroyWindow(editor);
}

// Message 1470 replaces the host mode rather than adding to it: after 1 and then 3 the fixed DC
// flag is set and the text limit flag is clear, and after 2 the text limit flag is set.
TEST_F(EngineMessages, HostModeCursorsAndOverrideDc) {
  HWND editor = Editor();
  SendMessageW(editor, 1470, 1, 0);
  SendMessageW(editor, 1470, 3, 0);
  {
    View v(editor);
    EXPECT_EQ(v.s().windowFlags & (kWindowFixedDc | kWindowHostLimitsText), kWindowFixedDc);
  }
  SendMessageW(editor, 1470, 2, 0);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), beam = LoadCursorW(nullptr, IDC_IBEAM);
  // The cursor message returns the cursor it replaces: nothing the first time, then the arrow when
  // the beam is set.
  EXPECT_EQ(SendMessageW(editor, 1236, WPARAM(arrow), 0), 0);
  EXPECT_EQ(SendMessageW(editor, 1236, WPARAM(beam), 0), LRESULT(arrow));
  HCURSOR slots[2] = {};
  // The caller supplies the two slots; the message fills them and returns the same pointer.
  EXPECT_EQ(SendMessageW(editor, 1610, 0, LPARAM(slots)), LPARAM(slots));
  EXPECT_EQ(slots[0], LibrarySplitCursors().horizontal);
  View v(editor);
  EXPECT_TRUE(v.s().windowFlags & kWindowHostLimitsText);
  DestroyWindow(editor);
}

}  // namespace

namespace {

using Settings = EditorFixture;

// One row of the switch table: the setting message, its reader (0 if there is none to ask) and the
// bit that must change. The pointer to member lets a single loop cover displayFlags, modeFlags,
// windowFlags and transientFlags.
struct Switch {
  UINT set, get;
  WORD EditState::*word;
  WORD bit;
};

// Every switch answers through its reader; a field edit in place keeps the gated ones as they are.
TEST_F(Settings, SwitchesAndTheirReads) {
  HWND editor = Editor(0x10);  // minimal, for the minimal editor's own switches
  const Switch switches[] = {
      {1233, 1304, &EditState::displayFlags, 0x0002}, {1228, 1305, &EditState::displayFlags, 0x0004},
      {1238, 1306, &EditState::displayFlags, 0x0008}, {1246, 1307, &EditState::displayFlags, 0x0010},
      {1226, 1308, &EditState::displayFlags, 0x0020}, {1243, 1309, &EditState::displayFlags, 0x0040},
      {1239, 1310, &EditState::displayFlags, 0x0080}, {1293, 1311, &EditState::displayFlags, 0x0100},
      {1404, 1405, &EditState::displayFlags, 0x0400}, {1427, 1428, &EditState::displayFlags, 0x1000},
      {1373, 1374, &EditState::modeFlags, 0x0200},    {1376, 1377, &EditState::modeFlags, 0x0400},
      {1386, 1387, &EditState::modeFlags, 0x2000},    {1401, 1402, &EditState::modeFlags, 0x4000},
      {1407, 1408, &EditState::modeFlags, 0x8000},    {1410, 1411, &EditState::windowFlags, 0x0001},
      {1462, 1463, &EditState::windowFlags, 0x0800},  {1361, 0, &EditState::modeFlags, 0x0010},
      {1224, 0, &EditState::transientFlags, 0x0008},
  };
  for (const Switch& w : switches) {
    // On comes before off, so both directions are proved and each bit ends clear. The gated checks
    // further down depend on that, since they expect the bits still to be 0.
    for (WPARAM value : {WPARAM(1), WPARAM(0)}) {
      EXPECT_EQ(SendMessageW(editor, w.set, value, 0), 0);
      View v(editor);
      // The bit is read straight from the state as well as through the reader; a setter and a
      // reader that agreed on a wrong bit would otherwise pass.
      EXPECT_EQ((v.s().*w.word & w.bit) != 0, value != 0) << w.set;
      if (w.get) {
        EXPECT_EQ(SendMessageW(editor, w.get, 0, 0), LRESULT(value)) << w.get;
      }
    }
  }
  SendMessageW(editor, 1233, 2, 0);  // the word-wrap switch takes bit 0 only
  EXPECT_EQ(SendMessageW(editor, 1304, 0, 0), 0);
  {
    View v(editor);
    v.s().stateFlags |= kStateFieldEditing;
  }
  for (UINT gated : {1238u, 1246u, 1226u, 1243u, 1239u, 1404u, 1373u, 1293u, 1361u, 1224u})
    SendMessageW(editor, gated, 1, 0);
  // These two are not gated: they must take effect even while a field is being edited.
  for (UINT open : {1228u, 1386u}) SendMessageW(editor, open, 1, 0);
  View v(editor);
  // 0x05F8 is the union of the seven gated displayFlags bits, 0x0008 to 0x0100 and 0x0400. In the
  // same way 0x0210 joins the modeFlags bits of messages 1373 and 1361.
  EXPECT_EQ(v.s().displayFlags & 0x05F8, 0);
  EXPECT_EQ(v.s().modeFlags & 0x0210, 0);
  EXPECT_EQ(v.s().displayFlags & 0x0004, 0x0004);
  EXPECT_EQ(v.s().modeFlags & 0x2000, 0x2000);
  // The field edit was only simulated by setting the flag, so the flag is taken back before the
  // window is destroyed.
  v.s().stateFlags &= ~kStateFieldEditing;
  DestroyWindow(editor);
}

// The counterpart of the switch table, which runs on an editor made with style 0x10. Without that
// style the same two messages must leave their bits clear.
TEST_F(Settings, MinimalEditorSwitchesNeedAMinimalEditor) {
  HWND editor = Editor();
  SendMessageW(editor, 1361, 1, 0);
  SendMessageW(editor, 1224, 1, 0);
  View v(editor);
  EXPECT_FALSE(v.s().modeFlags & 0x0010);
  EXPECT_FALSE(v.s().transientFlags & 0x0008);
  DestroyWindow(editor);
}

// A margin is stored twice, in document units and in device pixels. With 1440 units to the inch
// and 600 dpi, 1440 units become 600 pixels and 720 become 300. Pagination is seeded as complete
// on page 3 so that its restart from page 0 can be seen.
TEST_F(Settings, MarginsInDocumentUnitsAndTheirDeviceValues) {
  HWND editor = Editor(0x100);
  {
    View v(editor);
    v.s().unitsPerInch = 1440;
    v.s().pagination.flags = kPaginationComplete;
    v.s().pagination.page = 3;
  }
  Recorded().notes.clear();
  SendMessageW(editor, 1271, 0, MAKELPARAM(1440, 720));
  EXPECT_EQ(SendMessageW(editor, 1272, 0, 0), 0x02D005A0);
  {
    View v(editor);
    EXPECT_EQ(v.s().leftMargin, 600);  // at the printer's 600 dpi
    EXPECT_EQ(v.s().topMargin, 300);
    EXPECT_EQ(v.s().pagination.flags, kPaginationRestart);
    EXPECT_EQ(v.s().pagination.page, 0);
    EXPECT_EQ(v.s().pagination.lastLineToRepaint, -1);
    EXPECT_TRUE(v.s().stateFlags & kStateModified);
  }
  // The document already counts as modified here, so a second margin change must not add a second
  // notification to the list.
  SendMessageW(editor, 1271, 0, MAKELPARAM(144, 72));
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_MODIFIED});  // once
  // Single values follow the same conversion: 2880 * 600 / 1440 = 1200 for the left margin and
  // 7200 * 600 / 1440 = 3000 for the text height.
  SendMessageW(editor, 1231, 2880, 0);
  SendMessageW(editor, 1248, 7200, 0);
  View v(editor);
  EXPECT_EQ(v.s().leftMargin, 1200);
  EXPECT_EQ(v.s().textHeight, 3000);
  EXPECT_EQ(SendMessageW(editor, 1275, 0, 0) >> 16, 7200);
  DestroyWindow(editor);
}

// The notification belongs to the change from unmodified to modified, not to the message: setting
// the flag twice gives one code.
TEST_F(Settings, ModifiedFlagAndItsNotification) {
  HWND editor = Editor(0x100);
  Recorded().notes.clear();
  SendMessageW(editor, 1294, 1, 0);
  SendMessageW(editor, 1294, 1, 0);
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_MODIFIED});
  EXPECT_EQ(SendMessageW(editor, 1164, 0, 0), 1);
  SendMessageW(editor, 1294, 0, 0);
  EXPECT_EQ(SendMessageW(editor, 1164, 0, 0), 0);
  DestroyWindow(editor);
}

// The flag travels both ways between a body and its footer: setting it in the child shows in the
// body, and clearing it in the body reaches the child.
TEST_F(Settings, AModifiedChildMakesTheBodyModified) {
  HWND body = Editor(0x800);
  HWND footer;
  {
    View v(body);
    footer = v.s().footerEditor;
  }
  SendMessageW(footer, 1294, 1, 0);
  EXPECT_EQ(SendMessageW(body, 1164, 0, 0), 1);
  SendMessageW(body, 1294, 0, 0);  // clearing clears the children too
  EXPECT_EQ(SendMessageW(footer, 1164, 0, 0), 0);
  DestroyWindow(body);
}

TEST_F(Settings, TheEndMarkTakesPrintableCharacters) {
  HWND editor = Editor();
  // 127 and 31 lie just outside the accepted characters on either side; after each the default
  // mark 164 must still be in force.
  for (WPARAM refused : {WPARAM(127), WPARAM(31)}) {
    EXPECT_EQ(SendMessageW(editor, 1360, refused, 0), 0);
    EXPECT_EQ(SendMessageW(editor, 1359, 0, 0), 164);
  }
  SendMessageW(editor, 1360, 0x2E, 0);
  EXPECT_EQ(SendMessageW(editor, 1359, 0, 0), 0x2E);
  View v(editor);
  // The record is a copy, so it stays usable after the lock caches are released. The text is
  // locked separately and read before the unlock. This shows that a new mark is also written into
  // the document, as the last character of its last line, and not just remembered as a setting.
  LineRecord last = ReadLine(&v.data->document, v.s().heap, kLastLine);
  ReleaseLockCaches(&v.data->document, v.s().heap);
  auto* text = static_cast<const WCHAR*>(TextHeapLock(v.s().heap, last.text));
  EXPECT_EQ(text[last.charCount - 1], u'.');
  TextHeapUnlock(v.s().heap, last.text);
  DestroyWindow(editor);
}

// wParam carries the size and lParam the handle of the table. The editor stores both but takes no
// ownership: GlobalFree returns null on success, so the last check would fail if destroying the
// window had freed the block.
TEST_F(Settings, AFieldTableReceivedIsUsedAndNotFreed) {
  HWND editor = Editor();
  HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 24);
  SendMessageW(editor, 2022, 24, LPARAM(table));
  {
    View v(editor);
    EXPECT_EQ(v.data->document.fieldTable, table);
    EXPECT_EQ(v.s().fieldTableSize, 24);
  }
  DestroyWindow(editor);
  EXPECT_EQ(GlobalFree(table), nullptr);  // still the sender's
}

// One value converted in both directions with the same dpi and units per inch. The two results are
// independent expectations, not a round trip.
struct Conversion {
  LONG value, dpi, units, toDevice, toDocument;
};

// The formulas as the interface has them: truncating after the +5, negatives mirrored.
TEST(UnitConversions, DocumentAndDeviceUnits) {
  // For 13 at 96 dpi and 254 units to the inch, 13 * 96 / 254 = 4.91 gives 4, and 13 * 254 / 96 =
  // 34.4 gives 34. The row with -13 must give -4 and -34, not the next lower integers.
  for (Conversion c :
       {Conversion{1440, 600, 1440, 600, 3456}, Conversion{-1440, 600, 1440, -600, -3456},
        Conversion{13, 96, 254, 4, 34}, Conversion{-13, 96, 254, -4, -34}, Conversion{0, 96, 2540, 0, 0}}) {
    EXPECT_EQ(UnitsToPrinter(c.value, c.dpi, c.units), c.toDevice) << c.value;
    EXPECT_EQ(PrinterToUnits(c.value, c.dpi, c.units), c.toDocument) << c.value;
  }
  // The ratio counts in thousandths: 100 * 6250 / 1000 = 625.
  EXPECT_EQ(ScreenToPrinter(100, 6250), 625);
  EXPECT_EQ(ScreenToPrinter(-100, 6250), -625);
  EXPECT_EQ(ScreenToPrinter(3, 333), 0);  // 0.9995, not rounded up
}

}  // namespace

namespace {

using CaretStates = EditorFixture;

// Builds one segment filled with a recognisable byte and puts it before next, so Band(1, Band(2))
// is a chain of two. It comes from HostAlloc, and whoever holds the chain must release it with
// FreeSegments or leave it to the window.
SelectionSegment* Band(BYTE mark, SelectionSegment* next = nullptr) {
  auto* band = static_cast<SelectionSegment*>(HostAlloc(sizeof(SelectionSegment)));
  std::memset(band->band, mark, sizeof band->band);
  band->next = next;
  return band;
}

// Two different states are pushed and three pops follow, so last in, first out and the empty stack
// are both covered. Column 3 with two bands goes in first, then column 9 without a selection; the
// pops give 9, then 3, then leave 3 unchanged.
TEST_F(CaretStates, PushPushPopPopPop) {
  HWND editor = Editor();
  EditWindowData* data;
  {
    View v(editor);
    data = v.data;
  }
  EditState& s = data->state;
  s.caretColumn = 3;
  s.caretLine = 0;
  s.horizontalOrigin = 40;
  s.stateFlags |= kStateSelection | kStateModified;
  s.modeFlags |= kModeSelectionChanged;
  data->selection = Selection{3, 0, 7, 0, Band(1, Band(2))};
  EXPECT_EQ(SendMessageW(editor, IWM_PUSHSTATE, 0, 0), 0);
  s.caretColumn = 9;
  s.stateFlags &= ~(kStateSelection | kStateModified);
  s.modeFlags &= ~kModeSelectionChanged;
  // The live bands are freed while the first state is still on the stack. The later pop must
  // nevertheless bring back bands 1 and 2, which works only if the push made its own copy.
  FreeSegments(data->selection.segments);
  data->selection = Selection{9, 0, 9, 0, nullptr};
  SendMessageW(editor, 1383, 0, 0);
  s.caretColumn = 11;
  s.horizontalOrigin = 0;
  SendMessageW(editor, IWM_POPSTATE, 0, 0);  // the second state
  EXPECT_EQ(s.caretColumn, 9);
  EXPECT_EQ(data->selection.segments, nullptr);
  SendMessageW(editor, 1384, 0, 0);  // the first, with a copy of its bands
  EXPECT_EQ(s.caretColumn, 3);
  EXPECT_EQ(s.horizontalOrigin, 40);
  EXPECT_EQ(s.stateFlags & (kStateSelection | kStateModified), kStateSelection | kStateModified);
  EXPECT_TRUE(s.modeFlags & kModeSelectionChanged);
  ASSERT_NE(data->selection.segments, nullptr);
  EXPECT_EQ(data->selection.segments->band[0], 1);
  ASSERT_NE(data->selection.segments->next, nullptr);
  EXPECT_EQ(data->selection.segments->next->band[15], 2);
  EXPECT_EQ(data->selection.segments->next->next, nullptr);
  SendMessageW(editor, 1384, 0, 0);  // the stack is empty: nothing changes
  EXPECT_EQ(s.caretColumn, 3);
  ASSERT_NE(data->document.caretStateStack, nullptr);
  EXPECT_EQ(data->document.caretStateStack->elements.count, 0);
  // The window frees the selection it still holds when it is destroyed, so the pointer must be
  // cleared after this free or the bands would be released twice.
  FreeSegments(data->selection.segments);
  data->selection.segments = nullptr;
  DestroyWindow(editor);
}

// Each push copies the band, so destruction has three chains to release: the live selection and
// one in each stacked state.
TEST_F(CaretStates, StatesLeftOnTheStackGoWithTheWindow) {
  HWND editor = Editor();
  {
    View v(editor);
    v.data->selection.segments = Band(5);
  }
  SendMessageW(editor, 1383, 0, 0);
  SendMessageW(editor, 1383, 0, 0);
  DestroyWindow(editor);  // the fixture finds no host allocation left: states, bands, selection
}

}  // namespace

namespace {

using CaretLineMessages = EditorFixture;

TEST_F(CaretLineMessages, TheTabTableOfTheCaretParagraphOnRequest) {
  HWND editor = Editor();
  Recorded().notes.clear();
  SendMessageW(editor, IWM_TABNOTIFY, 0, 0);
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_TABSCHANGED});
  DestroyWindow(editor);
}

TEST_F(CaretLineMessages, HostHiddenLineRestartsPaginationAtTheCaretLine) {
  HWND editor = Editor();
  EditWindowData* data;
  {
    View v(editor);
    data = v.data;
  }
  EditState& s = data->state;
  // The line is read afresh on each call because ReadLine's result is held as a copy, which would
  // not follow a later message.
  auto flag = [&] {
    LineRecord line = ReadLine(&data->document, s.heap, kLastLine);
    ReleaseLockCaches(&data->document, s.heap);
    return line.flags & 0x2000;
  };
  s.pagination.flags = kPaginationComplete;
  s.caretPage = 2;
  SendMessageW(editor, 1399, 1, 0);
  EXPECT_EQ(flag(), 0x2000);
  EXPECT_EQ(s.pagination.page, 2);
  EXPECT_EQ(s.pagination.flags, kPaginationRestart);
  SendMessageW(editor, 1399, 0, 0);
  EXPECT_EQ(flag(), 0);
  s.caretLine = 5;  // beyond where an unfinished pagination stands: left alone
  s.pagination.restartLine = 1;
  s.pagination.restartOffset = 80;  // short of the document's last line
  s.pagination.page = 0;
  SendMessageW(editor, 1399, 1, 0);
  EXPECT_EQ(s.pagination.page, 0);
  s.caretLine = 0;
  s.stateFlags &= ~kStateReady;  // a store not ready is not changed
  SendMessageW(editor, 1399, 0, 0);
  EXPECT_EQ(flag(), 0x2000);
  s.stateFlags |= kStateReady;
  DestroyWindow(editor);
}

TEST_F(CaretLineMessages, APaintDcTakesTheRepaintsAndTheWindowsOrigin) {
  HWND editor = Editor();
  HDC own = GetDC(editor);
  // The offset is meant to outlast ReleaseDC, which holds for a window with a private DC. The
  // expected view edges are reduced by it: 200 - 4 = 196 and 100 - 6 = 94.
  SetViewportOrgEx(own, 4, 6, nullptr);
  ReleaseDC(editor, own);
  HDC target = CreateCompatibleDC(nullptr);
  SendMessageW(editor, IWM_SETPAINTDC, WPARAM(target), 0);
  EXPECT_EQ(SendMessageW(editor, 1596, 0, 0), LRESULT(target));
  View v(editor);
  EXPECT_EQ(v.s().viewRect.right, 196);
  EXPECT_EQ(v.s().viewRect.bottom, 94);
  SendMessageW(editor, 1594, 0, 0);
  DeleteDC(target);
  DestroyWindow(editor);
}

}  // namespace
