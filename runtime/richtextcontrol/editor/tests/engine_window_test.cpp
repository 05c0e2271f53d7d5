/*
 * Creates editor windows and follows them through creation, sizing, focus, message forwarding,
 * painting and destruction, checking state through View and notifications through Recorded().
 * Style 0x800 gives a body with header and footer children, which use the body's heap and take
 * over some of its messages while active. Marks and palette are counted across windows in Shared()
 * and go with the last one. The recorder and the file's own message list and counter outlive a
 * single step, so tests reset them before they count. The painting fixtures add a shown window
 * tree and a grandparent that supplies a red background.
 */
#include "editor_fixture.h"

#include "cells.h"
#include "engine_window.h"
#include "text_heap.h"
#include "layout/downward.h"

#include "win32/user_test.h"
#include "layout/engine_message_ids.h"
#include "rtc_control_record.h"

#include <algorithm>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using EngineWindow = EditorFixture;

// The one line of a new document: the end mark in a run of its own, with the caret font's heights.
void ExpectNewDocument(EditWindowData* data, WCHAR mark) {
  Document* d = &data->document;
  TextHeap* heap = data->state.heap;
  LineRecord last = ReadLine(d, heap, kLastLine);
  RunRecord run = ReadRun(d, heap, last.FirstRun());
  // Both records are copies, so the caches can be released before the text is locked. The text
  // pointer itself is used only between lock and unlock.
  ReleaseLockCaches(d, heap);
  ASSERT_NE(last.text, 0u);
  auto* text = static_cast<const WCHAR*>(TextHeapLock(heap, last.text));
  EXPECT_EQ(text[0], mark);
  TextHeapUnlock(heap, last.text);
  EXPECT_EQ(last.charCount, 1);
  EXPECT_EQ(run.length, 1);
  EXPECT_EQ(run.nextOffset, 0);
  // The heights must add up: 12 above and 3 below the baseline make the 15 expected for both the
  // document and the caret.
  EXPECT_EQ(last.heightAbove, 12);
  EXPECT_EQ(last.heightBelow, 3);
  EXPECT_EQ(data->state.documentHeightLow, 15u);
  EXPECT_EQ(data->state.caretHeight, 15);
}

TEST_F(EngineWindow, ANewEditorHoldsOneLineAndAnnouncesItself) {
  HWND editor = Editor(0x300);
  ASSERT_TRUE(IsWindow(editor));
  // The creation's WM_SIZE announces the caret paragraph's tabs, once, and the caret position
  // (no status window).
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_INITDEFAULTS, IWN_FONTFACE, IWN_CHARFORMAT, IWN_DOCUMENTCREATED,
                                        IWN_NEWDOCUMENT, IWN_TABSCHANGED, IWN_CARETPOSITION}));
  // A second WM_SIZE must repeat the caret position but not the tabs, so the whole list still
  // holds a single IWN_TABSCHANGED and ends with IWN_CARETPOSITION.
  SendMessageW(editor, WM_SIZE, SIZE_RESTORED, MAKELPARAM(180, 90));
  std::vector<WORD> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), WORD(IWN_TABSCHANGED)), 1);
  EXPECT_EQ(codes.back(), IWN_CARETPOSITION);
  View v(editor);
  ASSERT_NE(v.data, nullptr);
  const EditState& s = v.s();
  EXPECT_EQ(s.lineCount, 1u);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINECOUNT, 0, 0), 1);
  EXPECT_EQ(s.caretLine, 0u);
  EXPECT_EQ(s.caretColumn, 0);
  EXPECT_EQ(s.caretPage, 0);
  EXPECT_EQ(s.pageCount, 1);
  EXPECT_EQ(s.unitsPerInch, 2540);
  EXPECT_EQ(s.baseLineHeight, 16);     // 12 points at 96 dpi
  EXPECT_EQ(s.horizontalRange, 2112);  // 22 inches
  EXPECT_EQ(s.endMark, 164);
  EXPECT_EQ(s.tabMarkWidth, 10);
  EXPECT_EQ(s.tabMarkHeight, 7);
  EXPECT_EQ(s.lineMarkWidth, 10);
  EXPECT_EQ(s.tabTableAnnounce, 0);   // announced by the WM_SIZE of the creation
  EXPECT_EQ(s.displayFlags, 0x000B);  // fields shown; wrapping and typing mode from the defaults
  EXPECT_EQ(s.stateFlags & (kStateReady | kStateModified), kStateReady);
  EXPECT_TRUE(s.modeFlags & kModeUndo);
  EXPECT_TRUE(s.modeFlags & kModeInputNotifications);
  EXPECT_NE(v.data->document.undoList, nullptr);
  EXPECT_NE(v.data->document.reserveBlock, nullptr);
  // A standalone editor is its own main editor and works on the heap inside its own data block;
  // header and footer children point to the body for both.
  EXPECT_EQ(s.mainEditor, editor);
  EXPECT_EQ(s.heap, &v.data->heap);
  EXPECT_EQ(s.lowestResources, -1);
  EXPECT_EQ(GetErrorMode(), UINT(SEM_FAILCRITICALERRORS));
  ExpectNewDocument(v.data, 164);
  DestroyWindow(editor);
}

