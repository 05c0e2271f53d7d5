// An X server of the test's own (Xvfb on a free display number) and the client side a person's
// actions take there: finding a window by its title, keys and buttons through the XTEST
// extension, the pixels of a window. Tests call Xvfb::Start() and skip when it answers nothing
// (no Xvfb binary on the machine).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class Xvfb {
 public:
  // Starts a server (the display number is its own choice of a free one) and connects to it;
  // null when the Xvfb binary is missing. A server that fails to start fails the test.
  static std::unique_ptr<Xvfb> Start();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& Name() const { return name_; }  // ":N", for DISPLAY
  ::Display* Client() const { return client_; }

  // The top-level window whose _NET_WM_NAME is title, waiting up to timeoutMs for it to be
  // mapped; 0 when none appears.
  ::Window WaitForWindow(const std::string& title, int timeoutMs = 10000) const;
  // Waits up to timeoutMs until the window has the keyboard focus; false when it does not get it.
  bool WaitForFocus(::Window w, int timeoutMs = 3000) const;
  // The window's rectangle on the root window.
  void Geometry(::Window w, int& x, int& y, int& width, int& height) const;
  // The window's pixels as 0x00RRGGBB, row after row.
  std::vector<uint32_t> Capture(::Window w, int x, int y, int width, int height) const;
  // The pointer's image as the server shows it now (XFIXES), ARGB row after row.
  std::vector<uint32_t> PointerImage() const;
  // Person's actions through XTEST, each synchronised with the server.
  void Type(const std::string& text) const;  // ASCII characters, shift as needed
  // One key ("Return", "Left", "a", ...) with the modifiers held around it.
  void Key(const std::string& keysym, bool shift = false, bool control = false, bool alt = false) const;
  void MoveTo(int x, int y) const;                // root coordinates
  void Click(int x, int y, int count = 1) const;  // the left button
  // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void Close(::Window w) const;

  // Another program (xclip) owning the CLIPBOARD selection with the file's bytes as target
  // (xclip's -t, empty: text) for as long as the object lives.
  class ClipboardOwner {
   public:
    ClipboardOwner(const Xvfb& x, const std::string& file, const std::string& target = "");
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

   private:
    int pid_ = -1;
  };

 private:
  Xvfb() = default;
  int pid_ = -1;
  std::string name_;
  ::Display* client_ = nullptr;
};

}  // namespace qv::test
