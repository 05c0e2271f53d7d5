// The texts the control's dialogs read by key: each key resolves to its English text in the
// runtime's table, the dialogs show another table's texts in place of their templates', and the
// languages with longer texts widen the dialogs.
#include "container_fixture.h"
#include "dialog_templates.h"
#include "document_exports.h"
#include "find_dialogs.h"
#include "later_targets.h"
#include "property_sheets.h"
#include "resource_texts.h"
#include "test_folders.h"

#include "win32/strings.h"

#include <fstream>

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;

struct KeyText {
  const char16_t* key;
  const char16_t* english;
};
// Used in two ways: one test checks every entry against the runtime's table, and UseMarkedTable
// writes a substitute table from it. A key missing here would keep its plain text in the tests
// with marked texts.
constexpr KeyText kDialogKeys[] = {
    {u"IDD_RTC_FINDDLG_TITLE", u"Find"},
    {u"IDD_RTC_REPLACEDLG_TITLE", u"Replace"},
    {u"IDD_RTC_FINDWHAT", u"Find what:"},
    {u"IDD_RTC_REPLACEWITH", u"Replace with:"},
    {u"IDD_RTC_SEARCH", u"&Search"},
    {u"IDD_RTC_FIND_CASE", u"Match &Case"},
    {u"IDD_RTC_FIND_WHOLEWORD", u"Find whole words only"},
    {u"IDD_RTC_FIND_NEXT", u"Find Next"},
    {u"IDD_RTC_REPLACE", u"Replace"},
    {u"IDD_RTC_REPLACE_ALL", u"Replace All"},
    {u"IDOK", u"OK"},
    {u"IDCANCEL", u"Cancel"},
    {u"IDS_RTC_FIND_DOWN", u"Down"},
    {u"IDS_RTC_FIND_UP", u"Up"},
    {u"IDS_RTC_FIND_ALL", u"All"},
    {u"IDS_RTC_DLGCAPTION_BITMAP", u"Rich Text - Bitmap Object"},
    {u"IDS_RTC_DLGCAPTION_STEXT", u"Rich Text - Selected Text Object"},
    {u"IDD_RTC_SELECTEDTEXT_TITLE", u"Selected Text"},
    {u"IDS_RTC_DLGFONT", u"Font"},
    {u"IDD_RTC_ALIGNMENT", u"A&lignment:"},
    {u"IDS_RTC_ALIGN_CENTER", u"Center"},
    {u"IDS_RTC_ALIGN_JUSTIFY", u"Justify"},
    {u"IDS_RTC_ALIGN_LEFT", u"Left"},
    {u"IDS_RTC_ALIGN_RIGHT", u"Right"},
    {u"IDS_SAMPLEFONT", u"AaBbYyZz"},
};

// The templates already hold the same English words, so the brackets are what proves that a text
// came from the table: Find can be either, <Find> only the table's.
std::u16string Marked(const std::u16string& english) { return u"<" + english + u">"; }

