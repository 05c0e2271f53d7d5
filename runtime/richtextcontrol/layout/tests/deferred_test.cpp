// The end of a deferral: what the latched reports become, in which order, and for which paragraph.
#include "../../store/tests/store_fixture.h"

#include "downward.h"

using namespace richpane;
using namespace richpane::store_test;

namespace {

class Deferred : public StoreFixture {
 protected:
  // Reports latched while the deferral is on.
  void Latch(std::initializer_list<UINT> codes) {
    s.stateFlags |= kStateDeferred;
    for (UINT code : codes) NotifyParent(window, code, &s);
  }
  void Flush() { FlushDeferredNotifications(EngineContext{window, &d, &s, &heap}); }
};

TEST_F(Deferred, LatchedReportsGoOutOnceInTheFlushesOrder) {
  Latch({IWN_FONTSIZE, IWN_SPACING, IWN_CHARFORMAT, IWN_ALIGNMENT, IWN_CHARFORMAT});
  EXPECT_TRUE(Received().empty());
  s.modeFlags |= kModeSelectionChanged;
  Flush();
  EXPECT_EQ(Received(),
            (std::vector<WPARAM>{IWN_CHARFORMAT, IWN_ALIGNMENT, IWN_SPACING, IWN_FONTSIZE, IWN_SELCHANGED}));
  EXPECT_FALSE(s.stateFlags & kStateDeferred);
  Received().clear();
  Flush();  // nothing left
  EXPECT_TRUE(Received().empty());
}

TEST_F(Deferred, FaceAndSizeChangedGiveOnlyTheFace) {
  Latch({IWN_FONTSIZE, IWN_FONTFACE});
  Flush();
  EXPECT_EQ(Received(), std::vector<WPARAM>{IWN_FONTFACE});
  Received().clear();
  Flush();
  EXPECT_TRUE(Received().empty());
}

// The parked report goes out first (made for the caret's paragraph at the flush).
TEST_F(Deferred, TheParkedTabReportGoesOutFirst) {
  CellPos first = AddParagraph(kLastLine, u"first");
  s.stateFlags |= kStateDeferred;
  LineRecord parked = Line(first);
  NotifyTabTable(EngineContext{window, &d, &s, &heap}, parked);
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(s.stateFlags & kStateTabLatched);
  NotifyParent(window, IWN_CHARFORMAT, &s);
  s.caretLineBlock = kLastLine.block;  // the caret has moved on to the last line
  s.caretLineOffset = kLastLine.offset;
  Flush();
  EXPECT_EQ(Received(), (std::vector<WPARAM>{IWN_TABSCHANGED, IWN_CHARFORMAT}));
  EXPECT_FALSE(s.stateFlags & kStateTabLatched);
}

TEST_F(Deferred, SelectionChangeWaitsForQueuedCharacters) {
  s.modeFlags |= kModeSelectionChanged;
  s.queuedNesting = 1;
  Flush();
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(s.modeFlags & kModeSelectionChanged);
  s.queuedNesting = 0;
  Flush();
  EXPECT_EQ(Received(), std::vector<WPARAM>{IWN_SELCHANGED});
}

TEST_F(Deferred, WithoutTheWindowsIdNothingIsSentButTheLatchesClear) {
  RemovePropW(window, u"RTC_WindowID");
  Latch({IWN_CHARFORMAT, IWN_FONTFACE});
  s.modeFlags |= kModeSelectionChanged;
  Flush();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(s.transientFlags & (kLatchCharFormat | kLatchFontFace), 0);
  EXPECT_FALSE(s.modeFlags & kModeSelectionChanged);
}

}  // namespace
