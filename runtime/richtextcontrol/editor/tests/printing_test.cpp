// Printing an engine window's document to the default PDF printer page by page, as the control
// layer's print command does, and the pieces of the job through their messages.
#include "paint_fixture.h"

#include "layout/downward.h"
#include "layout/measuring.h"
#include "layout/printing.h"
#include "test_folders.h"
#include "layout/engine_message_ids.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Runs the command through the shell and gathers its standard output in pieces of up to 255
// characters. The pipe is closed with pclose when the function returns; if popen fails the loop is
// skipped and the result is an empty string.
std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// Keeps each test's PDFs in its own temporary folder and checks them with the command-line PDF
// tools, so the assertions look at the finished file as well as at the engine's state.
class Printing : public PaintFixture {
 protected:
  void SetUp() override {
    PaintFixture::SetUp();
    // PrintPages builds the path of its result from this same folder, so the override has to be in
    // place before a print job starts.
    qv::settings::Override("PrintFolder", folder.Path().string());
  }
  // Paragraphs of one word each; the text height takes `perPage` of their lines.
  void Document(std::initializer_list<const char16_t*> words, int perPage) {
    for (const char16_t* w : words) lines.push_back(Paragraph(w));
    LayOut(0);
    // The line height is asked for after the layout, because the page height below is counted in
    // these lines.
    line = LONG(SendMessageW(editor, IWM_GETLINEHEIGHT, 0, 0));
    // The field is 16 bits wide, so perPage * line has to stay below 65536. It is written after
    // the layout and decides where the print job breaks its pages.
    s().textHeight = WORD(perPage * line);
  }
  // StartDoc, then StartPage, operation 5 for that one page and EndPage per page, then EndDoc.
  // With `first` nonzero every page printed is that one range.
  std::string PrintPages(const std::u16string& name, int pages, WORD first = 0, WORD last = 0) {
    HDC dc = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
    // The document name also names the PDF: "bands" is looked for as bands.pdf in the print
    // folder.
    DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &info), 0);
    for (int page = 1; page <= pages; ++page) {
      StartPage(dc);
      PrintPageRange range{};
      range.dc = dc;
      range.firstPage = WORD(page), range.lastPage = WORD(page);
      // A given range replaces the one-page range, so the page counter then matters just for the
      // number of StartPage and EndPage pairs.
      if (first) range.firstPage = first, range.lastPage = last;
      // The range carries the page numbers and the DC. Each call asks for its page by number, so a
      // later page needs the engine to work through the earlier ones again.
      EXPECT_EQ(SendMessageW(editor, IWM_PRINT, 5, LPARAM(&range)), 1);
      EndPage(dc);
    }
    EndDoc(dc);
    DeleteDC(dc);
    // The name is narrowed character by character, which holds for ASCII names only.
    return (folder.Path() / (std::string(name.begin(), name.end()) + ".pdf")).string();
  }
  // Returns -1 when pdfinfo prints no page count, for instance because the PDF does not exist, so
  // a failed job cannot match an expected number of pages.
  static int Pages(const std::string& pdf) {
    std::smatch m;
    std::string info = Output("pdfinfo '" + pdf + "'");
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
  }
  // Limits pdftotext to one page by giving it as both first and last, then drops all white space.
  // Expected strings are therefore written without blanks: "three" and "four" on one page read
  // "threefour".
  static std::string PageText(const std::string& pdf, int page) {
    std::string text =
        Output("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
    // The PDF places each glyph at the engine's widths: the extracted words may come apart.
    std::string letters;
    // The cast matters because isspace is undefined for negative char values, which bytes of UTF-8
    // text can be.
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c)) && c != '\f') letters += c;
    return letters;
  }

  qv::test::TempFolder folder{"qv-richpane-print"};
  // Positions of the added paragraphs in document order, for tests that change or check a
  // particular line.
  std::vector<CellPos> lines;
  LONG line = 0;
};

