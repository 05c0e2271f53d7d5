// The control sheet on live containers, run by the dialog script: the General, Pointer and Print
// Specifications pages at run time and in design mode against the recording painter.
#include "container_fixture.h"
#include "control_sheet.h"
#include "control_sheet_templates.h"
#include "format_exports.h"
#include "test_folders.h"

#include "qvenv.h"
#include "qvgrid.h"
#include "qvgridpaint.h"

#include "win32/gdi_test.h"
#include "command_messages.h"

#include <fstream>

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;

// The RTCGS_ ids the container was asked for and given, in order.
struct SettingsLog {
  std::vector<WPARAM> read, written;
  // The procedure that LoggingContainerProc forwards to. LogSettings fills it in when it puts the
  // logging procedure in front of the container's own.
  WNDPROC container = nullptr;
};
// A static, since a window procedure gets no fixture pointer. SetUp empties it, which also clears
// the forwarding procedure, so a logged container has to be destroyed before then; TearDown does
// that.
SettingsLog& Settings() {
  static SettingsLog log;
  return log;
}
// Notes the setting's id and then passes the message on unchanged, so the container behaves as it
// does without the log. An id is noted before the container acts on it, which keeps the log in
// order of arrival.
LRESULT CALLBACK LoggingContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == RTCM_GETGENERAL) Settings().read.push_back(wParam);
  if (message == RTCM_SETGENERAL) Settings().written.push_back(wParam);
  return CallWindowProcW(Settings().container, window, message, wParam, lParam);
}

class ControlSheet : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    qv::gridpaint::Reset();
    qv::env::Reset();
    Settings() = SettingsLog{};
  }
  void TearDown() override {
    // Null when a test made no container, as in the one that only fills the paper and bin lists.
    // The window goes before the painter and environment records are reset and before the base
    // fixture checks up after the test.
    if (container) DestroyWindow(container);
    qv::gridpaint::Reset();
    qv::env::Reset();
    ContainerFixture::TearDown();
  }
  // Margins are in thousandths of an inch, so 1000 is one inch. All four differ, so a test notices
  // when two of them are exchanged.
  static RtcCreateParams SheetParams() {
    RtcCreateParams p = Params();
    p.leftMargin = 1000;
    p.rightMargin = 1500;
    p.topMargin = 500;
    p.bottomMargin = 250;
    p.documentName = u"Memo";
    return p;
  }
  void Make(RtcCreateParams p) {
    container = Create(&p);
    ASSERT_TRUE(container);
  }
  // Needs the container from Make. Settings sent before this call stay out of the log, which lets
  // a test prepare the control first and then compare the log whole.
  void LogSettings() {
    Settings().container = WNDPROC(SetWindowLongPtrW(container, GWLP_WNDPROC, LONG_PTR(LoggingContainerProc)));
  }
  // Through the container's command, as a host opens it.
  LONG Show() { return LONG(SendMessageW(container, RTCM_CONTROLPROPERTIES, 0, 0)); }

  // Looks among the sheet's direct children by caption, with any window class. Hidden pages are
  // found as well, so a page can be read without being the one shown.
  static HWND Page(HWND sheet, const WCHAR* title) { return FindWindowExW(sheet, nullptr, nullptr, title); }
  static HWND General(HWND sheet) { return Page(sheet, u"General"); }
  static HWND PrintPage(HWND sheet) { return Page(sheet, u"Print Specifications"); }
  // BM_CLICK acts like a user's click: an automatic box or radio button changes its state and the
  // page receives BN_CLICKED. Setting the check state directly would not notify the page.
  static void Click(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would cause
  // is sent by hand. The entry is a zero-based index, not the code of the setting.
  static void Choose(HWND page, int id, WPARAM entry) {
    SendDlgItemMessageW(page, id, CB_SETCURSEL, entry, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(page, id)));
  }
  static std::u16string Text(HWND page, int id) {
    WCHAR text[128] = {};
    GetDlgItemTextW(page, id, text, 128);
    return text;
  }
  static std::vector<std::u16string> Entries(HWND page, int id) {
    std::vector<std::u16string> entries;
    LRESULT n = SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[128] = {};
      SendDlgItemMessageW(page, id, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
      entries.push_back(text);
    }
    return entries;
  }
  // Posted, not sent: the script step returns first, and the sheet handles the button from its own
  // message loop instead of closing underneath the step.
  static void Press(HWND sheet, int id) { PostMessageW(sheet, WM_COMMAND, id, 0); }
  // Pages count from zero: 1 is the Pointer page and 2 the Print Specifications page. The message
  // is sent, so the page is current when the call returns.
  static void Go(HWND sheet, int page) { SendMessageW(sheet, PSM_SETCURSEL, WPARAM(page), 0); }
  // The shown page as the sheet paints it (the PNGs are meant to be looked at: the tests that
  // write them use the real fonts).
  static void WritePng(HWND sheet, const char* name) {
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, (qv::test::OutputFolder() / name).string()));
  }
  // Asks through the container's window procedure, so once LogSettings has run, each call also
  // adds an entry to the read log.
  LRESULT Setting(UINT id) const { return SendMessageW(container, RTCM_GETGENERAL, id, 0); }

  HWND container = nullptr;
};

