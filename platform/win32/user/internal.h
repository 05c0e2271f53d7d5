// State shared by the window side's sources: classes, windows and the per-thread queue.
#pragma once
#include "win32/user.h"
#include "win32/user_test.h"
#include "win32/gdi.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::user {

// Numbers of windows, menus and cursors: multiples of 4 from 0x10020, all below 2^32.
uintptr_t NewHandleNumber();
inline const HWND kDesktop = HWND(uintptr_t(0x10010));
// Names of classes, properties and windows compare ignoring case.
bool SameName(std::u16string_view a, std::u16string_view b);

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr, iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCWSTR menuName = nullptr;
  std::vector<BYTE> extra;
  int windowExtra = 0;
  bool global = false, system = false;
  std::atomic<int> windows{0};  // windows of every thread
};

struct ScrollBar {
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
  UINT disabled = 0;  // ESB_ bits
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::atomic<WNDPROC> proc{nullptr};  // read without the lock by the window's own thread
  DWORD style = 0, exStyle = 0;
  HWND parent = nullptr, owner = nullptr;
  std::vector<HWND> children;  // z-order, top first
  LONG_PTR id = 0, userData = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  HMENU systemMenu = nullptr;  // made by the first GetSystemMenu
  DWORD thread = 0;
  std::u16string text;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::u16string, HANDLE>> props;
  RECT rect{};            // window rectangle in the parent's client coordinates (screen for top level)
  RECT client{};          // client area in window coordinates
  RECT restore{};         // rectangle before minimising or maximising
  HRGN update = nullptr;  // client coordinates; null: nothing to paint
  bool erase = false, internalPaint = false;
  bool frameDirty = false;  // WM_NCPAINT due at the next BeginPaint
  bool destroying = false, created = false;
  ScrollBar bars[3];  // SB_HORZ, SB_VERT, SB_CTL
};

std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);

// Windows by handle; null for an unknown or destroyed handle. Only the window's own thread
// destroys it, so that thread may keep the pointer until it next sends a message; another thread
// uses it only while it holds WindowTreeLock.
Window* Find(HWND hwnd);
Window* Checked(HWND hwnd);     // Find, with ERROR_INVALID_WINDOW_HANDLE when unknown
Window* FindOwn(HWND hwnd);     // Find, for a window of the calling thread only; no error
DWORD WindowThread(HWND hwnd);  // from any thread: the thread that owns the window, 0 for none
// The table of windows and the top-level z-order are shared by every thread: they change under
// this lock (recursive, so Find works inside), and readers of the top levels take a copy.
std::recursive_mutex& WindowTreeLock();
std::vector<HWND> TopLevels();  // z-order, top first
void AddTopLevel(HWND hwnd);    // at the top
// The list holding w (its parent's children or the top levels); use it under WindowTreeLock.
std::vector<HWND>& Siblings(Window& w);

// Geometry helpers.
POINT ClientOrigin(HWND hwnd);  // screen position of the client area's top-left corner
POINT WindowOrigin(HWND hwnd);  // screen position of the window's top-left corner
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu, bool withScrollBars);
// WM_GETMINMAXINFO for windows with a sizing frame or overlapped ones; nullopt for the others.
std::optional<MINMAXINFO> MinMaxInfo(HWND hwnd);
// Keeps a size within the window's tracking sizes (when it has any).
void ClampToTracking(HWND hwnd, int& cx, int& cy);
bool ReallyVisible(HWND hwnd);  // the window and every ancestor have WS_VISIBLE
void SyncSurface(Window& w);    // tells the drawing side the window's rectangles
// Style bits and rectangles change under WindowTreeLock, as other threads read them.
void ChangeStyle(Window& w, DWORD clear, DWORD set);
void ChangeRects(Window& w, const RECT& rect, const RECT& client);
int ScaledMetric(int value);

// Painting (paint.cpp).
// The children an invalidation reaches: none, those of a window without WS_CLIPCHILDREN
// (the default, judged at each level), or all (RDW_ALLCHILDREN).
enum class ChildrenToo { None, Unclipped, All };
void Invalidate(HWND hwnd, HRGN region, bool erase, ChildrenToo children);
void ForgetUpdate(Window& w);
bool NeedsPaint(HWND hwnd);
HWND FindPaintWindow(HWND filter);
void DrawNonClient(HWND hwnd);
// For its life the DC draws in device units whatever mapping it carries (a class DC keeps the
// one its window gave it); the mapping comes back afterwards.
class DeviceUnits {
 public:
  explicit DeviceUnits(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
  }
  ~DeviceUnits() { RestoreDC(dc_, saved_); }
  DeviceUnits(const DeviceUnits&) = delete;
  DeviceUnits& operator=(const DeviceUnits&) = delete;

