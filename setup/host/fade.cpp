#include "setup/host/fade.h"

#include <atomic>
#include <cstdint>

#include "setup/host/app.h"
#include "setup/host/queue.h"
#include "setup/host/webview.h"
#include "setup/win/thread.h"
#include "setup/win/ui.h"

namespace fade {
namespace {

// Set by the first quit, never cleared. Written on the UI thread; the fade-in worker reads it
// to stop early.
std::atomic<bool> quitting = false;
std::atomic<bool> hidden = false;  // the same for hide()
// Signalled when the fade-in worker has made its last alpha change, so that none of its steps
// can land inside the fade-out. Never closed: a worker may still wait on it as the process ends.
HANDLE fadeInOver = nullptr;

// UI thread only.
bool pageReady = false;   // the installer page's navigation has completed
bool showWanted = false;  // the show step ran and its script still waits for the page
bool shown = false;

// The host is told first: a creation of the web view still under way fails from inside
// DestroyWindow, and that is the user closing the window, not the runtime failing.
void destroy() noexcept {
  if (app::host) app::host->destroying();
  DestroyWindow(app::window);
}

void showPage() {
  LV_ASSERT_UI_THREAD();
  if (!showWanted || !pageReady || shown) return;
  shown = true;
  // Already on the UI thread: the host directly, not through the queue.
  if (app::host) app::host->exec(showScript);
}

void showStep() {
  LV_ASSERT_UI_THREAD();
  if (quitting || hidden) return;  // a quit or a hide before the show: the window is not ours to show
  win::setLayered(app::window, false);
  if (app::host) app::host->fit();
  SetForegroundWindow(app::window);
  // The window was activated when it was first shown, before the web view existed; when it is
  // still the foreground window no new activation comes, so the focus is moved here as well.
  if (app::host) app::host->focus();
  showWanted = true;
  showPage();
}

void fadeIn() noexcept {
  Sleep(120);
  for (int alpha = 0; alpha <= 255 && !quitting && !hidden; alpha += 17) {
    win::setAlpha(app::window, static_cast<std::uint8_t>(alpha));
    Sleep(14);
  }
  if (fadeInOver) SetEvent(fadeInOver);
  if (quitting || hidden) return;
  try {
    ui::dispatch(showStep);
  } catch (...) {  // out of memory: the window is opaque, only its layered style stays
  }
}

void fadeOut() noexcept {
  if (fadeInOver) WaitForSingleObject(fadeInOver, INFINITE);
  for (int alpha = 255; alpha >= 0; alpha -= 25) {
    win::setAlpha(app::window, static_cast<std::uint8_t>(alpha));
    Sleep(12);
  }
  try {
    ui::dispatch(destroy);
  } catch (...) {  // out of memory: end the loop, and with it the process, without the queue
    PostThreadMessageW(app::uiThreadId, WM_QUIT, 0, 0);
  }
}

}  // namespace

void start() noexcept {
  fadeInOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!win::startThread(fadeIn)) {  // no thread to fade with: show at once rather than stay invisible
    win::setAlpha(app::window, 255);
    if (fadeInOver) SetEvent(fadeInOver);
    try {
      showStep();
    } catch (...) {  // out of memory: opaque all the same
    }
  }
}

void pageLoaded() noexcept {
  pageReady = true;
  try {
    // A page shown again after a crash starts transparent like the first: it gets the show
    // script too, unless the window is fading out.
    if (shown && !quitting && app::host) app::host->exec(showScript);
    else showPage();
  } catch (...) {  // a web view callback: nothing may leave it
  }
}

void quit() noexcept {
  LV_ASSERT_UI_THREAD();
  if (quitting) return;
  quitting = true;
  win::setLayered(app::window, true);
  // While the fade-in still runs, one of its steps could land after this one and flicker; the
  // fade-out then starts at 255 itself, once the fade-in has let go of the window.
  if (!fadeInOver || WaitForSingleObject(fadeInOver, 0) == WAIT_OBJECT_0) win::setAlpha(app::window, 255);
  if (!win::startThread(fadeOut)) destroy();  // no thread to fade with: no fade
}

bool closing() noexcept { return quitting; }

void hide() noexcept {
  LV_ASSERT_UI_THREAD();
  hidden = true;
  ShowWindow(app::window, SW_HIDE);
}

}  // namespace fade
