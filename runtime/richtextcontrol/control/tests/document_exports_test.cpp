// The RTC_ exports for documents, the clipboard, the caret, the selection and lines, on a live
// control under a host window; without a record through the library's ordinals.
#include "container_fixture.h"
#include "document_exports.h"
#include "engine_events.h"
#include "find_dialogs.h"
#include "format_exports.h"
#include "input_fields.h"
#include "qvgrid.h"
#include "formats/converter.h"
#include "selection_exports.h"
#include "view_exports.h"

#include "test_folders.h"
#include "win32/files.h"
#include "win32/modules.h"
#include "win32/msgbox.h"
#include "command_messages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace richpane::control_test {
namespace {

// The ordinal travels in the low word of the name pointer, so no export name is needed. Nothing
// compares F with the real export: a wrong parameter list in F still compiles and breaks only when
// it is called.
template <typename F>
F Export(HMODULE library, WORD ordinal) {
  return qv::modules::Proc<F>(library, MAKEINTRESOURCEA(ordinal));
}

// Every export answers without doing anything for a container without record: -1, or 0 for the
// RTF copy and paste exports (the RTF copy also leaves an empty text).
TEST(RtcExportsWithoutRecord, AnswerThroughTheirOrdinals) {
  HMODULE library = LoadLibraryW(u"richpane.dll");
  ASSERT_NE(library, nullptr);
  // No creation parameters are passed, so the container stays without the record that the
  // Documents fixture below asks for.
  HWND container = CreateWindowExW(0, u"QVRTC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(container, nullptr);
  // Pairs an ordinal with the answer expected of it. The same pair serves three different
  // signatures below; the cast at each call decides which one applies.
  struct Plain {
    WORD ordinal;
    LONG answer;
  };
  const Plain plain[] = {{151, -1}, {152, -1}, {154, 0},  {155, -1}, {157, -1}, {158, -1}, {159, -1}, {160, -1},
                         {162, -1}, {163, -1}, {164, -1}, {201, -1}, {202, -1}, {203, -1}, {204, -1}, {210, -1},
                         {211, -1}, {212, -1}, {213, -1}, {214, -1}, {217, -1}, {218, -1}, {219, -1}, {322, -1}};
  for (const Plain& p : plain) {
    auto f = Export<LONG(WINAPI*)(HWND)>(library, p.ordinal);
    ASSERT_NE(f, nullptr) << p.ordinal;
    EXPECT_EQ(f(container), p.answer) << p.ordinal;
  }
  for (WORD ordinal : {167, 200, 205, 253}) {
    auto f = Export<LONG(WINAPI*)(HWND, LONG)>(library, ordinal);
    ASSERT_NE(f, nullptr) << ordinal;
    EXPECT_EQ(f(container, 1), -1) << ordinal;
  }
  // Seven marks and the terminator fill the buffer, so a write at its start shows in buffer[0].
  WCHAR buffer[8] = u"#######";
  const Plain withText[] = {{153, 0}, {161, -1}, {169, -1}, {215, -1}, {254, -1}};
  for (const Plain& p : withText) {
    auto f = Export<LONG(WINAPI*)(HWND, WCHAR*)>(library, p.ordinal);
    ASSERT_NE(f, nullptr) << p.ordinal;
    EXPECT_EQ(f(container, buffer), p.answer) << p.ordinal;
    EXPECT_EQ(buffer[0], p.ordinal == 153 ? 0 : u'#') << p.ordinal;
    // Ordinal 153 has just put a terminator here; without the mark set again, every later ordinal
    // in the list would fail the check for an untouched buffer.
    buffer[0] = u'#';
  }
  for (WORD ordinal : {216, 271}) {
    auto f = Export<LONG(WINAPI*)(HWND, LONG, LONG)>(library, ordinal);
    EXPECT_EQ(f(container, 1, 1), -1) << ordinal;
  }
  const Plain withFile[] = {{150, -1}, {165, 0}};  // RTC_InsertDocument, RTC_PasteRTF
  for (const Plain& p : withFile)
    EXPECT_EQ(Export<LONG(WINAPI*)(HWND, const WCHAR*, LONG, LONG)>(library, p.ordinal)(container, u"x", 1, 1),
              p.answer);
  EXPECT_EQ(
      Export<LONG(WINAPI*)(HWND, const WCHAR*, LONG, LONG, LONG, LONG)>(library, 156)(container, u"x", 1, 1, 0, 0), -1);
  PrintSpec printSettings{};
  EXPECT_EQ(Export<LONG(WINAPI*)(HWND, HDC, PrintSpec*, LONG)>(library, 168)(container, nullptr, &printSettings, 0),
            -1);
  auto save = Export<LONG(WINAPI*)(HWND, const WCHAR*, LONG)>(library, 170);
  qv::test::TempFolder folder;
  // The answer alone would not show that nothing was written, so the file's absence is checked as
  // well.
  EXPECT_EQ(save(container, qv::paths::ToWindows(folder.At("never.rtf")).c_str(), 3), -1);
  EXPECT_FALSE(std::filesystem::exists(folder.At("never.rtf")));
  LONG l1 = 7, c1 = 7, l2 = 7, c2 = 7;
  auto position = Export<LONG(WINAPI*)(HWND, LONG*, LONG*, LONG*, LONG*, LONG)>(library, 166);
  EXPECT_EQ(position(container, &l1, &c1, &l2, &c2, 0), -1);
  // Four values of 7 make 28: the export has left its output parameters as they were.
  EXPECT_EQ(l1 + c1 + l2 + c2, 28);
  // The window goes before this reference to the library is given up, so that no window made here
  // outlasts it.
  DestroyWindow(container);
  FreeLibrary(library);
}

// Gives each test a fresh container with a record and an engine window. The tests reach the engine
// either through Engine() or by replacing the window procedure of the record's engineWindow.
class Documents : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    Register(u"DEZID", ConverterWndProc, 0x4000, 8);  // RTF goes through the converter window
    RtcCreateParams p = Params();
    container = Create(&p);
    ASSERT_NE(Record(container), nullptr);
  }
  // The base goes first because UnregisterClassW fails for a class that still has a window.
  void TearDown() override {
    ContainerFixture::TearDown();
    UnregisterClassW(u"DEZID", nullptr);
  }
  // Reads the whole document through WM_GETTEXT, at most 511 characters and the terminator. It
  // drops whatever selection the test had, so a test that still needs its selection must check it
  // before calling this.
  std::u16string AllText() {
    Engine(container, IWM_SELECTALL);
    WCHAR buffer[512] = {};
    SendMessageW(container, WM_GETTEXT, 512, LPARAM(buffer));
    Engine(container, IWM_SETSELECTION, 0, 0);
    return buffer;
  }
  // Two lines: "first" and "second line", the caret at the end of the second.
  void TwoLines() {
    TypeText(container, u"first");
    qv::user::KeyPress(VK_RETURN);
    // The Return has to be handled before more text is typed; the tests count on line lengths of
    // exactly 5 and 11.
    Pump();
    TypeText(container, u"second line");
  }
  // Puts the text on the clipboard in a movable block. Without a terminator the request is for the
  // characters alone: "four" asks for 8 bytes, where the terminated form would ask for 10. A
  // failed assertion leaves this helper only, not the calling test.
  static void PutClipboardText(HWND owner, const std::u16string& text, bool terminated) {
    const size_t characters = text.size() + (terminated ? 1 : 0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, characters * sizeof(WCHAR));
    auto* target = static_cast<WCHAR*>(GlobalLock(block));
    std::copy(text.begin(), text.end(), target);
    if (terminated) target[text.size()] = 0;
    // The block has to be unlocked before it is handed to the clipboard.
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // On success the system owns the block from here on, so it is not freed in this helper.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  }
  static void EmptyTheClipboard(HWND owner) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    CloseClipboard();
  }
  HWND container = nullptr;
};

