#include "setup/host/engine.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#include "common/path.h"
#include "setup/assets.h"
#include "setup/bridge.h"
#include "setup/host/queue.h"
#include "setup/host/services.h"
#include "setup/host/window.h"
#include "setup/host/winfs.h"
#include "setup/options.h"
#include "setup/ps.h"
#include "setup/sequence.h"
#include "setup/win/fs.h"
#include "setup/win/process.h"
#include "setup/win/registry.h"
#include "setup/win/thread.h"

namespace installer {

namespace {

struct winKey final : engine::regKey {
  win::unique_hkey k;
  explicit winKey(win::unique_hkey key) : k(std::move(key)) {}
  Status setString(const std::string& n, const std::string& v) override { return win::reg::setString(k.get(), n, v); }
  Status setDword(const std::string& n, std::uint32_t v) override { return win::reg::setDword(k.get(), n, v); }
  Status deleteValue(const std::string& n) override {
    auto r = win::reg::deleteValue(k.get(), n);
    if (!r && !r.error().notFound()) return std::unexpected(r.error());
    return {};
  }
};

std::mutex lock;  // guards everything below
bool running = false;
std::string remembered;
std::function<void(std::string)> sink;

void toPage(std::string script) {
  std::function<void(std::string)> s;
  {
    std::lock_guard g(lock);
    s = sink;
  }
  if (s) s(std::move(script));
  else ui::eval(std::move(script));
}

struct winHost final : engine::installHost {
  winFs files;
  engine::steadyClock steady;

  engine::fileSystem& fs() override { return files; }
  engine::clock& clk() override { return steady; }
  void progress(std::string_view label, std::string_view key, double percent) override {
    toPage(bridge::progressCall(label, key, percent));
  }
  Status powershell(const std::string& script) override { return win::powershell(script); }
  Result<std::string> powershellExe() override {
    auto exe = win::powershellExe();
    if (!exe) return fail(exe.error().msg);
    return std::move(*exe);
  }
  Result<std::unique_ptr<engine::regKey>> openKey(const std::string& subkey, engine::regAccess access) override {
    auto k = TRY(win::reg::create(subkey, access == engine::regAccess::all ? KEY_ALL_ACCESS : KEY_SET_VALUE));
    return std::make_unique<winKey>(std::move(k));
  }
  std::string today() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[16];
    snprintf(buf, sizeof buf, "%04u%02u%02u", unsigned(t.wYear), unsigned(t.wMonth), unsigned(t.wDay));
    return buf;
  }
  std::span<const std::uint8_t> uninstallerImage() override { return assets::uninstaller(); }
};

void worker(std::span<const std::uint8_t> archive, engine::folders dirs, engine::installOpts opts) noexcept {
  std::string last;
  try {
    ui::dispatch([] { window::blockShutdown(true); });
    winHost host;
    auto r = engine::doInstall(archive, dirs, opts, host);
    if (!r) {
      last = "onError(" + bridge::jsStr(r.error().msg) + ")";
    } else {
      {
        std::lock_guard g(lock);
        remembered = dirs.program;
      }
      if (opts.launch) (void)launchAt(dirs.program);
      last = "onDone()";
    }
  } catch (...) {  // out of memory, typically; a library's English text never reaches the page
    try {
      last = "onError(" + bridge::jsStr(services::msgUnexpected) + ")";
    } catch (...) {
      last.clear();
    }
  }
  // On every ending, before the page hears it. Queued after the block, so never undone by it.
  try {
    ui::dispatch([] { window::blockShutdown(false); });
  } catch (...) {  // out of memory: the block stays until the process ends
  }
  // Free before the page hears the end, so that its retry right after onError is accepted.
  {
    std::lock_guard g(lock);
    running = false;
  }
  try {
    if (!last.empty()) toPage(std::move(last));
  } catch (...) {  // a thread's entry lets nothing out
  }
}

}  // namespace

Result<std::string> install(std::span<const std::uint8_t> archive, std::string_view optsJson) {
  engine::installOpts opts = engine::decodeOpts(optsJson);
  engine::folders dirs = TRY(engine::validate(opts.installDir, opts.mediaDir, win::fullPath, finalName));
  {
    std::lock_guard g(lock);
    if (running) return fail(std::string(msgBusy));
    running = true;
  }
  // Whatever goes wrong from here, the flag must not stay set: every later install would be
  // refused as busy.
  bool started = false;
  try {
    started = win::startThread([archive, dirs = std::move(dirs), opts = std::move(opts)]() mutable {
      worker(archive, std::move(dirs), std::move(opts));
    });
  } catch (...) {  // no memory for the worker's copy
  }
  if (!started) {
    std::lock_guard g(lock);
    running = false;
    return fail(std::string(services::msgUnexpected));
  }
  return std::string("null");
}

bool installing() {
  std::lock_guard g(lock);
  return running;
}

Status launchAt(const std::string& folder) {
  if (!path::isAbs(folder)) return fail(std::string(msgNoExe));
  std::string exe = path::join(folder, "Lumavera.exe");
  if (!win::fileOK(exe)) return fail(std::string(msgNoExe));
  TRY_STATUS(win::startDetached(exe, ps::commandLine({exe}), folder, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP));
  return {};
}

std::string rememberedFolder() {
  std::lock_guard g(lock);
  return remembered;
}

std::string rememberIfEmpty(const std::string& folder) {
  std::lock_guard g(lock);
  if (remembered.empty()) remembered = folder;
  return remembered;
}

void forgetFolder() {
  std::lock_guard g(lock);
  remembered.clear();
}

void setPageSink(std::function<void(std::string)> s) {
  std::lock_guard g(lock);
  sink = std::move(s);
}

}  // namespace installer
