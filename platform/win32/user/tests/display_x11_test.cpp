// Windows on an X display of the test's own (Xvfb): the X window shows the window's surface,
// and X input, resizing and closing come back as messages; the message loop waits on the X
// connection and the queue together.
#include <gtest/gtest.h>

#include "user/display.h"
#include "window_surface.h"
#include "win32/controls.h"
#include "win32/memory.h"
#include "win32/msgbox.h"
#include "win32/strings.h"
#include "win32/sync.h"
#include "win32/user.h"
#include "win32/user_test.h"
#include "win32/gdi.h"

#include "test_folders.h"
// after gtest: Xlib's macros (None, Bool) would clash with its names
#include "xvfb.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::test::Xvfb;

// A 2x1 DIB, 24 bits: a red and a blue pixel (rows padded to 4 bytes).
std::string TinyDib() {
  // The row holds 2 x 3 = 6 bytes of pixels, padded to 8, which is also the image size in the
  // header. Pixels are stored blue, green, red, so 00 00 FF is the red one and FF 00 00 the blue.
  // The length 8 is given explicitly because the data starts with a zero byte, at which a plain
  // literal would end.
  BITMAPINFOHEADER h{sizeof h, 2, 1, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
  std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
  return dib + std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8);
}

// Copies the bytes into movable global memory, the kind SetClipboardData takes. The block is
// unlocked before it is returned; once it is on the clipboard it belongs to the clipboard, so
// callers do not free it.
HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// What Proc has received since the case began. Proc runs on the thread that created the window,
// the same one that pumps and checks, so the fields need no lock. SetUp replaces the whole object
// before it creates the window.
struct Seen {
  std::vector<UINT> messages;
  std::u16string chars;
  std::vector<POINT> clicks;  // client coordinates of WM_LBUTTONDOWN
  int doubleClicks = 0;
  bool shiftAtB = false;
  SIZE size{};
};
Seen seen;

