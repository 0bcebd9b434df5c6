#include "setup/host/queue.h"

#include <utility>

#include "setup/host/app.h"
#include "setup/host/webview.h"
#include "setup/queue.h"

namespace ui {
namespace {

// Load-bearing leak: workers may still dispatch while the process ends, so the queue must
// outlive every static destructor.
TaskQueue& queue() {
  static TaskQueue& q = *new TaskQueue([] {
    // No window and no pointer: a thread message that fails or gets lost leaks nothing, and the
    // closure waits in the list for the next wake-up.
    PostThreadMessageW(app::uiThreadId, WM_APP, 0, 0);
  });
  return q;
}

}  // namespace

void dispatch(std::function<void()> closure) { queue().push(std::move(closure)); }

void eval(std::string script) {
  dispatch([s = std::move(script)] {
    LV_ASSERT_UI_THREAD();
    if (app::host) app::host->exec(s);
  });
}

void drain() {
  LV_ASSERT_UI_THREAD();
  queue().drain();
}

}  // namespace ui
