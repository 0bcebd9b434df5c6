#include "setup/queries.h"

#include <algorithm>

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "common/zip.h"
#include "lvconfig.h"
#include "setup/config.h"

namespace queries {

namespace {

constexpr std::string_view refused = "\\/:*?\"<>|";

json::Value entryJson(std::string name, std::string path) {
  return json::Object{{"name", std::move(name)}, {"path", std::move(path)}};
}

std::string envOr(querySystem& sys, std::string_view name) { return sys.env(name).value_or(""); }

}  // namespace

std::string msgUnreadable(std::string_view dir) { return "Dossier illisible : " + std::string(dir); }
std::string msgNoCreate(std::string_view path) { return "Impossible de créer « " + std::string(path) + " »."; }

std::uint64_t payloadMB(std::span<const std::uint8_t> archive) {
  auto zip = zip::Archive::open(archive);
  if (!zip) return 300;
  std::uint64_t sum = 0;
  for (const zip::Entry& e : zip->entries())
    if (!e.isDir) sum += e.size;
  return sum / 1'000'000 + 40;
}

installInfo info(querySystem& sys, std::span<const std::uint8_t> archive) {
  installInfo i;
  i.installDir = path::join(envOr(sys, "LOCALAPPDATA"), "Programs", productName);
  i.mediaDir = path::join(envOr(sys, "USERPROFILE"), "Videos", productName);
  i.version = LV_VERSION;
  if (auto entry = sys.uninstallEntry(); entry && entry->installLocation) {
    const std::string& loc = *entry->installLocation;
    if (sys.fileOK(path::join(loc, productName, "server.js"))) {
      i.upgrade = true;
      i.installDir = loc;  // as stored: the page shows what Windows has
      i.oldVersion = entry->displayVersion.value_or("");
      if (auto bytes = sys.readFile(path::join(loc, productName, "config.json")))
        if (auto cfg = engine::parseCfg(*bytes))
          if (auto it = cfg->find("mediaRoot"); it != cfg->end())
            if (auto* s = it->second.as<std::string>(); s && !s->empty()) i.mediaDir = *s;
    }
  }
  i.needMB = payloadMB(archive);
  return i;
}

std::string infoJson(const installInfo& i) {
  return json::encode(json::Object{{"installDir", i.installDir},
                                   {"mediaDir", i.mediaDir},
                                   {"upgrade", i.upgrade},
                                   {"oldVersion", i.oldVersion},
                                   {"version", i.version},
                                   {"needMB", double(i.needMB)}});
}

bool visible(const dirItem& d) {
  if (!d.dir) return false;
  if (d.name.empty() || d.name[0] == '.' || d.name[0] == '$') return false;
  if (text::equalFold(d.name, "System Volume Information")) return false;
  if (d.attrsKnown && (d.attrs & (attrHidden | attrSystem))) return false;
  return true;
}

void sortByName(std::vector<dirItem>& items) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) keys.emplace_back(text::lower(items[k].name), k);
  // UTF-8 bytes compare in code-point order, as unsigned chars.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                        [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
  });
  std::vector<dirItem> sorted;
  sorted.reserve(items.size());
  for (auto& [key, k] : keys) sorted.push_back(std::move(items[k]));
  items = std::move(sorted);
}

Result<std::string> listDir(querySystem& sys, std::string_view dir) {
  json::Array dirs;
  if (dir.empty()) {
    std::string home = envOr(sys, "USERPROFILE");
    dirs.push_back(entryJson(std::string(homeName), home));
    dirs.push_back(entryJson(std::string(videosName), path::join(home, "Videos")));
    std::uint32_t mask = sys.logicalDrives();
    for (int bit = 0; bit < 26; ++bit) {
      if (!(mask & (1u << bit))) continue;
      std::string root = std::string(1, char('A' + bit)) + ":\\";
      unsigned type = sys.driveType(root);
      if (type != driveRemovable && type != driveFixed && type != driveRemote) continue;
      std::string name = root;
      if (auto label = sys.volumeLabel(root); label && !label->empty()) name += "  " + *label;
      dirs.push_back(entryJson(std::move(name), root));
    }
    return json::encode(json::Object{{"path", ""}, {"parent", nullptr}, {"dirs", std::move(dirs)}});
  }
  std::string clean = path::clean(dir);
  auto items = sys.readDir(clean);
  if (!items) return fail(msgUnreadable(clean));
  std::erase_if(*items, [](const dirItem& d) { return !visible(d); });
  sortByName(*items);
  for (dirItem& d : *items) {
    std::string p = path::join(clean, d.name);
    dirs.push_back(entryJson(std::move(d.name), std::move(p)));
  }
  std::string up = path::parent(clean);
  if (up == clean) up.clear();  // a volume root: the way up is the top level
  return json::encode(json::Object{{"path", clean}, {"parent", up}, {"dirs", std::move(dirs)}});
}

Result<std::string> mkSub(querySystem& sys, std::string_view parent, std::string_view name) {
  // The page only sends a folder it listed; any other parent would be taken from the current
  // folder, somewhere the user never chose.
  if (!path::isAbs(parent)) return fail(std::string(msgBadName));
  std::string_view trimmed = text::trim(name);
  if (trimmed.empty() || trimmed.find_first_of(refused) != std::string_view::npos) return fail(std::string(msgBadName));
  // Windows drops the dot: the folder made would not be the one answered, and a media folder
  // "Lumavera." would land in the product's own folder. "." and ".." name existing folders.
  if (trimmed.back() == '.' && trimmed != "." && trimmed != "..") return fail(std::string(msgBadName));
  std::string p = path::join(parent, trimmed);
  if (!sys.mkdirAll(p)) return fail(msgNoCreate(p));
  return p;
}

std::int64_t freeMB(querySystem& sys, std::string_view dir) {
  std::string p(dir);
  while (!p.empty() && !sys.exists(p)) {
    std::string up = path::parent(p);
    if (up == p) return -1;
    p = std::move(up);
  }
  auto bytes = sys.freeBytes(p);
  if (!bytes) return -1;
  return std::int64_t(*bytes / 1'000'000);
}

}  // namespace queries
