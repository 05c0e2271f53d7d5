// Services of the window side beyond the Windows API: input as a person makes it, the presenter
// that chooses from popup menus, the caret's state, system classes, and an in-process clipboard
// viewer for the owner-display protocol.
#pragma once
#include "win32/user_defs.h"

#include <functional>
#include <string>
#include <vector>

namespace qv::user {

// ---- input injection. Each call queues the raw event on the calling thread's input queue;
// GetMessageW/PeekMessageW turn it into the messages Windows makes (hit testing with
// WM_NCHITTEST, or the capture window; WM_SETCURSOR; WM_MOUSEACTIVATE and activation; double
// clicks for CS_DBLCLKS classes; keys to the focus window). Coordinates are screen coordinates.
// Buttons are physical: with swapped buttons (the SwapMouseButtons setting) the left one makes
// right-button messages. GetAsyncKeyState follows the injected events at once, GetKeyState as
// their messages are taken from the queue.
enum class Button { Left, Right, Middle };
void MouseMove(int x, int y);
void MouseDown(Button button, int x, int y);
void MouseUp(Button button, int x, int y);
void Click(Button button, int x, int y);  // down and up at one point
void Wheel(int x, int y, int delta);      // WM_MOUSEWHEEL, multiples of WHEEL_DELTA
void KeyDown(BYTE virtualKey);
void KeyUp(BYTE virtualKey);
void KeyPress(BYTE virtualKey);  // down and up
// Characters as typed: each one a VK_PACKET key down and up carrying it, so that
// TranslateMessage makes its WM_CHAR.
void Type(const std::u16string& text);
// Sets a key's state directly (both GetKeyState and GetAsyncKeyState), for tests of code that
// reads modifiers.
void SetKeyDown(BYTE virtualKey, bool down);
// Drops queued input, the key state and the double-click memory of the calling thread.
void ResetInput();

// ---- system classes: the layer registers the standard controls through this (global to every
// instance, never unregistered, superseded by an application class of the same name).
ATOM RegisterSystemClass(const WNDCLASSEXW& wc);

// ---- menus: TrackPopupMenu asks the presenter which command to choose.
struct MenuItemView {
  UINT id;  // command id, 0 for a separator, -1 for a submenu
  std::u16string text;
  UINT state;                       // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP bits
  std::vector<MenuItemView> items;  // a submenu's items
};
struct MenuRequest {
  HMENU menu;
  HWND owner;
  UINT flags;
  POINT at;
  std::vector<MenuItemView> items;
};
// Answers the command chosen, or 0 for none (the menu was dismissed). A choice that is not an
// enabled command of the menu counts as none.
using MenuPresenter = std::function<UINT(const MenuRequest&)>;
// Installs a presenter and answers the one it replaces; an empty one restores the default: on a
// display the person chooses, headless every menu is dismissed.
MenuPresenter SetMenuPresenter(MenuPresenter presenter);
// While it lives, keeps every menu shown and chooses the given commands in turn, then none.
class MenuScript {
 public:
  explicit MenuScript(std::vector<UINT> choices = {});
  ~MenuScript();
  MenuScript(const MenuScript&) = delete;
  MenuScript& operator=(const MenuScript&) = delete;
  const std::vector<MenuRequest>& Menus() const { return menus_; }

 private:
  std::vector<MenuRequest> menus_;
  std::vector<UINT> choices_;
  size_t next_ = 0;
  MenuPresenter previous_;
};

// ---- cursors: the shape a cursor handle stands for ("arrow", "wait", ... or the resource
// name, "#<id>" for a numbered one), "" for no cursor.
std::u16string CursorName(HCURSOR cursor);

// ---- the caret of the calling thread.
struct CaretState {
  HWND owner;
  POINT pos;
  SIZE size;
  int hideCount;  // 0: shown
};
CaretState Caret();

// ---- the clipboard viewer role of the owner-display protocol: the viewer window sends these
// to the clipboard owner with the global blocks Windows uses (a PAINTSTRUCT or a RECT).
// Each answers false when there is no owner or no CF_OWNERDISPLAY on the clipboard.
bool ViewerPaint(HWND viewer);                                       // WM_PAINTCLIPBOARD with a paint DC
bool ViewerSize(HWND viewer, const RECT& client);                    // WM_SIZECLIPBOARD
bool ViewerScroll(HWND viewer, bool vertical, WORD code, WORD pos);  // WM_V/HSCROLLCLIPBOARD
std::u16string ViewerFormatName();                                   // WM_ASKCBFORMATNAME
// Forgets the whole clipboard (data, owner, viewers) without messages, for test isolation.
void ResetClipboard();

}  // namespace qv::user
