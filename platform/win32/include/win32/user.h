// The window side of the layer: classes, windows, messages and the queue, input, focus and
// capture, timers, painting, caret, scroll bars, properties, cursors, system metrics and colours,
// menus and the clipboard. Constants and records are in win32/user_defs.h; the services beyond
// the Windows API (input injection, the menu presenter, the clipboard viewer) in win32/user_test.h,
// which the tests that use them include.
//
// Windows belong to the thread that creates them; the queue of posted and input messages, the
// timers, the focus, the capture and the caret are per thread as on Windows. SendMessageW calls
// the window procedure directly (a send to another thread's window runs on the caller's thread).
#pragma once
#include "win32/user_defs.h"

extern "C" {
// ---- classes
ATOM WINAPI RegisterClassW(const WNDCLASSW* wc);
// Unlike WNDCLASSW, the extended record carries its own size in cbSize, which the caller fills in
// before the call.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc);
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc);
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc);
// maxCount counts the terminating null, so a buffer of 8 holds at most 7 characters of the name.
int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int maxCount);
ULONG_PTR WINAPI GetClassLongPtrW(HWND hwnd, int index);
// Answers the previous value, so 0 may be a success or a failure; clear the last error first to
// tell them apart.
ULONG_PTR WINAPI SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
DWORD WINAPI GetClassLongW(HWND hwnd, int index);
// The 32-bit forms cannot carry a 64-bit pointer; a window procedure or other address must go
// through the LongPtr pair.
DWORD WINAPI SetClassLongW(HWND hwnd, int index, LONG value);

// ---- windows
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// A function here, not a macro over CreateWindowExW, so its name can be used as an ordinary
// symbol; it takes no extended style.
HWND WINAPI CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Must run on the thread that created the window. Child windows go with it, so their handles are
// dead afterwards as well.
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI IsWindow(HWND hwnd);
BOOL WINAPI IsChild(HWND parent, HWND hwnd);
// Takes the ancestors into account: a child with WS_VISIBLE set still counts as hidden while its
// parent is hidden.
BOOL WINAPI IsWindowVisible(HWND hwnd);
BOOL WINAPI IsWindowEnabled(HWND hwnd);
BOOL WINAPI IsIconic(HWND hwnd);
BOOL WINAPI IsZoomed(HWND hwnd);
// The answer is whether the window was disabled before the call, not whether the call succeeded.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
// For a child window this is the parent, for a popup its owner; GetAncestor is the call that
// leaves owners out.
HWND WINAPI GetParent(HWND hwnd);
HWND WINAPI SetParent(HWND hwnd, HWND parent);
HWND WINAPI GetAncestor(HWND hwnd, UINT flags);
HWND WINAPI GetWindow(HWND hwnd, UINT command);
HWND WINAPI GetTopWindow(HWND hwnd);
HWND WINAPI GetDesktopWindow(void);
HWND WINAPI GetDlgItem(HWND dialog, int id);
int WINAPI GetDlgCtrlID(HWND hwnd);
LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount);
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName);
HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
// Descends into grandchildren too, while EnumWindows visits top-level windows only. The callback
// answers FALSE to stop early.
BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM param);
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG WINAPI GetWindowLongW(HWND hwnd, int index);
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value);
WORD WINAPI GetWindowWord(HWND hwnd, int index);
// A subclass passes messages on to the procedure it replaced through this call, because the stored
// value need not be a directly callable address.
LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text);
int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
// The length leaves out the terminating null, so the buffer for GetWindowTextW needs one character
// more.
int WINAPI GetWindowTextLengthW(HWND hwnd);
// The window stores only the handle; what it refers to stays the caller's, who removes the
// property before the window goes.
BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name);
HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name);

// ---- rectangles
BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL WINAPI SetRectEmpty(LPRECT rect);
BOOL WINAPI CopyRect(LPRECT to, const RECT* from);
BOOL WINAPI IsRectEmpty(const RECT* rect);
BOOL WINAPI EqualRect(const RECT* a, const RECT* b);
// The left and top edges are inside, the right and bottom edges outside: a rectangle from 0 to 10
// contains 9 but not 10.
BOOL WINAPI PtInRect(const RECT* rect, POINT point);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
// Rectangles that only touch do not overlap: the answer is then FALSE and the output is emptied.
BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b);
BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b);
// Cuts only when b spans a fully in one direction, since the result must be one rectangle:
// (0,0,10,10) less (6,0,12,10) leaves (0,0,6,10). Otherwise a is copied whole.
BOOL WINAPI SubtractRect(LPRECT out, const RECT* a, const RECT* b);

