#include "uninstall/plan.h"

#include "common/json.h"
#include "common/path.h"
#include "common/text.h"
#include "setup/ps.h"

namespace uninst {

std::string doneText(library lib, std::string_view productDir) {
  std::string t = "Lumavera a été désinstallé.\n\nTes films et séries sont intacts.";
  if (lib == library::keep) {
    t += "\nLa bibliothèque est gardée dans :\n";
    t += productDir;
  }
  return t;
}

layout layoutOf(std::string_view self) {
  layout l;
  l.self = path::clean(self);
  l.dir = path::parent(l.self);
  l.exe = path::join(l.dir, "Lumavera.exe");
  l.product = path::join(l.dir, "Lumavera");
  l.config = path::join(l.product, "config.json");
  return l;
}

bool isRoot(std::string_view dir) { return path::parent(dir) == path::clean(dir); }

namespace {

// The folder with every trailing backslash removed and exactly one appended.
std::string withSep(std::string_view dir) {
  while (!dir.empty() && dir.back() == '\\') dir.remove_suffix(1);
  return std::string(dir) + '\\';
}

}  // namespace

std::string stopScript(std::string_view dir) {
  return "$d=" + ps::psq(withSep(dir)) +
         ";Get-Process | Where-Object { $_.Path -and $_.Path.StartsWith($d,[StringComparison]::"
         "OrdinalIgnoreCase) -and $_.Id -ne $PID -and $_.Path -notlike '*Désinstaller*' } | "
         "Stop-Process -Force -ErrorAction SilentlyContinue";
}

std::string_view shortcutScript() {
  // -LiteralPath: to -Path, a user folder such as "Équipe [CA]" is a wildcard pattern, which
  // would remove another user's "Équipe C" link and Start-menu folder instead of these.
  return "Remove-Item -Force -ErrorAction SilentlyContinue -LiteralPath (Join-Path ([Environment]::"
         "GetFolderPath('Desktop')) 'Lumavera.lnk');Remove-Item -Recurse -Force -ErrorAction "
         "SilentlyContinue -LiteralPath (Join-Path ([Environment]::GetFolderPath('Programs')) 'Lumavera')";
}

bool autostartOurs(std::string_view value, std::string_view dir) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return text::lower(value).starts_with(text::lower(withSep(dir)));
}

bool isLibrary(std::string_view name) {
  const std::string n = text::lower(name);
  return n == "data" || n == "config.json";
}

std::optional<std::string> mediaRoot(std::string_view configText) {
  auto v = json::decodeNoNumbers(configText);
  if (!v) return std::nullopt;
  const json::Object* o = v->as<json::Object>();
  if (!o) return std::nullopt;
  auto m = o->find("mediaRoot");
  if (m == o->end()) return std::nullopt;
  const std::string* s = m->second.as<std::string>();
  if (!s) return std::nullopt;
  // Judged once cleaned: \\srv without a share cleans to a folder of the current drive.
  std::string c = path::clean(*s);
  if (!path::isAbs(c)) return std::nullopt;
  return c;
}

mediaPlace locate(disk& d, const std::string& dir, const std::optional<std::string>& media) {
  mediaPlace m;
  if (!media) return m;
  const probe top = d.identify(dir);
  if (top.kind != probe::result::found) {
    m.is = mediaPlace::where::unknown;
    return m;
  }
  bool unresolved = false;
  for (std::string p = *media;;) {
    const probe here = d.identify(p);
    if (here.kind == probe::result::found) {
      if (here.id == top.id) {
        m.is = p == *media ? mediaPlace::where::at : mediaPlace::where::inside;
        return m;
      }
      if (p == *media) m.self = here.id;
      else m.holders.push_back(here.id);
    } else if (here.kind == probe::result::unknown) {
      unresolved = true;
    }
    // A missing name holds nothing, but a parent above it may still be the program folder.
    std::string up = path::parent(p);
    if (up == p) break;
    p = std::move(up);
  }
  m.is = unresolved ? mediaPlace::where::unknown : mediaPlace::where::outside;
  return m;
}

