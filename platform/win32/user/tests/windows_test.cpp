// Classes, windows and messages: creation and destruction order, sends, posts, filters,
// subclassing, properties and extra bytes.
#include "fixture.h"

#include "win32/atoms.h"
#include "win32/sync.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qv::user::testing {
namespace {

using Strings = std::vector<std::string>;

// Quiet drops the listed messages from the log, so the lists below hold only the ones whose order
// is under test. The tree is P with children C1 and C2, and G inside C1, which shows how far a
// notification climbs.
TEST_F(UserTest, CreationAndDestructionInWindowsOrder) {
  Quiet({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  HWND p = Make("P", WS_OVERLAPPED, 0, 0, 300, 200);
  HWND c1 = Make("C1", WS_CHILD, 10, 10, 50, 50, p, 1);
  Make("G", WS_CHILD, 1, 1, 5, 5, c1, 7);
  Make("C2", WS_CHILD, 60, 10, 50, 50, p, 2);
  // A child's creation is reported to every ancestor, nearest first: G's goes to C1 and then to P.
  // P therefore logs three PARENTNOTIFY lines, one each for C1, G and C2.
  EXPECT_EQ(Lines(),
            (Strings{"P:GETMINMAXINFO", "P:NCCREATE",     "P:NCCALCSIZE",    "P:CREATE",       "P:SIZE",
                     "P:MOVE",          "C1:NCCREATE",    "C1:NCCALCSIZE",   "C1:CREATE",      "C1:SIZE",
                     "C1:MOVE",         "P:PARENTNOTIFY", "G:NCCREATE",      "G:NCCALCSIZE",   "G:CREATE",
                     "G:SIZE",          "G:MOVE",         "C1:PARENTNOTIFY", "P:PARENTNOTIFY", "C2:NCCREATE",
                     "C2:NCCALCSIZE",   "C2:CREATE",      "C2:SIZE",         "C2:MOVE",        "P:PARENTNOTIFY"}));
  Lines().clear();
  EXPECT_TRUE(DestroyWindow(p));
  // DESTROY runs from the parent down and NCDESTROY closes a window once its whole subtree is
  // gone, so C1 and G are finished before C2 starts. Children that go with their parent send no
  // PARENTNOTIFY, unlike one destroyed by a call of its own, as in the next test.
  EXPECT_EQ(Lines(), (Strings{"P:DESTROY", "C1:DESTROY", "G:DESTROY", "G:NCDESTROY", "C1:NCDESTROY", "C2:DESTROY",
                              "C2:NCDESTROY", "P:NCDESTROY"}));
  EXPECT_FALSE(IsWindow(p));
  EXPECT_FALSE(IsWindow(c1));
}

TEST_F(UserTest, ChildrenDestroyedFromTheParentsHandler) {
  HWND p = Make("P", WS_OVERLAPPED, 0, 0, 300, 200);
  HWND c = Make("C", WS_CHILD, 10, 10, 50, 50, p, 1);
  HWND d = Make("D", WS_CHILD, 10, 10, 50, 50, p, 2);
  // The handler runs while P still has both children. Its explicit DestroyWindow adds the
  // P:PARENTNOTIFY line ahead of C:DESTROY, and the rest of P's destruction must then go on with D
  // alone and not visit C a second time.
  On(p, WM_DESTROY, [c](WPARAM, LPARAM, bool&) {
    DestroyWindow(c);
    return LRESULT(0);
  });
  On(d, WM_DESTROY, [d](WPARAM, LPARAM, bool&) {
    DestroyWindow(d);  // a second destroy of a window on its way out changes nothing
    return LRESULT(0);
  });
  Quiet({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED});
  Lines().clear();
  DestroyWindow(p);
  EXPECT_EQ(Lines(), (Strings{"P:DESTROY", "P:PARENTNOTIFY", "C:DESTROY", "C:NCDESTROY", "D:DESTROY", "D:NCDESTROY",
                              "P:NCDESTROY"}));
}

TEST_F(UserTest, ShowingATopLevelWindowActivatesAndFocusesIt) {
  // Creation, sizing and painting messages are silenced so that only showing, activation and focus
  // remain in the log.
  Quiet({WM_NCCALCSIZE, WM_PAINT, WM_ERASEBKGND, WM_MOVE, WM_SIZE, WM_NCCREATE, WM_CREATE});
  HWND w = Make("W", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
  EXPECT_EQ(Lines(),
            (Strings{"W:SHOWWINDOW", "W:POSCHANGING", "W:POSCHANGED", "W:NCACTIVATE", "W:ACTIVATE", "W:SETFOCUS"}));
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  Lines().clear();
  // No other window is there to take over, so hiding the active one deactivates it, takes the
  // focus away and leaves both the active and the focus window null.
  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(Lines(),
            (Strings{"W:SHOWWINDOW", "W:POSCHANGING", "W:POSCHANGED", "W:NCACTIVATE", "W:ACTIVATE", "W:KILLFOCUS"}));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(UserTest, PaintingDrawsIntoTheWindowsSurface) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 10, 50, 40, p, 0, u"QvLoggingDbl");
  // The brush belongs to the class, not to this window. It is black only while Pump erases the
  // child, and is put back afterwards so that other windows of QvLoggingDbl don't inherit it.
  SetClassLongPtrW(c, GCLP_HBRBACKGROUND, LONG_PTR(GetStockObject(BLACK_BRUSH)));
  InvalidateRect(c, nullptr, TRUE);
  Pump();
  SetClassLongPtrW(c, GCLP_HBRBACKGROUND, LONG_PTR(uintptr_t(COLOR_WINDOW + 1)));
  HDC dc = GetDC(p);
  // Read through the parent's DC: the child sits at 20,10 with a one-pixel border, so its client
  // area starts at 21,11 and 25,15 is inside it.
  EXPECT_EQ(GetPixel(dc, 25, 15), RGB(0, 0, 0));             // the child's erased client area
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_WINDOW));  // the parent's
  ReleaseDC(p, dc);
  EXPECT_EQ(WindowFromDC(dc), nullptr);
  MSG m;
  qv::user::MouseMove(30, 20);
  PostMessageW(c, WM_USER, 0, 0);  // stamped with the pointer's position when posted
  // Filtering on c and WM_USER alone skips any mouse input that MouseMove queued, so m is the post
  // made just above.
  ASSERT_TRUE(PeekMessageW(&m, c, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(GetMessagePos(), DWORD(MAKELONG(30, 20)));
  EXPECT_EQ(LONG(m.time), GetMessageTime());
}

// Windows that erase their background in one colour, for reading who painted a pixel last.
class ClippingTest : public UserTest {
 protected:
  // Installs an erase handler that fills the client area itself. WM_ERASEBKGND carries the DC in
  // wParam; setting handled keeps the normal handling from erasing over the colour, and answering
  // 1 says the background is done. The captures are by value because the handler runs long after
  // this call returned.
  void ErasesIn(HWND hwnd, COLORREF colour) {
    On(hwnd, WM_ERASEBKGND, [hwnd, colour](WPARAM wParam, LPARAM, bool& handled) {
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(HDC(wParam), &r, brush);
      DeleteObject(brush);
      handled = true;
      return LRESULT(1);
    });
  }
  // Coordinates are relative to hwnd's client area. For a child at 20,10, its pixel 5,5 is the
  // same spot as the parent's 25,15, so a parent that painted over the child shows up here.
  static COLORREF Pixel(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
  }
  // RDW_UPDATENOW paints before the call returns, so a Pixel read straight afterwards sees the
  // result without a Pump. The children argument takes RDW_NOCHILDREN, or 0 for the default reach.
  static void Repaint(HWND hwnd, UINT children) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | children);
  }
  static constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
};

TEST_F(ClippingTest, AParentPaintsOverItsChildOnlyWithoutClipChildren) {
  for (bool clip : {false, true}) {
    SCOPED_TRACE(clip);
    HWND p = Make("P", WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0), 0, 0, 200, 100);
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, 20, 10, 50, 40, p);
    ErasesIn(p, kBlue);
    ErasesIn(c, kRed);
    Pump();
    // Keeping the child out of this repaint matters: otherwise it would paint itself again after
    // the parent and be red in both cases.
    Repaint(p, RDW_NOCHILDREN);
    EXPECT_EQ(Pixel(c, 5, 5), clip ? kRed : kBlue);
    // The child covers x 20 to 69 and y 10 to 49 of the parent, so 49,39 is its last pixel, while
    // the parent's 19,10 and 70,10 lie just outside its left and right edges.
    EXPECT_EQ(Pixel(c, 49, 39), clip ? kRed : kBlue);
    EXPECT_EQ(Pixel(p, 19, 10), kBlue);
    EXPECT_EQ(Pixel(p, 70, 10), kBlue);
    // an ordinary invalidation of the parent leaves the child shown, painted after its parent
    InvalidateRect(p, nullptr, TRUE);
    UpdateWindow(p);
    EXPECT_EQ(Pixel(c, 5, 5), kRed);
    DestroyWindow(p);
  }
}

