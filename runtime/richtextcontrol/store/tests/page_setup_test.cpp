// The text width and page size commands on a store under a recording parent.
#include "store_fixture.h"

#include "layout/downward.h"
#include "document_defaults.h"
#include "page_setup.h"

#include <algorithm>

using namespace richpane;
using namespace richpane::store_test;

namespace {

class PageSetup : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    GetPageMetrics(s.deviceIndex, &page);
    // Overrides the device's own ratio so that expected widths are fixed numbers: 800 * 6250 /
    // 1000 = 5000 for the window and 80 * 6250 / 1000 = 500 for a pixel width.
    page.metrics.ratioX = 6250;
    s.viewRect = RECT{0, 0, 800, 400};
  }
  // Counts how often the parent received a code, which tells a single notification from a repeated
  // one.
  long Count(WPARAM code) { return std::count(Received().begin(), Received().end(), code); }
  PageMetricsRecord page{};
};

TEST_F(PageSetup, AZeroWidthFollowsTheWindow) {
  SetPageSize(window, &d, &s, &heap, &data->selection, &page.metrics, 0, 0);
  EXPECT_EQ(s.textWidth, 5000);
  EXPECT_EQ(s.textWidthUnits, DeviceToUnitsX(&s, &page.metrics, 5000));
  EXPECT_EQ(s.pagination.flags & (kPaginationRestart | kPaginationComplete), kPaginationRestart);
  EXPECT_EQ(s.pagination.restartLine, 0u);
}

TEST_F(PageSetup, WidthsInUnitsAndScreenPixels) {
  // A last argument of 1 takes the width as screen pixels, while the 0 below takes it as units. At
  // 2540 units per inch, 2540 becomes dpiX and 1270 half of it.
  SetTextWidth(window, &d, &s, &heap, &data->selection, &page.metrics, 80, 1);
  EXPECT_EQ(s.textWidth, 500);
  SetTextWidth(window, &d, &s, &heap, &data->selection, &page.metrics, 2540, 0);
  EXPECT_EQ(s.textWidthUnits, 2540);
  EXPECT_EQ(s.textWidth, page.metrics.dpiX);
  SetPageSize(window, &d, &s, &heap, &data->selection, &page.metrics, 1270, 2540);
  EXPECT_EQ(s.textWidth, page.metrics.dpiX / 2);
  EXPECT_EQ(s.textHeightUnits, 2540);
  EXPECT_EQ(s.textHeight, page.metrics.dpiY);
}

TEST_F(PageSetup, OnlyThePageSizeMarksTheDocumentModified) {
  // IWN_MODIFIED is sent only with this flag set; without it the zero count below would prove
  // nothing.
  s.modeFlags |= kModeInputNotifications;
  SetTextWidth(window, &d, &s, &heap, &data->selection, &page.metrics, 1000, 0);
  EXPECT_FALSE(s.stateFlags & kStateModified);
  EXPECT_EQ(Count(IWN_MODIFIED), 0);
  SetPageSize(window, &d, &s, &heap, &data->selection, &page.metrics, 1000, 0);
  // The second change finds the document already marked as modified, so the count stays at 1.
  SetPageSize(window, &d, &s, &heap, &data->selection, &page.metrics, 1200, 0);
  EXPECT_TRUE(s.stateFlags & kStateModified);
  EXPECT_EQ(Count(IWN_MODIFIED), 1);
}

TEST_F(PageSetup, RefusedWhileAFieldIsEdited) {
  // An arbitrary width that neither call would produce, so finding it unchanged shows that both
  // were refused.
  s.textWidth = 77;
  s.stateFlags |= kStateFieldEditing;
  SetPageSize(window, &d, &s, &heap, &data->selection, &page.metrics, 1000, 0);
  SetTextWidth(window, &d, &s, &heap, &data->selection, &page.metrics, 1000, 0);
  EXPECT_EQ(s.textWidth, 77);
}

}  // namespace
