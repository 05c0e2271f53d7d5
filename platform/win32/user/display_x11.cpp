// The X11 display backend over Xlib: each shown top-level window is an X window showing its
// surface (the client area where a window manager draws the caption, the whole window for
// popups, which are override-redirect), and X input, focus, resizing and closing come back as the
// input and messages the thread's queue makes of them.
#include "display.h"

#include "window_surface.h"
#include "win32/memory.h"
#include "win32/settings.h"
#include "win32/strings.h"
#include "win32/sync.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <mutex>

namespace qv::user {

namespace {

struct Shown {
  ::Window xid = 0;
  XIC ic = nullptr;
  bool clientOnly = false;  // a window manager draws the frame and caption
  bool visible = false, hintsDue = false;
  RECT window{}, client{};
  RECT placed{};                 // screen geometry of the X window last asked for or reported
  std::vector<uint32_t> pixels;  // what the X window shows, the area's rows
  RECT exposed{};                // what Expose asked for, X window coordinates
  DWORD thread = 0;
  unsigned cursorShape = ~0u;  // the pointer shape defined on the X window
};

// An incremental transfer to another program: a chunk each time the requestor deleted the last.
struct Outgoing {
  ::Window requestor = 0;
  Atom property = 0, type = 0;
  std::string bytes;
  size_t sent = 0;
  std::chrono::steady_clock::time_point deadline;  // abandoned when the requestor takes no chunk until then
};

struct Connection {
  ::Display* display = nullptr;
  ::Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XIM im = nullptr;
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8 = 0;
  // the clipboard bridge: an unmapped window of ours owns the selection and receives its data
  ::Window helper = 0;
  Atom clipboard = 0, targets = 0, textPlain = 0, textRtf = 0, imagePng = 0, imageBmp = 0, property = 0, incr = 0;
  std::vector<struct Outgoing> outgoing;  // data too large for one request, going in increments
  std::recursive_mutex lock;
  std::map<HWND, Shown> windows;
  std::map<DWORD, std::vector<XEvent>> stashed;  // events for windows of other threads
  std::map<DWORD, int> wakeFds;                  // how to wake a thread waiting for its events
  std::map<unsigned, ::Cursor> cursors;
  HWND pointerWindow = nullptr;   // the top-level window the pointer is in
  unsigned long focusSerial = 0;  // the request that last moved the keyboard
};

Connection* Conn();

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The part of the window's surface the X window shows, in surface coordinates.
RECT Area(const Shown& s) {
  if (s.clientOnly) return s.client;
  return RECT{0, 0, Width(s.window), Height(s.window)};
}

RECT ScreenArea(const Shown& s) {
  RECT a = Area(s);
  return RECT{s.window.left + a.left, s.window.top + a.top, s.window.left + a.right, s.window.top + a.bottom};
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT Union(const RECT& a, const RECT& b) {
  if (a.right <= a.left || a.bottom <= a.top) return b;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

HWND ByXid(Connection& c, ::Window xid) {
  for (auto& [h, s] : c.windows)
    if (s.xid == xid) return h;
  return nullptr;
}

void SetTitle(Connection& c, ::Window xid, const std::u16string& text) {
  std::string utf8 = qv::text::ToUtf8(text);
  auto bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  XChangeProperty(c.display, xid, c.netWmName, c.utf8, 8, PropModeReplace, bytes, int(utf8.size()));
  XChangeProperty(c.display, xid, XA_WM_NAME, c.utf8, 8, PropModeReplace, bytes, int(utf8.size()));
}

void MoveX(Connection& c, Shown& s) {
  RECT g = ScreenArea(s);
  if (Same(g, s.placed)) return;
  s.placed = g;
  XMoveResizeWindow(c.display, s.xid, int(g.left), int(g.top), unsigned(std::max<LONG>(1, Width(g))),
                    unsigned(std::max<LONG>(1, Height(g))));
}

void Create(Connection& c, HWND hwnd, Shown& s) {
  Window* w = Find(hwnd);
  if (!w) return;
  bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
  s.clientOnly = caption;
  s.thread = w->thread;
  RECT g = ScreenArea(s);
  s.placed = g;
  XSetWindowAttributes a{};
  a.background_pixmap = None;
  a.override_redirect = !caption && (w->style & WS_POPUP) ? True : False;
  a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask;
  s.xid = XCreateWindow(c.display, c.root, int(g.left), int(g.top), unsigned(std::max<LONG>(1, Width(g))),
                        unsigned(std::max<LONG>(1, Height(g))), 0, c.depth, InputOutput, c.visual,
                        CWBackPixmap | CWOverrideRedirect | CWEventMask, &a);
  XSetWMProtocols(c.display, s.xid, &c.wmDelete, 1);
  if (w->owner)
    if (auto o = c.windows.find(w->owner); o != c.windows.end() && o->second.xid)
      XSetTransientForHint(c.display, s.xid, o->second.xid);
  SetTitle(c, s.xid, w->text);
  if (c.im)
    s.ic = XCreateIC(c.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.xid, XNFocusWindow,
                     s.xid, nullptr);
  s.hintsDue = true;
}

void Destroy(Connection& c, Shown& s) {
  if (s.ic) XDestroyIC(s.ic);
  if (s.xid) XDestroyWindow(c.display, s.xid);
  s.ic = nullptr;
  s.xid = 0;
}

// ---- the drawing side's hooks (under its lock)
void Placed(HWND hwnd, const RECT& window, const RECT& client) {
  Connection& c = *Conn();
  std::lock_guard guard(c.lock);
  Shown& s = c.windows[hwnd];
  bool resized = Width(window) != Width(s.window) || Height(window) != Height(s.window) || !Same(client, s.client);
  s.window = window;
  s.client = client;
  if (resized) s.pixels.clear();
  if (s.xid) MoveX(c, s);
  XFlush(c.display);
}

void ShownHook(HWND hwnd, bool visible) {
  Connection& c = *Conn();
  std::lock_guard guard(c.lock);
  auto it = c.windows.find(hwnd);
  if (it == c.windows.end()) return;
  Shown& s = it->second;
  if (visible == s.visible) return;
  s.visible = visible;
  if (visible && !s.xid) Create(c, hwnd, s);
  if (!s.xid) return;
  if (visible) {
    s.pixels.clear();
    XMapRaised(c.display, s.xid);
  } else {
    XUnmapWindow(c.display, s.xid);
  }
  XFlush(c.display);
}

void Forgotten(HWND hwnd) {
  Connection& c = *Conn();
  std::lock_guard guard(c.lock);
  auto it = c.windows.find(hwnd);
  if (it == c.windows.end()) return;
  Destroy(c, it->second);
  c.windows.erase(it);
  if (c.pointerWindow == hwnd) c.pointerWindow = nullptr;
  XFlush(c.display);
}

const gdi::SurfaceDisplay kHooks{Placed, ShownHook, Forgotten};

// ---- X protocol errors
// An asynchronous error (another program's window gone during a transfer, a focus on a window
// that was unmapped meanwhile) must not end the process, as Xlib's default handler does: it is
// written to the log and the connection goes on. A request whose failure matters is made under a
// Trap, which learns of the errors of its requests by their serial numbers.
struct Trap {
  ::Display* display;
  unsigned long first;  // the serial of the trap's first request
  int error = Success;
};

std::mutex trapsLock;
std::vector<Trap*> traps;
::Display* ours = nullptr;
XErrorHandler previousHandler = nullptr;

int Recorded(::Display* d, XErrorEvent* e) {
  if (d != ours) return previousHandler ? previousHandler(d, e) : 0;  // another connection of the process
  char text[128] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "win32: X error %s (error %d, request %d.%d, resource 0x%lx); going on\n", text,
               int(e->error_code), int(e->request_code), int(e->minor_code), e->resourceid);
  std::lock_guard guard(trapsLock);
  for (Trap* t : traps)
    if (t->display == d && e->serial >= t->first && t->error == Success) t->error = e->error_code;
  return 0;
}

// Makes the requests and waits for the server's answer to all of them: false when one failed.
template <class Requests>
bool Succeeded(Connection& c, Requests requests) {
  Trap trap{c.display, NextRequest(c.display)};
  {
    std::lock_guard guard(trapsLock);
    traps.push_back(&trap);
  }
  requests();
  XSync(c.display, False);
  std::lock_guard guard(trapsLock);
  std::erase(traps, &trap);
  return trap.error == Success;
}

// Our surfaces hold 0x00RRGGBB in host order: the visual must be 24-bit true colour with those masks.
bool Usable(::Display* d, Visual* v, int depth) {
  return depth == 24 && v->c_class == TrueColor && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
         v->blue_mask == 0xFF &&
         ImageByteOrder(d) == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
}

Connection* Open() {
  std::string mode = qv::settings::Get("Display");
  const char* name = std::getenv("DISPLAY");
  if (mode == "none" || (mode != "x11" && (!name || !*name))) return nullptr;
  XInitThreads();
  ::Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "win32: cannot open the X display \"%s\"; windows stay in memory\n", name ? name : "");
    return nullptr;
  }
  int screen = DefaultScreen(d);
  if (!Usable(d, DefaultVisual(d, screen), DefaultDepth(d, screen))) {
    std::fprintf(stderr, "win32: the X display has no 24-bit true colour visual; windows stay in memory\n");
    XCloseDisplay(d);
    return nullptr;
  }
  ours = d;
  previousHandler = XSetErrorHandler(Recorded);
  auto* c = new Connection;  // lives as long as the process
  c->display = d;
  c->root = RootWindow(d, screen);
  c->visual = DefaultVisual(d, screen);
  c->depth = DefaultDepth(d, screen);
  c->gc = DefaultGC(d, screen);
  c->wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  c->wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
  c->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  c->utf8 = XInternAtom(d, "UTF8_STRING", False);
  c->clipboard = XInternAtom(d, "CLIPBOARD", False);
  c->targets = XInternAtom(d, "TARGETS", False);
  c->textPlain = XInternAtom(d, "text/plain;charset=utf-8", False);
  c->textRtf = XInternAtom(d, "text/rtf", False);
  c->imagePng = XInternAtom(d, "image/png", False);
  c->imageBmp = XInternAtom(d, "image/bmp", False);
  c->property = XInternAtom(d, "QV_SELECTION", False);
  c->incr = XInternAtom(d, "INCR", False);
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;  // the increments of a large paste
  c->helper = XCreateWindow(d, c->root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
  // Dead keys and compose sequences through Xlib's own input method when no other is named.
  if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
  c->im = XOpenIM(d, nullptr, nullptr, nullptr);
  gdi::SetSurfaceDisplay(&kHooks);
  msgbox::SetPresenter(ShowMessageBoxDialog);
  return c;
}

Connection* Conn() {
  static Connection* c = Open();
  return c;
}

// ---- input
// What the handling of one event needs of its window.
struct Target {
  ::Window xid;
  XIC ic;
  RECT area;  // screen coordinates
};

std::u16string LookupText(const Target& s, XKeyEvent& k) {
  char buffer[64];
  KeySym sym = 0;
  if (s.ic) {
    Status status = 0;
    int n = Xutf8LookupString(s.ic, &k, buffer, sizeof buffer, &sym, &status);
    if (status == XLookupChars || status == XLookupBoth) return qv::text::FromUtf8(std::string_view(buffer, size_t(n)));
    return u"";
  }
  int n = XLookupString(&k, buffer, sizeof buffer, &sym, nullptr);
  std::u16string text;  // Latin-1
  for (int i = 0; i < n; ++i) text += char16_t(static_cast<unsigned char>(buffer[i]));
  return text;
}

void Key(const Target& s, XKeyEvent& k, bool press) {
  BYTE vk = k.keycode ? VirtualKeyOfKeysym(XLookupKeysym(&k, 0)) : 0;
  if (!press) {
    if (vk) QueueLayoutKey(vk, false, 0, false);
    return;
  }
  std::u16string text = LookupText(s, k);
  if (!vk) {  // a composed character, or a key the layer has no code for
    if (!text.empty()) Type(text);
    return;
  }
  QueueLayoutKey(vk, true, text.size() == 1 ? text[0] : 0, true);
  if (text.size() > 1) Type(text);
}

POINT ScreenPoint(const Target& s, int x, int y) { return POINT{s.area.left + x, s.area.top + y}; }

void Mouse(const Target& s, const XEvent& e) {
  if (e.type == MotionNotify) {
    POINT p = ScreenPoint(s, e.xmotion.x, e.xmotion.y);
    MouseMove(int(p.x), int(p.y));
    return;
  }
  const XButtonEvent& b = e.xbutton;
  POINT p = ScreenPoint(s, b.x, b.y);
  bool down = e.type == ButtonPress;
  if (b.button == Button4 || b.button == Button5) {
    if (down) Wheel(int(p.x), int(p.y), b.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
    return;
  }
  if (b.button > Button3) return;
  Button which = b.button == Button1 ? Button::Left : b.button == Button2 ? Button::Middle : Button::Right;
  if (down) MouseDown(which, int(p.x), int(p.y));
  else MouseUp(which, int(p.x), int(p.y));
}

// The X window was moved or resized (by the window manager or the user): the window follows,
// with WM_MOVE and WM_SIZE.
void Configured(Connection& c, HWND hwnd, const XConfigureEvent& e) {
  RECT window;
  {
    std::lock_guard guard(c.lock);
    auto it = c.windows.find(hwnd);
    if (it == c.windows.end()) return;
    Shown& s = it->second;
    int x = e.x, y = e.y;
    if (!e.send_event) {
      ::Window child;
      XTranslateCoordinates(c.display, s.xid, c.root, 0, 0, &x, &y, &child);
    }
    RECT g{x, y, x + e.width, y + e.height};
    if (Same(g, s.placed)) return;
    s.placed = g;
    RECT a = Area(s);
    window = RECT{x - a.left, y - a.top, x - a.left + Width(s.window) + (e.width - Width(a)),
                  y - a.top + Height(s.window) + (e.height - Height(a))};
  }
  SetWindowPos(hwnd, nullptr, int(window.left), int(window.top), int(Width(window)), int(Height(window)),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The keyboard goes to the X window when it is on the screen (its manager's frame mapped too):
// a focus on an unviewable window would fail.
void TakeKeyboard(Connection& c, ::Window xid) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(c.display, xid, &a) || a.map_state != IsViewable) return;
  c.focusSerial = NextRequest(c.display);
  XSetInputFocus(c.display, xid, RevertToParent, CurrentTime);
}

// A focus event the server made before the keyboard's last move by us tells of a state that move
// ended: activating by it would move the keyboard back, and the events of that move again.
bool Outdated(Connection& c, const XFocusChangeEvent& e) {
  std::lock_guard guard(c.lock);
  return e.serial < c.focusSerial;
}

// The keyboard went from the active window: when no window of ours has it now (another
// program's window took it, not one of ours such as a dialog), the thread has no active window.
void LeftForAnotherProgram(Connection& c) {
  ::Window focus = 0;
  int revert;
  XGetInputFocus(c.display, &focus, &revert);
  {
    std::lock_guard guard(c.lock);
    if (ByXid(c, focus)) return;
  }
  SetActiveWindow(nullptr);
}

void Handle(Connection& c, HWND hwnd, XEvent& e) {
  Target s;
  {
    std::lock_guard guard(c.lock);
    auto it = c.windows.find(hwnd);
    if (it == c.windows.end()) return;
    s = Target{it->second.xid, it->second.ic, ScreenArea(it->second)};
  }
  switch (e.type) {
    case Expose: {
      std::lock_guard guard(c.lock);
      RECT r{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
      Shown& live = c.windows[hwnd];
      live.exposed = Union(live.exposed, r);
      break;
    }
    case ConfigureNotify: Configured(c, hwnd, e.xconfigure); break;
    case MapNotify:
      if (GetActiveWindow() == hwnd) {
        std::lock_guard guard(c.lock);
        TakeKeyboard(c, s.xid);
      }
      break;
    case ClientMessage:
      if (e.xclient.message_type == c.wmProtocols && Atom(e.xclient.data.l[0]) == c.wmDelete && IsWindowEnabled(hwnd))
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
      break;
    case FocusIn:
      if (s.ic) XSetICFocus(s.ic);
      if (e.xfocus.detail != NotifyPointer && GetActiveWindow() != hwnd && IsWindowEnabled(hwnd) &&
          !Outdated(c, e.xfocus))
        SetActiveWindow(hwnd);
      break;
    case FocusOut:
      if (s.ic) XUnsetICFocus(s.ic);
      if (e.xfocus.detail != NotifyPointer && e.xfocus.detail != NotifyInferior && hwnd == GetActiveWindow())
        LeftForAnotherProgram(c);
      break;
    case KeyPress:
    case KeyRelease: Key(s, e.xkey, e.type == KeyPress); break;
    case EnterNotify: {
      std::lock_guard guard(c.lock);
      c.pointerWindow = hwnd;
      break;
    }
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify: Mouse(s, e); break;
  }
}

// A release followed at once by a press of the same key at the same time is the auto-repeat:
// Windows sees only the repeated key down.
bool IsRepeatRelease(::Display* d, const XEvent& e) {
  if (e.type != KeyRelease || !XEventsQueued(d, QueuedAfterReading)) return false;
  XEvent next;
  XPeekEvent(d, &next);
  return next.type == KeyPress && next.xkey.keycode == e.xkey.keycode && next.xkey.time == e.xkey.time;
}

// Sends the rows of the area that changed, or were exposed, as bands of whole rows.
void Present(Connection& c, Shown& s, std::vector<uint32_t>& pixels) {
  RECT a = Area(s);
  int width = int(Width(a)), height = int(Height(a));
  bool all = s.pixels.size() != pixels.size();
  auto changed = [&](int y) {
    if (all || (y >= s.exposed.top && y < s.exposed.bottom)) return true;
    return !std::equal(&pixels[size_t(y) * width], &pixels[size_t(y) * width] + width, &s.pixels[size_t(y) * width]);
  };
  for (int y = 0; y < height;) {
    if (!changed(y)) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < height && changed(end)) ++end;
    XImage* image = XCreateImage(c.display, c.visual, unsigned(c.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(&pixels[size_t(y) * width]), unsigned(width),
                                 unsigned(end - y), 32, width * 4);
    if (image) {
      XPutImage(c.display, s.xid, c.gc, image, 0, 0, 0, y, unsigned(width), unsigned(end - y));
      image->data = nullptr;  // ours
      XDestroyImage(image);
    }
    y = end;
  }
  s.pixels.swap(pixels);
  s.exposed = RECT{};
}

::Cursor CursorOf(Connection& c, unsigned shape) {
  ::Cursor& cursor = c.cursors[shape];
  if (!cursor) cursor = XCreateFontCursor(c.display, shape);
  return cursor;
}

void ApplyCursor(Connection& c) {
  DWORD me = GetCurrentThreadId();
  unsigned shape = CursorShapeOf(CursorName(GetCursor()));
  std::lock_guard guard(c.lock);
  auto it = c.windows.find(c.pointerWindow);
  if (it == c.windows.end() || it->second.thread != me || !it->second.xid || it->second.cursorShape == shape) return;
  it->second.cursorShape = shape;
  XDefineCursor(c.display, it->second.xid, CursorOf(c, shape));
}

// WM_GETMINMAXINFO is sent outside the drawing side's lock, so the hints wait for a flush.
void ApplyHints(Connection& c, HWND hwnd) {
  std::optional<MINMAXINFO> mmi = MinMaxInfo(hwnd);
  std::lock_guard guard(c.lock);
  auto it = c.windows.find(hwnd);
  if (it == c.windows.end() || !it->second.xid) return;
  Shown& s = it->second;
  s.hintsDue = false;
  if (!mmi) return;
  RECT a = Area(s);
  XSizeHints hints{};
  hints.flags = PMinSize;
  hints.min_width = std::max(1, int(mmi->ptMinTrackSize.x - (Width(s.window) - Width(a))));
  hints.min_height = std::max(1, int(mmi->ptMinTrackSize.y - (Height(s.window) - Height(a))));
  XSetWMNormalHints(c.display, s.xid, &hints);
}

// ---- the clipboard bridge
UINT RtfFormat() { return RegisterClipboardFormatW(u"Rich Text Format"); }

// The bytes of a global block, up to its first terminator for text.
std::string BlockBytes(HANDLE block, size_t unit) {
  const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (!p) return {};
  std::string bytes(p, GlobalSize(block));
  GlobalUnlock(block);
  if (unit) {
    for (size_t i = 0; i + unit <= bytes.size(); i += unit)
      if (bytes.compare(i, unit, std::string(unit, '\0')) == 0) return bytes.substr(0, i);
  }
  return bytes;
}

// A DIB as a BMP file: the file header says where the pixels start.
std::string BmpOfDib(const std::string& dib) {
  BITMAPINFOHEADER h{};
  if (dib.size() < sizeof h) return {};
  std::memcpy(&h, dib.data(), sizeof h);
  uint32_t colours = h.biClrUsed ? h.biClrUsed : h.biBitCount <= 8 ? (1u << h.biBitCount) : 0;
  uint32_t masks = h.biCompression == BI_BITFIELDS && h.biSize == sizeof h ? 12 : 0;
  uint32_t offset = 14 + h.biSize + masks + colours * 4, size = uint32_t(14 + dib.size());
  std::string file = "BM";
  file.append(reinterpret_cast<const char*>(&size), 4);
  file.append(4, '\0');
  file.append(reinterpret_cast<const char*>(&offset), 4);
  return file + dib;
}

// What the clipboard offers another program for an X target; nullopt when it has nothing for it.
std::optional<std::string> Offered(Connection& c, Atom target) {
  UINT format = target == c.utf8 || target == c.textPlain || target == XA_STRING ? UINT(CF_UNICODETEXT)
                : target == c.textRtf                                            ? RtfFormat()
                : target == c.imagePng || target == c.imageBmp                   ? UINT(CF_DIB)
                                                                                 : 0;
  if (!format || !IsClipboardFormatAvailable(format) || !OpenClipboard(nullptr)) return std::nullopt;
  HANDLE data = GetClipboardData(format);  // the owner renders a delayed format now
  std::string bytes = BlockBytes(data, format == CF_UNICODETEXT ? 2 : format == CF_DIB ? 0 : 1);
  CloseClipboard();
  if (!data) return std::nullopt;
  if (format == CF_UNICODETEXT) {
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return qv::text::ToUtf8(text);
  }
  if (format != CF_DIB) return bytes;
  std::string image = target == c.imagePng ? gdi::PackedDibPng(bytes.data(), bytes.size()) : BmpOfDib(bytes);
  if (image.empty()) return std::nullopt;
  return image;
}

std::vector<Atom> OfferedTargets(Connection& c) {
  std::vector<Atom> list{c.targets};
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) list.insert(list.end(), {c.utf8, c.textPlain, XA_STRING});
  if (IsClipboardFormatAvailable(RtfFormat())) list.push_back(c.textRtf);
  if (IsClipboardFormatAvailable(CF_DIB)) list.insert(list.end(), {c.imagePng, c.imageBmp});
  return list;
}

using Clock = std::chrono::steady_clock;
constexpr auto kAnswerTime = std::chrono::seconds(2);  // for the owner's answer and each increment
constexpr auto kIncomingTime = std::chrono::seconds(30);
constexpr size_t kIncomingLimit = size_t(64) << 20;
constexpr auto kOutgoingTime = std::chrono::seconds(5);  // for a requestor to take each increment

// The most one property change may carry, with room for the request's own fields.
size_t ChunkLimit(Connection& c) {
  long words = XExtendedMaxRequestSize(c.display);
  if (!words) words = XMaxRequestSize(c.display);
  return size_t(words) * 4 - 1024;
}

// Data too large for one request: the requestor is told its size (INCR) and takes it in chunks.
bool StartIncrements(Connection& c, const XSelectionRequestEvent& r, Atom property, std::string bytes) {
  long size = long(bytes.size());
  if (!Succeeded(c, [&] {
        XSelectInput(c.display, r.requestor, PropertyChangeMask | StructureNotifyMask);
        XChangeProperty(c.display, r.requestor, property, c.incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
      }))
    return false;
  std::lock_guard guard(c.lock);
  std::erase_if(c.outgoing, [&](const Outgoing& o) { return o.requestor == r.requestor && o.property == property; });
  c.outgoing.push_back(Outgoing{r.requestor, property, r.target, std::move(bytes), 0, Clock::now() + kOutgoingTime});
  return true;
}

// The converted data to the requestor, at once or in increments; false when it could not be
// written (a requestor gone meanwhile, data the server has no room for).
bool Deliver(Connection& c, const XSelectionRequestEvent& r, Atom property, std::string bytes) {
  if (bytes.size() > ChunkLimit(c)) return StartIncrements(c, r, property, std::move(bytes));
  return Succeeded(c, [&] {
    XChangeProperty(c.display, r.requestor, property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  });
}

// A requestor deleted the last chunk (the next one follows, an empty one at the end) or is gone.
void ContinueIncrements(Connection& c, const XEvent& e) {
  std::lock_guard guard(c.lock);
  auto it = std::find_if(c.outgoing.begin(), c.outgoing.end(), [&](const Outgoing& o) {
    return o.requestor == e.xany.window && (e.type == DestroyNotify || o.property == e.xproperty.atom);
  });
  if (it == c.outgoing.end()) return;
  if (e.type == DestroyNotify) {
    c.outgoing.erase(it);
    return;
  }
  if (e.xproperty.state != PropertyDelete) return;
  size_t n = std::min(ChunkLimit(c), it->bytes.size() - it->sent);
  bool written = Succeeded(c, [&] {
    XChangeProperty(c.display, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->bytes.data() + it->sent), int(n));
  });
  it->sent += n;
  it->deadline = Clock::now() + kOutgoingTime;
  if (written && n) return;
  if (written) XSelectInput(c.display, it->requestor, NoEventMask);
  c.outgoing.erase(it);
}

// Transfers whose requestor stopped taking chunks are abandoned.
void ExpireIncrements(Connection& c) {
  auto now = Clock::now();
  std::erase_if(c.outgoing, [&](const Outgoing& o) { return now > o.deadline; });
}

void Answer(Connection& c, const XSelectionRequestEvent& r) {
  XSelectionEvent n{};
  n.type = SelectionNotify;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  n.time = r.time;
  n.property = None;
  Atom property = r.property ? r.property : r.target;
  if (r.selection == c.clipboard && r.target == c.targets) {
    std::vector<Atom> atoms = OfferedTargets(c);
    std::vector<long> values(atoms.begin(), atoms.end());  // format 32 travels as longs
    if (Succeeded(c, [&] {
          XChangeProperty(c.display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
        }))
      n.property = property;
  } else if (r.selection == c.clipboard) {
    // what could not be written is told as no conversion
    if (std::optional<std::string> bytes = Offered(c, r.target); bytes && Deliver(c, r, property, std::move(*bytes)))
      n.property = property;
  }
  XSendEvent(c.display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
  XFlush(c.display);
}

// The next event of the helper window of the type that match takes, waiting until the time.
template <class Match>
bool NextOfHelper(Connection& c, int type, XEvent& e, Clock::time_point until, Match match) {
  for (;;) {
    while (XCheckTypedWindowEvent(c.display, c.helper, type, &e))
      if (match(e)) return true;
    if (Clock::now() > until) return false;
    pollfd p{ConnectionNumber(c.display), POLLIN, 0};
    poll(&p, 1, 20);
  }
}

// The helper's property, deleted as it is read (which asks an incremental owner for more).
std::optional<std::string> TakeProperty(Connection& c, Atom& type) {
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(c.display, c.helper, c.property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data)
    return std::nullopt;
  size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
  std::string bytes(reinterpret_cast<char*>(data), count * unit);
  XFree(data);
  return bytes;
}

// Data too large for one property comes in increments until an empty one; an owner that stops,
// or sends more than the limit, gives nothing.
std::optional<std::string> TakeIncrements(Connection& c) {
  XEvent e;
  std::string whole;
  auto end = Clock::now() + kIncomingTime;
  for (;;) {
    auto until = std::min(end, Clock::now() + kAnswerTime);
    if (!NextOfHelper(c, PropertyNotify, e, until, [&](const XEvent& n) {
          return n.xproperty.atom == c.property && n.xproperty.state == PropertyNewValue;
        }))
      return std::nullopt;
    Atom type;
    std::optional<std::string> chunk = TakeProperty(c, type);
    if (!chunk) return std::nullopt;
    if (chunk->empty()) return whole;
    if (whole.size() + chunk->size() > kIncomingLimit) return std::nullopt;
    whole += *chunk;
  }
}

// The selection converted to target by its owner, waiting up to two seconds for the answer.
std::optional<std::string> Fetch(Connection& c, Atom target) {
  XDeleteProperty(c.display, c.helper, c.property);
  XConvertSelection(c.display, c.clipboard, target, c.property, c.helper, CurrentTime);
  XFlush(c.display);
  XEvent e;
  if (!NextOfHelper(c, SelectionNotify, e, Clock::now() + kAnswerTime, [](const XEvent&) { return true; }) ||
      e.xselection.property == None)
    return std::nullopt;
  // What the helper's property told before the answer is old news; an incremental owner writes
  // its first chunk only once the answer's property is deleted below, so none of it is dropped.
  while (XCheckTypedWindowEvent(c.display, c.helper, PropertyNotify, &e)) {
  }
  Atom type;
  std::optional<std::string> bytes = TakeProperty(c, type);
  if (bytes && type == c.incr) return TakeIncrements(c);
  return bytes;
}

// The other program's image as a DIB: from its PNG, else from its BMP file.
template <class Has>
std::optional<std::string> FetchImage(Connection& c, const Has& has) {
  if (has(c.imagePng))
    if (std::optional<std::string> png = Fetch(c, c.imagePng))
      if (std::string dib = gdi::PngPackedDib(png->data(), png->size()); !dib.empty()) return dib;
  if (has(c.imageBmp))
    if (std::optional<std::string> bmp = Fetch(c, c.imageBmp); bmp && bmp->size() > 14 && bmp->compare(0, 2, "BM") == 0)
      return bmp->substr(14);
  return std::nullopt;
}

// Another thread's event waits for it, and the thread wakes if it waits: the connection's data
// it would have waited for is read.
void Stash(Connection& c, DWORD thread, const XEvent& e) {
  c.stashed[thread].push_back(e);
  if (auto fd = c.wakeFds.find(thread); fd != c.wakeFds.end()) eventfd_write(fd->second, 1);
}

}  // namespace

void ExportDisplayClipboard() {
  Connection* c = Conn();
  if (!c) return;
  XSetSelectionOwner(c->display, c->clipboard, c->helper, CurrentTime);
  XFlush(c->display);
}

void ImportDisplayClipboard() {
  Connection* c = Conn();
  if (!c) return;
  ::Window owner = XGetSelectionOwner(c->display, c->clipboard);
  if (owner == None || owner == c->helper) return;
  std::optional<std::string> list = Fetch(*c, c->targets);
  if (!list) return;
  std::vector<Atom> offered(list->size() / sizeof(long));
  for (size_t i = 0; i < offered.size(); ++i) {
    long value;
    std::memcpy(&value, list->data() + i * sizeof(long), sizeof value);
    offered[i] = Atom(value);
  }
  auto has = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
  std::vector<std::pair<UINT, std::string>> contents;
  Atom text = has(c->utf8) ? c->utf8 : has(c->textPlain) ? c->textPlain : None;
  if (text)
    if (std::optional<std::string> bytes = Fetch(*c, text)) {
      std::u16string wide = qv::text::FromUtf8(*bytes);
      contents.push_back(
          {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2)});
    }
  if (has(c->textRtf))
    if (std::optional<std::string> bytes = Fetch(*c, c->textRtf)) contents.push_back({RtfFormat(), *bytes + '\0'});
  if (std::optional<std::string> dib = FetchImage(*c, has)) contents.push_back({CF_DIB, *dib});
  if (!contents.empty()) ReplaceClipboard(contents);
}

bool DisplayOpen() { return Conn() != nullptr; }

void PumpDisplay() {
  Connection* c = Conn();
  if (!c) return;
  DWORD me = GetCurrentThreadId();
  std::vector<std::pair<HWND, XEvent>> mine;
  std::vector<XSelectionRequestEvent> requests;
  std::vector<XEvent> increments;
  {
    std::lock_guard guard(c->lock);
    ExpireIncrements(*c);
    for (XEvent& e : c->stashed[me])
      if (HWND h = ByXid(*c, e.xany.window)) mine.push_back({h, e});
    c->stashed[me].clear();
    while (XPending(c->display)) {
      XEvent e;
      XNextEvent(c->display, &e);
      if (XFilterEvent(&e, None) || IsRepeatRelease(c->display, e)) continue;
      if (e.type == SelectionRequest) requests.push_back(e.xselectionrequest);
      if (e.type == PropertyNotify || e.type == DestroyNotify) increments.push_back(e);
      HWND h = ByXid(*c, e.xany.window);
      if (!h) continue;
      if (c->windows[h].thread == me) mine.push_back({h, e});
      else Stash(*c, c->windows[h].thread, e);
    }
  }
  for (auto& [h, e] : mine) Handle(*c, h, e);
  for (const XEvent& e : increments) ContinueIncrements(*c, e);
  for (const XSelectionRequestEvent& r : requests) Answer(*c, r);
}

void FlushDisplay() {
  Connection* c = Conn();
  if (!c) return;
  DWORD me = GetCurrentThreadId();
  std::vector<std::pair<HWND, bool>> shown;  // the window, whether its hints are due
  {
    std::lock_guard guard(c->lock);
    for (auto& [h, s] : c->windows)
      if (s.thread == me && s.visible && s.xid) shown.push_back({h, s.hintsDue});
  }
  for (auto [h, hintsDue] : shown) {
    if (hintsDue) ApplyHints(*c, h);
    RECT area;
    {
      std::lock_guard guard(c->lock);
      area = Area(c->windows[h]);
    }
    std::vector<uint32_t> pixels;
    if (!gdi::CopyWindowPixels(h, area, pixels)) continue;
    std::lock_guard guard(c->lock);
    auto it = c->windows.find(h);
    if (it != c->windows.end() && it->second.xid && Same(Area(it->second), area)) Present(*c, it->second, pixels);
  }
  ApplyCursor(*c);
  XFlush(c->display);
}

void WaitDisplay(ThreadState& t, int timeoutMs) {
  Connection* c = Conn();
  FlushDisplay();  // the caret may have blinked since the queue went idle
  {
    std::lock_guard guard(c->lock);
    c->wakeFds[GetCurrentThreadId()] = t.wakeFd;
    if (!c->stashed[GetCurrentThreadId()].empty()) return;
  }
  if (XPending(c->display)) return;
  pollfd fds[2] = {{ConnectionNumber(c->display), POLLIN, 0}, {t.wakeFd, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN)) {
    eventfd_t value;
    eventfd_read(t.wakeFd, &value);
  }
}

void WakeThread(ThreadState& t) {
  if (t.wakeFd >= 0) eventfd_write(t.wakeFd, 1);
}

void DisplayActivated(HWND hwnd) {
  Connection* c = Conn();
  if (!c) return;
  std::lock_guard guard(c->lock);
  auto it = c->windows.find(hwnd);
  if (it == c->windows.end() || !it->second.xid || !it->second.visible) return;
  ::Window focus = 0;
  int revert;
  XGetInputFocus(c->display, &focus, &revert);
  // another program's window keeps the keyboard; a window manager's own windows count as such
  bool open = focus == None || focus == PointerRoot || focus == c->root || ByXid(*c, focus);
  if (!open || focus == it->second.xid) return;
  TakeKeyboard(*c, it->second.xid);
  XFlush(c->display);
}

void DisplayTitleChanged(HWND hwnd) {
  Connection* c = Conn();
  Window* w = Find(hwnd);
  if (!c || !w) return;
  std::lock_guard guard(c->lock);
  auto it = c->windows.find(hwnd);
  if (it == c->windows.end() || !it->second.xid) return;
  SetTitle(*c, it->second.xid, w->text);
  XFlush(c->display);
}

void GrabDisplayInput(HWND hwnd) {
  Connection* c = Conn();
  if (!c) return;
  std::lock_guard guard(c->lock);
  auto it = c->windows.find(hwnd);
  if (it == c->windows.end() || !it->second.xid) return;
  ::Window xid = it->second.xid;
  // every pointer event comes to the grab window, in its coordinates, wherever the pointer is
  XGrabPointer(c->display, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, 0, 0, CurrentTime);
  XGrabKeyboard(c->display, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(c->display);
}

void ReleaseDisplayInput() {
  Connection* c = Conn();
  if (!c) return;
  std::lock_guard guard(c->lock);
  XUngrabPointer(c->display, CurrentTime);
  XUngrabKeyboard(c->display, CurrentTime);
  XFlush(c->display);
}

void DisplayRestacked(const std::vector<HWND>& moved, bool toBottom) {
  Connection* c = Conn();
  if (!c || moved.empty()) return;
  std::vector<HWND> order = TopLevels();
  std::lock_guard guard(c->lock);
  auto xid = [&](HWND h) {
    auto it = c->windows.find(h);
    return it != c->windows.end() && it->second.visible ? it->second.xid : 0;
  };
  std::vector<::Window> shown;  // the z-order of the X windows, top first
  std::vector<HWND> owners;
  for (HWND h : order)
    if (::Window x = xid(h)) shown.push_back(x), owners.push_back(h);
  for (HWND h : moved) {
    auto at = std::find(owners.begin(), owners.end(), h);
    if (at == owners.end()) continue;
    size_t i = size_t(at - owners.begin());
    if (toBottom && i + 1 == shown.size()) {
      XLowerWindow(c->display, shown[i]);
    } else if (i == 0) {
      XRaiseWindow(c->display, shown[i]);
    } else {
      // a window manager's frame makes the windows no siblings: Xlib asks the manager then
      XWindowChanges changes{};
      changes.sibling = shown[i - 1];
      changes.stack_mode = Below;
      XReconfigureWMWindow(c->display, shown[i], DefaultScreen(c->display), CWSibling | CWStackMode, &changes);
    }
  }
  XFlush(c->display);
}

BYTE VirtualKeyOfKeysym(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return BYTE('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return BYTE(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return BYTE(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24) return BYTE(VK_F1 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return BYTE(VK_NUMPAD0 + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Pause: return VK_PAUSE;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Menu: return VK_APPS;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_semicolon: return VK_OEM_1;
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave:
    case XK_dead_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe:
    case XK_dead_acute: return VK_OEM_7;
    case XK_less: return VK_OEM_102;
  }
  return 0;
}

unsigned CursorShapeOf(const std::u16string& name) {
  static const std::pair<std::u16string_view, unsigned> shapes[] = {{u"ibeam", XC_xterm},
                                                                    {u"wait", XC_watch},
                                                                    {u"cross", XC_crosshair},
                                                                    {u"uparrow", XC_sb_up_arrow},
                                                                    {u"sizenwse", XC_bottom_right_corner},
                                                                    {u"sizenesw", XC_bottom_left_corner},
                                                                    {u"sizewe", XC_sb_h_double_arrow},
                                                                    {u"sizens", XC_sb_v_double_arrow},
                                                                    {u"sizeall", XC_fleur},
                                                                    {u"no", XC_X_cursor},
                                                                    {u"hand", XC_hand2},
                                                                    {u"appstarting", XC_watch},
                                                                    {u"help", XC_question_arrow}};
  for (auto [n, shape] : shapes)
    if (n == name) return shape;
  return XC_left_ptr;
}

}  // namespace qv::user
