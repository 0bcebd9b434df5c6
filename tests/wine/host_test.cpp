// The installer host's own threads and messages under Wine: detached threads that all run, the UI
// task queue's wake-ups inside a modal loop, and a close that never slips through to the default.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/json.h"
#include "setup/host/app.h"
#include "setup/host/engine.h"
#include "setup/host/queue.h"
#include "setup/host/window.h"
#include "setup/win/fs.h"
#include "setup/win/thread.h"
#include "tests/wine/allocfail.h"
#include "tests/wine/regtree.h"

namespace {

using namespace std::chrono_literals;

// Counts bodies that ran; waits for a number of them with a limit that only catches a hang.
// Load-bearing leak: the last body may still be inside one(), releasing the lock, when the
// wait returns, so a tally must outlive its test: make it with fresh().
struct tally {
  std::mutex lock;
  std::condition_variable changed;
  int ran = 0;

  void one() {
    std::lock_guard g(lock);
    ++ran;
    changed.notify_all();
  }
  bool waitFor(int n) {
    std::unique_lock g(lock);
    return changed.wait_for(g, 300s, [&] { return ran >= n; });
  }
  static tally& fresh() { return *new tally; }
};

TEST(DetachedThreads, EveryBodyRunsWhileOthersAreStartedAndEnding) {
  // Short bodies, started in a burst from two threads that are themselves detached threads, so
  // that threads end while the next ones start: where the thread runtime reuses the record of a
  // thread whose exit is still under way, bodies go missing.
  constexpr int starters = 2, each = 1000;
  tally& t = tally::fresh();
  static std::atomic<int> notStarted;  // static: a body's start may still be counting after the wait
  notStarted = 0;
  for (int s = 0; s < starters; ++s)
    ASSERT_TRUE(win::startThread([&] {
      for (int i = 0; i < each; ++i)
        if (!win::startThread([&] { t.one(); })) {
          ++notStarted;
          t.one();
        }
      t.one();
    }));
  EXPECT_TRUE(t.waitFor(starters * (each + 1))) << t.ran << " of " << starters * (each + 1) << " bodies ran";
  EXPECT_EQ(notStarted, 0);
}

TEST(DetachedThreads, ABodyThatThrowsEndsAloneAndItsCopyIsFreed) {
  // Counts the closure's live copies; static, since the thread's copy dies after this returns.
  static std::mutex lock;
  static std::condition_variable changed;
  static int live = 0;
  struct guard {
    guard() { add(1); }
    guard(const guard&) { add(1); }
    ~guard() { add(-1); }
    static void add(int d) {
      std::lock_guard g(lock);
      live += d;
      changed.notify_all();
    }
  };
  ASSERT_TRUE(win::startThread([g = guard()] { throw 42; }));
  std::unique_lock g(lock);
  EXPECT_TRUE(changed.wait_for(g, 300s, [] { return live == 0; })) << live << " copies still alive";
  g.unlock();
  tally& after = tally::fresh();
  ASSERT_TRUE(win::startThread([&after] { after.one(); }));
  EXPECT_TRUE(after.waitFor(1));  // the process lives on
}

// The system's move loop, as the drag request runs it, with a worker dispatching meanwhile.
struct modalLoop {
  static inline std::atomic<HWND> window = nullptr;
  static inline std::atomic<bool> dispatching = false;

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {  // the limit: end the loop whatever happened
      KillTimer(hwnd, 1);
      PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
      return 0;
    }
    if (msg == WM_ENTERSIZEMOVE) dispatching = true;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

TEST(UiTaskQueue, ClosuresDispatchedDuringAModalLoopRunInsideIt) {
  app::uiThreadId = GetCurrentThreadId();
  ASSERT_TRUE(ui::start());
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = modalLoop::proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"LvModalLoopTest";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"modal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(w);
  modalLoop::window = w;

  // A worker that waits for the loop to begin, then dispatches; the last closure ends the loop.
  static constexpr int n = 200;
  std::vector<int> ran;  // UI thread only
  ASSERT_TRUE(win::startThread([&] {
    while (!modalLoop::dispatching) Sleep(1);
    for (int i = 0; i < n; ++i)
      ui::dispatch([&ran, i] {
        EXPECT_TRUE(app::onUiThread());
        ran.push_back(i);
        if (i == n - 1) PostMessageW(modalLoop::window, WM_KEYDOWN, VK_RETURN, 0);
      });
  }));
  SetTimer(w, 1, 120000, nullptr);
  // Moving from the keyboard: the system's loop runs until Return, dispatching what it fetches.
  SendMessageW(w, WM_SYSCOMMAND, SC_MOVE, 0);
  KillTimer(w, 1);

  // Checked before this thread fetches a single message more.
  ASSERT_EQ(ran.size(), std::size_t(n)) << "closures ran inside the loop";
  for (int i = 0; i < n; ++i) EXPECT_EQ(ran[i], i);
  DestroyWindow(w);
}

TEST(InstallerWindow, CloseNeverReachesTheDefaultEvenWhenQueuingFails) {
  app::uiThreadId = GetCurrentThreadId();
  HWND w = CreateWindowExW(0, L"STATIC", L"close", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  // Every allocation that queuing makes, failed in turn, until one close queues without failing.
  for (int nth = 1;; ++nth) {
    lvtest::failAllocation(nth);
    const LRESULT r = window::wndProc(w, WM_CLOSE, 0, 0);
    const bool failed = lvtest::disarm();
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(IsWindow(w)) << "allocation " << nth << " failed: the window was destroyed";
    if (!failed || !IsWindow(w)) break;
  }
  DestroyWindow(w);
}

// An install holds the shutdown off while it runs, and only then. It is made slow by its first
// progress report, which waits for the test; it then fails at once (its program folder lies
// below a file), so its ending is the failure path.
TEST(InstallerWindow, ShutdownIsRefusedWhileAnInstallRuns) {
  app::uiThreadId = GetCurrentThreadId();
  ASSERT_TRUE(ui::start());
  HWND w = CreateWindowExW(0, L"STATIC", L"installer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  app::window = w;
  const auto answer = [&] { return window::wndProc(w, WM_QUERYENDSESSION, 0, 0); };
  // Runs what the UI task queue holds until cond holds; the limit only catches a hang.
  const auto pumpUntil = [](auto cond) {
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      if (cond()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return cond();
  };
  EXPECT_EQ(answer(), TRUE);

  wchar_t tmp[MAX_PATH + 1];
  const std::string root = win::narrow(std::wstring_view(tmp, GetTempPathW(MAX_PATH + 1, tmp))) +
                           lvtest::uniqueName("lvh");
  ASSERT_TRUE(win::writeFile(root, "un fichier"));
  static std::mutex lock;  // static: the worker may still be inside the sink when this returns
  static std::condition_variable changed;
  static bool reported, released, ended;
  reported = released = ended = false;
  installer::setPageSink([](std::string s) {
    std::unique_lock g(lock);
    if (s.starts_with("onProgress(1.0,")) {
      reported = true;
      changed.notify_all();
      changed.wait(g, [] { return released; });
    }
    if (s.starts_with("onError(") || s == "onDone()") ended = true;
  });
  const std::string opts = json::encode(json::Object{{"installDir", root + "\\Lumavera"}, {"mediaDir", "D:\\Films"}});
  ASSERT_TRUE(installer::install({}, opts));
  {
    std::unique_lock g(lock);
    ASSERT_TRUE(changed.wait_for(g, 120s, [] { return reported; }));
  }
  EXPECT_TRUE(pumpUntil([&] { return answer() == FALSE; })) << "refused while the install runs";
  EXPECT_EQ(answer(), FALSE);
  {
    std::lock_guard g(lock);
    released = true;
    changed.notify_all();
  }
  EXPECT_TRUE(pumpUntil([&] {
    std::lock_guard g(lock);
    return ended && answer() == TRUE;
  })) << "the default again once it has ended";
  installer::setPageSink({});
  app::window = nullptr;
  DestroyWindow(w);
  (void)win::remove(root);
}

}  // namespace
