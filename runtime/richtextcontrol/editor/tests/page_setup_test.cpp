// The text width and page size commands on a store under a recording parent.
#include "../../store/tests/store_fixture.h"

#include "layout/downward.h"
#include "document_defaults.h"
#include "page_setup.h"
#include "paragraph_attributes.h"

#include <algorithm>
#include <vector>

using namespace richpane;
using namespace richpane::store_test;

namespace {

// Calls the text width, page size, measurement unit and standard tab functions directly on a store
// and reads the results back from its state. SetUp takes the page metrics of the state's device,
// then fixes the horizontal ratio and the view's width, so that screen widths convert to known
// printer widths whatever the device. Notifications are counted from the codes the parent window
// received.
class PageSetup : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    GetPageMetrics(s.deviceIndex, &page);
    page.metrics.ratioX = 6250;
    s.viewRect = RECT{0, 0, 800, 400};
  }
  long Count(WPARAM code) { return std::count(Received().begin(), Received().end(), code); }
  PageMetricsRecord page{};
};

TEST_F(PageSetup, AZeroWidthFollowsTheWindow) {
  // A width of 0 takes the view's 800 screen pixels; the ratio of 6250 thousandths makes them 800
  // * 6.25 = 5000 printer pixels.
  SetPageSize(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 0, 0);
  EXPECT_EQ(s.textWidth, 5000);
  EXPECT_EQ(s.textWidthUnits, DeviceToUnitsX(&s, &page.metrics, 5000));
  EXPECT_EQ(s.pagination.flags & (kPaginationRestart | kPaginationComplete), kPaginationRestart);
  EXPECT_EQ(s.pagination.restartLine, 0u);
}

TEST_F(PageSetup, WidthsInUnitsAndScreenPixels) {
  // The last argument selects the measure: with 1 the width is in screen pixels, so 80 becomes 80
  // * 6.25 = 500, and with 0 it is in units, so 2540 units are one inch.
  SetTextWidth(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 80, 1);
  EXPECT_EQ(s.textWidth, 500);
  SetTextWidth(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 2540, 0);
  EXPECT_EQ(s.textWidthUnits, 2540);
  EXPECT_EQ(s.textWidth, page.metrics.dpiX);
  SetPageSize(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 1270, 2540);
  EXPECT_EQ(s.textWidth, page.metrics.dpiX / 2);
  EXPECT_EQ(s.textHeightUnits, 2540);
  EXPECT_EQ(s.textHeight, page.metrics.dpiY);
}

TEST_F(PageSetup, OnlyThePageSizeMarksTheDocumentModified) {
  s.modeFlags |= kModeInputNotifications;
  SetTextWidth(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 1000, 0);
  EXPECT_FALSE(s.stateFlags & kStateModified);
  EXPECT_EQ(Count(IWN_MODIFIED), 0);
  SetPageSize(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 1000, 0);
  SetPageSize(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 1200, 0);
  EXPECT_TRUE(s.stateFlags & kStateModified);
  // Two page size changes give one notification: the second finds the modified flag already set.
  EXPECT_EQ(Count(IWN_MODIFIED), 1);
}

TEST_F(PageSetup, RefusedWhileAFieldIsEdited) {
  // 77 is a marker that neither call below would produce from 1000 units, so finding it again
  // shows that both returned without writing the width.
  s.textWidth = 77;
  s.stateFlags |= kStateFieldEditing;
  SetPageSize(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 1000, 0);
  SetTextWidth(EngineContext{window, &d, &s, &heap, &data->selection, &page.metrics}, 1000, 0);
  EXPECT_EQ(s.textWidth, 77);
}

TEST_F(PageSetup, TheUnitChangesToTheThreeKnownUnitsOnly) {
  CellPos p = AddParagraph(kLastLine, u"a");
  std::vector<BYTE> record(AttributesSize(1), 0);
  record[0] = 1;
  SetTabEntry(record.data(), 0, TabEntry{600, 2540, kTabLeft, {}});
  TextHandle h = TextHeapAlloc(&heap, record.size());
  std::copy(record.begin(), record.end(), static_cast<BYTE*>(TextHeapLock(&heap, h)));
  TextHeapUnlock(&heap, h);
  LineRecord line = Line(p);
  line.paragraphAttributes = h;
  // The handle and this flag go together: the flag tells readers of the line that it carries an
  // attribute record.
  line.flags |= kLineHasAttributes;
  PutLine(p, line);
  s.textWidthUnits = 16510;
  s.textWidth = 3900;
  for (WORD refused : {0, 1234, 2540}) ChangeMeasurementUnit(EngineContext{window, &d, &s, &heap}, refused);
  EXPECT_EQ(s.textWidthUnits, 16510);
  ChangeMeasurementUnit(EngineContext{window, &d, &s, &heap}, 1440);
  EXPECT_EQ(s.unitsPerInch, 1440);
  // 16510 units are 6.5 inches at 2540 per inch, and 6.5 * 1440 = 9360; the width in printer
  // pixels stays as it was.
  EXPECT_EQ(s.textWidthUnits, 9360);
  EXPECT_EQ(s.textWidth, 3900);
  auto* entries = static_cast<const BYTE*>(TextHeapLock(&heap, h));
  // The tab's unit position is worked out again from its device position of 600, not converted
  // from the 2540 stored with it.
  EXPECT_EQ(TabEntryAt(entries, 0).unitPosition, 600 * 1440 / page.metrics.dpiX);
  EXPECT_EQ(TabEntryAt(entries, 0).position, 600);
  TextHeapUnlock(&heap, h);
}

TEST_F(PageSetup, TheStandardTabDefaultsTo1500AndIsAnnounced) {
  s.unitsPerInch = 1000;
  SetStandardTab(EngineContext{window, &d, &s, &heap, &data->selection}, 0);
  EXPECT_EQ(s.defaultTabUnits, 1500);
  EXPECT_EQ(s.defaultTab, page.metrics.dpiX * 3 / 2);
  SetStandardTab(EngineContext{window, &d, &s, &heap, &data->selection}, 1);  // under a device pixel: still 1
  // One unit is a thousandth of an inch here, so below 1000 dpi the division gives 0 and the lower
  // limit of 1 applies.
  EXPECT_EQ(s.defaultTab, std::max<WORD>(WORD(page.metrics.dpiX / 1000), 1));
  EXPECT_EQ(Count(IWN_NEWDOCUMENT), 2);
}

}  // namespace
