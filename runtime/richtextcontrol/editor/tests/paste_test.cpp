// Native fragments copied in one engine window and pasted into another, fragments that must be
// refused, the paste's order of clipboard formats and the document messages.
#include "paint_fixture.h"

#include "clipboard.h"
#include "clipboard_render.h"
#include "document_messages.h"
#include "file_formats.h"
#include "editing.h"
#include "fields.h"
#include "containers.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "native_fragment.h"
#include "store_check.h"

#include "win32/msgbox.h"
#include "win32/user_test.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Two engine windows take part. The source is the inherited editor, reached through data, d(), s()
// and heap(); the target is a second window, reached through t. A typical test fills the source
// with Paragraph and LayOut, renders a selection with CopyPair, fills the target with Target and
// then compares what TargetTexts and TargetRuns read back.
class Paste : public PaintFixture {
 protected:
  // Set in the constructor so that the value is in place before PaintFixture::SetUp runs. The
  // target window is made with the same 0x200.
  Paste() { engineStyle = 0x200; }
  void SetUp() override {
    PaintFixture::SetUp();
    qv::user::ResetClipboard();
    qv::msgbox::ResetBeeps();
    // Registering a name again gives the same number, so this is the format that any other
    // registration of the name yields in this session.
    native = RegisterClipboardFormatW(u"Inkweave");
    target = Editor(0x200);
    MoveWindow(target, 0, 0, kWidth, kHeight, FALSE);
    t = View(target).data;
  }
  // Both document stores are checked after every test, so a test that leaves a broken structure
  // fails even when its own expectations hold. The checks come before DestroyWindow, because t
  // points into the target's data.
  void TearDown() override {
    EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
    EXPECT_EQ(CheckDocumentStore(&t->document, &t->state, t->state.heap), "");
    DestroyWindow(target);
    qv::user::ResetClipboard();
    for (HGLOBAL block : blocks) GlobalFree(block);
    PaintFixture::TearDown();
  }

  // The source's selection from (c1, l1) to (c2, l2), rendered into a pair.
  void CopyPair(WORD c1, DWORD l1, WORD c2, DWORD l2) {
    // The selection is written straight into the window data and switched on by kStateSelection;
    // the caret is left where it was.
    data->selection.firstColumn = c1, data->selection.firstLine = l1;
    data->selection.secondColumn = c2, data->selection.secondLine = l2;
    s().stateFlags |= kStateSelection;
    // Cleared so that handles from an earlier CopyPair can't pass for new ones. The earlier blocks
    // are still in the list and are freed at the end, so a test may call this twice.
    pair[0] = pair[1] = nullptr;
    ASSERT_EQ(SendMessageW(editor, IWM_COPYSELECTION, 0, LPARAM(pair)), LPARAM(pair));
    blocks.push_back(pair[0]);
    blocks.push_back(pair[1]);
  }
  // The target holding the paragraphs, the caret at (column, line).
  void Target(const std::vector<std::u16string>& paragraphs, WORD column, DWORD line) {
    // Paragraphs are added before kLastLine, which stays as an empty line at the end. That is why
    // a target made from "ab" reads back as "ab" and "".
    for (const auto& p : paragraphs)
      store_test::AddParagraphToStore(EngineContext{target, &t->document, &t->state, t->state.heap}, kLastLine, p,
                                      {0, 0, 0, 0});
    CellPos pos = TargetLine(line);
    // The caret's line is kept twice, as a number and as a block and offset; both must name the
    // same line.
    t->state.caretLine = line, t->state.caretLineBlock = pos.block, t->state.caretLineOffset = pos.offset;
    t->state.caretColumn = column;
  }
  // The lines form a ring: the one after kLastLine is the first. Number 0 therefore takes no
  // further step, and a number past the end would wrap round to the start instead of failing.
  CellPos TargetLine(DWORD number) {
    CellPos pos = ReadLineUnlocked(&t->document, t->state.heap, kLastLine).Next();
    while (number--) pos = ReadLineUnlocked(&t->document, t->state.heap, pos).Next();
    return pos;
  }
  std::vector<std::u16string> TargetTexts() {
    std::vector<std::u16string> texts;
    for (CellPos pos = TargetLine(0);; pos = ReadLineUnlocked(&t->document, t->state.heap, pos).Next()) {
      LineRecord line = ReadLineUnlocked(&t->document, t->state.heap, pos);
      std::u16string text;
      if (auto* chars = line.text ? static_cast<const char16_t*>(TextHeapLock(t->state.heap, line.text)) : nullptr) {
        // The last line's charCount includes one character that is not part of the text, so it is
        // left out here.
        text.assign(chars, pos == kLastLine ? line.charCount - 1 : line.charCount);
        TextHeapUnlock(t->state.heap, line.text);
      }
      texts.push_back(text);
      if (pos == kLastLine) break;
    }
    return texts;
  }
  // Follows the chain from the line's first run until an offset of 0, which ends it. A line
  // without runs gives an empty list.
  std::vector<RunRecord> TargetRuns(DWORD number) {
    std::vector<RunRecord> runs;
    for (CellPos run = ReadLineUnlocked(&t->document, t->state.heap, TargetLine(number)).FirstRun(); run.offset;) {
      runs.push_back(ReadRun(&t->document, t->state.heap, run));
      run = runs.back().Next();
    }
    ReleaseLockCaches(&t->document, t->state.heap);
    return runs;
  }
  // Flags are only added; those the line already has are kept, since the record is read, changed
  // and written back whole.
  void SetFlagsOf(CellPos pos, WORD set) {
    LineRecord line = ReadLineUnlocked(&t->document, t->state.heap, pos);
    line.flags |= set;
    WriteLine(&t->document, t->state.heap, pos, line);
    ReleaseLockCaches(&t->document, t->state.heap);
  }
  LRESULT PasteBlock(HGLOBAL text, HGLOBAL fragment) {
    // The order is that of pair: text first, native fragment second. Either may be null.
    HGLOBAL p[2] = {text, fragment};
    return SendMessageW(target, IWM_PASTEBLOCK, 1, LPARAM(p));
  }
  static std::vector<BYTE> Bytes(HGLOBAL block) {
    auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
  }
  // The block joins the list that TearDown frees. A size of 0 skips the copy, because an empty
  // moveable block has no memory to lock; the test that cuts a fragment at every length starts
  // there.
  HGLOBAL Block(const void* bytes, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    if (n) std::memcpy(GlobalLock(h), bytes, n);
    if (n) GlobalUnlock(h);
    blocks.push_back(h);
    return h;
  }
  // The flag adds one character to the size: "hello" takes 12 bytes with its terminator and 10
  // without.
  HGLOBAL Text(const std::u16string& text, bool terminated = true) {
    return Block(text.c_str(), (text.size() + terminated) * 2);
  }
  void PutOnClipboard(const std::vector<std::pair<UINT, HGLOBAL>>& formats) {
    OpenClipboard(nullptr);
    EmptyClipboard();
    for (auto [format, block] : formats) {
      SetClipboardData(format, block);
      // SetClipboardData hands the block to the clipboard, so it leaves the list; otherwise
      // TearDown would free it a second time.
      blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
    }
    CloseClipboard();
  }
  // The source window's counterpart of TargetTexts, for one line.
  std::u16string TextOfLine(DWORD number) {
    CellPos pos = First();
    while (number--) pos = Line(pos).Next();
    LineRecord line = Line(pos);
    auto* chars = line.text ? static_cast<const char16_t*>(TextHeapLock(heap(), line.text)) : nullptr;
    std::u16string text = chars ? std::u16string(chars, pos == kLastLine ? line.charCount - 1 : line.charCount) : u"";
    if (chars) TextHeapUnlock(heap(), line.text);
    return text;
  }
  // The clipboard takes over what it is given, so a test that needs the pair again puts a copy
  // there.
  HGLOBAL Copied(HGLOBAL block) {
    std::vector<BYTE> bytes = Bytes(block);
    return Block(bytes.data(), bytes.size());
  }

