// The stand-in runtime's COM objects: environment, controller, web view, settings and event
// arguments, built from the host's own interface declarations, and the client library's export.
// What happens in the page is a mode's business (standin.h); this file only keeps the objects'
// state and runs everything on the host's UI thread.
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "setup/host/webview2.h"
#include "setup/win/com.h"
#include "setup/win/thread.h"
#include "tests/standin/webview/standin.h"

using win::comPtr;
using win::comObject;

namespace {

#define LV_NOTIMPL(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) noexcept override { return E_NOTIMPL; }

LPWSTR taskString(std::wstring_view s) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  if (!p) return nullptr;
  s.copy(p, s.size());
  p[s.size()] = L'\0';
  return p;
}

HRESULT give(LPWSTR* out, std::wstring_view s) {
  if (!out) return E_POINTER;
  *out = taskString(s);
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::wstring jsonString(std::wstring_view s) {
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20) {
      wchar_t buf[8];
      swprintf(buf, 8, L"\\u%04x", unsigned(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

// Event handlers registered by the host, by token.
template <class H>
class handlers {
 public:
  HRESULT add(H* h, EventRegistrationToken* token) {
    if (!h || !token) return E_INVALIDARG;
    token->value = ++next_;
    list_.emplace(token->value, comPtr<H>::borrow(h));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    list_.erase(token.value);
    return S_OK;
  }
  void clear() { list_.clear(); }
  template <class... A>
  void invoke(A... args) {
    auto copy = list_;  // a handler may remove itself
    for (auto& [token, h] : copy) h->Invoke(args...);
  }

 private:
  std::map<std::int64_t, comPtr<H>> list_;
  std::int64_t next_ = 0;
};

class webView;
class controller;

// One environment's state. It lives as long as the process: a mode's thread may outlast every
// object the host holds.
class session final : public standin::View {
 public:
  session();
  // Runs fn on the UI thread (the thread that created the environment) from its message loop.
  void post(std::function<void()> fn);
  // Tells the mode of one host operation. Like the real runtime, the objects answer only on
  // the thread that created them: false (and a "wrong-thread" line) from any other.
  bool call(std::string_view verb, std::wstring_view argument = {}) {
    if (GetCurrentThreadId() != uiThread) {
      if (mode) mode->hostCall("wrong-thread", std::wstring(verb.begin(), verb.end()));
      return false;
    }
    if (mode) mode->hostCall(verb, argument);
    return true;
  }

  void postMessage(std::wstring text, bool asJson) override;
  void pressKey(key kind, unsigned vk, std::function<void(bool)> done) override;
  void closeWindow() override;
  void completeNavigation() override;

  std::unique_ptr<standin::Mode> mode;
  std::wstring failAt;  // LV_STANDIN_FAIL: "environment" or "controller"
  DWORD uiThread = GetCurrentThreadId();
  HWND parent = nullptr;
  bool closed = false;
  UINT64 navigations = 0;
  comPtr<ICoreWebView2Controller2> ctl;
  comPtr<ICoreWebView2> view;
  handlers<ICoreWebView2WebMessageReceivedEventHandler> onMessage;
  handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> onKey;
  handlers<ICoreWebView2NavigationCompletedEventHandler> onNavigated;

 private:
  static LRESULT CALLBACK wndProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  static constexpr UINT kRun = WM_APP + 0x57;
  HWND queue_ = nullptr;
  std::mutex mu_;
  std::deque<std::function<void()>> pending_;
};

HMODULE thisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&thisModule), &m);
  return m;
}

session::session() {
  static const wchar_t* cls = [] {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = wndProc;
    wc.hInstance = thisModule();
    wc.lpszClassName = L"LvStandinQueue";
    RegisterClassExW(&wc);
    return L"LvStandinQueue";
  }();
  queue_ = CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(), nullptr);
  SetWindowLongPtrW(queue_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  wchar_t buf[64];
  DWORD n = GetEnvironmentVariableW(L"LV_STANDIN_FAIL", buf, 64);
  if (n > 0 && n < 64) failAt.assign(buf, n);
}

void session::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    pending_.push_back(std::move(fn));
  }
  PostMessageW(queue_, kRun, 0, 0);
}

LRESULT CALLBACK session::wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg != kRun) return DefWindowProcW(hwnd, msg, wp, lp);
  auto* s = reinterpret_cast<session*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  std::function<void()> fn;
  {
    std::lock_guard lock(s->mu_);
    if (s->pending_.empty()) return 0;
    fn = std::move(s->pending_.front());
    s->pending_.pop_front();
  }
  fn();
  return 0;
}