// Logs the message before handling it, so the log also holds those answered here without the
// default procedure. Closing runs as a chain: WM_CLOSE destroys the window, WM_DESTROY posts
// WM_QUIT with code 7, and a GetMessageW loop ends on it.
LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.messages.push_back(message);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // The pixel test probes (20, 20), which lies inside this rectangle, so its place and colour
      // must stay in step with that test.
      RECT r{10, 10, 60, 40};
      HBRUSH red = CreateSolidBrush(RGB(200, 20, 30));
      FillRect(dc, &r, red);
      DeleteObject(red);
      TextOutW(dc, 70, 12, u"Quivane", 7);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CHAR:
      seen.chars += char16_t(wParam);
      // GetKeyState gives the state as of the message being handled, not the live keyboard, so
      // Shift counts as down here even if it has been released since. The high bit marks a held
      // key, which makes the value negative.
      if (wParam == 'B') seen.shiftAtB = GetKeyState(VK_SHIFT) < 0;
      return 0;
    case WM_LBUTTONDOWN: seen.clicks.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONDBLCLK: seen.doubleClicks++; return 0;
    case WM_SIZE: seen.size = SIZE{LOWORD(lParam), HIWORD(lParam)}; return 0;
    case WM_RENDERFORMAT:
      // The clipboard asks for a format that was offered with a null handle. The answer goes in
      // without OpenClipboard, as the requester has it open. The RTF text has 15 characters; the
      // length 16 takes in its terminating zero, which other programs are not to receive.
      SetClipboardData(UINT(wParam), BlockOf(wParam == CF_DIB ? TinyDib() : std::string("{\\rtf1 delayed}", 16)));
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(7); return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Runs the loop as an application does until done() holds or the time passes.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds time = std::chrono::seconds(10)) {
  // The condition is tested before the time, so one that already holds succeeds without pumping.
  // Each round empties the queue and then sleeps 5 ms. A condition that is never true turns this
  // into running the loop for a fixed time, as Settle does.
  auto until = std::chrono::steady_clock::now() + time;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG m;
    // PM_REMOVE takes WM_QUIT out too, and the loop goes on after it. A quit message left by the
    // window that the previous case destroyed is thus used up here and cannot end a later
    // GetMessageW loop.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One server for the cases a process runs: the layer opens its display once.
class DisplayX11 : public ::testing::Test {
 protected:
  // The variables are set before SetUp creates the first window, since the display is chosen when
  // the layer opens it. If the server does not start, server_ stays null and SetUp skips the
  // cases.
  static void SetUpTestSuite() {
    server_ = Xvfb::Start();
    if (!server_) return;
    setenv("DISPLAY", server_->Name().c_str(), 1);
    setenv("QV_Display", "x11", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");  // the keyboard's compose sequences, as a user's locale has them
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    x_ = server_.get();
    if (!x_) GTEST_SKIP() << "no Xvfb on this machine";
    // Cleared before the window exists, so the messages of its creation belong to this case's log.
    seen = Seen{};
    qv::user::ResetClipboard();
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"X11Test";
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    // The class is not unregistered between cases, so from the second case on it already exists;
    // the result is therefore not checked.
    RegisterClassW(&wc);
    // 300 x 200 is the outer size. The client area, which the X window covers, is smaller by the
    // frame and caption.
    hwnd_ = CreateWindowExW(0, u"X11Test", u"Fenêtre X", WS_OVERLAPPEDWINDOW, 40, 30, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(hwnd_);
    ASSERT_TRUE(qv::user::DisplayOpen());
    ShowWindow(hwnd_, SW_SHOW);
    // Paints at once instead of waiting for the loop, so the surface has its content before a case
    // looks at it.
    UpdateWindow(hwnd_);
  }
  void TearDown() override {
    // Also runs after a skipped SetUp, where hwnd_ is still null, and after cases that closed the
    // window themselves. Destroying it here posts WM_QUIT, which the next case's first pumping
    // removes.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

  // The X window, once it is mapped and the queue has taken its first events.
  ::Window XWindow() {
    ::Window w = x_->WaitForWindow("Fenêtre X");
    // Taking the first events here keeps map, expose and focus events out of what the case
    // measures. If the window never appeared the result is 0, which callers assert on.
    Settle();
    return w;
  }
  static void Settle() {
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  }

  // Shared by the cases of the suite; x_ is a borrowed pointer to it and must not be used after
  // TearDownTestSuite.
  static inline std::unique_ptr<Xvfb> server_;
  Xvfb* x_ = nullptr;
  HWND hwnd_ = nullptr;
};

// Letters give the same key in either case: XK_a gives 'A' and XK_Z gives 'Z'. Left and right
// modifiers fold into the general key, as XK_Shift_R does into VK_SHIFT. XK_eacute has no key of
// its own and gives 0.
TEST(DisplayKeys, KeysymsGiveTheirVirtualKeys) {
  const std::pair<unsigned long, BYTE> cases[] = {{XK_a, 'A'},
                                                  {XK_Z, 'Z'},
                                                  {XK_7, '7'},
                                                  {XK_F5, VK_F5},
                                                  {XK_KP_3, VK_NUMPAD0 + 3},
                                                  {XK_Return, VK_RETURN},
                                                  {XK_BackSpace, VK_BACK},
                                                  {XK_Left, VK_LEFT},
                                                  {XK_Shift_R, VK_SHIFT},
                                                  {XK_Control_L, VK_CONTROL},
                                                  {XK_Alt_L, VK_MENU},
                                                  {XK_comma, VK_OEM_COMMA},
                                                  {XK_dead_acute, VK_OEM_7},
                                                  {XK_ISO_Left_Tab, VK_TAB},
                                                  {XK_eacute, 0}};
  for (auto [sym, vk] : cases) EXPECT_EQ(qv::user::VirtualKeyOfKeysym(sym), vk) << std::hex << sym;
}

TEST_F(DisplayX11, TheXWindowShowsTheClientAreaPixelForPixel) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  RECT client;
  GetClientRect(hwnd_, &client);
  int x, y, width, height;
  // The X window has no frame of its own, so its place and size on the screen must equal those of
  // the client area, not those of the whole window.
  x_->Geometry(w, x, y, width, height);
  EXPECT_EQ(width, client.right);
  EXPECT_EQ(height, client.bottom);
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  EXPECT_EQ(x, origin.x);
  EXPECT_EQ(y, origin.y);
  // the client area in the window's surface
  RECT window;
  GetWindowRect(hwnd_, &window);
  // The surface holds the whole window with its frame, so the client area starts at its screen
  // origin less the window's top left corner.
  RECT area{origin.x - window.left, origin.y - window.top, origin.x - window.left + width,
            origin.y - window.top + height};
  std::vector<uint32_t> surface;
  ASSERT_TRUE(qv::gdi::CopyWindowPixels(hwnd_, area, surface));
  // Index 20 * width + 20 is the pixel (20, 20), inside the red rectangle from WM_PAINT; 200, 20,
  // 30 is C8 14 1E in hexadecimal. Without this check, two equally blank images would pass the
  // comparison below.
  EXPECT_EQ(surface[size_t(20) * width + 20], 0xC8141Eu);
  EXPECT_EQ(x_->Capture(w, 0, 0, width, height), surface);
  // a later drawing outside WM_PAINT shows once the queue is idle
  HDC dc = GetDC(hwnd_);
  RECT blue{100, 100, 130, 120};
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &blue, brush);
  DeleteObject(brush);
  ReleaseDC(hwnd_, dc);
  Settle();
  // (110, 110) lies inside the rectangle from (100, 100) to (130, 120). Captured pixels are
  // 0xRRGGBB, so blue is 0x0000FF here, although RGB(0, 0, 255) keeps blue in its high byte.
  EXPECT_EQ(x_->Capture(w, 110, 110, 1, 1), std::vector<uint32_t>{0x0000FF});
}

// Changes just the minimum and leaves the other members as they came. 250 x 180 is an outer size,
// frame included.
LRESULT CALLBACK MinimumProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO) {
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{250, 180};
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(DisplayX11, PopupsBypassTheWindowManagerAndFramedWindowsGiveTheirMinimumSize) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MinimumProc;
  wc.lpszClassName = u"X11Minimum";
  RegisterClassW(&wc);
  HWND framed = CreateWindowExW(0, u"X11Minimum", u"Framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
  HWND popup = CreateWindowExW(0, u"X11Minimum", u"Popup", WS_POPUP | WS_VISIBLE, 10, 10, 50, 40, hwnd_, nullptr,
                               nullptr, nullptr);
  ::Window f = x_->WaitForWindow("Framed"), p = x_->WaitForWindow("Popup");
  ASSERT_TRUE(f && p);
  // Lets the loop finish with both new windows before their attributes and hints are read over the
  // test's own connection.
  Settle();
  XWindowAttributes a;
  XGetWindowAttributes(x_->Client(), p, &a);
  // An override-redirect window is mapped without asking the window manager, which therefore gives
  // it no frame and no place of its own choosing.
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.width, 50);  // the whole window: no frame of its own
  XGetWindowAttributes(x_->Client(), f, &a);
  EXPECT_FALSE(a.override_redirect);
  XSizeHints hints{};
  long supplied;
  ASSERT_TRUE(XGetWMNormalHints(x_->Client(), f, &hints, &supplied));
  RECT window, client;
  GetWindowRect(framed, &window);
  GetClientRect(framed, &client);
  // the window's minimum less its frame, which the window manager draws
  EXPECT_EQ(hints.min_width, 250 - (window.right - window.left - client.right));
  EXPECT_EQ(hints.min_height, 180 - (window.bottom - window.top - client.bottom));
  DestroyWindow(popup);
  DestroyWindow(framed);
}

TEST_F(DisplayX11, ThePointerTakesTheCursorOfTheWindowUnderIt) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"X11Text";
  // The text window gets its cursor through its class, and DefWindowProcW sets it on WM_SETCURSOR.
  // No procedure of the test chooses a cursor.
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  RegisterClassW(&wc);
  HWND text = CreateWindowExW(0, u"X11Text", u"Text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 300, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
  ::Window t = x_->WaitForWindow("Text");
  ASSERT_TRUE(t);
  // Moves the pointer to the middle of the window, lets the loop answer the motion with a cursor,
  // and then reads the pointer's image from the server. Without the settling the image could still
  // be that of the window left behind.
  auto pointerOver = [&](::Window over) {
    int x, y, width, height;
    x_->Geometry(over, x, y, width, height);
    x_->MoveTo(x + width / 2, y + height / 2);
    Settle();
    return x_->PointerImage();
  };
  std::vector<uint32_t> ibeam = pointerOver(t);
  // Gives the first window a cursor unlike the I-beam, so the two images can be told apart.
  SetClassLongPtrW(hwnd_, GCLP_HCURSOR, LONG_PTR(LoadCursorW(nullptr, IDC_WAIT)));
  std::vector<uint32_t> wait = pointerOver(w);
  EXPECT_FALSE(ibeam.empty());
  EXPECT_NE(ibeam, wait);
  // Going back shows that the cursor is chosen anew on entering a window, not set just the first
  // time.
  EXPECT_EQ(pointerOver(t), ibeam);
  DestroyWindow(text);
}

TEST_F(DisplayX11, TitlesFollowTheWindowText) {
  ASSERT_TRUE(XWindow());
  // The dash and the umlaut lie outside ASCII, so the title is found only if it crosses from
  // UTF-16 intact.
  SetWindowTextW(hwnd_, u"Zweiter Titel – ü");
  EXPECT_TRUE(x_->WaitForWindow("Zweiter Titel – ü"));
}

TEST_F(DisplayX11, HidingUnmapsAndShowingMapsAgain) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  ShowWindow(hwnd_, SW_HIDE);
  // the server takes the other client's requests in its own time
  auto reaches = [&](int state) {
    return PumpUntil(
        [&] {
          XWindowAttributes a;
          return XGetWindowAttributes(x_->Client(), w, &a) && a.map_state == state;
        },
        std::chrono::seconds(2));
  };
  EXPECT_TRUE(reaches(IsUnmapped));
  ShowWindow(hwnd_, SW_SHOW);
  EXPECT_TRUE(reaches(IsViewable));
}

