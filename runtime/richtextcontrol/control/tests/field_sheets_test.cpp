// The Input Field and Compute sheets on a live container, at run time and in design mode against
// the recording painter, run by the dialog script.
#include "container_fixture.h"
#include "dialog_templates.h"
#include "field_sheets.h"
#include "input_fields.h"
#include "qvenv.h"
#include "qvgridpaint.h"
#include "test_folders.h"

#include "win32/gdi_test.h"
#include "win32/msgbox.h"
#include "command_messages.h"

#include <cstring>

namespace richpane::control_test {
namespace {

using qv::dialogs::Script;

// SetMeasureItem and GetMeasureItem keep a measure in thousandths and show it as a decimal text in
// an edit item. The first table checks the round trip, the second what a person might type. No
// container takes part, so this is a plain TEST without the fixture.
TEST(MeasureItems, ThousandthsShowWithTheSeparatorAndReadBack) {
  // A bare static window serves as the page, because the helpers need no more than a parent and an
  // item id. The child edit gets its id 5 through the menu argument.
  HWND page = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 80, 12, page, HMENU(INT_PTR(5)), nullptr, nullptr);
  ASSERT_TRUE(edit);
  // Three decimals are written whatever the value: 12 becomes "0.012" with its leading zeros and 0
  // becomes "0.000". 65535 is the largest value a WORD holds.
  struct Shown {
    LONG value;
    const char16_t* text;
  } shown[] = {{1500, u"1.500"}, {2540, u"2.540"}, {0, u"0.000"}, {12, u"0.012"}, {65535, u"65.535"}};
  for (const Shown& s : shown) {
    SetMeasureItem(page, 5, s.value);
    WCHAR text[16] = {};
    GetDlgItemTextW(page, 5, text, 16);
    EXPECT_EQ(std::u16string(text), s.text) << s.value;
    EXPECT_EQ(GetMeasureItem(page, 5), s.value) << s.value;
  }
  // Reading is looser than writing. Missing decimals count as zeros, so "1.5" gives 1500, and
  // blanks around the number are skipped. "0.0004" is less than one thousandth and gives 0, as do
  // an empty text and one that is no number, so a caller cannot tell these from a typed zero.
  struct Typed {
    const char16_t* text;
    LONG value;
  } typed[] = {{u"1.25", 1250}, {u"1.5", 1500}, {u"0.0004", 0}, {u" 2 ", 2000}, {u"x", 0}, {u"", 0}};
  for (const Typed& t : typed) {
    SetDlgItemTextW(page, 5, t.text);
    EXPECT_EQ(GetMeasureItem(page, 5), t.value)
        << std::string(t.text, t.text + std::char_traits<char16_t>::length(t.text));
  }
  DestroyWindow(page);
}

// What the sheets send the container of their own: field insertion, compute info, field data.
struct SentMessage {
  UINT message;
  WPARAM wParam;
  // For 3006 and 3103 text is the string in lParam and expression stays empty. For 3095 the two
  // come from the name and expression of the ComputeFieldInfo.
  std::u16string text, expression;
  bool operator==(const SentMessage&) const = default;
};
// The messages in order of arrival, and the window procedure the recorder replaced. previous has
// to be set before the first message reaches the recorder, since every message is passed on
// through it.
struct ContainerLog {
  std::vector<SentMessage> sent;
  WNDPROC previous = nullptr;
};
// A window procedure receives no pointer of the test's, so the log is a static shared by the
// tests. SetUp and Open assign a fresh one to keep one test's messages out of the next.
ContainerLog& Log() {
  static ContainerLog log;
  return log;
}
// A null pointer gets a text of its own, so that a comparison tells it from an empty string.
std::u16string TextAt(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(u"<null>"); }

// Stands before the container's own procedure. The texts are copied before the message goes on,
// because the log is read long after the sender's pointers may have gone.
LRESULT CALLBACK RecordingContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 3006 || message == 3103)
    Log().sent.push_back({message, wParam, TextAt(reinterpret_cast<const WCHAR*>(lParam)), u""});
  if (message == 3095) {
    const auto* info = reinterpret_cast<const ComputeFieldInfo*>(lParam);
    Log().sent.push_back({message, wParam, TextAt(info->name), TextAt(info->expression)});
  }
  // The messages still have to take effect: the tests afterwards read the field's value and look
  // for the inserted field in the document.
  return CallWindowProcW(Log().previous, window, message, wParam, lParam);
}

// The painter's calls by name in the order they were made, for tests that check the sequence and
// not just the presence of a call.
std::vector<std::string> Called() {
  std::vector<std::string> names;
  for (const auto& c : qv::gridpaint::Calls()) names.push_back(c.name);
  return names;
}
// Walks the whole list, so of several calls with the name the latest wins; null means the painter
// was not called by it. The pointer leads into the painter's own list and should be used before
// that is reset.
const qv::gridpaint::Call* LastCall(const std::string& name) {
  const qv::gridpaint::Call* found = nullptr;
  for (const auto& c : qv::gridpaint::Calls())
    if (c.name == name) found = &c;
  return found;
}

