// Copy, cut and clear through the window's messages and the process clipboard, the native
// fragment's bytes, block deletion, the clipboard viewer child, the document's text and the
// whole-line commands.
#include "paint_fixture.h"

#include "clipboard.h"
#include "clipboard_render.h"
#include "fields.h"
#include "layout/caret.h"
#include "layout/downward.h"
#include "font_table.h"
#include "layout/line_breaking.h"
#include "store_check.h"
#include "undo_records.h"

#include "win32/msgbox.h"
#include "win32/user_test.h"
#include "layout/engine_message_ids.h"

#include <cstring>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Fixture for tests that send clipboard messages to a real editor window and then look at the
// process clipboard and the document store. Tests build lines with the fixture helpers, lay them
// out, and set the selection or caret directly in the window's state. They then send a message and
// read the result back. The state is written by hand, so a test must keep caret, selection and
// flags in agreement itself.
class Clipboard : public PaintFixture {
 protected:
  // The window made by the base class is replaced by one that keeps an undo list, because several
  // tests read the newest undo record. The clipboard is shared by the whole process, so it is
  // reset here and again in TearDown to keep one test's contents from reaching the next.
  void SetUp() override {
    PaintFixture::SetUp();
    DestroyWindow(editor);
    editor = UndoEditor();
    qv::user::ResetClipboard();
    native = RegisterClipboardFormatW(u"Inkweave");
  }
  // The window goes first, while the DIBs its pictures refer to still exist. Tests that destroy
  // the window themselves set editor to null, so that no stale handle is destroyed here.
  void TearDown() override {
    DestroyWindow(editor);
    qv::user::ResetClipboard();
    for (HGLOBAL dib : dibs) GlobalFree(dib);
    PaintFixture::TearDown();
  }

  // An editor keeping an undo list.
  HWND UndoEditor() {
    // The fixture's data pointer is moved to the new window, since Select and the other helpers
    // work through it. Notes recorded during creation are cleared, so Told reports what the test
    // itself caused.
    HWND window = Editor(0x200);
    MoveWindow(window, 0, 0, kWidth, kHeight, FALSE);
    data = View(window).data;
    Recorded().notes.clear();
    return window;
  }
  TextHandle Field(WORD attributes, const std::u16string& text) {
    FieldRecord f{ObjectHead{0, 1, 0}, 0, WORD(text.size()), attributes, 1, 0};
    return Record(&f, sizeof f, text);
  }
  // Rows of a 24-bit DIB are padded to a multiple of 4 bytes. For w = 2 that is (48 + 31) / 32 * 4
  // = 8 bytes, so a 2x2 picture takes 40 + 16 = 56 bytes. The first pixel, at offset 40 just
  // behind the header, gets bytes that later checks look for. The block stays owned by the
  // fixture.
  HGLOBAL Dib(LONG w, LONG h) {
    LONG stride = (24 * w + 31) / 32 * 4;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + size_t(stride * h));
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER header{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(p, &header, sizeof header);
    p[40] = 0x11, p[41] = 0x22, p[42] = 0x33;
    GlobalUnlock(dib);
    dibs.push_back(dib);
    return dib;
  }
  // The record holds the DIB's handle as a 64-bit number and not its bits, so the DIB must outlive
  // the document that uses it.
  TextHandle Picture(HGLOBAL dib) {
    PictureObject p{};
    p.displayWidth = 20;
    p.heightAbove = 10;
    p.dib = UINT64(reinterpret_cast<ULONG_PTR>(dib));
    p.naturalWidth = 2;
    p.naturalHeight = 2;
    return Record(&p, sizeof p);
  }
  // A paragraph "a" and a picture over a 2x2 DIB after it, laid out; the DIB returned.
  HGLOBAL PictureAfterA() {
    HGLOBAL dib = Dib(2, 2);
    AppendObject(Paragraph(u"a"), kCharPicture, kRunPicture, Picture(dib));
    LayOut();
    return dib;
  }
  // Selection from (c1, l1) to the caret at (c2, l2).
  void Select(WORD c1, DWORD l1, WORD c2, DWORD l2) {
    data->selection.firstColumn = c1, data->selection.firstLine = l1;
    data->selection.secondColumn = c2, data->selection.secondLine = l2;
    s().stateFlags |= kStateSelection;
    CaretAt(c2, l2);
  }
  // The caret is kept twice, as a line number and as the cell found by walking the line chain from
  // the first line, and the two must agree. The kind of run at the caret is not updated here, so
  // tests about pictures or fields set caretRunKind afterwards.
  void CaretAt(WORD column, DWORD number) {
    CellPos pos = First();
    for (DWORD i = 0; i < number; ++i) pos = Line(pos).Next();
    s().caretLine = number, s().caretLineBlock = pos.block, s().caretLineOffset = pos.offset;
    s().caretColumn = column;
  }
  CellPos LineNo(DWORD number) {
    CellPos pos = First();
    for (DWORD i = 0; i < number; ++i) pos = Line(pos).Next();
    return pos;
  }
  // Gives the stored characters, not what a reader of the text would see: a field shows as \x01, a
  // picture as \x04, and the last line ends in the mark \xA4. A line without a text handle counts
  // as empty. The characters are copied out before the handle is unlocked.
  std::u16string TextOf(DWORD number) {
    LineRecord line = Line(LineNo(number));
    if (!line.text) return u"";
    auto* chars = static_cast<const char16_t*>(TextHeapLock(heap(), line.text));
    std::u16string text(chars, line.charCount);
    TextHeapUnlock(heap(), line.text);
    return text;
  }
  // The line's own paragraph record with entries (printer position, kind).
  void SetStops(CellPos pos, const std::vector<std::pair<LONG, BYTE>>& entries) {
    TextHandle stops = TextHeapAlloc(heap(), DWORD(AttributesSize(entries.size())));
    auto* bytes = static_cast<BYTE*>(TextHeapLock(heap(), stops));
    std::memset(bytes, 0, AttributesSize(entries.size()));
    bytes[0] = BYTE(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      std::memcpy(bytes + kAttributesHead + i * sizeof(TabEntry), &entries[i].first, 4);
      bytes[kAttributesHead + i * sizeof(TabEntry) + offsetof(TabEntry, kind)] = entries[i].second;
    }
    TextHeapUnlock(heap(), stops);
    LineRecord line = Line(pos);
    line.paragraphAttributes = stops;
    line.flags |= kLineHasAttributes;
    WriteLine(d(), heap(), pos, line);
    ReleaseLockCaches(d(), heap());
  }
  // Inserts at column 0 of the last line, so the text ends up in front of the end mark.
  void TypeIntoLast(const std::u16string& text) {
    store_test::TypeIntoStore(EngineContext{editor, d(), &s(), heap()}, kLastLine, 0, text, {0, 0, 0, 0});
  }
  // An empty result means the store is consistent. Tests call this after an edit, because text
  // that reads correctly does not show that runs, handles and counters still fit together.
  void Check() { EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), ""); }

  // Lists the formats in the order they were placed, which is also the order of preference.
  // Enumerating does not make the owner render anything, so promised formats are listed too.
  static std::vector<UINT> Formats() {
    std::vector<UINT> list;
    OpenClipboard(nullptr);
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
      if (f != CF_TEXT && f != CF_OEMTEXT) list.push_back(f);  // made from the Unicode text
    CloseClipboard();
    return list;
  }
  // Asking for the data makes the owner render a promised format at that moment, so the result
  // depends on the editor's state now and not on its state at the copy. The handle belongs to the
  // clipboard and is not freed. A missing format reads as empty text.
  static std::u16string ClipboardText() {
    OpenClipboard(nullptr);
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    std::u16string text = h ? static_cast<const char16_t*>(GlobalLock(h)) : u"";
    if (h) GlobalUnlock(h);
    CloseClipboard();
    return text;
  }
  // Takes the whole global block, including the spare bytes at its end, because the tests check
  // the exact size. The result is empty if the format is missing or could not be rendered.
  std::vector<BYTE> Fragment() {
    OpenClipboard(nullptr);
    HANDLE h = GetClipboardData(native);
    std::vector<BYTE> bytes;
    if (h) {
      auto* p = static_cast<const BYTE*>(GlobalLock(h));
      bytes.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return bytes;
  }
  // Copied bytewise because offsets inside the fragment need not be aligned. There is no range
  // check, so the caller must know that four bytes follow the offset.
  static DWORD U32(const std::vector<BYTE>& b, size_t at) {
    DWORD v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static WORD U16(const std::vector<BYTE>& b, size_t at) {
    WORD v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
  }
  // Where the line pieces begin: after the fonts and colours.
  size_t PiecesAt(const std::vector<BYTE>& b) {
    size_t fonts = U16(b, 48);
    size_t colours = U16(b, kFragmentHead + fonts * kFragmentFont);
    return kFragmentHead + fonts * kFragmentFont + 4 + colours * 4;
  }
  void Copy() { SendMessageW(editor, WM_COPY, 0, 0); }
  // Acts as another program taking the clipboard: EmptyClipboard tells the previous owner that its
  // contents are gone. After SetClipboardData the block belongs to the system, so it is not freed
  // here. The size includes the closing null.
  void Put(const std::u16string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(h);
    OpenClipboard(nullptr);
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, h);
    CloseClipboard();
  }
  // Searches what was recorded since the window was made, not just since the last message, so a
  // false result covers the whole test up to this point.
  bool Told(WORD code) {
    for (WORD c : Codes())
      if (c == code) return true;
    return false;
  }

  UINT native = 0;
  // The DIBs handed to pictures, freed by TearDown. A rendered CF_DIB therefore has to be a copy,
  // since the clipboard frees what it is given.
  std::vector<HGLOBAL> dibs;
};

