// The web view host against the stand-in runtime (tests/standin/webview), under Wine: how the installed runtime is
// found, the layout of the interfaces the host calls, and every host operation as the runtime
// sees it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "setup/host/app.h"
#include "setup/host/webview.h"
#include "setup/host/webview2.h"
#include "setup/host/window.h"
#include "setup/win/fs.h"
#include "setup/win/ui.h"
#include "tests/standin/webview/install.h"

namespace {

// GCC (Itanium C++ ABI, which MinGW uses) encodes a pointer to a virtual member function as
// one plus the byte offset of its vtable entry: a layout check independent of the declarations.
template <class M>
std::ptrdiff_t slotOf(M m) {
  struct {
    std::ptrdiff_t ptr, adj;
  } r;
  static_assert(sizeof(m) == sizeof(r));
  std::memcpy(&r, &m, sizeof r);
  if ((r.ptr & 1) == 0) return -1;  // not virtual
  return (r.ptr - 1) / std::ptrdiff_t(sizeof(void*));
}

TEST(WebView2Layout, EverySlotTheHostCallsIsWhereTheDocumentationPutsIt) {
  struct {
    const char* name;
    std::ptrdiff_t got, want;
  } cases[] = {
      {"Environment::CreateCoreWebView2Controller", slotOf(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
      {"Controller::put_Bounds", slotOf(&ICoreWebView2Controller::put_Bounds), 6},
      {"Controller::put_ZoomFactor", slotOf(&ICoreWebView2Controller::put_ZoomFactor), 8},
      {"Controller::MoveFocus", slotOf(&ICoreWebView2Controller::MoveFocus), 12},
      {"Controller::add_AcceleratorKeyPressed", slotOf(&ICoreWebView2Controller::add_AcceleratorKeyPressed), 19},
      {"Controller::NotifyParentWindowPositionChanged", slotOf(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
      {"Controller::Close", slotOf(&ICoreWebView2Controller::Close), 24},
      {"Controller::get_CoreWebView2", slotOf(&ICoreWebView2Controller::get_CoreWebView2), 25},
      {"Controller2::put_DefaultBackgroundColor", slotOf(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},
      {"WebView::get_Settings", slotOf(&ICoreWebView2::get_Settings), 3},
      {"WebView::NavigateToString", slotOf(&ICoreWebView2::NavigateToString), 6},
      {"WebView::add_NavigationCompleted", slotOf(&ICoreWebView2::add_NavigationCompleted), 15},
      {"WebView::AddScriptToExecuteOnDocumentCreated", slotOf(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated), 27},
      {"WebView::ExecuteScript", slotOf(&ICoreWebView2::ExecuteScript), 29},
      {"WebView::add_WebMessageReceived", slotOf(&ICoreWebView2::add_WebMessageReceived), 34},
      {"Settings::put_IsStatusBarEnabled", slotOf(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
      {"Settings::put_AreDevToolsEnabled", slotOf(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
      {"Settings::put_AreDefaultContextMenusEnabled", slotOf(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
      {"Settings::put_IsZoomControlEnabled", slotOf(&ICoreWebView2Settings::put_IsZoomControlEnabled), 18},
      {"Settings3::put_AreBrowserAcceleratorKeysEnabled", slotOf(&ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled), 24},
      {"MessageArgs::TryGetWebMessageAsString", slotOf(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
      {"KeyArgs::get_KeyEventKind", slotOf(&ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind), 3},
      {"KeyArgs::get_VirtualKey", slotOf(&ICoreWebView2AcceleratorKeyPressedEventArgs::get_VirtualKey), 4},
      {"KeyArgs::put_Handled", slotOf(&ICoreWebView2AcceleratorKeyPressedEventArgs::put_Handled), 8},
      {"EnvironmentCompleted::Invoke", slotOf(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
      {"ControllerCompleted::Invoke", slotOf(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
      {"WebMessageReceived::Invoke", slotOf(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
      {"AcceleratorKeyPressed::Invoke", slotOf(&ICoreWebView2AcceleratorKeyPressedEventHandler::Invoke), 3},
      {"AddScriptCompleted::Invoke", slotOf(&ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke), 3},
      {"NavigationCompleted::Invoke", slotOf(&ICoreWebView2NavigationCompletedEventHandler::Invoke), 3},
      {"WebView::add_NavigationStarting", slotOf(&ICoreWebView2::add_NavigationStarting), 7},
      {"WebView::add_PermissionRequested", slotOf(&ICoreWebView2::add_PermissionRequested), 23},
      {"WebView::add_ProcessFailed", slotOf(&ICoreWebView2::add_ProcessFailed), 25},
      {"WebView::add_NewWindowRequested", slotOf(&ICoreWebView2::add_NewWindowRequested), 44},
      {"WebView4::add_DownloadStarting", slotOf(&ICoreWebView2_4::add_DownloadStarting), 75},
      {"Controller4::put_AllowExternalDrop", slotOf(&ICoreWebView2Controller4::put_AllowExternalDrop), 37},
      {"Settings::put_AreDefaultScriptDialogsEnabled", slotOf(&ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled), 8},
      {"Settings::put_AreHostObjectsAllowed", slotOf(&ICoreWebView2Settings::put_AreHostObjectsAllowed), 16},
      {"Settings4::put_IsPasswordAutosaveEnabled", slotOf(&ICoreWebView2Settings4::put_IsPasswordAutosaveEnabled), 26},
      {"Settings4::put_IsGeneralAutofillEnabled", slotOf(&ICoreWebView2Settings4::put_IsGeneralAutofillEnabled), 28},
      {"Settings5::put_IsPinchZoomEnabled", slotOf(&ICoreWebView2Settings5::put_IsPinchZoomEnabled), 30},
      {"Settings6::put_IsSwipeNavigationEnabled", slotOf(&ICoreWebView2Settings6::put_IsSwipeNavigationEnabled), 32},
      {"MessageArgs::get_Source", slotOf(&ICoreWebView2WebMessageReceivedEventArgs::get_Source), 3},
      {"NavigationCompletedArgs::get_IsSuccess", slotOf(&ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess), 3},
      {"NavigationCompletedArgs::get_NavigationId", slotOf(&ICoreWebView2NavigationCompletedEventArgs::get_NavigationId), 5},
      {"NavigationStarting::Invoke", slotOf(&ICoreWebView2NavigationStartingEventHandler::Invoke), 3},
      {"NavigationStartingArgs::get_IsUserInitiated", slotOf(&ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated), 4},
      {"NavigationStartingArgs::put_Cancel", slotOf(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
      {"NavigationStartingArgs::get_NavigationId", slotOf(&ICoreWebView2NavigationStartingEventArgs::get_NavigationId), 9},
      {"NewWindowRequested::Invoke", slotOf(&ICoreWebView2NewWindowRequestedEventHandler::Invoke), 3},
      {"NewWindowRequestedArgs::put_Handled", slotOf(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6},
      {"ProcessFailed::Invoke", slotOf(&ICoreWebView2ProcessFailedEventHandler::Invoke), 3},
      {"ProcessFailedArgs::get_ProcessFailedKind", slotOf(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind), 3},
      {"PermissionRequested::Invoke", slotOf(&ICoreWebView2PermissionRequestedEventHandler::Invoke), 3},
      {"PermissionRequestedArgs::put_State", slotOf(&ICoreWebView2PermissionRequestedEventArgs::put_State), 7},
      {"DownloadStarting::Invoke", slotOf(&ICoreWebView2DownloadStartingEventHandler::Invoke), 3},
      {"DownloadStartingArgs::put_Cancel", slotOf(&ICoreWebView2DownloadStartingEventArgs::put_Cancel), 5},
      {"WebView::add_ContentLoading", slotOf(&ICoreWebView2::add_ContentLoading), 9},
      {"WebView::remove_ContentLoading", slotOf(&ICoreWebView2::remove_ContentLoading), 10},
      {"WebView::remove_NavigationStarting", slotOf(&ICoreWebView2::remove_NavigationStarting), 8},
      {"WebView::remove_NavigationCompleted", slotOf(&ICoreWebView2::remove_NavigationCompleted), 16},
      {"WebView::remove_PermissionRequested", slotOf(&ICoreWebView2::remove_PermissionRequested), 24},
      {"WebView::remove_ProcessFailed", slotOf(&ICoreWebView2::remove_ProcessFailed), 26},
      {"WebView::remove_WebMessageReceived", slotOf(&ICoreWebView2::remove_WebMessageReceived), 35},
      {"WebView::remove_NewWindowRequested", slotOf(&ICoreWebView2::remove_NewWindowRequested), 45},
      {"WebView4::remove_DownloadStarting", slotOf(&ICoreWebView2_4::remove_DownloadStarting), 76},
      {"Controller::remove_AcceleratorKeyPressed", slotOf(&ICoreWebView2Controller::remove_AcceleratorKeyPressed), 20},
      {"NavigationStartingArgs::get_Uri", slotOf(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
      {"ContentLoading::Invoke", slotOf(&ICoreWebView2ContentLoadingEventHandler::Invoke), 3},
      {"ContentLoadingArgs::get_IsErrorPage", slotOf(&ICoreWebView2ContentLoadingEventArgs::get_IsErrorPage), 3},
      {"ContentLoadingArgs::get_NavigationId", slotOf(&ICoreWebView2ContentLoadingEventArgs::get_NavigationId), 4},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The runtime is built with Microsoft's compiler; what it expects is written here as plain C
// functions of the lowered x64 convention: a 16-byte RECT arrives as a pointer to a copy, the
// 4-byte colour as one 32-bit integer with A in the low byte.
RECT gotBounds;
std::uint32_t gotColor;
HRESULT STDMETHODCALLTYPE loweredPutBounds(void*, const RECT* r) {
  gotBounds = *r;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE loweredPutColor(void*, std::uint32_t argb) {
  gotColor = argb;
  return S_OK;
}
double gotZoom;
HRESULT STDMETHODCALLTYPE loweredPutZoom(void*, double z) {  // in the second floating-point register
  gotZoom = z;
  return S_OK;
}

TEST(WebView2Layout, StructsPassedByValueTravelAsTheRuntimeExpects) {
  void* vtable[28] = {};
  vtable[6] = reinterpret_cast<void*>(&loweredPutBounds);
  vtable[27] = reinterpret_cast<void*>(&loweredPutColor);
  vtable[8] = reinterpret_cast<void*>(&loweredPutZoom);
  void** object[1] = {vtable};  // an object is its vtable pointer, as COM lays it out
  void* raw = object;
  asm volatile("" : "+r"(raw) : : "memory");  // hide from the optimiser what raw points at
  auto* c = static_cast<ICoreWebView2Controller2*>(raw);
  EXPECT_EQ(c->put_Bounds(RECT{-5, 7, 940, 610}), S_OK);
  EXPECT_EQ(gotBounds.left, -5);
  EXPECT_EQ(gotBounds.top, 7);
  EXPECT_EQ(gotBounds.right, 940);
  EXPECT_EQ(gotBounds.bottom, 610);
  EXPECT_EQ(c->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 11, 11, 16}), S_OK);
  EXPECT_EQ(gotColor, 0x100B0BFFu);
  EXPECT_EQ(c->put_ZoomFactor(0.6875), S_OK);
  EXPECT_EQ(gotZoom, 0.6875);
}

TEST(WebView2Layout, InterfaceIdsReadBackAsDocumented) {
  struct {
    const IID& iid;
    const wchar_t* text;
  } cases[] = {
      {IID_ICoreWebView2Environment, L"{B96D755E-0319-4E92-A296-23436F46A1FC}"},
      {IID_ICoreWebView2Controller, L"{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
      {IID_ICoreWebView2Controller2, L"{C979903E-D4CA-4228-92EB-47EE3FA96EAB}"},
      {IID_ICoreWebView2, L"{76ECEACB-0462-4D94-AC83-423A6793775E}"},
      {IID_ICoreWebView2Settings, L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
      {IID_ICoreWebView2Settings3, L"{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}"},
      {IID_ICoreWebView2WebMessageReceivedEventArgs, L"{0F99A40C-E962-4207-9E92-E3D542EFF849}"},
      {IID_ICoreWebView2AcceleratorKeyPressedEventArgs, L"{9F760F8A-FB79-42BE-9990-7B56900FA9C7}"},
      {IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
      {IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
      {IID_ICoreWebView2WebMessageReceivedEventHandler, L"{57213F19-00E6-49FA-8E07-898EA01ECBD2}"},
      {IID_ICoreWebView2AcceleratorKeyPressedEventHandler, L"{B29C7E28-FA79-41A8-8E44-65811C76DCB2}"},
      {IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, L"{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
      {IID_ICoreWebView2NavigationCompletedEventHandler, L"{D33A35BF-1C49-4F98-93AB-006E0533FE1C}"},
      {IID_ICoreWebView2NavigationStartingEventHandler, L"{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
      {IID_ICoreWebView2NewWindowRequestedEventHandler, L"{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
      {IID_ICoreWebView2ProcessFailedEventHandler, L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}"},
      {IID_ICoreWebView2PermissionRequestedEventHandler, L"{15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}"},
      {IID_ICoreWebView2DownloadStartingEventHandler, L"{EFEDC989-C396-41CA-83F7-07F845A55724}"},
      {IID_ICoreWebView2_4, L"{20D02D59-6DF2-42DC-BD06-F98A694B1302}"},
      {IID_ICoreWebView2Controller4, L"{97D418D5-A426-4E49-A151-E1A10F327D9E}"},
      {IID_ICoreWebView2Settings4, L"{CB56846C-4168-4D53-B04F-03B6D6796FF2}"},
      {IID_ICoreWebView2Settings5, L"{183E7052-1D03-43A0-AB99-98E043B66B39}"},
      {IID_ICoreWebView2Settings6, L"{11CB3ACD-9BC8-43B8-83BF-F40753714F87}"},
      {IID_ICoreWebView2ContentLoadingEventHandler, L"{364471E7-F2BE-4910-BDBA-D72077D51C4B}"},
      {IID_ICoreWebView2ContentLoadingEventArgs, L"{0C8A1275-9B6B-4901-87AD-70DF25BAFA6E}"},
  };
  for (auto& c : cases) {
    wchar_t buf[40];
    ASSERT_EQ(StringFromGUID2(c.iid, buf, 40), 39);
    EXPECT_STREQ(buf, c.text);
  }
}

std::wstring tempFile(const wchar_t* name) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  std::wstring path = std::wstring(tmp, n) + name;
  DeleteFileW(path.c_str());
  return path;
}

std::vector<std::string> readLog(const std::wstring& path) {
  std::vector<std::string> lines;
  auto all = win::readFile(win::narrow(path));  // shares writing: the stand-in may still append
  if (!all) return lines;
  std::istringstream in(*all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void writeFile(const std::wstring& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, text.data(), DWORD(text.size()), &put, nullptr);
  CloseHandle(f);
}

bool closeAsked = false;
// The host under test, if any: whether its page could be asked, at each WM_CLOSE.
WebView* closing = nullptr;
std::vector<bool> shownAtClose;
LRESULT CALLBACK testWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    closeAsked = true;
    if (closing) shownAtClose.push_back(closing->pageShown());
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Pumps the thread's messages until done() holds; false after a generous time-out.
bool pumpUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

class WebViewHost : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    standin::uninstall();
    static const bool registered = [] {
      WNDCLASSEXW wc{sizeof wc};
      wc.lpfnWndProc = testWndProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"LvWebViewTest";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    window = CreateWindowExW(0, L"LvWebViewTest", L"test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    closeAsked = false;
    shownAtClose.clear();
  }
  void TearDown() override {
    standin::uninstall();
    SetEnvironmentVariableW(L"LV_STANDIN_SCRIPT", nullptr);
    SetEnvironmentVariableW(L"LV_STANDIN_LOG", nullptr);
    SetEnvironmentVariableW(L"LV_STANDIN_FAIL", nullptr);
    SetEnvironmentVariableW(L"LV_STANDIN_OLD", nullptr);
    SetEnvironmentVariableW(L"LV_STANDIN_PLAY", nullptr);
    closing = nullptr;
    DestroyWindow(window);
    CoUninitialize();
  }
  HWND window = nullptr;
};



TEST_F(WebViewHost, TheRuntimeMicrosoftsLoaderTakesIsTheOneThatRuns) {
  using standin::scope;
  struct install {
    scope where;
    const wchar_t* version;
    enum { files, noLibrary, trailingSeparator, policyOnly } how = files;
  };
  struct {
    const char* name;
    std::vector<install> installs;
    int want;  // the install whose library runs, -1 for none (attach fails at once)
  } cases[] = {
      {"per user", {{scope::perUser, L"120.0.2210.101"}}, 0},
      {"machine-wide", {{scope::machine, L"120.0.2210.102"}}, 0},
      // Both: the loader takes the machine-wide one, even when the per-user one is newer.
      {"both", {{scope::perUser, L"121.0.2277.83"}, {scope::machine, L"120.0.2210.103"}}, 1},
      {"a folder without the client library is skipped",
       {{scope::machine, L"120.0.2210.104", install::noLibrary}, {scope::perUser, L"120.0.2210.105"}}, 1},
      {"only a folder without the client library", {{scope::perUser, L"120.0.2210.106", install::noLibrary}}, -1},
      {"a registration ending in a separator is refused",
       {{scope::perUser, L"120.0.2210.107", install::trailingSeparator}}, -1},
      // A machine policy names the browser folder for every program ("*"); the loader reads the
      // version of a runtime found so from its client library's version resource.
      {"a folder named by machine policy", {{scope::machine, L"120.0.2210.108", install::policyOnly}}, 0},
  };
  const wchar_t* policy = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
  std::wstring modules = tempFile(L"lv-webview-modules.txt");
  SetEnvironmentVariableW(L"LV_STANDIN_MODULE_LOG", modules.c_str());
  for (auto& c : cases) {
    standin::uninstall();
    DeleteFileW(modules.c_str());
    std::vector<std::wstring> dlls;
    for (auto& i : c.installs) {
      std::wstring dll = standin::install(i.where, i.version);
      ASSERT_FALSE(dll.empty()) << c.name;
      const std::wstring folder = standin::runtimeFolder(i.where, i.version);
      if (i.how == install::noLibrary) {
        const std::wstring empty = folder + L"-empty";
        CreateDirectoryW(empty.c_str(), nullptr);
        ASSERT_TRUE(standin::registerRuntime(i.where, standin::kStable, empty)) << c.name;
      } else if (i.how == install::trailingSeparator) {
        ASSERT_TRUE(standin::registerRuntime(i.where, standin::kStable, folder + L"\\")) << c.name;
      } else if (i.how == install::policyOnly) {
        standin::uninstall();
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, policy, L"*", REG_SZ, folder.c_str(),
                                  DWORD((folder.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
      }
      dlls.push_back(dll);
    }
    EXPECT_EXIT(
        {
          WebView view(L"C:\\lv-data", nullptr, nullptr);
          ExitProcess(view.attach(window) ? 7 : 5);
        },
        ::testing::ExitedWithCode(c.want < 0 ? 5 : 7), "")
        << c.name;
    std::vector<std::string> want;
    if (c.want >= 0) want = {win::narrow(dlls[std::size_t(c.want)])};
    EXPECT_EQ(readLog(modules), want) << c.name;
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, policy, L"*");
  }
  SetEnvironmentVariableW(L"LV_STANDIN_MODULE_LOG", nullptr);
}

TEST_F(WebViewHost, WithoutARuntimeAttachFailsAtOnce) {
  bool called = false;
  WebView view(L"C:\\unused", [&](const std::string&) { called = true; }, [&](unsigned) { return called = true; });
  // At once: the thread's messages were not pumped, so one posted before is still there.
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
  EXPECT_FALSE(view.attach(window));
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_FALSE(view.hasController());
  view.fit();  // no controller: nothing happens
  view.exec("x()");
  EXPECT_FALSE(called);
  EXPECT_TRUE(IsWindow(window));
}

// Every browser feature the host turns off, in its order, as the stand-in logs them.
const std::vector<std::string> featuresOff = {
    "setting AreDefaultContextMenusEnabled 0", "setting AreDevToolsEnabled 0",
    "setting IsStatusBarEnabled 0",            "setting IsZoomControlEnabled 0",
    "setting AreBrowserAcceleratorKeysEnabled 0", "setting AreDefaultScriptDialogsEnabled 0",
    "setting AreHostObjectsAllowed 0",         "setting IsGeneralAutofillEnabled 0",
    "setting IsPasswordAutosaveEnabled 0",     "setting IsPinchZoomEnabled 0",
    "setting IsSwipeNavigationEnabled 0",      "setting AllowExternalDrop 0",
};

TEST_F(WebViewHost, EveryOperationReachesTheInstalledRuntime) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.91").empty());
  std::wstring log = tempFile(L"lv-webview-log.txt"), script = tempFile(L"lv-webview-script.txt");
  // A string message with non-ASCII text, one that is not a string, a reply to wait for, an
  // accelerator that the host swallows, one that it lets through, and the close request.
  writeFile(script,
            "{\"id\":1,\"method\":\"info\",\"params\":[\"\xC3\xA9t\xC3\xA9\"]}\n"
            "#json {\"id\":2}\r\n"
            "\n"
            "#wait __lvReply(1,\n"
            "#key 116\n"
            "#key 65\n"
            "#syskey 121\n"
            "#keyup 116\n"
            "#syskeyup 121\n"
            "#close\n");
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", log.c_str());
  SetEnvironmentVariableW(L"LV_STANDIN_SCRIPT", script.c_str());

  std::vector<std::string> messages;
  std::vector<unsigned> keys;
  DWORD uiThread = GetCurrentThreadId();
  WebView* self = nullptr;
  std::wstring userData = tempFile(L"lv-webview-data\\LumaveraSetup.WebView2");
  WebView view(
      userData,
      [&](const std::string& text) {
        EXPECT_EQ(GetCurrentThreadId(), uiThread);
        messages.push_back(text);
        if (text.starts_with("{\"id\":1,")) self->exec("window.__lvReply(1,true,null)");
      },
      [&](unsigned vk) {
        EXPECT_EQ(GetCurrentThreadId(), uiThread);
        keys.push_back(vk);
        return vk == 116 || vk == 121;
      });
  self = &view;
  int navigations = 0;
  view.onNavigationCompleted([&] {
    ++navigations;
    view.exec("window.__show=1");
  });
  view.focus();  // before the controller exists: done once it does
  ASSERT_TRUE(view.attach(window));
  EXPECT_TRUE(view.hasController());
  view.fit();
  view.notifyMoved();
  view.disableBrowserFeatures();
  view.setBackground(255, 11, 11, 16);
  view.zoom(0.75);
  view.addStartupScript("(function(){\n})();");
  view.navigateToString("<p>\\ page</p>");
  ASSERT_TRUE(pumpUntil([] { return closeAsked; }));

  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"{\"id\":1,\"method\":\"info\",\"params\":[\"\xC3\xA9t\xC3\xA9\"]}", ""}));
  // Only key-downs reach the filter; releases are never marked handled.
  EXPECT_EQ(keys, (std::vector<unsigned>{116, 65, 121}));
  EXPECT_TRUE(GetFileAttributesW(userData.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  std::string escapedData;
  for (wchar_t c : userData) escapedData += c == L'\\' ? std::string("\\\\") : std::string(1, char(c));
  RECT rc;
  GetClientRect(window, &rc);
  std::string bounds = "bounds 0 0 " + std::to_string(rc.right) + " " + std::to_string(rc.bottom);
  std::vector<std::string> want = {"environment " + escapedData, "focus 0", bounds, "moved"};
  want.insert(want.end(), featuresOff.begin(), featuresOff.end());
  for (const char* line : {"background 255 11 11 16", "zoom 0.75", "script (function(){\\n})();", "navigate <p>\\\\ page</p>",
                           "eval window.__show=1", "eval window.__lvReply(1,true,null)", "key 116 handled",
                           "key 65 unhandled", "syskey 121 handled", "keyup 116 unhandled", "syskeyup 121 unhandled"})
    want.push_back(line);
  EXPECT_EQ(readLog(log), want);
}

// The host set up as the installer sets it up, against the stand-in playing actions: what the
// runtime saw (its log), the messages the host let through, and how often its own page loaded.
struct played {
  std::vector<std::string> log;
  std::vector<std::string> messages;
  int loads = 0;
  int lost = 0;  // calls of the lost callback
  std::optional<WebView::loss> why;
  bool lostInCallback = false;  // the lost callback ran before the runtime's callback returned
  std::vector<bool> shown;      // pageShown() at each WM_CLOSE
};

// closes: the number of WM_CLOSE to wait for. A lost view closes the window itself, as the
// installer's would be closed by its user.
played play(HWND window, const std::string& name, const std::string& actions, bool untilClosed = true,
            std::size_t closes = 1) {
  played out;
  std::wstring wname(name.begin(), name.end());
  std::wstring log = tempFile((L"lv-webview-" + wname + L".txt").c_str());
  std::wstring script = tempFile((L"lv-webview-" + wname + L"-script.txt").c_str());
  writeFile(script, actions);
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", log.c_str());
  SetEnvironmentVariableW(L"LV_STANDIN_SCRIPT", script.c_str());
  {
  WebView* self = nullptr;
  WebView view(
      L"C:\\lv-data",
      [&](const std::string& text) {
        out.messages.push_back(text);
        // Answers a request the way the router does, so that the actions can wait for it.
        if (text.starts_with("{\"id\":"))
          self->exec("window.__lvReply(" + text.substr(6, text.find(',') - 6) + ",true,null)");
      },
      [](unsigned) { return false; });
  self = &view;
  closing = &view;
  view.onNavigationCompleted([&] {
    ++out.loads;
    view.exec("window.__show=1");
  });
  view.onLost([&](WebView::loss why) {
    ++out.lost;
    out.why = why;
    // The stand-in writes this line once each failing call's handler has returned.
    auto now = readLog(log);
    out.lostInCallback = std::count(now.begin(), now.end(), "returned environment-failed") <
                         std::count(now.begin(), now.end(), "environment-failed");
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_TRUE(view.attach(window));
  view.fit();
  view.disableBrowserFeatures();
  view.setBackground(255, 11, 11, 16);
  view.addStartupScript("bridge()");
  view.navigateToString("<p>page</p>");
  EXPECT_TRUE(pumpUntil([&] { return shownAtClose.size() >= closes; })) << name;
  if (!untilClosed) {
    view.exec("after()");  // a lost view takes calls and does nothing
    view.fit();
    view.navigateToString("<p>again</p>");
  }
  out.log = readLog(log);
  out.shown = shownAtClose;
  closing = nullptr;
  }
  // Gone, the host has undone every registration before closing its controller.
  auto end = readLog(log);
  end.erase(end.begin(), end.begin() + std::ptrdiff_t(std::min(end.size(), out.log.size())));
  EXPECT_EQ(end, out.lost ? std::vector<std::string>{} : std::vector<std::string>{"close"}) << name;
  return out;
}

// The lines of log after the first that equals from (all of them when from is empty).
std::vector<std::string> after(const std::vector<std::string>& log, const std::string& from) {
  auto it = from.empty() ? log.begin() : std::find(log.begin(), log.end(), from);
  return it == log.end() ? std::vector<std::string>{} : std::vector<std::string>(from.empty() ? it : it + 1, log.end());
}


TEST_F(WebViewHost, NothingButThePageIsEverShownOrHeard) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.96").empty());
  auto p = play(window, "sealed",
                "#wait window.__show=1\n"
                "#navigate https://example.com/\n"
                "#seen cancelled https://example.com/\n"
                "#from https://example.com/ {\"id\":1,\"method\":\"install\",\"params\":[]}\n"
                "#from about:blank#x {\"id\":2,\"method\":\"info\",\"params\":[]}\n"
                "#newwindow https://example.com/popup\n"
                "#drop C:\\Films\n"
                "#permission 2\n"
                "#download https://example.com/a.zip\n"
                "#seen download\n"
                "{\"id\":3,\"method\":\"info\",\"params\":[]}\n"
                "#wait __lvReply(3,\n"
                "#close\n");
  // Only the page's own request is heard, and only its own navigation loaded.
  EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":3,\"method\":\"info\",\"params\":[]}"}));
  EXPECT_EQ(p.loads, 1);
  EXPECT_EQ(after(p.log, "eval window.__show=1"), (std::vector<std::string>{
                                                      "cancelled https://example.com/",
                                                      "newwindow https://example.com/popup handled",
                                                      "drop C:\\\\Films refused",
                                                      "permission 2 deny",
                                                      "download https://example.com/a.zip cancelled",
                                                      "eval window.__lvReply(3,true,null)",
                                                  }));
}

TEST_F(WebViewHost, ARendererCrashShowsThePageAgainInTheSameView) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.97").empty());
  auto p = play(window, "renderer",
                "#wait window.__show=1\n"
                "#crash renderer\n"
                "#wait window.__show=1\n"
                "{\"id\":2,\"method\":\"info\",\"params\":[]}\n"
                "#wait __lvReply(2,\n"
                "#close\n");
  EXPECT_EQ(p.loads, 2);
  EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":2,\"method\":\"info\",\"params\":[]}"}));
  EXPECT_EQ(after(p.log, "crash renderer"),
            (std::vector<std::string>{"navigate <p>page</p>", "error-page", "eval window.__show=1",
                                      "eval window.__lvReply(2,true,null)"}));
  EXPECT_EQ(p.lost, 0);
}

TEST_F(WebViewHost, ABrowserCrashMakesTheViewAgainWithAllItWasGiven) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.98").empty());
  auto p = play(window, "browser",
                "#wait window.__show=1\n"
                "#crash browser\n"
                "#wait window.__show=1\n"
                "{\"id\":1,\"method\":\"info\",\"params\":[]}\n"
                "#wait __lvReply(1,\n"
                "#close\n");
  EXPECT_EQ(p.loads, 2);
  EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":1,\"method\":\"info\",\"params\":[]}"}));
  RECT rc;
  GetClientRect(window, &rc);
  // The old view's handlers are removed and its controller closed, though the view is closed
  // already, before the new environment.
  std::vector<std::string> want = {"closed close", "environment C:\\\\lv-data",
                                   "bounds 0 0 " + std::to_string(rc.right) + " " + std::to_string(rc.bottom)};
  want.insert(want.end(), featuresOff.begin(), featuresOff.end());
  for (const char* line : {"background 255 11 11 16", "script bridge()", "navigate <p>page</p>", "eval window.__show=1",
                           "eval window.__lvReply(1,true,null)"})
    want.push_back(line);
  auto remade = after(p.log, "crash browser");
  // The focus follows the window's activation, which the test does not pin down.
  std::erase(remade, "focus 0");
  EXPECT_EQ(remade, want);
  EXPECT_EQ(p.lost, 0);
}

TEST_F(WebViewHost, AViewThatCannotBeMadeAgainIsLostAndEndsNothing) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.99").empty());
  SetEnvironmentVariableW(L"LV_STANDIN_FAIL", L"remake");
  auto p = play(window, "lost",
                "#wait window.__show=1\n"
                "#crash browser\n"
                "#seen environment-failed\n"
                "#seen environment-failed\n"
                "#close\n",
                false);
  EXPECT_EQ(p.lost, 1);
  EXPECT_EQ(p.why, WebView::loss::creation);
  EXPECT_EQ(p.loads, 1);
  // Made once, and nothing called on the view once it is lost: Microsoft's loader calls the
  // runtime once more from inside the failed completion, and the host tries nothing of its own.
  EXPECT_EQ(after(p.log, "crash browser"),
            (std::vector<std::string>{"closed close", "environment C:\\\\lv-data", "environment-failed",
                                      "environment C:\\\\lv-data", "returned environment-failed",
                                      "environment-failed", "returned environment-failed"}));
  EXPECT_FALSE(p.lostInCallback);  // told from the window's messages, where a box may open
  EXPECT_TRUE(!p.shown.empty() && std::find(p.shown.begin(), p.shown.end(), true) == p.shown.end());
}

TEST_F(WebViewHost, ARuntimeWithoutTheNewerInterfacesGetsThePageAllTheSame) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"86.0.616.0").empty());
  SetEnvironmentVariableW(L"LV_STANDIN_OLD", L"1");
  auto p = play(window, "old",
                "#wait window.__show=1\n"
                "#drop C:\\Films\n"
                "#seen cancelled file:///C:/Films\n"
                "#download https://example.com/a.zip\n"
                "{\"id\":1,\"method\":\"info\",\"params\":[]}\n"
                "#wait __lvReply(1,\n"
                "#close\n");
  SetEnvironmentVariableW(L"LV_STANDIN_OLD", nullptr);
  EXPECT_EQ(p.loads, 1);
  EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":1,\"method\":\"info\",\"params\":[]}"}));
  std::vector<std::string> settings;
  for (auto& l : p.log)
    if (l.starts_with("setting ") || l.starts_with("background ")) settings.push_back(l);
  EXPECT_EQ(settings, (std::vector<std::string>{
                          "setting AreDefaultContextMenusEnabled 0",
                          "setting AreDevToolsEnabled 0",
                          "setting IsStatusBarEnabled 0",
                          "setting IsZoomControlEnabled 0",
                          "setting AreDefaultScriptDialogsEnabled 0",
                          "setting AreHostObjectsAllowed 0",
                      }));
  // The drop opens the file in the view, as such a runtime does: that navigation is cancelled.
  // Without the download event, the download is the runtime's business.
  EXPECT_EQ(after(p.log, "eval window.__show=1"),
            (std::vector<std::string>{"drop C:\\\\Films accepted", "cancelled file:///C:/Films",
                                      "download https://example.com/a.zip started", "eval window.__lvReply(1,true,null)"}));
}

std::size_t count(const std::vector<std::string>& log, const std::string& line) {
  return std::size_t(std::count(log.begin(), log.end(), line));
}

const std::string infoAndClose =
    "{\"id\":1,\"method\":\"info\",\"params\":[]}\n"
    "#wait __lvReply(1,\n"
    "#close\n";

// NavigateToString's NavigationStarting: documented as started by the user, its URI not at
// all; and once, seen not started by the user. The source of the page's messages and of the
// view is not documented either: the document's location, its navigation's URI, or another.
TEST_F(WebViewHost, ThePageIsShownWhateverItsNavigationReports) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.101").empty());
  for (const wchar_t* way : {L"", L"about-blank", L"not-user", L"about-blank,not-user", L"source-data",
                             L"source-other", L"source-other,not-user"}) {
    SetEnvironmentVariableW(L"LV_STANDIN_PLAY", way);
    const std::string name = "reports-" + win::narrow(way);
    shownAtClose.clear();
    auto p = play(window, name, "#wait window.__show=1\n" + infoAndClose);
    EXPECT_EQ(p.loads, 1) << name;
    EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":1,\"method\":\"info\",\"params\":[]}"})) << name;
    EXPECT_EQ(count(p.log, "cancelled page"), 0u) << name;
    EXPECT_EQ(p.shown, std::vector<bool>{true}) << name;
  }
}

// Two of the host's own navigations in flight, in the documented order and in the reported
// race, with the error page raising navigation events of its own or not.
TEST_F(WebViewHost, TwoRendererExitsInARowStillEndInThePage) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.102").empty());
  for (const wchar_t* way : {L"", L"older-wins", L"error-navigation", L"not-user"}) {
    SetEnvironmentVariableW(L"LV_STANDIN_PLAY", way);
    const std::string name = "twice-" + win::narrow(way);
    shownAtClose.clear();
    auto p = play(window, name, "#wait window.__show=1\n#crash renderers\n#wait window.__show=1\n" + infoAndClose);
    EXPECT_EQ(p.loads, 2) << name;
    EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":1,\"method\":\"info\",\"params\":[]}"})) << name;
    EXPECT_EQ(count(p.log, "cancelled page"), 0u) << name;
    EXPECT_GE(count(p.log, "superseded page"), 1u) << name;
    EXPECT_EQ(p.shown, std::vector<bool>{true}) << name;
    EXPECT_EQ(p.lost, 0) << name;
  }
}

TEST_F(WebViewHost, ARendererExitBeforeTheFirstNavigationStartsEndsInThePage) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.103").empty());
  for (const wchar_t* way : {L"early-crash", L"early-crash,error-navigation", L"early-crash,older-wins"}) {
    SetEnvironmentVariableW(L"LV_STANDIN_PLAY", way);
    const std::string name = "early-" + win::narrow(way);
    shownAtClose.clear();
    auto p = play(window, name, "#wait window.__show=1\n" + infoAndClose);
    EXPECT_EQ(p.loads, 1) << name;
    EXPECT_EQ(count(p.log, "cancelled page"), 0u) << name;
    EXPECT_EQ(p.messages, (std::vector<std::string>{"{\"id\":1,\"method\":\"info\",\"params\":[]}"})) << name;
    EXPECT_EQ(p.shown, std::vector<bool>{true}) << name;
  }
}

// A navigation of the page that ends in the runtime's error page is tried once more; a second
// failure gives the view up, and the window, without a page, closes by itself.
TEST_F(WebViewHost, AFailedPageIsTriedOnceMoreThenTheViewIsLost) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.104").empty());
  SetEnvironmentVariableW(L"LV_STANDIN_FAIL", L"page-once");
  auto once = play(window, "page-once", "#wait window.__show=1\n" + infoAndClose);
  EXPECT_EQ(once.loads, 1);
  EXPECT_EQ(count(once.log, "navigate <p>page</p>"), 2u);
  EXPECT_EQ(once.lost, 0);
  EXPECT_EQ(once.shown, std::vector<bool>{true});

  SetEnvironmentVariableW(L"LV_STANDIN_FAIL", L"page");
  shownAtClose.clear();
  auto always = play(window, "page-always", "");
  EXPECT_EQ(always.loads, 0);
  EXPECT_EQ(count(always.log, "navigate <p>page</p>"), 2u);
  EXPECT_EQ(count(always.log, "error-page"), 2u);
  EXPECT_EQ(always.lost, 1);
  EXPECT_EQ(always.why, WebView::loss::other);
  EXPECT_EQ(always.shown, std::vector<bool>{false});
}

// Reported hung, the page cannot answer a close until it speaks again.
TEST_F(WebViewHost, AnUnresponsivePageIsNotAskedUntilItSpeaksAgain) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.105").empty());
  auto p = play(window, "unresponsive",
                "#wait window.__show=1\n"
                "#crash unresponsive\n"
                "#crash unresponsive\n"
                "#seen crash unresponsive\n"
                "#seen crash unresponsive\n"
                "#close\n");
  EXPECT_EQ(p.shown, std::vector<bool>{false});
  shownAtClose.clear();
  auto again = play(window, "responsive-again",
                    "#wait window.__show=1\n"
                    "#crash unresponsive\n"
                    "#seen crash unresponsive\n"
                    "#close\n"
                    // Answered after the close has come: nothing the page says may overtake it.
                    "#permission 2\n"
                    "#seen permission\n"
                    "{\"id\":1,\"method\":\"info\",\"params\":[]}\n"
                    "#wait __lvReply(1,\n"
                    "#close\n",
                    true, 2);
  EXPECT_EQ(again.shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(again.loads, 1);
}

// The page answers a close only once it has been heard: before that, nobody may be there.
TEST_F(WebViewHost, APageIsAskedOnlyOnceItHasSpoken) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.107").empty());
  auto p = play(window, "spoken",
                "#wait window.__show=1\n"
                "#close\n"
                // Only once the close is in: nothing the page says may overtake it.
                "#permission 2\n"
                "#seen permission\n"
                // Not a request the router decodes: heard all the same.
                "#json {\"id\":1}\n"
                "#close\n",
                true, 2);
  EXPECT_EQ(p.shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(p.loads, 1);
}

// The parent window destroyed while the controller is being made: the runtime fails the
// creation from inside DestroyWindow. Once the host has said it destroys the window, that is a
// close (status 0); before, a failure of the runtime (status 1).
WebView* aborting = nullptr;
HWND abortParent = nullptr;
bool abortSaid = false;
std::wstring abortLog;
void CALLBACK destroyOnceHeld(HWND, UINT, UINT_PTR id, DWORD) {
  auto log = readLog(abortLog);
  if (std::find(log.begin(), log.end(), "controller-held") == log.end()) return;
  KillTimer(nullptr, id);
  if (abortSaid) aborting->destroying();
  DestroyWindow(abortParent);
  PostQuitMessage(7);  // the creation never ended: attach's loop ends with this
}

TEST_F(WebViewHost, AWindowDestroyedWhileTheControllerIsMadeEndsAsClosed) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.108").empty());
  abortLog = tempFile(L"lv-webview-abort.txt");
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", abortLog.c_str());
  SetEnvironmentVariableW(L"LV_STANDIN_FAIL", L"controller-abort");
  for (bool said : {true, false}) {
    abortSaid = said;
    EXPECT_EXIT(
        {
          WebView view(L"C:\\lv-data", nullptr, nullptr);
          aborting = &view;
          abortParent = window;
          SetTimer(nullptr, 0, 10, destroyOnceHeld);
          view.attach(window);
          ExitProcess(9);
        },
        ::testing::ExitedWithCode(said ? 0 : 1), "")
        << said;
  }
}

// A runtime before 121 ignores the cancel of a navigation to about:blank: that document's
// messages have the page's very source, and are still not the page's.
TEST_F(WebViewHost, AMessageFromADocumentThatIsNotTheCurrentOneIsRefused) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.106").empty());
  SetEnvironmentVariableW(L"LV_STANDIN_PLAY", L"blank-uncancellable");
  auto p = play(window, "not-current",
                "#wait window.__show=1\n"
                "#navigate about:blank\n"
                "#seen loaded about:blank\n"
                "{\"id\":1,\"method\":\"quit\",\"params\":[]}\n"
                "#close\n");
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(p.shown, std::vector<bool>{false});
}

// The installer window's own procedure: on another monitor's scale the window keeps its size and
// the page its CSS size, through the web view's zoom.
TEST_F(WebViewHost, ThePageKeepsItsSizeAtStartAndOnEveryDpiChange) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.96").empty());
  std::wstring log = tempFile(L"lv-webview-dpi.txt");
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", log.c_str());
  app::uiThreadId = GetCurrentThreadId();
  // Sized for the system's DPI, 96 in the test prefix.
  ASSERT_EQ(win::systemDPI(), 96u);
  HWND w = window::create(GetModuleHandleW(nullptr));
  ASSERT_TRUE(w);
  RECT before{}, after{};
  GetWindowRect(w, &before);
  EXPECT_EQ(before.right - before.left, 940);

  // No host yet: nothing to zoom, nothing breaks.
  RECT suggested{0, 0, 1410, 915};
  EXPECT_EQ(SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)), 0);
  WebView view(L"C:\\lv-data", nullptr, nullptr);
  ASSERT_TRUE(view.attach(w));
  app::host = &view;
  window::keepPageSize(win::windowDPI(w));  // as at start: the window's own monitor
  for (UINT dpi : {144u, 192u, 120u, 96u}) {
    suggested = {0, 0, LONG(940 * dpi / 96), LONG(610 * dpi / 96)};
    EXPECT_EQ(SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested)), 0);
  }
  GetWindowRect(w, &after);
  app::host = nullptr;
  DestroyWindow(w);
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // posted by the window's WM_DESTROY
  EXPECT_TRUE(EqualRect(&before, &after)) << "the window was resized";
  std::vector<std::string> zooms;
  for (auto& line : readLog(log))
    if (line.starts_with("zoom ")) zooms.push_back(line);
  EXPECT_EQ(zooms, (std::vector<std::string>{"zoom 1", "zoom 0.666667", "zoom 0.5", "zoom 0.8", "zoom 1"}));
}