// Texts longer than 255 characters come back cut, since the buffer also holds the terminating
// zero.
std::u16string ItemText(HWND page, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(page, id, text, 256);
  return text;
}
// IsWindowVisible also asks the parents, so an item on a page that is not showing counts as hidden
// even when its own style says visible.
bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)); }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)); }
// CheckDlgButton changes the state without notifying anyone, so BN_CLICKED is sent by hand. The
// state is flipped first because a handler that reads the box must find the new state.
void Click(HWND page, int id) {
  CheckDlgButton(page, id, IsDlgButtonChecked(page, id) ? BST_UNCHECKED : BST_CHECKED);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(page, id)));
}
// A push button keeps no state, so the notification alone is enough.
void Press(HWND page, int id) {
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(page, id)));
}
// Setting the text works on a disabled item too, which a person could not do. A test that cares
// about this asks Enabled first.
void Type(HWND page, int id, const WCHAR* text) {
  SetDlgItemTextW(page, id, text);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), LPARAM(GetDlgItem(page, id)));
}
// CB_SETCURSEL sends no CBN_SELCHANGE, so without the second line the page would not learn of the
// choice. The entry is a zero-based position in the list.
void Choose(HWND page, int id, WPARAM entry) {
  SendDlgItemMessageW(page, id, CB_SETCURSEL, entry, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(page, id)));
}
// The item's place in the page's client coordinates, so that it does not depend on where the sheet
// opened. The RECT is mapped as two points, its corners.
RECT ItemRect(HWND page, int id) {
  RECT box{};
  GetWindowRect(GetDlgItem(page, id), &box);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
  return box;
}
// Posted, not sent: the script's step returns first and the sheet handles the button from its own
// message loop.
void Ok(HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDOK, 0); }
void Cancel(HWND sheet) { PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0); }
void Png(HWND sheet, const char* name) {
  // Painting is normally put off until the queue is empty. Forcing it here, children included,
  // makes the picture show what the step has just changed.
  RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_TRUE(qv::gdi::WriteWindowPng(sheet, (qv::test::OutputFolder() / name).string()));
}
// Compares the caption of the page's window, not the title on its tab. The painter's page, titled
// "Format" but built from the picture page's template, is therefore found as "Bitmap". Null when
// the sheet has no such window.
HWND Page(HWND sheet, const WCHAR* title) { return FindWindowExW(sheet, nullptr, nullptr, title); }

