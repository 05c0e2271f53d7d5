// Printing from a live control to the default PDF printer. The engine's page messages are
// answered by a stand-in that draws each page's number, so that every page of the job shows in
// the PDF which page of the row it was.
#include "container_fixture.h"
#include "printing.h"
#include "test_folders.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

namespace richpane::control_test {
namespace {

struct EngineScript {
  WNDPROC original = nullptr;
  LONG pagesPerRow = 1;
  std::vector<WORD> printed;         // the page of the row of each IWM_PRINT
  std::function<void()> onPage;
};
EngineScript& Script() {
  static EngineScript script;
  return script;
}

LRESULT CALLBACK ScriptedEngine(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IWM_GETPAGEINFO) return LRESULT(DWORD(Script().pagesPerRow) << 16);
  if (message == IWM_PAGINATE) return 1;
  if (message == IWM_PRINT && wParam == 5) {
    const auto* range = reinterpret_cast<const PrintPageRange*>(lParam);
    Script().printed.push_back(range->firstPage);
    WCHAR text[32];
    int n = wsprintfW(text, u"Page%d", int(range->firstPage));
    TextOutW(range->dc, 200, 200, text, n);
    if (Script().onPage) Script().onPage();
    return 1;
  }
  return CallWindowProcW(Script().original, window, message, wParam, lParam);
}

// What a command writes, bytes as they come.
std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[256];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

class PrintJob : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    qv::settings::Override("PrintFolder", folder.Path().string());
    params = Params();
    container = Create(&params);
    ASSERT_NE(container, nullptr);
    Script() = EngineScript{};
    HWND engine = Record(container)->engineWindow;
    Script().original = WNDPROC(SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(ScriptedEngine)));
  }
  void TearDown() override {
    if (IsWindow(container)) DestroyWindow(container);
    Script() = EngineScript{};
    ContainerFixture::TearDown();
  }

  PrintSpec Spec(const char16_t* ranges = nullptr, SHORT copies = 1, LONG collate = 1) {
    PrintSpec spec{};
    spec.pageRanges.set(ranges);
    spec.documentName.set(const_cast<WCHAR*>(u"job"));
    spec.copies.set(copies);
    spec.collate.set(collate);
    return spec;
  }
  std::string Pdf() const { return (folder.Path() / "job.pdf").string(); }
  static int Pages(const std::string& pdf) {
    std::smatch m;
    std::string info = Output("pdfinfo '" + pdf + "' 2>/dev/null");
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
  }
  // The page numbers the PDF shows, page after page.
  static std::string Shown(const std::string& pdf) {
    std::string text = Output("pdftotext '" + pdf + "' - 2>/dev/null"), shown;
    const std::regex number(R"(Page\s*(\d+))");
    for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i)
      shown += (*i)[1].str();
    return shown;
  }

  qv::test::TempFolder folder{"qv-richpane-printjob"};
  RtcCreateParams params{};
  HWND container = nullptr;
};

TEST_F(PrintJob, RangesAndParityChooseThePages) {
  struct Case {
    const char16_t* ranges;
    SHORT parity;
    LONG pages;
    std::string shown;
  };
  const Case cases[] = {
      {u"2,4-5", 0, 6, "245"}, {u"abc", 0, 6, "123456"}, {u"1-3,x", 0, 6, "123"}, {nullptr, 1, 5, "24"},
      {nullptr, 2, 5, "135"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    Script().pagesPerRow = c.pages;
    Script().printed.clear();
    PrintSpec spec = Spec(c.ranges);
    spec.pageParity.set(c.parity);
    EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
    EXPECT_EQ(Pages(Pdf()), LONG(c.shown.size()));
    EXPECT_EQ(Shown(Pdf()), c.shown);
    EXPECT_EQ(Record(container)->printing, 0);
  }
}

TEST_F(PrintJob, ABackwardRangePrintsNothing) {
  Script().pagesPerRow = 6;
  PrintSpec spec = Spec(u"4-2");
  EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
  EXPECT_TRUE(Script().printed.empty());
}

TEST_F(PrintJob, CopiesWithAndWithoutCollation) {
  struct Case {
    SHORT copies;
    LONG collate;
    std::vector<WORD> printed;
  };
  const Case cases[] = {
      {3, 0, {1, 1, 1, 2, 2, 2}}, {3, 1, {1, 2, 1, 2, 1, 2}}, {0, 1, {1, 2}}, {-4, 0, {1, 2}},
  };
  Script().pagesPerRow = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    Script().printed.clear();
    PrintSpec spec = Spec(nullptr, c.copies, c.collate);
    EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
    EXPECT_EQ(Script().printed, c.printed);
    EXPECT_EQ(Pages(Pdf()), int(c.printed.size()));
    EXPECT_GE(spec.copies.get(), 1);  // fewer than one copy is written back as one
  }
}