  // "hello" copied and pasted as a block into "ab" after its "a".
  void PasteHelloIntoAb() {
    Paragraph(u"hello");
    LayOut();
    CopyPair(0, 0, 5, 0);
    Target({u"ab"}, 1, 0);
    ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  }
  // A 2x2 24-bit DIB, freed with the test, and a picture record shown at 20x30 over it.
  HGLOBAL Dib2x2() {
    // 40 bytes of header and 16 of pixels: a row of two 3-byte pixels is 6 bytes, padded to 8, and
    // there are two rows.
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 16);
    BITMAPINFOHEADER header{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(GlobalLock(dib), &header, sizeof header);
    GlobalUnlock(dib);
    blocks.push_back(dib);
    return dib;
  }
  static PictureObject PictureOf(HGLOBAL dib) {
    PictureObject p{};
    p.displayWidth = 20, p.heightAbove = 30, p.naturalWidth = 2, p.naturalHeight = 2;
    p.dib = UINT64(reinterpret_cast<ULONG_PTR>(dib));
    return p;
  }

  HWND target = nullptr;
  // Read again through View after IWM_NEWDOCUMENT, as the tests that send it do, rather than kept
  // across it.
  EditWindowData* t = nullptr;
  UINT native = 0;
  // Text in [0], native fragment in [1], as IWM_COPYSELECTION fills them.
  HGLOBAL pair[2] = {};
  // The blocks the test still owns; one given to the clipboard is taken out.
  std::vector<HGLOBAL> blocks;
};

// The selection runs from column 1 of "hello" to column 3 of "world", so it holds "ello", a
// paragraph end and "wor". Put into "abcdef" at column 3, "ello" joins "abc" and "wor" goes before
// "def".
TEST_F(Paste, AFragmentCopiedInOneWindowKeepsItsFormatsInAnother) {
  WORD bold = Font(u"Arial", 48, kStyleBold);
  Paragraph(u"hello", {0, kStyleBold, 1, bold});
  Paragraph(u"world");
  LayOut();
  CopyPair(1, 0, 3, 1);
  Target({u"abcdef"}, 3, 0);
  ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"abcello", u"wordef", u""}));
  std::vector<RunRecord> runs = TargetRuns(0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].length, 4);
  EXPECT_EQ(runs[1].Style(), kStyleBold);
  // The font is looked up by the run's own index in the target's table and compared by content,
  // since the index need not match the one it had in the source.
  FontEntry font = t->document.fontTable->EntryAt(runs[1].Font());
  EXPECT_EQ(font.size, 48);
  EXPECT_EQ(font.style, kStyleBold);
  // The caret stands at the start of the pasted text, the block ends after it.
  EXPECT_EQ(t->state.caretLine, 0u);
  EXPECT_EQ(t->state.caretColumn, 3);
  EXPECT_EQ(t->selection.secondColumn, 3);
  EXPECT_EQ(t->selection.firstLine, 1u);
  EXPECT_TRUE(t->state.stateFlags & kStateReady);
  EXPECT_TRUE(t->state.stateFlags & kStateModified);
}

// "two" is copied without its paragraph end, so it goes into the middle of "abcd" without
// splitting the line.
TEST_F(Paste, OneLineGoesInMidLineAndThreeLinesSplitIt) {
  Paragraph(u"one");
  Paragraph(u"two");
  Paragraph(u"three");
  LayOut();
  CopyPair(0, 1, 3, 1);
  Target({u"abcd"}, 2, 0);
  ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"abtwocd", u""}));
  EXPECT_EQ(t->state.caretColumn, 2);

  CopyPair(1, 0, 2, 2);  // "ne", "two", "th"
  // Column 7 is the end of "abtwocd". "ne" joins that line, "two" gets its own, and "th" is
  // followed by the empty remainder of the split line, which makes four lines with the last one.
  t->state.caretColumn = 7;
  ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"abtwocdne", u"two", u"th", u""}));
  EXPECT_EQ(t->state.lineCount, 4u);
  EXPECT_EQ(t->state.caretLine, 0u);
  EXPECT_EQ(t->state.caretColumn, 7);
}

