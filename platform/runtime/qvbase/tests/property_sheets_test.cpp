// Property sheets and their pages run by the dialog script as a person would use them, and the
// dialog helpers the components' sheets share.
#include <gtest/gtest.h>

#include <algorithm>

#include "qvbase_sheets.h"
#include "test_folders.h"
#include "win32/gdi_test.h"
#include "win32/settings.h"
#include "win32/user_test.h"

namespace {

constexpr int kTestTemplate = 7001, kTick = 11, kText = 12;

// Builds the dialog template in memory, with sizes in dialog units: one check box and one edit,
// enough to change a page in two ways.
std::vector<BYTE> TestPageTemplate() {
  qv::dialogs::Template t(WS_CHILD | DS_CONTROL | WS_CAPTION, 0, 0, 160, 80, u"Test", 8, u"Tahoma");
  t.Item(u"Button", u"&Tick", kTick, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 7, 60, 10)
      .Item(u"Edit", u"", kText, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 22, 80, 12);
  return t.Bytes();
}
const std::vector<BYTE> kTestPage = TestPageTemplate();
// Holds a pointer into kTestPage, so that vector must be defined above it and never altered.
// Objects in one source file are initialised in order, which makes the bytes ready here.
const qv::resources::Resource kResources[] = {
    {RT_DIALOG_ID, nullptr, kTestTemplate, nullptr, kTestPage.data(), DWORD(kTestPage.size())}};
QV_MODULE_RESOURCES(kResources)

// What a test page holds and was told.
struct TestRecord {
  // Set by a test before the sheet opens, to make the page refuse PSN_KILLACTIVE.
  bool refuseLeave = false;
  // Shown in the check box at the start and read back on an apply.
  bool ticked = false;
  // Counts the applies that found the page changed, not every PSN_APPLY.
  int updates = 0;
  // Filled in when the page starts, so script steps can reach its controls.
  HWND window = nullptr;
  std::vector<UINT> notices;
};

// A page that follows the protocol: reads on leave and apply when changed, updates on apply.
INT_PTR CALLBACK TestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Paired with LeavePageMessage at the bottom, so every path must run through to the single
  // return. The record is null until WM_INITDIALOG attaches it, hence the check before notices are
  // stored.
  auto* r = static_cast<TestRecord*>(EnterPageMessage(page, message, wParam, lParam));
  INT_PTR answer = FALSE;
  if (message == WM_INITDIALOG) {
    r = static_cast<TestRecord*>(AttachPageRecord(page, lParam));
    r->window = page;
    CheckDlgButton(page, kTick, r->ticked);
    SetDlgItemTextW(page, kText, u"start");
    // Setting the edit's text sends a change notification that could mark the page as changed.
    // This has to come after the controls are filled, or the sheet would open with Apply enabled.
    SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
    answer = TRUE;
  } else if (message == WM_COMMAND) {
    TrackPageCommand(page, message, wParam, lParam);
  } else if (message == WM_NOTIFY && r) {
    UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    r->notices.push_back(code);
    // A nonzero result for PSN_KILLACTIVE keeps the page active; for the other notices the result
    // is 0, which accepts an apply.
    LONG_PTR result = code == PSN_KILLACTIVE && r->refuseLeave;
    if (code == PSN_APPLY && IsPageChanged(page)) {
      r->ticked = IsDlgButtonChecked(page, kTick);
      ++r->updates;
      // Clearing the mark keeps a later apply from counting the same change again.
      SendMessageW(GetParent(page), PSM_UNCHANGED, WPARAM(page), 0);
    }
    // A dialog procedure's own return value just says the message was handled. The sheet reads the
    // real answer from DWLP_MSGRESULT, which counts only when TRUE is returned.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
    answer = TRUE;
  }
  LeavePageMessage(page, message);
  return answer;
}

HINSTANCE TestInstance() {
  HMODULE module = nullptr;
  // Finds the module that contains this code, and so its resources, from an address inside it. The
  // reference count is left alone, so there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&TestPageProc), &module);
  return module;
}

