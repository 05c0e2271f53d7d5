// The window side of the platform layer that the store and the notification channel call.
// While the layer's window side is not linked in yet, these calls are bound weakly and
// WindowSideLinked() answers false; once it is, the layer's own declarations take over.
#pragma once
#include "windows.h"

#ifndef WM_COMMAND
#define WM_COMMAND 0x0111
#define SM_CXVSCROLL 2
extern "C" {
__attribute__((weak)) HWND WINAPI GetParent(HWND window);
__attribute__((weak)) HANDLE WINAPI GetPropW(HWND window, LPCWSTR name);
__attribute__((weak)) LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
__attribute__((weak)) HDC WINAPI GetDC(HWND window);
__attribute__((weak)) int WINAPI ReleaseDC(HWND window, HDC dc);
__attribute__((weak)) HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
__attribute__((weak)) BOOL WINAPI DestroyCursor(HCURSOR cursor);
__attribute__((weak)) int WINAPI GetSystemMetrics(int index);
}
inline bool WindowSideLinked() { return &SendMessageW != nullptr && &GetDC != nullptr; }
#else
inline constexpr bool WindowSideLinked() { return true; }
#endif

// The window's screen DC; without the window side, an information context of the display,
// which answers the same device capabilities.
inline HDC AcquireScreenDc(HWND window) {
  return WindowSideLinked() ? GetDC(window) : CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
}
inline void ReleaseScreenDc(HWND window, HDC dc) {
  if (WindowSideLinked()) ReleaseDC(window, dc);
  else DeleteDC(dc);
}
