// A container bound to the stand-in data-presentation object: field attributes per pane, hosted
// values and their colours, computed fields, rows made current and reset, the data host's messages.
#include "container_fixture.h"
#include "data_binding.h"
#include "data_object.h"
#include "input_fields.h"
#include "layout/downward.h"
#include "editor/preview.h"
#include "qvgrid.h"
#include "test_folders.h"
#include "view_exports.h"
#include "command_messages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace richpane::control_test {
namespace {

using qv::grid::ComputeItem;
using qv::grid::Item;

HGLOBAL& EditedText() {
  static HGLOBAL handle = nullptr;
  return handle;
}
LRESULT CALLBACK EditedFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IWM_GETNOTIFYHANDLE) return LRESULT(EditedText());
  return DefWindowProcW(window, message, wParam, lParam);
}

class BoundControl : public ContainerFixture {
 protected:
  void TearDown() override {
    if (container) DestroyWindow(container);
    ContainerFixture::TearDown();
  }
  HWND Make(bool hosted, bool headerFooter = false) {
    RtcCreateParams p = Params();
    p.hosted = hosted;
    p.headerFooter = headerFooter;
    p.columnItems = qv::grid::Chain(items);
    p.computeItems = qv::grid::Chain(computes);
    container = Create(&p);
    EXPECT_NE(Record(container), nullptr);
    if (hosted) SetWindowLongPtrW(container, 0, LONG_PTR(&object));
    return container;
  }
  RtcControlRecord* R() const { return Record(container); }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(container, message, wParam, lParam);
  }
  // A field at the caret of the active pane: {id, flags, name at 8}.
  void InsertField(WORD id, const WCHAR* name) const {
    BYTE record[16] = {};
    std::memcpy(record, &id, sizeof id);
    std::memcpy(record + 8, &name, sizeof name);
    ASSERT_TRUE(Engine(container, IWM_INSERTFIELD, 0, LPARAM(record)));
  }
  // The document's fields {NAME} (ids from 20, one per name) in the table, as after loading a document.
  void DocumentFields(std::initializer_list<const WCHAR*> names) const {
    std::vector<std::u16string> seen;
    for (const WCHAR* name : names) {
      const size_t index = size_t(std::find(seen.begin(), seen.end(), name) - seen.begin());
      if (index == seen.size()) seen.push_back(name);
      InsertField(WORD(20 + index), name);
    }
    ASSERT_EQ(CollectInputFields(container, R(), true), 1);
  }
  LONG IdOf(std::u16string name) const { return FindOrAddInputField(R(), name.data(), false); }
  std::u16string Value(LONG id) const {
    const auto* text = reinterpret_cast<const WCHAR*>(Engine(container, IWM_GETFIELDVALUE, WPARAM(id), 0));
    std::u16string value = text ? text : u"(none)";
    Engine(container, IWM_RELEASEFIELDVALUE);
    return value;
  }
  // The caret on field `id` of `pane`: its attribute word there (0xFFFF when the pane has none).
  LRESULT AttributesIn(WPARAM pane, LONG id) const {
    Engine(container, IWM_SETACTIVEPANE, pane);
    const WORD list[2] = {1, WORD(id)};
    Engine(container, IWM_CARETTODOCSTART);
    Engine(container, IWM_SETDISPLAYFLAG8, 1);                 // the caret takes every field's kind
    Engine(container, IWM_LOCATEFIELD, 0x0100, LPARAM(list));  // the field at the start is not left
    const bool found = Engine(container, IWM_GETRUNKIND) == id;
    const LRESULT attributes = found ? Engine(container, IWM_GETCARETFIELDATTRS) : 0xFFFF;
    Engine(container, IWM_SETACTIVEPANE, 0);
    return attributes;
  }
  // The caret on field `id` (the first occurrence after the caret, or the one it stands on).
  bool CaretOnField(LONG id) const {
    Engine(container, IWM_SETDISPLAYFLAG8, 1);  // the caret takes every field's kind
    Engine(container, IWM_CARETTODOCEND);       // the search starts off every field
    const WORD list[2] = {1, WORD(id)};
    Engine(container, IWM_LOCATEFIELD, 0x0100, LPARAM(list));
    return Engine(container, IWM_GETRUNKIND) == id;
  }
  // The colour of the field the caret stands on.
  COLORREF ColourAtCaret() const { return COLORREF(Engine(container, IWM_GETCOLORVALUE, 0xFFFF)); }
  std::u16string PoolAnswer(UINT message, WPARAM wParam = 0) const {
    auto* text = reinterpret_cast<WCHAR*>(Send(message, wParam));
    std::u16string value = text ? text : u"(null)";
    if (text) HeapFreeIn(R()->pool, text);
    return value;
  }
  std::vector<LONG> EventNumbers() const {
    std::vector<LONG> numbers;
    for (const auto& e : object.events) numbers.push_back(e.number);
    return numbers;
  }

  qv::grid::DataObject object;
  std::vector<Item> items;
  std::vector<ComputeItem> computes;
  HWND container = nullptr;
};