TEST_F(ClippingTest, InvalidationReachesChildrenByTheParentsStyleOrAllOfThem) {
  // By default an invalidation goes down to the children unless the window has WS_CLIPCHILDREN;
  // RDW_NOCHILDREN and RDW_ALLCHILDREN override the style either way. Each row gives the parent's
  // extra style, the extra flag and whether the direct child is reached.
  struct Case {
    DWORD parentStyle;
    UINT flags;
    bool childToo;
  } cases[] = {
      {0, 0, true},
      {0, RDW_NOCHILDREN, false},
      {WS_CLIPCHILDREN, 0, false},
      {WS_CLIPCHILDREN, RDW_ALLCHILDREN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.parentStyle << " " << c.flags);
    HWND p = Make("P", WS_POPUP | WS_VISIBLE | c.parentStyle, 0, 0, 200, 100);
    // The child has WS_CLIPCHILDREN itself, so a default invalidation that reaches it stops there.
    // That is how the grandchild tells RDW_ALLCHILDREN from the default.
    HWND child = Make("C", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 20, 10, 50, 40, p);
    HWND grandchild = Make("G", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, child);
    // Painting first empties the update regions left by creation; otherwise GetUpdateRect would
    // answer TRUE for each window whatever the flags did.
    Pump();
    RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | c.flags);
    EXPECT_TRUE(GetUpdateRect(p, nullptr, FALSE));
    EXPECT_EQ(GetUpdateRect(child, nullptr, FALSE) != FALSE, c.childToo);
    // all children means every level down, past the child's own WS_CLIPCHILDREN
    EXPECT_EQ(GetUpdateRect(grandchild, nullptr, FALSE) != FALSE, c.flags == RDW_ALLCHILDREN);
    DestroyWindow(p);
  }
}

// A is created first, so it is above B; they overlap at 40,40 - 60,60 of the parent.
TEST_F(ClippingTest, ClipSiblingsKeepsAWindowOffTheSiblingsAboveIt) {
  for (bool clip : {false, true}) {
    SCOPED_TRACE(clip);
    HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
    HWND a = Make("A", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p);
    HWND b = Make("B", WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0), 40, 40, 50, 50, p);
    ErasesIn(a, kRed);
    ErasesIn(b, kBlue);
    Pump();
    // Only B repaints. Without WS_CLIPSIBLINGS it draws over A in the overlap although A is above
    // it, so 45,45 turns blue; with the style the pixel stays A's red.
    Repaint(b, 0);
    EXPECT_EQ(Pixel(p, 45, 45), clip ? kRed : kBlue);
    // These two points are outside the overlap: A ends at x 59 and B starts at x 40, so 39,45 is
    // A's alone and 61,45 is B's alone in either case.
    EXPECT_EQ(Pixel(p, 39, 45), kRed);
    EXPECT_EQ(Pixel(p, 61, 45), kBlue);
    // brought to the top, B has no sibling above it
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Repaint(b, 0);
    EXPECT_EQ(Pixel(p, 45, 45), kBlue);
    DestroyWindow(p);
  }
}

