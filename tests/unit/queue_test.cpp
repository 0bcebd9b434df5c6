#include "setup/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(TaskQueue, ManyDispatchesBeforeTheFirstWakeUpRunInOneDrain) {
  int wakes = 0;
  ui::TaskQueue q([&] { ++wakes; });
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) q.push([&ran, i] { ran.push_back(i); });
  EXPECT_EQ(wakes, 5);
  EXPECT_TRUE(ran.empty());  // nothing runs inline
  q.drain();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  for (int i = 0; i < 4; ++i) q.drain();  // the other wake-ups find nothing
  EXPECT_EQ(ran.size(), 5u);
}

TEST(TaskQueue, AClosureQueuedDuringADrainRunsInALaterOne) {
  int wakes = 0;
  ui::TaskQueue q([&] { ++wakes; });
  std::vector<char> ran;
  q.push([&] {
    ran.push_back('a');
    q.push([&] { ran.push_back('c'); });
  });
  q.push([&] { ran.push_back('b'); });
  q.drain();
  EXPECT_EQ(ran, (std::vector<char>{'a', 'b'}));
  EXPECT_EQ(wakes, 3);
  q.drain();
  EXPECT_EQ(ran, (std::vector<char>{'a', 'b', 'c'}));
}

TEST(TaskQueue, EachThreadsClosuresRunInItsOrder) {
  constexpr int threads = 4, each = 2000;
  std::atomic<int> wakes = 0;
  ui::TaskQueue q([&] { ++wakes; });
  std::vector<std::pair<int, int>> ran;  // touched by draining thread only
  std::atomic<int> done = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) q.push([&ran, t, i] { ran.emplace_back(t, i); });
      ++done;
    });
  // Drain while the workers push, as the UI thread does.
  while (done < threads) q.drain();
  for (auto& w : workers) w.join();
  q.drain();
  ASSERT_EQ(ran.size(), std::size_t(threads * each));
  EXPECT_EQ(wakes, threads * each);
  std::vector<int> next(threads, 0);
  for (auto [t, i] : ran) {
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

TEST(TaskQueue, TheWakeUpIsPostedOutsideTheLock) {
  // A wake-up that itself pushes would deadlock if the lock were still held.
  int depth = 0;
  ui::TaskQueue* self = nullptr;
  ui::TaskQueue q([&] {
    if (depth++ == 0) self->push([] {});
  });
  self = &q;
  q.push([] {});
  EXPECT_EQ(depth, 2);
}

}  // namespace

namespace {

TEST(TaskQueue, AThrowingClosureDoesNotLoseTheOthers) {
  ui::TaskQueue q([] {});
  std::vector<int> ran;
  q.push([&] { ran.push_back(1); });
  q.push([] { throw std::bad_alloc(); });
  q.push([&] { ran.push_back(3); });
  q.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

}  // namespace