TEST(DataEngineSlots, TheControlCallsTheOperationsTheEngineHasInTheirSlots) {
  namespace g = qv::grid;
  const std::pair<size_t, size_t> semantic[] = {{kDescribe, g::kDescribe},
                                                {kGetColumnValueText, g::kGetColumnValueText},
                                                {kGetRowCount, g::kGetRowCount},
                                                {kGetObjectWindow, g::kGetObjectWindow},
                                                {kGetColumnHandle, g::kGetColumnHandle},
                                                {kGetItemFlag, g::kGetItemFlag},
                                                {kGetItemInfo, g::kGetItemInfo},
                                                {kGetItemName, g::kGetItemName},
                                                {kGetItemState, g::kGetItemState},
                                                {kGetComputeInfo, g::kGetComputeInfo},
                                                {kCheckRow, g::kCheckRow},
                                                {kEvaluateCompute, g::kEvaluateCompute},
                                                {kGetColumnText, g::kGetColumnText},
                                                {kGetColumnEditInfo, g::kGetColumnEditInfo},
                                                {kResolveRow, g::kResolveRow},
                                                {kNextItem, g::kNextItem},
                                                {kNextComputeItem, g::kNextComputeItem},
                                                {kRaiseEvent, g::kRaiseEvent},
                                                {kGetPrintSpec, g::kGetPrintSpec},
                                                {kPrintPagesDone, g::kPrintPagesDone},
                                                {kEndPrintJob, g::kEndPrintJob},
                                                {kSetObjectMargins, g::kSetObjectMargins},
                                                {kSetObjectPreview, g::kSetObjectPreview},
                                                {kGetRowsOnDemand, g::kGetRowsOnDemand},
                                                {kRetrieveMoreRows, g::kRetrieveMoreRows},
                                                {kSetEventArgInt, g::kSetEventArgInt},
                                                {kSetEventArgColumn, g::kSetEventArgColumn},
                                                {kSetObjectUnit, g::kSetObjectUnit},
                                                {kEnterMessage, g::kEnterMessage},
                                                {kLeaveMessage, g::kLeaveMessage},
                                                {kSetColumnData, g::kSetColumnData},
                                                {kDefaultMessage, g::kDefaultMessage},
                                                {kGetColumnValueLength, g::kGetColumnValueLength}};
  for (const auto& [control, engine] : semantic) EXPECT_EQ(control, engine);
  // Every operation the control calls has its own entry: none answers through the shared one.
  void* semanticFunctions = CreateSemanticFunctions();
  void (*const* table)() = *static_cast<void (*const* const*)()>(semanticFunctions);
  for (const auto& [control, engine] : semantic) {
    if (control == kGetColumnValueLength) continue;  // an external operation
    EXPECT_NE(table[control], table[1]) << control;  // slot 1 is unused
  }
  reinterpret_cast<void (*)(void*)>(table[0])(semanticFunctions);  // slot 0 releases the object
}