TEST_F(EngineWindow, WithoutAnyPrinterTheTextAreaIsALetterPageAtTheScreensDpi) {
  // The override must be in place before the editor is created, as the page is set up during
  // creation. 20320 units at 2540 to the inch are 8 inches, and 8 * 96 = 768 pixels.
  qv::settings::Override("PrintersFile", "none");
  HWND editor = Editor();
  View v(editor);
  EXPECT_EQ(v.s().textWidthUnits, 20320);  // 8 inches
  EXPECT_EQ(v.s().textWidth, 768);
  DestroyWindow(editor);
}

// Style 0x10 gives a minimal editor: a blank instead of mark 164, and neither an undo list nor a
// reserve block. The document is otherwise built like a full one, so the same helper checks it.
TEST_F(EngineWindow, AMinimalEditorHasABlankEndMarkAndNoReserve) {
  HWND editor = Editor(0x10);
  View v(editor);
  ExpectNewDocument(v.data, u' ');
  EXPECT_EQ(v.s().endMark, ' ');
  EXPECT_TRUE(v.s().stateFlags & kStateMinimalEditor);
  EXPECT_EQ(v.data->document.reserveBlock, nullptr);
  EXPECT_EQ(v.data->document.undoList, nullptr);
  DestroyWindow(editor);
}

TEST_F(EngineWindow, SizesFromOneTo31999AreTaken) {
  HWND editor = Editor();
  struct Case {
    int width, height;
    bool taken;
  };
  for (Case c : {Case{0, 50, false}, Case{-3, 50, false}, Case{120, -1, false}, Case{31999, 40, true},
                 Case{32000, 40, false}, Case{150, 31999, true}, Case{150, 32000, false}}) {
    {
      View v(editor);
      // 7 is a width and height that no row uses, so a refused size shows up as a rectangle that
      // was not replaced. Negative sizes pass through MAKELPARAM as 16-bit words, -3 as 0xFFFD,
      // and must be refused too.
      v.s().viewRect.right = v.s().viewRect.bottom = 7;
    }
    SendMessageW(editor, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.width, c.height));
    View v(editor);
    EXPECT_EQ(v.s().viewRect.right == c.width && v.s().viewRect.bottom == c.height, c.taken)
        << c.width << "x" << c.height;
  }
  // The size is within the limits here, so it is the minimised state alone that must keep it from
  // being taken.
  SendMessageW(editor, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(90, 60));
  View v(editor);
  EXPECT_NE(v.s().viewRect.right, 90);
  DestroyWindow(editor);
}

