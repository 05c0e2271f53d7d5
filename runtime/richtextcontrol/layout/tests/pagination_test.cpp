// Pagination over documents built with the store's operations, measured with the synthetic font
// on the default printer.
#include "../../store/tests/store_fixture.h"

#include "downward.h"
#include "engine_message_ids.h"
#include "measuring.h"
#include "pagination.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace richpane;
using namespace richpane::store_test;
using namespace richpane::engine_ids;

namespace {

// The parent's answers to the tagged-line query, and the line numbers asked about.
struct TagHost {
  std::function<LRESULT(DWORD)> answer;
  std::vector<DWORD> asked;
  std::vector<WORD> pagesAnnounced;
  EditState* state = nullptr;
};
TagHost& Host() {
  static TagHost host;
  return host;
}
LRESULT CALLBACK TagParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    TagHost& h = Host();
    WORD code = HIWORD(wParam);
    Received().push_back(code);
    if (code == IWN_PAGINATEPAGE) h.pagesAnnounced.push_back(h.state->notification.page);
    if (code == IWN_QUERYTAGGEDLINE) {
      h.asked.push_back(h.state->notification.lineNumber);
      return h.answer ? h.answer(h.state->notification.lineNumber) : 0;
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class Pagination : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    Host() = TagHost{};
    Host().state = &s;
    SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(TagParentProc));
    s.viewRect = RECT{0, 0, 600, 400};
    s.stateFlags &= ~kStateUpdates;
  }
  void TearDown() override {
    SetWindowLongPtrW(parent, GWLP_WNDPROC, LONG_PTR(RecordingParentProc));
    MSG m;
    while (PeekMessageW(&m, window, 0, 0, PM_REMOVE)) {
    }
    StoreFixture::TearDown();
  }
  // n one-word paragraphs; the caret on the document's last line.
  std::vector<CellPos> Build(int n) {
    std::vector<CellPos> lines;
    for (int i = 0; i < n; ++i)
      lines.push_back(AddParagraph(kLastLine, u"line" + std::u16string(1, char16_t('a' + i % 26))));
    CaretOn(kLastLine, DWORD(n));
    Check();
    return lines;
  }
  void CaretOn(CellPos pos, DWORD number) {
    s.caretLineBlock = pos.block, s.caretLineOffset = pos.offset, s.caretLine = number, s.caretColumn = 0;
  }
  LONG Height(CellPos pos) { return MeasureLineMetrics(EngineContext{nullptr, &d, &s, &heap}, pos).height; }
  void SetFlags(CellPos pos, WORD set, WORD clear = 0) {
    LineRecord l = Line(pos);
    l.flags = WORD((l.flags & ~clear) | set);
    PutLine(pos, l);
  }
  void SetKind(CellPos pos, BYTE kind, BYTE level) {
    LineRecord l = Line(pos);
    l.lineKind = kind, l.level = level;
    PutLine(pos, l);
  }
  // A text height giving a body of `body` printer units.
  void Paginate(LONG body) {
    s.textHeight = WORD(body);
    PaginateAll(EngineContext{window, &d, &s, &heap}, 0, 0);
    Check();
  }
  // The numbers of the lines that end a page by mark.
  std::vector<int> Ends() {
    std::vector<int> ends;
    int n = 0;
    for (CellPos pos = FirstLine(); !(pos == kLastLine); ++n) {
      LineRecord l = Line(pos);
      if (l.flags & LINE_PAGEEND) ends.push_back(n);
      pos = l.Next();
    }
    return ends;
  }
};