// D is owned by A; each top-level window moved in the z-order keeps owned windows above owners.
TEST_F(UserTest, OwnedWindowsStayAboveTheirOwnerInTheZOrder) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50), d = Make("D", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, a);
  HWND b = Make("B", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // Walks all top-level windows from the top down and keeps the names of these three, so other
  // windows in the z-order don't disturb the comparison.
  auto order = [&] {
    Strings names;
    for (HWND h = GetWindow(a, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
      if (h == a || h == b || h == d) names.push_back(TheLog().names[h]);
    return names;
  };
  // The steps build on each other, each starting from the order the last one left. Moving A takes
  // D along, both to the top and to the bottom. Sending D to the bottom, or placing it after B,
  // can't put it below its owner, so those two steps leave the order as it was.
  const struct {
    HWND hwnd, after;
    Strings expected;  // top first
  } steps[] = {{a, HWND_TOP, {"D", "A", "B"}},
               {a, HWND_BOTTOM, {"B", "D", "A"}},
               {d, HWND_BOTTOM, {"B", "D", "A"}},
               {b, a, {"D", "A", "B"}},
               {d, b, {"D", "A", "B"}}};
  for (const auto& s : steps) {
    SetWindowPos(s.hwnd, s.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), s.expected) << TheLog().names[s.hwnd];
  }
  DestroyWindow(b);
  DestroyWindow(a);
}

TEST_F(UserTest, TheFrameIsPaintedWhenItChanged) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10, 10, 60, 100, p);
  SetScrollRange(c, SB_VERT, 0, 10, FALSE);
  Quiet({WM_ERASEBKGND, WM_NCHITTEST});
  Lines().clear();
  Pump();
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "C:NCPAINT"), 1);
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "P:NCPAINT"), 0);  // no frame
  Lines().clear();
  // Invalidating the client area leaves the frame alone, so the second Pump logs a PAINT and no
  // NCPAINT; the erase is silenced above.
  InvalidateRect(c, nullptr, TRUE);
  Pump();
  EXPECT_EQ(Lines(), (Strings{"C:PAINT"}));
  HDC dc = GetWindowDC(c);
  // A window DC starts at the window's outer corner. The scroll bar lies inside the one-pixel
  // right border of the 60-pixel-wide window, so the middle of its arrow is 60 - 1 minus half the
  // bar's width; the same holds for the height of 100.
  int arrowX = 60 - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2;
  EXPECT_EQ(GetPixel(dc, arrowX, 100 - 1 - GetSystemMetrics(SM_CYVSCROLL) / 2), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(GetPixel(dc, 0, 50), GetSysColor(COLOR_WINDOWFRAME));
  ReleaseDC(c, dc);
}

// A class DC that keeps a mapping: the default erase covers the whole client area and the frame
// is drawn in device units, as they would be on a fresh DC.
TEST_F(UserTest, AnOwnDcsMappingLeavesTheEraseAndTheFrameInDeviceUnits) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = u"QvLoggingOwn";
  wc.style = CS_OWNDC;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120, 100, p, 0, u"QvLoggingOwn");
  Quiet({WM_ERASEBKGND, WM_NCHITTEST, WM_PAINT, WM_NCPAINT});
  Pump();
  HDC whole = GetWindowDC(c);  // what was there before: red over frame and client alike
  RECT all{0, 0, 120, 100};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(whole, &all, red);
  DeleteObject(red);
  ReleaseDC(c, whole);
  HDC own = GetDC(c);
  SetMapMode(own, MM_ANISOTROPIC);  // ten logical units to a pixel, as a page shown small
  SetWindowExtEx(own, 1000, 1000, nullptr);
  SetViewportExtEx(own, 100, 100, nullptr);
  ReleaseDC(c, own);
  // SWP_FRAMECHANGED with no move or size has the frame drawn again, and the invalidation below
  // has the client area erased, both now with the scaled mapping in place on the window's own DC.
  SetWindowPos(c, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  InvalidateRect(c, nullptr, TRUE);
  Pump();
  HDC dc = GetDC(p);
  // Points are in the parent's coordinates: the child spans 10,10 to 129,109 and its client area
  // 11,11 to 128,108. If the 118-pixel client width were taken as logical units at ten to a pixel,
  // the erase would cover only about 12 pixels and 127,107 would still be red.
  struct Case {
    int x, y;
    COLORREF colour;
  } cases[] = {
      {10, 10, GetSysColor(COLOR_WINDOWFRAME)},    // the border's corner
      {129, 109, GetSysColor(COLOR_WINDOWFRAME)},  // and the opposite one
      {15, 15, RGB(255, 255, 255)},                // the client area, erased everywhere
      {127, 107, RGB(255, 255, 255)},
  };
  for (const Case& k : cases) EXPECT_EQ(GetPixel(dc, k.x, k.y), k.colour) << k.x << "," << k.y;
  ReleaseDC(p, dc);
  own = GetDC(c);
  EXPECT_EQ(GetMapMode(own), MM_ANISOTROPIC);  // the window's own mapping stays
  ReleaseDC(c, own);
  DestroyWindow(p);
  UnregisterClassW(u"QvLoggingOwn", nullptr);
}

