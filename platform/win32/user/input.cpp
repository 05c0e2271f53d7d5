// Input as a person makes it: injected raw events become queue messages when the queue reaches
// them (hit testing, WM_SETCURSOR, WM_MOUSEACTIVATE, double clicks), plus focus, capture,
// activation and key state.
#include "display.h"
#include "internal.h"

#include "win32/msgbox.h"
#include "win32/settings.h"
#include "win32/time.h"

#include <algorithm>
#include <cstdlib>

namespace qv::user {

namespace {

bool IsButtonDown(UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN; }

// A null window is in no tree, so callers can pass an empty focus or capture without testing it
// first.
bool InTree(HWND root, HWND hwnd) { return hwnd && (hwnd == root || IsChild(root, hwnd)); }

// The key table records physical buttons while the MK_ flags name logical ones: with swapped
// buttons, holding the right one gives MK_LBUTTON. Callers update the table first, so a press
// includes its own button and a release does not.
WPARAM MouseKeys(const ThreadState& t) {
  bool swap = GetSystemMetrics(SM_SWAPBUTTON);
  auto down = [&](int vk) { return (t.asyncKeys[vk] & 0x80) != 0; };
  WPARAM k = 0;
  if (down(swap ? VK_RBUTTON : VK_LBUTTON)) k |= MK_LBUTTON;
  if (down(swap ? VK_LBUTTON : VK_RBUTTON)) k |= MK_RBUTTON;
  if (down(VK_MBUTTON)) k |= MK_MBUTTON;
  if (down(VK_SHIFT)) k |= MK_SHIFT;
  if (down(VK_CONTROL)) k |= MK_CONTROL;
  return k;
}

void SetAsync(ThreadState& t, int vk, bool down) {
  // Bit 0x80 means held, and bit 0x01 flips on each fresh press but not on a repeat. Two presses
  // and releases from zero go 0x81, 0x01, 0x80, 0x00.
  if (down && !(t.asyncKeys[vk] & 0x80)) t.asyncKeys[vk] ^= 0x01;
  t.asyncKeys[vk] = BYTE(down ? (t.asyncKeys[vk] | 0x80) : (t.asyncKeys[vk] & ~0x80));
  int generic = vk == VK_LSHIFT || vk == VK_RSHIFT       ? VK_SHIFT
                : vk == VK_LCONTROL || vk == VK_RCONTROL ? VK_CONTROL
                : vk == VK_LMENU || vk == VK_RMENU       ? VK_MENU
                                                         : 0;
  // A left or right modifier carries its change over to the general key. The general keys map to
  // nothing further, so this goes one step deep.
  if (generic) SetAsync(t, generic, down);
}

void Queue(UINT message, WPARAM wParam, LPARAM lParam, POINT pt) {
  ThreadState& t = Thread();
  t.raw.push_back(RawInput{message, wParam, lParam, pt, GetTickCount()});
  t.arrived |= InputKind(message);
}

// The logical button a physical one makes, with swapped buttons honoured.
UINT ButtonMessage(Button b, bool down) {
  bool swap = GetSystemMetrics(SM_SWAPBUTTON);
  if (swap && b != Button::Middle) b = b == Button::Left ? Button::Right : Button::Left;
  UINT base = b == Button::Left ? WM_LBUTTONDOWN : b == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  // Each button's release message is one above its press: WM_LBUTTONDOWN is 0x0201 and
  // WM_LBUTTONUP 0x0202.
  return down ? base : base + 1;
}

int PhysicalKey(Button b) { return b == Button::Left ? VK_LBUTTON : b == Button::Right ? VK_RBUTTON : VK_MBUTTON; }

// layoutChar: packet is the character the keyboard layout gave the key (none when 0), which
// TranslateMessage then takes instead of working one out from the virtual key.
void QueueKey(BYTE vk, bool down, WCHAR packet, bool layoutChar = false) {
  ThreadState& t = Thread();
  // Read before SetAsync overwrites it, as it is what tells a repeat from a first press in bit 30
  // below.
  bool wasDown = t.asyncKeys[vk] & 0x80;
  if (vk != VK_PACKET) SetAsync(t, vk, down);
  bool alt = t.asyncKeys[VK_MENU] & 0x80, ctrl = t.asyncKeys[VK_CONTROL] & 0x80;
  // Alt together with Ctrl counts as ordinary typing. Alt itself is named separately because on
  // its release the table already shows it as up, and the message must still be WM_SYSKEYUP.
  bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU;
  LPARAM lParam = 1 | (LPARAM(vk) << 16);
  if (alt) lParam |= LPARAM(1) << 29;
  if (!down || wasDown) lParam |= LPARAM(1) << 30;
  if (!down) lParam |= LPARAM(1) << 31;
  // The low 32 bits keep the usual key message layout, with the virtual key where the scan code
  // goes, and the character sits above them. Without a character or Alt, pressing A (0x41) gives
  // 0x00410001 and releasing it 0xC0410001.
  lParam = LPARAM(DWORD(lParam)) | (LPARAM(packet) << 32) | (layoutChar ? kLayoutCharBit : 0);
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Queue(message, vk, lParam, t.cursorPos);
}

void CookKey(ThreadState& t, const RawInput& r) {
  HWND target = t.focus;
  UINT message = r.message;
  // With no focus the active window gets the key, as a system key message. With neither, the key
  // is dropped.
  if (!target) {
    target = t.active;
    if (message == WM_KEYDOWN) message = WM_SYSKEYDOWN;
    if (message == WM_KEYUP) message = WM_SYSKEYUP;
  }
  if (target) t.input.push_back(MSG{target, message, r.wParam, r.lParam, r.time, r.pt, 0});
}

// Double clicks: the same button again on the same window, soon enough and near enough.
UINT DoubleClick(ThreadState& t, HWND target, UINT message, const RawInput& r, bool allowed) {
  if (!IsButtonDown(message)) return message;
  LONG dx = std::labs(r.pt.x - t.lastDownPos.x), dy = std::labs(r.pt.y - t.lastDownPos.y);
  // The time difference is unsigned, so it stays right when the tick count wraps. The size metrics
  // span the whole rectangle, hence the halves: a width of 4 allows 2 pixels either way.
  if (allowed && t.lastDown == message && t.lastDownWindow == target &&
      r.time - t.lastDownTime <= GetDoubleClickTime() && dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
      dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2) {
    // Forgetting the press makes a third quick click a single one again, so three clicks give
    // down, double, down. The double click message is two above the press.
    t.lastDown = 0;
    return message + 2;
  }
  t.lastDown = message;
  t.lastDownWindow = target;
  t.lastDownTime = r.time;
  t.lastDownPos = r.pt;
  return message;
}

void CookMouse(ThreadState& t, const RawInput& r) {
  if (r.message == WM_MOUSEWHEEL) {
    // The wheel follows the focus, not the window under the cursor, and its position stays in
    // screen coordinates.
    HWND target = t.focus ? t.focus : t.active;
    if (target) t.input.push_back(MSG{target, r.message, r.wParam, MAKELPARAM(r.pt.x, r.pt.y), r.time, r.pt, 0});
    return;
  }
  HWND target = t.capture;
  LRESULT hit = HTCLIENT;
  // Capture skips the hit test, and further down the activation and WM_SETCURSOR too. The message
  // then always counts as a client one, even when the point lies outside the window.
  if (!target) {
    target = WindowFromPoint(r.pt);
    while (target) {
      hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(r.pt.x, r.pt.y));
      if (hit != HTTRANSPARENT) break;
      // A window that answers HTTRANSPARENT hands the point on to its parent, which is asked in
      // turn. When no parent is left the event is dropped.
      target = GetParent(target);
    }
  }
  if (!target || !IsWindow(target) || !IsWindowEnabled(target)) return;
  bool client = hit == HTCLIENT || t.capture;
  Window* w = Find(target);
  // Presses outside the client area can become double clicks for any class; inside it the class
  // needs CS_DBLCLKS.
  UINT message = DoubleClick(t, target, r.message, r, !client || (w->cls->style & CS_DBLCLKS));
  // Tests the raw message, because the one just worked out may already be a double click, which
  // IsButtonDown does not recognize.
  if (IsButtonDown(r.message) && !t.capture) {
    HWND top = GetAncestor(target, GA_ROOT);
    if (top != t.active && top != t.mouseActivating) {
      // input the handler peeks at meanwhile belongs to the same click: it is not asked again
      t.mouseActivating = top;
      LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, WPARAM(top), MAKELPARAM(hit, r.message));
      t.mouseActivating = nullptr;
      // Zero counts as MA_ACTIVATE, so a window procedure that simply returns 0 still lets the
      // click activate its window. The two answers that eat the click end it here, before anything
      // is queued.
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) ActivateWindow(top, true);
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
  }
  if (!t.capture && IsWindow(target)) SendMessageW(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(hit, r.message));
  if (!IsWindow(target)) return;
  if (client) {
    POINT p = r.pt;
    ScreenToClient(target, &p);
    t.input.push_back(MSG{target, message, r.wParam, MAKELPARAM(p.x, p.y), r.time, r.pt, 0});
  } else {
    // The non-client messages run in the same order as the client ones: 0x0201 less 0x0200 plus
    // 0x00A0 is 0x00A1, WM_NCLBUTTONDOWN. They carry the hit code and screen coordinates.
    UINT nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    t.input.push_back(MSG{target, nc, WPARAM(hit), MAKELPARAM(r.pt.x, r.pt.y), r.time, r.pt, 0});
  }
}

}  // namespace