TEST_F(Pagination, PrintedHeightsFollowTheSpacingAndHideHiddenLines) {
  auto lines = Build(1);
  PageMetricsRecord page;
  GetPageMetrics(s.deviceIndex, &page);
  const LONG base = page.metrics.twelvePoints, single = Height(lines[0]);
  ASSERT_GT(single, 0);
  ASSERT_LT(single, base * 15 / 10);
  struct Case {
    WORD flags;
    LONG height;
    LONG extra;
  } cases[] = {{0x0000, single, 0},
               {0x0100, base * 15 / 10, base * 15 / 10 - single},
               {0x0200, base * 2, base * 2 - single},
               {0x0300, single, 0},
               {kLineHidden, 0, 0},
               {kLineHostHidden, 0, 0}};
  for (const Case& c : cases) {
    SetFlags(lines[0], c.flags, kLineSpacing | kLineHidden | kLineHostHidden);
    LineMetrics m = MeasureLineMetrics(EngineContext{nullptr, &d, &s, &heap}, lines[0]);
    EXPECT_EQ(m.height, c.height) << std::hex << c.flags;
    EXPECT_EQ(m.extra, c.extra) << std::hex << c.flags;
  }
  s.modeFlags |= kModeHostLinesShown;
  EXPECT_EQ(Height(lines[0]), single);
}

TEST_F(Pagination, AnEmptyDocumentHasOnePageAndNeedsNoStep) {
  Paginate(1000);
  EXPECT_EQ(s.pageCount, 1);
  EXPECT_TRUE(s.pagination.flags & kPaginationComplete);
  EXPECT_EQ(DocumentHeight(EngineContext{nullptr, &d, &s, &heap}), 0);
}

