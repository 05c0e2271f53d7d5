#include "control_fixture.h"
#include "library.h"
#include "tab_bar.h"
#include "tool_bitmaps.h"

#include <cstring>

namespace richpane::control_test {
namespace {

using qv::user::Button;

struct Entry {
  int engine, position;
  BYTE kind;
};
// The engine's tab table: a count byte, a byte, then 12-byte entries.
std::vector<BYTE> Table(const std::vector<Entry>& entries) {
  std::vector<BYTE> t(2 + 12 * entries.size());
  t[0] = BYTE(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(&t[2 + 12 * i], &entries[i].engine, 4);
    std::memcpy(&t[2 + 12 * i + 4], &entries[i].position, 4);
    t[2 + 12 * i + 8] = entries[i].kind;
  }
  return t;
}

constexpr WORD Code(WORD code, BYTE kind) { return WORD(code * 256 + kind); }

TEST(SnapToUnitStep, SixteenthsOfAnInchAndQuarterCentimetres) {
  struct Case {
    int pixels, unit, units, snapped;
  } cases[] = {
      {48, 1000, 500, 48}, {51, 1000, 500, 48}, {53, 1000, 562, 53},  {0, 1000, 0, 0},
      {10, 2540, 250, 9},  {15, 2540, 500, 18}, {96, 2540, 2500, 94}, {40, 72, 30, 40},  // any other unit: whole units
  };
  for (const Case& c : cases) {
    int units = -1;
    EXPECT_EQ(SnapToUnitStep(c.pixels, c.unit, 96, &units), c.snapped) << c.pixels << " " << c.unit;
    EXPECT_EQ(units, c.units) << c.pixels << " " << c.unit;
  }
}

class TabBarTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    Register(u"QV100ToolsTab", TabBarProc, 0x4000, 8, HBRUSH(INT_PTR(COLOR_BTNFACE + 1)));
    bar = Bar(0);
    SendMessageW(bar, TABM_SETUNIT, 1000, 0);
    Recorded().onCommand = [this](const Command& c) {
      if (c.code >> 8 != TABN_TRACK) codes.push_back(c.code);
      if (onCode) onCode(c.code);
    };
  }
  void TearDown() override {
    DestroyWindow(bar);
    ControlFixture::TearDown();
    UnregisterClassW(u"QV100ToolsTab", nullptr);
  }
  HWND Bar(int y) {
    return CreateWindowExW(0, u"QV100ToolsTab", u"", WS_CHILD | WS_VISIBLE, 0, y, 400, 16, parent, HMENU(INT_PTR(3238)),
                           nullptr, nullptr);
  }
  void Set(HWND target, const std::vector<Entry>& entries, bool clear = true) {
    std::vector<BYTE> t = Table(entries);
    SendMessageW(target, TABM_SETMARKERS, clear, LPARAM(t.data()));
  }
  void Drag(int fromX, int fromY, int toX, int toY, Button button = Button::Left) {
    Down(bar, fromX, fromY, button);
    Move(bar, (fromX + toX) / 2, toY);
    Move(bar, toX, toY);
    Up(bar, toX, toY, button);
  }
  // The bar shows the library's bitmap with this left edge: its black pixels are black on the bar
  // (the markers are drawn by AND).
  bool ShowsBitmap(HWND on, WORD bitmap, int left) {
    HBITMAP picture = LoadBitmapW(LibraryInstance(), MAKEINTRESOURCEW(bitmap));
    BITMAP bm{};
    GetObjectW(picture, sizeof bm, &bm);
    HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, picture);
    int black = 0, shown = 0;
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x)
        if (GetPixel(memory, x, y) == 0) {
          ++black;
          shown += Pixel(on, left + x, 1 + y) == 0;
        }
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
    return black > 0 && shown == black;
  }
  TabReply Drop() { return *reinterpret_cast<TabReply*>(SendMessageW(bar, TABM_GETDROP, 0, 0)); }
  TabReply Query(UINT message) { return *reinterpret_cast<TabReply*>(SendMessageW(bar, message, 0, 0)); }
  // The bar's picture equals that of a fresh bar given these markers.
  void ExpectShows(const std::vector<Entry>& entries) {
    HWND other = Bar(40);
    SendMessageW(other, TABM_SETUNIT, 1000, 0);
    Set(other, entries);
    RECT all{0, 0, 400, 16};
    EXPECT_EQ(Pixels(bar, all), Pixels(other, all));
    DestroyWindow(other);
  }

  HWND bar = nullptr;
  std::vector<WORD> codes;
  std::function<void(WORD)> onCode;
};