TEST_F(Clipboard, CopyOffersTheFragmentOwnerDisplayAndTextInOrder) {
  Paragraph(u"hello");
  Paragraph(u"world");
  LayOut();
  // From column 2 of "hello" to column 3 of "world" gives "llo", a line end and "wor". The plain
  // copy leaves this selection standing, which the two messages below rely on.
  Select(2, 0, 3, 1);
  Copy();
  EXPECT_EQ(Formats(), (std::vector<UINT>{native, CF_OWNERDISPLAY, CF_UNICODETEXT}));
  EXPECT_EQ(ClipboardText(), u"llo\r\nwor");
  // The same blocks for the caller, who owns them.
  HGLOBAL slots[2] = {};
  EXPECT_EQ(SendMessageW(editor, IWM_COPYSELECTION, 0, LPARAM(slots)), LPARAM(slots));
  ASSERT_NE(slots[0], nullptr);
  ASSERT_NE(slots[1], nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(slots[0]))), u"llo\r\nwor");
  GlobalUnlock(slots[0]);
  EXPECT_EQ(GlobalSize(slots[1]), Fragment().size());
  HGLOBAL text = nullptr;
  EXPECT_EQ(SendMessageW(editor, IWM_GETSELTEXT, 0, LPARAM(&text)), 1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(text))), u"llo\r\nwor");
  GlobalUnlock(text);
  for (HGLOBAL h : {slots[0], slots[1], text}) GlobalFree(h);
  Check();
}

// Line ends in the copied text come from the flags of the lines and not from the number of lines
// crossed, so a paragraph that was broken into two lines is copied without a break inside it.
TEST_F(Clipboard, TheTextKeepsParagraphEndsAndPageBreaksAsTaken) {
  CellPos a = Paragraph(u"abc");
  CellPos b = Paragraph(u"def");
  CellPos c = Paragraph(u"ghi");
  SetFlags(a, kLineEndNotParagraph, kLineParagraphEnd);  // "abc" and "def" are one paragraph
  SetFlags(c, LINE_PAGEBREAK);
  (void)b;
  LayOut();
  struct Case {
    WORD c1;
    DWORD l1;
    WORD c2;
    DWORD l2;
    std::u16string text;
  };
  const Case cases[] = {
      {1, 0, 2, 1, u"bcde"},       // inside a paragraph: no CR LF
      {1, 1, 2, 2, u"ef\r\ngh"},   // over the paragraph's end
      {0, 2, 3, 2, u"ghi"},        // a part of a line carries no line end
      {0, 2, 0, 3, u"ghi\r\n\f"},  // from column 0 of a line with a hard break
      {1, 2, 0, 3, u"hi\r\n"},     // the break only from column 0
  };
  for (const Case& k : cases) {
    Select(k.c1, k.l1, k.c2, k.l2);
    Copy();
    EXPECT_EQ(ClipboardText(), k.text) << k.l1 << ":" << k.c1;
  }
}