TEST_F(PrintJob, TheProgressTextCountsPagesAndCollatedCopies) {
  Script().pagesPerRow = 2;
  // The text is set after each page: read it at the start of the next one and at the end.
  std::vector<std::u16string> seen;
  Script().onPage = [&] {
    HWND dialog = FindWindowW(nullptr, u"Printing");
    WCHAR text[128] = {};
    if (dialog) GetDlgItemTextW(dialog, kPrintProgressText, text, 128);
    seen.push_back(text);
  };
  PrintSpec spec = Spec(nullptr, 3, 1);
  spec.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1], u"Preparing page 1 of 2.  Copy 1.");
  EXPECT_EQ(seen[4], u"Preparing page 2 of 2.  Copy 2.");
  EXPECT_EQ(FindWindowW(nullptr, u"Printing"), nullptr);  // the dialog is gone after the job

  seen.clear();
  spec = Spec(nullptr, 2, 0);
  spec.printerDevice.set(const_cast<WCHAR*>(u"Quivane PDF"));
  spec.printerPort.set(const_cast<WCHAR*>(u"PDF:"));
  Script().onPage = [&] {
    HWND dialog = FindWindowW(nullptr, u"Print: Quivane PDF on PDF:");
    WCHAR text[128] = {};
    if (dialog) GetDlgItemTextW(dialog, kPrintProgressText, text, 128);
    seen.push_back(text);
  };
  EXPECT_EQ(RTC_Print(container, nullptr, &spec, 1), 1);  // the show-progress argument
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], u"");
  EXPECT_EQ(seen[2], u"Preparing page 1 of 2.");
}

TEST_F(PrintJob, TheAbortDialogGreysCloseAndItsCancelEndsTheJob) {
  Script().pagesPerRow = 5;
  int page = 0;
  Script().onPage = [&] {
    HWND dialog = FindWindowW(nullptr, u"Printing");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetMenuState(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    if (++page == 2) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  PrintSpec spec = Spec();
  spec.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);  // a cancel is a chosen end
  EXPECT_EQ(Script().printed, (std::vector<WORD>{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(Pdf()));  // an aborted job leaves no file
}

TEST_F(PrintJob, AQuitWhilePumpingCancelsAndIsPostedAgain) {
  Script().pagesPerRow = 4;
  Script().onPage = [] {
    if (Script().printed.size() == 1) PostQuitMessage(7);
  };
  PrintSpec spec = Spec();
  spec.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
  EXPECT_EQ(Script().printed.size(), 1u);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

// The red, green and blue of the pixel at the middle of a page of the PDF (the page's edges are
// the printer's unprintable margins).
std::string MiddleColour(const std::string& pdf, int page) {
  std::string image =
      Output("pdftoppm -r 4 -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' 2>/dev/null");
  int width = 0, height = 0, consumed = 0;
  if (std::sscanf(image.c_str(), "P6 %d %d 255%n", &width, &height, &consumed) != 2 || !consumed) return "";
  size_t at = size_t(consumed) + 1 + (size_t(height / 2) * width + width / 2) * 3;
  if (image.size() < at + 3) return "";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", BYTE(image[at]), BYTE(image[at + 1]), BYTE(image[at + 2]));
  return hex;
}

TEST_F(PrintJob, TheBackgroundFillsEveryPageUnlessTransparent) {
  Script().pagesPerRow = 2;
  const std::pair<DWORD, const char*> cases[] = {{0x0000FF, "ff0000"}, {0x20000000 | 0x0000FF, "ffffff"}};
  for (const auto& [backColor, middle] : cases) {
    Record(container)->backColor = backColor;
    PrintSpec spec = Spec();
    EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
    EXPECT_EQ(MiddleColour(Pdf(), 1), middle);
    EXPECT_EQ(MiddleColour(Pdf(), 2), middle);
  }
}

TEST_F(PrintJob, ACallersOpenDocumentIsUsedAndItsStateRestored) {
  Script().pagesPerRow = 2;
  HDC dc = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  DOCINFOW info{sizeof(DOCINFOW), u"callers", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &info), 0);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 5, 6, nullptr);
  PrintSpec spec = Spec();
  spec.callerOwnsDocument.set(1);
  EXPECT_EQ(RTC_Print(container, dc, &spec, 0), 1);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  POINT origin;
  GetWindowOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 5);
  EXPECT_FALSE(std::filesystem::exists(Pdf()));  // no document of its own
  StartPage(dc), EndPage(dc);                     // the caller's document is still open
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(Pages((folder.Path() / "callers.pdf").string()), 3);
}

TEST_F(PrintJob, FailuresAndRefusals) {
  PrintSpec spec = Spec();
  EXPECT_EQ(RTC_Print(host, nullptr, &spec, 0), -1);  // no control record
  // A DC that is no printer cannot start a document.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(RTC_Print(container, screen, &spec, 0), -1);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(Script().printed.empty());
  EXPECT_EQ(Record(container)->printing, 0);
  // One job at a time: a print asked for while a page is printed is refused.
  LONG nested = 0;
  Script().onPage = [&] {
    PrintSpec inner = Spec();
    nested = RTC_Print(container, nullptr, &inner, 0);
  };
  EXPECT_EQ(RTC_Print(container, nullptr, &spec, 0), 1);
  EXPECT_EQ(nested, -1);
  EXPECT_EQ(Script().printed.size(), 1u);
}

}  // namespace
}  // namespace richpane::control_test
