#include "setup/host/recovery.h"

#include <mutex>
#include <string>
#include <string_view>

#include "common/json.h"
#include "lvconfig.h"
#include "setup/host/app.h"
#include "setup/host/engine.h"
#include "setup/host/fade.h"
#include "setup/host/queue.h"
#include "setup/host/router.h"
#include "setup/host/webview.h"
#include "setup/replay.h"
#include "setup/win/ui.h"

namespace recovery {
namespace {

std::mutex lock;  // guards the two below
replay::run run;
bool upgrade = false;  // from the page's info: the finish screen's wording

constexpr std::string_view installed = "Lumavera est installé.";

// UI thread only.
bool asking = false;  // the question is open: the end waits for its answer
bool told = false;

// The run's end in a box, then the end of the installer. False when there is nothing to tell.
bool showEnd() noexcept {
  LV_ASSERT_UI_THREAD();
  if (asking || told) return false;
  try {
    replay::end end;
    std::string error;
    bool updated;
    {
      std::lock_guard g(lock);
      end = run.ended();
      error = run.error();
      updated = upgrade;
    }
    if (end == replay::end::none) return false;
    told = true;
    // The finish screen's heading, or the progress screen's, with the message under it.
    if (end == replay::end::done)
      win::msgBox(app::window, "Lumavera", updated ? std::string_view("Lumavera est à jour.") : installed,
                  MB_OK | MB_ICONINFORMATION);
    else
      win::msgBox(app::window, "Lumavera", "L'installation n'a pas pu se terminer\n\n" + error, MB_OK | MB_ICONERROR);
  } catch (...) {  // out of memory: ended all the same, untold
  }
  // Nothing is left to show or to wait for.
  fade::quit();
  return true;
}

// Only a lost view's window tells the end unasked: any other has its page, or soon again.
void tellEnd() noexcept {
  if (app::host && app::host->lost()) showEnd();
}

}  // namespace

void pageCall(std::string script) {
  const bool end = script == "onDone()" || script.starts_with("onError(");
  {
    std::lock_guard g(lock);
    run.call(script);
  }
  ui::eval(std::move(script));
  if (end) ui::dispatch(tellEnd);
}

void answered(std::string_view method, std::string_view answer) {
  if (method == "install") {
    std::lock_guard g(lock);
    run.begin();
    return;
  }
  if (method != "info") return;
  std::string resume;
  {
    std::lock_guard g(lock);
    auto v = json::decode(answer);
    const json::Object* o = v ? v->as<json::Object>() : nullptr;
    auto it = o ? o->find("upgrade") : json::Object::const_iterator();
    const bool said = o && it != o->end() && it->second.as<bool>() && *it->second.as<bool>();
    // The session's wording is the first page's: a page shown anew after a fresh install sees
    // the installation just made, and would call it an update.
    if (!run.started()) upgrade = said;
    resume = run.resume();
    // Before the end is replayed, which reads the heading out.
    if (!resume.empty() && said && !upgrade) resume = "$('d-title').textContent='" + std::string(installed) + "';" + resume;
  }
  if (!resume.empty()) ui::eval(std::move(resume));
}

void viewLost(WebView::loss why) noexcept {
  LV_ASSERT_UI_THREAD();
  if (fade::closing()) return;  // closed meanwhile: the fade-out ends it
  bool started;
  {
    std::lock_guard g(lock);
    started = run.started();
  }
  // The worker's own flag too: an install may have begun before its answer was recorded.
  if (started || installer::installing()) {
    tellEnd();
    return;
  }
  // Before any run nothing is lost by ending, and a window without its page is of no use.
  if (why == WebView::loss::creation) ExitProcess(1);  // as when the first creation fails
  fade::hide();
  // Shaped like the missing-runtime question: the runtime is there, but of no use here. The
  // window hidden was the foreground one, and hiding it hands the foreground to no box of its
  // own accord: the box takes it, or the keyboard would reach nothing.
  if (win::msgBox(nullptr, "Lumavera",
                  "L'installation utilise Microsoft Edge WebView2, qui ne peut pas l'afficher sur ce "
                  "PC.\n\nTu peux le réinstaller. Ouvrir la page de téléchargement de Microsoft ?",
                  MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES)
    router::openURL(LV_WEBVIEW2_URL);
  ExitProcess(0);
}

void close() noexcept {
  LV_ASSERT_UI_THREAD();
  if (asking) return;
  // The install worker's own flag, not the page's word: the page may never have said it.
  if (installer::installing()) {
    asking = true;
    // "Annuler" first, as in the page: the answer that changes nothing.
    const int answer = win::msgBox(app::window, "Interrompre l'installation ?",
                                   "Lumavera ne sera pas utilisable tant que l’installation n’est pas terminée.",
                                   MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    asking = false;
    if (answer != IDOK) {
      tellEnd();  // the run may have ended while the question was open
      return;
    }
    fade::quit();
    return;
  }
  // After a run, how it ended is told before the window goes.
  if (!showEnd()) fade::quit();
}

}  // namespace recovery