PROPSHEETPAGEW Page(HINSTANCE instance, int templateId, DLGPROC proc, void* record, const WCHAR* title,
                    DWORD flags = PSP_USETITLE) {
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof p;
  p.dwFlags = flags;
  p.hInstance = instance;
  p.pszTemplate = MAKEINTRESOURCEW(templateId);
  p.pszTitle = title;
  p.pfnDlgProc = proc;
  // The record travels in lParam, from which AttachPageRecord gets it when the page starts.
  p.lParam = LPARAM(record);
  return p;
}

// Runs the sheet modally and returns once it closes: 1 after OK, 0 after Cancel, -1 if it could
// not be shown.
INT_PTR Show(std::vector<PROPSHEETPAGEW>& pages, const WCHAR* caption = u"Object") {
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // Says that ppsp points to an array of page structures, not to page handles.
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.pszCaption = caption;
  h.nPages = UINT(pages.size());
  h.ppsp = pages.data();
  return ShowPropertySheet(&h);
}

// Clicks in screen coordinates. A negative offset means the middle on that axis: a window from 10
// to 30 is clicked at 20.
void ClickAt(HWND window, int dx = -1, int dy = -1) {
  RECT r;
  GetWindowRect(window, &r);
  qv::user::Click(qv::user::Button::Left, dx < 0 ? (r.left + r.right) / 2 : r.left + dx,
                  dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy);
}

// The screen point of a tab: tabs begin 7 pixels into the client, one after another.
void ClickTab(HWND sheet, int index, int tabWidth) {
  // For index 1 and a width of 40 this gives 7 + 40 + 20 = 67, halfway into the second tab. All
  // tabs are taken to be equally wide.
  POINT p{7 + tabWidth * index + tabWidth / 2, 12};
  ClientToScreen(sheet, &p);
  qv::user::Click(qv::user::Button::Left, p.x, p.y);
}

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override { qv::settings::Override("FontProvider", "synthetic"); }
  void TearDown() override { qv::settings::ClearOverrides(); }
  // The pages below keep pointers to these records, so they are declared first.
  TestRecord a, b;
  // Both pages share one template and procedure and differ by record; just the second offers help.
  std::vector<PROPSHEETPAGEW> pages{
      Page(TestInstance(), kTestTemplate, TestPageProc, &a, u"First"),
      Page(TestInstance(), kTestTemplate, TestPageProc, &b, u"Second", PSP_USETITLE | PSP_HASHELP)};
};

TEST_F(Sheets, OkAppliesTheChangedPagesOnlyAndAnswersOne) {
  // Each flag starts at the opposite of what is expected, so a script step that never runs makes
  // the test fail.
  bool changedSeen = false, applyEnabled = false, applyEnabledBefore = true;
  qv::dialogs::Script script({[&](HWND sheet) { applyEnabledBefore = IsWindowEnabled(GetDlgItem(sheet, ID_PSAPPLY)); },
                              [&](HWND) { ClickAt(GetDlgItem(a.window, kTick)); },
                              [&](HWND sheet) {
                                changedSeen = IsPageChanged(a.window) && !IsPageChanged(b.window);
                                applyEnabled = IsWindowEnabled(GetDlgItem(sheet, ID_PSAPPLY));
                                ClickAt(GetDlgItem(sheet, IDOK));
                              }});
  EXPECT_EQ(Show(pages), 1);
  EXPECT_FALSE(applyEnabledBefore);  // values set while the pages start do not count as changes
  EXPECT_TRUE(changedSeen);
  EXPECT_TRUE(applyEnabled);
  EXPECT_TRUE(a.ticked);
  EXPECT_EQ(a.updates, 1);
  EXPECT_EQ(b.updates, 0);
  // OK asks the active page to let go before it applies, and an accepted OK sends no reset.
  std::vector<UINT> expected = {PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY};
  EXPECT_EQ(a.notices, expected);
}