class messageArgs final
    : public comObject<ICoreWebView2WebMessageReceivedEventArgs, IID_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  messageArgs(std::wstring text, bool asJson) : text_(std::move(text)), asJson_(asJson) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) noexcept override { return give(source, L"about:blank"); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) noexcept override {
    return give(json, asJson_ ? text_ : jsonString(text_));
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) noexcept override {
    if (!text) return E_POINTER;
    *text = nullptr;
    return asJson_ ? E_INVALIDARG : give(text, text_);
  }

 private:
  std::wstring text_;
  bool asJson_;
};

class keyArgs final
    : public comObject<ICoreWebView2AcceleratorKeyPressedEventArgs, IID_ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  keyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT vk) : kind_(kind), vk_(vk) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) noexcept override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* vk) noexcept override {
    *vk = vk_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lParam) noexcept override {
    // Repeat count 1, and for a release the previous-state and transition bits.
    *lParam = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || kind_ == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP
                  ? INT(0xC0000001u)
                  : 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) noexcept override {
    BOOL up = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || kind_ == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    BOOL menu = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN || kind_ == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    *status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{1, MapVirtualKeyW(vk_, MAPVK_VK_TO_VSC), FALSE, menu, up, up};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) noexcept override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) noexcept override {
    handled_ = handled;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT vk_;
  BOOL handled_ = FALSE;
};

class navigationArgs final
    : public comObject<ICoreWebView2NavigationCompletedEventArgs, IID_ICoreWebView2NavigationCompletedEventArgs> {
 public:
  explicit navigationArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* ok) noexcept override {
    *ok = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) noexcept override {
    *status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) noexcept override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