TEST_F(BoundControl, AttributesAndWidthsGoToTheFieldsOfEveryPane) {
  int cityValue = 0, totalValue = 0;
  items = {{u"City", 0x0081, 300, &cityValue}, {u"Zip", 0x0002, 0, nullptr}};
  computes = {{u"Total", u"\"7\"", 0x0002, 0, &totalValue}};
  Make(false, true);
  ASSERT_NE(R()->headerEditor, nullptr);
  for (WPARAM pane : {1, 2, 0}) {
    Engine(container, IWM_SETACTIVEPANE, pane);
    DocumentFields({u"{CITY}", u"{TOTAL}"});
  }
  const LONG city = IdOf(u"{CITY}"), total = IdOf(u"{TOTAL}");
  for (WPARAM pane : {0, 1, 2}) EXPECT_EQ(AttributesIn(pane, total) & 0x0083, 0) << pane;  // as inserted
  Engine(container, IWM_SETACTIVEPANE, 2);                                                 // the footer is being edited
  R()->dataObject = &object;
  ApplyFieldAttributes(R());
  EXPECT_EQ(Engine(container, IWM_GETACTIVEPANE), 2);  // and stays so
  for (WPARAM pane : {0, 1, 2}) {
    EXPECT_EQ(AttributesIn(pane, city) & 0x0083, 0x0081) << pane;
    EXPECT_EQ(AttributesIn(pane, total) & 0x0083, 0x0002) << pane;
  }
  Engine(container, IWM_CARETTODOCSTART);
  const WORD list[2] = {1, WORD(city)};
  Engine(container, IWM_LOCATEFIELD, 0x0100, LPARAM(list));
  EXPECT_GT(Engine(container, IWM_GETFIELDWIDTH), 0);  // the fixed width reached the body's field
  EXPECT_EQ(FieldRowOf(R(), city)->hostValue, &cityValue);
  EXPECT_EQ(FieldRowOf(R(), total)->hostValue, &totalValue);
  EXPECT_NE(IdOf(u"{ZIP}"), 0);  // an item without a field in the document gets a row
}

TEST_F(BoundControl, ApplyingStopsAtAFieldThatCannotBeAddedAndSkipsLongNames) {
  items = {{std::u16string(258, u'x'), 0x20, 0, nullptr}, {u"City", 0x20, 0, nullptr}};
  Make(false);
  R()->dataObject = &object;
  ApplyFieldAttributes(R());
  EXPECT_EQ(R()->inputFields->count, 1);  // the long name is skipped, City added
  items[0].name = u"Other";
  items.push_back({u"Later", 0x20, 0, nullptr});
  R()->columnItems = qv::grid::Chain(items);
  qv::host::FailAllocations(1, 1);  // the item record is made, the name copy of "Other" fails
  ApplyFieldAttributes(R());
  qv::host::FailAllocations(0, 0);
  EXPECT_EQ(IdOf(u"{OTHER}"), 0);
  EXPECT_EQ(IdOf(u"{LATER}"), 0);  // the walk ended there
}

TEST_F(BoundControl, AHostedControlShowsTheObjectsDisplayTextsInTheirColours) {
  object.columns = {{u"City", {u"Oslo", u"Rome"}, RGB(255, 0, 0)}, {u"Note", {u"first", u"second"}}};
  object.rows = 2;
  Make(true);
  DocumentFields({u"{CITY}", u"{NOTE}", u"{OTHER}", u"{CITY}"});
  const LONG city = IdOf(u"{CITY}"), note = IdOf(u"{NOTE}"), other = IdOf(u"{OTHER}");
  Engine(container, IWM_SETFIELDDATA, WPARAM(other), LPARAM(u"mine"));
  EXPECT_EQ(Send(RTCD_SHAREDATA), 0);  // shared with the hosting object
  EXPECT_EQ(R()->dataObject, &object);
  EXPECT_EQ(Value(city), u"Oslo");
  EXPECT_EQ(Value(note), u"first");
  EXPECT_EQ(Value(other), u"mine");  // no such column: the field keeps its content
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{2048}));
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{1}));
  const auto* caret = reinterpret_cast<const DWORD*>(Engine(container, IWM_GETCARETPOS));
  EXPECT_EQ(caret[0], 0u);  // the painting gave the caret back at the start
  EXPECT_EQ(caret[1], 0u);
  EXPECT_EQ(Engine(container, IWM_CANCOPY), 0);
  // Both occurrences of the coloured column are painted, the other field is not.
  Engine(container, IWM_CARETTODOCEND);
  for (int occurrence = 0; occurrence < 2; ++occurrence) {
    ASSERT_TRUE(CaretOnField(city));
    EXPECT_EQ(ColourAtCaret(), RGB(255, 0, 0)) << occurrence;
  }
  ASSERT_TRUE(CaretOnField(note));
  EXPECT_EQ(ColourAtCaret(), RGB(0, 0, 0));
  R()->currentRow = 2;
  EXPECT_EQ(RefreshRowFieldValues(container, R(), true), 0);
  EXPECT_EQ(Value(city), u"Rome");
  EXPECT_EQ(Value(note), u"second");
}