TEST_F(DisplayX11, ResizingTheXWindowSizesTheWindow) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  XResizeWindow(x_->Client(), w, 420, 250);
  // XResizeWindow merely fills the buffer of the test's connection; XSync sends it and waits until
  // the server has handled it. Without it the request could stay there while the loop waits.
  XSync(x_->Client(), False);
  // One WM_SIZE sets width and height together, so once the width is 420 the height can be checked
  // without waiting again. The X window is the client area, hence the client rectangle has exactly
  // the requested size.
  ASSERT_TRUE(PumpUntil([] { return seen.size.cx == 420; }));
  EXPECT_EQ(seen.size.cy, 250);
  RECT client;
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, 420);
  EXPECT_EQ(client.bottom, 250);
}

TEST_F(DisplayX11, TheCloseRequestBecomesWmClose) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  x_->Close(w);
  // The request passes through WM_CLOSE, DestroyWindow and WM_DESTROY to PostQuitMessage(7), so
  // the loop ends by itself with 7 in wParam. XWindow has pumped before, so the WM_QUIT seen here
  // is not an earlier case's.
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);  // waits on the X connection
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(DisplayX11, TypedKeysBecomeCharactersWithTheirKeyState) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  int x, y, width, height;
  x_->Geometry(w, x, y, width, height);
  // With the pointer inside the window, keys reach it even while the server's focus follows the
  // pointer.
  x_->MoveTo(x + 5, y + 5);
  x_->Type("aB c.");
  x_->Key("Return");
  // Six characters: a, B, space, c, the full stop, and the carriage return that the Return key
  // makes.
  ASSERT_TRUE(PumpUntil([] { return seen.chars.size() == 6; })) << std::string(seen.chars.begin(), seen.chars.end());
  EXPECT_EQ(seen.chars, u"aB c.\r");
  EXPECT_TRUE(seen.shiftAtB);
  // The release of Shift has arrived as well; a modifier left stuck would be negative here.
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // with Alt held a key is a system key, its character a WM_SYSCHAR
  seen.messages.clear();
  x_->Key("f", false, false, true);
  // WM_SYSCHAR is the last message to wait for: TranslateMessage makes it from the WM_SYSKEYDOWN
  // of F, so both key-down messages are already in the log when it arrives.
  ASSERT_TRUE(PumpUntil([] { return std::count(seen.messages.begin(), seen.messages.end(), WM_SYSCHAR) == 1; }));
  EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), WM_SYSKEYDOWN), 2);  // Alt, then F
  EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), WM_CHAR), 0);
}

