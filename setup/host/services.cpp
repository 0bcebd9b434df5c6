#include "setup/host/services.h"

#include "common/json.h"
#include "setup/assets.h"
#include "setup/host/engine.h"
#include "setup/queries.h"
#include "setup/sequence.h"
#include "setup/win/fs.h"
#include "setup/win/process.h"
#include "setup/win/registry.h"

namespace services {

namespace {

// The queries' view of the system, straight onto the wrappers.
struct winSystem final : queries::querySystem {
  std::optional<std::string> env(std::string_view name) override { return win::getenv(name); }
  std::optional<queries::uninstallValues> uninstallEntry() override {
    auto key = win::reg::open(engine::uninstallKey, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    queries::uninstallValues v;
    if (auto s = win::reg::getString(key->get(), "InstallLocation")) v.installLocation = std::move(*s);
    if (auto s = win::reg::getString(key->get(), "DisplayVersion")) v.displayVersion = std::move(*s);
    return v;
  }
  bool fileOK(const std::string& p) override { return win::fileOK(p); }
  std::optional<std::string> readFile(const std::string& p) override {
    auto r = win::readFile(p);
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  std::uint32_t logicalDrives() override { return win::logicalDrives(); }
  unsigned driveType(const std::string& root) override { return win::driveType(root); }
  std::optional<std::string> volumeLabel(const std::string& root) override {
    auto r = win::volumeLabel(root);
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  Result<std::vector<queries::dirItem>> readDir(const std::string& dir) override {
    auto entries = TRY(win::readDir(dir));
    std::vector<queries::dirItem> out;
    out.reserve(entries.size());
    for (win::dirEntry& e : entries) out.push_back({std::move(e.name), e.isDir(), e.attrs, true});
    return out;
  }
  Status mkdirAll(const std::string& dir) override { return win::mkdirAll(dir); }
  bool exists(const std::string& p) override { return win::attributes(p).has_value(); }
  std::optional<std::uint64_t> freeBytes(const std::string& p) override {
    auto r = win::freeBytes(p);
    if (!r) return std::nullopt;
    return *r;
  }
};

}  // namespace

Result<std::string> info() {
  winSystem sys;
  return queries::infoJson(queries::info(sys, assets::payload()));
}

Result<std::string> freeMB(const std::string& folder) {
  winSystem sys;
  return std::to_string(queries::freeMB(sys, folder));
}

Result<std::string> listDir(const std::string& folder) {
  winSystem sys;
  return queries::listDir(sys, folder);
}

Result<std::string> mkSub(const std::string& parent, const std::string& name) {
  winSystem sys;
  return json::quote(TRY(queries::mkSub(sys, parent, name)));
}

Result<std::string> install(std::string_view optsJson) { return installer::install(assets::payload(), optsJson); }

Result<std::string> launch() {
  std::string folder = installer::rememberedFolder();
  if (folder.empty()) {
    winSystem sys;
    auto i = queries::info(sys, assets::payload());
    if (i.upgrade) folder = installer::rememberIfEmpty(i.installDir);
  }
  TRY_STATUS(installer::launchAt(folder));
  return std::string("null");
}

}  // namespace services
