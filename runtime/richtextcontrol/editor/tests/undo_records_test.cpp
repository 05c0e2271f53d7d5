// The undo records the editing operations make, taken back through the undo messages.
#include "edit_fixture.h"

#include "layout/downward.h"
#include "lines.h"
#include "rtc_control_record.h"
#include "undo_records.h"

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using Texts_ = std::vector<std::u16string>;

enum class Op { kType, kReturn, kCtrlN, kDelete, kBackspace };

class Undo : public EditFixture {
 protected:
  // Runs one editing operation at the caret and hands back its result, 1 when it was done. The
  // text is used by kType alone.
  int Do(Op op, const std::u16string& text) {
    switch (op) {
      case Op::kType: return Type(text);
      case Op::kReturn: return Return();
      case Op::kCtrlN: return InsertParagraphBefore(EngineContext{editor, d(), &s(), heap(), &data->selection});
      case Op::kDelete: return Delete();
      case Op::kBackspace: return Backspace();
    }
    return 0;
  }
};

TEST_F(Undo, TypingOnOneLineIsOneStepOrOneCharacterEachInPartialMode) {
  for (bool partial : {false, true}) {
    SCOPED_TRACE(partial);
    // Ends the fixture's current editor and starts another, so the second pass begins with an
    // empty undo list. The framework's own SetUp and TearDown still pair up around the loop.
    TearDown();
    SetUp();
    Build({u"xy"}, 0, 1);
    if (partial) s().windowFlags |= kWindowPartialUndo;
    Type(u"abc");
    // Both modes merge the three characters into one record; the flag changes how much of it one
    // undo takes.
    EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoCharInsert}));
    EXPECT_EQ(Send(IWM_UNDO), 1);
    // In partial mode the text goes from "xabcy" to "xaby", "xay" and "xy", one character per
    // message; otherwise a single message takes all three.
    if (partial) {
      EXPECT_EQ(TextOf(First()), u"xaby");
      EXPECT_EQ(Send(IWM_UNDO), 1);
      EXPECT_EQ(Send(IWM_UNDO), 1);
    }
    EXPECT_EQ(TextOf(First()), u"xy");
    EXPECT_EQ(s().caretColumn, 1);
    EXPECT_EQ(Send(IWM_CANUNDO), 0);
    EXPECT_EQ(Send(IWM_UNDO), 0);
  }
}

TEST_F(Undo, PartialUndoTakesTheNewestCharacterAndThePadWithTheLast) {
  // The caret stands at column 4 of a two-character line, so typing first fills columns 2 and 3
  // with blanks.
  Build({u"ab"}, 0, 4);
  s().windowFlags |= kWindowPartialUndo;
  Type(u"XY");
  EXPECT_EQ(TextOf(First()), u"ab  XY");
  EXPECT_EQ(UndoKinds().size(), 1u);
  Send(IWM_UNDO);
  EXPECT_EQ(TextOf(First()), u"ab  X");
  // X is the last character of the record, so the two blanks put in for it leave as well;
  // otherwise "ab  " would remain.
  Send(IWM_UNDO);
  EXPECT_EQ(TextOf(First()), u"ab");
  EXPECT_EQ(Send(IWM_CANUNDO), 0);
}

TEST_F(Undo, AMovedCaretStartsAnotherStep) {
  Build({u"abcd"}, 0, 1);
  Type(u"x");
  // Typing x left the caret at column 2. At column 4 the next character no longer adjoins the
  // first record, so it gets its own, and the text becomes "axbcyd".
  CaretTo(4, 0);
  Type(u"y");
  EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoCharInsert, kUndoCharInsert}));
  EXPECT_EQ(Send(IWM_UNDO, 1), 1);  // n + 1 steps
  EXPECT_EQ(TextOf(First()), u"abcd");
}

TEST_F(Undo, NothingMergesWithATab) {
  Build({u"abcd"}, 0, 1);
  Type(u"x");
  // Only the record is added, the text gets no tab. Its column is the caret's, 2 after the typed
  // x.
  AddUndoRecord<CUndoTabInsert>(d(), WORD(0));  // as a tab at column 2 records itself
  CUndoItem* tab = d()->undoList->Newest();
  EXPECT_EQ(tab->column, 2);
  CaretTo(3, 0);  // behind the tab: where typing would go on merging
  Type(u"y");
  // The tab's record reports the same kind as typing, so the kind alone cannot decide whether to
  // merge.
  EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoCharInsert, kUndoCharInsert, kUndoCharInsert}));
  // Index 0 is the newest record, so 1 is the tab, still between the two typed ones.
  EXPECT_EQ(d()->undoList->At(1), tab);
}

