/*
 * Drives type requests by number and checks their answers: conversions between type codes, type
 * and DATETIME texts, the list of types, and the combo boxes that offer type names. A test puts
 * its input into the shared request_, runs Rout with the request number and reads ResultValue,
 * which holds either a number or an address. Arguments stay in the request between calls, so a
 * test sets again only what changes. The combo box tests use real windows and set the session's
 * CompatMode and ServerKind, which decide the type names offered and recognised.
 */
#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "session.h"

namespace {

using Types = RequestTest;

// ResultValue carries a text as an address in a 64-bit integer. The characters are copied here, so
// a later request may reuse its buffer. The address must not be 0; tests that expect 0 compare the
// number itself.
std::u16string Text(INT64 address) { return reinterpret_cast<const char16_t*>(static_cast<intptr_t>(address)); }

TEST_F(Types, LookupsByTypeIdAndColumnType) {
  struct Case {
    DWORD code;
    // 258 is 256 + 2. The added bit is not removed before the lookup, so the result is 0 where
    // plain 2 gives 3. Other codes without a match give 0 as well.
    INT64 argument, result;
  } cases[] = {
      {15, 13, 15}, {15, 14, 8}, {15, 40, 0}, {15, 0, 1},   {15, 2, 3},  {15, 258, 0},  // NOT NULL bit kept
      {37, 6, 8},   {37, 8, 1},  {37, 15, 2}, {37, 45, 23}, {37, 99, 0}, {17, 1, 32511}, {17, 18, 2048},
      {17, 8, 0},   {17, 6, 0},  {39, 2, 16}, {39, 15, 10}, {39, 3, 0},  {39, 8, 0},
  };
  for (const Case& c : cases) {
    request_->IntArgument = c.argument;
    Rout(c.code);
    EXPECT_EQ(request_->ResultValue, c.result) << c.code << "/" << c.argument;
  }
}

TEST_F(Types, TypeTextIntoTheCallersBuffer) {
  struct Case {
    LONG type;
    WORD length, scale;
    const char16_t* text;
  } cases[] = {{2, 16, 2, u"DECIMAL(16,2)"},
               {6, 0, 0, u"DATETIME HOUR TO FRACTION(5)"},
               {8, 0, 0, u"INTERVAL DAY(3) to DAY"},
               {12, 0, 0, u"SERIAL(1)"},
               {19, 0, 0, u"BOOLEAN"},
               {15, 40, 0, u"VARCHAR(40)"},
               {7, 0, 0, u"DATETIME YEAR TO FRACTION(5)"}};
  for (const Case& c : cases) {
    WCHAR buffer[64] = {};
    request_->IntArgument = c.type;
    // The length takes the low 16 bits and the scale the next 16: DECIMAL(16,2) is passed as 16 +
    // 2 * 65536 = 131088.
    request_->SecondArgument = INT64(c.length) | (INT64(c.scale) << 16);
    request_->ThirdArgument = buffer;
    Rout(14);
    EXPECT_EQ(Text(request_->ResultValue), c.text);
  }
  // The x is a marker: for the unknown type 99 the result is 0 and the buffer must keep what it
  // held.
  WCHAR buffer[8] = {u'x', 0};
  request_->IntArgument = 99;
  request_->ThirdArgument = buffer;
  Rout(14);
  EXPECT_EQ(request_->ResultValue, 0);
  EXPECT_EQ(std::u16string(buffer), u"x");
}

TEST_F(Types, DateTimeLiteralAndTypeListNeedASession) {
  MakeDatabase("shop", "");
  Connect(u"shop");
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  struct Case {
    // Years count from 1900 and months from 0, so 124, 2, 5 is 2024-03-05. The first field counts
    // ten-millionths of a second: 1234500 prints as .12345 and 100 as .00001. kNoDate or kNoTime
    // drops its half of the text and of the qualifier.
    DateTimeValue value;
    const char16_t* text;
  } cases[] = {
      {{0, 124, 2, 5, kNoTime, 0, 0, 0}, u"DATETIME (2024-03-05) YEAR TO DAY"},
      {{12345 * 100, kNoDate, 0, 0, 7, 8, 9, 0}, u"DATETIME (07:08:09.12345) HOUR TO FRACTION(5)"},
      {{100, 99, 11, 31, 23, 59, 58, 0}, u"DATETIME (1999-12-31 23:59:58.00001) YEAR TO FRACTION(5)"},
      {{0, kNoDate, 0, 0, kNoTime, 0, 0, 0}, u"DATETIME ("},
  };
  // The request receives the address of the value, so the loop takes the cases by reference.
  for (Case& c : cases) {
    request_->SecondArgument = static_cast<INT64>(reinterpret_cast<intptr_t>(&c.value));
    Rout(49);
    EXPECT_EQ(Text(request_->ResultValue), c.text);
  }
  struct ListCase {
    // SESSION_NOT_DYNAMIC shortens the list from 23 types to 17, while its first and last two
    // entries stay the same. The checks therefore count from both ends.
    WORD flags;
    size_t count;
  } lists[] = {{0, 23}, {SESSION_NOT_DYNAMIC, 17}};
  for (const ListCase& l : lists) {
    request_->Session->SessionFlags = l.flags;
    Rout(252);
    auto* list = reinterpret_cast<QvList*>(static_cast<intptr_t>(request_->ResultValue));
    ASSERT_NE(list, nullptr);
    std::vector<const TypeEntry*> entries;
    for (QvListItem* item = list->head; item; item = item->next)
      entries.push_back(static_cast<TypeEntry*>(item->record));
    // The count must hold before entries are indexed from the end.
    ASSERT_EQ(entries.size(), l.count);
    EXPECT_EQ(std::u16string(entries[0]->Name), u"CHAR");
    EXPECT_EQ(LONG(entries[0]->HasLength), 1);
    EXPECT_EQ(LONG(entries[1]->HasScale), 1);
    EXPECT_EQ(std::u16string(entries[l.count - 2]->Name), u"INTERVAL");
    EXPECT_EQ(LONG(entries[l.count - 1]->TypeId), 6);
    EXPECT_EQ(LONG(entries[l.count - 1]->HostType), 8);
    // The list belongs to the caller and is freed on each pass, because the next request builds
    // another.
    ListDestroy(list);
  }
}

// A dialog stand-in holding one of the painter's type boxes (6606) and a box of another id.
class TypeCombos : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    WNDCLASSW parentClass{};
    parentClass.lpfnWndProc = DefWindowProcW;
    parentClass.lpszClassName = u"TypeComboParent";
    RegisterClassW(&parentClass);
    dialog_ =
        CreateWindowExW(0, u"TypeComboParent", u"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    box_ = Box(6606);
    other_ = Box(6602);
    SetDbParm(u"");
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    // The dialog handle is set once here. OnItem fills in only the item and the type, so a test
    // must leave SecondArgument alone.
    request_->SecondArgument = static_cast<INT64>(reinterpret_cast<intptr_t>(dialog_));
  }
  void TearDown() override {
    // Destroying the parent takes both boxes with it. It has to come first, since a class with
    // living windows cannot be unregistered.
    DestroyWindow(dialog_);
    UnregisterClassW(u"TypeComboParent", nullptr);
    RequestTest::TearDown();
  }
  // A child window takes its id through the menu parameter. CBS_SORT is left out, so entries keep
  // the order in which they were added, which the fill test compares.
  HWND Box(int id) {
    return CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 100, 100, dialog_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  void Modes(LONG compatMode, LONG serverKind) {
    request_->Session->CompatMode = compatMode;
    request_->Session->ServerKind = serverKind;
  }
  // Runs a type box request on item `id`.
  void OnItem(DWORD code, int id, INT64 typeId = 0) {
    request_->FifthArgument = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    request_->IntArgument = typeId;
    Rout(code);
    EXPECT_EQ(request_->ReturnCode, 0) << code << ": " << Message();
  }
  static std::vector<std::u16string> Items(HWND box) {
    std::vector<std::u16string> items;
    for (LRESULT i = 0; i < SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
      // The box is asked for the length first, so texts of any length fit. The terminator it
      // writes lands on the string's own.
      std::u16string text(size_t(SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(i), 0)), u'\0');
      SendMessageW(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
      items.push_back(std::move(text));
    }
    return items;
  }
  // An empty string means no selection. The buffer holds 63 characters, enough for the type names
  // but not for the 200-character entry below.
  std::u16string Selected() const {
    LRESULT index = SendMessageW(box_, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return u"";
    WCHAR text[64] = {};
    SendMessageW(box_, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return text;
  }

  HWND dialog_ = nullptr, box_ = nullptr, other_ = nullptr;
};

// The first set is offered in every mode, kSetB only with CompatMode 0, and kSetC only with
// CompatMode 0 and ServerKind 1.
const std::vector<std::u16string> kSetA = {u"character", u"decimal",  u"integer", u"smallint", u"date",     u"time",
                                           u"datetime",  u"interval", u"money",   u"nchar",    u"nvarchar", u"serial"};
const std::vector<std::u16string> kSetB = {u"real", u"double"};
const std::vector<std::u16string> kSetC = {u"varchar", u"byte", u"text"};

std::vector<std::u16string> Joined(std::initializer_list<const std::vector<std::u16string>*> sets) {
  std::vector<std::u16string> all;
  for (auto* set : sets) all.insert(all.end(), set->begin(), set->end());
  return all;
}

TEST_F(TypeCombos, FillOffersTheSetsOfTheSessionInOrder) {
  struct Case {
    LONG compatMode, serverKind;
    std::vector<std::u16string> items;
  } cases[] = {
      {0, 1, Joined({&kSetA, &kSetB, &kSetC})},
      {0, 0, Joined({&kSetA, &kSetB})},
      {1, 1, kSetA},
      {1, 0, kSetA},
  };
  for (const Case& c : cases) {
    SendMessageW(box_, CB_RESETCONTENT, 0, 0);
    Modes(c.compatMode, c.serverKind);
    OnItem(16, 6606);
    EXPECT_EQ(Items(box_), c.items) << c.compatMode << "/" << c.serverKind;
  }
  // 6602 is a real combo box, yet the request leaves it empty and still reports no error.
  OnItem(16, 6602);
  EXPECT_TRUE(Items(other_).empty()) << "not one of the type boxes";
}

TEST_F(TypeCombos, SetSelectsTheTextOfTheTypeAndGetReadsItBack) {
  Modes(0, 1);
  OnItem(16, 6606);
  struct Case {
    LONG typeId;
    const char16_t* selected;
  } cases[] = {
      {7, u"datetime"},  {5, u"date"},  // "date" is a prefix of "datetime": each finds its own entry
      {1, u"character"}, {12, u"serial"}, {14, u"double"},
      {17, u"text"},     {99, u"text"},   {0, u"text"},  // unknown values change nothing
  };
  // The order of the cases matters: 17 selects "text", and the unknown 99 and 0 after it must
  // leave that selection, so they read back 17.
  for (const Case& c : cases) {
    OnItem(12, 6606, c.typeId);
    EXPECT_EQ(Selected(), c.selected) << c.typeId;
    OnItem(13, 6606);
    EXPECT_EQ(request_->ResultValue, c.typeId == 99 || c.typeId == 0 ? 17 : c.typeId) << c.typeId;
  }
  // The box holds the very text for type 3, so the missing selection is due to its id and not to a
  // failed search.
  SendMessageW(other_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"integer"));
  OnItem(12, 6602, 3);
  EXPECT_EQ(SendMessageW(other_, CB_GETCURSEL, 0, 0), CB_ERR) << "not one of the type boxes";
  // With an entry selected by hand, the 0 below cannot come from an empty selection.
  SendMessageW(other_, CB_SETCURSEL, 0, 0);
  OnItem(13, 6602);
  EXPECT_EQ(request_->ResultValue, 0);
}

TEST_F(TypeCombos, TheSessionDecidesWhichSetsAreSearched) {
  Modes(0, 1);
  // The box is filled once with all three sets. The later modes change which sets are searched,
  // not what the box holds.
  OnItem(16, 6606);
  // Compatibility mode hides the second set from both; setting a value still finds the third
  // set on the server kind alone, reading it back does not. Each step keeps the last selection.
  struct Step {
    LONG compatMode, serverKind, typeId;
    const char16_t* selected;
    INT64 readBack;
  } steps[] = {{1, 1, 13, u"", 0}, {1, 1, 15, u"varchar", 0}, {0, 0, 16, u"varchar", 0}, {0, 0, 13, u"real", 13}};
  // Type 13 is hidden at first, so nothing is selected. 15 selects varchar but reads back 0. 16 is
  // not found with ServerKind 0, so varchar stays, and 13 is found once CompatMode is 0.
  for (const Step& step : steps) {
    Modes(step.compatMode, step.serverKind);
    OnItem(12, 6606, step.typeId);
    EXPECT_EQ(Selected(), step.selected) << step.typeId;
    OnItem(13, 6606);
    EXPECT_EQ(request_->ResultValue, step.readBack) << step.typeId;
  }
  // The selection is compared without regard to case; texts of other values give 0.
  struct Case {
    const char16_t* text;
    LONG compatMode, serverKind;
    INT64 typeId;
  } cases[] = {{u"VarChar", 0, 1, 15},
               {u"VarChar", 0, 0, 0},
               {u"INTEGER", 1, 0, 3},
               {u"Double", 1, 1, 0},
               {u"numeric", 0, 1, 0}};
  for (const Case& c : cases) {
    // The box does not sort, so the text is appended, and the returned index selects this spelling
    // even where the same name is already present in lower case.
    LRESULT index = SendMessageW(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
    SendMessageW(box_, CB_SETCURSEL, WPARAM(index), 0);
    Modes(c.compatMode, c.serverKind);
    OnItem(13, 6606);
    EXPECT_EQ(request_->ResultValue, c.typeId)
        << qv::text::ToUtf8(c.text) << " " << c.compatMode << "/" << c.serverKind;
  }
}

TEST_F(TypeCombos, LongSelectionAndNoSessionAreRefusedSafely) {
  std::u16string longText(200, u'x');
  LRESULT index = SendMessageW(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  SendMessageW(box_, CB_SETCURSEL, WPARAM(index), 0);
  // OnItem also expects ReturnCode 0, so an overlong selection counts as an unknown type and not
  // as an error.
  OnItem(13, 6606);
  EXPECT_EQ(request_->ResultValue, 0);
  Rout(4);
  request_->Session = nullptr;
  request_->FifthArgument = reinterpret_cast<void*>(intptr_t(6606));
  // Called directly, because OnItem would expect ReturnCode 0.
  Rout(16);
  EXPECT_EQ(request_->ReturnCode, 999) << "no statement buffer to load the texts into";
  // The one entry is the long text added above, so the failed fill added nothing.
  EXPECT_EQ(Items(box_).size(), 1u);
}

}  // namespace
