// The in-place field editor over an input field of a small document. The editor's class is a
// thin wrapper of the real one that can answer IWM_GETSELTEXT with a chosen text (or refuse it)
// and notes the characters that reach it.
#include "text_document_fixture.h"

#include "downward.h"
#include "editing.h"
#include "field_editor.h"
#include "fields.h"
#include "layout/downward.h"
#include "layout/line_breaking.h"
#include "layout/scrolling.h"
#include "win32/user_test.h"
#include "runs.h"
#include "text_heap.h"
#include "window_proc.h"
#include "layout/engine_message_ids.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Drives an in-place edit of one input field from opening to commit or cancel and checks where the
// editor window stands, what it holds and what reaches the document. FieldParagraph builds the
// field record by hand at column 2 and leaves the caret on it. Start or TypeSpaceOnField then
// opens the editor, and Commit, EndFieldEdit or a key sent to the editor's window ends the edit.
// OwnText reads the result from the heap, while EditorText and Placed look at the window. The
// window procedure and the tests share one EditorDouble, which SetUp resets, so a test sets its
// answers after SetUp and before the commit.
constexpr WORD kFieldId = 10;

// Three answers are possible: with `real` set the message falls through to the engine, with
// `fetched` set the caller gets a copy of that text, and with neither it gets 0. A fresh object
// therefore refuses, and a test that commits has to choose one of the other two first.
struct EditorDouble {
  bool real = false;                      // IWM_GETSELTEXT as the engine answers it
  std::optional<std::u16string> fetched;  // else none: it answers 0
  std::vector<WPARAM> characters;
};
// A window procedure is a free function with no way to the test object, so the double lives in a
// function-local static. One instance serves every window of the class.
EditorDouble& Double() {
  static EditorDouble d;
  return d;
}

LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IWM_GETSELTEXT && !Double().real) {
    if (!Double().fetched) return 0;
    const std::u16string& text = *Double().fetched;
    // The size counts a terminator: "first" takes 6 characters, 12 bytes. u16string::copy adds no
    // zero of its own, so the last character is written separately below.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    auto* chars = static_cast<WCHAR*>(GlobalLock(block));
    text.copy(chars, text.size());
    chars[text.size()] = 0;
    // Unlocked before the handle goes out through lParam, so the receiver starts with a block that
    // holds no lock of ours.
    GlobalUnlock(block);
    *reinterpret_cast<HGLOBAL*>(lParam) = block;
    return 1;
  }
  // The character is noted and still passed on, so the editor's text changes as it would without
  // the double. The notes keep the order of arrival.
  if (message == WM_CHAR) Double().characters.push_back(wParam);
  return ProtectEditProc(window, message, wParam, lParam);
}

// Reads up to the terminating zero. A null handle or a failed lock gives "(none)", which keeps a
// missing payload apart from an empty text in a comparison.
std::u16string BlockText(HGLOBAL block) {
  auto* chars = block ? static_cast<const WCHAR*>(GlobalLock(block)) : nullptr;
  if (!chars) return u"(none)";
  std::u16string text(chars);
  GlobalUnlock(block);
  return text;
}

class FieldEditor : public TextDocument {
 protected:
  void SetUp() override {
    TextDocument::SetUp();
    Double() = EditorDouble{};
    // A class name can be registered once per module, so the old registration has to go before
    // EditorProc can take the name. Restart comes after both, so that an editor opened later is
    // made from this class.
    UnregisterClassW(u"QV80ProtectEdit", nullptr);
    Register(u"QV80ProtectEdit", EditorProc, 0x4020, 8);
    Restart();
  }
  void TearDown() override {
    // The callback set by WatchEditDone captures this fixture. It is dropped before the base class
    // takes things down, so that no late notification can reach `done` through it.
    Recorded().onNote = nullptr;
    TextDocument::TearDown();
  }