class settings final : public comObject<ICoreWebView2Settings3, IID_ICoreWebView2Settings,
                                        IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3> {
 public:
  explicit settings(session& s) : s_(s) {}

#define LV_SETTING(name, initial)                                           \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* v) noexcept override {        \
    if (!v) return E_POINTER;                                               \
    *v = name##_;                                                           \
    return S_OK;                                                            \
  }                                                                         \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL v) noexcept override {         \
    if (!s_.call("setting", std::wstring(L"" #name) + (v ? L" 1" : L" 0"))) \
      return RPC_E_WRONG_THREAD;                                            \
    name##_ = v ? TRUE : FALSE;                                             \
    return S_OK;                                                            \
  }                                                                         \
  BOOL name##_ = initial;
  LV_SETTING(IsScriptEnabled, TRUE)
  LV_SETTING(IsWebMessageEnabled, TRUE)
  LV_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  LV_SETTING(IsStatusBarEnabled, TRUE)
  LV_SETTING(AreDevToolsEnabled, TRUE)
  LV_SETTING(AreDefaultContextMenusEnabled, TRUE)
  LV_SETTING(AreHostObjectsAllowed, TRUE)
  LV_SETTING(IsZoomControlEnabled, TRUE)
  LV_SETTING(IsBuiltInErrorPageEnabled, TRUE)
  LV_SETTING(AreBrowserAcceleratorKeysEnabled, TRUE)
#undef LV_SETTING
  LV_NOTIMPL(get_UserAgent, LPWSTR*)
  LV_NOTIMPL(put_UserAgent, LPCWSTR)

 private:
  session& s_;
};

class webView final : public comObject<ICoreWebView2, IID_ICoreWebView2> {
 public:
  explicit webView(session& s) : s_(s), settings_(new settings(s)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) noexcept override {
    if (!out) return E_POINTER;
    settings_->AddRef();
    *out = settings_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) noexcept override { return give(uri, L"about:blank"); }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) noexcept override {
    if (!html) return E_INVALIDARG;
    if (wcslen(html) * sizeof(wchar_t) > 2 * 1024 * 1024) return E_INVALIDARG;  // the runtime's limit
    if (!s_.call("navigate", html)) return RPC_E_WRONG_THREAD;
    // Unless the mode loads pages itself, a navigation completes at once, successfully, but
    // asynchronously, as a real load does.
    if (!s_.mode || !s_.mode->loadsPages()) s_.completeNavigation();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* t) noexcept override {
    return s_.onNavigated.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) noexcept override {
    return s_.onNavigated.remove(t);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR js, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) noexcept override {
    if (!js) return E_INVALIDARG;
    if (!s_.call("script", js)) return RPC_E_WRONG_THREAD;
    std::wstring id = std::to_wstring(++scripts_);
    if (h) {
      auto handler = comPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::borrow(h);
      s_.post([handler, id] { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR js, ICoreWebView2ExecuteScriptCompletedHandler* h) noexcept override {
    if (!js) return E_INVALIDARG;
    if (!s_.call("eval", js)) return RPC_E_WRONG_THREAD;
    if (h) {
      auto handler = comPtr<ICoreWebView2ExecuteScriptCompletedHandler>::borrow(h);
      s_.post([handler] { handler->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* t) noexcept override {
    return s_.onMessage.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) noexcept override {
    return s_.onMessage.remove(t);
  }

  LV_NOTIMPL(Navigate, LPCWSTR)
  LV_NOTIMPL(add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_NavigationStarting, EventRegistrationToken)
  LV_NOTIMPL(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_ContentLoading, EventRegistrationToken)
  LV_NOTIMPL(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_SourceChanged, EventRegistrationToken)
  LV_NOTIMPL(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_HistoryChanged, EventRegistrationToken)
  LV_NOTIMPL(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_FrameNavigationStarting, EventRegistrationToken)
  LV_NOTIMPL(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_FrameNavigationCompleted, EventRegistrationToken)
  LV_NOTIMPL(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_ScriptDialogOpening, EventRegistrationToken)
  LV_NOTIMPL(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_PermissionRequested, EventRegistrationToken)
  LV_NOTIMPL(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_ProcessFailed, EventRegistrationToken)
  LV_NOTIMPL(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  LV_NOTIMPL(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*)
  LV_NOTIMPL(Reload)
  LV_NOTIMPL(PostWebMessageAsJson, LPCWSTR)
  LV_NOTIMPL(PostWebMessageAsString, LPCWSTR)
  LV_NOTIMPL(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  LV_NOTIMPL(get_BrowserProcessId, UINT32*)
  LV_NOTIMPL(get_CanGoBack, BOOL*)
  LV_NOTIMPL(get_CanGoForward, BOOL*)
  LV_NOTIMPL(GoBack)
  LV_NOTIMPL(GoForward)
  LV_NOTIMPL(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  LV_NOTIMPL(Stop)
  LV_NOTIMPL(add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_NewWindowRequested, EventRegistrationToken)
  LV_NOTIMPL(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_DocumentTitleChanged, EventRegistrationToken)
  LV_NOTIMPL(get_DocumentTitle, LPWSTR*)
  LV_NOTIMPL(AddHostObjectToScript, LPCWSTR, VARIANT*)
  LV_NOTIMPL(RemoveHostObjectFromScript, LPCWSTR)
  LV_NOTIMPL(OpenDevToolsWindow)
  LV_NOTIMPL(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  LV_NOTIMPL(get_ContainsFullScreenElement, BOOL*)
  LV_NOTIMPL(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_WebResourceRequested, EventRegistrationToken)
  LV_NOTIMPL(AddWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  LV_NOTIMPL(RemoveWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  LV_NOTIMPL(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_WindowCloseRequested, EventRegistrationToken)

 private:
  session& s_;
  comPtr<settings> settings_;
  unsigned scripts_ = 0;
};

class controller final
    : public comObject<ICoreWebView2Controller2, IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2> {
 public:
  explicit controller(session& s) : s_(s) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* v) noexcept override {
    *v = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) noexcept override {
    if (!s_.call("visible", v ? L"1" : L"0")) return RPC_E_WRONG_THREAD;
    visible_ = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* r) noexcept override {
    *r = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) noexcept override {
    if (!s_.call("bounds", std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                               std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom)))
      return RPC_E_WRONG_THREAD;
    bounds_ = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) noexcept override {
    if (!s_.call("focus", std::to_wstring(int(reason)))) return RPC_E_WRONG_THREAD;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                                      EventRegistrationToken* t) noexcept override {
    return s_.onKey.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken t) noexcept override {
    return s_.onKey.remove(t);
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* w) noexcept override {
    *w = s_.parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() noexcept override {
    if (!s_.call("moved")) return RPC_E_WRONG_THREAD;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() noexcept override {
    if (!s_.call("close")) return RPC_E_WRONG_THREAD;
    s_.closed = true;
    s_.onMessage.clear();
    s_.onKey.clear();
    s_.onNavigated.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) noexcept override {
    if (!out) return E_POINTER;
    s_.view->AddRef();
    *out = s_.view.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* c) noexcept override {
    *c = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) noexcept override {
    if (c.A != 0 && c.A != 255) return E_INVALIDARG;  // as the runtime: transparent or opaque only
    if (!s_.call("background", std::to_wstring(c.A) + L" " + std::to_wstring(c.R) + L" " +
                                   std::to_wstring(c.G) + L" " + std::to_wstring(c.B)))
      return RPC_E_WRONG_THREAD;
    background_ = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double z) noexcept override {
    if (!(z > 0)) return E_INVALIDARG;  // as the runtime: a zoom of 0 or less is refused
    std::wostringstream text;  // six significant digits, as %g writes them
    text << z;
    if (!s_.call("zoom", text.str())) return RPC_E_WRONG_THREAD;
    return S_OK;
  }

  LV_NOTIMPL(get_ZoomFactor, double*)
  LV_NOTIMPL(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_ZoomFactorChanged, EventRegistrationToken)
  LV_NOTIMPL(SetBoundsAndZoomFactor, RECT, double)
  LV_NOTIMPL(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_MoveFocusRequested, EventRegistrationToken)
  LV_NOTIMPL(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_GotFocus, EventRegistrationToken)
  LV_NOTIMPL(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_LostFocus, EventRegistrationToken)
  LV_NOTIMPL(put_ParentWindow, HWND)

 private:
  session& s_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

class environment final : public comObject<ICoreWebView2Environment, IID_ICoreWebView2Environment> {
 public:
  explicit environment(session& s) : s_(s) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) noexcept override {
    if (!h || !IsWindow(parent)) return E_INVALIDARG;
    s_.parent = parent;
    auto handler = comPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::borrow(h);
    s_.post([&s = s_, handler] {
      if (s.failAt == L"controller") {
        handler->Invoke(E_FAIL, nullptr);
        return;
      }
      s.ctl = comPtr<ICoreWebView2Controller2>(new controller(s));
      s.view = comPtr<ICoreWebView2>(new webView(s));
      handler->Invoke(S_OK, s.ctl.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* v) noexcept override {
    return give(v, L"0.0.0.0 stand-in");
  }
  LV_NOTIMPL(CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**)
  LV_NOTIMPL(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_NewBrowserVersionAvailable, EventRegistrationToken)

 private:
  session& s_;
};

HRESULT makeFolders(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return S_OK;
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return HRESULT_FROM_WIN32(GetLastError());
  auto cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut < 3) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  HRESULT parent = makeFolders(path.substr(0, cut));
  if (FAILED(parent)) return parent;
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS
             ? S_OK
             : HRESULT_FROM_WIN32(GetLastError());
}

void session::postMessage(std::wstring text, bool asJson) {
  post([this, text = std::move(text), asJson] {
    if (closed || !view) return;
    comPtr<ICoreWebView2WebMessageReceivedEventArgs> args(new messageArgs(text, asJson));
    onMessage.invoke(view.get(), args.get());
  });
}

void session::pressKey(key kind, unsigned vk, std::function<void(bool)> done) {
  post([this, kind, vk, done = std::move(done)] {
    // The runtime has no key to offer without a live web view; one that came anyway would
    // otherwise vanish and leave its sender waiting for an answer that never comes.
    if (!ctl || closed) {
      if (mode) mode->hostCall("key-without-view", std::to_wstring(vk));
      if (done) done(false);
      return;
    }
    auto* raw = new keyArgs(COREWEBVIEW2_KEY_EVENT_KIND(kind), vk);
    comPtr<ICoreWebView2AcceleratorKeyPressedEventArgs> args(raw);
    onKey.invoke(static_cast<ICoreWebView2Controller*>(ctl.get()), args.get());
    if (done) done(raw->handled());
  });
}

void session::completeNavigation() {
  post([this] {
    if (closed || !view) return;
    comPtr<ICoreWebView2NavigationCompletedEventArgs> args(new navigationArgs(++navigations));
    onNavigated.invoke(view.get(), args.get());
    if (mode) mode->navigationCompleted();
  });
}

void session::closeWindow() {
  post([this] {
    if (parent) PostMessageW(parent, WM_CLOSE, 0, 0);
  });
}

}  // namespace

void standin::startThread(std::function<void()> body) {
  if (win::startThread(std::move(body))) return;
  OutputDebugStringA("lvstandin: cannot start a thread\n");
  ExitProcess(3);
}

// The client library's export that the host's loader calls.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL, runtimeKind kind, LPCWSTR userDataFolder, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
  if (!h || kind != runtimeKind::installed) return E_INVALIDARG;
  auto* s = new session;  // lives as long as the process (see session)
  // "environment-once": only the process's first creation fails, as a runtime that recovers.
  static std::atomic<bool> firstCreation = true;
  const bool failThisOne =
      s->failAt == L"environment" || (s->failAt == L"environment-once" && firstCreation.exchange(false));
  s->mode = standin::makeMode(*s);
  s->call("environment", userDataFolder ? userDataFolder : L"");
  // The runtime keeps its profile there and fails when it cannot have the folder.
  HRESULT folder = userDataFolder ? makeFolders(userDataFolder) : S_OK;
  auto handler = comPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::borrow(h);
  s->post([s, handler, folder, failThisOne] {
    if (FAILED(folder) || failThisOne) {
      handler->Invoke(FAILED(folder) ? folder : E_FAIL, nullptr);
      return;
    }
    comPtr<ICoreWebView2Environment> env(new environment(*s));
    handler->Invoke(S_OK, env.get());
  });
  return S_OK;
}
static_assert(std::is_same_v<decltype(&CreateWebViewEnvironmentWithOptionsInternal),
                             CreateWebViewEnvironmentWithOptionsInternalFn>);