// The caret line has to fit the new height whole. With a line of 12 + 3 = 15, a caret at 70 in a
// window 50 high moves to 35. In a window 14 high no position fits, and the top wins.
TEST_F(EngineWindow, TheCaretLineStaysInsideANewHeight) {
  HWND editor = Editor();
  LONG lineHeight;
  {
    View v(editor);
    LineRecord line = ReadLine(&v.data->document, v.s().heap, kLastLine);
    ReleaseLockCaches(&v.data->document, v.s().heap);
    lineHeight = line.heightAbove + line.heightBelow;
    ASSERT_GT(lineHeight, 0);
    v.s().caretY = 70;
  }
  SendMessageW(editor, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 50));
  {
    View v(editor);
    EXPECT_EQ(v.s().caretY, 50 - lineHeight);  // pulled up to touch the bottom
    v.s().caretY = 30;
  }
  SendMessageW(editor, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, lineHeight - 1));
  View v(editor);
  EXPECT_EQ(v.s().caretY, 0);  // taller than the window: at the top
  DestroyWindow(editor);
}

// Creation succeeds even when the data block could not be had: slot 0 of the window holds 0 and
// the parent is told IWN_INITFAILED. From then on each message must be answered without touching
// any state.
TEST_F(EngineWindow, WithoutADataBlockTheWindowLivesAndAnswersAsWithoutState) {
  HWND editor = EditorWithoutBlock();
  ASSERT_TRUE(IsWindow(editor));
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_INITFAILED});
  EXPECT_EQ(GetWindowLongPtrW(editor, 0), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_GETPRINTERDC, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_GETFIELDTEXTLEN, 0, 0), -1);
  EXPECT_EQ(SendMessageW(editor, IWM_ISENGINE, 0, 0), 1);
  EXPECT_EQ(SendMessageW(editor, IWM_GETMARGINS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(editor, WM_SIZE, 0, MAKELPARAM(10, 10)), 0);
  DestroyWindow(editor);
}

// Allocations after the window's block that fail: the printer entry, its names, the store build.
TEST_F(EngineWindow, ALaterFailedAllocationLeavesTheStoreNotReadyAndNothingBehind) {
  // Each pass lets a different number of allocations through before one fails. Not each of them
  // has to stop the editor from becoming ready, so the passes that do are counted and at least one
  // is required.
  int refused = 0;
  for (unsigned skip = 2; skip < 14; ++skip) {
    Recorded().notes.clear();
    // The baseline is taken anew in each pass, so a leak is reported for the skip value that
    // caused it.
    long hostLive = qv::host::LiveAllocations();
    qv::memory::FailAllocations(skip, 1);
    HWND editor = Editor();
    // Failing is switched off before the checks, so that reading the state and destroying the
    // window run with normal allocation.
    qv::memory::FailAllocations(0, 0);
    ASSERT_TRUE(IsWindow(editor)) << skip;
    {
      View v(editor);
      ASSERT_NE(v.data, nullptr) << skip;
      if (!(v.s().stateFlags & kStateReady)) {
        ++refused;
        EXPECT_EQ(Codes().back(), IWN_INITFAILED) << skip;
      }
    }
    DestroyWindow(editor);
    EXPECT_EQ(qv::host::LiveAllocations(), hostLive) << skip;  // global blocks: checked at the end (the
                                                               // device table's block follows its entries)
  }
  EXPECT_GT(refused, 0);
}

