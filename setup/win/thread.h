#pragma once
// Detached threads straight from the system. Not std::thread: the MinGW-w64 thread runtime
// reuses a detached thread's record while that thread's exit notification is still on its way,
// and the next thread started then may lose its body or crash.
#include <functional>

namespace win {

// Runs body on a new thread of its own and returns at once; nobody waits for or joins it. The
// thread owns its copy of body and frees it when done; whatever body throws ends there. False
// when no thread could be had, body not run: the caller decides what happens instead.
[[nodiscard]] bool startThread(std::function<void()> body) noexcept;

}  // namespace win