TEST_F(BoundControl, AHostedObjectWithoutRowsMakesNoRowCurrent) {
  object.columns = {{u"City", {}}};
  Make(true);
  DocumentFields({u"{CITY}"});
  Engine(container, IWM_SETFIELDDATA, WPARAM(IdOf(u"{CITY}")), LPARAM(u"kept"));
  EXPECT_EQ(Send(1306), 0);
  EXPECT_EQ(R()->currentRow, 0);
  EXPECT_EQ(Value(IdOf(u"{CITY}")), u"kept");  // no values shown
  EXPECT_TRUE(object.events.empty());          // and no row-changed event
  EXPECT_EQ(Send(RTCD_GETROW), 0);
}

TEST_F(BoundControl, ComputedFieldsShowTheirExpressionsValue) {
  object.columns = {{u"City", {u"Oslo", u"Rome"}}};
  object.rows = 2;
  computes = {{u"Where", u"City"}, {u"Label", u"\"fixed text\""}, {std::u16string(258, u'c'), u"City"}};
  Make(false);
  R()->dataObject = &object;
  EXPECT_EQ(Send(RTCM_SHAREDATA), 1);
  const LONG where = IdOf(u"{WHERE}"), label = IdOf(u"{LABEL}");
  ASSERT_NE(where, 0);
  ASSERT_NE(label, 0);
  EXPECT_EQ(R()->inputFields->count, 3);  // City, Where and Label; the long name is skipped
  const ComputeFieldInfo* info = FieldRowOf(R(), where)->compute;
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->item.get(), &computes[0]);
  EXPECT_EQ(Value(where), u"Oslo");
  EXPECT_EQ(Value(label), u"fixed text");
  R()->currentRow = 2;
  EXPECT_EQ(RefreshRowFieldValues(container, R(), true), 0);
  EXPECT_EQ(Value(where), u"Rome");
  object.columns[0].values[1] = u"Lima";
  Notify(container, IWN_VSCROLLED);  // a bound control refreshes its computed fields on scrolling
  EXPECT_EQ(Value(where), u"Lima");
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{2318}));
}

TEST_F(BoundControl, RTC_GFShareDataLeavesComputedFieldsOut) {
  object.rows = 1;
  computes = {{u"Where", u"\"x\""}};
  Make(false);
  EXPECT_EQ(RTC_GFShareData(container, &object), 1);
  EXPECT_EQ(IdOf(u"{WHERE}"), 0);
}

TEST_F(BoundControl, ARowMadeCurrentShowsItsEditValuesAndARefusedOneChangesNothing) {
  object.columns = {{u"City", {u"Oslo", u"Rome"}}, {u"Note", {u"a", u"b"}}};
  object.columns[0].newRowValue = u"New City";
  object.rows = 2;
  items = {{u"City", 0x0002, 0, nullptr}};
  Make(true);
  DocumentFields({u"{CITY}", u"{NOTE}"});
  const LONG city = IdOf(u"{CITY}"), note = IdOf(u"{NOTE}");
  object.refusedRow = 3;
  EXPECT_EQ(Send(RTCD_SETROW, 0, 3), -1);  // of a refused row; the object came from window long 0
  EXPECT_EQ(R()->dataObject, &object);
  EXPECT_EQ(R()->currentRow, 1);  // shared names only: row 1, no values, no event
  EXPECT_EQ(Value(city), u"??");
  EXPECT_TRUE(object.events.empty());
  object.changedAnswer = 1;
  EXPECT_EQ(Send(1312, 0, 2), 2);
  EXPECT_EQ(R()->currentRow, 2);
  EXPECT_EQ(Value(city), u"New City");
  EXPECT_EQ(Value(note), u"??");  // no edit value for this column
  ASSERT_EQ(object.stored.size(), 1u);
  EXPECT_EQ(object.stored[0].row, 2);
  EXPECT_EQ(object.stored[0].column, 1);
  EXPECT_EQ(object.stored[0].value, u"New City");
  EXPECT_EQ(object.stored[0].flags[0], 0);
  EXPECT_EQ(object.stored[0].flags[1], 1);
  ASSERT_TRUE(CaretOnField(city));
  EXPECT_EQ(Engine(container, IWM_GETCARETFIELDATTRS) & 0x0003, 0x0002);  // attributes applied again
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{2048}));
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{2}));
  // The row display is reset: every field shows "??" and no row is current.
  object.events.clear();
  Engine(container, IWM_SETFIELDDATA, WPARAM(note), LPARAM(u"b"));
  EXPECT_EQ(Send(RTCD_RESET), 0);
  EXPECT_EQ(R()->currentRow, 0);
  EXPECT_EQ(Value(city), u"??");
  EXPECT_EQ(Value(note), u"??");
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{2048}));
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{0}));
}

