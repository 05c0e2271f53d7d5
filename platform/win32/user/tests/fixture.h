// A window class that logs the messages it receives, as "name:MESSAGE", for scenario tests.
#pragma once
#include "win32/settings.h"
#include "win32/time.h"
#include "win32/user.h"
#include "win32/user_test.h"
#include "win32/gdi.h"
#include "win32/gdi_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::user::testing {

// The table is built on the first call. A message missing from it gives an empty name, which
// LoggingProc takes as "do not log", so a scenario that needs another message must have it added
// here.
inline std::string MessageName(UINT m) {
  static const std::map<UINT, std::string> names = {{WM_CREATE, "CREATE"},
                                                    {WM_DESTROY, "DESTROY"},
                                                    {WM_MOVE, "MOVE"},
                                                    {WM_SIZE, "SIZE"},
                                                    {WM_ACTIVATE, "ACTIVATE"},
                                                    {WM_SETFOCUS, "SETFOCUS"},
                                                    {WM_KILLFOCUS, "KILLFOCUS"},
                                                    {WM_PAINT, "PAINT"},
                                                    {WM_ERASEBKGND, "ERASEBKGND"},
                                                    {WM_SHOWWINDOW, "SHOWWINDOW"},
                                                    {WM_SETCURSOR, "SETCURSOR"},
                                                    {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
                                                    {WM_WINDOWPOSCHANGING, "POSCHANGING"},
                                                    {WM_WINDOWPOSCHANGED, "POSCHANGED"},
                                                    {WM_NCCREATE, "NCCREATE"},
                                                    {WM_NCDESTROY, "NCDESTROY"},
                                                    {WM_NCCALCSIZE, "NCCALCSIZE"},
                                                    {WM_NCPAINT, "NCPAINT"},
                                                    {WM_GETMINMAXINFO, "GETMINMAXINFO"},
                                                    {WM_PARENTNOTIFY, "PARENTNOTIFY"},
                                                    {WM_KEYDOWN, "KEYDOWN"},
                                                    {WM_KEYUP, "KEYUP"},
                                                    {WM_CHAR, "CHAR"},
                                                    {WM_TIMER, "TIMER"},
                                                    {WM_VSCROLL, "VSCROLL"},
                                                    {WM_HSCROLL, "HSCROLL"},
                                                    {WM_MOUSEMOVE, "MOUSEMOVE"},
                                                    {WM_LBUTTONDOWN, "LBUTTONDOWN"},
                                                    {WM_LBUTTONUP, "LBUTTONUP"},
                                                    {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
                                                    {WM_CAPTURECHANGED, "CAPTURECHANGED"},
                                                    {WM_NCACTIVATE, "NCACTIVATE"},
                                                    {WM_COMMAND, "COMMAND"},
                                                    {WM_USER, "USER"},
                                                    {WM_RENDERFORMAT, "RENDERFORMAT"},
                                                    {WM_RENDERALLFORMATS, "RENDERALLFORMATS"},
                                                    {WM_DESTROYCLIPBOARD, "DESTROYCLIPBOARD"},
                                                    {WM_DRAWCLIPBOARD, "DRAWCLIPBOARD"},
                                                    {WM_PAINTCLIPBOARD, "PAINTCLIPBOARD"},
                                                    {WM_SIZECLIPBOARD, "SIZECLIPBOARD"},
                                                    {WM_VSCROLLCLIPBOARD, "VSCROLLCLIPBOARD"},
                                                    {WM_ASKCBFORMATNAME, "ASKCBFORMATNAME"},
                                                    {WM_INITMENU, "INITMENU"},
                                                    {WM_INITMENUPOPUP, "INITMENUPOPUP"},
                                                    {WM_STYLECHANGED, "STYLECHANGED"}};
  auto it = names.find(m);
  return it == names.end() ? "" : it->second;
}

// The state shared by the window procedure and the test, replaced as a whole before and after each
// case. A handle in names also marks a window for TearDown to destroy.
struct Log {
  std::vector<std::string> lines;
  std::map<HWND, std::string> names;
  // Per window, a handler that runs before DefWindowProcW; it sets handled to answer itself.
  std::map<std::pair<HWND, UINT>, std::function<LRESULT(WPARAM, LPARAM, bool& handled)>> handlers;
  std::vector<UINT> quiet;  // messages not logged
  std::string pending;      // the name of the window being created
};

// A window procedure is a plain function without access to the fixture, so both reach the log
// through this one static object.
inline Log& TheLog() {
  static Log log;
  return log;
}

// Logs first, then asks the handler for this window and message, then falls back to
// DefWindowProcW. Messages that a handler answers are therefore logged too, and a line stands
// before those of any messages sent while it is handled.
inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log& log = TheLog();
  std::string name = MessageName(message);
  bool quiet = std::find(log.quiet.begin(), log.quiet.end(), message) != log.quiet.end();
  if (!name.empty() && !quiet) {
    // CreateWindowExW sends messages before it has returned a handle, so the first one logged ties
    // the new handle to the name that Make left in pending. A window without a name is logged as
    // "?".
    if (!log.names.count(hwnd) && !log.pending.empty()) log.names[hwnd] = log.pending;
    auto n = log.names.find(hwnd);
    log.lines.push_back((n == log.names.end() ? std::string("?") : n->second) + ":" + name);
  }
  auto h = log.handlers.find({hwnd, message});
  if (h != log.handlers.end()) {
    bool handled = false;
    // A copy, because the handler may itself call On for the same message or reset the log, which
    // would destroy the stored function while it runs.
    auto handler = h->second;
    LRESULT r = handler(wParam, lParam, handled);
    // If the handler leaves handled false, its result is dropped and the default procedure runs as
    // well, so a handler can merely observe.
    if (handled) return r;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheLog() = Log{};
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = u"QvLogging";
    wc.cbWndExtra = 16;
    // A system colour index plus one stands for a brush of that colour; the one added keeps index
    // 0 apart from "no brush".
    wc.hbrBackground = HBRUSH(uintptr_t(COLOR_WINDOW + 1));
    ASSERT_TRUE(RegisterClassW(&wc));
    // The same structure is registered again under a second name, differing just in that its
    // windows receive double clicks.
    wc.lpszClassName = u"QvLoggingDbl";
    wc.style = CS_DBLCLKS;
    ASSERT_TRUE(RegisterClassW(&wc));
    qv::user::ResetInput();
  }
  void TearDown() override {
    // Windows with a parent or owner go down with it, so just the others are destroyed here.
    // IsWindow skips those the case has already destroyed. Their last messages still pass through
    // LoggingProc, which adds no names because pending is empty.
    for (auto& [h, n] : TheLog().names)
      if (IsWindow(h) && !GetParent(h)) DestroyWindow(h);
    MSG m;
    // Removes what is left without dispatching it, so posted messages and a WM_QUIT do not reach
    // the next case.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    TheLog() = Log{};
    // A class can be unregistered only when its windows are gone, hence after the loop above. Left
    // registered, it would make the assertions in the next SetUp fail.
    UnregisterClassW(u"QvLogging", nullptr);
    UnregisterClassW(u"QvLoggingDbl", nullptr);
    // Cases may have replaced the clock or overridden settings; both outlast the fixture and are
    // put back here.
    qv::clock::SetReal();
    qv::settings::ClearOverrides();
    qv::user::ResetInput();
  }
  // The name is set twice: in pending for the messages sent during creation, then under the
  // returned handle, which also covers a window whose creation logged nothing. For a child window,
  // id travels in the menu parameter, as CreateWindowExW expects.
  HWND Make(const std::string& name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0,
            LPCWSTR cls = u"QvLogging") {
    TheLog().pending = name;
    HWND hwnd = CreateWindowExW(0, cls, u"", style, x, y, w, h, parent, HMENU(uintptr_t(id)), nullptr, nullptr);
    TheLog().pending.clear();
    TheLog().names[hwnd] = name;
    return hwnd;
  }
  // For windows that Make did not create. Naming one also hands it to TearDown.
  void Name(HWND hwnd, const std::string& name) { TheLog().names[hwnd] = name; }
  // One handler per window and message: a second call for the same pair replaces the first.
  void On(HWND hwnd, UINT message, std::function<LRESULT(WPARAM, LPARAM, bool&)> f) {
    TheLog().handlers[{hwnd, message}] = std::move(f);
  }
  // A reference to the log itself, so a case can clear it between steps.
  std::vector<std::string>& Lines() { return TheLog().lines; }
  // Replaces the earlier list instead of adding to it.
  void Quiet(std::vector<UINT> messages) { TheLog().quiet = std::move(messages); }
  // Dispatches everything the queue holds now (WM_PAINT included), translating keys.
  void Pump() {
    MSG m;
    // WM_PAINT comes back as long as a window has an invalid area, so a handler that never
    // validates would keep the queue from running empty. The limit of 1000 messages ends such a
    // loop.
    for (int guard = 0; guard < 1000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
};

}  // namespace qv::user::testing