// The selection from column 1 to 5 covers "b", "cd" and the field, which counts as one character.
// That gives one piece of 4 characters in three runs.
TEST_F(Clipboard, TheFragmentHoldsHeaderFontsColoursPiecesAndRuns) {
  CharFormat arial{};
  arial.size = 48;
  lstrcpyW(arial.font.lfFaceName, u"Arial");
  // The index returned here is also the font's position in the fragment. The whole font table is
  // written, so the font numbers in the copied runs stay valid without being translated.
  WORD bold = d()->fontTable->FindOrAdd(&arial, kStyleBold, kMeasureQuarterPoints);
  CellPos line = Paragraph(u"ab");
  Append(line, u"cd", {0, kStyleBold, 2, bold});
  AppendObject(line, kCharField, 8, Field(0, u"field"));
  LayOut();
  s().leftMarginUnits = 1440, s().topMarginUnits = 720, s().defaultTabUnits = 360;
  Select(1, 0, 5, 0);
  Copy();
  std::vector<BYTE> b = Fragment();
  ASSERT_GT(b.size(), PiecesAt(b));
  EXPECT_EQ(U16(b, 0), 0x7FFF);
  EXPECT_EQ(U32(b, 4), 1u);
  EXPECT_EQ(U32(b, 8), 0x000400DFu);
  EXPECT_EQ(b[12], 2);
  EXPECT_EQ(b[16], 0);
  EXPECT_EQ(U16(b, 20), 600);  // the default printer
  EXPECT_EQ(U16(b, 28), 1440);
  EXPECT_EQ(U16(b, 32), 720);
  EXPECT_EQ(U16(b, 44), 360);
  WORD fonts = U16(b, 48);
  ASSERT_EQ(fonts, d()->fontTable->count);
  size_t boldAt = kFragmentHead + bold * kFragmentFont;
  EXPECT_EQ(U16(b, boldAt), 48);
  LOGFONTW face;
  std::memcpy(&face, b.data() + boldAt + 4, sizeof face);
  EXPECT_EQ(std::u16string(face.lfFaceName), u"Arial");
  EXPECT_EQ(b[boldAt + 96], kStyleBold);
  EXPECT_EQ(U16(b, kFragmentHead + fonts * kFragmentFont), s().colourCount);
  // The first 4 skips the colour count and the second skips colour 0, so this compares colour 1.
  EXPECT_EQ(U32(b, kFragmentHead + fonts * kFragmentFont + 4 + 4), d()->colourTable[1]);
  size_t at = PiecesAt(b);
  EXPECT_EQ(U16(b, at), 4);  // "b", "cd" and the field
  // The selection stops inside the line, before its end, so the piece is marked as not ending a
  // paragraph.
  EXPECT_EQ(U16(b, at + 6) & (kLineParagraphEnd | kLineEndNotParagraph), kLineEndNotParagraph);
  at += kPieceHead;
  RunRecord runs[3];
  std::memcpy(&runs[0], b.data() + at, 12);
  std::memcpy(&runs[1], b.data() + at + 12, 12);
  std::memcpy(&runs[2], b.data() + at + 24, 12);
  EXPECT_EQ(runs[0].length, 1);
  // A nonzero nextOffset says that another run of the same piece follows, and 0 closes the chain.
  // A reader relies on this to find the end of the runs.
  EXPECT_NE(runs[0].nextOffset, 0);
  EXPECT_EQ(runs[1].length, 2);
  EXPECT_EQ(runs[1].Font(), bold);
  EXPECT_EQ(runs[2].kind, 8);
  EXPECT_EQ(runs[2].nextOffset, 0);  // the piece's last run
  FieldRecord field;
  std::memcpy(&field, b.data() + at + 36, sizeof field);
  EXPECT_EQ(field.textLength, 5);
  // Three runs of 12 bytes, the 12-byte field record and the spare bytes account for the whole
  // size. The field's characters are therefore not in the fragment; they travel in the Unicode
  // text, as the next check shows.
  EXPECT_EQ(b.size(), at + 36 + 12 + 10);  // ten bytes to spare
  EXPECT_EQ(ClipboardText(), u"bcdfield");
}

// Selecting from column 1 of the first line to column 2 of the third gives pieces of 2, 3 and 2
// characters. The first two reach the end of their line and carry its stops, while the third stops
// inside its line and carries none. The paired brackets at 80 and 90 are dropped, which leaves the
// entry at 50.
TEST_F(Clipboard, WholeLinesCarryTheirStopsWithoutBracketMarkers) {
  CellPos lines[3] = {Paragraph(u"one"), Paragraph(u"two"), Paragraph(u"three")};
  SetStops(lines[0], {{50, kTabLeft}, {80, kBracketStart}, {90, kBracketEnd}});
  SetStops(lines[1], {{60, kBracketStart}});  // alone it stays
  SetStops(lines[2], {{70, kTabRight}});
  LayOut();
  Select(1, 0, 2, 2);
  Copy();
  std::vector<BYTE> b = Fragment();
  ASSERT_EQ(U32(b, 4), 3u);
  size_t at = PiecesAt(b);
  struct Expected {
    WORD characters;
    bool attributes;
    LONG position;
    BYTE kind;
  };
  const Expected pieces[] = {{2, true, 50, kTabLeft}, {3, true, 60, kBracketStart}, {2, false, 0, 0}};
  for (const Expected& e : pieces) {
    EXPECT_EQ(U16(b, at), e.characters);
    WORD flags = U16(b, at + 6);
    EXPECT_EQ((flags & kLineHasAttributes) != 0, e.attributes);
    // Pieces vary in size, so the next one is found by adding up the parts of this one: the head,
    // the attributes if the flag is set, and the runs. Testing the flag wrongly would shift the
    // reading of everything behind it.
    at += kPieceHead;
    if (e.attributes) {
      EXPECT_EQ(b[at], 1) << "one entry";
      EXPECT_EQ(LONG(U32(b, at + kAttributesHead)), e.position);
      EXPECT_EQ(b[at + kAttributesHead + offsetof(TabEntry, kind)], e.kind);
      at += AttributesSize(1);
    }
    at += 12;  // one text run
  }
  // The pieces had 7 characters between them, yet only heads, stops and runs were counted. This
  // shows that the fragment depends on the text format copied beside it.
  EXPECT_EQ(at + 10, b.size());
  Check();
}

