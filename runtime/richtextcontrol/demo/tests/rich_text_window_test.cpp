// rich_text_window on an X server of the test's own, used as a person uses it: it opens with the
// file named, takes typing, clicks and the Font dialog, shows what the same window draws
// headless, and answers the document's text when it is closed. The window's status bar is
// checked headless, in this process.
#include <gtest/gtest.h>

#include "rich_text_frame.h"
#include "test_folders.h"
#include "win32/controls.h"
#include "win32/gdi_test.h"
#include "win32/strings.h"
#include "win32/user_test.h"
// after gtest: Xlib's macros (None, Bool) would clash with its names
#include "xvfb.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using qv::test::Xvfb;

// Where the loaded letter's second word is in the window's client area.
constexpr POINT kReader{55, 72};

// The program running with its standard output on a pipe.
class Program {
 public:
  Program(const std::string& display, const std::string& file, const std::vector<std::string>& settings = {}) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env{"DISPLAY=" + display, "QV_Display=x11"};
    env.insert(env.end(), settings.begin(), settings.end());
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "QV_Display=", 11) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {QV_RICH_TEXT_WINDOW, "--text-on-exit", file.c_str(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, QV_RICH_TEXT_WINDOW, &actions, nullptr, const_cast<char**>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // Everything it printed until it ended (at most 20 s), and its exit status.
  std::string Output(int& status) {
    std::string text;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    status = -1;
    if (waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// The display's clipboard as xclip reads it (text, or the target named), once there is any other
// than `unlike` (the window's process takes the keys in its own time): at most 5 s.
std::string ClipboardOf(const Xvfb& x, const std::string& target = "", const std::string& unlike = "") {
  std::string out, command = "DISPLAY=" + x.Name() + " xclip -selection clipboard -o";
  if (!target.empty()) command += " -t " + target;
  for (int i = 0; i < 50 && (out.empty() || out == unlike); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out.clear();
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
  }
  return out;
}

TEST(RichTextWindow, APersonTypesIntoTheLoadedDocumentAndClosesTheWindow) {
  std::unique_ptr<Xvfb> x = Xvfb::Start();
  if (!x) GTEST_SKIP() << "no Xvfb on this machine";
  qv::test::TempFolder folder;
  std::ofstream(folder.At("letter.txt")) << "Dear reader,";
  Program program(x->Name(), folder.At("letter.txt"));
  ::Window w = x->WaitForWindow("Quivane Rich Text");
  ASSERT_TRUE(w);
  int left, top, width, height;
  x->Geometry(w, left, top, width, height);
  EXPECT_GE(width, 600);
  // into the text, below the bars, then to the document's end
  x->Click(left + width / 2, top + height / 2);
  x->Key("End", false, true);
  x->Type(" Hello World.");
  x->Key("Return");
  x->Type("Two words");
  // a double click on the loaded text's second word, copied for another program
  x->Click(left + kReader.x, top + kReader.y, 2);
  x->Key("c", false, true);
  EXPECT_EQ(ClipboardOf(*x), "reader");
  // text another program copied, pasted at the start
  std::ofstream(folder.At("copied.txt")) << "Pasted ";
  Xvfb::ClipboardOwner xclip(*x, folder.At("copied.txt"));
  x->Key("Home", false, true);
  x->Key("v", false, true);
  // the window made narrower: the control follows, its scroll bar at the new right edge
  auto white = [&](int atX) { return x->Capture(w, atX, height / 2, 1, 1).at(0) == 0xFFFFFF; };
  auto soon = [](auto holds) {  // the program draws in its own time
    for (int i = 0; i < 250 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return holds();
  };
  EXPECT_TRUE(soon([&] { return white(width - 120); }));
  XResizeWindow(x->Client(), w, unsigned(width - 100), unsigned(height));
  XSync(x->Client(), False);
  EXPECT_TRUE(soon([&] { return !white(width - 110); }));
  EXPECT_TRUE(white(width - 200));
  // a person closes the window once the paste shows; a close request overtakes queued keys
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  x->Close(w);
  int status;
  std::string text = program.Output(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "Pasted Dear reader, Hello World.\r\nTwo words\n");
}

// The same window made in this process, on no display: what the program draws, where its parts are.
class Headless {
 public:
  explicit Headless(const std::string& file) {
    setenv("QV_Display", "none", 1);  // a developer's own DISPLAY does not take this process there
    library_ = LoadLibraryW(u"richpane.dll");
    bool loaded = false;
    if (library_) window = demo::CreateRichTextWindow(library_, file.c_str(), false, loaded);
    EXPECT_TRUE(window.frame && loaded);
    ShowWindow(window.frame, SW_SHOWNORMAL);
    UpdateWindow(window.frame);
    SetFocus(window.frame);
    Pump();
  }
  ~Headless() {
    if (window.frame) DestroyWindow(window.frame);
    Pump();
    if (library_) FreeLibrary(library_);
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;
  static void Pump() {
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // The pixels (0x00RRGGBB, row after row) of an area of a window's client area.
  static std::vector<uint32_t> Pixels(HWND hwnd, const RECT& r) {
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC dc = GetDC(hwnd), memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, dc, r.left, r.top, SRCCOPY);
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + width * height);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    return pixels;
  }
  // A point of a child window in the frame's client coordinates.
  POINT InFrame(HWND child, POINT p) const {
    MapWindowPoints(child, window.frame, &p, 1);
    return p;
  }
  demo::RichTextWindow window;

 private:
  HMODULE library_ = nullptr;
};

RECT ClientOf(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return r;
}

RECT InParent(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The column pane, 60 pixels wide: the bar's rightmost; on a bar narrower than its panes (150,
// 60, 80 and 60 wide) they run from its left edge, the column last, cut by the bar's edge.
RECT ColumnPane(HWND bar) {
  RECT r = ClientOf(bar);
  if (r.right - 2 >= 350) return RECT{r.right - 60, 3, r.right - 2, r.bottom - 2};
  return RECT{292, 3, std::min<LONG>(350, r.right), r.bottom - 2};
}

TEST(RichTextWindowStatusBar, ShowsTheCaretPositionBelowTheControlAndFollowsTheWindowsSize) {
  qv::test::TempFolder folder;
  std::ofstream(folder.At("letter.txt")) << "Dear reader,";
  Headless scene(folder.At("letter.txt"));
  const demo::RichTextWindow& w = scene.window;
  ASSERT_TRUE(w.status);
  for (SIZE size : {SIZE{820, 600}, SIZE{520, 420}, SIZE{330, 300}}) {
    SCOPED_TRACE(size.cx);
    SetWindowPos(w.frame, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    Headless::Pump();
    RECT client = ClientOf(w.frame), bar = InParent(w.status), control = InParent(w.container);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_EQ(control.bottom, bar.top);
    EXPECT_GT(bar.bottom - bar.top, 10);
    // the caret at the start, then at the end of the line: the column the engine writes changes
    HWND engine = demo::EngineOf(w.container);
    SendMessageW(engine, WM_KEYDOWN, VK_HOME, 0);
    Headless::Pump();
    std::vector<uint32_t> atStart = Headless::Pixels(w.status, ColumnPane(w.status));
    EXPECT_NE(std::count(atStart.begin(), atStart.end(), 0u), 0) << "a column number";
    SendMessageW(engine, WM_KEYDOWN, VK_END, 0);
    Headless::Pump();
    EXPECT_NE(Headless::Pixels(w.status, ColumnPane(w.status)), atStart);
    // a repaint of the bar keeps the engine's texts
    std::vector<uint32_t> atEnd = Headless::Pixels(w.status, ColumnPane(w.status));
    RedrawWindow(w.status, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(Headless::Pixels(w.status, ColumnPane(w.status)), atEnd);
  }
  EXPECT_TRUE(qv::gdi::WriteWindowPng(w.frame, (qv::test::OutputFolder() / "rich_text_window.png").string()));
}

// Whether the window titled so is gone from the display within 5 s.
bool Gone(const Xvfb& x, const std::string& title) {
  for (int i = 0; i < 250; ++i) {
    if (!x.WaitForWindow(title, 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// How many pixels of the X window differ from the headless window's client area, once the
// program has drawn (at most 5 s), and where the first one is.
std::string Differences(const Xvfb& x, ::Window w, HWND frame) {
  Headless::Pump();
  std::vector<uint32_t> expected = Headless::Pixels(frame, ClientOf(frame)), shown;
  int left, top, width, height;
  x.Geometry(w, left, top, width, height);
  if (size_t(width) * height != expected.size()) return "the X window is " + std::to_string(width) + " wide";
  for (int i = 0; i < 100 && shown != expected; ++i) {  // the program draws in its own time
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = x.Capture(w, 0, 0, width, height);
  }
  size_t differing = 0, first = 0;
  for (size_t i = shown.size(); i-- > 0;)
    if (shown[i] != expected[i]) ++differing, first = i;
  if (!differing) return "";
  return std::to_string(differing) + " pixels, the first at x " + std::to_string(first % size_t(width)) + ", y " +
         std::to_string(first / size_t(width));
}

// A key down and up here (Xlib's KeyPress is a macro).
void Press(BYTE key) {
  qv::user::KeyDown(key);
  qv::user::KeyUp(key);
}

template <class Proc>
Proc Export(const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(u"richpane.dll"), name)));
}

// The caret's format in the headless window: bold, italic and the size in quarter points.
struct Format {
  LONG bold, italic;
  WORD quarterPoints;
  bool operator==(const Format&) const = default;
};
Format FormatOf(const demo::RichTextWindow& w) {
  using Getter = LONG(WINAPI*)(HWND);
  struct {
    WORD size, carried;
    LOGFONTW font;
    COLORREF colour;
  } format{};
  SendMessageW(demo::EngineOf(w.container), 1320 /* IWM_GETFONTDESC */, 0xFFFF /* the caret's */, LPARAM(&format));
  return Format{Export<Getter>("RTC_GetTextBold")(w.container), Export<Getter>("RTC_GetTextItalic")(w.container),
                format.size};
}

// A person formats a word on the display: the word double-clicked and the tool bar's bold
// button, then the Font dialog opened from the bar, a size typed and italic chosen with the
// keyboard, OK; once more, cancelled. The same input goes to the same window made headless here,
// where the document's format is read; the X window shows, pixel for pixel, what it draws.
TEST(RichTextWindow, APersonFormatsAWordAndTheXWindowShowsWhatTheSameWindowDrawsHeadless) {
  std::unique_ptr<Xvfb> x = Xvfb::Start();
  if (!x) GTEST_SKIP() << "no Xvfb on this machine";
  qv::test::TempFolder folder;
  std::ofstream(folder.At("letter.txt")) << "Dear reader,\nA second line.";
  Program program(x->Name(), folder.At("letter.txt"), {"QV_CaretBlinkTime=100000000"});  // the caret stays drawn
  ::Window w = x->WaitForWindow("Quivane Rich Text");
  ASSERT_TRUE(w);
  int left, top, width, height;
  x->Geometry(w, left, top, width, height);
  Headless scene(folder.At("letter.txt"));
  const demo::RichTextWindow& here = scene.window;
  EXPECT_EQ(Differences(*x, w, here.frame), "") << "as loaded";
  Format plain = FormatOf(here);

  // the bold button: the first of the bar's style row; a free place of the bar, right of its rows
  HWND bar = FindWindowExW(here.container, nullptr, u"QV100IconBar", nullptr);
  HWND styles = GetDlgItem(bar, 3232);
  ASSERT_TRUE(styles);
  RECT row = ClientOf(styles), barArea = ClientOf(bar);
  POINT bold = scene.InFrame(styles, POINT{row.right / 8, row.bottom / 2});
  POINT free{barArea.right - 12, barArea.bottom / 2};
  ASSERT_EQ(ChildWindowFromPoint(bar, free), bar) << "no box or button there";
  free = scene.InFrame(bar, free);
  POINT origin{0, 0};
  ClientToScreen(here.frame, &origin);
  auto click = [&](POINT at, int count) {
    x->Click(left + at.x, top + at.y, count);
    for (int i = 0; i < count; ++i) qv::user::Click(qv::user::Button::Left, origin.x + at.x, origin.y + at.y);
    Headless::Pump();
  };
  click(kReader, 2);
  click(bold, 1);
  EXPECT_EQ(FormatOf(here), (Format{1, 0, plain.quarterPoints}));
  EXPECT_EQ(Differences(*x, w, here.frame), "") << "bold";

  struct Answer {
    const char* size;
    bool ok;
    Format then;
  } answers[] = {{"20", true, Format{1, 1, 80}}, {"30", false, Format{1, 1, 80}}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.ok ? "OK" : "cancelled");
    // the same keys, typed here once the dialog waits for them
    qv::dialogs::Script keys({[&](HWND) {
      qv::user::SetKeyDown(VK_MENU, true);
      Press('S');
      qv::user::SetKeyDown(VK_MENU, false);
      qv::user::Type(qv::text::FromUtf8(a.size));
      if (a.ok) {
        qv::user::SetKeyDown(VK_MENU, true);
        Press('I');
        qv::user::SetKeyDown(VK_MENU, false);
      }
      Press(a.ok ? VK_RETURN : VK_ESCAPE);
    }});
    x->Click(left + free.x, top + free.y, 2);
    ASSERT_TRUE(x->WaitForWindow("Replace Font"));
    x->Key("s", false, false, true);
    x->Type(a.size);
    if (a.ok) x->Key("i", false, false, true);
    x->Key(a.ok ? "Return" : "Escape");
    EXPECT_TRUE(Gone(*x, "Replace Font"));
    EXPECT_TRUE(x->WaitForFocus(w)) << "the window has the keyboard again";
    for (int i = 0; i < 2; ++i) qv::user::Click(qv::user::Button::Left, origin.x + free.x, origin.y + free.y);
    Headless::Pump();
    EXPECT_EQ(FormatOf(here), a.then);
    EXPECT_EQ(Differences(*x, w, here.frame), "");
  }
  x->Close(w);
  int status;
  EXPECT_EQ(program.Output(status), "Dear reader,\r\nA second line.\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
