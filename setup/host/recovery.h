#pragma once
// What the window does for the page around a crash of its web view: the install run's page
// calls are kept, so that a page shown anew comes back to the run, and once no view can be
// made any more the window itself asks before closing and tells how the run ended.
#include <string>
#include <string_view>

#include "setup/host/webview.h"

namespace recovery {

// The install worker's page calls pass here on their way to the page (any thread).
void pageCall(std::string script);
// A request's success answer, on its worker: after the page's info, a page shown anew is
// brought back to the run (after the answer, whose own step shows the welcome screen).
void answered(std::string_view method, std::string_view answer);
// UI thread, never inside a runtime callback: the web view is lost for good. Once a run has
// started, its end is told; before, the process ends, with status 1 when the runtime failed to
// make the view again, else once the user has been told that the installation cannot be shown.
void viewLost(WebView::loss why) noexcept;
// UI thread, never inside a runtime callback: WM_CLOSE while the page is not there to ask.
// During an install, the page's own question first, in a message box; after a run, how it
// ended, in a box; then the fade-out and the end.
void close() noexcept;

}  // namespace recovery