TEST_F(WebViewHost, AMachineWideRuntimeIsFoundToo) {
  ASSERT_FALSE(standin::install(standin::scope::machine, L"120.0.2210.92").empty());
  std::wstring log = tempFile(L"lv-webview-machine.txt");
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", log.c_str());
  WebView view(L"C:\\lv-data", nullptr, nullptr);
  ASSERT_TRUE(view.attach(window));
  view.exec("1");
  // The stand-in, like the runtime, answers only on the thread that created it.
  std::thread([&] { view.exec("2"); }).join();
  EXPECT_EQ(readLog(log), (std::vector<std::string>{"environment C:\\\\lv-data", "eval 1", "wrong-thread eval"}));
}

TEST_F(WebViewHost, AFailureTheRuntimeReportsEndsTheProcessWithStatusOne) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.93").empty());
  std::wstring aFile = tempFile(L"lv-webview-file");
  writeFile(aFile, "x");
  struct {
    const wchar_t* fail;
    std::wstring userData;
  } cases[] = {
      {L"environment", L"C:\\lv-data"},
      {L"controller", L"C:\\lv-data"},
      {nullptr, aFile + L"\\LumaveraSetup.WebView2"},  // a folder the runtime cannot make
  };
  for (auto& c : cases) {
    SetEnvironmentVariableW(L"LV_STANDIN_FAIL", c.fail);
    EXPECT_EXIT(
        {
          WebView view(c.userData, nullptr, nullptr);
          view.attach(window);
          ExitProcess(0);
        },
        ::testing::ExitedWithCode(1), "");
  }
}