// The children have data blocks of their own but work on the body's heap and its field table.
// kTransientSharedHeap marks the heap as not theirs, and mainEditor leads back to the body.
TEST_F(EngineWindow, HeaderAndFooterEditorsShareTheBodysHeapAndSpeakThroughIt) {
  HWND body = Editor(0x800);
  View v(body);
  HWND header = v.s().headerEditor, footer = v.s().footerEditor;
  ASSERT_TRUE(IsWindow(header));
  ASSERT_TRUE(IsWindow(footer));
  EXPECT_TRUE(IsWindow(v.s().splitterPane));
  EXPECT_EQ(GetDlgCtrlID(header), RTCID_HEADER);
  EXPECT_EQ(GetPropW(footer, u"RTC_WindowID"), HANDLE(INT_PTR(RTCID_FOOTER)));
  EXPECT_EQ(GetPropW(v.s().splitterPane, u"RTC_WindowID"), HANDLE(INT_PTR(RTCID_PANE)));
  for (HWND child : {header, footer}) {
    View c(child);
    EXPECT_EQ(c.s().heap, v.s().heap);
    EXPECT_TRUE(c.s().transientFlags & kTransientSharedHeap);
    EXPECT_EQ(c.s().mainEditor, body);
    EXPECT_EQ(c.data->document.fieldTable, v.data->document.fieldTable);  // one set of field definitions
  }
  DestroyWindow(body);  // the children go with it
  EXPECT_FALSE(IsWindow(header));
}

TEST_F(EngineWindow, AnActiveHeaderTakesTheForwardedMessagesTheBodyKeepsTheRest) {
  HWND body = Editor(0x800);
  HWND header;
  {
    View v(body);
    header = v.s().headerEditor;
    // Different values in body and header show which of them answered: 5 while the header is
    // active, 7 once the body is again.
    v.s().notification.value = 7;
    v.s().windowFlags |= 0x0008;  // the header is the active pane
    View h(header);
    h.s().notification.value = 5;
  }
  EXPECT_EQ(SendMessageW(body, IWM_GETNOTIFYVALUE10, 0, 0), 5);
  // 0x84 is DLGC_WANTCHARS together with DLGC_WANTALLKEYS.
  EXPECT_EQ(SendMessageW(body, WM_GETDLGCODE, 0, 0), 0x84);
  {
    View v(body);
    // 0x0008 marks the header and 0x0010 the footer as the active pane; with both clear the body
    // handles its messages itself.
    v.s().windowFlags &= ~0x0018;
  }
  EXPECT_EQ(SendMessageW(body, IWM_GETNOTIFYVALUE10, 0, 0), 7);
  DestroyWindow(body);
}

// A window procedure has no access to the test object, so the list is a function static. It lives
// through the whole run and has to be cleared before each count.
std::vector<UINT>& PaneMessages() {
  static std::vector<UINT> messages;
  return messages;
}
// Notes the message and then hands it to the engine's own procedure, so the pane goes on behaving
// as an editor while it is watched.
LRESULT CALLBACK RecordingPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PaneMessages().push_back(message);
  return InkweaveWndFn(window, message, wParam, lParam);
}

// Four messages go to the body and three must reach the header: WM_KEYDOWN stays with the body,
// while WM_CHAR, 1320 and 1423 are passed on in the order sent.
TEST_F(EngineWindow, TheActivePaneGetsTypingAndFontDescriptionsTheBodyKeepsKeyDowns) {
  HWND body = Editor(0x800);
  HWND header;
  {
    View v(body);
    header = v.s().headerEditor;
    v.s().windowFlags |= 0x0008;
  }
  SetWindowLongPtrW(header, GWLP_WNDPROC, LONG_PTR(RecordingPaneProc));
  PaneMessages().clear();
  for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_CHAR), 1320u, 1423u}) SendMessageW(body, message, 'A', 0);
  std::erase(PaneMessages(), 1421u);  // the body asks a scrolled pane for its origin
  EXPECT_EQ(PaneMessages(), (std::vector<UINT>{WM_CHAR, 1320, 1423}));
  {
    View v(body);
    v.s().windowFlags &= ~0x0018;  // the body active: nothing goes to the header
  }
  PaneMessages().clear();
  SendMessageW(body, 1320, 0, 0);
  SendMessageW(body, WM_CHAR, 'A', 0);
  EXPECT_TRUE(PaneMessages().empty());
  // The engine's procedure is put back before destruction, so the closing messages no longer pass
  // through the recorder.
  SetWindowLongPtrW(header, GWLP_WNDPROC, LONG_PTR(InkweaveWndFn));
  DestroyWindow(body);
}