// ---- geometry
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
HDWP WINAPI BeginDeferWindowPos(int count);
// The answered handle may differ from the one passed in, so each call must use the latest. After a
// null answer the batch is lost and must not be ended.
HDWP WINAPI DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI EndDeferWindowPos(HDWP info);
// Answers whether the window was visible before, not whether the call worked.
BOOL WINAPI ShowWindow(HWND hwnd, int command);
BOOL WINAPI BringWindowToTop(HWND hwnd);
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect);
BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point);
BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point);
// A null window stands for the screen. A RECT can be passed as two points with a count of 2. The
// offsets applied come back packed, horizontal in the low word and vertical in the high word.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WINAPI WindowFromPoint(POINT point);
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point);

// ---- messages
LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so anything a parameter points to must outlive the call;
// a pointer to a local would dangle.
BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The message carries no window, so DispatchMessageW has no procedure to give it to; the thread's
// own loop has to handle it.
BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
// Answers 0 for WM_QUIT and -1 for an error, so a loop must test for greater than 0; a plain
// nonzero test would spin on a failure.
BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// WM_PAINT is not taken off the queue by removal; it returns until the window's update region is
// validated.
BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// Belongs before DispatchMessageW in the loop: it leaves the key message unchanged and posts the
// WM_CHAR that follows from it.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageW(const MSG* msg);
BOOL WINAPI WaitMessage(void);
DWORD WINAPI GetQueueStatus(UINT flags);
// Waits for the handles (events) and for input of the wake mask's kinds that arrived since the
// thread last looked at its queue (with MWMO_INPUTAVAILABLE: any such input); WAIT_OBJECT_0 + i
// for the handles, WAIT_OBJECT_0 + count for the queue, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeout, DWORD wakeMask);
DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeout, DWORD wakeMask,
                                         DWORD flags);
DWORD WINAPI GetMessagePos(void);
// The millisecond count wraps after about 49.7 days, so compare two times by their unsigned
// difference, not by which is larger.
LONG WINAPI GetMessageTime(void);
BOOL WINAPI InSendMessage(void);
UINT WINAPI RegisterWindowMessageW(LPCWSTR name);
// With a window, reusing an id replaces that timer. Without one, a new id is made and answered,
// and KillTimer needs that answer.
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);

// ---- input, focus, capture, activation
HWND WINAPI SetFocus(HWND hwnd);
HWND WINAPI GetFocus(void);
HWND WINAPI SetCapture(HWND hwnd);
BOOL WINAPI ReleaseCapture(void);
HWND WINAPI GetCapture(void);
HWND WINAPI SetActiveWindow(HWND hwnd);
HWND WINAPI GetActiveWindow(void);
BOOL WINAPI SetForegroundWindow(HWND hwnd);
HWND WINAPI GetForegroundWindow(void);
// The high bit means down and the low bit means toggled, so a negative answer is a pressed key;
// testing for nonzero would also catch Caps Lock merely being on.
SHORT WINAPI GetKeyState(int virtualKey);
SHORT WINAPI GetAsyncKeyState(int virtualKey);
BOOL WINAPI GetKeyboardState(PBYTE keyState);
BOOL WINAPI SetKeyboardState(PBYTE keyState);
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI SetCursorPos(int x, int y);
UINT WINAPI GetDoubleClickTime(void);
BOOL WINAPI SetDoubleClickTime(UINT milliseconds);
BOOL WINAPI DragDetect(HWND hwnd, POINT point);

// ---- painting
HDC WINAPI GetDC(HWND hwnd);
HDC WINAPI GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC WINAPI GetWindowDC(HWND hwnd);
int WINAPI ReleaseDC(HWND hwnd, HDC dc);
HWND WINAPI WindowFromDC(HDC dc);
// Validates the update region as it hands out the DC. A WM_PAINT handler that skips it, and
// validates nothing, is sent WM_PAINT again and again.
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect);
BOOL WINAPI ValidateRgn(HWND hwnd, HRGN region);
BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int WINAPI GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
// Sends WM_PAINT straight to the procedure, ahead of queued messages, and does nothing when the
// update region is empty.
BOOL WINAPI UpdateWindow(HWND hwnd);
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                          LPRECT updateRect, UINT flags);