// The engine as it answers with the caret in an input field (a click inside one sets its run kind).
WNDPROC& OriginalEngine() {
  // A window procedure gets no pointer to test data, so the procedure to pass on to is kept in a
  // static that both the test and the replacement reach.
  static WNDPROC original = nullptr;
  return original;
}
LRESULT CALLBACK InFieldEngine(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the question about the run kind is answered here; everything else reaches the real
  // engine, so typing and length queries keep working.
  if (message == IWM_GETRUNKIND) return 10;
  return CallWindowProcW(OriginalEngine(), window, message, wParam, lParam);
}

TEST_F(Documents, InsertingIntoAnInputFieldWarnsAndChangesNothing) {
  TypeText(container, u"ab");
  HWND engine = Record(container)->engineWindow;
  // The typing comes before the exchange, and the old procedure is stored for the passing on and
  // for putting it back at the end.
  OriginalEngine() = WNDPROC(SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(InFieldEngine)));
  qv::test::TempFolder folder;
  std::ofstream(folder.At("doc.txt")) << "inserted";
  const std::u16string path = qv::paths::ToWindows(folder.At("doc.txt"));
  const LRESULT before = Engine(container, WM_GETTEXTLENGTH);
  // The recorder has to exist before the export is called, or the warning would not be among its
  // boxes.
  qv::msgbox::Recorder boxes;
  EXPECT_EQ(RTC_InsertDocument(container, path.c_str(), 0, 1), -1);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, u"RichText Error");
  EXPECT_EQ(boxes.Boxes()[0].text, u"Cannot insert a document into an input field");
  EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, MB_ICONWARNING);
  // The box belongs to the container, not to the engine window inside it.
  EXPECT_EQ(boxes.Boxes()[0].owner, container);
  EXPECT_EQ(Engine(container, WM_GETTEXTLENGTH), before);
  // The real procedure returns before the fixture tears the window down.
  SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(OriginalEngine()));
}

