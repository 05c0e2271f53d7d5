/*
 * Drives printing through the Win32 calls a program would use, from asking about a device to
 * finished PDF files that outside tools read back. Each test gets an empty temporary folder, set
 * as the print folder before the test body runs, and looks for the job's files there. A job
 * follows a fixed order: create the DC, StartDocW, StartPage, draw, EndPage, EndDoc. The abort
 * callbacks are plain functions, so the count of their calls is shared through a global that the
 * test resets.
 */
#include "fixture.h"
#include "test_folders.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <unistd.h>

namespace {

// This printer is there without a printers file. Once a file is set that doesn't list it, creating
// a DC for it fails.
const char16_t kPrinter[] = u"Quivane PDF";

// Runs a shell command and returns what it writes to standard output. A pipe that can't be opened
// gives an empty string, and so does a tool that isn't installed, so the checks on its text then
// fail. The pointer's deleter closes the pipe and waits for the command.
std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe.get())) out += buffer;
  return out;
}

// Sends the jobs of each test to a temporary folder of its own.
class Printing : public qv::gdi::testing::SyntheticFonts {
 protected:
  void SetUp() override {
    SyntheticFonts::SetUp();
    qv::settings::Override("PrintFolder", folder_.string());
  }
  void TearDown() override { SyntheticFonts::TearDown(); }
  // Must stay above folder_, which is initialised from it: members are built in the order of their
  // declaration.
  qv::test::TempFolder temp_{"qv-print"};
  std::filesystem::path folder_ = temp_.Path();
};

// The callback has no parameter for the test's own data, so the count lives here.
int abortCalls = 0;
BOOL CALLBACK CountingAbort(HDC, int) {
  ++abortCalls;
  return TRUE;
}
BOOL CALLBACK Cancel(HDC, int) { return FALSE; }

}  // namespace

TEST_F(Printing, PrinterDcGeometryAndEscapes) {
  HDC dc = CreateDCW(u"winspool", kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  // Letter paper at 600 dots an inch: 8.5 * 600 = 5100 and 11 * 600 = 6600.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 5100);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 6600);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 150);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 100);
  // The printable area loses the offset on both sides, which leaves 4800 by 6400.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100 - 2 * 150);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6600 - 2 * 100);
  POINT size{}, offset{};
  EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
  EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 1);
  EXPECT_EQ(size.x, 5100);
  EXPECT_EQ(offset.y, 100);
  RECT clip;
  GetClipBox(dc, &clip);
  EXPECT_EQ(clip.right, GetDeviceCaps(dc, HORZRES));
  EXPECT_EQ(clip.bottom, GetDeviceCaps(dc, VERTRES));
  DeleteDC(dc);

  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  // dmFields names the members that count. Only the orientation is given, so the paper stays
  // Letter and its sides swap, making the width 6600.
  mode.dmFields = DM_ORIENTATION;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  HDC ic = CreateICW(u"winspool", kPrinter, u"PDF:", &mode);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(GetDeviceCaps(ic, PHYSICALWIDTH), 6600);
  TEXTMETRICW tm;
  EXPECT_TRUE(GetTextMetricsW(ic, &tm));
  DeleteDC(ic);
  EXPECT_EQ(CreateDCW(u"winspool", u"No Such Printer", nullptr, nullptr), nullptr);
  HDC display = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
  DeleteDC(display);
}

TEST_F(Printing, WinspoolAndDeviceCapabilities) {
  HANDLE printer = nullptr;
  std::u16string name = kPrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  // With no flags the call only returns the size that a DEVMODE needs.
  LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  EXPECT_EQ(size, LONG(sizeof(DEVMODEW)));
  DEVMODEW mode{};
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &mode, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(std::u16string(mode.dmDeviceName), name);
  EXPECT_TRUE(mode.dmFields & DM_ORIENTATION);
  EXPECT_EQ(mode.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_TRUE(ClosePrinter(printer));
  // The handle is gone after the first close, so a second one has to fail.
  EXPECT_FALSE(ClosePrinter(printer));

  WORD papers[8];
  EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"PDF:", DC_PAPERS, reinterpret_cast<LPWSTR>(papers), nullptr), 3);
  EXPECT_EQ(papers[0], DMPAPER_LETTER);  // the device's own paper first
  EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", nullptr, DC_BINS, nullptr, nullptr), -1);
}