namespace {

bool holds(const mediaPlace& m, const identity& id) {
  for (const identity& h : m.holders)
    if (h == id) return true;
  return false;
}

void removeOrEmpty(disk& d, const std::string& p, const entry& e, const mediaPlace& m);

// Removes what the folder holds, except the media folder and the folders on the way to it.
void emptyAround(disk& d, const std::string& dir, const mediaPlace& m) {
  auto entries = d.list(dir);
  if (!entries) return;
  for (const entry& e : *entries) removeOrEmpty(d, path::join(dir, e.name), e, m);
}

// Removes p with everything in it unless it is the media folder, holds it, or cannot be told
// apart from them. Only a plain folder is entered on the way; a link there stays as it is.
void removeOrEmpty(disk& d, const std::string& p, const entry& e, const mediaPlace& m) {
  // A file holds no folder: it is opened only to tell whether it is what the media folder's
  // name reaches (a name stored by hand), and then it stays.
  const bool file = !e.folder && !e.link;
  if (m.is != mediaPlace::where::inside || (file && !m.self)) {
    d.removeAll(p);
    return;
  }
  const probe here = d.identify(p);
  if (file) {
    if (here.kind != probe::result::found || here.id != *m.self) d.removeAll(p);
    return;
  }
  // Missing: nothing to remove. Unknown: it may be the media folder under another name.
  if (here.kind != probe::result::found || (m.self && here.id == *m.self)) return;
  if (!holds(m, here.id)) d.removeAll(p);
  else if (e.folder && !e.link) emptyAround(d, p, m);
}

// Whether the product folder is entered to remove what is not the library: not when it is the
// media folder or cannot be told apart from it, nor when it is a link that holds it (the system
// would list a folder elsewhere through it).
bool entersProduct(disk& d, const std::string& p, const entry& e, const mediaPlace& m) {
  if (m.is != mediaPlace::where::inside) return true;
  const probe here = d.identify(p);
  if (here.kind == probe::result::missing) return true;
  if (here.kind == probe::result::unknown || (m.self && here.id == *m.self)) return false;
  return !e.link || !holds(m, here.id);
}

}  // namespace

void removeProduct(disk& d, const layout& names, library lib, const mediaPlace& media) {
  // A media folder that holds the program folder holds the product as a whole, which goes; one
  // that is the program folder holds the product's own entries, which go too.
  const bool productOnly = media.is == mediaPlace::where::at || media.is == mediaPlace::where::unknown;
  // The program folder's entries, read before anything goes: the product folder's own kind is
  // among them.
  const auto entries = d.list(names.dir);
  entry product{"Lumavera", true, false};
  if (entries)
    for (const entry& e : *entries)
      if (text::equalFold(path::join(names.dir, e.name), names.product)) product = e;
  if (lib == library::drop) {
    removeOrEmpty(d, names.product, product, media);
  } else if (entersProduct(d, names.product, product, media)) {
    if (auto inProduct = d.list(names.product))
      for (const entry& e : *inProduct)
        if (!isLibrary(e.name)) removeOrEmpty(d, path::join(names.product, e.name), e, media);
  }

  if (!entries) return;
  for (const entry& e : *entries) {
    const std::string child = path::join(names.dir, e.name);
    if (text::equalFold(child, names.self) || text::equalFold(child, names.product)) continue;
    if (productOnly) {
      if (text::equalFold(child, names.exe)) d.removeAll(child);
      continue;
    }
    removeOrEmpty(d, child, e, media);
  }
}

bool cleanupRemovesDir(library lib, const mediaPlace& media) {
  return lib == library::drop &&
         (media.is == mediaPlace::where::none || media.is == mediaPlace::where::outside);
}

command cleanupCommand(std::string_view systemDir, std::string_view systemRoot, const layout& names,
                       bool removeDir) {
  command c;
  c.program = path::join(systemDir, "cmd.exe");
  c.cwd = std::string(systemDir);
  // /D: no AutoRun commands; /V:OFF and /E:ON whatever the registry says; /S: the outer quotes
  // are the first and the last character, stripped as such.
  c.line = "\"" + c.program + "\" /D /Q /V:OFF /E:ON /S /C \"\"%LV_PING%\" -n 3 127.0.0.1 >nul & del /f /q \"%LV_SELF%\"";
  // Then once more in the \\?\ form, which Windows' own removal needs for what lies deeper than
  // 260 characters without the long-path policy; the first pass does it all where that form is
  // not taken.
  if (removeDir) c.line += " & rmdir /s /q \"%LV_DIR%\" & rmdir /s /q \"%LV_LONG%\"";
  c.line += "\"";
  if (removeDir) c.env.emplace_back("LV_DIR", names.dir);
  if (removeDir) c.env.emplace_back("LV_LONG", path::verbatim(names.dir));
  c.env.emplace_back("LV_PING", path::join(systemDir, "PING.EXE"));
  c.env.emplace_back("LV_SELF", names.self);
  c.env.emplace_back("SystemRoot", std::string(systemRoot));
  return c;
}

}  // namespace uninst