TEST_F(Undo, TheDepthKeepsTheNewestSteps) {
  Build({u"abcdef"}, 0, 0);
  EXPECT_EQ(Send(IWM_GETUNDODEPTH), 10);
  Send(IWM_SETUNDODEPTH, 3);
  // Each round skips a letter, which keeps the records apart: "-abcdef", "-a-bcdef", "-a-b-cdef"
  // and so on. With a depth of 3, the records of the first two dashes are dropped.
  for (WORD i = 0; i < 5; ++i) {
    CaretTo(WORD(2 * i), 0);
    Type(u"-");
  }
  EXPECT_EQ(UndoKinds().size(), 3u);
  // Asks for ten steps with three on the list; running out on the way still answers 1.
  EXPECT_EQ(Send(IWM_UNDO, 9), 1);
  EXPECT_EQ(TextOf(First()), u"-a-bcdef");  // the two oldest stay
  Send(IWM_SETUNDODEPTH, 0);
  EXPECT_EQ(Send(IWM_GETUNDODEPTH), 1);
  Send(IWM_CLEARUNDO);
  // Clearing leaves no newest record, which the kind query answers with -1, while the depth set
  // before is kept.
  EXPECT_EQ(Send(IWM_GETUNDOKIND, 0), -1);
  EXPECT_EQ(Send(IWM_GETUNDODEPTH), 1);
}

// One operation with the caret position it starts from, column before line, and the kind of the
// single record it must leave.
struct StepCase {
  const char* name;
  Texts_ before;
  WORD column;
  DWORD line;
  Op op;
  std::u16string typed;
  LRESULT kind;
};

TEST_F(Undo, EachStepIsTakenBackWithTheCaretWhereItWas) {
  // The escape in the "delete" row ends at z, which is no hexadecimal digit, so that text is the
  // three characters a, U+0416 and z. In the rows that start at column 5 the caret is beyond the
  // end of "ab", and the undo must leave no blanks behind there.
  const std::vector<StepCase> cases = {
      {"typing", {u"abcd"}, 2, 0, Op::kType, u"xyz", kUndoCharInsert},
      {"typing beyond the end", {u"ab"}, 5, 0, Op::kType, u"x", kUndoCharInsert},
      {"return", {u"abcd"}, 2, 0, Op::kReturn, u"", kUndoLineInsert},
      {"ctrl+n", {u"abcd"}, 2, 0, Op::kCtrlN, u"", kUndoLineInsert},
      {"delete", {u"a\x416z"}, 1, 0, Op::kDelete, u"", kUndoCharDelete},
      {"backspace", {u"abc"}, 2, 0, Op::kBackspace, u"", kUndoBackSpace},
      {"delete joining", {u"ab", u"cd"}, 2, 0, Op::kDelete, u"", kUndoLineDelete},
      {"delete joining after blanks", {u"ab", u"cd"}, 5, 0, Op::kDelete, u"", kUndoLineDelete},
      {"backspace joining", {u"ab", u"cd"}, 0, 1, Op::kBackspace, u"", kUndoLineDelete},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Build(c.before, c.line, c.column);
    Texts_ original = Texts();
    ASSERT_EQ(Do(c.op, c.typed), 1);
    // Without this check an operation that answers 1 but changes nothing would pass the comparison
    // after the undo.
    EXPECT_NE(Texts(), original);
    EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{c.kind}));
    EXPECT_EQ(Send(IWM_UNDO), 1);
    EXPECT_EQ(Texts(), original);
    EXPECT_EQ(s().lineCount, original.size());
    EXPECT_EQ(Send(IWM_CANUNDO), 0);
  }
}

