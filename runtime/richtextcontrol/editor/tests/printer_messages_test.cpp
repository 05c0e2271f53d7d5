// The right and bottom margins, the printer's device contexts and names, the printer chosen by
// name and the active pane, through their engine messages.
#include "paint_fixture.h"

#include "devices.h"
#include "library.h"

#include "test_folders.h"
#include "layout/engine_message_ids.h"

#include <fstream>
#include <map>
#include <string>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

using PrinterMessages = PaintFixture;

// Letter is 8.5 by 11 inches, and 2540 units to the inch give 21590 by 27940. The right margin
// travels in the low word and the bottom margin in the high word; text width and height are what
// the paper leaves after both opposing margins.
TEST_F(PrinterMessages, RightAndBottomMarginsRoundTrip) {
  DWORD printable = DWORD(SendMessageW(editor, IWM_GETPRINTABLESIZE, 0, 0));
  EXPECT_EQ(LOWORD(printable), 21590);  // Letter in hundredths of a millimetre
  EXPECT_EQ(HIWORD(printable), 27940);
  EXPECT_EQ(SendMessageW(editor, IWM_SETRIGHTBOTTOMMARGINS, 0, MAKELPARAM(2540, 1270)), 0);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  EXPECT_EQ(SendMessageW(editor, IWM_GETRIGHTBOTTOMMARGINS, 0, 0), MAKELPARAM(2540, 1270));
  EXPECT_EQ(SendMessageW(editor, IWM_GETTEXTWIDTH, 0, 0), 21590 - s().leftMarginUnits - 2540);
  DWORD size = DWORD(SendMessageW(editor, IWM_GETTEXTSIZE, 0, 0));
  EXPECT_EQ(HIWORD(size), 27940 - s().topMarginUnits - 1270);
  EXPECT_TRUE(s().stateFlags & kStateModified);
}

// The offset is converted from printer pixels and rounded down: 150 x 2540 / 600 = 635, and 100 x
// 2540 / 600 = 423.3, which becomes 423.
TEST_F(PrinterMessages, PrintingOffsetAndClipSizeInDocumentUnits) {
  // The built-in printer: 150 x 100 pixels unprintable at 600 dpi, the page 5100 x 6600 pixels.
  EXPECT_EQ(SendMessageW(editor, IWM_GETPRINTINGOFFSET, 0, 0), MAKELPARAM(635, 423));
  DWORD clip = DWORD(SendMessageW(editor, IWM_GETCLIPSIZE, 0, 0));
  EXPECT_GT(LOWORD(clip), 0);
  EXPECT_LE(LOWORD(clip), 21590);
  EXPECT_LE(HIWORD(clip), 27940);
}

TEST_F(PrinterMessages, DeviceContextsDuringAJobAndAPreview) {
  // Raising the job count by hand stands for a running job, during which the release is refused.
  // It must be lowered again, or the release at the end would be refused too.
  RunningPrintJobs()++;
  EXPECT_EQ(SendMessageW(editor, IWM_RELEASEDEVICEDCS, 0, 0), 0);
  RunningPrintJobs()--;
  HDC printer = HDC(SendMessageW(editor, IWM_GETPRINTERDC, 0, 0));
  EXPECT_NE(printer, nullptr);
  HDC output = CreateCompatibleDC(nullptr);
  // The output DC is planted in the edit state by byte offset. Any non-null window serves as the
  // preview, so the editor's own handle does. Both are reset before the DC is deleted, so the
  // state keeps no dead handle.
  std::memcpy(reinterpret_cast<BYTE*>(&s()) + 824, &output, sizeof output);
  s().previewWindow = editor;  // a preview shown: the job's output DC
  EXPECT_EQ(HDC(SendMessageW(editor, IWM_GETPRINTERDC, 0, 0)), output);
  s().previewWindow = nullptr;
  std::memset(reinterpret_cast<BYTE*>(&s()) + 824, 0, sizeof output);
  DeleteDC(output);
  EXPECT_EQ(SendMessageW(editor, IWM_RELEASEDEVICEDCS, 0, 0), 1);
}

// The message fills two handles, which the caller frees; the second may be null. The first three
// words of the names block are offsets counted in characters from the block's start, leading to
// driver, device and port.
TEST_F(PrinterMessages, TheNamesBlockReadsAsDeviceNames) {
  HGLOBAL slots[2] = {};
  EXPECT_EQ(SendMessageW(editor, IWM_GETDEVMODE, 0, LPARAM(slots)), LPARAM(slots));
  ASSERT_NE(slots[0], nullptr);
  EXPECT_EQ(GlobalSize(slots[0]), 332u);
  auto* block = static_cast<const WORD*>(GlobalLock(slots[0]));
  auto* chars = reinterpret_cast<const char16_t*>(block);
  EXPECT_EQ(std::u16string(chars + block[0]), u"winspool");
  EXPECT_EQ(std::u16string(chars + block[1]), u"Quivane PDF");
  EXPECT_EQ(std::u16string(chars + block[2]), u"PDF:");
  PageMetricsRecord record;
  GetPageMetrics(s().deviceIndex, &record);
  EXPECT_EQ(block[3], (record.metrics.flags & kPageScreenAllowed) ? 1 : 0);
  GlobalUnlock(slots[0]);
  GlobalFree(slots[0]);
  if (slots[1]) GlobalFree(slots[1]);
}

