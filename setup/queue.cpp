#include "setup/queue.h"

namespace ui {

void TaskQueue::push(Closure c) {
  {
    std::lock_guard g(lock_);
    pending_.push_back(std::move(c));
  }
  wake_();
}

void TaskQueue::drain() {
  std::vector<Closure> taken;
  {
    std::lock_guard g(lock_);
    taken.swap(pending_);
  }
  for (auto& c : taken) {
    // Load-bearing: the drain runs inside the message loop, and one closure that fails (out of
    // memory, typically) must neither end the loop nor lose the closures behind it.
    try {
      c();
    } catch (...) {
    }
  }
}

}  // namespace ui