TEST_F(BoundControl, TheDataHostsMessagesPassedOnAndAnswered) {
  items = {{u"City", 0, 0, nullptr}, {u"Note", 0, 0, nullptr}};
  object.columns = {{u"City", {u"Oslo"}}};
  object.rows = 1;
  Make(true);
  R()->dataObject = &object;
  for (UINT message :
       {1304u, 1305u, 1309u, 1311u, 1320u, 1321u, 1322u, 1323u, 1328u, 1339u, 1340u, 1341u, 1329u, 1330u}) {
    object.passedOn.clear();
    Send(message);
    EXPECT_EQ(object.passedOn, (std::vector<UINT>{message})) << message;
  }
  EXPECT_EQ(Send(1320), 1);
  EXPECT_EQ(Send(RTCD_ANYITEMFLAG), 0);
  items[1].flag = 1;
  EXPECT_EQ(Send(1357), 1);
  EXPECT_EQ(Send(RTCD_REFRESHFIELDS), 0);  // the items' fields are applied
  EXPECT_NE(IdOf(u"{NOTE}"), 0);
  EXPECT_EQ(Send(RTCM_SETGENERAL, RTCGS_UNIT, 2540), 2540);  // a hosted object is told too
  EXPECT_EQ(object.unit, 2540);
}

TEST_F(BoundControl, TheObjectsPrintJob) {
  qv::test::TempFolder folder{"qv-richpane-bound-print"};
  qv::settings::Override("PrintFolder", folder.Path().string());
  Make(true);
  R()->dataObject = &object;
  PrintSpec printSettings{};
  printSettings.documentName.set(const_cast<WCHAR*>(u"bound"));
  printSettings.copies.set(1);
  std::memcpy(object.printSpec.data(), &printSettings, sizeof printSettings);
  object.answers[1303] = 0;  // no device context
  EXPECT_EQ(Send(1303), 0);
  EXPECT_EQ(object.printJobsEnded, 1);
  HDC dc = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  object.answers[1303] = LRESULT(dc);
  EXPECT_EQ(Send(1303), 1);
  EXPECT_EQ(object.printJobsEnded, 2);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "bound.pdf"));
  EXPECT_FALSE(DeleteDC(dc));  // deleted by the control: the object does not own the document
}