TEST_F(Clipboard, TabRangeBracketsGoOutsideAColumnBlockAndStayInOne) {
  CellPos line = Paragraph(u"x");
  Append(line, u"\x02", {kRunTab, 0, 0, 0});
  Append(line, u"in", {kRunInRange, 0, 0, 0});
  Append(line, u"\x03", {kRunTab, 0, 0, 0});
  Paragraph(u"second");
  LayOut();
  // The line holds x, an opening bracket, two characters and a closing bracket, so column 5 is its
  // end. Without the two brackets 3 characters remain.
  Select(0, 0, 5, 0);
  Copy();
  EXPECT_EQ(ClipboardText(), u"xin");
  std::vector<BYTE> b = Fragment();
  size_t at = PiecesAt(b);
  EXPECT_EQ(U16(b, at), 3);
  RunRecord last;
  std::memcpy(&last, b.data() + at + kPieceHead + 12, 12);
  EXPECT_EQ(last.kind, kRunText);  // kind 2 written as kind 0
  EXPECT_EQ(last.nextOffset, 0);   // the dropped bracket leaves it last

  // A column block: this segment and one more in a node; brackets and kinds stay.
  Select(0, 0, 5, 0);
  s().stateFlags |= kStateColumnBlock;
  auto* node = static_cast<SelectionSegment*>(HostAlloc(sizeof(SelectionSegment)));
  SegmentEnds more{0, 1, 3, 1};
  std::memset(node, 0, sizeof *node);
  std::memcpy(node->band, &more, sizeof more);
  data->selection.segments = node;
  Copy();
  EXPECT_EQ(ClipboardText(), u"x\x02in\x03sec");
  b = Fragment();
  EXPECT_EQ(U32(b, 4), 2u);
  at = PiecesAt(b);
  EXPECT_EQ(U16(b, at), 5);
  EXPECT_FALSE(s().stateFlags & (kStateColumnBlock | kStateSelection));  // copy drops a column block
  EXPECT_EQ(data->selection.segments, nullptr);
}

TEST_F(Clipboard, APictureInASelectionTravelsWithItsRecordAndBits) {
  HGLOBAL dib = PictureAfterA();
  Select(0, 0, 2, 0);
  Copy();
  EXPECT_EQ(ClipboardText(), u"a\x04");
  std::vector<BYTE> b = Fragment();
  // Two runs of 12 bytes come before the picture record. The DIB follows that record at 72 bytes,
  // whole and with its header. Offset 40 within it is the first pixel.
  size_t at = PiecesAt(b) + kPieceHead + 24;
  PictureObject picture;
  std::memcpy(&picture, b.data() + at, sizeof picture);
  EXPECT_EQ(picture.displayWidth, 20);
  EXPECT_EQ(U32(b, at + 72), 40u);   // the header, its size first
  EXPECT_EQ(b[at + 72 + 40], 0x11);  // the first pixel
  EXPECT_EQ(b.size(), at + 72 + GlobalSize(dib) + 10);
  for (UINT f : Formats()) EXPECT_TRUE(f != CF_DIB && f != CF_BITMAP && f != CF_METAFILEPICT);
}

TEST_F(Clipboard, APictureAtTheCaretIsCopiedInPictureFormatsOnly) {
  PictureAfterA();
  CaretAt(1, 0);
  // CaretAt does not set the run kind, and without a selection this kind is what makes the copy
  // look for a picture at the caret.
  s().caretRunKind = kRunPicture;
  Copy();
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_METAFILEPICT, CF_DIB, CF_BITMAP}));
  OpenClipboard(nullptr);
  auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(GetClipboardData(CF_METAFILEPICT)));
  ASSERT_NE(pict, nullptr);
  EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
  EXPECT_GT(pict->xExt, 0);
  EXPECT_NE(pict->hMF, nullptr);
  GlobalUnlock(GetClipboardData(CF_METAFILEPICT));
  CloseClipboard();
  // The text and fragment asked for later are none.
  OpenClipboard(editor);
  SendMessageW(editor, WM_RENDERFORMAT, CF_UNICODETEXT, 0);
  CloseClipboard();
  EXPECT_EQ(ClipboardText(), u"");
  // IWM_COPYSELECTION renders the picture: no text blocks.
  HGLOBAL slots[2] = {HGLOBAL(1), HGLOBAL(1)};
  EXPECT_EQ(SendMessageW(editor, IWM_COPYSELECTION, 0, LPARAM(slots)), LPARAM(slots));
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(slots[1], nullptr);
}

TEST_F(Clipboard, PictureFormatsFollowThePictureKind) {
  HDC recorder = CreateMetaFileW(nullptr);
  // Something has to be drawn so that the recorded metafile has content whose bits can be compared
  // below.
  Rectangle(recorder, 0, 0, 30, 20);
  HMETAFILE metafile = CloseMetaFile(recorder);
  PictureObject drawn{};
  drawn.displayWidth = 30;
  drawn.naturalWidth = 30, drawn.naturalHeight = 20;
  drawn.metafile = UINT64(reinterpret_cast<ULONG_PTR>(metafile));
  CellPos line = Paragraph(u"m");
  AppendObject(line, kCharPicture, kRunPicture, Record(&drawn, sizeof drawn));
  LayOut();
  struct Case {
    WORD column;
    std::vector<UINT> formats;
  };
  const Case cases[] = {
      {1, {CF_METAFILEPICT}},  // a metafile: no DIB, no bitmap
      {0, {}},                 // run kind 6 in the caret format, but the run there is text
  };
  for (const Case& k : cases) {
    s().stateFlags &= ~kStateSelection;
    CaretAt(k.column, 0);
    s().caretRunKind = kRunPicture;
    // Earlier text is placed first, so that an empty list in the second case shows the copy had
    // emptied the clipboard before it found no picture to offer.
    Put(u"before");
    Copy();
    EXPECT_EQ(Formats(), k.formats) << k.column;
  }
  // Inside a selection the metafile's bits follow the record.
  Select(0, 0, 2, 0);
  Copy();
  std::vector<BYTE> b = Fragment();
  // Behind the two runs and the picture record stands a 4-byte length, then that many metafile
  // bytes. Called without a buffer, GetMetaFileBitsEx returns the size needed.
  size_t at = PiecesAt(b) + kPieceHead + 24 + sizeof(PictureObject);
  UINT n = GetMetaFileBitsEx(metafile, 0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(U32(b, at), n);
  std::vector<BYTE> bits(n);
  GetMetaFileBitsEx(metafile, n, bits.data());
  EXPECT_TRUE(std::equal(bits.begin(), bits.end(), b.begin() + at + 4));
  // The window is destroyed before the metafile its picture refers to, and editor is cleared so
  // that TearDown does not use the old handle.
  DestroyWindow(editor);
  editor = nullptr;
  DeleteMetaFile(metafile);
}

// When the owning window is destroyed the system asks it to render what it has promised, since
// nobody could do so later. The DIB must then be a separate block with the same bytes, because the
// clipboard keeps its handle while the fixture frees the original.
TEST_F(Clipboard, RenderAllCopiesTheBitmapPictureFormats) {
  HGLOBAL dib = PictureAfterA();
  CaretAt(1, 0);
  s().caretRunKind = kRunPicture;
  Copy();
  DestroyWindow(editor);
  editor = nullptr;
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_METAFILEPICT, CF_DIB, CF_BITMAP}));
  OpenClipboard(nullptr);
  HANDLE copied = GetClipboardData(CF_DIB);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, dib);
  EXPECT_EQ(static_cast<const BYTE*>(GlobalLock(copied))[40], 0x11);
  GlobalUnlock(copied);
  BITMAP bitmap{};
  EXPECT_NE(GetObjectW(GetClipboardData(CF_BITMAP), sizeof bitmap, &bitmap), 0);
  EXPECT_EQ(bitmap.bmWidth, 2);
  CloseClipboard();
}