TEST_F(Paste, AClosingHardPageBreakIsDroppedAndAProtectedLineRefuses) {
  CellPos first = Paragraph(u"top");
  Paragraph(u"end");
  SetFlags(first, LINE_PAGEBREAK);
  LayOut();
  // From the start of "top" to column 0 of the next line, so the block is "top" with its line end,
  // and that end carries the page break. The target shows the line end kept, as "xtop" is followed
  // by an extra empty line, but the flag gone.
  CopyPair(0, 0, 0, 1);
  Target({u"x"}, 1, 0);
  ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"xtop", u"", u""}));
  EXPECT_FALSE(ReadLineUnlocked(&t->document, t->state.heap, TargetLine(0)).flags & LINE_PAGEBREAK);

  SetFlagsOf(TargetLine(0), kLineProtected);
  std::vector<std::u16string> before = TargetTexts();
  // The message answers 1 here too although nothing is inserted, so its result doesn't show
  // whether text went in; the comparison of texts does.
  EXPECT_EQ(PasteBlock(pair[0], pair[1]), 1);
  EXPECT_EQ(TargetTexts(), before);
}

TEST_F(Paste, UndoTakesAPastedBlockBack) {
  // An ASSERT inside a helper leaves only the helper. This wrapper ends the test as well, so the
  // undo isn't tried on a paste that failed.
  ASSERT_NO_FATAL_FAILURE(PasteHelloIntoAb());
  ASSERT_EQ(TargetTexts()[0], u"ahellob");
  EXPECT_EQ(SendMessageW(target, IWM_UNDO, 0, 0), 1);
  EXPECT_EQ(TargetTexts()[0], u"ab");
}

// Cases of a fragment one line "hello" spoils; each is refused with nothing changed.
TEST_F(Paste, UnsoundFragmentsAreRefusedWithNothingChanged) {
  Paragraph(u"hello");
  LayOut();
  CopyPair(0, 0, 5, 0);
  const std::vector<BYTE> good = Bytes(pair[1]);
  // Offsets into the fragment, low byte first: the font count is at 48, fonts of 100 bytes start
  // at 52, then come 4 bytes with the colour count, colours of 4 bytes, a line head of 10 bytes
  // and its runs. With one font and no colours the line head is at 52 + 100 + 4 = 156 and the
  // first run at 166.
  size_t fonts = good[48] | good[49] << 8;
  size_t colours = good[52 + fonts * 100] | good[53 + fonts * 100] << 8;
  const size_t line = 52 + fonts * 100 + 4 + colours * 4, run = line + 10;
  // Overwrites bytes in a copy and keeps the size, so a case differs from the good fragment in
  // that one value.
  auto with = [&](size_t at, std::vector<BYTE> value) {
    std::vector<BYTE> b = good;
    std::copy(value.begin(), value.end(), b.begin() + at);
    return b;
  };
  // Each case breaks one rule while the rest agrees. In "runs past the head" the text is
  // lengthened to six characters to suit the run's new length of 6, so the disagreement is with
  // the line head, which still counts 5. The last two cases keep the good fragment and spoil the
  // text instead.
  struct Case {
    const char* name;
    std::vector<BYTE> fragment;
    std::u16string text;
  } cases[] = {
      {"lines too many", with(4, {0xFF, 0xFF, 0, 0}), u"hello"},
      {"fonts too many", with(48, {0xFF, 0x7F}), u"hello"},
      {"colours too many", with(52 + fonts * 100, {0xFF, 0xFF}), u"hello"},
      {"no mark 0", with(run + 2, {1, 0}), u"hello"},
      {"runs past the head", with(run + 6, {6, 0}), u"hello!"},
      {"a line of 8177", with(line, {0xF1, 0x1F}), u"hello"},
      {"a placeholder in a text run", good, u"he\x04lo"},
      {"text one short", good, u"hell"},
  };
  Target({u"ab"}, 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No terminator is added, so the block's size is exactly the text: "hell" is 8 bytes where the
    // fragment's line needs 10.
    HGLOBAL text = Block(c.text.c_str(), c.text.size() * 2);
    HGLOBAL fragment = Block(c.fragment.data(), c.fragment.size());
    // Called directly because IWM_PASTEBLOCK falls back to the text block when the fragment is
    // refused, which would hide the refusal.
    EXPECT_EQ(InsertNativeFragment(EngineContext{target, &t->document, &t->state, t->state.heap, &t->selection}, text,
                                   fragment, 1, 1),
              kFragmentRefused);
    EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"ab", u""}));
    EXPECT_TRUE(t->state.stateFlags & kStateReady);
  }
  // Cuts the fragment at every length from 0 to one byte short of the end of its first run, with a
  // text that would fit, so each record is met both missing and partly there.
  for (size_t n = 0; n < run + sizeof(RunRecord); ++n) {
    HGLOBAL cut = Block(good.data(), n);
    ASSERT_EQ(InsertNativeFragment(EngineContext{target, &t->document, &t->state, t->state.heap, &t->selection},
                                   Text(u"hello"), cut, 1, 1),
              kFragmentRefused)
        << "cut at " << n;
  }
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"ab", u""}));
}

TEST_F(Paste, AFontOfAnyHeightPastesItsText) {
  Paragraph(u"hello");
  LayOut();
  CopyPair(0, 0, 5, 0);
  const std::vector<BYTE> good = Bytes(pair[1]);
  // The bytes written below belong to the first font, so there must be one.
  ASSERT_GE(good[48] | good[49] << 8, 1);
  Target({u"ab"}, 1, 0);
  std::u16string pasted;
  // INT32_MIN has no positive counterpart in 32 bits, so taking its absolute value is an edge case
  // of its own. The document isn't reset between heights, so the pasted text adds up; as the
  // pieces are all "hello", it makes no difference whether a new one lands before or after the
  // earlier ones.
  for (LONG height : {LONG(INT32_MIN), LONG(INT32_MAX), LONG(-1), LONG(0)}) {
    SCOPED_TRACE(height);
    std::vector<BYTE> fragment = good;
    fragment[52] = fragment[53] = 0;  // no size: the LOGFONT's height counts
    std::memcpy(&fragment[54], &height, sizeof height);
    ASSERT_EQ(PasteBlock(Text(u"hello"), Block(fragment.data(), fragment.size())), 1);
    pasted += u"hello";
    std::u16string text;  // a giant font wraps a character a line
    for (const std::u16string& line : TargetTexts()) text += line;
    EXPECT_EQ(text, u"a" + pasted + u"b");
    EXPECT_TRUE(t->state.stateFlags & kStateReady);
  }
}