TEST_F(EngineWindow, GrowingTheFieldTableGrowsTheChildrensToo) {
  HWND body = Editor(0x800);
  View v(body);
  // The sizes are stored in the order body, header, footer. The second loop must visit the windows
  // in the same order, because it pairs them up by index alone.
  std::vector<WORD> before;
  for (HWND editor : {body, v.s().headerEditor, v.s().footerEditor}) before.push_back(View(editor).s().fieldTableSize);
  EXPECT_EQ(SendMessageW(body, IWM_GROWFIELDTABLE, 24, 0), 0);
  size_t i = 0;
  for (HWND editor : {body, v.s().headerEditor, v.s().footerEditor})
    EXPECT_EQ(View(editor).s().fieldTableSize, before[i++] + 24);
  EXPECT_EQ(SendMessageW(body, IWM_REPAINTHEADFOOT, 0, 0), 0);
  DestroyWindow(body);
}

// Setting returns visible on the body must set 0x0020 in all three editors. The footer is made
// active first, so that any change of the active pane made while mirroring and not undone would
// show in the 0x0018 bits.
TEST_F(EngineWindow, AMirroredMessageActsOnAllThreeAndLeavesTheActivePane) {
  HWND body = Editor(0x800);
  HWND header, footer;
  {
    View v(body);
    header = v.s().headerEditor;
    footer = v.s().footerEditor;
    v.s().windowFlags |= 0x0010;  // the footer is active
  }
  EXPECT_EQ(SendMessageW(body, IWM_SETRETURNSVISIBLE, 1, 0), 0);
  for (HWND editor : {body, header, footer}) {
    View v(editor);
    EXPECT_TRUE(v.s().displayFlags & 0x0020);
  }
  View v(body);
  EXPECT_EQ(v.s().windowFlags & 0x0018, 0x0010);
  DestroyWindow(body);
}

// Records just the two key messages, as pairs of message and key, and leaves the rest to the
// default handling.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_CHAR) Recorded().messages.push_back({message, wParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

