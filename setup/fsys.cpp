#include "setup/fsys.h"

#include <thread>

namespace engine {

std::chrono::nanoseconds steadyClock::now() { return std::chrono::steady_clock::now().time_since_epoch(); }
void steadyClock::sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

}  // namespace engine
