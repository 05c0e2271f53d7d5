/*
 * Checks field widths set in two ways: from a list of ids through RecomputeFieldWidths, and from a
 * dragged frame through ResizePicture. SetUp types four field characters and hangs a record of
 * width 100 on the run of each; the handles stay in fields, so Widths reads the results in that
 * order. The caret values are set by hand and have to match the field whose frame is wanted.
 */
#include "../../store/tests/store_fixture.h"

#include "downward.h"
#include "field_widths.h"
#include "measuring.h"
#include "sizing_frame.h"

#include <algorithm>

using namespace richpane;
using namespace richpane::store_test;

namespace {

// Two paragraphs of input fields: ids 12, 13 and a bound 12 without fixed width, then a 12.
class FieldWidths : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    first = AddParagraph(kLastLine, u"");
    second = AddParagraph(kLastLine, u"");
    fields.push_back(AddField(first, 12, 0));
    fields.push_back(AddField(first, 13, 0));
    fields.push_back(AddField(first, 12, kFieldBound));
    fields.push_back(AddField(second, 12, 0x0088));
    for (CellPos line : {first, second}) MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, line, 1);
    s.caretLineBlock = first.block, s.caretLineOffset = first.offset, s.caretColumn = 0, s.caretLine = 0;
    // AddField types a field's id as the kind of its run, so 12 matches the field at column 0.
    s.caretRunKind = 12;
    Received().clear();
  }
  TextHandle AddField(CellPos line, WORD id, WORD attributes) {
    WORD column = Line(line).charCount;
    Type(line, column, u"\x01", {id, 0, 0, 0});
    TextHandle h = TextHeapAlloc(&heap, sizeof(FieldRecord));
    auto* f = static_cast<FieldRecord*>(TextHeapLock(&heap, h));
    *f = FieldRecord{};
    f->width = 100, f->attributes = attributes;
    TextHeapUnlock(&heap, h);
    WORD start;
    CellPos pos;
    EXPECT_EQ(FindRunAtPosition(&d, &heap, line, column, &start, &pos), 1);
    RunRecord r = ReadRun(&d, &heap, pos);
    // The run is a copy, so the handle reaches the document only through WriteRun.
    r.SetObject(h);
    WriteRun(&d, &heap, pos, r);
    ReleaseLockCaches(&d, &heap);
    return h;
  }
  std::vector<WORD> Widths() {
    std::vector<WORD> widths;
    for (TextHandle h : fields) {
      auto* f = static_cast<FieldRecord*>(TextHeapLock(&heap, h));
      widths.push_back(f->width);
      TextHeapUnlock(&heap, h);
    }
    return widths;
  }
  bool Sent(WORD code) { return std::find(Received().begin(), Received().end(), code) != Received().end(); }
  CellPos first{}, second{};
  std::vector<TextHandle> fields;
};

TEST_F(FieldWidths, EveryListedFieldTakesTheWidthInDocumentUnits) {
  // The first element counts the ids that follow it.
  const WORD ids[] = {1, 12};
  RecomputeFieldWidths(EngineContext{window, &d, &s, &heap, &data->selection}, ids, 1000, TRUE);
  EXPECT_EQ(Widths(), (std::vector<WORD>{236, 100, 100, 236}));  // 1000 / 2540 inch at 600 dpi
  EXPECT_TRUE(Sent(IWN_FIELDWIDTH));
  // With TRUE the report repeats the width as it was given; 236 converted back would be only 999.
  EXPECT_EQ(s.notification.fieldWidth, 1000);
  Check();
  const WORD both[] = {2, 13, 12};
  RecomputeFieldWidths(EngineContext{window, &d, &s, &heap, &data->selection}, both, 50, FALSE);
  EXPECT_EQ(Widths(), (std::vector<WORD>{50, 50, 100, 50}));
  // 50 * 2540 / 600 is 211.67, and the fraction is dropped.
  EXPECT_EQ(s.notification.fieldWidth, 211);  // 50 printer pixels in hundredths of a millimetre
  Check();
}

TEST_F(FieldWidths, ADraggedFieldFrameSetsTheWidthOfItsId) {
  s.transientFlags |= kTransientPictureSizing;
  ASSERT_EQ(UpdatePictureFrame(EngineContext{nullptr, &d, &s, &heap}), 1);
  s.pictureFrame.right = s.pictureFrame.left + 48;  // 48 screen pixels at ratio 6250
  EXPECT_EQ(ResizePicture(EngineContext{window, &d, &s, &heap, &data->selection}), 1);
  // 48 * 6250 / 1000 is 300, and the field with the same id in the second paragraph follows the
  // one at the caret.
  EXPECT_EQ(Widths(), (std::vector<WORD>{300, 100, 100, 300}));
  EXPECT_EQ(s.pictureFrame.right - s.pictureFrame.left, 48);  // rebuilt from the field
  EXPECT_TRUE(Sent(IWN_FIELDWIDTH));
  EXPECT_TRUE(s.stateFlags & kStateModified);
  Check();
  // A bound field without a fixed width has no frame to drag.
  s.caretColumn = 2;
  s.caretRunKind = 12;
  Received().clear();
  EXPECT_EQ(ResizePicture(EngineContext{window, &d, &s, &heap, &data->selection}), 0);
  EXPECT_FALSE(Sent(IWN_FIELDWIDTH));
}

}  // namespace
