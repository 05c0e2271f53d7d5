// The rich text window: the frame lays the control and its status bar out, hands the bar's panes
// to the engine and gives the engine its texts back whenever the bar has painted itself anew.
#include "rich_text_frame.h"

#include "demo_container.h"

#include "layout/engine_message_ids.h"
#include "status_bar.h"
#include "win32/strings.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace demo {

namespace {

using namespace richpane;
using namespace richpane::engine_ids;

constexpr int kContainerId = 1, kStatusId = 2;

// The engine's status panes as the bar places them: the bar's panes are counted from its right
// edge, so that column, line, page and progress read from right to left.
struct StatusPane {
  RECT rect;
  LONG hidden;
  HFONT font;
};
struct StatusPaneLayout {
  StatusPane panes[4];  // progress, column, line, page
};
constexpr int kPaneWidths[4] = {60, 80, 60, 150};  // the bar's panes: column, line, page, progress
constexpr int kBarPaneOfEngine[4] = {3, 0, 1, 2};

struct Frame {
  RichTextWindow window;
  bool textOnClose = false;
  StatusPaneLayout layout{};  // the engine keeps a pointer to it
  WNDPROC barProc = nullptr;
};

Frame* FrameOf(HWND frame) { return reinterpret_cast<Frame*>(GetWindowLongPtrW(frame, GWLP_USERDATA)); }

// The boxes of the bar's panes (right-aligned, or from x 0 in reverse order when the bar is too
// narrow), inside their sunken frames.
void PlacePanes(StatusPaneLayout& layout, int width, int height) {
  int total = 0;
  for (int w : kPaneWidths) total += w;
  RECT boxes[4];
  if (width - total - 2 >= 0) {
    int end = width - 2;
    for (int i = 0; i < 4; ++i) {
      boxes[i] = RECT{end - kPaneWidths[i] + 2, 3, end, height - 2};
      end -= kPaneWidths[i];
    }
  } else {
    int x = 0;
    for (int i = 3; i >= 0; --i) {
      boxes[i] = RECT{x + 2, 3, x + kPaneWidths[i], height - 2};
      x += kPaneWidths[i];
    }
  }
  for (int pane = 0; pane < 4; ++pane) {
    const RECT& b = boxes[kBarPaneOfEngine[pane]];
    layout.panes[pane].rect = RECT{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
  }
}

// Painting the bar takes the engine's texts away: the engine writes them again.
LRESULT CALLBACK StatusBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  Frame* f = FrameOf(GetParent(bar));
  LRESULT result = CallWindowProcW(f->barProc, bar, message, wParam, lParam);
  if (message == WM_PAINT && EngineOf(f->window.container))
    SendMessageW(EngineOf(f->window.container), IWM_SETSTATUSWINDOW, WPARAM(bar), LPARAM(&f->layout));
  return result;
}

void Layout(Frame& f, int width, int height) {
  int barHeight = int(SendMessageW(f.window.status, TSM_GETHEIGHT, 0, 0));
  MoveWindow(f.window.container, 0, 0, width, height - barHeight, TRUE);
  MoveWindow(f.window.status, 0, height - barHeight, width, barHeight, TRUE);
  PlacePanes(f.layout, width, barHeight);
}

// The engine's whole text (the container's WM_GETTEXT answers the selection).
void PrintText(HWND engine) {
  int length = int(SendMessageW(engine, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text(size_t(length) + 1, u'\0');
  SendMessageW(engine, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  std::string utf8 = qv::text::ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  Frame* f = FrameOf(frame);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
    delete f;
    return DefWindowProcW(frame, message, wParam, lParam);
  }
  if (!f || !f->window.frame) return DefWindowProcW(frame, message, wParam, lParam);
  HWND engine = EngineOf(f->window.container);
  switch (message) {
    case WM_SIZE: Layout(*f, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETFOCUS: SetFocus(engine ? engine : f->window.container); return 0;
    case WM_CLOSE:
      if (f->textOnClose && engine) PrintText(engine);
      DestroyWindow(frame);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

// RTF by its opening, the native format as binary bytes, text otherwise.
enum class Kind { Missing, Rtf, Native, Text };
Kind KindOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Kind::Missing;
  std::vector<char> head(512);
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  if (head.size() >= 5 && std::memcmp(head.data(), "{\\rtf", 5) == 0) return Kind::Rtf;
  for (char c : head)
    if (c == '\0') return Kind::Native;
  return Kind::Text;
}

bool Load(HMODULE library, HWND container, const char* path) {
  using InsertProc = LONG(WINAPI*)(HWND, const WCHAR*, LONG, LONG);
  auto insert =
      reinterpret_cast<InsertProc>(reinterpret_cast<void (*)()>(GetProcAddress(library, "RTC_InsertDocument")));
  std::u16string name = qv::text::FromUtf8(path);
  switch (KindOf(path)) {
    case Kind::Missing: return false;
    case Kind::Rtf: return insert && insert(container, name.c_str(), 1, 3) == 1;
    case Kind::Native: {
      HWND engine = EngineOf(container);
      return engine && SendMessageW(engine, IWM_LOADNATIVEFILE, 0, LPARAM(name.c_str()));
    }
    case Kind::Text: return insert && insert(container, name.c_str(), 1, 1) == 1;
  }
  return false;
}

// The control's status bar with the four panes the engine writes into, in the frame's font.
HWND CreateStatusBar(HWND frame, Frame& f) {
  HWND bar = CreateWindowExW(0, u"QV100ToolsStatus", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame,
                             HMENU(INT_PTR(kStatusId)), nullptr, nullptr);
  if (!bar) return nullptr;
  HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(bar, WM_SETFONT, WPARAM(font), 0);
  for (int width : kPaneWidths) SendMessageW(bar, TSM_ADDPANE, WPARAM(width), 1);
  for (StatusPane& pane : f.layout.panes) pane.font = font;
  f.barProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(bar, GWLP_WNDPROC, LONG_PTR(StatusBarProc)));
  return bar;
}

}  // namespace

HWND EngineOf(HWND container) { return FindWindowExW(container, nullptr, u"QV100RichTextEdit", nullptr); }

RichTextWindow CreateRichTextWindow(HMODULE library, const char* file, bool textOnClose, bool& loaded) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = u"QuivaneRichTextWindow";
  wc.hbrBackground = HBRUSH(INT_PTR(COLOR_BTNFACE + 1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, u"Quivane Rich Text", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 820, 600, nullptr, nullptr, nullptr, nullptr);
  auto* f = new Frame;
  f->textOnClose = textOnClose;
  SetWindowLongPtrW(frame, GWLP_USERDATA, LONG_PTR(f));
  CreateParams p = WithBars();
  f->window.container = CreateWindowExW(0, u"QVRTC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame,
                                        HMENU(INT_PTR(kContainerId)), nullptr, &p);
  f->window.status = f->window.container ? CreateStatusBar(frame, *f) : nullptr;
  if (!f->window.status) {
    DestroyWindow(frame);
    return RichTextWindow{};
  }
  f->window.frame = frame;
  RECT client;
  GetClientRect(frame, &client);
  Layout(*f, client.right, client.bottom);
  loaded = file && Load(library, f->window.container, file);
  SendMessageW(EngineOf(f->window.container), IWM_SETSTATUSWINDOW, WPARAM(f->window.status), LPARAM(&f->layout));
  return f->window;
}

}  // namespace demo