TEST_F(Pagination, PagesEndWhereTheNextLineNoLongerFits) {
  auto lines = Build(7);
  const LONG h = Height(lines[0]);
  struct Case {
    LONG body;
    std::vector<int> ends;
  } cases[] = {{3 * h, {2, 5}}, {3 * h + 1, {2, 5}}, {3 * h - 1, {1, 3, 5}}, {100 * h, {}}, {h, {0, 1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    Paginate(c.body);
    EXPECT_EQ(Ends(), c.ends) << c.body;
    EXPECT_EQ(s.pageCount, c.ends.size() + 1) << c.body;
    EXPECT_EQ(s.caretPage, c.ends.size()) << c.body;  // the caret stands on the last line
  }
}

TEST_F(Pagination, ALineTallerThanThePageStaysWhereItIs) {
  auto lines = Build(3);
  const LONG h = Height(lines[0]);
  SetFlags(lines[1], 0x0200);  // double spacing: taller than a body of one line
  Paginate(h + 1);
  EXPECT_EQ(Ends(), (std::vector<int>{1}));  // no break before it
}

TEST_F(Pagination, HardBreaksEndPagesWithoutBeingCounted) {
  auto lines = Build(6);
  const LONG h = Height(lines[0]);
  SetFlags(lines[1], LINE_PAGEBREAK);
  s.pageCount = 2, s.caretPage = 1;  // as editing counts the hard break
  Paginate(3 * h);
  // Page 0: lines 0-1 (hard break), page 1: 2-4, page 2: 5.
  EXPECT_EQ(Ends(), (std::vector<int>{4}));
  EXPECT_EQ(s.pageCount, 3);
  EXPECT_EQ(s.caretPage, 2);
  EXPECT_EQ(SumHeightFromCaret(EngineContext{nullptr, &d, &s, &heap}), h);
}

TEST_F(Pagination, StaleMarksGoAndTheCountsFollow) {
  auto lines = Build(6);
  const LONG h = Height(lines[0]);
  Paginate(2 * h);
  ASSERT_EQ(Ends(), (std::vector<int>{1, 3}));
  ASSERT_EQ(s.pageCount, 3);
  CaretOn(lines[4], 4);
  s.caretPage = 2;
  Paginate(3 * h);
  EXPECT_EQ(Ends(), (std::vector<int>{2}));
  EXPECT_EQ(s.pageCount, 2);
  EXPECT_EQ(s.caretPage, 1);
}

struct GroupCase {
  const char* name;
  int groupStart, groupLength;  // levels 1, 2, ... then a closing line of kind 3
  LONG bodyLines;
  std::vector<int> ends;
};
class PaginationGroups : public Pagination, public testing::WithParamInterface<GroupCase> {};

TEST_P(PaginationGroups, KeepTogether) {
  const GroupCase& c = GetParam();
  auto lines = Build(7);
  const LONG h = Height(lines[0]);
  for (int i = 0; i < c.groupLength; ++i) SetKind(lines[size_t(c.groupStart + i)], 6, BYTE(i + 1));
  SetKind(lines[size_t(c.groupStart + c.groupLength)], 3, 0);
  Paginate(c.bodyLines * h);
  EXPECT_EQ(Ends(), c.ends);
  EXPECT_EQ(s.pageCount, c.ends.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Pagination, PaginationGroups,
                         testing::Values(GroupCase{"Fits", 1, 2, 4, {3}},      // lines 1-2 stay on page 0
                                         GroupCase{"Moves", 2, 3, 4, {1, 5}},  // lines 2-4 go to page 1 whole
                                         GroupCase{
                                             "TallerThanAPage", 1, 5, 3, {0, 2, 5}}),  // starts a page and runs over
                         [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST_F(Pagination, AHostAnsweringEveryQueryGetsBreaksButNoEndlessPages) {
  auto lines = Build(4);
  const LONG h = Height(lines[0]);
  for (CellPos pos : lines) SetKind(pos, 1, 0);
  Host().answer = [](DWORD) { return 1; };
  Paginate(10 * h);
  // Every tagged line but the first goes to a page of its own.
  EXPECT_EQ(Ends(), (std::vector<int>{0, 1, 2}));
  std::map<DWORD, int> asked;
  for (DWORD n : Host().asked) ++asked[n];
  EXPECT_EQ(asked, (std::map<DWORD, int>{{0, 1}, {1, 2}, {2, 2}, {3, 2}}));
  // A page is announced at the end of the step that broke before its line, and again when the
  // line opens it.
  EXPECT_EQ(Host().pagesAnnounced, (std::vector<WORD>{0, 1, 1, 2, 2, 3, 3}));
}

TEST_F(Pagination, TheTagTextIsReadableDuringTheQuery) {
  auto lines = Build(2);
  LineRecord l = Line(lines[1]);
  l.lineKind = 1, l.flags |= LINE_TAGGED;
  const char16_t tag[] = u"Intro";
  l.extraList = TextHeapAlloc(&heap, 8 + sizeof tag);
  auto* record = static_cast<BYTE*>(TextHeapLock(&heap, l.extraList));
  WORD count = 5;
  std::memcpy(record, &count, 2);
  std::memcpy(record + 8, tag, 10);
  TextHeapUnlock(&heap, l.extraList);
  PutLine(lines[1], l);
  std::u16string seen;
  WORD length = 0;
  Host().answer = [&](DWORD) {
    length = s.notification.textLength;
    auto block = HGLOBAL(s.notification.pointerPayload);
    seen = static_cast<const char16_t*>(GlobalLock(block));
    GlobalUnlock(block);
    return 0;
  };
  Paginate(1000);
  EXPECT_EQ(seen, u"Intro");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(Host().asked, (std::vector<DWORD>{1}));
}

TEST_F(Pagination, BackgroundStepsGiveWayToInputButNotToMouseMoves) {
  auto lines = Build(3);
  s.textHeight = WORD(Height(lines[0]));
  PaginationState& p = s.pagination;
  p.bodyHeight = s.textHeight;
  p.restartBlock = lines[0].block, p.restartOffset = lines[0].offset, p.restartLine = 0;
  p.flags = kPaginationRestart;
  MSG m;
  auto step = [&] {
    PaginateStep(EngineContext{window, &d, &s, &heap}, TRUE, TRUE);
    return s.pagination.restartLine;
  };
  s.transientFlags |= kTransientInteraction;  // a key held down
  EXPECT_EQ(step(), 0u);
  s.transientFlags &= ~kTransientInteraction;
  PostMessageW(window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(step(), 0u);
  ASSERT_TRUE(PeekMessageW(&m, window, 0, 0, PM_REMOVE));
  PostMessageW(window, WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(step(), 1u);
  ASSERT_TRUE(PeekMessageW(&m, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_MOUSEMOVE));
  ASSERT_TRUE(PeekMessageW(&m, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, IWM_PAGINATESTEP);  // the chain goes on
  while (!(s.pagination.flags & kPaginationComplete)) {
    step();
    while (PeekMessageW(&m, window, 0, 0, PM_REMOVE)) {
    }
  }
  EXPECT_EQ(Ends(), (std::vector<int>{0, 1}));
  step();
  EXPECT_FALSE(PeekMessageW(&m, window, 0, 0, PM_REMOVE));  // complete: the chain ends
}

TEST_F(Pagination, GoToPageWalksPagesBothWays) {
  auto lines = Build(9);
  const LONG h = Height(lines[0]);
  s.textHeight = WORD(3 * h);
  PaginateAll(EngineContext{window, &d, &s, &heap}, 0, 0);
  ASSERT_EQ(Ends(), (std::vector<int>{2, 5}));
  struct Case {
    int fromLine;
    WORD fromPage;
    WORD target;
    DWORD line;
    WORD page;
  } cases[] = {
      {0, 0, 2, 3, 1},  // forwards
      {0, 0, 9, 6, 2},  // beyond the last page: the last page's first line
      {7, 2, 3, 7, 2},  // its own page: only to its line's start
      {7, 2, 2, 3, 1},  // backwards from mid-page
      {6, 2, 0, 0, 0},  // 0: back to the document's first line
  };
  for (const Case& c : cases) {
    CaretOn(lines[size_t(c.fromLine)], DWORD(c.fromLine));
    s.caretPage = c.fromPage;
    s.caretColumn = 2;
    GoToPage(EngineContext{window, &d, &s, &heap, &data->selection}, c.target);
    EXPECT_EQ(s.caretLine, c.line) << c.fromLine << " to " << c.target;
    EXPECT_EQ(s.caretPage, c.page) << c.fromLine << " to " << c.target;
    EXPECT_EQ((CellPos{s.caretLineBlock, s.caretLineOffset}), lines[c.line]);
    EXPECT_EQ(s.caretColumn, 0);
    Check();
  }
}

TEST_F(Pagination, HeightsForTheHost) {
  auto lines = Build(4);
  const LONG h = Height(lines[0]);
  EXPECT_EQ(DocumentHeight(EngineContext{nullptr, &d, &s, &heap}), 4 * h);
  Type(kLastLine, 0, u"x", {0, 0, 0, 0});  // the last line counts once it holds text
  CaretOn(lines[3], 3);
  EXPECT_EQ(DocumentHeight(EngineContext{nullptr, &d, &s, &heap}), 4 * h + Height(kLastLine));
  EXPECT_EQ(SumHeightFromCaret(EngineContext{nullptr, &d, &s, &heap}), 3 * h);
}

}  // namespace

namespace {

TEST_F(Pagination, TheViewIsRepaintedOnceWhenTheLastVisibleLineIsPassed) {
  auto lines = Build(6);
  lines.push_back(kLastLine);
  for (CellPos pos : lines) {  // laid out, with their screen heights
    SetFlags(pos, kLineLaidOut);
    MeasureLineHeight(EngineContext{nullptr, &d, &s, &heap}, pos, FALSE);
  }
  CaretOn(lines[0], 0);
  s.caretY = 0;
  s.viewRect.bottom = 1;  // the caret line alone is visible below the caret
  PaginationState& p = s.pagination;
  p.bodyHeight = 100000;
  p.restartBlock = lines[0].block, p.restartOffset = lines[0].offset, p.restartLine = 0;
  p.flags = kPaginationRestart;
  MSG m;
  PaginateStep(EngineContext{window, &d, &s, &heap}, TRUE, TRUE);
  while (PeekMessageW(&m, window, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(p.lastLineToRepaint, -1);  // passed at once: the caret line was the last visible one
  CaretOn(lines[1], 1);
  s.viewRect.bottom = 1000;  // now lines 1 to 5 are in view
  for (int i = 0; i < 2; ++i) {
    PaginateStep(EngineContext{window, &d, &s, &heap}, TRUE, TRUE);
    while (PeekMessageW(&m, window, 0, 0, PM_REMOVE)) {
    }
  }
  EXPECT_GT(p.lastLineToRepaint, 2);  // pending until pagination gets there
}

}  // namespace