TEST_F(Sheets, CancelAppliesNothingAndAnswersZero) {
  qv::dialogs::Script script(
      {[&](HWND) { ClickAt(GetDlgItem(a.window, kTick)); }, [&](HWND sheet) { ClickAt(GetDlgItem(sheet, IDCANCEL)); }});
  EXPECT_EQ(Show(pages), 0);
  EXPECT_FALSE(a.ticked);
  EXPECT_EQ(a.updates, 0);
  // Cancel ends with a reset in place of an apply, so the tick never reaches the record.
  EXPECT_EQ(a.notices.back(), PSN_RESET);
}

TEST_F(Sheets, ApplyKeepsTheSheetOpenAndClearsTheChange) {
  bool applyEnabledAfter = true, stillOpen = false;
  qv::dialogs::Script script({[&](HWND) { ClickAt(GetDlgItem(a.window, kTick)); },
                              [&](HWND sheet) { ClickAt(GetDlgItem(sheet, ID_PSAPPLY)); },
                              [&](HWND sheet) {
                                stillOpen = IsWindowVisible(sheet);
                                applyEnabledAfter = IsWindowEnabled(GetDlgItem(sheet, ID_PSAPPLY));
                                ClickAt(GetDlgItem(sheet, IDCANCEL));
                              }});
  // The closing Cancel still answers 0, yet it does not take back what Apply wrote: the record
  // stays ticked.
  EXPECT_EQ(Show(pages), 0);
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(applyEnabledAfter);
  EXPECT_TRUE(a.ticked);
  EXPECT_EQ(a.updates, 1);
}

TEST_F(Sheets, TabsSwitchPagesAndHelpFollowsThePage) {
  bool helpOnFirst = true, helpOnSecond = false, secondShown = false, firstHidden = false;
  int tabWidth = 0;
  qv::dialogs::Script script({[&](HWND sheet) {
                                helpOnFirst = IsWindowEnabled(GetDlgItem(sheet, IDHELP));
                                HDC dc = GetDC(sheet);
                                // The text has to be measured in the sheet's own font, or the
                                // computed tab position would be off. The previous font goes back
                                // before the context is released.
                                HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(sheet, WM_GETFONT, 0, 0)));
                                SIZE s{};
                                GetTextExtentPoint32W(dc, u"First", 5, &s);
                                SelectObject(dc, old);
                                ReleaseDC(sheet, dc);
                                // A tab is its text plus 12 pixels. Text 30 wide gives 42, so the
                                // click lands at 7 + 42 + 21 = 70, inside the second tab.
                                tabWidth = int(s.cx) + 12;
                                ClickTab(sheet, 1, tabWidth);
                              },
                              [&](HWND sheet) {
                                secondShown = IsWindowVisible(b.window);
                                firstHidden = !IsWindowVisible(a.window);
                                helpOnSecond = IsWindowEnabled(GetDlgItem(sheet, IDHELP));
                                ClickAt(GetDlgItem(sheet, IDHELP));
                              }});
  Show(pages);
  EXPECT_FALSE(helpOnFirst);
  EXPECT_TRUE(helpOnSecond);
  EXPECT_TRUE(secondShown);
  EXPECT_TRUE(firstHidden);
  EXPECT_EQ(a.notices[1], PSN_KILLACTIVE);
  // Guards the indexed reads below when the second page received too few notices.
  ASSERT_GE(b.notices.size(), 2u);
  EXPECT_EQ(b.notices[0], PSN_SETACTIVE);
  EXPECT_EQ(b.notices[1], PSN_HELP);
}