TEST_F(DisplayX11, ADeadKeyAndALetterMakeOneAccentedCharacter) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  // a key of the layout made the acute dead key, as a European layout has one
  ::Display* d = x_->Client();
  int first, last, perCode;
  XDisplayKeycodes(d, &first, &last);
  // The table has perCode keysyms for each keycode from first on, so the row of a code starts at
  // (code - first) * perCode. Xlib allocates it, and XFree releases it once a code is found.
  KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &perCode);
  // Zero can stand for "none found" because X keycodes start at 8. The search runs downwards and
  // takes a code whose first keysym is empty, so no key in use is overwritten.
  int spare = 0;
  for (int code = last; code >= first && !spare; --code)
    if (map[(code - first) * perCode] == NoSymbol) spare = code;
  XFree(map);
  ASSERT_TRUE(spare);
  KeySym dead[] = {XK_dead_acute};
  XChangeKeyboardMapping(d, spare, 1, dead, 1);
  XSync(d, False);
  // The server tells its clients of the changed mapping with an event. The loop must read it
  // before the key is pressed, or the key would still be looked up in the old layout.
  Settle();
  int x, y, width, height;
  x_->Geometry(w, x, y, width, height);
  x_->MoveTo(x + 5, y + 5);
  x_->Key("dead_acute");
  x_->Type("e");
  ASSERT_TRUE(PumpUntil([] { return !seen.chars.empty(); }));
  // Waits on after the first character, so a stray accent or a plain e behind it would show in the
  // comparison.
  Settle();
  EXPECT_EQ(seen.chars, u"é");
}

TEST_F(DisplayX11, AnotherProgramTakingTheKeyboardDeactivatesAndGivingItBackActivates) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  ASSERT_EQ(GetActiveWindow(), hwnd_);
  ::Display* d = x_->Client();
  ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 600, 50, 50, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  // The window must be viewable before it gets the focus; the X server answers XSetInputFocus on
  // an unmapped window with an error.
  Settle();
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  // Losing the X focus to a foreign window leaves the thread with neither an active window nor a
  // focus window.
  EXPECT_TRUE(PumpUntil([] { return GetActiveWindow() == nullptr; }, std::chrono::seconds(3)));
  EXPECT_EQ(GetFocus(), nullptr);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  // Given back by the server alone, with no SetActiveWindow call, so the activation must come from
  // the focus event.
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == hwnd_; }, std::chrono::seconds(3)));
  XDestroyWindow(d, other);
  XSync(d, False);
}

TEST_F(DisplayX11, ClicksArriveInClientCoordinatesAndPairsAsDoubleClicks) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  int x, y, width, height;
  x_->Geometry(w, x, y, width, height);
  // The X window starts at the client origin, so 25 and 35 pixels from its corner must arrive as
  // (25, 35), wherever the window stands.
  x_->Click(x + 25, y + 35);
  ASSERT_TRUE(PumpUntil([] { return seen.clicks.size() == 1; }));
  EXPECT_EQ(seen.clicks[0].x, 25);
  EXPECT_EQ(seen.clicks[0].y, 35);
  // Waits past the double-click time, so the next press cannot pair with this one.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));
  // Of the two presses the first comes as WM_LBUTTONDOWN and the second as WM_LBUTTONDBLCLK, which
  // the class gets because of CS_DBLCLKS. With the single click before, that makes two entries in
  // clicks.
  x_->Click(x + 80, y + 60, 2);
  ASSERT_TRUE(PumpUntil([] { return seen.doubleClicks == 1; }));
  EXPECT_EQ(seen.clicks.size(), 2u);
}

TEST_F(DisplayX11, GetMessageWakesForPostsFromOtherThreadsAndForTimers) {
  ASSERT_TRUE(XWindow());
  DWORD me = GetCurrentThreadId();
  // The delay lets this thread reach GetMessageW and block first, so the post has to wake a wait
  // in progress.
  std::thread poster([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostThreadMessageW(me, WM_USER + 5, 0, 0);
  });
  MSG m;
  auto start = std::chrono::steady_clock::now();
  timespec cpuBefore, cpuAfter;
  // Counts the processor time of this thread alone. The post after 100 ms and the timer after 150
  // ms make about 0.25 s of waiting; a loop that polled without pause would use about that much
  // processor time, well above the limit of 0.1 s.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
  do GetMessageW(&m, nullptr, 0, 0);
  while (m.message != WM_USER + 5);
  poster.join();
  // Without a timer procedure the timer arrives as WM_TIMER, which the loop below looks for.
  SetTimer(hwnd_, 1, 150, nullptr);
  do GetMessageW(&m, nullptr, 0, 0);
  while (m.message != WM_TIMER);
  KillTimer(hwnd_, 1);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // the quarter of a second was spent waiting, not spinning
  double cpu = double(cpuAfter.tv_sec - cpuBefore.tv_sec) + 1e-9 * double(cpuAfter.tv_nsec - cpuBefore.tv_nsec);
  EXPECT_LT(cpu, 0.1);
}