  // "ab", the field, "cd": the field's run of kind 10 stands at column 2.
  void FieldParagraph(WORD attributes, const std::u16string& own, WORD width = 300) {
    // The five characters start as one run. The two splits below cut it into "ab", the field
    // character and "cd", because a field needs a run of its own to carry its kind and object.
    Paragraphs({std::u16string(u"ab") + char16_t(kCharField) + u"cd"});
    // The lines form a ring: the one after the last is the first, so no separate way to the first
    // line is needed.
    CellPos line = ReadLineUnlocked(d(), heap(), kLastLine).Next();
    CellPos first = ReadLineUnlocked(d(), heap(), line).FirstRun();
    ASSERT_EQ(SplitRunAt(EngineContext{editor, d(), &s(), heap()}, line, first, 2), 1);
    CellPos field = ReadRunUnlocked(d(), heap(), first).Next();
    // The offset counts from the start of the run being split, not from the line: 1 here, although
    // the cut falls at column 3 of the line.
    ASSERT_EQ(SplitRunAt(EngineContext{editor, d(), &s(), heap()}, line, field, 1), 1);
    // The text lies directly behind the record, two bytes a character and without a terminator;
    // its length is in the record. "value" adds 10 bytes.
    TextHandle object = TextHeapAlloc(heap(), DWORD(sizeof(FieldRecord) + own.size() * 2));
    ASSERT_NE(object, 0u);
    auto* bytes = static_cast<BYTE*>(TextHeapLock(heap(), object));
    FieldRecord head{{0, 0, 0}, width, WORD(own.size()), attributes, 1, 7};
    std::memcpy(bytes, &head, sizeof head);
    std::memcpy(bytes + sizeof head, own.data(), own.size() * 2);
    TextHeapUnlock(heap(), object);
    // Reading gives a copy of the run, so the new kind and object take effect with WriteRun and
    // not before.
    RunRecord run = ReadRunUnlocked(d(), heap(), field);
    run.kind = kFieldId;
    run.SetObject(object);
    WriteRun(d(), heap(), field, run);
    ReleaseLockCaches(d(), heap());
    ASSERT_EQ(StoreFaults(), "");
    // Starting an edit acts on the field under the caret. The notes are cleared last, so that Told
    // and the note checks see what the test itself caused.
    Caret(2, 0);
    Recorded().notes.clear();
  }
  // Looks the run and its object up again on each call, since a commit may have put another object
  // in place of the one FieldParagraph made. The string is built by length while the block is
  // still locked.
  std::u16string OwnText() {
    CellPos line = ReadLineUnlocked(d(), heap(), kLastLine).Next();
    WORD start = 0;
    CellPos run{};
    FindRunAtPosition(d(), heap(), line, 2, &start, &run);
    TextHandle object = ReadRunUnlocked(d(), heap(), run).Object();
    auto* bytes = static_cast<const BYTE*>(TextHeapLock(heap(), object));
    FieldRecord head;
    std::memcpy(&head, bytes, sizeof head);
    std::u16string text(reinterpret_cast<const char16_t*>(bytes + sizeof head), head.textLength);
    TextHeapUnlock(heap(), object);
    return text;
  }
  // Start and Commit call the engine directly and skip the window messages, so a test sees their
  // return values and can set the double between them.
  BOOL Start(WORD character) { return StartFieldEdit(EngineContext{editor, d(), &s(), heap(), sel()}, character); }
  BOOL Commit() { return CommitFieldEdit(EngineContext{editor, d(), &s(), heap(), sel()}, FALSE); }
  HWND FieldWindow() { return s().fieldEditor; }
  // A space typed on the field at the caret, the editor answering IWM_GETSELTEXT itself; the
  // editor's window.
  HWND TypeSpaceOnField() {
    // Set before the character is sent, so that a later commit through the keyboard reads what the
    // editor really holds.
    Double().real = true;
    SendMessageW(editor, WM_CHAR, u' ', 0);
    return FieldWindow();
  }
  // The editor's one line, without the document's end mark.
  std::u16string EditorText() {
    // The buffer starts zeroed, so the string built from it ends in the right place even when the
    // answer writes no terminator. A line has to fit in 63 characters.
    WCHAR buffer[64] = {};
    SendMessageW(FieldWindow(), IWM_GETLINETEXT, 64, LPARAM(buffer));
    std::u16string text(buffer);
    // The end mark is taken from the field editor's own state, not the main document's, and is
    // removed only when it is the last character.
    if (!text.empty() && text.back() == EditorFixture::View(FieldWindow()).s().endMark) text.pop_back();
    return text;
  }
  // Tests the window's own style bit, which says nothing about its parents. It needs an existing
  // window, so callers that may have none ask for FieldWindow first.
  bool Shown() { return GetWindowLongW(FieldWindow(), GWL_STYLE) & WS_VISIBLE; }
  RECT Placed() {
    RECT r{};
    GetWindowRect(FieldWindow(), &r);
    // A RECT is mapped as two points from the screen to the main editor's client area, the
    // coordinates in which caretX and caretY are kept.
    MapWindowPoints(nullptr, editor, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // From now on the texts IWN_FIELDEDITDONE carries are kept in `done`.
  void WatchEditDone() {
    // The text is copied while the notification is being handled, so nothing depends on the block
    // living on afterwards. Other codes pass unnoticed.
    Recorded().onNote = [this](WORD code, HWND) {
      if (code == IWN_FIELDEDITDONE) done.push_back(BlockText(HGLOBAL(s().notification.pointerPayload)));
    };
  }
  std::vector<std::u16string> done;

  // An edit needs both attributes; FieldsThatMayNotBeEditedStayClosed takes away one at a time.
  static constexpr WORD kEditableShown = kFieldLocatable | kFieldShown;
};

TEST_F(FieldEditor, ABlankOpensTheEditorOverTheFieldWithItsFirstLine) {
  FieldParagraph(kEditableShown, u"one\rtwo");
  // Position and line heights are taken before the start, so the placement is checked against
  // values that opening the editor cannot have changed.
  const LONG caretX = s().caretX, caretY = s().caretY;
  const LineRecord line = ReadLineUnlocked(d(), heap(), ReadLineUnlocked(d(), heap(), kLastLine).Next());
  ASSERT_EQ(Start(u' '), 1);
  EXPECT_TRUE(s().stateFlags & kStateFieldEditing);
  ASSERT_NE(FieldWindow(), nullptr);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(GetDlgCtrlID(FieldWindow()), 0xCAC);
  EXPECT_EQ(GetPropW(FieldWindow(), u"RTC_WindowID"), HANDLE(0xCAC));
  EXPECT_EQ(GetFocus(), FieldWindow());
  EXPECT_NE(s().fieldSnapshot, nullptr);
  EXPECT_EQ(EditorText(), u"one") << "a single-line field shows its first line";

  RECT r = Placed();
  // The editor overlaps the field a little on each side. With caretX 50, caretWidth 10 and
  // heightAbove 16 it would start at x 49, two pixels above caretY, and be 15 wide, which ends it
  // at 64: one pixel out on the left and four on the right.
  EXPECT_EQ(r.left, caretX - 1);
  EXPECT_EQ(r.top, caretY - line.heightAbove / 8);
  EXPECT_EQ(r.right - r.left, s().caretWidth + 5);
  EXPECT_GT(r.bottom - r.top, s().caretHeight);
}

TEST_F(FieldEditor, FieldsThatMayNotBeEditedStayClosed) {
  struct Case {
    const char* name;
    WORD attributes;
    WORD displayFlags;
  } cases[] = {
      {"not editable", kFieldShown, 0},
      {"not shown", kFieldLocatable, 0},
      {"a table value while names are shown", kEditableShown | kFieldBound, 0x0080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    FieldParagraph(c.attributes, u"text");
    // Set after Restart and FieldParagraph, so the flag lands on the state that Start will read.
    // Only the last case has one: the field is bound and would be editable without it.
    s().displayFlags |= c.displayFlags;
    EXPECT_EQ(Start(u' '), 0);
    EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
    // A refusal may leave no window at all or a hidden one; both count as closed.
    EXPECT_TRUE(!FieldWindow() || !Shown());
  }
}

TEST_F(FieldEditor, EscapeRestoresThePixelsAndReportsTheOwnText) {
  FieldParagraph(kEditableShown, u"value");
  // Pending painting is finished first. Otherwise the pixel remembered below could be one that the
  // window had not yet drawn.
  UpdateWindow(editor);
  HDC dc = GetDC(editor);
  const LONG x = s().caretX + 2, y = s().caretY + 2;
  const COLORREF before = GetPixel(dc, x, y);
  ASSERT_EQ(Start(u' '), 1);
  // Inverting all 24 colour bits makes the pixel differ from `before` whatever it was, so the
  // later match proves a restore.
  SetPixel(dc, x, y, before ^ 0xFFFFFF);  // as if the editor had drawn there
  WatchEditDone();
  // Ending the edit and drawing the field are separate calls, and the pixel is compared after
  // both.
  EndFieldEdit(EngineContext{editor, d(), &s(), heap()});
  DrawFieldText(EngineContext{editor, d(), &s(), heap(), sel()}, FALSE, FALSE);
  EXPECT_EQ(GetPixel(dc, x, y), before);
  ReleaseDC(editor, dc);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
  EXPECT_EQ(s().fieldSnapshot, nullptr);
  EXPECT_EQ(done, std::vector<std::u16string>{u"value"});
  EXPECT_EQ(OwnText(), u"value");
}

TEST_F(FieldEditor, ATextThatCannotBeFetchedIsNeverCommitted) {
  FieldParagraph(kEditableShown, u"value");
  ASSERT_EQ(Start(u' '), 1);
  // With nothing to fetch, IWM_GETSELTEXT answers 0. The commit must take that as a failure and
  // not as an empty text, which would wipe the value.
  Double().fetched.reset();
  EXPECT_EQ(Commit(), 0);
  EXPECT_TRUE(s().stateFlags & kStateFieldEditing) << "the editor stays open with the user's text";
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(Told(IWN_NOMEMORY));
  EXPECT_EQ(OwnText(), u"value");
}

TEST_F(FieldEditor, ACommitKeepsWhatASingleLineFieldDidNotShow) {
  FieldParagraph(kEditableShown, u"one\rtwo");
  ASSERT_EQ(Start(u' '), 1);
  Double().fetched = u"first";
  WatchEditDone();
  EXPECT_EQ(Commit(), 1);
  // The editor had shown just the part before the first "\r". The commit replaces that part and
  // keeps the rest: "one" becomes "first", "\rtwo" stays, and the notification carries the joined
  // text.
  EXPECT_EQ(OwnText(), u"first\rtwo");
  EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(done, std::vector<std::u16string>{u"first\rtwo"});
  EXPECT_TRUE(s().stateFlags & kStateModified);
  EXPECT_EQ(StoreFaults(), "");
}

TEST_F(FieldEditor, TheHostSuppliesTheValueOrRefusesTheCommit) {
  FieldParagraph(kEditableShown, u"value");
  ASSERT_EQ(Start(u' '), 1);
  Double().fetched = u"typed";
  // A nonzero answer here makes the commit ask for the value through IWN_FIELDVALUE, whose answer
  // is a pointer to a FieldValueAnswer. The zero in the first one refuses.
  Recorded().answers[IWN_QUERYFIELDVALUE] = 1;
  static FieldValueAnswer refusal{nullptr, 0};
  Recorded().answers[IWN_FIELDVALUE] = LRESULT(&refusal);
  EXPECT_EQ(Commit(), 0);
  EXPECT_TRUE(s().stateFlags & kStateFieldEditing);
  EXPECT_EQ(OwnText(), u"value");

  HGLOBAL supplied = GlobalAlloc(GMEM_MOVEABLE, 16);
  // Ten bytes are the four letters and their terminator.
  std::memcpy(GlobalLock(supplied), u"host", 10);
  GlobalUnlock(supplied);
  static FieldValueAnswer answer;
  // Assigned rather than initialised, because a static's initialiser runs once and the handle is
  // new in each run of the test. The refused commit left the edit open, so no second Start is
  // needed.
  answer = FieldValueAnswer{supplied, 1};  // the engine frees it
  Recorded().answers[IWN_FIELDVALUE] = LRESULT(&answer);
  EXPECT_EQ(Commit(), 1);
  EXPECT_EQ(OwnText(), u"host");
  EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
}

TEST_F(FieldEditor, ALetterStartsTheEditAndQueuedCharactersFollowInOrder) {
  FieldParagraph(kEditableShown, u"value");
  // Posted characters stay in the queue because Start is called directly and no message loop runs
  // before it. They stand for keys typed faster than the editor opens.
  PostMessageW(editor, WM_CHAR, u'b', 0);
  PostMessageW(editor, WM_CHAR, u'c', 0);
  ASSERT_EQ(Start(u'a'), 1);
  EXPECT_EQ(Double().characters, (std::vector<WPARAM>{u'a', u'b', u'c'}));
  MSG left;
  // If any were left, the main editor would later receive characters that belong to the field.
  EXPECT_FALSE(PeekMessageW(&left, editor, WM_CHAR, WM_CHAR, PM_NOREMOVE));
}

TEST_F(FieldEditor, OffsetViewMovesTheOpenEditor) {
  FieldParagraph(kEditableShown, u"value");
  Caret(2, 0);
  s().caretY = 40;
  ASSERT_EQ(Start(u' '), 1);
  RECT before = Placed();
  // The first offset takes the caret's y from 40 to 25. The second asks for 100 more but can use
  // just those 25, which makes 40 in all.
  SendMessageW(editor, IWM_OFFSETVIEW, WPARAM(-15), 0);
  RECT after = Placed();
  EXPECT_EQ(after.top, before.top - 15);
  EXPECT_EQ(after.left, before.left);
  SendMessageW(editor, IWM_OFFSETVIEW, WPARAM(-100), 0);
  EXPECT_EQ(Placed().top, before.top - 40) << "up only by the old y";
}

TEST_F(FieldEditor, CtrlReturnInAMultiLineFieldGrowsTheEditor) {
  FieldParagraph(kEditableShown | kFieldMultiLine, u"one");
  HWND field = TypeSpaceOnField();
  ASSERT_TRUE(s().stateFlags & kStateFieldEditing);
  ASSERT_TRUE(EditorFixture::View(field).s().modeFlags & kModeMultiLineField);
  // End drops the selection the editor opens with, so Return adds a line behind "one" instead of
  // replacing it.
  SendMessageW(field, WM_KEYDOWN, VK_END, 0);
  const RECT before = Placed();
  // A key message carries no modifier state, so Ctrl is set apart from it, and released at once so
  // that it does not colour later keys.
  qv::user::SetKeyDown(VK_CONTROL, true);
  SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
  qv::user::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(EditorFixture::View(field).s().caretLine, 1u) << "a new line in the field";
  EXPECT_GT(Placed().bottom - Placed().top, before.bottom - before.top);
  EXPECT_EQ(Placed().top, before.top);
  EXPECT_TRUE(s().stateFlags & kStateFieldEditing) << "the edit goes on";
}

TEST_F(FieldEditor, ATableValueWidensTheEditorAsItIsTyped) {
  FieldParagraph(kEditableShown | kFieldBound, u"");
  // The name has to be defined before the data, since setting data for an id the table does not
  // know is refused.
  ASSERT_EQ(DefineFieldName(EngineContext{nullptr, d(), &s(), heap()}, u"name", 4, kFieldId), 1);
  ASSERT_EQ(SetFieldData(EngineContext{editor, d(), &s(), heap(), sel()}, kFieldId, u"value", 5), 1);
  Caret(2, 0);
  HWND field = TypeSpaceOnField();
  ASSERT_TRUE(s().stateFlags & kStateFieldEditing);
  EXPECT_EQ(EditorText(), u"value");
  EXPECT_TRUE(EditorFixture::View(field).s().transientFlags & kTransientEditorGrows);
  SendMessageW(field, WM_KEYDOWN, VK_END, 0);
  const LONG before = Placed().right - Placed().left;
  for (WCHAR c : std::u16string(u" and more")) SendMessageW(field, WM_CHAR, c, 0);
  EXPECT_EQ(EditorText(), u"value and more");
  EXPECT_GT(Placed().right - Placed().left, before);
  // Return commits, and for a bound field the result goes to the table entry, not to the text
  // behind the record; that is why the check reads FieldValueById.
  SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
  TextHandle value = FieldValueById(d(), &s(), kFieldId);
  ASSERT_NE(value, 0u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(TextHeapLock(heap(), value))), u"value and more");
  TextHeapUnlock(heap(), value);
}

TEST_F(FieldEditor, TheEditorMovesWithTheViewScrolledUnderIt) {
  FieldParagraph(kEditableShown, u"value");
  // Leaves room to scroll left; from an origin of 0 there would be none.
  s().horizontalOrigin = 90;
  ASSERT_EQ(Start(u' '), 1);
  const RECT before = Placed();
  const LONG origin = s().horizontalOrigin;
  ScrollToCaret(EngineContext{editor, d(), &s(), heap(), sel()}, nullptr, s().caretY, kScrollLeft, 0, 0);
  // An origin that falls from 90 to 60 shifts the content 30 pixels to the right, and the editor
  // has to go with it. The assertion below keeps the test from passing when nothing scrolled.
  const LONG moved = origin - s().horizontalOrigin;
  ASSERT_GT(moved, 0);
  EXPECT_EQ(Placed().left, before.left + moved);
  EXPECT_EQ(Placed().top, before.top);
}

TEST_F(FieldEditor, LocateFieldForwardAndBackward) {
  Paragraphs({std::u16string(u"a") + char16_t(kCharField) + u"b" + char16_t(kCharField), u"c"});
  // Two fields on the first line (columns 1 and 3), made by hand as above.
  CellPos line = ReadLineUnlocked(d(), heap(), kLastLine).Next();
  CellPos run = ReadLineUnlocked(d(), heap(), line).FirstRun();
  // Each cut takes one character off the front of what remains, and `run` then steps to the rest:
  // three cuts make four runs of one character.
  for (WORD at : {1, 1, 1}) {
    ASSERT_EQ(SplitRunAt(EngineContext{editor, d(), &s(), heap()}, line, run, at), 1);
    run = ReadRunUnlocked(d(), heap(), run).Next();
  }
  const WORD kinds[] = {0, 11, 0, 12};
  // Field 11 may be edited and is shown; field 12 is shown only, which makes it invisible to a
  // search for editable fields.
  const WORD attributes[] = {0, kEditableShown, 0, kFieldShown};
  run = ReadLineUnlocked(d(), heap(), line).FirstRun();
  for (int i = 0; i < 4; ++i) {
    RunRecord r = ReadRunUnlocked(d(), heap(), run);
    if (kinds[i]) {
      TextHandle object = TextHeapAlloc(heap(), sizeof(FieldRecord));
      FieldRecord head{{0, 0, 0}, 100, 0, attributes[i], 1, 0};
      std::memcpy(TextHeapLock(heap(), object), &head, sizeof head);
      TextHeapUnlock(heap(), object);
      r.kind = kinds[i];
      r.SetObject(object);
      WriteRun(d(), heap(), run, r);
      ReleaseLockCaches(d(), heap());
    }
    run = r.Next();
  }
  ASSERT_EQ(StoreFaults(), "");
  // In the options 0x01 means forward, 0x02 editable fields only, 0x10 shown fields and 0x20 no
  // wrapping. With 0x13 from column 1, field 12 fails the filter, the search wraps to field 11,
  // where it began, and finds nothing.
  struct Case {
    WORD caret;
    WORD options;
    WORD id, column;
  } cases[] = {
      {0, 0x11, 11, 1},                   // forward, shown fields
      {1, 0x11, 12, 3},                   // the field the caret stands on is skipped
      {1, 0x13, 0, 0},                    // editable only: the search wraps round and ends where it began
      {4, 0x10, 12, 3},                   // backward
      {3, 0x10, 11, 1}, {0, 0x30, 0, 0},  // backward from the start without wrapping
  };
  for (const Case& c : cases) {
    Caret(c.caret, 0);
    WORD column = 0xFFFF;
    DWORD number = 0xFFFF;
    EXPECT_EQ(LocateField(EngineContext{editor, d(), &s(), heap()}, nullptr, c.options, &column, &number), c.id)
        << c.caret << " " << c.options;
    if (c.id) {
      EXPECT_EQ(column, c.column);
      EXPECT_EQ(number, 0u);
    }
  }
}

TEST_F(FieldEditor, ARoundTripThroughTheWindowsMessages) {
  FieldParagraph(kEditableShown, u"value");
  Double().real = true;
  WatchEditDone();
  SendMessageW(editor, WM_CHAR, u' ', 0);
  ASSERT_TRUE(s().stateFlags & kStateFieldEditing);
  EXPECT_EQ(EditorText(), u"value");
  // The editor opens with its text selected: the first letter replaces "value" and the next two
  // append to it.
  for (WCHAR c : std::u16string(u"new")) SendMessageW(FieldWindow(), WM_CHAR, c, 0);
  EXPECT_EQ(EditorText(), u"new");
  SendMessageW(FieldWindow(), WM_KEYDOWN, VK_RETURN, 0);  // the editor hands Return to its owner
  EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(OwnText(), u"new");
  EXPECT_EQ(done, std::vector<std::u16string>{u"new"});
  EXPECT_EQ(StoreFaults(), "");

  // Escape drops what was typed.
  SendMessageW(editor, WM_CHAR, u'z', 0);
  // The caret stayed on the field after the commit, so a letter sent to the main editor opens it
  // again.
  ASSERT_TRUE(s().stateFlags & kStateFieldEditing);
  SendMessageW(FieldWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(s().stateFlags & kStateFieldEditing);
  EXPECT_EQ(OwnText(), u"new");
}

TEST_F(FieldEditor, AMultiLineEditorGrowsWithItsLinesAndStaysInsideTheView) {
  FieldParagraph(kEditableShown | kFieldMultiLine, u"one");
  s().caretY = 30;
  ASSERT_EQ(Start(u' '), 1);
  HWND field = FieldWindow();
  EditWindowData* inner = EditorFixture::View(field).data;
  // The context is built from the field editor's own window, document, state and heap. Passing the
  // main editor's would measure the wrong document.
  auto follow = [&] {
    return FollowFieldEditor(EngineContext{field, &inner->document, &inner->state, inner->state.heap});
  };
  auto height = [&] {
    RECT r = Placed();
    return r.bottom - r.top;
  };
  // The editor's typing raises its caret y over the lines it adds before it asks.
  const LONG one = follow();
  EXPECT_EQ(height(), one);
  const RECT top = Placed();
  inner->state.caretY = 30;
  // The wanted height is the caret's y plus one line: with a line of 20 pixels, a y of 30 asks for
  // 50.
  EXPECT_EQ(follow(), one + 30);
  EXPECT_EQ(height(), one + 30);
  EXPECT_EQ(Placed().top, top.top) << "the top stays while the editor fits";

  const SHORT mainY = s().caretY;
  // Would ask for 400 pixels and a line. The answer is cut to fit the view, and since the editor
  // still reaches below it from its present top, the main view scrolls up too.
  inner->state.caretY = 400;
  const LONG capped = follow();
  RECT client;
  GetClientRect(editor, &client);
  EXPECT_LT(capped, client.bottom) << "never taller than the main view";
  EXPECT_EQ(height(), capped);
  EXPECT_LT(s().caretY, mainY) << "the main view scrolled to keep the editor in it";
  EXPECT_LE(Placed().bottom, client.bottom);
}

// Deleting inside a multi-line field editor fits it to its lines again, by either key.
TEST_F(FieldEditor, DeletingALineShrinksAMultiLineEditor) {
  struct Case {
    const char* name;
    BYTE key;
    bool fromTheFirstLine;
  } cases[] = {{"Delete", VK_DELETE, true}, {"Backspace", VK_BACK, false}};
  for (const Case& c : cases) {
    Restart();
    FieldParagraph(kEditableShown | kFieldMultiLine, u"one");
    HWND field = TypeSpaceOnField();
    ASSERT_TRUE(s().stateFlags & kStateFieldEditing) << c.name;
    SendMessageW(field, WM_KEYDOWN, VK_END, 0);
    const LONG one = Placed().bottom - Placed().top;
    qv::user::SetKeyDown(VK_CONTROL, true);
    SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    qv::user::SetKeyDown(VK_CONTROL, false);
    const LONG two = Placed().bottom - Placed().top;
    ASSERT_GT(two, one) << c.name;
    // Delete has to stand at the end of "one" to take the line break behind it; Backspace takes
    // the same break from the start of the empty second line.
    if (c.fromTheFirstLine) {
      SendMessageW(field, WM_KEYDOWN, VK_UP, 0);
      SendMessageW(field, WM_KEYDOWN, VK_END, 0);
    }
    SendMessageW(field, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(EditorFixture::View(field).s().lineCount, 1u) << c.name;
    const LONG after = Placed().bottom - Placed().top;
    EXPECT_LT(after, two) << c.name;
    EditWindowData* inner = EditorFixture::View(field).data;
    // Fitting again gives the same height, so the key had already fitted the editor by itself.
    EXPECT_EQ(FollowFieldEditor(EngineContext{field, &inner->document, &inner->state, inner->state.heap}), after)
        << c.name << ": already fitted to its one line";
    SendMessageW(field, WM_KEYDOWN, VK_ESCAPE, 0);
  }
}

// A widening single-line editor narrows again as its text is deleted.
TEST_F(FieldEditor, DeletingNarrowsAWideningEditor) {
  FieldParagraph(kEditableShown | kFieldBound, u"");
  ASSERT_EQ(DefineFieldName(EngineContext{nullptr, d(), &s(), heap()}, u"name", 4, kFieldId), 1);
  ASSERT_EQ(SetFieldData(EngineContext{editor, d(), &s(), heap(), sel()}, kFieldId, u"value and more", 14), 1);
  Caret(2, 0);
  HWND field = TypeSpaceOnField();
  ASSERT_TRUE(s().stateFlags & kStateFieldEditing);
  SendMessageW(field, WM_KEYDOWN, VK_END, 0);
  SendMessageW(field, WM_CHAR, u'!', 0);  // typing fits the width to the text first
  const LONG wide = Placed().right - Placed().left;
  // "value and more!" has 15 characters; six from the end leave "value and", and six more from the
  // front, "value ", leave "and".
  for (int i = 0; i < 6; ++i) SendMessageW(field, WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(EditorText(), u"value and");
  const LONG afterBackspace = Placed().right - Placed().left;
  EXPECT_LT(afterBackspace, wide);
  SendMessageW(field, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < 6; ++i) SendMessageW(field, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(EditorText(), u"and");
  EXPECT_LT(Placed().right - Placed().left, afterBackspace);
}

// View-only line scrolling moves the open editor with the content it lies on.
TEST_F(FieldEditor, AViewOnlyLineScrollMovesTheEditor) {
  FieldParagraph(kEditableShown, u"value");
  s().caretY = 40;
  ASSERT_EQ(Start(u' '), 1);
  const RECT before = Placed();
  // Set after the editor is open, so the mode affects the scrolling under test and not the
  // opening.
  s().modeFlags |= kModeViewOnlyScrolling;
  s().topLinePart = 20;  // the top line shows from 20 pixels down: a line up shows those 20
  SendMessageW(editor, WM_VSCROLL, SB_LINEUP, 0);
  ASSERT_TRUE(s().stateFlags & kStateFieldEditing);
  EXPECT_EQ(Placed().top, before.top + 20);
  EXPECT_EQ(Placed().left, before.left);
}

}  // namespace
