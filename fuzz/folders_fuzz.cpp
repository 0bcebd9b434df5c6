// The folder service as the page reaches it: the text up to the first NUL is a request, routed as
// the host routes "mkdir", "listDir" and "free"; what follows is the system's folder table, one
// entry a line, its first byte the entry's kind and attributes and the rest its name (the first
// line: the user's profile folder). Over it:
// - a new folder's answer is the parent joined with the trimmed name, and is what was created;
//   a refused name, or a parent that is not absolute, creates nothing;
// - a listing decodes, and lists the direct children of the folder asked that a model of the
//   listing's rules keeps, each once, sorted by their lower-case names (the C library's case
//   mapping, not the product's);
// - the free-space walk up through the parents ends;
// - the install information ("info") decodes with every member, the defaults unless an
//   installation answers, whatever its entry and its config.json (the table's bytes) hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "fuzz/cases.h"
#include "setup/bridge.h"
#include "setup/queries.h"

namespace {

using queries::dirItem;

struct tableSystem : queries::querySystem {
  std::string home;
  std::vector<dirItem> items;
  std::uint8_t mode = 0;
  std::vector<std::string> made;
  int walked = 0;

  std::optional<std::string> env(std::string_view n) override {
    if (n == "USERPROFILE" && !(mode & 1)) return home;
    return std::nullopt;
  }
  std::optional<queries::uninstallValues> entry;
  std::string table;  // also the old installation's config.json, and the payload
  std::optional<queries::uninstallValues> uninstallEntry() override { return entry; }
  bool fileOK(const std::string&) override { return mode & 2; }
  std::optional<std::string> readFile(const std::string&) override {
    if (mode & 4) return std::nullopt;
    return table;
  }
  std::uint32_t logicalDrives() override { return mode & 2 ? 0x3ffffff : 0x4 | 0x10; }
  unsigned driveType(const std::string& root) override { return root[0] % 6; }
  std::optional<std::string> volumeLabel(const std::string& root) override {
    if (root[0] % 3 == 0) return std::nullopt;
    return root[0] % 3 == 1 ? home : std::string();
  }
  Result<std::vector<dirItem>> readDir(const std::string& d) override {
    if (mode & 4) return fail("list " + d + ": denied");
    return items;
  }
  Status mkdirAll(const std::string& d) override {
    made.push_back(d);
    if (mode & 8) return fail("mkdir " + d + ": denied");
    return {};
  }
  // A folder exists where its path has few enough elements: the walk has something to climb.
  bool exists(const std::string& p) override {
    ++walked;
    return std::size_t(std::count(p.begin(), p.end(), '\\')) <= std::size_t(mode >> 4);
  }
  std::optional<std::uint64_t> freeBytes(const std::string& p) override {
    if (mode & 1) return std::nullopt;
    return p.size() * std::uint64_t(1'000'003);
  }
};

const json::Object& object(const json::Value& v) {
  auto* o = v.as<json::Object>();
  if (!o) std::abort();
  return *o;
}
const std::string& str(const json::Object& o, std::string_view k) {
  auto it = o.find(k);
  if (it == o.end() || !it->second.as<std::string>()) std::abort();
  return *it->second.as<std::string>();
}

// The keep rules of a listing, each as stated: a real folder (a link or a junction is not one),
// a name that begins neither with "." nor with "$" and is not "System Volume Information" in any
// letter case (simple case folding), and neither the hidden (0x2) nor the system (0x4) bit
// among its attributes, unless they are unknown.
bool kept(const dirItem& d) {
  if (!d.dir || d.name.starts_with('.') || d.name.starts_with('$')) return false;
  if (model::folded(d.name) == "system volume information") return false;
  return !d.attrsKnown || !(d.attrs & 0x6);
}

bool badName(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.find_first_of("\\/:*?\"<>|") != std::string_view::npos) return true;
  return trimmed.back() == '.' && trimmed != "." && trimmed != "..";
}

void checkMkSub(tableSystem& sys, const std::string& parent, const std::string& name) {
  auto r = queries::mkSub(sys, parent, name);
  const std::string want = path::join(parent, text::trim(name));
  if (badName(text::trim(name)) || !path::isAbs(parent)) {
    if (r || !sys.made.empty()) std::abort();
    return;
  }
  if (sys.made.size() != 1 || sys.made[0] != want) std::abort();
  if (r ? *r != want : r.error().msg != queries::msgNoCreate(want)) std::abort();
}