TEST_F(UserTest, CreateAnsweringMinusOneFailsAndDestroys) {
  // Messages arrive before CreateWindowExW returns a handle, so the name has to be left in the log
  // beforehand for the window to be logged as W.
  TheLog().pending = "W";
  Quiet({WM_NCCALCSIZE});
  HWND probe = nullptr;
  // WM_CREATE is answered here without reaching LoggingProc, which is why the expected log has no
  // CREATE line. The -1 makes creation destroy the half-made window and return null. The lambda
  // captures nothing, as it must to convert to a window procedure.
  auto refuse = [](HWND hwnd, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CREATE) return -1;
    return LoggingProc(hwnd, m, w, l);
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = refuse;
  wc.lpszClassName = u"QvRefuse";
  ASSERT_TRUE(RegisterClassW(&wc));
  probe = CreateWindowExW(0, u"QvRefuse", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(probe, nullptr);
  EXPECT_EQ(Lines(), (Strings{"W:GETMINMAXINFO", "W:NCCREATE", "W:DESTROY", "W:NCDESTROY"}));
  // the class has no windows left: it goes, and the name is free for the next load
  EXPECT_TRUE(UnregisterClassW(u"qvrefuse", nullptr));
  EXPECT_TRUE(RegisterClassW(&wc));
  // A name can be registered once at a time. The class names are matched without regard to case,
  // as the removal under the lower-case name showed.
  EXPECT_FALSE(RegisterClassW(&wc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_TRUE(UnregisterClassW(u"QvRefuse", nullptr));
}

TEST_F(UserTest, ClassesAndWindowLongs) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 100, 100);
  HWND c = Make("C", WS_CHILD, 0, 0, 10, 10, w, 0xCAD);
  WCHAR name[32];
  EXPECT_EQ(GetClassNameW(c, name, 32), 9);
  EXPECT_EQ(std::u16string(name), u"QvLogging");
  EXPECT_EQ(GetDlgCtrlID(c), 0xCAD);
  EXPECT_EQ(GetDlgItem(w, 0xCAD), c);
  EXPECT_EQ(GetParent(c), w);
  EXPECT_EQ(GetWindowLongPtrW(c, GWLP_HWNDPARENT), LONG_PTR(w));
  EXPECT_TRUE(IsChild(w, c));
  EXPECT_EQ(FindWindowExW(w, nullptr, u"QVLOGGING", nullptr), c);
  // Windows handles have only 32 significant bits, so code may keep one in a 32-bit value and
  // widen it again without losing the window.
  EXPECT_LT(uintptr_t(c), uintptr_t(1) << 32);

  // The set answers the old value, 0 for fresh extra bytes. It fills bytes 8 to 15, and the read
  // at offset 0 below checks that its neighbour is untouched.
  EXPECT_EQ(SetWindowLongPtrW(c, 8, 0x1122334455667788), 0);
  EXPECT_EQ(GetWindowLongPtrW(c, 8), 0x1122334455667788);
  EXPECT_EQ(GetWindowLongPtrW(c, 0), 0);
  // Zero is also a valid stored value, so only the last error tells a failed read from an empty
  // slot; it is cleared first to keep an older error from passing the check.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(c, 12), 0);  // 12 + 8 is past the 16 extra bytes
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  EXPECT_EQ(wait, LoadCursorW(nullptr, IDC_WAIT));
  SetClassLongPtrW(c, GCLP_HCURSOR, LONG_PTR(wait));
  EXPECT_EQ(HCURSOR(GetClassLongPtrW(w, GCLP_HCURSOR)), wait);  // class data is shared
  EXPECT_EQ(CursorName(wait), u"wait");
  // Takes the wait cursor off the class again, since all its windows would share it.
  SetClassLongPtrW(c, GCLP_HCURSOR, 0);

  WNDCLASSEXW ex{sizeof ex, CS_GLOBALCLASS, LoggingProc,     8,      0, nullptr, nullptr, nullptr,
                 nullptr,   nullptr,        u"QvClassBytes", nullptr};
  ASSERT_TRUE(RegisterClassExW(&ex));
  HWND g = Make("G", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, 0, u"QvClassBytes");
  // The class has 8 extra bytes, and this writes the upper four. On a little-endian machine the
  // 8-byte read at offset 0 then gives 77 shifted up by 32 bits. Offset 6 fails below because 6 +
  // 4 is past the 8 bytes.
  EXPECT_EQ(SetClassLongW(g, 4, 77), 0u);
  EXPECT_EQ(GetClassLongW(g, 4), 77u);
  EXPECT_EQ(GetClassLongPtrW(g, 0), ULONG_PTR(77) << 32);
  SetLastError(0);
  EXPECT_EQ(GetClassLongW(g, 6), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  EXPECT_FALSE(UnregisterClassW(u"QvClassBytes", nullptr));  // it still has a window
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(g);
  EXPECT_TRUE(UnregisterClassW(u"QvClassBytes", nullptr));
}

// Answers WM_USER with 1, where ApplicationProc answers 2, so one send tells which of two classes
// with the same name a window was made from.
LRESULT CALLBACK SystemProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER ? 1 : DefWindowProcW(h, m, w, l);
}

LRESULT CALLBACK ApplicationProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER ? 2 : DefWindowProcW(h, m, w, l);
}