TEST_F(Documents, SavedByFileTypeAndReadBack) {
  qv::test::TempFolder folder;
  TypeText(container, u"Saved words");
  // The types 0 to 6 are the whole accepted range: each leaves a file that is not empty, doc0 to
  // doc6, and -1 and 7 just outside it are refused below without creating a file.
  for (LONG type = 0; type <= 6; ++type) {
    const std::string file = folder.At("doc" + std::to_string(type));
    EXPECT_EQ(RTC_SaveDocument(container, qv::paths::ToWindows(file).c_str(), type), 1) << type;
    EXPECT_GT(std::filesystem::file_size(file), 0u) << type;
  }
  for (LONG type : {-1, 7})
    EXPECT_EQ(RTC_SaveDocument(container, qv::paths::ToWindows(folder.At("x")).c_str(), type), -1);
  EXPECT_EQ(RTC_SaveDocument(container, u"", 3), -1);
  EXPECT_EQ(RTC_SaveDocument(container, nullptr, 3), -1);
  EXPECT_FALSE(std::filesystem::exists(folder.At("x")));
  // What was saved as RTF and as text comes back.
  for (LONG type : {1, 3}) {
    // The document is emptied before each load, so the words found afterwards can only come from
    // the file.
    RTC_ClearAll(container);
    const std::u16string path = qv::paths::ToWindows(folder.At("doc" + std::to_string(type)));
    EXPECT_EQ(RTC_InsertDocument(container, path.c_str(), 1, type), 1) << type;
    EXPECT_NE(AllText().find(u"Saved words"), std::u16string::npos) << type;
  }
  // A file that cannot be found gives -1 for either type.
  EXPECT_EQ(RTC_InsertDocument(container, u"/nowhere/none.rtf", 1, 3), -1);
  EXPECT_EQ(RTC_InsertDocument(container, u"/nowhere/none.rtf", 1, 2), -1);
}

// The host reads the file name from event slot 0 while it is asked about an existing file; its
// nonzero answer cancels the save. The name's copy goes with the save.
struct FileQuestion {
  WNDPROC host = nullptr;
  // An own copy of the name, because the test reads it after the save, when the slot is zero
  // again.
  std::u16string asked;
  LRESULT answer = 0;
};
FileQuestion& Question() {
  static FileQuestion question;
  return question;
}
// The notification comes as WM_COMMAND with its code in the high word of wParam and the control's
// window in lParam; the control's record is found from that window. Other messages go to the
// host's own procedure.
LRESULT CALLBACK AskingHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == RTCN_FILEEXISTS) {
    const RtcControlRecord* r = ControlRecordOf(HWND(lParam));
    Question().asked = reinterpret_cast<const WCHAR*>(r->eventArgs.slots[0].get());
    return Question().answer;
  }
  return CallWindowProcW(Question().host, window, message, wParam, lParam);
}

TEST_F(Documents, AnExistingFileIsNamedToTheHostWhoMayRefuseIt) {
  qv::test::TempFolder folder;
  const std::u16string path = qv::paths::ToWindows(folder.At("twice.rtf"));
  TypeText(container, u"one");
  // The first save creates the file, so that the following ones meet an existing file.
  ASSERT_EQ(RTC_SaveDocument(container, path.c_str(), 3), 1);
  // The question is a static and is set back whole, so nothing from an earlier run is taken for
  // this one.
  Question() = FileQuestion{};
  Question().host = WNDPROC(SetWindowLongPtrW(host, GWLP_WNDPROC, LONG_PTR(AskingHost)));
  Question().answer = 1;
  EXPECT_EQ(RTC_SaveDocument(container, path.c_str(), 3), -1);
  EXPECT_EQ(Question().asked, path);
  Question().answer = 0;
  // The name is cleared so that the next check proves a second question. That save goes by message
  // instead of by the export, is asked about in the same way, and with the answer 0 it goes
  // through.
  Question().asked.clear();
  EXPECT_EQ(SendMessageW(container, RTCM_SAVERTF, 0, LPARAM(path.c_str())), 1);
  EXPECT_EQ(Question().asked, path);
  EXPECT_EQ(Record(container)->eventArgs.slots[0].get(), 0u);
  SetWindowLongPtrW(host, GWLP_WNDPROC, LONG_PTR(Question().host));
}

TEST_F(Documents, ClearAllAnswersTheLengthLessOne) {
  EXPECT_EQ(RTC_ClearAll(container), 0);  // an empty document cannot be selected
  TypeText(container, u"abcdef");
  // The expected answer is taken from the engine's own length before clearing, not from the six
  // characters typed.
  const LONG n = LONG(Engine(container, WM_GETTEXTLENGTH));
  EXPECT_EQ(RTC_ClearAll(container), n - 1);
  EXPECT_EQ(AllText(), u"");
}