// Returns TRUE for WM_INITDIALOG, which leaves the first focus to the dialog manager, and FALSE
// for the rest, which leaves them to default handling.
INT_PTR CALLBACK PainterPageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class FieldSheet : public ContainerFixture {
 protected:
  // The painter's recorder, the environment's and the message log outlive a single test, so they
  // are emptied before it as well as after.
  void SetUp() override {
    ContainerFixture::SetUp();
    qv::gridpaint::Reset();
    qv::env::Reset();
    Log() = ContainerLog{};
  }
  void TearDown() override {
    // Tests that open several containers destroy each one themselves and set this to null, so no
    // window is destroyed twice.
    if (container) DestroyWindow(container);
    qv::gridpaint::Reset();
    qv::env::Reset();
    ContainerFixture::TearDown();
  }
  // A control with "Total " and field {AMOUNT} (id 20, value "12.50"), the caret on the field.
  void Open(bool design, WORD attributes) {
    RtcCreateParams p = Params();
    // The painter context is what puts the control in design mode. Without it the control is at
    // run time and the painter should not be called.
    if (design) p.painterContext = &painter;
    container = Create(&p);
    ASSERT_TRUE(container);
    TypeText(container, u"Total ");
    // The engine's insertion record, built by offset: the id at 0, the attributes at 2 and the
    // name's pointer at 8. The remaining bytes stay zero.
    BYTE record[16] = {};
    WORD id = 20;
    const WCHAR* name = u"{AMOUNT}";
    std::memcpy(record, &id, sizeof id);
    std::memcpy(record + 2, &attributes, sizeof attributes);
    std::memcpy(record + 8, &name, sizeof name);
    ASSERT_TRUE(Engine(container, IWM_INSERTFIELD, 0, LPARAM(record)));
    // The field was given straight to the engine, past the control's exports, so the control's own
    // table does not list it yet. Collecting reads it from the document, and the sheets can then
    // find id 20.
    ASSERT_EQ(CollectInputFields(container, Record(container), true), 1);
    Engine(container, IWM_SETFIELDDATA, 20, LPARAM(u"12.50"));
    Engine(container, 1293, 1, 0);             // the caret takes the field's kind
    // "Total " takes columns 0 to 5, so the field begins at column 6. The sheets work on the field
    // under the caret, and so do the attribute and width messages the tests use.
    Engine(container, IWM_SETCARETPOS, 6, 0);  // on the field
    ASSERT_EQ(CaretFieldId(container), 20);
    Log() = ContainerLog{};
    // The recorder goes in last, after the log is emptied, so that the log holds what the sheets
    // send and nothing from the preparation.
    Log().previous = WNDPROC(SetWindowLongPtrW(container, GWLP_WNDPROC, LONG_PTR(RecordingContainerProc)));
    // Drops the calls made while the control was created. Answers and actions for the painter are
    // therefore set after Open.
    qv::gridpaint::Reset();
  }
  // The field's row shows a computed field of the object.
  void AttachCompute(const WCHAR* expression) {
    RtcControlRecord* r = Record(container);
    // Taken from the control's own pool, as are the two texts, because the row holds on to them
    // after this function returns.
    auto* info = static_cast<ComputeFieldInfo*>(HeapAllocIn(r->pool, r->poolTag, sizeof(ComputeFieldInfo)));
    ASSERT_TRUE(info);
    // Members not set below must read as zero or null, not as whatever the heap block held.
    std::memset(info, 0, sizeof *info);
    info->name = HeapStrDup(r->pool, r->poolTag, u"amount");
    info->expression = HeapStrDup(r->pool, r->poolTag, expression);
    ASSERT_EQ(AttachComputeInfo(r, 20, info), 0);
  }
  // Reads the field at the caret, so it answers for {AMOUNT} only while the caret stays where Open
  // put it.
  WORD Attributes() const { return WORD(Engine(container, IWM_GETCARETFIELDATTRS)); }
  std::u16string FieldValue() const {
    // The text belongs to the engine until it is released, so it is copied first and released
    // after.
    std::u16string value = TextAt(reinterpret_cast<const WCHAR*>(Engine(container, IWM_GETFIELDVALUE, 20, 0)));
    Engine(container, IWM_RELEASEFIELDVALUE);
    return value;
  }
  // The painter fills its Format page with a template of the control's and this record.
  void PainterFillsFormatPage() {
    HINSTANCE instance = Record(container)->libraryInstance;
    // The action captures this object and runs when a sheet asks the painter for its page. The
    // first number of the call is the address of the page structure to fill.
    qv::gridpaint::SetAction("FormatPropSheet", [this, instance](const qv::gridpaint::Call& c) {
      auto* page = reinterpret_cast<PROPSHEETPAGEW*>(c.numbers[0]);
      page->dwSize = sizeof *page;
      page->dwFlags = PSP_USETITLE;
      page->hInstance = instance;
      page->pszTemplate = MAKEINTRESOURCEW(kPicturePage);
      page->pszTitle = u"Format";
      page->pfnDlgProc = PainterPageProc;
      // Hands over the painter's record through the page. The control writes the field's name,
      // expression and check result into it, and the test for existing computed fields reads them
      // back by offset.
      page->lParam = LPARAM(formatRecord);
    });
  }
  // In order: the context handed back with the painter's calls, the caption for sheets and message
  // boxes, the window named in help calls, and whether the validation page is left out.
  PainterContext painter{&frame, const_cast<WCHAR*>(u"Painter"), &helpItem, 0};
  // Their values do not matter. Their addresses are distinct pointers by which a test recognises
  // what was passed on.
  int frame = 0, helpItem = 0;
  // Large enough for the furthest member read, the WORD at offset 240.
  BYTE formatRecord[256] = {};
  HWND container = nullptr;
};

// With attributes 0 the width and alignment items start hidden. Ticking the fixed size box shows
// them, "1.25" is read as 1250, and "Right" is entry 0 of the alignment list. After OK the box has
// set 0x0080 and the alignment 0x0001, together 0x0081.
TEST_F(FieldSheet, AFieldWithoutFixedWidthShowsItsWidthOnlyOnceTickedAndApplies125As1250) {
  Open(false, 0);
  qv::settings::Override("FontProvider", "freetype");  // real glyphs in the picture
  bool hiddenAtFirst = false, shownWhenTicked = false;
  std::u16string name;
  Script script({[&](HWND sheet) {
                   HWND page = Page(sheet, u"Input Field");
                   ASSERT_TRUE(page);
                   hiddenAtFirst = !Visible(page, kFieldWidth) && !Visible(page, kFieldWidthLabel) &&
                                   !Visible(page, kFieldAlignmentList) && !Visible(page, kFieldAlignmentLabel);
                   name = ItemText(page, kFieldName);
                   EXPECT_FALSE(Enabled(page, kFieldName));
                   Click(page, kFieldFixedSize);
                   shownWhenTicked = Visible(page, kFieldWidth) && Enabled(page, kFieldWidth) &&
                                     Visible(page, kFieldAlignmentList) && Enabled(page, kFieldAlignmentList);
                   EXPECT_EQ(SendDlgItemMessageW(page, kFieldAlignmentList, CB_GETCOUNT, 0, 0), 2);
                   Type(page, kFieldWidth, u"1.25");
                   Choose(page, kFieldAlignmentList, 0);  // "Right"
                   Png(sheet, "input_field_sheet.png");
                 },
                 Ok});
  // The call returns once the sheet has closed; the script's steps run meanwhile. Results are
  // therefore collected in locals and checked below.
  EXPECT_EQ(SendMessageW(container, RTCM_PROPERTIES, 0, 0), 1);  // on a field
  EXPECT_TRUE(hiddenAtFirst);
  EXPECT_TRUE(shownWhenTicked);
  EXPECT_EQ(name, u"AMOUNT");
  EXPECT_EQ(Attributes() & (0x0080 | 0x0001), 0x0081);
  EXPECT_EQ(Engine(container, IWM_GETFIELDWIDTH), 1250);
  EXPECT_TRUE(qv::gridpaint::Calls().empty());
}