std::u16string WindowText(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

std::vector<std::u16string> ListEntries(HWND list) {
  std::vector<std::u16string> entries;
  for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
    WCHAR text[64] = {};
    SendMessageW(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    entries.push_back(text);
  }
  return entries;
}

// A live container; the text service answers the runtime's table or a table the case names.
class DialogTexts : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    RtcCreateParams p = Params();
    container = Create(&p);
    ASSERT_TRUE(container);
    // Gives the find commands something to search; the tests look for the word text.
    TypeText(container, u"some text");
  }
  void TearDown() override {
    DestroyWindow(container);
    ContainerFixture::TearDown();
  }
  // Every key of the dialogs with its English text marked, except the keys left out.
  void UseMarkedTable(std::initializer_list<std::u16string> leftOut = {}) {
    std::ofstream table(folder.At("texts.txt"));
    for (const KeyText& k : kDialogKeys)
      if (std::find(leftOut.begin(), leftOut.end(), k.key) == leftOut.end())
        table << qv::text::ToUtf8(k.key) << " = " << qv::text::ToUtf8(Marked(k.english)) << "\n";
    // Closed explicitly so that the whole table is on disk before the override names the file.
    table.close();
    qv::settings::Override("QvtextsTable", folder.At("texts.txt"));
  }
  // Builds a script step that clicks a button by sending its BN_CLICKED. The id is captured by
  // value because the step runs long after this function has returned.
  static qv::dialogs::Step Press(WORD id) {
    return [id](HWND dialog) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
    };
  }
  // What a find dialog displayed. Only ids that exist in the dialog get an entry in items, so
  // comparing the whole map also checks which controls are there.
  struct Shown {
    std::u16string caption;
    std::map<int, std::u16string> items;
    std::vector<std::u16string> directions;
  };
  // The Find (312) or Replace (315) dialog's texts, then the given step ends it.
  Shown ShowFindDialog(WORD command, qv::dialogs::Step end) {
    Shown shown;
    // The first step only reads and the given one ends the dialog, so the texts are gathered
    // before anything the test does can change them.
    Script script({[&](HWND dialog) {
                     shown.caption = WindowText(dialog);
                     for (int id : std::initializer_list<int>{kFindWhatLabel, kReplaceWithLabel, kFindSearchLabel,
                                                              kFindMatchCase, kFindWholeWordsBox, kFindNextButton,
                                                              kReplaceButton, kReplaceAllButton, IDOK, IDCANCEL})
                       if (HWND item = GetDlgItem(dialog, id)) shown.items[id] = WindowText(item);
                     shown.directions = ListEntries(GetDlgItem(dialog, kFindDirection));
                   },
                   end});
    RunFindCommand(Record(container), command);
    return shown;
  }
  FindReplaceState& State() const { return *static_cast<FindReplaceState*>(Record(container)->findReplace.get()); }

  qv::test::TempFolder folder{"dialog-texts"};
  HWND container = nullptr;
};

TEST_F(DialogTexts, EveryKeyTheDialogsReadHasItsEnglishText) {
  ResourceTextInterface* texts = qv::resources::GetResourceTexts();
  ASSERT_NE(texts, nullptr);
  for (const KeyText& k : kDialogKeys) {
    const WCHAR* text = texts->GetText(k.key);
    ASSERT_NE(text, nullptr) << qv::text::ToUtf8(k.key);
    EXPECT_EQ(std::u16string(text), k.english) << qv::text::ToUtf8(k.key);
  }
  // The texts the dialogs take stay valid side by side (a caption and its page titles).
  std::vector<const WCHAR*> taken;
  // All pointers are collected before the first one is compared. If the texts shared one buffer,
  // the earlier entries would by then show the last text.
  for (const KeyText& k : kDialogKeys) taken.push_back(ResourceText(k.key, nullptr));
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(std::u16string(taken[i]), kDialogKeys[i].english);
}

// Left edge and width of an item (0: the dialog) in the dialog's client coordinates.
std::pair<LONG, LONG> Placement(HWND dialog, int item) {
  HWND window = item ? GetDlgItem(dialog, item) : dialog;
  RECT r{};
  GetWindowRect(window, &r);
  // An item is converted to the dialog's client coordinates, but the dialog itself stays in screen
  // coordinates. Its left edge therefore moves when it is centred at a new width.
  if (item) MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.right - r.left};
}