TEST_F(Documents, PasteAnswersTheClipboardTextsLength) {
  PutClipboardText(host, u"xyz", true);
  EXPECT_EQ(RTC_Paste(container), 3);
  // A text without terminator is measured no further than its block.
  PutClipboardText(host, u"four", false);
  EXPECT_EQ(RTC_Paste(container), 4);
  EmptyTheClipboard(host);
  // An empty clipboard gives -1 and adds nothing: the document afterwards holds just the two
  // earlier pastes, one behind the other.
  EXPECT_EQ(RTC_Paste(container), -1);
  EXPECT_EQ(AllText(), u"xyzfour");
}

// An engine whose RTF copy answers a scripted block (or none), to pin the buffer contract.
struct RtfScript {
  WNDPROC original = nullptr;
  std::u16string rtf;
  // When false, the engine answers 0 instead of a block, as for a copy that yields nothing.
  bool give = true;
  // Counts the blocks handed out, which shows how often the exports asked the engine.
  int blocks = 0;
};
RtfScript& Rtf() {
  static RtfScript script;
  return script;
}
// Each IWM_COPYRTF gets a new block that passes to the caller, who has to free it.
LRESULT CALLBACK RtfEngine(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != IWM_COPYRTF) return CallWindowProcW(Rtf().original, window, message, wParam, lParam);
  if (!Rtf().give) return 0;
  ++Rtf().blocks;
  // Rounded up as a block may be, zero-filled after the terminator.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (Rtf().rtf.size() + 1) * sizeof(WCHAR) + 6);
  auto* text = static_cast<WCHAR*>(GlobalLock(block));
  std::copy(Rtf().rtf.begin(), Rtf().rtf.end(), text);
  GlobalUnlock(block);
  return LRESULT(block);
}

TEST_F(Documents, RtfCopyFitsTheLengthMeasuredBefore) {
  HWND engine = Record(container)->engineWindow;
  // The script is reset before the original procedure is stored; the other way round the reset
  // would wipe the procedure, and the next message passed on would have nowhere to go.
  Rtf() = RtfScript{};
  Rtf().original = WNDPROC(SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(RtfEngine)));
  Rtf().rtf = u"{\\rtf1 copied}";
  const LONG bytes = RTC_CopyRTFLength(container);
  // The measure is the size of the block, not of the text: 14 characters and the terminator take
  // 30 bytes, and with the 6 extra ones the answer is 36. That makes a buffer of 18 characters,
  // while the copy itself answers 14.
  EXPECT_EQ(bytes, LONG(Rtf().rtf.size() + 1) * 2 + 6);
  std::u16string buffer(size_t(bytes) / 2, u'#');
  EXPECT_EQ(RTC_CopyRTF(container, buffer.data()), LONG(Rtf().rtf.size()));
  EXPECT_EQ(std::u16string(buffer.c_str()), Rtf().rtf);
  // One block was taken for measuring and one for copying.
  EXPECT_EQ(Rtf().blocks, 2);  // each freed again: the fixture counts the blocks left
  Rtf().give = false;
  EXPECT_EQ(RTC_CopyRTFLength(container), 0);
  EXPECT_EQ(RTC_CopyRTF(container, buffer.data()), 0);
  // Even without a block the copy leaves an empty text, so the caller never reads the previous
  // contents.
  EXPECT_EQ(buffer[0], 0);
  SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(Rtf().original));
}

TEST_F(Documents, TheSelectionsRtfFitsTheBytesMeasured) {
  TypeText(container, u"Hello words");
  EXPECT_EQ(RTC_CopyRTFLength(container), 0);  // no selection, no RTF
  Engine(container, IWM_SELECTALL);
  const LONG bytes = RTC_CopyRTFLength(container);
  ASSERT_GT(bytes, 0);
  std::u16string buffer(size_t(bytes) / 2, u'#');
  const LONG n = RTC_CopyRTF(container, buffer.data());
  EXPECT_GE(bytes, 2 * n + 2);  // the writer's block grows in steps: the rest is rounding
  EXPECT_EQ(LONG(std::u16string(buffer.c_str()).size()), n);
  // Searching backward from position 0 can match only at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(buffer.rfind(u"{\\rtf", 0), 0u);
  EXPECT_NE(buffer.find(u"Hello words"), std::u16string::npos);
}

TEST_F(Documents, APictureFileIsInsertedAndThePointerKept) {
  qv::test::TempFolder folder;
  const std::string file = folder.At("one.bmp");
  {
    BITMAPINFOHEADER h{};
    // A row of two 24-bit pixels is 6 bytes, padded to 8, so the two rows take 16 bytes. With
    // headers of 14 and 40 bytes the pixels start at 54 and the file is 70 bytes long.
    h.biSize = sizeof h, h.biWidth = 2, h.biHeight = 2, h.biPlanes = 1, h.biBitCount = 24, h.biSizeImage = 16;
    BITMAPFILEHEADER f{0x4D42, DWORD(14 + sizeof h + 16), 0, 0, DWORD(14 + sizeof h)};
    // The stream closes at the end of this block, so the picture is complete on disk before it is
    // inserted.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&f), 14);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(std::string(16, '\x7F').data(), 16);
  }
  WCHAR cross[] = u"cross!";
  RTC_SetCursor(container, cross);
  const LRESULT empty = Engine(container, WM_GETTEXTLENGTH);
  // Success is 0 here, unlike the document exports, which answer 1; a missing file is -1 in both.
  EXPECT_EQ(RTC_InsertPicture(container, qv::paths::ToWindows(file).c_str()), 0);
  EXPECT_GT(Engine(container, WM_GETTEXTLENGTH), empty);
  // The record keeps the name in capitals, and inserting the picture has not replaced it.
  EXPECT_EQ(std::u16string(Record(container)->pointerName.get()), u"CROSS!");
  EXPECT_EQ(RTC_InsertPicture(container, u"/nowhere/none.bmp"), -1);
}