void checkList(tableSystem& sys, const std::string& dir) {
  auto r = queries::listDir(sys, dir);
  if (!r) {
    if (dir.empty() || !(sys.mode & 4) || r.error().msg != queries::msgUnreadable(path::clean(dir))) std::abort();
    return;
  }
  auto v = json::decode(*r);
  if (!v) std::abort();
  const json::Object& o = object(*v);
  auto dirs = o.find("dirs");
  if (dirs == o.end() || !dirs->second.as<json::Array>()) std::abort();
  const json::Array& list = *dirs->second.as<json::Array>();
  if (dir.empty()) {
    if (!str(o, "path").empty() || list.size() < 2) std::abort();
    for (const json::Value& e : list) str(object(e), "name"), str(object(e), "path");
    return;
  }
  const std::string clean = path::clean(dir);
  if (str(o, "path") != text::valid(clean)) std::abort();
  // The listing against the model: what it keeps, each once, in the order of its keys; names
  // whose keys are equal in any order.
  std::vector<std::pair<std::string, std::string>> want, got;
  for (const dirItem& d : sys.items)
    if (kept(d)) want.emplace_back(model::lower(d.name), d.name);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json::Object& e = object(list[i]);
    const std::string& name = str(e, "name");
    got.emplace_back(model::lower(name), name);
    if (i > 0 && got[i - 1].first > got[i].first) std::abort();
    // A direct child: one element below the folder, the name the system gave.
    const std::string& p = str(e, "path");
    if (p != text::valid(path::join(clean, name))) std::abort();
    // (A share's root cleans to \\srv\share, and is its children's parent as \\srv\share\.)
    const std::string up = path::parent(path::join(clean, name));
    if (up != clean && up != clean + "\\") std::abort();
  }
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  if (got != want) std::abort();
}

void checkInfo(tableSystem& sys, const bridge::rpc& r) {
  if (!r.params.empty()) sys.entry = queries::uninstallValues{r.param(0), r.param(1)};
  const std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(sys.table.data()), sys.table.size());
  const queries::installInfo i = queries::info(sys, payload);
  auto v = json::decode(queries::infoJson(i));
  if (!v) std::abort();
  const json::Object& o = object(*v);
  if (o.size() != 6) std::abort();
  auto up = o.find("upgrade");
  auto need = o.find("needMB");
  if (up == o.end() || !up->second.as<bool>() || need == o.end() || !need->second.as<double>()) std::abort();
  str(o, "installDir"), str(o, "mediaDir"), str(o, "oldVersion"), str(o, "version");
  const bool upgrade = *up->second.as<bool>();
  // An update only where an entry names a folder holding the product.
  if (upgrade != (sys.entry && (sys.mode & 2))) std::abort();
  const std::string home = sys.mode & 1 ? "" : sys.home;
  if (!upgrade) {
    if (i.installDir != path::join("", "Programs", "Lumavera") || i.mediaDir != path::join(home, "Videos", "Lumavera"))
      std::abort();
  } else if (i.installDir != r.param(0)) {
    std::abort();
  }
  if (i.mediaDir.empty()) std::abort();
  if (i.needMB < 40) std::abort();
}

void checkFree(tableSystem& sys, const std::string& dir) {
  const std::int64_t mb = queries::freeMB(sys, dir);
  // At most one look per element, and one for the root.
  if (sys.walked > int(std::count(dir.begin(), dir.end(), '\\') + std::count(dir.begin(), dir.end(), '/')) + 2)
    std::abort();
  if (mb < -1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto cut = in.find('\0');
  const std::string_view request = in.substr(0, cut);
  tableSystem sys;
  if (cut != in.npos) {
    std::string_view table = in.substr(cut + 1);
    if (!table.empty()) sys.mode = std::uint8_t(table[0]), table.remove_prefix(1);
    sys.table = std::string(table);
    bool first = true;
    // A few hundred entries show every rule; thousands only slow each run down.
    while (!table.empty() && sys.items.size() < 256) {
      const auto nl = table.find('\n');
      std::string_view line = table.substr(0, nl);
      table = nl == table.npos ? std::string_view() : table.substr(nl + 1);
      if (first) {
        sys.home = std::string(line);
        first = false;
        continue;
      }
      if (line.empty()) continue;
      dirItem d;
      const std::uint8_t kind = std::uint8_t(line[0]);
      d.dir = kind & 1;
      d.attrsKnown = !(kind & 2);
      d.attrs = (kind & 4 ? 0x2 : 0) | (kind & 8 ? 0x4 : 0) | (kind & 16 ? 0x10 : 0);
      // The system never lists an empty name, nor one holding a separator or a NUL, and its
      // names are UTF-16, so valid UTF-8 once converted.
      std::string name;
      for (char c : line.substr(1))
        if (c != '\\' && c != '/' && c != '\0') name += c;
      if (name.empty()) continue;
      d.name = text::valid(name);
      sys.items.push_back(std::move(d));
    }
  }
  auto r = bridge::decode(request);
  if (!r) return 0;
  if (r->method == "mkdir") checkMkSub(sys, r->param(0), r->param(1));
  else if (r->method == "listDir") checkList(sys, r->param(0));
  else if (r->method == "free") checkFree(sys, r->param(0));
  else if (r->method == "info") checkInfo(sys, *r);
  return 0;
}
