#pragma once
// Our own declarations of the WebView2 COM interfaces that the host uses (and that the test
// stand-in implements), written from the public interface documentation: every slot in its
// documented order, with the documented parameter types.
//
// Each interface checks its own layout at compile time. LV_VTABLE(first) opens the interface's
// own slots, LV_SLOT(n) precedes each method with the slot number the documentation gives it,
// and LV_VTABLE_END(length) closes with the documented vtable length. A method left out, added
// twice or moved stops the build. The counting relies on __COUNTER__ rising by one per use, so
// nothing between LV_VTABLE and LV_VTABLE_END may use it.
//
// Structs passed by value (RECT, COREWEBVIEW2_COLOR) stay by value: the compiler then applies
// the platform's rule (a 16-byte RECT goes as a pointer to a caller-made copy on x64, the 4-byte
// colour in a register). Never "simplify" them to pointers.
#include <windows.h>
#include <eventtoken.h>
#include <oaidl.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

#define LV_VTABLE(first) static constexpr int lvSlot0_ = (first) - __COUNTER__ - 1
#define LV_SLOT(n) static_assert(lvSlot0_ + __COUNTER__ == (n), "vtable slot " #n " out of place")
#define LV_VTABLE_END(length)                               \
  static constexpr int lvSlots = lvSlot0_ + __COUNTER__; \
  static_assert(lvSlots == (length), "vtable length differs from " #length)

namespace wv2 {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" as written in the documentation, so that IIDs are
// compared with their printed form rather than transcribed into bytes by hand.
consteval GUID guid(const char (&s)[37]) {
  auto hex = [&](int at, int digits) {
    unsigned long long v = 0;
    for (int i = at; i < at + digits; ++i) {
      char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : throw "not a hex digit";
      v = v << 4 | unsigned(d);
    }
    return v;
  };
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "misplaced dash";
  GUID g{};
  g.Data1 = static_cast<unsigned long>(hex(0, 8));
  g.Data2 = static_cast<unsigned short>(hex(9, 4));
  g.Data3 = static_cast<unsigned short>(hex(14, 4));
  g.Data4[0] = static_cast<unsigned char>(hex(19, 2));
  g.Data4[1] = static_cast<unsigned char>(hex(21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<unsigned char>(hex(24 + 2 * i, 2));
  return g;
}

}  // namespace wv2

// Structs and enums (all enums are 32-bit).
struct COREWEBVIEW2_COLOR {
  BYTE A, R, G, B;
};
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4);

struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  UINT32 RepeatCount;
  UINT32 ScanCode;
  BOOL IsExtendedKey;
  BOOL IsMenuKeyDown;
  BOOL WasKeyDown;
  BOOL IsKeyReleased;
};
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24);

enum COREWEBVIEW2_KEY_EVENT_KIND : std::int32_t {
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

enum COREWEBVIEW2_WEB_ERROR_STATUS : std::int32_t {
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
  COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
  COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
  COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
  COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
  COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
  COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
  COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : std::int32_t {
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

enum COREWEBVIEW2_PERMISSION_STATE : std::int32_t {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// Enums that appear only as parameter types of slots the host never calls or only passes on.
enum COREWEBVIEW2_PERMISSION_KIND : std::int32_t {};
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : std::int32_t {};
enum COREWEBVIEW2_BOUNDS_MODE : std::int32_t {};

// Interfaces that appear only as parameter types of slots the host never calls.
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2Deferral;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2RasterizationScaleChangedEventHandler;

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;

#define LV_M virtual HRESULT STDMETHODCALLTYPE
#define LV_TOKEN EventRegistrationToken

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(HRESULT errorCode, ICoreWebView2Environment* created) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(HRESULT errorCode, ICoreWebView2Controller* created) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2AcceleratorKeyPressedEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(HRESULT errorCode, LPCWSTR id) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_IsSuccess(BOOL* isSuccess) = 0;
  LV_SLOT(4); LV_M get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) = 0;
  LV_SLOT(5); LV_M get_NavigationId(UINT64* navigationId) = 0;
  LV_VTABLE_END(6);
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_Source(LPWSTR* source) = 0;
  LV_SLOT(4); LV_M get_WebMessageAsJson(LPWSTR* json) = 0;
  LV_SLOT(5); LV_M TryGetWebMessageAsString(LPWSTR* text) = 0;
  LV_VTABLE_END(6);
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) = 0;
  LV_SLOT(4); LV_M get_VirtualKey(UINT* virtualKey) = 0;
  LV_SLOT(5); LV_M get_KeyEventLParam(INT* lParam) = 0;
  LV_SLOT(6); LV_M get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) = 0;
  LV_SLOT(7); LV_M get_Handled(BOOL* handled) = 0;
  LV_SLOT(8); LV_M put_Handled(BOOL handled) = 0;
  LV_VTABLE_END(9);
};

