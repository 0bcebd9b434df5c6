#pragma once
// The installer window: its class, its look, its procedure and the UI thread's message loop.
#include <windows.h>

namespace window {

// Registers the class and creates the window, transparent and shown; null when it cannot.
HWND create(HINSTANCE module) noexcept;
LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// The web view's accelerator keys: true swallows the key (reload and developer tools).
bool acceleratorFilter(unsigned virtualKey) noexcept;
// While an install runs (on), WM_QUERYENDSESSION is answered FALSE and the system is given the
// reason "Installation de Lumavera en cours…" to show; off removes both. UI thread only: the
// reason can be set only by the thread that made the window. The install worker asks for both
// through the UI task queue.
void blockShutdown(bool on) noexcept;
// Keeps the page's CSS size that of the window's logical size whatever the scale of the monitor
// the window is on (monitorDpi), so that only the user's text size can shrink it.
void keepPageSize(unsigned monitorDpi) noexcept;
// Until WM_QUIT or a failure. The UI task queue's wake-ups are window messages of its own,
// dispatched here like any other.
void runLoop() noexcept;

}  // namespace window
