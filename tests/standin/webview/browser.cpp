// The stand-in's browser mode: hands the web view over to a real page in a real Chromium, which
// the end-to-end driver (tests/e2e/driver.mjs) runs, over one loopback TCP connection.
//
// Environment variables (read when the host creates its environment):
//   LV_STANDIN_BROWSER  the driver's TCP port on 127.0.0.1; chooses this mode
//   LV_STANDIN_TOKEN    the driver's secret for this run, sent back first so that the driver
//                       talks to no other local program
//
// Framing: one JSON object per line, UTF-8, LF-terminated, member "t" naming the kind.
//   stand-in -> driver
//     {"t":"hello","token":T,"pid":N}      first line
//     {"t":"call","verb":V,"arg":A}         every host operation, as the scripted mode logs
//                                           them: "script", "navigate", "eval", "bounds", ...
//     {"t":"key","kind":K,"vk":N,"handled":B}   the host's answer to a forwarded key
//     {"t":"pong"}                          the answer to a ping
//   driver -> stand-in
//     {"t":"message","text":S}              window.chrome.webview.postMessage(S), a string
//     {"t":"message","json":S}              the same with a non-string value, S its JSON text
//     {"t":"key","kind":K,"vk":N}           an accelerator key event (kinds as standin::View::key)
//     {"t":"loaded"}                        the page of the last "navigate" has loaded: the
//                                           navigation completes for the host
//     {"t":"close"}                         WM_CLOSE to the window (Alt+F4, the taskbar)
//     {"t":"navigation","uri":U,"user":B}   the page's top-level document is about to be
//                                           replaced by U (B: the user started it); the host's
//                                           answer comes as a call, "cancelled U" or "loaded U"
//     {"t":"newwindow","uri":U}             the page opens a window; the answer comes as the
//                                           call "newwindow", "U handled" or "U opened"
//     {"t":"ping"}                          sent every few seconds while the driver lives
//     {"t":"bye"}                           the driver is done: the process ends
// Whatever reaches the host does so on its UI thread, from its message dispatch, in order.
//
// The driver being unreachable, gone, silent for kSilence or ending the session ends the
// process with exit status 3 after one "lvstandin: ..." line on stderr: a host left without
// its page could only hang.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/json.h"
#include "common/text.h"
#include "tests/standin/webview/standin.h"

