/*
 * Checks the ruler at two levels: the tick and label positions that MeasureRulerScale computes,
 * and the pixels of real ruler windows under the fixture's parent. The scale tests need no window
 * and compare plain lists of numbers. The window tests create rulers through one helper, change
 * them by messages and then read the picture back. They compare it with single probed pixels, with
 * a second ruler brought to the same state another way, or with the columns where a whole-unit
 * tick is found.
 */
#include "control_fixture.h"
#include "ruler.h"

namespace richpane::control_test {
namespace {

// Keeps the order of the marks, so the comparisons check the sequence of ticks as well as their
// positions.
std::vector<int> Majors(const RulerMarks& m) {
  std::vector<int> at;
  for (const RulerTick& t : m.ticks)
    if (t.kind == TickKind::Major) at.push_back(t.at);
  return at;
}
std::vector<int> Numbers(const RulerMarks& m) {
  std::vector<int> n;
  for (const RulerLabel& l : m.labels) n.push_back(l.number);
  return n;
}

TEST(RulerScale, MajorTicksAndNumbers) {
  struct Case {
    const char* name;
    int unit, origin, wrap;
    std::vector<int> majors, numbers;
  } cases[] = {
      {"inches", kRulerInches, 0, 0, {0, 96, 192, 288}, {0, 1, 2, 3}},
      {"inches scrolled by 48", kRulerInches, -48, 0, {48, 144, 240}, {0, 1, 2}},
      {"inches scrolled back", kRulerInches, 48, 0, {-48, 48, 144, 240}, {0, 1, 2, 3}},
      {"two inches on", kRulerInches, 192, 0, {0, 96, 192, 288}, {2, 3, 4, 5}},
      {"points", kRulerPoints, 0, 0, {0, 133, 266}, {0, 100, 200}},
      {"centimetres", kRulerCentimetres, 0, 0, {0, 37, 75, 113, 151, 188, 226}, {0, 1, 2, 3, 4, 5, 6}},
      {"inches wrapping after 2", kRulerInches, 0, 2, {0, 96, 192, 288}, {0, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tick stands at its distance from zero minus the origin: with origin 48 the 0 inch is at
    // -48. The lists run on to the first whole unit past the end, 288 for a range up to 200. Each
    // multiple is cut on its own, so centimetres of 37.79 pixels give 37, 75, 113 and not 37, 74,
    // 111.
    RulerMarks marks = MeasureRulerScale(c.unit, 96, c.origin, c.wrap, 0, 200);
    EXPECT_EQ(Majors(marks), c.majors);
    EXPECT_EQ(Numbers(marks), c.numbers);
  }
}

TEST(RulerScale, SubdivisionsAndHalfUnits) {
  RulerMarks marks = MeasureRulerScale(kRulerInches, 96, 0, 0, 0, 100);
  std::vector<int> subdivisions, halves;
  for (const RulerTick& t : marks.ticks) {
    // Subdivisions are counted back from the whole unit, hence the falling order: 96 - 9 = 87,
    // then 96 - 19 = 77, with 9.6 and 19.2 cut before the subtraction. The unit's own position,
    // 96, is in the list too.
    if (t.kind == TickKind::Subdivision && t.at > 0 && t.at <= 96) subdivisions.push_back(t.at);
    if (t.kind == TickKind::Half) halves.push_back(t.at);
  }
  EXPECT_EQ(subdivisions, (std::vector<int>{96, 87, 77, 68, 58, 48, 39, 29, 20, 10})) << "9.6 pixels, cut";
  // The half at -48 belongs to the whole unit at 0, which lies half an inch after it.
  EXPECT_EQ(halves, (std::vector<int>{-48, 48, 144}));
  RulerMarks cm = MeasureRulerScale(kRulerCentimetres, 96, 0, 0, 0, 10);
  int quarterTicks = 0;
  for (const RulerTick& t : cm.ticks) quarterTicks += t.kind == TickKind::Subdivision && t.at > 0 && t.at <= 37;
  EXPECT_EQ(quarterTicks, 4);
}

class RulerTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    // Adding 1 to a system colour index is the Win32 way to name it as a class brush.
    Register(u"QV100ToolsRuler", RulerProc, 0x4008, 8, HBRUSH(INT_PTR(COLOR_BTNFACE + 1)));
  }
  void TearDown() override {
    // No test destroys its rulers, so the base teardown goes first: UnregisterClassW fails while a
    // window of the class still exists.
    ControlFixture::TearDown();
    UnregisterClassW(u"QV100ToolsRuler", nullptr);
  }
  // The default size matches kAll, so whole pictures of two default rulers can be compared. The
  // child id 3239 is what the double-click test expects back.
  HWND Ruler(DWORD style, int x = 0, int y = 0, int w = 300, int h = 20) {
    return CreateWindowExW(0, u"QV100ToolsRuler", u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           HMENU(INT_PTR(3239)), nullptr, nullptr);
  }
  static constexpr RECT kAll{0, 0, 300, 20};

  // Where the picture shows a whole-unit tick: the columns (rows of a vertical ruler) black over the
  // depth only those ticks reach, from a fifth of the depth to the edge line (of the side drawn on).
  static std::vector<int> MajorTicksInPixels(HWND ruler, bool horizontal, bool side) {
    RECT client;
    GetClientRect(ruler, &client);
    int length = horizontal ? client.right : client.bottom, depth = horizontal ? client.bottom : client.right;
    // For a depth of 20, reach is 19 and a fifth of it 3, so rows 3 to 19 must be black, or 0 to
    // 16 when drawn on the other side. A half tick starts only at row 11 and fails the test.
    int reach = depth - 1, from = side ? 0 : reach / 5, to = side ? reach - reach / 5 : reach;
    std::vector<int> at;
    for (int along = 0; along < length; ++along) {
      bool whole = true;
      for (int across = from; whole && across <= to; ++across)
        whole = Pixel(ruler, horizontal ? along : across, horizontal ? across : along) == 0;
      if (whole) at.push_back(along);
    }
    return at;
  }
};

TEST_F(RulerTest, InchTicksInPixels) {
  HWND ruler = Ruler(RLS_HORZ | RLS_INCH);
  const COLORREF black = 0, face = GetSysColor(COLOR_BTNFACE);
  struct Probe {
    int x, y;
    COLORREF colour;
  } probes[] = {
      {96, 3, black},
      {96, 19, black},
      {96, 2, face},
      {97, 10, RGB(255, 255, 255)},
      {95, 10, RGB(128, 128, 128)},
      {87, 17, black},
      {87, 16, face},  // a subdivision from 9/10 of the depth
      {48, 11, black},
      {48, 10, face},  // the half inch from 6/10
      {150, 19, black},
      {150, 18, RGB(128, 128, 128)},  // edge line and the grey line inside it
  };
  for (const Probe& p : probes) EXPECT_EQ(Pixel(ruler, p.x, p.y), p.colour) << p.x << "," << p.y;
  HWND hanging = Ruler(RLS_HORZ | RLS_INCH, 0, 30);
  // The ticks now hang from the top edge: the whole inch covers rows 0 to 16 instead of 3 to 19,
  // and the grey line moves to row 1.
  SendMessageW(hanging, RLM_SETSIDE, 1, 0);
  EXPECT_EQ(Pixel(hanging, 96, 0), black);
  EXPECT_EQ(Pixel(hanging, 96, 16), black);
  EXPECT_EQ(Pixel(hanging, 96, 17), face);
  EXPECT_EQ(Pixel(hanging, 150, 1), RGB(128, 128, 128));
}

TEST_F(RulerTest, ScrollingMatchesTheScaleAtTheNewOrigin) {
  HWND scrolled = Ruler(RLS_HORZ | RLS_INCH);
  HWND placed = Ruler(RLS_HORZ | RLS_INCH, 0, 30);
  Pixels(scrolled, kAll);
  SendMessageW(scrolled, RLM_SCROLL, 48, 0);
  // The origin has the opposite sign to the scroll distance: moving the picture right by 48 equals
  // an origin of -48. Comparing whole pictures also catches a strip left stale by the scroll.
  SendMessageW(placed, RLM_SETORIGIN, 1, -48);
  EXPECT_EQ(Pixels(scrolled, kAll), Pixels(placed, kAll));
  EXPECT_EQ(Pixel(scrolled, 48, 5), 0u) << "the 0 inch moved right by half an inch";
  // The distance is relative to the present position, so -48 leads back to origin 0.
  SendMessageW(scrolled, RLM_SCROLL2, -48, 0);
  SendMessageW(placed, RLM_SETORIGIN, 1, 0);
  EXPECT_EQ(Pixels(scrolled, kAll), Pixels(placed, kAll));
}

TEST_F(RulerTest, UnitSwitchesAndWrapConversion) {
  HWND ruler = Ruler(RLS_HORZ | RLS_INCH);
  HWND points = Ruler(RLS_HORZ | RLS_POINTS, 0, 30);
  HWND cm = Ruler(RLS_HORZ, 0, 60);  // neither unit bit: centimetres
  SendMessageW(ruler, RLM_SETWRAP, 2, 0);
  SendMessageW(ruler, RLM_SETUNIT, 72, 0);
  SendMessageW(points, RLM_SETWRAP, 200, 0);
  EXPECT_EQ(Pixels(ruler, kAll), Pixels(points, kAll)) << "points, the wrap times 100";
  // Starts from the wrap already converted to 200, so this step has to bring it back to 2.
  SendMessageW(ruler, RLM_SETUNIT, 2540, 0);
  SendMessageW(cm, RLM_SETWRAP, 2, 0);
  EXPECT_EQ(Pixels(ruler, kAll), Pixels(cm, kAll)) << "centimetres, the wrap divided by 100";
  SendMessageW(ruler, RLM_SETUNIT, 500, 0);  // not a unit: nothing changes
  EXPECT_EQ(Pixels(ruler, kAll), Pixels(cm, kAll));
}

TEST_F(RulerTest, RedrawOffValidatesWithoutDrawing) {
  HWND ruler = Ruler(RLS_HORZ | RLS_INCH);
  std::vector<COLORREF> before = Pixels(ruler, kAll);
  SendMessageW(ruler, WM_SETREDRAW, 0, 0);
  SendMessageW(ruler, RLM_SETORIGIN, 0, 48);
  HDC dc = GetDC(ruler);
  FillRect(dc, &kAll, HBRUSH(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(ruler, dc);
  // No erase is asked for, so the background brush does not cover the white fill that shows
  // whether anything was drawn.
  InvalidateRect(ruler, nullptr, FALSE);
  int paints = 0;
  // Windows keeps producing WM_PAINT while part of the window is invalid. A single paint therefore
  // proves the area was validated, and the limit of 5 keeps a failure from looping forever.
  for (MSG m; paints < 5 && PeekMessageW(&m, ruler, WM_PAINT, WM_PAINT, PM_REMOVE); ++paints) DispatchMessageW(&m);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(Pixel(ruler, 96, 10), RGB(255, 255, 255)) << "nothing drawn";
  SendMessageW(ruler, WM_SETREDRAW, 1, 0);
  SendMessageW(ruler, RLM_SETORIGIN, 1, 0);
  // The white fill must be gone too, so this also proves that drawing resumed.
  EXPECT_EQ(Pixels(ruler, kAll), before);
}

TEST_F(RulerTest, DoubleClicksGoToTheParent) {
  HWND ruler = Ruler(RLS_HORZ | RLS_INCH);
  EXPECT_EQ(SendMessageW(ruler, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  SendMessageW(ruler, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
  SendMessageW(ruler, WM_RBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
  // Stops the test here if the count is wrong, since the lines below index both entries.
  ASSERT_EQ(Recorded().commands.size(), 2u);
  EXPECT_EQ(Recorded().commands[0].id, 3239);
  EXPECT_EQ(Recorded().commands[0].code, RLN_DBLCLK);
  EXPECT_EQ(Recorded().commands[1].code, RLN_RDBLCLK);
  EXPECT_EQ(Recorded().commands[1].from, ruler);
}

TEST_F(RulerTest, PictureInEachUnit) {
  HWND inches = Ruler(RLS_HORZ | RLS_INCH, 10, 10, 600, 20);
  HWND cm = Ruler(RLS_HORZ | RLS_CM, 10, 40, 600, 20);
  HWND points = Ruler(RLS_HORZ | RLS_POINTS, 10, 70, 600, 20);
  HWND hanging = Ruler(RLS_HORZ | RLS_INCH, 10, 100, 600, 20);
  SendMessageW(hanging, RLM_SETSIDE, 1, 0);
  HWND scrolled = Ruler(RLS_HORZ | RLS_INCH, 10, 130, 600, 20);
  SendMessageW(scrolled, RLM_SCROLL, 48, 0);
  HWND vertical = Ruler(RLS_VERT | RLS_INCH, 10, 160, 24, 130);
  // Written before the checks and after all rulers are set up, so the image shows the state being
  // tested.
  WritePng(parent, "rulers.png");

  const std::vector<int> everyInch{0, 96, 192, 288, 384, 480, 576};
  struct Case {
    const char* name;
    HWND ruler;
    bool horizontal, side;
    std::vector<int> majors;
  } cases[] = {
      {"inches", inches, true, false, everyInch},
      {"centimetres", cm, true, false, {0, 37, 75, 113, 151, 188, 226, 264, 302, 340, 377, 415, 453, 491, 529, 566}},
      {"points, every 100, cut", points, true, false, {0, 133, 266, 399, 533}},
      {"inches hanging from the top", hanging, true, true, everyInch},
      {"inches scrolled by half an inch", scrolled, true, false, {48, 144, 240, 336, 432, 528}},
      {"vertical inches", vertical, false, false, {0, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third 100-point tick is pinned at 399, although 300 * 96 / 72 is exactly 400, so a
    // change in rounding shows up here.
    EXPECT_EQ(MajorTicksInPixels(c.ruler, c.horizontal, c.side), c.majors);
  }
}

}  // namespace
}  // namespace richpane::control_test