TEST_F(Clipboard, ACutPictureLeavesItsFormats) {
  PictureAfterA();
  CaretAt(1, 0);
  s().caretRunKind = kRunPicture;
  // The cut works on the picture at the caret without any selection, so it must not report that
  // nothing is selected.
  SendMessageW(editor, WM_CUT, 0, 0);
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_METAFILEPICT, CF_DIB, CF_BITMAP}));
  EXPECT_FALSE(Told(IWN_NOSELECTION));
  EXPECT_FALSE(Told(IWN_OUTOFMEMORY));
  Check();
}

// Each row closes one gate and sends one message. The clipboard is filled with known text
// beforehand, so a handler that emptied it before testing the gate would be noticed as well.
TEST_F(Clipboard, GatesKeepTheDocumentAndTheClipboard) {
  Paragraph(u"guarded");
  LayOut();
  struct Case {
    const char* what;
    WORD state, mode;
    UINT message;
  };
  const Case cases[] = {
      {"not ready", 0, 0, WM_COPY},
      {"field editing", kStateFieldEditing, 0, WM_COPY},
      {"clipboard off", 0, 0x0080, WM_COPY},
      {"clipboard off", 0, 0x0080, WM_CUT},
      {"display only", 0, kModeDisplayOnly, WM_CUT},
      {"display only", 0, kModeDisplayOnly, WM_CLEAR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Put(u"kept");
    Select(0, 0, 3, 0);
    WORD state = s().stateFlags, mode = s().modeFlags;
    // The row with neither a state nor a mode stands for "not ready": here a flag is taken away
    // instead of added.
    if (k.state == 0 && k.mode == 0) s().stateFlags &= ~kStateReady;
    s().stateFlags |= k.state;
    s().modeFlags |= k.mode;
    SendMessageW(editor, k.message, 0, 0);
    s().stateFlags = state, s().modeFlags = mode;
    EXPECT_EQ(ClipboardText(), u"kept");
    EXPECT_EQ(TextOf(0), u"guarded");
  }
}

// The two cases differ. Without a selection the parent is told and the clipboard keeps its
// contents. With the selection flag set but equal ends the copy goes ahead, so the old contents
// are emptied and nothing is offered in their place.
TEST_F(Clipboard, NothingSelectedOrEqualEnds) {
  Paragraph(u"text");
  LayOut();
  Put(u"kept");
  Copy();
  EXPECT_TRUE(Told(IWN_NOSELECTION));
  EXPECT_EQ(ClipboardText(), u"kept");
  Select(2, 0, 2, 0);
  Copy();
  EXPECT_TRUE(Formats().empty());
}

TEST_F(Clipboard, CutMovesTheSelectionAndARefusedCutChangesNothing) {
  Paragraph(u"one two");
  CellPos locked = Paragraph(u"locked");
  LayOut();
  ASSERT_NE(d()->undoList, nullptr);
  Select(3, 0, 7, 0);
  // An arbitrary view position, set so that the undo record can be seen to have stored it.
  s().caretY = 7;
  SendMessageW(editor, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), u" two");
  EXPECT_EQ(TextOf(0), u"one");
  CUndoItem* cut = d()->undoList->Newest();
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->GetKind(), kUndoBlockCut);
  EXPECT_EQ(cut->viewY, 7);
  // The cast relies on the kind checked just above. The record keeps both the text and the
  // fragment of what was removed.
  auto* block = static_cast<CUndoBlockClear*>(cut);
  ASSERT_NE(block->textBlock, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(block->textBlock))), u" two");
  GlobalUnlock(block->textBlock);
  EXPECT_NE(block->fragmentBlock, nullptr);
  EXPECT_EQ(s().caretColumn, 3);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
  EXPECT_TRUE(s().stateFlags & kStateModified);
  Check();

  SetFlags(locked, kLineProtected);
  // Cleared so that the refused cut below can be seen not to set it again. The refusal must also
  // leave the clipboard and the newest undo record as they were.
  s().stateFlags &= ~kStateModified;
  Select(0, 1, 3, 1);
  SendMessageW(editor, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), u" two");
  EXPECT_EQ(TextOf(1), u"locked");
  EXPECT_FALSE(s().stateFlags & kStateModified);
  EXPECT_EQ(d()->undoList->Newest(), cut);
  Check();
}

TEST_F(Clipboard, ClearDeletesWithinALineAndAcrossLines) {
  Paragraph(u"first line");
  Paragraph(u"middle");
  Paragraph(u"last line");
  LayOut();
  DWORD lines = s().lineCount;
  Select(2, 0, 5, 0);
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(0), u"fi line");
  ASSERT_NE(d()->undoList->Newest(), nullptr);
  EXPECT_EQ(d()->undoList->Newest()->GetKind(), kUndoBlockClear);
  auto* block = static_cast<CUndoBlockClear*>(d()->undoList->Newest());
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(block->textBlock))), u"rst");
  GlobalUnlock(block->textBlock);
  Check();
  Select(3, 0, 4, 2);  // the caret at the lower end
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(0), u"fi  line");
  EXPECT_EQ(TextOf(1), u"\xA4");
  EXPECT_EQ(s().lineCount, lines - 2);
  EXPECT_EQ(s().caretLine, 0u);
  EXPECT_EQ(s().caretColumn, 3);
  Check();
}