TEST_F(UserTest, ApplicationClassesSupersedeSystemClasses) {
  WNDCLASSEXW sys{sizeof sys, 0,       SystemProc,     0,      0, nullptr, nullptr, nullptr,
                  nullptr,    nullptr, u"QvSysStatic", nullptr};
  // The system class can't be unregistered, as the last check shows, so the static keeps a
  // repeated run of this test in the same process from registering it again.
  static bool registered = RegisterSystemClass(sys) != 0;  // once per process, as the layer does
  ASSERT_TRUE(registered);
  // Makes a window of the named class, asks it and destroys it at once. A window left alive would
  // make the UnregisterClassW below fail.
  auto answer = [](LPCWSTR cls) {
    HWND h = CreateWindowExW(0, cls, u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    LRESULT r = SendMessageW(h, WM_USER, 0, 0);
    DestroyWindow(h);
    return r;
  };
  EXPECT_EQ(answer(u"qvsysstatic"), 1);
  WNDCLASSW app{};
  app.lpfnWndProc = ApplicationProc;
  app.lpszClassName = u"QvSysStatic";
  ASSERT_TRUE(RegisterClassW(&app));
  EXPECT_EQ(answer(u"QvSysStatic"), 2);
  // The first removal takes the application's class and uncovers the system class of the same
  // name, which answers 1 again.
  EXPECT_TRUE(UnregisterClassW(u"QvSysStatic", nullptr));
  EXPECT_EQ(answer(u"QvSysStatic"), 1);
  EXPECT_FALSE(UnregisterClassW(u"QvSysStatic", nullptr));  // the layer's own stays
}

TEST_F(UserTest, PropertiesIgnoreCaseAndAtoms) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  EXPECT_TRUE(SetPropW(w, u"RTC_WindowID", HANDLE(uintptr_t(0xCA9))));
  EXPECT_EQ(GetPropW(w, u"rtc_windowid"), HANDLE(uintptr_t(0xCA9)));
  // A string and its global atom name the same property, so a value set under the string is found
  // through the atom. The atom's reference is given back at the end.
  ATOM atom = GlobalAddAtomW(u"RTC_WindowID");
  EXPECT_EQ(GetPropW(w, MAKEINTATOM(atom)), HANDLE(uintptr_t(0xCA9)));
  EXPECT_EQ(GetPropW(w, u"LOPARAM"), nullptr);
  EXPECT_EQ(RemovePropW(w, u"RTC_WINDOWID"), HANDLE(uintptr_t(0xCA9)));
  EXPECT_EQ(GetPropW(w, u"RTC_WindowID"), nullptr);
  GlobalDeleteAtom(atom);
}

TEST_F(UserTest, SendsAreReentrantAndAnswerThroughTheCaller) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  Lines().clear();
  On(w, WM_USER + 1, [](WPARAM wp, LPARAM, bool& handled) {
    handled = true;
    return LRESULT(wp * 10);
  });
  // The outer handler sends to its own window before it has answered. For wParam 4 the inner send
  // gets 5 and answers 50, and the outer one adds 1, making 51.
  On(w, WM_USER, [w](WPARAM wp, LPARAM, bool& handled) {
    handled = true;
    return SendMessageW(w, WM_USER + 1, wp + 1, 0) + 1;  // back into the same window
  });
  EXPECT_EQ(SendMessageW(w, WM_USER, 4, 0), 51);
  EXPECT_EQ(SendMessageW(HWND(uintptr_t(0x7777770)), WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserTest, PostedMessagesWaitWhileSentOnesRunAtOnce) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  Lines().clear();
  PostMessageW(w, WM_USER, 1, 0);
  PostMessageW(w, WM_COMMAND, 2, 0);
  // A sent message goes straight to the window procedure, so TIMER is logged before the two posts
  // that came first; those wait for Pump and then run in the order they were posted.
  SendMessageW(w, WM_TIMER, 3, 0);
  EXPECT_EQ(Lines(), (Strings{"W:TIMER"}));
  Pump();
  EXPECT_EQ(Lines(), (Strings{"W:TIMER", "W:USER", "W:COMMAND"}));
}

TEST_F(UserTest, PeekFiltersByWindowAndRange) {
  HWND a = Make("A", WS_OVERLAPPED, 0, 0, 10, 10);
  HWND b = Make("B", WS_OVERLAPPED, 0, 0, 10, 10);
  HWND child = Make("AC", WS_CHILD, 0, 0, 5, 5, a);
  PostMessageW(a, WM_USER + 5, 0, 0);
  PostMessageW(b, WM_USER + 1, 0, 0);
  PostMessageW(child, WM_KEYDOWN, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 0, 0);
  MSG m;
  // a window filter takes its children's messages too
  ASSERT_TRUE(PeekMessageW(&m, a, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, child);
  // The range runs from WM_USER to WM_USER + 2, so A's earlier WM_USER + 5 is passed over and B's
  // message is taken. B then has nothing left, and the thread message still queued doesn't match a
  // window filter.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_FALSE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
  // A filter of -1 takes only messages without a window, here the thread message, though two
  // window messages are ahead of it. Those two then come out in posting order, the key message
  // included because the first peek left it in the queue.
  ASSERT_TRUE(PeekMessageW(&m, HWND(LONG_PTR(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER + 9));
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER + 5));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // a destroyed window's messages leave the queue with it
  PostMessageW(b, WM_USER, 0, 0);
  DestroyWindow(b);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserTest, AnotherThreadsPostWakesTheWaitingLoop) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  Lines().clear();
  std::thread poster([w] {
    PostMessageW(w, WM_USER, 7, 0);
    PostMessageW(HWND(uintptr_t(0x7777770)), WM_USER, 0, 0);  // no such window: refused
  });
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  // The join comes before the last peek, so the post to the missing window has been tried by then
  // and an empty queue proves that it left nothing.
  poster.join();
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.wParam, WPARAM(7));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

// Windows of several threads made, changed and destroyed while the other threads read them: a
// read answers for the whole window or for none, and only a window's own thread destroys it.
// The tsan label runs this under ThreadSanitizer, which sees a read of a window being freed.
struct Census {
  // The number of windows for which ReadOthers saw an impossible answer. Each thread has a Census
  // of its own and adds this to the shared total when its rounds are over.
  std::atomic<int> faults{0};
  HWND skip = nullptr;  // the reading thread's own window
};

