// Xvfb started per test with -displayfd (it picks a free display number and tells it), and the
// XTEST client side.
#include "xvfb.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace qv::test {

namespace {

// Tries each PATH entry in turn. With "/usr/bin:/bin" the entries start at 0 and 9; after the
// second, at becomes 14, past the size of 13, and the loop ends.
bool Executable(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Takes one byte at a time, so nothing after the newline is consumed. A timeout, or an end of file
// before the newline, gives "" even when some characters had come.
std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 100 ms so that the deadline is looked at again while nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

// Empty when the window has no _NET_WM_NAME: the call then succeeds but leaves data null. The
// length 1024 counts 32-bit units, so up to 4096 bytes are read.
std::string Title(::Display* d, ::Window w) {
  Atom name = XInternAtom(d, "_NET_WM_NAME", False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// Kept at file level because Xlib's error handler belongs to the whole process and gets no user
// data.
XErrorHandler previousHandler = nullptr;

// A window can end between the look for it and the look at it (a dialog closing while the test
// waits for it to go): the request then fails, which is no fault of the test.
int IgnoreVanishedWindows(::Display* d, XErrorEvent* e) {
  // Returning lets the failed Xlib call report failure to its caller; Xlib's default handler would
  // end the process.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return previousHandler ? previousHandler(d, e) : 0;
}

}  // namespace

// Null means that Xvfb is not installed, which a caller can tell from a failed start, since that
// throws.
std::unique_ptr<Xvfb> Xvfb::Start() {
  if (!Executable("Xvfb")) return nullptr;
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // A descriptor from pipe stays open across exec, so the server can write to it by number: 5
  // becomes "-displayfd 5".
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
  // The death signal set in the child survives exec. Linux ties it to the thread that forked, so
  // the thread calling Start must live as long as the server is needed.
  pid_t pid = fork();
  if (pid == 0) {
    // the server ends with the test, also when the test is killed
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvp("Xvfb", const_cast<char**>(argv));
    // Reached when exec fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process; the pipe then closes and ReadLine gives up early.
    _exit(127);
  }
  // Must come before ReadLine: with this copy of the writing end open, a server that dies would
  // give no end of file and the full 20 seconds would pass.
  close(fds[1]);
  if (pid < 0) throw std::runtime_error("Xvfb did not start");
  // From here the object owns the process, so the throws below stop and reap the server through
  // the destructor.
  std::unique_ptr<Xvfb> x(new Xvfb);
  x->pid_ = pid;
  std::string number = ReadLine(fds[0], 20000);
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
  x->name_ = ":" + number;
  x->client_ = XOpenDisplay(x->name_.c_str());
  if (!x->client_) throw std::runtime_error("cannot connect to Xvfb " + x->name_);
  // A second installation would store IgnoreVanishedWindows as its own predecessor, and the next
  // error of another kind would recurse without end.
  static const bool handled = (previousHandler = XSetErrorHandler(IgnoreVanishedWindows), true);  // once a process
  (void)handled;
  return x;
}

// The connection closes while the server still runs, as Xlib treats a lost server as fatal.
// waitpid then keeps the ended process from staying a zombie.
Xvfb::~Xvfb() {
  if (client_) XCloseDisplay(client_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

::Window Xvfb::WaitForWindow(const std::string& title, int timeoutMs) const {
  // The body runs before the time is checked, so a timeout of 0 still looks once.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    // Looks at direct children of the root only; a window placed inside another one is not found.
    // An unmapped window with the right title does not count either.
    if (XQueryTree(client_, DefaultRootWindow(client_), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(client_, children[i], &a) && a.map_state == IsViewable &&
            Title(client_, children[i]) == title)
          found = children[i];
      }
      if (children) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return 0;
}

// Needs the focus on w itself; a focused child of w does not count.
bool Xvfb::WaitForFocus(::Window w, int timeoutMs) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    ::Window focus = 0;
    int revert;
    XGetInputFocus(client_, &focus, &revert);
    if (focus == w) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void Xvfb::Geometry(::Window w, int& x, int& y, int& width, int& height) const {
  XWindowAttributes a;
  XGetWindowAttributes(client_, w, &a);
  ::Window child;
  // The attributes give a position relative to the parent, so the window's own corner (0, 0) is
  // translated to root coordinates instead.
  XTranslateCoordinates(client_, w, DefaultRootWindow(client_), 0, 0, &x, &y, &child);
  width = a.width;
  height = a.height;
}

// x and y are relative to w. Pixels go row by row, so (col, row) is at row * width + col; the mask
// drops the byte above the colour, making 0xFF102030 into 0x102030. Empty if no image came.
std::vector<uint32_t> Xvfb::Capture(::Window w, int x, int y, int width, int height) const {
  std::vector<uint32_t> px;
  XImage* image = XGetImage(client_, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return px;
  px.reserve(size_t(width) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) px.push_back(uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF);
  XDestroyImage(image);
  return px;
}

std::vector<uint32_t> Xvfb::PointerImage() const {
  std::vector<uint32_t> px;
  if (XFixesCursorImage* image = XFixesGetCursorImage(client_)) {
    // XFixes stores each 32-bit pixel in an unsigned long, which has 64 bits on 64-bit Linux, so
    // the array cannot be copied as a block.
    for (size_t i = 0; i < size_t(image->width) * image->height; ++i) px.push_back(uint32_t(image->pixels[i]));
    XFree(image);
  }
  return px;
}

// Modifiers go down first and come up in reverse. With shift and control: Shift down, Control
// down, key down, key up, Control up, Shift up. XSync returns once the server has handled them
// all.
void Xvfb::Key(const std::string& keysym, bool shift, bool control, bool alt) const {
  KeyCode code = XKeysymToKeycode(client_, XStringToKeysym(keysym.c_str()));
  std::vector<KeyCode> held;
  for (auto [on, sym] : {std::pair{shift, XK_Shift_L}, std::pair{control, XK_Control_L}, std::pair{alt, XK_Alt_L}})
    if (on) held.push_back(XKeysymToKeycode(client_, sym));
  for (KeyCode k : held) XTestFakeKeyEvent(client_, k, True, 0);
  XTestFakeKeyEvent(client_, code, True, 0);
  XTestFakeKeyEvent(client_, code, False, 0);
  for (auto k = held.rbegin(); k != held.rend(); ++k) XTestFakeKeyEvent(client_, *k, False, 0);
  XSync(client_, False);
}

void Xvfb::Type(const std::string& text) const {
  for (char c : text) {
    // Latin-1 keysyms equal their character codes. The cast through unsigned char keeps bytes
    // above 0x7F from turning into huge values through sign extension.
    KeySym sym = c == ' '   ? XK_space
                 : c == '.' ? XK_period
                 : c == ',' ? XK_comma
                            : KeySym(static_cast<unsigned char>(c));
    KeyCode code = XKeysymToKeycode(client_, sym);
    // upper case and the shifted symbols sit on the second level of their key
    bool shift = XkbKeycodeToKeysym(client_, code, 0, 0) != sym;
    // Key gets the name of the unshifted symbol, with shift apart: 'A' is on the key whose first
    // level is 'a', so this calls Key("a", true).
    Key(XKeysymToString(XkbKeycodeToKeysym(client_, code, 0, 0)), shift);
  }
}

void Xvfb::MoveTo(int x, int y) const {
  XTestFakeMotionEvent(client_, DefaultScreen(client_), x, y, 0);
  XSync(client_, False);
}

// The presses follow each other with no delay, so a count of 2 can pass for a double click.
void Xvfb::Click(int x, int y, int count) const {
  MoveTo(x, y);
  for (int i = 0; i < count; ++i) {
    XTestFakeButtonEvent(client_, 1, True, 0);
    XTestFakeButtonEvent(client_, 1, False, 0);
  }
  XSync(client_, False);
}

// Asks the window to close as a window manager does. The program decides what to do, and the call
// does not wait for the window to go.
void Xvfb::Close(::Window w) const {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(client_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(client_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(client_, w, False, NoEventMask, &e);
  XSync(client_, False);
}

Xvfb::ClipboardOwner::ClipboardOwner(const Xvfb& x, const std::string& file, const std::string& target) {
  std::string display = "DISPLAY=" + x.Name();
  // With -quiet xclip stays in the foreground instead of forking away, so the spawned pid is the
  // process that serves the selection and the destructor can end it.
  std::vector<const char*> argv{"xclip", "-selection", "clipboard", "-i", "-quiet"};
  if (!target.empty()) argv.insert(argv.end(), {"-t", target.c_str()});
  argv.insert(argv.end(), {file.c_str(), nullptr});
  // The inherited DISPLAY is left out below, so xclip sees a single value, that of the test
  // server. The pointers refer to display and environ, which must stay unchanged until the spawn.
  std::vector<char*> envp{display.data()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 8) != "DISPLAY=") envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, "xclip", &actions, nullptr, const_cast<char**>(argv.data()), envp.data()) != 0)
    throw std::runtime_error("xclip did not start");
  posix_spawn_file_actions_destroy(&actions);
  pid_ = pid;
  // it owns the selection once it has read the file and asked for it
  ::Window none = 0;
  Atom clipboard = XInternAtom(x.Client(), "CLIPBOARD", False);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  ::Window before = XGetSelectionOwner(x.Client(), clipboard);
  while (std::chrono::steady_clock::now() < until) {
    ::Window now = XGetSelectionOwner(x.Client(), clipboard);
    if (now != none && now != before) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Xvfb::ClipboardOwner::~ClipboardOwner() {
  // Ending xclip closes its connection, and the X server then drops its ownership of the
  // clipboard.
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace qv::test