struct ICoreWebView2EnvironmentOptions : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  LV_SLOT(4); LV_M put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  LV_SLOT(5); LV_M get_Language(LPWSTR* value) = 0;
  LV_SLOT(6); LV_M put_Language(LPCWSTR value) = 0;
  LV_SLOT(7); LV_M get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  LV_SLOT(8); LV_M put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  LV_SLOT(9); LV_M get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  LV_SLOT(10); LV_M put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
  LV_VTABLE_END(11);
};

struct ICoreWebView2Environment : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M CreateCoreWebView2Controller(HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  LV_SLOT(4); LV_M CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers, ICoreWebView2WebResourceResponse** response) = 0;
  LV_SLOT(5); LV_M get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  LV_SLOT(6); LV_M add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(7); LV_M remove_NewBrowserVersionAvailable(LV_TOKEN token) = 0;
  LV_VTABLE_END(8);
};

struct ICoreWebView2Controller : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_IsVisible(BOOL* isVisible) = 0;
  LV_SLOT(4); LV_M put_IsVisible(BOOL isVisible) = 0;
  LV_SLOT(5); LV_M get_Bounds(RECT* bounds) = 0;
  LV_SLOT(6); LV_M put_Bounds(RECT bounds) = 0;
  LV_SLOT(7); LV_M get_ZoomFactor(double* zoomFactor) = 0;
  LV_SLOT(8); LV_M put_ZoomFactor(double zoomFactor) = 0;
  LV_SLOT(9); LV_M add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(10); LV_M remove_ZoomFactorChanged(LV_TOKEN token) = 0;
  LV_SLOT(11); LV_M SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;
  LV_SLOT(12); LV_M MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  LV_SLOT(13); LV_M add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(14); LV_M remove_MoveFocusRequested(LV_TOKEN token) = 0;
  LV_SLOT(15); LV_M add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(16); LV_M remove_GotFocus(LV_TOKEN token) = 0;
  LV_SLOT(17); LV_M add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(18); LV_M remove_LostFocus(LV_TOKEN token) = 0;
  LV_SLOT(19); LV_M add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(20); LV_M remove_AcceleratorKeyPressed(LV_TOKEN token) = 0;
  LV_SLOT(21); LV_M get_ParentWindow(HWND* parentWindow) = 0;
  LV_SLOT(22); LV_M put_ParentWindow(HWND parentWindow) = 0;
  LV_SLOT(23); LV_M NotifyParentWindowPositionChanged() = 0;
  LV_SLOT(24); LV_M Close() = 0;
  LV_SLOT(25); LV_M get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
  LV_VTABLE_END(26);
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  LV_VTABLE(ICoreWebView2Controller::lvSlots);
  LV_SLOT(26); LV_M get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) = 0;
  LV_SLOT(27); LV_M put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) = 0;
  LV_VTABLE_END(28);
};