// Markers are 9 pixels wide; a tab's hot spot is its centre (4), so a left tab at 250 units
// (24 px at 96 dpi) has its left edge at 20.
TEST_F(TabBarTest, LeftButtonDragSnapsToSixteenths) {
  struct Case {
    int dropX, units;
  } cases[] = {{48, 500}, {51, 500}, {53, 562}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropX);
    Set(bar, {{31, 250, 0}});
    codes.clear();
    Drag(26, 6, c.dropX, 6);  // grabbed 2 px right of the hot spot: the offset is dropped
    EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_MOVED, 0)});
    EXPECT_EQ(Drop().value, c.units);
    EXPECT_EQ(Drop().engine, 31u);
    int snapped = c.units * 96 / 1000;
    EXPECT_EQ(SendMessageW(bar, TABM_GETPOSITION, 0, 0), snapped + 4) << "the position plus the hot spot";
    ExpectShows({{31, c.units, 0}});
  }
}

TEST_F(TabBarTest, RightButtonDragKeepsTheGrabOffsetWithoutSnapping) {
  Set(bar, {{5, 250, 1}});
  Drag(26, 6, 53, 6, Button::Right);
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_MOVED, 1)});
  EXPECT_EQ(Drop().value, 53 * 1000 / 96);
  EXPECT_EQ(SendMessageW(bar, TABM_GETPOSITION, 0, 0), 53 - 2 + 4);
}

TEST_F(TabBarTest, UnitOf2540SnapsToQuarterCentimetres) {
  SendMessageW(bar, TABM_SETUNIT, 2540, 0);
  Set(bar, {{1, 635, 0}});  // 24 px
  Drag(24, 6, 41, 6);       // 1079 units -> 1000
  EXPECT_EQ(Drop().value, 1000);
}

TEST_F(TabBarTest, OverlappingDropIsRefusedAndLeavesBoth) {
  std::vector<Entry> two = {{1, 250, 0}, {2, 750, 3}};
  Set(bar, two);
  Drag(24, 6, 70, 6);  // onto the stop at 72 px
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_REFUSED, 0)});
  ExpectShows(two);
}

TEST_F(TabBarTest, ATabStopDraggedOffIsDeleted) {
  Set(bar, {{1, 250, 0}, {2, 750, 3}, {3, 1500, 2}});
  std::vector<DWORD> engineSeen;
  onCode = [&](WORD code) {
    if (code >> 8 == TABN_DELETED) engineSeen.push_back(Drop().engine);
  };
  Drag(72, 6, 90, 40);
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_DELETED, 3)});
  EXPECT_EQ(engineSeen, std::vector<DWORD>{2});
  ExpectShows({{1, 250, 0}, {3, 1500, 2}});
}

TEST_F(TabBarTest, IndentPairMovesTogetherAndCannotBeDraggedOff) {
  Set(bar, {{10, 0, 6}, {11, 500, 9}, {12, 3000, 7}});
  Drag(2, 11, 26, 11);  // the left indent (lower half) to 24 px
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_MOVED, 9)}) << "then reported as the first-line indent's";
  EXPECT_EQ(Query(TABM_GETLEFTINDENT).value, 250);
  EXPECT_EQ(Query(TABM_GETLEFTINDENT).engine, 10u);
  EXPECT_EQ(Query(TABM_GETFIRSTINDENT).value, (24 + 48) * 1000 / 96);
  EXPECT_EQ(Query(TABM_GETRIGHTINDENT).value, 3000);
  codes.clear();
  Drag(74, 3, 60, 60);  // the first-line indent (upper half, now at 72 px), released far below
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_MOVED, 9)});
  EXPECT_NE(Query(TABM_GETFIRSTINDENT).engine, 0u) << "still there";
  SendMessageW(bar, TABM_HIDELEFTINDENT, 0, 0);
  EXPECT_EQ(Query(TABM_GETFIRSTINDENT).engine, 0u);
}

