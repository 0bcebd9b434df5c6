#include "setup/host/window.h"

#include "setup/geometry.h"
#include "setup/host/app.h"
#include "setup/host/queue.h"
#include "setup/host/recovery.h"
#include "setup/host/webview.h"
#include "setup/win/dll.h"
#include "setup/win/ui.h"

namespace window {
namespace {

constexpr wchar_t className[] = L"LumaveraSetup";
constexpr wchar_t title[] = L"Installation de Lumavera";
constexpr COLORREF background = RGB(11, 11, 16);
constexpr DWORD cornerPreference = 33, roundCorners = 2;  // DWMWA_WINDOW_CORNER_PREFERENCE, DWMWCP_ROUND
unsigned sizedDpi = 96;  // the DPI the window was sized for, written once by create()

constexpr wchar_t shutdownReason[] = L"Installation de Lumavera en cours…";
bool installing = false;  // UI thread only

void roundTheCorners(HWND w) noexcept {
  // dwmapi is not always mapped, so it comes from the system folder, never from beside the
  // executable; Windows before 11 lacks the attribute and keeps square corners.
  using Fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const Fn set = win::systemEntry<Fn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (set) set(w, cornerPreference, &roundCorners, sizeof roundCorners);
}

}  // namespace

HWND create(HINSTANCE module) noexcept {
  auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED));
  WNDCLASSEXW wndClassEx{};
  wndClassEx.cbSize = sizeof wndClassEx;
  wndClassEx.lpfnWndProc = wndProc;
  wndClassEx.hInstance = module;
  wndClassEx.hIcon = icon;
  wndClassEx.hIconSm = icon;
  wndClassEx.hbrBackground = CreateSolidBrush(background);
  wndClassEx.lpszClassName = className;
  RegisterClassExW(&wndClassEx);  // a failure shows up as CreateWindowExW's

  const RECT a = win::workArea();
  sizedDpi = win::systemDPI();
  const auto p = geometry::place(sizedDpi, {a.left, a.top, a.right, a.bottom});
  HWND w = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, className, title,
                           WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, p.x, p.y, p.width, p.height,
                           nullptr, nullptr, module, nullptr);
  if (!w) return nullptr;
  roundTheCorners(w);
  win::setAlpha(w, 0);
  ShowWindow(w, SW_SHOW);  // on the taskbar already, yet invisible until the fade-in
  UpdateWindow(w);
  return w;
}

LRESULT CALLBACK wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    switch (message) {
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      case WM_MOVE:
        if (app::host && app::host->hasController()) app::host->notifyMoved();
        break;
      case WM_SIZE:
        if (app::host) app::host->fit();
        return 0;
      case WM_ACTIVATE:
        // The low word tells activation apart; the high word only says "minimized", and a
        // minimized window that loses the activation must not pull the focus.
        if (app::host && LOWORD(wParam) != WA_INACTIVE) app::host->focus();
        break;
      case WM_QUERYENDSESSION:
        // Ended mid-copy, an install leaves old and new files mixed, or a product without its
        // uninstaller, entry and shortcuts. The system shows the reason and lets the user force it.
        if (installing) return FALSE;
        break;
      case WM_CLOSE:
        // Alt+F4, the taskbar, the system menu: the page decides, and ends in its quit request.
        // Load-bearing: never the default processing, even when queuing fails, since that
        // destroys the window without the page's question, half way through an install.
        try {
          // Without its page (not yet loaded, failed, crashed, hung, being made again, lost)
          // nobody would answer closeApp(): the window asks itself and closes.
          if (app::host && app::host->pageShown()) ui::eval("closeApp()");
          else recovery::close();
        } catch (...) {  // out of memory: this close is lost, the next one may get through
        }
        return 0;
      case WM_DPICHANGED:
        // Another monitor, or its scale changed: the window keeps its size (no SetWindowPos
        // with the suggested rectangle), the page its CSS size.
        keepPageSize(HIWORD(wParam));
        return 0;
    }
  } catch (...) {  // out of memory: the message gets its default processing
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void blockShutdown(bool on) noexcept {
  LV_ASSERT_UI_THREAD();
  installing = on;
  if (!app::window) return;
  if (on) ShutdownBlockReasonCreate(app::window, shutdownReason);
  else ShutdownBlockReasonDestroy(app::window);
}

bool acceleratorFilter(unsigned virtualKey) noexcept {
  // Reload and developer tools, whatever the modifiers: Ctrl+F5 and Shift+F12 too.
  return virtualKey == VK_F5 || virtualKey == VK_F12;
}

void keepPageSize(unsigned monitorDpi) noexcept {
  if (app::host) app::host->zoom(geometry::zoom(sizedDpi, monitorDpi));
}

void runLoop() noexcept {
  MSG msg;
  for (;;) {
    if (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) <= 0) return;  // WM_QUIT or failure
    // The UI task queue's wake-ups come to its own window, dispatched like any other message.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace window