// Takes one raw event. True means an event was used up, not that a message came of it: input for a
// disabled window, for instance, leaves none.
bool CookInput(ThreadState& t) {
  if (t.raw.empty()) return false;
  // Copied and removed before it is worked on, since the handlers called on the way may look at
  // the queue and come back in here.
  RawInput r = t.raw.front();
  t.raw.pop_front();
  if (r.message >= WM_KEYFIRST && r.message <= WM_KEYLAST) CookKey(t, r);
  else CookMouse(t, r);
  return true;
}

HWND ActivateWindow(HWND hwnd, bool click) {
  ThreadState& t = Thread();
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  if (hwnd) hwnd = GetAncestor(hwnd, GA_ROOT);
  HWND old = t.active;
  if (hwnd == old) return old;
  // Set before any message goes out, so handlers that ask already see the new window. They may
  // also activate another or destroy either one, hence the checks before each pair of messages and
  // the last test before the display is told.
  t.active = hwnd;
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), LPARAM(hwnd));
  }
  if (hwnd && IsWindow(hwnd)) {
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(click ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd)), LPARAM(old));
  }
  // With nothing active any more, a focus left inside the old window is taken away as well.
  if (!hwnd && t.focus && old && InTree(old, t.focus)) SetFocus(nullptr);
  if (hwnd && t.active == hwnd) DisplayActivated(hwnd);
  return old;
}

