// The uninstaller's rules over any bytes as config.json, and over a program folder and a media
// folder (the text up to the first NUL, and after it):
// - the media folder it spares is nothing, or an absolute cleaned path;
// - the media folder is placed against the program folder by what the names resolve to: with
//   every name resolved, "at" for the folder itself in any letter case, with either slash or
//   the \\?\ prefix, "inside" for whole elements below it only, "outside" otherwise; a name
//   that cannot be resolved can only turn "outside" into "unknown", never "inside" into
//   anything else.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "common/path.h"
#include "common/text.h"
#include "uninstall/plan.h"

namespace {

void checkRoot(const std::optional<std::string>& m) {
  if (m && (!path::isAbs(*m) || path::clean(*m) != *m)) std::abort();
}

// Each code point folded, bad bytes kept as they are.
std::string folded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    if (d.ok) text::append(out, text::fold(d.cp));
    else out.append(s.substr(i, d.len));
    i += d.len;
  }
  return out;
}

// The object a name reaches: the name cleaned and folded, the \\?\ prefix aside. (What Win32
// drops from a name, and short aliases, are the system's own; their tests are under Wine.)
std::string key(std::string_view p) {
  if (p.starts_with("\\\\?\\")) p.remove_prefix(4);
  std::string k = folded(path::clean(p));
  // A share's root is one object with or without its separator, as the parent of what is in it
  // is spelled.
  while (k.size() > 3 && k.ends_with('\\')) k.pop_back();
  return k;
}

// Names resolve to their key; some, chosen by the input's bytes, are missing or cannot be opened.
// The program folder is always there.
struct keyDisk : uninst::disk {
  std::string dir;
  std::uint8_t missingBits = 0, unknownBits = 0;
  std::optional<std::vector<uninst::entry>> list(const std::string&) override { return std::nullopt; }
  void removeAll(const std::string&) override {}
  uninst::probe identify(const std::string& p) override {
    const std::string k = key(p);
    const std::size_t h = std::hash<std::string>{}(k);
    if (k != key(dir)) {
      if (unknownBits & (1u << (h % 8))) return {uninst::probe::result::unknown, {}};
      if (missingBits & (1u << ((h >> 3) % 8))) return {uninst::probe::result::missing, {}};
    }
    return {uninst::probe::result::found, {1, h}};
  }
};

using where = uninst::mediaPlace::where;

// What the place must be when every name resolves.
where model(const std::string& media, const std::string& dir) {
  const std::string a = key(media), b = key(dir);
  if (a == b) return where::at;
  const std::string prefix = b.ends_with('\\') ? b : b + "\\";
  return a.starts_with(prefix) ? where::inside : where::outside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  checkRoot(uninst::mediaRoot(in));

  if (size < 2) return 0;
  const std::uint8_t missingBits = data[0], unknownBits = data[1];
  in.remove_prefix(2);
  const auto cut = in.find('\0');
  const std::string dir = path::clean(in.substr(0, cut));
  if (!path::isAbs(dir) || text::hasNul(dir)) return 0;
  // As the uninstaller has it: mediaRoot's answer, absolute and cleaned.
  const std::string media = path::clean(cut == in.npos ? std::string_view(dir) : in.substr(cut + 1));
  if (!path::isAbs(media) || text::hasNul(media)) return 0;

  keyDisk all;
  all.dir = dir;
  const where want = model(media, dir);
  if (uninst::locate(all, dir, media).is != want) std::abort();
  if (uninst::locate(all, dir, dir).is != where::at) std::abort();

  keyDisk some = all;
  some.missingBits = missingBits;
  some.unknownBits = unknownBits;
  const where got = uninst::locate(some, dir, media).is;
  if (want == where::outside ? got != where::outside && got != where::unknown : got != want) std::abort();
  return 0;
}