// Windows of one module instance hear of a printer change; those of another do not.
std::map<HWND, int>& SetupChanges() {
  // A window procedure carries no test object, so the counts live in a static that outlasts a
  // single test. That is why the test clears it first.
  static std::map<HWND, int> changes;
  return changes;
}
// One slot serves all the subclassed windows, which requires that they had the same procedure
// beforehand.
WNDPROC& EngineClassProc() {
  static WNDPROC proc = nullptr;
  return proc;
}
// Counts the message and still passes it on, so the engine behaves as usual. Indexing creates a
// window's entry with its first message, so a window that heard nothing has none.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IWM_PAGESETUPCHANGED) ++SetupChanges()[window];
  return CallWindowProcW(EngineClassProc(), window, message, wParam, lParam);
}

TEST_F(PrinterMessages, APrinterByNameReachesTheWindowsOfItsInstance) {
  qv::test::TempFolder folder;
  std::string path = folder.At("printers.ini");
  std::ofstream(path) << "[Quivane PDF]\nDefault = yes\n[Fine PDF]\nPort = FINE:\nResolution = 1200\n";
  qv::settings::Override("PrintersFile", path);
  // Only compared, never loaded: it just has to differ from the instance of the other two windows.
  HINSTANCE other = reinterpret_cast<HINSTANCE>(0x5A5A0000);
  HWND sibling = Editor(), stranger = Editor(0, other);
  SetupChanges().clear();
  for (HWND w : {editor, sibling, stranger})
    EngineClassProc() = WNDPROC(SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(CountingProc)));
  // The pair is device name, then driver name. An unknown device is refused and no window is told.
  const WCHAR* unknown[2] = {u"Nowhere", u"winspool"};
  EXPECT_EQ(SendMessageW(editor, IWM_SETPRINTER, 0, LPARAM(unknown)), 0);
  EXPECT_TRUE(SetupChanges().empty());
  const WCHAR* fine[2] = {u"Fine PDF", u"winspool"};
  EXPECT_EQ(SendMessageW(editor, IWM_SETPRINTER, 0, LPARAM(fine)), 1);
  EXPECT_EQ(SetupChanges()[editor], 1);
  EXPECT_EQ(SetupChanges()[sibling], 1);
  // Uses count because indexing would itself add an entry for the window.
  EXPECT_EQ(SetupChanges().count(stranger), 0u);
  PageMetricsRecord record;
  GetPageMetrics(s().deviceIndex, &record);
  EXPECT_EQ(record.metrics.dpiX, 1200);
  EXPECT_EQ(std::u16string(record.metrics.names + record.metrics.portPosition), u"FINE:");
  // The same printer again changes nothing.
  EXPECT_EQ(SendMessageW(editor, IWM_SETPRINTER, 0, LPARAM(fine)), 1);
  EXPECT_EQ(SetupChanges()[editor], 1);
  EXPECT_EQ(SendMessageW(editor, IWM_SETPRINTER, 0, 0), 1);  // back to the default
  EXPECT_EQ(SetupChanges()[editor], 2);
  // The original procedure goes back before the windows are destroyed; the fixture's editor also
  // lives on past this test.
  for (HWND w : {editor, sibling, stranger}) SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(EngineClassProc()));
  DestroyWindow(sibling);
  DestroyWindow(stranger);
}

TEST_F(PrinterMessages, TheActivePaneTakesTheRoutedMessages) {
  HWND body = Editor(0x800);
  View v(body);
  ASSERT_TRUE(IsWindow(v.s().footerEditor));
  EXPECT_EQ(SendMessageW(body, IWM_GETACTIVEPANE, 0, 0), 0);
  // The answer is the pane active before the call: 6 & 3 selects pane 2 and returns 0, and the
  // next call returns 2.
  EXPECT_EQ(SendMessageW(body, IWM_SETACTIVEPANE, 6, 0), 0);  // wParam & 3
  EXPECT_EQ(SendMessageW(body, IWM_GETACTIVEPANE, 0, 0), 2);
  EXPECT_EQ(SendMessageW(body, IWM_SETACTIVEPANE, 2, 0), 2);
  CharFormat bold{};
  bold.font.lfWeight = FW_BOLD;
  View footer(v.s().footerEditor);
  // Sent to the body but carried out by the active pane, so only the footer's document becomes
  // modified.
  EXPECT_EQ(SendMessageW(body, IWM_SETFONTDESC, 0x10, LPARAM(&bold)), 1);
  EXPECT_TRUE(footer.s().stateFlags & kStateModified);
  EXPECT_FALSE(v.s().stateFlags & kStateModified);
  EXPECT_EQ(SendMessageW(body, IWM_SETACTIVEPANE, 0, 0), 2);
}

TEST_F(PrinterMessages, ThePrintPositionPair) {
  const WORD column = 7;
  // More than 16 bits hold: cut to a WORD it would read 4464, so the test shows that the line
  // number keeps its full width.
  const DWORD line = 70000;
  std::memcpy(reinterpret_cast<BYTE*>(&s()) + 788, &column, sizeof column);
  std::memcpy(reinterpret_cast<BYTE*>(&s()) + 796, &line, sizeof line);
  // The line number is stored 8 bytes after the column, while the pair's halves are 4 bytes apart,
  // so the answer cannot be a plain pointer to the stored column.
  auto* pair = reinterpret_cast<const DWORD*>(SendMessageW(editor, IWM_GETPRINTPOS, 0, 0));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair[0], column);
  EXPECT_EQ(pair[1], line);
}

}  // namespace