TEST_F(Sheets, APageThatRefusesToLetGoKeepsTheSheetOnIt) {
  // OK first asks the page to let go; the refusal stops it before any apply, so the ticked box
  // leaves updates at 0.
  a.refuseLeave = true;
  bool openAfterOk = false;
  qv::dialogs::Script script({[&](HWND) { ClickAt(GetDlgItem(a.window, kTick)); },
                              [&](HWND sheet) { ClickAt(GetDlgItem(sheet, IDOK)); },
                              [&](HWND sheet) {
                                openAfterOk = IsWindowVisible(sheet) && IsWindowVisible(a.window);
                                ClickAt(GetDlgItem(sheet, IDCANCEL));
                              }});
  EXPECT_EQ(Show(pages), 0);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(a.updates, 0);
}

TEST_F(Sheets, AHeaderWithoutPagesIsRefused) {
  std::vector<PROPSHEETPAGEW> none;
  EXPECT_EQ(Show(none), -1);
  // No resource has this template number, so the page cannot be built and the sheet fails as it
  // does with no pages.
  std::vector<PROPSHEETPAGEW> missing{Page(TestInstance(), 7999, TestPageProc, &a, u"Gone")};
  EXPECT_EQ(Show(missing), -1);
}

// ---- the shared pages

struct FontPageFixture : Sheets {
  // The record points to this font, so an accepted page writes straight into it.
  LOGFONTW font{};
  FontPageRecord record{};
  int updates = 0;
  // The callback is a plain function, so it gets back to the fixture through sheetRecord, which
  // SetUp sets to this object.
  static int WINAPI Update(FontPageRecord* r) {
    ++static_cast<FontPageFixture*>(r->sheetRecord)->updates;
    return 1;
  }
  void SetUp() override {
    // Replaces the base fixture's SetUp, which would choose the synthetic provider; the base
    // TearDown still clears the override.
    qv::settings::Override("FontProvider", "freetype");  // real glyphs in the pictures
    font.lfHeight = 10;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = 1;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    // Filled by position, so a change in the order of the record's fields has to be followed here.
    record = FontPageRecord{0, kHostColourWindow, 62, 0x0000FF, &font, nullptr, 0, this, Update};
    // Replaces the two test pages, leaving a and b unused in these tests.
    pages = {Page(GetSharedDialogInstance(), 165, FontPageDlgProc, &record, u"Font")};
  }
  // The shared page keeps its window to itself, so it is found as the sheet's child by its title.
  static HWND PageOf(HWND sheet) { return FindWindowExW(sheet, nullptr, nullptr, u"Font"); }
};

TEST_F(FontPageFixture, ShowsTheRecordAndWritesItBackOnOk) {
  std::u16string shownFace;
  UINT shownSize = 0;
  bool italicShown = false;
  DWORD shownBack = 0;
  qv::dialogs::Script script({[&](HWND sheet) {
                                HWND page = PageOf(sheet);
                                WCHAR face[LF_FACESIZE] = {};
                                GetDlgItemTextW(page, 1001, face, LF_FACESIZE);
                                shownFace = face;
                                shownSize = GetDlgItemInt(page, 1002, nullptr, FALSE);
                                italicShown = IsDlgButtonChecked(page, 1004);
                                // The selection is an index; the colour code is stored as that
                                // item's data.
                                LRESULT at = SendDlgItemMessageW(page, 1008, CB_GETCURSEL, 0, 0);
                                shownBack = DWORD(SendDlgItemMessageW(page, 1008, CB_GETITEMDATA, at, 0));
                                // This click turns bold on, and the size becomes 14. Both show up
                                // in the font after OK, while the untouched italic stays 1.
                                ClickAt(GetDlgItem(page, 1003));
                                SetDlgItemTextW(page, 1002, u"14");
                              },
                              [&](HWND sheet) {
                                // The picture is taken before the click on OK, while the sheet is
                                // still on screen.
                                std::string path = (qv::test::OutputFolder() / "sheet_font_page.png").string();
                                EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, path));
                                ClickAt(GetDlgItem(sheet, IDOK));
                              }});
  EXPECT_EQ(Show(pages), 1);
  EXPECT_EQ(shownFace, u"Tahoma");
  EXPECT_EQ(shownSize, 10u);
  EXPECT_TRUE(italicShown);
  EXPECT_EQ(shownBack, kHostColourWindow);
  EXPECT_EQ(font.lfHeight, 14);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(record.textColor, 0x0000FFu);
  EXPECT_EQ(updates, 1);
}