TEST_F(ControlSheet, ReadsTheSettingsAndAppliesThemInTheirOrders) {
  Make(SheetParams());
  // Sent before LogSettings, so that this write does not show up in the order compared below.
  SendMessageW(container, RTCM_SETGENERAL, 3077, 1);  // the fields visible
  LogSettings();
  // Each flag starts at the opposite of the value expected, so a step that never ran makes the
  // test fail.
  bool headerFooterEnabled = true, wordWrapShown = false, inchShown = false;
  Script script({[&](HWND sheet) {
                   HWND page = General(sheet);
                   headerFooterEnabled = IsWindowEnabled(GetDlgItem(page, kHeaderFooterBox));
                   wordWrapShown = IsDlgButtonChecked(page, kWordWrapBox);
                   inchShown = IsDlgButtonChecked(page, kInchRadio);
                   // Both clicks toggle: word wrap was on and ends at 0, the visible returns were
                   // off and end at 1.
                   Click(page, kWordWrapBox);
                   Click(page, kReturnsVisibleBox);
                 },
                 [](HWND sheet) { Press(sheet, IDOK); }});
  EXPECT_EQ(Show(), 1);
  EXPECT_FALSE(headerFooterEnabled);
  EXPECT_TRUE(wordWrapShown);
  EXPECT_TRUE(inchShown);
  // Reading and applying cover the same sixteen ids, 3072 to 3087, once each but in different
  // orders. The header and footer id 3080, for example, is read ninth and applied second.
  const std::vector<WPARAM> read = {3072, 3073, 3074, 3075, 3076, 3077, 3078, 3079,
                                    3080, 3087, 3086, 3084, 3085, 3081, 3083, 3082};
  const std::vector<WPARAM> applied = {3072, 3080, 3087, 3078, 3076, 3079, 3077, 3075,
                                       3074, 3073, 3081, 3082, 3083, 3085, 3084, 3086};
  // Only the first sixteen reads are compared; requests that follow them do not matter here. The
  // writes are compared whole, so a setting written twice, or one left out because it did not
  // change, fails the test.
  EXPECT_EQ(std::vector<WPARAM>(Settings().read.begin(), Settings().read.begin() + 16), read);
  EXPECT_EQ(Settings().written, applied);
  EXPECT_EQ(Engine(container, IWM_GETWORDWRAP), 0);
  EXPECT_EQ(Engine(container, IWM_GETRETURNSVISIBLE), 1);
  EXPECT_EQ(Setting(3077), 1);  // the page's own box keeps the fields visible
  EXPECT_EQ(Setting(3082), 0xFFFFFF);
}

TEST_F(ControlSheet, CancelChangesNothing) {
  Make(SheetParams());
  LogSettings();
  Script script({[](HWND sheet) {
                   Click(General(sheet), kWordWrapBox);
                   Click(General(sheet), kCentimetreRadio);
                 },
                 [](HWND sheet) { Press(sheet, IDCANCEL); }});
  EXPECT_EQ(Show(), 0);
  EXPECT_TRUE(Settings().written.empty());
  // The clicked box is undone with the sheet, and the margin is still 1000, not the 2540 that the
  // centimetre button would have led to.
  EXPECT_EQ(Engine(container, IWM_GETWORDWRAP), 1);
  EXPECT_EQ(Record(container)->printSpec.marginLeft.get(), 1000);
}