TEST_F(FieldSheet, AtRunTimeTheValueIsEditableOnlyWithBit0004AndGoesToTheContainer) {
  struct Case {
    WORD attributes;
    bool editable;
  } cases[] = {{0x0000, false}, {0x0004, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Open(false, c.attributes);
    std::u16string shown;
    // Starts as the opposite of what is expected, so the check fails if the script's step did not
    // run.
    bool editable = !c.editable;
    Script script({[&](HWND sheet) {
                     HWND page = Page(sheet, u"Input Field");
                     shown = ItemText(page, kFieldDataValue);
                     editable = Enabled(page, kFieldDataValue);
                     if (editable) Type(page, kFieldDataValue, u"99");
                   },
                   Ok});
    EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kInputField), 1);
    EXPECT_EQ(shown, u"12.50");
    EXPECT_EQ(editable, c.editable);
    // A page left unchanged is not applied.
    std::vector<SentMessage> expected;
    // An edited value travels as message 3103 with the field's id in wParam, so the container
    // takes part in the change. With the item disabled nothing is typed and no message is
    // expected.
    if (c.editable) expected.push_back({3103, 20, u"99", u""});
    EXPECT_EQ(Log().sent, expected);
    EXPECT_EQ(FieldValue(), c.editable ? u"99" : u"12.50");
    DestroyWindow(container);
    container = nullptr;
  }
}

TEST_F(FieldSheet, CancelChangesNothing) {
  Open(false, 0x0080);
  // A width other than the one typed below, so that an applied "3" would show as 3000. The ticked
  // multi-line box would likewise show as attribute 0x0100.
  Engine(container, IWM_SETFIELDWIDTH, 1500);
  Script script({[](HWND sheet) {
                   HWND page = Page(sheet, u"Input Field");
                   Type(page, kFieldWidth, u"3");
                   Click(page, kFieldMultiLineBox);
                 },
                 Cancel});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kInputField), 0);
  EXPECT_EQ(Engine(container, IWM_GETFIELDWIDTH), 1500);
  EXPECT_EQ(Attributes() & 0x0100, 0);
  EXPECT_TRUE(Log().sent.empty());
}

// In design mode the attributes and width come from the painter when the sheet opens and go back
// to it on OK. The engine's field was opened with attributes 0, so the "2.000" shown can only be
// the painter's width.
TEST_F(FieldSheet, InDesignModeThePainterGivesAndTakesTheFieldAndTheValueIsAlwaysQuestionMarks) {
  struct Case {
    LONG noValidationPage;
    std::vector<std::string> opening;
  } cases[] = {{0, {"GetColumnAttributes", "GetColumnWidth", "ValidationPropSheet", "FormatPropSheet"}},
               {1, {"GetColumnAttributes", "GetColumnWidth", "FormatPropSheet"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noValidationPage);
    painter.noValidationPage = c.noValidationPage;
    Open(true, 0);
    qv::gridpaint::SetAnswer("GetColumnAttributes", 0x00C1);  // fixed, right, and 0x0040 which no box shows
    qv::gridpaint::SetAnswer("GetColumnWidth", 2000);
    PainterFillsFormatPage();
    std::u16string width;
    bool valueEnabled = true, formatShown = false;
    std::vector<std::string> opening;
    Script script({[&](HWND sheet) {
                     // Taken before the step touches anything, because applying the sheet adds
                     // further calls to the same list.
                     opening = Called();
                     HWND page = Page(sheet, u"Input Field");
                     width = ItemText(page, kFieldWidth);
                     valueEnabled = Enabled(page, kFieldDataValue);
                     formatShown = Page(sheet, u"Bitmap") != nullptr;  // the template the painter gave
                     SendMessageW(sheet, WM_COMMAND, IDHELP, 0);
                     Choose(page, kFieldAlignmentList, 1);  // "Left"
                   },
                   Ok});
    EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kInputField), 1);
    EXPECT_EQ(opening, c.opening);
    EXPECT_EQ(width, u"2.000");
    EXPECT_FALSE(valueEnabled);
    EXPECT_TRUE(formatShown);
    for (const auto& call : qv::gridpaint::Calls()) EXPECT_EQ(call.context, &frame);
    EXPECT_EQ(LastCall("FormatPropSheet")->numbers[1], 1);
    const qv::gridpaint::Call* modify = LastCall("ModifyColumn");
    ASSERT_TRUE(modify);
    EXPECT_EQ(modify->text, u"AMOUNT");
    // 0x00C1 is 0x0080 + 0x0040 + 0x0001. Choosing "Left" clears 0x0001, and 0x0040, which no box
    // shows, has to survive the round trip: 0x00C0. The width goes back as it came.
    EXPECT_EQ(modify->numbers, (std::vector<INT_PTR>{0x00C0, 2000}));
    // The request to save comes after the column has been changed.
    EXPECT_EQ(Called().back(), "SetNeedSave");
    // The value item is disabled here, yet applying the page still sends a value: the placeholder,
    // which replaces the "12.50" that Open stored.
    std::vector<SentMessage> expected = {{3103, 20, u"??", u""}};
    EXPECT_EQ(Log().sent, expected);
    EXPECT_EQ(FieldValue(), u"??");
    ASSERT_EQ(qv::env::HelpCalls().size(), 1u);
    EXPECT_EQ(qv::env::HelpCalls()[0].dialog, HWND(&helpItem));
    EXPECT_EQ(qv::env::HelpCalls()[0].topic, 249);
    qv::env::Reset();
    DestroyWindow(container);
    container = nullptr;
  }
}