TEST_F(Undo, ADeletedCharacterComesBackInItsFormat) {
  WORD bold = Font(u"Arial", 40, kStyleBold);
  CellPos line = Paragraph(u"a");
  // B is the whole of its run, so deleting it leaves no neighbour with its format; the font and
  // style must come back from the undo record.
  Append(line, u"B", {kRunText, kStyleBold, 0, bold});
  Append(line, u"c", {kRunText, 0, 0, 0});
  LayOut(0);
  CaretTo(1, 0);
  Delete();
  EXPECT_EQ(TextOf(First()), u"ac");
  Send(IWM_UNDO);
  EXPECT_EQ(TextOf(First()), u"aBc");
  WORD start = 0;
  CellPos run{};
  FindRunAtPosition(d(), heap(), First(), 1, &start, &run);
  RunRecord r = ReadRunUnlocked(d(), heap(), run);
  EXPECT_EQ(r.Font(), bold);
  EXPECT_EQ(r.Style(), kStyleBold);
  EXPECT_EQ(s().caretColumn, 1);
}

TEST_F(Undo, WithoutRecordingThereIsNothingToUndo) {
  HWND plain = Editor();
  EXPECT_EQ(SendMessageW(plain, IWM_UNDO, 0, 0), 0);
  EXPECT_EQ(SendMessageW(plain, IWM_CANUNDO, 0, 0), 0);
  EXPECT_EQ(SendMessageW(plain, IWM_GETUNDOKIND, 0, 0), -1);
  // A depth of 0 means there is no list at all, since an existing list has a depth of at least 1.
  EXPECT_EQ(SendMessageW(plain, IWM_GETUNDODEPTH, 0, 0), 0);
  DestroyWindow(plain);
}

// Pictures and cleared blocks cannot be put back yet: their undo answers 0 and the step stays.
TEST_F(Undo, StepsThatCannotBeTakenBackStay) {
  Build({u"a"}, 0, 0);
  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
  PictureObject picture{};
  picture.dib = UINT64(ULONG_PTR(dib));
  AppendObject(First(), 4, kRunPicture, Record(&picture, sizeof picture));
  // Between the a and the picture, so that Delete takes the picture.
  CaretTo(1, 0);
  EXPECT_EQ(Delete(), 1);
  EXPECT_EQ(TextOf(First()), u"a");
  data->selection = {0, 0, 1, 0, nullptr};
  AddUndoRecord<CUndoBlockClear>(d(), GlobalAlloc(GMEM_MOVEABLE, 8), GlobalAlloc(GMEM_MOVEABLE, 8), &data->selection,
                                 LONG(0), FALSE);
  // The kinds are listed newest first.
  EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoBlockClear, kUndoBitmapDelete}));
  // The second try shows that a refused undo leaves the list as it was: the failed step is not
  // dropped, and the one behind it is not reached.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Send(IWM_UNDO), 0);
    EXPECT_EQ(UndoKinds().size(), 2u);
  }
  EXPECT_EQ(Send(IWM_CANUNDO), 1);
  Send(IWM_CLEARUNDO);  // the records' blocks go with them
  EXPECT_EQ(Send(IWM_CANUNDO), 0);
}

TEST_F(Undo, APastedBlockIsDeletedAgainUnlessTheParentRefuses) {
  Build({u"abc"}, 0, 3);
  data->selection = {1, 0, 3, 0, nullptr};
  AddUndoRecord<CUndoBlockPaste>(d(), &data->selection);
  // A nonzero answer from the parent refuses the deletion. The record then stays, and the same
  // undo succeeds once the answer is 0.
  Recorded().answers[IWN_QUERYBLOCKDELETE] = 1;
  EXPECT_EQ(Send(IWM_UNDO), 0);
  EXPECT_EQ(TextOf(First()), u"abc");
  EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoBlockPaste}));
  Recorded().answers[IWN_QUERYBLOCKDELETE] = 0;
  EXPECT_EQ(Send(IWM_UNDO), 1);
  EXPECT_EQ(TextOf(First()), u"a");
  EXPECT_EQ(Send(IWM_CANUNDO), 0);
}

