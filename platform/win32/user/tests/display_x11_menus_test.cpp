// Popup menus, the z-order and waiting on handles with windows on an X display of the test's own
// (Xvfb, one for the process: the layer opens its display once).
#include <gtest/gtest.h>

#include "user/display.h"
#include "win32/files.h"
#include "win32/sync.h"
#include "win32/user.h"
#include "win32/user_test.h"
#include "win32/gdi.h"

#include "user/tests/wait_case.h"

// after gtest: Xlib's macros (None, Bool) would clash with its names
#include "xvfb.h"

#include <X11/Xutil.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::test::Xvfb;

// Borrowed from the environment below, which owns the server. It is null when none could be
// started, and the fixture then skips its tests.
Xvfb* server = nullptr;

class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = Xvfb::Start();
    server = server_.get();
    if (!server) return;
    // Both variables have to be set before the first test opens the display, because a later
    // change would not reach a connection already made.
    setenv("DISPLAY", server->Name().c_str(), 1);
    setenv("QV_Display", "x11", 1);
  }
  void TearDown() override {
    // Cleared first, so that the borrowed pointer does not outlive the server.
    server = nullptr;
    server_.reset();
  }

 private:
  std::unique_ptr<Xvfb> server_;
};

// Registered while globals are initialised, thus before the tests run. The framework takes
// ownership of the object and deletes it.
const auto* const kServer = ::testing::AddGlobalTestEnvironment(new XServer);

// Filled by window procedures while the test thread dispatches messages, and emptied in the
// fixture's SetUp.
std::vector<UINT> commands;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Handles messages on the calling thread until the condition holds, and gives false when the time
// is over. The condition is tested before each round, so one that is already true returns without
// dispatching anything; stale state must be cleared first.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds time = std::chrono::seconds(5)) {
  auto until = std::chrono::steady_clock::now() + time;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Settle() {
  // The condition never holds, so this handles messages for the full 150 milliseconds and its
  // false result means nothing.
  PumpUntil([] { return false; }, std::chrono::milliseconds(150));
}

class DisplayX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = server;
    // Leaves only this function; a derived SetUp goes on after its call to it and has to ask
    // IsSkipped itself.
    if (!x_) GTEST_SKIP() << "no Xvfb on this machine";
    commands.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"X11MenusTest";
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    // The class remains registered after the first test, so later calls fail harmlessly and the
    // result is not looked at.
    RegisterClassW(&wc);
    ASSERT_TRUE(qv::user::DisplayOpen());
  }
  void TearDown() override {
    // A test may have destroyed a window itself, and an owned window goes with its owner, so each
    // handle is checked first.
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    Settle();
  }

  HWND Make(const char16_t* title, DWORD style, int x, int y, HWND owner = nullptr) {
    HWND h = CreateWindowExW(0, u"X11MenusTest", title, style | WS_VISIBLE, x, y, 200, 120, owner, nullptr, nullptr,
                             nullptr);
    made_.push_back(h);
    return h;
  }

  Xvfb* x_ = nullptr;
  std::vector<HWND> made_;
};

// ---- the z-order

// The titles of the windows among `titles` in the X server's stacking order, bottom first.
std::vector<std::string> Stacking(Xvfb& x, const std::vector<std::string>& titles) {
  std::vector<std::pair<::Window, std::string>> ours;
  for (const std::string& t : titles) ours.push_back({x.WaitForWindow(t), t});
  std::vector<std::string> order;
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  XSync(x.Client(), False);
  // The server lists children from the bottom up, which is the order wanted here. Windows that are
  // not among ours are passed over, so they may lie in between.
  if (!XQueryTree(x.Client(), DefaultRootWindow(x.Client()), &root, &parent, &children, &count)) return order;
  for (unsigned i = 0; i < count; ++i)
    for (auto& [w, t] : ours)
      if (w == children[i]) order.push_back(t);
  XFree(children);
  return order;
}