TEST_F(Printing, PagesGoToThePdfInOrderWithTheirText) {
  Document({u"alpha", u"bravo", u"charlie", u"delta", u"echo", u"foxtrot"}, 3);
  // Three lines fit on a page, but the break flag on "bravo" ends the first page after two. The
  // next three lines fill page 2 and "foxtrot" is left for page 3.
  SetFlags(lines[1], LINE_PAGEBREAK);
  std::string pdf = PrintPages(u"three pages", 3);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(Pages(pdf), 3);
  EXPECT_EQ(PageText(pdf, 1), "alphabravo");
  EXPECT_EQ(PageText(pdf, 2), "charliedeltaecho");
  EXPECT_EQ(PageText(pdf, 3), "foxtrot");
  EXPECT_NE(Output("pdffonts '" + pdf + "'").find(" yes "), std::string::npos);  // embedded
  EXPECT_FALSE(s().print.element);                                               // the job ended with its block
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
}

TEST_F(Printing, ARangeLaysOutEarlierPagesWithoutOutputtingThem) {
  Document({u"one", u"two", u"three", u"four", u"five"}, 2);
  struct Case {
    // With two lines a page the document is one-two, three-four, five. A last page of 0 prints
    // from page 2 through to the end; a last page below the first, as in 3 to 1, still prints page
    // 3.
    WORD first, last;
    std::vector<std::string> pages;
  } cases[] = {{2, 2, {"threefour"}}, {2, 0, {"threefour", "five"}}, {3, 1, {"five"}}};
  for (const Case& c : cases) {
    std::string name = "range " + std::to_string(c.first) + "-" + std::to_string(c.last);
    // PrintPages opens a single page here, so further pages in the file come from the engine
    // inside one IWM_PRINT call. For 2 to 0 it makes one page change, giving two pages.
    std::string pdf = PrintPages(std::u16string(name.begin(), name.end()), 1, c.first, c.last);
    // NEWFRAME between the range's pages only: none before the first, none after the last.
    ASSERT_EQ(Pages(pdf), int(c.pages.size())) << name;
    for (size_t i = 0; i < c.pages.size(); ++i) EXPECT_EQ(PageText(pdf, int(i + 1)), c.pages[i]) << name;
  }
}

TEST_F(Printing, ALineTallerThanThePageIsPrintedWhereItStandsAndEndsIt) {
  Document({u"small", u"tall", u"after"}, 2);
  SetFlags(lines[1], 0x0200);              // double spacing
  // If a line is 100 units high, the page is 150. "small" leaves 50 and the double-spaced "tall"
  // needs 200, so it would not fit on an empty page either. It is printed after "small", and
  // "after" starts the next page.
  s().textHeight = WORD(line + line / 2);  // shorter than the spaced line
  std::string pdf = PrintPages(u"tall line", 2);
  EXPECT_EQ(Pages(pdf), 2);
  EXPECT_EQ(PageText(pdf, 1), "smalltall");
  EXPECT_EQ(PageText(pdf, 2), "after");
}

TEST_F(Printing, EveryLineHiddenPrintsNothing) {
  Document({u"hidden"}, 2);
  SetFlags(lines[0], kLineHidden);
  // The DC stays null: with no visible line both operations return 0 before there is anything to
  // output.
  PrintPageRange range{};
  range.firstPage = range.lastPage = 1;
  EXPECT_EQ(SendMessageW(editor, IWM_PRINT, 1, LPARAM(&range)), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_PRINT, 5, LPARAM(&range)), 0);
  EXPECT_EQ(SendMessageW(editor, IWM_NEXTPRINTELEMENT, 0, 0), 0);
}

