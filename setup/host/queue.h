#pragma once
// The UI task queue: the one way any thread gets work done on the UI thread.
#include <functional>
#include <string>

namespace ui {

// Callable from any thread; never waits for the UI thread. The closure runs in a later drain.
void dispatch(std::function<void()> closure);
// Queues an evaluation of the script in the page; fire and forget.
void eval(std::string script);
// The message loop's part, on the UI thread for each wake-up: runs what is pending.
void drain();

}  // namespace ui