TEST_F(ControlSheet, WhatWasAppliedStaysAfterCancel) {
  Make(SheetParams());
  Script script({[](HWND sheet) {
                   Click(General(sheet), kWordWrapBox);
                   // Sent, so that applying is complete before the next click. Word wrap is
                   // therefore kept, while the visible tabs, clicked afterwards, are lost with
                   // Cancel. Show still returns 1 because something was applied.
                   SendMessageW(sheet, WM_COMMAND, ID_PSAPPLY, 0);
                   Click(General(sheet), kTabsVisibleBox);
                 },
                 [](HWND sheet) { Press(sheet, IDCANCEL); }});
  EXPECT_EQ(Show(), 1);
  EXPECT_EQ(Engine(container, IWM_GETWORDWRAP), 0);
  EXPECT_EQ(Engine(container, IWM_GETTABSVISIBLE), 0);
}

// The unit is chosen on the General page, but the margins on the print page follow it. A left
// margin of 1000 thousandths of an inch times 2.54 is 2540 and is shown as 2.540; 1500 becomes
// 3810 and the bottom margin of 250 becomes 635.
TEST_F(ControlSheet, SwitchingToCentimetresConvertsTheMarginsShownAndApplied) {
  Make(SheetParams());
  std::u16string left, right;
  bool centimetreGroup = false, inchGroup = true;
  Script script({[](HWND sheet) { Click(General(sheet), kCentimetreRadio); },
                 [&](HWND sheet) {
                   Go(sheet, 2);
                   HWND page = PrintPage(sheet);
                   left = Text(page, kLeftMarginEdit);
                   right = Text(page, kRightMarginEdit);
                   centimetreGroup = IsWindowVisible(GetDlgItem(page, kCentimetreMarginsGroup));
                   inchGroup = IsWindowVisible(GetDlgItem(page, kInchMarginsGroup));
                 },
                 [](HWND sheet) { Press(sheet, IDOK); }});
  EXPECT_EQ(Show(), 1);
  EXPECT_EQ(left, u"2.540");
  EXPECT_EQ(right, u"3.810");
  EXPECT_TRUE(centimetreGroup);
  EXPECT_FALSE(inchGroup);
  EXPECT_EQ(Engine(container, IWM_GETUNIT), 2540);
  const PrintSpec& printSettings = Record(container)->printSpec;
  EXPECT_EQ(printSettings.marginLeft.get(), 2540);
  EXPECT_EQ(printSettings.marginBottom.get(), 635);
}

TEST_F(ControlSheet, MarginsAndTheDocumentNameOfAStandaloneControl) {
  qv::test::TempFolder folder;
  // The profile is redirected to the temporary folder before it is written, so the comma as
  // decimal separator goes into the test's own win.ini.
  qv::settings::Override("ProfileFile", folder.At("win.ini"));
  WriteProfileStringW(u"intl", u"sDecimal", u",");
  qv::settings::Override("FontProvider", "freetype");
  RtcCreateParams p = SheetParams();
  Make(p);
  // Paper and orientation start with values other than zero, so that the zeros expected at the end
  // show that applying the page has overwritten them. The paper list is hidden for a standalone
  // control.
  Record(container)->printSpec.paperSize.set(9);
  Record(container)->printSpec.orientation.set(1);
  std::u16string shownLeft;
  bool paperHidden = false, promptHidden = false;
  Script script({[&](HWND sheet) {
                   Go(sheet, 2);
                   HWND page = PrintPage(sheet);
                   shownLeft = Text(page, kLeftMarginEdit);
                   paperHidden = !IsWindowVisible(GetDlgItem(page, kPaperSizeList));
                   promptHidden = !IsWindowVisible(GetDlgItem(page, kPromptBox));
                   WritePng(sheet, "control_sheet_standalone_print.png");
                   // The separator works in both directions: 1000 was shown as 1,000, and the
                   // typed 1,5 is stored as 1500.
                   SetDlgItemTextW(page, kLeftMarginEdit, u"1,5");
                   // Less than one thousandth, so the stored top margin becomes 0 in place of the
                   // former 500.
                   SetDlgItemTextW(page, kTopMarginEdit, u"0,0004");
                   SetDlgItemTextW(page, kDocumentNameEdit, u"Report");
                 },
                 [](HWND sheet) { Press(sheet, IDOK); }});
  EXPECT_EQ(Show(), 1);
  EXPECT_EQ(shownLeft, u"1,000");
  EXPECT_TRUE(paperHidden);
  EXPECT_TRUE(promptHidden);
  const PrintSpec& printSettings = Record(container)->printSpec;
  EXPECT_EQ(printSettings.marginLeft.get(), 1500);
  EXPECT_EQ(printSettings.marginTop.get(), 0);
  // The right margin was not edited and comes back from its shown text without a change.
  EXPECT_EQ(printSettings.marginRight.get(), 1500);
  EXPECT_EQ(std::u16string(printSettings.documentName.get()), u"Report");
  EXPECT_EQ(printSettings.paperSize.get(), 0);
  EXPECT_EQ(printSettings.paperSource.get(), 0);
  EXPECT_EQ(printSettings.orientation.get(), 0);
  EXPECT_EQ(printSettings.promptBeforePrinting.get(), 0);
  LONG margins[4] = {};
  RTC_GetMargins(container, margins);
  EXPECT_EQ(margins[0], 1500);
}

