// The stand-in runtime's COM objects: environment, controller, web view, settings and event
// arguments, built from Microsoft's WebView2.h, and the client library's export.
// What happens in the page is a mode's business (standin.h); this file only keeps the objects'
// state and runs everything on the host's UI thread.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "setup/host/fade.h"
#include "setup/host/webview2.h"
#include "setup/win/com.h"
#include "setup/win/thread.h"
#include "tests/standin/webview/standin.h"

using win::comPtr;
using win::comObject;

namespace {

#define LV_NOTIMPL(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) noexcept override { return E_NOTIMPL; }
// A property of event arguments, kept as the host puts it.
#define LV_FIELD(name, T, field)                                       \
  HRESULT STDMETHODCALLTYPE get_##name(T* v) noexcept override {       \
    *v = field;                                                        \
    return S_OK;                                                       \
  }                                                                    \
  HRESULT STDMETHODCALLTYPE put_##name(T v) noexcept override {        \
    field = v;                                                         \
    return S_OK;                                                       \
  }
// One event's add and remove, kept in the session's list of its handlers.
#define LV_EVENT(name, H, list)                                                           \
  HRESULT STDMETHODCALLTYPE add_##name(H* h, EventRegistrationToken* t) noexcept override { \
    return s_.list.add(h, t);                                                              \
  }                                                                                        \
  HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken t) noexcept override {    \
    return s_.list.remove(t);                                                              \
  }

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

// The runtime's callbacks run serially, and one that runs a message loop (a message box, a
// nested GetMessage) before it returns is reentrant, which the runtime does not support: "If a
// WebView2 app tries to create a nested message loop or modal UI synchronously within a WebView2
// event handler, this approach leads to attempted reentrancy" (reference, section 8). Each
// callback posts a marker before it runs; a marker dispatched while one still runs was
// dispatched by a loop inside it, and is logged as "reentrancy".
struct callbackProbe {
  static constexpr UINT kMarker = WM_APP + 0x58;
  HWND queue = nullptr;  // the session's, on the UI thread
  int depth = 0;         // callbacks running, UI thread only
  template <class F>
  void run(F&& f) {
    if (queue) PostMessageW(queue, kMarker, 0, 0);
    ++depth;
    f();
    --depth;
  }
};
callbackProbe probe;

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
  std::size_t size() const { return list_.size(); }
  template <class... A>
  void invoke(A... args) {
    auto copy = list_;  // a handler may remove itself
    for (auto& [token, h] : copy) probe.run([&] { h->Invoke(args...); });
  }

 private:
  std::map<std::int64_t, comPtr<H>> list_;
  std::int64_t next_ = 0;
};

class webView;
class controller;

// The calls of an object made before a browser crash fail as in the runtime's Closed state.
constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The installer's own script that shows its page once the window is drawn opaque.
const std::wstring kShowScript(fade::showScript, fade::showScript + sizeof fade::showScript - 1);

