// Printing from a live control to the default PDF printer. The engine's page messages are
// answered by a stand-in that draws each page's number, so that every page of the job shows in
// the PDF which page of the row it was.
#include "container_fixture.h"
#include "data_binding.h"
#include "format_exports.h"
#include "input_fields.h"
#include "editor/preview.h"
#include "view_exports.h"
#include "qvgrid.h"
#include "printing.h"
#include "store/library.h"
#include "test_folders.h"
#include "command_messages.h"

#include <cctype>
#include <cstring>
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
  std::vector<WORD> printed;  // the page of the row of each IWM_PRINT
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

  PrintSpec PrintSettings(const char16_t* ranges = nullptr, SHORT copies = 1, LONG collate = 1) {
    PrintSpec printSettings{};
    printSettings.pageRanges.set(ranges);
    printSettings.documentName.set(const_cast<WCHAR*>(u"job"));
    printSettings.copies.set(copies);
    printSettings.collate.set(collate);
    return printSettings;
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
    for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i) shown += (*i)[1].str();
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
      {u"2,4-5", 0, 6, "245"}, {u"abc", 0, 6, "123456"}, {u"1-3,x", 0, 6, "123"},
      {nullptr, 1, 5, "24"},   {nullptr, 2, 5, "135"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    Script().pagesPerRow = c.pages;
    Script().printed.clear();
    PrintSpec printSettings = PrintSettings(c.ranges);
    printSettings.pageParity.set(c.parity);
    EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
    EXPECT_EQ(Pages(Pdf()), LONG(c.shown.size()));
    EXPECT_EQ(Shown(Pdf()), c.shown);
    EXPECT_EQ(Record(container)->printing, 0);
  }
}

TEST_F(PrintJob, ABackwardRangePrintsNothing) {
  Script().pagesPerRow = 6;
  PrintSpec printSettings = PrintSettings(u"4-2");
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  EXPECT_TRUE(Script().printed.empty());
}

