// Any text as a request from the page: decoding never crashes; a decoded request's parameters
// read as text or as empty text; its first parameter decodes as the install options without
// failing; and the folder check answers what a model of its rules answers, as the installer
// asks it (the system's full form, and what the names resolve to through a final-name service
// the input's last byte drives) and in its plainer forms. The same text is also tried as the
// options object itself, and as the program folder.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "fuzz/cases.h"
#include "setup/bridge.h"
#include "setup/options.h"
#include "tests/unit/fullpath.h"

namespace {

using engine::finalName;

// What the system resolves names to: per object found, missing or, when the seed allows it,
// failing, as its hash falls; a found name comes back in capitals when the hash says so, and the
// drive S: is a substitute for C:\Prog. One object whatever the letter case, and a share's root
// with or without its separator.
finalName service(std::string_view q, std::uint8_t seed) {
  std::string key = model::folded(q);
  while (key.size() > 3 && key.ends_with('\\')) key.pop_back();
  const std::size_t h = std::hash<std::string>{}(key) * 0x9E3779B97F4A7C15ull ^ seed;
  if ((seed & 1) && h % 7 == 0) return {finalName::result::failed, {}};
  if (h % 3 == 0) return {finalName::result::missing, {}};
  std::string name(q);
  while (name.size() > 3 && name.ends_with('\\')) name.pop_back();
  if (model::folded(name.substr(0, 2)) == "s:") name = "C:\\Prog" + name.substr(2);
  if ((h >> 8) & 1) name = model::mapped(name, [](char32_t c) { return char32_t(towupper_l(wint_t(c), model::utf8())); });
  return {finalName::result::found, path::clean(name)};
}

// The rule of resolution: the final name of the longest leading part of the path that exists
// (its volume included), the elements after it appended as written; nothing when a part cannot be
// told; the path itself when none of it exists.
std::optional<std::string> resolve(const std::string& p, const engine::finalNameFn& final) {
  const std::string vol(path::volume(p));
  std::vector<std::string> elems;
  for (std::size_t i = vol.size(); i < p.size();) {
    const std::size_t sep = p.find('\\', i);
    const std::size_t end = sep == p.npos ? p.size() : sep;
    if (end > i) elems.push_back(p.substr(i, end - i));
    i = end + 1;
  }
  for (std::size_t k = elems.size() + 1; k-- > 0;) {
    std::string head = vol + "\\";
    for (std::size_t j = 0; j < k; ++j) head += (j ? "\\" : "") + elems[j];
    const finalName f = final(path::clean(head));
    if (f.kind == finalName::result::failed) return std::nullopt;
    if (f.kind == finalName::result::missing) continue;
    std::string out = f.name;
    for (std::size_t j = k; j < elems.size(); ++j) out += "\\" + elems[j];
    return path::clean(out);
  }
  return p;
}

std::size_t utf16Units(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode(s, i);
    n += d.cp > 0xFFFF ? 2 : 1;
    i += d.len;
  }
  return n;
}

// The folder check's rules, in their order: both folders absolute; the program folder not a
// volume's root; its uninstaller's path within 259 UTF-16 units; the media folder neither the
// program folder's sub-folder Lumavera nor below it, whole elements compared in lower case, as
// both are in the system's full form and resolve (a folder that cannot be resolved counts as
// inside). The answer: the message, or nothing.
std::optional<std::string_view> expected(std::string_view program, std::string_view media, const path::fullPathFn& full,
                                         const engine::finalNameFn& final) {
  const std::string p = path::clean(program), m = path::clean(media);
  if (!path::isAbs(p) || !path::isAbs(m)) return engine::msgNotAbsolute;
  if (path::parent(p) == p) return engine::msgDriveRoot;
  if (utf16Units(p + "\\Désinstaller Lumavera.exe") > 259) return engine::msgTooLong;
  const auto form = [&](const std::string& x) -> std::optional<std::string> {
    const std::string c = full ? path::clean(full(x)) : x;
    return final ? resolve(c, final) : c;
  };
  const auto fm = form(m), fp = form(p + "\\Lumavera");
  if (!fm || !fp) return engine::msgMediaInside;
  if (model::lower(*fm + "\\").starts_with(model::lower(*fp + "\\"))) return engine::msgMediaInside;
  return std::nullopt;
}

void checkFolders(std::string_view program, std::string_view media, std::uint8_t seed) {
  const engine::finalNameFn final = [seed](std::string_view q) { return service(q, seed); };
  const struct {
    path::fullPathFn full;
    engine::finalNameFn final;
  } forms[] = {{{}, {}}, {lvtest::windowsFull, {}}, {lvtest::windowsFull, final}};
  for (const auto& f : forms) {
    const auto got = engine::validate(program, media, f.full, f.final);
    const auto want = expected(program, media, f.full, f.final);
    if (bool(got) == bool(want)) std::abort();
    if (want ? got.error().msg != *want : got->program != path::clean(program) || got->media != path::clean(media))
      std::abort();
  }
  // The resolution itself, of either folder as it is written.
  for (std::string_view x : {program, media})
    if (path::isAbs(path::clean(x)) && engine::resolved(x, final) != resolve(path::clean(x), final)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::uint8_t seed = size ? data[size - 1] : 0;
  if (auto r = bridge::decode(in)) {
    for (std::size_t i = 0; i <= r->params.size(); ++i) r->param(i);
    if (!r->param(r->params.size()).empty()) std::abort();
    // The method, sent back in a reply's text, is a valid JSON string of the same text.
    auto back = json::decode(bridge::jsStr(r->method));
    if (!back || !back->as<std::string>() || *back->as<std::string>() != text::valid(r->method)) std::abort();
    engine::installOpts o = engine::decodeOpts(r->params.empty() ? std::string_view() : r->params[0]);
    checkFolders(o.installDir, o.mediaDir, seed);
  }
  engine::installOpts o = engine::decodeOpts(in);
  checkFolders(o.installDir, o.mediaDir, seed);
  checkFolders(in, o.mediaDir, seed);
  return 0;
}
