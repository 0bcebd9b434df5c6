#pragma once
// Inside the stand-in runtime: the web view as a mode (the part that plays the page and the
// user) sees it. The COM objects in objects.cpp know nothing of modes beyond this.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace standin {

// What a mode may do. Callable from any thread; the work runs on the host's UI thread, in call
// order, from inside its message dispatch, as the real runtime delivers its events.
class View {
 public:
  virtual ~View() = default;
  // As window.chrome.webview.postMessage(text) with a string; asJson: text is a JSON value
  // posted as such, so that it is not a string message. The message's source is the current
  // document's (about:blank for the page), or source when one is given: a message from
  // another document. Without a document (after a page crash) nothing is posted.
  virtual void postMessage(std::wstring text, bool asJson = false, std::wstring source = {}) = 0;
  // The runtime's key event kinds, by their values.
  enum class key { down = 0, up = 1, systemDown = 2, systemUp = 3 };
  // A key event of virtual-key code vk, offered to the host as an accelerator key; done gets
  // whether the host marked it handled.
  virtual void pressKey(key kind, unsigned vk, std::function<void(bool handled)> done) = 0;
  virtual void closeWindow() = 0;  // WM_CLOSE to the web view's parent window
  // The current navigation has completed successfully (for a mode that loads pages itself).
  virtual void completeNavigation() = 0;
  // What the page or the user may do beyond the page's own requests; each outcome is told to
  // the mode as a line of its own (see scripted.cpp).
  virtual void navigate(std::wstring uri, bool userInitiated) = 0;  // a top-level navigation
  virtual void requestNewWindow(std::wstring uri) = 0;             // window.open, a target link
  virtual void dropFile(std::wstring path) = 0;                    // a file dragged in from outside
  virtual void requestPermission(int kind) = 0;
  virtual void startDownload(std::wstring uri) = 0;
  enum class crash { browser, renderer, rendererTwice, unresponsive };
  // The process ends: a browser crash closes every object made so far (their calls fail from
  // then on, as in the runtime's Closed state); a page crash leaves the view without a document
  // and shows the runtime's error page; rendererTwice: the page process ends, and the one made
  // for it at once too, before anything of the host's recovery has started. unresponsive: the
  // page's process is reported hung (once per call: the runtime repeats it while it lasts).
  virtual void crashProcess(crash which) = 0;
};

// A way of playing the page. Called on the UI thread.
class Mode {
 public:
  virtual ~Mode() = default;
  // One operation of the host on the web view, as the log names it ("script", "navigate",
  // "eval", "bounds", ...), with its argument (empty for none).
  virtual void hostCall(std::string_view verb, std::wstring_view argument) = 0;
  // A navigation has completed successfully and the host has been told.
  virtual void navigationCompleted() = 0;
  // True when the mode completes navigations itself (through View::completeNavigation, once
  // its page has loaded); otherwise each one completes at once.
  virtual bool loadsPages() const { return false; }
};

// Runs body on a new thread of its own that nobody waits for. Through CreateThread, never a
// detached std::thread: MinGW's thread runtime can hand a finished detached thread's record to
// the next one before the first has quite ended, and that one then never runs its body.
void startThread(std::function<void()> body);

// The mode the environment asks for, or null for a silent web view.
std::unique_ptr<Mode> makeMode(View& view);
// The browser mode (browser.cpp) when LV_STANDIN_BROWSER asks for it, else null.
std::unique_ptr<Mode> makeBrowserMode(View& view);

}  // namespace standin