struct ICoreWebView2 : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_Settings(ICoreWebView2Settings** settings) = 0;
  LV_SLOT(4); LV_M get_Source(LPWSTR* uri) = 0;
  LV_SLOT(5); LV_M Navigate(LPCWSTR uri) = 0;
  LV_SLOT(6); LV_M NavigateToString(LPCWSTR htmlContent) = 0;
  LV_SLOT(7); LV_M add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(8); LV_M remove_NavigationStarting(LV_TOKEN token) = 0;
  LV_SLOT(9); LV_M add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(10); LV_M remove_ContentLoading(LV_TOKEN token) = 0;
  LV_SLOT(11); LV_M add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(12); LV_M remove_SourceChanged(LV_TOKEN token) = 0;
  LV_SLOT(13); LV_M add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(14); LV_M remove_HistoryChanged(LV_TOKEN token) = 0;
  LV_SLOT(15); LV_M add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(16); LV_M remove_NavigationCompleted(LV_TOKEN token) = 0;
  LV_SLOT(17); LV_M add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(18); LV_M remove_FrameNavigationStarting(LV_TOKEN token) = 0;
  LV_SLOT(19); LV_M add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(20); LV_M remove_FrameNavigationCompleted(LV_TOKEN token) = 0;
  LV_SLOT(21); LV_M add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(22); LV_M remove_ScriptDialogOpening(LV_TOKEN token) = 0;
  LV_SLOT(23); LV_M add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(24); LV_M remove_PermissionRequested(LV_TOKEN token) = 0;
  LV_SLOT(25); LV_M add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(26); LV_M remove_ProcessFailed(LV_TOKEN token) = 0;
  LV_SLOT(27); LV_M AddScriptToExecuteOnDocumentCreated(LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  LV_SLOT(28); LV_M RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  LV_SLOT(29); LV_M ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  LV_SLOT(30); LV_M CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream, ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  LV_SLOT(31); LV_M Reload() = 0;
  LV_SLOT(32); LV_M PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  LV_SLOT(33); LV_M PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  LV_SLOT(34); LV_M add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(35); LV_M remove_WebMessageReceived(LV_TOKEN token) = 0;
  LV_SLOT(36); LV_M CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  LV_SLOT(37); LV_M get_BrowserProcessId(UINT32* value) = 0;
  LV_SLOT(38); LV_M get_CanGoBack(BOOL* canGoBack) = 0;
  LV_SLOT(39); LV_M get_CanGoForward(BOOL* canGoForward) = 0;
  LV_SLOT(40); LV_M GoBack() = 0;
  LV_SLOT(41); LV_M GoForward() = 0;
  LV_SLOT(42); LV_M GetDevToolsProtocolEventReceiver(LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  LV_SLOT(43); LV_M Stop() = 0;
  LV_SLOT(44); LV_M add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(45); LV_M remove_NewWindowRequested(LV_TOKEN token) = 0;
  LV_SLOT(46); LV_M add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(47); LV_M remove_DocumentTitleChanged(LV_TOKEN token) = 0;
  LV_SLOT(48); LV_M get_DocumentTitle(LPWSTR* title) = 0;
  LV_SLOT(49); LV_M AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  LV_SLOT(50); LV_M RemoveHostObjectFromScript(LPCWSTR name) = 0;
  LV_SLOT(51); LV_M OpenDevToolsWindow() = 0;
  LV_SLOT(52); LV_M add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(53); LV_M remove_ContainsFullScreenElementChanged(LV_TOKEN token) = 0;
  LV_SLOT(54); LV_M get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  LV_SLOT(55); LV_M add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(56); LV_M remove_WebResourceRequested(LV_TOKEN token) = 0;
  LV_SLOT(57); LV_M AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  LV_SLOT(58); LV_M RemoveWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  LV_SLOT(59); LV_M add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(60); LV_M remove_WindowCloseRequested(LV_TOKEN token) = 0;
  LV_VTABLE_END(61);
};

struct ICoreWebView2Settings : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_IsScriptEnabled(BOOL* value) = 0;
  LV_SLOT(4); LV_M put_IsScriptEnabled(BOOL value) = 0;
  LV_SLOT(5); LV_M get_IsWebMessageEnabled(BOOL* value) = 0;
  LV_SLOT(6); LV_M put_IsWebMessageEnabled(BOOL value) = 0;
  LV_SLOT(7); LV_M get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
  LV_SLOT(8); LV_M put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
  LV_SLOT(9); LV_M get_IsStatusBarEnabled(BOOL* value) = 0;
  LV_SLOT(10); LV_M put_IsStatusBarEnabled(BOOL value) = 0;
  LV_SLOT(11); LV_M get_AreDevToolsEnabled(BOOL* value) = 0;
  LV_SLOT(12); LV_M put_AreDevToolsEnabled(BOOL value) = 0;
  LV_SLOT(13); LV_M get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
  LV_SLOT(14); LV_M put_AreDefaultContextMenusEnabled(BOOL value) = 0;
  LV_SLOT(15); LV_M get_AreHostObjectsAllowed(BOOL* value) = 0;
  LV_SLOT(16); LV_M put_AreHostObjectsAllowed(BOOL value) = 0;
  LV_SLOT(17); LV_M get_IsZoomControlEnabled(BOOL* value) = 0;
  LV_SLOT(18); LV_M put_IsZoomControlEnabled(BOOL value) = 0;
  LV_SLOT(19); LV_M get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
  LV_SLOT(20); LV_M put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
  LV_VTABLE_END(21);
};

