// The installer's entry: the window, the web view with the page in it, and the message loop.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "common/path.h"
#include "common/text.h"
#include "lvconfig.h"
#include "setup/assets.h"
#include "setup/bridge.h"
#include "setup/host/app.h"
#include "setup/host/engine.h"
#include "setup/host/fade.h"
#include "setup/host/queue.h"
#include "setup/host/recovery.h"
#include "setup/host/router.h"
#include "setup/host/webview.h"
#include "setup/host/window.h"
#include "setup/startpage.h"
#include "setup/win/dll.h"
#include "setup/win/process.h"
#include "setup/win/ui.h"

namespace {

// The web view's profile, left in place when the installer ends.
std::wstring userDataFolder() {
  std::wstring temp(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (n < temp.size()) {
      temp.resize(n);
      break;
    }
    temp.resize(n);  // too small: n is the size needed
  }
  const std::u16string dir = text::utf16(
      path::join(text::utf8(std::u16string(temp.begin(), temp.end())), "LumaveraSetup.WebView2"));
  return std::wstring(dir.begin(), dir.end());
}

void askForTheRuntime() {
  if (win::msgBox(nullptr, "Lumavera — composant manquant",
                  "L'installation utilise Microsoft Edge WebView2, inclus dans Windows 10 et 11 à "
                  "jour.\n\nIl est introuvable sur ce PC. Ouvrir la page de téléchargement de "
                  "Microsoft ?",
                  MB_YESNO | MB_ICONWARNING) == IDYES)
    router::openURL(LV_WEBVIEW2_URL);
}

}  // namespace

int main() {
  win::noErrorBoxes();
  win::restrictDllSearch();
  // This thread is the UI thread for the life of the process: it owns the window and the web
  // view, which needs a single-threaded apartment.
  app::uiThreadId = GetCurrentThreadId();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The web view paints the page's colour before the page does; started programs inherit it.
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"FF0B0B10");

  HMODULE module = nullptr;
  GetModuleHandleExW(0, nullptr, &module);
  app::window = window::create(module);
  // Without the queue's window no worker could ever reach the page.
  if (!app::window || !ui::start()) {
    win::msgBox(nullptr, "Lumavera", "Impossible d'ouvrir la fenêtre d'installation.", MB_OK | MB_ICONERROR);
    return 0;
  }

  WebView host(userDataFolder(), router::onMessage, window::acceleratorFilter);
  app::host = &host;
  if (!host.attach(app::window)) {  // no WebView2 Runtime on this PC
    ShowWindow(app::window, SW_HIDE);
    askForTheRuntime();
    return 0;
  }
  host.onLost(recovery::viewLost);
  installer::setPageSink(recovery::pageCall);
  host.fit();
  // The window's monitor need not be at the system's scale, which may even have changed since
  // sign-in: the page's CSS size is set right before it loads.
  window::keepPageSize(win::windowDPI(app::window));
  host.disableBrowserFeatures();
  host.setBackground(255, 11, 11, 16);
  host.addStartupScript(bridge::script);
  host.onNavigationCompleted(fade::pageLoaded);
  host.navigateToString(startpage::withLogo(assets::page(), assets::logo()));
  fade::start();

  window::runLoop();
  // Load-bearing: not a return. Request workers and the install worker may still run, and the
  // static objects they use would be destroyed under them; ExitProcess ends them first and runs
  // no static destructor.
  ExitProcess(0);
}
