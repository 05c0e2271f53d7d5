// The Selected Text sheet and the Font page's update on a live container, run by the script.
#include "container_fixture.h"
#include "dialog_templates.h"
#include "property_sheets.h"
#include "test_folders.h"

#include "win32/gdi_test.h"
#include "command_messages.h"

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;

// Fixture with a container that holds some text in a paragraph of alignment 3, the value the sheet
// has to show when it opens and the one a cancelled sheet must leave.
class SelectedTextSheet : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    RtcCreateParams p = Params();
    container = Create(&p);
    ASSERT_TRUE(container);
    TypeText(container, u"some text");
    Engine(container, IWM_SETALIGNMENT, 3);
  }
  void TearDown() override {
    DestroyWindow(container);
    ContainerFixture::TearDown();
  }
  // The pages are child windows of the sheet and are found by title, whatever their class.
  static HWND Page(HWND sheet, const WCHAR* title) { return FindWindowExW(sheet, nullptr, nullptr, title); }
  // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand. Without it
  // the page would not learn of the choice.
  static void Choose(HWND page, int id, WPARAM entry) {
    SendDlgItemMessageW(page, id, CB_SETCURSEL, entry, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(page, id)));
  }
  HWND container = nullptr;
};

TEST_F(SelectedTextSheet, OpensOnTheParagraphsAlignmentAndAppliesTheChosenOne) {
  std::u16string shown;
  {
    // The steps are handed over before the sheet opens and act on it while ShowPropertySheet is
    // still running. The first inspects and changes the page, the second presses OK. The block
    // ends the script's life before the results are checked.
    Script script(
        {[&](HWND sheet) {
           HWND page = Page(sheet, u"Selected Text");
           WCHAR text[32] = {};
           GetDlgItemTextW(page, kAlignmentList, text, 32);
           shown = text;
           EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kAlignmentList)));
           EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, (qv::test::OutputFolder() / "selected_text_sheet.png").string()));
           // The list's order is not the engine's numbering: entry 2 is "Left", which the engine
           // reports as 0, while its 3 was shown as "Justify".
           Choose(page, kAlignmentList, 2);  // "Left"
         },
         [](HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText), 1);
  }
  EXPECT_EQ(shown, u"Justify");
  EXPECT_EQ(Engine(container, IWM_GETALIGNMENT), 0);
}

