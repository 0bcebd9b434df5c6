#include "setup/win/thread.h"

#include <windows.h>

#include <memory>
#include <new>
#include <utility>

namespace win {
namespace {

DWORD WINAPI threadEntry(void* arg) noexcept {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  try {
    (*body)();
  } catch (...) {  // a thread's entry lets nothing out
  }
  return 0;
}

}  // namespace

bool startThread(std::function<void()> body) noexcept {
  auto* owned = new (std::nothrow) std::function<void()>(std::move(body));  // a move never allocates
  if (!owned) return false;
  HANDLE h = CreateThread(nullptr, 0, threadEntry, owned, 0, nullptr);
  if (!h) {
    delete owned;
    return false;
  }
  CloseHandle(h);  // the thread runs on without it
  return true;
}

}  // namespace win