TEST_F(FontPageFixture, ASizeOfNoPointsKeepsThePageAndCancelKeepsTheRecord) {
  bool stayed = false;
  // A size of 0 is refused when OK is pressed, so the sheet stays open until Cancel, with the
  // height still 10 and no update call.
  qv::dialogs::Script script({[&](HWND sheet) { SetDlgItemTextW(PageOf(sheet), 1002, u"0"); },
                              [&](HWND sheet) { ClickAt(GetDlgItem(sheet, IDOK)); },
                              [&](HWND sheet) {
                                stayed = IsWindowVisible(sheet);
                                ClickAt(GetDlgItem(sheet, IDCANCEL));
                              }});
  EXPECT_EQ(Show(pages), 0);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(font.lfHeight, 10);
  EXPECT_EQ(updates, 0);
}

struct PointerPageFixture : Sheets {
  // The picture of the page needs real glyphs, as for the font page.
  void SetUp() override { qv::settings::Override("FontProvider", "freetype"); }
  PointerPageRecord record{};
  int updates = 0;
  static int WINAPI Update(PointerPageRecord* r) {
    ++static_cast<PointerPageFixture*>(r->sheetRecord)->updates;
    return 1;
  }
};

TEST_F(PointerPageFixture, ATypedNameIsTrimmedIntoTheRecord) {
  std::u16string start = u"CROSS!";
  // Copies no terminator; the zero-initialised record provides it.
  std::copy(start.begin(), start.end(), record.pointerName);
  record.reserved4 = 4;
  record.sheetRecord = this;
  record.update = Update;
  pages = {Page(GetSharedDialogInstance(), 166, PointerPageDlgProc, &record, u"Pointer")};
  std::u16string shown;
  qv::dialogs::Script script({[&](HWND sheet) {
                                HWND page = FindWindowExW(sheet, nullptr, nullptr, u"Pointer");
                                WCHAR text[260] = {};
                                GetDlgItemTextW(page, 1101, text, 260);
                                shown = text;
                                // Blanks on both sides are dropped on the way into the record, so
                                // "HAND!" is stored.
                                SetDlgItemTextW(page, 1101, u"  HAND!  ");
                              },
                              [&](HWND sheet) {
                                std::string path = (qv::test::OutputFolder() / "sheet_pointer_page.png").string();
                                EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, path));
                                ClickAt(GetDlgItem(sheet, IDOK));
                              }});
  EXPECT_EQ(Show(pages), 1);
  EXPECT_EQ(shown, u"CROSS!");
  EXPECT_EQ(std::u16string(record.pointerName), u"HAND!");
  EXPECT_EQ(updates, 1);
}

// ---- helpers

TEST(DialogHelpers, NumbersTakeTheProfilesSeparatorAndNamesLoseTheirBlanks) {
  struct Case {
    const WCHAR* separator;
    std::u16string in, out;
  };
  // The profile's separator becomes a point and blanks go even inside the number: "- 0 , 25" turns
  // into "-0.25". With a point as separator, the comma in "1,5" is left as it is.
  const Case numbers[] = {{u".", u" 1.5 ", u"1.5"},
                          {u",", u"1,5", u"1.5"},
                          {u",", u"- 0 , 25", u"-0.25"},
                          {u".", u"1,5", u"1,5"},
                          {u".", u"", u""}};
  qv::test::TempFolder folder;
  // Sends the profile writes below to a file in the temporary folder.
  qv::settings::Override("ProfileFile", folder.At("win.ini"));
  for (const Case& c : numbers) {
    WriteProfileStringW(u"intl", u"sDecimal", c.separator);
    std::u16string text = c.in;
    NormalizeNumberText(text.data());
    // The text is edited in place and may get shorter while the string keeps its size, so the
    // comparison stops at the terminator.
    EXPECT_EQ(std::u16string(text.c_str()), c.out) << std::string(c.in.begin(), c.in.end());
  }
  qv::settings::ClearOverrides();
  // Blanks and tabs go at the ends alone: "my name" keeps its inner space, and a name of blanks
  // becomes empty.
  const std::pair<std::u16string, std::u16string> names[] = {
      {u"  ARROW!  ", u"ARROW!"}, {u"\tmy name\t", u"my name"}, {u"   ", u""}, {u"x", u"x"}};
  for (const auto& [in, out] : names) {
    std::u16string text = in;
    NormalizeNameText(text.data());
    EXPECT_EQ(std::u16string(text.c_str()), out);
  }
}