TEST_F(Printing, ACallerDrivesTheElementsItself) {
  Document({u"ab", u"cd"}, 5);
  PrintPageRange range{};
  range.dc = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  // Operation 1 starts a job and returns to the caller, which then fetches and outputs the
  // elements one at a time. Operation 5, used by PrintPages, does the whole range in one call.
  ASSERT_EQ(SendMessageW(editor, IWM_PRINT, 1, LPARAM(&range)), 1);
  EXPECT_FALSE(IsRectEmpty(&range.area));  // computed and written back
  std::vector<BYTE> kinds;
  std::u16string text;
  // The message result is a pointer to the next element, and zero means that there are no more.
  while (auto* e = reinterpret_cast<PrintElement*>(SendMessageW(editor, IWM_NEXTPRINTELEMENT, 0, 0))) {
    kinds.push_back(e->kind);
    if (e->kind == kElementText) text += std::u16string(e->characters, e->count);
    SendMessageW(editor, IWM_OUTPUTPRINTELEMENT, 0, LPARAM(e));
    // Four elements are expected; the bound ends the test if the engine keeps returning elements
    // without advancing.
    ASSERT_LT(kinds.size(), 20u);
  }
  // Each line gives its text and then an advance, the last line included.
  EXPECT_EQ(kinds, (std::vector<BYTE>{kElementText, kElementLineAdvance, kElementText, kElementLineAdvance}));
  EXPECT_EQ(text, u"abcd");
  EXPECT_TRUE(s().stateFlags & kStateReady);
  // Running out of elements is not the end of the exchange: the caller still closes the job with
  // operation 0.
  EXPECT_EQ(SendMessageW(editor, IWM_PRINT, 0, 0), 1);
  DeleteDC(range.dc);
}

TEST_F(Printing, WhileAJobRunsEditingIsRefused) {
  Document({u"ab"}, 5);
  PrintPageRange range{};
  ASSERT_EQ(SendMessageW(editor, IWM_PRINT, 1, LPARAM(&range)), 1);
  // The zero result is the refusal. The same kind of edit returns nonzero once operation 0 has
  // ended the job, which shows that the job was what blocked it.
  EXPECT_EQ(SendMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"x")), 0);  // IWM_REPLACESEL, an editing row
  SendMessageW(editor, IWM_PRINT, 0, 0);
  EXPECT_NE(SendMessageW(editor, 1208, 0, LPARAM(u"x")), 0);
}

TEST_F(Printing, ThePrintRectStandsAtTheMargins) {
  Document({u"ab"}, 5);
  // The margin is given in hundredths of a millimetre, and 2540 of them come back as 600 printer
  // pixels below, the printer having 600 to the inch.
  SendMessageW(editor, IWM_SETLEFTMARGIN, 2540, 0);  // an inch
  PrintPageRange range{};
  SendMessageW(editor, IWM_GETPRINTRECT, 0x0100, LPARAM(&range));  // keep the origin
  EXPECT_EQ(range.area.left, 600);
  EXPECT_EQ(range.area.right, 600 + s().textWidth);
  EXPECT_EQ(range.area.bottom - range.area.top, s().textHeight);
  EXPECT_EQ(range.dc, nullptr);
  // Without the keep-origin flag the printing offset is taken off: 600 - 150 = 450. This call also
  // fills in a DC, which the first one left null.
  SendMessageW(editor, IWM_GETPRINTRECT, 0x0001, LPARAM(&range));
  EXPECT_EQ(range.area.left, 600 - 150);  // less the printing offset
  EXPECT_NE(range.dc, nullptr);
}

TEST_F(Printing, CancelInTheProgressDialogEnablesTheOwnerAndStopsTheElements) {
  Document({u"ab", u"cd"}, 5);
  PrintPageRange range{};
  ASSERT_EQ(SendMessageW(editor, IWM_PRINT, 1, LPARAM(&range)), 1);
  PrintJobInfo info{};
  info.owner = grandparent;
  SendMessageW(editor, IWM_PRINTABORTDIALOG, 0, LPARAM(&info));
  // The dialog handle is read from the job that the engine's state points to, not from the info
  // passed in.
  auto& job = *reinterpret_cast<PrintJobInfo*>(s().print.job);
  ASSERT_NE(job.dialog, nullptr);
  // Disabling the owner makes the progress dialog behave as a modal one while the job still runs.
  EXPECT_FALSE(IsWindowEnabled(grandparent));
  WCHAR page[64]{};
  GetDlgItemTextW(job.dialog, kPrintPageItem, page, 64);
  EXPECT_NE(std::u16string(page), u"");
  // Sends what a click on the Cancel button would send. The owner has to be enabled again by this
  // alone, before the dialog is taken down.
  SendMessageW(job.dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(IsWindowEnabled(grandparent));
  // Two lines would still have given elements, so the zero comes from the cancellation.
  EXPECT_EQ(SendMessageW(editor, IWM_NEXTPRINTELEMENT, 0, 0), 0);
  // A null info ends the dialog. The job itself is closed separately by operation 0 and still
  // answers 1.
  SendMessageW(editor, IWM_PRINTABORTDIALOG, 0, 0);
  EXPECT_EQ(SendMessageW(editor, IWM_PRINT, 0, 0), 1);
}

}  // namespace