// The same unreadable fragment is sent twice. With a text block beside it the text goes in and the
// answer is 1; with a null text there is nothing to fall back on, so the answer is 0 and the
// document stays as it was.
TEST_F(Paste, ARefusedPairPastesItsTextBlockOrNothing) {
  std::vector<BYTE> junk(64, 0xEE);
  Target({u"ab"}, 2, 0);
  EXPECT_EQ(PasteBlock(Text(u"xy"), Block(junk.data(), junk.size())), 1);
  EXPECT_EQ(TargetTexts()[0], u"abxy");
  EXPECT_EQ(PasteBlock(nullptr, Block(junk.data(), junk.size())), 0);
  EXPECT_EQ(TargetTexts()[0], u"abxy");
  EXPECT_TRUE(t->state.stateFlags & kStateReady);
}

TEST_F(Paste, TheClipboardsRichestFormatIsPasted) {
  Paragraph(u"rich");
  LayOut();
  CopyPair(0, 0, 4, 0);
  std::vector<BYTE> junk(64, 0xEE);
  struct Case {
    const char* name;
    bool fragment, junkFragment, text;
    std::u16string expected;
    unsigned beeps;
  } cases[] = {
      {"native and text", true, false, true, u"rich", 0},
      {"text alone", false, false, true, u"plain", 0},
      {"a refused fragment falls back to the text", false, true, true, u"plain", 0},
      {"native without text beeps", true, false, false, u"", 1},
      {"nothing beeps", false, false, false, u"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(target, IWM_NEWDOCUMENT, 0, 0);
    t = View(target).data;
    qv::msgbox::ResetBeeps();
    std::vector<std::pair<UINT, HGLOBAL>> formats;
    if (c.fragment) formats.push_back({native, Copied(pair[1])});
    if (c.junkFragment) formats.push_back({native, Block(junk.data(), junk.size())});
    // A native fragment describes lines and runs but takes its characters from the text beside it,
    // so the good fragment goes with a copy of its own text. The other cases use "plain", which
    // shows that the text was pasted.
    if (c.text) formats.push_back({CF_UNICODETEXT, c.fragment ? Copied(pair[0]) : Text(u"plain")});
    PutOnClipboard(formats);
    // WM_PASTE answers 0 in each case, pasted or not; the text and the beeps tell them apart.
    EXPECT_EQ(SendMessageW(target, WM_PASTE, 0, 0), 0);
    EXPECT_EQ(TargetTexts()[0], c.expected);
    EXPECT_EQ(qv::msgbox::BeepCount(), c.beeps);
    EXPECT_TRUE(t->state.stateFlags & kStateReady);
    EXPECT_EQ(CheckDocumentStore(&t->document, &t->state, t->state.heap), "");
  }
}

TEST_F(Paste, AnUnterminatedTextBlockEndsAtItsSize) {
  Target({}, 0, 0);
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 7);  // three characters and an odd byte
  std::memcpy(GlobalLock(text), u"abcd", 7);
  GlobalUnlock(text);
  // This block was never in the list, so once the clipboard has it there is nothing to take out or
  // free.
  PutOnClipboard({{CF_UNICODETEXT, text}});
  SendMessageW(target, WM_PASTE, 0, 0);
  // 7 bytes hold three whole characters; the low byte of "d" must not become a fourth.
  EXPECT_EQ(TargetTexts()[0], u"abc");
}

// LF followed by CR is not a CR LF pair, so each counts as a break of its own: LF ends "ab" and CR
// ends an empty paragraph. "cd" has no break after it and stays on the last line.
TEST_F(Paste, AnLfCrPairInPastedTextMakesAnEmptyParagraph) {
  Target({}, 0, 0);
  PutOnClipboard({{CF_UNICODETEXT, Text(u"ab\n\rcd")}});
  SendMessageW(target, WM_PASTE, 0, 0);
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"ab", u"", u"cd"}));
  // Even an empty paragraph keeps one run.
  EXPECT_EQ(TargetRuns(1).size(), 1u);
}

TEST_F(Paste, ReadOnlyAndDisplayOnlyWindowsPasteNothing) {
  PutOnClipboard({{CF_UNICODETEXT, Text(u"no")}});
  // One pass sets a mode flag, the other a state flag; the unused half of each pair is 0 and
  // changes nothing. Both are cleared at the end of a pass, so the two conditions are tested
  // apart. The clipboard holds usable text throughout, so the empty line is due to the flag.
  for (auto [set, mode] : {std::pair<WORD, WORD>{0, kModeDisplayOnly}, {kStateFieldEditing, 0}}) {
    t->state.stateFlags |= set;
    t->state.modeFlags |= mode;
    EXPECT_EQ(OnPaste(EngineContext{target, &t->document, &t->state, t->state.heap, &t->selection}), 1);
    EXPECT_EQ(TargetTexts()[0], u"");
    t->state.stateFlags &= ~set;
    t->state.modeFlags &= ~mode;
  }
}

TEST_F(Paste, SetTextReplacesTheDocumentAndGetFontGivesTheCaretFont) {
  Target({u"old", u"lines"}, 0, 0);
  t->state.caretStyle = kStyleItalic;
  t->state.transientFlags |= 0x3E00;
  // An empty text leaves a document of one empty line. The caret's style outlasts the replacement,
  // while the transient bits in 0x3E00 are cleared.
  SendMessageW(target, WM_SETTEXT, 0, LPARAM(u""));
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u""}));
  EXPECT_EQ(t->state.caretStyle, kStyleItalic);
  EXPECT_EQ(t->state.transientFlags & 0x3E00, 0);
  ASSERT_EQ(CheckDocumentStore(&t->document, &t->state, t->state.heap), "");
  // The first two breaks end paragraphs and "three" has none after it, so it is the last line
  // itself and no empty line follows. The store is checked after each replacement because the
  // second works on what the first left.
  SendMessageW(target, WM_SETTEXT, 0, LPARAM(u"one\r\ntwo\r\nthree"));
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  ASSERT_EQ(CheckDocumentStore(&t->document, &t->state, t->state.heap), "");

  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Courier New");
  SendMessageW(target, WM_SETFONT, WPARAM(font), 0);
  HFONT got = HFONT(SendMessageW(target, WM_GETFONT, 0, 0));
  ASSERT_TRUE(got);
  LOGFONTW a{}, b{};
  GetObjectW(font, sizeof a, &a);
  GetObjectW(got, sizeof b, &b);
  EXPECT_EQ(std::u16string(b.lfFaceName), u"Courier New");
  // The handle from WM_GETFONT is deleted as the test's own, separately from the font that was
  // set.
  DeleteObject(got);
  DeleteObject(font);
}

