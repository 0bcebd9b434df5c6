#include "setup/host/webview.h"

#include <deque>
#include <optional>
#include <map>
#include <utility>
#include <vector>

#include "common/text.h"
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
// A creation that failed once the window was being destroyed: the user closed it.
[[noreturn]] void windowClosed() { ExitProcess(0); }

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
  std::function<void(loss)> onLost;

  HWND window = nullptr;
  HWND tasks = nullptr;  // ours: work decided inside a runtime callback runs from its messages
  std::deque<std::function<void()>> posted;
  comPtr<ICoreWebView2Environment> env;
  comPtr<ICoreWebView2Controller> controller;
  comPtr<ICoreWebView2> view;
  comPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> envDone;
  comPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controllerDone;
  // Each handler's registration, undone before its object is let go.
  std::vector<std::function<void()>> registrations;
  bool focusWanted = false;

  // What the view was given, so that a view made anew after a crash gets the same.
  bool featuresOff = false;
  std::optional<COREWEBVIEW2_COLOR> background;
  std::optional<double> zoom;
  std::vector<std::wstring> scripts;
  std::optional<std::wstring> page;

  // A start-up script is active only once its completion has run, so a navigation asked for
  // meanwhile waits for it: otherwise the page could load without the bridge.
  int scriptsPending = 0;
  bool navigationWaiting = false;

  // NavigateToString returns no id and reports itself as started by the user, with a URI of
  // its own. While one of ours is pending, a navigation to a data: URL or about:blank is
  // ours: page script can start neither in the top frame while the host's own is pending.
  int ownPending = 0;
  // Started, not yet completed; true while its completion still counts against ownPending.
  std::map<UINT64, bool> ownIds;
  std::optional<UINT64> latestOwn;   // the newest of ours to start
  std::optional<UINT64> committed;   // ours, whose document came in without an error page
  bool ownDocument = false;          // the top-level document is (or is becoming) the page
  bool retried = false;              // the current attempt to show the page failed once
  bool loaded = false;               // a navigation of ours completed since the last crash
  bool unresponsive = false;         // reported since the page's last message
  bool spoke = false;                // a message of the current document was let through
  std::map<UINT64, std::wstring> startedAs;  // ours, pending: the URI each one reported
  std::wstring documentUri;          // what the navigation of the current document reported

  bool crashed = false;    // a browser or page process has ended: failures no longer end us
  bool remaking = false;   // the view is being made anew
  bool remade = false;
  bool isLost = false;
  bool going = false;  // the window is being destroyed by the installer

  HRESULT createEnvironment();
  void environmentCreated(HRESULT hr, ICoreWebView2Environment* created);
  void ready(ICoreWebView2Controller* created);
  void restore();
  void processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void remake();
  void lose(loss why);
  void unregister();
  void post(std::function<void()> fn);
  static LRESULT CALLBACK tasksProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  // A call on the view failed: before any crash the process ends, as it always did; after one
  // the view is given up, and the window takes over what the page did.
  void failed() {
    if (!crashed) runtimeFailed();
    lose(loss::other);
  }
  // The same for a creation of the environment or the controller, which fails too when the
  // window goes before it is finished.
  void creationFailed() {
    if (going) windowClosed();
    if (!crashed) runtimeFailed();
    lose(loss::creation);
  }
  // A page process's document is gone or going: nothing of ours is there to answer.
  void forgetPage() {
    ownPending = 0;
    ownIds.clear();
    startedAs.clear();
    documentUri.clear();
    latestOwn.reset();
    committed.reset();
    ownDocument = loaded = unresponsive = spoke = false;
    stopClock();
  }
  // The clock of a page that does not speak: while it runs, the current navigation of ours has
  // shown no progress and its document has said nothing for less than kSilenceMs.
  void startClock();
  void stopClock();
  void silent();

  void starting(ICoreWebView2NavigationStartingEventArgs* args);
  void contentLoading(ICoreWebView2ContentLoadingEventArgs* args);
  void completed(ICoreWebView2NavigationCompletedEventArgs* args);
  void ownFailed();

  void applyFeatures();
  void applyScript(const std::wstring& js);
  void showPage();
  void navigate(const std::wstring& html) {
    ++ownPending;
    startClock();
    if (FAILED(view->NavigateToString(html.c_str()))) {
      --ownPending;
      failed();
    }
  }
  bool fromPage(ICoreWebView2WebMessageReceivedEventArgs* args) const;
  bool shown() const { return loaded && ownDocument && spoke && !unresponsive && !remaking && !isLost && view; }
};

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT_PTR kSilenceTimer = 1;