TEST_F(Documents, RtfPastedIntoTheHeaderLeavesTheBodyActive) {
  RtcCreateParams p = Params();
  p.headerFooter = 1;
  HWND bands = Create(&p);
  ASSERT_NE(Record(bands)->headerEditor, nullptr);
  TypeText(bands, u"body");
  const LRESULT header = SendMessageW(Record(bands)->headerEditor, WM_GETTEXTLENGTH, 0, 0);
  // The target 1 is the header and 0 the body. The answer is the length of the plain text, 4 for
  // "head" and "more"; an empty RTF text gives -1.
  struct Case {
    const WCHAR* rtf;
    LONG target;
    LONG answer;
  } cases[] = {{u"{\\rtf1\\ansi head}", 1, 4}, {u"", 2, -1}, {u"{\\rtf1\\ansi more}", 0, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(RTC_PasteRTF(bands, c.rtf, c.target, 0), c.answer) << c.target;
    EXPECT_EQ(Engine(bands, IWM_GETACTIVEPANE), 0) << c.target;
  }
  // The header has grown by "head" alone, so "more" with target 0 did not go there.
  EXPECT_EQ(SendMessageW(Record(bands)->headerEditor, WM_GETTEXTLENGTH, 0, 0), header + 4);
  DestroyWindow(bands);
}

// A bound control's object gives its column items' attributes and host values to the fields again
// after a document came in or RTF was pasted.
TEST_F(Documents, ABoundControlsFieldsTakeTheObjectsAttributesAfterNewText) {
  qv::grid::DataObject object;
  object.rows = 1;
  // Only the address of this variable matters: it is the host value that the field has to carry
  // again.
  int cityValue = 0;
  std::vector<qv::grid::Item> items = {{u"City", 0x0002, 300, &cityValue}};
  RtcCreateParams p = Params();
  p.columnItems = qv::grid::Chain(items);
  HWND bound = Create(&p);
  RtcControlRecord* r = Record(bound);
  r->dataObject = &object;
  qv::test::TempFolder folder;
  std::ofstream(folder.At("doc.txt")) << "plain";
  const std::u16string path = qv::paths::ToWindows(folder.At("doc.txt"));
  WCHAR city[] = u"{CITY}";
  // The two ways for new text to arrive, run one after the other on the same control.
  const std::function<LONG()> steps[] = {[&] { return RTC_InsertDocument(bound, path.c_str(), 1, 1); },
                                         [&] { return RTC_PasteRTF(bound, u"{\\rtf1\\ansi more}", 0, 0); }};
  for (int step = 0; step < 2; ++step) {
    EXPECT_GT(steps[step](), 0) << step;
    // The field is looked up as {CITY}, in capitals and braces, though the item is called City.
    const LONG id = FindOrAddInputField(r, city, false);
    ASSERT_NE(id, 0) << step;
    EXPECT_EQ(FieldRowOf(r, id)->hostValue, &cityValue) << step;
    // Cleared so that the second step must set the value itself and cannot pass on what the first
    // one left.
    FieldRowOf(r, id)->hostValue = nullptr;
  }
  // The object lives on this test's stack, so the record lets go of it before the control is
  // destroyed.
  r->dataObject = nullptr;
  DestroyWindow(bound);
}

TEST_F(Documents, FindKeepsItsOptionsForFindNext) {
  TypeText(container, u"Cat cat CAT");
  Engine(container, IWM_SETCARETPOS, 0, 0);
  // The flags add up from 0x02 for ignoring case, 0x04 for whole words, 0x08 for starting at the
  // caret and 0x10 for searching backward. The second row is 0x10 + 0x02 = 0x12, the last one 0x02
  // + 0x04 + 0x08 = 0x0E.
  struct Case {
    LONG forward, ignoreCase, wholeWord, fromCaret;
    LONG flags;
  } cases[] = {{1, 0, 0, 0, 0x00}, {0, 1, 0, 0, 0x12}, {1, 0, 1, 0, 0x04}, {1, 1, 1, 1, 0x0E}};
  for (const Case& c : cases) {
    RTC_Find(container, u"cat", c.forward, c.ignoreCase, c.wholeWord, c.fromCaret);
    EXPECT_EQ(Record(container)->lastFindFlags, c.flags) << &c - cases;
  }
  // The searches above may have moved the caret, and the next one starts from it.
  Engine(container, IWM_SETCARETPOS, 0, 0);
  EXPECT_EQ(RTC_Find(container, u"cat", 1, 1, 0, 1), 3);
  EXPECT_EQ(RTC_SelectedColumn(container), 1);  // the caret at the match
  EXPECT_EQ(RTC_FindNext(container), 3);        // the next match after the previous one
  // The second "cat" begins after four characters, which is column 5 counted from one.
  EXPECT_EQ(RTC_SelectedColumn(container), 5);
  EXPECT_EQ(RTC_Find(container, u"dog", 1, 1, 0, 0), 0);
  EXPECT_EQ(RTC_FindNext(container), 0);  // the failed search again
  // The text is kept even when the search fails, which is why FindNext looked for "dog" and not
  // for "cat".
  EXPECT_EQ(std::u16string(Record(container)->lastFindText.get()), u"dog");
}

// The same fixture under a name of its own, which groups the tests for the selection and the
// caret.
class Selection : public Documents {};

TEST_F(Selection, PositionGivesAnchorAndCaretWithTheEarlierColumnFromOne) {
  TwoLines();
  // Caret input counts from zero, the answers count lines from one. Of the two ends, the earlier
  // has its column raised by one and the later keeps it. With the caret at 3 and the anchor at 6,
  // the answer is 6 for the anchor and 4 for the caret. With the caret a line below, the anchor at
  // the end of "first" becomes 6 and the caret stays 3.
  struct Case {
    const char* what;
    LONG caretColumn, caretLine, columns, lines, mode;  // the selection reaches from the caret
    LONG line1, column1, line2, column2;
  };
  const Case cases[] = {
      {"no selection", 4, 1, 0, 0, 0, 2, 5, 0, 0},         {"backward on one line", 3, 1, 3, 0, 0, 2, 6, 2, 4},
      {"forward on one line", 6, 1, -4, 0, 0, 2, 3, 2, 6}, {"caret a line above", 2, 0, 0, 1, 0, 2, 0, 1, 3},
      {"caret a line below", 3, 1, 0, -1, 0, 1, 6, 2, 3},  {"caret only", 6, 1, -3, 0, 2, 2, 7, 0, 0},
  };
  for (const Case& c : cases) {
    // The caret has to be placed first, since the selection is given relative to it.
    Engine(container, IWM_SETCARETPOS, WPARAM(c.caretColumn), LPARAM(c.caretLine));
    Engine(container, IWM_SETSELECTION, WPARAM(c.columns), LPARAM(c.lines));
    // No expected value is -9, so an output that was not written shows, even where 0 is expected.
    LONG l1 = -9, c1 = -9, l2 = -9, c2 = -9;
    EXPECT_EQ(RTC_Position(container, &l1, &c1, &l2, &c2, c.mode), 1) << c.what;
    EXPECT_EQ(std::vector<LONG>({l1, c1, l2, c2}), std::vector<LONG>({c.line1, c.column1, c.line2, c.column2}))
        << c.what;
  }
}

TEST_F(Selection, StartTextAndLength) {
  TwoLines();
  Engine(container, IWM_SETCARETPOS, 7, 1);
  EXPECT_EQ(RTC_SelectedStart(container), 8);  // no selection: the caret
  EXPECT_EQ(RTC_SelectedLength(container), 0);
  WCHAR none[4] = u"###";
  EXPECT_EQ(RTC_SelectedText(container, none), 0);
  EXPECT_EQ(none[0], 0);
  // The caret is at 7 and the anchor five characters before it at 2, so the start is 3 from one
  // and the selected text is "cond ".
  Engine(container, IWM_SETSELECTION, WPARAM(-5), 0);
  EXPECT_EQ(RTC_SelectedStart(container), 3);  // the anchor
  EXPECT_EQ(RTC_SelectedColumn(container), 8);
  const LONG n = RTC_SelectedLength(container);
  ASSERT_EQ(n, 5);
  std::u16string buffer(8, u'#');
  // The text export answers 0 with and without a selection; the number of characters has to come
  // from RTC_SelectedLength, and the buffer needs one more for the terminator.
  EXPECT_EQ(RTC_SelectedText(container, buffer.data()), 0);
  EXPECT_EQ(buffer, std::u16string(u"cond ") + u'\0' + u"##");  // n + 1 characters written
}

TEST_F(Selection, SelectingAllTheLineAndTheWord) {
  TwoLines();
  EXPECT_EQ(RTC_SelectTextLine(container), 11);
  EXPECT_EQ(RTC_SelectedColumn(container), 1);  // the caret at the line's start, the anchor at its end
  EXPECT_EQ(RTC_SelectedStart(container), 12);
  Engine(container, IWM_SETCARETPOS, 1, 1);
  // The answer counts the six letters only, while command 3025 at the same caret, tested below,
  // selects "second " with the blank.
  EXPECT_EQ(RTC_SelectTextWord(container), 6);  // "second"
  EXPECT_EQ(GetFocus(), Record(container)->engineWindow);
  const LONG all = RTC_SelectTextAll(container);
  // The two lines have 5 and 11 characters; what the line break adds is left open, so 16 is only
  // the lower bound.
  EXPECT_GE(all, 16);
  EXPECT_EQ(all, RTC_SelectedLength(container));
  RTC_ClearAll(container);
  EXPECT_EQ(RTC_SelectTextAll(container), -1);  // nothing to select
}

TEST_F(Selection, CaretPositionsLinesAndTheirTexts) {
  TwoLines();
  // The export takes column and line from one, unlike IWM_SETCARETPOS, which counts from zero.
  EXPECT_EQ(RTC_SetCursorPosition(container, 3, 1), 1);
  EXPECT_EQ(RTC_SelectedColumn(container), 3);
  EXPECT_EQ(RTC_SelectedLine(container), 1);
  EXPECT_EQ(RTC_LineCount(container), 2);
  EXPECT_EQ(RTC_LineLength(container), 5);
  RTC_SetCursorPosition(container, 1, 2);
  ASSERT_EQ(RTC_LineLength(container), 11);
  std::u16string line(14, u'#');
  // The text of the caret's line is written with its terminator, 12 characters here, and the
  // answer leaves the terminator out.
  EXPECT_EQ(RTC_TextLine(container, line.data()), 11);
  EXPECT_EQ(line, std::u16string(u"second line") + u'\0' + u"##");
}

}  // namespace
}  // namespace richpane::control_test