TEST_F(Clipboard, DeletionShapesAndRefusals) {
  struct Case {
    const char* what;
    WORD c1;
    DWORD l1;
    WORD c2;
    DWORD l2;
    WORD protectLine;  // 0xFFFF none
    BYTE kindOfLine0;
    std::vector<std::u16string> after;
    int beeps;
  };
  const Case cases[] = {
      {"join", 2, 0, 1, 2, 0xFFFF, 0, {u"aacc"}, 0},
      {"whole line", 0, 1, 3, 1, 0xFFFF, 0, {u"aaaaa", u"", u"ccc"}, 0},
      {"protected first", 2, 0, 1, 2, 0, 0, {u"aaaaa", u"bbb", u"ccc"}, 0},
      {"protected middle", 2, 0, 1, 2, 1, 0, {u"aa", u"bbb", u"ccc"}, 0},
      {"list line", 1, 0, 3, 0, 0xFFFF, 1, {u"aaaaa", u"bbb", u"ccc"}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DestroyWindow(editor);
    // A fresh document for each row, since the deletions change the lines the next row expects.
    editor = UndoEditor();
    CellPos lines[3] = {Paragraph(u"aaaaa"), Paragraph(u"bbb"), Paragraph(u"ccc")};
    LayOut();
    if (k.protectLine != 0xFFFF) SetFlags(lines[k.protectLine], kLineProtected);
    LineRecord first = Line(lines[0]);
    first.lineKind = k.kindOfLine0;
    WriteLine(d(), heap(), lines[0], first);
    ReleaseLockCaches(d(), heap());
    // The beep count runs on through the whole loop, so a row looks at the difference.
    LONG beeps = LONG(qv::msgbox::BeepCount());
    Select(k.c1, k.l1, k.c2, k.l2);
    SendMessageW(editor, WM_CLEAR, 0, 0);
    for (size_t i = 0; i < k.after.size(); ++i) {
      EXPECT_EQ(TextOf(DWORD(i)), k.after[i]) << i;
      LineRecord after = Line(LineNo(DWORD(i)));
      if (k.after[i].empty()) {
        EXPECT_EQ(after.text, 0u) << "an emptied line keeps no text";
      }
    }
    // This also checks the number of lines left: the end mark must be directly behind the expected
    // ones.
    EXPECT_EQ(TextOf(DWORD(k.after.size())), u"\xA4") << "the end mark's line follows";
    EXPECT_EQ(LONG(qv::msgbox::BeepCount()) - beeps, k.beeps);
    Check();
  }
}

TEST_F(Clipboard, DeletingTheWholeDocumentForgetsItsInformationTexts) {
  Paragraph(u"title");
  LayOut();
  TextHandle info = TextHeapAlloc(heap(), 16);
  s().documentInfo[0] = info;
  // Ending at column 0 of the end mark's line selects everything before the mark, which counts as
  // the whole document. The mark's own line remains, hence a line count of 1.
  Select(0, 0, 0, 1);
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(s().lineCount, 1u);
  EXPECT_EQ(s().documentInfo[0], 0u);
  EXPECT_EQ(s().documentInfo[9], 1u);  // the save counter stays
  Check();
}

TEST_F(Clipboard, AJoinOntoAnEmptyFieldLeavesTheCaretAfterIt) {
  Paragraph(u"ab");
  CellPos line = Paragraph(u"");
  AppendObject(line, kCharField, 8, Field(0, u""));
  Append(line, u"cd", {0, 0, 0, 0});
  LayOut();
  Select(0, 0, 0, 1);
  SendMessageW(editor, WM_CLEAR, 0, 0);
  // The literal is split because c and d are hexadecimal digits: written together, \x01cd would be
  // read as one character. The caret belongs at column 1, behind the field, although the deletion
  // began at column 0.
  EXPECT_EQ(TextOf(0), std::u16string(u"\x01") + u"cd");
  EXPECT_EQ(s().caretColumn, 1);
  Check();
}

TEST_F(Clipboard, AJoinInsideATabRangeTakesTheUpperParagraphsStops) {
  CellPos lines[2] = {Paragraph(u"upper"), Paragraph(u"lower")};
  SetStops(lines[0], {{100, kTabLeft}});
  SetStops(lines[1], {{200, kTabLeft}});
  LayOut();
  Select(2, 0, 2, 1);
  // Set by hand, as this run kind is what the test's case depends on: the joined line "upwer" is
  // to carry the upper stop at 100 and not the lower one at 200.
  s().caretRunKind = kRunInRange;
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(0), u"upwer");
  LineRecord joined = Line(LineNo(0));
  ASSERT_NE(joined.paragraphAttributes, 0u);
  LONG position = 0;
  std::memcpy(&position, static_cast<BYTE*>(TextHeapLock(heap(), joined.paragraphAttributes)) + kAttributesHead, 4);
  TextHeapUnlock(heap(), joined.paragraphAttributes);
  EXPECT_EQ(position, 100);
  Check();
}

TEST_F(Clipboard, AJoinPastTheLineLimitIsRefusedWithABeep) {
  Paragraph(std::u16string(5000, u'a'));
  Paragraph(std::u16string(5000, u'b'));
  LayOut();
  LONG beeps = LONG(qv::msgbox::BeepCount());
  // The join would keep 4000 characters above and 5000 - 500 = 4500 below, 8500 in one line. Both
  // lines keep their 5000 characters, so the length has to be tested before anything is cut.
  Select(4000, 0, 500, 1);
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(LONG(qv::msgbox::BeepCount()) - beeps, 1);
  EXPECT_EQ(TextOf(0).size(), 5000u);
  EXPECT_EQ(TextOf(1).size(), 5000u);
  Check();
}