namespace {

// Replaces the fixture's engine window by one that has band editors, so the tests reach the header
// and footer as windows with documents of their own.
class PrintingBands : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    DestroyWindow(editor);
    editor = Editor(0x800);  // with header and footer editors
    MoveWindow(editor, 0, 0, kWidth, kHeight, FALSE);
    // The fixture's data pointer belonged to the destroyed window and has to be taken again from
    // the new one before any state is read.
    data = View(editor).data;
  }
  // Builds the context from the band's own window, document, state and heap. Using the main
  // editor's would put the text into the body.
  void Band(HWND band, const char16_t* text) {
    View v(band);
    store_test::AddParagraphToStore(EngineContext{band, &v.data->document, &v.s(), v.s().heap}, kLastLine, text);
  }
};

TEST_F(PrintingBands, EveryPageHasItsHeaderAndFooter) {
  Band(s().headerEditor, u"HEAD");
  Band(s().footerEditor, u"FOOT");
  Document({u"one", u"two", u"three", u"four"}, 4);  // two body lines a page between the bands
  std::string pdf = PrintPages(u"bands", 2);
  ASSERT_EQ(Pages(pdf), 2);
  EXPECT_EQ(PageText(pdf, 1), "HEADonetwoFOOT");
  EXPECT_EQ(PageText(pdf, 2), "HEADthreefourFOOT");
  // A parent that prints a band itself answers the query with nonzero.
  Recorded().answers[IWN_QUERYHEADERWINDOW] = 1;
  // The parent's answer suppresses the header text but not its room: the body still has two lines
  // on the page.
  pdf = PrintPages(u"parent header", 1);
  EXPECT_EQ(PageText(pdf, 1), "onetwoFOOT");
}

TEST_F(Printing, FieldsAndPicturesTakeTheirPlaces) {
  CellPos first = Paragraph(u"x");
  // The two fields differ in the flag word: 0x0020 is set for the one whose text is printed and
  // clear for the other. The counts 5 and 6 are the lengths of "value" and "secret".
  FieldRecord shown{ObjectHead{0, 0, 0}, 600, 5, 0x0020, 1, 0};
  AppendObject(first, kCharField, 12, Record(&shown, sizeof shown, u"value"));
  FieldRecord hidden{ObjectHead{0, 0, 0}, 900, 6, 0x0000, 1, 0};
  AppendObject(first, kCharField, 13, Record(&hidden, sizeof hidden, u"secret"));
  Append(first, u"y", {0, 0, 0, 0});
  // Two pixels of 24 bits take 6 bytes, and DIB rows are padded to a multiple of 4, hence 8 bytes
  // a row after the 40-byte header.
  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 8 * 2);  // two rows of 8 bytes
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
  *header = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  GlobalUnlock(dib);
  PictureObject picture{};
  picture.displayWidth = 20, picture.heightAbove = 10;
  // The record holds the global memory handle as a 64-bit number, not a pointer to the pixels, so
  // the block must stay allocated while the document can be printed.
  picture.dib = UINT64(reinterpret_cast<ULONG_PTR>(dib));
  picture.naturalWidth = picture.naturalHeight = 2;
  CellPos second = Paragraph(u"z");
  AppendObject(second, kCharPicture, kRunPicture, Record(&picture, sizeof picture));
  LayOut(0);
  std::string pdf = PrintPages(u"objects", 1);
  EXPECT_EQ(PageText(pdf, 1), "xvalueyz");  // the hidden field keeps its width blank
  EXPECT_NE(Output("pdfimages -list '" + pdf + "'").find("image"), std::string::npos);
  EXPECT_EQ(CheckDocumentStore(d(), &s(), heap()), "");
  // The window goes first because its document still refers to the bitmap's handle.
  DestroyWindow(editor);
  GlobalFree(dib);
}

