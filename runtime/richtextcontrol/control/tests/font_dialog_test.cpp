// The Replace Font dialog run by the dialog script as a person would use it, over the synthetic
// fonts and the stand-in printer.
#include "control_fixture.h"

#include "dialog_templates.h"
#include "font_dialog.h"
#include "later_targets.h"
#include "library.h"

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;
using qv::dialogs::Step;

// The value is rounded to the nearest quarter: 10,12 is 40.48 quarters and gives 40, 10,13 is
// 40.52 and gives 41. The range is checked after rounding: 126,88 becomes 508 quarters, which is
// 127 points, and is refused with 0 like empty, zero and negative input. Other characters are
// passed over, so "1x2" reads as 12 points, 48 quarters.
TEST(QuarterPointText, ReadsPointsAndHundredthsRoundedToQuarters) {
  qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  struct Case {
    const char16_t* text;
    int quarterPoints;
  } cases[] = {{u"10", 40},    {u"10,5", 42},  {u"10,12", 40}, {u"10,13", 41},   {u"10,37", 41},
               {u"10,38", 42}, {u"10,87", 43}, {u"10,88", 44}, {u"126,75", 507}, {u"126,88", 0},
               {u"127", 0},    {u"0", 0},      {u"", 0},       {u"-10", 0},      {u"1x2", 48}};
  for (const Case& c : cases)
    EXPECT_EQ(ReadQuarterPoints(c.text), c.quarterPoints)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).c_str();
  // Overrides are shared by the whole process, so they are cleared for the tests that follow.
  qv::settings::ClearOverrides();
}

// Whole points have no decimals and other sizes have two, so 42 quarters are written as "10,50",
// not "10,5".
TEST(QuarterPointText, WritesWholePointsOrHundredths) {
  qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  EXPECT_EQ(FormatQuarterPoints(40), u"10");
  EXPECT_EQ(FormatQuarterPoints(41), u"10,25");
  EXPECT_EQ(FormatQuarterPoints(42), u"10,50");
  EXPECT_EQ(FormatQuarterPoints(43), u"10,75");
  qv::settings::ClearOverrides();
}

std::u16string Text(HWND dialog, int item) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, item, text, 64);
  return text;
}

// Runs the dialog on a record that the test fills in, with the language fixed and the profile
// setting pointed at a win.ini in a temporary folder. The results are then read from the record
// and from what the steps noted.
class FontDialogTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    LoadLibraryState();
    qv::settings::Override("ProfileFile", profile);
    qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  }
  void TearDown() override {
    UnloadLibraryState();
    ControlFixture::TearDown();
  }
  // The size is in quarter points, 288 to the inch, and the height is in pixels at 96 to the inch:
  // 48 quarters, 12 points, give -16. A negative lfHeight asks for the character height without
  // the internal leading. The copy brings no terminator; the zeroed record supplies it, so the
  // face must be shorter than LF_FACESIZE.
  static FontDialogRecord Record(const char16_t* face, WORD size, COLORREF colour) {
    FontDialogRecord r{};
    r.format.size = size;
    r.format.font.lfHeight = -MulDiv(size, 96, 288);
    r.format.font.lfWeight = FW_NORMAL;
    r.format.colour = colour;
    std::char_traits<char16_t>::copy(r.format.font.lfFaceName, face, std::char_traits<char16_t>::length(face));
    return r;
  }
  // The dialog is modal and the Script lives until it has closed. Steps may therefore capture the
  // caller's locals by reference.
  INT_PTR Run(FontDialogRecord& r, std::vector<Step> steps) {
    Script script(std::move(steps));
    return RunReplaceFontDialog(parent, &r);
  }
  static Step Press(WORD id) {
    return [id](HWND dialog) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    };
  }
  static Step TypeSize(std::u16string text) {
    return [text](HWND dialog) {
      SetDlgItemTextW(dialog, kFontSize, text.c_str());
      // Clearing the list selection also empties the edit field, so the text is set once more
      // afterwards. The CBN_EDITCHANGE that typing would cause is then sent by hand.
      SendDlgItemMessageW(dialog, kFontSize, CB_SETCURSEL, WPARAM(-1), 0);
      SetDlgItemTextW(dialog, kFontSize, text.c_str());
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFontSize, CBN_EDITCHANGE), LPARAM(GetDlgItem(dialog, kFontSize)));
    };
  }
  qv::test::TempFolder profileFolder{"richpane-font-dialog"};
  // Declared after the folder because it is built from it, and members are initialised in the
  // order of their declaration.
  std::string profile = profileFolder.At("win.ini");
};