// The process's one stand-in runtime. It lives as long as the process: a mode's thread may
// outlast every object the host holds, and the mode plays on across a browser crash, into the
// view the host makes again.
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
  // The same for an object of generation gen: after a browser crash the objects made before it
  // fail, with a "closed" line.
  HRESULT call(unsigned gen, std::string_view verb, std::wstring_view argument = {}) {
    if (gen != generation || dead) {
      if (mode) mode->hostCall("closed", std::wstring(verb.begin(), verb.end()));
      return kClosed;
    }
    return call(verb, argument) ? S_OK : RPC_E_WRONG_THREAD;
  }
  // At each creation that does not follow a crash: LV_STANDIN_FAIL, LV_STANDIN_OLD, the mode.
  void configure();
  void tell(std::string_view verb, std::wstring_view argument) {
    if (mode) mode->hostCall(verb, argument);
  }

  void postMessage(std::wstring text, bool asJson, std::wstring source) override;
  void pressKey(key kind, unsigned vk, std::function<void(bool)> done) override;
  void closeWindow() override;
  void holdController(comPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler);
  void completeNavigation() override;
  void navigate(std::wstring uri, bool userInitiated) override;
  void requestNewWindow(std::wstring uri) override;
  void dropFile(std::wstring path) override;
  void requestPermission(int kind) override;
  void startDownload(std::wstring uri) override;
  void crashProcess(crash which) override;

  // A navigation, as the runtime runs one: NavigationStarting, then either a cancelled
  // completion or, once the handlers have returned, the new document (ContentLoading) and,
  // unless the mode loads pages itself, its completion. A navigation that starts while another
  // is pending replaces it. page: the host's NavigateToString, whose document's source is
  // about:blank. error: the runtime's error page after a renderer exit.
  enum class kind { outside, page, error };
  void startNavigation(std::wstring uri, bool userInitiated, kind k);
  void commit(UINT64 id, std::wstring uri, kind k);
  void complete(UINT64 id, bool ok, COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  void loading(UINT64 id, bool errorPage);
  void rendererExit();
  void errorPageIn();
  bool plays(std::wstring_view way) const {
    for (std::size_t at = 0; at <= play.size();) {
      std::size_t end = play.find(L',', at);
      if (end == std::wstring::npos) end = play.size();
      if (std::wstring_view(play).substr(at, end - at) == way) return true;
      at = end + 1;
    }
    return false;
  }
  bool live() const { return !dead && !closed && view; }

  std::unique_ptr<standin::Mode> mode;
  std::wstring failAt;  // LV_STANDIN_FAIL: "environment", "environment-once", "controller", "remake"
  bool old = false;     // LV_STANDIN_OLD: a runtime of the first release, without the newer interfaces
  std::wstring play;    // LV_STANDIN_PLAY
  unsigned pageNavigations = 0;  // NavigateToString calls, for "page-once" and "early-crash"
  bool failedOnce = false;       // "page-once" has failed its one
  bool pageCameIn = false;       // a page has, for "page-hang-again"
  // One creation of the host's, across the export calls Microsoft's loader makes for it: the
  // loader calls again from inside a failed completion, and LV_STANDIN_FAIL holds for each call.
  bool inFailedCompletion = false;
  bool creationFirst = false, creationAfterCrash = false;
  // Creations that "environment-hang" and "remake-hang" never complete, kept as the runtime
  // keeps a handler it has yet to call.
  std::vector<comPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>> held;
  DWORD uiThread = GetCurrentThreadId();
  unsigned generation = 0;  // one per environment the host created
  unsigned environments = 0;
  bool dead = false;  // the browser crashed: nothing made before answers
  HWND parent = nullptr;
  bool closed = false;
  BOOL allowDrop = TRUE;  // AllowExternalDrop, as put by the host
  UINT64 navigations = 0;
  UINT64 modeLoading = 0;  // the page navigation the mode is loading
  UINT64 pending = 0;      // started and not cancelled, its document not yet in
  std::wstring pendingUri;
  enum class document { none, page, outside, error } doc = document::none;
  std::wstring docSource;
  std::wstring docUri;  // the URI its navigation reported
  std::wstring pageMessages;  // the source the page's own messages carry
  // "controller-abort": the creation held until its parent window goes.
  comPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> heldController;
  comPtr<ICoreWebView2Controller2> ctl;
  comPtr<ICoreWebView2> view;
  handlers<ICoreWebView2WebMessageReceivedEventHandler> onMessage;
  handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> onKey;
  handlers<ICoreWebView2NavigationCompletedEventHandler> onNavigated;
  handlers<ICoreWebView2NavigationStartingEventHandler> onStarting;
  handlers<ICoreWebView2NewWindowRequestedEventHandler> onNewWindow;
  handlers<ICoreWebView2PermissionRequestedEventHandler> onPermission;
  handlers<ICoreWebView2ProcessFailedEventHandler> onFailed;
  handlers<ICoreWebView2DownloadStartingEventHandler> onDownload;
  handlers<ICoreWebView2ContentLoadingEventHandler> onLoading;

  std::size_t handlerCount() const {
    return onMessage.size() + onKey.size() + onNavigated.size() + onStarting.size() + onNewWindow.size() +
           onPermission.size() + onFailed.size() + onDownload.size() + onLoading.size();
  }
  void clearHandlers() {
    onLoading.clear();
    onMessage.clear();
    onKey.clear();
    onNavigated.clear();
    onStarting.clear();
    onNewWindow.clear();
    onPermission.clear();
    onFailed.clear();
    onDownload.clear();
  }

 private:
  static LRESULT CALLBACK wndProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  static LRESULT CALLBACK inParentProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  static constexpr UINT kRun = WM_APP + 0x57;
  HWND queue_ = nullptr;
  std::mutex mu_;
  std::deque<std::function<void()>> pending_;
};

// An object that answers the newer interfaces only when the runtime is not an old one.
template <class Base, const IID&... newer>
class versioned : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (oldRuntime() && ((iid == newer) || ...)) {
      if (out) *out = nullptr;
      return E_NOINTERFACE;
    }
    return Base::QueryInterface(iid, out);
  }

 protected:
  virtual bool oldRuntime() const = 0;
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
  probe.queue = queue_;
}

void session::configure() {
  wchar_t buf[64];
  DWORD n = GetEnvironmentVariableW(L"LV_STANDIN_FAIL", buf, 64);
  failAt.assign(buf, n > 0 && n < 64 ? n : 0);
  n = GetEnvironmentVariableW(L"LV_STANDIN_OLD", buf, 64);
  old = n == 1 && buf[0] == L'1';
  wchar_t ways[512];
  n = GetEnvironmentVariableW(L"LV_STANDIN_PLAY", ways, 512);
  play.assign(ways, n > 0 && n < 512 ? n : 0);
  pageNavigations = 0;
  failedOnce = false;
  pageCameIn = false;
  (void)mode.release();  // a mode's thread may outlive its host: never destroyed
  mode = standin::makeMode(*this);
}