// A posted edit and the window's destruction reach it while the abort procedure pumps messages.
TEST_F(Printing, APostedEditIsRefusedAndADestroyEndsTheJob) {
  Document({u"one", u"two", u"three"}, 1);
  PrintJobInfo info{};
  SendMessageW(editor, IWM_PRINTABORTDIALOG, 0, LPARAM(&info));
  // The handle is saved now, since the state it is read from goes away with the engine window.
  HWND dialog = reinterpret_cast<PrintJobInfo*>(s().print.job)->dialog;
  // Both messages are posted, not sent, so they wait in the queue until the print job pumps
  // messages.
  PostMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"typed"));
  // Default handling of WM_CLOSE destroys the window, here in the middle of the range.
  PostMessageW(editor, WM_CLOSE, 0, 0);
  HDC dc = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"destroyed", nullptr, nullptr, 0};
  StartDocW(dc, &doc);
  StartPage(dc);
  PrintPageRange range{};
  range.dc = dc;
  range.firstPage = 1, range.lastPage = 3;
  // The result is not checked: the window that handled the message no longer exists when the call
  // returns.
  SendMessageW(editor, IWM_PRINT, 5, LPARAM(&range));
  EXPECT_FALSE(IsWindow(editor));
  // The DC belongs to the test, so the page and the document can still be closed after the engine
  // window has gone.
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  DestroyWindow(dialog);  // no one is left to stop it
  // Clears the handle so that later code does not use the destroyed window.
  editor = nullptr;
}

TEST_F(Printing, ABodyTallerThan32767UnitsStillBreaks) {
  std::ofstream file(folder.At("printers.txt"));
  file << "[Quivane PDF]\nResolution = 2400\nPaperSize = 2159 x 9000\nDefault = yes\n";
  // Closing writes the buffered text to disk before the settings are pointed at the file.
  file.close();
  qv::settings::Override("PrintersFile", folder.At("printers.txt"));
  // Announces a change of the "windows" section, the usual sign that the default printer has
  // changed, so that the layout uses the new resolution.
  SendMessageW(editor, WM_WININICHANGE, 0, LPARAM(u"windows"));
  for (int i = 0; i < 150; ++i) lines.push_back(Paragraph(u"line"));
  LayOut(0);
  line = LONG(SendMessageW(editor, IWM_GETLINEHEIGHT, 0, 0));
  // The text must be higher than one page of 40000 units, otherwise there would be no break to
  // test.
  ASSERT_GT(line * 150, 40000);
  // With a line of 333 units this gives 120 lines, or 39960. That fits an unsigned 16-bit field,
  // but read as signed it would be -25576.
  s().textHeight = WORD(40000 / line * line);  // whole lines, beyond 32767
  const int perPage = 40000 / line;
  std::string pdf = PrintPages(u"tall body", 2);
  ASSERT_EQ(Pages(pdf), 2);
  std::string firstPage;
  for (int i = 0; i < perPage; ++i) firstPage += "line";
  // A page height taken as negative or cut short would change the number of lines here; with
  // 333-unit lines exactly 120 are expected, and 30 remain for page 2.
  EXPECT_EQ(PageText(pdf, 1), firstPage);
}

}  // namespace