// Takes capture, activation, focus and the remembered click away from a window and its children.
// Activation passes to the owner and a child's focus to its parent; where that fails, or a handler
// takes it back, the field is simply cleared.
void ForgetWindowInput(HWND hwnd) {
  ThreadState& t = Thread();
  if (InTree(hwnd, t.capture)) ReleaseCapture();
  if (t.active == hwnd) ActivateWindow(GetWindow(hwnd, GW_OWNER), false);
  if (t.active == hwnd) t.active = nullptr;
  if (InTree(hwnd, t.focus)) {
    Window* w = Find(hwnd);
    SetFocus(w && (w->style & WS_CHILD) ? w->parent : nullptr);
    if (InTree(hwnd, t.focus)) t.focus = nullptr;
  }
  if (InTree(hwnd, t.lastDownWindow)) t.lastDown = 0, t.lastDownWindow = nullptr;
}

LRESULT DefaultSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  // The parent is asked first, and if it falls back to this function it asks its own parent, so
  // the outermost window can decide. A nonzero answer ends it.
  if (w && (w->style & WS_CHILD) && w->parent && SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  // Hit codes can be negative: HTERROR is -2 and arrives as 0xFFFE in the low word, which matches
  // only once it is made signed again.
  short hit = short(LOWORD(lParam));
  if (hit == HTERROR) {
    if (IsButtonDown(HIWORD(lParam))) MessageBeep(0);
    return FALSE;
  }
  if (hit == HTCLIENT) {
    HCURSOR cursor = w ? w->cls->cursor : nullptr;
    if (!cursor) return FALSE;
    SetCursor(cursor);
    return TRUE;
  }
  LPCWSTR shape = IDC_ARROW;
  if (hit == HTLEFT || hit == HTRIGHT) shape = IDC_SIZEWE;
  if (hit == HTTOP || hit == HTBOTTOM) shape = IDC_SIZENS;
  if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
  if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) shape = IDC_SIZENESW;
  SetCursor(SystemCursor(shape));
  return TRUE;
}

