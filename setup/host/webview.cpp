#include "setup/host/webview.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"
#include "setup/host/runtime.h"
#include "setup/host/webview2.h"
#include "setup/win/com.h"

using win::comPtr;

namespace {

// Windows' UTF-16 strings, seen as the portable text functions expect them.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
std::string utf8(const wchar_t* s) {
  return text::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), wcslen(s)));
}

std::wstring utf16(std::string_view s) {
  std::u16string u = text::utf16(s);
  return std::wstring(u.begin(), u.end());
}

// A runtime failure after the runtime was found: the process ends quietly with status 1.
[[noreturn]] void runtimeFailed() { ExitProcess(1); }

// A handler object of interface I whose Invoke calls fn with Invoke's own arguments.
template <class I, const IID& iid, class Fn, class Sig = decltype(&I::Invoke)>
class handler;
template <class I, const IID& iid, class Fn, class C, class... A>
class handler<I, iid, Fn, HRESULT (STDMETHODCALLTYPE C::*)(A...)> final : public win::comObject<I, iid> {
 public:
  explicit handler(Fn fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(A... args) noexcept override {
    try {
      return fn_(args...);
    } catch (...) {  // nothing may unwind into the runtime
      return E_UNEXPECTED;
    }
  }

 private:
  Fn fn_;
};

template <class I, const IID& iid, class Fn>
comPtr<I> makeHandler(Fn fn) {
  return comPtr<I>(new handler<I, iid, Fn>(std::move(fn)));
}

}  // namespace

struct WebView::Impl {
  std::wstring userData;
  MessageFn onMessage;
  AcceleratorFn onAccelerator;
  std::vector<std::function<void()>> onNavigated;

  HWND window = nullptr;
  comPtr<ICoreWebView2Environment> env;
  comPtr<ICoreWebView2Controller> controller;
  comPtr<ICoreWebView2> view;
  bool focusWanted = false;

  // A start-up script is active only once its completion has run, so a navigation asked for
  // meanwhile waits for it: otherwise the page could load without the bridge.
  int scriptsPending = 0;
  std::optional<std::wstring> navigationWaiting;

  void ready(ICoreWebView2Controller* created);
  void navigate(const std::wstring& html) {
    if (FAILED(view->NavigateToString(html.c_str()))) runtimeFailed();
  }
};

WebView::WebView(std::wstring userDataFolder, MessageFn onMessage, AcceleratorFn onAccelerator)
    : impl_(std::make_unique<Impl>()) {
  impl_->userData = std::move(userDataFolder);
  impl_->onMessage = std::move(onMessage);
  impl_->onAccelerator = std::move(onAccelerator);
}

WebView::~WebView() {
  // Close drops the runtime's references to our handlers, which point into impl_.
  if (impl_->controller) impl_->controller->Close();
}

bool WebView::hasController() const { return bool(impl_->controller); }