TEST_F(Paste, DocumentInformationIsCopiedAndSet) {
  // Index 2 is null and index 4 is empty. They must stay distinct: a null text comes back as a
  // null handle, an empty one as a block holding just a terminator.
  const WCHAR* texts[6] = {u"title", u"subject", nullptr, u"keys", u"", u"note"};
  ASSERT_EQ(SendMessageW(target, IWM_SETDOCINFO, 0, LPARAM(texts)), 1);
  DocumentInfoCopy copy{};
  ASSERT_EQ(SendMessageW(target, IWM_GETDOCINFO, 0, LPARAM(&copy)), 1);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    if (!texts[i]) {
      EXPECT_EQ(copy.texts[i], nullptr);
      continue;
    }
    ASSERT_TRUE(copy.texts[i]);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(copy.texts[i]))), texts[i]);
    GlobalUnlock(copy.texts[i]);
  }
  for (HGLOBAL h : copy.texts)
    if (h) GlobalFree(h);
  qv::memory::FailAllocations(0, 1);
  // A failed allocation makes the answer 0, yet the entries after it are still filled: entry 0 is
  // null and entry 1 is not. A caller must therefore free whatever handles it finds, even after a
  // 0.
  EXPECT_EQ(SendMessageW(target, IWM_GETDOCINFO, 0, LPARAM(&copy)), 0);
  // Switched off before anything else runs, so that the failure stays with the one call.
  qv::memory::FailAllocations(0, 0);
  EXPECT_EQ(copy.texts[0], nullptr);
  EXPECT_TRUE(copy.texts[1]);
  for (HGLOBAL h : copy.texts)
    if (h) GlobalFree(h);
}

TEST_F(Paste, CanCopyAndCanPasteFollowTheSelectionAndTheClipboard) {
  EXPECT_EQ(SendMessageW(target, IWM_CANCOPY, 0, 0), 0);
  // The flag alone decides the answer; no ends of a selection are set here.
  t->state.stateFlags |= kStateSelection;
  EXPECT_EQ(SendMessageW(target, IWM_CANCOPY, 0, 0), 1);
  t->state.stateFlags &= ~kStateSelection;
  EXPECT_EQ(SendMessageW(target, IWM_CANPASTE, 0, 0), 0);
  PutOnClipboard({{CF_UNICODETEXT, Text(u"x")}});
  EXPECT_EQ(SendMessageW(target, IWM_CANPASTE, 0, 0), 1);
  // The clipboard still holds its text, so the change from 1 to 0 is due to the mode.
  t->state.modeFlags |= kModeDisplayOnly;
  EXPECT_EQ(SendMessageW(target, IWM_CANPASTE, 0, 0), 0);
  t->state.modeFlags &= ~kModeDisplayOnly;
  // Earlier notes are dropped so that the comparison below demands exactly one, the note that
  // there is no selection.
  Recorded().notes.clear();
  EXPECT_EQ(SendMessageW(target, IWM_COPYRTF, 0, 0), 0);
  EXPECT_EQ(Codes(), std::vector<WORD>{WORD(IWN_NOSELECTION)});
}

}  // namespace