// The browser's own accelerator keys are a setting of a later interface, reached by
// QueryInterface on the settings object.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  LV_VTABLE(ICoreWebView2Settings::lvSlots);
  LV_SLOT(21); LV_M get_UserAgent(LPWSTR* userAgent) = 0;
  LV_SLOT(22); LV_M put_UserAgent(LPCWSTR userAgent) = 0;
  LV_VTABLE_END(23);
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  LV_VTABLE(ICoreWebView2Settings2::lvSlots);
  LV_SLOT(23); LV_M get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
  LV_SLOT(24); LV_M put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
  LV_VTABLE_END(25);
};

// The events that keep the web view to the installer's page, and the newer controller and
// settings interfaces, each reached by QueryInterface and absent from older runtimes.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_Uri(LPWSTR* uri) = 0;
  LV_SLOT(4); LV_M get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  LV_SLOT(5); LV_M get_IsRedirected(BOOL* isRedirected) = 0;
  LV_SLOT(6); LV_M get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;
  LV_SLOT(7); LV_M get_Cancel(BOOL* cancel) = 0;
  LV_SLOT(8); LV_M put_Cancel(BOOL cancel) = 0;
  LV_SLOT(9); LV_M get_NavigationId(UINT64* navigationId) = 0;
  LV_VTABLE_END(10);
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_Uri(LPWSTR* uri) = 0;
  LV_SLOT(4); LV_M put_NewWindow(ICoreWebView2* newWindow) = 0;
  LV_SLOT(5); LV_M get_NewWindow(ICoreWebView2** newWindow) = 0;
  LV_SLOT(6); LV_M put_Handled(BOOL handled) = 0;
  LV_SLOT(7); LV_M get_Handled(BOOL* handled) = 0;
  LV_SLOT(8); LV_M get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  LV_SLOT(9); LV_M GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  LV_SLOT(10); LV_M get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;
  LV_VTABLE_END(11);
};

// Raised as a navigation's new document starts loading, before any of its content (start-up
// scripts included): the one event that tells an error page apart.
struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_IsErrorPage(BOOL* isErrorPage) = 0;
  LV_SLOT(4); LV_M get_NavigationId(UINT64* navigationId) = 0;
  LV_VTABLE_END(5);
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_Uri(LPWSTR* uri) = 0;
  LV_SLOT(4); LV_M get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;
  LV_SLOT(5); LV_M get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  LV_SLOT(6); LV_M get_State(COREWEBVIEW2_PERMISSION_STATE* state) = 0;
  LV_SLOT(7); LV_M put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
  LV_SLOT(8); LV_M GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  LV_VTABLE_END(9);
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
  LV_VTABLE_END(4);
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
  LV_VTABLE(3);
  LV_SLOT(3); LV_M get_DownloadOperation(ICoreWebView2DownloadOperation** downloadOperation) = 0;
  LV_SLOT(4); LV_M get_Cancel(BOOL* cancel) = 0;
  LV_SLOT(5); LV_M put_Cancel(BOOL cancel) = 0;
  LV_SLOT(6); LV_M get_ResultFilePath(LPWSTR* resultFilePath) = 0;
  LV_SLOT(7); LV_M put_ResultFilePath(LPCWSTR resultFilePath) = 0;
  LV_SLOT(8); LV_M get_Handled(BOOL* handled) = 0;
  LV_SLOT(9); LV_M put_Handled(BOOL handled) = 0;
  LV_SLOT(10); LV_M GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  LV_VTABLE_END(11);
};

// Downloads are an event of the fourth web view interface; the two before it only lead there.
struct ICoreWebView2_2 : ICoreWebView2 {
  LV_VTABLE(ICoreWebView2::lvSlots);
  LV_SLOT(61); LV_M add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(62); LV_M remove_WebResourceResponseReceived(LV_TOKEN token) = 0;
  LV_SLOT(63); LV_M NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
  LV_SLOT(64); LV_M add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(65); LV_M remove_DOMContentLoaded(LV_TOKEN token) = 0;
  LV_SLOT(66); LV_M get_CookieManager(ICoreWebView2CookieManager** cookieManager) = 0;
  LV_SLOT(67); LV_M get_Environment(ICoreWebView2Environment** environment) = 0;
  LV_VTABLE_END(68);
};

struct ICoreWebView2_3 : ICoreWebView2_2 {
  LV_VTABLE(ICoreWebView2_2::lvSlots);
  LV_SLOT(68); LV_M TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) = 0;
  LV_SLOT(69); LV_M Resume() = 0;
  LV_SLOT(70); LV_M get_IsSuspended(BOOL* isSuspended) = 0;
  LV_SLOT(71); LV_M SetVirtualHostNameToFolderMapping(LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) = 0;
  LV_SLOT(72); LV_M ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) = 0;
  LV_VTABLE_END(73);
};

