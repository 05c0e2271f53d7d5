// The X11 display backend (display_x11.cpp): while a display is open, each shown top-level
// window is also an X window, and X events come back as the thread's input and messages.
#pragma once
#include "internal.h"

#include "win32/msgbox.h"

#include <string>
#include <vector>

namespace qv::user {

// Chosen once per process from the Display setting (auto: X11 when DISPLAY is set; x11; none);
// false when the display cannot be opened.
bool DisplayOpen();
// The X events for the calling thread's windows become raw input and messages; without a display
// it does nothing.
void PumpDisplay();
// The windows whose pixels changed since they were last copied get them (only the rows that
// changed, and what Expose asked for); the pointer takes the thread's cursor.
void FlushDisplay();
// Waits until the X connection has events, another thread posts to t (WakeThread), or
// timeoutMs pass (negative: no limit).
void WaitDisplay(ThreadState& t, int timeoutMs);
void WakeThread(ThreadState& t);
// The clipboard and the display's CLIPBOARD selection: what the process puts on the clipboard
// is offered to other programs (the export takes ownership of the selection), and when another
// program owns the selection an open of the clipboard takes its text, RTF and image first.
void ExportDisplayClipboard();
void ImportDisplayClipboard();
// MessageBoxW while a display is open: a real modal dialog (msgbox_dialog.cpp).
int ShowMessageBoxDialog(const msgbox::Box& box);
// The top-level windows moved in the z-order (top first) restack their X windows to match:
// each goes right below the nearest shown window above it, or to the top of the screen, or to
// its bottom when it was sent there.
void DisplayRestacked(const std::vector<HWND>& moved, bool toBottom);
// A popup menu a person uses on the display (menu_popup.cpp): the command chosen, 0 when the
// menu was dismissed.
UINT TrackMenuOnDisplay(HMENU menu, UINT flags, POINT at, HWND owner);
// While a popup menu tracks, the pointer and the keyboard go to the window's X window wherever
// they are, so that a click outside reaches it (unless another program holds them).
void GrabDisplayInput(HWND hwnd);
void ReleaseDisplayInput();
// The thread's active window changed to hwnd: the X keyboard follows to its X window when that
// is on the screen, unless another program's window has it.
void DisplayActivated(HWND hwnd);
// The window's text as the X window's title.
void DisplayTitleChanged(HWND hwnd);

// The virtual key of a key's unshifted keysym; 0 for keys the layer has no code for.
BYTE VirtualKeyOfKeysym(unsigned long keysym);
// The X pointer shape for a cursor's name (CursorName), the arrow for names it does not know.
unsigned CursorShapeOf(const std::u16string& name);

}  // namespace qv::user
