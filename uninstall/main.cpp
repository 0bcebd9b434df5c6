// The companion uninstaller: removes Lumavera for the current user from the folder it lies in,
// optionally keeping the library, never the user's films and series. No arguments, no
// elevation, one thread; it always ends with exit code 0.
#include <chrono>

#include "setup/win/dll.h"
#include "setup/win/process.h"
#include "uninstall/plan.h"
#include "uninstall/sys.h"

namespace {

constexpr std::string_view runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view uninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumavera";

void uninstall() {
  const uninst::layout names = uninst::layoutOf(sys::ownPath());
  if (uninst::isRoot(names.dir) || !sys::exists(names.exe)) {
    sys::tell(uninst::notInstalledText, sys::icon::error);
    return;
  }
  if (!sys::ask(uninst::confirmText)) return;
  const uninst::library lib = sys::ask(uninst::libraryText) ? uninst::library::keep : uninst::library::drop;
  sys::disk disk;
  // Placed while the configuration file and the folders are still there: removal never reaches
  // into them.
  const uninst::mediaPlace media = uninst::locate(disk, names.dir, uninst::mediaRoot(sys::readText(names.config)));

  sys::powershell(uninst::stopScript(names.dir));
  sys::sleep(std::chrono::milliseconds(800));
  sys::powershell(uninst::shortcutScript());
  sys::deleteValueIf(runKey, "Lumavera", [&](std::string_view v) { return uninst::autostartOurs(v, names.dir); });
  sys::deleteKey(uninstallKey);

  uninst::removeProduct(disk, names, lib, media);
  // The done message comes first: started before it, the command's short delay would run out
  // while the message is read, find this file still running, and leave it and the folder behind.
  // Started after it, the command has only this process's exit to wait for.
  sys::tell(uninst::doneText(lib, names.product), sys::icon::info);
  // Never an interpreter found by a bare name: without the system folder there is no clean-up.
  if (const std::string sysDir = sys::systemDir(); !sysDir.empty())
    sys::start(uninst::cleanupCommand(sysDir, sys::systemRoot(), names, uninst::cleanupRemovesDir(lib, media)));
}

}  // namespace

int main() {
  win::noErrorBoxes();
  win::restrictDllSearch();
  try {
    uninstall();
  } catch (...) {  // out of memory: nothing left to tell, and the exit code stays 0
  }
  return 0;
}