// The default printer of the paper and bin lists: its own paper code 120 first, then the
// standard ones it may be switched to.
class PrinterSheet : public ControlSheet {
 protected:
  void SetUp() override {
    ControlSheet::SetUp();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the next line names it as the printer list.
    std::ofstream(folder.At("printers.ini"))
        << "[Odd Size]\nDefault = yes\nPaper = 120\nPaperSize = 2000 x 2500\n"
           "Bins = 15 Automatically Select; 1 Upper tray; 4 Manual feed with a long name\n";
    qv::settings::Override("PrintersFile", folder.At("printers.ini"));
  }
  qv::test::TempFolder folder;
};

TEST_F(PrinterSheet, TheListsHoldTheDefaultEntryAndThePrintersPapersAndBins) {
  // Both lists take their memory from this pool, so each is destroyed with the same pool, and the
  // pool itself goes last.
  HANDLE pool = HostHeapCreate(0);
  UINT64 tag = HeapTagCreate(pool);
  struct Listed {
    std::u16string name;
    WORD code;
  };
  // The second argument is a null pointer that serves only for its type: decltype picks the record
  // to cast to, so the same code walks paper entries and bin entries. It is never dereferenced.
  auto listed = [](QvList* list, auto entry) {
    std::vector<Listed> out;
    for (QvListItem* item = list->head; item; item = item->next) {
      const auto* e = static_cast<decltype(entry)>(item->record);
      out.push_back({e->name, e->code});
    }
    return out;
  };
  QvList* papers = FillPaperSizeList(pool, tag);
  QvList* bins = FillPaperSourceList(pool, tag);
  std::vector<Listed> paperEntries = listed(papers, static_cast<const PaperEntry*>(nullptr));
  std::vector<Listed> binEntries = listed(bins, static_cast<const PaperSourceEntry*>(nullptr));
  // One default entry, the printer's own paper and three standard ones. This is an assertion that
  // ends the test, because the lines below index up to entry 4.
  ASSERT_EQ(paperEntries.size(), 5u);
  EXPECT_EQ(paperEntries[0].name, u"Default");
  EXPECT_EQ(paperEntries[0].code, 0);
  EXPECT_EQ(paperEntries[1].name, u"Unknown - 120");
  EXPECT_EQ(paperEntries[1].code, 120);
  EXPECT_EQ(paperEntries[2].name, u"Letter 8 1/2 x 11 in");
  EXPECT_EQ(paperEntries[4].name, u"A4 210 x 297 mm");
  EXPECT_EQ(paperEntries[4].code, 9);
  ASSERT_EQ(binEntries.size(), 4u);
  EXPECT_EQ(binEntries[0].name, u"Default");
  EXPECT_EQ(binEntries[1].name, u"Automatically Select");
  EXPECT_EQ(binEntries[1].code, 15);
  EXPECT_EQ(binEntries[3].name, u"Manual feed with a long");  // 23 characters and the terminator
  ListDestroyWithItems(papers, pool);
  ListDestroyWithItems(bins, pool);
  qv::settings::Override("PrintersFile", "none");
  papers = FillPaperSizeList(pool, tag);
  ASSERT_NE(papers, nullptr);
  EXPECT_EQ(papers->head, papers->tail);  // only "Default" without a printer
  ListDestroyWithItems(papers, pool);
  HostHeapDestroy(pool);
}