TEST_F(BoundControl, AnEditedValueGoesIntoTheFieldsColumn) {
  object.columns = {{u"City", {u"Oslo"}}};
  object.rows = 1;
  Make(true);
  DocumentFields({u"{CITY}", u"{OTHER}"});
  Send(1306);
  HGLOBAL edited = GlobalAlloc(GMEM_MOVEABLE, 16);
  std::memcpy(GlobalLock(edited), u"Bergen", 14);
  GlobalUnlock(edited);
  // An editor that reports the edited text's handle.
  Register(u"EditedField", EditedFieldProc, 0, 0);
  HWND editor = CreateWindowExW(0, u"EditedField", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EditedText() = edited;
  auto answerFor = [&](LONG id) {
    EXPECT_TRUE(CaretOnField(id));
    const auto* answer =
        reinterpret_cast<const BYTE*>(Send(WM_COMMAND, MAKEWPARAM(RTCID_ENGINE, IWN_FIELDVALUE), LPARAM(editor)));
    HGLOBAL held = nullptr;
    if (answer) std::memcpy(&held, answer, sizeof held);
    return held;
  };
  EXPECT_EQ(answerFor(IdOf(u"{CITY}")), edited);
  ASSERT_EQ(object.stored.size(), 1u);
  EXPECT_EQ(object.stored[0].value, u"Bergen");
  EXPECT_EQ(object.stored[0].flags[0], 1);
  EXPECT_EQ(object.stored[0].flags[1], 0);
  EXPECT_EQ(answerFor(IdOf(u"{OTHER}")), nullptr);  // no column: the engine keeps what it has
  EXPECT_EQ(object.stored.size(), 1u);
  DestroyWindow(editor);
  UnregisterClassW(u"EditedField", nullptr);
  GlobalFree(edited);
}

TEST_F(BoundControl, ARowBeyondTheRowsFetchesMoreWhenTheObjectRetrievesOnDemand) {
  object.columns = {{u"City", {u"Oslo", u"Rome", u"Lima"}}};
  object.rows = 1;
  object.pendingRows = 2;
  Make(true);
  DocumentFields({u"{CITY}"});
  object.rowsOnDemand = true;
  EXPECT_EQ(Send(1306), 0);
  EXPECT_EQ(R()->rowsOnDemand, 1);
  R()->currentRow = 5;
  EXPECT_EQ(RefreshRowFieldValues(container, R(), true), 0);
  EXPECT_EQ(object.rows, 3);      // the object retrieved its rows
  EXPECT_EQ(R()->currentRow, 3);  // and the row is the last of them
  EXPECT_EQ(Value(IdOf(u"{CITY}")), u"Lima");
}

TEST_F(BoundControl, AHostedControlsPreviewedHeaderRefreshesTheComputedFields) {
  Register(u"QV80Preview", IWPreviewWndFn, 0x4000, 16);
  Register(u"QV80PreviewMonitor", IWPreviewMonitorWndFn, 0x4023, 16);
  Register(u"QV100ToolsButton", DefWindowProcW, 0x4000, 8);
  object.columns = {{u"City", {u"Oslo", u"Rome"}}};
  object.rows = 2;
  computes = {{u"Where", u"City"}};
  Make(true);
  DocumentFields({u"{WHERE}"});
  EXPECT_EQ(Send(1306), 0);
  const LONG where = IdOf(u"{WHERE}");
  R()->currentRow = 2;
  object.events.clear();
  Notify(container, IWN_QUERYHEADERWINDOW);  // not previewing: nothing
  EXPECT_TRUE(object.events.empty());
  ASSERT_EQ(RTC_Preview(container, 1), 1);
  object.events.clear();
  object.columns[0].values[1] = u"Lima";
  EXPECT_EQ(Notify(container, IWN_QUERYHEADERWINDOW), 0);
  EXPECT_EQ(Value(where), u"Lima");
  const LONG pages = HIWORD(Engine(container, IWM_GETPAGEINFO));
  ASSERT_EQ(EventNumbers(), (std::vector<LONG>{2324}));
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{pages + 1}));  // the first page of row 2
  object.events.clear();
  Notify(container, IWN_QUERYFOOTERWINDOW);  // a hosted footer: nothing
  EXPECT_TRUE(object.events.empty());
  RTC_Preview(container, 0);
  for (const WCHAR* name : {u"QV80Preview", u"QV80PreviewMonitor", u"QV100ToolsButton"})
    UnregisterClassW(name, nullptr);
}

