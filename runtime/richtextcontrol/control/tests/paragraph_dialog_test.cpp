// The Paragraph dialog over a stand-in engine window that answers what the dialog reads and
// records what it is sent, run by the dialog script as a person would use it.
#include "control_fixture.h"

#include "dialog_measures.h"
#include "dialog_templates.h"
#include "layout/engine_message_ids.h"
#include "later_targets.h"
#include "library.h"
#include "paragraph_attributes.h"
#include "paragraph_dialog.h"

#include <map>

namespace richpane::control_test {
namespace {

using namespace engine_ids;
using qv::dialogs::Script;
using qv::dialogs::Step;

// lParam is left out because it can be an address that differs between runs; the tab table it
// points to is copied into tableSent.
struct Sent {
  UINT message;
  WPARAM wParam;
  bool operator==(const Sent&) const = default;
};
// GoogleTest finds this overload through the argument's namespace and uses it to print readable
// pairs when two lists differ.
void PrintTo(const Sent& s, std::ostream* out) { *out << "{" << s.message << ", " << s.wParam << "}"; }

// What the stand-in engine answers and what it was sent.
struct FakeEngine {
  // Positions are thousandths of the unit shown in the dialog, so 500 appears as "0,500".
  WORD width = 9000, standardTab = 500;
  LRESULT alignment = 0, spacing = 0, wordWrap = 1;
  std::vector<TabEntry> tabs;
  std::vector<Sent> sent;
  std::vector<TabEntry> tableSent;
  // -1 means that no table has arrived, as distinct from 0, a table without entries.
  int tableCount = -1;
};
// The window procedure is a free function, so it reaches the test's data through this one object,
// which SetUp resets.
FakeEngine& Engine() {
  static FakeEngine engine;
  return engine;
}

// The block holds the number of entries in its first byte, followed by the entries. Its handle
// goes to the asker through slot, and nothing here keeps or frees it.
LRESULT AnswerTabs(LPARAM slot) {
  const auto& tabs = Engine().tabs;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, AttributesSize(tabs.size()));
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  bytes[0] = BYTE(tabs.size());
  for (size_t i = 0; i < tabs.size(); ++i) SetTabEntry(bytes, i, tabs[i]);
  GlobalUnlock(block);
  *reinterpret_cast<HGLOBAL*>(slot) = block;
  return 1;
}

// Copies the entries while the message is being handled, so the checks do not depend on the
// sender's memory. A later table replaces an earlier one.
void TakeTable(LPARAM table) {
  auto* bytes = reinterpret_cast<const BYTE*>(table);
  Engine().tableCount = bytes[0];
  Engine().tableSent.clear();
  for (size_t i = 0; i < bytes[0]; ++i) Engine().tableSent.push_back(TabEntryAt(bytes, i));
}

LRESULT CALLBACK FakeEngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FakeEngine& e = Engine();
  // WM_SETREDRAW is named because its number lies below WM_USER. Recording comes before the
  // answer, so queries and changes appear in the order they arrived.
  if (message == WM_SETREDRAW || message >= WM_USER) e.sent.push_back({message, wParam});
  switch (message) {
    // The low word is the text width, from which the right indent is measured.
    case IWM_GETTEXTSIZE: return LRESULT(DWORD(7000) << 16 | e.width);
    case IWM_GETSTANDARDTAB: return e.standardTab;
    case IWM_GETALIGNMENT: return e.alignment;
    case IWM_GETSPACING: return e.spacing;
    case IWM_GETWORDWRAP: return e.wordWrap;
    case IWM_GETPARAGRAPHTABS: return AnswerTabs(lParam);
    case IWM_SETPARAGRAPHTABS: TakeTable(lParam); break;
    case IWM_SETSTANDARDTAB: e.standardTab = WORD(wParam); break;
  }
  // Engine messages without an answer above, such as the other setters, are recorded and end here
  // with 0.
  if (message >= WM_USER) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

std::u16string Text(HWND dialog, int item) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, item, text, 64);
  return text;
}

class ParagraphDialogTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    LoadLibraryState();
    // Resetting before the window exists means that the test starts with an empty record and
    // default answers.
    Engine() = FakeEngine{};
    Register(u"FakeEngine", FakeEngineProc, 0, 0, nullptr);
    engine = CreateWindowExW(0, u"FakeEngine", u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    qv::settings::Override("ProfileFile", profile);
    qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  }
  void TearDown() override {
    DestroyWindow(engine);
    UnregisterClassW(u"FakeEngine", nullptr);
    UnloadLibraryState();
    ControlFixture::TearDown();
  }
  // The script must exist before the dialog runs, since its steps act while RunParagraphDialog is
  // still busy. The step lists in these tests end with OK or Cancel, which closes the dialog and
  // lets the call return.
  INT_PTR Run(std::vector<Step> steps) {
    Script script(std::move(steps));
    return RunParagraphDialog(parent, engine);
  }
  // Sends the button's command straight to the dialog, so it also gets through when the button is
  // disabled. It does not change a radio button's check; Click does that.
  static Step Press(WORD id) {
    return [id](HWND dialog) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    };
  }
  // A mouse click lets a radio button update its own check and its group. The point is 6 pixels in
  // from the left edge, halfway down.
  static Step Click(WORD id) {
    return [id](HWND dialog) {
      RECT r;
      GetWindowRect(GetDlgItem(dialog, id), &r);
      qv::user::Click(qv::user::Button::Left, r.left + 6, (r.top + r.bottom) / 2);
    };
  }
  static Step Type(WORD id, std::u16string text) {
    return [id, text](HWND dialog) { SetDlgItemTextW(dialog, id, text.c_str()); };
  }
  static int Count(HWND dialog) { return int(SendDlgItemMessageW(dialog, kTabBox, CB_GETCOUNT, 0, 0)); }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
  HWND engine = nullptr;
  qv::test::TempFolder profileFolder{"richpane-paragraph"};
  // Must be declared after profileFolder, because members are initialised in declaration order and
  // this one uses the folder.
  std::string profile = profileFolder.At("win.ini");
};

