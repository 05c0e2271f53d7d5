/*
 * Draws on registered window surfaces through ordinary GDI calls and checks the result as pixels,
 * clip boxes, PNG files or recorded items. The window handles are made-up numbers: a surface has
 * to be registered under a handle before a DC is acquired for it, and the tests hand the DCs back
 * with the same handle. One fixture sets up a framed top window with a child. A second one derives
 * from it, adds an overlapping sibling and installs a callback that answers questions about window
 * styles and z-order from a map the tests fill in. Parents and children are read through each
 * other's DCs, so coordinates are constantly converted between window, client and child.
 */
#include "window_surface.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "fixture.h"
#include "test_folders.h"

using namespace qv::gdi;

namespace {

// Arbitrary distinct values that serve only as keys for the surfaces. kOwn is not part of the
// fixture: the test that needs it registers and unregisters it itself.
const HWND kTop = HWND(uintptr_t(0x100)), kChild = HWND(uintptr_t(0x101)), kOwn = HWND(uintptr_t(0x102));

// A decoded image: three bytes per pixel, rows from top to bottom without padding. A file that
// could not be opened leaves the width and height at 0.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Rows are read as they are stored, with no libpng conversion requested, so the file must hold
// 8-bit RGB without alpha for a row to be exactly width * 3 bytes.
Png ReadPng(const std::string& path) {
  Png out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 on the way in. When libpng hits an error it jumps back here with another
  // value, which skips the reading and goes on to the clean-up below.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.rgb.resize(size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) png_read_row(png, out.rgb.data() + size_t(y) * out.width * 3, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

// No bounds check, so tests assert the image size first. In a 100 pixel wide image (12, 52) is
// pixel 52 * 100 + 12 = 5212 and starts at byte 15636.
COLORREF PngAt(const Png& p, int x, int y) {
  const uint8_t* px = p.rgb.data() + (size_t(y) * p.width + x) * 3;
  return RGB(px[0], px[1], px[2]);
}

// Expected positions are worked out by hand from these rectangles: the child's (0, 0) is (10, 10)
// in the parent's client area, (12, 12) in its window with the frame added, and (212, 112) on the
// screen.
class Windows : public qv::gdi::testing::SyntheticFonts {
 protected:
  void SetUp() override {
    SyntheticFonts::SetUp();
    // A 100x60 top-level window with a 2-pixel frame; a 30x20 child at (10, 10) of its client.
    RegisterWindowSurface(kTop, nullptr, RECT{200, 100, 300, 160}, RECT{2, 2, 98, 58}, false);
    // The first rectangle is relative to the parent's client area. The second is as large as the
    // window itself, so the child has no frame.
    RegisterWindowSurface(kChild, kTop, RECT{10, 10, 40, 30}, RECT{0, 0, 30, 20}, false);
  }
  void TearDown() override {
    UnregisterWindowSurface(kTop);
    SyntheticFonts::TearDown();
  }
  // Must stay above folder_, which is initialised from it: members are constructed in the order of
  // their declaration.
  qv::test::TempFolder temp_{"qv-window"};
  std::filesystem::path folder_ = temp_.Path();
};

}  // namespace

// Fills from the outermost area inwards, so each later fill overpaints part of the one before and
// the colour left at a pixel tells which DC reached it.
TEST_F(Windows, ClientAndWindowDcsHaveTheirOrigins) {
  HDC window = AcquireWindowDc(kTop, DcKind::Window, nullptr);
  HDC client = AcquireWindowDc(kTop, DcKind::Client, nullptr);
  HDC child = AcquireWindowDc(kChild, DcKind::Client, nullptr);
  EXPECT_EQ(WindowOfDc(child), kChild);
  // Larger than every one of the windows, so only the clipping of each DC ends its fill.
  RECT all{0, 0, 200, 200};
  FillRect(window, &all, HBRUSH(GetStockObject(GRAY_BRUSH)));
  FillRect(client, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  FillRect(child, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  RECT box;
  GetClipBox(child, &box);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 20);
  // The frame is 2 pixels wide: (1, 1) keeps the grey of the window DC and (2, 2) is the first
  // pixel the client DC can reach.
  EXPECT_EQ(GetPixel(window, 1, 1), RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(window, 2, 2), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(window, 12, 12), 0u);  // the child at client (10, 10)
  EXPECT_EQ(GetPixel(client, 10, 10), 0u);
  EXPECT_EQ(GetPixel(client, 9, 10), RGB(255, 255, 255));
  // Valid columns of the child are 0 to 29. Column 30 is outside its clipping even though the
  // parent has pixels there.
  EXPECT_EQ(GetPixel(child, 30, 0), CLR_INVALID);
  EXPECT_EQ(ReleaseWindowDc(kChild, client), 0);  // not that window's DC
  // A window's DC goes back through ReleaseWindowDc and not DeleteDC. The loop below succeeding
  // for all three shows that the refused calls left the DCs alive.
  EXPECT_FALSE(DeleteDC(window));
  for (auto [h, dc] : {std::pair{kTop, window}, {kTop, client}, {kChild, child}}) EXPECT_EQ(ReleaseWindowDc(h, dc), 1);
}

TEST_F(Windows, PaintDcClipsToTheUpdateRegion) {
  HRGN update = CreateRectRgn(0, 0, 5, 5);
  HDC paint = AcquireWindowDc(kTop, DcKind::Paint, update);
  RECT all{0, 0, 96, 56};
  // The rectangle covers the whole 96x56 client area, so whatever stays unpainted was held back by
  // the update region.
  FillRect(paint, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  RECT box;
  EXPECT_EQ(GetClipBox(paint, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 5);
  ReleaseWindowDc(kTop, paint);
  HDC client = AcquireWindowDc(kTop, DcKind::Client, nullptr);
  EXPECT_EQ(GetPixel(client, 4, 4), 0u);
  // Nothing was drawn here, so this also fixes white as the colour a new surface starts with.
  EXPECT_EQ(GetPixel(client, 5, 5), RGB(255, 255, 255));
  ReleaseWindowDc(kTop, client);
  DeleteObject(update);
}

TEST_F(Windows, OwnDcKeepsItsState) {
  // The final argument true gives the window one DC that is handed out again each time, with its
  // state left as it was at release.
  RegisterWindowSurface(kOwn, kTop, RECT{50, 10, 90, 50}, RECT{0, 0, 40, 40}, true);
  HDC first = AcquireWindowDc(kOwn, DcKind::Client, nullptr);
  SetMapMode(first, MM_ANISOTROPIC);
  // The extents take effect only because the mode is already MM_ANISOTROPIC. 10 units over 40
  // pixels make 4 pixels per unit, so the clip rectangle of one unit below is 4 pixels wide.
  SetWindowExtEx(first, 10, 10, nullptr);
  SetViewportExtEx(first, 40, 40, nullptr);
  IntersectClipRect(first, 0, 0, 1, 1);
  EXPECT_EQ(ReleaseWindowDc(kOwn, first), 1);
  HDC again = AcquireWindowDc(kOwn, DcKind::Client, nullptr);
  EXPECT_EQ(again, first);
  EXPECT_EQ(GetMapMode(again), MM_ANISOTROPIC);
  RECT box;
  GetClipBox(again, &box);
  EXPECT_EQ(box.right, 1);  // its clip region kept too
  // The kept clip of one unit would otherwise limit the paint DC as well and hide the effect of
  // the update region.
  SelectClipRgn(again, nullptr);
  HRGN update = CreateRectRgn(0, 0, 8, 8);
  HDC paint = AcquireWindowDc(kOwn, DcKind::Paint, update);
  EXPECT_EQ(paint, first);
  GetClipBox(paint, &box);
  // The region is 8 device pixels wide, and 8 / 4 gives 2 units.
  EXPECT_EQ(box.right, 2);  // the update region, in logical units
  DeleteObject(update);
  UnregisterWindowSurface(kOwn);
}

// A hidden window still hands out a DC, but with an empty clip region, so drawing on it has no
// effect. A null window stands for the whole screen.
TEST_F(Windows, HiddenWindowsAndScreenDc) {
  ShowWindowSurface(kChild, false);
  HDC child = AcquireWindowDc(kChild, DcKind::Client, nullptr);
  RECT box;
  EXPECT_EQ(GetClipBox(child, &box), NULLREGION);
  ReleaseWindowDc(kChild, child);
  HDC screen = AcquireWindowDc(nullptr, DcKind::Client, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
  GetClipBox(screen, &box);
  EXPECT_EQ(box.bottom, 1080);
  EXPECT_EQ(ReleaseWindowDc(nullptr, screen), 1);
}

// Drawing on the screen reaches the windows it covers, the topmost one where two overlap, and an
// inverting line drawn twice leaves every pixel as it was.
TEST_F(Windows, TheScreenDcDrawsOnTheWindowsItShows) {
  const HWND kOver = HWND(uintptr_t(0x7A10));
  // Overlaps kTop at screen (250, 140) to (290, 160). It is registered later and is expected to
  // lie on top there.
  RegisterWindowSurface(kOver, nullptr, RECT{250, 140, 290, 200}, RECT{0, 0, 40, 60}, false);
  HDC over = AcquireWindowDc(kOver, DcKind::Client, nullptr);
  // Black makes 0 the value of an untouched pixel in the checks below.
  PatBlt(over, 0, 0, 40, 60, BLACKNESS);
  ReleaseWindowDc(kOver, over);
  HDC top = AcquireWindowDc(kTop, DcKind::Window, nullptr);
  auto drawLine = [] {
    HDC screen = AcquireWindowDc(nullptr, DcKind::Client, nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(GRAY_BRUSH));
    // The strip covers screen columns 210 to 279 of row 150: up to 249 it crosses kTop, from 250
    // on kOver. PATINVERT combines brush and pixel by exclusive or, which is why a second pass
    // undoes the first.
    PatBlt(screen, 210, 150, 70, 1, PATINVERT);
    SelectObject(screen, old);
    ReleaseWindowDc(nullptr, screen);
  };
  // Window (30, 50) is uncovered and has to change. Window (60, 50) lies under kOver and has to
  // stay.
  COLORREF before = GetPixel(top, 30, 50), hidden = GetPixel(top, 60, 50);
  drawLine();
  EXPECT_NE(GetPixel(top, 30, 50), before);  // screen (230, 150) lies in the first window
  EXPECT_EQ(GetPixel(top, 60, 50), hidden);  // (260, 150) shows the second window
  HDC overDc = AcquireWindowDc(kOver, DcKind::Client, nullptr);
  // (10, 10) here is screen (260, 150), the same spot that was hidden in kTop.
  EXPECT_NE(GetPixel(overDc, 10, 10), 0u);
  drawLine();
  EXPECT_EQ(GetPixel(top, 30, 50), before);
  EXPECT_EQ(GetPixel(overDc, 10, 10), 0u);
  ReleaseWindowDc(kOver, overDc);
  ReleaseWindowDc(kTop, top);
  UnregisterWindowSurface(kOver);
}

// The whole path: a window with text, lines and a bitmap to PNG, then two printed pages.
TEST_F(Windows, WindowToPngAndTwoPagesToPdf) {
  HDC client = AcquireWindowDc(kTop, DcKind::Client, nullptr);
  RECT all{0, 0, 96, 56};
  FillRect(client, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  MoveToEx(client, 0, 50, nullptr);
  LineTo(client, 96, 50);
  TextOutW(client, 50, 5, u"Hi", 2);
  HDC mem = CreateCompatibleDC(client);
  HBITMAP bitmap = CreateCompatibleBitmap(client, 4, 4);
  HGDIOBJ old = SelectObject(mem, bitmap);
  PatBlt(mem, 0, 0, 4, 4, BLACKNESS);
  BitBlt(client, 80, 30, 4, 4, mem, 0, 0, SRCCOPY);
  // The bitmap has to leave the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  HDC child = AcquireWindowDc(kChild, DcKind::Client, nullptr);
  RECT childArea{0, 0, 30, 20};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(child, &childArea, red);
  DeleteObject(red);
  ReleaseWindowDc(kChild, child);
  ReleaseWindowDc(kTop, client);

  std::string path = (folder_ / "window.png").string();
  // The image takes in the frame, hence 100x60 and the 2 added to client coordinates below. It
  // also shows the child, which was drawn through its own DC.
  ASSERT_TRUE(WriteWindowPng(kTop, path));
  Png png = ReadPng(path);
  ASSERT_EQ(png.width, 100);
  ASSERT_EQ(png.height, 60);
  EXPECT_EQ(PngAt(png, 2 + 10, 52), 0u);                  // the line at client y 50
  EXPECT_EQ(PngAt(png, 2 + 81, 2 + 31), 0u);              // the bitmap
  EXPECT_EQ(PngAt(png, 2 + 15, 2 + 15), RGB(255, 0, 0));  // the child
  EXPECT_EQ(PngAt(png, 2 + 51, 2 + 5 + 2), 0u);           // the first glyph: below the system font's internal leading
  // A child can be written alone; its image is then just its own 30x20 area.
  ASSERT_TRUE(WriteWindowPng(kChild, (folder_ / "child.png").string()));
  Png childPng = ReadPng((folder_ / "child.png").string());
  EXPECT_EQ(childPng.width, 30);
  EXPECT_EQ(PngAt(childPng, 0, 0), RGB(255, 0, 0));

  // Set before the document is started, so that the PDF lands in the temporary folder. The file is
  // named after the document, window.pdf for the name passed in DOCINFOW.
  qv::settings::Override("PrintFolder", folder_.string());
  HDC printer = CreateDCW(u"winspool", u"Quivane PDF", nullptr, nullptr);
  DOCINFOW info{sizeof(DOCINFOW), u"window", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(printer, &info), 0);
  for (int page = 0; page < 2; ++page) {
    StartPage(printer);
    TextOutW(printer, 100, 100, u"Hi", 2);
    EndPage(printer);
  }
  EXPECT_GT(EndDoc(printer), 0);
  DeleteDC(printer);
  // Checks only that a document of some substance was written, not what its pages show.
  EXPECT_GT(std::filesystem::file_size(folder_ / "window.pdf"), 500u);
}

// Items from separately acquired DCs of one window end up in one list in drawing order. The
// child's output is left out although it lies inside the recorded window.
TEST_F(Windows, RecordingAWindowCollectsEveryDcOfIt) {
  StartWindowRecording(kTop);
  HRGN update = CreateRectRgn(0, 0, 96, 56);
  HDC paint = AcquireWindowDc(kTop, DcKind::Paint, update);
  TextOutW(paint, 3, 4, u"Hi", 2);
  ReleaseWindowDc(kTop, paint);
  HDC client = AcquireWindowDc(kTop, DcKind::Client, nullptr);
  MoveToEx(client, 0, 0, nullptr);
  LineTo(client, 5, 0);
  ReleaseWindowDc(kTop, client);
  HDC child = AcquireWindowDc(kChild, DcKind::Client, nullptr);
  TextOutW(child, 0, 0, u"not recorded", 12);
  ReleaseWindowDc(kChild, child);
  std::vector<DrawnItem> items = WindowRecorded(kTop);
  // MoveToEx adds no item of its own; its position appears as the first point of the LineTo item,
  // whose second point is the end of the line.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].call, "TextOutW");
  EXPECT_EQ(items[0].text, u"Hi");
  EXPECT_EQ(items[0].points[0].x, 3);
  EXPECT_EQ(items[1].call, "LineTo");
  EXPECT_EQ(items[1].points[1].x, 5);
  // Stopping also discards what was collected.
  StopWindowRecording(kTop);
  EXPECT_TRUE(WindowRecorded(kTop).empty());
  DeleteObject(update);
}

namespace {

const HWND kSibling = HWND(uintptr_t(0x103)), kGrandchild = HWND(uintptr_t(0x104));

// The window side's answers for the fixture's windows.
std::map<HWND, WindowClipping>& Clipping() {
  // Outlives the single test, so the fixture has to empty it on teardown.
  static std::map<HWND, WindowClipping> c;
  return c;
}

// The callback handed to SetWindowClippingSource. A window without an entry gets the default
// answer, so tests list only the windows whose styles matter.
WindowClipping ClippingOf(HWND hwnd) {
  auto it = Clipping().find(hwnd);
  return it == Clipping().end() ? WindowClipping{} : it->second;
}

// kChild (client 10,10 - 40,30) and kSibling (client 30,20 - 60,40) overlap at 30,20 - 40,30.
class ClippedWindows : public Windows {
 protected:
  void SetUp() override {
    Windows::SetUp();
    RegisterWindowSurface(kSibling, kTop, RECT{30, 20, 60, 40}, RECT{0, 0, 30, 20}, false);
    SetWindowClippingSource(ClippingOf);
  }
  void TearDown() override {
    // The callback is withdrawn before the map behind it is emptied, and both before the base
    // fixture removes the window.
    SetWindowClippingSource(nullptr);
    Clipping().clear();
    Windows::TearDown();
  }
  // Region and rectangle are larger than the windows, so neither narrows the fill, even for a
  // paint DC. Where the colour is missing afterwards, window clipping kept it out.
  static void Fill(HWND hwnd, DcKind kind, COLORREF colour) {
    HRGN update = CreateRectRgn(0, 0, 200, 200);
    HDC dc = AcquireWindowDc(hwnd, kind, update);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseWindowDc(hwnd, dc);
    DeleteObject(update);
  }
  static COLORREF Pixel(HWND hwnd, int x, int y) {
    HDC dc = AcquireWindowDc(hwnd, DcKind::Client, nullptr);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseWindowDc(hwnd, dc);
    return c;
  }
};

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// Paints the child red, then the parent blue. Red left in the child means the parent's DC excluded
// it; a hidden child is not excluded even when the style is set.
TEST_F(ClippedWindows, AParentClipsItsVisibleChildrenOnlyWithClipChildren) {
  struct Case {
    bool clipChildren, childShown;
    DcKind kind;
    COLORREF underChild;
  } cases[] = {
      {false, true, DcKind::Client, kBlue}, {true, true, DcKind::Client, kRed},   {true, true, DcKind::Window, kRed},
      {true, true, DcKind::Paint, kRed},    {true, false, DcKind::Client, kBlue}, {false, true, DcKind::Paint, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.clipChildren << c.childShown << int(c.kind));
    Clipping()[kTop] = WindowClipping{c.clipChildren, true, {kChild, kSibling}};
    Fill(kChild, DcKind::Client, kRed);
    ShowWindowSurface(kChild, c.childShown);
    Fill(kTop, c.kind, kBlue);
    // Shown again before reading, because a DC of a hidden window has an empty clip region.
    ShowWindowSurface(kChild, true);
    EXPECT_EQ(Pixel(kChild, 5, 5), c.underChild);
    // The child's last column, client x 39 of the parent. Together with the check at x 40 it pins
    // the excluded area to the exact edge.
    EXPECT_EQ(Pixel(kChild, 29, 0), c.underChild);
    EXPECT_EQ(Pixel(kTop, 9, 10), kBlue);   // just beside the child
    EXPECT_EQ(Pixel(kTop, 40, 10), kBlue);  // just past its right edge
  }
}

// The child draws after its sibling; the overlap shows the one the styles and z-order give it to.
TEST_F(ClippedWindows, ClipSiblingsKeepsTheSiblingsAboveAWindow) {
  struct Case {
    std::vector<HWND> topFirst;
    bool childClipsSiblings, siblingClipsSiblings;
    COLORREF overlap;
  } cases[] = {
      {{kSibling, kChild}, true, false, kBlue},  // the sibling above keeps its pixels
      {{kSibling, kChild}, false, true, kRed},   // without the style the child overdraws
      {{kChild, kSibling}, true, true, kRed},    // nothing above the child
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.childClipsSiblings << c.siblingClipsSiblings << (c.topFirst[0] == kChild));
    // Without the clip-children flag the green fill covers everything, so each case starts from
    // the same picture.
    Clipping()[kTop] = WindowClipping{false, true, c.topFirst};
    Clipping()[kChild] = WindowClipping{false, c.childClipsSiblings, {}};
    Clipping()[kSibling] = WindowClipping{false, c.siblingClipsSiblings, {}};
    Fill(kTop, DcKind::Client, kGreen);
    Fill(kSibling, DcKind::Client, kBlue);
    Fill(kChild, DcKind::Paint, kRed);
    // (35, 25) lies in both windows. In the third case the sibling's own style keeps its blue away
    // from here, and the child then paints over the green.
    EXPECT_EQ(Pixel(kTop, 35, 25), c.overlap);
    EXPECT_EQ(Pixel(kTop, 29, 25), kRed);   // the child's own part
    EXPECT_EQ(Pixel(kTop, 45, 35), kBlue);  // the sibling's own part
  }
}

// A grandchild is kept off its parent's siblings by its parent's style, not its own.
TEST_F(ClippedWindows, AnAncestorsClipSiblingsAppliesToItsDescendants) {
  // client 20,5 - 30,15 of kChild: client 30,15 - 40,25 of kTop, half over kSibling
  RegisterWindowSurface(kGrandchild, kChild, RECT{20, 5, 30, 15}, RECT{0, 0, 10, 10}, false);
  for (bool childClips : {true, false}) {
    SCOPED_TRACE(childClips);
    // The sibling is listed first and so lies above kChild. kGrandchild has no entry of its own,
    // which leaves kChild's flag as the only thing that differs between the rounds.
    Clipping()[kTop] = WindowClipping{false, true, {kSibling, kChild}};
    Clipping()[kChild] = WindowClipping{false, childClips, {kGrandchild}};
    Fill(kSibling, DcKind::Client, kBlue);
    Fill(kGrandchild, DcKind::Client, kRed);
    EXPECT_EQ(Pixel(kTop, 35, 22), childClips ? kBlue : kRed);
    // Row 17 is above the sibling's top edge at 20, so the grandchild shows here in both rounds.
    EXPECT_EQ(Pixel(kTop, 35, 17), kRed);
  }
}

}  // namespace