TEST_F(DialogTexts, LanguagesWithLongerTextsWidenTheFindDialogs) {
  // The same language can widen one dialog and not the other: language 7 does so for Replace (315)
  // but not for Find (312).
  struct Case {
    WORD command;
    LONG language;
    bool widened;
  } cases[] = {{312, 3, true}, {312, 11, true}, {312, 7, false}, {312, 2, false},
               {315, 7, true}, {315, 4, true},  {315, 8, false}};
  using Placements = std::map<int, std::pair<LONG, LONG>>;
  auto measure = [&](WORD command, LONG language) {
    // Chosen before the command runs, as the dialog is laid out for the language when it opens.
    qv::settings::Override("QvtextsLanguage", std::to_string(language));
    Placements shown;
    Script script({[&](HWND dialog) {
                     for (int id : std::initializer_list<int>{0, kFindWhatLabel, kFindText, kFindMatchCase, IDCANCEL})
                       shown[id] = Placement(dialog, id);
                   },
                   Press(IDCANCEL)});
    RunFindCommand(Record(container), command);
    return shown;
  };
  // Language 1033 leaves both templates as they are and gives the places the other languages are
  // compared with.
  const Placements findTemplate = measure(312, 1033), replaceTemplate = measure(315, 1033);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " language " << c.language);
    Placements before = c.command == 312 ? findTemplate : replaceTemplate, after = measure(c.command, c.language);
    if (!c.widened) {
      // Compares edges and widths of the dialog and of all four items, so a language without
      // longer texts must not move anything.
      EXPECT_EQ(after, before);
      continue;
    }
    using Shift = std::pair<LONG, LONG>;  // moved right, widened
    auto changed = [&](int id) {
      return Shift{after[id].first - before[id].first, after[id].second - before[id].second};
    };
    // Only the width of the dialog is compared, since its left edge changes with the centring. The
    // label grows by 30 where it stands, the edit field moves by 20, and Cancel moves by 40; in
    // Replace, Cancel also becomes 20 wider.
    EXPECT_EQ(changed(0).second, 60);  // wider, and centred over the owner again
    EXPECT_EQ(changed(kFindWhatLabel), (Shift{0, 30}));
    EXPECT_EQ(changed(kFindText), (Shift{20, 0}));
    EXPECT_EQ(changed(kFindMatchCase), (Shift{20, 25}));
    EXPECT_EQ(changed(IDCANCEL), (Shift{40, c.command == 315 ? 20 : 0}));
  }
}

TEST_F(DialogTexts, FindAndReplaceShowTheTableTextsAndReadTheDirectionByThem) {
  UseMarkedTable();
  // Entry 1 of the list is Up, between Down and All. The text is filled in first, and IDOK then
  // starts the search and lets the state be read.
  auto chooseUp = [](HWND dialog) {
    SetDlgItemTextW(dialog, kFindText, u"text");
    SendDlgItemMessageW(dialog, kFindDirection, CB_SETCURSEL, 1, 0);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  };
  Shown find = ShowFindDialog(312, chooseUp);
  EXPECT_EQ(State().direction, FIND_DIR_UP);  // the list's text compared with the table's "Up"
  EXPECT_EQ(find.caption, u"<Find>");
  std::map<int, std::u16string> findItems = {{kFindWhatLabel, u"<Find what:>"},
                                             {kFindSearchLabel, u"<&Search>"},
                                             {kFindMatchCase, u"<Match &Case>"},
                                             {kFindWholeWordsBox, u"<Find whole words only>"},
                                             {IDOK, u"<OK>"},
                                             {IDCANCEL, u"<Cancel>"}};
  // The maps are compared whole: Find has the OK button and none of the replace items, while
  // Replace has its own Find Next button and no OK.
  EXPECT_EQ(find.items, findItems);
  EXPECT_EQ(find.directions, (std::vector<std::u16string>{u"<Down>", u"<Up>", u"<All>"}));

  Shown replace = ShowFindDialog(315, Press(IDCANCEL));
  EXPECT_EQ(replace.caption, u"<Replace>");
  std::map<int, std::u16string> replaceItems = {{kFindWhatLabel, u"<Find what:>"},
                                                {kReplaceWithLabel, u"<Replace with:>"},
                                                {kFindSearchLabel, u"<&Search>"},
                                                {kFindMatchCase, u"<Match &Case>"},
                                                {kFindWholeWordsBox, u"<Find whole words only>"},
                                                {kFindNextButton, u"<Find Next>"},
                                                {kReplaceButton, u"<Replace>"},
                                                {kReplaceAllButton, u"<Replace All>"},
                                                {IDCANCEL, u"<Cancel>"}};
  EXPECT_EQ(replace.items, replaceItems);
}