struct ICoreWebView2_4 : ICoreWebView2_3 {
  LV_VTABLE(ICoreWebView2_3::lvSlots);
  LV_SLOT(73); LV_M add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(74); LV_M remove_FrameCreated(LV_TOKEN token) = 0;
  LV_SLOT(75); LV_M add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(76); LV_M remove_DownloadStarting(LV_TOKEN token) = 0;
  LV_VTABLE_END(77);
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  LV_VTABLE(ICoreWebView2Controller2::lvSlots);
  LV_SLOT(28); LV_M get_RasterizationScale(double* scale) = 0;
  LV_SLOT(29); LV_M put_RasterizationScale(double scale) = 0;
  LV_SLOT(30); LV_M get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
  LV_SLOT(31); LV_M put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
  LV_SLOT(32); LV_M add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* handler, LV_TOKEN* token) = 0;
  LV_SLOT(33); LV_M remove_RasterizationScaleChanged(LV_TOKEN token) = 0;
  LV_SLOT(34); LV_M get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* boundsMode) = 0;
  LV_SLOT(35); LV_M put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE boundsMode) = 0;
  LV_VTABLE_END(36);
};

// External drops (files, links dragged in from outside) need runtime 100 or later.
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  LV_VTABLE(ICoreWebView2Controller3::lvSlots);
  LV_SLOT(36); LV_M get_AllowExternalDrop(BOOL* value) = 0;
  LV_SLOT(37); LV_M put_AllowExternalDrop(BOOL value) = 0;
  LV_VTABLE_END(38);
};

struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
  LV_VTABLE(ICoreWebView2Settings3::lvSlots);
  LV_SLOT(25); LV_M get_IsPasswordAutosaveEnabled(BOOL* value) = 0;
  LV_SLOT(26); LV_M put_IsPasswordAutosaveEnabled(BOOL value) = 0;
  LV_SLOT(27); LV_M get_IsGeneralAutofillEnabled(BOOL* value) = 0;
  LV_SLOT(28); LV_M put_IsGeneralAutofillEnabled(BOOL value) = 0;
  LV_VTABLE_END(29);
};

struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
  LV_VTABLE(ICoreWebView2Settings4::lvSlots);
  LV_SLOT(29); LV_M get_IsPinchZoomEnabled(BOOL* value) = 0;
  LV_SLOT(30); LV_M put_IsPinchZoomEnabled(BOOL value) = 0;
  LV_VTABLE_END(31);
};

struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
  LV_VTABLE(ICoreWebView2Settings5::lvSlots);
  LV_SLOT(31); LV_M get_IsSwipeNavigationEnabled(BOOL* value) = 0;
  LV_SLOT(32); LV_M put_IsSwipeNavigationEnabled(BOOL value) = 0;
  LV_VTABLE_END(33);
};

#undef LV_M
#undef LV_TOKEN
#undef LV_VTABLE
#undef LV_SLOT
#undef LV_VTABLE_END