// Design mode: every value comes from the painter and goes back to it.
class DesignedSheet : public PrinterSheet {
 protected:
  // The context is a member and not a local, so it is still there while the container lives; it is
  // filled in before Make hands its address over.
  void SetUp() override {
    PrinterSheet::SetUp();
    context.painterData = &frame;
    context.helpItem = &helpItem;
    RtcCreateParams p = SheetParams();
    p.painterContext = &context;
    Make(p);
    // The painter's answers are written through addresses that arrive as integers in numbers. Each
    // cast has to match the width of the variable behind the address, a WORD for the unit but a
    // DWORD for the colour, or neighbouring memory would be written too.
    qv::gridpaint::SetAction("GeneralInit", [](const qv::gridpaint::Call& c) {
      *reinterpret_cast<LONG*>(c.numbers[0]) = 1;           // word wrap
      *reinterpret_cast<LONG*>(c.numbers[2]) = 1;           // header and footer
      *reinterpret_cast<WORD*>(c.numbers[13]) = 2540;       // unit
      *reinterpret_cast<DWORD*>(c.numbers[15]) = 0x0000FF;  // background
    });
    qv::gridpaint::SetAction("PrintSpecInit", [](const qv::gridpaint::Call& c) {
      std::u16string name = u"Designed";
      std::copy(name.begin(), name.end(), reinterpret_cast<WCHAR*>(c.numbers[0]));
      *reinterpret_cast<LONG*>(c.numbers[2]) = 1250;  // left margin
      *reinterpret_cast<WORD*>(c.numbers[6]) = 1;     // landscape
      *reinterpret_cast<WORD*>(c.numbers[7]) = 9;     // A4
      *reinterpret_cast<WORD*>(c.numbers[8]) = 4;     // manual feed
    });
    // The blanks around the name are there on purpose: the Pointer page is expected to show it
    // trimmed, as CROSS!.
    qv::gridpaint::SetTextAnswer("PtrGet", u"  CROSS!  ");
  }
  // Gives the first recorded call of that name, or null when there was none, which is how the
  // tests show that nothing was given back. The result points into the recorder's list, so it is
  // for use before the next reset.
  const qv::gridpaint::Call* Called(const std::string& name) const {
    for (const auto& c : qv::gridpaint::Calls())
      if (c.name == name) return &c;
    return nullptr;
  }
  // Only the addresses of these two count: the tests compare them to see that the painter and the
  // help call receive what the context holds.
  int frame = 0, helpItem = 0;
  PainterContext context{};
};