TEST_F(Undo, ABlockRecordKeepsCopiesWhenAsked) {
  Build({u"abc"}, 0, 0);
  HGLOBAL fragment = GlobalAlloc(GMEM_MOVEABLE, 12), text = GlobalAlloc(GMEM_MOVEABLE, 6);
  data->selection = {2, 0, 1, 0, nullptr};
  // The final TRUE makes the record copy both blocks, so the test still owns the originals and
  // frees them itself below. With FALSE, as for the cleared block above, the record takes the
  // handles over.
  auto* record = MakeUndoRecord<CUndoBlockCut>(fragment, text, &data->selection, LONG(1), TRUE);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->fragmentBlock, fragment);
  EXPECT_EQ(GlobalSize(record->fragmentBlock), 12u);
  EXPECT_EQ(GlobalSize(record->textBlock), 6u);
  // The selection runs backwards, from column 2 to column 1, and the record keeps that order
  // instead of sorting the ends.
  EXPECT_EQ(record->columnA, 2);
  EXPECT_EQ(record->columnB, 1);
  EXPECT_EQ(record->GetKind(), kUndoBlockCut);
  record->Destroy(1);
  GlobalFree(fragment);
  GlobalFree(text);
}

struct Position {
  LONG line;
  WORD column;
  bool operator==(const Position&) const = default;
};
// Prints the column before the line, the reverse of the order in the tables below.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(" << p.column << ", " << p.line << ")";
}

TEST(UndoPositions, FollowSplitsAndJoins) {
  struct Split {
    Position at;
    LineChange change;
    LONG moved;
    Position expected;
  };
  const std::vector<Split> splits = {
      {{7, 9}, {7, 4, 0}, 0, {8, 5}},  // beyond the split: to the new line
      {{7, 2}, {7, 4, 0}, 0, {7, 2}},  // before it: stays
      {{7, 4}, {7, 4, 0}, 0, {7, 4}},  // at it: stays
      {{8, 3}, {7, 4, 0}, 5, {8, 8}},  // on the next line: behind the moved characters
      {{9, 3}, {7, 4, kLineChangeInserted}, 5, {10, 3}},
      {{9, 3}, {7, 4, 0}, 5, {9, 3}},
  };
  for (const Split& c : splits) {
    Position p = c.at;
    // The braced pair refers to p's own members, so the call moves p itself.
    FollowLineInsert({p.line, p.column}, c.change, c.moved, true);
    EXPECT_EQ(p, c.expected) << c.at;
  }
  struct Join {
    Position at;
    LONG l, a, b;
    BOOL whole;
    Position expected;
  };
  // The first a characters of line l go up behind the b characters of the line above. With a = 3
  // and b = 10, column 2 goes to 10 + 2 = 12, while column 3, the first one not pulled up, becomes
  // 0. When the whole line went, its end at column 3 goes up to 13 and the lines below it move up
  // by one.
  const std::vector<Join> joins = {
      {{5, 2}, 5, 3, 10, FALSE, {4, 12}},  // pulled up behind the upper line's 10 characters
      {{5, 3}, 5, 3, 10, FALSE, {5, 0}},   // stays below, moved left by the 3 pulled up
      {{6, 3}, 5, 3, 10, FALSE, {6, 3}},  {{5, 3}, 5, 3, 10, TRUE, {4, 13}},  // the whole line went
      {{6, 3}, 5, 3, 10, TRUE, {5, 3}},   {{4, 3}, 5, 3, 10, TRUE, {4, 3}},
  };
  for (const Join& c : joins) {
    Position p = c.at;
    FollowLineRemove({p.line, p.column}, c.l, c.a, c.b, 0, c.whole);
    EXPECT_EQ(p, c.expected) << c.at;
  }
}

