// The input-field and undo exports on a live control: names in braces through the control's
// table, values, the caret field's name, deletion and location.
#include "export_fixture.h"
#include "field_exports.h"
#include "input_fields.h"
#include "selection_exports.h"
#include "command_messages.h"

#include <string>
#include <vector>

namespace richpane::control_test {
namespace {

class FieldExports : public ExportFixture {
 protected:
  // A field of the name inserted at the column; the caret takes its kind when it stands on it
  // (attribute 0x20).
  void InsertAt(WORD column, const WCHAR* name, LONG attributes = 0x20) {
    Caret(column);
    ASSERT_EQ(RTC_IFInsert(container, attributes, name), 1) << column;
  }
  LONG Rows() const { return Record(container)->inputFields->count; }
  std::u16string Data(const WCHAR* name) {
    std::u16string value(size_t(RTC_IFGetDataLength(container, name)), u'#');
    EXPECT_EQ(RTC_IFGetData(container, name, value.data()), LONG(value.size()));
    return value;
  }
  std::u16string CurrentName() {
    WCHAR buffer[300] = u"junk";
    EXPECT_EQ(RTC_IFGetCurrentName(container, buffer), 1);
    return buffer;
  }
};

TEST_F(FieldExports, WithoutRecordEachAnswersMinusOne) {
  WCHAR buffer[8] = u"x";
  const LONG answers[] = {RTC_IFInsert(host, 0, u"a"),
                          RTC_IFChangeData(host, u"a", u"v"),
                          RTC_IFGetData(host, u"a", buffer),
                          RTC_IFGetDataLength(host, u"a"),
                          RTC_IFGetCurrentName(host, buffer),
                          RTC_IFGetCurrentNameLength(host),
                          RTC_IFDeleteCurrent(host),
                          RTC_IFDeleteAll(host, u"a"),
                          RTC_IFLocate(host, 1, nullptr),
                          RTC_UNDOCanUndo(host),
                          RTC_UNDOUndo(host, 0)};
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], -1) << i;
  EXPECT_EQ(std::u16string(buffer), u"x");
}

TEST_F(FieldExports, TheCaretFieldsNameIsTheStoredOneWithoutBracesInLowerCase) {
  EXPECT_EQ(RTC_IFGetCurrentNameLength(container), 0);  // plain text
  EXPECT_EQ(CurrentName(), u"");
  InsertAt(2, u"Name");
  const RtcControlRecord* r = Record(container);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(std::u16string(r->inputFields->Rows()[0].name), u"{NAME}");
  Caret(2);
  EXPECT_EQ(RTC_IFGetCurrentNameLength(container), 6);
  EXPECT_EQ(CurrentName(), u"name");
  // A field the table does not list reads as no field.
  r->inputFields->Rows()[0].id = 99;
  EXPECT_EQ(RTC_IFGetCurrentNameLength(container), 0);
  EXPECT_EQ(CurrentName(), u"");
}

// The values the engine was handed, by their length.
struct ValueLog {
  WNDPROC engine = nullptr;
  std::vector<size_t> lengths;
};
ValueLog& Values() {
  static ValueLog log;
  return log;
}
LRESULT CALLBACK RecordingEngine(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IWM_SETFIELDDATA)
    Values().lengths.push_back(std::char_traits<WCHAR>::length(reinterpret_cast<const WCHAR*>(lParam)));
  return CallWindowProcW(Values().engine, window, message, wParam, lParam);
}

// Values up to 15999 characters are stored whole; one of 16000 does not reach the engine.
TEST_F(FieldExports, ValuesOfSixteenThousandCharactersOrMoreDoNotReachTheEngine) {
  InsertAt(1, u"amount");
  HWND engine = Record(container)->engineWindow;
  Values() = ValueLog{};
  Values().engine = WNDPROC(SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(RecordingEngine)));
  const std::u16string stored(8000, u'7'), longest(15999, u'8'), refused(16000, u'9');
  EXPECT_EQ(RTC_IFChangeData(container, u"AMOUNT", stored.c_str()), 1);
  EXPECT_TRUE(Data(u"Amount") == stored);
  EXPECT_EQ(RTC_IFChangeData(container, u"amount", longest.c_str()), 1);
  EXPECT_EQ(RTC_IFChangeData(container, u"amount", refused.c_str()), -1);
  SetWindowLongPtrW(engine, GWLP_WNDPROC, LONG_PTR(Values().engine));
  EXPECT_EQ(Values().lengths, (std::vector<size_t>{8000, 15999}));
  EXPECT_TRUE(Data(u"Amount") == longest);
  EXPECT_EQ(RTC_IFChangeData(container, u"amount", u"12.50"), 1);
  EXPECT_EQ(Data(u"amount"), u"12.50");
}

TEST_F(FieldExports, ReadingByANewNameAddsItWithoutValue) {
  EXPECT_EQ(RTC_IFGetDataLength(container, u"fresh"), 0);
  WCHAR buffer[4] = u"abc";
  EXPECT_EQ(RTC_IFGetData(container, u"fresh", buffer), 0);
  EXPECT_EQ(buffer[0], 0);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(std::u16string(Record(container)->inputFields->Rows()[0].name), u"{FRESH}");
  EXPECT_EQ(Record(container)->inputFields->Rows()[0].id, 10);
  // The engine knows no field of that id: its value cannot be set.
  EXPECT_EQ(RTC_IFChangeData(container, u"fresh", u"1"), -1);
}