TEST_F(DesignedSheet, ShowsThePaintersValuesAndGivesThemBack) {
  qv::settings::Override("FontProvider", "freetype");
  bool wordWrap = false, headerFooterEnabled = false, centimetres = false;
  std::u16string pointer, orientation, paper, bin, name, left;
  Script script({[&](HWND sheet) {
                   HWND page = General(sheet);
                   wordWrap = IsDlgButtonChecked(page, kWordWrapBox);
                   headerFooterEnabled = IsWindowEnabled(GetDlgItem(page, kHeaderFooterBox));
                   centimetres = IsDlgButtonChecked(page, kCentimetreRadio);
                   WritePng(sheet, "control_sheet_general.png");
                   Click(page, kHeaderFooterBox);  // off
                   Go(sheet, 1);
                   pointer = Text(Page(sheet, u"Pointer"), 1101);
                   WritePng(sheet, "control_sheet_pointer.png");
                   SetDlgItemTextW(Page(sheet, u"Pointer"), 1101, u"HELP!");
                 },
                 [&](HWND sheet) {
                   Go(sheet, 2);
                   HWND page = PrintPage(sheet);
                   orientation = Text(page, kOrientationList);
                   paper = Text(page, kPaperSizeList);
                   bin = Text(page, kPaperSourceList);
                   name = Text(page, kDocumentNameEdit);
                   left = Text(page, kLeftMarginEdit);
                   WritePng(sheet, "control_sheet_print_specifications.png");
                   Choose(page, kOrientationList, 1);  // "Portrait"
                   Choose(page, kPaperSizeList, 1);    // the printer's own paper
                 },
                 [](HWND sheet) { Press(sheet, IDOK); }});
  EXPECT_EQ(Show(), 1);
  EXPECT_TRUE(wordWrap);
  EXPECT_TRUE(headerFooterEnabled);
  EXPECT_TRUE(centimetres);
  EXPECT_EQ(pointer, u"CROSS!");
  EXPECT_EQ(orientation, u"Landscape");
  EXPECT_EQ(paper, u"A4 210 x 297 mm");
  EXPECT_EQ(bin, u"Manual feed with a long");
  EXPECT_EQ(name, u"Designed");
  EXPECT_EQ(left, u"1.250");
  const qv::gridpaint::Call* general = Called("GeneralUpdate");
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->context, &frame);
  EXPECT_EQ(general->numbers[0], 1);          // word wrap
  EXPECT_EQ(general->numbers[2], 0);          // header and footer, cleared
  EXPECT_EQ(general->numbers[13], 2540);      // unit
  EXPECT_EQ(general->numbers[15], 0x0000FF);  // background
  EXPECT_NE(Called("SetNeedSave"), nullptr);
  const qv::gridpaint::Call* print = Called("PrintSpecUpdate");
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->text, u"Designed");
  // The left margin comes back as 1250, and the margins the painter did not set are 0, not the
  // values of SheetParams. Portrait is entry 1 of the list but code 2, paper 120 is the one
  // chosen, and bin 4 is as the painter gave it.
  EXPECT_EQ(print->numbers, (std::vector<INT_PTR>{1250, 0, 0, 0, 2, 120, 4, 0}));
  const qv::gridpaint::Call* ptr = Called("PtrUpdate");
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(ptr->text, u"HELP!");
  const qv::gridpaint::Call* headerFooter = Called("UpdateHeaderFooter");
  ASSERT_NE(headerFooter, nullptr);
  EXPECT_EQ(headerFooter->numbers, (std::vector<INT_PTR>{0}));
}

// The same button command is sent twice with a change of page in between, so the two topics, 247
// and 322, depend on the page shown. Asking for help and then cancelling gives nothing back to the
// painter.
TEST_F(DesignedSheet, HelpGoesToTheEnvironmentWithEachPagesTopic) {
  Script script({[](HWND sheet) { SendMessageW(sheet, WM_COMMAND, IDHELP, 0); },
                 [](HWND sheet) {
                   Go(sheet, 2);
                   SendMessageW(sheet, WM_COMMAND, IDHELP, 0);
                 },
                 [](HWND sheet) { Press(sheet, IDCANCEL); }});
  EXPECT_EQ(Show(), 0);
  const auto& calls = qv::env::HelpCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].dialog, HWND(&helpItem));
  EXPECT_EQ(calls[0].topic, 247);
  EXPECT_EQ(calls[1].topic, 322);
  EXPECT_EQ(Called("GeneralUpdate"), nullptr);
  EXPECT_EQ(Called("PrintSpecUpdate"), nullptr);
}

// Item rectangles of a page, relative to the page.
RECT ItemRect(HWND page, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(page, id), &r);
  // A RECT is passed as two points, and the null source window stands for screen coordinates.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(ControlSheet, PagesWidenAndMoveTheirItemsByTheHostsDpiScale) {
  Make(SheetParams());
  struct Layout {
    RECT presentation, wordWrap, bars, documentName, leftEdit;
    LRESULT itemHeight;
  };
  // Opens a sheet, notes the places and cancels, so that the second run starts from the same
  // settings as the first.
  auto measure = [&] {
    Layout layout{};
    Script script({[&](HWND sheet) {
                     HWND page = General(sheet);
                     layout.presentation = ItemRect(page, kPresentationGroup);
                     layout.wordWrap = ItemRect(page, kWordWrapBox);
                     layout.bars = ItemRect(page, kBarsGroup);
                     layout.itemHeight = SendDlgItemMessageW(page, kBackColourList, CB_GETITEMHEIGHT, 0, 0);
                     HWND print = PrintPage(sheet);
                     layout.documentName = ItemRect(print, kDocumentNameEdit);
                     layout.leftEdit = ItemRect(print, kLeftMarginEdit);
                   },
                   [](HWND sheet) { Press(sheet, IDCANCEL); }});
    Show();
    return layout;
  };
  const Layout scaled = measure();
  // The second run refuses qvbase.dll and yields the unscaled layout. The checks below compare
  // differences, so they do not depend on where the template puts the items.
  qv::settings::Override("RefusedLibraries", "qvbase.dll");
  const Layout plain = measure();
  // Three shifts add up to 90 for the presentation group, which also becomes 75 wider. The word
  // wrap box keeps its left edge and grows by 55, and the bars group moves right by that same 55.
  EXPECT_EQ(scaled.presentation.left - plain.presentation.left, 25 + 35 + 30);
  auto width = [](const RECT& r) { return r.right - r.left; };
  EXPECT_EQ(width(scaled.presentation) - width(plain.presentation), 75);
  EXPECT_EQ(scaled.wordWrap.left, plain.wordWrap.left);
  EXPECT_EQ(scaled.wordWrap.right - plain.wordWrap.right, 55);
  EXPECT_EQ(scaled.bars.left - plain.bars.left, 55);
  EXPECT_EQ(scaled.documentName.left - plain.documentName.left, 30);
  EXPECT_EQ(scaled.leftEdit.left - plain.leftEdit.left, 10);
  EXPECT_EQ(scaled.itemHeight, 20);
  EXPECT_EQ(plain.itemHeight, 20);
}