TEST(DialogHelpers, ValuesScaleWithTheWindowsDpi) {
  HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  UINT dpi = GetWindowDpi(window);
  EXPECT_EQ(dpi, GetDpiForWindow(window));
  // Values are meant for 96 DPI and the division drops the fraction: at 120 DPI, 75 becomes 9000 /
  // 96 = 93.
  EXPECT_EQ(ScaleForWindowDpi(window, 75), int(75 * dpi / 96));
  EXPECT_EQ(FnScaleValueForDpi(window, 45), int(45 * dpi / 96));
  EXPECT_EQ(GetWindowDpi(nullptr), 96u);  // no window: the layout's own DPI
  DestroyWindow(window);
}

TEST(DialogHelpers, ColourListsSelectTheCodeAndAddAnUnknownOne) {
  qv::settings::Override("FontProvider", "synthetic");
  HWND list = CreateWindowExW(0, u"ComboBox", u"", WS_POPUP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 0, 100, 200,
                              nullptr, nullptr, nullptr, nullptr);
  struct Case {
    DWORD code;
    LRESULT count;
    bool first;
  };
  // The list has 21 standing entries. A code among them is selected in place; any other is added
  // at the front, making 22.
  const Case cases[] = {{0xFF0000, 21, false},
                        {kHostColourTransparent, 21, false},
                        {kHostColourButtonFace, 21, false},
                        {0x123456, 22, true},
                        {kHostColourSystem + 5, 22, true}};
  for (const Case& c : cases) {
    // The same list is filled again for every case. Two unknown codes in a row both give 22, so
    // each fill starts from an empty list.
    ASSERT_TRUE(FillColourList(nullptr, list, c.code, 0));
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), c.count) << c.code;
    LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
    EXPECT_EQ(DWORD(SendMessageW(list, CB_GETITEMDATA, at, 0)), c.code);
    EXPECT_EQ(at == 0, c.first) << c.code;
  }
  EXPECT_FALSE(FillColourList(nullptr, nullptr, 0, 0));
  DestroyWindow(list);
  // A plain colour passes through unchanged, while host codes are looked up as system colours.
  EXPECT_EQ(HostColourValue(0x00123456), 0x123456u);
  EXPECT_EQ(HostColourValue(kHostColourWindow), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(HostColourValue(kHostColourSystem + COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
  qv::settings::ClearOverrides();
}

TEST(DialogHelpers, AColourItemIsMeasuredForTheDpiAndDrawnAsItsColour) {
  HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MEASUREITEMSTRUCT measure{};
  MeasureColourItem(window, &measure);
  EXPECT_EQ(int(measure.itemHeight), ScaleForWindowDpi(window, 20));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context because a new memory context holds a monochrome bitmap, and one
  // compatible with that could not show the colour.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.hDC = dc;
  item.rcItem = RECT{0, 0, 40, 20};
  item.itemData = 0x00FF00;
  DrawColourItem(&item);
  // The middle of the 40 by 20 item is read, well away from any edge drawing.
  EXPECT_EQ(GetPixel(dc, 20, 10), 0x00FF00u);
  // The bitmap must be out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyWindow(window);
}

}  // namespace
