#include "setup/host/router.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "lvconfig.h"
#include "setup/bridge.h"
#include "setup/host/app.h"
#include "setup/host/fade.h"
#include "setup/host/queue.h"
#include "setup/host/recovery.h"
#include "setup/host/services.h"
#include "setup/win/thread.h"
#include "setup/win/ui.h"

namespace router {
namespace {

constexpr std::string_view publisherSite = LV_PUBLISHER_URL;  // ends with '/': no look-alike host

void reply(std::int64_t id, const Result<std::string>& r) {
  ui::eval(r ? bridge::replyCall(id, true, *r) : bridge::replyCall(id, false, bridge::jsStr(r.error().msg)));
}

Result<std::string> openUrl(const bridge::rpc& r) {
  const std::string url = r.param(0);
  if (url.starts_with(publisherSite)) openURL(url);  // byte for byte: other letter case is not opened
  return "null";
}

// The worker requests, by method name, compared exactly. Each handler takes its parameters
// from the request itself.
using Handler = Result<std::string> (*)(const bridge::rpc&);
struct Route {
  std::string_view method;
  Handler serve;
};
constexpr Route routes[] = {
    {"free", [](const bridge::rpc& r) { return services::freeMB(r.param(0)); }},
    {"info", [](const bridge::rpc&) { return services::info(); }},
    {"mkdir", [](const bridge::rpc& r) { return services::mkSub(r.param(0), r.param(1)); }},
    {"launch", [](const bridge::rpc&) { return services::launch(); }},
    {"install",
     [](const bridge::rpc& r) {
       return services::install(r.params.empty() ? std::string_view() : std::string_view(r.params[0]));
     }},
    {"listDir", [](const bridge::rpc& r) { return services::listDir(r.param(0)); }},
    {"openUrl", openUrl},
};

void serveRequest(const bridge::rpc& r) noexcept {
  try {
    Result<std::string> answer = fail("action inconnue");
    try {
      for (const auto& route : routes)
        if (route.method == r.method) {
          answer = route.serve(r);
          break;
        }
    } catch (...) {  // out of memory, typically: still one answer, and no library text in it
      answer = fail(std::string(services::msgUnexpected));
    }
    reply(r.id, answer);
    if (answer) recovery::answered(r.method, *answer);
  } catch (...) {  // no memory even for the reply: a thread's entry lets nothing out
  }
}

void serveWindowRequest(const bridge::rpc& r) {
  LV_ASSERT_UI_THREAD();
  if (r.method == "drag") {
    // The system's move loop runs until the button is released; the reply comes after it.
    ReleaseCapture();
    SendMessageW(app::window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    reply(r.id, "null");
  } else if (r.method == "quit") {
    reply(r.id, "null");
    fade::quit();
  } else {
    ShowWindow(app::window, SW_MINIMIZE);
    reply(r.id, "null");
  }
}

}  // namespace

void onMessage(const std::string& text) noexcept {
  LV_ASSERT_UI_THREAD();
  try {
    auto r = bridge::decode(text);
    if (!r) return;  // not a request: never answered
    if (r->method == "drag" || r->method == "quit" || r->method == "minimize") {
      serveWindowRequest(*r);
      return;
    }
    bool started = false;
    try {
      started = win::startThread([request = *r] { serveRequest(request); });
    } catch (...) {  // no memory for the copy
    }
    if (!started) serveRequest(*r);  // no thread to be had: answer late rather than never
  } catch (...) {  // a web view callback: nothing may leave it
  }
}

void openURL(std::string_view url) noexcept {
  try {
    // The shell may hand the URL to extensions that need COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const win::u16 file(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The shell may hand the URL on from a thread of its own; without NOASYNC the missing-runtime
    // path, which returns from main right after, could end the process before it has.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
    if (SUCCEEDED(com)) CoUninitialize();
  } catch (...) {
  }
}

}  // namespace router