// EnumWindows calls this for each top-level window, and a window may go away between any two calls
// here. A zero, null or failed answer is therefore accepted, and only a value no such window ever
// had is a fault. Returning TRUE keeps the enumeration going.
BOOL CALLBACK ReadOthers(HWND hwnd, LPARAM param) {
  Census& census = *reinterpret_cast<Census*>(param);
  if (hwnd == census.skip) return TRUE;
  bool fault = false;
  LONG_PTR owner = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  // User data is 0 until set, then the thread's number 1 to 4, then that number plus kThreads, so
  // 5 to 8. The limit of 8 has to follow kThreads if that changes.
  fault |= owner < 0 || owner > 8;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  fault |= style && !(style & WS_CAPTION);
  fault |= GetAncestor(hwnd, GA_PARENT) == hwnd;
  IsWindowVisible(hwnd);
  // Windows keep their 20 by 20 pixels wherever their threads move them.
  RECT box{}, client{};
  POINT origin{};
  fault |= GetWindowRect(hwnd, &box) && (box.right - box.left != 20 || box.bottom - box.top != 20);
  fault |= GetClientRect(hwnd, &client) && (client.right > 20 || client.bottom > 20);
  // The x position is the round number, so it runs from 0 to 59 and is not negative.
  fault |= ClientToScreen(hwnd, &origin) && origin.x < 0;
  // Each answer is the window's or, once it is gone, none.
  if (HWND child = GetWindow(hwnd, GW_CHILD)) {
    HWND parent = GetParent(child), up = HWND(GetWindowLongPtrW(child, GWLP_HWNDPARENT));
    int id = GetDlgCtrlID(child);
    fault |= (parent && parent != hwnd) || (up && up != hwnd) || (id && id != 7);
  }
  // Another thread's window is not this thread's to destroy, whether it still exists or not.
  fault |= GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId() && DestroyWindow(hwnd);
  if (fault) ++census.faults;
  return TRUE;
}

TEST_F(UserTest, WindowsOfSeveralThreadsReadWhileTheyComeAndGo) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"QvThreaded";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND mine = CreateWindowExW(0, u"QvThreaded", u"", WS_OVERLAPPED, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  // A window can be destroyed only by the thread that made it: here the call fails with
  // ERROR_ACCESS_DENIED and leaves the window whole, and the same call on the main thread then
  // succeeds.
  std::thread([mine] {
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(mine));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  }).join();
  EXPECT_TRUE(IsWindow(mine));
  EXPECT_TRUE(DestroyWindow(mine));

  constexpr int kThreads = 4, kRounds = 60;
  std::atomic<int> faults{0};
  // Each round makes a window with a child, changes it between two enumerations and destroys it,
  // while the other threads do the same. The sizes, the child's id 7 and the user data must stay
  // within what ReadOthers accepts.
  auto run = [&](int thread) {
    Census census;
    for (int round = 0; round < kRounds; ++round) {
      HWND top = CreateWindowExW(0, u"QvThreaded", u"", WS_POPUP | WS_CAPTION, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                                 nullptr);
      HWND child = CreateWindowExW(0, u"QvThreaded", u"", WS_CHILD, 0, 0, 5, 5, top, HMENU(7), nullptr, nullptr);
      if (!top || !child) ++faults;
      census.skip = top;
      SetWindowLongPtrW(top, GWLP_USERDATA, thread);
      EnumWindows(ReadOthers, LPARAM(&census));
      SetWindowLongPtrW(top, GWLP_USERDATA, thread + kThreads);
      // Writes the id the child already has, so other threads meet a write while they read yet
      // must still see 7.
      SetWindowLongPtrW(child, GWLP_ID, 7);
      SetWindowPos(top, nullptr, round, thread, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      EnumWindows(ReadOthers, LPARAM(&census));
      ShowWindow(top, SW_HIDE);
      // Destroying the parent must take its child along, so a child handle that still answers
      // counts as a fault too.
      if (!DestroyWindow(top) || IsWindow(child)) ++faults;
    }
    faults += census.faults;
  };
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) threads.emplace_back(run, t);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  UnregisterClassW(u"QvThreaded", nullptr);
}

// A gone window's handle fails with ERROR_INVALID_WINDOW_HANDLE wherever it is used.
void ExpectGone(HWND hwnd) {
  EXPECT_FALSE(IsWindow(hwnd));
  // Zero could also be a real answer for either call, so the error is cleared before each one and
  // checked after it.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

// Windows come and go in a long mixed order, so that live ones share table slots with new and
// gone ones: each live handle still finds its own window, each gone one none, and no handle
// comes back.
TEST_F(UserTest, LookUpsFollowWindowsThatComeAndGo) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"QvChurn";
  ASSERT_TRUE(RegisterClassW(&wc));
  // Pairs each live handle with the step that made it, also stored as the window's user data, so a
  // look-up that lands on another window shows a different number.
  std::vector<std::pair<HWND, LONG_PTR>> live;
  std::set<HWND> seen;
  // The fixed seed gives the same order of creations and destructions on every run, so a failure
  // can be repeated. The arithmetic wraps at 32 bits, and the choices below use the higher bits
  // because the low bits of such a generator repeat quickly.
  uint32_t random = 12345;
  for (LONG_PTR step = 0; step < 3000 && !HasFailure(); ++step) {
    random = random * 1103515245 + 12345;
    // About two steps in three create and the others destroy. Below 20 windows a step creates in
    // any case, so live is not empty when the victim's index is taken modulo its size; above 80 it
    // destroys as well, so no step ends with more than 80.
    if (live.size() < 20 || (random >> 16) % 3) {
      HWND w = CreateWindowExW(0, u"QvChurn", u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(w);
      // The set keeps every handle handed out, destroyed ones too, so the insertion fails the test
      // as soon as one comes back.
      EXPECT_TRUE(seen.insert(w).second);
      SetWindowLongPtrW(w, GWLP_USERDATA, step);
      live.emplace_back(w, step);
    }
    if (live.size() > 80 || !((random >> 16) % 3)) {
      size_t victim = (random >> 8) % live.size();
      HWND w = live[victim].first;
      EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), live[victim].second);  // a look-up just before
      EXPECT_TRUE(DestroyWindow(w));
      live.erase(live.begin() + ptrdiff_t(victim));
      ExpectGone(w);
    }
    for (auto [w, tag] : live) EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), tag);
  }
  for (auto [w, tag] : live) DestroyWindow(w);
  UnregisterClassW(u"QvChurn", nullptr);
}

