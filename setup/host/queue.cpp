#include "setup/host/queue.h"

#include <atomic>
#include <utility>

#include "setup/host/app.h"
#include "setup/host/webview.h"
#include "setup/queue.h"

namespace ui {
namespace {

constexpr wchar_t className[] = L"LumaveraSetupQueue";

// Written once on the UI thread, read by every thread that dispatches.
std::atomic<HWND> wakeWindow = nullptr;

// Load-bearing leak: workers may still dispatch while the process ends, so the queue must
// outlive every static destructor.
TaskQueue& queue() {
  static TaskQueue& q = *new TaskQueue([] {
    // No pointer in the message: one that fails or is lost leaks nothing, and the closure
    // waits in the list for the next wake-up. Never a null window: that would post a thread
    // message to the caller's own thread.
    if (HWND w = wakeWindow.load()) PostMessageW(w, WM_APP, 0, 0);
  });
  return q;
}

LRESULT CALLBACK wakeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message != WM_APP) return DefWindowProcW(hwnd, message, wParam, lParam);
  LV_ASSERT_UI_THREAD();
  try {
    queue().drain();
  } catch (...) {  // the drain lets no closure's failure out; this is for the queue's own
  }
  return 0;
}

}  // namespace

bool start() noexcept {
  LV_ASSERT_UI_THREAD();
  if (wakeWindow.load()) return true;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&wakeProc), &module);
  WNDCLASSEXW wndClassEx{};
  wndClassEx.cbSize = sizeof wndClassEx;
  wndClassEx.lpfnWndProc = wakeProc;
  wndClassEx.hInstance = module;
  wndClassEx.lpszClassName = className;
  RegisterClassExW(&wndClassEx);  // a failure shows up as CreateWindowExW's
  HWND w = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (!w) return false;
  wakeWindow.store(w);
  // What was dispatched before the window existed has had no wake-up that could arrive.
  PostMessageW(w, WM_APP, 0, 0);
  return true;
}

void dispatch(std::function<void()> closure) { queue().push(std::move(closure)); }

void eval(std::string script) {
  dispatch([s = std::move(script)] {
    LV_ASSERT_UI_THREAD();
    if (app::host) app::host->exec(s);
  });
}

}  // namespace ui