// Ends the loop of the thread that owns the window: PostQuitMessage acts on the calling thread,
// and WM_DESTROY arrives on the owner's.
LRESULT CALLBACK OtherThreadProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(DisplayX11, AnotherThreadsWindowGetsItsEventsWhileThisThreadReadsTheConnection) {
  ASSERT_TRUE(XWindow());
  WNDCLASSW wc{};
  wc.lpfnWndProc = OtherThreadProc;
  wc.lpszClassName = u"X11OtherThread";
  RegisterClassW(&wc);
  std::atomic<bool> ended{false};
  // The window belongs to the thread that creates it, so its messages must be read here, whichever
  // thread took the X event from the connection.
  std::thread other([&] {
    HWND mine = CreateWindowExW(0, u"X11OtherThread", u"Other thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200,
                                100, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (IsWindow(mine) && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    ended = true;
  });
  ::Window w = x_->WaitForWindow("Other thread");
  ASSERT_TRUE(w);
  // this thread's loop reads the connection too, and may take the other window's close request
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  x_->Close(w);
  // Keeps this thread's loop running until the other one has ended. Joining straight away would
  // block this thread and leave out the case of two threads reading at once.
  EXPECT_TRUE(PumpUntil([&] { return ended.load(); }, std::chrono::seconds(5)));
  other.join();
}

TEST_F(DisplayX11, TheShownCaretBlinksWhileTheLoopWaits) {
  ::Window w = XWindow();
  ASSERT_TRUE(w);
  UINT blink = GetCaretBlinkTime();
  // A short blink time lets both phases appear well within three seconds. The old value is put
  // back at the end, as the setting is not the caret's own and would reach later cases.
  SetCaretBlinkTime(80);
  CreateCaret(hwnd_, nullptr, 2, 20);
  SetCaretPos(150, 120);
  ShowCaret(hwnd_);
  // The timer makes GetMessageW return about every 25 ms, roughly three times per 80 ms phase, so
  // the loop gets to sample the screen even when nothing else arrives.
  SetTimer(hwnd_, 2, 25, nullptr);
  bool on = false, off = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  MSG m;
  while (!(on && off) && std::chrono::steady_clock::now() < until && GetMessageW(&m, nullptr, 0, 0) > 0) {
    DispatchMessageW(&m);
    // The caret is 2 wide and 20 high at (150, 120), so (150, 125) is in its left column, on white
    // background that Proc does not paint over.
    uint32_t px = x_->Capture(w, 150, 125, 1, 1).at(0);
    on = on || px == 0x000000;  // the white background inverted
    off = off || px == 0xFFFFFF;
  }
  KillTimer(hwnd_, 2);
  DestroyCaret();
  SetCaretBlinkTime(blink);
  EXPECT_TRUE(on);
  EXPECT_TRUE(off);
}

// Ends the dialog with the command's identifier, so the result tells which key or button was used.
// True for WM_INITDIALOG lets the dialog manager set the first focus; false otherwise leaves the
// message to the default handling.
INT_PTR CALLBACK FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND) EndDialog(dialog, INT_PTR(LOWORD(wParam)));
  return message == WM_INITDIALOG;
}