TEST_F(ParagraphDialogTest, OpensWithTheCaretParagraphsIndentsAndTabs) {
  // Indents and tabs share one list. The first line is shown relative to the left indent, 1500 -
  // 1000 = 500, and the right indent relative to the width, 9000 - 8500 = 500. The two real tabs
  // make up the rows.
  Engine().tabs = {{0, 3000, kTabRight, {}},
                   {0, 1500, kIndentFirst, {}},
                   {0, 1000, kIndentLeft, {}},
                   {0, 9000 - 500, kIndentRight, {}},
                   {0, 2000, kTabCentred, {}}};
  Engine().alignment = 3;
  Engine().spacing = 1;
  qv::settings::Override("FontProvider", "freetype");  // real glyphs in the picture
  std::map<int, std::u16string> shown;
  // The starting values are the opposite of what is expected, so the checks fail if the step does
  // not run.
  bool checks[4] = {}, deleteAll = false, add = true, del = true;
  int rows = 0;
  INT_PTR result = Run({[&](HWND dialog) {
    for (int id : {kParaLeft, kParaRight, kParaFirstLine, kStandardTab}) shown[id] = Text(dialog, id);
    checks[0] = IsDlgButtonChecked(dialog, kAlignJustify);
    checks[1] = IsDlgButtonChecked(dialog, kSpacingOneAndHalf);
    checks[2] = IsDlgButtonChecked(dialog, kTabTypeLeft);
    rows = Count(dialog);
    deleteAll = Enabled(dialog, kTabDeleteAll);
    add = Enabled(dialog, kTabAdd);
    del = Enabled(dialog, kTabDelete);
    WritePng(dialog, "paragraph_dialog.png");
    // Posted, not sent, so that the step returns before the dialog handles Cancel.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(shown[kParaLeft], u"1,000");
  EXPECT_EQ(shown[kParaFirstLine], u"0,500");
  EXPECT_EQ(shown[kParaRight], u"0,500");
  EXPECT_EQ(shown[kStandardTab], u"0,500");
  EXPECT_TRUE(checks[0] && checks[1] && checks[2]);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(deleteAll);
  EXPECT_FALSE(add);
  EXPECT_FALSE(del);
  EXPECT_EQ(Engine().tableCount, -1);
}

TEST_F(ParagraphDialogTest, OkSendsTheSettingsInOrderAndTheTableWithTheIndents) {
  Engine().tabs = {
      {0, 1000, kIndentLeft, {}}, {0, 1000, kIndentFirst, {}}, {0, 9000, kIndentRight, {}}, {0, 4000, kTabLeft, {}}};
  INT_PTR result = Run({Type(kParaLeft, u"1,5"), Type(kParaFirstLine, u"-0,25"), Type(kStandardTab, u"2"),
                        Click(kAlignCentered), Click(kSpacingDouble), [](HWND dialog) {
                          // Drops the queries made on opening, leaving what OK itself sends.
                          Engine().sent.clear();
                          Press(IDOK)(dialog);
                        }});
  EXPECT_EQ(result, IDOK);
  // Redrawing is off from the first change to the last, so the engine does not paint the stages
  // between. Word wrap is switched off around the settings and then put back to the 1 that was
  // read. The reformat belongs to the changed standard tab, 500 to 2000.
  std::vector<Sent> expected = {{IWM_GETWORDWRAP, 0},      {WM_SETREDRAW, 0},          {IWM_SETWORDWRAP, 0},
                                {IWM_GETSTANDARDTAB, 0},   {IWM_SETSTANDARDTAB, 2000}, {IWM_SETALIGNMENT, 2},
                                {IWM_SETSPACING, 2},       {IWM_SETWORDWRAP, 1},       {IWM_GETTEXTSIZE, 0},
                                {IWM_SETPARAGRAPHTABS, 0}, {IWM_REFORMATALL, 0},       {WM_SETREDRAW, 1}};
  EXPECT_EQ(Engine().sent, expected);
  // Three indents come first, then the one tab.
  ASSERT_EQ(Engine().tableCount, 4);
  auto& t = Engine().tableSent;
  EXPECT_EQ(t[0].unitPosition, 1500);
  EXPECT_EQ(t[0].kind, kIndentLeft);
  EXPECT_EQ(t[1].unitPosition, 1250);  // the first line 250 units left of the left indent
  EXPECT_EQ(t[1].kind, kIndentFirst);
  EXPECT_EQ(t[2].unitPosition, 9000);
  EXPECT_EQ(t[2].kind, kIndentRight);
  EXPECT_EQ(t[3].unitPosition, 4000);
}

TEST_F(ParagraphDialogTest, ZeroIndentsSendOnlyTheTabsAndAnUnchangedTabNoReformat) {
  // The right indent equals the width, so its distance is 0 like the other two. With no indent to
  // send, the table holds the tab alone.
  Engine().tabs = {
      {0, 2500, kTabDecimal, {}}, {0, 0, kIndentLeft, {}}, {0, 0, kIndentFirst, {}}, {0, 9000, kIndentRight, {}}};
  INT_PTR result = Run({[](HWND dialog) {
    Engine().sent.clear();
    Press(IDOK)(dialog);
  }});
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(Engine().tableCount, 1);
  EXPECT_EQ(Engine().tableSent[0].unitPosition, 2500);
  EXPECT_EQ(Engine().tableSent[0].kind, kTabDecimal);
  for (const Sent& s : Engine().sent) EXPECT_NE(s.message, UINT(IWM_REFORMATALL));
}

TEST_F(ParagraphDialogTest, AddDeleteAndDeleteAllKeepTheRowsInOrderWithTheButtonsFollowing) {
  struct Seen {
    int rows;
    bool add, del, deleteAll;
  };
  std::vector<Seen> seen;
  auto look = [&seen](HWND dialog) {
    seen.push_back(
        {Count(dialog), Enabled(dialog, kTabAdd), Enabled(dialog, kTabDelete), Enabled(dialog, kTabDeleteAll)});
  };
  // Setting the text from code is not typing, so the edit notice is sent by hand to make the
  // dialog update its buttons.
  auto typeInBox = [](std::u16string text) {
    return [text](HWND dialog) {
      SetDlgItemTextW(dialog, kTabBox, text.c_str());
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kTabBox, CBN_EDITCHANGE), LPARAM(GetDlgItem(dialog, kTabBox)));
    };
  };
  INT_PTR result = Run({typeInBox(u"3"), look, Click(kTabTypeRight), Press(kTabAdd), look, typeInBox(u"1,5"),
                        Press(kTabAdd), typeInBox(u"3"), look, Press(kTabDelete), look, Press(kTabDeleteAll), look,
                        typeInBox(u"2"), Press(kTabAdd), Press(IDOK)});
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].rows == 0 && seen[0].add && !seen[0].del && !seen[0].deleteAll);
  EXPECT_TRUE(seen[1].rows == 1 && !seen[1].add && seen[1].del && seen[1].deleteAll);  // "3,000" is now listed
  // Typing "3" finds the row shown as "3,000", so Delete is offered and Add is not. After the
  // deletion the same text is no longer listed, and the two swap.
  EXPECT_TRUE(seen[2].rows == 2 && !seen[2].add && seen[2].del);
  EXPECT_TRUE(seen[3].rows == 1 && seen[3].add && !seen[3].del && seen[3].deleteAll);
  EXPECT_TRUE(seen[4].rows == 0 && !seen[4].deleteAll);
  ASSERT_EQ(Engine().tableCount, 1);
  EXPECT_EQ(Engine().tableSent[0].unitPosition, 2000);
  EXPECT_EQ(Engine().tableSent[0].kind, kTabRight);  // the tab type chosen before stays
}