namespace {

TEST_F(Printing, AnEditPostedDuringTheJobIsRefused) {
  Document({u"one", u"two"}, 1);
  PrintJobInfo info{};
  SendMessageW(editor, IWM_PRINTABORTDIALOG, 0, LPARAM(&info));
  PostMessageW(editor, IWM_REPLACESEL, 0, LPARAM(u"typed"));  // IWM_REPLACESEL, dispatched by the abort procedure
  // The posted edit is dispatched somewhere in here, while the document is being printed.
  std::string pdf = PrintPages(u"posted edit", 2);
  SendMessageW(editor, IWM_PRINTABORTDIALOG, 0, 0);
  MSG m;
  // An empty queue shows that the edit was delivered and turned down. If it were still waiting,
  // the unchanged character counts below would prove nothing.
  EXPECT_FALSE(PeekMessageW(&m, editor, 1208, 1208, PM_NOREMOVE));  // taken from the queue meanwhile
  EXPECT_EQ(PageText(pdf, 1), "one");
  for (CellPos pos : {lines[0], lines[1]}) EXPECT_EQ(Line(pos).charCount, 3);  // nothing inserted
  EXPECT_EQ(Line(kLastLine).charCount, 1);
}

}  // namespace

namespace {

// A line-drawing object prints its kind-0 lines in printer pixels from its box's corner, clipped
// to the box, and leaves the DC's clip as it found it.
TEST_F(Printing, ALineDrawingObjectPrintsItsLinesInItsBox) {
  // The number after the empty braces is the kind; the next four are the start and end points
  // relative to the box.
  AppendLineDrawing(Paragraph(u"box "), {{{}, 0, 0, 0, 200, 0, {}},
                                         {{}, 1, 0, 0, 250, 100, {}},     // skipped
                                         {{}, 0, 0, 10, 2000, 10, {}}});  // runs far past the box's right edge
  LayOut(0);
  HDC dc = CreateCompatibleDC(nullptr);
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome one, and a
  // bitmap compatible with that could not show the colours.
  HBITMAP surface = CreateCompatibleBitmap(screen, 1200, 600);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, surface);
  RECT all{0, 0, 1200, 600};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  RECT clipBefore{};
  GetClipBox(dc, &clipBefore);
  PrintPageRange range{};
  range.dc = dc;
  range.area = {20, 20, 1180, 580};
  ASSERT_EQ(SendMessageW(editor, IWM_PRINT, 1, LPARAM(&range)), 1);
  // Recording starts after the job has begun, so the calls counted below come from fetching and
  // outputting the elements.
  qv::gdi::StartRecording(dc);
  RECT box{};
  while (auto* e = reinterpret_cast<PrintElement*>(SendMessageW(editor, IWM_NEXTPRINTELEMENT, 0, 0))) {
    // The box is worked out from the frame element before it is output: the area's corner, plus
    // the element's position, plus its vertical offset.
    if (e->kind == kElementFrame) {
      box.left = e->area.left + e->x, box.top = e->area.top + e->y + e->verticalOffset;
      box.right = box.left + e->width, box.bottom = box.top + e->height;
    }
    SendMessageW(editor, IWM_OUTPUTPRINTELEMENT, 0, LPARAM(e));
  }
  qv::gdi::StopRecording(dc);
  SendMessageW(editor, IWM_PRINT, 0, 0);
  // At 96 screen pixels to the inch, 40 * 600 / 96 = 250.
  EXPECT_EQ(box.right - box.left, 250);  // 40 screen pixels on the 600-dpi printer
  // This local hides the fixture's member of the same name. Two calls are expected for three
  // entries, since the one of kind 1 is skipped.
  auto lines = Calls(qv::gdi::Recorded(dc), "LineTo");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].points[0].x, box.left);
  EXPECT_EQ(lines[0].points[0].y, box.top);
  EXPECT_EQ(lines[0].points[1].x, box.left + 200);
  EXPECT_EQ(lines[1].points[0].y, box.top + 10);
  EXPECT_EQ(GetPixel(dc, box.left + 100, box.top), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, box.left + 100, box.top + 10), RGB(0, 0, 0));
  // The second line runs 2000 pixels from the left edge, so without clipping it would cover this
  // point at 270.
  EXPECT_EQ(GetPixel(dc, box.right + 20, box.top + 10), RGB(255, 255, 255));  // clipped at the box
  RECT clipAfter{};
  GetClipBox(dc, &clipAfter);
  EXPECT_TRUE(EqualRect(&clipBefore, &clipAfter));
  WritePicture(dc, "print_line_drawing.png");
  // The bitmap has to be selected out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
}

}  // namespace