TEST_F(Clipboard, AColumnBlockDeleteAsksTheParent) {
  Paragraph(u"abcd");
  Paragraph(u"efgh");
  LayOut();
  // Covers columns 1 to 3 on both lines, the first through the ordinary selection and the second
  // through the node. Each call makes a new node, so an earlier one has to be dropped first.
  auto columnBlock = [&] {
    Select(1, 0, 3, 0);
    s().stateFlags |= kStateColumnBlock;
    auto* node = static_cast<SelectionSegment*>(HostAlloc(sizeof(SelectionSegment)));
    std::memset(node, 0, sizeof *node);
    SegmentEnds more{1, 1, 3, 1};
    std::memcpy(node->band, &more, sizeof more);
    data->selection.segments = node;
  };
  columnBlock();
  // A nonzero answer from the parent forbids the deletion. The selection survives the refusal,
  // which is why it is dropped by hand before the second attempt.
  Recorded().answers[IWN_QUERYBLOCKDELETE] = 1;
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(0), u"abcd");
  EXPECT_FALSE(Told(IWN_BLOCKDELETED));
  Recorded().answers.clear();
  DropSelection(&s(), &data->selection);
  columnBlock();
  SendMessageW(editor, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(0), u"ad");
  EXPECT_EQ(TextOf(1), u"eh");
  EXPECT_TRUE(Told(IWN_BLOCKDELETED));
  EXPECT_EQ(data->selection.segments, nullptr);
  Check();
}

// A promised format that the owner does not render disappears with it. After the window is gone
// the text can still be pasted, but the fragment and the owner display can not.
TEST_F(Clipboard, RenderAllKeepsTextAndLeavesTheFragment) {
  Paragraph(u"keep me");
  LayOut();
  Select(0, 0, 4, 0);
  Copy();
  DestroyWindow(editor);  // the owner goes: everything is rendered
  editor = nullptr;
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_UNICODETEXT}));
  EXPECT_EQ(ClipboardText(), u"keep");
}

// Follows the child window from its creation through painting and scrolling to its removal. The
// viewer's messages reach the editor only while it owns the clipboard, so the first size message
// fails before the copy and the same call works after it.
TEST_F(Clipboard, TheViewerChildIsSizedPaintedScrolledAndEmptied) {
  Paragraph(u"shown in the viewer");
  LayOut();
  HWND viewer = CreateWindowExW(0, u"EditorParent", u"", WS_OVERLAPPED | WS_VSCROLL | WS_HSCROLL, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(qv::user::ViewerSize(viewer, RECT{0, 0, 100, 50}));  // not the owner yet
  Select(0, 0, 5, 0);
  Copy();
  ASSERT_TRUE(qv::user::ViewerSize(viewer, RECT{0, 0, 120, 60}));
  HWND child = s().clipboardViewerChild;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetDlgCtrlID(child), 0xCAE);
  EXPECT_EQ(GetPropW(child, u"RTC_WindowID"), HANDLE(0xCAE));
  EXPECT_EQ(s().lastClipboardViewer, viewer);
  RECT r;
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(r.bottom, 60);
  EXPECT_TRUE(qv::user::ViewerPaint(viewer));
  EXPECT_TRUE(qv::user::ViewerScroll(viewer, true, SB_LINEDOWN, 0));
  EXPECT_EQ(SendMessageW(child, 1596, 0, 0), 0);  // the DC taken back
  EXPECT_EQ(qv::user::ViewerFormatName(), u"RichTextEdit");
  // The child's scroll reports land on the viewer's bars.
  SetScrollRange(viewer, SB_VERT, 0, 100, FALSE);
  SetScrollPos(viewer, SB_VERT, 42, FALSE);
  // Sends a notification as the child would, with the child's identifier in the low word and the
  // code in the high word. The editor passes the values on to the viewer's scroll bars, taking
  // range and position from the child's notification fields set below.
  auto report = [&](WORD code) { return SendMessageW(editor, WM_COMMAND, MAKEWPARAM(0xCAE, code), LPARAM(child)); };
  EXPECT_EQ(report(IWN_QUERYVSCROLLPOS), 42);
  View(child).s().notification.verticalRange = 60;
  View(child).s().notification.verticalPosition = 17;
  report(IWN_VSCROLLRANGE);
  report(IWN_SETVSCROLLPOS);
  int low = -1, high = -1;
  GetScrollRange(viewer, SB_VERT, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 60);
  EXPECT_EQ(GetScrollPos(viewer, SB_VERT), 17);
  EXPECT_EQ(report(IWN_KILLFOCUS), 0);
  // An empty rectangle means that the viewer no longer shows the contents, so the child is
  // destroyed. The paint message below has to create it again, without a size message before it.
  ASSERT_TRUE(qv::user::ViewerSize(viewer, RECT{0, 0, 0, 0}));
  EXPECT_EQ(s().clipboardViewerChild, nullptr);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(qv::user::ViewerPaint(viewer));  // created again over the viewer
  EXPECT_NE(s().clipboardViewerChild, nullptr);
  Put(u"another owner");  // the clipboard destroyed for the editor
  // Once the clipboard has gone to another owner, a late request for the native format must not
  // bring back the old selection.
  OpenClipboard(editor);
  SendMessageW(editor, WM_RENDERFORMAT, native, 0);
  CloseClipboard();
  EXPECT_TRUE(Fragment().empty());
  DestroyWindow(viewer);
}

// The size counts the closing null. The name has 12 characters, so 13 holds it whole, 12 leaves 11
// characters and 1 leaves just the null. The # behind the buffer shows any write past its end.
TEST_F(Clipboard, TheFormatNameIsCutToTheBuffer) {
  struct Case {
    WPARAM size;
    std::u16string name;
  };
  const Case cases[] = {{20, u"RichTextEdit"}, {13, u"RichTextEdit"}, {12, u"RichTextEdi"}, {5, u"Rich"}, {1, u""}};
  for (const Case& k : cases) {
    WCHAR buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), WCHAR('#'));
    SendMessageW(editor, WM_ASKCBFORMATNAME, k.size, LPARAM(buffer));
    EXPECT_EQ(std::u16string(buffer), k.name) << k.size;
    EXPECT_EQ(buffer[k.size], u'#') << "nothing written past the buffer";
  }
}

TEST_F(Clipboard, GetTextCopiesParagraphsWithinTheBuffer) {
  Paragraph(u"ab");
  TypeIntoLast(u"cd");
  LayOut();
  WCHAR buffer[16];
  // The returned count includes the closing null: 2 characters, CR LF, 2 more and the null make 7.
  // The end mark is not part of the text.
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 16, LPARAM(buffer)), 7);
  EXPECT_EQ(std::u16string(buffer), u"ab\r\ncd");
  buffer[0] = u'#';
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 1, LPARAM(buffer)), 1);
  EXPECT_EQ(buffer[0], 0);
  buffer[0] = u'#';
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 0, LPARAM(buffer)), 0);
  EXPECT_EQ(buffer[0], u'#');
  // After "ab" one place is left before the null, too little for CR LF. The pair is left out whole
  // instead of being split, and the copy goes on with "c".
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 4, LPARAM(buffer)), 4);  // no room for CR LF
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_GE(SendMessageW(editor, WM_GETTEXTLENGTH, 0, 0), 6);
}

