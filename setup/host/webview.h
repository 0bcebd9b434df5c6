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
  // reports later ends the process with exit status 1.
  bool attach(HWND window);
  bool hasController() const;

  void fit();          // bounds = the window's client rectangle; nothing without a controller
  void notifyMoved();  // the parent window moved
  void focus();        // asked before the controller exists, it happens once it does
  void disableBrowserFeatures();
  void setBackground(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void addStartupScript(std::string_view js);
  void navigateToString(std::string_view html);
  void exec(std::string_view js);  // fire and forget
  // Runs once each time a navigation completes (the show step waits for the page's own one).
  void onNavigationCompleted(std::function<void()> fn);
  void zoom(double factor) noexcept;  // the page's zoom, across navigations; nothing without a controller

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
