// A container bound to the stand-in data-presentation object: field attributes per pane, hosted
// values and their colours, computed fields, rows made current and reset, the data host's messages.
#include "container_fixture.h"
#include "data_binding.h"
#include "input_fields.h"
#include "qvgrid.h"

#include <cstring>
#include <string>
#include <vector>

namespace richpane::control_test {
namespace {

using qv::grid::ComputeItem;
using qv::grid::Item;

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
  // The document's fields {NAME} (ids from 20) in the table, as after loading a document.
  void DocumentFields(std::initializer_list<const WCHAR*> names) const {
    WORD id = 20;
    for (const WCHAR* name : names) InsertField(id++, name);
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
    Engine(container, 1293, 1);  // IWM_SETDISPLAYFLAG8: the caret takes every field's kind
    Engine(container, IWM_LOCATEFIELD, 0x0100, LPARAM(list));  // the field at the start is not left
    const bool found = Engine(container, IWM_GETRUNKIND) == id;
    const LRESULT attributes = found ? Engine(container, IWM_GETCARETFIELDATTRS) : 0xFFFF;
    Engine(container, IWM_SETACTIVEPANE, 0);
    return attributes;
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
  Engine(container, IWM_SETACTIVEPANE, 2);  // the footer is being edited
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

}  // namespace
}  // namespace richpane::control_test
