#pragma once
// The installer window: its class, its look, its procedure and the UI thread's message loop.
#include <windows.h>

namespace window {

// Registers the class and creates the window, transparent and shown; null when it cannot.
HWND create(HINSTANCE module) noexcept;
LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// The web view's accelerator keys: true swallows the key (reload and developer tools).
bool acceleratorFilter(unsigned virtualKey) noexcept;
// Keeps the page's CSS size that of the window's logical size whatever the scale of the monitor
// the window is on (monitorDpi), so that only the user's text size can shrink it.
void keepPageSize(unsigned monitorDpi) noexcept;
// Until WM_QUIT or a failure. The UI task queue's wake-ups are window messages of its own,
// dispatched here like any other.
void runLoop() noexcept;

}  // namespace window