namespace {

// Fragment bytes written by hand, for the older forms.
struct Writer {
  std::vector<BYTE> b;
  Writer& u8(BYTE v) { return b.push_back(v), *this; }
  // Low byte first, as the fragments store their numbers; u32 follows from it with the low word
  // first. Each writer returns the object, so calls chain in the order of the bytes.
  Writer& u16(WORD v) { return u8(BYTE(v)).u8(BYTE(v >> 8)); }
  Writer& u32(DWORD v) { return u16(WORD(v)).u16(WORD(v >> 16)); }
  Writer& slot(DWORD v) { return u32(v); }
  Writer& zeros(size_t n) { return b.insert(b.end(), n, 0), *this; }
  // 12 bytes: four words, two single bytes and a word. The first word is always 0 here; next is
  // the index of the following run in the line, and 0 ends the chain.
  Writer& run(WORD next, WORD kind, WORD length, BYTE style = 0, BYTE colour = 0, WORD font = 0) {
    return u16(0).u16(next).u16(kind).u16(length).u8(style).u8(colour).u16(font);
  }
};

// A header of a fragment before 2.1 with one font and no colours.
Writer OldHeader(DWORD version, DWORD lines) {
  // Eleven slots make 44 bytes, so the font count is at 44, four bytes earlier than in a current
  // fragment. The font takes 4 + 92 + 4 = 100 bytes from 48 and the colour count the slot at 148,
  // so the first line is written at 152.
  Writer w;
  w.slot(0x7FFF).slot(lines).slot(version).slot(0).slot(96).slot(96);
  for (int i = 0; i < 5; ++i) w.slot(0);
  w.slot(1).slot(0).zeros(92).slot(0);  // font 0: size 0, an empty LOGFONT, no style
  return w.slot(0);
}

TEST_F(Paste, OlderFragmentsAreReadInTheirOwnLayouts) {
  struct Case {
    const char* name;
    Writer fragment;
    std::u16string text;
    std::u16string expected;
  };
  // One line of two characters with a single text run that covers both.
  Writer before21 = OldHeader(0x00020000, 1);
  before21.u16(2).u16(10).u16(3).u16(0).u8(0).u8(0).run(0, kRunText, 2);
  Writer before114 = OldHeader(0x00010D00, 1);
  // The line counts 3 characters: "ab" and one for the field. The field's text "id" stands in the
  // text block where the field is, so "abid" is read as "ab", then two characters that go to the
  // field, and the line ends up as "ab" and a placeholder.
  before114.u16(3).u16(10).u16(3).u16(0).run(1, kRunText, 2).run(0, 12, 1);
  before114.u8(0).u8(0).u16(0).u16(30).u16(2).u8(0).u8(0);  // a 10-byte field head, text "id"
  Writer legacy;
  legacy.u16(0).u32(1).zeros(4);
  // Four font entries of 93 bytes each are written whether used or not; the leading byte is 1 for
  // the first and 0 for the other three.
  legacy.u8(1).zeros(92);
  for (int i = 0; i < 3; ++i) legacy.u8(0).zeros(92);
  // Again 3 characters, two of text and one for the field. Here the field is dissolved: its "xy"
  // becomes ordinary text, and the CR LF in the text block does not show up in the line.
  legacy.u16(3).u16(0).u16(kLineParagraphEnd);
  legacy.u16(0).u16(1).u8(kRunText).zeros(3).u8(0).u8(1).u16(2);  // "ab", colour 1
  legacy.u16(0).u16(0).u8(8).zeros(3).u8(0).u8(0).u16(1);         // a kind-8 field
  legacy.u8(0).u8(0).u16(40).u16(2).u8(0).u8(0);                  // its head, text "xy"
  Case cases[] = {
      {"before 2.1", before21, u"hi", u"hi"},
      {"before 1.14", before114, u"abid", u"ab\x01"},
      {"legacy", legacy, u"abxy\r\n", u"abxy"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(target, IWM_NEWDOCUMENT, 0, 0);
    t = View(target).data;
    ASSERT_EQ(PasteBlock(Text(c.text), Block(c.fragment.b.data(), c.fragment.b.size())), 1);
    EXPECT_EQ(TargetTexts()[0], c.expected);
    EXPECT_TRUE(t->state.stateFlags & kStateReady);
    EXPECT_EQ(CheckDocumentStore(&t->document, &t->state, t->state.heap), "");
  }
  // The legacy runs: text only, the field's characters as text, colour 1 renumbered to 5.
  std::vector<RunRecord> runs = TargetRuns(0);
  // The runs are those of the case pasted last, since the document is replaced on each pass; the
  // legacy case has to stay at the end of the table for these checks.
  for (const RunRecord& r : runs) EXPECT_LT(r.kind, kRunLineDrawing);
  EXPECT_EQ(runs[0].Colour(), 5);
}

TEST_F(Paste, PicturesAndFieldsAreMadeAnewAndTheFieldRegistered) {
  HGLOBAL dib = Dib2x2();
  PictureObject p = PictureOf(dib);
  FieldRecord f{ObjectHead{0, 0, 0}, 50, 4, 0, 1, 0};
  CellPos line = Paragraph(u"a");
  AppendObject(line, kCharPicture, kRunPicture, Record(&p, sizeof p));
  AppendObject(line, kCharField, 12, Record(&f, sizeof f, u"name"));
  LayOut();
  // Three columns: "a", the picture and the field, each object taking one character. This gives
  // the three runs expected in the target.
  CopyPair(0, 0, 3, 0);
  LineRecord pictureLine = ReadLineUnlocked(d(), heap(), line);
  Target({u""}, 0, 0);
  ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  std::vector<RunRecord> runs = TargetRuns(0);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].kind, kRunPicture);
  EXPECT_EQ(runs[2].kind, 12);
  // The DIB handle is read while the object is locked. It must differ from the source's and have
  // the same size, so the target has its own copy and doesn't depend on the source's block.
  auto* pasted = static_cast<const PictureObject*>(TextHeapLock(t->state.heap, runs[1].Object()));
  ASSERT_TRUE(pasted);
  HGLOBAL copy = pasted->Dib();
  EXPECT_EQ(pasted->displayWidth, 20);
  TextHeapUnlock(t->state.heap, runs[1].Object());
  EXPECT_NE(copy, dib);
  EXPECT_EQ(GlobalSize(copy), GlobalSize(dib));
  ASSERT_TRUE(t->document.dibs);
  EXPECT_EQ(t->document.dibs->count, 1);
  // The line has to make room for the picture, so it is at least as high above its base as the
  // source line.
  EXPECT_GE(ReadLineUnlocked(&t->document, t->state.heap, TargetLine(0)).heightAbove, pictureLine.heightAbove);
  // The target's document hasn't met this name before the paste; finding it under 12, the kind of
  // the pasted run, shows that the paste registered it.
  EXPECT_EQ(FieldIdForName(EngineContext{nullptr, &t->document, &t->state, t->state.heap}, u"name"), 12);
}

// A CF_DIB whose 56-byte header holds its colour masks, 64 bytes in all, is pasted as one
// picture, everything read within its block.
TEST_F(Paste, ADibWithTheMasksInItsHeaderPastesAsAPicture) {
  Target({u""}, 0, 0);
  BYTE dib[64] = {};
  const BITMAPINFOHEADER header{56, 2, 1, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
  const DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF}, pixels[2] = {0xFF0000, 0x0000FF};
  std::memcpy(dib, &header, sizeof header);
  // The masks fill bytes 40 to 51, inside the 56-byte header, and the two 4-byte pixels start at
  // 56. Counting 12 bytes of masks after the header as well would put the pixels at 68, past the
  // block's 64 bytes.
  std::memcpy(dib + sizeof header, masks, sizeof masks);
  std::memcpy(dib + 56, pixels, sizeof pixels);
  PutOnClipboard({{CF_DIB, Block(dib, sizeof dib)}});
  SendMessageW(target, WM_PASTE, 0, 0);
  std::vector<RunRecord> runs = TargetRuns(0);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().kind, kRunPicture);
  EXPECT_EQ(CheckDocumentStore(&t->document, &t->state, t->state.heap), "");
}