// A field editor keeps ordinary typing and passes on the keys that end the edit: Tab, Escape,
// Enter, and the character 19. Enter with Control held stays in the field, which is why the table
// has a column for that key.
TEST_F(EngineWindow, TheFieldEditorHandsItsEndingKeysToItsOwner) {
  Register(u"FieldOwner", OwnerProc, 0, 0);
  HWND owner = CreateWindowExW(0, u"FieldOwner", u"", WS_CHILD, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
  HWND field =
      CreateWindowExW(0, u"QV80ProtectEdit", u"", WS_CHILD | 0x10, 0, 0, 80, 20, owner, nullptr, nullptr, nullptr);
  struct Case {
    UINT message;
    WPARAM key;
    bool control, toOwner;
  };
  for (Case c :
       {Case{WM_KEYDOWN, VK_TAB, false, true}, Case{WM_KEYDOWN, VK_ESCAPE, false, true},
        Case{WM_KEYDOWN, VK_RETURN, false, true}, Case{WM_KEYDOWN, VK_RETURN, true, false},
        Case{WM_KEYDOWN, 'A', false, false}, Case{WM_CHAR, 19, false, true}, Case{WM_CHAR, 'a', false, false}}) {
    Recorded().messages.clear();
    // Control is set or released in each pass, so its state never carries over from the previous
    // row.
    qv::user::SetKeyDown(VK_CONTROL, c.control);
    SendMessageW(field, c.message, c.key, 0);
    // The list is checked for being empty before its first entry is read, since the rows that stay
    // in the field record nothing.
    bool sent = !Recorded().messages.empty() && Recorded().messages[0] == std::pair<UINT, WPARAM>{c.message, c.key};
    EXPECT_EQ(sent, c.toOwner) << c.message << " " << c.key << " " << c.control;
  }
  qv::user::SetKeyDown(VK_CONTROL, false);
  // The field is a child of the owner and goes with it. The class can be unregistered only once no
  // window of it exists.
  DestroyWindow(owner);
  UnregisterClassW(u"FieldOwner", nullptr);
}

// The first editor creates the marks and the palette, the second reuses the same handles.
// Destroying one of two must leave them alone; the count reaching 0 releases them.
TEST_F(EngineWindow, MarksAndPaletteAreSharedAndGoWithTheLastEditor) {
  HWND first = Editor();
  HBITMAP tab = Shared().tabMark;
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(Shared().lineMark, nullptr);
  EXPECT_NE(Shared().palette, nullptr);
  HWND second = Editor();
  EXPECT_EQ(Shared().tabMark, tab);
  EXPECT_EQ(Shared().windows, 2);
  DestroyWindow(first);
  EXPECT_EQ(Shared().tabMark, tab);
  DestroyWindow(second);
  EXPECT_EQ(Shared().windows, 0);
  EXPECT_EQ(Shared().tabMark, nullptr);
  EXPECT_EQ(Shared().palette, nullptr);
}

TEST_F(EngineWindow, TheMarkBitmapsHaveTheirPixels) {
  HWND editor = Editor();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Shared().tabMark);
  EXPECT_EQ(GetPixel(dc, 0, 3), 0u);  // the shaft
  EXPECT_EQ(GetPixel(dc, 6, 0), 0u);  // the tip's top
  EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFu);
  SelectObject(dc, Shared().lineMark);
  EXPECT_EQ(GetPixel(dc, 9, 0), 0u);
  EXPECT_EQ(GetPixel(dc, 9, 4), 0xFFFFFFu);
  // The bitmap has to leave the DC before the editor goes: destroying the last editor deletes the
  // marks, and GDI does not delete a bitmap that is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  DestroyWindow(editor);
}

// Switching redraw off saves the origin of 30 and replaces the updates flag with the deferred one;
// switching it on reverses the flags. Both are tested in one mask, so having the two set together
// would fail.
TEST_F(EngineWindow, SetRedrawKeepsTheOriginAndDefersUntilSwitchedOnAgain) {
  HWND editor = Editor();
  {
    View v(editor);
    v.s().horizontalOrigin = 30;
  }
  SendMessageW(editor, WM_SETREDRAW, 0, 0);
  {
    View v(editor);
    EXPECT_EQ(v.s().savedHorizontalOrigin, 30);
    EXPECT_EQ(v.s().stateFlags & (kStateUpdates | kStateDeferred), kStateDeferred);
  }
  SendMessageW(editor, WM_SETREDRAW, 1, 0);
  View v(editor);
  EXPECT_EQ(v.s().stateFlags & (kStateUpdates | kStateDeferred), kStateUpdates);
  DestroyWindow(editor);
}