bool WebView::attach(HWND window) {
  Impl& m = *impl_;
  m.window = window;
  auto dll = runtime::findClientDll();
  if (!dll) return false;
  // The runtime's own folder must be searched for the library's dependencies; the process
  // otherwise searches only System32. The library stays loaded for the life of the process.
  HMODULE lib = LoadLibraryExW(dll->c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!lib) return false;
  auto create = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFn>(
      reinterpret_cast<void*>(GetProcAddress(lib, kCreateEnvironmentExport)));
  if (!create) return false;

  bool done = false;
  auto controllerDone =
      makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          [&](HRESULT hr, ICoreWebView2Controller* created) {
            if (FAILED(hr) || !created) runtimeFailed();
            m.ready(created);
            done = true;
            return S_OK;
          });
  bool envFailed = false;
  auto envDone = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT hr, ICoreWebView2Environment* created) {
        if (FAILED(hr) || !created) {
          envFailed = true;  // retried from the loop below, outside the runtime's callback
          return S_OK;
        }
        m.env = comPtr<ICoreWebView2Environment>::borrow(created);
        if (FAILED(m.env->CreateCoreWebView2Controller(window, controllerDone.get()))) runtimeFailed();
        return S_OK;
      });
  // Like the runtime's own loader, a failed creation is tried once more before giving up: the
  // browser process may have been on its way out, or its profile briefly held by another.
  int attempts = 0;
  auto createEnv = [&] {
    ++attempts;
    return SUCCEEDED(create(TRUE, runtimeKind::installed, m.userData.c_str(), nullptr, envDone.get()));
  };
  if (!createEnv() && !createEnv()) runtimeFailed();

  // WebView2 answers through the thread's messages, so they are pumped here; the window
  // procedure runs meanwhile and sees a host without a controller.
  MSG msg;
  while (!done) {
    if (std::exchange(envFailed, false)) {
      if (attempts >= 2 || !createEnv()) runtimeFailed();
      continue;
    }
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) ExitProcess(r == 0 ? UINT(msg.wParam) : 0);  // the window is gone
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void WebView::Impl::ready(ICoreWebView2Controller* created) {
  controller = comPtr<ICoreWebView2Controller>::borrow(created);
  if (FAILED(controller->get_CoreWebView2(view.put())) || !view) runtimeFailed();

  EventRegistrationToken token;
  auto message = makeHandler<ICoreWebView2WebMessageReceivedEventHandler,
                             IID_ICoreWebView2WebMessageReceivedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        std::string text;
        LPWSTR s = nullptr;
        // A message that is not a string fails here and arrives as empty text.
        if (SUCCEEDED(args->TryGetWebMessageAsString(&s)) && s) text = utf8(s);
        CoTaskMemFree(s);
        if (onMessage) onMessage(text);
        return S_OK;
      });
  view->add_WebMessageReceived(message.get(), &token);

  auto key = makeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                         IID_ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        COREWEBVIEW2_KEY_EVENT_KIND kind{};
        UINT vk = 0;
        bool handled = false;
        if (SUCCEEDED(args->get_KeyEventKind(&kind)) && SUCCEEDED(args->get_VirtualKey(&vk)) &&
            (kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ||
             kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) &&
            onAccelerator)
          handled = onAccelerator(vk);
        args->put_Handled(handled ? TRUE : FALSE);
        return S_OK;
      });
  controller->add_AcceleratorKeyPressed(key.get(), &token);

  auto navigated = makeHandler<ICoreWebView2NavigationCompletedEventHandler,
                               IID_ICoreWebView2NavigationCompletedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
        auto fns = onNavigated;  // a callback may register another
        for (auto& fn : fns) fn();
        return S_OK;
      });
  view->add_NavigationCompleted(navigated.get(), &token);

  if (std::exchange(focusWanted, false)) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::fit() {
  Impl& m = *impl_;
  if (!m.controller) return;
  RECT rc{};
  if (!GetClientRect(m.window, &rc)) return;
  m.controller->put_Bounds(rc);
}

void WebView::notifyMoved() {
  if (impl_->controller) impl_->controller->NotifyParentWindowPositionChanged();
}

void WebView::focus() {
  if (impl_->controller)
    impl_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  else
    impl_->focusWanted = true;
}

void WebView::disableBrowserFeatures() {
  if (!impl_->view) return;
  comPtr<ICoreWebView2Settings> settings;
  if (FAILED(impl_->view->get_Settings(settings.put())) || !settings) return;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  if (auto s3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
}

void WebView::setBackground(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (!impl_->controller) return;
  if (auto c2 = impl_->controller.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
    c2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{a, r, g, b});
}

void WebView::addStartupScript(std::string_view js) {
  Impl& m = *impl_;
  if (!m.view) return;
  auto done = makeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [&m](HRESULT hr, LPCWSTR) {
        // Without its start-up script the page cannot talk to us, not even to close.
        if (FAILED(hr)) runtimeFailed();
        if (--m.scriptsPending == 0 && m.navigationWaiting) {
          std::wstring html = std::move(*m.navigationWaiting);
          m.navigationWaiting.reset();
          m.navigate(html);
        }
        return S_OK;
      });
  ++m.scriptsPending;
  if (FAILED(m.view->AddScriptToExecuteOnDocumentCreated(utf16(js).c_str(), done.get())))
    runtimeFailed();
}

void WebView::navigateToString(std::string_view html) {
  Impl& m = *impl_;
  if (!m.view) return;
  if (m.scriptsPending > 0)
    m.navigationWaiting = utf16(html);
  else
    m.navigate(utf16(html));
}

void WebView::exec(std::string_view js) {
  if (impl_->view) impl_->view->ExecuteScript(utf16(js).c_str(), nullptr);
}

void WebView::onNavigationCompleted(std::function<void()> fn) {
  impl_->onNavigated.push_back(std::move(fn));
}

void WebView::zoom(double factor) noexcept {
  if (impl_->controller) impl_->controller->put_ZoomFactor(factor);
}