// A different entry is chosen before cancelling, so an alignment still at 3 shows that the choice
// was dropped and not merely never made.
TEST_F(SelectedTextSheet, CancelLeavesTheAlignment) {
  Script script({[](HWND sheet) { Choose(Page(sheet, u"Selected Text"), kAlignmentList, 0); },
                 [](HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText), 0);
  EXPECT_EQ(Engine(container, IWM_GETALIGNMENT), 3);
}

// Calls the font update directly with hand-made records instead of opening a dialog. Weights 400
// and 401 lie on either side of the bold limit: FW_NORMAL is 400, and only what is above it counts
// as bold. The template id decides whether the colour goes to the control's background or to the
// fields' background.
TEST_F(SelectedTextSheet, TheFontUpdateSetsBoldFromTheWeightAndTheBackgroundByTheSheet) {
  struct Case {
    LONG weight;
    DWORD templateId;
    bool bold;
    UINT colourSetting;
  } cases[] = {{400, kSelectedTextPage, false, RTCGS_BACKCOLOR},
               {401, kSelectedTextPage, true, RTCGS_BACKCOLOR},
               {700, 1003, true, RTCGS_FIELDBACKCOLOR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    // Selects the text so that the new font has something to apply to.
    Engine(container, IWM_SELECTALL);
    PropertySheetRecord sheet{};
    sheet.engineWindow = Record(container)->engineWindow;
    sheet.container = container;
    sheet.templateId = c.templateId;
    sheet.runTime = 1;
    LOGFONTW font{};
    font.lfHeight = 12;
    font.lfWeight = c.weight;
    std::u16string face = u"Tahoma";
    // The copy brings no terminator. The zeroed LOGFONTW supplies it.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    FontPageRecord record{0, 0x00336699, 62, 0x000080, &font, nullptr, 0, &sheet, RTC_UtilPropFontUpdate};
    EXPECT_EQ(RTC_UtilPropFontUpdate(&record), 1);
    EXPECT_EQ(sheet.applied, 1);
    EXPECT_EQ(DWORD(SendMessageW(container, RTCM_GETGENERAL, c.colourSetting, 0)), 0x00336699u);
    // Home gives up the selection and puts the caret at the start of the line, so the format is
    // then asked for at the text just changed.
    Engine(container, WM_KEYDOWN, VK_HOME);
    CharFormat format{};
    Engine(container, IWM_GETSCREENFONTDESC, 0xFFFF, LPARAM(&format));
    EXPECT_EQ(format.font.lfWeight > FW_NORMAL, c.bold);
    EXPECT_EQ(format.size, 48);
  }
}

// A picture at the caret, as the engine reports it; what the sheet sets.
struct PictureEngine {
  std::vector<std::pair<UINT, LPARAM>> sets;
};
// One shared instance, since the window procedure below has no other way to reach the test's data.
// It therefore has to be reset before each test.
PictureEngine& Picture() {
  static PictureEngine engine;
  return engine;
}
LRESULT CALLBACK PictureEngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case IWM_GETPICTURESIZEMODE: return 0;
    case IWM_GETPICTURESIZE: return MAKELONG(300, 200);
    case IWM_GETPICTUREOFFSET: return MAKELONG(10, 20);
    // The size mode arrives in wParam, while offset and size arrive packed in lParam. Both are
    // logged as one LPARAM so that the expected list can hold all three.
    case IWM_SETPICTURESIZEMODE: Picture().sets.push_back({message, LPARAM(wParam)}); return 0;
    case IWM_SETPICTUREOFFSET:
    case IWM_SETPICTURESIZE: Picture().sets.push_back({message, lParam}); return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class PictureSheet : public SelectedTextSheet {
 protected:
  void SetUp() override {
    SelectedTextSheet::SetUp();
    Picture() = PictureEngine{};
    Register(u"PictureEngine", PictureEngineProc, 0, 0);
    fake = CreateWindowExW(0, u"PictureEngine", u"", WS_CHILD, 0, 0, 1, 1, container, nullptr, nullptr, nullptr);
    real = Record(container)->engineWindow;
    Record(container)->engineWindow = fake;
  }
  void TearDown() override {
    // The real engine goes back before the container is destroyed, so that the container's
    // teardown finds its own window in the record.
    Record(container)->engineWindow = real;
    DestroyWindow(fake);
    // A class can be unregistered only once its windows are gone, hence after DestroyWindow.
    UnregisterClassW(u"PictureEngine", nullptr);
    SelectedTextSheet::TearDown();
  }
  HWND fake = nullptr, real = nullptr;
};

TEST_F(PictureSheet, OpensWithAllEditsEnabledAndAppliesTheOptionThenOffsetAndSize) {
  // The last flag starts as true, the failing value, so the test cannot pass if the script step
  // never ran.
  bool allEnabled = false, originalChecked = false, sizeDisabledAfterClick = true;
  UINT shownWidth = 0;
  Script script(
      {[&](HWND sheet) {
         HWND page = Page(sheet, u"Bitmap");
         originalChecked = IsDlgButtonChecked(page, kOriginalSize);
         allEnabled = IsWindowEnabled(GetDlgItem(page, kPictureWidth)) && IsWindowEnabled(GetDlgItem(page, kPictureX));
         shownWidth = GetDlgItemInt(page, kPictureWidth, nullptr, FALSE);
         EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, (qv::test::OutputFolder() / "picture_sheet.png").string()));
         // CheckRadioButton only moves the mark and sends no notification, so the click is sent
         // separately for the page to react to.
         CheckRadioButton(page, kOriginalSize, kResizableRatio, kResizable);
         SendMessageW(page, WM_COMMAND, MAKEWPARAM(kResizable, BN_CLICKED), LPARAM(GetDlgItem(page, kResizable)));
         sizeDisabledAfterClick = !IsWindowEnabled(GetDlgItem(page, kPictureWidth));
         SetDlgItemTextW(page, kPictureWidth, u"450");
       },
       [](HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDOK, 0); }});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kPicture), 1);
  EXPECT_TRUE(originalChecked);
  EXPECT_TRUE(allEnabled);
  EXPECT_EQ(shownWidth, 300u);
  EXPECT_FALSE(sizeDisabledAfterClick);
  // The order matters as well: mode, offset, size. The offset was not edited and comes back as 10
  // and 20. Of the size only the width was changed, so 300 by 200 becomes 450 by 200.
  std::vector<std::pair<UINT, LPARAM>> expected = {
      {IWM_SETPICTURESIZEMODE, 1}, {IWM_SETPICTUREOFFSET, MAKELONG(10, 20)}, {IWM_SETPICTURESIZE, MAKELONG(450, 200)}};
  EXPECT_EQ(Picture().sets, expected);
}

TEST_F(PictureSheet, CancelSendsNothing) {
  // Changes a field first, so that there is an edit for Cancel to discard.
  Script script({[](HWND sheet) { SetDlgItemTextW(Page(sheet, u"Bitmap"), kPictureWidth, u"1"); },
                 [](HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kPicture), 0);
  EXPECT_TRUE(Picture().sets.empty());
}

}  // namespace
}  // namespace richpane::control_test