TEST_F(BoundControl, TheFieldAndRowCommands) {
  object.columns = {{u"City", {u"Oslo", u"Rome"}}};
  object.rows = 2;
  Make(false);
  DocumentFields({u"{CITY}", u"{FREE}"});
  R()->dataObject = &object;
  EXPECT_EQ(Send(3051), 1);
  const LONG city = IdOf(u"{CITY}"), free = IdOf(u"{FREE}");
  Engine(container, IWM_CARETTODOCEND);
  Engine(container, IWM_SETCARETPOS, 0, 1);                        // after the last field: plain text
  EXPECT_EQ(Send(RTCM_SETCURRENTFIELDDATA, 0, LPARAM(u"x")), -1);  // outside fields
  EXPECT_EQ(PoolAnswer(RTCM_GETOBJECTNAME), u"rte text");
  EXPECT_EQ(PoolAnswer(RTCM_GETCURRENTFIELDDATA), u"");
  EXPECT_EQ(Send(RTCM_GETCURRENTFIELDDATALENGTH), 0);
  ASSERT_TRUE(CaretOnField(city));
  EXPECT_EQ(PoolAnswer(3098), u"city");
  EXPECT_EQ(PoolAnswer(3100), u"Oslo");
  EXPECT_EQ(Send(3101), 4);
  EXPECT_EQ(PoolAnswer(RTCD_GETFIELDCOLUMN, 1), u"city");  // the name without braces, lower case
  EXPECT_EQ(Send(1314, 0), 1);                             // and the column
  EXPECT_EQ(Send(3004, 0, LPARAM(u"Paris")), 1);
  EXPECT_EQ(Value(city), u"Paris");
  // RTCM_SETFIELDDATA stores a column field's text in the current row; a free field has no column.
  EXPECT_EQ(Send(3103, WPARAM(city), LPARAM(u"Bergen")), 0);
  EXPECT_EQ(Send(3103, WPARAM(free), LPARAM(u"none")), 0);
  ASSERT_EQ(object.stored.size(), 1u);
  EXPECT_EQ(object.stored[0].row, 1);
  EXPECT_EQ(object.stored[0].value, u"Bergen");
  EXPECT_EQ(object.stored[0].flags[0], 0);
  EXPECT_EQ(object.stored[0].flags[1], 0);
  EXPECT_EQ(Send(RTCM_REFRESHROWVALUES, 0, 2), 0);  // of another row: nothing
  EXPECT_EQ(Value(city), u"Paris");
  EXPECT_EQ(Send(3102, 0, 1), 0);
  EXPECT_EQ(Value(city), u"Bergen");
  // RTCM_CHECKROWCOUNT: how far the current row lies beyond the rows, at least 1.
  SetWindowLongPtrW(container, 0, LONG_PTR(&object));
  struct Case {
    LONG current;
    LRESULT answer;
  } cases[] = {{1, 1}, {2, 1}, {5, 3}};
  for (const Case& c : cases) {
    R()->currentRow = c.current;
    EXPECT_EQ(Send(3114), c.answer) << c.current;
  }
  R()->currentRow = 0;
  EXPECT_EQ(Send(3101), -1);  // no current row
}

TEST_F(BoundControl, AComputeDescriptionIsAttachedToItsField) {
  Make(false);
  DocumentFields({u"{TOTAL}"});
  BYTE description[36] = {};  // name at 0, expression at 8, third text at 28
  const WCHAR* texts[3] = {u"total", u"Price", u"third"};
  std::memcpy(description, &texts[0], 8);
  std::memcpy(description + 8, &texts[1], 8);
  std::memcpy(description + 28, &texts[2], 8);
  EXPECT_EQ(Send(RTCM_ATTACHCOMPUTE, 0, LPARAM(description)), 0);
  const ComputeFieldInfo* info = FieldRowOf(R(), IdOf(u"{TOTAL}"))->compute;
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::u16string(info->name), u"total");
  EXPECT_NE(info->name, texts[0]);  // pool copies
  EXPECT_EQ(std::u16string(info->expression), u"Price");
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(info->hostValue.get())), u"third");
  EXPECT_EQ(info->attributes, 0);
  const long before = qv::host::LiveAllocations();
  texts[0] = u"unknown";
  std::memcpy(description, &texts[0], 8);
  EXPECT_EQ(Send(3095, 0, LPARAM(description)), 0);  // no such field: nothing is kept
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST_F(BoundControl, GoingToAColumnTakesTheFirstWhoseStateIsSet) {
  object.columns = {
      {u"City", {u"Oslo", u"Rome", u"Lima"}}, {u"Zip", {u"1", u"2", u"3"}}, {u"Note", {u"a", u"b", u"c"}}};
  object.rows = 3;
  items = {{u"City", 0, 0, nullptr}, {u"Zip", 0, 0, nullptr, 0, 0}, {u"Note", 0, 0, nullptr, 0, 7}};
  Make(true);
  DocumentFields({u"{CITY}", u"{ZIP}", u"{NOTE}"});
  EXPECT_EQ(Send(1306), 0);
  Engine(container, 1293, 1);  // the caret reports the field it stands on
  struct Case {
    SHORT column;
    LRESULT answer;
    LONG caretColumn;
  } cases[] = {{1, -1, 0}, {-2, -1, 0}, {-3, 7, 3}, {3, 7, 3}};
  for (const Case& c : cases) {
    Engine(container, IWM_CARETTODOCSTART);
    EXPECT_EQ(Send(RTCM_GOTOCOLUMN, WPARAM(WORD(c.column)), 2), c.answer) << c.column;
    EXPECT_EQ(R()->caretColumnNumber, c.caretColumn) << c.column;
  }
  EXPECT_EQ(R()->currentRow, 2);
  EXPECT_EQ(Value(IdOf(u"{CITY}")), u"Rome");
  EXPECT_EQ(Engine(container, IWM_GETRUNKIND), IdOf(u"{NOTE}"));
}