LRESULT HitTest(HWND hwnd, POINT screen) {
  RECT wr;
  GetWindowRect(hwnd, &wr);
  // From here on all is measured from the window's top left corner, as the stored client area is.
  // The order of the tests decides where areas meet, with the client area first.
  POINT p{screen.x - wr.left, screen.y - wr.top};
  auto in = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  if (!in(RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top})) return HTNOWHERE;
  Window* w = Find(hwnd);
  if (in(w->client)) return HTCLIENT;
  RECT v = ScrollBarRect(hwnd, SB_VERT), h = ScrollBarRect(hwnd, SB_HORZ);
  if (in(v)) return HTVSCROLL;
  if (in(h)) return HTHSCROLL;
  // The corner where both scroll bars meet takes its width from the vertical bar and its height
  // from the horizontal one, and exists only when both do.
  if (v.right > v.left && h.right > h.left && in(RECT{v.left, h.top, v.right, h.bottom})) return HTSIZE;
  RECT frame = NonClientInsets(w->style & ~(WS_CAPTION & ~WS_BORDER & ~WS_DLGFRAME), w->exStyle, false, false);
  LONG width = wr.right - wr.left, height = wr.bottom - wr.top;
  if (w->style & WS_THICKFRAME) {
    bool left = p.x < frame.left, right = p.x >= width - frame.right;
    bool top = p.y < frame.top, bottom = p.y >= height - frame.bottom;
    // Top and bottom come before the sides, so a point in two bands at once is a corner.
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  } else if (p.x < frame.left || p.y < frame.top || p.x >= width - frame.right || p.y >= height - frame.bottom) {
    return HTBORDER;
  }
  // WS_CAPTION is made of two bits, so both are compared; a window with WS_BORDER alone has no
  // caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < frame.top + GetSystemMetrics(SM_CYCAPTION)) return HTCAPTION;
  if (w->menu && !(w->style & WS_CHILD) && p.y < w->client.top) return HTMENU;
  return HTNOWHERE;
}

void MouseMove(int x, int y) {
  ThreadState& t = Thread();
  // The position changes at once, while the message waits in the queue. GetCursorPos can therefore
  // be ahead of the mouse messages a program has read.
  t.cursorPos = POINT{x, y};
  Queue(WM_MOUSEMOVE, MouseKeys(t), 0, t.cursorPos);
}

void MouseDown(Button button, int x, int y) {
  ThreadState& t = Thread();
  t.cursorPos = POINT{x, y};
  SetAsync(t, PhysicalKey(button), true);
  Queue(ButtonMessage(button, true), MouseKeys(t), 0, t.cursorPos);
}

void MouseUp(Button button, int x, int y) {
  ThreadState& t = Thread();
  t.cursorPos = POINT{x, y};
  SetAsync(t, PhysicalKey(button), false);
  Queue(ButtonMessage(button, false), MouseKeys(t), 0, t.cursorPos);
}

void Click(Button button, int x, int y) {
  MouseDown(button, x, y);
  MouseUp(button, x, y);
}

void Wheel(int x, int y, int delta) {
  ThreadState& t = Thread();
  t.cursorPos = POINT{x, y};
  Queue(WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(t), delta), 0, t.cursorPos);
}

void QueueLayoutKey(BYTE virtualKey, bool down, WCHAR c, bool layoutChar) { QueueKey(virtualKey, down, c, layoutChar); }

void KeyDown(BYTE virtualKey) { QueueKey(virtualKey, true, 0); }
void KeyUp(BYTE virtualKey) { QueueKey(virtualKey, false, 0); }
void KeyPress(BYTE virtualKey) {
  KeyDown(virtualKey);
  KeyUp(virtualKey);
}

// Sends each UTF-16 unit as a press and release of VK_PACKET, leaving the key table alone. A
// character beyond the basic plane goes as two units, hence four events.
void Type(const std::u16string& text) {
  for (WCHAR c : text) {
    QueueKey(VK_PACKET, true, c);
    QueueKey(VK_PACKET, false, c);
  }
}

// Changes both key tables without queueing a message, so GetKeyState and GetAsyncKeyState agree at
// once.
void SetKeyDown(BYTE virtualKey, bool down) {
  ThreadState& t = Thread();
  SetAsync(t, virtualKey, down);
  t.keys[virtualKey] = t.asyncKeys[virtualKey];
  for (int generic : {VK_SHIFT, VK_CONTROL, VK_MENU}) t.keys[generic] = t.asyncKeys[generic];
}