// The expression and value are shown but locked. What can change is applied to the engine's field
// directly, so neither the container's messages nor the painter's calls show anything.
TEST_F(FieldSheet, AComputedFieldAtRunTimeChangesOnlyItsAttributesAndWidth) {
  Open(false, 0x0004 | 0x0040);
  qv::settings::Override("FontProvider", "freetype");  // real glyphs in the picture
  AttachCompute(u"price * 2");
  std::u16string expression;
  bool allDisabled = false;
  Script script({[&](HWND sheet) {
                   HWND page = Page(sheet, u"Compute");
                   ASSERT_TRUE(page);
                   expression = ItemText(page, kExpression);
                   allDisabled = !Enabled(page, kFieldName) && !Enabled(page, kExpression) &&
                                 !Enabled(page, kExpressionMore) && !Enabled(page, kExpressionVerify) &&
                                 !Enabled(page, kFieldDataValue);
                   EXPECT_EQ(ItemText(page, kFieldDataValue), u"12.50");
                   Click(page, kFieldMultiLineBox);
                   Png(sheet, "compute_sheet.png");
                 },
                 Ok});
  EXPECT_EQ(SendMessageW(container, RTCM_PROPERTIES, 0, 0), 1);  // on a computed field
  EXPECT_EQ(expression, u"price * 2");
  EXPECT_TRUE(allDisabled);
  // The field started with 0x0044. Ticking the box adds 0x0100, and applying a computed field sets
  // 0x0020 and clears 0x0004 and 0x0040, which gives 0x0120.
  EXPECT_EQ(Attributes() & (0x0100 | 0x0020 | 0x0004 | 0x0040), 0x0120);
  EXPECT_EQ(std::u16string(FieldRowOf(Record(container), 20)->compute->expression), u"price * 2");
  EXPECT_TRUE(Log().sent.empty());
  EXPECT_TRUE(qv::gridpaint::Calls().empty());
}

// Three attempts fail and leave the sheet open, so one script can go on in the same sheet; the
// fourth succeeds. The order of the checks shows in the steps: first that there is a name, then
// that it is free, then the expression.
TEST_F(FieldSheet, ANewComputedFieldNeedsAFreeNameAndAnAcceptedExpression) {
  Open(true, 0);
  qv::settings::Override("FontProvider", "freetype");  // real glyphs in the picture
  qv::msgbox::Recorder boxes;
  bool nameEnabled = false, widthHidden = false;
  Script script({[&](HWND sheet) {
                   HWND page = Page(sheet, u"Compute");
                   nameEnabled = Enabled(page, kFieldName) && ItemText(page, kFieldName).empty();
                   widthHidden = !Visible(page, kFieldWidth) && !Visible(page, kFieldAlignmentList);
                   Png(sheet, "compute_sheet_new.png");
                   Ok(sheet);  // no name
                 },
                 [](HWND sheet) {
                   // Blanks and tabs alone count as no name and bring the same message as an empty
                   // item.
                   Type(Page(sheet, u"Compute"), kFieldName, u" \t ");
                   Ok(sheet);
                 },
                 [](HWND sheet) {
                   Type(Page(sheet, u"Compute"), kFieldName, u"Total");
                   Ok(sheet);  // the painter calls the name taken
                 },
                 [](HWND sheet) {
                   // Until now VerifyComputeName had no answer set, which the sheet took as a
                   // refusal. 1 accepts the name. The 7 from VerifyExpr is an arbitrary mark that
                   // has to turn up again in AddCompute.
                   qv::gridpaint::SetAnswer("VerifyComputeName", 1);
                   qv::gridpaint::SetAnswer("VerifyExpr", 7);
                   Type(Page(sheet, u"Compute"), kExpression, u"price * 2");
                   Ok(sheet);
                 }});
  EXPECT_EQ(SendMessageW(container, RTCM_NEWCOMPUTE, 0, 0), 1);
  EXPECT_TRUE(nameEnabled);
  EXPECT_TRUE(widthHidden);
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"No name has been entered.");
  EXPECT_EQ(boxes.Boxes()[1].text, u"No name has been entered.");
  EXPECT_EQ(boxes.Boxes()[2].text,
            u"Name chosen is a duplicate of existing column/computed column name -or- it's not a valid name.");
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.caption, u"Painter");
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONWARNING);
  }
  const qv::gridpaint::Call* add = LastCall("AddCompute");
  ASSERT_TRUE(add);
  // The name typed as "Total" is handed on in lower case, to the painter here and to the container
  // below.
  EXPECT_EQ(add->texts, (std::vector<std::u16string>{u"total", u"price * 2"}));
  // Attributes, width and the result of checking the expression. The width is 0 because the fixed
  // size box was left unticked.
  EXPECT_EQ(add->numbers, (std::vector<INT_PTR>{0x0020, 0, 7}));
  EXPECT_EQ(LastCall("ModifyCompute"), nullptr);
  // The field is inserted first and its compute information follows, so the second message finds a
  // field of that name.
  std::vector<SentMessage> expected = {{3006, 0x0020, u"total", u""}, {3095, 0, u"total", u"price * 2"}};
  EXPECT_EQ(Log().sent, expected);
  // A local string, because the lookup takes a writable text. Names are stored in braces, and
  // false asks for a lookup that adds nothing.
  std::u16string inserted = u"{total}";
  EXPECT_NE(FindOrAddInputField(Record(container), inserted.data(), false), 0);  // the new field is in the document
}