TEST_F(TabBarTest, TabStopsOnlyInsideTheRange) {
  Set(bar, {{1, 1000, 4}, {2, 3000, 5}, {3, 500, 0}, {4, 2000, 0}, {5, 3500, 0}});
  ExpectShows({{1, 1000, 4}, {2, 3000, 5}, {4, 2000, 0}});
  SendMessageW(bar, TABM_SETNEWKIND, 2, 0);
  SendMessageW(bar, TABM_ADDMARKER, 0, 60);   // 60 px: left of the range start at 96
  SendMessageW(bar, TABM_ADDMARKER, 0, 150);  // inside
  SendMessageW(bar, TABM_ADDMARKER, 0, 300);  // right of the range end at 288
  EXPECT_EQ(codes, (std::vector<WORD>{Code(TABN_REFUSED, 2), Code(TABN_INSERTED, 2), Code(TABN_REFUSED, 2)}));
}

TEST_F(TabBarTest, NewTabStopCodesAndEngineValues) {
  SendMessageW(bar, TABM_SETNEWKIND, 3, 0);
  onCode = [&](WORD code) {
    if (code >> 8 != TABN_INSERTED) return;
    TabReply drop = Drop();
    int values[2] = {drop.value + 7, 0};
    SendMessageW(bar, TABM_SETENGINEVALUES, 0, LPARAM(values));
  };
  std::vector<WORD> tracks;
  Recorded().onCommand = [&](const Command& c) {
    if (c.code >> 8 == TABN_TRACK) tracks.push_back(c.code);
    else codes.push_back(c.code);
    if (onCode) onCode(c.code);
  };
  Move(bar, 100, 6);
  EXPECT_EQ(tracks.back(), Code(TABN_TRACK, kNoMarkerKind)) << "hovering";
  Down(bar, 100, 6);
  EXPECT_EQ(tracks.back(), Code(TABN_TRACK, 3)) << "dragging a new centred tab";
  Up(bar, 100, 6);
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_INSERTED, 3)});
  EXPECT_EQ(Drop().value, 1062);
  EXPECT_EQ(Drop().engine, 1069u);
  EXPECT_EQ(SendMessageW(bar, TABM_GETKIND, 0, 0), 3);
  codes.clear();
  Drag(300, 6, 310, 40);  // a new one released outside: nothing
  EXPECT_TRUE(codes.empty());
}

TEST_F(TabBarTest, ScrollingDuringTheDragIsReportedAfterTheDrop) {
  Set(bar, {{1, 250, 0}});
  bool scrolled = false;
  onCode = [&](WORD) {};
  Recorded().onCommand = [&](const Command& c) {
    if (c.code >> 8 == TABN_TRACK && !scrolled) {
      scrolled = true;
      SendMessageW(bar, TABM_SCROLL, 10, 0);
    } else if (c.code >> 8 != TABN_TRACK) {
      codes.push_back(c.code);
    }
  };
  Drag(24, 6, 60, 6);
  EXPECT_EQ(codes, (std::vector<WORD>{Code(TABN_MOVED, 0), Code(TABN_SCROLLED, 0)}));
  EXPECT_EQ(SendMessageW(bar, TABM_GETORIGIN, 0, 0), -10);
}

TEST_F(TabBarTest, WaitingMovesAreTakenTogetherUpToTheRelease) {
  Set(bar, {{1, 250, 0}});
  int tracks = 0;
  Recorded().onCommand = [&](const Command& c) {
    if (c.code >> 8 == TABN_TRACK) ++tracks;
    else codes.push_back(c.code);
  };
  Down(bar, 24, 6);
  tracks = 0;
  for (int x : {40, 50, 60}) PostMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 6));
  PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(70, 6));
  PostMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(90, 6));  // after the release: a hover
  Pump();
  EXPECT_EQ(tracks, 2) << "one for the three moves, one for the hover after the drop";
  EXPECT_EQ(codes, std::vector<WORD>{Code(TABN_MOVED, 0)});
  EXPECT_EQ(Drop().value, 750) << "dropped where the release was";
  ReleaseCapture();
}

