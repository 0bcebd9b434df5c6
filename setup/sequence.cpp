#include "setup/sequence.h"

#include <lvconfig.h>

#include <cstdio>

#include "common/path.h"
#include "setup/config.h"
#include "setup/ps.h"

namespace engine {

std::vector<regValue> uninstallEntry(std::string_view programDir, std::uint64_t dirBytes,
                                     std::string_view today) {
  const std::string exe = productExe(programDir);
  return {
      {"DisplayName", "Lumavera"},
      {"DisplayVersion", LV_VERSION},
      {"Publisher", LV_PUBLISHER},
      {"URLInfoAbout", LV_PUBLISHER_URL},
      {"HelpLink", LV_PUBLISHER_URL},
      {"DisplayIcon", exe + ",0"},
      {"InstallLocation", std::string(programDir)},
      {"UninstallString", "\"" + uninstaller(programDir) + "\""},
      {"NoModify", std::uint32_t(1)},
      {"NoRepair", std::uint32_t(1)},
      {"EstimatedSize", std::uint32_t(dirBytes / 1024)},
      {"InstallDate", std::string(today)},
  };
}

std::string dateText(int year, int month, int day) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", year, month, day);
  return b;
}

void stopRunning(installHost& host, const std::string& folder) {
  (void)host.powershell(ps::stopScript(folder));
  host.clk().sleep(std::chrono::milliseconds(600));
}

namespace {

Status writeAll(fileSystem& fs, const std::string& path, unsigned mode, std::span<const std::uint8_t> bytes) {
  auto f = TRY(fs.create(path, mode));
  if (auto w = f->write(bytes); !w) {
    (void)f->close();
    return w;
  }
  return f->close();
}

// Replaces the configuration file only once its whole new text is on disk.
void writeConfig(fileSystem& fs, const folders& dirs) {
  const std::string cfg = configPath(dirs.program);
  std::optional<json::Object> existing;
  if (auto bytes = fs.readFile(cfg)) existing = parseCfg(*bytes);
  auto text = configText(std::move(existing), dirs.media);
  if (!text) return;
  const std::string tmp = cfg + ".tmp";
  const auto* p = reinterpret_cast<const std::uint8_t*>(text->data());
  if (writeAll(fs, tmp, 0644, {p, text->size()})) (void)fs.rename(tmp, cfg);
}

void registerUninstall(installHost& host, const folders& dirs) {
  auto key = host.openKey(std::string(uninstallKey), regAccess::all);
  if (!key) return;
  // Measured after the uninstaller and the configuration file were written, so they count.
  const auto values = uninstallEntry(dirs.program, host.fs().dirSize(dirs.program), host.today());
  for (const regValue& v : values) {
    if (auto s = std::get_if<std::string>(&v.value))
      (void)(*key)->setString(v.name, *s);
    else
      (void)(*key)->setDword(v.name, std::get<std::uint32_t>(v.value));
  }
}

void setAutostart(installHost& host, const folders& dirs, bool on) {
  auto key = host.openKey(std::string(runKey), regAccess::setValue);
  if (!key) return;
  if (on)
    (void)(*key)->setString("Lumavera", "\"" + productExe(dirs.program) + "\"");
  else
    (void)(*key)->deleteValue("Lumavera");
}

}  // namespace

Status doInstall(std::span<const std::uint8_t> archive, const folders& dirs, const installOpts& opts,
                 installHost& host) {
  fileSystem& fs = host.fs();
  host.progress("Préparation du dossier…", "stop", 1);
  if (auto s = fs.mkdirAll(dirs.program); !s)
    return fail("Impossible de créer " + dirs.program + " : " + s.error().msg);
  stopRunning(host, dirs.program);
  const reporter report = [&host](std::string_view label, std::string_view key, double pct) {
    host.progress(label, key, pct);
  };
  TRY_STATUS(extract(archive, dirs.program, fs, host.clk(), report));

  // From here on only the media folders can stop the install; the rest is done as well as it can.
  (void)writeAll(fs, uninstaller(dirs.program), 0755, host.uninstallerImage());
  host.progress("Réglages de base…", "config", 86);
  for (const char* sub : {"Films", "Series"}) {
    const std::string dir = path::join(dirs.media, sub);
    if (!fs.mkdirAll(dir)) return fail("Impossible de créer " + dir + " : choisis un dossier où tu peux écrire.");
  }
  (void)fs.mkdirAll(dataDir(dirs.program));
  writeConfig(fs, dirs);

  host.progress("Raccourcis…", "links", 90);
  registerUninstall(host, dirs);
  setAutostart(host, dirs, opts.autostart);
  (void)host.powershell(ps::shortcutScript(dirs.program, opts.desktop));
  if (opts.firewall) {
    host.progress("Autorisation des appareils du Wi-Fi…", "fw", 95);
    // Without the path there is no runner to start either.
    if (auto exe = host.powershellExe())
      (void)host.powershell(ps::elevationCommand(*exe, ps::firewallScript(dirs.program)));
  }
  host.progress("Terminé", "fw", 100);
  return {};
}

}  // namespace engine