TEST_F(WebViewHost, AFailedEnvironmentCreationEndsAfterTheLoadersOwnSecondCall) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.95").empty());
  std::wstring log = tempFile(L"lv-webview-retry.txt");
  // Microsoft's loader calls the runtime once more after a failed creation; the host itself
  // never does: exactly two calls, then status 1, whether the runtime would recover later or not.
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", log.c_str());
  for (const wchar_t* fail : {L"environment", L"environment-once"}) {
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"LV_STANDIN_FAIL", fail);
    EXPECT_EXIT(
        {
          WebView view(L"C:\\lv-data", nullptr, nullptr);
          view.attach(window);
          ExitProcess(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readLog(log), (std::vector<std::string>{"environment C:\\\\lv-data", "environment-failed",
                                                      "environment C:\\\\lv-data", "environment-failed"}));
  }
}

TEST_F(WebViewHost, AScenarioTheStandInCannotPlayEndsTheProcessWithStatusThree) {
  ASSERT_FALSE(standin::install(standin::scope::perUser, L"120.0.2210.94").empty());
  std::wstring log = tempFile(L"lv-webview-bad.txt"), script = tempFile(L"lv-webview-bad-script.txt");
  writeFile(script, "#bogus 1\n");
  SetEnvironmentVariableW(L"LV_STANDIN_LOG", log.c_str());
  SetEnvironmentVariableW(L"LV_STANDIN_SCRIPT", script.c_str());
  EXPECT_EXIT(
      {
        WebView view(L"C:\\lv-data", nullptr, nullptr);
        view.attach(window);
        view.navigateToString("<p>");
        pumpUntil([] { return false; });
        ExitProcess(0);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(readLog(log), (std::vector<std::string>{"environment C:\\\\lv-data", "navigate <p>", "bad-action #bogus 1"}));
}

}  // namespace
