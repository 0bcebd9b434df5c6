#include "setup/options.h"

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "setup/layout.h"

namespace engine {

namespace {

void pick(const json::Object& o, std::string_view key, std::string& out) {
  if (auto it = o.find(key); it != o.end())
    if (auto s = it->second.as<std::string>()) out = *s;
}

void pick(const json::Object& o, std::string_view key, bool& out) {
  if (auto it = o.find(key); it != o.end())
    if (auto b = it->second.as<bool>()) out = *b;
}

bool isRoot(const std::string& cleaned) { return path::parent(cleaned) == cleaned; }

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

installOpts decodeOpts(std::string_view rawJson) {
  installOpts o;
  auto v = json::decode(rawJson);
  if (!v) return o;
  const json::Object* obj = v->as<json::Object>();
  if (!obj) return o;
  pick(*obj, "installDir", o.installDir);
  pick(*obj, "mediaDir", o.mediaDir);
  pick(*obj, "desktop", o.desktop);
  pick(*obj, "autostart", o.autostart);
  pick(*obj, "firewall", o.firewall);
  pick(*obj, "launch", o.launch);
  return o;
}

std::optional<std::string> resolved(std::string_view p, const finalNameFn& final) {
  std::string head = path::clean(p), rest;
  for (;;) {
    const finalName f = final(head);
    if (f.kind == finalName::result::found) return path::join(f.name, rest);
    if (f.kind == finalName::result::failed) return std::nullopt;
    std::string up = path::parent(head);
    if (up == head) return path::clean(p);  // nothing of it exists, not even its volume
    // Appended as written: joined alone, an element such as "s:" would clean as a drive's
    // relative path, "s:.".
    rest = rest.empty() ? path::base(head) : path::base(head) + "\\" + rest;
    head = std::move(up);
  }
}

Result<folders> validate(std::string_view installDir, std::string_view mediaDir, const path::fullPathFn& full,
                         const finalNameFn& final) {
  folders f{path::clean(installDir), path::clean(mediaDir)};
  if (!path::isAbs(f.program) || !path::isAbs(f.media)) return fail(std::string(msgNotAbsolute));
  // A root would make the stop script match every program started from that drive or share,
  // the installer included, and every archive entry would fall outside the containment test.
  if (isRoot(f.program)) return fail(std::string(msgDriveRoot));
  // A shortcut holds no longer target: the links would be missing after an install that
  // otherwise succeeded.
  if (text::utf16(uninstaller(f.program)).size() > shortcutMax) return fail(std::string(msgTooLong));
  const auto form = [&](const std::string& p) -> std::optional<std::string> {
    std::string c = full ? path::clean(full(p)) : p;
    if (!final) return c;
    return resolved(c, final);
  };
  const std::optional<std::string> media = form(f.media), product = form(path::join(f.program, "Lumavera"));
  if (!media || !product) return fail(std::string(msgMediaInside));
  const std::string m = text::lower(*media + "\\"), p = text::lower(*product + "\\");
  if (startsWith(m, p)) return fail(std::string(msgMediaInside));
  return f;
}

}  // namespace engine