TEST_F(DialogTexts, AKeyTheTableLacksKeepsTheTemplateTextOrTheEnglishEntry) {
  // Each missing key is replaced in its own way: the caption and the check box keep what the
  // template says, while the list entry, filled in by code, falls back to the English text.
  UseMarkedTable({u"IDD_RTC_FINDDLG_TITLE", u"IDD_RTC_FIND_CASE", u"IDS_RTC_FIND_DOWN"});
  auto chooseDown = [](HWND dialog) {
    SetDlgItemTextW(dialog, kFindText, u"text");
    SendDlgItemMessageW(dialog, kFindDirection, CB_SETCURSEL, 0, 0);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  };
  Shown find = ShowFindDialog(312, chooseDown);
  EXPECT_EQ(find.caption, u"Find");
  EXPECT_EQ(find.items[kFindMatchCase], u"Match &Case");
  EXPECT_EQ(find.items[kFindWhatLabel], u"<Find what:>");
  EXPECT_EQ(find.directions, (std::vector<std::u16string>{u"Down", u"<Up>", u"<All>"}));
  // The direction is still recognised although the plain Down stands in the list next to marked
  // entries.
  EXPECT_EQ(State().direction, FIND_DIR_DOWN);
}

TEST_F(DialogTexts, TheSheetsTakeTheirCaptionsTitlesAndEntriesFromTheTable) {
  UseMarkedTable();
  Engine(container, IWM_SETALIGNMENT, 3);
  std::u16string caption, label;
  std::vector<std::u16string> entries;
  {
    // Each script lives in its own block, so the first is gone before the second one is set up for
    // the next sheet.
    Script script({[&](HWND sheet) {
                     caption = WindowText(sheet);
                     HWND page = FindWindowExW(sheet, nullptr, nullptr, u"Selected Text");  // the template's caption
                     label = WindowText(GetDlgItem(page, kAlignmentLabel));
                     entries = ListEntries(GetDlgItem(page, kAlignmentList));
                   },
                   Press(IDCANCEL)});
    ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText);
  }
  EXPECT_EQ(caption, u"<Rich Text - Selected Text Object>");
  EXPECT_EQ(label, u"<A&lignment:>");
  // The ampersand of the label stays inside the brackets, and the four entries keep the order of
  // the list, whatever the alignment in force.
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"<Center>", u"<Justify>", u"<Left>", u"<Right>"}));
  {
    Script script({[&](HWND sheet) { caption = WindowText(sheet); }, Press(IDCANCEL)});
    ShowPictureSheet(container);
  }
  EXPECT_EQ(caption, u"<Rich Text - Bitmap Object>");
}

TEST_F(DialogTexts, LanguagesWithALongerAlignmentLabelWidenTheSelectedTextPage) {
  // Opens the sheet in one language, notes the two numbers and cancels, so the selected text keeps
  // its alignment between the runs.
  auto measure = [&](LONG language) {
    qv::settings::Override("QvtextsLanguage", std::to_string(language));
    std::pair<LONG, LONG> placed;  // the list's left edge, the label's width
    Script script({[&](HWND sheet) {
                     HWND page = FindWindowExW(sheet, nullptr, nullptr, u"Selected Text");
                     placed = {Placement(page, kAlignmentList).first, Placement(page, kAlignmentLabel).second};
                   },
                   Press(IDCANCEL)});
    ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText);
    return placed;
  };
  // The baseline for both loops. The four languages with a longer label widen it by 20 and move
  // the list right by 10; the other three must give exactly these numbers.
  const auto [listLeft, labelWidth] = measure(1033);
  for (LONG language : {1, 6, 7, 8})
    EXPECT_EQ(measure(language), std::pair(listLeft + 10, labelWidth + 20)) << language;
  for (LONG language : {2, 5, 9}) EXPECT_EQ(measure(language), std::pair(listLeft, labelWidth)) << language;
}

}  // namespace
}  // namespace richpane::control_test