// Focus arriving and leaving are looked at separately, with a fresh recorder for each. On the loss
// the container must get RTCM_SETTAG carrying the window that receives the focus, here a sibling.
TEST_F(EngineWindow, FocusIsAnnouncedAndItsLossTellsTheContainerWhoGetsIt) {
  HWND editor = Editor();
  HWND other = CreateWindowExW(0, u"EditorParent", u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  Recorded() = Recorder{};
  SetFocus(editor);
  EXPECT_EQ(Codes(), (std::vector<WORD>{IWN_SETFOCUS, IWN_ALIGNMENT, IWN_CARETPOSITION}));
  {
    View v(editor);
    EXPECT_TRUE(v.s().transientFlags & kTransientFocus);
    EXPECT_TRUE(v.s().stateFlags & kStateCaretShown);
  }
  Recorded() = Recorder{};
  SetFocus(other);
  EXPECT_EQ(Codes(), std::vector<WORD>{IWN_KILLFOCUS});
  ASSERT_FALSE(Recorded().messages.empty());
  EXPECT_EQ(Recorded().messages[0], (std::pair<UINT, WPARAM>{RTCM_SETTAG, WPARAM(other)}));
  View v(editor);
  EXPECT_FALSE(v.s().transientFlags & kTransientFocus);
  EXPECT_FALSE(v.s().stateFlags & kStateCaretShown);
  DestroyWindow(editor);
}

// The parent destroys the editor from inside the IWN_SETFOCUS notification, so the focus handling
// returns to a window whose data block is gone and must not use it again.
TEST_F(EngineWindow, DestroyedByItsParentWhileAnnouncingTheFocus) {
  HWND editor = Editor();
  Recorded().onNote = [](WORD code, HWND sender) {
    if (code == IWN_SETFOCUS) DestroyWindow(sender);
  };
  SetFocus(editor);
  EXPECT_FALSE(IsWindow(editor));
  // The recorder is shared, so the hook is removed; otherwise it would destroy the next editor
  // that announces its focus.
  Recorded().onNote = nullptr;
}

// Ending the session already releases what the first editor holds, and destroying it afterwards
// must not release it again. Both editors have the same instance handle, so a second release would
// show as a lost device entry or printer DC in the second editor.
TEST_F(EngineWindow, EndSessionReleasesOnceBesideASecondEditorOfTheInstance) {
  auto instance = HINSTANCE(INT_PTR(0x4711));
  HWND first = Editor(0, instance), second = Editor(0, instance);
  SendMessageW(first, WM_ENDSESSION, 1, 0);
  {
    View v(first);
    EXPECT_FALSE(v.s().stateFlags & kStateReady);
  }
  DestroyWindow(first);
  EXPECT_NE(SendMessageW(second, IWM_GETPRINTERDC, 0, 0), 0);
  View v(second);
  EXPECT_NE(v.s().deviceIndex, kNoDeviceEntry);
  DestroyWindow(second);
}

TEST_F(EngineWindow, AnIniChangeOutsideWindowsLeavesThePageAlone) {
  HWND editor = Editor();
  WORD width;
  {
    View v(editor);
    width = v.s().textWidth;
  }
  for (const char16_t* section : {u"intl", u"WINDOWS"}) {
    SendMessageW(editor, WM_WININICHANGE, 0, LPARAM(section));
    View v(editor);
    EXPECT_EQ(v.s().textWidth, width) << (section[0] == u'i' ? "intl" : "windows");
  }
  // The section name may also be null; the call just has to return.
  SendMessageW(editor, WM_WININICHANGE, 0, 0);
  DestroyWindow(editor);
}

}  // namespace

namespace {

// Extends the fixture for tests that need real WM_PAINT handling. The base SetUp runs first
// because the window shown here belongs to it.
class Painting : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ShowWindow(grandparent, SW_SHOW);  // only shown windows are painted
  }
};

// Counts the background requests that reach the grandparent; being global, it is set to 0 in SetUp
// for each test.
int backgroundRequests = 0;

// Answers message 2060 by filling the DC in wParam with red and returning 1, and passes everything
// else to ParentProc. Red is easy to tell from the editor's white view, so a pixel shows where it
// came from.
LRESULT CALLBACK GrandparentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 2060) {
    ++backgroundRequests;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 2000, 2000};
    FillRect(HDC(wParam), &all, red);
    DeleteObject(red);
    return 1;
  }
  return ParentProc(window, message, wParam, lParam);
}