// Drops waiting input and held keys but leaves focus, capture, activation and the cursor position
// as they are.
void ResetInput() {
  ThreadState& t = Thread();
  t.raw.clear();
  t.input.clear();
  std::fill(std::begin(t.keys), std::end(t.keys), 0);
  std::fill(std::begin(t.asyncKeys), std::end(t.asyncKeys), 0);
  t.lastDown = 0;
  t.lastDownWindow = nullptr;
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT HWND WINAPI SetFocus(HWND hwnd) {
  ThreadState& t = Thread();
  if (hwnd && !Checked(hwnd)) return nullptr;
  if (hwnd == t.focus) return hwnd;
  if (hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (top != t.active) ActivateWindow(top, false);
    if (!IsWindow(hwnd)) return nullptr;
  }
  HWND old = t.focus;
  // Checked a second time because activating the top-level window sends messages whose handlers
  // may have set this very focus already.
  if (hwnd == old) return old;
  t.focus = hwnd;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
  // The handler of WM_KILLFOCUS may have moved the focus elsewhere; this window is then not told
  // it has it.
  if (hwnd && t.focus == hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, WPARAM(old), 0);
  return old;
}

QV_EXPORT HWND WINAPI GetFocus(void) { return Thread().focus; }

QV_EXPORT HWND WINAPI SetCapture(HWND hwnd) {
  ThreadState& t = Thread();
  if (hwnd && !Checked(hwnd)) return nullptr;
  HWND old = t.capture;
  t.capture = hwnd;
  if (old && old != hwnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  return old;
}

QV_EXPORT BOOL WINAPI ReleaseCapture(void) {
  ThreadState& t = Thread();
  HWND old = t.capture;
  // Cleared before the message, so a handler of WM_CAPTURECHANGED finds no capture, and calling
  // ReleaseCapture again from there sends nothing more.
  t.capture = nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

QV_EXPORT HWND WINAPI GetCapture(void) { return Thread().capture; }

QV_EXPORT HWND WINAPI SetActiveWindow(HWND hwnd) { return ActivateWindow(hwnd, false); }
QV_EXPORT HWND WINAPI GetActiveWindow(void) { return Thread().active; }
QV_EXPORT BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!Checked(hwnd)) return FALSE;
  ActivateWindow(hwnd, false);
  return TRUE;
}
QV_EXPORT HWND WINAPI GetForegroundWindow(void) { return Thread().active; }

QV_EXPORT SHORT WINAPI GetKeyState(int virtualKey) {
  BYTE k = Thread().keys[virtualKey & 0xFF];
  // A held key sets the top bits, so the result is negative: 0xFF80, or 0xFF81 with the toggle bit
  // on.
  return SHORT((k & 0x80 ? 0xFF80 : 0) | (k & 0x01));
}

QV_EXPORT SHORT WINAPI GetAsyncKeyState(int virtualKey) {
  return SHORT(Thread().asyncKeys[virtualKey & 0xFF] & 0x80 ? 0x8000 : 0);
}

QV_EXPORT BOOL WINAPI GetKeyboardState(PBYTE keyState) {
  if (!keyState) return FALSE;
  std::copy(std::begin(Thread().keys), std::end(Thread().keys), keyState);
  return TRUE;
}

// The buffer must hold 256 bytes. Only the table behind GetKeyState changes; GetAsyncKeyState
// still answers from the other one.
QV_EXPORT BOOL WINAPI SetKeyboardState(PBYTE keyState) {
  if (!keyState) return FALSE;
  std::copy(keyState, keyState + 256, Thread().keys);
  return TRUE;
}

QV_EXPORT BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = Thread().cursorPos;
  return TRUE;
}

QV_EXPORT BOOL WINAPI SetCursorPos(int x, int y) {
  // Goes the way of real movement, so the program also gets a WM_MOUSEMOVE.
  MouseMove(x, y);
  return TRUE;
}

QV_EXPORT UINT WINAPI GetDoubleClickTime(void) { return UINT(qv::settings::GetInt("DoubleClickTime")); }

QV_EXPORT BOOL WINAPI SetDoubleClickTime(UINT milliseconds) {
  // Zero brings back 500 milliseconds.
  qv::settings::Override("DoubleClickTime", std::to_string(milliseconds ? milliseconds : 500));
  return TRUE;
}

QV_EXPORT BOOL WINAPI DragDetect(HWND hwnd, POINT point) {
  // The position in a queued message is in screen coordinates, so the starting point is converted
  // to match.
  ClientToScreen(hwnd, &point);
  int cx = GetSystemMetrics(SM_CXDRAG), cy = GetSystemMetrics(SM_CYDRAG);
  MSG m;
  // Takes mouse messages off the queue as it looks and does not wait for more: an empty queue
  // answers FALSE. The movement must exceed the metric, so with 4 it takes 5 pixels.
  while (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    if (m.message == WM_LBUTTONUP) return FALSE;
    if (m.message == WM_MOUSEMOVE && (std::labs(m.pt.x - point.x) > cx || std::labs(m.pt.y - point.y) > cy))
      return TRUE;
  }
  return FALSE;
}

}  // extern "C"