inline constexpr IID IID_ICoreWebView2Environment = wv2::guid("B96D755E-0319-4E92-A296-23436F46A1FC");
inline constexpr IID IID_ICoreWebView2Controller = wv2::guid("4D00C0D1-9434-4EB6-8078-8697A560334F");
inline constexpr IID IID_ICoreWebView2Controller2 = wv2::guid("C979903E-D4CA-4228-92EB-47EE3FA96EAB");
inline constexpr IID IID_ICoreWebView2 = wv2::guid("76ECEACB-0462-4D94-AC83-423A6793775E");
inline constexpr IID IID_ICoreWebView2Settings = wv2::guid("E562E4F0-D7FA-43AC-8D71-C05150499F00");
inline constexpr IID IID_ICoreWebView2Settings2 = wv2::guid("EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A");
inline constexpr IID IID_ICoreWebView2Settings3 = wv2::guid("FDB5AB74-AF33-4854-84F0-0A631DEB5EBA");
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventArgs = wv2::guid("0F99A40C-E962-4207-9E92-E3D542EFF849");
inline constexpr IID IID_ICoreWebView2AcceleratorKeyPressedEventArgs = wv2::guid("9F760F8A-FB79-42BE-9990-7B56900FA9C7");
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = wv2::guid("4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D");
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = wv2::guid("6C4819F3-C9B7-4260-8127-C9F5BDE7F68C");
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventHandler = wv2::guid("57213F19-00E6-49FA-8E07-898EA01ECBD2");
inline constexpr IID IID_ICoreWebView2AcceleratorKeyPressedEventHandler = wv2::guid("B29C7E28-FA79-41A8-8E44-65811C76DCB2");
inline constexpr IID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = wv2::guid("B99369F3-9B11-47B5-BC6F-8E7895FCEA17");
inline constexpr IID IID_ICoreWebView2ExecuteScriptCompletedHandler = wv2::guid("49511172-CC67-4BCA-9923-137112F4C4CC");
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventHandler = wv2::guid("D33A35BF-1C49-4F98-93AB-006E0533FE1C");
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventArgs = wv2::guid("30D68B7D-20D9-4752-A9CA-EC8448FBB5C1");
inline constexpr IID IID_ICoreWebView2EnvironmentOptions = wv2::guid("2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5");
inline constexpr IID IID_ICoreWebView2NavigationStartingEventHandler = wv2::guid("9ADBE429-F36D-432B-9DDC-F8881FBD76E3");
inline constexpr IID IID_ICoreWebView2NavigationStartingEventArgs = wv2::guid("5B495469-E119-438A-9B18-7604F25F2E49");
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventHandler = wv2::guid("D4C185FE-C81C-4989-97AF-2D3FA7AB5651");
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventArgs = wv2::guid("34ACB11C-FC37-4418-9132-F9C21D1EAFB9");
inline constexpr IID IID_ICoreWebView2ProcessFailedEventHandler = wv2::guid("79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1");
inline constexpr IID IID_ICoreWebView2ProcessFailedEventArgs = wv2::guid("8155A9A4-1474-4A86-8CAE-151B0FA6B8CA");
inline constexpr IID IID_ICoreWebView2PermissionRequestedEventHandler = wv2::guid("15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD");
inline constexpr IID IID_ICoreWebView2PermissionRequestedEventArgs = wv2::guid("973AE2EF-FF18-4894-8FB2-3C758F046810");
inline constexpr IID IID_ICoreWebView2DownloadStartingEventHandler = wv2::guid("EFEDC989-C396-41CA-83F7-07F845A55724");
inline constexpr IID IID_ICoreWebView2DownloadStartingEventArgs = wv2::guid("E99BBE21-43E9-4544-A732-282764EAFA60");
inline constexpr IID IID_ICoreWebView2_2 = wv2::guid("9E8F0CF8-E670-4B5E-B2BC-73E061E3184C");
inline constexpr IID IID_ICoreWebView2_3 = wv2::guid("A0D6DF20-3B92-416D-AA0C-437A9C727857");
inline constexpr IID IID_ICoreWebView2_4 = wv2::guid("20D02D59-6DF2-42DC-BD06-F98A694B1302");
inline constexpr IID IID_ICoreWebView2Controller3 = wv2::guid("F9614724-5D2B-41DC-AEF7-73D62B51543B");
inline constexpr IID IID_ICoreWebView2Controller4 = wv2::guid("97D418D5-A426-4E49-A151-E1A10F327D9E");
inline constexpr IID IID_ICoreWebView2Settings4 = wv2::guid("CB56846C-4168-4D53-B04F-03B6D6796FF2");
inline constexpr IID IID_ICoreWebView2Settings5 = wv2::guid("183E7052-1D03-43A0-AB99-98E043B66B39");
inline constexpr IID IID_ICoreWebView2Settings6 = wv2::guid("11CB3ACD-9BC8-43B8-83BF-F40753714F87");
inline constexpr IID IID_ICoreWebView2ContentLoadingEventHandler = wv2::guid("364471E7-F2BE-4910-BDBA-D72077D51C4B");
inline constexpr IID IID_ICoreWebView2ContentLoadingEventArgs = wv2::guid("0C8A1275-9B6B-4901-87AD-70DF25BAFA6E");

// The export of the runtime's client library (EmbeddedBrowserWebView.dll) that creates an
// environment. Undocumented; the shape is the one every open loader uses: a flag that is
// always 1, the runtime kind (installed = 0), the user-data folder, the options object or
// null, and the completion handler.
enum class runtimeKind : std::int32_t { installed = 0, fixedVersion = 1 };
using CreateWebViewEnvironmentWithOptionsInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    BOOL flag, runtimeKind kind, LPCWSTR userDataFolder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