void session::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    pending_.push_back(std::move(fn));
  }
  PostMessageW(queue_, kRun, 0, 0);
}

LRESULT CALLBACK session::wndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  auto* s = reinterpret_cast<session*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == callbackProbe::kMarker) {
    if (probe.depth > 0) s->tell("reentrancy", std::to_wstring(probe.depth));
    return 0;
  }
  if (msg != kRun) return DefWindowProcW(hwnd, msg, wp, lp);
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
  messageArgs(std::wstring text, bool asJson, std::wstring source)
      : text_(std::move(text)), asJson_(asJson), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) noexcept override { return give(source, source_); }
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
  std::wstring source_;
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
  navigationArgs(UINT64 id, bool ok, COREWEBVIEW2_WEB_ERROR_STATUS status) : id_(id), ok_(ok), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* ok) noexcept override {
    *ok = ok_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) noexcept override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) noexcept override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  BOOL ok_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class loadingArgs final
    : public comObject<ICoreWebView2ContentLoadingEventArgs, IID_ICoreWebView2ContentLoadingEventArgs> {
 public:
  loadingArgs(UINT64 id, bool error) : id_(id), error_(error) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* v) noexcept override {
    *v = error_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) noexcept override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  BOOL error_;
};

class startingArgs final
    : public comObject<ICoreWebView2NavigationStartingEventArgs, IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  startingArgs(std::wstring uri, bool user, UINT64 id) : uri_(std::move(uri)), user_(user), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) noexcept override { return give(uri, uri_); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) noexcept override {
    *v = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* v) noexcept override {
    *v = FALSE;
    return S_OK;
  }
  LV_NOTIMPL(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  LV_FIELD(Cancel, BOOL, cancel_)
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL user_;
  UINT64 id_;
  BOOL cancel_ = FALSE;
};

class newWindowArgs final
    : public comObject<ICoreWebView2NewWindowRequestedEventArgs, IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit newWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) noexcept override { return give(uri, uri_); }
  LV_NOTIMPL(put_NewWindow, ICoreWebView2*)
  LV_NOTIMPL(get_NewWindow, ICoreWebView2**)
  LV_FIELD(Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) noexcept override {
    *v = TRUE;
    return S_OK;
  }
  LV_NOTIMPL(GetDeferral, ICoreWebView2Deferral**)
  LV_NOTIMPL(get_WindowFeatures, ICoreWebView2WindowFeatures**)
  bool handled() const { return handled_; }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
};