// ---- caret
BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL WINAPI DestroyCaret(void);
BOOL WINAPI ShowCaret(HWND hwnd);
// Hiding is cumulative: two HideCaret calls need two ShowCaret calls. A new caret starts hidden.
BOOL WINAPI HideCaret(HWND hwnd);
BOOL WINAPI SetCaretPos(int x, int y);
BOOL WINAPI GetCaretPos(LPPOINT point);
UINT WINAPI GetCaretBlinkTime(void);
BOOL WINAPI SetCaretBlinkTime(UINT milliseconds);

// ---- scroll bars
int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int WINAPI GetScrollPos(HWND hwnd, int bar);
BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---- cursors and icons
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HCURSOR WINAPI GetCursor(void);
BOOL WINAPI DestroyCursor(HCURSOR cursor);
// Moves a counter and answers its new value; the cursor shows while it is 0 or more, so calls must
// balance.
int WINAPI ShowCursor(BOOL show);
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL WINAPI DestroyIcon(HICON icon);

// ---- system metrics and colours
int WINAPI GetSystemMetrics(int index);
DWORD WINAPI GetSysColor(int index);
BOOL WINAPI SetSysColors(int count, const INT* indexes, const COLORREF* colours);
LONG WINAPI GetDialogBaseUnits(void);
UINT WINAPI GetDpiForWindow(HWND hwnd);  // the screen's DPI for every window; 0 for no window
UINT WINAPI GetDpiForSystem(void);
BOOL WINAPI SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

// ---- menus
HMENU WINAPI CreateMenu(void);
HMENU WINAPI CreatePopupMenu(void);
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI IsMenu(HMENU menu);
HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU WINAPI LoadMenuIndirectW(const void* menuTemplate);
BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL WINAPI InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL WINAPI ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu but leaves it alive for the caller to reuse or destroy, whereas DeleteMenu
// destroys it along with the item.
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags);
HMENU WINAPI GetSubMenu(HMENU menu, int position);
int WINAPI GetMenuItemCount(HMENU menu);
UINT WINAPI GetMenuItemID(HMENU menu, int position);
UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
int WINAPI GetMenuStringW(HMENU menu, UINT id, LPWSTR text, int maxCount, UINT flags);
BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable);
// The window's own copy of the system menu (Restore, Move, Size, Minimize, Maximize, a separator,
// Close), made at the first call; its items keep state only, nothing draws them. revert nonzero
// gives the standard menu back and answers null.
HMENU WINAPI GetSystemMenu(HWND window, BOOL revert);
DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check);
BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
HMENU WINAPI GetMenu(HWND hwnd);
// The menu replaced is not destroyed, so the caller still has to free it; the attached one goes
// with the window.
BOOL WINAPI SetMenu(HWND hwnd, HMENU menu);
BOOL WINAPI DrawMenuBar(HWND hwnd);
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);

// ---- clipboard
BOOL WINAPI OpenClipboard(HWND owner);
BOOL WINAPI CloseClipboard(void);
// Makes the window that opened the clipboard its owner, so it comes after OpenClipboard and before
// SetClipboardData.
BOOL WINAPI EmptyClipboard(void);
// On success the clipboard owns the data, and the caller must neither free nor change it. A null
// handle promises the format for later, when WM_RENDERFORMAT asks for it.
HANDLE WINAPI SetClipboardData(UINT format, HANDLE data);
// The handle stays the clipboard's: copy the contents before CloseClipboard and do not free it.
HANDLE WINAPI GetClipboardData(UINT format);
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
// Start with 0 and pass each answer back in; 0 ends the walk.
UINT WINAPI EnumClipboardFormats(UINT format);
int WINAPI CountClipboardFormats(void);
UINT WINAPI RegisterClipboardFormatW(LPCWSTR name);
int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR name, int maxCount);
HWND WINAPI GetClipboardOwner(void);
HWND WINAPI GetOpenClipboardWindow(void);
DWORD WINAPI GetClipboardSequenceNumber(void);
// Answers the next viewer in the chain, which the new one must remember and forward clipboard
// messages to, and name in ChangeClipboardChain when it leaves.
HWND WINAPI SetClipboardViewer(HWND viewer);
HWND WINAPI GetClipboardViewer(void);
BOOL WINAPI ChangeClipboardChain(HWND remove, HWND next);
}