LRESULT CALLBACK WebView::Impl::tasksProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* m = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_TIMER && wParam == kSilenceTimer && m) {
    try {
      m->silent();
    } catch (...) {  // out of memory: the page is given up for now, the window stays closable
    }
    return 0;
  }
  if (message != kRunPosted) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (!m || m->posted.empty()) return 0;
  auto fn = std::move(m->posted.front());
  m->posted.pop_front();
  try {
    fn();
  } catch (...) {  // out of memory: that step is lost, the window stays closable
  }
  return 0;
}

void WebView::Impl::post(std::function<void()> fn) {
  posted.push_back(std::move(fn));
  if (!tasks || !PostMessageW(tasks, kRunPosted, 0, 0)) {
    // No window to post to: run it now rather than never.
    auto f = std::move(posted.back());
    posted.pop_back();
    f();
  }
}

WebView::WebView(std::wstring userDataFolder, MessageFn onMessage, AcceleratorFn onAccelerator)
    : impl_(std::make_unique<Impl>()) {
  impl_->userData = std::move(userDataFolder);
  impl_->onMessage = std::move(onMessage);
  impl_->onAccelerator = std::move(onAccelerator);
}

WebView::~WebView() {
  // Close drops the runtime's references to our handlers, which point into impl_.
  impl_->unregister();
  if (impl_->controller) impl_->controller->Close();
  if (impl_->tasks) DestroyWindow(impl_->tasks);
}

bool WebView::hasController() const { return bool(impl_->controller); }
bool WebView::lost() const { return impl_->isLost; }
void WebView::onLost(std::function<void(loss)> fn) { impl_->onLost = std::move(fn); }
bool WebView::pageShown() const { return impl_->shown(); }
void WebView::destroying() noexcept { impl_->going = true; }

HRESULT WebView::Impl::createEnvironment() {
  if (!envDone)
    envDone = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT hr, ICoreWebView2Environment* created) {
          environmentCreated(hr, created);
          return S_OK;
        });
  if (!controllerDone)
    controllerDone = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                 IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this](HRESULT hr, ICoreWebView2Controller* created) {
          if (FAILED(hr) || !created) {
            creationFailed();
            return S_OK;
          }
          ready(created);
          if (view && std::exchange(remaking, false)) restore();
          return S_OK;
        });
  // Microsoft's loader finds the runtime, and itself tries a failed creation once more.
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, userData.c_str(), nullptr, envDone.get());
}

void WebView::Impl::environmentCreated(HRESULT hr, ICoreWebView2Environment* created) {
  if (FAILED(hr) || !created) {
    if (going) windowClosed();
    if (remaking) lose(loss::creation);  // made once, as documented: never again
    else runtimeFailed();
    return;
  }
  env = comPtr<ICoreWebView2Environment>::borrow(created);
  if (FAILED(env->CreateCoreWebView2Controller(window, controllerDone.get()))) creationFailed();
}

bool WebView::attach(HWND window) {
  Impl& m = *impl_;
  m.window = window;
  // No runtime: the loader finds no version of one ("fails to find an installed WebView2
  // runtime"), or its creation fails at once with "Could not find Edge installation".
  LPWSTR version = nullptr;
  const bool found = SUCCEEDED(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version)) && version && *version;
  CoTaskMemFree(version);
  if (!found) return false;

  if (!m.tasks) {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Impl::tasksProc;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&Impl::tasksProc), &wc.hInstance);
      wc.lpszClassName = L"LumaveraSetupWebViewTasks";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;  // a failure shows up as CreateWindowExW's, and post() runs work at once
    m.tasks = CreateWindowExW(0, L"LumaveraSetupWebViewTasks", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
    if (m.tasks) SetWindowLongPtrW(m.tasks, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m));
  }

  const HRESULT hr = m.createEnvironment();
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return false;
  if (FAILED(hr)) runtimeFailed();

  // WebView2 answers through the thread's messages, so they are pumped here; the window
  // procedure runs meanwhile and sees a host without a controller.
  MSG msg;
  while (!m.controller) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) ExitProcess(r == 0 ? UINT(msg.wParam) : 0);  // the window is gone
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

