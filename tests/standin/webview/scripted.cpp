// The stand-in's scripted mode: plays the page and the user from a file of actions and logs
// every operation the host performs on the web view.
//
// Environment variables (read when the host creates its environment):
//   LV_STANDIN_SCRIPT  the file of actions, UTF-8, one action per line (empty lines skipped,
//                      a trailing CR dropped). Run in order on a thread of the stand-in once the
//                      first navigation has completed (the page has "loaded"):
//                        TEXT          posted as a web message, as a string, as
//                                      chrome.webview.postMessage(JSON.stringify(...)) sends it
//                        #json TEXT    TEXT posted as a JSON value rather than a string (the
//                                      host's TryGetWebMessageAsString then fails)
//                        #wait TEXT    waits until a script containing TEXT has been evaluated;
//                                      each evaluated script satisfies at most one #wait, the
//                                      earliest unclaimed one, so repeated waits count
//                                      repeated evaluations and their order does not matter
//                        #key N        a key-down of virtual-key code N (decimal) delivered as
//                                      an accelerator key; logs whether the host handled it
//                        #keyup N, #syskey N, #syskeyup N
//                                      the same for a key-up, a system key-down (Alt held) and
//                                      a system key-up
//                        #close        WM_CLOSE posted to the web view's parent window
//                        #seen TEXT    waits until a log line (below) containing TEXT has been
//                                      written, each line claimed by one #seen, as #wait does
//                        #from URI TEXT   TEXT posted as a string from a document whose source
//                                      is URI (another document than the page)
//                        #navigate URI a navigation of the top-level document to URI, started
//                                      by a script, not by the user
//                        #newwindow URI   window.open(URI), or a link with a target
//                        #drop PATH    a file dragged from outside and dropped on the view
//                        #permission N a permission request of kind N (decimal)
//                        #download URI a download starting
//                        #crash browser, #crash renderer
//                                      the browser process or the page's renderer ends
//                        #crash renderers   the renderer ends twice in a row, the second time
//                                      before the host's recovery has started a navigation
//                        #crash unresponsive   the renderer is reported unresponsive (once;
//                                      repeat the line for the runtime's repeated reports)
//                      A #wait that is not satisfied within 120 s, or a line starting with '#'
//                      that is none of the above, logs a line (see below) and ends the whole
//                      process with exit status 3, so that a broken scenario fails fast.
//   LV_STANDIN_LOG     the log file, UTF-8, appended to; one line per operation of the host, in
//                      the order the host performed them, a verb and its argument:
//                        environment FOLDER   the environment was created with this user-data folder
//                        script JS            a start-up script was added
//                        navigate HTML        a navigation to a text
//                        eval JS              a script was evaluated
//                        bounds L T R B       put_Bounds
//                        focus REASON         MoveFocus (0 = programmatic)
//                        moved                NotifyParentWindowPositionChanged
//                        setting NAME 0|1     a settings toggle (e.g. AreDevToolsEnabled 0)
//                        background A R G B   put_DefaultBackgroundColor
//                        zoom F               put_ZoomFactor (six significant digits)
//                        visible 0|1          put_IsVisible
//                        close                the controller was closed
//                        wrong-thread VERB    one of the above called from a thread other than
//                                             the one that created the environment; like the
//                                             runtime, the call fails (RPC_E_WRONG_THREAD)
//                        closed VERB          one of the above called on an object made before a
//                                             browser crash; it fails (ERROR_INVALID_STATE)
//                      and the runtime's own lines:
//                        environment-failed   a creation failed as LV_STANDIN_FAIL asked
//                        environment-held     a creation that LV_STANDIN_FAIL never completes
//                        controller-held      a controller creation held until its parent
//                                             window is destroyed ("controller-abort")
//                        controller-aborted   ... which is now, from inside DestroyWindow: it
//                                             fails with E_ABORT
//                        reentrancy N         a message was dispatched inside one of the host's
//                                             callbacks (N of them running): the host ran a
//                                             message loop or a modal box inside it
//                        cancelled URI        a navigation the host cancelled ("page" for its
//                                             NavigateToString); it completes unsuccessfully
//                        superseded URI       a pending navigation that a newer one replaced; it
//                                             completes unsuccessfully (CONNECTION_ABORTED)
//                        error-page           the runtime's error page came in (ContentLoading
//                                             with IsErrorPage TRUE)
//                        handlers-left N      the controller was closed with N of the host's
//                                             event handlers still registered
//                        loaded URI           an outside document replaced the page
//                        newwindow URI handled|opened    the host handled the request, or the
//                                             runtime opened a window of its own
//                        drop PATH refused|accepted      external drops are off, or the file
//                                             is opened in the view (a navigation follows)
//                        permission N deny|allow|ask     the host's answer; ask: the runtime
//                                             would ask the user
//                        download URI cancelled|started
//                        crash browser|renderer
//                      and the mode's own lines:
//                        key N handled|unhandled   the outcome of a #key (keyup, syskey and
//                                                  syskeyup for the other kinds)
//                        timeout TEXT              a #wait that timed out
//                        bad-action TEXT           an action that is not understood
//                      In arguments, "\" is written "\\", a line feed "\n", a carriage return "\r".
//   LV_STANDIN_FAIL    "environment" or "controller": that creation completes with E_FAIL;
//                      "environment-once": only the process's first environment creation does;
//                      "remake": every environment creation after a browser crash does;
//                      "page": every NavigateToString ends in the runtime's error page;
//                      "page-once": only the first does; "page-hang": none ever comes in;
//                      "page-hang-again": none comes in after the first page did (after a crash,
//                      the page made again never has its document);
//                      "environment-hang": the first environment creation never completes;
//                      "remake-hang": none after a browser crash does;
//                      "mute-page": the page never speaks (none of its messages is posted);
//                      "controller-abort": the controller creation completes only when its
//                      parent window is destroyed, with E_ABORT, from inside DestroyWindow.
//                      A creation is the host's: each failure holds for every export call
//                      Microsoft's loader makes for it (it calls once more after a failure).
//   LV_STANDIN_MODULE_LOG  a file each export call appends the stand-in library's own path to.
//   LV_STANDIN_PLAY    comma-separated ways of playing what the runtime's documentation leaves
//                      open or disputes (see objects.cpp, each with the reference line it plays):
//                        about-blank     NavigateToString's NavigationStarting reports
//                                        about:blank (default: a data:text/html URL)
//                        not-user        ... and IsUserInitiated FALSE (default: TRUE)
//                        error-navigation   the error page after a renderer exit comes with a
//                                        NavigationStarting and a NavigationCompleted of its own
//                        error-first     without error-navigation, that error page comes in
//                                        before ProcessFailed is raised (default: after)
//                        older-wins      of two pending navigations the older comes in
//                        blank-uncancellable   a cancel of a navigation to about:blank is ignored
//                        early-crash     the renderer ends before the first NavigationStarting
//                        source-data     the page's messages carry the data: URI its navigation
//                                        reported; the view's source stays about:blank
//                        source-other    the page's messages and the view's source both carry a
//                                        name of neither shape (blob:null/...)
//                        uri-other       NavigateToString's NavigationStarting reports
//                                        about:srcdoc
//   LV_STANDIN_OLD     "1": a runtime of the first release, which answers none of the newer
//                      interfaces (controller 2 to 4, settings 2 to 6, web view 2 to 4).
// One stand-in lives for the whole process: after a browser crash the host's new environment
// gets the same mode, whose actions go on into the new view.
// Whatever the mode, the environment creates its user-data folder, as the runtime does, and
// fails when it cannot.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/standin/webview/standin.h"