TEST_F(FieldSheet, AnExistingComputedFieldKeepsItsNameAndGoesToThePainterWhole) {
  Open(true, 0);
  qv::gridpaint::SetTextAnswer("GetComputeExpression", u"price");
  qv::gridpaint::SetAnswer("GetComputeAttributes", 0x0080);
  qv::gridpaint::SetAnswer("GetComputeWidth", 1500);
  qv::gridpaint::SetAnswer("VerifyExpr", 3);  // the name is taken: its own
  PainterFillsFormatPage();
  std::u16string formatName, formatExpression;
  WORD formatVerified = 0;
  // Runs during the call and copies the texts at once, because the record holds mere pointers to
  // them. It also proves the record is filled before the painter is told of the change.
  qv::gridpaint::SetAction("ModifyCompute", [&](const qv::gridpaint::Call&) {
    const WCHAR* text = nullptr;
    std::memcpy(&text, formatRecord + 96, sizeof text);
    formatName = TextAt(text);
    std::memcpy(&text, formatRecord + 112, sizeof text);
    formatExpression = TextAt(text);
    std::memcpy(&formatVerified, formatRecord + 240, sizeof formatVerified);
  });
  std::u16string keptAfterCancelledEditor, edited, width;
  bool nameEnabled = true;
  HWND sheetWindow = nullptr;
  Script script({[&](HWND sheet) {
                   sheetWindow = sheet;
                   HWND page = Page(sheet, u"Compute");
                   nameEnabled = Enabled(page, kFieldName);
                   width = ItemText(page, kFieldWidth);
                   // ModifyExpr has no answer yet, which the page takes as a cancelled editor, so
                   // the expression has to stay "price". With the answer set below, the second
                   // press replaces it.
                   Press(page, kExpressionMore);  // the editor is cancelled
                   keptAfterCancelledEditor = ItemText(page, kExpression);
                   qv::gridpaint::SetTextAnswer("ModifyExpr", u"price * 3");
                   Press(page, kExpressionMore);
                   edited = ItemText(page, kExpression);
                   Press(page, kExpressionVerify);
                   SendMessageW(sheet, WM_COMMAND, IDHELP, 0);
                 },
                 Ok});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kCompute), 1);
  EXPECT_FALSE(nameEnabled);
  EXPECT_EQ(width, u"1.500");
  EXPECT_EQ(keptAfterCancelledEditor, u"price");
  EXPECT_EQ(edited, u"price * 3");
  const qv::gridpaint::Call* editor = LastCall("ModifyExpr");
  ASSERT_TRUE(editor);
  // This is the second press, and it still starts from "price". The editor receives the name as
  // stored, in upper case, while ModifyCompute gets it in lower case.
  EXPECT_EQ(editor->texts, (std::vector<std::u16string>{u"price", u"AMOUNT"}));
  EXPECT_EQ(editor->numbers[0], INT_PTR(sheetWindow));
  std::vector<INT_PTR> verifyModes;
  for (const auto& c : qv::gridpaint::Calls())
    if (c.name == "VerifyExpr") verifyModes.push_back(c.numbers[1]);
  EXPECT_EQ(verifyModes, (std::vector<INT_PTR>{1, 0, 0}));  // the button, then leaving and applying the page
  const qv::gridpaint::Call* modify = LastCall("ModifyCompute");
  ASSERT_TRUE(modify);
  EXPECT_EQ(modify->texts, (std::vector<std::u16string>{u"amount", u"price * 3"}));
  // The painter's 0x0080 with 0x0020 added makes 0x00A0. The width 1500 is unchanged and 3 is the
  // answer of VerifyExpr.
  EXPECT_EQ(modify->numbers, (std::vector<INT_PTR>{0x00A0, 1500, 3}));
  EXPECT_EQ(LastCall("AddCompute"), nullptr);
  // The second number is 0 for a computed field and 1 for an input field.
  EXPECT_EQ(LastCall("FormatPropSheet")->numbers[1], 0);
  EXPECT_EQ(formatName, u"amount");
  EXPECT_EQ(formatExpression, u"price * 3");
  EXPECT_EQ(formatVerified, 3);
  // The field is already in the document, so nothing is inserted again and no value is sent.
  EXPECT_TRUE(Log().sent.empty());
  ASSERT_EQ(qv::env::HelpCalls().size(), 1u);
  EXPECT_EQ(qv::env::HelpCalls()[0].topic, 248);
}

