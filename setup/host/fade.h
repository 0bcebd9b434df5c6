#pragma once
// The window's fades: in after start-up, out when it closes. Both change the layered window's
// constant alpha from a worker of their own; the step that ends each runs on the UI thread.
namespace fade {

// What the show step asks of the page once the window is drawn opaque (the page's own script
// shows itself on the flag when it loads later).
inline constexpr char showScript[] = "window.__show=1;document.body&&document.body.classList.add('in')";

// Starts the fade-in worker; main calls it once, right after the page's navigation has started.
void start() noexcept;
// The installer page's own navigation has completed (UI thread): the show script waits for it,
// since a document before the page would take the script with it and leave the page hidden.
// Each later one (the page shown again after a crash) gets the show script at once.
void pageLoaded() noexcept;
// UI thread. The first call cancels what remains of the fade-in, fades out and destroys the
// window; later calls change nothing.
void quit() noexcept;
// Whether quit() has been called: the window is on its way out.
bool closing() noexcept;
// UI thread. Hides the window for good: what remains of the fade-in, its show step included,
// is cancelled, so that the hidden window never takes the foreground from a box shown after.
void hide() noexcept;

}  // namespace fade
