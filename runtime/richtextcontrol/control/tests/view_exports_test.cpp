// The RTC_ exports for pages, the preview, header and footer editing and scrolling, on a live
// control under a host window, bound to the stand-in data object where rows count.
#include "container_fixture.h"
#include "data_binding.h"
#include "layout/downward.h"
#include "editor/preview.h"
#include "format_exports.h"
#include "property_exports.h"
#include "qvgrid.h"
#include "view_exports.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace richpane::control_test {
namespace {

// An engine whose pages, page downs and their end are scripted; every vertical scroll recorded.
struct ViewScript {
  // The procedure that ScriptedView replaced on the engine's window. Null means Script has not
  // run, and TearDown then has nothing to put back.
  WNDPROC original = nullptr;
  bool pages = false;  // answer IWM_GETPAGEINFO from the two below
  // The page is zero-based: with a pageCount of 2, page 1 is the last one and RTC_SelectedPage
  // answers 2 for it.
  WORD pageCount = 1, page = 0;
  bool scrolls = false;  // record WM_VSCROLL without scrolling
  // Compared with the number of SB_PAGEDOWN entries in codes, so clearing that list also starts
  // this count afresh.
  int endAfter = -1;     // page downs until the end is reported (-1: never)
  std::vector<WORD> codes;
};
// A window procedure gets no argument for a test's own data, so ScriptedView and the fixture share
// this one static. SetUp and TearDown both reset it, or a test would inherit the codes and flags
// of the one before.
ViewScript& View() {
  static ViewScript script;
  return script;
}
LRESULT CALLBACK ScriptedView(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IWM_GETPAGEINFO && View().pages) return LRESULT(DWORD(View().pageCount) << 16 | View().page);
  if (message == WM_VSCROLL && View().scrolls) {
    View().codes.push_back(LOWORD(wParam));
    // The current code is already in the list. With endAfter 2 the first page down counts 1 and
    // stays silent, and the second counts 2 and reports the end.
    const auto downs = std::count(View().codes.begin(), View().codes.end(), WORD(SB_PAGEDOWN));
    // The report goes out with SendMessageW, so the parent has handled it before this WM_VSCROLL
    // is answered. A caller paging down in a loop can therefore test for the end right after each
    // step.
    if (LOWORD(wParam) == SB_PAGEDOWN && View().endAfter >= 0 && downs >= View().endAfter)
      SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(3232, IWN_PAGEDOWNATEND), LPARAM(window));
    return 0;
  }
  return CallWindowProcW(View().original, window, message, wParam, lParam);
}