TEST_F(PrintJob, CopiesWithAndWithoutCollation) {
  struct Case {
    SHORT copies;
    LONG collate;
    std::vector<WORD> printed;
  };
  const Case cases[] = {
      {3, 0, {1, 1, 1, 2, 2, 2}},
      {3, 1, {1, 2, 1, 2, 1, 2}},
      {0, 1, {1, 2}},
      {-4, 0, {1, 2}},
  };
  Script().pagesPerRow = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << &c - cases);
    Script().printed.clear();
    PrintSpec printSettings = PrintSettings(nullptr, c.copies, c.collate);
    EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
    EXPECT_EQ(Script().printed, c.printed);
    EXPECT_EQ(Pages(Pdf()), int(c.printed.size()));
    EXPECT_GE(printSettings.copies.get(), 1);  // fewer than one copy is written back as one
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
  PrintSpec printSettings = PrintSettings(nullptr, 3, 1);
  printSettings.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1], u"Preparing page 1 of 2.  Copy 1.");
  EXPECT_EQ(seen[4], u"Preparing page 2 of 2.  Copy 2.");
  EXPECT_EQ(FindWindowW(nullptr, u"Printing"), nullptr);  // the dialog is gone after the job

  seen.clear();
  printSettings = PrintSettings(nullptr, 2, 0);
  printSettings.printerDevice.set(const_cast<WCHAR*>(u"Quivane PDF"));
  printSettings.printerPort.set(const_cast<WCHAR*>(u"PDF:"));
  Script().onPage = [&] {
    HWND dialog = FindWindowW(nullptr, u"Print: Quivane PDF on PDF:");
    WCHAR text[128] = {};
    if (dialog) GetDlgItemTextW(dialog, kPrintProgressText, text, 128);
    seen.push_back(text);
  };
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 1), 1);  // the show-progress argument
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
    RECT box, owner;
    GetWindowRect(dialog, &box);
    GetWindowRect(GetWindow(dialog, GW_OWNER), &owner);
    EXPECT_NEAR((box.left + box.right) / 2, (owner.left + owner.right) / 2, 1);  // centred over its owner
    EXPECT_NEAR((box.top + box.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
    if (++page == 2) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  PrintSpec printSettings = PrintSettings();
  printSettings.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);  // a cancel is a chosen end
  EXPECT_EQ(Script().printed, (std::vector<WORD>{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(Pdf()));  // an aborted job leaves no file
}

TEST_F(PrintJob, AQuitWhilePumpingCancelsAndIsPostedAgain) {
  Script().pagesPerRow = 4;
  Script().onPage = [] {
    if (Script().printed.size() == 1) PostQuitMessage(7);
  };
  PrintSpec printSettings = PrintSettings();
  printSettings.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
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

// The host closes the control while the job pumps its messages: the job stops, sends nothing to
// the windows that are gone, and releases the record's pool after it (the fixture counts pools).
TEST_F(PrintJob, AContainerDestroyedDuringItsJobCancelsIt) {
  Script().pagesPerRow = 4;
  Script().onPage = [&] {
    if (Script().printed.size() == 1) PostMessageW(container, WM_CLOSE, 0, 0);
  };
  PrintSpec printSettings = PrintSettings();
  printSettings.showAbortDialog.set(1);
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  EXPECT_FALSE(IsWindow(container));
  EXPECT_EQ(Script().printed, (std::vector<WORD>{1}));
  EXPECT_EQ(FindWindowW(nullptr, u"Printing"), nullptr);
  // The next job of another control runs.
  RtcCreateParams p = Params();
  container = Create(&p);
  Script().onPage = nullptr;
  Script().original =
      WNDPROC(SetWindowLongPtrW(Record(container)->engineWindow, GWLP_WNDPROC, LONG_PTR(ScriptedEngine)));
  printSettings = PrintSettings();
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  EXPECT_EQ(Script().printed.size(), 5u);
}

TEST_F(PrintJob, TheBackgroundFillsEveryPageUnlessTransparent) {
  Script().pagesPerRow = 2;
  const std::pair<DWORD, const char*> cases[] = {{0x0000FF, "ff0000"}, {0x20000000 | 0x0000FF, "ffffff"}};
  for (const auto& [backColor, middle] : cases) {
    Record(container)->backColor = backColor;
    PrintSpec printSettings = PrintSettings();
    EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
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
  PrintSpec printSettings = PrintSettings();
  printSettings.callerOwnsDocument.set(1);
  EXPECT_EQ(RTC_Print(container, dc, &printSettings, 0), 1);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  POINT origin;
  GetWindowOrgEx(dc, &origin);
  EXPECT_EQ(origin.x, 5);
  EXPECT_FALSE(std::filesystem::exists(Pdf()));  // no document of its own
  StartPage(dc), EndPage(dc);                    // the caller's document is still open
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_EQ(Pages((folder.Path() / "callers.pdf").string()), 3);
}

TEST_F(PrintJob, FailuresAndRefusals) {
  PrintSpec printSettings = PrintSettings();
  EXPECT_EQ(RTC_Print(host, nullptr, &printSettings, 0), -1);  // no control record
  // A DC that is no printer cannot start a document.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(RTC_Print(container, screen, &printSettings, 0), -1);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(Script().printed.empty());
  EXPECT_EQ(Record(container)->printing, 0);
  // One job at a time: a print asked for while a page is printed is refused.
  LONG nested = 0;
  Script().onPage = [&] {
    PrintSpec inner = PrintSettings();
    nested = RTC_Print(container, nullptr, &inner, 0);
  };
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  EXPECT_EQ(nested, -1);
  EXPECT_EQ(Script().printed.size(), 1u);
  // Nor while the engine prints a job of its own.
  ++RunningPrintJobs();
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), -1);
  --RunningPrintJobs();
  EXPECT_EQ(Script().printed.size(), 1u);
  EXPECT_EQ(Record(container)->printing, 0);
}

// The print dialog chooses the printer, copies and collation; the progress caption shows the
// chosen printer with its [devices] port.
TEST_F(PrintJob, AskingForThePrinterThroughThePrintDialog) {
  Script().pagesPerRow = 2;
  std::u16string caption;
  Script().onPage = [&] {
    HWND dialog = FindWindowW(nullptr, u"Print: Quivane PDF on PDF:");
    if (dialog) caption = u"Print: Quivane PDF on PDF:";
  };
  PrintSpec printSettings = PrintSettings(nullptr, 1, 1);
  printSettings.askPrinter.set(1);
  printSettings.showAbortDialog.set(1);
  {
    qv::dialogs::Script script({[](HWND dialog) {
      SetDlgItemInt(dialog, QV_PRINT_COPIESEDIT, 2, FALSE);
      CheckDlgButton(dialog, QV_PRINT_COLLATE, BST_UNCHECKED);
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  }
  EXPECT_EQ(caption, u"Print: Quivane PDF on PDF:");
  EXPECT_EQ(Script().printed, (std::vector<WORD>{1, 1, 2, 2}));
  EXPECT_EQ(std::u16string(printSettings.printerDevice.get()), u"Quivane PDF");
  EXPECT_EQ(std::u16string(printSettings.printerPort.get()), u"PDF:");
  EXPECT_EQ(printSettings.copies.get(), 2);
  EXPECT_EQ(printSettings.collate.get(), 0);
  EXPECT_EQ(Pages(Pdf()), 4);
  // Cancelled: no printer DC, -1, and nothing printed.
  Script().printed.clear();
  {
    qv::dialogs::Script script({[](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), -1);
  }
  EXPECT_TRUE(Script().printed.empty());
  EXPECT_EQ(Record(container)->printing, 0);
  RtcControlRecord* r = Record(container);
  FreePoolText(r, &printSettings.printerDevice);
  FreePoolText(r, &printSettings.printerPort);
}

// Bound to an object of 3 rows, a 2-page document prints 6 pages, each row's pages with its
// values; every collated copy starts again at row 1, and the current row comes back after.
TEST_F(PrintJob, ABoundControlPrintsTheDocumentOncePerRow) {
  qv::grid::DataObject object;
  object.columns = {{u"City", {u"Oslo", u"Rome", u"Kyiv"}}};
  object.rows = 3;
  ASSERT_EQ(RTC_GFShareData(container, &object), 1);
  RtcControlRecord* r = Record(container);
  const LONG field = r->inputFields->Rows()[0].id;
  r->currentRow = 2;
  Script().pagesPerRow = 2;
  std::vector<std::u16string> values;
  Script().onPage = [&] {
    const auto* text =
        reinterpret_cast<const WCHAR*>(SendMessageW(r->engineWindow, IWM_GETFIELDVALUE, WPARAM(field), 0));
    values.push_back(text ? text : u"");
    SendMessageW(r->engineWindow, IWM_RELEASEFIELDVALUE, 0, 0);
  };
  PrintSpec printSettings = PrintSettings(nullptr, 2, 1);
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  const std::vector<std::u16string> expected = {u"Oslo", u"Oslo", u"Rome", u"Rome", u"Kyiv", u"Kyiv"};
  std::vector<std::u16string> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(values, twice);
  EXPECT_EQ(Script().printed, (std::vector<WORD>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(r->printPageCount, 6);
  EXPECT_EQ(Pages(Pdf()), 12);
  EXPECT_EQ(r->currentRow, 2);
  values.clear();
  Script().onPage();
  EXPECT_EQ(values.back(), u"Rome");  // the fields show the current row again
  RTC_GFShareData(container, nullptr);
}

// Hosted in an object: the object hears the job's page count, is asked before each page (its
// nonzero answer leaves the page out) and is told when the pages are done; the job's margins are
// those of the printSettings given.
TEST_F(PrintJob, AHostedControlTellsItsObjectAboutThePages) {
  qv::grid::DataObject object;
  object.columns = {{u"City", {u"Oslo", u"Rome"}}};
  object.rows = 2;
  object.answer = [](LONG number, const std::vector<LONG_PTR>& arguments) {
    return number == 2324 && arguments == std::vector<LONG_PTR>{3} ? 1 : 0;
  };
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  RtcControlRecord* r = Record(hosted);
  SetWindowLongPtrW(r->engineWindow, GWLP_WNDPROC, LONG_PTR(ScriptedEngine));
  r->dataObject = &object;
  r->currentRow = 1;
  Script().pagesPerRow = 2;
  PrintSpec printSettings = PrintSettings();
  printSettings.marginLeft.set(1500), printSettings.marginRight.set(1400), printSettings.marginTop.set(1300),
      printSettings.marginBottom.set(1200);
  EXPECT_EQ(RTC_Print(hosted, nullptr, &printSettings, 0), 1);
  std::vector<std::pair<LONG, std::vector<LONG_PTR>>> events;
  for (const qv::grid::RaisedEvent& e : object.events)
    if (e.number >= 2323 && e.number <= 2325) events.push_back({e.number, e.arguments});
  const std::vector<std::pair<LONG, std::vector<LONG_PTR>>> expected = {{2323, {4}}, {2324, {1}}, {2324, {2}},
                                                                        {2324, {3}}, {2324, {4}}, {2325, {}}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(Script().printed, (std::vector<WORD>{1, 2, 2}));
  EXPECT_EQ(Pages(Pdf()), 3);
  EXPECT_EQ(object.printPagesDone, 1);
  LONG margins[4];
  RTC_GetMargins(hosted, margins);
  EXPECT_EQ(std::vector<LONG>(margins, margins + 4), (std::vector<LONG>{1500, 1400, 1300, 1200}));
  DestroyWindow(hosted);
}

// The object may change what its computed fields show while it is asked about a page: the page
// prints with the values of that moment.
TEST_F(PrintJob, AHostedControlsComputedFieldsAreRefreshedForEachPage) {
  qv::grid::DataObject object;
  object.columns = {{u"City", {u"Oslo", u"Rome"}}};
  object.rows = 2;
  object.answer = [&object](LONG number, const std::vector<LONG_PTR>& arguments) {
    if (number == 2324)
      object.columns[0].values[size_t(arguments[0]) - 1] = u"page " + std::u16string(1, u'0' + char16_t(arguments[0]));
    return 0;
  };
  std::vector<qv::grid::ComputeItem> computes = {{u"Where", u"City"}};
  RtcCreateParams p = Params();
  p.hosted = 1;
  p.computeItems = qv::grid::Chain(computes);
  HWND hosted = Create(&p);
  RtcControlRecord* r = Record(hosted);
  r->dataObject = &object;
  ASSERT_EQ(SendMessageW(hosted, RTCM_SHAREDATA, 0, 0), 1);
  WCHAR name[] = u"{WHERE}";
  const LONG where = FindOrAddInputField(r, name, false);
  ASSERT_NE(where, 0);
  SetWindowLongPtrW(r->engineWindow, GWLP_WNDPROC, LONG_PTR(ScriptedEngine));
  std::vector<std::u16string> values;
  Script().onPage = [&] {
    const auto* text =
        reinterpret_cast<const WCHAR*>(SendMessageW(r->engineWindow, IWM_GETFIELDVALUE, WPARAM(where), 0));
    values.push_back(text ? text : u"");
    SendMessageW(r->engineWindow, IWM_RELEASEFIELDVALUE, 0, 0);
  };
  PrintSpec printSettings = PrintSettings();
  EXPECT_EQ(RTC_Print(hosted, nullptr, &printSettings, 0), 1);
  EXPECT_EQ(values, (std::vector<std::u16string>{u"page 1", u"page 2"}));
  DestroyWindow(hosted);
}

TEST_F(PrintJob, PrintingWhilePreviewingLeavesThePreviewAndShowsItAgain) {
  Register(u"QV80Preview", IWPreviewWndFn, 0x4000, 16);
  Register(u"QV80PreviewMonitor", IWPreviewMonitorWndFn, 0x4023, 16);
  Register(u"QV100ToolsButton", DefWindowProcW, 0x4000, 8);
  HWND engine = Record(container)->engineWindow;
  ASSERT_EQ(RTC_Preview(container, 1), 1);
  ASSERT_EQ(RTC_IsPreview(container), 1);
  std::vector<LRESULT> previewing;
  Script().pagesPerRow = 2;
  Script().onPage = [&] { previewing.push_back(SendMessageW(engine, IWM_ISPREVIEW, 0, 0)); };
  PrintSpec printSettings = PrintSettings();
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  EXPECT_EQ(previewing, (std::vector<LRESULT>{0, 0}));
  EXPECT_EQ(Pages(Pdf()), 2);
  EXPECT_EQ(RTC_IsPreview(container), 1);
  // A job that gets no printer shows the preview again as well.
  printSettings.askPrinter.set(1);
  {
    qv::dialogs::Script script({[](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), -1);
  }
  EXPECT_EQ(RTC_IsPreview(container), 1);
  EXPECT_EQ(Record(container)->printing, 0);
  EXPECT_EQ(RTC_Preview(container, 0), 1);
  for (const WCHAR* name : {u"QV80Preview", u"QV80PreviewMonitor", u"QV100ToolsButton"})
    UnregisterClassW(name, nullptr);
}

// Ctrl+P of a hosted control prints with the settings its object fills; Ctrl+F2 shows the preview.
TEST_F(PrintJob, CtrlShortcutsPrintWithTheObjectsSettingsAndPreview) {
  qv::grid::DataObject object;
  object.rows = 1;
  PrintSpec objectSettings = PrintSettings(u"2");
  std::memcpy(object.printSpec.data(), &objectSettings, sizeof objectSettings);
  RtcCreateParams p = Params();
  p.hosted = 1;
  HWND hosted = Create(&p);
  RtcControlRecord* r = Record(hosted);
  SetWindowLongPtrW(r->engineWindow, GWLP_WNDPROC, LONG_PTR(ScriptedEngine));
  r->dataObject = &object;
  Script().pagesPerRow = 3;
  qv::user::SetKeyDown(VK_CONTROL, true);
  SendMessageW(r->engineWindow, WM_KEYDOWN, 'P', 0);
  EXPECT_EQ(Script().printed, (std::vector<WORD>{2}));
  EXPECT_EQ(Shown(Pdf()), "2");
  Register(u"QV80Preview", IWPreviewWndFn, 0x4000, 16);
  Register(u"QV80PreviewMonitor", IWPreviewMonitorWndFn, 0x4023, 16);
  Register(u"QV100ToolsButton", DefWindowProcW, 0x4000, 8);
  qv::user::SetKeyDown(VK_F2, true);
  SendMessageW(r->engineWindow, WM_KEYDOWN, VK_F2, 0);
  qv::user::SetKeyDown(VK_F2, false);
  qv::user::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(RTC_IsPreview(hosted), 1);
  RTC_Preview(hosted, 0);
  DestroyWindow(hosted);
  for (const WCHAR* name : {u"QV80Preview", u"QV80PreviewMonitor", u"QV100ToolsButton"})
    UnregisterClassW(name, nullptr);
}

// Without the stand-in: the engine lays out and draws the typed document on the PDF printer.
TEST_F(PrintJob, TheEnginePrintsTheControlsDocument) {
  SetWindowLongPtrW(Record(container)->engineWindow, GWLP_WNDPROC, LONG_PTR(Script().original));
  TypeText(container, u"Hello printer");
  PrintSpec printSettings = PrintSettings();
  EXPECT_EQ(RTC_Print(container, nullptr, &printSettings, 0), 1);
  EXPECT_EQ(Pages(Pdf()), 1);
  std::string text = Output("pdftotext '" + Pdf() + "' - 2>/dev/null"), letters;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != '\f') letters += c;
  EXPECT_EQ(letters, "Helloprinter");
  EXPECT_EQ(Record(container)->printPageCount, 1);
}

}  // namespace
}  // namespace richpane::control_test