LRESULT CALLBACK AnswerUser(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER ? 42 : DefWindowProcW(hwnd, m, w, l);
}

// Another thread's look-ups of a window also end with it: when its own thread destroys it, and
// when the thread of its parent destroys the parent and with it the child. A procedure another
// thread sets is the one that answers both threads' sends.
TEST_F(UserTest, AnotherThreadsLookUpsEndWithTheWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"QvAcross";
  ASSERT_TRUE(RegisterClassW(&wc));
  auto make = [](HWND parent) {
    return CreateWindowExW(0, u"QvAcross", u"", parent ? WS_CHILD : WS_POPUP, 0, 0, 5, 5, parent, nullptr, nullptr,
                           nullptr);
  };
  HWND mine = make(nullptr), parent = make(nullptr);
  SetWindowLongPtrW(mine, GWLP_USERDATA, 1);
  EXPECT_EQ(SendMessageW(mine, WM_USER, 0, 0), 0);
  HWND theirs = nullptr;
  std::mutex m;
  std::condition_variable turn;
  // The two threads take turns by this counter. The other thread raises it to 1 once it has used
  // mine and made theirs; the main thread raises it to 2 once the windows are destroyed. Waiting
  // for an exact value works because neither side moves on before the other has seen its turn.
  int stage = 0;
  auto await = [&](int s) {
    std::unique_lock lock(m);
    turn.wait(lock, [&] { return stage == s; });
  };
  auto next = [&] {
    std::lock_guard lock(m);
    ++stage;
    turn.notify_all();
  };
  std::thread other([&] {
    EXPECT_EQ(GetWindowLongPtrW(mine, GWLP_USERDATA), 1);
    // The main thread owns this window but is waiting for stage 1 and pumps no messages, so the
    // send has to be answered without its help.
    EXPECT_EQ(SendMessageW(mine, WM_USER, 0, 0), 0);
    SetWindowLongPtrW(mine, GWLP_WNDPROC, LONG_PTR(AnswerUser));
    EXPECT_EQ(SendMessageW(mine, WM_USER, 0, 0), 42);
    // Written before next() and read by the main thread only after await(1), so the mutex orders
    // the two accesses. The window belongs to this thread while its parent belongs to the main
    // one.
    theirs = make(parent);
    SetWindowLongPtrW(theirs, GWLP_USERDATA, 2);
    EXPECT_EQ(GetWindowLongPtrW(theirs, GWLP_USERDATA), 2);
    next();
    await(2);
    ExpectGone(mine);
    ExpectGone(theirs);
  });
  await(1);
  EXPECT_EQ(SendMessageW(mine, WM_USER, 0, 0), 42);
  EXPECT_EQ(GetWindowLongPtrW(theirs, GWLP_USERDATA), 2);
  EXPECT_TRUE(DestroyWindow(mine));
  // This also destroys theirs, a window of the other thread, while that thread waits for stage 2.
  // Both threads then check that its handle is gone.
  EXPECT_TRUE(DestroyWindow(parent));
  ExpectGone(theirs);
  next();
  other.join();
  UnregisterClassW(u"QvAcross", nullptr);
}

TEST_F(UserTest, QuitEndsTheMessageLoop) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  Lines().clear();
  PostMessageW(w, WM_USER, 0, 0);
  PostQuitMessage(3);
  MSG m;
  int dispatched = 0;
  // GetMessageW returns 0 for WM_QUIT but still fills in m, so the loop dispatches the one posted
  // message and the exit code 3 can be read from wParam afterwards.
  while (GetMessageW(&m, nullptr, 0, 0)) {
    DispatchMessageW(&m);
    ++dispatched;
  }
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, WPARAM(3));
}

LRESULT CALLBACK FirstSubclass(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SecondSubclass(HWND, UINT, WPARAM, LPARAM);
// The procedure each subclass replaced, as returned by SetWindowLongPtrW. The subclasses pass
// every message on to it, so these must be set before the window gets its next message.
WNDPROC firstPrevious, secondPrevious;

LRESULT CALLBACK FirstSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) return CallWindowProcW(firstPrevious, h, m, w, l) + 10;
  return CallWindowProcW(firstPrevious, h, m, w, l);
}

LRESULT CALLBACK SecondSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) return CallWindowProcW(secondPrevious, h, m, w, l) * 2;
  return CallWindowProcW(secondPrevious, h, m, w, l);
}

TEST_F(UserTest, SubclassChainsCallOnThroughCallWindowProc) {
  HWND w = Make("W", WS_OVERLAPPED, 0, 0, 10, 10);
  On(w, WM_USER, [](WPARAM, LPARAM, bool& handled) {
    handled = true;
    return LRESULT(1);
  });
  firstPrevious = WNDPROC(SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(FirstSubclass)));
  secondPrevious = WNDPROC(SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(SecondSubclass)));
  EXPECT_EQ(firstPrevious, LoggingProc);
  EXPECT_EQ(secondPrevious, FirstSubclass);
  // Adding and doubling don't commute, so the answer proves the order: the last one hooked runs
  // outermost and gives (1 + 10) * 2 = 22, where the reverse nesting would give 1 * 2 + 10 = 12.
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), (1 + 10) * 2);
  // unhook the outer one: the inner one still runs
  SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(secondPrevious));
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 11);
}

