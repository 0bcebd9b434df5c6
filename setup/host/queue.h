#pragma once
// The UI task queue: the one way any thread gets work done on the UI thread.
#include <functional>
#include <string>

namespace ui {

// On the UI thread, before the first wake-up is wanted: makes the queue's own message-only
// window, through which every wake-up travels. A message to a window is dispatched by every
// message loop on the thread, the system's modal loops (moving, sizing, menus, message boxes)
// included; a thread message would be lost in them. Until it exists, closures wait in the list.
// False when the window cannot be made.
bool start() noexcept;

// Callable from any thread; never waits for the UI thread. The closure runs in a later drain.
void dispatch(std::function<void()> closure);
// Queues an evaluation of the script in the page; fire and forget.
void eval(std::string script);

}  // namespace ui