TEST_F(DisplayX11, AModalDialogWaitsForThePersonOverItsDisabledOwner) {
  ::Window owner = XWindow();
  ASSERT_TRUE(owner);
  qv::dialogs::Template form(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 10, 10, 160, 60, u"Form",
                             8, u"Tahoma");
  form.Item(u"Button", u"OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 40, 40, 14);
  std::vector<BYTE> bytes = form.Bytes();
  bool ownerEnabled = true;
  ::Window transientFor = 0;
  // DialogBoxIndirectParamW keeps this thread until the dialog ends, so the key must come from
  // another one. What that thread stores is read after join, which orders the accesses.
  std::thread person([&] {
    ::Window dialog = x_->WaitForWindow("Form");
    // The transient-for hint names the owner's X window, which is how a window manager knows to
    // keep the dialog above it.
    XGetTransientForHint(x_->Client(), dialog, &transientFor);
    x_->WaitForFocus(dialog);  // the shown dialog takes the keyboard, its loop runs
    // Asked while the dialog is up, as the owner is enabled again by the time the call returns.
    ownerEnabled = IsWindowEnabled(hwnd_);
    x_->Key("Return");
  });
  INT_PTR result = DialogBoxIndirectParamW(nullptr, bytes.data(), hwnd_, FormProc, 0);
  person.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(transientFor, owner);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

// The person closes the dialog with a key, the pointer away from every window: the owner is
// active again and has the X keyboard, so the next key typed reaches it.
TEST_F(DisplayX11, AModalDialogClosedByAKeyGivesTheKeyboardBackToItsOwner) {
  ::Window owner = XWindow();
  ASSERT_TRUE(owner);
  // A pointer over the owner could bring it the key even without the X focus. Out here, the typed
  // k arrives only if the owner really has the keyboard.
  x_->MoveTo(1270, 1015);
  qv::dialogs::Template form(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 10, 10, 160, 60, u"Form",
                             8, u"Tahoma");
  form.Item(u"Button", u"OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 40, 40, 14);
  std::vector<BYTE> bytes = form.Bytes();
  std::thread person([&] {
    x_->WaitForFocus(x_->WaitForWindow("Form"));
    x_->Key("Escape");
  });
  // The form has no Cancel button; the dialog manager turns Escape into a WM_COMMAND with IDCANCEL
  // all the same, and FormProc returns that.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, bytes.data(), hwnd_, FormProc, 0), IDCANCEL);
  person.join();
  Settle();
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  EXPECT_EQ(GetFocus(), hwnd_);
  EXPECT_TRUE(x_->WaitForFocus(owner));
  x_->Type("k");
  EXPECT_TRUE(PumpUntil([] { return seen.chars == u"k"; }, std::chrono::seconds(3))) << qv::text::ToUtf8(seen.chars);
}

// A top-level window of a class that only does what the default procedure does.
HWND PlainWindow(const char16_t* title, DWORD style, int x, int y, HWND owner = nullptr) {
  // Repeated calls register the class again, which fails without harm once it exists, so the
  // result is ignored.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"X11Plain";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"X11Plain", title, style, x, y, 200, 100, owner, nullptr, nullptr, nullptr);
}

// Each way the thread's active window changes takes the X keyboard along to its X window.
TEST_F(DisplayX11, TheXKeyboardFollowsTheActiveWindow) {
  ::Window first = XWindow();
  ASSERT_TRUE(first);
  HWND second = PlainWindow(u"Zweites", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 30);
  // A child to give the focus to: its top-level window is the one that must become active and take
  // the X keyboard.
  HWND button =
      CreateWindowExW(0, u"Button", u"B", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, second, nullptr, nullptr, nullptr);
  HWND owned = PlainWindow(u"Eigenes", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 300, hwnd_);
  qv::dialogs::Template form(WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 150, 100, 40, u"Modeless", 8, u"Tahoma");
  std::vector<BYTE> bytes = form.Bytes();
  // Modeless, so the call returns at once and this thread's loop serves the dialog.
  HWND modeless = CreateDialogIndirectParamW(nullptr, bytes.data(), hwnd_, FormProc, 0);
  ::Window secondX = x_->WaitForWindow("Zweites"), ownedX = x_->WaitForWindow("Eigenes"),
           modelessX = x_->WaitForWindow("Modeless");
  ASSERT_TRUE(secondX && ownedX && modelessX);
  Settle();
  // One change with its expected outcome: the window that Windows calls active and the X window
  // holding the keyboard. The steps build on each other, so their order matters; ending the
  // modeless dialog, for example, activates its owner only because the step before made the dialog
  // active.
  struct Step {
    const char* change;
    std::function<void()> make;
    HWND active;
    ::Window keyboard;
  } steps[] = {
      {"SetActiveWindow", [&] { SetActiveWindow(hwnd_); }, hwnd_, first},
      {"SetFocus in another top-level window", [&] { SetFocus(button); }, second, secondX},
      {"SetForegroundWindow", [&] { SetForegroundWindow(modeless); }, modeless, modelessX},
      {"EndDialog of the active modeless dialog", [&] { EndDialog(modeless, IDOK); }, hwnd_, first},
      {"SetActiveWindow of an owned window", [&] { SetActiveWindow(owned); }, owned, ownedX},
      {"DestroyWindow of the active window", [&] { DestroyWindow(owned); }, hwnd_, first},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    // The activation is done when the call returns, so it is checked at once; the server moves its
    // focus in its own time and is waited for.
    EXPECT_EQ(GetActiveWindow(), step.active);
    EXPECT_TRUE(x_->WaitForFocus(step.keyboard));
    Settle();  // the focus events it makes leave the activation as it is
    EXPECT_EQ(GetActiveWindow(), step.active);
  }
  // EndDialog hides a modeless dialog but does not destroy it, so that is done here. The owned
  // window was already destroyed by the last step.
  DestroyWindow(modeless);
  DestroyWindow(second);
}

// Activations one after another, faster than the loop reads the focus events they make: the
// events of the earlier ones arrive late and must not activate their windows again.
TEST_F(DisplayX11, LateFocusEventsOfEarlierActivationsDoNotActivateAgain) {
  ::Window first = XWindow();
  ASSERT_TRUE(first);
  HWND second = PlainWindow(u"Zweites", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 30);
  ::Window secondX = x_->WaitForWindow("Zweites");
  ASSERT_TRUE(secondX);
  Settle();
  // No message is read between the four calls, so their focus events are still outstanding when
  // the last one has made the second window active.
  for (HWND h : {hwnd_, second, hwnd_, second}) SetActiveWindow(h);
  // Drops the WM_ACTIVATE messages that the calls themselves sent. Proc serves the first window
  // alone, so any counted afterwards would mean that a late event had activated it again.
  seen.messages.clear();
  Settle();
  EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), UINT(WM_ACTIVATE)), 0);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_TRUE(x_->WaitForFocus(secondX));
  DestroyWindow(second);
}