// The object's window, answering the row count (1320) of the object in its window long 0.
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 1320) return GridformWndProc(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

class Views : public ContainerFixture {
 protected:
  // The classes are registered before the control is created. ObjectWindow needs window extra
  // bytes, because Rows stores the object's address at offset 0.
  void SetUp() override {
    ContainerFixture::SetUp();
    Register(u"ObjectWindow", ObjectWindowProc, 0, 8);
    Register(u"QV80Preview", IWPreviewWndFn, 0x4000, 16);
    Register(u"QV80PreviewMonitor", IWPreviewMonitorWndFn, 0x4023, 16);
    Register(u"QV100ToolsButton", DefWindowProcW, 0x4000, 8);
    params = Params();
    container = Create(&params);
    ASSERT_NE(Record(container), nullptr);
    View() = ViewScript{};
  }
  // The engine gets its own procedure back while its window still exists and before the reset
  // drops the saved pointer. Windows go before their classes, since UnregisterClassW fails while a
  // window of the class is left.
  void TearDown() override {
    if (View().original) SetWindowLongPtrW(Record(container)->engineWindow, GWLP_WNDPROC, LONG_PTR(View().original));
    View() = ViewScript{};
    if (objectWindow) DestroyWindow(objectWindow);
    DestroyWindow(container);
    ContainerFixture::TearDown();
    for (const WCHAR* name : {u"ObjectWindow", u"QV80Preview", u"QV80PreviewMonitor", u"QV100ToolsButton"})
      UnregisterClassW(name, nullptr);
  }
  // Call it after the control exists and once per test: a second call would save ScriptedView as
  // its own original, and CallWindowProcW would then recurse without end.
  void Script() {
    View().original = WNDPROC(SetWindowLongPtrW(Record(container)->engineWindow, GWLP_WNDPROC, LONG_PTR(ScriptedView)));
  }
  // A control hosted in the object, with header and footer.
  HWND Hosted() {
    // The returned window belongs to the calling test, which destroys it itself; TearDown knows
    // only container and objectWindow.
    RtcCreateParams p = Params();
    p.hosted = 1;
    p.headerFooter = 1;
    HWND hosted = Create(&p);
    // The object is put straight into the record instead of going through RTC_GFShareData, so the
    // row starts at 1 by hand as well.
    Record(hosted)->dataObject = &object;
    Record(hosted)->currentRow = 1;
    return hosted;
  }
  // The column holds three values whatever the argument is; the row count comes from object.rows
  // alone, which lets a test use 1 row or change the count later. The object window is what
  // answers that count to the control.
  void Rows(LONG rows) {
    object.columns = {{u"City", {u"Oslo", u"Rome", u"Kyiv"}}};
    object.rows = rows;
    objectWindow = CreateWindowExW(0, u"ObjectWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(objectWindow, 0, LONG_PTR(&object));
    object.objectWindow = objectWindow;
  }
  // Gives the first argument of each raised event with this number, in the order raised, and -1
  // for an event without arguments.
  std::vector<LONG> Events(LONG number) const {
    std::vector<LONG> arguments;
    for (const qv::grid::RaisedEvent& e : object.events)
      if (e.number == number) arguments.push_back(e.arguments.empty() ? -1 : LONG(e.arguments[0]));
    return arguments;
  }
  // The order is left, right, top, bottom, as the preview tests show by setting four different
  // values.
  static std::vector<LONG> Margins(HWND container) {
    std::vector<LONG> m(4);
    RTC_GetMargins(container, m.data());
    return m;
  }

  RtcCreateParams params{};
  HWND container = nullptr;
  HWND objectWindow = nullptr;
  qv::grid::DataObject object;
};

TEST_F(Views, PagesCountOverTheBoundRows) {
  EXPECT_EQ(RTC_PageNo(container), 1);  // the first page of an unbound document
  EXPECT_EQ(RTC_PageCount(container), 1);
  EXPECT_EQ(RTC_SelectedPage(container), 1);
  Script();
  View().pages = true;
  View().pageCount = 2;
  Rows(3);
  ASSERT_EQ(RTC_GFShareData(container, &object), 1);
  Record(container)->currentRow = 3;
  // Row 3 comes after two rows of two pages each, so its page 0 is 2 * 2 + 0 + 1 = 5 and its page
  // 1 is 6. The selected page counts inside the row's document, and the total is 3 * 2 = 6.
  struct Case {
    WORD page;
    LONG pageNo;
  } cases[] = {{0, 5}, {1, 6}};
  for (const Case& c : cases) {
    View().page = c.page;
    EXPECT_EQ(RTC_PageNo(container), c.pageNo) << c.page;
    EXPECT_EQ(RTC_SelectedPage(container), c.page + 1);
    EXPECT_EQ(RTC_PageCount(container), 6);
  }
  object.objectWindow = nullptr;  // no window: the document's own pages
  EXPECT_EQ(RTC_PageCount(container), 2);
  RTC_GFShareData(container, nullptr);
}

TEST_F(Views, PreviewPrintsWithTheControlsMarginsWithoutBarsAndGivesThemBack) {
  LONG on = 1;
  RTC_Attr_RulerBar(container, &on, 1);
  RTC_Attr_ToolBar(container, &on, 1);
  // Taken before the preview starts, as the margins that must come back when it ends.
  const std::vector<LONG> editing = Margins(container);
  // A reference, so the checks at the end read what the control wrote there on leaving the
  // preview.
  PrintSpec& printSettings = Record(container)->printSpec;
  printSettings.marginLeft.set(1500), printSettings.marginRight.set(1200), printSettings.marginTop.set(900),
      printSettings.marginBottom.set(800);
  EXPECT_EQ(RTC_IsPreview(container), 0);
  EXPECT_EQ(RTC_Preview(container, 1), 1);
  EXPECT_EQ(RTC_IsPreview(container), 1);
  RtcControlRecord* r = Record(container);
  EXPECT_EQ(r->rulerWindow, nullptr);
  EXPECT_EQ(r->toolBarWindow, nullptr);
  EXPECT_EQ(r->tabBarWindow, nullptr);
  // Ruler and tool bar were switched on above and the tab bar was not, hence 1, 1, 0. These flags
  // decide which bars return.
  EXPECT_EQ(std::vector<LONG>({r->savedRuler, r->savedToolBar, r->savedTabBar}), std::vector<LONG>({1, 1, 0}));
  EXPECT_EQ(Margins(container), std::vector<LONG>({1500, 1200, 900, 800}));
  // The address is kept too: a second RTC_Preview(1) must leave this very block in place. Saving
  // again would overwrite the editing margins with the print margins now in use.
  const LONG* saved = r->savedMargins.get();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(std::vector<LONG>(saved, saved + 4), editing);
  // On again: nothing changes.
  EXPECT_EQ(RTC_Preview(container, 1), 1);
  EXPECT_EQ(RTC_IsPreview(container), 1);
  EXPECT_EQ(r->savedMargins.get(), saved);
  EXPECT_EQ(r->savedRuler, 1);
  // Margins changed while previewing become the control's print margins.
  const LONG changed[4] = {1700, 1300, 1000, 900};
  RTC_SetMargins(container, changed);
  EXPECT_EQ(RTC_Preview(container, 0), 1);
  EXPECT_EQ(RTC_IsPreview(container), 0);
  EXPECT_NE(r->rulerWindow, nullptr);
  EXPECT_NE(r->toolBarWindow, nullptr);
  EXPECT_EQ(r->tabBarWindow, nullptr);
  EXPECT_EQ(r->savedMargins.get(), nullptr);
  // The margins changed during the preview go to the print settings, while the document returns to
  // those it was edited with.
  EXPECT_EQ(Margins(container), editing);
  EXPECT_EQ(std::vector<LONG>({printSettings.marginLeft.get(), printSettings.marginRight.get(),
                               printSettings.marginTop.get(), printSettings.marginBottom.get()}),
            std::vector<LONG>({1700, 1300, 1000, 900}));
  EXPECT_EQ(RTC_Preview(container, 0), 1);  // off again: nothing
  EXPECT_EQ(Margins(container), editing);
}

TEST_F(Views, AHostedPreviewTellsItsObjectEachTime) {
  Rows(3);
  HWND hosted = Hosted();
  // Four values that occur nowhere else in the test, so the preview's margins can have come only
  // from the object's print settings and not from the control's.
  PrintSpec objectSettings{};
  objectSettings.marginLeft.set(1111), objectSettings.marginRight.set(1222), objectSettings.marginTop.set(1333),
      objectSettings.marginBottom.set(1444);
  std::memcpy(object.printSpec.data(), &objectSettings, sizeof objectSettings);
  EXPECT_EQ(RTC_Preview(hosted, 1), 1);
  EXPECT_EQ(Margins(hosted), std::vector<LONG>({1111, 1222, 1333, 1444}));
  // The high word is the document's page count. With three rows the object must hear 3 * pages,
  // whatever the real engine makes of the page size.
  const LONG pages = HIWORD(DWORD(SendMessageW(Record(hosted)->engineWindow, IWM_GETPAGEINFO, 0, 0)));
  EXPECT_EQ(RTC_Preview(hosted, 1), 1);
  // Unlike the bars and margins, which a repeated call leaves alone, the notice to the object is
  // repeated: two calls give two entries of 1.
  EXPECT_EQ(object.previews, std::vector<LONG>({1, 1}));
  EXPECT_EQ(Events(2323), std::vector<LONG>({3 * pages, 3 * pages}));
  const LONG changed[4] = {1500, 1600, 1700, 1800};
  RTC_SetMargins(hosted, changed);
  EXPECT_EQ(RTC_Preview(hosted, 0), 1);
  EXPECT_EQ(object.margins, std::vector<LONG>({1500, 1600, 1700, 1800}));  // to the object, not the control
  EXPECT_EQ(object.previews, std::vector<LONG>({1, 1, 0}));
  // Leaving the preview adds a 0 to previews but raises no further page count event.
  EXPECT_EQ(Events(2323).size(), 2u);
  DestroyWindow(hosted);
}

TEST_F(Views, HeaderAndFooterEditingEndsThePreviewsBarState) {
  Rows(1);
  HWND hosted = Hosted();
  EXPECT_EQ(RTC_ShowHeadFoot(hosted, 1), 1);
  EXPECT_EQ(Engine(hosted, IWM_ISHEADFOOTACTIVE), 1);
  EXPECT_EQ(RTC_ShowHeadFoot(hosted, 0), 1);
  EXPECT_EQ(Engine(hosted, IWM_ISHEADFOOTACTIVE), 0);
  LONG on = 1;
  RTC_Attr_RulerBar(hosted, &on, 1);
  RTC_Preview(hosted, 1);
  // Without this check, a ruler that had never been hidden would pass the test below that it is
  // back.
  ASSERT_EQ(Record(hosted)->rulerWindow, nullptr);
  const LONG changed[4] = {1500, 1600, 1700, 1800};
  RTC_SetMargins(hosted, changed);
  EXPECT_EQ(RTC_ShowHeadFoot(hosted, 1), 1);
  EXPECT_NE(Record(hosted)->rulerWindow, nullptr);  // the bars are back
  EXPECT_EQ(object.previews.back(), 0);
  // The object must have received the same margins that the control shows after the switch to
  // header editing.
  EXPECT_EQ(object.margins, Margins(hosted));
  DestroyWindow(hosted);
}

TEST_F(Views, ScrollingLinesDownAndUp) {
  Script();
  View().scrolls = true;
  // The sign gives the direction and the size gives the number of line messages: 3 sends three
  // SB_LINEDOWN, -2 two SB_LINEUP, and 0 sends none but still answers 1.
  EXPECT_EQ(RTC_Scroll(container, 3), 1);
  EXPECT_EQ(RTC_Scroll(container, -2), 1);
  EXPECT_EQ(RTC_Scroll(container, 0), 1);
  EXPECT_EQ(View().codes, std::vector<WORD>({SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEUP, SB_LINEUP}));
}

TEST_F(Views, RowScrollingNeedsSharedRowsAndStaysInsideThem) {
  EXPECT_EQ(RTC_ScrollNextRow(container), -1);
  EXPECT_EQ(RTC_ScrollPriorRow(container), -1);
  EXPECT_EQ(RTC_ScrollToRow(container, 1), -1);
  Rows(3);
  HWND hosted = Hosted();
  struct Case {
    const char* step;
    LONG answer, row;
  };
  // The steps run on one control, so each starts at the row where the last one ended. Next and
  // prior answer the row they are on, even when stopped at row 3 or 1. Going to row 0 lands on row
  // 1, and -1 is refused with the row left at 3.
  const Case cases[] = {{"next", 2, 2}, {"next", 3, 3},   {"next", 3, 3},  {"prior", 2, 2}, {"to 0", 1, 1},
                        {"to 3", 1, 3}, {"to -1", -1, 3}, {"prior", 2, 2}, {"prior", 1, 1}, {"prior", 1, 1}};
  for (const Case& c : cases) {
    const std::string step = c.step;
    const LONG answer = step == "next"    ? RTC_ScrollNextRow(hosted)
                        : step == "prior" ? RTC_ScrollPriorRow(hosted)
                                          : RTC_ScrollToRow(hosted, std::stol(step.substr(3)));
    // The index is printed as well because step names repeat.
    EXPECT_EQ(answer, c.answer) << c.step << " " << &c - cases;
    EXPECT_EQ(Record(hosted)->currentRow, c.row) << &c - cases;
  }
  // The object hears of every row reached by a change, and of every row gone to.
  EXPECT_EQ(Events(2048), std::vector<LONG>({2, 3, 2, 1, 3, 2, 1}));
  DestroyWindow(hosted);
}

// RTCM_SCROLLTOROW goes to the row while the object has rows, else shows that there is none.
TEST_F(Views, TheScrollToRowCommandNeedsRows) {
  Rows(3);
  HWND hosted = Hosted();
  SetWindowLongPtrW(hosted, 0, LONG_PTR(&object));  // the hosting object answers the row count
  EXPECT_EQ(SendMessageW(hosted, 3047, 0, 2), 1);
  EXPECT_EQ(Record(hosted)->currentRow, 2);
  object.rows = 0;
  // The command still asks for row 2, but with no rows the current row becomes 0 and the object is
  // told 0.
  EXPECT_EQ(SendMessageW(hosted, 3047, 0, 2), 0);
  EXPECT_EQ(Record(hosted)->currentRow, 0);
  EXPECT_EQ(Events(2048), std::vector<LONG>({2, 0}));
  // Cleared first, so the control does not find the test's object in its window long while it is
  // being destroyed.
  SetWindowLongPtrW(hosted, 0, 0);
  DestroyWindow(hosted);
}

TEST_F(Views, PageScrollingCrossesIntoTheNeighbouringRows) {
  Script();
  View().scrolls = View().pages = true;
  View().pageCount = 3;
  EXPECT_EQ(RTC_ScrollNextPage(container), 1);  // not sharing rows
  EXPECT_EQ(View().codes, std::vector<WORD>({SB_PAGEDOWN}));
  Rows(3);
  ASSERT_EQ(RTC_GFShareData(container, &object), 1);
  RtcControlRecord* r = Record(container);
  struct Case {
    const char* what;
    bool next;
    LONG row, endAfter;
    std::vector<WORD> codes;
    LONG rowAfter;
  };
  // The scripted page stays 0, so each prior step starts at the top of its row. From row 2 the
  // control moves to row 1, goes to its top, pages down until the end is reported at the second
  // step, then sends one page up. Without a report it stops after pageCount, here 3, page downs,
  // so the loop cannot hang.
  const Case cases[] = {
      {"next page inside the row", true, 1, -1, {SB_PAGEDOWN}, 1},
      {"next page at the row's end", true, 1, 1, {SB_PAGEDOWN, SB_THUMBPOSITION}, 2},
      {"prior page at the top of row 1", false, 1, -1, {SB_PAGEUP}, 1},
      {"prior page at the top of row 2", false, 2, 2, {SB_THUMBPOSITION, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEUP}, 1},
      {"an engine that never reports the end",
       false,
       3,
       -1,
       {SB_THUMBPOSITION, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEUP},
       2},
  };
  for (const Case& c : cases) {
    // Each case sets the row, the end flag and the script anew, so the cases do not depend on
    // their order.
    r->currentRow = c.row;
    r->rowEndReached = 0;
    View().codes.clear();
    View().endAfter = c.endAfter;
    const LONG answer = c.next ? RTC_ScrollNextPage(container) : RTC_ScrollPriorPage(container);
    EXPECT_EQ(answer, c.rowAfter) << c.what;
    EXPECT_EQ(r->currentRow, c.rowAfter) << c.what;
    EXPECT_EQ(View().codes, c.codes) << c.what;
    // The flag must be used up by the call that saw it; left at 1, it would make the next page
    // down look like the end of the row.
    EXPECT_EQ(r->rowEndReached, 0) << c.what;
  }
  RTC_GFShareData(container, nullptr);
}

}  // namespace
}  // namespace richpane::control_test
