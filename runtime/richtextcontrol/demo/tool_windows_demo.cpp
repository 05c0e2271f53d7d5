// Lays out the control's tool windows over an engine window as a container does (tool bar, ruler
// and tab bar above, a status bar below that the engine writes into) and writes what they show to
// tool_windows.png: tool_windows_demo <output folder>.
#include "windows.h"
#include "win32/gdi_test.h"
#include "icon_bar.h"
#include "layout/engine_message_ids.h"
#include "status_bar.h"
#include "tab_bar.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace richpane;
using namespace richpane::engine_ids;

namespace {

// Builds one popup frame, stacks five child windows in it by adding up the heights below, fills
// them through messages and saves the frame as a picture. The library is loaded before the
// children are created, and a missing child ends the run early. The order at the end matters: the
// frame is painted, then each child again, and only then does the editor learn of the status bar
// it writes into. The exit code is 0 with a picture, 1 when a step failed and 2 for wrong
// arguments.
constexpr int kWidth = 640, kToolBar = 32, kRuler = 16, kTabBar = 16, kStatus = 22, kEngine = 200;

// Handed to the editor as raw memory through an LPARAM, so the order and sizes of the fields must
// match what the receiver of IWM_SETSTATUSWINDOW reads.
struct StatusPane {
  RECT rect;
  LONG hidden;
  HFONT font;
};

HWND Child(const WCHAR* cls, DWORD style, int y, int height, int id, HWND parent) {
  // For a child window the menu argument carries its id, hence the cast of a plain number to
  // HMENU.
  return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, y, kWidth, height, parent, HMENU(INT_PTR(id)),
                         nullptr, nullptr);
}

// Indents at 0 and 0.25 in, a right indent at 5.5 in, tab stops of each kind.
std::vector<BYTE> TabTable() {
  struct Entry {
    int engine, position;
    BYTE kind;
  } entries[] = {{1, 0, 6}, {2, 250, 9}, {3, 5500, 7}, {4, 1000, 0}, {5, 2000, 3}, {6, 3000, 1}, {7, 4000, 2}};
  // A two-byte head whose first byte is the count, then 12 bytes an entry: id at 0, position at 4,
  // kind at 8, the rest zero. Seven entries take 86 bytes, and the second starts at byte 14.
  std::vector<BYTE> table(2 + 12 * std::size(entries));
  table[0] = BYTE(std::size(entries));
  for (size_t i = 0; i < std::size(entries); ++i) {
    std::memcpy(&table[2 + 12 * i], &entries[i].engine, 4);
    std::memcpy(&table[2 + 12 * i + 4], &entries[i].position, 4);
    table[2 + 12 * i + 8] = entries[i].kind;
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tool_windows_demo <output folder>\n");
    return 2;
  }
  HMODULE library = LoadLibraryW(u"richpane.dll");
  if (!library) {
    std::fprintf(stderr, "richpane.dll not found\n");
    return 1;
  }
  WNDCLASSW host{};
  host.lpfnWndProc = DefWindowProcW;
  host.lpszClassName = u"DemoHost";
  host.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  RegisterClassW(&host);
  int height = kToolBar + kRuler + kTabBar + kEngine + kStatus;
  HWND frame = CreateWindowExW(0, u"DemoHost", u"Rich text", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                               height, nullptr, nullptr, nullptr, nullptr);
  HWND bar = Child(u"QV100IconBar", 0, 0, kToolBar, 3240, frame);
  HWND ruler = Child(u"QV100ToolsRuler", 0x90, kToolBar, kRuler, 3239, frame);
  HWND tabs = Child(u"QV100ToolsTab", 0, kToolBar + kRuler, kTabBar, 3238, frame);
  HWND editor = Child(u"QV100RichTextEdit", WS_VSCROLL | 0x300, kToolBar + kRuler + kTabBar, kEngine, 3232, frame);
  HWND status = Child(u"QV100ToolsStatus", 0, height - kStatus, kStatus, 9, frame);
  if (!bar || !ruler || !tabs || !editor || !status) {
    std::fprintf(stderr, "a window could not be made\n");
    return 1;
  }
  SetPropW(editor, u"RTC_WindowID", HANDLE(INT_PTR(3232)));
  SendMessageW(bar, IBM_SETSTYLE, 0x01, 0);
  CharFormat format{};
  format.size = 42;
  // Copies the five letters without a terminator; the zeroed structure supplies it.
  std::memcpy(format.font.lfFaceName, u"Arial", 10);
  SendMessageW(bar, IBM_SETCHARFORMAT, 0, LPARAM(&format));
  SendMessageW(tabs, TABM_SETUNIT, 1000, 0);
  SendMessageW(tabs, TABM_SETSTDTAB, 500, 0);
  std::vector<BYTE> table = TabTable();
  SendMessageW(tabs, TABM_SETMARKERS, 1, LPARAM(table.data()));
  const int panes[4] = {160, 60, 60, 60};
  for (int width : panes) SendMessageW(status, TSM_ADDPANE, width, 1);
  SendMessageW(status, TSM_SETMAINTEXT, 5, LPARAM(u"Ready"));
  StatusPane layout[4];
  int end = kWidth - 2;
  for (int i = 0; i < 4; ++i) {
    // Rectangles run from the right edge leftwards. With end at 638 the first pane, 160 wide,
    // spans x 481 to 637, and the next, 60 wide, 421 to 477.
    layout[i] =
        StatusPane{RECT{end - panes[i] + 3, 4, end - 1, kStatus - 3}, 0, HFONT(GetStockObject(DEFAULT_GUI_FONT))};
    end -= panes[i];
  }
  for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&m);
  UpdateWindow(frame);
  // Each window draws again after its parent, which paints over its children here.
  EnumChildWindows(
      frame,
      [](HWND child, LPARAM) {
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        // TRUE keeps the enumeration going; FALSE would stop it after the first child.
        return TRUE;
      },
      0);
  // Sent after the forced redraws, so they cannot paint over what the engine writes. The layout
  // array lives until main returns, longer than the frame.
  SendMessageW(editor, IWM_SETSTATUSWINDOW, WPARAM(status), LPARAM(layout));
  SetFocus(editor);
  bool written = qv::gdi::WriteWindowPng(frame, std::string(argv[1]) + "/tool_windows.png");
  std::printf(
      "The tool bar (bold pressed, Arial 10.50 from the caret's format), the ruler with its indents, the tab "
      "bar with a stop of each kind and the status bar saying \"Ready\", over an empty engine window: %s\n",
      written ? "tool_windows.png." : "no picture could be written.");
  // The windows go while the library is still loaded, since their last messages need its code.
  DestroyWindow(frame);
  FreeLibrary(library);
  return written ? 0 : 1;
}
