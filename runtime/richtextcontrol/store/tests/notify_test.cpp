/*
 * Calls NotifyParent with a null window, so a test sees only what the call leaves behind in
 * EditState: latch bits, state and mode flags, and the fields of the notification record. Each
 * test starts from a zeroed state and passes a code with its arguments. Within a test the calls
 * share that state, so a later check can rest on what an earlier call stored, and reordering calls
 * can change the result.
 */
#include "notify.h"

#include <gtest/gtest.h>

#include <string>

using namespace richpane;

namespace {

class NotifyTest : public testing::Test {
 protected:
  EditState state{};
  // A reference into state, not a copy, so it shows each store at once. It has to be declared
  // after state because members are initialised in declaration order.
  NotificationRecord& record = state.notification;
};

TEST_F(NotifyTest, DeferredFormatCodesOnlyLatch) {
  state.stateFlags = kStateDeferred;
  EXPECT_EQ(NotifyParent(nullptr, IWN_FONTFACE, &state), 0);
  EXPECT_EQ(NotifyParent(nullptr, IWN_FONTFACE, &state), 0);
  EXPECT_EQ(NotifyParent(nullptr, IWN_CHARFORMAT, &state), 0);
  // Compared as a whole value, so the repeated font face call must set its bit again without
  // touching another.
  EXPECT_EQ(state.transientFlags, kLatchFontFace | kLatchCharFormat);
  NotifyParent(nullptr, IWN_ALIGNMENT, &state);
  NotifyParent(nullptr, IWN_SPACING, &state);
  NotifyParent(nullptr, IWN_FONTSIZE, &state);
  // 0x3E00 is bits 9 to 13: two latched above and three added here, one for each of the five
  // format codes.
  EXPECT_EQ(state.transientFlags, 0x3E00);
  int table = 0;
  EXPECT_EQ(NotifyParent(nullptr, IWN_TABSCHANGED, &state, LONG_PTR(&table)), 0);
  // Unlike the format codes, this one carries a payload. The pointer is stored even while
  // deferred, and the latch goes into stateFlags instead of transientFlags.
  EXPECT_EQ(record.tabTable, ULONG_PTR(&table));
  EXPECT_EQ(state.stateFlags, kStateDeferred | kStateTabLatched);
}

TEST_F(NotifyTest, NotDeferredNothingLatches) {
  NotifyParent(nullptr, IWN_FONTFACE, &state);
  NotifyParent(nullptr, IWN_TABSCHANGED, &state, 8);
  EXPECT_EQ(state.transientFlags, 0);
  EXPECT_EQ(state.stateFlags, 0);
  EXPECT_EQ(record.tabTable, 8u);
}

TEST_F(NotifyTest, InputOffersNeedTheModeFlag) {
  // With the mode flag clear the arguments are not stored either, so value and longValue keep
  // their zeros.
  EXPECT_EQ(NotifyParent(nullptr, IWN_KEYDOWN, &state, 0x41, 0x1E0001), 0);
  EXPECT_EQ(record.value, 0);
  EXPECT_EQ(record.longValue, 0);
  state.modeFlags = kModeInputNotifications;
  NotifyParent(nullptr, IWN_RBUTTONDBLCLK, &state, 0x10041, 0x12345678);
  EXPECT_EQ(record.value, 0x41);  // the low 16 bits of wParam
  EXPECT_EQ(record.longValue, 0x12345678);
  NotifyParent(nullptr, IWN_TIMER, &state, 5, 6);  // not an offer: stores nothing
  EXPECT_EQ(record.value, 0x41);
}

TEST_F(NotifyTest, StatusTextIsCopiedAndCut) {
  // The length argument decides what is copied, not the terminator: length 0 gives an empty string
  // although the source holds "abc".
  EXPECT_EQ(NotifyParent(nullptr, IWN_STATUSTEXT, &state, LONG_PTR(u"abc"), 0), 0);
  EXPECT_EQ(record.textLength, 0);
  EXPECT_EQ(record.statusText[0], 0);
  NotifyParent(nullptr, IWN_STATUSTEXT, &state, LONG_PTR(u"Field: name"), 7);
  EXPECT_EQ(std::u16string(record.statusText), u"Field: ");
  std::u16string longText(120, u'z');
  state.notifyValue13 = 0x55;
  NotifyParent(nullptr, IWN_STATUSTEXT, &state, LONG_PTR(longText.c_str()), 120);
  // 120 units are cut to 79. Reading statusText back as a zero-terminated string below also needs
  // the terminator at index 79.
  EXPECT_EQ(record.textLength, 79);
  EXPECT_EQ(std::u16string(record.statusText), longText.substr(0, 79));
  EXPECT_EQ(record.pointerPayload, 0u);                                        // nothing written past the text
  // 78 plain units fill indexes 0 to 77. A plain cut at 79 would keep the first half of the pair
  // at 78 and lose the second, so the copy stops at 78.
  std::u16string paired = std::u16string(78, u'y') + u"\U0001F600" + u"tail";  // a pair at 78..79
  NotifyParent(nullptr, IWN_STATUSTEXT, &state, LONG_PTR(paired.c_str()), LONG_PTR(paired.size()));
  EXPECT_EQ(record.textLength, 78);  // the pair is not split
  EXPECT_EQ(std::u16string(record.statusText), paired.substr(0, 78));
}

TEST_F(NotifyTest, PayloadFieldsByCode) {
  NotifyParent(nullptr, IWN_HSCROLLED, &state, 10, 500, -32);
  EXPECT_EQ(record.horizontalPosition, 10);
  EXPECT_EQ(record.bandRight, 500);
  EXPECT_EQ(record.horizontalDelta, -32);
  NotifyParent(nullptr, IWN_VSCROLLED, &state, 20, 300, 16);
  EXPECT_EQ(record.verticalPosition, 20);
  EXPECT_EQ(record.bandBottom, 300);
  EXPECT_EQ(record.verticalDelta, 16);
  NotifyParent(nullptr, IWN_ITEMINFO, &state, -2, 0x1000, 12, 9, 1, 1);
  EXPECT_EQ(record.itemKind, -2);
  EXPECT_EQ(record.pointerPayload, 0x1000u);
  EXPECT_EQ(record.textLength, 12);
  EXPECT_EQ(record.itemRunKind, 9);
  // Set to nonzero first, so that the zero below proves the call clears it.
  record.pairWord = 7;
  NotifyParent(nullptr, IWN_QUERYTAGGEDLINE, &state, 0x2000, 4, 0, 0, 77);
  EXPECT_EQ(record.pairWord, 0);
  EXPECT_EQ(record.lineNumber, 77u);
  EXPECT_EQ(record.textLength, 4);
  NotifyParent(nullptr, IWN_PAGECHANGED, &state, 3);
  EXPECT_EQ(record.page, 3);
  NotifyParent(nullptr, IWN_LOWRESOURCES, &state, 22);
  EXPECT_EQ(record.value, 22);
  NotifyParent(nullptr, IWN_CARETPOSITION, &state);
  // This code leaves its mark in the mode flags, not in the record. The exact comparison works
  // because no earlier call in this test set a mode flag.
  EXPECT_EQ(state.modeFlags, kModeSelectionChanged);
  // The position fields still hold 10 and 20 from the scroll codes above, so the 5 and 50 checked
  // below show that these codes overwrite them.
  NotifyParent(nullptr, IWN_SETHSCROLLPOS, &state, 5);
  NotifyParent(nullptr, IWN_HSCROLLRANGE, &state, 600);
  NotifyParent(nullptr, IWN_VSCROLLRANGE, &state, 100);
  NotifyParent(nullptr, IWN_SETVSCROLLPOS, &state, 50);
  NotifyParent(nullptr, IWN_FIELDWIDTH, &state, 1440);
  EXPECT_EQ(record.horizontalPosition, 5);
  EXPECT_EQ(record.horizontalRange, 600);
  EXPECT_EQ(record.verticalRange, 100);
  EXPECT_EQ(record.verticalPosition, 50);
  EXPECT_EQ(record.fieldWidth, 1440);
}

// The arguments are nonzero so that a stray store into either checked field would show.
TEST_F(NotifyTest, CodesOutsideTheStoringRangeStoreNothing) {
  NotifyParent(nullptr, IWN_NOMEMORY, &state, 1, 2, 3);
  NotifyParent(nullptr, IWN_TEXTLIMIT, &state, 1, 2, 3);
  NotifyParent(nullptr, IWN_PICTURESIZED, &state, 1, 2, 3);
  EXPECT_EQ(record.value, 0);
  EXPECT_EQ(record.pointerPayload, 0u);
}

TEST_F(NotifyTest, NullStateOnlySends) {
  EXPECT_EQ(NotifyParent(nullptr, IWN_STATUSTEXT, nullptr, LONG_PTR(u"x"), 1), 0);
}

}  // namespace