// The host's limits: a container whose "RTC" property leads to its record.
class TypingHostLimits : public Undo {
 protected:
  static LRESULT CALLBACK LengthProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The length is taken from the live document at the time of asking, so it follows what the
    // test types.
    if (message == WM_GETTEXTLENGTH) return LRESULT(GetDocumentLength(active->d(), active->heap()));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void SetUp() override {
    Undo::SetUp();
    // A window procedure gets no fixture pointer, so this is set before the window that relies on
    // it exists.
    active = this;
    Register(u"LengthSource", LengthProc, 0, 0);
    source = CreateWindowExW(0, u"LengthSource", u"", WS_CHILD, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
    record = {};
    record.engineWindow = source;
    // The property holds a memory handle, and the block behind it holds the address of the record.
    // Limits set in the record later are therefore seen without touching the property again.
    pointerBlock = GlobalAlloc(GMEM_MOVEABLE, sizeof(void*));
    auto* head = static_cast<BYTE*>(GlobalLock(pointerBlock));
    RtcControlRecord* address = &record;
    std::memcpy(head, &address, sizeof address);
    GlobalUnlock(pointerBlock);
    SetPropW(parent, u"RTC", pointerBlock);
    s().windowFlags |= kWindowHostLimitsText;
  }
  void TearDown() override {
    // Removed before the block is freed, so the parent does not keep a stale handle.
    RemovePropW(parent, u"RTC");
    GlobalFree(pointerBlock);
    // A window class cannot be unregistered while a window of it exists.
    DestroyWindow(source);
    UnregisterClassW(u"LengthSource", nullptr);
    Undo::TearDown();
  }
  // Checks the limits after each single character, so the one that crosses a limit is the newest
  // when it is taken back.
  void TypeChecked(const std::u16string& text) {
    for (char16_t c : text) {
      Type(std::u16string(1, c));
      ApplyHostTextLimits(EngineContext{editor, d(), &s(), heap(), &data->selection});
    }
  }
  static inline TypingHostLimits* active = nullptr;
  HWND source = nullptr;
  HGLOBAL pointerBlock = nullptr;
  RtcControlRecord record;
};

TEST_F(TypingHostLimits, ThePlainTextLimitTakesTheCharacterBack) {
  Build({}, 0, 0);
  // An empty document already has a length, so the limit is set relative to it: ten characters
  // fit, and the eleventh, k, is taken back.
  DWORD base = GetDocumentLength(d(), heap());
  record.setPlainTextLimit(LONG(base + 10));
  TypeChecked(u"abcdefghijk");
  EXPECT_EQ(TextOf(kLastLine), u"abcdefghij");
  // Taking k back shortens the record instead of splitting it or adding another, so one undo
  // removes the ten that are left.
  EXPECT_EQ(UndoKinds(), (std::vector<LRESULT>{kUndoCharInsert}));
  Send(IWM_UNDO);
  EXPECT_EQ(TextOf(kLastLine), u"");
}

TEST_F(TypingHostLimits, WithoutAnUndoListTheCharacterIsTakenBackAllTheSame) {
  Build({}, 0, 0);
  s().modeFlags &= WORD(~kModeUndo);
  // Set aside, not destroyed, and put back at the end so that the document has its list again at
  // teardown.
  CUndoList* list = d()->undoList;
  d()->undoList = nullptr;
  record.setPlainTextLimit(LONG(GetDocumentLength(d(), heap()) + 2));
  TypeChecked(u"abc");
  EXPECT_EQ(TextOf(kLastLine), u"ab");
  d()->undoList = list;
}

LRESULT rtfLength = 0;
WNDPROC parentProc = nullptr;
// Sits in front of the parent's procedure and answers the RTF length alone; the rest is passed on,
// so notifications are still recorded.
LRESULT CALLBACK RtfLengthProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == RTCM_GETRTFLENGTH) return rtfLength;
  return CallWindowProcW(parentProc, window, message, wParam, lParam);
}

TEST_F(TypingHostLimits, TheRtfLimitOnlyTellsTheParent) {
  Build({}, 0, 0);
  parentProc = WNDPROC(SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(RtfLengthProc)));
  record.setMaxTextLength(5);
  Recorded().notes.clear();
  // Exactly at the limit is still allowed; the parent is told from 6 on.
  rtfLength = 5;
  TypeChecked(u"a");
  EXPECT_FALSE(Told(IWN_TEXTLIMIT));
  rtfLength = 6;
  TypeChecked(u"b");
  EXPECT_EQ(Count(IWN_TEXTLIMIT), 1);
  record.setMaxTextLength(0);  // no limit
  // The reported length is still 6, so an unchanged count shows that 0 switches the limit off.
  TypeChecked(u"c");
  EXPECT_EQ(Count(IWN_TEXTLIMIT), 1);
  // Unlike the plain text limit, this one leaves the character that crossed it in the text.
  EXPECT_EQ(TextOf(kLastLine), u"abc");
  SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(parentProc));
}

}  // namespace
