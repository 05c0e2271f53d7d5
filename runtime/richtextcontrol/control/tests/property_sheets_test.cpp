// The Selected Text sheet and the Font page's update on a live container, run by the script.
#include "container_fixture.h"
#include "dialog_templates.h"
#include "property_sheets.h"
#include "test_folders.h"

#include "win32/gdi_test.h"

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;

constexpr UINT kGetGeneral = 3071, kBackColour = 3082, kFieldBackColour = 3083;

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
  static HWND Page(HWND sheet, const WCHAR* title) { return FindWindowExW(sheet, nullptr, nullptr, title); }
  static void Choose(HWND page, int id, WPARAM entry) {
    SendDlgItemMessageW(page, id, CB_SETCURSEL, entry, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(page, id)));
  }
  HWND container = nullptr;
};

TEST_F(SelectedTextSheet, OpensOnTheParagraphsAlignmentAndAppliesTheChosenOne) {
  std::u16string shown;
  {
    Script script({[&](HWND sheet) {
                     HWND page = Page(sheet, u"Selected Text");
                     WCHAR text[32] = {};
                     GetDlgItemTextW(page, kAlignmentList, text, 32);
                     shown = text;
                     EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kAlignmentList)));
                     EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, (qv::test::OutputFolder() / "selected_text_sheet.png").string()));
                     Choose(page, kAlignmentList, 2);  // "Left"
                   },
                   [](HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText), 1);
  }
  EXPECT_EQ(shown, u"Justify");
  EXPECT_EQ(Engine(container, IWM_GETALIGNMENT), 0);
}

TEST_F(SelectedTextSheet, CancelLeavesTheAlignment) {
  Script script({[](HWND sheet) { Choose(Page(sheet, u"Selected Text"), kAlignmentList, 0); },
                 [](HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText), 0);
  EXPECT_EQ(Engine(container, IWM_GETALIGNMENT), 3);
}

TEST_F(SelectedTextSheet, TheFontUpdateSetsBoldFromTheWeightAndTheBackgroundByTheSheet) {
  struct Case {
    LONG weight;
    DWORD templateId;
    bool bold;
    UINT colourSetting;
  } cases[] = {{400, kSelectedTextPage, false, kBackColour}, {401, kSelectedTextPage, true, kBackColour},
               {700, 1003, true, kFieldBackColour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    Engine(container, IWM_SELECTALL);
    PropertySheetRecord sheet{};
    sheet.engineWindow = Record(container)->engineWindow;
    sheet.container = container;
    sheet.templateId = c.templateId;
    LOGFONTW font{};
    font.lfHeight = 12;
    font.lfWeight = c.weight;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    FontPageRecord record{0, 0x00336699, 62, 0x000080, &font, nullptr, 0, &sheet, RTC_UtilPropFontUpdate};
    EXPECT_EQ(RTC_UtilPropFontUpdate(&record), 1);
    EXPECT_EQ(sheet.applied, 1);
    EXPECT_EQ(DWORD(SendMessageW(container, kGetGeneral, c.colourSetting, 0)), 0x00336699u);
    Engine(container, WM_KEYDOWN, VK_HOME);
    CharFormat format{};
    Engine(container, IWM_GETSCREENFONTDESC, 0xFFFF, LPARAM(&format));
    EXPECT_EQ(format.font.lfWeight > FW_NORMAL, c.bold);
    EXPECT_EQ(format.size, 48);
  }
}

}  // namespace
}  // namespace richpane::control_test