TEST_F(TabBarTest, StandardTabDistanceFollowsTheUnitTruncating) {
  struct Case {
    WORD distance, from, to, result;
  } cases[] = {{500, 1000, 2540, 1270}, {1270, 2540, 1000, 500}, {333, 1000, 2540, 845}, {0, 1000, 2540, 0}};
  for (const Case& c : cases) {
    SendMessageW(bar, TABM_SETUNIT, c.from, 0);
    SendMessageW(bar, TABM_SETSTDTAB, c.distance, 0);
    SendMessageW(bar, TABM_SETUNIT, c.to, 0);
    EXPECT_EQ(SendMessageW(bar, TABM_GETSTDTAB, 0, 0), c.result) << c.distance;
  }
}

TEST_F(TabBarTest, PictureWithEveryMarkerKind) {
  SendMessageW(bar, TABM_SETSTDTAB, 500, 0);
  Set(bar, {{1, 0, 6},
            {2, 250, 9},
            {3, 3900, 7},
            {4, 400, 4},
            {5, 3600, 5},
            {6, 750, 0},
            {7, 1250, 1},
            {8, 1750, 2},
            {9, 2250, 3},
            {10, 2600, 8}});
  MoveWindow(bar, 10, 10, 400, 16, TRUE);
  HWND plain = Bar(40);
  SendMessageW(plain, TABM_SETUNIT, 1000, 0);
  SendMessageW(plain, TABM_SETSTDTAB, 500, 0);
  Set(plain, {{1, 0, 6}, {2, 500, 9}, {3, 3900, 7}});
  WritePng(parent, "tab_bar.png");

  // Each marker's picture at its left edge: a tab's hot spot is its centre, the range start's and
  // right indent's their right column, the others' their left one (9 wide; 96 pixels an inch); a
  // standard tab's mark is centred on its place.
  struct Shown {
    HWND on;
    int left;
    WORD bitmap;
  } shown[] = {
      {bar, 0, 37},        // left indent at 0
      {bar, 24, 39},       // first line at 250
      {bar, 374 - 8, 38},  // right indent at 3900
      {bar, 38 - 8, 35},   // range start at 400
      {bar, 345, 36},      // range end at 3600
      {bar, 72 - 4, 30},   // left tab at 750
      {bar, 120 - 4, 31},  // centre tab at 1250
      {bar, 168 - 4, 32},  // right tab at 1750
      {bar, 216 - 4, 33},  // decimal tab at 2250
      {bar, 249 - 4, 34},  // further tab at 2600
      // The standard tabs of 500 after the last tab stop, up to the right indent.
      {bar, 288 - 1, kStandardTabBitmap},
      {bar, 336 - 1, kStandardTabBitmap},
      {plain, 0, 37},
      {plain, 48, 39},
      {plain, 374 - 8, 38},
      // Without tab stops, from the first of the indents.
      {plain, 48 - 1, kStandardTabBitmap},
      {plain, 336 - 1, kStandardTabBitmap},
  };
  for (const Shown& s : shown) EXPECT_TRUE(ShowsBitmap(s.on, s.bitmap, s.left)) << s.bitmap << " at " << s.left;
  EXPECT_FALSE(ShowsBitmap(plain, kStandardTabBitmap, 384 - 1)) << "none past the right indent";
  EXPECT_FALSE(ShowsBitmap(bar, kStandardTabBitmap, 240 - 1)) << "none before the last tab stop";
  DestroyWindow(plain);
}

TEST_F(TabBarTest, SharedBitmapsOutliveOneBar) {
  HWND second = Bar(40);
  DestroyWindow(second);
  Set(bar, {{1, 250, 0}});
  HWND fresh = Bar(40);
  SendMessageW(fresh, TABM_SETUNIT, 1000, 0);
  Set(fresh, {{1, 250, 0}});
  RECT all{0, 0, 400, 16};
  std::vector<COLORREF> a = Pixels(bar, all);
  EXPECT_EQ(a, Pixels(fresh, all));
  EXPECT_EQ(Pixel(bar, 24, 5), 0u) << "the marker is drawn";
  DestroyWindow(fresh);
}

}  // namespace
}  // namespace richpane::control_test