TEST_F(ControlSheet, ADpiChangeRescalesTheColourLists) {
  Make(SheetParams());
  LRESULT before = 0, after = 0, fieldList = 0;
  UINT_PTR remembered = 0;
  Script script({[&](HWND sheet) {
                   HWND page = General(sheet);
                   before = SendDlgItemMessageW(page, kBackColourList, CB_GETITEMHEIGHT, 0, 0);
                   qv::settings::Override("ScreenDpi", "144");
                   // The message carries no DPI of its own here, so the page has to find the new
                   // value itself. From 96 to 144 is a factor of 1.5, which takes the item height
                   // from 20 to 30.
                   SendMessageW(page, WM_DPICHANGED_AFTERPARENT, 0, 0);
                   after = SendDlgItemMessageW(page, kBackColourList, CB_GETITEMHEIGHT, 0, 0);
                   // Index -1 asks for the height of the combo box's selection field instead of
                   // that of its list items.
                   fieldList = SendDlgItemMessageW(page, kFieldBackColourList, CB_GETITEMHEIGHT, WPARAM(-1), 0);
                   remembered = UINT_PTR(GetPropW(page, u"CurrentDPI"));
                 },
                 [](HWND sheet) { Press(sheet, IDCANCEL); }});
  Show();
  EXPECT_EQ(before, 20);
  EXPECT_EQ(after, 30);
  EXPECT_EQ(fieldList, 30);
  EXPECT_EQ(remembered, 144u);
}

// A control inside a data-presentation object: the object keeps its pointer and print settings.
class HostedSheet : public PrinterSheet {
 protected:
  void SetUp() override {
    PrinterSheet::SetUp();
    RtcCreateParams p = SheetParams();
    p.hosted = 1;
    Make(p);
    // Set after Make, because the record belongs to the container and can be reached only once
    // that exists.
    Record(container)->dataObject = &object;
  }
  qv::grid::DataObject object;
};

TEST_F(HostedSheet, ThePointerPageShowsTheObjectsPointerWithoutItsQuotes) {
  // Only a description that is quoted from end to end gives its name. A question mark, with or
  // without a quoted name after it, and an empty description all show ARROW!.
  struct Case {
    const char16_t* described;
    const char16_t* shown;
  } cases[] = {{u"\"CROSS!\"", u"CROSS!"}, {u"?", u"ARROW!"}, {u"?\"HELP!\"", u"ARROW!"}, {u"", u"ARROW!"}};
  for (const Case& c : cases) {
    object.pointer = c.described;
    std::u16string shown;
    Script script({[&](HWND sheet) {
                     Go(sheet, 1);
                     shown = Text(Page(sheet, u"Pointer"), 1101);
                   },
                   [](HWND sheet) { Press(sheet, IDCANCEL); }});
    EXPECT_EQ(Show(), 0);
    // The length identifies the failing case, as UTF-16 text does not go into the message
    // directly.
    EXPECT_EQ(shown, c.shown) << std::u16string_view(c.described).size();
  }
  EXPECT_TRUE(object.modified.empty());
}

