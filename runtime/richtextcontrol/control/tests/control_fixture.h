// Tool windows under a visible top-level parent that records the WM_COMMAND codes it gets, at
// 96 DPI with the synthetic font; input goes through the layer's injection and the queue.
#pragma once
#include "status_bar.h"
#include "tool_button_row.h"

#include "test_folders.h"
#include "win32/gdi_test.h"
#include "win32/settings.h"
#include "win32/user_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace richpane::control_test {

// One WM_COMMAND taken apart: id and code are the low and high words of wParam, from is the window
// in lParam.
struct Command {
  WORD id;
  WORD code;
  HWND from;
};

struct Recorder {
  std::vector<Command> commands;
  // Optional hook, called after the command is stored and before the parent returns, so a test can
  // act in the middle of a notification.
  std::function<void(const Command&)> onCommand;
};
// Shared through a static because the window procedure has no access to the fixture object; SetUp
// and TearDown both replace it with an empty one.
inline Recorder& Recorded() {
  static Recorder recorder;
  return recorder;
}

inline LRESULT CALLBACK ToolsParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    Command c{LOWORD(wParam), HIWORD(wParam), HWND(lParam)};
    Recorded().commands.push_back(c);
    if (Recorded().onCommand) Recorded().onCommand(c);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ControlFixture : public testing::Test {
 protected:
  void SetUp() override {
    qv::settings::Override("FontProvider", "synthetic");
    qv::user::ResetInput();
    Register(u"ToolsParent", ToolsParentProc, 0, 0, HBRUSH(GetStockObject(WHITE_BRUSH)));
    Register(u"QV100ToolsButton", ToolButtonRowProc, 0x4000, 8, HBRUSH(INT_PTR(COLOR_BTNFACE + 1)));
    Register(u"QV100ToolsStatus", StatusBarProc, 0x4000, 8, HBRUSH(INT_PTR(COLOR_BTNFACE + 1)));
    // Counted after the classes are registered and before the parent exists, so the comparison in
    // TearDown covers the parent and what the test creates.
    blocks = qv::memory::LiveBlocks();
    parent = CreateWindowExW(0, u"ToolsParent", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 640, 300,
                             nullptr, nullptr, nullptr, nullptr);
    Recorded() = Recorder{};
  }
  // The order matters: destroying the parent destroys its children too, then the images go, then
  // the blocks are counted, and a class can be unregistered only once no window of it is left.
  void TearDown() override {
    qv::memory::FailAllocations(0, 0);
    DestroyWindow(parent);
    for (HBITMAP b : bitmaps) DeleteObject(b);
    EXPECT_EQ(qv::memory::LiveBlocks(), blocks);
    for (const WCHAR* name : {u"ToolsParent", u"QV100ToolsButton", u"QV100ToolsStatus"})
      UnregisterClassW(name, nullptr);
    // Drops the hook too, which may refer to locals of the test that has ended.
    Recorded() = Recorder{};
    qv::user::ResetInput();
    qv::settings::ClearOverrides();
  }

  static void Register(const WCHAR* name, WNDPROC procedure, UINT style, int extra, HBRUSH background) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extra;
    wc.hbrBackground = background;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  }

  static void Pump() {
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }

  // A client point of a window in screen coordinates.
  static POINT Screen(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }
  // Injection takes screen coordinates: client point 5, 5 of the parent, a borderless popup at
  // 100, 100, becomes 105, 105. The queue is emptied before returning, so the reaction can be
  // checked at once.
  static void Down(HWND w, int x, int y, qv::user::Button button = qv::user::Button::Left) {
    POINT p = Screen(w, x, y);
    qv::user::MouseDown(button, p.x, p.y);
    Pump();
  }
  static void Move(HWND w, int x, int y) {
    POINT p = Screen(w, x, y);
    qv::user::MouseMove(p.x, p.y);
    Pump();
  }
  static void Up(HWND w, int x, int y, qv::user::Button button = qv::user::Button::Left) {
    POINT p = Screen(w, x, y);
    qv::user::MouseUp(button, p.x, p.y);
    Pump();
  }
  static void ClickAt(HWND w, int x, int y) {
    Down(w, x, y);
    Up(w, x, y);
  }

  // Pending painting is done first; otherwise the pixel read could be from before the last change.
  static COLORREF Pixel(HWND window, int x, int y) {
    UpdateWindow(window);
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
  }

  // Row by row, with the right and bottom edges left out: a rectangle 0, 0, 3, 2 gives six
  // colours, and point 1, 1 is entry 4.
  static std::vector<COLORREF> Pixels(HWND window, const RECT& r) {
    UpdateWindow(window);
    HDC dc = GetDC(window);
    std::vector<COLORREF> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return out;
  }

  // A solid image of the given size with a black diagonal, owned by the fixture.
  HBITMAP Image(int w, int h, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    // Made from the screen's DC, because a fresh memory DC holds a monochrome bitmap and would
    // yield a monochrome image.
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    MoveToEx(dc, 0, 0, nullptr);
    // LineTo leaves out its end point, so in a square image the diagonal ends at the corner pixel
    // w - 1, h - 1.
    LineTo(dc, w, h);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    bitmaps.push_back(b);
    return b;
  }

  static std::vector<WORD> Codes() {
    std::vector<WORD> codes;
    for (const Command& c : Recorded().commands) codes.push_back(c.code);
    return codes;
  }

  static void WritePng(HWND window, const std::string& name) {
    Pump();
    UpdateWindow(window);
    // The parent's own painting covers its children here: they draw again on top.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM) {
          RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
          return TRUE;
        },
        0);
    std::string path = (qv::test::OutputFolder() / name).string();
    EXPECT_TRUE(qv::gdi::WriteWindowPng(window, path)) << path;
  }

  HWND parent = nullptr;
  size_t blocks = 0;
  std::vector<HBITMAP> bitmaps;
};

}  // namespace richpane::control_test