namespace standin {
namespace {

constexpr DWORD kSilenceMs = 30'000;  // the driver pings far more often than this
constexpr UINT kDriverGone = 3;
constexpr std::size_t kMaxLine = 64u << 20;

std::string envUtf8(const wchar_t* name) {
  wchar_t buf[256];
  DWORD n = GetEnvironmentVariableW(name, buf, 256);
  if (n == 0 || n >= 256) return {};
  return text::utf8(std::u16string(buf, buf + n));
}

std::wstring wide(std::string_view s) {
  std::u16string u = text::utf16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view s) { return text::utf8(std::u16string(s.begin(), s.end())); }

[[noreturn]] void die(const std::string& why) {
  std::string line = "lvstandin: " + why + "\n";
  DWORD put = 0;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, line.data(), DWORD(line.size()), &put, nullptr);
  OutputDebugStringA(line.c_str());
  ExitProcess(kDriverGone);
}

class browser final : public Mode {
 public:
  browser(View& view, int port, std::string token) : view_(view) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) die("no Winsock");
    sock_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock_ == INVALID_SOCKET) die("no socket: error " + std::to_string(WSAGetLastError()));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(u_short(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
      die("cannot reach the test driver at 127.0.0.1:" + std::to_string(port) + " (error " +
          std::to_string(WSAGetLastError()) + ")");
    DWORD limit = kSilenceMs;
    setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    BOOL on = TRUE;
    setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    send(json::Object{{"t", "hello"}, {"token", token}, {"pid", double(GetCurrentProcessId())}});
    startThread([this] { read(); });  // the mode lives as long as the process
  }

  void hostCall(std::string_view verb, std::wstring_view argument) override {
    send(json::Object{{"t", "call"}, {"verb", std::string(verb)}, {"arg", narrow(argument)}});
  }

  void navigationCompleted() override {}
  bool loadsPages() const override { return true; }

 private:
  void send(const json::Object& o) {
    std::string line = json::encode(o) + "\n";
    std::lock_guard lock(sendMu_);
    for (std::size_t done = 0; done < line.size();) {
      int n = ::send(sock_, line.data() + done, int(std::min<std::size_t>(line.size() - done, 1 << 20)), 0);
      if (n <= 0) {
        const int e = WSAGetLastError();
        if (e == WSAECONNRESET) die("the test driver closed the connection");  // as in read()
        die("the test driver is gone (send error " + std::to_string(e) + ")");
      }
      done += std::size_t(n);
    }
  }

  void read() {
    std::string buf;
    char chunk[16384];
    for (;;) {
      int n = recv(sock_, chunk, sizeof chunk, 0);
      // A driver that drops the connection while our last lines are still unread in its
      // socket makes its system answer with a reset instead of an end: the same drop.
      const int e = n < 0 ? WSAGetLastError() : 0;
      if (n == 0 || e == WSAECONNRESET) die("the test driver closed the connection");
      if (n < 0) {
        if (e == WSAETIMEDOUT) die("the test driver has been silent for " + std::to_string(kSilenceMs / 1000) + " s");
        die("the test driver is gone (receive error " + std::to_string(e) + ")");
      }
      buf.append(chunk, std::size_t(n));
      for (std::size_t end; (end = buf.find('\n')) != std::string::npos;) {
        handle(std::string_view(buf).substr(0, end));
        buf.erase(0, end + 1);
      }
      if (buf.size() > kMaxLine) die("a line from the test driver is too long");
    }
  }

  static const std::string* str(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : it->second.as<std::string>();
  }
  static const double* num(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : it->second.as<double>();
  }

  void handle(std::string_view line) {
    auto v = json::decode(line);
    const json::Object* o = v ? v->as<json::Object>() : nullptr;
    const std::string* t = o ? str(*o, "t") : nullptr;
    if (!t) die("cannot read the test driver's line: " + std::string(line.substr(0, 200)));
    if (*t == "message") {
      if (const std::string* text = str(*o, "text")) view_.postMessage(wide(*text));
      else if (const std::string* raw = str(*o, "json")) view_.postMessage(wide(*raw), true);
      else die("a message without text from the test driver");
    } else if (*t == "key") {
      const double* kind = num(*o, "kind");
      const double* vk = num(*o, "vk");
      if (!kind || !vk || *kind < 0 || *kind > 3 || *vk < 0 || *vk > 255) die("a bad key from the test driver");
      int k = int(*kind), code = int(*vk);
      view_.pressKey(View::key(k), unsigned(code), [this, k, code](bool handled) {
        send(json::Object{{"t", "key"}, {"kind", k}, {"vk", code}, {"handled", handled}});
      });
    } else if (*t == "loaded") {
      view_.completeNavigation();
    } else if (*t == "close") {
      view_.closeWindow();
    } else if (*t == "navigation" || *t == "newwindow") {
      const std::string* uri = str(*o, "uri");
      if (!uri) die("a " + *t + " without uri from the test driver");
      auto user = o->find("user");
      if (*t == "newwindow") view_.requestNewWindow(wide(*uri));
      else view_.navigate(wide(*uri), user != o->end() && user->second.as<bool>() && *user->second.as<bool>());
    } else if (*t == "ping") {
      send(json::Object{{"t", "pong"}});
    } else if (*t == "bye") {
      die("the test driver ended the session");
    } else {
      die("an unknown line from the test driver: " + std::string(line.substr(0, 200)));
    }
  }

  View& view_;
  SOCKET sock_ = INVALID_SOCKET;
  std::mutex sendMu_;
};

}  // namespace

std::unique_ptr<Mode> makeBrowserMode(View& view) {
  std::string port = envUtf8(L"LV_STANDIN_BROWSER");
  if (port.empty()) return nullptr;
  char* end = nullptr;
  long p = std::strtol(port.c_str(), &end, 10);
  if (*end || p <= 0 || p > 65535) die("LV_STANDIN_BROWSER is not a port: " + port);
  return std::make_unique<browser>(view, int(p), envUtf8(L"LV_STANDIN_TOKEN"));
}

}  // namespace standin