TEST_F(ParagraphDialogTest, AddStopsAtTheRowLimitSoTheTableCountFitsOneByte) {
  // Fills the list to its limit with distinct positions 100, 200 and so on.
  for (int i = 0; i < kTabListLimit; ++i) Engine().tabs.push_back({0, 100 * (i + 1), kTabLeft, {}});
  int rowsAfter = 0;
  // The Add command is sent directly, so the dialog's own handling has to refuse the row. The left
  // indent of 1 is not zero, which brings the three indents into the table.
  INT_PTR result = Run({Type(kTabBox, u"99"), Press(kTabAdd), [&](HWND dialog) {
                          rowsAfter = Count(dialog);
                          Type(kParaLeft, u"1")(dialog);
                          Press(IDOK)(dialog);
                        }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(rowsAfter, kTabListLimit);
  // The count is read from a single byte, so this can hold only while the limit is at most 252.
  EXPECT_EQ(Engine().tableCount, kTabListLimit + 3);
}

TEST_F(ParagraphDialogTest, CancelSendsNoChange) {
  Engine().tabs = {{0, 2500, kTabLeft, {}}};
  INT_PTR result = Run({Type(kParaLeft, u"3"), Press(kTabDeleteAll), [](HWND dialog) {
                          // The record is cleared just before Cancel, while tableCount covers the
                          // whole run, including Delete All.
                          Engine().sent.clear();
                          Press(IDCANCEL)(dialog);
                        }});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Engine().sent.empty());
  EXPECT_EQ(Engine().tableCount, -1);
}

TEST(DialogMeasures, ThousandthsAreShownAndReadWithTheSeparator) {
  qv::settings::Override("UiLanguage", "0x407");  // German: the decimal separator is ","
  struct Shown {
    LONG value;
    std::u16string text;
  };
  // -250 has a whole part of 0, so the minus sign has to be written separately from it.
  const Shown shown[] = {{1000, u"1,000"},   {500, u"0,500"}, {-250, u"-0,250"},
                         {-1500, u"-1,500"}, {0, u"0,000"},   {12345, u"12,345"}};
  for (const Shown& s : shown) EXPECT_EQ(FormatThousandths(s.value), s.text) << s.value;
  struct Read {
    std::u16string text;
    int digits;
    LONG whole, fraction;
  };
  // The fraction is scaled to the given number of digits: ",5" is 500 with three and 50 with two.
  // Extra digits are cut, not rounded, and a second separator is skipped. The sign applies to both
  // parts, so "-0,25" keeps it in the fraction, and a minus after the digits counts too.
  const Read reads[] = {{u"-0,25", 3, 0, -250}, {u"2", 3, 2, 0}, {u"1,5", 3, 1, 500},   {u"1,2345", 3, 1, 234},
                        {u"10,5", 2, 10, 50},   {u"x", 3, 0, 0}, {u"1,5,7", 3, 1, 570}, {u"3-", 3, -3, 0}};
  for (const Read& r : reads) {
    MeasureParts p = ParseMeasureText(r.text, r.digits);
    EXPECT_EQ(p.whole, r.whole) << std::string(r.text.begin(), r.text.end());
    EXPECT_EQ(p.fraction, r.fraction) << std::string(r.text.begin(), r.text.end());
  }
  // A plain TEST has no TearDown, so the override is removed here.
  qv::settings::ClearOverrides();
}

}  // namespace
}  // namespace richpane::control_test