namespace standin {
namespace {

constexpr auto kWaitLimit = std::chrono::seconds(120);
constexpr UINT kScenarioBroken = 3;

std::wstring env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  v.resize(GetEnvironmentVariableW(name, v.data(), n));
  return v;
}

std::string utf8(std::wstring_view s) {
  std::string out;
  if (s.empty()) return out;
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  out.resize(std::size_t(n));
  WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring utf16(std::string_view s) {
  std::wstring out;
  if (s.empty()) return out;
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  out.resize(std::size_t(n));
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::vector<std::string> readLines(const std::wstring& path) {
  std::vector<std::string> lines;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return lines;
  std::string all;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
  CloseHandle(f);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

class scripted final : public Mode {
 public:
  scripted(View& view, std::wstring script, std::wstring log) : view_(view), script_(std::move(script)) {
    if (!log.empty())
      log_ = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  }

  void hostCall(std::string_view verb, std::wstring_view argument) override {
    std::string line = std::string(verb) + (argument.empty() ? "" : " " + escape(utf8(argument)));
    write(line);
    std::lock_guard lock(mu_);
    if (verb == "eval") evaluated_.push_back({std::wstring(argument), false});
    logged_.push_back({utf16(line), false});
    changed_.notify_all();
  }

  void navigationCompleted() override {
    if (started_ || script_.empty()) return;
    started_ = true;
    startThread([this] { run(); });
  }

 private:
  void write(std::string line) {
    if (log_ == INVALID_HANDLE_VALUE) return;
    line += '\n';
    std::lock_guard lock(logMu_);
    DWORD put = 0;
    WriteFile(log_, line.data(), DWORD(line.size()), &put, nullptr);
  }

  [[noreturn]] void broken(std::string line) {
    write(std::move(line));
    ExitProcess(kScenarioBroken);
  }

  void run() {
    for (const std::string& line : readLines(script_)) {
      if (line[0] != '#') {
        view_.postMessage(utf16(line));
      } else if (line.starts_with("#json ")) {
        view_.postMessage(utf16(line.substr(6)), true);
      } else if (line.starts_with("#wait ")) {
        if (!wait(evaluated_, utf16(line.substr(6)))) broken("timeout " + escape(line.substr(6)));
      } else if (line.starts_with("#seen ")) {
        if (!wait(logged_, utf16(line.substr(6)))) broken("timeout " + escape(line.substr(6)));
      } else if (line.starts_with("#from ") && line.find(' ', 6) != std::string::npos) {
        const std::size_t cut = line.find(' ', 6);
        view_.postMessage(utf16(line.substr(cut + 1)), false, utf16(line.substr(6, cut - 6)));
      } else if (line.starts_with("#navigate ")) {
        view_.navigate(utf16(line.substr(10)), false);
      } else if (line.starts_with("#newwindow ")) {
        view_.requestNewWindow(utf16(line.substr(11)));
      } else if (line.starts_with("#drop ")) {
        view_.dropFile(utf16(line.substr(6)));
      } else if (line.starts_with("#permission ") && number(line.substr(12))) {
        view_.requestPermission(std::stoi(line.substr(12)));
      } else if (line.starts_with("#download ")) {
        view_.startDownload(utf16(line.substr(10)));
      } else if (line == "#crash browser" || line == "#crash renderer" || line == "#crash renderers" ||
                 line == "#crash unresponsive") {
        view_.crashProcess(line == "#crash browser"     ? View::crash::browser
                           : line == "#crash renderer"  ? View::crash::renderer
                           : line == "#crash renderers" ? View::crash::rendererTwice
                                                        : View::crash::unresponsive);
      } else if (auto kind = keyKind(line)) {
        std::string verb = line.substr(1, line.find(' ') - 1), n = line.substr(line.find(' ') + 1);
        if (!number(n)) broken("bad-action " + escape(line));
        view_.pressKey(*kind, unsigned(std::stoul(n)), [this, verb, n](bool handled) {
          write(verb + " " + n + (handled ? " handled" : " unhandled"));
        });
      } else if (line == "#close") {
        view_.closeWindow();
      } else {
        broken("bad-action " + escape(line));
      }
    }
  }

  static std::optional<View::key> keyKind(const std::string& line) {
    if (line.starts_with("#key ")) return View::key::down;
    if (line.starts_with("#keyup ")) return View::key::up;
    if (line.starts_with("#syskey ")) return View::key::systemDown;
    if (line.starts_with("#syskeyup ")) return View::key::systemUp;
    return std::nullopt;
  }

  static bool number(const std::string& n) {
    return !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos;
  }

  struct seen {
    std::wstring text;
    bool claimed;
  };
  bool wait(std::vector<seen>& list, const std::wstring& text) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kWaitLimit, [&] {
      for (auto& s : list)
        if (!s.claimed && s.text.find(text) != std::wstring::npos) {
          s.claimed = true;
          return true;
        }
      return false;
    });
  }

  View& view_;
  std::wstring script_;
  HANDLE log_ = INVALID_HANDLE_VALUE;
  std::mutex logMu_;
  bool started_ = false;  // UI thread only
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<seen> evaluated_;  // the scripts evaluated, for #wait
  std::vector<seen> logged_;     // every log line, for #seen
};

}  // namespace

std::unique_ptr<Mode> makeMode(View& view) {
  if (auto browser = makeBrowserMode(view)) return browser;
  std::wstring script = env(L"LV_STANDIN_SCRIPT"), log = env(L"LV_STANDIN_LOG");
  if (script.empty() && log.empty()) return nullptr;
  return std::make_unique<scripted>(view, std::move(script), std::move(log));
}

}  // namespace standin