TEST_F(UserTest, DefaultsForTextCloseAndControlColours) {
  HWND w = CreateWindowExW(0, u"QvLogging", u"Title", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  Name(w, "W");
  WCHAR buffer[4];
  EXPECT_EQ(GetWindowTextLengthW(w), 5);
  // The buffer's size counts the terminator, so four places hold three letters of Title and the
  // answer is the number copied, 3.
  EXPECT_EQ(GetWindowTextW(w, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Tit");
  EXPECT_TRUE(SetWindowTextW(w, u"New"));
  EXPECT_EQ(GetWindowTextLengthW(w), 3);
  EXPECT_EQ(SendMessageW(w, WM_GETDLGCODE, 0, 0), 0);
  EXPECT_EQ(HBRUSH(SendMessageW(w, WM_CTLCOLOREDIT, 0, 0)), GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(HBRUSH(SendMessageW(w, WM_CTLCOLORSTATIC, 0, 0)), GetSysColorBrush(COLOR_3DFACE));
  // The default answer to WM_CLOSE is to destroy the window, which is why the test needs no
  // DestroyWindow.
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(UserTest, FrameChangeAddsAndRemovesScrollBars) {
  HWND w = Make("W", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100, 80, Make("P", WS_OVERLAPPED, 0, 0, 300, 300));
  RECT r;
  GetClientRect(w, &r);
  // The window is 100 by 80 with a one-pixel border on each side, leaving a client area of 98 by
  // 78.
  EXPECT_EQ(r.right, 98);
  SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) | WS_VSCROLL | WS_HSCROLL);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 98);  // not until SWP_FRAMECHANGED
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 98 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(r.bottom, 78 - GetSystemMetrics(SM_CYHSCROLL));
  SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) & ~LONG_PTR(0x00B00000));
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 100);
  RECT adjusted{0, 0, 100, 50};
  AdjustWindowRectEx(&adjusted, WS_CAPTION, FALSE, WS_EX_CLIENTEDGE);
  // The rectangle given is the wanted client area, and it grows outwards to the window's, so the
  // left edge goes below zero by the caption frame plus the client edge.
  EXPECT_EQ(adjusted.left, -GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXEDGE));
}

TEST_F(UserTest, SizingFramesKeepTheTrackingSizes) {
  TheLog().pending = "F";
  // Sets the limits itself and passes everything else to LoggingProc. The system asks for them
  // during creation, sizing and maximizing, so all three are bound by the same numbers.
  auto limits = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_GETMINMAXINFO) {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
      mmi->ptMinTrackSize = POINT{200, 150};
      mmi->ptMaxSize = POINT{800, 600};
      mmi->ptMaxPosition = POINT{10, 20};
      return 0;
    }
    return LoggingProc(h, m, w, l);
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = limits;
  wc.lpszClassName = u"QvLimits";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND f =
      CreateWindowExW(0, u"QvLimits", u"", WS_POPUP | WS_THICKFRAME, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  Name(f, "F");
  RECT r;
  GetWindowRect(f, &r);
  EXPECT_EQ(r.right - r.left, 200);
  // Each dimension is limited on its own: the width of 100 is raised to the minimum of 200, while
  // 400 is above the minimum of 150 and stays.
  MoveWindow(f, 0, 0, 100, 400, FALSE);
  GetWindowRect(f, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 400);
  // The maximized place comes from the answer to WM_GETMINMAXINFO: left 10 plus a width of 800
  // gives right 810. Restoring returns to the rectangle from before, whose bottom was 400.
  ShowWindow(f, SW_MAXIMIZE);
  GetWindowRect(f, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 810);
  EXPECT_TRUE(IsZoomed(f));
  ShowWindow(f, SW_RESTORE);
  GetWindowRect(f, &r);
  EXPECT_EQ(r.bottom, 400);
  DestroyWindow(f);
  UnregisterClassW(u"QvLimits", nullptr);
}

TEST_F(UserTest, MoveAndSizeMessagesAndMapping) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, p);
  Quiet({WM_NCCALCSIZE, WM_ERASEBKGND, WM_PAINT});
  Lines().clear();
  // Both the position (x from 10 to 15) and the size (height from 40 to 45) change, so MOVE and
  // SIZE both follow. The deferred change at the end alters only the width and logs no MOVE.
  MoveWindow(c, 15, 20, 30, 45, TRUE);
  EXPECT_EQ(Lines(), (Strings{"C:POSCHANGING", "C:POSCHANGED", "C:MOVE", "C:SIZE"}));
  POINT pt{1, 2};
  ClientToScreen(c, &pt);
  EXPECT_EQ(pt.x, 100 + 15 + 1);
  EXPECT_EQ(pt.y, 50 + 20 + 2);
  // The child now covers 115 to 144 by 70 to 114 on the screen, so 120,75 hits it, while 300,200
  // is outside it but still within the parent.
  EXPECT_EQ(WindowFromPoint(POINT{120, 75}), c);
  EXPECT_EQ(WindowFromPoint(POINT{300, 200}), p);
  Lines().clear();
  HDWP batch = BeginDeferWindowPos(1);
  // The batch handle returned here replaces the one passed in, as DeferWindowPos may move the
  // batch to a new one, and the change is applied by EndDeferWindowPos.
  batch = DeferWindowPos(batch, c, nullptr, 0, 0, 50, 45, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(EndDeferWindowPos(batch));
  EXPECT_EQ(Lines(), (Strings{"C:POSCHANGING", "C:POSCHANGED", "C:SIZE"}));
}

}  // namespace
}  // namespace qv::user::testing