// The name is longer than most, to show that its length is not capped on the way: 1 + 200 + 2
// characters and the null make 204. With a buffer of 50 the name is cut so that 49 characters and
// the null fit.
TEST_F(Clipboard, AFieldWithALongNameIsCopiedWhole) {
  std::u16string name(200, u'n');
  CellPos line = Paragraph(u"x");
  AppendObject(line, kCharField, 9, Field(0, name));
  LayOut();
  Select(0, 0, 2, 0);
  Copy();
  EXPECT_EQ(ClipboardText(), u"x" + name);
  WCHAR buffer[300];
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 300, LPARAM(buffer)), LRESULT(1 + 200 + 2 + 1));
  EXPECT_EQ(std::u16string(buffer), u"x" + name + u"\r\n");
  WCHAR small[50];
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 50, LPARAM(small)), 50);
  EXPECT_EQ(std::u16string(small).size(), 49u);
  CaretAt(1, 0);
  // Without a selection the request falls back to the field at the caret, found by the caret's run
  // kind.
  s().stateFlags &= ~kStateSelection;
  s().caretRunKind = 9;
  HGLOBAL text = nullptr;
  EXPECT_EQ(SendMessageW(editor, IWM_GETSELTEXT, 0, LPARAM(&text)), 1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(text))), name);
  GlobalUnlock(text);
  GlobalFree(text);
  // In the line a field is one character whatever its text, so x and the field count as 2.
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINECHARCOUNT, 0, 0), 2);
}

// A reader of the text sees the values of fields: a bound field's value from the field table (not
// the name it keeps), an unbound field's own characters; so does the text of the field at the caret.
TEST_F(Clipboard, GetTextGivesTheValuesOfFields) {
  CellPos line = Paragraph(u"a");
  AppendObject(line, kCharField, 12, Field(kFieldBound, u"Kunde"));
  AppendObject(line, kCharField, 13, Field(0, u"own"));
  // The name is entered in the table under the same number as the field's run kind, 12, and that
  // number is then used to set the value. The second field is not bound, so its own text is used.
  ASSERT_EQ(DefineFieldName(EngineContext{nullptr, d(), &s(), heap()}, u"Kunde", -1, 12), 1);
  ASSERT_EQ(SendMessageW(editor, IWM_SETFIELDDATA, 12, LPARAM(u"Schmidt")), 1);
  TypeIntoLast(u"b");
  LayOut();
  const std::u16string expected = u"aSchmidtown\r\nb";
  WCHAR buffer[32];
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 32, LPARAM(buffer)), LRESULT(expected.size() + 1));
  EXPECT_EQ(std::u16string(buffer), expected);
  EXPECT_EQ(SendMessageW(editor, WM_GETTEXT, 4, LPARAM(buffer)), 4);  // a value is cut to the buffer too
  EXPECT_EQ(std::u16string(buffer), u"aSc");
  // The field at the caret gives its value as well.
  CaretAt(1, 0);
  s().caretRunKind = 12;
  HGLOBAL text = nullptr;
  EXPECT_EQ(SendMessageW(editor, IWM_GETSELTEXT, 0, LPARAM(&text)), 1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(text))), u"Schmidt");
  GlobalUnlock(text);
  GlobalFree(text);
}

TEST_F(Clipboard, OverwriteReplacesTextCharactersOnly) {
  CellPos line = Paragraph(u"abcd");
  AppendObject(line, kCharField, 8, Field(0, u"f"));
  TypeIntoLast(u"xy");
  LayOut();
  struct Case {
    WORD column;
    DWORD line;
    std::u16string text;
    LRESULT result;
    std::u16string after;
  };
  // The rows build on each other, so each starts from the text the one before left. At column 3
  // the second w would land on the field at column 4, so the whole request is refused and d stays
  // too. Likewise "zz" at column 1 of "xz" would reach the end mark.
  const Case cases[] = {
      {1, 0, u"ZZ", 1, u"aZZd\x01"}, {0, 0, u"\x01\x09q", 1, u"  qd\x01"},  // control characters go in as blanks
      {3, 0, u"ww", 0, u"  qd\x01"},                                        // reaches the field
      {1, 1, u"z", 1, u"xz"},        {1, 1, u"zz", 0, u"xz"},               // the end mark is never overwritten
  };
  for (const Case& k : cases) {
    CaretAt(k.column, k.line);
    EXPECT_EQ(SendMessageW(editor, IWM_OVERWRITETEXT, k.text.size(), LPARAM(k.text.c_str())), k.result)
        << k.text.size();
    std::u16string now = TextOf(k.line);
    // Removes the end mark, which the last line still carries behind its text.
    if (k.line == 1) now.pop_back();
    EXPECT_EQ(now, k.after);
    Check();
  }
  EXPECT_EQ(SendMessageW(editor, IWM_OVERWRITETEXT, 1, 0), 0);
  EXPECT_TRUE(s().stateFlags & kStateModified);
}

// Setting a break adds a page and moves the caret to the next line, so the caret is put back
// before toggling again. The result tells the new state, 1 for a break and 0 for none.
TEST_F(Clipboard, PageBreaksToggleAndLineCountsLeaveTheEndMark) {
  CellPos first = Paragraph(u"abc");
  TypeIntoLast(u"de");
  LayOut();
  WORD pages = s().pageCount;
  CaretAt(0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0), 1);
  EXPECT_TRUE(Line(first).flags & LINE_PAGEBREAK);
  EXPECT_EQ(s().pageCount, pages + 1);
  EXPECT_EQ(s().caretLine, 1u);  // moved by one line
  CaretAt(0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0), 0);
  EXPECT_EQ(s().pageCount, pages);
  // The line already ends a page here, so the toggle turns the computed end into a hard break and
  // no page is added.
  SetFlags(first, LINE_PAGEEND);  // a computed page end keeps the count
  CaretAt(0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_TOGGLEPAGEBREAK, 0, 0), 1);
  EXPECT_EQ(s().pageCount, pages);
  EXPECT_FALSE(Line(first).flags & LINE_PAGEEND);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINECHARCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(editor, IWM_GETLINECHARCOUNT, 0, 1), 2);
  Check();
}

}  // namespace