class failedArgs final
    : public comObject<ICoreWebView2ProcessFailedEventArgs, IID_ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit failedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) noexcept override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class permissionArgs final
    : public comObject<ICoreWebView2PermissionRequestedEventArgs, IID_ICoreWebView2PermissionRequestedEventArgs> {
 public:
  explicit permissionArgs(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) noexcept override { return give(uri, L"about:blank"); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) noexcept override {
    *kind = COREWEBVIEW2_PERMISSION_KIND(kind_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) noexcept override {
    *v = TRUE;
    return S_OK;
  }
  LV_FIELD(State, COREWEBVIEW2_PERMISSION_STATE, state_)
  LV_NOTIMPL(GetDeferral, ICoreWebView2Deferral**)
  COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

 private:
  int kind_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class downloadArgs final
    : public comObject<ICoreWebView2DownloadStartingEventArgs, IID_ICoreWebView2DownloadStartingEventArgs> {
 public:
  LV_NOTIMPL(get_DownloadOperation, ICoreWebView2DownloadOperation**)
  LV_FIELD(Cancel, BOOL, cancel_)
  LV_NOTIMPL(get_ResultFilePath, LPWSTR*)
  LV_NOTIMPL(put_ResultFilePath, LPCWSTR)
  LV_FIELD(Handled, BOOL, handled_)
  LV_NOTIMPL(GetDeferral, ICoreWebView2Deferral**)
  bool cancelled() const { return cancel_; }

 private:
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

class settings final
    : public versioned<comObject<ICoreWebView2Settings6, IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2,
                                 IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5,
                                 IID_ICoreWebView2Settings6>,
                       IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4,
                       IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6> {
 public:
  explicit settings(session& s) : s_(s), gen_(s.generation) {}

#define LV_SETTING(name, initial)                                                      \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* v) noexcept override {                   \
    if (!v) return E_POINTER;                                                          \
    *v = name##_;                                                                      \
    return S_OK;                                                                       \
  }                                                                                    \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL v) noexcept override {                    \
    if (HRESULT hr = s_.call(gen_, "setting", std::wstring(L"" #name) + (v ? L" 1" : L" 0")); FAILED(hr)) \
      return hr;                                                                       \
    name##_ = v ? TRUE : FALSE;                                                        \
    return S_OK;                                                                       \
  }                                                                                    \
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
  LV_SETTING(IsPasswordAutosaveEnabled, FALSE)
  LV_SETTING(IsGeneralAutofillEnabled, TRUE)
  LV_SETTING(IsPinchZoomEnabled, TRUE)
  LV_SETTING(IsSwipeNavigationEnabled, TRUE)
#undef LV_SETTING
  LV_NOTIMPL(get_UserAgent, LPWSTR*)
  LV_NOTIMPL(put_UserAgent, LPCWSTR)

 private:
  bool oldRuntime() const override { return s_.old; }
  session& s_;
  unsigned gen_;
};

class webView final
    : public versioned<comObject<ICoreWebView2_4, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3,
                                 IID_ICoreWebView2_4>,
                       IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4> {
 public:
  explicit webView(session& s) : s_(s), gen_(s.generation), settings_(new settings(s)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) noexcept override {
    if (!out) return E_POINTER;
    settings_->AddRef();
    *out = settings_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) noexcept override {
    return give(uri, s_.docSource.empty() ? L"about:blank" : s_.docSource);
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) noexcept override {
    if (!html) return E_INVALIDARG;
    if (wcslen(html) * sizeof(wchar_t) > 2 * 1024 * 1024) return E_INVALIDARG;  // the runtime's limit
    if (HRESULT hr = s_.call(gen_, "navigate", html); FAILED(hr)) return hr;
    // "early-crash": the page's renderer ends before the first navigation has even started
    // (the reference: when NavigationStarting comes is only "sometime after" the call).
    if (s_.pageNavigations++ == 0 && s_.plays(L"early-crash")) s_.crashProcess(standin::View::crash::renderer);
    // Asynchronously, as a real load: NavigationStarting "sometime after" the call. Its URI is
    // undocumented (reference, NavigateToString: "Uri in NavigationStarting: no Microsoft
    // source found stating the value"): a data URL, or with "about-blank" the document's own
    // location. "Navigations initiated via WebView2 APIs are considered as user initiated"
    // (reference, IsUserInitiated: documented TRUE); "not-user" plays the FALSE a Microsoft
    // engineer once saw (the disputed history in the same table).
    // "uri-other": a name of neither shape, as a srcdoc document is called (the same table
    // says the URI is unknown; the reference names srcdoc only among cancels: "frame
    // navigation to `srcdoc`").
    std::wstring uri = s_.plays(L"uri-other") ? L"about:srcdoc" : L"about:blank";
    if (!s_.plays(L"about-blank") && !s_.plays(L"uri-other")) {
      std::u16string u(html, html + wcslen(html));
      std::string b64 = text::base64(text::utf8(u));
      uri = L"data:text/html;charset=utf-8;base64," + std::wstring(b64.begin(), b64.end());
    }
    s_.startNavigation(std::move(uri), !s_.plays(L"not-user"), session::kind::page);
    return S_OK;
  }
  LV_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, onNavigated)
  LV_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, onStarting)
  LV_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, onNewWindow)
  LV_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, onPermission)
  LV_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, onFailed)
  LV_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, onDownload)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR js, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) noexcept override {
    if (!js) return E_INVALIDARG;
    if (HRESULT hr = s_.call(gen_, "script", js); FAILED(hr)) return hr;
    std::wstring id = std::to_wstring(++scripts_);
    if (h) {
      auto handler = comPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::borrow(h);
      s_.post([handler, id] { probe.run([&] { handler->Invoke(S_OK, id.c_str()); }); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR js, ICoreWebView2ExecuteScriptCompletedHandler* h) noexcept override {
    if (!js) return E_INVALIDARG;
    if (HRESULT hr = s_.call(gen_, "eval", js); FAILED(hr)) return hr;
    // How the installer's window is drawn as its page is shown, read at that moment: a watcher
    // that polls the window from outside can miss a state that lasts a few milliseconds.
    if (js == kShowScript && s_.parent)
      s_.tell("window", GetWindowLongPtrW(s_.parent, GWL_EXSTYLE) & WS_EX_LAYERED ? L"layered" : L"opaque");
    if (h) {
      auto handler = comPtr<ICoreWebView2ExecuteScriptCompletedHandler>::borrow(h);
      // No script runs here: every one completes as one that throws does, with "null"
      // (reference, ExecuteScript: "If the script that was run throws an unhandled exception,
      // then the result is also "null"").
      s_.post([handler] { probe.run([&] { handler->Invoke(S_OK, L"null"); }); });
    }
    return S_OK;
  }
  LV_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, onMessage)

  LV_NOTIMPL(Navigate, LPCWSTR)
  LV_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, onLoading)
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
  LV_NOTIMPL(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_WebResourceResponseReceived, EventRegistrationToken)
  LV_NOTIMPL(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
  LV_NOTIMPL(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_DOMContentLoaded, EventRegistrationToken)
  LV_NOTIMPL(get_CookieManager, ICoreWebView2CookieManager**)
  LV_NOTIMPL(get_Environment, ICoreWebView2Environment**)
  LV_NOTIMPL(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
  LV_NOTIMPL(Resume)
  LV_NOTIMPL(get_IsSuspended, BOOL*)
  LV_NOTIMPL(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
  LV_NOTIMPL(ClearVirtualHostNameToFolderMapping, LPCWSTR)
  LV_NOTIMPL(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_FrameCreated, EventRegistrationToken)

 private:
  bool oldRuntime() const override { return s_.old; }
  session& s_;
  unsigned gen_;
  comPtr<settings> settings_;
  unsigned scripts_ = 0;
};

class controller final
    : public versioned<comObject<ICoreWebView2Controller4, IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2,
                                 IID_ICoreWebView2Controller3, IID_ICoreWebView2Controller4>,
                       IID_ICoreWebView2Controller2, IID_ICoreWebView2Controller3, IID_ICoreWebView2Controller4> {
 public:
  explicit controller(session& s) : s_(s), gen_(s.generation) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* v) noexcept override {
    *v = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) noexcept override {
    if (HRESULT hr = s_.call(gen_, "visible", v ? L"1" : L"0"); FAILED(hr)) return hr;
    visible_ = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* r) noexcept override {
    *r = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) noexcept override {
    if (HRESULT hr = s_.call(gen_, "bounds", std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                                             std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom));
        FAILED(hr))
      return hr;
    bounds_ = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) noexcept override {
    if (HRESULT hr = s_.call(gen_, "focus", std::to_wstring(int(reason))); FAILED(hr)) return hr;
    return S_OK;
  }
  LV_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler, onKey)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* w) noexcept override {
    *w = s_.parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() noexcept override {
    if (HRESULT hr = s_.call(gen_, "moved"); FAILED(hr)) return hr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() noexcept override {
    // Registrations the host never undid; its tokens are the only way to undo them.
    if (std::size_t left = gen_ == s_.generation ? s_.handlerCount() : 0)
      s_.tell("handlers-left", std::to_wstring(left));
    if (HRESULT hr = s_.call(gen_, "close"); FAILED(hr)) return hr;
    s_.closed = true;
    s_.clearHandlers();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) noexcept override {
    if (!out) return E_POINTER;
    if (gen_ != s_.generation || s_.dead) return kClosed;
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
    if (HRESULT hr = s_.call(gen_, "background", std::to_wstring(c.A) + L" " + std::to_wstring(c.R) + L" " +
                                                 std::to_wstring(c.G) + L" " + std::to_wstring(c.B));
        FAILED(hr))
      return hr;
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
  LV_NOTIMPL(get_RasterizationScale, double*)
  LV_NOTIMPL(put_RasterizationScale, double)
  LV_NOTIMPL(get_ShouldDetectMonitorScaleChanges, BOOL*)
  LV_NOTIMPL(put_ShouldDetectMonitorScaleChanges, BOOL)
  LV_NOTIMPL(add_RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*)
  LV_NOTIMPL(remove_RasterizationScaleChanged, EventRegistrationToken)
  LV_NOTIMPL(get_BoundsMode, COREWEBVIEW2_BOUNDS_MODE*)
  LV_NOTIMPL(put_BoundsMode, COREWEBVIEW2_BOUNDS_MODE)
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* v) noexcept override {
    *v = s_.allowDrop;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL v) noexcept override {
    if (HRESULT hr = s_.call(gen_, "setting", v ? L"AllowExternalDrop 1" : L"AllowExternalDrop 0"); FAILED(hr))
      return hr;
    s_.allowDrop = v ? TRUE : FALSE;
    return S_OK;
  }

 private:
  bool oldRuntime() const override { return s_.old; }
  session& s_;
  unsigned gen_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

class environment final : public comObject<ICoreWebView2Environment, IID_ICoreWebView2Environment> {
 public:
  explicit environment(session& s) : s_(s), gen_(s.generation) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) noexcept override {
    if (!h || !IsWindow(parent)) return E_INVALIDARG;
    if (gen_ != s_.generation || s_.dead) return kClosed;
    s_.parent = parent;
    auto handler = comPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::borrow(h);
    if (s_.failAt == L"controller-abort") {
      // "The creation will fail with E_ABORT if parentWindow is destroyed before the creation
      // is finished" (reference, section 10): held until then, and failed from inside the
      // parent's DestroyWindow, where a window of ours inside it is destroyed too.
      s_.holdController(handler);
      return S_OK;
    }
    s_.post([&s = s_, handler] {
      if (s.failAt == L"controller") {
        probe.run([&] { handler->Invoke(E_FAIL, nullptr); });
        return;
      }
      s.ctl = comPtr<ICoreWebView2Controller2>(new controller(s));
      s.view = comPtr<ICoreWebView2>(new webView(s));
      probe.run([&] { handler->Invoke(S_OK, s.ctl.get()); });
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
  unsigned gen_;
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

void session::postMessage(std::wstring text, bool asJson, std::wstring source) {
  post([this, text = std::move(text), asJson, source = std::move(source)] {
    if (!live() || doc == document::none || (doc == document::error && source.empty())) return;
    // "mute-page": the page never speaks, as one whose script never runs.
    if (source.empty() && doc == document::page && failAt == L"mute-page") return;
    const std::wstring& own = doc == document::page ? pageMessages : docSource;
    comPtr<ICoreWebView2WebMessageReceivedEventArgs> args(
        new messageArgs(text, asJson, source.empty() ? own : source));
    onMessage.invoke(view.get(), args.get());
  });
}

void session::startNavigation(std::wstring uri, bool userInitiated, kind k) {
  post([this, uri = std::move(uri), userInitiated, k] {
    if (!live()) return;
    const UINT64 id = ++navigations;
    // The page's URI is its whole text: the log names it "page".
    const std::wstring named = k == kind::page ? L"page" : k == kind::error ? L"error-page" : uri;
    auto* raw = new startingArgs(uri, userInitiated, id);
    comPtr<ICoreWebView2NavigationStartingEventArgs> args(raw);
    onStarting.invoke(view.get(), args.get());
    // "blank-uncancellable": before runtime 121, "Cancellation for navigation to about:blank
    // ... is not supported. Such attempts are ignored." (reference, cancel of about: navigations)
    const bool ignored = uri == L"about:blank" && k == kind::outside && plays(L"blank-uncancellable");
    if (raw->cancelled() && !ignored) {
      // "A cancelled navigation will fire a NavigationCompleted event with a WebErrorStatus of
      // OPERATION_CANCELED"; the current document stays (reference, section 2).
      tell("cancelled", named);
      complete(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      return;
    }
    if (pending) {
      if (plays(L"older-wins")) {
        // The race reported in #2336 (reference, section 3): the newer one is aborted and the
        // older comes in.
        tell("superseded", named);
        complete(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
        return;
      }
      // The documented order: Starting(1), Starting(2), Completed(1), then the rest of (2);
      // the first ends unsuccessfully, as users and a Microsoft engineer saw it, aborted
      // (reference, section 3).
      tell("superseded", std::exchange(pendingUri, {}));
      complete(std::exchange(pending, 0), false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    }
    pending = id;
    pendingUri = named;
    post([this, id, uri, k] { commit(id, uri, k); });
  });
}

void session::commit(UINT64 id, std::wstring uri, kind k) {
  if (!live() || pending != id) return;  // replaced meanwhile
  pending = 0;
  pendingUri.clear();
  const bool fails = k == kind::page && (failAt == L"page" || (failAt == L"page-once" && !failedOnce));
  // NavigationStarting comes "sometime after" the call (reference, NavigateToString), and
  // nothing bounds when a page process made again after an exit has the document in (its
  // navigations afterwards are "Not documented", section 4): "page-hang-again" plays one that
  // never has it.
  if (k == kind::page && (failAt == L"page-hang" || (failAt == L"page-hang-again" && pageCameIn))) {
    pending = id;  // never comes in
    return;
  }
  if (fails) failedOnce = true;
  const bool error = k == kind::error || fails;
  // The name of a NavigateToString document is undocumented beyond its location, about:blank
  // (reference, NavigateToString: "get_Source afterwards: not stated"; WebMessageReceived:
  // "Value for a NavigateToString document not stated"). "source-other": the view and the
  // page's messages both name it otherwise; the source changes before the content comes in
  // (reference: "NavigationStarting → SourceChanged → ContentLoading").
  const std::wstring pageSource = plays(L"source-other") ? L"blob:null/5f0c2e7a" : L"about:blank";
  if (k == kind::page && !error) docSource = pageSource;
  // ContentLoading comes before any content, start-up scripts included, and tells an error
  // page apart (reference: "TRUE if the loaded content is an error page").
  loading(id, error);
  docUri = uri;
  if (error) {
    doc = document::error;
    docSource = L"about:blank";
    tell("error-page", L"");
    complete(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR);
    return;
  }
  doc = k == kind::page ? document::page : document::outside;
  if (k == kind::page) pageCameIn = true;
  docSource = k == kind::page ? pageSource : uri;
  // "source-data": the page's messages carry the URI its navigation reported, the view's
  // source stays the document's location (a message's Source is only "The URI of the document
  // that sent this web message", reference section 6).
  pageMessages = k == kind::page && plays(L"source-data") ? uri : docSource;
  if (k != kind::page) tell("loaded", uri);
  if (k == kind::page && mode && mode->loadsPages())
    modeLoading = id;  // the mode completes it once its page has loaded
  else
    complete(id, true);
}

void session::loading(UINT64 id, bool errorPage) {
  comPtr<ICoreWebView2ContentLoadingEventArgs> args(new loadingArgs(id, errorPage));
  onLoading.invoke(view.get(), args.get());
}

void session::complete(UINT64 id, bool ok, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  post([this, id, ok, status] {
    if (!live()) return;
    comPtr<ICoreWebView2NavigationCompletedEventArgs> args(new navigationArgs(id, ok, status));
    onNavigated.invoke(view.get(), args.get());
    if (ok && mode) mode->navigationCompleted();
  });
}

void session::navigate(std::wstring uri, bool userInitiated) { startNavigation(std::move(uri), userInitiated, kind::outside); }

void session::requestNewWindow(std::wstring uri) {
  post([this, uri = std::move(uri)] {
    if (!live()) return;
    auto* raw = new newWindowArgs(uri);
    comPtr<ICoreWebView2NewWindowRequestedEventArgs> args(raw);
    onNewWindow.invoke(view.get(), args.get());
    // Unhandled, the runtime opens a popup window of its own with the default settings.
    tell("newwindow", uri + (raw->handled() ? L" handled" : L" opened"));
  });
}

void session::dropFile(std::wstring path) {
  post([this, path = std::move(path)] {
    if (!live()) return;
    if (!allowDrop) {
      tell("drop", path + L" refused");
      return;
    }
    // Dropped on the view, a file is opened in it, as a navigation the user started.
    std::wstring uri = L"file:///" + path;
    for (auto& c : uri)
      if (c == L'\\') c = L'/';
    tell("drop", path + L" accepted");
    startNavigation(std::move(uri), true, kind::outside);
  });
}

void session::requestPermission(int kind) {
  post([this, kind] {
    if (!live()) return;
    auto* raw = new permissionArgs(kind);
    comPtr<ICoreWebView2PermissionRequestedEventArgs> args(raw);
    onPermission.invoke(view.get(), args.get());
    // Left at the default, the runtime asks the user.
    const auto st = raw->state();
    tell("permission", std::to_wstring(kind) + (st == COREWEBVIEW2_PERMISSION_STATE_DENY    ? L" deny"
                                                : st == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? L" allow"
                                                                                            : L" ask"));
  });
}

void session::startDownload(std::wstring uri) {
  post([this, uri = std::move(uri)] {
    if (!live()) return;
    auto* raw = new downloadArgs();
    comPtr<ICoreWebView2DownloadStartingEventArgs> args(raw);
    onDownload.invoke(view.get(), args.get());
    tell("download", uri + (raw->cancelled() ? L" cancelled" : L" started"));
  });
}

void session::crashProcess(crash which) {
  post([this, which] {
    if (!live()) return;
    comPtr<ICoreWebView2> v = view;
    if (which == crash::browser) {
      // Closed first, then told: whatever the host calls from its handler already fails.
      dead = true;
      doc = document::none;
      tell("crash", L"browser");
      comPtr<ICoreWebView2ProcessFailedEventArgs> args(
          new failedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED));
      auto failed = onFailed;  // the host's handler may already make a new view
      failed.invoke(v.get(), args.get());
      return;
    }
    if (which == crash::unresponsive) {
      // "The ProcessFailed event will continue to be raised every few seconds until the
      // renderer process has become responsive again" (reference, section 4): one report per
      // call, the page and its document untouched.
      tell("crash", L"unresponsive");
      comPtr<ICoreWebView2ProcessFailedEventArgs> args(
          new failedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE));
      onFailed.invoke(v.get(), args.get());
      return;
    }
    rendererExit();
    if (which == crash::rendererTwice) rendererExit();
  });
}

void session::rendererExit() {
  // "A new render process is created automatically and navigated to an error page" (reference,
  // section 4); the page is gone and posts nothing.
  doc = document::none;
  docSource = L"about:blank";
  tell("crash", L"renderer");
  // Nor is it said whether the error page comes in before ProcessFailed is raised or after:
  // "error-first" plays it before.
  const bool first = plays(L"error-first") && !plays(L"error-navigation");
  if (first) errorPageIn();
  comPtr<ICoreWebView2ProcessFailedEventArgs> args(new failedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
  onFailed.invoke(view.get(), args.get());
  // Whether that error page raises NavigationStarting and NavigationCompleted is undocumented
  // (reference, RENDER_PROCESS_EXITED details: "Not documented"): without "error-navigation"
  // it only comes in (its ContentLoading); with it, it is a navigation of its own, to the URI
  // of the document that failed, which the host may cancel.
  if (plays(L"error-navigation")) {
    startNavigation(docUri.empty() ? L"about:blank" : docUri, false, kind::error);
    return;
  }
  if (!first) post([this] { errorPageIn(); });
}

void session::errorPageIn() {
  if (!live()) return;
  const UINT64 id = ++navigations;
  loading(id, true);
  doc = document::error;
  tell("error-page", L"");
}

void session::pressKey(key kind, unsigned vk, std::function<void(bool)> done) {
  post([this, kind, vk, done = std::move(done)] {
    // The runtime has no key to offer without a live web view; one that came anyway would
    // otherwise vanish and leave its sender waiting for an answer that never comes.
    if (!ctl || closed || dead) {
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
    if (modeLoading) complete(std::exchange(modeLoading, 0), true);
  });
}

void session::closeWindow() {
  post([this] {
    if (parent) PostMessageW(parent, WM_CLOSE, 0, 0);
  });
}

void session::holdController(comPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler) {
  static const wchar_t* cls = [] {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = inParentProc;
    wc.hInstance = thisModule();
    wc.lpszClassName = L"LvStandinInParent";
    RegisterClassExW(&wc);
    return L"LvStandinInParent";
  }();
  heldController = std::move(handler);
  // A window of ours inside the parent sees it go, as the runtime's own window there would.
  HWND in = CreateWindowExW(0, cls, L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr, thisModule(), nullptr);
  SetWindowLongPtrW(in, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  tell("controller-held", L"");
}

LRESULT CALLBACK session::inParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  auto* s = reinterpret_cast<session*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_DESTROY && s && s->heldController) {
    auto handler = std::move(s->heldController);
    s->tell("controller-aborted", L"");
    probe.run([&] { handler->Invoke(E_ABORT, nullptr); });
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void standin::startThread(std::function<void()> body) {
  if (win::startThread(std::move(body))) return;
  OutputDebugStringA("lvstandin: cannot start a thread\n");
  ExitProcess(3);
}

namespace {

// LV_STANDIN_MODULE_LOG: the file each export call appends this library's own path to, so that
// a test sees which of the installed runtimes Microsoft's loader took.
void logModule() {
  wchar_t file[MAX_PATH + 1], self[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(L"LV_STANDIN_MODULE_LOG", file, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return;
  DWORD len = GetModuleFileNameW(thisModule(), self, MAX_PATH + 1);
  if (len == 0 || len > MAX_PATH) return;
  std::string line = text::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(self), len)) + "\n";
  HANDLE f = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(f, line.data(), DWORD(line.size()), &put, nullptr);
  CloseHandle(f);
}

}  // namespace

// The runtime kind Microsoft's loader passes: 0 for an installed (Evergreen) runtime, 1 for one
// in a browser folder.
enum class runtimeKind : std::int32_t { installed = 0, fixedVersion = 1 };

// The client library's export that Microsoft's loader calls, by this name, in the library it
// found. Microsoft declares it nowhere; this is the shape the loader calls: a flag, the runtime
// kind, the user-data folder, the options object or null, and the completion handler.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL, runtimeKind kind, LPCWSTR userDataFolder, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
  // A runtime the loader found in a browser folder (policy, variable) comes as fixed-version.
  if (!h || (kind != runtimeKind::installed && kind != runtimeKind::fixedVersion)) return E_INVALIDARG;
  // One stand-in per process (see session); each creation is a browser of its own, so that a
  // creation after a crash starts with nothing of the old one.
  static session* const s = new session;
  logModule();
  const bool retry = s->inFailedCompletion;
  const bool first = retry ? s->creationFirst : s->environments == 0;
  const bool afterCrash = retry ? s->creationAfterCrash : s->dead;
  s->creationFirst = first;
  s->creationAfterCrash = afterCrash;
  if (s->environments++ > 0) {
    ++s->generation;
    s->dead = s->closed = false;
    s->allowDrop = TRUE;
    s->doc = session::document::none;
    s->docSource.clear();
    s->modeLoading = s->pending = 0;
    s->pendingUri.clear();
    s->clearHandlers();
  }
  // The mode plays on into a view made again after a crash; any other creation is another
  // host's, with its own settings and mode.
  if (!afterCrash && !retry) s->configure();
  // "environment-once": only the process's first creation fails, as a runtime that recovers;
  // "remake": a creation after a browser crash, as a runtime that cannot start again. Each
  // holds for every call of that creation, the loader's own second one included.
  const bool failThisOne = s->failAt == L"environment" || (s->failAt == L"environment-once" && first) ||
                           (s->failAt == L"remake" && afterCrash);
  s->call("environment", userDataFolder ? userDataFolder : L"");
  // The runtime keeps its profile there and fails when it cannot have the folder.
  HRESULT folder = userDataFolder ? makeFolders(userDataFolder) : S_OK;
  auto handler = comPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::borrow(h);
  // The creation completes asynchronously, and nothing bounds when; a new one on the same folder
  // right after a browser crash is not documented at all (reference, section 5): "environment-hang"
  // plays a first creation that never completes, "remake-hang" one after a browser crash.
  if (s->failAt == L"environment-hang" || (s->failAt == L"remake-hang" && afterCrash)) {
    s->held.push_back(handler);
    s->tell("environment-held", L"");
    return S_OK;
  }
  s->post([handler, folder, failThisOne, afterCrash] {
    if (FAILED(folder) || failThisOne) {
      if (failThisOne) s->tell("environment-failed", L"");
      s->inFailedCompletion = true;
      probe.run([&] { handler->Invoke(FAILED(folder) ? folder : E_FAIL, nullptr); });
      s->inFailedCompletion = false;
      // Whatever the host did inside its handler happened before this line.
      if (failThisOne && afterCrash) s->tell("returned", L"environment-failed");
      return;
    }
    comPtr<ICoreWebView2Environment> env(new environment(*s));
    probe.run([&] { handler->Invoke(S_OK, env.get()); });
  });
  return S_OK;
}