// At 96 DPI the width and alignment move right of where the template puts them, and some
// languages widen the Compute page's labels and buttons.
TEST_F(FieldSheet, TheFieldPagesMakeRoomForTheirTexts) {
  // Language 11 widens the name label to 70 and leaves the button unchecked; language 9 also
  // widens the button, to 85. Language 0 checks just the shift of the width and alignment items on
  // both pages.
  struct Case {
    PropertySheet sheet;
    const WCHAR* page;
    int language;
    int nameLabelWidth, buttonWidth;  // 0: as the template has it
  } cases[] = {{PropertySheet::kInputField, u"Input Field", 0, 0, 0},
               {PropertySheet::kCompute, u"Compute", 0, 0, 0},
               {PropertySheet::kCompute, u"Compute", 11, 70, 0},
               {PropertySheet::kCompute, u"Compute", 9, 70, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.sheet) << " language " << c.language);
    qv::settings::Override("QvtextsLanguage", std::to_string(c.language));
    Open(false, 0x0080);
    // At run time the Compute sheet describes the computed field attached to the row, so one is
    // attached before it is shown.
    if (c.sheet == PropertySheet::kCompute) AttachCompute(u"x");
    RECT fixed{}, widthLabel{}, width{}, alignment{}, nameLabel{}, more{};
    Script script({[&](HWND sheet) {
                     HWND page = Page(sheet, c.page);
                     fixed = ItemRect(page, kFieldFixedSize);
                     widthLabel = ItemRect(page, kFieldWidthLabel);
                     width = ItemRect(page, kFieldWidth);
                     alignment = ItemRect(page, kFieldAlignmentList);
                     nameLabel = ItemRect(page, kFieldNameLabel);
                     more = ItemRect(page, kExpressionMore);
                   },
                   Cancel});
    ShowPropertySheet(container, Record(container), c.sheet);
    EXPECT_EQ(widthLabel.left - fixed.left, 30);  // both at the same place in the template
    // The width edit and the alignment list have to move by the same amount to stay in one column.
    EXPECT_EQ(alignment.left - width.left, 0);
    if (c.nameLabelWidth) {
      EXPECT_EQ(nameLabel.right - nameLabel.left, c.nameLabelWidth);
    }
    if (c.buttonWidth) {
      EXPECT_EQ(more.right - more.left, c.buttonWidth);
    }
    DestroyWindow(container);
    container = nullptr;
  }
}

// The expression is changed first, so there would be something to apply. VerifyExpr is in the list
// too: cancelling must not even check what was typed.
TEST_F(FieldSheet, CancellingTheComputeSheetTellsThePainterNothing) {
  Open(true, 0);
  qv::gridpaint::SetAnswer("VerifyExpr", 1);
  Script script({[](HWND sheet) { Type(Page(sheet, u"Compute"), kExpression, u"x"); }, Cancel});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kCompute), 0);
  for (const char* name : {"ModifyCompute", "AddCompute", "SetNeedSave", "VerifyExpr"})
    EXPECT_EQ(LastCall(name), nullptr) << name;
}