bool WebView::Impl::fromPage(ICoreWebView2WebMessageReceivedEventArgs* args) const {
  // The current document is the page's, and the message says it comes from it, by a name the
  // runtime gave the page: the documented origin of a NavigateToString document, the URI its
  // navigation reported, or the view's own source as the message arrives. No document says
  // which of them a message carries.
  if (!ownDocument) return false;
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source)) || !source) {
    CoTaskMemFree(source);
    return false;
  }
  bool page = wcscmp(source, L"about:blank") == 0 || (!documentUri.empty() && source == documentUri);
  LPWSTR current = nullptr;
  if (!page && view && SUCCEEDED(view->get_Source(&current)) && current) page = wcscmp(source, current) == 0;
  CoTaskMemFree(current);
  CoTaskMemFree(source);
  return page;
}

namespace {

// The URIs a NavigateToString document may report: documented as neither, so both.
bool pageUri(const wchar_t* uri) {
  return uri && (wcsncmp(uri, L"data:", 5) == 0 || wcscmp(uri, L"about:blank") == 0);
}

}  // namespace

void WebView::Impl::starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  UINT64 id = 0;
  const bool ours = ownPending > 0 && SUCCEEDED(args->get_Uri(&uri)) && pageUri(uri) &&
                    SUCCEEDED(args->get_NavigationId(&id));
  if (ours) startedAs[id] = uri;
  CoTaskMemFree(uri);
  if (ours) {
    ownIds[id] = true;
    latestOwn = id;
    ownDocument = true;  // the page's first messages come before its completion
  } else if (FAILED(args->put_Cancel(TRUE))) {
    ownDocument = false;  // another document is on its way in
  }
}

void WebView::Impl::contentLoading(ICoreWebView2ContentLoadingEventArgs* args) {
  UINT64 id = 0;
  BOOL error = TRUE;
  if (FAILED(args->get_NavigationId(&id)) || FAILED(args->get_IsErrorPage(&error))) error = TRUE;
  if (!ownIds.contains(id)) {
    ownDocument = false;  // a document that is not ours has come in
    return;
  }
  if (error) {
    ownDocument = false;
    // Counted once, whatever its completion says.
    if (std::exchange(ownIds[id], false) && ownPending > 0) --ownPending;
    ownIds.erase(id);
    startedAs.erase(id);
    if (latestOwn == id && ownPending == 0) ownFailed();
    return;
  }
  // Every navigation of ours carries the same page: whichever comes in is it, and no earlier
  // count may let a later about:blank in.
  ownPending = 0;
  for (auto& [started, counts] : ownIds) counts = false;
  committed = id;
  ownDocument = true;
  documentUri = startedAs[id];
  spoke = false;  // a new document: it has yet to speak
  startClock();
}

void WebView::Impl::completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  // A cancelled navigation completes too, unsuccessfully, with an id of its own.
  UINT64 id = 0;
  BOOL ok = FALSE;
  if (FAILED(args->get_NavigationId(&id)) || !ownIds.contains(id)) return;
  if (FAILED(args->get_IsSuccess(&ok))) ok = FALSE;
  if (ownIds[id] && ownPending > 0) --ownPending;
  ownIds.erase(id);
  auto uri = startedAs.extract(id);
  // A runtime that raised no ContentLoading for it still brought the page in.
  if (ok && (committed == id || !committed)) {
    if (!committed && uri) documentUri = std::move(uri.mapped());
    loaded = true;
    // Its progress, unless it has spoken already. The retry is given back only by a page that
    // has spoken: a page that loads yet never speaks would be loaded again and again.
    if (!spoke) startClock();
    auto fns = onNavigated;  // a callback may register another
    for (auto& fn : fns) fn();
    return;
  }
  if (ok || committed) return;  // ours, replaced by another of ours that came in
  // The abort of one superseded by a newer one of ours is no failure.
  if (latestOwn == id && ownPending == 0) ownFailed();
}

void WebView::Impl::ownFailed() {
  ownDocument = loaded = spoke = false;
  stopClock();
  if (std::exchange(retried, true) || !page || !view) {
    post([this] { lose(loss::other); });
    return;
  }
  showPage();
}

