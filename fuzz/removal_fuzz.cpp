// The uninstaller's removal over a folder tree the input describes, one entry a line: its first
// byte the kind (file, folder, link) and the rest its path under the program folder; the first
// line is the media folder (absolute, or under the program folder), the input's size the library
// choice. After the removal:
// - nothing outside the program folder is gone, nor the uninstaller itself;
// - a media folder inside the program folder keeps everything in it, and when it is the program
//   folder only the product and Lumavera.exe go;
// - a kept library keeps Lumavera\data and Lumavera\config.json, in any letter case;
// - no link is ever listed (entered), and without a media folder in reach everything else goes;
// - the clean-up command takes the program folder away only when the library goes and no media
//   folder lies in it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/path.h"
#include "common/text.h"
#include "fuzz/cases.h"
#include "uninstall/plan.h"

namespace {

enum class kind { file, folder, link };

// p is root or below it, in the system's letter case rules (the C library's, not the product's).
bool under(std::string_view p, std::string_view root) {
  const std::string a = model::folded(path::clean(p)), b = model::folded(path::clean(root));
  return a == b || a.starts_with(b.ends_with('\\') ? b : b + "\\");
}

struct treeDisk : uninst::disk {
  std::map<std::string, kind> nodes;
  std::optional<std::vector<uninst::entry>> list(const std::string& dir) override {
    auto it = nodes.find(dir);
    if (it != nodes.end() && it->second == kind::link) std::abort();  // a link entered
    if (it == nodes.end() || it->second != kind::folder) return std::nullopt;
    std::vector<uninst::entry> out;
    for (const auto& [p, k] : nodes)
      if (p != dir && path::parent(p) == dir) out.push_back({path::base(p), k == kind::folder, k == kind::link});
    return out;
  }
  void removeAll(const std::string& p) override {
    std::erase_if(nodes, [&](const auto& n) { return under(n.first, p); });
  }
  // One object per name in any letter case; a link leads to a folder elsewhere, an object of
  // its own.
  uninst::probe identify(const std::string& p) override {
    for (const auto& [q, k] : nodes)
      if (model::folded(q) == model::folded(path::clean(p)))
        return {uninst::probe::result::found, {k == kind::link ? 2u : 1u, std::hash<std::string>{}(model::folded(q))}};
    return {uninst::probe::result::missing, {}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const uninst::layout names = uninst::layoutOf("C:\\Prog\\Lumavera\\Désinstaller Lumavera.exe");
  const uninst::library lib = size % 2 ? uninst::library::keep : uninst::library::drop;
  treeDisk d;
  d.nodes = {{"C:\\Prog", kind::folder},
             {"C:\\Prog\\LumaveraOld", kind::folder},
             {"C:\\Prog\\LumaveraOld\\server.js", kind::file},
             {names.dir, kind::folder},
             {names.self, kind::file},
             {names.exe, kind::file},
             {names.product, kind::folder}};
  std::optional<std::string> media;
  bool first = true;
  for (int lines = 0; !in.empty() && lines < 200; ++lines) {
    const auto nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    in = nl == in.npos ? std::string_view() : in.substr(nl + 1);
    if (first) {
      first = false;
      if (!line.empty()) media = path::clean(path::isAbs(line) ? std::string(line) : path::join(names.dir, line));
      continue;
    }
    if (line.size() < 2 || text::hasNul(line)) continue;
    const std::string p = path::join(names.dir, line.substr(1));
    if (!under(p, names.dir) || p == names.dir) continue;
    // Every folder on the way exists; a file or link on the way is no parent of anything.
    bool ok = true;
    for (std::string up = path::parent(p); up != names.dir; up = path::parent(up)) {
      auto it = d.nodes.find(up);
      if (it != d.nodes.end() && it->second != kind::folder) ok = false;
      if (up == path::parent(up)) break;
    }
    // One name per folder in any letter case, as the system keeps it: the path and every folder
    // on its way spelled as they already stand, or new.
    for (std::string up = p; ok && up != names.dir && up != path::parent(up); up = path::parent(up))
      for (const auto& [q, k] : d.nodes)
        if (model::folded(q) == model::folded(up) && (q != up || up == p)) ok = false;
    if (!ok) continue;
    for (std::string up = path::parent(p); up != names.dir && up != path::parent(up); up = path::parent(up))
      d.nodes.emplace(up, kind::folder);
    d.nodes.emplace(p, line[0] % 3 == 0 ? kind::file : line[0] % 3 == 1 ? kind::folder : kind::link);
  }
  const auto before = d.nodes;

  const uninst::mediaPlace place = uninst::locate(d, names.dir, media);
  uninst::removeProduct(d, names, lib, place);

  const bool inReach = media && under(*media, names.dir);
  // The clean-up command removes what is left of the program folder only when nothing in it may
  // stay: the library goes, and no media folder lies in it.
  if (uninst::cleanupRemovesDir(lib, place) != (lib == uninst::library::drop && !inReach)) std::abort();
  const bool mediaIsDir = inReach && model::folded(*media) == model::folded(names.dir);
  for (const auto& [p, k] : before) {
    const bool kept = d.nodes.contains(p);
    const bool library = lib == uninst::library::keep &&
                         (under(p, path::join(names.product, "data")) || under(p, names.config));
    bool mustStay = !under(p, names.dir) || p == names.dir || p == names.self || library;
    if (inReach && !mediaIsDir && under(p, *media)) mustStay = true;
    if (mediaIsDir && !under(p, names.product) && model::folded(p) != model::folded(names.exe)) mustStay = true;
    if (mustStay && !kept) std::abort();
    // With no media folder in reach, the rest of the program folder goes whole.
    if (!inReach && !mustStay && kept && !(lib == uninst::library::keep && under(names.product, p))) std::abort();
  }
  return 0;
}