TEST_F(BoundControl, TheDataHostsRowScrolling) {
  object.columns = {{u"City", {u"Oslo", u"Rome", u"Lima"}}};
  object.rows = 3;
  Make(true);
  DocumentFields({u"{CITY}"});
  EXPECT_EQ(Send(1306), 0);
  const LONG city = IdOf(u"{CITY}");
  EXPECT_EQ(Send(RTCD_GOTOROW, 0, 3), 1);
  EXPECT_EQ(Value(city), u"Lima");
  EXPECT_EQ(Send(RTCD_PRIORROW), 2);
  EXPECT_EQ(Value(city), u"Rome");
  EXPECT_EQ(Send(RTCD_NEXTROW), 3);
  object.passedOn.clear();
  EXPECT_EQ(Send(RTCD_TOFIRSTROW), 0);  // passed on, then row 1
  EXPECT_EQ(object.passedOn, (std::vector<UINT>{1308}));
  EXPECT_EQ(R()->currentRow, 1);
  EXPECT_EQ(Value(city), u"Oslo");
  object.rows = 0;
  EXPECT_EQ(Send(1315, 0, 2), 0);  // no rows: the display is reset
  EXPECT_EQ(R()->currentRow, 0);
  EXPECT_EQ(Value(city), u"??");
}

TEST_F(BoundControl, AHostedControlsClicksAndColumnChangesAreRaisedOnTheObject) {
  object.columns = {{u"City", {u"Oslo"}}, {u"Zip", {u"1"}}};
  object.rows = 1;
  items = {{u"City", 0, 0, nullptr}, {u"Zip", 0, 0, nullptr, 0, 1}};
  Make(true);
  DocumentFields({u"{CITY}", u"{ZIP}"});
  EXPECT_EQ(Send(1306), 0);
  const LONG city = IdOf(u"{CITY}"), zip = IdOf(u"{ZIP}");
  object.events.clear();
  ASSERT_TRUE(CaretOnField(city));
  Notify(container, IWN_LBUTTONUP);
  ASSERT_EQ(EventNumbers(), (std::vector<LONG>{1792, 1281}));
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{1, 1}));        // row, column
  EXPECT_EQ(object.events[1].arguments, (std::vector<LONG_PTR>{0, 0, 1, 1}));  // caret column, line, row, column
  object.events.clear();
  Notify(container, IWN_LBUTTONUP);  // the same column again: only the click
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{1281}));
  object.events.clear();
  ASSERT_TRUE(CaretOnField(zip));
  Notify(container, IWN_LBUTTONUP);  // the column's item state holds the click back
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{1792}));
  object.events.clear();
  ASSERT_TRUE(CaretOnField(city));
  Notify(container, IWN_FIELDDBLCLK);
  Notify(container, IWN_FIELDDBLCLK);  // the second double click of the same column raises nothing
  EXPECT_EQ(EventNumbers(), (std::vector<LONG>{1792}));
  object.events.clear();
  EditWindowData* data = static_cast<EditWindowData*>(GlobalLock(HGLOBAL(GetWindowLongPtrW(R()->engineWindow, 0))));
  const LONG point = MAKELONG(30, 12);
  std::memcpy(reinterpret_cast<BYTE*>(&data->state) + 740, &point, sizeof point);  // the click's lParam
  GlobalUnlock(HGLOBAL(GetWindowLongPtrW(R()->engineWindow, 0)));
  Notify(container, IWN_RBUTTONDOWN);
  ASSERT_EQ(EventNumbers(), (std::vector<LONG>{2314}));
  EXPECT_EQ(object.events[0].arguments, (std::vector<LONG_PTR>{30, 12, 1, 1}));  // x, y, row, column
  EXPECT_TRUE(Host().events.empty());
}

}  // namespace
}  // namespace richpane::control_test