TEST_F(DisplayX11, RestackingMovesTheXWindowsAndOwnedWindowsStayAboveTheirOwner) {
  HWND a = Make(u"A", WS_OVERLAPPEDWINDOW, 10, 10), b = Make(u"B", WS_OVERLAPPEDWINDOW, 60, 40),
       c = Make(u"C", WS_POPUP, 110, 70);
  HWND d = Make(u"D", WS_POPUP, 30, 30, a);  // owned by A
  const std::vector<std::string> all{"A", "B", "C", "D"};
  Settle();
  ASSERT_EQ(Stacking(*x_, all), (std::vector<std::string>{"A", "B", "C", "D"}));  // as they were shown
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  struct Step {
    const char* what;
    HWND hwnd, after;
    std::vector<std::string> expected;  // bottom first
  };
  // The steps build on each other: each starts from the order the one before left, so they cannot
  // be rearranged alone. Placing a window after another means directly below it; "C after B"
  // therefore changes nothing, while "B after C" swaps the two.
  const Step steps[] = {
      {"B to the top", b, HWND_TOP, {"A", "C", "D", "B"}},
      {"A to the top brings what it owns", a, HWND_TOP, {"C", "B", "A", "D"}},
      {"A to the bottom, D stays above it", a, HWND_BOTTOM, {"A", "D", "C", "B"}},
      {"C after B", c, b, {"A", "D", "C", "B"}},
      {"B after C", b, c, {"A", "D", "B", "C"}},
      {"D to the bottom goes no lower than A", d, HWND_BOTTOM, {"A", "D", "B", "C"}},
      {"C topmost", c, HWND_TOPMOST, {"A", "D", "B", "C"}},
      {"A to the top stays under the topmost C", a, HWND_TOP, {"B", "A", "D", "C"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    SetWindowPos(s.hwnd, s.after, 0, 0, 0, 0, keep);
    EXPECT_EQ(Stacking(*x_, all), s.expected);
  }
  // C leaves the topmost band but stays above the ordinary windows, until B is raised over it.
  SetWindowPos(c, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
  BringWindowToTop(b);
  EXPECT_EQ(Stacking(*x_, all), (std::vector<std::string>{"A", "D", "C", "B"}));
  // the platform's own order is the same, top first
  std::vector<HWND> order;
  // Walks from the top down through all top-level windows and keeps the four of this test, so the
  // result is the X order reversed.
  for (HWND h = GetWindow(b, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == a || h == b || h == c || h == d) order.push_back(h);
  EXPECT_EQ(order, (std::vector<HWND>{b, c, d, a}));
}

// ---- popup menus

uint32_t Pixel(int colour) {
  // A COLORREF holds red in its lowest byte, while the captured pixels hold it above green and
  // blue: 0x563412 becomes 0x123456.
  COLORREF c = GetSysColor(colour);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// The person's side of a popup menu: its X window (the one without a title) once it shows what
// the menu's painter drew, and the middle of its rows (the items, all of one height).
struct ShownMenu {
  ::Window w = 0;
  int x = 0, y = 0, width = 0, height = 0;

  // A window can be mapped before it is painted, so finding it is not enough: one pixel just
  // inside the corner must have the menu's colour. On failure the result has a zero window, which
  // callers must check.
  static ShownMenu Await(const Xvfb& server) {
    ShownMenu m;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      m.w = server.WaitForWindow("", 5000);
      if (!m.w) break;
      server.Geometry(m.w, m.x, m.y, m.width, m.height);
      if (server.Capture(m.w, 1, 1, 1, 1) == std::vector<uint32_t>{Pixel(COLOR_MENU)}) return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ShownMenu{};
  }
  // The screen point in the middle of row `row` of `rows`, and its colour at the right end.
  POINT Row(int row, int rows) const { return POINT{x + width - 6, y + height * (2 * row + 1) / (2 * rows)}; }
  // Row gives a screen point and Capture is given one relative to the window, hence the
  // subtraction. With a height of 120, row 1 of 6 is sampled at 120 * 3 / 12 = 30, near the right
  // edge.
  uint32_t RowColour(const Xvfb& server, int row, int rows) const {
    POINT p = Row(row, rows);
    return server.Capture(w, int(p.x - x), int(p.y - y), 1, 1).at(0);
  }
};

class DisplayMenus : public DisplayX11 {
 protected:
  void SetUp() override {
    DisplayX11::SetUp();
    // Without a server the base class has left x_ null, and the lines below use it.
    if (IsSkipped()) return;
    owner_ = Make(u"Owner", WS_OVERLAPPEDWINDOW, 100, 100);
    ASSERT_TRUE(x_->WaitForWindow("Owner"));
    Settle();
    // Built first because its handle goes into the last item of the main menu.
    more_ = CreatePopupMenu();
    AppendMenuW(more_, MF_STRING, 21, u"&First");
    AppendMenuW(more_, MF_STRING, 22, u"&Second");
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, 11, u"Cu&t\tCtrl+X");
    AppendMenuW(menu_, MF_STRING | MF_CHECKED, 12, u"&Copy");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, 13, u"&Paste");
    AppendMenuW(menu_, MF_STRING, 14, u"&Delete");
    AppendMenuW(menu_, MF_POPUP, UINT_PTR(more_), u"&More");
  }
  void TearDown() override {
    // Destroys the submenu too, as it is attached to this menu. After a skipped SetUp there is no
    // menu.
    if (menu_) DestroyMenu(menu_);
    DisplayX11::TearDown();
  }

  // Tracks the menu at 400, 300 while the person does what `person` does.
  BOOL Track(UINT flags, const std::function<void(const ShownMenu&)>& person) {
    // TrackPopupMenu holds the test's thread until the menu closes, so the person acts from a
    // second thread. This flag tells that thread when the call has returned.
    std::atomic<bool> tracking{true};
    std::thread other([&] {
      ShownMenu shown = ShownMenu::Await(*x_);
      if (!shown.w) return ADD_FAILURE() << "no menu shown";
      person(shown);
      // The menu gets three seconds to close after the person's last action. Otherwise the test
      // fails, and a click outside dismisses the menu so that the blocked call can return.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (tracking && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!tracking) return;
      ADD_FAILURE() << "the menu stayed";
      x_->Click(1000, 900);  // so that the test goes on
    });
    BOOL result = TrackPopupMenu(menu_, flags, 400, 300, 0, owner_, nullptr);
    tracking = false;
    // Needed before returning, since the other thread uses locals by reference. It also lets
    // callers read what their person lambda stored.
    other.join();
    return result;
  }

  HWND owner_ = nullptr;
  HMENU menu_ = nullptr, more_ = nullptr;
};

TEST_F(DisplayMenus, AClickChoosesTheItemUnderThePointerOfTheMenuShownAtThePoint) {
  UINT highlighted = 0, plain = 0;
  BOOL chosen = Track(TPM_RETURNCMD, [&](const ShownMenu& m) {
    EXPECT_EQ(m.x, 400);
    EXPECT_EQ(m.y, 300);
    XWindowAttributes a;
    XGetWindowAttributes(x_->Client(), m.w, &a);
    // Such a window is left alone by a window manager, so it appears exactly where it was asked
    // for.
    EXPECT_TRUE(a.override_redirect);
    // six rows, the separator's thinner: the middle of the second row is still in Copy
    POINT copy = m.Row(1, 6);
    x_->MoveTo(int(copy.x), int(copy.y));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The highlight appears some time after the pointer has moved, so the pixel is polled. After
    // three seconds the last colour seen is kept and the check below fails with it.
    while ((highlighted = m.RowColour(*x_, 1, 6)) != Pixel(COLOR_HIGHLIGHT) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plain = m.RowColour(*x_, 0, 6);
    x_->Click(int(copy.x), int(copy.y));
  });
  EXPECT_EQ(chosen, 12);
  EXPECT_EQ(highlighted, Pixel(COLOR_HIGHLIGHT));
  EXPECT_EQ(plain, Pixel(COLOR_MENU));
  // Gives a wrongly posted command time to arrive before the list is found empty.
  Settle();
  EXPECT_TRUE(commands.empty());  // TPM_RETURNCMD: answered, not posted
}

// The other menu window mapped right of the shown one: the submenu it opened.
ShownMenu SubmenuOf(const Xvfb& server, const ShownMenu& menu) {
  // Both menus are without a title, so the submenu is told apart by its place: a viewable
  // override-redirect window starting right of the first menu's middle. It must also have been
  // painted before it is returned.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ShownMenu sub;
    if (XQueryTree(server.Client(), DefaultRootWindow(server.Client()), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !sub.w; ++i) {
        XWindowAttributes a;
        if (children[i] != menu.w && XGetWindowAttributes(server.Client(), children[i], &a) &&
            a.map_state == IsViewable && a.override_redirect && a.x > menu.x + menu.width / 2)
          sub = ShownMenu{children[i], a.x, a.y, a.width, a.height};
      }
      XFree(children);
    }
    if (sub.w && server.Capture(sub.w, 1, 1, 1, 1) == std::vector<uint32_t>{Pixel(COLOR_MENU)}) return sub;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ShownMenu{};
}

TEST_F(DisplayMenus, ThePointerOverASubmenusItemOpensItBesideTheItem) {
  ShownMenu sub;
  BOOL chosen = Track(TPM_RETURNCMD, [&](const ShownMenu& m) {
    POINT more = m.Row(5, 6);
    x_->MoveTo(int(more.x), int(more.y));
    sub = SubmenuOf(*x_, m);
    if (!sub.w) return ADD_FAILURE() << "no submenu";
    POINT second = sub.Row(1, 2);
    x_->Click(int(second.x), int(second.y));
  });
  EXPECT_EQ(chosen, 22);
  // The menu's top is at 300, so the submenu has to begin between 320 and 500.
  EXPECT_LT(sub.y, 300 + 200);
  EXPECT_GT(sub.y, 300 + 20);  // beside More, not at the top of the menu
}

TEST_F(DisplayMenus, KeysMoveThroughTheItemsOpenSubmenusAndChoose) {
  // Down starts at the first item, Up at the last, and both pass over the separator but stop at
  // the grayed Paste. Right opens the submenu with its first item selected, so one Down reaches
  // 22. In the last case Left closes the submenu, and a single Escape is then enough to close the
  // menu.
  const struct {
    std::vector<std::string> keys;
    UINT expected;
  } cases[] = {
      {{"Down", "Down", "Return"}, 12},
      {{"Up", "Up", "Return"}, 14},  // from the end, over More
      {{"d"}, 14},                   // the mnemonic
      {{"T"}, 11},
      {{"Down", "Down", "Down", "Return", "p", "Escape"}, 0},  // Paste is grayed: neither chooses it
      {{"Up", "Right", "Down", "Return"}, 22},
      {{"m", "s"}, 22},
      {{"Up", "Right", "Left", "Escape"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.front() + "... " + std::to_string(c.expected));
    BOOL chosen = Track(TPM_RETURNCMD, [&](const ShownMenu&) {
      // Only a single capital letter is typed with Shift; names such as Down also begin with a
      // capital but are longer.
      for (const std::string& k : c.keys) x_->Key(k, k.size() == 1 && std::isupper(k[0]));
    });
    EXPECT_EQ(chosen, BOOL(c.expected));
  }
  // without TPM_RETURNCMD the owner is sent the command
  EXPECT_TRUE(Track(0, [&](const ShownMenu&) { x_->Key("c"); }));
  // The command arrives through the message queue, so it is seen only once messages are
  // dispatched.
  EXPECT_TRUE(PumpUntil([] { return !commands.empty(); }));
  EXPECT_EQ(commands, std::vector<UINT>{12});
}

TEST_F(DisplayMenus, AClickOutsideDismissesTheMenuAndTheNextClickReachesItsWindow) {
  EXPECT_EQ(Track(TPM_RETURNCMD, [&](const ShownMenu&) { x_->Click(1000, 900); }), 0);
  HWND watched = Make(u"Watched", WS_POPUP, 700, 500);
  ASSERT_TRUE(x_->WaitForWindow("Watched"));
  Settle();
  // The plus sign turns the lambda into a plain function pointer, which can be stored as a window
  // procedure. The number 99 belongs to no menu item, so it cannot be mistaken for a command.
  SetWindowLongPtrW(watched, GWLP_WNDPROC, LONG_PTR(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                      if (m == WM_LBUTTONDOWN) commands.push_back(99);
                      return DefWindowProcW(h, m, w, l);
                    }));
  // Inside the window, which covers 700 to 900 across and 500 to 620 down. If the closed menu
  // still held the pointer, the click would not arrive.
  x_->Click(750, 550);
  EXPECT_TRUE(PumpUntil([] { return !commands.empty(); }));
  EXPECT_EQ(commands, std::vector<UINT>{99});
}

// ---- waiting on handles and the queue

TEST_F(DisplayX11, MsgWaitSleepsUntilAnEventAPostOrXInputWakesItOrTheTimeOut) {
  HWND w = Make(u"Wait", WS_POPUP, 300, 300);
  ::Window xw = x_->WaitForWindow("Wait");
  ASSERT_TRUE(xw);
  Settle();
  // Auto-reset and initially unset, so the wait it ends also resets it and the later cases do not
  // find it signalled.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Taken here so that the post goes to this thread's queue, whichever thread runs the action.
  DWORD me = GetCurrentThreadId();
  // With one handle, WAIT_OBJECT_0 means the event itself and WAIT_OBJECT_0 + 1, the index after
  // the last handle, means that something came into the queue.
  const struct {
    const char* what;
    std::function<void()> act;
    DWORD expected;
  } cases[] = {
      {"an event", [&] { SetEvent(event); }, WAIT_OBJECT_0},
      {"a post", [&] { PostThreadMessageW(me, WM_USER, 0, 0); }, WAIT_OBJECT_0 + 1},
      {"a click", [&] { x_->Click(350, 350); }, WAIT_OBJECT_0 + 1},
      {"nothing", [] {}, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qv::user::testing::ExpectWokenBy(c.act, 1, &event, 600, c.expected);
    // Empties the queue, because a message left over from one case could end the next wait at
    // once.
    Settle();
  }
  CloseHandle(event);
  DestroyWindow(w);
}

}  // namespace
