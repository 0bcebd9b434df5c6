// The uninstaller's rules over any bytes as config.json, and over a program folder and a media
// folder (the text up to the first NUL, and after it):
// - its reader takes and refuses exactly what the installer's takes and refuses, and reads the
//   same document (numbers aside, which it does not read); the media folder it spares is
//   mediaRoot's text of that document cleaned when it is absolute, else nothing;
// - the autostart value is ours exactly when, its surrounding double quotes stripped, it begins
//   in lower case (the C library's mapping) with the program folder and one separator; the
//   program folder is refused when it is a volume's root;
// - the media folder is placed against the program folder by what the names resolve to: with
//   every name resolved, "at" for the folder itself in any letter case, with either slash or
//   the \\?\ prefix, "inside" for whole elements below it only, "outside" otherwise; a name
//   that cannot be resolved can only turn "outside" into "unknown", never "inside" into
//   anything else, and a program folder that cannot be resolved itself leaves it "unknown".
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "fuzz/cases.h"
#include "uninstall/plan.h"

namespace {

void checkRoot(const std::optional<std::string>& m) {
  if (m && (!path::isAbs(*m) || path::clean(*m) != *m)) std::abort();
}

// The object a name reaches: the name cleaned and folded, the \\?\ prefix aside. (What Win32
// drops from a name, and short aliases, are the system's own; their tests are under Wine.) The
// prefix goes once the name is cleaned: what follows it is never a relative path, whose cleaning
// guards a first element with a colon in it, as its parent's would not.
std::string key(std::string_view p) {
  std::string k = model::folded(path::clean(p));
  if (k.starts_with("\\\\?\\")) k.erase(0, 4);
  // A share's root is one object with or without its separator, as the parent of what is in it
  // is spelled; a drive's root keeps its own.
  while (k.size() > 1 && k.ends_with('\\') && !(k.size() == 3 && k[1] == ':')) k.pop_back();
  return k;
}

// Names resolve to their key; some, chosen by the input's bytes, are missing or cannot be opened.
// The program folder is always there.
struct keyDisk : uninst::disk {
  std::string dir;
  std::uint8_t missingBits = 0, unknownBits = 0;
  uninst::probe::result dirKind = uninst::probe::result::found;
  std::optional<std::vector<uninst::entry>> list(const std::string&) override { return std::nullopt; }
  void removeAll(const std::string&) override {}
  uninst::probe identify(const std::string& p) override {
    const std::string k = key(p);
    const std::size_t h = std::hash<std::string>{}(k);
    if (k == key(dir) && dirKind != uninst::probe::result::found) return {dirKind, {}};
    if (k != key(dir)) {
      if (unknownBits & (1u << (h % 8))) return {uninst::probe::result::unknown, {}};
      if (missingBits & (1u << ((h >> 3) % 8))) return {uninst::probe::result::missing, {}};
    }
    return {uninst::probe::result::found, {1, h}};
  }
};

using where = uninst::mediaPlace::where;

// What the place must be when every name resolves.
where place(const std::string& media, const std::string& dir) {
  const std::string a = key(media), b = key(dir);
  if (a == b) return where::at;
  const std::string prefix = b.ends_with('\\') ? b : b + "\\";
  return a.starts_with(prefix) ? where::inside : where::outside;
}

// The document with every number read as 0.
json::Value zeroed(json::Value v) {
  if (v.as<double>()) return 0.0;
  if (auto* a = v.as<json::Array>())
    for (json::Value& e : *a) e = zeroed(std::move(e));
  if (auto* o = v.as<json::Object>())
    for (auto& [k, e] : *o) e = zeroed(std::move(e));
  return v;
}

void checkConfig(std::string_view text) {
  const auto full = json::decode(text), bare = json::decodeNoNumbers(text);
  if (bool(full) != bool(bare) || (full && zeroed(*full) != *bare)) std::abort();
  std::optional<std::string> want;
  if (const json::Object* o = full ? full->as<json::Object>() : nullptr)
    if (auto m = o->find("mediaRoot"); m != o->end() && m->second.as<std::string>())
      if (const std::string c = path::clean(*m->second.as<std::string>()); path::isAbs(c)) want = c;
  if (uninst::mediaRoot(text) != want) std::abort();
}

void checkAutostart(std::string_view value, const std::string& dir) {
  std::string_view v = value;
  while (v.starts_with('"')) v.remove_prefix(1);
  while (v.ends_with('"')) v.remove_suffix(1);
  std::string_view d = dir;
  while (d.ends_with('\\')) d.remove_suffix(1);
  const bool want = model::lower(v).starts_with(model::lower(std::string(d) + "\\"));
  for (const std::string& quoted : {std::string(value), "\"" + std::string(value) + "\""})
    if (uninst::autostartOurs(quoted, dir) != want) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  checkRoot(uninst::mediaRoot(in));
  checkConfig(in);

  if (size < 2) return 0;
  const std::uint8_t missingBits = data[0], unknownBits = data[1];
  in.remove_prefix(2);
  const auto cut = in.find('\0');
  const std::string dir = path::clean(in.substr(0, cut));
  if (!path::isAbs(dir) || text::hasNul(dir)) return 0;
  // A root: the volume alone, with or without its separator.
  const std::string_view vol = path::volume(dir);
  if (uninst::isRoot(dir) != (dir.size() == vol.size() || (dir.size() == vol.size() + 1 && dir.back() == '\\')))
    std::abort();
  checkAutostart(cut == in.npos ? in : in.substr(cut + 1), dir);
  // As the uninstaller has it: mediaRoot's answer, absolute and cleaned.
  const std::string media = path::clean(cut == in.npos ? std::string_view(dir) : in.substr(cut + 1));
  if (!path::isAbs(media) || text::hasNul(media)) return 0;

  keyDisk all;
  all.dir = dir;
  const where want = place(media, dir);
  if (uninst::locate(all, dir, media).is != want) std::abort();
  if (uninst::locate(all, dir, dir).is != where::at) std::abort();

  keyDisk some = all;
  some.missingBits = missingBits;
  some.unknownBits = unknownBits;
  const where got = uninst::locate(some, dir, media).is;
  if (want == where::outside ? got != where::outside && got != where::unknown : got != want) std::abort();

  for (auto lost : {uninst::probe::result::missing, uninst::probe::result::unknown}) {
    keyDisk none = some;
    none.dirKind = lost;
    if (uninst::locate(none, dir, media).is != where::unknown) std::abort();
  }
  return 0;
}