TEST_F(Paste, AJoinPastTheLineLimitGoesOnALineOfItsOwn) {
  Paragraph(std::u16string(100, u'y'));
  LayOut();
  CopyPair(0, 0, 100, 0);
  // 8100 and 100 make 8200 characters, more than one line may hold; a line of 8177 is already
  // refused in a fragment. The caret is at the end of the long line, so without the limit the two
  // would join.
  Target({std::u16string(8100, u'x')}, 8100, 0);
  t->state.displayFlags &= ~0x0002;  // no wrapping: only the limit cuts
  ASSERT_EQ(PasteBlock(pair[0], pair[1]), 1);
  std::vector<std::u16string> texts = TargetTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], std::u16string(8100, u'x'));
  EXPECT_EQ(texts[1], std::u16string(100, u'y'));
  LineRecord first = ReadLineUnlocked(&t->document, t->state.heap, TargetLine(0));
  // The long line no longer ends its paragraph: the text pasted after it belongs to the same
  // paragraph, merely on the next line.
  EXPECT_EQ(first.flags & kLineEndMask, kLineEndNotParagraph);
}

TEST_F(Paste, UndoOfACutPutsTheBlockBackSelected) {
  WORD bold = Font(u"Arial", 40, kStyleBold);
  Paragraph(u"keep");
  Paragraph(u"bold", {0, kStyleBold, 0, bold});
  LayOut();
  // From column 2 of "keep" to column 2 of "bold": the cut takes "ep", the paragraph end and "bo",
  // which leaves "ke" and "ld" joined as "keld".
  data->selection.firstColumn = 2, data->selection.firstLine = 0;
  data->selection.secondColumn = 2, data->selection.secondLine = 1;
  s().stateFlags |= kStateSelection;
  // The caret goes to the lower end of the selection, its line given both as a number and, below,
  // as a block and offset that must match.
  s().caretLine = 1, s().caretColumn = 2;
  CellPos second = ReadLineUnlocked(d(), heap(), First()).Next();
  s().caretLineBlock = second.block, s().caretLineOffset = second.offset;
  SendMessageW(editor, WM_CUT, 0, 0);
  ASSERT_EQ(TextOfLine(0), u"keld");
  ASSERT_EQ(SendMessageW(editor, IWM_UNDO, 0, 0), 1);
  EXPECT_EQ(TextOfLine(0), u"keep");
  EXPECT_EQ(TextOfLine(1), u"bold");
  EXPECT_TRUE(s().stateFlags & kStateSelection);
  EXPECT_EQ(data->selection.firstColumn, 2);
  EXPECT_EQ(data->selection.secondLine, 1u);
  // The first run of the second line, to show that undo brings back the bold style and not just
  // the characters.
  CellPos run = ReadLineUnlocked(d(), heap(), ReadLineUnlocked(d(), heap(), First()).Next()).FirstRun();
  EXPECT_EQ(ReadRun(d(), heap(), run).Style(), kStyleBold);
  ReleaseLockCaches(d(), heap());
}

}  // namespace

namespace {

TEST_F(Paste, TheViewerChildShowsEachCopyAndEmptiesWithTheClipboard) {
  Paragraph(u"first");
  Paragraph(u"second");
  LayOut();
  HWND viewer =
      CreateWindowExW(0, u"EditorParent", u"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  data->selection = Selection{0, 0, 5, 0, nullptr};
  s().stateFlags |= kStateSelection;
  SendMessageW(editor, WM_COPY, 0, 0);
  // The first copy is made before the viewer is sized, so the child window is expected once the
  // size message has arrived.
  ASSERT_TRUE(qv::user::ViewerSize(viewer, RECT{0, 0, 120, 60}));
  HWND child = s().clipboardViewerChild;
  ASSERT_TRUE(child);
  auto childText = [&] {
    WCHAR buffer[64] = {};
    SendMessageW(child, WM_GETTEXT, 64, LPARAM(buffer));
    return std::u16string(buffer);
  };
  // The second copy is made with the child already there and no further size message, so its new
  // text has to come from the copy itself.
  data->selection = Selection{0, 1, 6, 1, nullptr};
  s().stateFlags |= kStateSelection;
  SendMessageW(editor, WM_COPY, 0, 0);
  EXPECT_EQ(childText(), u"second");
  // The child is an engine window with a document of its own, so its store is checked like the
  // others.
  View c(child);
  EXPECT_EQ(CheckDocumentStore(&c.data->document, &c.data->state, c.data->state.heap), "");
  // Emptying the clipboard sends WM_DESTROYCLIPBOARD to its owner, here the editor, and that is
  // what clears the child.
  PutOnClipboard({{CF_UNICODETEXT, Text(u"someone else's")}});  // the editor's clipboard destroyed
  EXPECT_EQ(childText(), u"");
  DestroyWindow(viewer);
}

TEST_F(Paste, ANewDocumentTellsAScrolledViewAndRereadsThePreview) {
  Target({u"text"}, 2, 0);
  // A view that isn't at its left edge, so returning to the start is a change worth a note to the
  // parent.
  t->state.horizontalOrigin = 40;
  // The parent stands in as the preview window because its messages are recorded; the reread is
  // looked for among them below.
  t->state.previewWindow = parent;
  Recorded().notes.clear();
  Recorded().messages.clear();
  EXPECT_EQ(SendMessageW(target, IWM_NEWDOCUMENT, 0, 0), 0);
  // Read again, as the message may have replaced the data behind it.
  t = View(target).data;
  EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u""}));
  EXPECT_TRUE(t->state.stateFlags & kStateReady);
  std::vector<WORD> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), WORD(IWN_HSCROLLED)), codes.end());
  bool reread = false;
  for (auto [message, wParam] : Recorded().messages) reread |= message == WM_USER + 1 && wParam == 0;
  EXPECT_TRUE(reread);
  // Taken off again so that the target isn't destroyed with the parent as its preview.
  t->state.previewWindow = nullptr;
}

TEST_F(Paste, ABlockPasteUndoThatTheParentRefusesKeepsItsRecord) {
  ASSERT_NO_FATAL_FAILURE(PasteHelloIntoAb());
  // Undoing a paste deletes the pasted block, so the parent is asked first, and a nonzero answer
  // refuses. The undo then returns 0, the text stays and the record is kept, which the second undo
  // proves by succeeding once the answer is gone.
  Recorded().answers[IWN_QUERYBLOCKDELETE] = 1;
  EXPECT_EQ(SendMessageW(target, IWM_UNDO, 0, 0), 0);
  EXPECT_EQ(TargetTexts()[0], u"ahellob");
  EXPECT_EQ(SendMessageW(target, 1353, 0, 0), 1);  // still to undo
  Recorded().answers.clear();
  EXPECT_EQ(SendMessageW(target, IWM_UNDO, 0, 0), 1);
  EXPECT_EQ(TargetTexts()[0], u"ab");
}

}  // namespace