void WebView::Impl::startClock() {
  if (tasks) SetTimer(tasks, kSilenceTimer, kSilenceMs, nullptr);  // set again: from now
}

void WebView::Impl::stopClock() {
  if (tasks) KillTimer(tasks, kSilenceTimer);
}

void WebView::Impl::silent() {
  // Neither progress nor a word for kSilenceMs: that navigation has failed, whatever the
  // runtime says of it. The next one of ours is judged afresh.
  stopClock();
  if (isLost || remaking || !view) return;
  committed.reset();
  ownFailed();
}

void WebView::Impl::ready(ICoreWebView2Controller* created) {
  controller = comPtr<ICoreWebView2Controller>::borrow(created);
  if (FAILED(controller->get_CoreWebView2(view.put())) || !view) {
    view.reset();
    creationFailed();
    return;
  }

  // Every registration is kept with the object it was made on, and undone before that object
  // goes; on a closed view the undoing may fail, which changes nothing.
  auto onView = [this](auto add, auto remove, auto handler) {
    EventRegistrationToken token{};
    if (SUCCEEDED((view.get()->*add)(handler.get(), &token)))
      registrations.push_back([v = view, remove, token] { (v.get()->*remove)(token); });
  };

  onView(&ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
         makeHandler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
             [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
               // Any other document's message is dropped unanswered, as an undecodable one is.
               if (!fromPage(args)) return S_OK;
               unresponsive = false;  // it answers again
               // Heard, whether or not the text decodes: it can be asked, and may be tried again.
               spoke = true;
               retried = false;
               stopClock();
               std::string text;
               LPWSTR s = nullptr;
               // A message that is not a string fails here and arrives as empty text.
               if (SUCCEEDED(args->TryGetWebMessageAsString(&s)) && s) text = utf8(s);
               CoTaskMemFree(s);
               if (onMessage) onMessage(text);
               return S_OK;
             }));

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
  EventRegistrationToken keyToken{};
  if (SUCCEEDED(controller->add_AcceleratorKeyPressed(key.get(), &keyToken)))
    registrations.push_back([c = controller, keyToken] { c->remove_AcceleratorKeyPressed(keyToken); });

  onView(&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
         makeHandler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
             [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
               starting(args);
               return S_OK;
             }));
  onView(&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
         makeHandler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>(
             [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
               contentLoading(args);
               return S_OK;
             }));
  onView(&ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
         makeHandler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler>(
             [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
               completed(args);
               return S_OK;
             }));

  // No window ever opens beside the installer's: a request marked handled without a new web
  // view gets a window that never loads and closes at once.
  onView(&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
         makeHandler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
             [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
               args->put_Handled(TRUE);
               return S_OK;
             }));

  onView(&ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
         makeHandler<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler>(
             [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
               args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
               return S_OK;
             }));

  onView(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
         makeHandler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
             [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
               COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
               if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) processFailed(kind);
               return S_OK;
             }));

  if (auto v4 = view.as<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
    auto download = makeHandler<ICoreWebView2DownloadStartingEventHandler,
                                IID_ICoreWebView2DownloadStartingEventHandler>(
        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
          args->put_Cancel(TRUE);
          return S_OK;
        });
    EventRegistrationToken token{};
    if (SUCCEEDED(v4->add_DownloadStarting(download.get(), &token)))
      registrations.push_back([v4, token] { v4->remove_DownloadStarting(token); });
  }

  if (std::exchange(focusWanted, false)) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::Impl::unregister() {
  auto undo = std::move(registrations);
  registrations.clear();
  for (auto& fn : undo) fn();
}

void WebView::Impl::processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The view is closed for good; the documented recovery is a new environment and controller,
    // made once this callback has returned, as Microsoft's sample does.
    crashed = true;
    forgetPage();
    if (!remaking && !isLost) {
      remaking = true;
      post([this] { remake(); });
    }
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
    // A new page process shows an error page, which is not ours: the page again, in this view,
    // where the start-up script is still registered.
    crashed = true;
    forgetPage();
    retried = false;
    if (view && page) showPage();
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    // Reported again and again while the page is busy: nothing to recover, but nobody to ask
    // either until it speaks again.
    unresponsive = true;
  }
  // The runtime makes its other processes again by itself.
}