// The Font page of the Input Field sheet, as a person uses it: its background list colours the fields.
TEST_F(FieldSheet, TheFontPageOfTheInputFieldSheetColoursTheFields) {
  constexpr int kBackColourList = 1008;  // the shared Font page's background list
  for (bool design : {false, true}) {
    SCOPED_TRACE(design);
    Open(design, 0);
    if (design) qv::settings::Override("FontProvider", "freetype");  // real glyphs in the picture
    LRESULT chosen = 0;
    Script script({[&](HWND sheet) {
                     // Brings the second page to the front, since the step works on the Font page
                     // and requires it to be visible.
                     SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
                     HWND page = Page(sheet, u"Font");
                     ASSERT_TRUE(page && IsWindowVisible(page));
                     Choose(page, kBackColourList, 2);
                     // The entry's item data is its colour. Reading it from the list spares the
                     // test a fixed colour value.
                     chosen = SendDlgItemMessageW(page, kBackColourList, CB_GETITEMDATA, 2, 0);
                     if (design) Png(sheet, "input_field_font_page.png");
                   },
                   Ok});
    EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kInputField), 1);
    if (design) {
      const qv::gridpaint::Call* colour = LastCall("IFBackColorUpdate");
      ASSERT_TRUE(colour);
      // Cast to DWORD before widening, so that just the low 32 bits of the item data are compared
      // with the painter's number.
      EXPECT_EQ(colour->numbers, (std::vector<INT_PTR>{INT_PTR(DWORD(chosen))}));
      EXPECT_EQ(LastCall("BackColorUpdate"), nullptr);
    } else {
      EXPECT_EQ(DWORD(SendMessageW(container, 3071, RTCGS_FIELDBACKCOLOR, 0)), DWORD(chosen));
    }
    DestroyWindow(container);
    container = nullptr;
  }
}

// Calls the Font page's update function directly, without a dialog. The template id in the sheet
// record decides between the control's background and the fields', and the mode decides whether
// the engine side or the painter receives it.
TEST_F(FieldSheet, TheFontPagesBackgroundGoesToTheControlOrTheFieldsInEitherMode) {
  struct Case {
    DWORD templateId;
    bool design;
    UINT setting;         // run time
    const char* painter;  // design mode
  } cases[] = {{kSelectedTextPage, false, 3082, nullptr},
               {kInputFieldPage, false, 3083, nullptr},
               {kComputePage, false, 3083, nullptr},
               {kSelectedTextPage, true, 0, "BackColorUpdate"},
               {kInputFieldPage, true, 0, "IFBackColorUpdate"},
               {kComputePage, true, 0, "IFBackColorUpdate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.templateId << (c.design ? " design" : " run time"));
    Open(c.design, 0);
    PropertySheetRecord sheet = SheetRecord(container, *Record(container), c.templateId);
    LOGFONTW font{};
    font.lfHeight = 10;
    font.lfWeight = 401;
    // The colour 0x00336699 is the value followed through to the checks. The record points at the
    // sheet record, from which the update function learns the container and the page.
    FontPageRecord record{0, 0x00336699, 62, 0, &font, nullptr, 0, &sheet, RTC_UtilPropFontUpdate};
    EXPECT_EQ(RTC_UtilPropFontUpdate(&record), 1);
    if (c.design) {
      EXPECT_EQ(Called(), (std::vector<std::string>{c.painter}));
      EXPECT_EQ(qv::gridpaint::Calls()[0].numbers, (std::vector<INT_PTR>{0x00336699}));
    } else {
      // Asks the replaced procedure directly, which answers just as the container would but leaves
      // the recorder out.
      EXPECT_EQ(DWORD(CallWindowProcW(Log().previous, container, 3071, c.setting, 0)), 0x00336699u);
      EXPECT_TRUE(qv::gridpaint::Calls().empty());
    }
    // SheetRecord allocates texts for the record, so a record made by hand is paired with this
    // call.
    FreeSheetTexts(sheet);
    DestroyWindow(container);
    container = nullptr;
    qv::gridpaint::Reset();
  }
}

TEST_F(FieldSheet, TheSelectedTextAndPictureSheetsTellThePainterInDesignMode) {
  Open(true, 0);
  Engine(container, IWM_SETCARETPOS, 0, 0);
  // The Selected Text sheet works on a selection, so the whole text is selected after the caret
  // has left the field.
  Engine(container, IWM_SELECTALL);
  Script script({[](HWND sheet) {
                   // This list has "Left" at entry 2, while the fields' alignment list has it at
                   // entry 1.
                   Choose(Page(sheet, u"Selected Text"), kAlignmentList, 2);  // "Left"
                   SendMessageW(sheet, WM_COMMAND, IDHELP, 0);
                 },
                 Ok});
  EXPECT_EQ(ShowPropertySheet(container, Record(container), PropertySheet::kSelectedText), 1);
  EXPECT_EQ(Called(), (std::vector<std::string>{"SetNeedSave", "SetNeedSave"}));  // read on leaving and on applying
  ASSERT_EQ(qv::env::HelpCalls().size(), 1u);
  EXPECT_EQ(qv::env::HelpCalls()[0].topic, 246);
  qv::gridpaint::Reset();
  // An unusual answer, to show that RTC_BitmapUpdate returns what the painter said and not a fixed
  // result.
  qv::gridpaint::SetAnswer("SetNeedSave", 5);
  PropertySheetRecord picture = SheetRecord(container, *Record(container), kPicturePage);
  EXPECT_EQ(picture.runTime, 0);
  EXPECT_EQ(std::u16string(picture.sheetCaption), u"Painter");
  EXPECT_EQ(RTC_BitmapUpdate(&picture), 5);
  EXPECT_EQ(Called(), (std::vector<std::string>{"SetNeedSave"}));
  FreeSheetTexts(picture);
}

}  // namespace
}  // namespace richpane::control_test