namespace {

// A fragment holding a picture, its DIB header spoilt: each refused with nothing changed.
TEST_F(Paste, UnsoundPicturesAreRefused) {
  PictureObject p = PictureOf(Dib2x2());
  AppendObject(Paragraph(u"a"), kCharPicture, kRunPicture, Record(&p, sizeof p));
  LayOut();
  // "a" and the picture, one column each, so the line has two runs.
  CopyPair(0, 0, 2, 0);
  const std::vector<BYTE> good = Bytes(pair[1]);
  size_t fonts = good[48] | good[49] << 8;
  size_t colours = good[52 + fonts * 100] | good[53 + fonts * 100] << 8;
  // The DIB follows the line head of 10 bytes, the two runs and the picture record. The check
  // below finds the 40 of the header's size field there, which confirms the sum before anything is
  // spoilt.
  const size_t at = 52 + fonts * 100 + 4 + colours * 4 + 10 + 2 * sizeof(RunRecord) + sizeof(PictureObject);
  ASSERT_EQ(good[at], 40);
  // The values aim at the size arithmetic: 13 lies between the known header sizes 12 and 40, 2^31
  // is negative as a signed number, a million colours would need 4,000,000 bytes of table, and a
  // width of 0x7FFFFFFF at 24 bits makes a row whose bit count doesn't fit in 32 bits.
  struct Case {
    const char* name;
    size_t offset;
    DWORD value;
  } cases[] = {
      {"header size 0", 0, 0},
      {"header size 13", 0, 13},
      {"header size 2^31", 0, 0x80000000u},
      {"a million colours", offsetof(BITMAPINFOHEADER, biClrUsed), 1000000},
      {"a huge width", offsetof(BITMAPINFOHEADER, biWidth), 0x7FFFFFFF},
  };
  Target({u"ab"}, 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> spoilt = good;
    std::memcpy(spoilt.data() + at + c.offset, &c.value, 4);
    EXPECT_EQ(InsertNativeFragment(EngineContext{target, &t->document, &t->state, t->state.heap, &t->selection},
                                   pair[0], Block(spoilt.data(), spoilt.size()), 1, 1),
              kFragmentRefused);
    EXPECT_EQ(TargetTexts(), (std::vector<std::u16string>{u"ab", u""}));
    EXPECT_TRUE(t->state.stateFlags & kStateReady);
  }
  // The list of DIBs doesn't exist, so none of the refused attempts left a picture registered.
  EXPECT_EQ(t->document.dibs, nullptr);
}

TEST_F(Paste, SetTextTakesALongTextOfManyParagraphs) {
  Target({u"old"}, 0, 0);
  std::u16string text;
  // Each paragraph ends in CR LF, so 300 of them leave an empty 301st line. The letters repeat
  // every 26: 299 % 26 is 13, hence the "n" in the last full paragraph.
  for (int i = 0; i < 300; ++i) text += u"paragraph " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\r\n";
  SendMessageW(target, WM_SETTEXT, 0, LPARAM(text.c_str()));
  std::vector<std::u16string> texts = TargetTexts();
  ASSERT_EQ(texts.size(), 301u);
  EXPECT_EQ(texts[0], u"paragraph a");
  EXPECT_EQ(texts[299], u"paragraph n");
  EXPECT_EQ(texts[300], u"");
  EXPECT_EQ(t->state.lineCount, 301u);
}

}  // namespace

namespace {

// The RTF import is the one of the formats layer; here only the choice of format and the bounded
// blocks: the text "plain" is not what gets pasted, the RTF is, widened and terminated.
std::vector<std::u16string>& ImportedTexts() {
  static std::vector<std::u16string> texts;
  return texts;
}

// Takes the place of the real import and puts nothing into the document. It reads the block as
// wide characters up to a terminator, so it depends on being handed a widened and terminated copy.
BOOL RecordImport(const EngineContext&, HGLOBAL block) {
  const auto* text = static_cast<const WCHAR*>(GlobalLock(block));
  if (!text) return 0;
  ImportedTexts().emplace_back(text);
  GlobalUnlock(block);
  return 1;
}

TEST_F(Paste, RtfGoesBeforeTextAndBlocksWithoutTerminatorEndAtTheirSize) {
  const FileFormats& registered = Formats();
  // A copy of the registered table with one entry replaced, so the other formats go on working as
  // before.
  FileFormats recording = registered;
  recording.importFromMemory = RecordImport;
  // The table is registered by address and this one is local, so the former one must be put back
  // before the test ends. Nothing in between may leave early, which is why there is no ASSERT
  // there.
  RegisterFileFormats(&recording);
  ImportedTexts().clear();
  SendMessageW(target, IWM_NEWDOCUMENT, 0, 0);
  t = View(target).data;
  UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
  for (bool terminated : {true, false}) {
    SCOPED_TRACE(terminated);
    std::string text = "{\\rtf1 rich\\par}";
    // The RTF is in single bytes, 17 with its terminator and 16 without; both must reach the
    // import as the same wide text.
    PutOnClipboard({{rtf, Block(text.c_str(), text.size() + terminated)}, {CF_UNICODETEXT, Text(u"plain")}});
    SendMessageW(target, WM_PASTE, 0, 0);
  }
  // This message takes the block directly instead of from the clipboard, and its text is already
  // wide but has no terminator.
  SendMessageW(target, IWM_PASTERTF, 0, LPARAM(Text(u"{\\rtf1 wide\\par}", false)));
  RegisterFileFormats(&registered);
  EXPECT_EQ(ImportedTexts(),
            (std::vector<std::u16string>{u"{\\rtf1 rich\\par}", u"{\\rtf1 rich\\par}", u"{\\rtf1 wide\\par}"}));
  // The recorder inserts nothing, so any text here would mean that "plain" had been pasted as
  // well.
  EXPECT_EQ(TargetTexts()[0], u"");
}

}  // namespace