void WebView::Impl::remake() {
  unregister();
  if (controller) controller->Close();  // best practice, even on a closed view
  controller.reset();
  view.reset();
  env.reset();
  forgetPage();
  scriptsPending = 0;
  navigationWaiting = false;
  if (std::exchange(remade, true)) {
    lose(loss::other);
    return;
  }
  remaking = true;
  if (FAILED(createEnvironment())) creationFailed();
}

void WebView::Impl::restore() {
  RECT rc{};
  if (GetClientRect(window, &rc)) controller->put_Bounds(rc);
  if (featuresOff) applyFeatures();
  if (background)
    if (auto c2 = controller.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
      c2->put_DefaultBackgroundColor(*background);
  if (zoom) controller->put_ZoomFactor(*zoom);
  for (const auto& js : scripts) {
    if (!view) return;
    applyScript(js);
  }
  if (view && page) showPage();
  if (controller && GetForegroundWindow() == window)
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::Impl::lose(loss why) {
  if (isLost) return;
  isLost = true;
  remaking = false;
  forgetPage();
  unregister();
  if (controller) controller->Close();
  controller.reset();
  view.reset();
  env.reset();
  // Told from the window's messages: the one told may open a box. A window on its way out
  // has nothing more to tell.
  post([this, why] {
    if (onLost && !going) onLost(why);
  });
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
  impl_->featuresOff = true;
  if (impl_->view) impl_->applyFeatures();
}

void WebView::Impl::applyFeatures() {
  comPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(settings.put())) || !settings) return;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  if (auto s3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  // What the page never needs: the browser's own alert boxes, objects of ours in its script,
  // remembered form entries and passwords, pinch zoom (the zoom control does not cover it) and
  // swipes back and forth. Runtimes before each interface simply lack the setting.
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  if (auto s4 = settings.as<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    s4->put_IsGeneralAutofillEnabled(FALSE);
    s4->put_IsPasswordAutosaveEnabled(FALSE);
  }
  if (auto s5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) s5->put_IsPinchZoomEnabled(FALSE);
  if (auto s6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6))
    s6->put_IsSwipeNavigationEnabled(FALSE);
  // A file or link dragged in from outside would be opened in the view; the page itself also
  // refuses drops, for runtimes before this interface.
  if (auto c4 = controller.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) c4->put_AllowExternalDrop(FALSE);
}

void WebView::setBackground(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (!impl_->controller) return;
  impl_->background = COREWEBVIEW2_COLOR{a, r, g, b};
  if (auto c2 = impl_->controller.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
    c2->put_DefaultBackgroundColor(*impl_->background);
}

void WebView::addStartupScript(std::string_view js) {
  Impl& m = *impl_;
  if (!m.view) return;
  m.scripts.push_back(utf16(js));
  m.applyScript(m.scripts.back());
}

void WebView::Impl::applyScript(const std::wstring& js) {
  auto done = makeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [this, v = view](HRESULT hr, LPCWSTR) {
        if (v.get() != view.get()) return S_OK;  // a view given up meanwhile
        // Without its start-up script the page cannot talk to us, not even to close.
        if (FAILED(hr)) {
          failed();
          return S_OK;
        }
        if (--scriptsPending == 0 && std::exchange(navigationWaiting, false) && page) navigate(*page);
        return S_OK;
      });
  ++scriptsPending;
  if (FAILED(view->AddScriptToExecuteOnDocumentCreated(js.c_str(), done.get()))) failed();
}

void WebView::navigateToString(std::string_view html) {
  Impl& m = *impl_;
  if (!m.view) return;
  m.page = utf16(html);
  m.showPage();
}

void WebView::Impl::showPage() {
  if (scriptsPending > 0)
    navigationWaiting = true;
  else
    navigate(*page);
}

void WebView::exec(std::string_view js) {
  if (impl_->view) impl_->view->ExecuteScript(utf16(js).c_str(), nullptr);
}

void WebView::onNavigationCompleted(std::function<void()> fn) {
  impl_->onNavigated.push_back(std::move(fn));
}

void WebView::zoom(double factor) noexcept {
  impl_->zoom = factor;
  if (impl_->controller) impl_->controller->put_ZoomFactor(factor);
}