// The keyboard does not go to a window a window manager has not mapped yet (X would refuse it
// and end the process), nor from another program that has it.
TEST_F(DisplayX11, TheXKeyboardWaitsForTheManagersMapAndStaysWithAnotherProgram) {
  ::Window first = XWindow();
  ASSERT_TRUE(first);
  ::Display* d = x_->Client();
  ::Window root = DefaultRootWindow(d);
  // With this mask the server does not map another client's top-level window but sends a
  // MapRequest here. One client at a time can hold it, and override-redirect windows are exempt.
  XSelectInput(d, root, SubstructureRedirectMask);  // a window manager: maps wait for it
  XSync(d, False);
  HWND later = PlainWindow(u"Später", WS_OVERLAPPEDWINDOW, 400, 30);
  ShowWindow(later, SW_SHOW);
  // Activation inside the process does not wait for the window manager, unlike the X keyboard.
  EXPECT_EQ(GetActiveWindow(), later);
  XEvent request{};
  // Looks for the request up to 250 times, 20 ms apart, which is about five seconds.
  // XCheckTypedEvent returns at once when there is none, so a missing request fails the case
  // instead of hanging it.
  for (int i = 0; i < 250 && !XCheckTypedEvent(d, MapRequest, &request); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Settle();
  EXPECT_TRUE(x_->WaitForFocus(first));
  if (request.type == MapRequest) XMapWindow(d, request.xmaprequest.window);  // now it takes the keyboard
  // Given up before the assertion below, which may leave the case: a redirect still in force would
  // hold back the windows of later cases.
  XSelectInput(d, root, NoEventMask);
  XSync(d, False);
  ASSERT_EQ(request.type, MapRequest);
  Settle();
  EXPECT_TRUE(x_->WaitForFocus(request.xmaprequest.window));

  ::Window other = XCreateSimpleWindow(d, root, 600, 600, 50, 50, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(PumpUntil([] { return GetActiveWindow() == nullptr; }, std::chrono::seconds(3)));
  // Activates from within while a foreign window has the X focus: the thread's own state changes,
  // the keyboard stays where the person put it.
  SetActiveWindow(hwnd_);
  Settle();
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  EXPECT_TRUE(x_->WaitForFocus(other));
  XDestroyWindow(d, other);
  XSync(d, False);
  DestroyWindow(later);
}

TEST_F(DisplayX11, AMessageBoxIsADialogAnsweredByThePerson) {
  ASSERT_TRUE(XWindow());
  // The box runs its own loop inside MessageBoxW, so the answer has to come from a second thread,
  // once the box has the X focus.
  std::thread person([&] {
    x_->WaitForFocus(x_->WaitForWindow("Frage"));
    x_->Key("Return");  // the default button: the second one
  });
  int answer = MessageBoxW(hwnd_, u"Speichern?", u"Frage", MB_YESNO | MB_DEFBUTTON2);
  person.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

// A command's standard output, the command run on a thread while the loop goes on (the command
// may wait for this process to answer it).
std::string Output(const std::string& command) {
  std::string out;
  bool done = false;
  // A command that cannot be started leaves the output empty. The output is appended by count, not
  // as a C string, so the zero bytes of image files are kept.
  std::thread runner([&] {
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    done = true;
  });
  // Requests for the clipboard are answered from this loop. Joining at once would leave the
  // command waiting for an answer that this thread could not give.
  PumpUntil([&] { return done; });
  runner.join();
  return out;
}

// A failed assertion here leaves just this helper; the calling case goes on, with the failure
// recorded.
void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The clipboard's block in a format, once it holds one (another program's offer comes in as the
// loop runs); empty after 10 s.
std::string Pasted(HWND owner, UINT format) {
  std::string pasted;
  PumpUntil([&] {
    // Another program may have the clipboard open at the moment; the next round tries again.
    if (!OpenClipboard(owner)) return false;
    if (HANDLE h = GetClipboardData(format)) {
      // The handle stays the clipboard's, so its bytes are copied while it is open and it is not
      // freed. GlobalSize covers the whole block, so text comes with its terminating zero.
      pasted.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return !pasted.empty();
  });
  return pasted;
}

// Clipboard text ends in a zero character, which is counted in: "Grüße aus Quivane" has 17
// characters and takes (17 + 1) * 2 = 36 bytes.
HGLOBAL TextBlock(const std::u16string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  return block;
}

TEST_F(DisplayX11, WhatTheProcessCopiesOtherProgramsPaste) {
  ASSERT_TRUE(XWindow());
  UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
  ASSERT_TRUE(OpenClipboard(hwnd_));
  // Emptying makes the window that opened the clipboard its owner, and WM_RENDERFORMAT goes to the
  // owner. Without this call the format offered below could not be rendered by Proc.
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, TextBlock(u"Grüße aus Quivane"));
  SetClipboardData(rtf, nullptr);  // rendered when asked
  CloseClipboard();
  std::string xclip = "DISPLAY=" + x_->Name() + " xclip -selection clipboard -o";
  EXPECT_EQ(Output(xclip), "Grüße aus Quivane");
  // The backslash keeps the shell from ending the command at the semicolon.
  EXPECT_EQ(Output(xclip + " -t text/plain\\;charset=utf-8"), "Grüße aus Quivane");
  // This request makes the layer send WM_RENDERFORMAT to Proc. The text arrives without the zero
  // that Proc's block ends with.
  EXPECT_EQ(Output(xclip + " -t text/rtf"), "{\\rtf1 delayed}");
  std::string targets = Output(xclip + " -t TARGETS");
  for (const char* t : {"TARGETS", "UTF8_STRING", "text/rtf"}) EXPECT_NE(targets.find(t), std::string::npos) << targets;
  // Image targets are listed only while there is an image to convert, and just text and RTF were
  // copied.
  EXPECT_EQ(targets.find("image/bmp"), std::string::npos);
}

// The red and blue pixels of TinyDib in the 32-bit DIB that a PNG file of them makes.
std::string TinyDeepDib() {
  // At 32 bits a pixel takes four bytes, so two fill the row of 8 without padding. The order is
  // blue, green, red and an unused byte that stays 0.
  BITMAPINFOHEADER h{sizeof h, 2, 1, 1, 32, BI_RGB, 8, 0, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
}

std::string TinyPng() {
  std::string dib = TinyDib();
  return qv::gdi::PackedDibPng(dib.data(), dib.size());
}

// An image copied here, given at once or rendered when another program asks, crosses as a BMP
// file or a PNG file; each kind of file copied by another program comes back as a DIB.
TEST_F(DisplayX11, ImagesCrossAsBmpAndPngFilesBothWays) {
  ASSERT_TRUE(XWindow());
  std::string dib = TinyDib();
  // The second round puts a null handle on the clipboard, so the same bytes come from Proc's
  // WM_RENDERFORMAT branch instead of the block made here.
  for (bool delayed : {false, true}) {
    SCOPED_TRACE(delayed ? "rendered on request" : "given at once");
    qv::user::ResetClipboard();
    ASSERT_TRUE(OpenClipboard(hwnd_));
    EmptyClipboard();
    SetClipboardData(CF_DIB, delayed ? nullptr : BlockOf(dib));
    CloseClipboard();
    std::string xclip = "DISPLAY=" + x_->Name() + " xclip -selection clipboard -o -t ";
    std::string targets = Output(xclip + "TARGETS");
    for (const char* t : {"image/png", "image/bmp"}) EXPECT_NE(targets.find(t), std::string::npos) << targets;
    std::string bmp = Output(xclip + "image/bmp");
    // A BMP file is a 14-byte file header in front of the DIB: 14 + 40 + 8 = 62 bytes here. The
    // offset read from byte 10 must be 54, just behind both headers.
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    uint32_t offset;
    std::memcpy(&offset, bmp.data() + 10, 4);
    EXPECT_EQ(offset, 14 + sizeof(BITMAPINFOHEADER));  // where the pixels start
    EXPECT_EQ(bmp.substr(14), dib);
    std::string png = Output(xclip + "image/png");
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The PNG is decoded again because its compressed bytes are not fixed. The decoder gives 32
    // bits per pixel, so the result is compared with the deep form, not with the DIB that was
    // copied.
    EXPECT_EQ(qv::gdi::PngPackedDib(png.data(), png.size()), TinyDeepDib());
  }

  // back from other programs
  struct Copied {
    const char* target;
    std::string file, dib;
  } copied[] = {
      {"image/bmp", Output(std::string("DISPLAY=") + x_->Name() + " xclip -selection clipboard -o -t image/bmp"), dib},
      {"image/png", TinyPng(), TinyDeepDib()},
  };
  qv::test::TempFolder folder;
  for (const Copied& c : copied) {
    SCOPED_TRACE(c.target);
    // Drops the earlier offer, so that Pasted cannot succeed with the DIB this process or the
    // previous round left.
    qv::user::ResetClipboard();
    std::string path = folder.At("copied");
    WriteBytes(path, c.file);
    Xvfb::ClipboardOwner xclip(*x_, path, c.target);
    EXPECT_EQ(Pasted(hwnd_, CF_DIB), c.dib);
  }
}

TEST_F(DisplayX11, AHostilePngFromAnotherProgramIsNotTaken) {
  ASSERT_TRUE(XWindow());
  std::string png = TinyPng();
  // In a PNG the signature takes 8 bytes and the chunk's length, its type and the width 4 each, so
  // byte 20 is the high byte of the height: 1 becomes 0x7F000001.
  png[20] = '\x7F';  // the header's height is now two billion rows, and its checksum is wrong
  qv::test::TempFolder folder;
  WriteBytes(folder.At("bad.png"), png);
  Xvfb::ClipboardOwner xclip(*x_, folder.At("bad.png"), "image/png");
  ASSERT_TRUE(OpenClipboard(hwnd_));
  // The refused image must be missing from both the query and the fetch, so a program that asks
  // first and one that just fetches see the same.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(GetClipboardData(CF_DIB));
  CloseClipboard();
}

TEST_F(DisplayX11, WhatOtherProgramsCopyTheProcessPastes) {
  ASSERT_TRUE(XWindow());
  qv::test::TempFolder folder;
  std::string path = folder.At("text.txt");
  WriteBytes(path, "von X – 1");
  Xvfb::ClipboardOwner xclip(*x_, path);
  std::string pasted = Pasted(hwnd_, CF_UNICODETEXT);
  // The nine characters and the terminating zero take 20 bytes; 20 / 2 - 1 = 9 leaves the zero out
  // of the comparison.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pasted.data()), pasted.size() / 2 - 1), u"von X – 1");
  // the text came from the other program and goes back to nobody: the process owns nothing
  EXPECT_EQ(GetClipboardOwner(), nullptr);
}

}  // namespace