TEST_F(HostedSheet, TheObjectKeepsOnlyAPointerThatFitsItsQuotedSettingWhole) {
  // The update function is called directly with records built by hand, so no sheet opens. The name
  // buffer of the page record starts zeroed, which ends each copied name.
  PropertySheetRecord sheet{};
  sheet.container = container;
  sheet.runTime = sheet.hosted = 1;
  // The text before the name, gridform.pointer= and the opening quote, is 18 characters, and the
  // closing quote is one more. With a name of 236 that makes 255, which is kept; 237 makes 256,
  // which is not.
  struct Case {
    std::u16string name;
    bool kept;
  } cases[] = {{u"HAND!", true},
               {u"A\"B", false},                     // would end the quotes
               {u"TAB\tNAME", false},                // a control character
               {std::u16string(236, u'X'), true},    // the setting fills 255 characters
               {std::u16string(237, u'X'), false}};  // it would be cut
  for (const Case& c : cases) {
    object.modified.clear();
    PointerPageRecord p{};
    std::copy(c.name.begin(), c.name.end(), p.pointerName);
    p.sheetRecord = &sheet;
    // Applying succeeds for every case, and the control itself takes the name too; what differs is
    // whether the object is given the setting.
    EXPECT_EQ(RTC_PropPtrUpdate(&p), 1);
    EXPECT_EQ(sheet.applied, 1);
    EXPECT_EQ(std::u16string(Record(container)->pointerName.get()).size(), c.name.size());  // the pointer is set
    ASSERT_EQ(object.modified.size(), c.kept ? 1u : 0u) << c.name.size();
    if (c.kept) {
      EXPECT_EQ(object.modified[0], u"gridform.pointer=\"" + c.name + u"\"");
    }
  }
}

TEST_F(HostedSheet, PrintSettingsComeFromTheObjectAndGoBackToIt) {
  PrintSpec held{};
  WCHAR name[] = u"Ledger";
  held.documentName.set(name);
  held.marginLeft.set(750);
  held.paperSize.set(9);
  held.paperSource.set(15);
  held.orientation.set(2);
  // The object holds its print settings as plain bytes, so they are copied in and, after the sheet
  // has closed, copied out again to be checked.
  std::memcpy(object.printSpec.data(), &held, sizeof held);
  std::u16string orientation, paper, bin, shownName;
  bool paperShown = false;
  Script script({[&](HWND sheet) {
                   Go(sheet, 2);
                   HWND page = PrintPage(sheet);
                   paperShown = IsWindowVisible(GetDlgItem(page, kPaperSizeList));
                   orientation = Text(page, kOrientationList);
                   paper = Text(page, kPaperSizeList);
                   bin = Text(page, kPaperSourceList);
                   shownName = Text(page, kDocumentNameEdit);
                   Choose(page, kOrientationList, 2);  // "Landscape"
                   Click(page, kPromptBox);
                   SetDlgItemTextW(page, kRightMarginEdit, u"0.5");
                 },
                 [](HWND sheet) { Press(sheet, IDOK); }});
  EXPECT_EQ(Show(), 1);
  EXPECT_TRUE(paperShown);
  EXPECT_EQ(orientation, u"Portrait");
  EXPECT_EQ(paper, u"A4 210 x 297 mm");
  EXPECT_EQ(bin, u"Automatically Select");
  EXPECT_EQ(shownName, u"Ledger");
  PrintSpec given;
  std::memcpy(&given, object.printSpec.data(), sizeof given);
  // The list position and the code differ: entry 2, Landscape, is stored as 1, while the 2 held
  // before was shown as Portrait. Paper 9 and bin 15 were not touched and return unchanged.
  EXPECT_EQ(given.orientation.get(), 1);
  EXPECT_EQ(given.paperSize.get(), 9);
  EXPECT_EQ(given.paperSource.get(), 15);
  EXPECT_EQ(given.promptBeforePrinting.get(), 1);
  EXPECT_EQ(Record(container)->printSpec.orientation.get(), 0);    // the control's own settings stay
  // The left margin is the object's 750, not the 1000 of the control, and the typed 0.5 arrives as
  // 500.
  EXPECT_EQ(object.margins, (std::vector<LONG>{750, 500, 0, 0}));  // left, right, top, bottom
}

}  // namespace
}  // namespace richpane::control_test