// Names reach the 260-character scratch text in braces; one that does not fit gives no id and
// changes nothing.
TEST_F(FieldExports, ANameThatDoesNotFitTheScratchTextIsRefused) {
  const std::u16string longest(257, u'n'), tooLong(258, u'n');
  InsertAt(0, longest.c_str());
  EXPECT_EQ(RTC_IFChangeData(container, longest.c_str(), u"v"), 1);
  EXPECT_EQ(RTC_IFGetDataLength(container, longest.c_str()), 1);
  const LONG answers[] = {
      RTC_IFInsert(container, 0, tooLong.c_str()),     RTC_IFChangeData(container, tooLong.c_str(), u"v"),
      RTC_IFGetDataLength(container, tooLong.c_str()), RTC_IFDeleteAll(container, tooLong.c_str()),
      RTC_IFLocate(container, 1, tooLong.c_str()),     RTC_IFInsert(container, 0, nullptr),
      RTC_IFGetDataLength(container, nullptr)};
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], -1) << i;
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Record(container)->scratchText.get()[259], 0);
}

// Its own field is found again and again while the engine refuses to delete it.
TEST_F(FieldExports, DeleteAllEndsAtAFieldTheEngineDoesNotDelete) {
  InsertAt(2, u"kept", 0);
  EXPECT_EQ(RTC_IFDeleteAll(container, u"kept"), 1);
  EXPECT_EQ(Engine(container, IWM_GETLINELENGTH, 0, 0), 7);
}

TEST_F(FieldExports, DeleteAllRemovesEveryFieldOfTheNameAndRefusesAnUnknownOne) {
  InsertAt(1, u"a");
  InsertAt(3, u"b");
  InsertAt(5, u"a");
  EXPECT_EQ(RTC_IFDeleteAll(container, u"zz"), -1);
  EXPECT_EQ(Rows(), 2);                            // looked up, not added
  EXPECT_EQ(RTC_IFDeleteAll(container, u"a"), 1);  // a literal: the name is not written
  EXPECT_EQ(Engine(container, IWM_GETLINELENGTH, 0, 0), 7);
  EXPECT_EQ(RTC_IFLocate(container, 1, u"a"), -1);
  EXPECT_EQ(RTC_IFLocate(container, 1, u"b"), 1);
  EXPECT_EQ(RTC_IFDeleteCurrent(container), 1);
  EXPECT_EQ(RTC_IFDeleteCurrent(container), -1);  // nothing left at the caret
}

// The container's commands that name fields go through the exports.
TEST_F(FieldExports, TheInsertAndDeleteAllCommandsNameTheField) {
  Caret(2);
  EXPECT_EQ(SendMessageW(container, RTCM_INSERTFIELD, 0x10020, LPARAM(u"cmd")), 0);  // the low word
  EXPECT_EQ(Engine(container, IWM_GETLINELENGTH, 0, 0), 7);
  Caret(2);
  EXPECT_EQ(RTC_IFGetCurrentNameLength(container), 5);
  EXPECT_EQ(SendMessageW(container, RTCM_DELETEALLFIELDS, 0, LPARAM(u"Cmd")), 0);
  EXPECT_EQ(Engine(container, IWM_GETLINELENGTH, 0, 0), 6);
}

// Fields at columns 1 and 5, the caret between them at 3.
TEST_F(FieldExports, LocateModesChooseTheStartAndDirection) {
  InsertAt(1, u"f");
  InsertAt(5, u"g");
  struct Case {
    LONG mode;
    const WCHAR* name;
    LONG column;  // 1-based, after the call
  } cases[] = {
      {1, nullptr, 6},  // forward from the caret
      {3, nullptr, 2},  // forward from the end: round to the first field
      {4, nullptr, 6},  // backward from the start: round to the last field
      {0, nullptr, 2},  // backward from the caret
      {7, u"G", 6},     // backward, only fields of the name: round to it
      {1, u"f", 2},
  };
  for (const Case& c : cases) {
    Caret(3);
    EXPECT_EQ(RTC_IFLocate(container, c.mode, c.name), 1) << c.mode;
    EXPECT_EQ(RTC_SelectedColumn(container), c.column) << c.mode;
  }
  Caret(3);
  EXPECT_EQ(RTC_IFLocate(container, 1, u"h"), -1);  // a new name: no field bears it
  EXPECT_EQ(RTC_SelectedColumn(container), 4);
  EXPECT_EQ(Rows(), 3);
}

TEST_F(FieldExports, UndoIsTheEngines) {
  EXPECT_EQ(RTC_UNDOCanUndo(container), 1);
  EXPECT_NE(RTC_UNDOUndo(container, 0), 0);
  EXPECT_EQ(Engine(container, IWM_GETLINELENGTH, 0, 0), 0);
  EXPECT_EQ(RTC_UNDOCanUndo(container), 0);
}

}  // namespace
}  // namespace richpane::control_test
