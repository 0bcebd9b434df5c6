#pragma once
// Serves the page's requests: the window requests at once on the UI thread, every other one on
// a worker of its own, each answered exactly once.
#include <string>
#include <string_view>

namespace router {

void onMessage(const std::string& text) noexcept;  // the web view's message callback, UI thread
void openURL(std::string_view url) noexcept;       // the shell's "open"; the result is ignored

}  // namespace router