TEST_F(FontDialogTest, OpensWithTheRecordsFormatAndOwnsNothingAfterwards) {
  FontDialogRecord r = Record(u"Arial", 48, 0xFF0000);
  r.format.font.lfWeight = FW_BOLD;
  r.format.font.lfUnderline = 1;
  std::u16string face, size;
  // Each flag starts as the opposite of what is expected, so a step that never ran cannot pass.
  bool bold = false, italic = true, underline = false;
  LRESULT swatch = -1;
  INT_PTR result = Run(r, {[&](HWND dialog) {
                         face = Text(dialog, kFontFace);
                         size = Text(dialog, kFontSize);
                         bold = IsDlgButtonChecked(dialog, kFontBold);
                         italic = IsDlgButtonChecked(dialog, kFontItalic);
                         underline = IsDlgButtonChecked(dialog, kFontUnderline);
                         swatch = SendDlgItemMessageW(dialog, kFontColours, LB_GETCURSEL, 0, 0);
                         WritePng(dialog, "font_dialog.png");
                         // Posted, not sent: the step finishes before the dialog handles the
                         // command and ends.
                         PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                       }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(face, u"Arial");
  EXPECT_EQ(size, u"12");
  EXPECT_TRUE(bold);
  EXPECT_FALSE(italic);
  EXPECT_TRUE(underline);
  EXPECT_EQ(swatch, 8) << "0xFF0000 is the ninth swatch";
  // Lists, edit font and icons belong to one run of the dialog. Null afterwards means that the
  // record carries no stale handle into the next run.
  EXPECT_EQ(r.lists, nullptr);
  EXPECT_EQ(r.editFont, nullptr);
  for (HBITMAP icon : r.icons) EXPECT_EQ(icon, nullptr);
}

TEST_F(FontDialogTest, StyleBoxesFlipTheFormatAndOkKeepsIt) {
  FontDialogRecord r = Record(u"Arial", 40, 0);
  // Strikeout is pressed twice and ends where it began, which shows that a press flips the format
  // and does not just switch it on.
  INT_PTR result = Run(r, {Press(kFontBold), Press(kFontItalic), Press(kFontStrikeout), Press(kFontStrikeout),
                           [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(r.format.font.lfWeight, FW_BOLD);
  EXPECT_EQ(r.format.font.lfItalic, 1);
  EXPECT_EQ(r.format.font.lfStrikeOut, 0);
  EXPECT_EQ(r.format.font.lfUnderline, 0);

  // The copy starts bold, so a single press on Bold has to switch it off.
  FontDialogRecord again = r;
  Run(again, {Press(kFontBold), [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); }});
  EXPECT_EQ(again.format.font.lfWeight, FW_NORMAL) << "a checked Bold goes back to 400";
}

TEST_F(FontDialogTest, TypedSizesAreTakenAndRefusedSilently) {
  FontDialogRecord r = Record(u"Arial", 40, 0);
  WORD afterTyping = 0;
  std::u16string rewritten;
  INT_PTR result = Run(r, {TypeSize(u"10,5"),
                           [&](HWND dialog) {
                             // The dialog keeps the record's address in a window property. Reading
                             // it here shows that the size is taken while typing, before the field
                             // loses the focus.
                             afterTyping = static_cast<FontDialogRecord*>(GetPropW(dialog, u"LOPARAM"))->format.size;
                             // Leaving the field writes the accepted size back in its standard
                             // form: 10,5 is 42 quarters and becomes "10,50".
                             SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFontSize, CBN_KILLFOCUS), 0);
                             rewritten = Text(dialog, kFontSize);
                           },
                           TypeSize(u"127"), [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(afterTyping, 42);
  EXPECT_EQ(rewritten, u"10,50");
  EXPECT_EQ(r.format.size, 42) << "127 points changed nothing";
  EXPECT_NE(r.format.font.lfHeight, 0);
}

TEST_F(FontDialogTest, ChosenSwatchColoursTheFormatAndTheSampleIsOnWhite) {
  FontDialogRecord r = Record(u"Arial", 40, 0);
  COLORREF inside = 0;
  // LB_SETCURSEL sends no LBN_SELCHANGE to the dialog, so the colour has to reach the format
  // without that notification.
  Run(r, {[](HWND dialog) { SendDlgItemMessageW(dialog, kFontColours, LB_SETCURSEL, 4, 0); },
          [&](HWND dialog) {
            // Paints what is still pending, so that the pixel read below shows the current sample.
            UpdateWindow(dialog);
            RECT box{};
            GetWindowRect(GetDlgItem(dialog, kFontSample), &box);
            // A RECT is passed as two points and goes from screen to dialog coordinates.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
            // Two pixels inside the corner lies past the edge of the sample box and shows its
            // background.
            inside = Pixel(dialog, box.left + 2, box.top + 2);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
          }});
  EXPECT_EQ(r.format.colour, 0x00FF00u);
  EXPECT_EQ(inside, 0xFFFFFFu);
}

TEST_F(FontDialogTest, ScreenFontsEnumeratesTheFacesAgainAndKeepsTheTypedFace) {
  FontDialogRecord r = Record(u"Arial", 40, 0);
  // CB_FINDSTRINGEXACT answers the index of the entry or CB_ERR, which is -1, hence the test for 0
  // or more.
  auto listed = [](HWND dialog, const char16_t* face) {
    return SendDlgItemMessageW(dialog, kFontFace, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(face)) >= 0;
  };
  bool before = true, after = false;
  std::u16string face;
  INT_PTR result = Run(r, {[&](HWND dialog) {
                             before = listed(dialog, u"Line Printer");
                             // The printer gains the face while the dialog is open. The list was
                             // filled before that, so the face can appear only when the Screen
                             // Fonts button has the fonts enumerated again.
                             qv::gdi::SetPrinterDeviceFace(true);
                           },
                           Press(kFontScreenFonts),
                           [&](HWND dialog) {
                             after = listed(dialog, u"Line Printer");
                             face = Text(dialog, kFontFace);
                             PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                           }});
  EXPECT_EQ(result, IDOK);
  // Put back before the checks, so the other tests find the printer without the extra face.
  qv::gdi::SetPrinterDeviceFace(false);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(face, u"Arial");
  EXPECT_EQ(r.screenFonts, 1);
  EXPECT_EQ(std::u16string(r.format.font.lfFaceName), u"Arial");
}

}  // namespace
}  // namespace richpane::control_test