// Creates a visible editor whose parent answers yes to the transparency query. The grandparent's
// procedure and that answer are installed before the window is created, so they already hold for
// its first messages. TearDown destroys the editor before the base takes down the windows around
// it.
class TransparentEditor : public Painting {
 protected:
  void SetUp() override {
    Painting::SetUp();
    SetWindowLongPtrW(grandparent, GWLP_WNDPROC, LONG_PTR(GrandparentProc));
    backgroundRequests = 0;
    Recorded().answers[IWN_QUERYTRANSPARENT] = 1;
    editor = CreateWindowExW(0, u"QV100RichTextEdit", u"", WS_CHILD | WS_VISIBLE, 30, 40, 120, 60, parent,
                             HMENU(INT_PTR(3232)), nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(editor);
    Painting::TearDown();
  }
  COLORREF Pixel(int x, int y) {
    HDC dc = GetDC(editor);
    COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(editor, dc);
    return colour;
  }
  HWND editor = nullptr;
};

// The first erase asks for the background and keeps it in backgroundBitmap; the second must draw
// from that bitmap, which leaves the request count at 1.
TEST_F(TransparentEditor, TheParentsBackgroundIsFetchedOnceForErasing) {
  HDC dc = GetDC(editor);
  SendMessageW(editor, WM_ERASEBKGND, WPARAM(dc), 0);
  SendMessageW(editor, WM_ERASEBKGND, WPARAM(dc), 0);
  ReleaseDC(editor, dc);
  EXPECT_EQ(backgroundRequests, 1);
  View v(editor);
  EXPECT_NE(v.s().backgroundBitmap, nullptr);
  EXPECT_EQ(Pixel(5, 5), RGB(255, 0, 0));
}

TEST_F(TransparentEditor, ABlendLevelDrawsTheDocumentOverTheBackground) {
  struct Case {
    LRESULT level;
    COLORREF expected;
  };
  // The document is the white view; 40 gives alpha 153: 153/255 of white over red. The first
  // paint erases (and keeps the parent's background); the later ones only paint.
  UpdateWindow(editor);
  // The level is the share of background in percent: 40 leaves 60 percent document, and 255 * 60 /
  // 100 = 153. 0 shows the document alone, and 150, beyond the full 100, must give the background
  // alone.
  for (Case c : {Case{40, RGB(255, 153, 153)}, Case{0, RGB(255, 255, 255)}, Case{150, RGB(255, 0, 0)}}) {
    Recorded().answers[IWN_QUERYBLENDLEVEL] = c.level;
    {
      View v(editor);
      // The kept background is dropped before each level, so the paint has to fetch it again. The
      // field is cleared with it because the handle is no longer valid.
      if (v.s().backgroundBitmap) DeleteObject(v.s().backgroundBitmap);
      v.s().backgroundBitmap = nullptr;
    }
    InvalidateRect(editor, nullptr, FALSE);
    UpdateWindow(editor);
    COLORREF got = Pixel(10, 10);
    // White and the red background both have full red, so only green shows the mixture. A
    // difference of 1 is allowed for rounding in the blend.
    EXPECT_NEAR(GetGValue(got), GetGValue(c.expected), 1) << c.level;
    EXPECT_EQ(GetRValue(got), GetRValue(c.expected)) << c.level;
  }
}

TEST_F(Painting, ASuppliedPaintDcTakesThePaint) {
  HWND editor = Editor();
  HDC memory = CreateCompatibleDC(nullptr);
  // The bitmap is made for the screen DC, because one made for a fresh memory DC would be
  // monochrome. It is filled with black first, so a white pixel afterwards proves that the paint
  // went here.
  HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 200, 100);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 200, 100};
  FillRect(memory, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  {
    View v(editor);
    v.s().suppliedPaintDc = memory;
  }
  InvalidateRect(editor, nullptr, FALSE);
  UpdateWindow(editor);
  EXPECT_EQ(GetPixel(memory, 20, 20), RGB(255, 255, 255));
  {
    View v(editor);
    // The window must let go of the DC before it is deleted, or it would keep a dead handle while
    // being destroyed.
    v.s().suppliedPaintDc = nullptr;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  DestroyWindow(editor);
}

}  // namespace