TEST_F(Printing, DevicesComeFromThePrintersFile) {
  std::string file = (folder_ / "printers.ini").string();
  FILE* out = std::fopen(file.c_str(), "w");
  // The paper size is in tenths of a millimetre. The Output line is left open here and completed
  // with the folder's path by the next call.
  std::fputs(
      "[Office A4]\nResolution = 300\nPaper = 9\nPaperSize = 2100 x 2970\nOffset = 50, 60\n"
      "Orientation = landscape\nBins = 15 Automatically Select; 1 Upper tray; 4 Manual feed with a long name\n"
      "Output = ",
      out);
  std::fputs((folder_ / "spool").string().c_str(), out);
  std::filesystem::create_directories(folder_ / "spool");
  // Closing writes out the buffered text, so it has to happen before the file is used.
  std::fclose(out);
  qv::settings::Override("PrintersFile", file);
  // The file says "Office A4", so the lookup has to ignore case.
  HDC ic = CreateICW(u"winspool", u"office a4", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSY), 300);
  // The long side is 297 mm: 297 / 25.4 * 300 = 3507.9, rounded to 3508. The short side gives
  // 2480.3, so 2480.
  EXPECT_EQ(GetDeviceCaps(ic, PHYSICALWIDTH), 3508);  // A4 landscape at 300 dpi
  EXPECT_EQ(GetDeviceCaps(ic, PHYSICALHEIGHT), 2480);
  EXPECT_EQ(GetDeviceCaps(ic, PHYSICALOFFSETX), 50);
  DeleteDC(ic);
  HDC dc = CreateDCW(nullptr, u"Office A4", nullptr, nullptr);
  // No output file is named, so the PDF takes the document's name and goes to the printer's own
  // Output folder.
  DOCINFOW info{sizeof(DOCINFOW), u"memo", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &info), 0);
  StartPage(dc);
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "spool" / "memo.pdf"));
  WORD bins[4];
  EXPECT_EQ(DeviceCapabilitiesW(u"Office A4", nullptr, DC_BINS, reinterpret_cast<LPWSTR>(bins), nullptr), 3);
  EXPECT_EQ(bins[1], 1);
  // Each bin name takes a fixed 24 characters, so the second starts at 24 and the third at 48.
  std::vector<WCHAR> names(3 * 24);
  EXPECT_EQ(DeviceCapabilitiesW(u"Office A4", nullptr, DC_BINNAMES, names.data(), nullptr), 3);
  EXPECT_EQ(std::u16string(names.data() + 24), u"Upper tray");
  EXPECT_EQ(std::u16string(names.data() + 48), u"Manual feed with a long");  // 24 with the NUL
  EXPECT_EQ(CreateDCW(u"winspool", kPrinter, nullptr, nullptr), nullptr);    // not configured now
  qv::settings::Override("PrintersFile", "none");
  EXPECT_EQ(CreateICW(u"winspool", u"Office A4", nullptr, nullptr), nullptr);
}

TEST_F(Printing, TwoPageJobGivesAPdfWithTextAndEmbeddedFonts) {
  HDC dc = CreateDCW(u"winspool", kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  abortCalls = 0;
  SetAbortProc(dc, CountingAbort);
  DOCINFOW info{sizeof(DOCINFOW), u"Two pages", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &info), 0);
  LOGFONTW lf{};
  // 100 dots at 600 an inch are 12 points.
  lf.lfHeight = -100;
  std::memcpy(lf.lfFaceName, u"Arial", 10);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    std::u16string text = u"Page " + std::u16string(1, char16_t(u'0' + page));
    TextOutW(dc, 300, 300, text.data(), int(text.size()));
    MoveToEx(dc, 300, 500, nullptr);
    LineTo(dc, 3000, 500);
    RECT box{300, 600, 900, 900};
    FillRect(dc, &box, HBRUSH(GetStockObject(GRAY_BRUSH)));
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  // The callback was asked once for each of the two pages.
  EXPECT_EQ(abortCalls, 2);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteDC(dc);

  std::string pdf = (folder_ / "Two pages.pdf").string();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // The quotes keep the space in the file name from splitting the argument.
  std::string summary = Output("pdfinfo '" + pdf + "'");
  EXPECT_TRUE(std::regex_search(summary, std::regex(R"(Pages:\s+2\n)"))) << summary;
  // The page size in points, 72 to the inch: 5100 / 600 * 72 = 612 and 6600 / 600 * 72 = 792.
  EXPECT_NE(summary.find("612 x 792"), std::string::npos) << summary;
  std::string text = Output("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
  std::string fonts = Output("pdffonts '" + pdf + "'");
  // The text asks for Arial, and the font found in the file is the one that stands in for it.
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;  // embedded
}

TEST_F(Printing, AbortProcStopsTheJobAndNewFrameEndsAPage) {
  HDC dc = CreateDCW(u"winspool", kPrinter, nullptr, nullptr);
  DOCINFOW info{sizeof(DOCINFOW), u"../Cancelled", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &info), 0);
  StartPage(dc);
  // NEWFRAME ends the first page before any abort callback is set, so that page succeeds and the
  // EndPage below belongs to the next one.
  EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
  Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&Cancel), nullptr);
  EXPECT_EQ(EndPage(dc), SP_APPABORT);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "_Cancelled.pdf"));
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  // A cancelled job leaves nothing behind, neither the PDF nor a partly written file.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}