namespace richpane::control_test {
namespace {

class ExportCommands : public Documents {
 protected:
  // Reads the selection into a buffer of the measured length and one more for the terminator. A
  // negative length counts as 0, so the size cannot wrap round to a huge one.
  std::u16string Selected() {
    std::u16string text(size_t(std::max<LONG>(0, RTC_SelectedLength(container))) + 1, u'#');
    RTC_SelectedText(container, text.data());
    return text.c_str();
  }
};

TEST_F(ExportCommands, SelectionCommands) {
  TwoLines();
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LONG caretColumn, caretLine;
    std::u16string selected;
  };
  const Case cases[] = {
      {3024, 0, 0, 4, 1, u"second line"},  // the caret's line
      {3025, 0, 0, 1, 1, u"second "},      // the word at the caret with its blank
      {3107, 5, 0, 4, 1, u"first"},        // from the document's start
      {3109, 4, 0, 0, 1, u"second "},      // the line's length less wParam from the caret
      {3110, 6, 1, 9, 0, u"second"},       // from column 0 of line lParam
  };
  for (const Case& c : cases) {
    // Each row places the caret itself, so no case depends on the selection left by the one
    // before. In the 3109 row the line has 11 characters, and 11 less 4 gives the seven of "second
    // ".
    Engine(container, IWM_SETCARETPOS, WPARAM(c.caretColumn), c.caretLine);
    SendMessageW(container, c.message, c.wParam, c.lParam);
    EXPECT_EQ(Selected(), c.selected) << c.message;
  }
  // The command answers 1, whereas RTC_SelectTextAll answers the selected length.
  EXPECT_EQ(SendMessageW(container, 3023, 0, 0), 1);  // select all: the engine's answer
  EXPECT_EQ(RTC_SelectedLength(container), RTC_SelectTextAll(container));
}

// In design mode the painter frame, above the container's parent, is told what is selected.
std::vector<std::u16string>& FrameStatus() {
  static std::vector<std::u16string> status;
  return status;
}
LRESULT CALLBACK StatusFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The text is copied while the message is being handled, so the list does not depend on the
  // sender's buffer afterwards.
  if (message == 5555) FrameStatus().push_back(reinterpret_cast<const WCHAR*>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ExportCommands, DesignModeShowsTheSelectionInThePaintersStatus) {
  Register(u"StatusFrame", StatusFrameProc, 0, 0);
  FrameStatus().clear();
  HWND frame = CreateWindowExW(0, u"StatusFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                               nullptr);
  // SetParent leaves the window style alone, so the host is made a child window in a separate
  // step. The chain is then frame, host, container.
  SetParent(host, frame);
  SetWindowLongW(host, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  RtcCreateParams p = Params();
  int painterFrame = 0;
  void* painter[2] = {&painterFrame, nullptr};
  p.painterContext = painter;
  HWND designed = Create(&p);
  TypeText(designed, u"some words");
  SendMessageW(designed, 3023, 0, 0);  // all
  SendMessageW(designed, 3107, 4, 0);  // the first four characters
  SendMessageW(designed, 3107, 0, 0);  // nothing
  // The whole list is compared, so a further or repeated message, such as one caused by typing,
  // would fail the test too.
  EXPECT_EQ(FrameStatus(), (std::vector<std::u16string>{u"All Selected ", u"Text Selected ", u"Nothing Selected "}));
  DestroyWindow(designed);
  // Destroying a window destroys its children as well, so the host is taken out of the frame first
  // and is still there for the fixture to tear down.
  SetParent(host, nullptr);
  DestroyWindow(frame);
  UnregisterClassW(u"StatusFrame", nullptr);
}

TEST_F(ExportCommands, PositionPagesAndPreview) {
  TwoLines();
  Engine(container, IWM_SETCARETPOS, 3, 1);
  LONG l1 = -1, c1 = -1, l2 = -1, c2 = -1;
  // The message takes its outputs as one record: four pointers and then the mode, in this order.
  // It answers 0, where RTC_Position answers 1 for the same work.
  struct {
    LONG *line1, *column1;
    LONG *line2, *column2;
    LONG mode;
  } request{&l1, &c1, &l2, &c2, 0};
  EXPECT_EQ(SendMessageW(container, RTCM_GETPOSITION, 0, LPARAM(&request)), 0);
  EXPECT_EQ(std::vector<LONG>({l1, c1, l2, c2}), std::vector<LONG>({2, 4, 0, 0}));
  EXPECT_EQ(SendMessageW(container, RTCM_GETPAGECOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(container, RTCM_GETPAGENO, 0, 0), 1);
  // The printing state is set straight in the record, so the page number can be tested without a
  // printer, and it is taken back before the next commands run.
  Record(container)->printing = 1;
  Record(container)->printPageNumber = 7;
  EXPECT_EQ(SendMessageW(container, 3055, 0, 0), 7);  // the page being printed
  Record(container)->printing = 0;
  EXPECT_EQ(SendMessageW(container, RTCM_PREVIEW, 0, 0), 1);         // off while off
  EXPECT_EQ(SendMessageW(container, RTCM_SCROLLNEXTROW, 0, 0), -1);  // without rows
  EXPECT_EQ(SendMessageW(container, WM_COMMAND, 310, 0), -1);
  EXPECT_EQ(SendMessageW(container, RTCM_SCROLLNEXTPAGE, 0, 0), 1);
}

TEST_F(ExportCommands, TheHeaderFooterMenuCommandToggles) {
  RtcCreateParams p = Params();
  p.headerFooter = 1;
  HWND withBands = Create(&p);
  // The answer is 1 for switching on and for switching off, so the state has to be asked from the
  // engine after each command.
  EXPECT_EQ(SendMessageW(withBands, WM_COMMAND, 306, 0), 1);
  EXPECT_EQ(Engine(withBands, IWM_ISHEADFOOTACTIVE), 1);
  EXPECT_EQ(SendMessageW(withBands, WM_COMMAND, 306, 0), 1);
  EXPECT_EQ(Engine(withBands, IWM_ISHEADFOOTACTIVE), 0);
  DestroyWindow(withBands);
}

// RTCM_COPYRTF copies no more than its record's capacity, terminator included.
TEST_F(ExportCommands, RtfCopyKeepsInsideTheRecordsCapacity) {
  HWND engine = Record(container)->engineWindow;
  Rtf() = RtfScript{};
  Rtf().original = WNDPROC(SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(RtfEngine)));
  Rtf().rtf = u"{\\rtf1 copied}";
  // A capacity counts characters with the terminator: 6 leaves room for the five of "{\rtf", 1 for
  // the terminator alone, and 64 holds all 14 with room to spare.
  struct Case {
    LONG capacity;
    std::u16string copied;
  } cases[] = {{64, u"{\\rtf1 copied}"}, {6, u"{\\rtf"}, {1, u""}, {0, u""}};
  for (const Case& c : cases) {
    std::u16string buffer(70, u'#');
    struct {
      WCHAR* buffer;
      LONG capacity;
    } request{buffer.data(), c.capacity};
    EXPECT_EQ(SendMessageW(container, 3111, 0, LPARAM(&request)), 0);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.copied) << c.capacity;
    // The character just behind the capacity must still be the mark: index 6 for a capacity of 6,
    // index 64 for 64, which the 70 characters of the buffer cover.
    EXPECT_EQ(buffer[size_t(std::max<LONG>(c.capacity, 1))], u'#') << c.capacity;
  }
  EXPECT_EQ(SendMessageW(container, RTCM_COPYRTFLENGTH, 0, 0), LONG(Rtf().rtf.size() + 1) * 2 + 6);
  SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(Rtf().original));
}

TEST_F(ExportCommands, ReloadingRtfReplacesTheDocumentUnmodified) {
  TypeText(container, u"old text");
  EXPECT_EQ(SendMessageW(container, RTCM_RELOADRTF, 0, LPARAM(u"{\\rtf1\\ansi new text\\par}")), 0);
  // The content is searched, not compared whole, because the closing \par may add a line break to
  // the text.
  EXPECT_EQ(AllText().find(u"old"), std::u16string::npos);
  EXPECT_NE(AllText().find(u"new text"), std::u16string::npos);
  // The typing came before the reload, so an unmodified document here shows that loading does not
  // count as a change.
  EXPECT_EQ(Engine(container, IWM_GETMODIFIED), 0);
}

}  // namespace
}  // namespace richpane::control_test
