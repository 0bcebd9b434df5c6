#pragma once
// The UI task queue's core, without the platform: a mutex that owns the pending list, and a
// wake-up that carries no pointer, so a wake-up that is lost or fails leaks nothing.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ui {

class TaskQueue {
 public:
  using Closure = std::function<void()>;

  explicit TaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Any thread. One append under the lock, then exactly one wake-up outside it.
  void push(Closure c);
  // The owning thread, once per wake-up. Runs what was pending when the list was taken; a
  // closure pushed meanwhile waits for a later drain. A closure that throws is dropped alone.
  void drain();

 private:
  std::function<void()> wake_;
  std::mutex lock_;
  std::vector<Closure> pending_;  // guarded by lock_
};

}  // namespace ui
