#pragma once
// The process-wide state of the installer window. Written by main during start-up, before any
// worker starts, and only read afterwards, so it needs no lock.
#include <windows.h>

#include <cassert>

class WebView;

namespace app {

inline DWORD uiThreadId = 0;       // the target of the UI task queue's wake-up
inline HWND window = nullptr;      // the installer window
inline WebView* host = nullptr;    // null until main creates it; UI thread only

inline bool onUiThread() { return GetCurrentThreadId() == uiThreadId; }

}  // namespace app

// Where the window or the web view is touched.
#define LV_ASSERT_UI_THREAD() assert(app::onUiThread())
