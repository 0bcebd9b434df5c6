#pragma once
// The web view host: one WebView2 web view in the installer window, over WebView2's COM
// interfaces. UI thread only (a single-threaded COM apartment).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class WebView {
 public:
  using MessageFn = std::function<void(const std::string& text)>;  // UTF-8 web message
  using AcceleratorFn = std::function<bool(unsigned virtualKey)>;  // true: key swallowed

  WebView(std::wstring userDataFolder, MessageFn onMessage, AcceleratorFn onAccelerator);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Creates the environment and the controller; pumps the thread's messages meanwhile.
  // False at once, with nothing shown, when no runtime is installed. A failure the runtime
  // reports later ends the process with exit status 1, until the first crash of one of the
  // runtime's processes: from then on a failure leaves the view lost instead.
  bool attach(HWND window);
  bool hasController() const;
  // After a crash the page is shown again: in the same view when its page process ended, in a
  // view made anew (once) with everything this one was given when the browser ended. Lost:
  // the view could not be made again, and nothing will ever be shown in it.
  bool lost() const;
  // Why a view was lost. creation: after a crash, the runtime failed to make it again.
  // other: its page failed to come in twice, or stayed silent twice (kSilenceMs), a call on it
  // failed after a crash, or the browser ended a second time.
  enum class loss { creation, other };
  // Runs once, when the view is lost: from the window's messages, never inside the runtime's
  // own callback, so that it may open a message box. Never once the window is being destroyed.
  void onLost(std::function<void(loss)> fn);
  // The page is there to answer: one of the host's navigations to it has completed since the
  // last crash, its document is still the current one and has spoken (one of its messages was
  // let through), and it has not been reported unresponsive since its last message. Otherwise
  // nobody could answer a question put to it.
  bool pageShown() const;
  // How long a document of the page may stay silent, from its navigation's start or its last
  // progress, before that navigation counts as failed: the page sends its first request at once.
  static constexpr unsigned kSilenceMs = 20'000;
  // The window is about to be destroyed by the installer itself: a creation that fails from
  // now on is the window going (the runtime fails it with E_ABORT), and the process ends with
  // status 0, as a closed window.
  void destroying() noexcept;

  void fit();          // bounds = the window's client rectangle; nothing without a controller
  void notifyMoved();  // the parent window moved
  void focus();        // asked before the controller exists, it happens once it does
  void disableBrowserFeatures();  // also external drops, where the runtime has them
  void setBackground(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void addStartupScript(std::string_view js);
  void navigateToString(std::string_view html);
  void exec(std::string_view js);  // fire and forget
  // Runs each time one of the host's own navigations to its page has completed successfully;
  // no other navigation ever does, since each one is cancelled as it starts.
  void onNavigationCompleted(std::function<void()> fn);
  // The page's zoom, across navigations and in a view made anew.
  void zoom(double factor) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