 private:
  HDC dc_;
  int saved_;
};
// Scroll bars (paint.cpp): the DefWindowProc part of clicks on the non-client bars.
void TrackScrollBar(HWND hwnd, int hit, POINT screen);
RECT ScrollBarRect(HWND hwnd, int bar);  // window coordinates; empty when not shown
void DrawScrollBar(HDC dc, HWND hwnd, int bar);

// Messages (messages.cpp).
struct ThreadState;
ThreadState& Thread();
void RemoveWindowMessages(HWND hwnd);
void KillWindowTimers(HWND hwnd);
// Input (input.cpp).
HWND ActivateWindow(HWND hwnd, bool click);
void ForgetWindowInput(HWND hwnd);  // focus, capture, activation leaving a window
LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT HitTest(HWND hwnd, POINT screen);
bool CookInput(ThreadState& t);  // turns raw input into a message at the queue's head
// The queue status kind (QS_KEY, QS_MOUSEMOVE, QS_MOUSEBUTTON) of an input message.
UINT InputKind(UINT message);
// Something of the QS_ kinds came for the thread: MsgWaitForMultipleObjects counts it as new.
void NoteArrival(DWORD thread, UINT kinds);
// A key from a display's keyboard: with layoutChar, c is the character its layout gives (0: none)
// and TranslateMessage makes WM_CHAR of that; carried in the key's lParam above bit 31.
void QueueLayoutKey(BYTE virtualKey, bool down, WCHAR c, bool layoutChar);
inline constexpr LPARAM kLayoutCharBit = LPARAM(1) << 48;
struct RawInput;
// Caret (scroll.cpp).
void ForgetCaret(HWND hwnd);
// On a display the thread's shown caret blinks: turns it over when it is due and answers when it
// is due next (nullopt: no caret shown).
std::optional<ULONGLONG> BlinkCaret();
// The caret's pixels taken away before a window's pixels move, and put back after.
void TakeCaretAway(HWND hwnd);
void PutCaretBack(HWND hwnd);
// Clipboard (clipboard.cpp).
void ClipboardOwnerDestroyed(HWND hwnd);
// What another program put on the display's clipboard, in the clipboard's formats, in place of
// the clipboard's contents (WM_DESTROYCLIPBOARD to the owner, no owner after it).
void ReplaceClipboard(const std::vector<std::pair<UINT, std::string>>& contents);
// Menus (menus.cpp).
void DestroyWindowMenu(HMENU menu);
// Cursors (cursors.cpp).
HCURSOR SystemCursor(LPCWSTR id);

// The per-thread queue.
struct RawInput {
  UINT message;   // WM_MOUSEMOVE, WM_LBUTTONDOWN, ..., WM_KEYDOWN, WM_KEYUP, ...
  WPARAM wParam;  // virtual key (keys), wheel delta (wheel)
  LPARAM lParam;  // key flags (keys); a VK_PACKET key's character in bits 32-47
  POINT pt;
  DWORD time;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  ULONGLONG due;
};

struct ThreadState {
  std::deque<MSG> posted;
  std::deque<MSG> input;     // cooked input messages
  std::deque<RawInput> raw;  // raw events not yet cooked
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  HWND focus = nullptr, active = nullptr, capture = nullptr;
  BYTE keys[256] = {}, asyncKeys[256] = {};
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  POINT cursorPos{};
  DWORD lastTime = 0;
  POINT lastPos{};
  HWND mouseActivating = nullptr;  // the top-level window asked by a WM_MOUSEACTIVATE in progress
  // double-click memory
  UINT lastDown = 0;
  HWND lastDownWindow = nullptr;
  DWORD lastDownTime = 0;
  POINT lastDownPos{};
  UINT_PTR nextTimerId = 0x7FF0;
  int wakeFd = -1;  // with a display or a handle wait: written when another thread posts or a handle is set
  std::atomic<UINT> arrived{0};  // the QS_ kinds that came since the thread last looked at its queue
  ULONGLONG timersSeenAt = 0;    // when it last looked: timers due after that are new
};

}  // namespace qv::user
