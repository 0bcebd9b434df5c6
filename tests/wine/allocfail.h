#pragma once
// Allocation failures on demand, for the test program that includes this (once): on the chosen
// thread, the countdown-th allocation from now on throws std::bad_alloc, once. Every other
// allocation, and every other thread, allocates as usual.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace lvtest {
inline std::atomic<DWORD> failThread = 0;
inline std::atomic<int> failCountdown = 0;

// Arms the failure for the calling thread; disarm() before checking anything.
inline void failAllocation(int nth) {
  failCountdown = nth;
  failThread = GetCurrentThreadId();
}
inline bool disarm() {  // true when the failure has happened
  failThread = 0;
  return failCountdown.exchange(0) == 0;
}
}  // namespace lvtest

void* operator new(std::size_t n) {
  if (lvtest::failThread.load() == GetCurrentThreadId() && lvtest::failCountdown.load() > 0 &&
      --lvtest::failCountdown == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The pair replaces the library's own, so malloc's memory is what every delete gets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
